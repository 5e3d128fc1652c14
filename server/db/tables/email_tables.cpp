/*
 * Defines the EMAILTMP and MAILMSG tables, moves e-mail templates between rows and CEmailTemplate
 * objects, and supplies the default templates. InitTableDefinition hands over a column list and
 * InitFieldsAndTags ties the member fields to it by name, so the names in both places must agree.
 * A default travels from kDefaults and DefaultBody through FillDefault into the caller's object,
 * and SetTemplate then updates or appends the row with that id. The plain read and write methods
 * act on the table's current record, so the caller positions it first. MAILMSG has just its layout
 * and binding here.
 */
#include "server/db/tables/email_tables.h"

#include <string>

#include "model/email_template.h"
#include "server/db/db_log.h"
#include "server/db/tables/table_support.h"

namespace {

// The 'M' columns keep their text in a separate memo file, which is why the class answers true in
// HasMemoFile; the 10 is the width of the reference in the row. The 'C' columns are fixed, so a
// name has room for 32 characters and a subject for 255.
const FIELD4INFO kTemplateFields[] = {
    AX_RECORD_ID_FIELD,          {"Desc", 'C', 255, 0, 0},
    {"SUbject", 'C', 255, 0, 0}, {"Template", 'M', 10, 0, 0},
    {"Name", 'C', 32, 0, 0},     {"Multiple", 'L', 1, 0, 0},
    {"Groups", 'M', 10, 0, 0},   {"HTML", 'L', 1, 0, 0},
    {"AllowAll", 'L', 1, 0, 0},  AX_FIELDS_END,
};
// NumOfTries has five digits, so 99999 is the highest count the column can hold. The sender's
// address and name get 63 characters each.
const FIELD4INFO kMessageFields[] = {
    AX_RECORD_ID_FIELD,
    {"dateSent", 'T', 8, 0, 0},
    {"SenderAddr", 'C', 63, 0, 0},
    {"SenderName", 'C', 63, 0, 0},
    {"Subject", 'C', 255, 0, 0},
    {"BodyText", 'M', 10, 0, 0},
    {"MsgPerRecp", 'L', 1, 0, 0},
    {"dateLstTry", 'T', 8, 0, 0},
    {"NumOfTries", 'N', 5, 0, 0},
    {"MsgHTML", 'L', 1, 0, 0},
    AX_FIELDS_END,
};

void LogError(const char* text) {
    DbLogMessage(kLogError, text, 0, nullptr, nullptr);
}

// Lines of a template body end with CR LF, the last one too.
std::string Lines(std::initializer_list<const char*> lines) {
    std::string body;
    for (const char* line : lines) {
        body += line;
        body += "\r\n";
    }
    return body;
}

const std::string kRule71(71, '-');
const std::string kRule62(62, '-');

std::string ClosingBlock() {
    return Lines({kRule71.c_str(), "This message was sent to you by Ambrix", kRule71.c_str()});
}

// Each "" entry becomes a bare CR LF, so one blank line follows the description. With withChange
// the "Change:" line comes after that blank line, right above the dashes; DefaultBody asks for it
// for id 3 alone. The %...% marks are stored as they stand.
std::string NoticeBody(const char* firstLine, bool withChange) {
    std::string body = Lines({firstLine, "", "%SUMM_L%: %SUMM%", "", "%TYPE_L%: %TYPE%", "%SEVR_L%: %SEVR%",
                              "%PRIO_L%: %PRIO%", "", "%DESC_L%: %DESC%", ""});
    if (withChange) body += Lines({"Change: %CHNG%"});
    return body + ClosingBlock();
}

// The body isn't held here: DefaultBody builds it from the id, so a new entry needs a case there
// too or it gets the short text of the default branch.
struct DefaultTemplate {
    int32_t id;
    const char* name;
    const char* description;
    const char* subject;
};

// Entries are found by id, so 7 may stand between 4 and 5. Only the first place matters: DefaultOf
// returns the entry there when an id isn't listed.
const DefaultTemplate kDefaults[] = {
    {1, "Email Acknowledgement", "This message is sent to individuals who submit bug reports via email.",
     "Re: %SUMM%"},
    {2, "%DFUS_L% Assignment", "This message is sent to users when %DFLP_L% are assigned to them.",
     "%DFUS_L% %DNUM% has been assigned to you"},
    {3, "%DFUS_L% Changed", "This message is sent to users when %DFLP_L% change.",
     "%DFUS_L% %DNUM% has changed"},
    {4, "%DFUS_L% Added", "This message is sent to users when %DFLP_L% are added.",
     "%DFUS_L% %DNUM% was added to project"},
    {7, "%DFUS_L% Closed", "This message is sent to each Found By person when a %DFLS_L% is closed.",
     "%DFUS_L% %DNUM% has been closed"},
    {5, "%DFUP_L% Merged", "This message is sent to users when %DFLP_L% merge.",
     "%DFUP_L% merged into #%DNUM%"},
    {6, "%DFUP_L% Renumbered", "This message is sent to users when %DFLP_L% are renumbered.",
     "%DFUP_L% were renumbered"},
};

std::string DefaultBody(int32_t id) {
    switch (id) {
        case 1:
            return Lines(
                {"Welcome to the Ambrix technical support system.",
                 "",
                 "This is an automated acknowledgement that we received your message on %DATL%.",
                 "",
                 "\tYour link has been given Reference No. %SEQN%",
                 "",
                 "Should you wish to check on the status of your issue, please refer to the Reference No.",
                 "",
                 "If you don't receive an answer to your issue in the next few days, please realize we save "
                 "all issues that we are unable to process in a timely manner, and plan to answer them as "
                 "soon as time permits.",
                 "",
                 "Thank you for your input.",
                 "",
                 "-- Technical Support Group",
                 "   support@ambrix.example",
                 "",
                 "Your original message...",
                 "",
                 "%MAIL%",
                 kRule62.c_str(),
                 "Sent to you by Ambrix",
                 "Track every defect to its fix.",
                 "https://www.ambrix.example/",
                 kRule62.c_str()});
        case 2: return NoticeBody("%DFUS_L% %DNUM% was assigned to you on %DATL%.", false);
        case 3: return NoticeBody("%DFUS_L% %DNUM% changed on %DATL%.", true);
        case 4: return NoticeBody("%DFUS_L% %DNUM% was added to the project file on %DATL%.", false);
        case 7:
            return Lines({"%DFUS_L% %DNUM% was closed on %DATL%.", "", "%SUMM_L%: %SUMM%", ""}) +
                   ClosingBlock();
        // Of the ids in kDefaults, 5 and 6 end up here; their text is the %CHNG% mark alone above
        // the closing block.
        default: return Lines({"%CHNG%"}) + ClosingBlock();
    }
}

}  // namespace

