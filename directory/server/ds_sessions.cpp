/*
 * Answers the requests of the directory server's two kinds of client, the admin program and the
 * product servers, and tracks which product servers are connected. A request enters through
 * HandleRequest, which turns an exception into an error response, and Dispatch picks the handler
 * by type. Handlers that change users check them in the shared cache under a read lock, let the
 * lock go and then save through the cache. The admin session goes by the rights it noted at logon,
 * the product-server session by rules on what such a server may change. The tracker has a mutex of
 * its own.
 */
#include "directory/server/ds_sessions.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "messages/directory/ds_messages.h"
#include "messages/directory/ds_password.h"
#include "directory/server/ds_xml.h"
#include "server/db/db_log.h"
#include "server/runtime/registry_settings.h"

namespace {

// The format must hold exactly one %s, which takes the address. Database and user go into the log
// entry beside the text and may be null.
void Activity(const char* format, const std::string& address, const char* database = nullptr,
              const char* user = nullptr) {
    CAXString text;
    text.Format(1024, format, address.c_str());
    DbLogMessage(kLogActivity, text.GetCString(), 0, database, user);
}

constexpr const char* kUnhandled = "Unhandled Request!.";
// The login name of the directory's built-in administrator.
constexpr const char* kBuiltInAdministrator = "Administrator";
// The directory rights text of a person who holds neither right.
constexpr const char* kNoDirectoryRights = "1,2";
constexpr const char* kReuseCurrent =
    "The current password cannot be reused.  Please select another password.";
constexpr auto kThreeHours = std::chrono::hours(3);

// Why an administrator's request was refused for want of a right (status 5).
constexpr const char* kNeedsFullAccessLog = "Only an administrator with full access may read or delete the server log.";
constexpr const char* kNeedsFullAccessOptions =
    "Only an administrator with full access may read or change the server options.";
constexpr const char* kNeedsUserRight = "You do not have the right to manage global users.";
constexpr const char* kProtectedUser =
    "Only an administrator with full access may change, inactivate, delete or give a new password to a user "
    "with full access.";
constexpr const char* kGrantFullAccess = "Only an administrator with full access may give a user full access.";
constexpr const char* kOwnRights = "Nobody can change their own directory server access.";
constexpr const char* kOwnInactivation = "You cannot inactivate your own account.";
constexpr const char* kOwnDeletion = "You cannot delete your own account.";

// The index counts from 1. If GetAt supplies no text the result stays empty, which callers have to
// be ready for.
CAXString DropdownText(const CAXDropdownData& data, int32_t index) {
    CAXString text;
    data.GetAt(index, nullptr, &text);
    return text;
}

}  // namespace

// ---------------------------------------------------------------- connected product servers

CDSConnectedProductTracker::CDSConnectedProductTracker(ax::platform::Clock* clock)
    : m_clock(clock != nullptr ? clock : &ax::platform::Clock::System()) {}

namespace {
// On true the mutex is held and the caller must take it over with std::adopt_lock, or it would
// never be released. After five seconds without the mutex the failure is logged and nothing is
// held.
bool LockList(std::timed_mutex& mutex) {
    if (mutex.try_lock_for(std::chrono::milliseconds(5000))) return true;
    DbLogMessage(kLogError, "Could not get lock on DSConnectedProductList mutex.", 0, nullptr, nullptr);
    return false;
}
}  // namespace

bool CDSConnectedProductTracker::AddConnectedProduct(const std::string& address, int16_t code) {
    // An address and a code make up one entry, so an older one for the same pair is removed first.
    // This has to happen before LockList below: DeleteConnectedProduct locks the same mutex, which
    // a thread cannot take twice.
    if (DeleteConnectedProduct(address, code, true))
        DbLogMessage(kLogActivity, "The directory server has removed a previous connection from this server.",
                     0, nullptr, nullptr);
    if (!LockList(m_mutex)) {
        DbLogMessage(kLogError, "Could not add connected product to the tracking list.", 0, nullptr, nullptr);
        return false;
    }
    std::lock_guard<std::timed_mutex> hold(m_mutex, std::adopt_lock);
    const auto now = m_clock->WallNow();
    // Both times start as now, so a new entry has the full three hours before it can expire.
    m_entries.push_back({address, code, now, now});
    return true;
}

bool CDSConnectedProductTracker::DeleteConnectedProduct(const std::string& address, int16_t code,
                                                        bool quiet) {
    // A lock that could not be had counts as not found. The warning is written after the mutex has
    // been released, and quiet suppresses it for callers to whom a missing entry is normal.
    bool found = false;
    if (LockList(m_mutex)) {
        std::lock_guard<std::timed_mutex> hold(m_mutex, std::adopt_lock);
        auto it = std::find_if(m_entries.begin(), m_entries.end(),
                               [&](const Entry& e) { return e.address == address && e.code == code; });
        if (it != m_entries.end()) {
            m_entries.erase(it);
            found = true;
        }
    }
    if (!found && !quiet)
        DbLogMessage(kLogWarning, "Could not delete connected product from the tracking list.", 0, nullptr,
                     nullptr);
    return found;
}

bool CDSConnectedProductTracker::UpdateConnectedProductTimeStamp(const std::string& address, int16_t code) {
    bool found = false;
    // False stands both for an unknown server and for a lock that timed out. HandleDSProductServer
    // answers either by asking the server to register again.
    if (LockList(m_mutex)) {
        std::lock_guard<std::timed_mutex> hold(m_mutex, std::adopt_lock);
        for (auto& e : m_entries) {
            if (e.address == address && e.code == code) {
                e.lastUpdate = m_clock->WallNow();
                found = true;
                break;
            }
        }
    }
    if (!found)
        DbLogMessage(kLogError,
                     "Could not modify a connected product's last update time in the tracking list.", 0,
                     nullptr, nullptr);
    return found;
}

void CDSConnectedProductTracker::CheckConnectedProductsForExpiration() {
    if (!LockList(m_mutex)) return;
    std::lock_guard<std::timed_mutex> hold(m_mutex, std::adopt_lock);
    // At 15:00 the limit is 12:00: an entry last updated at 11:59 is removed, one updated at
    // exactly 12:00 stays. If the lock cannot be had nothing is removed, and the next check does
    // it.
    const auto limit = m_clock->WallNow() - kThreeHours;
    m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(),
                                   [&](const Entry& e) { return e.lastUpdate < limit; }),
                    m_entries.end());
}

