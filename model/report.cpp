/*
 * Implements the report kinds, the list that holds them, their wire form and their editing through
 * tagged texts. A body is the common part followed by the fields of its kind, read back in the
 * order written; in a list the kind also stands in front, so that the reader can create the right
 * class. Edits reach SetFieldFromText as a tag and a text, and a tag the kind does not know falls
 * back to its base classes. Chart check box tags can only set a flag, so ClearTabCheckBoxes has to
 * run before a tab's tags are applied.
 */
#include "model/report.h"

#include <memory>

#include "foundation/values/ax_req_buffer.h"
#include "model/field_security.h"
#include "model/nv_lookup.h"

namespace {

// Header of a tracked-record list behind its count.
constexpr uint32_t kListHeaderBytes = 2 + 4 + 4 + 4 + 4 + 1 + 2;
// The type in front of a report and the least its common part takes: the
// record base, type, two empty texts, owner, access, records per page and an
// empty style sheet.
constexpr uint32_t kMinTypedReportBytes = 2 + 6 + 2 + 4 + 4 + 4 + 2 + 2 + (4 + 4 + 2 + 2 + 2);

// Looks at the first character only, so a text of blanks counts as filled.
bool IsEmptyText(const CAXString& text) {
    return text.GetAt(0) == 0;
}

// Only the first character decides: "1" and "10" are both set, while "0", "yes" and an empty text
// are not.
bool IsOne(const CAXString& text) {
    return text.GetAt(0) == '1';
}

// Tells whether the text was empty, not whether a field changed: a recognised tag that stores
// nothing still gives kTagApplied for a filled text.
int32_t Done(const CAXString& text) {
    return IsEmptyText(text) ? kTagEmpty : kTagApplied;
}

// Empties the ids, then appends every comma-separated token whose decimal
// value is not 0.
void SetIdsFromText(CAdvDynamicArray& ids, const CAXString& text) {
    // The arguments are the number of items and the 1-based position of the first, so this removes
    // everything.
    ids.RemoveItems(static_cast<uint32_t>(ids.GetCount()), 1);
    const char* p = text.GetCString();
    while (*p != 0) {
        const char* end = p;
        while (*end != 0 && *end != ',') ++end;
        // The token is cut out by length because the list has no terminator between ids. "5,0,12"
        // gives the tokens 5, 0 and 12, of which 5 and 12 are stored.
        const CAXString token(p, static_cast<int32_t>(end - p));
        const int32_t value = token.ToInt();
        if (value != 0) ids.AppendValue(value);
        // Steps over a comma but stays on the terminator, which ends the loop. After a trailing
        // comma the pointer also lands on the terminator, so "5," gives one token.
        p = *end == ',' ? end + 1 : end;
    }
}

// The sort tags that detail, list and distribution reports share; false for
// any other tag.
bool ApplySortTag(CReportSorting& sorting, int32_t tag, const CAXString& text) {
    // An empty text leaves the setting as it was, yet the tag still counts as recognised. The
    // caller then stops there and does not pass the tag on.
    const bool empty = IsEmptyText(text);
    const int32_t value = text.ToInt();
    switch (tag) {
        case AXFourCC("PDIR"):
            // Zero means ascending and any other number descending, so "1" and "2" have the same
            // effect.
            if (!empty) sorting.m_primaryOrder = value != 0 ? kSortDescending : kSortAscending;
            return true;
        case AXFourCC("SDIR"):
            if (!empty) sorting.m_secondaryOrder = value != 0 ? kSortDescending : kSortAscending;
            return true;
        case AXFourCC("PSRT"):
            if (!empty) sorting.m_primaryField = value;
            return true;
        case AXFourCC("SSRT"):
            if (!empty) sorting.m_secondaryField = value;
            return true;
        default: return false;
    }
}

// Sets these four members only; whatever else the caller's sheet holds, such as its record id,
// stays.
void SetSheet(CStyleSheet& sheet, const char* name, int16_t reportType, int16_t provider) {
    sheet.m_name.Assign(name);
    sheet.m_reportType = reportType;
    sheet.m_scope = kStyleScopeServer;
    sheet.m_dataProvider = provider;
}

// Accepts two inclusive ranges of constants, so the result depends on their numeric order. A
// record type added between the ends of a range becomes listable without a change here.
bool IsListableRecordType(int16_t type) {
    return (type >= kReportRecordDefect && type <= kReportRecordCustomer) ||
           (type >= kReportRecordFilter && type <= kReportRecordTask);
}

int32_t CompareInts16(int16_t a, int16_t b) {
    return CompareInts(a, b);
}

}  // namespace

// Gives null for a type it does not know, which the caller has to check before using the text.
// Type 0 does have a text, although CreateReport makes no report for it.
const char* GetReportTypeText(int32_t type) {
    switch (type) {
        case 0: return "Unknown";
        case kReportTypeDetail: return "Detail";
        case kReportTypeDistribution: return "Distribution";
        case kReportTypeList: return "List";
        case kReportTypeTrend: return "Trend";
        default: return nullptr;
    }
}

// Null for an access status other than these four, so check the result before using it.
const char* GetReportAccessText(int32_t status) {
    switch (status) {
        case kReportShared: return "Shared With Everyone";
        case kReportPrivate: return "Private";
        case kReportSharedWithUsers: return "Shared With Users";
        case kReportSharedWithCustomers: return "Shared With Customers";
        default: return nullptr;
    }
}

// ---------------------------------------------------------------------------
// CReport

CReport::CReport(int16_t reportType) : m_reportType(reportType) {}

CReport::~CReport() = default;

// The kind is part of the body even when WriteTypedReport has put it in front, because
// ReadFromBuffer compares it with the kind of the object being filled. Nothing on the wire names a
// field, so the order here and in ReadFromBuffer must change together.
bool CReport::WriteToBuffer(CAXReqBuffer& buffer) const {
    CItemWithDBRecordId::WriteToBuffer(buffer);
    buffer.WriteShort(m_reportType);
    buffer.WriteString(m_name);
    buffer.WriteString(m_title);
    buffer.WriteInt(m_owner);
    buffer.WriteShort(m_accessStatus);
    buffer.WriteShort(m_recordsPerPage);
    m_styleSheet.WriteToBuffer(buffer);
    WriteKindFields(buffer);
    return true;
}

