/*
 * Turns the charts described in a report's XML into PNG files. DrawReportCharts has ReadCharts
 * read the report's table once and resolve each chart's data providers against it into series,
 * then hands each chart to DrawChart. That paints background and title and passes the rest to
 * DrawPie or DrawGraph, which share the palette and the text helpers. The text helpers set the
 * font size but not the face, so a face must be selected on the cairo context before they measure
 * or draw.
 */
#include "platform/reportlib/report_charts.h"

#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>

namespace ax::reportlib {

namespace {

// Bounds in pixels that Side applies to a size given in the report: 10 becomes 50, and 9999
// becomes 4096.
constexpr int kMinSide = 50;
constexpr int kMaxSide = 4096;
constexpr double kPi = 3.14159265358979323846;
// The size of the x axis's category labels.
constexpr double kAxisFont = 9;

// Copies the node's text and frees libxml2's buffer. A null node gives an empty string, so a
// missing element reads like an empty one.
std::string Text(xmlNodePtr node) {
    if (node == nullptr) return std::string();
    xmlChar* content = xmlNodeGetContent(node);
    std::string out = content != nullptr ? reinterpret_cast<const char*>(content) : "";
    xmlFree(content);
    return out;
}

// The type is checked first because the text between elements also appears as sibling nodes. Names
// are compared case-sensitively and without their namespace.
bool Is(xmlNodePtr node, const char* name) {
    return node != nullptr && node->type == XML_ELEMENT_NODE &&
           std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0;
}

// Finds the first match among the direct children. Null in gives null out, which lets callers
// chain calls through elements that may be missing.
xmlNodePtr Child(xmlNodePtr parent, const char* name) {
    if (parent == nullptr) return nullptr;
    for (xmlNodePtr c = parent->children; c != nullptr; c = c->next)
        if (Is(c, name)) return c;
    return nullptr;
}

// A missing or non-numeric ID gives 0, which the callers leave out because their IDs begin at 1 or
// 2.
long Id(xmlNodePtr node) {
    xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>("ID"));
    const long id = value != nullptr ? std::strtol(reinterpret_cast<const char*>(value), nullptr, 10) : 0;
    xmlFree(value);
    return id;
}

// Takes the leading number and ignores what follows it; text without a number gives 0. The decimal
// separator follows the program's C locale.
double Number(const std::string& text) {
    return std::strtod(text.c_str(), nullptr);
}

// The table of a trend or distribution report: row labels, one value per
// column, the rows' totals and the footer's column totals.
struct Table {
    std::vector<std::string> columns;
    std::vector<std::string> rows;
    // Indexed by row, then by column; ReadTable pads the rows to equal length.
    std::vector<std::vector<double>> cells;
    std::vector<double> rowTotals;
    // Empty when there is no footer, and Resolve picks its "row" meaning by that.
    std::vector<double> columnTotals;
};

// Builds the table in two passes, because the column count is known only after the last row.
// Heading IDs run one ahead of cell IDs: heading 3 and cell 2 both belong to columns[1].
Table ReadTable(xmlNodePtr report) {
    Table table;
    std::map<long, std::string> headings;
    for (xmlNodePtr h = Child(Child(report, "TableHeader"), "ColHeading"); h != nullptr; h = h->next)
        if (Is(h, "ColHeading") && Id(h) >= 2) headings[Id(h)] = Text(Child(h, "Label"));
    size_t columnCount = 0;
    for (xmlNodePtr row = Child(Child(report, "DataRows"), "Row"); row != nullptr; row = row->next) {
        if (!Is(row, "Row")) continue;
        std::map<long, double> values;
        double total = 0.0;
        for (xmlNodePtr c = row->children; c != nullptr; c = c->next) {
            if (Is(c, "Col")) values[Id(c)] = Number(Text(Child(c, "Data")));
            if (Is(c, "Subtotal")) total = Number(Text(Child(c, "Data")));
        }
        std::vector<double> line;
        // The map hands out IDs in ascending order, so each resize can only lengthen the line and
        // never drops a value. Cells 1 = 5 and 4 = 7 give {5, 0, 0, 7}. The cap of 100000 keeps a
        // huge ID from demanding a huge line.
        for (const auto& [id, value] : values)
            if (id >= 1) {
                line.resize(static_cast<size_t>(std::min<long>(id, 100000)), 0.0);
                line[static_cast<size_t>(std::min<long>(id, 100000)) - 1] = value;
            }
        columnCount = std::max(columnCount, line.size());
        table.rows.push_back(Text(Child(Child(row, "RowHeading"), "Label")));
        table.cells.push_back(std::move(line));
        table.rowTotals.push_back(total);
    }
    // Makes the rows equally long, which Resolve relies on when it indexes a cell by column
    // without checking the row's length.
    for (auto& line : table.cells) line.resize(columnCount, 0.0);
    for (size_t i = 0; i < columnCount; ++i) {
        auto it = headings.find(static_cast<long>(i) + 2);
        table.columns.push_back(it != headings.end() ? it->second : std::string());
    }
    if (xmlNodePtr footer = Child(report, "TableFooter")) {
        // Columns without a subtotal keep 0. IDs count from 1 as in the rows, and those beyond the
        // last column are skipped.
        table.columnTotals.assign(columnCount, 0.0);
        for (xmlNodePtr s = footer->children; s != nullptr; s = s->next)
            if (Is(s, "Subtotal") && Id(s) >= 1 && static_cast<size_t>(Id(s)) <= columnCount)
                table.columnTotals[static_cast<size_t>(Id(s)) - 1] = Number(Text(Child(s, "Data")));
    }
    return table;
}

// A data provider: "col" k is column k over the rows (k one past the last
// column: the rows' totals); "row" r is the column totals over the columns
// when the table has a footer, else row r over the columns.
bool Resolve(const Table& table, const std::string& base, long id, ChartSeries& series) {
    if (base == "col" && id >= 1) {
        const size_t k = static_cast<size_t>(id);
        // With three columns, 1 to 3 pick a column, 4 picks the row totals and 5 is refused.
        if (k > table.columns.size() + 1) return false;
        series.name = k <= table.columns.size() ? table.columns[k - 1] : "Totals";
        series.labels = table.rows;
        for (size_t r = 0; r < table.rows.size(); ++r)
            series.values.push_back(k <= table.columns.size() ? table.cells[r][k - 1] : table.rowTotals[r]);
        return true;
    }
    if (base == "row" && id >= 1) {
        series.labels = table.columns;
        // With column totals present the ID no longer matters, as long as it is at least 1.
        if (!table.columnTotals.empty()) {
            series.name = "Totals";
            series.values = table.columnTotals;
            return true;
        }
        const size_t r = static_cast<size_t>(id);
        if (r > table.rows.size()) return false;
        series.name = table.rows[r - 1];
        series.values = table.cells[r - 1];
        return true;
    }
    return false;
}

// The fallback applies only to empty text. Text that is not a number reads as 0 and so becomes the
// smallest side.
int Side(const std::string& text, int fallback) {
    if (text.empty()) return fallback;
    const long value = std::strtol(text.c_str(), nullptr, 10);
    return static_cast<int>(std::clamp<long>(value, kMinSide, kMaxSide));
}

struct Rgb {
    double r, g, b;
};

// Red sits in the lowest byte and blue in the third, so 255 is pure red and 16711680 pure blue.
// Cairo wants each part between 0 and 1.
Rgb FromColorRef(unsigned value) {
    return {(value & 0xFF) / 255.0, ((value >> 8) & 0xFF) / 255.0, ((value >> 16) & 0xFF) / 255.0};
}

const Rgb kPalette[] = {{0.22, 0.42, 0.69}, {0.85, 0.37, 0.22}, {0.30, 0.65, 0.33}, {0.58, 0.40, 0.74},
                        {0.93, 0.70, 0.20}, {0.35, 0.70, 0.80}, {0.80, 0.30, 0.55}, {0.55, 0.55, 0.55}};

// Wraps around after the eight palette entries: index 8 has the colour of index 0.
Rgb Colour(size_t i) {
    return kPalette[i % (sizeof kPalette / sizeof kPalette[0])];
}

// A shade below 1 darkens the colour; the depth layers use 0.6.
void Set(cairo_t* cr, const Rgb& c, double shade = 1.0) {
    cairo_set_source_rgb(cr, c.r * shade, c.g * shade, c.b * shade);
}

// y is the baseline of the text, not its top. Centring moves the start left by half the width of
// the drawn glyphs.
void Label(cairo_t* cr, double x, double y, const std::string& text, double size, bool centred) {
    cairo_set_font_size(cr, size);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, text.c_str(), &extents);
    cairo_move_to(cr, centred ? x - extents.width / 2 : x, y);
    cairo_show_text(cr, text.c_str());
}

