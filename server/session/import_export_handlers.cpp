/*
 * Carries project records out to files or lists and takes them in from an XML file or from single
 * delimited lines. The export writes what the session may see to a temporary file, and the
 * record-list request returns chosen columns as rows. The XML and defect-line imports hold the
 * record locks of the value lists they may extend until they return, and store through the
 * session's CAXImportStore. In a defect line, unknown list values and persons are provisional ids
 * inside DefectLine until one call stores them together with the defect. The handlers give up the
 * session's read lock before they store.
 */
#include "server/session/import_export_handlers.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "foundation/values/ax_delimited_line.h"
#include "messages/ax_import_export_messages.h"
#include "model/custom_value.h"
#include "model/defect.h"
#include "model/event.h"
#include "model/field_definition.h"
#include "model/field_item_name.h"
#include "model/lookup.h"
#include "model/record_kinds.h"
#include "model/record_list.h"
#include "model/record_value_check.h"
#include "model/reported_by.h"
#include "model/user.h"
#include "model/workflow.h"
#include "server/cache/ambrix_db_cache.h"
#include "server/runtime/error_log.h"
#include "server/services/xml/ax_xml_import.h"
#include "server/services/xml/ax_xml_output.h"
#include "server/session/handler_frame.h"
#include "server/session/record_save_checks.h"
#include "server/session/report_handlers.h"
#include "server/session/server_context.h"
#include "server/session/session_import_store.h"
#include "server/session/user_session.h"

namespace {

using handler_frame::Busy;

// Returns nothing, so that a handler's body can leave with "return Fail(...)" in one statement. A
// later call replaces the status and text of an earlier one.
void Fail(CAXRequestResponse& response, const char* text, uint8_t status = CAXUserSession::kStatusProcessingError) {
    response.SetStatus(status);
    response.SetMessageText(text);
}

// Replaces the label tokens of a text with the project's labels.
void Labelled(CAXUserSession& session, CAXRequestResponse& response, const char* text) {
    // Without a cache, or when the lookup cannot be refreshed, the text goes out with its tokens,
    // such as %DFUS_L%, still in it: the refusal itself is not lost. The status is always the
    // processing error.
    CAXString line(text);
    if (CAmbrixDbCache* cache = session.GetAmbrixDbCache())
        if (session.RefreshLookup(cache)) session.GetLookup().ReplaceTerms(line);
    Fail(response, line.GetCString());
}

// ------------------------------------------------------------------ delimited lines

// The fields of a received record, cut as the client's preview cuts them,
// each trimmed and unquoted.
std::vector<std::string> SplitLine(const CAXString& line, char separator, int32_t quoteMode) {
    CDelimitedLineSplitter splitter;
    splitter.SetSeparator(separator);
    splitter.SetLine(line.GetCString(), static_cast<size_t>(line.GetLength()), quoteMode);
    std::vector<std::string> fields = splitter.Fields();
    // Only the low 16 bits of quoteMode decide whether a field is unquoted, so 0x10000 counts as
    // no quoting here, while the splitter is given the whole value.
    for (std::string& field : fields) field = ImportFieldText(field, static_cast<int16_t>(quoteMode & 0xFFFF) != 0);
    return fields;
}

// A person's name as a line gives it: "Last, First" or "First Last". False
// for an empty text or "Unknown".
bool SplitFullName(const std::string& text, CAXString& first, CAXString& last) {
    size_t start = text.find_first_not_of(' ');
    if (start == std::string::npos) return false;
    const std::string name = text.substr(start);
    // Leading blanks are already gone at this point, so "  unknown" is caught as well, in any mix
    // of case. Both names are left as the caller passed them.
    if (strcasecmp(name.c_str(), "Unknown") == 0) return false;
    const size_t comma = name.find(',');
    // With a comma the last name comes first: "Able, Ann" has its comma at 4, which gives "Able",
    // and the first name starts at the next character that is no blank, "Ann". "Able," gives an
    // empty first name.
    if (comma != std::string::npos) {
        const size_t end = name.find_first_of(" ,");
        last = CAXString(name.substr(0, std::min(end, comma)).c_str());
        const size_t after = name.find_first_not_of(' ', comma + 1);
        first = CAXString(after == std::string::npos ? "" : name.substr(after).c_str());
    } else {
        // Without a comma the first word is the first name and all the rest the last name: "Ann
        // van Dyke" gives "Ann" and "van Dyke". A single word leaves the last name empty.
        const size_t blank = name.find(' ');
        first = CAXString(name.substr(0, blank).c_str());
        const size_t after = blank == std::string::npos ? std::string::npos : name.find_first_not_of(' ', blank);
        last = CAXString(after == std::string::npos ? "" : name.substr(after).c_str());
    }
    first.Truncate(32);
    last.Truncate(32);
    // One of the two names is enough. A text such as "," leaves both empty and so names nobody.
    return !first.IsEmpty() || !last.IsEmpty();
}

// Cleaning of a text: line breaks and tabs become blanks, then trimmed.
CAXString Cleaned(const std::string& text) {
    CAXString out(text.c_str());
    // A carriage return with its line feed becomes one character first, so that "a\r\nb" ends as
    // "a b" with one blank instead of two. The trim comes last because breaks at either end have
    // turned into blanks by then.
    out.Replace("\r\n", "\r");
    out.ReplaceChar('\r', ' ');
    out.ReplaceChar('\n', ' ');
    out.ReplaceChar('\t', ' ');
    out.Trim();
    return out;
}

// Keeps the line breaks that Cleaned would turn into blanks, and only brings them to one form. It
// serves the long texts, such as the description and the steps.
CAXString LineEnds(const std::string& text) {
    CAXString out(text.c_str());
    out.NormalizeLineEnds();
    return out;
}

// Ends the line with a numbered failure, which HandleImportDefect turns into a text through
// ImportErrorMessage. Code 1 stands for a cache that could not be read or a copy that could not be
// made; it has no text of its own and falls to the general one.
struct ImportError {
    int32_t code;
};
// A value of the line that its field cannot hold: the line is refused with the text.
struct ImportRefusal {
    // Goes through Labelled before it is sent, so it may contain label tokens.
    std::string text;
};

// A defect number as a line gives it: digits only, from 1 to the highest
// number. False for anything else (a sign, letters after the digits, a
// number out of range).
bool ParseDefectNumber(const std::string& text, int32_t& number) {
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    // Leading zeros do not count towards the ten digits: "0000000000042" gives 42, while "000" has
    // no other digit and is refused. The digit limit keeps std::stoll within its range, so the
    // comparison with the highest number is made on a true value. The caller's number is written
    // only on success.
    const size_t first = text.find_first_not_of('0');
    if (first == std::string::npos || text.size() - first > 10) return false;
    const int64_t value = std::stoll(text.substr(first));
    if (value < 1 || value > kHighestDefectNumber) return false;
    number = static_cast<int32_t>(value);
    return true;
}

// Texts for ImportError codes; Import also uses 5 and 7 for results of the final save. Several
// contain label tokens, so callers pass them through Labelled.
const char* ImportErrorMessage(int32_t code) {
    switch (code) {
        case 4: return "Failed to create new item.";
        case 5: return "Invalid user record.";
        case 7: return "%DFUS_L% number is already in database.";
        case 8: return "Custom field not found.";
        case 9: return "Invalid custom field type.";
        case 10: return "Failed to add custom field object.";
        case 11: return "Failed to add an event to the %DFLS_L%. Possible invalid event.";
        default: return "General server error.";
    }
}

// One defect from the columns of a text line. The list values, custom list
// values and users the line names but the project lacks are made only once
// the whole line has passed the checks of a save: until then they stand in
// the defect as provisional ids, so that a refused line changes nothing.
class DefectLine {
public:
    // Keeps references only, so session, cache and store must outlive the object. The lookup has
    // to be refreshed before this point, as HandleImportDefect does. One object serves one line:
    // its pending items and users are not cleared between lines.
    DefectLine(CAXUserSession& session, CAmbrixDbCache& cache, CAXImportStore& store)
        : m_session(session), m_cache(cache), m_store(store), m_lookup(session.GetLookup()) {}

