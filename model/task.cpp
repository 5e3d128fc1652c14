/*
 * Stores tasks and notifications, moves them through request buffers, hands out their fields for
 * display, takes field values from import texts and sorts task lists. Display goes through
 * GetFieldValue, which pairs a value with its kind, and then through the lookup, which turns the
 * pair into text. Sorting compares the same field numbers, but priorities and assignees need the
 * list's lookup to be put in order. The write and read methods must stay in step field by field.
 */
#include "model/task.h"

#include <memory>

#include "foundation/values/ax_req_buffer.h"
#include "foundation/values/ax_utils.h"
#include "model/field_item_name.h"
#include "model/nv_lookup.h"
#include "model/person.h"
#include "model/user.h"

namespace {

// Serves twice: as the key of the pick list in the lookup and as the value kind that tells
// FormatValue what a priority number refers to.
constexpr int32_t kPriorityList = AXFourCC("prio");
constexpr int32_t kUserList = AXFourCC("user");

// A date from an import text: 2 when it does not parse (the date kept).
int32_t SetDateFromText(CNVDate& date, const CAXString& text) {
    // An empty text keeps the date, whereas the text fields are cleared by one.
    if (text.IsEmpty()) return 3;
    // Parsed into a local date first, so a text that fails halfway cannot spoil the one already
    // stored.
    CNVDate parsed;
    if (!parsed.ParseLocaleDate(text.GetCString())) return 2;
    date = parsed;
    return 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// CTask

CTask::CTask() : m_date(1) {}

CTask::~CTask() = default;

// The record base goes first and the assignees last. A new field needs the same place and width in
// ReadFromBuffer, or everything behind it is read shifted.
bool CTask::WriteToBuffer(CAXReqBuffer& buffer) const {
    CItemToTrack::WriteToBuffer(buffer);
    buffer.WriteShort(m_itemKind);
    buffer.WriteShort(m_doneState);
    buffer.WriteInt(m_priority);
    buffer.WriteString(m_text);
    buffer.WriteString(m_description);
    buffer.WriteString(m_dueVersion);
    buffer.WriteDateTime(m_dueDate);
    buffer.WriteDateTime(m_date);
    buffer.WriteInt(m_creator);
    buffer.WriteShort(m_findValue);
    buffer.WriteInt(m_defect);
    m_assignees.WriteToBuffer(buffer);
    return true;
}

bool CTask::ReadFromBuffer(CAXReqBuffer& buffer) {
    CItemToTrack::ReadFromBuffer(buffer);
    m_itemKind = buffer.ReadShort();
    m_doneState = buffer.ReadShort();
    m_priority = buffer.ReadInt();
    buffer.ReadString(m_text);
    buffer.ReadString(m_description);
    buffer.ReadString(m_dueVersion);
    buffer.ReadDateTime(m_dueDate);
    buffer.ReadDateTime(m_date);
    m_creator = buffer.ReadInt();
    m_findValue = buffer.ReadShort();
    m_defect = buffer.ReadInt();
    // The result is that of the last part, the assignee array.
    return m_assignees.ReadFromBuffer(buffer);
}

// The copy is made by writing and reading, so a member missing from either method would be lost in
// a clone.
CItemToTrack* CTask::Clone() const {
    return CloneThroughBuffer(*this);
}

// Text and date values point into this task, so they must not be used after it is changed or
// deleted. An assignee value is different: its array is a new object that the caller has to
// delete. For an unknown field the kind is left as it was.
bool CTask::GetFieldValue(int32_t field, AXFieldValue& value, int32_t& kind, CNVLookup*) const {
    value = AXFieldValue();
    switch (field) {
        case kTaskFieldState:
            value.number = m_doneState;
            kind = kValueTaskState;
            return true;
        case kTaskFieldKind:
            value.number = m_itemKind;
            kind = kValueTaskKind;
            return true;
        case kTaskFieldPriority:
            value.number = m_priority;
            kind = kPriorityList;
            return true;
        case kTaskFieldText:
            value.text = &m_text;
            kind = kValueText;
            return true;
        case kTaskFieldDueDate:
            value.date = &m_dueDate;
            kind = kValueDate;
            return true;
        case kTaskFieldDueVersion:
            value.text = &m_dueVersion;
            kind = kValueText;
            return true;
        case kTaskFieldDate:
            value.date = &m_date;
            kind = kValueDate;
            return true;
        case kTaskFieldAssignees: {
            // The array is copied because the value's object is handed over, while m_assignees
            // stays with the task.
            auto* copy = new CAdvDynamicArray();
            copy->CopyFrom(m_assignees);
            value.object = copy;
            kind = kValueIdArray;
            return true;
        }
        default: return false;
    }
}

bool CTask::FormatFieldText(int32_t field, CAXString& text, CNVLookup* lookup) const {
    AXFieldValue value;
    int32_t kind = kValueNothing;
    // The lookup is tested first, so that no assignee array is created on a call that cannot
    // format it.
    if (lookup == nullptr || !GetFieldValue(field, value, kind, lookup)) return false;
    // The assignees' copy is this caller's to delete, also when formatting throws.
    std::unique_ptr<CAdvDynamicArray> assignees(
        kind == kValueIdArray ? static_cast<CAdvDynamicArray*>(value.object) : nullptr);
    // The value still points at the array held above, which lives until formatting has returned.
    return lookup->FormatValue(text, value, kind, false);
}

int32_t CTask::SetFieldFromText(int32_t fieldCode, const CAXString& text) {
    const int32_t empty = text.IsEmpty() ? 3 : 0;
    if (fieldCode == AXFourCC("TODO")) {
        m_text.AssignString(text);
    } else if (fieldCode == AXFourCC("DESC")) {
        m_description.AssignString(text);
    } else if (fieldCode == AXFourCC("BYVR")) {
        m_dueVersion.AssignString(text);
    } else if (fieldCode == AXFourCC("BYDT")) {
        return SetDateFromText(m_dueDate, text);
    } else if (fieldCode == AXFourCC("DATE")) {
        return SetDateFromText(m_date, text);
    } else if (fieldCode == AXFourCC("DONE")) {
        // Only "1" marks the task done; "0", "yes" or an empty text sets it back to open.
        m_doneState = text.CompareText("1") == 0 ? kTaskDone : kTaskOpen;
    } else if (fieldCode == AXFourCC("PRIO")) {
        // Expects the number of a pick list item, not its name; CompareByField looks the item up
        // by this number.
        m_priority = text.ToInt();
    } else {
        return 1;
    }
    return empty;
}

void CTask::ClearTabCheckBoxes(int32_t) {
    m_doneState = kTaskOpen;
}

// The message is written only on failure; on success the caller's text keeps what it held.
bool CTask::Validate(CAXString& message) const {
    if (!m_text.IsEmpty()) return true;
    message.Assign(m_itemKind == kTaskNotification ? "Please enter a short summary about this notification."
                                                   : "Please enter a short summary about this task.");
    return false;
}

// Positions count from 1, and assignees after the first are ignored. The optional keeps "nobody"
// apart from an assignee whose id is 0.
std::optional<int32_t> CTask::GetAssignee() const {
    if (m_assignees.GetCount() == 0) return std::nullopt;
    return m_assignees.GetValueAt(1);
}

void CTask::SetAssignee(int32_t userId) {
    // Replaces rather than adds: with three assignees, three are removed from position 1 on, and
    // the new one is then the only one.
    m_assignees.RemoveItems(static_cast<uint32_t>(m_assignees.GetCount()), 1);
    m_assignees.AppendValue(userId);
}

// ---------------------------------------------------------------------------
// CTaskList

CTaskList::CTaskList(int32_t contextValue) : CAXItemToTrackList(CTask::kRecordKind, contextValue) {
    // Until another field is set, tasks are sorted by kind.
    m_primaryField = kTaskFieldKind;
}

CTaskList::~CTaskList() = default;

CItemToTrack* CTaskList::CreateItem() const {
    return new CTask();
}

// The record kind and the ownership flag are carried over, so a list that does not own its items
// yields another that does not. Sort fields and directions are not: the new list starts out sorted
// by kind.
CItemToTrackList* CTaskList::CreateEmptyList() const {
    auto* list = new CTaskList(m_contextValue);
    list->m_recordKind = m_recordKind;
    list->m_ownsItems = m_ownsItems;
    return list;
}

int32_t CTaskList::CompareByField(int32_t field, const CItemToTrack* a, const CItemToTrack* b) const {
    const auto* taskA = static_cast<const CTask*>(a);
    const auto* taskB = static_cast<const CTask*>(b);
    // A missing task sorts before a real one and two missing ones are equal. After this line both
    // pointers can be used freely.
    if (taskA == nullptr || taskB == nullptr) return taskA == taskB ? 0 : (taskA == nullptr ? -1 : 1);
    switch (field) {
        case kTaskFieldState: return CompareInts(taskA->m_doneState, taskB->m_doneState);
        case kTaskFieldKind: return CompareInts(taskA->m_itemKind, taskB->m_itemKind);
        case kTaskFieldPriority: {
            // Without a lookup all priorities tie, and CompareItems moves on to its next
            // criterion.
            if (m_lookup == nullptr) return 0;
            const CFieldItemName* itemA = m_lookup->GetPickListItem(kPriorityList, taskA->m_priority);
            const CFieldItemName* itemB = m_lookup->GetPickListItem(kPriorityList, taskB->m_priority);
            // A priority that is not in the pick list sorts before those that are, and two such
            // priorities tie.
            if (itemA == nullptr || itemB == nullptr) return itemA == itemB ? 0 : (itemA == nullptr ? -1 : 1);
            // Sorts by the items' place in the pick list, not by their ids or names.
            return CompareInts(itemA->m_FieldOrder, itemB->m_FieldOrder);
        }
        case kTaskFieldText: return CompareStringsIgnoreCase(taskA->m_text, taskB->m_text);
        case kTaskFieldDueVersion: return CompareStringsIgnoreCase(taskA->m_dueVersion, taskB->m_dueVersion);
        case kTaskFieldDueDate: return CompareDateTimes(&taskA->m_dueDate, &taskB->m_dueDate, true);
        case kTaskFieldDate: return CompareDateTimes(&taskA->m_date, &taskB->m_date, true);
        case kTaskFieldAssignees: {
            const CItemToTrackList* users =
                m_lookup != nullptr ? m_lookup->GetFieldItemNames(kUserList) : nullptr;
            // Only the first assignee counts. No user list, no assignee, an unknown id and an item
            // that is not a CUser all give null, so these tasks are compared as having no user.
            auto firstAssignee = [users](const CTask* task) -> const CUser* {
                const std::optional<int32_t> id = task->GetAssignee();
                if (users == nullptr || !id) return nullptr;
                return dynamic_cast<const CUser*>(users->FindById(*id));
            };
            return CompareUsersByName(firstAssignee(taskA), firstAssignee(taskB), PersonNameOrder(m_lookup));
        }
        case kSortByRecordId: return CompareInts(a->m_recordId, b->m_recordId);
        default: return 0;
    }
}

// Compares by the primary field, then on a tie by the secondary field if one is set, otherwise by
// kind.
int32_t CTaskList::CompareItems(const void* a, const void* b) const {
    const auto* itemA = static_cast<const CItemToTrack*>(a);
    const auto* itemB = static_cast<const CItemToTrack*>(b);
    // The sign is all that is needed, since descending order just negates it: -1 becomes 1.
    const int32_t primary = CompareSign(CompareByField(m_primaryField, itemA, itemB));
    if (primary != 0) return m_primaryDirection == kDescending ? -primary : primary;
    // A field of -1 means no secondary sort. When one is set its answer is final: a tie there
    // returns 0 and the kind is not consulted.
    if (m_secondaryField != -1) {
        const int32_t secondary = CompareSign(CompareByField(m_secondaryField, itemA, itemB));
        return m_secondaryDirection == kDescending ? -secondary : secondary;
    }
    const int32_t byKind = CompareSign(CompareByField(kTaskFieldKind, itemA, itemB));
    // The kind follows the primary direction. Sorted by priority descending, two tasks of equal
    // priority with kinds 1 and 2 give -1, turned into 1, so kind 2 comes first.
    return m_primaryDirection == kDescending ? -byKind : byKind;
}
