// The conversion's record steps: project settings, e-mail templates, defects,
// tasks, test configurations, filters, the four report kinds, field
// relationships, source-control project paths and field labels.
#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <memory>
#include <string>

#include "convert/conversion_db.h"
#include "convert/ver_independent_db.h"
#include "model/defect.h"
#include "model/defect_filter.h"
#include "model/defect_workflow.h"
#include "model/email_template.h"
#include "model/field_display_name.h"
#include "model/filter.h"
#include "model/group.h"
#include "model/relational_field.h"
#include "model/report.h"
#include "model/scc_file.h"
#include "model/task.h"
#include "model/test_config.h"

namespace {

// The old option that made templates mail each recipient on their own.
constexpr int32_t kOptionIndividualMail = 64;

// The old codes of the event and custom fields, which the current format
// names with "Z_" in front.
const char* const kOldFieldCodes[] = {
    "ASSB", "ASSD", "ASST", "ASSN", "CF01", "CF02", "CF03", "CF04", "CF05", "CF06", "CF07", "CF08", "CF09",
    "CF10", "CLSB", "CLSD", "CLSN", "CLSR", "ESTB", "ESTD", "ESTE", "ESTN", "ESTV", "ESTW", "FIXB", "FIXD",
    "FIXN", "FIXS", "FIXT", "FIXV", "RELB", "RELD", "RELN", "RELV", "VERB", "VERD", "VERN", "VERV",
};

// The underscore counts as part of a code, which is what keeps the "ASSB" inside "Z_ASSB" from
// matching a second time. The cast matters because isalnum is undefined for negative values, and
// char may be signed for bytes above 127.
bool IsCodeCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

}  // namespace

// Rewrites each old field code of a template text into its current "Z_" form.
// Only a whole code is replaced: one that stands between characters that
// cannot belong to a code, so "PASSBOOK" and an already current "Z_ASSB" stay
// as they are.
void RewriteOldFieldCodes(CAXString& text) {
    // The scan reads this copy and writes to a second string, so the boundary tests see the old
    // text and not the "Z_" prefixes already added. The text itself changes only in the last
    // statement.
    std::string body = text.GetCString();
    std::string out;
    // The extra 500 bytes hold 250 prefixes of two characters; a text with more codes simply makes
    // the string grow.
    out.reserve(body.size() + 500);
    for (size_t i = 0; i < body.size();) {
        bool replaced = false;
        // A code may start only at the beginning of the text or after a character that cannot
        // belong to one. In "PASSBOOK" the scan reaches "ASSB" at index 1, sees the "P" before it
        // and does not consult the table.
        if (i == 0 || !IsCodeCharacter(body[i - 1])) {
            for (const char* code : kOldFieldCodes) {
                const size_t length = std::strlen(code);
                // Near the end of the text, compare looks only at the characters left, so a tail
                // such as "ASS" is unequal to every four-letter code and nothing is read past the
                // end.
                if (body.compare(i, length, code) != 0) continue;
                // The character after the code is tested too: "ASSB1" stays as it is, while
                // "ASSB," becomes "Z_ASSB,". A code that ends the text has no such character and
                // is accepted.
                if (i + length < body.size() && IsCodeCharacter(body[i + length])) continue;
                out += "Z_";
                out += code;
                // Moves past the whole code, so its letters are not scanned again.
                i += length;
                replaced = true;
                break;
            }
        }
        // Copies one character and moves on, so each round of the loop advances by either one
        // character or one code and the loop ends.
        if (!replaced) out += body[i++];
    }
    text.Assign(out.c_str(), static_cast<int32_t>(out.size()));
}

// ---------------------------------------------------------------- settings

bool CVerIndependentAmbrixProDB::ConvertAllProjectSettings(CConversionAmbrixDatabase& newDb) {
    try {
        SetConversionProgressText("Converting project settings");
        // The default events as the new database was created with them.
        CDefectWorkflow created;
        // Emptied first, so that a repeated run does not append the ids twice. If the workflow
        // cannot be read or has no event list, the member stays empty and the step carries on.
        m_recordedEventIds.clear();
        // The event list counts from 1 up to and including GetCount(). The ids are collected
        // before the converted options are written to the new database below.
        if (newDb.ReadWorkflowDefinition(created) && created.GetEvents() != nullptr)
            for (int32_t i = 1; i <= created.GetEvents()->GetCount(); ++i)
                if (const CEventDefinition* event = created.GetEvents()->GetEvent(i))
                    m_recordedEventIds.push_back(event->m_recordId);
        CConversionDbOptions options;
        if (!GetAmbrixDbOptions(options))
            LogMessage(kConvError, "Converting project setting failed due to an error reading from the database");
        // Fills the fields that the current format adds, working from the options just read and
        // from the old options table, so it has to come after GetAmbrixDbOptions and before the
        // save.
        if (!SetNewProjectOptions(*this, options, m_optionsTable))
            LogMessage(kConvError, "Converting project setting failed due to an error setting values for new fields");
        // The step's result is that of this save alone; the two messages above are log entries and
        // do not end the step.
        return newDb.SaveConvertedOptions(options);
    } catch (...) {
        // Any exception ends here as a log entry and a false result, so none reaches the caller.
        CatchAllLog(kConvError, "CVerIndependentAmbrixProDB::ConvertAllProjectSettings");
        return false;
    }
}

