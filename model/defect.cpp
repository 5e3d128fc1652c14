/*
 * Models one defect record and the sortable, filterable list of such records. The buffer format is
 * the backbone: ReadFromBuffer rebuilds a defect from the stream WriteToBuffer produces, and Clone
 * copies by running one into the other. Found-by records and events are raw pointers the defect
 * owns, put in their places by AddReportedBy and AddEvent. The first found-by record is mirrored
 * into fields of the defect by SyncFirstReportedBy, so code that alters that record in place has
 * to call it afterwards. State, assignees and the closed flag are recomputed from the initial
 * state and the events in UpdateWorkflowState. Display, sorting, import and validation address
 * values by field number, with GetFieldValue and CompareByField as the central switches.
 */
#include "model/defect.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "foundation/values/ax_file.h"
#include "foundation/values/ax_req_buffer.h"
#include "foundation/values/ax_utils.h"
#include "model/field_definition.h"
#include "model/field_item_name.h"
#include "model/field_security.h"
#include "model/filter.h"
#include "model/group.h"
#include "model/lookup.h"
#include "model/nv_lookup.h"
#include "model/record_kinds.h"
#include "model/record_value_check.h"
#include "model/session_rights.h"
#include "model/user.h"
#include "model/workflow.h"

namespace {

constexpr int32_t kPickProduct = AXFourCC("prod");
constexpr int32_t kPickType = AXFourCC("type");
constexpr int32_t kPickPriority = AXFourCC("prio");
constexpr int32_t kPickComponent = AXFourCC("comp");
constexpr int32_t kPickSeverity = AXFourCC("sevr");
constexpr int32_t kPickDisposition = AXFourCC("usta");
constexpr int32_t kPickReproduced = AXFourCC("rpro");
constexpr int32_t kListTestConfigs = AXFourCC("scfg");
constexpr int32_t kKindUser = AXFourCC("user");
// CompareByField passes 17 and 18 as literals for fields 39 and 44, so a change to these two
// constants has to be made there as well.
constexpr int32_t kKindFoundByCompany = 17;
constexpr int32_t kKindFoundByGroup = 18;
// Field 89's value kind: a plain number (the report code groups by it).
constexpr int32_t kValueBucketNumber = 1;
constexpr int32_t kRightEditClosed = 39;
constexpr int32_t kRightEditAssignedToAnyone = 117;
constexpr int32_t kRecordAttachmentKind = AXFourCC("dfct");
// Six base bytes, a reported-by record without strings: the smallest record of a count.
constexpr uint32_t kMinReportedByBytes = 6 + 2 + 4 + 4 + 9 + 4 + 4 + 4 + 4 + 4 + 2 + 4;
// The sum is 86. ReadFromBuffer hands it to CountFits together with the event count before it
// creates the first event, so it must not exceed the size of the shortest event the stream can
// hold, or valid records would be refused.
constexpr uint32_t kMinEventBytes =
    6 + 4 + 4 + 4 + 9 + 4 + 2 + 8 + 4 + 4 + 4 + 2 + 4 + 8 + 1 + 4 + 2 + 4 + 4 + 4;
constexpr uint32_t kMinHistoryBytes = 6 + 4 + 9 + 4;

// Ids are ordered as unsigned numbers, so -1, the id of a record not yet saved, becomes 0xFFFFFFFF
// and sorts behind the saved ones: comparing -1 with 5 gives 1.
int32_t CompareUnsignedIds(int32_t a, int32_t b) {
    const auto x = static_cast<uint32_t>(a);
    const auto y = static_cast<uint32_t>(b);
    return x == y ? 0 : (x < y ? -1 : 1);
}

// Entity 0 selects the defect's own fields, not those of its events. The cast keeps just the low
// 16 bits of the number, so a packed event field number (above 65535) has to be routed elsewhere
// first, as GetFieldValue and CompareByField do; otherwise it could match an unrelated field.
const CAXFieldDefinition* DefectField(CNVLookup* lookup, int32_t field) {
    const CAXFieldDefinitionList* definitions = FieldDefinitions(lookup);
    return definitions != nullptr ? definitions->Find(kRecordKindDefect, 0, static_cast<int16_t>(field))
                                  : nullptr;
}

// A field without a definition counts as optional, so a lookup without definitions makes no field
// required.
bool IsRequired(CNVLookup* lookup, int32_t field) {
    const CAXFieldDefinition* definition = DefectField(lookup, field);
    return definition != nullptr && definition->m_Required != 0;
}

// Gives the definition back only when it allows a default, so a caller can test for that and read
// m_DefaultVal in one step. Null means that the field is to be left as it is.
const CAXFieldDefinition* DefaultSetting(CNVLookup* lookup, int32_t field) {
    const CAXFieldDefinition* definition = DefectField(lookup, field);
    return definition != nullptr && definition->m_AllowDeflt != 0 ? definition : nullptr;
}

// The pick-list code of a defect field; 0 for other fields.
int32_t PickListOf(int32_t field) {
    // The result serves twice: as the list code for finding a value by name, and as the kind with
    // which GetFieldValue tells the formatter how to show the number. Field 13 is left out because
    // TextNamesListItem and the import give it its own handling for the user's own computer.
    switch (field) {
        case 3: return kPickProduct;
        case 4: return kPickType;
        case 5: return kPickPriority;
        case 24: return kPickComponent;
        case 33: return kPickSeverity;
        case 43: return kPickDisposition;
        case 11: return kPickReproduced;
        default: return 0;
    }
}

}  // namespace

CDefect::CDefect() : m_notifyList(4) {}

CDefect::~CDefect() {
    DeleteOwned();
}

// The lists hold plain pointers, so the objects are deleted first and the slots removed after.
// Emptying the slots matters because ReadFromBuffer calls this on an object that lives on;
// leftover pointers would be deleted a second time by the destructor. An empty list is not asked
// to remove zero items.
void CDefect::DeleteOwned() {
    for (int32_t i = m_events.GetCount(); i >= 1; --i) delete m_events.GetEvent(i);
    if (m_events.GetCount() > 0) m_events.RemoveItems(m_events.GetCount(), 1);
    m_history.DeleteAll();
    for (int32_t i = m_reportedBy.GetCount(); i >= 1; --i) delete m_reportedBy.GetRecord(i);
    if (m_reportedBy.GetCount() > 0) m_reportedBy.RemoveItems(m_reportedBy.GetCount(), 1);
}

// Copies by writing the defect to a buffer and reading it into a new object, so a field that is
// missing from the buffer format is missing from the copy too. The events are renumbered from 1 on
// the way, as after any read. The caller owns the result.
CItemToTrack* CDefect::Clone() const {
    auto* copy = new CDefect();
    CAXReqBuffer buffer;
    WriteToBuffer(buffer, false);
    // Reading has to start at the record's first byte, which lies right after the buffer's header.
    buffer.SetPosition(CAXReqBuffer::kHeaderSize);
    copy->ReadFromBuffer(buffer);
    // The history was kept out of the buffer (the false above) and is shared instead of copied.
    // This has to come after ReadFromBuffer, which empties the history of the object it fills.
    if (m_historyIncluded != 0) copy->m_history.ShareEntriesOf(m_history);
    return copy;
}

// A defect whose history was not included writes a history count of zero. The count itself is
// still there, so the layout is the same in both cases.
bool CDefect::WriteToBuffer(CAXReqBuffer& buffer) const {
    return WriteToBuffer(buffer, m_historyIncluded != 0);
}

// The stream carries no field names or tags: position alone tells the values apart. The order and
// width of each write must therefore match ReadFromBuffer exactly, and a new field has to be added
// at the same place in both. The result is always true.
bool CDefect::WriteToBuffer(CAXReqBuffer& buffer, bool withHistory) const {
    CItemWithDBRecordId::WriteToBuffer(buffer);
    buffer.WriteInt(m_number).WriteString(m_summary).WriteInt(m_stateId).WriteInt(m_initialStateId);
    buffer.WriteInt(m_disposition)
        .WriteInt(m_type)
        .WriteInt(m_priority)
        .WriteInt(m_product)
        .WriteInt(m_component);
    buffer.WriteString(m_reference).WriteInt(m_severity).WriteInt(m_enteredBy).WriteDateTime(m_dateEntered);
    buffer.WriteInt(m_ticketId).WriteDouble(m_realValue).WriteByte(m_closed);
    buffer.WriteShort(static_cast<int16_t>(m_reportedBy.GetCount()));
    for (int32_t i = 1; i <= m_reportedBy.GetCount(); ++i) m_reportedBy.GetRecord(i)->WriteToBuffer(buffer);
    m_assignees.WriteToBuffer(buffer);
    buffer.WriteShort(m_addLocation).WriteDateTime(m_dateCreated).WriteDateTime(m_dateModified);
    buffer.WriteInt(m_createdBy).WriteInt(m_modifiedBy);
    // The summary goes ahead of the events because ReadFromBuffer takes it back before it builds
    // the event list.
    m_events.WriteSummary(buffer);
    buffer.WriteShort(static_cast<int16_t>(m_events.GetCount()));
    for (int32_t i = 1; i <= m_events.GetCount(); ++i) m_events.GetEvent(i)->WriteToBuffer(buffer);
    const int32_t historyCount = withHistory ? m_history.GetCount() : 0;
    buffer.WriteShort(static_cast<int16_t>(historyCount));
    for (int32_t i = 1; i <= historyCount; ++i) m_history.GetEntry(i)->WriteToBuffer(buffer);
    buffer.WriteString(m_workaround).WriteInt(m_furtherValue).WriteByte(m_viewFlag);
    m_notifyList.WriteToBuffer(buffer);
    m_customValues.WriteToBuffer(buffer);
    m_sccFiles.WriteToBuffer(buffer);
    return true;
}

