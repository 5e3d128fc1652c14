/*
 * Decides whether the values of a defect, an event or a bulk change can be stored, and answers
 * with the text of the first refusal or an empty string. Each of the three entry points builds a
 * Checks object, passes the values through it and returns its refusal; once one is set, later
 * checks do nothing, so the order of calls decides what the user reads. Where a stored version is
 * given, unchanged custom values, users and hours are let through. The functions that read typed
 * dates, check boxes and hours leave their output untouched when they return false.
 */
#include "model/record_value_check.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "foundation/values/ax_array.h"
#include "foundation/values/ax_datetime.h"
#include "foundation/values/ax_string.h"
#include "model/bulk_change.h"
#include "model/custom_value.h"
#include "model/defect.h"
#include "model/event.h"
#include "model/field_definition.h"
#include "model/field_item_name.h"
#include "model/nv_lookup.h"
#include "model/record_kinds.h"
#include "model/reported_by.h"
#include "model/scc_file.h"
#include "model/workflow.h"

namespace {

constexpr int32_t kPersonList = AXFourCC("user");
constexpr int32_t kVersionList = AXFourCC("vrsn");
// An id that Checks::User accepts without looking it up in the person list.
constexpr int32_t kSystemUser = -2;

// The length of the text as the tables keep it (trimmed).
int32_t KeptLength(const CAXString& text) {
    // Trims a copy, as the caller's text must stay as it is.
    CAXString kept(text);
    kept.Trim();
    return kept.GetLength();
}

// Whether the id names an item of the project's pick list that is not deleted.
bool ListHolds(CNVLookup* lookup, int32_t listCode, int32_t id) {
    const CFieldItemName* item = lookup != nullptr ? lookup->GetPickListItem(listCode, id) : nullptr;
    return item != nullptr && !item->IsDeleted();
}

// Whether the whole text (blanks around it aside) reads as a finite number.
bool ReadsAsNumber(const CAXString& text) {
    const char* start = text.GetCString();
    if (start == nullptr) return false;
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(start, &end);
    // Nothing was read, the value is out of range for a double, or the text was one of the words
    // such as "inf" and "nan" that strtod also takes.
    if (end == start || errno == ERANGE || !std::isfinite(value)) return false;
    while (*end == ' ' || *end == '\t') ++end;
    // Anything left behind the number makes the text no number: "8 " passes, "8 h" does not.
    return *end == '\0';
}

}  // namespace

std::string WrittenHours(double hours) {
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", hours);
    std::string out = text;
    // Zeros are stripped only behind a point, so 7.50 becomes "7.5" and 8.00 becomes "8", while
    // 100.00 stops at the point and stays "100".
    if (out.find('.') != std::string::npos) {
        while (!out.empty() && out.back() == '0') out.pop_back();
        if (!out.empty() && out.back() == '.') out.pop_back();
    }
    return out;
}

namespace {

// Searches by length, because a C string function would stop at the very byte looked for. The
// length test keeps the pointer of an empty text, which may be null, out of memchr.
bool HoldsZeroByte(const CAXString& text) {
    return text.GetLength() > 0 &&
           std::memchr(text.GetCString(), 0, static_cast<size_t>(text.GetLength())) != nullptr;
}

// The field's label for a refusal, else the fallback.
std::string FieldLabel(CNVLookup* lookup, int32_t field, const char* fallback) {
    CAXString name;
    if (lookup == nullptr || !lookup->GetFieldName(kRecordKindDefect, field, name, false) || name.IsEmpty())
        return fallback;
    return name.GetCString();
}

// subject: "The Summary text", "The custom field \"Build\"".
std::string ZeroByteText(const std::string& subject) {
    return subject + " holds a zero byte (NUL), which the project cannot store.";
}

// Walks the checks in order; the first refusal stays.
class Checks {
public:
    // Keeps the pointers without owning them, so the lookup and the pending set must outlive this
    // object. Both may be null.
    Checks(CNVLookup* lookup, const std::set<int32_t>* pending)
        : m_lookup(lookup), m_pending(pending), m_definitions(FieldDefinitions(lookup)) {}

    bool Refused() const { return !m_refusal.empty(); }
    const std::string& Refusal() const { return m_refusal; }
    void Refuse(std::string text) {
        if (m_refusal.empty()) m_refusal = std::move(text);
    }

