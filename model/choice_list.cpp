// The choice-list fillers of the lookup service: which entries every
// drop-down and list box of the client offers, in which order, and the ids
// of the special choices.

#include <algorithm>
#include <initializer_list>
#include <tuple>
#include <utility>

#include "foundation/values/ax_dropdown.h"
#include "model/column_format.h"
#include "model/display_settings.h"
#include "model/email_template.h"
#include "model/field_definition.h"
#include "model/field_display_name.h"
#include "model/field_item_name.h"
#include "model/field_security.h"
#include "model/filter.h"
#include "model/group.h"
#include "model/lookup.h"
#include "model/relational_field.h"
#include "model/session_rights.h"
#include "model/style_sheet.h"
#include "model/test_config.h"
#include "model/user.h"
#include "model/workflow.h"

namespace {

// Four-letter codes packed into an int32_t. They name the list to offer, and some, such as "dfct",
// also serve as the record kind held in m_EntityType of a field definition.
constexpr int32_t kChoiceCodeUser = AXFourCC("user");
constexpr int32_t kChoiceCodeCust = AXFourCC("cust");
constexpr int32_t kChoiceCodeUgrp = AXFourCC("ugrp");
constexpr int32_t kChoiceCodeScfg = AXFourCC("scfg");
constexpr int32_t kChoiceCodeDflt = AXFourCC("dflt");
constexpr int32_t kChoiceCodeDfct = AXFourCC("dfct");
constexpr int32_t kChoiceCodeStat = AXFourCC("stat");
constexpr int32_t kChoiceCodeVrsn = AXFourCC("vrsn");
// The four style sheet lists. AddListItems and FillListDropdown treat them alike through
// IsStyleSheetCode, so a further style sheet code has to be added there as well.
constexpr int32_t kCodeStyd = AXFourCC("styd");
constexpr int32_t kCodeStyt = AXFourCC("styt");
constexpr int32_t kCodeStyb = AXFourCC("styb");
constexpr int32_t kCodeStyl = AXFourCC("styl");

using Entries = std::initializer_list<std::pair<int32_t, const char*>>;

void Append(CAXDropdownData& dropdown, Entries entries) {
    // Index -1 appends, so the entries show in the order in which they are listed; index 1, used
    // elsewhere, puts an entry on top.
    for (const auto& [id, text] : entries) dropdown.InsertAt(-1, id, text);
}

// "<use xsl>", then the texts of a format setting numbered from 0.
template <size_t N>
void AppendFormatNames(CAXDropdownData& dropdown, const char* const (&names)[N]) {
    dropdown.InsertAt(-1, kUseXsl, kUseXslText);
    // The array index doubles as the id, so names[0] gets id 0. Reordering a name array would
    // change the meaning of ids already saved.
    for (size_t i = 0; i < N; ++i) dropdown.InsertAt(-1, static_cast<int32_t>(i), names[i]);
}

void AppendListbox(CAXListboxData& listbox, Entries entries, const CAdvDynamicArray* selection) {
    for (const auto& [id, text] : entries) {
        // IndexOfValue counts from 1 and gives 0 for a value that is absent, so any other result
        // means selected. A null selection leaves the entries unselected.
        const int16_t state = selection != nullptr && selection->IndexOfValue(id) != 0 ? 1 : 0;
        listbox.InsertAt(-1, id, state, text);
    }
}

int16_t StateOf(const CAdvDynamicArray* selection, int32_t id) {
    // The same test as in AppendListbox, for fillers that insert their entries one by one.
    return selection != nullptr && selection->IndexOfValue(id) != 0 ? 1 : 0;
}

bool IsStyleSheetCode(int32_t code) {
    return code == kCodeStyd || code == kCodeStyt || code == kCodeStyb || code == kCodeStyl;
}

// Whether a person may be offered: active in the project and globally,
// not deleted-flagged and, with the group check, in a group that shows its kind.
bool PassesPersonTests(const CAXLookup& lookup, const CUser& person, bool groupCheck) {
    // Both flags must be set, whatever the group check says: a person active in the project but
    // disabled globally is not offered.
    if (person.Active == 0 || person.Enabled == 0) return false;
    if (!groupCheck) return true;
    const CUserGroupBase* group = lookup.FindUserGroup(person.idUsrGroup);
    // With the group check on, a person whose group cannot be found is left out rather than
    // offered by default.
    if (group == nullptr) return false;
    // A group has separate switches for its two kinds of member, so the same group may show its
    // users and hide its customers.
    return person.IsCustomer != 0 ? group->InCstPopup != 0 : group->InUsrPopup != 0;
}

// Shifts the owner into the upper 16 bits of a packed field id. Field numbers therefore have to
// stay below 65536, or they would run into the owner.
constexpr int32_t kPackedFactor = 65536;

int32_t PackedId(const CAXFieldDefinition& field) {
    // Owner 0 is the defect itself, so its fields keep their plain number: field 24 stays 24.
    // Field 2 of the event with record id 3 becomes 3 * 65536 + 2 = 196610.
    // FillDefaultValueChoicesForField takes such an id apart again.
    return field.m_EntityRID * kPackedFactor + field.m_FieldID;
}

}  // namespace

// ---------------------------------------------------------------------------
// Helpers

void CAXLookup::SelectId(CAXDropdownData& dropdown, int32_t id) const {
    // FindId gives 0 for an id that is not in the dropdown, so 0 is what gets set as the index
    // then. Call this after the entries are in, since a later insertion at the top moves them.
    dropdown.SetSelectedIndex(dropdown.FindId(id));
}

void CAXLookup::AddNotSetAndTotals(CAXDropdownData& dropdown, bool totals, bool notSet) const {
    if (totals) {
        // Entries are put on top one after the other, so they go in from last to first. The
        // finished order is "<not set>", "Row Totals", "Column Totals", then whatever was there
        // before.
        dropdown.InsertAt(1, kChoiceColumnTotals, "Column Totals");
        dropdown.InsertAt(1, kChoiceRowTotals, "Row Totals");
    }
    if (notSet) dropdown.InsertAt(1, kChoiceNone, "<not set>");
}

void CAXLookup::AddUsersThenCustomers(CAXDropdownData& dropdown) const {
    const CUserList* users = m_users.list;
    if (users == nullptr) return;
    // The list is walked twice so that users come first and customers after them, both in list
    // order and not sorted by name.
    for (int pass = 0; pass < 2; ++pass) {
        for (int32_t i = 1; i <= users->GetCount(); ++i) {
            const CUser* user = users->GetUser(i);
            // The last test drops the kind that the pass is not for: pass 0 skips customers and
            // pass 1 skips users. People flagged deleted are skipped in both.
            if (user == nullptr || user->m_deleted != 0 || (user->IsCustomer != 0) != (pass == 1)) continue;
            CAXString name;
            user->FormatName(name, m_nameOrder);
            dropdown.InsertAt(-1, user->GetRecordId(), name);
        }
    }
}

// ---------------------------------------------------------------------------
// Fixed value lists

void CAXLookup::FillChartTypes(CAXDropdownData& dropdown) const {
    // Ids and texts match the value and listName columns of kReportChartTypes, including the jump
    // from 4 to 7. This is a separate copy, so a new chart type has to be entered in both places.
    Append(dropdown, {{1, "Pie"},
                      {2, "3DPie"},
                      {3, "Bar"},
                      {4, "3DBar"},
                      {7, "Area"},
                      {8, "3DArea"},
                      {9, "Line"},
                      {10, "3DLine"}});
}

void CAXLookup::FillFontSizes(CAXDropdownData& dropdown) const {
    // The ids are the size codes that GetReportSizeText understands, and the texts are the same as
    // in kReportSizeNames; the two have to change together.
    Append(dropdown, {{1, "Very Small"}, {2, "Small"}, {3, "Medium"}, {4, "Large"}, {5, "Very Large"}});
}

void CAXLookup::FillColours(CAXDropdownData& dropdown) const {
    for (const ReportColor& colour : kReportColors) dropdown.InsertAt(-1, colour.value, colour.name);
}

void CAXLookup::FillColoursOrXsl(CAXDropdownData& dropdown) const {
    // The id -1 lies outside the 0xRRGGBB range. 0 would not do, as it is itself a colour value.
    dropdown.InsertAt(-1, -1, "<use xsl>");
    FillColours(dropdown);
}

void CAXLookup::FillFontFamilies(CAXDropdownData& dropdown) const {
    AppendFormatNames(dropdown, kFontFamilyNames);
}

void CAXLookup::FillFontWeights(CAXDropdownData& dropdown) const {
    AppendFormatNames(dropdown, kFontWeightNames);
}

void CAXLookup::FillHorizontalAlignments(CAXDropdownData& dropdown) const {
    AppendFormatNames(dropdown, kHorizontalAlignNames);
}

void CAXLookup::FillVerticalAlignments(CAXDropdownData& dropdown) const {
    AppendFormatNames(dropdown, kVerticalAlignNames);
}

void CAXLookup::FillPhoneTypes(CAXDropdownData& dropdown, int32_t selected) const {
    // The loop bounds fix which types are offered, and the type number is the id, so the selected
    // value passed in is a type number too.
    for (int32_t type = 1; type <= 5; ++type) dropdown.InsertAt(-1, type, PhoneTypeName(type, ""));
    SelectId(dropdown, selected);
}

