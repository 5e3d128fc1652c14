/*
 * Keeps the state shared by logged-on sessions and the server-wide list that finds them by id. The
 * list holds a raw pointer to each listed session and, in detached_, also the ownership of the
 * parked ones, so parking or taking a session moves ownership while the listing stays. Lock order
 * is the list's mutex first, then a session's mutex, which is only tried there. A separate change
 * counter under changedMutex_ lets a thread sleep without the list's mutex until a session is
 * parked or unlisted.
 */
#include "server/runtime/session.h"

#include <algorithm>
#include <chrono>

#include "foundation/protocol/ax_request.h"
#include "platform/common/random_bytes.h"
#include "server/runtime/connection_thread.h"

// mutex_ is built from clock_, which works because the class declares clock_ before mutex_;
// members are initialised in that order.
CAXSession::CAXSession(ax::platform::Clock* clock)
    : clock_(clock ? clock : &ax::platform::Clock::System()), mutex_(clock_) {
    created_ = clock_->WallNow();
    lastRequest_ = created_;
}

CAXSession::~CAXSession() = default;

void CAXSession::GetDatabaseAndUserName(std::string& database, std::string& user) {
    database.clear();
    GetUserName(user);
}

std::unique_ptr<CAXRequestResponse> CAXSession::HandleRequest(CAXRequest&) {
    return nullptr;
}

// The thread pointer is read once into a local, since another thread may change thread_ between
// the null test and the call.
bool CAXSession::SendStatusToClient(const char* text, uint8_t about) {
    CAXThread* thread = GetThread();
    if (thread == nullptr) return false;
    CAXRequestStatusResponse status(text ? text : "");
    status.SetFlags(5);
    status.SetStatus(about);
    return thread->SendStatusResponse(status);
}

// A session without a thread counts as abandoned here, while StopAsked and ServerStopping answer
// false for it.
bool CAXSession::IsAbandoned() const {
    CAXThread* thread = GetThread();
    return thread == nullptr || thread->IsAbandoned();
}

bool CAXSession::StopAsked() const {
    CAXThread* thread = GetThread();
    return thread != nullptr && thread->StopAsked();
}

bool CAXSession::ServerStopping() const {
    CAXThread* thread = GetThread();
    return thread != nullptr && thread->GetThreadMgr().IsStopping();
}

std::string& CAXSession::GetUserName(std::string& out) const {
    std::lock_guard<std::mutex> hold(textMutex_);
    out = userName_;
    return out;
}

std::string CAXSession::GetUserName() const {
    std::string out;
    return GetUserName(out);
}

void CAXSession::SetUserName(const std::string& name) {
    std::lock_guard<std::mutex> hold(textMutex_);
    userName_ = name;
}

// textMutex_ guards lastRequest_ as well as the user name, so managers can read the time without
// holding the session's mutex.
ax::platform::Clock::WallTime CAXSession::GetLastRequest() const {
    std::lock_guard<std::mutex> hold(textMutex_);
    return lastRequest_;
}

void CAXSession::TouchLastRequest() {
    const auto now = clock_->WallNow();
    std::lock_guard<std::mutex> hold(textMutex_);
    lastRequest_ = now;
}

CAXSessionRegistry::CAXSessionRegistry(ax::platform::Clock* clock)
    : clock_(clock != nullptr ? clock : &ax::platform::Clock::System()), mutex_(clock_) {}

CAXSessionRegistry::~CAXSessionRegistry() {
    DeleteDetachedSessions();
}