    // A text of a standard field (or, with field 0, the fallback's); limit
    // (when above 0) the most characters its field holds.
    void Text(const CAXString& text, int32_t field, const char* fallback, int32_t limit = 0) {
        if (Refused()) return;
        if (HoldsZeroByte(text))
            return Refuse(ZeroByteText("The " + FieldLabel(m_lookup, field, fallback) + " text"));
        // The trimmed copy is made only when the raw length is above the limit; a text that is too
        // long merely by the blanks around it passes.
        if (limit > 0 && text.GetLength() > limit && KeptLength(text) > limit)
            Refuse(OversizedTextRefusal(FieldLabel(m_lookup, field, fallback), limit));
    }

    // The custom values of an owner (0 the defect, else an event definition),
    // those equal to the stored list's passing.
    void Values(const CCustomValueList& values, const CCustomValueList* stored, int32_t owner) {
        if (Refused()) return;
        // The list lost values while it was read. Their ids are not known here, so the refusal
        // carries -1.
        if (values.DroppedOnRead() > 0) return Refuse(NoCustomFieldText(-1));
        for (int32_t i = 1; !Refused() && i <= values.GetCount(); ++i) {
            const CCustomValue* value = values.GetValue(i);
            if (value == nullptr || value->IsDeleted()) continue;
            Value(value->m_fieldId, value->m_text, stored, owner);
        }
    }

    void Value(int32_t fieldId, const CAXString& text, const CCustomValueList* stored, int32_t owner) {
        if (Refused()) return;
        const CAXFieldDefinition* field =
            m_definitions != nullptr && fieldId > 0
                ? m_definitions->FindByKindAndRecordId(kRecordKindDefect, fieldId)
                : nullptr;
        // The field must belong to the same owner: a custom field of an event definition is not
        // accepted on the defect itself, nor the other way round.
        const bool named = field != nullptr && field->IsCustomField() && field->m_EntityRID == owner;
        // Comes before the comparison with the stored value, so a zero byte is refused even in a
        // value that has not changed.
        if (HoldsZeroByte(text))
            return Refuse(ZeroByteText(named ? "The custom field \"" +
                                                   std::string(field->m_ShortName.GetCString()) + "\""
                                             : std::string("A custom value")));
        // Checked as the tables keep it.
        CAXString kept(text);
        kept.Trim();
        // An unchanged value passes before the field is looked at, so a record can still be saved
        // when the field was removed or its rules changed since. Both sides are trimmed, which
        // makes "High " and "High" equal.
        if (const CCustomValue* was = stored != nullptr ? stored->FindByFieldId(fieldId) : nullptr) {
            CAXString old(was->m_text);
            old.Trim();
            if (old.Compare(kept) == 0) return;
        }
        if (!named) return Refuse(NoCustomFieldText(fieldId));
        const FieldValueFault fault = field->CheckValue(kept, m_pending);
        if (fault != FieldValueFault::kFits) Refuse(field->ValueRefusalText(kept, fault));
    }

    // A user id, unless it is the stored one.
    void User(int32_t id, const int32_t* stored = nullptr) {
        // The ids 0, -1 and the system user stand for no entry of the person list and pass at
        // once, as does the id already stored.
        if (Refused() || id == 0 || id == -1 || id == kSystemUser || (stored != nullptr && *stored == id))
            return;
        // A pending id is accepted before the person list is asked, so it need not be in that
        // list.
        if (m_pending != nullptr && m_pending->count(id) != 0) return;
        CItemToTrackList* persons = m_lookup != nullptr ? m_lookup->GetFieldItemNames(kPersonList) : nullptr;
        const CItemToTrack* person = persons != nullptr ? persons->FindById(id) : nullptr;
        // Without a lookup or a person list nobody is found, and an id that got this far is
        // refused.
        if (person == nullptr || person->IsDeleted()) Refuse(kInvalidUserText);
    }

    // Every id of the list that the stored list (may be null) lacks.
    void Users(const CAdvDynamicArray& ids, const CAdvDynamicArray* stored) {
        for (int32_t i = 1; !Refused() && i <= ids.GetCount(); ++i) {
            const int32_t id = ids.GetValueAt(i);
            // IndexOfValue counts from 1 and gives 0 for an absent id, so users who were already
            // on the stored list are not checked again.
            if (stored == nullptr || stored->IndexOfValue(id) == 0) User(id);
        }
    }

