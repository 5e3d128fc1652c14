/*
 * Runs CReportModule end to end on sample data, with shipped style sheets and small ones written
 * on the spot, and calls the chart reader, the chart drawing and the axis label layout directly
 * where a finished page would hide the details. The fixture puts data and sheets into a temporary
 * folder; a run folder is created beside its data file, so the output lands there too. Most tests
 * run GenerateReport and then read result code, error text and file lists from the same object,
 * which owns the name arrays. The last two leave the module out and check the shipped schemas with
 * libxml2 alone.
 */
#include "platform/reportlib/report_module.h"

#include <cairo.h>
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/xmlschemas.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "platform/reportlib/report_charts.h"
#include "testing/temp_folder.h"

namespace {

using ax::testing::TempFolderTest;

const std::string kShipped = AX_REPORT_FILES;

std::string Testdata(const char* name) {
    return std::string(AX_TESTDATA) + "/" + name;
}

// Width and height from a PNG's header; 0 and 0 when it is no PNG.
std::pair<int, int> PngSize(const std::string& bytes) {
    // 24 bytes are the least that hold both numbers: 8 of signature, 4 of chunk length, 4 of chunk
    // type, then 4 each for width and height. A shorter string must be turned away before the
    // reads below index into it.
    if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return {0, 0};
    // PNG stores its numbers with the highest byte first. The bytes 00 00 01 40 give 1 * 256 + 64
    // = 320. The cast to unsigned char keeps a byte of 0x80 or more from being widened as a
    // negative number.
    auto be32 = [&](size_t at) {
        return (static_cast<unsigned char>(bytes[at]) << 24) | (static_cast<unsigned char>(bytes[at + 1]) << 16) |
               (static_cast<unsigned char>(bytes[at + 2]) << 8) | static_cast<unsigned char>(bytes[at + 3]);
    };
    return {be32(16), be32(20)};
}

class ReportModuleTest : public TempFolderTest {
protected:
    // Copies the data beside the test's other files, as the server writes it
    // into its temporary folder.
    std::string Data(const char* name) { return Put(name, Slurp(Testdata(name))); }
    // Wraps top-level elements into a complete style sheet. Listing exsl as an extension prefix
    // makes exsl:document an instruction that writes a page; without it the element would be
    // copied into the output as it stands. ImagePath has to be declared here for a body to use
    // $ImagePath. The file name is the same on each call, so a test works with one such sheet at a
    // time.
    std::string Sheet(const std::string& body) {
        return Put("sheet.xslt",
                   "<?xml version=\"1.0\"?>\n<xsl:stylesheet version=\"1.0\" "
                   "xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\" "
                   "xmlns:exsl=\"http://exslt.org/common\" extension-element-prefixes=\"exsl\">\n"
                   "<xsl:output method=\"html\"/><xsl:param name=\"ImagePath\"/>\n" +
                       body + "\n</xsl:stylesheet>\n");
    }
    // Gives an empty string when the run listed too few pages, so a check for expected text fails
    // cleanly instead of reading past the end of the name array.
    std::string Html(CReportModule& module, int index = 0) {
        return module.GetNumberOfHTMLFiles() > index ? Slurp(module.GetHTMLFilenames()[index]) : std::string();
    }
};

TEST_F(ReportModuleTest, ShippedSheetRendersTheTableAndItsChartsIntoTheRunFolder) {
    const std::string data = Data("trend.xml");
    CReportModule module;
    ASSERT_EQ(module.GenerateReport(data.c_str(), (kShipped + "/StyleSheets/Trend/NonDetailReport.xslt").c_str(),
                                    "/client/tmp/", true),
              0)
        << module.GetErrorText();
    EXPECT_STREQ(module.GetErrorText(), "");
    ASSERT_EQ(module.GetNumberOfHTMLFiles(), 1);
    const std::string page = Html(module);
    // The ampersand is still escaped in the finished page, so the search text has to carry the
    // entity as well.
    EXPECT_NE(page.find("Found &amp; fixed"), std::string::npos);
    EXPECT_NE(page.find("3/8/2004"), std::string::npos);
    // The prefix and the chart's file name are joined with nothing between them, which is why the
    // image reference passed above ends in a slash.
    EXPECT_NE(page.find("src=\"/client/tmp/chart1.png\""), std::string::npos);
    EXPECT_NE(page.find("src=\"/client/tmp/chart2.png\""), std::string::npos);
    ASSERT_EQ(module.GetNumberOfGraphs(), 2);
    // The two sizes differ on purpose of the check: they show that each file got its own chart's
    // dimensions and that the list keeps the order chart1, chart2.
    EXPECT_EQ(PngSize(Slurp(module.GetGraphFilenames()[0])), std::make_pair(320, 200));
    EXPECT_EQ(PngSize(Slurp(module.GetGraphFilenames()[1])), std::make_pair(250, 180));
    // The charts are drawn, not just named: none of the images is left out of the server images.
    EXPECT_EQ(module.GetNumberOfServerImages(), 0);
    // rfind with start position 0 can match only at the very beginning, so this asks whether the
    // page's full path starts with the run folder. The added slash keeps a sibling folder whose
    // name merely begins the same from passing.
    for (int i = 0; i < 1; ++i)
        EXPECT_EQ(std::string(module.GetHTMLFilenames()[i]).rfind(module.GetRunFolder() + "/", 0), 0u);
}

TEST_F(ReportModuleTest, ChartSeriesFollowTheirDataProviders) {
    xmlDocPtr doc = xmlReadFile(Testdata("trend.xml").c_str(), nullptr, XML_PARSE_NONET);
    // The document is freed before the charts are looked at, so what ReadCharts returns must hold
    // its own copies of titles, labels and values and no pointers into the tree.
    ASSERT_NE(doc, nullptr);
    const auto charts = ax::reportlib::ReadCharts(doc);
    xmlFreeDoc(doc);
    ASSERT_EQ(charts.size(), 2u);
    EXPECT_EQ(charts[0].title, "By week");
    EXPECT_EQ(charts[0].type, "3D Bar");
    ASSERT_EQ(charts[0].series.size(), 2u);
    EXPECT_EQ(charts[0].series[1].name, "Fixed");
    // Values and labels are parallel: the second series has 1 at 3/1/2004 and 3 at 3/8/2004.
    EXPECT_EQ(charts[0].series[1].values, (std::vector<double>{1, 3}));
    EXPECT_EQ(charts[0].series[1].labels, (std::vector<std::string>{"3/1/2004", "3/8/2004"}));
    // A "row" provider with a footer charts the column totals.
    ASSERT_EQ(charts[1].series.size(), 1u);
    EXPECT_EQ(charts[1].series[0].values, (std::vector<double>{6, 4}));
    EXPECT_TRUE(charts[1].showPercents);
}

// A pie's legend lines, however long their labels, end inside the picture
// (the share of each slice was cut off at its right edge).
TEST_F(ReportModuleTest, APieChartsLegendEndsInsideThePicture) {
    // Two widths, because the room left for the legend depends on the width of the picture. The
    // first label below is too long for either, so it has to be cut, while the values 3 and 1 give
    // shares of three quarters and one quarter to print after the labels.
    for (const int width : {200, 400}) {
        SCOPED_TRACE(width);
        ax::reportlib::ChartSpec chart;
        chart.type = "Pie";
        chart.width = width;
        chart.height = 200;
        chart.showPercents = true;
        chart.series.push_back({"Count", {"Found by a tester whose name is far too long for any legend", "Other"}, {3, 1}});
        const std::string path = PathOf("pie" + std::to_string(width) + ".png");
        std::string why;
        ASSERT_TRUE(ax::reportlib::DrawChart(chart, path, &why)) << why;
        cairo_surface_t* picture = cairo_image_surface_create_from_png(path.c_str());
        ASSERT_EQ(cairo_surface_status(picture), CAIRO_STATUS_SUCCESS);
        ASSERT_EQ(cairo_image_surface_get_width(picture), width);
        const unsigned char* pixels = cairo_image_surface_get_data(picture);
        const int stride = cairo_image_surface_get_stride(picture);
        // A pixel counts as ink when it is not pure white. The mask drops the top byte, which
        // holds alpha or nothing depending on the format cairo chose for the loaded PNG. Rows are
        // stepped by the stride, since cairo may pad them beyond width * 4 bytes.
        auto ink = [&](int x, int y) {
            const uint32_t pixel = *reinterpret_cast<const uint32_t*>(pixels + y * stride + x * 4) & 0xFFFFFF;
            return pixel != 0xFFFFFF;
        };
        int edgeInk = 0, legendInk = 0;
        for (int y = 0; y < 200; ++y) {
            // The last three columns must stay white, and the columns from 60 percent of the width
            // up to them must hold the legend. At width 400 that is x from 397 to 399 for the edge
            // and from 240 to 396 for the legend. The second count matters because a legend that
            // was never drawn would also leave the edge clean.
            for (int x = width - 3; x < width; ++x) edgeInk += ink(x, y) ? 1 : 0;
            for (int x = width * 6 / 10; x < width - 3; ++x) legendInk += ink(x, y) ? 1 : 0;
        }
        // The pixel pointer belongs to the surface, so the surface may go only after the counting
        // is done.
        cairo_surface_destroy(picture);
        EXPECT_EQ(edgeInk, 0) << "the legend runs into the right edge";
        EXPECT_GT(legendInk, 100) << "the legend is drawn";
    }
}

// The labels under a graph's x axis never overlap: as many as stand side by
// side with the chart's spacing between them, each cut to its room where
// even one per point is too wide; short ones label every point.
TEST_F(ReportModuleTest, TheLabelsOfTheXAxisNeverOverlap) {
    std::vector<std::string> names;
    for (int i = 1; i <= 12; ++i) names.push_back("Tester, Person number " + std::to_string(i));
    const std::vector<std::string> days{"3/1", "3/2", "3/3", "3/4"};
    // The slots run from far too narrow for a name (28), through one where labels must be thinned
    // out or cut (90), to one with ample room (400). The last case has short labels that fit at
    // every point.
    const struct {
        const std::vector<std::string>* labels;
        double slot;
        double spacing;
    } cases[] = {{&names, 28, 5}, {&names, 90, 25}, {&names, 400, 5}, {&days, 60, 5}};
    // Nothing is painted on this surface; one pixel is enough to get a context that measures text.
    // The font and size set here have to agree with those the layout measures with, or the gaps
    // computed below would mean nothing.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);
    cairo_t* cr = cairo_create(surface);
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 9);
    auto width = [cr](const std::string& text) {
        cairo_text_extents_t extents;
        cairo_text_extents(cr, text.c_str(), &extents);
        return extents.x_advance;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.slot) + " " + c.labels->front());
        const auto laid = ax::reportlib::LayOutAxisLabels(*c.labels, c.labels->size(), 44, c.slot, c.spacing);
        ASSERT_FALSE(laid.empty());
        for (size_t i = 1; i < laid.size(); ++i) {
            // Labels are centred, so each reaches half its width to either side. The gap is the
            // left end of this label minus the right end of the one before: centres at 100 and 160
            // with widths of 40 and 50 leave 135 - 120 = 15. The hundredth allowed below absorbs
            // rounding. A single label has no neighbour and passes.
            const double gap = (laid[i].centre - width(laid[i].text) / 2) -
                               (laid[i - 1].centre + width(laid[i - 1].text) / 2);
            EXPECT_GE(gap, c.spacing - 0.01) << laid[i - 1].text << " | " << laid[i].text;
        }
        if (c.labels == &days) EXPECT_EQ(laid.size(), days.size()) << "short labels label every point";
        if (c.slot == 400) EXPECT_EQ(laid.front().text, names.front()) << "a label with room stays whole";
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

