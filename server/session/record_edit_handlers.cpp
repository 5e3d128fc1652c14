/*
 * Serves the editing of one record at a time. A load checks mode and right, puts a new or stored
 * record into the session's editing slot, locks a stored one that is to be changed, and answers
 * with the record and the lists its page needs. Updates write posted values into the slot's
 * record; request 17 checks that record and hands it to the cache, and a save without error or a
 * cancel empties the slot. Global persons are also saved in the directory, before the project.
 * Handlers share the slot, its lock and CAXRecordEditState, and read the cache under a read lock.
 */
#include "server/session/record_edit_handlers.h"

#include "server/session/record_save_checks.h"

#include <string>
#include <vector>

#include "messages/ax_defect_messages.h"
#include "messages/ax_people_messages.h"
#include "messages/ax_record_list_messages.h"
#include "messages/directory/ds_messages.h"
#include "model/defect.h"
#include "model/field_definition.h"
#include "model/field_security.h"
#include "model/filter.h"
#include "model/group.h"
#include "model/lookup.h"
#include "model/project_options.h"
#include "model/record_kinds.h"
#include "model/record_list.h"
#include "model/report.h"
#include "model/reported_by.h"
#include "model/style_sheet.h"
#include "model/task.h"
#include "model/test_config.h"
#include "model/user.h"
#include "server/cache/ambrix_db_cache.h"
#include "server/directory/directory_connection.h"
#include "server/runtime/error_log.h"
#include "server/session/bulk_change_handlers.h"
#include "server/session/config_handler_util.h"
#include "server/session/display_settings_handlers.h"
#include "server/session/event_save_handlers.h"
#include "server/session/handler_frame.h"
#include "server/session/record_batch_handlers.h"
#include "server/session/record_item_handlers.h"
#include "server/session/record_limits.h"
#include "server/session/record_page_data.h"
#include "server/session/user_session.h"
#include "server/session/user_session_mgr.h"
#include "server/session/value_list_handlers.h"
#include "server/session/web_rights.h"

using namespace handler_frame;

namespace {

constexpr uint8_t kStatusInvalidData = CAXUserSession::kStatusInvalidData;
constexpr uint8_t kStatusReportChart = 105;

constexpr int32_t kEditDefect = kRecordKindDefect;
constexpr int32_t kUser = kRecordKindUser;
constexpr int32_t kCustomer = kRecordKindCustomer;
constexpr int32_t kGroup = kRecordKindUserGroup;
constexpr int32_t kConfig = kRecordKindTestConfig;
constexpr int32_t kFilter = kRecordKindDefectFilter;
constexpr int32_t kReport = kRecordKindReport;
constexpr int32_t kTask = kRecordKindTask;

// Shown in place of a password when a person is only viewed. KeepProtectedPersonFields takes it,
// like the unchanged marker, as "keep the stored password", so stars that come back from a page
// are not saved as a new password.
constexpr const char* kMaskedPassword = "********";
constexpr int16_t kCreatedByUser = 1;

// Rights of the load modes 0 add, 1 edit, 2 view.
struct ModeRights {
    int32_t add;
    int32_t edit;
    int32_t view;
    // Example: kDefectRights.ForMode(1) is 3, the right to edit. Whatever is neither 0 nor 1 gives
    // the view right, so callers refuse modes above 2 before they ask, and LoadPerson picks the
    // edit right itself for its mode 3.
    int32_t ForMode(int32_t mode) const { return mode == 0 ? add : mode == 1 ? edit : view; }
};
constexpr ModeRights kDefectRights{1, 3, 2};
constexpr ModeRights kUserRights{5, 7, 6};
constexpr ModeRights kCustomerRights{56, 58, 57};
constexpr ModeRights kGroupRights{9, 11, 10};
constexpr ModeRights kConfigRights{14, 16, 15};
constexpr ModeRights kTaskRights{42, 44, 43};

// Users and customers are both CUser records and differ in IsCustomer, but each kind has its own
// code in the editing slot.
bool IsPerson(int32_t code) {
    return code == kUser || code == kCustomer;
}

// The selection flags of an existing record's load: 0x10 a next, 0x20 a previous record.
int16_t SelectionFlags(CAXUserSession& session, int32_t kind) {
    bool next = false;
    bool previous = false;
    session.GetRecordLists().GetSelectedListInfo(kind, &next, &previous);
    // Both flags start as false, so a list that reports nothing gives 0. A record with neighbours
    // on both sides gives 0x10 | 0x20 = 0x30, the first record of a longer list 0x10.
    return static_cast<int16_t>((next ? 0x10 : 0) | (previous ? 0x20 : 0));
}

// The note byte and holder text of a record another session holds.
void NoteLockHolder(CAXUserSession& session, uint8_t& locked, CAXString& text) {
    std::string holder;
    CNVDateTime when;
    // The state is written on every call, also with false, so a note left from an earlier record
    // does not outlive the next load. The holder's text is assigned only when there is another
    // holder; otherwise the response's text stays as it was.
    const bool other = session.GetEditLockHolder(holder, when);
    session.GetRecordEditState().m_lockedByOther = other;
    locked = other ? kAXLockedMarker : 0;
    if (other) text.Assign(holder.c_str());
}

// Loads the record of an existing-record mode into the slot; false with the
// response's status set when it could not be.
bool LoadExisting(CAXUserSession& session, CAXRequestResponse& response, int32_t code, int32_t id,
                  bool lock) {
    int32_t status = 0;
    // Success of SetEditingRecord alone is not enough: the slot must also answer for this code and
    // id. Callers rely on that and cast the slot's record without a null check. When no status
    // explains the failure, the answer is "not found", so a failed load cannot go out with status
    // 0.
    if (!session.SetEditingRecord(code, id, lock, status) || session.GetEditingRecord(code, id) == nullptr) {
        response.SetStatus(static_cast<uint8_t>(status != 0 ? status : kStatusNotFound));
        return false;
    }
    return true;
}

// The start of a load for editing of the group and system-config kinds: the
// mode (0 a new record, 1 the stored one locked, 2 the stored one to view;
// status 11 for another), the mode's right (5) and the cache (Busy without
// one); then the record in the editing slot, with the lock's holder noted for
// a stored one. The record, or null with the response's status set.
template <class T, class Response>
T* OpenForEdit(CAXUserSession& session, Response& response, int32_t code, const ModeRights& rights,
               int32_t mode, int32_t recordId) {
    // The mode is checked before the right because ForMode would treat an unknown mode like a
    // view.
    if (mode > 2) {
        response.SetStatus(kStatusInvalid);
        return nullptr;
    }
    if (!session.HasSecurityRight(rights.ForMode(mode))) {
        response.SetStatus(kStatusRights);
        return nullptr;
    }
    // Callers get a record back only when there is a cache, which is why they use GetAmbrixDbCache
    // afterwards without testing it again.
    if (session.GetAmbrixDbCache() == nullptr) throw Busy{};
    if (mode == 0) {
        auto fresh = std::make_unique<T>();
        // The plain pointer is taken before the move, since fresh is empty afterwards. The slot
        // owns the record, so the pointer is good only until the slot is emptied or given another
        // record.
        T* record = fresh.get();
        session.SetEditingRecord(code, std::move(fresh));
        return record;
    }
    // Only mode 1 asks for the lock. A record loaded to view sits in the slot without one, and
    // SlotRecord refuses to save a stored record that is not locked.
    if (!LoadExisting(session, response, code, recordId, mode == 1)) return nullptr;
    // The cast is unchecked: T has to be the class that the slot holds for this code, so a new
    // caller must pass a matching pair, such as CUserGroup with kGroup.
    T* record = static_cast<T*>(session.GetEditingRecord(code, recordId));
    NoteLockHolder(session, response.m_locked, response.m_lockMessage);
    return record;
}

// Logs a defect load or save exception with the defect named.
void LogDefectException(CAXUserSession& session, const char* handler, const char* action, int32_t recordId) {
    // The number stays "-1" when the slot holds no defect of that id, for example when the load
    // failed before the record reached the slot. The record id is logged beside it, so the entry
    // can still be matched to a record.
    std::string number = "-1";
    if (auto* defect = dynamic_cast<CDefect*>(session.GetEditingRecord(kEditDefect, recordId)))
        number = std::to_string(defect->m_number);
    std::string database;
    std::string user;
    session.GetDatabaseAndUserName(database, user, 25000);
    LogMessage(kLogError,
               std::string("Exception encountered in ") + handler + " while " + action + " defect number " +
                   number + " (record id " + std::to_string(recordId) + ").",
               0, database, user);
}

// The response owns a copy of the record that a client may see.
template <class T>
T* OwnedCopy(const T& record) {
    return static_cast<T*>(record.Clone());
}

// The user's settings of the session (time-zone values of the load responses).
const CUserDisplaySettings& Settings(CAXUserSession& session) {
    return session.GetDisplaySettings();
}

}  // namespace

// ====================================================================== person records

std::unique_ptr<CUser> CopyPersonForClient(const CAXUserSession& session, const CUser& user,
                                           const char* marker) {
    // The marker is written into a clone because the person in the slot must keep the real
    // password; the later save compares it with the stored one. A null clone is handed back as
    // null.
    std::unique_ptr<CUser> copy(static_cast<CUser*>(user.Clone()));
    if (!copy) return copy;
    copy->Password.Assign(marker);
    // The user's own source-control password goes only to the user.
    copy->HideSecretsFrom(session.GetUserRecordId(), marker);
    return copy;
}

// Puts back, in the person about to be saved, what the client was not shown or may not set. It
// works in place and refuses nothing; CheckPersonChange calls it first and then judges the
// differences that remain. With no stored record there is nothing to put back.
void KeepProtectedPersonFields(const CAXUserSession& session, CUser& user, const CUser* stored) {
    if (stored == nullptr) {
        // For a new person the marker stands for no password at all, so it is emptied instead of
        // being saved as text.
        if (user.HasUnchangedPassword()) user.Password.Empty();
        return;
    }
    if (user.HasUnchangedPassword() || user.Password.CompareText(kMaskedPassword) == 0)
        user.Password = stored->Password;
    // When the person last logged off is noted by the servers, never set by a client.
    user.dateLogout = stored->dateLogout;
    // The source-control password travels behind the same marker as the log-on password. It is put
    // back only when both records have display settings; a real text typed by the user differs
    // from the marker and is kept.
    if (user.GetDisplaySettings() != nullptr && stored->GetDisplaySettings() != nullptr &&
        user.GetDisplaySettings()->m_sccPassword.CompareText(CNVUser::kUnchangedPassword) == 0)
        user.GetDisplaySettings()->m_sccPassword = stored->GetDisplaySettings()->m_sccPassword;
    const bool own = user.GetRecordId() == session.GetUserRecordId();
    if (own) {
        // Nobody raises their own rights: group, directory rights, kind and
        // activation stay as stored.
        user.idUsrGroup = stored->idUsrGroup;
        user.CommDenied = stored->CommDenied;
        user.IsCustomer = stored->IsCustomer;
        user.Active = stored->Active;
        user.Enabled = stored->Enabled;
    } else if (!session.HasSecurityRight(122)) {
        // Somebody else's group stays as stored without right 122. As this happens without a
        // refusal, a page that shows no group can still be saved.
        user.idUsrGroup = stored->idUsrGroup;
    }
    // Without right 38 the login name is put back for one's own record as well as for others.
    if (!session.HasSecurityRight(38)) user.LoginName = stored->LoginName;
}

