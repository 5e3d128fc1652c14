// The tabs that the report kind views share: the sorting tab (primary and
// secondary sort column with their orders), its variant that sorts by the
// values of the field a graphing report counts, the style sheet part of every
// options tab and the column formatting tab of list reports. Each edits its
// part of the report definition (model/report.h) and takes its value lists
// from the document's lookup. A tab is read-only in view mode, or in edit
// mode while the kind view is read-only (CReportTab::IsTabReadOnly).
// Refused input is said in a message box and the tab that holds it is
// selected. User-interface thread only.
#pragma once

#include <cstdint>
#include <string>

#include "client/reports/report_view.h"
#include "model/style_sheet.h"

class CAXDropdownData;
class CAXLookup;
class CReportColumnFormat;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace ax::client {

// The combo holds exactly the entries in order, each with its id as item
// data; the data's selection (none when it has none). No signal is sent.
void FillReportCombo(QComboBox* combo, const CAXDropdownData& entries);
// The selected entry's id; fallback when nothing is selected.
int32_t ReportComboId(const QComboBox* combo, int32_t fallback = 0);
// Selects the entry of the id without a signal; false (nothing selected) when absent.
bool SelectReportComboId(QComboBox* combo, int32_t id);
// Whether a field of a workflow event (event definition id in the high 16
// bits) is offered: the project shows inactive states and events, its event
// is active, or it is the current choice. Fields of no event are offered.
bool OfferReportEventField(const CDBDoc* document, int32_t fieldId, bool current);
// Whether a lookup change of these flags touches the values of the field
// that a graphing report counts.
bool LookupChangeTouchesReportField(const CAXLookup* lookup, int32_t field, uint32_t flags);
// The values of a report-on field: the workflow's states for 6, otherwise
// the lookup's values of the defect field; "<not set>" first.
void FillReportFieldValues(CAXLookup* lookup, int32_t field, CAXDropdownData& entries);

// The record types a detail or list report may hold, each only with its
// viewing right: the project's defects (0, right 2), "Customers" (4, 57),
// "Users" (1, 6), "User Groups" (2, 10), "Test Configs" (3, 15).
void FillReportRecordTypes(const CDBDoc* document, CAXDropdownData& entries);
// "Not Filtered" (0), then the filters the current user may use; the
// selected one (also when it is another user's) selected.
void FillReportFilters(const CDBDoc* document, int32_t selected, CAXDropdownData& entries);

}  // namespace ax::client

// "Sorting" (template 374).
class CReport_SortingTab : public CReportTab {
public:
    static constexpr int kTemplate = 374;
    static constexpr int kPrimary = 1022;
    static constexpr int kPrimaryAscending = 1018;
    static constexpr int kPrimaryDescending = 2341;
    static constexpr int kSecondary = 1023;
    static constexpr int kSecondaryAscending = 2343;
    static constexpr int kSecondaryDescending = 2344;

    explicit CReport_SortingTab(QWidget* parent = nullptr);

    void ClearFields() override;
    void LoadFromReport(CReport* report) override;
    void EnableForMode() override;
    int SaveToReport(CReport* report) override;
    bool Validate() override;
    void OnReportOnChanged(int32_t value) override;

    // Fills both lists for the record type (or field), keeping the current
    // choices in them, then clears and enables.
    virtual void FillSortFields(int32_t value);
    // "<not set>" (0), then the fields of the record type's kind.
    virtual void FillFieldList(int32_t kindOrField, QComboBox* list, int32_t currentId);

    QComboBox* Primary() const { return primary_; }
    QComboBox* Secondary() const { return secondary_; }

protected:
    QComboBox* primary_ = nullptr;
    QComboBox* secondary_ = nullptr;
    QRadioButton* primaryAscending_ = nullptr;
    QRadioButton* primaryDescending_ = nullptr;
    QRadioButton* secondaryAscending_ = nullptr;
    QRadioButton* secondaryDescending_ = nullptr;
    int32_t sortValue_ = -1;
};

// The sorting tab of graphing reports: it sorts by the values of the field
// the report counts.
class CReport_DefectFieldSortingTab : public CReport_SortingTab {
public:
    explicit CReport_DefectFieldSortingTab(QWidget* parent = nullptr) : CReport_SortingTab(parent) {}

