/*
 * Checks the checksum, disk file, memory file and path functions by comparing their results with
 * known values and with what is really on disk. The disk tests write a file into a temporary
 * folder, drive it through CAXFile, close it, and then read the bytes back by other means, so a
 * read and a write that are wrong in the same way cannot hide each other. CrcOf is the common
 * yardstick for sums reported by reads and copies. The lock tests fork a child and use pipes to
 * fix the order of events, while subclasses replace the one-second pause so that attempts are
 * counted and not slept through. Modes are mostly passed as raw numbers, so 0x12 means 0x10 with
 * 0x2.
 */
#include "foundation/values/ax_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "foundation/values/ax_datetime.h"
#include "testing/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// Adds nothing to its base, which provides the folder name dir_ that the tests build on.
class FileTest : public ax::testing::TempFolderTest {};

// Feeds the whole string in one call to a fresh state, so its result never depends on a split. An
// empty string gives 0, because even a call with zero bytes starts the sum.
uint32_t CrcOf(const std::string& s) {
    Crc32State crc;
    return Crc32Update(s.data(), s.size(), crc);
}

// Four bytes that, appended to data, make its finished CRC equal target:
// the register is walked back through the table (its top bytes are all distinct).
std::string ForceCrc(const std::string& data, uint32_t target) {
    // Entry i is i shifted right eight times, with the reflected polynomial folded in whenever a
    // one bit drops out. Building it here keeps the table independent of the implementation under
    // test.
    uint32_t table[256];
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[i] = c;
    }
    // A finished CRC is the inverted register, so the inversion is undone first. The target used
    // below, 0xFFFFFFFF, gives a register of 0.
    uint32_t reg = ~target;
    for (int step = 0; step < 4; ++step) {
        uint32_t idx = 0;
        while ((table[idx] >> 24) != (reg >> 24)) ++idx;
        reg = ((reg ^ table[idx]) << 8) | idx;
    }
    // Inverting the finished CRC of data gives back the register as it stands after the last byte
    // of data, which is where the appended bytes carry on.
    uint32_t start = ~CrcOf(data);
    std::string out = data;
    // For the target 0xFFFFFFFF, reg is 0 here, so idx is 0 in each round and table[0] is 0 too.
    // The bytes added are then those of start, lowest first, and the register ends at 0, which
    // finishes as 0xFFFFFFFF.
    for (int k = 0; k < 4; ++k) {
        uint8_t idx = static_cast<uint8_t>(reg >> (8 * k));
        uint8_t b = static_cast<uint8_t>(idx ^ (start & 0xFF));
        out.push_back(static_cast<char>(b));
        start = table[idx] ^ (start >> 8);
    }
    return out;
}

// A one-way pipe between a test and its child process: one side signals,
// the other waits for the signal.
struct Pipe {
    Pipe() {
        // Both ends stay at -1 if pipe fails, and the destructor then has nothing to close.
        int fds[2] = {-1, -1};
        if (::pipe(fds) == 0) {
            read = fds[0];
            write = fds[1];
        }
    }
    ~Pipe() {
        if (read >= 0) ::close(read);
        if (write >= 0) ::close(write);
    }
    void Signal() const {
        // The value of the byte carries no meaning, only its arrival does. The form (void)! drops
        // the result of write, since a plain cast to void does not silence GCC for functions
        // marked warn_unused_result.
        const char c = 's';
        (void)!::write(write, &c, 1);
    }
    // False when the other side went away without signalling.
    bool Await() const {
        char c;
        return ::read(read, &c, 1) == 1;
    }
    // -1 and not 0, because 0 is a valid descriptor and the destructor would close it.
    int read = -1;
    int write = -1;
};

// Counts the pauses between lock attempts instead of sleeping through them.
class CountingLockFile : public CAXFile {
public:
    using CAXFile::CAXFile;
    // Counts pauses, not attempts: ten failed attempts have nine pauses between them. Tests set it
    // back to 0 before measuring another call.
    int waits = 0;

protected:
    void WaitBeforeLockRetry() override { ++waits; }
};

// Reports each failed attempt through one pipe and waits on another before
// the next.
class SignallingLockFile : public CAXFile {
public:
    SignallingLockFile(const char* path, int tell, int wait) : CAXFile(path), tell_(tell), wait_(wait) {}
    int waits = 0;

protected:
    // The byte goes out before the blocking read, so the other process learns of the failed
    // attempt while this one is held between two attempts and can free the range in the meantime.
    void WaitBeforeLockRetry() override {
        ++waits;
        char c = 'w';
        (void)!::write(tell_, &c, 1);
        (void)!::read(wait_, &c, 1);
    }

private:
    // Both descriptors are borrowed from the Pipe objects of the test, so they are not closed
    // here.
    int tell_;
    int wait_;
};