// A round upper bound for the value axis.
double NiceMax(double max) {
    // Never returns 0, because DrawGraph divides by the result.
    if (max <= 0) return 1.0;
    // The power of ten at or below max. For 37 it is 10, the steps give 10, 20, 25 and 50, and 50
    // is the first to reach it.
    const double magnitude = std::pow(10.0, std::floor(std::log10(max)));
    for (double step : {1.0, 2.0, 2.5, 5.0, 10.0})
        if (step * magnitude >= max) return step * magnitude;
    return 10.0 * magnitude;
}

// Measures the advance rather than the inked width, so spaces at the end count too. It leaves the
// font size set on the context.
double TextWidth(cairo_t* cr, const std::string& text, double size) {
    cairo_set_font_size(cr, size);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, text.c_str(), &extents);
    return extents.x_advance;
}

// The label cut from its end, with "..." behind it, until label and tail fit
// the width (the tail, a slice's share, is never cut).
std::string FitLabel(cairo_t* cr, std::string label, const std::string& tail, double size, double width) {
    if (TextWidth(cr, label + tail, size) <= width) return label + tail;
    while (!label.empty()) {
        label.pop_back();
        // A cut never leaves half of a UTF-8 character.
        while (!label.empty() && (static_cast<unsigned char>(label.back()) & 0xC0) == 0x80) label.pop_back();
        // After the continuation bytes are gone, their lead byte must go as well. Cutting "a" plus
        // the bytes C3 A9 first drops A9, then C3 here, and leaves "a".
        if (!label.empty() && (static_cast<unsigned char>(label.back()) & 0xC0) == 0xC0) label.pop_back();
        if (TextWidth(cr, label + "..." + tail, size) <= width) return label + "..." + tail;
    }
    // Reached when not even "..." with the tail fits. The tail is returned however wide it is;
    // without a tail the result is empty.
    return tail;
}

