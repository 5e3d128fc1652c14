/*
 * Stores a filter as an ordered list of condition rows and turns those rows into wire bytes, HTML,
 * summary text or a match result. Each filter owns its rows, and each row owns its restriction.
 * Defect filters get their restriction objects from one process-wide factory, which has to be
 * installed before rows can be read or copied through a buffer. Matching uses a tree that is built
 * from the rows on demand and then kept. Row edits do not touch that tree, so after changing rows
 * a caller drops it with DeleteTree or forces a rebuild before matching again.
 */
#include "model/filter.h"

#include <atomic>
#include <memory>

#include "foundation/values/ax_file.h"
#include "foundation/values/ax_req_buffer.h"
#include "model/field_security.h"
#include "model/field_value.h"
#include "model/html_text.h"
#include "model/nv_lookup.h"
#include "model/record_kinds.h"

namespace {

// The smallest row on the wire: not (1), open count (2), a restriction
// header's kind and record kind (6), close count (2), connector (2).
constexpr uint32_t kMinRowBytes = 1 + 2 + 6 + 2 + 2;
// The value kind of the access status field.
constexpr int32_t kValueAccessStatus = 8;

// Shared by all defect filters, hence atomic. It is null until a factory is installed, and nothing
// here deletes the factory, so whoever installs it keeps it alive while it is in use.
std::atomic<const CRestrictionFactory*> g_defectFactory{nullptr};

}  // namespace

// Deleting a row therefore frees its restriction as well; a row without one is fine, since
// deleting null does nothing.
FilterRow::~FilterRow() {
    delete m_restriction;
}

// ---------------------------------------------------------------------------
// CFilterBase

CFilterBase::CFilterBase() = default;

// Not virtual, so a full filter can also be sent in the brief form. CFilter::WriteToBuffer starts
// with the same bytes, and CFilterBase::ReadFromBuffer must keep this order.
void CFilterBase::WriteBaseToBuffer(CAXReqBuffer& buffer) const {
    CItemWithDBRecordId::WriteToBuffer(buffer);
    buffer.WriteShort(m_type);
    buffer.WriteString(m_name);
    buffer.WriteInt(m_owner);
    buffer.WriteShort(m_accessStatus);
}

bool CFilterBase::WriteToBuffer(CAXReqBuffer& buffer) const {
    WriteBaseToBuffer(buffer);
    return true;
}

bool CFilterBase::ReadFromBuffer(CAXReqBuffer& buffer) {
    CItemWithDBRecordId::ReadFromBuffer(buffer);
    bool whole = buffer.ReadShort(m_type);
    // The read stands before "&& whole" so that it runs even after an earlier failure; the other
    // way round, short-circuiting would skip it.
    whole = buffer.ReadString(m_name) && whole;
    whole = buffer.ReadInt(m_owner) && whole;
    return buffer.ReadShort(m_accessStatus) && whole;
}

const char* CFilterBase::GetName(CAXString& text) const {
    text.AssignString(m_name);
    return CItemToTrack::GetName(text);
}

// The text result points at the member itself, so it is valid only while the filter lives and its
// name is unchanged. For an unknown field, value and kind stay as the caller set them.
bool CFilterBase::GetFieldValue(int32_t field, AXFieldValue& value, int32_t& kind, CNVLookup*) const {
    switch (field) {
        case 1:
            value.text = &m_name;
            kind = kValueText;
            return true;
        case 3:
            value.number = m_owner;
            kind = kRecordKindUser;
            return true;
        case 4:
            value.number = m_accessStatus;
            kind = kValueAccessStatus;
            return true;
        default: return false;
    }
}

// Resets sharing before the page's tags are applied; a "SHAR" tag with text then makes the filter
// shared again.
void CFilterBase::ClearTabCheckBoxes(int32_t page) {
    MakePrivate(page);
}

void CFilterBase::MakePrivate(int32_t) {
    m_accessStatus = kFilterPrivate;
}

// ---------------------------------------------------------------------------
// CFilter

CFilter::CFilter() = default;

CFilter::~CFilter() {
    DeleteTree();
    RemoveAllRows();
}