    // Gives the id of the list item with this name, 0 for a blank text, or a provisional id when
    // the list lacks the name. The text is cut and trimmed before the comparison, so that the name
    // searched for is also the name that would be made.
    int32_t ListValue(int32_t code, const std::string& text) {
        CAXString name(text.c_str());
        name.Truncate(255);
        name.Trim();
        if (name.IsEmpty()) return 0;
        {
            CNVDbCacheLock read(&m_cache);
            if (!read.ObtainReadLock()) throw ImportError{1};
            CFieldItemNameList* items = nullptr;
            m_cache.GetFieldItemList(items, code);
            for (int32_t i = 1; items != nullptr && i <= items->GetCount(); ++i) {
                const auto* item = dynamic_cast<const CFieldItemName*>(items->GetItem(i));
                // Deleted items are passed over, so a name that exists only as a deleted item is
                // treated as new.
                if (item != nullptr && !item->IsDeleted() && item->m_Descriptor.Compare(name) == 0)
                    return item->GetRecordId();
            }
        }
        return PendingItem(code, 0, name);
    }

    // 0 when the text names nobody.
    int32_t UserByName(const std::string& text) {
        CAXString first, last;
        if (!SplitFullName(text, first, last)) return 0;
        int32_t id = 0;
        // A false return is a failed search and ends the line; a search that found nobody returns
        // true and leaves id at 0. Only then does the person become a pending user.
        if (!m_cache.AttemptToFindUserIdByNameOrEmail(first, last, nullptr, id)) throw ImportError{1};
        if (id != 0) return id;
        // One person as the project's users would match it: case ignored.
        for (const Pending& user : m_users)
            if (user.first.Compare(first, true) == 0 && user.name.Compare(last, true) == 0)
                return user.provisionalId;
        // The last name goes into the name member and the first name into first, as Import expects
        // when it makes the CUser. The provisional id is worked out before the vector grows, so
        // this entry is not counted in it.
        m_users.push_back({0, 0, last, first, NextProvisionalId()});
        return m_users.back().provisionalId;
    }

    // Turns the text into the form a custom field stores. Text fields are cut to their limit,
    // check boxes and dates must be readable or the line is refused, and other types are taken as
    // list values whose item id is stored as text.
    CAXString CustomValue(const CAXFieldDefinition& field, const std::string& text) {
        CAXString value(text.c_str());
        switch (field.m_FieldType) {
            case 2:
            case 5:
                if (!(field.m_FieldOpts < 3 || field.m_FieldOpts == 6)) throw ImportError{9};
                value.Truncate(field.TextLimit());
                return value;
            case 3: {
                CAXString letter;
                if (!ReadCheckBoxText(value, letter))
                    throw ImportRefusal{field.ValueRefusalText(CAXString(text.substr(0, 40).c_str()),
                                                               FieldValueFault::kNotACheckBox)};
                return letter;
            }
            case 4: {
                CNVDateTime date;
                CAXString stamp;
                bool ok = field.m_FieldOpts == 3 ? date.ParseVariant(text.c_str())
                                                 : date.ParseLocale(0, text.c_str());
                // A time without a day names no date: it would stand on the
                // day times count from (30 Dec 1899).
                CNVDateTime timeOnly;
                // The text counts as a mere time when it also parses as time only and both results
                // fall on the same day; "10:30" is such a text. One that fails this second parse
                // keeps its first result.
                if (ok && timeOnly.ParseLocale(CNVBaseDateTime::kParseTimeOnly, text.c_str()) &&
                    date.GetYear() == timeOnly.GetYear() && date.GetMonth() == timeOnly.GetMonth() &&
                    date.GetDay() == timeOnly.GetDay())
                    ok = false;
                if (!ok)
                    throw ImportRefusal{field.ValueRefusalText(CAXString(text.substr(0, 40).c_str()),
                                                               FieldValueFault::kNotADate)};
                // A date field keeps the day alone.
                field.StoredDateStamp(date, stamp);
                return stamp;
            }
            default: {
                if (field.m_MaxSize > 0) value.Truncate(field.m_MaxSize);
                value.Trim();
                int32_t id = 0;
                if (field.m_valueList != nullptr)
                    for (int32_t i = 1; i <= field.m_valueList->GetCount() && id == 0; ++i) {
                        const auto* item = dynamic_cast<const CFieldItemName*>(field.m_valueList->GetItem(i));
                        if (item != nullptr && !item->IsDeleted() && item->m_Descriptor.Compare(value) == 0)
                            id = item->GetRecordId();
                    }
                if (id == 0) {
                    // Code 0 marks a custom list, and the key packs the field's owner and its
                    // number: entity 2 and field 301 give 2 * 65536 + 301 = 131373, while entity 0
                    // leaves just the field number.
                    id = PendingItem(0, field.m_EntityRID * 65536 + field.m_FieldID, value);
                    // The stored value is only a number in text form, so a provisional id looks
                    // like any real one. This set tells the store which fields still need theirs
                    // replaced.
                    m_pendingValueFields.insert(field.GetRecordId());
                }
                CAXString stored;
                stored.SetInt(id);
                return stored;
            }
        }
    }

