/*
 * Pairs the project's global users with directory users and turns the pairs into new directory
 * records in an output list. BuildNVUserConflictList fills m_items first; the pending states are
 * then chosen on the items, and AreConflictsResolved and FindSharedResultingLogin can test the
 * outcome before MergeUsers commits it. MergeUsers settles the states that need no choice and
 * passes the items to ConvertUser, which either creates a record from the project user or merges
 * into a clone of the directory user. Values that lose on the way are collected as lines in a
 * report string that ends up in the notes. The project user is changed in place along with the new
 * record, so the order of reading, reporting and overwriting matters throughout.
 */
#include "convert/user_merge.h"

#include <strings.h>

#include "convert/conversion_log.h"
#include "messages/directory/ds_password.h"
#include "model/person.h"
#include "model/user.h"

namespace {

constexpr const char* kLineEnd = "\r\n";

// The label brings its own separator: "Username: " with "bob" adds "Username: bob" and a line end
// to whatever the report already holds.
void Note(CAXString& report, const char* label, const CAXString& value) {
    report += label;
    report += value;
    report += kLineEnd;
}

void Note(CAXString& report, const char* label) {
    report += label;
    report += kLineEnd;
}

// The name-like fields (first name, last name, company, address), each as a
// reference into both records.
struct TextField {
    const char* label;
    // Being references, these two stay writable through the const TextField& the helpers take, so
    // assigning to them changes the user records themselves.
    CAXString& project;
    CAXString& directory;
};

// Action 0: the directory's value wins; the project's own is reported.
void KeepDirectoryText(const TextField& field, CAXString& report) {
    // The losing value has to be reported before the assignment below overwrites it. With project
    // "Bob" and directory "Robert" the report gains "First Name: Bob" and both records end as
    // "Robert". An empty directory value wins too and blanks the project's.
    if (!field.project.IsEmpty() && field.project.Compare(field.directory, false) != 0)
        Note(report, field.label, field.project);
    field.project = field.directory;
}

// Action 1: an empty directory value takes the project's; otherwise action 0.
void FillDirectoryText(const TextField& field, CAXString& report) {
    // Nothing is lost when a blank is filled, so this branch adds no report line.
    if (field.directory.IsEmpty())
        field.directory = field.project;
    else
        KeepDirectoryText(field, report);
}

// Action 2: the project's value wins; the directory's own is reported.
void ReplaceDirectoryText(const TextField& field, CAXString& report) {
    // Mirror image of KeepDirectoryText: here an empty project value blanks the directory's field,
    // after the old value has gone into the report.
    if (!field.directory.IsEmpty() && field.directory.Compare(field.project, false) != 0)
        Note(report, field.label, field.directory);
    field.directory = field.project;
}

// Looks for an entry whose kind and address both agree. The same address filed under another kind
// counts as missing, and the caller then reports it. List positions run from 1 to GetCount().
bool HasEmail(const CNVUser& user, int32_t kind, const CAXString& address) {
    const CEmailList& emails = user.GetEmails();
    for (int32_t i = 1; i <= emails.GetCount(); ++i)
        if (const CEmail* entry = emails.GetAt(i);
            entry != nullptr && entry->TypeID == kind && entry->Address.Compare(address, false) == 0)
            return true;
    return false;
}

// Same rule as HasEmail: kind and number must both match, over the whole list and not just the two
// positions that map to the project's slots.
bool HasPhone(const CNVUser& user, int32_t kind, const CAXString& number) {
    const CPhoneNumberList& phones = user.GetPhoneNumbers();
    for (int32_t i = 1; i <= phones.GetCount(); ++i)
        if (const CPhoneNumber* entry = phones.GetAt(i);
            entry != nullptr && entry->TypeID == kind && entry->Number.Compare(number, false) == 0)
            return true;
    return false;
}

// Joins label, kind and value in one line, with a blank after the kind; the label supplies the
// blank before it.
void NoteKind(CAXString& report, const char* label, const char* kindName, const CAXString& value) {
    report += label;
    report += kindName;
    report += " ";
    report += value;
    report += kLineEnd;
}

void AppendEmail(CNVUser& user, int32_t kind, const CAXString& address) {
    auto entry = std::make_unique<CEmail>();
    entry->TypeID = kind;
    entry->Address = address;
    // A nonzero result means the list has taken the entry over, so the unique_ptr must let go or
    // the entry would be deleted twice. On 0 the unique_ptr still owns it and frees it.
    if (user.GetEmails().Append(entry.get()) != 0) entry.release();
}

void AppendPhone(CNVUser& user, int32_t kind, const CAXString& number) {
    auto entry = std::make_unique<CPhoneNumber>();
    entry->TypeID = kind;
    entry->Number = number;
    // Ownership passes as in AppendEmail: released after a nonzero result, freed here on 0.
    if (user.GetPhoneNumbers().Append(entry.get()) != 0) entry.release();
}

// E0: the project user takes the directory's primary address.
void KeepDirectoryEmail(CUser& project, CNVUser& directory, CAXString& report) {
    // The project's old address and kind are read out first, because the two setters below replace
    // them and the report check still needs them.
    CAXString address;
    project.GetPrimaryEmailAddress(address);
    const int32_t kind = project.GetPrimaryEmailType();
    const CEmail* first = directory.GetEmails().GetAt(1);
    // With no entry in the directory's list the project ends up with an empty address of kind 1.
    project.SetPrimaryEmailAddress(first != nullptr ? first->Address : CAXString());
    project.SetPrimaryEmailType(first != nullptr ? first->TypeID : 1);
    // The whole directory list is searched, so an old address that sits at, say, position 3 is
    // still on record there and is not reported as lost.
    if (!address.IsEmpty() && !HasEmail(directory, kind, address))
        NoteKind(report, "Email: ", CEmail::KindName(kind), address);
}

// P0: the project user's two phone slots take the directory's first two numbers.
void KeepDirectoryPhones(CUser& project, CNVUser& directory, CAXString& report) {
    // Slots count from 0 and list positions from 1: slot 0 takes position 1, slot 1 takes position
    // 2.
    for (int32_t slot = 0; slot <= 1; ++slot) {
        CAXString number;
        project.GetPhoneNumber(slot, number);
        const int32_t kind = project.GetPhoneType(slot);
        const CPhoneNumber* entry = directory.GetPhoneNumbers().GetAt(slot + 1);
        project.SetPhoneNumber(slot, entry != nullptr ? entry->Number : CAXString());
        // A slot without a directory entry gets an empty number and a default kind of slot + 1,
        // that is 1 for the first slot and 2 for the second.
        project.SetPhoneType(slot, entry != nullptr ? entry->TypeID : slot + 1);
        if (!number.IsEmpty() && !HasPhone(directory, kind, number))
            NoteKind(report, "Phone Number: ", CPhoneNumber::KindName(kind), number);
    }
}

// N0: both take the directory's notes followed by the report.
void KeepDirectoryNotes(CUser& project, CNVUser& directory, CAXString& report) {
    // This line must go into the report before the report is added to the notes below. For the
    // same reason the merge methods call this helper last: anything noted afterwards would not
    // reach the notes.
    if (!project.Notes.IsEmpty() && project.Notes.Compare(directory.Notes, false) != 0)
        Note(report, "Notes: ", project.Notes);
    CAXString notes = directory.Notes;
    notes += report;
    directory.Notes = notes;
    project.Notes = notes;
}

}  // namespace