size_t CDSConnectedProductTracker::Count() const {
    // Waits for the mutex without a time limit, unlike the methods that go through LockList.
    std::lock_guard<std::timed_mutex> hold(m_mutex);
    return m_entries.size();
}

// ---------------------------------------------------------------- session base

CDSSession::CDSSession(const CDSSessionContext& context, uint32_t flags, const char* name)
    : m_context(context), m_cache(*context.cache) {
    SetFlags(flags);
    SetUserName(name);
}

// Turns a result of SaveUser into the status for the client and fills in the matching text.
// Trouble with a login name or a person's name gives 23, whatever else went wrong gives 12, and
// success empties the text.
uint8_t CDSSession::GetSaveResultText(int32_t result, CAXString& text) {
    switch (result) {
        case kDSSaveOk: text.Empty(); return 0;
        case kDSLoginInUse:
            text.Assign(
                "The specified username is already in use by another user or customer.  Please enter a "
                "unique username.");
            return 23;
        case kDSNameMissing:
            text.Assign("The Name field is a required field.  Please enter a unique name.");
            return 23;
        case kDSNameInUse:
            text.Assign(
                "A user or customer already exists with the same first and last name.  Please enter a unique "
                "name.");
            return 23;
        case kDSLoginMissing: text.Assign("A username must be specified."); return 23;
        default: text.Assign("General error in saving result."); return 12;
    }
}

// Builds an answer without data of its own. The header is copied from the request, and a null text
// leaves the message unset.
std::unique_ptr<CAXRequestResponse> CDSSession::Plain(const CAXRequest& request, uint8_t status,
                                                      const char* text) {
    auto response = std::make_unique<CAXRequestResponse>();
    response->CopyHeaderFrom(request);
    response->SetStatus(status);
    if (text != nullptr) response->SetMessageText(text);
    return response;
}

// Shared by the admin's (2076) and the product servers' (2077) password change.
// ownRecordOnly: a record id the change is limited to (0: any user).
std::unique_ptr<CAXRequestResponse> CDSSession::ChangePassword(const CAXRequest& request,
                                                               const CAXString& login,
                                                               const CAXString& password,
                                                               int32_t ownRecordOnly,
                                                               const CAXString* oldPassword) {
    // The change is made on a clone, so the cached user, which other threads may be reading, is
    // not touched. The block ends the read lock before SaveUser is called.
    std::unique_ptr<CNVUser> clone;
    {
        CDSDbCacheLock lock(&m_cache);
        if (!lock.ObtainReadLock()) return Plain(request, 106);
        const CNVUser* user = m_cache.Users().FindByLoginName(login);
        if (user == nullptr) return Plain(request, 16);
        // With a limit of 12 a request for the user with record 15 is refused; with 0 this check
        // does not apply. It comes before the password checks, so a refused caller learns nothing
        // from them.
        if (ownRecordOnly != 0 && user->m_recordId != ownRecordOnly)
            return Plain(request, 5, "You may change only your own password.");
        // Whoever holds the communication password must still know the
        // user's password to change it.
        if (oldPassword != nullptr && !VerifyPassword(oldPassword->GetCString(), user->Password.GetCString())) {
            CAXString text;
            text.Format(1024,
                        "A password change for the user %s requested from [%s] was refused because the "
                        "original password did not match.",
                        login.GetCString(), GetClientAddress().c_str());
            DbLogMessage(kLogActivity, text.GetCString(), 0, nullptr, nullptr);
            return Plain(request, 4, kOriginalPasswordMismatchText);
        }
        clone.reset(static_cast<CNVUser*>(user->Clone()));
        if (!clone) return Plain(request, 16);
        // Stored passwords compare without regard to case, so the same text in
        // another case is the current password too.
        if (VerifyPassword(password.GetCString(), clone->Password.GetCString()))
            return Plain(request, 148, kReuseCurrent);
        CAXString message;
        // The rules are checked on the clone while the lock is still held, because the options
        // they come from are read out of the cache as well.
        if (!ValidateUserPassword(*clone, password.GetCString(), m_cache.Options().m_passwordRules, message))
            return Plain(request, 4, message.GetCString());
    }
    clone->Password = password;
    if (m_cache.SaveUser(clone.get(), nullptr) != kDSSaveOk) return Plain(request, 12);
    return Plain(request, 0);
}

// ---------------------------------------------------------------- admin session

CDSAdminSession::CDSAdminSession(const CDSSessionContext& context)
    : CDSSession(context, 0x20000000, "Admin Session Not Logged In") {}

CDSAdminSession::~CDSAdminSession() {
    DropExportFile();
}

// Clearing the path makes a second call do nothing. Without it a later call could remove another
// file that had since been given the same name.
void CDSAdminSession::DropExportFile() {
    if (!m_exportPath.empty()) ::unlink(m_exportPath.c_str());
    m_exportPath.clear();
}

// One place catches whatever a handler throws, so a failed request still gets an answer and the
// session goes on. The request type is logged as the error number, which tells which handler was
// at work.
std::unique_ptr<CAXRequestResponse> CDSAdminSession::HandleRequest(CAXRequest& request) {
    TouchLastRequest();
    // The previous export's file has been sent by now.
    DropExportFile();
    try {
        return Dispatch(request);
    } catch (...) {
        DbLogMessage(kLogError, "An exception occurred in CDSAdminSession::HandleRequest", request.GetType(),
                     "", GetUserName().c_str());
        return Plain(request, 16, "Exception Occurred While Processing Request");
    }
}