TEST(Crc32, KnownValuesAndConventions) {
    // 0xCBF43926 is the standard check value of CRC-32 for these nine digits. It returns below for
    // bytewise, buffered, resumed and file sums, which must all agree.
    EXPECT_EQ(CrcOf("123456789"), 0xCBF43926u);
    EXPECT_EQ(CrcOf("The quick brown fox jumps over the lazy dog"), 0x414FA339u);
    EXPECT_EQ(CrcOf(""), 0u);  // a call over nothing starts the sum
    Crc32State never;
    EXPECT_EQ(never.Value(), 0xFFFFFFFFu);
    EXPECT_FALSE(never.IsStarted());

    Crc32State bytewise;
    for (char c : std::string("123456789")) Crc32UpdateByte(static_cast<uint8_t>(c), bytewise);
    EXPECT_EQ(bytewise.Value(), 0xCBF43926u);

    // The buffer holds 12 bytes but 9 are asked for, so "xyz" must stay out of the sum.
    CAXBuffer buf;
    buf.AppendBytes("123456789xyz", 12);
    Crc32State fromBuffer;
    EXPECT_EQ(Crc32UpdateBuffer(buf, 9, fromBuffer), 0xCBF43926u);

    // Continue takes a finished CRC, not a raw register, so a sum can be picked up from a stored
    // value.
    Crc32State resumed = Crc32State::Continue(CrcOf("12345"));
    EXPECT_EQ(resumed.Update("6789", 4), 0xCBF43926u);
}

// A running CRC that happens to read 0xFFFFFFFF mid-way must go on, not restart.
TEST(Crc32, SplitPointDoesNotChangeTheResult) {
    // 12 bytes of text and 4 forced ones make a head of 16 bytes whose finished CRC equals the
    // value that an unstarted state reports.
    std::string head = ForceCrc("payload head", 0xFFFFFFFFu);
    ASSERT_EQ(CrcOf(head), 0xFFFFFFFFu);
    std::string whole = head + "and the rest of it";
    uint32_t expected = CrcOf(whole);
    // The split at 16 is the critical one, as the first call ends on 0xFFFFFFFF there. The splits
    // at 0 and at the full length pass zero bytes in one of the calls, which must not disturb the
    // sum either.
    for (size_t split = 0; split <= whole.size(); ++split) {
        Crc32State crc;
        Crc32Update(whole.data(), split, crc);
        Crc32Update(whole.data() + split, whole.size() - split, crc);
        EXPECT_EQ(crc.Value(), expected) << "split at " << split;
    }
}

TEST_F(FileTest, OpenModesTruncateOrKeep) {
    std::string p = Put("a.bin", "0123456789");
    CAXFile f(p.c_str());
    // 0x4 is not set, so the file is opened for writing, and 0x2 keeps the ten digits in place.
    ASSERT_TRUE(f.Open(0x12));  // write, keep contents, from the start
    EXPECT_EQ(f.Write("AB", 2), 2);
    EXPECT_FALSE(f.Open(4)) << "an open file does not open again";
    EXPECT_TRUE(f.IsOpen());
    // The refused Open must leave the descriptor and its offset alone: "AB" moved the offset to 2,
    // so "C" lands on the third byte and the file reads ABC3456789.
    EXPECT_EQ(f.Write("C", 1), 1) << "the first handle stays usable";
    f.Close();
    EXPECT_EQ(Slurp(p), "ABC3456789");

    // 16 is 0x10 without 0x2, so opening alone already truncates the file.
    ASSERT_TRUE(f.Open(16));
    f.Close();
    EXPECT_EQ(Slurp(p), "");

    CAXFile missing(PathOf("nothing.bin").c_str());
    EXPECT_FALSE(missing.Open(4));
    // Comparing with strerror and not with a literal keeps the test independent of the wording of
    // the system's messages.
    EXPECT_STREQ(missing.GetErrorText().GetCString(), strerror(ENOENT));
    CAXFile noPath;
    EXPECT_FALSE(noPath.Open(16));
    EXPECT_FALSE(noPath.Create());

    // Create opens an existing file read-write without truncating it.
    Put("c.bin", "keep me");
    CAXFile c(PathOf("c.bin").c_str());
    ASSERT_TRUE(c.Create());
    char got[4] = {};
    EXPECT_EQ(c.Read(got, 4), 4);
    EXPECT_EQ(std::string(got, 4), "keep");
    c.Close();
    EXPECT_EQ(Slurp(PathOf("c.bin")), "keep me");
    // Despite its name, Create must not bring a file into being, so the path has to be still
    // absent after the failed call.
    CAXFile absent(PathOf("absent.bin").c_str());
    EXPECT_FALSE(absent.Create());
    EXPECT_FALSE(fs::exists(PathOf("absent.bin")));
}

