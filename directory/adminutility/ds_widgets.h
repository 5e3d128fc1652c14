// Small widget helpers of the directory admin program's dialogs: list rows
// that point at their record and can be painted grey, a multi-line edit with
// a length limit, a line-edit validator by character class (number fields
// are the client's number boxes), widening a widget to its text and a
// scoped override cursor; the
// read-only displays that look like labels come from the shared framework.
// The GUI thread only.
#pragma once

#include <cstdint>
#include <string>

#include <QColor>
#include <QPlainTextEdit>
#include <QTreeWidgetItem>
#include <QValidator>

#include "client/shell/framework/read_only_display.h"

class QLineEdit;
class QWidget;

// A row of the program's list views.
class CNVListViewItem : public QTreeWidgetItem {
public:
    // Up to eight column texts, in column order.
    CNVListViewItem(QTreeWidget* view, const QStringList& texts = {});

    void SetItemData(void* data) { m_itemData = data; }
    void* GetItemData() const { return m_itemData; }
    // A greyed row paints its text grey (the users window's inactive users).
    void SetGreyed(bool greyed);
    bool IsGreyed() const { return m_greyed; }
    QVariant data(int column, int role) const override;

private:
    void* m_itemData = nullptr;
    bool m_greyed = false;
};

// A plain multi-line edit that refuses input beyond a maximum length with
// the warning sound; Tab moves the focus on.
class CNVTextEdit : public QPlainTextEdit {
public:
    explicit CNVTextEdit(QWidget* parent = nullptr);
    // -1: no limit.
    void SetMaxLength(int32_t maximum) { m_maxLength = maximum; }
    int32_t MaxLength() const { return m_maxLength; }
    // Whether text of that length fits, counting a selection it would replace.
    bool CanInsert(const QString& text) const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // Pasting and dropping.
    void insertFromMimeData(const QMimeData* source) override;

private:
    int32_t m_maxLength = -1;
};

// Refuses a text longer than the maximum or holding a character outside the
// class: 1 letters and digits, 2 digits, 3 letters (ASCII only), 4 anything
// but the forbidden characters, any other value anything.
class CNVLineEditValidator : public QValidator {
public:
    enum CharacterClass : int32_t { kLettersAndDigits = 1, kDigits = 2, kLetters = 3, kNotForbidden = 4 };
    CNVLineEditValidator(QObject* parent, int32_t characterClass, int32_t maxLength, const char* name = nullptr);
    State validate(QString& text, int& position) const override;
    void fixup(QString&) const override {}
    void SetInvalidCharacters(const QString& characters) { m_forbidden = characters; }

private:
    int32_t m_class;
    int32_t m_maxLength;
    QString m_forbidden;
};

// Widens a line edit or a combo box so that its text fits (a combo box:
// every item's text with allItems), never beyond the desktop's width.
void FitWidgetWidth(QWidget* widget, bool allItems);

// Installs override cursors and takes each one off again when it ends.
class CNVChangeCursor {
public:
    CNVChangeCursor() = default;
    explicit CNVChangeCursor(Qt::CursorShape shape) { Set(shape); }
    ~CNVChangeCursor();
    CNVChangeCursor(const CNVChangeCursor&) = delete;
    CNVChangeCursor& operator=(const CNVChangeCursor&) = delete;
    void Set(Qt::CursorShape shape);

private:
    int32_t m_count = 0;
};

