#include "server/runtime/connection_thread.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>

#include "foundation/protocol/ax_connection_messages.h"
#include "foundation/protocol/ax_request.h"
#include "foundation/protocol/ax_socket.h"
#include "server/runtime/connection_listener.h"
#include "server/runtime/error_log.h"
#include "server/runtime/reactor.h"
#include "server/runtime/session.h"

namespace {

// Collects what the server logs and lets a test wait for a line.
class LogRecorder : public CErrorLogTarget {
public:
    LogRecorder()
        : log_(this, nullptr, [this](int type, const std::string& message) {
              std::lock_guard<std::mutex> hold(mutex_);
              lines_.push_back(message);
              // Events of type 1 are the log's severe errors and errors.
              if (type == 1) errors_.push_back(message);
              cv_.notify_all();
          }) {
        log_.Start(true);
        SetServerErrorLog(&log_);
    }
    ~LogRecorder() override { SetServerErrorLog(nullptr); }
    bool ReadLogOptions(CLogOptions* out) override {
        out->eventLevel = 5;
        return true;
    }
    void WriteLogRow(int32_t, const std::string&, int32_t, const std::string&, const std::string&) override {}
    bool QueueLogMail(const CLogMail&) override { return true; }
    bool DatabaseName(int32_t, std::string*) override { return false; }

    // Waits (a minute at most) for a line that contains text.
    bool WaitFor(const std::string& text) {
        std::unique_lock<std::mutex> hold(mutex_);
        return cv_.wait_for(hold, std::chrono::seconds(60), [&] { return Has(text); });
    }
    bool Contains(const std::string& text) {
        std::lock_guard<std::mutex> hold(mutex_);
        return Has(text);
    }
    // The lines logged as errors (and severe errors).
    std::vector<std::string> Errors() {
        std::lock_guard<std::mutex> hold(mutex_);
        return errors_;
    }

private:
    bool Has(const std::string& text) const {
        for (const auto& l : lines_)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
    std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<std::string> lines_;
    std::vector<std::string> errors_;
    CErrorLogging log_;
};

// A thread that takes any Connect (marking the desktop kind), answers
// Handshake and the test message, and counts what it handled.
class EchoThread : public CAXThread {
public:
    using CAXThread::CAXThread;
    void HandleRequest(CAXRequest& request) override {
        if (request.GetType() == kAXTypeConnect) {
            SetFlags(kKindWindows);
            CAXRequestConnectResp response;
            response.CopyHeaderFrom(request);
            response.SetWelcomeText("hello");
            response.PrepareForSend();
            Send(response);
            return;
        }
        CAXRequestResponse response;
        response.CopyHeaderFrom(request);
        response.PrepareForSend();
        Send(response);
    }
};

// A server of echo threads on 127.0.0.1 with its reactor on a thread of its own.
class ServerFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // Most tests here hold connections that never log on for hours of
        // the test clock; those about log-ons set their own limits.
        CConnectionLimits limits;
        limits.logonGraceSeconds = 0;
        mgr_.SetConnectionLimits(limits);
        ASSERT_EQ(reactor_.Open(), 0);
        mgr_.SetReactor(&reactor_);
        mgr_.SetSessionRegistry(&registry_);
        reactor_.SetSocketEventSink([this](int h, bool r, bool c) { mgr_.OnSocketEvent(h, r, c); });
        listener_ =
            std::make_unique<CAXConnectionListener>(reactor_, mgr_, [this](std::unique_ptr<CAXSocket> s) {
                return std::make_unique<EchoThread>(mgr_, std::move(s));
            });
        ASSERT_TRUE(listener_->Listen(0, "127.0.0.1"));
        loop_ = std::thread([this] { reactor_.Run(); });
    }
    void TearDown() override {
        mgr_.KillAllThreads();
        EXPECT_EQ(mgr_.GetLiveThreadCount(), 0u);
        reactor_.Stop();
        loop_.join();
        listener_.reset();
    }

    // A connection to the server from the loopback address given.
    std::unique_ptr<CAXSocket> Dial(const char* from = "127.0.0.1") {
        auto s = std::make_unique<CAXSocket>();
        EXPECT_TRUE(s->CreateAndBind(0, SOCK_STREAM, from) && s->ConnectTo("127.0.0.1", listener_->GetPort()) &&
                    s->Open("127.0.0.1", listener_->GetPort()))
            << from;
        return s;
    }
    static std::unique_ptr<CAXRequest> Ask(CAXSocket& s, CAXRequest& request) {
        request.PrepareForSend();
        if (!s.SendMessage(&request)) return nullptr;
        std::unique_ptr<CAXRequest> answer;
        s.ReceiveMessage(answer, 30, false);
        return answer;
    }
    static bool ConnectAndHandshake(CAXSocket& s) {
        CAXRequestConnect connect;
        connect.SetClientKind(1);
        auto a = Ask(s, connect);
        if (!a || a->GetType() != kAXTypeConnect) return false;
        CAXRequestHandshake handshake;
        auto b = Ask(s, handshake);
        return b && b->GetType() == kAXTypeHandshake && !b->HasFlags(CAXRequest::kFlagError);
    }
    // Waits until the server closes the connection; true when it did.
    static bool ClosedByServer(CAXSocket& s) {
        char byte;
        for (;;) {
            const int n = s.ReceiveBytes(&byte, 1, 0, 60);
            if (n <= 0) return s.GetErrorKind() != CAXSocketInd::kErrTimeout;
        }
    }

