// To-do items (record kind 'task'): reminders, notifications and items that
// belong to a defect, with a text, a due date or version, a priority and
// assignees; and their list. One thread at a time.
#pragma once

#include <cstdint>
#include <optional>

#include "foundation/values/ax_array.h"
#include "foundation/values/ax_datetime.h"
#include "foundation/values/ax_string.h"
#include "model/field_value.h"
#include "model/record_base.h"

class CAXReqBuffer;
class CNVLookup;

// Value kinds of a task's state and kind columns.
enum AXTaskValueKind : int32_t {
    kValueTaskKind = 11,
    kValueTaskState = 12,
};

// Field numbers of a task.
enum CTaskField : int32_t {
    kTaskFieldState = 1,
    kTaskFieldKind = 2,
    kTaskFieldPriority = 3,
    kTaskFieldText = 4,
    kTaskFieldDueDate = 5,
    kTaskFieldDueVersion = 6,
    kTaskFieldDate = 7,
    kTaskFieldAssignees = 8,
};

// Done states.
constexpr int16_t kTaskUndetermined = 0;
constexpr int16_t kTaskOnHold = 1;
constexpr int16_t kTaskOpen = 2;
constexpr int16_t kTaskDone = 3;

// Item kinds.
constexpr int16_t kTaskOfDefect = 1;
constexpr int16_t kTaskReminder = 2;
constexpr int16_t kTaskNotification = 3;

// Wire form: the base record, i16 item kind, i16 done state, i32 priority,
// strings text, description, due version, dates due date and date, i32
// creator, i16 find value, i32 defect, the assignees (id array). Item kind
// and done state, and the due version and the dates, travel in the other
// order than the record holds them.
class CDefect;

class CTask : public CItemToTrack {
public:
    static constexpr int32_t kRecordKind = AXFourCC("task");

    // Open, kind 0, dated today, no assignees.
    CTask();
    ~CTask() override;

    bool WriteToBuffer(CAXReqBuffer& buffer) const override;
    // False when the assignees were refused.
    bool ReadFromBuffer(CAXReqBuffer& buffer) override;
    CItemToTrack* Clone() const override;
    // The value of GetFieldValue formatted by the lookup; false without a
    // lookup or for a number that is not a field.
    bool FormatFieldText(int32_t field, CAXString& text, CNVLookup* lookup) const override;
    // Field 8 hands out a new copy of the assignees (kind 42) that the caller deletes.
    bool GetFieldValue(int32_t field, AXFieldValue& value, int32_t& kind, CNVLookup* lookup) const override;
    // 'TODO', 'DESC', 'BYDT', 'DATE', 'BYVR', 'DONE', 'PRIO': 0 taken, 3 an
    // empty text, 2 a date that does not parse (the date unchanged), 1 any
    // other code.
    int32_t SetFieldFromText(int32_t fieldCode, const CAXString& text) override;
    // Reopens the item (done state 2), whatever the tab.
    void ClearTabCheckBoxes(int32_t tab) override;
    bool IsTask() const override { return true; }

    // True when the text is there; else false with the message for the user.
    virtual bool Validate(CAXString& message) const;

    // The first assignee; none without assignees.
    std::optional<int32_t> GetAssignee() const;
    // The user becomes the only assignee.
    void SetAssignee(int32_t userId);
    // Server side: the item stands for a defect assigned to the user: the
    // defect's record id, its priority and a copy of its assignees.
    void SetFromDefect(const CDefect& defect);

    int16_t m_doneState = kTaskOpen;
    int16_t m_itemKind = 0;
    // A value id of the priority list 'prio'.
    int32_t m_priority = 0;
    // The summary.
    CAXString m_text;
    CAXString m_description;
    CNVDate m_dueDate;
    CNVDate m_date;
    CAXString m_dueVersion;
    // Record id of the user who created the item.
    int32_t m_creator = 0;
    // The server's find-by-summary only matches items whose value is 3.
    int16_t m_findValue = 3;
    // The defect an item of kind 1 belongs to.
    int32_t m_defect = 0;
    // User record ids.
    CAdvDynamicArray m_assignees;
};

// Tasks (kind 'task'), sorted by item kind at construction; owns them.
class CTaskList : public CAXItemToTrackList {
public:
    explicit CTaskList(int32_t contextValue = 0);
    ~CTaskList() override;

    CItemToTrack* CreateItem() const override;
    CItemToTrackList* CreateEmptyList() const override;
    // 1, 2 numbers; 3 the priorities' order in the lookup's list (equal
    // without a lookup); 4, 6 texts ignoring case; 5, 7 dates; 8 the first
    // assignees by name in the lookup's order; 23456 record id; others equal.
    int32_t CompareByField(int32_t field, const CItemToTrack* a, const CItemToTrack* b) const override;
    // The primary field with its direction; on a tie the secondary field with
    // its direction, or without one field 2 with the primary direction.
    int32_t CompareItems(const void* a, const void* b) const override;

    CTask* GetTask(int32_t index) const { return static_cast<CTask*>(GetItem(index)); }
};
