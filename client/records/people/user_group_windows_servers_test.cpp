// The user group windows end to end against both real server programs: a
// group made in the record window with a member, rights chosen by category
// and a hidden field; the member logs on with exactly those rights and does
// not see the field; a right number this client does not know stays denied
// through a save.
#include <algorithm>
#include <memory>
#include <set>
#include <string>

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "client/records/defects/defect_list_window.h"
#include "client/records/defects/defect_view.h"
#include "client/records/people/people_servers_test_fixture.h"
#include "client/records/people/user_group_windows.h"
#include "client/shell/framework/command_ids.h"
#include "model/display_settings.h"
#include "model/field_security.h"
#include "model/session_rights.h"

namespace {

using namespace ax::client;
using ax::testing::TrackerClient;

class UserGroupWindowsServersTest : public ax::testing::PeopleServersTest {
protected:
    // The group window the client opened last.
    static CUserGroupViewWindow* GroupWindow(Client* client) {
        return client->LastWindow<CUserGroupViewWindow>();
    }
    // Ticks exactly the rights given in every category.
    static void GrantOnly(CUserGroupView& view, const std::set<int32_t>& rights) {
        // Only the page shown takes clicks.
        FindControl<QTabWidget>(&view, kCtlPageTabs)->setCurrentWidget(view.Page(200));
        auto* categories = FindControl<QListWidget>(&view, CUserGroupView::kCategories);
        auto* commands = FindControl<QListWidget>(&view, CUserGroupView::kCommands);
        for (int c = 0; c < categories->count(); ++c) {
            categories->setCurrentRow(c);
            FindControl<QPushButton>(&view, CUserGroupView::kDisableAll)->click();
            for (int i = 0; i < commands->count(); ++i)
                if (rights.count(commands->item(i)->data(Qt::UserRole).toInt()) != 0 && i < static_cast<int>(CategoryRights(c + 1).size()))
                    commands->item(i)->setCheckState(Qt::Checked);
        }
        // Shown last: the first category, so the marks of the others travel through the flags.
        categories->setCurrentRow(0);
    }
    // Selects the row of the field in a field list; false when absent.
    static bool SelectField(QTreeWidget* list, int32_t field) {
        list->clearSelection();
        for (int r = 0; r < list->topLevelItemCount(); ++r)
            if ((list->topLevelItem(r)->data(0, Qt::UserRole).toLongLong() & 0x7fffffff) == field) {
                list->topLevelItem(r)->setSelected(true);
                return true;
            }
        return false;
    }
};

TEST_F(UserGroupWindowsServersTest, AGroupsRightsAndHiddenFieldAreWhatItsMemberGetsAndUnknownDenialsStay) {
    InstallDefectWindows(windows_);
    Client* admin = LogOn();
    ASSERT_NE(admin, nullptr);
    admin->document->ShowUserGroupList();
    Settle();
    auto* list = dynamic_cast<CUserGroupListWindow*>(admin->Manager()->GetListWindow(kRecordKindUserGroup));
    ASSERT_NE(list, nullptr) << "the user group list is the group list window";
    Press(list->GetView(), kCtlListAdd);
    CUserGroupViewWindow* window = GroupWindow(admin);
    ASSERT_NE(window, nullptr);
    CUserGroupView& view = window->GroupView();
    FindControl<QLineEdit>(&view, CUserGroupView::kName)->setText(QStringLiteral("Testers"));
    // The clerk joins.
    auto* available = FindControl<QListWidget>(view.Page(199), 1127);
    const CUser* clerkRecord = admin->document->GetLookup()->m_users.list->FindByLoginName(CAXString(kClerk));
    ASSERT_NE(clerkRecord, nullptr);
    for (int r = 0; r < available->count(); ++r)
        available->item(r)->setSelected(available->item(r)->data(Qt::UserRole).toInt() == clerkRecord->m_recordId);
    Press(view.Page(199), 1129);
    ASSERT_EQ(FindControl<QListWidget>(view.Page(199), 1128)->count(), 1);
    // Log on (112), view defects (2) and customers (57), change the own list
    // columns (116); the rights of no category are not shown and stay
    // granted in a new group.
    std::set<int32_t> granted{2, 57, 112, 116};
    GrantOnly(view, granted);
    for (int32_t right = 1; right <= CUserGroup::kLastRight; ++right) {
        bool shown = false;
        for (int c = 1; c <= 11; ++c) {
            const std::vector<int32_t>& rights = CategoryRights(c);
            shown = shown || std::find(rights.begin(), rights.end(), right) != rights.end();
        }
        if (!shown) granted.insert(right);
    }
    // The reference field hidden when adding and editing.
    FindControl<QTabWidget>(&view, kCtlPageTabs)->setCurrentWidget(view.Page(306));
    for (int kind : {0, 1}) {
        auto* fields = FindControl<QTreeWidget>(view.Page(306), kind == 0 ? CUserGroupView::kAddList : CUserGroupView::kEditList);
        ASSERT_TRUE(SelectField(fields, 25));
        Press(view.Page(306), CUserGroupView::kLevelButtons[kind * 3 + 2]);
        EXPECT_EQ(fields->selectedItems().size(), 1) << "the row stays selected";
        EXPECT_EQ(fields->selectedItems()[0]->text(1).toStdString(), "Hidden");
    }
    Press(&view, kCtlOkAdd);
    ASSERT_TRUE(services_->boxes.empty()) << services_->Texts()[0];
    Press(&view, kCtlCancelClose);

    // The member has exactly those rights and no reference field.
    Client* clerk = LogOn(kClerk);
    ASSERT_NE(clerk, nullptr) << ::testing::PrintToString(services_->Texts());
    const CSecurity* rights = clerk->document->GetSecurity();
    for (int32_t right = 1; right <= CUserGroup::kLastRight; ++right)
        EXPECT_EQ(rights->HasRight(right), granted.count(right) != 0) << right;
    EXPECT_TRUE(clerk->document->GetFieldSecurity()->IsFieldHidden(25));
    // Both ask for the reference column in their defect lists: the member's
    // list comes without it, the administrator's with it.
    auto listColumns = [this](Client* who) {
        Use(who);
        who->document->GetUserDisplaySettings()->GetWindowAttribute(kRecordKindDefect)->m_columns.AddColumn(25, 80);
        who->document->SaveDisplaySettings(kRecordKindDefect);
        // An open list window fetches the list anew itself (the document's
        // forced fetch lets go of the list the window shows).
        const CAXRecordListData* data = nullptr;
        if (CRecordToTrackBaseWindow* window = who->Manager()->GetListWindow(kRecordKindDefect)) {
            window->Refresh();
            data = window->GetListView()->GetListData();
        } else {
            data = who->document->GetRecordList(kRecordKindDefect, nullptr, true, false);
        }
        std::set<int32_t> codes;
        for (int32_t c = 1; data != nullptr && data->m_list != nullptr && c <= data->m_list->GetColumnCount(); ++c)
            codes.insert(data->m_list->GetColumnCode(c));
        return codes;
    };
    const std::set<int32_t> clerkColumns = listColumns(clerk);
    EXPECT_FALSE(clerkColumns.empty());
    EXPECT_EQ(clerkColumns.count(25), 0u) << "the hidden field is not in the member's list";
    EXPECT_EQ(listColumns(admin).count(25), 1u);
    Use(clerk);
    auto* ids = new CAdvDynamicArray();
    CAXRecordListData* defects = clerk->document->GetRecordList(kRecordKindDefect, nullptr, false, false);
    ASSERT_TRUE(defects != nullptr && defects->m_list != nullptr && defects->m_list->GetRowCount() > 0);
    ids->AppendValue(defects->m_list->GetRowRecordId(1));
    ASSERT_EQ(clerk->document->OpenRecordWindow(kRecordKindDefect, 2, ids, 1, true, 0), 1);
    Settle();
    CDefectViewWindow* defect = nullptr;
    for (TWindow* w : clerk->Manager()->GetRegisteredWindows())
        if (auto* d = dynamic_cast<CDefectViewWindow*>(w)) defect = d;
    ASSERT_NE(defect, nullptr);
    EXPECT_TRUE(FindControl<QWidget>(&defect->View(), kCtlReference)->isHidden()) << "the hidden field is not shown";

    // A right number this client does not know stays denied through a save in the window.
    TrackerClient direct(servers_->ServerPort());
    ASSERT_TRUE(AdminLogsOn(direct));
    std::unique_ptr<CUserGroup> stored = StoredGroup("Testers", direct, true);
    ASSERT_NE(stored, nullptr);
    stored->GetCommDenied().AppendValue(200);
    CAXRequestSaveItemToTrack save;
    save.m_kind = kRecordKindUserGroup;
    save.m_record.Point(stored.get());
    auto saved = direct.Ask(save);
    ASSERT_TRUE(saved && saved->GetStatus() == 0) << direct.StatusText();
    Use(admin);
    Hear(admin);
    Use(admin);
    list->Refresh();
    int row = -1;
    for (int r = 0; r < list->GetListView()->GetRowCount(); ++r)
        if (list->GetListView()->GetListData()->m_list->GetRowRecordId(r + 1) == stored->m_recordId) row = r;
    ASSERT_GE(row, 0);
    CAdvDynamicArray chosen;
    chosen.AppendValue(stored->m_recordId);
    list->GetListView()->SelectRecords(chosen, true);
    Settle();
    Press(list->GetView(), kCtlListEdit);
    CUserGroupViewWindow* edit = GroupWindow(admin);
    ASSERT_NE(edit, nullptr);
    FindControl<QLineEdit>(&edit->GroupView(), CUserGroupView::kDescription)->setText(QStringLiteral("Testing"));
    Press(&edit->GroupView(), kCtlOkAdd);
    ASSERT_TRUE(services_->boxes.empty()) << services_->Texts()[0];
    std::unique_ptr<CUserGroup> after = StoredGroup("Testers", direct);
    ASSERT_NE(after, nullptr);
    EXPECT_STREQ(after->Desc.GetCString(), "Testing");
    EXPECT_NE(after->GetCommDenied().IndexOfValue(200), 0) << "the unknown right stays denied";
    for (int32_t right = 1; right <= CUserGroup::kLastRight; ++right)
        EXPECT_EQ(after->GetCommDenied().IndexOfValue(right) == 0, granted.count(right) != 0) << right;
    direct.LogOff();
}

TEST(UserGroupRightsTest, ASaveDeniesEveryClearedRightAndKeepsTheStoredUnknownNumbers) {
    bool granted[132];
    std::fill(std::begin(granted), std::end(granted), true);
    granted[5] = false;
    granted[131] = false;
    EXPECT_EQ(DeniedRightsToSave(granted, {200, 5, 0, -3}), (std::vector<int32_t>{5, 131, 200, 0, -3}));
    EXPECT_EQ(DeniedRightsToSave(granted, {}), (std::vector<int32_t>{5, 131}));
}

}  // namespace
