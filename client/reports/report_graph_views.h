// The kind views of distribution reports (defects counted by one item over a
// period) and trend reports (defects followed over periods of days, weeks or
// months), with their Report On, Options, Sorting (distribution) and
// Charting tabs. Each Report On tab works out from its choices the item the
// report counts by and broadcasts it to every tab of its view; the charting
// tab offers that item's values to chart, the distribution sorting tab sorts
// by them. "Include totals" on the options tab tells the charting tab whether
// the totals may be charted. User-interface thread only.
#pragma once

#include <cstdint>

#include "client/reports/report_chart_tab.h"
#include "client/reports/report_tabs.h"

class CNVDateTimeCtrl;

// "Report On" (template 210) of distribution reports.
class CDistribReport_ReportOnTab : public CReportTab {
public:
    static constexpr int kTemplate = 210;
    static constexpr int kByUser = 1193;
    static constexpr int kUserField = 1196;
    static constexpr int kReportedBy = 1194;
    static constexpr int kReportedByField = 1197;
    static constexpr int kStatusBy = 1195;
    static constexpr int kStatusField = 1198;
    static constexpr int kItemByItem = 1199;
    static constexpr int kFirstItem = 1200;
    static constexpr int kSecondItem = 1201;

    explicit CDistribReport_ReportOnTab(QWidget* parent = nullptr);

    void ClearFields() override;
    void LoadFromReport(CReport* report) override;
    void EnableForMode() override;
    int SaveToReport(CReport* report) override;
    bool Validate() override;
    void FillLookupLists() override;

    // Works out the kind and the item counted by and broadcasts the item.
    void UpdateReportOn();
    // 1 user field, 2 reported by, 3 status by, 4 item by item.
    int32_t GetReportOnKind() const { return kind_; }

private:
    QRadioButton* radios_[4] = {};
    QComboBox* userField_ = nullptr;
    QComboBox* reportedBy_ = nullptr;
    QComboBox* status_ = nullptr;
    QComboBox* first_ = nullptr;
    QComboBox* second_ = nullptr;
    int32_t kind_ = 1;
    int32_t storedItems_[5] = {};
};

// "Report On" (template 211) of trend reports.
class CTrendReport_ReportOnTab : public CReportTab {
public:
    static constexpr int kTemplate = 211;
    static constexpr int kStates = 1205;
    static constexpr int kAllEvents = 1019;
    static constexpr int kOpenCount = 1017;
    static constexpr int kFieldBy = 1206;
    static constexpr int kState = 1207;
    static constexpr int kByField = 1208;
    static constexpr int kOpenAge = 1018;
    static constexpr int kHours = 2377;

    explicit CTrendReport_ReportOnTab(QWidget* parent = nullptr);

    void ClearFields() override;
    void LoadFromReport(CReport* report) override;
    void EnableForMode() override;
    int SaveToReport(CReport* report) override;
    void FillLookupLists() override;

    void UpdateReportOn();
    bool ShowsOpenCount() const;

private:
    QRadioButton* radios_[4] = {};
    QCheckBox* allEvents_ = nullptr;
    QCheckBox* openCount_ = nullptr;
    QComboBox* state_ = nullptr;
    QComboBox* byField_ = nullptr;
    int32_t storedState_ = 1;
    int32_t storedField_ = 4;
};

// The options of both graphing kinds: period, totals, filter, style sheet
// and records per printed page. Trend reports have the period unit first.
class CGraphReport_OptionTab : public CReport_OptionsTab {
public:
    CGraphReport_OptionTab(bool trend, QWidget* parent = nullptr);

    void ClearFields() override;
    void LoadFromReport(CReport* report) override;
    void EnableForMode() override;
    int SaveToReport(CReport* report) override;
    void FillLookupLists() override;

private:
    // The view's charting tab; none before the view has one.
    CReport_ChartTab* ChartTab() const;

