/*
 * Reads, writes, fills, checks and prints single events, and works out from a whole event list the
 * state, the assignees and a cached summary. A part of an event is addressed by a packed id:
 * definition id in the upper 16 bits, part or field number in the lower. An event with parent id
 * -1 is top-level; any other parent id names the event it responds to. Positions count from 1, and
 * 0 means none. UpdateSummary must run after the list changes, because LatestOfDefinition and the
 * field methods built on it rely on its stored positions and totals.
 */
#include "model/event.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "foundation/values/ax_file.h"
#include "foundation/values/ax_req_buffer.h"
#include "foundation/values/ax_utils.h"
#include "model/field_definition.h"
#include "model/field_item_name.h"
#include "model/field_security.h"
#include "model/nv_lookup.h"
#include "model/record_kinds.h"
#include "model/reported_by.h"
#include "model/workflow.h"

namespace {

constexpr int32_t kWorkflowState = AXFourCC("wste");
constexpr int32_t kUserKind = AXFourCC("user");
// Marks the entries of a missing-attachment list that belong to events. CheckAttachedFilesExist
// writes it and RemoveMissingAttachments skips entries with another kind.
constexpr int32_t kEventAttachmentKind = AXFourCC("devt");

// Responses carry the id of their assignment as parent and are left out here; their effect on
// state and assignees is worked out together with that assignment.
bool IsLiveTopLevel(const CNVEvent* event) {
    return event != nullptr && !event->IsDeleted() && event->m_parentId == -1;
}

// Finds the settings of one part for one event definition. Null means that there are no settings,
// which callers treat as not required and without a default.
const CAXFieldDefinition* EventFieldDefinition(const CAXFieldDefinitionList* definitions, int32_t kind,
                                               int32_t definitionId, int32_t part) {
    if (definitions == nullptr) return nullptr;
    return definitions->Find(kind, definitionId, static_cast<int16_t>(part));
}

// Whether a text holds nothing but blanks (CAXString::Trim's white space):
// it is stored empty, so a required field of it is missing.
bool HoldsNothing(const char* text) {
    if (text == nullptr) return true;
    // The range from tab to carriage return covers tab, line feed, vertical tab, form feed and
    // carriage return, so a text of "\r\n " counts as empty.
    for (; *text != '\0'; ++text)
        if (*text != ' ' && (*text < '\t' || *text > '\r')) return false;
    return true;
}

}  // namespace

CNVEvent::CNVEvent() = default;
CNVEvent::~CNVEvent() = default;

// The fields have no tags in the buffer, so their order here must match ReadFromBuffer exactly; a
// new field has to go into both at the same place.
bool CNVEvent::WriteToBuffer(CAXReqBuffer& buffer) const {
    CItemWithDBRecordId::WriteToBuffer(buffer);
    buffer.WriteInt(m_parentId).WriteInt(m_definitionId).WriteInt(m_byUser).WriteDateTime(m_date);
    buffer.WriteString(m_notes).WriteShort(m_eventNumber).WriteDouble(m_timeSpent).WriteInt(m_resultState);
    buffer.WriteInt(m_tempId).WriteString(m_releaseText).WriteShort(m_generatedBy).WriteInt(m_creator);
    buffer.WriteDouble(m_totalHours)
        .WriteByte(m_override)
        .WriteInt(m_overrideUser)
        .WriteShort(m_assignEffect);
    m_assignees.WriteToBuffer(buffer);
    m_customValues.WriteToBuffer(buffer);
    m_attachments.WriteAll(buffer);
    return true;
}

// Each read runs even after one has failed, because &= does not stop early as && would. The result
// is true when all of them succeeded.
bool CNVEvent::ReadFromBuffer(CAXReqBuffer& buffer) {
    // Both lists are emptied first, so that an object used before does not keep old attachments or
    // custom values beside those it reads.
    m_attachments.DeleteAll();
    m_customValues.DeleteAll();
    bool ok = CItemWithDBRecordId::ReadFromBuffer(buffer);
    ok &= buffer.ReadInt(m_parentId);
    ok &= buffer.ReadInt(m_definitionId);
    ok &= buffer.ReadInt(m_byUser);
    ok &= buffer.ReadDateTime(m_date);
    ok &= buffer.ReadString(m_notes);
    ok &= buffer.ReadShort(m_eventNumber);
    ok &= buffer.ReadDouble(m_timeSpent);
    ok &= buffer.ReadInt(m_resultState);
    ok &= buffer.ReadInt(m_tempId);
    ok &= buffer.ReadString(m_releaseText);
    ok &= buffer.ReadShort(m_generatedBy);
    ok &= buffer.ReadInt(m_creator);
    ok &= buffer.ReadDouble(m_totalHours);
    ok &= buffer.ReadByte(m_override);
    ok &= buffer.ReadInt(m_overrideUser);
    ok &= buffer.ReadShort(m_assignEffect);
    ok &= m_assignees.ReadFromBuffer(buffer);
    // A missing list (-1) is read as an empty one.
    uint32_t before = buffer.GetPosition();
    // Four bytes are the count alone. A refused list that used up just these is the missing one
    // and is accepted; one that failed further on makes the whole read fail.
    if (!m_customValues.ReadFromBuffer(buffer)) ok &= buffer.GetPosition() == before + 4;
    ok &= m_attachments.ReadAll(buffer);
    return ok;
}

// Covers the user who made the event, the overriding user and the assignees. The record is marked
// as changed only if one of them matched, so untouched events are not reported as modified.
bool CNVEvent::ReplaceUser(int32_t oldId, int32_t newId) {
    bool changed = false;
    if (m_byUser == oldId) {
        m_byUser = newId;
        changed = true;
    }
    if (m_overrideUser == oldId) {
        m_overrideUser = newId;
        changed = true;
    }
    int32_t index = m_assignees.IndexOfValue(oldId);
    // The new id takes the place of the old one, so the order of the assignees is kept.
    if (index != 0) {
        m_assignees.SetItemAt(index, &newId);
        changed = true;
    }
    if (changed) SetChanged(true);
    return changed;
}

// For list fields, whose value is the id of the chosen item kept as decimal text. The value is
// replaced when its number equals oldId; a missing value or another choice leaves the event
// untouched and gives false.
bool CNVEvent::ReplaceCustomValue(const CAXFieldDefinition* definition, int32_t oldId, int32_t newId) {
    if (definition == nullptr) return false;
    CCustomValue* value = m_customValues.FindByFieldId(definition->m_recordId);
    if (value == nullptr || value->GetLong() != oldId) return false;
    value->m_text.SetInt(newId);
    SetChanged(true);
    return true;
}

