// The tables of the old project database formats as the conversion declares
// them: one class per table, each with the version 5.0 layout (file name,
// columns and tags) and one member per column that any old format has. An
// older format (4.0, 3.0e, 2.0u) gives a table its own declaration
// (OldFormatTableDeclarations): fewer columns, a few of its own. A class binds
// by name the columns and tags of its declaration when its table opens, so
// column order, width and type in the file do not matter and extra columns
// are ignored, but a missing declared column or tag makes the open fail ("An
// error occurred initializing the field and tag objects."). A member whose
// column the format lacks stays unbound (IsBound false; reading it throws),
// which is how the readers tell the formats apart column by column. The old
// tables are only read: every write answers false. The tests' old database
// writer keeps a copy of its own of every format, and a test holds the two
// alike. Another program wrote the old files, so every value read is
// checked (CheckCellsOnRead): one that cannot be read converts empty with a
// warning, and a seek passes over a row whose key cannot be read, so that no
// damaged cell becomes another record's number. One thread at a time.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "server/db/cb_db_tbl_generic.h"

// One old table as declared: file name, columns and tags (both arrays end
// with a null name).
struct OldTableDeclaration {
    const char* name;
    const FIELD4INFO* fields;
    const TAG4INFO* tags;
};

// The common base of every old-format table class of every version.
class CCbDbConversionTblGeneric : public CCbDbTblGeneric {
public:
    explicit CCbDbConversionTblGeneric(const OldTableDeclaration& declaration, bool memoProperty)
        : m_declaration(&declaration), m_memoProperty(memoProperty) {
        CheckCellsOnRead(true);
    }

    // The table as another old format declares it (same table name); set
    // before InitTableDefinition.
    void UseDeclaration(const OldTableDeclaration& declaration) { m_declaration = &declaration; }

    // Defines the table with its own name, columns and tags; false when the
    // definition was already set.
    bool InitTableDefinition(CCbDbConnection* connection) override;
    bool HasMemoFile() override { return m_memoProperty; }
    // The old tables are never written.
    bool WriteRecordFieldsWithOwner(CItemWithDBRecordId*, int32_t, int32_t) override { return false; }
    bool WriteRecordFields(CItemWithDBRecordId*, int32_t) override { return false; }
    bool InitNextAvailableValues() override { return true; }

    const OldTableDeclaration& GetDeclaration() const { return *m_declaration; }
    // The declared columns (idRecord aside) that no member of the class
    // names: none for a class that reads its whole table. Known once the
    // table has been opened.
    std::vector<std::string> DeclaredColumnsNotBound() const;
    // The first live row in record order (or the tag's order) whose record
    // id can be read; false at the end.
    bool First(TAG4* tag = nullptr) {
        bool more = FirstLiveRow(tag);
        while (more && SkipsUnreadableRecord()) more = NextLiveRow();
        return more;
    }
    // The next such row; false at the end.
    bool Next() {
        bool more = NextLiveRow();
        while (more && SkipsUnreadableRecord()) more = NextLiveRow();
        return more;
    }
    // Whether the current row's record id cannot be read: such a row is not
    // converted (the old records refer to each other by id, and a new id
    // would take none of them along), with a warning once per row.
    bool SkipsUnreadableRecord();
    // Rows of the table, deleted ones included.
    int32_t RowCount();
    // A memo of an old row that cannot be read (a reference past the end of
    // the memo file) is converted empty with a warning in the conversion's
    // notes naming the table, the record and the column, once per row and column.
    void OnUnreadableMemo(const char* column, const char* why) override;
    // A value that cannot be read (a number that is none, a date-time of no
    // calendar day, ...) is converted empty with a warning as a memo is:
    // "The field C of record N in the T table cannot be read and was
    // converted empty", with the reason, once per row and column. Nothing is
    // said while the table opens (the old tables never take new ids).
    void OnUnreadableCell(const char* column, const char* why) override;
    // A value of the current row that was read but is not converted as it
    // stands: a warning "The field C of record N in the T table " + what
    // (what it holds and what became of it).
    void WarnOfCell(const char* column, const std::string& what);
    // The current row's cell of a column as its bytes stand, blanks at either
    // end dropped; empty for a column the table lacks.
    std::string CellText(const char* column);
    // The row's record as the warnings name it: its id, or its row number
    // when the id cannot be read either.
    std::string RecordName();
    // Of an open table: why the data file's size does not fit the row count
    // of its header (rows beyond the count would be lost unread), empty
    // when it fits. The rows of the count and one end-of-file mark fit.
    std::string RowCountProblem() const;

protected:
    // A row found by a seek whose key cannot be read is passed over (and
    // warned about): its key only looked like the one sought.
    bool SkipsFoundRow() override;

protected:
    // Binds by name every column and tag of the lists that the declaration
    // holds, each tried even after one failed; true only when all of those
    // were found. The others stay unbound (a tag: null).
    bool BindAll(std::initializer_list<std::pair<CAXField4*, const char*>> fields,
                 std::initializer_list<std::pair<TAG4**, const char*>> tags);

private:
    const OldTableDeclaration* m_declaration;
    bool m_memoProperty;
    std::vector<std::string> m_namedColumns;

