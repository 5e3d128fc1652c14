// Message-log rows that one address can repeat as fast as it opens
// connections, summed: per kind of row and address, the first row of a
// minute is written as it stands and the others of that minute are counted,
// to be written as one row ("N more connections from [A] closed to make room
// in the last minute.") once the minute is over. Time is the given clock's.
// Safe for concurrent use; the rows are written by the caller's log
// function, outside this object's lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "platform/common/clock.h"

class CRepeatedRows {
public:
    // The kinds of row summed.
    enum class Kind {
        // A connection without a log-on closed to make room for a new one.
        kClosedForRoom,
        // A connection that never had a Connect accepted ended.
        kUnknownClient,
        // A connection closed because it did not log on within its grace time.
        kLateLogon,
        // A connection closed for a request head longer than any before log-on.
        kTooLongBeforeLogon,
        // A log-on refused at once because its party's failures from the
        // address (or its login's) had taken its turns a minute ahead.
        kBrakedLogon,
        // A report of the public bug page refused because its client, its
        // address or all of them had sent too many lately.
        kBrakedReport,
    };
    static constexpr auto kWindow = std::chrono::minutes(1);
    // Addresses counted at once, at most; rows beyond are written as they come.
    static constexpr size_t kMostAddresses = 4096;

    // log writes one row of activity (kind 4); clock may be null (the system's).
    using LogRow = std::function<void(const std::string& text)>;
    explicit CRepeatedRows(LogRow log, ax::platform::Clock* clock = nullptr);

    // Whether the caller writes the row of this kind about this address now:
    // true for the first of its minute (a sum of the minute before, when
    // rows were held back then, is written first); false when it is counted.
    bool Note(Kind kind, const std::string& address);
    // Writes the sums of the minutes that are over (all of them with
    // everything: at the end, their minute cut short).
    void Flush(bool everything = false);

    // The text of a sum.
    static std::string SumText(Kind kind, const std::string& address, int64_t count);

private:
    struct Window {
        ax::platform::Clock::TimePoint start{};
        int64_t heldBack = 0;
    };
    using Key = std::pair<Kind, std::string>;

    LogRow log_;
    ax::platform::Clock* clock_;
    std::mutex mutex_;
    std::map<Key, Window> windows_;
};
