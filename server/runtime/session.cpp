#include "server/runtime/session.h"

#include <algorithm>
#include <chrono>

#include "foundation/protocol/ax_request.h"
#include "platform/common/random_bytes.h"
#include "server/runtime/connection_thread.h"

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

bool CAXSession::SendStatusToClient(const char* text, uint8_t about) {
    CAXThread* thread = GetThread();
    if (thread == nullptr) return false;
    CAXRequestStatusResponse status(text ? text : "");
    status.SetFlags(5);
    status.SetStatus(about);
    return thread->SendStatusResponse(status);
}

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

ax::platform::Clock::WallTime CAXSession::GetLastRequest() const {
    std::lock_guard<std::mutex> hold(textMutex_);
    return lastRequest_;
}

std::string CAXSession::GetClientAddress() const {
    std::lock_guard<std::mutex> hold(textMutex_);
    return clientAddress_;
}

void CAXSession::SetClientAddress(const std::string& address) {
    std::lock_guard<std::mutex> hold(textMutex_);
    clientAddress_ = address;
}

void CAXSession::Retire() {
    if (retired_.exchange(true)) return;
    RetireOnce();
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
        if (id == 0 || id == -1 || id == CAXSession::kBugSubmissionId) continue;
        if (FindListed(id) == nullptr) return id;
    }
    return 0;
}

bool CAXSessionRegistry::AddSession(Handle session) {
    return session != nullptr && AddSessionUnless(std::move(session), nullptr) == 0;
}

int32_t CAXSessionRegistry::AddSessionUnless(Handle session, const std::function<bool(CAXSession&)>& blocks) {
    if (session == nullptr) return -1;
    CAXMutexMgr hold(&mutex_);
    if (!hold.GetLock(kMutexWaitMs)) return -1;
    if (FindEntry(session.get()) != nullptr) return -1;
    if (blocks) {
        int32_t blocking = 0;
        for (const Entry& e : sessions_)
            if (blocks(*e.session)) blocking = e.session->GetSessionId();
        if (blocking != 0) return blocking;
    }
    session->SetSessionRegistry(this);
    sessions_.push_back(Entry{std::move(session), false});
    return 0;
}

CAXSessionRegistry::Handle CAXSessionRegistry::RemoveSession(CAXSession* session, bool* removed) {
    if (removed) *removed = false;
    if (session == nullptr) return nullptr;
    if (m_onRemoving) m_onRemoving(*session);
    Handle out;
    {
        // Held only for the list's own work: a removal never waits long, and
        // never gives up.
        CAXMutexMgr hold(&mutex_);
        hold.GetLock(kWaitForever);
        auto it = std::find_if(sessions_.begin(), sessions_.end(),
                               [session](const Entry& e) { return e.session.get() == session; });
        if (it == sessions_.end()) return nullptr;
        out = std::move(it->session);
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
    }
    SessionsChanged();
    return out;
}

void CAXSessionRegistry::KeepDetachedSession(Handle session, bool heldByCaller) {
    if (!session) return;
    bool listed = false;
    {
        CAXMutexMgr hold(&mutex_);
        hold.GetLock(kWaitForever);
        if (Entry* e = FindEntry(session.get())) {
            e->parked = true;
            listed = true;
        }
        if (heldByCaller) session->GetMutex().Unlock();
    }
    SessionsChanged();
    // Nobody can take it up: it ends with its last handle.
    if (!listed) session->Retire();
}

CAXSessionRegistry::Entry* CAXSessionRegistry::FindListed(int32_t sessionId) {
    for (Entry& e : sessions_)
        if (e.session->GetSessionId() == sessionId) return &e;
    return nullptr;
}

CAXSessionRegistry::Entry* CAXSessionRegistry::FindEntry(const CAXSession* session) {
    for (Entry& e : sessions_)
        if (e.session.get() == session) return &e;
    return nullptr;
}

bool CAXSessionRegistry::HasSession(int32_t sessionId) {
    CAXMutexMgr hold(&mutex_);
    if (!hold.GetLock(kMutexWaitMs)) return false;
    return FindListed(sessionId) != nullptr;
}

