#include "server/runtime/connection_thread.h"

#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "foundation/protocol/ax_connection_messages.h"
#include "foundation/protocol/ax_crypt.h"
#include "foundation/protocol/ax_request.h"
#include "foundation/protocol/ax_socket.h"
#include "platform/common/errno_text.h"
#include "platform/common/file_clock.h"
#include "server/runtime/error_log.h"
#include "server/runtime/reactor.h"
#include "server/runtime/session.h"

namespace {

// Seconds a woken thread waits for the first message, and for each further one.
constexpr int kFirstReadSeconds = 5;
constexpr int kNextReadSeconds = 4;

std::string Printf(const char* format, const std::string& a) {
    char buf[512];
    std::snprintf(buf, sizeof buf, format, a.c_str());
    return buf;
}

}  // namespace

// ---------------------------------------------------------------- CNVThreadInd

CNVThreadInd::CNVThreadInd(std::unique_ptr<CAXSocket> socket) : socket_(std::move(socket)) {}

CNVThreadInd::~CNVThreadInd() = default;

CAXSession* CNVThreadInd::GetSession() const {
    std::lock_guard<std::mutex> hold(sessionMutex_);
    return session_.get();
}

bool CNVThreadInd::SendStatusResponse(CAXRequestResponse& status) {
    if (!socket_ || (GetFlags() & kFlagBusy) == 0) return false;
    if (socket_->IsTransferring() && socket_->GetActivityKind() == CAXSocketInd::kActivityReceive)
        return false;
    // What the client sent meanwhile (a request to stop) stays to be read.
    return socket_->SendNotice(&status);
}

CAXSessionHandle CNVThreadInd::SwapSession(CAXSessionHandle session) {
    CAXMutexMgr guard(sessionGuard_);
    if (sessionGuard_ != nullptr) guard.GetLock(kWaitForever);
    std::lock_guard<std::mutex> hold(sessionMutex_);
    CAXSessionHandle old = std::move(session_);
    session_ = std::move(session);
    return old;
}

void CNVThreadInd::AttachSessionLocked(CAXSessionHandle session, CAXThread* self) {
    if (!session) return;
    session->GetMutex().Lock(kWaitForever);
    session->SetThread(self);
    CAXSessionHandle old = SwapSession(std::move(session));
    if (old) {
        old->SetThread(nullptr);
        old->GetMutex().Unlock();
    }
}

CAXSessionHandle CNVThreadInd::DetachSession() {
    CAXSessionHandle out = SwapSession(nullptr);
    if (out) {
        out->SetThread(nullptr);
        out->GetMutex().Unlock();
    }
    return out;
}

// ---------------------------------------------------------------- CAXThread

CAXThread::CAXThread(CNVThreadMgr& mgr, std::unique_ptr<CAXSocket> socket)
    : CNVThreadInd(std::move(socket)), mgr_(mgr) {
    SetSessionGuard(&mgr.m_mutexThreadMgrLock);
    if (socket_) {
        const CConnectionLimits limits = mgr.GetConnectionLimits();
        socket_->SetArrivalLimit(limits.arrivalSeconds);
        bugReportBytes_ = static_cast<uint32_t>(std::min<size_t>(limits.bugReportBytes, CAXSocket::kMaxBodyLength));
        socket_->SetPayloadFolder(limits.payloadFolder);
        socket_->SetHeldFrameLimit(limits.heldFrameBytes, limits.heldTotalBytes);
        socket_->SetClock(mgr.GetClock());
        socket_->SetLastActivityTime(mgr.GetClock().WallSeconds());
        socket_->SetInvalidHeadNotice(
            [] { LogMessage(kLogError, "CAXSocketInd::ReceiveRequestHeader - invalid wrapper", 0, "", ""); });
        CAXString peer;
        if (socket_->GetPeerAddress(peer)) address_ = peer.GetCString();
    }
}

CAXThread::~CAXThread() = default;

bool CAXThread::Start(std::unique_ptr<CAXThread> thread) {
    if (!thread) return false;
    CNVThreadMgr& mgr = thread->mgr_;
    mgr.ThreadStarted();
    CAXThread* raw = thread.get();
    // Listed before it runs: the listener counts it for the next connection
    // it accepts, however soon that comes.
    mgr.Add(raw);
    // A detached POSIX thread: it owns nothing but the connection, and no
    // thread state of the library stays behind to be destroyed when it ends
    // (that destruction ran into the sanitizers' type checks when the process
    // had no descriptors left).
    pthread_t id;
    if (pthread_create(&id, nullptr, &CAXThread::RunDetached, raw) != 0) {
        mgr.Remove(raw);
        mgr.ThreadEnded();
        return false;
    }
    pthread_detach(id);
    thread.release();
    return true;
}

void* CAXThread::RunDetached(void* arg) {
    auto* raw = static_cast<CAXThread*>(arg);
    CNVThreadMgr& m = raw->mgr_;
    raw->Main();
    delete raw;
    m.ThreadEnded();
    return nullptr;
}

void CAXThread::Kill() {
    std::lock_guard<std::mutex> hold(eventMutex_);
    kill_ = true;
    wake_ = true;
    eventCv_.notify_all();
}

