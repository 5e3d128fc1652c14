// Charts of distribution and trend reports: one chart's settings, the list of
// a report's charts, and the chart types and size codes that the session
// lookup shows. One thread at a time.
#pragma once

#include <cstdint>

#include "foundation/values/ax_array.h"
#include "foundation/values/ax_string.h"
#include "model/record_base.h"

class CAXReqBuffer;

// Chart types with their display text and the name the chart-type choice uses.
struct ReportChartType {
    int32_t value;
    const char* display;
    const char* listName;
};
inline constexpr ReportChartType kReportChartTypes[] = {
    {1, "Pie", "Pie"},   {2, "3D Pie", "3DPie"},   {3, "Bar", "Bar"},   {4, "3D Bar", "3DBar"},
    {7, "Area", "Area"}, {8, "3D Area", "3DArea"}, {9, "Line", "Line"}, {10, "3D Line", "3DLine"},
};
// The display text of a chart type; null for a value that is no chart type.
const char* GetChartTypeText(int32_t type);

// Size codes 1 to 5 of chart texts.
inline constexpr const char* kReportSizeNames[] = {"Very Small", "Small", "Medium", "Large", "Very Large"};
// The text of a size code; null outside 1 to 5.
const char* GetReportSizeText(int32_t size);

// The column that stands for the column totals among a chart's data providers.
constexpr int32_t kChartColumnTotals = 401;

// One chart. Colours are 0xRRGGBB; sizes are size codes. Wire form: the
// record base, then the fields below in their order (the data providers as
// an id array); the type-changed flag stays in memory.
class CReportChart : public CItemWithDBRecordId {
public:
    CReportChart();
    ~CReportChart() override;

    bool WriteToBuffer(CAXReqBuffer& buffer) const override;
    // False when the buffer ran short.
    bool ReadFromBuffer(CAXReqBuffer& buffer) override;
    // A new equal chart (through a request buffer), record base included.
    virtual CReportChart* Clone() const;
    // The six check boxes become 0; false.
    virtual bool ClearFlags(int32_t argument);
    // Changes nothing (the graphing report applies chart tags): 3 for an
    // empty text, else 0.
    virtual int32_t SetFieldFromText(int32_t tag, const CAXString& text);

    // 1-based number of the chart within its report.
    int32_t m_position = 0;
    int32_t m_chartType = 3;
    CAXString m_title;
    int32_t m_titleSize = 4;
    int32_t m_dataFieldId = 0;
    int32_t m_titleColor = 0;
    int16_t m_width = 400;
    int16_t m_height = 400;
    int32_t m_backgroundColor = 0xFFFFFF;
    // Pie charts (types 1 and 2).
    uint8_t m_showPieLabels = 1;
    int32_t m_pieLabelSize = 2;
    uint8_t m_showPiePercentages = 1;
    int16_t m_pieLabelPosition = 0;
    int32_t m_pieLabelColor = 0;
    // The other types.
    uint8_t m_showGrid = 1;
    uint8_t m_showXAxis = 1;
    uint8_t m_showYAxis = 1;
    CAXString m_xAxisTitle;
    int32_t m_xAxisTitleSize = 3;
    CAXString m_yAxisTitle;
    int32_t m_yAxisTitleSize = 3;
    uint8_t m_showAxisLabels = 1;
    int32_t m_xAxisLabelSize = 2;
    int32_t m_xAxisLabelColor = 0;
    int32_t m_yAxisLabelSize = 2;
    int32_t m_yAxisLabelColor = 0;
    int16_t m_labelSpacing = 5;
    int16_t m_labelDensity = 80;
    int32_t m_xAxisTitleColor = 0x000080;
    int32_t m_yAxisTitleColor = 0x000080;
    int32_t m_gridColor = 0xC0C0C0;
    int32_t m_xAxisColor = 0xC0C0C0;
    int32_t m_yAxisColor = 0xC0C0C0;
    // The values charted; kChartColumnTotals for the column totals.
    CAdvDynamicArray m_dataProviders;

    // Set when a tag changes the chart type; memory only.
    uint8_t m_typeChanged = 0;
};

// The ordered charts of a report; owns them. Wire form: i32 count (-1 = no
// list), then each chart.
class CReportChartList : public LList {
public:
    CReportChartList();
    CReportChartList(const CReportChartList&) = delete;
    CReportChartList& operator=(const CReportChartList&) = delete;
    ~CReportChartList() override;

    // Empties the target (deleting its charts), then appends a clone of every chart.
    virtual void CopyTo(CReportChartList& target) const;
    // Appends the charts read to those present. False for a missing list
    // (count -1), for a count the remaining bytes cannot hold and for a chart
    // that could not be read whole (it is not kept).
    virtual bool ReadFromBuffer(CAXReqBuffer& buffer);
    virtual bool WriteToBuffer(CAXReqBuffer& buffer) const;
    // Whether the list holds that very object.
    virtual bool Contains(const CReportChart* chart) const;
    // ClearFlags on every chart.
    virtual void ClearAllFlags(int32_t argument);

    // The first chart not flagged deleted at that position; none when absent.
    CReportChart* FindById(int32_t position) const;
    // "Chart_n" for the smallest n from 1 that no chart (deleted ones too)
    // has as its title.
    void NextChartName(CAXString& text) const;
    // Flags the chart deleted; a chart never stored is removed and deleted at
    // once. False when the list does not hold the chart.
    bool DeleteChart(CReportChart* chart);
    // Deletes every chart and empties the list.
    void DestroyAll();

    CReportChart* GetChart(int32_t index) const { return static_cast<CReportChart*>(GetItemPtrAt(index)); }
    // The charts not flagged deleted.
    int32_t CountActive() const;
    // Appends and takes over the chart; false (the caller keeps it) when refused.
    bool AddChart(CReportChart* chart) { return AppendIfNotNull(chart); }
};
