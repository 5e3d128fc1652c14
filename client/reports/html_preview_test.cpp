// The HTML previews on the offscreen MDI frame: which links a page may
// follow, what a page may not run or fetch, saving, and the temporary files
// the previews own.
#include "client/reports/html_preview.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <QPushButton>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include "client/shell/framework/command_ids.h"
#include "client/shell/framework/widget_services.h"
#include "testing/env.h"
#include "testing/qt/mdi_frame_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace ax::client;

class RecordingHtmlCtrl : public CHtmlCtrl {
public:
    // Keeps the commands in order instead of acting on them, so a test can compare the exact text
    // that came after "app:".
    void OnAppCmd(const std::string& command) override { commands.push_back(command); }
    std::vector<std::string> commands;
};

class HtmlPreviewTest : public ax::testing::MdiFrameTest {
protected:
    std::string Write(const std::string& name, const std::string& contents) {
        const std::string path = PathOf(name);
        // Binary mode writes the bytes as given, with no change of line ends, so contents can be
        // compared exactly after a copy.
        std::ofstream(path, std::ios::binary) << contents;
        return path;
    }
    // The preview window on top, or null.
    CHtmlPreviewWindow* Top() const {
        auto children = Children();
        return children.empty() ? nullptr : dynamic_cast<CHtmlPreviewWindow*>(children.back());
    }
};

TEST_F(HtmlPreviewTest, LinksGoToTheApplicationOrTheDesktopAndNoOtherLinkIsFollowed) {
    RecordingHtmlCtrl html;
    // The page carries an anchor named "top", so that the "#top" case has a real place to scroll
    // to.
    const std::string page = Write("page.html", "<html><body><a name=\"top\">top</a></body></html>");
    html.Navigate(page);
    // The source before the clicks; each case must leave it as it was, which shows that the
    // control itself never navigated.
    const QUrl shown = html.source();
    struct Case {
        const char* link;
        std::vector<std::string> commands;
        std::vector<std::string> opened;
    };
    const Case cases[] = {
        {"app:openDefect?12", {"openDefect?12"}, {}},
        {"APP:Refresh", {"Refresh"}, {}},
        {"http://example.org/a", {}, {"http://example.org/a"}},
        {"https://example.org/b", {}, {"https://example.org/b"}},
        {"mailto:someone@example.org", {}, {"mailto:someone@example.org"}},
        {"file:///etc/passwd", {}, {}},
        {"javascript:alert(1)", {}, {}},
        {"other.html", {}, {}},
        {"#top", {}, {}},
    };
    for (const Case& c : cases) {
        // Both records are emptied before each case, so a command or address left by the one
        // before cannot satisfy the next.
        html.commands.clear();
        services_->opened.clear();
        // Called directly with the address, in place of a mouse click; the control's constructor
        // connects clicks to this same method.
        html.FollowLink(QUrl(QString::fromLatin1(c.link)));
        EXPECT_EQ(html.commands, c.commands) << c.link;
        EXPECT_EQ(services_->opened, c.opened) << c.link;
        // This also holds for "#top": scrolling to an anchor of the page does not change the
        // source.
        EXPECT_EQ(html.source(), shown) << c.link;
    }
}

TEST_F(HtmlPreviewTest, APageRunsNoScriptAndFetchesNothingFromTheNetwork) {
    CHtmlCtrl html;
    const std::string page = Write("attached.htm",
                                   "<html><head><script>document.write('injected')</script></head>"
                                   "<body><p>visible text</p><img src=\"http://example.org/track.png\">"
                                   "<script>alert('x')</script></body></html>");
    html.Navigate(page);
    const std::string text = html.toPlainText().toStdString();
    EXPECT_NE(text.find("visible text"), std::string::npos);
    // The word stands only inside the script, so it would appear if the script ran and equally if
    // its source were shown as text. The check for "alert" below works in the same way.
    EXPECT_EQ(text.find("injected"), std::string::npos);
    EXPECT_EQ(text.find("alert"), std::string::npos);
    // Asks for the remote picture directly. An invalid QVariant is how the control says it has
    // nothing, and no file of that name is looked for.
    EXPECT_FALSE(html.loadResource(QTextDocument::ImageResource, QUrl("http://example.org/track.png")).isValid());
    // Loading a page must not hand its addresses to the desktop either; that is left to clicks.
    EXPECT_TRUE(services_->opened.empty());
}

TEST_F(HtmlPreviewTest, AnAddressOfTheWebIsHandedToTheDesktopInsteadOfAWindow) {
    // Null here means the address was handed on, not that opening failed; the opener's record and
    // the empty list of children tell the two apart.
    EXPECT_EQ(ShowHtmlPreviewWindow("http://example.org", "http://example.org", false, false), nullptr);
    EXPECT_EQ(services_->opened, std::vector<std::string>{"http://example.org"});
    EXPECT_TRUE(Children().empty());
}

