#include "server/session/admin_session.h"

#include <cstdio>
#include <cstdlib>

#include "foundation/protocol/ax_connection_messages.h"
#include "foundation/values/ax_datetime.h"
#include "foundation/values/ax_dropdown.h"
#include "foundation/values/ax_req_buffer.h"
#include "server/runtime/discovery.h"
#include "server/runtime/error_log.h"
#include "server/runtime/registry_settings.h"
#include "server/session/admin_messages.h"
#include "server/session/admin_services.h"

namespace {

constexpr int32_t kServerDatabase = -2;

std::string Format1(const char* format, const std::string& a) {
    char buf[512];
    std::snprintf(buf, sizeof buf, format, a.c_str());
    return buf;
}

// A response whose body after the base is a record list that the server
// database wrote (or an absent one).
class CAXAdminListResp : public CAXAdminResponse {
public:
    explicit CAXAdminListResp(uint16_t type) : CAXAdminResponse(type) {}
    bool Write(CAXReqBuffer& buffer) override {
        CAXRequestResponse::Write(buffer);
        WritePresence(buffer, present_);
        if (present_) buffer.WriteBytes(list_.GetData(), list_.GetSize());
        if (extraByte_ >= 0) buffer.WriteByte(static_cast<uint8_t>(extraByte_));
        return true;
    }
    CAXReqBuffer& List() {
        present_ = true;
        return list_;
    }
    void SetExtraByte(uint8_t value) { extraByte_ = value; }

private:
    bool present_ = false;
    CAXReqBuffer list_;
    int extraByte_ = -1;
};

bool IsRegistryOn(CAXRegistryInd& registry, const char* name) {
    std::string value;
    return registry.GetValue(name, value) && !value.empty() && std::strtol(value.c_str(), nullptr, 10) != 0;
}

}  // namespace

CAXAdminSession::CAXAdminSession(CAXAdminServices& services, ax::platform::Clock* clock)
    : CAXSession(clock), services_(services) {
    SetFlags(kFlagAdminSession);
    SetUserName("Admin Session Not Logged In");
}

CAXAdminSession::~CAXAdminSession() = default;

void CAXAdminSession::HandleWebTimeout(int32_t reason) {
    LogMessageForDatabase(kLogInformation, "Web Session Timeout", reason, kServerDatabase, GetUserName());
}

void CAXAdminSession::Begin(CAXRequestResponse& response, const CAXRequest& request) {
    response.CopyHeaderFrom(request);
    response.SetStatus(0);
}

bool CAXAdminSession::Restricted(CAXRequestResponse& response) const {
    if (!localAdmin_) return false;
    response.SetStatus(129);
    return true;
}

std::unique_ptr<CAXRequestResponse> CAXAdminSession::HandleRequest(CAXRequest& request) {
    TouchLastRequest();
    const uint16_t type = request.GetType();
    std::unique_ptr<CAXRequestResponse> response;
    try {
        response = Dispatch(request);
        if (!response) {
            response = std::make_unique<CAXRequestResponse>();
            Begin(*response, request);
            response->SetStatus(16);
            response->SetMessageText("Unhandled Request!.");
        }
    } catch (...) {
        LogMessage(kLogError, "An exception occurred in CAXAdminSession::HandleRequest", type, "",
                   GetUserName());
        response = std::make_unique<CAXRequestResponse>();
        Begin(*response, request);
        response->SetStatus(16);
        response->SetMessageText("Exception Occurred While Processing Request");
    }
    return response;
}

