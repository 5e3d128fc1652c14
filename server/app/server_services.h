// The server database seen by the rest of the server: the error log's target
// (options, message-log rows, log mail), the admin session's services and the
// project lists that Connect offers. Safe for concurrent use (the server
// database locks itself).
#pragma once

#include <atomic>
#include <string>

#include "server/db/serverdb/norvane_server_db.h"
#include "server/runtime/error_log.h"
#include "server/session/admin_services.h"

class CAXRegistryInd;
class CMaintThreadInterfaceBase;

class CAXServerServices : public CErrorLogTarget, public CAXAdminServices {
public:
    CAXServerServices(CAmbrixServerDB& db, CAXRegistryInd& registry);
    // The log that reads its options again after they were saved.
    void SetLog(CErrorLogging* log) { log_ = log; }
    // The maintenance thread that queued mail and saved options wake (none: nothing is woken).
    void SetMaintenanceThread(CMaintThreadInterfaceBase* thread) { maintenance_ = thread; }

    // CErrorLogTarget
    bool ReadLogOptions(CLogOptions* out) override;
    void WriteLogRow(int32_t kind, const std::string& text, int32_t errorNumber, const std::string& database,
                     const std::string& user) override;
    bool QueueLogMail(const CLogMail& mail) override;
    bool DatabaseName(int32_t id, std::string* name) override;

    // CAXAdminServices
    bool ValidateSuperUserPassword(const std::string& password) override;
    uint8_t ValidateUserLogin(const std::string& loginName) override;
    int32_t GetAdminUserWithNoPassword() override;
    bool GetSuperUserChangePassword() override;
    void DontWarnAboutSuperUserPassword() override;
    bool ReplaceAdministrators(const std::vector<std::string>& loginNames) override;
    int32_t GetDatabaseStartupStatus() override;
    bool SwapDbProjectOrder(int32_t first, int32_t second) override;
    bool ListAddableDatabaseDirectories(CAXDropdownData& out) override;
    uint8_t CanDatabaseDirectoryBeAdded(const std::string& folder) override;
    uint8_t CreateProjectDatabase(const std::string& folder, bool copyFromTemplate, int32_t templateId,
                                  const std::string& creator) override;
    int32_t SaveDbProject(CAXDbProject& project, std::string* text, int32_t* openStatus) override;
    bool DeleteDbProject(int32_t recordId, std::string* path) override;
    uint8_t RemoveUnlistedProjectDatabase(const std::string& folder, std::string* path) override;
    bool WriteDbProjectList(CAXReqBuffer& buffer) override;
    bool DeleteAllLogMessages() override;
    bool DeleteLogMessagesUpTo(const CNVBaseDateTime& upTo) override;
    bool WriteLogList(CAXReqBuffer& buffer) override;
    bool WriteLogPage(int16_t level, int32_t mode, int32_t page, int32_t pageSize, int32_t sortColumn,
                      bool descending, CAXReqBuffer& rows, int32_t* total,
                      CNVDateTimeList& pageDates) override;
    bool WriteMailList(CAXReqBuffer& buffer) override;
    bool ProcessMailMessages(const CAdvDynamicArray* ids, bool deleteThem) override;
    bool ReadServerOptions(CServerDbOptions& out) override;
    bool SaveServerOptions(const CServerDbOptions& options) override;
    bool ReadAdministrators(std::vector<std::pair<int32_t, std::string>>* rows) override;
    bool DeleteAdministrator(int32_t recordId) override;
    // The directory exchanges go to the process-wide directory server
    // location with the communication password of the server options.
    bool CanLogOnToDirectoryServer() override;
    uint8_t DirectoryAdminLogon(const std::string& loginName, const std::string& password,
                                const std::string& clientAddress) override;
    uint8_t DirectoryUserList(std::unique_ptr<CNVUserList>* users) override;
    uint8_t TestDirectoryConnection(const std::string& address, uint32_t port,
                                    const std::string& password) override;
    uint8_t ChangeDirectoryPassword(const std::string& loginName, const std::string& newPassword,
                                    const std::string& oldPassword, std::string* text) override;
    void UseDirectoryServerPort(uint32_t port) override;
    void UseDirectoryServerAddress(const std::string& address) override;
    // The broadcast address is the registry value "DiscoveryBroadcastAddress"
    // (255.255.255.255 when absent).
    CDiscoverySettings GetDiscoverySettings() override;
    CAXRegistryInd& Registry() override { return registry_; }

private:
    CAmbrixServerDB& db_;
    CAXRegistryInd& registry_;
    CErrorLogging* log_ = nullptr;
    std::atomic<CMaintThreadInterfaceBase*> maintenance_{nullptr};
};
