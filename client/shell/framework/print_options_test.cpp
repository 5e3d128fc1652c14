// Record forms, the print options dialog and the text preview.
#include "client/shell/framework/print_options.h"

#include <ctime>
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

// A record that knows the fields NOTE and NAME.
class FormRecord : public CItemToTrack {
public:
    bool GetFieldTextByName(const CAXString& name, CAXString& text, CNVLookup*, int32_t) const override {
        if (name.CompareText("NOTE") == 0) {
            text.Assign("a < b\r\nnext");
            return true;
        }
        if (name.CompareText("NAME") == 0) {
            text.Assign("Ann");
            return true;
        }
        if (name.CompareText("DAT") == 0) {
            text.Assign("record's DAT");
            return true;
        }
        return false;
    }
};

std::string Today(const char* format) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[64];
    return std::string(text, std::strftime(text, sizeof text, format, &local));
}

TEST(RecordFormTest, TokensExpandFromTheFormTheRecordOrStayAsWritten) {
    FormRecord record;
    const struct {
        std::string text;
        bool html;
        int32_t status;
        std::string output;
    } cases[] = {
        {"100%% sure", false, 0, "100% sure"},
        {"%datl%", false, 0, Today("%b %d, %Y")},
        {"%DATLONG% and %DATS%", false, 0, Today("%b %d, %Y") + " and " + Today("%m/%d/%y")},
        {"[%DAT%]", false, 0, "[record's DAT]"},
        {"[%Unknown%]", false, 0, "[%Unknown%]"},
        {"Hi %name%", false, 0, "Hi Ann"},
        {"%NOTE%", true, 0, "a &lt; b<br>\r\nnext"},
        {"%NOTE%", false, 0, "a < b\r\nnext"},
        {std::string("a\0b", 3), false, 0, "ab"},
        {"x%" + std::string(64, 'T') + "%", false, CRecordForm::kTokenTooLong, "x"},
        {"%" + std::string(63, 'T') + "%", false, 0, "%" + std::string(63, 'T') + "%"},
    };
    for (const auto& c : cases) {
        CRecordForm form;
        EXPECT_EQ(form.ExpandTemplate(&record, c.text.data(), static_cast<int32_t>(c.text.size()), nullptr, c.html),
                  c.status)
            << c.text;
        EXPECT_EQ(form.Output(), c.output) << c.text;
    }
    CRecordForm empty;
    EXPECT_EQ(empty.AppendText("x"), CRecordForm::kNoBuffer);
    EXPECT_EQ(empty.AppendText(""), 0);
}

class PrintAndPreviewTest : public ax::testing::MdiFrameTest {
protected:
    void TearDown() override {
        WidgetServices::SetDialogHook(nullptr);
        MdiFrameTest::TearDown();
    }
};

TEST_F(PrintAndPreviewTest, TheTemplateChoiceSavesAndCannotPreview) {
    CPrintListWindowDlg dialog;
    dialog.printKind = 2;
    dialog.printerAvailable = 0;
    WidgetServices::SetDialogHook([](QDialog* d) {
        QTimer::singleShot(0, d, [d] {
            auto* ok = FindControl<QPushButton>(d, 1);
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
    EXPECT_EQ(dialog.printKind, 0);
}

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

    const std::string notes = Put("notes.txt", "first\r\nsecond\r\n");
    ViewTextFile("Save notes as:", "notes.txt", notes, false);
    ViewTextFile("Save notes as:", "notes.txt", notes, false);
    Settle();
    ASSERT_EQ(Children().size(), 2u) << "two independent windows";
    auto* window = dynamic_cast<CTextPreviewWindow*>(Children().back());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->GetTitle(), "View Text - notes.txt");
    EXPECT_EQ(window->size(), QSize(620, 430));
    EXPECT_EQ(FindControl<QPlainTextEdit>(window, kCtlPreviewText)->toPlainText().toStdString(), "first\nsecond\n");

    services_->NextSaveChoice(PathOf("copy"));
    window->View().SaveAs();
    EXPECT_EQ(services_->choosers.back().title, "Save notes as:");
    EXPECT_EQ(services_->choosers.back().defaultName, "Untitled");
    EXPECT_EQ(Slurp(PathOf("copy.TXT")), "first\r\nsecond\r\n");
}

}  // namespace
