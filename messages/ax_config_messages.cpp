/*
 * Registers the messages for project options, e-mail templates, bulk field changes and SCCI
 * configuration data, and gives their layouts. Each AX_FIELDS body lists the fields once and
 * serves both directions: the io object it receives either writes or reads them, so the order of
 * the lines is the order in the buffer. Both ends must therefore agree on any change to such a
 * body. Responses put the fields of CAXRequestResponse first, with one exception at the end. Reset
 * returns a message to a state for reuse and drops the objects it owns.
 */
#include "messages/ax_config_messages.h"

#include "foundation/protocol/ax_message_factory.h"
#include "model/bulk_change.h"
#include "model/display_settings.h"
#include "model/email_template.h"
#include "model/field_definition.h"
#include "model/project_options.h"
#include "model/record_lock.h"
#include "model/scc_file.h"
#include "model/workflow.h"

namespace {

constexpr uint32_t kTemplateResponseBytes = 2048;

// The template list in its full form: written through the list's record
// writer, read through its read.
template <class IO>
void OptionalTemplates(IO& io, AXOwnedObject<CEmailTemplateList>& holder) {
    // The generic way of sending an optional object does not fit here, since the full form needs
    // WriteRecords. The three functions given are for writing a list that is present, reading one,
    // and creating the empty list that the read fills.
    CAXReqBuffer& buffer = io.Buffer();
    io.OptionalCustom(
        holder, [&](CEmailTemplateList& list) { list.WriteRecords(buffer); },
        [&](CEmailTemplateList& list) { return list.ReadFromBuffer(buffer); },
        [] { return new CEmailTemplateList(); });
}

}  // namespace

bool RegisterConfigMessages() {
    bool ok = true;
    // Each call stands left of && ok, so a failed registration is remembered in ok but does not
    // keep the following ones from running.
    ok = RegisterMessageClasses(kAXTypeGetAXDbOptions, AXCreateRequest<CAXRequestGetAXDbOptions>,
                                AXCreateResponse<CAXRequestGetAXDbOptionsResp>) &&
         ok;
    // Messages that save, update or cancel pass nullptr for the response, while those that get or
    // load name a response class as well.
    ok =
        RegisterMessageClasses(kAXTypeSaveAXDbOptions, AXCreateRequest<CAXRequestSaveAXDbOptions>, nullptr) &&
        ok;
    ok = RegisterMessageClasses(kAXTypeLoadEditAXDbOptions, AXCreateRequest<CAXRequestLoadEditAXDbOptions>,
                                AXCreateResponse<CAXRequestLoadEditAXDbOptionsResp>) &&
         ok;
    ok = RegisterMessageClasses(kAXTypeUpdateEditAXDbOptions,
                                AXCreateRequest<CAXRequestUpdateEditAXDbOptions>, nullptr) &&
         ok;
    ok = RegisterMessageClasses(kAXTypeSaveEditAXDbOptions, AXCreateRequest<CAXRequestSaveEditAXDbOptions>,
                                nullptr) &&
         ok;
    ok = RegisterMessageClasses(kAXTypeCancelEditAXDbOptions,
                                AXCreateRequest<CAXRequestCancelEditAXDbOptions>, nullptr) &&
         ok;
    ok = RegisterMessageClasses(kAXTypeGetEmailTemplateList, AXCreateRequest<CAXRequestGetEmailTemplateList>,
                                AXCreateResponse<CAXRequestGetEmailTemplateListResp>) &&
         ok;
    ok = RegisterMessageClasses(kAXTypeSaveEmailTemplateList,
                                AXCreateRequest<CAXRequestSaveEmailTemplateList>, nullptr) &&
         ok;
    ok = RegisterMessageClasses(kAXTypeLoadEditEmailTemplates,
                                AXCreateRequest<CAXRequestLoadEditEmailTemplates>,
                                AXCreateResponse<CAXRequestLoadEditEmailTemplatesResp>) &&
         ok;
    ok = RegisterMessageClasses(kAXTypeUpdateEmailTemplates, AXCreateRequest<CAXRequestUpdateEmailTemplates>,
                                nullptr) &&
         ok;
    ok = RegisterMessageClasses(kAXTypeSaveEditEmailTemplates,
                                AXCreateRequest<CAXRequestSaveEditEmailTemplates>, nullptr) &&
         ok;
    ok = RegisterMessageClasses(kAXTypeCancelEditEmailTemplates,
                                AXCreateRequest<CAXRequestCancelEditEmailTemplates>, nullptr) &&
         ok;
    ok = RegisterMessageClasses(kAXTypeLoadEditBulkFieldChanges,
                                AXCreateRequest<CAXRequestLoadEditBulkFieldChanges>,
                                AXCreateResponse<CAXRequestLoadEditBulkFieldChangesResp>) &&
         ok;
    ok = RegisterMessageClasses(kAXTypeUpdateEditBulkFieldChanges,
                                AXCreateRequest<CAXRequestUpdateEditBulkFieldChanges>, nullptr) &&
         ok;
    ok = RegisterMessageClasses(kAXTypeSaveEditBulkFieldChanges,
                                AXCreateRequest<CAXRequestSaveEditBulkFieldChanges>, nullptr) &&
         ok;
    ok = RegisterMessageClasses(kAXTypeCancelEditBulkFieldChanges,
                                AXCreateRequest<CAXRequestCancelEditBulkFieldChanges>, nullptr) &&
         ok;
    ok = RegisterMessageClasses(kAXTypeSaveSCCIConfigurationData,
                                AXCreateRequest<CAXRequestSaveSCCIConfigurationData>, nullptr) &&
         ok;
    ok = RegisterMessageClasses(kAXTypeGetSCCIConfigurationData,
                                AXCreateRequest<CAXRequestGetSCCIConfigurationData>,
                                AXCreateResponse<CAXRequestGetSCCIConfigurationDataResp>) &&
         ok;
    return ok;
}

