#pragma once

// A private temporary folder for each test of files, removed afterwards with
// everything in it (a test may take permissions away; they are given back).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

namespace ax::test {

class TempFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (std::filesystem::temp_directory_path() / "ax_values_test.XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::permissions(dir_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(dir_, ec);
    }
    std::string PathOf(const char* name) const { return (std::filesystem::path(dir_) / name).string(); }
    // Writes a file of these bytes into the folder; its path.
    std::string Put(const char* name, const std::string& bytes) const {
        std::string p = PathOf(name);
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }
    static std::string Slurp(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    std::string dir_;
};

}  // namespace ax::test
