// A custom field added with Tools > Custom Fields, by mouse and keys, against
// both real servers: a new check box without a chosen default leaves every
// new defect unchecked, is saved "N", and the Required Fields & Default
// Values dialog shows it "<unchecked>" and asks nothing when it is left.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include "client/config/config_windows.h"
#include "client/config/required_fields_dialog.h"
#include "client/records/defects/custom_field_tab.h"
#include "client/records/defects/defect_servers_test_fixture.h"
#include "client/shell/framework/command_ids.h"
#include "client/shell/framework/commands.h"
#include "model/custom_value.h"
#include "model/defect.h"
#include "model/field_definition.h"
#include "model/lookup.h"
#include "testing/qt/user_input.h"

using namespace ax::client;

namespace ax::testing {
namespace {

// Follows one custom field through a running client, from its definition to a new defect and on to
// the dialog of default values. The scripts for the modal dialogs are queued with Expect before
// the command that opens them, as the command returns only after they close. Settle is called
// between the steps, before the next one looks at the resulting windows. The definition found
// after the first step supplies the record id by which the later step finds the value in the
// defect.
class CustomFieldServersTest : public DefectServersTest {
protected:
    void SetUp() override {
        DefectServersTest::SetUp();
        InstallConfigWindows(windows_);
    }
    void RunCommand(Client* client, int command) {
        Use(client);
        const GlobalCommandAction* action = FindGlobalCommandAction(command);
        ASSERT_NE(action, nullptr);
        (*action)(client->document.get());
        Settle();
    }
    static void Click(QWidget* dialog, const char* name) {
        auto* button = dialog->findChild<QPushButton*>(QString::fromLatin1(name));
        ASSERT_NE(button, nullptr) << name;
        ClickOnScreen(button);
    }
    static void TypeInto(QWidget* dialog, const char* name, const char* text) {
        auto* edit = dialog->findChild<QLineEdit*>(QString::fromLatin1(name));
        ASSERT_NE(edit, nullptr) << name;
        // The click puts the focus in the edit box first, as a user would before typing.
        ClickOnScreen(edit);
        QTest::keyClicks(edit, QString::fromLatin1(text));
    }
};

TEST_F(CustomFieldServersTest, ANewCheckBoxFieldStartsUncheckedInEveryNewDefect) {
    StartServers(1);
    Client* admin = LogOn();
    ASSERT_NE(admin, nullptr);
    Expect("295", [](QDialog* list) {
        Click(list, "add");
        Settle();
        Click(list, "ok");
    });
    // Queued before the command runs, because the click on "add" in the list script opens this
    // dialog at once.
    Expect("296", [](QDialog* field) {
        TypeInto(field, "name", "Reviewed");
        TypeInto(field, "longLabel", "Reviewed by a second pair of eyes");
        TypeInto(field, "code", "REVIEWED");
        EXPECT_TRUE(PickComboEntry(field->findChild<QComboBox*>(QStringLiteral("type")),
                                   QStringLiteral("Check Box")));
        Click(field, "ok");
    });
    // Tools > Custom Fields runs the document's command.
    Use(admin);
    admin->document->ConfigureCustomFields();
    Settle();
    ASSERT_TRUE(script_.empty());
    const CAXFieldDefinitionList* fields = admin->document->GetLookup()->m_fieldDefinitions.list;
    const CAXFieldDefinition* reviewed = nullptr;
    // Definitions are counted from 1 up to and including GetCount(). The new field is looked up by
    // its name, since the test does not know the record id it was given.
    for (int32_t i = 1; i <= fields->GetCount(); ++i)
        if (fields->GetDefinition(i)->m_ShortName.Compare(CAXString("Reviewed")) == 0)
            reviewed = fields->GetDefinition(i);
    ASSERT_NE(reviewed, nullptr);

    // Add Defect: the box is unchecked, and the defect is saved with "N".
    ASSERT_TRUE(admin->Manager()->OpenListWindow(kRecordKindDefect));
    admin->List()->OpenRecords(0);
    Settle();
    CDefectViewWindow* window = admin->LastRecordWindow();
    ASSERT_NE(window, nullptr);
    CDefectView& view = window->View();
    ASSERT_TRUE(ClickTab(FindControl<QTabWidget>(&view, kCtlPageTabs), QStringLiteral("Custom Fields")));
    Settle();
    CCustomFieldEditViewTab* page = view.CustomFieldsTab();
    ASSERT_NE(page, nullptr);
    // Confirms that the first row belongs to the new field before its control is judged. The cast
    // that follows then shows that the field is really drawn as a check box.
    ASSERT_EQ(page->RowName(0), "Reviewed");
    auto* box = dynamic_cast<QCheckBox*>(page->RowControl(0));
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(box->isChecked());
    // Moves the state of the controls into the defect held by the view. The box was never touched,
    // so the "N" checked next comes from the unchecked state alone.
    view.SaveFields(view.GetDefect());
    EXPECT_STREQ(view.GetDefect()->m_customValues.GetValueText(reviewed->GetRecordId()), "N");

    // Its row in Required Fields & Default Values reads "<unchecked>";
    // leaving the dialog with Escape asks nothing.
    services_->boxes.clear();
    Expect("313", [](QDialog* d) {
        CReqDefectFieldRow* row = nullptr;
        // The rows are spread over pages, so the search presses the next button until the row
        // turns up. A disabled button means the last page; the bound of 20 rounds then ends the
        // loop with row still null, and the assertion below reports it.
        for (int page = 0; row == nullptr && page < 20; ++page) {
            for (CReqDefectFieldRow* r : ChildrenOf<CReqDefectFieldRow>(d))
                if (FindControl<QLabel>(r, 1632)->text() == QStringLiteral("Reviewed")) row = r;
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
    // A question about unsaved changes on Escape would have been recorded here as a box.
    EXPECT_TRUE(services_->boxes.empty()) << ::testing::PrintToString(services_->Texts());
}

}  // namespace
}  // namespace ax::testing
