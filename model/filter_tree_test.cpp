/*
 * Builds small filters from row tables, reads the restriction tree each one produces back as text,
 * and matches in-memory records against it. A case lists its rows as shapes, which are turned into
 * integer restrictions on numbered fields and appended to a fresh filter; the tree then comes from
 * an explicit build or from the first match. Text comparisons pin down grouping, while the
 * record's log of tested fields shows the order of evaluation and where it stops. The remaining
 * tests cover when a tree is rebuilt and what a filter without a usable tree answers.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "model/filter.h"
#include "model/filter_test_fixture.h"
#include "model/restriction.h"

namespace {

using ax::testing::MakeRestriction;
using ax::testing::MakeRow;
using ax::testing::TestFilter;
using ax::testing::TestIntRange;
using ax::testing::TestRecord;

// Rows are named A, B, C ... after the fields 701, 702, 703 ... they test.
constexpr int32_t kFieldA = 701;

// Cases fill these fields by position, so their order matters: {'A', kConnectorOr, 1, 0, 1} is a
// negated row with one opening parenthesis, joined by OR to the row after it. The last row's
// connector has no effect, as no row follows it.
struct RowShape {
    char name;
    int32_t connector = kConnectorAnd;
    int16_t open = 0;
    int16_t close = 0;
    uint8_t negated = 0;
};

// 'C' gives 701 + 2 = 703; Describe subtracts the same base to get the letter back.
int32_t TreeFieldOf(char name) {
    return kFieldA + (name - 'A');
}

// An integer row that passes the value 1 of its field.
TestIntRange* PassesOne(char name) {
    // With both bounds at 1 a record's 0 fails, and so does a field the record does not hold.
    auto* restriction = MakeRestriction<TestIntRange>(TreeFieldOf(name));
    restriction->m_low = 1;
    restriction->m_high = 1;
    return restriction;
}

// Row numbers start at 1, so inserting at the count plus one appends, and the first shape becomes
// token [1].
void AddRows(TestFilter& filter, const std::vector<RowShape>& rows) {
    for (const RowShape& row : rows)
        filter.InsertRow(filter.GetRowCount() + 1,
                         MakeRow(PassesOne(row.name), row.connector, row.open, row.close, row.negated));
}

// The tree as text: leaves by their row name, composites as AND(...),
// OR(...) or (...), a set not flag as "NOT ". Preparation orders children
// by cost, so they are listed in text order here (the order has its own test).
std::string Describe(const CRestriction* node) {
    if (node == nullptr) return "";
    std::string text = node->m_not != 0 ? "NOT " : "";
    if (const auto* field = dynamic_cast<const CFieldRestriction*>(node))
        return text + static_cast<char>('A' + (field->m_fieldId - kFieldA));
    // The cast is unchecked: it relies on a node that is not a field restriction being a complex
    // one, which holds for the nodes TreeBuilder makes.
    const auto* complex = static_cast<const CComplexRestriction*>(node);
    std::vector<std::string> children;
    for (int32_t i = 1; i <= complex->GetChildCount(); ++i)
        children.push_back(Describe(complex->GetChild(i)));
    // The sort compares plain text, so expected strings must follow it: "C" comes before "NOT
    // AND(A,B)" and before "OR(A,B)", but after "AND(A,B)".
    std::sort(children.begin(), children.end());
    // The bare "(" marks the plain complex node that ResolveNots wraps around a single negated
    // row.
    text += node->GetKind() == kRestrictionAnd ? "AND(" : (node->GetKind() == kRestrictionOr ? "OR(" : "(");
    for (size_t i = 0; i < children.size(); ++i) text += (i > 0 ? "," : "") + children[i];
    return text + ")";
}

// The children in their order after preparation.
std::string ChildOrder(const CRestriction* node) {
    // Needs a composite root; a tree of one plain row has a leaf there, which this cast would
    // misread.
    std::string order;
    const auto* complex = static_cast<const CComplexRestriction*>(node);
    for (int32_t i = 1; i <= complex->GetChildCount(); ++i) order += Describe(complex->GetChild(i));
    return order;
}

TEST(FilterTreeTest, RowsBuildWithAndBeforeOrAndParenthesesFirst) {
    struct Case {
        const char* label;
        std::vector<RowShape> rows;
        const char* tree;
    };
    // For A AND B OR C the token text "[1]&[2]|[3]" becomes "<1>|[3]" and then one OR node. In the
    // last case "[1]&!([2]&[3]" has no closing parenthesis, so the text is cut at the "!" and
    // "[1]&" leaves an AND with A as its single child.
    const Case cases[] = {
        {"one row", {{'A'}}, "A"},
        {"one negated row", {{'A', kConnectorAnd, 0, 0, 1}}, "NOT (A)"},
        {"A AND B OR C", {{'A', kConnectorAnd}, {'B', kConnectorOr}, {'C'}}, "OR(AND(A,B),C)"},
        {"A OR B AND C", {{'A', kConnectorOr}, {'B', kConnectorAnd}, {'C'}}, "OR(A,AND(B,C))"},
        {"three ANDs are one node", {{'A'}, {'B'}, {'C'}}, "AND(A,B,C)"},
        // A negated row's NOT stands in front of its parentheses: it negates the group.
        {"NOT (A AND B) OR C",
         {{'A', kConnectorAnd, 1, 0, 1}, {'B', kConnectorOr, 0, 1}, {'C'}},
         "OR(C,NOT AND(A,B))"},
        {"(NOT A) AND B", {{'A', kConnectorAnd, 0, 0, 1}, {'B'}}, "AND(B,NOT (A))"},
        {"NOT (A OR B) AND C",
         {{'A', kConnectorOr, 1, 0, 1}, {'B', kConnectorAnd, 0, 1}, {'C'}},
         "AND(C,NOT OR(A,B))"},
        {"A OR (B AND C)",
         {{'A', kConnectorOr}, {'B', kConnectorAnd, 1}, {'C', kConnectorAnd, 0, 1}},
         "OR(A,AND(B,C))"},
        {"((A OR B)) AND C", {{'A', kConnectorOr, 2}, {'B', kConnectorAnd, 0, 2}, {'C'}}, "AND(C,OR(A,B))"},
        {"a connector other than OR joins like AND", {{'A', 0}, {'B', 7}, {'C'}}, "AND(A,B,C)"},
        // Malformed rows (ValidateRows refuses them): parentheses without
        // partner are ignored by the final pass.
        {"open without close", {{'A', kConnectorOr, 1}, {'B'}}, "OR(A,B)"},
        {"close without open", {{'A', kConnectorOr}, {'B', kConnectorAnd, 0, 1}, {'C'}}, "OR(A,AND(B,C))"},
        {"one row with an open parenthesis", {{'A', kConnectorAnd, 1}}, "A"},
        {"a negated open parenthesis drops the rest",
         {{'A'}, {'B', kConnectorAnd, 1, 0, 1}, {'C'}},
         "AND(A)"},
    };
    for (const Case& c : cases) {
        TestFilter filter;
        AddRows(filter, c.rows);
        EXPECT_TRUE(filter.BuildRestrictionTree(false)) << c.label;
        EXPECT_EQ(Describe(filter.GetRestrictionTree()), c.tree) << c.label;
    }
}

TEST(FilterTreeTest, LeavesAreCopiesOfTheRows) {
    TestFilter filter;
    AddRows(filter, {{'A'}, {'B'}});
    filter.BuildRestrictionTree(false);
    const auto* root = static_cast<const CComplexRestriction*>(filter.GetRestrictionTree());
    // Stops the test on a wrong count, because the lines below read both children.
    ASSERT_EQ(root->GetChildCount(), 2);
    EXPECT_NE(root->GetChild(1), filter.GetRow(1)->m_restriction);
    EXPECT_NE(root->GetChild(2), filter.GetRow(2)->m_restriction);
}

TEST(FilterTreeTest, ChildrenAreTestedCheapestFirstAndStopAtTheDecidingChild) {
    TestFilter filter;
    // The costs go onto the rows before the build, since the leaves are clones made then and
    // TestRestriction::Clone carries m_cost along.
    const uint16_t costs[] = {50, 5, 20};
    for (int32_t i = 0; i < 3; ++i) {
        TestIntRange* restriction = PassesOne(static_cast<char>('A' + i));
        restriction->m_cost = costs[i];
        filter.InsertRow(i + 1, MakeRow(restriction));
    }
    ASSERT_TRUE(filter.BuildRestrictionTree(false));
    EXPECT_EQ(ChildOrder(filter.GetRestrictionTree()), "BCA");
    // A composite costs the sum of its children: 50 + 5 + 20.
    EXPECT_EQ(filter.GetRestrictionTree()->GetCost(), 75);

    TestRecord record;
    // B passes and C fails, which settles the AND before A, the dearest, is reached.
    record.numbers = {{TreeFieldOf('A'), 1}, {TreeFieldOf('B'), 1}, {TreeFieldOf('C'), 0}};
    EXPECT_FALSE(filter.IsMatch(&record, 0, nullptr));
    EXPECT_EQ(record.tested, (std::vector<int32_t>{TreeFieldOf('B'), TreeFieldOf('C')}));

    TestFilter either;
    // Both rows pass and cost the same, so only the number of tested fields is checked, not which
    // one came first.
    AddRows(either, {{'A', kConnectorOr}, {'B'}});
    TestRecord first;
    first.numbers = {{TreeFieldOf('A'), 1}, {TreeFieldOf('B'), 1}};
    EXPECT_TRUE(either.IsMatch(&first, 0, nullptr));
    EXPECT_EQ(first.tested.size(), 1u);
}

TEST(FilterTreeTest, FiltersMatchRecordsThroughTheirTree) {
    struct Case {
        const char* label;
        std::vector<RowShape> rows;
        int32_t a, b, c;
        bool matches;
    };
    // The values are picked to tell groupings apart: with A 0, B 1 and C 1, A AND (B OR C) fails,
    // while (A AND B) OR C would pass.
    const Case cases[] = {
        {"no rows match everything", {}, 0, 0, 0, true},
        {"NOT A refuses a record that passes A", {{'A', kConnectorAnd, 0, 0, 1}}, 1, 0, 0, false},
        {"NOT A takes a record that fails A", {{'A', kConnectorAnd, 0, 0, 1}}, 0, 0, 0, true},
        {"A AND B OR C through C", {{'A'}, {'B', kConnectorOr}, {'C'}}, 1, 0, 1, true},
        {"A AND (B OR C) without A",
         {{'A'}, {'B', kConnectorOr, 1}, {'C', kConnectorAnd, 0, 1}},
         0,
         1,
         1,
         false},
        {"NOT (A OR B) AND C",
         {{'A', kConnectorOr, 1, 0, 1}, {'B', kConnectorAnd, 0, 1}, {'C'}},
         0,
         0,
         1,
         true},
    };
    for (const Case& c : cases) {
        TestFilter filter;
        AddRows(filter, c.rows);
        TestRecord record;
        record.numbers = {{TreeFieldOf('A'), c.a}, {TreeFieldOf('B'), c.b}, {TreeFieldOf('C'), c.c}};
        // No build is requested here; the first match makes the tree. Without rows the tree is
        // null yet usable, and the record passes.
        EXPECT_EQ(filter.IsMatch(&record, 0, nullptr), c.matches) << c.label;
    }
}

TEST(FilterTreeTest, ComplexNodeStandsForExactlyOneChild) {
    TestRecord record;
    record.numbers[TreeFieldOf('A')] = 1;
    CComplexRestriction empty;
    EXPECT_FALSE(empty.IsMatch(&record, 0, nullptr));
    empty.m_not = 1;
    EXPECT_TRUE(empty.IsMatch(&record, 0, nullptr));

    CComplexRestriction two;
    two.AddChild(PassesOne('A'));
    two.AddChild(PassesOne('A'));
    // Both children pass, yet the node fails because it does not hold exactly one; its not flag
    // then turns that failure into a match.
    EXPECT_FALSE(two.IsMatch(&record, 0, nullptr));
    two.m_not = 1;
    EXPECT_TRUE(two.IsMatch(&record, 0, nullptr));

    CComplexRestriction one;
    one.AddChild(PassesOne('A'));
    EXPECT_TRUE(one.IsMatch(&record, 0, nullptr));

    // Without children an AND has nothing that fails and an OR nothing that passes.
    EXPECT_TRUE(CAndRestriction().IsMatch(&record, 0, nullptr));
    EXPECT_FALSE(COrRestriction().IsMatch(&record, 0, nullptr));
}

TEST(FilterTreeTest, TreeStaysUntilRebuiltAndCopiesHaveNone) {
    TestFilter filter;
    AddRows(filter, {{'A'}});
    TestRecord record;
    record.numbers[TreeFieldOf('A')] = 1;
    EXPECT_TRUE(filter.IsMatch(&record, 0, nullptr));
    // A changed row does not change a built tree until it is rebuilt.
    static_cast<TestIntRange*>(filter.GetRow(1)->m_restriction)->m_low = 5;
    static_cast<TestIntRange*>(filter.GetRow(1)->m_restriction)->m_high = 5;
    // The leaf is a clone made at the first match and still has the range 1 to 1.
    EXPECT_TRUE(filter.IsMatch(&record, 0, nullptr));
    std::unique_ptr<TestFilter> copy(filter.Clone());
    EXPECT_EQ(copy->GetRestrictionTree(), nullptr);
    // The copy took the changed row but no tree, so this match builds one with the range 5 to 5,
    // which the value 1 fails.
    EXPECT_FALSE(copy->IsMatch(&record, 0, nullptr));
    filter.BuildRestrictionTree(true);
    EXPECT_FALSE(filter.IsMatch(&record, 0, nullptr));
}

TEST(FilterTreeTest, RowWithoutRestrictionMatchesNothing) {
    TestFilter filter;
    // A alone would accept the record through the OR, so a refusal shows that the incomplete row
    // blocks the whole filter instead of being skipped.
    AddRows(filter, {{'A', kConnectorOr}});
    filter.InsertRow(2, MakeRow(nullptr));
    TestRecord record;
    record.numbers[TreeFieldOf('A')] = 1;
    EXPECT_FALSE(filter.BuildRestrictionTree(false));
    EXPECT_FALSE(filter.IsMatch(&record, 0, nullptr));
    // The build gives up before making a node. A null tree also belongs to a filter without rows,
    // so it is the usable flag that separates matching nothing from matching everything.
    EXPECT_EQ(filter.GetRestrictionTree(), nullptr);
}

}  // namespace
