// Field walkers shared by the message families: a class lists its fields once
// in a Fields(io) member template, and the same list writes them (with
// AXFieldWriter) and reads them back (with AXFieldReader), so the two
// directions cannot drift apart. One thread at a time per walker.
#pragma once

#include <cstdint>
#include <type_traits>

#include "messages/ax_logon_messages.h"
#include "foundation/protocol/ax_request.h"
#include "foundation/values/ax_array.h"
#include "foundation/values/ax_dropdown.h"
#include "foundation/values/ax_req_buffer.h"
#include "foundation/values/ax_string.h"
#include "foundation/values/ax_string_list.h"
#include "model/record_kinds.h"
#include "model/record_list.h"

// The four bytes of a value in the opposite order: the form in which a few
// requests carry four-letter codes so that the letters stand in reading order.
constexpr int32_t AXReverseBytes(int32_t value) {
    const uint32_t v = static_cast<uint32_t>(value);
    return static_cast<int32_t>((v >> 24) | ((v >> 8) & 0xff00u) | ((v << 8) & 0xff0000u) | (v << 24));
}

// Four-letter tags of value lists that travel with their bytes reversed (the
// letters in reading order): append one, and take one back as the program
// uses it. GetTaggedValue is false for an index outside the list.
inline void AXAddTaggedValue(CAXDropdownData& values, int32_t tag, const char* text) {
    values.InsertAt(-1, AXReverseBytes(tag), text);
}
inline bool AXGetTaggedValue(const CAXDropdownData& values, int32_t index, int32_t& tag, CAXString& text) {
    int32_t id = 0;
    if (!values.GetAt(index, &id, &text)) return false;
    tag = AXReverseBytes(id);
    return true;
}

// Writes every field in order; Ok() is always true (a writer cannot refuse).
class AXFieldWriter {
public:
    static constexpr bool kReading = false;
    explicit AXFieldWriter(CAXReqBuffer& buffer) : m_buffer(buffer) {}
    CAXReqBuffer& Buffer() { return m_buffer; }
    bool Ok() const { return m_ok; }

    // The fields of a base class, through its own Write.
    template <class Base, class Self>
    void BaseFields(Self& self) {
        m_ok = self.Base::Write(m_buffer) && m_ok;
    }
    void U8(uint8_t& value) { m_buffer.WriteByte(value); }
    // A flag: written as 1 for any non-zero value.
    void Flag(uint8_t& value) { m_buffer.WriteByte(value != 0 ? 1 : 0); }
    void I16(int16_t& value) { m_buffer.WriteShort(value); }
    void I32(int32_t& value) { m_buffer.WriteInt(value); }
    void Str(CAXString& value) { m_buffer.WriteString(value); }
    void Ids(CAdvDynamicArray& value) { value.WriteToBuffer(m_buffer); }
    void Strings(CAXStringList& value) { value.WriteToBuffer(m_buffer); }
    void Dropdown(CAXDropdownData& value) { value.WriteToBuffer(m_buffer); }
    void Listbox(CAXListboxData& value) { value.WriteToBuffer(m_buffer); }
    // Possibly absent: count -1 for none.
    void Dropdown(AXOwnedObject<CAXDropdownData>& holder) { m_buffer.WriteDropdownData(holder.object); }
    void Listbox(AXOwnedObject<CAXListboxData>& holder) { m_buffer.WriteListboxData(holder.object); }
    void RecordList(AXOwnedObject<CAXRecordList>& holder) { m_buffer.WriteRecordList(holder.object); }
    // A presence byte, then the object through its own WriteToBuffer.
    template <class T>
    void Optional(AXOwnedObject<T>& holder) {
        OptionalWith(holder, [&](T& object) { object.WriteToBuffer(m_buffer); });
    }
    // The same, written and read by the given operations (Create only reads).
    template <class T, class WriteFn, class ReadFn, class CreateFn>
    void OptionalCustom(AXOwnedObject<T>& holder, WriteFn write, ReadFn, CreateFn) {
        OptionalWith(holder, write);
    }
    // A list of 32-bit ids behind a presence byte and a count; presence 0
    // for a missing or empty list.
    void IdList(AXOwnedObject<CAdvDynamicArray>& holder) {
        const CAdvDynamicArray* list = holder.object;
        const int32_t count = list != nullptr ? list->GetCount() : 0;
        m_buffer.WriteByte(count > 0 ? 1 : 0);
        if (count <= 0) return;
        m_buffer.WriteInt(count);
        for (int32_t i = 1; i <= count; ++i) m_buffer.WriteInt(list->GetValueAt(i));
    }
    // A counted list of 32-bit ids without a presence byte (count 0 for none).
    void CountedIds(AXOwnedObject<CAdvDynamicArray>& holder) {
        const CAdvDynamicArray* list = holder.object;
        const int32_t count = list != nullptr ? list->GetCount() : 0;
        m_buffer.WriteInt(count);
        for (int32_t i = 1; i <= count; ++i) m_buffer.WriteInt(list->GetValueAt(i));
    }
    // A part with its own write and read operations.
    template <class WriteFn, class ReadFn>
    void Custom(WriteFn write, ReadFn) {
        write();
    }
    void Fail() { m_ok = false; }

private:
    template <class T, class WriteFn>
    void OptionalWith(AXOwnedObject<T>& holder, WriteFn write) {
        m_buffer.WriteByte(holder.object != nullptr ? 1 : 0);
        if (holder.object != nullptr) write(*holder.object);
    }

