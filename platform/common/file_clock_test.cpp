#include "platform/common/file_clock.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace ax::platform {
namespace {

using namespace std::chrono_literals;

// A file clock stands where its file says, whatever time passes; a file
// missing or holding no number of seconds in range reads as its start.
TEST(FileClockTest, StandsWhereItsFileSays) {
    const std::string path =
        (std::filesystem::temp_directory_path() / ("ax-file-clock-" + std::to_string(::getpid()))).string();
    auto write = [&](const char* text) { std::ofstream(path, std::ios::trunc) << text; };
    std::filesystem::remove(path);
    FileClock clock(path);
    const auto start = clock.Now();
    const auto wallStart = clock.WallNow();
    EXPECT_EQ(clock.Now(), start) << "no file";
    write("90.5\n");
    EXPECT_EQ(clock.Now() - start, 90500ms);
    EXPECT_EQ(clock.WallNow() - wallStart, 90500ms);
    for (const char* wrong : {"", "soon", "-3", "nan", "1e30"}) {
        write(wrong);
        EXPECT_EQ(clock.Now(), start) << wrong;
    }
    std::filesystem::remove(path);
}

}  // namespace
}  // namespace ax::platform