// Draws the first series only. Zero and negative values count for nothing: they get no slice, no
// legend line and no part in the sum.
void DrawPie(cairo_t* cr, const ChartSpec& chart, double top, bool depth) {
    const ChartSeries* series = chart.series.empty() ? nullptr : &chart.series.front();
    double sum = 0.0;
    if (series != nullptr)
        for (double v : series->values) sum += v > 0 ? v : 0;
    // The legend keeps to the right of the picture, as wide as its longest
    // line needs but at most 60% of the picture; its lines end inside it.
    constexpr double kFont = 10, kBox = 13, kMargin = 6;
    // Keeps the index of the slice, because skipped values make a line's position differ from its
    // slice's, and both must get the same colour.
    struct Line {
        size_t slice;
        std::string label, share;
    };
    std::vector<Line> lines;
    double widest = 0;
    for (size_t i = 0; series != nullptr && sum > 0 && i < series->values.size(); ++i) {
        if (series->values[i] <= 0) continue;
        Line line{i, i < series->labels.size() ? series->labels[i] : std::string(), std::string()};
        if (chart.showPercents) {
            char share[32];
            // Each share is rounded by itself, so they need not add up to 100: three equal slices
            // show 33% each.
            std::snprintf(share, sizeof share, " (%.0f%%)", 100.0 * series->values[i] / sum);
            line.share = share;
        }
        widest = std::max(widest, TextWidth(cr, line.label + line.share, kFont));
        lines.push_back(std::move(line));
    }
    // In a picture 400 wide, a longest line of 100 puts the legend at 281. A line of 300 would put
    // it at 81, so the 40% limit of 160 holds and FitLabel shortens the text later.
    const double legendLeft =
        lines.empty() ? chart.width : std::max(chart.width * 0.4, chart.width - kMargin - kBox - widest);
    const double pieWidth = std::max(10.0, legendLeft - kMargin);
    const double cx = pieWidth / 2.0;
    const double cy = top + (chart.height - top) / 2.0;
    // The 12 pixels leave room for the depth layer, which lies 8 lower. At 400 by 300 with a title
    // and the legend at 281, the height decides: 268 / 2 - 12 = 122.
    const double radius = std::max(5.0, std::min(pieWidth / 2.0 - kMargin, (chart.height - top) / 2.0 - 12));
    // A missing series also has the sum 0 and ends here with a grey outline, so the code below can
    // use the series pointer and divide by the sum.
    if (sum <= 0) {
        cairo_set_source_rgb(cr, 0.6, 0.6, 0.6);
        cairo_arc(cr, cx, cy, radius, 0, 2 * kPi);
        cairo_stroke(cr);
        return;
    }
    // The darker, lower layer is drawn first so that the front one covers all but its lower edge.
    for (int layer = depth ? 1 : 0; layer >= 0; --layer) {
        // Cairo measures angles from the right, clockwise on the screen, so this starts the first
        // slice at the top.
        double angle = -kPi / 2;
        for (size_t i = 0; i < series->values.size(); ++i) {
            const double v = series->values[i];
            if (v <= 0) continue;
            const double sweep = 2 * kPi * v / sum;
            Set(cr, Colour(i), layer == 1 ? 0.6 : 1.0);
            cairo_move_to(cr, cx, cy + layer * 8);
            cairo_arc(cr, cx, cy + layer * 8, radius, angle, angle + sweep);
            cairo_close_path(cr);
            cairo_fill(cr);
            angle += sweep;
        }
    }
    // Legend with the share of each slice.
    const double textWidth = chart.width - kMargin - (legendLeft + kBox);
    double y = top + 14;
    // Lines that would run past the bottom are left out. At a height of 300 with a title, y starts
    // at 46 and 18 lines fit.
    for (size_t k = 0; k < lines.size() && y < chart.height - 4; ++k) {
        Set(cr, Colour(lines[k].slice));
        cairo_rectangle(cr, legendLeft, y - 9, 9, 9);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 0, 0, 0);
        Label(cr, legendLeft + kBox, y, FitLabel(cr, lines[k].label, lines[k].share, kFont, textWidth), kFont, false);
        y += 14;
    }
}