    bool trend_;
    QComboBox* period_ = nullptr;
    CNVDateTimeCtrl* from_ = nullptr;
    CNVDateTimeCtrl* through_ = nullptr;
    QCheckBox* totals_ = nullptr;
    QComboBox* filter_ = nullptr;
    QLineEdit* perPage_ = nullptr;
};

class CDistribReport_OptionTab : public CGraphReport_OptionTab {
public:
    static constexpr int kTemplate = 380;
    static constexpr int kFrom = 2181;
    static constexpr int kThrough = 2182;
    static constexpr int kTotals = 1192;
    static constexpr int kFilter = 2351;
    static constexpr int kRecordsPerPage = 1629;

    explicit CDistribReport_OptionTab(QWidget* parent = nullptr) : CGraphReport_OptionTab(false, parent) {}
};

class CTrendReport_OptionTab : public CGraphReport_OptionTab {
public:
    static constexpr int kTemplate = 378;
    static constexpr int kPeriod = 1204;
    static constexpr int kFrom = 2182;
    static constexpr int kThrough = 2183;
    static constexpr int kTotals = 1201;
    static constexpr int kFilter = 2348;
    static constexpr int kRecordsPerPage = 1629;

    explicit CTrendReport_OptionTab(QWidget* parent = nullptr) : CGraphReport_OptionTab(true, parent) {}
};

// Sorts a distribution report by the values of the item it counts.
class CDistribReport_SortingTab : public CReport_DefectFieldSortingTab {
public:
    explicit CDistribReport_SortingTab(QWidget* parent = nullptr) : CReport_DefectFieldSortingTab(parent) {}

    void FillFieldList(int32_t kindOrField, QComboBox* list, int32_t currentId) override;
};

// The charting tab of both graphing kinds: a change of what is charted
// (report-on item, totals, lookup) empties the selected chart's values.
class CGraphReport_GraphingTab : public CReport_ChartTab {
public:
    CGraphReport_GraphingTab(bool trend, QWidget* parent = nullptr)
        : CReport_ChartTab(parent), trend_(trend) {}

    void RefillDataToChart() override;
    void FillDataToChartOptions(CAXDropdownData& out, int32_t field, bool totals, bool single) override;

private:
    bool trend_;
};

class CDistribReport_GraphingTab : public CGraphReport_GraphingTab {
public:
    explicit CDistribReport_GraphingTab(QWidget* parent = nullptr)
        : CGraphReport_GraphingTab(false, parent) {}
};

class CTrendReport_GraphingTab : public CGraphReport_GraphingTab {
public:
    explicit CTrendReport_GraphingTab(QWidget* parent = nullptr) : CGraphReport_GraphingTab(true, parent) {}
};

class CDistribReportView : public CReportViewBase {
public:
    explicit CDistribReportView(CReportView* owner) : CReportViewBase(owner) {}

    void InitializeView() override;
    void Attach(CDBDoc* document, int32_t mode, bool readOnly, int32_t kind) override;
    // The charting tab lets go of the charts shown before, then every tab loads.
    void LoadFromReport(CReport* report) override;

    CDistribReport_ReportOnTab* ReportOnTab() const { return reportOn_; }
    CReport_ChartTab* ChartTab() const { return chart_; }

private:
    CDistribReport_ReportOnTab* reportOn_ = nullptr;
    CReport_ChartTab* chart_ = nullptr;
};

class CTrendReportView : public CReportViewBase {
public:
    explicit CTrendReportView(CReportView* owner) : CReportViewBase(owner) {}

    void InitializeView() override;
    void Attach(CDBDoc* document, int32_t mode, bool readOnly, int32_t kind) override;
    // The charting tab lets go of the charts shown before, then every tab loads.
    void LoadFromReport(CReport* report) override;

    CTrendReport_ReportOnTab* ReportOnTab() const { return reportOn_; }
    CReport_ChartTab* ChartTab() const { return chart_; }

private:
    CTrendReport_ReportOnTab* reportOn_ = nullptr;
    CReport_ChartTab* chart_ = nullptr;
};