    // The whole line; the response's text and status when it fails.
    void Import(const std::vector<int32_t>& mapping, const std::vector<std::string>& fields, bool versionList,
                CAXRequestResponse& response) {
        // Columns and fields are paired by position, and what one side has beyond the other is
        // ignored: three mapped columns and two fields use the first two.
        const size_t count = std::min(mapping.size(), fields.size());
        int32_t number = 0;
        // The number is checked in a pass of its own before the defect is built, so that an
        // unusable or taken number refuses the line before any other column is read. When two
        // columns carry a number, both are checked and the last one is kept.
        for (size_t n = 0; n < count; ++n) {
            if (mapping[n] != 1 || fields[n].empty()) continue;
            if (!ParseDefectNumber(fields[n], number)) {
                std::string shown = fields[n].substr(0, 40);
                if (fields[n].size() > shown.size()) shown += "...";
                Labelled(m_session, response,
                         ("The %DFUS_L% number \"" + shown + "\" is not a whole number from 1 to " +
                          std::to_string(kHighestDefectNumber) + ".")
                             .c_str());
                return;
            }
            bool exists = false;
            if (!m_cache.DoesDefectNumberExist(number, exists)) throw ImportError{1};
            if (exists) throw ImportError{7};
        }
        CDefect defect;
        defect.ApplyNewDefectDefaults(&m_lookup, m_session.GetUserRecordId(), false, &m_cache.GetWorkflow());
        auto record = std::make_unique<CReportedByRecord>();
        defect.m_enteredBy = m_session.GetUserRecordId();
        defect.m_dateEntered = CNVDate(1);
        defect.m_addLocation = 5;
        // The first flag says that the line has something that makes it a defect, the second that
        // the reported-by record holds something worth adding. List values and persons do not set
        // the first: a line with just a product and a priority is refused further down.
        bool content = false, recordContent = false;
        int32_t foundBy = 0, enteredBy = 0;
        for (size_t n = 0; n < count; ++n) {
            const int32_t field = mapping[n];
            const std::string& text = fields[n];
            // An unmapped column or an empty field changes nothing, so the defaults applied above
            // stay in force.
            if (field <= 0 || text.empty()) continue;
            switch (field) {
                case 1:
                    defect.m_number = number;
                    content = true;
                    break;
                case 2: {
                    CAXString summary = Cleaned(text.substr(0, 255));
                    if (!summary.IsEmpty()) defect.m_summary = summary;
                    content = true;
                    break;
                }
                case 3: defect.SetProduct(ListValue(AXFourCC("prod"), text)); break;
                case 4: defect.SetType(ListValue(AXFourCC("type"), text)); break;
                case 5: defect.SetPriority(ListValue(AXFourCC("prio"), text)); break;
                case 8:
                    ReadDate(text, 8, "Date Found", record->m_dateFound);
                    recordContent = true;
                    break;
                // The finder waits in a local until the content check has passed, because a
                // person's name alone does not make a defect.
                case 9: foundBy = UserByName(text); break;
                case 11:
                    record->m_reproducedId = ListValue(AXFourCC("rpro"), text);
                    recordContent = true;
                    break;
                case 12: {
                    CAXString version(text.c_str());
                    version.Trim();
                    version.Truncate(32);
                    // Called for its effect alone: an unknown version becomes a pending list item.
                    // The returned id is dropped, since the record keeps the version as text.
                    if (versionList) ListValue(AXFourCC("vrsn"), version.GetCString());
                    record->m_versionFound = version;
                    content = recordContent = true;
                    break;
                }
                case 24: defect.SetComponent(ListValue(AXFourCC("comp"), text)); break;
                case 25:
                    defect.m_reference = text.substr(0, 255).c_str();
                    content = true;
                    break;
                case 27: ReadDate(text, 27, "Date Entered", defect.m_dateEntered); break;
                case 28: enteredBy = UserByName(text); break;
                case 33: defect.SetSeverity(ListValue(AXFourCC("sevr"), text)); break;
                case 43: defect.SetDisposition(ListValue(AXFourCC("usta"), text)); break;
                case 51:
                    // A text that names nobody leaves the creator as it was.
                    if (const int32_t id = UserByName(text)) defect.m_createdBy = id;
                    break;
                case 54:
                    record->m_description = LineEnds(text);
                    content = recordContent = true;
                    break;
                case 55: defect.SetWorkaround(LineEnds(text)); break;
                case 58:
                    record->m_steps = LineEnds(text);
                    content = recordContent = true;
                    break;
                case 64:
                    record->m_otherHwSw = LineEnds(text);
                    content = recordContent = true;
                    break;
                default: OtherField(defect, field, text); break;
            }
        }
        // A line without a summary, description or other content of a defect
        // is refused as one without a summary: none goes by unnamed.
        if (!content) {
            Labelled(m_session, response, "%SUMM_L% or %DESC_L% not set");
            return;
        }
        if (foundBy != 0) {
            record->m_foundBy = foundBy;
            recordContent = true;
        }
        if (enteredBy != 0) defect.m_enteredBy = enteredBy;
        // The record is added when the line filled it or when the defaults gave the defect none,
        // so that a reported-by record is there for the steps below. Release hands the record to
        // the defect; in the other case the unique_ptr deletes it.
        if (recordContent || defect.m_reportedBy.GetCount() == 0) defect.AddReportedBy(record.release(), true);
        // A missing summary is made from the first record's description: its line breaks become
        // blanks and it is cut to 125 characters.
        if (defect.m_summary.IsEmpty() && defect.m_reportedBy.GetCount() > 0) {
            CAXString summary = Cleaned(defect.m_reportedBy.GetRecord(1)->m_description.GetCString());
            summary.Truncate(125);
            defect.m_summary = summary;
        }
        // Catches lines that have content but nothing to name the defect by. One with only the
        // steps passes the first check, has no description to draw on, and is refused here.
        if (defect.m_summary.IsEmpty()) {
            Labelled(m_session, response, "%SUMM_L% or %DESC_L% not set");
            return;
        }
        // Comes after all columns, because they may have added events, and before Allowed, so that
        // the checks see the defect in the state it would be saved with.
        defect.UpdateWorkflowState(m_cache.GetWorkflow());
        // The checks first, with what is yet to be made counted as there.
        if (!Allowed(defect, response)) return;
        // The values and persons the line names and the defect are stored
        // as one change: all of them, or (a refusal, a failing disk, a kill)
        // none; of them only those the defect names (a column mapped twice
        // names one).
        CImportedDefectLine whole;
        // The provisional ids travel with the values and persons, because the copied defect still
        // refers to them by these numbers.
        for (const Pending& item : m_items)
            whole.values.push_back({item.code, item.fieldKey, item.name, item.provisionalId});
        for (const Pending& pending : m_users) {
            auto user = std::make_unique<CUser>();
            user->FirstName = pending.first;
            user->LastName = pending.name;
            whole.people.push_back({std::move(user), pending.provisionalId});
        }
        whole.defect.reset(static_cast<CDefect*>(defect.Clone()));
        if (!whole.defect) throw ImportError{1};
        whole.pendingValueFields = m_pendingValueFields;
        int32_t id = 0;
        const int32_t result = m_store.SaveDefectLine(whole, id);
        if (result == 0) return;
        // Nearly all failures with a text from NotStoredText end in this branch. kCacheSaveFailed
        // is kept out of it on purpose and goes on to the branches below. Whichever is taken, the
        // status is the processing error and only the text differs.
        if (const char* notStored = NotStoredText(result); notStored != nullptr && result != kCacheSaveFailed)
            Labelled(m_session, response, notStored);
        else if (result == kImportSaveRefused || result == kCacheSaveNumbersOutOfRange)
            Labelled(m_session, response, m_store.SaveErrorText(result).c_str());
        else if (result == kCacheSaveNumberInUse)
            Labelled(m_session, response, ImportErrorMessage(7));
        else if (result == kCacheSaveLoginInUse || result == kCacheSaveNameInUse ||
                 result == kCacheSaveNameEmpty || result == kCacheSaveNamePairInUse)
            Labelled(m_session, response, ImportErrorMessage(5));
        else
            Labelled(m_session, response, "Failed to add %DFLS_L%.");
    }

private:
    // A list value, custom list value (code 0, fieldKey as AddCustomFieldItem
    // takes it) or user (code and fieldKey 0, name the last name) to be made.
    struct Pending {
        int32_t code;
        int32_t fieldKey;
        CAXString name;
        CAXString first;
        int32_t provisionalId;
    };

    int32_t NextProvisionalId() {
        // Counts down from the first provisional id by the entries of both lists: with one item
        // and one user pending, the next id is the first less 2. Items and users thus never share
        // an id within a line, as long as entries are only added; removing one would hand out an
        // id twice.
        return kFirstProvisionalImportId - static_cast<int32_t>(m_items.size() + m_users.size());
    }

    int32_t PendingItem(int32_t code, int32_t fieldKey, const CAXString& name) {
        // A value named twice in the same list gets one entry and one id, as when two columns are
        // mapped to one field. The same name in two different lists gives two entries, since code
        // and field key must match too.
        for (const Pending& item : m_items)
            if (item.code == code && item.fieldKey == fieldKey && item.name.Compare(name) == 0)
                return item.provisionalId;
        m_items.push_back({code, fieldKey, name, CAXString(), NextProvisionalId()});
        return m_items.back().provisionalId;
    }

