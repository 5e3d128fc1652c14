/*
 * Lets the user add, delete, reorder and edit the charts of a graphing report. The list on the
 * left holds one item per chart, with the chart's pointer in Qt::UserRole, and the fields on the
 * right show the chart that current_ names. LoadSelectedChart moves between charts: it first
 * writes the fields back to current_ through SaveCurrentChart, then fills them from the newly
 * selected chart. While code changes the list or the fields it holds loading_ true, so that the
 * signal handlers do not take the change for the user's. Validate saves the fields and then judges
 * each listed chart in turn.
 */
#include "client/reports/report_chart_tab.h"

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "client/reports/report_tabs.h"
#include "client/shell/controls/ax_edit.h"
#include "client/shell/controls/dropdown_controls.h"
#include "client/shell/controls/number_box.h"
#include "client/shell/document/db_doc.h"
#include "client/shell/framework/commands.h"
#include "client/shell/services/ansi_text.h"
#include "client/shell/services/client_services.h"
#include "foundation/values/ax_dropdown.h"
#include "model/chart.h"
#include "model/lookup.h"
#include "model/report.h"

using namespace ax::client;

namespace {

// Types 1 and 2 take the pie controls and the pie range check; any other value is handled as a
// chart with axes.
bool IsPieChartType(int32_t type) {
    return type == 1 || type == 2;
}

// The whole number typed (an empty box is 0, for the chart's range check
// to judge); a text that does not read, which the window refuses before it
// takes it, leaves the value kept.
int16_t ChartEditNumber(const CAXEdit* edit, int16_t kept) {
    const NumberReading typed = edit->ReadNumber();
    if (!typed.Readable()) return kept;
    // The boxes read here get the rule Whole(-32768, 32767) in the constructor, which is exactly
    // the range this cast can hold.
    return static_cast<int16_t>(typed.empty ? 0 : typed.whole);
}

}  // namespace

