/*
 * Decides whether a defect passes one condition of a filter and which kind of condition suits a
 * field. CDefectRestrictionFactory picks the kind and creates the object, and
 * SetFromTaggedValueChecked loads its values after checking the field's definition. IsMatch then
 * fetches the value from the defect, its reported-by records or its events and passes it to the
 * inherited tests and flags. The lookup supplies definitions, users and workflow, so the same
 * defect can match differently under another lookup.
 */
#include "model/defect_filter.h"

#include <cstdlib>
#include <memory>
#include <vector>

#include "foundation/values/ax_req_buffer.h"
#include "model/defect.h"
#include "model/field_definition.h"
#include "model/field_item_name.h"
#include "model/filter.h"
#include "model/lookup.h"
#include "model/record_kinds.h"
#include "model/user.h"
#include "model/workflow.h"

namespace {

constexpr int32_t kFieldTypeNone = 0;

// A field id packs an event id into the upper 16 bits and a part number into the lower 16; zero
// above means a field of the defect itself. Part 301 of event 5 is 5 * 65536 + 301 = 327981.
bool IsEventField(int32_t fieldId) {
    return (fieldId >> 16) != 0;
}
int32_t EventIdOf(int32_t fieldId) {
    // The shift keeps the sign, so a negative event id such as -3 is returned as -3.
    return fieldId >> 16;
}
int32_t PartOf(int32_t fieldId) {
    return fieldId & 0xFFFF;
}
// Numbers up to 300 are built in and higher ones are custom, for the defect's own fields as well
// as for event parts.
bool IsCustomNumber(int32_t number) {
    return number > 300;
}

// Null means either that the lookup has no definitions or that the list has none for this field;
// callers treat both alike. For a defect's own field the event id searched for is 0.
const CAXFieldDefinition* Definition(CNVLookup* lookup, int32_t fieldId) {
    const CAXFieldDefinitionList* definitions = FieldDefinitions(lookup);
    if (definitions == nullptr) return nullptr;
    return definitions->Find(kRecordKindDefect, EventIdOf(fieldId), static_cast<int16_t>(PartOf(fieldId)));
}

// A null record and a record of another kind both give null, so the matchers need one check for
// the two.
const CDefect* AsDefect(const CItemToTrack* record) {
    return dynamic_cast<const CDefect*>(record);
}

// Null when the lookup is not a CAXLookup, when it has no user list, or when the id is not in that
// list.
const CUser* FindUser(CNVLookup* lookup, int32_t id) {
    const auto* session = dynamic_cast<const CAXLookup*>(lookup);
    if (session == nullptr || session->m_users.list == nullptr) return nullptr;
    return dynamic_cast<const CUser*>(session->m_users.list->FindById(id));
}

bool NaturalOrder(CNVLookup* lookup) {
    const auto* session = dynamic_cast<const CAXLookup*>(lookup);
    return session != nullptr && session->m_naturalVersionOrder != 0;
}

// Custom values are stored under the definition's record id, not the field number, so without a
// definition there is no text to find.
const char* CustomText(const CCustomValueList& values, const CAXFieldDefinition* definition) {
    return definition != nullptr ? values.GetValueText(definition->m_recordId) : nullptr;
}

// Costs by (event field low part, event custom part, built-in, custom).
uint16_t CostOf(int32_t fieldId, uint16_t eventLow, uint16_t eventCustom, uint16_t builtIn, uint16_t custom) {
    // For text contains, part 3 of an event costs 80, part 301 of an event 106, field 54 costs 101
    // and field 301 costs 192.
    const int32_t number = PartOf(fieldId);
    if (IsEventField(fieldId)) return number <= 300 ? eventLow : eventCustom;
    return number <= 300 ? builtIn : custom;
}

// The common tagged-value check: 3 for an empty text, 2 for the wrong
// definition type, else the kind's setter.
template <class Restriction>
int32_t CheckedSet(Restriction& restriction, int32_t tag, const CAXString& text, CNVLookup* lookup,
                   bool emptyCounts, bool wrongType) {
    // An empty text is reported before a wrong type, and with either code the restriction keeps
    // the values it had.
    if (emptyCounts && text.IsEmpty()) return 3;
    if (wrongType) return 2;
    restriction.SetFromTaggedValue(tag, text);
    return 0;
}

// The default format -100 means that the format is not compared, so just the field type has to
// agree.
bool IsType(const CAXFieldDefinition* definition, int16_t type, int32_t format = -100) {
    return definition != nullptr && definition->m_FieldType == type &&
           (format == -100 || definition->m_FieldOpts == format);
}

template <class T>
CFieldRestriction* CloneOf(const T& source) {
    // Copies by writing the source to a buffer and reading it back into a new object, so a member
    // that is missing from the buffer format would be missing from the clone too.
    CAXReqBuffer buffer;
    buffer.Reset();
    source.WriteToBuffer(buffer);
    // ReadFromBuffer has to start behind the header and the short and int that follow it, so those
    // are stepped over first. If the read fails, the half-filled copy is freed and the caller gets
    // null; otherwise the caller owns the copy.
    buffer.SetPosition(CAXReqBuffer::kHeaderSize);
    buffer.ReadShort();
    buffer.ReadInt();
    auto copy = std::make_unique<T>();
    if (!copy->ReadFromBuffer(buffer)) return nullptr;
    return copy.release();
}

}  // namespace

