/*
 * Tests the pickers from the pattern translation up to real typing, pasting and clicking. The
 * first tests call the picture functions and drive pickers without a window through their setters
 * and getters. The later ones share a fixture with an active window, because typed text becomes a
 * value when the focus moves on to a second field. Message boxes are read from recording services
 * and tips through ShownInputRefusal.
 */
#include "client/shell/controls/date_time_ctrl.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolTip>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include "client/shell/controls/basic_controls.h"
#include "testing/env.h"
#include "testing/qt/recording_services.h"

namespace {

using ax::client::PictureForMode;
using ax::client::PictureOfStrftime;

// Covers the choices of the translation: a two-digit year widened to four, the flag that drops the
// leading zero, AM/PM, a literal h that has to be quoted, and %T written out as three fields.
TEST(DateTimePictureTest, LocalePatternsBecomePickerPictures) {
    struct Case {
        const char* pattern;
        const char* picture;
    };
    const Case cases[] = {
        {"%m/%d/%y", "MM/dd/yyyy"},
        {"%A, %-d. %B %Y", "dddd, d. MMMM yyyy"},
        {"%d.%m.%Y", "dd.MM.yyyy"},
        {"%I:%M:%S %p", "hh:mm:ss AP"},
        {"%Hh%M", "HH'h'mm"},
        {"%T", "HH:mm:ss"},
        {"%e %b %Y", "d MMM yyyy"},
    };
    // The pattern is printed with a failure, since the cases share one line.
    for (const Case& c : cases) EXPECT_EQ(PictureOfStrftime(c.pattern), c.picture) << c.pattern;
}

// Full names are shortened in the date part while the time stays as given. Modes 0 and 4 lie just
// outside the known range on either side and give an empty picture.
TEST(DateTimePictureTest, ModesShortenFullNames) {
    const std::string date = "dddd, MMMM d, yyyy";
    const std::string time = "h:mm:ss AP";
    EXPECT_EQ(PictureForMode(1, date, time), "ddd, MMM d, yyyy");
    EXPECT_EQ(PictureForMode(2, date, time), "h:mm:ss AP");
    EXPECT_EQ(PictureForMode(3, date, time), "ddd, MMM d, yyyy h:mm:ss AP");
    EXPECT_EQ(PictureForMode(0, date, time), "");
    EXPECT_EQ(PictureForMode(4, date, time), "");
}

// The pictures are fixed here so that the result does not hang on the machine's date format. The
// names Thu and Mar still come from the widget's locale, which has to be an English one.
TEST(CNVDateTimeCtrlTest, ShowsTheModeInTheLocalePictures) {
    CNVDateTimeCtrl picker;
    picker.SetPictures("dddd, MMMM d, yyyy", "h:mm:ss AP");
    picker.SetFormatMode(CNVDateTimeCtrl::kDateAndTime);
    // A day is shown at midnight, hence 12:00:00 AM in the full format.
    picker.SetDate(CNVDate(2026, 3, 5));
    EXPECT_EQ(picker.GetShownText(), "Thu, Mar 5, 2026 12:00:00 AM");
    // Going from date and time to date alone must keep the value, as only the format changes.
    picker.SetFormatMode(CNVDateTimeCtrl::kDate);
    EXPECT_EQ(picker.GetShownText(), "Thu, Mar 5, 2026");
    EXPECT_FALSE(picker.IsNotSet());
    // Any other mode reads "<not set>".
    picker.SetFormatMode(9);
    EXPECT_EQ(picker.GetShownText(), "<not set>");
    EXPECT_TRUE(picker.IsNotSet());
}

TEST(CNVDateTimeCtrlTest, AnUnsetDateShowsNotSet) {
    CNVDateTimeCtrl picker;
    picker.SetFormatMode(CNVDateTimeCtrl::kDate);
    picker.SetDate(CNVDate(2020, 1, 31));
    CNVDate shown;
    picker.GetDate(shown);
    EXPECT_EQ(shown.Compare(CNVDate(2020, 1, 31), true), 0);
    picker.SetDate(CNVDate());
    EXPECT_TRUE(picker.IsNotSet());
    EXPECT_EQ(picker.GetShownText(), "<not set>");
    // A day unlike any shown before, so that a write by GetDate would be noticed.
    CNVDate untouched(1999, 9, 9);
    picker.GetDate(untouched);
    EXPECT_EQ(untouched.Compare(CNVDate(1999, 9, 9), true), 0) << "an unset picker leaves the day untouched";
    // The picker hands over a new object, which the smart pointer deletes.
    std::unique_ptr<CNVDate> copy(picker.GetDate());
    EXPECT_FALSE(copy->IsSet());
    // A value set again ends the not-set state of the base picker.
    picker.SetDate(CNVDate(2021, 2, 3));
    EXPECT_FALSE(picker.IsNotSet());
}

// The flag outlasts later values: the day of 2021 is accepted by SetDate, yet both getters go on
// answering false.
TEST(CNVCustDateTimeCtrlTest, OnceNotSetAlwaysNotSet) {
    CNVCustDateTimeCtrl picker;
    picker.SetFormatMode(CNVDateTimeCtrl::kDate);
    picker.SetDate(CNVDate(2020, 5, 6));
    CNVDate day;
    EXPECT_TRUE(picker.GetDate(day));
    picker.ShowNotSet();
    picker.SetDate(CNVDate(2021, 7, 8));
    EXPECT_FALSE(picker.GetDate(day));
    CNVDateTime instant;
    EXPECT_FALSE(picker.GetDateTime(instant));
    // Setting the mode again puts "<not set>" back in place of the day that SetDate had just
    // brought into the field.
    picker.SetFormatMode(CNVDateTimeCtrl::kDate);
    EXPECT_EQ(picker.GetShownText(), "<not set>");
    EXPECT_TRUE(picker.IsNotSet());
    // Unset values change nothing.
    EXPECT_EQ(picker.SetDateTime(CNVDateTime()), 0);
}

TEST(CNVCustDateTimeCtrlTest, DateTimesAreShownInLocalTimeAndReadBackInUtc) {
    // Two hours east of UTC, without summer time.
    ax::testing::ScopedEnv zone("TZ", "XST-2");
    CNVCustDateTimeCtrl picker;
    picker.SetPictures("yyyy-MM-dd", "HH:mm:ss");
    picker.SetFormatMode(CNVDateTimeCtrl::kDateAndTime);
    // Half past eleven at night on the last of June, so that two hours more change the hour, the
    // day and the month: 23:30 on June 30 becomes 01:30 on July 1.
    const CNVDateTime utc(2026, 6, 30, 23, 30, 0);
    EXPECT_EQ(picker.SetDateTime(utc), 1);
    EXPECT_EQ(picker.GetShownText(), "2026-07-01 01:30:00");
    CNVDateTime back;
    ASSERT_TRUE(picker.GetDateTime(back));
    // Reading back has to undo the shift exactly, or a value would move each time it is shown and
    // stored.
    EXPECT_EQ(back.Compare(utc, true), 0);
}

// A picker on a window of its own, beside a line edit the focus can go to.
class TypedDateTest : public ::testing::Test {
protected:
    // The wait matters because focus changes take effect only in an active window; without it
    // leaving the field would not be noticed and the typed text would not be taken over.
    void SetUp() override {
        auto* layout = new QVBoxLayout(&window_);
        picker_ = new CNVDateTimeCtrl(&window_);
        picker_->SetPictures("MM/dd/yyyy", "HH:mm:ss");
        picker_->SetFormatMode(CNVDateTimeCtrl::kDate);
        other_ = new QLineEdit(&window_);
        layout->addWidget(picker_);
        layout->addWidget(other_);
        window_.show();
        window_.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window_));
    }
    // Types the text in place of what the field holds, then leaves it.
    void TypeAndLeave(const char* text) {
        // Everything is selected first, so the first accepted key replaces the old text. The keys
        // go through the picker's own key handling one by one, and giving the focus to the other
        // field ends the typing.
        picker_->setFocus();
        picker_->selectAll();
        QTest::keyClicks(picker_, QString::fromLatin1(text));
        other_->setFocus();
    }

    // Declared before the window, so the services are there before any widget and are destroyed
    // after them.
    ax::testing::RecordingServices services_;
    // Owns the picker and the line edit as their parent; the pointers below are for access only.
    QWidget window_;
    CNVDateTimeCtrl* picker_ = nullptr;
    QLineEdit* other_ = nullptr;
};

