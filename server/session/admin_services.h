// What the admin session needs of the server: the server database's
// administration (administrators, message log, project rows, mail queue,
// start-up status), the directory server and LAN discovery, the registry.
// The application gives its own; tests give a small one. Implementations are
// safe for concurrent use.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/net/discovery.h"

class CAXDropdownData;
class CAXRegistryInd;
class CAXReqBuffer;
class CAdvDynamicArray;
class CNVBaseDateTime;
class CServerDbOptions;
class CAXDbProject;
class CNVDateTimeList;
class CNVUserList;

class CAXAdminServices {
public:
    virtual ~CAXAdminServices() = default;

    // --- administrators
    // Whether the password is the local administrator's (compared with its hash).
    virtual bool ValidateSuperUserPassword(const std::string& password) = 0;
    // 0 an administrator, 3 not one, 128 none defined, 255 the server database failed.
    virtual uint8_t ValidateUserLogin(const std::string& loginName) = 0;
    // The administrator account without a password, or -1.
    virtual int32_t GetAdminUserWithNoPassword() = 0;
    // True while the local administrator password is the default and the warning is on.
    virtual bool GetSuperUserChangePassword() = 0;
    // Replaces every administrator row by one row per login name; false when
    // deleting or saving failed.
    virtual bool ReplaceAdministrators(const std::vector<std::string>& loginNames) = 0;
    // Stops the warning about the default local administrator password.
    virtual void DontWarnAboutSuperUserPassword() = 0;
    // The administrator rows (record id and login name each); false when
    // they could not be read.
    virtual bool ReadAdministrators(std::vector<std::pair<int32_t, std::string>>* rows) = 0;
    // Deletes one administrator row; false when that failed.
    virtual bool DeleteAdministrator(int32_t recordId) = 0;

    // --- project databases
    virtual int32_t GetDatabaseStartupStatus() = 0;
    virtual bool SwapDbProjectOrder(int32_t first, int32_t second) = 0;
    // The folders inside the project-database folder that can be added.
    virtual bool ListAddableDatabaseDirectories(CAXDropdownData& out) = 0;
    // 0 when the folder can be added as an existing project database, else a status.
    virtual uint8_t CanDatabaseDirectoryBeAdded(const std::string& folder) = 0;
    // Creates a project database; 0 or a status (27: blank name).
    virtual uint8_t CreateProjectDatabase(const std::string& folder, bool copyFromTemplate,
                                          int32_t templateId, const std::string& creator) = 0;
    // Adds (record id -1) or changes a project row. The saved id or -1; text
    // gets the database layer's text (the project's folder), openStatus the
    // status of opening an active project that could not be opened (0 when
    // it opened or needed no opening).
    virtual int32_t SaveDbProject(CAXDbProject& project, std::string* text, int32_t* openStatus) = 0;
    // Deletes a project row; path gets the project's folder. False when it failed.
    virtual bool DeleteDbProject(int32_t recordId, std::string* path) = 0;
    // Removes the folder of a project database created and never put on the
    // list (its creation cancelled); path gets the folder. 0, or a status
    // (28: a project row names it; 255: it could not be removed).
    virtual uint8_t RemoveUnlistedProjectDatabase(const std::string& folder, std::string* path) = 0;
    // The project rows in their record-list encoding (count first); false on failure.
    virtual bool WriteDbProjectList(CAXReqBuffer& buffer) = 0;

    // --- message log and mail queue
    virtual bool DeleteAllLogMessages() = 0;
    virtual bool DeleteLogMessagesUpTo(const CNVBaseDateTime& upTo) = 0;
    // Every message-log row in its record-list encoding; false on failure.
    virtual bool WriteLogList(CAXReqBuffer& buffer) = 0;
    // One page of the log (newest first, pages over every row) whose rows pass
    // the level filter (mode 0 the level and more severe, 1 and less severe,
    // 2 only the level), sorted by the list's column (ascending unless
    // descending): rows in their record-list encoding, total the number of
    // rows, pageDates the date of each page's first row. False on failure.
    virtual bool WriteLogPage(int16_t level, int32_t mode, int32_t page, int32_t pageSize, int32_t sortColumn,
                              bool descending, CAXReqBuffer& rows, int32_t* total,
                              CNVDateTimeList& pageDates) = 0;
    // The queued mails in their record-list encoding; false on failure.
    virtual bool WriteMailList(CAXReqBuffer& buffer) = 0;
    // Deletes the queued mails or sends them again; null: every one.
    virtual bool ProcessMailMessages(const CAdvDynamicArray* ids, bool deleteThem) = 0;

    // --- server options
    // The options as the server database keeps them (secrets included).
    virtual bool ReadServerOptions(CServerDbOptions& out) = 0;
    // Saves them and lets the log read its options again; false on failure.
    virtual bool SaveServerOptions(const CServerDbOptions& options) = 0;

    // --- directory server
    // Each exchange answers 0 when the directory server accepted the request,
    // else a nonzero status: the directory server's own (3 unknown login
    // name, 4 wrong password, 108 inactive user, 148 the password must be
    // changed, ...) or the link's (127 not reachable or the log-on broke
    // down, 16 no connection could be made, 10 no socket).
    // A log-on exchange with the directory server without a request.
    virtual bool CanLogOnToDirectoryServer() = 0;
    // Authenticates a server administrator by the directory server.
    virtual uint8_t DirectoryAdminLogon(const std::string& loginName, const std::string& password,
                                        const std::string& clientAddress) = 0;
    // Every global user; on 0, *users holds them (passwords replaced by the
    // marker that cannot be typed), owned by the caller.
    virtual uint8_t DirectoryUserList(std::unique_ptr<CNVUserList>* users) = 0;
    // A log-on to the directory server at address:port with the given
    // communication password, without changing the configured one.
    virtual uint8_t TestDirectoryConnection(const std::string& address, uint32_t port,
                                            const std::string& password) = 0;
    // Changes a global user's password, which the directory server does
    // only when oldPassword is the current one; on a refusal *text gets the
    // directory server's reason (its password rules, the mismatch), else
    // stays empty.
    virtual uint8_t ChangeDirectoryPassword(const std::string& loginName, const std::string& newPassword,
                                            const std::string& oldPassword, std::string* text) = 0;
    // Points every later directory exchange at this port, or this address,
    // at once (the registry keeps them for the next start).
    virtual void UseDirectoryServerPort(uint32_t port) = 0;
    virtual void UseDirectoryServerAddress(const std::string& address) = 0;
    // Where the LAN discovery query goes.
    virtual CDiscoverySettings GetDiscoverySettings() = 0;

    virtual CAXRegistryInd& Registry() = 0;
};
