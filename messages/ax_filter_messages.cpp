/*
 * Registers the filter messages and describes how their members are laid out on the wire. Each
 * AX_FIELDS body lists the members once and is used with a reader or a writer as io, so both
 * directions share one order. Filter rows need more than a plain field call: the Rows overloads
 * send them to WriteRows or ReadRows, which handle presence, count and empty entries and call
 * RowFields for the content. Reset methods bring a message back to its starting values, and
 * responses pass on to the base class at the end.
 */
#include "messages/ax_filter_messages.h"

#include <cstdlib>

#include "foundation/protocol/ax_message_factory.h"
#include "model/filter.h"

namespace {

// Size requested from the buffer before a filter response is written; it does not appear in the
// message.
constexpr uint32_t kFilterResponseBytes = 2048;

// One template covers reading and writing, so the order of a row's fields cannot differ between
// the two. The second overload, for AXFilterRowChange, carries a row number in front and no
// description.
template <class IO>
void RowFields(IO& io, AXFilterRowText& row) {
    io.U8(row.m_not);
    io.I16(row.m_openCount);
    io.Str(row.m_description);
    io.I16(row.m_closeCount);
    io.I32(row.m_connector);
}
template <class IO>
void RowFields(IO& io, AXFilterRowChange& row) {
    io.I16(row.m_rowNumber);
    io.U8(row.m_not);
    io.I16(row.m_openCount);
    io.I16(row.m_closeCount);
    io.I32(row.m_connector);
}

// Rows that are not present take one 0 byte and nothing else. A present but empty set is
// different: a 1 followed by a count of 0. The count includes null entries, each of which is
// written as a 0 byte without fields.
template <class Row>
void WriteRows(AXFieldWriter& io, AXFilterRows<Row>& rows) {
    CAXReqBuffer& buffer = io.Buffer();
    buffer.WriteByte(rows.m_present ? 1 : 0);
    if (!rows.m_present) return;
    buffer.WriteInt(static_cast<int32_t>(rows.m_rows.size()));
    for (auto& row : rows.m_rows) {
        buffer.WriteByte(row ? 1 : 0);
        if (row) RowFields(io, *row);
    }
}

// Old rows are cleared before anything else, so an early return does not leave them behind.
// Nothing is taken from the buffer if an earlier field has already failed.
template <class Row>
void ReadRows(AXFieldReader& io, AXFilterRows<Row>& rows) {
    rows.Clear();
    if (!io.Ok()) return;
    CAXReqBuffer& buffer = io.Buffer();
    if (buffer.ReadByte() == 0) return;
    // Set before the count is known, so a set with a count of 0 is still reported as present.
    rows.m_present = true;
    int32_t count = 0;
    buffer.ReadInt(count);
    // Every row takes at least its presence byte.
    if (!buffer.CountFits(count, 1)) {
        // Marks the whole read as failed before any row is created, so a count larger than the
        // remaining data cannot drive the loop.
        io.Fail();
        return;
    }
    for (int32_t i = 0; i < count; ++i) {
        // An absent entry uses up one count but adds no row. A count of 3 with the middle entry
        // absent gives two rows, so an index in m_rows is not always the position on the wire.
        if (buffer.ReadByte() == 0) continue;
        auto row = std::make_unique<Row>();
        RowFields(io, *row);
        rows.m_rows.push_back(std::move(row));
    }
}

// Lets an AX_FIELDS body write Rows(io, ...) for both directions; the type of io selects this
// overload or the reading one at compile time.
template <class Row>
void Rows(AXFieldWriter& io, AXFilterRows<Row>& rows) {
    WriteRows(io, rows);
}
template <class Row>
void Rows(AXFieldReader& io, AXFilterRows<Row>& rows) {
    ReadRows(io, rows);
}

}  // namespace