// Both refused dates use only digits and slashes, so they pass while being typed and fail when
// read: February has no day 31, and MM/dd leaves no room for a month 31.
TEST_F(TypedDateTest, TheShortDateFormIsReadAsTypedAndADayThatDoesNotExistIsRefused) {
    const struct {
        const char* typed;
        CNVDate read;  // not set: refused
    } cases[] = {
        {"02/28/2026", CNVDate(2026, 2, 28)},
        {"2/3/26", CNVDate(2026, 2, 3)},
        {"12/31/99", CNVDate(1999, 12, 31)},
        {"02/31/2026", CNVDate()},
        {"31/12/2026", CNVDate()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // Each case starts from the same known day and without recorded boxes, so an earlier case
        // cannot make a later one pass.
        picker_->SetDate(CNVDate(2025, 1, 1));
        services_.boxes.clear();
        TypeAndLeave(c.typed);
        CNVDate shown;
        // Read before CheckTypedText, to show what leaving the field alone has done to the value.
        picker_->GetDate(shown);
        if (c.read.IsSet()) {
            EXPECT_TRUE(picker_->CheckTypedText());
            EXPECT_EQ(shown.Compare(c.read, true), 0);
            EXPECT_TRUE(services_.boxes.empty());
        } else {
            EXPECT_EQ(picker_->GetShownText(), c.typed) << "kept as typed, never another date";
            EXPECT_EQ(shown.Compare(CNVDate(2025, 1, 1), true), 0) << "the value stays";
            EXPECT_FALSE(picker_->CheckTypedText());
            ASSERT_EQ(services_.boxes.size(), 1u);
            // Searching backwards from position 0 can match only at the start, so this asks
            // whether the message begins with the typed text.
            EXPECT_EQ(services_.boxes[0].text.rfind("\"" + std::string(c.typed) + "\" is not a date.", 0), 0u)
                << services_.boxes[0].text;
        }
    }
}

// Letters that no picture of the field shows, or more text than a date of
// it holds, are refused as they are typed or pasted: the field keeps the
// rest, and a tip under it says what it takes.
TEST_F(TypedDateTest, WhatNoDateCanBecomeIsRefusedAsItIsTypedAndTheFieldSaysWhatItTakes) {
    picker_->SetDate(CNVDate(2025, 1, 1));
    // The three letters are refused one at a time while the digits and both blanks stay, which
    // leaves two blanks between 31 and 2026.
    TypeAndLeave("31 Feb 2026");
    EXPECT_EQ(picker_->GetShownText(), "31  2026");
    EXPECT_TRUE(ax::client::ShownInputRefusal().startsWith(QStringLiteral("This field takes a date, such as ")))
        << ax::client::ShownInputRefusal().toStdString();
    picker_->SetFieldName("Due");
    picker_->SetDate(CNVDate(2025, 1, 1));
    // No letter of the word is accepted, so the selected date is not replaced and still stands at
    // the end.
    TypeAndLeave("tomorrow");
    EXPECT_EQ(picker_->GetShownText(), "01/01/2025");
    EXPECT_TRUE(ax::client::ShownInputRefusal().startsWith(QStringLiteral("Due takes a date, such as ")))
        << ax::client::ShownInputRefusal().toStdString();
    // For the ten characters of MM/dd/yyyy the limit is 28. The paste of 200 digits is refused as
    // a whole, not cut to fit.
    QApplication::clipboard()->setText(QString(200, QLatin1Char('1')));
    picker_->setFocus();
    picker_->selectAll();
    QTest::keyClick(picker_, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(picker_->GetShownText(), "01/01/2025");
}

// A middle click pastes the selection where the platform has one (X11): onto
// "<not set>" a date takes its place as typing does; a text that no date can
// become is refused whole and the field says what it takes.
TEST_F(TypedDateTest, AMiddleClickPastesTheSelectionInPlaceOfNotSet) {
    QClipboard* clipboard = QApplication::clipboard();
    if (!clipboard->supportsSelection())
        GTEST_SKIP() << "no selection on this platform (run under Xvfb with QT_QPA_PLATFORM=xcb)";
    // The click has to go to the inner line edit, because that is the object whose mouse events
    // the picker filters.
    auto* edit = picker_->findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    const struct {
        const char* selected;
        const char* shown;
        CNVDate read;
    } cases[] = {{"03/04/2026", "03/04/2026", CNVDate(2026, 3, 4)}, {"soon", "<not set>", CNVDate()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.selected);
        // Puts the field back to "<not set>" for each case, as the special handling applies to
        // that text alone.
        picker_->ShowNotSet();
        clipboard->setText(QString::fromLatin1(c.selected), QClipboard::Selection);
        QTest::mouseClick(edit, Qt::MiddleButton, {}, edit->rect().center());
        EXPECT_EQ(picker_->GetShownText(), c.shown);
        // Leaving the field makes a pasted date the value before it is read.
        other_->setFocus();
        CNVDate read;
        picker_->GetDate(read);
        EXPECT_EQ(read.IsSet(), c.read.IsSet());
        if (c.read.IsSet()) EXPECT_EQ(read.Compare(c.read, true), 0);
        if (!c.read.IsSet())
            EXPECT_TRUE(ax::client::ShownInputRefusal().startsWith(QStringLiteral("This field takes a date, such as ")));
    }
}

// The label whose buddy the field is names it in the refusal, without its
// shortcut mark and colon.
TEST_F(TypedDateTest, TheRefusalNamesTheFieldByItsLabel) {
    // The mark stands inside the label's text and the colon at its end, so the expected name shows
    // that both are taken out.
    auto* label = new QLabel(QStringLiteral("Need &by date:"), &window_);
    label->setBuddy(picker_);
    picker_->ShowNotSet();
    // MM/dd/yyyy shows no letters, so a single q is enough to be refused and bring up the tip.
    TypeAndLeave("q");
    EXPECT_TRUE(ax::client::ShownInputRefusal().startsWith(QStringLiteral("Need by date takes a date, such as ")))
        << ax::client::ShownInputRefusal().toStdString();
}

TEST_F(TypedDateTest, TheCalendarOfAFieldWithoutAValueOpensAtThisMonth) {
    // The calendar opens from the arrow at the field's right end.
    const QPoint arrow(picker_->width() - 6, picker_->height() / 2);
    // The value behind "<not set>" lies in the year 1601, so this month on the page shows that the
    // picker turned it there itself.
    picker_->ShowNotSet();
    QTest::mouseClick(picker_, Qt::LeftButton, {}, arrow);
    QCalendarWidget* calendar = picker_->calendarWidget();
    ASSERT_TRUE(calendar->isVisible());
    const QDate today = QDate::currentDate();
    EXPECT_EQ(calendar->yearShown(), today.year());
    EXPECT_EQ(calendar->monthShown(), today.month());
    // Closed again, so that the second click opens the calendar anew and its showing is handled
    // once more.
    calendar->window()->hide();
    // A field with a value opens at its month.
    picker_->SetDate(CNVDate(2020, 4, 10));
    QTest::mouseClick(picker_, Qt::LeftButton, {}, arrow);
    // With a value the picker leaves the page alone, and the calendar opens at the month of the
    // held date.
    EXPECT_EQ(calendar->yearShown(), 2020);
    EXPECT_EQ(calendar->monthShown(), 4);
    calendar->window()->hide();
}

}  // namespace
