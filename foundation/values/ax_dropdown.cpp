/*
 * Keeps the entries of a dropdown and of a list box in parallel lists and moves them to and from a
 * request buffer. An entry's id, its text and, in a list box, its 16-bit state share one 1-based
 * index, so an insert or removal has to touch every list at the same place. The text lists hold
 * raw CAXString pointers that the data object owns and deletes. Inserts pass through InsertEntry,
 * which undoes a half-done insert, while reading appends directly; the field order of
 * WriteToBuffer and ReadFromBuffer has to match.
 */
#include "foundation/values/ax_dropdown.h"

#include <memory>

#include "foundation/values/ax_req_buffer.h"

namespace {

// Smallest wire form of one entry: the id and an empty string's count (plus
// the 16-bit state in a list box). A count that the remaining bytes cannot
// hold is refused before it sizes a loop.
constexpr uint32_t kDropdownEntryBytes = 4 + 4;
constexpr uint32_t kListboxEntryBytes = 4 + 2 + 4;

// Callers ask for the end with -1, the list with its own constant. Other values pass unchanged, so
// the kEndIndex that SortedIndex returns still means the end here.
int32_t ToInsertIndex(int32_t index) {
    return index == -1 ? LArray::kEndIndex : index;
}

CAXString* TextAt(const LList& texts, int32_t index) {
    return static_cast<CAXString*>(texts.GetItemPtrAt(index));
}

// The list stores only pointers, so the strings are deleted first; removing the items alone would
// leak them.
void DeleteTexts(LList& texts) {
    for (int32_t i = texts.GetCount(); i >= 1; --i) delete TextAt(texts, i);
    texts.RemoveItems(static_cast<uint32_t>(texts.GetCount()), 1);
}

// Puts the text at the index of the entry's id; the list owns it from then on.
bool InsertText(LList& texts, int32_t at, std::unique_ptr<CAXString>& text) {
    CAXString* raw = text.get();
    if (texts.InsertItems(1, at, &raw) != at) return false;
    text.release();
    return true;
}

// Where a new text goes: before the first text that is not below it.
int32_t SortedIndex(const LList& texts, const char* text) {
    const int32_t count = texts.GetCount();
    for (int32_t i = 1; i <= count; ++i) {
        const CAXString* existing = TextAt(texts, i);
        // Comparing with >= puts a new text before its equals: with apple and pear stored, Pear
        // gets index 2. The scan stops at the first hit, so the result is in order only if the
        // texts were sorted already.
        if (CompareTextIgnoreCase(existing != nullptr ? existing->GetCString() : nullptr, text) >= 0)
            return i;
    }
    return LArray::kEndIndex;
}

}  // namespace

// ---------------------------------------------------------------------------
// CAXDropdownData

CAXDropdownData::CAXDropdownData() : m_ids(4, 0) {}

CAXDropdownData::~CAXDropdownData() {
    DeleteTexts(m_texts);
}

void CAXDropdownData::Clear() {
    m_selectedIndex = -1;
    m_ids.RemoveItems(static_cast<uint32_t>(m_ids.GetCount()), 1);
    DeleteTexts(m_texts);
}

// Takes ownership of text at once, so the failure paths free it. The id goes in first, and the
// index the list reports places the text; if that fails, the id is taken out again so both lists
// stay equally long. Returns the 1-based index, or 0 on failure.
int32_t CAXDropdownData::InsertEntry(int32_t index, int32_t id, CAXString* text) {
    std::unique_ptr<CAXString> owned(text);
    const int32_t at = m_ids.InsertItems(1, ToInsertIndex(index), &id);
    if (at == 0) return 0;
    if (!InsertText(m_texts, at, owned)) {
        m_ids.RemoveItems(1, at);
        return 0;
    }
    return at;
}

int32_t CAXDropdownData::InsertAt(int32_t index, int32_t id, const char* text) {
    return InsertEntry(index, id, new CAXString(text));
}

int32_t CAXDropdownData::InsertAt(int32_t index, int32_t id, const CAXString& text) {
    return InsertEntry(index, id, new CAXString(text));
}

int32_t CAXDropdownData::AppendText(int32_t id, const CAXString* text) {
    return text != nullptr ? InsertAt(-1, id, *text) : InsertAt(-1, id, "");
}

int32_t CAXDropdownData::InsertSorted(int32_t id, const char* text) {
    return InsertAt(SortedIndex(m_texts, text != nullptr ? text : ""), id, text);
}

int32_t CAXDropdownData::InsertSorted(int32_t id, const CAXString& text) {
    return InsertAt(SortedIndex(m_texts, text.GetCString()), id, text);
}

void CAXDropdownData::RemoveAt(int32_t index) {
    if (!m_ids.ValidateIndex(index)) return;
    // The string has to be deleted before its slot goes, since the slot holds the only pointer to
    // it. Both lists then lose the same index, which keeps ids and texts paired.
    delete TextAt(m_texts, index);
    m_texts.RemoveItems(1, index);
    m_ids.RemoveItems(1, index);
    if (m_selectedIndex == index) m_selectedIndex = -1;
}

