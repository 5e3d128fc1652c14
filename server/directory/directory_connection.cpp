#include "server/directory/directory_connection.h"

#include <poll.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "messages/directory/ds_messages.h"
#include "foundation/protocol/ax_connection_messages.h"
#include "server/db/serverdb/norvane_server_db.h"
#include "server/db/serverdb/server_options.h"
#include "platform/common/clock.h"
#include "server/runtime/error_log.h"

namespace {

constexpr const char* kCommunicationError =
    "A communication error occurred logging into the directory server.";
constexpr const char* kSocketError = "Could not intialize socket to directory server.";
constexpr const char* kLockWarning = "Could not get lock on mutex m_mutexDirectoryServerUpdate.";

struct DirectoryGlobals {
    std::mutex locationMutex;
    CAXString address;
    uint32_t port = 0;
    std::atomic<bool> logonFailureReported{false};
    std::atomic<CDirectoryOptionsSource*> options{nullptr};
    std::atomic<CAXDirectoryServerUpdate*> cache{nullptr};
    // The mark the directory server gave this server's last log-on, which
    // its next log-ons present: failures that others make from this
    // server's address then never hold them back. Empty until the first.
    std::mutex markMutex;
    std::string mark;
    // Held by a log-on made without a mark: the directory counts those as
    // one login across addresses, so they go one at a time until one of
    // them is given a mark that the others then present.
    std::mutex marklessMutex;
    // Keeps a new mark for the next run (null: none).
    std::function<void(const std::string&)> saveMark;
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

// Refreshes the global-user cache when the directory's update time stamp
// (the answer) is newer than the cache's, without waiting for a refresh
// another thread makes.
void ApplyUpdateTimeStamp(CAXRequestResponse* answer) {
    auto* stamped = dynamic_cast<CDSTimeStampResp*>(answer);
    CAXDirectoryServerUpdate* cache = DirectoryUserCache();
    if (stamped != nullptr && cache != nullptr) cache->RefreshFromCheck(stamped->m_timeStamp);
}

// One connection logged on to the directory server, as the pool keeps it.
struct PooledClient {
    std::unique_ptr<CAXBackendServer> client;
    std::string address;
    uint32_t port = 0;
    std::string password;
    ax::platform::Clock::TimePoint idleSince{};
};

// The connections exchanges hand back for the next ones. An exchange takes an
// idle one, or opens one of its own when none is idle: it never waits for a
// connection another exchange holds, so as many are open as exchanges are in
// flight (each thread of the server makes one exchange at a time, and each
// connection has a thread of its own at the directory server, which checks
// the passwords of as many log-ons at once). At most kDirectoryPoolIdleMost
// stay open idle.
class DirectoryPool {
public:
    // An idle connection to the place, logged on with the password; null when
    // none is idle. Idle ones to another place, with another password or idle
    // too long close.
    std::unique_ptr<PooledClient> Take(const std::string& address, uint32_t port,
                                       const std::string& password) {
        std::vector<std::unique_ptr<PooledClient>> stale;
        std::unique_ptr<PooledClient> taken;
        {
            std::lock_guard<std::mutex> hold(m_mutex);
            const auto now = ax::platform::Clock::System().Now();
            // Connections to another place or with another password, and
            // those idle so long that the directory server may have ended
            // them, close (outside the lock: closing sends a message).
            for (auto it = m_idle.begin(); it != m_idle.end();) {
                PooledClient& c = **it;
                if (c.address != address || c.port != port || c.password != password ||
                    now - c.idleSince > std::chrono::seconds(kDirectoryPoolIdleSeconds)) {
                    stale.push_back(std::move(*it));
                    it = m_idle.erase(it);
                } else {
                    ++it;
                }
            }
            if (!m_idle.empty()) {
                taken = std::move(m_idle.back());
                m_idle.pop_back();
            }
        }
        for (auto& c : stale) c->client->Disconnect();
        return taken;
    }

    // Keeps a healthy connection, logged on, for the next exchange; closes it
    // when enough are idle.
    void Give(std::unique_ptr<PooledClient> keep) {
        keep->idleSince = ax::platform::Clock::System().Now();
        {
            std::lock_guard<std::mutex> hold(m_mutex);
            if (m_idle.size() < kDirectoryPoolIdleMost) {
                m_idle.push_back(std::move(keep));
                return;
            }
        }
        keep->client->Disconnect();
    }

