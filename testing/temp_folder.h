// A private temporary folder for a test, removed afterwards with everything in
// it (permissions a test took away are given back first), or kept for a look
// when the test failed and asked for that. One thread at a time.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace ax::testing {

class TempFolder {
public:
    // Creates a new folder under the system's temporary folder whose name
    // starts with prefix; Path() is empty when that failed. inMemory: under
    // /dev/shm when the machine has it, for tests that sync often and only
    // kill processes (a killed process loses nothing the kernel holds, on
    // any file system; a sync costs nothing there).
    explicit TempFolder(const char* prefix = "ax_test", bool inMemory = false);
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

// A fixture with one temporary folder per test.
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

    std::unique_ptr<TempFolder> folder_;
    std::string dir_;
};

}  // namespace ax::testing
