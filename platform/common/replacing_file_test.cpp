/*
 * Runs MoveFileReplacing with real files, from a source folder on the same disk as the target and
 * from one in memory, so that both the rename and the copy are exercised. Each test loops over the
 * two sources with the same expectations, since a caller should not notice which way was taken.
 * The folders delete themselves when a test ends, even after a failed assertion.
 */
#include "platform/common/replacing_file.h"

#include "testing/temp_folder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace ax::platform {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened yields empty text, so comparing with non-empty text also proves
// that the file is there.
std::string MovedFileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A folder of its own under the given parent, removed with its files.
class MoveFolder {
public:
    explicit MoveFolder(const std::string& parent) {
        std::string pattern = parent + "/ax_move_XXXXXX";
        // mkdtemp writes the final name into pattern; on failure path_ stays empty, which marks
        // the folder as unusable.
        if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~MoveFolder() {
        if (!path_.empty()) fs::remove_all(path_);
    }
    const std::string& Path() const { return path_; }
    std::string Put(const std::string& name, const std::string& bytes) const {
        std::ofstream(path_ + "/" + name, std::ios::binary) << bytes;
        return path_ + "/" + name;
    }

private:
    std::string path_;
};

TEST(MoveFileReplacingTest, AFileMovesOverAnExistingTargetOnOneFileSystemAndAcrossTwo) {
    MoveFolder here(ax::testing::DiskTempBase());
    ASSERT_FALSE(here.Path().empty());
    // /dev/shm is a memory file system: a rename from there to a disk fails
    // with EXDEV, and the copy takes over.
    MoveFolder memory("/dev/shm");
    for (const MoveFolder* from : {&here, &memory}) {
        // A machine without a writable /dev/shm skips that source instead of failing the test.
        if (from->Path().empty()) continue;
        SCOPED_TRACE(from->Path());
        const std::string source = from->Put("notes.txt", "version 2.0\r\n- fixed\r\n");
        // Written again in each round, so the second move also replaces an older file rather than
        // the first round's result.
        const std::string target = here.Put("kept.txt", "older text");
        std::string why;
        ASSERT_TRUE(MoveFileReplacing(source, target, &why)) << why;
        EXPECT_EQ(MovedFileText(target), "version 2.0\r\n- fixed\r\n");
        EXPECT_FALSE(fs::exists(source));
    }
}

TEST(MoveFileReplacingTest, AMoveIntoAMissingFolderFailsAndLeavesTheSource) {
    MoveFolder here(ax::testing::DiskTempBase());
    MoveFolder memory("/dev/shm");
    for (const MoveFolder* from : {&here, &memory}) {
        if (from->Path().empty()) continue;
        SCOPED_TRACE(from->Path());
        const std::string source = from->Put("notes.txt", "text");
        std::string why;
        EXPECT_FALSE(MoveFileReplacing(source, here.Path() + "/missing/notes.txt", &why));
        EXPECT_FALSE(why.empty());
        // Reading the text back shows that the source kept its contents, not just its name.
        EXPECT_EQ(MovedFileText(source), "text");
    }
}

}  // namespace
}  // namespace ax::platform
