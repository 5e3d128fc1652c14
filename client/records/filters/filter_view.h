// The filter record window: one saved defect filter (its name, share and
// description, and its rows of restrictions in the restriction grid), added,
// edited or viewed through the record window framework; and, opened with
// the other purpose, the Advanced Find window, where the user composes an
// unnamed filter and executes it on the server (the result becomes the
// defect list's "Find Results") or turns it into a new saved filter with
// Make Filter. The restrictions are edited in the restriction dialog.
//
// The view owns the filter it edits (a copy: an advanced find never changes
// the saved filter it started from). The window manager creates the window
// for the record kind 'dflt'; its extra value 2 makes an advanced find.
// User-interface thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "client/records/filters/filter_grid.h"
#include "client/shell/framework/item_dlg.h"

class CDefectFilter;
class CFieldRestriction;
class CAXReportData;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

// Why the filter view was opened.
enum FilterViewPurpose : int32_t {
    kFilterRecord = 1,
    kAdvancedFind = 2,
};

class CDefectFilterView : public CItemDlgView, public CFilterGridOwner {
public:
    static constexpr int kTemplate = 219;
    // The row buttons and the view's own push buttons.
    static constexpr int kRowView = 1028;
    static constexpr int kRowAdd = 1029;
    static constexpr int kRowInsert = 1033;
    static constexpr int kRowEdit = 1030;
    static constexpr int kRowDelete = 1031;
    static constexpr int kValidate = 1032;
    static constexpr int kClear = 2016;
    static constexpr int kMakeFilter = 2015;

    CDefectFilterView();
    ~CDefectFilterView() override;

    // --- the record view's slots
    void AttachControls() override;
    QWidget* GetFirstFocusControl() override;
    // Clones the given filter (modes 1 and 2) or makes a new one; an
    // advanced find makes it anonymous; then the framework's set-up and the
    // purpose's controls.
    void SetupForItem(CDBDoc* document, int32_t mode, CAdvDynamicArray* navigation, int32_t index, bool ownsList,
                      int32_t extra) override;
    // The mode's prefix and "%DFUS_L% Filter" or "Advanced Find %DFUP_L%".
    std::string GetTitle(int32_t mode) override;
    void LoadControls() override;
    void StoreControls(CItemToTrack* record) override;
    void ResetControls() override;
    void ClearControls() override;
    // The trimmed name must not be empty; then the rows.
    bool Validate() override;
    bool IsModified() override;
    // Mode 0: a new filter for the next add.
    void PrepareNextAdd() override;
    void FillPickLists() override {}
    void UpdateControlStates() override;
    void CreateNewRecord() override;
    void Print() override;
    bool CanPreview() const override { return true; }
    void Preview() override;
    void SaveAs() override {}
    // Print (57607) for a stored filter; the rest as the base.
    bool OnCmdMsg(int id, ax::client::CCmdUI* ui) override;

    // --- the grid's questions
    void UpdateRowButtons() override;
    void UpdateRestrictionText() override;
    void OnGridDoubleClick() override;

    // --- the view's commands
    void OnViewRow();
    void OnAddRow();
    void OnInsertRow();
    void OnEditRow();
    void OnDeleteRow();
    // The rows' check; with showValid "The filter criteria is valid" for a valid filter.
    bool ValidateRows(bool showValid);
    void OnClear();
    void OnMakeFilter();
    // The default button (1047): purpose 2 executes, purpose 1 saves.
    void OnDefaultButton();
    void OnCancelButton();

    void SetupPurposeControls();
    // The row buttons, header and grid between their margins.
    void LayoutGrid();
    // The one-record detail report of the stored filter (null when it cannot be had).
    CAXReportData* BuildPrintData();

    int32_t GetPurpose() const { return purpose_; }
    CDefectFilter* Filter() const;
    bool HasHiddenFields() const { return hiddenFields_ != 0; }
    CFilterGridView* Grid() const { return grid_; }
    bool IsViewReadOnly() const;

    // The message of a rows check code (1-4).
    static const char* RowsErrorText(int32_t code);

protected:
    bool BuildTemplate(int templateId, QSize* size) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Runs the restriction dialog over the row's restriction (none: a new one).
    int RunRestrictionDialog(int32_t dialogMode, const CFieldRestriction* restriction,
                             std::unique_ptr<CFieldRestriction>* result);
    void AddRowAt(int32_t index, std::unique_ptr<CFieldRestriction> restriction);
    void MakeAnonymous();
    bool MayChangeShare() const;
    bool HasRight(int32_t right) const;

    int32_t purpose_ = kFilterRecord;
    int16_t loadedShare_ = 3;
    uint8_t hiddenFields_ = 0;
    CFilterGridView* grid_ = nullptr;
    QLabel* nameLabel_ = nullptr;
    QLineEdit* name_ = nullptr;
    QLabel* shareLabel_ = nullptr;
    QComboBox* share_ = nullptr;
    QLabel* descriptionLabel_ = nullptr;
    QLineEdit* description_ = nullptr;
    QGroupBox* restrictionsGroup_ = nullptr;
    QLabel* restrictionText_ = nullptr;
    QPushButton* rowButtons_[5] = {};
    QLabel* headers_[5] = {};
    QWidget* band_ = nullptr;
    QPushButton* makeFilter_ = nullptr;
    QPushButton* validate_ = nullptr;
    QPushButton* clear_ = nullptr;
    QLabel* makeFilterText_ = nullptr;
    std::string helpTopic_;
};

class CFilterViewWindow : public CItemDlgBase {
public:
    CFilterViewWindow(CDBDoc* document, int32_t purpose);

    TView* GetView() override { return &view_; }
    // A filter record asks first about unsaved changes; an advanced find
    // closes at once. Either way the window manager forgets the window.
    void Close() override;
    int32_t GetPurpose() const { return purpose_; }
    void SetPurpose(int32_t purpose) { purpose_ = purpose; }
    CDefectFilterView& FilterView() { return view_; }

private:
    int32_t purpose_;
    CDefectFilterView view_;
};