    LogRecorder log_;
    ax::platform::TestClock clock_;
    CNVThreadMgr mgr_{&clock_};
    CAXSessionRegistry registry_;
    CAXReactor reactor_;
    std::unique_ptr<CAXConnectionListener> listener_;
    std::thread loop_;
};

using ConnectionThreadTest = ServerFixture;

TEST_F(ConnectionThreadTest, BytesWithoutConnectAreLoggedAndTheConnectionClosed) {
    auto s = Dial();
    const char junk[] = "GET / HTTP/1.0\r\n\r\nxxxxxxxxxxxxxxxxxx";
    ASSERT_GT(s->SendBytes(junk, sizeof junk, 0), 0);
    EXPECT_TRUE(ClosedByServer(*s));
    EXPECT_TRUE(log_.WaitFor("Invalid connection attempt from unknown client at [127.0.0.1]."));
}

TEST_F(ConnectionThreadTest, DisconnectEndsTheThreadWithoutAnAnswer) {
    auto s = Dial();
    ASSERT_TRUE(ConnectAndHandshake(*s));
    CAXRequestDisconnect bye;
    bye.PrepareForSend();
    ASSERT_TRUE(s->SendMessage(&bye));
    char byte;
    EXPECT_EQ(s->ReceiveBytes(&byte, 1, 0, 60), 0) << "no answer comes before the close";
    EXPECT_NE(s->GetErrorKind(), CAXSocketInd::kErrTimeout);
    EXPECT_TRUE(mgr_.WaitForNoThreads(60000));
}

TEST_F(ConnectionThreadTest, SilentConnectionIsSweptAfterTheInactivityTime) {
    auto s = Dial();
    // The thread lists itself once it runs; the sweep only sees listed threads.
    while (mgr_.GetThreadCount() == 0) std::this_thread::yield();
    clock_.Advance(std::chrono::seconds(300));
    mgr_.KillInactiveThreads();
    EXPECT_FALSE(log_.Contains("attempted to kill an inactive thread"));
    clock_.Advance(std::chrono::seconds(1));
    mgr_.KillInactiveThreads();
    EXPECT_TRUE(log_.WaitFor("ThreadMgr attempted to kill an inactive thread for client at [127.0.0.1]."));
    EXPECT_TRUE(ClosedByServer(*s));
    EXPECT_TRUE(mgr_.WaitForNoThreads(60000));
}

TEST_F(ConnectionThreadTest, StuckThreadIsShutDownAfterTheLongerTime) {
    auto s = Dial();
    while (mgr_.GetThreadCount() == 0) std::this_thread::yield();
    clock_.Advance(std::chrono::seconds(361));
    mgr_.KillInactiveThreads();
    EXPECT_TRUE(log_.WaitFor("ThreadMgr removed a non-responding thread for client at [127.0.0.1]."));
    EXPECT_EQ(mgr_.GetThreadCount(), 0u);
    EXPECT_TRUE(ClosedByServer(*s));
}

// A thread held inside its request (the Handshake) until the test lets it go,
// as a log-on is held while it asks the directory server or reads a cache.
class HeldRequestThread : public EchoThread {
public:
    struct Gate {
        std::mutex mutex;
        std::condition_variable cv;
        bool inside = false, release = false;
        std::atomic<bool> left{false};
    };
    HeldRequestThread(CNVThreadMgr& mgr, std::unique_ptr<CAXSocket> socket, Gate& gate)
        : EchoThread(mgr, std::move(socket)), gate_(gate) {}
    void HandleRequest(CAXRequest& request) override {
        if (request.GetType() == kAXTypeHandshake) {
            std::unique_lock<std::mutex> hold(gate_.mutex);
            gate_.inside = true;
            gate_.cv.notify_all();
            gate_.cv.wait(hold, [&] { return gate_.release; });
            gate_.left = true;
        }
        EchoThread::HandleRequest(request);
    }

private:
    Gate& gate_;
};

