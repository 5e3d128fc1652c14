// Users, customers, groups, test configurations, tasks, options and each
// user's settings and list-window layouts in the project database.
#include <memory>
#include <string>

#include "model/display_settings.h"
#include "model/group.h"
#include "model/project_options.h"
#include "model/scc_file.h"
#include "model/task.h"
#include "model/test_config.h"
#include "model/user.h"
#include "server/db/db_log.h"
#include "server/db/project/project_database.h"
#include "server/db/project/walk_rows.h"

namespace {

// Access value of filters and reports that outlive their owner: DeleteUserRecord keeps such a row
// and sets its owner to 0, while rows with another value are deleted with the user.
constexpr int32_t kSharedAccess = 1;

// Sets both sort keys before sorting, so the list also keeps record id order as its setting
// afterwards. The readers call it last, when the rows have been added in the order of the table
// walk.
void SortPeopleByRecordId(CItemToTrackList* list) {
    list->m_primaryField = CItemToTrackList::kSortByRecordId;
    list->m_secondaryField = CItemToTrackList::kSortByRecordId;
    list->m_primaryDirection = CItemToTrackList::kAscending;
    list->m_secondaryDirection = CItemToTrackList::kAscending;
    list->Sort();
}

// Removes the first occurrence of id from a blank-separated id list column; true when it was there.
bool RemoveIdFromBlankList(CAXField4Memo& column, int32_t id) {
    CAXString text;
    std::unique_ptr<CAdvDynamicArray> ids(CCbDbTblGeneric::ParseIdListIntoNewArray(column.GetString(text)));
    // Positions count from 1 and 0 means absent; a list that could not be parsed counts as absent
    // too. Removing 7 from "4 7 9" finds position 2, takes out one item there and writes back "4
    // 9".
    int32_t index = ids ? ids->IndexOfValue(id) : 0;
    // Returning before SetString leaves the column unwritten, so a walk over a whole table changes
    // only the rows that held the id.
    if (index == 0) return false;
    ids->RemoveItems(1, index);
    CCbDbTblGeneric::IdListToText(ids.get(), text);
    column.SetString(text.GetCString());
    return true;
}

// The same for a comma-separated id list column.
bool RemoveIdFromCommaList(CAXField4Memo& column, int32_t id) {
    CAXString text;
    column.GetString(text);
    CAdvDynamicArray ids;
    ids.ParseList(text);
    int32_t index = ids.IndexOfValue(id);
    if (index == 0) return false;
    ids.RemoveItems(1, index);
    // Emptied first so that nothing of the old list can stay in the text, whether FormatList
    // appends or replaces.
    text.Empty();
    ids.FormatList(text);
    column.SetString(text.GetCString());
    return true;
}

}  // namespace

// ---------------------------------------------------------------- users

bool CAmbrixDatabase::ReadListWindowAttributes(int32_t userId, CUserDisplaySettings* settings) {
    if (settings == nullptr) return false;
    bool ok = true;
    // The callback returns ok, which stops the walk at the first row that cannot be read. The
    // walk's own result and the row reads are judged separately, hence the second test after it.
    if (!ForEachRowWithKey(m_winInfo, m_winInfo.m_tagUser, userId, [&] {
            if (!m_winInfo.ReadWindowAttributes(settings)) ok = false;
            return ok;
        }))
        return false;
    if (!ok) return false;
    // Columns already held by the settings object are dropped before the stored ones are read, so
    // the two sets do not mix. Kinds without a layout object are skipped.
    for (int32_t kind : CUserDisplaySettings::kKinds)
        if (CListWindowAttribute* attribute = settings->GetWindowAttribute(kind))
            attribute->m_columns.DeleteAllItems();
    return m_colInfo.ReadUserColumns(userId, settings);
}

// The settings row has the same record id as the user, so the user's id finds it and is then
// copied into the settings object. The list layouts follow. False also covers a user with no
// settings row, which ReadAllUsersIntoUserList treats as a warning.
bool CAmbrixDatabase::ReadUserSettings(CUser* user) {
    CUserDisplaySettings* settings = user->GetDisplaySettings();
    bool found = false;
    if (settings == nullptr || !m_userSet.SeekRecordId(m_userSet.m_tagRecordId, user->m_recordId, found) ||
        !found || !m_userSet.ReadUserSettingsRecord(settings))
        return false;
    settings->m_recordId = user->m_recordId;
    return ReadListWindowAttributes(user->m_recordId, settings);
}