// Replaces the whole content of this object. The reads are joined with &=, which does not
// short-circuit, so a failed read is remembered while the following ones still run. Only a count
// that cannot fit ends the work early. After a false result the object may be partly filled and
// should not be used as a record.
bool CDefect::ReadFromBuffer(CAXReqBuffer& buffer) {
    // The add methods below insert into the existing lists, so the old contents have to go first
    // or the two records would be mixed.
    if (m_notifyList.GetCount() > 0) m_notifyList.RemoveItems(m_notifyList.GetCount(), 1);
    DeleteOwned();
    m_customValues.DeleteAll();
    m_sccFiles.DeleteAll();
    // Both counters start again at 1 because the add methods move them forward while the items
    // come in; a leftover value would let the numbering go on from the record held before.
    m_nextEventNumber = 1;
    m_nextReportedByNumber = 1;

    bool ok = CItemWithDBRecordId::ReadFromBuffer(buffer);
    ok &= buffer.ReadInt(m_number);
    ok &= buffer.ReadString(m_summary);
    ok &= buffer.ReadInt(m_stateId);
    ok &= buffer.ReadInt(m_initialStateId);
    ok &= buffer.ReadInt(m_disposition);
    ok &= buffer.ReadInt(m_type);
    ok &= buffer.ReadInt(m_priority);
    ok &= buffer.ReadInt(m_product);
    ok &= buffer.ReadInt(m_component);
    ok &= buffer.ReadString(m_reference);
    ok &= buffer.ReadInt(m_severity);
    ok &= buffer.ReadInt(m_enteredBy);
    ok &= buffer.ReadDateTime(m_dateEntered);
    ok &= buffer.ReadInt(m_ticketId);
    ok &= buffer.ReadDouble(m_realValue);
    ok &= buffer.ReadByte(m_closed);

    int16_t count = 0;
    ok &= buffer.ReadShort(count);
    // The count comes from the stream, so it is checked against the bytes one record needs at
    // least before anything is allocated. A count that fails leaves no way to tell where the next
    // field begins, hence the immediate return.
    if (!buffer.CountFits(count, kMinReportedByBytes)) return false;
    for (int16_t i = 0; i < count; ++i) {
        auto* record = new CReportedByRecord();
        ok &= record->ReadFromBuffer(buffer);
        // The sequence read from the stream is kept, and the counter moves past it: records with
        // sequences 1, 2 and 5 leave the next free number at 6.
        AddReportedBy(record, false);
    }
    // Inserting a record at the front already mirrors it. This call matters when the count is
    // zero: it then resets the found-by user, the date found and the configuration that belonged
    // to the previous content.
    SyncFirstReportedBy();

    ok &= m_assignees.ReadFromBuffer(buffer);
    ok &= buffer.ReadShort(m_addLocation);
    ok &= buffer.ReadDateTime(m_dateCreated);
    ok &= buffer.ReadDateTime(m_dateModified);
    ok &= buffer.ReadInt(m_createdBy);
    ok &= buffer.ReadInt(m_modifiedBy);
    ok &= m_events.ReadSummary(buffer);

    count = 0;
    ok &= buffer.ReadShort(count);
    if (!buffer.CountFits(count, kMinEventBytes)) return false;
    for (int16_t i = 0; i < count; ++i) {
        CNVEvent* event = m_events.CreateEvent();
        ok &= event->ReadFromBuffer(buffer);
        // The event is read before it is inserted, because its place depends on its parent and on
        // its order among its siblings. Numbers are given anew in stream order: three events
        // become 1, 2 and 3, and the next one added gets 4. The null workflow keeps the read from
        // assigning temporary ids or gathering responses.
        AddEvent(event, true, nullptr);
    }

    count = 0;
    ok &= buffer.ReadShort(count);
    if (!buffer.CountFits(count, kMinHistoryBytes)) return false;
    for (int16_t i = 0; i < count; ++i) {
        auto* entry = new CDefectHistoryEvent();
        ok &= entry->ReadFromBuffer(buffer);
        AddHistoryEvent(entry);
    }

    ok &= buffer.ReadString(m_workaround);
    ok &= buffer.ReadInt(m_furtherValue);
    // Must be read after the events, since AddEvent sets m_viewFlag to 0 for each event it
    // inserts; read earlier, the stored value would be lost.
    ok &= buffer.ReadByte(m_viewFlag);
    ok &= m_notifyList.ReadFromBuffer(buffer);
    const uint32_t before = buffer.GetPosition();
    // A false result is tolerated when exactly four bytes were consumed. With a start at 100, a
    // failure that stops at 104 leaves ok unchanged, while one that stops elsewhere makes the
    // whole read fail. The files below follow the same rule.
    if (!m_customValues.ReadFromBuffer(buffer)) ok &= buffer.GetPosition() == before + 4;
    const uint32_t beforeFiles = buffer.GetPosition();
    if (!m_sccFiles.ReadFromBuffer(buffer)) ok &= buffer.GetPosition() == beforeFiles + 4;
    return ok;
}

// A number of -1 means the defect has none yet, and it then takes over its first record id: a new
// defect saved with id 57 becomes number 57. A number that was already set survives later calls.
void CDefect::SetRecordId(int32_t id) {
    m_recordId = id;
    if (m_number == -1) m_number = id;
}

// Cuts a text beyond kSummaryMax. The import in SetFieldFromTextByNumber goes round this setter on
// purpose and stores the summary whole.
void CDefect::SetSummary(const CAXString& summary) {
    m_summary = summary;
    if (m_summary.GetLength() > kSummaryMax) m_summary.Truncate(kSummaryMax);
}

// --- reported-by records

bool CDefect::AddReportedBy(CReportedByRecord* record, bool numberIt) {
    // On success the defect takes over the record, and DeleteOwned frees it later. On false, for a
    // null record, nothing has changed.
    if (record == nullptr) return false;
    if (numberIt) {
        record->m_sequence = m_nextReportedByNumber++;
    } else if (m_nextReportedByNumber <= record->m_sequence) {
        // A record that brings its own sequence pushes the counter beyond it, so a number handed
        // out later cannot collide with it.
        m_nextReportedByNumber = static_cast<int16_t>(record->m_sequence + 1);
    }
    // The new record goes before the first one with a greater sequence, so records with equal
    // sequences keep the order in which they were added. With sequences 1, 3 and 5 in the list,
    // another 3 lands at position 3.
    int32_t at = m_reportedBy.GetCount() + 1;
    for (int32_t i = 1; i <= m_reportedBy.GetCount(); ++i) {
        if (m_reportedBy.GetRecord(i)->m_sequence > record->m_sequence) {
            at = i;
            break;
        }
    }
    // The list stores the pointer itself, which is why the address of the pointer and the size of
    // a pointer are passed.
    m_reportedBy.InsertItems(1, at, &record, sizeof record);
    // Only the first record is mirrored, so an insertion further back leaves the mirrored fields
    // valid.
    if (at == 1) SyncFirstReportedBy();
    return true;
}

// The slot is removed before the object is deleted, so the list at no time holds a freed pointer.
// An index without a record is ignored.
void CDefect::DeleteReportedByAt(int32_t index) {
    CReportedByRecord* record = m_reportedBy.GetRecord(index);
    if (record == nullptr) return;
    m_reportedBy.RemoveItems(1, index);
    delete record;
}

// Display and sorting read the mirrored fields instead of going through the records, so they show
// what the last call of this method saw.
void CDefect::SyncFirstReportedBy() {
    const CReportedByRecord* first = m_reportedBy.GetRecord(1);
    if (first == nullptr) {
        m_foundBy = 0;
        m_dateFound.Clear();
        m_configId = 0;
        return;
    }
    m_foundBy = first->m_foundBy;
    m_dateFound = first->m_dateFound;
    m_versionFound = first->m_versionFound;
    m_description = first->m_description;
    m_steps = first->m_steps;
    m_otherHwSw = first->m_otherHwSw;
    // An id counts only for a stored configuration. The user's own computer is mirrored as 0,
    // which CompareByField treats as a configuration without a name.
    m_configId = first->m_configKind == kConfigStored ? first->m_configId : 0;
}

// Records marked as deleted do not count. SelectForUser relies on this to limit a group to the
// defects its user has reported.
bool CDefect::HasReportedByUser(int32_t userId) const {
    for (int32_t i = 1; i <= m_reportedBy.GetCount(); ++i) {
        const CReportedByRecord* record = m_reportedBy.GetRecord(i);
        if (!record->IsDeleted() && record->m_foundBy == userId) return true;
    }
    return false;
}

// The caller receives a new list, which stays empty for a field that is not one of the four below.
LList* CDefect::CollectReportedByTexts(int32_t field, CNVLookup* lookup) const {
    auto* texts = new LList();
    const auto* session = dynamic_cast<const CAXLookup*>(lookup);
    for (int32_t i = 1; i <= m_reportedBy.GetCount(); ++i) {
        const CReportedByRecord* record = m_reportedBy.GetRecord(i);
        const CAXString* text = nullptr;
        switch (field) {
            case 54: text = &record->m_description; break;
            case 58: text = &record->m_steps; break;
            case 64: text = &record->m_otherHwSw; break;
            case 39: {
                const CUser* person = session != nullptr ? session->FindUser(record->m_foundBy) : nullptr;
                // A company is reported for customers only; for other users, or when the lookup is
                // not a session lookup, the record adds no text for field 39.
                if (person != nullptr && person->IsCustomer != 0) text = &person->Company;
                break;
            }
            default: break;
        }
        texts->AppendIfNotNull(text);
    }
    return texts;
}

