/*
 * Drives a tab control inside a real dialog: pages come from small templates, and the tests look
 * at what the dialog then holds, where it stands and whether it shows. The fixture's two callbacks
 * write to one log, which is how a test tells a change made by key or click from one made by the
 * owner. The flag returned by the first callback decides whether a change goes ahead. Control ids
 * are object names holding decimal numbers, so the tests look controls up by name.
 */
#include "client/shell/controls/ft_tab_ctrl.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "testing/qt/recording_services.h"

namespace {

// Shared by the control under test and the anchor in the templates, since a page's offsets are
// measured from the child that carries the tab control's id.
constexpr int32_t kTabId = 1065;

// A page template: the anchor (the tab control's id) at (20, 10), and
// controls at offsets from it; id -1 for a static text without an id.
ax::client::PageTemplate Page(const std::string& title, std::initializer_list<int32_t> ids,
                              bool withAnchor = true) {
    ax::client::PageTemplate t;
    t.title = title;
    // Copied into a vector because the array behind an initializer_list ends with the calling
    // expression, while the closure may be kept longer.
    std::vector<int32_t> list(ids);
    t.build = [list, withAnchor](QWidget* page) {
        if (withAnchor) {
            auto* anchor = new QWidget(page);
            anchor->setObjectName(QString::number(kTabId));
            anchor->setGeometry(20, 10, 300, 100);
        }
        int y = 15;
        for (int32_t id : list) {
            QWidget* control = id == -1 ? static_cast<QWidget*>(new QLabel(QStringLiteral("Label:"), page))
                                        : new QLineEdit(page);
            control->setObjectName(QString::number(id));
            control->setGeometry(30, y, 120, 20);
            // Controls stand 25 apart, so the second is at (30, 40), which is (10, 30) from the
            // anchor.
            y += 25;
        }
    };
    return t;
}

class FTTabCtrlTest : public ::testing::Test {
protected:
    void SetUp() override {
        dialog_.resize(500, 300);
        // A control of the dialog itself, there so that a page can clash with it.
        auto* own = new QLineEdit(&dialog_);
        own->setObjectName(QStringLiteral("1081"));
        tabs_ = new FTTabCtrl(&dialog_, kTabId, QRect(100, 50, 300, 120));
        tabs_->onPageChanging = [this] {
            log_.push_back("changing");
            return allow_;
        };
        tabs_->onPageChanged = [this] { log_.push_back("changed"); };
        // isVisible answers true only when the ancestors are shown as well, so the dialog has to
        // be up before a test asks about a page's controls.
        dialog_.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog_));
    }
    QWidget* Control(int32_t id) const {
        // Looks at direct children only, so a hit also proves that the control was placed in the
        // dialog and not inside the tab control.
        return dialog_.findChild<QWidget*>(QString::number(id), Qt::FindDirectChildrenOnly);
    }

    // Declared ahead of the dialog, so it exists before the dialog is built and is destroyed after
    // it.
    ax::testing::RecordingServices services_;
    QWidget dialog_;
    FTTabCtrl* tabs_ = nullptr;
    std::vector<std::string> log_;
    bool allow_ = true;
};

TEST_F(FTTabCtrlTest, PagesLandInTheParentAtTheControlsCorner) {
    EXPECT_EQ(tabs_->AddPage(Page("Reported", {1100, 1101})), 0);
    EXPECT_EQ(tabs_->AddPage(Page("Fixed", {1200})), 1);
    EXPECT_EQ(tabs_->GetCurrentPage(), 0);
    // The control widened to the left by one tab width for its strip.
    const int tw = tabs_->GetTabWidth();
    EXPECT_EQ(tabs_->geometry(), QRect(100 - tw, 50, 300 + tw, 120));
    EXPECT_EQ(tabs_->GetStripRect(), QRect(100 - tw, 50, tw, 120));
    // The template's (30, 15) lies (10, 5) from its anchor.
    ASSERT_NE(Control(1100), nullptr);
    // Offsets count from the rectangle given at construction, 100 + 10 and 50 + 5, so the strip
    // added on the left does not shift the page.
    EXPECT_EQ(Control(1100)->pos(), QPoint(110, 55));
    EXPECT_TRUE(Control(1100)->isVisible());
    EXPECT_FALSE(Control(1200)->isVisible());
    std::string title;
    EXPECT_TRUE(tabs_->GetTitle(1, &title));
    EXPECT_EQ(title, "Fixed");
    // The title is found whatever its case, and an unknown one gives -1.
    EXPECT_EQ(tabs_->FindPage("FIXED"), 1);
    EXPECT_EQ(tabs_->FindPage("Other"), -1);
    EXPECT_EQ(tabs_->GetTitleLength(5), 0);
}