    std::set<std::pair<long, std::string>> m_unreadableMemos;  // (row, column) already reported
    std::set<std::pair<long, std::string>> m_unreadableCells;
    std::set<long> m_unreadableRecords;  // rows whose record id cannot be read, already reported
};

// ---------------------------------------------------------------- defects

class CCbDb5TblDefect : public CCbDbConversionTblGeneric {
public:
    CCbDb5TblDefect();
    bool InitFieldsAndTags() override;
    CAXField4 m_dateCreate, m_idCreateBy, m_dateModify, m_idModifyBy, m_defectNum, m_summary, m_status, m_idType,
        m_idProduct, m_reference, m_idEnterBy, m_idDisposit, m_idPriority, m_idCompon, m_idSeverity, m_dateEnter,
        m_addLocat, m_idTicket;
    CAXField4Memo m_workaround, m_notify;
    TAG4* m_tagDefNum = nullptr;
};

class CDefect;
class CAXFieldDefinitionList;
class CDefectWorkflowEditObj;
class CVerIndependentAmbrixProDB;

// The columns every old event table shares; no table of its own.
class CCbDb5TblDefectEvent : public CCbDbConversionTblGeneric {
public:
    using CCbDbConversionTblGeneric::CCbDbConversionTblGeneric;
    bool InitFieldsAndTags() override;
    // Converts the event row at the cursor and adds the new event to the
    // defect; false when an event, state or event field of the new workflow
    // is missing.
    virtual bool ConvertEvent(CDefect& defect, const CAXFieldDefinitionList* fields,
                              const CDefectWorkflowEditObj* workflow, CVerIndependentAmbrixProDB& reader) = 0;
    CAXField4 m_idDefRec, m_idUser, m_dateEvent, m_orderNum;
    CAXField4Memo m_notes;
    TAG4* m_tagDefRecId = nullptr;

protected:
    virtual bool BindOwnFields() { return true; }
};

#define AX_OLD_EVENT_CLASS(Name)                                                                             \
    class Name : public CCbDb5TblDefectEvent {                                                               \
    public:                                                                                                  \
        Name();                                                                                              \
        bool ConvertEvent(CDefect& defect, const CAXFieldDefinitionList* fields,                             \
                          const CDefectWorkflowEditObj* workflow, CVerIndependentAmbrixProDB& reader) override;

AX_OLD_EVENT_CLASS(CCbDb5TblAssignmentEvent)
    CAXField4 m_asgnByUser;

protected:
    bool BindOwnFields() override;
};
AX_OLD_EVENT_CLASS(CCbDb5TblReopenEvent)
};
AX_OLD_EVENT_CLASS(CCbDb5TblCommentEvent)
};
AX_OLD_EVENT_CLASS(CCbDb5TblReleaseNoteEvent)
    CAXField4 m_version;