// Builds the controls, then connects them, so that setting up raises no handler. The charts group
// and the field grid share the width 2 to 7.
CReport_ChartTab::CReport_ChartTab(QWidget* parent) : CReportTab(parent) {
    setObjectName(ControlName(kTemplate));
    auto* layout = new QHBoxLayout(this);
    auto* chartsGroup = Named(new QGroupBox(QStringLiteral("Charts In Report"), this), 2329);
    auto* chartsLayout = new QVBoxLayout(chartsGroup);
    charts_ = Named(new QListWidget(chartsGroup), kCharts);
    chartsLayout->addWidget(charts_, 1);
    auto button = [&](int id, const char* text) {
        auto* b = Named(new QPushButton(QString::fromLatin1(text), chartsGroup), id);
        chartsLayout->addWidget(b);
        return b;
    };
    new_ = button(kNewChart, "New Chart");
    delete_ = button(kDeleteChart, "Delete Chart");
    auto* moves = new QHBoxLayout();
    up_ = Named(new QPushButton(QStringLiteral("Up"), chartsGroup), kUp);
    down_ = Named(new QPushButton(QStringLiteral("Down"), chartsGroup), kDown);
    moves->addWidget(up_);
    moves->addWidget(down_);
    chartsLayout->addLayout(moves);
    layout->addWidget(chartsGroup, 2);

    auto* grid = new QGridLayout();
    layout->addLayout(grid, 7);
    auto label = [this](const char* text) { return new QLabel(QString::fromLatin1(text), this); };
    auto combo = [this](int id) {
        auto* box = Named(new QComboBox(this), id);
        // As wide as the longest colour or size name needs ("Very Small"), not wider.
        box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        return box;
    };
    auto edit = [this](int id) { return Named(new QLineEdit(this), id); };
    // A chart's sizes are 16-bit whole numbers, read whole (number_box.h);
    // their ranges are the chart check's.
    auto number = [this](int id, const char* name) {
        auto* box = Named(new CAXEdit(this), id);
        box->SetNumberRule(NumberRule::Whole(-32768, 32767));
        box->SetFieldName(name);
        return box;
    };
    auto check = [this](int id, const char* text) {
        auto* box = Named(new QCheckBox(QString::fromLatin1(text), this), id);
        // Never narrower than the text.
        box->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
        return box;
    };
    int row = 0;
    // Puts a widget in the grid and, when a group is given, records it there so that
    // ShowControlsForType can show or hide it. Widgets placed with a null group stay visible for
    // both kinds of chart. The row is advanced by the row++ in the last call for each row, so a
    // widget added after that call lands one row lower.
    auto place = [&](QList<QWidget*>* group, int r, int column, QWidget* widget, int span = 1) {
        grid->addWidget(widget, r, column, 1, span);
        if (group != nullptr) group->append(widget);
    };
    type_ = combo(kType);
    place(nullptr, row, 0, label("Type:"));
    place(nullptr, row, 1, type_);
    data_ = new CAXMultiSelectDropdownDataMenu(this);
    data_->setObjectName(ControlName(kDataToChart));
    data_->SetNotSetShown(true);
    place(nullptr, row, 2, label("Data to Chart:"));
    place(nullptr, row++, 3, data_, 3);
    title_ = edit(kTitle);
    place(nullptr, row, 0, label("Title:"));
    place(nullptr, row, 1, title_, 3);
    titleSize_ = combo(kTitleSize);
    titleColor_ = combo(kTitleColor);
    place(nullptr, row, 4, label("Size:"));
    place(nullptr, row++, 5, titleSize_);
    place(nullptr, row, 4, label("Color:"));
    place(nullptr, row, 5, titleColor_);
    height_ = number(kHeight, "Height");
    width_ = number(kWidth, "Width");
    place(nullptr, row, 0, label("Height:"));
    place(nullptr, row, 1, height_);
    place(nullptr, row, 2, label("Width:"));
    place(nullptr, row++, 3, width_);
    background_ = combo(kBackground);
    place(nullptr, row, 0, label("Background Color:"), 2);
    place(nullptr, row++, 2, background_);
    // The axis rows.
    const int axisStart = row;
    xTitle_ = edit(kXTitle);
    xTitleSize_ = combo(kXTitleSize);
    xTitleColor_ = combo(kXTitleColor);
    place(&axisWidgets_, row, 0, label("X Axis Title:"));
    place(&axisWidgets_, row, 1, xTitle_);
    place(&axisWidgets_, row, 2, label("Size:"));
    place(&axisWidgets_, row, 3, xTitleSize_);
    place(&axisWidgets_, row, 4, label("Color:"));
    place(&axisWidgets_, row++, 5, xTitleColor_);
    yTitle_ = edit(kYTitle);
    yTitleSize_ = combo(kYTitleSize);
    yTitleColor_ = combo(kYTitleColor);
    place(&axisWidgets_, row, 0, label("Y Axis Title:"));
    place(&axisWidgets_, row, 1, yTitle_);
    place(&axisWidgets_, row, 2, label("Size:"));
    place(&axisWidgets_, row, 3, yTitleSize_);
    place(&axisWidgets_, row, 4, label("Color:"));
    place(&axisWidgets_, row++, 5, yTitleColor_);
    showLabels_ = check(kShowLabels, "Show Labels");
    place(&axisWidgets_, row++, 0, showLabels_, 2);
    xLabelSize_ = combo(kXLabelSize);
    xLabelSpacing_ = number(kXLabelSpacing, "X Axis Spacing");
    xLabelSpacing_->setToolTip(QStringLiteral("pixels"));
    xLabelColor_ = combo(kXLabelColor);
    place(&axisWidgets_, row, 0, Named(label("X Axis"), 2326));
    place(&axisWidgets_, row, 1, xLabelSize_);
    place(&axisWidgets_, row, 2, label("Spacing:"));
    place(&axisWidgets_, row, 3, xLabelSpacing_);
    place(&axisWidgets_, row, 4, label("Color:"));
    place(&axisWidgets_, row++, 5, xLabelColor_);
    yLabelSize_ = combo(kYLabelSize);
    yLabelDensity_ = number(kYLabelDensity, "Y Axis Density");
    yLabelDensity_->setToolTip(QStringLiteral("per cent"));
    yLabelColor_ = combo(kYLabelColor);
    place(&axisWidgets_, row, 0, Named(label("Y Axis"), 2327));
    place(&axisWidgets_, row, 1, yLabelSize_);
    place(&axisWidgets_, row, 2, label("Density:"));
    place(&axisWidgets_, row, 3, yLabelDensity_);
    place(&axisWidgets_, row, 4, label("Color:"));
    place(&axisWidgets_, row++, 5, yLabelColor_);
    showGrid_ = check(kShowGrid, "Show Grid");
    gridColor_ = combo(kGridColor);
    showXAxis_ = check(kShowXAxis, "Show X Axis");
    xAxisColor_ = combo(kXAxisColor);
    showYAxis_ = check(kShowYAxis, "Show Y Axis");
    yAxisColor_ = combo(kYAxisColor);
    place(&axisWidgets_, row, 0, showGrid_, 2);
    place(&axisWidgets_, row++, 2, gridColor_);
    place(&axisWidgets_, row, 0, showXAxis_, 2);
    place(&axisWidgets_, row++, 2, xAxisColor_);
    place(&axisWidgets_, row, 0, showYAxis_, 2);
    place(&axisWidgets_, row, 2, yAxisColor_);
    // The pie rows take the place of the axis rows.
    int pieRow = axisStart;
    showPieLabels_ = check(kShowPieLabels, "Show Labels");
    showPercents_ = check(kShowPercents, "Show Percents");
    place(&pieWidgets_, pieRow, 0, showPieLabels_, 2);
    place(&pieWidgets_, pieRow++, 2, showPercents_, 2);
    pieLabelSize_ = combo(kPieLabelSize);
    pieLabelColor_ = combo(kPieLabelColor);
    place(&pieWidgets_, pieRow, 0, label("Label Size:"));
    place(&pieWidgets_, pieRow, 1, pieLabelSize_);
    place(&pieWidgets_, pieRow, 2, label("Color:"));
    place(&pieWidgets_, pieRow++, 3, pieLabelColor_);
    pieLabelPosition_ = number(kPieLabelPosition, "Label Position");
    place(&pieWidgets_, pieRow, 0, label("Label Position:"));
    place(&pieWidgets_, pieRow, 1, pieLabelPosition_);
    place(&pieWidgets_, pieRow, 2, label("pixels"));
    // The last axis row does not advance row, so row is 11 here and the stretch goes to the empty
    // row 12. That row takes the spare height and keeps the fields packed at the top.
    grid->setRowStretch(row + 1, 1);
    // No type is selected yet, which IsPieType reads as a chart with axes, so the pie rows start
    // hidden.
    for (QWidget* widget : pieWidgets_) widget->hide();

    // The list has already moved to the new row when this runs, while current_ still names the
    // chart in the fields. That difference is what lets LoadSelectedChart save the old chart
    // before it shows the new one.
    connect(charts_, &QListWidget::currentRowChanged, this, [this](int) {
        if (loading_) return;
        // A number typed for the chart shown that does not read keeps it
        // shown, said, until it is mended.
        if (current_ != nullptr && HoldsUnreadableText(this)) {
            KeepCurrentChartSelected();
            CheckTypedFields(this);
            return;
        }
        LoadSelectedChart();
    });
    connect(type_, &QComboBox::currentIndexChanged, this, [this](int) {
        if (!loading_) OnTypeChanged();
    });
    data_->onSelChange = [this] { OnDataChosen(); };
    // Keeps the list's text in step with each key typed. The chart's own m_title is not touched
    // until SaveCurrentChart runs.
    connect(title_, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (loading_) return;
        if (QListWidgetItem* item = charts_->currentItem()) item->setText(text);
    });
    connect(new_, &QPushButton::clicked, this, [this] { NewChart(); });
    connect(delete_, &QPushButton::clicked, this, [this] { DeleteChart(); });
    connect(up_, &QPushButton::clicked, this, [this] { MoveChart(-1); });
    connect(down_, &QPushButton::clicked, this, [this] { MoveChart(1); });
}

