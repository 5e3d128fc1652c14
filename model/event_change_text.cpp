// What changed in an edited workflow event: the block of lines a
// notification mail shows and the list of field names a history entry
// records. Both compare the stored event (this) with the edited one.
#include <functional>

#include "model/attachment.h"
#include "model/custom_value.h"
#include "model/event.h"
#include "model/field_definition.h"
#include "model/field_display_name.h"
#include "model/field_item_name.h"
#include "model/lookup.h"
#include "model/workflow.h"

namespace {

// Compares two versions of one workflow event part by part: date, by-user, notes, release text,
// assignees, hours, resulting state, custom fields, attachments. BuildChangeText writes a readable
// line per difference, while ListChangedFields walks the same parts in the same order and keeps
// only their names. The small helpers turn ids and numbers into display text and fall back to a
// label, a fixed word or an empty string when the lookup or workflow has no answer. The two
// ForEach functions hold the rules for custom fields and attachments once and pass what they find
// to a callback. The remaining comparisons are written out in both members, so a new part has to
// be added to both or their results drift apart. Neither event is modified.
CAXString PartName(CAXLookup* lookup, int32_t recordKind, int32_t definitionId, int32_t part) {
    const CAXFieldDefinitionList* definitions = lookup != nullptr ? lookup->m_fieldDefinitions.list : nullptr;
    const CAXFieldDefinition* definition =
        definitions != nullptr ? definitions->Find(recordKind, definitionId, static_cast<int16_t>(part))
                               : nullptr;
    return definition != nullptr ? definition->m_ShortName : CAXString();
}

// The label comes from the lookup's display names, so without a lookup the result is an empty
// string.
CAXString NotSetText(CAXLookup* lookup) {
    CAXString text;
    if (lookup != nullptr) lookup->GetDisplayText(text, kDisplayNameNotSet, 0);
    return text;
}

CAXString UserText(CAXLookup* lookup, int32_t userId) {
    CAXString text;
    if (lookup != nullptr) lookup->FormatUserName(text, userId);
    return text;
}

// An unset date gives the not-set label instead of going to the formatter; the header of the
// change block relies on this too.
CAXString DateText(CAXLookup* lookup, const CNVBaseDateTime& date) {
    if (!date.IsSet()) return NotSetText(lookup);
    CAXString text;
    date.FormatShortDate(text);
    return text;
}

// Zero and negative hours both come out empty; -1.0 is the value an event starts with. 2.5 gives
// "2.5", while 0 and -1 give the same empty text.
CAXString HoursText(double hours) {
    CAXString text;
    if (hours > 0) text.SetDouble(hours);
    return text;
}

// With a workflow the name is its answer for every id, 0 included. The fixed words serve only
// calls without one: 0 gives "<No State Change>", any other id "Unknown State".
CAXString StateText(const CWorkflow* workflow, int32_t stateId) {
    if (workflow != nullptr) return workflow->GetStateName(stateId);
    return CAXString(stateId == 0 ? "<No State Change>" : "Unknown State");
}

// The text is passed on as the event holds it, so a custom date field is not formatted the way
// DateText formats the event's own date.
CAXString StoredText(const CNVEvent& event, const CAXFieldDefinition& field) {
    const char* text = event.m_customValues.GetValueText(field.m_recordId);
    return CAXString(text);
}

// Searches the field's value list, counted from 1, for the id. An id the list does not hold gives
// the not-set label, so two different ids can produce the same text; callers must compare ids, not
// these names.
CAXString ValueName(CAXLookup* lookup, const CAXFieldDefinition& field, int32_t valueId) {
    if (field.m_valueList != nullptr) {
        for (int32_t i = 1; i <= field.m_valueList->GetCount(); ++i) {
            const auto* item = static_cast<const CFieldItemName*>(field.m_valueList->GetItem(i));
            if (item != nullptr && item->m_recordId == valueId) return item->m_Descriptor;
        }
    }
    return NotSetText(lookup);
}

// Calls fn for each custom event field of the event's definition in ordinal
// order with whether it differs and its two value texts.
void ForEachCustomEventField(
    CAXLookup* lookup, const CNVEvent& before, const CNVEvent& after,
    const std::function<void(const CAXFieldDefinition&, bool, const CAXString&, const CAXString&)>& fn) {
    const CAXFieldDefinitionList* definitions = lookup != nullptr ? lookup->m_fieldDefinitions.list : nullptr;
    // Without field definitions there is nothing to enumerate, so custom fields are left out of
    // the comparison and fn is not called.
    if (definitions == nullptr) return;
    const int32_t kind = before.GetRecordKind();
    // The set of fields follows the stored event's kind and definition id; the edited event's
    // definition id is not consulted.
    const int32_t count = definitions->CountCustomFields(kind, before.m_definitionId);
    for (int32_t ordinal = 1; ordinal <= count; ++ordinal) {
        const CAXFieldDefinition* field = definitions->FindForOwner(kind, before.m_definitionId, ordinal);
        // An ordinal without a definition, or with one that is not a custom field, is skipped and
        // the walk goes on.
        if (field == nullptr || !field->IsCustomField()) continue;
        switch (field->m_FieldType) {
            case kFieldTypePopup: {
                // Popups are compared by value id, because names can coincide: a change from an
                // unset value to an id missing from the list is a difference although both sides
                // read as not set.
                const int32_t a = before.m_customValues.GetValueLong(field->m_recordId);
                const int32_t b = after.m_customValues.GetValueLong(field->m_recordId);
                fn(*field, a != b, ValueName(lookup, *field, a), ValueName(lookup, *field, b));
                break;
            }
            case kFieldTypeEditBox:
            case kFieldTypeCheckBox:
            case kFieldTypeDate:
            case kFieldTypeVersionPopup: {
                // These types are compared as stored text with no conversion, so "2" and "2.0" in
                // a number field count as different.
                const CAXString a = StoredText(before, *field);
                const CAXString b = StoredText(after, *field);
                // fn runs for equal values as well; each caller has to check the flag before it
                // reports anything.
                fn(*field, a.Compare(b) != 0, a, b);
                break;
            }
            default: break;
        }
    }
}

// Entries flagged deleted are passed over, so a file the edited event still lists but marks as
// deleted counts as gone.
bool HasLiveAttachmentNamed(const CNVEvent& event, const CAXString& name) {
    for (int32_t i = 1; i <= event.GetAttachmentCount(); ++i) {
        const CFileAttachment* attachment = event.GetAttachmentAt(i);
        if (attachment != nullptr && !attachment->IsDeleted() && attachment->m_fileName.Compare(name) == 0)
            return true;
    }
    return false;
}

// Unlike the live check, this one also finds entries flagged deleted: it answers whether the event
// knows the name at all.
bool HasAttachmentNamed(const CNVEvent& event, const CAXString& name) {
    for (int32_t i = 1; i <= event.GetAttachmentCount(); ++i) {
        const CFileAttachment* attachment = event.GetAttachmentAt(i);
        if (attachment != nullptr && attachment->m_fileName.Compare(name) == 0) return true;
    }
    return false;
}

// Attachments are matched by the name the stored record carries (the wire
// form of an attachment holds no other path). Removed: the stored ones the
// edited event no longer holds live; added: the edited event's live ones that
// are new or unknown to the stored event.
void ForEachAttachmentChange(const CNVEvent& before, const CNVEvent& after,
                             const std::function<void(bool removed, const CAXString& name)>& fn) {
    // First pass, removals. If a stored a.log is flagged deleted and a new a.log is attached in
    // its place, the live name is still found here, so no removal is reported; the second pass
    // then reports a.log as added.
    for (int32_t i = 1; i <= before.GetAttachmentCount(); ++i) {
        const CFileAttachment* attachment = before.GetAttachmentAt(i);
        if (attachment != nullptr && !attachment->IsDeleted() &&
            !HasLiveAttachmentNamed(after, attachment->m_fileName))
            fn(true, attachment->m_fileName);
    }
    for (int32_t i = 1; i <= after.GetAttachmentCount(); ++i) {
        const CFileAttachment* attachment = after.GetAttachmentAt(i);
        if (attachment == nullptr || attachment->IsDeleted()) continue;
        // Record id -1 marks an attachment not yet stored. It is tested first so that a new file
        // counts as added even when the stored event has one of the same name.
        if (attachment->m_recordId == -1 || !HasAttachmentNamed(before, attachment->m_fileName))
            fn(false, attachment->m_fileName);
    }
}

// Compares the lists as sets, index 0 meaning absent. Both directions are needed: for {1} against
// {1, 2} the first loop finds nothing and only the second notices user 2. Order and repeats do not
// matter, so {1, 1, 2} equals {2, 1}.
bool SameUsers(const CAdvDynamicArray& a, const CAdvDynamicArray& b) {
    for (int32_t i = 1; i <= a.GetCount(); ++i)
        if (b.IndexOfValue(a.GetValueAt(i)) == 0) return false;
    for (int32_t i = 1; i <= b.GetCount(); ++i)
        if (a.IndexOfValue(b.GetValueAt(i)) == 0) return false;
    return true;
}

// The name is written as it comes: for a part without a field definition the line starts with "
// changed from [".
void AppendChangedFrom(CAXString& text, const CAXString& name, const CAXString& before,
                       const CAXString& after) {
    text += name;
    text += " changed from [";
    text += before;
    text += "] to [";
    text += after;
    text += "]\r\n";
}

}  // namespace