// ---------------------------------------------------------------------------
// Text contains

int32_t CDefectStringContainsRestriction::GetRecordKind() const {
    return kRecordKindDefect;
}
uint16_t CDefectStringContainsRestriction::GetCost() const {
    return CostOf(m_fieldId, 80, 106, 101, 192);
}
CFieldRestriction* CDefectStringContainsRestriction::Clone() const {
    return CloneOf(*this);
}

int32_t CDefectStringContainsRestriction::SetFromTaggedValueChecked(int32_t tag, const CAXString& text,
                                                                    CNVLookup* lookup) {
    const CAXFieldDefinition* definition = Definition(lookup, m_fieldId);
    // A field without a definition is accepted, which fields 87 and 106 rely on when the lookup
    // defines neither.
    return CheckedSet(*this, tag, text, lookup, true, definition != nullptr && definition->m_FieldType != 2);
}

// Three sources are possible: texts collected from the reported-by records, notes collected from
// the events, or the single text of any other field. The collected texts are tested together and
// the flags applied once to the outcome.
bool CDefectStringContainsRestriction::IsMatch(const CItemToTrack* record, int32_t, CNVLookup* lookup) const {
    const CDefect* defect = AsDefect(record);
    if (defect == nullptr) return false;
    const CAXFieldDefinition* definition = Definition(lookup, m_fieldId);
    std::vector<CAXString> texts;
    // Runs after the last push_back. Pointers taken earlier would dangle once the vector grew and
    // moved its strings.
    auto multi = [&]() {
        std::vector<const CAXString*> pointers;
        for (const CAXString& text : texts) pointers.push_back(&text);
        return ApplyFlags(TestValues(pointers.data(), static_cast<int32_t>(pointers.size())));
    };
    // An event field becomes -1 here, so the comparisons with built-in numbers below cannot hit it
    // by accident.
    const int32_t field = IsEventField(m_fieldId) ? -1 : m_fieldId;
    if (definition != nullptr && (field == 39 || field == 54 || field == 58 || field == 64)) {
        // The record lists count from 1, so the loop includes the count itself.
        for (int32_t i = 1; i <= defect->GetReportedByCount(); ++i) {
            const CReportedByRecord* reported = defect->GetReportedByAt(i);
            if (field == 54) texts.push_back(reported->m_description);
            if (field == 58) texts.push_back(reported->m_steps);
            if (field == 64) texts.push_back(reported->m_otherHwSw);
            if (field == 39) {
                const CUser* user = FindUser(lookup, reported->m_foundBy);
                // The company counts only when the finder is a known user marked as a customer;
                // other records add no text.
                if (user != nullptr && user->IsCustomer != 0) texts.push_back(user->Company);
            }
        }
        return multi();
    }
    // Field 87 gathers the notes of all events that are not deleted, field 106 just those whose
    // event definition has m_Inform set. Without a workflow no definition is found, so 106 ends up
    // testing an empty list.
    if (field == 87 || (field == 106 && definition == nullptr)) {
        const auto* session = dynamic_cast<const CAXLookup*>(lookup);
        const CWorkflow* workflow = session != nullptr ? session->m_workflow : nullptr;
        for (int32_t i = 1; i <= defect->GetEventCount(); ++i) {
            const CNVEvent* event = defect->GetEventAt(i);
            if (event->IsDeleted()) continue;
            if (field == 106) {
                const CEventDefinition* kind =
                    workflow != nullptr ? workflow->FindEvent(event->m_definitionId) : nullptr;
                if (kind == nullptr || kind->m_Inform == 0) continue;
            }
            texts.push_back(event->m_notes);
        }
        return multi();
    }
    CAXString value;
    // Without a definition the value stays empty, and that empty text is still tested and passed
    // through the flags.
    if (definition != nullptr) defect->GetFieldText(m_fieldId, value, lookup);
    return ApplyFlags(TestValue(&value));
}

// ---------------------------------------------------------------------------
// Text range

int32_t CDefectStringRangeRestriction::GetRecordKind() const {
    return kRecordKindDefect;
}
uint16_t CDefectStringRangeRestriction::GetCost() const {
    return CostOf(m_fieldId, 34, 34, 138, 192);
}
CFieldRestriction* CDefectStringRangeRestriction::Clone() const {
    return CloneOf(*this);
}

int32_t CDefectStringRangeRestriction::SetFromTaggedValueChecked(int32_t tag, const CAXString& text,
                                                                 CNVLookup* lookup) {
    const CAXFieldDefinition* definition = Definition(lookup, m_fieldId);
    // Stricter than the other kinds: the field must have a definition, and it must be of type 5.
    // An empty text is allowed here, so a bound can be set to nothing.
    return CheckedSet(*this, tag, text, lookup, false, definition == nullptr || definition->m_FieldType != 5);
}