    CAXReqBuffer& m_buffer;
    bool m_ok = true;
};

// Reads every field in order. A cut-short body reads its missing numbers and
// strings as 0 and empty; Ok() turns false only when an object or list that
// the body announces cannot be read whole (its count exceeds what remains).
class AXFieldReader {
public:
    static constexpr bool kReading = true;
    explicit AXFieldReader(CAXReqBuffer& buffer) : m_buffer(buffer) {}
    CAXReqBuffer& Buffer() { return m_buffer; }
    bool Ok() const { return m_ok; }

    template <class Base, class Self>
    void BaseFields(Self& self) {
        if (m_ok) m_ok = self.Base::Read(m_buffer);
    }
    void U8(uint8_t& value) {
        value = 0;
        m_buffer.ReadByte(value);
    }
    void Flag(uint8_t& value) {
        U8(value);
        value = value != 0 ? 1 : 0;
    }
    void I16(int16_t& value) {
        value = 0;
        m_buffer.ReadShort(value);
    }
    void I32(int32_t& value) {
        value = 0;
        m_buffer.ReadInt(value);
    }
    void Str(CAXString& value) { m_buffer.ReadString(value); }
    void Ids(CAdvDynamicArray& value) {
        if (m_ok && m_buffer.GetRemaining() > 0) m_ok = value.ReadFromBuffer(m_buffer);
    }
    void Strings(CAXStringList& value) {
        value.DeleteAll();
        if (m_ok && m_buffer.GetRemaining() > 0) m_ok = value.ReadFromBuffer(m_buffer);
    }
    void Dropdown(CAXDropdownData& value) {
        value.Clear();
        if (!m_ok || IsMissingList()) return;
        m_ok = value.ReadFromBuffer(m_buffer);
    }
    void Listbox(CAXListboxData& value) {
        value.Clear();
        if (!m_ok || IsMissingList()) return;
        m_ok = value.ReadFromBuffer(m_buffer);
    }
    void Dropdown(AXOwnedObject<CAXDropdownData>& holder) { CountedObject(holder); }
    void Listbox(AXOwnedObject<CAXListboxData>& holder) { CountedObject(holder); }
    void RecordList(AXOwnedObject<CAXRecordList>& holder) {
        holder.Drop();
        if (!m_ok || IsMissingList()) return;
        holder.object = m_buffer.ReadNewRecordList();
        if (holder.object == nullptr) m_ok = false;
    }
    template <class T>
    void Optional(AXOwnedObject<T>& holder) {
        OptionalCustom(
            holder, nullptr, [&](T& object) { return object.ReadFromBuffer(m_buffer); },
            [] { return new T(); });
    }
    // create gives the object to read into, or null to refuse the body (a
    // kind that has no class).
    template <class T, class WriteFn, class ReadFn, class CreateFn>
    void OptionalCustom(AXOwnedObject<T>& holder, WriteFn, ReadFn read, CreateFn create) {
        holder.Drop();
        if (!m_ok) return;
        uint8_t present = 0;
        m_buffer.ReadByte(present);
        if (present == 0) return;
        T* object = create();
        if (object == nullptr) {
            m_ok = false;
            return;
        }
        holder.object = object;
        holder.owns = 1;
        m_ok = read(*object);
    }
    void IdList(AXOwnedObject<CAdvDynamicArray>& holder) {
        holder.Drop();
        if (!m_ok) return;
        uint8_t present = 0;
        m_buffer.ReadByte(present);
        if (present != 0) ReadIds(holder, false);
    }
    // The count-0 list reads back as none.
    void CountedIds(AXOwnedObject<CAdvDynamicArray>& holder) {
        holder.Drop();
        if (m_ok) ReadIds(holder, true);
    }
    template <class WriteFn, class ReadFn>
    void Custom(WriteFn, ReadFn read) {
        if (m_ok) m_ok = read();
    }
    void Fail() { m_ok = false; }

private:
    bool IsMissingList() {
        const uint32_t start = m_buffer.GetPosition();
        int32_t count = 0;
        if (!m_buffer.ReadInt(count)) return true;  // cut short: nothing more to read
        if (count == -1) return true;
        m_buffer.SetPosition(start);
        return false;
    }
    template <class T>
    void CountedObject(AXOwnedObject<T>& holder) {
        holder.Drop();
        if (!m_ok || IsMissingList()) return;
        holder.object = new T();
        holder.owns = 1;
        m_ok = holder.object->ReadFromBuffer(m_buffer);
    }
    void ReadIds(AXOwnedObject<CAdvDynamicArray>& holder, bool zeroIsNone) {
        int32_t count = 0;
        m_buffer.ReadInt(count);
        if (!m_buffer.CountFits(count, 4)) {
            m_ok = false;
            return;
        }
        if (count == 0 && zeroIsNone) return;
        holder.object = new CAdvDynamicArray();
        holder.owns = 1;
        for (int32_t i = 0; i < count; ++i) holder.object->AppendValue(m_buffer.ReadInt());
    }