void CAXLookup::FillEmailTypes(CAXDropdownData& dropdown, int32_t selected) const {
    for (int32_t type = 1; type <= 3; ++type) dropdown.InsertAt(-1, type, EmailTypeName(type));
    SelectId(dropdown, selected);
}

void CAXLookup::FillTimeUnits(CAXDropdownData& dropdown, int32_t selected) const {
    for (int32_t unit = 1; unit <= 3; ++unit) dropdown.InsertAt(-1, unit, TimeUnitName(unit));
    SelectId(dropdown, selected);
}

int32_t CAXLookup::GroupingFieldNumber(int32_t index) {
    // Turns a grouping choice into a field number: 1 gives 4, 2 gives 5, 3 gives 3 and 4 gives 24.
    // An index outside 1 to 4 gives 0.
    static const int32_t kFields[] = {4, 5, 3, 24};
    return index >= 1 && index <= 4 ? kFields[index - 1] : 0;
}

void CAXLookup::FillGroupingFields(CAXDropdownData& dropdown, int32_t selected) {
    for (int32_t index = 1; index <= 4; ++index) {
        CAXString name;
        // The name comes from the field number but the entry's id is the index, so selected must
        // also be an index from 1 to 4. GroupingFieldNumber turns the user's choice back into a
        // field.
        GetFieldName(kChoiceCodeDfct, GroupingFieldNumber(index), name, true);
        dropdown.InsertAt(-1, index, name);
    }
    SelectId(dropdown, selected);
}

void CAXLookup::FillStateTypes(CAXDropdownData& dropdown) const {
    // Only the open and closed types are offered, in this order, and the ids are the state type
    // constants themselves.
    dropdown.InsertAt(-1, kStateOpen, StateTypeName(kStateOpen));
    dropdown.InsertAt(-1, kStateClosed, StateTypeName(kStateClosed));
}

void CAXLookup::FillNameSearchKinds(CAXDropdownData& dropdown, int32_t selected) const {
    Append(dropdown, {{0, "Name/Company begins with this text"}, {1, "Name/Company contains this text"}});
    SelectId(dropdown, selected);
}

bool CAXLookup::HasAnyRecordKindRight(const CSecurity* rights) {
    // No rights object counts as having no right at all.
    if (rights == nullptr) return false;
    // The same five rights that FillRecordKinds ties to its record kinds. One of them is enough.
    for (int32_t right : {2, 6, 10, 15, 57})
        if (rights->HasRight(right)) return true;
    return false;
}

void CAXLookup::FillReportTypes(CAXDropdownData& dropdown, const CSecurity* rights) const {
    // Without a right to any record kind only "Distribution" and "Trend" remain. Their ids stay 2
    // and 4, so a saved report type means the same for users with other rights.
    const bool records = HasAnyRecordKindRight(rights);
    if (records) dropdown.InsertAt(-1, 1, "Detail");
    dropdown.InsertAt(-1, 2, "Distribution");
    if (records) dropdown.InsertAt(-1, 3, "List");
    dropdown.InsertAt(-1, 4, "Trend");
}

void CAXLookup::FillFilterAccess(CAXDropdownData& dropdown, bool all, int32_t selected) {
    // Gets the text of an access value from FormatValue, so that the dropdown shows the same words
    // as a formatted field.
    auto add = [&](int32_t access) {
        AXFieldValue value;
        value.number = access;
        CAXString text;
        FormatValue(text, value, 8, false);
        dropdown.InsertAt(-1, access, text);
    };
    // Access 3 is offered in both modes and stands first. With all set, the order becomes 3, 1, 4,
    // 5.
    add(3);
    if (all) {
        add(1);
        add(4);
        add(5);
    } else if (selected != 0 && selected != 3) {
        // Keeps the present setting visible when the short list would lack it: selected 4 gives 3
        // and 4. For 0 or 3 nothing needs adding.
        add(selected);
    }
    SelectId(dropdown, selected);
}

void CAXLookup::FillFilterAccessAll(CAXDropdownData& dropdown, int32_t selected) {
    FillFilterAccess(dropdown, true, selected);
}

void CAXLookup::FillCreationMethods(CAXDropdownData& dropdown, int32_t selected) {
    // Method 0 is a real choice here, so the loop starts at 0 and yields nine entries.
    // FillCreationMethodsListbox runs over the same range and must follow if it changes.
    for (int32_t method = 0; method <= 8; ++method) {
        AXFieldValue value;
        value.number = method;
        CAXString text;
        FormatValue(text, value, 22, false);
        dropdown.InsertAt(-1, method, text);
    }
    SelectId(dropdown, selected);
}

void CAXLookup::FillAgingBuckets(CAXDropdownData& dropdown, int32_t selected) const {
    // The ids number the buckets and are not days: 3 stands for "30 Days". FillAgingBucketsListbox
    // repeats this table, and a selection saved from one has to fit the other.
    Append(dropdown, {{1, "< 15 Days"},
                      {2, "15 Days"},
                      {3, "30 Days"},
                      {4, "45 Days"},
                      {5, "60 Days"},
                      {6, "75 Days"},
                      {7, "90+ Days"}});
    SelectId(dropdown, selected);
}

void CAXLookup::FillHoursKinds(CAXDropdownData& dropdown, int32_t selected) const {
    // The same two ids and texts appear in FillHoursKindsListbox; keep both in step.
    Append(dropdown, {{19, "Actual Hours"}, {31, "Estimated Hours"}});
    SelectId(dropdown, selected);
}

void CAXLookup::FillCreationMethodsListbox(CAXListboxData& listbox, const CAdvDynamicArray* selection) {
    for (int32_t method = 0; method <= 8; ++method) {
        AXFieldValue value;
        value.number = method;
        CAXString text;
        FormatValue(text, value, 22, false);
        listbox.InsertAt(-1, method, StateOf(selection, method), text);
    }
}

void CAXLookup::FillAgingBucketsListbox(CAXListboxData& listbox, const CAdvDynamicArray* selection) const {
    AppendListbox(listbox,
                  {{1, "< 15 Days"},
                   {2, "15 Days"},
                   {3, "30 Days"},
                   {4, "45 Days"},
                   {5, "60 Days"},
                   {6, "75 Days"},
                   {7, "90+ Days"}},
                  selection);
}

void CAXLookup::FillHoursKindsListbox(CAXListboxData& listbox, const CAdvDynamicArray* selection) const {
    AppendListbox(listbox, {{19, "Actual Hours"}, {31, "Estimated Hours"}}, selection);
}

void CAXLookup::FillFoundByUserListbox(CAXListboxData& listbox, const CAdvDynamicArray* selection) const {
    // Empties the listbox first, unlike the three listbox fillers above, which add to what is
    // there.
    listbox.Clear();
    AppendListbox(listbox, {{1, "Found by User"}}, selection);
}

// ---------------------------------------------------------------------------
// Records and pick lists

void CAXLookup::AddListItems(int32_t listCode, CAXDropdownData& dropdown, int32_t styleSheetKind) {
    // Picks one of four sources by the list code: style sheets, people, other named records, or a
    // pick list. The first three are inserted sorted by name, which is why callers that need fixed
    // entries on top add them afterwards or fill a separate dropdown. A code that matches no list
    // adds nothing. Records flagged deleted are not filtered out here, whereas FillListbox skips
    // them.
    if (IsStyleSheetCode(listCode)) {
        const auto* sheets = static_cast<const CStyleSheetList*>(GetFieldItemNames(listCode));
        // The null test is part of the loop condition, so a project without such a list simply
        // gives no entries.
        for (int32_t i = 1; sheets != nullptr && i <= sheets->GetCount(); ++i) {
            const CStyleSheet* sheet = sheets->GetSheet(i);
            if (sheet == nullptr) continue;
            // Only the "styd" list is narrowed by kind, and -1 switches that off too; the other
            // three style sheet lists ignore styleSheetKind.
            if (listCode == kCodeStyd && styleSheetKind != -1 && sheet->m_dataProvider != styleSheetKind)
                continue;
            // The id is the sheet's position in its list, not a record id as in the branches
            // below. It holds only as long as the order of the list does.
            dropdown.InsertSorted(i, sheet->m_name);
        }
        return;
    }
    if (listCode == kChoiceCodeUser || listCode == kChoiceCodeCust) {
        const CUserList* users = m_users.list;
        if (users == nullptr) return;
        const bool customers = listCode == kChoiceCodeCust;
        for (int32_t i = 1; i <= users->GetCount(); ++i) {
            const CUser* user = users->GetUser(i);
            // Compares the person's kind with the kind asked for, so one loop serves both codes:
            // "cust" keeps customers and "user" keeps the rest.
            if (user == nullptr || (user->IsCustomer != 0) != customers) continue;
            CAXString name;
            user->FormatName(name, m_nameOrder);
            dropdown.InsertSorted(user->GetRecordId(), name);
        }
        return;
    }
    if (listCode == kChoiceCodeScfg || listCode == kChoiceCodeUgrp || listCode == kChoiceCodeDflt) {
        const CItemToTrackList* list = GetFieldItemNames(listCode);
        if (list == nullptr) return;
        for (int32_t i = 1; i <= list->GetCount(); ++i) {
            const CItemToTrack* item = list->GetItem(i);
            if (item == nullptr) continue;
            CAXString name;
            // GetName is a virtual-style hook of the common item type, which lets one loop serve
            // configurations, groups and filters.
            item->GetName(name);
            dropdown.InsertSorted(item->GetRecordId(), name);
        }
        return;
    }
    if (const CFieldItemNameList* list = GetPickList(listCode)) {
        for (int32_t i = 1; i <= list->GetCount(); ++i) {
            const auto* item = dynamic_cast<const CFieldItemName*>(list->GetItem(i));
            // Appended rather than sorted, so a pick list keeps the order set up in the project.
            // The cast drops items of another type.
            if (item != nullptr) dropdown.InsertAt(-1, item->GetRecordId(), item->m_Descriptor);
        }
    }
}