protected:
    bool BindOwnFields() override;
};
AX_OLD_EVENT_CLASS(CCbDb5TblReleaseToTestEvent)
    CAXField4 m_relType, m_version;

protected:
    bool BindOwnFields() override;
};
AX_OLD_EVENT_CLASS(CCbDb5TblEstimatedEvent)
    CAXField4 m_estHours, m_version, m_dateComplt;

protected:
    bool BindOwnFields() override;
};
AX_OLD_EVENT_CLASS(CCbDb5TblFixedEvent)
    CAXField4 m_hoursToFix, m_affDoc, m_affTstPlan, m_needVerify, m_resolution, m_version;

protected:
    bool BindOwnFields() override;
};
AX_OLD_EVENT_CLASS(CCbDb5TblVerifyEvent)
    CAXField4 m_verifyType, m_passVerify, m_version;

protected:
    bool BindOwnFields() override;
};
AX_OLD_EVENT_CLASS(CCbDb5TblClosedEvent)
    CAXField4 m_resolution;

protected:
    bool BindOwnFields() override;
};
#undef AX_OLD_EVENT_CLASS

class CCbDb5TblDefectLog : public CCbDbConversionTblGeneric {
public:
    CCbDb5TblDefectLog();
    bool InitFieldsAndTags() override;
    CAXField4 m_idDefRec, m_idUser, m_dateLog;
    CAXField4Memo m_notes;
    TAG4* m_tagDefRecId = nullptr;
};

class CCbDb5TblReportedBy : public CCbDbConversionTblGeneric {
public:
    CCbDb5TblReportedBy();
    bool InitFieldsAndTags() override;
    CAXField4 m_idDefRec, m_idFoundBy, m_dateFound, m_orderNum, m_versnFound, m_idReprod, m_tstConType, m_idConfig,
        m_contact;
    CAXField4Memo m_descrptn, m_reproSteps, m_otherHwSw;
    TAG4* m_tagDefRecId = nullptr;
};

class CCbDb5TblFileAttachment : public CCbDbConversionTblGeneric {
public:
    CCbDb5TblFileAttachment();
    bool InitFieldsAndTags() override;
    CAXField4 m_idRepByRec, m_type, m_fileName, m_macType, m_macCreator, m_dateCreate, m_dateModify, m_fileSize,
        m_archvFile, m_compressed;
    TAG4* m_tagRepByRec = nullptr;
};

class CCbDb5TblCustomFieldValue : public CCbDbConversionTblGeneric {
public:
    CCbDb5TblCustomFieldValue();
    bool InitFieldsAndTags() override;
    CAXField4 m_idDefRec, m_idCustRec, m_custValue;
    TAG4* m_tagDefRecId = nullptr;
};

class CCbDb5TblSCCFile : public CCbDbConversionTblGeneric {
public:
    CCbDb5TblSCCFile();
    bool InitFieldsAndTags() override;
    CAXField4 m_idDefRec, m_fileName, m_fixedRev, m_dateFixed;
    TAG4* m_tagDefRecId = nullptr;
};

// ---------------------------------------------------------------- custom fields, pick lists, field settings

class CCbDb5TblCustomFieldDefinition : public CCbDbConversionTblGeneric {
public:
    CCbDb5TblCustomFieldDefinition();
    bool InitFieldsAndTags() override;
    CAXField4 m_position, m_fieldName, m_contrType, m_contrOpts, m_maxSize;
};

// The common layout of the pick lists; no table of its own.
class CCbDb5TblFieldItem : public CCbDbConversionTblGeneric {
public:
    using CCbDbConversionTblGeneric::CCbDbConversionTblGeneric;
    bool InitFieldsAndTags() override;
    CAXField4 m_fieldOrder, m_descriptor;
    TAG4* m_tagOrder = nullptr;
};

#define AX_OLD_PICK_LIST(Name)                                                                               \
    class Name : public CCbDb5TblFieldItem {                                                                 \
    public:                                                                                                  \
        Name();                                                                                              \
    };
