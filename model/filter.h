// Saved filters: named, ordered condition rows (NOT flag, parentheses, one
// field restriction, AND/OR connector) with their wire form, copying, tagged
// values, row editing and validation, the summary text, and the restriction
// tree the rows build into for matching records. One thread at a time.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/values/ax_array.h"
#include "foundation/values/ax_string.h"
#include "model/record_base.h"
#include "model/restriction.h"

class CAXReqBuffer;
class CFieldSecurityList;
class CNVLookup;

// The connector that joins a row to the next one.
enum FilterRowConnector : int32_t {
    kConnectorNone = 0,
    kConnectorAnd = 2,
    kConnectorOr = 3,
};

// Filter types and access statuses.
constexpr int16_t kFilterTypeBase = 0;
constexpr int16_t kFilterTypeDefect = 1;
constexpr int16_t kFilterShared = 1;
constexpr int16_t kFilterPrivate = 3;

// The most rows a filter takes through the editors.
constexpr int32_t kMaxFilterRows = 12;

// ValidateRows results.
enum FilterRowsError : int32_t {
    kFilterRowsValid = 0,
    kFilterMoreOpenParentheses = 1,
    kFilterMoreCloseParentheses = 2,
    kFilterMissingConnector = 3,
    kFilterMissingRestriction = 4,
};

// CanPrependRestriction errors.
enum FilterPrependError : int32_t {
    kPrependAllowed = 0,
    kPrependHiddenFields = 2,
    kPrependTooManyRows = 3,
    kPrependNeedsParentheses = 4,
};

// One condition row; owns its restriction.
// Wire form: u8 not, i16 open count, the restriction (header and body),
// i16 close count, i16 connector.
struct FilterRow {
    FilterRow() = default;
    FilterRow(const FilterRow&) = delete;
    FilterRow& operator=(const FilterRow&) = delete;
    ~FilterRow();

    uint8_t m_not = 0;
    int16_t m_openCount = 0;
    // None only while the row is edited, or after reading a kind the filter cannot make.
    CFieldRestriction* m_restriction = nullptr;
    int16_t m_closeCount = 0;
    int32_t m_connector = kConnectorAnd;
};

// What lists of filters need: name, type, owner and access status.
// Wire form: the base record, i16 type, name, i32 owner, i16 access status.
class CFilterBase : public CItemToTrack {
public:
    CFilterBase();

    bool WriteToBuffer(CAXReqBuffer& buffer) const override;
    bool ReadFromBuffer(CAXReqBuffer& buffer) override;
    const char* GetName(CAXString& text) const override;
    // 1 the name (text), 3 the owner (a user id), 4 the access status (kind 8).
    bool GetFieldValue(int32_t field, AXFieldValue& value, int32_t& kind, CNVLookup* lookup) const override;
    // Tagged-value editing of a page: the filter becomes private (MakePrivate).
    void ClearTabCheckBoxes(int32_t page) override;

    // Access status 3, whatever the page.
    void MakePrivate(int32_t page);
    // The brief form (the fields above), whatever the filter's class.
    void WriteBaseToBuffer(CAXReqBuffer& buffer) const;
    // A copy through a request buffer (the brief form for a brief filter).
    CItemToTrack* Clone() const override;
    // Server side: whether a list of filters would show other's data
    // differently: record id, name (exact), type, owner or access status.
    bool DiffersInListFields(const CFilterBase& other) const;

    CAXString m_name;
    int16_t m_type = kFilterTypeBase;
    // The owning user's record id; 0 when not set.
    int32_t m_owner = 0;
    // 1 shared with everyone, 3 private to the owner, 4 and 5 shown by the
    // session's filter choices depending on their caller.
    int16_t m_accessStatus = kFilterShared;
};

// A filter with its rows and the restriction tree built from them.
// Wire form: the brief form, description, i32 row count, the rows.
class CFilter : public CFilterBase {
public:
    CFilter();
    ~CFilter() override;

    bool WriteToBuffer(CAXReqBuffer& buffer) const override;
    // Appends the rows read to those present; the tree is left alone. False
    // when a row could not be read whole: reading stops at a row whose
    // restriction kind the filter cannot make (its body cannot be skipped),
    // which stays as a row without restriction.
    bool ReadFromBuffer(CAXReqBuffer& buffer) override;
    // 1 name, 2 description, 3 owner, 4 access status.
    bool GetFieldValue(int32_t field, AXFieldValue& value, int32_t& kind, CNVLookup* lookup) const override;
    // The filter's detail: an HTML table of its name, description, owner and
    // access, then its rows as GetConditionText words them, under "Filter
    // Restrictions (%DFUP_L% to Include)"; labels through the lookup's terms,
    // values escaped. Nothing without an output or a lookup.
    void WriteHtml(CAXFile* output, CNVLookup* lookup, int32_t option,
                   const CFieldSecurityList* fieldSecurity) const override;

