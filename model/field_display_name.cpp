/*
 * Turns label tokens such as %SUMM_L% into the texts a user has chosen for them.
 * CFieldDisplayNameList keeps those texts sorted by key, BuildTermList looks up each row of
 * kLabels in it and fills a CFieldDisplayNameLookupList, and ReplaceTerms then applies that list
 * to a text. A label without a stored name gets an empty term; the built-in default texts are
 * handed out separately by DefaultDisplayText and DefaultDisplayTextPtr. Both lists have a wire
 * form in CAXReqBuffer and count positions from 1.
 */
#include "model/field_display_name.h"

#include <memory>

#include "foundation/values/ax_req_buffer.h"
#include "model/list_items.h"

namespace {

// The pointers refer to string literals, so callers of the lookup functions can keep them for the
// whole run and must not free them.
struct LabelEntry {
    const char* token;
    int32_t key;
    const char* defaultText;
};

// The 28 label tokens in their fixed order, which is also key order.
constexpr LabelEntry kLabels[kLabelCount] = {
    {"%DFUS_L%", 26001, "Defect"},
    {"%DFLS_L%", 26002, "defect"},
    {"%DFUP_L%", 26003, "Defects"},
    {"%DFLP_L%", 26004, "defects"},
    {"%DFUM_L%", 26005, "Defect(s)"},
    {"%DFLM_L%", 26006, "defect(s)"},
    {"%SUMM_L%", 26007, "Summary"},
    {"%TYPE_L%", 26008, "Type"},
    {"%DISP_L%", 26009, "Disposition"},
    {"%PRIO_L%", 26010, "Priority"},
    {"%PROD_L%", 26011, "Product"},
    {"%COMP_L%", 26012, "Component"},
    {"%REFR_L%", 26013, "Reference"},
    {"%SEVR_L%", 26014, "Severity"},
    {"%ENTB_L%", 26015, "Entered by"},
    {"%ENTD_L%", 26016, "Date Entered"},
    {"%STAT_L%", 26017, "Status"},
    {"%FNDB_L%", 26018, "Found by"},
    {"%FNDD_L%", 26019, "Date Found"},
    {"%DATE_L%", 26020, "Date"},
    {"%FNDV_L%", 26021, "Version Found"},
    {"%VERS_L%", 26022, "Version"},
    {"%DESC_L%", 26023, "Description"},
    {"%REPR_L%", 26024, "Reproduced"},
    {"%STEP_L%", 26025, "Steps to Reproduce"},
    {"%TCFG_L%", 26026, "Computer Config"},
    {"%HWSW_L%", 26027, "Other Hardware and Software"},
    {"%CFTB_L%", 26028, "Custom Fields"},
};

// Finds the row by subtraction, not by search: a key two above kFirstLabelKey gives kLabels[2].
// That works only while the keys have no gaps and the rows stay in key order; a moved row would
// answer for another label.
const LabelEntry* FindLabel(int32_t key) {
    if (key < kFirstLabelKey || key > kLastLabelKey) return nullptr;
    return &kLabels[key - kFirstLabelKey];
}

// The labels that also have a %XXXX_LL% token.
bool HasLowerCaseToken(int32_t key) {
    // Covers 8 + 1 + 4 = 13 keys, from SUMM to SEVR, STAT, and from FNDV to REPR. The defect
    // labels are not among them; they have separate rows for lower case, such as %DFLS_L%.
    return (key >= 26007 && key <= 26014) || key == 26017 || (key >= 26021 && key <= 26024);
}

// Key, changed, deleted and an empty text.
constexpr uint32_t kMinDisplayNameBytes = 4 + 1 + 1 + 4;
// Token, text and key with both strings empty.
constexpr uint32_t kMinTermBytes = 4 + 4 + 4;

}  // namespace

// ---------------------------------------------------------------------------
// CFieldDisplayName

CFieldDisplayName::CFieldDisplayName() = default;

// The label key is stored as the record id, which is also what the list sorts and searches by.
CFieldDisplayName::CFieldDisplayName(int32_t key, const char* text) : m_text(text) {
    m_recordId = key;
}

CFieldDisplayName::~CFieldDisplayName() = default;

bool CFieldDisplayName::WriteToBuffer(CAXReqBuffer& buffer) const {
    CItemWithDBRecordId::WriteToBuffer(buffer);
    buffer.WriteString(m_text);
    return true;
}