// What the server frees after the threads' stop (its project caches) a thread
// still inside a request uses: the stop returns only once the request has
// ended, however long past its logged wait.
TEST_F(ConnectionThreadTest, TheThreadsStopReturnsOnlyOnceARequestHeldPastItsWaitHasEnded) {
    HeldRequestThread::Gate gate;
    listener_ = std::make_unique<CAXConnectionListener>(reactor_, mgr_, [&](std::unique_ptr<CAXSocket> s) {
        return std::make_unique<HeldRequestThread>(mgr_, std::move(s), gate);
    });
    ASSERT_TRUE(listener_->Listen(0, "127.0.0.1"));
    auto s = Dial();
    CAXRequestConnect connect;
    connect.SetClientKind(1);
    ASSERT_TRUE(Ask(*s, connect));
    CAXRequestHandshake handshake;
    handshake.PrepareForSend();
    ASSERT_TRUE(s->SendMessage(&handshake));
    {
        std::unique_lock<std::mutex> hold(gate.mutex);
        ASSERT_TRUE(gate.cv.wait_for(hold, std::chrono::seconds(60), [&] { return gate.inside; }));
    }
    const size_t waiters = clock_.WaiterCount();
    std::atomic<bool> leftBeforeTheStopReturned{false};
    auto stop = std::async(std::launch::async, [&] {
        mgr_.KillAllThreads();
        leftBeforeTheStopReturned = gate.left.load();
    });
    clock_.AwaitWaiters(waiters + 1);
    // A thread in a request keeps its connection for its answer a while...
    const int handle = s->GetHandle();
    pollfd open{handle, POLLIN, 0};
    EXPECT_EQ(::poll(&open, 1, 0), 0) << "the connection stays open for the answer";
    clock_.Advance(std::chrono::milliseconds(CNVThreadMgr::kStopAnswerWaitMs) + std::chrono::seconds(1));
    // ...then its connection is shut down, so that no client holds the stop.
    pollfd closed{handle, POLLIN, 0};
    ASSERT_EQ(::poll(&closed, 1, 60000), 1);
    char byte;
    EXPECT_LE(::recv(handle, &byte, 1, MSG_DONTWAIT), 0);
    clock_.AwaitWaiters(waiters + 1);
    clock_.Advance(std::chrono::milliseconds(CNVThreadMgr::kKillAllWaitMs) + std::chrono::seconds(1));
    EXPECT_TRUE(log_.WaitFor(
        "The server's stop is waiting for connections that are still handling a request (1)."));
    EXPECT_NE(stop.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    {
        std::lock_guard<std::mutex> hold(gate.mutex);
        gate.release = true;
        gate.cv.notify_all();
    }
    stop.get();
    EXPECT_TRUE(leftBeforeTheStopReturned);
    EXPECT_EQ(mgr_.GetLiveThreadCount(), 0u);
}

TEST_F(ConnectionThreadTest, TwoHundredConnectionsAtOnceAreEachServed) {
    constexpr int kClients = 200;
    std::vector<std::unique_ptr<CAXSocket>> sockets;
    for (int i = 0; i < kClients; ++i) sockets.push_back(Dial());
    std::atomic<int> served{0};
    std::vector<std::thread> clients;
    for (auto& s : sockets)
        clients.emplace_back([&served, socket = s.get()] {
            if (ConnectAndHandshake(*socket)) served.fetch_add(1);
        });
    for (auto& c : clients) c.join();
    EXPECT_EQ(served.load(), kClients);
    std::string report;
    mgr_.GenerateReportString(report);
    EXPECT_NE(report.find("Number of threads: 200"), std::string::npos) << report.substr(0, 200);
}

TEST_F(ConnectionThreadTest, HalfAFrameStallsNoOtherClient) {
    auto staller = Dial();
    // The first 10 bytes of a frame head, then nothing.
    ASSERT_EQ(staller->SendBytes("AMBXRIXQ\x10\x00", 10, 0), 10);
    while (mgr_.GetThreadCount() == 0) std::this_thread::yield();
    // The other client is answered while the staller's thread still waits for
    // the rest of its frame (its read would take 5 seconds to give up).
    auto other = Dial();
    ASSERT_TRUE(ConnectAndHandshake(*other));
    EXPECT_EQ(mgr_.GetThreadCount(), 2u);
}

TEST_F(ConnectionThreadTest, SessionOfAnEndedThreadIsUnlistedAndDeleted) {
    // A thread that logs a session on with its Connect.
    struct SessionThread : EchoThread {
        using EchoThread::EchoThread;
        void HandleRequest(CAXRequest& request) override {
            if (request.GetType() == kAXTypeConnect) {
                auto session = std::make_unique<CAXSession>();
                session->SetSessionId(GetThreadMgr().GetSessionRegistry()->GenerateSessionCookie(3));
                GetThreadMgr().GetSessionRegistry()->AddSession(session.get());
                AttachSessionLocked(std::move(session), this);
            }
            EchoThread::HandleRequest(request);
        }
    };
    listener_ = std::make_unique<CAXConnectionListener>(reactor_, mgr_, [this](std::unique_ptr<CAXSocket> s) {
        return std::make_unique<SessionThread>(mgr_, std::move(s));
    });
    ASSERT_TRUE(listener_->Listen(0, "127.0.0.1"));
    auto s = Dial();
    ASSERT_TRUE(ConnectAndHandshake(*s));
    int listed = 0;
    registry_.ForEach([&](CAXSession& session) {
        ++listed;
        EXPECT_EQ(session.GetSessionId() >> 16, 3);
        EXPECT_GE(session.GetSessionId() & 0xFFFF, 200);
    });
    EXPECT_EQ(listed, 1);
    s.reset();
    ASSERT_TRUE(mgr_.WaitForNoThreads(60000));
    listed = 0;
    registry_.ForEach([&](CAXSession&) { ++listed; });
    EXPECT_EQ(listed, 0);
}

TEST_F(ConnectionThreadTest, AdministratorDropsADesktopSessionAndTheConnectionStays) {
    // A session that reports the server's log-off.
    struct DroppedSession : CAXSession {
        explicit DroppedSession(std::promise<int32_t>* told) : told_(told) {}
        void HandleNonWebLogout(int32_t reason) override { told_->set_value(reason); }
        std::promise<int32_t>* told_;
    };
    struct LogonThread : EchoThread {
        LogonThread(CNVThreadMgr& m, std::unique_ptr<CAXSocket> s, std::promise<int32_t>* told)
            : EchoThread(m, std::move(s)), told_(told) {}
        void HandleRequest(CAXRequest& request) override {
            if (request.GetType() == kAXTypeConnect) {
                auto session = std::make_unique<DroppedSession>(told_);
                session->SetSessionId(77);
                GetThreadMgr().GetSessionRegistry()->AddSession(session.get());
                AttachSessionLocked(std::move(session), this);
            }
            EchoThread::HandleRequest(request);
        }
        std::promise<int32_t>* told_;
    };
    std::promise<int32_t> told;
    listener_ = std::make_unique<CAXConnectionListener>(reactor_, mgr_, [&](std::unique_ptr<CAXSocket> s) {
        return std::make_unique<LogonThread>(mgr_, std::move(s), &told);
    });
    ASSERT_TRUE(listener_->Listen(0, "127.0.0.1"));
    auto s = Dial();
    ASSERT_TRUE(ConnectAndHandshake(*s));
    mgr_.LogoffSessionThread(77);
    EXPECT_EQ(told.get_future().get(), 0);
    // The session is gone from the list; the connection still answers.
    for (int listed = 1; listed != 0;) {
        listed = 0;
        registry_.ForEach([&](CAXSession&) { ++listed; });
    }
    CAXRequestHandshake handshake;
    EXPECT_NE(Ask(*s, handshake), nullptr);
    EXPECT_EQ(mgr_.GetThreadCount(), 1u);
}

// A stop closes the listener from the service's thread while the reactor's
// thread is taking connections: the close waits for the connection in hand,
// and no connection is taken or handed to a thread after it returned.
TEST_F(ConnectionThreadTest, ACloseFromAnotherThreadWhileConnectionsAreTakenEndsTheirTaking) {
    std::mutex mutex;
    std::condition_variable cv;
    bool inFactory = false, closing = false;
    std::atomic<int> made{0};
    std::atomic<bool> closed{false}, madeAfterClose{false};
    listener_ = std::make_unique<CAXConnectionListener>(reactor_, mgr_, [&](std::unique_ptr<CAXSocket> s) {
        if (closed) madeAfterClose = true;
        if (made++ == 0) {
            // Held here, where the reactor's thread is inside the accept
            // loop, until the close has begun (and, if nothing holds it back,
            // ended).
            std::unique_lock<std::mutex> lock(mutex);
            inFactory = true;
            cv.notify_all();
            cv.wait(lock, [&] { return closing; });
            cv.wait_for(lock, std::chrono::seconds(1), [&] { return closed.load(); });
        }
        return std::make_unique<EchoThread>(mgr_, std::move(s));
    });
    ASSERT_TRUE(listener_->Listen(0, "127.0.0.1"));
    const int port = listener_->GetPort();
    // Three connections wait: the loop would go on to the next ones. (Dialled
    // by the port as taken: the listener is held in its loop meanwhile.)
    std::vector<std::unique_ptr<CAXSocket>> waiting;
    for (int k = 0; k < 3; ++k) {
        waiting.push_back(std::make_unique<CAXSocket>());
        ASSERT_TRUE(waiting.back()->CreateAndBind(0, SOCK_STREAM, "127.0.0.1") &&
                    waiting.back()->ConnectTo("127.0.0.1", port));
    }
    {
        std::unique_lock<std::mutex> lock(mutex);
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(60), [&] { return inFactory; }));
    }
    std::thread closer([&] {
        {
            std::lock_guard<std::mutex> hold(mutex);
            closing = true;
            cv.notify_all();
        }
        listener_->Close();
        closed = true;
        cv.notify_all();
    });
    closer.join();
    EXPECT_EQ(listener_->GetPort(), 0);
    EXPECT_FALSE(madeAfterClose);
    // Nothing listens any more.
    CAXSocket late;
    EXPECT_FALSE(late.CreateAndBind(0, SOCK_STREAM, "127.0.0.1") && late.ConnectTo("127.0.0.1", port));
}

