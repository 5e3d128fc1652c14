#include "convert/old_tables_v5.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include "convert/conversion_log.h"
#include "model/chart.h"
#include "model/column_format.h"

using namespace ax::platform::xbase;

namespace {

#define ID_FIELD {"idRecord", 'N', 10, 0, 0}
#define END_FIELDS {nullptr, 0, 0, 0, 0}
#define ID_TAG {"tRecordId", "idRecord", nullptr, kTagUnique, 0}
#define END_TAGS {nullptr, nullptr, nullptr, 0, 0}
#define TAG(name, expr) {name, expr, nullptr, kTagNotUnique, 0}

// ---------------------------------------------------------------- shared arrays

const TAG4INFO kRecordIdTags[] = {ID_TAG, END_TAGS};
const TAG4INFO kDefRecIdTags[] = {ID_TAG, TAG("tDefRecId", "idDefRec"), END_TAGS};
// The nine event tables share kDefRecIdTags.
const TAG4INFO kOrderTags[] = {ID_TAG, TAG("tOrder", "FieldOrder"), END_TAGS};
const TAG4INFO kUserTags[] = {ID_TAG, TAG("tUser", "idUser"), END_TAGS};

// ---------------------------------------------------------------- defects

const FIELD4INFO kDefectFields[] = {
    ID_FIELD,
    {"dateCreate", 'T', 8, 0, 0},
    {"idCreateBy", 'N', 10, 0, 0},
    {"dateModify", 'T', 8, 0, 0},
    {"idModifyBy", 'N', 10, 0, 0},
    {"DefectNum", 'N', 10, 0, 0},
    {"Summary", 'C', 255, 0, 0},
    {"Status", 'N', 5, 0, 0},
    {"idType", 'N', 10, 0, 0},
    {"idProduct", 'N', 10, 0, 0},
    {"Reference", 'C', 255, 0, 0},
    {"idEnterBy", 'N', 10, 0, 0},
    {"idDisposit", 'N', 10, 0, 0},
    {"idPriority", 'N', 10, 0, 0},
    {"idCompon", 'N', 10, 0, 0},
    {"idSeverity", 'N', 10, 0, 0},
    {"dateEnter", 'T', 8, 0, 0},
    {"AddLocat", 'N', 5, 0, 0},
    {"Workaround", 'M', 10, 0, 0},
    {"idTicket", 'N', 10, 0, 0},
    {"Notify", 'M', 10, 0, 0},
    END_FIELDS,
};
const TAG4INFO kDefectTags[] = {ID_TAG, TAG("tDefNum", "DefectNum"), TAG("tStatus", "Status"), END_TAGS};

#define EVENT_COMMON                                                                                         \
    ID_FIELD, {"idDefRec", 'N', 10, 0, 0}, {"idUser", 'N', 10, 0, 0}, {"dateEvent", 'T', 8, 0, 0},            \
        {"OrderNum", 'N', 5, 0, 0}, {"Notes", 'M', 10, 0, 0}

const FIELD4INFO kAssignFields[] = {EVENT_COMMON, {"AsgnByUser", 'N', 10, 0, 0}, END_FIELDS};
// REOPEN and COMMENT share one field array.
const FIELD4INFO kPlainEventFields[] = {EVENT_COMMON, END_FIELDS};
const FIELD4INFO kReleaseFields[] = {EVENT_COMMON, {"Version", 'C', 32, 0, 0}, END_FIELDS};
const FIELD4INFO kRelTestFields[] = {EVENT_COMMON, {"RelType", 'N', 1, 0, 0}, {"Version", 'C', 32, 0, 0},
                                     END_FIELDS};
const FIELD4INFO kEstFixFields[] = {EVENT_COMMON, {"EstHours", 'F', 20, 2, 0}, {"Version", 'C', 32, 0, 0},
                                    {"dateComplt", 'T', 8, 0, 0}, END_FIELDS};
const FIELD4INFO kFixedFields[] = {EVENT_COMMON,
                                   {"HoursToFix", 'F', 20, 2, 0},
                                   {"AffDoc", 'L', 1, 0, 0},
                                   {"AffTstPlan", 'L', 1, 0, 0},
                                   {"NeedVerify", 'C', 1, 0, 0},
                                   {"Resolution", 'N', 10, 0, 0},
                                   {"Version", 'C', 32, 0, 0},
                                   END_FIELDS};
const FIELD4INFO kVerifyFields[] = {EVENT_COMMON, {"VerifyType", 'N', 1, 0, 0}, {"PassVerify", 'C', 1, 0, 0},
                                    {"Version", 'C', 32, 0, 0}, END_FIELDS};
const FIELD4INFO kClosedFields[] = {EVENT_COMMON, {"Resolution", 'N', 10, 0, 0}, END_FIELDS};
#undef EVENT_COMMON

const FIELD4INFO kDefLogFields[] = {ID_FIELD, {"idDefRec", 'N', 10, 0, 0}, {"idUser", 'N', 10, 0, 0},
                                    {"dateLog", 'T', 8, 0, 0}, {"Notes", 'M', 10, 0, 0}, END_FIELDS};

const FIELD4INFO kReportByFields[] = {
    ID_FIELD,
    {"idDefRec", 'N', 10, 0, 0},
    {"idFoundBy", 'N', 10, 0, 0},
    {"dateFound", 'T', 8, 0, 0},
    {"OrderNum", 'N', 5, 0, 0},
    {"VersnFound", 'C', 32, 0, 0},
    {"Descrptn", 'M', 10, 0, 0},
    {"idReprod", 'N', 10, 0, 0},
    {"ReproSteps", 'M', 10, 0, 0},
    {"TstConType", 'N', 5, 0, 0},
    {"idConfig", 'N', 10, 0, 0},
    {"OtherHwSw", 'M', 10, 0, 0},
    {"Contact", 'C', 63, 0, 0},
    END_FIELDS,
};

const FIELD4INFO kAttachmentFields[] = {
    ID_FIELD,
    {"idRepByRec", 'N', 10, 0, 0},
    {"Type", 'N', 1, 0, 0},
    {"FileName", 'C', 200, 0, 0},
    {"MacType", 'N', 10, 0, 0},
    {"MacCreator", 'N', 10, 0, 0},
    {"dateCreate", 'T', 8, 0, 0},
    {"dateModify", 'T', 8, 0, 0},
    {"FileSize", 'N', 10, 0, 0},
    {"ArchvFile", 'C', 24, 0, 0},
    {"Compressed", 'L', 1, 0, 0},
    END_FIELDS,
};
const TAG4INFO kAttachmentTags[] = {ID_TAG, TAG("tRepByRec", "idRepByRec"), END_TAGS};

const FIELD4INFO kCustomValueFields[] = {ID_FIELD, {"idDefRec", 'N', 10, 0, 0}, {"idCustRec", 'N', 10, 0, 0},
                                         {"CustValue", 'C', 255, 0, 0}, END_FIELDS};

const FIELD4INFO kSccFileFields[] = {ID_FIELD,
                                     {"idDefRec", 'N', 10, 0, 0},
                                     {"FileName", 'C', 255, 0, 0},
                                     {"FixedRev", 'C', 255, 0, 0},
                                     {"dateFixed", 'T', 8, 0, 0},
                                     END_FIELDS};

// ---------------------------------------------------------------- custom fields, pick lists, field settings

const FIELD4INFO kCustomDefFields[] = {ID_FIELD,
                                       {"Position", 'N', 5, 0, 0},
                                       {"FieldName", 'C', 32, 0, 0},
                                       {"ContrType", 'N', 2, 0, 0},
                                       {"ContrOpts", 'N', 2, 0, 0},
                                       {"MaxSize", 'N', 3, 0, 0},
                                       END_FIELDS};
// The ten pick lists share one field array.
const FIELD4INFO kPickListFields[] = {ID_FIELD, {"FieldOrder", 'N', 10, 0, 0}, {"Descriptor", 'C', 255, 0, 0},
                                      END_FIELDS};
const FIELD4INFO kCustomItemFields[] = {ID_FIELD, {"idCustRec", 'N', 10, 0, 0}, {"FieldOrder", 'N', 10, 0, 0},
                                        {"Descriptor", 'C', 255, 0, 0}, END_FIELDS};
const FIELD4INFO kFieldDefaultFields[] = {ID_FIELD,
                                          {"FieldCode", 'N', 10, 0, 0},
                                          {"DefaultVal", 'N', 10, 0, 0},
                                          {"AllowDeflt", 'L', 1, 0, 0},
                                          {"Required", 'L', 1, 0, 0},
                                          END_FIELDS};
const FIELD4INFO kFieldRelFields[] = {ID_FIELD, {"idParent", 'N', 10, 0, 0}, {"idChild", 'N', 10, 0, 0},
                                      {"Rules", 'M', 10, 0, 0}, END_FIELDS};
const FIELD4INFO kDisplayNameFields[] = {ID_FIELD, {"Display", 'C', 255, 0, 0}, END_FIELDS};

// ---------------------------------------------------------------- filters, reports, list windows

const FIELD4INFO kFilterFields[] = {ID_FIELD,
                                    {"Type", 'N', 2, 0, 0},
                                    {"Name", 'C', 32, 0, 0},
                                    {"Desc", 'C', 255, 0, 0},
                                    {"idOwner", 'N', 10, 0, 0},
                                    {"AccessStat", 'N', 1, 0, 0},
                                    END_FIELDS};
const FIELD4INFO kFilterLineFields[] = {ID_FIELD,
                                        {"FilterID", 'N', 10, 0, 0},
                                        {"Order", 'N', 3, 0, 0},
                                        {"Not", 'L', 1, 0, 0},
                                        {"OpenParen", 'N', 2, 0, 0},
                                        {"CloseParen", 'N', 2, 0, 0},
                                        {"Type", 'N', 2, 0, 0},
                                        {"Restrict", 'M', 10, 0, 0},
                                        END_FIELDS};
const TAG4INFO kFilterLineTags[] = {ID_TAG, TAG("tFiltID", "FilterID"), END_TAGS};

#define REPORT_COMMON                                                                                        \
    ID_FIELD, {"Name", 'C', 32, 0, 0}, {"Title", 'C', 255, 0, 0}, {"idOwner", 'N', 10, 0, 0},                \
        {"AccessStat", 'N', 1, 0, 0}, {"StyleName", 'C', 255, 0, 0}, {"StyleDir", 'C', 255, 0, 0},          \
        {"StylRepTyp", 'N', 2, 0, 0}, {"StylScope", 'N', 2, 0, 0}, {"StylDtPrv", 'N', 10, 0, 0}

const FIELD4INFO kDetailReportFields[] = {REPORT_COMMON,
                                          {"BrkAftItem", 'L', 1, 0, 0},
                                          {"TypeToShow", 'N', 2, 0, 0},
                                          {"PrintAll", 'L', 1, 0, 0},
                                          {"idFilter", 'N', 10, 0, 0},
                                          {"ShowList", 'M', 10, 0, 0},
                                          {"SrtPrFldID", 'N', 10, 0, 0},
                                          {"SrtScFldID", 'N', 10, 0, 0},
                                          {"SrtPrOrder", 'N', 2, 0, 0},
                                          {"SrtScOrder", 'N', 2, 0, 0},
                                          END_FIELDS};
const FIELD4INFO kDistribReportFields[] = {REPORT_COMMON,
                                           {"ReportOn", 'N', 2, 0, 0},
                                           {"UserAction", 'N', 2, 0, 0},
                                           {"ReprtByFld", 'N', 2, 0, 0},
                                           {"StatsByFld", 'N', 2, 0, 0},
                                           {"datePrFrom", 'T', 8, 0, 0},
                                           {"datePrThru", 'T', 8, 0, 0},
                                           {"IncTotals", 'L', 1, 0, 0},
                                           {"idFilter", 'N', 10, 0, 0},
                                           {"XAxisFldID", 'N', 5, 0, 0},
                                           {"YAxisFldID", 'N', 5, 0, 0},
                                           {"SrtPrFldID", 'N', 10, 0, 0},
                                           {"SrtScFldID", 'N', 10, 0, 0},
                                           {"SrtPrOrder", 'N', 2, 0, 0},
                                           {"SrtScOrder", 'N', 2, 0, 0},
                                           {"ExclCols", 'M', 10, 0, 0},
                                           {"RecPerPg", 'N', 53, 0, 0},
                                           END_FIELDS};
const FIELD4INFO kListReportFields[] = {REPORT_COMMON,
                                        {"GridLines", 'L', 1, 0, 0},
                                        {"TypeToShow", 'N', 2, 0, 0},
                                        {"ShowList", 'M', 10, 0, 0},
                                        {"idFilter", 'N', 10, 0, 0},
                                        {"SrtPrFldID", 'N', 10, 0, 0},
                                        {"SrtScFldID", 'N', 10, 0, 0},
                                        {"SrtPrOrder", 'N', 2, 0, 0},
                                        {"SrtScOrder", 'N', 2, 0, 0},
                                        {"RecPerPg", 'N', 53, 0, 0},
                                        END_FIELDS};
const FIELD4INFO kTrendReportFields[] = {REPORT_COMMON,
                                         {"datePrFrom", 'T', 8, 0, 0},
                                         {"datePrThru", 'T', 8, 0, 0},
                                         {"PerdUnits", 'N', 2, 0, 0},
                                         {"IncTotals", 'L', 1, 0, 0},
                                         {"ReportOn", 'N', 2, 0, 0},
                                         {"DefEvtRept", 'N', 2, 0, 0},
                                         {"SecndField", 'N', 2, 0, 0},
                                         {"idFilter", 'N', 10, 0, 0},
                                         {"IncAllSts", 'L', 1, 0, 0},
                                         {"IncTotOp", 'L', 1, 0, 0},
                                         {"ExclCols", 'M', 10, 0, 0},
                                         {"RecPerPg", 'N', 53, 0, 0},
                                         END_FIELDS};
#undef REPORT_COMMON
// The four report tables and RPIDS share kRecordIdTags.
const FIELD4INFO kReportIdFields[] = {ID_FIELD, {"Type", 'N', 5, 0, 0}, END_FIELDS};

const FIELD4INFO kChartFields[] = {
    ID_FIELD,
    {"ChrtRptID", 'N', 10, 0, 0},
    {"ChrtPos", 'N', 2, 0, 0},
    {"ChrtTyp", 'N', 2, 0, 0},
    {"Title", 'C', 255, 0, 0},
    {"TitleSz", 'N', 2, 0, 0},
    {"DataFldID", 'N', 10, 0, 0},
    {"TitleClr", 'N', 10, 0, 0},
    {"Width", 'N', 5, 0, 0},
    {"Height", 'N', 5, 0, 0},
    {"BkgClr", 'N', 10, 0, 0},
    {"DatPrvLst", 'M', 10, 0, 0},
    {"PieLbls", 'L', 1, 0, 0},
    {"PieLblSz", 'N', 2, 0, 0},
    {"PieShwPcts", 'L', 1, 0, 0},
    {"PieLblPos", 'N', 5, 0, 0},
    {"PieLblClr", 'N', 10, 0, 0},
    {"BarShwGrd", 'L', 1, 0, 0},
    {"BarShowX", 'L', 1, 0, 0},
    {"BarShowY", 'L', 1, 0, 0},
    {"BarXTtle", 'C', 32, 0, 0},
    {"BarXTtleSz", 'N', 2, 0, 0},
    {"BarYTtle", 'C', 32, 0, 0},
    {"BarYTtleSz", 'N', 2, 0, 0},
    {"BarAxsLbls", 'L', 1, 0, 0},
    {"BarXLblSz", 'N', 2, 0, 0},
    {"BarXLblClr", 'N', 10, 0, 0},
    {"BarYLblSz", 'N', 2, 0, 0},
    {"BarYLblClr", 'N', 10, 0, 0},
    {"BarLblSpc", 'N', 5, 0, 0},
    {"BarDnsty", 'N', 5, 0, 0},
    {"BarXTtlClr", 'N', 10, 0, 0},
    {"BarYTtlClr", 'N', 10, 0, 0},
    {"BarGrdClr", 'N', 10, 0, 0},
    {"BarXClr", 'N', 10, 0, 0},
    {"BarYClr", 'N', 10, 0, 0},
    END_FIELDS,
};
const FIELD4INFO kFormatFields[] = {
    ID_FIELD,
    {"ChrtRptID", 'N', 10, 0, 0},
    {"FrmtFnt", 'N', 2, 0, 0},
    {"FntSz", 'N', 5, 0, 0},
    {"FntWt", 'N', 2, 0, 0},
    {"FntClr", 'N', 10, 0, 0},
    {"FntBkgClr", 'N', 10, 0, 0},
    {"HAlign", 'N', 2, 0, 0},
    {"VAlign", 'N', 2, 0, 0},
    {"Width", 'N', 5, 0, 0},
    {"Height", 'N', 5, 0, 0},
    {"BrdrSz", 'N', 5, 0, 0},
    {"TblBkgClr", 'N', 10, 0, 0},
    {"FrmtPad", 'N', 5, 0, 0},
    {"FrmtSp", 'N', 5, 0, 0},
    {"FrmtTyp", 'N', 5, 0, 0},
    {"PrntTyp", 'N', 5, 0, 0},
    {"FrmtFldID", 'N', 10, 0, 0},
    END_FIELDS,
};
const FIELD4INFO kWinInfoFields[] = {ID_FIELD,
                                     {"idUser", 'N', 10, 0, 0},
                                     {"idList", 'N', 10, 0, 0},
                                     {"PriSort", 'N', 5, 0, 0},
                                     {"SecSort", 'N', 5, 0, 0},
                                     {"SortOrder", 'N', 1, 0, 0},
                                     {"Filter", 'N', 10, 0, 0},
                                     {"QuickLinks", 'N', 10, 0, 0},
                                     END_FIELDS};
const FIELD4INFO kColInfoFields[] = {ID_FIELD,
                                     {"idUser", 'N', 10, 0, 0},
                                     {"idList", 'N', 10, 0, 0},
                                     {"ColOrder", 'N', 5, 0, 0},
                                     {"idItem", 'N', 5, 0, 0},
                                     {"Width", 'N', 5, 0, 0},
                                     {"Flags", 'N', 5, 0, 0},
                                     END_FIELDS};

// ---------------------------------------------------------------- users, groups, other records

const FIELD4INFO kUserFields[] = {
    ID_FIELD,
    {"Active", 'L', 1, 0, 0},
    {"idUsrGroup", 'N', 10, 0, 0},
    {"FirstName", 'C', 32, 0, 0},
    {"LastName", 'C', 32, 0, 0},
    {"LoginName", 'C', 89, 0, 0},
    {"Password", 'C', 89, 0, 0},
    {"dateLogout", 'T', 8, 0, 0},
    {"Notes", 'M', 10, 0, 0},
    {"PhoneType1", 'N', 2, 0, 0},
    {"PhoneNum1", 'C', 32, 0, 0},
    {"PhoneType2", 'N', 2, 0, 0},
    {"PhoneNum2", 'C', 32, 0, 0},
    {"BetaSite", 'L', 1, 0, 0},
    {"Company", 'C', 63, 0, 0},
    {"Address", 'C', 255, 0, 0},
    {"EMailType", 'N', 2, 0, 0},
    {"EMailAddr", 'C', 63, 0, 0},
    {"idTestConf", 'N', 10, 0, 0},
    {"IsCustomer", 'L', 1, 0, 0},
    END_FIELDS,
};
const FIELD4INFO kUserSettingsFields[] = {
    ID_FIELD,
    {"MailFlags", 'N', 10, 0, 0},
    {"idAsgNtFlt", 'N', 10, 0, 0},
    {"idAddNtFlt", 'N', 10, 0, 0},
    {"idChgNtFlt", 'N', 10, 0, 0},
    {"NotfSound", 'L', 1, 0, 0},
    {"NotfDialog", 'L', 1, 0, 0},
    {"DblClkEdit", 'L', 1, 0, 0},
    {"NameOrder", 'N', 1, 0, 0},
    {"RecPerPage", 'N', 5, 0, 0},
    {"AsgnInStat", 'L', 1, 0, 0},
    {"GrayClosed", 'L', 1, 0, 0},
    {"WarnFldRel", 'L', 1, 0, 0},
    {"AftDefAdd", 'N', 2, 0, 0},
    {"SCCIUname", 'C', 64, 0, 0},
    {"SCCIPwd", 'C', 177, 0, 0},
    {"ProjName", 'C', 255, 0, 0},
    {"DBPath", 'C', 255, 0, 0},
    {"WebTzOpt", 'N', 1, 0, 0},
    {"WebTzOff", 'N', 6, 0, 0},
    END_FIELDS,
};
// USERS and USERSET share kRecordIdTags.
const FIELD4INFO kUserGroupFields[] = {ID_FIELD,
                                       {"Name", 'C', 32, 0, 0},
                                       {"Desc", 'C', 255, 0, 0},
                                       {"Notes", 'C', 255, 0, 0},
                                       {"InUsrPopup", 'L', 1, 0, 0},
                                       {"InCstPopup", 'L', 1, 0, 0},
                                       {"idDefFilt", 'N', 10, 0, 0},
                                       {"OnlyMyAdd", 'L', 1, 0, 0},
                                       {"CommDenied", 'M', 10, 0, 0},
                                       {"FieldSec", 'M', 10, 0, 0},
                                       END_FIELDS};
const FIELD4INFO kSysConfFields[] = {
    ID_FIELD,
    {"ConfType", 'N', 1, 0, 0},
    {"SysName", 'C', 32, 0, 0},
    {"Location", 'C', 255, 0, 0},
    {"CompModel", 'C', 255, 0, 0},
    {"CompBrand", 'C', 255, 0, 0},
    {"CPUType", 'C', 32, 0, 0},
    {"CPUSpeed", 'C', 32, 0, 0},
    {"HDiskTypt", 'C', 255, 0, 0},
    {"HDiskSize", 'C', 255, 0, 0},
    {"RAMSize", 'C', 32, 0, 0},
    {"ROMSize", 'C', 32, 0, 0},
    {"OSName", 'C', 63, 0, 0},
    {"OSVersion", 'C', 32, 0, 0},
    {"VideoName", 'C', 63, 0, 0},
    {"HasMultMon", 'L', 1, 0, 0},
    {"HasCDROM", 'L', 1, 0, 0},
    {"CDROMModel", 'C', 63, 0, 0},
    {"HasScanr", 'L', 1, 0, 0},
    {"ScanrModel", 'C', 63, 0, 0},
    {"HasModem", 'L', 1, 0, 0},
    {"ModemModel", 'C', 63, 0, 0},
    {"HasPrint", 'L', 1, 0, 0},
    {"PrintModel", 'C', 63, 0, 0},
    {"OtherHW", 'C', 255, 0, 0},
    END_FIELDS,
};
const FIELD4INFO kTaskFields[] = {ID_FIELD,
                                  {"TaskType", 'N', 2, 0, 0},
                                  {"TaskStatus", 'N', 2, 0, 0},
                                  {"idPriority", 'N', 10, 0, 0},
                                  {"Summary", 'C', 255, 0, 0},
                                  {"VersionDue", 'C', 32, 0, 0},
                                  {"dateDue", 'T', 8, 0, 0},
                                  {"dateAssign", 'T', 8, 0, 0},
                                  {"idAsgToUsr", 'N', 10, 0, 0},
                                  {"idAsgByUsr", 'N', 10, 0, 0},
                                  {"Desc", 'M', 10, 0, 0},
                                  END_FIELDS};
const FIELD4INFO kEmailTemplateFields[] = {ID_FIELD, {"Desc", 'C', 32, 0, 0}, {"SUbject", 'C', 255, 0, 0},
                                           {"Template", 'M', 10, 0, 0}, END_FIELDS};
const FIELD4INFO kSccProjectFields[] = {ID_FIELD, {"ProjPath", 'M', 10, 0, 0}, END_FIELDS};
const FIELD4INFO kAutoAssignFields[] = {ID_FIELD,
                                        {"Order", 'N', 10, 0, 0},
                                        {"RuleName", 'C', 100, 0, 0},
                                        {"idFilter", 'N', 10, 0, 0},
                                        {"AAType", 'N', 3, 0, 0},
                                        {"idUser", 'N', 10, 0, 0},
                                        {"DAType", 'N', 3, 0, 0},
                                        {"Disable", 'L', 1, 0, 0},
                                        END_FIELDS};
const TAG4INFO kAutoAssignTags[] = {ID_TAG, TAG("tDAType", "DAType"), END_TAGS};

#undef ID_FIELD
#undef END_FIELDS
#undef ID_TAG
#undef END_TAGS
#undef TAG

// The declarations in the reader's order of opening: the mandatory tables,
// then the optional ones.
const OldTableDeclaration kEmailTmp{"EMAILTMP", kEmailTemplateFields, kRecordIdTags};
const OldTableDeclaration kDefects{"DEFECTS", kDefectFields, kDefectTags};
const OldTableDeclaration kAssign{"ASSIGN", kAssignFields, kDefRecIdTags};
const OldTableDeclaration kReopen{"REOPEN", kPlainEventFields, kDefRecIdTags};
const OldTableDeclaration kComment{"COMMENT", kPlainEventFields, kDefRecIdTags};
const OldTableDeclaration kRelease{"RELEASE", kReleaseFields, kDefRecIdTags};
const OldTableDeclaration kRelTest{"RELTEST", kRelTestFields, kDefRecIdTags};
const OldTableDeclaration kEstFix{"ESTFIX", kEstFixFields, kDefRecIdTags};
const OldTableDeclaration kFixed{"FIXED", kFixedFields, kDefRecIdTags};
const OldTableDeclaration kVerify{"VERIFY", kVerifyFields, kDefRecIdTags};
const OldTableDeclaration kClosed{"CLOSED", kClosedFields, kDefRecIdTags};
const OldTableDeclaration kReportBy{"REPORTBY", kReportByFields, kDefRecIdTags};
const OldTableDeclaration kCustmVal{"CUSTMVAL", kCustomValueFields, kDefRecIdTags};
const OldTableDeclaration kCustmDef{"CUSTMDEF", kCustomDefFields, kRecordIdTags};
const OldTableDeclaration kFldType{"FLDTYPE", kPickListFields, kOrderTags};
const OldTableDeclaration kFldResol{"FLDRESOL", kPickListFields, kOrderTags};
const OldTableDeclaration kFldPrior{"FLDPRIOR", kPickListFields, kOrderTags};
const OldTableDeclaration kFldSever{"FLDSEVER", kPickListFields, kOrderTags};
const OldTableDeclaration kFldProd{"FLDPROD", kPickListFields, kOrderTags};
const OldTableDeclaration kFldDispo{"FLDDISPO", kPickListFields, kOrderTags};
const OldTableDeclaration kFldRepro{"FLDREPRO", kPickListFields, kOrderTags};
const OldTableDeclaration kFldComp{"FLDCOMP", kPickListFields, kOrderTags};
const OldTableDeclaration kFldCustm{"FLDCUSTM", kCustomItemFields, kOrderTags};
const OldTableDeclaration kAttachmt{"ATTACHMT", kAttachmentFields, kAttachmentTags};
const OldTableDeclaration kFilter{"FILTER", kFilterFields, kRecordIdTags};
const OldTableDeclaration kWinInfo{"WININFO", kWinInfoFields, kUserTags};
const OldTableDeclaration kColInfo{"COLINFO", kColInfoFields, kUserTags};
const OldTableDeclaration kRpIds{"RPIDS", kReportIdFields, kRecordIdTags};
const OldTableDeclaration kRpDetl{"RPDETL", kDetailReportFields, kRecordIdTags};
const OldTableDeclaration kRpDist{"RPDIST", kDistribReportFields, kRecordIdTags};
const OldTableDeclaration kRpList{"RPLIST", kListReportFields, kRecordIdTags};
const OldTableDeclaration kRpTrend{"RPTREND", kTrendReportFields, kRecordIdTags};
const OldTableDeclaration kSysConf{"SYSCONF", kSysConfFields, kRecordIdTags};
const OldTableDeclaration kTask{"TASK", kTaskFields, kRecordIdTags};
const OldTableDeclaration kUsers{"USERS", kUserFields, kRecordIdTags};
const OldTableDeclaration kUserSet{"USERSET", kUserSettingsFields, kRecordIdTags};
const OldTableDeclaration kUserGrp{"USERGRP", kUserGroupFields, kRecordIdTags};
const OldTableDeclaration kFldVersn{"FLDVERSN", kPickListFields, kOrderTags};
const OldTableDeclaration kFldFxRes{"FLDFXRES", kPickListFields, kOrderTags};
const OldTableDeclaration kDefLog{"DEFLOG", kDefLogFields, kDefRecIdTags};
const OldTableDeclaration kDefltFld{"DEFLTFLD", kFieldDefaultFields, kRecordIdTags};
const OldTableDeclaration kFiltDisp{"FILTDISP", kFilterLineFields, kFilterLineTags};
const OldTableDeclaration kFieldRel{"FIELDREL", kFieldRelFields, kRecordIdTags};
const OldTableDeclaration kSccFile{"SCCFILE", kSccFileFields, kDefRecIdTags};
const OldTableDeclaration kSccProj{"SCCPROJ", kSccProjectFields, kRecordIdTags};
const OldTableDeclaration kDispName{"DISPNAME", kDisplayNameFields, kRecordIdTags};
const OldTableDeclaration kRpChrt{"RPCHRT", kChartFields, kRecordIdTags};
const OldTableDeclaration kRpFrmt{"RPFRMT", kFormatFields, kRecordIdTags};
const OldTableDeclaration kAutoAsgn{"AUTOASGN", kAutoAssignFields, kAutoAssignTags};

}  // namespace

