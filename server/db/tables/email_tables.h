// E-mail templates of a project database (EMAILTMP, with the seven default
// templates of a new project) and the mail queue table of the server database
// (MAILMSG). One thread at a time.
#pragma once

#include "server/db/cb_db_tbl_generic.h"

class CEmailTemplate;

class CCbDbTblEmailTemplate : public CCbDbTblGeneric {
public:
    bool InitTableDefinition(CCbDbConnection* connection) override;
    bool HasMemoFile() override { return true; }
    bool InitFieldsAndTags() override;
    bool WriteRecordFields(CItemWithDBRecordId* record, int32_t extra) override;
    bool ReadEmailTemplate(CEmailTemplate* emailTemplate);

    // An existing template gets the body and subject; a missing one is
    // appended whole. False (logged) on failure.
    bool SetTemplate(int32_t id, const CEmailTemplate& emailTemplate);
    bool SetEmailAcknowledgementTemplate(CEmailTemplate& emailTemplate);
    bool SetAssignmentTemplate(CEmailTemplate& emailTemplate);
    bool SetChangedTemplate(CEmailTemplate& emailTemplate);
    bool SetAddedTemplate(CEmailTemplate& emailTemplate);
    bool SetClosedTemplate(CEmailTemplate& emailTemplate);
    bool SetMergedTemplate(CEmailTemplate& emailTemplate);
    bool SetRenumberedTemplate(CEmailTemplate& emailTemplate);
    // The seven default templates with their fixed ids.
    void WriteDefaultEmailTemplates();

    CAXField4 m_desc, m_subject, m_name, m_multiple, m_html, m_allowAll;
    CAXField4Memo m_template, m_groups;
};

class CCbDbTblMailMessage : public CCbDbTblGeneric {
public:
    bool InitTableDefinition(CCbDbConnection* connection) override;
    bool HasMemoFile() override { return true; }
    bool InitFieldsAndTags() override;

    CAXField4 m_dateSent, m_senderAddr, m_senderName, m_subject, m_msgPerRecp, m_dateLstTry, m_numOfTries,
        m_msgHtml;
    CAXField4Memo m_bodyText;
};
