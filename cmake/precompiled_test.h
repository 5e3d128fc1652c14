// The headers every test program's files include, compiled once for all
// test programs (ax_test_pch) and read by each of their unity batches
// (CMake's precompiled headers). Qt's headers stay out: loading them costs more than parsing the
// ones a batch uses. Nothing here changes what a file must include itself; a
// build without precompiled headers (AX_PCH=OFF) compiles the same code.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