CReport_ChartTab::~CReport_ChartTab() = default;

// Reads the combo, not the chart, so a type just picked counts before it is saved. Where
// SaveCurrentChart passes the chart's own type as the second argument, this passes 3, which is not
// a pie type.
bool CReport_ChartTab::IsPieType() const {
    return IsPieChartType(ReportComboId(type_, 3));
}

bool CReport_ChartTab::HasReportOnTab() const {
    return view_ != nullptr && !view_->Tabs().empty();
}

// The chart the list has selected, or null when no row is current. During a change of row it
// differs from current_. The pointer is stored as void* and must be read back as void* before the
// cast; the item only refers to the chart and does not own it.
CReportChart* CReport_ChartTab::SelectedChart() const {
    QListWidgetItem* item = charts_->currentItem();
    return item != nullptr ? static_cast<CReportChart*>(item->data(Qt::UserRole).value<void*>()) : nullptr;
}

// Fetches each list once and shares it: the sizes fill six combos and the colours ten. Without a
// document or its lookup the combos keep what they hold.
void CReport_ChartTab::FillLookupLists() {
    CAXLookup* lookup = document_ != nullptr ? document_->GetLookup() : nullptr;
    if (lookup == nullptr) return;
    CAXDropdownData types, sizes, colours;
    lookup->FillChartTypes(types);
    lookup->FillFontSizes(sizes);
    lookup->FillColours(colours);
    FillReportCombo(type_, types);
    for (QComboBox* box : {titleSize_, xTitleSize_, yTitleSize_, xLabelSize_, yLabelSize_, pieLabelSize_})
        FillReportCombo(box, sizes);
    for (QComboBox* box : {titleColor_, background_, xTitleColor_, yTitleColor_, xLabelColor_, yLabelColor_,
                           gridColor_, xAxisColor_, yAxisColor_, pieLabelColor_})
        FillReportCombo(box, colours);
}

