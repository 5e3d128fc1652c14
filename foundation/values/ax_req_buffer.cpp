/*
 * Builds and reads binary messages in one growable block: a fixed header with format byte,
 * sequence, type and flags, followed by the body. Reads and writes share a single position, and
 * each write makes the message end where it stopped. Large byte runs can be held by reference
 * beside the block until Flatten moves them into place. Reads are checked against the message end
 * and either return false or, in strict mode, throw. Write calls return the buffer itself, so a
 * failed allocation shows only in a length that did not grow.
 */
#include "foundation/values/ax_req_buffer.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "foundation/values/ax_string.h"

namespace {

constexpr uint32_t kInitialBlock = 512;
// The fields are packed without padding: sequence in bytes 1 to 4, type in 5 and 6, flags in 7 to
// 10. They are unaligned, hence the memcpy access further down, which also keeps the host's byte
// order.
constexpr uint32_t kSequenceOffset = 1;
constexpr uint32_t kTypeOffset = 5;
constexpr uint32_t kFlagsOffset = 7;

std::atomic<uint32_t> g_messageSequence{1};

}  // namespace

CAXReqBuffer::CAXReqBuffer() {
    SetSize(kInitialBlock);
    Reset();
}

// The copied references share their immutable bytes with the other buffer; only the block itself
// is duplicated.
CAXReqBuffer::CAXReqBuffer(const CAXReqBuffer& other)
    : CAXBuffer(other), m_strict(other.m_strict), m_keepSplices(other.m_keepSplices),
      m_splices(other.m_splices), m_position(other.m_position), m_end(other.m_end),
      m_growStep(other.m_growStep) {}

CAXReqBuffer& CAXReqBuffer::operator=(const CAXReqBuffer& other) {
    if (this != &other) {
        CopyFrom(other);
        m_strict = other.m_strict;
        m_keepSplices = other.m_keepSplices;
        m_splices = other.m_splices;
        m_position = other.m_position;
        m_end = other.m_end;
        m_growStep = other.m_growStep;
    }
    return *this;
}

CAXReqBuffer::~CAXReqBuffer() = default;

uint32_t CAXReqBuffer::GetLength() const {
    return m_end;
}

// Strict mode, the splice setting and the grow step survive a reset. The block is sized before it
// is zeroed so that the header bytes exist, and the format byte is skipped if that allocation
// failed.
void CAXReqBuffer::Reset() {
    m_splices.clear();
    EnsureSize(kHeaderSize);
    Zero();
    if (HasHeader()) m_block[0] = kFormatByte;
    m_position = kHeaderSize;
    m_end = kHeaderSize;
}

void CAXReqBuffer::StoreHeaderField(uint32_t offset, const void* value, uint32_t n) {
    // Without room for a header the value is dropped silently.
    if (!EnsureSize(kHeaderSize)) return;
    std::memcpy(m_block + offset, value, n);
}

// Fills the value on both paths, so the getters can pass an uninitialised variable.
void CAXReqBuffer::LoadHeaderField(uint32_t offset, void* value, uint32_t n) const {
    if (HasHeader())
        std::memcpy(value, m_block + offset, n);
    else
        std::memset(value, 0, n);
}

void CAXReqBuffer::SetFormatByte(uint8_t format) {
    StoreHeaderField(0, &format, 1);
}

void CAXReqBuffer::SetSequence(uint32_t sequence) {
    StoreHeaderField(kSequenceOffset, &sequence, sizeof sequence);
}

void CAXReqBuffer::SetType(uint16_t type) {
    StoreHeaderField(kTypeOffset, &type, sizeof type);
}

void CAXReqBuffer::SetFlags(uint32_t flags) {
    StoreHeaderField(kFlagsOffset, &flags, sizeof flags);
}

char CAXReqBuffer::GetFormatByte() const {
    // A missing header gives the character '0', not a zero byte as the other getters do.
    return HasHeader() ? static_cast<char>(m_block[0]) : '0';
}

uint32_t CAXReqBuffer::GetSequence() const {
    uint32_t v;
    LoadHeaderField(kSequenceOffset, &v, sizeof v);
    return v;
}

