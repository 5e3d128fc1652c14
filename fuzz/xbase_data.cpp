// Fuzzes the engine's reading of a data file (its memo beside it; the index is rebuilt from it):
// the table is opened, every row, column and memo is read and every tag walked.
#include "fuzz/xbase_fuzz_sample.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t size) {
    const ax_fuzz::SampleTable& s = ax_fuzz::sample();
    std::string message;
    ax::platform::xbase::verifyTableImages(Data, size, s.memo.data(), s.memo.size(), nullptr, 0, &message);
    return 0;
}