namespace {

constexpr const char* kLoginInUseText =
    "The specified username is already in use by another user or customer.  Please enter a unique username.";

// The directory rights (1, 2) a CommDenied text denies, as bits 1 and 2.
int DeniedDirectoryRights(const CAXString& text) {
    int denied = 0;
    // Null text is read as an empty list. The two numbers serve as their own bits: "1,2" gives 1 |
    // 2 = 3, "2" gives 2, and further numbers in the text do not affect the result. Two texts that
    // list the same directory rights in another order therefore compare equal.
    const auto numbers = CAXUserSession::ParseDeniedExtraRights(text.GetCString() != nullptr ? text.GetCString() : "");
    for (int32_t i = 1; i <= numbers->GetCount(); ++i) {
        const int32_t n = numbers->GetValueAt(i);
        if (n == 1 || n == 2) denied |= n;
    }
    return denied;
}

// Whether another person of the project, or (with globals) a global user
// the project knows that is not the one the person stands for, has the
// login name.
bool NamesAnotherUser(CAmbrixDbCache& cache, const CAXString& login, int32_t ownId, const CAXString& ownLogin,
                      bool globals) {
    // Deleted persons do not block a name, and the person being saved is left out by record id. A
    // new person has id -1, which matches no stored record, so the whole project is searched. The
    // caller holds the read lock while the lists are walked.
    const CUserList& users = cache.GetUsers();
    for (int32_t i = 1; i <= users.GetCount(); ++i) {
        const CUser* other = users.GetUser(i);
        if (other != nullptr && !other->IsDeleted() && other->GetRecordId() != ownId &&
            other->LoginName.Compare(login, true) == 0)
            return true;
    }
    // A directory list that is not loaded is null and reports no clash; the directory itself is
    // asked later, in CheckGlobalLoginFree or when the person is saved.
    const CNVUserList* known = globals ? cache.GetGlobalUsers() : nullptr;
    const CNVUser* global = known != nullptr ? known->FindByLoginName(login) : nullptr;
    // A global user found under the new name is another one unless it carries the person's own
    // former name. Example: Gina, stored as "gina", takes the name "paul", and the list has a
    // "paul": that name differs from "gina", so it is taken. With an empty former name, whoever is
    // found is somebody else.
    return global != nullptr && (ownLogin.IsEmpty() || global->LoginName.Compare(ownLogin, true) != 0);
}

}  // namespace

// Either of the two directory rights is enough; a session must be denied both to be kept from
// changing global persons.
bool MayChangeGlobalPersons(const CAXUserSession& session) {
    return session.HasExtraRight(1) || session.HasExtraRight(2);
}

namespace {

// What the directory is sent of a person, laid out as it is sent, with the
// parts that are no field of the directory's, or that are decided apart
// from it, set alike: the record's and its entries' ids and flags, whether
// it is global, the directory rights (CheckPersonChange compares them on
// their own), the last log-off (the directory's and the project's to note,
// never a client's) and the password history (the directory's store).
std::vector<uint8_t> DirectoryForm(const CNVUser& person) {
    // The person is copied through a buffer and evened out there, so neither the stored nor the
    // edited record changes. A field added to what CNVUser writes takes part in the comparison by
    // itself; if a client cannot keep it unchanged, it has to be evened out here too, or sessions
    // without directory rights could no longer save global persons.
    CNVUser copy;
    CopyThroughBuffer(person, copy);
    copy.m_recordId = 0;
    copy.SetChanged(false);
    copy.SetDeleted(false);
    copy.IsGlobal = 0;
    copy.CommDenied.Empty();
    copy.dateLogout.Clear();
    copy.GetOldPasswords().DeleteAll();
    // Phone and e-mail entries carry ids, an owner and a changed flag that belong to storage. Left
    // in, two persons with the same numbers could differ merely because one list was rebuilt from
    // a page.
    for (int32_t i = 1; i <= copy.GetPhoneNumbers().GetCount(); ++i) {
        CPhoneNumber* entry = copy.GetPhoneNumbers().GetAt(i);
        entry->m_recordId = 0;
        entry->UserID = 0;
        entry->SetChanged(false);
    }
    for (int32_t i = 1; i <= copy.GetEmails().GetCount(); ++i) {
        CEmail* entry = copy.GetEmails().GetAt(i);
        entry->m_recordId = 0;
        entry->UserID = 0;
        entry->SetChanged(false);
    }
    CAXReqBuffer buffer;
    copy.WriteToBuffer(buffer);
    const uint8_t* data = buffer.GetData();
    // The bytes are copied out because the buffer ends with this function.
    return std::vector<uint8_t>(data, data + buffer.GetLength());
}

}  // namespace

// Compares the two evened-out forms byte by byte, so a difference in the project's group or
// activation does not count unless CNVUser itself writes that field.
bool DirectoryFieldsDiffer(const CNVUser& a, const CNVUser& b) {
    return DirectoryForm(a) != DirectoryForm(b);
}

// Decides whether an edited person may be saved: 0, or the status to refuse with. The text is set
// only together with the invalid-data status. The caller must hold the read lock, because stored
// points into the cache and the login check walks the cache's users. The person is altered even
// when 0 is returned, so the caller has to save this object and not an earlier copy.
uint8_t CheckPersonChange(const CAXUserSession& session, CAmbrixDbCache& cache, CUser& user, const CUser* stored,
                          CAXString& text) {
    // Has to come first: a password marker still in place would look like a changed password in
    // the comparison below and be refused.
    KeepProtectedPersonFields(session, user, stored);
    // A new person is measured against a default CUser, so the rules below need no second form: a
    // login name or group that was filled in counts as changed, and one left alone does not.
    const CUser fresh;
    const CUser& before = stored != nullptr ? *stored : fresh;
    const bool own = stored != nullptr && stored->GetRecordId() == session.GetUserRecordId();
    // Directory rights are granted in the directory's own administration only.
    if (DeniedDirectoryRights(user.CommDenied) != DeniedDirectoryRights(before.CommDenied))
        return kStatusRights;
    // A stored person becomes global by promotion (208); a new one only for
    // an administrator of global users.
    if ((user.IsGlobal != 0) != (before.IsGlobal != 0) &&
        (stored != nullptr || !MayChangeGlobalPersons(session)))
        return kStatusRights;
    // What the directory keeps of a global person holds for every project and
    // server that knows it (a server administrator's log-on among them), so it
    // is changed only by an administrator of global users.
    if (stored != nullptr && stored->IsGlobal != 0 && !MayChangeGlobalPersons(session) &&
        DirectoryFieldsDiffer(*stored, user))
        return kStatusRights;
    const bool loginChanged = user.LoginName.Compare(before.LoginName) != 0;
    const bool passwordChanged = user.Password.Compare(before.Password) != 0;
    // For a stored person the login name has already been put back without right 38, so there this
    // line catches a new password; for a new person it catches a login name as well.
    if ((loginChanged || passwordChanged) && !session.HasSecurityRight(38)) return kStatusRights;
    // Only the directory keeps passwords, and only for global persons (every
    // log-on is checked there): a password given to a person of the project's
    // own would be nowhere after a restart, so it is refused, not taken.
    if (user.IsGlobal == 0 && passwordChanged && !user.Password.IsEmpty()) {
        text.Assign(kLocalPasswordText);
        return kStatusInvalidData;
    }
    // A new global person is the directory's to refuse (its name is its key there).
    const bool globals = stored != nullptr || user.IsGlobal == 0;
    // An empty login name is not compared, since any number of persons may have none; without this
    // test two project persons without a name would clash.
    if (loginChanged && !user.LoginName.IsEmpty() &&
        NamesAnotherUser(cache, user.LoginName, user.GetRecordId(), before.LoginName, globals)) {
        text.Assign(kLoginInUseText);
        return kStatusInvalidData;
    }
    if (user.IsGlobal == 0) {
        // The directory's flags mean nothing for a person of the project's own
        // (the project keeps none of them): they stay as stored.
        user.Enabled = before.Enabled;
        user.PwdMustChg = before.PwdMustChg;
        user.IsLDAP = before.IsLDAP;
    }
    // One's own group is put back, as is a new customer's without right 122, while a new user's
    // group without that right is refused. For somebody else's stored record the group was already
    // put back by KeepProtectedPersonFields, so it no longer differs here.
    if (own) {
        // Nobody raises their own rights: group, kind and activation stay as stored.
        user.idUsrGroup = stored->idUsrGroup;
        user.IsCustomer = stored->IsCustomer;
        user.Active = stored->Active;
        user.Enabled = stored->Enabled;
    } else if (user.idUsrGroup != before.idUsrGroup && !session.HasSecurityRight(122)) {
        // A customer's group is not shown without the right; a user's is refused.
        if (user.IsCustomer == 0) return kStatusRights;
        user.idUsrGroup = before.idUsrGroup;
    }
    return 0;
}

// Asks the directory whether a stored global person may take a new login name. Project persons,
// new persons and unchanged names return 0 without a connection: a new person is refused by the
// directory's own save if need be. Saving "gina" again as "gina" therefore works the same here
// whether or not the directory can be reached.
uint8_t CheckGlobalLoginFree(const CUser& user, const CAXString& storedLogin, CAXString& text) {
    if (user.IsGlobal == 0 || user.GetRecordId() == -1 || user.LoginName.Compare(storedLogin) == 0) return 0;
    CDSRequestCheckUserName check;
    check.m_loginName = user.LoginName;
    CAXDirectoryServerConnection connection;
    std::unique_ptr<CAXRequestResponse> answer;
    if (connection.SendRequest(&check, answer, {}, false, false)) return 0;
    // A refusal brings an answer with its status; a failed connection may bring none, and then the
    // connection's own status is used. Status 86 is the one that becomes the text about a name in
    // use.
    const uint8_t status = answer ? answer->GetStatus() : connection.GetStatus();
    if (status == 86) {
        text.Assign(kLoginInUseText);
        return kStatusInvalidData;
    }
    text.Assign("Saving data to the Directory Server failed.");
    // A failure with status 0 would read as success to the caller, so it is turned into the
    // database status.
    return status != 0 ? status : kStatusDatabase;
}

