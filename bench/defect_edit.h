// What the benchmarks of a team on both real servers share: milliseconds
// between two moments, a percentile of a set of them, and one edit of a
// defect as a desktop client makes it. Header only; each function may run on
// any thread (one client per thread).
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "messages/ax_record_list_messages.h"
#include "model/defect.h"
#include "model/record_kinds.h"
#include "testing/two_servers.h"

namespace ax::bench {

using SteadyClock = std::chrono::steady_clock;

inline double Ms(SteadyClock::time_point from, SteadyClock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// The value below which the share p (0 to 1) of the values lie; 0 for none.
// Sorts the values.
inline double Percentile(std::vector<double>& values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t at =
        std::min(values.size() - 1, static_cast<size_t>(p * static_cast<double>(values.size())));
    return values[at];
}

// The milliseconds of an edit's three steps.
struct DefectEditMs {
    double open = 0, save = 0, release = 0;
};

// Opens the defect for editing with its lock, saves it with the summary,
// releases it. False when a step was refused or failed (the steps after it
// are not made).
inline bool EditDefect(ax::testing::TrackerClient& client, int32_t id, const std::string& summary,
                       DefectEditMs* ms) {
    const auto t0 = SteadyClock::now();
    CAXRequestGetItemToTrack open;
    open.m_kind = kRecordKindDefect;
    open.m_recordId = id;
    open.m_forEditing = 1;
    auto opened = client.Ask(open);
    const auto t1 = SteadyClock::now();
    auto* item = dynamic_cast<CAXRequestGetItemToTrackResp*>(opened.get());
    if (item == nullptr || item->GetStatus() != 0 || item->m_record.object == nullptr ||
        item->m_lock.object != nullptr)
        return false;
    auto* defect = dynamic_cast<CDefect*>(item->m_record.object);
    if (defect == nullptr) return false;
    defect->SetSummary(CAXString(summary.c_str()));
    CAXRequestSaveItemToTrack save;
    save.m_kind = kRecordKindDefect;
    save.m_record.Point(defect);
    auto saved = client.Ask(save);
    const auto t2 = SteadyClock::now();
    if (!saved || saved->GetStatus() != 0) return false;
    CAXRequestUnlockItemToTrack release;
    release.m_kind = kRecordKindDefect;
    release.m_recordId = id;
    auto released = client.Ask(release);
    const auto t3 = SteadyClock::now();
    if (!released || released->GetStatus() != 0) return false;
    if (ms != nullptr) *ms = {Ms(t0, t1), Ms(t1, t2), Ms(t2, t3)};
    return true;
}

}  // namespace ax::bench