// Returns 1 when the field belongs to another event definition, 3 when the text was empty and 0
// otherwise. An empty text is still applied to the parts below. With definition 3, part 301
// arrives as (3 << 16) | 301 = 196909, and the shift and the mask give 3 and 301 back.
int32_t CNVEvent::SetFieldFromText(int32_t field, const CAXString& text, CNVLookup* lookup) {
    if ((field >> 16) != m_definitionId) return 1;
    const int32_t part = field & 0xFFFF;
    const bool empty = text.IsEmpty();
    switch (part) {
        case CEventDefinition::kPartBy: m_byUser = text.ToInt(); break;
        case CEventDefinition::kPartDate:
            // A text that is no date leaves the event undated instead of keeping the former date.
            if (!m_date.ParseLocaleDate(text.GetCString())) m_date.Clear();
            break;
        case CEventDefinition::kPartNotes: m_notes = text; break;
        case CEventDefinition::kPartHours:
            // -1 stands for no hours entered, to keep that apart from 0 hours. Any negative input
            // ends as -1, and this part answers 0 for an empty text too.
            m_timeSpent = empty ? -1.0 : text.ToDouble();
            if (m_timeSpent < 0) m_timeSpent = -1.0;
            return 0;
        case CEventDefinition::kPartResultingState: m_resultState = text.ToInt(); break;
        case CEventDefinition::kPartAssignTo: {
            int32_t id = text.ToInt();
            // Each call adds one user at the front, so of several calls the last user comes first.
            // An id of 0, which an empty text gives, adds nobody.
            if (id != 0) m_assignees.InsertItems(1, 1, &id, sizeof id);
            break;
        }
        case CEventDefinition::kPartReleaseVersion: m_releaseText = text; break;
        default:
            if (part >= kFirstCustomFieldId) m_customValues.SetValueText(part, text);
            break;
    }
    return empty ? 3 : 0;
}

// Takes over what the definition settles. Without result states the event leaves the state alone
// (0), and a single one is set directly. With several, an event still at 0 gets -2, a choice yet
// to be made, which ValidateRequiredFields reports as missing; a choice already made is kept.
void CNVEvent::CopyDefinitionValues(const CEventDefinition& definition) {
    m_definitionId = definition.GetId();
    m_assignEffect = definition.m_AssignEff;
    const int32_t results = definition.m_RsltStates.GetCount();
    if (results == 0)
        m_resultState = 0;
    else if (results == 1)
        m_resultState = definition.m_RsltStates.GetValueAt(1);
    else if (m_resultState == 0)
        m_resultState = -2;
}

// Fills a new event from the field settings of its definition. The id is set before the settings
// are looked up, because the lookup searches by it.
void CNVEvent::ApplyEventDefaults(CNVLookup* lookup, int32_t currentUserId,
                                  const CEventDefinition* definition) {
    if (definition == nullptr) return;
    const CAXFieldDefinitionList* definitions = FieldDefinitions(lookup);
    m_definitionId = definition->GetId();
    m_assignEffect = definition->m_AssignEff;
    // Gives the settings of a part only when they allow a default. For null the part keeps the
    // value it has, except for the resulting state, which falls back to 0.
    auto setting = [&](int32_t part) -> const CAXFieldDefinition* {
        const CAXFieldDefinition* found =
            EventFieldDefinition(definitions, GetRecordKind(), m_definitionId, part);
        return found != nullptr && found->m_AllowDeflt != 0 ? found : nullptr;
    };
    // -2 as a default stands for the current user; any other default leaves the event without a
    // user.
    if (const CAXFieldDefinition* by = setting(CEventDefinition::kPartBy))
        m_byUser = by->m_DefaultVal == -2 ? currentUserId : -1;
    if (const CAXFieldDefinition* date = setting(CEventDefinition::kPartDate)) {
        // 1 stands for today; any other value means no default date.
        if (date->m_DefaultVal == 1)
            m_date.SetToday();
        else
            m_date.Clear();
    }
    if (const CAXFieldDefinition* assign = setting(CEventDefinition::kPartAssignTo)) {
        if (assign->m_DefaultVal == -2)
            m_assignees.AppendValue(currentUserId);
        else
            ClearAssignees();
    }
    // A single possible result leaves no choice, so it takes precedence over the default in the
    // field settings.
    if (definition->m_RsltStates.GetCount() == 1) {
        m_resultState = definition->m_RsltStates.GetValueAt(1);
    } else {
        const CAXFieldDefinition* state = setting(CEventDefinition::kPartResultingState);
        m_resultState = state != nullptr ? state->m_DefaultVal : 0;
    }
    if (const CAXFieldDefinition* release = setting(CEventDefinition::kPartReleaseVersion)) {
        // Emptied first, so the text stays empty when no default version is set, when there is no
        // lookup or when the chosen item no longer exists.
        m_releaseText.Empty();
        if (release->m_DefaultVal != 0 && lookup != nullptr) {
            if (CFieldItemName* item = lookup->GetPickListItem(AXFourCC("vrsn"), release->m_DefaultVal)) {
                CAXString name;
                m_releaseText = item->GetName(name);
            }
        }
    }
    if (definitions == nullptr) return;
    for (int32_t i = 1; i <= definitions->GetCount(); ++i) {
        const CAXFieldDefinition* field = definitions->GetDefinition(i);
        // The definitions list covers all kinds and events, so it is narrowed down to custom
        // fields of this event's definition that allow a default.
        if (field == nullptr || field->m_EntityType != GetRecordKind() ||
            field->m_EntityRID != m_definitionId || field->m_FieldID < kFirstCustomFieldId ||
            field->m_AllowDeflt == 0)
            continue;
        // Custom values are stored as text whatever their type, so each type turns its numeric
        // default into its own text form.
        CAXString text;
        switch (field->m_FieldType) {
            case kFieldTypePopup: text.SetInt(field->m_DefaultVal); break;
            case kFieldTypeEditBox:
                // The mark for no chosen default must not be stored as if it were a number the
                // user entered.
                if (field->m_DefaultVal != kNoDefaultChosen) text.SetInt(field->m_DefaultVal);
                break;
            case kFieldTypeCheckBox: text = field->m_DefaultVal != 0 ? "Y" : "N"; break;
            case kFieldTypeDate:
                if (field->m_DefaultVal == 1) {
                    CNVDate today;
                    today.SetToday();
                    // As every stored date value: its stamp.
                    today.FormatStamp(text);
                }
                break;
            // The continue belongs to the for loop: a field of any other type skips the store
            // below and gets no value.
            default: continue;
        }
        m_customValues.SetValueText(field->m_recordId, text);
    }
}

