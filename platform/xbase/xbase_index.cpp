// The index file: header, B+tree search, insert, erase and bulk build (see
// xbase_index.h).
#include "platform/xbase/xbase_index.h"

#include <fcntl.h>
#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <numeric>

#include "platform/xbase/xbase_internal.h"

namespace ax::platform::xbase {

namespace {

// Bytes 0 to 27 of page 0 hold seven 4-byte fields: magic, version, generation, row count, clean
// flag, page count and tag count. Header writes them, LoadTrusted reads them back, and any change
// of layout has to be made in both.
const char kMagic[4] = {'A', 'X', 'I', '2'};
constexpr uint32_t kVersion = 2;
// The tag area has to end before the roots, so kTagAreaSize can be at most 424 - 28 = 396 bytes.
constexpr size_t kTagAreaAt = 28;
// Eight bytes per tag: root page (4), key length (2), height (2). Tag 2 therefore starts at 424 +
// 16 = 440.
constexpr size_t kRootsAt = 424;
// The checksum fills the last four bytes of the header page and covers everything before them.
constexpr size_t kCrcAt = kIndexPageSize - 4;
constexpr size_t kPageHead = 16;  // kind, 0, count (2), next (4), prev (4), 0 (4)
constexpr uint8_t kLeaf = 1;
constexpr uint8_t kInner = 2;

uint16_t Le16At(const char* p) {
    return Le16(p);
}
void PutLe16(char* p, uint16_t v) {
    p[0] = char(v & 0xFF);
    p[1] = char(v >> 8);
}

// Here and below, e is the size of one entry: the tag's key plus four bytes. Entries are compared
// whole with memcmp, so the last four bytes order entries whose keys are equal.
size_t LeafCap(size_t e) {
    return (kIndexPageSize - kPageHead) / e;
}
// Counts separators, not children: a page with n separators has n + 1 children, and the extra
// child is the 4 bytes taken off first.
size_t InnerCap(size_t e) {
    return (kIndexPageSize - kPageHead - 4) / (e + 4);
}
// Inner page: child i at ChildAt(i); separator i (1-based) just before child i.
size_t ChildAt(size_t i, size_t e) {
    return kPageHead + i * (e + 4);
}
// With an 8-byte key e is 12: child 0 is at 16, separator 1 at 20, child 1 at 32, separator 2 at
// 36. Separator 0 does not exist, and i = 0 would wrap below zero.
size_t SepAt(size_t i, size_t e) {
    return kPageHead + 4 + (i - 1) * (e + 4);
}

std::string Damaged() {
    return "the index file is damaged";
}

}  // namespace

// The object takes over fd and closes it in the destructor. The new cache id keeps this file's
// pages apart from those of other files in the shared cache.
IndexFile::IndexFile(PageCache* cache, int fd, bool temporary, std::string path)
    : cache_(cache), cacheId_(cache->NewFileId()), fd_(fd), temporary_(temporary), path_(std::move(path)) {
    // The tree is read a page at a time through the page cache, and the pages
    // beside one in the file are mostly other tags' or far parts of the tree:
    // the kernel's read-ahead would read them for nothing (at a million rows,
    // three times the pages a cold run of seeks needs). Only advice: a refusal
    // changes nothing.
    (void)posix_fadvise(fd_, 0, 0, POSIX_FADV_RANDOM);
}

// Finish is not called here: a file dropped in the middle of changes keeps the header that says
// so, and LoadTrusted then refuses it.
IndexFile::~IndexFile() {
    cache_->Forget(cacheId_);
    CloseFile(fd_);
}

std::string IndexFile::Header(bool clean) const {
    std::string h(kIndexPageSize, '\0');
    memcpy(&h[0], kMagic, 4);
    PutLe32(&h[4], kVersion);
    PutLe32(&h[8], generation_);
    PutLe32(&h[12], rows_);
    PutLe32(&h[16], clean ? 1 : 0);
    PutLe32(&h[20], pageCount_);
    PutLe32(&h[24], static_cast<uint32_t>(roots_.size()));
    memcpy(&h[kTagAreaAt], tagArea_.data(), std::min(tagArea_.size(), kTagAreaSize));
    for (size_t i = 0; i < roots_.size() && i < size_t(kMaxTags); ++i) {
        char* r = &h[kRootsAt + 8 * i];
        PutLe32(r, roots_[i].root);
        PutLe16(r + 4, roots_[i].keyLen);
        PutLe16(r + 6, roots_[i].height);
    }
    // Has to come last, as the checksum covers every field set above.
    PutLe32(&h[kCrcAt], Crc32(h.data(), kCrcAt));
    return h;
}

// Accepts the file as it stands only if its header is whole, marked clean, and agrees with the
// caller's generation, row count and tags. Members are set only after the last check, so a refusal
// leaves the object as it was. keyLens needs one length for each of defs.
bool IndexFile::LoadTrusted(uint32_t generation, uint32_t rows, const std::vector<TagDef>& defs,
                            const std::vector<uint16_t>& keyLens) {
    uint64_t size = FileSize(fd_);
    if (size < kIndexPageSize) return false;
    std::string h(kIndexPageSize, '\0');
    if (!ReadAt(fd_, h.data(), h.size(), 0)) return false;
    if (memcmp(h.data(), kMagic, 4) != 0 || Le32(&h[4]) != kVersion ||
        Crc32(h.data(), kCrcAt) != Le32(&h[kCrcAt]))
        return false;
    if (Le32(&h[16]) != 1 || Le32(&h[8]) != generation || Le32(&h[12]) != rows) return false;
    uint32_t pages = Le32(&h[20]);
    uint32_t count = Le32(&h[24]);
    // Page 0 is the header, so a usable file has at least two pages. The product is taken in 64
    // bits so that a large page count cannot wrap; a file longer than its page count says is
    // accepted.
    if (pages < 2 || uint64_t(pages) * kIndexPageSize > size || count != defs.size() ||
        count > uint32_t(kMaxTags))
        return false;
    std::vector<TagDef> stored;
    std::string why;
    if (ParseTagArea(&h[kTagAreaAt], kTagAreaSize, &stored, &why) != 0 || stored.size() != defs.size())
        return false;
    std::vector<TreeRoot> roots(count);
    for (size_t i = 0; i < count; ++i) {
        // Tags are matched by position, so the same tags in another order are refused. Case does
        // not count in names and expressions.
        if (strcasecmp(stored[i].name.c_str(), defs[i].name.c_str()) != 0 ||
            strcasecmp(stored[i].expr.c_str(), defs[i].expr.c_str()) != 0 ||
            stored[i].unique != defs[i].unique)
            return false;
        const char* r = &h[kRootsAt + 8 * i];
        roots[i].root = Le32(r);
        roots[i].keyLen = Le16At(r + 4);
        roots[i].height = Le16At(r + 6);
        // Root 0 would be the header page. The height limit also bounds the descent loops, which
        // trust this number.
        if (roots[i].root == 0 || roots[i].root >= pages || roots[i].keyLen != keyLens[i] ||
            roots[i].height == 0 || roots[i].height > kIndexMaxHeight)
            return false;
    }
    generation_ = generation;
    rows_ = rows;
    pageCount_ = pages;
    tagArea_.assign(&h[kTagAreaAt], kTagAreaSize);
    roots_ = std::move(roots);
    fingers_.assign(roots_.size(), Finger{});
    // A finger counts only while its epoch equals this one, so raising it voids every place
    // remembered in the earlier content.
    ++epoch_;
    changing_ = false;
    broken_ = false;
    return true;
}

// Starts the file again with nothing but a header marked as changing. The tags have no trees yet:
// Build has to run for each slot before it is searched or changed.
int IndexFile::Reset(uint32_t generation, const std::vector<TagDef>& defs,
                     const std::vector<uint16_t>& keyLens, std::string* why) {
    cache_->Forget(cacheId_);
    generation_ = generation;
    rows_ = 0;
    pageCount_ = 1;
    tagArea_ = EncodeTagArea(defs);
    roots_.assign(defs.size(), TreeRoot{});
    for (size_t i = 0; i < defs.size(); ++i) roots_[i].keyLen = keyLens[i];
    fingers_.assign(roots_.size(), Finger{});
    ++epoch_;
    broken_ = false;
    // Cleared so that MarkChanging below does write a header; the truncated file has none.
    changing_ = false;
    if (!TruncateFile(fd_, 0)) {
        WriteFailed(why);
        return kErrWrite;
    }
    return MarkChanging(why);
}

void IndexFile::WriteFailed(std::string* why) {
    // errno is saved first, before building the message can change it. Callers should therefore
    // come here straight after the failed call.
    systemError_ = errno;
    *why = "cannot write the index file: " + ErrnoText();
}

// Puts a header without the clean flag on disk, synced, before the first page changes. After a
// crash between here and Finish, LoadTrusted sees flag 0 and refuses the half-changed tree. Later
// changes return at once, so a run of changes pays for one sync. A temporary file gets no header
// at all.
int IndexFile::MarkChanging(std::string* why) {
    if (temporary_ || changing_) return 0;
    std::string h = Header(false);
    if (!WriteAt(fd_, h.data(), h.size(), 0) || !SyncFile(fd_)) {
        WriteFailed(why);
        // broken_ stays set until Reset or a successful LoadTrusted, and Finish refuses to mark
        // the file clean meanwhile.
        broken_ = true;
        return kErrWrite;
    }
    changing_ = true;
    return 0;
}

// Ends a run of changes. rows is what LoadTrusted will later compare with its caller's count.
int IndexFile::Finish(uint32_t rows, std::string* why) {
    if (temporary_ || !changing_) return 0;
    // The pages must be on disk before the header calls them clean; in the other order a crash
    // could leave a clean header over old pages.
    if (broken_ || !cache_->FlushFile(cacheId_) || !SyncFile(fd_)) {
        broken_ = true;
        WriteFailed(why);
        return kErrWrite;
    }
    rows_ = rows;
    std::string h = Header(true);
    // This write is not synced. If a crash loses it, the header on disk still says changing and
    // the file is merely refused.
    if (!WriteAt(fd_, h.data(), h.size(), 0)) {
        WriteFailed(why);
        return kErrWrite;
    }
    changing_ = false;
    return 0;
}

// Gives a pointer into the cache, or null with *why set. The code here copies whatever it still
// needs before it stores or asks for another page.
const char* IndexFile::Page(uint32_t page, std::string* why) {
    // Page 0 is the header, so no tree link may lead to it. This check catches damaged child and
    // sibling numbers before they become a read outside the file.
    if (page == 0 || page >= pageCount_) {
        *why = Damaged();
        return nullptr;
    }
    const char* p = cache_->Peek(cacheId_, fd_, page);
    if (!p) *why = "cannot read the index file: " + ErrnoText();
    return p;
}

// Replaces a whole page. A failure marks the file broken, since a split stores several pages and
// may have stopped between them.
int IndexFile::Store(uint32_t page, const std::string& bytes, std::string* why) {
    if (int rc = MarkChanging(why); rc != 0) return rc;
    if (!cache_->Put(cacheId_, fd_, page, bytes.data())) {
        broken_ = true;
        WriteFailed(why);
        return kErrWrite;
    }
    return 0;
}

// For changes within one page: the caller edits the cached bytes directly. The file is marked as
// changing before the pointer is handed out, so no edit can come before the mark.
char* IndexFile::Mutable(uint32_t page, std::string* why) {
    if (MarkChanging(why) != 0) return nullptr;
    if (page == 0 || page >= pageCount_) {
        *why = Damaged();
        return nullptr;
    }
    char* p = cache_->Mutable(cacheId_, fd_, page);
    if (!p) *why = "cannot read the index file: " + ErrnoText();
    return p;
}

// Writes the slot's tree bottom up into new pages at the end of the file, past the cache. It does
// not call MarkChanging, so the header must already say changing, as Reset leaves it. Entries
// should be distinct: Walk reports equal neighbours as out of order. The caller's vector may come
// back sorted.
int IndexFile::Build(int slot, std::vector<char>* entries, std::string* why) {
    TreeRoot& r = roots_[size_t(slot)];
    fingers_[size_t(slot)] = Finger{};
    const size_t e = size_t(r.keyLen) + 4;
    const size_t n = entries->size() / e;
    // Entries mostly arrive in order (rows by id): sort only when they are not.
    std::vector<char>& in = *entries;
    bool sorted = true;
    for (size_t i = 1; i < n && sorted; ++i) sorted = memcmp(&in[(i - 1) * e], &in[i * e], e) < 0;
    if (!sorted) {
        // Sorts 4-byte positions and then moves each entry once, instead of swapping whole entries
        // during the sort.
        std::vector<uint32_t> order(n);
        std::iota(order.begin(), order.end(), 0u);
        std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
            return memcmp(&in[size_t(a) * e], &in[size_t(b) * e], e) < 0;
        });
        std::vector<char> out(in.size());
        for (size_t i = 0; i < n; ++i) memcpy(&out[i * e], &in[size_t(order[i]) * e], e);
        in.swap(out);
    }
    // Leaves, full, linked both ways; then each level of inner pages above them.
    std::string buf;
    // Pages carry no number of their own in the buffer; their place follows from the bytes written
    // before them. They must therefore be emitted in page-number order without gaps, as the
    // level-by-level numbering below does.
    uint64_t bufAt = uint64_t(pageCount_) * kIndexPageSize;
    bool written = true;
    auto flush = [&]() {
        // Once a write fails, written stays false, so every later flush reports the failure too.
        if (!buf.empty() && !WriteAt(fd_, buf.data(), buf.size(), bufAt)) written = false;
        bufAt += buf.size();
        buf.clear();
        return written;
    };
    auto emit = [&](const std::string& page) {
        buf += page;
        // Pages are gathered into writes of about 1 MiB; the rest goes out with the flush after
        // the last level.
        return buf.size() < (1u << 20) || flush();
    };
    const size_t leafCap = LeafCap(e);
    // With room for 100 entries, 250 entries make 3 leaves of 100, 100 and 50. An empty tag still
    // gets one empty leaf, so its tree has a root to search and insert into.
    size_t leaves = std::max<size_t>(1, (n + leafCap - 1) / leafCap);
    uint32_t first = pageCount_;
    // Page numbers are 32 bits; the few left below the limit are not given to leaves.
    if (uint64_t(first) + leaves >= 0xFFFFFFF0u) {
        *why = "the index file is too large";
        return kErrWrite;
    }
    // (first entry, page) of every node of the level being built.
    std::vector<std::pair<size_t, uint32_t>> level;
    for (size_t i = 0; i < leaves; ++i) {
        std::string page(kIndexPageSize, '\0');
        size_t from = i * leafCap;
        size_t take = std::min(leafCap, n - std::min(n, from));
        page[0] = char(kLeaf);
        PutLe16(&page[2], uint16_t(take));
        // 0 ends the chain in both directions, which is free for this because page 0 is the
        // header.
        PutLe32(&page[4], i + 1 < leaves ? uint32_t(first + i + 1) : 0);
        PutLe32(&page[8], i > 0 ? uint32_t(first + i - 1) : 0);
        if (take > 0) memcpy(&page[kPageHead], &in[from * e], take * e);
        level.emplace_back(from, uint32_t(first + i));
        if (!emit(page)) break;
    }
    pageCount_ += uint32_t(leaves);
    uint16_t height = 1;
    const size_t fan = InnerCap(e) + 1;
    // Each round groups up to fan nodes under one inner page until a single node, the root, is
    // left. With a fan of 100, 250 leaves give 3 inner pages and then 1 root: height 3.
    while (level.size() > 1) {
        std::vector<std::pair<size_t, uint32_t>> up;
        for (size_t i = 0; i < level.size(); i += fan) {
            size_t take = std::min(fan, level.size() - i);
            std::string page(kIndexPageSize, '\0');
            page[0] = char(kInner);
            // A group of one, such as the last of 101 nodes with a fan of 100, becomes a page with
            // no separators; searches simply take child 0.
            PutLe16(&page[2], uint16_t(take - 1));
            PutLe32(&page[ChildAt(0, e)], level[i].second);
            for (size_t k = 1; k < take; ++k) {
                // The separator is the first entry under child k. Only its index in the input is
                // carried up the levels, so the entries must stay in place until the root is
                // written.
                memcpy(&page[SepAt(k, e)], &in[level[i + k].first * e], e);
                PutLe32(&page[ChildAt(k, e)], level[i + k].second);
            }
            up.emplace_back(level[i].first, pageCount_++);
            if (!emit(page)) break;
        }
        level.swap(up);
        ++height;
    }
    // A write that failed earlier only broke out of a loop; it is reported here, before the slot's
    // root changes.
    if (!flush() || !written) {
        broken_ = true;
        WriteFailed(why);
        return kErrWrite;
    }
    r.root = level.front().second;
    r.height = height;
    return 0;
}