std::unique_ptr<CAXRequestResponse> CDSAdminSession::Dispatch(CAXRequest& request) {
    const uint16_t type = request.GetType();
    // Before logon the logon itself and type 3 are served; the rest is turned down here, before a
    // right is looked at.
    if (!IsLoggedOn()) {
        if (type == 3) return Plain(request, 0);
        if (type == kDSAdminLogon) return HandleDSAdminLogon(request);
        if (type == 1) return Plain(request, 16, kUnhandled);
        return Plain(request, 5, "Session not logged in.");
    }
    // What the admin program offers each kind of administrator, checked here
    // as well: options and the log need full rights, users the user right.
    const bool full = m_rights == CDSAdminRights::Full;
    const bool users = full || m_rights == CDSAdminRights::UsersOnly;
    switch (type) {
        case kDSAdminLogon: return Plain(request, 5, "Admin Session already logged in.");
        case 3: return Plain(request, 0);
        case kDSAdminLogoff: return HandleDSAdminLogoff(request);
        case kDSAdminLogList: return full ? HandleDSAdminLogList(request) : Plain(request, 5, kNeedsFullAccessLog);
        case kDSAdminDeleteLog:
            return full ? HandleDSAdminDeleteLog(request) : Plain(request, 5, kNeedsFullAccessLog);
        case kDSAdminServerDbOptions:
            return full ? HandleDSAdminServerDbOptions(request) : Plain(request, 5, kNeedsFullAccessOptions);
        case kDSAdminSaveServerDbOptions:
            return full ? HandleDSAdminSaveServerDbOptions(request) : Plain(request, 5, kNeedsFullAccessOptions);
        case kDSAdminAddEditUser:
            return users ? HandleDSAdminAddEditUser(request) : Plain(request, 5, kNeedsUserRight);
        case kDSAdminDeleteUser: return users ? HandleDSAdminDeleteUser(request) : Plain(request, 5, kNeedsUserRight);
        // The user list is open to each administrator who is logged on. Export and password change
        // do their own checks in their handlers, since there the answer depends on more than the
        // kind of administrator.
        case kDSAdminUserList: return HandleDSAdminUserList(request);
        case kDSAdminExportRecords: return HandleDSAdminExportRecords(request);
        case kDSAdminImportXMLFile: return HandleImportXMLFile(request);
        case kDSChangePassword: return HandleDSAdminChangePassword(request);
        default: return Plain(request, 16, kUnhandled);
    }
}

// The checks run in a fixed order and the first that fails sets the status: lock 22, name 3,
// inactive 108, password 4, no directory right 135, expired password 148. The right is looked at
// after the password, so that the explanation about missing permission goes to someone who knew
// the password. Record id and rights are stored only when all of them pass.
std::unique_ptr<CAXRequestResponse> CDSAdminSession::HandleDSAdminLogon(CAXRequest& request) {
    auto* logon = dynamic_cast<CDSRequestAdminLogon*>(&request);
    if (logon == nullptr) return Plain(request, 16, kUnhandled);
    auto response = Response<CDSRequestAdminLogonResp>(request);
    const std::string address = GetClientAddress();
    uint8_t status = 0;
    {
        CDSDbCacheLock lock(&m_cache);
        if (!lock.ObtainReadLock()) {
            Activity("An attempt to logon from Directory Server Admin Utility at [%s] failed because the "
                     "user failed "
                     "locking database.",
                     address, kDirectoryDbLogName, logon->m_loginName.GetCString());
            status = 22;
        } else if (const CNVUser* user = m_cache.Users().FindByLoginName(logon->m_loginName);
                   user == nullptr) {
            Activity(
                "An attempt to logon from Directory Server Admin Utility at [%s] failed due to an invalid "
                "username.",
                address);
            status = 3;
        } else if (!user->Enabled) {
            Activity(
                "An attempt to logon from Directory Server Admin Utility at [%s] failed because the user was "
                "inactive.",
                address);
            status = 108;
        } else if (!VerifyPassword(logon->m_password.GetCString(), user->Password.GetCString())) {
            Activity(
                "An attempt to logon from Directory Server Admin Utility at [%s] failed due to an invalid "
                "password.",
                address);
            status = 4;
        } else if (user->CommDenied.CompareText("1,2") == 0) {
            Activity(
                "An attempt to logon from Directory Server Admin Utility at [%s] failed due to an invalid "
                "username.",
                address, kDirectoryDbLogName, logon->m_loginName.GetCString());
            response->SetMessageText(
                "You do not have permission to log in to the directory server admin utility.");
            status = 135;
        } else {
            CNVDateTime now;
            now.SetNowUtc();
            // Applies only if the request asks for it. An expired password leaves record id and
            // rights unset, although name and password were correct.
            if (logon->m_checkExpiry && IsPasswordExpired(*user, m_cache.Options().m_passwordRules, now)) {
                status = 148;
            } else {
                SetUserRecordId(user->m_recordId);
                // CommDenied lists what is denied, so an empty text means full rights. "2" leaves
                // the right to manage users, and "1,2" was turned away above. Another text, such
                // as "1", gets in with None, which allows little beyond the user list and a change
                // of one's own password.
                const bool full = user->CommDenied.IsEmpty();
                const bool usersOnly = user->CommDenied.CompareText("2") == 0;
                m_exportImportRight = full || usersOnly ? 1 : 0;
                m_rights = full        ? CDSAdminRights::Full
                           : usersOnly ? CDSAdminRights::UsersOnly
                                       : CDSAdminRights::None;
            }
        }
    }
    response->SetStatus(status);
    // Names the session once the logon has succeeded; after a failed attempt it keeps the name it
    // had.
    if (status == 0) {
        SetUserName(logon->m_loginName.GetCString());
        m_loginName = logon->m_loginName;
    }
    return response;
}

std::unique_ptr<CAXRequestResponse> CDSAdminSession::HandleDSAdminLogoff(CAXRequest& request) {
    SetUserName("Admin Session Logged Out");
    return Plain(request, 0);
}

std::unique_ptr<CAXRequestResponse> CDSAdminSession::HandleDSAdminUserList(CAXRequest& request) {
    auto response = Response<CDSRequestAdminUserListResp>(request);
    CDSDbCacheLock lock(&m_cache);
    if (!lock.ObtainReadLock()) {
        response->SetStatus(22);
        return response;
    }
    // The administrator learns whether a password is empty (the default
    // Administrator's is), never what a password is.
    auto list = m_cache.CopyUsersForClient(true);
    if (!list) {
        response->SetStatus(16);
        return response;
    }
    // The list is a copy made under the lock, and release hands it to the response. The response
    // can therefore be sent after the lock is gone.
    response->m_users.Set(list.release(), true);
    return response;
}

// Returns the reason for a refusal, or null if the change may go ahead. It looks at one thing,
// whether the stored user has full access while this administrator has not. Null is therefore no
// proof of the right to manage users, which the callers have to settle separately.
const char* CDSAdminSession::RefusalOfChange(const CNVUser* stored) const {
    if (m_rights == CDSAdminRights::Full || stored == nullptr) return nullptr;
    return stored->CommDenied.IsEmpty() ? kProtectedUser : nullptr;
}

