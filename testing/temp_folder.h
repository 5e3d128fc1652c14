// A private temporary folder for a test, removed afterwards with everything in
// it (permissions a test took away are given back first), or kept for a look
// when the test failed and asked for that. One thread at a time.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace ax::testing {

// The parent of the folders a test needs on a disk's file system (the page
// cache's work, a move between two file systems): /var/tmp, which the
// system keeps on disk, when it is a writable folder, else the temporary
// folder. The temporary folder itself ($TMPDIR) may be a memory file system:
// .ci/run puts it there, where a sync costs nothing.
std::string DiskTempBase();

class TempFolder {
public:
    // Where a folder is made.
    enum class Medium {
        kTemporary,  // under the temporary folder ($TMPDIR, else /tmp)
        // Under /dev/shm when the machine has it, for tests that sync often
        // and only kill processes (a killed process loses nothing the kernel
        // holds, on any file system; a sync costs nothing there).
        kMemory,
        kDisk,  // under DiskTempBase()
    };
    // Creates a new folder whose name starts with prefix; Path() is empty
    // when that failed.
    explicit TempFolder(const char* prefix = "ax_test", Medium medium = Medium::kTemporary);
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // Leaves the folder in place, and says where on standard error, when the
    // running test has failed by the time this object goes (a crash or
    // oracle test's folder is the evidence).
    void KeepOnFailure() { keepOnFailure_ = true; }

    const std::string& Path() const { return dir_; }
    // The path of a name inside the folder.
    std::string PathOf(const std::string& name) const;
    // Writes a file of these bytes into the folder; its path.
    std::string Put(const std::string& name, const std::string& bytes) const;
    // The names of everything directly in the folder, sorted.
    std::vector<std::string> Entries() const;

private:
    std::string dir_;
    bool keepOnFailure_ = false;
};

// The whole content of a file; empty when it cannot be read.
std::string Slurp(const std::string& path);

// A fixture with one temporary folder per test, on the medium_ a derived
// fixture's constructor may choose.
class TempFolderTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    std::string PathOf(const std::string& name) const { return folder_->PathOf(name); }
    std::string Put(const std::string& name, const std::string& bytes) const {
        return folder_->Put(name, bytes);
    }
    std::vector<std::string> Entries() const { return folder_->Entries(); }
    static std::string Slurp(const std::string& path) { return ax::testing::Slurp(path); }

    TempFolder::Medium medium_ = TempFolder::Medium::kTemporary;
    std::unique_ptr<TempFolder> folder_;
    std::string dir_;
};

}  // namespace ax::testing