// Draws grid, axes and value labels for a scale from 0 to max. y grows downwards in cairo, so
// higher values are subtracted from bottom.
void DrawAxes(cairo_t* cr, const ChartSpec& chart, double top, double left, double bottom, double right,
              double max) {
    cairo_set_line_width(cr, 1.0);
    if (chart.showGrid) {
        cairo_set_source_rgb(cr, 0.85, 0.85, 0.85);
        // Starts at 1 because the line for 0 is the axis itself.
        for (int i = 1; i <= 4; ++i) {
            const double y = bottom - (bottom - top) * i / 4.0;
            cairo_move_to(cr, left, y);
            cairo_line_to(cr, right, y);
        }
        cairo_stroke(cr);
    }
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_move_to(cr, left, top);
    cairo_line_to(cr, left, bottom);
    cairo_line_to(cr, right, bottom);
    cairo_stroke(cr);
    for (int i = 0; i <= 4; ++i) {
        char value[32];
        // A max of 50 gives 0, 12.5, 25, 37.5 and 50; %g drops needless zeros.
        std::snprintf(value, sizeof value, "%g", max * i / 4.0);
        Label(cr, 4, bottom - (bottom - top) * i / 4.0 + 4, value, 9, false);
    }
}

// Draws bars, areas or lines over a common scale. It needs at least one series, which DrawChart
// checks, because the axis labels come from the first.
void DrawGraph(cairo_t* cr, const ChartSpec& chart, double top, bool depth) {
    // Several series need a legend, so the right margin grows from 12 to 110 pixels.
    const double left = 44, right = chart.width - (chart.series.size() > 1 ? 110.0 : 12.0);
    const double bottom = chart.height - 28.0;
    size_t points = 0;
    // Starting at 0 keeps the baseline at zero; negative values do not extend the scale and are
    // drawn on the baseline by yOf.
    double max = 0.0;
    for (const ChartSeries& s : chart.series) {
        points = std::max(points, s.values.size());
        for (double v : s.values) max = std::max(max, v);
    }
    max = NiceMax(max);
    DrawAxes(cr, chart, top, left, bottom, right, max);
    // A narrow picture leaves no room for data: at a width of 50, right is 38 and lies before left
    // at 44. Only the axes are drawn then.
    if (points == 0 || right <= left) return;
    const double slot = (right - left) / static_cast<double>(points);
    // With max 50, top 32 and bottom 272, a value of 25 lands at 152.
    auto yOf = [&](double v) { return bottom - (bottom - top) * std::clamp(v, 0.0, max) / max; };
    const bool bars = chart.type.find("Bar") != std::string::npos;
    const bool area = chart.type.find("Area") != std::string::npos;
    const double offset = depth ? 5.0 : 0.0;
    for (size_t s = 0; s < chart.series.size(); ++s) {
        const ChartSeries& series = chart.series[s];
        if (bars) {
            // The bars of one category share 80% of its slot, with 10% free on either side. For
            // two series and a slot of 50, each bar is 20 wide and they start 5 and 25 into the
            // slot.
            const double width = slot * 0.8 / static_cast<double>(chart.series.size());
            for (size_t i = 0; i < series.values.size(); ++i) {
                const double x = left + slot * i + slot * 0.1 + width * s;
                const double y = yOf(series.values[i]);
                if (depth) {
                    // The dark copy, shifted right and up, must come before the bar that covers
                    // most of it.
                    Set(cr, Colour(s), 0.6);
                    cairo_rectangle(cr, x + offset, y - offset, width, bottom - y);
                    cairo_fill(cr);
                }
                Set(cr, Colour(s));
                cairo_rectangle(cr, x, y, width, bottom - y);
                cairo_fill(cr);
            }
        } else {
            // The shifted back layer comes first here too; the front layer has a shift of 0.
            for (int layer = depth ? 1 : 0; layer >= 0; --layer) {
                const double shift = layer * offset;
                for (size_t i = 0; i < series.values.size(); ++i) {
                    // Points sit in the middle of their slots, right above the category labels.
                    const double x = left + slot * (i + 0.5) + shift;
                    const double y = yOf(series.values[i]) - shift;
                    if (i == 0)
                        cairo_move_to(cr, x, y);
                    else
                        cairo_line_to(cr, x, y);
                }
                Set(cr, Colour(s), layer == 1 ? 0.6 : 1.0);
                if (area && !series.values.empty()) {
                    // Closes the outline along the baseline, from below the last point back to
                    // below the first, so that the fill reaches down to the axis.
                    cairo_line_to(cr, left + slot * (series.values.size() - 0.5) + shift, bottom - shift);
                    cairo_line_to(cr, left + slot * 0.5 + shift, bottom - shift);
                    cairo_close_path(cr);
                    cairo_fill(cr);
                } else {
                    cairo_set_line_width(cr, 2.0);
                    cairo_stroke(cr);
                }
            }
        }
    }
    // Category labels under the axis, as many as fit side by side.
    cairo_set_source_rgb(cr, 0, 0, 0);
    // The first series' labels stand for all series, and points limits how many are used.
    for (const AxisLabel& label :
         LayOutAxisLabels(chart.series.front().labels, points, left, slot, chart.labelSpacing))
        Label(cr, label.centre, bottom + 14, label.text, kAxisFont, true);
    if (chart.series.size() > 1) {
        double y = top + 12;
        // The legend stops at the axis, so series further down get no entry.
        for (size_t s = 0; s < chart.series.size() && y < bottom; ++s, y += 14) {
            Set(cr, Colour(s));
            cairo_rectangle(cr, right + 8, y - 9, 9, 9);
            cairo_fill(cr);
            cairo_set_source_rgb(cr, 0, 0, 0);
            Label(cr, right + 21, y, chart.series[s].name, 10, false);
        }
    }
}

}  // namespace

