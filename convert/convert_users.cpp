// The conversion of users (with the merge of the global ones into the user
// directory), user groups with their rights, and each user's list window
// settings.
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "convert/conversion_db.h"
#include "convert/user_merge.h"
#include "convert/ver_independent_db.h"
#include "directory/server/ds_db.h"
#include "model/group.h"
#include "model/person.h"
#include "model/record_kinds.h"
#include "model/user.h"
#include "server/db/tables/workflow_user_tables.h"

// ---------------------------------------------------------------- users

bool CVerIndependentAmbrixProDB::FindMatchingUsers(CNVUserList& directoryUsers,
                                                   const std::vector<CUser*>& mergeList, bool& conflict) {
    // One conflicting user settles the answer for the whole list, so the walk stops there with
    // both flags set. A plain match only sets matched, and the walk goes on because a later user
    // may still conflict.
    conflict = false;
    bool matched = false;
    for (CUser* user : mergeList) {
        // A user without a login name is passed over and counts neither as a match nor as a
        // conflict.
        if (user == nullptr || user->LoginName.IsEmpty()) continue;
        int32_t kind = 0;
        directoryUsers.FindMatch(*user, kind);
        if (CNVUserConflictManager::IsConflictType(kind)) {
            conflict = true;
            matched = true;
            break;
        }
        if (kind == kConflictMatch) matched = true;
    }
    return matched;
}

// Works in two passes. The walk over the old table saves the local users at once and holds back
// the global ones when there is a directory. These are then compared with the directory's users,
// merged by the host's decision or by a merge action, and only then written to the project. The
// merged directory side stays in m_mergedDirectoryUsers until SaveMergedDirectoryUsers. A refused
// or failed merge returns false before any held-back user is written, but the local users are in
// newDb by then.
bool CVerIndependentAmbrixProDB::ConvertAllUsers(CConversionAmbrixDatabase& newDb, CDirectoryServerDB* directory,
                                                 CConversionHost* host) {
    try {
        if (m_users == nullptr) {
            LogMessage(kConvError, "Converting user table failed due to a NULL table pointer.");
            return false;
        }
        std::vector<std::unique_ptr<CUser>> merge;
        bool ok = WalkRows(m_users, "Converting user %ld of %ld",
                           "Converting user table failed due to a NULL table pointer.",
                           "CVerIndependentAmbrixProDB::ConvertAllUsers", [&] {
                               auto user = std::make_unique<CUser>();
                               if (!ReadUser(*user)) {
                                   LogMessage(kConvError, "Converting user failed due to an error reading a record "
                                                          "from the database");
                                   return false;
                               }
                               // Without a directory there is nothing to merge with, so a global
                               // user is saved like a local one and merge stays empty.
                               if (directory != nullptr && user->IsGlobal != 0) {
                                   merge.push_back(std::move(user));
                                   return true;
                               }
                               // SaveUserRecord reports failure as -1; other values count as
                               // saved.
                               return newDb.SaveUserRecord(user.get(), true) != -1;
                           });
        if (directory == nullptr) return ok;

        // These are borrowed pointers. The users belong to merge, which must stay unchanged and
        // alive until the last of them is saved at the end of this method.
        std::vector<CUser*> mergeList;
        for (const auto& user : merge) mergeList.push_back(user.get());
        CNVUserList directoryUsers;
        if (!directory->ReadAllUsersIntoUserList(directoryUsers)) return false;
        bool conflict = false;
        const bool matched = FindMatchingUsers(directoryUsers, mergeList, conflict);

        CNVUserList merged;
        CNVUserConflictManager manager;
        manager.SetDatabaseText(newDb.GetFinalFolder());
        // With a conflict the host fills merged itself, so a run without a host cannot go on.
        // Without a conflict MergeUsers fills it, using one action for the whole list.
        if (conflict) {
            if (host == nullptr || !manager.BuildNVUserConflictList(directoryUsers, mergeList)) {
                LogMessage(kConvError, "Converting user failed due to an error initializing conversion dialog");
                return false;
            }
            // An answer other than 1 ends the step with nothing merged and no held-back user
            // saved.
            if (host->ResolveUserConflicts(manager, merged) != 1) {
                ProcessConversionEvents();
                return false;
            }
        } else {
            manager.BuildNVUserConflictList(directoryUsers, mergeList);
            // The host is asked only if some user matched and no earlier answer is remembered. The
            // action chosen here applies to this merge even when remember stays 0. CProDbConverter
            // hands both members to the reader before the conversion and takes them back
            // afterwards, so a remembered answer also holds for its next run.
            if (matched && m_mergeActionRemembered == 0) {
                int32_t action = kMergeFillEmptyDirectoryFields;
                uint8_t remember = 0;
                if (host == nullptr || host->SelectMergeAction(action, remember) != 1) return false;
                m_mergeAction = action;
                m_mergeActionRemembered = remember;
            }
            if (!manager.MergeUsers(merged, m_mergeAction)) {
                ProcessConversionEvents();
                return false;
            }
        }
        // A failure from the row walk is acted on only here, after the merge but before the merged
        // list is kept or a global user is written.
        if (!ok) return false;

        // The merged directory users wait for the run's last step; the
        // global project users are written now.
        m_mergedDirectoryUsers = std::make_unique<CNVUserList>();
        // Ownership moves one user at a time. The list counts from 1 and closes up after a
        // removal, so the next user is again at position 1. The user leaves merged before it is
        // appended, so that two lists never hold it, and one that the new list does not take has
        // no owner left and is deleted here.
        while (merged.GetCount() > 0) {
            CNVUser* user = merged.GetUser(1);
            merged.RemoveItems(1, 1);
            if (!m_mergedDirectoryUsers->AppendIfNotNull(user)) delete user;
        }
        const long globalCount = static_cast<long>(mergeList.size());
        // A user that cannot be written makes the result false, but the loop goes on, so the
        // remaining users are still tried and each failure gets its own log line.
        for (size_t i = 0; i < mergeList.size(); ++i) {
            CAXString progress;
            progress.Format(150, "Converting global user %ld of %ld", static_cast<long>(i + 1), globalCount);
            SetConversionProgressText(progress.GetCString());
            ProcessConversionEvents();
            if (newDb.SaveUserRecord(mergeList[i], true) == -1) {
                LogMessage(kConvError, "Converting user failed due to an error writing user to Ambrix database");
                ok = false;
            }
        }
        return ok;
    } catch (...) {
        CatchAllLog(kConvError, "CVerIndependentAmbrixProDB::ConvertAllUsers");
        return false;
    }
}

