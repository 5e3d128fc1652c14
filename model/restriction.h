// The nodes of a filter's restriction tree: the abstract restriction, the
// composite AND/OR/NOT nodes, and the field restrictions (text contains, text
// range, integer range, decimal range, item list, two-state) with their wire
// bodies, validation codes, tagged-value setters, value tests and condition
// texts. The date range kind lives in date_range.h. A record kind's subclasses
// find a record's value and hand it to the tests here. One thread at a time.
#pragma once

#include <cstdint>

#include "foundation/values/ax_array.h"
#include "foundation/values/ax_string.h"

class CAXReqBuffer;
class CItemToTrack;
class CNVLookup;

enum RestrictionKind : int16_t {
    kRestrictionNone = 0,
    kRestrictionComplex = 1,
    kRestrictionAnd = 2,
    kRestrictionOr = 3,
    kRestrictionStringContains = 4,
    kRestrictionStringRange = 5,
    kRestrictionDateRange = 6,
    kRestrictionIntRange = 7,
    kRestrictionDoubleRange = 8,
    kRestrictionItems = 9,
    kRestrictionBistate = 10,
};

// GetValidationError codes.
enum RestrictionError : int32_t {
    kRestrictionValid = 0,
    kRestrictionBadNumberRange = 1,
    kRestrictionBadDateRange = 3,
    kRestrictionBadStringRange = 4,
    kRestrictionNoItems = 5,
};

// Special ids of item lists: the user on whose behalf a filter runs, a
// reported-by record that uses its user's own test configuration, no value.
constexpr int32_t kItemCurrentUser = -2;
constexpr int32_t kItemUsersTestConfig = -3;
constexpr int32_t kItemNoValue = 0;

// A node of a restriction tree. Every restriction's wire form begins with
// the header: i16 kind, i32 record kind code, u8 not flag. The slot order of
// the virtual operations is fixed.
class CRestriction {
public:
    CRestriction();
    CRestriction(const CRestriction&) = delete;
    CRestriction& operator=(const CRestriction&) = delete;
    virtual ~CRestriction();

    // Reads what follows the header's kind and record kind (the reader of
    // those two chose the class). False when the body could not be read whole.
    virtual bool ReadFromBuffer(CAXReqBuffer& buffer);
    // Writes the whole node, header first. True.
    virtual bool WriteToBuffer(CAXReqBuffer& buffer) const;
    // The record kind code of the records the node tests; 0 for composites.
    virtual int32_t GetRecordKind() const;
    virtual int16_t GetKind() const = 0;
    // Whether the record passes the node, the not flag applied.
    virtual bool IsMatch(const CItemToTrack* record, int32_t currentUserId, CNVLookup* lookup) const = 0;
    // Appends the node's condition text; composites append nothing.
    virtual void AppendDescription(CAXString& text, CNVLookup* lookup) const;
    // One-time preparation before a series of IsMatch calls. False when the
    // node cannot be tested (a relative date whose clock could not be read):
    // such a node then passes no record.
    virtual bool PrepareForMatching();
    // An estimate of the work IsMatch does; lower is cheaper.
    virtual uint16_t GetCost() const;

    // i16 kind, i32 record kind, u8 not flag.
    void WriteHeader(CAXReqBuffer& buffer) const;
    // The result with the not flag applied.
    bool ApplyNot(bool result) const { return m_not != 0 ? !result : result; }

    uint8_t m_not = 0;
};

// A node with children (owned, in order). As a node of its own (kind 1) it
// stands for its single child: with no child or several it passes nothing
// (before its not flag).
class CComplexRestriction : public CRestriction {
public:
    CComplexRestriction();
    ~CComplexRestriction() override;

    int16_t GetKind() const override;
    bool IsMatch(const CItemToTrack* record, int32_t currentUserId, CNVLookup* lookup) const override;
    // Prepares every child, then orders them cheapest first. False when
    // any child could not be prepared.
    bool PrepareForMatching() override;
    // The children's costs summed (in 16 bits).
    uint16_t GetCost() const override;
    virtual int32_t GetChildCount() const;

    // Appends the child and takes it; nothing for none.
    void AddChild(CRestriction* child);
    // 1-based; none outside the children.
    CRestriction* GetChild(int32_t index) const;

protected:
    LList m_children;
};

