// On loopback, in one run:
// - Connect + Handshake + Disconnect per second from 50 concurrent clients
//   against the server's connection threads (the product server's thread
//   class, its reactor and listener, in this process);
// - the same count for a raw TCP exchange of the same frame sizes (connect,
//   send, answer, close) against a bare thread-per-connection server: the
//   physical yardstick; the ratio server / raw is printed;
// - the process's resident memory before and after 10,000 connections
//   opened and closed one after another.
// An exchange that fails is a failed step (bench_run.h). AX_BENCH_SMOKE makes
// the loops short and the connections 500.

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "bench/bench_run.h"
#include "foundation/protocol/ax_connection_messages.h"
#include "foundation/protocol/ax_request.h"
#include "foundation/protocol/ax_socket.h"
#include "foundation/values/ax_req_buffer.h"
#include "platform/net/ax_net.h"
#include "server/runtime/connection_listener.h"
#include "server/runtime/connection_thread.h"
#include "server/runtime/reactor.h"
#include "server/runtime/registry_settings.h"
#include "server/runtime/session.h"
#include "server/session/server_context.h"
#include "server/session/server_message_factory.h"
#include "server/session/server_thread.h"

namespace net = ax::platform::net;

namespace {

// Runs the server's connection classes in this process and times clients against them and against
// a plain socket server that does the same two round trips. main computes the raw frame sizes
// first, then the benchmarks run and leave their rates in two globals, from which main prints the
// ratio. Rate drives the concurrent clients for both servers, so the two figures are taken in the
// same way. The memory benchmark instead opens its connections one by one and waits for the
// connection threads to end before each reading.
constexpr int kClients = 50;
const auto kSpan = std::chrono::milliseconds(ax::bench::Smoke() ? 300 : 2000);
const int kConnections = ax::bench::Smoke() ? 500 : 10000;

// Fixed answers for the server's questions, so that no directory server or database takes part in
// the figures. FindDatabase finds nothing, which suffices because the exchanges end before any
// log-on.
class BenchContext : public CAXServerContext {
public:
    bool IsRegisteredWithDirectoryServer() override { return true; }
    bool UseTransactionEncryption() override { return false; }
    std::string GetWelcomeText() override { return "bench"; }
    bool GetDatabaseList(DatabaseFlag, DatabaseList* out) override {
        out->assign({{1, "Bench"}});
        return true;
    }
    bool FindDatabase(int32_t, bool* active) override {
        *active = false;
        return false;
    }
    CAXRegistryInd& Registry() override { return registry_; }

private:
    CAXRegistry registry_{"Software\\Bench"};
};

// The server's connection threads on 127.0.0.1.
class Server {
public:
    // The event sink and the manager's links are set before the listener exists, and the loop
    // thread starts last, so no socket event can arrive at a half-wired manager. The lambdas
    // capture this, so the object must stay where it was built.
    Server() {
        reactor_.Open();
        mgr_.SetReactor(&reactor_);
        mgr_.SetSessionRegistry(&sessions_);
        reactor_.SetSocketEventSink([this](int h, bool r, bool c) { mgr_.OnSocketEvent(h, r, c); });
        listener_ =
            std::make_unique<CAXConnectionListener>(reactor_, mgr_, [this](std::unique_ptr<CAXSocket> s) {
                // The factory is set while s still owns the socket; the next line moves it into
                // the connection thread's object and leaves s null.
                s->SetMessageFactory(&ServerMessageFactory());
                return std::make_unique<CAXServerThread>(mgr_, std::move(s), context_);
            });
        // Port 0 lets the system choose a free port, which Port() reads back from the listener.
        listener_->Listen(0, "127.0.0.1");
        loop_ = std::thread([this] { reactor_.Run(); });
    }
    // The order matters: the listener goes first so that no new connection threads appear, then
    // the existing ones are ended, and only then does the loop stop. The join must come before the
    // members are destroyed, since the loop uses reactor_ and a std::thread destroyed while
    // joinable terminates the process.
    ~Server() {
        listener_.reset();
        mgr_.KillAllThreads();
        reactor_.Stop();
        loop_.join();
    }
    int Port() const { return listener_->GetPort(); }
    size_t Threads() { return mgr_.GetLiveThreadCount(); }
    bool Idle(uint32_t ms) { return mgr_.WaitForNoThreads(ms); }

private:
    BenchContext context_;
    CAXReactor reactor_;
    CNVThreadMgr mgr_;
    CAXSessionRegistry sessions_;
    std::unique_ptr<CAXConnectionListener> listener_;
    std::thread loop_;
};

// One Connect + Handshake + Disconnect; true when both answers came.
bool ServerExchange(int port) {
    CAXSocket s;
    if (!s.Open("127.0.0.1", port)) return false;
    CAXRequestConnect connect;
    connect.SetClientKind(4);
    connect.PrepareForSend();
    std::unique_ptr<CAXRequest> answer;
    if (!s.SendMessage(&connect) || !s.ReceiveMessage(answer, 30, false)) return false;
    CAXRequestHandshake handshake;
    handshake.PrepareForSend();
    if (!s.SendMessage(&handshake) || !s.ReceiveMessage(answer, 30, false)) return false;
    CAXRequestDisconnect bye;
    bye.PrepareForSend();
    // The result of this send is not looked at: the exchange counts as done once both answers are
    // in.
    s.SendMessage(&bye);
    return true;
}

// The byte sizes of the two requests and their answers.
size_t g_requestBytes = 0, g_responseBytes = 0;

// A bare server: one thread per connection, reads the request bytes and
// writes the answer bytes, twice, then waits for the close.
class RawServer {
public:
    RawServer() {
        listen_ = net::OpenSocket(net::StreamType());
        net::SetReuseAddress(listen_);
        // The port stays zero, so Bind picks a free one and LocalAddress below tells which.
        net::Address any{};
        any.ip = net::LoopbackAddress();
        net::Bind(listen_, any);
        net::Listen(listen_, 128);
        net::Address local;
        net::LocalAddress(listen_, &local);
        port_ = local.port;
        loop_ = std::thread([this] {
            for (;;) {
                const int h = net::Accept(listen_, nullptr);
                // A connection accepted after stop_ is set may be the destructor's own wake-up
                // call, so it is closed without being served.
                if (h < 0 || stop_) {
                    if (h >= 0) net::CloseSocket(h);
                    return;
                }
                // The thread is detached and owns h. It captures only that number and otherwise
                // uses the two size globals and a static method, so it may outlive the RawServer.
                std::thread([h] {
                    std::vector<char> in(g_requestBytes), out(g_responseBytes, 'x');
                    for (int i = 0; i < 2; ++i) {
                        if (!ReadAll(h, in.data(), in.size())) break;
                        net::Send(h, out.data(), out.size(), 0);
                    }
                    // Waits until the client has closed or the connection fails, so in a normal
                    // exchange the client closes first. A failed read in the loop above also ends
                    // up here, and h is closed once on either path.
                    char c;
                    while (net::Recv(h, &c, 1, 0) > 0) {}
                    net::CloseSocket(h);
                }).detach();
            }
        });
    }
    // stop_ is set before the loop is woken, so that the loop sees it. Accept may be blocking, and
    // the short connection to our own port gets it to return if the shutdown has not. The
    // listening socket is closed only after the join, so its number cannot be reused while the
    // loop still calls Accept on it.
    ~RawServer() {
        stop_ = true;
        net::Shutdown(listen_);
        const int h = net::OpenSocket(net::StreamType());
        net::Address a{};
        a.ip = net::LoopbackAddress();
        a.port = port_;
        net::Connect(h, a);
        net::CloseSocket(h);
        loop_.join();
        net::CloseSocket(listen_);
    }
    int Port() const { return port_; }
    // TCP may deliver a message in pieces: for n = 100, reads of 60 and 40 bytes move p on and
    // bring n to 0. A close or an error before that gives false; n = 0 gives true without reading.
    static bool ReadAll(int h, char* p, size_t n) {
        while (n > 0) {
            const long got = net::Recv(h, p, n, 0);
            if (got <= 0) return false;
            p += got;
            n -= static_cast<size_t>(got);
        }
        return true;
    }

private:
    int listen_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread loop_;
};

// Two round trips stand for Connect and Handshake, and the close stands for Disconnect. The socket
// is closed on each path.
bool RawExchange(int port) {
    const int h = net::OpenSocket(net::StreamType());
    net::Address a{};
    a.ip = net::LoopbackAddress();
    a.port = port;
    if (net::Connect(h, a) != 0) {
        net::CloseSocket(h);
        return false;
    }
    std::vector<char> out(g_requestBytes, 'r'), in(g_responseBytes);
    bool ok = true;
    for (int i = 0; i < 2 && ok; ++i) {
        // A partial send counts as a failure, and the && then skips the read, which could
        // otherwise wait for an answer that never comes.
        ok = net::Send(h, out.data(), out.size(), 0) == static_cast<long>(out.size()) &&
             RawServer::ReadAll(h, in.data(), in.size());
    }
    net::CloseSocket(h);
    return ok;
}

// Exchanges per second from kClients threads during kSpan; a failed one is a failed step.
template <class Exchange>
double Rate(const char* what, Exchange exchange) {
    std::atomic<bool> stop{false};
    std::atomic<long> done{0}, failed{0};
    std::vector<std::thread> clients;
    // The clock runs from before the first thread starts until after the last join, because
    // exchanges still under way at the stop are finished and counted too. With 20,100 done in 2.01
    // s the rate is 10,000 per second, where dividing by the 2 s span would give 10,050.
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kClients; ++i)
        clients.emplace_back([&] {
            while (!stop) {
                if (exchange())
                    done.fetch_add(1);
                else
                    failed.fetch_add(1);
            }
        });
    std::this_thread::sleep_for(kSpan);
    stop = true;
    for (auto& c : clients) c.join();
    // No completed exchange at all is reported as well, even when none failed.
    if (failed > 0 || done == 0)
        ax::bench::Failed(std::string(what) + ": " + std::to_string(failed.load()) + " exchanges failed, " +
                          std::to_string(done.load()) + " went through");
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return static_cast<double>(done.load()) / seconds;
}