void CAXThread::Terminate() {
    const int handle = GetSocketHandle();
    if (handle >= 0) ::shutdown(handle, SHUT_RDWR);
    Kill();
}

void CAXThread::Wake() {
    std::lock_guard<std::mutex> hold(eventMutex_);
    wake_ = true;
    eventCv_.notify_all();
}

void CAXThread::WakeForRead() {
    std::lock_guard<std::mutex> hold(eventMutex_);
    read_ = true;
    wake_ = true;
    eventCv_.notify_all();
}

void CAXThread::WakeToLogoff() {
    std::lock_guard<std::mutex> hold(eventMutex_);
    logoff_ = true;
    wake_ = true;
    eventCv_.notify_all();
}

int CAXThread::GetSocketHandle() const {
    return socket_ ? socket_->GetHandle() : -1;
}

bool CAXThread::GetClientAddress(std::string& out) const {
    out.clear();
    if (!socket_) return false;
    out = address_;
    return !out.empty();
}

bool CAXThread::Send(CAXRequest& message) {
    return socket_ && socket_->SendMessage(&message);
}

bool CAXThread::SendResponse(CAXRequestResponse& response) {
    // The request's files go before its answer: a client that has the answer
    // finds nothing of its upload left that the handler did not take.
    if (answering_ != nullptr) {
        DeleteReceivedFiles(answering_);
        answering_ = nullptr;
    }
    response.PrepareForSend();
    return Send(response);
}

void CAXThread::AgreeConnectCipher(CAXRequestConnect& request, CAXRequestConnectResp& response,
                                   const std::string& address) {
    const char* failure = nullptr;
    if (request.GetKeyValue() == 0) {
        failure = "Connection rejected. Invalid encryption key.";
    } else {
        const uint32_t local = GetSocket()->AgreeAndGetLocalValue(request.GetKeyValue());
        if (local == 0) {
            failure = "Connection rejected. Encryption required.";
        } else {
            response.SetKeyValue(local);
            CNVCrypt::MakeRandomKey(response.KeyBytes(), 512);
        }
    }
    if (failure == nullptr) return;
    response.SetKeyValue(0);
    response.KeyBytes().SetSize(0);
    response.SetStatus(10);
    response.SetMessageText(failure);
    char line[1024];
    std::snprintf(line, sizeof line, "Connection error from [%s]: %s ", address.c_str(), failure);
    LogMessage(kLogActivity, line);
}

