// CAXReqBuffer, the byte image of one message: the 11-byte header, then the
// fields in wire order, each read bounded by the bytes that remain. One thread
// at a time.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "foundation/values/ax_buffer.h"

class CAXDropdownData;
class CAXListboxData;
class CAXRecordList;
class CAXString;
class CItemToTrackList;
class CNVBaseDateTime;

// Message header flags.
constexpr uint32_t kAXMsgResponse = 0x1;
constexpr uint32_t kAXMsgPrepared = 0x2;
constexpr uint32_t kAXMsgStatusNotice = 0x4;
constexpr uint32_t kAXMsgFilePayload = 0x10;
constexpr uint32_t kAXMsgSubMessages = 0x20;
constexpr uint32_t kAXMsgCompressionAllowed = 0x40;
constexpr uint32_t kAXMsgNotificationsWaiting = 0x100;
constexpr uint32_t kAXMsgLookupChanged = 0x200;
constexpr uint32_t kAXMsgError = 0x80000000u;

// Bytes that many messages carry alike, made once and shared: a message's
// buffer may hold them as a reference (CAXReqBuffer::WriteSpliced) that only
// the sending socket turns into bytes, piece by piece, so that a large answer
// is never copied whole once more per receiver. Safe for concurrent use once
// made (every operation is const).
class CAXSplicedBytes {
public:
    virtual ~CAXSplicedBytes() = default;
    virtual uint32_t Size() const = 0;
    // What CAXReqBuffer::Checksum counts over these bytes as CopyOut gives them.
    virtual uint32_t Checksum() const = 0;
    // Copies the n bytes from offset into out; offset + n never exceeds Size().
    virtual void CopyOut(uint32_t offset, uint8_t* out, uint32_t n) const = 0;
};

// The byte image of one message: an 11-byte header (format byte "g", u32
// sequence, u16 type, u32 flags; little-endian, no padding) followed by the
// body. One position serves writing and reading; every write sets the end
// (the message length) to the position behind it.
//
// Reads never look past the end. A short read fills its target with zeros
// (or the empty string), leaves the position where it was and returns false;
// the message's read then goes on with the next field, so a body that was cut
// short reads its missing fields as 0 and empty.
class CAXReqBuffer : public CAXBuffer {
public:
    static constexpr uint32_t kHeaderSize = 11;
    static constexpr uint8_t kFormatByte = 'g';

    CAXReqBuffer();
    CAXReqBuffer(const CAXReqBuffer& other);
    CAXReqBuffer& operator=(const CAXReqBuffer& other);
    ~CAXReqBuffer() override;

    // The number of valid bytes (the end).
    virtual uint32_t GetLength() const;
    // Zero-filled header with format "g" and type 0; position and end 11.
    virtual void Reset();

    // --- header (the block grows to 11 bytes first; position and end stay)
    void SetFormatByte(uint8_t format);
    void SetSequence(uint32_t sequence);
    void SetType(uint16_t type);
    void SetFlags(uint32_t flags);
    // '0' when the block holds fewer than 11 bytes.
    char GetFormatByte() const;
    // 0 when the block holds fewer than 11 bytes.
    uint32_t GetSequence() const;
    uint16_t GetType() const;
    uint32_t GetFlags() const;

    // --- writes at the position (chainable)
    CAXReqBuffer& WriteBytes(const void* bytes, uint32_t n);
    // u32 n, then the bytes.
    CAXReqBuffer& WriteCounted(const void* bytes, uint32_t n);
    // What another buffer holds behind its header (its body as written), as bytes.
    CAXReqBuffer& WriteBodyOf(const CAXReqBuffer& other);
    CAXReqBuffer& WriteByte(uint8_t value) { return WriteValue(value); }
    CAXReqBuffer& WriteShort(int16_t value) { return WriteValue(value); }
    CAXReqBuffer& WriteInt(int32_t value) { return WriteValue(value); }
    CAXReqBuffer& WriteInt64(int64_t value) { return WriteValue(value); }
    CAXReqBuffer& WriteDouble(double value) { return WriteValue(value); }
    // u32 character count, then the characters (no zero); empty: count 0.
    CAXReqBuffer& WriteString(const CAXString& value);
    CAXReqBuffer& WriteString(const CAXString* value);
    // The same form with count = strlen; null: count 0.
    CAXReqBuffer& WriteText(const char* text);
    // Through the value's own write operation.
    CAXReqBuffer& WriteDateTime(const CNVBaseDateTime& value);