// Appends the packed id of each part that still lacks a value and returns true when it added none.
// missing may already hold entries of the caller, so the count before is compared and not zero.
bool CNVEvent::ValidateRequiredFields(CNVLookup* lookup, CAdvDynamicArray& missing) const {
    const CAXFieldDefinitionList* definitions = FieldDefinitions(lookup);
    const int32_t before = missing.GetCount();
    const int32_t kind = GetRecordKind();
    auto definition = [&](int32_t part) {
        return EventFieldDefinition(definitions, kind, m_definitionId, part);
    };
    auto required = [&](int32_t part) {
        const CAXFieldDefinition* found = definition(part);
        return found != nullptr && found->m_Required != 0;
    };
    auto add = [&](int32_t part) { missing.AppendValue((m_definitionId << 16) | part); };
    // 0 and -1 both mean nobody. -2, the user of a system event, counts as filled in.
    if (required(CEventDefinition::kPartBy) && (m_byUser == 0 || m_byUser == -1))
        add(CEventDefinition::kPartBy);
    // The date does not depend on the required flag: an event whose date part has settings must be
    // dated.
    if (definition(CEventDefinition::kPartDate) != nullptr && !m_date.IsSet())
        add(CEventDefinition::kPartDate);
    if (required(CEventDefinition::kPartAssignTo) && m_assignees.GetCount() == 0)
        add(CEventDefinition::kPartAssignTo);
    // Hours of 0 are a valid entry; just a negative number means that none were given.
    if (required(CEventDefinition::kPartHours) && m_timeSpent < 0) add(CEventDefinition::kPartHours);
    if (required(CEventDefinition::kPartReleaseVersion) && HoldsNothing(m_releaseText.GetCString()))
        add(CEventDefinition::kPartReleaseVersion);
    // For a required state both -1 and -2 are missing. When it is not required, -2 is still
    // reported, because it means that several results are possible and none was chosen.
    if (required(CEventDefinition::kPartResultingState) && (m_resultState == -1 || m_resultState == -2))
        add(CEventDefinition::kPartResultingState);
    else if (m_resultState == -2)
        add(CEventDefinition::kPartResultingState);
    if (required(CEventDefinition::kPartNotes) && HoldsNothing(m_notes.GetCString())) add(CEventDefinition::kPartNotes);
    if (definitions != nullptr) {
        for (int32_t i = 1; i <= definitions->GetCount(); ++i) {
            const CAXFieldDefinition* field = definitions->GetDefinition(i);
            if (field == nullptr || field->m_EntityType != kind || field->m_EntityRID != m_definitionId ||
                field->m_FieldID < kFirstCustomFieldId || field->m_Required == 0)
                continue;
            const char* text = m_customValues.GetValueText(field->m_recordId);
            bool absent = HoldsNothing(text);
            // An open choice in a list field can be stored as the text "0", which is not blank, so
            // its number is checked as well.
            if (!absent && field->m_FieldType == kFieldTypePopup &&
                m_customValues.GetValueLong(field->m_recordId) == 0)
                absent = true;
            // Values are found by the record id of the field definition, but reported by its field
            // number, which is the number the packed form uses.
            if (absent) missing.AppendValue((m_definitionId << 16) | field->m_FieldID);
        }
    }
    return missing.GetCount() == before;
}

// Rewrites the numbers in edit-box fields in their normal form. The result is true when nothing
// had to be rewritten, so false tells the caller that values differ from what was entered.
bool CNVEvent::NormalizeNumericFields(CNVLookup* lookup) {
    const CAXFieldDefinitionList* definitions = FieldDefinitions(lookup);
    if (definitions == nullptr) return true;
    bool unchanged = true;
    for (int32_t i = 1; i <= definitions->GetCount(); ++i) {
        const CAXFieldDefinition* field = definitions->GetDefinition(i);
        if (field == nullptr || field->m_EntityType != GetRecordKind() ||
            field->m_EntityRID != m_definitionId || field->m_FieldType != kFieldTypeEditBox)
            continue;
        CAXString* text = m_customValues.GetValueString(field->m_recordId);
        if (text == nullptr || text->IsEmpty()) continue;
        CAXString canonical;
        // A text that cannot be read as a number is left exactly as it is.
        if (!field->NormalNumberText(*text, canonical)) continue;
        if (canonical.Compare(*text) != 0) {
            *text = canonical;
            unchanged = false;
        }
    }
    return unchanged;
}

// The findings are warnings: they are added to message and the result is true either way, so a
// caller has to look at the text.
bool CNVEvent::ValidateDates(const LList& events, CAXString& message) const {
    bool childEarlier = false;
    for (int32_t i = 1; i <= events.GetCount(); ++i) {
        const auto* other = static_cast<const CNVEvent*>(events.GetItemPtrAt(i));
        if (other == nullptr || other == this) continue;
        // The test for -1 is needed: otherwise a top-level event would take any event without an
        // id for its parent.
        if (m_parentId != -1 && other->GetEventId() == m_parentId && m_date.Compare(other->m_date, false) < 0)
            message += "The date of this event occurs prior to the date of its parent event.\r\n";
        // An event without an id has -1, which is also the parent of each top-level event. Without
        // the first test a new event would treat all of those as its children.
        if (GetEventId() != -1 && other->m_parentId == GetEventId() &&
            other->m_date.Compare(m_date, false) < 0)
            childEarlier = true;
    }
    // Added once after the loop, however many children are earlier.
    if (childEarlier)
        message += "The date of this event occurs after the date of one or more child events.\r\n";
    return true;
}

// Drops the attachments that CheckAttachedFilesExist noted for the event at eventIndex. The
// entries must still have the order in which it appended them, ascending by attachment position,
// because the loop relies on that.
void CNVEvent::RemoveMissingAttachments(const CMissingAttachmentList& entries, int32_t eventIndex) {
    // From the highest attachment index down, so earlier indexes stay valid.
    for (int32_t i = entries.GetCount(); i >= 1; --i) {
        AXMissingAttachment entry = entries.GetEntry(i);
        if (entry.kind != kEventAttachmentKind || entry.owner != eventIndex) continue;
        CFileAttachment* attachment = GetAttachmentAt(entry.attachment);
        if (attachment == nullptr) continue;
        // An attachment with id -1 was never stored, so it is taken out of the list and freed. A
        // stored one is only marked as deleted and keeps its place.
        if (attachment->m_recordId == -1) {
            RemoveAttachment(attachment);
            delete attachment;
        } else {
            attachment->SetDeleted(true);
        }
    }
}

// With an empty message the call writes the heading and the closing question itself, and empties
// the message again if nothing is missing. With text already in it only file names are added, so
// several events can share one message. Returns true when no file is missing.
bool CNVEvent::CheckAttachedFilesExist(CAXString& message, CMissingAttachmentList& entries,
                                       int32_t eventIndex) const {
    const bool started = message.IsEmpty();
    if (started) message = "The following files do not exist:\r\n";
    bool missing = false;
    for (int32_t i = 1; i <= GetAttachmentCount(); ++i) {
        const CFileAttachment* attachment = GetAttachmentAt(i);
        // An attachment with an archived name is passed over; the others must be readable at their
        // local path.
        if (attachment->IsDeleted() || !attachment->m_archivedName.IsEmpty()) continue;
        if (CanOpenForRead(attachment->m_localPath.GetCString())) continue;
        // Entries noted for earlier events count too, so the first name of this event is also set
        // off from theirs.
        if (missing || entries.GetCount() > 0) message += ", \r\n";
        message += attachment->m_fileName;
        // Notes the event index and the attachment's position, not a pointer, so the attachments
        // must not be moved before RemoveMissingAttachments uses the entry.
        AXMissingAttachment entry{eventIndex, i, kEventAttachmentKind};
        entries.AppendItem(&entry);
        missing = true;
    }
    if (missing) {
        message += ".\r\n";
        if (started) message += "Do you want to save without these attachments?";
    } else if (started) {
        message.Empty();
    }
    return !missing;
}

void CNVEvent::ClearAssignees() {
    if (m_assignees.GetCount() > 0) m_assignees.RemoveItems(m_assignees.GetCount(), 1);
}