// Also resets the usable flag, so a failed earlier build does not outlive the tree it belonged to.
void CFilter::DeleteTree() {
    delete m_tree;
    m_tree = nullptr;
    m_treeUsable = true;
}

bool CFilter::WriteToBuffer(CAXReqBuffer& buffer) const {
    WriteBaseToBuffer(buffer);
    buffer.WriteString(m_description);
    buffer.WriteInt(GetRowCount());
    for (int32_t i = 1; i <= GetRowCount(); ++i) {
        const FilterRow* row = GetRow(i);
        // Anything but OR leaves as AND. The row itself is left alone: cached
        // filters are written out by many readers at once.
        const int16_t connector = row->m_connector == kConnectorOr ? kConnectorOr : kConnectorAnd;
        buffer.WriteByte(row->m_not);
        buffer.WriteShort(row->m_openCount);
        if (row->m_restriction != nullptr) {
            row->m_restriction->WriteToBuffer(buffer);
        } else {
            // A header of kind 0 without body: read back as a row without restriction.
            buffer.WriteShort(kRestrictionNone);
            buffer.WriteInt(0);
        }
        buffer.WriteShort(row->m_closeCount);
        buffer.WriteShort(connector);
    }
    return true;
}

// Rows are appended to those present, so a caller who wants a replacement empties the filter
// first, as CDefectFilter::CopyTo does. A false result can still leave rows behind.
bool CFilter::ReadFromBuffer(CAXReqBuffer& buffer) {
    bool whole = CFilterBase::ReadFromBuffer(buffer);
    whole = buffer.ReadString(m_description) && whole;
    int32_t count = 0;
    // Guards the loop against a damaged count: at 1 + 2 + 6 + 2 + 2 = 13 bytes per row, a count of
    // 3 needs at least 39 bytes.
    if (!buffer.ReadInt(count) || !buffer.CountFits(count, kMinRowBytes)) return false;
    for (int32_t i = 0; i < count; ++i) {
        auto row = std::make_unique<FilterRow>();
        whole = buffer.ReadByte(row->m_not) && whole;
        whole = buffer.ReadShort(row->m_openCount) && whole;
        const int16_t kind = buffer.ReadShort();
        buffer.ReadInt();  // the record kind: the filter knows its own
        row->m_restriction = CreateRestriction(kind);
        // Kind 0 is a valid row without restriction and has no body, so reading goes on. Any other
        // kind without an object ends the read, which is also what happens to the first such row
        // while no factory is installed.
        if (row->m_restriction == nullptr && kind != kRestrictionNone) {
            // The body's length is unknown, so nothing behind it can be read.
            InsertRow(LArray::kEndIndex, row.release());
            return false;
        }
        if (row->m_restriction != nullptr) whole = row->m_restriction->ReadFromBuffer(buffer) && whole;
        whole = buffer.ReadShort(row->m_closeCount) && whole;
        int16_t connector = 0;
        whole = buffer.ReadShort(connector) && whole;
        row->m_connector = connector;
        // Ownership passes to InsertRow, which deletes the row if the list cannot take it.
        InsertRow(LArray::kEndIndex, row.release());
    }
    return whole;
}

bool CFilter::GetFieldValue(int32_t field, AXFieldValue& value, int32_t& kind, CNVLookup* lookup) const {
    if (field == 2) {
        value.text = &m_description;
        kind = kValueText;
        return true;
    }
    return CFilterBase::GetFieldValue(field, value, kind, lookup);
}

