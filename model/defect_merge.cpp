// Merging one defect into another in memory: the kept defect takes over the
// other's events, reported-by records, notification users and source-file
// links; values that cannot be held twice stay the kept defect's and are
// recorded as notes in the descriptions of the records that come over.
#include <algorithm>
#include <vector>

#include "model/custom_value.h"
#include "model/defect.h"
#include "model/event.h"
#include "model/field_definition.h"
#include "model/lookup.h"
#include "model/record_kinds.h"
#include "model/reported_by.h"
#include "model/scc_file.h"

namespace {

constexpr char kQuote = '"';

// The numbers of a list text: runs of digits (with an optional sign)
// separated by blanks or commas; a part that is no number reads as 0.
void ReadNumbers(const CAXString& text, std::vector<long>& numbers) {
    CAXString part;
    auto flush = [&] {
        if (part.IsEmpty()) return;
        numbers.push_back(part.ToLong());
        part.Empty();
    };
    for (int32_t i = 0; i < text.GetLength(); ++i) {
        const char c = text.GetAt(i);
        if (c == ' ' || c == ',')
            flush();
        else
            part += c;
    }
    flush();
}

void MergeListTexts(CAXString& kept, const CAXString& merged) {
    std::vector<long> numbers;
    ReadNumbers(kept, numbers);
    ReadNumbers(merged, numbers);
    std::stable_sort(numbers.begin(), numbers.end());
    kept.Empty();
    for (size_t i = 0; i < numbers.size(); ++i) {
        if (i > 0) kept += ", ";
        CAXString number;
        number.Format(32, "%ld", numbers[i]);
        kept += number;
    }
}

}  // namespace