namespace {

constexpr int32_t kDisplayEmptyText = 24700 + 2;
constexpr int32_t kDisplayNoChoice = 24700 + 10;
// The field names that head the lines are cut to this length with their ": ".
constexpr int32_t kFieldLabelMax = 255;

// One visible part of an event, with its name and its value text.
struct EventLine {
    int32_t field = 0;
    CAXString value;
};

// Puts the field name into format, which must contain exactly one %s: the name "Notes" with "%s: "
// gives "Notes: ". Without a lookup the name is empty and just the punctuation remains.
CAXString FieldLabel(CNVLookup* lookup, int32_t kind, int32_t field, const char* format) {
    CAXString name;
    if (lookup != nullptr) lookup->GetFieldName(kind, field, name, true);
    CAXString label;
    label.Format(kFieldLabelMax, format, name.GetCString());
    return label;
}

// Gives an empty text when there is no lookup; the summary line replaces an empty name of an
// overriding user by "Unknown".
CAXString UserName(CNVLookup* lookup, int32_t id) {
    CAXString name;
    if (lookup != nullptr) lookup->FormatUserName(name, id);
    return name;
}

CAXString Assignees(const CNVEvent& event, CNVLookup* lookup) {
    CAXString names;
    for (int32_t i = 1; i <= event.m_assignees.GetCount(); ++i) {
        if (i > 1) names += "; ";
        names += UserName(lookup, event.m_assignees.GetValueAt(i));
    }
    return names;
}

// Negative hours mean none entered and give an empty text, which the summary line leaves out. %g
// drops trailing zeros: 2.0 becomes "2" and 1.5 stays "1.5".
CAXString Hours(double hours) {
    CAXString text;
    if (hours >= 0) text.Format(64, "%g", hours);
    return text;
}

bool IsListField(const CAXFieldDefinition& definition) {
    return definition.m_FieldType == kFieldTypePopup || definition.m_FieldType == kFieldTypeVersionPopup;
}

// The value of a custom event field as the lookup shows it; empty without a value.
CAXString CustomValueText(const CNVEvent& event, const CAXFieldDefinition& definition, int32_t field,
                          CNVLookup* lookup) {
    CAXString text;
    const char* stored = event.m_customValues.GetValueText(definition.m_recordId);
    // No value gives an empty text, and the callers decide about it: the full text may show a
    // placeholder, the summary line skips the field.
    if (stored == nullptr || *stored == 0) return text;
    CAXCustomFieldColumn column;
    column.m_recordKind = event.GetRecordKind();
    column.m_fieldId = field;
    column.m_value = stored;
    AXFieldValue value;
    // value only points to the local column, so it must not be used after this function returns.
    value.object = &column;
    // Without a lookup, or when it cannot format the value, the stored text is shown as it is.
    if (lookup == nullptr || !lookup->FormatFieldValue(text, value, kValueCustomFieldColumn)) text = stored;
    return text;
}

// The custom fields of the event's definition (numbers above 300) in the
// order the lookup holds them, with their packed ids.
template <class Visit>
void ForEachCustomField(const CNVEvent& event, CNVLookup* lookup, Visit visit) {
    const CAXFieldDefinitionList* definitions = FieldDefinitions(lookup);
    if (definitions == nullptr) return;
    for (int32_t i = 1; i <= definitions->GetCount(); ++i) {
        const CAXFieldDefinition* definition = definitions->GetDefinition(i);
        if (definition == nullptr || definition->IsDeleted() ||
            definition->m_EntityType != event.GetRecordKind() ||
            definition->m_EntityRID != event.m_definitionId || !definition->IsCustomField())
            continue;
        // The packed id is the one that field names and field security are looked up by.
        visit(*definition, (event.m_definitionId << 16) | definition->m_FieldID);
    }
}

}  // namespace

// Writes one line per part to output, in a fixed order, with the custom fields after the built-in
// ones and the attachments last. Which parts appear depends on the event's definition in the
// workflow and on field security.
void CNVEvent::FormatEventText(CRecordTextOutput& output, CNVLookup* lookup, int32_t,
                               const CFieldSecurityList* security, const CWorkflow* workflow) const {
    const int32_t kind = GetRecordKind();
    const int32_t base = m_definitionId << 16;
    auto visible = [security](int32_t field) {
        // Without a security list nothing is hidden.
        return security == nullptr || !security->IsFieldHidden(field);
    };
    // Prints the label even for an empty value, unlike the item helper of the summary line.
    auto line = [&](int32_t field, const CAXString& value) {
        if (!visible(field)) return;
        CAXString text = FieldLabel(lookup, kind, field, "%s: ");
        text += value;
        text += "\r\n";
        output.Output(text, 0);
    };
    const CEventDefinition* definition = workflow != nullptr ? workflow->FindEvent(m_definitionId) : nullptr;

    line(base | CEventDefinition::kPartBy, UserName(lookup, m_byUser));
    CAXString date;
    if (m_date.IsSet()) m_date.FormatShortDate(date);
    line(base | CEventDefinition::kPartDate, date);
    // Assignees are printed only for events that make a new assignment.
    if (definition != nullptr && definition->m_AssignEff == kAssignNew)
        line(base | CEventDefinition::kPartAssignTo, Assignees(*this, lookup));
    if (!m_notes.IsEmpty()) line(base | CEventDefinition::kPartNotes, m_notes);
    // Whether the remaining parts apply is known from the definition alone, so without one the
    // text ends after user, date and notes.
    if (definition == nullptr) return;
    if (definition->m_TimeTrk != 0) line(base | CEventDefinition::kPartHours, Hours(m_timeSpent));
    if (definition->m_RsltStates.GetCount() > 0)
        line(base | CEventDefinition::kPartResultingState, workflow->GetStateName(m_resultState));
    if (definition->m_EvtIncRel != 0) line(base | CEventDefinition::kPartReleaseVersion, m_releaseText);
    ForEachCustomField(*this, lookup, [&](const CAXFieldDefinition& field, int32_t packed) {
        CAXString value = CustomValueText(*this, field, packed, lookup);
        // An empty list field gets the lookup's text for no choice; other empty fields show just
        // their label.
        if (value.IsEmpty() && IsListField(field) && lookup != nullptr)
            value = lookup->GetDisplayNameText(kDisplayNoChoice);
        line(packed, value);
    });
    // The attachments are collected in one text and passed on in a single call. The placeholder is
    // used when no live attachment exists, even if deleted ones are still in the list.
    if (definition->m_AllowAttch != 0) {
        CAXString text("Attachments: ");
        if (CountLiveAttachments() == 0 && lookup != nullptr)
            text += lookup->GetDisplayNameText(kDisplayEmptyText);
        text += "\r\n";
        for (int32_t i = 1; i <= GetAttachmentCount(); ++i) {
            const CFileAttachment* attachment = GetAttachmentAt(i);
            if (attachment->IsDeleted()) continue;
            text += "  ";
            text += attachment->m_fileName;
            text += "\r\n";
        }
        output.Output(text, 0);
    }
}

