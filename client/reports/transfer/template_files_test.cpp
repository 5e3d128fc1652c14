/*
 * Checks the reading and writing of template files against bytes built by hand. Small helpers
 * assemble big- and little-endian numbers and the old entry blocks. The round-trip tests write a
 * template, look at the file's bytes or size and read it back, while the tests of old versions and
 * refused files put prepared bytes on disk and go straight to the reader. Because the expected
 * layout is spelled out here, a mistake that reader and writer share still shows.
 */
#include "client/reports/transfer/template_files.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "model/record_kinds.h"
#include "testing/temp_folder.h"

namespace {

class TemplateFilesTest : public ax::testing::TempFolderTest {
protected:
    std::string Path(const char* name) const { return PathOf(name); }
    std::string Bytes(const std::string& path) const { return Slurp(path); }
    // The base class has to be named: this Put hides the inherited one, so an unqualified call
    // would call itself without end. The result is the new file's path, which the tests hand
    // straight to the reader.
    std::string Put(const char* name, const std::string& bytes) const { return TempFolderTest::Put(name, bytes); }
};

// Most significant byte first: TemplateBytesBig(3, 2) gives 00 03. n must not exceed 4, since a
// 32-bit value may not be shifted by 32 bits or more.
std::string TemplateBytesBig(uint32_t value, int n) {
    std::string out;
    for (int i = n - 1; i >= 0; --i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
    return out;
}
// Least significant byte first: TemplateBytesLittle(65538, 4) gives 02 00 01 00.
std::string TemplateBytesLittle(uint32_t value, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
    return out;
}
// An old 76-byte block.
std::string OldTemplateBlock(int32_t kind, int32_t id, uint8_t selected) {
    // 4 + 4 + 1 + 67 bytes make the 76. The numbers inside a block are little-endian although the
    // header numbers before it are big-endian. The filler is not zero, so a value taken from a
    // wrong offset stands out.
    return TemplateBytesLittle(static_cast<uint32_t>(kind), 4) + TemplateBytesLittle(static_cast<uint32_t>(id), 4) +
           static_cast<char>(selected) + std::string(67, '\x55');
}

TEST_F(TemplateFilesTest, ExportTemplatesRoundTripInTheirVersion3Layout) {
    ax::client::TemplateFile out;
    out.direction = kTemplateExport;
    out.kind = kRecordKindDefect;
    // 65538 needs more than 16 bits: code that cut field ids to 16 bits would turn it into 2.
    out.fields = {{1, 1}, {65538, 0}};
    // These three options differ from the defaults in TemplateFile, so an option that the reader
    // fails to fill in shows up as its default.
    out.headings = 0;
    out.separator = 44;
    out.convertEols = 1;
    std::string why;
    ASSERT_TRUE(ax::client::WriteTemplateFile(Path("a.etm"), out, &why)) << why;
    // The pieces add up to 4 + 2 + 4 + 4 bytes of header, two entries of 5 and 6 bytes of options,
    // 30 in all. The unselected flag is the character '\0'; as a string literal it would append
    // nothing.
    const std::string expected = std::string("exmp") + TemplateBytesBig(3, 2) + "tcfd" + TemplateBytesLittle(2, 4) +
                                 TemplateBytesLittle(1, 4) + '\x01' + TemplateBytesLittle(65538, 4) + '\0' +
                                 TemplateBytesLittle(0, 2) + '\x0d' + ',' + TemplateBytesLittle(1, 2);
    EXPECT_EQ(Bytes(Path("a.etm")), expected) << "20 + 5N bytes";
    ax::client::TemplateFile in;
    ASSERT_EQ(ax::client::ReadTemplateFile(Path("a.etm"), kTemplateExport, &in), ax::client::TemplateFileStatus::kOk);
    EXPECT_EQ(in.kind, kRecordKindDefect);
    EXPECT_EQ(in.fields, out.fields);
    EXPECT_EQ(in.headings, 0);
    EXPECT_EQ(in.separator, 44);
    EXPECT_EQ(in.convertEols, 1);
}

TEST_F(TemplateFilesTest, ImportTemplatesRoundTripWithTheirSkippedColumns) {
    ax::client::TemplateFile out;
    out.direction = kTemplateImport;
    out.kind = kRecordKindUser;
    out.fields = {{1, 1}, {kSkippedColumnField, 0}, {9, 1}};
    // Apart from the separator, the options are set to the opposite of their defaults, so that the
    // read below must take them from the file.
    out.ignoreFirst = 1;
    out.separator = 9;
    out.handleQuotes = 0;
    out.verticalTabToReturn = 1;
    std::string why;
    ASSERT_TRUE(ax::client::WriteTemplateFile(Path("a.itm"), out, &why)) << why;
    // The header's 14 bytes and 7 of options (2 + 1 + 2 + 2) give 21; with three entries the file
    // has 36 bytes.
    EXPECT_EQ(Bytes(Path("a.itm")).size(), 21u + 5u * 3u);
    EXPECT_EQ(Bytes(Path("a.itm")).substr(0, 4), "immp");
    ax::client::TemplateFile in;
    ASSERT_EQ(ax::client::ReadTemplateFile(Path("a.itm"), kTemplateImport, &in), ax::client::TemplateFileStatus::kOk);
    EXPECT_EQ(in.kind, kRecordKindUser);
    EXPECT_EQ(in.fields, out.fields);
    EXPECT_EQ(std::make_tuple(in.ignoreFirst, in.separator, in.handleQuotes, in.verticalTabToReturn),
              std::make_tuple(int16_t{1}, uint8_t{9}, int16_t{0}, int16_t{1}));
    // An export template is no import template.
    EXPECT_EQ(ax::client::ReadTemplateFile(Path("a.itm"), kTemplateExport, &in),
              ax::client::TemplateFileStatus::kNotATemplate);
}

TEST_F(TemplateFilesTest, OldVersionsAreReadFromTheirBlocks) {
    // Export version 2: headings, line byte, separator, kind and count big-endian.
    const std::string exportV2 = std::string("exmp") + TemplateBytesBig(2, 2) + TemplateBytesBig(1, 2) + '\x0d' + '\t' +
                                 TemplateBytesBig(static_cast<uint32_t>(kRecordKindDefect), 4) + TemplateBytesBig(2, 4) +
                                 OldTemplateBlock(0, 10, 1) + OldTemplateBlock(0, 2, 0) + TemplateBytesBig(1, 2);
    // One object serves both reads, so the second must replace the fields and the kind left by the
    // first, not add to them.
    ax::client::TemplateFile file;
    ASSERT_EQ(ax::client::ReadTemplateFile(Put("v2.etm", exportV2), kTemplateExport, &file),
              ax::client::TemplateFileStatus::kOk);
    EXPECT_EQ(file.version, 2);
    EXPECT_EQ(file.kind, kRecordKindDefect);
    EXPECT_EQ(file.fields, (ImportExportFields{{10, 1}, {2, 0}}));
    EXPECT_TRUE(file.hasConvertEols);
    // The final two bytes, after both blocks, hold this value; the default is 0, so a 1 must come
    // from the file.
    EXPECT_EQ(file.convertEols, 1);
    // Import version 1: only "ignore first record"; the kind is the last block's that names one.
    const std::string importV1 = std::string("immp") + TemplateBytesBig(1, 2) + TemplateBytesBig(1, 2) +
                                 TemplateBytesBig(2, 2) + OldTemplateBlock(kRecordKindCustomer, 1, 1) +
                                 OldTemplateBlock(-1, -1, 0);
    ASSERT_EQ(ax::client::ReadTemplateFile(Put("v1.itm", importV1), kTemplateImport, &file),
              ax::client::TemplateFileStatus::kOk);
    // The second block's kind is -1, which names none, so the customer kind of the first block
    // stands. Its field id of -1 is still kept as an entry.
    EXPECT_EQ(file.kind, kRecordKindCustomer);
    EXPECT_EQ(file.ignoreFirst, 1);
    // The member starts as true, so the reader itself has to clear it for a version 1 file.
    EXPECT_FALSE(file.hasParseOptions);
    EXPECT_EQ(file.fields, (ImportExportFields{{1, 1}, {-1, 0}}));
}

// A file is refused, never read past its end, when its lengths claim more
// than it holds.
TEST_F(TemplateFilesTest, ForeignShortAndDamagedFilesAreRefused) {
    using Status = ax::client::TemplateFileStatus;
    // Ends just before the entry count, so that a case can append a count of its own choosing.
    const std::string v3Head = std::string("exmp") + TemplateBytesBig(3, 2) + "tcfd";
    // Each case breaks one thing. The count of 100000 would need 500000 bytes of entries where 30
    // follow; "options cut off" holds its one entry whole but 1 of the 6 option bytes; 40000 old
    // blocks would need 3040000 bytes where one block of 76 follows. In the last case the lengths
    // agree, so the refusal comes from the kind alone. The files of versions 4 and 0 end after the
    // version, which must therefore be judged before anything later is read.
    const struct {
        const char* name;
        std::string bytes;
        Status status;
    } cases[] = {
        {"other magic", std::string("XXXX") + TemplateBytesBig(3, 2) + std::string(20, '\0'), Status::kNotATemplate},
        {"version 4", std::string("exmp") + TemplateBytesBig(4, 2), Status::kWrongVersion},
        {"version 0", std::string("exmp") + TemplateBytesBig(0, 2), Status::kCannotOpen},
        {"too short for a header", "exm", Status::kCannotOpen},
        {"count beyond the file", v3Head + TemplateBytesLittle(100000, 4) + std::string(30, '\0'), Status::kDamaged},
        {"options cut off", v3Head + TemplateBytesLittle(1, 4) + std::string(5, '\0') + "\1", Status::kDamaged},
        {"old count beyond the file",
         std::string("exmp") + TemplateBytesBig(1, 2) + TemplateBytesBig(1, 2) + "\r\t" + "tcfd" +
             TemplateBytesBig(40000, 4) + OldTemplateBlock(0, 1, 1),
         Status::kDamaged},
        {"old import naming no kind",
         std::string("immp") + TemplateBytesBig(1, 2) + TemplateBytesBig(0, 2) + TemplateBytesBig(1, 2) +
             OldTemplateBlock(-1, 1, 1),
         Status::kDamaged},
    };
    for (const auto& c : cases) {
        ax::client::TemplateFile file;
        // The direction follows the file's own magic; an import file read as an export would stop
        // at kNotATemplate before its blocks were looked at. Taking the first four characters this
        // way is also fine for the three-byte case, as the string constructor stops at the end.
        EXPECT_EQ(ax::client::ReadTemplateFile(Put("t.etm", c.bytes),
                                               std::string(c.bytes, 0, 4) == "immp" ? kTemplateImport : kTemplateExport,
                                               &file),
                  c.status)
            << c.name;
    }
    ax::client::TemplateFile file;
    // A file that does not exist gives the same status as one too short for its header.
    EXPECT_EQ(ax::client::ReadTemplateFile(Path("missing.etm"), kTemplateExport, &file), Status::kCannotOpen);
}

}  // namespace
