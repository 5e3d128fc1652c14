/*
 * Compares the stored and the new version of a defect part by part, or walks a new defect alone,
 * and turns what it finds into short history entries on the saved defect or into one longer text
 * with old and new values. Both outputs use the same small comparison helpers, so a rule changed
 * in TextsDiffer or DatesDiffer changes both. Lists are walked by 1-based position, but parts of
 * two versions are paired by record id, and an id of -1 marks a part that has not been stored yet.
 * The order of the blocks in each function is the order of the entries or lines it produces.
 */
#include "server/cache/change_history.h"

#include <functional>

#include "model/attachment.h"
#include "model/defect.h"
#include "model/event.h"
#include "model/field_definition.h"
#include "model/field_display_name.h"
#include "model/field_item_name.h"
#include "model/history.h"
#include "model/lookup.h"
#include "model/record_kinds.h"
#include "model/reported_by.h"
#include "model/scc_file.h"
#include "model/workflow.h"

namespace {

// Display names of the labels compared here.
enum : int32_t {
    // Each value is spelled out because the run has gaps (26017, 26020 and 26022 are not in it).
    // An enumerator added without a value would take the next number and could fetch the wrong
    // text.
    kLabelSummary = 26007,
    kLabelType = 26008,
    kLabelDisposition = 26009,
    kLabelPriority = 26010,
    kLabelProduct = 26011,
    kLabelComponent = 26012,
    kLabelReference = 26013,
    kLabelSeverity = 26014,
    kLabelEnteredBy = 26015,
    kLabelDateEntered = 26016,
    kLabelFoundBy = 26018,
    kLabelDateFound = 26019,
    kLabelVersionFound = 26021,
    kLabelDescription = 26023,
    kLabelReproduced = 26024,
    kLabelSteps = 26025,
    kLabelConfig = 26026,
    kLabelOtherHwSw = 26027,
};
// Custom fields compared, at most.
constexpr int32_t kMaxCustomFields = 100;

// The left operand is taken by value, so a chain of + builds up in a copy and neither of the
// caller's strings changes.
CAXString operator+(CAXString a, const CAXString& b) {
    a += b;
    return a;
}

CAXString Label(CAXLookup& lookup, int32_t key) {
    CAXString text;
    lookup.GetDisplayText(text, key, 0);
    return text;
}

// Passes on an empty name as it is. The change text uses this form, so a user without a name shows
// as empty brackets there, while history entries go through HistoryUser.
CAXString UserName(CAXLookup& lookup, int32_t userId) {
    CAXString text;
    lookup.FormatUserName(text, userId);
    return text;
}

// History entries write a user without a name as "Unknown".
CAXString HistoryUser(CAXLookup& lookup, int32_t userId) {
    CAXString text = UserName(lookup, userId);
    if (text.IsEmpty()) text = "Unknown";
    return text;
}

// The name is looked up through the definition id and is not read from the event, so the workflow
// passed in decides what an event is called, even for a deleted event.
CAXString EventName(const CWorkflow& workflow, const CNVEvent& event) {
    return workflow.GetEventName(event.m_definitionId);
}

// Two unset dates are equal, and a set date differs from an unset one. Compare runs only when both
// are set, so it never sees an unset date from here.
bool DatesDiffer(const CNVBaseDateTime& a, const CNVBaseDateTime& b) {
    return a.IsSet() != b.IsSet() || (a.IsSet() && a.Compare(b, false) != 0);
}

// Has the same rules for unset dates as DatesDiffer but passes true to Compare. The check-in test
// for source files depends on this variant.
bool ExactDatesDiffer(const CNVBaseDateTime& a, const CNVBaseDateTime& b) {
    return a.IsSet() != b.IsSet() || (a.IsSet() && a.Compare(b, true) != 0);
}

// The length test settles most differences before the contents are read. It also applies with
// ignoreCase, so "v1" and "V1" can be equal but texts of different length never are.
bool TextsDiffer(const CAXString& a, const CAXString& b, bool ignoreCase = false) {
    return a.GetLength() != b.GetLength() || a.Compare(b, ignoreCase) != 0;
}

// The configuration id counts only for the stored kind; for other kinds it is taken as 0. Two
// records of the same other kind with leftover ids 7 and 9 are therefore equal, while different
// kinds always differ.
bool ConfigsDiffer(const CReportedByRecord& a, const CReportedByRecord& b) {
    const int32_t x = a.m_configKind == kConfigStored ? a.m_configId : 0;
    const int32_t y = b.m_configKind == kConfigStored ? b.m_configId : 0;
    return a.m_configKind != b.m_configKind || x != y;
}

// Order does not matter, and IndexOfValue gives 0 for a value that is not there. Both directions
// are needed because of duplicates: [1, 1] and [1, 2] have equal counts and every value of the
// first is in the second, but 2 is missing from the first. Repeats are not counted, so [1, 1, 2]
// and [1, 2, 2] pass as the same.
bool HoldsSameUsers(const CAdvDynamicArray& a, const CAdvDynamicArray& b) {
    if (a.GetCount() != b.GetCount()) return false;
    for (int32_t i = 1; i <= a.GetCount(); ++i)
        if (b.IndexOfValue(a.GetValueAt(i)) == 0) return false;
    for (int32_t i = 1; i <= b.GetCount(); ++i)
        if (a.IndexOfValue(b.GetValueAt(i)) == 0) return false;
    return true;
}

// Returns the first match, including an event flagged as deleted, so a caller that cares must test
// IsDeleted itself. New events share the id -1, so looking up -1 cannot identify one of them.
CNVEvent* FindEventById(const CDefect& defect, int32_t recordId) {
    for (int32_t i = 1; i <= defect.GetEventCount(); ++i) {
        CNVEvent* event = defect.GetEventAt(i);
        if (event != nullptr && event->m_recordId == recordId) return event;
    }
    return nullptr;
}

// Gives null when no file has the id. As with events, -1 is no usable key, which is why the caller
// skips the lookup for new files.
const SCCFileRecord* FindSourceFileById(const CDefect& defect, int32_t recordId) {
    for (int32_t i = 1; i <= defect.m_sccFiles.GetCount(); ++i) {
        const SCCFileRecord* file = defect.m_sccFiles.GetFile(i);
        if (file != nullptr && file->m_recordId == recordId) return file;
    }
    return nullptr;
}

// The entry is allocated here and handed to the defect; this function neither keeps nor frees the
// pointer afterwards. Entries appear in the order of these calls.
void AddEntry(CDefect& defect, int32_t userId, const CNVDateTime& when, const CAXString& text) {
    auto* entry = new CDefectHistoryEvent();
    entry->m_userId = userId;
    entry->m_date = when;
    entry->m_text = text;
    defect.AddHistoryEvent(entry);
}

// "<verb> <event> action (<by-user> - <date>)".
CAXString EventEntry(CAXLookup& lookup, const CWorkflow& workflow, const char* verb, const CNVEvent& event) {
    // The verb must bring its own trailing space here ("Added "), because the event name follows
    // directly. RecordEntry takes the bare verb and adds the space itself.
    CAXString text(verb);
    text += EventName(workflow, event);
    text += " action (";
    text += HistoryUser(lookup, event.m_byUser);
    text += " - ";
    text += GetDateText(lookup, event.m_date);
    text += ")";
    return text;
}

// "<verb> reported by record (<finder> - <date found>)".
CAXString RecordEntry(CAXLookup& lookup, const char* verb, const CReportedByRecord& record) {
    CAXString text(verb);
    text += " reported by record (";
    // The finder and date come from the record itself, while the user stamped on the entry is the
    // one who saves. The two can be different people.
    text += HistoryUser(lookup, record.m_foundBy);
    text += " - ";
    text += GetDateText(lookup, record.m_dateFound);
    text += ")";
    return text;
}

// Built once per save and put in front of each file entry. The date is the save time, not the date
// of a file, and the text ends in a space so that the action can follow directly.
CAXString SourceFilePrefix(CAXLookup& lookup, int32_t userId, const CNVDateTime& saveTime) {
    CAXString date;
    saveTime.FormatLocalDate(date);
    CAXString text("Modified source code control ( ");
    text += HistoryUser(lookup, userId);
    text += " - ";
    text += date;
    text += ") ";
    return text;
}

// Calls fn for each custom defect field (ordinal order, at most 100) whose
// text both defects can produce, with its name and the two texts.
void ForEachCustomField(CAXLookup& lookup, const CDefect& a, const CDefect& b,
                        const std::function<void(const CAXString&, const CAXString&, const CAXString&)>& fn) {
    const CAXFieldDefinitionList* definitions = lookup.m_fieldDefinitions.list;
    // Without a definition list there are no custom fields to compare, and the callers simply see
    // no calls of fn.
    if (definitions == nullptr) return;
    int32_t count = definitions->CountCustomFields(kRecordKindDefect, 0);
    if (count > kMaxCustomFields) count = kMaxCustomFields;
    for (int32_t ordinal = 1; ordinal <= count; ++ordinal) {
        const CAXFieldDefinition* field = definitions->FindForOwner(kRecordKindDefect, 0, ordinal);
        // A missing ordinal is passed over and does not end the loop, so later fields are still
        // compared.
        if (field == nullptr) continue;
        CAXString x;
        CAXString y;
        // Both texts are needed for a comparison. If the first version cannot produce one, the
        // second is not asked, and fn is not called for the field.
        if (!a.GetFieldText(field->m_FieldID, x, &lookup) || !b.GetFieldText(field->m_FieldID, y, &lookup))
            continue;
        fn(field->m_ShortName, x, y);
    }
}

// Adapter that lets the FormatText and FormatEventText methods of records and events write
// straight into a string. It holds a reference, so the string must outlive it, and the second
// argument of Output is ignored.
class TextCollector : public CRecordTextOutput {
public:
    explicit TextCollector(CAXString& text) : text_(text) {}
    void Output(const CAXString& text, int32_t) override { text_ += text; }

private:
    CAXString& text_;
};

// Writes one finished line: old "A1" and new "A2" give the label followed by ": [A1] to [A2]" and
// a CR. An empty value still shows, as "[]".
void AppendFromTo(CAXString& text, const CAXString& label, const CAXString& before, const CAXString& after) {
    text += label;
    text += ": [";
    text += before;
    text += "] to [";
    text += after;
    text += "]\r";
}

}  // namespace

