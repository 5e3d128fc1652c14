// The rows of whole desktop defect lists that sessions share: the wire bytes
// of the rows of one list read from one defect snapshot, made once for every
// session that lists the same defects in the same order with the same columns,
// and each session's own row flags laid over them while they are sent. Safe for
// concurrent use.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "foundation/values/ax_block_pool.h"
#include "foundation/values/ax_req_buffer.h"
#include "server/cache/ambrix_db_cache.h"

namespace ax::server::session {

// What the rows' bytes depend on besides the snapshot they are read from.
struct SharedRowsKey {
    // The rows' record ids in order: the defects that the session's filters
    // and rights let through, sorted as it sorts.
    std::shared_ptr<const std::vector<int32_t>> ids;
    std::vector<int32_t> fields;
    int16_t maxTextLength = 0;
    bool versionColumnsAsText = false;
    // Cells such as a defect's open age are counted up to today.
    double day = 0;
    // Ids compared by their contents.
    bool operator==(const SharedRowsKey& other) const;
};

// What a defect row's flags are made of besides the session's rights, read
// from its defect in the snapshot.
struct DefectRowFacts {
    double created = 0;   // the creation date's OrderKey
    double modified = 0;  // the last change's OrderKey
    // The row's assignees are SharedRows::assignees from the end of the row
    // before (0 for the first) to this end.
    uint32_t assigneesEnd = 0;
    uint8_t closed = 0;
    uint8_t withoutNumber = 0;
};

// Rows in their wire form with flags and access bits 0.
struct SharedRows {
    std::unique_ptr<CAXReqBuffer> bytes;  // the rows behind the buffer's 11-byte header
    std::vector<uint32_t> rowStarts;      // where each row begins in those bytes
    std::vector<int32_t> columnKinds;     // the value kind of each column's cells
    uint32_t checksum = 0;                // of the rows' bytes
    // One entry per row, in row order, and the rows' assignees one after the
    // other: each session's flags are laid from these few contiguous bytes
    // instead of each defect's scattered over the heap.
    std::vector<DefectRowFacts> facts;
    std::vector<int32_t> assignees;
    uint32_t Size() const { return bytes ? bytes->GetLength() - CAXReqBuffer::kHeaderSize : 0; }
    const uint8_t* Data() const { return bytes ? bytes->GetData() + CAXReqBuffer::kHeaderSize : nullptr; }
};

// The rows of an equal key read from the same snapshot, made by build when no
// such rows are kept: one caller builds, the others asking meanwhile wait for
// it. Rows read from snapshots no reader holds any more are let go, and only
// the last few are kept. Null when build gives null (or throws, which goes on
// to the caller): the caller then writes its rows itself.
std::shared_ptr<const SharedRows>
GetSharedRows(const std::shared_ptr<const CAmbrixDbCache::DefectSnapshot>& snapshot, SharedRowsKey key,
              const std::function<std::unique_ptr<SharedRows>()>& build);

// How many times rows were built so far, and how many callers found rows
// still being built and waited for them (tests and benchmarks).
uint64_t CountSharedRowBuilds();
uint64_t CountSharedRowWaits();

// A row's flags and access bits for one session.
struct RowBits {
    uint32_t flags = 0;
    uint32_t access = 0;
};

// One session's rows: the shared bytes with its own flags and access bits in
// each row.
class SessionRows : public CAXSplicedBytes {
public:
    // bits: one entry per row of rows.
    SessionRows(std::shared_ptr<const SharedRows> rows, ax::PooledVector<RowBits> bits);
    uint32_t Size() const override;
    uint32_t Checksum() const override;
    void CopyOut(uint32_t offset, uint8_t* out, uint32_t n) const override;

private:
    std::shared_ptr<const SharedRows> m_rows;
    ax::PooledVector<RowBits> m_bits;
    uint32_t m_checksum = 0;
};

}  // namespace ax::server::session
