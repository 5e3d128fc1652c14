/*
 * Puts the fields of the import, export, bug-report and mail messages into a buffer and takes them
 * out again, and registers their classes by type number. Most messages name their fields once in
 * an AX_FIELDS body that serves both directions, so the order of the calls is the wire layout. The
 * file-carrying messages write and read by hand around their base class, and there the two methods
 * must be kept in step. Any change of order or width has to reach both ends of a connection
 * together.
 */
#include "messages/ax_import_export_messages.h"

#include "foundation/protocol/ax_message_factory.h"
#include "model/field_definition.h"

namespace {

// Used while writing the 101 response, whose record list can be long.
constexpr uint32_t kRecordListGrowStep = 4096;
constexpr uint32_t kBugScreenBytes = 1024;

// Asks for as many items to be removed as the array holds, from position 1 on; an empty array
// gives a count of 0.
void EmptyIds(CAdvDynamicArray& ids) {
    ids.RemoveItems(static_cast<uint32_t>(ids.GetCount()), 1);
}

}  // namespace

bool RegisterImportExportMessages() {
    // Each call stands to the left of "&& ok", so it runs even after an earlier one has failed;
    // the other way round, the first failure would leave the remaining types unregistered. A null
    // third argument stands for a type with no response class of its own.
    bool ok = true;
    ok = RegisterMessageClasses(kAXTypeGetExportRecordList, AXCreateRequest<CAXRequestGetExportRecordList>,
                                AXCreateResponse<CAXRequestGetExportRecordListResp>) &&
         ok;
    ok = RegisterMessageClasses(kAXTypeImportDefect, AXCreateRequest<CAXRequestImportDefect>, nullptr) && ok;
    ok = RegisterMessageClasses(kAXTypeImportFennickFile, AXCreateRequest<CAXRequestImportFennickFile>,
                                nullptr) &&
         ok;
    ok = RegisterMessageClasses(kAXTypePerformServerImport, AXCreateRequest<CAXRequestPerformServerImport>,
                                nullptr) &&
         ok;
    ok = RegisterMessageClasses(kAXTypeImportUserOrCustomer, AXCreateRequest<CAXRequestImportUserOrCustomer>,
                                nullptr) &&
         ok;
    ok =
        RegisterMessageClasses(kAXTypeImportXMLFile, AXCreateRequest<CAXRequestImportXMLFile>, nullptr) && ok;
    ok = RegisterMessageClasses(kAXTypeExportRecords, AXCreateRequest<CAXRequestExportRecords>,
                                AXCreateResponse<CAXRequestExportRecordsResp>) &&
         ok;
    ok = RegisterMessageClasses(kAXTypeReportBug, AXCreateRequest<CAXRequestReportBug>, nullptr) && ok;
    ok = RegisterMessageClasses(kAXTypeReportBugScreen, AXCreateRequest<CAXRequestReportBugScreen>,
                                AXCreateResponse<CAXRequestReportBugScreenResp>) &&
         ok;
    ok = RegisterMessageClasses(kAXTypeSendEmail, AXCreateRequest<CAXRequestSendEmail>, nullptr) && ok;
    return ok;
}

// --- 101 ---------------------------------------------------------------------

bool CAXRequestGetExportRecordList::Reset() {
    m_recordKind = 0;
    m_value = 0;
    // Goes back to 1, not 0, to match the member's initial value in the class.
    m_value2 = 1;
    EmptyIds(m_columns);
    EmptyIds(m_recordIds);
    return true;
}
// The three numbers take 4 + 4 + 2 = 10 bytes, after which come the two arrays, columns first.
AX_FIELDS(CAXRequestGetExportRecordList) {
    io.I32(m_recordKind);
    io.I32(m_value);
    io.I16(m_value2);
    io.Ids(m_columns);
    io.Ids(m_recordIds);
}

CAXRequestGetExportRecordListResp::CAXRequestGetExportRecordListResp()
    : CAXRequestResponse(kAXTypeGetExportRecordList) {}
