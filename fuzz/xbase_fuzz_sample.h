// A small valid table made by the engine, for the fuzz targets that need the
// companions of the file they mutate.
#pragma once

#include "platform/xbase/xbase.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace ax_fuzz {

struct SampleTable {
    std::string data;   // SAMPLE.AXT
    std::string memo;   // SAMPLE.FPT
    std::string index;  // SAMPLE.AXI
};

inline std::string readAll(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Builds the sample once per process in a private temporary folder.
inline const SampleTable& sample() {
    static const SampleTable table = [] {
        namespace fs = std::filesystem;
        SampleTable s;
        std::string tmpl = (fs::temp_directory_path() / "ax_fuzz_sample.XXXXXX").string();
        if (!mkdtemp(tmpl.data())) abort();
        fs::path folder = tmpl;
        fs::create_directories(folder / "Log");
        CODE4 c;
        code4initLow(&c, nullptr, ax::platform::xbase::kInterfaceVersion, 0, 0);
        code4logCreate(&c, (folder / "Log" / "AXACTIVE.LOG").c_str(), nullptr);
        static const FIELD4INFO fields[] = {
            {"ID", 'N', 6, 0, 0},   {"NAME", 'C', 10, 0, 0}, {"AMT", 'N', 9, 2, 0}, {"OK", 'L', 1, 0, 0},
            {"WHEN", 'T', 8, 0, 0}, {"NOTE", 'M', 10, 0, 0}, {nullptr, 0, 0, 0, 0}};
        static const TAG4INFO tags[] = {{"ID", "ID", nullptr, 0, 0},
                                        {"NAME", "NAME", nullptr, ax::platform::xbase::kErrUnique, 0},
                                        {nullptr, nullptr, nullptr, 0, 0}};
        DATA4* d = d4create(&c, (folder / "SAMPLE.AXT").c_str(), fields, tags);
        if (!d) abort();
        const char* names[] = {"one", "two", "three"};
        for (int i = 0; i < 3; ++i) {
            code4tranStart(&c);
            d4appendStart(d, 0);
            d4blank(d);
            f4assignLong(d4field(d, "ID"), 3 - i);
            f4assign(d4field(d, "NAME"), names[i]);
            f4assignDouble(d4field(d, "AMT"), i * 1.25);
            f4assignChar(d4field(d, "OK"), "TF?"[i]);
            f4assignDateTime(d4field(d, "WHEN"), "2020010212:34:56");
            std::string memo(size_t(40 * i), char('a' + i));
            f4memoAssignN(d4field(d, "NOTE"), memo.data(), unsigned(memo.size()));
            d4append(d);
            if (i == 1) d4delete(d);
            code4tranCommit(&c);
        }
        code4initUndo(&c);
        s.data = readAll(folder / "SAMPLE.AXT");
        s.memo = readAll(folder / "SAMPLE.FPT");
        s.index = readAll(folder / "SAMPLE.AXI");
        fs::remove_all(folder);
        return s;
    }();
    return table;
}

}  // namespace ax_fuzz
