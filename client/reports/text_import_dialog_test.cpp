/*
 * Drives the import dialog and its status dialog through whole runs against a server and checks
 * what arrives in the project. Each test logs on to a project, queues the answers to file choosers
 * and questions in services_, and queues one callback in actions_ per dialog expected, in opening
 * order. DoModal then blocks while those callbacks press controls by number, so everything must be
 * queued before it is called. Callbacks copy what the widgets show into locals of the test, which
 * are compared after DoModal returns. The import options outlive a dialog, so some callbacks look
 * at a check box before pressing it.
 */
#include "client/reports/text_import_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

#include <memory>
#include <string>
#include <vector>

#include "client/reports/text_export_dialog.h"
#include "client/reports/transfer_servers_test_fixture.h"
#include "foundation/values/ax_array.h"
#include "foundation/values/ax_string.h"
#include "model/field_value.h"
#include "model/record_kinds.h"
#include "model/record_list.h"
#include "testing/counting_proxy.h"
#include "testing/qt/user_input.h"
#include "testing/qt/wait_probe.h"
#include "testing/run_program.h"
#include "testing/temp_folder.h"

namespace {

using ax::client::FindControl;
using ax::testing::TransferDialogsTest;

// The export of "Sample" imports into "Second" as the same defects; the
// refused records are listed with the server's reasons and saved.
TEST_F(TransferDialogsTest, AnExportImportsIntoAnotherProjectAsTheSameDefects) {
    // A failed ASSERT inside a helper leaves only that helper; the wrapper makes the test stop
    // too, instead of going on without a log-on.
    ASSERT_NO_FATAL_FAILURE(LogOn("Sample"));
    const std::vector<int32_t> fields{2, 4, 28};
    const std::string exported = ExportDefects("sample.csv", fields);
    // rfind with position 0 can match only at the start, so a result of 0 means the text begins
    // with this heading. The same idiom tests prefixes further down.
    ASSERT_EQ(exported.rfind("Summary,Type,Entered By\r\n", 0), 0u);
    // The rows are appended straight to the export, which must therefore end with a line end. The
    // first leaves the third column empty and the second leaves Type empty, so each lacks one
    // required field.
    const std::string file =
        Put("import.csv", exported + "Found by nobody,Crash - Data Loss,\r\nNo type,,\"Tester, jdoe\"\r\n");
    ASSERT_NO_FATAL_FAILURE(LogOn("Second"));
    services_->NextOpenChoice({file});
    services_->NextSaveChoice(PathOf("notes.txt"));
    std::vector<std::string> notes;
    std::string status;
    actions_.push_back([&](QDialog* dialog) {
        // 1286 takes the queued file, 1331 chooses the comma and 1019 ticks the option that leaves
        // out the first record. 1290, further down, steps to the next record.
        Press(dialog, 1286);
        Press(dialog, 1331);
        Press(dialog, 1019);
        // The project requires Found By: the exported Entered By column feeds it.
        MapColumns(dialog, {2, 4, 9});
        // The preview still starts at the heading although the first record is to be ignored: that
        // option affects what is sent, not what can be previewed.
        EXPECT_EQ(Previewed(dialog, 3), (std::vector<std::string>{"Summary", "Type", "Entered By"}));
        Press(dialog, 1290);
        EXPECT_EQ(Previewed(dialog, 3),
                  (std::vector<std::string>{"Defect 1 of the test project", "Crash - Data Loss", "Tester, jdoe"}));
        // 1003 is the heading, the 1000 exported defects and the two appended rows.
        EXPECT_EQ(FindControl<QLabel>(dialog, 1288)->text().toStdString(), "Previewing record 2 of 1003");
        Press(dialog, 1);
    });
    actions_.push_back([&](QDialog* dialog) {
        EXPECT_EQ(dialog->objectName().toStdString(), "298");
        // The run takes one record per step of the event loop, so the summary and the list are
        // complete only once it ended; reading them as the dialog opens would be too early.
        WhenImportEnds(dialog, [&, dialog] {
            status = FindControl<QLineEdit>(dialog, 1516)->text().toStdString();
            auto* list = FindControl<QListWidget>(dialog, 1519);
            for (int row = 0; row < list->count(); ++row) notes.push_back(list->item(row)->text().toStdString());
            EXPECT_TRUE(FindControl<QPushButton>(dialog, 2172)->isVisible());
            Press(dialog, 2172);
            Press(dialog, 1);
        });
    });
    CImportDlg dialog(document_.get());
    EXPECT_EQ(dialog.DoModal(), 1);
    // The heading is not counted as read: 1003 records in the preview become 1002 here, and 1000
    // imported plus 2 refused add up to them.
    EXPECT_EQ(status, "Import complete. 1002 records read, 1000 imported, 2 refused.");
    // Refusals are numbered from the first record after the heading, so the rows behind the 1000
    // defects are 1001 and 1002.
    EXPECT_EQ(notes, (std::vector<std::string>{"Record 1001: The following field(s) are required:\nFound By",
                                               "Record 1002: The following field(s) are required:\nType"}));
    // In the saved file CRLF stands between entries, with none after the last, while the line
    // break within an entry stays a bare line feed.
    EXPECT_EQ(ax::testing::Slurp(PathOf("notes.txt")),
              "Record 1001: The following field(s) are required:\nFound By\r\n"
              "Record 1002: The following field(s) are required:\nType");
    // The comparison covers the whole text, so it holds only if Second had no other defects before
    // and the refused records left nothing behind.
    EXPECT_EQ(ExportDefects("second.csv", fields), exported);
}

// A record longer than 32 KiB and than 16 bits can count arrives whole.
TEST_F(TransferDialogsTest, AFortyThousandByteRecordImportsWhole) {
    ASSERT_NO_FATAL_FAILURE(LogOn("Third"));
    // 40000 is above 32767, the largest value of a signed 16-bit count, so a length kept in one
    // could not come back intact.
    const std::string description(40000, 'x');
    // The columns are separated by tabs and the callback presses neither 1331 nor 1019. The test
    // thus relies on the starting options: with the first record ignored, its only line would be
    // dropped.
    services_->NextOpenChoice({Put("long.txt", "Long one\tCrash - Data Loss\tTester, jdoe\t" + description + "\r\n")});
    actions_.push_back([](QDialog* dialog) {
        Press(dialog, 1286);
        MapColumns(dialog, {2, 4, 9, 54});
        Press(dialog, 1);
    });
    actions_.push_back([](QDialog* dialog) {
        WhenImportEnds(dialog, [dialog] {
            EXPECT_EQ(FindControl<QListWidget>(dialog, 1519)->count(), 0);
            EXPECT_FALSE(FindControl<QPushButton>(dialog, 2172)->isVisible()) << "no refusal, nothing to save";
        });
    });
    CImportDlg dialog(document_.get());
    dialog.DoModal();
    // The count passed to GetExportRecordList must match this array's two entries. The one row
    // expected below also means that Third held no defects before the import.
    const CNVDoc::ExportField asked[] = {{2, 1}, {54, 1}};
    std::unique_ptr<CAXRecordList> list(document_->GetExportRecordList(kRecordKindDefect, 2, asked, CAdvDynamicArray()));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetRowCount(), 1);
    AXRecordListCell cell = 0;
    int32_t kind = 0;
    // Rows are numbered from 1, so row 1 is the only one; the column is found by its field code,
    // 54, and not by its position.
    ASSERT_TRUE(list->GetCellByColumnCode(1, 54, &cell, &kind));
    const AXFieldValue value = RecordListCellValue(cell, kind);
    ASSERT_NE(value.text, nullptr);
    EXPECT_EQ(value.text->GetLength(), 40000);
}