// Puts the event on a single line for lists. Empty and hidden parts are left out together with
// their label, and user, date and notes are not included.
void CNVEvent::FormatSummaryLine(CAXString& text, CNVLookup* lookup, const CFieldSecurityList* security,
                                 int32_t, const CWorkflow* workflow) const {
    text.Empty();
    const CEventDefinition* definition = workflow != nullptr ? workflow->FindEvent(m_definitionId) : nullptr;
    if (definition == nullptr) {
        text = "Undefined event type";
        return;
    }
    // An override comes first, for example "OVERRIDE; by: Unknown; " when the overriding user has
    // no name.
    if (m_override != 0) {
        text += "OVERRIDE; ";
        CAXString name = UserName(lookup, m_overrideUser);
        if (name.IsEmpty()) name = "Unknown";
        CAXString by;
        by.Format(kFieldLabelMax, "by: %s; ", name.GetCString());
        text += by;
    }
    const int32_t kind = GetRecordKind();
    const int32_t base = m_definitionId << 16;
    auto item = [&](int32_t field, const CAXString& value) {
        if (value.IsEmpty() || (security != nullptr && security->IsFieldHidden(field))) return;
        text += FieldLabel(lookup, kind, field, " %s: ");
        text += value;
    };
    if (definition->m_AssignEff == kAssignNew)
        item(base | CEventDefinition::kPartAssignTo, Assignees(*this, lookup));
    if (definition->m_TimeTrk != 0) item(base | CEventDefinition::kPartHours, Hours(m_timeSpent));
    // A single possible result already follows from the event type and is not worth showing. For
    // an event by user -2, one created by the system, the state is shown in any case.
    if (definition->m_RsltStates.GetCount() > 1 || m_byUser == -2)
        item(base | CEventDefinition::kPartResultingState, workflow->GetStateName(m_resultState));
    if (definition->m_EvtIncRel != 0) item(base | CEventDefinition::kPartReleaseVersion, m_releaseText);
    ForEachCustomField(*this, lookup, [&](const CAXFieldDefinition& field, int32_t packed) {
        item(packed, CustomValueText(*this, field, packed, lookup));
    });
}

void CNVEvent::AddAttachment(CFileAttachment* attachment) {
    // The list stores the pointer, so its address is passed and not the attachment itself.
    if (attachment != nullptr) m_attachments.AppendItem(&attachment);
}

// Takes the attachment out of the list without freeing it; the caller has to delete it or keep it.
// False when it was not in the list.
bool CNVEvent::RemoveAttachment(CFileAttachment* attachment) {
    int32_t index = m_attachments.IndexOf(&attachment);
    if (index == 0) return false;
    m_attachments.RemoveItems(1, index);
    return true;
}

CNVEvent* CDefectEvent::Clone() const {
    return CloneThroughBuffer(*this);
}
int32_t CDefectEvent::GetRecordKind() const {
    return kRecordKindDefect;
}

// ---------------------------------------------------------------------------
// CNVEventList

CNVEventList::~CNVEventList() = default;

// Returns the number of events that changed, not the number of places; an event in which the user
// appears twice counts once. Deleted events keep the old user.
int32_t CNVEventList::ReplaceUserInAll(int32_t oldId, int32_t newId) {
    int32_t changed = 0;
    for (int32_t i = 1; i <= GetCount(); ++i) {
        CNVEvent* event = GetEvent(i);
        if (!event->IsDeleted() && event->ReplaceUser(oldId, newId)) ++changed;
    }
    return changed;
}

int32_t CNVEventList::ReplaceCustomValueInAll(const CAXFieldDefinition* definition, int32_t oldId,
                                              int32_t newId) {
    if (definition == nullptr) return 0;
    int32_t changed = 0;
    for (int32_t i = 1; i <= GetCount(); ++i) {
        CNVEvent* event = GetEvent(i);
        // A custom field belongs to one event definition, so events of other definitions cannot
        // hold a value of it.
        if (event->IsDeleted() || event->m_definitionId != definition->m_EntityRID) continue;
        if (event->ReplaceCustomValue(definition, oldId, newId)) ++changed;
    }
    return changed;
}

// Writes the results of UpdateSummary, so that a reader has them without the workflow. The cache
// holds list positions, which fit only the same events in the same order.
void CNVEventList::WriteSummary(CAXReqBuffer& buffer) const {
    m_definitionCache.WriteToBuffer(buffer);
    buffer.WriteByte(m_hasAttachments).WriteByte(m_hasReleaseNotes);
    buffer.WriteInt(m_closingIndex).WriteInt(m_currentAssignmentIndex);
}

bool CNVEventList::ReadSummary(CAXReqBuffer& buffer) {
    bool ok = m_definitionCache.ReadFromBuffer(buffer);
    ok &= buffer.ReadByte(m_hasAttachments);
    ok &= buffer.ReadByte(m_hasReleaseNotes);
    ok &= buffer.ReadInt(m_closingIndex);
    ok &= buffer.ReadInt(m_currentAssignmentIndex);
    return ok;
}

// The cache holds one position for each definition, that of its newest live event. An event
// inserted or removed since the last UpdateSummary makes these positions point at the wrong
// events.
CNVEvent* CNVEventList::LatestOfDefinition(int32_t definitionId) const {
    for (int32_t i = 1; i <= m_definitionCache.GetCount(); ++i) {
        CNVEvent* event = GetEvent(m_definitionCache.GetValueAt(i));
        if (event != nullptr && event->m_definitionId == definitionId) return event;
    }
    return nullptr;
}

void CNVEventList::AddToCache(int32_t eventIndex) {
    // Sorted by the definition ids (unsigned) of the events at the indexes.
    const uint32_t key = static_cast<uint32_t>(GetEvent(eventIndex)->m_definitionId);
    // Starts behind the last entry, which is right when no larger key is found. With cached
    // definitions 2 and 5, definition 3 stops at the second entry and goes in before it.
    int32_t at = m_definitionCache.GetCount() + 1;
    for (int32_t i = 1; i <= m_definitionCache.GetCount(); ++i) {
        const CNVEvent* other = GetEvent(m_definitionCache.GetValueAt(i));
        // A position without an event counts as larger, so the new entry goes before it. As the
        // keys are unsigned, a negative definition id sorts behind the positive ones.
        if (other == nullptr || key < static_cast<uint32_t>(other->m_definitionId)) {
            at = i;
            break;
        }
    }
    m_definitionCache.InsertItems(1, at, &eventIndex, sizeof eventIndex);
}

