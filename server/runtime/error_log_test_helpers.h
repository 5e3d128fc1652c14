// The server's log captured for a test: while a RecordedLog lives it is the
// log that LogMessage and its kin write to, and it keeps every line (its
// text, error number, database and user). A database id is named as
// NameDatabase said. Lines may be written from any thread; one RecordedLog
// at a time.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "server/runtime/error_log.h"

namespace ax::testing {

class RecordedLog : public CErrorLogTarget {
public:
    RecordedLog() : log_(this, nullptr, [](int, const std::string&) {}) {
        log_.Start(false);
        SetServerErrorLog(&log_);
    }
    ~RecordedLog() override { SetServerErrorLog(nullptr); }
    RecordedLog(const RecordedLog&) = delete;
    RecordedLog& operator=(const RecordedLog&) = delete;

    struct Line {
        std::string text;
        int32_t errorNumber = 0;
        std::string database;
        std::string user;
    };

    // How many lines hold the text.
    int Count(const std::string& text) {
        std::lock_guard<std::mutex> hold(mutex_);
        int n = 0;
        for (const Line& line : lines_) n += line.text.find(text) != std::string::npos ? 1 : 0;
        return n;
    }
    // Every line so far, in order.
    std::vector<Line> Lines() {
        std::lock_guard<std::mutex> hold(mutex_);
        return lines_;
    }
    void NameDatabase(int32_t id, const std::string& name) {
        std::lock_guard<std::mutex> hold(mutex_);
        names_[id] = name;
    }

    bool ReadLogOptions(CLogOptions* out) override {
        out->databaseLevel = 5;
        return true;
    }
    void WriteLogRow(int32_t, const std::string& text, int32_t errorNumber, const std::string& database,
                     const std::string& user) override {
        std::lock_guard<std::mutex> hold(mutex_);
        lines_.push_back({text, errorNumber, database, user});
    }
    bool QueueLogMail(const CLogMail&) override { return true; }
    bool DatabaseName(int32_t id, std::string* name) override {
        std::lock_guard<std::mutex> hold(mutex_);
        const auto found = names_.find(id);
        if (found == names_.end()) return false;
        *name = found->second;
        return true;
    }

private:
    std::mutex mutex_;
    std::vector<Line> lines_;
    std::map<int32_t, std::string> names_;
    CErrorLogging log_;
};

}  // namespace ax::testing