// --- events

int32_t CDefect::FindEventInsertIndex(const CNVEvent& event) const {
    // The list keeps top-level events (parent -1) in order, each followed by its responses. Take
    // A, a1, a2, B, where a1 and a2 answer A. A response to A that comes after a2 gets index 4,
    // since B ends the run of responses. A top-level event between A and B also gets 4, because a1
    // and a2 are passed over until B compares as later.
    const int32_t count = m_events.GetCount();
    if (event.m_parentId == -1) {
        // After the last top-level event (the order kept): at the end.
        int32_t last = count;
        while (last >= 1 && m_events.GetEvent(last)->m_parentId != -1) --last;
        // The shortcut for the usual case of a new latest event: if there is no top-level event
        // yet, or the last one does not come after the new one, the place is the end of the list,
        // behind the responses of that last event.
        if (last == 0 || !CNVEventList::ComesBefore(event, *m_events.GetEvent(last))) return count + 1;
    }
    int32_t i = 1;
    if (event.m_parentId != -1) {
        // Pass the events up to and including the parent.
        for (; i <= m_events.GetCount(); ++i) {
            if (m_events.GetEvent(i)->GetEventId() == event.m_parentId) {
                ++i;
                break;
            }
        }
    }
    // For a response, i now stands just behind its parent. If the parent was not found, i is
    // already past the end, this loop does not run, and the event goes last.
    for (; i <= m_events.GetCount(); ++i) {
        const CNVEvent* other = m_events.GetEvent(i);
        if (other->m_parentId != event.m_parentId) {
            // For a top-level event, responses of earlier events are passed over.
            if (event.m_parentId == -1) continue;
            // The first event with another parent ends the run of siblings, so the response takes
            // its place before it.
            return i;
        }
        if (CNVEventList::ComesBefore(event, *other)) return i;
    }
    return m_events.GetCount() + 1;
}

bool CDefect::AddEvent(CNVEvent* event, bool numberIt, const CWorkflow* workflow) {
    // On success the event belongs to the defect. Without a workflow it is merely numbered and
    // inserted; with one it also gets a temporary id and its responses are gathered.
    if (event == nullptr) return false;
    if (numberIt) {
        event->m_eventNumber = m_nextEventNumber++;
    } else if (m_nextEventNumber <= event->m_eventNumber) {
        // As for found-by records, an event that keeps its own number moves the counter past it.
        m_nextEventNumber = static_cast<int16_t>(event->m_eventNumber + 1);
    }
    int32_t index = FindEventInsertIndex(*event);
    if (workflow != nullptr) {
        // An event with the override mark set skips this step and is inserted at the index found
        // above.
        if (event->m_override == 0) m_events.PlaceResponseEvent(m_stateId, event, *workflow, index);
        // The id is assigned before the insertion, and the responses are gathered once the event
        // is in the list. Responses refer to their parent by id, and FindEventInsertIndex looks
        // that parent up in the list, so the order should be kept.
        m_events.AssignTemporaryId(event, *workflow);
        m_events.InsertItems(1, index, &event, sizeof event);
        m_events.GatherResponses(event, *workflow);
    } else {
        m_events.InsertItems(1, index, &event, sizeof event);
    }
    m_viewFlag = 0;
    return true;
}

// Either removes the event together with its responses, or keeps the responses and turns them into
// top-level events.
void CDefect::DeleteEventAt(int32_t index, bool deleteChildren, const CWorkflow* workflow) {
    CNVEvent* event = m_events.GetEvent(index);
    if (event == nullptr) return;
    // The id is needed after the event is gone, so it is saved before the delete.
    const int32_t id = event->m_recordId;
    m_events.RemoveItems(1, index);
    delete event;
    // The value -1 is also the parent id of every top-level event. Going on with it would take all
    // of them for responses of the deleted event.
    if (id == -1) return;
    if (deleteChildren) {
        // Counting down keeps the indexes still to be visited valid while items are removed.
        for (int32_t i = m_events.GetCount(); i >= 1; --i) {
            CNVEvent* child = m_events.GetEvent(i);
            if (child->m_parentId != id) continue;
            m_events.RemoveItems(1, i);
            delete child;
        }
        return;
    }
    // The state is recomputed without the deleted event before the responses come back, because
    // AddEvent hands m_stateId on when it places an event.
    if (workflow != nullptr) UpdateWorkflowState(*workflow);
    for (int32_t i = m_events.GetCount(); i >= 1; --i) {
        CNVEvent* child = m_events.GetEvent(i);
        if (child->m_parentId != id) continue;
        m_events.RemoveItems(1, i);
        // Without a parent the child is a top-level event and AddEvent finds it a new place and
        // number. Since it no longer matches the id, the loop leaves it alone should it meet it
        // again.
        child->m_parentId = -1;
        AddEvent(child, true, workflow);
    }
}

// Works from the initial state each time instead of adjusting the current one, so the result
// depends on the events as they stand and not on earlier calls. If the computation fails, the
// closed flag stays 0 and the event summary is not refreshed.
bool CDefect::UpdateWorkflowState(const CWorkflow& workflow) {
    m_closed = 0;
    // A defect without an initial state adopts the workflow's default and keeps it from then on.
    if (m_initialStateId == -1) m_initialStateId = workflow.GetDefaultStateId();
    m_stateId = m_initialStateId;
    CNVEvent* systemEvent = nullptr;
    if (!m_events.ComputeStateAndAssignees(m_stateId, m_initialStateId, m_assignees, workflow, &systemEvent))
        return false;
    // The computation may hand back an event of its own, which is added to the list here. The null
    // workflow stops it from being placed by workflow rules or drawing further responses.
    if (systemEvent != nullptr) AddEvent(systemEvent, true, nullptr);
    const CStateDefinition* state = workflow.FindState(m_stateId);
    if (state != nullptr && state->m_Attrib == kStateClosed) m_closed = 1;
    // Comes last because it takes the final state and has to cover the system event that may just
    // have been added.
    m_events.UpdateSummary(workflow, m_stateId);
    return true;
}

// Both conditions have to hold. A closed defect assigned to the user is refused without right 39,
// and an open defect assigned to someone else is refused without right 117.
bool CDefect::CanEdit(const CSecurity& rights, int32_t userId) const {
    return (rights.HasRight(kRightEditClosed) || !IsClosed()) &&
           (rights.HasRight(kRightEditAssignedToAnyone) || IsUserAssigned(userId));
}

// The notes are copied into new strings, so the list does not depend on the events afterwards.
// Deleted events are left out. The caller gets a new list, which may be empty.
CAXStringList* CDefect::GetEventNotes() const {
    auto* notes = new CAXStringList();
    for (int32_t i = 1; i <= m_events.GetCount(); ++i) {
        const CNVEvent* event = m_events.GetEvent(i);
        if (!event->IsDeleted()) notes->Add(new CAXString(event->m_notes));
    }
    return notes;
}

// As GetEventNotes, but limited to events whose definition is marked as informational. An event
// whose definition the workflow does not know is skipped.
CAXStringList* CDefect::GetInformationalEventNotes(const CWorkflow& workflow) const {
    auto* notes = new CAXStringList();
    for (int32_t i = 1; i <= m_events.GetCount(); ++i) {
        const CNVEvent* event = m_events.GetEvent(i);
        const CEventDefinition* definition = workflow.FindEvent(event->m_definitionId);
        if (!event->IsDeleted() && definition != nullptr && definition->m_Inform != 0)
            notes->Add(new CAXString(event->m_notes));
    }
    return notes;
}

void CDefect::AddHistoryEvent(CDefectHistoryEvent* entry) {
    if (entry != nullptr) m_history.InsertSorted(entry);
}

// The entry is marked and not removed, so it stays in the list and in the written record. A name
// that is not found changes nothing.
void CDefect::MarkSCCFileDeleted(const CAXString& fileName) {
    if (SCCFileRecord* file = m_sccFiles.FindByName(fileName, nullptr)) file->SetDeleted(true);
}

// Returns true with an empty text when nothing is missing. Otherwise text holds a complete
// question for the user, and entries holds the positions that RemoveMissingAttachments needs if
// the user agrees. Positions are not ids, so records and attachments must not be added or removed
// between the two calls.
bool CDefect::CheckAttachedFilesExist(CAXString& text, CMissingAttachmentList& entries) const {
    text = "The following files do not exist:\r\n";
    bool missing = false;
    for (int32_t r = 1; r <= m_reportedBy.GetCount(); ++r) {
        const CReportedByRecord* record = m_reportedBy.GetRecord(r);
        // Counts down so that the highest position is recorded first. RemoveMissingAttachments
        // works through the entries in the same order: with attachments 1 and 3 missing it removes
        // 3 and then 1, and position 1 is still right.
        for (int32_t a = record->GetAttachmentCount(); a >= 1; --a) {
            const CFileAttachment* attachment = record->GetAttachmentAt(a);
            // The local file matters only for an attachment without an archived name; the others,
            // and the deleted ones, are not checked.
            if (attachment->IsDeleted() || !attachment->m_archivedName.IsEmpty()) continue;
            if (CanOpenForRead(attachment->m_localPath.GetCString())) continue;
            if (missing) text += ", \r\n";
            text += attachment->m_fileName;
            AXMissingAttachment entry{r, a, kRecordAttachmentKind};
            entries.AppendItem(&entry);
            missing = true;
        }
    }
    for (int32_t e = 1; e <= m_events.GetCount(); ++e) {
        // The call runs for each event even after something was found, because each adds its own
        // files to text and entries.
        if (!m_events.GetEvent(e)->CheckAttachedFilesExist(text, entries, e)) missing = true;
    }
    if (!missing) {
        // The heading was written in advance, so it has to be taken away again when no file turned
        // out to be missing.
        text.Empty();
        return true;
    }
    // The events add their own ".\r\n" when they found files; the record's own list is closed here.
    if (!text.EndsWith(CAXString(".\r\n"))) text += ".\r\n";
    text += "Do you want to save without these attachments?";
    return false;
}