// Works out the state and the assignees from the events, newest first. The state comes from the
// last top-level event with a result, the assignees from the last one that changes the assignment;
// an assignment to several users is then resolved through its responses. False when neither the
// given nor the default state exists. A created systemEvent is not added to the list and belongs
// to the caller.
bool CNVEventList::ComputeStateAndAssignees(int32_t& stateId, int32_t givenStateId,
                                            CAdvDynamicArray& assignees, const CWorkflow& workflow,
                                            CNVEvent** systemEvent) const {
    if (systemEvent != nullptr) *systemEvent = nullptr;
    const CStateDefinition* state = workflow.FindState(givenStateId);
    if (state == nullptr) state = workflow.FindState(workflow.GetDefaultStateId());
    if (state == nullptr) return false;

    for (int32_t i = GetCount(); i >= 1; --i) {
        const CNVEvent* event = GetEvent(i);
        // A result of 0 means that the event does not change the state, so the search goes on to
        // older events.
        if (!IsLiveTopLevel(event) || event->m_resultState == 0) continue;
        // A result the workflow lacks leaves the state where it was.
        if (const CStateDefinition* reached = workflow.FindState(event->m_resultState)) state = reached;
        break;
    }
    int32_t current = state->GetId();

    if (assignees.GetCount() > 0) assignees.RemoveItems(assignees.GetCount(), 1);
    // A second walk is needed, because the event that sets the state need not be the one that sets
    // the assignees. An event that clears the assignment ends the walk with nobody assigned, and
    // events without an effect are passed over.
    for (int32_t i = GetCount(); i >= 1; --i) {
        const CNVEvent* event = GetEvent(i);
        if (!IsLiveTopLevel(event)) continue;
        const CEventDefinition* definition = workflow.FindEvent(event->m_definitionId);
        const int16_t effect = definition != nullptr ? definition->m_AssignEff : kAssignUnchanged;
        if (effect == kAssignClears) break;
        if (effect != kAssignNew) continue;
        assignees.CopyFrom(event->m_assignees);
        // Under rule 1, or with fewer than two assignees, there is nothing to resolve and the
        // assignment stands as it is.
        if (state->m_MultiRule == 1 || assignees.GetCount() < 2) break;

        // Multi-user resolution for the assignment event A = event.
        const CNVEvent& a = *event;
        // Until a response has been chosen, the result counts as staying in the present state.
        int32_t chosenResult = state->GetId();
        CAdvDynamicArray collected;
        int16_t weakest = kAssignClears;
        const CNVEvent* chosen = nullptr;
        CNVDate today;
        today.SetToday();
        // The date of the resolution is the latest of today, the assignment's date and the dates
        // of the responses that counted towards it.
        CNVDate resolution = today;
        if (a.m_date.Compare(resolution, false) > 0) resolution = a.m_date;
        // Responses are looked for behind the assignment only, so they must follow it in the list;
        // PlaceResponseEvent and GatherResponses see to that.
        for (int32_t j = i + 1; j <= GetCount(); ++j) {
            const CNVEvent* response = GetEvent(j);
            if (response->m_parentId != a.GetEventId()) continue;
            // From here on assignees holds the users who have still to answer, and each response
            // strikes out its author. If the assignment is not resolved, these remaining users are
            // what the caller gets.
            int32_t taken = assignees.IndexOfValue(response->m_byUser);
            if (taken != 0) assignees.RemoveItems(1, taken);
            // A response without a result of its own votes for staying in the present state.
            const int32_t result = response->m_resultState != 0 ? response->m_resultState : state->GetId();
            const CEventDefinition* responseDefinition = workflow.FindEvent(response->m_definitionId);
            const int16_t responseEffect =
                responseDefinition != nullptr ? responseDefinition->m_AssignEff : kAssignUnchanged;
            // 1 puts this response ahead of the chosen one, 0 makes it equal, and anything else
            // leaves the choice alone. The first response is always chosen.
            const int32_t rank =
                chosen == nullptr ? 1 : workflow.CompareResultPriority(state->GetId(), result, chosenResult);
            if (rank == 1) {
                chosen = response;
                chosenResult = result;
                // A better result discards what weaker responses had proposed: their assignees are
                // replaced, not added to.
                collected.CopyFrom(response->m_assignees);
                weakest = responseEffect;
                if (response->m_date.Compare(resolution, false) > 0) resolution = response->m_date;
            } else if (rank == 0) {
                // Responses with equal results are combined: their assignees are joined, and the
                // smaller of the two assignment effects applies.
                collected.AppendAll(response->m_assignees);
                if (responseEffect < weakest) weakest = responseEffect;
                if (response->m_date.Compare(resolution, false) > 0) resolution = response->m_date;
            }
            // Rule 2 waits until everyone has answered. With assignees 4 and 7, the answer of 4
            // leaves {7} and that of 7 leaves an empty list, which resolves the assignment.
            const bool everyoneAnswered = state->m_MultiRule == 2 && assignees.GetCount() == 0;
            // Rule 3 does not wait for the others once the chosen result has the highest priority
            // possible in this state.
            const bool bestAnswer =
                state->m_MultiRule == 3 && workflow.IsHighestPriorityResult(state->GetId(), chosenResult);
            if (!everyoneAnswered && !bestAnswer) continue;
            current = chosenResult;
            // The combined effect decides who is assigned next: the users named by the chosen
            // responses, the original assignees again, or nobody.
            if (weakest == kAssignNew)
                assignees.CopyFrom(collected);
            else if (weakest == kAssignUnchanged)
                assignees.CopyFrom(a.m_assignees);
            else if (assignees.GetCount() > 0)
                assignees.RemoveItems(assignees.GetCount(), 1);
            if (systemEvent != nullptr) {
                // A later response can resolve the assignment once more, so the event created for
                // an earlier one is freed first. Before the first one the pointer is null, which
                // delete accepts.
                delete *systemEvent;
                CNVEvent* created = CreateEvent();
                created->m_generatedBy = 1;
                created->m_definitionId = chosen->m_definitionId;
                // -2 is the mark of the system as user; FormatSummaryLine looks for it to show the
                // resulting state.
                created->m_byUser = -2;
                created->m_notes = kSystemEventNotes;
                // The extra note is added when the resolution is dated later than today, because
                // the assignment or a response has a future date.
                if (resolution.Compare(today, false) > 0) created->m_notes += kSystemEventFutureNotes;
                created->m_date = resolution;
                created->m_assignees.CopyFrom(assignees);
                created->m_resultState = current;
                *systemEvent = created;
            }
        }
        // Only the newest assignment counts, so older events are not looked at, whether or not it
        // was resolved.
        break;
    }
    stateId = current;
    return true;
}

// The newest event that matters decides alone. Deleted events, responses, informational events and
// events that change neither assignment nor state are passed over. Null when the deciding event
// assigns nobody anew, has fewer than two assignees, or the current state follows rule 1.
CNVEvent* CNVEventList::FindOpenMultiUserAssignment(const CWorkflow& workflow, int32_t currentStateId) const {
    for (int32_t i = GetCount(); i >= 1; --i) {
        CNVEvent* event = GetEvent(i);
        if (event->IsDeleted() || event->m_parentId != -1) continue;
        const CEventDefinition* definition = workflow.FindEvent(event->m_definitionId);
        if (definition == nullptr || definition->m_Inform != 0) continue;
        if (definition->m_AssignEff == kAssignUnchanged && definition->m_RsltStates.GetCount() == 0) continue;
        if (definition->m_AssignEff != kAssignNew) return nullptr;
        const CStateDefinition* state = workflow.FindState(currentStateId);
        if (state != nullptr && state->m_MultiRule != 1 && event->m_assignees.GetCount() > 1) return event;
        return nullptr;
    }
    return nullptr;
}