TEST_F(ConnectionThreadTest, AnHourOfKeepAlivesLeavesNoErrorInTheLogAndRealFaultsStayLogged) {
    // Echo threads that count the ends of their read bursts. The threads
    // run until the fixture's TearDown, after this body's locals are gone:
    // they share the counter rather than point into this frame.
    struct BurstCounter {
        std::mutex mutex;
        std::condition_variable cv;
        int ended = 0;
    };
    const auto bursts = std::make_shared<BurstCounter>();
    struct BurstThread : EchoThread {
        BurstThread(CNVThreadMgr& m, std::unique_ptr<CAXSocket> s, std::shared_ptr<BurstCounter> counter)
            : EchoThread(m, std::move(s)), counter_(std::move(counter)) {}
        void OnReadBurstEnded() override {
            std::lock_guard<std::mutex> hold(counter_->mutex);
            ++counter_->ended;
            counter_->cv.notify_all();
        }
        std::shared_ptr<BurstCounter> counter_;
    };
    listener_ = std::make_unique<CAXConnectionListener>(reactor_, mgr_, [this, bursts](std::unique_ptr<CAXSocket> s) {
        return std::make_unique<BurstThread>(mgr_, std::move(s), bursts);
    });
    ASSERT_TRUE(listener_->Listen(0, "127.0.0.1"));
    auto s = Dial();
    CAXRequestConnect connect;
    connect.SetClientKind(1);
    ASSERT_NE(Ask(*s, connect), nullptr);
    // An hour on the server's clock: a keep-alive every 30 seconds, and the
    // sweep of inactive threads after each.
    for (int i = 0; i < 120; ++i) {
        clock_.Advance(std::chrono::seconds(30));
        CAXRequestHandshake handshake;
        auto answer = Ask(*s, handshake);
        ASSERT_NE(answer, nullptr) << "keep-alive " << i;
        mgr_.KillInactiveThreads();
    }
    // Then the client is quiet until its next keep-alive: the thread's wait
    // for the next request runs out, as it does after every keep-alive.
    {
        std::unique_lock<std::mutex> hold(bursts->mutex);
        ASSERT_TRUE(bursts->cv.wait_for(hold, std::chrono::seconds(60), [&] { return bursts->ended > 0; }));
    }
    EXPECT_EQ(log_.Errors(), std::vector<std::string>{});
    EXPECT_FALSE(log_.Contains("ThreadMgr"));
    EXPECT_EQ(mgr_.GetThreadCount(), 1u);

    // A frame whose tail is damaged is a fault of the connection: logged as an error.
    std::vector<uint8_t> frame = {'A', 'M', 'B', 'X', 20, 0, 0, 0, 0, 0, 0, 0, 'R', 'I', 'X', 'Q'};
    frame.resize(frame.size() + 20, 0);
    for (char c : {'a', 'm', 'b', 'x', '\0', '\0', '\0', '\0', 'n', 'o', 'n', 'e'})
        frame.push_back(static_cast<uint8_t>(c));
    ASSERT_EQ(s->SendBytes(frame.data(), static_cast<int>(frame.size()), 0), static_cast<int>(frame.size()));
    EXPECT_TRUE(log_.WaitFor("Socket error when reading request from [127.0.0.1]"));
    EXPECT_EQ(log_.Errors().size(), 1u);
}

