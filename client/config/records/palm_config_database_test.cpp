// The handheld reporter's configuration database: the layout of a new one,
// reading back what was written, older and damaged files.
#include "client/config/records/palm_config_database.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/file_size_limit.h"
#include "testing/temp_folder.h"

namespace ax::client {
namespace {

// Decodes big-endian numbers on its own, as the PalmGet under test is local to its source file.
uint32_t PalmTestGet(const std::string& bytes, size_t at, int width) {
    uint32_t value = 0;
    for (int i = 0; i < width; ++i) value = (value << 8) | static_cast<uint8_t>(bytes[at + i]);
    return value;
}

ReporterSettings PalmSample() {
    ReporterSettings settings;
    // Must run before the assignments below, which change single fields of the default layout. The
    // sample covers lists with two, one and no values, a name with a colon inside, and a CR LF
    // break.
    SetDefaultFieldLayout(settings);
    for (int i = 0; i < kReporterFieldCount; ++i) settings.fields[i].freeText = i == kReporterVersionField;
    settings.fields[0].values = {"Crash", "Cosmetic"};
    settings.fields[3].values = {"1.0"};
    settings.fields[1].required = 1;
    settings.fields[5].visible = 0;
    settings.fields[2].name = "Prod:uct";
    settings.title = "Fennick";
    settings.instructions = "first\r\nsecond";
    settings.prefix = "PF";
    return settings;
}

// The record of a database's bytes, by its number (1..count).
std::string PalmRecord(const std::string& bytes, int number) {
    const uint32_t count = PalmTestGet(bytes, 76, 2);
    // Entry n starts at 78 + 8 * (n - 1) with its offset; the next entry's offset ends the record,
    // and the last record runs to the end of the bytes.
    const uint32_t start = PalmTestGet(bytes, 78 + 8 * (number - 1), 4);
    const uint32_t end = static_cast<uint32_t>(number) < count ? PalmTestGet(bytes, 78 + 8 * number, 4)
                                                               : static_cast<uint32_t>(bytes.size());
    return bytes.substr(start, end - start);
}

TEST(PalmConfigDatabaseTest, ANewDatabaseHasTheHandheldLayout) {
    CPalmConfigDatabase database;
    const std::string bytes = database.Write(PalmSample(), 3900000000u);
    // The name has 14 characters, so 18 NULs fill it up to 32.
    EXPECT_EQ(bytes.substr(0, 32), std::string("Fennick-Config") + std::string(18, '\0'));
    EXPECT_EQ(PalmTestGet(bytes, 32, 2), 8u);
    EXPECT_EQ(PalmTestGet(bytes, 34, 2), 1u);
    EXPECT_EQ(PalmTestGet(bytes, 36, 4), 3900000000u);
    EXPECT_EQ(PalmTestGet(bytes, 40, 4), 3900000000u);
    // Type is the seventh of the four-byte numbers that start at 36, so it lies at 60, with the
    // creator right behind it at 64.
    EXPECT_EQ(bytes.substr(60, 8), "rsrcFNKR");
    EXPECT_EQ(PalmTestGet(bytes, 76, 2), 18u);
    EXPECT_EQ(PalmTestGet(bytes, 78, 4), 222u);
    for (int i = 0; i < 18; ++i) {
        EXPECT_EQ(bytes[78 + 8 * i + 4], 0);
        EXPECT_EQ(PalmTestGet(bytes, 78 + 8 * i + 5, 3), static_cast<uint32_t>(i + 1));
    }
    // Each string is given with its length, since the constructor without one would stop at the
    // first NUL inside. The flag records show the sample's exceptions: free text at the fourth
    // field, required at the second, not visible at the sixth.
    const std::vector<std::string> records = {
        std::string("\0\0\0\1\0\0", 6),
        std::string("Crash\0Cosmetic\0\0", 16),
        std::string(1, '\0'),  // a list without values
        std::string(1, '\0'),
        std::string("1.0\0\0", 5),
        std::string(1, '\0'),
        std::string(1, '\0'),
        std::string("Fennick\0", 8),
        std::string("first\nsecond\0", 13),
        std::string("PF\0", 3),
        std::string("Type:\0", 6),
        std::string("Severity:\0", 10),
        std::string("Prod:uct:\0", 10),
        std::string("Version:\0", 9),
        std::string("Reproduced:\0", 12),
        std::string("Component:\0", 11),
        std::string("\0\1\0\0\0\0", 6),
        std::string("\1\1\1\1\1\0", 6),
    };
    for (int i = 0; i < 18; ++i) EXPECT_EQ(PalmRecord(bytes, i + 1), records[i]) << "record " << i + 1;
}

TEST(PalmConfigDatabaseTest, AWrittenFileReadsBackAndKeepsItsHeaderWhenWrittenAgain) {
    ax::testing::TempFolder folder;
    const std::string path = folder.PathOf("Fennick-Config.pdb");
    CPalmConfigDatabase written;
    std::string why;
    ASSERT_TRUE(written.WriteFile(path, PalmSample(), &why)) << why;

    CPalmConfigDatabase read;
    ReporterSettings back;
    ASSERT_TRUE(read.ReadFile(path, &back, &why)) << why;
    ReporterSettings expected = PalmSample();
    // Read takes the version from the header, where Write put 1. The instructions need no change
    // here, as their CR LF is stored as LF and expanded again on reading.
    expected.version = 1;
    expected.fields[2].name = "Prod";  // cut at its first colon
    EXPECT_EQ(back, expected);

    // An edited database keeps its own header numbers and entry ids.
    std::string bytes = ax::testing::Slurp(path);
    // The modification number fills bytes 48 to 51, and the low byte comes last.
    bytes[48 + 3] = 7;             // modification number
    bytes[78 + 8 * 2 + 4] = 0x40;  // attributes of record 3
    CPalmConfigDatabase edited;
    ASSERT_TRUE(edited.Read(bytes, &back));
    // The loaded modification number and record attributes survive, while the dates are replaced
    // by the time passed in.
    const std::string again = edited.Write(back, 3900000001u);
    EXPECT_EQ(PalmTestGet(again, 48, 4), 7u);
    EXPECT_EQ(static_cast<uint8_t>(again[78 + 8 * 2 + 4]), 0x40);
    EXPECT_EQ(PalmTestGet(again, 36, 4), 3900000001u);

    // A full disk leaves the old file as it was.
    const std::string before = ax::testing::Slurp(path);
    {
        // The header and record list alone take 222 bytes, so a limit of 100 makes the write fail.
        // The block ends the limit's lifetime before the file is read again.
        ax::testing::FileSizeLimit full(100);
        EXPECT_FALSE(written.WriteFile(path, PalmSample(), &why));
    }
    EXPECT_EQ(ax::testing::Slurp(path), before);
    // The failed write must not leave a temporary file beside the old one.
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"Fennick-Config.pdb"});
}

