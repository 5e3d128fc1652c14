// The server's log captured for a test: while a RecordedLog lives it is the
// log that LogMessage and its kin write to, and it keeps every line's text.
// Lines may be written from any thread; one RecordedLog at a time.
#pragma once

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

    // How many lines hold the text.
    int Count(const std::string& text) {
        std::lock_guard<std::mutex> hold(mutex_);
        int n = 0;
        for (const std::string& line : lines_) n += line.find(text) != std::string::npos ? 1 : 0;
        return n;
    }

    bool ReadLogOptions(CLogOptions* out) override {
        out->databaseLevel = 5;
        return true;
    }
    void WriteLogRow(int32_t, const std::string& text, int32_t, const std::string&,
                     const std::string&) override {
        std::lock_guard<std::mutex> hold(mutex_);
        lines_.push_back(text);
    }
    bool QueueLogMail(const CLogMail&) override { return true; }
    bool DatabaseName(int32_t, std::string*) override { return false; }

private:
    std::mutex mutex_;
    std::vector<std::string> lines_;
    CErrorLogging log_;
};

}  // namespace ax::testing