bool CReport::ReadFromBuffer(CAXReqBuffer& buffer) {
    // Each read stands to the left of && so that it runs even after an earlier one failed. With ok
    // first, a failure would skip the later reads and leave their fields untouched.
    bool ok = CItemWithDBRecordId::ReadFromBuffer(buffer);
    int16_t type = 0;
    ok = buffer.ReadShort(type) && ok;
    // A body of another kind has other fields: it cannot be read as this one.
    if (type != m_reportType) return false;
    ok = buffer.ReadString(m_name) && ok;
    ok = buffer.ReadString(m_title) && ok;
    ok = buffer.ReadInt(m_owner) && ok;
    ok = buffer.ReadShort(m_accessStatus) && ok;
    ok = buffer.ReadShort(m_recordsPerPage) && ok;
    ok = m_styleSheet.ReadFromBuffer(buffer) && ok;
    // The fields of the kind come last and are read even when the common part was incomplete; ok
    // only lowers the result.
    return ReadKindFields(buffer) && ok;
}

CReport* CReport::Clone() const {
    // The factory picks the class from m_reportType, which the constructor of each kind sets. The
    // copy therefore has the same class as the original, and the casts in the Clone overrides rely
    // on that. The caller owns the copy; an unknown type gives null.
    CReport* copy = CReportList::CreateReport(m_reportType);
    if (copy != nullptr) CopyThroughBuffer(*this, *copy);
    return copy;
}

bool CReport::FormatFieldText(int32_t field, CAXString& text, CNVLookup* lookup) const {
    AXFieldValue value;
    int32_t kind = kValueNothing;
    // Without a lookup, or for a field the report does not know, the text stays as the caller
    // passed it.
    if (lookup == nullptr || !GetFieldValue(field, value, kind, lookup)) return false;
    return lookup->FormatValue(text, value, kind, false);
}

// The kind returned tells the caller which member of the value is filled and how to format it: the
// numbers 3, 4 and 5 all fill value.number but mean a report type, a user and an access status.
// The lookup is not needed for the common fields.
bool CReport::GetFieldValue(int32_t field, AXFieldValue& value, int32_t& kind, CNVLookup*) const {
    switch (field) {
        case 1:
            // This hands out a pointer to the member, not a copy, so it is good only while the
            // report lives and follows later changes of the name.
            value.text = &m_name;
            kind = kValueText;
            return true;
        case 2:
            value.text = &m_title;
            kind = kValueText;
            return true;
        case 3:
            value.number = m_reportType;
            kind = kValueReportType;
            return true;
        case 4:
            value.number = m_owner;
            kind = kRecordKindUser;
            return true;
        case 5:
            value.number = m_accessStatus;
            kind = kValueReportAccess;
            return true;
        default: return false;
    }
}

int32_t CReport::SetFieldFromText(int32_t tag, const CAXString& text) {
    const bool empty = IsEmptyText(text);
    switch (tag) {
        // Name and title take an empty text and become empty. For the access status and the style
        // sheet an empty text means no change.
        case AXFourCC("NAME"): m_name.AssignString(text); break;
        case AXFourCC("TTLE"): m_title.AssignString(text); break;
        case AXFourCC("SHAR"):
            if (!empty) {
                const int32_t status = text.ToInt();
                // Returns before the assignment, so a status of 0 or less leaves the earlier one
                // in place.
                if (status <= 0) return kTagInvalid;
                m_accessStatus = static_cast<int16_t>(status);
            }
            break;
        case AXFourCC("RCRD"): SetRecordsPerPageText(text); break;
        case AXFourCC("STYL"):
            if (!empty) {
                const int32_t id = text.ToInt();
                // The comparison has to come before the assignment. Sending the same style sheet
                // id again does not mark the report as changed.
                if (id != m_styleSheet.m_recordId) m_changed = 1;
                m_styleSheet.m_recordId = id;
            }
            break;
        default: return kTagUnknown;
    }
    return Done(text);
}

// The page is ignored: clearing any tab makes the report private. The SHAR tag therefore has to be
// applied after this call, or a shared report stays private.
void CReport::ClearTabCheckBoxes(int32_t) {
    m_accessStatus = kReportPrivate;
}

// A kind that does not override this, as the detail report here, adds nothing to the list.
int32_t CReport::CollectFieldIds(CAdvDynamicArray&) const {
    return 0;
}

// The base has no sorting to offer, so a caller that holds a plain CReport pointer must be ready
// for null.
CReportSorting* CReport::GetSorting() {
    return nullptr;
}

// Null here as well, for a kind that has no column formats of its own.
CReportColumnFormatList* CReport::GetColumnFormats() {
    return nullptr;
}

bool CReport::GetDefaultStyleSheet(CStyleSheet&) const {
    return false;
}

// Zero stands for no limit set. The text written for it is the one SetRecordsPerPageText turns
// back into 0, so both must use the same words.
void CReport::GetRecordsPerPageText(CAXString& text) const {
    if (m_recordsPerPage > 0)
        text.Format(255, "%d", m_recordsPerPage);
    else
        text.Assign("<not set>");
}

void CReport::SetRecordsPerPageText(const CAXString& text) {
    const int32_t value = text.CompareText("<not set>") == 0 ? 0 : text.ToInt();
    // Anything outside 1 to 999 becomes 0: "25" is kept, "1000" is not set. The range also makes
    // the cast to 16 bits lossless.
    m_recordsPerPage = static_cast<int16_t>(value >= 1 && value <= 999 ? value : 0);
}

// ---------------------------------------------------------------------------
// CDetailReport

CDetailReport::CDetailReport() : CReport(kReportTypeDetail) {}

CDetailReport::~CDetailReport() = default;

CDetailReport* CDetailReport::Clone() const {
    return static_cast<CDetailReport*>(CReport::Clone());
}

// Must match ReadKindFields field for field. In a list the next report starts right behind this
// one, so a field added on one side only would shift every report that follows.
void CDetailReport::WriteKindFields(CAXReqBuffer& buffer) const {
    buffer.WriteByte(m_printItemsOnSeparatePages);
    buffer.WriteShort(m_recordType);
    buffer.WriteInt(m_filter);
    buffer.WriteByte(m_printAllItems);
    m_selectedItems.WriteToBuffer(buffer);
    m_sorting.WriteToBuffer(buffer);
}

