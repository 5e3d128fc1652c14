/*
 * Exercises the file-system helpers and the big-endian readers on real files in a folder supplied
 * by the fixture's base class, which also captures the log lines. The reader tests spell out the
 * bytes of a small file and check both the decoded value and, for refused input, how far the file
 * was read.
 */
#include "server/db/server_files.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "foundation/values/ax_datetime.h"
#include "foundation/values/ax_file.h"
#include "foundation/values/ax_string.h"
#include "server/db/db_fixture_test_helpers.h"

using ax::server::db::testing::DbFolderTest;

namespace {

class ServerFilesTest : public DbFolderTest {
protected:
    // An open reader over a file holding these bytes.
    std::unique_ptr<CAXFile> FileOf(const std::string& bytes) {
        // Each call writes the same fields.bin, so a reader should be used up before the next call
        // replaces the bytes beneath it.
        auto file = std::make_unique<CAXFile>(Put("fields.bin", bytes).c_str());
        EXPECT_TRUE(file->Open(0x4));
        return file;
    }
};

TEST_F(ServerFilesTest, CreatesMissingParentsOnlyWhenAsked) {
    std::string deep = folder + "a/b/c";
    // Cleared first so that the ENOENT below can only come from this call.
    errno = 0;
    EXPECT_FALSE(CreateDirectoryPath(deep.c_str(), false));
    EXPECT_EQ(ENOENT, errno);
    EXPECT_TRUE(CreateDirectoryPath(deep.c_str(), true));
    EXPECT_TRUE(IsDirectory(deep.c_str(), 'w'));
    // Two missing levels and a trailing slash together: the parent must come out as "x/", not as
    // the path itself.
    EXPECT_TRUE(CreateDirectoryPath((folder + "x/y/").c_str(), true));
}

TEST_F(ServerFilesTest, FailuresAreLoggedWithTheSystemErrorText) {
    // The fixture's folder exists already, so mkdir fails with EEXIST, which is the 17 expected
    // below.
    EXPECT_FALSE(CreateDirectoryWithLog(dir_.c_str(), kLogWarning, false));
    EXPECT_FALSE(RenameFileWithLog(PathOf("none").c_str(), PathOf("other").c_str(), kLogError));
    auto lines = log.Take();
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ("Unable to create directory, it already exists", lines[0].text);
    EXPECT_EQ(17, lines[0].errorNumber);
    EXPECT_EQ(kLogWarning, lines[0].kind);
    EXPECT_EQ(dir_, lines[0].database);
    EXPECT_EQ("File does not exist", lines[1].text);
    EXPECT_EQ(PathOf("other"), lines[1].user);
}

TEST_F(ServerFilesTest, DirectorySearchListsTheFolderItselfFirst) {
    char name[260];
    intptr_t search = FindFirstInDirectory(folder.c_str(), name, sizeof name);
    ASSERT_NE(-1, search);
    EXPECT_STREQ(".", name);
    EXPECT_TRUE(FindNextInDirectory(search, name, sizeof name));
    EXPECT_STREQ("..", name);
    // The folder is still empty, so after the two fixed entries nothing is left and the buffer
    // must be cleared of "..".
    EXPECT_FALSE(FindNextInDirectory(search, name, sizeof name));
    EXPECT_STREQ("", name);
    EXPECT_TRUE(CloseDirectorySearch(search));

    Put("one.txt", "1");
    search = FindFirstInDirectory(folder.c_str(), name, sizeof name);
    // Steps over ".." to reach the real entry.
    FindNextInDirectory(search, name, sizeof name);
    EXPECT_TRUE(FindNextInDirectory(search, name, sizeof name));
    EXPECT_STREQ("one.txt", name);
    CloseDirectorySearch(search);

    // The buffer still holds "one.txt" here, so the empty name shows that a failed open clears it
    // too.
    EXPECT_EQ(-1, FindFirstInDirectory((folder + "missing/").c_str(), name, sizeof name));
    EXPECT_STREQ("", name);
    EXPECT_FALSE(FindNextInDirectory(-1, name, sizeof name));
    EXPECT_TRUE(CloseDirectorySearch(-1));
}

TEST_F(ServerFilesTest, BigEndianNumbersAndDates) {
    // The fifteen bytes split as 2 + 4 + 4 + 4 + 1: a short, a long, a date with all bits set, a
    // date of zero seconds and one stray byte. The explicit length keeps the embedded zeros in the
    // string.
    auto file = FileOf(std::string("\x12\x34\x89\xAB\xCD\xEF\xFF\xFF\xFF\xFF\x00\x00\x00\x00\x01", 15));
    int16_t s = 0;
    int32_t l = 0;
    ASSERT_TRUE(ReadSwappedShort(*file, s));
    EXPECT_EQ(0x1234, s);
    ASSERT_TRUE(ReadSwappedLong(*file, l));
    EXPECT_EQ(static_cast<int32_t>(0x89ABCDEF), l);
    // Starts out set, so that IsSet turning false proves the reader cleared it.
    CNVDateTime when(2020, 1, 1, 0, 0, 0);
    ASSERT_TRUE(ReadSwappedDateTime(*file, when));
    EXPECT_FALSE(when.IsSet());
    ASSERT_TRUE(ReadSwappedDateTime(*file, when));
    CAXString stamp;
    when.FormatStamp(stamp);  // the tests run with TZ=UTC, so local midnight is UTC midnight
    EXPECT_STREQ("1904010100:00:00", stamp.GetCString());
    EXPECT_FALSE(ReadSwappedShort(*file, s)) << "one byte left";
}

TEST_F(ServerFilesTest, CountedTexts) {
    CAXString text;
    auto shortText = FileOf(std::string("\x00\x03\x41\x00\x42", 5));
    ASSERT_TRUE(ReadShortCountedText(shortText.get(), text));
    EXPECT_STREQ("A B", text.GetCString());

    auto tooLong = FileOf(std::string("\x28") + std::string(40, 'x'));
    EXPECT_FALSE(ReadByteCountedText(*tooLong, text, 32));
    // The length byte 0x28 is 40, above the limit of 32, so only that one byte may have been
    // consumed.
    EXPECT_EQ(1, tooLong->Tell());

    auto byteText = FileOf(std::string("\x02hi", 3));
    ASSERT_TRUE(ReadByteCountedText(*byteText, text, 32));
    EXPECT_STREQ("hi", text.GetCString());

    // A negative length or one past the end of the file is a damaged file.
    auto negative = FileOf(std::string("\xFF\xFE", 2));
    EXPECT_FALSE(ReadShortCountedText(negative.get(), text));
    // The length claims 9 bytes while a single one remains.
    auto pastEnd = FileOf(std::string("\x00\x09\x41", 3));
    EXPECT_FALSE(ReadShortCountedText(pastEnd.get(), text));
    EXPECT_FALSE(ReadShortCountedText(nullptr, text));
}

TEST_F(ServerFilesTest, WrittenLongReadsBack) {
    CAXFile out(PathOf("long.bin").c_str());
    ASSERT_TRUE(out.Open(0));
    ASSERT_TRUE(WriteSwappedLong(out, 0x01020304));
    out.Close();
    EXPECT_EQ(std::string("\x01\x02\x03\x04", 4), Slurp(PathOf("long.bin")));
}

}  // namespace
