#include "client/shell/controls/ax_edit.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFormLayout>
#include <QLabel>
#include <QTabWidget>
#include <QTest>
#include <QVBoxLayout>

#include "client/shell/controls/basic_controls.h"
#include "client/shell/controls/date_time_ctrl.h"
#include "client/shell/controls/number_box.h"
#include "testing/qt/recording_services.h"

namespace {

using ax::client::NumberFault;
using ax::client::NumberReading;
using ax::client::NumberRule;
using ax::client::ReadNumberText;

// The one rule over the inputs that go wrong most: what each kind of box
// stores, or why it refuses.
TEST(NumberBoxTest, ReadsEveryTextWholeOrSaysWhy) {
    const NumberRule whole = NumberRule::Whole();
    const NumberRule port = NumberRule::Whole(1, 65535).Required();
    const NumberRule decimal = NumberRule::Decimal().KeepingDigits(15);
    const NumberRule hours = NumberRule::Decimal(0, 1e9);
    struct Case {
        const char* typed;
        const NumberRule* rule;
        NumberFault fault;
        const char* stored;  // the normal text when it reads
    };
    const Case cases[] = {
        {"1,5", &whole, NumberFault::kNotANumber, ""},
        {"1,5", &decimal, NumberFault::kNotANumber, ""},
        {"1.5", &whole, NumberFault::kNotANumber, ""},
        {"1.5", &decimal, NumberFault::kNone, "1.5"},
        {"1.50", &decimal, NumberFault::kNone, "1.5"},
        {"-0", &whole, NumberFault::kNone, "0"},
        {"-0", &decimal, NumberFault::kNone, "0"},
        {"-0", &port, NumberFault::kOutOfRange, ""},
        {"+7", &whole, NumberFault::kNone, "7"},
        {"007", &whole, NumberFault::kNone, "7"},
        {"1e3", &whole, NumberFault::kNotANumber, ""},
        {"1e3", &decimal, NumberFault::kNone, "1000"},
        {"1e3", &hours, NumberFault::kNone, "1000"},
        {"1e400", &decimal, NumberFault::kOutOfRange, ""},
        {"1e-400", &decimal, NumberFault::kOutOfRange, ""},
        {"  42 ", &whole, NumberFault::kNone, "42"},
        {"4 2", &whole, NumberFault::kNotANumber, ""},
        {"4 2", &decimal, NumberFault::kNotANumber, ""},
        {"2147483648", &whole, NumberFault::kOutOfRange, ""},
        {"2147483647", &whole, NumberFault::kNone, "2147483647"},
        {"-2147483648", &whole, NumberFault::kNone, "-2147483648"},
        {"-2147483649", &whole, NumberFault::kOutOfRange, ""},
        {"99999999999999999999999", &whole, NumberFault::kOutOfRange, ""},
        {"65536", &port, NumberFault::kOutOfRange, ""},
        {"", &whole, NumberFault::kNone, ""},
        {"   ", &decimal, NumberFault::kNone, ""},
        {"", &port, NumberFault::kEmpty, ""},
        {"-1", &hours, NumberFault::kOutOfRange, ""},
        {"1234567890123456", &decimal, NumberFault::kTooManyDigits, ""},
        {"123456789012345", &decimal, NumberFault::kNone, "123456789012345"},
        {"0.000000000000001", &decimal, NumberFault::kNone, "0.000000000000001"},
        {"inf", &decimal, NumberFault::kNotANumber, ""},
        {"nan", &decimal, NumberFault::kNotANumber, ""},
        {"0x10", &whole, NumberFault::kNotANumber, ""},
        {".5", &decimal, NumberFault::kNone, "0.5"},
        {"5.", &decimal, NumberFault::kNone, "5"},
        {".", &decimal, NumberFault::kNotANumber, ""},
        {"12a", &whole, NumberFault::kNotANumber, ""},
    };
    for (const Case& c : cases) {
        const NumberReading reading = ReadNumberText(c.typed, *c.rule);
        EXPECT_EQ(reading.fault, c.fault) << "\"" << c.typed << "\"";
        EXPECT_EQ(reading.normal, c.stored) << "\"" << c.typed << "\"";
    }
    // A text that stands for no value reads as an empty box.
    const NumberRule perPage = NumberRule::Whole(1, 999).WithNoValueText("<not set>");
    EXPECT_TRUE(ReadNumberText("<not set>", perPage).empty);
    EXPECT_EQ(ReadNumberText("1000", perPage).fault, NumberFault::kOutOfRange);
}

// The reason is the right one: a number beyond the range is out of range,
// never "not a whole number".
TEST(NumberBoxTest, TheTextsNameTheFieldAndTheReason) {
    const NumberRule whole = NumberRule::Whole();
    EXPECT_EQ(ax::client::NumberRuleText("Count", whole, NumberFault::kNotANumber),
              "Count takes a whole number, such as 42.");
    EXPECT_EQ(ax::client::NumberRuleText("Count", whole, NumberFault::kOutOfRange),
              "Count takes a whole number from -2147483648 to 2147483647.");
    EXPECT_EQ(ax::client::NumberRefusalText("Count", "2147483648", whole, NumberFault::kOutOfRange),
              "2147483648 is out of range. Count takes a whole number from -2147483648 to 2147483647.");
    EXPECT_EQ(ax::client::NumberRefusalText("Count", " 1.5 ", whole, NumberFault::kNotANumber),
              "\"1.5\" is not a whole number. Count takes a whole number, such as 42.");
    const NumberRule hours = NumberRule::Decimal(0, 1e9);
    EXPECT_EQ(ax::client::NumberRefusalText("Effort", "1,5", hours, NumberFault::kNotANumber),
              "\"1,5\" is not a number. Effort takes a number from 0 to 1000000000.");
    const NumberRule cost = NumberRule::Decimal().KeepingDigits(15);
    EXPECT_EQ(ax::client::NumberRuleText("Cost", cost, NumberFault::kNotANumber),
              "Cost takes a number of at most 15 digits, such as 12.5.");
    EXPECT_EQ(ax::client::NumberRefusalText("Port", "", NumberRule::Whole(1, 65535).Required(), NumberFault::kEmpty),
              "Port is empty. Port takes a whole number from 1 to 65535.");
}

// A number edit on a window of its own, named by its label.
class NumberEditTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto* form = new QFormLayout(&window_);
        edit_ = new CAXEdit(&window_);
        form->addRow(QStringLiteral("&Count:"), edit_);
        window_.show();
        window_.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window_));
        edit_->setFocus();
    }
    void Paste(const QString& text) {
        QApplication::clipboard()->setText(text);
        QTest::keyClick(edit_, Qt::Key_V, Qt::ControlModifier);
    }

    ax::testing::RecordingServices services_;
    QWidget window_;
    CAXEdit* edit_ = nullptr;
};