// Connections that log on, stay without a log-on, or wait in a request, as
// their client asks with its Connect's client kind: 1 plain, 2 logs a
// session on (and a Handshake of session id kLogOff logs it off again), 3 waits
// for its turn on a brake (an hour of the server's clock), 4 works on its
// Connect until the test lets it go.
class LogOnLimitsTest : public ServerFixture {
protected:
    enum Kind : uint16_t { kPlain = 1, kLogOn = 2, kWaitTurn = 3, kWork = 4 };
    static constexpr int32_t kLogOff = 4711;

    struct LogOnThread : EchoThread {
        LogOnThread(CNVThreadMgr& m, std::unique_ptr<CAXSocket> s, LogOnLimitsTest* test)
            : EchoThread(m, std::move(s)), test_(test) {}
        void HandleRequest(CAXRequest& request) override {
            auto* connect = dynamic_cast<CAXRequestConnect*>(&request);
            if (connect != nullptr && connect->GetClientKind() == kLogOn) {
                auto session = std::make_unique<CAXSession>();
                session->SetSessionId(GetThreadMgr().GetSessionRegistry()->GenerateSessionCookie(3));
                GetThreadMgr().GetSessionRegistry()->AddSession(session.get());
                AttachSessionLocked(std::move(session), this);
            } else if (connect != nullptr && connect->GetClientKind() == kWaitTurn) {
                PauseUnlessKilled(std::chrono::hours(1));
            } else if (connect != nullptr && connect->GetClientKind() == kWork) {
                std::unique_lock<std::mutex> hold(test_->workMutex_);
                ++test_->working_;
                test_->workCv_.notify_all();
                test_->workCv_.wait(hold, [this] { return test_->workDone_; });
            } else if (request.GetType() == kAXTypeHandshake && request.GetSessionId() == kLogOff) {
                UnlistSession();
            }
            EchoThread::HandleRequest(request);
        }
        LogOnLimitsTest* test_;
    };

