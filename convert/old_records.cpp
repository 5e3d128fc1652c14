/*
 * Holds what the old formats store until it is converted: assignment rules per defect action,
 * custom field definitions, field defaults, mail and filter settings, and packed attachment
 * records. The lists keep raw pointers that they own, count from 1, and delete their items before
 * dropping the slots. Records that travel through a request buffer are written and read field by
 * field in one fixed order. Attachment records instead come from a byte range through a reader
 * that checks the remaining length before each read. The helpers at the end renumber custom
 * fields, merge and sort rights, and clear dates.
 */
#include "convert/old_records.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/values/ax_req_buffer.h"
#include "model/attachment.h"
#include "model/record_kinds.h"

// ---------------------------------------------------------------- CAssignRule

CAssignRule::CAssignRule() = default;
CAssignRule::~CAssignRule() = default;

// The order of the writes is the format: ReadFromBuffer takes the fields back in the same
// sequence, base record first. A field added to one must go to the same place in the other.
bool CAssignRule::WriteToBuffer(CAXReqBuffer& buffer) const {
    CItemWithDBRecordId::WriteToBuffer(buffer);
    buffer.WriteString(m_name);
    buffer.WriteInt(m_filterId);
    buffer.WriteInt(m_userId);
    buffer.WriteByte(m_disabled != 0 ? 1 : 0);
    buffer.WriteInt(m_assignType);
    buffer.WriteInt(m_defectAction);
    buffer.WriteInt(m_order);
    return true;
}

// Reading stops at the first field that fails, and the members after it keep their earlier values.
// A caller that gets false therefore holds a partly filled rule.
bool CAssignRule::ReadFromBuffer(CAXReqBuffer& buffer) {
    uint8_t disabled = 0;
    bool ok = CItemWithDBRecordId::ReadFromBuffer(buffer) && buffer.ReadString(m_name) &&
              buffer.ReadInt(m_filterId) && buffer.ReadInt(m_userId) && buffer.ReadByte(disabled) &&
              buffer.ReadInt(m_assignType) && buffer.ReadInt(m_defectAction) && buffer.ReadInt(m_order);
    // Set even when reading failed; if the chain stopped before this byte, the rule counts as
    // enabled. A byte other than 1 also reads as enabled.
    m_disabled = disabled == 1 ? 1 : 0;
    return ok;
}

// ---------------------------------------------------------------- CAssignRuleList

CAssignRuleList::~CAssignRuleList() {
    Clear();
}

// Sorts rules by their order number. The casts are unchecked, so nothing but CAssignRule pointers
// may be put in this list.
int32_t CAssignRuleList::CompareItems(const void* a, const void* b) const {
    return CompareInts(static_cast<const CAssignRule*>(a)->m_order, static_cast<const CAssignRule*>(b)->m_order);
}

void CAssignRuleList::Clear() {
    for (int32_t i = GetCount(); i >= 1; --i) delete GetRule(i);
    // The slots still hold pointers to deleted rules until this call removes them all, starting at
    // position 1. Nothing may read the list in between.
    RemoveItems(static_cast<uint32_t>(GetCount()), 1);
    delete m_defaultRule;
    m_defaultRule = nullptr;
    m_hasDefault = false;
}

// On true the list owns the rule and deletes it in Clear. On false, for null or when a default is
// already set, ownership stays with the caller. Replacing a default takes a Clear first, which
// also deletes the ordered rules.
bool CAssignRuleList::SetDefaultRule(CAssignRule* rule) {
    if (rule == nullptr || m_hasDefault) return false;
    m_defaultRule = rule;
    m_hasDefault = true;
    return true;
}

// ---------------------------------------------------------------- CDefectActionRules

CDefectActionRules::CDefectActionRules() {
    // Each action gets a list even if it has no rules, so GetList returns null only for an action
    // out of range.
    for (auto& list : m_lists) list = std::make_unique<CAssignRuleList>();
}

CDefectActionRules::~CDefectActionRules() {
    // Empties all lists before any is released. The destructor of each list calls Clear again,
    // which then finds nothing left to delete.
    for (auto& list : m_lists) list->Clear();
    for (int32_t i = kActionCount; i > 0; --i) m_lists[i - 1].reset();
}

// Actions count from 0, unlike the positions inside the lists, so kActionCount itself is already
// out of range.
CAssignRuleList* CDefectActionRules::GetList(int32_t action) {
    return action >= 0 && action < kActionCount ? m_lists[action].get() : nullptr;
}

// ---------------------------------------------------------------- custom fields

CCustomFieldDefinitionBase::CCustomFieldDefinitionBase() = default;
CCustomFieldDefinitionBase::~CCustomFieldDefinitionBase() = default;