CNVUserConflictManager::CNVUserConflictManager() = default;
CNVUserConflictManager::~CNVUserConflictManager() = default;

// Index is 1-based: GetItem(1) is m_items[0], while 0 and anything above the count give nullptr.
// The manager keeps ownership of the item returned.
CNVUserConflictItem* CNVUserConflictManager::GetItem(int32_t index) const {
    if (index < 1 || index > GetItemCount()) return nullptr;
    return m_items[static_cast<size_t>(index - 1)].get();
}

// An unknown kind gives an empty string rather than a null pointer; the state and action texts
// below follow the same rule.
const char* CNVUserConflictManager::GetConflictTypeText(int32_t kind) {
    switch (kind) {
        case kConflictNone: return "<none>";
        case kConflictMatch: return "Match";
        case kConflictUsername: return "Username";
        case kConflictName: return "First Name/Last Name";
        case kConflictLastNameEmail: return "Last Name/Email Address";
        default: return "";
    }
}

const char* CNVUserConflictManager::GetConflictStateText(int32_t state) {
    switch (state) {
        case kResolutionNone: return "<none>";
        case kResolutionEdited: return "Edited";
        case kResolutionMerged: return "Merged";
        case kResolutionAcceptAsIs: return "Accept As Is";
        default: return "";
    }
}