// The first two numbers in statm are the total and the resident size in pages. With 4096-byte
// pages, 2,500 resident pages give 2,500 * 4 = 10,000 kB. If the file cannot be opened or parsed
// the result is 0.
long ResidentKb() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

// Kept outside the benchmark functions for main's ratio; a benchmark that did not run leaves its
// rate at 0.
double g_serverRate = 0, g_rawRate = 0;

void BM_ServerConnectHandshakeDisconnect(benchmark::State& state) {
    Server server;
    for (auto _ : state) g_serverRate = Rate("server", [&] { return ServerExchange(server.Port()); });
    state.counters["exchanges_per_s"] = g_serverRate;
}

void BM_RawTcpSameBytes(benchmark::State& state) {
    RawServer server;
    for (auto _ : state) g_rawRate = Rate("raw TCP", [&] { return RawExchange(server.Port()); });
    state.counters["exchanges_per_s"] = g_rawRate;
}

void BM_ServerMemoryOver10000Connections(benchmark::State& state) {
    Server server;
    for (int i = 0; i < 200; ++i) ServerExchange(server.Port());  // warm the allocator
    // Connection threads may still be ending after the last client returns; waiting for them keeps
    // their stacks and buffers out of the first reading. The wait before the second reading does
    // the same.
    server.Idle(60000);
    long before = 0, after = 0;
    for (auto _ : state) {
        before = ResidentKb();
        int failed = 0;
        for (int i = 0; i < kConnections; ++i)
            if (!ServerExchange(server.Port())) ++failed;
        if (failed > 0) ax::bench::Failed("memory loop: " + std::to_string(failed) + " exchanges failed");
        server.Idle(60000);
        after = ResidentKb();
    }
    state.counters["rss_before_kb"] = static_cast<double>(before);
    state.counters["rss_after_kb"] = static_cast<double>(after);
    std::printf("RSS before %ld kB, after %d connections %ld kB\n", before, kConnections, after);
}