bool CAXDropdownData::GetAt(int32_t index, int32_t* id, CAXString* text) const {
    if (!m_ids.ValidateIndex(index)) return false;
    if (id != nullptr) m_ids.GetItemAt(index, id);
    if (text != nullptr) {
        if (const CAXString* entry = TextAt(m_texts, index)) text->AssignString(*entry);
    }
    return true;
}

bool CAXDropdownData::GetIdAt(int32_t index, int32_t* id) const {
    return id != nullptr && m_ids.GetItemAt(index, id);
}

// Gives out the stored pointer, not a copy. The data object still owns the string, so the pointer
// is valid only until RemoveAt, Clear or the destructor deletes it.
bool CAXDropdownData::GetTextPtrAt(int32_t index, CAXString** text) const {
    if (text == nullptr || !m_texts.ValidateIndex(index)) return false;
    *text = TextAt(m_texts, index);
    return true;
}

// Searches from the end, so among duplicates the last entry wins: ids 5, 7, 5 give index 3 for id
// 5. 0 means not found, as indexes start at 1.
int32_t CAXDropdownData::FindId(int32_t id) const {
    for (int32_t i = GetCount(); i >= 1; --i) {
        int32_t entry = 0;
        if (m_ids.GetItemAt(i, &entry) && entry == id) return i;
    }
    return 0;
}

int32_t CAXDropdownData::FindText(const CAXString& text) const {
    for (int32_t i = m_texts.GetCount(); i >= 1; --i) {
        if (CompareStringsIgnoreCase2(TextAt(m_texts, i), &text) == 0) return i;
    }
    return 0;
}

int32_t CAXDropdownData::FindTextC(const char* text) const {
    for (int32_t i = m_texts.GetCount(); i >= 1; --i) {
        const CAXString* entry = TextAt(m_texts, i);
        if (CompareTextIgnoreCase(entry != nullptr ? entry->GetCString() : nullptr, text) == 0) return i;
    }
    return 0;
}

bool CAXDropdownData::GetTextForId(int32_t id, CAXString& text) const {
    const int32_t index = FindId(id);
    if (index == 0) return false;
    GetAt(index, nullptr, &text);
    return true;
}

void CAXDropdownData::ReplaceInTexts(const char* search, const char* replacement) {
    for (int32_t i = 1; i <= m_texts.GetCount(); ++i) {
        if (CAXString* entry = TextAt(m_texts, i)) entry->Replace(search, replacement, 0);
    }
}

// Writes the count, the selected index, then the id and text of each entry. A null object is
// written as the count -1 alone, which sets it apart from an empty one with count 0 and a selected
// index.
bool CAXDropdownData::WriteToBuffer(const CAXDropdownData* data, CAXReqBuffer& buffer) {
    if (data == nullptr) {
        buffer.WriteInt(-1);
        return true;
    }
    const int32_t count = data->m_ids.GetCount();
    buffer.WriteInt(count);
    buffer.WriteInt(data->m_selectedIndex);
    for (int32_t i = 1; i <= count; ++i) {
        int32_t id = 0;
        data->m_ids.GetItemAt(i, &id);
        buffer.WriteInt(id);
        buffer.WriteString(TextAt(data->m_texts, i));
    }
    return true;
}

// A refused count returns before the object is changed. Otherwise entries are appended behind
// those already there, so only a fresh or cleared object ends up with just the buffer's entries.
bool CAXDropdownData::ReadFromBuffer(CAXReqBuffer& buffer) {
    const int32_t count = buffer.ReadInt();
    // The selected index stands between the count and the entries.
    if (!buffer.CountFits(count, kDropdownEntryBytes, 4)) return false;
    m_selectedIndex = buffer.ReadInt();
    for (int32_t i = 0; i < count; ++i) {
        const int32_t id = buffer.ReadInt();
        m_ids.AppendItem(&id);
        auto* text = new CAXString();
        buffer.ReadString(*text);
        m_texts.AppendItem(&text);
    }
    return true;
}

// Copies by writing to a temporary buffer and reading back from just behind its header, so the
// copy gets strings of its own. The caller owns the result.
CAXDropdownData* CAXDropdownData::Clone() const {
    CAXReqBuffer buffer;
    WriteToBuffer(buffer);
    buffer.SetPosition(CAXReqBuffer::kHeaderSize);
    auto* copy = new CAXDropdownData();
    copy->ReadFromBuffer(buffer);
    return copy;
}

// ---------------------------------------------------------------------------
// CAXListboxData

CAXListboxData::CAXListboxData() : m_ids(4, 0), m_states(2, 0) {}

CAXListboxData::~CAXListboxData() {
    DeleteTexts(m_texts);
}

void CAXListboxData::Clear() {
    m_ids.RemoveItems(static_cast<uint32_t>(m_ids.GetCount()), 1);
    m_states.RemoveItems(static_cast<uint32_t>(m_states.GetCount()), 1);
    DeleteTexts(m_texts);
}