    // The checks of a save, the provisional ids counted as the items and
    // users they stand for (numeric custom values take their normal form).
    // False with the refusal as the response's text.
    bool Allowed(CDefect& defect, CAXRequestResponse& response) {
        std::set<int32_t> pending;
        for (const Pending& item : m_items) pending.insert(item.provisionalId);
        for (const Pending& user : m_users) pending.insert(user.provisionalId);
        // The checks write into a response of their own, whose text may hold label tokens. Only
        // the text is taken over from it; the status the client gets is the one Labelled sets.
        CAXRequestResponse refusal;
        {
            // The lock ends with this block on either way out, before the defect is stored: a save
            // needs the write side and would wait for this thread's own reader.
            CNVDbCacheLock read(&m_cache);
            if (!read.ObtainReadLock() || !m_session.RefreshLookup(&m_cache)) throw ImportError{1};
            if (DefectSaveAllowed(m_session, m_cache.GetWorkflow(), defect, SaveTextForm::kLines, refusal,
                                  &pending))
                return true;
        }
        CAXString text;
        refusal.GetMessageText(text);
        Labelled(m_session, response, text.GetCString() != nullptr ? text.GetCString() : "");
        return false;
    }

    // A standard date of the line: refused naming its field when its text
    // names no day.
    void ReadDate(const std::string& text, int32_t field, const char* fallback, CNVBaseDateTime& date) {
        if (!ReadDateText(text.c_str(), date))
            throw ImportRefusal{DateRefusal(&m_lookup, field, fallback, text.substr(0, 40))};
    }

    void OtherField(CDefect& defect, int32_t field, const std::string& text) {
        const CAXFieldDefinition* definition = m_cache.GetFieldDefinitions().FindPacked(kRecordKindDefect, field);
        // A column whose definition is not found is skipped without a word; HandleImportDefect
        // refuses such a mapping before a line gets this far.
        if (definition == nullptr) return;
        const int32_t eventId = definition->m_EntityRID;
        // Entity 0 means a field of the defect itself, of which only numbers above 300 are custom
        // fields stored here. Another entity is the id of the event definition the column belongs
        // to.
        if (eventId == 0) {
            if (definition->m_FieldID <= 300) return;
            defect.m_customValues.AddValue(new CCustomValue(definition->GetRecordId(), CustomValue(*definition, text)));
            return;
        }
        CNVEvent* event = nullptr;
        // Columns of the same event definition fill one event: the first such column makes it, the
        // later ones find it here. An event that the defaults already put in the defect is used as
        // well.
        for (int32_t i = 1; i <= defect.m_events.GetCount() && event == nullptr; ++i) {
            CNVEvent* e = defect.m_events.GetEvent(i);
            if (e != nullptr && e->m_definitionId == eventId) event = e;
        }
        if (event == nullptr) {
            // Only an event the workflow lets a defect in its state take.
            if (!m_cache.GetWorkflow().IsEventAllowed(eventId, defect.m_stateId, true))
                throw ImportRefusal{"Action not valid for selected %DFUM_L%."};
            auto fresh = std::make_unique<CDefectEvent>();
            fresh->m_definitionId = eventId;
            fresh->ApplyEventDefaults(&m_lookup, m_session.GetUserRecordId(), m_cache.GetWorkflow().FindEvent(eventId));
            // The defect takes the event over only when AddEvent succeeds, hence the release
            // afterwards. On a refusal the unique_ptr deletes it and the line ends with error 11.
            if (!defect.AddEvent(fresh.get(), true, &m_cache.GetWorkflow())) throw ImportError{11};
            event = fresh.release();
        }
        switch (definition->m_FieldID) {
            case 1: {
                const int32_t id = UserByName(text);
                // A text that names nobody is stored as -1, not as the 0 that UserByName gives.
                event->m_byUser = id != 0 ? id : -1;
                break;
            }
            case 2:
                // The field number has the event's id in the upper 16 bits and the part in the
                // lower ones, so that a refusal can name the date of this very event.
                ReadDate(text, (eventId << 16) | CEventDefinition::kPartDate, "Date", event->m_date);
                break;
            case 3: event->m_notes = LineEnds(text); break;
            case 4:
                if (!ReadHoursText(CAXString(text.c_str()), event->m_timeSpent, false))
                    throw ImportRefusal{HoursRefusal(&m_lookup, eventId, text.substr(0, 40))};
                break;
            case 5: {
                const CStateDefinitionList* states = m_cache.GetWorkflow().GetStates();
                // An unknown state name is not refused: the event keeps the result state it had.
                for (int32_t i = 1; states != nullptr && i <= states->GetCount(); ++i)
                    if (const CStateDefinition* s = states->GetState(i))
                        if (s->m_Name.Compare(CAXString(text.c_str())) == 0) event->m_resultState = s->GetRecordId();
                break;
            }
            case 6: {
                size_t start = 0;
                // Assignees are separated by semicolons: "Ann Able; Carl Able" gives two parts,
                // and SplitFullName drops the blank before Carl. A semicolon at the end leaves
                // start equal to the size, one empty part that names nobody, and then the loop
                // ends.
                while (start <= text.size()) {
                    const size_t end = text.find(';', start);
                    const std::string part = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
                    if (const int32_t id = UserByName(part)) event->m_assignees.AppendValue(id);
                    if (end == std::string::npos) break;
                    start = end + 1;
                }
                break;
            }
            case 7: event->m_releaseText = LineEnds(text); break;
            default:
                if (definition->m_FieldID > 300)
                    event->m_customValues.AddValue(
                        new CCustomValue(definition->GetRecordId(), CustomValue(*definition, text)));
                break;
        }
    }

    CAXUserSession& m_session;
    CAmbrixDbCache& m_cache;
    CAXImportStore& m_store;
    CAXLookup& m_lookup;
    std::vector<Pending> m_items;
    // The custom fields (by definition id) whose value is a new item's provisional id.
    std::set<int32_t> m_pendingValueFields;
    std::vector<Pending> m_users;
};

// The value lists a defect import may extend, by field code, in lock order.
struct ListLock {
    int32_t field;
    int32_t code;
};
// The order counts twice. Locks are taken from first to last and given back the other way round,
// and the XML import's list keeps the same sequence with two more codes. HandleImportDefect also
// reaches the custom-list entry, the one with field -1, by its index 7 counted from 0, so an entry
// added before it means changing that index.
const ListLock kLockOrder[] = {{33, AXFourCC("sevr")}, {24, AXFourCC("comp")}, {11, AXFourCC("rpro")},
                               {43, AXFourCC("usta")}, {5, AXFourCC("prio")},  {4, AXFourCC("type")},
                               {3, AXFourCC("prod")},  {-1, AXFourCC("fdef")}, {12, AXFourCC("vrsn")}};

}  // namespace

// ------------------------------------------------------------------ 122