    void CloseIdle() {
        std::vector<std::unique_ptr<PooledClient>> idle;
        {
            std::lock_guard<std::mutex> hold(m_mutex);
            idle.swap(m_idle);
        }
        for (auto& c : idle) c->client->Disconnect();
    }

private:
    std::mutex m_mutex;
    // Most recently used last: the next exchange takes it, older ones age out.
    std::vector<std::unique_ptr<PooledClient>> m_idle;
};

DirectoryPool& Pool() {
    // Never destroyed: exchanges may still run while the process exits.
    static DirectoryPool* pool = new DirectoryPool();
    return *pool;
}

// Whether an idle connection can take the next exchange: nothing may wait to
// be read on it, not even the end of the connection.
bool IsQuiet(CAXBackendServer& client) {
    CAXSocket* socket = client.GetSocket();
    if (socket == nullptr || !client.IsConnected()) return false;
    pollfd p{socket->GetHandle(), POLLIN, 0};
    return ::poll(&p, 1, 0) == 0;
}

// Whether the answer that came is the directory's response to the request:
// its type and sequence. Anything else (an answer left over from an earlier
// exchange, a request of the peer's, nothing at all) never counts as the
// request's answer, and the connection is not used again.
bool IsAnswerTo(const std::unique_ptr<CAXRequestResponse>& response, const CAXRequest* request) {
    return request == nullptr ||
           (response && response->GetType() == request->GetType() && response->GetSequence() == request->GetSequence());
}

// Whether the connection broke during an exchange (rather than the directory
// server answering with an error): it is not used again.
bool IsBroken(CAXBackendServer& client) {
    return !client.IsConnected() || client.GetStatus() >= 256 || client.GetStatus() == kAXStatusNotLoggedOn;
}

}  // namespace

void CloseDirectoryConnections() {
    Pool().CloseIdle();
}

bool CServerDbDirectoryOptions::IsInitialized() {
    return m_db.IsInitialized();
}

bool CServerDbDirectoryOptions::ReadDirectoryPassword(CAXString& out) {
    if (!m_db.IsInitialized()) return false;
    const std::shared_ptr<const CServerDbOptions> options = m_db.GetServerDbOptions();
    return options && out.AssignString(options->m_directoryPassword);
}

void SetDirectoryMarkKeeper(const std::string& kept, std::function<void(const std::string&)> save) {
    DirectoryGlobals& g = Globals();
    std::lock_guard<std::mutex> hold(g.markMutex);
    g.mark = kept;
    g.saveMark = std::move(save);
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

namespace {

thread_local DirectorySilenceWatch* t_silenceWatch = nullptr;

// The wait hook of a connection to the directory server: a wait that lasts
// is told to the watch of the thread that waits (a pooled connection serves
// many threads, one at a time).
std::function<void(bool)> SilenceHook(CAXBackendServer* client) {
    return [client](bool waiting) {
        DirectorySilenceWatch* watch = t_silenceWatch;
        if (!waiting || watch == nullptr) return;
        if (client->GetClock().Now() - client->WaitStarted() < std::chrono::milliseconds(kDirectorySilenceMs))
            return;
        CAXString address;
        uint32_t port = 0;
        GetDirectoryServerLocation(address, port);
        watch->Tell(std::string("The directory server at ") + address.GetCString() + " (port " +
                    std::to_string(port) + ") is not answering the Ambrix Pro server.");
    };
}

}  // namespace

DirectorySilenceWatch::DirectorySilenceWatch(std::function<void(const std::string& text)> tell)
    : tell_(std::move(tell)), previous_(t_silenceWatch) {
    t_silenceWatch = this;
}

DirectorySilenceWatch::~DirectorySilenceWatch() {
    t_silenceWatch = previous_;
}

bool DirectorySilenceWatch::Tell(const std::string& text) {
    if (told_ || !tell_) return false;
    told_ = true;
    tell_(text);
    return true;
}

bool CAXDirectoryServerConnection::MakeClient() {
    m_client = std::make_unique<CAXBackendServer>();
    m_client->SetMessageFactory(&DirectoryMessageFactory());
    m_client->SetWaitHook(SilenceHook(m_client.get()));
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

bool CAXDirectoryServerConnection::LogOn(const CAXString& password) {
    DirectoryGlobals& g = Globals();
    try {
        MakeClient();
    } catch (...) {
        m_status = kDirStatusNoConnection;
        return false;
    }
    if (!InitSocket()) {
        // A directory server that is down is reported once, like a refused logon.
        m_status = kDirStatusUnreachable;
        if (!g.logonFailureReported.exchange(true)) LogMessage(kLogError, kCommunicationError, kDSServerLogon);
        return false;
    }
    if (!SendConnect()) return false;
    CDSRequestServerLogon logon;
    logon.m_commPassword.AssignString(password);
    auto currentMark = [&g] {
        std::lock_guard<std::mutex> hold(g.markMutex);
        return g.mark;
    };
    std::string mark = currentMark();
    std::unique_lock<std::mutex> markless(g.marklessMutex, std::defer_lock);
    if (mark.empty()) {
        markless.lock();
        // The one before may have been given a mark meanwhile.
        mark = currentMark();
        if (!mark.empty()) markless.unlock();
    }
    logon.m_mark.Assign(mark.c_str());
    std::unique_ptr<CAXRequestResponse> logonAnswer;
    const bool exchanged = m_client->Transact(&logon, logonAnswer);
    if (exchanged && logonAnswer && logonAnswer->GetType() == kDSServerLogon &&
        !logonAnswer->HasFlags(CAXRequest::kFlagError)) {
        m_loggedOn = 1;
        m_client->SetSessionId(logonAnswer->GetSessionId());
        auto* accepted = dynamic_cast<CDSRequestServerLogonResp*>(logonAnswer.get());
        if (accepted != nullptr && !accepted->m_mark.IsEmpty()) {
            std::lock_guard<std::mutex> hold(g.markMutex);
            const std::string given = accepted->m_mark.GetCString();
            if (given != g.mark) {
                g.mark = given;
                if (g.saveMark) g.saveMark(given);
            }
        }
        return true;
    }
    if (exchanged && logonAnswer) {
        // An answer, but not to the logon.
        m_status = logonAnswer->GetStatus();
        LogStatusText(*m_client, kLogError, kDSServerLogon);
        g.logonFailureReported = true;
        return false;
    }
    const uint8_t answered = logonAnswer ? logonAnswer->GetStatus() : 0;
    const char* text = kCommunicationError;
    if (answered == 4 && password.IsEmpty()) {
        // Never paired: no password is no wrong one, and the tool that gives it is named.
        m_status = 4;
        text = "Ambrix could not connect to directory server because its communication password for the "
               "directory server is empty. Pair it with the directory server (ax-pair-directory).";
    } else if (answered == 4) {
        m_status = 4;
        text = "Ambrix could not connect to directory server because the password to connect to the "
               "directory server is incorrect.";
    } else if (answered == 106) {
        // Answered to the users' log-ons as an unreachable directory is.
        m_status = kDirStatusUnreachable;
        text = "Ambrix could not log on to the directory server because the directory server refused log-ons "
               "from this server's address for now, after too many failed log-ons from there.";
    } else if (answered == 12) {
        m_status = 12;
        text = "Ambrix could not connect to directory server because of a problem with the directory "
               "server database.";
    } else {
        m_status = kDirStatusUnreachable;
    }
    if (!g.logonFailureReported.exchange(true)) LogMessage(kLogError, text, kDSServerLogon);
    return false;
}

bool CAXDirectoryServerConnection::SendRequest(CAXRequest* request,
                                               std::unique_ptr<CAXRequestResponse>& response,
                                               const AXProgressCallback& progress, bool logonOnly,
                                               bool noUpdateCheck) {
    response.reset();
    DirectoryGlobals& g = Globals();
    CDirectoryOptionsSource* options = g.options;
    // An exchange that cannot start (no server database, no readable
    // communication password) never reads as a success.
    m_status = kDirStatusUnreachable;
    if (options == nullptr || !options->IsInitialized()) return false;
    CAXString password;
    if (!options->ReadDirectoryPassword(password)) return false;
    m_status = 0;
    CAXString address;
    uint32_t port = 0;
    GetDirectoryServerLocation(address, port);

    // A logon alone is there to prove the logon: it takes a connection of its
    // own. A request goes over a pooled connection, logged on already when
    // one is idle, or over a new one, which joins the pool when its exchange
    // went well.
    std::unique_ptr<PooledClient> reused;
    if (!logonOnly) reused = Pool().Take(address.GetCString(), port, password.GetCString());
    bool result = false;
    bool answered = false;
    bool foreign = false;
    // The request's exchange on the connection in hand: an answer that is not
    // the response to it fails the exchange, whatever its status says.
    auto exchange = [&] {
        const bool ok = m_client->Transact(request, response, progress);
        if (ok && !IsAnswerTo(response, request)) {
            foreign = true;
            response.reset();
            m_status = kDirStatusUnreachable;
            LogMessage(kLogError, "The directory server's answer did not belong to the request sent; the "
                                  "connection to it was closed.", request->GetType());
            return false;
        }
        return ok;
    };
    if (reused && IsQuiet(*reused->client)) {
        m_client = std::move(reused->client);
        m_loggedOn = 1;
        result = exchange();
        // A connection that broke while it waited in the pool (the directory
        // server ended it, or went away) is replaced by a fresh one.
        // A foreign answer is not sent again: the directory may have served
        // the request.
        answered = result || foreign || !IsBroken(*m_client);
        if (!answered) {
            CloseClient();
            response.reset();
            m_loggedOn = 0;
        }
    } else if (reused) {
        reused->client->Disconnect();
    }
    if (!answered && LogOn(password)) {
        result = logonOnly || exchange();
        answered = true;
    }
    if (answered && foreign) {
        CloseClient();
        m_loggedOn = 0;
        return false;
    }
    if (answered) {
        if (!result) {
            m_status = static_cast<uint8_t>(m_client->GetStatus() & 0xFF);
            // A failure of the link itself (no answer, not a response) has
            // no status of its own: it never reads as 0.
            if (m_status == 0) m_status = kDirStatusUnreachable;
            // A refused user log-on is logged once, by the log-on's handler,
            // which knows the user and the database.
            if (request == nullptr || request->GetType() != kDSUserLogon)
                LogStatusText(*m_client, kLogActivity, request != nullptr ? request->GetType() : 0);
        }
        g.logonFailureReported = false;
        // Each exchange asks on its own connection: it never waits for
        // another exchange's check.
        if (!logonOnly && !noUpdateCheck) HandleCheckForUpdate();
    }
    if (!logonOnly && m_client && m_loggedOn != 0 && !IsBroken(*m_client)) {
        auto keep = reused ? std::move(reused) : std::make_unique<PooledClient>();
        keep->client = std::move(m_client);
        keep->address = address.GetCString();
        keep->port = port;
        keep->password = password.GetCString();
        Pool().Give(std::move(keep));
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
        if (!IsAnswerTo(answer, &request)) {
            // The connection is out of step with its answers: not used again.
            LogMessage(kLogError, "The directory server's answer did not belong to the request sent; the "
                                  "connection to it was closed.", kDSGetUpdateTimeStamp);
            CloseClient();
            return false;
        }
        ApplyUpdateTimeStamp(answer.get());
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
    bool replaced = false;
    {
        std::unique_lock<std::timed_mutex> turn(m_refreshTurn, std::chrono::milliseconds(kRefreshWaitMs));
        if (!turn.owns_lock()) {
            LogMessage(kLogWarning, kLockWarning);
            return false;
        }
        replaced = RefreshInTurn(timeStamp);
    }
    ServeRefreshWishes();
    return replaced;
}

bool CAXDirectoryServerUpdate::RefreshFromCheck(const CNVBaseDateTime& timeStamp) {
    {
        std::lock_guard<std::mutex> hold(m_wishMutex);
        if (!m_wishPending || m_wished.Compare(timeStamp, true) < 0) m_wished = timeStamp;
        m_wishPending = true;
    }
    return ServeRefreshWishes();
}

bool CAXDirectoryServerUpdate::ServeRefreshWishes() {
    bool replaced = false;
    for (;;) {
        // A thread that holds the turn serves the wish when it ends its turn.
        std::unique_lock<std::timed_mutex> turn(m_refreshTurn, std::try_to_lock);
        if (!turn.owns_lock()) return replaced;
        CNVDateTime wished;
        {
            std::lock_guard<std::mutex> hold(m_wishMutex);
            if (!m_wishPending) return replaced;
            m_wishPending = false;
            wished = m_wished;
        }
        replaced = RefreshInTurn(wished) || replaced;
        turn.unlock();
        std::lock_guard<std::mutex> hold(m_wishMutex);
        if (!m_wishPending) return replaced;
    }
}

bool CAXDirectoryServerUpdate::RefreshInTurn(const CNVBaseDateTime& timeStamp) {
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