    void Event(const CNVEvent& event, const CNVEvent* stored) {
        // The id of an event's field has the definition id in the upper bits and the part code in
        // the lower 16: definition 3 gives the base 196608, and the part is joined to it with a
        // bitwise or.
        const int32_t base = event.m_definitionId << 16;
        // Hours outside the range pass when the stored event has the same number. A NaN equals
        // nothing, itself included, so it is refused even then.
        if (!Refused() && !HoursHeld(event.m_timeSpent) &&
            (stored == nullptr || stored->m_timeSpent != event.m_timeSpent)) {
            char shown[32];
            std::snprintf(shown, sizeof shown, "%g", event.m_timeSpent);
            Refuse(HoursRefusal(m_lookup, event.m_definitionId, shown));
        }
        Text(event.m_notes, base | CEventDefinition::kPartNotes, "Notes");
        Text(event.m_releaseText, base | CEventDefinition::kPartReleaseVersion, "Release Notes Version");
        Values(event.m_customValues, stored != nullptr ? &stored->m_customValues : nullptr,
               event.m_definitionId);
        User(event.m_byUser, stored != nullptr ? &stored->m_byUser : nullptr);
        Users(event.m_assignees, stored != nullptr ? &stored->m_assignees : nullptr);
    }

private:
    CNVLookup* m_lookup;
    const std::set<int32_t>* m_pending;
    const CAXFieldDefinitionList* m_definitions;
    std::string m_refusal;
};

// Finds the stored counterpart of an item by record id; get maps a 1-based position to a pointer,
// which may be null.
template <class Item, class Get>
const Item* StoredById(int32_t recordId, int32_t count, Get get) {
    // An item with the id -1 has no counterpart, even if a stored one carries -1 too, so its
    // values are checked in full.
    if (recordId == -1) return nullptr;
    for (int32_t i = 1; i <= count; ++i)
        if (const Item* item = get(i); item != nullptr && item->GetRecordId() == recordId) return item;
    return nullptr;
}

}  // namespace

// Callers pass -1 when the field id is not known.
std::string NoCustomFieldText(int32_t fieldId) {
    return "A custom value names no custom field of the project (field id " + std::to_string(fieldId) + ").";
}

std::string OversizedTextRefusal(const std::string& fieldName, int32_t limit) {
    return "The " + fieldName + " field is too long.  It may hold at most " + std::to_string(limit) +
           " characters.";
}

// Cuts the same fields to the same limits that DefectValueRefusal checks, so after this call their
// length is no longer a reason for refusal. It counts raw characters, blanks included, where the
// check counts the trimmed text.
void CutDefectTextsToFit(CDefect& defect) {
    auto cut = [](CAXString& text, int32_t limit) {
        if (text.GetLength() > limit) text.Truncate(limit);
    };
    cut(defect.m_summary, CDefect::kSummaryMax);
    cut(defect.m_reference, CDefect::kReferenceMax);
    cut(defect.m_versionFound, CReportedByRecord::kVersionFoundMax);
    for (int32_t r = 1; r <= defect.GetReportedByCount(); ++r) {
        if (CReportedByRecord* record = defect.GetReportedByAt(r)) {
            cut(record->m_versionFound, CReportedByRecord::kVersionFoundMax);
            cut(record->m_contact, CReportedByRecord::kContactMax);
        }
    }
    for (int32_t i = 1; i <= defect.m_sccFiles.GetCount(); ++i) {
        if (SCCFileRecord* file = defect.m_sccFiles.GetFile(i)) {
            cut(file->m_fileName, SCCFileRecord::kFileNameMax);
            cut(file->m_version, SCCFileRecord::kVersionMax);
        }
    }
}

