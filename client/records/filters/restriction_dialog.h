// The "Restriction" dialog of the filter record view: the user picks the
// field to restrict by, and the dialog shows the editor of the field's kind
// of restriction: an integer or decimal range, a text to contain, a text
// range, a list of items to tick, a date range or a choice between two
// states. On OK the editor builds a new restriction of the matching defect
// class, checks it and hands it back; invalid input keeps the dialog open
// with its message. The abstract forms (CFilterRestrictionDlg, CFilterSubView
// and one view per kind) hold the logic; the defect forms know the defect
// fields and make the defect restriction classes.
//
// Ownership: the dialog owns its working restriction (a copy of the one it
// was given, or the one OK built) until TakeRestriction hands it over.
// User-interface thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <QDialog>
#include <QWidget>

#include "client/shell/framework/help_dialog.h"

class CAdvDynamicArray;
class CAXEdit;
class CAXListboxData;
class CCheckableItemList;
class CDBDoc;
class CDefectFilter;
class CFieldRestriction;
class CFieldSecurityList;
class CNVDateTimeCtrl;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// The dialog's modes.
enum RestrictionDlgMode : int32_t {
    kRestrictionInsert = 0,
    kRestrictionEdit = 1,
    kRestrictionView = 2,
    kRestrictionAdd = 3,
};

// The base of every editor: the include (1018) and exclude (1633) radios.
class CFilterSubView : public QWidget {
public:
    CFilterSubView(int templateId, const char* includeText, const char* excludeText, QWidget* parent);

    // A new restriction of the editor's defect class, filled from the
    // controls (its code in *code; the object is kept even when invalid).
    virtual CFieldRestriction* CreateRestriction(int32_t* code);
    virtual void SetReadOnly(bool readOnly);
    virtual void Attach(CDBDoc* document, int32_t mode);
    // Empties and disables the inputs.
    virtual void Reset();
    // Shows the restriction's values (none: include and empty inputs); read-only in mode 2.
    virtual void Initialize(CDBDoc* document, int32_t mode, const CFieldRestriction* restriction);
    // Stores the controls into the restriction: its validation code.
    virtual int32_t FillRestriction(CFieldRestriction& restriction) = 0;

    // The message of a validation code (1-4 data invalid, 5 no item ticked, 6 unknown).
    static void ShowValidationError(int32_t code);
    static const char* ValidationText(int32_t code);

protected:
    // A new empty restriction of the defect class.
    virtual CFieldRestriction* NewRestriction() const = 0;
    QWidget* Body() const { return body_; }
    // Names input with id and puts it in the body's grid at (row, column),
    // with label (if any) in the column before it, as a text input of the
    // editor: SetReadOnly enables and disables it with the radios, Reset
    // empties and disables it.
    void AddTextInput(QLineEdit* input, int id, int row, int column, const char* label = nullptr);
    void SetExcludeFrom(const CFieldRestriction& restriction);
    uint8_t Exclude() const;

    CDBDoc* document_ = nullptr;
    int32_t mode_ = 2;
    QRadioButton* include_;
    QRadioButton* exclude_;
    QWidget* body_;
    std::vector<QLineEdit*> textInputs_;
};

// Template 212: From (1210) and to (1211): number boxes (number_box.h) of
// whole numbers from 0 up; an empty one is no bound.
class CFilterIntRangeView : public CFilterSubView {
public:
    explicit CFilterIntRangeView(QWidget* parent = nullptr);
    void Initialize(CDBDoc* document, int32_t mode, const CFieldRestriction* restriction) override;
    int32_t FillRestriction(CFieldRestriction& restriction) override;

protected:
    CAXEdit* from_;
    CAXEdit* to_;
};

// Template 212 for decimals: number boxes of numbers from 0 up; an empty
// one is no bound.
class CFilterDoubleRangeView : public CFilterSubView {
public:
    explicit CFilterDoubleRangeView(QWidget* parent = nullptr);
    void Initialize(CDBDoc* document, int32_t mode, const CFieldRestriction* restriction) override;
    int32_t FillRestriction(CFieldRestriction& restriction) override;

protected:
    CAXEdit* from_;
    CAXEdit* to_;
};

// Template 214: the text to contain (1217); an empty text is allowed.
class CFilterTextContainsView : public CFilterSubView {
public:
    explicit CFilterTextContainsView(QWidget* parent = nullptr);
    void Initialize(CDBDoc* document, int32_t mode, const CFieldRestriction* restriction) override;
    int32_t FillRestriction(CFieldRestriction& restriction) override;

protected:
    QLineEdit* text_;
};

// Template 216: From (1230) and through (1231), compared as versions when
// the project sorts versions naturally.
class CFilterStringRangeView : public CFilterSubView {
public:
    explicit CFilterStringRangeView(QWidget* parent = nullptr);
    void Initialize(CDBDoc* document, int32_t mode, const CFieldRestriction* restriction) override;
    int32_t FillRestriction(CFieldRestriction& restriction) override;

protected:
    QLineEdit* from_;
    QLineEdit* to_;
};

// Template 215: the check list (1223) with All (1224) and None (1225).
class CFilterItemsView : public CFilterSubView {
public:
    explicit CFilterItemsView(QWidget* parent = nullptr);
    // The entries to offer, ticked by their state (the dialog builds them).
    void SetItems(const CAXListboxData& items);
    void Initialize(CDBDoc* document, int32_t mode, const CFieldRestriction* restriction) override;
    int32_t FillRestriction(CFieldRestriction& restriction) override;
    void SetReadOnly(bool readOnly) override;
    void Reset() override;
    CCheckableItemList* List() const { return list_; }

protected:
    CCheckableItemList* list_;
    QPushButton* all_;
    QPushButton* none_;
};

