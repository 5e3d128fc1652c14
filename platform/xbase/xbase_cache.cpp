#include "platform/xbase/xbase_cache.h"

#include <algorithm>
#include <cstring>

#include "platform/xbase/xbase_file.h"

namespace ax::platform::xbase {

PageCache::PageCache(size_t bytes) : capacity_(std::max<size_t>(bytes / kPageSize, 16)) {}

void PageCache::SetCapacity(size_t bytes) {
    capacity_ = std::max<size_t>(bytes / kPageSize, 16);
    while (pages_.size() > capacity_ && MakeRoom()) {}
}

PageCache::Page* PageCache::Find(const Key& k) {
    auto it = index_.find(k);
    if (it == index_.end()) return nullptr;
    if (it->second != pages_.begin()) pages_.splice(pages_.begin(), pages_, it->second);
    return &*it->second;
}

bool PageCache::WriteBack(Page& p) {
    if (!p.dirty) return true;
    if (!WriteAt(p.fd, p.bytes.get(), kPageSize, p.key.page * kPageSize)) {
        failed_[p.key.file] = true;
        return false;
    }
    p.dirty = false;
    p.valid = kPageSize;
    return true;
}

// Drops the least recently used page (written back first when dirty). A page that
// cannot be written back is dropped all the same: its file is marked failed, and an
// index file marked so is never declared clean.
bool PageCache::MakeRoom() {
    if (pages_.empty()) return false;
    Page& victim = pages_.back();
    bool ok = WriteBack(victim);
    index_.erase(victim.key);
    pages_.pop_back();
    return ok;
}

PageCache::Page* PageCache::Load(const Key& k, int fd, bool wholePage) {
    while (pages_.size() >= capacity_) MakeRoom();
    Page p;
    p.key = k;
    p.fd = fd;
    p.bytes.reset(new char[kPageSize]);
    if (wholePage) {
        ssize_t n = ReadUpTo(fd, p.bytes.get(), kPageSize, k.page * kPageSize);
        if (n < 0) return nullptr;
        p.valid = static_cast<size_t>(n);
        memset(p.bytes.get() + p.valid, 0, kPageSize - p.valid);
    }
    pages_.push_front(std::move(p));
    index_[k] = pages_.begin();
    return &pages_.front();
}

bool PageCache::Read(uint32_t file, int fd, uint64_t off, char* out, size_t len) {
    while (len > 0) {
        Key k{file, off / kPageSize};
        Page* p = Find(k);
        if (!p) p = Load(k, fd, true);
        if (!p) return false;
        size_t in = static_cast<size_t>(off - k.page * kPageSize);
        size_t take = std::min(len, kPageSize - in);
        if (in + take > p->valid) return false;
        memcpy(out, p->bytes.get() + in, take);
        out += take;
        off += take;
        len -= take;
    }
    return true;
}

void PageCache::Patch(uint32_t file, uint64_t off, const char* in, size_t len) {
    while (len > 0) {
        uint64_t page = off / kPageSize;
        size_t inner = static_cast<size_t>(off - page * kPageSize);
        size_t take = std::min(len, kPageSize - inner);
        auto it = index_.find(Key{file, page});
        if (it != index_.end()) {
            Page& p = *it->second;
            if (inner > p.valid) {
                // Bytes between the old end and this write are unknown here.
                pages_.erase(it->second);
                index_.erase(it);
            } else {
                memcpy(p.bytes.get() + inner, in, take);
                p.valid = std::max(p.valid, inner + take);
            }
        }
        off += take;
        in += take;
        len -= take;
    }
}

const char* PageCache::Peek(uint32_t file, int fd, uint64_t page) {
    Key k{file, page};
    Page* p = Find(k);
    if (!p) p = Load(k, fd, true);
    return p ? p->bytes.get() : nullptr;
}

bool PageCache::Put(uint32_t file, int fd, uint64_t page, const char* bytes) {
    Key k{file, page};
    Page* p = Find(k);
    if (!p) p = Load(k, fd, false);
    memcpy(p->bytes.get(), bytes, kPageSize);
    p->valid = kPageSize;
    p->dirty = true;
    return !WriteBackFailed(file);
}

bool PageCache::FlushFile(uint32_t file) {
    bool ok = true;
    for (Page& p : pages_) {
        if (p.key.file == file && !WriteBack(p)) ok = false;
    }
    return ok && !WriteBackFailed(file);
}

void PageCache::Forget(uint32_t file) {
    for (auto it = pages_.begin(); it != pages_.end();) {
        if (it->key.file == file) {
            index_.erase(it->key);
            it = pages_.erase(it);
        } else {
            ++it;
        }
    }
    failed_.erase(file);
}

bool PageCache::WriteBackFailed(uint32_t file) const {
    auto it = failed_.find(file);
    return it != failed_.end() && it->second;
}

}  // namespace ax::platform::xbase