    void SetUp() override {
        ServerFixture::SetUp();
        listener_ = std::make_unique<CAXConnectionListener>(reactor_, mgr_, [this](std::unique_ptr<CAXSocket> s) {
            return std::make_unique<LogOnThread>(mgr_, std::move(s), this);
        });
        ASSERT_TRUE(listener_->Listen(0, "127.0.0.1"));
    }
    void TearDown() override {
        {
            std::lock_guard<std::mutex> hold(workMutex_);
            workDone_ = true;
            workCv_.notify_all();
        }
        ServerFixture::TearDown();
    }
    void SetLimits(size_t maxConnections, size_t perAddress, int graceSeconds) {
        CConnectionLimits limits;
        limits.maxConnections = maxConnections;
        limits.maxPendingPerAddress = perAddress;
        limits.logonGraceSeconds = graceSeconds;
        mgr_.SetConnectionLimits(limits);
    }
    // A connection from the address whose Connect of the kind was answered.
    std::unique_ptr<CAXSocket> Connected(const char* from, Kind kind) {
        auto s = Dial(from);
        CAXRequestConnect connect;
        connect.SetClientKind(kind);
        auto answer = Ask(*s, connect);
        EXPECT_TRUE(answer && answer->GetType() == kAXTypeConnect) << from << " kind " << kind;
        return s;
    }
    // A connection from the address whose Connect of the kind the server is
    // handling now (it waits, or works).
    std::unique_ptr<CAXSocket> Handling(const char* from, Kind kind) {
        auto s = Dial(from);
        CAXRequestConnect connect;
        connect.SetClientKind(kind);
        connect.PrepareForSend();
        EXPECT_TRUE(s->SendMessage(&connect));
        if (kind == kWaitTurn) {
            clock_.AwaitWaiters(++turnWaiters_);
        } else {
            std::unique_lock<std::mutex> hold(workMutex_);
            const int before = working_;
            workCv_.wait(hold, [&] { return working_ > before; });
        }
        return s;
    }
    static bool Answers(CAXSocket& s) {
        CAXRequestHandshake handshake;
        auto answer = Ask(s, handshake);
        return answer && answer->GetType() == kAXTypeHandshake;
    }
    // Whether a connection that sent nothing is still open (a request would
    // end it: it has no Connect).
    static bool StillOpen(CAXSocket& s) {
        pollfd p{s.GetHandle(), POLLIN, 0};
        return ::poll(&p, 1, 0) == 0;
    }
    // Whether the server closes a connection that sent nothing within a
    // bound far beyond its doing so at once; false, not a hang, when it
    // keeps it open.
    static bool ClosedSoon(CAXSocket& s) {
        pollfd p{s.GetHandle(), POLLIN, 0};
        if (::poll(&p, 1, 30000) != 1) return false;
        char byte;
        return ::recv(s.GetHandle(), &byte, 1, MSG_DONTWAIT) <= 0;
    }

    std::mutex workMutex_;
    std::condition_variable workCv_;
    int working_ = 0;
    bool workDone_ = false;
    size_t turnWaiters_ = 0;
};

