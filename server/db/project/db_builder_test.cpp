#include "server/db/project/db_builder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/values/ax_utils.h"
#include "server/db/db_fixture_test_helpers.h"
#include "testing/run_program.h"

namespace fs = std::filesystem;
using ax::server::db::testing::LogCapture;

namespace {

// Splits a CSV line of the table tool (quotes only around cells that need them).
std::vector<std::string> SplitCsv(const std::string& line) {
    std::vector<std::string> cells(1);
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        char ch = line[i];
        if (quoted) {
            if (ch == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                cells.back() += '"';
                ++i;
            } else if (ch == '"') {
                quoted = false;
            } else {
                cells.back() += ch;
            }
        } else if (ch == '"') {
            quoted = true;
        } else if (ch == ',') {
            cells.emplace_back();
        } else {
            cells.back() += ch;
        }
    }
    return cells;
}

// A scrambled cell (its form differs on every write) shown as its text.
std::string Unscrambled(const std::string& line, size_t cell, int32_t key) {
    std::vector<std::string> cells = SplitCsv(line);
    if (cell >= cells.size()) return line;
    CAXString text;
    UnscrambleText(cells[cell].c_str(), text, key);
    text.Trim();
    std::string out;
    for (size_t i = 0; i < cells.size(); ++i) {
        if (i) out += ',';
        if (i == cell) {
            out += std::string("<scrambled ") + text.GetCString() + ">";
        } else if (cells[i].find_first_of(",\"\r\n") != std::string::npos) {
            out += '"';
            for (char ch : cells[i]) out += ch == '"' ? std::string("\"\"") : std::string(1, ch);
            out += '"';
        } else {
            out += cells[i];
        }
    }
    return out;
}

// Every table of a folder as the table tool shows it, in name order. Things
// that differ from run to run (the folder, the creation date) are masked.
std::string DumpFolder(const std::string& folder) {
    std::vector<std::string> tables;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().extension() == ".AXT") tables.push_back(entry.path().string());
    std::sort(tables.begin(), tables.end());
    std::string all;
    const std::string tool = (fs::path(AX_BINARY_DIR) / "tools" / "axtdump").string();
    for (const std::string& table : tables) {
        std::string out;
        int status = ax::testing::RunProgram({tool, table}, &out);
        EXPECT_EQ(status, 0) << "axtdump " << table << " (is the tool built?)";
        std::istringstream lines(out);
        std::string line;
        const std::string name = fs::path(table).filename().string();
        while (std::getline(lines, line)) {
            if (line.rfind("Table: ", 0) == 0) line = "Table: " + name;
            const bool row = line.rfind(",", 0) == 0;
            if (name == "AXDBOPTN.AXT" && line.rfind(",3,", 0) == 0) line = ",3,<creation date>";
            if (name == "AXDBOPTN.AXT" && line.rfind(",63,", 0) == 0)
                line = Unscrambled(line, 3, CCbDbTblAmbrixDbOptions::kBrennetPasswordKey);
            if (name == "USERS.AXT" && row) line = Unscrambled(line, 6, CCbDbTblUser::kLoginNameKey);
            if (name == "USERSET.AXT" && row)
                line = Unscrambled(line, 12, CCbDbTblUserSettings::kPasswordKey);
            all += line + "\n";
        }
    }
    return all;
}

class BuilderTest : public ax::testing::TempFolderTest {
protected:
    std::string Db(const std::string& name = "proj") { return dir_ + "/" + name; }
    uint8_t CreateWithDefaults(const std::string& folder, const char* login = "admin") {
        CAXDbBuilder builder;
        builder.SetProgramFolder((dir_ + "/program/").c_str());
        uint8_t result = builder.CreateDatabaseWithDefaults(folder.c_str(), login);
        TakeLog();
        return result;
    }
    std::string LogText() const {
        std::string all;
        for (const std::string& line : lines_) all += line + "\n";
        return all;
    }
    bool Logged(const std::string& text) {
        for (const std::string& line : lines_)
            if (line == text) return true;
        return false;
    }
    void TakeLog() {
        for (auto& line : log_.Texts()) lines_.push_back(line);
    }

    LogCapture log_;
    std::vector<std::string> lines_;
};

TEST_F(BuilderTest, NewProjectMatchesGoldenDump) {
    ASSERT_EQ(CreateWithDefaults(Db()), kCreateOk) << LogText();
    const std::string dump = DumpFolder(Db());
    const std::string golden = std::string(AX_TESTDATA) + "/new_project.dump";
    if (std::getenv("AX_UPDATE_GOLDEN") != nullptr) {
        std::ofstream(golden, std::ios::binary) << dump;
        GTEST_SKIP() << "golden dump rewritten";
    }
    EXPECT_EQ(dump, Slurp(golden)) << "regenerate with AX_UPDATE_GOLDEN=1 after a deliberate change";
}

}  // namespace
