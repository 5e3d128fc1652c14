/*
 * Carries a project's options through a request buffer as one fixed sequence of values without
 * field tags, so the writer and the reader have to name the same members in the same order and
 * widths. CopyTo is built on that pair, and a member missing from it would be missing from copies
 * too. The three id arrays are owned by the options and replaced whole through Install, which
 * keeps them non-null for the code that dereferences them. Validation stands apart from the wire
 * form: small checks each give one reason, and Validate runs them all and joins the reasons into
 * one message.
 */
#include "model/project_options.h"

#include "foundation/values/ax_req_buffer.h"
#include "foundation/values/ax_string_list.h"
#include "model/email_template.h"

namespace {

// The ids 0 and -1 are refused before the list is looked at, so they fail with or without one.
// With a null list membership cannot be tested and every other id passes: 9 is usable with null,
// but not with a list that holds only 1 and 3.
bool TemplateUsable(int32_t id, const CEmailTemplateBaseList* templates) {
    if (id == 0 || id == -1) return false;
    return templates == nullptr || templates->FindById(id) != nullptr;
}

// The shared rule of the template checks.
bool CheckTemplate(bool active, int32_t id, const CEmailTemplateBaseList* templates, CAXString& text,
                   const char* message) {
    // The switch comes first, so an unset or outdated id is no error while its feature is off. The
    // text is written on failure alone; on success it keeps what the caller had in it.
    if (!active || TemplateUsable(id, templates)) return true;
    text.Assign(message);
    return false;
}

// Takes ownership of ids and deletes the array held until now, so a reference obtained earlier
// from a getter is no longer valid. The caller must neither delete ids afterwards nor pass the
// array the member already holds, because reset would delete it.
void Install(std::unique_ptr<CAdvDynamicArray>& member, CAdvDynamicArray* ids) {
    // Null becomes an empty array, so the member can be dereferenced after every call. The 4 is
    // the item size, which fits the 32-bit ids.
    member.reset(ids != nullptr ? ids : new CAdvDynamicArray(4));
}

}  // namespace

// The arrays exist from the start because the getters and WriteToBuffer use them without a null
// test. The plain members take their defaults from the initializers in the class.
CAXDbOptions::CAXDbOptions()
    : m_pardellNoScriptFields(new CAdvDynamicArray(4)), m_actualHoursFields(new CAdvDynamicArray(4)),
      m_estimatedHoursFields(new CAdvDynamicArray(4)) {}

CAXDbOptions::~CAXDbOptions() = default;

void CAXDbOptions::SetPardellNoScriptFields(CAdvDynamicArray* ids) {
    Install(m_pardellNoScriptFields, ids);
}

void CAXDbOptions::SetActualHoursFields(CAdvDynamicArray* ids) {
    Install(m_actualHoursFields, ids);
}

void CAXDbOptions::SetEstimatedHoursFields(CAdvDynamicArray* ids) {
    Install(m_estimatedHoursFields, ids);
}