bool CDefectStringRangeRestriction::IsMatch(const CItemToTrack* record, int32_t, CNVLookup* lookup) const {
    const CDefect* defect = AsDefect(record);
    if (defect == nullptr) return false;
    // With natural order set in the session, the values are compared by that order rather than as
    // plain text.
    const bool natural = NaturalOrder(lookup);
    std::vector<const CAXString*> values;
    auto test = [&]() {
        return ApplyFlags(TestValues(values.data(), static_cast<int32_t>(values.size()), natural));
    };
    const CAXFieldDefinition* definition = Definition(lookup, m_fieldId);
    if (!IsEventField(m_fieldId)) {
        // Field 12 offers the found version of every reported-by record as a candidate, all of
        // them in one test.
        if (m_fieldId == 12) {
            for (int32_t i = 1; i <= defect->GetReportedByCount(); ++i)
                values.push_back(&defect->GetReportedByAt(i)->m_versionFound);
            return test();
        }
        // Returned without the flags, so an unsupported built-in field cannot match even when the
        // condition is negated.
        if (!IsCustomNumber(m_fieldId)) return false;
        // A custom field whose definition is gone counts as passed before the flags are applied,
        // while one that has become another type counts as failed.
        if (definition == nullptr) return ApplyFlags(true);
        if (definition->m_FieldType != 5) return ApplyFlags(false);
        CAXString* text = defect->m_customValues.GetValueString(definition->m_recordId);
        // A defect with no stored value leaves the list empty, and the test then runs with a count
        // of 0.
        if (text != nullptr) values.push_back(text);
        return test();
    }
    // A defect with no events fails before the flags. If it has events but none of this
    // definition, the empty list is tested instead.
    if (defect->GetEventCount() == 0) return ApplyFlags(false);
    const CNVEvent* event = defect->m_events.LatestOfDefinition(EventIdOf(m_fieldId));
    if (event != nullptr && IsType(definition, 5)) {
        // Part 7 is kept on the event itself; the other text parts are custom values found by the
        // definition's record id.
        if (PartOf(m_fieldId) == 7) {
            values.push_back(&event->m_releaseText);
        } else if (CAXString* text = event->m_customValues.GetValueString(definition->m_recordId)) {
            values.push_back(text);
        }
    }
    return test();
}

// ---------------------------------------------------------------------------
// Date range

int32_t CDefectFilterDateRangeRestriction::GetRecordKind() const {
    return kRecordKindDefect;
}
uint16_t CDefectFilterDateRangeRestriction::GetCost() const {
    return CostOf(m_fieldId, 16, 17, 9, 66);
}
CFieldRestriction* CDefectFilterDateRangeRestriction::Clone() const {
    return CloneOf(*this);
}
bool CDefectFilterDateRangeRestriction::IsDateOnlyField() const {
    // Fields 37 and 50, the modified and created dates, are the two not treated as pure dates.
    return m_fieldId != 37 && m_fieldId != 50;
}

int32_t CDefectFilterDateRangeRestriction::SetFromTaggedValueChecked(int32_t tag, const CAXString& text,
                                                                     CNVLookup* lookup) {
    const CAXFieldDefinition* definition = Definition(lookup, m_fieldId);
    // The two ends of the range may be empty; an empty text for another tag is refused with 3.
    const bool emptyCounts = tag != AXFourCC("FROM") && tag != AXFourCC("THRU");
    return CheckedSet(*this, tag, text, lookup, emptyCounts,
                      definition != nullptr && definition->m_FieldType != 4);
}

bool CDefectFilterDateRangeRestriction::IsMatch(const CItemToTrack* record, int32_t,
                                                CNVLookup* lookup) const {
    const CDefect* defect = AsDefect(record);
    if (defect == nullptr) return false;
    const CAXFieldDefinition* definition = Definition(lookup, m_fieldId);
    // Shared by the defect's and the event's custom fields. A missing definition passes before the
    // flags and a wrong type fails before them, but a stored date that cannot be read returns a
    // plain false that no flag reverses.
    auto customValue = [&](const CCustomValueList& values) {
        if (definition == nullptr) return ApplyFlags(true);
        if (definition->m_FieldType != 4) return ApplyFlags(false);
        CNVDateTime value;
        if (!definition->ReadStoredDate(CustomText(values, definition), value)) return false;
        return IsDateMatch(value);
    };
    if (!IsEventField(m_fieldId)) {
        switch (m_fieldId) {
            case 8:
                for (int32_t i = 1; i <= defect->GetReportedByCount(); ++i) {
                    // One matching found date is enough. If there are records but none matches,
                    // the answer is a plain false; the flags are applied here just for a defect
                    // with no records.
                    if (IsDateMatch(defect->GetReportedByAt(i)->m_dateFound)) return true;
                }
                return defect->GetReportedByCount() == 0 ? ApplyFlags(false) : false;
            case 27: return IsDateMatch(defect->m_dateEntered);
            case 37: return IsDateMatch(defect->m_dateModified);
            case 50: return IsDateMatch(defect->m_dateCreated);
            case 103:
            case 105: {
                // Field 103 takes the date of the current assignment and 105 that of the closing
                // event. A defect without such an event has no date to compare and fails before
                // the flags.
                const CNVEvent* event = m_fieldId == 103 ? defect->m_events.GetCurrentAssignmentEvent()
                                                         : defect->m_events.GetClosingEvent();
                return event != nullptr ? IsDateMatch(event->m_date) : ApplyFlags(false);
            }
            default:
                if (!IsCustomNumber(m_fieldId)) return ApplyFlags(false);
                return customValue(defect->m_customValues);
        }
    }
    const CNVEvent* event = defect->m_events.LatestOfDefinition(EventIdOf(m_fieldId));
    // Checked before the definition, so a missing event decides the result even if the field's
    // definition is gone too.
    if (event == nullptr) return ApplyFlags(false);
    // Part 2 is the event's own date and needs no definition, unlike the custom dates below.
    if (PartOf(m_fieldId) == 2) return IsDateMatch(event->m_date);
    return customValue(event->m_customValues);
}

