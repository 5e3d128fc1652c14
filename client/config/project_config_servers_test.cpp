// The project configuration dialogs of the Tools menu against both real
// servers (one pair for the suite): a relationship set up by one
// administrator limits the child field's values in a second client's record
// window, and a stored one deleted is gone for everyone; a required field
// refuses a second client's save and a default fills its new defect; a
// renamed field label shows in a second client's list and record window; a
// new check box starts unchecked.
// Each list is saved, or unlocked when unchanged, on the server.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include "client/config/config_windows.h"
#include "client/config/required_fields_dialog.h"
#include "client/records/defects/custom_field_tab.h"
#include "client/records/defects/defect_servers_test_fixture.h"
#include "client/records/defects/defect_tabs.h"
#include "client/records/defects/defect_view.h"
#include "client/shell/controls/check_controls.h"
#include "client/shell/framework/command_ids.h"
#include "client/shell/framework/commands.h"
#include "client/shell/framework/window_installation.h"
#include "model/custom_value.h"
#include "model/defect.h"
#include "model/field_definition.h"
#include "model/field_item_name.h"
#include "model/lookup.h"
#include "model/relational_field.h"
#include "testing/qt/user_input.h"
#include "testing/temp_folder.h"

using namespace ax::client;

namespace ax::testing {
namespace {

// One pair of servers for the suite, lent to each test.
class ProjectConfigServersTest : public DefectServersTest {
protected:
    static void SetUpTestSuite() {
        RegisterAllMessages();
        relationServers_.Start("ax_relations", [](const std::string& folder) { return LaunchServers(folder, 1); });
    }
    static void TearDownTestSuite() { relationServers_.Stop(); }
    void SetUp() override {
        DefectServersTest::SetUp();
        UseSuiteServers(relationServers_);
        if (HasFatalFailure()) return;
        InstallConfigWindows(windows_);
        if (!secondUserAdded_) {
            AddSecondUser();
            secondUserAdded_ = true;
        }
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
    void RunCommand(Client* client, int command) {
        Use(client);
        const GlobalCommandAction* action = FindGlobalCommandAction(command);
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

    // The row of the required fields dialog with that label; none when the group has none.
    static CReqDefectFieldRow* RequiredRow(QDialog* dialog, const char* label) {
        for (CReqDefectFieldRow* row : ChildrenOf<CReqDefectFieldRow>(dialog))
            if (FindControl<QLabel>(row, 1632)->text() == QString::fromLatin1(label)) return row;
        return nullptr;
    }
    // Opens a new defect's record window in the client.
    CDefectViewWindow* NewDefect(Client* client) {
        Use(client);
        if (!client->Manager()->OpenListWindow(kRecordKindDefect)) return nullptr;
        client->List()->OpenRecords(0);
        Settle();
        return client->LastRecordWindow();
    }

    static inline SuiteServers relationServers_;
    static inline bool secondUserAdded_ = false;
};

TEST_F(ProjectConfigServersTest, ARelationshipLimitsTheChildValuesOfASecondClientAndADeletedOneIsGone) {
    Client* admin = LogOn();
    ASSERT_NE(admin, nullptr);
    const std::vector<int32_t> types = ListIds(admin, AXFourCC("type"));
    const std::vector<int32_t> priorities = ListIds(admin, AXFourCC("prio"));
    ASSERT_GE(types.size(), 1u);
    ASSERT_GE(priorities.size(), 3u);

    // Type -> Priority: the first type enables only the first priority.
    Expect("349", [](QDialog* d) {
        auto* rows = FindControl<QTreeWidget>(d, 2107);
        // The first column shows its heading whole from the start, and its names.
        EXPECT_GE(rows->header()->sectionSize(0), rows->header()->sectionSizeHint(0));
        Press(d, 2108);
        EXPECT_EQ(rows->topLevelItemCount(), 1);
        EXPECT_GE(rows->header()->sectionSize(0), rows->header()->sectionSizeHint(0));
        EXPECT_GT(rows->columnWidth(0), rows->fontMetrics().horizontalAdvance(rows->topLevelItem(0)->text(0)));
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
    RunCommand(admin, kCmdFieldRelationships);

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
    RunCommand(second, kCmdFieldRelationships);
    EXPECT_EQ(services_->Texts(), (std::vector<std::string>{"Are you sure you want to delete the specified field "
                                                            "relationship? There is no undo available."}));
    Hear(admin);
    EXPECT_EQ(admin->document->GetLookup()->m_relationships.list->FindByChildField(5), nullptr);
    Expect("349", [](QDialog* d) {
        EXPECT_EQ(FindControl<QTreeWidget>(d, 2107)->topLevelItemCount(), 0);
        d->reject();
    });
    RunCommand(admin, kCmdFieldRelationships);
}

TEST_F(ProjectConfigServersTest, ARequiredFieldRefusesASecondClientsSaveAndADefaultFillsItsNewDefect) {
    Client* admin = LogOn();
    ASSERT_NE(admin, nullptr);
    // Cancel without changes asks nothing and unlocks the list.
    Expect("313", [](QDialog* d) { d->reject(); });
    services_->boxes.clear();
    RunCommand(admin, kCmdRequiredFields);
    EXPECT_TRUE(services_->boxes.empty()) << ::testing::PrintToString(services_->Texts());

    // Priority becomes required; the first of the pick-list fields below that
    // offers defaults gets its last choice as default.
    const std::pair<const char*, int> defaultFields[] = {
        {"Severity", kCtlSeverity}, {"Product", kCtlProduct}, {"Component", kCtlComponent}, {"Type", kCtlType}};
    int defaultControl = 0;
    int32_t defaultValue = 0;
    Expect("313", [&](QDialog* d) {
        CReqDefectFieldRow* priority = RequiredRow(d, "Priority");
        if (priority != nullptr) FindControl<QCheckBox>(priority, 1019)->setChecked(true);
        for (const auto& [label, control] : defaultFields) {
            CReqDefectFieldRow* row = RequiredRow(d, label);
            auto* defaults = row != nullptr ? FindControl<QComboBox>(row, 1022) : nullptr;
            if (defaults == nullptr || !defaults->isEnabled() || defaults->count() < 2) continue;
            defaults->setCurrentIndex(defaults->count() - 1);
            defaultControl = control;
            defaultValue = defaults->currentData().toInt();
            break;
        }
        // Another group and back keeps the change.
        FindControl<QPushButton>(d, 1435)->click();
        FindControl<QPushButton>(d, 1631)->click();
        priority = RequiredRow(d, "Priority");
        EXPECT_TRUE(priority != nullptr && FindControl<QCheckBox>(priority, 1019)->isChecked());
        Picture(d, "required-fields.png");
        d->findChild<QPushButton*>(QStringLiteral("ok"))->click();
    });
    RunCommand(admin, kCmdRequiredFields);
    ASSERT_NE(defaultControl, 0) << "a pick-list field offers defaults";

    // A second client's new defect has the default severity and is refused
    // without a priority.
    Client* second = LogOn(true);
    ASSERT_NE(second, nullptr);
    CDefectViewWindow* window = NewDefect(second);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(FindControl<QComboBox>(&window->View(), defaultControl)->currentData().toInt(), defaultValue);
    FindControl<QLineEdit>(&window->View(), kCtlSummary)->setText(QStringLiteral("Paper tray rattles"));
    FindControl<QComboBox>(&window->View(), kCtlType)->setCurrentIndex(1);
    services_->boxes.clear();
    Press(&window->View(), kCtlOkAdd);
    Settle();
    EXPECT_EQ(services_->Texts(), (std::vector<std::string>{"The following field(s) are required:\nPriority"}));
}

TEST_F(ProjectConfigServersTest, ARenamedFieldLabelShowsInASecondClientsListAndRecordWindow) {
    Client* admin = LogOn();
    ASSERT_NE(admin, nullptr);
    // "Type" becomes "Kind": a text with '&' is refused, white space is trimmed.
    Expect("362", [](QDialog* d) {
        auto* rows = d->findChild<QTreeWidget*>(QStringLiteral("labels"));
        for (int r = 0; r < rows->topLevelItemCount(); ++r)
            if (rows->topLevelItem(r)->data(0, Qt::UserRole).toInt() == 26008) rows->setCurrentItem(rows->topLevelItem(r));
        EXPECT_EQ(rows->currentItem()->text(0).toStdString(), "Type");
        d->findChild<QPushButton*>(QStringLiteral("edit"))->click();
        EXPECT_EQ(rows->currentItem()->text(1).toStdString(), "Kind");
        Picture(d, "field-labels.png");
        d->findChild<QPushButton*>(QStringLiteral("ok"))->click();
    });
    Expect("363", [](QDialog* d) {
        auto* edit = d->findChild<QLineEdit*>(QStringLiteral("label"));
        edit->setText(QStringLiteral("K&nd"));
        d->accept();
        edit->setText(QStringLiteral("  Kind "));
        d->accept();
    });
    services_->boxes.clear();
    RunCommand(admin, kCmdRenameFieldLabels);
    EXPECT_EQ(services_->Texts(),
              (std::vector<std::string>{"Field labels may not contain the '<', '>', '%', or '&' characters."}));

    Client* second = LogOn(true);
    ASSERT_NE(second, nullptr);
    CDefectViewWindow* window = NewDefect(second);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(FindControl<QLabel>(&window->View(), 1528)->text().toStdString(), "Kind:");
    bool headed = false;
    const QAbstractItemModel* columns = second->List()->DefectList().model();
    for (int c = 0; c < columns->columnCount(); ++c)
        headed = headed || columns->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString() == QStringLiteral("Kind");
    EXPECT_TRUE(headed);
    window->Close();
    Settle();

    // Restore to Original Values (asked, Yes) brings "Type" back.
    Expect("362", [](QDialog* d) {
        d->findChild<QPushButton*>(QStringLiteral("restore"))->click();
        d->findChild<QPushButton*>(QStringLiteral("ok"))->click();
    });
    services_->AnswerNext(kIdYes);
    RunCommand(admin, kCmdRenameFieldLabels);
    Hear(second);
    CAXString type("%TYPE_L%");
    second->document->GetLookup()->ReplaceTerms(type);
    EXPECT_STREQ(type.GetCString(), "Type");
}

// A check box added with Tools > Custom Fields, by mouse and keys, without a
// chosen default: every new defect starts with it unchecked and saves "N",
// and Required Fields & Default Values shows it "<unchecked>" and asks
// nothing when it is left with Escape.
TEST_F(ProjectConfigServersTest, ANewCheckBoxFieldStartsUncheckedInEveryNewDefect) {
    Client* admin = LogOn();
    ASSERT_NE(admin, nullptr);
    const auto click = [](QWidget* dialog, const char* name) {
        ClickOnScreen(dialog->findChild<QPushButton*>(QString::fromLatin1(name)));
    };
    const auto type = [](QWidget* dialog, const char* name, const char* text) {
        auto* edit = dialog->findChild<QLineEdit*>(QString::fromLatin1(name));
        ClickOnScreen(edit);
        QTest::keyClicks(edit, QString::fromLatin1(text));
    };
    Expect("295", [&](QDialog* list) {
        click(list, "add");
        Settle();
        click(list, "ok");
    });
    Expect("296", [&](QDialog* field) {
        type(field, "name", "Reviewed");
        type(field, "longLabel", "Reviewed by a second pair of eyes");
        type(field, "code", "REVIEWED");
        EXPECT_TRUE(PickComboEntry(field->findChild<QComboBox*>(QStringLiteral("type")),
                                   QStringLiteral("Check Box")));
        click(field, "ok");
    });
    // Tools > Custom Fields runs the document's command.
    Use(admin);
    admin->document->ConfigureCustomFields();
    Settle();
    ASSERT_TRUE(script_.empty());
    const CAXFieldDefinitionList* fields = admin->document->GetLookup()->m_fieldDefinitions.list;
    const CAXFieldDefinition* reviewed = fields->FindByName(kRecordKindDefect, CAXString("Reviewed"));
    ASSERT_NE(reviewed, nullptr);

    // Add Defect: the box is unchecked, and the defect is saved with "N".
    CDefectViewWindow* window = NewDefect(admin);
    ASSERT_NE(window, nullptr);
    CDefectView& view = window->View();
    ASSERT_TRUE(ClickTab(FindControl<QTabWidget>(&view, kCtlPageTabs), QStringLiteral("Custom Fields")));
    Settle();
    CCustomFieldEditViewTab* page = view.CustomFieldsTab();
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->RowName(0), "Reviewed");
    auto* box = dynamic_cast<QCheckBox*>(page->RowControl(0));
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(box->isChecked());
    view.SaveFields(view.GetDefect());
    EXPECT_STREQ(view.GetDefect()->m_customValues.GetValueText(reviewed->GetRecordId()), "N");

    // Its row in Required Fields & Default Values reads "<unchecked>";
    // leaving the dialog with Escape asks nothing.
    services_->boxes.clear();
    Expect("313", [](QDialog* d) {
        CReqDefectFieldRow* row = nullptr;
        for (int page = 0; row == nullptr && page < 20; ++page) {
            row = RequiredRow(d, "Reviewed");
            auto* next = FindControl<QPushButton>(d, 1435);
            if (row == nullptr && next->isEnabled()) {
                ClickOnScreen(next);
                Settle();
            }
        }
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(FindControl<QComboBox>(row, 1022)->currentText().toStdString(), "<unchecked>");
        QTest::keyClick(d, Qt::Key_Escape);
    });
    RunCommand(admin, kCmdRequiredFields);
    EXPECT_TRUE(services_->boxes.empty()) << ::testing::PrintToString(services_->Texts());
}

}  // namespace
}  // namespace ax::testing