void CFilter::WriteHtml(CAXFile* output, CNVLookup* lookup, int32_t, const CFieldSecurityList*) const {
    if (output == nullptr || lookup == nullptr) return;
    // One row of the table: the label in bold, then the value with its line breaks kept.
    auto writeRow = [output, lookup](const char* labelText, const CAXString& value) {
        CAXString label(labelText);
        // Terms such as %DFUP_L% are replaced before escaping, so the replacement text is escaped
        // too.
        lookup->ReplaceTerms(label);
        EscapeHtml(label);
        CAXString shown(value);
        EscapeHtml(shown);
        // Must follow EscapeHtml, or the inserted <BR> tags would themselves be escaped and shown
        // as text.
        shown.Replace("\r\n", "<BR>");
        CAXString row("<TR BGCOLOR=#FFFFFF><TD><B>");
        row += label;
        row += ":</B> ";
        row += shown.IsEmpty() ? "&nbsp;" : shown.GetCString();
        row += "</TD></TR>\n";
        output->WriteTextPadded(row.GetCString(), 0);
    };
    output->WriteTextPadded("<TABLE BORDER=0 CELLSPACING=0 CELLPADDING=4 WIDTH=100%>\n", 0);
    const char* const labels[] = {"Name", "Description", "Owner", "Access"};
    // The field numbers 1 to 4 of GetFieldValue run parallel to the labels, hence the index field
    // - 1.
    for (int32_t field = 1; field <= 4; ++field) {
        AXFieldValue value;
        int32_t kind = 0;
        CAXString text;
        // A value that cannot be formatted is shown as an empty cell rather than with partial
        // text.
        if (GetFieldValue(field, value, kind, lookup) && !lookup->FormatValue(text, value, kind, false)) text.Empty();
        writeRow(labels[field - 1], text);
    }
    CAXString conditions;
    GetConditionText(conditions, lookup);
    writeRow("Filter Restrictions (%DFUP_L% to Include)", conditions);
    output->WriteTextPadded("</TABLE>\n", 0);
}

void CFilter::CopyTo(CFilter&) const {}

CFilter* CFilter::Clone() const {
    return nullptr;
}

bool CFilter::UsesHiddenFields(const void*) const {
    return false;
}

FilterRow* CFilter::GetRow(int32_t index) const {
    return static_cast<FilterRow*>(m_rows.GetItemPtrAt(index));
}

// Takes ownership in every case: a row that cannot be inserted is deleted, so the caller must not
// use the pointer afterwards without checking the list.
void CFilter::InsertRow(int32_t index, FilterRow* row) {
    if (row == nullptr) return;
    if (m_rows.InsertItems(1, index < 1 ? 1 : index, &row) == 0) delete row;
}

void CFilter::RemoveRow(int32_t index) {
    FilterRow* row = GetRow(index);
    if (row == nullptr) return;
    // Removed from the list first, so m_rows never holds a pointer to a deleted row.
    m_rows.RemoveItems(1, index);
    delete row;
}

void CFilter::RemoveAllRows() {
    // Going from the last row down means a removal does not shift the rows still to be visited.
    for (int32_t i = GetRowCount(); i >= 1; --i) RemoveRow(i);
}

// The new row keeps the default connector AND, which joins it to the former first row. With
// addParentheses, "A OR B" becomes "N AND (A OR B)"; without, it would read "N AND A OR B". The
// flag is meant to come from CanPrependRestriction.
void CFilter::PrependRestriction(CFieldRestriction* restriction, bool addParentheses) {
    auto* row = new FilterRow();
    row->m_restriction = restriction;
    InsertRow(1, row);
    if (addParentheses && GetRowCount() > 1) {
        // After the insertion the former first row is row 2, while the former last row is still
        // last.
        ++GetRow(2)->m_openCount;
        ++GetRow(GetRowCount())->m_closeCount;
    }
}

// Changes nothing in the filter; it only reports. The outputs are set at the start, so they are
// defined on each return path.
bool CFilter::CanPrependRestriction(const void* context, int32_t& error, bool& addParentheses) const {
    addParentheses = false;
    error = kPrependAllowed;
    if (UsesHiddenFields(context)) {
        error = kPrependHiddenFields;
        return false;
    }
    const int32_t count = GetRowCount();
    if (count >= kMaxFilterRows) {
        error = kPrependTooManyRows;
        return false;
    }
    bool hasOr = false;
    for (int32_t i = 1; i <= count; ++i) hasOr = hasOr || GetRow(i)->m_connector == kConnectorOr;
    // With AND alone, another row in front narrows the whole filter without parentheses.
    if (!hasOr) return true;
    const FilterRow* first = GetRow(1);
    const FilterRow* last = GetRow(count);
    // Two rows joined by OR need the parentheses as much as longer filters:
    // without them the new row would narrow the first row only.
    if (count > 1 &&
        (first->m_connector != kConnectorAnd || GetRow(2)->m_openCount == 0 || last->m_closeCount == 0))
        addParentheses = true;
    // A row carries at most four parentheses on a side here, so one more cannot be added at an end
    // that already has four. The flag is cleared again because the prepend is refused.
    if (addParentheses && (first->m_openCount == 4 || last->m_closeCount == 4)) {
        error = kPrependNeedsParentheses;
        addParentheses = false;
        return false;
    }
    return true;
}

