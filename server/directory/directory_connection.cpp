#include "server/directory/directory_connection.h"

#include <atomic>
#include <chrono>

#include "messages/directory/ds_messages.h"
#include "foundation/protocol/ax_connection_messages.h"
#include "server/db/serverdb/norvane_server_db.h"
#include "server/db/serverdb/server_options.h"
#include "server/runtime/error_log.h"

namespace {

constexpr const char* kCommunicationError =
    "An communication error occurred logging into the directory server.";
constexpr const char* kSocketError = "Could not intialize socket to directory server.";
constexpr const char* kLockWarning = "Could not get lock on mutex m_mutexDirectoryServerUpdate.";

struct DirectoryGlobals {
    std::mutex locationMutex;
    CAXString address;
    uint32_t port = 0;
    std::atomic<bool> logonFailureReported{false};
    std::atomic<CDirectoryOptionsSource*> options{nullptr};
    std::atomic<CAXDirectoryServerUpdate*> cache{nullptr};
};

DirectoryGlobals& Globals() {
    static DirectoryGlobals globals;
    return globals;
}

void LogStatusText(CAXBackendServer& client, int32_t kind, int32_t errorNumber) {
    CAXString text;
    client.GetStatusText(text);
    LogMessage(kind, text.GetCString(), errorNumber);
}

}  // namespace

bool CServerDbDirectoryOptions::IsInitialized() {
    return m_db.IsInitialized();
}

bool CServerDbDirectoryOptions::ReadDirectoryPassword(CAXString& out) {
    CServerDbOptions options;
    if (!m_db.ReadServerDbOptions(options)) return false;
    return out.AssignString(options.m_directoryPassword);
}

void SetDirectoryServerLocation(const CAXString& address, uint32_t port) {
    DirectoryGlobals& g = Globals();
    std::lock_guard<std::mutex> hold(g.locationMutex);
    g.address.AssignString(address);
    g.port = port;
}

void SetDirectoryServerPort(uint32_t port) {
    DirectoryGlobals& g = Globals();
    std::lock_guard<std::mutex> hold(g.locationMutex);
    g.port = port;
}

void GetDirectoryServerLocation(CAXString& address, uint32_t& port) {
    DirectoryGlobals& g = Globals();
    std::lock_guard<std::mutex> hold(g.locationMutex);
    address.AssignString(g.address);
    port = g.port;
}

void SetDirectoryOptionsSource(CDirectoryOptionsSource* source) {
    Globals().options = source;
}
void SetDirectoryUserCache(CAXDirectoryServerUpdate* cache) {
    Globals().cache = cache;
}
CAXDirectoryServerUpdate* DirectoryUserCache() {
    return Globals().cache;
}
bool IsDirectoryLogonFailureReported() {
    return Globals().logonFailureReported;
}
void ClearDirectoryLogonFailureReported() {
    Globals().logonFailureReported = false;
}

CNVDirectoryServerConnection::~CNVDirectoryServerConnection() {
    if (m_client && m_client->IsConnected()) m_client->Disconnect();
}

bool CNVDirectoryServerConnection::CanLogOn() {
    std::unique_ptr<CAXRequestResponse> none;
    return SendRequest(nullptr, none, {}, true, false);
}

bool CAXDirectoryServerConnection::MakeClient() {
    m_client = std::make_unique<CAXBackendServer>();
    m_client->SetMessageFactory(&DirectoryMessageFactory());
    return true;
}

void CAXDirectoryServerConnection::CloseClient() {
    if (m_client && m_client->IsConnected()) m_client->Disconnect();
    m_client.reset();
}

bool CAXDirectoryServerConnection::InitSocket() {
    if (!m_client || !m_client->CreateSocket(false)) {
        LogMessage(kLogSevere, kSocketError);
        return false;
    }
    CAXString address;
    uint32_t port = 0;
    GetDirectoryServerLocation(address, port);
    return m_client->Connect(address.GetCString(), static_cast<int>(port));
}

bool CAXDirectoryServerConnection::SendConnect() {
    CAXRequestConnect connect;
    connect.SetClientKind(kDirectoryProductServerKind);
    connect.SetSessionId(-1);
    std::unique_ptr<CAXRequestResponse> answer;
    const bool ok =
        m_client->TransactWithTimeout(&connect, answer, CAXBackendServer::kResponseTimeoutSeconds);
    if (answer && answer->HasFlags(CAXRequest::kFlagError)) {
        m_status = answer->GetStatus();
        LogStatusText(*m_client, kLogError, 1);
        return false;
    }
    if (!ok || !answer) {
        m_status = kDirStatusUnreachable;
        LogMessage(kLogError, kCommunicationError, 1);
        return false;
    }
    return true;
}