// Database 3 and a draw of 41 give 0x30000 + 42 = 196650. Only the low 16 bits of the database id
// survive the shift. The 64 attempts bound the time spent under the list's mutex when most ids of
// a database are in use.
int32_t CAXSessionRegistry::GenerateSessionCookie(int32_t databaseId) {
    CAXMutexMgr hold(&mutex_);
    hold.GetLock(kWaitForever);
    const uint32_t high = static_cast<uint32_t>(databaseId) << 16;
    // A gateway presents this id to come back to its session: it is drawn,
    // never counted, and no listed session has it.
    for (int attempt = 0; attempt < 64; ++attempt) {
        uint32_t low = 0;
        if (ax::platform::RandomBelow(65535, &low) != 0) return 0;
        const int32_t id = static_cast<int32_t>(high | (low + 1));
        // Database 65535 with a draw of 65534 would give 0xFFFFFFFF, which is -1.
        if (id == 0 || id == -1 || id == CAXSession::kBugSubmissionId) continue;
        if (FindListed(id) == nullptr) return id;
    }
    return 0;
}

bool CAXSessionRegistry::AddSession(CAXSession* session) {
    if (session == nullptr) return false;
    CAXMutexMgr hold(&mutex_);
    if (!hold.GetLock(kMutexWaitMs)) return false;
    // Duplicates are detected by pointer, not by session id.
    if (std::find(sessions_.begin(), sessions_.end(), session) != sessions_.end()) return false;
    sessions_.push_back(session);
    session->SetSessionRegistry(this);
    return true;
}

// A null result with removed false means either that the session was not listed or that the mutex
// was not had in time. The pointer is only compared until it is found in the list, and
// dereferenced after that.
std::unique_ptr<CAXSession> CAXSessionRegistry::RemoveSession(CAXSession* session, bool* removed) {
    if (removed) *removed = false;
    std::unique_ptr<CAXSession> out;
    {
        CAXMutexMgr hold(&mutex_);
        if (!hold.GetLock(kMutexWaitMs)) return nullptr;
        auto it = std::find(sessions_.begin(), sessions_.end(), session);
        if (it == sessions_.end()) return nullptr;
        sessions_.erase(it);
        if (removed) *removed = true;
        // The bug-submission id is everybody's: noting it would only push
        // the ids of gateways that may come back out of the ring.
        const int32_t id = session->GetSessionId();
        if (id != CAXSession::kBugSubmissionId) {
            if (recentIds_.size() < kRecentIds)
                recentIds_.push_back(id);
            else
                recentIds_[nextRecent_++ % kRecentIds] = id;
        }
        for (auto d = detached_.begin(); d != detached_.end(); ++d) {
            if (d->get() == session) {
                out = std::move(*d);
                detached_.erase(d);
                break;
            }
        }
    }
    SessionsChanged();
    return out;
}

// The session must be listed already, because parking adds it to detached_ alone.
void CAXSessionRegistry::KeepDetachedSession(std::unique_ptr<CAXSession> session, bool heldByCaller) {
    if (!session) return;
    {
        CAXMutexMgr hold(&mutex_);
        hold.GetLock(kWaitForever);
        CAXSession* raw = session.get();
        detached_.push_back(std::move(session));
        // Unlocked while the list's mutex is still held: once that is released, another thread may
        // take or delete the session, and raw could dangle.
        if (heldByCaller) raw->GetMutex().Unlock();
    }
    SessionsChanged();
}

// The caller holds mutex_, and the returned pointer is good only as long as it does.
CAXSession* CAXSessionRegistry::FindListed(int32_t sessionId) const {
    for (CAXSession* s : sessions_)
        if (s->GetSessionId() == sessionId) return s;
    return nullptr;
}

bool CAXSessionRegistry::HasSession(int32_t sessionId) {
    CAXMutexMgr hold(&mutex_);
    if (!hold.GetLock(kMutexWaitMs)) return false;
    return FindListed(sessionId) != nullptr;
}

bool CAXSessionRegistry::WasListedLately(int32_t sessionId) {
    CAXMutexMgr hold(&mutex_);
    if (!hold.GetLock(kMutexWaitMs)) return false;
    return std::find(recentIds_.begin(), recentIds_.end(), sessionId) != recentIds_.end();
}

