/*
 * Exercises the three controls as live widgets: keys, clicks and mouse moves go in, and the public
 * state, geometry and notifications are read back. Two fixtures build a fresh window with the
 * control under test as its child and show it before the test body runs. The dot table calls a
 * static function and needs no widget, and the icon test leaves its button unshown. Pictures are
 * found by resource id, so a test registers one before it asks a control to load it.
 */
#include "client/shell/controls/ellipsis_tab_button.h"

#include <gtest/gtest.h>

#include <vector>

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include "client/shell/controls/control_drawing.h"

namespace {

// ------------------------------------------------------------ ellipsis edit

TEST(CAXHyperlinkEditDotsTest, DotGeometryTable) {
    struct Case {
        int w;
        int h;
        std::vector<QRect> dots;
    };
    // A width of 2 is under the 3 pixel minimum and gives no dots, while a height of exactly 3
    // still gives them. The last two rows hold the dots at 1 pixel for 13 by 16 and at 2 pixels
    // for 20 by 25.
    const Case cases[] = {
        {2, 20, {}},
        {10, 3, {QRect(3, 1, 1, 1), QRect(5, 1, 1, 1), QRect(7, 1, 1, 1)}},
        {13, 16, {QRect(3, 8, 1, 1), QRect(6, 8, 1, 1), QRect(9, 8, 1, 1)}},
        {20, 25, {QRect(4, 11, 2, 2), QRect(9, 11, 2, 2), QRect(14, 11, 2, 2)}},
    };
    for (const Case& c : cases) EXPECT_EQ(CAXHyperlinkEdit::DotRects(c.w, c.h, 0), c.dots) << c.w << "x" << c.h;
    // The shift moves both axes and leaves the size: (3, 1) becomes (4, 2).
    EXPECT_EQ(CAXHyperlinkEdit::DotRects(10, 3, 1)[0], QRect(4, 2, 1, 1)) << "the pushed dots shift by one";
}

// The window owns the edit as its child, hence the plain pointer. codes_ keeps the notifications
// in order, so a test can check both their number and their value.
class CAXHyperlinkEditTest : public ::testing::Test {
protected:
    void SetUp() override {
        window_.resize(300, 100);
        edit_ = new CAXHyperlinkEdit(&window_);
        edit_->setGeometry(10, 10, 200, 26);
        edit_->onNotify = [this](int code) { codes_.push_back(code); };
        window_.show();
        // A fatal failure in SetUp skips the test body, which relies on an exposed window for its
        // focus and mouse positions.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
    }
    QPoint ButtonCentre() const { return edit_->GetButtonRect().center(); }