bool CDetailReport::ReadKindFields(CAXReqBuffer& buffer) {
    bool ok = buffer.ReadByte(m_printItemsOnSeparatePages);
    ok = buffer.ReadShort(m_recordType) && ok;
    ok = buffer.ReadInt(m_filter) && ok;
    ok = buffer.ReadByte(m_printAllItems) && ok;
    ok = m_selectedItems.ReadFromBuffer(buffer) && ok;
    return m_sorting.ReadFromBuffer(buffer) && ok;
}

int32_t CDetailReport::SetFieldFromText(int32_t tag, const CAXString& text) {
    const bool empty = IsEmptyText(text);
    // The shared sort tags are tried first and end the call, even with an empty text.
    if (ApplySortTag(m_sorting, tag, text)) return Done(text);
    switch (tag) {
        // The tag has the opposite sense of the member: "1" limits the report to selected items,
        // so the print-all flag becomes 0.
        case AXFourCC("ALLI"): m_printAllItems = IsOne(text) ? 0 : 1; break;
        case AXFourCC("FILT"):
            if (!empty) m_filter = text.ToInt();
            break;
        case AXFourCC("LIST"):
            // Depends on the flag as it stands now, so ALLI has to be applied before LIST. With
            // the flag still 1, LIST "4,9" empties the selection, and a later ALLI "1" does not
            // bring the two ids back.
            if (m_printAllItems == 0)
                SetIdsFromText(m_selectedItems, text);
            else
                m_selectedItems.RemoveItems(static_cast<uint32_t>(m_selectedItems.GetCount()), 1);
            break;
        // This tag clears as well as sets, unlike the chart check boxes, so it does not depend on
        // an earlier clearing when it is sent.
        case AXFourCC("PGBK"): m_printItemsOnSeparatePages = IsOne(text) ? 1 : 0; break;
        case AXFourCC("WHAT"):
            if (!empty) m_recordType = static_cast<int16_t>(text.ToInt());
            break;
        default: return CReport::SetFieldFromText(tag, text);
    }
    return Done(text);
}

void CDetailReport::ClearTabCheckBoxes(int32_t page) {
    // The base call resets the access status for every page; the page break flag goes only with
    // page 2.
    CReport::ClearTabCheckBoxes(page);
    if (page == 2) m_printItemsOnSeparatePages = 0;
}

// Each record type has its own sheet file, and the record type is also passed on as the data
// provider. For a type without a file the result is false and the caller's sheet is left alone.
bool CDetailReport::GetDefaultStyleSheet(CStyleSheet& sheet) const {
    const char* name = nullptr;
    switch (m_recordType) {
        case kReportRecordDefect: name = "DefectDetailReport.xslt"; break;
        case kReportRecordUser: name = "UserDetailReport.xslt"; break;
        case kReportRecordUserGroup: name = "UserGroupDetailReport.xslt"; break;
        case kReportRecordTestConfig: name = "TestConfigDetailReport.xslt"; break;
        case kReportRecordCustomer: name = "CustomerDetailReport.xslt"; break;
        case kReportRecordFilter: name = "FilterDetailReport.xslt"; break;
        case kReportRecordReport: name = "ReportDetailReport.xslt"; break;
        case kReportRecordTask: name = "WorkbookDetailReport.xslt"; break;
        default: return false;
    }
    SetSheet(sheet, name, kReportTypeDetail, m_recordType);
    return true;
}

// A kind that is not listed keeps the record type as it was, and the caller gets no sign of it.
void CDetailReport::SetRecordTypeFromKind(int32_t recordKind) {
    switch (recordKind) {
        case kRecordKindCustomer: m_recordType = kReportRecordCustomer; break;
        case kRecordKindDefect: m_recordType = kReportRecordDefect; break;
        case kRecordKindDefectFilter: m_recordType = kReportRecordFilter; break;
        case kRecordKindReport: m_recordType = kReportRecordReport; break;
        case kRecordKindTestConfig: m_recordType = kReportRecordTestConfig; break;
        case kRecordKindTask: m_recordType = kReportRecordTask; break;
        case kRecordKindUserGroup: m_recordType = kReportRecordUserGroup; break;
        case kRecordKindUser: m_recordType = kReportRecordUser; break;
        default: break;
    }
}

// ---------------------------------------------------------------------------
// CListReport

CListReport::CListReport() : CReport(kReportTypeList) {
    // The record type is not chosen yet, so the formats start out for type 0.
    // ResetRecordKindSettings builds them again for the real type.
    m_columnFormats.AddDefaultFormats(0);
}

CListReport::~CListReport() = default;

CListReport* CListReport::Clone() const {
    return static_cast<CListReport*>(CReport::Clone());
}

void CListReport::WriteKindFields(CAXReqBuffer& buffer) const {
    buffer.WriteShort(m_recordType);
    buffer.WriteByte(m_shadeAlternateRows);
    buffer.WriteInt(m_filter);
    m_columns.WriteToBuffer(buffer);
    m_sorting.WriteToBuffer(buffer);
    m_columnFormats.WriteToBuffer(buffer);
    // The key of the format being edited travels with the report, so a received copy goes on
    // applying format tags to the same format.
    buffer.WriteInt(m_currentFormatKey);
}

bool CListReport::ReadKindFields(CAXReqBuffer& buffer) {
    bool ok = buffer.ReadShort(m_recordType);
    ok = buffer.ReadByte(m_shadeAlternateRows) && ok;
    ok = buffer.ReadInt(m_filter) && ok;
    ok = m_columns.ReadFromBuffer(buffer) && ok;
    ok = m_sorting.ReadFromBuffer(buffer) && ok;
    ok = m_columnFormats.ReadFromBuffer(buffer) && ok;
    return buffer.ReadInt(m_currentFormatKey) && ok;
}