// The leaf that the last search of the tag ended in, when the entry lies within
// its first and last entries: the search then starts there instead of at the
// root (a seek-next or a skip in tag order stays in or beside that leaf). Page
// numbers keep their role until the file starts again empty, so a leaf of the
// tag's tree stays one: splits only move entries to new pages, and the entries
// the leaf holds now decide. Null when the search must start at the root.
// *at is the entry's place in the leaf when it stands where that search found
// its entry (the usual step of a walk), else -1.
const char* IndexFile::FingerLeaf(int slot, const char* entry, size_t e, uint32_t* page, long* at) {
    *at = -1;
    if (size_t(slot) >= fingers_.size()) return nullptr;
    const Finger& f = fingers_[size_t(slot)];
    // Leaf 0 means no place is remembered.
    if (f.leaf == 0 || f.epoch != epoch_ || f.leaf >= pageCount_) return nullptr;
    const char* p = cache_->PeekHeld(cacheId_, f.leaf);
    if (!p || p[0] != char(kLeaf)) return nullptr;
    const size_t count = Le16At(p + 2);
    if (count == 0 || count > LeafCap(e)) return nullptr;
    // When the entry still stands at the remembered place, no search inside the leaf is needed.
    // Otherwise it must lie between the first and last entries, since outside them another leaf
    // may be the right one.
    if (f.pos < count && memcmp(p + kPageHead + f.pos * e, entry, e) == 0) {
        *at = long(f.pos);
    } else if (memcmp(p + kPageHead, entry, e) > 0 ||
               memcmp(entry, p + kPageHead + (count - 1) * e, e) > 0) {
        return nullptr;
    }
    *page = f.leaf;
    return p;
}

