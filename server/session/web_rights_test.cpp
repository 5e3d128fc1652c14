/*
 * Checks the two rights masks and the reading of a posted column form. The mask cases load a
 * session from a group that denies every right but a few, then compare both masks bit for bit. The
 * form cases share a fixture that gives the defect list three known columns and sort positions;
 * they post tags into a form, apply it and read the settings back.
 */
#include "server/session/web_rights.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "foundation/values/ax_dropdown.h"
#include "model/display_settings.h"
#include "model/group.h"
#include "model/record_kinds.h"
#include "server/session/user_session.h"

namespace {

// A session without a project whose group grants only the rights given.
void GrantOnly(CAXUserSession& session, std::vector<int32_t> granted) {
    CUserGroup group;
    // The group stores denials, so a right is granted by leaving it out: for {57} all numbers from
    // 1 to kLastRight except 57 are appended.
    for (int32_t right = 1; right <= CUserGroup::kLastRight; ++right)
        if (std::find(granted.begin(), granted.end(), right) == granted.end())
            group.GetCommDenied().AppendValue(right);
    session.LoadSecurity(&group, "");
}

TEST(WebRightsTest, MasksCarryTheRightBitsAndBothOptionBitsWithoutAProject) {
    struct Case {
        std::vector<int32_t> granted;
        uint16_t web;
        uint16_t admin;
    };
    // In the first case right 57 adds 0x0002 to the two option bits 0xC000 in the web mask, while
    // the admin mask keeps the option bits alone.
    const Case cases[] = {
        {{57}, 0xC002, 0xC000},
        {{}, 0xC000, 0xC000},
        {{3, 43, 29}, 0xC181, 0xC003},
        {{88, 120, 125, 75}, 0xC140, 0xD108},
        {{118, 119, 123, 126, 93, 105, 28, 30}, 0xC100, 0xCEF4},
    };
    for (const Case& c : cases) {
        CAXUserSession session;
        GrantOnly(session, c.granted);
        EXPECT_EQ(GetWebRightsMask(session), c.web) << c.granted.size();
        EXPECT_EQ(GetProjectAdminRightsMask(session), c.admin) << c.granted.size();
    }
}

class PostedColumnsTest : public ::testing::Test {
protected:
    void SetUp() override {
        settings_.InstallDefaultColumns();
        CListWindowAttribute* window = settings_.GetWindowAttribute(kRecordKindDefect);
        window->m_columns.DeleteAllItems();
        for (int32_t field : {1, 2, 6}) window->m_columns.AddColumn(field, 40);
        // Sort columns are positions in the column list, counted from 1, not field ids: 2 stands
        // for field 2 and 3 for field 6.
        window->m_primarySort = 2;
        window->m_secondarySort = 3;
        window->m_filter = 0;
    }
    void Post(const char (&tag)[5], const std::string& value) { Post(AXFourCC(tag), value); }
    void Post(int32_t tag, const std::string& value) { form_.InsertAt(-1, tag, value.c_str()); }
    std::vector<int32_t> Columns() {
        std::vector<int32_t> fields;
        const CColumnAttributeList& columns = settings_.GetWindowAttribute(kRecordKindDefect)->m_columns;
        for (int32_t i = 1; i <= columns.GetCount(); ++i) fields.push_back(columns.GetColumn(i)->m_column);
        return fields;
    }

    CUserDisplaySettings settings_;
    CAXDropdownData form_;
};

TEST_F(PostedColumnsTest, TenPostedColumnsReplaceTheListAndKeepTheSortColumns) {
    Post("DSTB", std::to_string(kRecordKindDefect));
    Post("AFIL", "17");
    // Field 2 moves from position 2 to 3 and field 6 from 3 to 1, so the sort positions must
    // follow. The zeros stay in the list as columns.
    const int32_t posted[10] = {6, 9, 2, 0, 0, 0, 0, 0, 0, 0};
    for (int32_t n = 0; n < 10; ++n) Post(ColumnTag(n), std::to_string(posted[n]));
    EXPECT_EQ(ApplyPostedListColumns(settings_, form_), 0);
    EXPECT_EQ(Columns(), (std::vector<int32_t>{6, 9, 2, 0, 0, 0, 0, 0, 0, 0}));
    const CListWindowAttribute* window = settings_.GetWindowAttribute(kRecordKindDefect);
    EXPECT_EQ(window->m_primarySort, 3) << "field 2 stays the sort column";
    EXPECT_EQ(window->m_secondarySort, 1) << "field 6 stays the second sort column";
    EXPECT_EQ(window->m_filter, 17);
    // Field 6 had width 40 before; the rebuilt column does not take it over.
    EXPECT_EQ(window->m_columns.GetColumn(1)->m_width, 64);
}

TEST_F(PostedColumnsTest, AFormWithoutEveryTagChangesNothing) {
    Post("DSTB", std::to_string(kRecordKindDefect));
    Post("AFIL", "17");
    // COL9 is left out, so the readable kind and filter must not be applied either.
    for (int32_t n = 0; n < 9; ++n) Post(ColumnTag(n), "5");
    EXPECT_EQ(ApplyPostedListColumns(settings_, form_), 5);
    EXPECT_EQ(Columns(), (std::vector<int32_t>{1, 2, 6}));
    EXPECT_EQ(settings_.GetWindowAttribute(kRecordKindDefect)->m_filter, 0);

    CAXDropdownData noKind;
    EXPECT_EQ(ApplyPostedListColumns(settings_, noKind), 5);
}

}  // namespace
