/*
 * Defines the messages that edit reports, run them and fetch their results: how they are cleared
 * and in which order their fields travel. An AX_FIELDS body serves both directions, so its lines
 * are the wire order, and moving or retyping one changes the format for reader and writer alike;
 * IO::kReading sets apart the steps meant for writing only. Answers start with the fields of
 * CAXRequestResponse, and their Reset ends with the base Reset. Report definitions and data blocks
 * pass through two shared helpers. RegisterReportMessages ties type numbers to classes and has to
 * run before received bytes can become these messages.
 */
#include "messages/ax_report_messages.h"

#include "foundation/protocol/ax_message_factory.h"
#include "model/report.h"
#include "model/report_data.h"

namespace {

constexpr uint32_t kHtmlGrowStep = 4096;
constexpr uint32_t kHtmlReserve = 512;
// Room asked for before writing answers that hold several lists or a long table, to spare the
// buffer repeated growth. Like ReserveForText, these sizes do not show in the bytes sent.
constexpr uint32_t kLoadReportBytes = 1024;
constexpr uint32_t kReleaseNotesBytes = 2048;
constexpr uint32_t kRelationshipBytes = 32768;

// Room for a large text before it is written; changes no byte of the wire form.
void ReserveForText(CAXReqBuffer& buffer, const CAXString& text) {
    buffer.SetGrowStep(kHtmlGrowStep);
    // The size counts from the current position: at position 0, a text of length 10000 asks for 0
    // + 10000 + 512 = 10512. The 512 leaves room for the fields written around the text.
    buffer.EnsureSize(buffer.GetPosition() + text.GetLength() + kHtmlReserve);
}

// A report definition behind a presence byte: i16 kind, then the report. A
// kind without a class leaves the member absent.
template <class IO>
void OptionalReport(IO& io, AXOwnedObject<CReport>& holder) {
    CAXReqBuffer& buffer = io.Buffer();
    // Custom takes the writing step first and the reading step second. Both have to keep the same
    // sequence, since nothing else on the wire marks where the report begins.
    io.Custom(
        [&] {
            buffer.WriteByte(holder.object != nullptr ? 1 : 0);
            // Without a report the 0 byte is the whole form; no kind follows it.
            if (holder.object == nullptr) return;
            buffer.WriteShort(holder.object->GetReportType());
            holder.object->WriteToBuffer(buffer);
        },
        [&] {
            // An earlier report goes first, so that a message object that is read into again does
            // not keep it when the new body has none.
            holder.Drop();
            if (buffer.ReadByte() == 0) return true;
            CReport* report = CreateReportOfKind(buffer.ReadShort());
            if (report == nullptr) return true;
            // The holder takes the report before its contents are read. If that read fails, the
            // half-filled report still has an owner and does not leak.
            holder.object = report;
            holder.owns = 1;
            // Passes on the report's own result, so a report that cannot be read counts as a
            // failed step, while an absent one returns true above.
            return report->ReadFromBuffer(buffer);
        });
}

// A report data block behind a presence byte: i16 kind, then the block; a
// kind without a class reads as no data.
template <class IO>
void OptionalReportData(IO& io, AXOwnedObject<CAXReportData>& holder) {
    CAXReqBuffer& buffer = io.Buffer();
    // The two block functions deal with the presence byte and the kind themselves, so only the
    // holder is handled here. The reading step always returns true: a null from
    // ReadReportDataBlock means no data, not a failure.
    io.Custom([&] { WriteReportDataBlock(holder.object, buffer); },
              [&] {
                  holder.Drop();
                  holder.object = ReadReportDataBlock(buffer);
                  return true;
              });
}

}  // namespace

// Counterpart of GetReportType, whose value OptionalReport writes ahead of a report. A new report
// class needs a case here, or its definitions would read back as absent. The caller owns the
// result and has to handle null, since the kind can come from received bytes.
CReport* CreateReportOfKind(int16_t kind) {
    switch (kind) {
        case kReportTypeDetail: return new CDetailReport();
        case kReportTypeDistribution: return new CDistribReport();
        case kReportTypeList: return new CListReport();
        case kReportTypeTrend: return new CTrendReport();
        default: return nullptr;
    }
}

