// The recipients' tree of the rule dialogs, opened by a click as a user
// opens it: its top entry, its two groups and its caption while nothing is
// ticked are the texts a user reads, and a person the rule names stays
// listed and ticked though he is inactive now (saving the rule keeps him).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QTest>
#include <QTreeWidget>

#include "client/config/rule_dialog_parts.h"
#include "client/shell/controls/check_controls.h"
#include "foundation/values/ax_array.h"
#include "model/group.h"
#include "model/lookup.h"
#include "model/user.h"

using namespace ax::client;

namespace ax::testing {
namespace {

CUser* Person(int32_t id, const char* first, const char* last, bool customer, bool active) {
    auto* person = new CUser();
    person->m_recordId = id;
    person->FirstName = first;
    person->LastName = last;
    person->idUsrGroup = 1;
    person->IsCustomer = customer ? 1 : 0;
    person->Active = active ? 1 : 0;
    return person;
}

class RuleUsersTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto* groups = new CUserGroupBaseList();
        auto* staff = new CUserGroupBase();
        staff->m_recordId = 1;
        staff->Name = "Staff";
        staff->InUsrPopup = 1;
        staff->InCstPopup = 1;
        groups->Add(staff);
        lookup_.m_groups.Set(groups, true);
        auto* people = new CUserList();
        people->Add(Person(5, "Ann", "Lee", false, true));
        people->Add(Person(6, "Bob", "Gone", false, false));
        people->Add(Person(7, "Cid", "Buyer", true, true));
        lookup_.m_users.Set(people, true);
        combo_.resize(240, 24);
        combo_.show();
    }

    // The texts of the opened tree, depth first, indented by level; a ticked
    // entry ends in " [x]".
    std::vector<std::string> TreeTexts() {
        QTest::mouseClick(&combo_, Qt::LeftButton);
        std::vector<std::string> texts;
        CCheckTreeCtrl* tree = combo_.GetTree();
        if (tree == nullptr || !combo_.IsTreeOpen()) {
            ADD_FAILURE() << "the click did not open the tree";
            return texts;
        }
        for (QTreeWidgetItemIterator it(tree); *it != nullptr; ++it) {
            int depth = 0;
            for (QTreeWidgetItem* up = (*it)->parent(); up != nullptr; up = up->parent()) ++depth;
            texts.push_back(std::string(static_cast<size_t>(depth) * 2, ' ') + (*it)->text(0).toStdString() +
                            ((*it)->checkState(0) == Qt::Checked ? " [x]" : ""));
        }
        combo_.CloseTree();
        return texts;
    }

    CAXLookup lookup_;
    CMultiUserComboBox combo_;
};

TEST_F(RuleUsersTest, NotificationRecipientsShowBothGroupsAndKeepAnInactivePersonTheRuleNames) {
    CAdvDynamicArray named;
    named.AppendValue(6);
    FillRuleUsers(&combo_, &lookup_, &named, true);
    EXPECT_EQ(TreeTexts(), (std::vector<std::string>{"<Everyone>", "  <Users>", "    Ann Lee", "    Bob Gone [x]",
                                                     "  <Customers>", "    Cid Buyer"}));
    CAdvDynamicArray ticked;
    combo_.GetCheckedIds(ticked);
    ASSERT_EQ(ticked.GetCount(), 1);
    EXPECT_EQ(ticked.GetValueAt(1), 6);
}

TEST_F(RuleUsersTest, AssignmentRecipientsShowNoCustomersAndSayNotSetWhileNobodyIsTicked) {
    FillRuleUsers(&combo_, &lookup_, nullptr, false);
    EXPECT_EQ(combo_.text().toStdString(), "<not set>");
    EXPECT_EQ(TreeTexts(), (std::vector<std::string>{"<Everyone>", "  <Users>", "    Ann Lee"}));
}

}  // namespace
}  // namespace ax::testing
