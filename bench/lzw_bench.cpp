// Throughput of the LZW12 file-payload compression, in memory files, on 10 MB
// of text-like and of random data; zlib's deflate (level 1) and inflate on the
// same data show where a general-purpose codec stands.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "bench/bench_run.h"
#include "foundation/values/ax_lzw.h"

namespace {

// 10 MB; 256 KiB in a smoke run.
const size_t kSize = ax::bench::Smoke() ? 256u << 10 : 10u << 20;

// Built once, on the first call, and kept until the program ends, so callers may hold the
// reference. The fixed seed gives the same bytes in every run, which keeps figures comparable
// between runs.
const std::vector<uint8_t>& TextData() {
    static const std::vector<uint8_t> data = [] {
        static const char* words[] = {"defect", "assigned", "to",      "the",      "build",
                                      "fails",  "when",     "server",  "starts",   "with",
                                      "an",     "empty",    "project", "status",   "Open",
                                      "Closed", "priority", "High",    "customer", "reported"};
        std::mt19937 rng(1);
        std::vector<uint8_t> out;
        // The 16 spare bytes cover the last pass, which starts at kSize - 1 at most and adds up to
        // 15: a word of 8, its separator, 5 digits and a space. The vector therefore never
        // reallocates.
        out.reserve(kSize + 16);
        while (out.size() < kSize) {
            // The 20 must match the number of entries in words; a larger modulus would read past
            // the array.
            const char* w = words[rng() % 20];
            out.insert(out.end(), w, w + std::strlen(w));
            out.push_back(rng() % 9 == 0 ? '\n' : ' ');
            if (rng() % 7 == 0) {
                uint32_t n = rng() % 100000;
                for (char c : std::to_string(n)) out.push_back(static_cast<uint8_t>(c));
                out.push_back(' ');
            }
        }
        // Cuts off what the last pass wrote beyond kSize, possibly in the middle of a word.
        out.resize(kSize);
        return out;
    }();
    return data;
}

const std::vector<uint8_t>& RandomData() {
    static const std::vector<uint8_t> data = [] {
        std::mt19937 rng(2);
        std::vector<uint8_t> out(kSize);
        // Keeps the low 8 bits of each 32-bit draw.
        for (auto& b : out) b = static_cast<uint8_t>(rng());
        return out;
    }();
    return data;
}

// Each benchmark calls this before its timed loop, so making the data is not measured.
const std::vector<uint8_t>& Data(bool random) {
    return random ? RandomData() : TextData();
}

void Load(CAXMemFile& file, const std::vector<uint8_t>& data) {
    file.Open(0x10);
    file.Write(data.data(), static_cast<uint32_t>(data.size()));
}

void BM_Lzw12Compress(benchmark::State& state, bool random) {
    const auto& data = Data(random);
    CAXMemFile in, out;
    Load(in, data);
    auto compressor = std::make_unique<CNVCompressor>();
    for (auto _ : state) {
        if (compressor->Compress(in, out) != 0) state.SkipWithError("compression failed");
        benchmark::DoNotOptimize(out.GetData());
    }
    // Counts input bytes, not packed ones; the decompression benchmarks count unpacked bytes too,
    // so all the rates share one base.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
    // Packed size over original size, so lower is better: 4 MB from 10 MB gives 0.4, and data that
    // grew gives more than 1.
    state.counters["ratio"] = static_cast<double>(out.GetEnd()) / static_cast<double>(data.size());
}

void BM_Lzw12Decompress(benchmark::State& state, bool random) {
    const auto& data = Data(random);
    CAXMemFile in, packed, out;
    Load(in, data);
    auto compressor = std::make_unique<CNVCompressor>();
    // Packed once, outside the timed loop, so only decompression is measured.
    compressor->Compress(in, packed);
    auto decompressor = std::make_unique<CNVDecompressor>();
    for (auto _ : state) {
        if (decompressor->Decompress(packed, out) != 0) state.SkipWithError("decompression failed");
        benchmark::DoNotOptimize(out.GetData());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}

void BM_ZlibDeflate1(benchmark::State& state, bool random) {
    const auto& data = Data(random);
    // compressBound gives deflate's worst-case size, so even random data, which grows slightly,
    // fits.
    std::vector<uint8_t> out(compressBound(data.size()));
    uLongf outLen = 0;
    for (auto _ : state) {
        // compress2 takes the room in outLen and replaces it with the packed length, so it is set
        // again for each iteration. The last length is left for the ratio below.
        outLen = out.size();
        if (compress2(out.data(), &outLen, data.data(), data.size(), 1) != Z_OK)
            state.SkipWithError("deflate failed");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
    state.counters["ratio"] = static_cast<double>(outLen) / static_cast<double>(data.size());
}

void BM_ZlibInflate(benchmark::State& state, bool random) {
    const auto& data = Data(random);
    std::vector<uint8_t> packed(compressBound(data.size()));
    uLongf packedLen = packed.size();
    compress2(packed.data(), &packedLen, data.data(), data.size(), 1);
    // Exactly the unpacked size, because uncompress needs room for the whole result.
    std::vector<uint8_t> out(data.size());
    for (auto _ : state) {
        uLongf outLen = out.size();
        if (uncompress(out.data(), &outLen, packed.data(), packedLen) != Z_OK)
            state.SkipWithError("inflate failed");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}

// The last argument picks the data: false for text, true for random.
BENCHMARK_CAPTURE(BM_Lzw12Compress, text, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Lzw12Compress, random, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Lzw12Decompress, text, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Lzw12Decompress, random, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ZlibDeflate1, text, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ZlibDeflate1, random, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ZlibInflate, text, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ZlibInflate, random, true)->Unit(benchmark::kMillisecond);

}  // namespace

AX_BENCH_MAIN()