bool CCbDbTblEmailTemplate::InitTableDefinition(CCbDbConnection* connection) {
    return SetTableDefinition(connection, "EMAILTMP", kTemplateFields, kRecordIdTags);
}

bool CCbDbTblEmailTemplate::InitFieldsAndTags() {
    try {
        return BindColumns(*this, {{&m_desc, "Desc"},
                                   {&m_subject, "SUbject"},
                                   {&m_template, "Template"},
                                   {&m_name, "Name"},
                                   {&m_multiple, "Multiple"},
                                   {&m_groups, "Groups"},
                                   {&m_html, "HTML"},
                                   {&m_allowAll, "AllowAll"}});
    } catch (...) {
        return false;
    }
}

// A null pointer or another record type fails the cast and gives false before a column is touched.
// The record id isn't written here.
bool CCbDbTblEmailTemplate::WriteRecordFields(CItemWithDBRecordId* record, int32_t) {
    auto* emailTemplate = dynamic_cast<CEmailTemplate*>(record);
    if (emailTemplate == nullptr) return false;
    bool ok = m_desc.SetString(emailTemplate->m_description.GetCString());
    // The setter stands left of && ok for a reason: it still runs after an earlier failure, so one
    // bad column doesn't keep the rest from being written, yet the result stays false.
    ok = m_subject.SetString(emailTemplate->m_subject.GetCString()) && ok;
    ok = m_template.SetString(emailTemplate->m_body.GetCString()) && ok;
    ok = m_name.SetString(emailTemplate->m_name.GetCString()) && ok;
    ok = m_multiple.SetBool(emailTemplate->m_multipleRecipients != 0) && ok;
    CAXString groups;
    emailTemplate->m_viewerGroups.FormatList(groups);
    ok = m_groups.SetString(groups.GetCString()) && ok;
    ok = m_html.SetBool(emailTemplate->m_htmlFormat != 0) && ok;
    return m_allowAll.SetBool(emailTemplate->m_allUsersCanView != 0) && ok;
}

