// Fuzzes the engine's reading of an index file beside a valid data and memo file:
// the checksums of the mutated image are recomputed first, so the fuzzer's changes
// reach the reader behind them; then the table is opened, every row, column and
// memo read and every tag walked.
#include "fuzz/xbase_fuzz_sample.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t size) {
    namespace xb = ax::platform::xbase;
    const ax_fuzz::SampleTable& s = ax_fuzz::sample();
    std::string index(reinterpret_cast<const char*>(Data), size);
    xb::sealIndexImage(index.data(), index.size());
    std::string message;
    xb::verifyTableImages(s.data.data(), s.data.size(), s.memo.data(), s.memo.size(), index.data(),
                          index.size(), &message);
    return 0;
}