// Saves the directory's part of a person and takes over what the directory sends back. The caller
// does this before the project's save, so a refusal here leaves the project's record as it was. On
// a refusal the text is the answer's own and may stay empty when there was no answer.
uint8_t SaveGlobalUser(CAXUserSession& session, CUser& user, CAXString& text) {
    CDSRequestSaveUser save;
    auto* global = new CNVUser();
    // The buffer copy makes a plain CNVUser, so what only the project's CUser adds is not sent.
    CopyThroughBuffer(static_cast<const CNVUser&>(user), *global);
    save.m_user.Set(global, true);
    // The id -1 marks a record that has not been saved yet; it tells the directory to create the
    // person instead of changing one.
    save.m_newRecord = user.GetRecordId() == -1 ? 1 : 0;
    CAXDirectoryServerConnection connection;
    std::unique_ptr<CAXRequestResponse> answer;
    const bool sent = connection.SendRequest(&save, answer, {}, false, false);
    if (!sent) {
        if (answer) text = answer->GetText();
        const uint8_t status = answer ? answer->GetStatus() : connection.GetStatus();
        // Without an answer, or with a failure that names no status, it is not known that the
        // directory refused this person, so the exception below does not apply and the save fails.
        if (!answer || status == 0) return status != 0 ? status : kStatusDatabase;
        // A refusal for a person the directory does not list as active is not
        // ours to report; while the directory's list is not loaded (after a
        // start or an outage) nobody is known not to be listed, and the
        // refusal stands.
        bool knownGlobal = true;
        // The read lock covers the look into the directory's list. If it cannot be had,
        // knownGlobal stays true and the refusal stands, the same as when the list is not loaded.
        if (CAmbrixDbCache* cache = session.GetAmbrixDbCache()) {
            CNVDbCacheLock read(cache);
            if (read.ObtainReadLock() && cache->GetGlobalUsers() != nullptr)
                knownGlobal = cache->GetGlobalUsers()->FindByLoginName(user.LoginName) != nullptr;
        }
        // The refusal is dropped only when the loaded list lacks the login name, the person is
        // already stored and is no LDAP user. The 0 then lets the project's save go ahead, and the
        // text is emptied so that no message is left over. A new person or an LDAP user still gets
        // the refusal.
        if (!knownGlobal && user.GetRecordId() != -1 && user.IsLDAP == 0) {
            text.Empty();
            return 0;
        }
        return status;
    }
    auto* saved = dynamic_cast<CDSRequestSaveUserResp*>(answer.get());
    if (saved != nullptr && saved->m_user.Get() != nullptr) {
        // The record id is noted before the directory's data is copied in and put back afterwards,
        // because the project's save goes by its own id: a new person has to stay at -1 to be
        // added, a stored one at its id to be changed.
        const int32_t ownId = user.GetRecordId();
        user.CopyGlobalUserData(saved->m_user.Get());
        user.m_recordId = ownId;
        user.IsGlobal = 1;
    }
    return 0;
}

// ====================================================================== 8

std::unique_ptr<CAXRequestResponse> HandleLoadEditDefectRequest(CAXUserSession& session,
                                                                CAXRequest& request) {
    // The slot is filled first and the page afterwards, in two steps with separate read locks. The
    // response points at the defect in the slot and at the cache's workflow instead of copying
    // them, so the slot must keep the defect and the second lock must be held until the response
    // has been written.
    const auto& in = static_cast<const CAXRequestLoadEditDefect&>(request);
    return Run<CAXRequestLoadEditDefectResp>(
        "HandleLoadEditDefectRequest", "Failed to load a defect because the server was busy.", session,
        request,
        [&](CAXRequestLoadEditDefectResp& response) {
            const int32_t mode = in.m_mode;
            const int32_t userId = session.GetUserRecordId();
            // Set before the checks, so a refused load also carries the user's id.
            response.m_userId = userId;
            if (mode > 2) {
                response.SetStatus(kStatusInvalid);
                return;
            }
            if (!session.HasSecurityRight(kDefectRights.ForMode(mode))) {
                response.SetStatus(kStatusRights);
                return;
            }
            CAmbrixDbCache* cache = session.GetAmbrixDbCache();
            if (cache == nullptr) throw Busy{};
            CAXRecordEditState& state = session.GetRecordEditState();
            CDefect* defect = nullptr;
            if (mode == 0) {
                auto fresh = std::make_unique<CDefect>();
                fresh->m_addLocation = kCreatedByUser;
                // A new defect starts with one empty reported-by record, so the page has one to
                // show; HandleAddRemoveReportedByRequest keeps up the same rule when records are
                // removed.
                fresh->AddReportedBy(new CReportedByRecord(), true);
                {
                    ScopedRead read(cache);
                    CAXLookup& lookup = LookupOf(session, cache);
                    fresh->ApplyNewDefectDefaults(&lookup, userId, false, &cache->GetWorkflow());
                }
                // The values of the last added defect win over the defaults, which is why they are
                // copied after them. The order type, product, disposition, priority, component,
                // severity must match the array written by HandleSaveEditDefectRequest. The flag
                // is cleared on use, so they fill one new defect; the next one gets them only
                // after another save has noted them.
                if (state.m_hasRememberedDefectValues) {
                    const int32_t* v = state.m_rememberedDefectValues;
                    fresh->m_type = v[0];
                    fresh->m_product = v[1];
                    fresh->m_disposition = v[2];
                    fresh->m_priority = v[3];
                    fresh->m_component = v[4];
                    fresh->m_severity = v[5];
                    state.m_hasRememberedDefectValues = false;
                }
                defect = fresh.get();
                session.SetEditingRecord(kEditDefect, std::move(fresh));
            } else {
                // Only the address is used later. If the load leaves the same object in the slot,
                // its m_viewFlag survives a page reload; a different object starts at 0. A request
                // with m_keepChanged sets the flag in both cases.
                const CItemToTrack* before = session.GetEditingRecord(kEditDefect, in.m_defectId);
                if (!LoadExisting(session, response, kEditDefect, in.m_defectId, mode == 1)) return;
                defect = static_cast<CDefect*>(session.GetEditingRecord(kEditDefect, in.m_defectId));
                if (defect != before) defect->m_viewFlag = 0;
                if (in.m_keepChanged != 0) defect->m_viewFlag = 1;
                if (mode == 1 && !defect->CanEdit(session.GetSecurity(), userId)) {
                    // CanEdit needs the loaded record, so it comes after the load. The slot is
                    // emptied on refusal, or a later update or save would still find the defect
                    // there.
                    session.EmptyEditingSlot();
                    response.SetStatus(kStatusRights);
                    return;
                }
            }
            NoteLockHolder(session, response.m_locked, response.m_lockMessage);
            response.m_timeZoneMode = Settings(session).m_timeZoneOption;
            response.m_timeOffset = Settings(session).m_timeZoneOffset;
            response.m_listFlags[0] = static_cast<int16_t>(GetWebRightsMask(session));
            // A new record has no place in a list, hence no next or previous.
            if (mode != 0) response.m_listFlags[1] = SelectionFlags(session, kEditDefect);

            ScopedRead read(cache);
            CAXLookup& lookup = LookupOf(session, cache);
            DefectPageParts parts;
            // FillDefectPage writes through these pointers straight into the response. The to-do
            // load fills the same structure for its own response, so a part added here usually
            // belongs there too.
            parts.statusText = &response.m_statusText;
            parts.fieldDefinitions = &response.m_fieldDefinitions;
            parts.valueLists = response.m_valueLists;
            parts.notifyUsers = &response.m_notifyUsers;
            parts.notifyCandidates = &response.m_notifyCandidates;
            parts.eventLines = &response.m_events;
            parts.customFieldsOnMain = &response.m_mainWindowCustomFields;
            parts.createdBy = &response.m_createdBy;
            parts.addLocation = &response.m_addLocation;
            parts.modifiedBy = &response.m_modifiedBy;
            parts.tabFlags = &response.m_commandRights;
            parts.fieldSecurity = &response.m_fieldSecurity;
            parts.versionFormat = &response.m_versionFormat;
            parts.versions = &response.m_versions;
            parts.history = &response.m_history;
            parts.relationships = &response.m_relationships;
            FillDefectPage(session, *cache, lookup, *defect, mode, in.m_reportedBy, parts);
            // The record travels without its history entries.
            defect->m_historyIncluded = 0;
            // Borrowed, not copied: the defect stays the slot's.
            response.m_defect.Point(defect);
            if (session.IsWebLike()) {
                response.m_workflow.workflow.Point(&cache->GetWorkflow());
                response.m_workflow.kind = kEditDefect;
                // The restriction list is sent only when the user can really change the defect,
                // that is, when nobody else holds the lock and the load was not for viewing.
                const CAdvDynamicArray* restriction = session.GetSecurity().GetRestrictionList();
                if (restriction != nullptr && response.m_locked == 0 && mode != 2)
                    response.m_ids.Point(const_cast<CAdvDynamicArray*>(restriction));
            }
            lookup.BuildTermList(&response.m_displayNames);
            // Must be the last step and inside the read lock: it writes out the borrowed defect
            // and workflow while they are still guarded, and whatever was set after it would miss
            // the response.
            WriteBorrowedNow(session, response);
        },
        [&] {
            LogDefectException(session, "HandleLoadEditDefectRequest", in.m_mode == 0 ? "Adding" : "Editing",
                               in.m_defectId);
        });
}

// ====================================================================== 11 and 14