// The order of these lines is the format. The reader goes by position alone, so a value added,
// dropped or given another width on one side shifts everything after it. Both passwords are
// written as the members hold them; where they have to be masked, MaskSecrets must run before this
// call.
bool CAXDbOptions::WriteToBuffer(CAXReqBuffer& buffer) const {
    buffer.WriteString(m_projectName);
    buffer.WriteString(m_projectDescription);
    buffer.WriteDateTime(m_creationDate);
    buffer.WriteByte(m_sendMail);
    buffer.WriteByte(m_importMail);
    buffer.WriteString(m_pop3Host);
    buffer.WriteString(m_pop3Account);
    buffer.WriteString(m_pop3Password);
    buffer.WriteShort(m_mailLookInterval);
    buffer.WriteByte(m_mailImportAck);
    buffer.WriteByte(m_mailImportSequence);
    buffer.WriteShort(m_reporterLookInterval);
    buffer.WriteString(m_reporterDirectory);
    buffer.WriteShort(m_reporterAfterImport);
    buffer.WriteString(m_reporterMoveDirectory);
    buffer.WriteByte(m_reporterAck);
    buffer.WriteByte(m_reporterSequence);
    buffer.WriteShort(m_returnAddressRule);
    buffer.WriteString(m_notificationName);
    buffer.WriteString(m_notificationAddress);
    buffer.WriteByte(m_numberClientDefects);
    buffer.WriteByte(m_numberReporterDefects);
    buffer.WriteByte(m_numberMailDefects);
    buffer.WriteByte(m_numberPardellDefects);
    buffer.WriteByte(m_numberImportDefects);
    buffer.WriteInt(m_nextDefectNumber);
    buffer.WriteInt(m_nextSequenceNumber);
    buffer.WriteShort(m_columnTextLimit);
    buffer.WriteString(m_pardellPageName);
    buffer.WriteByte(m_pardellEnabled);
    buffer.WriteByte(m_pardellAck);
    buffer.WriteByte(m_pardellSequence);
    buffer.WriteShort(m_versionFieldFormat);
    buffer.WriteByte(m_logHistory);
    buffer.WriteByte(m_webHideNavigation);
    buffer.WriteShort(m_customFieldsOnMain);
    buffer.WriteString(m_checkInTemplate);
    buffer.WriteByte(m_brennetEnabled);
    buffer.WriteString(m_brennetAddress);
    buffer.WriteInt(m_brennetPort);
    buffer.WriteInt(m_brennetDatabaseId);
    buffer.WriteString(m_brennetPassword);
    buffer.WriteByte(m_relationsForceAdd);
    buffer.WriteByte(m_relationsForceEdit);
    buffer.WriteByte(m_sendClosedMail);
    buffer.WriteShort(m_closedMailSubmitterKind);
    buffer.WriteByte(m_noClosedMailWhenAddedClosed);
    buffer.WriteByte(m_sccGetAllDirectories);
    buffer.WriteByte(m_advancedVersionSort);
    buffer.WriteByte(m_numberSoapDefects);
    buffer.WriteShort(m_styleSheetLookInterval);
    buffer.WriteShort(m_reportTimeZone);
    buffer.WriteByte(m_webReplaceGraphics);
    buffer.WriteByte(m_showInactiveStates);
    buffer.WriteByte(m_pardellRequiredFields);
    buffer.WriteByte(m_pardellDefaults);
    // The wait times are written whatever their value; the range is tested in
    // ValidateConnectionWaitTimes alone, not on the way in or out.
    buffer.WriteShort(m_mailInitialWait);
    buffer.WriteShort(m_mailOtherWait);
    buffer.WriteByte(m_offerFixEvent);
    buffer.WriteInt(m_fixEventId);
    buffer.WriteInt(m_closedTemplateId);
    buffer.WriteInt(m_notificationTemplateId);
    buffer.WriteInt(m_mailImportAckTemplateId);
    buffer.WriteInt(m_pardellAckTemplateId);
    buffer.WriteInt(m_reporterAckTemplateId);
    // An array brings its own item size and count, so an empty one still takes eight bytes: 4,
    // then 0.
    m_pardellNoScriptFields->WriteToBuffer(buffer);
    m_actualHoursFields->WriteToBuffer(buffer);
    m_estimatedHoursFields->WriteToBuffer(buffer);
    // Follows three arrays of varying length, so the reader finds it only if it consumed each of
    // them exactly.
    buffer.WriteInt(m_pardellMaxAttachmentKB);
    return true;
}

// The new array replaces the member whether or not the read succeeded, so old ids do not survive a
// damaged buffer. Install owns the array from then on, and the read result is kept aside to be
// returned.
bool CAXDbOptions::ReadIds(CAXReqBuffer& buffer, std::unique_ptr<CAdvDynamicArray>& member) {
    auto* ids = new CAdvDynamicArray(4);
    const bool read = ids->ReadFromBuffer(buffer);
    Install(member, ids);
    return read;
}