// The header is written before anything is compared, so text is replaced and not empty even when
// the result is false. Callers must go by the return value, not by whether text is empty.
bool CNVEvent::BuildChangeText(CAXLookup* lookup, const CNVEvent& edited, CAXString& text,
                               const CWorkflow* workflow) const {
    const int32_t kind = GetRecordKind();
    auto name = [&](int32_t part) { return PartName(lookup, kind, m_definitionId, part); };
    const CEventDefinition* definition = workflow != nullptr ? workflow->FindEvent(m_definitionId) : nullptr;
    // The fixed name is used only without a workflow. With one, the workflow names the event even
    // if FindEvent returned no definition.
    CAXString eventName =
        workflow != nullptr ? workflow->GetEventName(m_definitionId) : CAXString("Unknown Event");

    text = "**** Changed ";
    text += eventName;
    text += " dated ";
    text += DateText(lookup, m_date);
    text += " ****\r\n";
    bool changed = false;
    auto line = [&](int32_t part, const CAXString& before, const CAXString& after) {
        AppendChangedFrom(text, name(part), before, after);
        changed = true;
    };

    // The false argument leaves the time of day out: 08:00 and 17:30 on the same day are no
    // change.
    if (m_date.Compare(edited.m_date, false) != 0)
        line(CEventDefinition::kPartDate, DateText(lookup, m_date), DateText(lookup, edited.m_date));
    if (m_byUser != edited.m_byUser)
        line(CEventDefinition::kPartBy, UserText(lookup, m_byUser), UserText(lookup, edited.m_byUser));
    if (m_notes.Compare(edited.m_notes) != 0) line(CEventDefinition::kPartNotes, m_notes, edited.m_notes);
    if (m_releaseText.Compare(edited.m_releaseText) != 0)
        line(CEventDefinition::kPartReleaseVersion, m_releaseText, edited.m_releaseText);
    if (definition != nullptr) {
        // Assignees matter only for definitions that assign anew; for other effects a difference
        // in the lists is not reported.
        if (definition->m_AssignEff == kAssignNew) {
            const CAXString assignees = name(CEventDefinition::kPartAssignTo);
            // Writes one line per user in from who is missing in to. Calling it twice with the
            // lists swapped gives removals first, then additions: {1} to {1, 2} yields just the
            // "was added to" line for user 2.
            auto moved = [&](const CAdvDynamicArray& from, const CAdvDynamicArray& to, const char* what) {
                for (int32_t i = 1; i <= from.GetCount(); ++i) {
                    const int32_t user = from.GetValueAt(i);
                    if (to.IndexOfValue(user) != 0) continue;
                    text += UserText(lookup, user);
                    text += what;
                    text += assignees;
                    text += "\r\n";
                    changed = true;
                }
            };
            moved(m_assignees, edited.m_assignees, " was removed from ");
            moved(edited.m_assignees, m_assignees, " was added to ");
        }
        // The raw numbers are compared, not their texts, so 0 to -1 gives a line reading "from []
        // to []".
        if (definition->m_TimeTrk != 0 && m_timeSpent != edited.m_timeSpent)
            line(CEventDefinition::kPartHours, HoursText(m_timeSpent), HoursText(edited.m_timeSpent));
    }
    // Outside the definition check on purpose of scope: the resulting state is compared even when
    // the event's definition cannot be found.
    if (m_resultState != edited.m_resultState)
        line(CEventDefinition::kPartResultingState, StateText(workflow, m_resultState),
             StateText(workflow, edited.m_resultState));
    ForEachCustomEventField(
        lookup, *this, edited,
        [&](const CAXFieldDefinition& field, bool differs, const CAXString& before, const CAXString& after) {
            if (!differs) return;
            AppendChangedFrom(text, field.m_ShortName, before, after);
            changed = true;
        });
    if (definition != nullptr && definition->m_AllowAttch != 0) {
        ForEachAttachmentChange(*this, edited, [&](bool removed, const CAXString& file) {
            text += "file attachment ";
            text += file;
            text += removed ? " was removed\r\n" : " was added\r\n";
            changed = true;
        });
    }
    return changed;
}

