// The page cache of a context: fixed-size pages of the data, memo and index files
// of its tables, least recently used out first, its memory bounded by its size.
// Data and memo pages are copies of the file (writes go to the file and patch the
// copy); index pages may be dirty and are written back when they leave the cache or
// on FlushFile. One thread at a time (it belongs to one context).
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <unordered_map>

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

    // Copies len bytes at off of the file through the cache; false on a read error
    // or when the file ends before off + len.
    bool Read(uint32_t file, int fd, uint64_t off, char* out, size_t len);
    // After a write of the file: cached bytes in that range take the new bytes.
    void Patch(uint32_t file, uint64_t off, const char* in, size_t len);

    // A whole page (pages past the end of the file read as zeros): a pointer valid
    // until the next call into the cache, or null on a read error.
    const char* Peek(uint32_t file, int fd, uint64_t page);
    // Replaces a whole page; it is written to fd when it leaves the cache or on
    // FlushFile. False when writing back an older dirty page failed.
    bool Put(uint32_t file, int fd, uint64_t page, const char* bytes);
    // Writes the file's dirty pages; false when one could not be written.
    bool FlushFile(uint32_t file);
    // Drops the file's pages without writing them.
    void Forget(uint32_t file);

    // False once a dirty page of the file could not be written back.
    bool WriteBackFailed(uint32_t file) const;

    size_t PagesHeld() const { return pages_.size(); }

private:
    struct Key {
        uint32_t file;
        uint64_t page;
        bool operator==(const Key& o) const { return file == o.file && page == o.page; }
    };
    struct KeyHash {
        size_t operator()(const Key& k) const { return std::hash<uint64_t>()(k.page * 1000003u ^ k.file); }
    };
    struct Page {
        Key key;
        int fd = -1;
        size_t valid = 0;  // bytes that came from the file (or were written)
        bool dirty = false;
        std::unique_ptr<char[]> bytes;
    };
    using List = std::list<Page>;

    Page* Find(const Key& k);
    Page* Load(const Key& k, int fd, bool wholePage);
    bool MakeRoom();
    bool WriteBack(Page& p);

    size_t capacity_;
    uint32_t lastFileId_ = 0;
    List pages_;  // most recently used first
    std::unordered_map<Key, List::iterator, KeyHash> index_;
    std::unordered_map<uint32_t, bool> failed_;
};

}  // namespace ax::platform::xbase
