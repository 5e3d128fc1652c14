// The headers every benchmark program's file includes, compiled once for all
// benchmark programs of the sanitizer test build (ax_bench_pch, see
// ax_add_bench). Nothing here changes what a file must include itself; a
// build without precompiled headers compiles the same code.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>