// Appends to text, where BuildChangeText replaces it, so a caller can put its own prefix in front.
// Its conditions must match those of BuildChangeText for both to return the same result.
bool CNVEvent::ListChangedFields(CAXLookup* lookup, const CNVEvent& edited, CAXString& text,
                                 const CWorkflow* workflow) const {
    const int32_t kind = GetRecordKind();
    const CEventDefinition* definition = workflow != nullptr ? workflow->FindEvent(m_definitionId) : nullptr;
    // Names are gathered apart from text so that the separator depends only on the names found
    // here, not on what the caller already had in text.
    CAXString names;
    bool changed = false;
    // A changed part without a field definition still counts, and its
    // separator is written all the same.
    auto add = [&](const CAXString& name) {
        // Testing changed rather than an empty names string keeps one separator between any two
        // parts: two nameless parts give ", ".
        if (changed) names += ", ";
        names += name;
        changed = true;
    };
    auto part = [&](int32_t number) { add(PartName(lookup, kind, m_definitionId, number)); };

    if (m_date.Compare(edited.m_date, false) != 0) part(CEventDefinition::kPartDate);
    if (m_byUser != edited.m_byUser) part(CEventDefinition::kPartBy);
    if (m_notes.Compare(edited.m_notes) != 0) part(CEventDefinition::kPartNotes);
    if (m_releaseText.Compare(edited.m_releaseText) != 0) part(CEventDefinition::kPartReleaseVersion);
    if (definition != nullptr) {
        if (definition->m_AssignEff == kAssignNew && !SameUsers(m_assignees, edited.m_assignees))
            part(CEventDefinition::kPartAssignTo);
        if (definition->m_TimeTrk != 0 && m_timeSpent != edited.m_timeSpent)
            part(CEventDefinition::kPartHours);
    }
    if (m_resultState != edited.m_resultState) part(CEventDefinition::kPartResultingState);
    ForEachCustomEventField(
        lookup, *this, edited,
        [&](const CAXFieldDefinition& field, bool differs, const CAXString&, const CAXString&) {
            if (differs) add(field.m_ShortName);
        });
    if (definition != nullptr && definition->m_AllowAttch != 0) {
        bool attachments = false;
        // Any number of added or removed files folds into a single entry, whose name is fixed text
        // because attachments have no part number here.
        ForEachAttachmentChange(*this, edited, [&](bool, const CAXString&) { attachments = true; });
        if (attachments) add(CAXString("File Attachments"));
    }
    text += names;
    return changed;
}
