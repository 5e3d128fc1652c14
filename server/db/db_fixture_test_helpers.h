// Test helpers of the database layer: a captured server log and a fixture
// with a temporary database folder and a logged connection on it. One thread
// at a time.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "server/db/cb_db_connection.h"
#include "server/db/db_log.h"
#include "testing/temp_folder.h"

namespace ax::server::db::testing {

struct LoggedLine {
    int32_t kind;
    std::string text;
    int32_t errorNumber;
    std::string database;
    std::string user;
};

// Collects every log entry while it lives.
class LogCapture {
public:
    LogCapture() {
        previous_ = SetDbLogSink(&Sink);
        Lines().clear();
    }
    ~LogCapture() { SetDbLogSink(previous_); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<LoggedLine> Take() {
        std::lock_guard<std::mutex> lock(Mutex());
        std::vector<LoggedLine> lines;
        lines.swap(Lines());
        return lines;
    }
    // The texts logged so far, cleared.
    std::vector<std::string> Texts() {
        std::vector<std::string> texts;
        for (auto& line : Take()) texts.push_back(line.text);
        return texts;
    }

private:
    static std::mutex& Mutex() {
        static std::mutex mutex;
        return mutex;
    }
    static std::vector<LoggedLine>& Lines() {
        static std::vector<LoggedLine> lines;
        return lines;
    }
    static void Sink(int32_t kind, const char* text, int32_t errorNumber, const char* database,
                     const char* user) {
        std::lock_guard<std::mutex> lock(Mutex());
        Lines().push_back({kind, text ? text : "", errorNumber, database ? database : "", user ? user : ""});
    }
    DbLogSink previous_ = nullptr;
};

// A temporary database folder with a connection that the test opens with Connect().
class DbFolderTest : public ax::testing::TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        folder = dir_ + "/";
    }
    void TearDown() override {
        connection.reset();
        TempFolderTest::TearDown();
    }
    // A fresh logged connection on the folder.
    CCbDbConnection& Connect() {
        connection = std::make_unique<CCbDbConnection>();
        EXPECT_TRUE(connection->Initialize(folder.c_str(), false)) << "connection";
        return *connection;
    }
    // Creates and opens a table through the connection, or opens it when it exists.
    template <class Table>
    bool CreateOrOpen(Table& table) {
        if (!table.IsDefined()) table.InitTableDefinition(connection.get());
        bool ok = table.TableFilesExist() ? table.OpenTable(kDbAccessKeep) : table.CreateTable();
        EXPECT_TRUE(ok) << (table.GetErrorText() ? table.GetErrorText() : "");
        return ok;
    }

    LogCapture log;
    std::string folder;
    std::unique_ptr<CCbDbConnection> connection;
};

}  // namespace ax::server::db::testing