std::unique_ptr<CAXRequestResponse> HandleExportRecordsRequest(CAXUserSession& session, CAXRequest& request) {
    return handler_frame::RunUnlocked<CAXRequestExportRecordsResp>(
        "HandleExportRecordsRequest", nullptr, session, request, [&](CAXRequestExportRecordsResp& response) {
            const auto& in = static_cast<const CAXRequestExportRecords&>(request);
            if (!session.HasSecurityRight(107)) {
                response.SetStatus(CAXUserSession::kStatusInsufficientRights);
                return;
            }
            const CAdvDynamicArray* tables = in.m_tables.object;
            const CAdvDynamicArray* ids = in.m_records.object;
            const int32_t tableCount = tables != nullptr ? tables->GetCount() : 0;
            // Selected records come as bare ids, which say nothing of their kind; hence exactly
            // one table has to go with them. Without the selection the ids are not used, and at
            // least one table is required.
            if (in.m_selectedOnly != 0) {
                if (tableCount == 0) return Fail(response, "At least one table must be specified for export.");
                if (tableCount > 1) return Fail(response, "More than one table was selected for exporting selected records.");
                if (ids == nullptr || ids->GetCount() == 0) return Fail(response, "No records were selected for export.");
            } else if (tableCount == 0) {
                return Fail(response, "No tables were selected to export.");
            }
            CAmbrixDbCache* cache = session.GetAmbrixDbCache();
            if (cache == nullptr) return Fail(response, "");
            // From here on a way out that sends no file has to delete this one, and close it first
            // where it is open.
            const std::string path = session.GetTempFiles().Create(".xml");
            if (path.empty()) return Fail(response, "Error generating temp file name.");
            FILE* file = std::fopen(path.c_str(), "wb");
            if (file == nullptr) {
                session.GetTempFiles().Delete(path);
                return Fail(response, "Error opening temp file.");
            }
            int32_t written = 0;
            bool failed = false;
            // Where the writing stood when the client asked it to stop.
            int32_t done = 0, total = 0;
            bool stopped = false, serverStopping = false;
            try {
                CNVDbCacheLock read(cache);
                if (!read.ObtainReadLock() || !session.RefreshLookup(cache)) throw Busy();
                CAXXMLFileSink sink(file);
                // Only what the session sees goes out: the records its check
                // lets it read, without the defect fields its group hides.
                CAXXMLOutputFile writer(sink, *cache, in.m_selectedOnly != 0 ? ids : nullptr,
                                        in.m_includeHistory != 0, &session.GetFieldSecurity(), nullptr,
                                        nullptr, false, nullptr);
                const CAXRecordVisibility visibility(*cache, &session.GetLookup(), session.GetViewer());
                // The filter refers to visibility by reference, so both must live until the last
                // record is written. The kind is found from the record's class, customers being
                // told from users by their flag; what is neither a defect nor a person is checked
                // as a test configuration.
                writer.SetRecordFilter([&visibility](const CItemToTrack& record) {
                    int32_t kind = kRecordKindTestConfig;
                    if (dynamic_cast<const CDefect*>(&record) != nullptr)
                        kind = kRecordKindDefect;
                    else if (const auto* person = dynamic_cast<const CUser*>(&record))
                        kind = person->IsCustomer != 0 ? kRecordKindCustomer : kRecordKindUser;
                    return visibility.Sees(kind, &record);
                });
                // The whole file shows one moment: the people (whose figures
                // a defect save changes) under the read lock, then the
                // defects of that moment from a snapshot while saves go on.
                writer.UseDefects(cache->GetDefectSnapshot());
                writer.WriteHeader();
                // IndexOfValue counts from 1, so 0 means that the table was not asked for.
                auto wants = [&](int32_t code) { return tables->IndexOfValue(code) != 0; };
                total = writer.RecordsToWrite(wants(kRecordKindTestConfig), wants(kRecordKindUser),
                                              wants(kRecordKindCustomer), wants(kRecordKindDefect));
                // The client sees where the writing is, and may stop it after
                // any record: the file then ends there, whole.
                writer.SetRecordWritten([&] {
                    ++done;
                    // The client hears of every fifth record only: the 5th, the 10th and so on.
                    if (done % 5 == 0) {
                        char text[96];
                        std::snprintf(text, sizeof text, "Exporting record %d of %d...", done, total);
                        session.SendStatusToClient(text);
                    }
                    // After the last record there is nothing left to stop. Without this line a
                    // late cancel would mark a complete file as cut short.
                    if (done >= total) return true;
                    // A server that is being stopped ends it too.
                    serverStopping = session.ServerStopping();
                    if (!serverStopping && !session.StopAsked()) return true;
                    stopped = true;
                    return false;
                });
                if (wants(kRecordKindTestConfig)) written += writer.WriteTestConfigs();
                if (wants(kRecordKindUser)) written += writer.WriteUsers();
                if (wants(kRecordKindCustomer)) written += writer.WriteCustomers();
                if (wants(kRecordKindDefect)) {
                    // Placed after the tables that are read from the live cache. If the lock
                    // cannot be converted, the whole export is answered as busy, and the file
                    // begun so far is deleted.
                    if (!read.ConvertReadLockToSnapshotRead()) throw Busy();
                    written += writer.WriteDefects();
                }
                writer.WriteFooter();
                // Asked after the footer, so that a write that failed anywhere before, the
                // footer's included, counts as a failed export.
                failed = sink.Failed();
            } catch (const Busy&) {
                // The file is cleaned up before the exception goes on to the frame, which sets the
                // busy status. Other exceptions are not passed on but share the cleanup of a
                // failed write below.
                std::fclose(file);
                session.GetTempFiles().Delete(path);
                throw;
            } catch (...) {
                failed = true;
            }
            // Closing writes out what the stream still buffers, so the path goes into the response
            // only after this.
            std::fclose(file);
            if (failed) {
                session.GetTempFiles().Delete(path);
                return Fail(response, "An error occurred while processing the export record request.");
            }
            // A file with just its header and footer is not sent. This is also the answer when
            // tables have records but the session may see none of them.
            if (written == 0) {
                session.GetTempFiles().Delete(path);
                return Fail(response, "There were no records to export.");
            }
            // The file goes once the session ends.
            response.SetFileName("Export.xml");
            response.SetLocalPath(path.c_str());
            // A stopped export keeps status 0 and sends its file, with a message such as "The
            // export was cancelled after record 12 of 40: the file holds the records up to it."
            if (stopped) {
                char text[200];
                std::snprintf(
                    text, sizeof text,
                    "The export was %s after record %d of %d%s: the file holds the records up to it.",
                    serverStopping ? "stopped" : "cancelled", done, total,
                    serverStopping ? " because the server is shutting down" : "");
                response.SetMessageText(text);
            }
        });
}

// ------------------------------------------------------------------ 120