    // --- reads at the position; false for a short read. The value forms
    // return the value (0 for a short read).
    uint8_t ReadByte() { return ReadValue<uint8_t>(); }
    int16_t ReadShort() { return ReadValue<int16_t>(); }
    int32_t ReadInt() { return ReadValue<int32_t>(); }
    int64_t ReadInt64() { return ReadValue<int64_t>(); }
    double ReadDouble() { return ReadValue<double>(); }
    bool ReadBytes(void* target, uint32_t n);
    bool ReadByte(uint8_t& value) { return ReadFixed(value); }
    bool ReadByte(int8_t& value) { return ReadFixed(value); }
    bool ReadByte(char& value) { return ReadFixed(value); }
    bool ReadByte(bool& value);  // any non-zero byte is true
    bool ReadShort(int16_t& value) { return ReadFixed(value); }
    bool ReadShort(uint16_t& value) { return ReadFixed(value); }
    bool ReadInt(int32_t& value) { return ReadFixed(value); }
    bool ReadInt(uint32_t& value) { return ReadFixed(value); }
    bool ReadInt64(int64_t& value) { return ReadFixed(value); }
    bool ReadInt64(uint64_t& value) { return ReadFixed(value); }
    bool ReadDouble(double& value) { return ReadFixed(value); }
    // Empty for a short count or when count bytes do not remain (the
    // position then stays behind the count).
    bool ReadString(CAXString& value);
    // ReadString with the characters in a block that place(context, bytes)
    // hands out and that outlives the string (an arena's,
    // CAXString::AssignInBlock); a null block reads as a short read.
    bool ReadStringInBlock(CAXString& value, uint8_t* (*place)(void* context, uint32_t bytes), void* context);
    // The counterpart of WriteCounted: the block of target becomes exactly the
    // counted bytes. A count that exceeds the bytes that remain is refused.
    bool ReadCounted(CAXBuffer& target);
    // Through the value's own read operation.
    bool ReadDateTime(CNVBaseDateTime& value);

    // --- choice-control data (defined in ax_dropdown.cpp); a missing object
    // writes the count -1. The reads give the object's read result; the
    // ReadNew forms deliver null when the read fails.
    CAXReqBuffer& WriteDropdownData(const CAXDropdownData* data);
    CAXReqBuffer& WriteListboxData(const CAXListboxData* data);
    bool ReadDropdownData(CAXDropdownData& data);
    bool ReadListboxData(CAXListboxData& data);
    CAXDropdownData* ReadNewDropdownData();
    CAXListboxData* ReadNewListboxData();

    // The session lookup's list of filters (defined in model/ beside the
    // filter lists): count -1 for none; a list of defect filters in its brief
    // form (kind 'fltb', each filter without its rows); any other list in its
    // own form.
    CAXReqBuffer& WriteFilterList(const CItemToTrackList* list);

    // A list window's contents (defined in model/ beside the record list):
    // count -1 for none. The read gives a new list the caller owns, or null
    // when no list was sent or it could not be read.
    CAXReqBuffer& WriteRecordList(const CAXRecordList* list);
    CAXRecordList* ReadNewRecordList();