TEST_F(ReportModuleTest, WithoutChartsNothingIsDrawn) {
    const std::string data = Data("trend.xml");
    CReportModule module;
    ASSERT_EQ(module.GenerateReport(data.c_str(), (kShipped + "/StyleSheets/Trend/NonDetailReport.xslt").c_str(),
                                    "./", false),
              0);
    EXPECT_EQ(module.GetNumberOfGraphs(), 0);
}

TEST_F(ReportModuleTest, PagesWrittenIntoTheRunFolderAndImagesOfTheServerAreListed) {
    const std::string data = Data("trend.xml");
    // Of the three images only the first counts as one of the server's. The second has the prefix
    // but a folder step after it, and the third lacks the prefix. The extra page goes to a
    // relative address, which resolves inside the run folder.
    const std::string sheet = Sheet(
        "<xsl:template match=\"/\"><html><body><img src=\"{$ImagePath}logo.gif\"/>"
        "<img src=\"{$ImagePath}../secret.gif\"/><img src=\"elsewhere.gif\"/>"
        "<exsl:document href=\"page2.html\" method=\"html\"><html><body>two</body></html></exsl:document>"
        "</body></html></xsl:template>");
    CReportModule module;
    ASSERT_EQ(module.GenerateReport(data.c_str(), sheet.c_str(), "IMG:", false), 0) << module.GetErrorText();
    ASSERT_EQ(module.GetNumberOfHTMLFiles(), 2);
    EXPECT_EQ(std::string(module.GetHTMLFilenames()[1]), module.GetRunFolder() + "/page2.html");
    EXPECT_NE(Html(module, 1).find("two"), std::string::npos);
    ASSERT_EQ(module.GetNumberOfServerImages(), 1);
    EXPECT_STREQ(module.GetServerImageFilenames()[0], "logo.gif");
}