// --- 69, 70 ------------------------------------------------------------------

bool CAXRequestGetAXDbOptions::Reset() {
    m_lock = 0;
    return true;
}
AX_FIELDS(CAXRequestGetAXDbOptions) {
    io.U8(m_lock);
}

CAXRequestGetAXDbOptionsResp::CAXRequestGetAXDbOptionsResp() : CAXRequestResponse(kAXTypeGetAXDbOptions) {}
CAXRequestGetAXDbOptionsResp::~CAXRequestGetAXDbOptionsResp() = default;
bool CAXRequestGetAXDbOptionsResp::Reset() {
    // Options and lock are owned objects and are dropped, not just emptied; the response part is
    // reset last, by the base class.
    m_options.Drop();
    m_stamp = 0;
    m_lock.Drop();
    return CAXRequestResponse::Reset();
}
AX_FIELDS(CAXRequestGetAXDbOptionsResp) {
    // The prefix must stay first: it is the common start of the responses, and a field placed
    // before it would shift the whole prefix.
    io.template BaseFields<CAXRequestResponse>(*this);
    io.Optional(m_options);
    // The lock lies between the options and the stamp here, whereas CAXRequestSaveAXDbOptions
    // sends the options and the stamp with no lock. The two layouts are not interchangeable.
    io.Optional(m_lock);
    io.I32(m_stamp);
}

CAXRequestSaveAXDbOptions::CAXRequestSaveAXDbOptions() : CAXRequest(kAXTypeSaveAXDbOptions) {}
// Defined in this file, where the model headers are included, because destroying the owned options
// needs their complete type.
CAXRequestSaveAXDbOptions::~CAXRequestSaveAXDbOptions() = default;
bool CAXRequestSaveAXDbOptions::Reset() {
    m_options.Drop();
    m_stamp = 0;
    return true;
}
AX_FIELDS(CAXRequestSaveAXDbOptions) {
    io.Optional(m_options);
    io.I32(m_stamp);
}