// Applies the entries collected by CheckAttachedFilesExist. The entries of the record's own
// attachments are handled here, while the events receive the full list with their index and look
// after theirs.
void CDefect::RemoveMissingAttachments(const CMissingAttachmentList& entries) {
    for (int32_t i = 1; i <= entries.GetCount(); ++i) {
        AXMissingAttachment entry = entries.GetEntry(i);
        if (entry.kind != kRecordAttachmentKind) continue;
        CReportedByRecord* record = m_reportedBy.GetRecord(entry.owner);
        CFileAttachment* attachment = record != nullptr ? record->GetAttachmentAt(entry.attachment) : nullptr;
        if (attachment == nullptr) continue;
        // An attachment that was never saved has the id -1 and can vanish altogether; it is
        // detached first so that the record keeps no pointer to it. A saved one is just marked as
        // deleted and stays at its position.
        if (attachment->m_recordId == -1) {
            record->RemoveAttachmentFromRecord(attachment);
            delete attachment;
        } else {
            attachment->SetDeleted(true);
        }
    }
    for (int32_t e = 1; e <= m_events.GetCount(); ++e)
        m_events.GetEvent(e)->RemoveMissingAttachments(entries, e);
}

// --- field values

bool CDefect::GetFieldValue(int32_t field, AXFieldValue& value, int32_t& kind, CNVLookup* lookup) const {
    // Text and date values point into the defect or its events and stay valid only while those are
    // unchanged. Objects, as for fields 6 and 101 and the custom fields, are created here and
    // belong to the caller, who can free them with DeleteFieldObject. A known field without a
    // value still returns true; false means that the number is not known.
    value = AXFieldValue();
    kind = kValueNothing;
    const CReportedByRecord* first = m_reportedBy.GetRecord(1);
    auto flag = [&](bool set) {
        value.number = set ? 1 : 0;
        kind = kValueFlag;
    };
    switch (field) {
        case 1:
            value.number = m_number;
            kind = kValueNumberOrDash;
            return true;
        case 2:
            value.text = &m_summary;
            kind = kValueText;
            return true;
        case 3:
        case 4:
        case 5:
        case 24:
        case 33:
        case 43:
            // The index 1 has no effect here, since these six fields belong to the defect itself
            // and not to a found-by record.
            value.number = GetFieldIntValue(field, 1);
            kind = PickListOf(field);
            return true;
        case 6: {
            // State and assignees travel together in a new object, because the status column shows
            // both and a single number could not carry them.
            auto* status = new CAXDefectStatusColumn();
            status->m_stateId = m_stateId;
            status->m_assignees.CopyFrom(m_assignees);
            value.object = status;
            kind = kValueStatusColumn;
            return true;
        }
        case 8:
            value.date = &m_dateFound;
            kind = kValueDate;
            return true;
        case 9:
            value.number = m_foundBy;
            kind = kKindUser;
            return true;
        case 11:
            value.number = first != nullptr ? first->m_reproducedId : 0;
            kind = kPickReproduced;
            return true;
        case 12:
            value.text = &m_versionFound;
            kind = kValueText;
            return true;
        case 13:
            // A missing record or a configuration that is not a stored one gives -1 here. The
            // mirrored m_configId uses 0 for this, and GetFieldIntValue gives -3 for the user's
            // computer, so the three must not be mixed.
            value.number = first != nullptr && first->m_configKind == kConfigStored ? first->m_configId : -1;
            kind = kListTestConfigs;
            return true;
        case 25:
            value.text = &m_reference;
            kind = kValueText;
            return true;
        case 26:
            value.number = m_reportedBy.GetCount();
            kind = kValueInteger;
            return true;
        case 27:
            value.date = &m_dateEntered;
            kind = kValueDate;
            return true;
        case 28:
            value.number = m_enteredBy;
            kind = kKindUser;
            return true;
        case 34: flag(!m_workaround.IsEmpty()); return true;
        // Taken from the event summary and not from the events, so it is as current as the last
        // ReadSummary or UpdateSummary.
        case 35: flag(m_events.m_hasReleaseNotes != 0); return true;
        case 37:
            value.date = &m_dateModified;
            kind = kValueDateTime;
            return true;
        case 39:
            // Fields 9, 39 and 44 carry the same user id. The kind alone tells the formatter
            // whether the user, the company or the group is wanted.
            value.number = m_foundBy;
            kind = kKindFoundByCompany;
            return true;
        case 44:
            value.number = m_foundBy;
            kind = kKindFoundByGroup;
            return true;
        case 45: {
            // The summary flag of the events is asked first; the found-by records are searched
            // only if it is not set, and the loop ends at the first one that has an attachment.
            bool any = m_events.m_hasAttachments != 0;
            for (int32_t i = 1; i <= m_reportedBy.GetCount() && !any; ++i)
                any = m_reportedBy.GetRecord(i)->GetAttachmentCount() > 0;
            flag(any);
            return true;
        }
        case 50:
            value.date = &m_dateCreated;
            kind = kValueDateTime;
            return true;
        case 51:
            value.number = m_createdBy;
            kind = kKindUser;
            return true;
        case 52:
            value.number = m_addLocation;
            kind = kValueCreationMethod;
            return true;
        case 53:
            value.number = m_modifiedBy;
            kind = kKindUser;
            return true;
        case 54:
            value.text = &m_description;
            kind = kValueMultiLineText;
            return true;
        case 55:
            value.text = &m_workaround;
            kind = kValueMultiLineText;
            return true;
        case 58:
            value.text = &m_steps;
            kind = kValueMultiLineText;
            return true;
        case 64:
            value.text = &m_otherHwSw;
            kind = kValueMultiLineText;
            return true;
        case 88: flag(m_sccFiles.GetCount() > 0); return true;
        case 89: {
            // The open age bucket from the first possible day to today, a plain number.
            value.number = GetOpenAgeBucket(CNVDate(3), CNVDate(1));
            kind = kValueBucketNumber;
            return true;
        }
        case 100:
            value.number = m_closed != 0 ? 2 : 1;
            kind = kValueOpenClosed;
            return true;
        case 101: {
            // The caller gets a copy, so freeing it leaves the defect's own assignees untouched.
            auto* copy = new CAdvDynamicArray();
            copy->CopyFrom(m_assignees);
            value.object = copy;
            kind = kValueIdArray;
            return true;
        }
        case 102:
        case 103: {
            // The kind is set even when there is no value to give. An assignment event may still
            // exist when nobody is assigned any more, which is why the assignees are checked as
            // well.
            kind = field == 102 ? kKindUser : kValueDate;
            const CNVEvent* event = m_events.GetCurrentAssignmentEvent();
            if (event != nullptr && m_assignees.GetCount() > 0) {
                if (field == 102)
                    value.number = event->m_byUser;
                else
                    value.date = &event->m_date;
            }
            return true;
        }
        case 104:
        case 105: {
            kind = field == 104 ? kKindUser : kValueDate;
            if (const CNVEvent* event = m_events.GetClosingEvent()) {
                if (field == 104)
                    value.number = event->m_byUser;
                else
                    value.date = &event->m_date;
            }
            return true;
        }
        default: break;
    }
    // Numbers from kFirstCustomFieldId to 65535 are the defect's custom fields; larger ones belong
    // to events. Custom values are stored under the record id of the definition and not under the
    // field number, so the definition has to be found first.
    if (field >= kFirstCustomFieldId && field <= 65535) {
        const CAXFieldDefinition* definition = DefectField(lookup, field);
        const char* text =
            definition != nullptr ? m_customValues.GetValueText(definition->m_recordId) : nullptr;
        if (text == nullptr) {
            kind = kValueNothing;
            return true;
        }
        auto* column = new CAXCustomFieldColumn();
        column->m_recordKind = kRecordKindDefect;
        column->m_fieldId = field;
        column->m_value = text;
        value.object = column;
        kind = kValueCustomFieldColumn;
        return true;
    }
    // The high 16 bits hold the record id of the entity and the low 16 bits the field: entity 3
    // with field 7 is 3 * 65536 + 7 = 196615.
    if (field > 65535) return m_events.GetEventFieldValue(field, value, kind, lookup, nullptr);
    return false;
}

namespace {
// The kind is the only hint to the real type of the object, so it must be the one GetFieldValue
// returned. Kinds not listed here own no object, and nothing is deleted for them.
void DeleteFieldObject(const AXFieldValue& value, int32_t kind) {
    if (value.object == nullptr) return;
    if (kind == kValueStatusColumn) delete static_cast<CAXDefectStatusColumn*>(value.object);
    if (kind == kValueIdArray) delete static_cast<CAdvDynamicArray*>(value.object);
    if (kind == kValueCustomFieldColumn) delete static_cast<CAXCustomFieldColumn*>(value.object);
}
}  // namespace

// Without a lookup the text stays empty and the result is still true, because the field itself is
// known. The object behind the value is freed once the text has been made.
bool CDefect::FormatFieldText(int32_t field, CAXString& text, CNVLookup* lookup) const {
    text.Empty();
    AXFieldValue value;
    int32_t kind = kValueNothing;
    if (!GetFieldValue(field, value, kind, lookup)) return false;
    if (lookup != nullptr) lookup->FormatValue(text, value, kind, false);
    DeleteFieldObject(value, kind);
    return true;
}