void CAXLookup::FillListDropdown(int32_t listCode, CAXDropdownData* dropdown, int32_t selectedId,
                                 bool noneEntry, bool doNotChangeEntry, int32_t styleSheetKind) {
    if (dropdown == nullptr) return;
    // Records go in first and the special entries are then put on top one by one, so the last one
    // added ends up first: "<Do not change>", the none entry, "User's Test Config", then the
    // records.
    AddListItems(listCode, *dropdown, styleSheetKind);
    if (listCode == kChoiceCodeScfg) dropdown->InsertAt(1, kChoiceUsersTestConfig, "User's Test Config");
    if (noneEntry) {
        // The id is the same in the three cases and only the text differs: style sheets are chosen
        // at run time, a version is shown as blank, and other lists use the project's none text.
        if (IsStyleSheetCode(listCode))
            dropdown->InsertAt(1, kChoiceNone, "<choose at run time>");
        else if (listCode == kChoiceCodeVrsn)
            dropdown->InsertAt(1, kChoiceNone, "");
        else
            dropdown->InsertAt(1, kChoiceNone, NoneText());
    }
    if (doNotChangeEntry) dropdown->InsertAt(1, kChoiceDoNotChange, "<Do not change>");
    // Passing kChoiceCurrentUser means "select nothing here". FillVersionDefaults and
    // FillDefaultValueChoicesForField use it to get the entries alone.
    if (selectedId != kChoiceCurrentUser) SelectId(*dropdown, selectedId);
}

void CAXLookup::FillListbox(CAXListboxData* listbox, int32_t listCode, const CAdvDynamicArray* selection,
                            bool specials, bool includeCustomers) {
    if (listbox == nullptr) return;
    // The source is tried in a fixed order: people, then a pick list, then the general record
    // lists. GetFieldItemNames is asked only when GetPickList has nothing for the code.
    if (listCode == kChoiceCodeUser || listCode == kChoiceCodeCust) {
        if (const CUserList* users = m_users.list) {
            for (int32_t i = 1; i <= users->GetCount(); ++i) {
                const CUser* user = users->GetUser(i);
                if (user == nullptr || user->m_deleted != 0) continue;
                const bool customer = user->IsCustomer != 0;
                // For "cust" only customers pass. For "user" the users pass, and customers join
                // them when includeCustomers is set.
                if (listCode == kChoiceCodeCust ? !customer : (customer && !includeCustomers)) continue;
                CAXString name;
                // Listboxes use the sort name, while the dropdown fillers format the name with
                // m_nameOrder.
                user->GetSortName(name);
                listbox->InsertSorted(user->GetRecordId(), StateOf(selection, user->GetRecordId()), name);
            }
        }
    } else if (const CFieldItemNameList* pickList = GetPickList(listCode)) {
        for (int32_t i = 1; i <= pickList->GetCount(); ++i) {
            const CItemToTrack* item = pickList->GetItem(i);
            // A deleted value is left out even if it is in the selection, so the listbox may show
            // fewer marks than the selection has ids.
            if (item == nullptr || item->m_deleted != 0) continue;
            CAXString name;
            item->GetSortName(name);
            // Keeps the pick list's own order; the general record lists below are sorted by name.
            listbox->InsertAt(-1, item->GetRecordId(), StateOf(selection, item->GetRecordId()), name);
        }
    } else if (const CItemToTrackList* list = GetFieldItemNames(listCode)) {
        for (int32_t i = 1; i <= list->GetCount(); ++i) {
            const CItemToTrack* item = list->GetItem(i);
            if (item == nullptr || item->m_deleted != 0) continue;
            CAXString name;
            item->GetSortName(name);
            listbox->InsertSorted(item->GetRecordId(), StateOf(selection, item->GetRecordId()), name);
        }
    }
    // The special entries come last in the code because they are put on top of the finished list,
    // after the sorted insertions.
    if (!specials) return;
    if (listCode == kChoiceCodeUser) {
        // "<Unknown>" is inserted after this entry and so ends up above it.
        listbox->InsertAt(1, kChoiceCurrentUser, StateOf(selection, kChoiceCurrentUser), "<Current User>");
        listbox->InsertAt(1, kChoiceNone, StateOf(selection, kChoiceNone), "<Unknown>");
    } else if (listCode == kChoiceCodeScfg) {
        listbox->InsertAt(1, kChoiceUsersTestConfig, StateOf(selection, kChoiceUsersTestConfig),
                          "User's Test Config");
        listbox->InsertAt(1, kChoiceNone, StateOf(selection, kChoiceNone), NoneText());
    } else if (listCode != kChoiceCodeStat) {
        // Applies to the other lists, customers included; for "stat" no special entry is added.
        listbox->InsertAt(1, kChoiceNone, StateOf(selection, kChoiceNone), NoneText());
    }
}

void CAXLookup::FillUserDropdown(CAXDropdownData& dropdown, bool customers, bool users, bool groupCheck,
                                 int32_t selectedId, bool noneEntry, bool doNotChangeEntry) {
    if (const CUserList* list = m_users.list) {
        for (int32_t i = 1; i <= list->GetCount(); ++i) {
            const CUser* person = list->GetUser(i);
            if (person == nullptr || person->m_deleted != 0) continue;
            // The person already chosen stays in the dropdown even if inactive, of the other kind
            // or in a group that is not shown, so that opening a record does not lose its value.
            // Only the deleted flag still removes that person.
            const bool selected = person->GetRecordId() == selectedId;
            if (!selected) {
                const bool kindWanted = person->IsCustomer != 0 ? customers : users;
                if (!kindWanted || !PassesPersonTests(*this, *person, groupCheck)) continue;
            }
            CAXString name;
            person->FormatName(name, m_nameOrder);
            dropdown.InsertSorted(person->GetRecordId(), name);
        }
    }
    // Both entries are put on top, so "<Do not change>" stands above the none entry.
    if (noneEntry) dropdown.InsertAt(1, kChoiceNone, NoneText());
    if (doNotChangeEntry) dropdown.InsertAt(1, kChoiceDoNotChange, "<Do not change>");
    if (selectedId != kChoiceCurrentUser) SelectId(dropdown, selectedId);
}

void CAXLookup::FillUsersAndCustomers(CAXDropdownData* users, bool usersFlag, CAXDropdownData* customers,
                                      bool customersFlag, bool groupCheck,
                                      const CAdvDynamicArray* preselected) {
    // Fills both dropdowns in one pass over the people: a person goes to the dropdown of their own
    // kind, never to both. No selection is set here.
    const CUserList* list = m_users.list;
    if (list == nullptr) return;
    for (int32_t i = 1; i <= list->GetCount(); ++i) {
        const CUser* person = list->GetUser(i);
        if (person == nullptr || person->m_deleted != 0) continue;
        const bool customer = person->IsCustomer != 0;
        const bool chosen = preselected != nullptr && preselected->IndexOfValue(person->GetRecordId()) != 0;
        // A preselected person skips the kind flag and the person tests. Others need the flag of
        // their kind and must pass PassesPersonTests.
        if (!chosen &&
            (!(customer ? customersFlag : usersFlag) || !PassesPersonTests(*this, *person, groupCheck)))
            continue;
        CAXDropdownData* target = customer ? customers : users;
        // Either dropdown may be null, and people of that kind are then passed over even if they
        // are preselected.
        if (target == nullptr) continue;
        CAXString name;
        person->FormatName(name, m_nameOrder);
        target->InsertSorted(person->GetRecordId(), name);
    }
}

void CAXLookup::FillFilterDropdown(CAXDropdownData& dropdown, int32_t userId, bool customer,
                                   int32_t selectedId, bool notFiltered) {
    if (const CItemToTrackList* filters = m_filters.list) {
        for (int32_t i = 1; i <= filters->GetCount(); ++i) {
            const auto* filter = dynamic_cast<const CFilterBase*>(filters->GetItem(i));
            if (filter == nullptr || filter->m_deleted != 0) continue;
            const int16_t access = filter->m_accessStatus;
            // Access 1 is open to everyone, 4 to users and 5 to customers. Other values, such as
            // 3, leave the filter to its owner. The selected filter is kept whatever its access,
            // so that a present choice does not vanish.
            const bool visible = access == 1 || filter->m_owner == userId || (access == 4 && !customer) ||
                                 (access == 5 && customer) || filter->GetRecordId() == selectedId;
            if (visible) dropdown.InsertSorted(filter->GetRecordId(), filter->m_name);
        }
    }
    // In this dropdown kChoiceCurrentUser stands for the results of a find, not for a person. The
    // entry exists only while it is the choice, which is why SelectId below runs without the
    // exception made in the people fillers.
    if (selectedId == kChoiceCurrentUser) dropdown.InsertAt(1, kChoiceCurrentUser, "Find Results");
    if (notFiltered) dropdown.InsertAt(1, kChoiceNone, "Not Filtered");
    SelectId(dropdown, selectedId);
}