// ---------------------------------------------------------------- e-mail templates

bool CVerIndependentAmbrixProDB::ConvertEmailTemplate(CEmailTemplate& emailTemplate) {
    // Only old versions 2 to 5 are handled. For another version the template is refused and the
    // calling step fails, unlike the report conversions below, which leave such a record unchanged
    // and report success.
    if (m_version < 2 || m_version > 5) return false;
    // The meaning is turned round: the old option set means one mail per recipient, so the
    // multiple-recipients flag becomes 0, and 1 when the option is off.
    emailTemplate.m_multipleRecipients = m_optionsTable.GetBoolOption(kOptionIndividualMail, true) ? 0 : 1;
    emailTemplate.m_htmlFormat = 0;
    // Adds the ids of the user groups to this template. The walk runs once per template, nested in
    // the walk over the template table; that works because the two walks use different tables.
    WalkRows(m_userGrp, "Converting user group %ld of %ld",
             "Converting user group table failed due to a NULL table pointer.",
             "CVerIndependentAmbrixProDB::ConvertEmailTemplate", [&] {
                 CUserGroup group;
                 if (!ReadUserGroup(group)) {
                     LogMessage(kConvError,
                                "Converting user group failed due to an error reading a record from the database");
                     return false;
                 }
                 // A group that still has record id -1 has no id that the template could refer to.
                 if (group.m_recordId != -1) emailTemplate.AddId(group.m_recordId);
                 return true;
             });
    RewriteOldFieldCodes(emailTemplate.m_body);
    return true;
}

