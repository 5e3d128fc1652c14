#include "server/app/server_services.h"

#include "foundation/values/ax_req_buffer.h"
#include "server/app/maintenance_thread.h"
#include "server/db/serverdb/mail_queue_records.h"
#include "server/db/serverdb/nv_db_list.h"
#include "server/db/serverdb/server_options.h"
#include "server/db/serverdb/server_tables.h"
#include "server/runtime/registry_settings.h"

CAXServerServices::CAXServerServices(CAmbrixServerDB& db, CAXRegistryInd& registry)
    : db_(db), registry_(registry) {}

bool CAXServerServices::ReadLogOptions(CLogOptions* out) {
    if (!db_.IsInitialized()) return false;
    CAXString address, returnAddress;
    bool all = false;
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
    if (db_.SaveMailMessage(message) <= 0) return false;
    if (CMaintThreadInterfaceBase* thread = maintenance_.load())
        thread->SignalRequest(CMaintThreadServerInterface::kMailQueued);
    return true;
}

bool CAXServerServices::DatabaseName(int32_t id, std::string* name) {
    CNVDbList* list = db_.GetDbList();
    if (list == nullptr) return false;
    CAXMutexMgr hold(&list->m_mutex);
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
bool CAXServerServices::ReplaceAdministrators(const std::vector<std::string>& loginNames) {
    CAXServerUserList list;
    for (const std::string& name : loginNames) {
        auto* user = new CAXServerUser();
        user->m_userName = name.c_str();
        if (!list.Add(user)) delete user;
    }
    return db_.DeleteAllServerUserRecords() && db_.SaveServerUserList(list);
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
    const int32_t id = db_.SaveDbProjectRecord(project, path, opened, status);
    *text = path.GetCString();
    *openStatus = (project.m_active && !opened && id >= 0) ? status : 0;
    return id;
}

bool CAXServerServices::DeleteDbProject(int32_t recordId, std::string* path) {
    CAXString folder;
    const bool ok = db_.DeleteDbProjectRecord(recordId, folder);
    *path = folder.GetCString();
    return ok;
}

bool CAXServerServices::WriteDbProjectList(CAXReqBuffer& buffer) {
    CAXDbProjectList list;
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
    if (!db_.SaveServerDbOptions(options)) return false;
    if (log_ != nullptr) log_->ReadOptions();
    if (CMaintThreadInterfaceBase* thread = maintenance_.load())
        thread->SignalRequest(CMaintThreadServerInterface::kOptionsChanged);
    return true;
}

CDiscoverySettings CAXServerServices::GetDiscoverySettings() {
    CDiscoverySettings settings;
    std::string address;
    if (registry_.GetValue("DiscoveryBroadcastAddress", address) && !address.empty())
        settings.broadcastAddress = address;
    return settings;
}