// Finds one entry for the slot as how asks and copies it whole to *out. Finding none is no error:
// the result is 0 with *found false. Only a successful search moves the slot's finger.
int IndexFile::Search(int slot, Find how, const char* entry, std::string* out, bool* found,
                      std::string* why) {
    *found = false;
    const TreeRoot& r = roots_[size_t(slot)];
    const size_t e = size_t(r.keyLen) + 4;
    uint32_t page = r.root;
    // kFirst and kLast never read entry; they follow the outermost children instead.
    const bool byEntry = how != Find::kFirst && how != Find::kLast;
    long at = -1;
    const char* p = byEntry ? FingerLeaf(slot, entry, e, &page, &at) : nullptr;
    for (int level = r.height; !p && level > 1; --level) {
        const char* inner = Page(page, why);
        if (!inner) return kErrRead;
        size_t count = Le16At(inner + 2);
        // The count comes from the file, so it is checked before it is used to compute places
        // within the page.
        if (inner[0] != char(kInner) || count > InnerCap(e)) return *why = Damaged(), kErrFormat;
        size_t child;
        if (how == Find::kFirst) {
            child = 0;
        } else if (how == Find::kLast) {
            child = count;
        } else {
            // The child whose range holds the entry: separators <= entry go left of it.
            size_t lo = 0, hi = count;
            // With separators 10, 20, 30 and entry 20, lo ends at 2. Child 2 is right because a
            // separator is the lower bound of the child after it, so an equal entry lies to the
            // right.
            while (lo < hi) {
                size_t mid = (lo + hi) / 2;
                if (memcmp(inner + SepAt(mid + 1, e), entry, e) <= 0)
                    lo = mid + 1;
                else
                    hi = mid;
            }
            child = lo;
        }
        page = Le32(inner + ChildAt(child, e));
    }
    if (!p) p = Page(page, why);
    if (!p) return kErrRead;
    if (p[0] != char(kLeaf) || Le16At(p + 2) > LeafCap(e)) return *why = Damaged(), kErrFormat;
    size_t count = Le16At(p + 2);
    long pos;
    bool forward = how != Find::kLast && how != Find::kBefore;
    if (how == Find::kFirst) {
        pos = 0;
    } else if (how == Find::kLast) {
        pos = long(count) - 1;
    } else {
        size_t lo = 0, hi = count;
        // The finger has already found the entry, so lo = hi skips the binary search. An upper
        // bound starts one place further on.
        if (at >= 0) {
            lo = how == Find::kUpperBound ? size_t(at) + 1 : size_t(at);
            hi = lo;
        }
        while (lo < hi) {
            size_t mid = (lo + hi) / 2;
            int c = memcmp(p + kPageHead + mid * e, entry, e);
            if (c < 0 || (c == 0 && how == Find::kUpperBound))
                lo = mid + 1;
            else
                hi = mid;
        }
        // In a leaf of 10, 20, 30 with entry 20, kUpperBound gives place 2 (30), kBefore gives 0
        // (10) and the other searches give 1 (20). kBefore with entry 5 gives -1, which sends the
        // loop below to the previous leaf.
        pos = how == Find::kBefore ? long(lo) - 1 : long(lo);
    }
    // Past either end of this leaf: on to its neighbours (skipping emptied leaves).
    for (uint32_t steps = 0; pos < 0 || pos >= long(count); ++steps) {
        uint32_t next = Le32(p + (forward ? 4 : 8));
        // The end of the chain: no entry answers the search.
        if (next == 0) return 0;
        // More steps than the file has pages means that the links run in a circle.
        if (steps > pageCount_) return *why = Damaged(), kErrFormat;
        p = Page(next, why);
        if (!p) return kErrRead;
        count = Le16At(p + 2);
        if (p[0] != char(kLeaf) || count > LeafCap(e)) return *why = Damaged(), kErrFormat;
        // In an empty leaf this gives 0 forward or -1 backward, both outside its count, so the
        // loop moves on.
        pos = forward ? 0 : long(count) - 1;
        page = next;
    }
    out->assign(p + kPageHead + size_t(pos) * e, e);
    fingers_[size_t(slot)] = Finger{page, epoch_, uint16_t(pos)};
    *found = true;
    return 0;
}

