// The custom field dialogs on a list in memory, offscreen, without a
// server: the checks of a definition, the limit on the number of fields,
// and Cancel with No putting the list back as it was.
#include "client/config/custom_field_dialogs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "client/config/records/config_list_edit.h"
#include "client/shell/services/client_services.h"
#include "model/field_definition.h"
#include "model/record_kinds.h"
#include "testing/qt/dialog_script.h"
#include "testing/qt/mdi_frame_fixture.h"

namespace ax::testing {
namespace {

using namespace ax::client;

// Drives the real modal dialogs from queued scripts. Each Expect call names a dialog by its object
// name, "295" for the field list and "296" for one field, and gives the steps to run once it is
// open. Run then opens the list dialog on list_ and returns only when that dialog closes, so the
// expectations must be queued before it. An empty script_ afterwards shows that each expected
// dialog did appear. The list and the display count live in the fixture, so they can be examined
// after the dialog is gone.
class CustomFieldDialogsTest : public MdiFrameTest, public ExpectedDialogs {
protected:
    void SetUp() override {
        MdiFrameTest::SetUp();
        StartExpectedDialogs();
    }
    void TearDown() override {
        StopExpectedDialogs();
        MdiFrameTest::TearDown();
    }
    // count stored edit-box definitions "Field 1" ... with codes Z_F1 ...
    void Fill(int count) {
        // Counting starts at 1, so number, name and code agree: Fill(1) leaves one field "Field 1"
        // with record id 1 and code Z_F1. The tests rely on that code for their clash.
        for (int i = 1; i <= count; ++i) {
            auto* definition = new CAXFieldDefinitionEditObj();
            definition->m_EntityType = kRecordKindDefect;
            definition->m_recordId = i;
            definition->m_FieldID = static_cast<int16_t>(kFirstCustomFieldId + i);
            definition->m_FieldType = kFieldTypeEditBox;
            definition->m_FieldOpts = kFieldOptsString;
            definition->m_MaxSize = 255;
            definition->m_ShortName = ("Field " + std::to_string(i)).c_str();
            definition->m_LongName = definition->m_ShortName;
            definition->m_FieldCode = ("Z_F" + std::to_string(i)).c_str();
            AddDefinition(list_, definition);
        }
    }
    int Run(int32_t displayCount = 0) {
        CCustomFieldsDialog dialog;
        // Opened for editing (mode 1) with full rights, no other windows open and a limit of 100
        // fields. The document is null because the list exists only in memory.
        dialog.Init(kRecordKindDefect, 0, nullptr, &list_, 1, true, false, 100, displayCount);
        const int result = dialog.DoModal();
        // The dialog is destroyed when this method returns, so the count is copied out for the
        // test to compare.
        displayCount_ = dialog.DisplayCount();
        return result;
    }
    static void ClickNamed(QDialog* dialog, const char* name) {
        auto* button = dialog->findChild<QPushButton*>(QString::fromLatin1(name));
        // A failed ASSERT leaves this helper only; the script that called it carries on with its
        // next step.
        ASSERT_NE(button, nullptr) << name;
        button->click();
    }
    static void TypeNamed(QDialog* dialog, const char* name, const std::string& text) {
        dialog->findChild<QLineEdit*>(QString::fromLatin1(name))->setText(QString::fromStdString(text));
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        // The names come in row order, so comparing the vector checks the order of the fields as
        // well as their presence.
        for (auto* definition : DefinitionRows(list_, kRecordKindDefect, 0))
            names.emplace_back(definition->m_ShortName.GetCString());
        return names;
    }