// An empty result means that the defect can be stored. Without a stored version nothing counts as
// unchanged, and every value has to pass on its own.
std::string DefectValueRefusal(const CDefect& defect, const CDefect* stored, CNVLookup* lookup,
                               const std::set<int32_t>* pending) {
    Checks check(lookup, pending);
    check.Text(defect.m_summary, 2, "Summary", CDefect::kSummaryMax);
    check.Text(defect.m_reference, 25, "Reference", CDefect::kReferenceMax);
    check.Text(defect.m_workaround, 55, "Workaround");
    for (int32_t r = 1; r <= defect.GetReportedByCount(); ++r) {
        const CReportedByRecord* record = defect.GetReportedByAt(r);
        // Deleted records are skipped, so a bad value in one does not block the save.
        if (record == nullptr || record->IsDeleted()) continue;
        check.Text(record->m_versionFound, 12, "Version Found", CReportedByRecord::kVersionFoundMax);
        check.Text(record->m_description, 54, "Description");
        check.Text(record->m_steps, 58, "Steps to Reproduce");
        check.Text(record->m_otherHwSw, 64, "Other Hardware and Software");
        check.Text(record->m_contact, 0, "Contact", CReportedByRecord::kContactMax);
    }
    for (int32_t i = 1; i <= defect.m_sccFiles.GetCount(); ++i)
        if (const SCCFileRecord* file = defect.m_sccFiles.GetFile(i)) {
            check.Text(file->m_fileName, 0, "source file name", SCCFileRecord::kFileNameMax);
            check.Text(file->m_version, 0, "source file version", SCCFileRecord::kVersionMax);
        }
    // Owner 0 selects the custom fields of the defect itself; those of an event are checked in
    // Checks::Event under its definition id.
    check.Values(defect.m_customValues, stored != nullptr ? &stored->m_customValues : nullptr, 0);

    auto storedEvent = [&](const CNVEvent& event) -> const CNVEvent* {
        return stored == nullptr ? nullptr
                                 : StoredById<CNVEvent>(event.GetRecordId(), stored->GetEventCount(),
                                                        [&](int32_t i) { return stored->GetEventAt(i); });
    };
    const auto liveEvents = [](const CDefect& d) {
        int32_t n = 0;
        for (int32_t i = 1; i <= d.GetEventCount(); ++i)
            if (const CNVEvent* event = d.GetEventAt(i); event != nullptr && !event->IsDeleted()) ++n;
        return n;
    };
    // The count with deleted events included is at least the live count, so the walk through the
    // list is needed only when it is above the limit.
    if (!check.Refused() && defect.GetEventCount() > kMostEventsOfADefect) {
        const int32_t count = liveEvents(defect);
        // A defect already over the limit can still be saved as long as it does not grow: stored
        // with five live events too many, it passes with five or fewer and is refused with six.
        if (count > kMostEventsOfADefect && (stored == nullptr || count > liveEvents(*stored)))
            check.Refuse(TooManyEventsText());
    }
    for (int32_t i = 1; !check.Refused() && i <= defect.GetEventCount(); ++i) {
        const CNVEvent* event = defect.GetEventAt(i);
        if (event != nullptr && !event->IsDeleted()) check.Event(*event, storedEvent(*event));
    }

    check.User(defect.m_enteredBy, stored != nullptr ? &stored->m_enteredBy : nullptr);
    for (int32_t r = 1; r <= defect.GetReportedByCount(); ++r) {
        const CReportedByRecord* record = defect.GetReportedByAt(r);
        if (record == nullptr || record->IsDeleted()) continue;
        // Pairs the records by id, not by position, so the stored user is found even if the order
        // has changed.
        const CReportedByRecord* was =
            stored == nullptr
                ? nullptr
                : StoredById<CReportedByRecord>(record->GetRecordId(), stored->GetReportedByCount(),
                                                [&](int32_t s) { return stored->GetReportedByAt(s); });
        check.User(record->m_foundBy, was != nullptr ? &was->m_foundBy : nullptr);
    }
    check.Users(defect.m_assignees, stored != nullptr ? &stored->m_assignees : nullptr);
    check.Users(defect.m_notifyList, stored != nullptr ? &stored->m_notifyList : nullptr);
    return check.Refusal();
}

std::string EventValueRefusal(const CNVEvent& event, const CNVEvent* stored, CNVLookup* lookup,
                              const std::set<int32_t>* pending) {
    Checks check(lookup, pending);
    check.Event(event, stored);
    return check.Refusal();
}

std::string TooManyEventsText() {
    return "A record holds at most " + std::to_string(kMostEventsOfADefect) +
           " workflow events; this one would hold more.";
}