CAXString GetPickListValueText(CAXLookup& lookup, int32_t listCode, int32_t valueId) {
    // An id that the list does not hold reads the same as an unset value, so two different unknown
    // ids produce the same text.
    if (const CFieldItemName* item = lookup.GetPickListItem(listCode, valueId)) return item->m_Descriptor;
    return Label(lookup, kDisplayNameNotSet);
}

CAXString GetDateText(CAXLookup& lookup, const CNVBaseDateTime& date) {
    // The unset case is settled first, so FormatShortDate is only called with a date that is set.
    if (!date.IsSet()) return Label(lookup, kDisplayNameNotSet);
    CAXString text;
    date.FormatShortDate(text);
    return text;
}

// ---------------------------------------------------------------- history of a new defect

bool LogNewDefectHistory(CAXLookup& lookup, CDefect& defect, int32_t userId, const CNVDateTime& saveTime,
                         const CWorkflow& workflow) {
    const int32_t events = defect.GetEventCount();
    for (int32_t i = 1; i <= events; ++i) {
        const CNVEvent* event = defect.GetEventAt(i);
        // A null event ends the whole function, so source files and reported-by records get no
        // entries either. A null record further down is merely skipped.
        if (event == nullptr) return false;
        AddEntry(defect, userId, saveTime, EventEntry(lookup, workflow, "Added ", *event));
    }
    LogNewDefectSourceFiles(lookup, defect, userId, saveTime);
    for (int32_t i = 2; i <= defect.GetReportedByCount(); ++i) {
        if (const CReportedByRecord* record = defect.GetReportedByAt(i))
            AddEntry(defect, userId, saveTime, RecordEntry(lookup, "Added", *record));
    }
    return true;
}

