// The bulk field change sheet: one set of changes for every selected defect,
// collected page by page ("General", "Reported By", the steps to reproduce,
// the computer configuration, the defect actions and the custom fields) into
// the sheet's CBulkFieldChange, which the caller sends (request 201) after
// OK. Every list starts at "<Do not change>" (-1), followed by the not-set
// entry (0) and the values; a date left not set and an empty text change
// nothing. A page's controls are made ready the first time it is shown, and
// only pages that were shown store their values on OK.
//
// CBulkChangeMessages shows the server's warnings and errors of a bulk
// change (and, with its own title and file name, those of an XML import):
// resizable from its opening size up, savable as a text file.
// User-interface thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <QDialog>
#include <QWidget>

#include "client/shell/framework/help_dialog.h"

class CAXDropdownData;
class CAXEdit;
class CAXDropdownDataMenu;
class CBulkFieldChange;
class CCustomFieldBulkChange;
class CDBDoc;
class CDefectEventBulkChange;
class CMultiBulkChange;
class CMultiUserComboBox;
class CNVDate;
class CNVDateTimeCtrl;
class CNVCustDateTimeCtrl;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class BulkChangeSheet;

// What every page shares: its sheet, its help topic, and the text controls
// of the pages that edit a text (the text, Prepend and Append, Replace and
// With, and the apply-to-all check box of the multi-record pages).
class BulkChangePageBase : public QWidget {
public:
    BulkChangePageBase(BulkChangeSheet* sheet, int templateId, const char* caption, const char* helpTopic);

    // The page's first showing: labels, then the initial values.
    void EnsureInitialized();
    bool WasShown() const { return initialized_; }
    // Replaces the term tokens of the text labels (the pages add their own).
    virtual void LocalizeLabels();
    // "Prepend" checked; the pages fill their lists. True.
    virtual bool InitControls();
    // Stores the controls into the sheet's change.
    virtual void ApplyChanges() = 0;

    const std::string& Caption() const { return caption_; }
    const std::string& HelpTopic() const { return helpTopic_; }

protected:
    // The text controls in a group under the label; multiLine: a text box.
    void BuildTextControls(QWidget* parent, const char* label, int textId, int prependId, int appendId,
                           int replaceId, int withId, bool multiLine);
    // The apply-to-all check box of a multi-record page.
    QCheckBox* BuildApplyToAll(QWidget* parent, int id, const char* text);
    // A labelled combo, filled from the data with "<Do not change>" selected.
    CAXDropdownDataMenu* AddCombo(QWidget* parent, int id, const char* label);
    // A labelled date picker, not set.
    CNVDateTimeCtrl* AddDate(QWidget* parent, int id, const char* label);
    // The text controls into a multi-record change.
    void StoreTexts(CMultiBulkChange& change) const;
    std::string Terms(const char* text) const;
    CDBDoc* Document() const;
    // The list of a code with "<Do not change>", the not-set entry and the values.
    void FillList(CAXDropdownDataMenu* combo, int32_t listCode);
    void FillUsers(CAXDropdownDataMenu* combo);
    static int32_t Chosen(const QComboBox* combo);
    static void StoreDate(const CNVDateTimeCtrl* picker, CNVDate& date);

    BulkChangeSheet* sheet_;
    std::string caption_;
    std::string helpTopic_;
    bool initialized_ = false;
    QLabel* textLabel_ = nullptr;
    QLabel* replaceLabel_ = nullptr;
    QWidget* text_ = nullptr;
    QRadioButton* prepend_ = nullptr;
    QRadioButton* append_ = nullptr;
    QLineEdit* replace_ = nullptr;
    QLineEdit* with_ = nullptr;
    QCheckBox* applyToAll_ = nullptr;
    std::vector<std::pair<QLabel*, std::string>> labels_;
    std::vector<std::unique_ptr<CAXDropdownData>> lists_;

private:
    std::string TextValue() const;
};

class BulkChangeGeneralPage : public BulkChangePageBase {
public:
    explicit BulkChangeGeneralPage(BulkChangeSheet* sheet);
    void LocalizeLabels() override;
    bool InitControls() override;
    void ApplyChanges() override;

private:
    QGroupBox* group_;
    CAXDropdownDataMenu* type_;
    CAXDropdownDataMenu* product_;
    CAXDropdownDataMenu* enteredBy_;
    CAXDropdownDataMenu* disposition_;
    CAXDropdownDataMenu* priority_;
    CAXDropdownDataMenu* component_;
    CAXDropdownDataMenu* severity_;
    CNVDateTimeCtrl* dateEntered_;
};

