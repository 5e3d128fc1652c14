/*
 * Answers the error log and the admin session from one place: most calls convert strings and hand
 * the work to the server database, and the rest go to the directory server or the registry. Calls
 * that log on, fetch users or change a password at the directory share one path: a request is
 * filled, sent once over a new connection, and its failure reduced to a single status byte where 0
 * means success. Saved options and queued mail have a second step, as the database is written
 * first and only then are the log or the maintenance thread told.
 */
#include "server/app/server_services.h"

#include "messages/directory/ds_messages.h"
#include "foundation/values/ax_req_buffer.h"
#include "foundation/values/ax_string.h"
#include "model/person.h"
#include "server/app/maintenance_thread.h"
#include "server/db/serverdb/mail_queue_records.h"
#include "server/db/serverdb/nv_db_list.h"
#include "server/db/serverdb/server_options.h"
#include "server/db/serverdb/server_tables.h"
#include "server/directory/directory_connection.h"
#include "server/runtime/registry_settings.h"

// Both arguments are kept as references, so the database and the registry must outlive this
// object.
CAXServerServices::CAXServerServices(CAmbrixServerDB& db, CAXRegistryInd& registry)
    : db_(db), registry_(registry) {}

bool CAXServerServices::ReadLogOptions(CLogOptions* out) {
    // An uninitialized database is answered with false before any read, and out is left as it was.
    if (!db_.IsInitialized()) return false;
    CAXString address, returnAddress;
    bool all = false;
    // The three levels and kinds are read straight into out, while the addresses and the flag pass
    // through locals. After a failed read only mailAddress, mailReturn and keepStartupLog are sure
    // to be unchanged.
    if (!db_.GetLogOptions(out->databaseLevel, out->eventLevel, out->mailLevel, address, returnAddress, all,
                           out->mailKind))
        return false;
    out->mailAddress = address.GetCString();
    out->mailReturn = returnAddress.GetCString();
    out->keepStartupLog = all;
    return true;
}

void CAXServerServices::WriteLogRow(int32_t kind, const std::string& text, int32_t errorNumber,
                                    const std::string& database, const std::string& user) {
    // The kind is narrowed to 16 bits, so it has to lie between -32768 and 32767; 65537 would be
    // stored as 1.
    db_.AddLogMessageRecord(static_cast<int16_t>(kind), text.c_str(), errorNumber, database.c_str(),
                            user.c_str());
}

bool CAXServerServices::QueueLogMail(const CLogMail& mail) {
    CAXMailMessage message;
    message.m_senderName = mail.senderName.c_str();
    message.m_senderAddress = mail.senderAddress.c_str();
    message.m_subject = mail.subject.c_str();
    message.m_body = mail.body.c_str();
    message.AddRecipient("", mail.recipientAddress.c_str(), static_cast<int16_t>(mail.recipientKind),
                         static_cast<int16_t>(mail.recipientFlag));
    // The save reports a positive number on success; zero and negative numbers both count as
    // failure, and then nobody is woken. The signal comes after the save so that the woken thread
    // can find the message.
    if (db_.SaveMailMessage(message) <= 0) return false;
    // The pointer is loaded once into a local, so a change by SetMaintenanceThread between the
    // test and the call cannot turn it into null. The load does not keep the thread object alive;
    // its owner must do that.
    if (CMaintThreadInterfaceBase* thread = maintenance_.load())
        thread->SignalRequest(CMaintThreadServerInterface::kMailQueued);
    return true;
}

bool CAXServerServices::DatabaseName(int32_t id, std::string* name) {
    CNVDbList* list = db_.GetDbList();
    if (list == nullptr) return false;
    // The lock is held until the method returns, because the item belongs to the shared list and
    // its name is still being copied at the end.
    CAXMutexMgr hold(&list->m_mutex);
    // A lock that was not obtained gives the same false as an unknown id, so false does not prove
    // that the database is missing.
    if (!hold.GetLock(5000)) return false;
    CNVDbListItem* item = list->FindItemForDatabase(id);
    if (item == nullptr) return false;
    *name = item->m_name.GetCString();
    return true;
}

bool CAXServerServices::ValidateSuperUserPassword(const std::string& password) {
    return db_.ValidateSuperUserPassword(CAXString(password.c_str()));
}

uint8_t CAXServerServices::ValidateUserLogin(const std::string& loginName) {
    return db_.ValidateUserLogin(loginName.c_str());
}

