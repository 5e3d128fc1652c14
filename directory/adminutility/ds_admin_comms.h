// The directory admin program's one channel to the user directory server.
// Every operation is one exchange on a fresh connection: connect, Connect as
// the admin program (client kind 22), the administrator's logon, the
// request, disconnect; nothing stays open between two operations. A failed
// exchange leaves a status and a text for the dialogs to show (a successful
// one leaves them as they were). The fetched user list tells the logged-on
// administrator's own rights. One thread (the GUI thread) at a time; each
// operation blocks until the answer, at most two minutes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "foundation/protocol/ax_backend_server.h"

class CAXRequest;
class CAXRequestResponse;
class CDSDbOptions;
class CDSLogMessageList;
class CNVBaseDateTime;
class CNVUser;
class CNVUserList;

// The client kind of the admin program in the Connect message.
inline constexpr uint16_t kDSAdminClientKind = 22;

// Status values of a failure besides the directory server's own logon codes.
enum : uint8_t {
    kDSAdminNoConnection = 0,  // the TCP connection could not be made
    kDSAdminExchangeFailed = 10,
};

class CDSAdminComms {
public:
    CDSAdminComms() = default;
    CDSAdminComms(const CDSAdminComms&) = delete;
    CDSAdminComms& operator=(const CDSAdminComms&) = delete;
    virtual ~CDSAdminComms();

    // Makes the connection object when there is none; true when there is one.
    virtual bool CreateConnection();
    // One exchange: the request (null with logonOnly), its answer into
    // *response when the caller gives a slot, progress texts of the transfer
    // and of the server's work to progress. The logon asks the server to
    // check the password's expiry only with logonOnly (the interactive logon).
    virtual bool Transact(CAXRequest* request, std::unique_ptr<CAXRequestResponse>* response,
                          const std::function<void(const std::string&)>& progress, bool logonOnly);
    // Connect, logon with the expiry check, disconnect.
    bool LogonOnly();
    // Forgets the connection object (a logon after a failure starts afresh).
    void Disconnect();

    // The operations; each true when the server did it.
    bool AddEditUser(const CNVUser& user, int32_t* recordId);
    // The directory's users without passwords, owned by the caller; notes
    // the logged-on administrator's own rights when the list holds them.
    bool GetUserList(std::unique_ptr<CNVUserList>& out);
    bool DeleteUser(int32_t recordId);
    // The options and whether the server runs on Windows NT (1), Unix (2) or neither.
    bool GetServerOptions(std::unique_ptr<CDSDbOptions>& out, int32_t* platform);
    bool SaveServerOptions(const CDSDbOptions& options);
    bool GetLogList(std::unique_ptr<CDSLogMessageList>& out);
    bool DeleteAllLog();
    // Deletes the entries older than the moment (UTC).
    bool DeleteLogUpTo(const CNVBaseDateTime& limit);
    bool GetAboutText(std::string& out);
    // Sends the file to be validated or imported; the server's warnings and
    // errors come back as the last error text of a failure.
    bool ImportXMLFile(bool validateOnly, const std::string& path,
                       const std::function<void(const std::string&)>& progress);
    // Stores the exported file at the destination, replacing a file there.
    bool ExportRecords(bool encryptPasswords, const std::string& destination);
    bool ChangePassword(const std::string& loginName, const std::string& newPassword);

    // The logged-on administrator's security text is known and exactly "2" / empty.
    bool CanOnlyManageUsers() const { return m_ownRightsKnown && m_ownSecurity == "2"; }
    bool IsFullAdministrator() const { return m_ownRightsKnown && m_ownSecurity.empty(); }

    uint8_t GetStatus() const { return m_status; }
    const std::string& GetLastErrorText() const { return m_lastErrorText; }

    // Written by the login dialog before the first exchange.
    std::string m_address;
    int32_t m_port = 5100;
    std::string m_userName;
    std::string m_password;

private:
    // Notes a failure: the answer's text when it has one, else the connection's.
    void Fail(uint8_t status, const CAXRequestResponse* answer);
    template <class Response>
    std::unique_ptr<Response> Ask(CAXRequest& request,
                                  const std::function<void(const std::string&)>& progress = {});

    std::unique_ptr<CAXBackendServer> m_connection;
    uint8_t m_loggedOn = 0;
    uint8_t m_status = 0;
    bool m_ownRightsKnown = false;
    std::string m_ownSecurity;
    std::string m_lastErrorText;
};
