// The kind views of detail reports (every record printed in full) and list
// reports (one row per record, one column per chosen field) with their own
// tabs. A detail report holds all records of its record type or the ones
// ticked; a list report's fields are chosen from the fields of its record
// type, never offering a defect field that the user's field security hides.
// The list Report On tab edits the report's columns, sorting and column
// formats in place and broadcasts the record type after each change, so that
// the sorting and formatting tabs show the current columns.
// User-interface thread only.
#pragma once

#include <cstdint>

#include "client/reports/report_tabs.h"

class CCheckableItemList;
class CListReport;
class CReportColumnFormatList;

// "Report On" (template 209) of detail reports.
class CDetailReport_ReportOnTab : public CReportTab {
public:
    static constexpr int kTemplate = 209;
    static constexpr int kTypes = 1190;
    static constexpr int kAll = 1188;
    static constexpr int kSelected = 1189;
    static constexpr int kItems = 1185;
    static constexpr int kTickAll = 1186;
    static constexpr int kTickNone = 1187;

    explicit CDetailReport_ReportOnTab(QWidget* parent = nullptr);

    void Refresh() override;
    void ClearFields() override;
    void LoadFromReport(CReport* report) override;
    void OnLookupChange(uint32_t flags, CReport* report) override;
    void EnableForMode() override;
    int SaveToReport(CReport* report) override;
    void FillLookupLists() override;
    void OnReportOnChanged(int32_t value) override;

    // 130 record type chosen, 131 all, 132 selected, 128 tick all, 129 tick none.
    void OnCommand(int code);
    void RefillItems();

private:
    QComboBox* types_ = nullptr;
    QRadioButton* all_ = nullptr;
    QRadioButton* selected_ = nullptr;
    CCheckableItemList* items_ = nullptr;
    QPushButton* tickAll_ = nullptr;
    QPushButton* tickNone_ = nullptr;
};

// "Options" (template 372) of detail reports.
class CDetailReport_OptionTab : public CReport_OptionsTab {
public:
    static constexpr int kTemplate = 372;
    static constexpr int kFilterLabel = 1209;
    static constexpr int kFilter = 1191;
    static constexpr int kSeparatePages = 1184;

    explicit CDetailReport_OptionTab(QWidget* parent = nullptr);

    void ClearFields() override;
    void LoadFromReport(CReport* report) override;
    void OnLookupChange(uint32_t flags, CReport* report) override;
    void EnableForMode() override;
    int SaveToReport(CReport* report) override;
    void OnReportOnChanged(int32_t value) override;

private:
    void FillFilters(int32_t selected);

    QLabel* filterLabel_ = nullptr;
    QComboBox* filter_ = nullptr;
    QCheckBox* separatePages_ = nullptr;
};

// "Report On" (template 208) of list reports.
class CListReport_ReportOnTab : public CReportTab {
public:
    static constexpr int kTemplate = 208;
    static constexpr int kTypes = 1180;
    static constexpr int kAvailable = 1171;
    static constexpr int kAdd = 1173;
    static constexpr int kRemove = 1174;
    static constexpr int kInReport = 1177;
    static constexpr int kUp = 1178;
    static constexpr int kDown = 1179;

    explicit CListReport_ReportOnTab(QWidget* parent = nullptr);

    void ClearFields() override;
    void LoadFromReport(CReport* report) override;
    void EnableForMode() override;
    int SaveToReport(CReport* report) override;
    bool Validate() override;
    void FillLookupLists() override;

    // 130 record type, 550 add, 551 remove, 552 up, 553 down, 1502 selection
    // change of the list.
    void OnCommand(int code, int listId = 0);
    // The fields of "Fields in Report" in order (name and id).
    void FieldsInReport(CAXDropdownData& out) const;
    QListWidget* Available() const { return available_; }
    QListWidget* InReport() const { return inReport_; }

private:
    void FillLists();
    void ChangeRecordType();

    QComboBox* types_ = nullptr;
    QListWidget* available_ = nullptr;
    QListWidget* inReport_ = nullptr;
    QPushButton* add_ = nullptr;
    QPushButton* remove_ = nullptr;
    QPushButton* up_ = nullptr;
    QPushButton* down_ = nullptr;
    CListReport* report_ = nullptr;
    bool editable_ = true;
};

// "Options" (template 381) of list reports.
class CListReport_OptionTab : public CReport_OptionsTab {
public:
    static constexpr int kTemplate = 381;
    static constexpr int kFilterLabel = 1183;
    static constexpr int kFilter = 1181;
    static constexpr int kRecordsPerPage = 1629;

    explicit CListReport_OptionTab(QWidget* parent = nullptr);

    void ClearFields() override;
    void LoadFromReport(CReport* report) override;
    void EnableForMode() override;
    int SaveToReport(CReport* report) override;
    void OnReportOnChanged(int32_t value) override;

private:
    QLabel* filterLabel_ = nullptr;
    QComboBox* filter_ = nullptr;
    QLineEdit* perPage_ = nullptr;
    int32_t notedFilter_ = 0;
    int32_t recordTypeShown_ = 0;
};

// The sorting tab of list reports: it sorts by the report's own fields.
class CListReport_SortingTab : public CReport_SortingTab {
public:
    explicit CListReport_SortingTab(QWidget* parent = nullptr) : CReport_SortingTab(parent) {}

    void FillFieldList(int32_t kindOrField, QComboBox* list, int32_t currentId) override;
    void OnReportOnChanged(int32_t value) override;

private:
    int32_t notedType_ = -1;
};

class CDetailReportView : public CReportViewBase {
public:
    explicit CDetailReportView(CReportView* owner) : CReportViewBase(owner) {}

    void InitializeView() override;
    void Attach(CDBDoc* document, int32_t mode, bool readOnly, int32_t kind) override;
    void ClearFields() override;

    int32_t GetNotedFilter() const { return filter_; }
    void NoteFilter(int32_t filter) { filter_ = filter; }

private:
    int32_t filter_ = 0;
};

class CListReportView : public CReportViewBase {
public:
    explicit CListReportView(CReportView* owner) : CReportViewBase(owner) {}

    void InitializeView() override;
    void Attach(CDBDoc* document, int32_t mode, bool readOnly, int32_t kind) override;
    void LoadFromReport(CReport* report) override;
    void ClearFields() override;
    CReportColumnFormatList* GetColumnFormats() override { return formats_; }

    CListReport_ReportOnTab* ReportOnTab() const { return reportOn_; }

private:
    CReportColumnFormatList* formats_ = nullptr;
    CListReport_ReportOnTab* reportOn_ = nullptr;
};
