/*
 * Checks the display names of a project against literal bytes, texts and counts: the single
 * record, the list sorted by key, the fixed label table and the list that swaps tokens for texts.
 * Where a test calls a reader itself, it first writes a request buffer, then moves the position
 * back to just behind the header. Each test builds its own lists, so the tests share no state.
 */
#include "model/field_display_name.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/values/ax_req_buffer.h"
#include "testing/wire.h"
#include "testing/values.h"

namespace {

using ax::testing::Str;

using ax::testing::RoundTrips;
using ax::testing::WrittenBody;

// A display-name list built from (key, text) pairs, given in any order.
void Fill(CFieldDisplayNameList& list, std::vector<std::pair<int32_t, const char*>> names) {
    for (auto& [key, text] : names) list.Add(new CFieldDisplayName(key, text));
}

TEST(FieldDisplayNameTest, WritesKeyFlagsAndCountedText) {
    CFieldDisplayName name(26001, "Bug");
    // Key 26001 is 0x6591, written low byte first. The next two zeros are the base record's flags,
    // then an i32 length of 3 leads the letters.
    const std::vector<uint8_t> expected = {0x91, 0x65, 0, 0, 0, 0, 3, 0, 0, 0, 'B', 'u', 'g'};
    EXPECT_EQ(WrittenBody(name), expected);
}

TEST(FieldDisplayNameTest, RecordsAndListsRoundTrip) {
    CFieldDisplayName stored(26017, "State");
    stored.m_changed = 1;
    CFieldDisplayName copy;
    EXPECT_TRUE(RoundTrips(stored, copy));
    EXPECT_EQ(copy.m_recordId, 26017);
    EXPECT_STREQ(copy.m_text.GetCString(), "State");
    EXPECT_TRUE(RoundTrips(CFieldDisplayName()));

    CFieldDisplayNameList list;
    Fill(list, {{26003, "Issues"}, {24700, "Yes"}, {26001, ""}});
    CFieldDisplayNameList listCopy;
    EXPECT_TRUE(RoundTrips(list, listCopy));
    ASSERT_EQ(listCopy.GetCount(), 3);
    EXPECT_EQ(listCopy.GetItem(1)->m_recordId, 24700);
    EXPECT_EQ(listCopy.GetItem(3)->m_recordId, 26003);
}

TEST(FieldDisplayNameTest, ListReadRefusesMissingAndOversizedCounts) {
    // -1 means a missing list, 1000 needs more bytes than the one name behind it offers, and -7 is
    // negative without being the missing-list mark.
    for (int32_t count : {-1, 1000, -7}) {
        CAXReqBuffer buffer;
        buffer.WriteInt(count);
        CFieldDisplayName(1, "x").WriteToBuffer(buffer);
        buffer.SetPosition(CAXReqBuffer::kHeaderSize);
        CFieldDisplayNameList list;
        EXPECT_FALSE(list.ReadFromBuffer(buffer)) << count;
        EXPECT_EQ(list.GetCount(), 0) << count;
    }
}

TEST(FieldDisplayNameTest, ListReadAddsToWhatTheListHolds) {
    CFieldDisplayNameList source;
    Fill(source, {{5, "five"}});
    CAXReqBuffer buffer;
    source.WriteToBuffer(buffer);
    buffer.SetPosition(CAXReqBuffer::kHeaderSize);
    CFieldDisplayNameList target;
    Fill(target, {{9, "nine"}, {1, "one"}});
    EXPECT_TRUE(target.ReadFromBuffer(buffer));
    ASSERT_EQ(target.GetCount(), 3);
    // Key 5 must land between 1 and 9. A reader that emptied the list first would leave one item,
    // and one that appended would put 5 at index 3.
    EXPECT_EQ(target.GetItem(2)->m_recordId, 5);
}

TEST(FieldDisplayNameTest, FindTextHalvesTheKeyOrder) {
    CFieldDisplayNameList list;
    Fill(list, {{26017, "State"}, {26001, "Bug"}, {26003, "Bugs"}, {26005, ""}});
    const struct {
        int32_t key;
        const char* expected;
    } cases[] = {
        {26017, "State"},  {26001, "Bug"},    {26003, "Bugs"},
        {26002, "<none>"}, {26005, "<none>"},  // an empty text is no text
        {0, "<none>"},     {-5, "<none>"},
    };
    for (const auto& c : cases) EXPECT_EQ(Str(list.FindText(c.key)), c.expected) << c.key;
    CFieldDisplayNameList empty;
    EXPECT_EQ(empty.FindText(26001), nullptr);
}

TEST(FieldDisplayNameTest, FindTextScansWhenAnEntryIsEmpty) {
    CFieldDisplayNameList list;
    Fill(list, {{1, "one"}, {2, "two"}, {3, "three"}});
    void* nothing = nullptr;
    // The slots become one, null, two, three. The middle of 1 to 4 is index 2, where a null entry
    // has no key to compare, so the lookup must walk the list instead.
    list.InsertItems(1, 2, &nothing);  // an empty slot where the halving would look first
    EXPECT_EQ(Str(list.FindText(3)), "three");
    EXPECT_EQ(Str(list.FindText(7)), "<none>");
}

TEST(FieldDisplayNameTest, LabelTableGivesTokensAndDefaults) {
    const struct {
        int32_t key;
        const char* token;
        const char* text;
    } cases[] = {
        {26001, "%DFUS_L%", "Defect"},
        {26017, "%STAT_L%", "Status"},
        {26026, "%TCFG_L%", "Computer Config"},
        {26028, "%CFTB_L%", "Custom Fields"},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(TokenForKey(c.key), c.token);
        EXPECT_STREQ(DefaultDisplayTextPtr(c.key), c.text);
        CAXString text("old");
        EXPECT_TRUE(DefaultDisplayText(text, c.key));
        EXPECT_STREQ(text.GetCString(), c.text);
    }
    // 26000 and 26029 lie one step outside the label range; 24700 is a display-name key but no
    // label.
    for (int32_t key : {26000, 26029, 24700}) {
        EXPECT_EQ(TokenForKey(key), nullptr);
        EXPECT_EQ(DefaultDisplayTextPtr(key), nullptr);
        CAXString text("old");
        EXPECT_FALSE(DefaultDisplayText(text, key));
        EXPECT_TRUE(text.IsEmpty());
    }
}

TEST(FieldDisplayNameTest, TermListReplacesTokensWithTheProjectsLabels) {
    CFieldDisplayNameList names;
    Fill(names, {{26001, "Issue"}, {26017, "Workflow State"}, {26008, "Kind"}});
    CFieldDisplayNameLookupList terms;
    // Must be gone after the build; if it stayed, the count would be 42 and each index below would
    // be off by one.
    terms.Append(CAXString("stale"), CAXString("entry"), 1);
    BuildTermList(&names, terms);
    // 28 labels, 13 of them with a lower-case entry right behind.
    ASSERT_EQ(terms.GetCount(), 41);
    EXPECT_STREQ(terms.GetTerm(1)->m_token.GetCString(), "%DFUS_L%");
    // Keys 26001 to 26006 take one entry each, so the summary label stands at 7 and its lower-case
    // form at 8. Type follows at 9 and 10.
    EXPECT_STREQ(terms.GetTerm(8)->m_token.GetCString(), "%SUMM_LL%");
    EXPECT_EQ(terms.GetTerm(8)->m_key, 0);
    EXPECT_STREQ(terms.GetTerm(10)->m_text.GetCString(), "kind");

    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"Edit %DFUS_L%", "Edit Issue"},
        {"Set %STAT_LL% and %STAT_L%", "Set workflow state and Workflow State"},
        {"%DFUS_L%/%DFUS_L%", "Issue/Issue"},
        {"No %PRIO_L% here", "No  here"},  // the project has no label: the empty text
        {"%NOPE_L%", "%NOPE_L%"},
    };
    // Replacement works in place, so each case needs a fresh string. A token missing from the list
    // stays as it is, while a listed one without a project name vanishes and leaves both spaces
    // around it.
    for (const auto& c : cases) {
        CAXString text(c.text);
        terms.ReplaceTerms(text);
        EXPECT_STREQ(text.GetCString(), c.expected) << c.text;
    }

    CFieldDisplayNameLookupList copy;
    EXPECT_TRUE(RoundTrips(terms, copy));
    CAXString text("%TYPE_LL%");
    copy.ReplaceTerms(text);
    EXPECT_STREQ(text.GetCString(), "kind");
}

TEST(FieldDisplayNameTest, TermListReadRefusesACountTheMessageCannotHold) {
    // Read as i32 these are -1, -2147483648 and 5, with only one entry behind them. For 5 the
    // refusal must come before that entry is appended.
    for (uint32_t count : {0xFFFFFFFFu, 0x80000000u, 5u}) {
        CAXReqBuffer buffer;
        buffer.WriteInt(static_cast<int32_t>(count));
        buffer.WriteText("%A_L%").WriteText("a").WriteInt(1);
        buffer.SetPosition(CAXReqBuffer::kHeaderSize);
        CFieldDisplayNameLookupList terms;
        EXPECT_FALSE(terms.ReadFromBuffer(buffer)) << count;
        EXPECT_EQ(terms.GetCount(), 0);
    }
}

}  // namespace
