/*
 * Keeps a report's charts: moves them to and from a request buffer, copies them, and adds, finds
 * and removes them. A chart is written as one fixed run of fields, and reading, cloning and list
 * copying all rest on that same run. The list holds plain pointers to charts it owns, so a chart
 * enters through AddChart and leaves through DeleteChart or DestroyAll. List indexes start at 1.
 * Two small lookups turn chart type and size codes into text.
 */
#include "model/chart.h"

#include <memory>

#include "foundation/values/ax_req_buffer.h"
#include "model/list_items.h"

namespace {

// The record base, 19 ints, 5 shorts, 6 bytes, 3 empty texts and an empty id array.
constexpr uint32_t kMinChartBytes = 6 + 19 * 4 + 5 * 2 + 6 + 3 * 4 + 8;

}  // namespace

const char* GetChartTypeText(int32_t type) {
    // The table is searched, not indexed, because the type values have a gap: 7 is found in the
    // fifth row, while 5 and 6 match nothing and give null.
    for (const ReportChartType& entry : kReportChartTypes) {
        if (entry.value == type) return entry.display;
    }
    return nullptr;
}

const char* GetReportSizeText(int32_t size) {
    // Must come before the lookup, since codes start at 1 and the array at 0: size 5 reads index
    // 4, the last name.
    if (size < 1 || size > 5) return nullptr;
    return kReportSizeNames[size - 1];
}

// ---------------------------------------------------------------------------
// CReportChart

CReportChart::CReportChart() = default;

CReportChart::~CReportChart() = default;

// The order and width of these calls are the format. Nothing in the data names a field, so
// ReadFromBuffer has to mirror them one for one, and kMinChartBytes has to follow when a field is
// added or dropped.
bool CReportChart::WriteToBuffer(CAXReqBuffer& buffer) const {
    CItemWithDBRecordId::WriteToBuffer(buffer);
    buffer.WriteInt(m_position);
    buffer.WriteInt(m_chartType);
    buffer.WriteString(m_title);
    buffer.WriteInt(m_titleSize);
    buffer.WriteInt(m_dataFieldId);
    buffer.WriteInt(m_titleColor);
    buffer.WriteShort(m_width);
    buffer.WriteShort(m_height);
    buffer.WriteInt(m_backgroundColor);
    buffer.WriteByte(m_showPieLabels);
    buffer.WriteInt(m_pieLabelSize);
    buffer.WriteByte(m_showPiePercentages);
    buffer.WriteShort(m_pieLabelPosition);
    buffer.WriteInt(m_pieLabelColor);
    buffer.WriteByte(m_showGrid);
    buffer.WriteByte(m_showXAxis);
    buffer.WriteByte(m_showYAxis);
    buffer.WriteString(m_xAxisTitle);
    buffer.WriteInt(m_xAxisTitleSize);
    buffer.WriteString(m_yAxisTitle);
    buffer.WriteInt(m_yAxisTitleSize);
    buffer.WriteByte(m_showAxisLabels);
    buffer.WriteInt(m_xAxisLabelSize);
    buffer.WriteInt(m_xAxisLabelColor);
    buffer.WriteInt(m_yAxisLabelSize);
    buffer.WriteInt(m_yAxisLabelColor);
    buffer.WriteShort(m_labelSpacing);
    buffer.WriteShort(m_labelDensity);
    buffer.WriteInt(m_xAxisTitleColor);
    buffer.WriteInt(m_yAxisTitleColor);
    buffer.WriteInt(m_gridColor);
    buffer.WriteInt(m_xAxisColor);
    buffer.WriteInt(m_yAxisColor);
    m_dataProviders.WriteToBuffer(buffer);
    return true;
}

bool CReportChart::ReadFromBuffer(CAXReqBuffer& buffer) {
    // In the lines below the read stands left of the && so that it runs even after an earlier
    // failure. A chart that returns false may therefore be partly filled.
    bool ok = CItemWithDBRecordId::ReadFromBuffer(buffer);
    ok = buffer.ReadInt(m_position) && ok;
    ok = buffer.ReadInt(m_chartType) && ok;
    ok = buffer.ReadString(m_title) && ok;
    ok = buffer.ReadInt(m_titleSize) && ok;
    ok = buffer.ReadInt(m_dataFieldId) && ok;
    ok = buffer.ReadInt(m_titleColor) && ok;
    ok = buffer.ReadShort(m_width) && ok;
    ok = buffer.ReadShort(m_height) && ok;
    ok = buffer.ReadInt(m_backgroundColor) && ok;
    ok = buffer.ReadByte(m_showPieLabels) && ok;
    ok = buffer.ReadInt(m_pieLabelSize) && ok;
    ok = buffer.ReadByte(m_showPiePercentages) && ok;
    ok = buffer.ReadShort(m_pieLabelPosition) && ok;
    ok = buffer.ReadInt(m_pieLabelColor) && ok;
    ok = buffer.ReadByte(m_showGrid) && ok;
    ok = buffer.ReadByte(m_showXAxis) && ok;
    ok = buffer.ReadByte(m_showYAxis) && ok;
    ok = buffer.ReadString(m_xAxisTitle) && ok;
    ok = buffer.ReadInt(m_xAxisTitleSize) && ok;
    ok = buffer.ReadString(m_yAxisTitle) && ok;
    ok = buffer.ReadInt(m_yAxisTitleSize) && ok;
    ok = buffer.ReadByte(m_showAxisLabels) && ok;
    ok = buffer.ReadInt(m_xAxisLabelSize) && ok;
    ok = buffer.ReadInt(m_xAxisLabelColor) && ok;
    ok = buffer.ReadInt(m_yAxisLabelSize) && ok;
    ok = buffer.ReadInt(m_yAxisLabelColor) && ok;
    ok = buffer.ReadShort(m_labelSpacing) && ok;
    ok = buffer.ReadShort(m_labelDensity) && ok;
    ok = buffer.ReadInt(m_xAxisTitleColor) && ok;
    ok = buffer.ReadInt(m_yAxisTitleColor) && ok;
    ok = buffer.ReadInt(m_gridColor) && ok;
    ok = buffer.ReadInt(m_xAxisColor) && ok;
    ok = buffer.ReadInt(m_yAxisColor) && ok;
    return m_dataProviders.ReadFromBuffer(buffer) && ok;
}

