// The chart editor of distribution and trend reports ("Charting", template
// 373): the report's charts in order with New Chart, Delete Chart, Up and
// Down, and the settings of the selected chart (type, the values it charts,
// title, size, colours, axes or pie labels). It edits the report's chart list
// in place; a chart never saved goes at once when deleted, a stored one is
// flagged for the save to delete. The values offered to chart are those of
// the field the report counts (the report-on field its Report On tab
// broadcasts), with "Row Totals" (400) and "Column Totals" (401) first while
// totals are included. Validate checks every chart and shows one message for
// the first invalid one. User-interface thread only.
#pragma once

#include <cstdint>

#include "client/reports/report_view.h"

class CAXDropdownData;
class CAXMultiSelectDropdownDataMenu;
class CGraphingReport;
class CReportChart;
class CReportChartList;
class QCheckBox;
class QComboBox;
class QLabel;
class CAXEdit;
class QLineEdit;
class QListWidget;
class QPushButton;

class CReport_ChartTab : public CReportTab {
public:
    static constexpr int kTemplate = 373;
    static constexpr int kCharts = 1002;
    static constexpr int kNewChart = 1004;
    static constexpr int kDeleteChart = 1435;
    static constexpr int kUp = 1437;
    static constexpr int kDown = 1006;
    static constexpr int kType = 1022;
    static constexpr int kDataToChart = 2330;
    static constexpr int kTitle = 1629;
    static constexpr int kTitleSize = 1023;
    static constexpr int kTitleColor = 1024;
    static constexpr int kHeight = 1018;
    static constexpr int kWidth = 2284;
    static constexpr int kBackground = 2287;
    static constexpr int kXTitle = 2291;
    static constexpr int kXTitleSize = 2292;
    static constexpr int kXTitleColor = 2294;
    static constexpr int kYTitle = 2296;
    static constexpr int kYTitleSize = 2298;
    static constexpr int kYTitleColor = 2300;
    static constexpr int kShowLabels = 1021;
    static constexpr int kXLabelSize = 2302;
    static constexpr int kXLabelSpacing = 2304;
    static constexpr int kXLabelColor = 2307;
    static constexpr int kYLabelSize = 2309;
    static constexpr int kYLabelDensity = 2311;
    static constexpr int kYLabelColor = 2314;
    static constexpr int kShowGrid = 1017;
    static constexpr int kGridColor = 2316;
    static constexpr int kShowXAxis = 2317;
    static constexpr int kXAxisColor = 2318;
    static constexpr int kShowYAxis = 2319;
    static constexpr int kYAxisColor = 2320;
    static constexpr int kShowPieLabels = 2333;
    static constexpr int kShowPercents = 2350;
    static constexpr int kPieLabelSize = 2334;
    static constexpr int kPieLabelColor = 2335;
    static constexpr int kPieLabelPosition = 2337;

    explicit CReport_ChartTab(QWidget* parent = nullptr);
    ~CReport_ChartTab() override;

    void ClearFields() override;
    void LoadFromReport(CReport* report) override;
    void OnLookupChange(uint32_t flags, CReport* report) override;
    void EnableForMode() override;
    int SaveToReport(CReport* report) override;
    bool Validate() override;
    void FillLookupLists() override;
    void OnReportOnChanged(int32_t value) override;
    void OnEnter() override;

    // Notes the include-totals flag and refills the values to chart.
    virtual void SetIncludeTotals(bool include);
    // Saves the chart that was current, then shows the selected one.
    virtual void LoadSelectedChart();
    virtual void SaveCurrentChart();
    // Pie controls for the pie types, axis controls for the others.
    virtual void ShowControlsForType();
    // Each chart's order number becomes its place in the list.
    virtual void RenumberCharts();
    // Selection mode by the type, the options, the current chart's values ticked.
    virtual void RefillDataToChart();
    // The values to chart of the field (totals first while included).
    virtual void FillDataToChartOptions(CAXDropdownData& out, int32_t field, bool totals, bool single);

    void NewChart();
    // The list's selection back on the chart shown, without loading it.
    void KeepCurrentChartSelected();
    void DeleteChart();
    void MoveChart(int step);

    CReportChart* CurrentChart() const { return current_; }
    CAXMultiSelectDropdownDataMenu* DataToChart() const { return data_; }
    int32_t GetReportOnField() const { return reportOnField_; }
    bool GetIncludeTotals() const { return includeTotals_; }

protected:
    // The chart of the selected list entry; none without one.
    CReportChart* SelectedChart() const;
    // The kind view's Report On tab exists (its first tab).
    bool HasReportOnTab() const;

    CGraphingReport* report_ = nullptr;
    CReportChart* current_ = nullptr;
    int32_t reportOnField_ = -1;
    bool includeTotals_ = true;
    bool loading_ = false;

private:
    void ClearControls();
    // The values to chart refilled for the current chart (its values ticked).
    void FillDataToChartList();
    void OnTypeChanged();
    void OnDataChosen();
    void TickCurrentValues();
    bool IsPieType() const;

    QListWidget* charts_ = nullptr;
    QPushButton* new_ = nullptr;
    QPushButton* delete_ = nullptr;
    QPushButton* up_ = nullptr;
    QPushButton* down_ = nullptr;
    QComboBox* type_ = nullptr;
    CAXMultiSelectDropdownDataMenu* data_ = nullptr;
    QLineEdit* title_ = nullptr;
    QComboBox* titleSize_ = nullptr;
    QComboBox* titleColor_ = nullptr;
    CAXEdit* height_ = nullptr;
    CAXEdit* width_ = nullptr;
    QComboBox* background_ = nullptr;
    QLineEdit* xTitle_ = nullptr;
    QComboBox* xTitleSize_ = nullptr;
    QComboBox* xTitleColor_ = nullptr;
    QLineEdit* yTitle_ = nullptr;
    QComboBox* yTitleSize_ = nullptr;
    QComboBox* yTitleColor_ = nullptr;
    QCheckBox* showLabels_ = nullptr;
    QComboBox* xLabelSize_ = nullptr;
    CAXEdit* xLabelSpacing_ = nullptr;
    QComboBox* xLabelColor_ = nullptr;
    QComboBox* yLabelSize_ = nullptr;
    CAXEdit* yLabelDensity_ = nullptr;
    QComboBox* yLabelColor_ = nullptr;
    QCheckBox* showGrid_ = nullptr;
    QComboBox* gridColor_ = nullptr;
    QCheckBox* showXAxis_ = nullptr;
    QComboBox* xAxisColor_ = nullptr;
    QCheckBox* showYAxis_ = nullptr;
    QComboBox* yAxisColor_ = nullptr;
    QCheckBox* showPieLabels_ = nullptr;
    QCheckBox* showPercents_ = nullptr;
    QComboBox* pieLabelSize_ = nullptr;
    QComboBox* pieLabelColor_ = nullptr;
    CAXEdit* pieLabelPosition_ = nullptr;
    // The axis controls with their labels, and the pie controls with theirs.
    QList<QWidget*> axisWidgets_;
    QList<QWidget*> pieWidgets_;
};