// Visits every entry of the slot in order along the leaf chain, checking the chain as it goes.
// Entries met before the damage have already been visited when an error returns. Of the inner
// pages only the leftmost path is read, so a wrong separator elsewhere goes unnoticed.
int IndexFile::Walk(int slot, const std::function<void(const char* entry)>& visit, std::string* why) {
    const TreeRoot& r = roots_[size_t(slot)];
    const size_t e = size_t(r.keyLen) + 4;
    auto damaged = [&](uint32_t page, const char* what) {
        *why = Damaged() + ": page " + std::to_string(page) + " " + what;
        return kErrFormat;
    };
    uint32_t page = r.root;
    for (int level = r.height; level > 1; --level) {
        const char* inner = Page(page, why);
        if (!inner)
            return page == 0 || page >= pageCount_ ? damaged(page, "lies outside the file") : kErrRead;
        if (inner[0] != char(kInner) || Le16At(inner + 2) > InnerCap(e))
            return damaged(page, "is not an inner page of the tag's tree");
        page = Le32(inner + ChildAt(0, e));
    }
    std::string last;
    for (uint32_t steps = 0; page != 0; ++steps) {
        if (steps >= pageCount_) return damaged(page, "closes a loop of the leaves' chain");
        const char* p = Page(page, why);
        if (!p) return page >= pageCount_ ? damaged(page, "lies outside the file") : kErrRead;
        const size_t count = Le16At(p + 2);
        if (p[0] != char(kLeaf) || count > LeafCap(e))
            return damaged(page, "is not a leaf of the tag's tree");
        for (size_t i = 0; i < count; ++i) {
            const char* entry = p + kPageHead + i * e;
            // last is kept from one leaf to the next, so the order is checked across page borders
            // as well. Equal entries count as damage.
            if (!last.empty() && memcmp(entry, last.data(), e) <= 0)
                return damaged(page, "holds a key out of order");
            last.assign(entry, e);
            visit(entry);
        }
        page = Le32(p + 4);
    }
    return 0;
}

