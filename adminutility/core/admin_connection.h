// The admin utility's connection to one server's admin session and the state
// the utility keeps about it: logged on, restricted (logged on with the
// local administrator's password), whether server users are available, and
// the request-activity flag that the keep-alive reads. Every dialog sends
// its requests through Exchange: the request carries the session id, the
// wait cursor shows while it runs, and a failure shows the connection's
// status text as a warning (unless the caller handles it).
//
// The log-on steps (connect, directory check, administrator log-on, the
// default-password check, log-off), the keep-alive tick and the session id
// that a directory test connection answers are here, without windows.
//
// A lost connection (the server stopped or was restarted): the utility says
// so once, and the session is resumed (connect, Connect, log on again) before
// the next request and at every keep-alive tick while it stays lost. The
// log-on of a resumption uses the name and password that the user's last
// successful log-on typed, once: when the server refuses them, they are
// forgotten and the windows ask the user to log on again (SetLogonAgain);
// nothing is ever tried again with a password the user did not type again.
// User-interface thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "client/shell/services/client_services.h"

class CAXBackendServer;
class CAXRequest;
class CAXRequestResponse;

namespace ax::admin {

// Statuses the utility reacts to in its own way.
inline constexpr uint32_t kStatusNoWarningDue = 6;
inline constexpr uint32_t kStatusDirectoryUnreachable = 127;
inline constexpr uint32_t kStatusNoAdministrators = 128;
inline constexpr uint32_t kStatusPasswordExpired = 148;
inline constexpr uint32_t kStatusSendFailed = 256;

// The kind the utility connects as.
inline constexpr uint16_t kAdminClientKind = 4;

// How an exchange behaves.
struct ExchangeOptions {
    // Sets the request-activity flag (all requests but the connection's
    // own, the directory check, the default-password check, the OS type,
    // the log-off and the keep-alive handshake).
    bool marksActivity = true;
    // Shows the status text as a warning when the exchange fails.
    bool warns = true;
};

// What an administrator log-on (72) answered.
struct AdminLogonResult {
    bool ok = false;
    // The failure's status word (0 on success).
    uint32_t status = 0;
    bool responded = false;
    // The answer's local-administrator flag and database state word.
    bool localAdmin = false;
    int32_t databaseState = 0;
};

class CAdminConnection {
public:
    CAdminConnection();
    ~CAdminConnection();
    CAdminConnection(const CAdminConnection&) = delete;
    CAdminConnection& operator=(const CAdminConnection&) = delete;

    CAXBackendServer& Server() { return *server_; }

    // The wait cursor around each exchange (the windows install it).
    void SetWaitCursor(std::function<void(bool on)> waitCursor) { waitCursor_ = std::move(waitCursor); }
    // What the status bar shows: "Not connected to the server." while the
    // connection is lost, "Connected to the server again." once it is back.
    void SetStatusNotice(std::function<void(const std::string& text)> notice) { notice_ = std::move(notice); }
    // Asks the user to log on again on this connection (connected, Connect
    // sent) after the server refused the resumed log-on; true when the user
    // logged on. Without it a refused resumption leaves the connection lost.
    void SetLogonAgain(std::function<bool()> logonAgain) { logonAgain_ = std::move(logonAgain); }

    // What the user is told, once, when the connection is lost.
    static const char kConnectionLostText[];
    // The status texts every program that resumes a session shows.
    static constexpr const char* kConnectedAgainText = ax::client::kConnectedAgainText;
    static constexpr const char* kNotConnectedText = ax::client::kNotConnectedText;

    // One request: stamped with the session id, sent, answered; true when a
    // response came without the error flag. response gets what came. A lost
    // connection is resumed first; while it stays lost the request fails,
    // and the loss is told once (whatever the options say).
    bool Exchange(CAXRequest& request, std::unique_ptr<CAXRequestResponse>& response,
                  const ExchangeOptions& options = {});
    // The connection's status word and its text for the user.
    uint32_t Status() const;
    std::string StatusText();
    void ShowStatusWarning();