// Works as in the dropdown, but with three lists: a failed state insert takes back the id, a
// failed text insert takes back both id and state.
int32_t CAXListboxData::InsertEntry(int32_t index, int32_t id, int16_t state, CAXString* text) {
    std::unique_ptr<CAXString> owned(text);
    const int32_t at = m_ids.InsertItems(1, ToInsertIndex(index), &id);
    if (at == 0) return 0;
    if (m_states.InsertItems(1, at, &state) != at) {
        m_ids.RemoveItems(1, at);
        return 0;
    }
    if (!InsertText(m_texts, at, owned)) {
        m_ids.RemoveItems(1, at);
        m_states.RemoveItems(1, at);
        return 0;
    }
    return at;
}

int32_t CAXListboxData::InsertAt(int32_t index, int32_t id, int16_t state, const char* text) {
    return InsertEntry(index, id, state, new CAXString(text));
}

int32_t CAXListboxData::InsertAt(int32_t index, int32_t id, int16_t state, const CAXString& text) {
    return InsertEntry(index, id, state, new CAXString(text));
}

int32_t CAXListboxData::InsertSorted(int32_t id, int16_t state, const char* text) {
    return InsertAt(SortedIndex(m_texts, text != nullptr ? text : ""), id, state, text);
}

int32_t CAXListboxData::InsertSorted(int32_t id, int16_t state, const CAXString& text) {
    return InsertAt(SortedIndex(m_texts, text.GetCString()), id, state, text);
}

bool CAXListboxData::GetAt(int32_t index, int32_t* id, int16_t* state, CAXString* text) const {
    if (id != nullptr && !m_ids.GetItemAt(index, id)) return false;
    if (state != nullptr && !m_states.GetItemAt(index, state)) return false;
    if (text != nullptr) {
        int32_t at = index;
        if (!m_texts.ValidateIndex(at)) return true;
        if (const CAXString* entry = TextAt(m_texts, at)) text->AssignString(*entry);
    }
    return true;
}

// Without wholeText, search is replaced inside each text. With it, a text changes only if
// CompareText finds it equal to search, and then becomes replacement entirely.
void CAXListboxData::ReplaceInTexts(const char* search, const char* replacement, bool wholeText) {
    for (int32_t i = 1; i <= m_texts.GetCount(); ++i) {
        CAXString* entry = TextAt(m_texts, i);
        if (entry == nullptr) continue;
        if (!wholeText)
            entry->Replace(search, replacement, 0);
        else if (entry->CompareText(search) == 0)
            entry->Assign(replacement);
    }
}

bool CAXListboxData::WriteToBuffer(const CAXListboxData* data, CAXReqBuffer& buffer) {
    if (data == nullptr) {
        buffer.WriteInt(-1);
        return true;
    }
    const int32_t count = data->m_ids.GetCount();
    buffer.WriteInt(count);
    for (int32_t i = 1; i <= count; ++i) {
        int32_t id = 0;
        int16_t state = 0;
        data->m_ids.GetItemAt(i, &id);
        data->m_states.GetItemAt(i, &state);
        buffer.WriteInt(id);
        buffer.WriteShort(state);
        buffer.WriteString(TextAt(data->m_texts, i));
    }
    return true;
}

// Unlike the dropdown form this has no selected index, so CountFits is given no extra bytes, and
// each entry carries its 16-bit state between id and text.
bool CAXListboxData::ReadFromBuffer(CAXReqBuffer& buffer) {
    const int32_t count = buffer.ReadInt();
    if (!buffer.CountFits(count, kListboxEntryBytes)) return false;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t id = buffer.ReadInt();
        const int16_t state = buffer.ReadShort();
        auto* text = new CAXString();
        buffer.ReadString(*text);
        m_ids.AppendItem(&id);
        m_states.AppendItem(&state);
        m_texts.AppendItem(&text);
    }
    return true;
}

// ---------------------------------------------------------------------------
// Request buffer members for the two classes

CAXReqBuffer& CAXReqBuffer::WriteDropdownData(const CAXDropdownData* data) {
    // The static form is called because data may be null, which writes the count -1.
    CAXDropdownData::WriteToBuffer(data, *this);
    return *this;
}

CAXReqBuffer& CAXReqBuffer::WriteListboxData(const CAXListboxData* data) {
    CAXListboxData::WriteToBuffer(data, *this);
    return *this;
}

bool CAXReqBuffer::ReadDropdownData(CAXDropdownData& data) {
    return data.ReadFromBuffer(*this);
}

bool CAXReqBuffer::ReadListboxData(CAXListboxData& data) {
    return data.ReadFromBuffer(*this);
}

// The unique_ptr frees the new object when reading fails, and the caller gets null. On success
// release hands ownership to the caller.
CAXDropdownData* CAXReqBuffer::ReadNewDropdownData() {
    auto data = std::make_unique<CAXDropdownData>();
    return data->ReadFromBuffer(*this) ? data.release() : nullptr;
}

CAXListboxData* CAXReqBuffer::ReadNewListboxData() {
    auto data = std::make_unique<CAXListboxData>();
    return data->ReadFromBuffer(*this) ? data.release() : nullptr;
}