int32_t CListReport::SetFieldFromText(int32_t tag, const CAXString& text) {
    const bool empty = IsEmptyText(text);
    if (ApplySortTag(m_sorting, tag, text)) return Done(text);
    switch (tag) {
        case AXFourCC("FILT"):
            if (!empty) m_filter = text.ToInt();
            break;
        // Recognised but stores nothing; without this case the tag would be passed on to the
        // current format and the common part.
        case AXFourCC("AVAL"): break;
        case AXFourCC("GRID"): m_shadeAlternateRows = IsOne(text) ? 1 : 0; break;
        case AXFourCC("LIST"):
            // Here LIST is a single key that selects the column format to edit, not a list of ids
            // as in a detail report. It has to come before the format tags meant for that format.
            if (!empty) m_currentFormatKey = text.ToInt();
            break;
        case AXFourCC("WHAT"):
            if (!empty) m_recordType = static_cast<int16_t>(text.ToInt());
            break;
        default:
            // A tag that is not the report's own goes to the current format first and to the
            // common part only if the format does not know it. Without a format for the key, the
            // common part gets it at once.
            if (CReportColumnFormat* format = m_columnFormats.FindByArea(m_currentFormatKey)) {
                const int32_t result = format->SetFieldFromText(tag, text);
                // Passes on the format's own result, so a value it refuses is not offered to the
                // common part as well.
                if (result != kTagUnknown) return result;
            }
            return CReport::SetFieldFromText(tag, text);
    }
    return Done(text);
}

void CListReport::ClearTabCheckBoxes(int32_t page) {
    CReport::ClearTabCheckBoxes(page);
    // Row shading is cleared for every page, so a GRID tag must follow whichever page is cleared
    // if shading is to stay on.
    m_shadeAlternateRows = 0;
}

int32_t CListReport::CollectFieldIds(CAdvDynamicArray& list) const {
    list.CopyFrom(m_columns);
    return m_columns.GetCount();
}

bool CListReport::GetDefaultStyleSheet(CStyleSheet& sheet) const {
    // A type outside the listable ranges leaves the caller's sheet untouched. All listable types
    // share one sheet file and differ only in the data provider.
    if (!IsListableRecordType(m_recordType)) return false;
    SetSheet(sheet, "NonDetailReport.xslt", kReportTypeList, m_recordType);
    return true;
}

int32_t CListReport::GetRecordKindCode() const {
    return ReportRecordKindCode(m_recordType);
}

// The reverse of CDetailReport::SetRecordTypeFromKind for five of its eight kinds. Filters,
// reports and tasks give 0 here, as does an unknown type.
int32_t ReportRecordKindCode(int32_t recordType) {
    switch (recordType) {
        case kReportRecordDefect: return kRecordKindDefect;
        case kReportRecordUser: return kRecordKindUser;
        case kReportRecordUserGroup: return kRecordKindUserGroup;
        case kReportRecordTestConfig: return kRecordKindTestConfig;
        case kReportRecordCustomer: return kRecordKindCustomer;
        default: return 0;
    }
}

// ---------------------------------------------------------------------------
// CGraphingReport

CGraphingReport::~CGraphingReport() = default;

int32_t CGraphingReport::SetFieldFromText(int32_t tag, const CAXString& text) {
    const bool empty = IsEmptyText(text);
    const int32_t value = text.ToInt();
    // Keeps the low 16 bits, for the chart members that are declared that narrow.
    const auto value16 = static_cast<int16_t>(value);
    // Chart tags act on the current chart; without one they change nothing.
    CReportChart scratch;
    // The current chart is found by its position, which MoveCurrentChart keeps in step with
    // m_currentChart.
    CReportChart* current = m_charts.FindById(m_currentChart);
    CReportChart& chart = current != nullptr ? *current : scratch;
    switch (tag) {
        case AXFourCC("TYPE"):
            // A changed type drops the data providers, so TYPE must be applied before DATA; the
            // other way round, the ids just stored would be lost. Sending the same type again
            // keeps them.
            if (!empty && value != chart.m_chartType) {
                chart.m_chartType = value;
                chart.m_typeChanged = 1;
                chart.m_dataProviders.RemoveItems(static_cast<uint32_t>(chart.m_dataProviders.GetCount()), 1);
            }
            break;
        // An empty text empties the provider list, while for titles, sizes and colors it means no
        // change.
        case AXFourCC("DATA"): SetIdsFromText(chart.m_dataProviders, text); break;
        case AXFourCC("CTLE"):
            // Unlike the report's own title, a chart title is kept when the text is empty.
            if (!empty) chart.m_title.AssignString(text);
            break;
        case AXFourCC("XTLE"):
            if (!empty) chart.m_xAxisTitle.AssignString(text);
            break;
        case AXFourCC("YTLE"):
            if (!empty) chart.m_yAxisTitle.AssignString(text);
            break;
        case AXFourCC("TSZE"):
            if (!empty) chart.m_titleSize = value;
            break;
        case AXFourCC("XSZE"):
            if (!empty) chart.m_xAxisTitleSize = value;
            break;
        case AXFourCC("YSZE"):
            if (!empty) chart.m_yAxisTitleSize = value;
            break;
        case AXFourCC("TCLR"):
            if (!empty) chart.m_titleColor = value;
            break;
        case AXFourCC("XCLR"):
            if (!empty) chart.m_xAxisTitleColor = value;
            break;
        case AXFourCC("YCLR"):
            if (!empty) chart.m_yAxisTitleColor = value;
            break;
        case AXFourCC("BCLR"):
            if (!empty) chart.m_backgroundColor = value;
            break;
        case AXFourCC("WDTH"):
            if (!empty) chart.m_width = value16;
            break;
        case AXFourCC("HGHT"):
            if (!empty) chart.m_height = value16;
            break;
        case AXFourCC("LSZE"):
            if (!empty) chart.m_pieLabelSize = value;
            break;
        case AXFourCC("LCLR"):
            if (!empty) chart.m_pieLabelColor = value;
            break;
        case AXFourCC("LPOS"):
            if (!empty) chart.m_pieLabelPosition = value16;
            break;
        case AXFourCC("XLSE"):
            if (!empty) chart.m_xAxisLabelSize = value;
            break;
        case AXFourCC("YLSE"):
            if (!empty) chart.m_yAxisLabelSize = value;
            break;
        case AXFourCC("XLCR"):
            if (!empty) chart.m_xAxisLabelColor = value;
            break;
        case AXFourCC("YLCR"):
            if (!empty) chart.m_yAxisLabelColor = value;
            break;
        case AXFourCC("XLSP"):
            if (!empty) chart.m_labelSpacing = value16;
            break;
        case AXFourCC("YLDE"):
            if (!empty) chart.m_labelDensity = value16;
            break;
        case AXFourCC("GCLR"):
            if (!empty) chart.m_gridColor = value;
            break;
        case AXFourCC("XAXC"):
            if (!empty) chart.m_xAxisColor = value;
            break;
        case AXFourCC("YAXC"):
            if (!empty) chart.m_yAxisColor = value;
            break;
        // Check boxes are only ever set here; ClearTabCheckBoxes clears them first.
        case AXFourCC("LABL"):
            if (IsOne(text)) chart.m_showPieLabels = 1;
            break;
        case AXFourCC("PCTS"):
            if (IsOne(text)) chart.m_showPiePercentages = 1;
            break;
        case AXFourCC("GRID"):
            if (IsOne(text)) chart.m_showGrid = 1;
            break;
        case AXFourCC("XAXS"):
            if (IsOne(text)) chart.m_showXAxis = 1;
            break;
        case AXFourCC("YAXS"):
            if (IsOne(text)) chart.m_showYAxis = 1;
            break;
        case AXFourCC("AXIS"):
            if (IsOne(text)) chart.m_showAxisLabels = 1;
            break;
        case AXFourCC("NEWG"):
            // Any filled text raises the request, even "0". The flag sits on the report, so it
            // also works without a current chart, and the chart list itself is not changed here.
            if (!empty) m_newChartRequested = 1;
            break;
        case AXFourCC("DELG"):
            if (!empty) m_deleteChartRequested = 1;
            break;
        // Does not go on to CReport: the distribution and trend reports do that themselves when
        // they see kTagUnknown.
        default: return kTagUnknown;
    }
    return Done(text);
}

