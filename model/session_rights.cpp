/*
 * Holds which numbered rights and workflow events are open to the user and answers permission
 * questions from that. Callers hand in lists of what is denied; ApplyDenied turns them into one
 * flag per right, which HasRight and HasExtraRight read, and CanEditEvent and CanDeleteEvent
 * combine several HasRight answers. Denied events stay a list, copied from the caller's. A missing
 * list refuses everything, whereas an empty one refuses nothing. The names of rights are static
 * and need no object: they come from the project's lookup or from the built-in table.
 */
#include "model/session_rights.h"

#include <atomic>

#include "foundation/values/ax_string.h"
#include "model/nv_lookup.h"

namespace {

// Sessions on many threads make and drop rights at once.
std::atomic<CSecurity*> g_current{nullptr};

// One row of the default table. The text is a string literal, so a pointer to it stays valid for
// the whole run, and its %...% label tokens are still in place.
struct RightText {
    int32_t right;
    const char* text;
};

// In ascending order of right number; numbers that name no right are absent.
constexpr RightText kRightTexts[] = {
    {1, "Add %DFUP_L%"},
    {2, "View %DFUP_L%"},
    {3, "Edit %DFUP_L%"},
    {4, "Delete %DFUP_L%"},
    {5, "Add Users"},
    {6, "View Users"},
    {7, "Edit Users"},
    {8, "Delete Users"},
    {9, "Add User Groups"},
    {10, "View User Groups"},
    {11, "Edit User Groups"},
    {12, "Delete User Groups"},
    {13, "See Security Tabs"},
    {14, "Add Test Configs"},
    {15, "View Test Configs"},
    {16, "Edit Test Configs"},
    {17, "Delete Test Configs"},
    {18, "Add Filters"},
    {19, "View Shared Filters"},
    {20, "Edit Shared Filters"},
    {21, "Delete Shared Filters"},
    {22, "Add Reports"},
    {23, "View Shared Reports"},
    {24, "Edit Shared Reports"},
    {25, "Delete Shared Reports"},
    {26, "Run Shared Reports"},
    {28, "Edit Database Options"},
    {29, "Setup Project Fields"},
    {30, "Show Logged In Users"},
    {31, "Assign %DFUP_L%"},
    {32, "Fix %DFUP_L%"},
    {33, "Verify %DFUP_L%"},
    {34, "Close %DFUP_L%"},
    {35, "Re-Open %DFUP_L%"},
    {38, "Edit User Login"},
    {39, "Edit Closed %DFUP_L%"},
    {40, "Estimate Resolution"},
    {41, "Add a Comment"},
    {42, "Add Tasks"},
    {43, "View Tasks"},
    {44, "Edit Tasks"},
    {45, "Delete Tasks"},
    {46, "Add/Edit Release Notes"},
    {47, "Merge %DFUP_L%"},
    {49, "Duplicate %DFUP_L%"},
    {50, "Duplicate Users"},
    {51, "Duplicate User Groups"},
    {52, "Duplicate Test Configs"},
    {53, "Duplicate Shared Filters"},
    {54, "Duplicate Shared Reports"},
    {55, "Duplicate Customers"},
    {56, "Add Customers"},
    {57, "View Customers"},
    {58, "Edit Customers"},
    {59, "Delete Customers"},
    {62, "Assign %DFUS_L% Numbers"},
    {63, "Renumber %DFUP_L%"},
    {65, "Make User a Customer"},
    {66, "Make Customer a User"},
    {68, "Release to Testing"},
    {69, "Customer Verify %DFUP_L%"},
    {70, "Release to Customer Testing"},
    {71, "Import From Text File"},
    {72, "Export To Text File"},
    {73, "Activate/Inactivate User"},
    {74, "Activate/Inactivate Customer"},
    {75, "Logout Other Users"},
    {76, "Edit Own Historical Actions"},
    {77, "Edit Other's Historical Actions"},
    {78, "Delete Historical Actions"},
    {79, "See Notify Tab"},
    {80, "See Workflow Tab"},
    {81, "Edit Own Notifications"},
    {82, "Mark Own Filters As Shared"},
    {83, "View Own Filters"},
    {84, "Edit Own Filters"},
    {85, "Delete Own Filters"},
    {86, "Duplicate Own Filters"},
    {87, "Mark Reports As Shared"},
    {88, "View Own Reports"},
    {89, "Edit Own Reports"},
    {90, "Delete Own Reports"},
    {91, "Run Own Reports"},
    {92, "Duplicate Own Reports"},
    {93, "Setup %VERS_L% Field"},
    {94, "Add Attachments"},
    {95, "Remove Attachments"},
    {96, "View/Extract Attachments"},
    {97, "Add Notify User"},
    {98, "Remove Notify User"},
    {99, "Add Reported by Record"},
    {100, "Remove Reported by Record"},
    {101, "See History Tab"},
    {102, "See SCC Tab"},
    {103, "Configure SCC DB Options"},
    {104, "Perform SCC Actions"},
    {105, "Configure Field Relationships"},
    {106, "Import From XML File"},
    {107, "Export To XML File"},
    {108, "Delete Historical %DFUS_L% Info"},
    {110, "Modify own password"},
    {111, "Modify own general user settings"},
    {112, "Allow login via Windows client"},
    {113, "Allow login via Web client"},
    {114, "Allow login via add-in DLL"},
    {115, "Allow login via SOAP"},
    {116, "Change own list columns"},
    {117, "Edit %DFUP_L% Assigned to Anyone"},
    {118, "Rename Field Labels"},
    {119, "Configure Req. Fields & Default Values"},
    {120, "Configure Email Templates"},
    {121, "Create Release Notes Output"},
    {122, "Edit User Group Setting"},
    {123, "Configure Auto-Assign Rules"},
    {124, "Activer le partage des filtres"},
    {125, "Configure Workflow Rules"},
    {126, "Configure Auto-Notify Rules"},
    {127, "Add Attachments"},
    {128, "Remove Attachments"},
    {129, "View/Extract Attachments"},
    {130, "Bulk Field Change"},
    {131, "Override Workflow"},
};

// These are right numbers, not array positions: HasRight subtracts 1, so right 39 is read from
// m_rights[38]. They have to agree with the numbers in kRightTexts.
constexpr int32_t kEditClosedRight = 39;
constexpr int32_t kEditOwnEventsRight = 76;
constexpr int32_t kEditOthersEventsRight = 77;
constexpr int32_t kDeleteEventsRight = 78;

// Sets every flag to granted (1) unless its number (1-based) is in the list;
// without a list every flag is denied.
void ApplyDenied(uint8_t* flags, int32_t count, const CAdvDynamicArray* denied) {
    // The loop walks the flags, not the list, so each flag is rewritten and nothing remains of an
    // earlier call. Listed numbers beyond count, and duplicates, have no effect. IndexOfValue
    // answers 0 for a value it does not find: with {1, 39}, flags[0] and flags[38] become 0 and
    // the others 1.
    for (int32_t n = 1; n <= count; ++n)
        flags[n - 1] = (denied != nullptr && denied->IndexOfValue(n) == 0) ? 1 : 0;
}

}  // namespace