AX_OLD_PICK_LIST(CCbDb5TblFieldDefectType)
AX_OLD_PICK_LIST(CCbDb5TblFieldResolution)
AX_OLD_PICK_LIST(CCbDb5TblFieldFixedResolution)
AX_OLD_PICK_LIST(CCbDb5TblFieldPriority)
AX_OLD_PICK_LIST(CCbDb5TblFieldSeverity)
AX_OLD_PICK_LIST(CCbDb5TblFieldProduct)
AX_OLD_PICK_LIST(CCbDb5TblFieldDisposition)
AX_OLD_PICK_LIST(CCbDb5TblFieldReproduced)
AX_OLD_PICK_LIST(CCbDb5TblFieldComponent)
AX_OLD_PICK_LIST(CCbDb5TblFieldVersion)
#undef AX_OLD_PICK_LIST

class CCbDb5TblCustomFieldItem : public CCbDbConversionTblGeneric {
public:
    CCbDb5TblCustomFieldItem();
    bool InitFieldsAndTags() override;
    CAXField4 m_idCustRec, m_fieldOrder, m_descriptor;
    TAG4* m_tagOrder = nullptr;
};

class CCbDb5TblFieldDefault : public CCbDbConversionTblGeneric {
public:
    CCbDb5TblFieldDefault();
    bool InitFieldsAndTags() override;
    CAXField4 m_fieldCode, m_defaultVal, m_allowDeflt, m_required;
};

class CCbDb5TblFieldRelationship : public CCbDbConversionTblGeneric {
public:
    CCbDb5TblFieldRelationship();
    bool InitFieldsAndTags() override;
    CAXField4 m_idParent, m_idChild;
    CAXField4Memo m_rules;
};

class CCbDb5TblFieldDisplayName : public CCbDbConversionTblGeneric {
public:
    CCbDb5TblFieldDisplayName();
    bool InitFieldsAndTags() override;
    CAXField4 m_display;
};

// ---------------------------------------------------------------- filters, reports, list windows

class CCbDb5TblFilter : public CCbDbConversionTblGeneric {
public:
    CCbDb5TblFilter();
    bool InitFieldsAndTags() override;
    CAXField4 m_type, m_name, m_desc, m_idOwner, m_accessStat;
    // 2.0u only: every condition of the filter as one "Restrict By" text.
    CAXField4Memo m_restrict;
};

class CCbDb5TblFilterDisplayLine : public CCbDbConversionTblGeneric {
public:
    CCbDb5TblFilterDisplayLine();
    bool InitFieldsAndTags() override;
    CAXField4 m_filterId, m_order, m_not, m_openParen, m_closeParen, m_type;
    CAXField4Memo m_restrict;
    TAG4* m_tagFiltId = nullptr;
};

// The columns the four report tables share; no table of its own.
class CCbDb5TblReport : public CCbDbConversionTblGeneric {
public:
    using CCbDbConversionTblGeneric::CCbDbConversionTblGeneric;
    bool InitFieldsAndTags() override;
    CAXField4 m_name, m_title, m_idOwner, m_accessStat, m_styleName, m_styleDir, m_stylRepTyp, m_stylScope,
        m_stylDtPrv;

protected:
    virtual bool BindOwnFields() = 0;
};

class CCbDb5TblDetailReport : public CCbDb5TblReport {
public:
    CCbDb5TblDetailReport();
    CAXField4 m_brkAftItem, m_typeToShow, m_printAll, m_idFilter, m_srtPrFldId, m_srtScFldId, m_srtPrOrder,
        m_srtScOrder;
    CAXField4Memo m_showList;

protected:
    bool BindOwnFields() override;
};

class CCbDb5TblDistributionReport : public CCbDb5TblReport {
public:
    CCbDb5TblDistributionReport();
    CAXField4 m_reportOn, m_userAction, m_reprtByFld, m_statsByFld, m_datePrFrom, m_datePrThru, m_incTotals,
        m_idFilter, m_xAxisFldId, m_yAxisFldId, m_srtPrFldId, m_srtScFldId, m_srtPrOrder, m_srtScOrder, m_recPerPg;
    CAXField4Memo m_exclCols;

protected:
    bool BindOwnFields() override;
};