// Reads a date typed by a user and writes it without a time of day. "3/7/2026" is read here as
// March 7; other forms go to the locale's parser.
bool ReadDateText(const char* text, CNVBaseDateTime& date) {
    if (text == nullptr) return false;
    while (*text == ' ' || *text == '\t' || *text == '\r' || *text == '\n') ++text;
    if (*text == '\0') return false;
    // Month/day/year as numbers, the form data files write.
    // A year of one or two digits is the locale's to read (30-99 the 1900s,
    // 00-29 the 2000s).
    int part[3] = {0, 0, 0};
    const char* p = text;
    bool numeric = true;
    // Leaving the loop with numeric false is no refusal, it only hands the whole text to the
    // locale: "2026-12-14" stops at the first dash because no slash follows.
    for (int i = 0; i < 3 && numeric; ++i) {
        // strtol would also take blanks and a sign; asking for a digit first keeps those out of
        // the numeric form.
        if (*p < '0' || *p > '9') {
            numeric = false;
            break;
        }
        char* end = nullptr;
        const long value = std::strtol(p, &end, 10);
        // More than four digits are refused outright, which also keeps each part within the
        // int16_t it is cast to below.
        if (end - p > 4) return false;
        // "3/7/26" ends here with two digits in the year and is read again from the start by the
        // locale.
        if (i == 2 && end - p < 3) numeric = false;
        part[i] = static_cast<int>(value);
        p = end;
        if (i < 2) {
            if (*p != '/') {
                numeric = false;
                break;
            }
            ++p;
        }
    }
    if (numeric) {
        // A day of the calendar, then nothing or a time after a blank.
        CNVBaseDateTime day;
        // A numeric date that is not in the calendar is refused and does not get a second try with
        // the locale, which might read its parts in another order.
        if (part[2] < 1 || !day.Set(static_cast<int16_t>(part[2]), static_cast<int16_t>(part[0]),
                                    static_cast<int16_t>(part[1]), 0, 0, 0))
            return false;
        // The year must end the text or be followed by a blank, so "3/7/2026x" is refused.
        if (*p != '\0' && *p != ' ' && *p != '\t' && *p != '\r' && *p != '\n') return false;
        date.Copy(day);
        return true;
    }
    // The locale's forms; a time without a day names no date (it would
    // stand on the day times count from).
    CNVDateTime parsed;
    if (!parsed.ParseLocale(CNVBaseDateTime::kParseDateOnly, text)) return false;
    CNVDateTime timeOnly;
    // The text is read a second time as a bare time. If that gives the same day, the day did not
    // come from the text.
    if (timeOnly.ParseLocale(CNVBaseDateTime::kParseTimeOnly, text) &&
        parsed.GetYear() == timeOnly.GetYear() && parsed.GetMonth() == timeOnly.GetMonth() &&
        parsed.GetDay() == timeOnly.GetDay())
        return false;
    // Built again from year, month and day alone, so a time of day in the text does not get into
    // the result.
    CNVBaseDateTime day;
    if (!day.Set(static_cast<int16_t>(parsed.GetYear()), static_cast<int16_t>(parsed.GetMonth()),
                 static_cast<int16_t>(parsed.GetDay()), 0, 0, 0))
        return false;
    date.Copy(day);
    return true;
}

std::string DateRefusal(CNVLookup* lookup, int32_t field, const char* fallback, const std::string& text) {
    return "The field \"" + FieldLabel(lookup, field, fallback) + "\" holds a date; \"" + text +
           "\" is none.";
}

// Turns the accepted words into the single letter "Y" or "N". An empty text matches no word and
// returns false, so a caller that allows an empty box must handle it first.
bool ReadCheckBoxText(const CAXString& text, CAXString& letter) {
    CAXString kept(text);
    kept.Trim();
    static const char* const yes[] = {"Y", "YES", "TRUE", "1", "ON"};
    static const char* const no[] = {"N", "NO", "FALSE", "0", "OFF"};
    for (const char* word : yes)
        if (kept.CompareText(word, true) == 0) {
            letter = "Y";
            return true;
        }
    for (const char* word : no)
        if (kept.CompareText(word, true) == 0) {
            letter = "N";
            return true;
        }
    return false;
}

