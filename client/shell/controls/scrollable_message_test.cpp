/*
 * Drives the real dialog with mouse clicks and key presses while recording services stand in for
 * the save chooser, the message box and the help viewer. A test calls Open to build the dialog,
 * may adjust it, and then calls Show, which triggers the layout; only after that do controls have
 * their final texts and roles. Results are read from the dialog, from what the services recorded
 * and from the files in a temporary folder.
 */
#include "client/shell/controls/scrollable_message.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>

#include "client/shell/controls/ellipsis_tab_button.h"
#include "client/shell/services/client_services.h"
#include "testing/qt/recording_services.h"
#include "testing/temp_folder.h"

namespace {

class CScrollableMessageDlgTest : public ax::testing::TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        services_ = std::make_unique<ax::testing::RecordingServices>();
    }
    // Undone in the reverse order of the setup: the dialog reaches the services while it runs, so
    // it goes before them.
    void TearDown() override {
        dialog_.reset();
        services_.reset();
        TempFolderTest::TearDown();
    }
    // Destroys the dialog of an earlier Open, so a reference or control taken from that one must
    // not be used afterwards. The text has "\r\n" to exercise the line-end conversion.
    CScrollableMessageDlg& Open(bool ok, bool cancel, bool saveAs, bool help, const char* topic = "") {
        dialog_ = std::make_unique<CScrollableMessageDlg>(nullptr, true, true);
        dialog_->Setup("Line one\r\nLine two", ok, cancel, saveAs, help, "Potential Issues", topic);
        return *dialog_;
    }
    void Show() {
        dialog_->show();
        // The buttons are packed in the show event, so clicks and geometry checks have to wait
        // until the window is really up.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog_.get()));
    }
    QPushButton* Control(int32_t id) const {
        return dialog_->findChild<QPushButton*>(QString::number(id), Qt::FindDirectChildrenOnly);
    }
    // "id:text" of each shown control of the row, left to right.
    std::string Row() const {
        std::string out;
        // The ids are listed in the order the constructor places the controls, so the string reads
        // as the row does on screen.
        for (int32_t id : CScrollableMessageDlg::kButtonIds) {
            QPushButton* button = Control(id);
            // isVisible is true only while the dialog itself is shown, so Row gives an empty
            // string before Show.
            if (button->isVisible()) out += std::to_string(id) + ":" + button->text().toStdString() + " ";
        }
        return out;
    }

    std::unique_ptr<ax::testing::RecordingServices> services_;
    std::unique_ptr<CScrollableMessageDlg> dialog_;
};

TEST_F(CScrollableMessageDlgTest, ShownButtonsPackTowardsTheEndOfTheRow) {
    struct Case {
        bool ok, cancel, saveAs, help;
        const char* row;
    };
    // In the second case one button is missing, so control 2731 is hidden and OK moves one place
    // right to 2728, while Save As and Help keep their usual controls.
    const Case cases[] = {
        {true, false, false, false, "1435:OK "},
        {true, false, true, true, "2728:OK 2727:Save As... 1435:Help "},
        {true, true, true, true, "2731:OK 2728:Cancel 2727:Save As... 1435:Help "},
        {false, true, false, true, "2727:Cancel 1435:Help "},
    };
    for (const Case& c : cases) {
        Open(c.ok, c.cancel, c.saveAs, c.help);
        Show();
        EXPECT_EQ(Row(), c.row);
    }
    EXPECT_EQ(dialog_->windowTitle(), QStringLiteral("Potential Issues"));
    // The edit has taken over the id of the static text it replaced.
    EXPECT_EQ(dialog_->GetEdit()->objectName(), QStringLiteral("2730"));
    EXPECT_EQ(dialog_->GetEdit()->toPlainText(), QStringLiteral("Line one\nLine two"));
}

TEST_F(CScrollableMessageDlgTest, ARelabelledOkStillEndsWithOk) {
    Open(true, true, false, false).SetButtonTexts("Continue", nullptr, nullptr, nullptr);
    Show();
    EXPECT_EQ(Row(), "2727:Continue 1435:Cancel ");
    // Control 2727 is the default one of Save As; here it holds OK, so the click shows that the
    // packed role decides and not the id.
    QTest::mouseClick(Control(2727), Qt::LeftButton);
    EXPECT_EQ(dialog_->result(), QDialog::Accepted);

    Open(true, true, false, false);
    Show();
    QTest::mouseClick(Control(1435), Qt::LeftButton);
    EXPECT_EQ(dialog_->result(), QDialog::Rejected);
}

