// The report messages: run reports into HTML, fetch report data and result
// files, edit report definitions from the web pages, produce release notes
// and the workflow graph, and fetch a detail report from the help-desk
// server through the project server. One thread at a time per message.
#pragma once

#include <cstdint>

#include "messages/ax_message_fields.h"
#include "model/field_display_name.h"

class CAXReportData;
class CReport;

constexpr uint16_t kAXTypeLoadEditReport = 39;
constexpr uint16_t kAXTypeModifyReportField = 40;
constexpr uint16_t kAXTypeUpdateReport = 41;
constexpr uint16_t kAXTypeRunReportHTML = 42;
constexpr uint16_t kAXTypeGetReportData = 71;
constexpr uint16_t kAXTypeDynamicReportHTML = 108;
constexpr uint16_t kAXTypeGetAllowedReportTypes = 125;
constexpr uint16_t kAXTypeReportFieldRelationships = 139;
constexpr uint16_t kAXTypeFilterReportListByHiddenFields = 160;
constexpr uint16_t kAXTypeGenerateReleaseNotes = 162;
constexpr uint16_t kAXTypeLoadReleaseNotes = 169;
constexpr uint16_t kAXTypeRunReportHTMLFiles = 195;
constexpr uint16_t kAXTypeReportResultFile = 196;
constexpr uint16_t kAXTypeGetGraphicFile = 198;
constexpr uint16_t kAXTypeRunWorkflowGraph = 260;
constexpr uint16_t kAXTypeServerDetailReport = 1025;

// Registers the classes of this family with the message factory; false when
// the index names none of its own for one of them.
bool RegisterReportMessages();

// A new empty report definition of a report kind (1 detail, 2 distribution,
// 3 list, 4 trend); none for another kind.
CReport* CreateReportOfKind(int16_t kind);

// 39: i32 report id, u8 mode (0 new), i16 report kind.
class CAXRequestLoadEditReport : public CAXRequest {
public:
    CAXRequestLoadEditReport() : CAXRequest(kAXTypeLoadEditReport) {}
    bool Reset() override;
    bool Prepare() override { return true; }
    AX_DECLARE_FIELDS;

    int32_t m_reportId = 0;
    uint8_t m_mode = 0;
    int16_t m_reportKind = 0;
};

// 39 response: prefix, i16 list flags, u8 notice flag, string notice, u8
// editable, opt report (kind and definition), thirty-one choice lists (each
// possibly absent; 3, 4 and 26 are list boxes), field display names.
class CAXRequestLoadEditReportResp : public CAXRequestResponse {
public:
    static constexpr int kChoiceLists = 31;
    // Whether choice list n (1-based) is a list box.
    static bool IsListbox(int list) { return list == 3 || list == 4 || list == 26; }

    CAXRequestLoadEditReportResp();
    ~CAXRequestLoadEditReportResp() override;
    bool Reset() override;
    AX_DECLARE_FIELDS;

    int16_t m_listFlags = 0;
    uint8_t m_notice = 0;
    CAXString m_noticeText;
    uint8_t m_editable = 0;
    AXOwnedObject<CReport> m_report;
    // Indexed by list number (1 to 31); only the slots of the list's form are used.
    AXOwnedObject<CAXDropdownData> m_dropdowns[kChoiceLists + 1];
    AXOwnedObject<CAXListboxData> m_listboxes[kChoiceLists + 1];
    CFieldDisplayNameLookupList m_displayNames;
};

// 40: i32 action, i32 report id, i16 (unread), i32 field id.
class CAXRequestModifyReportField : public CAXRequest {
public:
    CAXRequestModifyReportField() : CAXRequest(kAXTypeModifyReportField) {}
    bool Reset() override;
    bool Prepare() override { return true; }
    AX_DECLARE_FIELDS;

    int32_t m_action = 4;
    int32_t m_reportId = 0;
    int16_t m_value = 0;
    int32_t m_fieldId = 0;
};

// 41: i32 report id, u8 check id, i16 (unread), u8 reset on kind change, i16
// page, values tagged by reversed four-letter codes.
class CAXRequestUpdateReport : public CAXRequest {
public:
    CAXRequestUpdateReport() : CAXRequest(kAXTypeUpdateReport) {}
    bool Reset() override;
    bool Prepare() override { return true; }
    AX_DECLARE_FIELDS;

    int32_t m_reportId = 0;
    uint8_t m_checkId = 0;
    int16_t m_value = 0;
    uint8_t m_resetOnKindChange = 0;
    int16_t m_page = 0;
    CAXDropdownData m_values;
};

// 42: id array of reports, strings web address and cookie, i32 style sheet.
class CAXRequestRunReportHTML : public CAXRequest {
public:
    CAXRequestRunReportHTML() : CAXRequest(kAXTypeRunReportHTML) { Reset(); }
    bool Reset() override;
    bool Prepare() override { return true; }
    AX_DECLARE_FIELDS;

    CAdvDynamicArray m_reportIds;
    CAXString m_webAddress;
    CAXString m_cookie;
    int32_t m_styleSheetId = 0;
};