// Picks every n-th label so that neighbours keep the spacing between them, and returns each with
// the centre of its slot. No labels, no points or a slot without width give an empty list.
std::vector<AxisLabel> LayOutAxisLabels(const std::vector<std::string>& labels, size_t points, double left,
                                        double slot, double spacing) {
    std::vector<AxisLabel> out;
    const size_t count = std::min(labels.size(), points);
    if (count == 0 || slot <= 0) return out;
    // Measured in the font the chart draws them with.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);
    cairo_t* cr = cairo_create(surface);
    // Must be the same face that DrawChart selects, or the measured widths would not match the
    // drawn ones.
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    double widest = 0;
    for (size_t i = 0; i < count; ++i) widest = std::max(widest, TextWidth(cr, labels[i], kAxisFont));
    // Grows until the step holds the widest label and the spacing. With a slot of 20, a widest
    // label of 45 and a spacing of 10, 55 are needed, so every third label is taken (60).
    size_t every = 1;
    while (every < count && slot * static_cast<double>(every) < widest + spacing) ++every;
    // The loop also ends when the step reaches the number of labels, even if the widest still does
    // not fit; FitLabel then cuts the text to this room.
    const double room = std::max(0.0, slot * static_cast<double>(every) - spacing);
    for (size_t i = 0; i < count; i += every)
        out.push_back({FitLabel(cr, labels[i], std::string(), kAxisFont, room), left + slot * (i + 0.5)});
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return out;
}

