// The page cache of a context: fixed-size pages of the data, memo and index files
// of its tables, least recently used out first, its memory bounded by its size.
// Data and memo pages are copies of the file (writes go to the file and patch the
// copy); index pages may be dirty and are written back when they leave the cache or
// on FlushFile. One thread at a time (it belongs to one context).
//
// A page that Read or ReadUpTo misses enters the cache when it looks worth keeping:
// it follows the page the file missed last (a walk in file order), or it was missed
// a short while ago (a page read twice). Otherwise only the bytes asked for are read
// from the file, so that random reads of a large table (a seek that reads one row
// and its memo) neither copy whole pages nor push the index pages out.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_set>
#include <vector>

namespace ax::platform::xbase {

class PageCache {
public:
    static constexpr size_t kPageSize = 4096;

    explicit PageCache(size_t bytes);
    PageCache(const PageCache&) = delete;
    PageCache& operator=(const PageCache&) = delete;

    // A number naming one open file in this cache.
    uint32_t NewFileId() { return ++lastFileId_; }
    void SetCapacity(size_t bytes);

    // Copies len bytes at off of the file; false on a read error or when the file
    // ends before off + len.
    bool Read(uint32_t file, int fd, uint64_t off, char* out, size_t len);
    // Copies up to len bytes at off, fewer only where the file ends; the count, or
    // -1 on a read error.
    ssize_t ReadUpTo(uint32_t file, int fd, uint64_t off, char* out, size_t len);
    // After a write of the file: cached bytes in that range take the new bytes.
    void Patch(uint32_t file, uint64_t off, const char* in, size_t len);

    // A whole page (pages past the end of the file read as zeros): a pointer valid
    // until the next call into the cache, or null on a read error.
    const char* Peek(uint32_t file, int fd, uint64_t page);
    // The page when the cache holds it, else null (nothing is read); valid as Peek's.
    const char* PeekHeld(uint32_t file, uint64_t page);
    // The len bytes at off when one page the cache holds has them all, else null
    // (nothing is read); valid as Peek's.
    const char* HeldBytes(uint32_t file, uint64_t off, size_t len);
    // Replaces a whole page; it is written to fd when it leaves the cache or on
    // FlushFile. False when writing back an older dirty page failed.
    bool Put(uint32_t file, int fd, uint64_t page, const char* bytes);
    // A whole page to change in place (it counts as dirty): valid until the next
    // call into the cache; null on a read error.
    char* Mutable(uint32_t file, int fd, uint64_t page);
    // Writes the file's dirty pages; false when one could not be written.
    bool FlushFile(uint32_t file);
    // Drops the file's pages without writing them.
    void Forget(uint32_t file);

    // False once a dirty page of the file could not be written back.
    bool WriteBackFailed(uint32_t file) const;

    size_t PagesHeld() const { return held_; }

private:
    static constexpr uint32_t kNone = 0xFFFFFFFFu;
    // A slot holds one page while in use; the slots of the pages in use form a list,
    // most recently used first.
    struct Slot {
        uint32_t file = 0;  // 0: free
        uint64_t page = 0;
        int fd = -1;
        uint32_t valid = 0;  // bytes that came from the file (or were written)
        bool dirty = false;
        uint32_t newer = kNone, older = kNone;
        std::unique_ptr<char[]> bytes;
    };

    uint32_t Find(uint32_t file, uint64_t page);  // the slot, made most recent; kNone
    uint32_t Load(uint32_t file, int fd, uint64_t page, bool wholePage);  // kNone on a read error
    bool MakeRoom();  // drops the least recently used page
    bool WriteBack(Slot& s);
    void Unlink(uint32_t slot);
    void LinkFirst(uint32_t slot);
    void Drop(uint32_t slot);  // out of the table and the list, its memory freed
    size_t Home(uint32_t file, uint64_t page) const;
    void TableInsert(uint32_t slot);
    void TableErase(uint32_t slot);
    void Rehash(size_t minEntries);
    // Whether a page the cache misses should be loaded whole (see above).
    bool Admit(uint32_t file, uint64_t page);
    ssize_t Copy(uint32_t file, int fd, uint64_t off, char* out, size_t len);  // ReadUpTo

    size_t capacity_;
    uint32_t lastFileId_ = 0;
    std::vector<Slot> slots_;
    std::vector<uint32_t> free_;   // slots not in use
    std::vector<uint32_t> table_;  // open addressing: slot + 1, 0 empty; a power of two long
    size_t held_ = 0;
    uint32_t newest_ = kNone, oldest_ = kNone;
    std::unordered_set<uint32_t> failed_;
    // Pages missed a short while ago (a tag of file and page per entry), and the
    // page each file missed last.
    std::vector<uint64_t> missed_;
    struct LastMiss {
        uint32_t file = 0;
        uint64_t page = 0;
    };
    LastMiss lastMiss_[64];
};

}  // namespace ax::platform::xbase