    // --- shared bytes (see CAXSplicedBytes)
    // A reference to shared bytes at the end: where splices are kept and
    // nothing follows the position, only the reference is kept (the bytes
    // go in between the buffer's own bytes before and after it when the
    // socket sends them); otherwise the bytes are copied in at once.
    CAXReqBuffer& WriteSpliced(std::shared_ptr<const CAXSplicedBytes> bytes);
    // Whether WriteSpliced keeps references (off unless set).
    void KeepSplices(bool keep) { m_keepSplices = keep; }
    struct Splice {
        uint32_t at = 0;  // the own bytes before it
        std::shared_ptr<const CAXSplicedBytes> bytes;
    };
    const std::vector<Splice>& GetSplices() const { return m_splices; }
    // The message's whole length and checksum, spliced bytes included.
    uint64_t GetSplicedLength() const;
    uint32_t GetSplicedChecksum() const;
    // Copies every kept reference's bytes into place; afterwards the buffer
    // holds the whole message and reads as any other. False (references
    // kept) when the whole would not fit in 32 bits or memory ran out.
    bool Flatten();

    // The frame checksum: how many of the first end bytes have their lowest bit set.
    uint32_t Checksum() const;
    // Same number of valid bytes and the same bytes.
    bool Equals(const CAXReqBuffer& other) const;
    // Takes a received message: fewer than 11 bytes are not taken (0);
    // otherwise the bytes are copied, end = size, position = 11, and the
    // result is the size, or 0 when the format byte is not "g".
    uint32_t LoadMessage(const CAXBuffer& block);
    uint32_t LoadMessage(const void* bytes, uint32_t size);

    uint32_t GetPosition() const { return m_position; }
    // Clamped to the end.
    void SetPosition(uint32_t position);
    uint32_t GetRemaining() const { return m_end > m_position ? m_end - m_position : 0; }
    // Whether count items of at least itemBytes each, after extraBytes, can
    // stand in the remaining bytes; false for a negative count. A count read
    // from the wire is checked so before it sizes a loop or an allocation.
    bool CountFits(int32_t count, uint32_t itemBytes, uint32_t extraBytes = 0) const {
        return count >= 0 && static_cast<uint64_t>(count) * itemBytes + extraBytes <= GetRemaining();
    }
    uint32_t GetGrowStep() const { return m_growStep; }
    void SetGrowStep(uint32_t step) { m_growStep = step; }
    // In strict mode a short read throws the int 1 after answering as usual.
    bool IsStrict() const { return m_strict; }
    void SetStrict(bool strict) { m_strict = strict; }

private:
    // The value read, 0 for a short read.
    template <typename T>
    T ReadValue() {
        T value{};
        ReadFixed(value);
        return value;
    }
    // Values of a fixed size, the commonest reads and writes of a message,
    // are copied here in place (a copy of a known size is a move of a
    // register); what the fast way cannot do goes the long way.
    template <typename T>
    bool ReadFixed(T& value) {
        if (m_end <= m_size && m_position <= m_end && m_end - m_position >= sizeof(T)) {
            std::memcpy(&value, m_block + m_position, sizeof(T));
            m_position += sizeof(T);
            return true;
        }
        return ReadBytes(&value, sizeof(T));
    }
    template <typename T>
    CAXReqBuffer& WriteValue(T value) {
        // Strictly below the block's end, as Grow keeps it.
        if (m_block != nullptr && m_position < m_size && m_size - m_position > sizeof(T)) {
            std::memcpy(m_block + m_position, &value, sizeof(T));
            m_position += sizeof(T);
            m_end = m_position;
            return *this;
        }
        return WriteBytes(&value, sizeof(T));
    }
    // A 32-bit count that the remaining bytes hold; false as a short read otherwise.
    bool ReadBoundedCount(uint32_t& count);
    bool Grow(uint32_t n);
    bool ShortRead(void* target, uint32_t n);
    bool HasHeader() const { return m_block && m_size >= kHeaderSize; }
    void StoreHeaderField(uint32_t offset, const void* value, uint32_t n);
    void LoadHeaderField(uint32_t offset, void* value, uint32_t n) const;

    bool m_strict = false;
    bool m_keepSplices = false;
    std::vector<Splice> m_splices;
    uint32_t m_position = 0;
    uint32_t m_end = 0;
    uint32_t m_growStep = 1024;
};

// The process-wide message counter: returns it and then increments it. Starts at 1.
uint32_t NextMessageSequence();

// The protocol number a client of that kind sends in its Connect request; 0
// for a kind the protocol does not know.
uint16_t GetClientProtocolVersion(uint16_t clientKind);