// An empty text gives -1.0, the mark for no hours; with noneMark the text "-1" means the same,
// otherwise its minus sign is refused.
bool ReadHoursText(const CAXString& text, double& hours, bool noneMark) {
    CAXString kept(text);
    kept.Trim();
    const std::string t = kept.GetCString() != nullptr ? kept.GetCString() : "";
    if (t.empty() || (noneMark && t == "-1")) {
        hours = -1.0;
        return true;
    }
    size_t digits = 0, points = 0;
    // Only digits and points get through, so forms that strtod would accept, such as "1e3", "+5"
    // or "0x10", are refused.
    for (char c : t) {
        if (c >= '0' && c <= '9')
            ++digits;
        else if (c == '.')
            ++points;
        else
            return false;
    }
    // A lone "." has no digit and "1.2.3" has two points; ".5" and "5." pass.
    if (digits == 0 || points > 1) return false;
    const double value = std::strtod(t.c_str(), nullptr);
    if (!HoursHeld(value)) return false;
    hours = value;
    return true;
}

bool HoursHeld(double hours) {
    // The -1.0 has to be let in by name, as it lies outside the range from 0 to kMostHours.
    return hours == -1.0 || (std::isfinite(hours) && hours >= 0.0 && hours <= kMostHours);
}

std::string HoursRefusal(CNVLookup* lookup, int32_t eventDefinitionId, const std::string& text) {
    return "The " + FieldLabel(lookup, (eventDefinitionId << 16) | CEventDefinition::kPartHours, "Hours") +
           " value \"" + text + "\" is no number of hours from 0 to " + WrittenHours(kMostHours) + ".";
}