void CReport_ChartTab::ClearControls() {
    // The former value is put back at the end instead of false, because LoadSelectedChart calls
    // this in the middle of its own loading and still relies on the flag afterwards.
    const bool wasLoading = loading_;
    loading_ = true;
    for (QLineEdit* edit : std::initializer_list<QLineEdit*>{title_, height_, width_, xTitle_, yTitle_, xLabelSpacing_,
                                                             yLabelDensity_, pieLabelPosition_})
        edit->clear();
    for (QComboBox* box : {type_, titleSize_, titleColor_, background_, xTitleSize_, xTitleColor_,
                           yTitleSize_, yTitleColor_, xLabelSize_, xLabelColor_, yLabelSize_, yLabelColor_,
                           gridColor_, xAxisColor_, yAxisColor_, pieLabelSize_, pieLabelColor_}) {
        const QSignalBlocker quiet(box);
        // Index -1 leaves the combo with nothing selected, while its entries stay for the next
        // chart.
        box->setCurrentIndex(-1);
    }
    for (QCheckBox* box : {showLabels_, showGrid_, showXAxis_, showYAxis_, showPieLabels_, showPercents_})
        box->setChecked(false);
    data_->Clear();
    loading_ = wasLoading;
}

// Lets go of the report without saving the fields. current_ is dropped before the controls are
// emptied, so OnDataChosen, if called by that, finds no chart to write the emptied ticks to.
void CReport_ChartTab::ClearFields() {
    report_ = nullptr;
    loading_ = true;
    charts_->clear();
    loading_ = false;
    current_ = nullptr;
    ClearControls();
}

void CReport_ChartTab::LoadFromReport(CReport* report) {
    // A report of another class gives null here, and the tab then shows an empty list.
    report_ = dynamic_cast<CGraphingReport*>(report);
    loading_ = true;
    charts_->clear();
    // Must be null before LoadSelectedChart below, which starts by saving the fields into
    // current_; otherwise the old report's chart would be written once more.
    current_ = nullptr;
    if (report_ != nullptr) {
        std::vector<CReportChart*> ordered;
        for (int32_t i = 1; i <= report_->m_charts.GetCount(); ++i)
            if (CReportChart* chart = report_->m_charts.GetChart(i); chart != nullptr && !chart->IsDeleted())
                ordered.push_back(chart);
        // Stable, so charts that share a position keep their order in the collection: positions 2,
        // 1, 1 list the second chart, the third, then the first.
        std::stable_sort(ordered.begin(), ordered.end(), [](const CReportChart* a, const CReportChart* b) {
            return a->m_position < b->m_position;
        });
        for (CReportChart* chart : ordered) {
            auto* item = new QListWidgetItem(FromAnsi(chart->m_title.GetCString()), charts_);
            item->setData(Qt::UserRole, QVariant::fromValue<void*>(chart));
        }
    }
    // Selected while loading_ is still true, so the handler stays out and the chart is loaded
    // once, by the direct call below.
    if (charts_->count() > 0) charts_->setCurrentRow(0);
    loading_ = false;
    LoadSelectedChart();
    charts_->setFocus();
    EnableForMode();
    // LoadSelectedChart returns early when there is no chart and leaves the rows as they were, so
    // the choice between axis and pie rows is made here for an empty list too.
    ShowControlsForType();
}

// Gathers the choices for one field, with the two totals placed ahead of the field's own values.
// Field 6 takes its values from the state list, other fields from their column. With no lookup,
// out gets the totals at most.
void CReport_ChartTab::FillDataToChartOptions(CAXDropdownData& out, int32_t field, bool totals, bool) {
    CAXLookup* lookup = document_ != nullptr ? document_->GetLookup() : nullptr;
    if (totals) {
        out.InsertAt(-1, kChoiceRowTotals, "Row Totals");
        out.InsertAt(-1, kChoiceColumnTotals, "Column Totals");
    }
    if (lookup == nullptr) return;
    CAXDropdownData values;
    if (field == 6)
        lookup->FillStateDropdown(values, kChoiceCurrentUser, false, false, false);
    else
        lookup->FillValuesForColumn(values, field, kChoiceCurrentUser, false, false);
    for (int32_t i = 1; i <= values.GetCount(); ++i) {
        int32_t id = 0;
        CAXString text;
        values.GetAt(i, &id, &text);
        out.InsertAt(-1, id, text);
    }
}