bool CCbDbTblEmailTemplate::ReadEmailTemplate(CEmailTemplate* emailTemplate) {
    if (emailTemplate == nullptr) return false;
    emailTemplate->m_recordId = m_idRecord.GetLong();
    m_desc.GetString(emailTemplate->m_description);
    m_subject.GetString(emailTemplate->m_subject);
    m_template.GetText(emailTemplate->m_body);
    m_name.GetString(emailTemplate->m_name);
    emailTemplate->m_multipleRecipients = m_multiple.GetBool() ? 1 : 0;
    CAXString text;
    CAdvDynamicArray groups;
    groups.ParseList(CAXString(m_groups.GetString(text)));
    // The list counts from 1. Entries of -1 are skipped, so a list of 4, -1, 9 adds 4 and 9.
    // Nothing in this method empties the template's groups first.
    for (int32_t i = 1; i <= groups.GetCount(); ++i) {
        int32_t id = groups.GetValueAt(i);
        if (id != -1) emailTemplate->AddId(id);
    }
    emailTemplate->m_htmlFormat = m_html.GetBool() ? 1 : 0;
    emailTemplate->m_allUsersCanView = m_allowAll.GetBool() ? 1 : 0;
    return true;
}

bool CCbDbTblEmailTemplate::SetTemplate(int32_t id, const CEmailTemplate& emailTemplate) {
    try {
        if (!IsOpen()) {
            LogError("Could not email template value because database table was not open.");
            return false;
        }
        bool found = false;
        if (!SeekRecordId(m_tagRecordId, id, found)) {
            LogError("Could not set email template value because seek failed.");
            return false;
        }
        // Name, description, groups and flags of an existing row stay as they are, so calling a
        // default setter again resets the wording without changing who may view the template.
        if (found) {
            bool ok = m_template.SetString(emailTemplate.m_body.GetCString());
            return m_subject.SetString(emailTemplate.m_subject.GetCString()) && ok;
        }
        SetModified();
        if (d4appendStart(GetDataHandle(), 0) != 0) {
            LogError("Could not set email template value because AppendStart failed.");
            return false;
        }
        // The record buffer may still hold another row's values when the append starts. Blanking
        // it matters most for Groups, which isn't set below and so ends up empty in the new row.
        d4blank(GetDataHandle());
        m_idRecord.SetLong(id);
        m_template.SetString(emailTemplate.m_body.GetCString());
        m_subject.SetString(emailTemplate.m_subject.GetCString());
        m_desc.SetString(emailTemplate.m_description.GetCString());
        m_name.SetString(emailTemplate.m_name.GetCString());
        // New rows get these three flags whatever the passed template says; FillDefault doesn't
        // set them in the object either, so object and row may differ here.
        m_multiple.SetBool(true);
        m_html.SetBool(false);
        m_allowAll.SetBool(true);
        if (d4append(GetDataHandle()) != 0) {
            LogError("Could not set email template value because Append failed.");
            return false;
        }
        return true;
    } catch (...) {
        DbLogUnexpectedError(kLogError, "CCbDbTblEmailTemplate::SetTemplate", 0, nullptr, nullptr);
        return false;
    }
}