// ---------------------------------------------------------------------------
// Integer range

int32_t CDefectIntRangeRestriction::GetRecordKind() const {
    return kRecordKindDefect;
}
uint16_t CDefectIntRangeRestriction::GetCost() const {
    return CostOf(m_fieldId, 4, 13, 11, 37);
}
CFieldRestriction* CDefectIntRangeRestriction::Clone() const {
    return CloneOf(*this);
}

int32_t CDefectIntRangeRestriction::SetFromTaggedValueChecked(int32_t tag, const CAXString& text,
                                                              CNVLookup* lookup) {
    const CAXFieldDefinition* definition = Definition(lookup, m_fieldId);
    // Type 2 covers text as well as numbers, so the format has to be compared too; a decimal field
    // is refused here.
    return CheckedSet(*this, tag, text, lookup, true,
                      definition != nullptr && !IsType(definition, 2, kFieldOptsInteger));
}

bool CDefectIntRangeRestriction::IsMatch(const CItemToTrack* record, int32_t, CNVLookup* lookup) const {
    const CDefect* defect = AsDefect(record);
    if (defect == nullptr) return false;
    const CAXFieldDefinition* definition = Definition(lookup, m_fieldId);
    // No stored text fails before the flags instead of being read as 0, so a range such as -5 to 5
    // does not take in defects that have no value.
    auto customValue = [&](const CCustomValueList& values) {
        const char* text = CustomText(values, definition);
        if (text == nullptr || *text == '\0') return ApplyFlags(false);
        // A stored value beyond 32 bits compares as the nearest 32-bit value, never a wrapped one.
        return ApplyFlags(TestValue(CAXString(text).ToInt()));
    };
    if (!IsEventField(m_fieldId)) {
        if (m_fieldId == 1) return ApplyFlags(TestValue(defect->m_number));
        // Field 26 is not stored; it is the number of reported-by records on the defect.
        if (m_fieldId == 26) return ApplyFlags(TestValue(defect->GetReportedByCount()));
        if (!IsCustomNumber(m_fieldId)) return false;
        if (definition == nullptr) return ApplyFlags(true);
        if (!IsType(definition, 2, kFieldOptsInteger)) return ApplyFlags(false);
        return customValue(defect->m_customValues);
    }
    const CNVEvent* event = defect->m_events.LatestOfDefinition(EventIdOf(m_fieldId));
    // Here a missing definition counts as failed, because IsType is false for null. For the
    // defect's own custom fields above it counts as passed.
    if (event == nullptr || !IsType(definition, 2, kFieldOptsInteger)) return ApplyFlags(false);
    return customValue(event->m_customValues);
}

// ---------------------------------------------------------------------------
// Decimal range

int32_t CDefectDoubleRangeRestriction::GetRecordKind() const {
    return kRecordKindDefect;
}
uint16_t CDefectDoubleRangeRestriction::GetCost() const {
    return CostOf(m_fieldId, 15, 13, 11, 39);
}
CFieldRestriction* CDefectDoubleRangeRestriction::Clone() const {
    return CloneOf(*this);
}

int32_t CDefectDoubleRangeRestriction::SetFromTaggedValueChecked(int32_t tag, const CAXString& text,
                                                                 CNVLookup* lookup) {
    const CAXFieldDefinition* definition = Definition(lookup, m_fieldId);
    // An integer field is refused although it is also type 2, so each numeric field goes with one
    // of the two range kinds.
    return CheckedSet(*this, tag, text, lookup, true,
                      definition != nullptr && !IsType(definition, 2, kFieldOptsDecimal));
}

bool CDefectDoubleRangeRestriction::IsMatch(const CItemToTrack* record, int32_t, CNVLookup* lookup) const {
    const CDefect* defect = AsDefect(record);
    if (defect == nullptr) return false;
    const CAXFieldDefinition* definition = Definition(lookup, m_fieldId);
    auto customValue = [&](const CCustomValueList& values) {
        const char* text = CustomText(values, definition);
        if (text == nullptr || *text == '\0') return ApplyFlags(false);
        return ApplyFlags(TestValue(std::atof(text)));
    };
    if (!IsEventField(m_fieldId)) {
        // This kind supports no built-in field of the defect, so numbers up to 300 end here.
        if (!IsCustomNumber(m_fieldId)) return false;
        if (definition == nullptr) return ApplyFlags(true);
        if (!IsType(definition, 2, kFieldOptsDecimal)) return ApplyFlags(false);
        return customValue(defect->m_customValues);
    }
    const CNVEvent* event = defect->m_events.LatestOfDefinition(EventIdOf(m_fieldId));
    if (event == nullptr || !IsType(definition, 2, kFieldOptsDecimal)) return ApplyFlags(false);
    // Part 4 is the event's total hours. A negative total stands for no hours and fails before the
    // flags, while 0 is a real value and is compared.
    if (PartOf(m_fieldId) == 4)
        return event->m_totalHours >= 0 ? ApplyFlags(TestValue(event->m_totalHours)) : ApplyFlags(false);
    return customValue(event->m_customValues);
}

// ---------------------------------------------------------------------------
// Item list

int32_t CDefectItemsRestriction::GetRecordKind() const {
    return kRecordKindDefect;
}
uint16_t CDefectItemsRestriction::GetCost() const {
    return CostOf(m_fieldId, 15, 18, 13, 46);
}
CFieldRestriction* CDefectItemsRestriction::Clone() const {
    return CloneOf(*this);
}