// One file can give two entries. A new file with a version gets "Attached" and "Checked in", and
// without a version only "Attached". A file that already has a record id gets only "Checked in",
// and only when it has a version. One that is both new and deleted gets neither.
bool LogNewDefectSourceFiles(CAXLookup& lookup, CDefect& defect, int32_t userId,
                             const CNVDateTime& saveTime) {
    const CAXString prefix = SourceFilePrefix(lookup, userId, saveTime);
    for (int32_t i = 1; i <= defect.m_sccFiles.GetCount(); ++i) {
        const SCCFileRecord* file = defect.m_sccFiles.GetFile(i);
        if (file == nullptr) continue;
        const bool isNew = file->m_recordId == -1;
        if (isNew && !file->IsDeleted())
            AddEntry(defect, userId, saveTime, prefix + CAXString("Attached file, ") + file->m_fileName);
        if (!(isNew && file->IsDeleted()) && !file->m_version.IsEmpty())
            AddEntry(defect, userId, saveTime, prefix + CAXString("Checked in file, ") + file->m_fileName);
    }
    return true;
}

// ---------------------------------------------------------------- history of a changed defect

bool LogChangedDefectHistory(CAXLookup& lookup, CDefect& newDefect, const CDefect& oldDefect, int32_t userId,
                             const CNVDateTime& saveTime, bool historyOn, const CWorkflow& workflow) {
    // The stored entries are shared with the stored version, not copied: a
    // save adds its own entries only.
    newDefect.m_history.ShareEntriesOf(oldDefect.m_history);
    // This exit must stay after the sharing above: with history switched off, the defect still
    // keeps its stored entries and merely gains none.
    if (!historyOn) return true;

    // a. The fields of the defect itself.
    CAXString fields;
    // A flag is used instead of testing the text for emptiness, so a field whose label comes out
    // empty still counts as a change.
    bool anyField = false;
    // The separator goes in front of each name but the first, so no trailing comma has to be cut
    // off at the end.
    auto changed = [&](const CAXString& name) {
        if (anyField) fields += ", ";
        fields += name;
        anyField = true;
    };
    const CDefect& a = oldDefect;
    // This is an alias of newDefect, the object that AddEntry changes below. The loops read its
    // records, files and events while its history grows.
    const CDefect& b = newDefect;
    if (TextsDiffer(a.m_summary, b.m_summary)) changed(Label(lookup, kLabelSummary));
    if (a.m_disposition != b.m_disposition) changed(Label(lookup, kLabelDisposition));
    if (a.m_type != b.m_type) changed(Label(lookup, kLabelType));
    if (a.m_priority != b.m_priority) changed(Label(lookup, kLabelPriority));
    if (a.m_product != b.m_product) changed(Label(lookup, kLabelProduct));
    if (a.m_component != b.m_component) changed(Label(lookup, kLabelComponent));
    if (TextsDiffer(a.m_reference, b.m_reference)) changed(Label(lookup, kLabelReference));
    if (a.m_severity != b.m_severity) changed(Label(lookup, kLabelSeverity));
    if (a.m_enteredBy != b.m_enteredBy) changed(Label(lookup, kLabelEnteredBy));
    if (DatesDiffer(a.m_dateEntered, b.m_dateEntered)) changed(Label(lookup, kLabelDateEntered));
    ForEachCustomField(lookup, a, b, [&](const CAXString& name, const CAXString& x, const CAXString& y) {
        if (TextsDiffer(x, y)) changed(name);
    });
    if (TextsDiffer(a.m_workaround, b.m_workaround)) changed(CAXString("Workaround"));
    // Only membership matters here, so a reordered notification list does not count as a change.
    if (!HoldsSameUsers(a.m_notifyList, b.m_notifyList)) changed(CAXString("Notification List"));
    // All changed fields share one entry that names them without values; a save that touches three
    // fields adds one entry, not three. The values appear only in the text of
    // BuildDefectChangeText.
    if (anyField) AddEntry(newDefect, userId, saveTime, CAXString("Changed the following fields: ") + fields);

    // b. Reported-by records of the stored defect.
    for (int32_t i = 1; i <= a.GetReportedByCount(); ++i) {
        const CReportedByRecord* before = a.GetReportedByAt(i);
        if (before == nullptr) continue;
        const CReportedByRecord* after = b.m_reportedBy.FindById(before->m_recordId, nullptr);
        // A record missing from the new version and one still present but flagged as deleted are
        // treated alike. The entry is built from the stored record because the new one may be
        // null.
        if (after == nullptr || after->IsDeleted()) {
            AddEntry(newDefect, userId, saveTime, RecordEntry(lookup, "Deleted", *before));
            continue;
        }
        CAXString names;
        bool any = false;
        auto name = [&](const CAXString& label) {
            if (any) names += ", ";
            names += label;
            any = true;
        };
        if (DatesDiffer(before->m_dateFound, after->m_dateFound)) name(Label(lookup, kLabelDateFound));
        if (before->m_foundBy != after->m_foundBy) name(Label(lookup, kLabelFoundBy));
        // The only comparison here that ignores case: "r2" changed to "R2" gives no entry.
        if (TextsDiffer(before->m_versionFound, after->m_versionFound, true))
            name(Label(lookup, kLabelVersionFound));
        if (TextsDiffer(before->m_description, after->m_description)) name(Label(lookup, kLabelDescription));
        if (before->m_reproducedId != after->m_reproducedId) name(Label(lookup, kLabelReproduced));
        if (TextsDiffer(before->m_steps, after->m_steps)) name(Label(lookup, kLabelSteps));
        if (ConfigsDiffer(*before, *after)) name(Label(lookup, kLabelConfig));
        if (TextsDiffer(before->m_otherHwSw, after->m_otherHwSw)) name(Label(lookup, kLabelOtherHwSw));
        // One flag stands for all attachments, so the label is listed once however many were added
        // or deleted. Either sign is enough: the deleted flag or an id of -1.
        bool attachments = false;
        for (int32_t k = 1; k <= after->GetAttachmentCount(); ++k) {
            const CFileAttachment* attachment = after->GetAttachmentAt(k);
            if (attachment != nullptr && (attachment->IsDeleted() || attachment->m_recordId == -1))
                attachments = true;
        }
        if (attachments) name(CAXString("File Attachments"));
        if (!any) continue;
        // The heading uses the stored finder and date, so the entry identifies the record as it
        // was, even when one of those is what changed.
        AddEntry(newDefect, userId, saveTime,
                 RecordEntry(lookup, "Changed", *before) + CAXString(" fields:") + names);
    }

    // c. Source files.
    LogChangedDefectSourceFiles(lookup, newDefect, oldDefect, userId, saveTime);

    // d. New reported-by records.
    for (int32_t i = 1; i <= b.GetReportedByCount(); ++i) {
        const CReportedByRecord* record = b.GetReportedByAt(i);
        // Records with an id of -1 are described only here. The loop over the stored records
        // cannot reach them, since it starts from stored ids.
        if (record != nullptr && record->m_recordId == -1)
            AddEntry(newDefect, userId, saveTime, RecordEntry(lookup, "Added", *record));
    }

    // e. Events of the stored defect.
    for (int32_t i = 1; i <= a.GetEventCount(); ++i) {
        const CNVEvent* before = a.GetEventAt(i);
        if (before == nullptr) continue;
        const CNVEvent* after = FindEventById(b, before->m_recordId);
        // Same rule as for records: absent or flagged both mean deleted, and the stored event
        // supplies the text.
        if (after == nullptr || after->IsDeleted()) {
            AddEntry(newDefect, userId, saveTime, EventEntry(lookup, workflow, "Deleted ", *before));
            continue;
        }
        // The heading is written before it is known whether anything changed. ListChangedFields
        // appends the names and its result decides; on false this local text is dropped.
        CAXString text = EventEntry(lookup, workflow, "Changed ", *before);
        text += " fields: ";
        if (before->ListChangedFields(&lookup, *after, text, &workflow))
            AddEntry(newDefect, userId, saveTime, text);
    }

    // f. New events.
    for (int32_t i = 1; i <= b.GetEventCount(); ++i) {
        const CNVEvent* event = b.GetEventAt(i);
        if (event != nullptr && event->m_recordId == -1)
            AddEntry(newDefect, userId, saveTime, EventEntry(lookup, workflow, "Added ", *event));
    }
    return true;
}