// Sets the ticks from the ids stored in the chart. Those ids belong to the field they were chosen
// for, so they are ticked only when that field is the one reported on now: a chart with
// m_dataFieldId 4 shows no ticks while reportOnField_ is 6.
void CReport_ChartTab::TickCurrentValues() {
    data_->SetAllChecks(false);
    if (current_ == nullptr || current_->m_dataFieldId != reportOnField_) return;
    for (int32_t i = 1; i <= current_->m_dataProviders.GetCount(); ++i)
        data_->SetCheckByRecordId(current_->m_dataProviders.GetValueAt(i), true);
}

void CReport_ChartTab::RefillDataToChart() {
    FillDataToChartList();
}

// Rebuilds the choices and restores the ticks from the chart, not from the old list, so a choice
// must already be in m_dataProviders to survive. The type combo must be set first, since it
// decides between one value for a pie and several for other charts.
void CReport_ChartTab::FillDataToChartList() {
    const bool single = IsPieType();
    data_->SetMultiSelect(!single);
    CAXDropdownData options;
    FillDataToChartOptions(options, reportOnField_, includeTotals_, single);
    data_->Clear();
    data_->FillFromDropdownData(&options);
    TickCurrentValues();
}

void CReport_ChartTab::LoadSelectedChart() {
    // Writes to the chart being left, which current_ still names. A caller that has removed that
    // chart must set current_ to null first, as DeleteChart does.
    SaveCurrentChart();
    loading_ = true;
    CReportChart* chart = SelectedChart();
    if (chart == nullptr) {
        ClearControls();
        current_ = nullptr;
        loading_ = false;
        new_->setFocus();
        EnableForMode();
        return;
    }
    // current_ and the type combo come before FillDataToChartList, which reads the ticks from the
    // one and the single or multiple choice from the other.
    current_ = chart;
    SelectReportComboId(type_, chart->m_chartType);
    FillDataToChartList();
    title_->setText(FromAnsi(chart->m_title.GetCString()));
    SelectReportComboId(titleSize_, chart->m_titleSize);
    SelectReportComboId(titleColor_, chart->m_titleColor);
    height_->setText(QString::number(chart->m_height));
    width_->setText(QString::number(chart->m_width));
    SelectReportComboId(background_, chart->m_backgroundColor);
    xTitle_->setText(FromAnsi(chart->m_xAxisTitle.GetCString()));
    SelectReportComboId(xTitleSize_, chart->m_xAxisTitleSize);
    SelectReportComboId(xTitleColor_, chart->m_xAxisTitleColor);
    yTitle_->setText(FromAnsi(chart->m_yAxisTitle.GetCString()));
    SelectReportComboId(yTitleSize_, chart->m_yAxisTitleSize);
    SelectReportComboId(yTitleColor_, chart->m_yAxisTitleColor);
    showLabels_->setChecked(chart->m_showAxisLabels != 0);
    SelectReportComboId(xLabelSize_, chart->m_xAxisLabelSize);
    xLabelSpacing_->setText(QString::number(chart->m_labelSpacing));
    SelectReportComboId(xLabelColor_, chart->m_xAxisLabelColor);
    SelectReportComboId(yLabelSize_, chart->m_yAxisLabelSize);
    yLabelDensity_->setText(QString::number(chart->m_labelDensity));
    SelectReportComboId(yLabelColor_, chart->m_yAxisLabelColor);
    showGrid_->setChecked(chart->m_showGrid != 0);
    SelectReportComboId(gridColor_, chart->m_gridColor);
    showXAxis_->setChecked(chart->m_showXAxis != 0);
    SelectReportComboId(xAxisColor_, chart->m_xAxisColor);
    showYAxis_->setChecked(chart->m_showYAxis != 0);
    SelectReportComboId(yAxisColor_, chart->m_yAxisColor);
    showPieLabels_->setChecked(chart->m_showPieLabels != 0);
    showPercents_->setChecked(chart->m_showPiePercentages != 0);
    SelectReportComboId(pieLabelSize_, chart->m_pieLabelSize);
    SelectReportComboId(pieLabelColor_, chart->m_pieLabelColor);
    pieLabelPosition_->setText(QString::number(chart->m_pieLabelPosition));
    // OnTypeChanged is held off by loading_, so the rows for the loaded type have to be shown
    // here.
    ShowControlsForType();
    loading_ = false;
    EnableForMode();
}