    CAXReqBuffer& m_buffer;
    bool m_ok = true;
};

// The next 32-bit value without moving on; 0 when fewer than 4 bytes remain.
inline int32_t AXPeekInt(CAXReqBuffer& buffer) {
    const uint32_t start = buffer.GetPosition();
    const int32_t value = buffer.ReadInt();
    buffer.SetPosition(start);
    return value;
}

// An object that is always there and whose read appends: emptied first.
template <class IO, class T>
void AXClearedObject(IO& io, T& object) {
    CAXReqBuffer& buffer = io.Buffer();
    io.Custom([&] { object.WriteToBuffer(buffer); },
              [&] {
                  object.Clear();
                  return object.ReadFromBuffer(buffer);
              });
}

// An optional workflow whose own form starts with its record kind: the
// reader makes a W only for the defect kind; a workflow of any other kind,
// for which it has no class, is none and its bytes stay unread (so it must be
// the last item of a body). active: written in the active form (only active
// states and events), which the full read takes back.
template <class IO, class W>
void AXOptionalWorkflow(IO& io, AXOwnedObject<W>& holder, bool active, int32_t defectKind) {
    CAXReqBuffer& buffer = io.Buffer();
    io.Custom(
        [&] {
            buffer.WriteByte(holder.object != nullptr ? 1 : 0);
            if (holder.object == nullptr) return;
            if (active)
                holder.object->WriteActiveToBuffer(buffer);
            else
                holder.object->WriteToBuffer(buffer);
        },
        [&] {
            holder.Drop();
            uint8_t present = 0;
            buffer.ReadByte(present);
            if (present == 0 || AXPeekInt(buffer) != defectKind) return true;
            holder.object = new W();
            holder.owns = 1;
            return holder.object->ReadFromBuffer(buffer);
        });
}

// Write and Read of a class that lists its fields in a member template
// Fields(io); used by the AX_FIELDS macro below.
template <class M>
bool AXWriteFields(M& message, CAXReqBuffer& buffer) {
    AXFieldWriter writer(buffer);
    message.Fields(writer);
    return writer.Ok();
}
template <class M>
bool AXReadFields(M& message, CAXReqBuffer& buffer) {
    AXFieldReader reader(buffer);
    message.Fields(reader);
    return reader.Ok();
}

// In a class body: declares Write, Read and the field list.
#define AX_DECLARE_FIELDS                                                                                    \
    bool Write(CAXReqBuffer& buffer) override;                                                               \
    bool Read(CAXReqBuffer& buffer) override;                                                                \
    template <class IO>                                                                                      \
    void Fields(IO& io)

// In the source: defines Write and Read of the class and opens its field
// list, whose body follows the macro.
#define AX_FIELDS(Class)                                                                                     \
    bool Class::Write(CAXReqBuffer& buffer) {                                                                \
        return AXWriteFields(*this, buffer);                                                                 \
    }                                                                                                        \
    bool Class::Read(CAXReqBuffer& buffer) {                                                                 \
        return AXReadFields(*this, buffer);                                                                  \
    }                                                                                                        \
    template <class IO>                                                                                      \
    void Class::Fields(IO& io)

// The same for a response whose body has no response prefix: an error
// response (the header's error flag) is the response prefix alone, so that
// a refusal reaches the client with the status and text it reads.
#define AX_FIELDS_WITHOUT_PREFIX(Class)                                                                      \
    bool Class::Write(CAXReqBuffer& buffer) {                                                                \
        if (HasFlags(CAXRequest::kFlagError)) return CAXRequestResponse::Write(buffer);                      \
        return AXWriteFields(*this, buffer);                                                                 \
    }                                                                                                        \
    bool Class::Read(CAXReqBuffer& buffer) {                                                                 \
        if (HasFlags(CAXRequest::kFlagError)) return CAXRequestResponse::Read(buffer);                       \
        return AXReadFields(*this, buffer);                                                                  \
    }                                                                                                        \
    template <class IO>                                                                                      \
    void Class::Fields(IO& io)

// A request without fields of its own.
#define AX_EMPTY_REQUEST(Class, TypeId)                                                                      \
    class Class : public CAXRequest {                                                                        \
    public:                                                                                                  \
        Class() : CAXRequest(TypeId) {}                                                                      \
        bool Reset() override { return true; }                                                               \
        bool Prepare() override { return true; }                                                             \
        bool Write(CAXReqBuffer&) override { return true; }                                                  \
        bool Read(CAXReqBuffer&) override { return true; }                                                   \
    }