// Every sheet below reaches for something outside its run folder; the run
// fails and nothing lands outside.
TEST_F(ReportModuleTest, SheetsCannotReadOrWriteOutsideTheirRunFolderNorReachTheNetwork) {
    const std::string secret = Put("secret.txt", "the secret words");
    const std::string data = Data("trend.xml");
    const struct {
        const char* what;
        std::string body;
    } cases[] = {
        {"read a file beside the data",
         "<xsl:template match=\"/\"><p><xsl:value-of select=\"document('" + secret + "')\"/></p></xsl:template>"},
        {"read through a relative path",
         "<xsl:template match=\"/\"><p><xsl:value-of select=\"document('secret.txt')\"/></p></xsl:template>"},
        {"read the network",
         "<xsl:template match=\"/\"><p><xsl:value-of select=\"document('http://127.0.0.1:9/x.xml')\"/></p>"
         "</xsl:template>"},
        {"write beside the run folder",
         "<xsl:template match=\"/\"><exsl:document href=\"../escaped.html\"><p>x</p></exsl:document>"
         "</xsl:template>"},
        {"write by absolute path",
         "<xsl:template match=\"/\"><exsl:document href=\"" + PathOf("escaped.html") +
             "\"><p>x</p></exsl:document></xsl:template>"},
        {"include another sheet", "<xsl:include href=\"" + secret + "\"/>"},
    };
    // A new module for each case, so that no page list or error text of an earlier run can reach
    // the checks of the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string sheet = Sheet(c.body);
        CReportModule module;
        const unsigned char result = module.GenerateReport(data.c_str(), sheet.c_str(), "./", false);
        const std::string page = Html(module);
        EXPECT_TRUE(result != 0 || page.find("secret words") == std::string::npos) << page;
        EXPECT_EQ(page.find("secret words"), std::string::npos);
        // Both writing cases aim at this one path: the run folder lies directly in the temporary
        // folder, so one step up from it is the same place that the absolute path names.
        EXPECT_EQ(Slurp(PathOf("escaped.html")), "");
    }
}