// Sorts undated events first, then by date, then by event number. With equal dates a new event
// numbered 5 comes before an existing one numbered 7; if the numbers are equal too, the existing
// event stays ahead.
bool CNVEventList::ComesBefore(const CNVEvent& newEvent, const CNVEvent& existing) {
    if (!newEvent.m_date.IsSet()) return existing.m_date.IsSet();
    if (!existing.m_date.IsSet()) return false;
    int32_t days = existing.m_date.Compare(newEvent.m_date, false);
    if (days != 0) return days > 0;
    return existing.m_eventNumber > newEvent.m_eventNumber;
}

// Makes event a response when its user is one of the assignees of the open multi-user assignment,
// and moves insertIndex into that assignment's group. In all other cases event and insertIndex
// stay as they were. An event that has responses of its own cannot become one.
void CNVEventList::PlaceResponseEvent(int32_t currentStateId, CNVEvent* event, const CWorkflow& workflow,
                                      int32_t& insertIndex) const {
    if (event == nullptr || event->IsDeleted() || IsParentOfAny(event)) return;
    const CEventDefinition* definition = workflow.FindEvent(event->m_definitionId);
    if (definition != nullptr && definition->m_Inform != 0) return;
    CNVEvent* assignment = FindOpenMultiUserAssignment(workflow, currentStateId);
    if (assignment == nullptr || assignment->m_assignees.IndexOfValue(event->m_byUser) == 0) return;
    int32_t at = IndexOf(&assignment);
    // The assignment must stand before the place where the event was going to be inserted; an
    // event placed ahead of it cannot be its answer.
    if (at == 0 || at >= insertIndex) return;
    event->m_parentId = assignment->GetEventId();
    int32_t index = at + 1;
    // Walks through the responses directly behind the assignment and stops at the first later one
    // or at the end of the group. With the assignment at 3 and responses of day 1 and day 3 at 4
    // and 5, a response of day 2 gets index 5.
    for (; index <= GetCount(); ++index) {
        const CNVEvent* other = GetEvent(index);
        if (other->m_parentId != assignment->GetEventId()) break;
        if (ComesBefore(*event, *other)) break;
    }
    insertIndex = index;
}

// Responses refer to their assignment by id, so an assignment that has none yet needs a temporary
// one. Events that assign nobody, or already have an id, are left alone.
void CNVEventList::AssignTemporaryId(CNVEvent* event, const CWorkflow& workflow) {
    if (event == nullptr || event->IsDeleted() || event->GetEventId() != -1) return;
    const CEventDefinition* definition = workflow.FindEvent(event->m_definitionId);
    if (definition == nullptr || definition->m_AssignEff != kAssignNew) return;
    // -1 means no id and no parent, so it must never be handed out. The counter is brought to -1
    // and lowered before use, which makes the first id -2 and the next -3.
    if (m_tempCounter > -1) m_tempCounter = -1;
    event->m_tempId = --m_tempCounter;
}

// Moves the responses of an assignment directly behind it, in their present order. The event needs
// an id other than -1 here, because -1 is also the parent of each top-level event and they would
// all count as responses.
void CNVEventList::GatherResponses(CNVEvent* event, const CWorkflow& workflow) {
    if (event == nullptr || event->IsDeleted()) return;
    const CEventDefinition* definition = workflow.FindEvent(event->m_definitionId);
    if (definition == nullptr || definition->m_AssignEff != kAssignNew) return;
    LList responses;
    for (int32_t i = 1; i <= GetCount(); ++i) {
        CNVEvent* other = GetEvent(i);
        if (other->m_parentId == event->GetEventId()) responses.AppendItem(&other);
    }
    if (responses.GetCount() == 0) return;
    int32_t at = IndexOf(&event);
    CNVEvent* first = static_cast<CNVEvent*>(responses.GetItemPtrAt(1));
    // The group counts as being in place when its first response already stands directly behind
    // the event.
    if (GetEvent(at + 1) == first) return;
    for (int32_t i = 1; i <= responses.GetCount(); ++i) {
        CNVEvent* response = static_cast<CNVEvent*>(responses.GetItemPtrAt(i));
        // Takes just the pointer out of the list; responses still holds it for the insertion
        // below. The position is looked up each time because every removal shifts the later ones.
        RemoveItems(1, IndexOf(&response));
    }
    // Responses that stood before the event have moved it forward by being removed, so its
    // position is looked up again.
    at = IndexOf(&event);
    for (int32_t i = 1; i <= responses.GetCount(); ++i) {
        CNVEvent* response = static_cast<CNVEvent*>(responses.GetItemPtrAt(i));
        InsertItems(1, at + i, &response, sizeof response);
    }
}

bool CNVEventList::HasResponses(int32_t index) const {
    const CNVEvent* event = GetEvent(index);
    return event != nullptr && IsParentOfAny(event);
}

bool CNVEventList::IsParentOfAny(const CNVEvent* event) const {
    // An event without an id cannot have responses, and its -1 would match the parent id of all
    // top-level events.
    if (event == nullptr || event->GetEventId() == -1) return false;
    for (int32_t i = 1; i <= GetCount(); ++i) {
        if (GetEvent(i)->m_parentId == event->GetEventId()) return true;
    }
    return false;
}

// Rebuilds the cache, the flags, the two indexes and the hour totals from the end of the list
// forward, so the first event met of a definition is its newest. Deleted events do not count. The
// given state must be the current one, since it decides whether a closing event is looked for.
void CNVEventList::UpdateSummary(const CWorkflow& workflow, int32_t currentStateId) {
    // The cache must be empty before the loop, because a definition not found in it is how the
    // loop recognizes its newest event.
    if (m_definitionCache.GetCount() > 0) m_definitionCache.RemoveItems(m_definitionCache.GetCount(), 1);
    m_hasAttachments = 0;
    m_hasReleaseNotes = 0;
    m_closingIndex = 0;
    m_currentAssignmentIndex = 0;
    const CStateDefinition* current = workflow.FindState(currentStateId);
    const bool closed = current != nullptr && current->m_Attrib == kStateClosed;
    for (int32_t i = GetCount(); i >= 1; --i) {
        CNVEvent* event = GetEvent(i);
        if (event->IsDeleted()) continue;
        if (LatestOfDefinition(event->m_definitionId) == nullptr) {
            AddToCache(i);
            // Only the newest event of a definition carries a total; it starts at -1, for no
            // hours.
            event->m_totalHours = -1.0;
            // Going backwards, the first match is the newest, and the test for 0 keeps an older
            // event from replacing it.
            if (closed && event->m_resultState == currentStateId && m_closingIndex == 0) m_closingIndex = i;
            if (event->m_assignees.GetCount() > 0 && event->m_parentId == -1 && m_currentAssignmentIndex == 0)
                m_currentAssignmentIndex = i;
        }
        const CEventDefinition* definition = workflow.FindEvent(event->m_definitionId);
        if (definition == nullptr) continue;
        if (definition->m_TimeTrk != 0) {
            CNVEvent* latest = LatestOfDefinition(event->m_definitionId);
            if (definition->m_TimeTrkOpt == 1) {
                // With this option the hours of all events of the definition are added up on the
                // newest one. For 2, none and 1.5 the walk starts with 1.5, skips the -1 and ends
                // at 3.5. The first real value replaces the -1 instead of being added to it.
                if (event->m_timeSpent >= 0)
                    latest->m_totalHours = latest->m_totalHours < 0
                                               ? event->m_timeSpent
                                               : latest->m_totalHours + event->m_timeSpent;
            } else if (latest == event) {
                // Without adding up, the total is simply what the newest event itself holds.
                latest->m_totalHours = event->m_timeSpent;
            }
        }
        if (event->GetAttachmentCount() > 0) m_hasAttachments = 1;
        if (definition->m_EvtIncRel != 0) m_hasReleaseNotes = 1;
    }
}

