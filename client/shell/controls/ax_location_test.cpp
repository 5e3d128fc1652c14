/*
 * Checks the anchoring arithmetic on a real child widget by comparing its geometry with rectangles
 * worked out by hand. SetUp gives every test a fresh 100 by 30 control at (10, 20), so no recorded
 * rectangle carries over from one test to the next.
 */
#include "client/shell/controls/ax_location.h"

#include <gtest/gtest.h>

#include <QWidget>

#include "client/shell/controls/basic_controls.h"

namespace {

class CAXLocationTest : public ::testing::Test {
protected:
    void SetUp() override {
        owner_.resize(400, 300);
        control_ = new CAXStatic(&owner_);
        control_->setGeometry(10, 20, 100, 30);  // left 10, top 20, right 110, bottom 50
    }

    QWidget owner_;
    CAXStatic* control_ = nullptr;
};

TEST_F(CAXLocationTest, PlacesFromTheRecordedRectangleByEachFlag) {
    // The control carries the mix-in itself, so it records its own rectangle.
    control_->Attach(control_);
    struct Case {
        const char* what;
        int (*place)(CAXLocation&);
        QRect expected;
    };
    const Case cases[] = {
        {"resize both", [](CAXLocation& l) { return l.Resize(30, 40, true, true); }, QRect(10, 20, 130, 70)},
        {"resize width only", [](CAXLocation& l) { return l.Resize(30, 40, true, false); }, QRect(10, 20, 130, 30)},
        {"move both", [](CAXLocation& l) { return l.Move(30, 40, true, true); }, QRect(40, 60, 100, 30)},
        {"move down only", [](CAXLocation& l) { return l.Move(30, 40, false, true); }, QRect(10, 60, 100, 30)},
        {"move right, grow down",
         [](CAXLocation& l) { return l.MoveAndResize(30, 40, true, false, 5, 6, false, true); },
         QRect(40, 20, 100, 36)},
        {"shrink", [](CAXLocation& l) { return l.Resize(-20, -10, true, true); }, QRect(10, 20, 80, 20)},
    };
    // The cases run in turn on one control without a reset, so each also shows that the placement
    // before it left no trace.
    for (const Case& c : cases) {
        EXPECT_EQ(c.place(*control_), 1) << c.what;
        EXPECT_EQ(control_->geometry(), c.expected) << c.what;
    }
    // Back to the first size: exactly where it started, whatever came before.
    control_->Resize(0, 0, true, true);
    EXPECT_EQ(control_->geometry(), QRect(10, 20, 100, 30));
}

TEST_F(CAXLocationTest, TheLimitCapsWideningButNeverNarrowing) {
    control_->AttachWithLimit(control_, 100);
    control_->Resize(250, 0, true, false);
    // The change of 250 is cut to 100, and 100 + 100 = 200.
    EXPECT_EQ(control_->width(), 200);
    control_->Resize(-60, 0, true, false);
    // Counted from the recorded width of 100, not from the present 200: 100 - 60 = 40.
    EXPECT_EQ(control_->width(), 40);
    control_->Move(250, 0, true, false);
    // The limit holds for moves too: 10 + 100 = 110.
    EXPECT_EQ(control_->x(), 110);
}

TEST_F(CAXLocationTest, OffsetAttachAndPlaceMovesAtOnce) {
    control_->AttachAndPlace(control_, 5, 7);
    EXPECT_EQ(control_->geometry(), QRect(15, 27, 100, 30));
    // The move starts from the shifted rectangle: 15 + 10 and 27 + 10.
    control_->Move(10, 10, true, true);
    EXPECT_EQ(control_->geometry(), QRect(25, 37, 100, 30));
}

TEST_F(CAXLocationTest, WithoutAControlNothingIsPlaced) {
    CAXLocation location;
    EXPECT_EQ(location.Resize(10, 10, true, true), 0);
    location.Attach(control_);
    location.Attach(nullptr);
    EXPECT_EQ(location.Move(10, 10, true, true), 0);
    EXPECT_EQ(control_->geometry(), QRect(10, 20, 100, 30));
    // A control that went away is not placed either.
    location.Attach(control_);
    // Deleting the widget also takes it out of owner_'s children, so the owner does not delete it
    // again.
    delete control_;
    control_ = nullptr;
    EXPECT_EQ(location.Move(1, 1, true, true), 0);
}

}  // namespace
