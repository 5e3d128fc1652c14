/*
 * Checks how field configuration records behave once they sit in their lists: numbering, moving,
 * sorting, lookup, copying, value lists under edit, parent and child relations, rights and field
 * security. Define and Relate put a record into a list and hand back the list's own entry, so a
 * test can go on changing it in place. Positions and Fields turn a list into a vector, which lets
 * one comparison cover a whole order. EditListTest does the same for a value list being edited,
 * whose deleted entries stay in the list and name a replacement by its order.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/values/ax_dropdown.h"
#include "model/field_definition.h"
#include "model/field_display_name.h"
#include "model/field_item_name.h"
#include "model/field_security.h"
#include "model/lookup.h"
#include "model/record_kinds.h"
#include "model/relational_field.h"
#include "model/session_rights.h"

namespace {


// The label is passed both as name and as long label, so that either lookup can find the field.
// The pointer returned is the list's own entry: a change made through it shows in the list.
CAXFieldDefinition* Define(CAXFieldDefinitionList& list, int16_t field, int32_t position, const char* label,
                           int32_t owner = 0) {
    const int32_t index = list.AddDefinition(kRecordKindDefect, owner, field, "", 0, label, label, "",
                                             kFieldTypeEditBox, 0, 1, 0, 1, -4, 0, position, 1);
    // AddDefinition answers with the index that GetDefinition takes, so the two calls fit together
    // without a search.
    return list.GetDefinition(index);
}

std::vector<int32_t> Positions(const CAXFieldDefinitionList& list) {
    std::vector<int32_t> positions;
    // List indexes run from 1 to GetCount inclusive, not from 0. The result is in list order,
    // which need not be the order of the positions.
    for (int32_t i = 1; i <= list.GetCount(); ++i) positions.push_back(list.GetDefinition(i)->m_Position);
    return positions;
}

std::vector<int32_t> Fields(const CAXFieldDefinitionList& list) {
    std::vector<int32_t> fields;
    for (int32_t i = 1; i <= list.GetCount(); ++i) fields.push_back(list.GetDefinition(i)->m_FieldID);
    return fields;
}

// A number may not be handed out twice, even when the field that had it is deleted. The argument
// is the lowest number the caller will accept.
TEST(FieldConfigOpsTest, TheNextCustomFieldNumberPassesEveryNumberInUse) {
    CAXFieldDefinitionList list;
    Define(list, 5, 0, "Priority");
    // Field 5 is a standard field and does not count, so the first custom number comes out.
    EXPECT_EQ(list.NextCustomFieldNumber(0), 301);
    Define(list, 305, 1, "Cost")->SetDeleted(true);  // deleted fields keep their number
    Define(list, 302, 2, "Area");
    EXPECT_EQ(list.NextCustomFieldNumber(0), 306);
    // 310 already lies above 305, the highest number in use, and is returned as it is.
    EXPECT_EQ(list.NextCustomFieldNumber(310), 310);
    // 303 itself is free, yet the answer lies past the highest number in use: 305 + 1 = 306. Gaps
    // are not filled.
    EXPECT_EQ(list.NextCustomFieldNumber(303), 306);
    // Only 302 is counted: 305 is deleted and 5 is no custom field.
    EXPECT_EQ(list.CountAllCustomFields(), 1);
}

// A move changes position numbers and leaves the entries where they are in the list. From 2 to 5,
// the fields at 3, 4 and 5 each step down by one; from 5 to 2, those at 2, 3 and 4 each step up.
// Moving to the same place changes nothing.
TEST(FieldConfigOpsTest, MovingAFieldClosesTheGapItLeaves) {
    struct Case {
        int32_t from;
        int32_t to;
        std::vector<int32_t> expected;
    } cases[] = {
        {2, 5, {1, 5, 2, 3, 4, 6}},
        {5, 2, {1, 3, 4, 5, 2, 6}},
        {3, 3, {1, 2, 3, 4, 5, 6}},
    };
    for (const Case& c : cases) {
        CAXFieldDefinitionList list;
        for (int32_t p = 1; p <= 6; ++p) Define(list, static_cast<int16_t>(300 + p), p, "f");
        CAXFieldDefinition* moved = list.GetDefinition(c.from);
        // The new position has to be in the definition before the call, because MoveToPosition is
        // told only the old one.
        moved->m_Position = c.to;
        list.MoveToPosition(moved, c.from);
        EXPECT_EQ(Positions(list), c.expected) << c.from << " to " << c.to;
    }
}

// Standard fields come first by label, an empty label ahead of the rest. Custom fields without an
// owner follow, then those with one, grouped by owner: 3 before 9. Within owner 3, field 303
// precedes 304 although "Hours" sorts before "Who", so labels do not order that part.
TEST(FieldConfigOpsTest, ColumnHeadingsListStandardFieldsByLabelThenCustomThenEventFields) {
    CAXFieldDefinitionList list;
    Define(list, 302, 2, "Zeta");
    Define(list, 7, 0, "summary");
    Define(list, 301, 1, "Alpha");
    Define(list, 305, 1, "Notes", 9);
    Define(list, 4, 0, "Priority");
    Define(list, 304, 2, "Hours", 3);
    Define(list, 9, 0, "");
    Define(list, 303, 1, "Who", 3);
    list.SortForColumnHeadings(true);
    EXPECT_EQ(Fields(list), (std::vector<int32_t>{9, 4, 7, 301, 302, 303, 304, 305}));
    // False gives the exact reverse of the whole order, groups included.
    list.SortForColumnHeadings(false);
    EXPECT_EQ(Fields(list), (std::vector<int32_t>{305, 304, 303, 302, 301, 7, 4, 9}));
}

// FindByName takes no owner and returns the first match, here 301. FindByLongLabel takes one,
// which is how it tells the two "Cost" fields apart. Both compare case, and the record kind has to
// match as well.
TEST(FieldConfigOpsTest, DefinitionsAreFoundByExactNameOrLabel) {
    CAXFieldDefinitionList list;
    Define(list, 301, 1, "Cost");
    Define(list, 302, 1, "Cost", 4);
    EXPECT_EQ(list.FindByName(kRecordKindDefect, CAXString("Cost"))->m_FieldID, 301);
    EXPECT_EQ(list.FindByName(kRecordKindDefect, CAXString("cost")), nullptr);
    EXPECT_EQ(list.FindByLongLabel(kRecordKindDefect, 4, CAXString("Cost"))->m_FieldID, 302);
    EXPECT_EQ(list.FindByLongLabel(AXFourCC("task"), 0, CAXString("Cost")), nullptr);
}

// The flags are set to the opposite of what Reset leaves, so a copy that lost them on the way
// would show it.
TEST(FieldConfigOpsTest, AnEditCopyKeepsTheValuesAndTheEditFlags) {
    CAXFieldDefinitionEditObj edit;
    edit.m_FieldID = 303;
    edit.m_FieldType = kFieldTypePopup;
    edit.m_ShortName = "Area";
    edit.m_usedInReports = 1;
    edit.m_labelsFixed = 0;
    edit.CreateValueList()->AddNewValue(CAXString("North"), 1, 40);
    std::unique_ptr<CAXFieldDefinitionEditObj> copy(edit.Clone());
    EXPECT_EQ(copy->m_FieldID, 303);
    EXPECT_EQ(copy->m_usedInReports, 1);
    EXPECT_EQ(copy->m_labelsFixed, 0);
    ASSERT_NE(copy->GetEditValueList(), nullptr);
    ASSERT_EQ(copy->m_valueList->GetCount(), 1);
    // Each object frees the list it owns, so the copy needs a list of its own; a shared one would
    // be freed twice.
    EXPECT_NE(copy->m_valueList, edit.m_valueList);
    EXPECT_EQ(copy->m_valueList->GetName(1)->m_recordId, 40);
}

// The two flags put "<Do Not Change>" and "<not set>" in front of the values, which moves "High"
// from place 2 to place 4. The default is matched by record id (12), not by order.
TEST(FieldConfigOpsTest, ValueChoicesSelectTheDefault) {
    CAXFieldDefinition definition;
    definition.m_FieldType = kFieldTypePopup;
    definition.CreateValueList();
    definition.m_valueList->AddNewValue(CAXString("Low"), 1, 11);
    definition.m_valueList->AddNewValue(CAXString("High"), 2, 12);
    definition.m_DefaultVal = 12;
    CAXDropdownData choices;
    definition.FillValueChoices(choices, true, true);
    ASSERT_EQ(choices.GetCount(), 4);
    int32_t id = 0;
    CAXString text;
    ASSERT_TRUE(choices.GetAt(1, &id, &text));
    EXPECT_EQ(id, -1);
    EXPECT_STREQ(text.GetCString(), "<Do Not Change>");
    ASSERT_TRUE(choices.GetAt(2, &id, &text));
    EXPECT_STREQ(text.GetCString(), "<not set>");
    EXPECT_EQ(choices.GetSelectedIndex(), 4);
    definition.m_DefaultVal = 99;
    // The same object is filled again and ends with 2 choices, so filling replaces what was there.
    // No value has the id 99, which leaves the selection at -1.
    definition.FillValueChoices(choices, false, false);
    EXPECT_EQ(choices.GetCount(), 2);
    EXPECT_EQ(choices.GetSelectedIndex(), -1);
}

// A value list being edited, made of (text, deleted, replacement) entries in order 1, 2, ...
class EditListTest : public ::testing::Test {
protected:
    // Orders are given out from 1 in the sequence listed. The id -1 marks a value as not yet
    // stored, which HasNewValue looks for. For a deleted value the third entry is the order of the
    // value that replaces it, or kNoReplacement.
    void Fill(std::initializer_list<std::tuple<const char*, bool, int32_t>> values) {
        int16_t order = 0;
        for (const auto& [text, deleted, replacement] : values) {
            auto* value =
                static_cast<CFieldItemNameEditObj*>(list_.AddNewValue(CAXString(text), ++order, -1));
            value->SetDeleted(deleted);
            value->m_value = replacement;
        }
    }
    CFieldItemNameEditObj* At(int32_t index) {
        return static_cast<CFieldItemNameEditObj*>(list_.GetName(index));
    }
    std::vector<std::string> Texts() {
        std::vector<std::string> texts;
        for (int32_t i = 1; i <= list_.GetCount(); ++i) texts.push_back(At(i)->m_Descriptor.GetCString());
        return texts;
    }

    // GoogleTest builds a new fixture for each test, so the list starts empty every time.
    CFieldItemNameEditObjList list_{AXFourCC("prio"), 0};
};

// Deleted values take no number, so a, c and d become 1, 2 and 3. The replacement of b said 4,
// meaning d, and has to become 3; left alone, it would point at no remaining value.
TEST_F(EditListTest, RenumberingFollowsEachReplacementToItsValuesNewOrder) {
    Fill({{"a", false, 0}, {"b", true, 4}, {"c", false, 0}, {"d", false, 0}, {"e", true, kNoReplacement}});
    list_.Renumber();
    EXPECT_EQ(At(1)->m_FieldOrder, 1);
    EXPECT_EQ(At(3)->m_FieldOrder, 2);
    EXPECT_EQ(At(4)->m_FieldOrder, 3);
    EXPECT_EQ(At(2)->m_value, 3) << "the former fourth value is now third";
    EXPECT_EQ(At(5)->m_value, kNoReplacement);
    int32_t index = 0;
    // The order and the index differ once something is deleted: order 3 sits at index 4.
    EXPECT_EQ(list_.FindByOrder(3, &index), At(4));
    EXPECT_EQ(index, 4);
    // Replacements that point at order 3 are sent to order 1 instead, which is needed when the
    // value they name goes away itself.
    list_.RedirectReplacements(3, 1);
    EXPECT_EQ(At(2)->m_value, 1);
}

// The second argument names the value being edited, so that keeping its own text is no duplicate.
TEST_F(EditListTest, DuplicatesIgnoreDeletedValuesTheValueItselfAndNothingElse) {
    Fill({{"Red", false, 0}, {"Blue", true, kNoReplacement}, {"Green", false, 0}});
    EXPECT_TRUE(list_.HasDuplicateText(CAXString("Red"), 3));
    EXPECT_FALSE(list_.HasDuplicateText(CAXString("Red"), 1)) << "the value being edited";
    EXPECT_FALSE(list_.HasDuplicateText(CAXString("red"), 3)) << "case counts";
    EXPECT_FALSE(list_.HasDuplicateText(CAXString("Blue"), 1)) << "deleted values";
    EXPECT_TRUE(list_.HasNewValue());
    // Fill gave each value the id -1; once real ids are set, nothing counts as new.
    for (int32_t i = 1; i <= list_.GetCount(); ++i) At(i)->m_recordId = i;
    EXPECT_FALSE(list_.HasNewValue());
}

// Deleted values are sorted along with the rest but still get no number, so pear stands at index 4
// with order 3. The replacement of Apple follows it from 1 to 3. An argument of 1 sorts upwards, 0
// downwards.
TEST_F(EditListTest, SortingByTextRenumbersAndKeepsReplacementsPointingAtTheirValues) {
    Fill({{"pear", false, 0}, {"", false, 0}, {"Apple", true, 1}, {"fig", false, 0}});
    list_.SortByText(1);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"", "Apple", "fig", "pear"}));
    EXPECT_EQ(At(4)->m_FieldOrder, 3);
    EXPECT_EQ(At(2)->m_value, 3) << "still the pear";
    list_.SortByText(0);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"pear", "fig", "Apple", ""}));
}

CRelationalFieldRecord* Relate(CRelationalFieldRecordList& list, int32_t parent, int32_t child) {
    auto* record = new CRelationalFieldRecord();
    record->m_parentFieldId = parent;
    record->m_childFieldId = child;
    list.AddRecord(record);
    return record;
}

// Field 3 has two children but is listed once. Field 24 is a parent and also a child of 3, so it
// is no root, and 33 appears only in a deleted relation, which does not count. An empty list
// yields null, not an empty array, and the caller frees the array.
TEST(FieldConfigOpsTest, OnlyParentsThatAreNoOnesChildAreRoots) {
    CRelationalFieldRecordList list;
    EXPECT_EQ(list.GetRootParentFields(), nullptr);
    Relate(list, 3, 24);
    Relate(list, 24, 301);
    Relate(list, 3, 5);
    Relate(list, 33, 4)->SetDeleted(true);
    std::unique_ptr<CAdvDynamicArray> roots(list.GetRootParentFields());
    ASSERT_NE(roots, nullptr);
    ASSERT_EQ(roots->GetCount(), 1);
    EXPECT_EQ(roots->GetValueAt(1), 3);

    std::unique_ptr<CRelationalFieldRecordList> copy(list.Clone());
    // The deleted relation is copied too, hence 4.
    ASSERT_EQ(copy->GetCount(), 4);
    EXPECT_EQ(copy->GetRecord(2)->m_childFieldId, 301);
    copy->DeleteAt(1);
    // An index past the end is ignored: of 4 records only the first deletion takes one away. The
    // source list keeps its own 4.
    copy->DeleteAt(9);
    EXPECT_EQ(copy->GetCount(), 3);
    EXPECT_EQ(list.GetCount(), 4);
}

// The rule made for 8 is kept and not made again, so adding rules for 7 and 8 gives three: 8, 7
// and one for the parent value 0. Rules stay in the order in which they were made.
TEST(FieldConfigOpsTest, EveryParentValueGetsARuleAndNewChildValuesJoinEveryRule) {
    CRelationalFieldRecord record;
    CFieldItemNameList parents(AXFourCC("prod"), 0);
    parents.AddNewValue(CAXString("A"), 1, 7);
    parents.AddNewValue(CAXString("B"), 2, 8);
    ASSERT_TRUE(record.EnsureRuleForParentValue(8));
    ASSERT_TRUE(record.EnsureRulesForParentValues(&parents));
    ASSERT_EQ(record.GetRuleCount(), 3);
    EXPECT_EQ(record.GetRule(1)->m_parentValueId, 8);
    EXPECT_EQ(record.GetRule(2)->m_parentValueId, 7);
    EXPECT_EQ(record.GetRule(3)->m_parentValueId, 0);
    ASSERT_TRUE(record.AllowChildValueEverywhere(55));
    for (int32_t i = 1; i <= 3; ++i) EXPECT_TRUE(record.GetRule(i)->Contains(55));
    std::unique_ptr<CRelationalFieldRecord> copy(record.Clone());
    EXPECT_EQ(copy->GetRuleCount(), 3);
}

// The two directions have to agree for each pair. Both return 0 when there is no match.
TEST(FieldConfigOpsTest, PickListsAndLabelsMapToTheirFields) {
    const std::pair<int32_t, int32_t> lists[] = {
        {AXFourCC("prod"), 3},  {AXFourCC("type"), 4},  {AXFourCC("prio"), 5},
        {AXFourCC("rpro"), 11}, {AXFourCC("vrsn"), 12}, {AXFourCC("scfg"), 13},
        {AXFourCC("comp"), 24}, {AXFourCC("sevr"), 33}, {AXFourCC("usta"), 43}};
    for (const auto& [code, field] : lists) {
        EXPECT_EQ(PickListCodeToField(code), field) << field;
        EXPECT_EQ(FieldToPickListCode(field), code) << field;
    }
    EXPECT_EQ(PickListCodeToField(AXFourCC("stat")), 0);
    EXPECT_EQ(FieldToPickListCode(6), 0);

    // -7 is a value that no successful call gives, so finding it again proves that a failed call
    // leaves the argument alone.
    int32_t field = -7;
    EXPECT_TRUE(DisplayNameToField(26009, field));
    EXPECT_EQ(field, 43);
    EXPECT_TRUE(DisplayNameToField(26027, field));
    EXPECT_EQ(field, 64);
    field = -7;
    EXPECT_FALSE(DisplayNameToField(26020, field));
    EXPECT_FALSE(DisplayNameToField(26022, field));
    EXPECT_EQ(field, -7);
}

// Restricting removes rights outside the kept set, such as 1, and grants none: 29 was denied
// before and stays denied, while 30 and 111 stay granted.
TEST(FieldConfigOpsTest, ASessionKindKeepsOnlyTheListedRights) {
    CSecurity rights;
    CAdvDynamicArray denied(4);
    denied.AppendValue(29);
    rights.SetDeniedRights(&denied);
    rights.RestrictToListedRights();
    EXPECT_TRUE(rights.HasRight(30));
    EXPECT_FALSE(rights.HasRight(29)) << "a listed right keeps its state";
    EXPECT_FALSE(rights.HasRight(1));
    EXPECT_TRUE(rights.HasRight(111));

    CAdvDynamicArray extra(4);
    // This stale entry must be gone after the call: the count of 2 shows that the array is emptied
    // before it is filled.
    extra.AppendValue(99);
    rights.GetDeniedExtraRights(&extra);
    EXPECT_EQ(extra.GetCount(), 2) << "both directory rights start denied";
    CAdvDynamicArray none(4);
    none.AppendValue(2);
    // Setting the denied rights replaces the earlier set, so only 2 remains denied.
    rights.SetDeniedExtraRights(&none);
    rights.GetDeniedExtraRights(&extra);
    ASSERT_EQ(extra.GetCount(), 1);
    EXPECT_EQ(extra.GetValueAt(1), 2);
}

TEST(FieldConfigOpsTest, FieldSecurityAndDisplayNamesCopyWhole) {
    CFieldSecurityList security;
    security.SetFieldSecurity(5, kFieldSecurityEdit, kFieldHidden);
    std::unique_ptr<CFieldSecurityList> copy(security.Clone());
    EXPECT_EQ(copy->GetFieldSecurity(5, kFieldSecurityEdit), kFieldHidden);
    CFieldSecurityList target;
    target.SetFieldSecurity(9, kFieldSecurityAdd, kFieldReadOnly);
    // CopyFrom replaces and does not merge: the entry for field 9 is gone, and a field without an
    // entry reads as kFieldReadWrite. A null source empties the list.
    target.CopyFrom(&security);
    EXPECT_EQ(target.GetCount(), 1);
    EXPECT_EQ(target.GetFieldSecurity(9, kFieldSecurityAdd), kFieldReadWrite);
    target.CopyFrom(nullptr);
    EXPECT_EQ(target.GetCount(), 0);

    CFieldDisplayNameList names;
    names.Add(new CFieldDisplayName(26008, "Kind"));
    std::unique_ptr<CFieldDisplayNameList> namesCopy(names.Clone());
    ASSERT_NE(namesCopy->FindText(26008), nullptr);
    EXPECT_STREQ(namesCopy->FindText(26008)->GetCString(), "Kind");

    CAXLookup lookup;
    CAXDropdownData levels;
    lookup.FillSecurityLevelChoices(levels);
    CAXString text;
    int32_t id = -1;
    ASSERT_EQ(levels.GetCount(), 3);
    ASSERT_TRUE(levels.GetAt(3, &id, &text));
    // Ids start one below the place in the list, so the third choice has the id 2.
    EXPECT_EQ(id, 2);
    EXPECT_STREQ(text.GetCString(), "Hidden");
}

}  // namespace