int32_t CAXLookup::FillFilterDropdownWithCurrent(CAXDropdownData& dropdown, int32_t userId, bool customer,
                                                 int32_t selectedId, bool notFound) {
    // Returns the id the caller should go on with. That is the id asked for, unless no entry can
    // be made for it and notFound is set; then it is -1.
    FillFilterDropdown(dropdown, userId, customer, selectedId, true);
    if (dropdown.FindId(selectedId) != 0) return selectedId;
    // Reached for a filter that the call above did not list, for example one flagged deleted. If
    // it can still be found, it is appended at the end, outside the sorted part.
    if (const CFilterBase* filter = FindFilter(selectedId)) {
        dropdown.InsertAt(-1, selectedId, filter->m_name);
        SelectId(dropdown, selectedId);
        return selectedId;
    }
    if (notFound) {
        dropdown.InsertAt(1, -1, "<not found>");
        SelectId(dropdown, -1);
        return -1;
    }
    // Without notFound the id goes back unchanged although no entry of the dropdown carries it.
    return selectedId;
}

void CAXLookup::FillEmailTemplateDropdown(CAXDropdownData& dropdown, int32_t groupId, int32_t selectedId) {
    const CEmailTemplateBaseList* templates = m_emailTemplates.list;
    if (templates != nullptr) templates->FillChoices(groupId, dropdown, false, true, false);
    // An id of 0 means no template has been chosen yet, so "<not set>" is offered instead of a
    // search.
    if (selectedId == 0) {
        dropdown.InsertAt(1, kChoiceNone, "<not set>");
    } else if (dropdown.FindId(selectedId) == 0) {
        // The chosen template may not be among the choices for this group. If it still exists it
        // is appended under its name; otherwise "<not found>" with id -1 goes on top.
        const auto* chosen = templates != nullptr
                                 ? dynamic_cast<const CEmailTemplateBase*>(templates->FindById(selectedId))
                                 : nullptr;
        if (chosen != nullptr)
            dropdown.InsertAt(-1, selectedId, chosen->m_name);
        else
            dropdown.InsertAt(1, -1, "<not found>");
    }
    // The second FindId sees the entries added just above. When the id is still missing, -1 picks
    // the "<not found>" entry.
    SelectId(dropdown, dropdown.FindId(selectedId) != 0 ? selectedId : -1);
    // Runs last so that placeholders are replaced in the late entries too.
    ReplaceTermsInDropdown(&dropdown);
}

// ---------------------------------------------------------------------------
// States, events and record kinds

void CAXLookup::FillStates(CAXDropdownData& dropdown, int32_t selectedId, bool inactive) {
    if (m_workflow != nullptr) {
        AXStateFillOptions options;
        // The flag is turned round: inactive set to true asks for all states, false for the active
        // ones only. Without a workflow the dropdown stays as it was.
        options.activeOnly = !inactive;
        m_workflow->FillStates(dropdown, options);
    }
    if (selectedId != kChoiceCurrentUser) SelectId(dropdown, selectedId);
}

void CAXLookup::FillStateDropdown(CAXDropdownData& dropdown, int32_t selectedId, bool withType, bool totals,
                                  bool noneEntry) {
    if (m_workflow != nullptr) {
        AXStateFillOptions options;
        // Only withType is set; the other options keep the defaults of AXStateFillOptions.
        options.withType = withType;
        m_workflow->FillStates(dropdown, options);
    }
    if (totals) {
        // Uses positions 1 and 2 in reading order. The none entry then goes in at 1 and pushes
        // both down, giving none, "Row Totals", "Column Totals", then the states.
        dropdown.InsertAt(1, kChoiceRowTotals, "Row Totals");
        dropdown.InsertAt(2, kChoiceColumnTotals, "Column Totals");
    }
    if (noneEntry) dropdown.InsertAt(1, kChoiceNone, NoneText());
    if (selectedId != kChoiceCurrentUser) SelectId(dropdown, selectedId);
}

void CAXLookup::FillStateDropdownFiltered(CAXDropdownData& dropdown, const AXStateFillOptions& options) {
    if (m_workflow != nullptr) m_workflow->FillStates(dropdown, options);
}

void CAXLookup::FillEventDropdown(CAXDropdownData& dropdown, bool activeOnly, bool notSet) {
    // Starts from an empty dropdown, so calling it again does not double the events.
    dropdown.Clear();
    if (m_workflow != nullptr) {
        AXEventFillOptions options;
        options.activeOnly = activeOnly;
        m_workflow->FillEvents(dropdown, options);
    }
    if (notSet) dropdown.InsertAt(1, kChoiceNone, "<not set>");
}

void CAXLookup::FillRecordKinds(const CSecurity* rights, CAXDropdownData& dropdown, int32_t selectedKind) {
    CAXString defects;
    // The name of the defect kind is fetched at run time, unlike the four fixed names in the table
    // below.
    GetDisplayText(defects, 26003, 0);
    // Pairs the right that is needed with the kind number that becomes the id. The two numberings
    // are unrelated: right 6 goes with kind 4 and right 10 with kind 1.
    const struct {
        int32_t right;
        int32_t kind;
        CAXString text;
    } kinds[] = {{2, 0, defects},
                 {6, 4, CAXString("Customers")},
                 {10, 1, CAXString("Users")},
                 {15, 2, CAXString("User Groups")},
                 {57, 3, CAXString("Test Configs")}};
    // Without a rights object no kind is offered, and SelectId then finds nothing to select.
    for (const auto& kind : kinds)
        if (rights != nullptr && rights->HasRight(kind.right)) dropdown.InsertAt(-1, kind.kind, kind.text);
    SelectId(dropdown, selectedKind);
}

void CAXLookup::FillRecordKindCodes(const CUserGroup* group, bool all, CAXDropdownData& dropdown,
                                    int32_t selectedCode) {
    const std::pair<int32_t, const char*> kinds[] = {
        {kChoiceCodeDfct, "%DFUP_L%"},       {kChoiceCodeCust, "Customers"},      {kChoiceCodeUser, "Users"},
        {kChoiceCodeUgrp, "User Groups"},    {kChoiceCodeScfg, "Test Configs"},   {kChoiceCodeDflt, "Filters"},
        {AXFourCC("rprt"), "Reports"}, {AXFourCC("task"), "Workbook"}};
    for (const auto& [code, text] : kinds) {
        // With a group, its access is asked kind by kind. Without one, the flag alone decides for
        // the whole table.
        const bool offered = group != nullptr ? group->HasAccessToKind(code) : !all;
        if (offered) dropdown.InsertAt(-1, code, text);
    }
    // Turns the "%DFUP_L%" placeholder of the first row into the project's own word.
    ReplaceTermsInDropdown(&dropdown);
    SelectId(dropdown, selectedCode);
}

// ---------------------------------------------------------------------------
// Fields

void CAXLookup::FillFieldGroups(CAXDropdownData* dropdown, CWorkflow* workflow) {
    // The ids made here are the group numbers that FillColumnNames expects, so the two methods
    // must agree on them.
    if (dropdown == nullptr) return;
    dropdown->InsertAt(-1, 1, "General Fields");
    dropdown->InsertAt(-1, 2, "Found By Fields");
    if (CountCustomFields(kChoiceCodeDfct, 0) > 0) dropdown->InsertAt(-1, 3, "Custom Fields");
    if (workflow != nullptr && workflow->GetEvents() != nullptr) {
        const CEventDefinitionList* events = workflow->GetEvents();
        for (int32_t i = 1; i <= events->GetCount(); ++i) {
            const CEventDefinition* event = events->GetEvent(i);
            if (event == nullptr) continue;
            CAXString text;
            text.Format(41, "%s Fields", event->m_Name.GetCString());
            // Event groups start at 6: the second event gets id 7, and FillColumnNames subtracts 5
            // to find it again. The id is the event's place in the list, so a skipped null entry
            // does not shift the later ones.
            dropdown->InsertAt(-1, i + 5, text);
        }
    }
    ReplaceTermsInDropdown(dropdown);
}