// Each call stands to the left of && so that it runs even when an earlier one failed; with ok in
// front, the first failure would skip the rest. If the second registration fails, the third is
// still made and the function returns false at the end.
bool RegisterReportMessages() {
    bool ok = true;
    ok = RegisterMessageClasses(kAXTypeLoadEditReport, AXCreateRequest<CAXRequestLoadEditReport>,
                                AXCreateResponse<CAXRequestLoadEditReportResp>) &&
         ok;
    // A null pointer takes the place of an answer class here and for kAXTypeUpdateReport, so only
    // the request side of these two types is registered.
    ok = RegisterMessageClasses(kAXTypeModifyReportField, AXCreateRequest<CAXRequestModifyReportField>,
                                nullptr) &&
         ok;
    ok = RegisterMessageClasses(kAXTypeUpdateReport, AXCreateRequest<CAXRequestUpdateReport>, nullptr) && ok;
    ok = RegisterMessageClasses(kAXTypeRunReportHTML, AXCreateRequest<CAXRequestRunReportHTML>,
                                AXCreateResponse<CAXRequestRunReportHTMLResp>) &&
         ok;
    ok = RegisterMessageClasses(kAXTypeGetReportData, AXCreateRequest<CAXRequestGetReportData>,
                                AXCreateResponse<CAXRequestGetReportDataResp>) &&
         ok;
    ok = RegisterMessageClasses(kAXTypeRunReportHTMLFiles, AXCreateRequest<CAXRequestRunReportHTMLFiles>,
                                AXCreateResponse<CAXRequestRunReportHTMLFilesResp>) &&
         ok;
    ok = RegisterMessageClasses(kAXTypeReportResultFile, AXCreateRequest<CAXRequestReportResultFile>,
                                AXCreateResponse<CAXRequestReportResultFileResp>) &&
         ok;
    ok = RegisterMessageClasses(kAXTypeGetGraphicFile, AXCreateRequest<CAXRequestGetGraphicFile>,
                                AXCreateResponse<CAXRequestGetGraphicFileResp>) &&
         ok;
    ok =
        RegisterMessageClasses(kAXTypeGetAllowedReportTypes, AXCreateRequest<CAXRequestGetAllowedReportTypes>,
                               AXCreateResponse<CAXRequestGetAllowedReportTypesResp>) &&
        ok;
    ok = RegisterMessageClasses(kAXTypeDynamicReportHTML, AXCreateRequest<CAXRequestDynamicReportHTML>,
                                AXCreateResponse<CAXRequestDynamicReportHTMLResp>) &&
         ok;
    ok = RegisterMessageClasses(kAXTypeFilterReportListByHiddenFields,
                                AXCreateRequest<CAXRequestFilterReportListByHiddenFields>,
                                AXCreateResponse<CAXRequestFilterReportListByHiddenFieldsResp>) &&
         ok;
    ok = RegisterMessageClasses(kAXTypeGenerateReleaseNotes, AXCreateRequest<CAXRequestGenerateReleaseNotes>,
                                AXCreateResponse<CAXRequestGenerateReleaseNotesResp>) &&
         ok;
    ok = RegisterMessageClasses(kAXTypeLoadReleaseNotes, AXCreateRequest<CAXRequestLoadReleaseNotes>,
                                AXCreateResponse<CAXRequestLoadReleaseNotesResp>) &&
         ok;
    ok = RegisterMessageClasses(kAXTypeRunWorkflowGraph, AXCreateRequest<CAXRequestRunWorkflowGraph>,
                                AXCreateResponse<CAXRequestRunWorkflowGraphResp>) &&
         ok;
    ok = RegisterMessageClasses(kAXTypeServerDetailReport, AXCreateRequest<CAXRequestServerDetailReport>,
                                AXCreateResponse<CAXRequestServerDetailReportResp>) &&
         ok;
    ok = RegisterMessageClasses(kAXTypeReportFieldRelationships,
                                AXCreateRequest<CAXRequestReportFieldRelationships>,
                                AXCreateResponse<CAXRequestReportFieldRelationshipsResp>) &&
         ok;
    return ok;
}

// --- 39, 40, 41 --------------------------------------------------------------

bool CAXRequestLoadEditReport::Reset() {
    m_reportId = 0;
    m_mode = 0;
    m_reportKind = 0;
    return true;
}
AX_FIELDS(CAXRequestLoadEditReport) {
    io.I32(m_reportId);
    io.U8(m_mode);
    io.I16(m_reportKind);
}