// Records the way from the root to the leaf where the entry belongs, as pairs of page and child
// taken; the leaf comes last with -1. Insert needs this because pages hold no link to their
// parent. The leaf itself is not read, so callers check its kind and count.
int IndexFile::LeafOf(int slot, const char* entry, std::vector<std::pair<uint32_t, int>>* path,
                      std::string* why) {
    const TreeRoot& r = roots_[size_t(slot)];
    const size_t e = size_t(r.keyLen) + 4;
    uint32_t page = r.root;
    path->clear();
    for (int level = r.height; level > 1; --level) {
        const char* p = Page(page, why);
        if (!p) return kErrRead;
        size_t count = Le16At(p + 2);
        if (p[0] != char(kInner) || count > InnerCap(e)) return *why = Damaged(), kErrFormat;
        size_t lo = 0, hi = count;
        while (lo < hi) {
            size_t mid = (lo + hi) / 2;
            if (memcmp(p + SepAt(mid + 1, e), entry, e) <= 0)
                lo = mid + 1;
            else
                hi = mid;
        }
        path->emplace_back(page, int(lo));
        page = Le32(p + ChildAt(lo, e));
    }
    path->emplace_back(page, -1);
    return 0;
}

// Adds the entry to the slot's tree; the change is in the cache until Finish writes it out.
int IndexFile::Insert(int slot, const char* entry, std::string* why) {
    TreeRoot& r = roots_[size_t(slot)];
    const size_t e = size_t(r.keyLen) + 4;
    std::vector<std::pair<uint32_t, int>> path;
    if (int rc = LeafOf(slot, entry, &path, why); rc != 0) return rc;
    uint32_t leaf = path.back().first;
    path.pop_back();
    const char* p = Page(leaf, why);
    if (!p) return kErrRead;
    size_t count = Le16At(p + 2);
    if (p[0] != char(kLeaf) || count > LeafCap(e)) return *why = Damaged(), kErrFormat;
    size_t lo = 0, hi = count;
    while (lo < hi) {
        size_t mid = (lo + hi) / 2;
        if (memcmp(p + kPageHead + mid * e, entry, e) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    // An entry already present is left alone and counts as success, so leaves stay free of
    // duplicates.
    if (lo < count && memcmp(p + kPageHead + lo * e, entry, e) == 0) return 0;
    // With room in the leaf the change is made in place, and no parent needs to know, as
    // separators stay valid.
    if (count < LeafCap(e)) {
        char* w = Mutable(leaf, why);
        if (!w) return kErrWrite;
        char* at = w + kPageHead + lo * e;
        memmove(at + e, at, (count - lo) * e);
        memcpy(at, entry, e);
        PutLe16(w + 2, uint16_t(count + 1));
        return 0;
    }
    std::string page(p, kIndexPageSize);
    // Split. Appends at the right end (growing ids) leave the full page full.
    std::string all(&page[kPageHead], count * e);
    all.insert(lo * e, entry, e);
    uint32_t oldNext = Le32(&page[4]);
    // A full leaf of 100 with an append at the right end keeps 100, and the new leaf gets 1. Any
    // other insert splits the 101 entries into 50 and 51.
    size_t left = (lo == count && oldNext == 0) ? count : (count + 1) / 2;
    uint32_t right = Allocate();
    std::string rp(kIndexPageSize, '\0');
    rp[0] = char(kLeaf);
    PutLe16(&rp[2], uint16_t(count + 1 - left));
    PutLe32(&rp[4], oldNext);
    PutLe32(&rp[8], leaf);
    memcpy(&rp[kPageHead], all.data() + left * e, (count + 1 - left) * e);
    memset(&page[kPageHead], 0, kIndexPageSize - kPageHead);
    memcpy(&page[kPageHead], all.data(), left * e);
    PutLe16(&page[2], uint16_t(left));
    PutLe32(&page[4], right);
    // The new leaf is stored before the old one points to it, so a failure here leaves the old
    // chain as it was.
    if (int rc = Store(right, rp, why); rc != 0) return rc;
    if (int rc = Store(leaf, page, why); rc != 0) return rc;
    // The leaf after the pair still names the old leaf as its predecessor; without this a backward
    // search would skip the new one.
    if (oldNext != 0) {
        const char* n = Page(oldNext, why);
        if (!n) return kErrRead;
        std::string np(n, kIndexPageSize);
        PutLe32(&np[8], right);
        if (int rc = Store(oldNext, np, why); rc != 0) return rc;
    }
    return InsertInParent(slot, path, path.size(), rp.substr(kPageHead, e), right, why);
}

// Enters the new page right, whose lower bound is sep, after the child that was split. level is
// the number of ancestors left in path: the parent is path[level - 1], and 0 means that the root
// itself was split.
int IndexFile::InsertInParent(int slot, std::vector<std::pair<uint32_t, int>>& path, size_t level,
                              const std::string& sep, uint32_t right, std::string* why) {
    TreeRoot& r = roots_[size_t(slot)];
    const size_t e = size_t(r.keyLen) + 4;
    if (level == 0) {
        if (r.height >= kIndexMaxHeight) return *why = Damaged(), kErrFormat;
        // The old root keeps its page and becomes child 0 of a new one. This is the only way an
        // existing tree grows in height.
        uint32_t root = Allocate();
        std::string page(kIndexPageSize, '\0');
        page[0] = char(kInner);
        PutLe16(&page[2], 1);
        PutLe32(&page[ChildAt(0, e)], r.root);
        memcpy(&page[SepAt(1, e)], sep.data(), e);
        PutLe32(&page[ChildAt(1, e)], right);
        if (int rc = Store(root, page, why); rc != 0) return rc;
        r.root = root;
        ++r.height;
        return 0;
    }
    uint32_t parent = path[level - 1].first;
    // If the descent took child 2, the new page becomes child 3 with separator 3 before it.
    size_t at = size_t(path[level - 1].second) + 1;  // the new separator's number
    const char* p = Page(parent, why);
    if (!p) return kErrRead;
    size_t count = Le16At(p + 2);
    if (p[0] != char(kInner) || count > InnerCap(e) || at > count + 1) return *why = Damaged(), kErrFormat;
    std::string page(p, kIndexPageSize);
    if (count < InnerCap(e)) {
        char* pos = &page[SepAt(at, e)];
        // Moves separator at and all after it, each with its child, one pair to the right. With 3
        // separators and at = 3, one pair moves.
        memmove(pos + e + 4, pos, (count + 1 - at) * (e + 4));
        memcpy(pos, sep.data(), e);
        PutLe32(pos + e, right);
        PutLe16(&page[2], uint16_t(count + 1));
        return Store(parent, page, why);
    }
    std::vector<std::string> seps;
    std::vector<uint32_t> children;
    children.push_back(Le32(&page[ChildAt(0, e)]));
    for (size_t i = 1; i <= count; ++i) {
        seps.emplace_back(&page[SepAt(i, e)], e);
        children.push_back(Le32(&page[ChildAt(i, e)]));
    }
    // seps counts from 0 while at counts from 1, hence at - 1; children counts from 0, so the new
    // one goes in at at.
    seps.insert(seps.begin() + long(at - 1), sep);
    children.insert(children.begin() + long(at), right);
    // The middle separator moves up and stays in neither half. Of 5 separators, the left page gets
    // 0 and 1 with children 0 to 2, the right page gets 3 and 4 with children 3 to 5, and
    // separator 2 goes to the parent.
    size_t m = seps.size() / 2;
    auto fill = [&](std::string* out, size_t s0, size_t s1) {  // separators s0..s1-1
        out->assign(kIndexPageSize, '\0');
        (*out)[0] = char(kInner);
        PutLe16(&(*out)[2], uint16_t(s1 - s0));
        PutLe32(&(*out)[ChildAt(0, e)], children[s0]);
        for (size_t i = s0; i < s1; ++i) {
            memcpy(&(*out)[SepAt(i - s0 + 1, e)], seps[i].data(), e);
            PutLe32(&(*out)[ChildAt(i - s0 + 1, e)], children[i + 1]);
        }
    };
    std::string leftPage, rightPage;
    fill(&leftPage, 0, m);
    fill(&rightPage, m + 1, seps.size());
    uint32_t newRight = Allocate();
    // The left half keeps the old page number, so the link from the level above stays right and
    // only the new half has to be entered there.
    if (int rc = Store(parent, leftPage, why); rc != 0) return rc;
    if (int rc = Store(newRight, rightPage, why); rc != 0) return rc;
    return InsertInParent(slot, path, level - 1, seps[m], newRight, why);
}

// Removes the entry from its leaf and nothing more: leaves are not merged, and separators stay as
// bounds even when their entry is gone. A leaf may thus become empty and remain in the chain,
// which Search and Walk allow for.
int IndexFile::Erase(int slot, const char* entry, std::string* why) {
    const size_t e = size_t(roots_[size_t(slot)].keyLen) + 4;
    std::vector<std::pair<uint32_t, int>> path;
    if (int rc = LeafOf(slot, entry, &path, why); rc != 0) return rc;
    uint32_t leaf = path.back().first;
    const char* p = Page(leaf, why);
    if (!p) return kErrRead;
    size_t count = Le16At(p + 2);
    if (p[0] != char(kLeaf) || count > LeafCap(e)) return *why = Damaged(), kErrFormat;
    size_t lo = 0, hi = count;
    while (lo < hi) {
        size_t mid = (lo + hi) / 2;
        if (memcmp(p + kPageHead + mid * e, entry, e) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    // Erasing an entry that is not there succeeds and does not mark the file as changing.
    if (lo >= count || memcmp(p + kPageHead + lo * e, entry, e) != 0) return 0;
    char* w = Mutable(leaf, why);
    if (!w) return kErrWrite;
    char* at = w + kPageHead + lo * e;
    memmove(at, at + e, (count - lo - 1) * e);
    memset(w + kPageHead + (count - 1) * e, 0, e);
    PutLe16(w + 2, uint16_t(count - 1));
    return 0;
}

// Clears the clean flag in a file that is not open as an IndexFile, so that LoadTrusted refuses
// it. The checksum is renewed, so ReadIndexDefs can still read the tags. A file that cannot be
// opened is passed over, and nothing is reported.
void MarkIndexFileStale(const std::string& path) {
    int fd = OpenFile(path, O_RDWR);
    if (fd < 0) return;
    std::string h(kIndexPageSize, '\0');
    if (ReadAt(fd, h.data(), h.size(), 0) && memcmp(h.data(), kMagic, 4) == 0 && Le32(&h[16]) != 0) {
        PutLe32(&h[16], 0);
        PutLe32(&h[kCrcAt], Crc32(h.data(), kCrcAt));
        if (WriteAt(fd, h.data(), h.size(), 0)) SyncFile(fd);
    }
    CloseFile(fd);
}

// Reads only the tag definitions. The clean flag is not looked at, so they can be had even from a
// file whose trees are not to be used. *missing tells an absent file from one that cannot be
// opened for another reason.
bool ReadIndexDefs(const std::string& path, std::vector<TagDef>* defs, bool* missing, std::string* why) {
    *missing = false;
    int fd = OpenFile(path, O_RDONLY);
    if (fd < 0) {
        *missing = errno == ENOENT;
        *why = "the index file cannot be opened: " + ErrnoText();
        return false;
    }
    std::string h(kIndexPageSize, '\0');
    bool ok = ReadAt(fd, h.data(), h.size(), 0) && memcmp(h.data(), kMagic, 4) == 0 &&
              Le32(&h[4]) == kVersion && Crc32(h.data(), kCrcAt) == Le32(&h[kCrcAt]) &&
              ParseTagArea(&h[kTagAreaAt], kTagAreaSize, defs, why) == 0;
    CloseFile(fd);
    // Replaces any message of ParseTagArea, so that all kinds of damage read the same.
    if (!ok) *why = "the index file is damaged";
    return ok;
}

// Returns a descriptor that the caller must close, or a negative value if no folder worked.
int OpenTemporaryIndex(const std::string& folder) {
    const char* env = getenv("TMPDIR");
    const std::string system = env && *env ? env : "/tmp";
    int fd = -1;
    // The last /tmp matters when TMPDIR names a folder that cannot be used.
    for (const std::string& dir : {folder, system, std::string("/tmp")}) {
        if (dir.empty()) continue;
        // O_TMPFILE makes a file without a name, which vanishes when its descriptor is closed. Not
        // every file system supports it, hence the other folders.
        fd = OpenFile(dir, O_RDWR | O_TMPFILE, 0600);
        if (fd >= 0) break;
    }
    return fd;
}

// Renews both checksums of a header page after its bytes were changed; the tree pages have none. A
// null or too short image is left as it is.
void sealIndexImage(void* bytes, size_t len) {
    char* p = static_cast<char*>(bytes);
    if (!p || len < kIndexPageSize) return;
    // The tag area's own checksum, in its last four bytes, comes first because the page checksum
    // covers it.
    PutLe32(p + kTagAreaAt + kTagAreaSize - 4, Crc32(p + kTagAreaAt, kTagAreaSize - 4));
    PutLe32(p + kCrcAt, Crc32(p, kCrcAt));
}

}  // namespace ax::platform::xbase