// Works in two passes: the ids of the live rows first, then each user with settings, notification
// rules and test configuration. A user joins the list only after the settings and rules were read.
// One bad user does not stop the others; the result is false when an object could not be created
// or a user row not read.
bool CAmbrixDatabase::ReadAllUsersIntoUserList(CUserList* users, UserLoginList* globalUsers) {
    const char* prefix = "Unable to read the list of users from the database because ";
    try {
        if (!m_initialized) {
            LogDatabaseError(kLogError, prefix, kDatabaseNotInitialised, 0);
            return false;
        }
        // A null list and a filled one are refused alike, with the same message. Adding to a
        // filled list could bring in the same users twice.
        if (users == nullptr || users->GetCount() != 0) {
            LogDatabaseError(kLogError, prefix, "the specified list is not empty.", 0);
            return false;
        }
        PresizeRecordList(&m_users, users, 50, 10);
        users->m_primaryField = CItemToTrackList::kSortByRecordId;
        users->m_secondaryField = CItemToTrackList::kSortByRecordId;
        bool ok = true;
        // Rows are collected first: reading a user's children moves other tables only,
        // but the rule reads seek on tables the walk does not use.
        std::vector<int32_t> ids;
        ForEachLiveRow(m_users, nullptr, [&] {
            ids.push_back(m_users.m_idRecord.GetLong());
            return true;
        });
        for (int32_t id : ids) {
            bool found = false;
            if (!m_users.SeekRecordId(m_users.m_tagRecordId, id, found) || !found) continue;
            auto* user = dynamic_cast<CUser*>(users->CreateItem());
            if (user == nullptr) {
                LogDatabaseError(kLogError, prefix, "creating a user object failed.", 0);
                ok = false;
                continue;
            }
            // Owns the user until Add, so each continue below frees a user that was only partly
            // read.
            std::unique_ptr<CUser> holder(user);
            // Stays -1 when the user row names no configuration, and the lookup further down is
            // then skipped.
            int32_t configId = -1;
            if (!m_users.ReadUserRecord(user, &configId)) {
                LogDatabaseError(kLogError, prefix, "reading the user object failed", 0);
                ok = false;
                continue;
            }
            CAXString name;
            // A user without readable settings is left out of the list with a warning, but ok is
            // not cleared, so the call can still return true. Unreadable notification rules are
            // handled the same way. A caller must not take true to mean that each row became a
            // user.
            if (!ReadUserSettings(user)) {
                std::string text = "No user settings record for user";
                text += user->FirstName.GetCString();
                if (!user->FirstName.IsEmpty() && !user->LastName.IsEmpty()) text += " ";
                text += user->LastName.GetCString();
                LogDatabaseMessage(kLogWarning, text.c_str(), 0);
                continue;
            }
            if (!ReadNotifyRulesManagerFor(user->GetNotifyRules(), user->m_recordId)) {
                std::string text = "Unable to retrieve notification rules for user: ";
                text += user->GetName(name);
                LogDatabaseMessage(kLogWarning, text.c_str(), 0);
                continue;
            }
            // The configuration is taken over only if its row is marked as belonging to a user.
            // When the row is missing or of another kind, the user is still added, with the
            // configuration object as it was.
            bool configFound = false;
            if (configId != -1 && m_sysConf.SeekRecordId(m_sysConf.m_tagRecordId, configId, configFound) &&
                configFound && m_sysConf.m_confType.GetLong() == kConfigOfUser &&
                user->GetTestConfig() != nullptr) {
                m_sysConf.ReadSystemRecord(user->GetTestConfig());
                user->GetTestConfig()->m_recordId = configId;
            }
            users->Add(holder.release());
            // Reached only by users who made it into the list, so globalUsers never names one who
            // was skipped above. New entries are appended to whatever the caller's list already
            // holds.
            if (user->IsGlobal && globalUsers != nullptr)
                globalUsers->push_back({user->m_recordId, user->LoginName});
        }
        SortPeopleByRecordId(users);
        return ok;
    } catch (...) {
        DbLogUnexpectedError(kLogError, "CAmbrixDatabase::ReadAllUsersIntoUserList", 0, GetFolder(), nullptr);
        return false;
    }
}

// Writes the layout row and then one row per column, with the column's position from 1 as its
// index. A null column is skipped but keeps its place: if the second of three is null, the rows
// get indexes 1 and 3. It logs its own failures and leaves the transaction to the caller.
bool CAmbrixDatabase::InsertListWindowAttribute(const CListWindowAttribute* layout, int32_t userId,
                                                int32_t listKind) {
    const char* prefix = "Unable to save a list window attribute record because ";
    if (layout == nullptr) {
        LogDatabaseError(kLogError, prefix, "attribute pointer is NULL", 0);
        return false;
    }
    if (!m_winInfo.InsertWindowAttribute(layout, userId, listKind)) {
        LogDatabaseError(kLogError, prefix, ErrorOf(m_winInfo), 0);
        return false;
    }
    for (int32_t i = 1; i <= layout->m_columns.GetCount(); ++i) {
        const CColumnAttribute* column = layout->m_columns.GetColumn(i);
        if (column == nullptr) continue;
        if (!m_colInfo.InsertColumnAttribute(column, userId, listKind, i)) {
            LogDatabaseError(kLogError, prefix, ErrorOf(m_colInfo), 0);
            return false;
        }
    }
    return true;
}

// Replaces the user's stored layouts: the old rows of both tables go first, then one layout is
// inserted for each of the eight kinds. It must run inside a transaction that is rolled back on
// false, or a failure halfway would leave the user with part of the layouts. A missing layout
// object for one kind fails the whole save.
bool CAmbrixDatabase::SaveListWindowAttributes(CUserDisplaySettings* settings, int32_t userId) {
    if (settings == nullptr) return false;
    m_winInfo.DeleteRowsForKey(userId);
    m_colInfo.DeleteRowsForKey(userId);
    for (int32_t kind : {AXFourCC("dfct"), AXFourCC("cust"), AXFourCC("user"), AXFourCC("ugrp"),
                         AXFourCC("scfg"), AXFourCC("dflt"), AXFourCC("rprt"), AXFourCC("task")})
        if (!InsertListWindowAttribute(settings->GetWindowAttribute(kind), userId, kind)) return false;
    return true;
}

