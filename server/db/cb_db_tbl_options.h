// Options tables: a database keeps each setting as the row whose record id is
// the option's number, with its value as text. CCbDbTblOptionsGeneric reads and
// writes one option at a time in its value forms, with a caller's default for
// a missing row; CCbDbTblAmbrixDbOptions is the project options table
// "AXDBOPTN" with one typed getter and setter per project option. Failures are
// logged; getters never fail. One thread at a time.
#pragma once

#include <cstdint>

#include "foundation/values/ax_datetime.h"
#include "server/db/cb_db_tbl_generic.h"

class CAXDbOptions;

class CCbDbTblOptionsGeneric : public CCbDbTblGeneric {
public:
    static constexpr uint32_t kValueWidth = 255;
    static constexpr uint32_t kNameWidth = 32;

    bool InitFieldsAndTags() override;

    // Stores the table name with the common definition of every options table.
    bool InitTableDefinition(CCbDbConnection* connection, const char* tableName);
    using CCbDbTblGeneric::InitTableDefinition;

    // Assigns the value of an existing row, or appends a row with number,
    // value and name. True on success; failures are logged.
    bool SetOption(int32_t number, const char* value, const char* name);
    bool SetBoolOption(int32_t number, bool value, const char* name);
    bool SetIntOption(int32_t number, int32_t value, const char* name);
    // Refuses (logged, false) a text whose scrambled form does not fit the column.
    bool SetScrambledOption(int32_t number, const char* text, const char* name, int32_t minLength,
                            int32_t key);
    bool SetDateTimeOption(int32_t number, const CNVBaseDateTime& value, const char* name);
    bool SetIdListOption(int32_t number, const CAdvDynamicArray* ids, const char* name);

    // The stored value, or the default when the row is missing or the table cannot be read.
    bool GetBoolOption(int32_t number, bool defaultValue);
    int16_t GetIntOption(int32_t number, int16_t defaultValue);
    int32_t GetLongOption(int32_t number, int32_t defaultValue);
    // out receives the default, then the stored text; returns out's text.
    const char* GetStringOption(int32_t number, const char* defaultValue, CAXString& out);
    const char* GetUnscrambledOption(int32_t number, const char* defaultValue, CAXString& out, int32_t key);
    void GetDateTimeOption(int32_t number, CNVBaseDateTime& out, const CNVBaseDateTime& defaultValue);
    // A new array owned by the caller.
    CAdvDynamicArray* GetIdListOption(int32_t number, const char* defaultValue);

    CAXField4 m_optDesc;
    CAXField4 m_optValue;

protected:
    // Seeks the option's live row; false when the table is closed or the seek
    // failed (both logged with the given verb), else found says whether it exists.
    bool FindOption(int32_t number, bool& found, bool forWriting);
};