TEST_F(HtmlPreviewTest, WithoutSavingThereIsNoSaveAsButtonAndTheWindowsCommandIsDisabled) {
    const std::string page = Write("a.html", "<p>a</p>");
    for (bool allow : {false, true}) {
        CHtmlPreviewWindow* window = ShowHtmlPreviewWindow("a.html", page, false, allow);
        ASSERT_NE(window, nullptr);
        Settle();
        EXPECT_EQ(window->GetTitle(), "View Html - a.html");
        // The button exists in both passes, since the view merely hides it when saving is not
        // allowed; visibility is therefore what differs.
        auto* saveAs = FindControl<QPushButton>(window, kCtlHtmlSaveAs);
        ASSERT_NE(saveAs, nullptr);
        EXPECT_EQ(saveAs->isVisible(), allow);
        // Passing a CCmdUI makes the call below a question about the command's state, so no save
        // dialog opens.
        CCmdUI ui(kCmdHtmlSaveAs);
        // True in both passes: the window answers for the command even when it disables it.
        EXPECT_TRUE(window->OnCmdMsg(kCmdHtmlSaveAs, &ui));
        EXPECT_EQ(ui.IsEnabled(), allow);
        window->Close();
        Settle();
    }
}

// The bar's buttons show their whole text side by side ("Page Setup..."
// was cut at both ends).
TEST_F(HtmlPreviewTest, TheButtonsShowTheirWholeTextWithoutOverlapping) {
    const std::string page = Write("bar.html", "<p>bar</p>");
    CHtmlPreviewWindow* window = ShowHtmlPreviewWindow("bar.html", page, false, true);
    ASSERT_NE(window, nullptr);
    Settle();
    // One less than the first possible position, so a first button at x = 0 passes.
    int previousRight = -1;
    for (int id : {kCtlHtmlPrint, kCtlHtmlPageSetup, kCtlHtmlSaveAs}) {
        auto* button = FindControl<QPushButton>(window, id);
        ASSERT_NE(button, nullptr) << id;
        // The text's width in the button's own font plus 12 pixels. A text 80 pixels wide, for
        // example, needs a button of at least 92.
        const int needed = button->fontMetrics().horizontalAdvance(button->text()) + 12;
        EXPECT_GE(button->width(), needed) << button->text().toStdString();
        // QRect's right is the last pixel inside the button, so the next one must start strictly
        // beyond it; sharing one column already fails.
        EXPECT_GT(button->x(), previousRight) << button->text().toStdString();
        previousRight = button->geometry().right();
    }
    window->Close();
    Settle();
}

TEST_F(HtmlPreviewTest, SavingCopiesTheFileShownAndAFailedCopySaysSo) {
    const std::string page = Write("report.html", "<p>report</p>");
    CHtmlPreviewWindow* window = ShowHtmlPreviewWindow("report.html", page, false, true);
    ASSERT_NE(window, nullptr);
    // The chosen name has no extension, so the copy is expected at "copy.html" below.
    services_->NextSaveChoice(PathOf("copy"));
    window->SaveAs();
    ASSERT_EQ(services_->choosers.size(), 1u);
    EXPECT_EQ(services_->choosers[0].title, "Save Html File...");
    EXPECT_EQ(services_->choosers[0].defaultName, "report.html");
    std::ifstream copy(PathOf("copy.html"));
    // The extra parentheses around the first iterator keep this from being read as the declaration
    // of a function.
    std::string text((std::istreambuf_iterator<char>(copy)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "<p>report</p>");
    EXPECT_TRUE(services_->boxes.empty());

    // The choice itself succeeds, but the copy does not create folders, so it fails and leads to
    // the message.
    services_->NextSaveChoice(PathOf("no-such-folder/copy.html"));
    window->SaveAs();
    EXPECT_EQ(services_->Texts(), std::vector<std::string>{"An error occurred while creating a copy of the file."});
    window->Close();
}

TEST_F(HtmlPreviewTest, TheDialogSavesGraphicsByAnEndingOfSmallLettersOnly) {
    struct Case {
        const char* name;
        const char* title;
        const char* filter;
    };
    // The third case differs from the first in letter case alone, and this is enough to fall back
    // to the HTML chooser.
    const Case cases[] = {{"graph.jpg", "Save Graphic File...", "*.jpg"},
                          {"graph.gif", "Save Graphic File...", "*.gif"},
                          {"graph.JPG", "Save Html File...", "*.html"}};
    for (const Case& c : cases) {
        services_->choosers.clear();
        CHtmlPreviewDialog dialog;
        dialog.Initialize("Workflow Graph");
        // One letter is enough as contents: the dialog goes by the ending of the path and never
        // reads the file here.
        dialog.SetFile(Write(c.name, "x"), false);
        // Called without showing the dialog, which works because SetFile has already stored the
        // path.
        dialog.SaveAs();
        ASSERT_EQ(services_->choosers.size(), 1u) << c.name;
        EXPECT_EQ(services_->choosers[0].title, c.title) << c.name;
        EXPECT_EQ(services_->choosers[0].filters.at(0).second, c.filter) << c.name;
    }
}

TEST_F(HtmlPreviewTest, ATemporaryFileGoesWithItsPreviewAndAnOtherFileStays) {
    for (bool temporary : {true, false}) {
        const std::string page = Write(temporary ? "temporary.html" : "kept.html", "<p>x</p>");
        CHtmlPreviewWindow* window = ShowHtmlPreviewWindow("x", page, temporary, false);
        ASSERT_NE(window, nullptr);
        Settle();
        // An HTML preview keeps its temporary file for as long as it is open, since saving copies
        // from it.
        EXPECT_TRUE(fs::exists(page));
        window->Close();
        // The file goes in the view's destructor, so the check has to wait until the closed window
        // is really destroyed.
        Settle();
        EXPECT_EQ(fs::exists(page), !temporary) << page;
    }
    // The modal dialog too: it is closed as soon as it shows.
    const std::string page = Write("dialog.html", "<p>x</p>");
    WidgetServices::SetDialogHook(nullptr);
    // Queued before the modal call, which blocks until the dialog closes; the timer runs inside
    // that loop and ends it.
    QTimer::singleShot(0, [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = dynamic_cast<CHtmlPreviewDialog*>(w)) d->Close();
    });
    ShowHtmlPreviewDialog("dialog.html", page, true, true);
    // No Settle is needed here: the dialog is a local of ShowHtmlPreviewDialog, so its view and
    // the file are gone by the time the call returns.
    EXPECT_FALSE(fs::exists(page));
}

