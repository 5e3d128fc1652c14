// A project's renamable labels: display names stored under numeric keys, the
// fixed table of field-label tokens (%DFUS_L% ...) with their default texts,
// and the token-to-text list that replaces the tokens in user-visible texts.
// One thread at a time.
#pragma once

#include <cstdint>

#include "foundation/values/ax_array.h"
#include "foundation/values/ax_string.h"
#include "model/record_base.h"

class CAXReqBuffer;

// Display-name keys that records and fillers read besides the label keys.
constexpr int32_t kDisplayNameYes = 24700;
constexpr int32_t kDisplayNameNo = 24701;
constexpr int32_t kDisplayNameNone = 24702;
// The text of the empty (none) entry of drop-downs, "<not set>" by default.
constexpr int32_t kDisplayNameNotSet = 24710;
// Key of creation method n (0 to 8) is kDisplayNameCreationMethod + n.
constexpr int32_t kDisplayNameCreationMethod = 25200;
// The keys of the 28 field-label tokens.
constexpr int32_t kFirstLabelKey = 26001;
constexpr int32_t kLastLabelKey = 26028;
constexpr int32_t kLabelCount = kLastLabelKey - kFirstLabelKey + 1;

// One display name: the record id is its key. Wire form: the base record,
// then the text.
class CFieldDisplayName : public CItemWithDBRecordId {
public:
    CFieldDisplayName();
    CFieldDisplayName(int32_t key, const char* text);
    ~CFieldDisplayName() override;

    bool WriteToBuffer(CAXReqBuffer& buffer) const override;
    bool ReadFromBuffer(CAXReqBuffer& buffer) override;
    // Server side: a new copy through a request buffer.
    CFieldDisplayName* Clone() const;

    CAXString m_text;
};

// The project's display names in ascending order of key; owns its items.
// Wire form: the record-list form (i32 count, -1 = no list, then each item).
class CFieldDisplayNameList : public USortedList {
public:
    CFieldDisplayNameList();
    CFieldDisplayNameList(const CFieldDisplayNameList&) = delete;
    CFieldDisplayNameList& operator=(const CFieldDisplayNameList&) = delete;
    ~CFieldDisplayNameList() override;

    int32_t CompareItems(const void* a, const void* b) const override;

    // Reads count items and inserts each sorted; the list is not emptied
    // first. False for a missing list (-1) and for a count that the remaining
    // bytes cannot hold (nothing is read then).
    bool ReadFromBuffer(CAXReqBuffer& buffer);
    bool WriteToBuffer(CAXReqBuffer& buffer) const;
    // The text of the key, found by halving the key order; none for an
    // absent key and for an empty text.
    const CAXString* FindText(int32_t key) const;
    // Inserts the display name sorted and takes it over; the index, 0 when refused.
    int32_t Add(CFieldDisplayName* name);
    CFieldDisplayName* GetItem(int32_t index) const;
    void DeleteAll();
    // Server side: a new copy through a request buffer; the caller owns it.
    CFieldDisplayNameList* Clone() const;

private:
    const CAXString* ScanForText(int32_t key) const;
};

// The default text of a label key into text (true); the empty text and false
// for any key outside the label table.
bool DefaultDisplayText(CAXString& text, int32_t key);
// The default text of a label key; none for other keys.
const char* DefaultDisplayTextPtr(int32_t key);
// The %XXXX_L% token of a label key; none for other keys.
const char* TokenForKey(int32_t key);

// One entry of the term lookup list.
struct CFieldDisplayNameTerm {
    CAXString m_token;
    CAXString m_text;
    // The display-name key the text came from; 0 for the lower-case entries.
    int32_t m_key = 0;
};

// Token-to-text table built from the display names; entries keep the order
// in which they were appended. Wire form: i32 count, then per entry the token,
// the text and i32 key.
class CFieldDisplayNameLookupList : public USortedList {
public:
    CFieldDisplayNameLookupList();
    CFieldDisplayNameLookupList(const CFieldDisplayNameLookupList&) = delete;
    CFieldDisplayNameLookupList& operator=(const CFieldDisplayNameLookupList&) = delete;
    ~CFieldDisplayNameLookupList() override;

    bool WriteToBuffer(CAXReqBuffer& buffer) const;
    // Appends the entries read. False, with nothing read, for a count that
    // the remaining bytes cannot hold.
    bool ReadFromBuffer(CAXReqBuffer& buffer);
    // Every occurrence of each token, in list order, becomes its text.
    void ReplaceTerms(CAXString& text) const;
    // Deletes every entry.
    void Clear();
    // Appends a new entry; the index, 0 when refused.
    int32_t Append(const CAXString& token, const CAXString& text, int32_t key);
    const CFieldDisplayNameTerm* GetTerm(int32_t index) const;
};

// Fills terms from the project's display names: emptied first, then one entry
// per label token in table order (the empty text where the project has no
// name), each of the thirteen labels with a lower-case form followed by its
// %XXXX_LL% entry (key 0). A missing names list gives empty texts.
void BuildTermList(const CFieldDisplayNameList* names, CFieldDisplayNameLookupList& terms);

// The standard defect field whose label the display-name key is (26007 the
// summary 2, 26008 type 4 ... 26027 hardware and software 64); false, with
// field untouched, for any other key.
bool DisplayNameToField(int32_t key, int32_t& field);