// Must read in the order WriteToBuffer writes, the base record first and then the text.
bool CFieldDisplayName::ReadFromBuffer(CAXReqBuffer& buffer) {
    CItemWithDBRecordId::ReadFromBuffer(buffer);
    buffer.ReadString(m_text);
    return true;
}

// ---------------------------------------------------------------------------
// CFieldDisplayNameList

CFieldDisplayNameList::CFieldDisplayNameList() = default;

CFieldDisplayNameList::~CFieldDisplayNameList() {
    DeleteAll();
}

void CFieldDisplayNameList::DeleteAll() {
    RemoveAllItems<CFieldDisplayName>(*this, true);
}

int32_t CFieldDisplayNameList::CompareItems(const void* a, const void* b) const {
    const auto* nameA = static_cast<const CFieldDisplayName*>(a);
    const auto* nameB = static_cast<const CFieldDisplayName*>(b);
    // Empty slots sort before names, and two empty slots count as equal.
    if (nameA == nullptr || nameB == nullptr) return nameA == nameB ? 0 : (nameA == nullptr ? -1 : 1);
    return CompareInts(nameA->m_recordId, nameB->m_recordId);
}

CFieldDisplayName* CFieldDisplayNameList::GetItem(int32_t index) const {
    return static_cast<CFieldDisplayName*>(ItemAt(index));
}

// Returns the position of the name, or 0 if it was not added; after a 0 the caller still owns it.
int32_t CFieldDisplayNameList::Add(CFieldDisplayName* name) {
    if (name == nullptr) return 0;
    return InsertSorted(name);
}

bool CFieldDisplayNameList::ReadFromBuffer(CAXReqBuffer& buffer) {
    const int32_t count = buffer.ReadInt();
    // Refuses a count that the rest of the buffer cannot hold before creating any names. At 10
    // bytes or more for each name, a count of 100 needs at least 1000 bytes.
    if (count == -1 || !buffer.CountFits(count, kMinDisplayNameBytes)) return false;
    for (int32_t i = 0; i < count; ++i) {
        auto name = std::make_unique<CFieldDisplayName>();
        name->ReadFromBuffer(buffer);
        // On failure the unique_ptr frees this name, while the names added before it stay in the
        // list.
        if (Add(name.get()) == 0) return false;
        name.release();
    }
    return true;
}

bool CFieldDisplayNameList::WriteToBuffer(CAXReqBuffer& buffer) const {
    return WriteRecordsToBuffer(this, buffer);
}

// Binary search over positions 1 to GetCount(), with low and high both just outside the range
// still open. With five names it starts at 0 and 6 and looks at position 3 first. A name with an
// empty text counts as not found. The result points into the item, so it is valid only while that
// item stays unchanged in the list.
const CAXString* CFieldDisplayNameList::FindText(int32_t key) const {
    const auto wanted = static_cast<uint32_t>(key);
    int32_t low = 0;
    int32_t high = GetCount() + 1;
    while (low < high - 1) {
        const int32_t middle = low + (high - low) / 2;
        const CFieldDisplayName* item = GetItem(middle);
        // An empty slot has no key to tell which half to follow, so the search starts over as a
        // linear scan.
        if (item == nullptr) return ScanForText(key);
        const auto found = static_cast<uint32_t>(item->m_recordId);
        if (wanted == found) return item->m_text.IsEmpty() ? nullptr : &item->m_text;
        if (wanted < found)
            high = middle;
        else
            low = middle;
    }
    return nullptr;
}