CAXRequestLoadEditReportResp::CAXRequestLoadEditReportResp() : CAXRequestResponse(kAXTypeLoadEditReport) {}
// Defaulted here and not in the class, so that the code destroying m_report is compiled where
// CReport is a complete type.
CAXRequestLoadEditReportResp::~CAXRequestLoadEditReportResp() = default;
bool CAXRequestLoadEditReportResp::Reset() {
    m_report.Drop();
    // A list number uses one of the two arrays, chosen by IsListbox. Clearing both in full avoids
    // repeating that choice.
    for (auto& list : m_dropdowns) list.Drop();
    for (auto& list : m_listboxes) list.Drop();
    m_displayNames.Clear();
    return CAXRequestResponse::Reset();
}
AX_FIELDS(CAXRequestLoadEditReportResp) {
    // Only a writer needs the extra room; a reader works on bytes that are already in the buffer.
    if (!IO::kReading) io.Buffer().EnsureSize(kLoadReportBytes);
    io.template BaseFields<CAXRequestResponse>(*this);
    io.I16(m_listFlags);
    io.U8(m_notice);
    io.Str(m_noticeText);
    io.U8(m_editable);
    OptionalReport(io, m_report);
    // List numbers start at 1 and serve directly as indexes, so both arrays need kChoiceLists + 1
    // places and place 0 never travels. No tag says which form a list has: reader and writer both
    // ask IsListbox, so a changed answer or a changed count breaks the exchange with a peer that
    // has the old one.
    for (int list = 1; list <= kChoiceLists; ++list) {
        if (IsListbox(list))
            io.Listbox(m_listboxes[list]);
        else
            io.Dropdown(m_dropdowns[list]);
    }
    AXClearedObject(io, m_displayNames);
}

bool CAXRequestModifyReportField::Reset() {
    // The resting value is 4, not 0, so code that reuses the message after Reset has to set the
    // action it means.
    m_action = 4;
    m_reportId = 0;
    m_value = 0;
    m_fieldId = 0;
    return true;
}
AX_FIELDS(CAXRequestModifyReportField) {
    io.I32(m_action);
    io.I32(m_reportId);
    io.I16(m_value);
    io.I32(m_fieldId);
}

bool CAXRequestUpdateReport::Reset() {
    m_reportId = 0;
    m_checkId = 0;
    m_value = 0;
    m_resetOnKindChange = 0;
    m_page = 0;
    m_values.Clear();
    return true;
}
// The fixed part takes 4 + 1 + 2 + 1 + 2 = 10 bytes before the value list. The fields carry no
// names on the wire, so two swapped lines would put values into the wrong members.
AX_FIELDS(CAXRequestUpdateReport) {
    io.I32(m_reportId);
    io.U8(m_checkId);
    io.I16(m_value);
    io.U8(m_resetOnKindChange);
    io.I16(m_page);
    io.Dropdown(m_values);
}

// --- 42 ----------------------------------------------------------------------

bool CAXRequestRunReportHTML::Reset() {
    // The current count is passed as the number to remove, so an array that is already empty asks
    // for the removal of 0 items.
    m_reportIds.RemoveItems(static_cast<uint32_t>(m_reportIds.GetCount()), 1);
    m_webAddress.Empty();
    m_cookie.Empty();
    m_styleSheetId = 0;
    return true;
}
AX_FIELDS(CAXRequestRunReportHTML) {
    io.Ids(m_reportIds);
    io.Str(m_webAddress);
    io.Str(m_cookie);
    io.I32(m_styleSheetId);
}

CAXRequestRunReportHTMLResp::CAXRequestRunReportHTMLResp() : CAXRequestResponse(kAXTypeRunReportHTML) {}
CAXRequestRunReportHTMLResp::~CAXRequestRunReportHTMLResp() = default;
bool CAXRequestRunReportHTMLResp::Reset() {
    m_listFlags = 0;
    m_html.Empty();
    m_displayNames.Clear();
    m_choices.Drop();
    return CAXRequestResponse::Reset();
}
AX_FIELDS(CAXRequestRunReportHTMLResp) {
    // Done before the base fields, so that one reservation covers them, the flags and the text.
    if (!IO::kReading) ReserveForText(io.Buffer(), m_html);
    io.template BaseFields<CAXRequestResponse>(*this);
    io.I16(m_listFlags);
    io.Str(m_html);
    AXClearedObject(io, m_displayNames);
    io.Dropdown(m_choices);
}

// --- 71, 195, 196, 198 -------------------------------------------------------

bool CAXRequestGetReportData::Reset() {
    m_reportId = 0;
    m_styleSheetId = 0;
    return true;
}
AX_FIELDS(CAXRequestGetReportData) {
    io.I32(m_reportId);
    io.I32(m_styleSheetId);
}

CAXRequestGetReportDataResp::CAXRequestGetReportDataResp() : CAXRequestResponse(kAXTypeGetReportData) {}
CAXRequestGetReportDataResp::~CAXRequestGetReportDataResp() = default;
bool CAXRequestGetReportDataResp::Reset() {
    m_data.Drop();
    return CAXRequestResponse::Reset();
}
AX_FIELDS(CAXRequestGetReportDataResp) {
    io.template BaseFields<CAXRequestResponse>(*this);
    OptionalReportData(io, m_data);
}

