// Three small modal dialogs around the defect list: the find dialog (a text
// to look for in the summary, the description or all notes, optionally on
// top of the defect list's current filter), the go-to dialog (a defect
// number) and the renumber dialog (the first number of the renumbered
// defects). Captions and labels carry the project's terms. Each answers 1
// (OK) or 2 (Cancel); the number dialogs answer 3 without showing anything
// when there is no lookup. User-interface thread only.
#pragma once

#include <cstdint>
#include <string>

#include "client/shell/framework/help_dialog.h"

class CAXLookup;
class CDBDoc;
class QCheckBox;
class QComboBox;
class QLabel;
class CAXEdit;
class QLineEdit;
class QPushButton;

class CFindDefectDlg : public CHelpDialog {
public:
    static constexpr int kTemplate = 198;
    // The field codes of the field combo's entries.
    static constexpr int32_t kFieldSummary = 0;
    static constexpr int32_t kFieldDescription = 1;
    static constexpr int32_t kFieldNotes = 2;

    explicit CFindDefectDlg(CDBDoc* document, QWidget* parent = nullptr);

    // Sets up the controls from the members and runs the dialog; on OK the
    // members hold what the user chose.
    int DoModal();
    // The caption's terms, the search text selected, the check box enabled
    // when the filter is usable, the fields the user may see (summary,
    // description, all notes), the reason text.
    void InitDialog();
    // Find: with a field chosen, the field code and the texts into the
    // members and the dialog ends with OK; with none (every field hidden) it
    // stays open.
    void OnFind();

    std::string searchText;
    int32_t fieldCode = kFieldSummary;
    bool basedOnCurrentFilter = false;
    bool filterUsable = false;
    std::string reasonText;

private:
    CDBDoc* document_;
    QLineEdit* text_;
    QComboBox* fields_;
    QCheckBox* current_;
    QLabel* reason_;
};

// The base of the two number dialogs: one number box (number_box.h) whose
// number must lie between 1 and 2147483647.
class CDefectNumberDlg : public CHelpDialog {
public:
    static constexpr int kNotReady = 3;

    // 3 without a lookup; otherwise the modal result.
    int DoModalIfReady();
    // The box's number into the member; false after the box's message,
    // naming the field, when it is not a whole number from 1 to 2147483647.
    bool ReadNumber();

    uint32_t number = 0;

protected:
    CDefectNumberDlg(int templateId, const char* caption, const char* label, int editId, int labelId,
                     CAXLookup* lookup, QWidget* parent);
    void accept() override;

    CAXLookup* lookup_;
    CAXEdit* edit_;
    QLabel* label_;
};

class CGotoDefectNumberDlg : public CDefectNumberDlg {
public:
    static constexpr int kTemplate = 196;
    explicit CGotoDefectNumberDlg(CAXLookup* lookup, QWidget* parent = nullptr);
};

class CRenumberDefectsDlg : public CDefectNumberDlg {
public:
    static constexpr int kTemplate = 266;
    explicit CRenumberDefectsDlg(CAXLookup* lookup, QWidget* parent = nullptr);
};
