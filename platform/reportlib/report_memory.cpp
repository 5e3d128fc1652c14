/*
 * Puts counting versions of malloc, free, realloc and strdup under libxml2 and refuses a request
 * that would pass the set limit. They share one atomic byte total; a refusal, or a C++ new that
 * fails, raises a flag that stays up, and only the first raise writes the report line.
 * LimitReportMemory stores the limit and the descriptor before it installs the functions that read
 * them.
 */
#include "platform/reportlib/report_memory.h"

#include <libxml/xmlmemory.h>
#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

std::atomic<int64_t> gMemoryInUse{0};
std::atomic<bool> gMemoryReached{false};
int64_t gMemoryLimit = 0;
int gMemoryReportFd = -1;

void MarkMemoryReached() {
    if (gMemoryReached.exchange(true)) return;
    if (gMemoryReportFd < 0) return;
    static constexpr char kLine[] = "memory\n";
    // Nothing may be allocated here: the write goes straight to the descriptor.
    const ssize_t written = ::write(gMemoryReportFd, kLine, sizeof kLine - 1);
    static_cast<void>(written);
}

// Whether a block of size bytes may replace one of released bytes.
bool MemoryFits(size_t size, size_t released) {
    // With a limit of 1000 and 900 in use, a 200-byte block may become 300: 700 remain, and 700 +
    // 300 just fits. Comparing size with the limit first keeps its cast to int64_t from going
    // negative.
    const int64_t after = gMemoryInUse.load(std::memory_order_relaxed) - static_cast<int64_t>(released);
    return size <= static_cast<size_t>(gMemoryLimit) && after <= gMemoryLimit - static_cast<int64_t>(size);
}

// Asking the allocator for the size lets a free subtract what was added, with no size stored
// beside the block.
int64_t BlockBytes(void* block) {
    return block != nullptr ? static_cast<int64_t>(::malloc_usable_size(block)) : 0;
}

void* CountedMalloc(size_t size) {
    if (!MemoryFits(size, 0)) {
        MarkMemoryReached();
        return nullptr;
    }
    void* block = std::malloc(size);
    if (block == nullptr) {
        MarkMemoryReached();
        return nullptr;
    }
    gMemoryInUse += BlockBytes(block);
    return block;
}

void CountedFree(void* block) {
    if (block == nullptr) return;
    gMemoryInUse -= BlockBytes(block);
    std::free(block);
}

void* CountedRealloc(void* block, size_t size) {
    if (size == 0) {
        CountedFree(block);
        return nullptr;
    }
    const int64_t before = BlockBytes(block);
    if (!MemoryFits(size, static_cast<size_t>(before))) {
        MarkMemoryReached();
        // The old block stays valid and counted, as with a failed realloc.
        return nullptr;
    }
    void* moved = std::realloc(block, size);
    if (moved == nullptr) {
        MarkMemoryReached();
        return nullptr;
    }
    gMemoryInUse += BlockBytes(moved) - before;
    return moved;
}

char* CountedStrdup(const char* text) {
    const size_t size = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(CountedMalloc(size));
    if (copy != nullptr) std::memcpy(copy, text, size);
    return copy;
}

void CppAllocationFailed() {
    MarkMemoryReached();
    throw std::bad_alloc();
}

}  // namespace

namespace ax::reportlib {

bool LimitReportMemory(int64_t maxBytes, int reportFd) {
    if (maxBytes <= 0) return false;
    gMemoryLimit = maxBytes;
    gMemoryReportFd = reportFd;
    if (xmlMemSetup(CountedFree, CountedMalloc, CountedRealloc, CountedStrdup) != 0) return false;
    std::set_new_handler(CppAllocationFailed);
    return true;
}

bool ReportMemoryLimitReached() {
    return gMemoryReached.load();
}

int64_t ReportMemoryInUse() {
    return gMemoryInUse.load();
}

}  // namespace ax::reportlib