// Walks only the new list, so a detached file is recognised by its deleted flag and not by its
// absence.
bool LogChangedDefectSourceFiles(CAXLookup& lookup, CDefect& newDefect, const CDefect& oldDefect,
                                 int32_t userId, const CNVDateTime& saveTime) {
    const CAXString prefix = SourceFilePrefix(lookup, userId, saveTime);
    for (int32_t i = 1; i <= newDefect.m_sccFiles.GetCount(); ++i) {
        const SCCFileRecord* file = newDefect.m_sccFiles.GetFile(i);
        if (file == nullptr) continue;
        const bool isNew = file->m_recordId == -1;
        // A file attached and removed again before it was ever stored leaves no trace in the
        // history.
        if (file->IsDeleted() && isNew) continue;
        if (file->IsDeleted())
            AddEntry(newDefect, userId, saveTime, prefix + CAXString("Detached file, ") + file->m_fileName);
        else if (isNew)
            AddEntry(newDefect, userId, saveTime, prefix + CAXString("Attached file, ") + file->m_fileName);
        // New files are not looked up, since their shared id of -1 names no stored file; they can
        // get no "Checked in" entry here.
        const SCCFileRecord* stored = isNew ? nullptr : FindSourceFileById(oldDefect, file->m_recordId);
        // This test stands apart from the chain above, so it also applies to a detached file. A
        // stored file that is neither detached nor given another date produces no entry.
        if (stored != nullptr && ExactDatesDiffer(stored->m_date, file->m_date))
            AddEntry(newDefect, userId, saveTime, prefix + CAXString("Checked in file, ") + file->m_fileName);
    }
    return true;
}