// A merged user with a record id of 0 or less has no directory record yet, so its login is one
// that saving will add. CProDbConverter asks for these logins before it saves the users, because a
// failed run uses them to take the added users out again.
std::vector<std::string> CVerIndependentAmbrixProDB::NewDirectoryUserLogins() const {
    std::vector<std::string> logins;
    // The list exists only after ConvertAllUsers got through the merge with a directory; before
    // that there are no logins to name.
    if (!m_mergedDirectoryUsers) return logins;
    for (int32_t i = 1; i <= m_mergedDirectoryUsers->GetCount(); ++i) {
        const CNVUser* user = m_mergedDirectoryUsers->GetUser(i);
        if (user != nullptr && user->m_recordId <= 0 && user->LoginName.GetCString() != nullptr)
            logins.emplace_back(user->LoginName.GetCString());
    }
    return logins;
}

// Called through CProDbConverter::SaveDirectoryUsers, which closes the directory right afterwards.
// It relies on the list ConvertAllUsers left behind, so the reader must live until then. One
// failed user does not stop the others, but it makes the whole result false.
bool CVerIndependentAmbrixProDB::SaveMergedDirectoryUsers(CDirectoryServerDB& directory) {
    // No list means no user was merged, which is a success and not an error.
    if (!m_mergedDirectoryUsers) return true;
    bool ok = true;
    const long count = m_mergedDirectoryUsers->GetCount();
    for (int32_t i = 1; i <= m_mergedDirectoryUsers->GetCount(); ++i) {
        CAXString progress;
        progress.Format(150, "Converting directory server user %ld of %ld", static_cast<long>(i), count);
        SetConversionProgressText(progress.GetCString());
        ProcessConversionEvents();
        CNVUser* user = m_mergedDirectoryUsers->GetUser(i);
        if (user == nullptr || directory.SaveUserRecord(*user) == -1) {
            LogMessage(kConvError, "Converting user failed due to an error writing user to directory server database");
            ok = false;
        }
    }
    return ok;
}