void CAXLookup::FillColumnNames(CAXListboxData* listbox, int32_t group, CWorkflow* workflow) {
    if (listbox == nullptr) return;
    using Columns = std::initializer_list<std::tuple<int32_t, const char*, int16_t>>;
    auto add = [&](Columns columns) {
        // The third value of a row goes where other fillers pass the selection state.
        for (const auto& [id, text, flag] : columns) listbox->InsertAt(-1, id, flag, text);
    };
    // Owner 0 gives the custom fields of the defect itself, and an event's record id gives those
    // of that event. Positions count from 1 within the owner.
    auto addCustom = [&](int32_t owner) {
        const int32_t count = CountCustomFields(kChoiceCodeDfct, owner);
        for (int32_t position = 1; position <= count; ++position)
            if (const CAXFieldDefinition* field = FindFieldDefinitionForOwner(kChoiceCodeDfct, owner, position))
                listbox->InsertAt(-1, PackedId(*field), 0, field->m_ShortName);
    };
    if (group == 1) {
        add({{1, "%DFUS_L% Number", 1},
             {2, "%SUMM_L%", 0},
             {4, "%TYPE_L%", 0},
             {5, "%PRIO_L%", 0},
             {6, "%STAT_L%", 1},
             {43, "%DISP_L%", 0},
             {3, "%PROD_L%", 0},
             {24, "%COMP_L%", 0},
             {25, "%REFR_L%", 0},
             {33, "%SEVR_L%", 0},
             {28, "%ENTB_L%", 0},
             {27, "%ENTD_L%", 0},
             {45, "Has Attachments?", 1},
             {34, "Has Workaround?", 1},
             {88, "Has SCC files?", 1},
             {55, "Workaround", 0},
             {50, "Date Created", 1},
             {51, "Created By", 1},
             {52, "Creation Method", 1},
             {37, "Date Last Modified", 1},
             {53, "Last Modified By", 1},
             {101, "Currently Assigned To", 1},
             {102, "Current Assignment By", 1},
             {103, "Current Assignment Date", 1},
             {104, "Closed By", 1},
             {105, "Closed Date", 1},
             {87, "All Action Notes", 1},
             {106, "All Informational Notes", 1}});
    } else if (group == 2) {
        add({{9, "%FNDB_L%", 0},
             {44, "Found By Group", 1},
             {39, "Found By Company", 1},
             {8, "%FNDD_L%", 0},
             {12, "%FNDV_L%", 0},
             {54, "%DESC_L%", 0},
             {11, "%REPR_L%", 0},
             {58, "%STEP_L%", 0},
             {13, "%TCFG_L%", 0},
             {64, "%HWSW_L%", 0},
             {26, "How Many?", 1},
             {86, "User or Customer", 1}});
    } else if (group == 3) {
        addCustom(0);
    } else if (group > 5 && workflow != nullptr && workflow->GetEvents() != nullptr) {
        // Undoes the numbering of FillFieldGroups: group 8 is the third event.
        const CEventDefinition* event = workflow->GetEvents()->GetEvent(group - 5);
        if (event != nullptr) {
            CAdvDynamicArray parts;
            // Fills parts with the field numbers this event uses. A number is then looked up under
            // the event's record id, and the entry gets the packed id, so equal parts of two
            // events stay apart.
            event->FillStandardParts(parts);
            for (int32_t i = 1; i <= parts.GetCount(); ++i) {
                const CAXFieldDefinition* field =
                    GetFieldDefinitionEx(kChoiceCodeDfct, event->GetRecordId(), parts.GetValueAt(i));
                if (field != nullptr) listbox->InsertAt(-1, PackedId(*field), 0, field->m_ShortName);
            }
            addCustom(event->GetRecordId());
        }
    }
    // Replaces the "%..._L%" placeholders once all entries are in, so one pass covers the fixed
    // rows and the field names alike. A key without a label becomes an empty text; without a
    // display name list the placeholders stay as they are.
    for (int32_t key = kFirstLabelKey; key <= kLastLabelKey && m_displayNames.list != nullptr; ++key) {
        const CAXString* label = m_displayNames.list->FindText(key);
        listbox->ReplaceInTexts(TokenForKey(key), label != nullptr ? label->GetCString() : "", false);
    }
}

void CAXLookup::FillPickListFields(CAXDropdownData* dropdown, bool sixOnly) {
    if (dropdown == nullptr) return;
    dropdown->Clear();
    // The order here is the order shown. These six are offered in both modes, and the three in
    // more follow only when sixOnly is false.
    std::initializer_list<int32_t> fields = {4, 3, 43, 5, 24, 33};
    std::initializer_list<int32_t> more = {12, 11, 13};
    for (int32_t field : fields) {
        CAXString name;
        GetFieldName(kChoiceCodeDfct, field, name, true);
        dropdown->InsertAt(-1, field, name);
    }
    if (!sixOnly) {
        for (int32_t field : more) {
            CAXString name;
            GetFieldName(kChoiceCodeDfct, field, name, true);
            dropdown->InsertAt(-1, field, name);
        }
    }
    if (const CAXFieldDefinitionList* definitions = m_fieldDefinitions.list) {
        for (int32_t i = 1; i <= definitions->GetCount(); ++i) {
            const CAXFieldDefinition* field = definitions->GetDefinition(i);
            // Takes the defect's own custom pop-up fields. As their owner is 0, the packed id
            // equals the plain field number and fits what FillFieldValues expects.
            if (field != nullptr && field->m_EntityType == kChoiceCodeDfct && field->m_EntityRID == 0 &&
                field->m_FieldID > kFirstCustomFieldId && field->m_FieldType == kFieldTypePopup)
                dropdown->InsertAt(-1, PackedId(*field), field->m_ShortName);
        }
    }
}

void CAXLookup::FillFieldValues(CAXDropdownData* dropdown, int32_t fieldNumber, bool noneEntry) {
    if (dropdown == nullptr) return;
    dropdown->Clear();
    // Field 12, the version, gets an empty text for the none entry, the same exception as in
    // FillListDropdown.
    if (noneEntry) dropdown->InsertAt(-1, kChoiceNone, fieldNumber == 12 ? CAXString() : NoneText());
    if (fieldNumber > kFirstCustomFieldId) {
        const CAXFieldDefinition* field = GetFieldDefinition(kChoiceCodeDfct, fieldNumber);
        if (field != nullptr && field->m_valueList != nullptr) {
            for (int32_t i = 1; i <= field->m_valueList->GetCount(); ++i) {
                const auto* item = dynamic_cast<const CFieldItemName*>(field->m_valueList->GetItem(i));
                if (item != nullptr) dropdown->InsertAt(-1, item->GetRecordId(), item->m_Descriptor);
            }
        }
        // Returns for custom fields even if the definition or its values are absent, so that the
        // table of built-in fields below is not searched in vain.
        return;
    }
    // Links the built-in field numbers to the codes of their lists. A number that is not in the
    // table leaves the dropdown with at most the none entry.
    const std::pair<int32_t, int32_t> codes[] = {
        {3, AXFourCC("prod")},  {4, AXFourCC("type")},  {5, AXFourCC("prio")},
        {11, AXFourCC("rpro")}, {12, kChoiceCodeVrsn},        {13, kChoiceCodeScfg},
        {24, AXFourCC("comp")}, {33, AXFourCC("sevr")}, {43, AXFourCC("usta")}};
    for (const auto& [number, code] : codes) {
        if (number != fieldNumber) continue;
        if (number == 13) dropdown->InsertAt(-1, kChoiceUsersTestConfig, "User's Test Config");
        // AddListItems inserts some lists sorted by name, which would mix the records with the
        // fixed entries already present. Filling a separate dropdown and appending its entries
        // keeps the fixed ones on top.
        CAXDropdownData items;
        AddListItems(code, items, -1);
        for (int32_t i = 1; i <= items.GetCount(); ++i) {
            int32_t id = 0;
            CAXString text;
            items.GetAt(i, &id, &text);
            dropdown->InsertAt(-1, id, text);
        }
    }
}

void CAXLookup::FillSingleField(CAXDropdownData& dropdown, int32_t field, int32_t selected, bool totals,
                                bool noneEntry) {
    // The entries are appended here, so they stand in the order of the code: "<not set>", the two
    // totals, then the field itself.
    if (noneEntry) dropdown.InsertAt(-1, kChoiceNone, "<not set>");
    if (totals) {
        dropdown.InsertAt(-1, kChoiceRowTotals, "Row Totals");
        dropdown.InsertAt(-1, kChoiceColumnTotals, "Column Totals");
    }
    CAXString name;
    GetDefectFieldLabel(field, name);
    dropdown.InsertAt(-1, field, name);
    SelectId(dropdown, selected);
}

void CAXLookup::FillFieldCodes(int32_t recordKind, CAXDropdownData& dropdown) {
    const CAXFieldDefinitionList* definitions = m_fieldDefinitions.list;
    if (definitions == nullptr) return;
    for (int32_t i = 1; i <= definitions->GetCount(); ++i) {
        const CAXFieldDefinition* field = definitions->GetDefinition(i);
        // Fields of another record kind and fields without a code are left out; an empty code
        // would have nothing to show before the dashes.
        if (field == nullptr || field->m_EntityType != recordKind || field->m_FieldCode.IsEmpty()) continue;
        CAXString text;
        const bool hasPercent = field->m_FieldCode.Find("%");
        if (!hasPercent) text.Append("%");
        text.Append(field->m_FieldCode);
        if (!hasPercent) text.Append("%");
        text.Append(" --- ");
        // A copy, so that replacing the terms does not change the definition's own name. An entry
        // reads like "%CODE% --- Name".
        CAXString name(field->m_ShortName);
        ReplaceTerms(name);
        text.Append(name);
        dropdown.InsertAt(-1, field->GetRecordId(), text);
    }
}