bool CAXThread::IsAbandoned() {
    {
        std::lock_guard<std::mutex> hold(eventMutex_);
        if (kill_ || logoff_) return true;
    }
    const int handle = GetSocketHandle();
    if (handle < 0) return true;
    pollfd p{handle, POLLRDHUP, 0};
    return ::poll(&p, 1, 0) == 1 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

bool CAXThread::StopAsked() {
    if (stopAsked_) return true;
    if (early_ || !socket_ || (GetFlags() & kFlagBusy) == 0) return false;
    const int handle = GetSocketHandle();
    if (handle < 0) return false;
    pollfd p{handle, POLLIN | POLLRDHUP, 0};
    // Nothing waiting, or a client that hung up: the end of its connection
    // is for the read after the answer to find.
    if (::poll(&p, 1, 0) != 1 || (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0 || (p.revents & POLLIN) == 0)
        return false;
    std::unique_ptr<CAXRequest> message;
    socket_->ReceiveNext(message, kNextReadSeconds);
    if (!message) return false;
    if (message->HasFlags(CAXRequest::kFlagStatusNotice)) {
        DeleteReceivedFiles(message.get());
        stopAsked_ = true;
        return true;
    }
    early_ = std::move(message);
    return false;
}

bool CAXThread::PauseUnlessKilled(ax::platform::Clock::Duration d) {
    waitingTurn_.store(true);
    // The socket is watched meanwhile: a client that hangs up while its
    // request waits (a guesser that never waits for its answers) ends the
    // wait, and the thread, at once.
    if (socket_) mgr_.RearmSocket(socket_->GetHandle());
    std::unique_lock<std::mutex> hold(eventMutex_);
    ax::platform::Clock& clock = mgr_.GetClock();
    ax::platform::Clock& brakes = mgr_.GetBrakeClock();
    const auto told = [this] { return kill_; };
    bool killed = false;
    if (&brakes == &clock) {
        killed = clock.WaitFor(hold, eventCv_, d, told);
    } else {
        // The brakes' time is a test's, which nothing here is told of when
        // it moves: looked at after kBrakeTimeLook, then ever less often.
        const auto until = clock.Now() + d;
        const auto turn = brakes.Now() + d;
        ax::platform::Clock::Duration look = kBrakeTimeLook;
        while (!killed && brakes.Now() < turn) {
            const auto left = until - clock.Now();
            if (left <= ax::platform::Clock::Duration::zero()) break;
            killed = clock.WaitFor(hold, eventCv_, std::min(left, look), told);
            look = std::min<ax::platform::Clock::Duration>(2 * look, kBrakeTimeLookMost);
        }
    }
    waitingTurn_.store(false);
    return !killed;
}

bool CAXThread::IsPendingLogon() const {
    CAXSession* session = GetSession();
    return session == nullptr || session->IsBugSubmissionSession();
}

void CAXThread::HandleSessionRequest(CAXRequest& request) {
    CAXSession* session = GetSession();
    if (session != nullptr && session->GetSessionId() == request.GetSessionId()) {
        std::unique_ptr<CAXRequestResponse> response = session->HandleRequest(request);
        if (response) {
            SendResponse(*response);
            return;
        }
    }
    CAXRequestResponse response;
    response.CopyHeaderFrom(request);
    if (session != nullptr) {
        response.SetStatus(16);
        response.SetMessageText("Session error.");
    } else {
        response.SetStatus(17);
        response.SetMessageText("Your session has been dropped by an administrator.");
    }
    SendResponse(response);
}

CAXSessionHandle CAXThread::UnlistSession() {
    CAXSession* session = GetSession();
    if (session == nullptr) return nullptr;
    if (CAXSessionRegistry* registry = mgr_.GetSessionRegistry()) registry->RemoveSession(session);
    return DetachSession();
}

void CAXThread::LogoffSession() {
    CAXSession* session = GetSession();
    if (session == nullptr) return;
    if (session->HasFlag(CAXSession::kFlagWeb) || session->HasFlag(CAXSession::kFlagSoap)) return;
    session->HandleNonWebLogout(0);
    CAXSessionHandle gone = UnlistSession();
    gone->Retire();
}

void CAXThread::LogIdentity(int32_t* databaseId, std::string* user) const {
    CAXSession* session = GetSession();
    if (session == nullptr) {
        *databaseId = 0;
        *user = "<not logged in>";
        return;
    }
    *databaseId = session->HasFlag(CAXSession::kFlagAdminSession) ? -2 : session->GetDatabaseId();
    session->GetUserName(*user);
}

void CAXThread::Main() {
    threadId_.store(CurrentThreadId());
    if (!socket_) {
        LogMessage(kLogSevere, "No socket for thread to serve in CAXThread::AXThreadMain", 0, "", "");
        mgr_.Remove(this);
        return;
    }
    mgr_.WatchSocket(socket_->GetHandle());
    try {
        for (;;) {
            {
                std::unique_lock<std::mutex> hold(eventMutex_);
                if (kill_) break;
            }
            LogoffIfAsked();
            bool read = false;
            {
                std::unique_lock<std::mutex> hold(eventMutex_);
                eventCv_.wait(hold, [this] { return wake_; });
                wake_ = false;
                if (kill_ || logoff_ || !read_) continue;
                read_ = false;
                read = true;
            }
            if (read) ReadRequests();
        }
    } catch (...) {
        LogUnexpectedError(kLogSevere, "CNVThread::NVThreadMain");
    }
    End();
}

bool CAXThread::LogoffIfAsked() {
    {
        std::lock_guard<std::mutex> hold(eventMutex_);
        if (!logoff_) return false;
        logoff_ = false;
    }
    LogoffSession();
    return true;
}

void CAXThread::SetReceiveBounds() {
    CAXSession* session = GetSession();
    // Before log-on no message comes near this; a bug report's page brings
    // its report, as long as a report may be, and logged-on clients their
    // records and lists.
    socket_->SetBodyLimit(session == nullptr                     ? kBodyBeforeLogon
                          : session->IsBugSubmissionSession() ? bugReportBytes_
                                                              : CAXSocket::kMaxBodyLength);
    if (session != nullptr && !session->IsBugSubmissionSession()) {
        socket_->SetPayloadsAccepted(true);
        socket_->SetPayloadTypeAccepted(0);
        socket_->SetSubMessageBudget(UINT32_MAX, socket_->GetPayloadLimit());
    } else {
        // A bug-submission session has nobody logged on: its connection
        // keeps these bounds, and only its report may bring a file.
        socket_->SetPayloadsAccepted(false);
        socket_->SetPayloadTypeAccepted(session != nullptr ? CAXSession::kBugReportRequestType : 0);
        socket_->SetSubMessageBudget(kSubMessagesBeforeLogon, kSubMessageBytesBeforeLogon);
    }
}

void CAXThread::ReadRequests() {
    socket_->ClearError();
    std::unique_ptr<CAXRequest> message;
    bool first = true;
    for (;;) {
        {
            std::lock_guard<std::mutex> hold(eventMutex_);
            if (kill_) break;
        }
        message.reset();
        SetReceiveBounds();
        if (early_) {
            // A request that came while the one before it was handled.
            message = std::move(early_);
        } else {
            const bool ok =
                socket_->ReceiveMessage(message, first ? kFirstReadSeconds : kNextReadSeconds, !first);
            if (!ok || socket_->HasError()) break;
        }
        first = false;
        if (!message) continue;
        requestCount_.fetch_add(1);
        lastFrame_.store(mgr_.GetClock().Now().time_since_epoch().count());
        if (message->GetType() == kAXTypeDisconnect) {
            Kill();
            message.reset();
            break;
        }
        // A type that no message class reads is answered as a request
        // nobody handles: a client never waits its whole time-out for it.
        if (dynamic_cast<CAXRequestUnknownType*>(message.get()) != nullptr) {
            CAXRequestResponse unhandled;
            unhandled.CopyHeaderFrom(*message);
            unhandled.SetStatus(16);
            unhandled.SetMessageText("Unhandled Request!.");
            SendResponse(unhandled);
            continue;
        }
        // A session the server logged off while this connection was reading
        // serves nothing more: the request that came meanwhile finds it gone.
        LogoffIfAsked();
        SetFlags(kFlagBusy);
        stopAsked_ = false;
        answering_ = message.get();
        mgr_.restTrim_.RequestStarted();
        try {
            HandleRequest(*message);
        } catch (...) {
            mgr_.restTrim_.RequestEnded();
            ClearFlags(kFlagBusy);
            answering_ = nullptr;
            DeleteReceivedFiles(message.get());
            throw;
        }
        mgr_.restTrim_.RequestEnded();
        ClearFlags(kFlagBusy);
        // A payload that its handler did not take over goes with the answer
        // (or now, when none was sent).
        if (answering_ != nullptr) DeleteReceivedFiles(message.get());
        answering_ = nullptr;
        if (GetFlags() & (kKindWeb | kKindSoap)) mgr_.CountWebRequest();
        message.reset();
        // A session that ends after its answer serves nothing more, not even
        // a request that came in the same burst.
        CAXSession* session = GetSession();
        if (session != nullptr && session->HasFlag(CAXSession::kFlagLogoutAfterRequest)) break;
    }
    AfterReadLoop(message);
    OnReadBurstEnded();
    std::lock_guard<std::mutex> hold(eventMutex_);
    if (!kill_ && socket_) mgr_.RearmSocket(socket_->GetHandle());
}

void CAXThread::AfterReadLoop(std::unique_ptr<CAXRequest>& leftOver) {
    int32_t databaseId = 0;
    std::string user;
    if (leftOver && socket_->HasError()) {
        LogIdentity(&databaseId, &user);
        LogMessageForDatabase(kLogError,
                              "Socket error caused incomplete request from [" + address_ +
                                  "]: " + socket_->GetErrorText().GetCString(),
                              0, databaseId, user);
        CAXRequestResponse response;
        response.CopyHeaderFrom(*leftOver);
        const std::string why = socket_->GetErrorText().GetCString() ? socket_->GetErrorText().GetCString() : "";
        if (socket_->GetErrorKind() == CAXSocketInd::kErrFileTransfer && ax::platform::TextNamesNoRoomError(why)) {
            // The file was not stored for want of room: the user is told
            // so; the line above names the file system's reason.
            response.SetStatus(12);
            response.SetMessageText(
                "The server could not store the uploaded file: its disk is full. The server's log names the cause.");
        } else {
            response.SetStatus(10);
            response.SetMessageText(why.c_str());
        }
        leftOver.reset();
        socket_->ClearError();
        response.PrepareForSend();
        socket_->SendMessage(&response);
    } else if (socket_->BodyLimitExceeded()) {
        // A head that announces more than any message before log-on can be
        // is refused at once: nothing is waited for.
        socket_->ClearError();
        CAXSession* session = GetSession();
        const bool report = session != nullptr && session->IsBugSubmissionSession();
        if (mgr_.GetRepeatedRows().Note(CRepeatedRows::Kind::kTooLongBeforeLogon, address_))
            LogMessageForDatabase(kLogActivity,
                                  report ? "A bug report from [" + address_ + "] announced more than " +
                                               std::to_string(bugReportBytes_) +
                                               " bytes (MaxBugReportKB); the connection was closed."
                                         : "A request from [" + address_ + "] announced more than " +
                                               std::to_string(kBodyBeforeLogon) +
                                               " bytes before a log-on; the connection was closed.",
                                  0, 0, "");
        Kill();
    } else if (socket_->HasError()) {
        const bool receiving = socket_->GetActivityKind() == CAXSocketInd::kActivityReceive;
        const int32_t kind = socket_->GetErrorKind();
        // A client that hung up between requests (a refused log-on's client
        // among them) did nothing wrong: no row for it.
        if ((receiving && (kind == CAXSocketInd::kErrTimeout || kind == CAXSocketInd::kErrClosed)) ||
            (IsGatewayThread() && kind == CAXSocketInd::kErrClosed)) {
            socket_->ClearError();
        } else {
            LogIdentity(&databaseId, &user);
            LogMessageForDatabase(kLogError,
                                  std::string(receiving ? "Socket error when reading request from ["
                                                        : "Socket error while handling request from [") +
                                      address_ + "]: " + socket_->GetErrorText().GetCString(),
                                  0, databaseId, user);
        }
    }
    if (leftOver) DeleteReceivedFiles(leftOver.get());
    leftOver.reset();
    if (socket_->ArrivalLimitPassed()) {
        LogIdentity(&databaseId, &user);
        LogMessageForDatabase(kLogActivity,
                              "A request from [" + address_ + "] did not arrive whole within " +
                                  std::to_string(socket_->GetArrivalLimit()) +
                                  " seconds; the connection was closed.",
                              0, databaseId, user);
        Kill();
    }
    // The rest of such a request's sub-messages would be read as requests.
    if (socket_->ExceededSubMessageBudget()) Kill();
    CAXSession* session = GetSession();
    if (session != nullptr && session->HasFlag(CAXSession::kFlagLogoutAfterRequest)) Kill();
    if (!HasClientKind()) {
        if (mgr_.GetRepeatedRows().Note(CRepeatedRows::Kind::kUnknownClient, address_))
            LogMessageForDatabase(kLogActivity,
                                  Printf("Invalid connection attempt from unknown client at [%s].", address_),
                                  0, 0, "");
        Kill();
    }
}

void CAXThread::End() {
    mgr_.Remove(this);
    if (socket_) {
        mgr_.UnwatchSocket(socket_->GetHandle());
        socket_.reset();
    }
    CAXSession* session = GetSession();
    if (session == nullptr) return;
    session->ReleaseDbCache();
    CAXSessionRegistry* registry = mgr_.GetSessionRegistry();
    const bool keep = IsGatewayThread() && !session->HasFlag(CAXSession::kFlagLogoutAfterRequest) &&
                      !session->IsBugSubmissionSession() && registry != nullptr;
    if (keep) {
        // Parked with its mutex still held, which the list lets go: no other
        // connection or time-out finds it between owners.
        CAXSessionHandle parked = SwapSession(nullptr);
        parked->SetThread(nullptr);
        registry->KeepDetachedSession(std::move(parked), true);
        return;
    }
    CAXSessionHandle gone = UnlistSession();
    gone->Retire();
}

// ---------------------------------------------------------------- payload folder

int PreparePayloadFolder(const std::string& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error || ::chmod(folder.c_str(), 0700) != 0) return -1;
    int deleted = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        std::error_code removeError;
        if (std::filesystem::remove_all(entry.path(), removeError) > 0 && !removeError) ++deleted;
    }
    return error ? -1 : deleted;
}