void CGraphingReport::ClearCurrentChartFlags() {
    // Only the current chart is cleared, because the check box tags that follow reach no other.
    // Without a current chart nothing happens.
    if (CReportChart* chart = m_charts.FindById(m_currentChart)) chart->ClearFlags(0);
}

void CGraphingReport::ClearChartDataProviders() {
    const int32_t count = m_charts.GetCount();
    // Charts are looked up by position from 1 to the count, not by their place in the list. A
    // position that no chart holds is skipped.
    for (int32_t position = 1; position <= count; ++position) {
        if (CReportChart* chart = m_charts.FindById(position))
            chart->m_dataProviders.RemoveItems(static_cast<uint32_t>(chart->m_dataProviders.GetCount()), 1);
    }
}

// ---------------------------------------------------------------------------
// CDistribReport

CDistribReport::CDistribReport() : CGraphingReport(kReportTypeDistribution) {}

CDistribReport::~CDistribReport() = default;

CDistribReport* CDistribReport::Clone() const {
    return static_cast<CDistribReport*>(CReport::Clone());
}

// The sorting and the charts are written in the middle of the plain fields, so what follows them
// can be found only if both are read exactly as written.
void CDistribReport::WriteKindFields(CAXReqBuffer& buffer) const {
    buffer.WriteDateTime(m_periodFrom);
    buffer.WriteDateTime(m_periodThrough);
    buffer.WriteShort(m_reportOn);
    buffer.WriteInt(m_userAction);
    buffer.WriteInt(m_reportByField);
    buffer.WriteShort(m_statisticsBy);
    buffer.WriteByte(m_includeTotals);
    buffer.WriteInt(m_filter);
    buffer.WriteInt(m_xAxisField);
    buffer.WriteInt(m_yAxisField);
    m_sorting.WriteToBuffer(buffer);
    m_charts.WriteToBuffer(buffer);
    buffer.WriteInt(m_currentChart);
    buffer.WriteByte(m_hideEmptyRows);
    buffer.WriteByte(m_hideEmptyColumns);
    m_excludedColumns.WriteToBuffer(buffer);
}

bool CDistribReport::ReadKindFields(CAXReqBuffer& buffer) {
    bool ok = buffer.ReadDateTime(m_periodFrom);
    ok = buffer.ReadDateTime(m_periodThrough) && ok;
    ok = buffer.ReadShort(m_reportOn) && ok;
    ok = buffer.ReadInt(m_userAction) && ok;
    ok = buffer.ReadInt(m_reportByField) && ok;
    ok = buffer.ReadShort(m_statisticsBy) && ok;
    ok = buffer.ReadByte(m_includeTotals) && ok;
    ok = buffer.ReadInt(m_filter) && ok;
    ok = buffer.ReadInt(m_xAxisField) && ok;
    ok = buffer.ReadInt(m_yAxisField) && ok;
    ok = m_sorting.ReadFromBuffer(buffer) && ok;
    // A failed chart list ends the read at once, unlike the other failures, which only lower the
    // result. The current chart, the hide flags and the excluded columns then keep their earlier
    // values.
    if (!m_charts.ReadFromBuffer(buffer)) return false;
    ok = buffer.ReadInt(m_currentChart) && ok;
    ok = buffer.ReadByte(m_hideEmptyRows) && ok;
    ok = buffer.ReadByte(m_hideEmptyColumns) && ok;
    return m_excludedColumns.ReadFromBuffer(buffer) && ok;
}

int32_t CDistribReport::SetFieldFromText(int32_t tag, const CAXString& text) {
    const bool empty = IsEmptyText(text);
    const int32_t value = text.ToInt();
    if (ApplySortTag(m_sorting, tag, text)) return Done(text);
    switch (tag) {
        // Stored even for an empty text, whereas the detail and list reports keep their old filter
        // in that case.
        case AXFourCC("FILT"): m_filter = value; break;
        case AXFourCC("FROM"): m_periodFrom.ParseLocaleDate(text.GetCString()); break;
        case AXFourCC("THRU"): m_periodThrough.ParseLocaleDate(text.GetCString()); break;
        case AXFourCC("RPON"):
            if (!empty) {
                // A new subject drops the data providers of all charts, not just the current one.
                // The test needs the old m_reportOn, so it stands before the assignment, and DATA
                // tags have to come after this one.
                if (value != m_reportOn) ClearChartDataProviders();
                m_reportOn = static_cast<int16_t>(value);
            }
            break;
        case AXFourCC("POP1"):
            if (!empty) m_userAction = value;
            break;
        case AXFourCC("POP2"):
            if (!empty) m_reportByField = value;
            break;
        case AXFourCC("POP3"):
            if (!empty) m_statisticsBy = static_cast<int16_t>(value);
            break;
        case AXFourCC("POP4"):
            if (!empty) m_xAxisField = value;
            break;
        case AXFourCC("POP5"):
            if (!empty) m_yAxisField = value;
            break;
        case AXFourCC("TOTL"): m_includeTotals = IsOne(text) ? 1 : 0; break;
        default: {
            // Chart tags are tried before the common ones, and only an unknown tag goes further.
            // GRID thus sets the grid of the current chart here, while in a list report it shades
            // rows.
            const int32_t result = CGraphingReport::SetFieldFromText(tag, text);
            return result != kTagUnknown ? result : CReport::SetFieldFromText(tag, text);
        }
    }
    return Done(text);
}

