// Records what the server's log function writes while it lives, so that a
// test can look for the texts a failure must log (and the secrets it must
// not). Installs itself as the server's log; one at a time per process.
// Safe for concurrent use. Tests that include it link ax_server_runtime.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "server/runtime/error_log.h"

namespace ax::testing {

class LogRecorder : public CErrorLogTarget {
public:
    struct Entry {
        int32_t kind;
        std::string text;
        int32_t errorNumber;
        std::string database;
    };

    LogRecorder() : log_(this, nullptr, [](int, const std::string&) {}) {
        log_.Start(false);
        SetServerErrorLog(&log_);
    }
    ~LogRecorder() override { SetServerErrorLog(nullptr); }

    bool ReadLogOptions(CLogOptions* out) override {
        out->databaseLevel = 5;
        return true;
    }
    void WriteLogRow(int32_t kind, const std::string& text, int32_t errorNumber, const std::string& database,
                     const std::string&) override {
        std::lock_guard<std::mutex> hold(mutex_);
        entries_.push_back({kind, text, errorNumber, database});
    }
    bool QueueLogMail(const CLogMail&) override { return true; }
    bool DatabaseName(int32_t, std::string*) override { return false; }

    // How many entries so far contain the text.
    int Count(const std::string& text) {
        std::lock_guard<std::mutex> hold(mutex_);
        int count = 0;
        for (const Entry& entry : entries_) count += entry.text.find(text) != std::string::npos ? 1 : 0;
        return count;
    }
    bool Contains(const std::string& text) { return Count(text) > 0; }
    std::vector<Entry> Entries() {
        std::lock_guard<std::mutex> hold(mutex_);
        return entries_;
    }
    // Every text logged so far, one per line.
    std::string AllText() {
        std::string all;
        for (const Entry& entry : Entries()) all += entry.text + "\n";
        return all;
    }
    void Clear() {
        std::lock_guard<std::mutex> hold(mutex_);
        entries_.clear();
    }

private:
    std::mutex mutex_;
    std::vector<Entry> entries_;
    CErrorLogging log_;
};

}  // namespace ax::testing