// ---------------------------------------------------------------- CNVThreadMgr

namespace {

// The clock of the brakes on guessing of a manager given none.
ax::platform::Clock* BrakeClockOfProcess() {
    static ax::platform::Clock* const clock = []() -> ax::platform::Clock* {
        const char* path = std::getenv("AX_TEST_BRAKE_CLOCK");
        if (path == nullptr || *path == 0) return &ax::platform::Clock::System();
        static ax::platform::FileClock file(path);
        return &file;
    }();
    return clock;
}

}  // namespace

CNVThreadMgr::CNVThreadMgr(ax::platform::Clock* clock)
    : clock_(clock ? clock : &ax::platform::Clock::System()), brakeClock_(clock ? clock : BrakeClockOfProcess()),
      m_mutexThreadMgrLock(clock_), logonBrake_(brakeClock_), attachBrake_(brakeClock_),
      submissionBudget_(brakeClock_),
      repeatedRows_([](const std::string& text) { LogMessage(kLogActivity, text); }, clock_), restTrim_(clock_) {}

CNVThreadMgr::~CNVThreadMgr() {
    KillAllThreads();
}

void CNVThreadMgr::SetConnectionLimits(const CConnectionLimits& limits) {
    std::lock_guard<std::mutex> hold(liveMutex_);
    limits_ = limits;
}