// The buffer must already stand at the first option, behind any header. Members are overwritten as
// the reading goes on, and the result tells only about the id arrays: on false the earlier members
// have already changed, so a caller that needs the old values should read into a separate object.
bool CAXDbOptions::ReadFromBuffer(CAXReqBuffer& buffer) {
    buffer.ReadString(m_projectName);
    buffer.ReadString(m_projectDescription);
    buffer.ReadDateTime(m_creationDate);
    // Switches keep the byte as received instead of being reduced to 0 or 1, which is why the
    // checks compare them with != 0.
    m_sendMail = buffer.ReadByte();
    m_importMail = buffer.ReadByte();
    buffer.ReadString(m_pop3Host);
    buffer.ReadString(m_pop3Account);
    buffer.ReadString(m_pop3Password);
    m_mailLookInterval = buffer.ReadShort();
    m_mailImportAck = buffer.ReadByte();
    m_mailImportSequence = buffer.ReadByte();
    m_reporterLookInterval = buffer.ReadShort();
    buffer.ReadString(m_reporterDirectory);
    m_reporterAfterImport = buffer.ReadShort();
    buffer.ReadString(m_reporterMoveDirectory);
    m_reporterAck = buffer.ReadByte();
    m_reporterSequence = buffer.ReadByte();
    m_returnAddressRule = buffer.ReadShort();
    buffer.ReadString(m_notificationName);
    buffer.ReadString(m_notificationAddress);
    m_numberClientDefects = buffer.ReadByte();
    m_numberReporterDefects = buffer.ReadByte();
    m_numberMailDefects = buffer.ReadByte();
    m_numberPardellDefects = buffer.ReadByte();
    m_numberImportDefects = buffer.ReadByte();
    m_nextDefectNumber = buffer.ReadInt();
    m_nextSequenceNumber = buffer.ReadInt();
    m_columnTextLimit = buffer.ReadShort();
    buffer.ReadString(m_pardellPageName);
    m_pardellEnabled = buffer.ReadByte();
    m_pardellAck = buffer.ReadByte();
    m_pardellSequence = buffer.ReadByte();
    m_versionFieldFormat = buffer.ReadShort();
    m_logHistory = buffer.ReadByte();
    m_webHideNavigation = buffer.ReadByte();
    m_customFieldsOnMain = buffer.ReadShort();
    buffer.ReadString(m_checkInTemplate);
    m_brennetEnabled = buffer.ReadByte();
    buffer.ReadString(m_brennetAddress);
    m_brennetPort = buffer.ReadInt();
    m_brennetDatabaseId = buffer.ReadInt();
    buffer.ReadString(m_brennetPassword);
    m_relationsForceAdd = buffer.ReadByte();
    m_relationsForceEdit = buffer.ReadByte();
    m_sendClosedMail = buffer.ReadByte();
    m_closedMailSubmitterKind = buffer.ReadShort();
    m_noClosedMailWhenAddedClosed = buffer.ReadByte();
    m_sccGetAllDirectories = buffer.ReadByte();
    m_advancedVersionSort = buffer.ReadByte();
    m_numberSoapDefects = buffer.ReadByte();
    m_styleSheetLookInterval = buffer.ReadShort();
    m_reportTimeZone = buffer.ReadShort();
    m_webReplaceGraphics = buffer.ReadByte();
    m_showInactiveStates = buffer.ReadByte();
    m_pardellRequiredFields = buffer.ReadByte();
    m_pardellDefaults = buffer.ReadByte();
    m_mailInitialWait = buffer.ReadShort();
    m_mailOtherWait = buffer.ReadShort();
    m_offerFixEvent = buffer.ReadByte();
    m_fixEventId = buffer.ReadInt();
    m_closedTemplateId = buffer.ReadInt();
    m_notificationTemplateId = buffer.ReadInt();
    m_mailImportAckTemplateId = buffer.ReadInt();
    m_pardellAckTemplateId = buffer.ReadInt();
    m_reporterAckTemplateId = buffer.ReadInt();
    // Every array is replaced, also after an earlier one failed.
    const bool noScript = ReadIds(buffer, m_pardellNoScriptFields);
    const bool actual = ReadIds(buffer, m_actualHoursFields);
    const bool estimated = ReadIds(buffer, m_estimatedHoursFields);
    // Read even after an array failed. The position may then be off, so this value can be relied
    // on only when the result is true.
    m_pardellMaxAttachmentKB = buffer.ReadInt();
    return noScript && actual && estimated;
}

void CAXDbOptions::CopyTo(CAXDbOptions& target) const {
    // A copy onto itself would only rewrite the same values and replace the arrays for nothing.
    if (&target == this) return;
    CAXReqBuffer buffer;
    WriteToBuffer(buffer);
    // After writing, the position stands at the end; reading has to begin at the first option,
    // right behind the header.
    buffer.SetPosition(CAXReqBuffer::kHeaderSize);
    target.ReadFromBuffer(buffer);
}