int32_t CDefectItemsRestriction::SetFromTaggedValueChecked(int32_t tag, const CAXString& text,
                                                           CNVLookup* lookup) {
    const CAXFieldDefinition* definition = Definition(lookup, m_fieldId);
    // Type 1 fields and fields whose definition has no type are accepted, as are fields without a
    // definition.
    return CheckedSet(*this, tag, text, lookup, true,
                      definition != nullptr && definition->m_FieldType != 1 &&
                          definition->m_FieldType != kFieldTypeNone);
}

bool CDefectItemsRestriction::IsMatch(const CItemToTrack* record, int32_t currentUserId,
                                      CNVLookup* lookup) const {
    return IsListMatch(record, currentUserId, lookup);
}

// Checks the defect's own fields first, then the parts of the latest event of the given
// definition. User fields need more than a lookup in the list, because an entry may stand for
// whoever runs the filter and a missing user is treated as 0.
bool CDefectItemsRestriction::IsListMatch(const CItemToTrack* record, int32_t currentUserId,
                                          CNVLookup* lookup) const {
    const CDefect* defect = AsDefect(record);
    const CAdvDynamicArray& ids = *m_itemIds;
    // An empty selection matches nothing, not even when the condition is negated.
    if (defect == nullptr || ids.GetCount() == 0) return false;
    // The user test before the flags: unknown users and -1 count as 0.
    auto userPasses = [&](int32_t value) {
        if (value == -1 || (value != 0 && FindUser(lookup, value) == nullptr)) value = 0;
        // IndexOfValue gives 0 for not found. With the list holding just kItemCurrentUser and user
        // 17 running the filter, a value of 17 passes. The test for 0 keeps a defect without a
        // user from passing as the current one.
        return ids.IndexOfValue(value) != 0 ||
               (value != 0 && value == currentUserId && ids.IndexOfValue(kItemCurrentUser) != 0);
    };
    auto plain = [&](int32_t value) { return ApplyFlags(TestValue(value)); };
    if (!IsEventField(m_fieldId)) {
        switch (m_fieldId) {
            case 3:
            case 4:
            case 5:
            case 24:
            case 33:
            // These fields are tested by id alone, without the treatment of missing users.
            case 43: return plain(defect->GetFieldIntValue(m_fieldId, 1));
            case 6: return plain(defect->m_stateId);
            case 52: return plain(defect->m_addLocation);
            case 28: return ApplyFlags(userPasses(defect->m_enteredBy));
            case 51: return ApplyFlags(userPasses(defect->m_createdBy));
            case 53: return ApplyFlags(userPasses(defect->m_modifiedBy));
            case 102:
            case 104: {
                const CNVEvent* event = m_fieldId == 102 ? defect->m_events.GetCurrentAssignmentEvent()
                                                         : defect->m_events.GetClosingEvent();
                // With no such event the user is taken as 0, so the field can still match a list
                // that contains 0.
                return ApplyFlags(userPasses(event != nullptr ? event->m_byUser : 0));
            }
            case 101:
                // The flags are applied to each assignee separately and the first one to pass
                // decides. A defect with no assignees is tested once as user 0.
                for (int32_t i = 1; i <= defect->m_assignees.GetCount(); ++i) {
                    if (ApplyFlags(userPasses(defect->m_assignees.GetValueAt(i)))) return true;
                }
                return defect->m_assignees.GetCount() == 0 ? ApplyFlags(userPasses(0)) : false;
            case 9:
            case 44:
            case 13:
            case 11: {
                // Fields 9, 44, 13 and 11 search all reported-by records and apply the flags once,
                // to the combined result. No records therefore means failed before the flags.
                bool any = false;
                for (int32_t i = 1; i <= defect->GetReportedByCount() && !any; ++i) {
                    const CReportedByRecord* reported = defect->GetReportedByAt(i);
                    if (m_fieldId == 9) {
                        // Just -1 is turned into 0 here. The id of a user who is no longer in the
                        // list is compared as it stands, unlike in userPasses.
                        const int32_t user = reported->m_foundBy == -1 ? 0 : reported->m_foundBy;
                        any = ids.IndexOfValue(user) != 0 ||
                              (user == currentUserId && ids.IndexOfValue(kItemCurrentUser) != 0);
                    } else if (m_fieldId == 44) {
                        const CUser* user = FindUser(lookup, reported->m_foundBy);
                        // A finder who is not found has no group, so that record cannot match.
                        any = user != nullptr && ids.IndexOfValue(user->idUsrGroup) != 0;
                    } else if (m_fieldId == 13) {
                        // A record without a stored configuration is represented by the special
                        // entry kItemUsersTestConfig rather than by an id.
                        any = ids.IndexOfValue(reported->m_configKind == kConfigStored
                                                   ? reported->m_configId
                                                   : kItemUsersTestConfig) != 0;
                    } else {
                        any = ids.IndexOfValue(reported->m_reproducedId) != 0;
                    }
                }
                return ApplyFlags(any);
            }
            default: {
                const CAXFieldDefinition* definition = Definition(lookup, m_fieldId);
                // A field that has no definition, or is no longer an item field, passes before the
                // flags.
                if (!IsType(definition, 1)) return ApplyFlags(true);
                return plain(defect->m_customValues.GetValueLong(definition->m_recordId));
            }
        }
    }
    const int32_t part = PartOf(m_fieldId);
    // Part 6, the assignees, goes on without events because having nobody assigned is itself a
    // value that can be selected.
    if (defect->GetEventCount() == 0 && part != 6) return ApplyFlags(false);
    const CAXFieldDefinition* definition = Definition(lookup, m_fieldId);
    if (definition == nullptr || (definition->m_FieldType != 1 && definition->m_FieldType != kFieldTypeNone))
        return ApplyFlags(true);
    const CNVEvent* event = defect->m_events.LatestOfDefinition(EventIdOf(m_fieldId));
    // Without an event of this definition, part 6 is tested as user 0; the other parts have
    // nothing to compare and fail before the flags.
    if (event == nullptr) return part == 6 ? ApplyFlags(userPasses(0)) : ApplyFlags(false);
    // The current user stands for -2 during this one test.
    CAdvDynamicArray expanded;
    // Works on a copy so that the stored selection stays as it was. With {-2, 9} selected and user
    // 17 running the filter, the copy is {-2, 9, 17}, and an event by user 17 is then found by a
    // plain search.
    expanded.CopyFrom(ids);
    if (ids.IndexOfValue(kItemCurrentUser) != 0 && ids.IndexOfValue(currentUserId) == 0)
        expanded.AppendValue(currentUserId);
    auto holds = [&](int32_t value) { return expanded.IndexOfValue(value) != 0; };
    auto userHeld = [&](int32_t value) {
        if (value == -1 || (value != 0 && FindUser(lookup, value) == nullptr)) value = 0;
        return holds(value);
    };
    bool result = false;
    switch (part) {
        case 1: result = userHeld(event->m_byUser); break;
        case 5: result = holds(event->m_resultState); break;
        case 6:
            // An event with no assignees is tested as user 0; otherwise the loop stops at the
            // first assignee in the list.
            if (event->m_assignees.GetCount() == 0) {
                result = userHeld(0);
            } else {
                for (int32_t i = 1; i <= event->m_assignees.GetCount() && !result; ++i)
                    result = userHeld(event->m_assignees.GetValueAt(i));
            }
            break;
        case 2:
        case 3:
        case 4:
        // These parts are not item fields, so they pass just when the list contains 0.
        case 7: result = holds(0); break;
        default: result = holds(event->m_customValues.GetValueLong(definition->m_recordId)); break;
    }
    return ApplyFlags(result);
}