// Copies the fields into current_, whatever row the list has selected. Each combo and number
// passes the chart's present value along as the one to keep. Axis and pie fields are both saved
// for either kind of chart, so values in the hidden rows outlast a change of type. No range is
// checked here; Validate does that.
void CReport_ChartTab::SaveCurrentChart() {
    CReportChart* chart = current_;
    if (chart == nullptr) return;
    chart->m_chartType = ReportComboId(type_, chart->m_chartType);
    if (chart->m_dataFieldId == reportOnField_) {
        CAdvDynamicArray ticked;
        data_->GetCheckedIds(ticked);
        chart->m_dataProviders.RemoveItems(static_cast<uint32_t>(chart->m_dataProviders.GetCount()), 1);
        for (int32_t i = 1; i <= ticked.GetCount(); ++i)
            chart->m_dataProviders.AppendValue(ticked.GetValueAt(i));
    }
    chart->m_dataFieldId = reportOnField_;
    chart->m_title.Assign(ToAnsi(title_->text()).c_str());
    chart->m_titleSize = ReportComboId(titleSize_, chart->m_titleSize);
    chart->m_titleColor = ReportComboId(titleColor_, chart->m_titleColor);
    chart->m_height = ChartEditNumber(height_, chart->m_height);
    chart->m_width = ChartEditNumber(width_, chart->m_width);
    chart->m_backgroundColor = ReportComboId(background_, chart->m_backgroundColor);
    chart->m_xAxisTitle.Assign(ToAnsi(xTitle_->text()).c_str());
    chart->m_xAxisTitleSize = ReportComboId(xTitleSize_, chart->m_xAxisTitleSize);
    chart->m_xAxisTitleColor = ReportComboId(xTitleColor_, chart->m_xAxisTitleColor);
    chart->m_yAxisTitle.Assign(ToAnsi(yTitle_->text()).c_str());
    chart->m_yAxisTitleSize = ReportComboId(yTitleSize_, chart->m_yAxisTitleSize);
    chart->m_yAxisTitleColor = ReportComboId(yTitleColor_, chart->m_yAxisTitleColor);
    chart->m_showAxisLabels = showLabels_->isChecked() ? 1 : 0;
    chart->m_xAxisLabelSize = ReportComboId(xLabelSize_, chart->m_xAxisLabelSize);
    chart->m_labelSpacing = ChartEditNumber(xLabelSpacing_, chart->m_labelSpacing);
    chart->m_xAxisLabelColor = ReportComboId(xLabelColor_, chart->m_xAxisLabelColor);
    chart->m_yAxisLabelSize = ReportComboId(yLabelSize_, chart->m_yAxisLabelSize);
    chart->m_labelDensity = ChartEditNumber(yLabelDensity_, chart->m_labelDensity);
    chart->m_yAxisLabelColor = ReportComboId(yLabelColor_, chart->m_yAxisLabelColor);
    chart->m_showGrid = showGrid_->isChecked() ? 1 : 0;
    chart->m_gridColor = ReportComboId(gridColor_, chart->m_gridColor);
    chart->m_showXAxis = showXAxis_->isChecked() ? 1 : 0;
    chart->m_xAxisColor = ReportComboId(xAxisColor_, chart->m_xAxisColor);
    chart->m_showYAxis = showYAxis_->isChecked() ? 1 : 0;
    chart->m_yAxisColor = ReportComboId(yAxisColor_, chart->m_yAxisColor);
    chart->m_showPieLabels = showPieLabels_->isChecked() ? 1 : 0;
    chart->m_showPiePercentages = showPercents_->isChecked() ? 1 : 0;
    chart->m_pieLabelSize = ReportComboId(pieLabelSize_, chart->m_pieLabelSize);
    chart->m_pieLabelColor = ReportComboId(pieLabelColor_, chart->m_pieLabelColor);
    chart->m_pieLabelPosition = ChartEditNumber(pieLabelPosition_, chart->m_pieLabelPosition);
}

// Exactly one of the two groups is visible at a time, as they occupy the same grid rows.
void CReport_ChartTab::ShowControlsForType() {
    const bool pie = IsPieType();
    for (QWidget* widget : axisWidgets_) widget->setVisible(!pie);
    for (QWidget* widget : pieWidgets_) widget->setVisible(pie);
}

void CReport_ChartTab::OnTypeChanged() {
    const bool pie = IsPieType();
    // A pie takes one value, and with several ticked none is preferred: three ticks become none,
    // while a single tick is kept. The stored ids must go before the refill below, which would
    // otherwise tick them again.
    if (pie && current_ != nullptr && data_->CountChecked() > 1)
        current_->m_dataProviders.RemoveItems(static_cast<uint32_t>(current_->m_dataProviders.GetCount()), 1);
    data_->SetMultiSelect(!pie);
    FillDataToChartList();
    ShowControlsForType();
}