// Passes when every child passes (no children: passes); stops at the first
// child that fails.
class CAndRestriction : public CComplexRestriction {
public:
    int16_t GetKind() const override;
    bool IsMatch(const CItemToTrack* record, int32_t currentUserId, CNVLookup* lookup) const override;
};

// Passes when any child passes (no children: fails); stops at the first
// child that passes.
class COrRestriction : public CComplexRestriction {
public:
    int16_t GetKind() const override;
    bool IsMatch(const CItemToTrack* record, int32_t currentUserId, CNVLookup* lookup) const override;
};

// The condition of one filter row: a field and a test of its value.
// Body behind the header: i32 field id, u8 exclude, then the kind's own
// fields. The field id's low 16 bits are the field number, the high 16 bits
// a workflow event definition id (0 for a field of the record itself).
class CFieldRestriction : public CRestriction {
public:
    CFieldRestriction();

    bool ReadFromBuffer(CAXReqBuffer& buffer) override;
    bool WriteToBuffer(CAXReqBuffer& buffer) const override;
    // The field's name and the kind's condition; nothing without a field or
    // when the field has no name.
    void AppendDescription(CAXString& text, CNVLookup* lookup) const override;
    bool PrepareForMatching() override;

    // 0 when the restriction is complete, else a RestrictionError code.
    virtual int32_t GetValidationError() const;
    // A new restriction of the same class with the same contents.
    virtual CFieldRestriction* Clone() const = 0;
    // Sets one field from a four-letter tag and a text: true when the kind
    // knows the tag.
    virtual bool SetFromTaggedValue(int32_t tag, const CAXString& text);
    // The same after checking the field's definition: 0 applied, 2 the field
    // is of the wrong type, 3 an empty text (record kinds define the checks).
    virtual int32_t SetFromTaggedValueChecked(int32_t tag, const CAXString& text, CNVLookup* lookup) = 0;

    // The result inverted by the exclude flag, then by the not flag.
    bool ApplyFlags(bool result) const { return ApplyNot(m_exclude != 0 ? !result : result); }
    // The field's name as the lookup gives it for the record kind; false
    // (and empty) without a field, a lookup or a name.
    bool GetFieldName(CAXString& name, CNVLookup* lookup) const;

    int32_t m_fieldId = -1;
    uint8_t m_exclude = 0;

protected:
    // The kind's own body and its condition text after the field's name.
    virtual void WriteBody(CAXReqBuffer& buffer) const;
    virtual bool ReadBody(CAXReqBuffer& buffer);
    virtual void AppendCondition(CAXString& text, CNVLookup* lookup) const;
    // "EXCL": exclude from the text's number.
    bool SetExcludeFromTag(int32_t tag, const CAXString& text);
};

// Kind 4: the value contains the search text, ignoring case; an empty search
// text means "is blank".
class CStringContainsRestriction : public CFieldRestriction {
public:
    int16_t GetKind() const override;
    // Makes the lower-cased search text the tests use.
    bool PrepareForMatching() override;
    // "EXCL", "CONT".
    bool SetFromTaggedValue(int32_t tag, const CAXString& text) override;

    // The test of one value (none = missing), flags not applied.
    bool TestValue(const CAXString* value) const;
    // The test of a multi-valued field: any entry passes; an empty list never does.
    bool TestValues(const CAXString* const* values, int32_t count) const;

    CAXString m_search;
    CAXString m_searchLower;

protected:
    void WriteBody(CAXReqBuffer& buffer) const override;
    bool ReadBody(CAXReqBuffer& buffer) override;
    void AppendCondition(CAXString& text, CNVLookup* lookup) const override;
};

// Kind 5: the value lies between two texts (either may be open).
class CStringRangeRestriction : public CFieldRestriction {
public:
    int16_t GetKind() const override;
    int32_t GetValidationError() const override;
    // "EXCL", "FROM", "THRU".
    bool SetFromTaggedValue(int32_t tag, const CAXString& text) override;

    // Flags not applied. naturalOrder selects the digit-aware comparison
    // (the project's version sorting), else a case-insensitive one.
    bool TestValue(const char* value, bool naturalOrder) const;
    // Any entry passes; an empty list never does.
    bool TestValues(const CAXString* const* values, int32_t count, bool naturalOrder) const;