void CDefectItemsRestriction::AppendDescription(CAXString& text, CNVLookup* lookup) const {
    AppendListDescription(text, lookup);
}

// Collects the choices of the field first and then writes those that are selected. A field named
// Priority with High and Low selected reads "Priority is in list { High; Low }". The text is left
// as it was if the field is unset, the lookup is null or the field has no name.
void CDefectItemsRestriction::AppendListDescription(CAXString& text, CNVLookup* lookup) const {
    if (m_fieldId == -1 || lookup == nullptr) return;
    // The choices of the field, in their order, as (id, text).
    std::vector<std::pair<int32_t, CAXString>> choices;
    auto fromList = [&](CItemToTrackList* list) {
        // A null list simply adds no choices, so callers need not check for one.
        for (int32_t i = 1; list != nullptr && i <= list->GetCount(); ++i) {
            CAXString name;
            CItemToTrack* item = list->GetItem(i);
            choices.emplace_back(item->m_recordId, CAXString(item->GetName(name)));
        }
    };
    const int32_t field = m_fieldId;
    const int32_t part = IsEventField(field) ? PartOf(field) : 0;
    // Each code must be exactly four characters long, since the cast further down treats the
    // literal as an array of four plus its terminator.
    static const std::pair<int32_t, const char*> pickLists[] = {{3, "prod"},  {4, "type"},  {5, "prio"},
                                                                {11, "rpro"}, {13, "scfg"}, {24, "comp"},
                                                                {33, "sevr"}, {43, "usta"}, {44, "ugrp"}};
    bool done = false;
    if (!IsEventField(field)) {
        for (const auto& [number, code] : pickLists) {
            if (number != field) continue;
            // Added before the stored configurations because this special entry is not one of the
            // items in the lookup's list.
            if (field == 13) choices.emplace_back(kItemUsersTestConfig, CAXString("User's Test Config"));
            fromList(lookup->GetFieldItemNames(AXFourCC(*reinterpret_cast<const char(*)[5]>(code))));
            done = true;
        }
    }
    // The same user fields that IsListMatch treats by user, for the defect and for event parts 1
    // and 6. A defect field has part 0 here, so the two part tests cannot catch it.
    const bool userField =
        (!IsEventField(field) && (field == 9 || field == 28 || field == 51 || field == 53 || field == 101 ||
                                  field == 102 || field == 104)) ||
        part == 1 || part == 6;
    if (!done && userField) {
        // These two entries have no user record, so they are placed ahead of the list of users.
        choices.emplace_back(kItemCurrentUser, CAXString("<Current User>"));
        choices.emplace_back(kItemNoValue, CAXString("<Unknown>"));
        fromList(lookup->GetFieldItemNames(AXFourCC("user")));
    } else if (!done && field == 6) {
        const auto* session = dynamic_cast<const CAXLookup*>(lookup);
        const CWorkflow* workflow = session != nullptr ? session->m_workflow : nullptr;
        // Without a workflow or its states the loop does not run, and the braces in the text stay
        // empty.
        for (int32_t i = 1; workflow != nullptr && workflow->GetStates() != nullptr &&
                            i <= workflow->GetStates()->GetCount();
             ++i) {
            const CStateDefinition* state = workflow->GetStates()->GetState(i);
            choices.emplace_back(state->GetId(), state->m_Name);
        }
    } else if (!done && field == 52) {
        for (int32_t code = 0; code < 16; ++code) {
            // Codes 0 to 15 take their names from the texts 25200 to 25215, so code 3 uses 25203.
            // A code whose text is empty is not offered as a choice.
            CAXString name = lookup->GetDisplayNameText(25200 + code);
            if (!name.IsEmpty()) choices.emplace_back(code, name);
        }
    } else if (!done) {
        // The remaining fields take their choices from the value list of their own definition.
        const CAXFieldDefinition* definition = Definition(lookup, field);
        if (definition != nullptr) fromList(definition->m_valueList);
    }
    CAXString name;
    if (!GetFieldName(name, lookup) || name.IsEmpty()) return;
    text += name;
    text += m_exclude != 0 ? " is not in list {" : " is in list {";
    bool first = true;
    for (const auto& [id, choice] : choices) {
        // Walking the choices rather than the selection gives the names in the order of the
        // field's list. A selected id that has no choice is left out.
        if (m_itemIds->IndexOfValue(id) == 0) continue;
        text += first ? " " : "; ";
        text += choice;
        first = false;
    }
    text += " }";
}

