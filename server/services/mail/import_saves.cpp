/*
 * Helpers between the imports and the project cache: they split a reporter's name, take and give
 * back sequence numbers, check a new defect, save it, and clean up after a refused or failed save.
 * They keep no state of their own; what they change is the cache, its archive folder and the
 * defect passed in. The mail import checks the defect first, then takes a number, then saves, and
 * undoes the number and the archive files when the save fails.
 */
#include "server/services/mail/import_saves.h"

#include <unistd.h>

#include <string>

#include "model/attachment.h"
#include "model/defect.h"
#include "model/record_value_check.h"
#include "model/reported_by.h"
#include "model/user.h"
#include "server/cache/ambrix_db_cache.h"
#include "server/cache/cache_locks.h"

namespace {

constexpr size_t kNamePartMax = 32;

// Cuts before it trims, so a blank left at the end by the cut goes too and the result can be
// shorter than the limit.
CAXString Part(const std::string& text) {
    CAXString part(text.substr(0, kNamePartMax).c_str());
    part.Trim();
    return part;
}

}  // namespace

bool SplitFullName(const CAXString& text, CAXString& firstName, CAXString& lastName) {
    firstName.Empty();
    lastName.Empty();
    CAXString trimmed(text);
    trimmed.Trim();
    if (trimmed.IsEmpty() || trimmed.CompareText("Unknown", true) == 0) return false;
    const std::string name = trimmed.GetCString();
    const size_t comma = name.find(',');
    if (comma != std::string::npos) {
        // "Doe, Jane" has its comma at 3 and is cut at 3: the last name is "Doe", and the first
        // name starts at 5, after the blank is skipped.
        const size_t cut = name.find_first_of(" ,");
        lastName = Part(name.substr(0, cut));
        size_t first = comma + 1;
        while (first < name.size() && name[first] == ' ') ++first;
        firstName = Part(name.substr(first));
    } else {
        const size_t blank = name.find(' ');
        firstName = Part(name.substr(0, blank));
        // "Ann Mary Lee" gives "Ann" and "Mary Lee". A single word has no blank, so it becomes the
        // first name and the last name stays empty.
        if (blank != std::string::npos) {
            size_t rest = blank;
            while (rest < name.size() && name[rest] == ' ') ++rest;
            lastName = Part(name.substr(rest));
        }
    }
    return true;
}

void RemoveArchivedAttachments(CAmbrixDbCache& cache, const CDefect& defect) {
    for (int32_t r = 1; r <= defect.GetReportedByCount(); ++r) {
        const CReportedByRecord* record = defect.GetReportedByAt(r);
        if (record == nullptr) continue;
        for (int32_t a = 1; a <= record->GetAttachmentCount(); ++a) {
            const CFileAttachment* attachment = record->GetAttachmentAt(a);
            // An empty archived name means there is no archive file to delete for this attachment.
            if (attachment == nullptr || attachment->m_archivedName.IsEmpty()) continue;
            const std::string name = attachment->m_archivedName.GetCString();
            // Archive names are the cache's own ("%08lu.dat"); never a path.
            if (name.find('/') != std::string::npos || name.find("..") != std::string::npos) continue;
            ::unlink(cache.MakeAttachmentFilePath(name).c_str());
        }
    }
}

int32_t AllocateSequenceNumber(CAmbrixDbCache& cache) {
    const int32_t number = cache.AllocateNextSequenceNumber();
    // Folds every failure value into 0, so callers need just one test, greater than zero.
    return number > 0 ? number : 0;
}

void ReturnSequenceNumber(CAmbrixDbCache& cache, int32_t number) {
    cache.ReturnSequenceNumber(number);
}

std::string ImportedDefectRefusal(CAmbrixDbCache& cache, CDefect& defect) {
    // The cut changes the caller's defect, and comes first so that the check sees the texts as
    // they will be saved.
    CutDefectTextsToFit(defect);
    CNVDbCacheLock lock(&cache);
    if (!lock.ObtainReadLock()) return "Unable to get a read lock from database cache.";
    return DefectValueRefusal(defect, nullptr, &cache.GetLookup());
}

bool SaveImportedDefect(CAmbrixDbCache& cache, CDefect& defect, int32_t userId,
                        std::unique_ptr<CUser> newReporter) {
    int32_t recordId = -1;
    if (!newReporter) return cache.SaveDefect(defect, userId, 0, recordId) == 0;
    CReportedByRecord* record = defect.GetReportedByAt(1);
    if (record == nullptr) return false;
    CImportedDefectLine whole;
    // These fields must be set before the move below, which leaves newReporter null.
    newReporter->m_recordId = -1;
    newReporter->IsCustomer = 1;
    whole.people.push_back({std::move(newReporter), kFirstProvisionalImportId});
    // The customer has no record id yet. The same provisional id on the person and on the record
    // ties the two together for the cache's joint save.
    record->m_foundBy = kFirstProvisionalImportId;
    defect.SyncFirstReportedBy();
    // Cloned after the found by is set and synced, so the copy carries both. The caller keeps its
    // own defect, which it needs for cleaning up when the save fails.
    whole.defect.reset(static_cast<CDefect*>(defect.Clone()));
    if (!whole.defect) return false;
    // A new record needs no record lock: no session is behind an import.
    return cache.SaveImportedDefectLine(whole, userId, 0, recordId) == 0;
}