namespace {

std::unique_ptr<CAXRequestResponse> LoadPerson(CAXUserSession& session, CAXRequest& request, bool customer) {
    const auto& in = static_cast<const CAXRequestLoadEditUser&>(request);
    const int32_t code = customer ? kCustomer : kUser;
    const ModeRights& rights = customer ? kCustomerRights : kUserRights;
    // One body serves users and customers. The customer's response goes in through a reference to
    // the user's response type, and both requests are read as the user's request, so the two pairs
    // must stay related by class.
    auto body = [&](CAXRequestLoadEditUserResp& response) {
        const int32_t mode = in.m_loadMode;
        response.m_sessionUserId = session.GetUserRecordId();
        // Mode 3 exists for persons alone; the other loads stop at 2. It reads the stored record
        // without a lock.
        if (mode > 3) {
            response.SetStatus(kStatusInvalid);
            return;
        }
        // The record of mode 3 goes out whole but for its passwords: it needs
        // the right to edit such records.
        if (!session.HasSecurityRight(mode == 3 ? rights.edit : rights.ForMode(mode))) {
            response.SetStatus(kStatusRights);
            return;
        }
        CAmbrixDbCache* cache = session.GetAmbrixDbCache();
        if (cache == nullptr) throw Busy{};
        CAXRecordEditState& state = session.GetRecordEditState();
        CUser* person = nullptr;
        if (mode == 0) {
            auto fresh = std::make_unique<CUser>();
            fresh->IsCustomer = customer ? 1 : 0;
            // An administrator of global users creates global persons by default. The test is the
            // one MayChangeGlobalPersons makes, so CheckPersonChange will accept the flag when the
            // person is saved.
            if (session.HasExtraRight(2) || session.HasExtraRight(1)) fresh->IsGlobal = 1;
            person = fresh.get();
            session.SetEditingRecord(code, std::move(fresh));
        } else {
            if (!LoadExisting(session, response, code, in.m_recordId, mode == 1)) return;
            person = static_cast<CUser*>(session.GetEditingRecord(code, in.m_recordId));
            // A customer's id in a request for users, or the reverse, is answered as not found.
            // Emptying the slot keeps that record from staying there under the wrong code.
            if ((person->IsCustomer != 0) != customer) {
                // A record of the other kind is not this kind's to load.
                session.EmptyEditingSlot();
                response.SetStatus(kStatusNotFound);
                return;
            }
        }
        // May the login name be edited: only while the person has no session here.
        uint8_t mayEditLogin = 1;
        if (mode == 1) {
            // The answer is looked up once per person and kept, so reloading the page of the same
            // person does not change it halfway through an edit. HandleUpdateRecordRequest and the
            // save of a person read it again. Without a session manager the person counts as not
            // logged on.
            if (state.m_lastEditedUserId != in.m_recordId) {
                auto* mgr = dynamic_cast<CAXUserSessionMgr*>(session.GetSessionRegistry());
                state.m_lastEditedUserId = in.m_recordId;
                state.m_lastEditedUserNotLoggedIn =
                    mgr == nullptr || mgr->FindUserSessionUsingUserRecordID(
                                          in.m_recordId, session.GetDatabaseId(), true, true, true) == 0;
            }
            mayEditLogin = state.m_lastEditedUserNotLoggedIn ? 1 : 0;
        } else if (mode == 2) {
            mayEditLogin = 0;
            // Viewing forgets the noted person, so the next load for editing looks for their
            // sessions again.
            state.m_lastEditedUserId = 0;
            state.m_lastEditedUserNotLoggedIn = false;
        }
        response.m_freeRecord = mayEditLogin;
        response.m_right38 = session.HasSecurityRight(38) ? 1 : 0;
        response.m_right122 = session.HasSecurityRight(122) ? 1 : 0;
        response.m_timeZoneMode = Settings(session).m_timeZoneOption;
        response.m_timeOffset = Settings(session).m_timeZoneOffset;
        if (mode != 0) NoteLockHolder(session, response.m_locked, response.m_lockMessage);
        response.m_listFlags = static_cast<int16_t>(GetWebRightsMask(session));
        if (mode == 1 || mode == 2) response.m_last = static_cast<uint8_t>(SelectionFlags(session, code));

        ScopedRead read(cache);
        CAXLookup& lookup = LookupOf(session, cache);
        // The record goes out without any password: mode 2 shows stars, the
        // others the marker that keeps the stored password when it comes back.
        std::unique_ptr<CUser> copy =
            CopyPersonForClient(session, *person, mode == 2 ? kMaskedPassword : CNVUser::kUnchangedPassword);
        // A new person has no stored password for the marker to stand for, so the field goes out
        // empty.
        if (mode == 0) copy->Password.Empty();
        // The response takes over the copy. Unlike the defect and group loads, it borrows nothing
        // from the slot, so the body needs no WriteBorrowedNow at its end.
        Own(response.m_user, copy.release());
        if (session.IsWebLike()) {
            // These lists are made only for web-like sessions. Each is created here and handed to
            // the response through Own, with the person's present group, phone type or e-mail type
            // passed in as the selected entry.
            auto* groups = new CAXDropdownData();
            lookup.FillListDropdown(kGroup, groups, person->idUsrGroup, true, false, -1);
            Own(response.m_groups, groups);
            auto* phones = new CAXDropdownData();
            lookup.FillPhoneTypes(*phones, person->GetPhoneType(0));
            Own(response.m_phoneKinds, phones);
            auto* emails = new CAXDropdownData();
            lookup.FillEmailTypes(*emails, person->GetPrimaryEmailType());
            Own(response.m_emailKinds, emails);
            lookup.GetEmailBlockedReason(person, person->GetRecordId() == session.GetUserRecordId(),
                                         cache->GetOptions().m_sendMail != 0, response.m_personName);
            // The list of the customer's defects is built with the visibility of the session's
            // viewer and not the customer's. Modes 0 and 3 leave it out.
            if (customer && (mode == 1 || mode == 2))
                Own(response.m_records,
                    BuildCustomerDefectList(*cache, lookup,
                                            CAXRecordVisibility(*cache, &lookup, session.GetViewer()),
                                            person->GetRecordId()));
            if (in.m_displaySettings != 0) {
                // The person's list-display page: the list kinds, then for the
                // kind shown its filters and its columns.
                CDisplaySettingsDispInfo& info = response.m_displayInfo;
                const auto* group =
                    dynamic_cast<const CUserGroup*>(cache->GetUserGroups().FindById(person->idUsrGroup));
                lookup.FillRecordKindCodes(group, false, info.m_listWindows, in.m_listKind);
                int32_t kind = in.m_listKind;
                // Falls back to the first list kind offered when the client asks for the first one
                // or for a kind that the person's group does not offer. FindId gives 0 for "not
                // found" because positions start at 1. With an empty list the kind asked for is
                // kept.
                if ((in.m_firstWindow != 0 || info.m_listWindows.FindId(kind) == 0) &&
                    info.m_listWindows.GetCount() > 0)
                    info.m_listWindows.GetIdAt(1, &kind);
                info.m_recordKind = kind;
                // Without a group there is no field security to apply, and null is passed on.
                const CFieldSecurityList* hidden = group != nullptr ? &group->GetFieldSec() : nullptr;
                // Filters are offered for the defect list alone. The one set for the person's
                // defect window is preselected, or 0 when the person has no settings or no such
                // window.
                if (kind == kEditDefect) {
                    const CUserDisplaySettings* settings = person->GetDisplaySettings();
                    const CListWindowAttribute* window =
                        settings != nullptr ? settings->GetWindowAttribute(kEditDefect) : nullptr;
                    lookup.FillFilterDropdown(info.m_filters, person->GetRecordId(), person->IsCustomer != 0,
                                              window != nullptr ? window->m_filter : 0, true);
                }
                lookup.FillFieldsVisible(hidden, nullptr, kind, true, info.m_availableColumns);
                lookup.FillFieldNamesOfList(person, hidden, kind, info.m_displayedColumns);
            }
        }
        lookup.BuildTermList(&response.m_displayNames);
    };
    // Run creates the response from its template argument, so the customer's load has to name its
    // own type; the lambda merely passes that response to the shared body.
    if (customer)
        return Run<CAXRequestLoadEditCustomerResp>(
            "HandleLoadEditCustomerRequest", "Failed to load a customer because the server was busy.",
            session, request, [&](CAXRequestLoadEditCustomerResp& r) { body(r); });
    return Run<CAXRequestLoadEditUserResp>("HandleLoadEditUserRequest",
                                           "Failed to load a user because the server was busy.", session,
                                           request, body);
}

}  // namespace

std::unique_ptr<CAXRequestResponse> HandleLoadEditUserRequest(CAXUserSession& session, CAXRequest& request) {
    // Shares everything with the customer's load but the kind: slot code, rights, busy text and
    // the IsCustomer value the record must have.
    return LoadPerson(session, request, false);
}

std::unique_ptr<CAXRequestResponse> HandleLoadEditCustomerRequest(CAXUserSession& session,
                                                                  CAXRequest& request) {
    return LoadPerson(session, request, true);
}

// ====================================================================== 12

std::unique_ptr<CAXRequestResponse> HandleLoadEditUserGroupRequest(CAXUserSession& session,
                                                                   CAXRequest& request) {
    const auto& in = static_cast<const CAXRequestLoadEditUserGroup&>(request);
    return Run<CAXRequestLoadEditUserGroupResp>(
        "HandleLoadEditUserGroupRequest", "Failed to load a user group because the server was busy.", session,
        request, [&](CAXRequestLoadEditUserGroupResp& response) {
            // Null means that the response already carries its status; with a record, the cache
            // has been checked as well.
            CUserGroup* group = OpenForEdit<CUserGroup>(session, response, kGroup, kGroupRights,
                                                        in.m_loadMode, in.m_recordId);
            if (group == nullptr) return;
            CAmbrixDbCache* cache = session.GetAmbrixDbCache();
            response.m_listFlags = static_cast<int16_t>(GetWebRightsMask(session));
            ScopedRead read(cache);
            CAXLookup& lookup = LookupOf(session, cache);
            // Borrowed from the slot, so the response has to be written by WriteBorrowedNow at the
            // end, before the slot can change.
            response.m_group.Point(group);
            if (session.IsWebLike()) {
                const CUser* self = session.GetUserRecord();
                lookup.FillFilterDropdown(response.m_filters, session.GetUserRecordId(),
                                          self != nullptr && self->IsCustomer != 0, group->idDefFilt, true);
                const CUserList& users = cache->GetUsers();
                for (int32_t i = 1; i <= users.GetCount(); ++i) {
                    const CUser* user = users.GetUser(i);
                    // Customers and deleted persons do not appear at all. An inactive user who
                    // belongs to the group is still listed as a member, since otherwise the page
                    // would hide a membership that exists; an inactive user outside the group is
                    // not offered as a new one.
                    if (user == nullptr || user->IsDeleted() || user->IsCustomer != 0) continue;
                    CAXString name;
                    user->FormatName(name, lookup.m_nameOrder);
                    if (group->GetMemberIds().IndexOfValue(user->GetRecordId()) != 0)
                        response.m_members.InsertSorted(user->GetRecordId(), 0, name);
                    else if (user->Active != 0)
                        response.m_nonMembers.InsertSorted(user->GetRecordId(), 0, name);
                }
                // Right 13 governs this part of the page in both directions:
                // HandleUpdateRecordRequest asks for it before it takes a group's pages 2 and 3.
                if (session.HasSecurityRight(13)) {
                    // The group stores what is denied, while the list shows what is allowed, so
                    // the state is turned round: 1 allowed, 0 denied. The label comes from the
                    // text number 24900 plus the right, so right 13 takes text 24913.
                    for (int32_t right = 1; right <= CUserGroup::kLastRight; ++right)
                        response.m_rights.InsertAt(-1, right, group->IsCommandDenied(right) ? 0 : 1,
                                                   lookup.GetDisplayNameText(24900 + right));
                    if (const CEventDefinitionList* events = cache->GetWorkflow().GetEvents()) {
                        for (int32_t i = 1; i <= events->GetCount(); ++i) {
                            const CEventDefinition* event = events->GetEvent(i);
                            if (event == nullptr || event->m_Active == 0) continue;
                            // Denied events are kept by record id, and IndexOfValue gives 0 when
                            // the id is not among them, so 0 here means allowed.
                            const bool allowed = group->GetEvtDenied().IndexOfValue(event->m_recordId) == 0;
                            response.m_events.InsertAt(-1, event->m_recordId, allowed ? 1 : 0, event->m_Name);
                        }
                    }
                    lookup.FillFieldGroups(&response.m_fieldGroups, &cache->GetWorkflow());
                    // A working list: FillColumnNames supplies ids and names for the field group
                    // asked for, and the loop copies them over with a state of its own, so the
                    // state in this list is ignored.
                    CAXListboxData fields;
                    lookup.FillColumnNames(&fields, in.m_fieldGroup, &cache->GetWorkflow());
                    // Each field with the group's security level as its state.
                    for (int32_t i = 1; i <= fields.GetCount(); ++i) {
                        int32_t field = 0;
                        int16_t ignored = 0;
                        CAXString name;
                        fields.GetAt(i, &field, &ignored, &name);
                        response.m_fields.InsertAt(-1, field, group->GetFieldSec().GetFieldSecurity(field, 1),
                                                   name);
                    }
                    lookup.FillSecurityLevelChoices(response.m_accessLevels);
                }
            }
            lookup.BuildTermList(&response.m_displayNames);
            // Comes last and under the read lock because the group is borrowed.
            WriteBorrowedNow(session, response);
        });
}