// ---------------------------------------------------------------------------
// Two-state

int32_t CDefectBistateRestriction::GetRecordKind() const {
    return kRecordKindDefect;
}
uint16_t CDefectBistateRestriction::GetCost() const {
    // One cost for every field, unlike the other kinds, which go through CostOf.
    return 6;
}
CFieldRestriction* CDefectBistateRestriction::Clone() const {
    return CloneOf(*this);
}

int32_t CDefectBistateRestriction::SetFromTaggedValueChecked(int32_t tag, const CAXString& text,
                                                             CNVLookup* lookup) {
    const CAXFieldDefinition* definition = Definition(lookup, m_fieldId);
    return CheckedSet(*this, tag, text, lookup, true, definition != nullptr && definition->m_FieldType != 3);
}

// Reduces the field to yes or no and lets IsStateMatch compare it with the wanted state. Built-in
// numbers are worked out from the defect; custom numbers and event parts go on to the stored value
// below.
bool CDefectBistateRestriction::IsMatch(const CItemToTrack* record, int32_t, CNVLookup* lookup) const {
    const CDefect* defect = AsDefect(record);
    if (defect == nullptr) return false;
    if (!IsEventField(m_fieldId)) {
        switch (m_fieldId) {
            case 34: return IsStateMatch(!defect->m_workaround.IsEmpty());
            case 35: return IsStateMatch(defect->HasReleaseNotes());
            case 45: {
                // Attachments on the events or on any one reported-by record are enough, and the
                // loop stops at the first found.
                bool any = defect->m_events.m_hasAttachments != 0;
                for (int32_t i = 1; i <= defect->GetReportedByCount() && !any; ++i)
                    any = defect->GetReportedByAt(i)->GetAttachmentCount() > 0;
                return IsStateMatch(any);
            }
            case 86: {
                const CReportedByRecord* first = defect->GetReportedByAt(1);
                const CUser* user = first != nullptr ? FindUser(lookup, first->m_foundBy) : nullptr;
                // Without a known finder neither state holds, so both forms of the condition fail.
                if (user == nullptr) return false;
                // Here m_exclude chooses the side: at 0 the comparison is true for a finder who is
                // not a customer, otherwise for one who is. AppendStateDescription uses the same
                // order, "Found By User" and "Found By Customer".
                return ApplyNot((user->IsCustomer != 0) == (m_exclude != 0));
            }
            case 88: return IsStateMatch(defect->GetSCCFileCount() > 0);
            case 99: {
                bool beta = false;
                for (int32_t i = 1; i <= defect->GetReportedByCount() && !beta; ++i) {
                    const CReportedByRecord* reported = defect->GetReportedByAt(i);
                    if (reported->IsDeleted()) continue;
                    const CUser* user = FindUser(lookup, reported->m_foundBy);
                    // One record that is not deleted is enough, if its finder is a known customer
                    // with BetaSite set.
                    beta = user != nullptr && user->IsCustomer != 0 && user->BetaSite != 0;
                }
                return IsStateMatch(beta);
            }
            case 100: return IsStateMatch(!defect->IsClosed());
            default:
                if (!IsCustomNumber(m_fieldId)) return false;
                break;
        }
    }
    const CAXFieldDefinition* definition = Definition(lookup, m_fieldId);
    // A missing definition or one of another type is treated as not checked, and so is a missing
    // event below.
    if (!IsType(definition, 3)) return IsStateMatch(false);
    const CCustomValueList* values = &defect->m_customValues;
    if (IsEventField(m_fieldId)) {
        const CNVEvent* event = defect->m_events.LatestOfDefinition(EventIdOf(m_fieldId));
        if (event == nullptr) return IsStateMatch(false);
        values = &event->m_customValues;
    }
    const char* text = CustomText(*values, definition);
    // Just the text "Y" means checked; no stored value and any other text mean not checked. The
    // std::string makes this a comparison of contents rather than of pointers.
    return IsStateMatch(text != nullptr && std::string(text) == "Y");
}