std::unique_ptr<CAXRequestResponse> CAXAdminSession::Dispatch(CAXRequest& request) {
    const uint16_t type = request.GetType();
    switch (type) {
        case kAXTypeAdminLogon: return HandleLogon(request);
        case kAXTypeAdminLogoff: return HandleLogoff(request);
        case kAXTypeDeleteLog: return HandleDeleteLog(request);
        case kAXTypeCreateDataBase: return HandleCreateDataBase(request);
        case kAXTypeAdminFindDirectoryServers: return HandleFindDirectoryServers(request);
        default: break;
    }
    if (type == kAXTypeHandshake) {
        auto response = std::make_unique<CAXRequestResponse>();
        response->CopyHeaderFrom(request);
        return response;
    }
    if (type == kAXTypeLogList || type == kAXTypeDataBaseList || type == kAXTypeMailList) {
        auto response = std::make_unique<CAXAdminListResp>(type);
        Begin(*response, request);
        if (type == kAXTypeLogList && Restricted(*response)) return response;
        bool ok = false;
        CAXReqBuffer& list = response->List();
        if (type == kAXTypeLogList) ok = services_.WriteLogList(list);
        if (type == kAXTypeDataBaseList) ok = services_.WriteDbProjectList(list);
        if (type == kAXTypeMailList) ok = services_.WriteMailList(list);
        if (!ok) {
            auto failed = std::make_unique<CAXRequestResponse>();
            Begin(*failed, request);
            failed->SetStatus(255);
            return failed;
        }
        if (type == kAXTypeDataBaseList)
            response->SetExtraByte(IsRegistryOn(services_.Registry(), "AllowPathForDB") ? 1 : 0);
        return response;
    }
    if (auto* swap = dynamic_cast<CAXRequestSwapDataBase*>(&request)) {
        auto response = std::make_unique<CAXRequestResponse>();
        Begin(*response, request);
        if (!services_.SwapDbProjectOrder(swap->m_first, swap->m_second)) response->SetStatus(255);
        return response;
    }
    if (type == kAXTypeServerOSType) {
        auto response = std::make_unique<CAXRequestServerOSTypeResp>();
        Begin(*response, request);
        response->m_windowsNT = 0;
        return response;
    }
    if (auto* mail = dynamic_cast<CAXRequestMailProcess*>(&request)) {
        auto response = std::make_unique<CAXRequestResponse>();
        Begin(*response, request);
        if (!services_.ProcessMailMessages(mail->m_ids.get(), mail->m_delete == 1)) response->SetStatus(255);
        return response;
    }
    if (type == kAXTypeAddDBList) {
        auto response = std::make_unique<CAXRequestAddDBListResp>();
        Begin(*response, request);
        response->m_folders = std::make_unique<CAXDropdownData>();
        if (!services_.ListAddableDatabaseDirectories(*response->m_folders)) response->SetStatus(255);
        return response;
    }
    if (type == kAXTypeAdminUserWithNoPassword) {
        auto response = std::make_unique<CAXRequestAdminUserWithNoPasswordResp>();
        Begin(*response, request);
        response->m_recordId = services_.GetAdminUserWithNoPassword();
        return response;
    }
    if (type == kAXTypeAdminServerStartupStatus) {
        auto response = std::make_unique<CAXRequestAdminServerStartupStatusResp>();
        Begin(*response, request);
        response->m_status = services_.GetDatabaseStartupStatus();
        return response;
    }
    if (type == kAXTypeAdminCheckSuperUserPassword) {
        auto response = std::make_unique<CAXRequestResponse>();
        Begin(*response, request);
        if (localAdmin_ || !services_.GetSuperUserChangePassword()) response->SetStatus(6);
        return response;
    }
    if (type == kAXTypeAdminIsSuperUser) {
        auto response = std::make_unique<CAXRequestResponse>();
        Begin(*response, request);
        if (localAdmin_) response->SetStatus(directoryReachable_ ? 129 : 127);
        return response;
    }
    if (type == kAXTypeAdminTestConnection || type == kAXTypeAdminUserChangePassword ||
        type == kAXTypeUserList) {
        // Each of these is an exchange with the directory server.
        std::unique_ptr<CAXRequestResponse> response;
        if (type == kAXTypeAdminUserChangePassword)
            response = std::make_unique<CAXRequestAdminUserChangePasswordResp>();
        else
            response = std::make_unique<CAXRequestResponse>();
        Begin(*response, request);
        response->SetStatus(127);
        if (type == kAXTypeAdminTestConnection)
            LogMessageForDatabase(
                kLogActivity,
                "Ambrix Server could not establish a test connection with the directory server.", 0,
                kServerDatabase, GetUserName());
        return response;
    }
    if (type == kAXTypeAddRemoveAdminUsers || type == kAXTypeSaveCancelAdminUsers) {
        // No administrator-list edit is open: the list comes from the directory server.
        auto response = std::make_unique<CAXRequestResponse>();
        Begin(*response, request);
        response->SetStatus(7);
        return response;
    }
    return nullptr;
}

std::unique_ptr<CAXRequestResponse> CAXAdminSession::HandleLogon(CAXRequest& request) {
    auto response = std::make_unique<CAXRequestAdminLogonResp>();
    Begin(*response, request);
    auto* logon = dynamic_cast<CAXRequestAdminLogon*>(&request);
    if (logon == nullptr) {
        response->SetStatus(11);
        return response;
    }
    const std::string login = logon->m_loginName.GetCString();
    const std::string address = GetClientAddress();
    if (login.empty()) {
        if (services_.ValidateSuperUserPassword(logon->m_password.GetCString())) {
            directoryReachable_ = services_.CanLogOnToDirectoryServer();
            response->m_startupStatus = 0;
        } else {
            response->SetStatus(4);
            LogMessageForDatabase(
                kLogActivity,
                Format1("An attempt to log into the server database as the local AXPro admin from "
                        "[%s] failed because of an invalid password.",
                        address),
                0, kServerDatabase, "local AXPro admin");
        }
        response->m_localAdmin = 1;
        SetUserName("su");
        localAdmin_ = true;
        return response;
    }
    const uint8_t check = services_.ValidateUserLogin(login);
    if (check != 0) {
        if (services_.CanLogOnToDirectoryServer()) {
            response->SetStatus(check);
            LogMessageForDatabase(
                kLogActivity,
                Format1("An attempt to log into the server database from [%s] failed because the "
                        "user was not defined as a Ambrix administrator.",
                        address),
                0, kServerDatabase, login);
        } else {
            response->SetStatus(127);
            LogMessageForDatabase(kLogActivity,
                                  "Ambrix Server could not communicate with the directory server.", 0,
                                  kServerDatabase, login);
        }
        return response;
    }
    // A server administrator is authenticated by the directory server, which
    // this server does not reach.
    directoryReachable_ = false;
    response->SetStatus(127);
    LogMessageForDatabase(kLogActivity,
                          Format1("An attempt to log into the server database from [%s] failed.", address), 0,
                          kServerDatabase, login);
    return response;
}