TEST_F(FTTabCtrlTest, TemplatesThatCannotBeAdded) {
    ASSERT_EQ(tabs_->AddPage(Page("One", {1100})), 0);
    EXPECT_EQ(tabs_->AddPage(Page("Two", {1100})), FTTabCtrl::kIdClash);
    EXPECT_EQ(tabs_->AddPage(Page("Three", {1081})), FTTabCtrl::kIdClash) << "the parent's own control";
    EXPECT_EQ(tabs_->AddPage(Page("Four", {1300}, false)), FTTabCtrl::kNoAnchor);
    // Of the three refusals above, one raises a message box.
    EXPECT_EQ(services_.boxes.size(), 1u);
    EXPECT_EQ(tabs_->GetPageCount(), 1);
    EXPECT_EQ(Control(1300), nullptr);
    // Page 0 is already there, so the loop fills the places left. Each page needs an id of its
    // own, while the repeated title is no obstacle.
    for (int i = 1; i < FTTabCtrl::kMaxPages; ++i) ASSERT_EQ(tabs_->AddPage(Page("p", {2000 + i})), i);
    EXPECT_EQ(tabs_->AddPage(Page("21st", {3000})), FTTabCtrl::kTooManyOrFailed);
}

TEST_F(FTTabCtrlTest, ControlsWithoutIdsGetIdsCountingDown) {
    tabs_->AddPage(Page("One", {-1, 1100, -1}));
    tabs_->AddPage(Page("Two", {-1}));
    // Three labels without ids over two pages take three successive numbers, so the count carries
    // on from one page to the next.
    EXPECT_NE(Control(0xFFFE), nullptr);
    EXPECT_NE(Control(0xFFFD), nullptr);
    EXPECT_NE(Control(0xFFFC), nullptr);
    EXPECT_EQ(qobject_cast<QLabel*>(Control(0xFFFC))->parentWidget(), &dialog_);
}

TEST_F(FTTabCtrlTest, ArrowsWrapAroundAndTellTheParent) {
    for (const char* title : {"A", "B", "C"}) tabs_->AddPage(Page(title, {}));
    tabs_->setFocus();
    QTest::keyClick(tabs_, Qt::Key_Left);
    EXPECT_EQ(tabs_->GetCurrentPage(), 2);
    QTest::keyClick(tabs_, Qt::Key_Right);
    EXPECT_EQ(tabs_->GetCurrentPage(), 0) << "Right on the last page selects page 0";
    // Each key press asks first and reports afterwards.
    EXPECT_EQ(log_, std::vector<std::string>({"changing", "changed", "changing", "changed"}));
    log_.clear();
    allow_ = false;
    QTest::keyClick(tabs_, Qt::Key_Right);
    EXPECT_EQ(tabs_->GetCurrentPage(), 0) << "the parent kept the page";
    EXPECT_EQ(log_, std::vector<std::string>({"changing"}));
    log_.clear();
    EXPECT_TRUE(tabs_->SelectPage(2));
    EXPECT_TRUE(log_.empty()) << "selecting by the owner tells nobody";
    EXPECT_FALSE(tabs_->SelectPage(3));
}

TEST_F(FTTabCtrlTest, AClickOnATabSelectsIt) {
    tabs_->AddPage(Page("A", {1100}));
    tabs_->AddPage(Page("B", {1200}));
    QTest::mouseClick(tabs_, Qt::LeftButton, {}, tabs_->GetTabRect(1).center());
    EXPECT_EQ(tabs_->GetCurrentPage(), 1);
    EXPECT_TRUE(Control(1200)->isVisible());
    EXPECT_FALSE(Control(1100)->isVisible());
    EXPECT_TRUE(tabs_->hasFocus());
}

TEST_F(FTTabCtrlTest, AHiddenPageControlStaysHiddenAcrossPages) {
    tabs_->AddPage(Page("A", {1100, 1101}));
    tabs_->AddPage(Page("B", {1200}));
    tabs_->ShowPageControl(1101, 0, false);
    EXPECT_FALSE(Control(1101)->isVisible());
    // Leaving the page and coming back must not show the control again, so being hidden is
    // remembered apart from the page's turn.
    tabs_->SelectPage(1);
    tabs_->SelectPage(0);
    EXPECT_TRUE(Control(1100)->isVisible());
    EXPECT_FALSE(Control(1101)->isVisible());
    // Shown again while its page is not current: it shows with its page.
    tabs_->SelectPage(1);
    tabs_->ShowPageControl(1101, 0, true);
    EXPECT_FALSE(Control(1101)->isVisible());
    tabs_->SelectPage(0);
    EXPECT_TRUE(Control(1101)->isVisible());
}

TEST_F(FTTabCtrlTest, RemovingAPageDestroysItsControlsAndKeepsOnePageShowing) {
    tabs_->AddPage(Page("A", {1100}));
    tabs_->AddPage(Page("B", {1200}));
    tabs_->AddPage(Page("C", {1300}));
    tabs_->SelectPage(1);
    // The current index drops from 1 to 0 because a page before it goes, while the same page stays
    // on show.
    EXPECT_TRUE(tabs_->RemovePage(0));
    EXPECT_EQ(Control(1100), nullptr);
    EXPECT_EQ(tabs_->GetCurrentPage(), 0) << "page B is still the current one";
    EXPECT_TRUE(Control(1200)->isVisible());
    EXPECT_FALSE(Control(1300)->isVisible());
    // Page C now has index 1 and is the last, so this removes the current page with nothing after
    // it.
    tabs_->SelectPage(1);
    EXPECT_TRUE(tabs_->RemovePage(1));
    EXPECT_EQ(tabs_->GetCurrentPage(), 0) << "removing the last page moves back by one";
    EXPECT_TRUE(Control(1200)->isVisible());
    EXPECT_FALSE(tabs_->RemovePage(4));
}

}  // namespace