const char* CNVUserConflictManager::GetMergeActionText(int32_t action) {
    switch (action) {
        case kMergeKeepDirectoryData: return "Keep user data already in directory server";
        case kMergeFillEmptyDirectoryFields: return "Replace empty directory server user data with Ambrix user data";
        case kMergeReplaceDirectoryData: return "Replace directory server data with Ambrix data";
        default: return "";
    }
}

// Returns whether at least one global user was listed, not whether a conflict was found. New items
// are added behind those already in m_items. The directory list and the project users are held by
// pointer, so they must outlive the work done on the items. An exception is logged and ends the
// loop, leaving the items listed so far in place.
bool CNVUserConflictManager::BuildNVUserConflictList(CNVUserList& directoryUsers,
                                                     const std::vector<CUser*>& projectUsers) {
    bool examined = false;
    m_directoryUsers = &directoryUsers;
    try {
        for (CUser* user : projectUsers) {
            ProcessConversionEvents();
            // Null entries and users that are not global get no item, so MergeUsers does not touch
            // them.
            if (user == nullptr || user->IsGlobal == 0) continue;
            auto item = std::make_unique<CNVUserConflictItem>();
            item->m_projectUser = user;
            // FindMatch also delivers the kind through its second argument, which is why m_visible
            // can be worked out only after this call.
            item->m_directoryUser = directoryUsers.FindMatch(*user, item->m_kind);
            item->m_visible = IsConflictType(item->m_kind);
            m_items.push_back(std::move(item));
            examined = true;
        }
    } catch (...) {
        CatchAllLog(kConvError, "CNVUserConflictManager::BuildNVUserConflictList");
    }
    return examined;
}

// Username and name conflicts are the two kinds that need an explicit choice. The others do not
// block, because MergeUsers gives them a state itself. An empty list counts as resolved.
bool CNVUserConflictManager::AreConflictsResolved() const {
    for (const auto& item : m_items)
        if ((item->m_kind == kConflictUsername || item->m_kind == kConflictName) &&
            item->m_state == kResolutionNone)
            return false;
    return true;
}

namespace {

// The state an item will have once MergeUsers settled it.
int32_t UserMergeSettledState(const CNVUserConflictItem& item) {
    // Predicts, without changing the item, what the switch in MergeUsers will set. The two must be
    // changed together, or the login checks built on this would describe a different outcome from
    // the one ConvertUser produces. An undecided username or name conflict stays kResolutionNone
    // here.
    if (item.m_kind == kConflictNone) return kResolutionAcceptAsIs;
    if (item.m_kind == kConflictMatch) return kResolutionMerged;
    if (item.m_kind == kConflictLastNameEmail && item.m_state == kResolutionNone) return kResolutionAcceptAsIs;
    return item.m_state;
}

// Letter case is ignored, so "Bob" equals "BOB". An empty login equals nothing, not even another
// empty one, so users without a login are not taken for duplicates.
bool UserMergeSameLogin(const std::string& a, const std::string& b) {
    return !a.empty() && strcasecmp(a.c_str(), b.c_str()) == 0;
}

}  // namespace

// Gives the login ConvertUser will leave on the pair: the edited one, the directory user's when
// merged, otherwise the project user's own. A merged item without a directory user and an
// undecided item also fall back to the project's login.
std::string CNVUserConflictManager::ResultingLogin(const CNVUserConflictItem& item) const {
    switch (UserMergeSettledState(item)) {
        case kResolutionEdited: return item.m_editedLogin.GetCString();
        case kResolutionMerged:
            if (item.m_directoryUser != nullptr) return item.m_directoryUser->LoginName.GetCString();
            break;
        default: break;
    }
    return item.m_projectUser != nullptr ? item.m_projectUser->LoginName.GetCString() : "";
}

// Compares resulting logins, not current ones, so an edit or a merge that frees or takes a name is
// already counted. The given item is skipped by pointer; passing nullptr tests the whole list.
CNVUserConflictItem* CNVUserConflictManager::OtherItemWithLogin(const CNVUserConflictItem* item,
                                                                const std::string& login) const {
    for (const auto& other : m_items)
        if (other.get() != item && UserMergeSameLogin(ResultingLogin(*other), login)) return other.get();
    return nullptr;
}

