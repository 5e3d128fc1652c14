// Feeds the input as a compressed payload to the LZW decompressor, in memory.
// A stream must decode or fail; it may never produce more than its codes can
// carry (each code stands for at most one dictionary string of at most 3839
// bytes), and a stream that decodes must come out again after a round trip.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "foundation/values/ax_lzw.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    CAXMemFile input;
    CAXMemFile output;
    if (size > 0 && input.Write(data, static_cast<uint32_t>(size)) != static_cast<int32_t>(size)) return 0;

    auto decompressor = std::make_unique<CNVDecompressor>();
    int result = decompressor->Decompress(input, output);
    if (result != 0 && result != 1) std::abort();
    uint64_t codes = size > kLzwHeaderSize ? (size - kLzwHeaderSize) * 2 / 3 + 1 : 0;
    constexpr uint64_t kLongestString = kLzwCodeLimit - 1 - 256;
    if (output.GetEnd() > codes * kLongestString) std::abort();
    if (result != 0) return 0;
    if (decompressor->GetOutputCount() != output.GetEnd()) std::abort();
    if (decompressor->GetOutputCrc() != (output.GetEnd() ? output.GetCrc32() : 0xFFFFFFFFu)) std::abort();

    // What decoded must survive compression and decompression unchanged.
    CAXMemFile packed;
    CAXMemFile again;
    auto compressor = std::make_unique<CNVCompressor>();
    if (compressor->Compress(output, packed) != 0) std::abort();
    auto second = std::make_unique<CNVDecompressor>();
    if (second->Decompress(packed, again) != 0) std::abort();
    if (again.GetEnd() != output.GetEnd()) std::abort();
    if (again.GetEnd() != 0 && std::memcmp(again.GetData(), output.GetData(), again.GetEnd()) != 0)
        std::abort();
    return 0;
}