    // --- log-on steps
    // Opens the socket to the server; false with the status set.
    bool ConnectSocket(const std::string& address, uint32_t port);
    // The Connect request as the admin kind; false after showing the status
    // text and then "Rejected by the server".
    bool SendConnect();
    // Request 263; false only when the server answered 127 (its directory
    // server cannot be reached).
    bool VerifyDirectoryServerConnection();
    // Request 72 with the name and password (an empty name: the local
    // administrator's password). Success and 148 take the answer's session
    // id; success keeps name and password (in memory) for a resumption.
    AdminLogonResult AdminLogon(const std::string& userName, const std::string& password);
    // Request 261 with the new password; success takes the answer's session
    // id and keeps the new password for a resumption. False after showing
    // the status text.
    bool ChangeAdminPassword(const std::string& newPassword);
    // Request 217: true when the local administrator's password is still the
    // installation's default and this session is not the local
    // administrator's. Silent when logged off, for 6 and for 256.
    bool CheckSuperUserPassword();
    // Request 73 (never asking the server to stop warning about the default
    // password: only a changed password silences it), then closes the
    // socket. False when the log-off could not be delivered.
    bool Logoff();
    // Drops the socket; the flags go back to logged off, and the log-on kept
    // for a resumption is forgotten.
    void Disconnect();

    // --- a lost connection
    bool IsConnectionLost() const;
    // Connects, sends Connect and logs on again (see above); true when the
    // session is back. Quiet while the server does not answer.
    bool ResumeSession();
    // The log-ons a resumption sent with the kept password.
    int ResumedLogons() const { return resumedLogons_; }

    // --- the keep-alive (every 30 seconds, every 5 while the connection is lost)
    // Lost: the session is resumed when the server answers. Logged off: the
    // connection's own keep-alive. Logged on and no request since the last
    // tick: a Handshake; a failure shows the status text (256 also logs
    // off; a lost connection is told once). The activity flag is cleared at
    // the end. A tick that comes while an earlier one is still running (its
    // warning is on the screen) does nothing, so warnings never stack.
    void KeepAliveTick();
    int HandshakesSent() const { return handshakes_; }

    // --- a directory test connection (219)
    // The session id of the answer is taken only when it is this
    // connection's own: another session's id never replaces it.
    // Whether it was taken.
    bool TakeTestConnectionSession(const CAXRequestResponse& response);

    // --- state
    bool IsLoggedOn() const { return loggedOn_; }
    void SetLoggedOn(bool on) { loggedOn_ = on; }
    // The user name the session logged on with ("" for the local administrator).
    const std::string& LoggedOnUser() const { return keptUser_; }
    bool IsRestricted() const { return restricted_; }
    void SetRestricted(bool on) { restricted_ = on; }
    bool ServerUsersAvailable() const { return usersAvailable_; }
    void SetServerUsersAvailable(bool on) { usersAvailable_ = on; }
    bool HasRequestActivity() const { return activity_; }
    void SetRequestActivity(bool on) { activity_ = on; }
    // Clears the three mode flags (a new log-on follows).
    void ResetModes();

private:
    // Tells the loss once per loss.
    void ReportLost();
    // The resumption's log-on with the kept name and password; true when logged on.
    bool LogOnWithKeptPassword();

    std::unique_ptr<CAXBackendServer> server_;
    std::function<void(bool on)> waitCursor_;
    std::function<void(const std::string& text)> notice_;
    std::function<bool()> logonAgain_;
    // The name and password of the last successful log-on; kept is false
    // once the server refused them.
    std::string keptUser_;
    std::string keptPassword_;
    bool kept_ = false;
    bool lostTold_ = false;
    // The status bar was told of the loss (the warning may still wait).
    bool lostNoticed_ = false;
    bool resuming_ = false;
    // The user declined to log on again: no resumption until a new connection.
    bool gaveUp_ = false;
    int resumedLogons_ = 0;
    bool loggedOn_ = false;
    bool restricted_ = false;
    bool usersAvailable_ = false;
    bool activity_ = false;
    bool inKeepAlive_ = false;
    int handshakes_ = 0;
};

}  // namespace ax::admin