// The project options. Every option below has GetX/SetX with its number and stored name.
//   X(number, Name, "stored name", Form, default when missing, value at creation, CAXDbOptions member)
#define AX_PROJECT_OPTIONS(X)                                                                                \
    X(1, ProjectName, "Project Name", Text, "", "", m_projectName)                                           \
    X(2, ProjectDescription, "Project Description", Text, "", "", m_projectDescription)                      \
    X(3, CreationDate, "Creation Date", DateTime, 0, 0, m_creationDate)                                      \
    X(4, PardellWebPage, "Pardell web page", Text, "pardell.htm", "pardell.htm", m_pardellPageName)          \
    X(10, SendMail, "Enable sending of mail", Bool, true, true, m_sendMail)                                  \
    X(11, ImportMail, "Import defects via email", Bool, false, false, m_importMail)                          \
    X(12, ImportMailHost, "Import Email POP3 host", Text, "", "", m_pop3Host)                                \
    X(13, ImportMailAccount, "Import Email account name", Text, "", "", m_pop3Account)                       \
    X(14, ImportMailPassword, "Import Email password", Text, "", "", m_pop3Password)                         \
    X(15, ImportMailInterval, "Import Email look interval", Short, 10, 10, m_mailLookInterval)               \
    X(16, ImportMailAck, "Import Email send acknowldgmnt", Bool, true, true, m_mailImportAck)                \
    X(17, ImportMailSequence, "Import Email seq in ref field", Bool, true, true, m_mailImportSequence)       \
    X(18, FennickInterval, "Fennick Import look interval", Short, 9, 9, m_reporterLookInterval)              \
    X(19, FennickInDirectory, "Fennick Import look in directory", Text, "Fennick_In", "Fennick_In",          \
      m_reporterDirectory)                                                                                   \
    X(20, FennickAfterImport, "Fennick Import after importing", Short, 1, 1, m_reporterAfterImport)          \
    X(21, FennickMoveDirectory, "Fennick Import move directory", Text, "Fennick_Out", "Fennick_Out",         \
      m_reporterMoveDirectory)                                                                               \
    X(22, FennickAck, "Fennick Import send acknowldgmnt", Bool, true, true, m_reporterAck)                   \
    X(23, FennickSequence, "Fennick Import seq in ref field", Bool, true, true, m_reporterSequence)          \
    X(24, ReturnEmailAddress, "Return Email address", Text, "", "", m_notificationAddress)                   \
    X(28, NumberClientDefects, "Number defects added by AX users", Bool, true, true, m_numberClientDefects)  \
    X(29, NumberFennickDefects, "Number defects in Fennick import", Bool, true, true,                        \
      m_numberReporterDefects)                                                                               \
    X(30, NumberMailDefects, "Number defects in email import", Bool, true, true, m_numberMailDefects)        \
    X(31, NumberPardellDefects, "Number defects for Pardell", Bool, true, true, m_numberPardellDefects)      \
    X(38, NumberTextImportDefects, "Number defects in text import", Bool, true, true, m_numberImportDefects) \
    X(32, NextDefectNumber, "Next defect number", Long, 1, 1, m_nextDefectNumber)                            \
    X(33, ColumnTextLimit, "Column text limit for truncation", Short, 128, 128, m_columnTextLimit)           \
    X(34, NextSequenceNumber, "Next sequence number", Long, 1, 1, m_nextSequenceNumber)                      \
    X(35, PardellEnabled, "Pardell enabled", Bool, false, false, m_pardellEnabled)                           \
    X(36, PardellAck, "Pardell send acknowldgmnt", Bool, true, true, m_pardellAck)                           \
    X(37, PardellSequence, "Pardell seq in ref field", Bool, true, true, m_pardellSequence)                  \
    X(54, VersionFieldFormat, "Version field format", Short, 0, 0, m_versionFieldFormat)                     \
    X(55, LogHistory, "Log historical defect info", Bool, true, true, m_logHistory)                          \
    X(56, HideWebNavigation, "Hide web nav button if no access", Bool, false, false, m_webHideNavigation)    \
    X(57, CustomFieldsOnMain, "# of custom fields on main win", Short, 0, 0, m_customFieldsOnMain)           \
    X(58, CheckInTemplate, "SCC check in comments template", Text, "", "", m_checkInTemplate)                \
    X(59, BrennetEnabled, "Brennet integration enabled", Bool, false, false, m_brennetEnabled)               \
    X(60, BrennetAddress, "Brennet server IP", Text, "", "", m_brennetAddress)                               \
    X(61, BrennetPort, "Brennet server port", Long, 0, 0, m_brennetPort)                                     \
    X(62, BrennetDatabaseId, "Brennet database ID", Long, 0, 0, m_brennetDatabaseId)                         \
    X(63, BrennetPassword, "Brennet password", Scrambled, "", "", m_brennetPassword)                         \
    X(65, ReturnEmailRule, "Notification return email rule", Short, 0, 0, m_returnAddressRule)               \
    X(66, ReturnEmailName, "Return email name", Text, "Ambrix", "Ambrix", m_notificationName)                \
    X(67, AddForceRelations, "Add: force fld rel to <not set>", Bool, false, false, m_relationsForceAdd)     \
    X(68, EditForceRelations, "Edit: Force fld rel to <not set>", Bool, false, false, m_relationsForceEdit)  \
    X(69, PardellHiddenRelations, "Hide Pardell field rel list", IdList, "", "", PardellNoScriptFields)      \
    X(70, SendCloseNotification, "Send Close notification", Bool, false, false, m_sendClosedMail)            \
    X(71, CloseMailUserKind, "Limit Close email by user type", Short, 3, 3, m_closedMailSubmitterKind)       \
    X(72, NoCloseNotifyOnAdd, "Don't send close notify on add", Bool, false, false,                          \
      m_noClosedMailWhenAddedClosed)                                                                         \
    X(73, SccGetAllDirectories, "SCC get for all dirs at once", Bool, true, true, m_sccGetAllDirectories)    \
    X(74, AdvancedVersionSort, "Version sorting advanced logic", Bool, false, true, m_advancedVersionSort)   \
    X(75, NumberSoapDefects, "Number defects added by SOAP", Bool, true, true, m_numberSoapDefects)          \
    X(76, StyleSheetInterval, "Interval look for stylesheets", Short, 2, 2, m_styleSheetLookInterval)        \
    X(77, ReportTimeZone, "Time zone used in report output", Short, 0, 0, m_reportTimeZone)                  \
    X(84, ReplaceWebGraphics, "Replace web graphics if renamed", Bool, true, true, m_webReplaceGraphics)     \
    X(85, PardellRequiredFields, "Pardell enforce req flds", Bool, false, false, m_pardellRequiredFields)    \
    X(86, PardellDefaults, "Pardell use def vals", Bool, false, false, m_pardellDefaults)                    \
    X(87, MailInitialWait, "Email Import Time To Wait Initial Response", Short, 1, 1, m_mailInitialWait)     \
    X(88, MailOtherWait, "Email Import Time To Wait Other Response", Short, 20, 20, m_mailOtherWait)         \
    X(89, OfferFixEvent, "Include Option To Enter Fix Event", Bool, true, true, m_offerFixEvent)             \
    X(90, FixEventId, "Fix Event Record ID", Long, 3, 3, m_fixEventId)                                       \
    X(91, MailImportAckTemplate, "Email Import Ack template", Long, 1, 1, m_mailImportAckTemplateId)         \
    X(92, PardellAckTemplate, "Pardell Ack template", Long, 1, 1, m_pardellAckTemplateId)                    \
    X(93, CloseNotifyTemplate, "Close Defect notification template", Long, 7, 7, m_closedTemplateId)         \
    X(94, ChangeNotifyTemplate, "Change Defect notification template", Long, 3, 3, m_notificationTemplateId) \
    X(95, ActualHoursFields, "Actual Hours Fields", IdList, "", "", ActualHoursFields)                       \
    X(96, EstimatedHoursFields, "Estimated Hours Fields", IdList, "", "", EstimatedHoursFields)              \
    X(97, ShowInactiveStates, "Show inactive states and events", Bool, false, false, m_showInactiveStates)   \
    X(98, FennickAckTemplate, "Fennick Ack Template", Long, 1, 1, m_reporterAckTemplateId)                   \
    X(99, PardellMaxAttachmentKB, "Pardell max attachment KB", Long, 1024, 1024, m_pardellMaxAttachmentKB)