// Template 217: the two radios carry the two states' labels.
class CFilterBistateRadioView : public CFilterSubView {
public:
    explicit CFilterBistateRadioView(QWidget* parent = nullptr);
    void SetLabels(const std::string& first, const std::string& second);
    void Initialize(CDBDoc* document, int32_t mode, const CFieldRestriction* restriction) override;
    int32_t FillRestriction(CFieldRestriction& restriction) override;
};

// Template 218: fixed dates (1235 with the pickers 2183 and 2184), a named
// period (1238 with combo 1022) or the last N units (1239 with 1385 and 1023).
class CFilterDateRangeView : public CFilterSubView {
public:
    static constexpr int kFixed = 1235;
    static constexpr int kNamed = 1238;
    static constexpr int kLast = 1239;

    explicit CFilterDateRangeView(QWidget* parent = nullptr);
    void Initialize(CDBDoc* document, int32_t mode, const CFieldRestriction* restriction) override;
    int32_t FillRestriction(CFieldRestriction& restriction) override;
    void SetReadOnly(bool readOnly) override;
    void Reset() override;
    // A choice radio was picked: the inputs that go with it enabled, the
    // others disabled; period "Today", count "1", unit "Days"; the examples.
    void OnChoiceChanged(int choice);
    // The example texts of the named period and of the last-N choice.
    void UpdateExamples();
    int ChosenRadio() const;

protected:
    // The last-N count typed: 1 for 0, for none, and while the text does
    // not read (the dialog's OK refuses that, naming the field).
    int16_t LastCount() const;

    QRadioButton* fixed_;
    QRadioButton* named_;
    QRadioButton* last_;
    CNVDateTimeCtrl* from_;
    CNVDateTimeCtrl* through_;
    QComboBox* period_;
    CAXEdit* count_;
    QComboBox* unit_;
    QLabel* namedExample_;
    QLabel* lastExample_;
};

// The defect forms.
class CDefectFilterIntRangeView : public CFilterIntRangeView {
protected:
    CFieldRestriction* NewRestriction() const override;
};
class CDefectFilterDoubleRangeView : public CFilterDoubleRangeView {
protected:
    CFieldRestriction* NewRestriction() const override;
};
class CDefectFilterTextContainsView : public CFilterTextContainsView {
protected:
    CFieldRestriction* NewRestriction() const override;
};
class CDefectFilterStringRangeView : public CFilterStringRangeView {
protected:
    CFieldRestriction* NewRestriction() const override;
};
class CDefectFilterItemsView : public CFilterItemsView {
protected:
    CFieldRestriction* NewRestriction() const override;
};
class CDefectFilterBistateRadioView : public CFilterBistateRadioView {
protected:
    CFieldRestriction* NewRestriction() const override;
};
class CDefectFilterDateRangeView : public CFilterDateRangeView {
protected:
    CFieldRestriction* NewRestriction() const override;
};

class CFilterRestrictionDlg : public CHelpDialog {
public:
    static constexpr int kTemplate = 315;

    explicit CFilterRestrictionDlg(QWidget* parent = nullptr);
    ~CFilterRestrictionDlg() override;

    // Keeps the document, the mode, the filter and the field security list;
    // of a given restriction a copy.
    void Setup(CDBDoc* document, int32_t mode, CDefectFilter* filter, const CFieldRestriction* restriction);
    // Fills the field list, selects the working restriction's field (or the
    // first) and runs: 1 OK, 2 Cancel.
    int DoModal();
    // The working restriction for the caller to own (none after a refused OK).
    std::unique_ptr<CFieldRestriction> TakeRestriction();

    virtual void SelectField(int32_t fieldId, bool showInactive) = 0;
    virtual CFilterSubView* CreateEditor(int16_t kind) = 0;

    // OK: mode 2 closes at once; otherwise builds the restriction, and
    // closes when it is valid.
    void OnOK();
    bool BuildRestriction();

    CFilterSubView* Editor() const { return editor_.get(); }
    int16_t EditorKind() const { return editorKind_; }
    int32_t SelectedField() const { return field_; }
    QComboBox* Fields() const { return fields_; }
    int32_t Mode() const { return mode_; }
    std::string HelpTopic() const override;

protected:
    // Replaces the editor, placed 5 pixels inside the group and below the combo.
    void PlaceEditor(std::unique_ptr<CFilterSubView> editor, int16_t kind);
    virtual void FillFieldList() = 0;

    CDBDoc* document_ = nullptr;
    int32_t mode_ = 2;
    CDefectFilter* filter_ = nullptr;
    const CFieldSecurityList* security_ = nullptr;
    std::unique_ptr<CFieldRestriction> working_;
    int32_t field_ = 0;
    std::unique_ptr<CFilterSubView> editor_;
    int16_t editorKind_ = 0;
    bool showInactive_ = false;
    QComboBox* fields_;
    QGroupBox* group_;
    QPushButton* ok_;
    bool filling_ = false;
};

class CDefectFilterRestrictionDlg : public CFilterRestrictionDlg {
public:
    explicit CDefectFilterRestrictionDlg(QWidget* parent = nullptr);

    // The editor of the field's kind, initialised with the working restriction.
    void SelectField(int32_t fieldId, bool showInactive) override;
    CFilterSubView* CreateEditor(int16_t kind) override;

    // The two state labels of a two-state field.
    void BistateLabels(int32_t fieldId, std::string* first, std::string* second) const;
    // The items of an items field, ticked as the ids say.
    void BuildItems(int32_t fieldId, const CAdvDynamicArray* ticked, CAXListboxData& items) const;

protected:
    void FillFieldList() override;
};
