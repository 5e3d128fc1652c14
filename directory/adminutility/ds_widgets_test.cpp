// The admin program's small widget helpers and the log filter: validators
// by character class, the length-limited text edit, read-only
// displays, greyed rows, and which log entries a filter shows in which order.
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "client/shell/document/client_test_fixture.h"
#include "directory/adminutility/ds_log_filter.h"
#include "directory/adminutility/ds_widgets.h"
#include "messages/directory/ds_records.h"

namespace {

// validate() takes its arguments by reference and may change them, so each call gets its own
// copies. Latin-1 decoding turns the byte \xe9 into one accented letter.
QValidator::State ValidatorStateOf(const QValidator& validator, const char* text) {
    QString value = QString::fromLatin1(text);
    int position = 0;
    return validator.validate(value, position);
}

// Each refusal has a single cause: "123" breaks only the length of 2, "1a" only the class, "a/b"
// only the forbidden set and "abcde" only the length of 4. The letters validator has -1 and so no
// length limit.
TEST(AdminValidatorsTest, CharacterClassesAndLengths) {
    CNVLineEditValidator digits(nullptr, CNVLineEditValidator::kDigits, 2);
    CNVLineEditValidator letters(nullptr, CNVLineEditValidator::kLetters, -1);
    CNVLineEditValidator forbidding(nullptr, CNVLineEditValidator::kNotForbidden, 4);
    forbidding.SetInvalidCharacters(QStringLiteral("/\\"));
    struct Case {
        const QValidator* validator;
        const char* text;
        bool acceptable;
    } cases[] = {
        {&digits, "", true},       {&digits, "7", true},         {&digits, "32", true},
        {&digits, "123", false},   {&digits, "1a", false},       {&letters, "Abc", true},
        {&letters, "\xe9t\xe9", false},  // accented letters are not ASCII letters
        {&forbidding, "a b", true}, {&forbidding, "a/b", false}, {&forbidding, "abcde", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ValidatorStateOf(*c.validator, c.text) == QValidator::Acceptable, c.acceptable) << c.text;
}

class AdminTextEditTest : public ax::testing::ClientTest {};

// Checks the arithmetic of CanInsert first, then sends a paste and key presses through the real
// event path of a full edit.
TEST_F(AdminTextEditTest, ALimitedEditRefusesWhatDoesNotFitWithTheWarningSound) {
    CNVTextEdit edit;
    edit.SetMaxLength(255);
    edit.setPlainText(QString(250, QLatin1Char('a')));
    // 250 + 5 is exactly the limit of 255; one character more is refused.
    EXPECT_TRUE(edit.CanInsert(QString(5, QLatin1Char('b'))));
    EXPECT_FALSE(edit.CanInsert(QString(6, QLatin1Char('b'))));
    QTextCursor cursor = edit.textCursor();
    cursor.setPosition(0);
    // Keeping the anchor at 0 selects the first 10 characters, so 250 + 15 - 10 comes to 255
    // again.
    cursor.setPosition(10, QTextCursor::KeepAnchor);
    edit.setTextCursor(cursor);
    EXPECT_TRUE(edit.CanInsert(QString(15, QLatin1Char('b')))) << "the selection is replaced";

    edit.setPlainText(QString(255, QLatin1Char('a')));
    // Leaves no selection, which would make room for the input that has to be refused.
    edit.moveCursor(QTextCursor::End);
    QApplication::clipboard()->setText(QStringLiteral("more"));
    // Pasting reaches insertFromMimeData; "more" would bring the text to 259 characters.
    edit.paste();
    for (int key : {Qt::Key_X, Qt::Key_Return}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, key == Qt::Key_X ? QStringLiteral("x") : QStringLiteral("\r"));
        QApplication::sendEvent(&edit, &press);
    }
    EXPECT_EQ(edit.toPlainText().size(), 255);
    // One warning each for the paste, the letter and Return.
    EXPECT_EQ(services_->warnings, 3);
    // Deleting still works in a full edit.
    QKeyEvent backspace(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
    // The event carries no text and is not a break or a Tab, so the limit is not consulted.
    QApplication::sendEvent(&edit, &backspace);
    EXPECT_EQ(edit.toPlainText().size(), 254);
}

TEST_F(AdminTextEditTest, ReadOnlyDisplaysAndGreyedRows) {
    QLineEdit clickable, unchanged;
    // Gives the second edit a policy other than click focus, so that the check below shows the
    // false argument leaves it alone.
    unchanged.setFocusPolicy(Qt::StrongFocus);
    MakeReadOnlyDisplay(&clickable, Qt::yellow, true);
    MakeReadOnlyDisplay(&unchanged, Qt::yellow, false);
    EXPECT_TRUE(clickable.isReadOnly());
    EXPECT_EQ(clickable.focusPolicy(), Qt::ClickFocus);
    EXPECT_EQ(unchanged.focusPolicy(), Qt::StrongFocus);
    // Reads the colour group used when the window is not active; the display has to be yellow
    // there too.
    EXPECT_EQ(clickable.palette().color(QPalette::Inactive, QPalette::Base), QColor(Qt::yellow));

    QTreeWidget view;
    // The view owns the row and deletes it, so the test must not.
    auto* row = new CNVListViewItem(&view, {QStringLiteral("a"), QStringLiteral("b")});
    row->SetGreyed(true);
    EXPECT_EQ(row->data(1, Qt::ForegroundRole).value<QColor>(), QColor(Qt::gray));
    row->SetGreyed(false);
    // An invalid value means the row stores no colour of its own and the view's normal text colour
    // applies.
    EXPECT_FALSE(row->data(1, Qt::ForegroundRole).isValid());
}

// A log of one entry per kind 0..6, each a second later than the one before.
class AdminLogFilterTest : public ::testing::Test {
protected:
    // Seconds run down from 6 for kind 0 to 0 for kind 6, so date order is the reverse of the
    // order of appending. Even kinds have empty messages, kind 1 has "beta", and kinds 3 and 5
    // share "Alpha" to give the message sort a tie.
    void SetUp() override {
        for (int16_t kind = 0; kind <= 6; ++kind) {
            auto entry = std::make_unique<CDSLogMessage>();
            entry->m_recordId = 10 + kind;
            entry->m_kind = kind;
            entry->m_date.Set(2026, 1, 1, 10, 0, static_cast<int16_t>(6 - kind));
            entry->m_message.Assign(kind % 2 == 0 ? "" : kind == 1 ? "beta" : "Alpha");
            log_.Append(std::move(entry));
        }
    }
    std::vector<int> Kinds(const CDSLogMessageFilteredList& list) const {
        std::vector<int> kinds;
        // The filtered list counts from 1, so the last valid index is GetCount() itself.
        for (int32_t i = 1; i <= list.GetCount(); ++i) kinds.push_back(list.GetAt(i)->m_kind);
        return kinds;
    }
    CDSLogMessageList log_;
};

// A lower kind number is more severe, and the chosen kind itself passes under each modifier. Kind
// 5 with kMoreSevere thus drops only 6, while kind 1 with kLessSevere drops only 0.
TEST_F(AdminLogFilterTest, KindsPassByModifierAndComeInDateOrder) {
    struct Case {
        int32_t kind;
        int32_t modifier;
        std::vector<int> kinds;
    } cases[] = {
        // Ascending date: the later kinds have the earlier dates.
        {5, CDSLogMessageFilteredList::kMoreSevere, {5, 4, 3, 2, 1, 0}},
        {1, CDSLogMessageFilteredList::kLessSevere, {6, 5, 4, 3, 2, 1}},
        {3, CDSLogMessageFilteredList::kOnly, {3}},
        {1, CDSLogMessageFilteredList::kMoreSevere, {1, 0}},
    };
    for (const Case& c : cases) {
        // A new list for each case keeps one filter's entries out of the next; the sort is set
        // before the list is filled.
        CDSLogMessageFilteredList list;
        list.SetSort(CDSLogMessageFilteredList::kSortDate, true);
        list.Fill(log_, c.kind, c.modifier);
        EXPECT_EQ(Kinds(list), c.kinds) << c.kind << "/" << c.modifier;
    }
}

TEST_F(AdminLogFilterTest, MessagesSortIgnoringCaseAndAnotherDirectionReverses) {
    CDSLogMessageFilteredList list;
    list.SetSort(CDSLogMessageFilteredList::kSortMessage, true);
    // Kind 6 with kMoreSevere lets all seven entries through, so only the sort decides the result.
    list.Fill(log_, 6, CDSLogMessageFilteredList::kMoreSevere);
    // Empty messages first (then by record id), "Alpha" (3, 5) before "beta" (1).
    EXPECT_EQ(Kinds(list), (std::vector<int>{0, 2, 4, 6, 3, 5, 1}));
    // Sorts the filled list again without another Fill. Ties turn round as well: 3, 5 becomes 5,
    // 3.
    list.SetSort(CDSLogMessageFilteredList::kSortMessage, false);
    EXPECT_EQ(Kinds(list), (std::vector<int>{1, 5, 3, 6, 4, 2, 0}));
}

}  // namespace