    CAXFieldDefinitionListEditObj list_;
    int32_t displayCount_ = -1;
};

TEST_F(CustomFieldDialogsTest, ANewFieldIsCheckedBeforeItJoinsTheListAndItsCodeGetsThePrefix) {
    Fill(1);
    // Each click on "add" returns only after the field dialog it opened has closed. The two clicks
    // therefore use up the two "296" scripts below in turn before "ok" is pressed.
    Expect("295", [](QDialog* d) {
        ClickNamed(d, "add");
        ClickNamed(d, "add");
        ClickNamed(d, "ok");
    });
    // 21 characters are too many for a defect field; a clash of codes with
    // another field is refused; then the field is accepted.
    Expect("296", [this](QDialog* d) {
        TypeNamed(d, "name", std::string(21, 'n'));
        TypeNamed(d, "longLabel", "Build number");
        // The typed code gets the prefix before it is compared, so "F1" becomes Z_F1 and clashes
        // with the field that Fill(1) made. The name of 21 characters is refused first, which is
        // why the clash shows only at the second OK.
        TypeNamed(d, "code", "F1");
        ClickNamed(d, "ok");
        EXPECT_TRUE(d->isVisible());
        // Only the name is put right here; the code is left as it was so that the next OK reaches
        // the check for unique codes.
        TypeNamed(d, "name", "Build");
        ClickNamed(d, "ok");
        EXPECT_TRUE(d->isVisible());
        TypeNamed(d, "code", "ABC");
        ClickNamed(d, "ok");
        EXPECT_FALSE(d->isVisible());
        // Two refusals give two boxes. The third OK closes the dialog without adding another.
        ASSERT_EQ(services_->boxes.size(), 2u);
        EXPECT_NE(services_->boxes[0].text.find("The field name must be between 1 and 20 characters."),
                  std::string::npos)
            << services_->boxes[0].text;
        EXPECT_NE(services_->boxes[1].text.find("Field codes must be unique across all custom fields"),
                  std::string::npos)
            << services_->boxes[1].text;
    });
    // An untouched new field is not added.
    Expect("296", [](QDialog* d) { ClickNamed(d, "ok"); });
    EXPECT_EQ(Run(), kIdOk);
    EXPECT_TRUE(script_.empty());
    EXPECT_EQ(Names(), (std::vector<std::string>{"Field 1", "Build"}));
    const CAXFieldDefinitionEditObj* build = DefinitionRows(list_, kRecordKindDefect, 0).back();
    EXPECT_STREQ(build->m_FieldCode.GetCString(), "Z_ABC");
    EXPECT_EQ(build->m_DefaultVal, kNoDefaultChosen);
    // The new field goes behind the one already there, so it takes position 2.
    EXPECT_EQ(build->m_Position, 2);
}

TEST_F(CustomFieldDialogsTest, TheMaximumSizeIsReadAsTypedAndOnlyAWholeNumberFrom1To255IsTaken) {
    const std::string refusal = "Please enter a number between 1 and 255 in the 'maximum field size' field.";
    const struct {
        const char* typed;
        int16_t stored;  // 0: refused
    } cases[] = {{"1.5", 0}, {"2555", 0}, {"70000", 0}, {"0", 0}, {"", 0}, {"1e2", 0}, {" 80 ", 80}, {"255", 255}};
    Fill(1);
    int n = 0;
    // All cases work on the same list, which grows with each accepted size. The numbered name and
    // code keep every case unique, so the size is the one thing that can be refused. Only the
    // seventh and eighth cases are stored, as "Size 7" with 80 and "Size 8" with 255.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const std::string name = "Size " + std::to_string(++n);
        services_->boxes.clear();
        Expect("295", [](QDialog* d) {
            ClickNamed(d, "add");
            ClickNamed(d, "ok");
        });
        Expect("296", [&](QDialog* d) {
            TypeNamed(d, "name", name);
            TypeNamed(d, "longLabel", name);
            TypeNamed(d, "code", "S" + std::to_string(n));
            auto* size = d->findChild<QLineEdit*>(QStringLiteral("maxSize"));
            ASSERT_NE(size, nullptr);
            // The old text is removed and the new one typed through key events, because setText
            // would go past any filtering of keys in the edit box.
            size->selectAll();
            QTest::keyClick(size, Qt::Key_Delete);
            QTest::keyClicks(size, QString::fromLatin1(c.typed));
            EXPECT_EQ(size->text(), QString::fromLatin1(c.typed)) << "no key is dropped";
            ClickNamed(d, "ok");
            EXPECT_EQ(d->isVisible(), c.stored == 0);
            // After a refusal the dialog is still open, and Run would not return until it is
            // closed.
            if (d->isVisible()) d->reject();
        });
        Run();
        EXPECT_TRUE(script_.empty());
        EXPECT_EQ(services_->Texts(), c.stored == 0 ? std::vector<std::string>{refusal} : std::vector<std::string>{});
        const CAXFieldDefinitionEditObj* last = DefinitionRows(list_, kRecordKindDefect, 0).back();
        if (c.stored != 0) {
            EXPECT_EQ(last->m_ShortName.GetCString(), name);
            EXPECT_EQ(last->m_MaxSize, c.stored);
        } else {
            EXPECT_NE(last->m_ShortName.GetCString(), name) << "a refused field is not added";
        }
    }
}

TEST_F(CustomFieldDialogsTest, TheLimitStopsAddUntilOneIsDeletedAndCancelWithNoPutsEverythingBack) {
    // Exactly the limit that Run passes, so the first Add is already refused.
    Fill(100);
    // The whole list in its wire form is the reference: comparing the bytes at the end also
    // catches a changed order or flag that the names alone would not show.
    const std::string before = WireBytes(list_);
    Expect("295", [this](QDialog* d) {
        ClickNamed(d, "add");
        ASSERT_EQ(services_->Texts(),
                  (std::vector<std::string>{"The limit of 100 custom fields has been reached.  No additional custom\n"
                                            "fields can be added until a custom field is first deleted."}));
        // The first row goes (both questions answered Yes), the last moves up,
        // the display option changes; then Add opens.
        services_->AnswerNext(kIdYes);
        ClickNamed(d, "delete");
        d->findChild<QWidget*>(QStringLiteral("display2"))->setProperty("checked", true);
        // Deleting one of 100 leaves 99 live definitions, below the limit, so this click opens the
        // field dialog, whose script cancels it at once.
        ClickNamed(d, "add");
        EXPECT_EQ(CountLiveDefinitions(list_, kRecordKindDefect, 0), 99);
        EXPECT_EQ(Names().front(), "Field 2");
        // Answers the question about saving the changes that the following reject brings up; No is
        // what makes the dialog restore the list.
        services_->AnswerNext(kIdNo);
        d->reject();
    });
    Expect("296", [](QDialog* d) { d->reject(); });
    EXPECT_EQ(Run(1), kIdCancel);
    EXPECT_TRUE(script_.empty());
    EXPECT_EQ(services_->Texts().back(), "Changes have been made.\r\nDo you want the changes to be saved?");
    EXPECT_EQ(WireBytes(list_), before) << "orders and the deleted flag as they were";
    // Run(1) started with 1, and the choice made through display2 was dropped together with the
    // changes to the list.
    EXPECT_EQ(displayCount_, 1);
}

}  // namespace
}  // namespace ax::testing
