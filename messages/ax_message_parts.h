// Field helpers shared by the message families of this folder: optional
// objects behind a presence byte, drop-downs and record lists that travel as
// the count -1 when missing, id arrays. Every read bounds what it reads by the
// bytes that remain (the objects' own reads do, and counts read here are
// checked with CountFits). One thread at a time per message.
#pragma once

#include <cstdint>

#include "messages/ax_logon_messages.h"
#include "messages/ax_message_fields.h"
#include "foundation/values/ax_array.h"
#include "foundation/values/ax_dropdown.h"
#include "foundation/values/ax_req_buffer.h"
#include "foundation/values/ax_string_list.h"
#include "model/record_list.h"

namespace axmsg {

// Presence byte, then the object's own write when there is one.
template <class T>
void WriteOptional(CAXReqBuffer& buffer, const AXOwnedObject<T>& holder) {
    buffer.WriteByte(holder.object != nullptr ? 1 : 0);
    if (holder.object != nullptr) holder.object->WriteToBuffer(buffer);
}

// Presence byte; when 1 a new object from make() is owned and read. Returns
// the object's read result (true for an absent object).
template <class T, class Make>
bool ReadOptional(CAXReqBuffer& buffer, AXOwnedObject<T>& holder, Make make) {
    holder.Drop();
    if (buffer.ReadByte() == 0) return true;
    holder.object = make();
    holder.owns = 1;
    return holder.object != nullptr && holder.object->ReadFromBuffer(buffer);
}

template <class T>
bool ReadOptional(CAXReqBuffer& buffer, AXOwnedObject<T>& holder) {
    return ReadOptional(buffer, holder, [] { return new T(); });
}

// A drop-down or list box that travels as the count -1 when missing.
inline void WriteDropdown(CAXReqBuffer& buffer, const AXOwnedObject<CAXDropdownData>& holder) {
    buffer.WriteDropdownData(holder.object);
}
inline void WriteListbox(CAXReqBuffer& buffer, const AXOwnedObject<CAXListboxData>& holder) {
    buffer.WriteListboxData(holder.object);
}

// Count -1 reads as none; any other count must fit the remaining bytes
// (false refuses the body). A body that ends before the count reads as none.
template <class T>
bool ReadCountedObject(CAXReqBuffer& buffer, AXOwnedObject<T>& holder) {
    holder.Drop();
    if (buffer.GetRemaining() < 4) {
        buffer.ReadInt();
        return true;
    }
    if (AXPeekInt(buffer) == -1) {
        buffer.ReadInt();
        return true;
    }
    holder.object = new T();
    holder.owns = 1;
    return holder.object->ReadFromBuffer(buffer);
}
inline bool ReadDropdown(CAXReqBuffer& buffer, AXOwnedObject<CAXDropdownData>& holder) {
    return ReadCountedObject(buffer, holder);
}
inline bool ReadListbox(CAXReqBuffer& buffer, AXOwnedObject<CAXListboxData>& holder) {
    return ReadCountedObject(buffer, holder);
}

// A list window's contents; the count -1 when missing.
inline void WriteRecordList(CAXReqBuffer& buffer, const AXOwnedObject<CAXRecordList>& holder) {
    buffer.WriteRecordList(holder.object);
}
inline bool ReadRecordList(CAXReqBuffer& buffer, AXOwnedObject<CAXRecordList>& holder) {
    return ReadCountedObject(buffer, holder);
}

// An id array that is always present.
inline void WriteIds(CAXReqBuffer& buffer, const CAdvDynamicArray& ids) {
    ids.WriteToBuffer(buffer);
}
// False refuses the body (an item size or count the body cannot hold); a body
// that ends before the array leaves it empty.
inline bool ReadIds(CAXReqBuffer& buffer, CAdvDynamicArray& ids) {
    if (buffer.GetRemaining() == 0) return true;
    return ids.ReadFromBuffer(buffer);
}

// A string list that is always present (count, then the strings).
inline bool ReadStrings(CAXReqBuffer& buffer, CAXStringList& list) {
    list.DeleteAll();
    if (buffer.GetRemaining() == 0) return true;
    return list.ReadFromBuffer(buffer);
}

}  // namespace axmsg

// A request without fields of its own: its body is the session id alone.
class CAXRequestWithoutFields : public CAXRequest {
public:
    bool Reset() override { return true; }
    bool Prepare() override { return true; }
    bool Write(CAXReqBuffer&) override { return true; }
    bool Read(CAXReqBuffer&) override { return true; }

protected:
    explicit CAXRequestWithoutFields(uint16_t type) : CAXRequest(type) {}
};

// A request with fields whose Prepare has nothing to do.
class CAXRequestWithFields : public CAXRequest {
public:
    bool Prepare() override { return true; }

protected:
    explicit CAXRequestWithFields(uint16_t type) : CAXRequest(type) {}
};