// Saves the user with the test configuration, settings, notification rules and layouts in one
// transaction, and returns the user's record id or -1. A record id of -1 on entry means a new
// user, whose rows are inserted; otherwise the existing rows are rewritten.
int32_t CAmbrixDatabase::SaveUserRecord(CUser* user, bool writeListLayouts) {
    const char* prefix = "Unable to save user record because ";
    try {
        if (!m_initialized) {
            LogDatabaseError(kLogError, prefix, kDatabaseNotInitialised, 0);
            return -1;
        }
        if (user == nullptr || user->GetTestConfig() == nullptr) {
            LogDatabaseError(kLogError, prefix, "user record has no test configuration object.", 0);
            return -1;
        }
        if (!BeginSave(prefix, kDatabaseNotInitialised)) return -1;
        CSystem* config = user->GetTestConfig();
        const bool isNew = user->m_recordId == -1;
        // A new user gets a configuration row of its own. Without the reset, an id left in the
        // configuration object, for instance from a copied user, would point at somebody else's
        // row.
        if (isNew) config->m_recordId = -1;
        int32_t configId = -1;
        if (!m_sysConf.WriteRecordToDatabase(config, &configId, kConfigOfUser)) {
            FailSave("Unable to save test configuration for user record because ", m_sysConf);
            return -1;
        }
        // The configuration is saved before the user, so its object already carries the right
        // record id when the user row is written.
        config->m_recordId = configId;
        CUserDisplaySettings* settings = user->GetDisplaySettings();
        if (!isNew) {
            if (!m_users.WriteRecordToDatabase(user, nullptr, 0)) {
                FailSave(prefix, m_users);
                return -1;
            }
            user->GetNotifyRules().m_ownerId = user->m_recordId;
            SaveNotifyRulesManager(user->GetNotifyRules());
            // An existing user may come without a settings object, and the stored settings are
            // then left alone. For a new user the settings are required.
            if (settings != nullptr) {
                settings->m_recordId = user->m_recordId;
                if (!m_userSet.WriteRecordToDatabase(settings, nullptr, 0)) {
                    FailSave(prefix, m_userSet);
                    return -1;
                }
                // For an existing user the layouts are rewritten only on request. The branch for
                // new users writes them regardless of the flag, as there are none stored yet.
                if (writeListLayouts && !SaveListWindowAttributes(settings, user->m_recordId)) {
                    m_connection.RollbackTransaction();
                    return -1;
                }
            }
        } else {
            int32_t userId = -1;
            if (!m_users.WriteRecordToDatabase(user, &userId, 0)) {
                FailSave(prefix, m_users);
                return -1;
            }
            if (settings == nullptr || !m_userSet.InsertRecordInDatabase(settings, userId, 0)) {
                FailSave(prefix, m_userSet);
                return -1;
            }
            // Rolls back directly instead of through FailSave because InsertListWindowAttribute
            // has already logged the reason.
            if (!SaveListWindowAttributes(settings, userId)) {
                m_connection.RollbackTransaction();
                return -1;
            }
            // The new id goes into the user, the settings and the rules' owner only once the rows
            // above are written. The owner must be set before the rules are saved, since until now
            // they had no valid user to belong to.
            user->m_recordId = userId;
            settings->m_recordId = userId;
            user->GetNotifyRules().m_ownerId = userId;
            if (!SaveNotifyRulesManager(user->GetNotifyRules())) {
                m_connection.RollbackTransaction();
                return -1;
            }
        }
        user->SetChanged(false);
        user->SetDeleted(false);
        // The saved record is kept as a later read finds it: the project keeps
        // no password, password history or directory flags and no
        // password-change time (a global person's are the directory's).
        if (user->IsGlobal == 0) {
            user->dtPwdChg.Clear();
            user->Password.Empty();
            user->GetOldPasswords().DeleteAll();
            user->PwdMustChg = 0;
            user->IsLDAP = 0;
        }
        return CommitTransactionWithFileFlushing() ? user->m_recordId : -1;
    } catch (...) {
        DbLogUnexpectedError(kLogError, "CAmbrixDatabase::SaveUserRecord", 0, GetFolder(), nullptr);
        m_connection.RollbackTransaction();
        return -1;
    }
}

// Saves the settings row alone, without the list layouts, which SaveListWindowAttributeRecord
// stores one at a time. The settings' record id is the user's id, so -1 means that no user is
// known.
bool CAmbrixDatabase::SaveUserSettingRecord(CUserDisplaySettings* settings) {
    const char* prefix = "Unable to save user settings record because ";
    if (!m_initialized) {
        LogDatabaseError(kLogError, prefix, kDatabaseNotInitialised, 0);
        return false;
    }
    if (settings == nullptr || settings->m_recordId == -1) {
        LogDatabaseError(kLogError, prefix, "cannot save user settings without a user ID.", 0);
        return false;
    }
    if (!BeginSave(prefix, kDatabaseNotInitialised)) return false;
    if (!m_userSet.WriteRecordToDatabase(settings, nullptr, 0)) return FailSave(prefix, m_userSet);
    return CommitTransactionWithFileFlushing();
}