int32_t CAXServerServices::GetAdminUserWithNoPassword() {
    return db_.GetAdminUserWithNoPassword();
}
bool CAXServerServices::GetSuperUserChangePassword() {
    return db_.GetSuperUserChangePassword();
}
void CAXServerServices::DontWarnAboutSuperUserPassword() {
    db_.DontWarnAboutSuperUserPassword();
}
// Works in two passes: stored rows are kept or deleted first, then names without a row are added.
// With rows "Administrator" and "bob" and the names "ADMINISTRATOR" and "carol", the first row
// stays with its stored spelling, bob's is deleted and carol's is written. An empty list of names
// deletes every row that was read. Deletes made before a failure are not undone here.
bool CAXServerServices::ReplaceAdministrators(const std::vector<std::string>& loginNames) {
    // Rows of names that stay are kept as they are: a deleted row keeps its
    // key in the table's unique name tag until the next pack, so writing a
    // name again right after deleting it could collide with its own old row.
    // Failing half-way this way also never leaves the server without the
    // administrators it had.
    std::vector<std::pair<int32_t, std::string>> rows;
    if (!ReadAdministrators(&rows)) return false;
    // Names are compared without regard to case, so two spellings that differ only in case are one
    // administrator.
    auto listed = [](const std::vector<std::string>& names, const std::string& name) {
        for (const std::string& n : names)
            if (CompareTextNoCase(n.c_str(), name.c_str()) == 0) return true;
        return false;
    };
    std::vector<std::string> kept;
    for (const auto& [id, name] : rows) {
        // The second test removes duplicates among the stored rows: of "Ann" and "ann" the first
        // row is kept and the second deleted, even though the name is listed.
        if (listed(loginNames, name) && !listed(kept, name))
            kept.push_back(name);
        else if (!db_.DeleteServerUserRecord(id))
            return false;
    }
    CAXServerUserList list;
    std::vector<std::string> added;
    for (const std::string& name : loginNames) {
        // Skips names that already have a row and names repeated in the request, so no name is
        // written twice.
        if (listed(kept, name) || listed(added, name)) continue;
        added.push_back(name);
        auto* user = new CAXServerUser();
        user->m_userName = name.c_str();
        // A user that the list did not take is still owned here and must be freed.
        if (!list.Add(user)) delete user;
    }
    // With no new names there is nothing to save, and that counts as success.
    return list.GetCount() == 0 || db_.SaveServerUserList(list);
}

bool CAXServerServices::ReadAdministrators(std::vector<std::pair<int32_t, std::string>>* rows) {
    CAXServerUserList list;
    if (!db_.ReadAllServerUsersIntoList(list)) return false;
    // Cleared only after the read succeeded, so a failed read leaves the caller's rows alone. The
    // list counts from 1.
    rows->clear();
    for (int32_t i = 1; i <= list.GetCount(); ++i)
        if (const CAXServerUser* user = list.GetAt(i))
            rows->emplace_back(user->m_recordId, user->m_userName.GetCString());
    return true;
}

bool CAXServerServices::DeleteAdministrator(int32_t recordId) {
    return db_.DeleteServerUserRecord(recordId);
}

namespace {

// The status of a failed exchange: the directory's answer when it refused,
// else the link's. An exchange that failed before it began (no server
// database) leaves the link's status 0, which must not read as success.
uint8_t FailedStatus(const CNVDirectoryServerConnection& connection,
                     const std::unique_ptr<CAXRequestResponse>& answer) {
    // An answer flagged as an error but with status 0 says nothing useful, so the link's status is
    // used instead. A flagged answer with status 11 gives 11, whatever the link reports.
    if (answer && answer->HasFlags(CAXRequest::kFlagError) && answer->GetStatus() != 0)
        return answer->GetStatus();
    return connection.GetStatus() != 0 ? connection.GetStatus() : uint8_t{kDirStatusUnreachable};
}

// One exchange of the request through a new connection; 0 or the status.
uint8_t Exchange(CAXRequest& request, std::unique_ptr<CAXRequestResponse>& answer) {
    // The connection ends with this call, so its status has to be read before returning; the
    // answer belongs to the caller and stays readable.
    CAXDirectoryServerConnection connection;
    if (connection.SendRequest(&request, answer, {}, false, false)) return 0;
    return FailedStatus(connection, answer);
}

}  // namespace

bool CAXServerServices::CanLogOnToDirectoryServer() {
    CAXDirectoryServerConnection connection;
    return connection.CanLogOn();
}

