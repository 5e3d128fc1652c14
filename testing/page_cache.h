// The kernel's page cache of one file, for tests and benchmarks that count
// what a cold read of it costs: drop its pages, then count the pages it holds
// again (those read since, asked for or read ahead by the kernel).
//
// Header only; any thread. Each call opens the file itself.
#pragma once

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace ax::testing {

// Syncs the file and drops its pages from the kernel's page cache; false when
// it cannot be opened or the kernel refused.
inline bool EvictFromPageCache(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    ::fdatasync(fd);
    const bool ok = ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) == 0;
    ::close(fd);
    return ok;
}

// The pages of the file (of the system's page size) the page cache holds now;
// -1 when the file cannot be opened or mapped. An empty file holds none.
inline long ResidentPages(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st {};
    long resident = -1;
    if (::fstat(fd, &st) == 0 && st.st_size == 0) {
        resident = 0;
    } else if (::fstat(fd, &st) == 0) {
        const size_t size = static_cast<size_t>(st.st_size);
        const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
        void* map = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
        if (map != MAP_FAILED) {
            std::vector<unsigned char> pages((size + page - 1) / page);
            if (::mincore(map, size, pages.data()) == 0) {
                resident = 0;
                for (unsigned char p : pages) resident += p & 1;
            }
            ::munmap(map, size);
        }
    }
    ::close(fd);
    return resident;
}

}  // namespace ax::testing
