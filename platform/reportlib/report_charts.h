// Charts of trend and distribution reports: reads the table and the "Chart"
// elements of a report's XML data and draws each chart as a PNG file with
// cairo. Safe for concurrent use on different documents.
#pragma once

#include <libxml/tree.h>

#include <string>
#include <vector>

namespace ax::reportlib {

// One data series of a chart: its name and one (label, value) pair per point.
struct ChartSeries {
    std::string name;
    std::vector<std::string> labels;
    std::vector<double> values;
};

// What one "Chart" element asks for, with its series resolved against the
// report's table.
struct ChartSpec {
    std::string title;
    std::string type;  // "Pie", "3D Pie", "Bar", "3D Bar", "Area", "3D Area", "Line", "3D Line"
    int width = 400;
    int height = 300;
    unsigned background = 0xFFFFFF;  // as the data writes it: 0x00BBGGRR
    bool showGrid = true;
    bool showPercents = false;
    // The least room, in pixels, between two labels of the x axis.
    int labelSpacing = 5;
    std::vector<ChartSeries> series;
};

// One category label under a graph's x axis as it is drawn: its text (cut,
// with "...", to the room it has) and the x of its centre.
struct AxisLabel {
    std::string text;
    double centre = 0;
};
// The labels of the first points of a graph whose points stand slot pixels
// apart from left on: every n-th point's label, n as small as lets no two
// labels come nearer than spacing pixels (in the axis font); a label wider
// than the room of n points is cut to it.
std::vector<AxisLabel> LayOutAxisLabels(const std::vector<std::string>& labels, size_t points, double left,
                                        double slot, double spacing);

// The charts of the document in document order; an element without a usable
// data provider still yields a chart (drawn empty).
std::vector<ChartSpec> ReadCharts(xmlDocPtr doc);

// Draws one chart into path. False with *why when the file cannot be written.
bool DrawChart(const ChartSpec& chart, const std::string& path, std::string* why);

// Draws every chart of the document into folder as "chart<N>.png"; the paths
// written are appended to files. False with *why at the first failure.
bool DrawReportCharts(xmlDocPtr doc, const std::string& folder, std::vector<std::string>& files,
                      std::string* why);

}  // namespace ax::reportlib