std::unique_ptr<CAXRequestResponse> CDSAdminSession::HandleDSAdminAddEditUser(CAXRequest& request) {
    auto* edit = dynamic_cast<CDSRequestAdminAddEditUser*>(&request);
    if (edit == nullptr || edit->m_user.Get() == nullptr) return Plain(request, 16);
    CNVUser& user = *edit->m_user.Get();
    {
        CDSDbCacheLock lock(&m_cache);
        if (!lock.ObtainReadLock()) return Plain(request, 22);
        const CNVUser* match = m_cache.Users().FindByLoginName(user.LoginName);
        // The record id is taken from the user with this login name, and the one sent is
        // overwritten. The checks below thus look at the same record that is saved later; -1 makes
        // it a new user.
        user.m_recordId = match != nullptr ? match->m_recordId : -1;
        // The admin program's rules, held here too: a user with full access
        // is changed and full access given only by a full administrator, and
        // nobody changes their own access or inactivates themselves.
        if (const char* refusal = RefusalOfChange(match)) return Plain(request, 5, refusal);
        // Compares record ids, as the login name of the session is just the text typed at logon.
        const bool own = match != nullptr && match->m_recordId == GetUserRecordId();
        if (own && user.CommDenied.Compare(match->CommDenied) != 0) return Plain(request, 5, kOwnRights);
        if (own && !user.Enabled) return Plain(request, 5, kOwnInactivation);
        if (m_rights != CDSAdminRights::Full && user.CommDenied.IsEmpty())
            return Plain(request, 5, kGrantFullAccess);
        // A new password, an empty one too, is held to the rules, the reuse
        // rules with the stored history (a client's record carries none).
        if (!user.HasUnchangedPassword() &&
            !(match && VerifyPassword(user.Password.GetCString(), match->Password.GetCString()))) {
            std::unique_ptr<CNVUser> checked(match != nullptr ? static_cast<CNVUser*>(match->Clone()) : new CNVUser());
            if (!checked) return Plain(request, 16);
            checked->LoginName = user.LoginName;
            checked->FirstName = user.FirstName;
            checked->LastName = user.LastName;
            CAXString message;
            if (!ValidateUserPassword(*checked, user.Password.GetCString(), m_cache.Options().m_passwordRules,
                                      message))
                return Plain(request, 4, message.GetCString());
        }
    }
    auto response = Response<CDSRequestAdminAddEditUserResp>(request);
    int32_t id = -1;
    // Called after the block above, with the read lock released. SaveUser gives the id back
    // through its second argument, which is how the client learns the number of a new user.
    if (m_cache.SaveUser(&user, &id) != kDSSaveOk) {
        response->SetStatus(16);
        return response;
    }
    response->m_recordId = id;
    return response;
}

std::unique_ptr<CAXRequestResponse> CDSAdminSession::HandleDSAdminDeleteUser(CAXRequest& request) {
    auto* del = dynamic_cast<CDSRequestAdminDeleteUser*>(&request);
    if (del == nullptr) return Plain(request, 16);
    // Compared with the record id noted at logon, before the cache is looked at, so it holds for
    // full administrators too.
    if (del->m_recordId == GetUserRecordId()) return Plain(request, 5, kOwnDeletion);
    {
        CDSDbCacheLock lock(&m_cache);
        if (!lock.ObtainReadLock()) return Plain(request, 22);
        // Searches by record id, since the request carries no login name. If no record matches,
        // the loop ends without a refusal and DeleteUser decides the outcome.
        for (int32_t i = 1; i <= m_cache.Users().GetCount(); ++i) {
            const CNVUser* user = m_cache.Users().GetUser(i);
            if (user == nullptr || user->m_recordId != del->m_recordId) continue;
            if (const char* refusal = RefusalOfChange(user)) return Plain(request, 5, refusal);
        }
    }
    return Plain(request, m_cache.DeleteUser(del->m_recordId, GetUserRecordId()) == kDSSaveOk ? 0 : 16);
}

std::unique_ptr<CAXRequestResponse> CDSAdminSession::HandleDSAdminChangePassword(CAXRequest& request) {
    auto* change = dynamic_cast<CDSRequestChangePassword*>(&request);
    if (change == nullptr) return Plain(request, 16);
    // Without the user right an administrator changes only their own
    // password; with it alone, not that of a user with full access.
    if (m_rights == CDSAdminRights::UsersOnly) {
        CDSDbCacheLock lock(&m_cache);
        if (!lock.ObtainReadLock()) return Plain(request, 22);
        const CNVUser* user = m_cache.Users().FindByLoginName(change->m_loginName);
        if (user != nullptr && user->m_recordId != GetUserRecordId())
            if (const char* refusal = RefusalOfChange(user)) return Plain(request, 5, refusal);
    }
    // Zero lifts the limit in ChangePassword. An administrator without rights passes their own id,
    // so with record 7 a request for the user with record 9 gets status 5. No old password is
    // asked for on this path.
    const int32_t only = m_rights == CDSAdminRights::None ? GetUserRecordId() : 0;
    return ChangePassword(request, change->m_loginName, change->m_newPassword, only);
}

std::unique_ptr<CAXRequestResponse> CDSAdminSession::HandleDSAdminServerDbOptions(CAXRequest& request) {
    auto response = Response<CDSRequestAdminServerDbOptionsResp>(request);
    auto options = std::make_unique<CDSDbOptions>();
    if (!m_cache.ReadDSDbOptions(*options)) {
        response->SetStatus(22);
        return response;
    }
    CAXRegistry registry(kDirectoryRegistryKey);
    registry.Open();
    std::string port;
    // The port shown is the one in the registry and not the one in the options table.
    // RebootServerPort comes first because that is where the save below puts a new port, so the
    // administrator sees the value just saved. If neither value exists, 5100 is shown.
    if (!registry.GetValue("RebootServerPort", port) && !registry.GetValue("ServerPort", port)) port.clear();
    options->m_port = port.empty() ? 5100 : static_cast<uint16_t>(std::strtoul(port.c_str(), nullptr, 10));
    response->m_options.Set(options.release(), true);
    // 1 names a Windows NT server; this one runs on Unix and writes its
    // event log to the system log, which the admin program says as 2.
    response->m_platformFlag = 2;
    return response;
}

