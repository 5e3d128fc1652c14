// The import, export, bug-reporter and mail messages: import records from
// text lines, XML files and bug-reporter files, run the server's import
// folders, export records into a file or fetch them for an export, submit a
// defect from the web bug-report page and send mail to users.
// One thread at a time per message.
#pragma once

#include <cstdint>

#include "messages/ax_message_fields.h"
#include "model/field_display_name.h"

class CAXFieldDefinitionList;

constexpr uint16_t kAXTypeReportBug = 48;
constexpr uint16_t kAXTypeReportBugScreen = 49;
constexpr uint16_t kAXTypeSendEmail = 95;
constexpr uint16_t kAXTypeGetExportRecordList = 101;
constexpr uint16_t kAXTypeImportDefect = 102;
constexpr uint16_t kAXTypeImportFennickFile = 103;
constexpr uint16_t kAXTypePerformServerImport = 104;
constexpr uint16_t kAXTypeImportUserOrCustomer = 105;
constexpr uint16_t kAXTypeImportXMLFile = 120;
constexpr uint16_t kAXTypeExportRecords = 122;

// The longest import line the server takes (a record of a text import file
// with its long texts: descriptions, notes); lines are counted in 32 bits.
constexpr uint32_t kAXImportLineLimit = 4u * 1024u * 1024u;

// Registers the classes of this family with the message factory; false when
// the index names none of its own for one of them.
bool RegisterImportExportMessages();

// 101: i32 record kind, i32 and i16 (unread), id arrays of column field ids
// and of selected record ids.
class CAXRequestGetExportRecordList : public CAXRequest {
public:
    CAXRequestGetExportRecordList() : CAXRequest(kAXTypeGetExportRecordList) {}
    bool Reset() override;
    bool Prepare() override { return true; }
    AX_DECLARE_FIELDS;

    int32_t m_recordKind = 0;
    int32_t m_value = 0;
    int16_t m_value2 = 1;
    CAdvDynamicArray m_columns;
    CAdvDynamicArray m_recordIds;
};

// 101 response: prefix, record list.
class CAXRequestGetExportRecordListResp : public CAXRequestResponse {
public:
    CAXRequestGetExportRecordListResp();
    ~CAXRequestGetExportRecordListResp() override;
    bool Reset() override;
    AX_DECLARE_FIELDS;

    AXOwnedObject<CAXRecordList> m_records;
};

// 102: id array of column field ids, string import line, u8 separator, u8 quote mode.
class CAXRequestImportDefect : public CAXRequest {
public:
    CAXRequestImportDefect() : CAXRequest(kAXTypeImportDefect) {}
    bool Reset() override;
    // False for a line the server's work area cannot hold.
    bool Prepare() override;
    AX_DECLARE_FIELDS;

    CAdvDynamicArray m_columns;
    CAXString m_line;
    uint8_t m_separator = 0;
    uint8_t m_quoteMode = 0;
};

// 103: i32 value, then the file-carrying fields; the bug-reporter file is the payload.
class CAXRequestImportFennickFile : public CAXRequestFileTransfer {
public:
    CAXRequestImportFennickFile() : CAXRequestFileTransfer(kAXTypeImportFennickFile) {}
    bool Reset() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;

    int32_t m_value = 0;
};

AX_EMPTY_REQUEST(CAXRequestPerformServerImport, kAXTypePerformServerImport);

// 105: u8 customer, id array of column field ids, string line, u8 separator, u8 quote mode.
class CAXRequestImportUserOrCustomer : public CAXRequest {
public:
    CAXRequestImportUserOrCustomer() : CAXRequest(kAXTypeImportUserOrCustomer) {}
    bool Reset() override;
    // False for a line the server's work area cannot hold.
    bool Prepare() override;
    AX_DECLARE_FIELDS;

    uint8_t m_customer = 0;
    CAdvDynamicArray m_columns;
    CAXString m_line;
    uint8_t m_separator = 0;
    uint8_t m_quoteMode = 0;
};