// Changes one column of the user's row through ChangeDurably. An unknown user makes the call fail
// here, unlike in SetUserLastLogoutDates, which passes over such a user.
bool CAmbrixDatabase::SetUserLastLogoutDate(int32_t userId, const CNVBaseDateTime& when) {
    const char* prefix = "Unable to save last logout value because ";
    if (!m_initialized) {
        LogDatabaseError(kLogError, prefix, kDatabaseNotInitialised, 0);
        return false;
    }
    return ChangeDurably(prefix, [&] {
        bool found = false;
        if (!m_users.SeekRecordId(m_users.m_tagRecordId, userId, found)) {
            LogDatabaseError(kLogError, prefix, "of an error seeking for the record ID.", 0);
            return false;
        }
        if (!found) {
            LogDatabaseError(kLogError, prefix, "we are unable to find the record in the database", 0);
            return false;
        }
        return m_users.SetFieldDateTime(m_users.m_dateLogout, when);
    });
}

bool CAmbrixDatabase::SetUserLastLogoutDates(const std::vector<std::pair<int32_t, CNVDateTime>>& dates) {
    const char* prefix = "Unable to save last logout value because ";
    // With nothing to write the answer is true, even before the database is initialised, and no
    // change is started.
    if (dates.empty()) return true;
    if (!m_initialized) {
        LogDatabaseError(kLogError, prefix, kDatabaseNotInitialised, 0);
        return false;
    }
    return ChangeDurably(prefix, [&] {
        for (const auto& [userId, when] : dates) {
            bool found = false;
            if (!m_users.SeekRecordId(m_users.m_tagRecordId, userId, found)) {
                LogDatabaseError(kLogError, prefix, "of an error seeking for the record ID.", 0);
                return false;
            }
            if (!found) {
                LogDatabaseError(kLogError, prefix, "we are unable to find the record in the database", 0);
                // A user who no longer exists is logged and passed over, so the dates of the
                // others are still written. A seek or write error, in contrast, ends the batch
                // with false.
                continue;
            }
            if (!m_users.SetFieldDateTime(m_users.m_dateLogout, when)) return false;
        }
        return true;
    });
}

// Removes the user along with the settings, layouts, tasks, notification rules and unshared
// filters and reports. Records that must outlive the user stay and lose the reference: shared
// filters and reports get owner 0, while defects, found-by records, history and events get user
// -1.
bool CAmbrixDatabase::DeleteUserRecord(int32_t userId) {
    const char* prefix = "Unable to delete user record because ";
    if (!m_initialized) {
        LogDatabaseError(kLogError, prefix, kDatabaseNotInitialised, 0);
        return false;
    }
    if (userId == -1) {
        LogDatabaseError(kLogError, prefix, "record ID is invalid.", 0);
        return false;
    }
    // The user's rows and every reference to the user change together.
    return ChangeDurably(prefix, [&] {
        // The link to the test configuration is stored in the user row, so it is read before that
        // row is deleted. If the user is not found it stays -1 and the configuration step at the
        // end is skipped.
        int32_t configId = -1;
        bool found = false;
        if (m_users.SeekRecordId(m_users.m_tagRecordId, userId, found) && found)
            configId = m_users.m_idTestConf.GetLong();
        m_users.DeleteRecordFromDatabase(userId);
        m_userSet.DeleteRecordFromDatabase(userId);
        m_winInfo.DeleteRowsForKey(userId);
        m_colInfo.DeleteRowsForKey(userId);

        ForEachLiveRow(m_filter, nullptr, [&] {
            if (m_filter.m_idOwner.GetLong() != userId) return true;
            if (m_filter.m_accessStat.GetLong() == kSharedAccess) {
                m_filter.m_idOwner.SetLong(0);
            } else {
                // The id is read while the filter is still the current row; after the delete it is
                // needed as the key for the filter's display rows.
                int32_t filterId = m_filter.m_idRecord.GetLong();
                DeleteCurrentRow(m_filter);
                m_filtDisp.DeleteRowsForKey(filterId);
            }
            return true;
        });
        // The four report tables go through one loop by way of their common base type, which is
        // why the owner and access columns are addressed by name here.
        for (CCbDbTblReport* reports :
             std::initializer_list<CCbDbTblReport*>{&m_rpDetl, &m_rpDist, &m_rpList, &m_rpTrend}) {
            ForEachLiveRow(*reports, nullptr, [&] {
                if (RowLong(*reports, "idOwner") != userId) return true;
                if (RowLong(*reports, "AccessStat") == kSharedAccess) {
                    SetRowLong(*reports, "idOwner", 0);
                } else {
                    // As with the filters, the id is read before the row goes. It then leads to
                    // the report's entry in the id table, its charts and its column formats, which
                    // would otherwise be left without a report.
                    int32_t reportId = reports->m_idRecord.GetLong();
                    DeleteCurrentRow(*reports);
                    m_rpIds.DeleteRecordFromDatabase(reportId);
                    m_rpChrt.DeleteChartsForReportFromDatabase(reportId);
                    m_rpFrmt.DeleteColumnFormatsForReportFromDatabase(reportId);
                }
                return true;
            });
        }
        // The three columns are tested one by one because the same user may stand in several of
        // them on one defect. The defect itself stays.
        ForEachLiveRow(m_defects, nullptr, [&] {
            for (CAXField4* column :
                 {&m_defects.m_idEnterBy, &m_defects.m_idCreateBy, &m_defects.m_idModifyBy})
                if (column->GetLong() == userId) column->SetLong(-1);
            return true;
        });
        ForEachLiveRow(m_reportBy, nullptr, [&] {
            if (m_reportBy.m_idFoundBy.GetLong() == userId) m_reportBy.m_idFoundBy.SetLong(-1);
            return true;
        });
        ForEachLiveRow(m_defLog, nullptr, [&] {
            if (m_defLog.m_idUser.GetLong() == userId) m_defLog.m_idUser.SetLong(-1);
            return true;
        });
        // An event can name the user in two single columns and also in the blank-separated list of
        // assigned users. The event is kept even if that list becomes empty.
        ForEachLiveRow(m_defectEvts, nullptr, [&] {
            if (m_defectEvts.m_idUser.GetLong() == userId) m_defectEvts.m_idUser.SetLong(-1);
            if (m_defectEvts.m_ovrWfUsrId.GetLong() == userId) m_defectEvts.m_ovrWfUsrId.SetLong(-1);
            RemoveIdFromBlankList(m_defectEvts.m_asgndUsers, userId);
            return true;
        });
        // A task assigned to the user is deleted, not handed to nobody.
        ForEachLiveRow(m_task, nullptr, [&] {
            if (m_task.m_idAsgToUsr.GetLong() == userId) DeleteCurrentRow(m_task);
            return true;
        });
        DeleteNotifyRulesOfOwner(userId);
        // The user's own rules are gone by now; this walk cleans the actions that remain. The text
        // column is treated as a list of user ids only where the target is 5. In other rows it is
        // left alone, since a matching number there need not be a user.
        ForEachLiveRow(m_ruleActn, nullptr, [&] {
            if (m_ruleActn.m_actTarget.GetLong() == 5) RemoveIdFromCommaList(m_ruleActn.m_actOpStr, userId);
            return true;
        });
        // The configuration goes only if no remaining user names it and its row is marked as a
        // user's. This must come after the user's row was deleted, or that row would itself count
        // as a use.
        if (configId != -1) {
            bool named = false;
            ForEachLiveRow(m_users, nullptr, [&] {
                named = m_users.m_idTestConf.GetLong() == configId;
                // Stops the walk at the first user who names the configuration. Going on would let
                // a later row overwrite named with false.
                return !named;
            });
            bool configFound = false;
            // The seek makes the configuration the current row, which is the row that
            // DeleteCurrentRow then removes.
            if (!named && m_sysConf.SeekRecordId(m_sysConf.m_tagRecordId, configId, configFound) &&
                configFound && m_sysConf.m_confType.GetLong() == kConfigOfUser)
                DeleteCurrentRow(m_sysConf);
        }
        return true;
    });
}