// Reads the charts in document order. A null or empty document gives an empty list.
std::vector<ChartSpec> ReadCharts(xmlDocPtr doc) {
    std::vector<ChartSpec> charts;
    xmlNodePtr root = doc != nullptr ? xmlDocGetRootElement(doc) : nullptr;
    if (root == nullptr) return charts;
    // Read once, as the charts all draw on the same table.
    const Table table = ReadTable(Child(root, "Report"));
    for (xmlNodePtr node = root->children; node != nullptr; node = node->next) {
        if (!Is(node, "Chart")) continue;
        ChartSpec chart;
        chart.title = Text(Child(Child(node, "ChartTitle"), "Title"));
        chart.type = Text(Child(node, "ChartType"));
        chart.width = Side(Text(Child(node, "ChartWidth")), 400);
        chart.height = Side(Text(Child(node, "ChartHeight")), 300);
        const std::string background = Text(Child(node, "BackgroundColor"));
        if (!background.empty()) chart.background = static_cast<unsigned>(std::strtoul(background.c_str(), nullptr, 10));
        xmlNodePtr graph = Child(node, "Graph");
        // With a Graph element the grid is on unless ShowGrid is exactly "0", so a missing
        // ShowGrid turns it on. Without the element the default of ChartSpec stays.
        if (graph != nullptr) chart.showGrid = Text(Child(graph, "ShowGrid")) != "0";
        const std::string spacing = Text(Child(Child(Child(graph, "XAxisLabel"), "ChartLabel"), "Spacing"));
        if (!spacing.empty())
            chart.labelSpacing =
                static_cast<int>(std::clamp(std::strtol(spacing.c_str(), nullptr, 10), 0L, 200L));
        xmlNodePtr pieLabel = Child(Child(node, "Pie"), "ChartLabel");
        if (pieLabel != nullptr) chart.showPercents = Text(Child(pieLabel, "Percents")) == "1";
        for (xmlNodePtr p = node->children; p != nullptr; p = p->next) {
            if (!Is(p, "DataProvider")) continue;
            ChartSeries series;
            const std::string id = Text(Child(p, "ID"));
            // A provider that names no existing row or column is left out, and the chart keeps its
            // other series.
            if (Resolve(table, Text(Child(p, "Base")), std::strtol(id.c_str(), nullptr, 10), series))
                chart.series.push_back(std::move(series));
        }
        // A chart without any series is kept too, so the numbers in the file names follow the
        // charts in the document.
        charts.push_back(std::move(chart));
    }
    return charts;
}