// Files that Python's csv writer wrote (CRLF line ends), with and without a
// byte-order mark and a line end after the last record, each a heading and
// three records: with "Ignore first record" the bar counts 3 of 3, as the
// summary does.
// A text import whose record the server holds back (held on the way): the
// status dialog takes its input at every tick of the wait for the answer
// and is the only window of the program that does; a timer of the program
// and work it queued wait for the end of that wait, and the dialog's
// Cancel ends the run after the record on its way.
TEST_F(TransferDialogsTest, ATextImportWaitsForItsRecordWithOnlyItsStatusDialogTakingInput) {
    ax::testing::CountingProxy relay(static_cast<uint16_t>(servers_->ServerPort()));
    std::string why;
    ASSERT_TRUE(relay.Start(&why)) << why;
    // Logging on through the relay's port puts it between client and server, which is what lets
    // the test hold replies back later.
    ASSERT_NO_FATAL_FAILURE(LogOn("Second", relay.Port()));
    const std::string path = PathOf("held rows.csv");
    std::string out, err;
    ASSERT_EQ(ax::testing::RunProgram({"/usr/bin/python3", "-c",
                                       "import csv, sys\n"
                                       "with open(sys.argv[1], 'w', newline='') as f:\n"
                                       "    w = csv.writer(f)\n"
                                       "    w.writerow(['Summary'])\n"
                                       "    for i in range(1, 4): w.writerow(['Held row %d' % i])\n",
                                       path},
                                      &out, &err),
              0)
        << err;
    bool cancelled = false;
    // The click and the look at the button's text must come before ReleaseReplies: once the held
    // reply arrives the wait can end, and the click would no longer fall inside it.
    ax::testing::WaitProbe probe([this] { return document_->GetConnection(); }, [&] {
        QWidget* status = QApplication::activeModalWidget();
        ASSERT_NE(status, nullptr);
        ax::testing::ClickOnScreen(FindControl<QPushButton>(status, 2));
        cancelled = FindControl<QPushButton>(status, 2)->text() == QLatin1String("Cancelling...");
        relay.ReleaseReplies();
    });
    services_->NextOpenChoice({path});
    actions_.push_back([&](QDialog* dialog) {
        Press(dialog, 1286);
        Press(dialog, 1331);
        if (!FindControl<QCheckBox>(dialog, 1019)->isChecked()) Press(dialog, 1019);
        MapColumns(dialog, {2});
        // Replies are held only now, after log-on and mapping, so that the first wait to meet the
        // hold belongs to the import. The probe is armed before the press because that press
        // starts the run.
        relay.HoldRepliesNow();
        probe.Arm();
        Press(dialog, 1);
    });
    std::string summary;
    actions_.push_back([&](QDialog* dialog) {
        WhenImportEnds(dialog, [&, dialog] {
            summary = FindControl<QLineEdit>(dialog, 1516)->text().toStdString();
            Press(dialog, 1);
        });
    });
    CImportDlg dialog(document_.get());
    // A cancelled run still answers 1, since an import was started; 2 is kept for leaving the
    // import dialog without one.
    EXPECT_EQ(dialog.DoModal(), 1);
    EXPECT_EQ(probe.ranInside, 0) << "a timer or queued work ran inside the wait";
    EXPECT_EQ(probe.programClicks, 0) << "another window took input inside the wait";
    EXPECT_TRUE(cancelled) << "the status dialog's Cancel was not taken";
    EXPECT_EQ(summary.rfind("Import cancelled", 0), 0u) << summary;
    // Once pending events are handled, the timer and the queued work must each have run exactly
    // once: the wait delays them but neither loses nor repeats them.
    Settle();
    EXPECT_EQ(probe.fired, 1);
    EXPECT_EQ(probe.queued, 1);
}