std::unique_ptr<CAXRequestResponse> HandleImportXMLFileRequest(CAXUserSession& session, CAXRequest& request) {
    return handler_frame::RunUnlocked<CAXRequestResponse>(
        "HandleImportXMLFileRequest", nullptr, session, request, [&](CAXRequestResponse& response) {
            auto& in = static_cast<CAXRequestImportXMLFile&>(request);
            // The received copy goes in every case.
            struct Received {
                std::string path;
                ~Received() {
                    if (!path.empty()) ::unlink(path.c_str());
                }
            } received{in.GetLocalPath().GetCString()};
            AXXmlImportRequest import;
            import.localPath = received.path;
            import.fileName = in.GetFileName().GetCString();
            import.dtdPath = ServerProgramFolder() + kXmlDataDtdName;
            import.validateOnly = in.m_validateOnly != 0;
            import.importNumbers = in.m_importNumbers != 0;
            import.addMissingItems = in.m_addMissingItems != 0;
            import.userId = session.GetUserRecordId();
            if (!StartXmlImportLibrary())
                return Fail(response, "XML Import library failed initialization. Please contact your administrator.");
            struct stat info {};
            if (::stat(import.dtdPath.c_str(), &info) != 0)
                return Fail(response, ("The Ambrix Pro DTD definition file, " + import.dtdPath +
                                       " was not found.  Please contact your Ambrix Pro Administrator.")
                                          .c_str());
            if (!session.HasSecurityRight(106)) {
                response.SetStatus(CAXUserSession::kStatusInsufficientRights);
                return;
            }
            CAmbrixDbCache* cache = session.GetAmbrixDbCache();
            if (cache == nullptr) return Fail(response, "General database error.");
            // All eleven lists are locked up front, before the file has been read.
            static const int32_t kLocks[] = {AXFourCC("sevr"), AXFourCC("reso"), AXFourCC("fres"), AXFourCC("comp"),
                                             AXFourCC("rpro"), AXFourCC("usta"), AXFourCC("prio"), AXFourCC("type"),
                                             AXFourCC("prod"), AXFourCC("fdef"), AXFourCC("vrsn")};
            bool locked = true;
            std::vector<int32_t> held;
            for (int32_t code : kLocks) {
                // The loop goes on after a refusal, and held names just the locks obtained, so
                // that the guard below gives back no others. The test of locked comes after the
                // guard exists; otherwise a partial set would stay locked.
                if (cache->ObtainRecordLock(1, code, session.GetUserRecordId(), session.GetSessionId(), nullptr))
                    held.push_back(code);
                else
                    locked = false;
            }
            struct Release {
                CAmbrixDbCache* cache;
                std::vector<int32_t>& codes;
                int32_t session;
                ~Release() {
                    for (auto it = codes.rbegin(); it != codes.rend(); ++it) cache->ReleaseRecordLock(1, *it, session);
                }
            } release{cache, held, session.GetSessionId()};
            if (!locked) return Fail(response, "General database error.");
            // The project's option overrules the client: where it is 0, numbers in the file are
            // not used even if the request asks for them.
            if (cache->GetOptions().m_numberImportDefects == 0) import.importNumbers = false;
            CAXString text;
            bool brokenType = false;
            // The client may stop a long run after any record (its user's
            // Cancel); the first pass counts the file's records.
            AXXmlPassControl control;
            // The same control object serves the document type check and the import pass. The
            // check leaves its record count in it, which becomes the total of the pass.
            control.stop = [&] { return session.StopAsked(); };
            control.serverStopping = [&] { return session.ServerStopping(); };
            // A file that breaks the document type, a record the import
            // refuses and a pass that its file's fault ended answer with a
            // status, so that no client takes them for a clean run.
            const auto answerWith = [&](bool fileFaults) {
                // Leaves the frame's status 0 when there are no faults, so a cancelled run is
                // answered with its text alone.
                response.SetMessageText(text.GetCString());
                if (fileFaults) response.SetStatus(kXmlImportRefusedStatus);
            };
            if (!import.validateOnly) {
                // A real import has to pass the document type check in full before the first
                // record is stored. A broken file or a stop ends the request here, with the
                // project unchanged.
                if (!ValidateXmlDataFile(import, text, &control)) {
                    if (control.stopped)
                        text = "The import was cancelled while the file was checked: nothing was imported.\r\n";
                    answerWith(!control.stopped);
                    return;
                }
                // Messages of a passed check are dropped, so that the import pass starts with an
                // empty text.
                text.Empty();
            } else {
                // The document type's check counts the records alone: its
                // messages are the checking pass's to give.
                CAXString unused;
                // When only validating, a broken document type does not end the request. It is
                // noted in brokenType, the checking pass still runs to give its messages, and the
                // final answer then carries the refused status.
                if (!ValidateXmlDataFile(import, unused, &control)) {
                    brokenType = !control.stopped;
                    if (control.stopped) {
                        response.SetMessageText(
                            "The validation was cancelled while the file was read: nothing was checked.\r\n");
                        return;
                    }
                    // A file that breaks the document type was not counted to its end.
                    control.records = 0;
                }
            }
            // The counted records become the total and the counter starts again for the pass. With
            // 40 records counted, progress runs from 0 towards 40; after a broken document type
            // the total is 0.
            control.total = control.records;
            control.records = 0;
            if (!session.RefreshLookup(cache)) return Fail(response, "Failed to prepare lookup object");
            // Given up before the pass, whose saves need the write side of the cache and would
            // otherwise wait for this session's own read lock.
            session.ReleaseCacheReadLock();
            std::unique_ptr<CAXImportStore> store = MakeImportStore(session);
            const int32_t ended = RunXmlImportPass(
                import, *cache, session.GetLookup(), store.get(), text,
                [&](const char* progress) {
                    // A client that cannot be reached does not stop the import from here; the
                    // session is only marked to end once the response is done.
                    if (!session.SendStatusToClient(progress))
                        session.SetFlags(CAXUserSession::kFlagEndAfterResponse);
                },
                &control);
            // Records before a refused one may have been stored: the client
            // fetches the changes whatever the status.
            session.SetFlags(CAXUserSession::kFlagChangesWaiting);
            if (control.stoppedByServer) {
                std::string user;
                session.GetUserName(user);
                LogMessageForDatabase(
                    kLogWarning,
                    "The XML import of \"" + import.fileName + "\" by " + user +
                        " was stopped after record " + std::to_string(control.records) + " of " +
                        std::to_string(control.total) +
                        " because the server is shutting down: the records after it were not "
                        "imported.",
                    0, session.GetDatabaseId(), user);
            }
            // The four results listed here are ends that the pass explains in its text, and they
            // are answered below. Another result is a failure of the run itself and gets the
            // processing error.
            if (ended != -1 && ended != kImportCancelled && ended != kImportReported &&
                ended != kImportInvalidElement) {
                response.SetMessageText(text.GetCString());
                response.SetStatus(CAXUserSession::kStatusProcessingError);
                return;
            }
            // The refused status does not mean that nothing was stored: a run that left out some
            // records and imported the rest gets it too.
            answerWith(brokenType || control.notImported > 0 || ended == kImportReported ||
                       ended == kImportInvalidElement);
        });
}

// ------------------------------------------------------------------ 102