TEST_F(LogOnLimitsTest, AnAddressHoldsOnlyItsShareWithoutALogOnAndOthersAreServedAtOnce) {
    SetLimits(1000, 3, 0);
    // Connections that never send a Connect: one more from there takes the
    // place of the one that waited longest (the server takes them in the
    // order they came).
    std::vector<std::unique_ptr<CAXSocket>> held;
    for (int k = 0; k < 3; ++k) held.push_back(Dial("127.0.0.2"));
    auto fourth = Dial("127.0.0.2");
    EXPECT_TRUE(ClosedByServer(*held[0]));
    EXPECT_TRUE(log_.WaitFor("A connection from [127.0.0.2] that had not logged on was closed to make room for a "
                             "new connection."));
    // Another address is served at once, and the holder's connections stay.
    auto user = Connected("127.0.0.1", kLogOn);
    EXPECT_TRUE(Answers(*user));
    EXPECT_TRUE(StillOpen(*held[1]) && StillOpen(*held[2]) && StillOpen(*fourth));
    EXPECT_EQ(mgr_.CountPendingLogons("127.0.0.2"), 3u);
    EXPECT_EQ(mgr_.CountPendingLogons("127.0.0.1"), 0u);

    // Connections whose Connect was accepted (users in the log-on dialog)
    // keep their places while the address holds a connection that showed
    // nothing; with only those at the address, the one that waited longest
    // makes room: Connects that then wait cannot shut the address out.
    std::vector<std::unique_ptr<CAXSocket>> dialogs;
    for (int k = 0; k < 2; ++k) dialogs.push_back(Connected("127.0.0.5", kPlain));
    auto silent = Dial("127.0.0.5");
    auto newcomer = Dial("127.0.0.5");
    EXPECT_TRUE(ClosedByServer(*silent));
    for (auto& dialog : dialogs) ASSERT_TRUE(Answers(*dialog));
    auto third = Connected("127.0.0.5", kPlain);
    EXPECT_TRUE(ClosedByServer(*newcomer)) << "the silent one made room first";
    auto fourth5 = Dial("127.0.0.5");
    EXPECT_TRUE(ClosedByServer(*dialogs[0])) << "then the dialog that waited longest";
    EXPECT_TRUE(Answers(*dialogs[1]) && Answers(*third) && StillOpen(*fourth5));

    // Logged-on connections do not count against the address's share.
    std::vector<std::unique_ptr<CAXSocket>> team;
    for (int k = 0; k < 5; ++k) team.push_back(Connected("127.0.0.3", kLogOn));
    for (int k = 0; k < 3; ++k) team.push_back(Connected("127.0.0.3", kPlain));
    for (auto& s : team) EXPECT_TRUE(Answers(*s));
    EXPECT_FALSE(log_.Contains("[127.0.0.3] that had not logged on"));

    // A connection that waits for its turn on a brake makes room; those that
    // work for their client are never closed: with nothing waiting, the new
    // connection is refused and the limit logged.
    auto waiting = Handling("127.0.0.4", kWaitTurn);
    std::vector<std::unique_ptr<CAXSocket>> working;
    for (int k = 0; k < 3; ++k) working.push_back(Handling("127.0.0.4", kWork));
    EXPECT_TRUE(ClosedByServer(*waiting));
    auto refused = Dial("127.0.0.4");
    EXPECT_TRUE(ClosedByServer(*refused));
    EXPECT_TRUE(log_.WaitFor("The limit of 3 connections without a log-on from [127.0.0.4] was reached; further "
                             "connections from there are refused until those log on or end."));
    EXPECT_EQ(mgr_.CountPendingLogons("127.0.0.4"), 3u) << "the working ones stay";
}

// A churn from one address that holds its share: in one second a few
// newcomers take the places of its oldest connections, the rest are closed
// at once (no thread started, the limit logged), while another address is
// served at once; the next second, a newcomer takes a place again.
TEST_F(LogOnLimitsTest, AChurnFromAnAddressAtItsShareIsClosedAtOnceBeyondAFewASecond) {
    SetLimits(1000, 3, 0);
    const int looks = CNVThreadMgr::kLooksPerAddressAndSecond;
    std::vector<std::unique_ptr<CAXSocket>> churn;
    for (int k = 0; k < 3 + looks + 10; ++k) churn.push_back(Dial("127.0.0.2"));
    // Taken in the order they came: once this is answered, all were weighed.
    auto user = Connected("127.0.0.1", kLogOn);
    EXPECT_TRUE(Answers(*user));
    const size_t lastInPlace = 3 + static_cast<size_t>(looks) - 1;
    for (size_t k = 0; k < churn.size(); ++k) {
        SCOPED_TRACE(k);
        if (k + 3 > lastInPlace && k <= lastInPlace)
            EXPECT_TRUE(StillOpen(*churn[k])) << "the newest that took a place";
        else
            EXPECT_TRUE(ClosedByServer(*churn[k]));
    }
    EXPECT_EQ(mgr_.CountPendingLogons("127.0.0.2"), 3u);
    EXPECT_TRUE(log_.WaitFor("The limit of 3 connections without a log-on from [127.0.0.2] was reached; further "
                             "connections from there are refused until those log on or end."));
    clock_.Advance(std::chrono::seconds(1));
    auto next = Dial("127.0.0.2");
    EXPECT_TRUE(Answers(*Connected("127.0.0.1", kLogOn)));
    EXPECT_TRUE(ClosedByServer(*churn[lastInPlace - 2])) << "the oldest made room";
    EXPECT_TRUE(StillOpen(*next));
}

TEST_F(LogOnLimitsTest, AtTheConnectionLimitTheAddressWithTheMostConnectionsWithoutALogOnMakesRoom) {
    SetLimits(5, 0, 0);
    auto a1 = Dial("127.0.0.2");
    auto a2 = Dial("127.0.0.2");
    auto b1 = Dial("127.0.0.3");
    auto u1 = Connected("127.0.0.4", kLogOn);
    auto u2 = Connected("127.0.0.4", kLogOn);
    // Full: the newcomer takes the place of 127.0.0.2's oldest.
    auto newcomer = Connected("127.0.0.1", kLogOn);
    EXPECT_TRUE(ClosedByServer(*a1));
    EXPECT_TRUE(StillOpen(*a2) && StillOpen(*b1) && Answers(*u1) && Answers(*u2) && Answers(*newcomer));
    // Logged on, nobody makes room: further connections are refused.
    for (auto* s : {a2.get(), b1.get()}) {
        CAXRequestConnect again;
        again.SetClientKind(kLogOn);
        ASSERT_NE(Ask(*s, again), nullptr);
    }
    auto beyond = Dial("127.0.0.5");
    EXPECT_TRUE(ClosedByServer(*beyond));
    EXPECT_TRUE(log_.WaitFor("The limit of 5 connections was reached; further connections are refused until "
                             "others end."));
    EXPECT_TRUE(Answers(*u1) && Answers(*newcomer));
}