// Finds a second project user bound for the same directory user, matched by pointer identity.
// ConvertUser clones the directory record for each merged item, so two such items would put two
// records with one login into the output.
CNVUserConflictItem* CNVUserConflictManager::OtherItemMergedInto(const CNVUserConflictItem* item,
                                                                 const CNVUser* directory) const {
    if (directory == nullptr) return nullptr;
    for (const auto& other : m_items)
        if (other.get() != item && other->m_directoryUser == directory &&
            UserMergeSettledState(*other) == kResolutionMerged)
            return other.get();
    return nullptr;
}

// Returns the first clashing login in list order, or an empty string if there is none. For
// resulting logins "amy", "Bob", "BOB" it returns "Bob". The empty result is unambiguous because
// empty logins do not match each other.
std::string CNVUserConflictManager::FindSharedResultingLogin() const {
    for (const auto& item : m_items) {
        const std::string login = ResultingLogin(*item);
        if (OtherItemWithLogin(item.get(), login) != nullptr) return login;
    }
    return {};
}

// Settles the states and converts the items one by one. A failing item makes the result false but
// does not stop the rest; an empty list succeeds.
bool CNVUserConflictManager::MergeUsers(CNVUserList& output, int32_t mergeAction) {
    bool success = true;
    for (const auto& entry : m_items) {
        ProcessConversionEvents();
        CNVUserConflictItem* item = entry.get();
        switch (item->m_kind) {
            case kConflictNone: item->m_state = kResolutionAcceptAsIs; break;
            case kConflictMatch:
                item->m_state = kResolutionMerged;
                // The action passed in applies to exact matches. Items of the other kinds that
                // were set to merged keep the m_mergeAction they already carry.
                item->m_mergeAction = mergeAction;
                break;
            case kConflictLastNameEmail:
                // A state chosen beforehand is respected; this kind falls back to adding the
                // project user as a new one when nothing was chosen.
                if (item->m_state == kResolutionNone) item->m_state = kResolutionAcceptAsIs;
                break;
            case kConflictUsername:
            // The state is left as it is. If it is still kResolutionNone, ConvertUser returns
            // false for the item and the run counts as failed.
            case kConflictName: break;
            // Here continue belongs to the for loop, so an item of unknown kind skips ConvertUser
            // altogether.
            default: success = false; continue;
        }
        // ConvertUser stands left of && on purpose: the other way round, one failure would
        // short-circuit the call for the items that follow.
        success = ConvertUser(item, output) && success;
    }
    if (!m_items.empty() && !success)
        AddConversionLogMessage(kConvError, "An error occurred merging users with the directory server database.",
                                0, nullptr, nullptr);
    return success;
}

// Builds the directory record for one item according to its settled state and adds it to output.
// The record belongs to made until the list accepts it, so the early returns and the exception
// path free it.
bool CNVUserConflictManager::ConvertUser(CNVUserConflictItem* item, CNVUserList& output) {
    if (item == nullptr || item->m_projectUser == nullptr) return false;
    try {
        CUser* project = item->m_projectUser;
        // The report is appended to existing notes. The first line end closes their last line and
        // the second leaves a blank one before the heading.
        CAXString report = kLineEnd;
        report += kLineEnd;
        report += "Database Conversion Conflicts between directory server and database ";
        report += m_database.c_str();
        report += kLineEnd;
        std::unique_ptr<CNVUser> made;
        bool done = false;
        switch (item->m_state) {
            case kResolutionEdited: {
                made = std::make_unique<CNVUser>();
                Note(report, "This user was created during conversion to directory server based on the Ambrix user:");
                // The old login goes into the report before the next line replaces it; the first
                // and last name below follow the same order.
                Note(report, "Username: ", project->LoginName);
                project->LoginName = item->m_editedLogin;
                made->LoginName = item->m_editedLogin;
                Note(report, "First Name: ", project->FirstName);
                project->FirstName = item->m_editedFirstName;
                made->FirstName = item->m_editedFirstName;
                Note(report, "Last Name: ", project->LastName);
                project->LastName = item->m_editedLastName;
                made->LastName = item->m_editedLastName;
                done = CreateNewDirectoryServerUser(project, made.get(), report);
                break;
            }
            case kResolutionMerged: {
                if (item->m_directoryUser == nullptr) return false;
                report += "The following information ";
                // Names the side whose values lose: the directory's under the replace action, the
                // project's under the other two.
                report += item->m_mergeAction == kMergeReplaceDirectoryData ? "from the directory server database "
                                                                             : "from the Ambrix database ";
                report += "was not merged into the directory server database:";
                report += kLineEnd;
                // The merge works on a clone, so the record in the directory user list stays as it
                // was for other items and for the login checks.
                made.reset(static_cast<CNVUser*>(item->m_directoryUser->Clone()));
                if (!made) return false;
                // Set explicitly so that the clone carries the id of the directory record it
                // stands for.
                made->m_recordId = item->m_directoryUser->m_recordId;
                Note(report, "Ambrix Username: ", project->LoginName);
                project->LoginName = item->m_directoryUser->LoginName;
                // The directory keeps only a hash, which it compares without
                // regard to letter case.
                if (!VerifyPassword(project->Password.GetCString(), made->Password.GetCString()))
                    Note(report, "Password changed");
                // None of the three merge methods writes Password, so the record keeps the
                // directory's own, and the project user keeps its password as well.
                done = PerformMergeAction(item->m_mergeAction, project, made.get(), report);
                break;
            }
            // The project's login and names are taken over unchanged, so there are no losing
            // values to report.
            case kResolutionAcceptAsIs:
                made = std::make_unique<CNVUser>();
                Note(report, "This user was added to the directory server from the Ambrix database.");
                made->LoginName = project->LoginName;
                made->FirstName = project->FirstName;
                made->LastName = project->LastName;
                done = CreateNewDirectoryServerUser(project, made.get(), report);
                break;
            // Reached when no resolution was chosen; no record is made.
            default: return false;
        }
        if (!done) return false;
        if (!output.AppendIfNotNull(made.get())) return false;
        // The list owns the record once the append has succeeded; without this release the
        // unique_ptr would delete it on return.
        made.release();
        return true;
    } catch (...) {
        CatchAllLog(kConvError, "CVerIndependentAmbrixProDB::ConvertUser");
        return false;
    }
}