// Stores the choice at once instead of waiting for SaveCurrentChart, because each refill and each
// entry to the tab sets the ticks again from the chart. The field id is written with the ids, so
// that TickCurrentValues accepts them as belonging to this field.
void CReport_ChartTab::OnDataChosen() {
    if (current_ == nullptr) return;
    current_->m_dataFieldId = reportOnField_;
    CAdvDynamicArray ticked;
    data_->GetCheckedIds(ticked);
    current_->m_dataProviders.RemoveItems(static_cast<uint32_t>(current_->m_dataProviders.GetCount()), 1);
    for (int32_t i = 1; i <= ticked.GetCount(); ++i)
        current_->m_dataProviders.AppendValue(ticked.GetValueAt(i));
}

void CReport_ChartTab::KeepCurrentChartSelected() {
    for (int r = 0; r < charts_->count(); ++r) {
        if (charts_->item(r)->data(Qt::UserRole).value<void*>() != current_) continue;
        // Without the blocker, putting the row back would run the row handler a second time.
        const QSignalBlocker quiet(charts_);
        charts_->setCurrentRow(r);
        return;
    }
}

void CReport_ChartTab::NewChart() {
    if (report_ == nullptr) return;
    // A number that does not read stops the new chart, since adding it would move the fields away
    // from the text to be mended.
    if (!CheckTypedFields(this)) return;
    // A title typed into the current chart counts for the next free number.
    SaveCurrentChart();
    auto* chart = new CReportChart();
    report_->m_charts.NextChartName(chart->m_title);
    // When the collection refuses the chart it is still owned here and must be deleted; once
    // accepted, it is left to the report.
    if (!report_->m_charts.AddChart(chart)) {
        delete chart;
        return;
    }
    loading_ = true;
    auto* item = new QListWidgetItem(FromAnsi(chart->m_title.GetCString()), charts_);
    item->setData(Qt::UserRole, QVariant::fromValue<void*>(chart));
    // The new item is last in the list, so this gives it the highest position: a fourth chart gets
    // 4.
    RenumberCharts();
    charts_->setCurrentItem(item);
    loading_ = false;
    LoadSelectedChart();
    EnableForMode();
}

void CReport_ChartTab::DeleteChart() {
    // Has to be read before the item is taken out, as the item is what holds the pointer.
    CReportChart* chart = SelectedChart();
    if (report_ == nullptr || chart == nullptr) return;
    const int row = charts_->currentRow();
    loading_ = true;
    delete charts_->takeItem(row);
    // Cleared before the report deletes the chart, so nothing can save the fields into it.
    if (current_ == chart) current_ = nullptr;
    report_->m_charts.DeleteChart(chart);
    // Selects the chart that moves up into the gap, or the new last one. With three charts,
    // deleting row 1 selects row 1 again, deleting row 2 also selects row 1; deleting the only
    // chart gives -1, no selection.
    charts_->setCurrentRow(row < charts_->count() ? row : charts_->count() - 1);
    loading_ = false;
    // The fields still show the deleted chart, and a null current_ keeps LoadSelectedChart from
    // saving them anywhere.
    current_ = nullptr;
    LoadSelectedChart();
    EnableForMode();
    RenumberCharts();
}

void CReport_ChartTab::MoveChart(int step) {
    const int row = charts_->currentRow();
    const int to = row + step;
    // The test on row is needed by itself: with nothing selected row is -1, and a step of 1 gives
    // 0, which would pass the other two tests.
    if (row < 0 || to < 0 || to >= charts_->count()) return;
    loading_ = true;
    // takeItem hands the item over and insertItem gives it back to the list. The current row
    // shifts in between, but the fields go on showing the same chart, so loading_ holds off a
    // needless save and reload.
    QListWidgetItem* item = charts_->takeItem(row);
    charts_->insertItem(to, item);
    charts_->setCurrentRow(to);
    loading_ = false;
    RenumberCharts();
}

// The row order of the list is the master, and positions are rewritten from it as 1, 2, 3 and so
// on. It must run after each change of the order, because LoadFromReport sorts by m_position.
void CReport_ChartTab::RenumberCharts() {
    for (int r = 0; r < charts_->count(); ++r)
        if (auto* chart = static_cast<CReportChart*>(charts_->item(r)->data(Qt::UserRole).value<void*>()))
            chart->m_position = r + 1;
}

void CReport_ChartTab::SetIncludeTotals(bool include) {
    includeTotals_ = include;
    RefillDataToChart();
}

// Stored ids for the former field are not ticked in the new list, because TickCurrentValues
// compares the fields. An unchanged value returns early and spares the refill.
void CReport_ChartTab::OnReportOnChanged(int32_t value) {
    if (value == reportOnField_) return;
    reportOnField_ = value;
    RefillDataToChart();
}