namespace {

const std::vector<OldTableDeclaration>& Version50Tables() {
    static const std::vector<OldTableDeclaration> all = {
        kEmailTmp, kDefects, kAssign,  kReopen,   kComment,  kRelease,  kRelTest,  kEstFix,   kFixed,    kVerify,
        kClosed,   kReportBy, kCustmVal, kCustmDef, kFldType, kFldResol, kFldPrior, kFldSever, kFldProd,  kFldDispo,
        kFldRepro, kFldComp, kFldCustm, kAttachmt, kFilter,   kWinInfo,  kColInfo,  kRpIds,    kRpDetl,   kRpDist,
        kRpList,   kRpTrend, kSysConf,  kTask,     kUsers,    kUserSet,  kUserGrp,  kFldVersn, kFldFxRes, kDefLog,
        kDefltFld, kFiltDisp, kFieldRel, kSccFile, kSccProj,  kDispName, kRpChrt,   kRpFrmt,   kAutoAsgn,
    };
    return all;
}

// How one table of an older format differs from its 5.0 declaration.
struct TableDifference {
    const char* table;
    std::vector<std::string> absentColumns;
    // Columns of the older format's own, each after the named column.
    std::vector<std::pair<std::string, FIELD4INFO>> ownColumns;
    std::vector<TAG4INFO> ownTags;
};

// What an older format lacks and has of its own, against 5.0.
struct FormatDifference {
    std::vector<std::string> absentTables;
    std::vector<TableDifference> tables;
};

const std::vector<std::string> kStyleColumns = {"StyleName", "StyleDir", "StylRepTyp", "StylScope", "StylDtPrv"};
const std::vector<std::string> kSortColumns = {"SrtPrFldID", "SrtScFldID", "SrtPrOrder", "SrtScOrder"};

std::vector<std::string> Joined(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The report, list-window and auto-assignment layout that 4.0 and the
// formats before it share; trend reports of 3.0e and 2.0u lack the filter too.
std::vector<TableDifference> ReportDifferences(bool trendFilter) {
    std::vector<std::string> trend = Joined({kStyleColumns, {"IncAllSts", "IncTotOp", "ExclCols", "RecPerPg"}});
    if (!trendFilter) trend.push_back("idFilter");
    return {
        {"RPDETL", Joined({kStyleColumns, kSortColumns}), {}, {}},
        {"RPDIST",
         Joined({kStyleColumns, {"idFilter", "XAxisFldID", "YAxisFldID"}, kSortColumns, {"ExclCols", "RecPerPg"}}),
         {},
         {}},
        {"RPLIST", Joined({kStyleColumns, kSortColumns, {"RecPerPg"}}), {}, {}},
        {"RPTREND", trend, {}, {}},
        {"WININFO", {"QuickLinks"}, {}, {}},
    };
}

FormatDifference Version40Difference() {
    return {{"AUTOASGN", "RPCHRT", "RPFRMT"}, ReportDifferences(true)};
}

FormatDifference Version30Difference() {
    FormatDifference difference{
        {"FLDFXRES", "FIELDREL", "SCCFILE", "SCCPROJ", "DISPNAME", "AUTOASGN", "RPCHRT", "RPFRMT"},
        ReportDifferences(false)};
    difference.tables.push_back({"DEFECTS", {"idTicket"}, {}, {}});
    difference.tables.push_back(
        {"USERSET", {"WarnFldRel", "SCCIUname", "SCCIPwd", "ProjName", "DBPath", "WebTzOpt", "WebTzOff"}, {}, {}});
    return difference;
}

FormatDifference Version20Difference() {
    FormatDifference difference{{"DEFLOG", "DEFLTFLD", "FLDFXRES", "FLDVERSN", "FILTDISP", "FIELDREL", "SCCFILE",
                                 "SCCPROJ", "DISPNAME", "AUTOASGN", "RPCHRT", "RPFRMT"},
                                ReportDifferences(false)};
    difference.tables.push_back({"DEFECTS", {"idCreateBy", "idModifyBy", "idTicket"}, {}, {}});
    difference.tables.push_back({"ASSIGN", {"AsgnByUser"}, {}, {}});
    difference.tables.push_back({"RELTEST", {"Version"}, {}, {}});
    difference.tables.push_back({"FIXED", {"NeedVerify"}, {}, {}});
    difference.tables.push_back({"VERIFY", {"Version"}, {}, {}});
    difference.tables.push_back({"USERSET",
                                 {"idAsgNtFlt", "idAddNtFlt", "idChgNtFlt", "WarnFldRel", "AftDefAdd", "SCCIUname",
                                  "SCCIPwd", "ProjName", "DBPath", "WebTzOpt", "WebTzOff"},
                                 {{"MailFlags", {"idNotfFilt", 'N', 10, 0, 0}}},
                                 {}});
    difference.tables.push_back({"USERGRP", {"InCstPopup", "FieldSec"}, {}, {}});
    difference.tables.push_back({"FILTER", {}, {{"AccessStat", {"Restrict", 'M', 10, 0, 0}}}, {}});
    difference.tables.push_back(
        {"COLINFO", {}, {}, {{"tOrder", "ColOrder", nullptr, kTagNotUnique, 0}}});
    return difference;
}

// The declarations of one older format, with the arrays they point into.
class DerivedFormat {
public:
    explicit DerivedFormat(const FormatDifference& difference) {
        for (const OldTableDeclaration& table : Version50Tables()) {
            const std::string name = table.name;
            if (std::find(difference.absentTables.begin(), difference.absentTables.end(), name) !=
                difference.absentTables.end())
                continue;
            const TableDifference* changes = nullptr;
            for (const TableDifference& candidate : difference.tables)
                if (name == candidate.table) changes = &candidate;
            if (changes == nullptr) {
                m_tables.push_back(table);
                continue;
            }
            auto arrays = std::make_unique<Arrays>();
            for (const FIELD4INFO* field = table.fields; field->name != nullptr; ++field) {
                const auto& absent = changes->absentColumns;
                if (std::find(absent.begin(), absent.end(), field->name) == absent.end())
                    arrays->fields.push_back(*field);
                for (const auto& [after, own] : changes->ownColumns)
                    if (after == field->name) arrays->fields.push_back(own);
            }
            arrays->fields.push_back({nullptr, 0, 0, 0, 0});
            for (const TAG4INFO* tag = table.tags; tag->name != nullptr; ++tag) arrays->tags.push_back(*tag);
            arrays->tags.insert(arrays->tags.end(), changes->ownTags.begin(), changes->ownTags.end());
            arrays->tags.push_back({nullptr, nullptr, nullptr, 0, 0});
            m_tables.push_back({table.name, arrays->fields.data(), arrays->tags.data()});
            m_arrays.push_back(std::move(arrays));
        }
    }
    const std::vector<OldTableDeclaration>& Tables() const { return m_tables; }

private:
    struct Arrays {
        std::vector<FIELD4INFO> fields;
        std::vector<TAG4INFO> tags;
    };
    std::vector<OldTableDeclaration> m_tables;
    std::vector<std::unique_ptr<Arrays>> m_arrays;
};

}  // namespace

const std::vector<OldTableDeclaration>& OldFormatTableDeclarations(int32_t version) {
    static const DerivedFormat v40(Version40Difference());
    static const DerivedFormat v30(Version30Difference());
    static const DerivedFormat v20(Version20Difference());
    static const std::vector<OldTableDeclaration> none;
    switch (version) {
        case 5: return Version50Tables();
        case 4: return v40.Tables();
        case 3: return v30.Tables();
        case 2: return v20.Tables();
        default: return none;
    }
}

const OldTableDeclaration* FindOldTableDeclaration(int32_t version, const char* tableName) {
    if (tableName == nullptr) return nullptr;
    for (const OldTableDeclaration& declaration : OldFormatTableDeclarations(version))
        if (std::strcmp(declaration.name, tableName) == 0) return &declaration;
    return nullptr;
}

// ---------------------------------------------------------------- the common base

bool CCbDbConversionTblGeneric::InitTableDefinition(CCbDbConnection* connection) {
    return SetTableDefinition(connection, m_declaration->name, m_declaration->fields, m_declaration->tags);
}

namespace {

bool DeclaresColumn(const OldTableDeclaration& declaration, const char* name) {
    for (const FIELD4INFO* field = declaration.fields; field->name != nullptr; ++field)
        if (std::strcmp(field->name, name) == 0) return true;
    return false;
}

bool DeclaresTag(const OldTableDeclaration& declaration, const char* name) {
    for (const TAG4INFO* tag = declaration.tags; tag->name != nullptr; ++tag)
        if (std::strcmp(tag->name, name) == 0) return true;
    return false;
}

}  // namespace

std::vector<std::string> CCbDbConversionTblGeneric::DeclaredColumnsNotBound() const {
    std::vector<std::string> missing;
    for (const FIELD4INFO* field = m_declaration->fields; field->name != nullptr; ++field)
        if (std::strcmp(field->name, "idRecord") != 0 &&
            std::find(m_namedColumns.begin(), m_namedColumns.end(), field->name) == m_namedColumns.end())
            missing.push_back(field->name);
    return missing;
}

int32_t CCbDbConversionTblGeneric::RowCount() {
    DATA4* data = GetDataHandle();
    return data != nullptr ? static_cast<int32_t>(d4recCount(data)) : 0;
}

std::string CCbDbConversionTblGeneric::RecordName() {
    DATA4* data = GetDataHandle();
    const long row = data != nullptr ? d4recNo(data) : 0;
    // The record as the old database numbers it, else the row.
    FIELD4* id = data != nullptr ? d4field(data, "idRecord") : nullptr;
    if (id != nullptr && UnreadableCellReason(id, true).empty()) return "record " + std::to_string(f4long(id));
    return "row " + std::to_string(row);
}

void CCbDbConversionTblGeneric::WarnOfCell(const char* column, const std::string& what) {
    const std::string text = std::string("The field ") + column + " of " + RecordName() + " in the " +
                             (GetTableName() != nullptr ? GetTableName() : "") + " table " + what;
    AddConversionLogMessage(kConvWarning, text.c_str(), ax::platform::xbase::kErrValue, nullptr, nullptr);
}

std::string CCbDbConversionTblGeneric::CellText(const char* column) {
    DATA4* data = GetDataHandle();
    FIELD4* field = data != nullptr ? d4field(data, column) : nullptr;
    if (field == nullptr) return "";
    std::string text(f4ptr(field), f4len(field));
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

void CCbDbConversionTblGeneric::OnUnreadableMemo(const char* column, const char* why) {
    DATA4* data = GetDataHandle();
    if (data == nullptr || column == nullptr) return;
    if (!m_unreadableMemos.emplace(d4recNo(data), column).second) return;
    const std::string text = std::string("The memo field ") + column + " of " + RecordName() + " in the " +
                             (GetTableName() != nullptr ? GetTableName() : "") +
                             " table cannot be read and was converted empty:\r\n\t" + (why != nullptr ? why : "");
    AddConversionLogMessage(kConvWarning, text.c_str(), ax::platform::xbase::kErrMemo, nullptr, nullptr);
}

void CCbDbConversionTblGeneric::OnUnreadableCell(const char* column, const char* why) {
    DATA4* data = GetDataHandle();
    if (data == nullptr || column == nullptr || !IsOpen()) return;
    if (!m_unreadableCells.emplace(d4recNo(data), column).second) return;
    const std::string text = std::string("The field ") + column + " of " + RecordName() + " in the " +
                             (GetTableName() != nullptr ? GetTableName() : "") +
                             " table cannot be read and was converted empty:\r\n\t" + (why != nullptr ? why : "");
    AddConversionLogMessage(kConvWarning, text.c_str(), ax::platform::xbase::kErrValue, nullptr, nullptr);
}

bool CCbDbConversionTblGeneric::SkipsUnreadableRecord() {
    DATA4* data = GetDataHandle();
    FIELD4* id = data != nullptr ? d4field(data, "idRecord") : nullptr;
    if (id == nullptr) return false;
    const std::string why = UnreadableCellReason(id, true);
    if (why.empty()) return false;
    const long row = d4recNo(data);
    if (m_unreadableRecords.insert(row).second) {
        const std::string text = "The record in row " + std::to_string(row) + " of the " +
                                 (GetTableName() != nullptr ? GetTableName() : "") +
                                 " table cannot be read and was not converted: its field idRecord cannot be "
                                 "read:\r\n\t" +
                                 why;
        AddConversionLogMessage(kConvWarning, text.c_str(), ax::platform::xbase::kErrValue, nullptr, nullptr);
    }
    return true;
}

bool CCbDbConversionTblGeneric::SkipsFoundRow() {
    DATA4* data = GetDataHandle();
    TAG4* tag = data != nullptr ? d4tagSelected(data) : nullptr;
    FIELD4* key = tag != nullptr ? d4field(data, t4expr(tag)) : nullptr;
    if (key == nullptr) return false;
    const std::string why = UnreadableCellReason(key, true);
    if (why.empty()) return false;
    OnUnreadableCell(f4name(key), why.c_str());
    return true;
}

std::string CCbDbConversionTblGeneric::RowCountProblem() const {
    DATA4* data = GetDataHandle();
    if (data == nullptr) return "";
    const std::string path = d4fileName(data);
    std::ifstream file(path, std::ios::binary);
    unsigned char header[12] = {};
    std::error_code error;
    const uintmax_t size = std::filesystem::file_size(path, error);
    if (!file.read(reinterpret_cast<char*>(header), sizeof header) || error) return "";
    auto le = [&](int at, int bytes) {
        uintmax_t value = 0;
        for (int i = bytes - 1; i >= 0; --i) value = value << 8 | header[at + i];
        return value;
    };
    const uintmax_t count = le(4, 4);
    const uintmax_t covered = le(8, 2) + count * le(10, 2);
    // The rows of the count, and the end-of-file mark that most programs write.
    if (size <= covered + 1) return "";
    return "the data file " + path + " holds " + std::to_string(size - covered) +
           " bytes more than its header's row count of " + std::to_string(count) +
           " covers: the row count is wrong";
}

bool CCbDbConversionTblGeneric::BindAll(std::initializer_list<std::pair<CAXField4*, const char*>> fields,
                                        std::initializer_list<std::pair<TAG4**, const char*>> tags) {
    bool all = true;
    for (const auto& [field, name] : fields) {
        if (!DeclaresColumn(*m_declaration, name)) continue;
        if (std::find(m_namedColumns.begin(), m_namedColumns.end(), name) == m_namedColumns.end())
            m_namedColumns.push_back(name);
        if (!BindField(*field, name)) all = false;
    }
    for (const auto& [tag, name] : tags) {
        *tag = nullptr;
        if (DeclaresTag(*m_declaration, name) && !BindTag(*tag, name)) all = false;
    }
    return all;
}

// ---------------------------------------------------------------- the table classes

CCbDb5TblDefect::CCbDb5TblDefect() : CCbDbConversionTblGeneric(kDefects, true) {}
bool CCbDb5TblDefect::InitFieldsAndTags() {
    // tStatus is declared for creating the table but not bound.
    return BindAll({{&m_dateCreate, "dateCreate"},
                    {&m_idCreateBy, "idCreateBy"},
                    {&m_dateModify, "dateModify"},
                    {&m_idModifyBy, "idModifyBy"},
                    {&m_defectNum, "DefectNum"},
                    {&m_summary, "Summary"},
                    {&m_status, "Status"},
                    {&m_idType, "idType"},
                    {&m_idProduct, "idProduct"},
                    {&m_reference, "Reference"},
                    {&m_idEnterBy, "idEnterBy"},
                    {&m_idDisposit, "idDisposit"},
                    {&m_idPriority, "idPriority"},
                    {&m_idCompon, "idCompon"},
                    {&m_idSeverity, "idSeverity"},
                    {&m_dateEnter, "dateEnter"},
                    {&m_addLocat, "AddLocat"},
                    {&m_workaround, "Workaround"},
                    {&m_idTicket, "idTicket"},
                    {&m_notify, "Notify"}},
                   {{&m_tagDefNum, "tDefNum"}});
}

bool CCbDb5TblDefectEvent::InitFieldsAndTags() {
    // The kind's own columns first, then the shared ones.
    const bool own = BindOwnFields();
    return BindAll({{&m_idDefRec, "idDefRec"},
                    {&m_idUser, "idUser"},
                    {&m_dateEvent, "dateEvent"},
                    {&m_orderNum, "OrderNum"},
                    {&m_notes, "Notes"}},
                   {{&m_tagDefRecId, "tDefRecId"}}) &&
           own;
}

CCbDb5TblAssignmentEvent::CCbDb5TblAssignmentEvent() : CCbDb5TblDefectEvent(kAssign, true) {}
bool CCbDb5TblAssignmentEvent::BindOwnFields() {
    return BindAll({{&m_asgnByUser, "AsgnByUser"}}, {});
}
CCbDb5TblReopenEvent::CCbDb5TblReopenEvent() : CCbDb5TblDefectEvent(kReopen, true) {}
CCbDb5TblCommentEvent::CCbDb5TblCommentEvent() : CCbDb5TblDefectEvent(kComment, true) {}
CCbDb5TblReleaseNoteEvent::CCbDb5TblReleaseNoteEvent() : CCbDb5TblDefectEvent(kRelease, true) {}
bool CCbDb5TblReleaseNoteEvent::BindOwnFields() {
    return BindAll({{&m_version, "Version"}}, {});
}
CCbDb5TblReleaseToTestEvent::CCbDb5TblReleaseToTestEvent() : CCbDb5TblDefectEvent(kRelTest, true) {}
bool CCbDb5TblReleaseToTestEvent::BindOwnFields() {
    return BindAll({{&m_relType, "RelType"}, {&m_version, "Version"}}, {});
}
CCbDb5TblEstimatedEvent::CCbDb5TblEstimatedEvent() : CCbDb5TblDefectEvent(kEstFix, true) {}
bool CCbDb5TblEstimatedEvent::BindOwnFields() {
    return BindAll({{&m_estHours, "EstHours"}, {&m_version, "Version"}, {&m_dateComplt, "dateComplt"}}, {});
}
CCbDb5TblFixedEvent::CCbDb5TblFixedEvent() : CCbDb5TblDefectEvent(kFixed, true) {}
bool CCbDb5TblFixedEvent::BindOwnFields() {
    return BindAll({{&m_hoursToFix, "HoursToFix"},
                    {&m_affDoc, "AffDoc"},
                    {&m_affTstPlan, "AffTstPlan"},
                    {&m_needVerify, "NeedVerify"},
                    {&m_resolution, "Resolution"},
                    {&m_version, "Version"}},
                   {});
}
CCbDb5TblVerifyEvent::CCbDb5TblVerifyEvent() : CCbDb5TblDefectEvent(kVerify, true) {}
bool CCbDb5TblVerifyEvent::BindOwnFields() {
    return BindAll({{&m_verifyType, "VerifyType"}, {&m_passVerify, "PassVerify"}, {&m_version, "Version"}}, {});
}
CCbDb5TblClosedEvent::CCbDb5TblClosedEvent() : CCbDb5TblDefectEvent(kClosed, true) {}
bool CCbDb5TblClosedEvent::BindOwnFields() {
    return BindAll({{&m_resolution, "Resolution"}}, {});
}

CCbDb5TblDefectLog::CCbDb5TblDefectLog() : CCbDbConversionTblGeneric(kDefLog, true) {}
bool CCbDb5TblDefectLog::InitFieldsAndTags() {
    return BindAll({{&m_idDefRec, "idDefRec"}, {&m_idUser, "idUser"}, {&m_dateLog, "dateLog"}, {&m_notes, "Notes"}},
                   {{&m_tagDefRecId, "tDefRecId"}});
}

CCbDb5TblReportedBy::CCbDb5TblReportedBy() : CCbDbConversionTblGeneric(kReportBy, true) {}
bool CCbDb5TblReportedBy::InitFieldsAndTags() {
    return BindAll({{&m_idDefRec, "idDefRec"},
                    {&m_idFoundBy, "idFoundBy"},
                    {&m_dateFound, "dateFound"},
                    {&m_orderNum, "OrderNum"},
                    {&m_versnFound, "VersnFound"},
                    {&m_descrptn, "Descrptn"},
                    {&m_idReprod, "idReprod"},
                    {&m_reproSteps, "ReproSteps"},
                    {&m_tstConType, "TstConType"},
                    {&m_idConfig, "idConfig"},
                    {&m_otherHwSw, "OtherHwSw"},
                    {&m_contact, "Contact"}},
                   {{&m_tagDefRecId, "tDefRecId"}});
}

CCbDb5TblFileAttachment::CCbDb5TblFileAttachment() : CCbDbConversionTblGeneric(kAttachmt, false) {}
bool CCbDb5TblFileAttachment::InitFieldsAndTags() {
    return BindAll({{&m_idRepByRec, "idRepByRec"},
                    {&m_type, "Type"},
                    {&m_fileName, "FileName"},
                    {&m_macType, "MacType"},
                    {&m_macCreator, "MacCreator"},
                    {&m_dateCreate, "dateCreate"},
                    {&m_dateModify, "dateModify"},
                    {&m_fileSize, "FileSize"},
                    {&m_archvFile, "ArchvFile"},
                    {&m_compressed, "Compressed"}},
                   {{&m_tagRepByRec, "tRepByRec"}});
}

CCbDb5TblCustomFieldValue::CCbDb5TblCustomFieldValue() : CCbDbConversionTblGeneric(kCustmVal, false) {}
bool CCbDb5TblCustomFieldValue::InitFieldsAndTags() {
    return BindAll({{&m_idDefRec, "idDefRec"}, {&m_idCustRec, "idCustRec"}, {&m_custValue, "CustValue"}},
                   {{&m_tagDefRecId, "tDefRecId"}});
}

CCbDb5TblSCCFile::CCbDb5TblSCCFile() : CCbDbConversionTblGeneric(kSccFile, false) {}
bool CCbDb5TblSCCFile::InitFieldsAndTags() {
    return BindAll({{&m_idDefRec, "idDefRec"},
                    {&m_fileName, "FileName"},
                    {&m_fixedRev, "FixedRev"},
                    {&m_dateFixed, "dateFixed"}},
                   {{&m_tagDefRecId, "tDefRecId"}});
}

CCbDb5TblCustomFieldDefinition::CCbDb5TblCustomFieldDefinition() : CCbDbConversionTblGeneric(kCustmDef, false) {}
bool CCbDb5TblCustomFieldDefinition::InitFieldsAndTags() {
    return BindAll({{&m_position, "Position"},
                    {&m_fieldName, "FieldName"},
                    {&m_contrType, "ContrType"},
                    {&m_contrOpts, "ContrOpts"},
                    {&m_maxSize, "MaxSize"}},
                   {});
}

bool CCbDb5TblFieldItem::InitFieldsAndTags() {
    return BindAll({{&m_fieldOrder, "FieldOrder"}, {&m_descriptor, "Descriptor"}}, {{&m_tagOrder, "tOrder"}});
}
CCbDb5TblFieldDefectType::CCbDb5TblFieldDefectType() : CCbDb5TblFieldItem(kFldType, false) {}
CCbDb5TblFieldResolution::CCbDb5TblFieldResolution() : CCbDb5TblFieldItem(kFldResol, false) {}
CCbDb5TblFieldFixedResolution::CCbDb5TblFieldFixedResolution() : CCbDb5TblFieldItem(kFldFxRes, false) {}
CCbDb5TblFieldPriority::CCbDb5TblFieldPriority() : CCbDb5TblFieldItem(kFldPrior, false) {}
CCbDb5TblFieldSeverity::CCbDb5TblFieldSeverity() : CCbDb5TblFieldItem(kFldSever, false) {}
CCbDb5TblFieldProduct::CCbDb5TblFieldProduct() : CCbDb5TblFieldItem(kFldProd, false) {}
CCbDb5TblFieldDisposition::CCbDb5TblFieldDisposition() : CCbDb5TblFieldItem(kFldDispo, false) {}
CCbDb5TblFieldReproduced::CCbDb5TblFieldReproduced() : CCbDb5TblFieldItem(kFldRepro, false) {}
CCbDb5TblFieldComponent::CCbDb5TblFieldComponent() : CCbDb5TblFieldItem(kFldComp, false) {}
CCbDb5TblFieldVersion::CCbDb5TblFieldVersion() : CCbDb5TblFieldItem(kFldVersn, false) {}

CCbDb5TblCustomFieldItem::CCbDb5TblCustomFieldItem() : CCbDbConversionTblGeneric(kFldCustm, false) {}
bool CCbDb5TblCustomFieldItem::InitFieldsAndTags() {
    return BindAll({{&m_idCustRec, "idCustRec"}, {&m_fieldOrder, "FieldOrder"}, {&m_descriptor, "Descriptor"}},
                   {{&m_tagOrder, "tOrder"}});
}

CCbDb5TblFieldDefault::CCbDb5TblFieldDefault() : CCbDbConversionTblGeneric(kDefltFld, false) {}
bool CCbDb5TblFieldDefault::InitFieldsAndTags() {
    return BindAll({{&m_fieldCode, "FieldCode"},
                    {&m_defaultVal, "DefaultVal"},
                    {&m_allowDeflt, "AllowDeflt"},
                    {&m_required, "Required"}},
                   {});
}

CCbDb5TblFieldRelationship::CCbDb5TblFieldRelationship() : CCbDbConversionTblGeneric(kFieldRel, true) {}
bool CCbDb5TblFieldRelationship::InitFieldsAndTags() {
    return BindAll({{&m_idParent, "idParent"}, {&m_idChild, "idChild"}, {&m_rules, "Rules"}}, {});
}

CCbDb5TblFieldDisplayName::CCbDb5TblFieldDisplayName() : CCbDbConversionTblGeneric(kDispName, false) {}
bool CCbDb5TblFieldDisplayName::InitFieldsAndTags() {
    return BindAll({{&m_display, "Display"}}, {});
}

CCbDb5TblFilter::CCbDb5TblFilter() : CCbDbConversionTblGeneric(kFilter, true) {}
bool CCbDb5TblFilter::InitFieldsAndTags() {
    return BindAll({{&m_type, "Type"},
                    {&m_name, "Name"},
                    {&m_desc, "Desc"},
                    {&m_idOwner, "idOwner"},
                    {&m_accessStat, "AccessStat"},
                    {&m_restrict, "Restrict"}},
                   {});
}

CCbDb5TblFilterDisplayLine::CCbDb5TblFilterDisplayLine() : CCbDbConversionTblGeneric(kFiltDisp, true) {}
bool CCbDb5TblFilterDisplayLine::InitFieldsAndTags() {
    return BindAll({{&m_filterId, "FilterID"},
                    {&m_order, "Order"},
                    {&m_not, "Not"},
                    {&m_openParen, "OpenParen"},
                    {&m_closeParen, "CloseParen"},
                    {&m_type, "Type"},
                    {&m_restrict, "Restrict"}},
                   {{&m_tagFiltId, "tFiltID"}});
}

bool CCbDb5TblReport::InitFieldsAndTags() {
    const bool own = BindOwnFields();
    return BindAll({{&m_name, "Name"},
                    {&m_title, "Title"},
                    {&m_idOwner, "idOwner"},
                    {&m_accessStat, "AccessStat"},
                    {&m_styleName, "StyleName"},
                    {&m_styleDir, "StyleDir"},
                    {&m_stylRepTyp, "StylRepTyp"},
                    {&m_stylScope, "StylScope"},
                    {&m_stylDtPrv, "StylDtPrv"}},
                   {}) &&
           own;
}

CCbDb5TblDetailReport::CCbDb5TblDetailReport() : CCbDb5TblReport(kRpDetl, true) {}
bool CCbDb5TblDetailReport::BindOwnFields() {
    return BindAll({{&m_brkAftItem, "BrkAftItem"},
                    {&m_typeToShow, "TypeToShow"},
                    {&m_printAll, "PrintAll"},
                    {&m_idFilter, "idFilter"},
                    {&m_showList, "ShowList"},
                    {&m_srtPrFldId, "SrtPrFldID"},
                    {&m_srtScFldId, "SrtScFldID"},
                    {&m_srtPrOrder, "SrtPrOrder"},
                    {&m_srtScOrder, "SrtScOrder"}},
                   {});
}

CCbDb5TblDistributionReport::CCbDb5TblDistributionReport() : CCbDb5TblReport(kRpDist, false) {}
bool CCbDb5TblDistributionReport::BindOwnFields() {
    return BindAll({{&m_reportOn, "ReportOn"},
                    {&m_userAction, "UserAction"},
                    {&m_reprtByFld, "ReprtByFld"},
                    {&m_statsByFld, "StatsByFld"},
                    {&m_datePrFrom, "datePrFrom"},
                    {&m_datePrThru, "datePrThru"},
                    {&m_incTotals, "IncTotals"},
                    {&m_idFilter, "idFilter"},
                    {&m_xAxisFldId, "XAxisFldID"},
                    {&m_yAxisFldId, "YAxisFldID"},
                    {&m_srtPrFldId, "SrtPrFldID"},
                    {&m_srtScFldId, "SrtScFldID"},
                    {&m_srtPrOrder, "SrtPrOrder"},
                    {&m_srtScOrder, "SrtScOrder"},
                    {&m_exclCols, "ExclCols"},
                    {&m_recPerPg, "RecPerPg"}},
                   {});
}

CCbDb5TblListReport::CCbDb5TblListReport() : CCbDb5TblReport(kRpList, true) {}
bool CCbDb5TblListReport::BindOwnFields() {
    return BindAll({{&m_gridLines, "GridLines"},
                    {&m_typeToShow, "TypeToShow"},
                    {&m_showList, "ShowList"},
                    {&m_idFilter, "idFilter"},
                    {&m_srtPrFldId, "SrtPrFldID"},
                    {&m_srtScFldId, "SrtScFldID"},
                    {&m_srtPrOrder, "SrtPrOrder"},
                    {&m_srtScOrder, "SrtScOrder"},
                    {&m_recPerPg, "RecPerPg"}},
                   {});
}

CCbDb5TblTrendReport::CCbDb5TblTrendReport() : CCbDb5TblReport(kRpTrend, false) {}
bool CCbDb5TblTrendReport::BindOwnFields() {
    return BindAll({{&m_datePrFrom, "datePrFrom"},
                    {&m_datePrThru, "datePrThru"},
                    {&m_perdUnits, "PerdUnits"},
                    {&m_incTotals, "IncTotals"},
                    {&m_reportOn, "ReportOn"},
                    {&m_defEvtRept, "DefEvtRept"},
                    {&m_secndField, "SecndField"},
                    {&m_idFilter, "idFilter"},
                    {&m_incAllSts, "IncAllSts"},
                    {&m_incTotOp, "IncTotOp"},
                    {&m_exclCols, "ExclCols"},
                    {&m_recPerPg, "RecPerPg"}},
                   {});
}

CCbDb5TblReportIdTbl::CCbDb5TblReportIdTbl() : CCbDbConversionTblGeneric(kRpIds, false) {}
bool CCbDb5TblReportIdTbl::InitFieldsAndTags() {
    return BindAll({{&m_type, "Type"}}, {});
}

CCbDb5TblReportChart::CCbDb5TblReportChart() : CCbDbConversionTblGeneric(kRpChrt, true) {}
bool CCbDb5TblReportChart::InitFieldsAndTags() {
    return BindAll({{&m_chrtRptId, "ChrtRptID"},   {&m_chrtPos, "ChrtPos"},       {&m_chrtTyp, "ChrtTyp"},
                    {&m_title, "Title"},           {&m_titleSz, "TitleSz"},       {&m_dataFldId, "DataFldID"},
                    {&m_titleClr, "TitleClr"},     {&m_width, "Width"},           {&m_height, "Height"},
                    {&m_bkgClr, "BkgClr"},         {&m_datPrvLst, "DatPrvLst"},   {&m_pieLbls, "PieLbls"},
                    {&m_pieLblSz, "PieLblSz"},     {&m_pieShwPcts, "PieShwPcts"}, {&m_pieLblPos, "PieLblPos"},
                    {&m_pieLblClr, "PieLblClr"},   {&m_barShwGrd, "BarShwGrd"},   {&m_barShowX, "BarShowX"},
                    {&m_barShowY, "BarShowY"},     {&m_barXTtle, "BarXTtle"},     {&m_barXTtleSz, "BarXTtleSz"},
                    {&m_barYTtle, "BarYTtle"},     {&m_barYTtleSz, "BarYTtleSz"}, {&m_barAxsLbls, "BarAxsLbls"},
                    {&m_barXLblSz, "BarXLblSz"},   {&m_barXLblClr, "BarXLblClr"}, {&m_barYLblSz, "BarYLblSz"},
                    {&m_barYLblClr, "BarYLblClr"}, {&m_barLblSpc, "BarLblSpc"},   {&m_barDnsty, "BarDnsty"},
                    {&m_barXTtlClr, "BarXTtlClr"}, {&m_barYTtlClr, "BarYTtlClr"}, {&m_barGrdClr, "BarGrdClr"},
                    {&m_barXClr, "BarXClr"},       {&m_barYClr, "BarYClr"}},
                   {});
}

CReportChart* CCbDb5TblReportChart::ConvertChart() {
    try {
        auto chart = std::make_unique<CReportChart>();
        CAXString text;
        auto i16 = [](CAXField4& field) { return static_cast<int16_t>(field.GetLong()); };
        chart->m_recordId = m_idRecord.GetLong();
        chart->m_position = i16(m_chrtPos);
        chart->m_chartType = i16(m_chrtTyp);
        m_title.GetString(chart->m_title);
        chart->m_titleSize = i16(m_titleSz);
        chart->m_dataFieldId = m_dataFldId.GetLong();
        chart->m_titleColor = m_titleClr.GetLong();
        chart->m_width = i16(m_width);
        chart->m_height = i16(m_height);
        chart->m_backgroundColor = m_bkgClr.GetLong();
        ParseIdList(m_datPrvLst.GetString(text), &chart->m_dataProviders);
        chart->m_showPieLabels = m_pieLbls.GetBool() ? 1 : 0;
        chart->m_pieLabelSize = i16(m_pieLblSz);
        chart->m_showPiePercentages = m_pieShwPcts.GetBool() ? 1 : 0;
        chart->m_pieLabelPosition = i16(m_pieLblPos);
        chart->m_pieLabelColor = m_pieLblClr.GetLong();
        chart->m_showGrid = m_barShwGrd.GetBool() ? 1 : 0;
        chart->m_showXAxis = m_barShowX.GetBool() ? 1 : 0;
        chart->m_showYAxis = m_barShowY.GetBool() ? 1 : 0;
        m_barXTtle.GetString(chart->m_xAxisTitle);
        chart->m_xAxisTitleSize = i16(m_barXTtleSz);
        m_barYTtle.GetString(chart->m_yAxisTitle);
        chart->m_yAxisTitleSize = i16(m_barYTtleSz);
        chart->m_showAxisLabels = m_barAxsLbls.GetBool() ? 1 : 0;
        chart->m_xAxisLabelSize = i16(m_barXLblSz);
        chart->m_xAxisLabelColor = m_barXLblClr.GetLong();
        chart->m_yAxisLabelSize = i16(m_barYLblSz);
        chart->m_yAxisLabelColor = m_barYLblClr.GetLong();
        chart->m_labelSpacing = i16(m_barLblSpc);
        chart->m_labelDensity = i16(m_barDnsty);
        chart->m_xAxisTitleColor = m_barXTtlClr.GetLong();
        chart->m_yAxisTitleColor = m_barYTtlClr.GetLong();
        chart->m_gridColor = m_barGrdClr.GetLong();
        chart->m_xAxisColor = m_barXClr.GetLong();
        chart->m_yAxisColor = m_barYClr.GetLong();
        return chart.release();
    } catch (...) {
        return nullptr;
    }
}

CCbDb5TblReportFormat::CCbDb5TblReportFormat() : CCbDbConversionTblGeneric(kRpFrmt, false) {}
bool CCbDb5TblReportFormat::InitFieldsAndTags() {
    return BindAll({{&m_chrtRptId, "ChrtRptID"},
                    {&m_frmtFnt, "FrmtFnt"},
                    {&m_fntSz, "FntSz"},
                    {&m_fntWt, "FntWt"},
                    {&m_fntClr, "FntClr"},
                    {&m_fntBkgClr, "FntBkgClr"},
                    {&m_hAlign, "HAlign"},
                    {&m_vAlign, "VAlign"},
                    {&m_width, "Width"},
                    {&m_height, "Height"},
                    {&m_brdrSz, "BrdrSz"},
                    {&m_tblBkgClr, "TblBkgClr"},
                    {&m_frmtPad, "FrmtPad"},
                    {&m_frmtSp, "FrmtSp"},
                    {&m_frmtTyp, "FrmtTyp"},
                    {&m_prntTyp, "PrntTyp"},
                    {&m_frmtFldId, "FrmtFldID"}},
                   {});
}

CReportColumnFormat* CCbDb5TblReportFormat::ConvertFormat() {
    try {
        auto format = std::make_unique<CReportColumnFormat>();
        auto i16 = [](CAXField4& field) { return static_cast<int16_t>(field.GetLong()); };
        format->m_recordId = m_idRecord.GetLong();
        format->m_fontFamily = i16(m_frmtFnt);
        format->m_fontSize = i16(m_fntSz);
        format->m_fontWeight = i16(m_fntWt);
        format->m_fontColor = m_fntClr.GetLong();
        format->m_backgroundColor = m_fntBkgClr.GetLong();
        format->m_horizontalAlign = i16(m_hAlign);
        format->m_verticalAlign = i16(m_vAlign);
        format->m_width = i16(m_width);
        format->m_height = i16(m_height);
        format->m_borderSize = i16(m_brdrSz);
        format->m_tableBackgroundColor = m_tblBkgClr.GetLong();
        format->m_cellPadding = i16(m_frmtPad);
        format->m_cellSpacing = i16(m_frmtSp);
        format->m_area = i16(m_frmtTyp);
        format->m_parentArea = i16(m_prntTyp);
        format->m_fieldId = m_frmtFldId.GetLong();
        return format.release();
    } catch (...) {
        return nullptr;
    }
}

CCbDb5TblListWinAttribute::CCbDb5TblListWinAttribute() : CCbDbConversionTblGeneric(kWinInfo, false) {}
bool CCbDb5TblListWinAttribute::InitFieldsAndTags() {
    return BindAll({{&m_idUser, "idUser"},
                    {&m_idList, "idList"},
                    {&m_priSort, "PriSort"},
                    {&m_secSort, "SecSort"},
                    {&m_sortOrder, "SortOrder"},
                    {&m_filter, "Filter"},
                    {&m_quickLinks, "QuickLinks"}},
                   {{&m_tagUser, "tUser"}});
}

CCbDb5TblListWinColAttribute::CCbDb5TblListWinColAttribute() : CCbDbConversionTblGeneric(kColInfo, false) {}
bool CCbDb5TblListWinColAttribute::InitFieldsAndTags() {
    return BindAll({{&m_idUser, "idUser"},
                    {&m_idList, "idList"},
                    {&m_colOrder, "ColOrder"},
                    {&m_idItem, "idItem"},
                    {&m_width, "Width"},
                    {&m_flags, "Flags"}},
                   {{&m_tagUser, "tUser"}, {&m_tagOrder, "tOrder"}});
}

CCbDb5TblUser::CCbDb5TblUser() : CCbDbConversionTblGeneric(kUsers, true) {}
bool CCbDb5TblUser::InitFieldsAndTags() {
    return BindAll({{&m_active, "Active"},
                    {&m_idUsrGroup, "idUsrGroup"},
                    {&m_firstName, "FirstName"},
                    {&m_lastName, "LastName"},
                    {&m_loginName, "LoginName"},
                    {&m_password, "Password"},
                    {&m_dateLogout, "dateLogout"},
                    {&m_notes, "Notes"},
                    {&m_phoneType1, "PhoneType1"},
                    {&m_phoneNum1, "PhoneNum1"},
                    {&m_phoneType2, "PhoneType2"},
                    {&m_phoneNum2, "PhoneNum2"},
                    {&m_betaSite, "BetaSite"},
                    {&m_company, "Company"},
                    {&m_address, "Address"},
                    {&m_emailType, "EMailType"},
                    {&m_emailAddr, "EMailAddr"},
                    {&m_idTestConf, "idTestConf"},
                    {&m_isCustomer, "IsCustomer"}},
                   {});
}

CCbDb5TblUserSettings::CCbDb5TblUserSettings() : CCbDbConversionTblGeneric(kUserSet, false) {}
bool CCbDb5TblUserSettings::InitFieldsAndTags() {
    return BindAll({{&m_mailFlags, "MailFlags"},
                    {&m_idNotfFilt, "idNotfFilt"},
                    {&m_idAsgNtFlt, "idAsgNtFlt"},
                    {&m_idAddNtFlt, "idAddNtFlt"},
                    {&m_idChgNtFlt, "idChgNtFlt"},
                    {&m_notfSound, "NotfSound"},
                    {&m_notfDialog, "NotfDialog"},
                    {&m_dblClkEdit, "DblClkEdit"},
                    {&m_nameOrder, "NameOrder"},
                    {&m_recPerPage, "RecPerPage"},
                    {&m_asgnInStat, "AsgnInStat"},
                    {&m_grayClosed, "GrayClosed"},
                    {&m_warnFldRel, "WarnFldRel"},
                    {&m_aftDefAdd, "AftDefAdd"},
                    {&m_scciUname, "SCCIUname"},
                    {&m_scciPwd, "SCCIPwd"},
                    {&m_projName, "ProjName"},
                    {&m_dbPath, "DBPath"},
                    {&m_webTzOpt, "WebTzOpt"},
                    {&m_webTzOff, "WebTzOff"}},
                   {});
}

CCbDb5TblUserGroup::CCbDb5TblUserGroup() : CCbDbConversionTblGeneric(kUserGrp, true) {}
bool CCbDb5TblUserGroup::InitFieldsAndTags() {
    return BindAll({{&m_name, "Name"},
                    {&m_desc, "Desc"},
                    {&m_notes, "Notes"},
                    {&m_inUsrPopup, "InUsrPopup"},
                    {&m_inCstPopup, "InCstPopup"},
                    {&m_idDefFilt, "idDefFilt"},
                    {&m_onlyMyAdd, "OnlyMyAdd"},
                    {&m_commDenied, "CommDenied"},
                    {&m_fieldSec, "FieldSec"}},
                   {});
}

CCbDb5TblSystemConfiguration::CCbDb5TblSystemConfiguration() : CCbDbConversionTblGeneric(kSysConf, false) {}
bool CCbDb5TblSystemConfiguration::InitFieldsAndTags() {
    return BindAll({{&m_confType, "ConfType"},     {&m_sysName, "SysName"},       {&m_location, "Location"},
                    {&m_compModel, "CompModel"},   {&m_compBrand, "CompBrand"},   {&m_cpuType, "CPUType"},
                    {&m_cpuSpeed, "CPUSpeed"},     {&m_hDiskTypt, "HDiskTypt"},   {&m_hDiskSize, "HDiskSize"},
                    {&m_ramSize, "RAMSize"},       {&m_romSize, "ROMSize"},       {&m_osName, "OSName"},
                    {&m_osVersion, "OSVersion"},   {&m_videoName, "VideoName"},   {&m_hasMultMon, "HasMultMon"},
                    {&m_hasCdrom, "HasCDROM"},     {&m_cdromModel, "CDROMModel"}, {&m_hasScanr, "HasScanr"},
                    {&m_scanrModel, "ScanrModel"}, {&m_hasModem, "HasModem"},     {&m_modemModel, "ModemModel"},
                    {&m_hasPrint, "HasPrint"},     {&m_printModel, "PrintModel"}, {&m_otherHw, "OtherHW"}},
                   {});
}

CCbDb5TblTask::CCbDb5TblTask() : CCbDbConversionTblGeneric(kTask, true) {}
bool CCbDb5TblTask::InitFieldsAndTags() {
    return BindAll({{&m_taskType, "TaskType"},
                    {&m_taskStatus, "TaskStatus"},
                    {&m_idPriority, "idPriority"},
                    {&m_summary, "Summary"},
                    {&m_versionDue, "VersionDue"},
                    {&m_dateDue, "dateDue"},
                    {&m_dateAssign, "dateAssign"},
                    {&m_idAsgToUsr, "idAsgToUsr"},
                    {&m_idAsgByUsr, "idAsgByUsr"},
                    {&m_desc, "Desc"}},
                   {});
}

CCbDb5TblEmailTemplate::CCbDb5TblEmailTemplate() : CCbDbConversionTblGeneric(kEmailTmp, true) {}
bool CCbDb5TblEmailTemplate::InitFieldsAndTags() {
    return BindAll({{&m_desc, "Desc"}, {&m_subject, "SUbject"}, {&m_template, "Template"}}, {});
}

CCbDb5TblSCCIProjects::CCbDb5TblSCCIProjects() : CCbDbConversionTblGeneric(kSccProj, true) {}
bool CCbDb5TblSCCIProjects::InitFieldsAndTags() {
    return BindAll({{&m_projPath, "ProjPath"}}, {});
}

CCbDb5TblAutoAssign::CCbDb5TblAutoAssign() : CCbDbConversionTblGeneric(kAutoAsgn, false) {}
bool CCbDb5TblAutoAssign::InitFieldsAndTags() {
    return BindAll({{&m_order, "Order"},
                    {&m_ruleName, "RuleName"},
                    {&m_idFilter, "idFilter"},
                    {&m_aaType, "AAType"},
                    {&m_idUser, "idUser"},
                    {&m_daType, "DAType"},
                    {&m_disable, "Disable"}},
                   {{&m_tagDaType, "tDAType"}});
}