TEST_F(FileTest, ReadSeekTellAndEndOfFile) {
    std::string p = Put("r.bin", "abcdefghij");
    CAXFile f(p.c_str());
    char buf[16] = {};
    // On a closed file Read reports 0 and Tell reports -1, so a count of 0 does not by itself mean
    // the end of the file.
    EXPECT_EQ(f.Read(buf, 4), 0) << "closed";
    EXPECT_EQ(f.Tell(), -1);
    EXPECT_FALSE(f.Seek(0));
    ASSERT_TRUE(f.Open(4));
    EXPECT_EQ(f.Read(buf, 4), 4);
    EXPECT_FALSE(f.IsEndOfFile());
    EXPECT_EQ(f.Tell(), 4);
    // 16 bytes are asked for and 6 are left. The short count is what raises the end-of-file flag,
    // and the Seek below has to clear it again.
    EXPECT_EQ(f.Read(buf, 16), 6);
    EXPECT_TRUE(f.IsEndOfFile());
    EXPECT_EQ(std::string(buf, 6), "efghij");
    EXPECT_TRUE(f.Seek(2));
    EXPECT_FALSE(f.IsEndOfFile());
    EXPECT_EQ(f.Read(buf, 2), 2);
    EXPECT_EQ(std::string(buf, 2), "cd");
    // The offset is added to the length, so going back from the end takes a negative number: 10 -
    // 3 = 7, where "hij" begins.
    EXPECT_TRUE(f.SeekFromEnd(-3));
    EXPECT_EQ(f.Read(buf, 3), 3);
    EXPECT_EQ(std::string(buf, 3), "hij");
    EXPECT_TRUE(f.SeekToStart());

    // GetLength keeps the offset of an open file and leaves a closed one closed.
    f.Seek(7);
    EXPECT_EQ(f.GetLength(), 10);
    EXPECT_EQ(f.Tell(), 7);
    f.Close();
    // The length of a closed file is available too, and asking for it must not leave the file
    // open.
    EXPECT_EQ(f.GetLength(), 10);
    EXPECT_FALSE(f.IsOpen());

    CAXBuffer into;
    ASSERT_TRUE(f.Open(4));
    EXPECT_EQ(f.ReadIntoBuffer(into, 5), 5);
    EXPECT_EQ(into.GetSize(), 5u);
    EXPECT_EQ(std::memcmp(into.GetData(), "abcde", 5), 0);
}

TEST_F(FileTest, ReadLineKeepsLineFeedsAndEndsWithAnEmptyLine) {
    std::string p = Put("lines.txt", "one\ntwo\nlast");
    CAXFile f(p.c_str());
    ASSERT_TRUE(f.Open(4));
    CAXString line;
    // The length counts the line feed: three letters and one LF make 4.
    EXPECT_EQ(f.ReadLine(line), 4);
    EXPECT_STREQ(line.GetCString(), "one\n");
    f.ReadLine(line);
    EXPECT_STREQ(line.GetCString(), "two\n");
    EXPECT_EQ(f.ReadLine(line), 4);
    EXPECT_STREQ(line.GetCString(), "last");
    // 0 is the mark of the end. A blank line would still return 1 for its line feed, so a loop
    // over lines can stop at 0 without losing blank ones.
    EXPECT_EQ(f.ReadLine(line), 0);
    EXPECT_TRUE(f.IsEndOfFile());
}

TEST_F(FileTest, TextModeTranslatesLineEnds) {
    // A CR LF pair split across the reader's 4096-byte read-ahead is still one line end.
    std::string body = std::string(4095, 'x') + "\r\n" + "a\r\nb\rc\r";
    std::string p = Put("t.txt", body);
    CAXFile f(p.c_str());
    // 0x804 is read only with text translation. The CR is the last byte of the first 4096 and its
    // LF the first byte of the next block, so the reader must look past a refill before it can
    // decide about the CR.
    ASSERT_TRUE(f.Open(0x804));
    std::string got;
    // 700 does not divide 4096, so one Read call has to be served from both sides of a refill.
    char buf[700];
    int32_t n;
    while ((n = f.Read(buf, sizeof buf)) > 0) got.append(buf, static_cast<size_t>(n));
    // The CR before "c" and the one at the very end have no LF behind them and pass through
    // unchanged.
    EXPECT_EQ(got, std::string(4095, 'x') + "\n" + "a\nb\rc\r");
    // Going back must also discard what was read ahead, or the next line would start with stale
    // bytes. The first line is 4095 letters and one LF, 4096 characters.
    f.SeekToStart();
    CAXString line;
    f.ReadLine(line);
    EXPECT_EQ(line.GetLength(), 4096);

    std::string w = PathOf("w.txt");
    CAXFile out(w.c_str());
    ASSERT_TRUE(out.Open(0x810));
    // The result counts the caller's 4 bytes, not the 6 that reach the disk, so a caller can
    // compare it with what it passed in.
    EXPECT_EQ(out.Write("x\ny\n", 4), 4);
    out.Close();
    EXPECT_EQ(Slurp(w), "x\r\ny\r\n");

    // Binary mode leaves bytes alone both ways.
    CAXFile raw(p.c_str());
    ASSERT_TRUE(raw.Open(4));
    EXPECT_EQ(raw.GetCrc32(), CrcOf(body));
}