void CAXLookup::FillAssigneeFields(CAXDropdownData& dropdown, int32_t selected, bool all) {
    // Two fixed choices come first; the field that holds who entered an event follows for the
    // events that qualify.
    dropdown.InsertAt(1, 9, "Found by User");
    dropdown.InsertAt(-1, 101, "Currently Assigned To");
    const CEventDefinitionList* events = m_workflow != nullptr ? m_workflow->GetEvents() : nullptr;
    for (int32_t i = 1; events != nullptr && i <= events->GetCount(); ++i) {
        const CEventDefinition* event = events->GetEvent(i);
        if (event == nullptr) continue;
        // Builds the packed id straight from the event, in the same form as PackedId: for record
        // id 4 it is 4 * 65536 + kPartBy.
        const int32_t packed = event->GetRecordId() * kPackedFactor + CEventDefinition::kPartBy;
        // An inactive event is normally left out but stays while its field is the selected one, so
        // an existing setting can still be shown.
        if (!(all || event->m_Active != 0 || packed == selected)) continue;
        const CAXFieldDefinition* field = GetFieldDefinition(kChoiceCodeDfct, packed);
        if (field == nullptr) continue;
        CAXString name(field->m_LongName);
        ReplaceTerms(name);
        dropdown.InsertAt(-1, packed, name);
    }
    SelectId(dropdown, selected);
}

void CAXLookup::FillPopupFields(CAXDropdownData& dropdown, int32_t selected, bool all) {
    // The state is added by hand under its number 6, and the loop below skips field 6 so that it
    // does not appear twice.
    dropdown.InsertAt(1, 6, "State");
    const CAXFieldDefinitionList* definitions = m_fieldDefinitions.list;
    for (int32_t i = 1; definitions != nullptr && i <= definitions->GetCount(); ++i) {
        const CAXFieldDefinition* field = definitions->GetDefinition(i);
        if (field == nullptr || field->m_EntityType != kChoiceCodeDfct || field->m_FieldType != kFieldTypePopup)
            continue;
        const int32_t packed = PackedId(*field);
        if (field->m_EntityRID == 0) {
            // Fields 9, 28 and 51 are among those that FillValuesForColumn fills with people; they
            // are not offered here.
            if (field->m_FieldID == 9 || field->m_FieldID == 28 || field->m_FieldID == 51 ||
                field->m_FieldID == 6)
                continue;
            dropdown.InsertAt(-1, packed, field->m_ShortName);
            continue;
        }
        const CEventDefinition* event =
            m_workflow != nullptr ? m_workflow->FindEvent(field->m_EntityRID) : nullptr;
        if (event == nullptr || !(all || event->m_Active != 0 || packed == selected)) continue;
        if (field->m_FieldID == CEventDefinition::kPartBy) continue;
        // With one possible resulting state or none there is nothing to choose between, so the
        // field is offered from two upwards.
        if (field->m_FieldID == CEventDefinition::kPartResultingState && event->m_RsltStates.GetCount() <= 1)
            continue;
        // Event fields show the long name, while the defect's own fields above show the short one.
        dropdown.InsertAt(-1, packed, field->m_LongName);
    }
    SelectId(dropdown, selected);
}

// Tells whether an event is set up to use a given part. Four parts depend on the event's settings;
// others count as present. FillFieldChooser uses it to leave out fields that the event does not
// ask for.
bool CAXLookup::EventHasPart(const CEventDefinition& event, int32_t part) {
    switch (part) {
        case CEventDefinition::kPartHours: return event.m_TimeTrk != 0;
        // Stricter than FillGroupable, which accepts any assignment effect except
        // kAssignUnchanged.
        case CEventDefinition::kPartAssignTo: return event.m_AssignEff == kAssignNew;
        case CEventDefinition::kPartReleaseVersion: return event.m_EvtIncRel != 0;
        case CEventDefinition::kPartResultingState: return event.m_RsltStates.GetCount() > 1;
        default: return true;
    }
}

void CAXLookup::FillGroupable(CAXDropdownData& dropdown, int32_t selected, bool all, bool activeOnly) {
    if (!activeOnly) {
        // The hours entry goes in first and is pushed down by the next one, so "Open Defect Age"
        // stands on top.
        dropdown.InsertAt(1, 90, "Actual vs. Estimated Hours");
        dropdown.InsertAt(1, 89, "Open Defect Age");
    }
    const CAXFieldDefinitionList* definitions = m_fieldDefinitions.list;
    for (int32_t i = 1; definitions != nullptr && i <= definitions->GetCount(); ++i) {
        const CAXFieldDefinition* field = definitions->GetDefinition(i);
        if (field == nullptr || field->m_EntityType != kChoiceCodeDfct) continue;
        // With activeOnly the field itself must be active and not deleted. This comes on top of
        // the test of its event further down.
        if (activeOnly && (field->m_Active == 0 || field->m_deleted != 0)) continue;
        // Edit boxes and dates are not offered for grouping; other field types are.
        const bool plainKind =
            field->m_FieldType != kFieldTypeEditBox && field->m_FieldType != kFieldTypeDate;
        const int32_t packed = PackedId(*field);
        if (field->m_EntityRID == 0) {
            const int32_t number = field->m_FieldID;
            // Fields 1 and 2 and the range 89 to 92 are left out whatever their type. 89 and 90
            // already have entries of their own from above when activeOnly is false.
            if (number == 1 || number == 2 || (number >= 89 && number <= 92) || !plainKind) continue;
            dropdown.InsertAt(-1, packed, field->m_ShortName);
            continue;
        }
        const CEventDefinition* event =
            m_workflow != nullptr ? m_workflow->FindEvent(field->m_EntityRID) : nullptr;
        if (event == nullptr || !(all || event->m_Active != 0 || packed == selected)) continue;
        bool take = false;
        // Three parts are judged by the settings of the event and not by their field type. The
        // hours part has no case here and goes by plainKind.
        switch (field->m_FieldID) {
            case CEventDefinition::kPartAssignTo: take = event->m_AssignEff != kAssignUnchanged; break;
            case CEventDefinition::kPartResultingState: take = event->m_RsltStates.GetCount() > 1; break;
            case CEventDefinition::kPartReleaseVersion: take = event->m_EvtIncRel != 0; break;
            default: take = plainKind;
        }
        if (take) dropdown.InsertAt(-1, packed, field->m_LongName);
    }
    SelectId(dropdown, selected);
}

void CAXLookup::FillGroupableFields(CAXDropdownData& dropdown, int32_t selected, bool all) {
    FillGroupable(dropdown, selected, all, false);
}

void CAXLookup::FillGroupableFieldsActive(CAXDropdownData& dropdown, int32_t selected, bool all) {
    FillGroupable(dropdown, selected, all, true);
}

void CAXLookup::FillFieldChooser(CAXDropdownData& dropdown, const CFieldSecurityList* security,
                                 int32_t selected, bool all, const CAdvDynamicArray* selection) {
    const CAXFieldDefinitionList* definitions = m_fieldDefinitions.list;
    for (int32_t i = 1; definitions != nullptr && i <= definitions->GetCount(); ++i) {
        const CAXFieldDefinition* field = definitions->GetDefinition(i);
        if (field == nullptr || field->m_EntityType != kChoiceCodeDfct) continue;
        const int32_t packed = PackedId(*field);
        // The packed id of an event field is at least 65536, so this range can only hit the
        // defect's own fields.
        if (packed >= 89 && packed <= 92) continue;
        if (security != nullptr && security->IsFieldHidden(packed)) continue;
        CAXString text;
        if (field->m_EntityRID != 0) {
            const CEventDefinition* event =
                m_workflow != nullptr ? m_workflow->FindEvent(field->m_EntityRID) : nullptr;
            if (event == nullptr) continue;
            // A field counts as chosen either as the single selected one or as a member of the
            // selection. Such a field stays on offer when its event is inactive, though
            // EventHasPart below can still drop it.
            const bool chosen =
                packed == selected || (selection != nullptr && selection->IndexOfValue(packed) != 0);
            if (!(all || event->m_Active != 0 || chosen)) continue;
            if (!EventHasPart(*event, field->m_FieldID)) continue;
            text = field->m_LongName;
        } else {
            text = field->m_ShortName;
        }
        // Works on the local copy of the name, so the definition keeps its placeholders.
        ReplaceTerms(text);
        dropdown.InsertAt(-1, packed, text);
    }
    // These three have fixed ids and follow after the fields of the project, in both modes of all.
    dropdown.InsertAt(-1, 87, "All Action Notes");
    dropdown.InsertAt(-1, 106, "All Informational Notes");
    dropdown.InsertAt(-1, 99, "Beta Test Site?");
    SelectId(dropdown, selected);
}

void CAXLookup::FillFieldsVisible(const CFieldSecurityList* first, const CFieldSecurityList* second,
                                  int32_t recordKind, bool noneEntry, CAXDropdownData& dropdown) {
    if (noneEntry) dropdown.InsertAt(-1, kChoiceNone, "<not set>");
    // Fields are fetched by index from 1 to the count. An index that yields no name is skipped, so
    // the dropdown may hold fewer entries than the count.
    const int32_t count = GetFieldCount(recordKind);
    for (int32_t index = 1; index <= count; ++index) {
        CAXString name;
        int32_t fieldId = 0;
        if (!GetFieldNameByIndex(nullptr, recordKind, index, name, &fieldId)) continue;
        // The first security list removes a field only if it is hidden both when adding and
        // otherwise; hidden in one of the two cases, it stays. For the second list the ordinary
        // hidden flag is enough.
        if (first != nullptr && first->IsFieldHiddenWhenAdding(fieldId) && first->IsFieldHidden(fieldId))
            continue;
        if (second != nullptr && second->IsFieldHidden(fieldId)) continue;
        dropdown.InsertAt(-1, fieldId, name);
    }
}

