#include "client/shell/controls/ax_edit.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMenu>
#include <QTest>

#include <memory>

namespace {

TEST(CAXEditTest, NumberCheckTable) {
    struct Case {
        const char* text;
        int32_t kind;
        bool signs;
        bool passes;
    };
    const Case cases[] = {
        // integers
        {"-12", CAXEdit::kInteger, true, true},
        {"+7", CAXEdit::kInteger, true, true},
        {"1-2", CAXEdit::kInteger, true, false},
        {"--1", CAXEdit::kInteger, true, false},
        {"-1", CAXEdit::kInteger, false, false},
        {"12", CAXEdit::kInteger, false, true},
        {"1.5", CAXEdit::kInteger, true, false},
        {"1e5", CAXEdit::kInteger, true, false},
        {"12a", CAXEdit::kInteger, false, false},
        {"", CAXEdit::kInteger, false, true},
        {"  42 ", CAXEdit::kInteger, false, true},
        // decimals
        {"1.5e-3", CAXEdit::kDecimal, true, true},
        {"-1.5e+3", CAXEdit::kDecimal, true, true},
        {"5e3", CAXEdit::kDecimal, true, true},
        {"e5", CAXEdit::kDecimal, true, false},
        {"1e5.2", CAXEdit::kDecimal, true, false},
        {"1..2", CAXEdit::kDecimal, true, false},
        {"1.2.3", CAXEdit::kDecimal, true, false},
        {"-1e-5-", CAXEdit::kDecimal, true, false},
        {"1.5e-3", CAXEdit::kDecimal, false, false},
        {" 1.25 ", CAXEdit::kDecimal, false, true},
        {"1e5e6", CAXEdit::kDecimal, true, false},
        {"1-5", CAXEdit::kDecimal, true, false},
        {"-.5", CAXEdit::kDecimal, true, true},
        {".e5", CAXEdit::kDecimal, true, true},  // the letter follows the "."
        // any text
        {"anything at all", CAXEdit::kAnyText, false, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CAXEdit::IsValidNumberText(c.text, c.kind, c.signs), c.passes)
            << "\"" << c.text << "\" kind " << c.kind << (c.signs ? " with signs" : "");
}

class CAXEditWidgetTest : public ::testing::Test {
protected:
    void SetUp() override { edit_.show(); }
    void Paste(const QString& text) {
        QApplication::clipboard()->setText(text);
        QTest::keyClick(&edit_, Qt::Key_V, Qt::ControlModifier);
    }
    CAXEdit edit_;
};

TEST_F(CAXEditWidgetTest, TypingKeepsOnlyCharactersThatLeaveANumber) {
    edit_.SetInputKind(CAXEdit::kInteger, true, true);
    QTest::keyClicks(&edit_, "-1x2");
    EXPECT_EQ(edit_.text(), QStringLiteral("-12"));
    // A digit typed over a selection that holds the only sign is accepted.
    edit_.setSelection(0, 1);
    QTest::keyClicks(&edit_, "5");
    EXPECT_EQ(edit_.text(), QStringLiteral("512"));
    // A sign typed inside is refused; backspace is never filtered.
    edit_.setCursorPosition(1);
    QTest::keyClicks(&edit_, "-");
    EXPECT_EQ(edit_.text(), QStringLiteral("512"));
    QTest::keyClick(&edit_, Qt::Key_Backspace);
    EXPECT_EQ(edit_.text(), QStringLiteral("12"));
}

TEST_F(CAXEditWidgetTest, BackspaceMayLeaveAnUnfinishedNumber) {
    edit_.SetInputKind(CAXEdit::kDecimal, true, true);
    QTest::keyClicks(&edit_, "5e3");
    EXPECT_EQ(edit_.text(), QStringLiteral("5e3"));
    edit_.setCursorPosition(1);
    QTest::keyClick(&edit_, Qt::Key_Backspace);
    EXPECT_EQ(edit_.text(), QStringLiteral("e3"));
}

TEST_F(CAXEditWidgetTest, PasteTakesOnlyWhatLeavesANumber) {
    edit_.SetInputKind(CAXEdit::kInteger, false, true);
    Paste(QStringLiteral("12a"));
    EXPECT_EQ(edit_.text(), QString());
    Paste(QStringLiteral("12"));
    EXPECT_EQ(edit_.text(), QStringLiteral("12"));
    // The context menu's Paste goes through the same filter.
    QApplication::clipboard()->setText(QStringLiteral("x"));
    std::unique_ptr<QMenu> menu(edit_.CreateContextMenu());
    QAction* paste = CAXEdit::FindPasteAction(menu.get());
    ASSERT_NE(paste, nullptr);
    paste->trigger();
    EXPECT_EQ(edit_.text(), QStringLiteral("12"));
    QApplication::clipboard()->setText(QStringLiteral("3"));
    paste->trigger();
    EXPECT_EQ(edit_.text(), QStringLiteral("123"));
}

TEST_F(CAXEditWidgetTest, AnyTextEditTakesEverything) {
    QTest::keyClicks(&edit_, "a-1.x");
    Paste(QStringLiteral("yz"));
    EXPECT_EQ(edit_.text(), QStringLiteral("a-1.xyz"));
}

TEST_F(CAXEditWidgetTest, SetInputKindKeepsAValidNumberAndEmptiesLetters) {
    struct Case {
        const char* text;
        int32_t kind;
        bool clear;
        const char* after;
    };
    const Case cases[] = {
        {"123", CAXEdit::kInteger, false, "123"},
        {"abc", CAXEdit::kInteger, false, ""},
        {"123", CAXEdit::kInteger, true, ""},
        {"1.5", CAXEdit::kDecimal, false, "1.5"},
        {"1.5", CAXEdit::kInteger, false, ""},
        {"abc", CAXEdit::kAnyText, false, "abc"},
    };
    for (const Case& c : cases) {
        edit_.SetInputKind(CAXEdit::kAnyText, false, false);
        edit_.setText(QString::fromLatin1(c.text));
        edit_.SetInputKind(c.kind, false, c.clear);
        EXPECT_EQ(edit_.text(), QString::fromLatin1(c.after)) << c.text << " kind " << c.kind;
    }
}

}  // namespace
