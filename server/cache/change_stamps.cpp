#include "server/cache/change_stamps.h"

#include <cinttypes>
#include <cstdio>
#include <fstream>

#include "platform/common/random_bytes.h"
#include "platform/common/replacing_file.h"

namespace {

// Stamps are drawn at random (never 0, the "read none" of a save, nor 1,
// the stamp of a record not saved since the file began), so that a stamp
// lost with the file is never handed out again for another version.
int32_t NewStamp(int32_t previous) {
    for (int attempt = 0; attempt < 8; ++attempt) {
        uint32_t drawn = 0;
        if (ax::platform::RandomBytes(&drawn, sizeof drawn) != 0) break;
        const auto stamp = static_cast<int32_t>(drawn & 0x7fffffffU);
        if (stamp > 1 && stamp != previous) return stamp;
    }
    return previous < INT32_MAX && previous > 0 ? previous + 1 : 2;
}

}  // namespace

void CChangeStamps::SetFolder(const std::string& folder) {
    std::lock_guard<std::mutex> hold(m_mutex);
    m_folder = folder;
    m_loaded = false;
    m_entries.clear();
}

void CChangeStamps::LoadLocked() {
    if (m_loaded) return;
    m_loaded = true;
    if (m_folder.empty()) return;
    std::ifstream in(m_folder + kFileName);
    std::string line;
    // A line that does not read whole is skipped: its record counts as never
    // saved, and the next save writes it again.
    while (std::getline(in, line)) {
        int32_t kind = 0, id = 0, stamp = 0, user = 0;
        long long when = 0;
        if (std::sscanf(line.c_str(), "%" SCNd32 " %" SCNd32 " %" SCNd32 " %" SCNd32 " %lld", &kind, &id,
                        &stamp, &user, &when) != 5 ||
            stamp < 1)
            continue;
        m_entries[{kind, id}] = Entry{stamp, user, static_cast<std::time_t>(when)};
    }
}

bool CChangeStamps::WriteLocked(std::string* why) {
    if (m_folder.empty()) return true;
    ax::platform::ReplacingFile file;
    if (!file.Open(m_folder + kFileName, why)) return false;
    char line[96];
    for (const auto& [key, entry] : m_entries) {
        const int n = std::snprintf(line, sizeof line, "%" PRId32 " %" PRId32 " %" PRId32 " %" PRId32 " %lld\n",
                                    key.first, key.second, entry.stamp, entry.userId,
                                    static_cast<long long>(entry.when));
        if (n > 0) file.Write(line, static_cast<size_t>(n));
    }
    if (m_onTemporaryWritten) m_onTemporaryWritten();
    return file.Commit(why);
}

CChangeStamps::Entry CChangeStamps::Get(int32_t recordKind, int32_t recordId) {
    std::lock_guard<std::mutex> hold(m_mutex);
    LoadLocked();
    const auto found = m_entries.find({recordKind, recordId});
    return found != m_entries.end() ? found->second : Entry{};
}

bool CChangeStamps::Advance(int32_t recordKind, int32_t recordId, int32_t userId, std::time_t when,
                            std::string* why) {
    std::lock_guard<std::mutex> hold(m_mutex);
    LoadLocked();
    const std::pair<int32_t, int32_t> key{recordKind, recordId};
    const auto found = m_entries.find(key);
    const bool existed = found != m_entries.end();
    const Entry before = existed ? found->second : Entry{};
    m_entries[key] = Entry{NewStamp(before.stamp), userId, when};
    if (WriteLocked(why)) return true;
    // The file keeps the stamps it had; memory agrees with it again.
    if (existed)
        m_entries[key] = before;
    else
        m_entries.erase(key);
    return false;
}