CConnectionLimits CNVThreadMgr::GetConnectionLimits() const {
    std::lock_guard<std::mutex> hold(liveMutex_);
    return limits_;
}

void CNVThreadMgr::Add(CAXThread* thread) {
    CAXMutexMgr hold(&m_mutexThreadMgrLock);
    hold.GetLock(kWaitForever);
    try {
        thread->pendingSince_ = clock_->Now();
        threads_.push_back(thread);
        CountLocked(thread);
    } catch (...) {
        LogUnexpectedError(kLogSevere, "CNVThreadMgr::Add");
    }
}

void CNVThreadMgr::Remove(CAXThread* thread) {
    CAXMutexMgr hold(&m_mutexThreadMgrLock);
    hold.GetLock(kWaitForever);
    try {
        UncountLocked(thread);
        threads_.erase(std::remove(threads_.begin(), threads_.end(), thread), threads_.end());
    } catch (...) {
        LogUnexpectedError(kLogSevere, "CNVThreadMgr::Remove");
    }
}

CAXThread* CNVThreadMgr::FindBySocket(int handle) {
    for (auto it = threads_.rbegin(); it != threads_.rend(); ++it)
        if ((*it)->GetSocketHandle() == handle) return *it;
    return nullptr;
}

void CNVThreadMgr::KIllThreadUsingSocket(int handle) {
    CAXMutexMgr hold(&m_mutexThreadMgrLock);
    hold.GetLock(kWaitForever);
    try {
        if (CAXThread* t = FindBySocket(handle)) t->Kill();
    } catch (...) {
        LogUnexpectedError(kLogSevere, "CNVThreadMgr::KIllThreadUsingSocket");
    }
}

void CNVThreadMgr::WakeThreadForReadUsingSocket(int handle) {
    CAXMutexMgr hold(&m_mutexThreadMgrLock);
    hold.GetLock(kWaitForever);
    try {
        if (CAXThread* t = FindBySocket(handle)) t->WakeForRead();
    } catch (...) {
        LogUnexpectedError(kLogSevere, "CNVThreadMgr::WakeThreadForReadUsingSocket");
    }
}

