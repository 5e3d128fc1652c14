// The stand-alone reporter's settings block in a program file: finding it,
// reading each version, writing it back in place, and refusing contents
// that do not fit, damaged counts and failed writes.
#include "client/config/records/reporter_settings.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "testing/file_size_limit.h"
#include "testing/temp_folder.h"

namespace ax::client {
namespace {

// Big-endian 16-bit and short-text pieces of a hand-made block.
std::string ReporterBlockInt16(int value) {
    // The mask makes negative values work as well: -1 gives FF FF, and 30000 (0x7530) gives 75 30.
    return {static_cast<char>((value >> 8) & 0xFF), static_cast<char>(value & 0xFF)};
}
std::string ReporterBlockText(const std::string& text) {
    return std::string(1, static_cast<char>(text.size())) + text;
}
// Writes the flag, the count and the values in the order ReporterBlockReader::List reads them; (0,
// {"c"}) gives the six bytes 00 00 00 01 01 63.
std::string ReporterBlockList(int freeText, const std::vector<std::string>& values) {
    std::string out = ReporterBlockInt16(freeText) + ReporterBlockInt16(static_cast<int>(values.size()));
    for (const std::string& value : values) out += ReporterBlockText(value);
    return out;
}
// A block of the size holding the contents after the start marker.
std::string MadeReporterBlock(const std::string& contents, size_t size = 4096) {
    // Contents may take size - 8 bytes, as resize would cut anything longer off without notice.
    std::string out = "F*K*" + contents;
    out.resize(size - 4, '\0');
    return out + "E*K*";
}

// Differs from the defaults in visibility, the required flag, a name and the texts, so a decoder
// that fell back to defaults would show up. The version stays at 4, which makes the encoder write
// the per-field part.
ReporterSettings SampleReporterSettings() {
    ReporterSettings settings;
    SetDefaultFieldLayout(settings);
    for (int i = 0; i < kReporterFieldCount; ++i) settings.fields[i].values = {"v" + std::to_string(i), "w"};
    settings.fields[2].visible = 0;
    settings.fields[1].required = 1;
    settings.fields[0].name = "Kind\r\nof bug";
    settings.title = "Reporter";
    settings.instructions = "one\r\ntwo\r\nthree";
    settings.prefix = "BUG";
    return settings;
}

// Puts a block between filler bytes and keeps the whole file image in program_, so a test can
// later compare the file on disk with what it put there.
class ReporterBlockFileTest : public ax::testing::TempFolderTest {
protected:
    // A program file: code bytes, the block, more code bytes.
    std::string PutProgram(const std::string& block, size_t before = 5000, size_t after = 300) {
        program_ = std::string(before, 'x') + block + std::string(after, 'y');
        return Put("fennick.exe", program_);
    }
    std::string program_;
};

// Runs FindReporterBlock over files whose first marker is not always the answer: a marker across
// two windows, a start without an end, several possible ends and several blocks.
TEST_F(ReporterBlockFileTest, FindsTheFirstBlockWithAnEndMarkerAndTheSmallestSize) {
    struct Case {
        const char* what;
        std::string file;
        ReporterFindResult result;
        uint32_t offset;
        uint32_t size;
    };
    // A start marker at 8190 straddles the first two scan windows.
    std::string straddling = std::string(8190, 'a') + MadeReporterBlock("");
    // The decoy's possible ends 4092 and 8188 fall into the real block's zero bytes and 16380 lies
    // past the end of the file, so the search goes on to 4 + 200 = 204.
    std::string decoy = "F*K*" + std::string(200, 'b') + MadeReporterBlock(ReporterBlockInt16(4), 8192);
    // End markers at +4092 and +8188: the smaller block wins.
    std::string both = MadeReporterBlock("", 8192);
    // Put into the zero bytes, so the marker at 8188 stays too and both sizes would fit.
    both.replace(4092, 4, "E*K*");
    std::string twoBlocks = MadeReporterBlock("") + MadeReporterBlock("");
    // In the row without ends, the first marker finds filler at 4092, 8188 and 16380, and the last
    // one, at 20004, has its possible ends past the 20008 bytes of the file.
    const Case cases[] = {
        {"straddling", straddling, ReporterFindResult::kFound, 8190, 4096},
        {"decoy first", decoy, ReporterFindResult::kFound, 204, 8192},
        {"both ends", both, ReporterFindResult::kFound, 0, 4096},
        {"two blocks", twoBlocks, ReporterFindResult::kFound, 0, 4096},
        {"16 KiB", MadeReporterBlock("", 16384), ReporterFindResult::kFound, 0, 16384},
        {"markers without ends", "F*K*" + std::string(20000, 'c') + "F*K*", ReporterFindResult::kNotReporter,
         0, 0},
        {"empty", "", ReporterFindResult::kNotReporter, 0, 0},
    };
    for (const Case& c : cases) {
        ReporterBlockLocation location;
        EXPECT_EQ(FindReporterBlock(Put("p.exe", c.file), &location), c.result) << c.what;
        EXPECT_EQ(location.found, c.result == ReporterFindResult::kFound) << c.what;
        if (location.found) {
            EXPECT_EQ(location.offset, c.offset) << c.what;
            EXPECT_EQ(location.size, c.size) << c.what;
        }
    }
    ReporterBlockLocation location;
    EXPECT_EQ(FindReporterBlock(PathOf("missing.exe"), &location), ReporterFindResult::kNotReporter);
}

TEST_F(ReporterBlockFileTest, AWrittenBlockReadsBackByteForByteAndLeavesTheProgramAsItWas) {
    const std::string path = PutProgram(MadeReporterBlock(ReporterBlockInt16(4), 8192));
    ReporterBlockLocation location;
    ASSERT_EQ(FindReporterBlock(path, &location), ReporterFindResult::kFound);
    const ReporterSettings settings = SampleReporterSettings();
    std::string block;
    ASSERT_TRUE(EncodeReporterBlock(settings, location.size, &block));
    std::string why;
    ASSERT_TRUE(WriteReporterBlock(path, location, block, &why)) << why;

    const std::string written = ax::testing::Slurp(path);
    ASSERT_EQ(written.size(), program_.size());
    // The block fills offsets 5000 to 13191; the program on both sides has to be unchanged.
    EXPECT_EQ(written.substr(0, 5000), program_.substr(0, 5000));
    EXPECT_EQ(written.substr(5000 + 8192), program_.substr(5000 + 8192));
    std::string reread;
    ASSERT_TRUE(ReadReporterBlock(path, location, &reread, &why)) << why;
    EXPECT_EQ(reread, block);
    ReporterSettings back;
    ASSERT_EQ(DecodeReporterBlock(reread, &back), ReporterBlockRead::kLists);
    // The 15 bytes of instructions take 13 in the block, one CR per line break, and have their LFs
    // again after decoding.
    EXPECT_EQ(back, settings);
    // Line breaks are single carriage returns inside the block.
    EXPECT_NE(block.find(ReporterBlockText("one\rtwo\rthree")), std::string::npos);
}

TEST_F(ReporterBlockFileTest, ContentsTooLargeForTheBlockAreRefusedAndTheFileStaysAsItWas) {
    const std::string path = PutProgram(MadeReporterBlock(ReporterBlockInt16(4)));
    ReporterSettings settings = SampleReporterSettings();
    // Six lists of 20 values of 40 characters: about 5 KB.
    for (ReporterField& field : settings.fields) field.values.assign(20, std::string(40, 'q'));
    std::string block = "unchanged";
    // The lists alone take 6 * (4 + 20 * 41) = 4944 bytes, more than the 4092 before the end
    // marker of this size but within the 8188 of the next.
    EXPECT_FALSE(EncodeReporterBlock(settings, 4096, &block));
    EXPECT_EQ(block, "unchanged");
    EXPECT_TRUE(EncodeReporterBlock(settings, 8192, &block));
    // A block of the wrong size is not written either.
    ReporterBlockLocation location;
    ASSERT_EQ(FindReporterBlock(path, &location), ReporterFindResult::kFound);
    std::string why;
    // block now has 8192 bytes and the location says 4096, so the write is refused before the file
    // is opened.
    EXPECT_FALSE(WriteReporterBlock(path, location, block, &why));
    EXPECT_EQ(ax::testing::Slurp(path), program_);
}

TEST_F(ReporterBlockFileTest, AFailedWriteIsReported) {
    const std::string path = PutProgram(MadeReporterBlock(ReporterBlockInt16(4)));
    ReporterBlockLocation location;
    ASSERT_EQ(FindReporterBlock(path, &location), ReporterFindResult::kFound);
    std::string block;
    ASSERT_TRUE(EncodeReporterBlock(SampleReporterSettings(), location.size, &block));
    std::string why;
    {
        // No byte may be written at the block's place.
        ax::testing::FileSizeLimit full(location.offset);
        // The marker check still passes, as the limit does not hinder reading; the first pwrite,
        // which starts exactly at the limit, fails with EFBIG.
        EXPECT_FALSE(WriteReporterBlock(path, location, block, &why));
    }
    EXPECT_EQ(why, "File too large");
    EXPECT_EQ(ax::testing::Slurp(path), program_);

    // A file that no longer holds the block there is not written.
    const std::string other = Put("other.exe", std::string(20000, 'z'));
    // With 20000 bytes this file reaches past the location, so the refusal comes from the marker
    // comparison and not from a short read.
    EXPECT_FALSE(WriteReporterBlock(other, location, block, &why));
    EXPECT_EQ(ax::testing::Slurp(other), std::string(20000, 'z'));
}

TEST_F(ReporterBlockFileTest, TheProgramOfARunningProcessIsInUse) {
    // A copy of sleep(1) with a block appended, running from the folder.
    std::string program = ax::testing::Slurp("/bin/sleep");
    ASSERT_FALSE(program.empty());
    // The loader does not need the bytes after the program's own, so the copy still runs with a
    // block at its end.
    const std::string path = Put("running", program + MadeReporterBlock(ReporterBlockInt16(4)));
    ASSERT_EQ(::chmod(path.c_str(), 0755), 0);
    ReporterBlockLocation location;
    ASSERT_EQ(FindReporterBlock(path, &location), ReporterFindResult::kFound);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child marks its write end close-on-exec and leaves through _exit if exec fails, so none
    // of the test program's cleanup runs twice.
    if (child == 0) {
        ::close(ready[0]);
        ::fcntl(ready[1], F_SETFD, FD_CLOEXEC);
        ::execl(path.c_str(), "running", "600", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(ready[1]);
    // The pipe's write end closes when the exec succeeds.
    char byte = 0;
    // Waits until the last write end is gone. The parent has closed its own, as the read would
    // otherwise block for ever.
    EXPECT_EQ(::read(ready[0], &byte, 1), 0);
    ::close(ready[0]);
    EXPECT_EQ(FindReporterBlock(path, &location), ReporterFindResult::kInUse);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
}

// Decodes versions 0 to 3, checks which parts come from the block and which from the defaults,
// then encodes the result and decodes it again.
TEST(ReporterBlockTest, OlderVersionsGetTheDefaultsAndComeBackAsVersionThree) {
    struct Case {
        int version;
        std::string contents;
        ReporterBlockRead read;
        size_t listsRead;
    };
    std::string fiveLists;
    for (int i = 0; i < 5; ++i) fiveLists += ReporterBlockList(0, {"a" + std::to_string(i)});
    std::string sixLists = fiveLists + ReporterBlockList(0, {"c"});
    const Case cases[] = {
        {0, "", ReporterBlockRead::kNoLists, 0},
        {1, fiveLists, ReporterBlockRead::kLists, 5},
        {2, sixLists, ReporterBlockRead::kLists, 6},
        {3, sixLists + ReporterBlockText("T") + ReporterBlockText("a\rb") + ReporterBlockText("P"),
         ReporterBlockRead::kLists, 6},
    };
    for (const Case& c : cases) {
        ReporterSettings settings;
        // The flags start at 1 and the blocks hold 0, which tells fields that were read from
        // fields that were left.
        for (ReporterField& field : settings.fields) field.freeText = 1;
        ASSERT_EQ(
            DecodeReporterBlock(MadeReporterBlock(ReporterBlockInt16(c.version) + c.contents), &settings),
            c.read)
            << c.version;
        EXPECT_EQ(settings.version, c.version);
        for (size_t i = 0; i < kReporterFieldCount; ++i) {
            EXPECT_EQ(settings.fields[i].values.size(), i < c.listsRead ? 1u : 0u)
                << c.version << " field " << i;
            // Fields without a list keep the free-text flag they had.
            EXPECT_EQ(settings.fields[i].freeText, i < c.listsRead ? 0 : 1) << c.version << " field " << i;
            EXPECT_EQ(settings.fields[i].visible, 1);
            EXPECT_EQ(settings.fields[i].required, 0);
            EXPECT_EQ(settings.fields[i].name, ReporterFieldInfos()[i].defaultName);
        }
        EXPECT_EQ(settings.title, c.version == 3 ? "T" : "Fennick");
        EXPECT_EQ(settings.instructions, c.version == 3 ? "a\r\nb" : DefaultReporterInstructions());
        EXPECT_EQ(settings.prefix, c.version == 3 ? "P" : "");

        std::string block;
        ASSERT_TRUE(EncodeReporterBlock(settings, 4096, &block));
        EXPECT_EQ(block.substr(4, 2), ReporterBlockInt16(3));
        // Without the per-field part, the texts are followed by zero bytes.
        ReporterSettings again;
        ASSERT_EQ(DecodeReporterBlock(block, &again), ReporterBlockRead::kLists);
        EXPECT_EQ(again.fields, settings.fields);
    }
}

// Each block breaks one rule, and the decoder has to refuse it without changing the settings
// passed in.
TEST(ReporterBlockTest, NewerOrDamagedBlocksAreRefusedWithoutReadingPastTheEndMarker) {
    // Value lengths of 255 each: the texts would run over the end marker.
    const std::string runsOver = MadeReporterBlock(ReporterBlockInt16(1) + ReporterBlockInt16(0) +
                                                   ReporterBlockInt16(100) + std::string(4000, '\xff'));
    // A short block whose last text would run into the end marker and past it.
    std::string emptyLists;
    // Four empty lists are followed by a fifth with one value claiming 255 bytes, with 3 bytes
    // before the end marker. The string ends right after that marker, so a read of the full length
    // would leave it.
    for (int i = 0; i < 4; ++i) emptyLists += ReporterBlockList(0, {});
    const std::string intoMarker = "F*K*" + ReporterBlockInt16(1) + emptyLists + ReporterBlockInt16(0) +
                                   ReporterBlockInt16(1) + "\xff" + "abc" + "E*K*";
    // The first value of runsOver starts at offset 10 and a value takes 256 bytes, so fifteen fit;
    // the sixteenth, at 3850, has 241 bytes left for its 255.
    const struct {
        const char* what;
        std::string block;
        ReporterBlockRead read;
    } cases[] = {
        {"version 5", MadeReporterBlock(ReporterBlockInt16(5)), ReporterBlockRead::kNewer},
        {"negative version", MadeReporterBlock(ReporterBlockInt16(-1)), ReporterBlockRead::kDamaged},
        {"negative count",
         MadeReporterBlock(ReporterBlockInt16(1) + ReporterBlockInt16(0) + ReporterBlockInt16(-2)),
         ReporterBlockRead::kDamaged},
        {"count beyond the bytes",
         MadeReporterBlock(ReporterBlockInt16(2) + ReporterBlockList(0, {}) + ReporterBlockInt16(0) +
                           ReporterBlockInt16(30000)),
         ReporterBlockRead::kDamaged},
        {"texts past the end", runsOver, ReporterBlockRead::kDamaged},
        {"text into the end marker", intoMarker, ReporterBlockRead::kDamaged},
    };
    for (const auto& c : cases) {
        ReporterSettings settings;
        // A decoded version 1 block would have set the title to "Fennick", so "kept" shows that
        // nothing was stored.
        settings.title = "kept";
        EXPECT_EQ(DecodeReporterBlock(c.block, &settings), c.read) << c.what;
        EXPECT_EQ(settings.title, "kept") << c.what;
    }
}

TEST(ReporterBlockTest, LongTextsAreCutAndStoredNulsReadAsBlanks) {
    ReporterSettings settings = SampleReporterSettings();
    settings.instructions = std::string(300, 'i');
    // The explicit length keeps the NUL inside the string. It is stored unchanged and becomes a
    // blank on reading.
    settings.fields[4].values = {std::string("a\0b", 3)};
    std::string block;
    ASSERT_TRUE(EncodeReporterBlock(settings, 4096, &block));
    ReporterSettings back;
    ASSERT_EQ(DecodeReporterBlock(block, &back), ReporterBlockRead::kLists);
    EXPECT_EQ(back.instructions, std::string(255, 'i'));
    EXPECT_EQ(back.fields[4].values, std::vector<std::string>{"a b"});
}

}  // namespace
}  // namespace ax::client