namespace {

// Gives the columns a person has set up for a record kind, or null if the person, the settings or
// the window attribute is absent. The pointer leads into the person's settings, so it must not be
// kept beyond them or freed.
const CColumnAttributeList* ListedColumns(const CUser* person, int32_t recordKind) {
    const CUserDisplaySettings* settings = person != nullptr ? person->GetDisplaySettings() : nullptr;
    const CListWindowAttribute* attribute =
        settings != nullptr ? settings->GetWindowAttribute(recordKind) : nullptr;
    return attribute != nullptr ? &attribute->m_columns : nullptr;
}

}  // namespace

bool CAXLookup::FillFieldNamesOfList(const CUser* person, const CFieldSecurityList*, int32_t recordKind,
                                     CAXDropdownData& dropdown) {
    const CColumnAttributeList* columns = ListedColumns(person, recordKind);
    // False tells the caller that there is no column set-up to show; the dropdown is untouched
    // then.
    if (columns == nullptr) return false;
    for (int32_t i = 1; i <= columns->GetCount(); ++i) {
        const CColumnAttribute* column = columns->GetColumn(i);
        if (column == nullptr) continue;
        // Column 0 is an empty slot. It keeps this text and still gets an entry, so the places in
        // the dropdown match the columns.
        CAXString name("<not set>");
        if (column->m_column != 0) GetFieldName(recordKind, column->m_column, name, false);
        dropdown.InsertAt(-1, column->m_column, name);
    }
    return true;
}

bool CAXLookup::AnyListedFieldHidden(const CFieldSecurityList* security, const CUser* person, bool firstTen) {
    constexpr int32_t kFirstColumns = 10;
    const CColumnAttributeList* columns = ListedColumns(person, kChoiceCodeDfct);
    // True is the answer when no listed column is hidden, and also when there are no columns or no
    // security list to check.
    if (columns == nullptr || security == nullptr) return true;
    // With firstTen only the first ten columns count: a hidden field in column 11 does not affect
    // the result.
    const int32_t count = firstTen ? std::min(columns->GetCount(), kFirstColumns) : columns->GetCount();
    for (int32_t i = 1; i <= count; ++i) {
        const CColumnAttribute* column = columns->GetColumn(i);
        if (column == nullptr) continue;
        // False at the first column hidden both when adding and otherwise, the same double test
        // that FillFieldsVisible applies to its first list.
        if (security->IsFieldHiddenWhenAdding(column->m_column) && security->IsFieldHidden(column->m_column))
            return false;
    }
    return true;
}

void CAXLookup::FillValuesForColumn(CAXDropdownData& dropdown, int32_t columnField, int32_t selected,
                                    bool totals, bool notSet) {
    // The fixed entries go in first, and everything after them is appended, so they stay on top.
    AddNotSetAndTotals(dropdown, totals, notSet);
    const std::pair<int32_t, int32_t> lists[] = {
        {3, AXFourCC("prod")},  {4, AXFourCC("type")}, {5, AXFourCC("prio")},  {11, AXFourCC("rpro")},
        {12, kChoiceCodeVrsn},        {13, kChoiceCodeScfg},       {24, AXFourCC("comp")}, {33, AXFourCC("sevr")},
        {43, AXFourCC("usta")}, {44, kChoiceCodeUgrp}};
    for (const auto& [number, code] : lists) {
        if (number != columnField) continue;
        // Filled apart for the same reason as in FillFieldValues: a sorted insertion would mix the
        // records with the totals above.
        CAXDropdownData items;
        AddListItems(code, items, -1);
        for (int32_t i = 1; i <= items.GetCount(); ++i) {
            int32_t id = 0;
            CAXString text;
            items.GetAt(i, &id, &text);
            dropdown.InsertAt(-1, id, text);
        }
        SelectId(dropdown, selected);
        return;
    }
    // Reached for columns without a list in the table above. The cases cover fixed values and
    // people; the default looks up a definition.
    switch (columnField) {
        case 6:
            // Default options are used here, in contrast to FillStates, which sets activeOnly
            // itself.
            if (m_workflow != nullptr) m_workflow->FillStates(dropdown, AXStateFillOptions());
            break;
        case 9:
        case 28:
        case 51:
        case 53:
        case 101:
        case 102:
        case 104: AddUsersThenCustomers(dropdown); break;
        case 34:
        case 35:
        case 45:
        case 88:
            if (totals) {
                // Totals make no sense for these columns, so the rows added at the start are taken
                // out again. Each index is looked up just before its removal, because removing one
                // row moves the other.
                dropdown.RemoveAt(dropdown.FindId(kChoiceRowTotals));
                dropdown.RemoveAt(dropdown.FindId(kChoiceColumnTotals));
            }
            dropdown.InsertAt(-1, 1, "Found by User");
            break;
        case 52: FillCreationMethods(dropdown, selected); break;
        case 89: FillAgingBuckets(dropdown, selected); break;
        case 90: FillHoursKinds(dropdown, selected); break;
        case 92: dropdown.InsertAt(-1, 92, "Found by User"); break;
        case 98: dropdown.InsertAt(-1, 98, "Reported"); break;
        case 100:
            dropdown.InsertAt(-1, 1, "Open");
            dropdown.InsertAt(-1, 2, "Closed");
            break;
        default: {
            // Covers custom fields and the fields of events, whose numbers are packed ids. An
            // unknown number adds nothing.
            const CAXFieldDefinition* field = GetFieldDefinition(kChoiceCodeDfct, columnField);
            if (field == nullptr) break;
            if (field->m_EntityRID != 0) {
                const int32_t part = field->m_FieldID;
                // Who entered an event and whom it assigns to are both people, so they get the
                // same choice as the person columns above.
                if (part == CEventDefinition::kPartBy || part == CEventDefinition::kPartAssignTo) {
                    AddUsersThenCustomers(dropdown);
                    break;
                }
                if (part == CEventDefinition::kPartResultingState) {
                    const CEventDefinition* event =
                        m_workflow != nullptr ? m_workflow->FindEvent(field->m_EntityRID) : nullptr;
                    // Offers only the states this event can lead to, in the event's order, not the
                    // full set of the workflow. The event can be non-null only if m_workflow is,
                    // so the call inside the loop needs no test of its own.
                    for (int32_t r = 1; event != nullptr && r <= event->m_RsltStates.GetCount(); ++r) {
                        const int32_t state = event->m_RsltStates.GetValueAt(r);
                        dropdown.InsertAt(-1, state, m_workflow->GetStateName(state));
                    }
                    break;
                }
            }
            // No none entry is asked for, since "<not set>" was already added at the top when
            // wanted.
            FillDefinitionValues(dropdown, field, selected, false, false);
            break;
        }
    }
    SelectId(dropdown, selected);
}

void CAXLookup::FillDefinitionValues(CAXDropdownData& dropdown, const CAXFieldDefinition* definition,
                                     int32_t selected, bool doNotChange, bool noneEntry) {
    // Position 1 puts the none entry on top of whatever the dropdown held; the values are then
    // added after it.
    if (noneEntry) dropdown.InsertAt(1, kChoiceNone, NoneText());
    if (definition != nullptr) {
        // A pop-up field brings its own values, while a version pop-up borrows the project's
        // version list. Other field types add no values.
        if (definition->m_FieldType == kFieldTypePopup && definition->m_valueList != nullptr) {
            for (int32_t i = 1; i <= definition->m_valueList->GetCount(); ++i) {
                const auto* item = dynamic_cast<const CFieldItemName*>(definition->m_valueList->GetItem(i));
                if (item != nullptr) dropdown.InsertAt(-1, item->GetRecordId(), item->m_Descriptor);
            }
        } else if (definition->m_FieldType == kFieldTypeVersionPopup) {
            AddListItems(kChoiceCodeVrsn, dropdown, -1);
        }
    }
    if (doNotChange)
        dropdown.InsertAt(1, kChoiceDoNotChange, "<Do not change>");
    else if (selected == -1)
        selected = 0;
    SelectId(dropdown, selected);
}

void CAXLookup::FillCustomFieldValues(CAXDropdownData& dropdown, int32_t position, int32_t selected,
                                      bool doNotChange, bool noneEntry) {
    // The position counts the defect's custom fields, owner 0, and is not a field number. An
    // unknown position gives a null definition, which FillDefinitionValues accepts.
    FillDefinitionValues(dropdown, FindFieldDefinitionForOwner(kChoiceCodeDfct, 0, position), selected, doNotChange,
                         noneEntry);
}

void CAXLookup::FillDateDefaults(CAXDropdownData& dropdown) const {
    // The ids are the values stored as a field's default, so 1 means the current date when a
    // record is made, not a fixed day.
    Append(dropdown, {{0, "<not set>"}, {1, "<current date>"}});
}

void CAXLookup::FillUserDefaults(CAXDropdownData& dropdown) const {
    // The value -2 stands for whoever is the current user; FillDefaultValueChoices selects it
    // straight from m_DefaultVal.
    Append(dropdown, {{0, "<not set>"}, {-2, "<Current User>"}});
}

void CAXLookup::FillDateTimeDefaults(CAXDropdownData& dropdown) const {
    Append(dropdown, {{0, "<not set>"}, {1, "<current date/time>"}});
}