// ====================================================================== 34

std::unique_ptr<CAXRequestResponse> HandleLoadEditSystemConfigRequest(CAXUserSession& session,
                                                                      CAXRequest& request) {
    const auto& in = static_cast<const CAXRequestLoadEditSystemConfig&>(request);
    return Run<CAXRequestLoadEditSystemConfigResp>(
        "HandleLoadEditSystemConfigRequest", "Failed to load a system config because the server was busy.",
        session, request, [&](CAXRequestLoadEditSystemConfigResp& response) {
            // OpenForEdit has already refused a bad mode, a missing right or a missing record, so
            // null only means "stop here". A system config page needs no lists besides the rights
            // mask, the lock note and the display names.
            CSystem* configuration =
                OpenForEdit<CSystem>(session, response, kConfig, kConfigRights, in.m_loadMode, in.m_recordId);
            if (configuration == nullptr) return;
            CAmbrixDbCache* cache = session.GetAmbrixDbCache();
            response.m_listFlags = static_cast<int16_t>(GetWebRightsMask(session));
            response.m_system.Point(configuration);
            ScopedRead read(cache);
            LookupOf(session, cache).BuildTermList(&response.m_displayNames);
        });
}

// ====================================================================== 43

std::unique_ptr<CAXRequestResponse> HandleLoadEditToDoRequest(CAXUserSession& session, CAXRequest& request) {
    const auto& in = static_cast<const CAXRequestLoadEditToDo&>(request);
    return Run<CAXRequestLoadEditToDoResp>(
        "HandleLoadEditToDoRequest", "Unable to edit a workbook record because the server was busy.", session,
        request, [&](CAXRequestLoadEditToDoResp& response) {
            const int32_t mode = in.m_loadMode;
            const int32_t userId = session.GetUserRecordId();
            response.m_sessionUserId = userId;
            if (mode > 2) {
                response.SetStatus(kStatusInvalid);
                return;
            }
            CAmbrixDbCache* cache = session.GetAmbrixDbCache();
            if (cache == nullptr) throw Busy{};
            // The workbook lists defects next to tasks and gives them negative ids: -57 stands for
            // defect 57, and the defect rights apply instead of the task rights. For a new entry
            // the id has no meaning, so mode 0 always makes a task.
            const bool defectEntry = mode != 0 && in.m_recordId < 0;
            if (!session.HasSecurityRight((defectEntry ? kDefectRights : kTaskRights).ForMode(mode))) {
                response.SetStatus(kStatusRights);
                return;
            }
            CTask* task = nullptr;
            CDefect* defect = nullptr;
            if (mode == 0) {
                auto fresh = std::make_unique<CTask>();
                // A new entry belongs to the user who opens it: creator and assignee are the same
                // person, and the date is today's.
                fresh->m_itemKind = kTaskReminder;
                fresh->m_creator = userId;
                fresh->SetAssignee(userId);
                fresh->m_date.SetToday();
                task = fresh.get();
                session.SetEditingRecord(kTask, std::move(fresh));
            } else if (defectEntry) {
                const int32_t defectId = -in.m_recordId;
                bool listed = false;
                {
                    // The negative id must stand in the session's own task list before the defect
                    // is loaded; a defect that is not listed there is answered as not found. The
                    // inner block ends the read lock before LoadExisting does its own work.
                    ScopedRead read(cache);
                    CAXSessionLists::SessionList* tasks = session.GetRecordLists().GetSessionList(kTask);
                    listed = tasks != nullptr && tasks->HoldsRecordId(in.m_recordId);
                }
                if (!listed) {
                    response.SetStatus(kStatusNotFound);
                    return;
                }
                // The slot holds the defect under the defect's code, so later updates and the save
                // must come as defect requests; as a task the save would find no matching slot.
                if (!LoadExisting(session, response, kEditDefect, defectId, mode == 1)) return;
                defect = static_cast<CDefect*>(session.GetEditingRecord(kEditDefect, defectId));
            } else {
                if (!LoadExisting(session, response, kTask, in.m_recordId, mode == 1)) return;
                task = static_cast<CTask*>(session.GetEditingRecord(kTask, in.m_recordId));
            }
            if (mode != 0) NoteLockHolder(session, response.m_locked, response.m_lockMessage);
            response.m_listFlags = static_cast<int16_t>(GetWebRightsMask(session));
            response.m_values[1] = session.HasSecurityRight(108) ? 4096 : 0;
            response.m_timeZoneMode = Settings(session).m_timeZoneOption;
            response.m_timeOffset = Settings(session).m_timeZoneOffset;

            ScopedRead read(cache);
            CAXLookup& lookup = LookupOf(session, cache);
            // Exactly one of defect and task is set from here on. A defect fills the same page
            // parts as HandleLoadEditDefectRequest, with 1 as the reported-by position, and a task
            // gets its short lists below.
            if (defect != nullptr) {
                DefectPageParts parts;
                parts.statusText = &response.m_statusText;
                parts.fieldDefinitions = &response.m_fieldDefinitions;
                parts.valueLists = response.m_valueLists;
                parts.notifyUsers = &response.m_notifyUsers;
                parts.notifyCandidates = &response.m_notifyCandidates;
                parts.eventLines = &response.m_events;
                parts.customFieldsOnMain = &response.m_customFieldsOnMain;
                parts.createdBy = &response.m_createdBy;
                parts.addLocation = &response.m_addLocation;
                parts.modifiedBy = &response.m_modifiedBy;
                parts.tabFlags = &response.m_taskRights;
                parts.fieldSecurity = &response.m_fieldSecurity;
                parts.versionFormat = &response.m_versionFormat;
                parts.versions = &response.m_versions;
                parts.history = &response.m_history;
                parts.relationships = &response.m_relations;
                FillDefectPage(session, *cache, lookup, *defect, mode, 1, parts);
                response.m_defect.Point(defect);
            } else {
                response.m_task.Point(task);
                // Each call creates one list and hands it to the response at the given index. The
                // selected value is -1 where nothing is to be preselected; only the priority comes
                // from the task.
                auto fill = [&](int index, int32_t code, int32_t selected) {
                    auto* list = new CAXDropdownData();
                    lookup.FillListDropdown(code, list, selected, true, false, -1);
                    Own(response.m_valueLists[index], list);
                };
                fill(1, AXFourCC("reso"), -1);
                fill(2, AXFourCC("fres"), -1);
                fill(6, AXFourCC("prio"), task->m_priority);
                auto* versions = new CAXDropdownData();
                lookup.FillListDropdown(AXFourCC("vrsn"), versions, -1, true, false, -1);
                Own(response.m_versions, versions);
            }
            lookup.BuildTermList(&response.m_displayNames);
            // The task or defect is borrowed from the slot, so it is written here while the lock
            // is still held.
            WriteBorrowedNow(session, response);
        });
}

// ====================================================================== 9

std::unique_ptr<CAXRequestResponse> HandleUpdateDefectRequest(CAXUserSession& session, CAXRequest& request) {
    const auto& in = static_cast<const CAXRequestUpdateDefect&>(request);
    return Run<CAXRequestResponse>(
        "HandleUpdateDefectRequest", "Unable to update a defect because the server was busy.", session,
        request, [&](CAXRequestResponse& response) {
            // Only a defect already in the slot can be updated; nothing is loaded here. The slot
            // code is checked first, so a record of another kind is not taken for a defect.
            auto* defect = dynamic_cast<CDefect*>(session.GetEditCode() == kEditDefect
                                                      ? session.GetEditingRecord(kEditDefect, in.m_defectId)
                                                      : nullptr);
            // A new defect still has the id -1 in the slot. When the id asked for is not found and
            // the request is not marked as an edit, the values go to that new defect.
            if (defect == nullptr && in.m_editFlag == 0 && session.GetEditCode() == kEditDefect)
                defect = dynamic_cast<CDefect*>(session.GetEditingRecord(kEditDefect, -1));
            if (defect == nullptr) {
                response.SetStatus(kStatusNotEditing);
                return;
            }
            CAmbrixDbCache* cache = session.GetAmbrixDbCache();
            if (cache == nullptr) throw Busy{};
            ScopedRead read(cache);
            CAXLookup& lookup = LookupOf(session, cache);
            const CAXDbOptions& options = cache->GetOptions();
            const bool isNew = defect->GetRecordId() == -1;
            std::unique_ptr<CDefect> before;
            // The copy is made only when the option for adding or for editing asks for field
            // relationships to be enforced. It must be taken before the defaults and the values
            // are applied, because ApplyFieldRelationships at the end compares against it.
            if (isNew ? options.m_relationsForceAdd != 0 : options.m_relationsForceEdit != 0)
                before.reset(static_cast<CDefect*>(defect->Clone()));
            // The flag is noted and put back so that filling in custom field defaults leaves it as
            // it was.
            const uint8_t override = defect->m_viewFlag;
            defect->ApplyCustomFieldDefaults(in.m_mode, &cache->GetFieldDefinitions(),
                                             in.m_mode == 2 ? 0 : options.m_customFieldsOnMain);
            defect->m_viewFlag = override;
            const CFieldSecurityList& security = session.GetFieldSecurity();
            const int16_t formKind = isNew ? 1 : 2;
            const CReportedByRecord* found = defect->GetReportedByAt(in.m_reportedBy);
            // The reported-by record may be new although the defect is not; its fields are then
            // judged by the rules for adding. A position with no record counts as not new.
            const bool newFoundBy = found != nullptr && found->GetRecordId() == -1;
            const CAXDropdownData* values = in.m_values.object;
            // A list value that names no item of its list is refused before
            // anything is taken, not stored as none.
            for (int32_t i = 1; values != nullptr && i <= values->GetCount(); ++i) {
                int32_t field = 0;
                CAXString text;
                if (!values->GetAt(i, &field, &text) || IsServerSetDefectField(field)) continue;
                const std::string refused = PostedValueRefusal(lookup, field, text);
                if (!refused.empty()) {
                    response.SetStatus(kStatusInvalid);
                    response.SetMessageText(refused.c_str());
                    return;
                }
            }
            // A date or check box whose text names none keeps its value; the
            // answer names the first such field.
            std::string unread;
            for (int32_t i = 1; values != nullptr && i <= values->GetCount(); ++i) {
                int32_t field = 0;
                CAXString text;
                // Who entered the defect and when are the server's to set.
                if (!values->GetAt(i, &field, &text) || IsServerSetDefectField(field)) continue;
                // These field numbers belong to the reported-by record. Example: in a stored
                // defect formKind is 2; with a newly added reported-by record, field 8 is checked
                // in context 1 and field 7 in context 2.
                const bool foundByField = field == 8 || field == 9 || field == 11 || field == 12 ||
                                          field == 13 || field == 54 || field == 58 || field == 64;
                const int16_t context = foundByField && newFoundBy ? 1 : formKind;
                // A field the user may not change is skipped without a message, and the other
                // values are still taken.
                if (security.GetFieldSecurity(field, context) != 0) continue;
                std::string why;
                // Result 4 reports text that could not be read as a value. The loop goes on, so
                // one bad date does not cost the user the other fields, and the first reason is
                // kept for the answer.
                const int32_t set =
                    defect->SetFieldFromTextByNumber(field, text, in.m_reportedBy, &lookup, true, &why);
                if (set == 4 && unread.empty()) unread = why;
            }
            if (!unread.empty()) {
                response.SetStatus(kStatusInvalid);
                response.SetMessageText(unread.c_str());
            }
            // Runs after all values are in, since a relationship can depend on several of them. It
            // also runs when a field could not be read, because the readable values have been
            // taken by then.
            if (before)
                defect->ApplyFieldRelationships(0, &lookup, kEditDefect, &security,
                                                options.m_versionFieldFormat != 0, before.get(), nullptr);
        });
}