// Refills only when the change concerns the field reported on. The ticks come back from the
// chart's stored ids.
void CReport_ChartTab::OnLookupChange(uint32_t flags, CReport*) {
    if (LookupChangeTouchesReportField(document_ != nullptr ? document_->GetLookup() : nullptr,
                                       reportOnField_, flags))
        RefillDataToChart();
}

void CReport_ChartTab::OnEnter() {
    TickCurrentValues();
}

// The list stays enabled even when the tab is read only, so that the charts can still be looked
// through. New needs only a writable tab, while the other buttons also need a selected row and the
// fields a loaded chart.
void CReport_ChartTab::EnableForMode() {
    const bool writable = !IsTabReadOnly();
    const bool chart = current_ != nullptr && charts_->currentItem() != nullptr;
    charts_->setEnabled(true);
    new_->setEnabled(writable);
    for (QPushButton* b : {delete_, up_, down_}) b->setEnabled(writable && charts_->currentItem() != nullptr);
    for (QWidget* control : findChildren<QWidget*>()) {
        // findChildren goes down through all levels, so the parent test keeps to the tab's direct
        // children and leaves the inner parts of compound controls alone. Group boxes are passed
        // over because in Qt a disabled parent disables what it holds, here the chart list.
        if (control == charts_ || control == new_ || control == delete_ || control == up_ ||
            control == down_ || control->parentWidget() != this ||
            dynamic_cast<QLabel*>(control) != nullptr || dynamic_cast<QGroupBox*>(control) != nullptr)
            continue;
        control->setEnabled(writable && chart);
    }
}

// Only the chart in the fields needs writing, as the others were saved when the selection left
// them. The report given is only tested for null.
int CReport_ChartTab::SaveToReport(CReport* report) {
    if (report != nullptr) SaveCurrentChart();
    return 0;
}

// Stops at the first chart that fails, but gathers all of that chart's faults into one message.
bool CReport_ChartTab::Validate() {
    // A number typed that does not read is said, naming its field, first.
    if (!CheckTypedFields(this)) return false;
    SaveCurrentChart();
    for (int r = 0; r < charts_->count(); ++r) {
        auto* chart = static_cast<CReportChart*>(charts_->item(r)->data(Qt::UserRole).value<void*>());
        if (chart == nullptr) continue;
        std::string lines;
        // Both ends are allowed: a height of 175 passes, 174 adds a line. An empty box was saved
        // as 0, so it fails where the range does not include 0, as for height, and passes as a
        // pie's label position.
        auto range = [&lines](int32_t value, int32_t low, int32_t high, const char* what) {
            if (value >= low && value <= high) return;
            lines += std::string("\tThe chart ") + what + " must be between " + std::to_string(low) +
                     " and " + std::to_string(high) + ".\n";
        };
        range(chart->m_height, 175, 768, "height");
        range(chart->m_width, 200, 1024, "width");
        // Only the numbers on view for the chart's type are judged, so the user is not sent to a
        // field that is hidden.
        if (IsPieChartType(chart->m_chartType)) {
            range(chart->m_pieLabelPosition, -15, 25, "label position");
        } else {
            range(chart->m_labelSpacing, 5, 25, "label spacing");
            range(chart->m_labelDensity, 20, 80, "label density");
        }
        int32_t chosen = 0;
        for (int32_t i = 1; i <= chart->m_dataProviders.GetCount(); ++i) {
            const int32_t value = chart->m_dataProviders.GetValueAt(i);
            // Totals count as a choice only while they are offered. A chart whose single id is
            // kChoiceRowTotals has chosen 0 when includeTotals_ is false, and is asked for a value
            // below.
            if (includeTotals_ || (value != kChoiceRowTotals && value != kChoiceColumnTotals)) ++chosen;
        }
        if (chart->m_dataFieldId != reportOnField_ || chosen == 0)
            lines += "\tYou must select a value for the Data to Chart field.\n";
        // Column totals must stand alone, while row totals may be combined with other values.
        // Positions in this array start at 1, so an index of 0 means the id is absent.
        if (chart->m_dataProviders.GetCount() > 1 &&
            chart->m_dataProviders.IndexOfValue(kChoiceColumnTotals) != 0)
            lines +=
                "\tThe chart data provider fields cannot have column totals selected in combination with any "
                "other field.\n";
        if (lines.empty()) continue;
        if (view_ != nullptr) view_->SelectTabOfPage(this);
        // Shows the failing chart before the message appears. With loading_ false, a change of row
        // loads its fields through the row handler.
        charts_->setCurrentRow(r);
        ShowMessage(std::string("The ") + chart->m_title.GetCString() + " chart is not valid:\n" + lines,
                    kMbOk | kMbIconWarning);
        return false;
    }
    return true;
}