// ---------------------------------------------------------------- groups, configurations, tasks

namespace {

// The read pattern over a whole table into a list of trackable records.
template <class Record, class Read>
bool ReadWholeTable(CAmbrixDatabase& db, CCbDbTblGeneric& table, CItemToTrackList* list, const char* prefix,
                    const char* kind, int32_t minimum, bool presize, Read read) {
    // Shared by the readers for groups, test configurations and tasks. The callback reads the
    // table's current row into a new record; this function handles the checks, the logging, the
    // ownership and the final sort.
    if (!db.IsInitialized()) {
        db.LogDatabaseError(kLogError, prefix, "CAmbrixDatabase is not initialized.", 0);
        return false;
    }
    if (list == nullptr || list->GetCount() != 0) {
        db.LogDatabaseError(kLogError, prefix, "the specified list is not empty.", 0);
        return false;
    }
    if (presize) db.PresizeRecordList(&table, list, minimum, 10);
    list->m_primaryField = CItemToTrackList::kSortByRecordId;
    list->m_secondaryField = CItemToTrackList::kSortByRecordId;
    bool ok = true;
    ForEachLiveRow(table, nullptr, [&] {
        std::unique_ptr<Record> record(dynamic_cast<Record*>(list->CreateItem()));
        if (!record) {
            db.LogDatabaseError(kLogError, prefix,
                                (std::string("creating a ") + kind + " object failed.").c_str(), 0);
            ok = false;
            return true;
        }
        // Above 0 the record is added, 0 leaves the row out without a message, and below 0 logs an
        // error and makes the final result false. The walk goes on in each case, so a false result
        // can come with a partly filled list.
        int verdict = read(record.get());
        if (verdict < 0) {
            db.LogDatabaseError(kLogError, prefix,
                                (std::string("reading the ") + kind + " object failed").c_str(), 0);
            ok = false;
            return true;
        }
        // The list takes over the record here; a record that is not added is freed when the
        // callback returns.
        if (verdict > 0) list->Add(record.release());
        return true;
    });
    SortPeopleByRecordId(list);
    return ok;
}

}  // namespace

// Never answers 0, so a group row is either listed or reported as an error.
bool CAmbrixDatabase::ReadAllUserGroupsIntoUserGroupList(CUserGroupList* groups) {
    return ReadWholeTable<CUserGroup>(
        *this, m_userGrp, groups, "Unable to read the list of user groups from the database because ",
        "user group", 2, true,
        [&](CUserGroup* group) { return m_userGrp.ReadUserGroupRecord(group) ? 1 : -1; });
}