bool CAXDbOptions::ValidateConnectionWaitTimes(CAXString& text) const {
    text.Empty();
    // Both limits are allowed: 1 and 60 pass, 0 and 61 do not.
    auto outside = [](int16_t seconds) { return seconds < kMinWaitSeconds || seconds > kMaxWaitSeconds; };
    const char* format = nullptr;
    // One reason at most is given, the initial wait first: with 61 and 0 both are out of range,
    // but only the initial one is reported.
    if (outside(m_mailInitialWait))
        format = "The time to wait for initial connection response must be between %d and %d.";
    else if (outside(m_mailOtherWait))
        format = "The time to wait for other connection responses must be between %d and %d.";
    if (format == nullptr) return true;
    // Either message takes the two limits in this order, so a reworded one must keep two %d, the
    // lower limit first.
    text.Format(100, format, kMinWaitSeconds, kMaxWaitSeconds);
    return false;
}

bool CAXDbOptions::ValidatePardellAckTemplate(CAXString& text,
                                              const CEmailTemplateBaseList* templates) const {
    // The acknowledgement is on by default but the page is off, so in fresh options this check
    // starts to count once the page is enabled.
    return CheckTemplate(m_pardellEnabled != 0 && m_pardellAck != 0, m_pardellAckTemplateId, templates, text,
                         "You must select a valid Pardell acknowledgement email template.");
}

bool CAXDbOptions::ValidateFennickAckTemplate(CAXString& text,
                                              const CEmailTemplateBaseList* templates) const {
    // Only the acknowledgement switch counts here, not the import interval. It is on by default,
    // so even fresh options need a usable template id.
    return CheckTemplate(m_reporterAck != 0, m_reporterAckTemplateId, templates, text,
                         "You must select a valid Fennick acknowledgement email template.");
}

bool CAXDbOptions::ValidateImportMailAckTemplate(CAXString& text,
                                                 const CEmailTemplateBaseList* templates) const {
    return CheckTemplate(m_mailImportAck != 0 && m_importMail != 0, m_mailImportAckTemplateId, templates,
                         text, "You must select a valid import mail acknowledgement email template.");
}

bool CAXDbOptions::ValidateClosedAckTemplate(CAXString& text, const CEmailTemplateBaseList* templates) const {
    // m_sendMail rules over the closed switch: while it is 0, a closed template id of 0 passes
    // even with m_sendClosedMail set to 1.
    return CheckTemplate(
        m_sendMail != 0 && m_sendClosedMail != 0, m_closedTemplateId, templates, text,
        "You must select a valid acknowledgement email template for \"Closed\" notifications.");
}

bool CAXDbOptions::ValidateNotificationAckTemplate(CAXString& text,
                                                   const CEmailTemplateBaseList* templates) const {
    return CheckTemplate(
        m_sendMail != 0, m_notificationTemplateId, templates, text,
        "You must select a valid acknowledgement email template for user and customer notifications.");
}

// Goes on after a failure so that the user sees all problems at once. The caller's text is not
// touched until the outcome is known.
bool CAXDbOptions::Validate(CAXString& text, const CEmailTemplateBaseList* templates) const {
    using Check = bool (CAXDbOptions::*)(CAXString&, const CEmailTemplateBaseList*) const;
    // The order of this table is the order of the reasons in the message. The wait time check
    // takes no template list, so it does not fit the pointer type and runs separately, ahead of
    // the others.
    static constexpr Check kTemplateChecks[] = {
        &CAXDbOptions::ValidatePardellAckTemplate,      &CAXDbOptions::ValidateFennickAckTemplate,
        &CAXDbOptions::ValidateImportMailAckTemplate,   &CAXDbOptions::ValidateClosedAckTemplate,
        &CAXDbOptions::ValidateNotificationAckTemplate,
    };
    CAXStringList problems;
    CAXString message;
    if (!ValidateConnectionWaitTimes(message)) problems.AddText(message.GetCString());
    for (Check check : kTemplateChecks) {
        // Passing template checks leave the message alone, so it is emptied to keep an earlier
        // reason from lingering.
        message.Empty();
        if (!(this->*check)(message, templates)) problems.AddText(message.GetCString());
    }
    if (problems.GetCount() == 0) return true;
    text.Assign("The following problems were found with the configured database options:\r\n");
    // Join adds to the heading already in text. Each reason is led by a line break and a star, and
    // since the heading ends with a line break too, a blank line comes before the first reason.
    problems.Join(text, "\r\n * ", "\r\n * ", nullptr, true);
    return false;
}
