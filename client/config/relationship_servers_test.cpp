// The field relationship dialogs against both real servers: a relationship
// set up by one administrator limits the child field's values in a second
// client's record window, the list is saved and unlocked on the server, and
// a stored relationship deleted in the dialog is gone for everyone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <QComboBox>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QTreeWidget>

#include "client/config/config_windows.h"
#include "client/records/defects/defect_servers_test_fixture.h"
#include "client/records/defects/defect_view.h"
#include "client/shell/controls/check_controls.h"
#include "client/shell/framework/command_ids.h"
#include "client/shell/framework/commands.h"
#include "client/shell/framework/window_installation.h"
#include "model/defect.h"
#include "model/field_item_name.h"
#include "model/lookup.h"
#include "model/relational_field.h"
#include "testing/temp_folder.h"

using namespace ax::client;

namespace ax::testing {
namespace {

// One pair of servers for the suite, lent to each test.
class RelationshipServersTest : public DefectServersTest {
protected:
    static void SetUpTestSuite() {
        RegisterAllMessages();
        relationFolder_ = new TempFolder("ax_relations");
        relationServers_ = StartServersIn(relationFolder_->PathOf("servers"), 1).release();
    }
    static void TearDownTestSuite() {
        if (relationServers_ != nullptr) EXPECT_TRUE(relationServers_->Stop());
        delete relationServers_;
        relationServers_ = nullptr;
        delete relationFolder_;
        relationFolder_ = nullptr;
    }
    void SetUp() override {
        DefectServersTest::SetUp();
        ASSERT_NE(relationServers_, nullptr) << "both servers run";
        InstallConfigWindows(windows_);
        servers_.reset(relationServers_);
        if (!secondUserAdded_) {
            AddSecondUser();
            secondUserAdded_ = true;
        }
    }
    void TearDown() override {
        // The suite's servers outlive the test.
        (void)servers_.release();
        DefectServersTest::TearDown();
    }

    // The ids of a pick list in the client's lookup, in list order.
    static std::vector<int32_t> ListIds(Client* client, int32_t code) {
        std::vector<int32_t> ids;
        const CFieldItemNameList* list = client->document->GetLookup()->GetPickList(code);
        for (int32_t i = 1; list != nullptr && i <= list->GetCount(); ++i)
            if (!list->GetName(i)->IsDeleted()) ids.push_back(list->GetName(i)->m_recordId);
        return ids;
    }
    static std::vector<int32_t> ComboIds(QComboBox* combo) {
        std::vector<int32_t> ids;
        for (int i = 0; combo != nullptr && i < combo->count(); ++i) ids.push_back(combo->itemData(i).toInt());
        return ids;
    }
    void RunRelationships(Client* client) {
        Use(client);
        const GlobalCommandAction* action = FindGlobalCommandAction(kCmdFieldRelationships);
        ASSERT_NE(action, nullptr);
        (*action)(client->document.get());
        Settle();
        EXPECT_TRUE(script_.empty());
    }

    // Under AX_SCREENSHOT_DIR (a run under Xvfb) the dialog's picture.
    static void Picture(QWidget* dialog, const char* name) {
        const char* folder = std::getenv("AX_SCREENSHOT_DIR");
        if (folder != nullptr && *folder != '\0')
            EXPECT_TRUE(dialog->grab().save(QString::fromStdString(std::string(folder) + "/" + name), "PNG"));
    }