class CCbDb5TblListReport : public CCbDb5TblReport {
public:
    CCbDb5TblListReport();
    CAXField4 m_gridLines, m_typeToShow, m_idFilter, m_srtPrFldId, m_srtScFldId, m_srtPrOrder, m_srtScOrder,
        m_recPerPg;
    CAXField4Memo m_showList;

protected:
    bool BindOwnFields() override;
};

class CCbDb5TblTrendReport : public CCbDb5TblReport {
public:
    CCbDb5TblTrendReport();
    CAXField4 m_datePrFrom, m_datePrThru, m_perdUnits, m_incTotals, m_reportOn, m_defEvtRept, m_secndField,
        m_idFilter, m_incAllSts, m_incTotOp, m_recPerPg;
    CAXField4Memo m_exclCols;

protected:
    bool BindOwnFields() override;
};

class CCbDb5TblReportIdTbl : public CCbDbConversionTblGeneric {
public:
    CCbDb5TblReportIdTbl();
    bool InitFieldsAndTags() override;
    CAXField4 m_type;
};

class CReportChart;
class CReportColumnFormat;

class CCbDb5TblReportChart : public CCbDbConversionTblGeneric {
public:
    CCbDb5TblReportChart();
    bool InitFieldsAndTags() override;
    // A new chart from the row at the cursor; none when a column cannot be read.
    CReportChart* ConvertChart();
    CAXField4 m_chrtRptId, m_chrtPos, m_chrtTyp, m_title, m_titleSz, m_dataFldId, m_titleClr, m_width, m_height,
        m_bkgClr, m_pieLbls, m_pieLblSz, m_pieShwPcts, m_pieLblPos, m_pieLblClr, m_barShwGrd, m_barShowX,
        m_barShowY, m_barXTtle, m_barXTtleSz, m_barYTtle, m_barYTtleSz, m_barAxsLbls, m_barXLblSz, m_barXLblClr,
        m_barYLblSz, m_barYLblClr, m_barLblSpc, m_barDnsty, m_barXTtlClr, m_barYTtlClr, m_barGrdClr, m_barXClr,
        m_barYClr;
    CAXField4Memo m_datPrvLst;
};

class CCbDb5TblReportFormat : public CCbDbConversionTblGeneric {
public:
    CCbDb5TblReportFormat();
    bool InitFieldsAndTags() override;
    // A new column format from the row at the cursor; none when a column cannot be read.
    CReportColumnFormat* ConvertFormat();
    CAXField4 m_chrtRptId, m_frmtFnt, m_fntSz, m_fntWt, m_fntClr, m_fntBkgClr, m_hAlign, m_vAlign, m_width,
        m_height, m_brdrSz, m_tblBkgClr, m_frmtPad, m_frmtSp, m_frmtTyp, m_prntTyp, m_frmtFldId;
};

class CCbDb5TblListWinAttribute : public CCbDbConversionTblGeneric {
public:
    CCbDb5TblListWinAttribute();
    bool InitFieldsAndTags() override;
    CAXField4 m_idUser, m_idList, m_priSort, m_secSort, m_sortOrder, m_filter, m_quickLinks;
    TAG4* m_tagUser = nullptr;
};

class CCbDb5TblListWinColAttribute : public CCbDbConversionTblGeneric {
public:
    CCbDb5TblListWinColAttribute();
    bool InitFieldsAndTags() override;
    CAXField4 m_idUser, m_idList, m_colOrder, m_idItem, m_width, m_flags;
    TAG4* m_tagUser = nullptr;
    // 2.0u only.
    TAG4* m_tagOrder = nullptr;
};

// ---------------------------------------------------------------- users, groups, other records