bool RegisterFilterMessages() {
    bool ok = true;
    // The call stands to the left of && ok so that it runs even after an earlier failure. If the
    // second registration fails, the third is still made, and true && false keeps the overall
    // result false.
    ok = RegisterMessageClasses(kAXTypeUseFilter, AXCreateRequest<CAXRequestUseFilter>, nullptr) && ok;
    ok = RegisterMessageClasses(kAXTypeLoadEditFilter, AXCreateRequest<CAXRequestLoadEditFilter>,
                                AXCreateResponse<CAXRequestLoadEditFilterResp>) &&
         ok;
    ok = RegisterMessageClasses(kAXTypeUpdateMainFilterView, AXCreateRequest<CAXRequestUpdateMainFilterView>,
                                nullptr) &&
         ok;
    ok = RegisterMessageClasses(kAXTypeAddEditInsertFilterRestriction,
                                AXCreateRequest<CAXRequestAddEditInsertFilterRestriction>,
                                AXCreateResponse<CAXRequestAddEditInsertFilterRestrictionResp>) &&
         ok;
    ok = RegisterMessageClasses(kAXTypeSaveFilterRestriction,
                                AXCreateRequest<CAXRequestSaveFilterRestriction>, nullptr) &&
         ok;
    ok =
        RegisterMessageClasses(kAXTypeValidateEditingFilter, AXCreateRequest<CAXRequestValidateEditingFilter>,
                               AXCreateResponse<CAXRequestValidateEditingFilterResp>) &&
        ok;
    ok = RegisterMessageClasses(kAXTypeExecuteAdvancedSearch,
                                AXCreateRequest<CAXRequestExecuteAdvancedSearch>, nullptr) &&
         ok;
    ok = RegisterMessageClasses(kAXTypeClearFilterRestrictions,
                                AXCreateRequest<CAXRequestClearFilterRestrictions>, nullptr) &&
         ok;
    ok = RegisterMessageClasses(kAXTypeConvertAdvancedSearchToFilter,
                                AXCreateRequest<CAXRequestConvertAdvancedSearchToFilter>, nullptr) &&
         ok;
    ok = RegisterMessageClasses(kAXTypeAdvancedFindDefects, AXCreateRequest<CAXRequestAdvancedFindDefects>,
                                nullptr) &&
         ok;
    return ok;
}

bool CAXRequestUseFilter::Reset() {
    m_filterId = 0;
    return true;
}
AX_FIELDS(CAXRequestUseFilter) {
    io.I32(m_filterId);
}

bool CAXRequestLoadEditFilter::Reset() {
    m_filterId = 0;
    m_loadMode = 0;
    m_advancedFind = 0;
    return true;
}
AX_FIELDS(CAXRequestLoadEditFilter) {
    io.I32(m_filterId);
    io.U8(m_loadMode);
    io.U8(m_advancedFind);
}

CAXRequestLoadEditFilterResp::CAXRequestLoadEditFilterResp() : CAXRequestResponse(kAXTypeLoadEditFilter) {}
CAXRequestLoadEditFilterResp::~CAXRequestLoadEditFilterResp() = default;
bool CAXRequestLoadEditFilterResp::Reset() {
    m_sharing.Clear();
    m_rows.Clear();
    m_displayNames.Clear();
    return CAXRequestResponse::Reset();
}
AX_FIELDS(CAXRequestLoadEditFilterResp) {
    // Only a writer needs the space; a reader's buffer already holds the message.
    if (!IO::kReading) io.Buffer().EnsureSize(kFilterResponseBytes);
    // The base fields must come first, as in the other responses. The template keyword is required
    // because the type of io depends on a template parameter.
    io.template BaseFields<CAXRequestResponse>(*this);
    io.I16(m_listFlags);
    io.U8(m_right18);
    io.U8(m_marker);
    io.Str(m_markerText);
    io.U8(m_mayChangeSharing);
    io.I32(m_filterId);
    io.Str(m_name);
    io.Str(m_description);
    io.Str(m_conditions);
    io.Dropdown(m_sharing);
    // The rows have a variable length, so m_title and the display names can be found only after
    // every row has been handled.
    Rows(io, m_rows);
    io.Str(m_title);
    AXClearedObject(io, m_displayNames);
}

bool CAXRequestUpdateMainFilterView::Reset() {
    m_rowToDelete = 0;
    m_filterId = 0;
    m_loadMode = 0;
    m_advancedFind = 0;
    m_name.Empty();
    m_description.Empty();
    m_sharing = 0;
    m_rows.Clear();
    return true;
}
AX_FIELDS(CAXRequestUpdateMainFilterView) {
    // The row to delete goes before the filter id. Both are 32-bit, so exchanging them would go
    // unnoticed by the reader.
    io.I32(m_rowToDelete);
    io.I32(m_filterId);
    io.U8(m_loadMode);
    io.U8(m_advancedFind);
    io.Str(m_name);
    io.Str(m_description);
    io.I16(m_sharing);
    Rows(io, m_rows);
}

bool CAXRequestAddEditInsertFilterRestriction::Reset() {
    m_mode = 0;
    m_advancedFind = 0;
    m_fieldCode = 0;
    // The other requests here reset their filter id to 0; this one uses -1, so a test for an unset
    // id must not assume 0.
    m_filterId = -1;
    m_row = 0;
    return true;
}
AX_FIELDS(CAXRequestAddEditInsertFilterRestriction) {
    io.U8(m_mode);
    io.U8(m_advancedFind);
    io.I32(m_fieldCode);
    io.I32(m_filterId);
    io.I32(m_row);
}

CAXRequestAddEditInsertFilterRestrictionResp::CAXRequestAddEditInsertFilterRestrictionResp()
    : CAXRequestResponse(kAXTypeAddEditInsertFilterRestriction) {}