bool CAmbrixDatabase::ReadAllSystemsIntoSystemList(CSystemList* configurations) {
    return ReadWholeTable<CSystem>(*this, m_sysConf, configurations,
                                   "Unable to read the list of systems from the database because ", "system",
                                   0, false, [&](CSystem* system) {
                                       // Users' own configurations are kept in the same table as
                                       // the independent ones. The verdict 0 keeps them out of the
                                       // list; they are read with their users instead.
                                       if (m_sysConf.m_confType.GetLong() == kConfigOfUser) return 0;
                                       if (!m_sysConf.ReadSystemRecord(system)) return -1;
                                       system->m_recordId = m_sysConf.m_idRecord.GetLong();
                                       return 1;
                                   });
}

// Follows the same path as the groups: a task that cannot be read is logged and makes the result
// false, but the other tasks are still listed.
bool CAmbrixDatabase::ReadAllTasksIntoTaskList(CTaskList* tasks) {
    return ReadWholeTable<CTask>(*this, m_task, tasks,
                                 "Unable to read the list of tasks from the database because ", "task", 0,
                                 true, [&](CTask* task) { return m_task.ReadTaskRecord(task) ? 1 : -1; });
}

// Saves the group and then brings its membership in the user rows into line, in one transaction.
// Returns the group's id, or -1 on failure.
int32_t CAmbrixDatabase::SaveUserGroupRecord(CUserGroup* group) {
    const char* prefix = "Unable to save user group record because ";
    if (group == nullptr || !BeginSave(prefix, kDatabaseNotInitialised)) return -1;
    int32_t id = -1;
    if (!m_userGrp.WriteRecordToDatabase(group, &id, 0)) {
        FailSave(prefix, m_userGrp);
        return -1;
    }
    group->m_recordId = id;
    group->SetChanged(false);
    group->SetDeleted(false);
    // Membership is stored in the user row, one group per user. Saving group 3 with members 5 and
    // 8 moves user 5 from group 2 to 3 and sets user 9, still in group 3 but no longer listed, to
    // 0. A user of group 2 who is not listed stays there.
    const CAdvDynamicArray& members = group->GetMemberIds();
    ForEachLiveRow(m_users, nullptr, [&] {
        int32_t userId = m_users.m_idRecord.GetLong();
        int32_t current = m_users.m_idUsrGroup.GetLong();
        if (members.IndexOfValue(userId) != 0) {
            // Written only when the value differs, so saving a group leaves the rows of unchanged
            // members alone.
            if (current != id) m_users.m_idUsrGroup.SetLong(id);
        } else if (current == id) {
            m_users.m_idUsrGroup.SetLong(0);
        }
        return true;
    });
    return CommitTransactionWithFileFlushing() ? id : -1;
}

// The members are kept and set to group 0. The group's id is also taken out of the comma-separated
// lists in the e-mail templates, so no template goes on naming a deleted group.
bool CAmbrixDatabase::DeleteUserGroupRecord(int32_t groupId) {
    const char* prefix = "Unable to delete user group record because ";
    if (!m_initialized) {
        LogDatabaseError(kLogError, prefix, kDatabaseNotInitialised, 0);
        return false;
    }
    if (groupId == -1) {
        LogDatabaseError(kLogError, prefix, "record ID is invalid.", 0);
        return false;
    }
    return ChangeDurably(prefix, [&] {
        m_userGrp.DeleteRecordFromDatabase(groupId);
        ForEachLiveRow(m_users, nullptr, [&] {
            if (m_users.m_idUsrGroup.GetLong() == groupId) m_users.m_idUsrGroup.SetLong(0);
            return true;
        });
        ForEachLiveRow(m_emailTmp, nullptr, [&] {
            RemoveIdFromCommaList(m_emailTmp.m_groups, groupId);
            return true;
        });
        return true;
    });
}

namespace {

// One row written in its own transaction: the save of a test configuration or a task.
int32_t SaveSingleRow(CAmbrixDatabase& db, CCbDbConnection& connection, CCbDbTblGeneric& table,
                      CItemWithDBRecordId* record, int32_t extra, const char* prefix) {
    // The extra value goes unchanged to the table's write; SaveTestConfigRecord uses it to pass
    // the kind of configuration, and tasks pass 0.
    if (!db.IsInitialized()) {
        db.LogDatabaseError(kLogError, prefix, "CAmbrixDatabase is not initialized.", 0);
        return -1;
    }
    // A null record is caught before a transaction is started, and is logged with the same words
    // as a failed start.
    if (record == nullptr || !connection.StartTransaction()) {
        db.LogDatabaseError(kLogError, prefix, "could not start a transaction.", 0);
        return -1;
    }
    int32_t id = -1;
    if (!table.WriteRecordToDatabase(record, &id, extra)) {
        // The table may have no error text, so an empty string takes the place of a null pointer.
        db.LogDatabaseError(kLogError, prefix, table.GetErrorText() ? table.GetErrorText() : "", 0);
        connection.RollbackTransaction();
        return -1;
    }
    // The write reports the row's id, which is kept in the object so that the next save of the
    // same object finds its row instead of adding another.
    record->m_recordId = id;
    record->SetChanged(false);
    record->SetDeleted(false);
    return db.CommitTransactionWithFileFlushing() ? id : -1;
}

bool DeleteSingleRow(CAmbrixDatabase& db, CCbDbTblGeneric& table, int32_t id, const char* prefix) {
    if (!db.IsInitialized()) {
        db.LogDatabaseError(kLogError, prefix, "CAmbrixDatabase is not initialized.", 0);
        return false;
    }
    // An id of -1 belongs to a record that was never stored, so it is refused before a change is
    // started.
    if (id == -1) {
        db.LogDatabaseError(kLogError, prefix, "record ID is invalid.", 0);
        return false;
    }
    return db.ChangeDurably(prefix, [&] {
        table.DeleteRecordFromDatabase(id);
        return true;
    });
}

}  // namespace

