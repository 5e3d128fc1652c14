// ax-report-run: one report library run in a process of its own, so that
// the server can hold it to its limits whatever the style sheet does: the
// kernel stops it at its CPU time and at its largest file, the library at
// its number of files and at its memory, and the server kills it at its
// wall-clock time, at its whole output or when its session ends. It lies
// beside ambrix-server, which starts it with an argument vector:
//
//   ax-report-run RUN_FOLDER DATA_FILE STYLE_SHEET IMAGE_REFERENCE CHARTS
//                 MAX_FILES MAX_FILE_BYTES CPU_SECONDS MAX_MEMORY_BYTES
//                 PARENT_PID
//
// CHARTS is 1 or 0; the run writes into RUN_FOLDER (made by the server).
// On standard output it tells, one line each, "memory" the moment the run
// reaches its memory limit (whatever happens after), then "code N", "error
// TEXT" (line ends as "\n"), then "html PATH", "graph PATH" and "image NAME"
// for what it wrote and the server images its pages use. Exit status 0 when
// it could run at all (the code tells how the run went), 2 for wrong
// arguments.
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/reportlib/report_memory.h"
#include "platform/reportlib/report_module.h"

namespace {

bool SetLimit(int resource, rlim_t soft, rlim_t hard) {
    const rlimit limit{soft, hard};
    return ::setrlimit(resource, &limit) == 0;
}

void PrintLine(const char* kind, const std::string& text) {
    std::string line;
    for (char c : text) {
        if (c == '\n')
            line += "\\n";
        else if (c != '\r')
            line += c;
    }
    std::printf("%s %s\n", kind, line.c_str());
}

// The process's data segment now (the kernel's measure of RLIMIT_DATA), in
// bytes; 0 when it cannot be read.
int64_t DataBytesNow() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmData:", 0) == 0) return std::strtoll(line.c_str() + 7, nullptr, 10) * 1024;
    return 0;
}

void PrintNames(const char* kind, int count, char** names) {
    for (int i = 0; i < count && names != nullptr && names[i] != nullptr; ++i) PrintLine(kind, names[i]);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 11) {
        std::fprintf(stderr,
                     "usage: ax-report-run RUN_FOLDER DATA_FILE STYLE_SHEET IMAGE_REFERENCE CHARTS MAX_FILES "
                     "MAX_FILE_BYTES CPU_SECONDS MAX_MEMORY_BYTES PARENT_PID\n");
        return 2;
    }
    // Nothing of the server's stays open here (its connections among them),
    // and the run ends with the server.
    ::close_range(3, ~0U, 0);
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != static_cast<pid_t>(std::strtol(argv[10], nullptr, 10))) return 1;
    const long maxFiles = std::strtol(argv[6], nullptr, 10);
    const long long maxBytes = std::strtoll(argv[7], nullptr, 10);
    const long cpuSeconds = std::strtol(argv[8], nullptr, 10);
    const long long maxMemory = std::strtoll(argv[9], nullptr, 10);
    if (maxFiles < 1 || maxBytes < 0 || cpuSeconds < 1 || maxMemory < 1) return 2;
    // Before anything of libxml2 runs: its blocks count against the memory.
    if (!ax::reportlib::LimitReportMemory(maxMemory, STDOUT_FILENO)) return 1;
    // The style sheet runs only under these limits: past its CPU time the
    // kernel sends SIGXCPU and then kills it, past the largest file SIGXFSZ,
    // whose default the server (which takes the limit as a full disk for
    // itself) left ignored.
    std::signal(SIGXFSZ, SIG_DFL);
    if (!SetLimit(RLIMIT_CPU, static_cast<rlim_t>(cpuSeconds), static_cast<rlim_t>(cpuSeconds) + 1) ||
        !SetLimit(RLIMIT_FSIZE, static_cast<rlim_t>(maxBytes), static_cast<rlim_t>(maxBytes)) ||
        !SetLimit(RLIMIT_CORE, 0, 0))
        return 1;
    // The kernel's data limit stands behind the count for what is allocated
    // outside libxml2 (charts, fonts), with room for the allocator's own
    // waste. A process that holds more already (a sanitizer's shadow memory)
    // keeps the count alone.
    const rlim_t dataLimit = 2 * static_cast<rlim_t>(maxMemory) + (rlim_t{64} << 20);
    const int64_t dataNow = DataBytesNow();
    if (dataNow > 0 && static_cast<rlim_t>(dataNow) < dataLimit &&
        !SetLimit(RLIMIT_DATA, dataLimit, dataLimit))
        return 1;

    CReportModule module;
    module.SetRunFolder(argv[1]);
    module.SetMaxFiles(static_cast<int>(maxFiles));
    const unsigned char code = module.GenerateReport(argv[2], argv[3], argv[4], std::string(argv[5]) == "1");
    std::printf("code %u\n", static_cast<unsigned>(code));
    if (code != 0) PrintLine("error", module.GetErrorText());
    PrintNames("html", module.GetNumberOfHTMLFiles(), module.GetHTMLFilenames());
    PrintNames("graph", module.GetNumberOfGraphs(), module.GetGraphFilenames());
    PrintNames("image", module.GetNumberOfServerImages(), module.GetServerImageFilenames());
    return std::fflush(stdout) == 0 ? 0 : 1;
}
