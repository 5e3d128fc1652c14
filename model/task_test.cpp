/*
 * Checks task records and their list through the public interface: the bytes written and read
 * back, the defaults of a new item, the import codes, field values as text, and sorting. Most
 * tests are tables of cases run in one loop, each case on a fresh CTask so that no state carries
 * over. TaskLookup stands in for the lookup, with priorities, users and an id-array format that
 * the tests can predict. FillTask supplies a fully set record, while Task and Ids build the list
 * items and read back their order.
 */
#include "model/task.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/values/ax_req_buffer.h"
#include "model/field_item_name.h"
#include "model/user.h"
#include "testing/null_lookup.h"
#include "testing/wire.h"

namespace {

using ax::testing::RoundTrips;

// Packs four characters into one number, the first in the highest byte: "DONE" gives 0x444F4E45.
// It must pack in the same order as the codes SetFieldFromText compares with, or each import case
// would end as an unknown code.
int32_t TaskTag(const char* code) {
    return (code[0] << 24) | (code[1] << 16) | (code[2] << 8) | code[3];
}

// Priorities in a list order of their own, a few users, and the id-array
// kind formatted as the ids joined, so that the copy it is handed is read.
class TaskLookup : public ax::testing::NullLookup {
public:
    // The third argument is the place in the list: High 1, Medium 2, Low 3. It differs from the
    // order of the ids and of the names, so a comparison by id or name would give another result
    // for Low against Medium.
    TaskLookup() {
        priorities[10] = std::make_unique<CFieldItemName>(10, "High", 1);
        priorities[11] = std::make_unique<CFieldItemName>(11, "Low", 3);
        priorities[12] = std::make_unique<CFieldItemName>(12, "Medium", 2);
        AddUser(1, "Zoe", "Adams");
        AddUser(2, "Amy", "Young");
    }
    // Hands out a pointer that the map goes on owning, and null for another list or an unknown id.
    CFieldItemName* GetPickListItem(int32_t listCode, int32_t id) override {
        if (listCode != AXFourCC("prio")) return nullptr;
        auto it = priorities.find(id);
        return it != priorities.end() ? it->second.get() : nullptr;
    }
    CItemToTrackList* GetFieldItemNames(int32_t listCode) override {
        return listCode == AXFourCC("user") ? &users : nullptr;
    }
    // The cast is only valid for the id-array kind, so other kinds are refused before the object
    // is touched. The text is emptied in both cases.
    bool FormatValue(CAXString& text, const AXFieldValue& value, int32_t kind, bool) override {
        text.Empty();
        if (kind != kValueIdArray) return false;
        static_cast<const CAdvDynamicArray*>(value.object)->FormatList(text);
        return true;
    }
    void AddUser(int32_t id, const char* first, const char* last) {
        auto* user = new CUser();
        user->m_recordId = id;
        user->FirstName.Assign(first);
        user->LastName.Assign(last);
        users.Add(user);
    }

