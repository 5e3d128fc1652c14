#include "client/reports/xml_dialogs.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

#include <string>
#include <vector>

#include "client/reports/transfer_servers_test_fixture.h"
#include "foundation/values/ax_array.h"
#include "model/record_kinds.h"
#include "testing/qt/user_input.h"

namespace {

using ax::client::FindControl;
using ax::testing::TransferDialogsTest;

std::vector<std::string> XmlKindsSelected(QDialog* dialog) {
    std::vector<std::string> kinds;
    for (QListWidgetItem* item : FindControl<QListWidget>(dialog, 2021)->selectedItems())
        kinds.push_back(item->text().toStdString());
    return kinds;
}

// The defects of "Sample" go out as XML, the file validates, and its import
// into the empty "Fourth" makes the same defects.
TEST_F(TransferDialogsTest, XmlExportValidateAndImportGiveTheSameRecords) {
    ASSERT_NO_FATAL_FAILURE(LogOn("Sample"));
    const std::vector<int32_t> fields{2, 4, 28};
    const std::string before = ExportDefects("sample.csv", fields);
    const std::string xml = PathOf("sample.xml");
    services_->NextSaveChoice(xml);
    actions_.push_back([](QDialog* dialog) {
        // From the main menu: nothing chosen, "only the selected items" off.
        EXPECT_FALSE(FindControl<QRadioButton>(dialog, 1018)->isEnabled());
        EXPECT_TRUE(FindControl<QListWidget>(dialog, 2021)->isEnabled());
        EXPECT_TRUE(XmlKindsSelected(dialog).empty());
        Press(dialog, 1);
        EXPECT_TRUE(dialog->isVisible());
        FindControl<QListWidget>(dialog, 2021)->item(0)->setSelected(true);
        EXPECT_TRUE(FindControl<QCheckBox>(dialog, 1019)->isEnabled());
        Press(dialog, 1);
    });
    CExportXMLDlg exportDialog(document_.get(), nullptr, 0);
    EXPECT_EQ(exportDialog.DoModal(), 1);
    EXPECT_NE(Slurp(xml).find("Defect 1000 of the test project"), std::string::npos);
    EXPECT_EQ(services_->Texts(), (std::vector<std::string>{"You must select at least one item to export."}));

    ASSERT_NO_FATAL_FAILURE(LogOn("Fourth"));
    services_->NextOpenChoice({Put("empty.xml", "")});
    services_->NextOpenChoice({xml});
    actions_.push_back([&](QDialog* dialog) {
        Press(dialog, 2023);
        EXPECT_FALSE(FindControl<QPushButton>(dialog, 1)->isEnabled()) << "an empty file is not taken";
        Press(dialog, 2023);
        EXPECT_EQ(FindControl<QLabel>(dialog, 2025)->text().toStdString(), xml);
        Press(dialog, 2080);
        EXPECT_TRUE(dialog->isVisible()) << "validating leaves the dialog open";
        Press(dialog, 1);
    });
    CImportXMLDlg importDialog(document_.get());
    EXPECT_EQ(importDialog.DoModal(), 1);
    const std::vector<std::string> texts = services_->Texts();
    ASSERT_GE(texts.size(), 4u);
    EXPECT_EQ(texts[1], "The file " + PathOf("empty.xml") + " is empty.");
    EXPECT_EQ(texts[2], "Validation completed successfully without any warnings or errors.");
    EXPECT_EQ(texts[3], "XML Import completed successfully without any warnings or errors.");
    EXPECT_EQ(ExportDefects("fourth.csv", fields), before);
}

TEST_F(TransferDialogsTest, XmlExportOfTheSelectedRowsOffersTheirKindAlone) {
    ASSERT_NO_FATAL_FAILURE(LogOn("Sample"));
    auto* ids = new CAdvDynamicArray();
    ids->AppendValue(1);
    ids->AppendValue(2);
    const std::string xml = PathOf("two.xml");
    services_->NextSaveChoice(xml);
    actions_.push_back([](QDialog* dialog) {
        auto* only = FindControl<QRadioButton>(dialog, 1018);
        EXPECT_TRUE(only->isChecked());
        EXPECT_EQ(only->text().toStdString(), "Export only the selected defects");
        EXPECT_FALSE(FindControl<QListWidget>(dialog, 2021)->isEnabled());
        EXPECT_EQ(XmlKindsSelected(dialog), (std::vector<std::string>{"Defects"}));
        Press(dialog, 1);
    });
    CExportXMLDlg dialog(document_.get(), ids, kRecordKindDefect);
    EXPECT_EQ(dialog.DoModal(), 1);
    const std::string file = Slurp(xml);
    EXPECT_NE(file.find("Defect 2 of the test project"), std::string::npos);
    EXPECT_EQ(file.find("Defect 3 of the test project"), std::string::npos);
}

// A click on a kind chooses it (the pre-selected one stays chosen); an
// export of kinds without records says so, as information, before a file is
// named, and the dialog stays for another choice.
TEST_F(TransferDialogsTest, AClickChoosesAKindAndAnExportOfNothingSaysSoBeforeAFileIsNamed) {
    ASSERT_NO_FATAL_FAILURE(LogOn("Sample"));
    actions_.push_back([this](QDialog* dialog) {
        auto* kinds = FindControl<QListWidget>(dialog, 2021);
        auto click = [kinds](const char* text) {
            const QList<QListWidgetItem*> found = kinds->findItems(QString::fromLatin1(text), Qt::MatchExactly);
            ASSERT_EQ(found.size(), 1) << text;
            ax::testing::ClickOnScreen(kinds->viewport(), kinds->visualItemRect(found.front()).center());
        };
        EXPECT_EQ(XmlKindsSelected(dialog), (std::vector<std::string>{"Defects"})) << "the window's kind";
        click("Defects");
        EXPECT_EQ(XmlKindsSelected(dialog), (std::vector<std::string>{"Defects"})) << "a click keeps it chosen";
        click("Customers");
        EXPECT_EQ(XmlKindsSelected(dialog), (std::vector<std::string>{"Customers"}));
        ax::testing::ClickOnScreen(FindControl<QPushButton>(dialog, 1));
        // Nothing failed: the server's word alone, as information.
        EXPECT_EQ(services_->Texts(), (std::vector<std::string>{"There were no records to export."}));
        ASSERT_EQ(services_->boxes.size(), 1u);
        EXPECT_EQ(services_->boxes[0].type & 0xF0, ax::client::kMbIconInformation);
        EXPECT_TRUE(services_->choosers.empty()) << "no file is asked for";
        EXPECT_TRUE(dialog->isVisible()) << "the dialog stays for another choice";
        ax::testing::ClickOnScreen(FindControl<QPushButton>(dialog, 2));
    });
    CExportXMLDlg dialog(document_.get(), nullptr, kRecordKindDefect);
    EXPECT_EQ(dialog.DoModal(), ax::client::kIdCancel);
    EXPECT_TRUE(actions_.empty());
}

}  // namespace