uint16_t CAXReqBuffer::GetType() const {
    uint16_t v;
    LoadHeaderField(kTypeOffset, &v, sizeof v);
    return v;
}

uint32_t CAXReqBuffer::GetFlags() const {
    uint32_t v;
    LoadHeaderField(kFlagsOffset, &v, sizeof v);
    return v;
}

// Before a write of n bytes the block grows by whole grow steps until it is
// strictly larger than position + n.
bool CAXReqBuffer::Grow(uint32_t n) {
    // Summed in 64 bits, so a large n cannot wrap around and pass the size check.
    const uint64_t need = static_cast<uint64_t>(m_position) + n;
    if (need < m_size && m_block) return true;
    const uint64_t step = m_growStep ? m_growStep : 1;
    // With size 512, step 256 and a need of 600 this is 88 / 256 + 1 = 1 step, so 768. The added 1
    // also covers a need equal to the size, which must still grow.
    const uint64_t steps = (need - m_size) / step + 1;
    uint64_t newSize = m_size + steps * step;
    if (newSize > UINT32_MAX) return false;
    // At least a quarter more each time: a message written piece by piece
    // costs a few moves of its bytes, not one per grow step.
    newSize = std::min<uint64_t>(UINT32_MAX, std::max<uint64_t>(newSize, m_size + m_size / 4));
    const uint32_t oldSize = m_size;
    if (!SetSize(static_cast<uint32_t>(newSize))) return false;
    // Never let stale heap bytes reach the wire.
    std::memset(m_block + oldSize, 0, m_size - oldSize);
    return true;
}

// A null source writes n zero bytes. If the block cannot grow, position and end stay as they were.
CAXReqBuffer& CAXReqBuffer::WriteBytes(const void* bytes, uint32_t n) {
    if (!Grow(n)) return *this;
    if (n > 0) {
        if (bytes)
            std::memmove(m_block + m_position, bytes, n);
        else
            std::memset(m_block + m_position, 0, n);
    }
    m_position += n;
    // A write before the end cuts off what followed: with end 40 and position 20, four bytes leave
    // an end of 24.
    m_end = m_position;
    return *this;
}

// Takes only the bytes in the other buffer's own block; references it holds are not carried over.
CAXReqBuffer& CAXReqBuffer::WriteBodyOf(const CAXReqBuffer& other) {
    if (other.GetLength() <= kHeaderSize) return *this;
    return WriteBytes(other.GetData() + kHeaderSize, other.GetLength() - kHeaderSize);
}

CAXReqBuffer& CAXReqBuffer::WriteSpliced(std::shared_ptr<const CAXSplicedBytes> bytes) {
    const uint32_t n = bytes ? bytes->Size() : 0;
    if (n == 0) return *this;
    // A reference is possible only at the end of the message. Position and end do not move, so
    // later writes continue in the block at the recorded offset; everywhere else the bytes are
    // copied in at once.
    if (m_keepSplices && m_position == m_end) {
        m_splices.push_back({m_end, std::move(bytes)});
        return *this;
    }
    if (!Grow(n)) return *this;
    bytes->CopyOut(0, m_block + m_position, n);
    m_position += n;
    m_end = m_position;
    return *this;
}

uint64_t CAXReqBuffer::GetSplicedLength() const {
    uint64_t n = GetLength();
    for (const Splice& splice : m_splices) n += splice.bytes->Size();
    return n;
}

// Checksum is a plain sum over bytes, independent of their position, so the parts can be added in
// any order. Spliced bytes have to be counted by the same rule for the sum to match the flattened
// message.
uint32_t CAXReqBuffer::GetSplicedChecksum() const {
    uint32_t sum = Checksum();
    for (const Splice& splice : m_splices) sum += splice.bytes->Checksum();
    return sum;
}