void CDefectBistateRestriction::AppendDescription(CAXString& text, CNVLookup* lookup) const {
    AppendStateDescription(text, lookup);
}

// Fixed phrases cover the built-in fields, with m_exclude choosing between the two wordings.
// Fields not in the table, apart from 86, are described by the short name of their definition.
void CDefectBistateRestriction::AppendStateDescription(CAXString& text, CNVLookup* lookup) const {
    static const struct {
        int32_t field;
        const char* on;
        const char* off;
    } texts[] = {
        {34, "%DFUS_L% has a workaround", "%DFUS_L% does not have a workaround"},
        {35, "%DFUS_L% has release notes", "%DFUS_L% does not have release notes"},
        {45, "%DFUS_L% has attachments", "%DFUS_L% does not have attachments"},
        {88, "%DFUS_L% has SCC files", "%DFUS_L% does not have SCC files"},
        {99, "Customer is a Beta Test Site", "Customer is not a Beta Test Site"},
        {100, "State Attribute is Open", "State Attribute is Closed"},
    };
    if (!IsEventField(m_fieldId)) {
        for (const auto& entry : texts) {
            if (entry.field != m_fieldId) continue;
            CAXString state(m_exclude != 0 ? entry.off : entry.on);
            // Replaces the %...% marks with the configured terms; with a null lookup they stay in
            // the text as they are.
            if (lookup != nullptr) lookup->ReplaceTerms(state);
            text += state;
            return;
        }
        if (m_fieldId == 86) {
            text += m_exclude != 0 ? "Found By Customer" : "Found By User";
            return;
        }
    }
    // From here on the text is not appended to: a missing definition empties it, another type
    // leaves it unchanged, and a two-state field overwrites it.
    const CAXFieldDefinition* definition = Definition(lookup, m_fieldId);
    if (definition == nullptr) {
        text.Empty();
        return;
    }
    if (definition->m_FieldType != 3) return;
    text = definition->m_ShortName;
    text += m_exclude != 0 ? " is not checked" : " is checked";
}

// ---------------------------------------------------------------------------
// Factory

CFieldRestriction* CDefectRestrictionFactory::CreateRestriction(int16_t kind) const {
    // The caller owns the new restriction and gets null for a kind not listed here, so the result
    // has to be checked before use.
    switch (kind) {
        case kRestrictionStringContains: return new CDefectStringContainsRestriction();
        case kRestrictionStringRange: return new CDefectStringRangeRestriction();
        case kRestrictionDateRange: return new CDefectFilterDateRangeRestriction();
        case kRestrictionIntRange: return new CDefectIntRangeRestriction();
        case kRestrictionDoubleRange: return new CDefectDoubleRangeRestriction();
        case kRestrictionItems: return new CDefectItemsRestriction();
        case kRestrictionBistate: return new CDefectBistateRestriction();
        default: return nullptr;
    }
}

// The type in the definition decides first. A defined field with none of the types 1 to 5 is then
// judged by its number, and a field without a definition is supported just for the four numbers at
// the end.
int16_t CDefectRestrictionFactory::GetRestrictionKindForField(int32_t fieldId, CNVLookup* lookup) const {
    const CAXFieldDefinition* definition = Definition(lookup, fieldId);
    if (definition != nullptr) {
        switch (definition->m_FieldType) {
            case 1: return kRestrictionItems;
            case 2:
                if (definition->m_FieldOpts == kFieldOptsInteger) return kRestrictionIntRange;
                if (definition->m_FieldOpts == kFieldOptsDecimal) return kRestrictionDoubleRange;
                // A type 2 field that is neither integer nor decimal holds text, so it is searched
                // by content.
                return kRestrictionStringContains;
            case 3: return kRestrictionBistate;
            case 4: return kRestrictionDateRange;
            case 5: return kRestrictionStringRange;
            default: break;
        }
        // Event parts have to be separated before the switch on the whole id, which knows just the
        // defect's own numbers. Part 2 of an event is a date, for example.
        if (IsEventField(fieldId)) {
            switch (PartOf(fieldId)) {
                case 1:
                case 5:
                case 6: return kRestrictionItems;
                case 2: return kRestrictionDateRange;
                case 3: return kRestrictionStringContains;
                case 4: return kRestrictionDoubleRange;
                case 7: return kRestrictionStringRange;
                default: return kRestrictionNone;
            }
        }
        switch (fieldId) {
            case 6:
            case 44:
            case 52:
            case 53: return kRestrictionItems;
            case 39: return kRestrictionStringContains;
            case 86: return kRestrictionBistate;
            case 89:
            case 90: return 11;
            default: return kRestrictionNone;
        }
    }
    switch (fieldId) {
        case 99:
        case 100: return kRestrictionBistate;
        case 87:
        case 106: return kRestrictionStringContains;
        default: return kRestrictionNone;
    }
}

// Registers the factory with CDefectFilter. Calling it again changes nothing while this factory is
// installed; if another one is, it is replaced.
const CRestrictionFactory& InstallDefectRestrictionFactory() {
    // Static because the filter keeps a pointer to it, so the object must outlive this call.
    static const CDefectRestrictionFactory factory;
    if (CDefectFilter::GetRestrictionFactory() != &factory) CDefectFilter::SetRestrictionFactory(&factory);
    return factory;
}