// Every key stays where it was typed; what cannot become a number of the
// box says so at once, with the reason, and goes once the text reads.
TEST_F(NumberEditTest, NothingTypedIsDroppedAndTheTipSaysWhy) {
    // A size limit the edit had as a text field cuts no number short.
    edit_->setMaxLength(9);
    edit_->SetInputKind(CAXEdit::kInteger, true, true);
    QTest::keyClicks(edit_, "1,5");
    EXPECT_EQ(edit_->text(), QStringLiteral("1,5"));
    EXPECT_EQ(ax::client::ShownInputRefusal().toStdString(), "Count takes a whole number, such as 42.");
    edit_->clear();
    QTest::keyClicks(edit_, "2147483648");
    EXPECT_EQ(edit_->text(), QStringLiteral("2147483648"));
    EXPECT_EQ(ax::client::ShownInputRefusal().toStdString(),
              "Count takes a whole number from -2147483648 to 2147483647.");
    QTest::keyClick(edit_, Qt::Key_Backspace);
    EXPECT_TRUE(ax::client::ShownInputRefusal().isEmpty()) << "214748364 reads again";
    // A start of a number ("-") says nothing yet.
    edit_->clear();
    QTest::keyClicks(edit_, "-");
    EXPECT_TRUE(ax::client::ShownInputRefusal().isEmpty());
    // A paste is kept whole, and told about the same way.
    edit_->clear();
    Paste(QStringLiteral("12a"));
    EXPECT_EQ(edit_->text(), QStringLiteral("12a"));
    EXPECT_FALSE(ax::client::ShownInputRefusal().isEmpty());
}

// What does not read is refused when it would be taken, naming the field,
// with the text kept and selected for the next keys.
TEST_F(NumberEditTest, CheckTypedTextRefusesNamingTheFieldAndKeepsTheText) {
    edit_->SetNumberRule(NumberRule::Whole(1, 65535).Required());
    QTest::keyClicks(edit_, "70000");
    EXPECT_FALSE(edit_->CheckTypedText());
    ASSERT_EQ(services_.boxes.size(), 1u);
    EXPECT_EQ(services_.boxes[0].text, "70000 is out of range. Count takes a whole number from 1 to 65535.");
    EXPECT_EQ(edit_->text(), QStringLiteral("70000"));
    EXPECT_EQ(edit_->selectedText(), QStringLiteral("70000"));
    EXPECT_TRUE(edit_->hasFocus());
    QTest::keyClicks(edit_, "8080");
    EXPECT_TRUE(edit_->CheckTypedText());
    EXPECT_EQ(edit_->ReadNumber().whole, 8080);
    EXPECT_EQ(services_.boxes.size(), 1u);
}