std::unique_ptr<CAXRequestResponse> CDSAdminSession::HandleDSAdminSaveServerDbOptions(CAXRequest& request) {
    auto* save = dynamic_cast<CDSRequestAdminSaveServerDbOptions*>(&request);
    if (save == nullptr || save->m_options.Get() == nullptr) return Plain(request, 16);
    // The options are saved first and the port goes to the registry afterwards. Status 26
    // therefore means that the options are already stored and just the registry value is missing.
    if (m_cache.SaveDSDbOptions(*save->m_options.Get()) != kDSSaveOk) return Plain(request, 16);
    CAXRegistry registry(kDirectoryRegistryKey);
    registry.Open();
    if (!registry.SetValue("RebootServerPort", std::to_string(save->m_options.Get()->m_port)))
        return Plain(request, 26, registry.GetErrorText().c_str());
    return Plain(request, 0);
}

std::unique_ptr<CAXRequestResponse> CDSAdminSession::HandleDSAdminLogList(CAXRequest& request) {
    auto response = Response<CDSRequestAdminLogListResp>(request);
    auto list = std::make_unique<CDSLogMessageList>();
    // Read straight from the database: the log entries are not part of the cache, so no cache lock
    // is taken.
    if (!m_cache.Database().ReadAllLogMessagesIntoList(*list)) {
        response->SetStatus(255);
        return response;
    }
    response->m_list.Set(list.release(), true);
    return response;
}

std::unique_ptr<CAXRequestResponse> CDSAdminSession::HandleDSAdminDeleteLog(CAXRequest& request) {
    auto* del = dynamic_cast<CDSRequestAdminDeleteLog*>(&request);
    if (del == nullptr) return Plain(request, 16);
    // With m_deleteAll the date is not looked at. Otherwise entries up to and including the limit
    // go, and an unset date makes the call fail, which gives status 16.
    const bool ok = del->m_deleteAll ? m_cache.Database().DeleteAllLogMessages()
                                     : m_cache.Database().DeleteLogMessagesUpToDate(del->m_limit);
    return Plain(request, ok ? 0 : 16);
}

std::unique_ptr<CAXRequestResponse> CDSAdminSession::HandleDSAdminExportRecords(CAXRequest& request) {
    auto* exportRequest = dynamic_cast<CDSRequestAdminExportRecords*>(&request);
    if (exportRequest == nullptr) return Plain(request, 16);
    if (!m_exportImportRight) return Plain(request, 5);
    auto response = Response<CDSRequestAdminExportRecordsResp>(request);
    // Held until the method returns, because the output file reads the cached users themselves
    // while it writes and not a copy of them.
    CDSDbCacheLock lock(&m_cache);
    if (!lock.ObtainReadLock()) {
        response->SetStatus(106);
        return response;
    }
    const char* tmp = std::getenv("TMPDIR");
    std::string path = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/dsexportXXXXXX";
    // mkstemp replaces the six X in place, hence data() on a string that can be changed. It
    // creates and opens the file in one step, so no other process can take the name in between.
    const int fd = ::mkstemp(path.data());
    if (fd < 0) {
        response->SetStatus(16);
        response->SetMessageText("Error generating temp file name.");
        return response;
    }
    FILE* file = ::fdopen(fd, "wb");
    if (file == nullptr) {
        ::close(fd);
        ::unlink(path.c_str());
        response->SetStatus(16);
        response->SetMessageText("Error opening temp file.");
        return response;
    }
    int32_t written = 0;
    // An exception must not leave this method before the file is closed and removed. It is turned
    // into -1, which takes the same way out as an empty export. The block also ends the life of
    // the output object before the file under it is closed.
    try {
        // An administrator of users alone exports the users it may change:
        // never a full administrator, whose password hash it must not carry off.
        CDSXMLOutputFile out(file, m_cache.Users(), exportRequest->m_scramblePasswords != 0,
                             [this](const CNVUser& user) { return RefusalOfChange(&user) == nullptr; });
        out.WriteProlog();
        written = out.WriteUsers();
        out.WriteEnd();
    } catch (...) {
        written = -1;
    }
    std::fclose(file);
    // Zero users is reported as an error as well, with its own text, and the file with nothing but
    // prolog and end is removed.
    if (written <= 0) {
        ::unlink(path.c_str());
        response->SetStatus(16);
        response->SetMessageText(written == 0
                                     ? "There were no records to export."
                                     : "An error occurred while processing the export record request.");
        return response;
    }
    response->SetFileName("DirectoryExport.xml");
    response->SetLocalPath(path.c_str());
    // The response names the file but does not contain it, so it has to outlive this call. The
    // next request or the end of the session removes it.
    m_exportPath = path;
    return response;
}

std::unique_ptr<CAXRequestResponse> CDSAdminSession::HandleImportXMLFile(CAXRequest& request) {
    auto* import = dynamic_cast<CDSRequestAdminImportXMLFile*>(&request);
    if (import == nullptr) return Plain(request, 16);
    // The right to import is handed on instead of being checked here, together with the wish to
    // validate only. An empty local path is passed as null, and the error texts collected go back
    // with the status.
    const CDSXmlImportResult result =
        ImportXMLFile(m_cache, m_context.programFolder, import->GetFileName().GetCString(),
                      import->GetLocalPath().IsEmpty() ? nullptr : import->GetLocalPath().GetCString(),
                      import->m_validateOnly != 0, m_exportImportRight != 0, m_context.sendStatus);
    return Plain(request, result.status, result.errors.IsEmpty() ? nullptr : result.errors.GetCString());
}

// ---------------------------------------------------------------- product-server session

CDSServerSession::CDSServerSession(const CDSSessionContext& context)
    : CDSSession(context, 0x1000000, "Server Session Not Logged In") {}

std::unique_ptr<CAXRequestResponse> CDSServerSession::HandleRequest(CAXRequest& request) {
    TouchLastRequest();
    try {
        auto response = Dispatch(request);
        // A null response from Dispatch stands for a type it does not know or a request object
        // that does not fit its type. Handlers may therefore return nullptr, and the client still
        // gets an answer.
        return response ? std::move(response) : Plain(request, 16, kUnhandled);
    } catch (...) {
        DbLogMessage(kLogError, "An exception occurred in CDSServerSession::HandleRequest", request.GetType(),
                     "", GetUserName().c_str());
        return Plain(request, 16, "Exception Occurred While Processing Request");
    }
}

