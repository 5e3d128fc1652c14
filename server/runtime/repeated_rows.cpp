/*
 * Repeated log rows are counted in a map keyed by kind and address, where an entry holds the start
 * of its minute and the number of rows held back since. Note decides under the mutex whether the
 * caller writes its row, and Flush takes out the entries whose minute is over. Both build their
 * sums while locked but call the log function after the mutex is released, so a log function that
 * calls back into this object does not deadlock. Entries leave the map only through Flush, so
 * without regular calls it fills up to its bound.
 */
#include "server/runtime/repeated_rows.h"

#include <vector>

CRepeatedRows::CRepeatedRows(LogRow log, ax::platform::Clock* clock)
    : log_(std::move(log)), clock_(clock != nullptr ? clock : &ax::platform::Clock::System()) {}

std::string CRepeatedRows::SumText(Kind kind, const std::string& address, int64_t count) {
    const std::string n = std::to_string(count);
    switch (kind) {
        case Kind::kClosedForRoom:
            return n + " more connections from [" + address + "] closed to make room in the last minute.";
        case Kind::kUnknownClient:
            return n + " more invalid connection attempts from unknown clients at [" + address +
                   "] in the last minute.";
        case Kind::kLateLogon:
            return n + " more connections from [" + address +
                   "] closed because they did not log on within the grace time in the last minute.";
        case Kind::kTooLongBeforeLogon:
            return n + " more connections from [" + address +
                   "] closed for a request longer than any before a log-on in the last minute.";
        case Kind::kBrakedLogon:
            return n + " more log-ons from [" + address +
                   "] refused after too many failed log-ons in the last minute.";
        case Kind::kBrakedReport:
            return n + " more bug reports from [" + address + "] refused because too many came in the last minute.";
    }
    // Reached only by a value outside the enumerators, since the cases above return for all of
    // them.
    return {};
}

bool CRepeatedRows::Note(Kind kind, const std::string& address) {
    const auto now = clock_->Now();
    std::string sum;
    bool write = true;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        auto it = windows_.find({kind, address});
        if (it == windows_.end()) {
            // Past the bound every row is written: the message log's own
            // bound still holds them.
            if (windows_.size() < kMostAddresses) windows_.emplace(Key{kind, address}, Window{now, 0});
        } else if (now - it->second.start >= kWindow) {
            // A window with nothing held back gives no sum: a row at 0 s and the next at 70 s are
            // both written as they stand.
            if (it->second.heldBack > 0) sum = SumText(kind, address, it->second.heldBack);
            // The new minute starts at this row, which is not counted because the caller writes
            // it.
            it->second = Window{now, 0};
        } else {
            ++it->second.heldBack;
            write = false;
        }
    }
    if (!sum.empty() && log_) log_(sum);
    return write;
}

void CRepeatedRows::Flush(bool everything) {
    const auto now = clock_->Now();
    std::vector<std::string> sums;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        for (auto it = windows_.begin(); it != windows_.end();) {
            if (!everything && now - it->second.start < kWindow) {
                ++it;
                continue;
            }
            if (it->second.heldBack > 0)
                sums.push_back(SumText(it->first.first, it->first.second, it->second.heldBack));
            // erase returns the following entry, so the loop never steps from a removed one. The
            // address's next row finds no window and is written as a first row.
            it = windows_.erase(it);
        }
    }
    if (log_)
        for (const std::string& sum : sums) log_(sum);
}