void CNVThreadMgr::LogoffSessionThread(int32_t sessionId) {
    CAXMutexMgr hold(&m_mutexThreadMgrLock);
    hold.GetLock(kWaitForever);
    for (CAXThread* t : threads_) {
        CAXSession* s = t->GetSession();
        if (s != nullptr && s->GetSessionId() == sessionId) {
            s->SetFlags(CAXSession::kFlagLoggedOffByServer);
            t->WakeToLogoff();
            return;
        }
    }
}

bool CNVThreadMgr::FindThreadUsingThreadID(uint32_t threadId) {
    CAXMutexMgr hold(&m_mutexThreadMgrLock);
    if (!hold.GetLock(kFindWaitMs)) {
        LogMessage(kLogError, "CNVThreadMgr::FindThreadUsingThreadID");
        return false;
    }
    for (CAXThread* t : threads_)
        if (t->GetThreadId() == threadId) return true;
    return false;
}

void CNVThreadMgr::KillAllThreads() {
    AnnounceStop();
    bool answering = false;
    {
        CAXMutexMgr hold(&m_mutexThreadMgrLock);
        hold.GetLock(kWaitForever);
        for (auto it = threads_.rbegin(); it != threads_.rend(); ++it) {
            if (((*it)->GetFlags() & CAXThread::kFlagBusy) != 0) {
                (*it)->Kill();
                answering = true;
            } else {
                (*it)->Terminate();
            }
        }
    }
    repeatedRows_.Flush(true);
    if (answering && !WaitForNoThreads(kStopAnswerWaitMs)) {
        // A thread may be stuck sending to a client that reads nothing:
        // its socket is shut down so that nothing a client does holds the stop.
        CAXMutexMgr hold(&m_mutexThreadMgrLock);
        hold.GetLock(kWaitForever);
        for (auto it = threads_.rbegin(); it != threads_.rend(); ++it) (*it)->Terminate();
    }
    if (WaitForNoThreads(kKillAllWaitMs)) return;
    LogMessage(kLogError, "The server's stop is waiting for connections that are still handling a request (" +
                              std::to_string(GetLiveThreadCount()) + ").");
    while (!WaitForNoThreads(kWaitForever)) {
    }
}

void CNVThreadMgr::KillInactiveThreads() {
    CAXMutexMgr hold(&m_mutexThreadMgrLock);
    if (!hold.GetLock(kSweepWaitMs)) return;
    try {
        const int64_t now = clock_->WallSeconds();
        for (size_t i = threads_.size(); i-- > 0;) {
            CAXThread* t = threads_[i];
            CAXSocket* socket = t->GetSocket();
            if (socket == nullptr) continue;
            const int64_t idle = now - static_cast<int64_t>(socket->GetLastActivityTime());
            if (idle > kKillIdleSeconds) {
                std::string address;
                t->GetClientAddress(address);
                int32_t errorNumber = 0;
                int32_t databaseId = 0;
                std::string user;
                CAXSession* s = t->GetSession();
                if (s != nullptr && s->HasFlag(CAXSession::kFlagUserSession)) {
                    errorNumber = s->GetLastRequestType();
                    databaseId = s->GetDatabaseId();
                    s->GetUserName(user);
                } else if (s != nullptr && s->HasFlag(CAXSession::kFlagAdminSession)) {
                    databaseId = -2;
                    s->GetUserName(user);
                } else {
                    const uint32_t f = t->GetFlags();
                    user = (f & CNVThreadInd::kKindAdminUtility) ? "<Admin Tool Client>"
                           : (f & CNVThreadInd::kKindWindows)    ? "<PC Client>"
                           : (f & CNVThreadInd::kKindMac)        ? "<Mac Client>"
                           : (f & CNVThreadInd::kKindWeb)        ? "<Web Client>"
                           : (f & CNVThreadInd::kKindSoap)       ? "<SOAP Client>"
                                                                 : "<unknown client>";
                }
                if (idle > kTerminateIdleSeconds) {
                    if (s != nullptr && user.empty()) user = "<no user session>";
                    LogMessageForDatabase(
                        kLogActivity,
                        Printf("ThreadMgr removed a non-responding thread for client at [%s].", address),
                        errorNumber, databaseId, user);
                    UncountLocked(t);
                    threads_.erase(threads_.begin() + static_cast<std::ptrdiff_t>(i));
                    t->Terminate();
                } else {
                    LogMessageForDatabase(
                        kLogActivity,
                        Printf("ThreadMgr attempted to kill an inactive thread for client at [%s].", address),
                        errorNumber, databaseId, user);
                    t->Kill();
                }
            } else if (!socket->IsTransferring() && socket->BytesAvailable() > 0) {
                t->WakeForRead();
            }
        }
    } catch (...) {
        LogUnexpectedError(kLogSevere, "CNVThreadMgr::KillInactiveThreads");
    }
}

bool CNVThreadMgr::PendingLocked(CAXThread* thread, ax::platform::Clock::TimePoint now) {
    if (thread->closing_) return false;
    const bool pending = thread->IsPendingLogon();
    if (!pending)
        thread->loggedOnSeen_ = true;
    else if (thread->loggedOnSeen_) {
        // Logged off since the last look: its grace time starts now.
        thread->loggedOnSeen_ = false;
        thread->pendingSince_ = now;
    }
    return pending;
}