// Paints one chart in memory and writes it as a PNG to path. Returns false with why set when that
// fails.
bool DrawChart(const ChartSpec& chart, const std::string& path, std::string* why) {
    // The font caches that charts fill go back at exit, so that leak
    // checkers see only real leaks.
    static std::once_flag cleanUp;
    // Registers the exit handler once, however many charts are drawn and from whichever threads.
    std::call_once(cleanUp, [] {
        std::atexit([] {
            // Cairo has to let go of its font objects before fontconfig is shut down.
            cairo_debug_reset_static_data();
            FcFini();
        });
    });
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, chart.width, chart.height);
    cairo_t* cr = cairo_create(surface);
    Set(cr, FromColorRef(chart.background));
    cairo_paint(cr);
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    // The drawing area starts at 10, or at 32 below a title.
    double top = 10;
    if (!chart.title.empty()) {
        cairo_set_source_rgb(cr, 0, 0, 0);
        Label(cr, chart.width / 2.0, 20, chart.title, 14, true);
        top = 32;
    }
    // True only when the type begins with "3D".
    const bool depth = chart.type.rfind("3D", 0) == 0;
    // A pie is drawn even without a series, as an empty circle; a graph needs one because
    // DrawGraph reads the first.
    if (chart.type.find("Pie") != std::string::npos)
        DrawPie(cr, chart, top, depth);
    else if (!chart.series.empty())
        DrawGraph(cr, chart, top, depth);
    cairo_destroy(cr);
    // Cairo keeps an earlier failure of the surface, such as one at its creation, and reports it
    // here, so creation needs no check of its own.
    const cairo_status_t status = cairo_surface_write_to_png(surface, path.c_str());
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) {
        if (why != nullptr) *why = std::string("Unable to write the chart ") + path + ": " + cairo_status_to_string(status);
        return false;
    }
    return true;
}

// Writes chart1.png, chart2.png and so on into folder, which must already exist, and appends their
// paths to files. It stops at the first failure; files then still names the charts written before
// it.
bool DrawReportCharts(xmlDocPtr doc, const std::string& folder, std::vector<std::string>& files,
                      std::string* why) {
    const std::vector<ChartSpec> charts = ReadCharts(doc);
    for (size_t i = 0; i < charts.size(); ++i) {
        const std::string path = folder + "/chart" + std::to_string(i + 1) + ".png";
        if (!DrawChart(charts[i], path, why)) return false;
        files.push_back(path);
    }
    return true;
}

}  // namespace ax::reportlib