bool CCustomFieldDefinitionBase::WriteToBuffer(CAXReqBuffer& buffer) const {
    CItemWithDBRecordId::WriteToBuffer(buffer);
    buffer.WriteShort(m_position);
    buffer.WriteString(m_fieldName);
    buffer.WriteShort(m_controlType);
    buffer.WriteShort(m_controlOptions);
    buffer.WriteShort(m_maxSize);
    return true;
}

bool CCustomFieldDefinitionBase::ReadFromBuffer(CAXReqBuffer& buffer) {
    return CItemWithDBRecordId::ReadFromBuffer(buffer) && buffer.ReadShort(m_position) &&
           buffer.ReadString(m_fieldName) && buffer.ReadShort(m_controlType) &&
           buffer.ReadShort(m_controlOptions) && buffer.ReadShort(m_maxSize);
}

CCustomFieldDefinitionEditObj::CCustomFieldDefinitionEditObj() : m_items(kRecordKindDefect, 0) {}
CCustomFieldDefinitionEditObj::~CCustomFieldDefinitionEditObj() = default;

// The base fields go first and the items follow; ReadFromBuffer relies on that and does not try
// the items when the base part fails.
bool CCustomFieldDefinitionEditObj::WriteToBuffer(CAXReqBuffer& buffer) const {
    CCustomFieldDefinitionBase::WriteToBuffer(buffer);
    return m_items.WriteToBuffer(buffer);
}

bool CCustomFieldDefinitionEditObj::ReadFromBuffer(CAXReqBuffer& buffer) {
    return CCustomFieldDefinitionBase::ReadFromBuffer(buffer) && m_items.ReadFromBuffer(buffer);
}

CCustomFieldDefinitionEditObjList::~CCustomFieldDefinitionEditObjList() {
    DeleteAll();
}

// Keeps definitions in the order of their position, not of their record id, which is why FindById
// has to search from the front.
int32_t CCustomFieldDefinitionEditObjList::CompareItems(const void* a, const void* b) const {
    return CompareInts(static_cast<const CCustomFieldDefinitionEditObj*>(a)->m_position,
                       static_cast<const CCustomFieldDefinitionEditObj*>(b)->m_position);
}

CCustomFieldDefinitionEditObj* CCustomFieldDefinitionEditObjList::FindById(int32_t recordId) const {
    for (int32_t i = 1; i <= GetCount(); ++i)
        if (CCustomFieldDefinitionEditObj* definition = GetDefinition(i);
            definition != nullptr && definition->m_recordId == recordId)
            return definition;
    return nullptr;
}

// The list owns its definitions, so pointers obtained from FindById or GetDefinition are invalid
// after this.
void CCustomFieldDefinitionEditObjList::DeleteAll() {
    for (int32_t i = GetCount(); i >= 1; --i) delete GetDefinition(i);
    RemoveItems(static_cast<uint32_t>(GetCount()), 1);
}

// ---------------------------------------------------------------- CAXFieldDefaultList

CAXFieldDefaultList::~CAXFieldDefaultList() {
    Clear();
}

// The inner list is created by the first SetDefault and dropped by Clear. Until then the count is
// 0 and GetAt gives null.
int32_t CAXFieldDefaultList::GetCount() const {
    return m_list ? m_list->GetCount() : 0;
}

const CAXFieldDefault* CAXFieldDefaultList::GetAt(int32_t index) const {
    return m_list ? static_cast<const CAXFieldDefault*>(m_list->GetItemPtrAt(index)) : nullptr;
}

// Updates the entry of a field that is already listed and appends one otherwise, so a field occurs
// at most once. Setting field 4 twice leaves one entry with the second set of values.
void CAXFieldDefaultList::SetDefault(int32_t field, uint8_t required, uint8_t allowDefault, int32_t value) {
    for (int32_t i = GetCount(); i >= 1; --i) {
        auto* entry = static_cast<CAXFieldDefault*>(m_list->GetItemPtrAt(i));
        if (entry != nullptr && entry->m_field == field) {
            entry->m_required = required;
            entry->m_allowDefault = allowDefault;
            entry->m_value = value;
            return;
        }
    }
    if (!m_list) m_list = std::make_unique<LList>();
    auto* entry = new CAXFieldDefault{field, required, allowDefault, value};
    // If the list did not take the entry, nobody else owns it, so it is freed here.
    if (!m_list->AppendIfNotNull(entry)) delete entry;
}

