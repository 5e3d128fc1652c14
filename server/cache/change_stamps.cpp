/*
 * Gives configuration records a new random stamp when they are saved and keeps the stamps in step
 * with the database across a failed or interrupted save. Prepare writes the new stamps to the file
 * as waiting, the caller's transaction stores the token, and then Commit or Abandon settles them.
 * The map in memory holds settled stamps alone, so Get does not see a waiting one. The file is
 * read on first use, after SetFolder and SetCommittedToken, since the token decides which waiting
 * lines count. The public methods share one mutex; those ending in Locked expect it to be held.
 */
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
    // A draw that does not fit is tried again, up to eight times in all. If the generator fails or
    // no draw fits, the stamp counts up instead: 7 gives 8, while INT32_MAX gives 2, so the result
    // still differs from the previous one.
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

void CChangeStamps::SetCommittedToken(int32_t token) {
    std::lock_guard<std::mutex> hold(m_mutex);
    m_committedToken = token;
    m_loaded = false;
    m_entries.clear();
}

void CChangeStamps::LoadLocked() {
    if (m_loaded) return;
    // Set before the file is read, so a missing file counts as no stamps and is not opened again
    // on each call.
    m_loaded = true;
    m_lastToken = m_committedToken;
    if (m_folder.empty()) return;
    std::ifstream in(m_folder + kFileName);
    std::string line;
    // A line that does not read whole is skipped: its record counts as never
    // saved, and the next save writes it again.
    while (std::getline(in, line)) {
        int32_t kind = 0, id = 0, stamp = 0, user = 0, token = 0, beforeStamp = 0, beforeUser = 0;
        long long when = 0, beforeWhen = 0;
        const int read = std::sscanf(line.c_str(),
                                     "%" SCNd32 " %" SCNd32 " %" SCNd32 " %" SCNd32 " %lld %" SCNd32 " %" SCNd32
                                     " %" SCNd32 " %lld",
                                     &kind, &id, &stamp, &user, &when, &token, &beforeStamp, &beforeUser,
                                     &beforeWhen);
        if ((read != 5 && read != 9) || stamp < 1) continue;
        // With 7 as the committed token, a line waiting on 7 is taken as it stands, and one
        // waiting on 8 falls back to its earlier stamp. An earlier stamp of 0 adds no entry, and
        // for a record without one Get answers stamp 1.
        if (read == 9 && (token <= 0 || token > m_committedToken)) {
            // Its transaction never reached the database: the stamp before it stands.
            if (beforeStamp >= 1)
                m_entries[{kind, id}] = Entry{beforeStamp, beforeUser, static_cast<std::time_t>(beforeWhen)};
            continue;
        }
        m_entries[{kind, id}] = Entry{stamp, user, static_cast<std::time_t>(when)};
    }
}

std::map<CChangeStamps::Key, CChangeStamps::Line> CChangeStamps::CommittedLinesLocked() const {
    std::map<Key, Line> lines;
    for (const auto& [key, entry] : m_entries) lines[key].entry = entry;
    return lines;
}

bool CChangeStamps::WriteLocked(const std::map<Key, Line>& lines, std::string* why) {
    if (m_folder.empty()) return true;
    ax::platform::ReplacingFile file;
    if (!file.Open(m_folder + kFileName, why)) return false;
    // The longest line fits: seven 32-bit numbers of up to 11 characters, two times of up to 20
    // and eight spaces make 125.
    char text[192];
    for (const auto& [key, line] : lines) {
        int n = std::snprintf(text, sizeof text, "%" PRId32 " %" PRId32 " %" PRId32 " %" PRId32 " %lld", key.first,
                              key.second, line.entry.stamp, line.entry.userId,
                              static_cast<long long>(line.entry.when));
        if (n > 0 && line.token != 0)
            n += std::snprintf(text + n, sizeof text - static_cast<size_t>(n),
                               " %" PRId32 " %" PRId32 " %" PRId32 " %lld", line.token, line.before.stamp,
                               line.before.userId, static_cast<long long>(line.before.when));
        if (n > 0 && static_cast<size_t>(n) < sizeof text - 1) {
            text[n++] = '\n';
            file.Write(text, static_cast<size_t>(n));
        }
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

bool CChangeStamps::Prepare(const std::vector<Key>& records, int32_t userId, std::time_t when, Prepared& out,
                            std::string* why) {
    std::lock_guard<std::mutex> hold(m_mutex);
    LoadLocked();
    out.entries.clear();
    out.token = m_lastToken < INT32_MAX ? m_lastToken + 1 : 1;
    std::map<Key, Line> lines = CommittedLinesLocked();
    for (const Key& key : records) {
        Line& line = lines[key];
        // A second pass would draw another stamp and list the key twice in out.entries.
        if (line.token != 0) continue;  // named twice
        const auto found = m_entries.find(key);
        line.before = found != m_entries.end() ? found->second : Entry{0, 0, 0};
        line.entry = Entry{NewStamp(found != m_entries.end() ? found->second.stamp : 1), userId, when};
        line.token = out.token;
        out.entries.emplace_back(key, line.entry);
    }
    if (!WriteLocked(lines, why)) {
        out.entries.clear();
        return false;
    }
    m_lastToken = out.token;
    return true;
}

void CChangeStamps::Commit(const Prepared& prepared) {
    std::lock_guard<std::mutex> hold(m_mutex);
    // The file is not written again here. Its line still says waiting, but reads as current
    // because the database now holds the token; the next Prepare rewrites it as a settled line.
    for (const auto& [key, entry] : prepared.entries) m_entries[key] = entry;
    if (prepared.token > m_committedToken) m_committedToken = prepared.token;
}

void CChangeStamps::Abandon(const Prepared&) {
    std::lock_guard<std::mutex> hold(m_mutex);
    std::string ignored;
    // Prepare did not touch the map, so writing it out again brings back the earlier stamps.
    WriteLocked(CommittedLinesLocked(), &ignored);
}