std::unique_ptr<CAXRequestResponse> CDSServerSession::Dispatch(CAXRequest& request) {
    switch (request.GetType()) {
        case 3: return Plain(request, 0);
        case kDSServerLogon: return HandleDSServerLogon(request);
        case kDSSaveUser: return HandleDSSaveUser(request);
        case kDSAXAdminLogon: return HandleLogon(request, true);
        case kDSUserLogon: return HandleLogon(request, false);
        case kDSGetUserList: return HandleDSGetUserList(request);
        case kDSChangeActivation: return HandleDSChangeActivation(request);
        case kDSUserLogoff: return HandleDSUserLogoff(request);
        case kDSProductServerStartup:
        case kDSProductServerShutdown:
        case kDSUpdateProductServer: return HandleDSProductServer(request);
        case kDSCheckUserName: return HandleDSCheckUserName(request);
        // Shares ChangePassword with the admin session, but passes the old password, which must
        // then match, and 0, so the change is not limited to one record.
        case kDSProductUserChangePassword: {
            auto* change = dynamic_cast<CDSRequestProductUserChangePassword*>(&request);
            if (change == nullptr) return nullptr;
            return ChangePassword(request, change->m_loginName, change->m_newPassword, 0,
                                  &change->m_oldPassword);
        }
        case kDSGetUpdateTimeStamp: return HandleDSGetUpdateTimeStamp(request);
        default: return nullptr;
    }
}

std::unique_ptr<CAXRequestResponse> CDSServerSession::HandleDSServerLogon(CAXRequest& request) {
    auto* logon = dynamic_cast<CDSRequestServerLogon*>(&request);
    if (logon == nullptr) return Plain(request, 16, kUnhandled);
    auto response = Response<CDSRequestServerLogonResp>(request);
    CDSDbOptions options;
    // An options read that fails, an empty stored password and a wrong one all end in the same
    // answer and the same log entry.
    const bool read = m_cache.ReadDSDbOptions(options);
    // An empty communication password would let anyone in as a product server.
    if (!read || options.m_commPassword.IsEmpty() ||
        options.m_commPassword.Compare(logon->m_commPassword, true) != 0) {
        Activity("A Norvane Server at [%s] attempted to log into a database with an invalid password.",
                 GetClientAddress());
        response->SetStatus(4);
    }
    m_cache.GetUpdateTimeStamp(response->m_timeStamp);
    return response;
}

std::unique_ptr<CAXRequestResponse> CDSServerSession::HandleDSSaveUser(CAXRequest& request) {
    auto* save = dynamic_cast<CDSRequestSaveUser*>(&request);
    if (save == nullptr || save->m_user.Get() == nullptr) return Plain(request, 16);
    CNVUser& user = *save->m_user.Get();
    // A product server creates users and changes those of its projects; what
    // makes a directory administrator is the directory's own administration's.
    const bool builtIn = user.LoginName.CompareText(kBuiltInAdministrator, true) == 0;
    // Turned away before the cache is consulted: the directory makes its Administrator itself, so
    // a request to create one is wrong whatever the cache holds.
    if (builtIn && (save->m_newRecord || user.m_recordId == -1))
        return Plain(request, 5, "A product server cannot change the directory's Administrator.");
    bool matched = false;
    {
        CDSDbCacheLock lock(&m_cache);
        if (!lock.ObtainReadLock()) return Plain(request, 106);
        if (builtIn) {
            // The Administrator's person data (names, addresses, phone
            // numbers, notes) are what its projects keep of it; its password,
            // rights, login name and activation stay the directory's.
            const CNVUser* stored = m_cache.Users().FindByLoginName(user.LoginName);
            if (stored == nullptr)
                return Plain(request, 5, "A product server cannot change the directory's Administrator.");
            // This must come before SetUnchangedPassword below; after that call the record counts
            // as unchanged and a differing password would no longer be noticed. Sending the
            // current password is accepted, as it changes nothing.
            if (!user.HasUnchangedPassword() &&
                !VerifyPassword(user.Password.GetCString(), stored->Password.GetCString()))
                return Plain(request, 5, "A product server cannot change a directory administrator's password.");
            user.LoginName = stored->LoginName;
            user.SetUnchangedPassword();
            user.Enabled = stored->Enabled;
            user.PwdMustChg = stored->PwdMustChg;
            user.dtPwdChg = stored->dtPwdChg;
            user.IsLDAP = stored->IsLDAP;
            user.IsCustomer = 0;
        }
        // Decides whether the password is held to the rules. A new user with an empty password who
        // must change it anyway is let through: id -1, empty and PwdMustChg set gives false. The
        // same user without PwdMustChg is tested.
        bool test = !(user.m_recordId == -1 && user.Password.IsEmpty() && user.PwdMustChg);
        // An id of -1 means new even if the flag says otherwise, so that a login name already
        // taken is refused in the loop below.
        if (user.m_recordId == -1) save->m_newRecord = 1;
        // Nobody is made a directory administrator through a product server.
        user.CommDenied.Assign(kNoDirectoryRights);
        // The rights were just set to none; a match puts the stored ones back, so what the request
        // said about them has no effect either way. The loop ends at the first user with this
        // login name.
        for (int32_t i = 1; i <= m_cache.Users().GetCount(); ++i) {
            const CNVUser* cached = m_cache.Users().GetUser(i);
            if (cached == nullptr || cached->LoginName.Compare(user.LoginName) != 0) continue;
            // A password marked unchanged counts as the same one, otherwise it is verified against
            // the stored hash. Either way it need not pass the rules again, which may have been
            // tightened since it was chosen.
            const bool samePassword = user.HasUnchangedPassword() ||
                                      VerifyPassword(user.Password.GetCString(), cached->Password.GetCString());
            if (samePassword) test = false;
            if (save->m_newRecord)
                return Plain(
                    request, 86,
                    "The specified username is already in use by another user or customer.  Please enter a "
                    "unique username.");
            // Stored rights other than "1,2" mean that this user holds some directory right. Other
            // data may still be changed, but not the password, since with a new one the product
            // server could log on as that administrator.
            if (cached->CommDenied.CompareText(kNoDirectoryRights) != 0 && !samePassword)
                return Plain(request, 5, "A product server cannot change a directory administrator's password.");
            user.CommDenied = cached->CommDenied;
            // The id comes from the cached record, so a wrong id in the request cannot lead the
            // save to another user.
            user.m_recordId = cached->m_recordId;
            // When the password was changed and when the user last logged
            // off are the directory's own to note (a changed password sets
            // the date as it is stored), never a product server's to send.
            user.dtPwdChg = cached->dtPwdChg;
            user.dateLogout = cached->dateLogout;
            matched = true;
            break;
        }
        // For a new user the server sets the dates itself: the password counts as changed now, and
        // there has been no logoff yet.
        if (!matched) {
            user.dtPwdChg.SetNowUtc();
            user.dateLogout.Clear();
        }
        // Stands after the loop, so that it covers new and matched users alike.
        if (user.HasUnchangedPassword()) test = false;
        CAXString message;
        if (test && !ValidateUserPassword(user, user.Password.GetCString(), m_cache.Options().m_passwordRules,
                                          message))
            return Plain(request, 4, message.GetCString());
    }
    // An id sent along with an unknown login name is not used: the record is saved as a new user
    // and cannot overwrite the one that has that id.
    if (!matched) user.m_recordId = -1;
    int32_t id = -1;
    // The lock was released at the end of the block above. SaveUser runs its own checks, and
    // GetSaveResultText turns a refusal, such as a full name already in use, into a status and a
    // text.
    const int32_t result = m_cache.SaveUser(&user, &id);
    if (result != kDSSaveOk) {
        CAXString text;
        const uint8_t status = GetSaveResultText(result, text);
        return Plain(request, status, text.GetCString());
    }
    auto response = Response<CDSRequestSaveUserResp>(request);
    // The lock is taken again and the user looked up by the id just returned, so that the client
    // receives what was stored and not what it sent.
    CDSDbCacheLock lock(&m_cache);
    const CNVUser* saved = nullptr;
    if (lock.ObtainReadLock()) {
        for (int32_t i = 1; i <= m_cache.Users().GetCount() && saved == nullptr; ++i)
            if (m_cache.Users().GetUser(i) && m_cache.Users().GetUser(i)->m_recordId == id)
                saved = m_cache.Users().GetUser(i);
    }
    // Status 16 does not mean that the save failed: it has been done by now, and what could not be
    // had is the copy for the answer.
    if (saved == nullptr) {
        response->SetStatus(16);
        return response;
    }
    response->m_user.Set(CDirectoryServerDbCache::CopyUserForClient(*saved).release(), true);
    return response;
}

