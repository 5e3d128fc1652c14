/*
 * Keeps 4096-byte pages of files in memory slots, found by file and page through a hash table and
 * ordered by last use in a linked list. Reads go through Copy, which serves held pages and on a
 * miss asks Admit whether to Load the whole page or read just the bytes wanted. Put and Mutable
 * leave pages dirty, and WriteBack takes them to the file on eviction or in FlushFile. A slot with
 * file 0 is free; one in use must sit in both table and list, which Load and Drop keep true.
 */
#include "platform/xbase/xbase_cache.h"

#include <algorithm>
#include <cstring>

#include "platform/xbase/xbase_file.h"

namespace ax::platform::xbase {

namespace {

// The products mix bits upwards only, while Home keeps the low bits, so the shift folds high bits
// back down.
uint64_t Mix(uint32_t file, uint64_t page) {
    uint64_t h = page * 0x9E3779B97F4A7C15ull ^ uint64_t(file) * 0xC2B2AE3D27D4EB4Full;
    return h ^ (h >> 29);
}

}  // namespace

// At least 16 pages, so missed_ is not empty when Admit takes a remainder by its size. 1 MiB gives
// 256 pages, a table of 512 and 512 miss tags.
PageCache::PageCache(size_t bytes) : capacity_(std::max<size_t>(bytes / kPageSize, 16)) {
    Rehash(capacity_);
    missed_.assign(2 * capacity_, 0);
}

void PageCache::SetCapacity(size_t bytes) {
    capacity_ = std::max<size_t>(bytes / kPageSize, 16);
    while (held_ > capacity_ && MakeRoom()) {}
    // Drop leaves the buffers with the free slots for reuse, so a cache made smaller gives that
    // memory back here.
    for (uint32_t s : free_) slots_[s].bytes.reset();
    if (table_.size() < 2 * capacity_) Rehash(capacity_);
    missed_.assign(2 * capacity_, 0);
}

// ---- The table and the list ----------------------------------------------------

size_t PageCache::Home(uint32_t file, uint64_t page) const {
    return static_cast<size_t>(Mix(file, page)) & (table_.size() - 1);
}

// Makes the table at least twice as long as minEntries, so that probes meet an empty entry and
// stop; 100 entries give 256. Slot numbers stay the same, only their places in the table are
// rebuilt.
void PageCache::Rehash(size_t minEntries) {
    size_t size = 64;
    while (size < 2 * minEntries) size *= 2;
    table_.assign(size, 0);
    for (uint32_t s = 0; s < slots_.size(); ++s) {
        if (slots_[s].file != 0) TableInsert(s);
    }
}

void PageCache::TableInsert(uint32_t slot) {
    const size_t mask = table_.size() - 1;
    size_t i = Home(slots_[slot].file, slots_[slot].page);
    while (table_[i] != 0) i = (i + 1) & mask;
    table_[i] = slot + 1;
}

// Linear probing without tombstones: the entries after the hole that may not
// stay behind it move into it.
void PageCache::TableErase(uint32_t slot) {
    const size_t mask = table_.size() - 1;
    size_t i = Home(slots_[slot].file, slots_[slot].page);
    while (table_[i] != slot + 1) i = (i + 1) & mask;
    for (size_t j = (i + 1) & mask; table_[j] != 0; j = (j + 1) & mask) {
        const Slot& s = slots_[table_[j] - 1];
        const size_t home = Home(s.file, s.page);
        // An entry may stay if its home lies, going round, after the hole and no later than its
        // own place; otherwise a probe from its home would stop at the hole. In a table of 64 with
        // the hole at 62 and an entry at 1, home 63 stays and home 62 moves.
        const bool stays = i <= j ? (i < home && home <= j) : (i < home || home <= j);
        if (stays) continue;
        table_[i] = table_[j];
        i = j;
    }
    table_[i] = 0;
}

void PageCache::Unlink(uint32_t slot) {
    Slot& s = slots_[slot];
    if (s.newer != kNone) slots_[s.newer].older = s.older;
    else newest_ = s.older;
    if (s.older != kNone) slots_[s.older].newer = s.newer;
    else oldest_ = s.newer;
    s.newer = s.older = kNone;
}

void PageCache::LinkFirst(uint32_t slot) {
    Slot& s = slots_[slot];
    s.newer = kNone;
    s.older = newest_;
    if (newest_ != kNone) slots_[newest_].newer = slot;
    newest_ = slot;
    if (oldest_ == kNone) oldest_ = slot;
}

void PageCache::Drop(uint32_t slot) {
    // Must come before file is cleared, since the probe starts from the slot's file and page.
    // Dirty bytes are not saved here; a caller that wants them kept writes them back first.
    TableErase(slot);
    Unlink(slot);
    Slot& s = slots_[slot];
    s.file = 0;
    s.dirty = false;
    s.valid = 0;
    free_.push_back(slot);
    --held_;
}

uint32_t PageCache::Find(uint32_t file, uint64_t page) {
    const size_t mask = table_.size() - 1;
    for (size_t i = Home(file, page); table_[i] != 0; i = (i + 1) & mask) {
        const uint32_t slot = table_[i] - 1;
        const Slot& s = slots_[slot];
        if (s.file == file && s.page == page) {
            if (newest_ != slot) {
                Unlink(slot);
                LinkFirst(slot);
            }
            return slot;
        }
    }
    return kNone;
}

// ---- Pages in and out ------------------------------------------------------------

bool PageCache::WriteBack(Slot& p) {
    if (!p.dirty) return true;
    if (!WriteAt(p.fd, p.bytes.get(), kPageSize, p.page * kPageSize)) {
        // The page stays dirty, so a later FlushFile tries again unless MakeRoom is dropping it;
        // the mark on the file stays even if that try succeeds.
        failed_.insert(p.file);
        return false;
    }
    p.dirty = false;
    p.valid = kPageSize;
    return true;
}

// Drops the least recently used page (written back first when dirty), keeping its
// memory for the next page. A page that cannot be written back is dropped all the
// same: its file is marked failed, and an index file marked so is never declared
// clean.
bool PageCache::MakeRoom() {
    if (oldest_ == kNone) return false;
    const uint32_t victim = oldest_;
    const bool ok = WriteBack(slots_[victim]);
    Drop(victim);
    return ok;
}

// The caller must have missed the page in Find, as nothing here looks for a slot that already
// holds it. With wholePage false the buffer is left unfilled and valid is 0, for Put to overwrite.
uint32_t PageCache::Load(uint32_t file, int fd, uint64_t page, bool wholePage) {
    // A page that cannot be written back leaves all the same (MakeRoom says so).
    while (held_ >= capacity_ && oldest_ != kNone) MakeRoom();
    uint32_t slot;
    if (!free_.empty()) {
        slot = free_.back();
        free_.pop_back();
    } else {
        slot = static_cast<uint32_t>(slots_.size());
        slots_.emplace_back();
    }
    Slot& s = slots_[slot];
    if (!s.bytes) s.bytes.reset(new char[kPageSize]);
    s.valid = 0;
    if (wholePage) {
        const ssize_t n = xbase::ReadUpTo(fd, s.bytes.get(), kPageSize, page * kPageSize);
        if (n < 0) {
            free_.push_back(slot);
            return kNone;
        }
        s.valid = static_cast<uint32_t>(n);
        memset(s.bytes.get() + s.valid, 0, kPageSize - s.valid);
    }
    s.file = file;
    s.page = page;
    s.fd = fd;
    s.dirty = false;
    TableInsert(slot);
    LinkFirst(slot);
    ++held_;
    if (table_.size() < 2 * held_) Rehash(held_);
    return slot;
}

bool PageCache::Admit(uint32_t file, uint64_t page) {
    LastMiss& last = lastMiss_[file % (sizeof lastMiss_ / sizeof lastMiss_[0])];
    const bool follows = last.file == file && (page == last.page || page == last.page + 1);
    last.file = file;
    last.page = page;
    // The low bit is forced so that no tag equals 0, the empty entry; the index leaves that bit
    // out. A second miss clears the tag, so a page that later leaves the cache must be missed
    // twice again, or be part of a walk.
    const uint64_t tag = Mix(file, page) | 1;
    uint64_t& seen = missed_[static_cast<size_t>(tag >> 1) % missed_.size()];
    const bool again = seen == tag;
    seen = again ? 0 : tag;
    return follows || again;
}

ssize_t PageCache::Copy(uint32_t file, int fd, uint64_t off, char* out, size_t len) {
    size_t done = 0;
    while (done < len) {
        const uint64_t page = off / kPageSize;
        uint32_t slot = Find(file, page);
        if (slot == kNone) {
            if (!Admit(file, page)) {
                // The rest straight from the file; the file always holds what a
                // cached data or memo page holds.
                const ssize_t n = xbase::ReadUpTo(fd, out, len - done, off);
                if (n < 0) return -1;
                return static_cast<ssize_t>(done + static_cast<size_t>(n));
            }
            slot = Load(file, fd, page, true);
            if (slot == kNone) return -1;
        }
        const Slot& s = slots_[slot];
        const size_t in = static_cast<size_t>(off - page * kPageSize);
        if (in >= s.valid) break;  // the file ends here
        // With 3096 valid bytes in the page, 2000 bytes asked for from 2596 on take 500; that ends
        // short of the page's end, so the loop stops and 500 is returned.
        const size_t take = std::min(len - done, size_t(s.valid) - in);
        memcpy(out, s.bytes.get() + in, take);
        out += take;
        off += take;
        done += take;
        if (in + take < kPageSize && done < len) break;  // the file ends in this page
    }
    return static_cast<ssize_t>(done);
}

bool PageCache::Read(uint32_t file, int fd, uint64_t off, char* out, size_t len) {
    return Copy(file, fd, off, out, len) == static_cast<ssize_t>(len);
}

ssize_t PageCache::ReadUpTo(uint32_t file, int fd, uint64_t off, char* out, size_t len) {
    return Copy(file, fd, off, out, len);
}

void PageCache::Patch(uint32_t file, uint64_t off, const char* in, size_t len) {
    const size_t mask = table_.size() - 1;
    while (len > 0) {
        const uint64_t page = off / kPageSize;
        const size_t inner = static_cast<size_t>(off - page * kPageSize);
        const size_t take = std::min(len, kPageSize - inner);
        // Probes by itself instead of calling Find, so a write does not make the page more recent.
        // Drop may shift table entries, which is why the loop is left right after it.
        for (size_t i = Home(file, page); table_[i] != 0; i = (i + 1) & mask) {
            const uint32_t slot = table_[i] - 1;
            Slot& s = slots_[slot];
            if (s.file != file || s.page != page) continue;
            if (inner > s.valid) {
                // Bytes between the old end and this write are unknown here.
                Drop(slot);
            } else {
                memcpy(s.bytes.get() + inner, in, take);
                s.valid = static_cast<uint32_t>(std::max(size_t(s.valid), inner + take));
            }
            break;
        }
        off += take;
        in += take;
        len -= take;
    }
}

const char* PageCache::Peek(uint32_t file, int fd, uint64_t page) {
    uint32_t slot = Find(file, page);
    if (slot == kNone) slot = Load(file, fd, page, true);
    return slot == kNone ? nullptr : slots_[slot].bytes.get();
}

const char* PageCache::PeekHeld(uint32_t file, uint64_t page) {
    const uint32_t slot = Find(file, page);
    return slot == kNone ? nullptr : slots_[slot].bytes.get();
}

const char* PageCache::HeldBytes(uint32_t file, uint64_t off, size_t len) {
    const uint64_t page = off / kPageSize;
    const size_t in = static_cast<size_t>(off - page * kPageSize);
    if (len > kPageSize - in) return nullptr;
    const uint32_t slot = Find(file, page);
    // The limit is valid, so the zeros filled in after the file's end are not handed out, unlike
    // in Peek.
    if (slot == kNone || in + len > slots_[slot].valid) return nullptr;
    return slots_[slot].bytes.get() + in;
}

bool PageCache::Put(uint32_t file, int fd, uint64_t page, const char* bytes) {
    uint32_t slot = Find(file, page);
    if (slot == kNone) slot = Load(file, fd, page, false);
    Slot& s = slots_[slot];
    memcpy(s.bytes.get(), bytes, kPageSize);
    // WriteBack uses this descriptor later, possibly while room is made for another file's page,
    // so it must stay open until the page is flushed or forgotten.
    s.fd = fd;
    s.valid = kPageSize;
    s.dirty = true;
    return !WriteBackFailed(file);
}

char* PageCache::Mutable(uint32_t file, int fd, uint64_t page) {
    uint32_t slot = Find(file, page);
    if (slot == kNone) slot = Load(file, fd, page, true);
    if (slot == kNone) return nullptr;
    Slot& s = slots_[slot];
    s.fd = fd;
    // The zero fill now counts as content too: a page that straddled the file's end extends the
    // file to the page's end when written back.
    s.valid = kPageSize;
    s.dirty = true;
    return s.bytes.get();
}

bool PageCache::FlushFile(uint32_t file) {
    // In page order: the writes then run through the file front to back.
    std::vector<std::pair<uint64_t, uint32_t>> dirty;
    for (uint32_t s = 0; s < slots_.size(); ++s) {
        if (slots_[s].file == file && slots_[s].dirty) dirty.emplace_back(slots_[s].page, s);
    }
    std::sort(dirty.begin(), dirty.end());
    bool ok = true;
    for (const auto& [page, s] : dirty) {
        if (!WriteBack(slots_[s])) ok = false;
    }
    // The mark also covers pages lost earlier in MakeRoom, which are no longer among the dirty
    // ones.
    return ok && !WriteBackFailed(file);
}

void PageCache::Forget(uint32_t file) {
    if (file == 0) return;  // no file has that number: it marks the free slots
    for (uint32_t s = 0; s < slots_.size(); ++s) {
        if (slots_[s].file != file) continue;
        Drop(s);
        // Drop keeps the buffer for reuse; a forgotten file gives its memory back.
        slots_[s].bytes.reset();
    }
    failed_.erase(file);
}

bool PageCache::WriteBackFailed(uint32_t file) const {
    return failed_.count(file) != 0;
}

}  // namespace ax::platform::xbase