bool CDefect::GetFieldText(int32_t field, CAXString& text, CNVLookup* lookup) const {
    return FormatFieldText(field, text, lookup);
}

bool CDefect::GetFieldTextByName(const CAXString& fieldName, CAXString& text, CNVLookup* lookup,
                                 int32_t) const {
    const CAXFieldDefinitionList* definitions = FieldDefinitions(lookup);
    if (definitions == nullptr) return false;
    for (int32_t i = 1; i <= definitions->GetCount(); ++i) {
        const CAXFieldDefinition* definition = definitions->GetDefinition(i);
        // Templates name fields by their codes ("%SUMM%"); a name is accepted too.
        if (definition == nullptr || definition->m_EntityType != kRecordKindDefect ||
            (definition->m_FieldCode.CompareText(fieldName.GetCString(), true) != 0 &&
             definition->m_ShortName.CompareText(fieldName.GetCString(), true) != 0))
            continue;
        // Puts the entity's record id into the high half, which sends fields of events down the
        // path above 65535 in GetFieldValue. The cast to uint16_t keeps the sign of a negative
        // m_FieldID from spreading into the high half. The first definition that matches by code
        // or by name decides.
        const int32_t field = (definition->m_EntityRID << 16) | static_cast<uint16_t>(definition->m_FieldID);
        AXFieldValue value;
        int32_t kind = kValueNothing;
        text.Empty();
        if (!GetFieldValue(field, value, kind, lookup)) return false;
        // A multi-line text is shown on one line.
        if (kind == kValueMultiLineText) kind = kValueText;
        lookup->FormatValue(text, value, kind, false);
        DeleteFieldObject(value, kind);
        return true;
    }
    return false;
}

// The index matters for fields 11 and 13 only, whose values live in a found-by record; without
// such a record they give 0. The value -3 stands for the user's own computer, and SetFieldIntValue
// reads it the same way.
int32_t CDefect::GetFieldIntValue(int32_t field, int32_t reportedByIndex) const {
    switch (field) {
        case 3: return m_product;
        case 4: return m_type;
        case 5: return m_priority;
        case 24: return m_component;
        case 33: return m_severity;
        case 43: return m_disposition;
        case 11:
        case 13: {
            const CReportedByRecord* record = m_reportedBy.GetRecord(reportedByIndex);
            if (record == nullptr) return 0;
            if (field == 11) return record->m_reproducedId;
            return record->m_configKind == kConfigUsersComputer ? -3 : record->m_configId;
        }
        default: return 0;
    }
}

void CDefect::SetFieldIntValue(CNVLookup* lookup, int32_t field, int32_t value, int32_t reportedByIndex) {
    switch (field) {
        case 3: m_product = value; return;
        case 4: m_type = value; return;
        case 5: m_priority = value; return;
        case 24: m_component = value; return;
        case 33: m_severity = value; return;
        case 43: m_disposition = value; return;
        case 11:
        case 13: {
            CReportedByRecord* record = m_reportedBy.GetRecord(reportedByIndex);
            if (record == nullptr) return;
            if (field == 11) {
                record->SetReproduced(value);
            } else if (value == -3) {
                record->SetConfigKind(kConfigUsersComputer);
            } else {
                record->SetConfigKind(kConfigStored);
                record->SetConfigId(value);
            }
            // The configuration of record 1 is mirrored in the defect, so the mirror is refreshed.
            // The other records have no mirror.
            if (reportedByIndex == 1) SyncFirstReportedBy();
            return;
        }
        default: break;
    }
    if (field > kFirstCustomFieldId) {
        const CAXFieldDefinition* definition = DefectField(lookup, field);
        // A custom value is set by the definition's record id; a field number without a definition
        // is silently ignored.
        if (definition != nullptr) m_customValues.SetValueLong(definition->m_recordId, value);
    }
}

// --- defaults and validation

bool CDefect::ApplyNewDefectDefaults(CNVLookup* lookup, int32_t currentUserId, bool skipPickLists,
                                     const CWorkflow* workflow) {
    // Works on fields whose definition allows a default and leaves the others as they are. Without
    // a workflow the two state ids are not touched.
    if (workflow != nullptr) {
        m_stateId = workflow->GetDefaultStateId();
        m_initialStateId = m_stateId;
    }
    // A default of -2 stands for the current user: with user 12 the field becomes 12. A different
    // setting stores -1.
    if (const CAXFieldDefinition* entered = DefaultSetting(lookup, 28))
        m_enteredBy = entered->m_DefaultVal == -2 ? currentUserId : -1;
    if (const CAXFieldDefinition* date = DefaultSetting(lookup, 27)) {
        // The value 1 means today's date; a different one leaves the date empty, even if it was
        // set before.
        if (date->m_DefaultVal == 1)
            m_dateEntered.SetToday();
        else
            m_dateEntered.Clear();
    }
    for (int32_t i = m_reportedBy.GetCount(); i >= 1; --i)
        m_reportedBy.GetRecord(i)->ApplyReportedByDefaults(lookup, currentUserId);
    // The records were changed directly, so the mirror of the first one has to be renewed.
    SyncFirstReportedBy();
    if (!skipPickLists) {
        // These six fields do not belong to a found-by record, so the index 0 is never used to
        // look one up.
        for (int32_t field : {4, 3, 43, 5, 24, 33}) {
            if (const CAXFieldDefinition* setting = DefaultSetting(lookup, field))
                SetFieldIntValue(lookup, field, setting->m_DefaultVal, 0);
        }
    }
    const CAXFieldDefinitionList* definitions = FieldDefinitions(lookup);
    if (definitions == nullptr) return true;
    for (int32_t i = 1; i <= definitions->GetCount(); ++i) {
        const CAXFieldDefinition* field = definitions->GetDefinition(i);
        if (field == nullptr || field->m_EntityType != kRecordKindDefect || field->m_EntityRID != 0 ||
            field->m_FieldID < kFirstCustomFieldId || field->m_AllowDeflt == 0)
            continue;
        CAXString text;
        // Within this switch, break leads to the SetValueText below, while continue goes on to the
        // next definition and leaves the stored value alone. A number box without a chosen default
        // therefore gets an empty text, and a plain text box with a default is not touched.
        switch (field->m_FieldType) {
            case kFieldTypeEditBox:
                if (field->m_DefaultVal == kNoDefaultChosen) break;
                if (field->m_FieldOpts == kFieldOptsInteger || field->m_FieldOpts == kFieldOptsDecimal)
                    text.SetInt(field->m_DefaultVal);
                else
                    continue;
                break;
            // A pop-up stores the id of the chosen value as text, the form that GetValueLong reads
            // back.
            case kFieldTypePopup: text.SetInt(field->m_DefaultVal); break;
            // No default chosen (-4) leaves the box unchecked.
            case kFieldTypeCheckBox: text = field->m_DefaultVal > 0 ? "Y" : "N"; break;
            case kFieldTypeDate:
                if (field->m_DefaultVal != 1) continue;
                // As every stored date value: its stamp.
                field->CurrentDateStamp(text);
                break;
            default: continue;
        }
        m_customValues.SetValueText(field->m_recordId, text);
    }
    return true;
}

void CDefect::ApplyCustomFieldDefaults(int32_t mode, const CAXFieldDefinitionList* definitions,
                                       int32_t level) {
    // The view flag is reset even when the method then returns early.
    m_viewFlag = 0;
    if ((mode != 2 && level == 0) || definitions == nullptr) return;
    for (int32_t i = 1; i <= definitions->GetCount(); ++i) {
        const CAXFieldDefinition* field = definitions->GetDefinition(i);
        // The defect's own check boxes: those of its events' fields belong to the events.
        if (field == nullptr || field->m_EntityType != kRecordKindDefect || field->m_EntityRID != 0 ||
            field->m_FieldID < kFirstCustomFieldId || field->m_FieldType != kFieldTypeCheckBox)
            continue;
        // Mode 2 unchecks the defect's own boxes regardless of position. In the other modes the
        // level is a limit: with level 3, boxes at positions 1 to 3 become "N" and one at position
        // 4 keeps its value.
        if (mode == 2 || field->m_Position <= level)
            m_customValues.SetValueText(field->m_recordId, CAXString("N"));
    }
}