    std::map<int32_t, std::unique_ptr<CFieldItemName>> priorities;
    CUserList users;
};

// Gives the fields values other than those a new CTask starts with, so that one lost on the way
// shows up. Item kind and done state are both 1 here; their order on the wire is checked by the
// next test.
void FillTask(CTask& task) {
    task.m_recordId = 30;
    task.m_doneState = kTaskOnHold;
    task.m_itemKind = kTaskOfDefect;
    task.m_priority = 12;
    task.m_text.Assign("Check the build");
    task.m_description.Assign("all of it");
    task.m_dueDate.SetDate(2027, 1, 31);
    task.m_date.SetDate(2026, 12, 14);
    task.m_dueVersion.Assign("2.1");
    task.m_creator = 7;
    task.m_findValue = 1;
    task.m_defect = 555;
    task.m_assignees.AppendValue(7);
    task.m_assignees.AppendValue(8);
}

TEST(TaskTest, RecordsRoundTripByteForByte) {
    struct Case {
        const char* name;
        std::function<void(CTask&)> fill;
    };
    // The due date of a new task is unset, so clearing the other date as well gives a record
    // without either.
    const std::vector<Case> cases = {
        {"new task", [](CTask&) {}},
        {"every field set", FillTask},
        {"no dates", [](CTask& t) { t.m_date.Clear(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTask original;
        c.fill(original);
        // The target is a new task, open and dated today, so reading has to replace these
        // defaults, also with an unset date.
        CTask copy;
        EXPECT_TRUE(RoundTrips(original, copy));
    }
}

TEST(TaskTest, KindAndStateTravelInTheOtherOrderButLandInTheirFields) {
    CTask task;
    task.m_itemKind = kTaskNotification;
    task.m_doneState = kTaskDone;
    task.m_dueVersion.Assign("v");
    const std::vector<uint8_t> body = ax::testing::WrittenBody(task);
    // After the 6 base bytes: item kind, then done state.
    EXPECT_EQ(body[6], 3);
    EXPECT_EQ(body[8], 3);
    // With both values at 3 the bytes cannot tell which came first. Kind 2 beside state 3 can.
    task.m_itemKind = kTaskReminder;
    const std::vector<uint8_t> reminder = ax::testing::WrittenBody(task);
    EXPECT_EQ(reminder[6], 2);
    // The next check starts at byte 22: 6 base bytes, 2 for the kind, 2 for the state, 4 for the
    // priority and 4 for the length of each of the two empty strings. The due version "v" then
    // takes a 4-byte length of 1 and one character.
    EXPECT_EQ(reminder[8], 3);
    // priority, two empty strings, then the due version before the dates
    EXPECT_EQ(std::vector<uint8_t>(reminder.begin() + 22, reminder.begin() + 27),
              (std::vector<uint8_t>{1, 0, 0, 0, 'v'}));

    std::unique_ptr<CItemToTrack> clone(task.Clone());
    auto* copy = dynamic_cast<CTask*>(clone.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->m_itemKind, kTaskReminder);
    EXPECT_EQ(copy->m_doneState, kTaskDone);
    EXPECT_TRUE(copy->IsTask());
}

TEST(TaskTest, NewTaskDefaults) {
    // Read today on both sides, so that a run across midnight passes too.
    const CNVDate before(1);
    CTask task;
    const CNVDate after(1);
    EXPECT_EQ(task.m_doneState, kTaskOpen);
    EXPECT_EQ(task.m_itemKind, 0);
    EXPECT_EQ(task.m_findValue, 3);
    EXPECT_FALSE(task.m_dueDate.IsSet());
    EXPECT_TRUE(task.m_date.Compare(before, true) == 0 || task.m_date.Compare(after, true) == 0);
    EXPECT_FALSE(task.GetAssignee().has_value());
    task.SetAssignee(4);
    // A second assignee is added by hand, so that the next SetAssignee has two to remove. If it
    // only appended or replaced the first, the count would not be 1.
    task.m_assignees.AppendValue(5);
    task.SetAssignee(9);
    EXPECT_EQ(task.m_assignees.GetCount(), 1);
    EXPECT_EQ(task.GetAssignee(), 9);
}

TEST(TaskTest, ValidateMessageFollowsTheItemKind) {
    struct Case {
        int16_t kind;
        const char* text;
        bool valid;
        const char* message;
    };
    const Case cases[] = {
        {kTaskReminder, "", false, "Please enter a short summary about this task."},
        {kTaskOfDefect, "", false, "Please enter a short summary about this task."},
        {kTaskNotification, "", false, "Please enter a short summary about this notification."},
        {kTaskNotification, "x", true, ""},
    };
    // Reminders and defect items share the "task" wording, and only the notification has its own.
    // A valid item leaves the message empty.
    for (const Case& c : cases) {
        CTask task;
        task.m_itemKind = c.kind;
        task.m_text.Assign(c.text);
        CAXString message;
        EXPECT_EQ(task.Validate(message), c.valid) << c.kind;
        EXPECT_STREQ(message.GetCString(), c.message);
    }
}

TEST(TaskTest, ImportCodes) {
    struct Case {
        const char* code;
        const char* text;
        int32_t result;
        // Reads the affected field back as a string, so that one loop can compare texts, numbers
        // and dates.
        std::function<std::string(const CTask&)> field;
        const char* want;
    };
    auto state = [](const CTask& t) { return std::to_string(t.m_doneState); };
    // Month and day come without leading zeros, so the import text "2027-03-04" is expected as
    // "2027-3-4".
    auto dueDay = [](const CTask& t) {
        return t.m_dueDate.IsSet()
                   ? std::to_string(t.m_dueDate.GetYear()) + "-" + std::to_string(t.m_dueDate.GetMonth()) +
                         "-" + std::to_string(t.m_dueDate.GetDay())
                   : std::string("unset");
    };
    const std::vector<Case> cases = {
        {"TODO", "Call back", 0, [](const CTask& t) { return std::string(t.m_text.GetCString()); },
         "Call back"},
        {"DESC", "", 3, [](const CTask& t) { return std::string(t.m_description.GetCString()); }, ""},
        {"BYVR", "3.0", 0, [](const CTask& t) { return std::string(t.m_dueVersion.GetCString()); }, "3.0"},
        {"DONE", "1", 0, state, "3"},
        {"DONE", "0", 0, state, "2"},
        {"DONE", "", 3, state, "2"},
        {"PRIO", "12", 0, [](const CTask& t) { return std::to_string(t.m_priority); }, "12"},
        {"BYDT", "2027-03-04", 0, dueDay, "2027-3-4"},
        {"BYDT", "not a date", 2, dueDay, "2026-1-2"},
        {"DATE", "", 3, [](const CTask& t) { return std::to_string(t.m_date.IsSet()); }, "1"},
        {"FNAM", "x", 1, state, "1"},
    };
    for (const Case& c : cases) {
        CTask task;
        // Starting on hold (1) makes each outcome visible: "1" must lead to 3, "0" and the empty
        // text to 2, and an unknown code must leave 1.
        task.m_doneState = kTaskOnHold;
        // A known due date shows that a text that does not parse leaves the old date in place.
        task.m_dueDate.SetDate(2026, 1, 2);
        EXPECT_EQ(task.SetFieldFromText(TaskTag(c.code), CAXString(c.text)), c.result) << c.code << " " << c.text;
        EXPECT_EQ(c.field(task), c.want) << c.code << " " << c.text;
    }
}

TEST(TaskTest, FieldValuesAndTexts) {
    CTask task;
    FillTask(task);
    struct Case {
        int32_t field;
        int32_t kind;
    };
    const Case cases[] = {{1, 12}, {2, 11}, {3, AXFourCC("prio")}, {4, 2}, {5, 25}, {6, 2}, {7, 25}, {8, 42}};
    for (const Case& c : cases) {
        AXFieldValue value;
        int32_t kind = -1;
        ASSERT_TRUE(task.GetFieldValue(c.field, value, kind, nullptr)) << c.field;
        EXPECT_EQ(kind, c.kind) << c.field;
        if (kind == kValueIdArray) {
            // The caller owns the array handed out for field 8, so it is taken over here before
            // the checks that could fail.
            std::unique_ptr<CAdvDynamicArray> copy(static_cast<CAdvDynamicArray*>(value.object));
            // The array has to be a separate object, as deleting the task's own member would be an
            // error.
            EXPECT_NE(copy.get(), &task.m_assignees);
            EXPECT_EQ(copy->GetCount(), 2);
        }
    }
    AXFieldValue value;
    int32_t kind = -1;
    EXPECT_FALSE(task.GetFieldValue(9, value, kind, nullptr));

    TaskLookup lookup;
    CAXString text;
    // The copy handed to the lookup is freed (the leak check would see it).
    EXPECT_TRUE(task.FormatFieldText(kTaskFieldAssignees, text, &lookup));
    EXPECT_STREQ(text.GetCString(), "7,8");
    // GetFieldValue worked without a lookup above, but formatting needs one and reports false.
    EXPECT_FALSE(task.FormatFieldText(kTaskFieldAssignees, text, nullptr));

    // FillTask left the item on hold. An arbitrary tab number must reopen it all the same.
    task.ClearTabCheckBoxes(77);
    EXPECT_EQ(task.m_doneState, kTaskOpen);
}

// Makes a task on the heap that the caller must hand to a list or a smart pointer. Assignee 0
// stands for none and leaves the array empty.
CTask* Task(int32_t id, int16_t kind, const char* text, int32_t priority = 0, int32_t assignee = 0) {
    auto* task = new CTask();
    task->m_recordId = id;
    task->m_itemKind = kind;
    task->m_text.Assign(text);
    task->m_priority = priority;
    if (assignee != 0) task->SetAssignee(assignee);
    return task;
}

std::vector<int32_t> Ids(const CTaskList& list) {
    std::vector<int32_t> ids;
    // List positions run from 1 up to and including the count.
    for (int32_t i = 1; i <= list.GetCount(); ++i) ids.push_back(list.GetTask(i)->m_recordId);
    return ids;
}

TEST(TaskListTest, SortedByKindKeepsTheOrderWithinAKind) {
    CTaskList list;
    EXPECT_EQ(list.m_primaryField, kTaskFieldKind);
    list.Add(Task(1, kTaskReminder, "b"));
    list.Add(Task(2, kTaskOfDefect, "z"));
    list.Add(Task(3, kTaskReminder, "a"));
    list.Add(Task(4, kTaskOfDefect, "y"));
    // No call to Sort is needed, as Add puts each item in its place. Items 2 and 4 have kind 1,
    // items 1 and 3 kind 2, and each pair keeps its order of arrival although the texts would
    // reverse it.
    EXPECT_EQ(Ids(list), (std::vector<int32_t>{2, 4, 1, 3}));

    list.m_primaryDirection = CItemToTrackList::kDescending;
    list.Sort();
    EXPECT_EQ(Ids(list).front(), 1);

    CTaskList copy;
    EXPECT_TRUE(RoundTrips(list, copy));
    std::unique_ptr<CItemToTrackList> empty(list.CreateEmptyList());
    EXPECT_NE(dynamic_cast<CTaskList*>(empty.get()), nullptr);
}

TEST(TaskListTest, TiesFallToTheSecondaryFieldOrToTheKind) {
    CTaskList list;
    // Set before the first Add, because adding already sorts. Both tasks are open, so this field
    // ties and the kind decides: 1 for task 2, 2 for task 1.
    list.m_primaryField = kTaskFieldState;
    list.Add(Task(1, kTaskReminder, "b"));
    list.Add(Task(2, kTaskOfDefect, "c"));
    EXPECT_EQ(Ids(list), (std::vector<int32_t>{2, 1}));
    list.m_secondaryField = kTaskFieldText;
    list.m_secondaryDirection = CItemToTrackList::kDescending;
    list.Sort();
    // Descending by text puts "c" before "b", which is the same order as the fallback by kind. The
    // ascending run below is the one that tells them apart.
    EXPECT_EQ(Ids(list), (std::vector<int32_t>{2, 1}));
    list.m_secondaryDirection = CItemToTrackList::kAscending;
    list.Sort();
    EXPECT_EQ(Ids(list), (std::vector<int32_t>{1, 2}));
}

TEST(TaskListTest, PriorityAndAssigneeOrderComeFromTheLookup) {
    TaskLookup lookup;
    CTaskList list;
    // These tasks are compared but not added to the list, so the smart pointers keep ownership.
    std::unique_ptr<CTask> high(Task(1, 2, "h", 10, 2));
    std::unique_ptr<CTask> low(Task(2, 2, "l", 11, 1));
    std::unique_ptr<CTask> medium(Task(3, 2, "m", 12));
    EXPECT_EQ(list.CompareByField(kTaskFieldPriority, low.get(), high.get()), 0);
    list.SetLookup(&lookup);
    // Low has place 3 and Medium place 2, so the result is 1 although id 11 is below 12.
    EXPECT_EQ(list.CompareByField(kTaskFieldPriority, low.get(), medium.get()), 1);
    EXPECT_EQ(list.CompareByField(kTaskFieldPriority, high.get(), medium.get()), -1);

    // Zoe Adams (1) and Amy Young (2): first-last, then last-first; no assignee first.
    EXPECT_EQ(list.CompareByField(kTaskFieldAssignees, low.get(), high.get()), 1);
    // Switches the names to last-first: "Adams" now comes before "Young", where "Zoe" came after
    // "Amy", so the sign turns.
    lookup.m_nameOrder = 1;
    EXPECT_EQ(list.CompareByField(kTaskFieldAssignees, low.get(), high.get()), -1);
    EXPECT_EQ(list.CompareByField(kTaskFieldAssignees, medium.get(), low.get()), -1);

    high->m_dueDate.SetDate(2027, 1, 1);
    // Only one of the two has a due date, and the item without one sorts first.
    EXPECT_EQ(list.CompareByField(kTaskFieldDueDate, high.get(), low.get()), 1);
    EXPECT_EQ(list.CompareByField(CItemToTrackList::kSortByRecordId, high.get(), low.get()), -1);
    // An unknown field number counts as a tie, not as an error.
    EXPECT_EQ(list.CompareByField(99, high.get(), low.get()), 0);
}

}  // namespace