// Fills everything except login and names, which the caller must already have set on created. Used
// for both edited and accepted users.
bool CNVUserConflictManager::CreateNewDirectoryServerUser(CUser* project, CNVUser* created, CAXString& report) {
    if (project == nullptr || created == nullptr) return false;
    try {
        created->Password = project->Password;
        // Records where the password came from, not the password itself. It is the last line that
        // can still reach the notes, as the report is appended just below.
        Note(report, "Ambrix Password used");
        created->Notes = project->Notes;
        // The report goes into the new record's notes alone; unlike the merge methods, this one
        // leaves the project's notes as they are.
        created->Notes += report;
        created->IsCustomer = project->IsCustomer;
        // Company and address are carried over for customers; for other users both fields stay as
        // the new record was constructed.
        if (project->IsCustomer != 0) {
            created->Company = project->Company;
            created->Address = project->Address;
        }
        created->Enabled = project->Active;
        created->IsGlobal = 1;
        // A user the conversion brings gets none of the directory's own administration.
        created->CommDenied = kConvertedUserDirectoryRightsDenied;
        CAXString address;
        project->GetPrimaryEmailAddress(address);
        if (!address.IsEmpty()) AppendEmail(*created, project->GetPrimaryEmailType(), address);
        // Empty slots are skipped, so the list has no gaps: if just slot 1 holds a number, it
        // becomes position 1.
        for (int32_t slot = 0; slot <= 1; ++slot) {
            CAXString number;
            project->GetPhoneNumber(slot, number);
            if (!number.IsEmpty()) AppendPhone(*created, project->GetPhoneType(slot), number);
        }
        return true;
    } catch (...) {
        CatchAllLog(kConvError, "CNVUserConflictManager::CreateNewDirectoryServerUser");
        return false;
    }
}

// An unknown action returns false, whereupon ConvertUser discards the clone.
bool CNVUserConflictManager::PerformMergeAction(int32_t action, CUser* project, CNVUser* directory,
                                                CAXString& report) {
    switch (action) {
        case kMergeKeepDirectoryData: return MergeDSRecordIntoAXRecord(project, directory, report);
        case kMergeFillEmptyDirectoryFields: return MergeFillBlankDSFieldsFromAXRecord(project, directory, report);
        case kMergeReplaceDirectoryData: return MergeAXRecordIntoDSRecord(project, directory, report);
        default: return false;
    }
}