bool CDefect::ValidateRequiredFields(CAXString& text, CNVLookup* lookup, bool customer,
                                     const CFieldSecurityList* fieldSecurity) {
    // Works in two stages: numbers in custom fields are brought into their normal form first, and
    // missing fields are looked for only if nothing had to be changed. This is why a method that
    // validates is not const.
    text.Empty();
    const CAXFieldDefinitionList* definitions = FieldDefinitions(lookup);
    if (definitions != nullptr) {
        bool changed = false;
        for (int32_t i = 1; i <= definitions->GetCount(); ++i) {
            const CAXFieldDefinition* field = definitions->GetDefinition(i);
            if (field == nullptr || field->m_EntityType != kRecordKindDefect || field->m_EntityRID != 0 ||
                field->m_FieldID < kFirstCustomFieldId || field->m_FieldType != kFieldTypeEditBox)
                continue;
            CAXString* value = m_customValues.GetValueString(field->m_recordId);
            if (value == nullptr || value->IsEmpty()) continue;
            CAXString canonical;
            // Beyond 32 bits the nearest 32-bit value, never a wrapped one: refused as invalid.
            if (!field->NormalNumberText(*value, canonical)) continue;
            // The corrected text stays in the record although the call then returns false, so the
            // user can see the new value before saving again.
            if (canonical.Compare(*value) != 0) {
                *value = canonical;
                changed = true;
            }
        }
        if (changed) {
            text = "One or more custom fields are invalid";
            return false;
        }
    }

    // An entry holds the position of the found-by record in the high 16 bits and the field in the
    // low ones; fields of the defect itself have position 0. Field 12 of record 2 is (2 << 16) +
    // 12 = 131084, which is taken apart again when the message is built.
    CAdvDynamicArray missing;
    auto check = [&](int32_t field, bool absent) {
        if (absent && IsRequired(lookup, field)) missing.AppendValue(field);
    };
    check(2, m_summary.IsEmpty());
    check(28, m_enteredBy == 0);
    check(27, !m_dateEntered.IsSet());
    check(25, m_reference.IsEmpty());
    check(4, m_type == 0);
    check(3, m_product == 0);
    check(43, m_disposition == 0);
    check(5, m_priority == 0);
    check(24, m_component == 0);
    check(33, m_severity == 0);
    check(55, m_workaround.IsEmpty());
    for (int32_t r = m_reportedBy.GetCount(); r >= 1; --r) {
        const CReportedByRecord* record = m_reportedBy.GetRecord(r);
        auto checkRecord = [&](int32_t field, bool absent) {
            if (absent && IsRequired(lookup, field)) missing.AppendValue((r << 16) + field);
        };
        checkRecord(9, record->m_foundBy == 0);
        checkRecord(8, !record->m_dateFound.IsSet());
        checkRecord(12, record->m_versionFound.IsEmpty());
        checkRecord(11, record->m_reproducedId == 0);
        // The user's own computer is a valid answer. The field is missing only if a stored
        // configuration is expected and none is chosen.
        checkRecord(13, record->m_configKind == kConfigStored && record->m_configId == 0);
        checkRecord(54, record->m_description.IsEmpty());
        checkRecord(58, record->m_steps.IsEmpty());
        checkRecord(64, record->m_otherHwSw.IsEmpty());
    }
    if (definitions != nullptr) {
        for (int32_t i = 1; i <= definitions->GetCount(); ++i) {
            const CAXFieldDefinition* field = definitions->GetDefinition(i);
            if (field == nullptr || field->m_EntityType != kRecordKindDefect || field->m_EntityRID != 0 ||
                field->m_FieldID < kFirstCustomFieldId || field->m_Required == 0)
                continue;
            const char* value = m_customValues.GetValueText(field->m_recordId);
            bool absent = value == nullptr || *value == '\0';
            // An unset pop-up may hold the text "0", which is not empty but names no value, so the
            // number is tested as well.
            if (!absent && field->m_FieldType == kFieldTypePopup &&
                m_customValues.GetValueLong(field->m_recordId) == 0)
                absent = true;
            if (absent) missing.AppendValue(field->m_FieldID);
        }
    }
    if (missing.GetCount() == 0) return true;

    const int16_t context = customer ? 2 : 1;
    // The message identifies a found-by record by its user and date. Fields hidden from the person
    // who reads it must not appear there, so both are checked first.
    auto hidden = [&](int32_t field) {
        return fieldSecurity != nullptr && fieldSecurity->GetFieldSecurity(field, context) == kFieldHidden;
    };
    text = "The following field(s) are required:";
    for (int32_t i = 1; i <= missing.GetCount(); ++i) {
        const int32_t entry = missing.GetValueAt(i);
        const int32_t field = entry & 0xFFFF;
        const int32_t recordIndex = entry >> 16;
        CAXString name;
        if (lookup != nullptr) lookup->GetFieldName(kRecordKindDefect, field, name, false);
        text += "\n";
        text += name;
        // With a single record, or for a field of the defect itself, the field name says enough.
        if (recordIndex == 0 || m_reportedBy.GetCount() <= 1) continue;
        const CReportedByRecord* record = m_reportedBy.GetRecord(recordIndex);
        CAXString description;
        if (!hidden(9) && lookup != nullptr) lookup->FormatUserName(description, record->m_foundBy);
        if (!hidden(8) && record->m_dateFound.IsSet()) {
            CAXString date;
            record->m_dateFound.FormatShortDate(date);
            description += " on ";
            description += date;
        }
        // If neither user nor date may be shown or is known, the position identifies the record,
        // as in " (in found by record #2)".
        if (description.IsEmpty()) {
            text += " (in found by record #";
            text.AppendInt(recordIndex);
        } else {
            text += " (in found by ";
            text += description;
        }
        text += ")";
    }
    return false;
}

// --- import

int32_t CDefect::SetFieldFromTextByNumber(int32_t field, const CAXString& text, int32_t reportedByIndex,
                                          CNVLookup* lookup, bool, std::string* refusal) {
    // The result is 0 when the text was taken or there was nothing to do, 1 for a field that
    // cannot be set here, 3 when the text was empty, and 4 when the text was refused. With 4 the
    // old value stays, and refusal, if given, explains why.
    if (field >= kFirstCustomFieldId) {
        if (!SetCustomFieldFromText(field, text, lookup, true, refusal)) return 4;
        return text.IsEmpty() ? 3 : 0;
    }
    // A standard date: a text that names no day leaves the date as it is.
    auto date = [&](CNVBaseDateTime& target, const char* fallback) {
        if (text.IsEmpty()) {
            target.Clear();
            return true;
        }
        if (ReadDateText(text.GetCString(), target)) return true;
        if (refusal != nullptr)
            *refusal = DateRefusal(lookup, field, fallback, std::string(text.GetCString()).substr(0, 40));
        return false;
    };
    // Bookkeeping and derived fields are accepted without effect, so a row that contains them does
    // not fail.
    if ((field >= 50 && field <= 53) || (field >= 100 && field <= 105)) return 0;
    const bool empty = text.IsEmpty();
    CReportedByRecord* record = m_reportedBy.GetRecord(reportedByIndex);
    // Without a lookup the text itself is read as an id. With one it is searched by name, and an
    // unknown name gives 0, the same as no choice; TextNamesListItem can tell beforehand whether
    // that would happen.
    auto pickValue = [&](int32_t listCode) -> int32_t {
        if (lookup == nullptr) return text.ToInt();
        CItemToTrackList* list = lookup->GetFieldItemNames(listCode);
        CItemToTrack* item = list != nullptr ? list->FindByName(text) : nullptr;
        return item != nullptr ? item->m_recordId : 0;
    };
    switch (field) {
        case 3:
        case 4:
        case 5:
        case 24:
        case 33:
        case 43:
            // An empty text leaves the current choice in place, although the result is still 3.
            if (!empty) SetFieldIntValue(lookup, field, pickValue(PickListOf(field)), 0);
            break;
        case 11:
            // No mirror is refreshed for this field, since the reproduced id is not among the
            // values that SyncFirstReportedBy copies.
            if (record == nullptr || empty) return 0;
            record->SetReproduced(pickValue(kPickReproduced));
            break;
        // Kept whole: the save refuses a text longer than its field, never cuts it unseen.
        case 2: m_summary = text; break;
        case 25: m_reference = text; break;
        case 55: m_workaround = text; break;
        case 27:
            if (!date(m_dateEntered, "Date Entered")) return 4;
            break;
        // Users are expected as ids in text form, not as names; field 9 below works the same way.
        case 28: m_enteredBy = text.ToInt(); break;
        case 8:
        case 9:
        case 12:
        case 54:
        case 58:
        case 64:
        case 13:
            // The found-by record has to exist already; this method does not create one and
            // ignores the text if there is none.
            if (record == nullptr) return 0;
            switch (field) {
                case 8:
                    if (!date(record->m_dateFound, "Date Found")) return 4;
                    break;
                case 9: record->m_foundBy = text.ToInt(); break;
                case 12: record->m_versionFound = text; break;
                case 54: record->m_description = text; break;
                case 58: record->m_steps = text; break;
                case 64: record->m_otherHwSw = text; break;
                case 13: {
                    if (empty) return 0;
                    CItemToTrackList* configs =
                        lookup != nullptr ? lookup->GetFieldItemNames(kListTestConfigs) : nullptr;
                    CItemToTrack* config = configs != nullptr ? configs->FindByName(text) : nullptr;
                    // The stored configurations are searched first, so one that carries this very
                    // name wins over the user's own computer. An unknown name becomes a stored
                    // configuration with id 0, which ValidateRequiredFields counts as missing.
                    if (config == nullptr && text.CompareText("User's Test Config") == 0) {
                        record->SetConfigKind(kConfigUsersComputer);
                    } else {
                        record->SetConfigKind(kConfigStored);
                        record->SetConfigId(config != nullptr ? config->m_recordId : 0);
                    }
                    break;
                }
            }
            // These values were written straight into the record, so the mirror has to follow when
            // it was the first one.
            if (reportedByIndex == 1) SyncFirstReportedBy();
            break;
        default: return 1;
    }
    return empty ? 3 : 0;
}

bool CDefect::TextNamesListItem(int32_t field, const CAXString& text, CNVLookup* lookup) {
    // The answer is false only for a list field whose list lacks the name. An empty text, a
    // missing lookup or a field without a list gives true, as there is nothing to object to.
    if (text.IsEmpty() || lookup == nullptr) return true;
    if (field >= kFirstCustomFieldId) {
        const CAXFieldDefinition* definition = DefectField(lookup, field);
        return definition == nullptr || definition->m_FieldType != kFieldTypePopup ||
               definition->FindValueIdByName(text) != 0;
    }
    int32_t listCode = PickListOf(field);
    if (field == 13) {
        // This choice is not looked up in the list of stored configurations, yet the import
        // accepts it, so it has to pass here too.
        if (text.CompareText("User's Test Config") == 0) return true;
        listCode = kListTestConfigs;
    }
    if (listCode == 0) return true;
    CItemToTrackList* list = lookup->GetFieldItemNames(listCode);
    return list != nullptr && list->FindByName(text) != nullptr;
}