// Must run before any raw exchange, since both raw sides size their buffers from these globals.
// One size serves both round trips, hence the average: bodies of 100 and 61 bytes give 161 / 2 =
// 80, plus 28 is 108. The integer division loses at most one byte over the two trips.
void FrameSizes() {
    CAXRequestConnect connect;
    connect.SetClientKind(4);
    CAXRequestHandshake handshake;
    CAXRequestConnectResp connectResp;
    connectResp.SetWelcomeText("Welcome to Ambrix Pro Server Admin");
    CAXRequestResponse plain;
    // Two exchanges of the average of each pair, frame head and tail included.
    g_requestBytes = (connect.ToBuffer()->GetSize() + handshake.ToBuffer()->GetSize()) / 2 + 28;
    g_responseBytes = (connectResp.ToBuffer()->GetSize() + plain.ToBuffer()->GetSize()) / 2 + 28;
}

}  // namespace

// One iteration, because each function runs its own timed or counted loop inside it. Real time is
// used since the work happens largely in other threads, which the main thread's CPU time would not
// show.
BENCHMARK(BM_ServerConnectHandshakeDisconnect)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawTcpSameBytes)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ServerMemoryOver10000Connections)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    StartWinSock();
    FrameSizes();
    ax::bench::Initialize(&argc, argv);
    ax::bench::RunBenchmarks();
    // A command-line filter can leave out the raw benchmark; its rate is then 0 and the division
    // is skipped.
    if (g_rawRate > 0)
        std::printf("Connect+Handshake+Disconnect: server %.0f/s, raw TCP %.0f/s, ratio server/raw %.3f\n",
                    g_serverRate, g_rawRate, g_serverRate / g_rawRate);
    benchmark::Shutdown();
    return ax::bench::ExitStatus();
}
