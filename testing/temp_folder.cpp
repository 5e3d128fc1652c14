/*
 * Makes a folder with a name of its own under a base chosen by the medium, and on destruction
 * removes it with its contents. An empty dir_ records that the making failed, and the destructor
 * then touches nothing. The fixture makes one such folder in SetUp and drops it in TearDown, so
 * each test starts with an empty one.
 */
#include "testing/temp_folder.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace ax::testing {

std::string DiskTempBase() {
    // Making an entry in a folder takes both write and search permission.
    return ::access("/var/tmp", W_OK | X_OK) == 0 ? "/var/tmp" : std::filesystem::temp_directory_path().string();
}

TempFolder::TempFolder(const char* prefix, Medium medium) {
    std::error_code ec;
    const std::filesystem::path shm = "/dev/shm";
    std::filesystem::path base = std::filesystem::temp_directory_path();
    if (medium == Medium::kMemory && std::filesystem::is_directory(shm, ec)) base = shm;
    if (medium == Medium::kDisk) base = DiskTempBase();
    std::string tmpl = (base / (std::string(prefix) + ".XXXXXX")).string();
    // mkdtemp writes the chosen name over the six X in place, so tmpl holds the real path
    // afterwards.
    if (mkdtemp(tmpl.data()) != nullptr) dir_ = tmpl;
}

TempFolder::~TempFolder() {
    if (dir_.empty()) return;
    if (keepOnFailure_ && ::testing::Test::HasFailure()) {
        std::fprintf(stderr, "kept the failing test's folder %s\n", dir_.c_str());
        return;
    }
    std::error_code ec;
    // A test may have taken permissions away from files or sub-folders.
    for (auto it = std::filesystem::recursive_directory_iterator(dir_, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        // A folder gets its permissions back before the increment tries to open it, which lets the
        // walk go down into it. Links are passed over because permissions would follow them to a
        // target that may lie elsewhere.
        if (it->is_directory(ec) && !it->is_symlink(ec))
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ec);
    }
    std::filesystem::permissions(dir_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                 ec);
    std::filesystem::remove_all(dir_, ec);
}

std::string TempFolder::PathOf(const std::string& name) const {
    return (std::filesystem::path(dir_) / name).string();
}

std::string TempFolder::Put(const std::string& name, const std::string& bytes) const {
    std::string path = PathOf(name);
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

std::vector<std::string> TempFolder::Entries() const {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir_, ec))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void TempFolderTest::SetUp() {
    folder_ = std::make_unique<TempFolder>("ax_test", medium_);
    ASSERT_FALSE(folder_->Path().empty());
    dir_ = folder_->Path();
}

void TempFolderTest::TearDown() {
    folder_.reset();
}

}  // namespace ax::testing