class CCbDbTblAmbrixDbOptions : public CCbDbTblOptionsGeneric {
public:
    // The scramble key of the one scrambled project option (63).
    static constexpr int32_t kBrennetPasswordKey = 7;
    static constexpr int32_t kScrambleMinLength = 32;

    bool InitTableDefinition(CCbDbConnection* connection) override;
    bool HasMemoFile() override { return false; }

#define AX_OPTION_ACCESSORS_Text(Name)                                                                       \
    const char* Get##Name(CAXString& out);                                                                   \
    bool Set##Name(const char* value);
#define AX_OPTION_ACCESSORS_Scrambled(Name) AX_OPTION_ACCESSORS_Text(Name)
#define AX_OPTION_ACCESSORS_Bool(Name)                                                                       \
    bool Get##Name();                                                                                        \
    bool Set##Name(bool value);
#define AX_OPTION_ACCESSORS_Short(Name)                                                                      \
    int16_t Get##Name();                                                                                     \
    bool Set##Name(int16_t value);
#define AX_OPTION_ACCESSORS_Long(Name)                                                                       \
    int32_t Get##Name();                                                                                     \
    bool Set##Name(int32_t value);
#define AX_OPTION_ACCESSORS_DateTime(Name)                                                                   \
    void Get##Name(CNVBaseDateTime& out);                                                                    \
    bool Set##Name(const CNVBaseDateTime& value);
#define AX_OPTION_ACCESSORS_IdList(Name)                                                                     \
    CAdvDynamicArray* Get##Name();                                                                           \
    bool Set##Name(const CAdvDynamicArray* ids);
#define AX_OPTION_DECLARE(number, Name, stored, Form, missing, created, member)                              \
    AX_OPTION_ACCESSORS_##Form(Name)
    AX_PROJECT_OPTIONS(AX_OPTION_DECLARE)
#undef AX_OPTION_DECLARE

    // Every option with its creation default (the creation date is now), except 87 and 88.
    void WriteDefaultOptions();
    // Every option from the object except the creation date; true only when
    // every write succeeded (the writes go on after a failure).
    bool WriteAllOptions(const CAXDbOptions& options);
    // Every member from its option (defaults for missing rows); 19 and 21 are
    // always "Fennick_In" and "Fennick_Out". Always true.
    bool ReadAllOptions(CAXDbOptions& options);

    // The token of the last save that gave records new change stamps
    // (server/cache/change_stamps.h), kept in a row of its own beside the
    // options so that it is stored in that save's transaction; 0 when the
    // row is missing. No option of the record reads or writes it.
    static constexpr int32_t kChangeStampTokenNumber = 1000;
    int32_t GetChangeStampToken();
    bool SetChangeStampToken(int32_t token);
};