// A wide page (the workflow graph) is seen as far as the dialog is wide:
// the view fills the dialog and the page fills the view below the buttons,
// at the first size and after the user makes the dialog larger.
TEST_F(HtmlPreviewTest, TheDialogsPageFillsTheDialogAndGrowsWithIt) {
    // The table is 1400 pixels wide, more than either dialog size used here, so the page always
    // has more to show than fits.
    const std::string page = Write("wide.html",
                                   "<table width=1400><tr><td>left end</td>"
                                   "<td align=right>right end of the graph</td></tr></table>");
    struct Fill {
        QSize dialog;
        QRect view;
        QRect html;
    };
    std::vector<Fill> seen;
    WidgetServices::SetDialogHook(nullptr);
    QTimer::singleShot(0, [this, &seen] {
        CHtmlPreviewDialog* dialog = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = dynamic_cast<CHtmlPreviewDialog*>(w)) dialog = d;
        if (dialog == nullptr) return;
        // The invalid QSize() means "as opened": the first pass measures without resizing, the
        // second after growing to 1100 by 800.
        for (const QSize size : {QSize(), QSize(1100, 800)}) {
            if (size.isValid()) dialog->resize(size);
            Settle();
            CHtmlCtrl* html = dialog->View().GetHtmlCtrl();
            // A missing control is recorded as an empty rectangle, so the checks below fail with a
            // message instead of a crash in the timer.
            seen.push_back({dialog->size(), dialog->View().geometry(),
                            html != nullptr ? html->geometry() : QRect()});
        }
        dialog->Close();
    });
    ShowHtmlPreviewDialog("Workflow Graph", page, false, false);
    // Fails if the timer found no dialog, in which case the loop below would have nothing to
    // check.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].dialog, QSize(1100, 800));
    for (const Fill& fill : seen) {
        const std::string at = std::to_string(fill.dialog.width()) + "x" + std::to_string(fill.dialog.height());
        EXPECT_EQ(fill.view, QRect(QPoint(0, 0), fill.dialog)) << at;
        EXPECT_EQ(fill.html.left(), 0) << at;
        // QRect's right is left + width - 1, so in a view 1100 wide the page must end at column
        // 1099. A page that kept the template's width would end short of it.
        EXPECT_EQ(fill.html.right(), fill.view.width() - 1) << at;
        EXPECT_EQ(fill.html.bottom(), fill.view.height() - 1) << at;
        EXPECT_GT(fill.html.top(), 0) << at << ": the buttons stay above the page";
    }
}

TEST_F(HtmlPreviewTest, APicturePageShowsThePicture) {
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::red);
    const std::string path = PathOf("shot.png");
    ASSERT_TRUE(picture.save(QString::fromStdString(path)));
    CHtmlCtrl html;
    html.Navigate(path);
    // A picture path is turned into a small page holding an image tag, so the tag in the document
    // shows that this branch was taken.
    EXPECT_TRUE(html.toHtml().contains(QStringLiteral("<img")));
    // The counterpart of the remote picture above: the same method gives a valid result for a
    // local file.
    EXPECT_TRUE(
        html.loadResource(QTextDocument::ImageResource, QUrl::fromLocalFile(QString::fromStdString(path))).isValid());
}

TEST_F(HtmlPreviewTest, PrintingWritesThePageToThePrinter) {
    const std::string page = Write("p.html", "<p>printed</p>");
    // With this variable set, PrintPage prints without a print dialog, which would otherwise wait
    // for a user. It has to be set before PrintPage, which reads it on the call.
    ax::testing::ScopedEnv pdf("AX_PRINT_TO_PDF", PathOf("out.pdf").c_str());
    CHtmlCtrl html;
    html.Navigate(page);
    html.PrintPage();
    EXPECT_GT(fs::file_size(PathOf("out.pdf")), 0u);
}

}  // namespace