bool CDefect::SetCustomFieldFromText(int32_t field, const CAXString& text, CNVLookup* lookup, bool listValue,
                                     std::string* refusal) {
    const CAXFieldDefinition* definition = DefectField(lookup, field);
    // A field without a definition has nowhere to put the text. That is not treated as a refusal,
    // and nothing is stored.
    if (definition == nullptr) return true;
    CAXString value;
    // Each refusal returns before SetValueText is reached, so the old value survives. The caller
    // may pass no string if the reason is of no interest.
    const auto refuse = [&](FieldValueFault fault) {
        if (refusal != nullptr)
            *refusal = definition->ValueRefusalText(
                CAXString(std::string(text.GetCString()).substr(0, 40).c_str()), fault);
        return false;
    };
    switch (definition->m_FieldType) {
        case kFieldTypeCheckBox:
            if (!text.IsEmpty() && !ReadCheckBoxText(text, value))
                return refuse(FieldValueFault::kNotACheckBox);
            break;
        case kFieldTypeDate:
            // Formatted back as every stored date value is: its stamp.
            if (text.IsEmpty()) break;
            if (definition->m_FieldOpts == kFieldOptsDateTime) {
                CNVDateTime date;
                CNVDateTime timeOnly;
                // A text that gives just a time may also be read as a full date, with a day filled
                // in. If the time-only reading succeeds too and lands on the same year, month and
                // day, the day did not come from the text, and it is refused.
                if (!date.ParseLocale(0, text.GetCString()) ||
                    (timeOnly.ParseLocale(CNVBaseDateTime::kParseTimeOnly, text.GetCString()) &&
                     timeOnly.GetYear() == date.GetYear() && timeOnly.GetMonth() == date.GetMonth() &&
                     timeOnly.GetDay() == date.GetDay()))
                    return refuse(FieldValueFault::kNotADate);
                date.FormatStamp(value);
            } else {
                CNVDate date;
                if (!ReadDateText(text.GetCString(), date)) return refuse(FieldValueFault::kNotADate);
                date.FormatStamp(value);
            }
            break;
        case kFieldTypePopup:
            // With listValue the text is a name and is turned into the id that pop-ups store; an
            // unknown name gives 0, which validation treats as absent. Without it the text is
            // stored unchanged.
            if (listValue) {
                value.SetInt(definition->FindValueIdByName(text));
                break;
            }
            value = text;
            break;
        // A version menu keeps the version's name as its text.
        default: value = text; break;
    }
    m_customValues.SetValueText(definition->m_recordId, value);
    return true;
}

// ---------------------------------------------------------------------------
// CDefectList

CDefectList::CDefectList(int32_t contextValue) : CAXItemToTrackList(kRecordKindDefect, contextValue) {
    // A new list sorts by defect number, with the type as second field.
    m_primaryField = 1;
    m_secondaryField = 4;
}

void CDefectList::SetLookup(CNVLookup* lookup) {
    CAXItemToTrackList::SetLookup(lookup);
    if (const auto* session = dynamic_cast<const CAXLookup*>(lookup)) {
        // Only a session lookup carries these settings. The version order is taken over as it is,
        // but a session without a workflow leaves the one the list already has.
        m_naturalVersionOrder = session->m_naturalVersionOrder != 0;
        if (session->m_workflow != nullptr) m_workflow = session->m_workflow;
    }
}

CDefectList::~CDefectList() = default;

namespace {

// What SelectForUser adds to the caller's predicate.
struct UserSelection {
    CItemToTrackPredicate predicate = nullptr;
    void* userData = nullptr;
    int32_t userId = 0;
    CAXLookup* lookup = nullptr;
    bool filtered = false;
    // The group's filter; none while filtered means nothing passes.
    CFilter* filter = nullptr;
    bool onlyOwn = false;
};

// The caller's predicate is asked first, with its own user data, and the group's filter and
// own-records limit can only narrow the result. The cast relies on the list holding nothing but
// defects.
bool PassesForUser(CItemToTrack* item, int32_t first, int32_t second, void* data) {
    auto* selection = static_cast<UserSelection*>(data);
    if (!selection->predicate(item, first, second, selection->userData)) return false;
    if (selection->filtered && (selection->filter == nullptr ||
                                !selection->filter->IsMatch(item, selection->userId, selection->lookup)))
        return false;
    return !selection->onlyOwn || static_cast<const CDefect*>(item)->HasReportedByUser(selection->userId);
}

}  // namespace

LList* CDefectList::SelectForUser(CItemToTrackPredicate predicate, int32_t first, int32_t second,
                                  const CUser* user, CAXLookup* lookup) const {
    if (predicate == nullptr) return nullptr;
    // The predicate gets the user as its user data.
    void* userData = const_cast<CUser*>(user);
    const CUserGroup* group = user != nullptr && lookup != nullptr
                                  ? dynamic_cast<const CUserGroup*>(lookup->FindUserGroup(user->idUsrGroup))
                                  : nullptr;
    // Without a group there is nothing to add, so the caller's predicate alone decides.
    if (group == nullptr) return Select(predicate, first, second, userData);
    UserSelection selection;
    selection.predicate = predicate;
    selection.userData = userData;
    selection.userId = user->m_recordId;
    selection.lookup = lookup;
    // Set from the group's filter id and not from the outcome of the search. That keeps a group
    // without a filter apart from one whose filter cannot be found, which selects nothing.
    selection.filtered = group->idDefFilt != 0;
    if (selection.filtered) selection.filter = dynamic_cast<CFilter*>(lookup->FindFilter(group->idDefFilt));
    selection.onlyOwn = group->OnlyMyAdd != 0;
    // The selection lives on this stack frame, so it may be used only until Select returns; the
    // predicate must not keep the pointer.
    return Select(PassesForUser, first, second, &selection);
}

CItemToTrack* CDefectList::CreateItem() const {
    return new CDefect();
}

CItemToTrackList* CDefectList::CreateEmptyList() const {
    auto* list = new CDefectList(m_contextValue);
    // These two are copied before SetLookup runs, so a session lookup can still replace them,
    // while another kind of lookup leaves the copies in force. The new list has the constructor's
    // sort fields, not those of this list.
    list->m_naturalVersionOrder = m_naturalVersionOrder;
    list->m_workflow = m_workflow;
    list->SetLookup(m_lookup);
    return list;
}

// The primary field decides, then the secondary one, then the record id, so that equal defects
// still have a fixed order. The id follows the direction of the field that was compared last: with
// a descending secondary field, a tie puts the higher id first.
int32_t CDefectList::CompareItems(const void* a, const void* b) const {
    const auto* x = static_cast<const CItemToTrack*>(a);
    const auto* y = static_cast<const CItemToTrack*>(b);
    int32_t result = CompareByField(m_primaryField, x, y);
    if (result != 0) return m_primaryDirection == kDescending ? -result : result;
    if (m_secondaryField != -1) {
        result = CompareByField(m_secondaryField, x, y);
        if (result == 0) result = CompareUnsignedIds(x->m_recordId, y->m_recordId);
        return m_secondaryDirection == kDescending ? -result : result;
    }
    // Without a secondary field, defects with equal numbers are left as equal; other fields fall
    // back to the record id.
    if (m_primaryField == 1) return 0;
    result = CompareUnsignedIds(x->m_recordId, y->m_recordId);
    return m_primaryDirection == kDescending ? -result : result;
}

namespace {

int32_t CompareTexts(const CAXString& a, const CAXString& b) {
    return CompareSign(CompareTextNoCase(a.GetCString(), b.GetCString()));
}

// Users are ordered by their displayed names and not by their ids. An id of 0 or below has no name
// and sorts first, so 0 against a named user 12 gives -1. Without a lookup no names can be had and
// all users count as equal.
int32_t CompareUsers(CNVLookup* lookup, int32_t a, int32_t b) {
    if (lookup == nullptr) return 0;
    CAXString nameA;
    CAXString nameB;
    if (a > 0) lookup->FormatUserName(nameA, a);
    if (b > 0) lookup->FormatUserName(nameB, b);
    if (nameA.IsEmpty() || nameB.IsEmpty())
        return nameA.IsEmpty() == nameB.IsEmpty() ? 0 : (nameA.IsEmpty() ? -1 : 1);
    return CompareTexts(nameA, nameB);
}

// Pick-list values follow the order set for the list, not the alphabet. A value that is not found
// sorts ahead of those that are, and two such values are equal.
int32_t CompareItemOrder(const CFieldItemName* a, const CFieldItemName* b) {
    if (a == nullptr || b == nullptr) return a == b ? 0 : (a == nullptr ? -1 : 1);
    return CompareInts(a->m_FieldOrder, b->m_FieldOrder);
}

int32_t ComparePick(CNVLookup* lookup, int32_t listCode, int32_t a, int32_t b) {
    // Without a lookup the list order is not known, so the ids are compared instead.
    if (lookup == nullptr) return CompareInts(a, b);
    return CompareItemOrder(lookup->GetPickListItem(listCode, a), lookup->GetPickListItem(listCode, b));
}

// The value of a custom pop-up field by its record id; none when absent.
const CFieldItemName* CustomListItem(const CAXFieldDefinition& definition, int32_t id) {
    if (definition.m_valueList == nullptr) return nullptr;
    return static_cast<const CFieldItemName*>(definition.m_valueList->FindById(id));
}

// Compares the texts the formatter produces for two ids. This suits values that are not stored in
// the defect but derived from the user, such as the company.
int32_t CompareFormatted(CNVLookup* lookup, int32_t kind, int32_t a, int32_t b) {
    if (lookup == nullptr) return 0;
    AXFieldValue va;
    AXFieldValue vb;
    va.number = a;
    vb.number = b;
    CAXString ta;
    CAXString tb;
    lookup->FormatValue(ta, va, kind, false);
    lookup->FormatValue(tb, vb, kind, false);
    return CompareTexts(ta, tb);
}

}  // namespace