// The kind set on a text that does not read under it empties the box (a
// kind switch shows another field); one that reads stays.
TEST_F(NumberEditTest, SetInputKindKeepsAValidNumberAndEmptiesTheRest) {
    struct Case {
        const char* text;
        int32_t kind;
        bool clear;
        const char* after;
    };
    const Case cases[] = {
        {"123", CAXEdit::kInteger, false, "123"},   {"abc", CAXEdit::kInteger, false, ""},
        {"123", CAXEdit::kInteger, true, ""},       {"1.5", CAXEdit::kDecimal, false, "1.5"},
        {"1.5", CAXEdit::kInteger, false, ""},      {"abc", CAXEdit::kAnyText, false, "abc"},
    };
    for (const Case& c : cases) {
        edit_->SetInputKind(CAXEdit::kAnyText, false, false);
        edit_->setText(QString::fromLatin1(c.text));
        edit_->SetInputKind(c.kind, false, c.clear);
        EXPECT_EQ(edit_->text(), QString::fromLatin1(c.after)) << c.text << " kind " << c.kind;
    }
}

// The check of a window finds the field that does not read on a page behind
// another tab, brings that page forward and names the field; fields hidden,
// disabled or read only are left alone.
TEST(TypedFieldsTest, TheFirstUnreadableFieldComesForwardAndSaysWhy) {
    ax::testing::RecordingServices services;
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* tabs = new QTabWidget(&window);
    layout->addWidget(tabs);
    auto* first = new QWidget();
    auto* second = new QWidget();
    tabs->addTab(first, QStringLiteral("First"));
    tabs->addTab(second, QStringLiteral("Second"));
    auto* hidden = new CAXEdit(first);
    hidden->SetInputKind(CAXEdit::kInteger, true, true);
    hidden->setText(QStringLiteral("x"));
    hidden->hide();
    auto* readOnly = new CAXEdit(first);
    readOnly->SetInputKind(CAXEdit::kInteger, true, true);
    readOnly->setText(QStringLiteral("y"));
    readOnly->setReadOnly(true);
    auto* form = new QFormLayout(second);
    auto* spin = new CAXSpinButtonCtrl(second);
    spin->setRange(0, 99);
    form->addRow(QStringLiteral("Expires in:"), spin);
    auto* due = new CNVDateTimeCtrl(second);
    due->SetPictures("MM/dd/yyyy", "HH:mm:ss");
    due->SetFormatMode(CNVDateTimeCtrl::kDate);
    form->addRow(QStringLiteral("Due:"), due);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_TRUE(ax::client::CheckTypedFields(&window));

    tabs->setCurrentWidget(second);
    spin->setFocus();
    spin->selectAll();
    QTest::keyClicks(spin, "100");
    EXPECT_EQ(spin->text(), QStringLiteral("100")) << "the third digit stays";
    EXPECT_EQ(ax::client::ShownInputRefusal().toStdString(), "Expires in takes a whole number from 0 to 99.");
    tabs->setCurrentWidget(first);
    EXPECT_EQ(spin->text(), QStringLiteral("100")) << "a page switched away keeps it";
    EXPECT_FALSE(ax::client::CheckTypedFields(&window));
    EXPECT_EQ(tabs->currentWidget(), second);
    ASSERT_EQ(services.boxes.size(), 1u);
    EXPECT_EQ(services.boxes[0].text, "100 is out of range. Expires in takes a whole number from 0 to 99.");
    // Leaving the spin box keeps the text; the value is the last one that read.
    due->setFocus();
    EXPECT_EQ(spin->text(), QStringLiteral("100"));
    EXPECT_EQ(spin->value(), 10);

    spin->setValue(7);
    due->setFocus();
    QTest::keyClick(due, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(due, "10");
    EXPECT_FALSE(ax::client::CheckTypedFields(&window));
    ASSERT_EQ(services.boxes.size(), 2u);
    EXPECT_EQ(services.boxes[1].text.rfind("\"10\" is not a date. Due takes a date, such as ", 0), 0u)
        << services.boxes[1].text;
}

}  // namespace