bool CAXReqBuffer::Flatten() {
    if (m_splices.empty()) return true;
    const uint64_t total = GetSplicedLength();
    // Refusing a total of UINT32_MAX keeps the + 1 from wrapping. On failure the references remain
    // in place and the message is unchanged.
    if (total >= UINT32_MAX || !EnsureSize(static_cast<uint32_t>(total) + 1)) return false;
    // From the last reference back: the own bytes behind each move up by the
    // spliced bytes before them, which then go into the gap.
    uint32_t end = m_end;
    uint64_t shift = total - m_end;
    // Example: 30 own bytes, 5 spliced at 20 and 10 at 25, so shift starts at 15. Bytes 25-29 move
    // to 40 and the ten go to 30; then bytes 20-24 move to 25 and the five go to 20. Working from
    // the front would overwrite own bytes not yet moved.
    for (size_t i = m_splices.size(); i-- > 0;) {
        const Splice& splice = m_splices[i];
        std::memmove(m_block + splice.at + shift, m_block + splice.at, end - splice.at);
        const uint32_t n = splice.bytes->Size();
        shift -= n;
        splice.bytes->CopyOut(0, m_block + splice.at + shift, n);
        end = splice.at;
    }
    m_splices.clear();
    m_end = static_cast<uint32_t>(total);
    m_position = m_end;
    return true;
}

CAXReqBuffer& CAXReqBuffer::WriteCounted(const void* bytes, uint32_t n) {
    // Room for count and bytes is reserved together, so a failed allocation cannot leave a count
    // without its data.
    if (n > UINT32_MAX - 4 || !Grow(n + 4)) return *this;
    WriteInt(static_cast<int32_t>(n));
    return WriteBytes(bytes, n);
}

CAXReqBuffer& CAXReqBuffer::WriteString(const CAXString& value) {
    const uint32_t n = value.IsEmpty() ? 0 : static_cast<uint32_t>(value.GetLength());
    return WriteCounted(value.GetCString(), n);
}

CAXReqBuffer& CAXReqBuffer::WriteString(const CAXString* value) {
    // Written like an empty string, so a reader cannot tell null from empty.
    if (!value) return WriteInt(0);
    return WriteString(*value);
}

CAXReqBuffer& CAXReqBuffer::WriteText(const char* text) {
    const size_t n = text ? std::strlen(text) : 0;
    if (n > UINT32_MAX - 4) return *this;
    return WriteCounted(text, static_cast<uint32_t>(n));
}

// Common exit for failed reads: the target is zeroed before strict mode throws the int 1, so no
// stale data remains in either mode.
bool CAXReqBuffer::ShortRead(void* target, uint32_t n) {
    if (target && n > 0) std::memset(target, 0, n);
    if (m_strict) throw 1;
    return false;
}

bool CAXReqBuffer::ReadBytes(void* target, uint32_t n) {
    // A failed read does not move the position. Reading zero bytes with a null target is allowed.
    if (static_cast<uint64_t>(m_position) + n > m_end || m_end > m_size || (n > 0 && !target))
        return ShortRead(target, n);
    if (n > 0) std::memcpy(target, m_block + m_position, n);
    m_position += n;
    return true;
}

bool CAXReqBuffer::ReadByte(bool& value) {
    uint8_t b = 0;
    bool ok = ReadBytes(&b, 1);
    value = b != 0;
    return ok;
}

// On success the position stands on the first counted byte. A count of 100 with 10 bytes left
// fails, with the position already behind the count.
bool CAXReqBuffer::ReadBoundedCount(uint32_t& count) {
    count = 0;
    if (!ReadBytes(&count, sizeof count)) return false;
    // The count is never trusted beyond the bytes that remain.
    if (count > GetRemaining()) return ShortRead(nullptr, 0);
    return true;
}

bool CAXReqBuffer::ReadString(CAXString& value) {
    // Emptied first, so that every failure (strict mode's raise included)
    // leaves the empty string.
    value.Assign(nullptr, 0);
    uint32_t count = 0;
    if (!ReadBoundedCount(count)) return false;
    if (count == 0) return true;
    if (count > CAXString::kMaxLength) return ShortRead(nullptr, 0);
    // A failed assignment returns false without raising, even in strict mode, and the position
    // stays at the string's first byte.
    if (!value.Assign(reinterpret_cast<const char*>(m_block + m_position), static_cast<int32_t>(count)))
        return false;
    m_position += count;
    return true;
}

