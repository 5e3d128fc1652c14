// The print options dialog, the template run of list printing and the text preview.
#include "client/shell/framework/print_options.h"

#include <fstream>

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include "client/shell/framework/text_preview.h"
#include "client/shell/framework/widget_services.h"
#include "model/record_base.h"
#include "testing/qt/mdi_frame_fixture.h"

namespace {

using namespace ax::client;

// The dialog hook is set through a static call, so it would outlast the test that installed it;
// the fixture takes it back after each one.
class PrintAndPreviewTest : public ax::testing::MdiFrameTest {
protected:
    void TearDown() override {
        WidgetServices::SetDialogHook(nullptr);
        MdiFrameTest::TearDown();
    }
};

// The test clicks through a modal dialog from inside: DoModal does not return until the queued
// function presses Preview, so the checks on the controls run before the two checks at the end.
TEST_F(PrintAndPreviewTest, TheTemplateChoiceSavesOnceClickedAndCannotPreviewThen) {
    CPrintListWindowDlg dialog;
    dialog.printKind = 2;
    dialog.printerAvailable = 0;
    WidgetServices::SetDialogHook([](QDialog* d) {
        // A zero timer runs only once an event loop turns, here the dialog's own, so the function
        // finds the controls already loaded. With the dialog as its context it is dropped if the
        // dialog goes first.
        QTimer::singleShot(0, d, [d] {
            auto* ok = FindControl<QPushButton>(d, 1);
            // Opened on the template choice, both buttons run it.
            EXPECT_EQ(ok->text().toStdString(), "&Print");
            EXPECT_TRUE(ok->isEnabled());
            EXPECT_TRUE(FindControl<QPushButton>(d, 1301)->isEnabled());
            // The template choice was preset but not clicked; the click is what turns Print into
            // Save and switches Preview off.
            FindControl<QAbstractButton>(d, 1022)->click();
            EXPECT_EQ(ok->text().toStdString(), "Save");
            EXPECT_TRUE(ok->isEnabled());
            EXPECT_FALSE(FindControl<QPushButton>(d, 1301)->isEnabled());
            EXPECT_FALSE(FindControl<QWidget>(d, 1302)->isEnabled()) << "no selection";
            // Back to the list without a printer: Print off, Preview on.
            FindControl<QAbstractButton>(d, 1018)->click();
            EXPECT_EQ(ok->text().toStdString(), "Print");
            EXPECT_FALSE(ok->isEnabled());
            EXPECT_TRUE(FindControl<QPushButton>(d, 1301)->isEnabled());
            FindControl<QPushButton>(d, 1301)->click();
        });
    });
    EXPECT_EQ(dialog.DoModal(), CPrintListWindowDlg::kPreview);
    // The kind went in as 2 and comes back as 0, the list choice clicked last.
    EXPECT_EQ(dialog.printKind, 0);
}

// A CR and LF pair near the start keeps the whole file as it is, even the lone CR in the first
// case; without one, an LF is added after each CR, and a lone LF stays alone.
TEST_F(PrintAndPreviewTest, TextFilesKeepTheirLineEndsOrGetCrLf) {
    const std::string crlfFirst = "one\r\ntwo\rthree";
    const std::string lateCrlf = std::string(600, 'x') + "\r\n";
    const struct {
        std::string bytes, loaded;
    } cases[] = {
        {crlfFirst, crlfFirst},
        {"one\rtwo\r", "one\r\ntwo\r\n"},
        {"one\ntwo\n", "one\ntwo\n"},
        // The pair lies beyond the first 512 bytes: its CR is doubled too.
        {lateCrlf, std::string(600, 'x') + "\r\n\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(LoadTextFile(Put("t.txt", c.bytes)), c.loaded);
}

TEST_F(PrintAndPreviewTest, ThePreviewShowsTheFileOrSaysItIsEmpty) {
    const std::string empty = Put("empty.txt", "");
    ViewTextFile("Save as:", "empty.txt", empty, true);
    EXPECT_EQ(services_->Texts(),
              (std::vector<std::string>{"The selected text file is 0 bytes long - so it cannot be viewed."}));
    EXPECT_FALSE(std::ifstream(empty).good()) << "deleted all the same";

    // The file in the project's Windows-1252 (a UTF-8 file is shown as
    // UTF-8); a copy saved from the window is UTF-8.
    const std::string utf8 = Put("utf8.txt", "first caf\xC3\xA9\r\nsecond \xE2\x82\xAC \xE2\x80\x9Cq\xE2\x80\x9D\r\n");
    // In Windows-1252 the byte 80 is the euro sign and 93 and 94 are the curly quotes, so both
    // files must show the same text.
    const std::string notes = Put("notes.txt", "first caf\xe9\r\nsecond \x80 \x93q\x94\r\n");
    ViewTextFile("Save notes as:", "utf8.txt", utf8, true);
    // The same file is opened twice on purpose: with the UTF-8 one that makes three windows, so an
    // open file is not reused.
    ViewTextFile("Save notes as:", "notes.txt", notes, false);
    ViewTextFile("Save notes as:", "notes.txt", notes, false);
    Settle();
    ASSERT_EQ(Children().size(), 3u) << "independent windows";
    auto* window = dynamic_cast<CTextPreviewWindow*>(Children().back());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->GetTitle(), "View Text - notes.txt");
    EXPECT_EQ(window->size(), QSize(620, 430));
    const std::string shown = "first caf\xC3\xA9\nsecond \xE2\x82\xAC \xE2\x80\x9Cq\xE2\x80\x9D\n";
    EXPECT_EQ(FindControl<QPlainTextEdit>(window, kCtlPreviewText)->toPlainText().toStdString(), shown);
    EXPECT_EQ(FindControl<QPlainTextEdit>(Children().front(), kCtlPreviewText)->toPlainText().toStdString(), shown)
        << "the UTF-8 file";

    // The chosen name has no extension; the copy is found as copy.TXT, with CR LF line ends
    // although the edit's text has bare LFs.
    services_->NextSaveChoice(PathOf("copy"));
    window->View().SaveAs();
    EXPECT_EQ(services_->choosers.back().title, "Save notes as:");
    EXPECT_EQ(services_->choosers.back().defaultName, "Untitled");
    EXPECT_EQ(Slurp(PathOf("copy.TXT")), "first caf\xC3\xA9\r\nsecond \xE2\x82\xAC \xE2\x80\x9Cq\xE2\x80\x9D\r\n");
}

}  // namespace