void CDistribReport::ClearTabCheckBoxes(int32_t page) {
    CReport::ClearTabCheckBoxes(page);
    // The tab numbers belong to this kind: the charts are on page 4 here but on page 3 in a trend
    // report. Other pages reset just the access status.
    if (page == 2) {
        m_includeTotals = 0;
        m_hideEmptyRows = 0;
        m_hideEmptyColumns = 0;
    } else if (page == 4) {
        ClearCurrentChartFlags();
    }
}

int32_t CDistribReport::CollectFieldIds(CAdvDynamicArray& list) const {
    switch (m_reportOn) {
        // Action 1 is replaced by field 92; any other action number is used as the field id
        // itself, so 7 gives 7.
        case 1: list.AppendValue(m_userAction == 1 ? 92 : m_userAction); return 1;
        case 2: list.AppendValue(m_reportByField); return 1;
        case 3: {
            static constexpr int32_t kStatisticsFields[] = {4, 5, 3, 24};
            // The choice counts from 1, hence the subtraction: 1 picks field 4 and 4 picks field
            // 24. The range check keeps other values from indexing outside the table.
            if (m_statisticsBy >= 1 && m_statisticsBy <= 4)
                list.AppendValue(kStatisticsFields[m_statisticsBy - 1]);
            return 2;
        }
        case 4:
            list.AppendValue(m_xAxisField);
            list.AppendValue(m_yAxisField);
            return 2;
        default: return 0;
    }
}

bool CDistribReport::GetDefaultStyleSheet(CStyleSheet& sheet) const {
    // Available for every distribution report, with data provider 0 because the sheet is not tied
    // to a record type.
    SetSheet(sheet, "NonDetailReport.xslt", kReportTypeDistribution, 0);
    return true;
}

// ---------------------------------------------------------------------------
// CTrendReport

CTrendReport::CTrendReport() : CGraphingReport(kReportTypeTrend) {}

CTrendReport::~CTrendReport() = default;

CTrendReport* CTrendReport::Clone() const {
    return static_cast<CTrendReport*>(CReport::Clone());
}

// The order differs from the distribution report even where the fields have the same names, so the
// two bodies cannot be read as each other.
void CTrendReport::WriteKindFields(CAXReqBuffer& buffer) const {
    buffer.WriteDateTime(m_periodFrom);
    buffer.WriteDateTime(m_periodThrough);
    buffer.WriteShort(m_periodUnits);
    buffer.WriteShort(m_reportOn);
    buffer.WriteInt(m_eventToReport);
    buffer.WriteInt(m_secondField);
    buffer.WriteByte(m_includeTotals);
    buffer.WriteInt(m_filter);
    m_secondIds.WriteToBuffer(buffer);
    buffer.WriteByte(m_includeAllStateEvents);
    buffer.WriteByte(m_includeTotalOpen);
    m_charts.WriteToBuffer(buffer);
    buffer.WriteInt(m_currentChart);
    buffer.WriteByte(m_hideEmptyColumns);
    m_excludedColumns.WriteToBuffer(buffer);
}

bool CTrendReport::ReadKindFields(CAXReqBuffer& buffer) {
    bool ok = buffer.ReadDateTime(m_periodFrom);
    ok = buffer.ReadDateTime(m_periodThrough) && ok;
    ok = buffer.ReadShort(m_periodUnits) && ok;
    ok = buffer.ReadShort(m_reportOn) && ok;
    ok = buffer.ReadInt(m_eventToReport) && ok;
    ok = buffer.ReadInt(m_secondField) && ok;
    ok = buffer.ReadByte(m_includeTotals) && ok;
    ok = buffer.ReadInt(m_filter) && ok;
    ok = m_secondIds.ReadFromBuffer(buffer) && ok;
    ok = buffer.ReadByte(m_includeAllStateEvents) && ok;
    ok = buffer.ReadByte(m_includeTotalOpen) && ok;
    // Stops here as the distribution report does: the current chart, the hide flag and the
    // excluded columns are not read after a failed chart list.
    if (!m_charts.ReadFromBuffer(buffer)) return false;
    ok = buffer.ReadInt(m_currentChart) && ok;
    ok = buffer.ReadByte(m_hideEmptyColumns) && ok;
    return m_excludedColumns.ReadFromBuffer(buffer) && ok;
}

int32_t CTrendReport::SetFieldFromText(int32_t tag, const CAXString& text) {
    const bool empty = IsEmptyText(text);
    const int32_t value = text.ToInt();
    // Sort tags are not handled for this kind; PDIR, for example, passes through the chart and the
    // common part and comes back as unknown.
    switch (tag) {
        case AXFourCC("FILT"): m_filter = value; break;
        case AXFourCC("FROM"): m_periodFrom.ParseLocaleDate(text.GetCString()); break;
        case AXFourCC("THRU"): m_periodThrough.ParseLocaleDate(text.GetCString()); break;
        case AXFourCC("PERI"):
            if (!empty) m_periodUnits = static_cast<int16_t>(value);
            break;
        case AXFourCC("RPON"):
            if (!empty) {
                // As in a distribution report, the old subject has to be compared before it is
                // overwritten, and the data providers of all charts go with it.
                if (value != m_reportOn) ClearChartDataProviders();
                m_reportOn = static_cast<int16_t>(value);
            }
            break;
        case AXFourCC("POP1"):
            if (!empty) m_eventToReport = value;
            break;
        case AXFourCC("POP2"):
            if (!empty) m_secondField = value;
            break;
        case AXFourCC("TOTL"): m_includeTotals = IsOne(text) ? 1 : 0; break;
        case AXFourCC("STAT"): m_includeAllStateEvents = IsOne(text) ? 1 : 0; break;
        case AXFourCC("TOTO"): m_includeTotalOpen = IsOne(text) ? 1 : 0; break;
        default: {
            const int32_t result = CGraphingReport::SetFieldFromText(tag, text);
            return result != kTagUnknown ? result : CReport::SetFieldFromText(tag, text);
        }
    }
    return Done(text);
}

