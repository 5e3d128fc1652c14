// The one check of the values a save brings into a defect or one of its
// workflow events against what the project defines, made by every path that
// writes them (the record saves of desktop and web clients, event saves, bulk
// changes, text and XML imports, bug reports): texts the tables can keep
// whole, custom values their fields can hold (CAXFieldDefinition::CheckValue)
// and users that exist. Each answers the text the save refuses with (the
// saves answer it with status 11), empty when the values are sound. What the
// stored record holds already is not checked again: a user deleted since
// stays on the defects that name him. The lookup gives the project's field
// definitions and persons (null: no definitions and nobody). One thread at a
// time per record and lookup; nothing is changed.
#pragma once

#include <cstdint>
#include <set>
#include <string>

class CAXString;
class CBulkFieldChange;
class CNVBaseDateTime;
class CDefect;
class CNVEvent;
class CNVLookup;

// The refusal of a custom value whose field id names no custom field of its owner.
std::string NoCustomFieldText(int32_t fieldId);
// The refusal of a user id that names no person of the project.
inline constexpr char kInvalidUserText[] = "Invalid user record.";
// The refusal of a standard text longer than its field holds, naming the field.
std::string OversizedTextRefusal(const std::string& fieldName, int32_t limit);

// An event's hours have one form on every path: none (-1) or a number of
// hours from 0 to kMostHours, which the tables keep to two decimals.
inline constexpr double kMostHours = 999999999.0;
// The hours a text gives (blanks around it aside): digits with at most one
// decimal point ("1.5", ".5", "3."), or -1 for an empty text and, with
// noneMark, for "-1" (none, as a data file writes it). False for anything
// else: a sign, an exponent, more than kMostHours, "nan", letters.
bool ReadHoursText(const CAXString& text, double& hours, bool noneMark);
// Hours as a text writes them: at most two decimals, without an exponent.
std::string WrittenHours(double hours);
// Whether hours are of that form.
bool HoursHeld(double hours);
// The refusal of the hours text of the event field (its label from the
// lookup, else "Hours").
std::string HoursRefusal(CNVLookup* lookup, int32_t eventDefinitionId, const std::string& text);

// The most events one defect holds: a save that would give a defect more
// (and more than it holds already) is refused (DefectValueRefusal). A
// workflow's history of one defect has no use for more; a defect of more
// would be slow to place events in and large to send.
inline constexpr int32_t kMostEventsOfADefect = 5000;
// The refusal of a defect that would hold more events than that.
std::string TooManyEventsText();

// The day a text names, read one way on every path that takes a standard
// date as text (the imports, bug reports, web forms): month, day and year
// as numbers joined by slashes ("3/7/2004", as data files write dates), else
// the server's locale form of a date (with or without a time of day after
// it, which is not kept). False, date untouched, for a text that names no
// day that exists: letters, 2/30/2024, a year beyond 9999, and a time of
// day alone ("13:30", which would name the day times count from). The
// caller decides what an empty text means (no value).
bool ReadDateText(const char* text, CNVBaseDateTime& date);
// The refusal of a standard date field's text (the field's label from the
// lookup, else fallback), as a custom date field's is worded.
std::string DateRefusal(CNVLookup* lookup, int32_t field, const char* fallback, const std::string& text);
// The letter a check box's text gives, read one way on every path that
// takes check boxes as text: "Y" for Y, yes, true, 1 or on (as a web form
// posts a ticked box) and "N" for N, no, false, 0 or off, in any case, blanks
// around it aside. False for anything else
// (the caller refuses the value, CAXFieldDefinition::ValueRefusalText with
// FieldValueFault::kNotACheckBox); an empty text is the caller's (no value).
bool ReadCheckBoxText(const CAXString& text, CAXString& letter);

// The length rule as the imports apply it: each standard text of the defect
// that its field holds at most so many characters of (summary, reference,
// each reported-by record's version found and contact, each source file
// link's name and version) cut to that length. Every other path refuses such
// a text (DefectValueRefusal).
void CutDefectTextsToFit(CDefect& defect);

// Why the defect cannot be stored as it stands, in this order:
// - a text of the defect, its reported-by records, its events or its custom
//   values that holds a zero byte (a table keeps a text up to its first zero
//   byte: it would be stored shorter than the save acknowledged);
// - a standard text longer than its field holds (CDefect::kSummaryMax and the
//   lengths beside the other fields), measured as the tables keep it
//   (trimmed);
// - a custom value of the defect or of an event that names no custom field
//   of its owner (the defect: 0; an event: its definition), or arrived
//   without a field (dropped as it was read), or whose field cannot hold its
//   text as the tables keep it (trimmed);
// - more events than kMostEventsOfADefect, when the stored defect (if any)
//   held fewer;
// - a user id (entered by, each reported-by record's found by, the current
//   assignees, the notify list, each event's by-user and assignees) that
//   names no person of the project; 0 and -1 (nobody) and -2 (the system)
//   name nobody and pass.
// stored: the defect as the project holds it, null for a new one; a value
// equal to the stored one passes (custom values by field, events by record
// id, reported-by records by record id). pending (may be null): ids of
// custom list items and users that an import makes once its record passed;
// they count as existing.
std::string DefectValueRefusal(const CDefect& defect, const CDefect* stored, CNVLookup* lookup,
                               const std::set<int32_t>* pending = nullptr);

// The same for one event of a defect: its texts, its custom values (of its
// own definition) and its by-user and assignees. stored: the event as the
// defect holds it, null for a new one.
std::string EventValueRefusal(const CNVEvent& event, const CNVEvent* stored, CNVLookup* lookup,
                              const std::set<int32_t>* pending = nullptr);

// The same for the values a bulk change brings into every defect it selects:
// its texts (new, search and replacement texts), the custom values its
// custom field changes and event entries set, the users it sets (entered by,
// found by, an entry's by-user and assignees), the version it sets as
// Version Found (an item of the project's version list; 0 empties it) and an
// entry's hours (a number). Each custom field change first takes the kind of
// its field from the project (a client cannot make a version menu store an
// item id); a version menu's change must name a version of the list (0
// empties the field). A text sent for a field that is no edit box is held
// to that field as a record's value and then stored as it is. What the change makes of each defect (texts that grow
// too long, pick-list ids, required fields, resulting states) is held to
// the rules of a record save by the server, defect by defect.
std::string BulkChangeValueRefusal(CBulkFieldChange& change, CNVLookup* lookup);