    QWidget window_;
    CAXHyperlinkEdit* edit_ = nullptr;
    std::vector<int> codes_;
};

TEST_F(CAXHyperlinkEditTest, TheButtonTakesTheRightEndOfTheClientArea) {
    const QRect button = edit_->GetButtonRect();
    // The division is in whole numbers: a button 22 pixels high is 17 wide.
    EXPECT_EQ(button.width(), button.height() * 8 / 10);
    EXPECT_LE(button.right(), edit_->width() - 1);
    EXPECT_GE(button.right(), edit_->width() - 4) << "only the frame lies right of it";
}

TEST_F(CAXHyperlinkEditTest, CtrlPeriodNotifiesOnceAndTypesNothing) {
    edit_->setFocus();
    QTest::keyClick(edit_, Qt::Key_Period, Qt::ControlModifier);
    EXPECT_EQ(codes_, std::vector<int>({1}));
    EXPECT_EQ(edit_->text(), QString());
    // The same key without Ctrl has to reach the edit as ordinary text and must not notify again.
    QTest::keyClick(edit_, Qt::Key_Period);
    EXPECT_EQ(edit_->text(), QStringLiteral("."));
    EXPECT_EQ(codes_.size(), 1u);
}

TEST_F(CAXHyperlinkEditTest, AClickCountsOnlyWhenReleasedOverTheButton) {
    QTest::mousePress(edit_, Qt::LeftButton, {}, ButtonCentre());
    EXPECT_TRUE(edit_->IsCaptured());
    EXPECT_EQ(edit_->GetButtonState(), CAXHyperlinkEdit::kPushed);
    QTest::mouseMove(edit_, QPoint(20, 13));
    // This event names the left button as held, so it arrives as a drag off the button; the pushed
    // look has to go before the release.
    QMouseEvent outside(QEvent::MouseMove, QPointF(20, 13), edit_->mapToGlobal(QPointF(20, 13)), Qt::NoButton,
                        Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(edit_, &outside);
    EXPECT_EQ(edit_->GetButtonState(), CAXHyperlinkEdit::kNormal);
    QTest::mouseRelease(edit_, Qt::LeftButton, {}, QPoint(20, 13));
    EXPECT_TRUE(codes_.empty());
    EXPECT_FALSE(edit_->IsCaptured());
    EXPECT_EQ(edit_->GetButtonState(), CAXHyperlinkEdit::kNormal);

    QTest::mouseClick(edit_, Qt::LeftButton, {}, ButtonCentre());
    EXPECT_EQ(codes_, std::vector<int>({1}));
    EXPECT_EQ(edit_->text(), QString()) << "the button types nothing";
}

TEST_F(CAXHyperlinkEditTest, FlatLookSurvivesRedraws) {
    edit_->SetFlat(true);
    QTest::mouseClick(edit_, Qt::LeftButton, {}, ButtonCentre());
    EXPECT_EQ(edit_->GetButtonState(), CAXHyperlinkEdit::kNormal | CAXHyperlinkEdit::kFlat);
    edit_->setEnabled(false);
    // Disabled replaces normal instead of joining it, while the flat bit stays: 1 | 8 becomes 4 |
    // 8.
    EXPECT_EQ(edit_->GetButtonState(), CAXHyperlinkEdit::kDisabled | CAXHyperlinkEdit::kFlat);
}

// -------------------------------------------------------------- tab control

class RefusingPage : public CCustomTabCtrlPage {
public:
    // The answer is read anew each time, so a test can change it after the page is hosted.
    bool CanLeavePage() override { return mayLeave; }
    void OnPageActivated() override { ++activations; }
    bool mayLeave = true;
    int activations = 0;
};

class CCustomTabCtrlTest : public ::testing::Test {
protected:
    void SetUp() override {
        window_.resize(420, 320);
        tabs_ = new CCustomTabCtrl(&window_);
        tabs_->setGeometry(10, 10, 400, 300);
        first_ = new RefusingPage();
        // The two calls cover both ways in: a page supplied by the caller, and one that AddPage
        // makes itself.
        tabs_->AddPage(Template(414, 3001), "States", first_);
        second_ = tabs_->AddPage(Template(423, 3002), "Events");
        window_.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
    }
    // A page template with one edit of the given id.
    static ax::client::PageTemplate Template(int32_t id, int32_t editId) {
        ax::client::PageTemplate t;
        t.id = id;
        // The id is captured by value because the builder runs after Template has returned.
        t.build = [editId](QWidget* page) {
            auto* edit = new QLineEdit(page);
            edit->setObjectName(QString::number(editId));
            edit->setGeometry(5, 5, 100, 22);
        };
        return t;
    }

    QWidget window_;
    CCustomTabCtrl* tabs_ = nullptr;
    RefusingPage* first_ = nullptr;
    CCustomTabCtrlPage* second_ = nullptr;
};

TEST_F(CCustomTabCtrlTest, TheFirstPageShowsAndTheOthersWait) {
    EXPECT_TRUE(first_->isVisible());
    EXPECT_TRUE(first_->isEnabled());
    EXPECT_FALSE(second_->isVisible());
    EXPECT_FALSE(second_->isEnabled());
    // From the control's 400 by 300 the page gets 400 - 20 = 380 by 300 - 40 = 260.
    EXPECT_EQ(first_->geometry(), QRect(10, 30, 380, 260));
    EXPECT_EQ(second_->objectName(), QStringLiteral("423"));
    EXPECT_NE(second_->findChild<QLineEdit*>(QStringLiteral("3002")), nullptr);

    tabs_->GetTabBar()->setCurrentIndex(1);
    EXPECT_TRUE(second_->isVisible());
    EXPECT_TRUE(second_->isEnabled());
    EXPECT_FALSE(first_->isVisible());
    EXPECT_FALSE(first_->isEnabled());
    tabs_->SelectTab(0);
    // Being shown as the first page does not count as an activation; only the return to tab 0
    // does.
    EXPECT_EQ(first_->activations, 1);
    // Resizing places every page at (10, 30), 20 and 40 pixels smaller.
    tabs_->resize(300, 200);
    EXPECT_EQ(second_->geometry(), QRect(10, 30, 280, 160));
}

TEST_F(CCustomTabCtrlTest, APageThatRefusesKeepsItsTab) {
    first_->mayLeave = false;
    // This moves the tab bar directly, so the bar has to be set back as well as the page kept.
    tabs_->GetTabBar()->setCurrentIndex(1);
    EXPECT_EQ(tabs_->GetTabBar()->currentIndex(), 0);
    EXPECT_EQ(tabs_->GetCurrentIndex(), 0);
    EXPECT_TRUE(first_->isVisible());
    EXPECT_FALSE(second_->isVisible());
}

TEST_F(CCustomTabCtrlTest, TheFocusFollowsIntoTheNewPage) {
    first_->findChild<QLineEdit*>()->setFocus();
    QApplication::setActiveWindow(&window_);
    tabs_->SelectTab(1);
    EXPECT_EQ(QApplication::focusWidget(), second_->findChild<QLineEdit*>());
}

TEST_F(CCustomTabCtrlTest, TabImagesComeFromThePagesBitmaps) {
    // The format has no alpha of its own, so the transparent pixel checked below can only come
    // from the colour mask.
    QImage picture(16, 16, QImage::Format_RGB32);
    picture.fill(qRgb(0, 128, 128));
    picture.setPixel(3, 3, qRgb(255, 0, 0));
    ax::client::RegisterResourceImage(414, picture);
    first_->SetBitmap(414);
    EXPECT_FALSE(tabs_->GetTabBar()->tabIcon(0).isNull());
    EXPECT_EQ(tabs_->GetImageCount(), 1);
    const QImage shown = tabs_->GetTabBar()->tabIcon(0).pixmap(16, 16).toImage();
    EXPECT_EQ(qAlpha(shown.pixel(0, 0)), 0) << "the mask colour is transparent";
    EXPECT_EQ(shown.pixel(3, 3), qRgb(255, 0, 0));
    first_->SetBitmap(0);
    EXPECT_TRUE(tabs_->GetTabBar()->tabIcon(0).isNull());
    first_->SetBitmap(414);
    // Loading the same picture again adds a second image, and clearing the tab's icon did not take
    // the first one away.
    EXPECT_EQ(tabs_->GetImageCount(), 2) << "images are only ever added";
    first_->SetBitmap(999);
    EXPECT_TRUE(tabs_->GetTabBar()->tabIcon(0).isNull()) << "a missing resource leaves no image";
}

// ------------------------------------------------------------ themed button

TEST(CAXButtonTest, NoVisualStylesSoTheStyleDrawsAndTheHotFlagFollowsTheMouse) {
    QWidget window;
    auto* button = new CAXButton(&window);
    button->setText(QStringLiteral("OK"));
    button->setGeometry(10, 10, 80, 26);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_FALSE(button->IsOwnerDrawn());
    QTest::mouseMove(button, QPoint(10, 10));
    QMouseEvent move(QEvent::MouseMove, QPointF(10, 10), button->mapToGlobal(QPointF(10, 10)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(button, &move);
    EXPECT_TRUE(button->IsHot());
    // Nothing leaves the button by itself here, so the leave event is sent by hand to clear the
    // flag.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(button, &leave);
    EXPECT_FALSE(button->IsHot());
}

TEST(CAXButtonTest, IconsComeFromThePictures) {
    CAXButton button;
    QImage icon(16, 16, QImage::Format_ARGB32);
    icon.fill(Qt::blue);
    ax::client::RegisterResourceImage(5150, icon);
    EXPECT_TRUE(button.LoadIconResource(5150));
    EXPECT_FALSE(button.icon().isNull());
    EXPECT_FALSE(button.LoadIconResource(5151));
    EXPECT_FALSE(button.icon().isNull()) << "a missing picture leaves the icon";
    // False comes back both for a missing picture and for id 0, but only id 0 clears the icon.
    EXPECT_FALSE(button.LoadIconResource(0));
    EXPECT_TRUE(button.icon().isNull());
}

}  // namespace