// ====================================================================== 15

std::unique_ptr<CAXRequestResponse> HandleUpdateRecordRequest(CAXUserSession& session, CAXRequest& request) {
    const auto& in = static_cast<const CAXRequestUpdateRecord&>(request);
    return Run<CAXRequestResponse>(
        "HandleUpdateRecordRequest", nullptr, session, request, [&](CAXRequestResponse& response) {
            const int32_t code = in.m_kind;
            CItemToTrack* record = nullptr;
            // As with defects, the slot must already hold a record of this kind, and a request
            // with m_checkId 0 may fall back to the new record with id -1.
            if (session.GetEditCode() == code) {
                record = session.GetEditingRecord(code, in.m_recordId);
                if (record == nullptr && in.m_checkId == 0) record = session.GetEditingRecord(code, -1);
            }
            if (record == nullptr) {
                response.SetStatus(kStatusNotEditing);
                return;
            }
            auto* person = IsPerson(code) ? dynamic_cast<CUser*>(record) : nullptr;
            // A check box that the request does not mention has to end up off, so the page's boxes
            // are cleared first and the posted ones set again in the loop. On a group's pages 2
            // and 3 the right is checked before the clearing, or a refused request would already
            // have emptied them. Persons are left out of the clearing here.
            if (code == kGroup && (in.m_page == 2 || in.m_page == 3)) {
                if (!session.HasSecurityRight(13)) {
                    response.SetStatus(kStatusRights);
                    return;
                }
                record->ClearTabCheckBoxes(in.m_page);
            } else if (person == nullptr) {
                record->ClearTabCheckBoxes(in.m_page);
            }
            const CAXDropdownData* values = in.m_values.object;
            for (int32_t i = 1; values != nullptr && i <= values->GetCount(); ++i) {
                int32_t tag = 0;
                CAXString text;
                // Entries without a readable tag are skipped and do not stop the rest.
                if (!AXGetTaggedValue(*values, i, tag, text)) continue;
                if (code == kFilter) continue;
                if (person != nullptr) {
                    // Without right 38 a posted login name or password is dropped without a
                    // message; the save asks for the same right again.
                    if ((tag == AXFourCC("UNAM") || tag == AXFourCC("PWRD")) && !session.HasSecurityRight(38))
                        continue;
                    // For a global person this tag needs one of the directory rights; for a person
                    // of the project it is taken like the others.
                    if (tag == AXFourCC("ADDR") && person->IsGlobal != 0 && !session.HasExtraRight(1) &&
                        !session.HasExtraRight(2))
                        continue;
                    // A result of 1 passes the tag on to the person's display settings, so one
                    // page can post fields of both objects.
                    if (person->SetFieldFromText(tag, text) == 1 && person->GetDisplaySettings() != nullptr)
                        person->GetDisplaySettings()->SetFieldFromTag(tag, text);
                    continue;
                }
                record->SetFieldFromText(tag, text);
            }
            if (person != nullptr) {
                // A person of the project's own keeps neither login name nor password. Emptying
                // them after the loop removes whatever was just posted, and the save does the same
                // again.
                if (person->IsGlobal == 0) {
                    person->LoginName.Empty();
                    person->Password.Empty();
                }
                const CAXRecordEditState& state = session.GetRecordEditState();
                // The page with the list columns is number 7 for users and 9 for customers. The
                // columns are taken only when the load for editing noted this same person as not
                // logged on.
                const int16_t displayPage = code == kUser ? 7 : 9;
                if (in.m_page == displayPage && state.m_lastEditedUserNotLoggedIn &&
                    state.m_lastEditedUserId == person->GetRecordId() &&
                    person->GetDisplaySettings() != nullptr && values != nullptr)
                    ApplyPostedListColumns(*person->GetDisplaySettings(), *values);
            }
        });
}

// ====================================================================== 24

std::unique_ptr<CAXRequestResponse> HandleAddRemoveReportedByRequest(CAXUserSession& session,
                                                                     CAXRequest& request) {
    const auto& in = static_cast<const CAXRequestAddRemoveReportedBy&>(request);
    return Run<CAXRequestAddRemoveReportedByResp>(
        "HandleAddRemoveReportedByRequest",
        "Unable to add or remove a reported by record because the server was busy.", session, request,
        [&](CAXRequestAddRemoveReportedByResp& response) {
            auto* defect = session.GetEditCode() == kEditDefect
                               ? dynamic_cast<CDefect*>(session.GetEditingRecord(kEditDefect, in.m_defectId))
                               : nullptr;
            if (defect == nullptr) {
                response.SetStatus(kStatusNotEditing);
                return;
            }
            if (session.GetAmbrixDbCache() == nullptr) throw Busy{};
            // Action 1 removes; every other value adds a record at the end.
            if (in.m_action == 1) {
                // Positions count from 1. One outside the list removes nothing, and the handler
                // still answers with a position.
                if (in.m_position >= 1 && in.m_position <= defect->GetReportedByCount())
                    defect->DeleteReportedByAt(in.m_position);
                // A defect keeps at least one reported-by record; removing the last one leaves an
                // empty record in its place for the page to show.
                if (defect->GetReportedByCount() == 0) defect->AddReportedBy(new CReportedByRecord(), true);
                // The page stays at the same position unless the list became shorter. With three
                // records, removing the third leaves two and answers 2, while removing the first
                // answers 1, which is the former second record.
                response.m_position = std::min(in.m_position, defect->GetReportedByCount());
            } else {
                defect->AddReportedBy(new CReportedByRecord(), true);
                response.m_position = defect->GetReportedByCount();
            }
        });
}

// ====================================================================== 10, 16

std::unique_ptr<CAXRequestResponse> HandleCancelEditRecordRequest(CAXUserSession& session,
                                                                  CAXRequest& request) {
    return Run<CAXRequestResponse>("HandleCancelEditRecordRequest", nullptr, session, request,
                                   [&](CAXRequestResponse&) {
                                       // Drops the edited record without saving. The note about
                                       // the last edited person is cleared with it, so the next
                                       // load for editing looks for that person's sessions again.
                                       session.EmptyEditingSlot();
                                       CAXRecordEditState& state = session.GetRecordEditState();
                                       state.m_lastEditedUserId = 0;
                                       state.m_lastEditedUserNotLoggedIn = false;
                                   });
}

// ====================================================================== the saves of 17

