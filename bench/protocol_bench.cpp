// On loopback, in one run:
// - small-request round trips per second through CAXBackendServer against
//   the test server (a Handshake and its plain answer), with the cipher on
//   and off;
// - a raw TCP ping-pong of the same byte sizes between two processes, the
//   physical yardstick, and the ratio protocol / raw (also measured with
//   both taken in turns, which keeps the ratio steady on a busy machine);
// - file-payload throughput (a 10 MB file sent and echoed back) in MB/s with
//   the cipher on and off;
// - the session cipher alone over a 1 MiB message body (a whole defect list
//   is about that size), in MB/s of one core.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "bench/bench_run.h"
#include "foundation/protocol/ax_backend_server.h"
#include "foundation/protocol/ax_connection_messages.h"
#include "foundation/protocol/ax_crypt.h"
#include "foundation/protocol/ax_request.h"
#include "foundation/values/ax_file.h"
#include "foundation/values/ax_req_buffer.h"
#include "platform/common/random_bytes.h"
#include "platform/net/ax_net.h"
#include "testing/loopback_server.h"

namespace net = ax::platform::net;

namespace {

// 10 MB; 256 KiB in a smoke run.
const uint32_t kPayloadBytes = ax::bench::Smoke() ? 256u * 1024 : 10u * 1024 * 1024;

// Index 0 is the plain server, index 1 the enciphering one. A slot stays empty until ServerPort
// first needs it, and main resets both once the benchmarks are done.
std::unique_ptr<ax::testing::TestServer> g_servers[2];  // [cipher]

// Starts the server for this cipher setting on first use and hands the same one to later callers.
// The benchmarks reach it through ConnectClient ahead of their timed loops, so starting a server
// is not measured.
int ServerPort(bool cipher) {
    auto& server = g_servers[cipher ? 1 : 0];
    if (!server) {
        ax::testing::TestServerOptions options;
        options.encipher = cipher;
        server = std::make_unique<ax::testing::TestServer>(options);
        if (!server->Start()) return 0;
    }
    return server->Port();
}

// Opens the socket, connects to the server that matches the cipher setting and exchanges the
// connect request. The answer's content is dropped: only the success of the exchange counts.
// Callers must see true before they transact on the backend.
bool ConnectClient(CAXBackendServer& backend, bool cipher) {
    if (!backend.CreateSocket(true) || !backend.Connect("127.0.0.1", ServerPort(cipher))) return false;
    CAXRequestConnect connect;
    connect.SetClientKind(1);
    connect.SetSequence(NextMessageSequence());
    std::unique_ptr<CAXRequestResponse> answer;
    return backend.TransactWithTimeout(&connect, answer, 10);
}

// The byte sizes of a Handshake frame and of its answer's frame.
void FrameSizes(size_t& request, size_t& response) {
    // The sizes come from real message objects, so the raw ping-pong follows when the serialized
    // form of these messages changes. The cipher setting plays no part here: both protocol
    // variants are held against the same raw sizes.
    CAXRequestHandshake h;
    CAXRequestResponse r;
    r.CopyHeaderFrom(h);
    request = 28 + h.ToBuffer()->GetLength();
    response = 28 + r.ToBuffer()->GetLength();
}

// One iteration is one Handshake and its answer on a connection made once before the loop.
// range(0) is the cipher argument, 0 or 1.
void BM_ProtocolRoundTrip(benchmark::State& state) {
    const bool cipher = state.range(0) != 0;
    CAXBackendServer backend;
    if (!ConnectClient(backend, cipher)) {
        state.SkipWithError("cannot connect to the test server");
        return;
    }
    for (auto _ : state) {
        // Building the request and freeing the answer happen inside the loop, so their cost
        // belongs to the measured round trip.
        CAXRequestHandshake h;
        h.SetSequence(NextMessageSequence());
        std::unique_ptr<CAXRequestResponse> answer;
        if (!backend.Transact(&h, answer)) {
            state.SkipWithError("round trip failed");
            return;
        }
    }
    // This yields items_per_second, the counter that RateReporter keeps for the summary.
    state.SetItemsProcessed(state.iterations());
}
// Real time is needed because a round trip is partly spent waiting for the other side, which the
// thread's CPU time leaves out. It also adds "/real_time" to the name. main looks up the full
// name, such as BM_ProtocolRoundTrip/cipher:0/real_time, so a rename or another argument name
// drops the summary line without an error.
BENCHMARK(BM_ProtocolRoundTrip)->Arg(0)->Arg(1)->ArgName("cipher")->UseRealTime();

// TCP delivers a stream, so one Recv may return less than was asked for: with n = 100 it may give
// 60 bytes, then 40. The loop goes on until n is 0. An end of stream (0) or an error (negative)
// gives false, and the buffer may then be partly filled.
bool ReadExactly(int fd, uint8_t* p, size_t n) {
    while (n > 0) {
        const long got = net::Recv(fd, p, n, 0);
        if (got <= 0) return false;
        p += got;
        n -= static_cast<size_t>(got);
    }
    return true;
}

// The counterpart for sending: Send may accept only part of the block, so the pointer and the
// remaining count move on by what was taken.
bool WriteExactly(int fd, const uint8_t* p, size_t n) {
    while (n > 0) {
        const long sent = net::Send(fd, p, n, 0);
        if (sent <= 0) return false;
        p += sent;
        n -= static_cast<size_t>(sent);
    }
    return true;
}

// A forked peer on blocking sockets that answers each request-sized block
// with a response-sized one.
struct RawPeer {
    // The -1 values mean not opened and not forked, which lets the destructor run after a Start
    // that failed at any step.
    int fd = -1;
    pid_t pid = -1;
    size_t requestSize = 0, responseSize = 0;