// ---------------------------------------------------------------- user groups

namespace {

// IndexOfValue counts from 1 and answers 0 for a value that is not there.
bool HasRight(const CAdvDynamicArray& rights, int32_t right) {
    return rights.IndexOfValue(right) != 0;
}

// Appends without looking whether a right is already in the list, so a value can end up in it
// twice.
void AddRightsIf(CAdvDynamicArray& rights, bool condition, std::initializer_list<int32_t> added) {
    if (!condition) return;
    for (int32_t right : added) rights.AppendValue(right);
}

// The numbers only put the versions in order for the comparisons in SetNewGroupSecurityItems. A
// null or unknown text gives 0, which lies below each limit there, so all steps run.
int32_t SecurityLevel(const char* version) {
    const std::string text = version != nullptr ? version : "";
    if (text == "2.0u") return 32;
    if (text == "3.0e") return 48;
    if (text == "4.0") return 64;
    if (text == "5.0") return 80;
    if (text == "6.0") return 96;
    return 0;
}

}  // namespace

// Brings the group's denied rights up one format at a time. Each step runs for databases older
// than its limit, so a 3.0e group (48) skips the first step and takes the other three. The order
// matters because later steps test rights that earlier ones added. A 2.0u group with only right 3
// gains 76, 77, 78, 95, 98 and 100 in the first step, 117 in the third, and in the last 128 (from
// the new 95) and 130 (from 3).
void CVerIndependentAmbrixProDB::SetNewGroupSecurityItems(CUserGroup& group) {
    try {
        CAdvDynamicArray& rights = group.GetCommDenied();
        const int32_t level = SecurityLevel(GetVersionString());
        auto has = [&](int32_t right) { return HasRight(rights, right); };
        if (level < 48) {
            AddRightsIf(rights, has(3), {76, 77, 78, 95, 98, 100});
            // Where two rights are joined with "and", the new ones are denied only if both old
            // ones were.
            AddRightsIf(rights, has(1) && has(3), {94, 97, 99});
            AddRightsIf(rights, has(18) && has(20), {82});
            AddRightsIf(rights, has(19), {83});
            AddRightsIf(rights, has(20), {84});
            AddRightsIf(rights, has(21), {85});
            AddRightsIf(rights, has(53), {86});
            AddRightsIf(rights, has(22) && has(24), {87});
            AddRightsIf(rights, has(23), {88});
            AddRightsIf(rights, has(24), {89});
            AddRightsIf(rights, has(25), {90});
            AddRightsIf(rights, has(26), {91});
            AddRightsIf(rights, has(54), {92});
            AddRightsIf(rights, has(29), {93});
        }
        if (level < 64) {
            AddRightsIf(rights, has(29), {105});
            AddRightsIf(rights, has(71), {106});
            AddRightsIf(rights, has(72), {107});
            AddRightsIf(rights, has(28), {103, 108});
        }
        if (level < 80) {
            AddRightsIf(rights, has(3), {117});
            AddRightsIf(rights, has(2), {121});
            AddRightsIf(rights, has(7), {122});
            AddRightsIf(rights, has(28), {118, 123});
            AddRightsIf(rights, has(29), {119, 120});
            // Right 82 may have been added just now by the first step, from 18 and 20 together.
            AddRightsIf(rights, has(82), {124});
            // Position 0 means that 109 is absent, and then nothing may be removed.
            if (const int32_t at = rights.IndexOfValue(109); at != 0) rights.RemoveItems(1, at);
            // The appends above can repeat a right, and the removals in the next step take out one
            // entry for each value, so repeated entries have to be gone before it.
            SortRightsUnique(rights);
        }
        if (level < 96) {
            // Rights 105, 120 and 106, tested in this step, can come from the old record or from
            // the steps above.
            AddRightsIf(rights, has(28) || has(105), {125, 131});
            AddRightsIf(rights, has(28) || has(120), {126});
            AddRightsIf(rights, has(94), {127});
            AddRightsIf(rights, has(95), {128});
            AddRightsIf(rights, has(96), {129});
            AddRightsIf(rights, has(28) || has(3) || has(106), {130});
            // The old event rights became events of the workflow.
            static const std::pair<int32_t, int32_t> kEventRights[] = {
                {31, kDefEventAssign},         {32, kDefEventFix},          {33, kDefEventVerify},
                {34, kDefEventForceClose},     {35, kDefEventReopen},       {40, kDefEventEstimate},
                {41, kDefEventComment},        {46, kDefEventReleaseNotes}, {68, kDefEventReleaseToTesting},
                {69, kDefEventCustomerVerify}, {70, kDefEventReleaseToCustomerTesting},
            };
            // The pointer is held here until SetRestrictions takes it over, so an exception in the
            // loop does not leak the array.
            auto events = std::make_unique<CAdvDynamicArray>();
            for (const auto& [right, event] : kEventRights) {
                const int32_t at = rights.IndexOfValue(right);
                if (at == 0) continue;
                // The old right leaves the list before its event is looked up, so it is gone even
                // when the workflow has no such event.
                rights.RemoveItems(1, at);
                // An event the new workflow lacks cannot be denied; it is left out.
                int32_t eventId = 0;
                if (GetEventId(event, eventId))
                    events->AppendValue(eventId);
                else
                    LogMessage(kConvWarning, "A denied event of a user group has no counterpart in the new workflow.");
            }
            group.SetRestrictions(events.release());
            // The field security of the current field numbering.
            CAXString text;
            // This refers to the group's own list. The new text is therefore built completely
            // first, and ParseFieldSecurity, which gets the same group, is called only after the
            // loop.
            const CFieldSecurityList& old = group.GetFieldSec();
            for (int32_t i = 1; i <= old.GetCount(); ++i) {
                const CFieldSecurity* entry = old.GetAt(i);
                if (entry == nullptr) {
                    LogMessage(kConvError,
                               "Converting field security failed due to a problem retrieving a field security item");
                    continue;
                }
                int32_t field = 0;
                // A field without a counterpart keeps its entry under field number 0. Entries with
                // field, context and level 12, 1, 2 and then an unknown field, 1, 3 give the text
                // "12 1 2, 0 1 3", if 12 is the converted number.
                if (!ConvertFieldId(entry->m_fieldId, field)) field = 0;
                if (!text.IsEmpty()) text += ", ";
                text.AppendUInt(static_cast<uint32_t>(field));
                text += " ";
                text.AppendInt(entry->m_context);
                text += " ";
                text.AppendInt(entry->m_level);
            }
            ParseFieldSecurity(text.GetCString(), group);
        }
    } catch (...) {
        CatchAllLog(kConvError, "CVerIndependentAmbrixProDB::SetNewGroupSecurityItems");
    }
}