namespace {

// The customer flag for actions 0 and 1: the project user takes the directory's.
void KeepDirectoryCustomer(CUser& project, const CNVUser& directory, CAXString& report) {
    // Any nonzero flag counts as true and the project's is normalized to 1 or 0. The report line
    // shows the project's former value and appears when the two sides disagreed.
    if (directory.IsCustomer != 0) {
        if (project.IsCustomer == 0) Note(report, "IsCustomer: FALSE");
        project.IsCustomer = 1;
    } else {
        if (project.IsCustomer != 0) Note(report, "IsCustomer: TRUE");
        project.IsCustomer = 0;
    }
}

}  // namespace

// Action 0: the directory record wins throughout, and the clone changes just in IsGlobal and
// Notes. The project user is brought into line with it.
bool CNVUserConflictManager::MergeDSRecordIntoAXRecord(CUser* project, CNVUser* directory, CAXString& report) {
    if (project == nullptr || directory == nullptr) return false;
    try {
        project->IsGlobal = 1;
        directory->IsGlobal = 1;
        KeepDirectoryText({"First Name: ", project->FirstName, directory->FirstName}, report);
        KeepDirectoryText({"Last Name: ", project->LastName, directory->LastName}, report);
        KeepDirectoryCustomer(*project, *directory, report);
        KeepDirectoryText({"Company: ", project->Company, directory->Company}, report);
        KeepDirectoryText({"Address: ", project->Address, directory->Address}, report);
        project->Active = directory->Enabled;
        KeepDirectoryEmail(*project, *directory, report);
        KeepDirectoryPhones(*project, *directory, report);
        KeepDirectoryNotes(*project, *directory, report);
        return true;
    } catch (...) {
        CatchAllLog(kConvError, "CNVUserConflictManager::MergeDSRecordIntoAXRecord");
        return false;
    }
}

// Action 1: project values go into blank directory fields first, then the remaining differences
// are settled as in action 0. Filling first keeps a value that found a place from being reported
// as lost.
bool CNVUserConflictManager::MergeFillBlankDSFieldsFromAXRecord(CUser* project, CNVUser* directory,
                                                                CAXString& report) {
    if (project == nullptr || directory == nullptr) return false;
    try {
        project->IsGlobal = 1;
        directory->IsGlobal = 1;
        FillDirectoryText({"First Name: ", project->FirstName, directory->FirstName}, report);
        FillDirectoryText({"Last Name: ", project->LastName, directory->LastName}, report);
        // The flag has no blank state that could be filled, so the directory's value stands as in
        // action 0.
        KeepDirectoryCustomer(*project, *directory, report);
        FillDirectoryText({"Company: ", project->Company, directory->Company}, report);
        FillDirectoryText({"Address: ", project->Address, directory->Address}, report);
        project->Active = directory->Enabled;
        // E1: an empty directory address takes the project's.
        CEmail* first = directory->GetEmails().GetAt(1);
        // A missing first entry and one with an empty address are both treated as blank. After
        // filling, the project already holds the same address, so KeepDirectoryEmail is needed
        // just in the other branch.
        if (first == nullptr || first->Address.IsEmpty()) {
            CAXString address;
            project->GetPrimaryEmailAddress(address);
            if (!address.IsEmpty()) {
                if (first == nullptr)
                    AppendEmail(*directory, project->GetPrimaryEmailType(), address);
                else {
                    // The blank entry is reused in place, which keeps the address at position 1,
                    // where the primary address is read.
                    first->TypeID = project->GetPrimaryEmailType();
                    first->Address = address;
                }
            }
        } else {
            KeepDirectoryEmail(*project, *directory, report);
        }
        // P1: the project's numbers fill the directory's first two positions where they are empty.
        for (int32_t slot = 0; slot <= 1; ++slot) {
            CAXString number;
            project->GetPhoneNumber(slot, number);
            if (number.IsEmpty()) continue;
            // Takes the first free position of the two. With project numbers "111" and "222" and a
            // directory holding just "999", "111" is appended at position 2 and "222" finds no
            // room. KeepDirectoryPhones then sets the project's slots to "999" and "111" and
            // reports "222".
            for (int32_t position = 1; position <= 2; ++position) {
                CPhoneNumber* entry = directory->GetPhoneNumbers().GetAt(position);
                if (entry == nullptr) {
                    AppendPhone(*directory, project->GetPhoneType(slot), number);
                    break;
                }
                if (entry->Number.IsEmpty()) {
                    entry->TypeID = project->GetPhoneType(slot);
                    entry->Number = number;
                    break;
                }
            }
        }
        KeepDirectoryPhones(*project, *directory, report);
        // N1.
        if (directory->Notes.IsEmpty()) {
            // With no directory notes to preserve, the project's notes followed by the report
            // become the notes of both.
            CAXString notes = project->Notes;
            notes += report;
            directory->Notes = notes;
            project->Notes = notes;
        } else {
            KeepDirectoryNotes(*project, *directory, report);
        }
        return true;
    } catch (...) {
        CatchAllLog(kConvError, "CNVUserConflictManager::MergeFillBlankDSFieldsFromAXRecord");
        return false;
    }
}

