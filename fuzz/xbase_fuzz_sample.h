// A small valid table made by the engine, for the fuzz targets that need the
// companions of the file they mutate, and the log of a session that changed it.
// One thread at a time (the sample is built once per process).
#pragma once

#include "platform/xbase/xbase.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace ax_fuzz {

// Every sample file carries this generation, so that log images written for the
// sample (the checked-in corpus) replay onto it.
inline constexpr uint32_t kSampleGeneration = 0x31475841;

struct SampleTable {
    std::string data;   // SAMPLE.AXT, closed cleanly
    std::string memo;   // SAMPLE.FPT
    std::string index;  // SAMPLE.AXI
    std::string log;    // a log of transactions on the table (declares SAMPLE.AXT)
    // SAMPLE.AXT as a crash leaves it before that log's work reached it: the open
    // mark set, so that the repair replays the log onto it.
    std::string crashedData;
};

inline std::string readAll(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void writeAll(const std::filesystem::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

inline void putLe32(std::string* s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) (*s)[at + i] = char((v >> (8 * i)) & 0xFF);
}

// Builds the sample once per process in a private temporary folder.
inline const SampleTable& sample() {
    static const SampleTable table = [] {
        namespace fs = std::filesystem;
        namespace xb = ax::platform::xbase;
        SampleTable s;
        std::string tmpl = (fs::temp_directory_path() / "ax_fuzz_sample.XXXXXX").string();
        if (!mkdtemp(tmpl.data())) abort();
        fs::path folder = tmpl;
        fs::create_directories(folder / "Log");
        fs::path dataPath = folder / "SAMPLE.AXT";
        fs::path memoPath = folder / "SAMPLE.FPT";
        fs::path indexPath = folder / "SAMPLE.AXI";
        fs::path logPath = folder / "Log" / "AXACTIVE.LOG";
        static const FIELD4INFO fields[] = {
            {"ID", 'N', 6, 0, 0},   {"NAME", 'C', 10, 0, 0}, {"AMT", 'N', 9, 2, 0}, {"OK", 'L', 1, 0, 0},
            {"WHEN", 'T', 8, 0, 0}, {"NOTE", 'M', 10, 0, 0}, {nullptr, 0, 0, 0, 0}};
        static const TAG4INFO tags[] = {{"ID", "ID", nullptr, 0, 0},
                                        {"NAME", "NAME", nullptr, xb::kErrUnique, 0},
                                        {nullptr, nullptr, nullptr, 0, 0}};
        const char* names[] = {"one", "two", "three", "four", "five"};
        auto append = [&](DATA4* d, int i) {
            d4appendStart(d, 0);
            d4blank(d);
            f4assignLong(d4field(d, "ID"), 5 - i);
            f4assign(d4field(d, "NAME"), names[i]);
            f4assignDouble(d4field(d, "AMT"), i * 1.25);
            f4assignChar(d4field(d, "OK"), "TF?TF"[i]);
            f4assignDateTime(d4field(d, "WHEN"), "2020010212:34:56");
            std::string memo(size_t(40 * i), char('a' + i));
            f4memoAssignN(d4field(d, "NOTE"), memo.data(), unsigned(memo.size()));
            d4append(d);
        };
        {
            CODE4 c;
            code4initLow(&c, nullptr, xb::kInterfaceVersion, 0, 0);
            c.accessMode = xb::kAccessDenyAll;
            DATA4* d = d4create(&c, dataPath.c_str(), fields, tags);
            if (!d) abort();
            for (int i = 0; i < 3; ++i) append(d, i);
            d4go(d, 2);
            d4delete(d);
            code4initUndo(&c);
        }
        // The fixed generation, in the data and memo headers; the index is built again
        // (alone with the table, so that it is the table's trusted B+tree).
        std::string data = readAll(dataPath);
        std::string memo = readAll(memoPath);
        putLe32(&data, 16, kSampleGeneration);
        putLe32(&memo, 8, kSampleGeneration);
        writeAll(dataPath, data);
        writeAll(memoPath, memo);
        fs::remove(indexPath);
        {
            CODE4 c;
            code4initLow(&c, nullptr, xb::kInterfaceVersion, 0, 0);
            c.accessMode = xb::kAccessDenyAll;
            DATA4* d = d4open(&c, dataPath.c_str());
            if (!d || !i4open(d, indexPath.c_str())) abort();
            code4initUndo(&c);
        }
        s.data = readAll(dataPath);
        s.memo = readAll(memoPath);
        s.index = readAll(indexPath);
        // A session with a log: two transactions (appends, an update, a memo) and a
        // rolled-back one.
        {
            CODE4 c;
            code4initLow(&c, nullptr, xb::kInterfaceVersion, 0, 0);
            c.accessMode = xb::kAccessDenyAll;
            code4logCreate(&c, logPath.c_str(), nullptr);
            DATA4* d = d4open(&c, dataPath.c_str());
            if (!d || !i4open(d, indexPath.c_str())) abort();
            code4tranStart(&c);
            append(d, 3);
            d4go(d, 1);
            f4assign(d4field(d, "NAME"), "uno");
            f4memoAssign(d4field(d, "NOTE"), "changed memo");
            code4tranCommit(&c);
            code4tranStart(&c);
            append(d, 4);
            code4tranRollback(&c);
            code4tranStart(&c);
            append(d, 4);
            code4tranCommit(&c);
            code4initUndo(&c);  // trims the log's reserved zeros
            s.log = readAll(logPath);
        }
        s.crashedData = s.data;
        s.crashedData[14] = 1;
        fs::remove_all(folder);
        return s;
    }();
    return table;
}

}  // namespace ax_fuzz