CAXRequestGetExportRecordListResp::~CAXRequestGetExportRecordListResp() = default;
bool CAXRequestGetExportRecordListResp::Reset() {
    m_records.Drop();
    return CAXRequestResponse::Reset();
}
AX_FIELDS(CAXRequestGetExportRecordListResp) {
    // Set before the first field so that it applies to the whole message. The condition is a plain
    // if inside a template, so io.Buffer() has to compile for the reader too, although it is not
    // called there.
    if (!IO::kReading) io.Buffer().SetGrowStep(kRecordListGrowStep);
    io.template BaseFields<CAXRequestResponse>(*this);
    io.RecordList(m_records);
}

// --- 102, 105 ----------------------------------------------------------------

bool CAXRequestImportDefect::Reset() {
    EmptyIds(m_columns);
    m_line.Empty();
    m_separator = 0;
    m_quoteMode = 0;
    return true;
}
bool CAXRequestImportDefect::Prepare() {
    // The limit is exclusive: a line of 4,194,303 passes and one of 4,194,304 does not. The
    // unsigned cast would turn a negative length into a huge number, which fails as well. Only the
    // line is measured, not the column ids.
    return static_cast<uint32_t>(m_line.GetLength()) < kAXImportLineLimit;
}
AX_FIELDS(CAXRequestImportDefect) {
    io.Ids(m_columns);
    io.Str(m_line);
    io.U8(m_separator);
    io.U8(m_quoteMode);
}

bool CAXRequestImportUserOrCustomer::Reset() {
    m_customer = 0;
    EmptyIds(m_columns);
    m_line.Empty();
    m_separator = 0;
    m_quoteMode = 0;
    return true;
}
bool CAXRequestImportUserOrCustomer::Prepare() {
    // Keeps the same exclusive limit as the defect import; the two checks should change together.
    return static_cast<uint32_t>(m_line.GetLength()) < kAXImportLineLimit;
}
AX_FIELDS(CAXRequestImportUserOrCustomer) {
    // This leading byte is the only difference from the layout of the 102 message, but it shifts
    // everything after it, so the two bodies are not interchangeable.
    io.U8(m_customer);
    io.Ids(m_columns);
    io.Str(m_line);
    io.U8(m_separator);
    io.U8(m_quoteMode);
}

// --- 103, 120, 48 (file-carrying) --------------------------------------------

bool CAXRequestImportFennickFile::Reset() {
    m_value = 0;
    return CAXRequestFileTransfer::Reset();
}
bool CAXRequestImportFennickFile::Write(CAXReqBuffer& buffer) {
    // The value goes ahead of the file-carrying fields here, whereas messages 120 and 48 put their
    // own fields after them. Read has to follow the same order.
    buffer.WriteInt(m_value);
    return CAXRequestFileTransfer::Write(buffer);
}
bool CAXRequestImportFennickFile::Read(CAXReqBuffer& buffer) {
    m_value = buffer.ReadInt();
    return CAXRequestFileTransfer::Read(buffer);
}

bool CAXRequestImportXMLFile::Reset() {
    m_validateOnly = 0;
    m_importNumbers = 0;
    // Adding missing items is on by default, unlike the two flags above. The constructor calls
    // this method as well, so a change here also changes a new message.
    m_addMissingItems = 1;
    return CAXRequestFileTransfer::Reset();
}
bool CAXRequestImportXMLFile::Write(CAXReqBuffer& buffer) {
    // The base result is kept while the three flags are appended after the file-carrying fields,
    // and it is what the caller gets back.
    const bool ok = CAXRequestFileTransfer::Write(buffer);
    buffer.WriteByte(m_validateOnly).WriteByte(m_importNumbers).WriteByte(m_addMissingItems);
    return ok;
}
bool CAXRequestImportXMLFile::Read(CAXReqBuffer& buffer) {
    const bool ok = CAXRequestFileTransfer::Read(buffer);
    m_validateOnly = buffer.ReadByte();
    m_importNumbers = buffer.ReadByte();
    m_addMissingItems = buffer.ReadByte();
    return ok;
}