// ---------------------------------------------------------------- change text

bool BuildDefectChangeText(CAXLookup& lookup, const CDefect& oldDefect, const CDefect& newDefect,
                           CAXString& text, const CWorkflow& workflow) {
    // Whatever the caller had in the text is lost. The return value relies on this, because it
    // only tests whether the text is empty at the end.
    text.Empty();
    const CDefect& a = oldDefect;
    const CDefect& b = newDefect;

    // 1-3. Pick-list fields and the reference.
    auto pick = [&](int32_t CDefect::*member, int32_t listCode, int32_t label) {
        // The pointer to member lets one body serve six fields. Ids are compared, and names are
        // looked up only after a difference is found. The list code passed in must belong to the
        // same field as the member, or the names come from the wrong list.
        if (a.*member == b.*member) return;
        AppendFromTo(text, Label(lookup, label), GetPickListValueText(lookup, listCode, a.*member),
                     GetPickListValueText(lookup, listCode, b.*member));
    };
    pick(&CDefect::m_type, AXFourCC("type"), kLabelType);
    pick(&CDefect::m_priority, AXFourCC("prio"), kLabelPriority);
    pick(&CDefect::m_product, AXFourCC("prod"), kLabelProduct);
    pick(&CDefect::m_component, AXFourCC("comp"), kLabelComponent);
    pick(&CDefect::m_disposition, AXFourCC("usta"), kLabelDisposition);
    if (TextsDiffer(a.m_reference, b.m_reference))
        AppendFromTo(text, Label(lookup, kLabelReference), a.m_reference, b.m_reference);
    pick(&CDefect::m_severity, AXFourCC("sevr"), kLabelSeverity);

    // 4-7. Entered by and date entered, summary, workaround, custom fields.
    if (a.m_enteredBy != b.m_enteredBy)
        AppendFromTo(text, Label(lookup, kLabelEnteredBy), UserName(lookup, a.m_enteredBy),
                     UserName(lookup, b.m_enteredBy));
    if (DatesDiffer(a.m_dateEntered, b.m_dateEntered))
        AppendFromTo(text, Label(lookup, kLabelDateEntered), GetDateText(lookup, a.m_dateEntered),
                     GetDateText(lookup, b.m_dateEntered));
    if (TextsDiffer(a.m_summary, b.m_summary))
        AppendFromTo(text, Label(lookup, kLabelSummary), a.m_summary, b.m_summary);
    if (TextsDiffer(a.m_workaround, b.m_workaround))
        AppendFromTo(text, CAXString("Workaround"), a.m_workaround, b.m_workaround);
    ForEachCustomField(lookup, a, b, [&](const CAXString& name, const CAXString& x, const CAXString& y) {
        if (TextsDiffer(x, y)) AppendFromTo(text, name, x, y);
    });

    // 8. Reported-by records of the stored defect.
    TextCollector collect(text);
    for (int32_t i = 1; i <= a.GetReportedByCount(); ++i) {
        const CReportedByRecord* before = a.GetReportedByAt(i);
        if (before == nullptr) continue;
        const CReportedByRecord* after = b.m_reportedBy.FindById(before->m_recordId, nullptr);
        if (after == nullptr) {
            text += "**** Deleted reported by dated ";
            text += GetDateText(lookup, before->m_dateFound);
            text += " ****\r";
            // The collector appends to the same text, so the heading has to be in place before
            // this call.
            before->FormatText(collect, &lookup, 0, nullptr);
            text += "\r";
            continue;
        }
        // The heading goes into a separate block because it is not yet known whether anything
        // changed; an unchanged record then leaves nothing in the text.
        CAXString block("**** Changed reported by dated ");
        block += GetDateText(lookup, before->m_dateFound);
        block += " ****\r";
        bool any = false;
        bool separate = false;
        // The CR is written before the next piece, not after the current one. With two plain
        // pieces the block reads heading, first piece, CR, second piece, and the closing CRs are
        // added once the block is accepted. A piece that already ends its line passes true, so
        // that the following piece does not start after a blank line.
        auto part = [&](const CAXString& piece, bool endsItsLine) {
            if (separate) block += "\r";
            block += piece;
            separate = !endsItsLine;
            any = true;
        };
        auto fromTo = [&](int32_t label, const CAXString& x, const CAXString& y) {
            return Label(lookup, label) + CAXString(" changed from [") + x + CAXString("] to [") + y +
                   CAXString("]");
        };
        // Form for the long texts: each value starts on a line of its own, so line breaks within
        // it do not run into the label.
        auto longFromTo = [&](int32_t label, const CAXString& x, const CAXString& y) {
            return Label(lookup, label) + CAXString(" changed from...\r[") + x + CAXString("]\r to...\r[") +
                   y + CAXString("]");
        };
        if (DatesDiffer(before->m_dateFound, after->m_dateFound))
            part(fromTo(kLabelDateFound, GetDateText(lookup, before->m_dateFound),
                        GetDateText(lookup, after->m_dateFound)),
                 false);
        if (before->m_foundBy != after->m_foundBy)
            part(fromTo(kLabelFoundBy, UserName(lookup, before->m_foundBy),
                        UserName(lookup, after->m_foundBy)),
                 false);
        if (TextsDiffer(before->m_versionFound, after->m_versionFound, true))
            part(fromTo(kLabelVersionFound, before->m_versionFound, after->m_versionFound), false);
        if (TextsDiffer(before->m_description, after->m_description))
            part(longFromTo(kLabelDescription, before->m_description, after->m_description), false);
        // This piece carries its own CR and says so with true. If it is the last one, that CR
        // comes on top of the two added after the block.
        if (before->m_reproducedId != after->m_reproducedId)
            part(fromTo(kLabelReproduced,
                        GetPickListValueText(lookup, AXFourCC("rpro"), before->m_reproducedId),
                        GetPickListValueText(lookup, AXFourCC("rpro"), after->m_reproducedId)) +
                     CAXString("\r"),
                 true);
        if (TextsDiffer(before->m_steps, after->m_steps))
            part(longFromTo(kLabelSteps, before->m_steps, after->m_steps), false);
        if (TextsDiffer(before->m_otherHwSw, after->m_otherHwSw))
            part(longFromTo(kLabelOtherHwSw, before->m_otherHwSw, after->m_otherHwSw), false);
        // An attachment that is both new and deleted counts on neither side. With one stored and
        // deleted, one new, and one new and deleted, the result is one removed and one added.
        int32_t removed = 0;
        int32_t added = 0;
        for (int32_t k = 1; k <= after->GetAttachmentCount(); ++k) {
            const CFileAttachment* attachment = after->GetAttachmentAt(k);
            if (attachment == nullptr) continue;
            const bool isNew = attachment->m_recordId == -1;
            if (attachment->IsDeleted() && !isNew) ++removed;
            if (isNew && !attachment->IsDeleted()) ++added;
        }
        CAXString count;
        if (removed != 0) {
            count.Format(48, "Removed %d attachments", removed);
            part(count, false);
        }
        if (added != 0) {
            count.Format(48, "Added %d attachments", added);
            part(count, false);
        }
        if (!any) continue;
        text += block;
        text += "\r";
        text += "\r";
    }

    // 9. Reported-by records that are new.
    for (int32_t i = 1; i <= b.GetReportedByCount(); ++i) {
        const CReportedByRecord* record = b.GetReportedByAt(i);
        // New means that the stored defect has no record with this id, whatever the id is; the
        // history code tests for -1 instead.
        if (record == nullptr || a.m_reportedBy.FindById(record->m_recordId, nullptr) != nullptr) continue;
        text += "**** Added reported by dated ";
        text += GetDateText(lookup, record->m_dateFound);
        text += " ****\r";
        record->FormatText(collect, &lookup, 0, nullptr);
        text += "\r";
    }

    // 10. The notification list: added users, then removed ones.
    auto listUsers = [&](const CAdvDynamicArray& from, const CAdvDynamicArray& other, const char* what) {
        // The users are collected first because their number opens the line. With [3, 5, 8]
        // against [5] the line starts with "2 names", and a single user gives "1 name". No
        // difference means no line at all.
        CAdvDynamicArray users;
        for (int32_t i = 1; i <= from.GetCount(); ++i)
            if (other.IndexOfValue(from.GetValueAt(i)) == 0) users.AppendValue(from.GetValueAt(i));
        if (users.GetCount() == 0) return;
        CAXString head;
        head.Format(96, "%d name%s %s the notification list: ", users.GetCount(),
                    users.GetCount() > 1 ? "s" : "", what);
        text += head;
        for (int32_t i = 1; i <= users.GetCount(); ++i) {
            const CAXString name = UserName(lookup, users.GetValueAt(i));
            if (name.IsEmpty()) continue;
            text += name;
            if (i < users.GetCount()) text += ", ";
        }
        text += "\r";
    };
    // The two calls swap the lists, so a user on both appears in neither line.
    listUsers(b.m_notifyList, a.m_notifyList, "added to");
    listUsers(a.m_notifyList, b.m_notifyList, "removed from");

    // 11. Events of the stored defect.
    for (int32_t i = 1; i <= a.GetEventCount(); ++i) {
        const CNVEvent* before = a.GetEventAt(i);
        if (before == nullptr) continue;
        const CNVEvent* after = FindEventById(b, before->m_recordId);
        if (after == nullptr) {
            text += "**** Deleted ";
            text += EventName(workflow, *before);
            text += " dated ";
            text += GetDateText(lookup, before->m_date);
            text += " ****\r";
            before->FormatEventText(collect, &lookup, 0, nullptr, &workflow);
            text += "\r";
            continue;
        }
        CAXString block;
        // The event builds its own block and reports whether there is anything to say; on false
        // the block is thrown away and no blank line is added.
        if (before->BuildChangeText(&lookup, *after, block, &workflow)) {
            text += block;
            text += "\r";
        }
    }

    // 12. Events that are new.
    for (int32_t i = 1; i <= b.GetEventCount(); ++i) {
        const CNVEvent* event = b.GetEventAt(i);
        // An id of -1 is taken as new without a lookup; any other id must be missing from the
        // stored defect to count as new.
        if (event == nullptr || (event->m_recordId != -1 && FindEventById(a, event->m_recordId) != nullptr))
            continue;
        text += "**** Added ";
        text += EventName(workflow, *event);
        text += " dated ";
        text += GetDateText(lookup, event->m_date);
        text += " ****\r";
        event->FormatEventText(collect, &lookup, 0, nullptr, &workflow);
        text += "\r";
    }
    return !text.IsEmpty();
}
