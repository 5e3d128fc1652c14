// Figures of a running process and of the machine that the benchmarks print
// beside their own: the load average, a process's CPU time and its resident
// memory (now and at its peak), read from /proc; and the CPUs a process's
// threads may run on, so that a benchmark can keep its servers and its own
// clients on separate cores.
#pragma once

#include <errno.h>
#include <sched.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace ax::bench {

// The 1-, 5- and 15-minute load averages as /proc/loadavg gives them.
inline std::string LoadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

// User and system CPU seconds of a process so far.
inline double CpuSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The fields after the command name, which ends at the last ')'.
    const size_t close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    double user = 0, system = 0;
    for (int i = 3; fields >> field; ++i) {
        if (i == 14) user = std::atof(field.c_str());
        if (i == 15) {
            system = std::atof(field.c_str());
            break;
        }
    }
    return (user + system) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// A memory line of /proc/<pid>/status ("VmRSS:", "VmHWM:") in MiB.
inline double StatusMiB(pid_t pid, const char* key) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    const std::string prefix(key);
    while (std::getline(in, line))
        if (line.rfind(prefix, 0) == 0) return std::atof(line.c_str() + prefix.size()) / 1024.0;
    return 0;
}

// Resident memory of a process now, and its peak, in MiB.
inline double RssMiB(pid_t pid) { return StatusMiB(pid, "VmRSS:"); }
inline double PeakRssMiB(pid_t pid) { return StatusMiB(pid, "VmHWM:"); }

// A process's proportional share of the memory it maps (pages it shares
// divided among their sharers, /proc/<pid>/smaps_rollup), in MiB; 0 when it
// cannot be read.
inline double PssMiB(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("Pss:", 0) == 0) return std::atof(line.c_str() + 4) / 1024.0;
    return 0;
}

// Starts a new peak of a child process's resident memory from now on.
inline bool ResetPeakRss(pid_t pid) {
    std::ofstream out("/proc/" + std::to_string(pid) + "/clear_refs");
    out << "5";
    return static_cast<bool>(out.flush());
}

// The CPU numbers of a list such as "0-2,5", ascending; empty for a malformed list or a
// CPU outside 0 .. CPU_SETSIZE - 1.
inline std::vector<int> ParseCpuList(const std::string& text) {
    std::vector<int> cpus;
    std::istringstream parts(text);
    std::string part;
    while (std::getline(parts, part, ',')) {
        const size_t dash = part.find('-');
        char* end = nullptr;
        const long first = std::strtol(part.c_str(), &end, 10);
        long last = first;
        if (end == part.c_str()) return {};
        if (dash != std::string::npos) {
            const char* tail = part.c_str() + dash + 1;
            last = std::strtol(tail, &end, 10);
            if (end == tail) return {};
        }
        if (*end != '\0' || first < 0 || last < first || last >= CPU_SETSIZE) return {};
        for (long cpu = first; cpu <= last; ++cpu) cpus.push_back(static_cast<int>(cpu));
    }
    // Each CPU once, however often the list names it.
    std::sort(cpus.begin(), cpus.end());
    cpus.erase(std::unique(cpus.begin(), cpus.end()), cpus.end());
    return cpus;
}

// The CPUs a process (its main thread) may run on, ascending: what taskset or
// a CPU list left it, not every CPU of the machine. Empty when it cannot be read.
inline std::vector<int> AllowedCpus(pid_t pid) {
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<int> cpus;
    if (::sched_getaffinity(pid, sizeof set, &set) != 0) return cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &set)) cpus.push_back(cpu);
    return cpus;
}

// Lets every thread a process has now run only on the given CPUs; threads it
// starts later inherit that from the thread that starts them. False when a
// thread could not be moved.
inline bool PinThreads(pid_t pid, const std::vector<int>& cpus) {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int cpu : cpus) CPU_SET(cpu, &set);
    std::error_code error;
    bool all = true;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        const pid_t tid = static_cast<pid_t>(std::atol(task.path().filename().c_str()));
        // A thread that ended since the folder was read needs no moving.
        if (::sched_setaffinity(tid, sizeof set, &set) != 0 && errno != ESRCH) all = false;
    }
    return all && !error;
}

// AX_BENCH_SERVER_CPUS, a CPU list such as "4-7": both servers on those CPUs
// and this program's threads on the rest of the CPUs it may use, so that the
// clients' work does not take the servers' CPU. Without it nothing moves.
// *serverCores gets the CPUs the servers may use now (their affinity: what
// taskset gave this program, or the list). False, said on stderr with the
// program's name, when the list is no part of the CPUs this program may use
// or a thread could not be moved.
inline bool PinServersApart(const char* program, pid_t server, pid_t directory, int* serverCores) {
    const std::vector<int> allowed = AllowedCpus(::getpid());
    *serverCores = std::max<int>(1, static_cast<int>(AllowedCpus(server).size()));
    const char* text = std::getenv("AX_BENCH_SERVER_CPUS");
    if (text == nullptr || *text == '\0') return true;
    const std::vector<int> cpus = ParseCpuList(text);
    std::vector<int> rest;
    for (int cpu : allowed)
        if (std::find(cpus.begin(), cpus.end(), cpu) == cpus.end()) rest.push_back(cpu);
    const bool within = std::all_of(cpus.begin(), cpus.end(), [&](int cpu) {
        return std::find(allowed.begin(), allowed.end(), cpu) != allowed.end();
    });
    if (cpus.empty() || rest.empty() || !within) {
        std::fprintf(
            stderr,
            "%s: AX_BENCH_SERVER_CPUS=%s is not a list of some of the CPUs this program may use (%zu)\n",
            program, text, allowed.size());
        return false;
    }
    if (!PinThreads(server, cpus) || !PinThreads(directory, cpus) || !PinThreads(::getpid(), rest)) {
        std::fprintf(stderr, "%s: could not move the servers to CPUs %s\n", program, text);
        return false;
    }
    *serverCores = static_cast<int>(cpus.size());
    std::printf("servers on CPUs %s (%d cores), the clients on the other %zu\n", text, *serverCores,
                rest.size());
    return true;
}

}  // namespace ax::bench