// Checks go row by row, and within a row in the order restriction, connector, parentheses. A
// filter without rows is valid, and the last row's connector is ignored because it joins nothing.
int32_t CFilter::ValidateRows() const {
    const int32_t count = GetRowCount();
    int32_t depth = 0;
    for (int32_t i = 1; i <= count; ++i) {
        const FilterRow* row = GetRow(i);
        if (row->m_restriction == nullptr) return kFilterMissingRestriction;
        if (i != count && row->m_connector == kConnectorNone) return kFilterMissingConnector;
        // The depth is the number of parentheses still open after the row. Open counts 1, 0 with
        // close counts 0, 2 give depths 1 and -1, so the second row reports too many closing ones.
        depth += row->m_openCount - row->m_closeCount;
        if (depth < 0) return kFilterMoreCloseParentheses;
    }
    // A negative depth has already returned, so anything but 0 here means parentheses left open.
    return depth != 0 ? kFilterMoreOpenParentheses : kFilterRowsValid;
}

// Existing ids in the list are kept, so the fields of several filters can be gathered in one list.
void CFilter::CollectFieldIds(CAdvDynamicArray& ids) const {
    for (int32_t i = 1; i <= GetRowCount(); ++i) {
        const FilterRow* row = GetRow(i);
        if (row->m_restriction != nullptr) ids.AddUnique(row->m_restriction->m_fieldId);
    }
}

// For two rows in one pair of parentheses joined by OR the result is "( [A]  OR  [B] )"; the
// double spaces come from the padding around each name plus that of the connector. A field without
// a name leaves just the padding.
void CFilter::GetDescription(CAXString& text, CNVLookup* lookup) const {
    text.Empty();
    const int32_t count = GetRowCount();
    for (int32_t i = 1; i <= count; ++i) {
        const FilterRow* row = GetRow(i);
        if (row->m_not != 0) text += "NOT ";
        for (int32_t n = 0; n < row->m_openCount; ++n) text += '(';
        text += ' ';
        if (row->m_restriction != nullptr) AppendFieldName(text, row->m_restriction->m_fieldId, lookup);
        text += ' ';
        for (int32_t n = 0; n < row->m_closeCount; ++n) text += ')';
        if (i == count) continue;
        if (row->m_connector == kConnectorAnd) text += " AND ";
        if (row->m_connector == kConnectorOr) text += " OR ";
    }
}

void CFilter::GetConditionText(CAXString& text, CNVLookup* lookup) const {
    text.Empty();
    const int32_t count = GetRowCount();
    for (int32_t i = 1; i <= count; ++i) {
        const FilterRow* row = GetRow(i);
        if (i > 1) {
            // The connector belongs to the row before, so it is written on reaching the next row;
            // the last row's connector never appears.
            const int32_t connector = GetRow(i - 1)->m_connector;
            if (connector == kConnectorAnd) text += " AND ";
            if (connector == kConnectorOr) text += " OR ";
        }
        if (row->m_not != 0) text += "NOT ";
        for (int32_t n = 0; n < row->m_openCount; ++n) text += '(';
        text += ' ';
        if (row->m_restriction != nullptr) row->m_restriction->AppendDescription(text, lookup);
        text += ' ';
        for (int32_t n = 0; n < row->m_closeCount; ++n) text += ')';
    }
}