void CNVThreadMgr::CountLocked(CAXThread* thread) {
    if (thread->counted_ || thread->closing_) return;
    servedByAddress_[thread->address_].threads.push_back(thread);
    thread->counted_ = true;
    ++served_;
}

void CNVThreadMgr::UncountLocked(CAXThread* thread) {
    if (!thread->counted_) return;
    thread->counted_ = false;
    --served_;
    const auto own = servedByAddress_.find(thread->address_);
    if (own == servedByAddress_.end()) return;
    std::vector<CAXThread*>& threads = own->second.threads;
    threads.erase(std::remove(threads.begin(), threads.end(), thread), threads.end());
    if (threads.empty()) servedByAddress_.erase(own);
}

void CNVThreadMgr::CloseForRoomLocked(CAXThread* thread) {
    thread->closing_ = true;
    UncountLocked(thread);
    // The address it was accepted from (its socket may be shut down by now).
    const std::string& address = thread->address_;
    if (repeatedRows_.Note(CRepeatedRows::Kind::kClosedForRoom, address))
        LogMessage(kLogActivity,
                   Printf("A connection from [%s] that had not logged on was closed to make room for "
                          "a new connection.",
                          address));
    thread->Terminate();
}

CNVThreadMgr::Admission CNVThreadMgr::AdmitConnection(const std::string& address) {
    const CConnectionLimits limits = GetConnectionLimits();
    CAXMutexMgr hold(&m_mutexThreadMgrLock);
    hold.GetLock(kWaitForever);
    const auto own = servedByAddress_.find(address);
    const size_t ownServed = own != servedByAddress_.end() ? own->second.threads.size() : 0;
    const bool full = limits.maxConnections > 0 && served_ >= limits.maxConnections;
    const bool atShare = limits.maxPendingPerAddress > 0 && ownServed >= limits.maxPendingPerAddress;
    // The address's connections without a log-on are among those it has
    // served: below its share, with the server not full, the connection is
    // served without a look at any other. A churn from one address thus
    // costs a look at that address's own connections at most.
    if (!full && !atShare) return Admission::kServe;
    const auto now = clock_->Now();
    if (atShare) {
        // A churn from the address: beyond a few a second, each is closed
        // at once, without a look or a thread.
        AddressThreads& mine = own->second;
        if (now - mine.lookSecond >= std::chrono::seconds(1)) {
            mine.lookSecond = now;
            mine.looks = 0;
        }
        if (mine.looks >= kLooksPerAddressAndSecond) return Admission::kAtAddressLimit;
        ++mine.looks;
    }
    // What may be closed for room, and in which order: the connections of
    // addresses with fewer known good log-ons (the log-on brake's) first, so
    // that many addresses nobody has logged on from never close a team's
    // users; of those alike, connections that have not had a Connect
    // accepted (nothing sent, a frame begun and never ended) or that wait
    // for a brake's turn first, then those whose Connect was accepted and
    // that wait without a request in hand (a user in the log-on dialog, a
    // held Connect); and of those, the one silent longest. A connection
    // handling a request works for its client (a log-on being checked among
    // them): it is never closed, nor is a logged-on one.
    struct Candidate {
        CAXThread* thread = nullptr;
        int order = 0;
        int knownGood = 0;
        ax::platform::Clock::TimePoint silentSince{};
        // Strictly before the other (one without a thread comes last).
        bool Before(const Candidate& other) const {
            if (thread == nullptr) return false;
            if (other.thread == nullptr) return true;
            if (knownGood != other.knownGood) return knownGood < other.knownGood;
            if (order != other.order) return order < other.order;
            return silentSince < other.silentSince;
        }
    };
    struct Pending {
        size_t count = 0;
        Candidate room;
    };
    auto look = [&](AddressThreads& served, Pending& p) {
        for (CAXThread* t : served.threads) {
            if (!PendingLocked(t, now)) continue;
            ++p.count;
            const bool busy = (t->GetFlags() & CNVThreadInd::kFlagBusy) != 0;
            Candidate c;
            c.thread = t;
            c.knownGood = served.knownGood;
            if (t->waitingTurn_.load() || (!busy && !t->HasClientKind())) {
                c.order = 0;
                c.silentSince = t->pendingSince_;
            } else if (!busy) {
                c.order = 1;
                c.silentSince = std::max(t->pendingSince_, t->LastFrame());
            } else {
                continue;
            }
            if (c.Before(p.room)) p.room = c;
        }
    };
    if (atShare) {
        // The address makes room among its own; the new connection then
        // takes a place that was already served.
        Pending mine;
        look(own->second, mine);
        if (mine.count >= limits.maxPendingPerAddress) {
            if (mine.room.thread == nullptr) return Admission::kAtAddressLimit;
            CloseForRoomLocked(mine.room.thread);
            return Admission::kServeInPlace;
        }
    }
    if (!full) return Admission::kServe;
    // The server is full: room is made across every address, so that many
    // addresses with a few connections each cannot make the team's address,
    // which has more, the one that always pays. Between two alike, the
    // address with more connections without a log-on pays.
    Pending all;
    for (auto& [from, served] : servedByAddress_) {
        if (served.knownGoodSeen == ax::platform::Clock::TimePoint{} ||
            now - served.knownGoodSeen >= std::chrono::seconds(10)) {
            served.knownGood = logonBrake_.KnownGoodAt(from);
            served.knownGoodSeen = now;
        }
        Pending p;
        look(served, p);
        if (p.room.thread == nullptr) continue;
        if (p.room.Before(all.room) || (!all.room.Before(p.room) && p.count > all.count)) all = p;
    }
    if (all.room.thread == nullptr) return Admission::kAtLimit;
    CloseForRoomLocked(all.room.thread);
    return Admission::kServeInPlace;
}

