#include "adminutility/core/admin_connection.h"

#include "adminutility/core/admin_message_factory.h"
#include "client/shell/services/client_services.h"
#include "foundation/protocol/ax_backend_server.h"
#include "foundation/protocol/ax_connection_messages.h"
#include "foundation/values/ax_string.h"
#include "messages/admin/admin_messages.h"

namespace ax::admin {

using ax::client::ShowWarning;

CAdminConnection::CAdminConnection() : server_(std::make_unique<CAXBackendServer>()) {
    server_->SetMessageFactory(&AdminMessageFactory());
}

CAdminConnection::~CAdminConnection() = default;

bool CAdminConnection::Exchange(CAXRequest& request, std::unique_ptr<CAXRequestResponse>& response,
                                const ExchangeOptions& options) {
    if (options.marksActivity) activity_ = true;
    if (waitCursor_) waitCursor_(true);
    const bool ok = server_->Transact(&request, response);
    if (waitCursor_) waitCursor_(false);
    if (!ok && options.warns) ShowStatusWarning();
    return ok;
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
    if (auto* answer = dynamic_cast<CAXRequestAdminLogonResp*>(response.get())) {
        result.localAdmin = answer->m_localAdmin != 0;
        result.databaseState = answer->m_startupStatus;
    }
    if (response && (result.ok || result.status == kStatusPasswordExpired))
        server_->SetSessionId(response->GetSessionId());
    return result;
}

bool CAdminConnection::ChangeAdminPassword(const std::string& newPassword) {
    CAXRequestAdminUserChangePassword change;
    change.m_newPassword.Assign(newPassword.c_str());
    std::unique_ptr<CAXRequestResponse> response;
    if (!Exchange(change, response)) return false;
    if (response) server_->SetSessionId(response->GetSessionId());
    return true;
}

bool CAdminConnection::CheckSuperUserPassword() {
    if (!loggedOn_) return false;
    CAXRequestAdminCheckSuperUserPassword check;
    std::unique_ptr<CAXRequestResponse> response;
    if (Exchange(check, response, {.marksActivity = false, .warns = false})) return true;
    if (Status() != kStatusNoWarningDue && Status() != kStatusSendFailed) ShowStatusWarning();
    return false;
}

bool CAdminConnection::Logoff() {
    CAXRequestAdminLogoff logoff;
    logoff.m_stopWarning = 0;
    std::unique_ptr<CAXRequestResponse> response;
    const bool delivered = Exchange(logoff, response, {.marksActivity = false, .warns = false});
    Disconnect();
    return delivered;
}

void CAdminConnection::Disconnect() {
    server_->Disconnect();
    ResetModes();
}

void CAdminConnection::ResetModes() {
    loggedOn_ = false;
    restricted_ = false;
    usersAvailable_ = false;
}

void CAdminConnection::KeepAliveTick() {
    if (inKeepAlive_) return;
    inKeepAlive_ = true;
    if (!loggedOn_) {
        server_->KeepAlive();
    } else {
        if (!activity_) {
            CAXRequestHandshake handshake;
            std::unique_ptr<CAXRequestResponse> response;
            ++handshakes_;
            if (!Exchange(handshake, response, {.marksActivity = false, .warns = false})) {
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