namespace {

// The project's cache, or null with the database status set.
CAmbrixDbCache* CacheOrRefuse(CAXUserSession& session, CAXRequestResponse& response) {
    // The saves report a missing cache as a database failure, where the loads throw Busy.
    CAmbrixDbCache* cache = session.GetAmbrixDbCache();
    if (cache == nullptr) response.SetStatus(kStatusDatabase);
    return cache;
}

// The session's lookup brought up to the cache's, under the read lock the
// caller holds; when the server is too busy for that, the text is logged,
// the busy status set and false returned.
bool LookupRefreshed(CAXUserSession& session, CAmbrixDbCache* cache, const char* busyText,
                     CAXRequestResponse& response) {
    // Callers must return at once on false, since the response is already complete. After true,
    // session.GetLookup() matches the cache for as long as the caller's read lock lasts.
    if (session.RefreshLookup(cache)) return true;
    LogBusyText(session, busyText);
    response.SetStatus(kStatusBusy);
    return false;
}

// The slot check of every save operation: the slot holds a record of the
// code with that id, under the session's lock unless it is new. The record,
// or null with status 7 set.
template <class T>
T* SlotRecord(CAXUserSession& session, int32_t code, int32_t recordId, CAXRequestResponse& response) {
    CItemToTrack* record = session.GetEditCode() == code ? session.GetEditingRecord(code, recordId) : nullptr;
    auto* typed = dynamic_cast<T*>(record);
    // The typed check also guards against a slot whose record is of another class than the code
    // suggests. A new record with id -1 exists nowhere else and needs no lock; a stored one loaded
    // only for viewing has none and is refused here.
    if (typed == nullptr || (recordId != -1 && !session.IsEditLockHeld())) {
        response.SetStatus(kStatusNotEditing);
        return nullptr;
    }
    return typed;
}

// Refuses text that its column cannot hold (status 11); true when it fits.
bool TextsFit(CAXUserSession& session, CAmbrixDbCache* cache, const CItemToTrack& record,
              CAXRequestResponse& response) {
    CAXString text;
    bool fits = true;
    {
        ScopedRead read(cache);
        fits = CheckTextLengths(record, cache != nullptr ? &LookupOf(session, cache) : nullptr, text);
    }
    if (fits) return true;
    response.SetStatus(kStatusInvalid);
    response.SetMessageText(text.GetCString());
    return false;
}

// The path the plain record kinds' saves share: the slot's record (status 7
// when it is not there), the right to add or edit it (allowed; status 5),
// the cache (the database status), texts that fit (11); then
// save(cache, record, savedId) and its result reported.
template <class T, class Save>
void SaveSlotRecord(CAXUserSession& session, int32_t code, int32_t recordId, bool allowed,
                    CAXRequestResponse& response, Save save) {
    // The order decides which refusal the client sees: a missing slot record is reported before a
    // missing right, and both before the texts. The right is worked out by the caller because it
    // differs by kind and by new or stored record.
    auto* record = SlotRecord<T>(session, code, recordId, response);
    if (record == nullptr) return;
    if (!allowed) {
        response.SetStatus(kStatusRights);
        return;
    }
    CAmbrixDbCache* cache = CacheOrRefuse(session, response);
    if (cache == nullptr) return;
    if (!TextsFit(session, cache, *record, response)) return;
    int32_t savedId = -1;
    // The callback gets references to the cache and to the slot's own record, so changes that the
    // save makes to the record stay in the slot. Its result is passed to ReportSaveResult, which
    // turns it into the response's status.
    const int32_t result = save(*cache, *record, savedId);
    ReportSaveResult(session, response, result);
}

// The date and date-time custom fields that are required and empty or unreadable.
bool RequiredDatesPresent(CDefect& defect, CAXLookup& lookup, CAXString& text) {
    // Without field definitions nothing is required and the defect passes.
    const CAXFieldDefinitionList* definitions = lookup.m_fieldDefinitions.list;
    std::string names;
    for (int32_t i = 1; definitions != nullptr && i <= definitions->GetCount(); ++i) {
        // Only live, required date fields that belong to defects as a whole count; the rest is
        // passed over.
        const CAXFieldDefinition* field = definitions->GetDefinition(i);
        if (field == nullptr || field->IsDeleted() || field->m_EntityType != kEditDefect ||
            field->m_EntityRID != 0 || field->m_FieldType != kFieldTypeDate || field->m_Required == 0)
            continue;
        const char* value = defect.m_customValues.GetValueText(field->m_recordId);
        bool readable = value != nullptr && *value != '\0';
        if (readable) {
            // A date value is kept as its stamp.
            CNVDateTime parsed;
            // The stamp has to parse in the form that the field's option asks for, with or without
            // a time, and give a date that is set. A text that parses to an unset date counts as
            // missing.
            readable = parsed.ParseStamp(value, field->m_FieldOpts == kFieldOptsDateTime) && parsed.IsSet();
        }
        if (readable) continue;
        // The names are gathered so that the user sees all of them at once. With the fields Due
        // and Built missing, names becomes " Due, Built", and the leading blank separates it from
        // the colon of the message.
        names += names.empty() ? " " : ", ";
        names += field->m_ShortName.GetCString() != nullptr ? field->m_ShortName.GetCString() : "";
    }
    if (names.empty()) return true;
    text.Assign(("The following date or date/time field(s) are required and were empty or in an unrecognized "
                 "format:" +
                 names)
                    .c_str());
    return false;
}

// Every event of the copy inserted again in the workflow's order, the state
// and assignees worked out again, the first reported-by record copied up.
void RebuildEvents(CDefect& defect, const CDefectWorkflow& workflow) {
    std::vector<CNVEvent*> events;
    // Events are taken from the end, so removing one does not shift those still to be visited, and
    // each goes to the front of the vector. With three events the order taken is 3, 2, 1 and the
    // vector ends as 1, 2, 3. The pointers are used again below, so RemoveItems must leave the
    // events themselves alive.
    for (int32_t i = defect.m_events.GetCount(); i >= 1; --i) {
        events.insert(events.begin(), defect.m_events.GetEvent(i));
        defect.m_events.RemoveItems(1, i);
    }
    const uint8_t override = defect.m_viewFlag;
    // A defect that has no initial state yet gets the workflow's default. The state is then set
    // back to the initial one, so that replaying the events starts from the beginning and not from
    // the state they had already led to.
    if (defect.m_initialStateId == -1) defect.m_initialStateId = workflow.GetDefaultStateId();
    defect.m_stateId = defect.m_initialStateId;
    for (CNVEvent* event : events) defect.AddEvent(event, false, &workflow);
    // Put back because the replay is no change by the user and must not alter the flag.
    defect.m_viewFlag = override;
    defect.UpdateWorkflowState(workflow);
    defect.SyncFirstReportedBy();
}

}  // namespace

void HandleSaveEditDefectRequest(CAXUserSession& session, int32_t recordId, CAXRequestResponse& response) {
    // Failures are caught here and become a status on the response, so HandleSaveEditRecordRequest
    // carries on after this call: it sees the error, keeps the slot and still processes a web
    // session's notifications.
    try {
        auto* defect = SlotRecord<CDefect>(session, kEditDefect, recordId, response);
        if (defect == nullptr) return;
        CAmbrixDbCache* cache = CacheOrRefuse(session, response);
        if (cache == nullptr) return;
        {
            ScopedRead read(cache);
            // The events are put in the workflow's order before the checks, so that
            // DefectSaveAllowed judges the state that would be saved.
            RebuildEvents(*defect, cache->GetWorkflow());
        }
        if (!session.HasSecurityRight(recordId == -1 ? 1 : 3)) {
            response.SetStatus(kStatusRights);
            return;
        }
        {
            ScopedRead read(cache);
            // The checks below read field definitions and lists from the session's lookup, so it
            // is brought up to date under the same lock that guards them.
            if (!LookupRefreshed(session, cache, "Unable to add a defect event because the server was busy.",
                                 response))
                return;
            CAXLookup& lookup = session.GetLookup();
            CAXString text;
            if (!RequiredDatesPresent(*defect, lookup, text)) {
                response.SetStatus(kStatusInvalidData);
                response.SetMessageText(text.GetCString());
                return;
            }
            // Sets the status and text itself when it refuses, so returning is enough.
            if (!DefectSaveAllowed(session, cache->GetWorkflow(), *defect, SaveTextForm::kWeb, response)) return;
        }
        if (!TextsFit(session, cache, *defect, response)) return;
        int32_t savedId = -1;
        // Read before the save, since afterwards the record may carry the id it was given.
        const bool isNew = defect->GetRecordId() == -1;
        if (!ReportSaveResult(
                session, response,
                cache->SaveDefect(*defect, session.GetUserRecordId(), session.GetSessionId(), savedId)))
            return;
        // Only after a successful add, and only for users whose setting asks for it, the six main
        // values are noted for the next new defect. The order is the one that
        // HandleLoadEditDefectRequest reads; both lists and kRememberedCount have to change
        // together.
        if (isNew && session.GetDisplaySettings().afterAddAction == 1) {
            CAXRecordEditState& state = session.GetRecordEditState();
            const int32_t values[] = {defect->m_type,     defect->m_product,   defect->m_disposition,
                                      defect->m_priority, defect->m_component, defect->m_severity};
            for (int i = 0; i < CAXRecordEditState::kRememberedCount; ++i)
                state.m_rememberedDefectValues[i] = values[i];
            state.m_hasRememberedDefectValues = true;
        }
    } catch (const Busy&) {
        LogBusyText(session, "Unable to add a defect event because the server was busy.");
        response.SetStatus(kStatusBusy);
    } catch (...) {
        LogDefectException(session, "HandleSaveEditDefectRequest", "Saving", recordId);
        response.SetStatus(CAXUserSession::kStatusProcessingError);
    }
}

void HandleSaveEditUserRecordRequest(CAXUserSession& session, int32_t recordId, uint8_t flag,
                                     CAXRequestResponse& response) {
    // The slot's code decides between user and customer here, and the rights further down go by
    // the record's own IsCustomer flag.
    const int32_t code = session.GetEditCode();
    auto* user = IsPerson(code) ? SlotRecord<CUser>(session, code, recordId, response) : nullptr;
    if (user == nullptr) {
        response.SetStatus(kStatusNotEditing);
        return;
    }
    const bool customer = user->IsCustomer != 0;
    const ModeRights& rights = customer ? kCustomerRights : kUserRights;
    if (!session.HasSecurityRight(recordId == -1 ? rights.add : rights.edit)) {
        response.SetStatus(kStatusRights);
        return;
    }
    CAmbrixDbCache* cache = CacheOrRefuse(session, response);
    if (cache == nullptr) return;
    // Copied out because it is needed after the read lock ends, when the pointer to the stored
    // person may no longer be used.
    CAXString storedLogin;
    {
        ScopedRead read(cache);
        if (!LookupRefreshed(session, cache, "Unable to save a user record because the server was busy.",
                             response))
            return;
        // A new person has no stored form. A stored one that is missing from the cache, for
        // example deleted since the load, is answered as not found instead of being added again.
        const auto* stored =
            recordId == -1 ? nullptr : dynamic_cast<const CUser*>(cache->GetUsers().FindById(recordId));
        if (recordId != -1 && stored == nullptr) {
            response.SetStatus(kStatusNotFound);
            return;
        }
        if (stored != nullptr) storedLogin = stored->LoginName;
        CAXString why;
        // Adjusts the person in the slot as well as judging it, so validation, the text check and
        // the save that follow all see the corrected record.
        if (const uint8_t refused = CheckPersonChange(session, *cache, *user, stored, why); refused != 0) {
            response.SetStatus(refused);
            if (!why.IsEmpty()) response.SetMessageText(why.GetCString());
            return;
        }
        CAXString text;
        (void)flag;
        if (!user->Validate(text)) {
            response.SetStatus(kStatusInvalid);
            if (!text.IsEmpty()) response.SetMessageText(text.GetCString());
            return;
        }
    }
    if (!TextsFit(session, cache, *user, response)) return;
    if (user->IsGlobal != 0) {
        CAXString text;
        // The directory comes first and the project second: when the name is taken or the
        // directory refuses, the function returns before SaveUser, and the project's record stays
        // unchanged. The login check needs the stored name to tell a rename from an ordinary save.
        uint8_t status = CheckGlobalLoginFree(*user, storedLogin, text);
        if (status == 0) status = SaveGlobalUser(session, *user, text);
        if (status != 0) {
            response.SetStatus(status);
            response.SetMessageText(text.GetCString());
            return;
        }
    } else {
        user->LoginName.Empty();
        user->Password.Empty();
    }
    CAXRecordEditState& state = session.GetRecordEditState();
    bool valueSelection = false;
    // The note made at load time may be out of date, because the person can have logged on in the
    // meantime. So the sessions are searched once more, and valueSelection is true only when the
    // person had no session then and has none now. If the note is about someone else, it stays
    // false.
    if (state.m_lastEditedUserId == recordId && state.m_lastEditedUserNotLoggedIn) {
        auto* mgr = dynamic_cast<CAXUserSessionMgr*>(session.GetSessionRegistry());
        valueSelection = mgr == nullptr || mgr->FindUserSessionUsingUserRecordID(
                                               recordId, session.GetDatabaseId(), true, true, true) == 0;
    }
    int32_t savedId = -1;
    ReportSaveResult(session, response,
                     cache->SaveUser(*user, session.GetSessionId(), savedId, valueSelection));
    // Forgotten after the save whatever its result. The refusals above return earlier and keep the
    // note, so a corrected page can be sent again under the same conditions.
    state.m_lastEditedUserId = 0;
    state.m_lastEditedUserNotLoggedIn = false;
}

