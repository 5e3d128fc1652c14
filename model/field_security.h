// Per-field access levels of a user group, one setting for adding a record
// and one for editing or showing it. One thread at a time.
#pragma once

#include <cstdint>
#include <memory>

#include "foundation/values/ax_array.h"

class CAXReqBuffer;

// Contexts of a setting.
constexpr int16_t kFieldSecurityAdd = 1;
constexpr int16_t kFieldSecurityEdit = 2;
// Levels.
constexpr int16_t kFieldReadWrite = 0;
constexpr int16_t kFieldReadOnly = 1;
constexpr int16_t kFieldHidden = 2;

// One setting. Wire form: i32 packed field id, i16 context, i16 level.
class CFieldSecurity {
public:
    CFieldSecurity() = default;
    CFieldSecurity(int32_t fieldId, int16_t context, int16_t level)
        : m_fieldId(fieldId), m_context(context), m_level(level) {}
    virtual ~CFieldSecurity();

    void WriteToBuffer(CAXReqBuffer& buffer) const;
    void ReadFromBuffer(CAXReqBuffer& buffer);

    // Owning event definition's record id in the high half (0 for the
    // record's own fields), field number in the low half.
    int32_t m_fieldId = 0;
    int16_t m_context = 0;
    int16_t m_level = 0;
};

// The settings of one group. The list of entries is created on first use; a
// field without an entry is read/write.
// Wire form: i32 count (0 without a list), then per entry a presence byte
// (1 and the entry, or 0 for an empty slot).
class CFieldSecurityList {
public:
    CFieldSecurityList();
    CFieldSecurityList(const CFieldSecurityList&) = delete;
    CFieldSecurityList& operator=(const CFieldSecurityList&) = delete;
    virtual ~CFieldSecurityList();

    // The level of the last matching entry; 0 when there is none.
    int16_t GetFieldSecurity(int32_t fieldId, int16_t context) const;
    bool IsFieldHiddenWhenAdding(int32_t fieldId) const;
    bool IsFieldHidden(int32_t fieldId) const;
    // Level 0 removes the matching entry; another level updates it or appends
    // a new one (creating the list when missing).
    void SetFieldSecurity(int32_t fieldId, int16_t context, int16_t level);

    // Both return true.
    bool WriteToBuffer(CAXReqBuffer& buffer) const;
    // Appends what it reads (the list is not emptied first). A count that
    // the remaining bytes cannot hold reads nothing and answers false.
    bool ReadFromBuffer(CAXReqBuffer& buffer);
    // Deletes every entry; the list stays.
    void DeleteAll();
    // Server side: a new copy through a request buffer; the caller owns it.
    CFieldSecurityList* Clone() const;
    // DeleteAll, then, with a list, this becomes a copy of it through a
    // request buffer.
    void CopyFrom(const CFieldSecurityList* other);
    // 0 without a list.
    int32_t GetCount() const;
    // The entry at a 1-based index; none for an empty slot or a bad index.
    CFieldSecurity* GetAt(int32_t index) const;
    bool HasList() const { return m_list != nullptr; }

private:
    // Index of the last entry with both values, 0 when none.
    int32_t FindLast(int32_t fieldId, int16_t context) const;

    std::unique_ptr<LList> m_list;
};