    // Listens first, then forks, then connects. As the listener is already open at the fork, the
    // parent's Connect can be queued before the child reaches Accept, and no waiting or retry is
    // needed.
    bool Start() {
        FrameSizes(requestSize, responseSize);
        const int listener = net::OpenSocket(net::StreamType());
        net::SetReuseAddress(listener);
        // Port 0 lets the system pick a free port. LocalAddress then writes the chosen one back
        // into a, which the Connect below uses.
        net::Address a{net::LoopbackAddress(), 0};
        if (net::Bind(listener, a) != 0 || net::Listen(listener, 1) != 0 ||
            !net::LocalAddress(listener, &a)) {
            net::CloseSocket(listener);
            return false;
        }
        // Empties the stdio buffers before the fork, so that the child does not inherit a copy of
        // output still waiting to be written.
        std::fflush(nullptr);
        pid = fork();
        // The child serves one connection until a read or write fails, normally when the parent
        // closes its end. _exit skips static destructors and exit handlers, which belong to the
        // parent: the child has copies of its objects, g_servers among them.
        if (pid == 0) {
            const int peer = net::Accept(listener, nullptr);
            net::SetNoDelay(peer);
            std::vector<uint8_t> in(requestSize), out(responseSize, 'r');
            while (ReadExactly(peer, in.data(), in.size()) && WriteExactly(peer, out.data(), out.size())) {}
            _exit(0);
        }
        // The parent gives up only its own copy; the child still holds the listener. If the fork
        // failed, nobody holds it after this line, so Connect fails and Start returns false.
        net::CloseSocket(listener);
        // Opened after the fork on purpose: the child has no copy of this socket, so closing it in
        // the destructor really ends the connection and the child's read.
        fd = net::OpenSocket(net::StreamType());
        if (net::Connect(fd, a) != 0) return false;
        // Set at both ends, so that small blocks leave at once and are not held back to be joined
        // with later ones.
        net::SetNoDelay(fd);
        return true;
    }

    // Strictly in lockstep: the whole request goes out, then the whole response is awaited. out
    // and in must have requestSize and responseSize bytes; with other sizes the two sides would
    // lose step and could wait for each other forever.
    bool RoundTrip(std::vector<uint8_t>& out, std::vector<uint8_t>& in) {
        return WriteExactly(fd, out.data(), out.size()) && ReadExactly(fd, in.data(), in.size());
    }

