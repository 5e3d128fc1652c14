#include "server/session/shared_list_rows.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <mutex>

namespace ax::server::session {

namespace {

// A handful of lists covers the orders and filters a team mostly uses; each
// kept list of a large project costs megabytes.
constexpr size_t kKeptLists = 4;
// Where a row's flags and its access bits lie behind its start (the record id before them).
constexpr uint32_t kFlagsAt = 4;
constexpr uint32_t kBitsBytes = 8;

struct Entry {
    std::weak_ptr<const CAmbrixDbCache::DefectSnapshot> snapshot;
    const CAmbrixDbCache::DefectSnapshot* snapshotAddress = nullptr;
    SharedRowsKey key;
    std::shared_future<std::shared_ptr<const SharedRows>> rows;
};

std::mutex g_mutex;
std::vector<Entry> g_entries;  // oldest first
std::atomic<uint64_t> g_builds{0};
std::atomic<uint64_t> g_waits{0};

// The low bits of a value's four bytes as EncodeBits lays them out, as the
// frame checksum counts them: the product sums the four 0-or-1 bytes into its
// top byte (the library's bit count is a call on a CPU not known to have one).
uint32_t LowBitsOf(uint32_t value) {
    return ((value & 0x01010101u) * 0x01010101u) >> 24;
}

void EncodeBits(const RowBits& bits, uint8_t out[kBitsBytes]) {
    std::memcpy(out, &bits.flags, 4);
    std::memcpy(out + 4, &bits.access, 4);
}

}  // namespace

bool SharedRowsKey::operator==(const SharedRowsKey& other) const {
    if (fields != other.fields || maxTextLength != other.maxTextLength ||
        versionColumnsAsText != other.versionColumnsAsText || day != other.day)
        return false;
    if (ids == other.ids) return true;
    return ids && other.ids && *ids == *other.ids;
}

std::shared_ptr<const SharedRows>
GetSharedRows(const std::shared_ptr<const CAmbrixDbCache::DefectSnapshot>& snapshot, SharedRowsKey key,
              const std::function<std::unique_ptr<SharedRows>()>& build) {
    if (!snapshot || !key.ids) return nullptr;
    std::promise<std::shared_ptr<const SharedRows>> made;
    std::shared_future<std::shared_ptr<const SharedRows>> kept;
    {
        std::lock_guard<std::mutex> hold(g_mutex);
        std::erase_if(g_entries, [](const Entry& entry) { return entry.snapshot.expired(); });
        for (const Entry& entry : g_entries) {
            // A live weak pointer to this address is this very snapshot.
            if (entry.snapshotAddress == snapshot.get() && !entry.snapshot.expired() && entry.key == key) {
                kept = entry.rows;
                break;
            }
        }
        if (!kept.valid()) {
            if (g_entries.size() >= kKeptLists) g_entries.erase(g_entries.begin());
            g_entries.push_back({snapshot, snapshot.get(), key, made.get_future().share()});
        }
    }
    if (kept.valid()) {
        if (kept.wait_for(std::chrono::seconds(0)) != std::future_status::ready) g_waits.fetch_add(1);
        return kept.get();
    }
    auto forget = [&] {
        std::lock_guard<std::mutex> hold(g_mutex);
        std::erase_if(g_entries, [&](const Entry& entry) {
            return entry.snapshotAddress == snapshot.get() && entry.key == key;
        });
    };
    std::shared_ptr<const SharedRows> rows;
    try {
        rows = build();
    } catch (...) {
        made.set_value(nullptr);
        forget();
        throw;
    }
    g_builds.fetch_add(1);
    made.set_value(rows);
    if (!rows) forget();
    return rows;
}

uint64_t CountSharedRowBuilds() {
    return g_builds.load();
}

uint64_t CountSharedRowWaits() {
    return g_waits.load();
}

SessionRows::SessionRows(std::shared_ptr<const SharedRows> rows, ax::PooledVector<RowBits> bits)
    : m_rows(std::move(rows)), m_bits(std::move(bits)) {
    m_bits.resize(m_rows->rowStarts.size());
    // The shared rows hold zeros where the bits go: their own count and the bits' add up.
    m_checksum = m_rows->checksum;
    for (const RowBits& bits : m_bits) m_checksum += LowBitsOf(bits.flags) + LowBitsOf(bits.access);
}

uint32_t SessionRows::Size() const {
    return m_rows->Size();
}

uint32_t SessionRows::Checksum() const {
    return m_checksum;
}

void SessionRows::CopyOut(uint32_t offset, uint8_t* out, uint32_t n) const {
    std::memcpy(out, m_rows->Data() + offset, n);
    const std::vector<uint32_t>& starts = m_rows->rowStarts;
    const uint64_t end = static_cast<uint64_t>(offset) + n;
    // The first row whose bits may reach into the piece: the last that starts at or before it.
    auto at = std::upper_bound(starts.begin(), starts.end(), offset);
    size_t r = at == starts.begin() ? 0 : static_cast<size_t>(at - starts.begin()) - 1;
    uint8_t encoded[kBitsBytes];
    for (; r < starts.size() && starts[r] + kFlagsAt < end; ++r) {
        const uint64_t from = starts[r] + kFlagsAt;
        const uint64_t to = from + kBitsBytes;
        if (to <= offset) continue;
        EncodeBits(m_bits[r], encoded);
        const uint64_t copyFrom = std::max<uint64_t>(from, offset);
        const uint64_t copyTo = std::min<uint64_t>(to, end);
        std::memcpy(out + (copyFrom - offset), encoded + (copyFrom - from), copyTo - copyFrom);
    }
}

}  // namespace ax::server::session
