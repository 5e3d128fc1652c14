/*
 * Drives the export dialog as a user would and checks the written bytes, the messages and the
 * dialog's state. Each test logs on, queues the file choices in services_ and the steps to take in
 * actions_, then calls RunExportDialog, which returns 1 for a started export and 2 for a cancelled
 * one. Choices must be queued before the dialog runs, in the order in which the steps will use
 * them. Controls are addressed by the numbers the dialog gives them.
 */
#include "client/reports/text_export_dialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

#include <string>
#include <vector>

#include "client/reports/transfer_servers_test_fixture.h"
#include "foundation/values/ax_array.h"
#include "model/record_kinds.h"
#include "testing/run_program.h"
#include "testing/temp_folder.h"

namespace {

using ax::client::FindControl;
using ax::testing::TransferDialogsTest;

// The export of the whole project through a template of four fields, with
// the comma: byte for byte the golden file, and what Python's csv module
// reads of it.
TEST_F(TransferDialogsTest, AThousandDefectsExportAsTheGoldenFile) {
    ASSERT_NO_FATAL_FAILURE(LogOn());
    const std::string path = PathOf("defects.csv");
    services_->NextSaveChoice(path);
    actions_.push_back([](QDialog* dialog) {
        TickOnly(FieldList(dialog), {1, 2, 4, 28});
        // 1020 is the Comma button and 1 the Export button.
        Press(dialog, 1020);
        Press(dialog, 1);
    });
    EXPECT_EQ(RunExportDialog(), 1);
    const std::string written = ax::testing::Slurp(path);
    EXPECT_TRUE(written == ax::testing::Slurp(AX_TESTDATA "/defects_1000.csv")) << "the golden file differs";
    // Two entries more than there are records: record 1 is at index 0 but record 1000 at index
    // 1000, so one extra entry lies between them and one follows.
    ASSERT_EQ(services_->progress.size(), 1002u);
    EXPECT_EQ(services_->progress[0], "Exporting record 1 of 1000...");
    EXPECT_EQ(services_->progress[1000], "Exporting record 1000 of 1000...");
    // The file is offered as "Untitled" of the text files, and the end is told.
    ASSERT_EQ(services_->choosers.size(), 1u);
    EXPECT_EQ(services_->choosers[0].defaultName, "Untitled");
    EXPECT_EQ(services_->choosers[0].defaultExtension, "txt");
    EXPECT_EQ(services_->Texts(),
              (std::vector<std::string>{"Export complete.\n1000 records were written to " + path + "."}));
    std::string out, err;
    ASSERT_EQ(ax::testing::RunProgram({"/usr/bin/python3", "-c",
                                       "import csv,sys\n"
                                       "rows = list(csv.reader(open(sys.argv[1], newline='')))\n"
                                       "assert len(rows) == 1001 and all(len(r) == 4 for r in rows), rows[:3]\n"
                                       "print(rows[0]); print(rows[1000][:2])\n",
                                       path},
                                      &out, &err),
              0)
        << err;
    // Row 0 holds the headings, so row 1000 of the 1001 is the last record.
    EXPECT_NE(out.find("['1000', 'Defect 1000 of the test project']"), std::string::npos) << out;
}

TEST_F(TransferDialogsTest, ExportChoicesLiveInTheCachedTemplateAndSurviveCancel) {
    ASSERT_NO_FATAL_FAILURE(LogOn());
    std::vector<std::string> first, second;
    actions_.push_back([&](QDialog* dialog) {
        Press(dialog, 1299);
        TickOnly(FieldList(dialog), {2});
        // Moving Summary to the top is what a drag does to the list's model.
        QListWidget* list = FieldList(dialog);
        // The matching row moves to the top, behind the loop, so it is not met a second time.
        for (int row = 0; row < list->count(); ++row)
            if (list->item(row)->data(Qt::UserRole).toInt() == 2)
                list->model()->moveRow(QModelIndex(), row, QModelIndex(), 0);
        first = Rows(dialog);
        // Export with no field ticked warns and stays open.
        Press(dialog, 1299);
        // No file choice is queued: the test for ticked fields comes before the file chooser.
        Press(dialog, 1);
        EXPECT_TRUE(dialog->isVisible());
        // Restores the state recorded in first, because the unticking above has already gone into
        // the cached template that the second opening shows.
        TickOnly(FieldList(dialog), {2});
    });
    EXPECT_EQ(RunExportDialog(), 2);
    EXPECT_EQ(services_->Texts(), (std::vector<std::string>{"You have not selected any fields to export."}));
    actions_.push_back([&](QDialog* dialog) { second = Rows(dialog); });
    RunExportDialog();
    ASSERT_FALSE(first.empty());
    // The plus marks a ticked row and 2 is its field id.
    EXPECT_EQ(first.front(), "+2");
    EXPECT_EQ(second, first);
}

TEST_F(TransferDialogsTest, ExportOfSelectedRecordsFollowsTheOpeningKind) {
    ASSERT_NO_FATAL_FAILURE(LogOn());
    CAdvDynamicArray ids;
    ids.AppendValue(3);
    ids.AppendValue(5);
    const std::string path = PathOf("two.txt");
    services_->NextSaveChoice(path);
    actions_.push_back([](QDialog* dialog) {
        auto* only = FindControl<QCheckBox>(dialog, 1019);
        auto* kinds = FindControl<QComboBox>(dialog, 1022);
        EXPECT_TRUE(only->isChecked() && only->isEnabled());
        kinds->setCurrentIndex(kinds->findData(kRecordKindUser));
        // setCurrentIndex does not raise activated, so the test raises it to stand for the user's
        // pick.
        emit kinds->activated(kinds->currentIndex());
        EXPECT_FALSE(only->isChecked() || only->isEnabled());
        kinds->setCurrentIndex(kinds->findData(kRecordKindDefect));
        emit kinds->activated(kinds->currentIndex());
        EXPECT_TRUE(only->isChecked() && only->isEnabled());
        // Product (3) is not set in these defects: its cell is a zero, which
        // once went missing and moved the Type into its column.
        TickOnly(FieldList(dialog), {1, 3, 4});
        Press(dialog, 1021);  // no headings
        Press(dialog, 1);
    });
    EXPECT_EQ(RunExportDialog(&ids), 1);
    // Tab is the delimiter here. The two tabs in a row enclose the empty Product cell and keep the
    // Type in the third column.
    EXPECT_EQ(ax::testing::Slurp(path), "3\t\tCrash - Data Loss\r\n5\t\tCrash - Data Loss\r\n");
}

TEST_F(TransferDialogsTest, ExportTemplatesRoundTripAndDamagedOnesAreRefused) {
    ASSERT_NO_FATAL_FAILURE(LogOn());
    const std::string saved = PathOf("four.etm");
    services_->NextSaveChoice(saved);
    services_->NextOpenChoice({saved});
    // The length is given because the bytes include zeros, at which a string made from the literal
    // alone would end. The three queued files are used up by the three presses of Load, in this
    // order.
    services_->NextOpenChoice({Put("cut.etm", std::string("exmp\0\3tcfd\xff\xff\0\0", 14))});
    services_->NextOpenChoice({Put("other.etm", std::string("immp\0\3", 6))});
    std::vector<std::string> before, after;
    actions_.push_back([&](QDialog* dialog) {
        TickOnly(FieldList(dialog), {1, 2});
        Press(dialog, 1020);
        before = Rows(dialog);
        Press(dialog, 1295);
        // Change everything, then load the file back.
        Press(dialog, 1298);
        Press(dialog, 1018);
        Press(dialog, 1296);
        after = Rows(dialog);
        EXPECT_TRUE(FindControl<QRadioButton>(dialog, 1020)->isChecked());
        // The damaged and the foreign file leave the list as it is.
        Press(dialog, 1296);
        Press(dialog, 1296);
        EXPECT_EQ(Rows(dialog), after);
    });
    RunExportDialog();
    EXPECT_EQ(after, before);
    // A file has 20 bytes plus 5 for each row of the list; two rows would make 30.
    EXPECT_EQ(ax::testing::Slurp(saved).size(), 20u + 5u * before.size());
    // Only the two refused files produce a message; loading the file just saved is silent.
    EXPECT_EQ(services_->Texts(),
              (std::vector<std::string>{"An error occurred while loading your export template.",
                                        "Error: " + PathOf("other.etm") + " is not an export template."}));
}

}  // namespace