class CCbDb5TblUser : public CCbDbConversionTblGeneric {
public:
    static constexpr int32_t kLoginNameKey = 6;
    static constexpr int32_t kPasswordKey = 16;
    CCbDb5TblUser();
    bool InitFieldsAndTags() override;
    CAXField4 m_active, m_idUsrGroup, m_firstName, m_lastName, m_loginName, m_password, m_dateLogout, m_phoneType1,
        m_phoneNum1, m_phoneType2, m_phoneNum2, m_betaSite, m_company, m_address, m_emailType, m_emailAddr,
        m_idTestConf, m_isCustomer;
    CAXField4Memo m_notes;
};

class CCbDb5TblUserSettings : public CCbDbConversionTblGeneric {
public:
    static constexpr int32_t kSccPasswordKey = 14;
    CCbDb5TblUserSettings();
    bool InitFieldsAndTags() override;
    CAXField4 m_mailFlags, m_idAsgNtFlt, m_idAddNtFlt, m_idChgNtFlt, m_notfSound, m_notfDialog, m_dblClkEdit,
        m_nameOrder, m_recPerPage, m_asgnInStat, m_grayClosed, m_warnFldRel, m_aftDefAdd, m_scciUname, m_scciPwd,
        m_projName, m_dbPath, m_webTzOpt, m_webTzOff;
    // 2.0u only: the one notification filter of the user.
    CAXField4 m_idNotfFilt;
};

class CCbDb5TblUserGroup : public CCbDbConversionTblGeneric {
public:
    CCbDb5TblUserGroup();
    bool InitFieldsAndTags() override;
    CAXField4 m_name, m_desc, m_notes, m_inUsrPopup, m_inCstPopup, m_idDefFilt, m_onlyMyAdd;
    CAXField4Memo m_commDenied, m_fieldSec;
};

class CCbDb5TblSystemConfiguration : public CCbDbConversionTblGeneric {
public:
    CCbDb5TblSystemConfiguration();
    bool InitFieldsAndTags() override;
    CAXField4 m_confType, m_sysName, m_location, m_compModel, m_compBrand, m_cpuType, m_cpuSpeed, m_hDiskTypt,
        m_hDiskSize, m_ramSize, m_romSize, m_osName, m_osVersion, m_videoName, m_hasMultMon, m_hasCdrom,
        m_cdromModel, m_hasScanr, m_scanrModel, m_hasModem, m_modemModel, m_hasPrint, m_printModel, m_otherHw;
};

class CCbDb5TblTask : public CCbDbConversionTblGeneric {
public:
    CCbDb5TblTask();
    bool InitFieldsAndTags() override;
    CAXField4 m_taskType, m_taskStatus, m_idPriority, m_summary, m_versionDue, m_dateDue, m_dateAssign,
        m_idAsgToUsr, m_idAsgByUsr;
    CAXField4Memo m_desc;
};

class CCbDb5TblEmailTemplate : public CCbDbConversionTblGeneric {
public:
    CCbDb5TblEmailTemplate();
    bool InitFieldsAndTags() override;
    CAXField4 m_desc, m_subject;
    CAXField4Memo m_template;
};

class CCbDb5TblSCCIProjects : public CCbDbConversionTblGeneric {
public:
    CCbDb5TblSCCIProjects();
    bool InitFieldsAndTags() override;
    CAXField4Memo m_projPath;
};

class CCbDb5TblAutoAssign : public CCbDbConversionTblGeneric {
public:
    CCbDb5TblAutoAssign();
    bool InitFieldsAndTags() override;
    CAXField4 m_order, m_ruleName, m_idFilter, m_aaType, m_idUser, m_daType, m_disable;
    TAG4* m_tagDaType = nullptr;
};

// Every table of an old format (version number 2 for 2.0u, 3 for 3.0e, 4 for
// 4.0, 5 for 5.0) as the conversion declares it, in the order the readers
// open them (the mandatory tables, then the optional ones the format has);
// empty for another number. The older formats are the 5.0 declarations less
// the tables and columns they lack, plus the few of their own.
const std::vector<OldTableDeclaration>& OldFormatTableDeclarations(int32_t version);
// One table of an old format by file name; none when the format lacks it.
const OldTableDeclaration* FindOldTableDeclaration(int32_t version, const char* tableName);
