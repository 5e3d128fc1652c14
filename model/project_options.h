// The options of one project: identity, notification mail, import of defects
// from mail, bug-reporter files and the web page, numbering, version fields,
// the help-desk integration, field relationships, reports and the e-mail
// templates used for acknowledgements and notifications, with the checks
// the options dialog runs before it saves. One thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "foundation/values/ax_array.h"
#include "foundation/values/ax_datetime.h"
#include "foundation/values/ax_string.h"

class CAXReqBuffer;
class CEmailTemplateBaseList;

// Wire form: the members below in their order (u8, i16 and i32 as declared,
// strings counted, the date-time as set byte and double, each id array in its
// own form).
class CAXDbOptions {
public:
    // The range of both mail connection wait times, in seconds.
    static constexpr int16_t kMinWaitSeconds = 1;
    static constexpr int16_t kMaxWaitSeconds = 60;

    CAXDbOptions();
    CAXDbOptions(const CAXDbOptions&) = delete;
    CAXDbOptions& operator=(const CAXDbOptions&) = delete;
    virtual ~CAXDbOptions();

    bool WriteToBuffer(CAXReqBuffer& buffer) const;
    // False when an id array cannot be read (the array then stays empty).
    bool ReadFromBuffer(CAXReqBuffer& buffer);
    // Makes target a copy through a request buffer.
    void CopyTo(CAXDbOptions& target) const;

    // Each takes the array over (null installs an empty one).
    void SetPardellNoScriptFields(CAdvDynamicArray* ids);
    void SetActualHoursFields(CAdvDynamicArray* ids);
    void SetEstimatedHoursFields(CAdvDynamicArray* ids);
    const CAdvDynamicArray& GetPardellNoScriptFields() const { return *m_pardellNoScriptFields; }
    const CAdvDynamicArray& GetActualHoursFields() const { return *m_actualHoursFields; }
    const CAdvDynamicArray& GetEstimatedHoursFields() const { return *m_estimatedHoursFields; }

    // Clears text; false, with the reason, when a wait time lies outside 1..60.
    bool ValidateConnectionWaitTimes(CAXString& text) const;
    // Each passes while its switches are off; otherwise the template id must
    // be neither 0 nor -1 and, with a list, name a template of the list.
    // False with the reason in text.
    bool ValidatePardellAckTemplate(CAXString& text, const CEmailTemplateBaseList* templates) const;
    bool ValidateFennickAckTemplate(CAXString& text, const CEmailTemplateBaseList* templates) const;
    bool ValidateImportMailAckTemplate(CAXString& text, const CEmailTemplateBaseList* templates) const;
    bool ValidateClosedAckTemplate(CAXString& text, const CEmailTemplateBaseList* templates) const;
    bool ValidateNotificationAckTemplate(CAXString& text, const CEmailTemplateBaseList* templates) const;
    // Runs every check; false with all reasons in text, true with text untouched.
    bool Validate(CAXString& text, const CEmailTemplateBaseList* templates) const;

    // --- server side: the web option pages and the ids the options name
    // Results of SetFromWebTag.
    static constexpr int32_t kWebTagTaken = 0;
    static constexpr int32_t kWebTagUnknown = 1;
    static constexpr int32_t kWebTagOutOfRange = 2;
    static constexpr int32_t kWebTagEmpty = 3;
    // Switches off the check boxes of one web options page (1 to 7; another
    // page clears nothing), so that a box the form does not post counts as off.
    void ClearWebPageFlags(int32_t page);
    // Stores one posted form field named by its four-letter tag (first letter
    // in the most significant byte): kWebTagTaken, kWebTagUnknown (nothing
    // changed), kWebTagOutOfRange (a next number of 0, below 0 or 2147483647,
    // or empty: nothing changed), kWebTagEmpty (an empty text that the tag's
    // conversion took: a number 0, a box off, a text or id list empty).
    int32_t SetFromWebTag(int32_t tag, const CAXString& text);
    // The interval choices in seconds (0 for "not set", "Never" and any
    // unknown choice): style sheets, bug-reporter files, mail import.
    int32_t GetStyleSheetScanInterval() const;
    int32_t GetFennickImportInterval() const;
    int32_t GetMailImportInterval() const;
    // Every one of the five template options (91, 92, 93, 94, 98) holding the
    // old id gets the new one; the pairs of the list in order.
    void ReplaceEmailTemplateId(int32_t oldId, int32_t newId);
    using IdPairs = std::vector<std::pair<int32_t, int32_t>>;
    void ReplaceEmailTemplateIds(const IdPairs& pairs);
    // The first (old, new) pair whose old id is "Fix Event Record ID" sets it
    // to the new one; later pairs are not looked at.
    void ReplaceFixEventId(const IdPairs& pairs);