CAXRequestRunReportHTMLFiles::CAXRequestRunReportHTMLFiles() : CAXRequest(kAXTypeRunReportHTMLFiles) {}
CAXRequestRunReportHTMLFiles::~CAXRequestRunReportHTMLFiles() = default;
bool CAXRequestRunReportHTMLFiles::Reset() {
    m_data.Drop();
    m_graphicAddress.Empty();
    return true;
}
// Uses the same helper as the kAXTypeGetReportData answer, so a data block received in that answer
// has the form this request sends.
AX_FIELDS(CAXRequestRunReportHTMLFiles) {
    OptionalReportData(io, m_data);
    io.Str(m_graphicAddress);
}

bool CAXRequestRunReportHTMLFilesResp::Reset() {
    m_htmlFiles.DeleteAll();
    m_graphicFiles.DeleteAll();
    return CAXRequestResponse::Reset();
}
// No label separates the two lists; their order alone tells HTML files from graphic files.
AX_FIELDS(CAXRequestRunReportHTMLFilesResp) {
    io.template BaseFields<CAXRequestResponse>(*this);
    io.Strings(m_htmlFiles);
    io.Strings(m_graphicFiles);
}

bool CAXRequestReportResultFile::Reset() {
    m_serverPath.Empty();
    m_fileName.Empty();
    return true;
}
AX_FIELDS(CAXRequestReportResultFile) {
    io.Str(m_serverPath);
    io.Str(m_fileName);
}

bool CAXRequestGetGraphicFile::Reset() {
    m_fileName.Empty();
    return true;
}
AX_FIELDS(CAXRequestGetGraphicFile) {
    io.Str(m_fileName);
}

// --- 125, 108, 160 -----------------------------------------------------------

bool CAXRequestGetAllowedReportTypesResp::Reset() {
    m_listFlags = 0;
    m_kinds.Clear();
    m_displayNames.Clear();
    return CAXRequestResponse::Reset();
}
AX_FIELDS(CAXRequestGetAllowedReportTypesResp) {
    io.template BaseFields<CAXRequestResponse>(*this);
    io.I16(m_listFlags);
    io.Dropdown(m_kinds);
    AXClearedObject(io, m_displayNames);
}

bool CAXRequestDynamicReportHTML::Reset() {
    m_recordKind = 0;
    m_reportKind = 0;
    m_webAddress.Empty();
    m_cookie.Empty();
    m_recordIds.RemoveItems(static_cast<uint32_t>(m_recordIds.GetCount()), 1);
    return true;
}
// Names a record kind, a report kind and the records themselves, where CAXRequestRunReportHTML
// sends report ids; no report id travels here.
AX_FIELDS(CAXRequestDynamicReportHTML) {
    io.I32(m_recordKind);
    io.I16(m_reportKind);
    io.Str(m_webAddress);
    io.Str(m_cookie);
    io.Ids(m_recordIds);
}

bool CAXRequestDynamicReportHTMLResp::Reset() {
    m_listFlags = 0;
    m_html.Empty();
    return CAXRequestResponse::Reset();
}
AX_FIELDS(CAXRequestDynamicReportHTMLResp) {
    if (!IO::kReading) ReserveForText(io.Buffer(), m_html);
    io.template BaseFields<CAXRequestResponse>(*this);
    io.I16(m_listFlags);
    io.Str(m_html);
}

CAXRequestFilterReportListByHiddenFields::CAXRequestFilterReportListByHiddenFields()
    : CAXRequest(kAXTypeFilterReportListByHiddenFields) {}
CAXRequestFilterReportListByHiddenFields::~CAXRequestFilterReportListByHiddenFields() = default;
bool CAXRequestFilterReportListByHiddenFields::Reset() {
    // Drops the list itself, so a cleared request holds no list at all, not an empty one. The
    // answer below does the same and uses the same CountedIds form.
    m_reportIds.Drop();
    return true;
}
AX_FIELDS(CAXRequestFilterReportListByHiddenFields) {
    io.CountedIds(m_reportIds);
}

CAXRequestFilterReportListByHiddenFieldsResp::CAXRequestFilterReportListByHiddenFieldsResp()
    : CAXRequestResponse(kAXTypeFilterReportListByHiddenFields) {}