TEST_F(ReportModuleTest, ExternalEntitiesOfTheDataAreNeverFetched) {
    // An external entity may be plain text, so if the parser loaded this file its words would
    // become the content of Title and show up in the page.
    const std::string secret = Put("secret.txt", "the secret words");
    const std::string data =
        Put("data.xml", "<?xml version=\"1.0\"?>\n<!DOCTYPE NorvaneReport [<!ENTITY s SYSTEM \"" + secret +
                            "\">]>\n<NorvaneReport><Title>&s;</Title><Report/></NorvaneReport>");
    // The result code is left open: the run may fail or may produce a page without the entity's
    // text. Html gives an empty string in the first case, so the check holds for both.
    CReportModule module;
    module.GenerateReport(data.c_str(), (kShipped + "/StyleSheets/List/NonDetailReport.xslt").c_str(), "./",
                          false);
    EXPECT_EQ(Html(module).find("secret words"), std::string::npos);
}

TEST_F(ReportModuleTest, FailuresSayWhy) {
    const std::string good = Data("trend.xml");
    const std::string broken = Put("broken.xml", "<NorvaneReport><Report>");
    const std::string badSheet = Put("bad.xslt", "<xsl:stylesheet version=\"1.0\" "
                                                 "xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
                                                 "<xsl:template match=\"/\"><xsl:value-of select=\"((\"/></xsl:template>"
                                                 "</xsl:stylesheet>");
    const std::string sheet = kShipped + "/StyleSheets/List/NonDetailReport.xslt";
    // Code 2 stands for the data and code 3 for the sheet, each tried once with a malformed file
    // and once with a missing one. In every row the other input is good, so the code can come only
    // from the one under test.
    const struct {
        std::string data, sheet;
        unsigned char code;
        const char* text;
    } cases[] = {
        {broken, sheet, 2, "The report data could not be read."},
        {PathOf("missing.xml"), sheet, 2, "The report data could not be read."},
        {good, badSheet, 3, "The style sheet could not be compiled."},
        {good, PathOf("missing.xslt"), 3, "The style sheet could not be compiled."},
    };
    for (const auto& c : cases) {
        CReportModule module;
        EXPECT_EQ(module.GenerateReport(c.data.c_str(), c.sheet.c_str(), "./", false), c.code);
        // Only the beginning of the text is compared, because details of the failure may follow
        // the fixed sentence.
        EXPECT_EQ(std::string(module.GetErrorText()).rfind(c.text, 0), 0u) << module.GetErrorText();
        EXPECT_EQ(module.GetNumberOfHTMLFiles(), 0);
    }
}