bool CVerIndependentAmbrixProDB::ConvertAllUserGroups(CConversionAmbrixDatabase& newDb) {
    return WalkRows(m_userGrp, "Converting user group %ld of %ld",
                    "Converting user group table failed due to a NULL table pointer.",
                    "CVerIndependentAmbrixProDB::ConvertAllUserGroups", [&] {
                        CUserGroup group;
                        if (!ReadUserGroup(group)) {
                            LogMessage(kConvError, "Converting user group failed due to an error reading a record "
                                                   "from the database");
                            return false;
                        }
                        // The rights must be brought up to date between reading and saving, since
                        // the record is written just once.
                        SetNewGroupSecurityItems(group);
                        return newDb.SaveUserGroupRecord(&group) != -1;
                    });
}

// ---------------------------------------------------------------- display settings

bool CVerIndependentAmbrixProDB::ConvertUserDisplaySettings(CConversionUserDisplaySettings& settings) {
    try {
        // Only formats 2 to 5 have their fields renumbered here; for others the settings stay as
        // they are, and that counts as success.
        if (m_version < 2 || m_version > 5) return true;
        // Only the defect window is translated; the windows of the other record kinds are not
        // touched by this method.
        CListWindowAttribute* defects = settings.GetWindowAttribute(kRecordKindDefect);
        if (defects == nullptr) return true;
        // A sort field without a counterpart sorts by nothing (0); "none" stays.
        auto sortField = [&](int32_t old) {
            int32_t field = 0;
            if (old <= 0) return old;
            return ConvertFieldId(old, field) ? field : 0;
        };
        defects->m_primarySort = sortField(defects->m_primarySort);
        defects->m_secondarySort = sortField(defects->m_secondarySort);
        // A column of a field the current format lacks is dropped.
        for (int32_t i = defects->m_columns.GetCount(); i >= 1; --i) {
            CColumnAttribute* column = defects->m_columns.GetColumn(i);
            int32_t field = 0;
            if (column != nullptr && ConvertFieldId(column->m_column, field))
                column->m_column = field;
            else
                defects->m_columns.DeleteItemAt(i);
        }
        static const std::pair<uint32_t, int32_t> kQuickLinks[] = {
            {0x1, kDefEventAssign},        {0x2, kDefEventEstimate},      {0x4, kDefEventFix},    {0x10, kDefEventVerify},
            {0x80, kDefEventForceClose}, {0x200, kDefEventReleaseNotes}, {0x400, kDefEventComment},
        };
        // Each bit that is set becomes one event id, in the order of the table and not of the old
        // setting. A setting of 0x12 holds 0x2 and 0x10 and so appends the estimate event and then
        // the verify event. Bits that are not in the table add nothing.
        const auto bits = static_cast<uint32_t>(defects->m_listSetting);
        for (const auto& [bit, event] : kQuickLinks) {
            if ((bits & bit) == 0) continue;
            int32_t eventId = 0;
            GetEventId(event, eventId);
            defects->m_ids.AppendValue(eventId);
        }
        return true;
    } catch (...) {
        CatchAllLog(kConvError, "CVerIndependentAmbrixProDB::ConvertUserDisplaySettings");
        return false;
    }
}