// 42 response: prefix, i16 list flags, string HTML, field display names,
// possibly absent choice list.
class CAXRequestRunReportHTMLResp : public CAXRequestResponse {
public:
    CAXRequestRunReportHTMLResp();
    ~CAXRequestRunReportHTMLResp() override;
    bool Reset() override;
    AX_DECLARE_FIELDS;

    int16_t m_listFlags = 0;
    CAXString m_html;
    CFieldDisplayNameLookupList m_displayNames;
    AXOwnedObject<CAXDropdownData> m_choices;
};

// 71: i32 report id, i32 style sheet id (0 keeps the report's own).
class CAXRequestGetReportData : public CAXRequest {
public:
    CAXRequestGetReportData() : CAXRequest(kAXTypeGetReportData) {}
    bool Reset() override;
    bool Prepare() override { return true; }
    AX_DECLARE_FIELDS;

    int32_t m_reportId = 0;
    int32_t m_styleSheetId = 0;
};

// 71 response: prefix, opt report data (kind and block).
class CAXRequestGetReportDataResp : public CAXRequestResponse {
public:
    CAXRequestGetReportDataResp();
    ~CAXRequestGetReportDataResp() override;
    bool Reset() override;
    AX_DECLARE_FIELDS;

    AXOwnedObject<CAXReportData> m_data;
};

// 195: opt report data, string graphic address.
class CAXRequestRunReportHTMLFiles : public CAXRequest {
public:
    CAXRequestRunReportHTMLFiles();
    ~CAXRequestRunReportHTMLFiles() override;
    bool Reset() override;
    bool Prepare() override { return true; }
    AX_DECLARE_FIELDS;

    AXOwnedObject<CAXReportData> m_data;
    CAXString m_graphicAddress;
};

// 195 response: prefix, string lists of HTML and graphic file names.
class CAXRequestRunReportHTMLFilesResp : public CAXRequestResponse {
public:
    CAXRequestRunReportHTMLFilesResp() : CAXRequestResponse(kAXTypeRunReportHTMLFiles) {}
    bool Reset() override;
    AX_DECLARE_FIELDS;

    CAXStringList m_htmlFiles;
    CAXStringList m_graphicFiles;
};

// 196: strings server path and travelling file name.
class CAXRequestReportResultFile : public CAXRequest {
public:
    CAXRequestReportResultFile() : CAXRequest(kAXTypeReportResultFile) {}
    bool Reset() override;
    bool Prepare() override { return true; }
    AX_DECLARE_FIELDS;

    CAXString m_serverPath;
    CAXString m_fileName;
};

class CAXRequestReportResultFileResp : public CAXRequestFileTransferResponse {
public:
    CAXRequestReportResultFileResp() : CAXRequestFileTransferResponse(kAXTypeReportResultFile) {}
};

// 198: string file name of a graphic on the server.
class CAXRequestGetGraphicFile : public CAXRequest {
public:
    CAXRequestGetGraphicFile() : CAXRequest(kAXTypeGetGraphicFile) {}
    bool Reset() override;
    bool Prepare() override { return true; }
    AX_DECLARE_FIELDS;

    CAXString m_fileName;
};

class CAXRequestGetGraphicFileResp : public CAXRequestFileTransferResponse {
public:
    CAXRequestGetGraphicFileResp() : CAXRequestFileTransferResponse(kAXTypeGetGraphicFile) {}
};

AX_EMPTY_REQUEST(CAXRequestGetAllowedReportTypes, kAXTypeGetAllowedReportTypes);

// 125 response: prefix, i16 list flags, the allowed kinds, field display names.
class CAXRequestGetAllowedReportTypesResp : public CAXRequestResponse {
public:
    CAXRequestGetAllowedReportTypesResp() : CAXRequestResponse(kAXTypeGetAllowedReportTypes) {}
    bool Reset() override;
    AX_DECLARE_FIELDS;

    int16_t m_listFlags = 0;
    CAXDropdownData m_kinds;
    CFieldDisplayNameLookupList m_displayNames;
};

// 108: i32 record kind, i16 report kind, strings web address and cookie, id
// array of records.
class CAXRequestDynamicReportHTML : public CAXRequest {
public:
    CAXRequestDynamicReportHTML() : CAXRequest(kAXTypeDynamicReportHTML) {}
    bool Reset() override;
    bool Prepare() override { return true; }
    AX_DECLARE_FIELDS;

    int32_t m_recordKind = 0;
    int16_t m_reportKind = 0;
    CAXString m_webAddress;
    CAXString m_cookie;
    CAdvDynamicArray m_recordIds;
};

// 108 response: prefix, i16 list flags, string HTML.
class CAXRequestDynamicReportHTMLResp : public CAXRequestResponse {
public:
    CAXRequestDynamicReportHTMLResp() : CAXRequestResponse(kAXTypeDynamicReportHTML) {}
    bool Reset() override;
    AX_DECLARE_FIELDS;