TEST_F(FileTest, Crc32OfFiles) {
    std::string p = Put("nine.txt", "123456789");
    CAXFile f(p.c_str());
    // A closed file is opened for the sum and closed again. An open one is summed from its
    // beginning, whatever its offset, and put back where it was.
    EXPECT_EQ(f.GetCrc32(), 0xCBF43926u);
    EXPECT_FALSE(f.IsOpen());
    ASSERT_TRUE(f.Open(4));
    f.Seek(3);
    EXPECT_EQ(f.GetCrc32(), 0xCBF43926u);
    EXPECT_EQ(f.Tell(), 3) << "the offset of an open file is kept";
    f.Close();

    CAXFile empty(Put("empty", "").c_str());
    // An empty disk file never feeds the sum and reads 0xFFFFFFFF, the same as a file that cannot
    // be opened, whereas an empty memory file reads 0. The value alone cannot tell an empty disk
    // file from an absent one.
    EXPECT_EQ(empty.GetCrc32(), 0xFFFFFFFFu);
    CAXMemFile emptyMem;
    EXPECT_EQ(emptyMem.GetCrc32(), 0u);
    CAXFile missing(PathOf("missing").c_str());
    EXPECT_EQ(missing.GetCrc32(), 0xFFFFFFFFu);

    // Larger than one 32 KB block.
    std::string big(100000, '\0');
    // i * 7 alone repeats every 256 bytes, which would make all full 32 KB blocks identical. The i
    // / 300 term makes them differ, so a block that is repeated or taken out of order changes the
    // sum.
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + i / 300);
    CAXFile bigFile(Put("big", big).c_str());
    EXPECT_EQ(bigFile.GetCrc32(), CrcOf(big));
}

TEST_F(FileTest, CopyFromCopiesAndReportsTheCrc) {
    // 20004 bytes are two full 8 KB blocks and a last one of 3620, so the loop must handle a short
    // final block.
    std::string data(20000, 'q');
    data += "tail";
    std::string src = Put("src", data);
    CAXFile source(src.c_str());
    CAXFile target(PathOf("dst").c_str());
    uint32_t crc = 0;
    ASSERT_TRUE(target.CopyFrom(source, &crc));
    EXPECT_EQ(Slurp(PathOf("dst")), data);
    EXPECT_EQ(crc, CrcOf(data));
    EXPECT_FALSE(source.IsOpen());
    EXPECT_FALSE(target.IsOpen());

    CAXFile missing(PathOf("missing").c_str());
    EXPECT_FALSE(target.CopyFrom(missing, &crc));
    // The source can be opened here and the target cannot, so the failure path must still leave
    // the source closed.
    CAXFile unwritable(PathOf("no/such/folder/x").c_str());
    EXPECT_FALSE(unwritable.CopyFrom(source, &crc)) << "a target that cannot be opened is a failure";
    EXPECT_FALSE(source.IsOpen());

    // Copying an empty file gives an empty file and the never-fed CRC.
    CAXFile emptySource(Put("e", "").c_str());
    ASSERT_TRUE(target.CopyFrom(emptySource, &crc));
    EXPECT_EQ(crc, 0xFFFFFFFFu);
    EXPECT_EQ(Slurp(PathOf("dst")), "");
}