bool CVerIndependentAmbrixProDB::ConvertAllUserSettings(CConversionAmbrixDatabase& newDb) {
    return WalkRows(
        m_userSet, "Converting user settings %ld of %ld",
        "Converting user settings table failed due to a NULL table pointer.",
        "CVerIndependentAmbrixProDB::ConvertAllUserSettings", [&] {
            CConversionUserDisplaySettings settings;
            CNotifyRulesManager manager;
            if (!ReadUserSettings(settings)) {
                LogMessage(kConvError,
                           "Converting user setting failed due to an error reading a record from the database");
                return false;
            }
            // The record id of the settings is the user's id; the list windows and the
            // notification rules below are read and written under it.
            const int32_t userId = settings.m_recordId;
            bool ok = true;
            if (!ReadListWindowSettings(userId, settings)) {
                LogMessage(kConvError, "Converting user setting failed due to an error reading a list window "
                                       "settings record from the database");
                // Unreadable list windows do not end the row: the settings are still converted and
                // saved, but the row is reported as failed.
                ok = false;
            }
            // This failure ends the row before anything of the user's settings has been written.
            if (!ConvertUserDisplaySettings(settings)) {
                LogMessage(kConvError, "Converting user setting failed because its list window settings could not "
                                       "be converted");
                return false;
            }
            // A list window the old settings gave no columns keeps the default ones
            // (those are of the current numbering already).
            CUserDisplaySettings defaults;
            // Has to come after ConvertUserDisplaySettings. That call can empty a column list by
            // dropping its last column, and default columns put in earlier would be renumbered as
            // if they were old fields.
            defaults.InstallDefaultColumns();
            for (int32_t kind : CUserDisplaySettings::kKinds) {
                CListWindowAttribute* window = settings.GetWindowAttribute(kind);
                const CListWindowAttribute* standard = defaults.GetWindowAttribute(kind);
                if (window != nullptr && standard != nullptr && window->m_columns.GetCount() == 0)
                    window->m_columns.CopyFrom(standard->m_columns);
            }
            // The rules are saved before the settings record, so a user whose rules fail gets no
            // settings record either.
            if (!CreateInitialRules(userId, settings, manager) || !newDb.SaveSystemNotifyRulesManager(manager)) {
                LogMessage(kConvError, "Converting user setting failed because its notification rules could not "
                                       "be written");
                return false;
            }
            if (!newDb.SaveUserSettingRecord(&settings)) return false;
            // The settings record is written by now, so a window that fails only marks the row as
            // failed and the other kinds are still saved.
            for (int32_t kind : CUserDisplaySettings::kKinds)
                if (!newDb.SaveListWindowAttributeRecord(userId, kind, settings.GetWindowAttribute(kind)))
                    ok = false;
            return ok;
        });
}
