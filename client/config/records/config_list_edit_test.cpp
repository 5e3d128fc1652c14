/*
 * Checks that positions and the references from deleted values to their replacements stay
 * consistent while values and custom field definitions are deleted, swapped, sorted and added.
 * Small fixtures build a list in memory; the tests call the editing functions on it directly and
 * look at names, orders and m_value. Until ReplacementsToRecordIds runs, m_value holds an order
 * that can shift with an edit, so several tests convert it at the end to see which value was
 * really meant. Rows are numbered afresh after an edit, so tests hold pointers to the values they
 * check later.
 */
#include "client/config/records/config_list_edit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/field_definition.h"
#include "model/field_item_name.h"
#include "model/record_kinds.h"

namespace ax::client {
namespace {

// A stored value list: names in order 1..n, record ids 101, 102, ...
struct ValueListFixture {
    CFieldItemNameEditObjList list{AXFourCC("vrsn"), 0};
    explicit ValueListFixture(const std::vector<std::string>& names) {
        for (size_t i = 0; i < names.size(); ++i) Add(names[i], static_cast<int32_t>(101 + i));
    }
    CFieldItemNameEditObj* Add(const std::string& name, int32_t id) {
        auto* value = new CFieldItemNameEditObj();
        value->m_recordId = id;
        value->m_Descriptor = name.c_str();
        // Counts the live rows before list.Add, so the new value gets the next free order: with
        // three live values it becomes 4. Adding first would count the value itself.
        value->m_FieldOrder = static_cast<int32_t>(ValueListRows(list).size()) + 1;
        list.Add(value);
        return value;
    }
    // The rows are built again on each call, so an index means the position after the edits so
    // far. Index 0 is the first live value; at() throws when there is no such row.
    CFieldItemNameEditObj* Row(size_t row) const { return ValueListRows(list).at(row); }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (auto* value : ValueListRows(list)) names.emplace_back(value->m_Descriptor.GetCString());
        return names;
    }
    std::vector<int32_t> Orders() const {
        std::vector<int32_t> orders;
        for (auto* value : ValueListRows(list)) orders.push_back(value->m_FieldOrder);
        return orders;
    }
};

TEST(ConfigValueListEditTest, DeletingASecondRowRenumbersTheRestAndMovesReplacementsBehindIt) {
    ValueListFixture values({"A", "B", "C", "D", "E"});
    // Fetched while D still has a row; once it is flagged deleted, Row no longer finds it.
    CFieldItemNameEditObj* d = values.Row(3);
    CFieldItemNameEditObj* b = values.Row(1);
    // E moves from 5 to 4 and D's m_value goes with it. The next call can still name C as 3,
    // because C stood before D; then C becomes 2, E becomes 3 and D's m_value follows to 3.
    DeleteValue(values.list, d, 5);  // D's records go to E (order 5)
    DeleteValue(values.list, b, 3);  // B's records go to C (order 3)
    EXPECT_EQ(values.Names(), (std::vector<std::string>{"A", "C", "E"}));
    EXPECT_EQ(values.Orders(), (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(b->m_value, 2) << "C moved from 3 to 2";
    EXPECT_EQ(d->m_value, 3) << "E moved from 5 to 3 over two deletions";
    ReplacementsToRecordIds(values.list);
    EXPECT_EQ(b->m_value, 103);
    EXPECT_EQ(d->m_value, 105);
}

TEST(ConfigValueListEditTest, ReplacementsFollowADeletedReplacementAndLeaveAsIsStays) {
    ValueListFixture values({"1.0", "1.1", "1.2", "2.0"});
    CFieldItemNameEditObj* first = values.Row(0);
    CFieldItemNameEditObj* kept = values.Row(3);
    DeleteValue(values.list, first, 2);  // to 1.1, which is then deleted towards 1.2
    DeleteValue(values.list, kept, kReplacementLeaveAsIs);
    // Row 0 is 1.1 by now, and 2 is 1.2 in the current numbering. The m_value of first was 1
    // (1.1), takes over the 2, and drops to 1 when 1.2 moves up.
    DeleteValue(values.list, values.Row(0), 2);
    EXPECT_EQ(values.Names(), (std::vector<std::string>{"1.2"}));
    EXPECT_EQ(first->m_value, 1) << "1.0 follows 1.1 to 1.2, now order 1";
    EXPECT_EQ(kept->m_value, kReplacementLeaveAsIs);
    ReplacementsToRecordIds(values.list);
    EXPECT_EQ(first->m_value, 103);
    EXPECT_EQ(kept->m_value, kReplacementLeaveAsIs);
}

TEST(ConfigValueListEditTest, ANeverStoredValueLeavesTheListAndCannotBeAReplacementOnTheWire) {
    ValueListFixture values({"A", "B"});
    CFieldItemNameEditObj* fresh = values.Add("New", -1);
    DeleteValue(values.list, values.Row(0), 3);  // A's records to the new value
    EXPECT_EQ(values.list.GetCount(), 3) << "stored A stays flagged deleted";
    // A's replacement moved from order 3 to 2 with the new value, which has no record id yet, so
    // the conversion yields kReplacementNone.
    ReplacementsToRecordIds(values.list);
    EXPECT_EQ(dynamic_cast<CFieldItemNameEditObj*>(values.list.GetName(1))->m_value, kReplacementNone);
    // This frees the value, so fresh must not be used afterwards. B and the flagged A remain.
    DeleteValue(values.list, fresh, kReplacementNone);
    EXPECT_EQ(values.list.GetCount(), 2) << "the never-stored value is gone";
}

TEST(ConfigValueListEditTest, SwappingMovesTheReplacementsThatNamedEitherValue) {
    ValueListFixture values({"A", "B", "C", "D"});
    CFieldItemNameEditObj* d = values.Row(3);
    DeleteValue(values.list, d, 2);  // to B
    SwapValues(values.list, *values.Row(0), *values.Row(1));
    EXPECT_EQ(values.Names(), (std::vector<std::string>{"B", "A", "C"}));
    EXPECT_EQ(d->m_value, 1) << "still B, now first";
}

TEST(ConfigValueListEditTest, SortsVersionsNaturallyOnlyWithTheAdvancedLogic) {
    struct Case {
        bool ascending;
        bool natural;
        std::vector<std::string> expected;
    };
    // By digit runs 9 comes before 10; character by character, the second 1 of 1.10 sorts before 2
    // and 9.
    const Case cases[] = {
        {true, true, {"1.2", "1.9", "1.10"}},
        {true, false, {"1.10", "1.2", "1.9"}},
        {false, true, {"1.10", "1.9", "1.2"}},
    };
    for (const Case& c : cases) {
        ValueListFixture values({"1.10", "1.9", "1.2"});
        CFieldItemNameEditObj* gone = values.Add("0.1", 104);
        DeleteValue(values.list, gone, 1);  // to 1.10
        SortValues(values.list, c.ascending, c.natural);
        EXPECT_EQ(values.Names(), c.expected);
        EXPECT_EQ(values.Orders(), (std::vector<int32_t>{1, 2, 3}));
        ReplacementsToRecordIds(values.list);
        EXPECT_EQ(gone->m_value, 101) << "the replacement follows 1.10 wherever it sorts";
    }
}

TEST(ConfigValueListEditTest, SortIgnoresCase) {
    ValueListFixture values({"beta", "Alpha", "alpha2"});
    SortValues(values.list, true, false);
    EXPECT_EQ(values.Names(), (std::vector<std::string>{"Alpha", "alpha2", "beta"}));
}

// ---------------------------------------------------------------- definitions

struct DefinitionsFixture {
    CAXFieldDefinitionListEditObj list;
    CAXFieldDefinitionEditObj* Add(const char* name, int32_t id) {
        auto* definition = new CAXFieldDefinitionEditObj();
        // The kind is set but no owner; the lookups below ask for owner 0 and so rely on a new
        // definition having that owner.
        definition->m_EntityType = kRecordKindDefect;
        definition->m_recordId = id;
        definition->m_ShortName = name;
        EXPECT_TRUE(AddDefinition(list, definition));
        return definition;
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (auto* definition : DefinitionRows(list, kRecordKindDefect, 0))
            names.emplace_back(definition->m_ShortName.GetCString());
        return names;
    }
};

TEST(ConfigDefinitionEditTest, DeletingKeepsOrdersOneToNAndFreesOnlyNeverStoredDefinitions) {
    DefinitionsFixture fields;
    fields.Add("One", 1);
    CAXFieldDefinitionEditObj* two = fields.Add("Two", 2);
    fields.Add("Three", -1);
    CAXFieldDefinitionEditObj* four = fields.Add("Four", -1);
    // Three and Four move up to positions 2 and 3. The next call frees Four, so its pointer is
    // dead from there on, while two stays readable.
    DeleteDefinition(fields.list, two);
    DeleteDefinition(fields.list, four);
    EXPECT_EQ(fields.Names(), (std::vector<std::string>{"One", "Three"}));
    EXPECT_EQ(fields.list.GetCount(), 3) << "the stored Two stays, flagged deleted";
    EXPECT_TRUE(two->IsDeleted());
    EXPECT_EQ(CountLiveDefinitions(fields.list, kRecordKindDefect, 0), 2);
    // Flagged definitions do not count: with two live ones the new one gets 3, although the list
    // already holds three objects.
    EXPECT_EQ(fields.Add("Five", -1)->m_Position, 3);
}

}  // namespace
}  // namespace ax::client