namespace {

// Replaces the four texts and leaves the rest of the object alone, which lets
// WriteDefaultEmailTemplates pass one object through all seven setters.
void FillDefault(CEmailTemplate& emailTemplate, const DefaultTemplate& entry) {
    emailTemplate.m_description.Assign(entry.description);
    emailTemplate.m_subject.Assign(entry.subject);
    emailTemplate.m_body.Assign(DefaultBody(entry.id).c_str());
    emailTemplate.m_name.Assign(entry.name);
}

const DefaultTemplate& DefaultOf(int32_t id) {
    for (const DefaultTemplate& entry : kDefaults) {
        if (entry.id == id) return entry;
    }
    return kDefaults[0];
}

}  // namespace

#define AX_DEFAULT_TEMPLATE_SETTER(Name, id)                                                                 \
    bool CCbDbTblEmailTemplate::Name(CEmailTemplate& emailTemplate) {                                        \
        FillDefault(emailTemplate, DefaultOf(id));                                                           \
        return SetTemplate(id, emailTemplate);                                                               \
    }
// These numbers are the row ids in EMAILTMP as well as the keys into kDefaults and DefaultBody, so
// changing one here means changing it in both places, and existing rows stay under the old id.
AX_DEFAULT_TEMPLATE_SETTER(SetEmailAcknowledgementTemplate, 1)
AX_DEFAULT_TEMPLATE_SETTER(SetAssignmentTemplate, 2)
AX_DEFAULT_TEMPLATE_SETTER(SetChangedTemplate, 3)
AX_DEFAULT_TEMPLATE_SETTER(SetAddedTemplate, 4)
AX_DEFAULT_TEMPLATE_SETTER(SetMergedTemplate, 5)
AX_DEFAULT_TEMPLATE_SETTER(SetRenumberedTemplate, 6)
AX_DEFAULT_TEMPLATE_SETTER(SetClosedTemplate, 7)
#undef AX_DEFAULT_TEMPLATE_SETTER

void CCbDbTblEmailTemplate::WriteDefaultEmailTemplates() {
    // The table must already be open, as SetTemplate refuses otherwise. A setter that fails
    // doesn't stop the ones after it. A second run finds the rows by id and rewrites their body
    // and subject instead of adding seven more.
    CEmailTemplate emailTemplate;
    SetEmailAcknowledgementTemplate(emailTemplate);
    SetAssignmentTemplate(emailTemplate);
    SetChangedTemplate(emailTemplate);
    SetAddedTemplate(emailTemplate);
    SetClosedTemplate(emailTemplate);
    SetMergedTemplate(emailTemplate);
    SetRenumberedTemplate(emailTemplate);
}

// ---------------------------------------------------------------- MAILMSG

bool CCbDbTblMailMessage::InitTableDefinition(CCbDbConnection* connection) {
    return SetTableDefinition(connection, "MAILMSG", kMessageFields, kRecordIdTags);
}

bool CCbDbTblMailMessage::InitFieldsAndTags() {
    try {
        // A column renamed in kMessageFields has to be renamed here too, since the members are
        // tied to the columns by these names.
        return BindColumns(*this, {{&m_dateSent, "dateSent"},
                                   {&m_senderAddr, "SenderAddr"},
                                   {&m_senderName, "SenderName"},
                                   {&m_subject, "Subject"},
                                   {&m_bodyText, "BodyText"},
                                   {&m_msgPerRecp, "MsgPerRecp"},
                                   {&m_dateLstTry, "dateLstTry"},
                                   {&m_numOfTries, "NumOfTries"},
                                   {&m_msgHtml, "MsgHTML"}});
    } catch (...) {
        return false;
    }
}
