// The project's attachment folder: files that no record refers to go, at the
// project's start and, after a grace period, on the maintenance thread.
#include <sys/stat.h>

#include <cctype>
#include <ctime>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "model/event.h"
#include "model/reported_by.h"
#include "server/cache/ambrix_db_cache.h"
#include "server/runtime/error_log.h"

namespace {

// "00001234.dat": the names MakeNewAttachmentFileName gives.
bool IsGeneratedArchiveName(const std::string& name) {
    // Eight digits and ".dat" make twelve characters, so "00001234.dat" passes and "1234.dat" does
    // not. The size test has to come first: compare at position 8 throws on a name shorter than
    // that.
    if (name.size() != 12 || name.compare(8, 4, ".dat") != 0) return false;
    for (size_t i = 0; i < 8; ++i)
        if (!std::isdigit(static_cast<unsigned char>(name[i]))) return false;
    return true;
}

// Attachments without an archived name add nothing, and the set absorbs a name that several
// records share.
void AddNames(const CFileAttachmentList& list, std::set<std::string>& names) {
    for (int32_t i = 1; i <= list.GetCount(); ++i)
        if (const CFileAttachment* attachment = list.GetAttachment(i); attachment != nullptr)
            if (const char* name = attachment->m_archivedName.GetCString(); name != nullptr && *name != '\0')
                names.insert(name);
}

}  // namespace

// Returns how many files were removed, or -1 when the read lock was not obtained, in which case
// the folder is not touched.
int32_t CAmbrixDbCache::RemoveUnreferencedAttachmentFiles(int64_t minAgeSeconds) {
    namespace fs = std::filesystem;
    std::set<std::string> referenced;
    {
        // The lock covers only the gathering of names and is released before the folder is walked.
        // A file archived after that is not in the set, so a caller running while users attach
        // files needs a positive minAgeSeconds.
        CNVDbCacheLock lock(this);
        if (!lock.ObtainReadLock()) return -1;
        for (int32_t d = 1; d <= m_defects.GetCount(); ++d) {
            const CDefect* defect = m_defects.GetDefect(d);
            if (defect == nullptr) continue;
            for (int32_t r = 1; r <= defect->GetReportedByCount(); ++r)
                if (const CReportedByRecord* record = defect->GetReportedByAt(r))
                    AddNames(record->m_attachments, referenced);
            for (int32_t e = 1; e <= defect->GetEventCount(); ++e)
                if (const CNVEvent* event = defect->GetEventAt(e)) AddNames(event->m_attachments, referenced);
        }
    }
    const fs::path folder = MakeAttachmentFilePath("");
    const std::time_t now = m_clock->WallSeconds();
    std::error_code error;
    std::vector<fs::path> gone;
    // With the error code, a missing or unreadable folder ends the loop instead of throwing.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (!IsGeneratedArchiveName(name) || referenced.count(name) != 0) continue;
        struct stat st {};
        // lstat does not follow symbolic links, so a link with a matching name is not a regular
        // file and stays.
        if (::lstat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        // With 3600, a file written 600 seconds ago stays and one written 3600 seconds ago goes.
        // With 0 the age is not looked at.
        if (minAgeSeconds > 0 && now - st.st_mtime < minAgeSeconds) continue;
        std::error_code fileError;
        // A failed removal sets its own error code, so the walk goes on to the next file.
        if (fs::remove(it->path(), fileError)) gone.push_back(it->path());
    }
    if (!gone.empty())
        LogForDatabase(kLogInformation,
                       std::to_string(gone.size()) +
                           " attachment file(s) that no record refers to were removed from the attachment folder.",
                       0, -1);
    return static_cast<int32_t>(gone.size());
}