bool CAXDirectoryServerConnection::SendRequest(CAXRequest* request,
                                               std::unique_ptr<CAXRequestResponse>& response,
                                               const AXProgressCallback& progress, bool logonOnly,
                                               bool noUpdateCheck) {
    response.reset();
    DirectoryGlobals& g = Globals();
    CDirectoryOptionsSource* options = g.options;
    if (options == nullptr || !options->IsInitialized()) return false;
    CAXString password;
    if (!options->ReadDirectoryPassword(password)) return false;
    try {
        MakeClient();
    } catch (...) {
        m_status = kDirStatusNoConnection;
        return false;
    }
    bool result = false;
    if (!InitSocket()) {
        // A directory server that is down is reported once, like a refused logon.
        m_status = kDirStatusUnreachable;
        if (!g.logonFailureReported.exchange(true))
            LogMessage(kLogError, kCommunicationError, kDSServerLogon);
    } else if (SendConnect()) {
        CDSRequestServerLogon logon;
        logon.m_commPassword.AssignString(password);
        std::unique_ptr<CAXRequestResponse> logonAnswer;
        const bool exchanged = m_client->Transact(&logon, logonAnswer);
        if (exchanged && logonAnswer && logonAnswer->GetType() == kDSServerLogon &&
            !logonAnswer->HasFlags(CAXRequest::kFlagError)) {
            m_loggedOn = 1;
            if (logonOnly) {
                result = true;
            } else {
                m_client->SetSessionId(logonAnswer->GetSessionId());
                result = m_client->Transact(request, response, progress);
                if (!result) {
                    m_status = static_cast<uint8_t>(m_client->GetStatus() & 0xFF);
                    LogStatusText(*m_client, kLogActivity, request != nullptr ? request->GetType() : 0);
                }
            }
            g.logonFailureReported = false;
        } else if (exchanged && logonAnswer) {
            // An answer, but not to the logon.
            m_status = logonAnswer->GetStatus();
            LogStatusText(*m_client, kLogError, kDSServerLogon);
            g.logonFailureReported = true;
        } else {
            const uint8_t answered = logonAnswer ? logonAnswer->GetStatus() : 0;
            const char* text = kCommunicationError;
            if (answered == 4) {
                m_status = 4;
                text = "Ambrix could not connect to directory server because the password to connect to the "
                       "directory server is incorrect.";
            } else if (answered == 12) {
                m_status = 12;
                text = "Ambrix could not connect to directory server because of a problem with the directory "
                       "server database.";
            } else {
                m_status = kDirStatusUnreachable;
            }
            if (!g.logonFailureReported.exchange(true)) LogMessage(kLogError, text, kDSServerLogon);
        }
        if (!logonOnly && !noUpdateCheck && m_loggedOn != 0) HandleCheckForUpdate();
    }
    CloseClient();
    return result;
}

bool CAXDirectoryServerConnection::TestConnection(const char* address, uint32_t port,
                                                  const CAXString& password) {
    MakeClient();
    bool result = false;
    if (!m_client->CreateSocket(false)) {
        m_status = kDirStatusNoSocket;
        LogMessage(kLogError, kSocketError);
    } else if (!m_client->Connect(address != nullptr ? address : "", static_cast<int>(port))) {
        m_status = kDirStatusUnreachable;
        LogMessage(kLogActivity, "Could not establish connection to directory server.");
    } else if (SendConnect()) {
        CDSRequestServerLogon logon;
        logon.m_commPassword.AssignString(password);
        std::unique_ptr<CAXRequestResponse> answer;
        const bool exchanged = m_client->Transact(&logon, answer);
        if (exchanged && answer && answer->GetType() == kDSServerLogon &&
            !answer->HasFlags(CAXRequest::kFlagError)) {
            m_loggedOn = 1;
            result = true;
        } else if (exchanged && answer) {
            m_status = answer->GetStatus();
            LogStatusText(*m_client, kLogError, kDSServerLogon);
        } else {
            // A refused logon breaks the exchange, whatever status it carried.
            m_status = kDirStatusUnreachable;
            LogMessage(kLogError, kCommunicationError, kDSServerLogon);
        }
    }
    CloseClient();
    return result;
}

bool CAXDirectoryServerConnection::HandleCheckForUpdate() {
    try {
        if (!m_client) return false;
        CDSRequestGetUpdateTimeStamp request;
        std::unique_ptr<CAXRequestResponse> answer;
        if (!m_client->Transact(&request, answer) || !answer) {
            m_status = static_cast<uint8_t>(m_client->GetStatus() & 0xFF);
            LogStatusText(*m_client, kLogError, kDSGetUpdateTimeStamp);
            return false;
        }
        auto* stamped = dynamic_cast<CDSTimeStampResp*>(answer.get());
        CAXDirectoryServerUpdate* cache = DirectoryUserCache();
        if (stamped != nullptr && cache != nullptr)
            cache->PerformUpdateFromDirectoryServer(stamped->m_timeStamp);
        return true;
    } catch (...) {
        LogUnexpectedError(kLogError, "CAXDirectoryServerConnection::HandleCheckForUpdate");
        return false;
    }
}