// Describes one event field for a list column: kind says how to read value, and the value comes
// from the newest event of the definition. False only when that event exists but has no value for
// the custom field.
bool CNVEventList::GetEventFieldValue(int32_t field, AXFieldValue& value, int32_t& kind, CNVLookup* lookup,
                                      const CWorkflow*) const {
    const CAXFieldDefinitionList* definitions = FieldDefinitions(lookup);
    value = AXFieldValue();
    const int32_t definitionId = field >> 16;
    const int32_t part = field & 0xFFFF;
    const CNVEvent* event = LatestOfDefinition(definitionId);
    switch (part) {
        case CEventDefinition::kPartBy: kind = kUserKind; break;
        case CEventDefinition::kPartDate: kind = kValueDate; break;
        case CEventDefinition::kPartNotes: kind = kValueMultiLineText; break;
        case CEventDefinition::kPartHours: kind = kValueDecimal; break;
        case CEventDefinition::kPartResultingState: kind = kWorkflowState; break;
        case CEventDefinition::kPartAssignTo: kind = kValueIdArray; break;
        case CEventDefinition::kPartReleaseVersion: kind = kValueMultiLineText; break;
        default: kind = part >= kFirstCustomFieldId ? kValueCustomFieldColumn : kValueNothing; break;
    }
    // Without an event the kind is still reported, so the column keeps its type. The two kinds
    // that need an object become nothing, since there is no object to point to.
    if (event == nullptr) {
        if (kind == kValueIdArray || kind == kValueCustomFieldColumn) kind = kValueNothing;
        return true;
    }
    switch (part) {
        case CEventDefinition::kPartBy: value.number = event->m_byUser; break;
        // Date and texts are passed as pointers into the event, so the value is valid only as long
        // as the event exists and is unchanged.
        case CEventDefinition::kPartDate: value.date = &event->m_date; break;
        case CEventDefinition::kPartNotes: value.text = &event->m_notes; break;
        // The total worked out by UpdateSummary, not the hours of this event alone.
        case CEventDefinition::kPartHours: value.decimal = event->m_totalHours; break;
        case CEventDefinition::kPartResultingState: value.number = event->m_resultState; break;
        case CEventDefinition::kPartAssignTo: {
            // A new object that this list keeps no hold of, so whoever receives the value has to
            // free it; the same holds for the custom field column below.
            auto* copy = new CAdvDynamicArray();
            copy->CopyFrom(event->m_assignees);
            value.object = copy;
            break;
        }
        case CEventDefinition::kPartReleaseVersion: value.text = &event->m_releaseText; break;
        default: {
            if (part < kFirstCustomFieldId) return true;
            const CAXFieldDefinition* definition =
                EventFieldDefinition(definitions, event->GetRecordKind(), definitionId, part);
            const char* text =
                definition != nullptr ? event->m_customValues.GetValueText(definition->m_recordId) : nullptr;
            if (text == nullptr) {
                kind = kValueNothing;
                return false;
            }
            auto* column = new CAXCustomFieldColumn();
            column->m_recordKind = event->GetRecordKind();
            column->m_fieldId = field;
            column->m_value = text;
            value.object = column;
            break;
        }
    }
    return true;
}

// Compares two records by one event field, using the newest event of that definition in each list.
// The result is 0 as well when the definition is unknown or does not use the part, so that such a
// column does not change the order.
int32_t CNVEventList::CompareEventField(int32_t field, const CNVEventList& a, const CNVEventList& b,
                                        CNVLookup* lookup, const CWorkflow* workflow,
                                        bool naturalVersionOrder) {
    if (workflow == nullptr) return 0;
    const int32_t definitionId = field >> 16;
    const CEventDefinition* definition = workflow->FindEvent(definitionId);
    if (definition == nullptr) return 0;
    const CNVEvent* x = a.LatestOfDefinition(definitionId);
    const CNVEvent* y = b.LatestOfDefinition(definitionId);
    // A record without such an event sorts before one that has it, and two without are equal.
    if (x == nullptr || y == nullptr) return x == y ? 0 : (x == nullptr ? -1 : 1);
    auto userName = [lookup](int32_t id) {
        CAXString name;
        if (lookup != nullptr) lookup->FormatUserName(name, id);
        return name;
    };
    switch (field & 0xFFFF) {
        case CEventDefinition::kPartBy:
            // Users are compared by their displayed names, not their ids, so the order matches
            // what the reader sees.
            return CompareSign(
                CompareTextNoCase(userName(x->m_byUser).GetCString(), userName(y->m_byUser).GetCString()));
        case CEventDefinition::kPartDate: return CompareSign(x->m_date.Compare(y->m_date, true));
        case CEventDefinition::kPartNotes:
            return CompareSign(CompareTextNoCase(x->m_notes.GetCString(), y->m_notes.GetCString()));
        case CEventDefinition::kPartHours:
            return definition->m_TimeTrk != 0 ? CompareDoubles(x->m_totalHours, y->m_totalHours) : 0;
        case CEventDefinition::kPartResultingState: {
            const CStateDefinition* sx = workflow->FindState(x->m_resultState);
            const CStateDefinition* sy = workflow->FindState(y->m_resultState);
            return CompareSign(CompareByOrder(sx, sy));
        }
        case CEventDefinition::kPartAssignTo: {
            if (definition->m_AssignEff != kAssignNew) return 0;
            // The assignees are compared name by name as far as both lists reach, and then the
            // shorter list comes first: "Ann" stands before "Ann; Bob".
            const int32_t n = std::min(x->m_assignees.GetCount(), y->m_assignees.GetCount());
            for (int32_t i = 1; i <= n; ++i) {
                int32_t r = CompareTextNoCase(userName(x->m_assignees.GetValueAt(i)).GetCString(),
                                              userName(y->m_assignees.GetValueAt(i)).GetCString());
                if (r != 0) return CompareSign(r);
            }
            return CompareInts(x->m_assignees.GetCount(), y->m_assignees.GetCount());
        }
        case CEventDefinition::kPartReleaseVersion:
            if (definition->m_EvtIncRel == 0) return 0;
            return CompareSign(
                naturalVersionOrder
                    ? CompareNatural(x->m_releaseText.GetCString(), y->m_releaseText.GetCString())
                    : CompareTextNoCase(x->m_releaseText.GetCString(), y->m_releaseText.GetCString()));
        default: return 0;
    }
}