// --- 170, 171 ----------------------------------------------------------------

bool CAXRequestLoadEditAXDbOptions::Reset() {
    m_page = 0;
    return true;
}
AX_FIELDS(CAXRequestLoadEditAXDbOptions) {
    io.I16(m_page);
}

CAXRequestLoadEditAXDbOptionsResp::CAXRequestLoadEditAXDbOptionsResp()
    : CAXRequestResponse(kAXTypeLoadEditAXDbOptions) {}
CAXRequestLoadEditAXDbOptionsResp::~CAXRequestLoadEditAXDbOptionsResp() = default;
bool CAXRequestLoadEditAXDbOptionsResp::Reset() {
    m_options.Drop();
    // Goes over the whole array, including the slots that the field list below does not send.
    for (auto& list : m_dropdowns) list.Drop();
    m_noScriptFields.Drop();
    m_displayNames.Clear();
    return CAXRequestResponse::Reset();
}
AX_FIELDS(CAXRequestLoadEditAXDbOptionsResp) {
    io.template BaseFields<CAXRequestResponse>(*this);
    io.I16(m_listFlags);
    io.I16(m_adminFlags);
    io.U8(m_locked);
    io.Str(m_lockHolder);
    io.I16(m_page);
    io.Optional(m_options);
    // Lists are numbered from 1 up to and including kChoiceLists, so m_dropdowns needs
    // kChoiceLists + 1 slots and slot 0 is not sent.
    for (int list = 1; list <= kChoiceLists; ++list) {
        // One number in the row belongs to a listbox, which is kept in its own member; the
        // dropdown slot of that number is skipped. It has to be sent at its place in the row, as
        // moving it would shift the lists behind it.
        if (list == kListboxIndex)
            io.Listbox(m_noScriptFields);
        else
            io.Dropdown(m_dropdowns[list]);
    }
    AXClearedObject(io, m_displayNames);
}

bool CAXRequestUpdateEditAXDbOptions::Reset() {
    m_page = 0;
    m_values.Clear();
    return true;
}
AX_FIELDS(CAXRequestUpdateEditAXDbOptions) {
    // The page goes ahead of the values, so a reader has the page number before it reads the
    // dropdown data.
    io.I16(m_page);
    io.Dropdown(m_values);
}

// --- 96, 97, 129, 130 --------------------------------------------------------

CAXRequestGetEmailTemplateListResp::CAXRequestGetEmailTemplateListResp()
    : CAXRequestResponse(kAXTypeGetEmailTemplateList) {}
CAXRequestGetEmailTemplateListResp::~CAXRequestGetEmailTemplateListResp() = default;
bool CAXRequestGetEmailTemplateListResp::Reset() {
    m_templates.Drop();
    m_lock.Drop();
    m_stamp = 0;
    return CAXRequestResponse::Reset();
}
AX_FIELDS(CAXRequestGetEmailTemplateListResp) {
    io.template BaseFields<CAXRequestResponse>(*this);
    // Uses the full form of the list, as CAXRequestSaveEmailTemplateList does; both go through the
    // same helper, so a change to it alters both messages at once.
    OptionalTemplates(io, m_templates);
    io.Optional(m_lock);
    io.I32(m_stamp);
}

CAXRequestSaveEmailTemplateList::CAXRequestSaveEmailTemplateList()
    : CAXRequest(kAXTypeSaveEmailTemplateList) {}
CAXRequestSaveEmailTemplateList::~CAXRequestSaveEmailTemplateList() = default;
bool CAXRequestSaveEmailTemplateList::Reset() {
    // The list is owned by the request, so a caller that still needs it must take it out before
    // the reset.
    m_templates.Drop();
    m_stamp = 0;
    return true;
}
AX_FIELDS(CAXRequestSaveEmailTemplateList) {
    OptionalTemplates(io, m_templates);
    io.I32(m_stamp);
}