// Serves both kinds of logon through a product server. The flag picks the response type and the
// wording of the log and decides whether the record id is noted; the checks are the same. The
// address logged is the one in the request, that of the person's own client, as the session's
// address is the product server's.
std::unique_ptr<CAXRequestResponse> CDSServerSession::HandleLogon(CAXRequest& request, bool admin) {
    auto* logon = dynamic_cast<CDSUserLogonBody*>(&request);
    if (logon == nullptr) return nullptr;
    std::unique_ptr<CAXRequestResponse> response;
    if (admin)
        response = Response<CDSRequestAXAdminLogonResp>(request);
    else
        response = Response<CDSRequestUserLogonResp>(request);
    const std::string address = logon->m_clientAddress.GetCString();
    CDSDbCacheLock lock(&m_cache);
    if (!lock.ObtainReadLock()) {
        response->SetStatus(106);
        return response;
    }
    // An empty name is treated as unknown without a search, so a user stored without a login name
    // cannot be matched by it.
    const CNVUser* user =
        logon->m_loginName.IsEmpty() ? nullptr : m_cache.Users().FindByLoginName(logon->m_loginName);
    if (user == nullptr) {
        Activity(
            admin ? "A Ambrix admin attempt to log into the database from [%s] failed due to an invalid "
                    "username."
                  : "A user's attempt to log into the database from [%s] failed due to an invalid username.",
            address);
        response->SetStatus(3);
    } else if (user->IsDeleted() || !user->Enabled) {
        Activity(
            admin
                ? "A Ambrix admin attempt to log into the database from [%s] failed because the user was "
                  "inactive."
                : "A user's attempt to log into the database from [%s] failed because the user was inactive.",
            address);
        response->SetStatus(108);
    } else if (!VerifyPassword(logon->m_password.GetCString(), user->Password.GetCString())) {
        Activity(
            admin ? "A Ambrix admin attempt to log into the database from [%s] failed due to an invalid "
                    "password."
                  : "A user's attempt to log into the database from [%s] failed due to an invalid password.",
            address);
        response->SetStatus(4);
    } else {
        if (!admin) SetUserRecordId(user->m_recordId);
        CNVDateTime now;
        now.SetNowUtc();
        // Status 148 is given after name and password have been found correct, so a client can
        // tell it from a failed logon and ask for a new password.
        response->SetStatus(IsPasswordExpired(*user, m_cache.Options().m_passwordRules, now) ? 148 : 0);
    }
    return response;
}

std::unique_ptr<CAXRequestResponse> CDSServerSession::HandleDSGetUserList(CAXRequest& request) {
    auto* get = dynamic_cast<CDSRequestGetUserList*>(&request);
    if (get == nullptr) return nullptr;
    auto response = Response<CDSRequestGetUserListResp>(request);
    CDSDbCacheLock lock(&m_cache);
    if (!lock.ObtainReadLock()) {
        response->SetStatus(106);
        return response;
    }
    std::unique_ptr<CNVUserList> list;
    // No names means the whole list. With names, unknown and inactive users are left out without
    // an error, so the answer can be shorter than the request: three names of which one is
    // inactive give two users.
    if (get->m_names.GetCount() == 0) {
        list = m_cache.CopyUsersForClient();
    } else {
        list = std::make_unique<CNVUserList>();
        for (int32_t i = 1; i <= get->m_names.GetCount(); ++i) {
            const CNVUser* user = m_cache.Users().FindByLoginName(DropdownText(get->m_names, i));
            if (user == nullptr || !user->Enabled) continue;
            auto copy = CDirectoryServerDbCache::CopyUserForClient(*user);
            // The copy is given up only once the list has taken it; if the list refuses it, the
            // unique_ptr still frees it.
            if (copy && list->AppendIfNotNull(copy.get())) copy.release();
        }
    }
    if (!list) {
        response->SetStatus(255);
        return response;
    }
    response->m_users.Set(list.release(), true);
    // Fetched while the read lock is still held, so that the time stamp belongs to the users
    // copied above.
    m_cache.GetUpdateTimeStamp(response->m_timeStamp);
    return response;
}