CReportChart* CReportChart::Clone() const {
    // What the two buffer methods leave out is not copied: m_typeChanged is 0 in the clone even
    // when it is 1 here. The caller owns the result.
    return CloneThroughBuffer(*this);
}

bool CReportChart::ClearFlags(int32_t) {
    m_showPieLabels = 0;
    m_showPiePercentages = 0;
    m_showGrid = 0;
    m_showXAxis = 0;
    m_showYAxis = 0;
    m_showAxisLabels = 0;
    return false;
}

int32_t CReportChart::SetFieldFromText(int32_t, const CAXString& text) {
    // Looks only at the first character, so a single blank counts as text and gives 0.
    return text.GetAt(0) == 0 ? 3 : 0;
}

// ---------------------------------------------------------------------------
// CReportChartList

CReportChartList::CReportChartList() = default;

CReportChartList::~CReportChartList() {
    DestroyAll();
}

void CReportChartList::CopyTo(CReportChartList& target) const {
    // Without this test, copying a list onto itself would destroy the charts before the loop could
    // clone them.
    if (&target == this) return;
    target.DestroyAll();
    for (int32_t i = 1; i <= GetCount(); ++i) {
        const CReportChart* chart = GetChart(i);
        if (chart == nullptr) continue;
        std::unique_ptr<CReportChart> copy(chart->Clone());
        // The unique_ptr lets go only once the target has accepted the clone; a refused clone is
        // freed at the end of the round.
        if (target.AddChart(copy.get())) copy.release();
    }
}

bool CReportChartList::ReadFromBuffer(CAXReqBuffer& buffer) {
    const int32_t count = buffer.ReadInt();
    // Checked before a chart is allocated. A chart takes at least 118 bytes, so a count of 50000
    // needs 5,900,000 bytes left in the buffer.
    if (!buffer.CountFits(count, kMinChartBytes)) return false;
    for (int32_t i = 0; i < count; ++i) {
        auto chart = std::make_unique<CReportChart>();
        // Charts appended before the failure stay: if the third of four cannot be read, the list
        // has gained two.
        if (!chart->ReadFromBuffer(buffer)) return false;
        if (!AddChart(chart.get())) return false;
        chart.release();
    }
    return true;
}

bool CReportChartList::WriteToBuffer(CAXReqBuffer& buffer) const {
    // Charts flagged deleted are counted and written too; the flag travels in their record base.
    buffer.WriteInt(GetCount());
    for (int32_t i = 1; i <= GetCount(); ++i) {
        if (const CReportChart* chart = GetChart(i)) chart->WriteToBuffer(buffer);
    }
    return true;
}

bool CReportChartList::Contains(const CReportChart* chart) const {
    if (chart == nullptr) return false;
    for (int32_t i = 1; i <= GetCount(); ++i) {
        if (GetChart(i) == chart) return true;
    }
    return false;
}

void CReportChartList::ClearAllFlags(int32_t argument) {
    for (int32_t i = 1; i <= GetCount(); ++i) {
        if (CReportChart* chart = GetChart(i)) chart->ClearFlags(argument);
    }
}

// Matches m_position, not the record id. Two charts may share a position, and then the earlier one
// in the list wins.
CReportChart* CReportChartList::FindById(int32_t position) const {
    for (int32_t i = 1; i <= GetCount(); ++i) {
        CReportChart* chart = GetChart(i);
        if (chart != nullptr && !chart->IsDeleted() && chart->m_position == position) return chart;
    }
    return nullptr;
}

void CReportChartList::NextChartName(CAXString& text) const {
    // Ends without a bound because a chart can block just one name: with five charts, Chart_6 is
    // the latest possible answer.
    for (int32_t n = 1;; ++n) {
        text.Format(255, "Chart_%d", n);
        bool taken = false;
        for (int32_t i = 1; i <= GetCount() && !taken; ++i) {
            const CReportChart* chart = GetChart(i);
            taken = chart != nullptr && chart->m_title.Compare(text) == 0;
        }
        if (!taken) return;
    }
}

bool CReportChartList::DeleteChart(CReportChart* chart) {
    if (chart == nullptr) return false;
    for (int32_t i = 1; i <= GetCount(); ++i) {
        if (GetChart(i) != chart) continue;
        chart->m_deleted = 1;
        // A record id of -1 marks a chart never stored. It leaves the list before it is deleted,
        // and the caller's pointer is then dead although the result is true, as for a chart that
        // was merely flagged.
        if (chart->m_recordId == -1) {
            RemoveItems(1, i);
            delete chart;
        }
        return true;
    }
    return false;
}

void CReportChartList::DestroyAll() {
    RemoveAllItems<CReportChart>(*this, true);
}

int32_t CReportChartList::CountActive() const {
    int32_t count = 0;
    for (int32_t i = 1; i <= GetCount(); ++i)
        if (const CReportChart* chart = GetChart(i)) count += chart->IsDeleted() ? 0 : 1;
    return count;
}