bool CAXRequestLoadEditEmailTemplates::Reset() {
    // A reset request holds position -1, which no index counted from 0 or 1 can equal;
    // CAXRequestUpdateEmailTemplates does the same.
    m_position = -1;
    return true;
}
AX_FIELDS(CAXRequestLoadEditEmailTemplates) {
    io.I32(m_position);
}

CAXRequestLoadEditEmailTemplatesResp::CAXRequestLoadEditEmailTemplatesResp()
    : CAXRequestResponse(kAXTypeLoadEditEmailTemplates) {}
CAXRequestLoadEditEmailTemplatesResp::~CAXRequestLoadEditEmailTemplatesResp() = default;
bool CAXRequestLoadEditEmailTemplatesResp::Reset() {
    m_choices.Drop();
    m_template.Drop();
    m_groups.Clear();
    m_fields.Clear();
    return CAXRequestResponse::Reset();
}
AX_FIELDS(CAXRequestLoadEditEmailTemplatesResp) {
    // Asks for room once before writing, so that a large response need not grow the buffer step by
    // step. It is left out when reading, where the buffer already holds the received bytes.
    if (!IO::kReading) io.Buffer().EnsureSize(kTemplateResponseBytes);
    io.template BaseFields<CAXRequestResponse>(*this);
    io.I16(m_listFlags);
    io.U8(m_locked);
    io.Str(m_lockHolder);
    io.I32(m_position);
    // Choices and template are optional independently of each other, so a reader must be ready for
    // either to be absent.
    io.Optional(m_choices);
    io.Optional(m_template);
    io.Listbox(m_groups);
    io.Dropdown(m_fields);
}

CAXRequestUpdateEmailTemplates::CAXRequestUpdateEmailTemplates() : CAXRequest(kAXTypeUpdateEmailTemplates) {}
CAXRequestUpdateEmailTemplates::~CAXRequestUpdateEmailTemplates() = default;
bool CAXRequestUpdateEmailTemplates::Reset() {
    m_position = -1;
    m_delete = 0;
    m_template.Drop();
    return true;
}
AX_FIELDS(CAXRequestUpdateEmailTemplates) {
    io.I32(m_position);
    // The delete mark is a field of its own, ahead of the optional template, so a deletion can be
    // sent by position without a template.
    io.U8(m_delete);
    io.Optional(m_template);
}

// --- 199, 201 ----------------------------------------------------------------

bool CAXRequestLoadEditBulkFieldChanges::Reset() {
    m_value1 = 0;
    m_value2 = 0;
    m_selectedRecords.Empty();
    return true;
}
// Turns the record ids into one text, which is what the message carries. The text is a snapshot:
// ids added to the array afterwards do not reach the request unless this is called again.
void CAXRequestLoadEditBulkFieldChanges::SetSelectedRecords(const CAdvDynamicArray& ids) {
    // Emptied first so that nothing of an earlier selection can stay in front of the new list.
    m_selectedRecords.Empty();
    ids.FormatList(m_selectedRecords);
}
AX_FIELDS(CAXRequestLoadEditBulkFieldChanges) {
    io.I16(m_value1);
    io.I16(m_value2);
    io.Str(m_selectedRecords);
}

CAXRequestLoadEditBulkFieldChangesResp::CAXRequestLoadEditBulkFieldChangesResp()
    : CAXRequestResponse(kAXTypeLoadEditBulkFieldChanges) {}