bool CAXReqBuffer::ReadStringInBlock(CAXString& value, uint8_t* (*place)(void* context, uint32_t bytes),
                                     void* context) {
    value.Assign(nullptr, 0);
    uint32_t count = 0;
    if (!ReadBoundedCount(count)) return false;
    if (count == 0) return true;
    if (count > CAXString::kMaxLength) return ShortRead(nullptr, 0);
    // The callback runs only for a non-empty string that passed both length checks, so empty or
    // damaged input takes no block from it.
    uint8_t* block = place(context, count + 2);
    if (!block) return ShortRead(nullptr, 0);
    if (!value.AssignInBlock(block, count + 2, reinterpret_cast<const char*>(m_block + m_position),
                             static_cast<int32_t>(count)))
        return false;
    m_position += count;
    return true;
}

bool CAXReqBuffer::ReadCounted(CAXBuffer& target) {
    // Freed first, so a zero count or a failed read leaves the target without old contents.
    target.Free();
    uint32_t count = 0;
    if (!ReadBoundedCount(count)) return false;
    if (count == 0) return true;
    if (!target.SetSize(count)) return false;
    std::memcpy(target.GetData(), m_block + m_position, count);
    m_position += count;
    return true;
}

// Counts the bytes whose lowest bit is set: 1, 2, 3 give 2. Changes to the other seven bits go
// unnoticed.
uint32_t CAXReqBuffer::Checksum() const {
    if (!m_block) return 0;
    const uint32_t n = m_end < m_size ? m_end : m_size;
    uint32_t sum = 0;
    for (uint32_t i = 0; i < n; ++i) sum += m_block[i] & 1u;
    return sum;
}

// Compares header and body in the block, so messages that differ only in sequence are unequal.
// Position, modes and held references are not considered.
bool CAXReqBuffer::Equals(const CAXReqBuffer& other) const {
    if (m_end != other.m_end) return false;
    if (m_end == 0) return true;
    if (!m_block || !other.m_block || m_end > m_size || other.m_end > other.m_size) return false;
    return std::memcmp(m_block, other.m_block, m_end) == 0;
}

uint32_t CAXReqBuffer::LoadMessage(const CAXBuffer& block) {
    return LoadMessage(block.GetData(), block.GetSize());
}

// Returns the size, or 0 on failure. A wrong format byte also gives 0, but by then the block
// already holds the new bytes.
uint32_t CAXReqBuffer::LoadMessage(const void* bytes, uint32_t size) {
    if (!bytes || size < kHeaderSize) return 0;
    m_splices.clear();
    // Passing the buffer's own block adopts bytes already placed there without a copy, provided
    // size fits in it.
    if (bytes != m_block) {
        // Copy first: the source may lie inside our own block.
        auto* copy = static_cast<uint8_t*>(std::malloc(size));
        if (!copy) return 0;
        std::memcpy(copy, bytes, size);
        Attach(copy, size);
    } else if (size > m_size) {
        return 0;
    }
    m_end = size;
    m_position = kHeaderSize;
    return m_block[0] == kFormatByte ? size : 0;
}

void CAXReqBuffer::SetPosition(uint32_t position) {
    // Positions beyond the end are clamped to it; smaller ones are taken as given, even inside the
    // header.
    m_position = position > m_end ? m_end : position;
}

uint32_t NextMessageSequence() {
    // fetch_add returns the value before the increment, so the first caller gets 1 and concurrent
    // callers get different numbers until the counter wraps.
    return g_messageSequence.fetch_add(1);
}

uint16_t GetClientProtocolVersion(uint16_t clientKind) {
    // Kinds 1 to 24 are all listed, and any other gives 0, which no listed kind uses. Versions do
    // not rise with the kind: 23 has 25472 but 24 has 25440.
    switch (clientKind) {
        case 1: return 25463;
        case 2:
        case 4:
        case 11:
        case 20: return 25456;
        case 3:
        case 19: return 25608;
        case 5:
        case 6:
        case 7:
        case 8:
        case 9: return 25394;
        case 10:
        case 24: return 25440;
        case 12:
        case 17:
        case 18:
        case 21: return 25457;
        case 13:
        case 14:
        case 15: return 25443;
        case 16: return 25410;
        case 22: return 25461;
        case 23: return 25472;
        default: return 0;
    }
}