// 120: the file-carrying fields, u8 validate only, u8 import defect numbers, u8 add missing
// pop-up items. The answer is a plain response whose text holds the import's
// messages: status 0 when every record went in (or would), else
// kXmlImportRefusedStatus when the file breaks the document type or some of
// its records were (or would be) refused, each named in the text.
inline constexpr uint8_t kXmlImportRefusedStatus = 23;
class CAXRequestImportXMLFile : public CAXRequestFileTransfer {
public:
    CAXRequestImportXMLFile() : CAXRequestFileTransfer(kAXTypeImportXMLFile) { Reset(); }
    bool Reset() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;

    uint8_t m_validateOnly = 0;
    uint8_t m_importNumbers = 0;
    uint8_t m_addMissingItems = 1;
};

// 122: u8 selected only, u8 include history, id list of tables, id list of records.
class CAXRequestExportRecords : public CAXRequest {
public:
    CAXRequestExportRecords();
    ~CAXRequestExportRecords() override;
    bool Reset() override;
    bool Prepare() override { return true; }
    AX_DECLARE_FIELDS;

    uint8_t m_selectedOnly = 0;
    uint8_t m_includeHistory = 0;
    AXOwnedObject<CAdvDynamicArray> m_tables;
    AXOwnedObject<CAdvDynamicArray> m_records;
};

// 122 response: the export file as payload.
class CAXRequestExportRecordsResp : public CAXRequestFileTransferResponse {
public:
    CAXRequestExportRecordsResp() : CAXRequestFileTransferResponse(kAXTypeExportRecords) {}
};

// 48: the file-carrying fields, i32 value, the field values (ids: defect field
// numbers) and the contact details (ids: four-letter codes), both lists with
// their ids' bytes reversed.
class CAXRequestReportBug : public CAXRequestFileTransfer {
public:
    CAXRequestReportBug() : CAXRequestFileTransfer(kAXTypeReportBug) {}
    bool Reset() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;

    int32_t m_value = 0;
    CAXDropdownData m_fieldValues;
    CAXDropdownData m_details;
};

// 49: i32 value.
class CAXRequestReportBugScreen : public CAXRequest {
public:
    CAXRequestReportBugScreen() : CAXRequest(kAXTypeReportBugScreen) {}
    bool Reset() override;
    bool Prepare() override { return true; }
    AX_DECLARE_FIELDS;

    int32_t m_value = 0;
};

// 49 response: prefix, page name, seven value lists, i16 version format, the
// versions, the relationship data, the dispositions (each possibly absent),
// opt field definitions, field display names, u8 use default values.
class CAXRequestReportBugScreenResp : public CAXRequestResponse {
public:
    static constexpr int kValueLists = 7;

    CAXRequestReportBugScreenResp();
    ~CAXRequestReportBugScreenResp() override;
    bool Reset() override;
    AX_DECLARE_FIELDS;

    CAXString m_pageName;
    // Type, priority, product, component, severity, reproduced, computer config.
    AXOwnedObject<CAXDropdownData> m_valueLists[kValueLists];
    int16_t m_versionFormat = 0;
    AXOwnedObject<CAXDropdownData> m_versions;
    AXOwnedObject<CAXDropdownData> m_relations;
    AXOwnedObject<CAXDropdownData> m_dispositions;
    AXOwnedObject<CAXFieldDefinitionList> m_fieldDefinitions;
    CFieldDisplayNameLookupList m_displayNames;
    uint8_t m_useDefaults = 0;
};

// 95: id array of recipients, strings subject and message.
class CAXRequestSendEmail : public CAXRequest {
public:
    CAXRequestSendEmail() : CAXRequest(kAXTypeSendEmail) {}
    bool Reset() override;
    bool Prepare() override { return true; }
    AX_DECLARE_FIELDS;

    CAdvDynamicArray m_recipients;
    CAXString m_subject;
    CAXString m_message;
};