void CTrendReport::ClearTabCheckBoxes(int32_t page) {
    CReport::ClearTabCheckBoxes(page);
    // The flags cleared for a page must match the check boxes sent for it. A box cleared with the
    // wrong page would stay off until its own tag is sent again.
    if (page == 1) {
        m_includeAllStateEvents = 0;
        m_includeTotalOpen = 0;
    } else if (page == 2) {
        m_includeTotals = 0;
        m_hideEmptyColumns = 0;
    } else if (page == 3) {
        ClearCurrentChartFlags();
    }
}

int32_t CTrendReport::CollectFieldIds(CAdvDynamicArray& list) const {
    switch (m_reportOn) {
        // Subject 1 gives field 6 whatever m_eventToReport holds; subject 2 gives the chosen
        // second field.
        case 1: list.AppendValue(6); return 1;
        case 2: list.AppendValue(m_secondField); return 1;
        default: return 0;
    }
}

bool CTrendReport::GetDefaultStyleSheet(CStyleSheet& sheet) const {
    SetSheet(sheet, "NonDetailReport.xslt", kReportTypeTrend, 0);
    return true;
}

// ---------------------------------------------------------------------------
// CReportList

CReportList::CReportList(int32_t contextValue) : CAXItemToTrackList(kRecordKindReport, contextValue) {
    // A new list sorts by name until another field is set or a read brings the sender's sort
    // fields.
    m_primaryField = kReportSortName;
}

CReportList::~CReportList() = default;

CItemToTrack* CReportList::CreateItem() const {
    // The call carries no report kind, and without one there is no class to create. Reports are
    // made through CreateReport, which gets the kind.
    return nullptr;
}

CItemToTrackList* CReportList::CreateEmptyList() const {
    // Only the context value is carried over; the sort settings start from the constructor's
    // defaults.
    return new CReportList(m_contextValue);
}

// The one place that ties a type number to a class. Both Clone and ReadTypedReport depend on it,
// so a kind missing here can be neither copied nor received. The caller owns the result.
CReport* CReportList::CreateReport(int32_t type) {
    switch (type) {
        case kReportTypeDetail: return new CDetailReport();
        case kReportTypeDistribution: return new CDistribReport();
        case kReportTypeList: return new CListReport();
        case kReportTypeTrend: return new CTrendReport();
        default: return nullptr;
    }
}

// The casts are unchecked, so the list may hold nothing but reports.
int32_t CReportList::CompareByField(int32_t field, const CItemToTrack* a, const CItemToTrack* b) const {
    const auto* reportA = static_cast<const CReport*>(a);
    const auto* reportB = static_cast<const CReport*>(b);
    switch (field) {
        case kReportSortName: return CompareStringsIgnoreCase(reportA->m_name, reportB->m_name);
        case kReportSortTitle: return CompareStringsIgnoreCase(reportA->m_title, reportB->m_title);
        case kReportSortType: return CompareInts16(reportA->GetReportType(), reportB->GetReportType());
        case kReportSortOwner: {
            // Owners are ordered by their formatted names, not by user id, which needs the lookup.
            // Without one all reports compare as equal in this field.
            if (m_lookup == nullptr) return 0;
            CAXString ownerA;
            CAXString ownerB;
            m_lookup->FormatUserName(ownerA, reportA->m_owner);
            m_lookup->FormatUserName(ownerB, reportB->m_owner);
            return CompareStringsIgnoreCase(ownerA, ownerB);
        }
        case kReportSortAccess: return CompareInts16(reportA->m_accessStatus, reportB->m_accessStatus);
        case kSortByRecordId: return CompareInts(reportA->m_recordId, reportB->m_recordId);
        default: return 0;
    }
}

bool CReportList::WriteToBuffer(CAXReqBuffer& buffer) const {
    // The header has to begin with the count and keep the order in which ReadFromBuffer takes its
    // fields.
    WriteHeader(buffer, m_recordKind);
    for (int32_t i = 1; i <= GetCount(); ++i) {
        if (const CReport* report = GetReport(i)) WriteTypedReport(*report, buffer);
    }
    return true;
}

bool CReportList::ReadFromBuffer(CAXReqBuffer& buffer) {
    // The old reports go before anything is checked, so a refused read leaves the list empty.
    DeleteAllItems();
    const int32_t count = buffer.ReadInt();
    // Each report is charged its least size, 40 bytes by the constants above, besides 21 bytes of
    // header. A count too large for the buffer is thus refused before any report is created.
    if (count == -1 || !buffer.CountFits(count, kMinTypedReportBytes, kListHeaderBytes)) return false;
    m_primaryDirection = buffer.ReadShort();
    m_primaryField = buffer.ReadInt();
    m_secondaryField = buffer.ReadInt();
    m_contextValue = buffer.ReadInt();
    m_recordKind = buffer.ReadInt();
    buffer.ReadByte();  // the sender's owns flag: this list made the reports it reads
    m_ownsItems = 1;
    m_secondaryDirection = buffer.ReadShort();
    for (int32_t i = 0; i < count; ++i) {
        bool whole = false;
        // Holds the report until the list has taken it, so a failed Add does not leak it.
        std::unique_ptr<CReport> report(ReadTypedReport(buffer, &whole));
        if (!report) return false;
        if (Add(report.get()) == 0) return false;
        // The list owns the report from here; without the release it would be deleted twice.
        report.release();
        // Checked only after the report was added, so a report read in part stays in the list as
        // its last item. Reading cannot go on, because the start of the next report is no longer
        // known.
        if (!whole) return false;
    }
    return true;
}