std::unique_ptr<CNVUserList> RequestGlobalUserList() {
    CDSRequestGetUserList request;
    std::unique_ptr<CAXRequestResponse> answer;
    CAXDirectoryServerConnection connection;
    if (!connection.SendRequest(&request, answer, {}, false, false)) return nullptr;
    auto* users = dynamic_cast<CDSRequestGetUserListResp*>(answer.get());
    if (users == nullptr || users->GetStatus() != 0 || users->m_users.Get() == nullptr) return nullptr;
    if (users->m_users.IsOwned()) return std::unique_ptr<CNVUserList>(users->m_users.Release());
    return std::unique_ptr<CNVUserList>(CloneThroughBuffer(*users->m_users.Get()));
}

CAXDirectoryServerUpdate::~CAXDirectoryServerUpdate() = default;

CNVUserList* CAXDirectoryServerUpdate::CloneUserList() {
    try {
        std::unique_lock<std::timed_mutex> hold(m_mutexDirectoryServerUpdate,
                                                std::chrono::milliseconds(kReadWaitMs));
        if (!hold.owns_lock()) {
            LogMessage(kLogWarning, kLockWarning);
            return nullptr;
        }
        if (!m_users) return nullptr;
        return CloneThroughBuffer(*m_users);
    } catch (...) {
        LogUnexpectedError(kLogSevere, "CAXDirectoryServerUpdate::CloneUserList");
        return nullptr;
    }
}

bool CAXDirectoryServerUpdate::IsUpdateNeeded(const CNVBaseDateTime& timeStamp) {
    try {
        std::unique_lock<std::timed_mutex> hold(m_mutexDirectoryServerUpdate,
                                                std::chrono::milliseconds(kReadWaitMs));
        if (!hold.owns_lock()) {
            LogMessage(kLogWarning, kLockWarning);
            return false;
        }
        return timeStamp.Compare(m_timeStamp, true) < 0;
    } catch (...) {
        LogUnexpectedError(kLogSevere, "CAXDirectoryServerUpdate::IsUpdateNeeded");
        return false;
    }
}

bool CAXDirectoryServerUpdate::PerformUpdateFromDirectoryServer(const CNVBaseDateTime& timeStamp) {
    try {
        std::unique_lock<std::timed_mutex> hold(m_mutexDirectoryServerUpdate,
                                                std::chrono::milliseconds(kRefreshWaitMs));
        if (!hold.owns_lock()) {
            LogMessage(kLogWarning, kLockWarning);
            return false;
        }
        if (m_timeStamp.Compare(timeStamp, true) >= 0) return false;
        CDSRequestUpdateProductServer request;
        request.m_productCode = kDirectoryProductCode;
        std::unique_ptr<CAXRequestResponse> answer;
        CAXDirectoryServerConnection connection;
        if (!connection.SendRequest(&request, answer, {}, false, true)) return false;
        auto* update = dynamic_cast<CDSRequestUpdateProductServerResp*>(answer.get());
        if (update == nullptr || update->GetStatus() != 0) {
            LogMessage(kLogWarning, "Directory Server update request returned an error.");
            return false;
        }
        if (update->m_users.Get() == nullptr) {
            LogMessage(kLogWarning, "Directory Server update did not retrieve valid user list.");
            return false;
        }
        // Take the list over from the answer.
        CNVUserList* list = update->m_users.IsOwned() ? update->m_users.Release()
                                                      : CloneThroughBuffer(*update->m_users.Get());
        m_users.reset(list);
        m_timeStamp = update->m_timeStamp;
        return true;
    } catch (...) {
        LogUnexpectedError(kLogSevere, "CAXDirectoryServerUpdate::PerformUpdateFromDirectoryServer");
        return false;
    }
}

void CAXDirectoryServerUpdate::ClearUserList() {
    try {
        std::lock_guard<std::timed_mutex> hold(m_mutexDirectoryServerUpdate);
        m_users.reset();
    } catch (...) {
        LogUnexpectedError(kLogSevere, "CAXDirectoryServerUpdate::ClearUserList");
    }
}

CNVDateTime CAXDirectoryServerUpdate::GetTimeStamp() {
    std::lock_guard<std::timed_mutex> hold(m_mutexDirectoryServerUpdate);
    return m_timeStamp;
}
