// The dialogs that customise the bug reporters end users run, from the
// Tools menu: "Customize Fennick for Windows" (CCustomizeFennickDlg,
// template 225) edits the settings block inside a copy of the stand-alone
// reporter's program file and writes it back in place; "Customize Fennick
// for Palm OS" (CCustomizePalmFennickDlg, template 340) creates or edits the
// handheld reporter's configuration database. Both show the same six pop-up
// fields (client/config/records/reporter_settings.h) with their value lists,
// flags and names, and can take them from the open project ("Use Database
// Settings"). Neither talks to the server: they read the lookup and options
// the client already holds. User-interface thread only.
#pragma once

#include <array>
#include <string>

#include "client/config/records/palm_config_database.h"
#include "client/config/records/reporter_settings.h"
#include "client/shell/framework/help_dialog.h"
#include "foundation/values/ax_string_list.h"

class CAXDbOptions;
class CAXLookup;
class CDBDoc;
class CDraggableStringTable;
class QBoxLayout;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace ax::client {

// The part both dialogs share: title, prefix and instructions, the field
// combo box (1022), "Use Database Settings" (1259), the visible (1019),
// required (1021) and free-text (1260) boxes, the name edit (1629) with its
// caption (2221), the value list (1255) with its caption (2222) and Add
// (1256), Edit (1257) and Delete (1258).
class CReporterDialogBase : public CHelpDialog {
public:
    // The document whose lookup and options give the labels and the
    // project's settings; set before DoModal.
    void SetDocument(CDBDoc* document);
    // The same without a document (tests).
    void SetProject(CAXLookup* lookup, const CAXDbOptions* options);

    // 3 at once without a lookup; otherwise how the dialog ended.
    int DoModal();

    // The settings as the controls hold them now.
    ReporterSettings CurrentSettings();
    // Fills the controls as the dialog opens (DoModal calls it first).
    virtual void Start();

protected:
    CReporterDialogBase(int templateId, const QString& caption, const std::string& helpTopic,
                        QWidget* parent);

    // Adds the text edits and the field part to layout.
    void BuildSettingsControls(QBoxLayout* layout);
    // Shows settings: value lists, flags, names and the three texts.
    void ShowSettings(const ReporterSettings& settings);
    // Selects and shows field 0 (its first value selected).
    void ShowFirstField();
    // Stores the name edit (trimmed) and the check boxes into the shown field.
    void StoreShownField();
    // Enables the controls by editable_, layoutEditable_ and the shown
    // field's visible box.
    void EnableFieldControls();
    // The project's value names for the field's list.
    void CopyValueNames(int field);
    // The project's settings for every field: flags, names and values.
    void FillFromProject();
    bool AskUseDatabaseSettings() const;

    // Title of the value name dialog ("Add " or "Edit " and the field).
    virtual std::string ValueTitle(bool add) const;
    virtual int ValueMaxLength() const { return 255; }
    // Whether unchecking the visible box also clears the required flag.
    virtual bool HiddenClearsRequired() const { return true; }

    CAXLookup* lookup_ = nullptr;
    const CAXDbOptions* options_ = nullptr;
    std::array<std::string, kReporterFieldCount> labels_;
    ReporterSettings settings_;
    std::array<CAXStringList, kReporterFieldCount> values_;
    int shown_ = 0;
    // Something is loaded (or made) that can be saved.
    bool editable_ = false;
    // The visible and required boxes and the name edit may be edited.
    bool layoutEditable_ = true;

    QLineEdit* title_;
    QLineEdit* prefix_;
    QPlainTextEdit* instructions_;
    QComboBox* fields_;
    QPushButton* useDatabase_;
    QCheckBox* visible_;
    QCheckBox* required_;
    QCheckBox* freeText_;
    QLabel* nameCaption_;
    QLineEdit* name_;
    QLabel* valuesCaption_;
    CDraggableStringTable* valueTable_;
    QPushButton* add_;
    QPushButton* edit_;
    QPushButton* delete_;
    QPushButton* ok_ = nullptr;

    void ShowField(int index);

private:
    void OnFieldChanged(int index);
    void OnVisibleClicked();
    void OnAddValue();
    void OnEditValue();
    void OnDeleteValue();
    int SelectedValue() const;
};

class CCustomizeFennickDlg : public CReporterDialogBase {
public:
    explicit CCustomizeFennickDlg(QWidget* parent = nullptr);

    void Start() override;

    // Finds and reads the settings block of the program file, saying why
    // when it cannot.
    void LoadReporterFile(const std::string& path);
    const ReporterBlockLocation& Location() const { return location_; }

protected:
    void accept() override;

private:
    void OnBrowse();
    void OnUseDatabaseSettings();
    void SetLoaded(bool loaded);

    std::string path_;
    ReporterBlockLocation location_;
    QLabel* pathText_;
};

class CCustomizePalmFennickDlg : public CReporterDialogBase {
public:
    explicit CCustomizePalmFennickDlg(QWidget* parent = nullptr);

    void Start() override;
    // Opens the database in edit mode, saying why when it cannot.
    void LoadDatabase(const std::string& path);
    int Mode() const { return mode_; }

protected:
    void accept() override;
    std::string ValueTitle(bool add) const override;
    int ValueMaxLength() const override;
    bool HiddenClearsRequired() const override { return false; }

private:
    void OnModeChanged(int mode);
    void OnBrowse();
    void OnUseDatabaseSettings();
    void ResetPathText();

    int mode_ = 0;
    std::string path_;
    CPalmConfigDatabase database_;
    QRadioButton* createMode_;
    QRadioButton* editMode_;
    QLabel* pathText_;
    QPushButton* browse_;
};

// Runs the dialogs over the open document (the Tools menu commands).
void RunCustomizeFennick(CDBDoc* document);
void RunCustomizePalmFennick(CDBDoc* document);

}  // namespace ax::client