// The server is full of connections from many addresses, one each, and of
// users in the log-on dialog at a team's address (its users have logged on
// from there before), which holds more of them than any other address.
// Newcomers take the places of the connections that sent nothing first,
// whatever their address; then of Connects held at addresses without known
// good log-ons, the one silent longest first; the team's dialogs stay while
// any of those is left.
TEST_F(LogOnLimitsTest, AtTheConnectionLimitRoomIsMadeAcrossAddressesAndTheTeamsDialogsStayLongest) {
    SetLimits(8, 0, 0);
    for (const char* login : {"ann", "bob", "cy"})
        mgr_.GetLogonBrake().Succeeded(CLogonBrake::kPartyUser, login, "127.0.0.1");
    std::vector<std::unique_ptr<CAXSocket>> team;
    auto later = [this] { clock_.Advance(std::chrono::seconds(1)); };
    for (int k = 0; k < 3; ++k, later()) team.push_back(Connected("127.0.0.1", kPlain));
    auto held1 = Connected("127.0.0.2", kPlain);
    later();
    auto nothing1 = Dial("127.0.0.3");
    later();
    auto held2 = Connected("127.0.0.4", kPlain);
    later();
    auto held3 = Connected("127.0.0.5", kPlain);
    later();
    auto nothing2 = Dial("127.0.0.6");
    later();
    std::vector<std::unique_ptr<CAXSocket>> newcomers;
    int k = 0;
    for (CAXSocket* closed : {nothing1.get(), nothing2.get(), held1.get(), held2.get(), held3.get()}) {
        const std::string from = "127.0.1." + std::to_string(++k);
        newcomers.push_back(Connected(from.c_str(), kPlain));
        later();
        EXPECT_TRUE(ClosedByServer(*closed)) << "newcomer " << k;
    }
    // Then the newcomers' own held Connects, never the team.
    auto last = Connected("127.0.1.9", kPlain);
    EXPECT_TRUE(ClosedByServer(*newcomers.front()));
    for (auto& dialog : team) EXPECT_TRUE(Answers(*dialog));
}

TEST_F(LogOnLimitsTest, AConnectionWithoutALogOnEndsAfterTheGraceTimeALoggedOnOneStays) {
    SetLimits(1000, 0, 30);
    auto user = Connected("127.0.0.1", kLogOn);
    auto idle = Connected("127.0.0.2", kPlain);
    clock_.Advance(std::chrono::seconds(29));
    mgr_.CloseLateLogons();
    EXPECT_TRUE(Answers(*idle)) << "still within its grace time";
    clock_.Advance(std::chrono::seconds(1));
    // The listener's timer ends it (the call stands in for its next tick).
    mgr_.CloseLateLogons();
    EXPECT_TRUE(ClosedByServer(*idle));
    EXPECT_TRUE(log_.WaitFor("A connection from [127.0.0.2] did not log on within 30 seconds; the connection "
                             "was closed."));
    EXPECT_TRUE(Answers(*user)) << "a logged-on connection has no grace time";
    // Logged off, its grace time starts.
    CAXRequestHandshake logOff;
    logOff.SetSessionId(kLogOff);
    ASSERT_NE(Ask(*user, logOff), nullptr);
    mgr_.CloseLateLogons();
    clock_.Advance(std::chrono::seconds(29));
    mgr_.CloseLateLogons();
    EXPECT_TRUE(Answers(*user));
    clock_.Advance(std::chrono::seconds(1));
    mgr_.CloseLateLogons();
    EXPECT_TRUE(ClosedByServer(*user));
}

TEST(SessionRegistryTest, CookiesAreDrawnNotCountedAndCarryTheDatabase) {
    // A counted id lets a gateway that saw one id guess the next session's.
    CAXSessionRegistry registry;
    std::vector<std::unique_ptr<CAXSession>> listed;
    std::set<int32_t> ids;
    int countedSteps = 0;
    int32_t last = registry.GenerateSessionCookie(0);
    for (int i = 0; i < 200; ++i) {
        const int32_t next = registry.GenerateSessionCookie(5);
        EXPECT_EQ(next >> 16, 5);
        EXPECT_NE(next & 0xFFFF, 0);
        const int32_t step = (next & 0xFFFF) - (last & 0xFFFF);
        if (step >= 4 && step <= 8) ++countedSteps;
        last = next;
        // A listed session's id is never drawn again.
        EXPECT_TRUE(ids.insert(next & 0xFFFF).second) << "id " << next << " drawn twice";
        auto session = std::make_unique<CAXSession>();
        session->SetSessionId(next);
        ASSERT_TRUE(registry.AddSession(session.get()));
        listed.push_back(std::move(session));
    }
    EXPECT_LT(countedSteps, 20);
    for (auto& session : listed) registry.RemoveSession(session.get());
}

}  // namespace
