// Fuzzes the engine's reading of a transaction log: the checksums of the mutated
// image are recomputed first, so the fuzzer's changes reach the reader behind them;
// the log is checked on its own and, when it reads as a log, replayed by the repair
// onto a copy of the sample table as a crash left it (open mark set, the generation
// the log was written for), so the repair really applies what the fuzzer changed.
#include "fuzz/xbase_fuzz_sample.h"

#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// The private folder of this process, removed when the process exits.
struct Folder {
    std::filesystem::path path;
    Folder() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "ax_fuzz_log.XXXXXX").string();
        if (!mkdtemp(tmpl.data())) abort();
        path = tmpl;
        std::filesystem::create_directories(path / "Log");
    }
    ~Folder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

const std::filesystem::path& folder() {
    static const Folder f;
    return f.path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t size) {
    namespace xb = ax::platform::xbase;
    const ax_fuzz::SampleTable& s = ax_fuzz::sample();
    std::string message;
    long committed = 0;
    std::string image(reinterpret_cast<const char*>(Data), size);
    xb::sealLogImage(image.data(), image.size());
    if (xb::verifyLogImage(image.data(), image.size(), &committed, &message) != 0) return 0;

    const std::filesystem::path& dir = folder();
    ax_fuzz::writeAll(dir / "SAMPLE.AXT", s.crashedData);
    ax_fuzz::writeAll(dir / "SAMPLE.FPT", s.memo);
    ax_fuzz::writeAll(dir / "SAMPLE.AXI", s.index);
    std::filesystem::path log = dir / "Log" / "AXACTIVE.LOG";
    ax_fuzz::writeAll(log, image);
    if (log4Fix(log.c_str(), &message) == 0) {
        xb::verifyTable((dir / "SAMPLE.AXT").c_str(), (dir / "SAMPLE.AXI").c_str(), &message);
    }
    return 0;
}