// Each round looks the session up and asks accept afresh, because it may have been unlisted or
// changed during the wait. An empty accept lets any caller have it.
CAXSessionRegistry::TakeResult CAXSessionRegistry::TakeParkedSession(
    int32_t sessionId, uint32_t timeoutMs, const std::function<bool(CAXSession&)>& accept,
    std::unique_ptr<CAXSession>* out) {
    out->reset();
    // Fixed once, so that repeated wake-ups by unrelated sessions do not lengthen the wait.
    const auto deadline = clock_->Now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // Noted before the look: a change after it ends the wait below at once.
        uint64_t seen = 0;
        {
            std::lock_guard<std::mutex> hold(changedMutex_);
            seen = changes_;
        }
        {
            CAXMutexMgr hold(&mutex_);
            if (!hold.GetLock(kMutexWaitMs)) return TakeResult::kBusy;
            CAXSession* session = FindListed(sessionId);
            if (session == nullptr) return TakeResult::kNotFound;
            if (accept && !accept(*session)) return TakeResult::kRefused;
            auto parked = std::find_if(detached_.begin(), detached_.end(),
                                       [session](const auto& d) { return d.get() == session; });
            // Locked while the list is held: nobody can delete it meanwhile.
            if (parked != detached_.end() && session->GetMutex().Lock(0)) {
                *out = std::move(*parked);
                detached_.erase(parked);
                return TakeResult::kTaken;
            }
        }
        // Only changedMutex_ is held here, so other threads can park or unlist meanwhile. If seen
        // was 7 and a session was parked since, changes_ is 8 and the wait returns at once for
        // another look.
        std::unique_lock<std::mutex> hold(changedMutex_);
        if (!clock_->WaitUntil(hold, changedCv_, deadline, [&] { return changes_ != seen; }))
            return TakeResult::kBusy;
    }
}

// All waiters are woken because they may wait for different ids; each compares the counter with
// its own seen value.
void CAXSessionRegistry::SessionsChanged() {
    std::lock_guard<std::mutex> hold(changedMutex_);
    ++changes_;
    changedCv_.notify_all();
}

// Read this before inspecting the list, then pass it to AwaitChange, so that a change in between
// is not slept through.
uint64_t CAXSessionRegistry::ChangeCount() {
    std::lock_guard<std::mutex> hold(changedMutex_);
    return changes_;
}

bool CAXSessionRegistry::AwaitChange(uint64_t seen, ax::platform::Clock& clock,
                                     ax::platform::Clock::TimePoint deadline) {
    std::unique_lock<std::mutex> hold(changedMutex_);
    return clock.WaitUntil(hold, changedCv_, deadline, [&] { return changes_ != seen; });
}

// A session with several of the flags counts once.
int CAXSessionRegistry::CountSessions(uint32_t anyOfFlags) {
    int n = 0;
    ForEach([&](CAXSession& s) {
        if (s.GetFlags() & anyOfFlags) ++n;
    });
    return n;
}

// fn may call look-ups such as HasSession, since the mutex is recursive, but must not add or
// remove sessions: that would invalidate the iteration over sessions_.
bool CAXSessionRegistry::ForEach(const std::function<void(CAXSession&)>& fn, uint32_t timeoutMs) {
    CAXMutexMgr hold(&mutex_);
    if (!hold.GetLock(timeoutMs)) return false;
    for (CAXSession* s : sessions_) fn(*s);
    return true;
}

void CAXSessionRegistry::DeleteDetachedSessions() {
    // Declared outside the locked block so that the sessions are destroyed at the end of the
    // function, after the list's mutex is released.
    std::vector<std::unique_ptr<CAXSession>> gone;
    {
        CAXMutexMgr hold(&mutex_);
        hold.GetLock(kWaitForever);
        for (auto& d : detached_) {
            // Unlisted too, or sessions_ would keep a pointer to a deleted session. Sessions owned
            // by connection threads stay listed.
            sessions_.erase(std::remove(sessions_.begin(), sessions_.end(), d.get()), sessions_.end());
            gone.push_back(std::move(d));
        }
        detached_.clear();
    }
    SessionsChanged();
}