std::unique_ptr<CAXRequestResponse> CDSServerSession::HandleDSChangeActivation(CAXRequest& request) {
    auto* change = dynamic_cast<CDSRequestChangeActivation*>(&request);
    if (change == nullptr) return nullptr;
    uint8_t status = 0;
    // Each name is handled by itself, with a lock of its own. A failure sets status 18 and the
    // others are still worked through, so after an 18 some of the users may have been changed.
    // Empty and unknown names are passed over without affecting the status.
    for (int32_t i = change->m_names.GetCount(); i >= 1; --i) {
        const CAXString name = DropdownText(change->m_names, i);
        if (name.IsEmpty()) continue;
        std::unique_ptr<CNVUser> copy;
        {
            CDSDbCacheLock lock(&m_cache);
            if (!lock.ObtainReadLock()) {
                status = 18;
                continue;
            }
            if (const CNVUser* user = m_cache.Users().FindByLoginName(name))
                copy = CDirectoryServerDbCache::CopyUserForClient(*user);
        }
        if (!copy) continue;
        // Set on the copy after the lock has been released, and then saved. The cached user itself
        // is not written to here, since a read lock gives no right to that.
        copy->Enabled = change->m_active != 0 ? 1 : 0;
        if (m_cache.SaveUser(copy.get(), nullptr) != kDSSaveOk) status = 18;
    }
    return Plain(request, status);
}

std::unique_ptr<CAXRequestResponse> CDSServerSession::HandleDSUserLogoff(CAXRequest& request) {
    auto* logoff = dynamic_cast<CDSRequestUserLogoff*>(&request);
    if (logoff == nullptr) return nullptr;
    const std::string address = logoff->m_clientAddress.GetCString();
    // Checks that the name belongs to an active user and answers; nothing is saved.
    CDSDbCacheLock lock(&m_cache);
    if (!lock.ObtainReadLock()) return Plain(request, 106);
    const CNVUser* user =
        logoff->m_loginName.IsEmpty() ? nullptr : m_cache.Users().FindByLoginName(logoff->m_loginName);
    if (user == nullptr) {
        Activity("A user's attempt to logoff from the database from [%s] failed due to an invalid username.",
                 address);
        return Plain(request, 3);
    }
    if (user->IsDeleted() || !user->Enabled) {
        Activity(
            "A user's attempt to logoff from the database from [%s] failed because the user was inactive.",
            address);
        return Plain(request, 108);
    }
    return Plain(request, 0);
}

// Serves three request types that differ in what they do to the tracker: startup adds an entry,
// shutdown removes it, update refreshes its time and also sends the user list. The session's
// client address and the product code together identify the server, so two products at one address
// have separate entries.
std::unique_ptr<CAXRequestResponse> CDSServerSession::HandleDSProductServer(CAXRequest& request) {
    auto* body = dynamic_cast<CDSProductCodeBody*>(&request);
    if (body == nullptr || m_context.tracker == nullptr) return nullptr;
    CDSConnectedProductTracker& tracker = *m_context.tracker;
    const uint16_t type = request.GetType();
    if (type == kDSProductServerStartup) {
        try {
            // Removed here first so that the log can name the address. The removal inside
            // AddConnectedProduct then normally finds nothing and stays quiet.
            if (tracker.DeleteConnectedProduct(GetClientAddress(), body->m_productCode, true))
                Activity("An existing server at [%s] was removed from the connected server list during a "
                         "connection "
                         "request.",
                         GetClientAddress());
            return Plain(request,
                         tracker.AddConnectedProduct(GetClientAddress(), body->m_productCode) ? 0 : 16);
        } catch (...) {
            DbLogUnexpectedError(kLogSevere, "CDSServerSession::HandleDSProductServerStartupRequest", 0,
                                 nullptr, nullptr);
            return Plain(request, 16);
        }
    }
    if (type == kDSProductServerShutdown) {
        // A server that is not in the list gets status 0 all the same; the tracker writes a
        // warning about it.
        tracker.DeleteConnectedProduct(GetClientAddress(), body->m_productCode, false);
        return Plain(request, 0);
    }
    auto response = Response<CDSRequestUpdateProductServerResp>(request);
    // An entry may be gone because the server was silent for more than three hours. It is asked to
    // register again and still gets the users, so it can go on working in the meantime.
    if (!tracker.UpdateConnectedProductTimeStamp(GetClientAddress(), body->m_productCode))
        response->m_reregister = 1;
    CDSDbCacheLock lock(&m_cache);
    if (!lock.ObtainReadLock()) {
        response->SetStatus(106);
        return response;
    }
    auto list = m_cache.CopyUsersForClient();
    if (!list) {
        response->SetStatus(255);
        return response;
    }
    response->m_users.Set(list.release(), true);
    m_cache.GetUpdateTimeStamp(response->m_timeStamp);
    return response;
}

std::unique_ptr<CAXRequestResponse> CDSServerSession::HandleDSCheckUserName(CAXRequest& request) {
    auto* check = dynamic_cast<CDSRequestCheckUserName*>(&request);
    if (check == nullptr) return nullptr;
    CDSDbCacheLock lock(&m_cache);
    if (!lock.ObtainReadLock()) return Plain(request, 106);
    // Status 86 means that the name is taken, the same number HandleDSSaveUser gives for a new
    // user with such a name; 0 means that it was free when asked. Another request may take it
    // before the save, which is why the save checks again.
    for (int32_t i = 1; i <= m_cache.Users().GetCount(); ++i) {
        const CNVUser* user = m_cache.Users().GetUser(i);
        if (user != nullptr && user->LoginName.Compare(check->m_loginName) == 0) return Plain(request, 86);
    }
    return Plain(request, 0);
}

std::unique_ptr<CAXRequestResponse> CDSServerSession::HandleDSGetUpdateTimeStamp(CAXRequest& request) {
    auto response = Response<CDSRequestGetUpdateTimeStampResp>(request);
    // Sends just the time stamp that also goes out with the user lists, so a client can compare
    // the two without having the users copied.
    m_cache.GetUpdateTimeStamp(response->m_timeStamp);
    return response;
}
