// A project made by the builder in a temporary folder and opened through the
// project database, with verbs to reopen it and to work on one table of the
// closed folder. One thread at a time.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "model/user.h"
#include "server/db/db_fixture_test_helpers.h"
#include "server/db/project/db_builder.h"
#include "server/db/project/project_database.h"
#include "testing/temp_folder.h"

namespace ax::server::db::testing {

// Makes a project with the builder's defaults (administrator "admin") in the
// folder, the builder's program folder being programFolder; the builder's
// result. The builder, which holds the folder while it lives, is gone on
// return, so the project may be opened at once.
inline uint8_t MakeDefaultProject(const std::string& programFolder, const std::string& folder) {
    CAXDbBuilder builder;
    builder.SetProgramFolder(programFolder.c_str());
    return builder.CreateDatabaseWithDefaults(folder.c_str(), "admin");
}

// A project made by the builder in a temporary folder, opened through the project database.
class ProjectDatabaseTest : public ax::testing::TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        folder_ = dir_ + "/proj/";
        ASSERT_EQ(MakeDefaultProject(dir_, folder_), kCreateOk);
    }
    void TearDown() override {
        Close();
        TempFolderTest::TearDown();
    }
    // Opens (or reopens) the project; false when it does not open. *repair
    // is set when a table asks for the repair from the log.
    bool Open(bool flushAfterWrite = true, bool* repair = nullptr) {
        Close();
        db_ = std::make_unique<CAmbrixDatabase>();
        int32_t status = 1;
        bool damaged = false;
        bool opened =
            db_->Initialize(folder_.c_str(), &status, flushAfterWrite) && db_->OpenDatabaseTables(&damaged);
        if (repair != nullptr) *repair = damaged;
        return opened;
    }
    // Opens the project as the server does after a crash: a damaged table is
    // repaired once from the previous run's log, then the project opens again.
    // *repaired says whether the repair ran.
    bool OpenRepairing(bool* repaired = nullptr) {
        bool repair = false;
        if (repaired != nullptr) *repaired = false;
        if (Open(true, &repair)) return true;
        if (!repair) return false;
        CAXString lastLog;
        db_->GetConnection().GetLastLogFilePath(&lastLog);
        Close();
        std::string why;
        if (log4Fix(lastLog.GetCString(), &why) != 0) {
            ADD_FAILURE() << "repair: " << why;
            return false;
        }
        if (repaired != nullptr) *repaired = true;
        return Open();
    }
    void Close() {
        if (!db_) return;
        db_->CloseDatabaseTables();
        db_->UnitializeDatabaseTables();
        db_.reset();
    }
    bool Logged(const std::string& text) {
        for (const std::string& line : log_.Texts())
            if (line.find(text) != std::string::npos) return true;
        return false;
    }
    // Runs work on a table of the closed project folder.
    template <class Table, class Work>
    void WithTable(Work work) {
        Close();
        CCbDbConnection connection;
        ASSERT_TRUE(connection.Initialize(folder_.c_str(), false));
        Table table;
        ASSERT_TRUE(table.InitTableDefinition(&connection) && table.OpenTable(kDbAccessKeep));
        work(table);
    }
    std::unique_ptr<CUser> NewUser(const char* first, const char* login) {
        auto user = std::make_unique<CUser>();
        user->FirstName = first;
        user->LoginName = login;
        return user;
    }

    LogCapture log_;
    std::string folder_;
    std::unique_ptr<CAmbrixDatabase> db_;
};

}  // namespace ax::server::db::testing