uint8_t CAXServerServices::DirectoryAdminLogon(const std::string& loginName, const std::string& password,
                                               const std::string& clientAddress) {
    CDSRequestAXAdminLogon request;
    request.m_loginName.Assign(loginName.c_str());
    request.m_password.Assign(password.c_str());
    request.m_clientAddress.Assign(clientAddress.c_str());
    request.m_productCode = kDirectoryProductCode;
    std::unique_ptr<CAXRequestResponse> answer;
    return Exchange(request, answer);
}

uint8_t CAXServerServices::DirectoryUserList(std::unique_ptr<CNVUserList>* users) {
    // Emptied first, so a caller never finds an earlier list after a failed exchange.
    users->reset();
    CDSRequestGetUserList request;
    std::unique_ptr<CAXRequestResponse> answer;
    if (const uint8_t status = Exchange(request, answer)) return status;
    // The cast also gives null when there is no answer at all, so one test covers a missing
    // answer, one of another type and one without a list.
    auto* list = dynamic_cast<CDSRequestGetUserListResp*>(answer.get());
    // An answer without a list is no list of users: taken as empty it would
    // drop every administrator row.
    if (list == nullptr || list->m_users.Get() == nullptr) return 255;
    // A list the answer owns is taken over without copying. One it merely refers to is cloned,
    // since the caller needs a list of its own; a clone that fails gives 255 below.
    users->reset(list->m_users.IsOwned() ? list->m_users.Release()
                                         : CloneThroughBuffer(*list->m_users.Get()));
    if (!*users) return 255;
    for (int32_t i = 1; i <= (*users)->GetCount(); ++i) {
        if (CNVUser* user = (*users)->GetUser(i)) {
            // Done on the list the caller will receive, so no user leaves here with old passwords
            // attached.
            user->SetUnchangedPassword();
            user->GetOldPasswords().DeleteAll();
        }
    }
    return 0;
}

uint8_t CAXServerServices::TestDirectoryConnection(const std::string& address, uint32_t port,
                                                   const std::string& password) {
    CAXDirectoryServerConnection connection;
    CAXString secret;
    secret.Assign(password.c_str());
    // Tries the location and password passed in, not the process-wide ones. There is no answer to
    // consult, so a failure takes the link's status, with the same replacement for 0 as in
    // FailedStatus.
    if (connection.TestConnection(address.c_str(), port, secret)) return 0;
    return connection.GetStatus() != 0 ? connection.GetStatus() : uint8_t{kDirStatusUnreachable};
}

uint8_t CAXServerServices::ChangeDirectoryPassword(const std::string& loginName,
                                                   const std::string& newPassword,
                                                   const std::string& oldPassword, std::string* text) {
    text->clear();
    CDSRequestProductUserChangePassword request;
    request.m_loginName.Assign(loginName.c_str());
    request.m_newPassword.Assign(newPassword.c_str());
    request.m_oldPassword.Assign(oldPassword.c_str());
    std::unique_ptr<CAXRequestResponse> answer;
    const uint8_t status = Exchange(request, answer);
    // The directory's text is passed on only with a failure. Without an answer it stays empty, and
    // the status alone tells what happened.
    if (status != 0 && answer) *text = answer->GetText().GetCString();
    return status;
}

int32_t CAXServerServices::GetDatabaseStartupStatus() {
    return db_.GetDatabaseStartupStatus();
}

bool CAXServerServices::SwapDbProjectOrder(int32_t first, int32_t second) {
    return db_.SwapDbProjectOrder(first, second);
}

bool CAXServerServices::ListAddableDatabaseDirectories(CAXDropdownData& out) {
    return db_.ListAddableDatabaseDirectories(out);
}

uint8_t CAXServerServices::CanDatabaseDirectoryBeAdded(const std::string& folder) {
    return db_.CanDatabaseDirectoryBeAdded(folder.c_str());
}

uint8_t CAXServerServices::CreateProjectDatabase(const std::string& folder, bool copyFromTemplate,
                                                 int32_t templateId, const std::string& creator) {
    return db_.CreateNewDatabase(folder.c_str(), copyFromTemplate, templateId, creator.c_str());
}