bool CAXSessionRegistry::IsListed(const CAXSession* session) {
    CAXMutexMgr hold(&mutex_);
    if (!hold.GetLock(kMutexWaitMs)) return false;
    return FindEntry(session) != nullptr;
}

bool CAXSessionRegistry::WasListedLately(int32_t sessionId) {
    CAXMutexMgr hold(&mutex_);
    if (!hold.GetLock(kMutexWaitMs)) return false;
    return std::find(recentIds_.begin(), recentIds_.end(), sessionId) != recentIds_.end();
}

CAXSessionRegistry::TakeResult CAXSessionRegistry::TakeParkedSession(
    int32_t sessionId, uint32_t timeoutMs, const std::function<bool(CAXSession&)>& accept, Handle* out) {
    out->reset();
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
            Entry* entry = FindListed(sessionId);
            if (entry == nullptr) return TakeResult::kNotFound;
            if (accept && !accept(*entry->session)) return TakeResult::kRefused;
            // Tried, never waited for, while the list is held.
            if (entry->parked && entry->session->GetMutex().Lock(0)) {
                entry->parked = false;
                *out = entry->session;
                return TakeResult::kTaken;
            }
        }
        std::unique_lock<std::mutex> hold(changedMutex_);
        if (!clock_->WaitUntil(hold, changedCv_, deadline, [&] { return changes_ != seen; }))
            return TakeResult::kBusy;
    }
}

void CAXSessionRegistry::SessionsChanged() {
    std::lock_guard<std::mutex> hold(changedMutex_);
    ++changes_;
    changedCv_.notify_all();
}

uint64_t CAXSessionRegistry::ChangeCount() {
    std::lock_guard<std::mutex> hold(changedMutex_);
    return changes_;
}

bool CAXSessionRegistry::AwaitChange(uint64_t seen, ax::platform::Clock& clock,
                                     ax::platform::Clock::TimePoint deadline) {
    std::unique_lock<std::mutex> hold(changedMutex_);
    return clock.WaitUntil(hold, changedCv_, deadline, [&] { return changes_ != seen; });
}

int CAXSessionRegistry::CountSessions(uint32_t anyOfFlags) {
    int n = 0;
    ForEach([&](CAXSession& s) {
        if (s.GetFlags() & anyOfFlags) ++n;
    });
    return n;
}

std::vector<CAXSessionRegistry::Handle> CAXSessionRegistry::ListedSessions(uint32_t timeoutMs, bool* had) {
    std::vector<Handle> listed;
    CAXMutexMgr hold(&mutex_);
    const bool got = hold.GetLock(timeoutMs);
    if (had) *had = got;
    if (!got) return listed;
    listed.reserve(sessions_.size());
    for (const Entry& e : sessions_) listed.push_back(e.session);
    return listed;
}

bool CAXSessionRegistry::ForEach(const std::function<void(CAXSession&)>& fn, uint32_t timeoutMs) {
    bool had = false;
    std::vector<Handle> listed = ListedSessions(timeoutMs, &had);
    for (const Handle& s : listed) {
        if (m_onVisit) m_onVisit(*s);
        fn(*s);
    }
    return had;
}

void CAXSessionRegistry::DeleteDetachedSessions() {
    std::vector<Handle> parked;
    {
        CAXMutexMgr hold(&mutex_);
        hold.GetLock(kWaitForever);
        for (const Entry& e : sessions_)
            if (e.parked) parked.push_back(e.session);
    }
    auto stillParked = [this](const CAXSession* s) {
        CAXMutexMgr hold(&mutex_);
        hold.GetLock(kWaitForever);
        const Entry* e = FindEntry(s);
        return e != nullptr && e->parked;
    };
    for (const Handle& s : parked) {
        // Taken as a time-out takes it (which holds it briefly); one that a
        // new connection took meanwhile is that connection's to end.
        bool held = false;
        while (!(held = s->GetMutex().Lock(kParkedWaitMs)) && stillParked(s.get())) {
        }
        if (!held) continue;
        Handle gone = stillParked(s.get()) ? RemoveSession(s.get()) : nullptr;
        if (gone) gone->Retire();
        s->GetMutex().Unlock();
    }
    if (!parked.empty()) SessionsChanged();
}