// The session's security reloaded from its user's group as the cache holds it.
void ReloadOwnSecurity(CAXUserSession& session, CAmbrixDbCache& cache) {
    // Takes its own read lock, because the group is read from the cache after the save has
    // finished. Without a user record the session is loaded with no group and an empty list of
    // denied rights.
    ScopedRead read(&cache);
    const CUser* self = session.GetUserRecord();
    const auto* own = self != nullptr
                          ? dynamic_cast<const CUserGroup*>(cache.GetUserGroups().FindById(self->idUsrGroup))
                          : nullptr;
    session.LoadSecurity(own, self != nullptr ? self->CommDenied.GetCString() : "");
}

void HandleSaveEditUserGroupRecordRequest(CAXUserSession& session, int32_t recordId,
                                          CAXRequestResponse& response) {
    SaveSlotRecord<CUserGroup>(session, kGroup, recordId, session.HasSecurityRight(recordId == -1 ? 9 : 11),
                               response, [&](CAmbrixDbCache& cache, CUserGroup& group, int32_t& savedId) {
                                   // A page read before another save of the group never
                                   // replaces it: refused here with its text (status 23).
                                   const int32_t id = group.GetRecordId();
                                   // A new group can replace nothing, so the check is skipped for
                                   // id -1. When it refuses, SaveMayReplace has already filled the
                                   // response, and the 0 returned here keeps ReportSaveResult from
                                   // being given an error of its own.
                                   if (id != -1 && !config_handlers::SaveMayReplace(
                                                       session, cache, response, kGroup, 0,
                                                       config_handlers::GroupForTexts(cache, id).c_str(), id))
                                       return int32_t{0};
                                   const int32_t result =
                                       cache.SaveUserGroup(group, session.GetSessionId(), savedId);
                                   // The session's own group may have changed.
                                   ReloadOwnSecurity(session, cache);
                                   return result;
                               });
}

void HandleSaveEditReportRecordRequest(CAXUserSession& session, int32_t recordId,
                                       CAXRequestResponse& response) {
    // Reports do not go through SaveSlotRecord because the style sheet and the charts have to be
    // dealt with between finding the record and checking lock and right; the checks that
    // SlotRecord would make are therefore spelled out here.
    CItemToTrack* record =
        session.GetEditCode() == kReport && session.GetEditingRecord(kReport, recordId) != nullptr
            ? session.GetEditingRecord(kReport, recordId)
            : nullptr;
    auto* report = dynamic_cast<CReport*>(record);
    if (report == nullptr) {
        response.SetStatus(kStatusNotEditing);
        return;
    }
    CAmbrixDbCache* cache = CacheOrRefuse(session, response);
    if (cache == nullptr) return;
    {
        ScopedRead read(cache);
        if (!LookupRefreshed(session, cache, "Unable to save a report record because the server was busy.",
                             response))
            return;
        // The page only chooses a style sheet by id. Its content is taken fresh from the cache's
        // sheets for this report type, so a sheet changed since the load is saved in its present
        // form; an id that is no longer there leaves the report without one.
        CStyleSheetList* sheets = cache->GetStyleSheets(report->GetReportType());
        const auto* sheet =
            sheets != nullptr
                ? dynamic_cast<const CStyleSheet*>(sheets->FindById(report->m_styleSheet.m_recordId))
                : nullptr;
        if (sheet != nullptr)
            report->m_styleSheet = *sheet;
        else
            report->m_styleSheet.Clear();
    }
    if (auto* graphing = dynamic_cast<CGraphingReport*>(report)) {
        const auto* distribution = dynamic_cast<CDistribReport*>(report);
        const auto* trend = dynamic_cast<CTrendReport*>(report);
        // Only distribution and trend reports have the option for totals; for another graphing
        // report this stays false and its charts are checked.
        const bool totals = (distribution != nullptr && distribution->m_includeTotals != 0) ||
                            (trend != nullptr && trend->m_includeTotals != 0);
        for (int32_t i = 1; !totals && i <= graphing->m_charts.GetCount(); ++i) {
            const CReportChart* chart = graphing->m_charts.GetChart(i);
            // Data fields 400 and 401 are accepted only with totals. Example: a trend report whose
            // m_includeTotals is 0 and whose second chart has field 401 stops at i = 2 with status
            // 105; with totals on, the loop does not run at all.
            if (chart != nullptr && (chart->m_dataFieldId == 400 || chart->m_dataFieldId == 401)) {
                response.SetStatus(kStatusReportChart);
                response.SetMessageText(
                    "&nbsp;&nbsp;&nbsp;You must select a value for the Data to Chart field.<br/>");
                return;
            }
        }
    }
    // The lock check that SlotRecord makes for the other kinds: a stored report needs the
    // session's lock, a new one does not.
    if (recordId != -1 && !session.IsEditLockHeld()) {
        response.SetStatus(kStatusNotEditing);
        return;
    }
    const bool own = report->m_owner == session.GetUserRecordId();
    const bool allowed = recordId == -1 ? session.HasSecurityRight(22)
                                        : session.HasSecurityRight(own ? 89 : 24) ||
                                              session.HasSecurityRight(89) || session.HasSecurityRight(24);
    if (!allowed) {
        response.SetStatus(kStatusRights);
        return;
    }
    if (!TextsFit(session, cache, *report, response)) return;
    int32_t savedId = -1;
    ReportSaveResult(session, response, cache->SaveReport(*report, session.GetSessionId(), savedId));
}

void HandleSaveEditSystemConfigRecordRequest(CAXUserSession& session, int32_t recordId,
                                             CAXRequestResponse& response) {
    // The rights 14 and 16 are the add and edit entries of kConfigRights, so loading and saving
    // ask for the same ones.
    SaveSlotRecord<CSystem>(session, kConfig, recordId, session.HasSecurityRight(recordId == -1 ? 14 : 16),
                            response, [&](CAmbrixDbCache& cache, CSystem& configuration, int32_t& savedId) {
                                return cache.SaveTestConfig(configuration, session.GetSessionId(), savedId);
                            });
}

void HandleSaveEditDefectFilterRecordRequest(CAXUserSession& session, int32_t recordId,
                                             CAXRequestResponse& response) {
    // A new filter needs right 18; for a stored one either 20 or 84 is enough.
    const bool allowed = recordId == -1 ? session.HasSecurityRight(18)
                                        : session.HasSecurityRight(20) || session.HasSecurityRight(84);
    SaveSlotRecord<CFilter>(session, kFilter, recordId, allowed, response,
                            [&](CAmbrixDbCache& cache, CFilter& filter, int32_t& savedId) {
                                return cache.SaveFilter(filter, session.GetSessionId(), savedId);
                            });
}

void HandleSaveEditToDoRecordRequest(CAXUserSession& session, int32_t recordId,
                                     CAXRequestResponse& response) {
    // Saves real tasks only. A defect opened from the workbook lies in the slot under the defect's
    // code, so SlotRecord answers status 7 if its save is sent as a task.
    SaveSlotRecord<CTask>(session, kTask, recordId, session.HasSecurityRight(recordId == -1 ? 42 : 44),
                          response, [&](CAmbrixDbCache& cache, CTask& task, int32_t& savedId) {
                              return cache.SaveTask(task, session.GetSessionId(), savedId);
                          });
}

// ====================================================================== 17

std::unique_ptr<CAXRequestResponse> HandleSaveEditRecordRequest(CAXUserSession& session,
                                                                CAXRequest& request) {
    const auto& in = static_cast<const CAXRequestSaveEditRecord&>(request);
    return Run<CAXRequestResponse>(
        "HandleSaveEditRecordRequest", nullptr, session, request, [&](CAXRequestResponse& response) {
            const int32_t id = in.m_value;
            // An unchanged record is not saved: no check runs, the answer is a success, and the
            // slot is emptied below as after a real save.
            if (session.GetHasEditRecordChanged()) {
                switch (in.m_kind) {
                    case kCustomer:
                    // Both person kinds share one save, which tells them apart by the slot's code
                    // and the record itself.
                    case kUser: HandleSaveEditUserRecordRequest(session, id, in.m_flag2, response); break;
                    case kEditDefect: HandleSaveEditDefectRequest(session, id, response); break;
                    case kFilter: HandleSaveEditDefectFilterRecordRequest(session, id, response); break;
                    case kReport: HandleSaveEditReportRecordRequest(session, id, response); break;
                    case kConfig: HandleSaveEditSystemConfigRecordRequest(session, id, response); break;
                    case kTask: HandleSaveEditToDoRecordRequest(session, id, response); break;
                    case kGroup: HandleSaveEditUserGroupRecordRequest(session, id, response); break;
                    default: response.SetStatus(kStatusNotFound); break;
                }
            }
            // After an error the record stays in the slot, so the user can correct the page and
            // save again without losing the other changes. Code 0 with a null record empties the
            // slot.
            if (!response.HasFlags(CAXRequest::kFlagError)) session.SetEditingRecord(0, nullptr);
            // Runs after errors too, so a web session picks up pending change notifications with
            // this request whether or not its own save went through.
            if (session.HasFlag(CAXSession::kFlagWeb)) session.ProcessChangeNotificationsForWebSession();
        });
}

// ====================================================================== registration

void RegisterRecordEditHandlers() {
    // Ties each request type to its handler. It must have run before a session is given such
    // requests.
    CAXUserSession::RegisterHandler(kAXTypeLoadEditDefect, HandleLoadEditDefectRequest);
    CAXUserSession::RegisterHandler(kAXTypeUpdateDefect, HandleUpdateDefectRequest);
    CAXUserSession::RegisterHandler(kAXTypeLoadEditUser, HandleLoadEditUserRequest);
    CAXUserSession::RegisterHandler(kAXTypeLoadEditCustomer, HandleLoadEditCustomerRequest);
    CAXUserSession::RegisterHandler(kAXTypeLoadEditUserGroup, HandleLoadEditUserGroupRequest);
    CAXUserSession::RegisterHandler(kAXTypeLoadEditSystemConfig, HandleLoadEditSystemConfigRequest);
    CAXUserSession::RegisterHandler(kAXTypeLoadEditToDo, HandleLoadEditToDoRequest);
    CAXUserSession::RegisterHandler(kAXTypeUpdateRecord, HandleUpdateRecordRequest);
    CAXUserSession::RegisterHandler(kAXTypeAddRemoveReportedBy, HandleAddRemoveReportedByRequest);
    CAXUserSession::RegisterHandler(kAXTypeCancelEditRecord, HandleCancelEditRecordRequest);
    CAXUserSession::RegisterHandler(kAXTypeSaveEditRecord, HandleSaveEditRecordRequest);
    // The related handler groups are registered from here as well, so one call at start-up covers
    // the items, display settings, batch operations, bulk changes, value lists and events.
    RegisterRecordItemHandlers();
    RegisterDisplaySettingsHandlers();
    RegisterRecordBatchHandlers();
    RegisterBulkChangeHandlers();
    RegisterValueListHandlers();
    RegisterEventSaveHandlers();
}
