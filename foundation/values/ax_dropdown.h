// The contents of drop-down and list-box controls as the model fills them and
// the protocol carries them. One thread at a time.
#pragma once

#include <cstdint>

#include "foundation/values/ax_array.h"
#include "foundation/values/ax_string.h"

class CAXReqBuffer;

// The contents of a single-choice control: value ids, their texts and the
// selected entry, carried from the code that knows the choices to the code
// that shows them. Entries are 1-based (id i, text i); the object owns the
// texts. The two lists always have the same count.
class CAXDropdownData {
public:
    CAXDropdownData();
    CAXDropdownData(const CAXDropdownData&) = delete;
    CAXDropdownData& operator=(const CAXDropdownData&) = delete;
    virtual ~CAXDropdownData();

    int32_t GetCount() const { return m_ids.GetCount(); }
    // 1-based; -1 (and 0, the not-found answer of FindId) select nothing.
    int32_t GetSelectedIndex() const { return m_selectedIndex; }
    void SetSelectedIndex(int32_t index) { m_selectedIndex = index; }

    // Selected index -1, every entry removed.
    void Clear();
    // Inserts the id and a copy of the text at the 1-based index (-1 appends;
    // like every insert, an index past the end appends). Returns the index at
    // which the entry now stands, 0 when it could not be inserted. A null
    // text inserts the empty text.
    int32_t InsertAt(int32_t index, int32_t id, const char* text);
    int32_t InsertAt(int32_t index, int32_t id, const CAXString& text);
    // Appends (id, text); a missing string appends the empty text.
    int32_t AppendText(int32_t id, const CAXString* text);
    // Before the first entry whose text is not below the new one
    // (CompareTextIgnoreCase), so a new text goes before equal ones.
    int32_t InsertSorted(int32_t id, const char* text);
    int32_t InsertSorted(int32_t id, const CAXString& text);
    // Removes and frees the entry; a selected entry leaves no selection,
    // other selections are not shifted.
    void RemoveAt(int32_t index);

    // Stores the id (when id is given) and copies the text (when the entry has
    // one and text is given). False for an index outside the entries.
    bool GetAt(int32_t index, int32_t* id, CAXString* text) const;
    bool GetIdAt(int32_t index, int32_t* id) const;
    // The entry's own text object, not a copy; nothing for a null out-pointer.
    bool GetTextPtrAt(int32_t index, CAXString** text) const;

    // The highest index whose id equals id; 0 when absent.
    int32_t FindId(int32_t id) const;
    // The highest index whose text equals the text, ignoring case; 0 when absent.
    int32_t FindText(const CAXString& text) const;
    int32_t FindTextC(const char* text) const;
    // False (text untouched) when the id is absent.
    bool GetTextForId(int32_t id, CAXString& text) const;
    // Every occurrence in every text.
    void ReplaceInTexts(const char* search, const char* replacement);

    // Count (-1 for a missing object), selected index, then (id, string) per entry.
    static bool WriteToBuffer(const CAXDropdownData* data, CAXReqBuffer& buffer);
    bool WriteToBuffer(CAXReqBuffer& buffer) const { return WriteToBuffer(this, buffer); }
    // Appends what it reads. False for the count -1 (nothing else read) and for
    // a count the remaining bytes cannot hold; the object is then unchanged.
    bool ReadFromBuffer(CAXReqBuffer& buffer);
    // A deep copy made through a request buffer.
    CAXDropdownData* Clone() const;

private:
    // Inserts the id and takes over the text (deleted when refused).
    int32_t InsertEntry(int32_t index, int32_t id, CAXString* text);

    int32_t m_selectedIndex = -1;
    LList m_ids;    // 32-bit ids
    LList m_texts;  // owned CAXString pointers
};

// The contents of a multiple-choice control: value ids, a 16-bit selection
// state per entry (1 selected, 0 not) and the texts, 1-based and parallel.
class CAXListboxData {
public:
    CAXListboxData();
    CAXListboxData(const CAXListboxData&) = delete;
    CAXListboxData& operator=(const CAXListboxData&) = delete;
    virtual ~CAXListboxData();

    int32_t GetCount() const { return m_ids.GetCount(); }

    void Clear();
    // As CAXDropdownData::InsertAt, into all three lists.
    int32_t InsertAt(int32_t index, int32_t id, int16_t state, const char* text);
    int32_t InsertAt(int32_t index, int32_t id, int16_t state, const CAXString& text);
    int32_t InsertSorted(int32_t id, int16_t state, const char* text);
    int32_t InsertSorted(int32_t id, int16_t state, const CAXString& text);
    // Each out-parameter may be null. False when the id or the state cannot be
    // fetched; an entry without a text leaves the text untouched.
    bool GetAt(int32_t index, int32_t* id, int16_t* state, CAXString* text) const;
    // Without wholeText every occurrence in every text; with it only texts
    // that equal the search text are replaced.
    void ReplaceInTexts(const char* search, const char* replacement, bool wholeText);

    // Count (-1 for a missing object), then (id, i16 state, string) per entry.
    static bool WriteToBuffer(const CAXListboxData* data, CAXReqBuffer& buffer);
    bool WriteToBuffer(CAXReqBuffer& buffer) const { return WriteToBuffer(this, buffer); }
    bool ReadFromBuffer(CAXReqBuffer& buffer);

private:
    int32_t InsertEntry(int32_t index, int32_t id, int16_t state, CAXString* text);

    LList m_ids;     // 32-bit ids
    LList m_states;  // 16-bit states
    LList m_texts;   // owned CAXString pointers
};