uint8_t CDefect::MergeDefect(const CDefect& merged, CAXLookup* lookup, const CWorkflow* workflow,
                             const CNVBaseDateTime* today) {
    uint8_t agreed = 1;
    CAXString suffix(" before %DFLP_L% were merged on ");
    if (lookup != nullptr) lookup->ReplaceTerms(suffix);
    CNVDate day;
    if (today != nullptr)
        day = CNVDate(*today);
    else
        day.SetToday();
    CAXString dayText;
    day.FormatShortDate(dayText);
    suffix += dayText;

    CAXString note;
    auto addNote = [&](const char* labelPart, bool replaceTokens, const CAXString& value) {
        CAXString label(labelPart);
        if (replaceTokens && lookup != nullptr) lookup->ReplaceTerms(label);
        note += label;
        note += kQuote;
        note += value;
        note += kQuote;
        note += suffix;
    };
    auto fieldText = [&](int32_t field) {
        CAXString text;
        merged.GetFieldText(field, text, lookup);
        return text;
    };

    // 1. Summary: a note only.
    if (m_summary.Compare(merged.m_summary) != 0) addNote("\r\n%SUMM_L% value was ", true, merged.m_summary);

    // 2. The pick-list fields.
    struct PickField {
        int32_t field;
        int32_t CDefect::*member;
        const char* label;
    };
    static const PickField kPickFields[] = {
        {4, &CDefect::m_type, "\r\n%TYPE_L% value was "},
        {5, &CDefect::m_priority, "\r\n%PRIO_L% value was "},
        {3, &CDefect::m_product, "\r\n%PROD_L% value was "},
        {24, &CDefect::m_component, "\r\n%COMP_L% value was "},
        {43, &CDefect::m_disposition, "\r\n%DISP_L% value was "},
        {33, &CDefect::m_severity, "\r\n%SEVR_L% value was "},
    };
    for (const PickField& pick : kPickFields) {
        const int32_t theirs = merged.*pick.member;
        if (theirs == 0 || theirs == this->*pick.member) continue;
        addNote(pick.label, true, fieldText(pick.field));
        agreed = 0;
    }

    // 3. Custom fields of the defect, in the definition list's order.
    const CAXFieldDefinitionList* definitions = lookup != nullptr ? lookup->m_fieldDefinitions.list : nullptr;
    for (int32_t i = 1; definitions != nullptr && i <= definitions->GetCount(); ++i) {
        const CAXFieldDefinition* field = definitions->GetDefinition(i);
        if (field == nullptr || field->m_EntityType != kRecordKindDefect || field->m_EntityRID != 0 ||
            !field->IsCustomField())
            continue;
        CAXString label("\r\n");
        label += field->m_ShortName;
        label += " value was ";
        if (field->m_FieldType == kFieldTypePopup) {
            const int32_t theirs = merged.m_customValues.GetValueLong(field->m_recordId);
            if (theirs == 0 || theirs == m_customValues.GetValueLong(field->m_recordId)) continue;
            addNote(label.GetCString(), false, fieldText(field->m_FieldID));
        } else {
            const char* theirs = merged.m_customValues.GetValueText(field->m_recordId);
            if (theirs == nullptr || *theirs == 0) continue;
            const char* ours = m_customValues.GetValueText(field->m_recordId);
            if (ours != nullptr && CAXString(ours).CompareText(theirs) == 0) continue;
            addNote(label.GetCString(), false, CAXString(theirs));
        }
        agreed = 0;
    }

    // 4. Reference.
    if (m_reference.IsEmpty()) {
        m_reference = merged.m_reference;
    } else if (!merged.m_reference.IsEmpty() && m_reference.Compare(merged.m_reference) != 0) {
        addNote("\r\n%REFR_L% value was ", true, merged.m_reference);
        agreed = 0;
    }

    // 5, 6. Date entered and entered by: notes only.
    if (merged.m_dateEntered.IsSet() && m_dateEntered.Compare(merged.m_dateEntered, false) != 0) {
        CAXString date;
        merged.m_dateEntered.FormatShortDate(date);
        addNote("\r\n%ENTD_L% value was ", true, date);
    }
    if (merged.m_enteredBy != 0 && merged.m_enteredBy != m_enteredBy)
        addNote("\r\n%ENTB_L% value was ", true, fieldText(28));

    // 7, 8. Help-desk ticket and workaround.
    if (m_ticketId == 0) m_ticketId = merged.m_ticketId;
    if (!merged.m_workaround.IsEmpty()) {
        m_workaround += "\r";
        m_workaround += merged.m_workaround;
    }

    // 9. Events, in date order; then the state and assignees again.
    for (int32_t i = 1; i <= merged.GetEventCount(); ++i) {
        const CNVEvent* event = merged.GetEventAt(i);
        CNVEvent* copy = event != nullptr ? event->Clone() : nullptr;
        if (copy == nullptr || !AddEvent(copy, true, workflow)) {
            delete copy;
            agreed = 0;
        }
    }
    if (workflow != nullptr) UpdateWorkflowState(*workflow);

    // 10. Reported-by records, with the note when there is one. They follow
    // this defect's own records: the same sequence number twice would leave
    // the order (and so the first report) to chance once read back.
    for (int32_t i = 1; i <= m_reportedBy.GetCount(); ++i) {
        const int16_t sequence = m_reportedBy.GetRecord(i)->m_sequence;
        if (m_nextReportedByNumber <= sequence) m_nextReportedByNumber = static_cast<int16_t>(sequence + 1);
    }
    for (int32_t i = 1; i <= merged.GetReportedByCount(); ++i) {
        const CReportedByRecord* record = merged.GetReportedByAt(i);
        CReportedByRecord* copy = record != nullptr ? record->Clone() : nullptr;
        if (copy == nullptr) {
            agreed = 0;
            continue;
        }
        if (!note.IsEmpty()) copy->m_description += note;
        copy->SetChanged(true);
        if (!AddReportedBy(copy, true)) {
            delete copy;
            agreed = 0;
        }
    }

    // 11, 12. Notification users; the first report's copies.
    for (int32_t i = 1; i <= merged.m_notifyList.GetCount(); ++i) {
        const int32_t user = merged.m_notifyList.GetValueAt(i);
        if (m_notifyList.IndexOfValue(user) == 0) m_notifyList.AppendValue(user);
    }
    SyncFirstReportedBy();

    // 13. Source-file links.
    const bool keptHadLinks = m_sccFiles.GetCount() > 0;
    for (int32_t i = 1; i <= merged.m_sccFiles.GetCount(); ++i) {
        const SCCFileRecord* link = merged.m_sccFiles.GetFile(i);
        if (link == nullptr) continue;
        SCCFileRecord* kept = keptHadLinks ? m_sccFiles.FindByName(link->m_fileName, nullptr) : nullptr;
        if (kept == nullptr) {
            SCCFileRecord* copy = CloneThroughBuffer(*link);
            if (copy == nullptr || !m_sccFiles.AppendIfNotNull(copy)) {
                delete copy;
                agreed = 0;
            }
            continue;
        }
        if (link->m_date.Compare(kept->m_date, true) > 0) kept->m_date = link->m_date;
        if (kept->m_version.IsEmpty())
            kept->m_version = link->m_version;
        else if (!link->m_version.IsEmpty())
            MergeListTexts(kept->m_version, link->m_version);
        kept->SetChanged(true);
    }
    return agreed;
}