CAXRequestFilterReportListByHiddenFieldsResp::~CAXRequestFilterReportListByHiddenFieldsResp() = default;
bool CAXRequestFilterReportListByHiddenFieldsResp::Reset() {
    m_reportIds.Drop();
    return CAXRequestResponse::Reset();
}
AX_FIELDS(CAXRequestFilterReportListByHiddenFieldsResp) {
    io.template BaseFields<CAXRequestResponse>(*this);
    io.CountedIds(m_reportIds);
}

// --- 162, 169, 260 -----------------------------------------------------------

bool CAXRequestGenerateReleaseNotes::Reset() {
    m_filterId = 0;
    m_selectedOnly = 0;
    m_newestFirst = 0;
    m_blankLine = 0;
    return true;
}
AX_FIELDS(CAXRequestGenerateReleaseNotes) {
    io.Str(m_fromVersion);
    io.Str(m_throughVersion);
    io.I32(m_filterId);
    io.I32(m_productId);
    // The flag does not decide whether the ids travel: the list after it is written in either
    // case, so the reader needs no branch.
    io.U8(m_selectedOnly);
    io.Ids(m_recordIds);
    io.U8(m_newestFirst);
    io.U8(m_blankLine);
    io.Str(m_notePrefix);
}

CAXRequestLoadReleaseNotesResp::CAXRequestLoadReleaseNotesResp()
    : CAXRequestResponse(kAXTypeLoadReleaseNotes) {}
CAXRequestLoadReleaseNotesResp::~CAXRequestLoadReleaseNotesResp() = default;
bool CAXRequestLoadReleaseNotesResp::Reset() {
    // Both lists are emptied but stay in their holders, unlike the Drop used by other answers
    // here. Either may be absent, hence the null checks.
    if (m_filters.object != nullptr) m_filters.object->Clear();
    if (m_products.object != nullptr) m_products.object->Clear();
    m_displayNames.Clear();
    return CAXRequestResponse::Reset();
}
AX_FIELDS(CAXRequestLoadReleaseNotesResp) {
    if (!IO::kReading) io.Buffer().EnsureSize(kReleaseNotesBytes);
    io.template BaseFields<CAXRequestResponse>(*this);
    io.Optional(m_filters);
    io.Optional(m_products);
    AXClearedObject(io, m_displayNames);
}

bool CAXRequestRunWorkflowGraph::Reset() {
    m_graph.Empty();
    return true;
}
AX_FIELDS(CAXRequestRunWorkflowGraph) {
    io.Str(m_graph);
}

bool CAXRequestRunWorkflowGraphResp::Reset() {
    m_fileName.Empty();
    return CAXRequestResponse::Reset();
}
// Besides the base fields only a file name comes back; the graph's own contents are not part of
// this answer.
AX_FIELDS(CAXRequestRunWorkflowGraphResp) {
    io.template BaseFields<CAXRequestResponse>(*this);
    io.Str(m_fileName);
}

// --- 1025, 139 ---------------------------------------------------------------

bool CAXRequestServerDetailReport::Reset() {
    m_value = 0;
    m_recordIds.RemoveItems(static_cast<uint32_t>(m_recordIds.GetCount()), 1);
    return true;
}
AX_FIELDS(CAXRequestServerDetailReport) {
    io.I32(m_value);
    io.Ids(m_recordIds);
}

bool CAXRequestServerDetailReportResp::Reset() {
    m_html.Empty();
    return CAXRequestResponse::Reset();
}
AX_FIELDS(CAXRequestServerDetailReportResp) {
    // Measures this answer's own text, as the other answers with an HTML page do, and has to come
    // before the first field is written.
    if (!IO::kReading) ReserveForText(io.Buffer(), m_html);
    io.template BaseFields<CAXRequestResponse>(*this);
    io.Str(m_html);
}

bool CAXRequestReportFieldRelationships::Reset() {
    m_relationship.Empty();
    return true;
}
AX_FIELDS(CAXRequestReportFieldRelationships) {
    io.Str(m_relationship);
}

bool CAXRequestReportFieldRelationshipsResp::Reset() {
    m_lockHolder.Empty();
    m_title.Empty();
    m_table.Empty();
    return CAXRequestResponse::Reset();
}
AX_FIELDS(CAXRequestReportFieldRelationshipsResp) {
    // Asks for a fixed 32768 bytes and does not measure the strings, unlike ReserveForText.
    if (!IO::kReading) io.Buffer().EnsureSize(kRelationshipBytes);
    io.template BaseFields<CAXRequestResponse>(*this);
    io.I16(m_listFlags);
    io.U8(m_locked);
    // Written even when m_locked is 0, so the reader takes the three strings without a branch; the
    // holder's name means something only together with that flag.
    io.Str(m_lockHolder);
    io.Str(m_title);
    io.Str(m_table);
}