    static inline TempFolder* relationFolder_ = nullptr;
    static inline TwoServers* relationServers_ = nullptr;
    static inline bool secondUserAdded_ = false;
};

TEST_F(RelationshipServersTest, ARelationshipLimitsTheChildValuesOfASecondClientAndADeletedOneIsGone) {
    Client* admin = LogOn();
    ASSERT_NE(admin, nullptr);
    const std::vector<int32_t> types = ListIds(admin, AXFourCC("type"));
    const std::vector<int32_t> priorities = ListIds(admin, AXFourCC("prio"));
    ASSERT_GE(types.size(), 1u);
    ASSERT_GE(priorities.size(), 3u);

    // Type -> Priority: the first type enables only the first priority.
    Expect("349", [](QDialog* d) {
        Press(d, 2108);
        EXPECT_EQ(FindControl<QTreeWidget>(d, 2107)->topLevelItemCount(), 1);
        Picture(d, "field-relationships.png");
        d->findChild<QPushButton*>(QStringLiteral("ok"))->click();
    });
    Expect("350", [](QDialog* d) {
        auto* parents = FindControl<QComboBox>(d, 1022);
        auto* children = FindControl<QComboBox>(d, 1023);
        parents->setCurrentIndex(parents->findData(4));
        // Type itself is no child candidate.
        EXPECT_EQ(children->findData(4), -1);
        children->setCurrentIndex(children->findData(5));
        Picture(d, "field-relationship-add.png");
        d->accept();
    });
    Expect("351", [](QDialog* d) {
        EXPECT_EQ(FindControl<QListWidget>(d, 2109)->item(0)->data(Qt::UserRole).toInt(), 0) << "not set comes first";
        FindControl<QListWidget>(d, 2109)->setCurrentRow(1);
        Press(d, 1435);
        FindControl<CCheckableItemList>(d, 1002)->SetItemChecked(1, true);
        Picture(d, "field-relationship-values.png");
        d->accept();
    });
    RunRelationships(admin);

    // The second client hears of it: on the first type its priorities are
    // the not-set entry, the first priority and the defect's own one.
    Client* second = LogOn(true);
    ASSERT_NE(second, nullptr);
    const CRelationalFieldRecord* stored = second->document->GetLookup()->m_relationships.list->FindByChildField(5);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->m_parentFieldId, 4);
    ASSERT_TRUE(second->Manager()->OpenListWindow(kRecordKindDefect));
    CAdvDynamicArray selection;
    selection.AppendValue(second->List()->DefectList().RecordIdAt(0));
    second->List()->DefectList().SelectRecords(selection, false);
    second->List()->OpenRecords(1);
    Settle();
    CDefectViewWindow* window = second->LastRecordWindow();
    ASSERT_NE(window, nullptr);
    auto* type = FindControl<QComboBox>(&window->View(), kCtlType);
    auto* priority = FindControl<QComboBox>(&window->View(), kCtlPriority);
    ASSERT_TRUE(type != nullptr && priority != nullptr);
    const int32_t own = window->View().GetDefect()->m_priority;
    type->setCurrentIndex(type->findData(types[0]));
    Settle();
    std::vector<int32_t> offered = {0, priorities[0]};
    if (own != 0 && own != priorities[0]) offered.push_back(own);
    std::vector<int32_t> shown = ComboIds(priority);
    std::sort(shown.begin(), shown.end());
    std::sort(offered.begin(), offered.end());
    EXPECT_EQ(shown, offered);
    window->Close();
    Settle();

    // The second administrator deletes the stored relationship (asked, Yes);
    // the first client hears that it is gone and the list is unlocked again.
    Expect("349", [](QDialog* d) {
        Press(d, 2110);
        EXPECT_EQ(FindControl<QTreeWidget>(d, 2107)->topLevelItemCount(), 0);
        d->findChild<QPushButton*>(QStringLiteral("ok"))->click();
    });
    services_->boxes.clear();
    services_->AnswerNext(kIdYes);
    RunRelationships(second);
    EXPECT_EQ(services_->Texts(), (std::vector<std::string>{"Are you sure you want to delete the specified field "
                                                            "relationship? There is no undo available."}));
    Hear(admin);
    EXPECT_EQ(admin->document->GetLookup()->m_relationships.list->FindByChildField(5), nullptr);
    Expect("349", [](QDialog* d) {
        EXPECT_EQ(FindControl<QTreeWidget>(d, 2107)->topLevelItemCount(), 0);
        d->reject();
    });
    RunRelationships(admin);
}

}  // namespace
}  // namespace ax::testing