    CAXString m_from;
    CAXString m_through;

protected:
    void WriteBody(CAXReqBuffer& buffer) const override;
    bool ReadBody(CAXReqBuffer& buffer) override;
    void AppendCondition(CAXString& text, CNVLookup* lookup) const override;
};

// Kind 7: low <= value <= high; -1 is an open bound.
class CIntRangeRestriction : public CFieldRestriction {
public:
    static constexpr int32_t kNoBound = -1;

    int16_t GetKind() const override;
    int32_t GetValidationError() const override;
    // "EXCL", "FROM", "THRU".
    bool SetFromTaggedValue(int32_t tag, const CAXString& text) override;
    // Flags not applied; no bound at all passes nothing.
    bool TestValue(int32_t value) const;

    int32_t m_low = 0;
    int32_t m_high = 0;

protected:
    void WriteBody(CAXReqBuffer& buffer) const override;
    bool ReadBody(CAXReqBuffer& buffer) override;
    void AppendCondition(CAXString& text, CNVLookup* lookup) const override;
};

// Kind 8: low <= value <= high; exactly -1.0 is an open bound.
class CDoubleRangeRestriction : public CFieldRestriction {
public:
    static constexpr double kNoBound = -1.0;
    static constexpr double kMaxTaggedValue = 999999.0;

    int16_t GetKind() const override;
    int32_t GetValidationError() const override;
    // "EXCL", "FROM", "THRU".
    bool SetFromTaggedValue(int32_t tag, const CAXString& text) override;
    // Flags not applied; no bound at all passes nothing.
    bool TestValue(double value) const;

    double m_low = 0.0;
    double m_high = 0.0;

protected:
    void WriteBody(CAXReqBuffer& buffer) const override;
    bool ReadBody(CAXReqBuffer& buffer) override;
    void AppendCondition(CAXString& text, CNVLookup* lookup) const override;
};

// Kind 9: the value is one of a list of record or pick-list ids.
class CItemsRestriction : public CFieldRestriction {
public:
    CItemsRestriction();
    ~CItemsRestriction() override;

    int16_t GetKind() const override;
    int32_t GetValidationError() const override;
    // "EXCL", "LIST" (ids separated by commas).
    bool SetFromTaggedValue(int32_t tag, const CAXString& text) override;

    // Takes the array (the old one is deleted unless it is the same); none
    // leaves an empty array.
    void SetItemIds(CAdvDynamicArray* ids);
    const CAdvDynamicArray& GetItemIds() const { return *m_itemIds; }
    // Flags not applied: the list is not empty and holds the value.
    bool TestValue(int32_t value) const;

protected:
    void WriteBody(CAXReqBuffer& buffer) const override;
    bool ReadBody(CAXReqBuffer& buffer) override;
    void AppendCondition(CAXString& text, CNVLookup* lookup) const override;

    CAdvDynamicArray* m_itemIds;
};

// Kind 10: a condition that holds or not; the exclude flag selects which
// of the two states passes (0: holds, 1: does not hold).
class CBistateRestriction : public CFieldRestriction {
public:
    int16_t GetKind() const override;
    // The record kind's subclass gives the whole text.
    void AppendDescription(CAXString& text, CNVLookup* lookup) const override;
    // "BUTN": 1 selects the first state, 2 the second.
    bool SetFromTaggedValue(int32_t tag, const CAXString& text) override;
    // The full test: passes when the value differs from the exclude flag,
    // then the not flag.
    bool IsStateMatch(bool value) const { return ApplyNot(value != (m_exclude != 0)); }
};

// Makes the field restrictions of one record kind's filters. The defect
// record's restriction classes provide the defect filter's factory.
class CRestrictionFactory {
public:
    virtual ~CRestrictionFactory();
    // A new empty restriction of that kind; none for a kind the record kind
    // has no class for.
    virtual CFieldRestriction* CreateRestriction(int16_t kind) const = 0;
    // The kind that suits a field; 0 when the field cannot be filtered.
    virtual int16_t GetRestrictionKindForField(int32_t fieldId, CNVLookup* lookup) const = 0;
};

// Writes the restriction into a fresh request buffer and reads it back into
// a new object that the factory makes for the kind read: the Clone of a
// record kind's restrictions. None when the factory makes none or the read
// fails.
CFieldRestriction* CloneRestriction(const CFieldRestriction& source, const CRestrictionFactory& factory);
