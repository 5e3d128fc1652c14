/*
 * Checks that e-mail templates keep their content through the request buffer, that the brief list
 * form drops the fields of the full one, and that the choices offered to a group follow
 * visibility. Template builds a filled record for the lists, which take the released pointers, and
 * TemplateEntries flattens a drop-down into one string so that ids, names and order are compared
 * at once.
 */
#include "model/email_template.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/values/ax_dropdown.h"
#include "foundation/values/ax_req_buffer.h"
#include "testing/wire.h"

namespace {

using ax::testing::RoundTrips;
using ax::testing::WrittenBody;

// Builds a full template in which each field of its own differs from that of a new object, so that
// a field lost on the way is noticed. With allUsers false and no groups nobody may choose it.
std::unique_ptr<CEmailTemplate> Template(int32_t id, const char* name, bool allUsers,
                                         std::vector<int32_t> groups = {}) {
    auto item = std::make_unique<CEmailTemplate>();
    item->m_recordId = id;
    item->m_name = name;
    item->m_allUsersCanView = allUsers ? 1 : 0;
    for (int32_t group : groups) item->AddId(group);
    item->m_description = "about";
    item->m_subject = "Defect %DEFECTNUM% changed";
    item->m_body = "Body\r\ntext";
    item->m_multipleRecipients = 1;
    item->m_htmlFormat = 1;
    return item;
}

// The (id, text) entries of a drop-down, as "id:text" joined by blanks.
std::string TemplateEntries(const CAXDropdownData& choices) {
    std::string out;
    for (int32_t i = 1; i <= choices.GetCount(); ++i) {
        int32_t id = 0;
        CAXString text;
        choices.GetAt(i, &id, &text);
        if (!out.empty()) out += ' ';
        out += std::to_string(id) + ":" + text.GetCString();
    }
    return out;
}

// Covers a filled template, new ones of both forms, and a list of two. The line break in the body
// must come back unchanged.
TEST(EmailTemplateTest, RecordsAndListsRoundTrip) {
    std::unique_ptr<CEmailTemplate> full = Template(3, "Closed", false, {4, 9});
    CEmailTemplate copy;
    EXPECT_TRUE(RoundTrips(*full, copy));
    EXPECT_STREQ(copy.m_body.GetCString(), "Body\r\ntext");
    EXPECT_TRUE(copy.HasId(9));
    EXPECT_TRUE(RoundTrips(CEmailTemplate()));
    EXPECT_TRUE(RoundTrips(CEmailTemplateBase()));

    CEmailTemplateList list;
    list.AddItem(full.release());
    list.AddItem(Template(1, "Ack", true).release());
    CEmailTemplateList listCopy;
    EXPECT_TRUE(RoundTrips(list, listCopy));
    CAXReqBuffer records;
    list.WriteRecords(records);
    // WriteRecords must give the same bytes as the list's WriteToBuffer.
    EXPECT_EQ(ax::testing::Body(records), WrittenBody(list));
}

TEST(EmailTemplateTest, BriefListKeepsOnlyTheBriefForm) {
    CEmailTemplateList list;
    list.AddItem(Template(3, "Closed", false, {4}).release());
    // Set so that the test also sees a flag of the base record arrive in the brief form.
    list.GetItem(1)->m_changed = 1;
    CAXReqBuffer buffer;
    list.WriteBrief(buffer);
    buffer.SetPosition(CAXReqBuffer::kHeaderSize);
    CEmailTemplateBaseList brief;
    ASSERT_TRUE(brief.ReadFromBuffer(buffer));
    // Nothing may be left over: surplus bytes would mean that fields of the full form were written
    // as well.
    EXPECT_EQ(buffer.GetRemaining(), 0u);
    ASSERT_EQ(brief.GetCount(), 1);
    const CEmailTemplateBase* item = brief.GetTemplate(1);
    // The list read back must have built a brief record, not a full one.
    EXPECT_EQ(dynamic_cast<const CEmailTemplate*>(item), nullptr);
    EXPECT_EQ(item->m_recordId, 3);
    EXPECT_EQ(item->m_changed, 1);
    EXPECT_STREQ(item->m_name.GetCString(), "Closed");
    EXPECT_EQ(item->m_allUsersCanView, 0);
    EXPECT_TRUE(item->HasId(4));
}

// Adding 5 twice must leave two ids, 5 and 6, and ClearIds must remove both.
TEST(EmailTemplateTest, ViewerGroupsHoldEachIdOnce) {
    CEmailTemplateBase item;
    item.AddId(5);
    item.AddId(5);
    item.AddId(6);
    EXPECT_EQ(item.m_viewerGroups.GetCount(), 2);
    item.ClearIds();
    EXPECT_FALSE(item.HasId(5));
    // That is 6 bytes for the base record, 4 for the empty name, 1 for the flag and 8 for the
    // empty array, 19 in all.
    EXPECT_EQ(WrittenBody(item).size(), 6u + 4u + 1u + 8u);  // an empty array still has size and count
}

TEST(EmailTemplateTest, ChoicesFollowVisibility) {
    CEmailTemplateBaseList list;
    list.AddItem(Template(10, "Public", true).release());
    list.AddItem(Template(11, "Managers", false, {2}).release());
    list.AddItem(Template(12, "Nobody", false).release());
    auto gone = Template(13, "Deleted", true);
    // Stands in fourth place, before a visible template, so that the case with positions can show
    // that a skipped record still counts.
    gone->m_deleted = 1;
    list.AddItem(gone.release());
    list.AddItem(Template(14, "Archive", true).release());

    // Group 7 is in no viewer list and -1 is no group, so both see just the public templates.
    // Group 2 also sees "Managers". includeAll adds "Nobody" but not the deleted one. With
    // usePosition "Archive" is 5, its place in the list.
    const struct {
        int32_t group;
        bool includeAll, sorted, usePosition;
        const char* expected;
    } cases[] = {
        {7, false, false, false, "10:Public 14:Archive"},
        {-1, false, false, false, "10:Public 14:Archive"},
        {2, false, false, false, "10:Public 11:Managers 14:Archive"},
        {7, true, false, false, "10:Public 11:Managers 12:Nobody 14:Archive"},
        {2, false, true, false, "14:Archive 11:Managers 10:Public"},
        {2, false, false, true, "1:Public 2:Managers 5:Archive"},
    };
    for (const auto& c : cases) {
        CAXDropdownData choices;
        list.FillChoices(c.group, choices, c.includeAll, c.sorted, c.usePosition);
        EXPECT_EQ(TemplateEntries(choices), c.expected) << c.group << c.includeAll << c.sorted << c.usePosition;
    }
}

}  // namespace
