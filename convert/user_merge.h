// The merge of one converted project's global users into the user directory:
// each project user with a login name is paired with the directory user it
// resembles (CNVUserList::FindMatch), the pair classified and, once the
// conflicts are resolved, turned into a directory user to store: a new one
// (edited or accepted as is) or an updated copy of the matched one under a
// merge action. What the merge did is reported in the notes of the users
// concerned. The project users are changed in place; storing both lists is
// the conversion driver's work. The password a project user brings goes only
// to the directory, which keeps it as a hash; no report names it. One thread
// at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/values/ax_string.h"

class CNVUser;
class CNVUserList;
class CUser;

// Conflict kinds (CNVUserList::FindMatch).
inline constexpr int32_t kConflictNone = 0;
inline constexpr int32_t kConflictMatch = 1;
inline constexpr int32_t kConflictUsername = 2;
inline constexpr int32_t kConflictName = 3;
inline constexpr int32_t kConflictLastNameEmail = 4;
// Resolutions.
inline constexpr int32_t kResolutionNone = 0;
inline constexpr int32_t kResolutionEdited = 1;
inline constexpr int32_t kResolutionMerged = 2;
inline constexpr int32_t kResolutionAcceptAsIs = 3;
// Merge actions.
inline constexpr int32_t kMergeKeepDirectoryData = 0;
inline constexpr int32_t kMergeFillEmptyDirectoryFields = 1;
inline constexpr int32_t kMergeReplaceDirectoryData = 2;

// The directory rights a directory user made by the conversion is denied:
// none of the directory's own administration ("1,2").
inline constexpr const char* kConvertedUserDirectoryRightsDenied = "1,2";

// One project user with the directory user it resembles and how the conflict
// was resolved. The users are not owned.
class CNVUserConflictItem {
public:
    CUser* m_projectUser = nullptr;
    CNVUser* m_directoryUser = nullptr;
    int32_t m_kind = kConflictNone;
    int32_t m_state = kResolutionNone;
    int32_t m_mergeAction = kMergeFillEmptyDirectoryFields;
    // The values an "Edited" resolution gives the project user.
    CAXString m_editedLogin;
    CAXString m_editedFirstName;
    CAXString m_editedLastName;
    // Only conflicts are shown to the user; the other items are converted all the same.
    bool m_visible = false;
};

class CNVUserConflictManager {
public:
    CNVUserConflictManager();
    ~CNVUserConflictManager();
    CNVUserConflictManager(const CNVUserConflictManager&) = delete;
    CNVUserConflictManager& operator=(const CNVUserConflictManager&) = delete;

    // The database text of the reports (the folder of the converted project).
    void SetDatabaseText(const char* text) { m_database = text != nullptr ? text : ""; }
    // One item per project user with a login name, in list order. False for
    // an empty list or when nothing could be examined (logged).
    bool BuildNVUserConflictList(CNVUserList& directoryUsers, const std::vector<CUser*>& projectUsers);
    // Settles the items the user did not resolve (no match: accepted as is;
    // exact match: merged with the given action; an unresolved last
    // name/e-mail conflict: accepted as is) and appends each item's directory
    // user to output. True when every item succeeded (an empty list too);
    // otherwise logged, and output holds what did succeed.
    bool MergeUsers(CNVUserList& output, int32_t mergeAction);
    // Whether no username or first/last name conflict is still unresolved.
    bool AreConflictsResolved() const;
    // The directory users the list was built against (not owned; null before).
    CNVUserList* DirectoryUsers() const { return m_directoryUsers; }

    // What keeps one login name to one user, in the project and in the
    // directory: the login name an item's project user ends with as the item
    // stands now (an unresolved item counted as MergeUsers will settle it);
    // the first item other than `item` that ends with login (case ignored,
    // as the directory compares them), or none; and the first other item
    // that merges into the directory user `directory`, or none.
    std::string ResultingLogin(const CNVUserConflictItem& item) const;
    CNVUserConflictItem* OtherItemWithLogin(const CNVUserConflictItem* item, const std::string& login) const;
    CNVUserConflictItem* OtherItemMergedInto(const CNVUserConflictItem* item, const CNVUser* directory) const;
    // The first login name two items end with, empty when every one is single.
    std::string FindSharedResultingLogin() const;

    int32_t GetItemCount() const { return static_cast<int32_t>(m_items.size()); }
    // 1-based; none outside the items.
    CNVUserConflictItem* GetItem(int32_t index) const;

    static const char* GetConflictTypeText(int32_t kind);
    static const char* GetConflictStateText(int32_t state);
    static bool IsConflictType(int32_t kind) { return kind >= kConflictUsername; }
    static const char* GetMergeActionText(int32_t action);

    // One item's directory user into output; false when none was made.
    bool ConvertUser(CNVUserConflictItem* item, CNVUserList& output);
    // The new directory user takes the project user's password, notes (with
    // the report), customer data, active flag, primary address and phones.
    bool CreateNewDirectoryServerUser(CUser* project, CNVUser* created, CAXString& report);
    // One of the three merge actions between the project user and the working
    // copy of the directory user; false for another action.
    bool PerformMergeAction(int32_t action, CUser* project, CNVUser* directory, CAXString& report);

private:
    bool MergeDSRecordIntoAXRecord(CUser* project, CNVUser* directory, CAXString& report);
    bool MergeFillBlankDSFieldsFromAXRecord(CUser* project, CNVUser* directory, CAXString& report);
    bool MergeAXRecordIntoDSRecord(CUser* project, CNVUser* directory, CAXString& report);

    std::string m_database;
    std::vector<std::unique_ptr<CNVUserConflictItem>> m_items;
    CNVUserList* m_directoryUsers = nullptr;
};