    // --- the filter's own slots
    // Makes target a copy of this filter; nothing in the base filter.
    virtual void CopyTo(CFilter& target) const;
    // A new equal filter (without tree); none in the base filter.
    CFilter* Clone() const override;
    // A new empty field restriction of that kind for the filter's records; none for an unknown kind.
    virtual CFieldRestriction* CreateRestriction(int16_t kind) const = 0;
    // Builds the tree when there is none or rebuild is set, then prepares it.
    // False when the filter cannot test records: a row without restriction,
    // or a restriction that could not be prepared (a relative date without a
    // clock); IsMatch then passes no record until a later build succeeds.
    virtual bool BuildRestrictionTree(bool rebuild);
    // The restriction kind that suits a field; 0 when it cannot be filtered.
    virtual int16_t GetRestrictionKindForField(int32_t fieldId, CNVLookup* lookup) const = 0;
    // Appends "[" name "]" for a field that has a name.
    virtual void AppendFieldName(CAXString& text, int32_t fieldId, CNVLookup* lookup) const = 0;
    // False in every build.
    virtual bool UsesHiddenFields(const void* context) const;

    // --- rows (1-based)
    int32_t GetRowCount() const { return m_rows.GetCount(); }
    // None for 0 or past the count.
    FilterRow* GetRow(int32_t index) const;
    // At index (0: the front; past the end: appended); the filter takes the row.
    void InsertRow(int32_t index, FilterRow* row);
    // Deletes the row and its restriction; nothing for an index outside the rows.
    void RemoveRow(int32_t index);
    // RemoveRow(index), then the filter takes the row in its place.
    void ReplaceRowAt(int32_t index, FilterRow* row);
    // A new empty restriction of the kind that suits the field; none when
    // the field cannot be filtered.
    CFieldRestriction* CreateRestrictionForField(int32_t fieldId, CNVLookup* lookup) const;
    // Deletes every row.
    void RemoveAllRows();
    // A new first row ANDed with the filter; with addParentheses and more
    // than one row the former rows are put in parentheses.
    void PrependRestriction(CFieldRestriction* restriction, bool addParentheses);
    // Whether a search restriction can be put in front of the filter; error
    // gets a FilterPrependError and addParentheses whether parentheses are
    // needed so the new row narrows the whole filter.
    bool CanPrependRestriction(const void* context, int32_t& error, bool& addParentheses) const;
    // A FilterRowsError; the first failing row decides.
    int32_t ValidateRows() const;
    // Appends every row's field id not yet in the list.
    void CollectFieldIds(CAdvDynamicArray& ids) const;
    // The summary: per row "NOT ", "(", the field's name in brackets, ")" and
    // " AND " / " OR " between rows.
    void GetDescription(CAXString& text, CNVLookup* lookup) const;
    // The rows as the filter editor shows them: per row "NOT " when negated,
    // one "(" per open parenthesis, " ", the restriction's description, " ",
    // one ")" per close parenthesis, and " AND " (connector 2) or " OR "
    // (connector 3) between rows; empty without rows.
    void GetConditionText(CAXString& text, CNVLookup* lookup) const;
    // Builds the tree on first use; a filter without rows passes every record.
    bool IsMatch(const CItemToTrack* record, int32_t currentUserId, CNVLookup* lookup);

    CRestriction* GetRestrictionTree() const { return m_tree; }
    // Drops the built tree; the next IsMatch builds a new one.
    void DeleteTree();
    bool IsTreeUsable() const { return m_treeUsable; }

    CAXString m_description;

protected:
    // The restriction text of the rows, for instance "![1]&([2]|[3])".
    std::string BuildTokenText() const;

    LList m_rows;
    CRestriction* m_tree = nullptr;
    bool m_treeUsable = true;
};

// A filter over defects (type 1).
class CDefectFilter : public CFilter {
public:
    CDefectFilter();

    // Tags "DESC", "NAME", "SHAR": 0 applied, 3 applied with an empty text, 2
    // a tag the filter does not handle (nothing changed).
    int32_t SetFieldFromText(int32_t tag, const CAXString& text) override;
    void CopyTo(CFilter& target) const override;
    CDefectFilter* Clone() const override;
    // Through the defect restriction factory; none while no factory is installed.
    CFieldRestriction* CreateRestriction(int16_t kind) const override;
    int16_t GetRestrictionKindForField(int32_t fieldId, CNVLookup* lookup) const override;
    void AppendFieldName(CAXString& text, int32_t fieldId, CNVLookup* lookup) const override;

    virtual void AppendDefectFieldName(CAXString& text, int32_t fieldId, CNVLookup* lookup) const;
    // Whether a row tests a field that the group's field security hides;
    // false without a list.
    virtual bool UsesAnyFieldOf(const CFieldSecurityList* security) const;

    // The factory of the defect restriction classes for every defect filter
    // (safe for concurrent use); returns the one installed before.
    static const CRestrictionFactory* SetRestrictionFactory(const CRestrictionFactory* factory);
    static const CRestrictionFactory* GetRestrictionFactory();
};

// The report data builders' record test: true when the record is not flagged
// deleted and the filter passes it (false without a record or a filter).
bool ReportRecordMatches(const CItemToTrack* record, CFilter* filter, int32_t currentUserId,
                         CNVLookup* lookup);