// Gathers the templates in memory and writes them with one call after the walk, where the defect,
// task, filter and report steps save row by row. That is why a failure in the walk leaves the new
// database without any template from this step.
bool CVerIndependentAmbrixProDB::ConvertAllEmailTemplates(CConversionAmbrixDatabase& newDb) {
    CEmailTemplateList templates;
    bool ok = WalkRows(m_emailTmp, "Converting email templates %ld of %ld",
                       "Converting email templates table failed due to a NULL table pointer.",
                       "CVerIndependentAmbrixProDB::ConvertAllEmailTemplates", [&] {
                           // Held by a unique_ptr so that both early returns below free the
                           // template.
                           auto emailTemplate = std::make_unique<CEmailTemplate>();
                           if (!ReadEmailTemplate(*emailTemplate)) {
                               LogMessage(kConvError, "Converting email templates failed due to an error reading "
                                                      "from the database");
                               return false;
                           }
                           if (!ConvertEmailTemplate(*emailTemplate)) return false;
                           // Only a template that was read and converted gets here; release()
                           // gives up ownership, and the list takes over the pointer.
                           templates.AddItem(emailTemplate.release());
                           return true;
                       });
    // One unreadable template keeps every template out.
    if (!ok) return false;
    if (!newDb.SaveEmailTemplates(&templates, nullptr)) {
        LogMessage(kConvError, "Converting email templates failed due to an error writing to the database");
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- defects, tasks, test configurations

void CVerIndependentAmbrixProDB::ReadOldDefectNumbers(ConvertedDefectNumbers& numbers) {
    // Each handle is fetched only if the one before it exists, so a missing table or column ends
    // as a null pointer in the test below.
    DATA4* data = m_defects != nullptr ? m_defects->GetDataHandle() : nullptr;
    FIELD4* id = data != nullptr ? d4field(data, "idRecord") : nullptr;
    FIELD4* number = data != nullptr ? d4field(data, "DefectNum") : nullptr;
    // Without the table or one of the two columns, the numbers keep the values they were
    // constructed with.
    if (id == nullptr || number == nullptr) return;
    int64_t highestNumber = 0;
    int64_t highestId = 0;
    // Selecting no tag puts the table in record-number order, so the scan is not limited to the
    // rows or the order of an index.
    d4tagSelect(data, nullptr);
    // d4top and d4skip return 0 as long as they land on a row; an empty table, the end of the
    // table or an error ends the loop.
    for (int rc = d4top(data); rc == 0 && !d4eof(data); rc = d4skip(data, 1)) {
        // A row whose id cell cannot be read is left out altogether, its defect number included.
        if (!UnreadableCellReason(id, true).empty()) continue;
        // Every id of the table, deleted rows too, stays the row's own.
        highestId = std::max<int64_t>(highestId, f4long(id));
        // The rows the conversion passes over count for nothing else.
        if (d4deleted(data) || !UnreadableCellReason(number, true).empty()) continue;
        const long value = f4long(number);
        // Numbers outside 1 to 2147483647 cannot be kept, so they neither reserve a number nor
        // raise the highest one. A row with 0, for instance, gets a new number later.
        if (value < 1 || value > INT32_MAX) continue;
        numbers.old.insert(static_cast<int32_t>(value));
        highestNumber = std::max<int64_t>(highestNumber, value);
    }
    // With the numbers 3, 7 and 7 the next free one is 8, and with no usable number it is 1. The
    // sum is made in 64 bits: a highest number of 2147483647 gives 2147483648, which
    // TakeFreeDefectNumber recognises as out of range.
    numbers.next = highestNumber + 1;
    // Worked out like the next number, but from ids that include those of deleted rows, so a new
    // id cannot collide with one that old records still mention.
    numbers.nextId = highestId + 1;
}

// Hands out a number that neither the old table nor a converted defect uses. It returns false,
// leaving number untouched, only when the whole range is taken.
bool CVerIndependentAmbrixProDB::TakeFreeDefectNumber(ConvertedDefectNumbers& numbers, int32_t& number) {
    // After the highest number of the table, then the lowest that no row
    // holds and no converted defect took.
    if (numbers.next <= INT32_MAX) {
        // The counter is 64 bits wide and can step past 2147483647; from then on the search from
        // below takes over.
        number = static_cast<int32_t>(numbers.next++);
        return true;
    }
    // Suppose the search stands at 1 and the table holds 1, 2 and 2147483647: it skips 1 and 2,
    // returns 3 and leaves the counter at 4. The counter never goes back, so all later searches
    // together pass over the range once.
    while (numbers.lowest <= INT32_MAX &&
           (numbers.old.count(static_cast<int32_t>(numbers.lowest)) != 0 ||
            numbers.given.count(static_cast<int32_t>(numbers.lowest)) != 0))
        ++numbers.lowest;
    if (numbers.lowest > INT32_MAX) return false;
    number = static_cast<int32_t>(numbers.lowest++);
    return true;
}

// Settles the defect number first, then the six list values. It reads cell texts and the record
// name from the current row of the defect table, so it must run while the walk still stands on the
// row the defect came from. Only a lack of free numbers makes it fail; bad list values are cleared
// with a warning.
bool CVerIndependentAmbrixProDB::CheckConvertedDefect(CDefect& defect, ConvertedDefectNumbers& numbers) {
    std::string problem;
    if (defect.m_number < 1) {
        // The number itself cannot tell an empty cell from one with unusable content, so the
        // cell's text is fetched for the message.
        const std::string cell = m_defects->CellText("DefectNum");
        problem =
            cell.empty() ? "holds no defect number" : "holds \"" + cell + "\", which is no defect number";
    } else if (const auto taken = numbers.given.find(defect.m_number); taken != numbers.given.end()) {
        // The first defect with a number keeps it and a later one is renumbered. If two rows hold
        // 12 and the highest number in the table is 40, the second becomes 41, and the warning
        // names the first.
        problem =
            "holds " + std::to_string(defect.m_number) + ", the number of " + taken->second + " as well";
    }
    if (!problem.empty()) {
        int32_t number = 0;
        // Numbers come from the whole table's reserve, so a replacement cannot take the number of
        // a row that the walk has yet to reach.
        if (!TakeFreeDefectNumber(numbers, number)) {
            const std::string text = "The field DefectNum of " + m_defects->RecordName() + " in the DEFECTS table " +
                                     problem + ", and every defect number from 1 to 2147483647 is taken: the "
                                     "defect cannot be converted.";
            LogMessage(kConvError, text.c_str());
            return false;
        }
        defect.m_number = number;
        m_defects->WarnOfCell("DefectNum", problem + ": the defect was converted with number " +
                                               std::to_string(defect.m_number) + ".");
    }
    // Entered after any replacement, so the map holds the numbers as converted. The record name
    // stored with it is what a later duplicate's warning quotes.
    numbers.given.emplace(defect.m_number, m_defects->RecordName());
    // Ties each list column to its name in messages, the code of its list and the defect member
    // that holds the value, so one loop can check all six.
    const struct {
        const char* column;
        const char* label;
        int32_t list;
        int32_t CDefect::*value;
    } lists[] = {{"idType", "type", AXFourCC("type"), &CDefect::m_type},
                 {"idPriority", "priority", AXFourCC("prio"), &CDefect::m_priority},
                 {"idProduct", "product", AXFourCC("prod"), &CDefect::m_product},
                 {"idCompon", "component", AXFourCC("comp"), &CDefect::m_component},
                 {"idSeverity", "severity", AXFourCC("sevr"), &CDefect::m_severity},
                 {"idDisposit", "disposition", AXFourCC("usta"), &CDefect::m_disposition}};
    for (const auto& list : lists) {
        // A reference into the defect, so clearing it below changes the record that will be saved.
        int32_t& value = defect.*list.value;
        // Zero means that no value was chosen and needs no check. Any other id must be among the
        // converted items of its list, so those have to be recorded before the defects are
        // converted; otherwise the value would be dropped here.
        if (value == 0 || m_convertedItems[list.list].count(value) != 0) continue;
        m_defects->WarnOfCell(list.column, "holds " + std::to_string(value) + ", which names no " +
                                               list.label + " value: the defect was converted without a " +
                                               list.label + ".");
        // Cleared only after the warning, which quotes the old value.
        value = 0;
    }
    return true;
}

// Each row is read, given an id of its own if it repeats one, checked and then saved. The number
// reserve and the map of ids live for the whole walk, since both compare a row with the ones
// before it.
bool CVerIndependentAmbrixProDB::ConvertAllDefects(CConversionAmbrixDatabase& newDb) {
    ConvertedDefectNumbers numbers;
    // Needs to come before the walk: it moves through the same table itself, and a replacement
    // number for the first row must already take account of the last.
    ReadOldDefectNumbers(numbers);
    // The row that holds each record id first (rows the walk passes over aside).
    std::map<int32_t, long> rowOfId;
    return WalkRows(
        m_defects, "Converting defect %ld of %ld",
        "Converting defects table failed due to a NULL table pointer.",
        "CVerIndependentAmbrixProDB::ConvertAllDefects", [&] {
            DATA4* data = m_defects->GetDataHandle();
            const long row = d4recNo(data);
            const int32_t id = m_defects->m_idRecord.GetLong();
            // emplace leaves an existing entry alone. For a repeated id, fresh is false and
            // first->second is still the row that held the id first.
            const auto [first, fresh] = rowOfId.emplace(id, row);
            // What hangs on a record id (events, reports, custom values, the
            // change log, source files) cannot tell two rows of that id
            // apart: it goes with the first, and a later row of the id is
            // converted on its own, under an id no row of the table has.
            m_readDefectRowOnly = !fresh;
            CDefect defect;
            const bool read = ReadDefect(defect, *this, newDb);
            // Reset before the result is tested, so a failed read cannot leave the restriction on
            // for the next row.
            m_readDefectRowOnly = false;
            if (!read) {
                LogMessage(kConvError,
                           "Converting defect failed due to an error reading a record from the database");
                return false;
            }
            if (!fresh) {
                const std::string where = "The record in row " + std::to_string(row) +
                                          " of the DEFECTS table holds record id " + std::to_string(id) +
                                          ", the record id of the record in row " + std::to_string(first->second) +
                                          " as well: ";
                // Happens when the highest id is already 2147483647. Ids have no search from below
                // as the defect numbers do.
                if (numbers.nextId > INT32_MAX) {
                    LogMessage(kConvError, (where + "no record id is left for it, and the defect cannot be "
                                                    "converted.").c_str());
                    return false;
                }
                // If rows 4 and 9 both hold id 17 and the highest id is 60, row 9 gets 61 and the
                // next repeated id would get 62.
                defect.SetRecordId(static_cast<int32_t>(numbers.nextId++));
                AddConversionLogMessage(
                    kConvWarning,
                    (where + "the defect was converted with record id " + std::to_string(defect.m_recordId) +
                     ", without the events, reported-by records, custom values, change log and source files of "
                     "record id " + std::to_string(id) + ", which went with the record in row " +
                     std::to_string(first->second) + ".")
                        .c_str(),
                    ax::platform::xbase::kErrValue, nullptr, nullptr);
            }
            // Must precede the save, because it may still change the number and clear list values.
            if (!CheckConvertedDefect(defect, numbers)) return false;
            // A record id of -1 from the save means that the defect was not written; the row then
            // counts as failed.
            return newDb.SaveDefectRecord(&defect, false) != -1;
        });
}

// Tasks need no step between reading and saving: ReadTask fills a fresh object for each row, and
// that object is written as it stands.
bool CVerIndependentAmbrixProDB::ConvertAllTasks(CConversionAmbrixDatabase& newDb) {
    return WalkRows(m_task, "Converting task %ld of %ld",
                    "Converting workbook task table failed due to a NULL table pointer.",
                    "CVerIndependentAmbrixProDB::ConvertAllTasks", [&] {
                        CTask task;
                        if (!ReadTask(task)) {
                            LogMessage(kConvError,
                                       "Converting task failed due to an error reading a record from the database");
                            return false;
                        }
                        return newDb.SaveTaskRecord(&task) != -1;
                    });
}

// Works like the task step, with a fresh object per row, so no value carries over from the row
// before.
bool CVerIndependentAmbrixProDB::ConvertAllSystemConfigurations(CConversionAmbrixDatabase& newDb) {
    return WalkRows(m_sysConf, "Converting test configuration %ld of %ld",
                    "Converting test configuration table failed due to a NULL table pointer.",
                    "CVerIndependentAmbrixProDB::ConvertAllSystemConfigurations", [&] {
                        CSystem configuration;
                        if (!ReadSystemConfiguration(configuration)) {
                            LogMessage(kConvError, "Converting test configuration failed due to an error reading a "
                                                   "record from the database");
                            return false;
                        }
                        return newDb.SaveTestConfigRecord(&configuration) != -1;
                    });
}

// ---------------------------------------------------------------- filters

bool CVerIndependentAmbrixProDB::ConvertAllFilters(CConversionAmbrixDatabase& newDb) {
    // Installed ahead of the walk, so that it is in place when the first filter is read.
    InstallDefectRestrictionFactory();
    return WalkRows(m_filter, "Converting defect filter %ld of %ld",
                    "Converting defect filter table failed due to a NULL table pointer.",
                    "CVerIndependentAmbrixProDB::ConvertAllFilters", [&] {
                        CDefectFilter filter;
                        if (!ReadFilter(filter)) {
                            LogMessage(kConvError, "Converting defect filter failed due to an error reading a record "
                                                   "from the database");
                            return false;
                        }
                        // Adds the display lines to the filter that ReadFilter has just filled, so
                        // the order is fixed. Both reads must succeed before anything is saved; a
                        // filter without its lines is not written.
                        if (!ReadFilterDisplayLines(filter)) {
                            LogMessage(kConvError, "Converting defect filter display line failed due to an error "
                                                   "reading a record from the database");
                            return false;
                        }
                        return newDb.SaveFilterRecord(&filter) != -1;
                    });
}

// ---------------------------------------------------------------- reports

bool CVerIndependentAmbrixProDB::ConvertAllDetailReports(CConversionAmbrixDatabase& newDb) {
    // Once a row failed, the later rows are read for the progress only.
    bool failed = false;
    bool walked = WalkRows(m_rpDetl, "Converting detail report %ld of %ld",
                           "Converting detail report table failed due to a NULL table pointer.",
                           "CVerIndependentAmbrixProDB::ConvertAllDetailReports", [&] {
                               if (failed) return false;
                               CDetailReport report;
                               if (!ReadDetailReport(report)) {
                                   LogMessage(kConvError, "Converting detail report failed due to an error reading a "
                                                          "record from the database");
                                   failed = true;
                                   return false;
                               }
                               // Only reports on defects have their sorting converted; for other
                               // record types it stays as read. A sorting that cannot be converted
                               // fails the report before it is saved.
                               if (report.m_recordType == kReportRecordDefect &&
                                   !ConvertReportSorting(report.m_sorting)) {
                                   failed = true;
                                   return false;
                               }
                               // A failed save sets the flag too, so no later report is written
                               // after it. Reports saved earlier in the walk are not taken back
                               // here.
                               if (newDb.SaveReportRecord(&report) == -1) failed = true;
                               return !failed;
                           });
    return walked && !failed;
}

bool CVerIndependentAmbrixProDB::ConvertAllDistribReports(CConversionAmbrixDatabase& newDb) {
    return WalkRows(m_rpDist, "Converting distribution report %ld of %ld",
                    "Converting distribution report table failed due to a NULL table pointer.",
                    "CVerIndependentAmbrixProDB::ConvertAllDistribReports", [&] {
                        CDistribReport report;
                        if (!ReadDistributionReport(report)) {
                            LogMessage(kConvError, "Converting distribution report failed due to an error reading a "
                                                   "record from the database");
                            return false;
                        }
                        // The charts have to be loaded before the conversion below, which rewrites
                        // the field numbers inside them.
                        if (!ReadReportCharts(report)) {
                            LogMessage(kConvError,
                                       "Converting distribution report failed because its charts could not be read");
                            return false;
                        }
                        if (!ConvertDistribReportAction(report)) {
                            LogMessage(kConvError,
                                       "Converting distribution report failed due to an invalid sorting value.");
                            return false;
                        }
                        return newDb.SaveReportRecord(&report) != -1;
                    });
}

bool CVerIndependentAmbrixProDB::ConvertAllListReports(CConversionAmbrixDatabase& newDb) {
    return WalkRows(m_rpList, "Converting list report %ld of %ld",
                    "Converting list report table failed due to a NULL table pointer.",
                    "CVerIndependentAmbrixProDB::ConvertAllListReports", [&] {
                        CListReport report;
                        // The order counts: the report, then its column formats, then the
                        // conversion that works on both. The first step to fail skips the rest,
                        // and one message serves for all three.
                        if (!ReadListReport(report) || !ReadReportFormat(report) || !ConvertListReport(report)) {
                            LogMessage(kConvError, "Converting list report failed due to an error reading a record "
                                                   "from the database");
                            return false;
                        }
                        return newDb.SaveReportRecord(&report) != -1;
                    });
}

bool CVerIndependentAmbrixProDB::ConvertAllTrendReports(CConversionAmbrixDatabase& newDb) {
    return WalkRows(m_rpTrend, "Converting trend report %ld of %ld",
                    "Converting trend report table failed due to a NULL table pointer.",
                    "CVerIndependentAmbrixProDB::ConvertAllTrendReports", [&] {
                        CTrendReport report;
                        if (!ReadTrendReport(report)) {
                            LogMessage(kConvError, "Converting trend report failed due to an error reading a record "
                                                   "from the database");
                            return false;
                        }
                        // As with the distribution reports, the charts must be loaded before
                        // ConvertTrendReport translates their fields and values.
                        if (!ReadReportCharts(report)) {
                            LogMessage(kConvError,
                                       "Converting trend report failed because its charts could not be read");
                            return false;
                        }
                        // This fails only when an exception is caught inside; fields or states
                        // without a counterpart become 0 and the report is still saved.
                        if (!ConvertTrendReport(report)) {
                            LogMessage(kConvError, "Converting trend report failed because it could not be "
                                                   "converted to the current format");
                            return false;
                        }
                        return newDb.SaveReportRecord(&report) != -1;
                    });
}

namespace {

// A converted field number, or 0 when the current numbering has none.
int32_t FieldOrZero(const CVerIndependentAmbrixProDB& driver, int32_t oldField) {
    int32_t converted = 0;
    // Callers put 0 in the record for a field without a counterpart, so the record itself survives
    // the loss of the field.
    return driver.ConvertFieldId(oldField, converted) ? converted : 0;
}

// The field columns of a list: each converted; a column without a current
// counterpart is dropped, since a column of no field shows nothing.
void ConvertFieldColumns(const CVerIndependentAmbrixProDB& driver, CAdvDynamicArray& columns) {
    // The result is built in a second array because dropping entries from the one being read would
    // shift the positions still to come.
    CAdvDynamicArray converted;
    for (int32_t i = 1; i <= columns.GetCount(); ++i) {
        int32_t field = 0;
        if (driver.ConvertFieldId(columns.GetValueAt(i), field)) converted.AppendValue(field);
    }
    // The remaining columns keep their order. If no column has a counterpart, the list ends up
    // empty.
    columns.CopyFrom(converted);
}

}  // namespace

// Translates the report in place from old codes to current field numbers. It must run once only on
// a freshly read report, because a second run would take the new field numbers for old codes.
bool CVerIndependentAmbrixProDB::ConvertDistribReportAction(CDistribReport& report) {
    try {
        // Reports of other versions stay as they are, and that counts as success.
        if (m_version < 2 || m_version > 5) return true;
        // Axis and chart fields are translated for version 5 only; the grouping, counted field and
        // sorting below are translated for versions 2 to 5.
        if (m_version == 5) {
            report.m_xAxisField = FieldOrZero(*this, report.m_xAxisField);
            report.m_yAxisField = FieldOrZero(*this, report.m_yAxisField);
            for (int32_t i = 1; i <= report.m_charts.GetCount(); ++i) {
                CReportChart* chart = report.m_charts.GetChart(i);
                if (chart == nullptr) continue;
                chart->m_dataFieldId = FieldOrZero(*this, chart->m_dataFieldId);
                CAdvDynamicArray& values = chart->m_dataProviders;
                for (int32_t v = 1; v <= values.GetCount(); ++v) {
                    const int32_t value = values.GetValueAt(v);
                    // Only values below 400 are treated as field numbers: 399 is translated, 400
                    // stays as it is.
                    if (value < 400) {
                        const int32_t converted = FieldOrZero(*this, value);
                        values.SetItems(1, v, &converted, sizeof converted);
                    }
                }
            }
        }
        // The old grouping code and the old counted-field code became field numbers.
        static const int32_t kGrouping[] = {0, 9, 101, 17, 23, 41, 80};
        // Code 3, for example, looks up old field 17 and stores its current number. Codes outside
        // 1 to 6 become 0.
        const int32_t grouping = report.m_userAction;
        // Code 2 gets 101 directly, without going through ConvertFieldId.
        if (grouping == 2)
            report.m_userAction = 101;
        else if (grouping >= 1 && grouping <= 6)
            report.m_userAction = FieldOrZero(*this, kGrouping[grouping]);
        else
            report.m_userAction = 0;
        static const int32_t kCounted[] = {0, 6, 4, 5, 3, 7, 13, 24, 43, 42, 33};
        const int32_t counted = report.m_reportByField;
        // The range test comes before the lookup and keeps the index inside the table. Code 4
        // selects old field 3, while 0 or 11 gives 0.
        report.m_reportByField = counted >= 1 && counted <= 10 ? FieldOrZero(*this, kCounted[counted]) : 0;
        ConvertReportSorting(report.m_sorting);
        return true;
    } catch (...) {
        CatchAllLog(kConvError, "CVerIndependentAmbrixProDB::ConvertDistribReportAction");
        return false;
    }
}

bool CVerIndependentAmbrixProDB::ConvertListReport(CListReport& report) {
    try {
        // Only defect reports hold field numbers to translate here; reports on other records and
        // from other versions pass unchanged.
        if (m_version < 2 || m_version > 5 || report.m_recordType != kReportRecordDefect) return true;
        if (m_version == 5) {
            // A format without a counterpart stays in the list with field 0, so the others keep
            // their positions. Formats that already have field 0 are skipped.
            for (int32_t i = 1; i <= report.m_columnFormats.GetCount(); ++i)
                if (CReportColumnFormat* format = report.m_columnFormats.GetFormat(i);
                    format != nullptr && format->m_fieldId != 0)
                    format->m_fieldId = FieldOrZero(*this, format->m_fieldId);
        }
        ConvertFieldColumns(*this, report.m_columns);
        ConvertReportSorting(report.m_sorting);
        return true;
    } catch (...) {
        CatchAllLog(kConvError, "CVerIndependentAmbrixProDB::ConvertListReport");
        return false;
    }
}

bool CVerIndependentAmbrixProDB::ConvertTrendReport(CTrendReport& report) {
    try {
        if (m_version < 2 || m_version > 5) return true;
        if (m_version == 5) {
            for (int32_t i = 1; i <= report.m_charts.GetCount(); ++i) {
                CReportChart* chart = report.m_charts.GetChart(i);
                if (chart == nullptr) continue;
                // Kept before the field is overwritten, since the old number decides below how the
                // chart's values are translated.
                const int32_t oldField = chart->m_dataFieldId;
                chart->m_dataFieldId = FieldOrZero(*this, oldField);
                CAdvDynamicArray& values = chart->m_dataProviders;
                for (int32_t v = 1; v <= values.GetCount(); ++v) {
                    const int32_t value = values.GetValueAt(v);
                    // Values of fields not singled out below are written back unchanged.
                    int32_t converted = value;
                    if (oldField == 6) {
                        // An old status without a current state counts as no state.
                        if (!GetStateIdForOldStatus(value, converted) && value != 91) converted = 0;
                    } else if (oldField == kFieldFixedResolution || oldField == kFieldResolution) {
                        // The item lookup is given the old field number, not the one already
                        // stored in the chart.
                        converted = ConvertFieldItemId(oldField, value);
                    }
                    values.SetItems(1, v, &converted, sizeof converted);
                }
            }
        }
        // The entry at index 0 only fills the place, so that codes 1 to 6 can be used as indexes
        // directly.
        static const int32_t kStates[] = {-1, kDefStateOpen, kDefStateFixed, kDefStateClosedVerified, kDefStateOpenVerifyFailed,
                                          kDefStateClosed, kDefStateOpenReopened};
        const int32_t code = report.m_eventToReport;
        int32_t state = 0;
        // The range test stands first so that kStates is not read outside its bounds. Code 3, for
        // example, asks for the id of kDefStateClosedVerified; a code out of range or a state that
        // is not found gives 0.
        if (code < 1 || code > 6 || !GetStateId(kStates[code], state)) state = 0;
        report.m_eventToReport = state;
        // The table has 44 entries, index 0 being a filler, which matches the upper limit of 43 in
        // the test below. Index 14 selects old field 9 and index 43 old field 34. An added entry
        // needs that limit raised as well.
        static const int32_t kTrendFields[] = {0,  4,  5,  6,  43, 3,  24, 33, 28, 45, 88, 51, 52, 53, 9,
                                               44, 12, 11, 13, 15, 48, 30, 38, 17, 18, 85, 7,  20, 21, 74,
                                               83, 23, 49, 67, 77, 84, 69, 71, 72, 41, 42, 80, 35, 34};
        const int32_t index = report.m_secondField;
        report.m_secondField = index >= 1 && index <= 43 ? FieldOrZero(*this, kTrendFields[index]) : 0;
        return true;
    } catch (...) {
        CatchAllLog(kConvError, "CVerIndependentAmbrixProDB::ConvertTrendReport");
        return false;
    }
}

// ---------------------------------------------------------------- relationships, project paths, labels

bool CVerIndependentAmbrixProDB::ConvertFieldRelationshipRecord(CRelationalFieldRecord* relationship) {
    if (relationship == nullptr) {
        LogMessage(kConvError, "Converting field relationships failed due to a NULL pointer.");
        return false;
    }
    if (m_version >= 2 && m_version <= 5) {
        // Both ends are converted into locals first, so a relationship that is refused keeps both
        // of its old numbers and is never left half translated.
        int32_t parent = 0;
        int32_t child = 0;
        // A relationship of a field that the current format lacks cannot be kept.
        if (!ConvertFieldId(relationship->m_parentFieldId, parent) ||
            !ConvertFieldId(relationship->m_childFieldId, child)) {
            // Logged as a warning and not as an error: the loss comes from a difference between
            // the formats, not from a failed read.
            LogMessage(kConvWarning, "A field relationship names a field that no longer exists and was not converted.");
            return false;
        }
        relationship->m_parentFieldId = parent;
        relationship->m_childFieldId = child;
    }
    return true;
}

// The relationships are read as a whole and saved with one call, so a failed read writes nothing.
bool CVerIndependentAmbrixProDB::ConvertAllFieldRelationships(CConversionAmbrixDatabase& newDb) {
    SetConversionProgressText("Converting field relationships");
    CRelationalFieldRecordList relationships;
    if (!ReadFieldRelationships(relationships)) return false;
    if (!newDb.SaveFieldRelationshipList(&relationships)) {
        LogMessage(kConvError, "Converting field relationships failed due to an error writing to the database");
        return false;
    }
    return true;
}

// Follows the same pattern as the field relationships: one list, read completely before it is
// saved. A failed read returns without a message of its own at this level.
bool CVerIndependentAmbrixProDB::ConvertAllSCCIProjects(CConversionAmbrixDatabase& newDb) {
    SetConversionProgressText("Converting SCCI project paths");
    SCCIProjectPathRecordList paths;
    if (!ReadSCCIProjectPaths(paths)) return false;
    if (!newDb.SaveSCCIProjectPathList(&paths)) {
        LogMessage(kConvError, "Converting SCCI project paths failed due to an error writing to the database");
        return false;
    }
    return true;
}

bool CVerIndependentAmbrixProDB::ConvertAllFieldLabels(CConversionAmbrixDatabase& newDb) {
    SetConversionProgressText("Converting renameable field labels");
    bool ok = true;
    CFieldDisplayNameList names;
    // The names come from the new database, not the old one, so it must already hold its labels
    // when this step runs. A failed read is remembered in ok and the step goes on, but its final
    // result is then false.
    if (!newDb.ReadAllFieldDisplayNamesIntoList(&names)) {
        LogMessage(kConvError, "Converting renameable field labels failed due to an error reading from the database");
        ok = false;
    }
    // The labels as they stood, so that long labels that quote them follow the change.
    CFieldDisplayNameLookupList former;
    // Has to be built before ConvertFieldDisplayNames, which changes the same list; afterwards the
    // former labels could no longer be taken from it.
    BuildTermList(&names, former);
    if (!ConvertFieldDisplayNames(names)) {
        LogMessage(kConvError,
                   "Converting renameable field labels failed due to an error setting values for new fields");
        return false;
    }
    // Receives both the former and the changed labels, which is why the former list must live
    // until this call.
    if (!newDb.SaveFieldDisplayNameRecord(&former, &names)) {
        LogMessage(kConvError, "Converting renameable field labels failed due to an error writing to the database");
        return false;
    }
    // Reached after a successful save, yet still false if the names could not all be read at the
    // start.
    return ok;
}