// The kind passed here marks the row as independent of a user. ReadAllSystemsIntoSystemList lists
// such a row, and the clean-up in DeleteUserRecord leaves it alone.
int32_t CAmbrixDatabase::SaveTestConfigRecord(CSystem* configuration) {
    return SaveSingleRow(*this, m_connection, m_sysConf, configuration, kConfigOnItsOwn,
                         "Unable to save test configuration record because ");
}

bool CAmbrixDatabase::DeleteTestConfigRecord(int32_t configurationId) {
    return DeleteSingleRow(*this, m_sysConf, configurationId,
                           "Unable to delete test configuration record because ");
}

int32_t CAmbrixDatabase::SaveTaskRecord(CTask* task) {
    const int32_t id =
        SaveSingleRow(*this, m_connection, m_task, task, 0, "Unable to save task record because ");
    // After a failed save the task is returned as the caller gave it. The adjustments below apply
    // only once the row is committed.
    if (id == -1 || task == nullptr) return id;
    // The saved task is kept as a later read finds it: its one assignee (0
    // for nobody) and its dates as days.
    task->SetAssignee(task->GetAssignee().value_or(0));
    // The time of day is dropped: a due date at 14:30 becomes 0 seconds into the same day. A date
    // that is not set is skipped and stays unset.
    for (CNVDate* date : {&task->m_dueDate, &task->m_date})
        if (date->IsSet())
            date->SetDateAndSeconds(static_cast<int16_t>(date->GetYear()),
                                    static_cast<int16_t>(date->GetMonth()),
                                    static_cast<int16_t>(date->GetDay()), 0);
    return id;
}

bool CAmbrixDatabase::DeleteTaskRecord(int32_t taskId) {
    return DeleteSingleRow(*this, m_task, taskId, "Unable to delete task record because ");
}

// ---------------------------------------------------------------- options and layouts

bool CAmbrixDatabase::ReadAXDbOptions(CAXDbOptions& options) {
    const char* prefix = "Unable to read database options from the database because ";
    if (!m_initialized) {
        LogDatabaseError(kLogError, prefix, kDatabaseNotInitialised, 0);
        return false;
    }
    if (!m_options.ReadAllOptions(options)) {
        LogDatabaseError(kLogError, prefix, ErrorOf(m_options), 0);
        return false;
    }
    return true;
}

// Writes the full set of options in one transaction. SaveSCCIConfigurationInfo is the narrower
// way, touching only the source control options.
bool CAmbrixDatabase::SaveAXDbOptions(const CAXDbOptions& options) {
    const char* prefix = "Unable to save database options because ";
    if (!BeginSave(prefix, kDatabaseNotInitialised)) return false;
    if (!m_options.WriteAllOptions(options)) return FailSave(prefix, m_options);
    return CommitTransactionWithFileFlushing();
}

// Stores the layout of one list for one user and leaves the user's other lists alone, whereas
// SaveListWindowAttributes replaces them together. The layout row, its columns and the removal of
// surplus columns share one transaction.
bool CAmbrixDatabase::SaveListWindowAttributeRecord(int32_t userId, int32_t listKind,
                                                    const CListWindowAttribute* layout) {
    const char* prefix = "Unable to save window attribute record because ";
    if (!m_initialized) {
        LogDatabaseError(kLogError, prefix, "Database is not initialized.", 0);
        return false;
    }
    if (userId == -1) {
        LogDatabaseError(kLogError, prefix, "cannot save user settings without a user ID.", 0);
        return false;
    }
    if (layout == nullptr || !BeginSave(prefix, "Database is not initialized.")) return false;
    bool written = false;
    bool ok = ForEachRowWithKey(m_winInfo, m_winInfo.m_tagUser, userId, [&] {
        // The key selects the rows of all the user's lists, so rows of other kinds are passed
        // over. The walk ends at the first row of the wanted kind.
        if (m_winInfo.m_idList.GetLong() != listKind) return true;
        written = m_winInfo.WriteWindowAttributeFields(layout, userId, listKind);
        if (!written) ok = false;
        return false;
    });
    if (ok && !written) ok = m_winInfo.InsertWindowAttribute(layout, userId, listKind);
    if (!ok) return FailSave(prefix, "of an error writing a list window attribute record to the database.");

    // Existing column rows of the list are overwritten in index order, the rest appended or deleted.
    std::vector<int32_t> rows;
    // The ids are collected before a column is written, because the seeks, inserts and deletes
    // that follow move the table's current row and would disturb a walk still in progress.
    ForEachRowWithKey(m_colInfo, m_colInfo.m_tagUser, userId, [&] {
        if (m_colInfo.m_idList.GetLong() == listKind) rows.push_back(m_colInfo.m_idRecord.GetLong());
        return true;
    });
    // Counts the old rows already used up. With 3 old rows and 5 columns, 3 are overwritten and 2
    // added; with 5 old rows and 3 columns, the last 2 are deleted after the loop.
    size_t used = 0;
    for (int32_t i = 1; i <= layout->m_columns.GetCount(); ++i) {
        const CColumnAttribute* column = layout->m_columns.GetColumn(i);
        if (column == nullptr) continue;
        bool done = false;
        if (used < rows.size()) {
            bool found = false;
            // An old row must be found again before it is overwritten; if it is not, the save
            // fails as a whole.
            done = m_colInfo.SeekRecordId(m_colInfo.m_tagRecordId, rows[used++], found) && found &&
                   m_colInfo.WriteColumnAttributeFields(column, userId, listKind, i);
        } else {
            done = m_colInfo.InsertColumnAttribute(column, userId, listKind, i);
        }
        if (!done)
            return FailSave(prefix, "of an error writing a list column attribute record to the database.");
    }
    for (; used < rows.size(); ++used) m_colInfo.DeleteRecordFromDatabase(rows[used]);
    return CommitTransactionWithFileFlushing();
}