// Gives the ascending order; CompareItems applies the direction. Zero also stands for fields that
// cannot be compared, which leaves the decision to the next sort field or the id.
int32_t CDefectList::CompareByField(int32_t field, const CItemToTrack* a, const CItemToTrack* b) const {
    const auto* x = static_cast<const CDefect*>(a);
    const auto* y = static_cast<const CDefect*>(b);
    CNVLookup* lookup = m_lookup;
    switch (field) {
        case 1: return CompareInts(x->m_number, y->m_number);
        case 26: return CompareInts(x->GetReportedByCount(), y->GetReportedByCount());
        case 52: return CompareInts(x->m_addLocation, y->m_addLocation);
        case 2: return CompareTexts(x->m_summary, y->m_summary);
        case 25: return CompareTexts(x->m_reference, y->m_reference);
        case 55: return CompareTexts(x->m_workaround, y->m_workaround);
        case 3:
        case 4:
        case 5:
        case 24:
        case 33:
        case 43:
        case 11:
            return ComparePick(lookup, PickListOf(field), x->GetFieldIntValue(field, 1),
                               y->GetFieldIntValue(field, 1));
        case 6: {
            const CStateDefinition* sx =
                m_workflow != nullptr ? m_workflow->FindState(x->m_stateId) : nullptr;
            const CStateDefinition* sy =
                m_workflow != nullptr ? m_workflow->FindState(y->m_stateId) : nullptr;
            // States are ordered by their definitions. Names are compared only between defects in
            // the same place of that order, and only with a lookup to supply them.
            int32_t result = CompareSign(CompareByOrder(sx, sy));
            if (result != 0 || lookup == nullptr) return result;
            auto names = [lookup](const CAdvDynamicArray& ids) {
                CAXString text;
                for (int32_t i = 1; i <= ids.GetCount(); ++i) {
                    CAXString name;
                    lookup->FormatUserName(name, ids.GetValueAt(i));
                    if (i > 1) text += "; ";
                    text += name;
                }
                return text;
            };
            return CompareTexts(names(x->m_assignees), names(y->m_assignees));
        }
        case 8: return CompareSign(x->m_dateFound.Compare(y->m_dateFound, true));
        case 27: return CompareSign(x->m_dateEntered.Compare(y->m_dateEntered, true));
        case 37: return CompareSign(x->m_dateModified.Compare(y->m_dateModified, true));
        case 50: return CompareSign(x->m_dateCreated.Compare(y->m_dateCreated, true));
        case 9: return CompareUsers(lookup, x->m_foundBy, y->m_foundBy);
        case 28: return CompareUsers(lookup, x->m_enteredBy, y->m_enteredBy);
        case 51: return CompareUsers(lookup, x->m_createdBy, y->m_createdBy);
        case 53: return CompareUsers(lookup, x->m_modifiedBy, y->m_modifiedBy);
        case 102:
        case 103:
        case 104:
        case 105: {
            // For these four fields GetFieldValue returns numbers or dates that point into the
            // events and creates no object, so there is nothing to free here.
            AXFieldValue va;
            AXFieldValue vb;
            int32_t kind = 0;
            x->GetFieldValue(field, va, kind, lookup);
            y->GetFieldValue(field, vb, kind, lookup);
            if (field == 102 || field == 104) return CompareUsers(lookup, va.number, vb.number);
            // Stands in for a missing date, so a defect without an assignment or closing event can
            // be compared like the rest.
            CNVDate none;
            return CompareSign(
                (va.date != nullptr ? *va.date : none).Compare(vb.date != nullptr ? *vb.date : none, true));
        }
        case 12:
            // Plain text order puts 10.2 ahead of 9.1, because '1' comes before '9'. The flag
            // taken from the session chooses CompareNatural instead.
            return CompareSign(
                m_naturalVersionOrder
                    ? CompareNatural(x->m_versionFound.GetCString(), y->m_versionFound.GetCString())
                    : CompareTextNoCase(x->m_versionFound.GetCString(), y->m_versionFound.GetCString()));
        case 13: {
            // A configuration id of 0 covers both no choice and the user's own computer. It yields
            // an empty name, which sorts before the named ones.
            CAXString nx =
                x->m_configId != 0 ? LookupRecordName(lookup, AXFourCC("scfg"), x->m_configId) : CAXString();
            CAXString ny =
                y->m_configId != 0 ? LookupRecordName(lookup, AXFourCC("scfg"), y->m_configId) : CAXString();
            return CompareTexts(nx, ny);
        }
        case 34: return CompareFlags(!x->m_workaround.IsEmpty(), !y->m_workaround.IsEmpty());
        case 45:
        case 88: {
            AXFieldValue va;
            AXFieldValue vb;
            int32_t kind = 0;
            x->GetFieldValue(field, va, kind, lookup);
            y->GetFieldValue(field, vb, kind, lookup);
            return CompareFlags(static_cast<uint8_t>(va.number), static_cast<uint8_t>(vb.number));
        }
        case 39: return CompareFormatted(lookup, 17, x->m_foundBy, y->m_foundBy);
        case 44: return CompareFormatted(lookup, 18, x->m_foundBy, y->m_foundBy);
        case 54: return CompareTexts(x->m_description, y->m_description);
        case 58: return CompareTexts(x->m_steps, y->m_steps);
        case 64: return CompareTexts(x->m_otherHwSw, y->m_otherHwSw);
        // The numbers are the ones GetFieldValue gives for field 100, so open defects come before
        // closed ones.
        case 100: return CompareInts(x->m_closed != 0 ? 2 : 1, y->m_closed != 0 ? 2 : 1);
        case 101: {
            // Assignees are compared pair by pair in their stored order, up to the end of the
            // shorter list. If that part is equal, the shorter list comes first: one user sorts
            // before the same user followed by another.
            const int32_t n = std::min(x->m_assignees.GetCount(), y->m_assignees.GetCount());
            for (int32_t i = 1; i <= n; ++i) {
                int32_t r = CompareUsers(lookup, x->m_assignees.GetValueAt(i), y->m_assignees.GetValueAt(i));
                if (r != 0) return r;
            }
            return CompareInts(x->m_assignees.GetCount(), y->m_assignees.GetCount());
        }
        case kSortByRecordId: return CompareInts(x->m_recordId, y->m_recordId);
        default: break;
    }
    if (field > kFirstCustomFieldId && field <= 65535) {
        const CAXFieldDefinition* definition = DefectField(lookup, field);
        if (definition == nullptr) return 0;
        const char* tx = x->m_customValues.GetValueText(definition->m_recordId);
        const char* ty = y->m_customValues.GetValueText(definition->m_recordId);
        // An absent value and an empty one are treated alike, so it makes no difference whether
        // the field was never set or was cleared.
        const bool ex = tx == nullptr || *tx == '\0';
        const bool ey = ty == nullptr || *ty == '\0';
        switch (definition->m_FieldType) {
            case kFieldTypePopup:
                // The stored text is an id, so comparing it as text would say nothing about the
                // order of the values in the list.
                return CompareItemOrder(
                    CustomListItem(*definition, x->m_customValues.GetValueLong(definition->m_recordId)),
                    CustomListItem(*definition, y->m_customValues.GetValueLong(definition->m_recordId)));
            case kFieldTypeEditBox:
                // Empty values sort first. They are dealt with before the conversion, which would
                // turn them into 0 and mix them with real zeros.
                if (ex || ey) return ex == ey ? 0 : (ex ? -1 : 1);
                // Numbers are compared by value: as text, "10" would come before "9".
                if (definition->m_FieldOpts == kFieldOptsInteger)
                    return CompareInts(std::atoi(tx), std::atoi(ty));
                if (definition->m_FieldOpts == kFieldOptsDecimal)
                    return CompareDoubles(std::atof(tx), std::atof(ty));
                return CompareSign(m_naturalVersionOrder ? CompareNatural(tx, ty) : CompareTextNoCase(tx, ty));
            // Stored boxes hold "Y" or "N", so the order is unset, unchecked, checked.
            case kFieldTypeCheckBox: return CompareSign(CompareTextNoCase(ex ? "" : tx, ey ? "" : ty));
            case kFieldTypeDate: {
                if (ex || ey) return ex == ey ? 0 : (ex ? -1 : 1);
                CNVDateTime dx;
                CNVDateTime dy;
                // Dates are kept as text stamps and are turned back into dates by the definition,
                // so the comparison does not depend on the form of the stored text.
                definition->ReadStoredDate(tx, dx);
                definition->ReadStoredDate(ty, dy);
                return CompareSign(dx.Compare(dy, true));
            }
            case kFieldTypeVersionPopup:
                return CompareSign(m_naturalVersionOrder ? CompareNatural(ex ? "" : tx, ey ? "" : ty)
                                                  : CompareTextNoCase(ex ? "" : tx, ey ? "" : ty));
            default: return 0;
        }
    }
    // The two event lists are handed over whole, since the packed number also says which entity's
    // field is meant. The workflow and the version order go along because the list holds them, not
    // the defects.
    if (field > 65535)
        return CNVEventList::CompareEventField(field, x->m_events, y->m_events, lookup, m_workflow,
                                               m_naturalVersionOrder);
    return 0;
}