TEST_F(ReportModuleTest, CancelEndsARunningTransformation) {
    const std::string data = Data("trend.xml");
    // Each call makes two more: 2^60 steps, far beyond any patience.
    const std::string sheet = Sheet(
        "<xsl:template match=\"/\"><xsl:call-template name=\"t\"><xsl:with-param name=\"n\" select=\"60\"/>"
        "</xsl:call-template></xsl:template>"
        "<xsl:template name=\"t\"><xsl:param name=\"n\"/><xsl:if test=\"$n &gt; 0\">"
        "<xsl:call-template name=\"t\"><xsl:with-param name=\"n\" select=\"$n - 1\"/></xsl:call-template>"
        "<xsl:call-template name=\"t\"><xsl:with-param name=\"n\" select=\"$n - 1\"/></xsl:call-template>"
        "</xsl:if></xsl:template>");
    // The nesting never goes deeper than about 60 calls, one for each value of n, so the depth
    // limit does not end this run. It is the number of calls that explodes, and Cancel has to stop
    // it.
    CReportModule module;
    std::atomic<bool> done{false};
    unsigned char result = 0;
    std::thread worker([&] {
        result = module.GenerateReport(data.c_str(), sheet.c_str(), "./", false);
        done = true;
    });
    // Cancel once the transformation runs, so that it is the running one that stops.
    while (!done && !module.IsTransforming()) std::this_thread::yield();
    while (!done) {
        module.Cancel();
        std::this_thread::yield();
    }
    // The worker writes result without a lock; joining it first is what makes reading the variable
    // here well defined.
    worker.join();
    EXPECT_EQ(result, 4);
    EXPECT_STREQ(module.GetErrorText(), "The report was stopped because it ran longer than allowed.");
}

TEST_F(ReportModuleTest, ShippedSchemasAreSchemas) {
    for (const char* name : {"NonDetailReport.xsd", "DetailReport.xsd"}) {
        xmlSchemaParserCtxtPtr parser = xmlSchemaNewParserCtxt((kShipped + "/" + name).c_str());
        // xmlSchemaParse returns null for a file that is no valid schema. The name in the message
        // tells which of the two it was.
        xmlSchemaPtr schema = xmlSchemaParse(parser);
        EXPECT_NE(schema, nullptr) << name;
        if (schema != nullptr) xmlSchemaFree(schema);
        xmlSchemaFreeParserCtxt(parser);
    }
}

TEST_F(ReportModuleTest, TheSampleDataFollowsTheNonDetailSchema) {
    xmlSchemaParserCtxtPtr parser = xmlSchemaNewParserCtxt((kShipped + "/NonDetailReport.xsd").c_str());
    xmlSchemaPtr schema = xmlSchemaParse(parser);
    ASSERT_NE(schema, nullptr);
    xmlSchemaValidCtxtPtr valid = xmlSchemaNewValidCtxt(schema);
    // Zero means the document is valid; a positive number is a validation error and -1 an internal
    // one. The validation context refers to the schema, so it is freed first.
    EXPECT_EQ(xmlSchemaValidateFile(valid, Testdata("trend.xml").c_str(), 0), 0);
    xmlSchemaFreeValidCtxt(valid);
    xmlSchemaFree(schema);
    xmlSchemaFreeParserCtxt(parser);
}

}  // namespace
