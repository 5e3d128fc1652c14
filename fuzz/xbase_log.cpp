// Fuzzes the engine's reading of a transaction log: the log is checked on its own,
// and when it reads as a log it is also replayed by the repair onto a copy of a
// valid table.
#include "fuzz/xbase_fuzz_sample.h"

#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

void writeFile(const std::filesystem::path& p, const void* bytes, size_t len) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(bytes), std::streamsize(len));
}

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
    if (xb::verifyLogImage(Data, size, &committed, &message) != 0) return 0;

    const std::filesystem::path& dir = folder();
    writeFile(dir / "SAMPLE.AXT", s.data.data(), s.data.size());
    writeFile(dir / "SAMPLE.FPT", s.memo.data(), s.memo.size());
    writeFile(dir / "SAMPLE.AXI", s.index.data(), s.index.size());
    std::filesystem::path log = dir / "Log" / "AXACTIVE.LOG";
    writeFile(log, Data, size);
    if (log4Fix(log.c_str(), &message) == 0) {
        xb::verifyTable((dir / "SAMPLE.AXT").c_str(), (dir / "SAMPLE.AXI").c_str(), &message);
    }
    return 0;
}