bool CAXRequestReportBug::Reset() {
    m_value = 0;
    m_fieldValues.Clear();
    m_details.Clear();
    return CAXRequestFileTransfer::Reset();
}
bool CAXRequestReportBug::Write(CAXReqBuffer& buffer) {
    const bool ok = CAXRequestFileTransfer::Write(buffer);
    // The writer works on the same buffer the base class has just filled, so these fields follow
    // directly after the file-carrying ones.
    AXFieldWriter io(buffer);
    io.I32(m_value);
    io.Dropdown(m_fieldValues);
    io.Dropdown(m_details);
    return ok;
}
bool CAXRequestReportBug::Read(CAXReqBuffer& buffer) {
    // Stops here on failure, since the position of the fields below depends on the base part
    // having been read; the value and both lists then keep what they held.
    if (!CAXRequestFileTransfer::Read(buffer)) return false;
    AXFieldReader io(buffer);
    io.I32(m_value);
    io.Dropdown(m_fieldValues);
    io.Dropdown(m_details);
    // On false the members may be partly filled, so the caller should not use them.
    return io.Ok();
}

// --- 122 ---------------------------------------------------------------------

CAXRequestExportRecords::CAXRequestExportRecords() : CAXRequest(kAXTypeExportRecords) {}
CAXRequestExportRecords::~CAXRequestExportRecords() = default;
bool CAXRequestExportRecords::Reset() {
    m_selectedOnly = 0;
    m_includeHistory = 0;
    m_tables.Drop();
    m_records.Drop();
    return true;
}
AX_FIELDS(CAXRequestExportRecords) {
    io.U8(m_selectedOnly);
    io.U8(m_includeHistory);
    // IdList takes the arrays through their owning holders, which can be dropped, while Ids in the
    // other messages takes an array held by value.
    io.IdList(m_tables);
    io.IdList(m_records);
}

// --- 49, 95 ------------------------------------------------------------------

bool CAXRequestReportBugScreen::Reset() {
    m_value = 0;
    return true;
}
AX_FIELDS(CAXRequestReportBugScreen) {
    io.I32(m_value);
}

CAXRequestReportBugScreenResp::CAXRequestReportBugScreenResp() : CAXRequestResponse(kAXTypeReportBugScreen) {}
// Defined here and not in the header, which only forward-declares CAXFieldDefinitionList;
// destroying the owned definitions needs the complete type from model/field_definition.h.
CAXRequestReportBugScreenResp::~CAXRequestReportBugScreenResp() = default;
bool CAXRequestReportBugScreenResp::Reset() {
    m_pageName.Empty();
    for (auto& list : m_valueLists) list.Drop();
    m_versions.Drop();
    m_relations.Drop();
    m_dispositions.Drop();
    m_fieldDefinitions.Drop();
    m_displayNames.Clear();
    return CAXRequestResponse::Reset();
}
AX_FIELDS(CAXRequestReportBugScreenResp) {
    // Asks for 1024 bytes before the first field is written; reading needs no such room, as the
    // buffer is already filled.
    if (!IO::kReading) io.Buffer().EnsureSize(kBugScreenBytes);
    io.template BaseFields<CAXRequestResponse>(*this);
    io.Str(m_pageName);
    // No count is sent: a list is known only by its position, from type as the first to computer
    // config as the seventh. Changing kValueLists or the order moves every later field.
    for (auto& list : m_valueLists) io.Dropdown(list);
    io.I16(m_versionFormat);
    io.Dropdown(m_versions);
    io.Dropdown(m_relations);
    io.Dropdown(m_dispositions);
    io.Optional(m_fieldDefinitions);
    AXClearedObject(io, m_displayNames);
    io.U8(m_useDefaults);
}

bool CAXRequestSendEmail::Reset() {
    EmptyIds(m_recipients);
    m_subject.Empty();
    m_message.Empty();
    return true;
}
AX_FIELDS(CAXRequestSendEmail) {
    // Recipients travel as ids, not as mail addresses, and come before the two texts.
    io.Ids(m_recipients);
    io.Str(m_subject);
    io.Str(m_message);
}