TEST_F(CScrollableMessageDlgTest, SaveAsWritesTheEditedTextAndCancelWritesNothing) {
    Open(true, false, true, false).SetSaveDialog(nullptr, "issues.txt");
    Show();
    dialog_->GetEdit()->setPlainText(QString::fromUtf8("edited by M\xC3\xBCller \xE2\x80\x9C\xE2\x82\xAC\xE2\x80\x9D \xE2\x86\x92"));
    services_->NextSaveChoice(PathOf("saved"));
    // The control is looked up because packing moves it: with only OK and Save As shown, Save As
    // sits on 1435 and OK on 2727.
    QTest::mouseClick(Control(dialog_->GetCommandId(CScrollableMessageDlg::kSaveAs)), Qt::LeftButton);
    ASSERT_EQ(services_->choosers.size(), 1u);
    EXPECT_EQ(services_->choosers[0].title, "Save Text As");
    EXPECT_EQ(services_->choosers[0].defaultName, "issues.txt");
    ASSERT_EQ(services_->choosers[0].filters.size(), 2u);
    EXPECT_EQ(services_->choosers[0].filters[0].first, "Text Files (*.txt)");
    // The chosen name had no dot, so "saved" is written as "saved.txt". The non-ASCII characters
    // must come through byte for byte.
    EXPECT_EQ(Slurp(PathOf("saved.txt")), "edited by M\xC3\xBCller \xE2\x80\x9C\xE2\x82\xAC\xE2\x80\x9D \xE2\x86\x92")
        << "UTF-8, with the default extension added";
    EXPECT_TRUE(dialog_->isVisible()) << "Save As keeps the dialog open";

    // Cancelled in the chooser: nothing written.
    QTest::mouseClick(Control(dialog_->GetCommandId(CScrollableMessageDlg::kSaveAs)), Qt::LeftButton);
    // The second click had no choice prepared, so the folder still holds just the file of the
    // first save.
    EXPECT_EQ(Entries(), std::vector<std::string>({"saved.txt"}));
}

TEST_F(CScrollableMessageDlgTest, AFileThatCannotBeWrittenIsReported) {
    Open(true, false, true, false);
    Show();
    // The folder "missing" does not exist, so opening the file fails. The name already has an
    // extension, so the message shows the path unchanged.
    services_->NextSaveChoice(PathOf("missing/out.txt"));
    QTest::mouseClick(Control(dialog_->GetCommandId(CScrollableMessageDlg::kSaveAs)), Qt::LeftButton);
    ASSERT_EQ(services_->boxes.size(), 1u);
    EXPECT_EQ(services_->boxes[0].text,
              "The file " + PathOf("missing/out.txt") + " could not be saved: No such file or directory.");
    EXPECT_TRUE(dialog_->isVisible());
}

TEST_F(CScrollableMessageDlgTest, HelpOpensTheTopicWhenThereIsOne) {
    Open(true, false, false, true, "workflow_issues.html");
    Show();
    QTest::mouseClick(Control(1435), Qt::LeftButton);
    QTest::keyClick(dialog_.get(), Qt::Key_F1);
    // One entry comes from the button and one from F1, both with the same topic.
    EXPECT_EQ(services_->helpTopics, std::vector<std::string>({"workflow_issues.html", "workflow_issues.html"}));
    Open(true, false, false, true);
    Show();
    QTest::mouseClick(Control(1435), Qt::LeftButton);
    // The second dialog has an empty topic, so its click adds nothing to the two entries already
    // there.
    EXPECT_EQ(services_->helpTopics.size(), 2u);
}

TEST_F(CScrollableMessageDlgTest, ResizingGrowsTheTextAndMovesTheButtonsButNeverBelowTheFirstSize) {
    Open(true, true, false, false);
    Show();
    const QSize first = dialog_->size();
    EXPECT_EQ(dialog_->minimumSize(), first);
    const QRect edit = dialog_->GetEdit()->geometry();
    const QRect ok = Control(2727)->geometry();
    dialog_->resize(first + QSize(100, 50));
    // The top-left corner stays put and the whole growth goes to the width and height.
    EXPECT_EQ(dialog_->GetEdit()->geometry(), edit.adjusted(0, 0, 100, 50));
    EXPECT_EQ(Control(2727)->geometry(), ok.translated(100, 50));
    // The minimum size set at the layout stops this, so the dialog lands on its first size and the
    // buttons' offset is back to zero.
    dialog_->resize(first - QSize(50, 50));
    EXPECT_EQ(dialog_->size(), first);
    EXPECT_EQ(Control(2727)->geometry(), ok) << "back at the first size, back in place";
}

}  // namespace