std::unique_ptr<CAXRequestResponse> CAXAdminSession::HandleLogoff(CAXRequest& request) {
    auto response = std::make_unique<CAXRequestResponse>();
    Begin(*response, request);
    if (auto* logoff = dynamic_cast<CAXRequestAdminLogoff*>(&request); logoff && logoff->m_stopWarning == 1)
        services_.DontWarnAboutSuperUserPassword();
    SetUserName("Admin Session Logged Out");
    return response;
}

std::unique_ptr<CAXRequestResponse> CAXAdminSession::HandleDeleteLog(CAXRequest& request) {
    auto response = std::make_unique<CAXRequestResponse>();
    Begin(*response, request);
    if (Restricted(*response)) return response;
    auto* del = dynamic_cast<CAXRequestDeleteLog*>(&request);
    if (del == nullptr) {
        response->SetStatus(11);
        return response;
    }
    if (del->m_deleteAll) {
        if (!services_.DeleteAllLogMessages()) response->SetStatus(255);
        return response;
    }
    CNVDateTime upTo = del->m_upTo;
    if (HasFlag(kFlagWeb) && !upTo.IsSet()) {
        CNVDate day;
        if (day.ParseLocaleDate(del->m_dateText.GetCString())) {
            upTo = CNVDateTime(day);
            upTo.AddDays(1);
            upTo.AddSeconds(-1);
        }
    }
    if (!upTo.IsSet()) {
        response->SetStatus(11);
        response->SetMessageText("Invalid Date");
        return response;
    }
    if (!services_.DeleteLogMessagesUpTo(upTo)) response->SetStatus(255);
    return response;
}

std::unique_ptr<CAXRequestResponse> CAXAdminSession::HandleCreateDataBase(CAXRequest& request) {
    auto response = std::make_unique<CAXRequestResponse>();
    Begin(*response, request);
    if (Restricted(*response)) return response;
    auto* create = dynamic_cast<CAXRequestCreateDataBase*>(&request);
    if (create == nullptr) {
        response->SetStatus(11);
        return response;
    }
    std::string name = create->m_directory.GetCString();
    if (create->m_onlyCheck) {
        if (const uint8_t status = services_.CanDatabaseDirectoryBeAdded(name)) response->SetStatus(status);
        return response;
    }
    const bool allowPath = IsRegistryOn(services_.Registry(), "AllowPathForDB");
    for (const char c : name) {
        const bool bad = c == '/' || c == '"' || c == '*' || c == '<' || c == '>' || c == '?' || c == '|' ||
                         ((c == ':' || c == '\\') && !allowPath);
        if (bad) {
            response->SetStatus(11);
            response->SetMessageText(allowPath ? "Invalid characters in path name."
                                               : "Invalid characters in directory name.");
            return response;
        }
    }
    // A ".." part would put the project outside the project-database folder.
    for (size_t start = 0; start <= name.size();) {
        size_t end = name.find_first_of("\\/", start);
        if (end == std::string::npos) end = name.size();
        if (name.compare(start, end - start, "..") == 0) {
            response->SetStatus(11);
            response->SetMessageText(allowPath ? "Invalid characters in path name."
                                               : "Invalid characters in directory name.");
            return response;
        }
        start = end + 1;
    }
    while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
    const uint8_t status = services_.CreateProjectDatabase(name, create->m_copyFromTemplate != 0,
                                                           create->m_templateId, GetUserName());
    if (status != 0) response->SetStatus(status);
    return response;
}

std::unique_ptr<CAXRequestResponse> CAXAdminSession::HandleFindDirectoryServers(CAXRequest& request) {
    auto response = std::make_unique<CAXRequestAdminFindDirectoryServersResp>();
    Begin(*response, request);
    CUdpServerFinder finder(services_.GetDiscoverySettings());
    std::vector<CDiscoveryAnswer> answers;
    finder.FindServers(&answers, 1);
    response->m_present = true;
    for (const auto& a : answers) response->m_servers.push_back({a.address, static_cast<int16_t>(a.Port())});
    return response;
}