// The order of the tests matters. The usable flag is looked at before the tree, because a null
// tree alone would pass every record, even after a failed build.
bool CFilter::IsMatch(const CItemToTrack* record, int32_t currentUserId, CNVLookup* lookup) {
    if (m_tree == nullptr) BuildRestrictionTree(false);
    if (!m_treeUsable) return false;
    // Usable but without a tree means there are no rows, hence no condition to fail.
    if (m_tree == nullptr) return true;
    return m_tree->IsMatch(record, currentUserId, lookup);
}

// ---------------------------------------------------------------------------
// CDefectFilter

CDefectFilter::CDefectFilter() {
    // Only the starting value: ReadFromBuffer replaces it with the type in the buffer.
    m_type = kFilterTypeDefect;
}

// An empty text is still stored and answered with 3, so a caller can tell a cleared value from an
// unknown tag, which gives 2.
int32_t CDefectFilter::SetFieldFromText(int32_t tag, const CAXString& text) {
    if (tag == AXFourCC("DESC")) {
        m_description.AssignString(text);
    } else if (tag == AXFourCC("NAME")) {
        m_name.AssignString(text);
    } else if (tag == AXFourCC("SHAR")) {
        // Any text at all means shared, even "0"; only an empty one makes the filter private.
        m_accessStatus = text.GetAt(0) != '\0' ? kFilterShared : kFilterPrivate;
    } else {
        return 2;
    }
    return text.IsEmpty() ? 3 : 0;
}

void CDefectFilter::CopyTo(CFilter& target) const {
    // Reading appends rows: the target starts empty, and without a tree
    // that would belong to its old rows.
    target.RemoveAllRows();
    target.DeleteTree();
    CopyThroughBuffer(*this, target);
}

// The new filter has no rows or tree yet, so it needs none of the clearing done in CopyTo. The
// caller owns the result.
CDefectFilter* CDefectFilter::Clone() const {
    auto* copy = new CDefectFilter();
    CopyThroughBuffer(*this, *copy);
    return copy;
}

// Null either for a kind the factory does not make or for a missing factory; ReadFromBuffer treats
// both alike.
CFieldRestriction* CDefectFilter::CreateRestriction(int16_t kind) const {
    const CRestrictionFactory* factory = GetRestrictionFactory();
    return factory != nullptr ? factory->CreateRestriction(kind) : nullptr;
}

int16_t CDefectFilter::GetRestrictionKindForField(int32_t fieldId, CNVLookup* lookup) const {
    const CRestrictionFactory* factory = GetRestrictionFactory();
    return factory != nullptr ? factory->GetRestrictionKindForField(fieldId, lookup)
                              : static_cast<int16_t>(kRestrictionNone);
}

void CDefectFilter::AppendFieldName(CAXString& text, int32_t fieldId, CNVLookup* lookup) const {
    AppendDefectFieldName(text, fieldId, lookup);
}

void CDefectFilter::AppendDefectFieldName(CAXString& text, int32_t fieldId, CNVLookup* lookup) const {
    if (lookup == nullptr) return;
    CAXString name;
    lookup->GetDefectFieldLabel(fieldId, name);
    // Leaves the text untouched for a field without a label, so no empty brackets appear.
    if (name.IsEmpty()) return;
    text += '[';
    text += name;
    text += ']';
}

// Asks for the edit context, so a field hidden only when adding a record does not count.
bool CDefectFilter::UsesAnyFieldOf(const CFieldSecurityList* security) const {
    if (security == nullptr) return false;
    for (int32_t i = 1; i <= GetRowCount(); ++i) {
        const FilterRow* row = GetRow(i);
        if (row->m_restriction != nullptr && security->IsFieldHidden(row->m_restriction->m_fieldId))
            return true;
    }
    return false;
}

// Swaps in one atomic step and returns the previous factory, so a caller can put it back later.
const CRestrictionFactory* CDefectFilter::SetRestrictionFactory(const CRestrictionFactory* factory) {
    return g_defectFactory.exchange(factory);
}

const CRestrictionFactory* CDefectFilter::GetRestrictionFactory() {
    return g_defectFactory.load();
}