std::unique_ptr<CAXRequestResponse> HandleImportDefect(CAXUserSession& session, CAXRequest& request) {
    return handler_frame::RunUnlocked<CAXRequestResponse>("HandleImportDefect", nullptr, session, request, [&](CAXRequestResponse& response) {
        const auto& in = static_cast<const CAXRequestImportDefect&>(request);
        CAmbrixDbCache* cache = session.GetAmbrixDbCache();
        if (cache == nullptr) return Fail(response, "General server error.");
        // Text import needs the right to import from a text file, as the client asks.
        if (!session.HasSecurityRight(71)) {
            response.SetStatus(CAXUserSession::kStatusInsufficientRights);
            return;
        }
        // The limit itself is already too long: a line may have at most one character less.
        if (in.m_line.GetLength() >= static_cast<int32_t>(kAXImportLineLimit))
            return Fail(response, "The import line is too long.");
        // The texts of a line end at a zero byte: one would be stored cut there.
        if (in.m_line.GetLength() > 0 &&
            std::memchr(in.m_line.GetCString(), 0, static_cast<size_t>(in.m_line.GetLength())) != nullptr)
            return Fail(response, "The line holds a zero byte (NUL), which the project cannot store.");
        std::vector<int32_t> mapping;
        std::vector<bool> touched(sizeof kLockOrder / sizeof kLockOrder[0], false);
        bool runs = true;
        // Columns without a field are put into mapping too, since mapping and the line's fields
        // are paired by position. Dropping one would shift the columns after it.
        for (int32_t i = 1; i <= in.m_columns.GetCount(); ++i) {
            const int32_t field = in.m_columns.GetValueAt(i);
            mapping.push_back(field);
            for (size_t l = 0; l < touched.size(); ++l)
                if (kLockOrder[l].field == field) touched[l] = true;
            if (field <= 0) continue;
            const CAXFieldDefinition* definition = cache->GetFieldDefinitions().FindPacked(kRecordKindDefect, field);
            if (definition == nullptr) {
                Fail(response, "Custom field doesn't exist.");
                runs = false;
            } else if (definition->m_FieldType == 1) {
                // Index 7 is the custom-list entry of kLockOrder. A custom field of this type may
                // need a new list item, and all custom lists share that one lock.
                touched[7] = true;
            }
        }
        const bool versionList = cache->GetOptions().m_versionFieldFormat == 1;
        std::vector<int32_t> held;
        struct Release {
            CAmbrixDbCache* cache;
            int32_t session;
            ~Release() {
                for (int32_t code : {AXFourCC("vrsn"), AXFourCC("fdef"), AXFourCC("prod"), AXFourCC("type"),
                                     AXFourCC("prio"), AXFourCC("usta"), AXFourCC("rpro"), AXFourCC("comp"),
                                     AXFourCC("fres"), AXFourCC("reso"), AXFourCC("sevr")})
                    cache->ReleaseRecordLock(1, code, session);
            }
        } release{cache, session.GetSessionId()};
        if (!runs) return;
        // Only the lists named by the mapping are locked, so imports of other columns can go on
        // beside this one. If one lock is refused, the guard above gives back those already taken.
        for (size_t l = 0; l < touched.size(); ++l) {
            if (!touched[l]) continue;
            if (!cache->ObtainRecordLock(1, kLockOrder[l].code, session.GetUserRecordId(), session.GetSessionId(),
                                         nullptr))
                return Fail(response, "Could not obtain record lock.");
        }
        if (!session.RefreshLookup(cache)) throw Busy();
        // RefreshLookup has to come before this and DefectLine after it: the line uses the
        // refreshed lookup, and its save would wait for a read lock that this session still held.
        session.ReleaseCacheReadLock();
        std::unique_ptr<CAXImportStore> store = MakeImportStore(session);
        if (!store) return Fail(response, "General server error.");
        const std::vector<std::string> fields =
            SplitLine(in.m_line, static_cast<char>(in.m_separator), in.m_quoteMode);
        // Failures are caught here and not left to the frame, because the client is to get a text
        // for the line. Even a Busy thrown inside would end as the general error and not as the
        // busy status.
        try {
            DefectLine line(session, *cache, *store);
            line.Import(mapping, fields, versionList, response);
        } catch (const ImportError& error) {
            Labelled(session, response, ImportErrorMessage(error.code));
        } catch (const ImportRefusal& refusal) {
            Labelled(session, response, refusal.text.c_str());
        } catch (...) {
            Fail(response, "General server error.");
        }
    });
}

// ------------------------------------------------------------------ 105

std::unique_ptr<CAXRequestResponse> HandleImportUserOrCustomer(CAXUserSession& session, CAXRequest& request) {
    return handler_frame::RunUnlocked<CAXRequestResponse>(
        "HandleImportUserOrCustomer", nullptr, session, request, [&](CAXRequestResponse& response) {
            const auto& in = static_cast<const CAXRequestImportUserOrCustomer&>(request);
            if (!session.HasSecurityRight(71)) {
                response.SetStatus(CAXUserSession::kStatusInsufficientRights);
                return;
            }
            if (in.m_line.IsEmpty()) return Fail(response, "Empty record.");
            if (in.m_line.GetLength() >= static_cast<int32_t>(kAXImportLineLimit))
                return Fail(response, "The import line is too long.");
            const bool customer = in.m_customer != 0;
            CUser user;
            user.IsCustomer = customer ? 1 : 0;
            const std::vector<std::string> fields =
                SplitLine(in.m_line, static_cast<char>(in.m_separator), in.m_quoteMode);
            // Accepts exactly 0, N, n, 1, Y and y. An empty text is none of them, so a mapped
            // beta-site or active column that is empty refuses the line instead of keeping a
            // default.
            auto yesNo = [](const std::string& t, int& out) {
                if (t == "0" || t == "N" || t == "n") out = 0;
                else if (t == "1" || t == "Y" || t == "y") out = 1;
                else return false;
                return true;
            };
            // Columns count from 1 and fields from 0, hence the shift by one. Columns beyond the
            // last field are ignored.
            for (int32_t i = 1; i <= in.m_columns.GetCount() && static_cast<size_t>(i) <= fields.size(); ++i) {
                const int32_t code = in.m_columns.GetValueAt(i);
                const std::string& text = fields[static_cast<size_t>(i) - 1];
                switch (code) {
                    case 1:
                        if (!SplitFullName(text, user.FirstName, user.LastName))
                            return Fail(response, "No username specified.");
                        break;
                    case 3:
                    case 4: {
                        if (text.empty()) break;
                        const size_t blank = text.find(' ');
                        // The kind ends at the first blank or colon and the number starts after
                        // the first blank: "Fax: 555 0100" gives kind 2 and "555 0100". Codes 3
                        // and 4 fill phone 0 and phone 1. A text without a blank sets no number.
                        std::string word = text.substr(0, std::min(blank, text.find(':')));
                        static const char* const kinds[] = {"Work", "Fax", "Home", "Pager", "Mobile"};
                        for (int k = 0; k < 5; ++k)
                            if (strcasecmp(word.c_str(), kinds[k]) == 0) user.SetPhoneType(code - 3, k + 1);
                        if (blank != std::string::npos)
                            user.SetPhoneNumber(code - 3, CAXString(text.substr(blank + 1).c_str()));
                        break;
                    }
                    case 5:
                        // The customer-only columns are tested before the text is looked at, so
                        // for a user even an empty field under such a column refuses the line.
                        if (!customer) return Fail(response, "Attempt to set Company name for user.");
                        if (!text.empty()) user.Company = text.c_str();
                        break;
                    case 6:
                        if (!customer) return Fail(response, "Attempt to set Address for user.");
                        if (!text.empty()) user.Address = text.c_str();
                        break;
                    case 7: {
                        if (!customer) return Fail(response, "Attempt to set BetaSite flag for a user.");
                        int value = 0;
                        if (!yesNo(text, value)) return Fail(response, "Cannot determine if customer is a beta-site.");
                        user.BetaSite = static_cast<uint8_t>(value);
                        break;
                    }
                    case 8: {
                        if (text.empty()) break;
                        static const char* const kinds[] = {"Internet", "MAPI", "Other"};
                        // The address type and the address share the first e-mail entry. Whichever
                        // column comes first makes it, so their order in the line does not matter.
                        if (user.GetEmails().GetCount() == 0) user.GetEmails().Append(new CEmail());
                        // The stored type is the position counted from 1, so "MAPI" gives 2. An
                        // unknown name leaves the type as it was.
                        for (int k = 0; k < 3; ++k)
                            if (strcasecmp(text.c_str(), kinds[k]) == 0) user.GetEmails().GetAt(1)->TypeID = k + 1;
                        break;
                    }
                    case 9:
                        if (text.empty()) break;
                        if (user.GetEmails().GetCount() == 0) user.GetEmails().Append(new CEmail());
                        user.GetEmails().GetAt(1)->Address = text.c_str();
                        break;
                    case 12: {
                        int value = 0;
                        if (!yesNo(text, value)) return Fail(response, "Cannot determine if active state is set.");
                        user.Active = static_cast<uint8_t>(value);
                        break;
                    }
                    default: break;
                }
            }
            // Nothing has been stored up to here, so the refusals in the loop leave the project
            // unchanged.
            std::unique_ptr<CAXImportStore> store = MakeImportStore(session);
            if (!store) return Fail(response, "General server error.");
            session.ReleaseCacheReadLock();
            int32_t id = 0;
            const int32_t result = store->SaveUser(user, id);
            // Results 6 and 7 get a text that names the cause, a name already taken or a blank
            // one; other failures share the general text.
            if (result == 6) return Fail(response, customer ? "Customer name is not unique." : "Username is not unique.");
            if (result == 7) return Fail(response, customer ? "Customer name is blank." : "Username is blank.");
            if (result != 0) return Fail(response, "General server error.");
        });
}