    // --- the secrets the options keep (POP3 and help-desk passwords): they
    // leave the server only as the unchanged marker, a text no one can type.
    void MaskSecrets();
    // A password that came back as the marker takes the stored one again.
    void KeepSecretsFrom(const CAXDbOptions& stored);

    // Project.
    CAXString m_projectName;
    CAXString m_projectDescription;
    CNVDateTime m_creationDate;
    // Notification mail is sent for this project.
    uint8_t m_sendMail = 0;
    // Import of defects from mail (POP3).
    uint8_t m_importMail = 0;
    CAXString m_pop3Host;
    CAXString m_pop3Account;
    CAXString m_pop3Password;
    // Index 1..10 of "5 minutes" ... "12 hours", "Never".
    int16_t m_mailLookInterval = 0;
    uint8_t m_mailImportAck = 1;
    uint8_t m_mailImportSequence = 1;
    // Bug-reporter file import: index 1..9 of the interval list (9 "Never").
    int16_t m_reporterLookInterval = 9;
    CAXString m_reporterDirectory;
    // 1 leave the files, 2 move them, 3 delete them.
    int16_t m_reporterAfterImport = 1;
    CAXString m_reporterMoveDirectory;
    uint8_t m_reporterAck = 1;
    uint8_t m_reporterSequence = 1;
    // When the notification account gives the return address (0 always, 1
    // without a logged-in user, 2 when the user's address is blank).
    int16_t m_returnAddressRule = 0;
    CAXString m_notificationName;
    CAXString m_notificationAddress;
    // Defect numbers for defects from the clients, bug-reporter files, mail,
    // the web page and text or XML import.
    uint8_t m_numberClientDefects = 1;
    uint8_t m_numberReporterDefects = 1;
    uint8_t m_numberMailDefects = 1;
    uint8_t m_numberPardellDefects = 1;
    uint8_t m_numberImportDefects = 1;
    int32_t m_nextDefectNumber = 1;
    int32_t m_nextSequenceNumber = 1;
    int16_t m_columnTextLimit = 0;
    // Web submission page.
    CAXString m_pardellPageName;
    uint8_t m_pardellEnabled = 0;
    uint8_t m_pardellAck = 1;
    uint8_t m_pardellSequence = 1;
    // 0 free-form version texts, 1 pop-up menu values only.
    int16_t m_versionFieldFormat = 0;
    uint8_t m_logHistory = 1;
    uint8_t m_webHideNavigation = 0;
    int16_t m_customFieldsOnMain = 0;
    CAXString m_checkInTemplate;
    // Help-desk integration.
    uint8_t m_brennetEnabled = 0;
    CAXString m_brennetAddress;
    int32_t m_brennetPort = 0;
    int32_t m_brennetDatabaseId = 0;
    CAXString m_brennetPassword;
    // Field relationships force the child field to not set on the Add and Edit windows.
    uint8_t m_relationsForceAdd = 0;
    uint8_t m_relationsForceEdit = 0;
    // Mail to the submitters when a defect closes: to 1 users, 2 customers, 3 both.
    uint8_t m_sendClosedMail = 0;
    int16_t m_closedMailSubmitterKind = 3;
    uint8_t m_noClosedMailWhenAddedClosed = 0;
    uint8_t m_sccGetAllDirectories = 1;
    uint8_t m_advancedVersionSort = 1;
    uint8_t m_numberSoapDefects = 1;
    // Index into "10 seconds", "5 minutes", "10 minutes", "30 minutes", "1 hour".
    int16_t m_styleSheetLookInterval = 2;
    // 0 the server's time zone, 1 GMT.
    int16_t m_reportTimeZone = 0;
    uint8_t m_webReplaceGraphics = 1;
    uint8_t m_showInactiveStates = 0;
    uint8_t m_pardellRequiredFields = 0;
    uint8_t m_pardellDefaults = 0;
    // Mail import connection wait times, seconds.
    int16_t m_mailInitialWait = 1;
    int16_t m_mailOtherWait = 20;
    uint8_t m_offerFixEvent = 1;
    int32_t m_fixEventId = 3;
    // E-mail templates.
    int32_t m_closedTemplateId = 7;
    int32_t m_notificationTemplateId = 3;
    int32_t m_mailImportAckTemplateId = 1;
    int32_t m_pardellAckTemplateId = 1;
    int32_t m_reporterAckTemplateId = 1;
    // The largest file (in KB) the public bug-submission page may attach to
    // a report; 0 takes none. Wire: an i32 after the three id arrays.
    int32_t m_pardellMaxAttachmentKB = 1024;

private:
    // Reads one id array into a new array that replaces the member.
    static bool ReadIds(CAXReqBuffer& buffer, std::unique_ptr<CAdvDynamicArray>& member);

    std::unique_ptr<CAdvDynamicArray> m_pardellNoScriptFields;
    std::unique_ptr<CAdvDynamicArray> m_actualHoursFields;
    std::unique_ptr<CAdvDynamicArray> m_estimatedHoursFields;
};