// ---------------------------------------------------------------- source control

bool CAmbrixDatabase::ReadSCCIProjectPathsIntoList(SCCIProjectPathRecordList* paths) {
    const char* prefix = "Unable to read the SCCI project paths from the database because ";
    if (!m_initialized) {
        LogDatabaseError(kLogError, prefix, kDatabaseNotInitialised, 0);
        return false;
    }
    if (paths == nullptr) return false;
    // The list is emptied first, so unlike the readers above this one accepts a filled list and
    // replaces its content. That also means earlier entries are gone even when reading then fails.
    paths->DeleteAll();
    bool ok = true;
    ForEachLiveRow(m_sccProj, nullptr, [&] {
        auto* path = new SCCIProjectPathRecord();
        // A row that cannot be read is logged and its object freed, and the walk continues. The
        // result is then false, but the list holds the paths that could be read.
        if (!m_sccProj.ReadSCCProjectPathRecord(path)) {
            LogDatabaseError(kLogError, prefix, "reading the SCCI project path object failed", 0);
            delete path;
            ok = false;
            return true;
        }
        paths->AddPath(path);
        return true;
    });
    return ok;
}

// Runs inside the transaction of SaveSCCIConfigurationInfo, which rolls back when this returns
// false. The list must not be null; the caller tests that.
bool CAmbrixDatabase::WriteSCCIProjectPathList(SCCIProjectPathRecordList* paths) {
    const char* prefix = "Unable to save SCCI Project paths because ";
    // The stored paths are deleted together first, and those still wanted are brought back below.
    // A path that is marked deleted, or no longer in the list, simply stays deleted.
    m_sccProj.DeleteAllProjectPaths();
    bool ok = true;
    for (int32_t i = 1; i <= paths->GetCount(); ++i) {
        SCCIProjectPathRecord* path = paths->GetPath(i);
        if (path == nullptr || path->m_record.IsDeleted()) continue;
        // A path with an id gets its old row back and so keeps that id. If the row cannot be
        // recalled, the id becomes -1 and the path is written as a new one.
        if (path->m_record.m_recordId != -1 && !m_sccProj.RecallProjectPath(path->m_record.m_recordId))
            path->m_record.m_recordId = -1;
        int32_t id = -1;
        if (!m_sccProj.WriteProjectPath(*path, &id)) {
            LogDatabaseError(kLogError, prefix, ErrorOf(m_sccProj), 0);
            ok = false;
            // The remaining paths are still tried, so one run logs each failing path; the final
            // false undoes them together.
            continue;
        }
        path->m_record.m_recordId = id;
    }
    return ok;
}

// Each of the three parts may be null and is then left as stored. Those given are saved together
// or not at all.
bool CAmbrixDatabase::SaveSCCIConfigurationInfo(SCCIProjectPathRecordList* paths,
                                                const CAXDbOptions* sourceControl,
                                                CUserDisplaySettings* settings) {
    const char* prefix = "Unable to save SCCI configuration info because ";
    if (!BeginSave(prefix, kDatabaseNotInitialised)) return false;
    if (settings != nullptr && !m_userSet.WriteRecordToDatabase(settings, nullptr, 0))
        return FailSave(prefix, m_userSet);
    if (paths != nullptr && !WriteSCCIProjectPathList(paths)) {
        // Rolls back directly because WriteSCCIProjectPathList has already logged why it failed.
        m_connection.RollbackTransaction();
        return false;
    }
    // Only these four options are taken from the object; its other fields are not written, so the
    // caller need not have filled them. The chain stops at the first setter that fails.
    if (sourceControl != nullptr &&
        !(m_options.SetSccGetAllDirectories(sourceControl->m_sccGetAllDirectories != 0) &&
          m_options.SetCheckInTemplate(sourceControl->m_checkInTemplate.GetCString()) &&
          m_options.SetOfferFixEvent(sourceControl->m_offerFixEvent != 0) &&
          m_options.SetFixEventId(sourceControl->m_fixEventId)))
        return FailSave(prefix, m_options);
    return CommitTransactionWithFileFlushing();
}
