/*
 * Checks how import files are cut into records and how a run words its progress, with no server
 * running. The fixture puts given bytes into a file, then opens and indexes it, so that whole
 * lists of records can be compared. The runs either take no step or take spoiled records only, so
 * nothing is sent over their connection.
 */
#include "client/reports/transfer/text_import.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/protocol/ax_backend_server.h"
#include "testing/temp_folder.h"

namespace {

using ax::client::DelimitedImportFile;
using ax::client::ImportParseOptions;

class TextImportFileTest : public ax::testing::TempFolderTest {
protected:
    // The result keeps its own copy of the bytes, so it can be returned by value. EXPECT_TRUE is
    // used because gtest's ASSERT macros need a function that returns void.
    DelimitedImportFile Indexed(const std::string& bytes, const ImportParseOptions& options) {
        DelimitedImportFile file;
        std::string why;
        EXPECT_TRUE(file.Open(Put("in.txt", bytes), &why)) << why;
        file.Index(options);
        return file;
    }
    static std::vector<std::string> Records(const DelimitedImportFile& file) {
        std::vector<std::string> records;
        for (size_t n = 1; n <= file.RecordCount(); ++n) records.push_back(file.Record(n));
        return records;
    }
};

TEST_F(TextImportFileTest, RecordsEndAtLineEndsOutsideQuotesAndEmptyOnesArePassedOver) {
    ImportParseOptions comma;
    comma.separator = ',';
    // Four records: the quoted line end stays in the second, the empty line and the line of two
    // blanks are passed over, a lone LF ends the third and the end of the file the last. Without
    // quote handling the second splits in two, which makes five.
    const std::string bytes = "a,b\r\n\"two\r\nlines\",c\r\n\r\n  \r\nunix,line\nlast,\"no end\"";
    EXPECT_EQ(Records(Indexed(bytes, comma)),
              (std::vector<std::string>{"a,b", "\"two\r\nlines\",c", "unix,line", "last,\"no end\""}));
    comma.quotes = false;
    EXPECT_EQ(Indexed(bytes, comma).RecordCount(), 5u) << "without quote handling the quoted line end splits";
    ImportParseOptions tabs;
    // The CR appears only when the record is read, after the line ends were found, so this stays
    // one record.
    tabs.verticalTabToReturn = true;
    EXPECT_EQ(Records(Indexed("x\vy\tz\r\n", tabs)), (std::vector<std::string>{"x\ry\tz"}));
}

// A quote that never closes spoils the record of its own line alone: the
// records after it are read as usual (a quote that a field running over
// lines seems to close with is taken as another field's opening when no
// separator or line end follows it).
TEST_F(TextImportFileTest, AQuoteThatNeverClosesSpoilsOnlyItsOwnLine) {
    ImportParseOptions comma;
    comma.separator = ',';
    // In the first case the end of the file shows that the quote never closed, in the second a
    // later quote followed by q does. The next two hold fields that close properly over two lines,
    // one with doubled quotes and a lone CR as line end.
    const struct {
        const char* bytes;
        std::vector<std::string> records;
        std::vector<std::string> problems;
    } cases[] = {
        {"a,b\r\nx,\"never\r\ny,z\r\n",
         {"a,b", "x,\"never", "y,z"},
         {"", "the quote that opens on line 2 never closes.", ""}},
        {"x,\"open\r\ny,\"q\",z\nw,v",
         {"x,\"open", "y,\"q\",z", "w,v"},
         {"the quote that opens on line 1 never closes.", "", ""}},
        {"a,\"two\r\nlines\",b\r\nc,d", {"a,\"two\r\nlines\",b", "c,d"}, {"", ""}},
        {"a,\"said \"\"hi\"\"\r\nmore\",b\rc,d", {"a,\"said \"\"hi\"\"\r\nmore\",b", "c,d"}, {"", ""}},
        {"last,\"no end", {"last,\"no end"}, {"the quote that opens on line 1 never closes."}},
    };
    for (const auto& c : cases) {
        const DelimitedImportFile file = Indexed(c.bytes, comma);
        EXPECT_EQ(Records(file), c.records) << c.bytes;
        std::vector<std::string> problems;
        for (size_t n = 1; n <= file.RecordCount(); ++n) problems.push_back(file.Problem(n));
        EXPECT_EQ(problems, c.problems) << c.bytes;
    }
}

// Record counts and lengths are not bounded by 16 bits.
TEST_F(TextImportFileTest, FortyThousandRecordsAndAFortyThousandByteRecordAreCountedAndReadWhole) {
    std::string bytes;
    for (int i = 1; i <= 40000; ++i) bytes += "User " + std::to_string(i) + "\r\n";
    // 40000 lies above 32767, the most a signed 16-bit number holds.
    const std::string big(40000, 'd');
    bytes += "Long\t" + big + "\r\n";
    const DelimitedImportFile file = Indexed(bytes, ImportParseOptions());
    ASSERT_EQ(file.RecordCount(), 40001u);
    EXPECT_EQ(file.Record(40000), "User 40000");
    EXPECT_EQ(file.Record(40001), "Long\t" + big);
    EXPECT_EQ(ax::client::PreviewFields(file.Record(40001), ImportParseOptions()),
              (std::vector<std::string>{"Long", std::string(255, 'd')}));
    CAXBackendServer unused;
    ax::client::TextImportJob job;
    job.kind = ax::client::TextImportJob::kUsers;
    // Dropping the heading makes 2 the first record taken, while the total stays at 40001.
    job.ignoreFirstRecord = true;
    const ax::client::TextImportRun run(unused, file, job, {});
    EXPECT_EQ(run.StatusText(), "Importing user 2 of 40001");
}

// A cancelled run says after which record of how many it stopped as its
// counts count: a dropped heading is in neither figure. The records here are
// spoiled (their quotes never close), so that they are taken without a server.
TEST_F(TextImportFileTest, ACancelCountsTheRecordsAsTheCountsDoWithoutTheDroppedHeading) {
    ImportParseOptions comma;
    comma.separator = ',';
    for (const bool heading : {true, false}) {
        SCOPED_TRACE(heading ? "with a heading" : "without");
        const DelimitedImportFile file =
            Indexed(std::string(heading ? "Summary,Type\r\n" : "") + "x,\"a\r\ny,\"b\r\nz,\"c\r\n", comma);
        ASSERT_EQ(file.RecordCount(), heading ? 4u : 3u);
        CAXBackendServer unused;
        ax::client::TextImportJob job;
        job.kind = ax::client::TextImportJob::kDefects;
        job.ignoreFirstRecord = heading;
        ax::client::TextImportRun run(unused, file, job, "Importing defect %lu of %lu");
        ASSERT_TRUE(run.Step());
        ASSERT_TRUE(run.Step());
        // One record is still left, so the summary speaks of a cancel. With the heading counter_
        // stands at 4 of 4, without it at 3 of 3; Sent() is 2 both times.
        run.Cancel();
        EXPECT_EQ(run.SummaryText(),
                  "Import cancelled after record 2 of 3. 2 records read, 0 imported, 2 refused.");
    }
}

TEST(TextImportPreviewTest, QuotedFieldsPreviewWithoutTheirQuotes) {
    ImportParseOptions comma;
    comma.separator = ',';
    // The comma within quotes does not split, the blanks around a quoted field go as well as its
    // quotes, and a doubled quote becomes one.
    EXPECT_EQ(ax::client::PreviewFields("a, \"b, c\" ,\"say \"\"hi\"\"\"", comma),
              (std::vector<std::string>{"a", "b, c", "say \"hi\""}));
}

}  // namespace