// Skips empty slots and does not need sorted items. The first match decides: if its text is empty
// the answer is null, even if the key occurs again.
const CAXString* CFieldDisplayNameList::ScanForText(int32_t key) const {
    for (int32_t i = 1; i <= GetCount(); ++i) {
        const CFieldDisplayName* item = GetItem(i);
        if (item != nullptr && item->m_recordId == key)
            return item->m_text.IsEmpty() ? nullptr : &item->m_text;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// Label table

bool DefaultDisplayText(CAXString& text, int32_t key) {
    const LabelEntry* label = FindLabel(key);
    if (label == nullptr) {
        // The old content is cleared for an unknown key, so a caller that ignores the result does
        // not show a stale label.
        text.Empty();
        return false;
    }
    text.Assign(label->defaultText);
    return true;
}

const char* DefaultDisplayTextPtr(int32_t key) {
    const LabelEntry* label = FindLabel(key);
    return label == nullptr ? nullptr : label->defaultText;
}

const char* TokenForKey(int32_t key) {
    const LabelEntry* label = FindLabel(key);
    return label == nullptr ? nullptr : label->token;
}

// ---------------------------------------------------------------------------
// CFieldDisplayNameLookupList

CFieldDisplayNameLookupList::CFieldDisplayNameLookupList() = default;

CFieldDisplayNameLookupList::~CFieldDisplayNameLookupList() {
    Clear();
}

void CFieldDisplayNameLookupList::Clear() {
    RemoveAllItems<CFieldDisplayNameTerm>(*this, true);
}

const CFieldDisplayNameTerm* CFieldDisplayNameLookupList::GetTerm(int32_t index) const {
    return static_cast<const CFieldDisplayNameTerm*>(ItemAt(index));
}

// Adds at the end without sorting, so terms keep the order in which ReplaceTerms will apply them.
// Returns 0 if the list did not take the term.
int32_t CFieldDisplayNameLookupList::Append(const CAXString& token, const CAXString& text, int32_t key) {
    auto term = std::make_unique<CFieldDisplayNameTerm>();
    term->m_token.AssignString(token);
    term->m_text.AssignString(text);
    term->m_key = key;
    CFieldDisplayNameTerm* raw = term.get();
    const int32_t index = InsertItems(1, kEndIndex, &raw);
    // The list owns the term only after a successful insert; otherwise the unique_ptr frees it.
    if (index != 0) term.release();
    return index;
}

bool CFieldDisplayNameLookupList::WriteToBuffer(CAXReqBuffer& buffer) const {
    // The reader expects exactly this many entries, so the loop must write one for each slot.
    buffer.WriteInt(GetCount());
    for (int32_t i = 1; i <= GetCount(); ++i) {
        const CFieldDisplayNameTerm* term = GetTerm(i);
        if (term == nullptr) {
            // Keep the count true: an empty slot travels as an empty entry.
            buffer.WriteInt(0).WriteInt(0).WriteInt(0);
            continue;
        }
        buffer.WriteString(term->m_token);
        buffer.WriteString(term->m_text);
        buffer.WriteInt(term->m_key);
    }
    return true;
}

bool CFieldDisplayNameLookupList::ReadFromBuffer(CAXReqBuffer& buffer) {
    uint32_t count = 0;
    buffer.ReadInt(count);
    // The count is read unsigned; without the first test a value above INT32_MAX would turn
    // negative in the cast for CountFits.
    if (count > static_cast<uint32_t>(INT32_MAX) ||
        !buffer.CountFits(static_cast<int32_t>(count), kMinTermBytes))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        CAXString token;
        CAXString text;
        buffer.ReadString(token);
        buffer.ReadString(text);
        const int32_t key = buffer.ReadInt();
        if (Append(token, text, key) == 0) return false;
    }
    return true;
}

// Goes through the text once per term, in list order, so a token brought in by one replacement is
// still replaced if its term comes later. A term with an empty text removes its token.
void CFieldDisplayNameLookupList::ReplaceTerms(CAXString& text) const {
    for (int32_t i = 1; i <= GetCount(); ++i) {
        const CFieldDisplayNameTerm* term = GetTerm(i);
        if (term != nullptr) text.Replace(term->m_token.GetCString(), term->m_text.GetCString());
    }
}

// Rebuilds the terms from scratch: 28 labels plus 13 lower-case variants give 41 terms. names may
// be null, and every text is then empty.
void BuildTermList(const CFieldDisplayNameList* names, CFieldDisplayNameLookupList& terms) {
    terms.Clear();
    for (const LabelEntry& label : kLabels) {
        const CAXString* found = names != nullptr ? names->FindText(label.key) : nullptr;
        const CAXString text = found != nullptr ? *found : CAXString();
        terms.Append(CAXString(label.token), text, label.key);
        if (!HasLowerCaseToken(label.key)) continue;
        CAXString lowerToken(label.token);
        // Makes %SUMM_LL% out of %SUMM_L%. The percent sign in the pattern ties it to the end of
        // the token.
        lowerToken.Replace("_L%", "_LL%");
        CAXString lowerText(text);
        lowerText.MakeLower();
        // The variant carries key 0 instead of the label's key, so the key appears on just one
        // term.
        terms.Append(lowerToken, lowerText, 0);
    }
}