// Not only a check: it corrects the type and subtype of the custom changes in place, so the change
// must be applied in the state this call leaves it. There is no stored record to compare with, and
// all the values given to the checks must stand on their own.
std::string BulkChangeValueRefusal(CBulkFieldChange& change, CNVLookup* lookup) {
    Checks check(lookup, nullptr);
    const CAXFieldDefinitionList* definitions = FieldDefinitions(lookup);
    // An id of the version list, 0 (none) or -1 (no change).
    auto version = [&](int32_t id, const std::string& what) {
        if (id != -1 && id != 0 && !ListHolds(lookup, kVersionList, id))
            check.Refuse(what + " names no item of its list (value id " + std::to_string(id) + ").");
    };
    // The search text is checked like the new text and the replacement. No limit is passed, so
    // only a zero byte leads to a refusal here.
    auto texts = [&](const CAXString& text, const CAXString& search, const CAXString& replacement,
                     int32_t field, const char* fallback) {
        check.Text(text, field, fallback);
        check.Text(search, field, fallback);
        check.Text(replacement, field, fallback);
    };
    // ComputeChangedFields has to run before m_changedFields is read; the user is then checked
    // only if field 28 is among the changes.
    if (CGeneralBulkChange* general = change.m_general;
        general != nullptr && general->ComputeChangedFields()) {
        texts(general->m_text, general->m_search, general->m_replacement, 2, "Summary");
        if (general->m_changedFields.IndexOfValue(28) != 0) check.User(general->m_enteredBy);
    }
    if (CReportedByBulkChange* found = change.m_reportedBy;
        found != nullptr && found->ComputeChangedFields()) {
        texts(found->m_text, found->m_search, found->m_replacement, 54, "Description");
        if (found->m_changedFields.IndexOfValue(9) != 0) check.User(found->m_foundBy);
        if (found->m_changedFields.IndexOfValue(12) != 0)
            version(found->m_versionFound, "The " + FieldLabel(lookup, 12, "Version Found") + " value");
    }
    if (CStepsToReproduceBulkChange* steps = change.m_steps; steps != nullptr)
        texts(steps->m_text, steps->m_search, steps->m_replacement, 58, "Steps to Reproduce");
    if (CComputerConfigBulkChange* config = change.m_config; config != nullptr)
        texts(config->m_text, config->m_search, config->m_replacement, 64, "Other Hardware and Software");
    for (int32_t i = 1; i <= change.m_customChanges.GetCount(); ++i) {
        CCustomFieldBulkChange* custom = change.GetCustomChange(i);
        if (custom == nullptr) continue;
        // An id of -1 names no field: the values take none.
        if (custom->GetRecordId() == -1) {
            check.Refuse(NoCustomFieldText(-1));
            continue;
        }
        // The field's own kind decides what the change stores, not the sender's word.
        if (const CAXFieldDefinition* field =
                definitions != nullptr
                    ? definitions->FindByKindAndRecordId(kRecordKindDefect, custom->GetRecordId())
                    : nullptr) {
            // A text sent for a field of another kind is that field's value
            // as a record keeps it, or it is refused: never dropped unread.
            const bool sentText = custom->m_fieldType == kFieldTypeEditBox && !custom->m_value.IsEmpty() &&
                                  field->m_FieldType != kFieldTypeEditBox;
            custom->m_fieldType = field->m_FieldType;
            custom->m_subtype = static_cast<int16_t>(field->m_FieldOpts);
            if (sentText) {
                check.Value(custom->GetRecordId(), custom->m_value, nullptr, 0);
                // The text has passed as a value of the field, so the change goes back to being a
                // text change and carries it as sent. The continue skips NewValueText, which would
                // otherwise read the change by its new type.
                if (!check.Refused()) custom->m_fieldType = kFieldTypeEditBox;
                continue;
            }
            if (field->m_FieldType == kFieldTypeVersionPopup)
                version(custom->m_listValue,
                        "The custom field \"" + std::string(field->m_ShortName.GetCString()) + "\"");
        }
        CAXString text;
        // A change that yields no new text has nothing to check. An id without a definition
        // reaches Value too and is refused there as no custom field.
        if (!check.Refused() && custom->NewValueText(text, lookup))
            check.Value(custom->GetRecordId(), text, nullptr, 0);
    }
    for (int32_t i = 1; i <= change.m_eventChanges.GetCount(); ++i) {
        CDefectEventBulkChange* entry = change.m_eventChanges.GetChange(i);
        // An entry without a positive definition id is skipped, as the field ids below are built
        // from it.
        if (entry == nullptr || entry->m_definitionId <= 0) continue;
        const int32_t base = entry->m_definitionId << 16;
        texts(entry->m_text, entry->m_search, entry->m_replacement, base | CEventDefinition::kPartNotes,
              "Notes");
        check.Text(entry->m_releaseText, base | CEventDefinition::kPartReleaseVersion,
                   "Release Notes Version");
        if (check.Refused()) break;
        if (entry->m_customValues.DroppedOnRead() > 0) check.Refuse(NoCustomFieldText(-1));
        // Fills m_changedFields, which the checks below use to leave out parts the change does not
        // touch.
        entry->ComputeChangedFields();
        const CAdvDynamicArray& fields = entry->m_changedFields;
        if (fields.IndexOfValue(CEventDefinition::kPartBy) != 0) check.User(entry->m_byUser);
        if (fields.IndexOfValue(CEventDefinition::kPartAssignTo) != 0)
            check.Users(entry->m_assignees, nullptr);
        // The hours are a number, never a text read as 0.
        double hours = 0;
        // Two steps give two messages: "abc" is no number at all, while "-5" is a number but
        // outside the hours allowed. An empty text fails the first step, so it does not reach
        // ReadHoursText, which would take it as no hours.
        if (!check.Refused() && fields.IndexOfValue(CEventDefinition::kPartHours) != 0 &&
            !ReadsAsNumber(entry->m_timeSpent))
            check.Refuse("The " + FieldLabel(lookup, base | CEventDefinition::kPartHours, "Hours") +
                         " value \"" + std::string(entry->m_timeSpent.GetCString()) + "\" is no number.");
        else if (!check.Refused() && fields.IndexOfValue(CEventDefinition::kPartHours) != 0 &&
                 !ReadHoursText(entry->m_timeSpent, hours, false))
            check.Refuse(HoursRefusal(lookup, entry->m_definitionId, entry->m_timeSpent.GetCString()));
        for (int32_t v = 1; v <= entry->m_customValues.GetCount(); ++v) {
            const CCustomValue* value = entry->m_customValues.GetValue(v);
            // The changed list holds custom field ids beside the part codes; a value whose id is
            // not in it is left unchecked. The owner is the event definition, so a field of the
            // defect is refused here.
            if (value != nullptr && fields.IndexOfValue(value->m_fieldId) != 0)
                check.Value(value->m_fieldId, value->m_text, nullptr, entry->m_definitionId);
        }
    }
    return check.Refusal();
}
