// The index file NAME.AXI: every tag of a table as a B+tree of fixed-size pages,
// read and written through the context's page cache. One thread at a time (it
// belongs to one table handle).
//
// Page 0 is the header: "AXI2", version 2, the data file's generation and row
// count when the index was last complete, a clean flag (set only by a clean close,
// after every page is synced; cleared and synced before the first page of a
// session is written), the page count, the tag definitions and each tag's root
// page, key length and height; a CRC-32 of the page ends it. Tree pages: kind (1
// leaf, 2 inner), entry count, a leaf's next and previous leaf. An entry is the
// encoded key followed by the row number (big-endian), so byte order is (key, row)
// order: equal keys come in row order. An inner page holds child 0, then pairs of
// (separator entry, child): child i holds the entries from separator i up to
// separator i+1. Deleted entries leave their pages in place until the next rebuild.
//
// An index file is trusted only when its header is valid, clean, and agrees with
// the data file (generation, row count, tag definitions); otherwise it is rebuilt
// from the rows. A handle that others may write beside (shared mode) keeps its tree
// in a private temporary file instead, built at open.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/xbase/xbase_cache.h"

namespace ax::platform::xbase {

struct TagDef;

inline constexpr size_t kIndexPageSize = PageCache::kPageSize;
inline constexpr int kIndexMaxHeight = 24;

// One tag's tree.
struct TreeRoot {
    uint32_t root = 0;
    uint16_t keyLen = 0;
    uint16_t height = 0;  // 1: the root is a leaf
};

class IndexFile {
public:
    IndexFile(PageCache* cache, int fd, bool temporary, std::string path);
    ~IndexFile();  // closes the file; a temporary one vanishes with it
    IndexFile(const IndexFile&) = delete;
    IndexFile& operator=(const IndexFile&) = delete;

    // Reads and checks the header; true when the file can be trusted for a data file
    // of this generation, row count and tag definitions (key lengths as given).
    bool LoadTrusted(uint32_t generation, uint32_t rows, const std::vector<TagDef>& defs,
                     const std::vector<uint16_t>& keyLens);
    // Starts the file again empty for these tags (the trees are then built).
    int Reset(uint32_t generation, const std::vector<TagDef>& defs, const std::vector<uint16_t>& keyLens,
              std::string* why);
    // Builds tag slot's tree from its entries (keyLen + 4 bytes each), which it sorts.
    int Build(int slot, std::vector<char>* entries, std::string* why);

    // Searches tag slot's tree. entry is key + row (big-endian); *out receives the
    // entry found. Returns 0 (with *found) or a negative error code.
    enum class Find { kFirst, kLast, kLowerBound, kUpperBound, kBefore };
    int Search(int slot, Find how, const char* entry, std::string* out, bool* found, std::string* why);
    int Insert(int slot, const char* entry, std::string* why);
    // Every entry of tag slot's tree as it is stored, first to last (down child 0
    // to the first leaf, then along the leaves' chain), reading only; each entry
    // (key + row) goes to visit. 0; kErrFormat with *why naming the page when the
    // tree is damaged there (no leaf or inner page where one belongs, an entry
    // count past its page, a chain that loops or leaves the file, an entry not
    // after the one before it); kErrRead.
    int Walk(int slot, const std::function<void(const char* entry)>& visit, std::string* why);
    int Erase(int slot, const char* entry, std::string* why);

    // Before the first change of a session: the header says "not clean", synced.
    int MarkChanging(std::string* why);
    // A clean close: pages written and synced, then the header with the row count.
    // No-op when nothing changed; a file whose pages could not be written stays unclean.
    int Finish(uint32_t rows, std::string* why);

    uint16_t KeyLen(int slot) const { return roots_[size_t(slot)].keyLen; }
    bool temporary() const { return temporary_; }
    // The system's error number (errno) of the last write that failed (0: none).
    int SystemError() const { return systemError_; }

private:
    std::string Header(bool clean) const;
    // A write failed just now: *why says so with errno's text, which SystemError keeps.
    void WriteFailed(std::string* why);
    const char* Page(uint32_t page, std::string* why);
    int Store(uint32_t page, const std::string& bytes, std::string* why);
    char* Mutable(uint32_t page, std::string* why);  // marks the file changing first
    uint32_t Allocate() { return pageCount_++; }
    const char* FingerLeaf(int slot, const char* entry, size_t e, uint32_t* page, long* at);
    int LeafOf(int slot, const char* entry, std::vector<std::pair<uint32_t, int>>* path, std::string* why);
    int InsertInParent(int slot, std::vector<std::pair<uint32_t, int>>& path, size_t level,
                       const std::string& sep, uint32_t right, std::string* why);

    PageCache* cache_;
    uint32_t cacheId_;
    int fd_;
    bool temporary_;
    std::string path_;
    uint32_t generation_ = 0;
    uint32_t rows_ = 0;
    uint32_t pageCount_ = 1;
    std::string tagArea_;
    std::vector<TreeRoot> roots_;
    // Per tag, the leaf its last search ended in and the place of the entry it
    // found there; valid while epoch_ (which a new start of the file or a tree
    // built again changes) is the same.
    struct Finger {
        uint32_t leaf = 0;
        uint32_t epoch = 0;
        uint16_t pos = 0;
    };
    std::vector<Finger> fingers_;
    uint32_t epoch_ = 1;
    bool changing_ = false;  // the header on disk says "not clean"
    bool broken_ = false;    // a page could not be written: never declare clean
    int systemError_ = 0;
};

// Marks the index file at path as not clean (a change to its table while no index
// was open): the next open rebuilds it. Missing or unreadable files are left alone.
void MarkIndexFileStale(const std::string& path);

// The tag definitions that the index file at path holds (for a data file whose own
// copy is damaged). False with *missing or *why when there are none to read.
bool ReadIndexDefs(const std::string& path, std::vector<TagDef>* defs, bool* missing, std::string* why);

// Opens a private temporary file for a tree, nameless, in the folder (empty:
// none), else in $TMPDIR or /tmp; -1 when none can be made.
int OpenTemporaryIndex(const std::string& folder);

}  // namespace ax::platform::xbase