// Action 2: the project record wins, and the clone's fields, email list and phone list are
// overwritten. Directory values that differ are reported before they are removed.
bool CNVUserConflictManager::MergeAXRecordIntoDSRecord(CUser* project, CNVUser* directory, CAXString& report) {
    if (project == nullptr || directory == nullptr) return false;
    try {
        project->IsGlobal = 1;
        directory->IsGlobal = 1;
        ReplaceDirectoryText({"First Name: ", project->FirstName, directory->FirstName}, report);
        ReplaceDirectoryText({"Last Name: ", project->LastName, directory->LastName}, report);
        if (project->IsCustomer != 0) {
            if (directory->IsCustomer == 0) Note(report, "IsCustomer: FALSE");
            directory->IsCustomer = 1;
        } else {
            if (directory->IsCustomer != 0) Note(report, "IsCustomer: TRUE");
            directory->IsCustomer = 0;
        }
        ReplaceDirectoryText({"Company: ", project->Company, directory->Company}, report);
        ReplaceDirectoryText({"Address: ", project->Address, directory->Address}, report);
        directory->Enabled = project->Active;
        // E2: the directory keeps only the project's primary address.
        CAXString address;
        project->GetPrimaryEmailAddress(address);
        const int32_t kind = project->GetPrimaryEmailType();
        CEmailList& emails = directory->GetEmails();
        // Runs before DeleteAll, while the old entries still exist. An entry is reported if its
        // address or its kind differs from the project's primary; if the project has no address,
        // all non-empty entries are reported and the list ends up empty.
        for (int32_t i = 1; i <= emails.GetCount(); ++i) {
            const CEmail* entry = emails.GetAt(i);
            if (entry != nullptr && !entry->Address.IsEmpty() &&
                (entry->Address.Compare(address, false) != 0 || entry->TypeID != kind))
                NoteKind(report, "Email: ", CEmail::KindName(entry->TypeID), entry->Address);
        }
        emails.DeleteAll();
        if (!address.IsEmpty()) AppendEmail(*directory, kind, address);
        // P2: the directory keeps only the project's numbers.
        CPhoneNumberList& phones = directory->GetPhoneNumbers();
        for (int32_t i = 1; i <= phones.GetCount(); ++i) {
            const CPhoneNumber* entry = phones.GetAt(i);
            if (entry == nullptr || entry->Number.IsEmpty()) continue;
            bool inProject = false;
            for (int32_t slot = 0; slot <= 1; ++slot) {
                CAXString number;
                project->GetPhoneNumber(slot, number);
                // Number and kind must agree in the same slot. A directory "555" of kind 1 is
                // reported even if the project has "555" as kind 2.
                if (number.Compare(entry->Number, false) == 0 && project->GetPhoneType(slot) == entry->TypeID)
                    inProject = true;
            }
            if (!inProject) NoteKind(report, "Phone Number: ", CPhoneNumber::KindName(entry->TypeID), entry->Number);
        }
        phones.DeleteAll();
        // Slot order becomes list order, so a number in slot 0 ends up at position 1.
        for (int32_t slot = 0; slot <= 1; ++slot) {
            CAXString number;
            project->GetPhoneNumber(slot, number);
            if (!number.IsEmpty()) AppendPhone(*directory, project->GetPhoneType(slot), number);
        }
        // N2.
        if (!directory->Notes.IsEmpty() && directory->Notes.Compare(project->Notes, false) != 0)
            Note(report, "Notes: ", directory->Notes);
        // The report is complete at this point; the directory's replaced notes, if they differed,
        // are already in it and so survive in the text both records receive.
        CAXString notes = project->Notes;
        notes += report;
        directory->Notes = notes;
        project->Notes = notes;
        return true;
    } catch (...) {
        CatchAllLog(kConvError, "CNVUserConflictManager::MergeAXRecordIntoDSRecord");
        return false;
    }
}