TEST_F(TransferDialogsTest, TheProgressCountsTheRecordsSentNeitherTheHeadingNorALastLineEnd) {
    ASSERT_NO_FATAL_FAILURE(LogOn("Third"));
    // The four cases pair a byte-order mark or none with a final line end or none. The names also
    // carry spaces, quotes, a semicolon, a dollar sign and a leading dash, so the path must
    // survive such characters.
    const struct {
        const char* name;
        bool mark;
        bool lastLineEnd;
    } cases[] = {{"rows; three.csv", false, true},
                 {"-marked $rows.csv", true, true},
                 {"no \"end\".csv", false, false},
                 {"marked, no end.csv", true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = PathOf(c.name);
        std::string out, err;
        // The script gets the path, the mark flag and the line-end flag in that order. Cutting the
        // last two characters removes exactly the final CRLF, and utf-8-sig writes the mark; the
        // empty newline setting keeps CRLF from being translated.
        ASSERT_EQ(ax::testing::RunProgram(
                      {"/usr/bin/python3", "-c",
                       "import csv, io, sys\n"
                       "text = io.StringIO(newline='')\n"
                       "w = csv.writer(text)\n"
                       "w.writerow(['Summary', 'Type', 'Found By'])\n"
                       "for i in range(1, 4):\n"
                       "    w.writerow(['Counted row %d' % i, 'Crash - Data Loss', 'Tester, jdoe'])\n"
                       "data = text.getvalue() if sys.argv[3] == '1' else text.getvalue()[:-2]\n"
                       "with open(sys.argv[1], 'w', newline='', encoding='utf-8-sig' if sys.argv[2] == '1' else 'utf-8') as f:\n"
                       "    f.write(data)\n",
                       path, c.mark ? "1" : "0", c.lastLineEnd ? "1" : "0"},
                      &out, &err),
                  0)
            << err;
        services_->NextOpenChoice({path});
        std::string status, bar;
        // The starting value -1 cannot come from a finished run, so the checks below fail if the
        // status callback never fills these in.
        int value = -1, maximum = -1;
        actions_.push_back([](QDialog* dialog) {
            Press(dialog, 1286);
            Press(dialog, 1331);
            // The option stays ticked from one pass of the loop to the next; pressing it
            // regardless would untick it in the second pass and send the heading as a record.
            if (!FindControl<QCheckBox>(dialog, 1019)->isChecked()) Press(dialog, 1019);
            // Four is the heading and three rows. A final line end taken for the start of another
            // record would make it five.
            EXPECT_EQ(FindControl<QLabel>(dialog, 1288)->text().toStdString(), "Previewing record 1 of 4");
            MapColumns(dialog, {2, 4, 9});
            Press(dialog, 1);
        });
        actions_.push_back([&](QDialog* dialog) {
            WhenImportEnds(dialog, [&, dialog] {
                status = FindControl<QLineEdit>(dialog, 1516)->text().toStdString();
                auto* progress = dialog->findChild<QProgressBar*>(QStringLiteral("ImportProgress"));
                ASSERT_NE(progress, nullptr);
                value = progress->value();
                maximum = progress->maximum();
                bar = progress->text().toStdString();
                Press(dialog, 1);
            });
        });
        CImportDlg dialog(document_.get());
        EXPECT_EQ(dialog.DoModal(), 1);
        EXPECT_EQ(status, "Import complete. 3 records read, 3 imported, 0 refused.");
        EXPECT_EQ(value, 3);
        EXPECT_EQ(maximum, 3);
        EXPECT_EQ(bar, "3 of 3");
    }
}

TEST_F(TransferDialogsTest, ImportPreviewOptionsTemplatesAndTheSummaryQuestion) {
    ASSERT_NO_FATAL_FAILURE(LogOn("Sample"));
    const std::string file = Put("people.csv", "Name,\"Town, Land\",x\r\nSecond,b\r\nThird,c\r\n");
    services_->NextOpenChoice({file});
    const std::string saved = PathOf("mapping.itm");
    services_->NextSaveChoice(saved);
    // Open choices are used in order: the first press of 1286 gets the CSV file, then 1292 gets
    // the template, which exists by then because 1291 has saved it.
    services_->NextOpenChoice({saved});
    services_->AnswerNext(ax::client::kIdCancel);
    std::vector<int32_t> before, after;
    actions_.push_back([&](QDialog* dialog) {
        QTreeWidget* list = ImportFields(dialog);
        Press(dialog, 1286);
        // The line has no tab, so all of it is one column, with its commas and quotes left as they
        // are.
        EXPECT_EQ(Previewed(dialog, 1), (std::vector<std::string>{"Name,\"Town, Land\",x"})) << "tab-separated at first";
        // The comma re-indexes and previews record 1 again.
        Press(dialog, 1290);
        // Two steps lead to record 3, so the label showing record 1 after the comma is chosen
        // proves that the preview went back.
        Press(dialog, 1290);
        Press(dialog, 1331);
        EXPECT_EQ(FindControl<QLabel>(dialog, 1288)->text().toStdString(), "Previewing record 1 of 3");
        EXPECT_EQ(Previewed(dialog, 3), (std::vector<std::string>{"Name", "Town, Land", "x"}));
        // Every row names its field: no blank row, no box that ticks nothing.
        ASSERT_GT(list->topLevelItemCount(), 0);
        for (int row = 0; row < list->topLevelItemCount(); ++row) {
            EXPECT_NE(FieldAt(list, row), -1) << row;
            EXPECT_FALSE(list->topLevelItem(row)->text(1).isEmpty()) << row;
        }
        EXPECT_FALSE(list->topLevelItem(list->topLevelItemCount() - 1)->data(1, Qt::CheckStateRole).isNull());
        // Select All leaves the skipped-column rows unticked.
        Press(dialog, 1541);
        for (int row = 0; row < list->topLevelItemCount(); ++row)
            EXPECT_EQ(list->topLevelItem(row)->checkState(1) == Qt::Checked, FieldAt(list, row) != -1) << row;
        // The mapping goes into a template file and comes back from it.
        MapColumns(dialog, {54, 4});
        for (int row = 0; row < list->topLevelItemCount(); ++row) before.push_back(FieldAt(list, row));
        Press(dialog, 1291);
        // Select All and the tab option disturb the ticks and the separator, so the values checked
        // after loading must come from the template file.
        Press(dialog, 1541);
        Press(dialog, 1330);
        Press(dialog, 1292);
        for (int row = 0; row < list->topLevelItemCount(); ++row) after.push_back(FieldAt(list, row));
        EXPECT_TRUE(FindControl<QRadioButton>(dialog, 1331)->isChecked());
        EXPECT_EQ(list->topLevelItem(0)->checkState(1), Qt::Checked);
        EXPECT_EQ(list->topLevelItem(2)->checkState(1), Qt::Unchecked);
        // Without Summary the question comes; Cancel keeps the dialog open.
        MapColumns(dialog, {4});
        Press(dialog, 1);
        EXPECT_TRUE(dialog->isVisible());
    });
    CImportDlg dialog(document_.get());
    // The only callback queued is for the import dialog: the cancelled question keeps the run from
    // starting, so no status dialog opens and the answer is 2.
    EXPECT_EQ(dialog.DoModal(), 2);
    EXPECT_EQ(after, before);
    ASSERT_FALSE(services_->Texts().empty());
    EXPECT_EQ(services_->Texts().back().rfind("Summary or Description was not checked.", 0), 0u);
}

}  // namespace
