/*
 * Keeps the custom field values of a record as text and carries them through a request buffer.
 * AddValue is the gate for new values: SetValueText and ReadFromBuffer both go through it, and it
 * keeps one value per field and refuses field id -1. Its result also settles ownership, as a value
 * belongs to the list only once it returns true. The lookups all rest on FindByFieldId, a walk
 * from the first position.
 */
#include "model/custom_value.h"

#include <cctype>
#include <memory>

#include "foundation/values/ax_req_buffer.h"
#include "model/list_items.h"

namespace {

// Base record, field id, string count.
constexpr uint32_t kMinValueBytes = 6 + 4 + 4;

}  // namespace

CCustomValue::CCustomValue() = default;

CCustomValue::CCustomValue(int32_t fieldId, const CAXString& text) : m_fieldId(fieldId), m_text(text) {}

CCustomValue::~CCustomValue() = default;

bool CCustomValue::WriteToBuffer(CAXReqBuffer& buffer) const {
    CItemWithDBRecordId::WriteToBuffer(buffer);
    // The order of base record, field id and text must match ReadFromBuffer, since the fields
    // carry no tags.
    buffer.WriteInt(m_fieldId);
    buffer.WriteString(m_text);
    return true;
}

bool CCustomValue::ReadFromBuffer(CAXReqBuffer& buffer) {
    CItemWithDBRecordId::ReadFromBuffer(buffer);
    m_fieldId = buffer.ReadInt();
    buffer.ReadString(m_text);
    return true;
}

int32_t CCustomValue::GetLong() const {
    const char* text = m_text.GetCString();
    while (std::isspace(static_cast<unsigned char>(*text))) ++text;
    bool negative = false;
    if (*text == '-' || *text == '+') negative = *text++ == '-';
    // The sum is unsigned so that long numbers wrap in a defined way: "4294967296" gives 0. For
    // "-5" the 5 is subtracted from 0, and the cast turns the result into -5.
    uint32_t value = 0;
    while (*text >= '0' && *text <= '9') value = value * 10u + static_cast<uint32_t>(*text++ - '0');
    if (negative) value = 0u - value;
    return static_cast<int32_t>(value);
}

CCustomValueList::CCustomValueList() = default;

CCustomValueList::~CCustomValueList() {
    DeleteAll();
}

CCustomValue* CCustomValueList::GetValue(int32_t index) const {
    return static_cast<CCustomValue*>(GetItemPtrAt(index));
}

CCustomValue* CCustomValueList::FindByFieldId(int32_t fieldId, int32_t* position) const {
    // Cleared first, so a caller sees 0 when nothing is found; real positions start at 1.
    if (position != nullptr) *position = 0;
    for (int32_t i = 1; i <= GetCount(); ++i) {
        CCustomValue* value = GetValue(i);
        if (value != nullptr && value->m_fieldId == fieldId) {
            if (position != nullptr) *position = i;
            return value;
        }
    }
    return nullptr;
}

CCustomValue* CCustomValueList::FindValue(int32_t fieldId, int32_t* position) const {
    return FindByFieldId(fieldId, position);
}

CAXString* CCustomValueList::GetValueString(int32_t fieldId) const {
    CCustomValue* value = FindByFieldId(fieldId);
    // Points into the list's own value, so changes through it edit that value, and it ends when
    // the value is replaced or deleted.
    return value != nullptr ? &value->m_text : nullptr;
}

const char* CCustomValueList::GetValueText(int32_t fieldId) const {
    const CCustomValue* value = FindByFieldId(fieldId);
    // A text that was never set gives null here, unlike one that was set.
    if (value == nullptr || value->m_text.GetData() == nullptr) return nullptr;
    return value->m_text.GetCString();
}

int32_t CCustomValueList::GetValueLong(int32_t fieldId) const {
    const CCustomValue* value = FindByFieldId(fieldId);
    return value != nullptr ? value->GetLong() : 0;
}

int32_t CCustomValueList::GetValueLongOrNone(int32_t fieldId) const {
    const CCustomValue* value = FindByFieldId(fieldId);
    // Here -1 can also be a stored value, just as 0 can in GetValueLong; FindByFieldId tells the
    // cases apart.
    return value != nullptr ? value->GetLong() : -1;
}

bool CCustomValueList::AddValue(CCustomValue* value) {
    if (value == nullptr || value->m_fieldId == -1) return false;
    int32_t position = 0;
    CCustomValue* old = FindByFieldId(value->m_fieldId, &position);
    if (old != nullptr) {
        // The new value takes the old one's place before the old one is deleted, so the list never
        // holds a dead pointer. The value passed in must be a separate object, not one already in
        // the list.
        SetItemAt(position, &value);
        delete old;
        return true;
    }
    return AppendIfNotNull(value);
}

bool CCustomValueList::SetValueText(int32_t fieldId, const CAXString& text) {
    if (CCustomValue* value = FindByFieldId(fieldId)) {
        // An existing value is changed in place, so pointers to it stay good.
        value->m_text = text;
        return true;
    }
    auto value = std::make_unique<CCustomValue>(fieldId, text);
    // For field id -1 AddValue refuses, the unique_ptr frees the new value and the result is
    // false.
    if (!AddValue(value.get())) return false;
    value.release();
    return true;
}

bool CCustomValueList::SetValueLong(int32_t fieldId, int32_t value) {
    CAXString text;
    // -1 is written as "4294967295", which GetLong wraps back to -1.
    text.SetUInt(static_cast<uint32_t>(value));
    return SetValueText(fieldId, text);
}

void CCustomValueList::DeleteAll() {
    RemoveAllItems<CCustomValue>(*this, true);
}

bool CCustomValueList::WriteToBuffer(CAXReqBuffer& buffer) const {
    return WriteRecordsToBuffer(this, buffer);
}

bool CCustomValueList::ReadFromBuffer(CAXReqBuffer& buffer) {
    const int32_t count = buffer.ReadInt();
    // The count is checked before anything is created: at 14 bytes or more for each value, a count
    // of 10 needs at least 140 bytes left.
    if (count == -1 || !buffer.CountFits(count, kMinValueBytes)) return false;
    m_droppedOnRead = 0;
    for (int32_t i = 0; i < count; ++i) {
        auto value = std::make_unique<CCustomValue>();
        // If a field occurs twice, or already has a value in the list, the value read last takes
        // the earlier one's place.
        value->ReadFromBuffer(buffer);
        // A value without a field belongs nowhere: it is dropped here rather
        // than left for the caller to free.
        if (AddValue(value.get()))
            value.release();
        else
            ++m_droppedOnRead;
    }
    return true;
}
