/*
 * Carries one administrator session over a single backend server object: it opens the socket, logs
 * on, sends requests, keeps the session alive and rebuilds it after a loss. Callers begin with
 * ConnectSocket, then SendConnect, then AdminLogon, and set the logged-on flag themselves.
 * Requests go through Exchange, which first tries to resume a lost session; the resumption's own
 * requests go straight to the server object and so do not start another one. KeepAliveTick makes
 * the same attempt when no request comes. The kept log-on and the loss flags tie these paths
 * together, and Disconnect clears them.
 */
#include "adminutility/core/admin_connection.h"

#include "adminutility/core/admin_message_factory.h"
#include "client/shell/services/client_services.h"
#include "foundation/protocol/ax_backend_server.h"
#include "foundation/protocol/ax_connection_messages.h"
#include "foundation/values/ax_string.h"
#include "messages/admin/admin_messages.h"

namespace ax::admin {

using ax::client::ShowWarning;

const char CAdminConnection::kConnectionLostText[] =
    "The connection to the Ambrix Pro server was lost. The Server Admin Utility connects and logs on again "
    "as soon as the server answers.";

CAdminConnection::CAdminConnection() : server_(std::make_unique<CAXBackendServer>()) {
    server_->SetMessageFactory(&AdminMessageFactory());
}

CAdminConnection::~CAdminConnection() = default;

bool CAdminConnection::Exchange(CAXRequest& request, std::unique_ptr<CAXRequestResponse>& response,
                                const ExchangeOptions& options) {
    // Emptied first, so that the caller finds null here, and not an earlier answer, when a lost
    // connection stays lost.
    response.reset();
    if (options.marksActivity) activity_ = true;
    // While a resumption runs, requests pass straight on: a log-on that logonAgain_ makes through
    // AdminLogon comes here and must reach the connection just made.
    if (IsConnectionLost() && !resuming_ && !ResumeSession()) {
        ReportLost();
        return false;
    }
    if (waitCursor_) waitCursor_(true);
    const bool ok = server_->Transact(&request, response);
    if (waitCursor_) waitCursor_(false);
    if (!ok) {
        if (IsConnectionLost()) {
            // A resumption that fails is told by its caller, once it has ended.
            if (!resuming_) ReportLost();
        } else if (options.warns) {
            ShowStatusWarning();
        }
    }
    return ok;
}

bool CAdminConnection::IsConnectionLost() const {
    return server_->IsConnectionLost();
}

// The two flags move separately: the notice goes out on the first call, while lostTold_ is set
// only by the callback of the warning. Until then later calls try the warning again without
// repeating the notice. Once the user has declined to log on, nothing more is said.
void CAdminConnection::ReportLost() {
    if (lostTold_ || gaveUp_) return;
    // The status bar says so as soon as the loss is found, the warning
    // perhaps later: never over another box (the keep-alive's timer runs in
    // its event loop), the next tick after it closes tells it.
    if (!lostNoticed_) {
        lostNoticed_ = true;
        if (notice_) notice_(kNotConnectedText);
    }
    ax::client::ShowWarningOverNoBox(kConnectionLostText, [this] { lostTold_ = true; });
}

bool CAdminConnection::LogOnWithKeptPassword() {
    CAXRequestAdminLogon logon;
    logon.m_loginName.Assign(keptUser_.c_str());
    logon.m_password.Assign(keptPassword_.c_str());
    std::unique_ptr<CAXRequestResponse> response;
    // Counted before the answer, so a refused log-on counts as well.
    ++resumedLogons_;
    if (server_->Transact(&logon, response) && response) {
        server_->SetSessionId(response->GetSessionId());
        return true;
    }
    // Whatever kept it from succeeding, the kept password is not sent again:
    // from now on only a password the user types logs on.
    kept_ = false;
    keptPassword_.clear();
    return false;
}

bool CAdminConnection::ResumeSession() {
    if (!IsConnectionLost()) return server_->IsConnected();
    // With neither a kept password nor a way to ask the user, a new connection could not be logged
    // on, so none is opened.
    if (resuming_ || gaveUp_ || (!kept_ && !logonAgain_)) return false;
    resuming_ = true;
    auto connect = [this] {
        if (!server_->Reconnect()) return false;
        CAXRequestConnect hello;
        hello.SetClientKind(kAdminClientKind);
        std::unique_ptr<CAXRequestResponse> answer;
        return server_->Transact(&hello, answer);
    };
    bool back = false;
    bool connected = connect();
    if (connected && kept_) {
        back = LogOnWithKeptPassword();
        if (!back) {
            // The user's own log-on starts on a connection of its own.
            server_->MarkLost();
            connected = connect();
        }
    }
    if (!back && connected && logonAgain_) {
        back = logonAgain_();
        // Set only after the user was asked. When the server does not answer, connected is false
        // and the next tick is free to try again.
        if (!back) gaveUp_ = true;
    }
    // Marked lost, a connection that was made but not logged on makes the next request resume or
    // fail instead of going out without a session.
    if (!back) server_->MarkLost();
    resuming_ = false;
    if (!back) return false;
    loggedOn_ = true;
    // A later loss is a new one, with its own notice and warning.
    lostTold_ = false;
    lostNoticed_ = false;
    // The log-on just made counts as a request, so the next tick sends no handshake.
    activity_ = true;
    if (notice_) notice_(kConnectedAgainText);
    return true;
}

uint32_t CAdminConnection::Status() const {
    return server_->GetStatus();
}

std::string CAdminConnection::StatusText() {
    CAXString text;
    server_->GetStatusText(text);
    return std::string(text.GetCString(), static_cast<size_t>(text.GetLength()));
}

void CAdminConnection::ShowStatusWarning() {
    ShowWarning(StatusText());
}

bool CAdminConnection::ConnectSocket(const std::string& address, uint32_t port) {
    if (server_->GetSocket() == nullptr) server_->CreateSocket(true);
    // A connection the server dropped is forgotten: the new one starts afresh.
    if (IsConnectionLost()) Disconnect();
    return server_->Connect(address.c_str(), static_cast<int>(port));
}

bool CAdminConnection::SendConnect() {
    CAXRequestConnect connect;
    connect.SetClientKind(kAdminClientKind);
    std::unique_ptr<CAXRequestResponse> response;
    if (Exchange(connect, response, {.marksActivity = false, .warns = false})) return true;
    ShowStatusWarning();
    ShowWarning("Rejected by the server");
    return false;
}

bool CAdminConnection::VerifyDirectoryServerConnection() {
    CAXRequestVerifyDirectoryServerConnection verify;
    std::unique_ptr<CAXRequestResponse> response;
    if (Exchange(verify, response, {.marksActivity = false, .warns = false})) return true;
    return Status() != kStatusDirectoryUnreachable;
}

AdminLogonResult CAdminConnection::AdminLogon(const std::string& userName, const std::string& password) {
    CAXRequestAdminLogon logon;
    logon.m_loginName.Assign(userName.c_str());
    logon.m_password.Assign(password.c_str());
    std::unique_ptr<CAXRequestResponse> response;
    AdminLogonResult result;
    result.ok = Exchange(logon, response, {.marksActivity = true, .warns = false});
    result.status = result.ok ? 0 : Status();
    result.responded = response != nullptr;
    // A plain response without these fields, or none at all, leaves localAdmin false and
    // databaseState 0.
    if (auto* answer = dynamic_cast<CAXRequestAdminLogonResp*>(response.get())) {
        result.localAdmin = answer->m_localAdmin != 0;
        result.databaseState = answer->m_startupStatus;
    }
    // ChangeAdminPassword follows on the session that 148 answered, so that status takes the id as
    // well.
    if (response && (result.ok || result.status == kStatusPasswordExpired))
        server_->SetSessionId(response->GetSessionId());
    // What the user typed, for a resumption (after a password change, with the new password).
    if (result.ok || (result.responded && result.status == kStatusPasswordExpired)) {
        keptUser_ = userName;
        keptPassword_ = password;
        // After 148 the name is stored but not yet used for a resumption; ChangeAdminPassword
        // completes it with the new password. Other refusals leave an earlier kept log-on as it
        // was.
        kept_ = result.ok;
    }
    return result;
}

bool CAdminConnection::ChangeAdminPassword(const std::string& newPassword) {
    CAXRequestAdminUserChangePassword change;
    change.m_newPassword.Assign(newPassword.c_str());
    std::unique_ptr<CAXRequestResponse> response;
    if (!Exchange(change, response)) return false;
    if (response) server_->SetSessionId(response->GetSessionId());
    keptPassword_ = newPassword;
    kept_ = true;
    return true;
}

bool CAdminConnection::CheckSuperUserPassword() {
    // A lost connection is not made again just for this question.
    if (!loggedOn_ || IsConnectionLost()) return false;
    CAXRequestAdminCheckSuperUserPassword check;
    std::unique_ptr<CAXRequestResponse> response;
    if (Exchange(check, response, {.marksActivity = false, .warns = false})) return true;
    if (Status() != kStatusNoWarningDue && Status() != kStatusSendFailed) ShowStatusWarning();
    return false;
}

bool CAdminConnection::Logoff() {
    // A lost connection has no session left to log off.
    if (IsConnectionLost()) {
        Disconnect();
        return false;
    }
    CAXRequestAdminLogoff logoff;
    logoff.m_stopWarning = 0;
    std::unique_ptr<CAXRequestResponse> response;
    const bool delivered = Exchange(logoff, response, {.marksActivity = false, .warns = false});
    // Runs whether or not the log-off got through, so the utility ends logged off either way.
    Disconnect();
    return delivered;
}

void CAdminConnection::Disconnect() {
    server_->Disconnect();
    ResetModes();
    kept_ = false;
    keptUser_.clear();
    keptPassword_.clear();
    lostTold_ = false;
    lostNoticed_ = false;
    // Allows resumptions again on this object after the user had declined one.
    gaveUp_ = false;
}

void CAdminConnection::ResetModes() {
    loggedOn_ = false;
    restricted_ = false;
    usersAvailable_ = false;
}

void CAdminConnection::KeepAliveTick() {
    // Nothing while a resumption asks the user to log on.
    if (inKeepAlive_ || resuming_) return;
    inKeepAlive_ = true;
    if (IsConnectionLost()) {
        // Told here when a box was open as it was found lost.
        if (!ResumeSession() && IsConnectionLost()) ReportLost();
    } else if (!loggedOn_) {
        server_->KeepAlive();
    } else {
        // The flag spans one interval: the first tick after a request only clears it, the second
        // sends. With a tick every 30 seconds the handshake follows the last request by 30 to 60
        // seconds.
        if (!activity_) {
            CAXRequestHandshake handshake;
            std::unique_ptr<CAXRequestResponse> response;
            ++handshakes_;
            // A lost connection has been told by the exchange.
            if (!Exchange(handshake, response, {.marksActivity = false, .warns = false}) && !IsConnectionLost()) {
                // Later ticks then use the connection's own keep-alive above, unless the
                // connection is found lost.
                if (Status() == kStatusSendFailed) loggedOn_ = false;
                ShowStatusWarning();
            }
        }
        activity_ = false;
    }
    inKeepAlive_ = false;
}

bool CAdminConnection::TakeTestConnectionSession(const CAXRequestResponse& response) {
    if (response.GetSessionId() != server_->GetSessionId()) return false;
    server_->SetSessionId(response.GetSessionId());
    return true;
}

}  // namespace ax::admin