    int16_t m_listFlags = 0;
    CAXString m_html;
};

// 160: i32 count and the report ids.
class CAXRequestFilterReportListByHiddenFields : public CAXRequest {
public:
    CAXRequestFilterReportListByHiddenFields();
    ~CAXRequestFilterReportListByHiddenFields() override;
    bool Reset() override;
    bool Prepare() override { return true; }
    AX_DECLARE_FIELDS;

    AXOwnedObject<CAdvDynamicArray> m_reportIds;
};

// 160 response: prefix, the ids the user may run (count 0 reads as no list).
class CAXRequestFilterReportListByHiddenFieldsResp : public CAXRequestResponse {
public:
    CAXRequestFilterReportListByHiddenFieldsResp();
    ~CAXRequestFilterReportListByHiddenFieldsResp() override;
    bool Reset() override;
    AX_DECLARE_FIELDS;

    AXOwnedObject<CAdvDynamicArray> m_reportIds;
};

// 162: strings from and through version, i32 filter, i32 product, u8
// selected only, id array, u8 newest first, u8 blank line, string prefix.
class CAXRequestGenerateReleaseNotes : public CAXRequest {
public:
    CAXRequestGenerateReleaseNotes() : CAXRequest(kAXTypeGenerateReleaseNotes) {}
    bool Reset() override;
    bool Prepare() override { return true; }
    AX_DECLARE_FIELDS;

    CAXString m_fromVersion;
    CAXString m_throughVersion;
    int32_t m_filterId = 0;
    int32_t m_productId = 0;
    uint8_t m_selectedOnly = 0;
    CAdvDynamicArray m_recordIds;
    uint8_t m_newestFirst = 0;
    uint8_t m_blankLine = 0;
    CAXString m_notePrefix;
};

class CAXRequestGenerateReleaseNotesResp : public CAXRequestFileTransferResponse {
public:
    CAXRequestGenerateReleaseNotesResp() : CAXRequestFileTransferResponse(kAXTypeGenerateReleaseNotes) {}
};

AX_EMPTY_REQUEST(CAXRequestLoadReleaseNotes, kAXTypeLoadReleaseNotes);

// 169 response: prefix, opt filters, opt products, field display names.
class CAXRequestLoadReleaseNotesResp : public CAXRequestResponse {
public:
    CAXRequestLoadReleaseNotesResp();
    ~CAXRequestLoadReleaseNotesResp() override;
    bool Reset() override;
    AX_DECLARE_FIELDS;

    AXOwnedObject<CAXDropdownData> m_filters;
    AXOwnedObject<CAXDropdownData> m_products;
    CFieldDisplayNameLookupList m_displayNames;
};

// 260: string graph text (empty: the current workflow).
class CAXRequestRunWorkflowGraph : public CAXRequest {
public:
    CAXRequestRunWorkflowGraph() : CAXRequest(kAXTypeRunWorkflowGraph) {}
    bool Reset() override;
    bool Prepare() override { return true; }
    AX_DECLARE_FIELDS;

    CAXString m_graph;
};

// 260 response: prefix, string picture file name.
class CAXRequestRunWorkflowGraphResp : public CAXRequestResponse {
public:
    CAXRequestRunWorkflowGraphResp() : CAXRequestResponse(kAXTypeRunWorkflowGraph) {}
    bool Reset() override;
    AX_DECLARE_FIELDS;

    CAXString m_fileName;
};

// 1025: i32 value for the help-desk server, id array of records.
class CAXRequestServerDetailReport : public CAXRequest {
public:
    CAXRequestServerDetailReport() : CAXRequest(kAXTypeServerDetailReport) {}
    bool Reset() override;
    bool Prepare() override { return true; }
    AX_DECLARE_FIELDS;

    int32_t m_value = 0;
    CAdvDynamicArray m_recordIds;
};

// 1025 response: prefix, string HTML.
class CAXRequestServerDetailReportResp : public CAXRequestResponse {
public:
    CAXRequestServerDetailReportResp() : CAXRequestResponse(kAXTypeServerDetailReport) {}
    bool Reset() override;
    AX_DECLARE_FIELDS;

    CAXString m_html;
};

// 139: string relationship number.
class CAXRequestReportFieldRelationships : public CAXRequest {
public:
    CAXRequestReportFieldRelationships() : CAXRequest(kAXTypeReportFieldRelationships) {}
    bool Reset() override;
    bool Prepare() override { return true; }
    AX_DECLARE_FIELDS;

    CAXString m_relationship;
};

// 139 response: prefix, i16 list flags, u8 locked, strings holder, title, table.
class CAXRequestReportFieldRelationshipsResp : public CAXRequestResponse {
public:
    CAXRequestReportFieldRelationshipsResp() : CAXRequestResponse(kAXTypeReportFieldRelationships) {}
    bool Reset() override;
    AX_DECLARE_FIELDS;

    int16_t m_listFlags = 0;
    uint8_t m_locked = 0;
    CAXString m_lockHolder;
    CAXString m_title;
    CAXString m_table;
};