void CNVThreadMgr::CloseLateLogons() {
    repeatedRows_.Flush();
    restTrim_.Tick();
    const int grace = GetConnectionLimits().logonGraceSeconds;
    if (grace <= 0) return;
    CAXMutexMgr hold(&m_mutexThreadMgrLock);
    if (!hold.GetLock(kReportWaitMs)) return;
    const auto now = clock_->Now();
    for (CAXThread* t : threads_) {
        if (!PendingLocked(t, now) || now - t->pendingSince_ < std::chrono::seconds(grace)) continue;
        t->closing_ = true;
        UncountLocked(t);
        if (repeatedRows_.Note(CRepeatedRows::Kind::kLateLogon, t->address_))
            LogMessage(kLogActivity, "A connection from [" + t->address_ + "] did not log on within " +
                                         std::to_string(grace) + " seconds; the connection was closed.");
        t->Terminate();
    }
}

size_t CNVThreadMgr::CountPendingLogons(const std::string& address) {
    CAXMutexMgr hold(&m_mutexThreadMgrLock);
    hold.GetLock(kWaitForever);
    const auto now = clock_->Now();
    size_t n = 0;
    if (address.empty()) {
        for (CAXThread* t : threads_)
            if (PendingLocked(t, now)) ++n;
    } else if (const auto own = servedByAddress_.find(address); own != servedByAddress_.end()) {
        for (CAXThread* t : own->second.threads)
            if (PendingLocked(t, now)) ++n;
    }
    return n;
}

void CNVThreadMgr::GenerateReportString(std::string& out) {
    out.clear();
    CAXMutexMgr hold(&m_mutexThreadMgrLock);
    if (!hold.GetLock(kReportWaitMs)) {
        out = "\r\nTimeout getting m_mutexThreadMgrLock lock";
        return;
    }
    char line[256];
    std::snprintf(line, sizeof line, "Number of threads: %d    Web Requests: %ld\r\n",
                  static_cast<int>(threads_.size()), static_cast<long>(webRequests_.load()));
    out += line;
    for (CAXThread* t : threads_) {
        std::string address;
        t->GetClientAddress(address);
        std::snprintf(line, sizeof line, " Socket: %d [%s] ", t->GetSocketHandle(), address.c_str());
        out += line;
        CAXSocket* socket = t->GetSocket();
        if (socket != nullptr) out += socket->CopyErrorText();
        std::snprintf(line, sizeof line, " Rqsts[%ld] ", static_cast<long>(t->GetRequestCount()));
        out += line;
        if (t->GetFlags() & CNVThreadInd::kFlagBusy) {
            CAXSession* s = t->GetSession();
            std::snprintf(line, sizeof line, " Busy [Session 0x%lx] ",
                          static_cast<unsigned long>(static_cast<uint32_t>(s ? s->GetSessionId() : 0)));
            out += line;
        }
        const int waiting = socket != nullptr ? socket->BytesAvailable() : -1;
        if (waiting < 0) {
            out += " Socket Error!\r\n";
        } else {
            std::snprintf(line, sizeof line, " Bfrd: %d\r\n", waiting);
            out += line;
        }
    }
}

void CNVThreadMgr::OnSocketEvent(int handle, bool read, bool closed) {
    if (closed)
        KIllThreadUsingSocket(handle);
    else if (read)
        WakeThreadForReadUsingSocket(handle);
}

void CNVThreadMgr::WatchSocket(int handle) {
    if (reactor_) reactor_->Watch(handle);
}

void CNVThreadMgr::RearmSocket(int handle) {
    if (reactor_) reactor_->Rearm(handle);
}

void CNVThreadMgr::UnwatchSocket(int handle) {
    if (reactor_) reactor_->Unwatch(handle);
}

size_t CNVThreadMgr::GetThreadCount() {
    CAXMutexMgr hold(&m_mutexThreadMgrLock);
    hold.GetLock(kWaitForever);
    return threads_.size();
}

size_t CNVThreadMgr::GetLiveThreadCount() const {
    std::lock_guard<std::mutex> hold(liveMutex_);
    return live_;
}

bool CNVThreadMgr::WaitForNoThreads(uint32_t timeoutMs) {
    std::unique_lock<std::mutex> hold(liveMutex_);
    return clock_->WaitFor(hold, liveCv_, std::chrono::milliseconds(timeoutMs),
                           [this] { return live_ == 0; });
}

void CNVThreadMgr::ThreadStarted() {
    std::lock_guard<std::mutex> hold(liveMutex_);
    ++live_;
}

void CNVThreadMgr::ThreadEnded() {
    std::lock_guard<std::mutex> hold(liveMutex_);
    --live_;
    liveCv_.notify_all();
}
