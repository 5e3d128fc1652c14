// Recording doubles of what the client's document needs of its application
// and window manager (client/shell/document/client_host.h): every call is
// kept as a line of text in one ordered log, so a test asserts what happened
// and in which order ("lookup 0x...", "notices dfct:12:1 ...", "timer 1000").
// RecordingHost installs itself for its lifetime. One thread at a time.
#pragma once

#include <cstdio>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "client/shell/document/client_host.h"
#include "client/shell/document/general_prefs.h"
#include "foundation/values/ax_array.h"
#include "model/change_notification.h"

namespace ax::testing {

// Stands in for the application and its window manager by turning calls into short text lines and
// giving fixed or preset answers. The host hands each document a window manager that writes into
// the host's own log, so calls on both sides share one order. Status texts and wait cursors are
// kept outside that log, and a few calls leave no trace at all. A test presets the public answer
// fields, runs client code, then reads the log.
class RecordingWindowManager : public ax::client::CWindowManager {
public:
    explicit RecordingWindowManager(std::vector<std::string>* log) : log_(log) {}

    bool CloseAllWindows() override {
        log_->push_back("close all windows");
        return closeAnswer;
    }
    void RestoreWindows() override { log_->push_back("restore windows"); }
    int OpenListWindow(int32_t kind) override {
        log_->push_back("open list " + Code(kind));
        return 1;
    }
    int HideListWindow(int32_t kind, int keep) override {
        log_->push_back("hide list " + Code(kind));
        return 0;
    }
    int OpenRecordWindow(int32_t kind, int32_t mode, CAdvDynamicArray* navigation, int32_t, bool ownsList,
                         CItemToTrack* record, int32_t) override {
        log_->push_back("open record " + Code(kind) + " mode " + std::to_string(mode) +
                        (record != nullptr ? " with record" : ""));
        // The list is freed here only when the caller gave it away; otherwise it stays the
        // caller's. The record is never freed.
        if (ownsList) delete navigation;
        return 1;
    }
    void BroadcastLookupChange(uint32_t bits) override {
        char text[32];
        std::snprintf(text, sizeof text, "lookup 0x%x", bits);
        log_->push_back(text);
    }
    void BroadcastChangeNotifications(CChangeNotificationList* notices) override {
        std::string line = "notices";
        // Items count from 1. A null or empty list still logs the bare word "notices", and the
        // list stays the caller's.
        for (int32_t i = 1; notices != nullptr && i <= notices->GetCount(); ++i) {
            const CChangeNotification* n = notices->GetItem(i);
            line += " " + Code(n->m_recordKind) + ":" + std::to_string(n->m_recordId) + ":" +
                    std::to_string(n->m_changeType);
        }
        log_->push_back(line);
    }
    // Defined at the end of the header, where CAXReportData is a complete type.
    void AddReportWindow(CAXReportData* data) override;
    int32_t CountRecordWindows(int32_t) override { return 0; }
    bool IsDefectListVisible() override { return false; }
    void OnSessionResumed() override { log_->push_back("session resumed"); }

    static std::string Code(int32_t kind) {
        std::string code;
        // Takes the bytes from the highest down, so 0x64666374 gives 64, 66, 63, 74, which reads
        // "dfct". The result is always four characters long, zero bytes included.
        for (int shift = 24; shift >= 0; shift -= 8) code += static_cast<char>((kind >> shift) & 0xFF);
        return code;
    }

    // False makes CloseAllWindows refuse; the call is logged either way.
    bool closeAnswer = true;

private:
    // Borrowed from the host, which therefore has to outlive every manager that still logs.
    std::vector<std::string>* log_;
};

class RecordingHost : public ax::client::CClientHost {
public:
    RecordingHost() { previous_ = ax::client::SetClientHost(this); }
    // Puts back the host found at construction, so nested hosts must end in reverse order of their
    // creation.
    ~RecordingHost() override { ax::client::SetClientHost(previous_); }
    RecordingHost(const RecordingHost&) = delete;
    RecordingHost& operator=(const RecordingHost&) = delete;

    CGeneralPrefs* GetPrefs() override { return &prefs; }
    CNVDoc* GetOpenDocument() override { return openDocument; }
    std::unique_ptr<ax::client::CWindowManager> CreateWindowManager(CDBDoc&) override {
        return std::make_unique<RecordingWindowManager>(&log);
    }
    void BeginWaitCursor() override { ++waitCursors; }
    void EndWaitCursor() override {
        --waitCursors;
        // Counts ends: two begins and one end leave waitCursors at 1 and this at 1. Balanced use
        // brings waitCursors back to 0.
        ++waitCursorPairs;
    }
    void ShowStatusText(const std::string& text) override { statusTexts.push_back(text); }
    void SetServerCheckTimer(uint32_t ms) override { log.push_back("timer " + std::to_string(ms)); }
    void CloseDatabase() override { log.push_back("close database"); }
    void ReloadMainMenu() override { log.push_back("reload main menu"); }
    void RebuildActivitiesMenu() override {}
    bool IsForegroundOther() override { return foregroundOther; }
    void ShowAssignmentNotice() override { log.push_back("assignment notice"); }
    std::vector<int32_t> ListWindowCodesBottomFirst() override { return listWindows; }
    // Logged as "log on again USER to DATABASE"; answers the next of
    // typedPasswords, or cancels when none is left.
    bool AskToLogOnAgain(const std::string& userName, const std::string& databaseName,
                         std::string* password) override {
        log.push_back("log on again " + userName + " to " + databaseName);
        // On a cancel the caller's password string stays untouched, though the question is already
        // logged.
        if (typedPasswords.empty()) return false;
        *password = typedPasswords.front();
        typedPasswords.pop_front();
        return true;
    }

    // The lines of the log that start with prefix, in order.
    std::vector<std::string> Lines(const std::string& prefix) const {
        std::vector<std::string> lines;
        // Searching back from position 0 can match only at the start of a line: "open" finds "open
        // list dfct" but not "reopen". An empty prefix returns the whole log.
        for (const std::string& line : log)
            if (line.rfind(prefix, 0) == 0) lines.push_back(line);
        return lines;
    }

    CGeneralPrefs prefs;
    // Not owned; the test sets it and keeps the document alive while it is in use.
    CNVDoc* openDocument = nullptr;
    std::vector<std::string> log;
    std::vector<std::string> statusTexts;
    std::vector<int32_t> listWindows;
    std::deque<std::string> typedPasswords;
    int waitCursors = 0;
    int waitCursorPairs = 0;
    bool foregroundOther = false;

private:
    ax::client::CClientHost* previous_ = nullptr;
};

}  // namespace ax::testing

#include "model/report_data.h"

inline void ax::testing::RecordingWindowManager::AddReportWindow(CAXReportData* data) {
    log_->push_back(data != nullptr ? "report window" : "no report window");
    // The data belongs to this call, so it is freed even though no window opens. The delete needs
    // the full type from report_data.h to run its destructor.
    delete data;
}