TEST_F(FileTest, RenameReplacesOnlyWhenAsked) {
    std::string from = Put("from", "new");
    std::string to = Put("to", "old");
    ::chmod(from.c_str(), 0600);
    ::chmod(to.c_str(), 0640);
    CAXFile f(from.c_str());
    // Without replace, the existing target makes the move fail, and the object must go on naming
    // the old file, since that is where the data still is.
    EXPECT_FALSE(f.RenameTo(CAXString(to.c_str()), false));
    EXPECT_STREQ(f.GetPathText(), from.c_str()) << "a failed move keeps the path";
    EXPECT_FALSE(f.GetErrorText().IsEmpty());
    EXPECT_EQ(Slurp(to), "old");

    ASSERT_TRUE(f.RenameTo(CAXString(to.c_str()), true));
    EXPECT_TRUE(f.GetErrorText().IsEmpty());
    EXPECT_STREQ(f.GetPathText(), to.c_str());
    EXPECT_FALSE(fs::exists(from));
    EXPECT_EQ(Slurp(to), "new");
    struct stat st {};
    ASSERT_EQ(::stat(to.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u) << "the replaced file's permissions carry over";

    // The object now names the file at the earlier target, so this second move starts from there.
    // The new name is free, and no replace is needed.
    std::string third = PathOf("third");
    ASSERT_TRUE(f.RenameTo(CAXString(third.c_str()), false));
    EXPECT_EQ(Slurp(third), "new");

    CAXFile gone(PathOf("gone").c_str());
    EXPECT_FALSE(gone.RenameTo(CAXString(PathOf("elsewhere").c_str()), true));
    EXPECT_STREQ(gone.GetErrorText().GetCString(), strerror(ENOENT));
}

// A folder on another file system than the temporary folder, removed
// afterwards; Path() is empty when the machine offers none.
class ForeignFolder {
public:
    // Two paths lie on the same file system when their st_dev values match, so the first writable
    // base with a different one is taken. If near cannot be examined, the path stays empty and the
    // caller skips its test.
    explicit ForeignFolder(const std::string& near) {
        struct stat here {};
        if (::stat(near.c_str(), &here) != 0) return;
        for (const char* base : {"/dev/shm", "/run/user", "/var/tmp", "/tmp"}) {
            struct stat there {};
            if (::stat(base, &there) != 0 || there.st_dev == here.st_dev || ::access(base, W_OK) != 0)
                continue;
            std::string tmpl = std::string(base) + "/ax_foreign.XXXXXX";
            // mkdtemp writes the unique name over the X characters in place, so it needs the
            // string's own mutable storage.
            if (::mkdtemp(tmpl.data()) != nullptr) {
                path_ = tmpl;
                return;
            }
        }
    }
    ~ForeignFolder() {
        // The error_code overload keeps remove_all from throwing out of the destructor.
        std::error_code ec;
        if (!path_.empty()) fs::remove_all(path_, ec);
    }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

TEST_F(FileTest, RenameMovesAcrossFileSystems) {
    ForeignFolder foreign(dir_);
    if (foreign.Path().empty()) GTEST_SKIP() << "no writable folder on a second file system next to " << dir_;
    // One combination of target and replace. A move is refused just when the target exists and
    // replace is false.
    struct Case {
        bool targetExists;
        bool replace;
        bool moves;
        const char* expectedMode;  // of the file at the target afterwards
    };
    const Case cases[] = {
        {false, false, true, "source"},
        {false, true, true, "source"},
        {true, true, true, "target"},
        {true, false, false, "target"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "target exists " << c.targetExists << ", replace " << c.replace);
        const std::string from = Put("moving" + std::to_string(n), std::string(70000, 'm') + "end");
        // 0604 and 0640 differ, so the mode found at the target shows which of the two files it
        // was taken from. chmod sets them exactly, whatever the umask.
        ASSERT_EQ(::chmod(from.c_str(), 0604), 0);
        // n goes up here, after both names were built, so from now on it is the number of cases
        // begun, which the count of entries at the end relies on.
        const std::string to = foreign.Path() + "/moved" + std::to_string(n++);
        if (c.targetExists) {
            // The temporary stream is destroyed at the end of the statement, which flushes and
            // closes the file before it is moved over.
            std::ofstream(to) << "old";
            ASSERT_EQ(::chmod(to.c_str(), 0640), 0);
        }
        CAXFile f(from.c_str());
        EXPECT_EQ(f.RenameTo(CAXString(to.c_str()), c.replace), c.moves);
        struct stat st {};
        ASSERT_EQ(::stat(to.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, std::string(c.expectedMode) == "source" ? 0604u : 0640u);
        if (c.moves) {
            EXPECT_TRUE(f.GetErrorText().IsEmpty());
            EXPECT_STREQ(f.GetPathText(), to.c_str());
            EXPECT_FALSE(fs::exists(from)) << "the source goes once the copy is safe";
            EXPECT_EQ(Slurp(to), std::string(70000, 'm') + "end");
        } else {
            EXPECT_STREQ(f.GetErrorText().GetCString(), strerror(EEXIST));
            EXPECT_STREQ(f.GetPathText(), from.c_str());
            EXPECT_EQ(Slurp(to), "old");
            EXPECT_TRUE(fs::exists(from));
        }
        // Nothing but the moved files is left beside the target.
        size_t entries = 0;
        for (const auto& entry : fs::directory_iterator(foreign.Path())) {
            (void)entry;
            ++entries;
        }
        // Each case leaves one file behind, moved or refused. In the second round n is 2, and a
        // forgotten temporary copy would make it 3 entries.
        EXPECT_EQ(entries, static_cast<size_t>(n));
    }
}

TEST_F(FileTest, LocksExcludeOtherOpenFilesAndProcesses) {
    std::string p = Put("locked", std::string(100, 'l'));
    CAXFile a(p.c_str());
    CAXFile b(p.c_str());
    // Both objects open the same file separately in one process. Classic fcntl locks belong to the
    // process and would never conflict between them.
    ASSERT_TRUE(a.Open(0x12));
    ASSERT_TRUE(b.Open(0x12));
    EXPECT_EQ(a.LockRange(0, 10), 0);
    EXPECT_EQ(a.Tell(), 0);
    EXPECT_EQ(b.LockRange(20, 10), 0) << "disjoint ranges";

    // Another open file of this process sees a's lock.
    int probe = ::open(p.c_str(), O_RDWR);
    ASSERT_GE(probe, 0);
    // Zeroed because the F_OFD commands require l_pid to be 0.
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = 5;
    fl.l_len = 1;
    // The query overwrites fl with the lock in the way. Byte 5 lies within a's range 0 to 9, so
    // the type stays F_WRLCK; for a free byte it would turn into F_UNLCK.
    ASSERT_EQ(::fcntl(probe, F_OFD_GETLK, &fl), 0);
    EXPECT_EQ(fl.l_type, F_WRLCK);
    ::close(probe);

    // A child process waits for the lock and gets it once the parent lets go:
    // its first failed attempt is reported through a pipe, and the parent
    // lets go only then.
    Pipe toParent, toChild;
    // The pipes are made before the fork so that both processes hold their ends.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child opens the file anew, since a lock taken through the inherited descriptor of a
        // would share a's open file and meet no conflict.
        SignallingLockFile c(p.c_str(), toParent.write, toChild.read);
        if (!c.Open(0x12)) ::_exit(2);
        // Bytes 5 to 14 overlap a's range but not b's 20 to 29, so unlocking a is enough.
        // Requiring at least one wait proves that the lock was really refused first. The child
        // leaves by _exit, which runs none of the parent's fixture or test framework cleanup.
        const int r = c.LockRange(5, 10);
        ::_exit(r == 0 && c.waits >= 1 ? 0 : 1);
    }
    ASSERT_TRUE(toParent.Await()) << "the child never found the range taken";
    // The range must be free before the signal, because the child tries again as soon as it gets
    // the byte.
    EXPECT_EQ(a.UnlockRange(0, 10), 0);
    toChild.Signal();
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(FileTest, LockOnReadOnlyOpenFilesStillExcludesOtherProcesses) {
    std::string p = Put("shared", std::string(20, 's'));
    Pipe toParent, toChild;
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        CAXFile c(p.c_str());
        // The lock goes through a second, read-write descriptor, so a file opened for reading can
        // hold an exclusive range as well.
        if (!c.Open(kAXFileRead) || c.LockRange(0, 10) != 0) ::_exit(2);
        toParent.Signal();  // holding
        toChild.Await();
        ::_exit(c.UnlockRange(0, 10) == 0 ? 0 : 3);
    }
    ASSERT_TRUE(toParent.Await()) << "the child could not take the range";
    CountingLockFile reader(p.c_str());
    ASSERT_TRUE(reader.Open(kAXFileRead));
    // Bytes 5 and 6 lie inside the child's 0 to 9. The child keeps them until it is signalled
    // below, so all ten attempts fail.
    EXPECT_EQ(reader.LockRange(5, 2), -1) << "a second holder of an exclusive range";
    EXPECT_EQ(reader.waits, 9);
    toChild.Signal();
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(reader.LockRange(5, 2), 0) << "free once the child let go";
    EXPECT_EQ(reader.UnlockRange(5, 2), 0);
    reader.Close();
    EXPECT_EQ(Slurp(p), std::string(20, 's')) << "locking wrote nothing";
}

TEST_F(FileTest, LockThatStaysTakenFailsAfterTheRetries) {
    std::string p = Put("held", std::string(10, 'h'));
    CAXFile a(p.c_str());
    CountingLockFile b(p.c_str());
    ASSERT_TRUE(a.Open(0x12));
    ASSERT_TRUE(b.Open(0x12));
    ASSERT_EQ(a.LockRange(0, 4), 0);
    // a holds bytes 0 to 3 and b wants 2 to 5, so two shared bytes are enough for a refusal.
    EXPECT_EQ(b.LockRange(2, 4), -1);
    EXPECT_EQ(b.waits, 9) << "ten attempts, a pause between each two";
    EXPECT_FALSE(b.GetErrorText().IsEmpty());
    a.Close();  // closing drops the lock
    // Reset so that the zero below shows that the very first attempt succeeded.
    b.waits = 0;
    EXPECT_EQ(b.LockRange(2, 4), 0);
    EXPECT_EQ(b.waits, 0);
}

TEST_F(FileTest, ReplaceTextRewritesMatchingLines) {
    std::string p = Put("cfg.txt", "host=alpha\nport=1\nalias=alpha-2\n");
    CAXFile f(p.c_str());
    EXPECT_TRUE(f.ReplaceText("alpha", "beta"));
    EXPECT_EQ(Slurp(p), "host=beta\nport=1\nalias=beta-2\n");
    // Nothing matches, so the result is false although no error occurred. False therefore covers
    // both "nothing to do" and failure.
    EXPECT_FALSE(f.ReplaceText("gamma", "delta"));
    EXPECT_EQ(Slurp(p), "host=beta\nport=1\nalias=beta-2\n");
    CAXFile missing(PathOf("missing").c_str());
    EXPECT_FALSE(missing.ReplaceText("a", "b"));
}

TEST_F(FileTest, WriteTextPaddedAndWriteString) {
    std::string p = PathOf("pad");
    CAXFile f(p.c_str());
    ASSERT_TRUE(f.Open(16));
    EXPECT_EQ(f.WriteTextPadded("ab", 5), 5);
    // The width is a minimum, not a limit: a text of 9 characters is written whole with width 3,
    // and the result is what was written.
    EXPECT_EQ(f.WriteTextPadded("long text", 3), 9);
    EXPECT_EQ(f.WriteString(CAXString(), 2), 2);
    EXPECT_EQ(f.WriteString(CAXString("|"), 0), 1);
    f.Close();
    EXPECT_EQ(Slurp(p), "ab   long text  |");
}

TEST_F(FileTest, ExistsDeleteTempFilesAndPaths) {
    std::string p = Put("here", "x");
    CAXFile f(p.c_str());
    EXPECT_TRUE(f.Exists());
    EXPECT_TRUE(CanOpenForRead(p.c_str()));
    EXPECT_FALSE(CanOpenForRead(PathOf("not-here").c_str()));
    CAXString name;
    f.GetFileName(name);
    EXPECT_STREQ(name.GetCString(), "here");
    CAXString path;
    EXPECT_STREQ(f.GetPath(path), p.c_str());
    EXPECT_TRUE(f.Delete());
    EXPECT_FALSE(f.Exists());
    // The file is already gone, so a second Delete fails, while an object without a path has
    // nothing to remove and reports success.
    EXPECT_FALSE(f.Delete());
    CAXFile noPath;
    EXPECT_TRUE(noPath.Delete());
    EXPECT_EQ(noPath.GetPathText(), nullptr);

    CAXFile t1, t2;
    ASSERT_TRUE(t1.CreateTempFile(dir_.c_str()));
    ASSERT_TRUE(t2.CreateTempFile(dir_.c_str()));
    EXPECT_STRNE(t1.GetPathText(), t2.GetPathText());
    CAXString base;
    t1.GetFileName(base);
    // Searching backwards from position 0 can match at the start alone, so this tests for the
    // prefix.
    EXPECT_EQ(std::string(base.GetCString()).rfind("AXf", 0), 0u);
    EXPECT_EQ(fs::path(t1.GetPathText()).parent_path(), fs::path(dir_));
    EXPECT_EQ(fs::file_size(t1.GetPathText()), 0u);
    CAXString tmp;
    EXPECT_FALSE(MakeTempFileName(tmp, PathOf("no-such-folder").c_str()));
    // With nullptr the file is made outside the test's own folder, so the test removes it itself.
    ASSERT_TRUE(MakeTempFileName(tmp, nullptr));
    EXPECT_TRUE(fs::exists(tmp.GetCString()));
    fs::remove(tmp.GetCString());
}

TEST_F(FileTest, SetFileTimeSetsBothTimes) {
    std::string p = Put("dated", "x");
    CAXFile f(p.c_str());
    CNVDateTime when;
    ASSERT_TRUE(when.Set(2021, 3, 4, 5, 6, 7));
    ASSERT_TRUE(f.SetFileTime(when));
    struct stat st {};
    ASSERT_EQ(::stat(p.c_str(), &st), 0);
    // 2021-03-04 05:06:07 read as UTC: midnight is 1614816000, and 5 h 6 min 7 s add 18367. The
    // machine's time zone must not shift it.
    EXPECT_EQ(st.st_mtime, 1614834367);
    EXPECT_EQ(st.st_atime, 1614834367);
    CNVDateTime unset;
    EXPECT_FALSE(f.SetFileTime(unset));
}

TEST(MemFile, GrowsSeeksAndReads) {
    CAXMemFile m;
    EXPECT_TRUE(m.IsInMemory());
    EXPECT_TRUE(m.Exists());
    EXPECT_STREQ(m.GetPathText(), "MemoryFile");
    // 700 bytes exceed the initial growth step of 512, so the first write already needs more room
    // than one step gives.
    std::string chunk(700, 'm');
    EXPECT_EQ(m.Write(chunk.data(), 700), 700);
    EXPECT_EQ(m.Write("tail", 4), 4);
    EXPECT_EQ(m.GetLength(), 704);
    EXPECT_EQ(m.Tell(), 704);
    EXPECT_TRUE(m.Seek(100000));
    EXPECT_EQ(m.Tell(), 704) << "a seek past the end stops at the end";
    m.Seek(2);
    EXPECT_EQ(m.Write("AB", 2), 2);
    EXPECT_EQ(m.GetLength(), 704) << "overwriting inside does not grow";

    char buf[1000];
    m.SeekToStart();
    EXPECT_EQ(m.Read(buf, 10), 10);
    EXPECT_EQ(std::string(buf, 4), "mmAB");
    EXPECT_FALSE(m.IsEndOfFile());
    // 704 bytes less the 10 already read leave 694. As on disk, the short count sets the
    // end-of-file flag.
    EXPECT_EQ(m.Read(buf, 1000), 694);
    EXPECT_TRUE(m.IsEndOfFile());
    EXPECT_EQ(std::string(buf + 690, 4), "tail");
    EXPECT_EQ(m.Read(buf, 10), 0);

    EXPECT_TRUE(m.Open(4));
    EXPECT_EQ(m.Tell(), 0);
    EXPECT_EQ(m.GetLength(), 704) << "opening without 0x10 keeps the contents";
    // Opening always goes back to the start, but the contents are dropped because of the 0x10 bit
    // in this mode.
    EXPECT_TRUE(m.Open(0x1010));
    EXPECT_EQ(m.GetLength(), 0);
    EXPECT_EQ(m.Write(nullptr, 3), 0);

    m.Write("123456789", 9);
    EXPECT_EQ(m.GetCrc32(), 0xCBF43926u);
    EXPECT_TRUE(m.Delete());
    EXPECT_EQ(m.GetLength(), 0);
    EXPECT_EQ(m.Read(buf, 5), 0);
}

TEST_F(FileTest, MemFileToDiskAndBack) {
    CAXMemFile m;
    std::string text;
    // The lines add up to 48890 bytes, more than one 32 KB block, so loading them back takes
    // several reads.
    for (int i = 0; i < 5000; ++i) text += "line " + std::to_string(i) + "\n";
    ASSERT_EQ(m.Write(text.data(), static_cast<uint32_t>(text.size())), static_cast<int32_t>(text.size()));

    std::string p = PathOf("out.txt");
    CAXFile disk(p.c_str());
    uint32_t crc = 0;
    ASSERT_TRUE(disk.LoadFromMemFile(m, &crc));
    EXPECT_EQ(crc, CrcOf(text));
    EXPECT_FALSE(disk.IsOpen());
    EXPECT_EQ(Slurp(p), text);

    CAXMemFile back;
    uint32_t crcBack = 0;
    ASSERT_TRUE(back.LoadFromFile(disk, &crcBack));
    EXPECT_EQ(crcBack, crc);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(back.GetData()), back.GetEnd()), text);
    CAXMemFile viaCopy;
    // The CRC pointer may be nullptr when the caller has no use for the sum.
    ASSERT_TRUE(viaCopy.CopyFrom(disk, nullptr));
    EXPECT_EQ(viaCopy.GetEnd(), text.size());
    // Loading is writing: the next write appends.
    EXPECT_EQ(viaCopy.Tell(), static_cast<int64_t>(text.size()));
    ASSERT_EQ(viaCopy.Write("tail", 4), 4);
    EXPECT_TRUE(std::string(reinterpret_cast<const char*>(viaCopy.GetData()), viaCopy.GetEnd()) ==
                text + "tail");

    // A disk file copies from a memory file too.
    CAXFile copy(PathOf("copy.txt").c_str());
    // The source is used through the CAXFile interface, so its virtual calls reach the memory
    // block and no disk file is involved.
    ASSERT_TRUE(copy.CopyFrom(back, &crcBack));
    EXPECT_EQ(Slurp(PathOf("copy.txt")), text);

    // An empty memory file leaves the disk file created empty and open.
    CAXMemFile empty;
    ASSERT_TRUE(disk.LoadFromMemFile(empty, nullptr));
    // Unlike the load with contents above, this one leaves the disk file open, so the caller has
    // to close it.
    EXPECT_TRUE(disk.IsOpen());
    disk.Close();
    EXPECT_EQ(Slurp(p), "");

    CAXFile missing(PathOf("missing").c_str());
    EXPECT_FALSE(back.LoadFromFile(missing, nullptr));
}