// Only the command rights are raised here; the directory flags keep the 0 of their member
// initializer.
CSecurity::CSecurity() {
    for (uint8_t& right : m_rights) right = 1;
    // Stored after the flags are filled, so a thread that gets the pointer from g_current sees
    // them complete. A newer object simply takes the place of an older one.
    g_current = this;
}

CSecurity::~CSecurity() {
    CSecurity* self = this;
    // Clears g_current only if it still points to this object. With A built before B, destroying A
    // leaves B registered; destroying B then gives null, not A again. The exchange writes the
    // pointer it found into its first argument on a mismatch, hence the local copy of this.
    g_current.compare_exchange_strong(self, nullptr);
}

// The pointer is not owned by the caller and ends with the object it points to.
CSecurity* CSecurity::GetCurrent() {
    return g_current;
}

bool CSecurity::HasRight(int32_t right) const {
    // Must come before the range check, which would refuse 0.
    if (right == 0) return true;
    if (right < 1 || right > kRightCount) return false;
    return m_rights[right - 1] != 0;
}

void CSecurity::SetDeniedRights(const CAdvDynamicArray* denied) {
    ApplyDenied(m_rights, kRightCount, denied);
}

void CSecurity::SetDeniedExtraRights(const CAdvDynamicArray* denied) {
    ApplyDenied(m_extraRights, kExtraRightCount, denied);
}

bool CSecurity::HasExtraRight(int32_t right) const {
    if (right < 1 || right > kExtraRightCount) return false;
    return m_extraRights[right - 1] != 0;
}

// Null and an empty list are opposites here: after null IsNotRestricted refuses every event, after
// an empty list it lets every event through.
void CSecurity::SetRestrictionList(const CAdvDynamicArray* deniedEvents) {
    if (deniedEvents == nullptr) {
        m_deniedEvents.reset();
        return;
    }
    // An existing array is refilled, not replaced, so a pointer from GetRestrictionList survives a
    // new list but not a call with null.
    if (!m_deniedEvents) m_deniedEvents = std::make_unique<CAdvDynamicArray>();
    m_deniedEvents->CopyFrom(*deniedEvents);
}

bool CSecurity::IsNotRestricted(int32_t eventId) const {
    return m_deniedEvents != nullptr && m_deniedEvents->IndexOfValue(eventId) == 0;
}

bool CSecurity::GetRightName(int32_t right, CAXString& text, CNVLookup* lookup) {
    // Emptied first, so each failing return below leaves no old text behind.
    text.Empty();
    if (right < 1 || right > kRightCount || lookup == nullptr) return false;
    // Right 1 reads key 24901 and right 131 key 25031. The range check above keeps key 24900 out
    // of reach.
    CAXString name = lookup->GetDisplayNameText(kRightNameKey + right);
    // The lookup answers "???" for a key it has no text for.
    if (name.IsEmpty() || name.CompareText("???") == 0) return false;
    // Works on the local name, after the test for a missing text; the caller's text is set only
    // once the name is complete.
    lookup->ReplaceTerms(name);
    text.AssignString(name);
    return true;
}

// A linear search by number, because the gaps in the table (27, for example) rule out using the
// number as an index. Tokens are returned unreplaced.
const char* CSecurity::GetDefaultRightText(int32_t right) {
    for (const RightText& entry : kRightTexts) {
        if (entry.right == right) return entry.text;
    }
    return nullptr;
}

bool CSecurity::CanDeleteEvent(bool recordClosed, int32_t eventId) const {
    if (eventId == -1) return true;
    // Right 39 is an extra condition for closed records; it does not stand in for the right
    // checked next.
    if (recordClosed && !HasRight(kEditClosedRight)) return false;
    return HasRight(kDeleteEventsRight);
}

bool CSecurity::CanEditEvent(bool recordClosed, int32_t enteredBy, int32_t currentUser,
                             int32_t eventId) const {
    if (eventId == -1) return true;
    if (recordClosed && !HasRight(kEditClosedRight)) return false;
    // Exactly one of the two rights counts: user 4 needs 76 for an event entered by 4, and 77 for
    // one entered by 9. Holding 77 does not help with an own event.
    return HasRight(enteredBy == currentUser ? kEditOwnEventsRight : kEditOthersEventsRight);
}