TEST(PalmConfigDatabaseTest, AVersionZeroDatabaseHasTenRecordsAndKeepsTheCallersLayout) {
    CPalmConfigDatabase database;
    std::string bytes = database.Write(PalmSample(), 1);
    // Ten entries, version 0, the tenth record to the end of the file.
    const uint32_t shift = 8 * 8;
    // Keeps the header and the first ten entries, 158 bytes. The eight dropped entries bring each
    // record 64 bytes forward, so the first offset goes from 222 to 158.
    std::string old = bytes.substr(0, 78 + 80);
    // Bytes 35 and 77 are the low bytes of the version and the record count; their high bytes are
    // already 0.
    old[35] = 0;
    old[77] = 10;
    for (int i = 0; i < 10; ++i) {
        const uint32_t offset = PalmTestGet(bytes, 78 + 8 * i, 4) - shift;
        for (int b = 0; b < 4; ++b) old[78 + 8 * i + b] = static_cast<char>((offset >> (24 - 8 * b)) & 0xFF);
    }
    // Copies records 1 to 10, which end where record 11 starts in the new layout.
    old += bytes.substr(222, PalmTestGet(bytes, 78 + 8 * 10, 4) - 222);
    ReporterSettings settings;
    SetDefaultFieldLayout(settings);
    // Set before reading, because a version 0 file has no record for this flag and the value has
    // to survive. The sample itself requires a different field.
    settings.fields[4].required = 1;
    ASSERT_TRUE(database.Read(old, &settings));
    EXPECT_EQ(settings.version, 0);
    EXPECT_EQ(settings.prefix, "PF");
    EXPECT_EQ(settings.fields[0].values, (std::vector<std::string>{"Crash", "Cosmetic"}));
    // Comes from the default layout set above, not from the sample's Prod:uct, whose record was
    // left out of the file.
    EXPECT_EQ(settings.fields[2].name, "Product");
    EXPECT_EQ(settings.fields[4].required, 1);
    // Writing always upgrades to version 1 with 18 records, even after loading the ten-record
    // form.
    const std::string rewritten = database.Write(settings, 2);
    EXPECT_EQ(PalmTestGet(rewritten, 34, 2), 1u);
    EXPECT_EQ(PalmTestGet(rewritten, 76, 2), 18u);
}

TEST(PalmConfigDatabaseTest, FilesThatAreNotOrDamagedDatabasesAreRefused) {
    CPalmConfigDatabase database;
    const std::string good = database.Write(PalmSample(), 1);
    // Overwrites bytes without changing the length, so only the patched item differs from the good
    // file.
    auto with = [&](size_t at, const std::string& bytes) {
        std::string out = good;
        out.replace(at, bytes.size(), bytes);
        return out;
    };
    // Record 18 empty: every field visible.
    std::string emptyVisible = good.substr(0, good.size() - 6);
    // The first two cases both replace the NUL at byte 14. Position 78 + 8 * 5 is the offset of
    // record 6: 65536 lies past the end, and 0xE0 is 224, behind the list but before record 5.
    // Cutting the last 6 bytes leaves record 18 starting exactly at the end of the file, which is
    // valid and empty.
    const struct {
        const char* what;
        std::string bytes;
        bool valid;
    } cases[] = {
        {"other name", with(0, "Fennick-Configs"), false},
        {"no terminator", with(14, "X"), false},
        {"short header", good.substr(0, 60), false},
        {"19 records", with(76, std::string("\0\x13", 2)), false},
        {"list past the end", good.substr(0, 100), false},
        {"record past the end", with(78 + 8 * 5, std::string("\0\1\0\0", 4)), false},
        {"records out of order", with(78 + 8 * 5, std::string("\0\0\0\xE0", 4)), false},
        {"empty visible record", emptyVisible, true},
    };
    for (const auto& c : cases) {
        ReporterSettings settings;
        // A refused file must leave the caller's settings untouched, which the title shows.
        settings.title = "kept";
        EXPECT_EQ(database.Read(c.bytes, &settings), c.valid) << c.what;
        if (!c.valid) EXPECT_EQ(settings.title, "kept") << c.what;
        // The sixth field was written as not visible, so finding 1 there too comes from the empty
        // record.
        if (c.valid)
            for (const ReporterField& field : settings.fields) EXPECT_EQ(field.visible, 1);
    }
}

}  // namespace
}  // namespace ax::client