int32_t CAXServerServices::SaveDbProject(CAXDbProject& project, std::string* text, int32_t* openStatus) {
    CAXString path;
    bool opened = false;
    int32_t status = 0;
    // The path is handed back whether or not the save succeeded. The open status is reported only
    // for an active project that was saved but not opened: id 7 with status 3 gives 3, while id -1
    // with status 3 gives 0. Callers must therefore check the id before reading openStatus as
    // success.
    const int32_t id = db_.SaveDbProjectRecord(project, path, opened, status);
    *text = path.GetCString();
    *openStatus = (project.m_active && !opened && id >= 0) ? status : 0;
    return id;
}

bool CAXServerServices::DeleteDbProject(int32_t recordId, std::string* path) {
    CAXString folder;
    // The folder is returned even when the delete fails, so the result has to be judged by the
    // return value and not by the path.
    const bool ok = db_.DeleteDbProjectRecord(recordId, folder);
    *path = folder.GetCString();
    return ok;
}

uint8_t CAXServerServices::RemoveUnlistedProjectDatabase(const std::string& folder, std::string* path) {
    CAXString full;
    const uint8_t status = db_.RemoveUnlistedDatabase(folder.c_str(), full);
    *path = full.GetCString();
    return status;
}

bool CAXServerServices::WriteDbProjectList(CAXReqBuffer& buffer) {
    CAXDbProjectList list;
    // The list is written only after a complete read, so a failed read adds nothing to the buffer.
    return db_.ReadAllDbProjectsIntoList(list) && list.WriteToBuffer(buffer);
}

bool CAXServerServices::DeleteAllLogMessages() {
    return db_.DeleteAllLogMessages();
}

bool CAXServerServices::DeleteLogMessagesUpTo(const CNVBaseDateTime& upTo) {
    return db_.DeleteLogMessagesUpToDate(upTo);
}

bool CAXServerServices::WriteLogList(CAXReqBuffer& buffer) {
    CAXLogMessageList list;
    return db_.ReadAllLogMessagesIntoList(list) && list.WriteToBuffer(buffer);
}

bool CAXServerServices::WriteLogPage(int16_t level, int32_t mode, int32_t page, int32_t pageSize,
                                     int32_t sortColumn, bool descending, CAXReqBuffer& rows, int32_t* total,
                                     CNVDateTimeList& pageDates) {
    CAXLogMessageFilteredList list;
    if (!db_.ReadAllLogMessagesIntoList(level, mode, page, pageSize, list, *total, pageDates)) return false;
    // The database is not given the sort column, so this orders the rows of the page already read
    // and does not decide which rows are on it. The flag is inverted: descending true is passed as
    // false. It has to be set before the rows are written.
    list.SetSortOrder(sortColumn, !descending);
    return list.WriteToBuffer(rows);
}

bool CAXServerServices::WriteMailList(CAXReqBuffer& buffer) {
    CAXMailMessageList list;
    return db_.ReadAllMailMessagesIntoList(list) && list.WriteToBuffer(buffer);
}

bool CAXServerServices::ProcessMailMessages(const CAdvDynamicArray* ids, bool deleteThem) {
    return db_.ProcessMailMessageRecords(ids, deleteThem);
}

bool CAXServerServices::ReadServerOptions(CServerDbOptions& out) {
    return db_.ReadServerDbOptions(out);
}

bool CAXServerServices::SaveServerOptions(const CServerDbOptions& options) {
    // A failed save stops here, so neither the log nor the thread reacts to options that were not
    // stored.
    if (!db_.SaveServerDbOptions(options)) return false;
    // Unlike the thread pointer, log_ is not atomic, so it must be set before other threads can
    // call this.
    if (log_ != nullptr) log_->ReadOptions();
    if (CMaintThreadInterfaceBase* thread = maintenance_.load())
        thread->SignalRequest(CMaintThreadServerInterface::kOptionsChanged);
    return true;
}

void CAXServerServices::UseDirectoryServerPort(uint32_t port) {
    SetDirectoryServerPort(port);
}

void CAXServerServices::UseDirectoryServerAddress(const std::string& address) {
    CAXString current;
    uint32_t port = 0;
    // The current location is read first to keep its port, as the two can only be set together
    // here; without this the port would become 0.
    GetDirectoryServerLocation(current, port);
    current.Assign(address.c_str());
    SetDirectoryServerLocation(current, port);
}

CDiscoverySettings CAXServerServices::GetDiscoverySettings() {
    CDiscoverySettings settings;
    std::string address;
    // An empty registry value counts as absent, and the default broadcast address of the settings
    // stays.
    if (registry_.GetValue("DiscoveryBroadcastAddress", address) && !address.empty())
        settings.broadcastAddress = address;
    return settings;
}