class BulkChangeReportedByPage : public BulkChangePageBase {
public:
    explicit BulkChangeReportedByPage(BulkChangeSheet* sheet);
    bool InitControls() override;
    void ApplyChanges() override;

private:
    CAXDropdownDataMenu* foundBy_;
    CAXDropdownDataMenu* version_;
    CNVDateTimeCtrl* dateFound_;
};

class BulkChangeStepsToReproducePage : public BulkChangePageBase {
public:
    explicit BulkChangeStepsToReproducePage(BulkChangeSheet* sheet);
    bool InitControls() override;
    void ApplyChanges() override;

private:
    CAXDropdownDataMenu* reproduced_;
};

class BulkChangeComputerConfigPage : public BulkChangePageBase {
public:
    explicit BulkChangeComputerConfigPage(BulkChangeSheet* sheet);
    bool InitControls() override;
    void ApplyChanges() override;

private:
    CAXDropdownDataMenu* config_;
};

class BulkChangeDefectActionsPage : public BulkChangePageBase {
public:
    explicit BulkChangeDefectActionsPage(BulkChangeSheet* sheet);
    void LocalizeLabels() override;
    bool InitControls() override;
    void ApplyChanges() override;

    // Stores the shown event's controls, then shows the change of the event.
    void SelectEvent(int32_t eventId);
    void StoreEventChange(CDefectEventBulkChange& change);
    void LoadEventChange(const CDefectEventBulkChange& change);
    int32_t CurrentEvent() const { return current_; }

private:
    void ShowForEvent();
    void OnAssignChoice();

    int32_t current_ = 0;
    QComboBox* events_;
    QGroupBox* fields_;
    CAXDropdownDataMenu* by_;
    QLabel* byLabel_;
    CNVDateTimeCtrl* date_;
    QLabel* hoursLabel_;
    CAXEdit* hours_;
    QLabel* stateLabel_;
    QComboBox* state_;
    QLabel* versionLabel_;
    QComboBox* version_;
    QGroupBox* assigned_;
    QRadioButton* keepAssignees_;
    QRadioButton* assignUsers_;
    CMultiUserComboBox* assignees_;
    QLabel* customLabel_;
    QWidget* customPlace_;
};

class BulkChangeCustomFieldPage : public BulkChangePageBase {
public:
    explicit BulkChangeCustomFieldPage(BulkChangeSheet* sheet);
    void LocalizeLabels() override;
    bool InitControls() override;
    void ApplyChanges() override;

    void ShowField(int32_t fieldId);
    void StoreField(int32_t fieldId);
    int32_t CurrentField() const { return current_; }

private:
    int32_t current_ = 0;
    QComboBox* fieldsCombo_;
    QLabel* fieldsLabel_;
    QGroupBox* group_;
    QLabel* name_;
    CAXEdit* edit_;
    QComboBox* combo_;
    CNVDateTimeCtrl* date_;
    CNVCustDateTimeCtrl* dateTime_;
};

class BulkChangeSheet : public CHelpDialog {
public:
    explicit BulkChangeSheet(CDBDoc* document, QWidget* parent = nullptr);
    ~BulkChangeSheet() override;

    // Makes the six pages anew and runs the sheet: 1 OK, 2 Cancel.
    int DoModal();
    // OK: every page that was shown stores its controls, then the sheet closes.
    void OnOK();
    // The change the pages fill; the caller reads it after OK.
    CBulkFieldChange& GetChange() { return *change_; }
    CDBDoc* GetDocument() const { return document_; }
    QTabWidget* Tabs() const { return tabs_; }
    BulkChangePageBase* Page(int index) const;
    std::string HelpTopic() const override;

private:
    void DeletePages();

    CDBDoc* document_;
    std::unique_ptr<CBulkFieldChange> change_;
    QTabWidget* tabs_;
    std::vector<BulkChangePageBase*> pages_;
};

// "Bulk Change Warnings and Errors" (template 422) and its twin of the XML import.
class CBulkChangeMessages : public QDialog {
public:
    struct Kind {
        int templateId;
        const char* title;
        const char* saveTitle;
        const char* fileName;
        int textId;
        int saveId;
    };
    static const Kind kBulkChange;
    static const Kind kXmlImport;

    explicit CBulkChangeMessages(const std::string& text, const Kind& kind = kBulkChange,
                                 QWidget* parent = nullptr);

    int DoModal();
    // The save dialog, then the text written to the chosen file (created or
    // truncated); a file error says so. Nothing when the user cancels.
    void OnSaveAs();
    QSize MinimumSize() const { return minimum_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    std::string text_;
    const Kind& kind_;
    QPlainTextEdit* edit_;
    QPushButton* saveAs_;
    QPushButton* close_;
    QSize minimum_;
    QSize reference_;
    QPoint saveAsAt_;
    QPoint closeAt_;
    bool recorded_ = false;
};