// ------------------------------------------------------------------ 104

std::unique_ptr<CAXRequestResponse> HandlePerformServerImport(CAXUserSession& session, CAXRequest& request) {
    return handler_frame::RunUnlocked<CAXRequestResponse>(
        "HandlePerformServerImport", nullptr, session, request, [&](CAXRequestResponse& response) {
            // The run is the project maintenance thread's; the request only wakes it.
            CAXServerContext* context = session.GetServerContext();
            // Status 0 means that the run was asked for, not that it has finished or succeeded.
            if (session.GetAmbrixDbCache() == nullptr || context == nullptr ||
                !context->RequestProjectImport(session.GetDatabaseId()))
                response.SetStatus(CAXUserSession::kStatusDatabaseError);
        });
}

// ------------------------------------------------------------------ 101

std::unique_ptr<CAXRequestResponse> HandleGetExportRecordlistRequest(CAXUserSession& session, CAXRequest& request) {
    return handler_frame::RunUnlocked<CAXRequestGetExportRecordListResp>(
        "HandleGetExportRecordlistRequest", "Unable to get export record list because the server was busy.", session,
        request, [&](CAXRequestGetExportRecordListResp& response) {
            const auto& in = static_cast<const CAXRequestGetExportRecordList&>(request);
            if (!session.HasSecurityRight(72)) {
                response.SetStatus(CAXUserSession::kStatusInsufficientRights);
                return;
            }
            CAmbrixDbCache* cache = session.GetAmbrixDbCache();
            // Unlike the other handlers here, this one gives the frame a busy text, so a Busy
            // throw is also logged with the project and user names.
            if (cache == nullptr || !session.RefreshLookup(cache)) throw Busy();
            CNVDbCacheLock read(cache);
            if (!read.ObtainReadLock()) throw Busy();
            CItemToTrackList* source = session.GetCacheList(in.m_recordKind);
            if (source == nullptr) {
                response.SetStatus(CAXUserSession::kStatusDatabaseError);
                return;
            }
            // Defects come from a snapshot, so that saves go on meanwhile.
            std::shared_ptr<const CAmbrixDbCache::DefectSnapshot> snapshot;
            if (in.m_recordKind == kRecordKindDefect) {
                snapshot = cache->GetDefectSnapshot();
                if (!read.ConvertReadLockToSnapshotRead()) throw Busy();
            }
            // Once the lock is converted, defects are looked up in the snapshot and no longer in
            // the live list. Other kinds keep the full read lock and use the list.
            auto find = [&](int32_t id) -> CItemToTrack* {
                return snapshot ? snapshot->FindById(id) : source->FindById(id);
            };
            // The records the session sees, without the defect fields its group hides.
            const CAXRecordVisibility visibility(*cache, &session.GetLookup(), session.GetViewer());
            // Hidden defect fields are left out as whole columns, not sent empty, so the answer
            // may have fewer columns than were asked for.
            std::vector<int32_t> columns;
            for (int32_t c = 1; c <= in.m_columns.GetCount(); ++c) {
                const int32_t field = in.m_columns.GetValueAt(c);
                if (in.m_recordKind != kRecordKindDefect || !visibility.IsDefectFieldHidden(field))
                    columns.push_back(field);
            }
            std::vector<CItemToTrack*> records;
            // Given ids keep the order of the request, and those not found are skipped. An empty
            // id list asks for all records of the kind.
            if (in.m_recordIds.GetCount() > 0) {
                for (int32_t i = 1; i <= in.m_recordIds.GetCount(); ++i)
                    if (CItemToTrack* r = find(in.m_recordIds.GetValueAt(i))) records.push_back(r);
            } else if (snapshot) {
                records.assign(snapshot->Defects().begin(), snapshot->Defects().end());
            } else {
                for (int32_t i = 1; i <= source->GetCount(); ++i)
                    if (CItemToTrack* r = source->GetItem(i)) records.push_back(r);
            }
            auto* list = new CAXRecordList();
            list->m_listKind = in.m_recordKind;
            // Columns are defined while the first visible record is read, because the kind of a
            // value is known only from reading one. If no record is visible, the list has neither
            // rows nor columns.
            bool defined = false;
            for (CItemToTrack* record : records) {
                if (!visibility.Sees(in.m_recordKind, record)) continue;
                // Users and customers are one class, so the flag has to agree with the kind asked
                // for, whatever the source list or the given ids contain.
                if (const auto* user = dynamic_cast<const CUser*>(record)) {
                    if (in.m_recordKind == kRecordKindUser && user->IsCustomer != 0) continue;
                    if (in.m_recordKind == kRecordKindCustomer && user->IsCustomer == 0) continue;
                }
                auto* cells = new LList();
                for (int32_t field : columns) {
                    AXFieldValue value;
                    int32_t kind = kValueText;
                    // A failed read may leave parts of a value behind, so both value and kind are
                    // set back to an empty text. If this happens on the first record, the column
                    // is defined as text.
                    if (!record->GetFieldValue(field, value, kind, &session.GetLookup())) {
                        value = AXFieldValue();
                        kind = kValueText;
                    }
                    if (!defined) list->AddColumn(field, kind);
                    // Every column has its cell, a zero value too, so that
                    // the cells stay at their columns' positions.
                    const void* cell = reinterpret_cast<void*>(RecordListCellFromValue(value, kind));
                    // AppendItem gets the address of the local and the size of a pointer, so the
                    // row keeps the pointer-sized value itself and not what it might point to.
                    cells->AppendItem(&cell, sizeof cell);
                }
                defined = true;
                list->AddRow(record->GetRecordId(), 0, cells, true, 0, 0);
            }
            response.m_records.object = list;
            session.ApplyChangeFlags(response);
            // The buffer is written while the lock and the snapshot are still held, so that
            // sending it later does not depend on the records behind the cells.
            response.PrebuildBuffer();
        });
}

// Pairs request types with handlers. Most of them cast the request without a check, so a wrong
// pair would read it as another class.
void RegisterImportExportHandlers() {
    CAXUserSession::RegisterHandler(kAXTypeExportRecords, HandleExportRecordsRequest);
    CAXUserSession::RegisterHandler(kAXTypeImportXMLFile, HandleImportXMLFileRequest);
    CAXUserSession::RegisterHandler(kAXTypeImportDefect, HandleImportDefect);
    CAXUserSession::RegisterHandler(kAXTypeImportUserOrCustomer, HandleImportUserOrCustomer);
    CAXUserSession::RegisterHandler(kAXTypeGetExportRecordList, HandleGetExportRecordlistRequest);
    CAXUserSession::RegisterHandler(kAXTypePerformServerImport, HandlePerformServerImport);
}