TEST(Paths, SplitJoinAndNameParts) {
    // directory is the expected result of the split with the given separator, and name that of
    // both name functions.
    struct Case {
        const char* path;
        char separator;
        const char* directory;
        const char* name;
    };
    const Case cases[] = {
        {"/usr/lib/file.txt", 0, "/usr/lib", "file.txt"},
        {"/usr/lib/file.txt", '/', "/usr/lib/", "file.txt"},
        {"C:\\dir\\file.txt", 0, "C:\\dir", "file.txt"},
        {"C:\\dir\\file.txt", '\\', "C:\\dir\\", "file.txt"},
        {"C:file.txt", 0, "C:file.txt", "C:file.txt"},  // ":" is an ordinary character
        {"/tmp/Re: report.txt", 0, "/tmp", "Re: report.txt"},
        {"/c.txt", 0, "/", "c.txt"},  // the root stays
        {"/c.txt", '/', "/", "c.txt"},
        {"mixed\\a/b.c", 0, "mixed\\a", "b.c"},
        {"name", 0, "name", "name"},  // no separator: the whole name both ways
        {"folder/", 0, "folder", ""},
        {"", 0, "", ""},
    };
    for (const Case& c : cases) {
        CAXString dir, name;
        SplitPathDirectory(c.path, dir, c.separator);
        GetFileNamePart(c.path, name);
        EXPECT_STREQ(dir.GetCString(), c.directory) << c.path;
        EXPECT_STREQ(name.GetCString(), c.name) << c.path;
        // The string is input and output at once here, and the result must match that of
        // GetFileNamePart.
        CAXString replaced(c.path);
        ReplaceWithFileName(replaced);
        EXPECT_STREQ(replaced.GetCString(), c.name) << c.path;
    }

    struct Join {
        const char* directory;
        const char* name;
        char separator;
        const char* out;
    };
    const Join joins[] = {
        {"/var/tmp", "a.txt", 0, "/var/tmp/a.txt"},
        {"/var/tmp/", "a.txt", 0, "/var/tmp/a.txt"},
        {"", "a.txt", 0, "a.txt"},
        {"C:\\x", "a.txt", '\\', "C:\\x\\a.txt"},
        {"C:\\x\\", "a.txt", '\\', "C:\\x\\a.txt"},
    };
    for (const Join& j : joins) {
        // Starts with old text to show that JoinPath replaces the contents of out and does not
        // append to them.
        CAXString out("previous");
        JoinPath(j.directory, j.name, out, j.separator);
        EXPECT_STREQ(out.GetCString(), j.out) << j.directory << " + " << j.name;
    }
}

}  // namespace