// ---------------------------------------------------------------------------

void WriteTypedReport(const CReport& report, CAXReqBuffer& buffer) {
    // Written ahead of the body because the reader has to create the object before it can fill it.
    // The body then repeats the type for its own check.
    buffer.WriteShort(report.GetReportType());
    report.WriteToBuffer(buffer);
}

CReport* ReadTypedReport(CAXReqBuffer& buffer, bool* ok) {
    // Set first so that the early returns report failure too. The pointer may be null when the
    // caller does not need to know.
    if (ok != nullptr) *ok = false;
    int16_t type = 0;
    if (!buffer.ReadShort(type)) return nullptr;
    CReport* report = CReportList::CreateReport(type);
    if (report == nullptr) return nullptr;
    const bool whole = report->ReadFromBuffer(buffer);
    if (ok != nullptr) *ok = whole;
    // A report read only in part is still returned, with ok false; null means that no object could
    // be created. In either case a non-null result belongs to the caller.
    return report;
}

// ---------------------------------------------------------------------------
// Server-side operations of the report editor

void CReport::GetKindName(CAXString& text) const {
    // For an unknown type the text keeps what the caller had in it, where GetReportTypeText gives
    // null.
    switch (m_reportType) {
        case kReportTypeDetail: text = "Detail"; break;
        case kReportTypeDistribution: text = "Distribution"; break;
        case kReportTypeList: text = "List"; break;
        case kReportTypeTrend: text = "Trend"; break;
        default: break;
    }
}

void CDetailReport::ResetRecordKindSettings() {
    // Clears the selection, goes back to printing all items and resets the sorting. The record
    // type and the filter are not touched, so changing those is up to the caller.
    m_selectedItems.RemoveItems(static_cast<uint32_t>(m_selectedItems.GetCount()), 1);
    m_printAllItems = 1;
    m_sorting.Reset();
}

void CListReport::SetChartArray(CAdvDynamicArray* columns) {
    // The old columns go first, so the array passed in must not be m_columns itself. A null array
    // leaves the report without columns.
    m_columns.RemoveItems(static_cast<uint32_t>(m_columns.GetCount()), 1);
    if (columns != nullptr) {
        m_columns.AppendAll(*columns);
        // The values have been copied over, and the array passed in is used up: it must come from
        // new, and the caller may not touch it afterwards.
        delete columns;
    }
    m_sorting.Reset();
    m_columnFormats.DeleteAll();
    // Built from the new columns, so it has to run after they are in place and after the formats
    // of the old columns are gone.
    m_columnFormats.RebuildForColumns(m_columns, 3);
}

void CListReport::ResetRecordKindSettings() {
    m_columns.RemoveItems(static_cast<uint32_t>(m_columns.GetCount()), 1);
    m_sorting.Reset();
    m_columnFormats.DeleteAll();
    // Uses the current record type, so m_recordType must be set before this method is called.
    m_columnFormats.AddDefaultFormats(m_recordType);
}

bool CListReport::UsesHiddenField(const CFieldSecurityList* fieldSecurity) const {
    // Field security is consulted for defect lists only; for other record types, or without a
    // security list, no column counts as hidden.
    if (fieldSecurity == nullptr || m_recordType != kReportRecordDefect) return false;
    for (int32_t i = 1; i <= m_columns.GetCount(); ++i)
        if (fieldSecurity->IsFieldHidden(m_columns.GetValueAt(i))) return true;
    return false;
}

bool CListReport::RemoveColumn(int32_t fieldId) {
    bool removed = false;
    // Runs from the end so that a removal does not shift the columns still to be visited. A field
    // listed twice is removed both times.
    for (int32_t i = m_columns.GetCount(); i >= 1; --i) {
        if (m_columns.GetValueAt(i) != fieldId) continue;
        m_columns.RemoveItems(1, i);
        m_columnFormats.RemoveColumnFormats(fieldId);
        // A sort on a column that is gone is dropped as a whole, the primary and the secondary
        // field together.
        if (m_sorting.UsesField(fieldId)) m_sorting.Reset();
        removed = true;
    }
    return removed;
}

bool CListReport::AddColumn(int32_t fieldId) {
    // Positions count from 1, so 0 means that the field is not a column yet. A field already
    // present is refused and its formats stay as they are.
    if (m_columns.IndexOfValue(fieldId) != 0) return false;
    m_columns.AppendValue(fieldId);
    return m_columnFormats.EnsureColumnFormats(fieldId);
}

bool CListReport::MoveColumn(int32_t fieldId, bool later) {
    const int32_t at = m_columns.IndexOfValue(fieldId);
    const int32_t to = later ? at + 1 : at - 1;
    // The test for 0 is needed on its own: for a missing field, a move to a later place would give
    // target 1, which looks valid.
    if (at == 0 || to < 1 || to > m_columns.GetCount()) return false;
    m_columns.RemoveItems(1, at);
    // The target was worked out before the removal and still fits. With columns 10, 20, 30, moving
    // 10 later takes it from 1 to 2: removal leaves 20, 30 and the insert gives 20, 10, 30.
    m_columns.InsertItems(1, to, &fieldId, sizeof fieldId);
    // The formats follow the column in the same direction, so both lists keep the same column
    // order.
    if (later)
        m_columnFormats.MoveColumnLater(fieldId);
    else
        m_columnFormats.MoveColumnEarlier(fieldId);
    return true;
}

int32_t CGraphingReport::MoveCurrentChart(int32_t step) {
    if (step == 0) return 0;
    const int32_t current = m_currentChart;
    const int32_t target = current + step;
    // A move past either end changes nothing and returns the current position, while a step of 0
    // returns 0.
    if (target < 1 || target > m_charts.GetCount()) return current;
    CReportChart* moving = m_charts.FindById(current);
    // Both charts are looked up before either position changes; otherwise this search could find
    // the chart just moved. The two swap places: chart 2 of 3 with step 1 becomes 3, and the old 3
    // becomes 2. With a larger step the charts between them stay where they are.
    CReportChart* other = m_charts.FindById(target);
    if (moving != nullptr) moving->m_position = target;
    if (other != nullptr) other->m_position = current;
    // The selection follows the moved chart, so later chart tags still reach it.
    m_currentChart = target;
    return target;
}