    // The socket must be closed before waitpid. The child leaves its loop only when its read ends,
    // so waiting first would hang. waitpid also collects the exit status, so no zombie process
    // remains.
    ~RawPeer() {
        if (fd >= 0) net::CloseSocket(fd);
        if (pid > 0) {
            int status = 0;
            waitpid(pid, &status, 0);
        }
    }
};

void BM_RawPingPong(benchmark::State& state) {
    RawPeer peer;
    if (!peer.Start()) {
        state.SkipWithError("cannot start the raw peer");
        return;
    }
    // Both buffers are allocated once before the loop, so that the loop times the exchange and
    // nothing else.
    std::vector<uint8_t> out(peer.requestSize, 'q'), in(peer.responseSize);
    for (auto _ : state) {
        if (!peer.RoundTrip(out, in)) {
            state.SkipWithError("ping-pong failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["request_bytes"] = static_cast<double>(peer.requestSize);
    state.counters["response_bytes"] = static_cast<double>(peer.responseSize);
}
BENCHMARK(BM_RawPingPong)->UseRealTime();

// Both kinds of round trip taken in turns, so that both rates come from the
// same moments of a machine whose load may change.
void BM_RoundTripRatio(benchmark::State& state) {
    const bool cipher = state.range(0) != 0;
    CAXBackendServer backend;
    RawPeer peer;
    if (!ConnectClient(backend, cipher) || !peer.Start()) {
        state.SkipWithError("cannot set up both peers");
        return;
    }
    std::vector<uint8_t> out(peer.requestSize, 'q'), in(peer.responseSize);
    double protocolSeconds = 0, rawSeconds = 0;
    for (auto _ : state) {
        // The clock starts before the message is built, as in BM_ProtocolRoundTrip. t1 ends the
        // protocol's share and begins the raw one, so no time falls between the two.
        const auto t0 = std::chrono::steady_clock::now();
        CAXRequestHandshake h;
        h.SetSequence(NextMessageSequence());
        std::unique_ptr<CAXRequestResponse> answer;
        const bool ok = backend.Transact(&h, answer);
        const auto t1 = std::chrono::steady_clock::now();
        const bool rawOk = peer.RoundTrip(out, in);
        const auto t2 = std::chrono::steady_clock::now();
        // A failed turn leaves before its times are added to the sums.
        if (!ok || !rawOk) {
            state.SkipWithError("round trip failed");
            break;
        }
        protocolSeconds += std::chrono::duration<double>(t1 - t0).count();
        rawSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    const double n = static_cast<double>(state.iterations());
    // Both sums are still 0 when the very first turn failed; the test avoids dividing by them.
    if (protocolSeconds > 0 && rawSeconds > 0) {
        state.counters["protocol_rps"] = n / protocolSeconds;
        state.counters["raw_rps"] = n / rawSeconds;
        // The same as protocol_rps / raw_rps, since n cancels out. With 1000 turns taking 0.05 s
        // and 0.02 s, the rates are 20000 and 50000 and the ratio is 0.02 / 0.05 = 0.4.
        state.counters["ratio"] = rawSeconds / protocolSeconds;
    }
}
BENCHMARK(BM_RoundTripRatio)->Arg(0)->Arg(1)->ArgName("cipher")->UseRealTime();

void BM_FilePayload(benchmark::State& state) {
    const bool cipher = state.range(0) != 0;
    CAXBackendServer backend;
    if (!ConnectClient(backend, cipher)) {
        state.SkipWithError("cannot connect to the test server");
        return;
    }
    backend.SetLoggedOn(true);
    CAXString path;
    MakeTempFileName(path, nullptr);
    {
        std::vector<uint8_t> bytes(kPayloadBytes);
        // Random content does not shrink under compression, and the request below also asks for
        // none, so the bytes counted stay close to the bytes moved.
        ax::platform::RandomBytes(bytes.data(), kPayloadBytes);
        CAXFile file(path.GetCString());
        file.Open(0);
        file.Write(bytes.data(), kPayloadBytes);
        file.Close();
    }
    for (auto _ : state) {
        ax::testing::TestFileRequest request;
        request.SetSequence(NextMessageSequence());
        request.SetFileName("payload.bin");
        request.SetLocalPath(path.GetCString());
        request.SetDoNotCompress(true);
        std::unique_ptr<CAXRequestResponse> answer;
        if (!backend.Transact(&request, answer)) {
            state.SkipWithError("payload transfer failed");
            break;
        }
        // The cast relies on a TestFileRequest being answered by a TestFileResponse. The echoed
        // copy is a local file of its own and is deleted on every turn, or a long run would fill
        // the disk. That deletion is part of the timed loop.
        auto* echoed = static_cast<ax::testing::TestFileResponse*>(answer.get());
        CAXFile(echoed->GetLocalPath().GetCString()).Delete();
    }
    // The file goes to the server and comes back.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 2 * kPayloadBytes);
    // Also reached after a failed transfer, because the loop is left with break and not with
    // return.
    CAXFile(path.GetCString()).Delete();
}
BENCHMARK(BM_FilePayload)->Arg(0)->Arg(1)->ArgName("cipher")->UseRealTime()->Unit(benchmark::kMillisecond);

// Enciphering restarts the key stream for each message, as a session does.
void BM_CipherMessageBody(benchmark::State& state) {
    CNVCrypt crypt;
    crypt.SetKeyFromValue(0x2A5F1C07);
    std::vector<uint8_t> body(1u << 20, 0x5A);
    for (auto _ : state) {
        // The body is changed in place, so each pass works on the output of the one before and no
        // copying is timed.
        crypt.ApplyBytes(body.data(), static_cast<uint32_t>(body.size()), 0);
        benchmark::DoNotOptimize(body.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(body.size()));
}
BENCHMARK(BM_CipherMessageBody)->Unit(benchmark::kMicrosecond);

// Prints the usual table and keeps each benchmark's rate for the summary.
class RateReporter : public ax::bench::Reporter {
public:
    // Keeps one number per benchmark name. The later tests overwrite the earlier ones, so a ratio
    // wins over bytes per second, and bytes over items; each benchmark here sets just one of the
    // three.
    void ReportRuns(const std::vector<Run>& runs) override {
        Reporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const auto items = run.counters.find("items_per_second");
            if (items != run.counters.end()) rates[run.benchmark_name()] = items->second.value;
            const auto bytes = run.counters.find("bytes_per_second");
            if (bytes != run.counters.end()) rates[run.benchmark_name()] = bytes->second.value;
            const auto ratio = run.counters.find("ratio");
            if (ratio != run.counters.end()) rates[run.benchmark_name()] = ratio->second.value;
        }
    }
    std::map<std::string, double> rates;
};

}  // namespace

int main(int argc, char** argv) {
    // Must come before the benchmarks run, since BM_FilePayload exchanges the test file messages.
    ax::testing::RegisterTestMessages();
    ax::bench::Initialize(&argc, argv);
    RateReporter reporter;
    ax::bench::RunBenchmarks(&reporter);
    g_servers[0].reset();
    g_servers[1].reset();

    // A name without a result, for instance one left out by a filter, gives 0. The lines below
    // that depend on a rate are printed only when it is positive.
    const auto rate = [&](const char* name) {
        const auto it = reporter.rates.find(name);
        return it == reporter.rates.end() ? 0.0 : it->second;
    };
    const double raw = rate("BM_RawPingPong/real_time");
    std::printf("\nRound trips per second: raw ping-pong %.0f\n", raw);
    for (const char* name :
         {"BM_ProtocolRoundTrip/cipher:0/real_time", "BM_ProtocolRoundTrip/cipher:1/real_time"}) {
        const double protocol = rate(name);
        if (protocol > 0 && raw > 0)
            std::printf("  %s: %.0f, ratio protocol / raw = %.2f\n", name, protocol, protocol / raw);
    }
    for (const char* name :
         {"BM_RoundTripRatio/cipher:0/real_time", "BM_RoundTripRatio/cipher:1/real_time"}) {
        const double ratio = rate(name);
        if (ratio > 0) std::printf("  taken in turns, %s: ratio protocol / raw = %.2f\n", name, ratio);
    }
    for (const char* name : {"BM_FilePayload/cipher:0/real_time", "BM_FilePayload/cipher:1/real_time"}) {
        const double bytes = rate(name);
        // A megabyte is 1024 * 1024 bytes here: 524288000 bytes per second print as 500.0. Both
        // directions of the transfer are counted in the rate.
        if (bytes > 0) std::printf("File payload %s: %.1f MB/s\n", name, bytes / (1024.0 * 1024.0));
    }
    benchmark::Shutdown();
    return ax::bench::ExitStatus();
}