void CAXLookup::FillVersionDefaults(CAXDropdownData& dropdown) {
    dropdown.InsertAt(-1, 0, "<blank>");
    CAXDropdownData versions;
    // Asks for the none entry and, through kChoiceCurrentUser, for no selection. The entries go to
    // a helper dropdown first because the top one must be dropped.
    FillListDropdown(kChoiceCodeVrsn, &versions, kChoiceCurrentUser, true, false, -1);
    // Starts at 2 because entry 1 is the none entry with its empty text, which "<blank>" with id 0
    // has already replaced.
    for (int32_t i = 2; i <= versions.GetCount(); ++i) {
        int32_t id = 0;
        CAXString text;
        versions.GetAt(i, &id, &text);
        dropdown.InsertAt(-1, id, text);
    }
}

void CAXLookup::AddBlankChoice(CAXDropdownData& dropdown) const {
    // kChoiceBlank is also the value that m_DefaultVal holds when a field has no default.
    dropdown.InsertAt(-1, kChoiceBlank, "<blank>");
}

void CAXLookup::FillCheckBoxDefaults(CAXDropdownData& dropdown) const {
    Append(dropdown, {{0, "<unchecked>"}, {1, "<checked>"}});
}

void CAXLookup::FillDefaultValueChoices(int32_t recordKind, int32_t packedId, CAXDropdownData& dropdown) {
    const CAXFieldDefinition* field = GetFieldDefinition(recordKind, packedId);
    if (field == nullptr) {
        // An unknown field still gets one entry, so the dropdown is not left empty.
        AddBlankChoice(dropdown);
        return;
    }
    const bool noDefault = field->m_DefaultVal == kChoiceBlank;
    // The defect's own person fields (9 Found by, 28 Entered by) take the
    // current user (-2) as their default, as an event's entering user does.
    const bool defectPerson = recordKind == kChoiceCodeDfct && field->m_EntityRID == 0 &&
                              (field->m_FieldID == 9 || field->m_FieldID == 28);
    if (defectPerson || (field->m_EntityRID != 0 && field->m_FieldID == CEventDefinition::kPartBy)) {
        // Without a default, "<blank>" is the only choice and nothing is selected; the pop-up,
        // edit box and version cases below do the same.
        if (noDefault) {
            AddBlankChoice(dropdown);
        } else {
            FillUserDefaults(dropdown);
            SelectId(dropdown, field->m_DefaultVal);
        }
        return;
    }
    switch (field->m_FieldType) {
        case kFieldTypePopup:
        case kFieldTypeEditBox:
            if (noDefault) {
                AddBlankChoice(dropdown);
            } else if (const int32_t listCode = field->m_FieldType == kFieldTypePopup && field->m_EntityRID == 0
                                                    ? FieldToPickListCode(field->m_FieldID)
                                                    : 0;
                       listCode != 0) {
                // A built-in pop-up field's values are the project's pick list
                // (sorted for some lists), after the none entry; the test
                // configuration's default may be the user's own (-3), first.
                AddListItems(listCode, dropdown, -1);
                // Put on top after the sorted insertion above. For the test configuration the next
                // line adds one more, so the order is "User's Test Config", the none entry, then
                // the configurations.
                dropdown.InsertAt(1, kChoiceNone, NoneText());
                if (listCode == kChoiceCodeScfg) dropdown.InsertAt(1, kChoiceUsersTestConfig, "User's Test Config");
                // A stored default of -1 is shown as 0, the same rule that FillDefinitionValues
                // applies.
                SelectId(dropdown, field->m_DefaultVal == -1 ? 0 : field->m_DefaultVal);
            } else {
                // Takes custom pop-ups, event fields and edit boxes. An edit box has no values to
                // add, so only the none entry appears.
                FillDefinitionValues(dropdown, field, field->m_DefaultVal, false, true);
            }
            break;
        case kFieldTypeVersionPopup:
            if (noDefault) {
                AddBlankChoice(dropdown);
            } else {
                FillVersionDefaults(dropdown);
                SelectId(dropdown, field->m_DefaultVal);
            }
            break;
        case kFieldTypeCheckBox:
            // Both choices are offered even without a default; then neither is selected. Dates
            // below work the same way.
            FillCheckBoxDefaults(dropdown);
            if (!noDefault) SelectId(dropdown, field->m_DefaultVal);
            break;
        case kFieldTypeDate:
            FillDateTimeDefaults(dropdown);
            if (!noDefault) SelectId(dropdown, field->m_DefaultVal);
            break;
        default: AddBlankChoice(dropdown);
    }
}

void CAXLookup::FillLastUserEventChoices(CAXDropdownData& dropdown, int32_t kind) const {
    const CEventDefinitionList* events = m_workflow != nullptr ? m_workflow->GetEvents() : nullptr;
    for (int32_t i = 1; events != nullptr && i <= events->GetCount(); ++i) {
        const CEventDefinition* event = events->GetEvent(i);
        // Only events that are active and not deleted are offered, since the choice refers to an
        // event users can still enter.
        if (event == nullptr || event->m_deleted != 0 || event->m_Active == 0) continue;
        // Kind 1 gives the wording for assigning; any other value gives the one for sending. The
        // id is the event's record id in both cases.
        CAXString text(kind == 1 ? "Assign to the last user(s) to enter a(n) "
                                 : "Send to the last user(s) to enter a(n) ");
        text.Append(event->m_Name);
        text.Append(" event");
        dropdown.InsertAt(-1, event->GetRecordId(), text);
    }
}

void CAXLookup::FillListboxForColumn(CAXListboxData& listbox, int32_t columnField,
                                     const CAdvDynamicArray* selection, bool totals) {
    CAXDropdownData values;
    // Uses the dropdown filler to get the entries, so both controls offer the same values in the
    // same order. "<not set>" is asked for in all cases, and the selection of the helper dropdown
    // is dropped with it.
    FillValuesForColumn(values, columnField, kChoiceCurrentUser, totals, true);
    for (int32_t i = 1; i <= values.GetCount(); ++i) {
        int32_t id = 0;
        CAXString text;
        values.GetAt(i, &id, &text);
        // The state comes from the caller's selection, so the totals and "<not set>" can be marked
        // like any other entry.
        listbox.InsertAt(-1, id, StateOf(selection, id), text);
    }
}

void CAXLookup::FillDefinitionValuesListbox(CAXListboxData& listbox, const CAXFieldDefinition* definition,
                                            const CAdvDynamicArray* selection, bool noneEntry) {
    CAXDropdownData values;
    // The 0 passed as the selected value has no effect on the listbox, as only ids and texts are
    // copied out.
    FillDefinitionValues(values, definition, 0, false, noneEntry);
    for (int32_t i = 1; i <= values.GetCount(); ++i) {
        int32_t id = 0;
        CAXString text;
        values.GetAt(i, &id, &text);
        listbox.InsertAt(-1, id, StateOf(selection, id), text);
    }
}

void CAXLookup::FillDefaultValueChoicesForField(int32_t recordKind, int32_t field,
                                                CAXDropdownData& dropdown) {
    // Splits a packed id: 196610 gives number 2 and owner 3, and 24 gives number 24 and owner 0.
    const int32_t number = field & 0xFFFF;
    // Shifted as an unsigned value so that zeros come in from the left and the owner cannot turn
    // out negative.
    const int32_t owner = static_cast<int32_t>(static_cast<uint32_t>(field) >> 16);
    if (owner != 0) {
        if (number == CEventDefinition::kPartResultingState) {
            const CEventDefinition* event = m_workflow != nullptr ? m_workflow->FindEvent(owner) : nullptr;
            // "<not set>" is added even if the event cannot be found; the states follow in the
            // event's own order.
            dropdown.InsertAt(-1, kChoiceNone, "<not set>");
            for (int32_t r = 1; event != nullptr && r <= event->m_RsltStates.GetCount(); ++r) {
                const int32_t state = event->m_RsltStates.GetValueAt(r);
                dropdown.InsertAt(-1, state, m_workflow->GetStateName(state));
            }
            return;
        }
        FillDefaultValueChoices(recordKind, field, dropdown);
        return;
    }
    // Custom fields of the defect have a definition that holds their default, so they take the
    // same path as the other event fields.
    if (number > kFirstCustomFieldId) {
        FillDefaultValueChoices(recordKind, field, dropdown);
        return;
    }
    // Field 12, the version, is not in this table because its list must start with "<blank>"; the
    // switch below handles it.
    const std::pair<int32_t, int32_t> lists[] = {
        {3, AXFourCC("prod")}, {4, AXFourCC("type")},  {5, AXFourCC("prio")},  {11, AXFourCC("rpro")},
        {13, kChoiceCodeScfg},       {24, AXFourCC("comp")}, {33, AXFourCC("sevr")}, {43, AXFourCC("usta")}};
    for (const auto& [fieldNumber, code] : lists) {
        if (fieldNumber == number) {
            // Asks for the none entry but no selection; the caller sets the selection itself.
            FillListDropdown(code, &dropdown, kChoiceCurrentUser, true, false, -1);
            return;
        }
    }
    // What remains are the fields without a list: 8 and 27 take dates, and 9 and 28 take people. A
    // number with no case here gets the single "<blank>" entry.
    switch (number) {
        case 8:
        case 27: FillDateDefaults(dropdown); break;
        case 9:
        case 28: FillUserDefaults(dropdown); break;
        case 12: FillVersionDefaults(dropdown); break;
        default: AddBlankChoice(dropdown);
    }
}