CAXRequestAddEditInsertFilterRestrictionResp::~CAXRequestAddEditInsertFilterRestrictionResp() = default;
bool CAXRequestAddEditInsertFilterRestrictionResp::Reset() {
    m_fields.Drop();
    m_values.Drop();
    m_periods.Drop();
    m_units.Drop();
    m_displayNames.Clear();
    return CAXRequestResponse::Reset();
}
AX_FIELDS(CAXRequestAddEditInsertFilterRestrictionResp) {
    io.template BaseFields<CAXRequestResponse>(*this);
    io.I32(m_fieldCode);
    io.I16(m_listFlags);
    io.U8(m_exclude);
    io.Str(m_text1);
    io.Str(m_text2);
    io.Str(m_text3);
    io.I16(m_dateForm);
    // The four optional objects follow each other in a fixed order, and m_displayNames comes after
    // them.
    io.Optional(m_fields);
    io.Optional(m_values);
    io.Optional(m_periods);
    io.Optional(m_units);
    AXClearedObject(io, m_displayNames);
}

bool CAXRequestSaveFilterRestriction::Reset() {
    m_filterId = 0;
    m_mode = 0;
    m_advancedFind = 0;
    m_row = 0;
    m_fieldCode = 0;
    m_values.Clear();
    return true;
}
// Starts the value list with an entry that repeats m_fieldCode as decimal text. Set m_fieldCode
// first and call AddValue only afterwards, because this method clears the list. The longest text,
// -2147483648, has 11 characters and stays below the 16 given to Format.
void CAXRequestSaveFilterRestriction::BeginValues() {
    m_values.Clear();
    CAXString code;
    code.Format(16, "%d", m_fieldCode);
    AddValue(kAXRestrictionFieldTag, code.GetCString());
}
void CAXRequestSaveFilterRestriction::AddValue(int32_t code, const char* text) {
    AXAddTaggedValue(m_values, code, text);
}
bool CAXRequestSaveFilterRestriction::GetValue(int32_t index, int32_t& code, CAXString& text) const {
    return AXGetTaggedValue(m_values, index, code, text);
}
// Tells whether entry 1 is the field entry made by BeginValues and still agrees with m_fieldCode.
// The field list below does not call it, so a receiver has to ask for the check itself.
bool CAXRequestSaveFilterRestriction::NamesItsField() const {
    int32_t code = 0;
    CAXString text;
    if (!GetValue(1, code, text) || code != kAXRestrictionFieldTag) return false;
    char* end = nullptr;
    const long value = std::strtol(text.GetCString(), &end, 10);
    // Three conditions: at least one digit was converted, nothing follows the number, and the
    // value matches. For m_fieldCode 24, "24" passes, while an empty text, "24x" and "25" are
    // refused.
    return end != text.GetCString() && *end == '\0' && value == m_fieldCode;
}
AX_FIELDS(CAXRequestSaveFilterRestriction) {
    io.I32(m_filterId);
    io.U8(m_mode);
    io.U8(m_advancedFind);
    io.I32(m_row);
    io.I32(m_fieldCode);
    io.Dropdown(m_values);
}

bool CAXRequestValidateEditingFilter::Reset() {
    m_filterId = 0;
    m_advancedFind = 0;
    return true;
}
AX_FIELDS(CAXRequestValidateEditingFilter) {
    // Filter id first, then the flag. CAXRequestClearFilterRestrictions carries the same two
    // members in the opposite order, so the two bodies cannot be exchanged even though they are
    // equally long.
    io.I32(m_filterId);
    io.U8(m_advancedFind);
}

bool CAXRequestValidateEditingFilterResp::Reset() {
    // Clears the result of this class before the base class resets its part and decides the return
    // value.
    m_result = 0;
    return CAXRequestResponse::Reset();
}
AX_FIELDS(CAXRequestValidateEditingFilterResp) {
    io.template BaseFields<CAXRequestResponse>(*this);
    io.I32(m_result);
}

bool CAXRequestClearFilterRestrictions::Reset() {
    m_advancedFind = 0;
    m_filterId = 0;
    return true;
}
AX_FIELDS(CAXRequestClearFilterRestrictions) {
    io.U8(m_advancedFind);
    io.I32(m_filterId);
}

CAXRequestAdvancedFindDefects::CAXRequestAdvancedFindDefects() : CAXRequest(kAXTypeAdvancedFindDefects) {}
CAXRequestAdvancedFindDefects::~CAXRequestAdvancedFindDefects() = default;
bool CAXRequestAdvancedFindDefects::Reset() {
    m_filter.Drop();
    return true;
}
AX_FIELDS(CAXRequestAdvancedFindDefects) {
    // The filter is the only content and may be absent, which is also the state after Reset.
    io.Optional(m_filter);
}