CAXRequestLoadEditBulkFieldChangesResp::~CAXRequestLoadEditBulkFieldChangesResp() = default;
bool CAXRequestLoadEditBulkFieldChangesResp::Reset() {
    m_listFlags = 0;
    return CAXRequestResponse::Reset();
}
AX_FIELDS(CAXRequestLoadEditBulkFieldChangesResp) {
    io.template BaseFields<CAXRequestResponse>(*this);
    io.I16(m_value1);
    io.I16(m_value2);
    io.Optional(m_change);
    // The lists go out in array order and this loop writes no count, so both ends must be built
    // with the same number of entries in m_choices.
    for (auto& list : m_choices) io.Dropdown(list);
    AXClearedObject(io, m_displayNames);
    io.I16(m_listFlags);
    CAXReqBuffer& buffer = io.Buffer();
    // The event definition travels in its full form, so it names its own writer and reader, just
    // as OptionalTemplates does for the template list. The last function creates the object that a
    // read fills.
    io.OptionalCustom(
        m_event, [&](CEventDefinition& event) { event.WriteFull(buffer); },
        [&](CEventDefinition& event) { return event.ReadFromBuffer(buffer); },
        [] { return new CEventDefinition(); });
    io.Dropdown(m_extra);
    io.Dropdown(m_customers);
    io.Optional(m_eventFields);
    // These three numbers end the layout, with widths of 16, 32 and 16 bits; changing one width
    // would misplace what follows it.
    io.I16(m_userValue1);
    io.I32(m_userValue2);
    io.I16(m_versionFormat);
}

CAXRequestSaveEditBulkFieldChanges::CAXRequestSaveEditBulkFieldChanges()
    : CAXRequest(kAXTypeSaveEditBulkFieldChanges) {}
CAXRequestSaveEditBulkFieldChanges::~CAXRequestSaveEditBulkFieldChanges() = default;
bool CAXRequestSaveEditBulkFieldChanges::Reset() {
    m_change.Drop();
    return true;
}
AX_FIELDS(CAXRequestSaveEditBulkFieldChanges) {
    // The change is the only content and is optional, so a request that was just reset can still
    // be written, with the change marked as absent.
    io.Optional(m_change);
}

// --- 59, 60 ------------------------------------------------------------------

CAXRequestSaveSCCIConfigurationData::CAXRequestSaveSCCIConfigurationData()
    : CAXRequest(kAXTypeSaveSCCIConfigurationData) {}
CAXRequestSaveSCCIConfigurationData::~CAXRequestSaveSCCIConfigurationData() = default;
bool CAXRequestSaveSCCIConfigurationData::Reset() {
    // The three owned objects are dropped before the stamp is cleared, so a reused request cannot
    // send paths, options or settings of the previous save.
    m_paths.Drop();
    m_options.Drop();
    m_displaySettings.Drop();
    m_stamp = 0;
    return true;
}
AX_FIELDS(CAXRequestSaveSCCIConfigurationData) {
    // The same order as in CAXRequestGetSCCIConfigurationDataResp, except that the response has a
    // lock between the display settings and the stamp.
    io.Optional(m_paths);
    io.Optional(m_options);
    io.Optional(m_displaySettings);
    io.I32(m_stamp);
}

CAXRequestGetSCCIConfigurationDataResp::CAXRequestGetSCCIConfigurationDataResp()
    : CAXRequestResponse(kAXTypeGetSCCIConfigurationData) {}
CAXRequestGetSCCIConfigurationDataResp::~CAXRequestGetSCCIConfigurationDataResp() = default;
bool CAXRequestGetSCCIConfigurationDataResp::Reset() {
    m_paths.Drop();
    m_options.Drop();
    m_displaySettings.Drop();
    m_lock.Drop();
    m_stamp = 0;
    // The base class is reset too, although its fields are not part of this layout: the object
    // still holds them.
    return CAXRequestResponse::Reset();
}
// No response prefix: the status travels in the header flags alone.
AX_FIELDS_WITHOUT_PREFIX(CAXRequestGetSCCIConfigurationDataResp) {
    // With no BaseFields call the paths are the first thing in the buffer. Adding the call on one
    // end only would make the other end read prefix bytes as paths.
    io.Optional(m_paths);
    io.Optional(m_options);
    io.Optional(m_displaySettings);
    io.Optional(m_lock);
    io.I32(m_stamp);
}