// Replaces whatever was set before with the standard table, in table order. The columns are field,
// required, default allowed and value: {2, 1, 0, -4} makes field 2 required without allowing a
// default. The entries that allow no default all carry -4.
void CAXFieldDefaultList::SetStandardDefaults() {
    static const CAXFieldDefault kStandard[] = {
        {2, 1, 0, -4},  {4, 1, 1, 0},  {3, 0, 1, 0},   {25, 0, 0, -4}, {28, 1, 1, -2}, {43, 0, 1, 0},  {5, 0, 1, 0},
        {24, 0, 1, 0},  {33, 0, 1, 0}, {27, 0, 1, 1},  {55, 0, 0, -4}, {9, 1, 1, -2},  {8, 0, 1, 1},   {12, 0, 1, 0},
        {54, 0, 0, -4}, {11, 0, 1, 0}, {58, 0, 0, -4}, {13, 0, 1, -3}, {64, 0, 0, -4},
    };
    Clear();
    for (const CAXFieldDefault& entry : kStandard)
        SetDefault(entry.m_field, entry.m_required, entry.m_allowDefault, entry.m_value);
}

void CAXFieldDefaultList::Clear() {
    if (!m_list) return;
    for (int32_t i = m_list->GetCount(); i >= 1; --i)
        delete static_cast<CAXFieldDefault*>(m_list->GetItemPtrAt(i));
    m_list.reset();
}

// ---------------------------------------------------------------- display settings

int32_t CConversionUserDisplaySettings::SetSettingFromText(const char* code, const CAXString& text) {
    struct Flag {
        const char* code;
        uint32_t bit;
    };
    static const Flag kFlags[] = {
        {"MLAS", 0x1},       {"MLMS", 0x2},       {"MLND", 0x10},      {"MLMA", 0x20},      {"MLAA", 0x40},
        {"MLDN", 0x80},      {"MLED", 0x1000},    {"MLMC", 0x2000},    {"MLAC", 0x4000},    {"MLCM", 0x8000},
        {"MLSC", 0x10000},   {"MLDA", 0x20000},   {"MLDC", 0x40000},   {"MLMR", 0x1000000}, {"MLNR", 0x2000000},
    };
    // Result 1 means the code is null or unknown and nothing was changed.
    if (code == nullptr) return 1;
    // For a known flag or filter code the result is 3 when the text is empty and 0 otherwise. An
    // empty text is thus reported, though the flags are still updated from it.
    const int32_t result = text.IsEmpty() ? 3 : 0;
    const char first = text.GetAt(0);
    for (const Flag& flag : kFlags) {
        if (std::strcmp(code, flag.code) != 0) continue;
        // MLCM is stored the other way round: "0" sets bit 0x8000 and "1" clears it. The other
        // flags are set by "1" and cleared by anything else.
        const bool set = std::strcmp(code, "MLCM") == 0 ? first == '0' : first == '1';
        if (set)
            m_mailFlags |= flag.bit;
        else
            m_mailFlags &= ~flag.bit;
        return result;
    }
    int32_t* number = nullptr;
    if (std::strcmp(code, "FILS") == 0) number = &m_assignFilter;
    if (std::strcmp(code, "FILA") == 0) number = &m_addFilter;
    if (std::strcmp(code, "FILC") == 0) number = &m_changeFilter;
    if (number != nullptr) {
        // An empty text leaves the filter as it was, unlike the flags above, and the result is
        // still 3.
        if (!text.IsEmpty()) *number = text.ToInt();
        return result;
    }
    if (std::strcmp(code, "TZOF") == 0) return SetFieldFromTag(AXFourCC("TZOF"), text);
    if (std::strcmp(code, "TZOP") == 0) return SetFieldFromTag(AXFourCC("TZOP"), text);
    return 1;
}

// ---------------------------------------------------------------- old attachments

namespace {

// A big-endian reader over a byte range; every read fails past the end.
class BigEndianStream {
public:
    // A null pointer is given length 0, so each read fails before it touches the bytes.
    BigEndianStream(const uint8_t* bytes, size_t length) : m_bytes(bytes), m_length(bytes ? length : 0) {}
    bool ReadU16(uint16_t& value) {
        // The position does not pass the length, so this subtraction cannot wrap below zero. The
        // other reads check in the same way and move on only after the check.
        if (m_length - m_pos < 2) return false;
        value = static_cast<uint16_t>((m_bytes[m_pos] << 8) | m_bytes[m_pos + 1]);
        m_pos += 2;
        return true;
    }
    bool ReadU32(uint32_t& value) {
        if (m_length - m_pos < 4) return false;
        // The bytes are widened to unsigned before the shift, since a byte of 0x80 or more shifted
        // by 24 would overflow a signed int. The bytes 00 00 01 02 give 258.
        value = (static_cast<uint32_t>(m_bytes[m_pos]) << 24) | (static_cast<uint32_t>(m_bytes[m_pos + 1]) << 16) |
                (static_cast<uint32_t>(m_bytes[m_pos + 2]) << 8) | m_bytes[m_pos + 3];
        m_pos += 4;
        return true;
    }
    // One count byte and that many characters; a NUL reads as a blank.
    bool ReadCountedText(CAXString& text) {
        if (m_length - m_pos < 1) return false;
        const size_t count = m_bytes[m_pos++];
        // The count byte is already consumed when this fails, so the stream is not back at the
        // start of the text; the caller has to give up on the record. A count of 0 is valid and
        // gives an empty text.
        if (m_length - m_pos < count) return false;
        std::string chars(reinterpret_cast<const char*>(m_bytes + m_pos), count);
        for (char& c : chars)
            if (c == '\0') c = ' ';
        text.Assign(chars.c_str(), static_cast<int32_t>(count));
        m_pos += count;
        return true;
    }

private:
    const uint8_t* m_bytes;
    size_t m_length;
    size_t m_pos = 0;
};

// Seconds since 1 January 1904; 0 and 0xFFFFFFFF mean no date.
void SetOldDate(CNVBaseDateTime& date, uint32_t seconds) {
    // Clearing first means that a value without a date also removes an older date from the object.
    date.Clear();
    if (seconds == 0 || seconds == 0xFFFFFFFFu) return;
    date.Set(1904, 1, 1, 0, 0, 0);
    // For example, 86400 seconds give 2 January 1904 at midnight.
    date.AddSeconds(seconds);
}

}  // namespace