    void OnReportOnChanged(int32_t value) override;
    void OnLookupChange(uint32_t flags, CReport* report) override;
    void FillFieldList(int32_t kindOrField, QComboBox* list, int32_t currentId) override;
    // Rebuilds both lists, keeping the choices still offered.
    void RefillSortLists();

protected:
    int32_t reportOnField_ = -1;
};

// The project's copy of the report's default style sheet (its kind's, for a
// detail report its record type's): empty when the project offers none of
// that name.
CStyleSheet OfferedDefaultStyleSheet(const CAXLookup* lookup, const CReport& report);

// The style sheet part of every options tab: label 2325, box 2347 (the
// lookup's style sheets of the report's kind after "<choose at run time>")
// and "Browse..." 2349 for a file on this computer. A detail report given
// another record type keeps a sheet made for it, else takes that record
// type's default sheet.
class CReport_OptionsTab : public CReportTab {
public:
    static constexpr int kSheetLabel = 2325;
    static constexpr int kSheet = 2347;
    static constexpr int kBrowse = 2349;

    explicit CReport_OptionsTab(QWidget* parent = nullptr);

    void ClearFields() override;
    void LoadFromReport(CReport* report) override;
    void OnLookupChange(uint32_t flags, CReport* report) override;
    void EnableForMode() override;
    int SaveToReport(CReport* report) override;
    void OnReportOnChanged(int32_t value) override;

    // The file chooser, then the file's kind checked against the report's.
    void Browse();
    const CStyleSheet& Sheet() const { return sheet_; }
    QComboBox* SheetBox() const { return box_; }

protected:
    // The grid that a kind's options tab adds its rows to, below the style sheet row.
    QGridLayout* Grid() const { return grid_; }
    // The record type of a detail report's style sheets (-1 for other kinds).
    int32_t recordType_ = -1;

private:
    void FillSheets();
    void ShowSheet();
    void OnSheetChosen(int index);

    QGridLayout* grid_ = nullptr;
    QComboBox* box_ = nullptr;
    QPushButton* browse_ = nullptr;
    CStyleSheet sheet_;
};

// "Formatting" (template 375) of list reports: the formats of the report's
// areas and columns.
class CReport_ColumnFormattingTab : public CReportTab {
public:
    static constexpr int kTemplate = 375;
    static constexpr int kAreas = 2113;
    static constexpr int kFont = 1022;
    static constexpr int kSize = 1629;
    static constexpr int kWeight = 1023;
    static constexpr int kColor = 1024;
    static constexpr int kBackground = 1025;
    static constexpr int kHorizontal = 1026;
    static constexpr int kVertical = 1027;
    static constexpr int kHeight = 1630;
    static constexpr int kWidth = 1631;
    static constexpr int kBorder = 1632;
    static constexpr int kPadding = 1633;
    static constexpr int kTableBackground = 1028;
    static constexpr int kSpacing = 1634;

    explicit CReport_ColumnFormattingTab(QWidget* parent = nullptr);

    void LoadFromReport(CReport* report) override;
    void EnableForMode() override;
    int SaveToReport(CReport* report) override;
    bool Validate() override;
    void FillLookupLists() override;
    void OnReportOnChanged(int32_t value) override;

    // Every control's value into the current format.
    void SaveCurrentFormat();
    CReportColumnFormat* CurrentFormat() const { return current_; }

private:
    void BuildAreaList();
    void LoadFormat(CReportColumnFormat* format);
    void OnAreaSelected(int row);
    bool Refuse(const std::string& text, QWidget* control);

    QListWidget* areas_ = nullptr;
    QComboBox* font_ = nullptr;
    QLineEdit* size_ = nullptr;
    QComboBox* weight_ = nullptr;
    QComboBox* color_ = nullptr;
    QComboBox* background_ = nullptr;
    QComboBox* horizontal_ = nullptr;
    QComboBox* vertical_ = nullptr;
    QLineEdit* height_ = nullptr;
    QLineEdit* width_ = nullptr;
    QLineEdit* border_ = nullptr;
    QLineEdit* padding_ = nullptr;
    QComboBox* tableBackground_ = nullptr;
    QLineEdit* spacing_ = nullptr;
    QGroupBox* fieldGroup_ = nullptr;
    QGroupBox* tableGroup_ = nullptr;
    CReportColumnFormat* current_ = nullptr;
    int32_t recordType_ = 0;
    int currentRow_ = -1;
    bool selecting_ = false;
};
