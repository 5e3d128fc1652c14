/*
 * Tests the small model operations on real lists, templates, filters and records, without a
 * server. Many cases set public members directly to reach a starting state, call one operation,
 * and then check the outcome together with what must stay untouched. Pointer comparisons tell
 * shared items from copied ones. Records made with new and added to a list are left to that list,
 * whereas clones and shallow copies are held in a unique_ptr by the test.
 */
#include <gtest/gtest.h>

#include <memory>

#include "model/column_attributes.h"
#include "model/email_template.h"
#include "model/field_definition.h"
#include "model/field_item_name.h"
#include "model/filter.h"
#include "model/record_list.h"
#include "model/task.h"
#include "model/test_config.h"

namespace {

TEST(SmallServerOpsTest, AnOrderNumberMarksTheRecordChangedOnlyWhenItDiffers) {
    COrderedItemWithDBRecordID item;
    // Written directly, because SetOrderNumber would already mark the item changed.
    item.m_order = 3;
    item.SetOrderNumber(3);
    EXPECT_FALSE(item.IsChanged());
    item.SetOrderNumber(4);
    EXPECT_TRUE(item.IsChanged());
    EXPECT_EQ(item.m_order, 4);
}

TEST(SmallServerOpsTest, AShallowCopySharesTheItemsInOrderWithoutOwningThem) {
    CTaskList tasks;
    tasks.m_primaryField = CItemToTrackList::kSortByRecordId;
    tasks.m_primaryDirection = CItemToTrackList::kDescending;
    // The ids are deliberately out of order: the copy takes over the sort settings but keeps the
    // sequence 7, 3, 9 without sorting.
    for (int32_t id : {7, 3, 9}) {
        auto* task = new CTask();
        task->m_recordId = id;
        tasks.AppendItem(&task);
    }
    std::unique_ptr<CItemToTrackList> copy(tasks.ShallowCopy());
    ASSERT_NE(copy, nullptr);
    // The copy has the list type of its source, although ShallowCopy returns the base type.
    EXPECT_NE(dynamic_cast<CTaskList*>(copy.get()), nullptr);
    EXPECT_EQ(copy->m_ownsItems, 0);
    EXPECT_EQ(copy->m_primaryField, CItemToTrackList::kSortByRecordId);
    EXPECT_EQ(copy->m_primaryDirection, CItemToTrackList::kDescending);
    ASSERT_EQ(copy->GetCount(), 3);
    // Equal pointers show that the items are shared, not cloned.
    for (int32_t i = 1; i <= 3; ++i) EXPECT_EQ(copy->GetItem(i), tasks.GetItem(i));
    copy.reset();  // deleting the copy leaves the items alone (ASan would see otherwise)
    // Reads an item through the source after the copy is gone.
    EXPECT_EQ(tasks.GetItem(2)->m_recordId, 3);
}

TEST(SmallServerOpsTest, TemplatesThatNamedADroppedGroupAreCountedAndForgetIt) {
    CEmailTemplateList templates;
    // Up to two group ids for each template; 0 fills an empty place and is not added.
    const int32_t groups[][2] = {{4, 5}, {6, 0}, {4, 0}, {4, 0}};
    for (const auto& pair : groups) {
        auto* entry = new CEmailTemplate();
        for (int32_t group : pair)
            if (group != 0) entry->AddId(group);
        templates.AddItem(entry);
    }
    // The fourth template also names group 4, so the count of 2 comes from the first and third
    // alone.
    static_cast<CEmailTemplateBase*>(templates.GetItem(4))->SetDeleted(true);
    EXPECT_EQ(templates.CountItemsReferencing(4), 2) << "the deleted template is not counted";
    EXPECT_FALSE(templates.GetTemplate(1)->HasId(4));
    EXPECT_TRUE(templates.GetTemplate(1)->HasId(5));
    // The first call removed the references it counted, so nothing is left to find.
    EXPECT_EQ(templates.CountItemsReferencing(4), 0);
}

TEST(SmallServerOpsTest, AValueResetsToTheStateBeforeARowIsRead) {
    CFieldItemName item(12, "High", 3);
    // Set beforehand so that the reset has a deletion mark to clear as well as an id, a text and
    // an order.
    item.SetDeleted(true);
    item.Reset();
    EXPECT_EQ(item.m_recordId, -1);
    EXPECT_FALSE(item.IsDeleted());
    EXPECT_TRUE(item.m_Descriptor.IsEmpty());
    EXPECT_EQ(item.m_FieldOrder, 0);
}

TEST(SmallServerOpsTest, OnlyAnEditableValueListIsHandedOutForEditing) {
    // Three situations: a list of the plain type and no list at all both give null, and only the
    // list made by the edit object is handed out.
    CAXFieldDefinition plain;
    plain.CreateValueList();
    EXPECT_EQ(plain.GetEditValueList(), nullptr);
    CAXFieldDefinitionEditObj edited;
    edited.CreateValueList();
    EXPECT_NE(edited.GetEditValueList(), nullptr);
    CAXFieldDefinition none;
    EXPECT_EQ(none.GetEditValueList(), nullptr);
}

TEST(SmallServerOpsTest, ColumnsAreAddedOnceAndCopiedWhole) {
    CAXRecordList list;
    list.AddColumnIfAbsent(4, 1);
    list.AddColumnIfAbsent(4, 2);
    list.AddColumnIfAbsent(5, 2);
    ASSERT_EQ(list.GetColumnCount(), 2);
    // Still the kind of the first call; the second call for code 4 changed nothing.
    EXPECT_EQ(list.GetColumnType(1), 1);

    CColumnAttributeList source;
    source.AddColumn(2, 40);
    source.AddColumn(9, 80);
    CColumnAttributeList target;
    // Filled beforehand to show that copying replaces the old columns and does not append to them:
    // column 7 is gone at the end.
    target.AddColumn(7, 10);
    target.CopyFrom(source);
    ASSERT_EQ(target.GetCount(), 2);
    EXPECT_EQ(target.GetColumn(2)->m_column, 9);
    EXPECT_EQ(target.GetColumn(2)->m_width, 80);
    // Different pointers: the target has entries of its own, so changing one list leaves the other
    // alone.
    EXPECT_NE(target.GetColumn(1), source.GetColumn(1));
    EXPECT_TRUE(target.ContainsColumn(9));
    EXPECT_FALSE(target.ContainsColumn(7));
}

TEST(SmallServerOpsTest, ARowIsReplacedInItsPlace) {
    CDefectFilter filter;
    for (int16_t opens : {1, 2, 3}) {
        auto* row = new FilterRow();
        row->m_openCount = opens;
        // One past the last row appends, which gives the rows 1, 2, 3 in that order.
        filter.InsertRow(filter.GetRowCount() + 1, row);
    }
    auto* replacement = new FilterRow();
    replacement->m_openCount = 9;
    filter.ReplaceRowAt(2, replacement);
    ASSERT_EQ(filter.GetRowCount(), 3);
    EXPECT_EQ(filter.GetRow(1)->m_openCount, 1);
    // The filter holds the very row passed in, and its neighbours keep their places.
    EXPECT_EQ(filter.GetRow(2), replacement);
    EXPECT_EQ(filter.GetRow(3)->m_openCount, 3);
}

TEST(SmallServerOpsTest, ListVisibleFieldsDecideWhetherTheBriefListChanged) {
    CDefectFilter a;
    a.m_recordId = 4;
    a.m_name = "Open";
    a.m_owner = 2;
    std::unique_ptr<CItemToTrack> copy(a.Clone());
    auto* b = static_cast<CDefectFilter*>(copy.get());
    // An unchanged clone must compare equal first; otherwise the differences below would prove
    // nothing.
    EXPECT_FALSE(a.DiffersInListFields(*b));
    b->m_description = "other text";
    EXPECT_FALSE(a.DiffersInListFields(*b)) << "the description is not shown in lists";
    // Each entry changes a single field. The lambdas capture nothing, so they convert to plain
    // function pointers.
    struct {
        const char* what;
        void (*change)(CFilterBase&);
    } cases[] = {
        {"name case", [](CFilterBase& f) { f.m_name = "open"; }},
        {"owner", [](CFilterBase& f) { f.m_owner = 3; }},
        {"access", [](CFilterBase& f) { f.m_accessStatus = kFilterPrivate; }},
        {"record id", [](CFilterBase& f) { f.m_recordId = 5; }},
    };
    for (const auto& c : cases) {
        // A new clone for each entry, so that a reported difference can come only from that
        // entry's field.
        std::unique_ptr<CItemToTrack> changed(a.Clone());
        c.change(*static_cast<CFilterBase*>(changed.get()));
        EXPECT_TRUE(a.DiffersInListFields(*static_cast<CFilterBase*>(changed.get()))) << c.what;
    }

    CSystem first;
    first.m_name = "Lab PC";
    std::unique_ptr<CItemToTrack> second(first.Clone());
    // Not among the compared fields, unlike the name, where a change of case alone is enough.
    static_cast<CSystem*>(second.get())->m_ram = "64";
    EXPECT_FALSE(first.DiffersInListFields(*static_cast<CSystem*>(second.get())));
    static_cast<CSystem*>(second.get())->m_name = "Lab pc";
    EXPECT_TRUE(first.DiffersInListFields(*static_cast<CSystem*>(second.get())));

    // Cloning also has to work on the base type itself, not only on CSystem.
    CSystemBase brief;
    brief.m_recordId = 8;
    brief.m_name = "Brief";
    std::unique_ptr<CItemToTrack> briefCopy(brief.Clone());
    EXPECT_EQ(static_cast<CSystemBase*>(briefCopy.get())->m_name.GetCString(), std::string("Brief"));
    EXPECT_EQ(briefCopy->m_recordId, 8);
}

TEST(SmallServerOpsTest, ADeletedRecordNeverMatchesAReport) {
    CDefectFilter everything;  // no rows: every record passes
    CTask task;
    // The record passes while it is not deleted, so the refusal after SetDeleted can be due only
    // to the deletion mark.
    EXPECT_TRUE(ReportRecordMatches(&task, &everything, 1, nullptr));
    task.SetDeleted(true);
    EXPECT_FALSE(ReportRecordMatches(&task, &everything, 1, nullptr));
    EXPECT_FALSE(ReportRecordMatches(nullptr, &everything, 1, nullptr));
}

}  // namespace