// Reads into locals and copies them to the attachment only after the whole record has been read.
// The working text and the names are the exception: they may already have changed when the result
// is false.
bool ReadOldAttachmentRecord(CFileAttachment& attachment, const uint8_t* bytes, size_t length) {
    attachment.m_workingText.Empty();
    BigEndianStream stream(bytes, length);
    uint16_t version = 0, type = 0, flag = 0;
    uint32_t typeCode = 0, creator = 0, created = 0, modified = 0, size = 0, id = 0;
    if (!stream.ReadU16(version) || (version != 1 && version != 2)) return false;
    if (!stream.ReadU16(type) || !stream.ReadU16(flag) || !stream.ReadCountedText(attachment.m_fileName) ||
        !stream.ReadU32(typeCode) || !stream.ReadU32(creator) || !stream.ReadU32(created) ||
        !stream.ReadU32(modified) || !stream.ReadU32(size) || !stream.ReadU32(id))
        return false;
    // Version 2 is version 1 with the archived name added at the end, so for version 1 the
    // attachment keeps the archived name it had.
    if (version == 2 && !stream.ReadCountedText(attachment.m_archivedName)) return false;
    attachment.m_type = static_cast<int16_t>(type);
    attachment.m_compressed = flag != 0 ? 1 : 0;
    attachment.m_fileType = static_cast<int32_t>(typeCode);
    attachment.m_creator = static_cast<int32_t>(creator);
    SetOldDate(attachment.m_dateCreated, created);
    SetOldDate(attachment.m_dateModified, modified);
    attachment.m_fileSize = static_cast<int32_t>(size);
    attachment.m_recordId = static_cast<int32_t>(id);
    return true;
}

// ---------------------------------------------------------------- small helpers

bool ConvertOldCustomFieldNumber(int32_t oldNumber, int32_t& out, bool digitForm) {
    // Set before the check, so a number that is no custom field comes back unchanged together with
    // false.
    out = oldNumber;
    // Both forms lead to the same digit: the character '3' (51 - 48) and the number 203 (203 -
    // 200) give 3 and so field 57. The results run from 54 to 63; 210 gives 10 and is refused.
    const int32_t digit = oldNumber - (digitForm ? '0' : 200);
    if (digit < 0 || digit > 9) return false;
    out = 54 + digit;
    return true;
}

// Counts the values that AppendValue reports as added. This function does not look for duplicates
// itself; SortRightsUnique removes them.
int32_t AddRights(CAdvDynamicArray& rights, const CAdvDynamicArray& add) {
    int32_t added = 0;
    for (int32_t i = 1; i <= add.GetCount(); ++i)
        if (rights.AppendValue(add.GetValueAt(i)) != 0) ++added;
    return added;
}

void SortRightsUnique(CAdvDynamicArray& rights) {
    std::vector<int32_t> values;
    values.reserve(static_cast<size_t>(rights.GetCount()));
    for (int32_t i = 1; i <= rights.GetCount(); ++i) values.push_back(rights.GetValueAt(i));
    std::sort(values.begin(), values.end());
    // std::unique only drops equal neighbours, so the sort has to come first: 5, 2, 5 becomes 2,
    // 5, 5 and then 2, 5.
    values.erase(std::unique(values.begin(), values.end()), values.end());
    rights.RemoveItems(static_cast<uint32_t>(rights.GetCount()), 1);
    for (int32_t value : values) rights.AppendValue(value);
}

// The result is false whether or not the date was cleared, so it tells the caller nothing about
// the date.
bool ClearDateUnless(CNVBaseDateTime& date, bool keep) {
    if (!keep) date.Clear();
    return false;
}
