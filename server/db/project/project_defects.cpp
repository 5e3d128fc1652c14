// Defects in the project database: a defect and all its children (events
// with their custom values and attachments, custom values, found-by records
// with their attachments, source-file links, history) saved in one
// transaction, read at start-up, deleted with everything that hangs on them.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "model/attachment.h"
#include "model/custom_value.h"
#include "model/defect.h"
#include "model/event.h"
#include "model/history.h"
#include "model/reported_by.h"
#include "model/scc_file.h"
#include "server/db/db_log.h"
#include "server/db/project/project_database.h"
#include "server/db/project/walk_rows.h"
#include "server/db/tables/table_support.h"


namespace {

// Works in place on each value's text. Positions count from 1, and an empty position is passed
// over.
void TrimValueTextsAsStored(CCustomValueList& values) {
    for (int32_t i = 1; i <= values.GetCount(); ++i)
        if (CCustomValue* value = values.GetValue(i)) TrimAsStored(value->m_text);
}

}  // namespace

// The notes go through the memo helper, while the release text and the custom values go through
// the trimming one. A text moved between a memo and an ordinary field needs its call moved here as
// well.
void TrimEventTextsAsStored(CNVEvent& event) {
    KeepAsStoredInMemo(event.m_notes);
    TrimAsStored(event.m_releaseText);
    TrimValueTextsAsStored(event.m_customValues);
}

// Covers the defect's own texts and those of its found-by records, events, custom values and
// source-file links, all changed in place. History entries and attachments are not touched. A new
// text field has to be added to one of the two groups, depending on whether it is kept in a memo.
void TrimDefectTextsAsStored(CDefect& defect) {
    for (CAXString* text : {&defect.m_summary, &defect.m_reference, &defect.m_versionFound})
        TrimAsStored(*text);
    for (CAXString* text : {&defect.m_workaround, &defect.m_description, &defect.m_steps, &defect.m_otherHwSw})
        KeepAsStoredInMemo(*text);
    for (int32_t i = 1; i <= defect.GetReportedByCount(); ++i) {
        CReportedByRecord* record = defect.GetReportedByAt(i);
        // The loop below takes the addresses of the record's members, so an empty position has to
        // be skipped first.
        if (record == nullptr) continue;
        for (CAXString* text : {&record->m_versionFound, &record->m_contact}) TrimAsStored(*text);
        for (CAXString* text : {&record->m_description, &record->m_steps, &record->m_otherHwSw})
            KeepAsStoredInMemo(*text);
    }
    for (int32_t i = 1; i <= defect.GetEventCount(); ++i)
        if (CNVEvent* event = defect.GetEventAt(i)) TrimEventTextsAsStored(*event);
    TrimValueTextsAsStored(defect.m_customValues);
    for (int32_t i = 1; i <= defect.m_sccFiles.GetCount(); ++i) {
        if (SCCFileRecord* file = defect.m_sccFiles.GetFile(i)) {
            TrimAsStored(file->m_fileName);
            TrimAsStored(file->m_version);
        }
    }
}

namespace {

// Highest number the counter hands out; above it new defects get none.

bool KeepsItsNumber(int16_t addLocation) {
    // Codes of m_addLocation for which SaveDefectRecord keeps the number a new defect arrives
    // with, provided the caller did not ask for one to be assigned. New defects with other codes
    // are then stored with number 0.
    return addLocation == 5 || addLocation == 7 || addLocation == 8;
}

// Removes the list's entries whose record is flagged deleted, last first,
// and frees them.
template <class Record, class List, class Get>
void DropDeleted(List& list, Get get) {
    // Going backwards keeps the positions still to be visited valid, since removing an entry moves
    // only those behind it. With entries 2 and 3 of 4 flagged, 4 is kept, 3 goes, and 2 is still
    // in its place when its turn comes.
    for (int32_t i = list.GetCount(); i >= 1; --i) {
        Record* record = get(list, i);
        if (record != nullptr && record->IsDeleted()) {
            // RemoveItems takes a count and a position and only takes the pointer out of the list;
            // the record itself is freed by the delete that follows.
            list.RemoveItems(1, i);
            delete record;
        }
    }
}

}  // namespace

// ---------------------------------------------------------------- archive files

bool CAmbrixDatabase::IsArchiveFileReferenced(const std::string& name) {
    // Walks the attachment table until a row names the file; returning false from the callback
    // ends the walk, so the variable keeps the last answer. The walk moves the table's current
    // row, so this must not be called from inside another walk of the same table.
    bool referenced = false;
    CAXString text;
    ForEachLiveRow(m_attachmt, nullptr, [&] {
        referenced = name == m_attachmt.m_archvFile.GetString(text);
        return !referenced;
    });
    return referenced;
}

// Call this only after the row that named the file is deleted, since a row still in place counts
// as a reference and keeps the file. A file that other attachment rows share stays. An empty name
// is ignored, because the path would then be the folder itself.
void CAmbrixDatabase::RemoveArchiveFileIfUnreferenced(const CAXString& name) {
    const std::string file = name.GetCString();
    if (file.empty() || IsArchiveFileReferenced(file)) return;
    // A save or delete is under way and may still be rolled back, which would bring the rows back
    // but not the file. The name is therefore only noted, and FinishArchiveRemovals decides about
    // it.
    if (m_deferArchiveRemoval) {
        m_pendingArchiveRemovals.push_back(file);
        return;
    }
    CAXString path;
    BuildAttachFolderPath(&path, GetFolder());
    std::string full = std::string(path.GetCString()) + file;
    // Opened for reading first, so that a file which is already gone is passed over quietly.
    if (FILE* probe = std::fopen(full.c_str(), "rb")) {
        std::fclose(probe);
        std::remove(full.c_str());
    }
}

// Ends the deferral begun by SaveDefectRecord or DeleteDefectRecord, so every way out of them has
// to come through here; otherwise the flag would stay set and later removals would only pile up.
// When the change was not committed the names are dropped and the files stay, because their rows
// are still there.
void CAmbrixDatabase::FinishArchiveRemovals(bool committed) {
    std::vector<std::string> pending;
    // The list is emptied and the flag cleared before the files are handled. With the flag still
    // set, RemoveArchiveFileIfUnreferenced would queue each name again and remove nothing.
    pending.swap(m_pendingArchiveRemovals);
    m_deferArchiveRemoval = false;
    if (!committed) return;
    // The references are looked up again at this point, since a later step of the same transaction
    // may have stored a row that names the file.
    for (const std::string& file : pending) RemoveArchiveFileIfUnreferenced(CAXString(file.c_str()));
}

// Takes the highest number at the start of the stored file names and adds one. The names "3.zip",
// "17.txt" and "abc" count as 3, 17 and 0, which gives 18; with no attachment rows the result is
// 1. It only reads, so the number is not reserved until a row using it is stored.
int32_t CAmbrixDatabase::GetNextArchiveFileNumber() {
    long highest = 0;
    CAXString text;
    ForEachLiveRow(m_attachmt, nullptr, [&] {
        long value = std::atol(m_attachmt.m_archvFile.GetString(text));
        if (value > highest) highest = value;
        return true;
    });
    return static_cast<int32_t>(highest + 1);
}

// ---------------------------------------------------------------- cascade deletes

void CAmbrixDatabase::DeleteAttachmentRecords(int32_t ownerId, int32_t ownerKind) {
    // Each pass deletes one matching row, leaves the walk and only then deals with its file,
    // because the reference check walks the same table and would disturb a walk in progress. The
    // passes go on until one finds nothing more: three attachments take four passes.
    for (bool again = true; again;) {
        again = false;
        CAXString name;
        ForEachRowWithKey(m_attachmt, m_attachmt.m_tagEntIdRec, ownerId, [&] {
            // The key holds only the owner's id, and an event and a found-by record can have the
            // same id. Without the comparison of the kind, deleting event 12 would also take the
            // attachments of found-by record 12.
            if (m_attachmt.m_entityType.GetLong() != ownerKind) return true;
            m_attachmt.m_archvFile.GetString(name);
            DeleteCurrentRow(m_attachmt);
            again = true;
            return false;
        });
        if (again) RemoveArchiveFileIfUnreferenced(name);
    }
}

void CAmbrixDatabase::DeleteAttachmentRecord(int32_t attachmentId) {
    // An attachment with id -1 was never stored, so there is no row to remove. An id that is not
    // found is likewise passed over without a message.
    if (attachmentId == -1) return;
    bool found = false;
    if (!m_attachmt.SeekRecordId(m_attachmt.m_tagRecordId, attachmentId, found) || !found) return;
    // The name has to be read before the row is deleted, and the file looked at only afterwards,
    // when this row no longer counts as a reference.
    CAXString name;
    m_attachmt.m_archvFile.GetString(name);
    DeleteCurrentRow(m_attachmt);
    RemoveArchiveFileIfUnreferenced(name);
}

void CAmbrixDatabase::DeleteEventCustomValueRecords(int32_t eventId) {
    DeleteRowsWithKey(m_cstDevtVal, m_cstDevtVal.m_tagOwner, eventId);
}

void CAmbrixDatabase::DeleteCustomValueRecords(int32_t defectId) {
    DeleteRowsWithKey(m_custmVal, m_custmVal.m_tagOwner, defectId);
}

void CAmbrixDatabase::DeleteSCCFileRecords(int32_t defectId) {
    DeleteRowsWithKey(m_sccFile, m_sccFile.m_tagDefRecId, defectId);
}

// Deletes the event rows and notes their ids on the way. Custom values and attachments are keyed
// by the event and not by the defect, so without the ids they could no longer be found once the
// events are gone.
void CAmbrixDatabase::DeleteDefectEventRecords(int32_t defectId) {
    std::vector<int32_t> events;
    ForEachRowWithKey(m_defectEvts, m_defectEvts.m_tagDefRecId, defectId, [&] {
        events.push_back(m_defectEvts.m_idRecord.GetLong());
        DeleteCurrentRow(m_defectEvts);
        return true;
    });
    for (int32_t event : events) {
        DeleteEventCustomValueRecords(event);
        DeleteAttachmentRecords(event, kAttachmentOwnerEvent);
    }
}

void CAmbrixDatabase::DeleteReportedByRecords(int32_t defectId) {
    // Here the ids are gathered first and the rows deleted after the walk, because
    // DeleteRecordFromDatabase goes to a record by its id in the table that is being walked.
    std::vector<int32_t> records;
    ForEachRowWithKey(m_reportBy, m_reportBy.m_tagDefRecId, defectId, [&] {
        records.push_back(m_reportBy.m_idRecord.GetLong());
        return true;
    });
    for (int32_t record : records) {
        // Attachments of found-by records are stored under the kind kAttachmentOwnerDefect, with
        // the found-by record's id as owner and not the defect's.
        DeleteAttachmentRecords(record, kAttachmentOwnerDefect);
        m_reportBy.DeleteRecordFromDatabase(record);
    }
}

// Deletes one found-by record for SaveReportedByRecords. An id of -1 means that the record was
// never stored, and an unknown id leaves everything alone, including attachments.
void CAmbrixDatabase::DeleteReportedByRecord(int32_t recordId) {
    if (recordId == -1) return;
    bool found = false;
    if (!m_reportBy.SeekRecordId(m_reportBy.m_tagRecordId, recordId, found) || !found) return;
    DeleteCurrentRow(m_reportBy);
    DeleteAttachmentRecords(recordId, kAttachmentOwnerDefect);
}

// Deletes the history of one defect up to a moment, or all of it when upTo is null.
// DeleteDefectRecord calls it with null from inside its own ChangeDurably, so it has to keep
// working when nested in another change.
bool CAmbrixDatabase::DeleteDefectHistoryRecordByDefectID(int32_t defectId, const CNVBaseDateTime* upTo) {
    const char* prefix = "Unable to delete defect log events because ";
    if (!m_initialized) {
        LogDatabaseError(kLogError, prefix, kDatabaseNotInitialised, 0);
        return false;
    }
    if (defectId == -1) {
        LogDatabaseError(kLogError, prefix, "record ID is invalid.", 0);
        return false;
    }
    return ChangeDurably(prefix, [&] {
        bool ok = true;
        ForEachRowWithKey(m_defLog, m_defLog.m_tagDefRecId, defectId, [&] {
            CNVBaseDateTime when;
            m_defLog.GetFieldDateTime(m_defLog.m_dateLog, &when);
            // Rows later than upTo are skipped and the walk goes on; a row dated exactly upTo is
            // deleted.
            if (upTo != nullptr && when.Compare(*upTo, true) > 0) return true;
            // A row that cannot be deleted ends the walk, and the false result makes ChangeDurably
            // see the whole change as failed.
            ok = DeleteCurrentRow(m_defLog);
            return ok;
        });
        return ok;
    });
}

// The same rule as for a single defect, applied to every live row of the history table. It walks
// without an index, since there is no defect id to look for.
bool CAmbrixDatabase::DeleteAllDefectHistory(const CNVBaseDateTime* upTo) {
    const char* prefix = "Unable to delete defect log events because ";
    if (!m_initialized) {
        LogDatabaseError(kLogError, prefix, kDatabaseNotInitialised, 0);
        return false;
    }
    return ChangeDurably(prefix, [&] {
        bool ok = true;
        ForEachLiveRow(m_defLog, nullptr, [&] {
            CNVBaseDateTime when;
            m_defLog.GetFieldDateTime(m_defLog.m_dateLog, &when);
            if (upTo != nullptr && when.Compare(*upTo, true) > 0) return true;
            ok = DeleteCurrentRow(m_defLog);
            return ok;
        });
        return ok;
    });
}

bool CAmbrixDatabase::DeleteDefectRecord(int32_t defectId) {
    const char* prefix = "Unable to delete defect record because ";
    if (!m_initialized) {
        LogDatabaseError(kLogError, prefix, kDatabaseNotInitialised, 0);
        return false;
    }
    if (defectId == -1) {
        LogDatabaseError(kLogError, prefix, "record ID is invalid.", 0);
        return false;
    }
    // The defect goes with everything that hangs on it in one transaction; the
    // archive files its attachments leave unreferenced go only once that is
    // durable, so that no crash leaves a row naming a removed file.
    const bool insideSave = m_deferArchiveRemoval;
    // The previous value is kept because a change around this one may already be deferring
    // removals. In that case the names stay queued and the outer change finishes them, as only it
    // knows whether the whole was committed.
    m_deferArchiveRemoval = true;
    const bool deleted = ChangeDurably(prefix, [&] {
        m_defects.DeleteRecordFromDatabase(defectId);
        DeleteDefectEventRecords(defectId);
        DeleteReportedByRecords(defectId);
        DeleteSCCFileRecords(defectId);
        DeleteDefectHistoryRecordByDefectID(defectId, nullptr);
        DeleteCustomValueRecords(defectId);
        return true;
    });
    // The result is handed on, so a failed delete drops the queued names and leaves the files in
    // place.
    if (!insideSave) FinishArchiveRemovals(deleted);
    return deleted;
}

// ---------------------------------------------------------------- saving

bool CAmbrixDatabase::SaveAttachments(CFileAttachmentList& attachments, int32_t ownerId, int32_t ownerKind) {
    // Brings the stored attachments of one owner in line with the list: flagged ones are deleted,
    // new and changed ones written. The owner must have its record id by now, since the rows are
    // keyed by it. False tells the caller to roll back; the entries flagged deleted are then still
    // in the list.
    const char* prefix = "Unable to save a file attachment record because ";
    for (int32_t i = 1; i <= attachments.GetCount(); ++i) {
        CFileAttachment* attachment = attachments.GetAttachment(i);
        if (attachment == nullptr) {
            LogDatabaseError(kLogError, prefix, "a file attachment record was invalid.", 0);
            return false;
        }
        if (attachment->IsDeleted()) {
            DeleteAttachmentRecord(attachment->m_recordId);
            continue;
        }
        // An attachment that is stored and unchanged needs no write. A new one is written even if
        // nothing marked it as changed.
        if (attachment->m_recordId != -1 && !attachment->IsChanged()) continue;
        int32_t id = -1;
        if (!m_attachmt.WriteRecordToDatabase_WithOwner(attachment, &id, ownerId, ownerKind)) {
            LogDatabaseError(kLogError, prefix, ErrorOf(m_attachmt), 0);
            return false;
        }
        attachment->m_recordId = id;
        attachment->SetChanged(false);
    }
    // Done after the loop, because removing entries inside it would shift the positions still to
    // come.
    DropDeleted<CFileAttachment>(attachments,
                                 [](CFileAttachmentList& list, int32_t i) { return list.GetAttachment(i); });
    return true;
}

// Writes the values of a defect or of an event; the caller picks the table and the log text. Every
// value is written, whether it is marked as changed or not, and takes over the id of its row.
bool CAmbrixDatabase::SaveCustomValues(CCustomValueList& values, CbDbTblCustomFieldValueBase& table,
                                       int32_t ownerId, const char* prefix) {
    for (int32_t i = 1; i <= values.GetCount(); ++i) {
        CCustomValue* value = values.GetValue(i);
        if (value == nullptr) {
            LogDatabaseError(kLogError, prefix, "a custom value record was invalid.", 0);
            return false;
        }
        int32_t id = -1;
        if (!table.WriteRecordToDatabase(value, &id, ownerId)) {
            LogDatabaseError(kLogError, prefix, ErrorOf(table), 0);
            return false;
        }
        value->m_recordId = id;
        value->SetChanged(false);
        value->SetDeleted(false);
    }
    return true;
}

bool CAmbrixDatabase::SaveEventCustomValueRecords(CNVEvent* event, int32_t eventId) {
    CCustomValueList* values = event->GetCustomValues();
    // An event without a value list counts as a failure, which ends the whole defect save.
    if (values == nullptr) return false;
    return SaveCustomValues(*values, m_cstDevtVal, eventId,
                            "Unable to save a custom value for an event because ");
}

bool CAmbrixDatabase::SaveCustomValueRecords(CDefect* defect, int32_t defectId) {
    return SaveCustomValues(defect->m_customValues, m_custmVal, defectId,
                            "Unable to save a custom value because ");
}

// Handles deleted, untouched and written events in turn, and for each one written goes on to its
// custom values and attachments. SaveDefectRecord calls it once the defect has its id, and rolls
// back if it returns false.
bool CAmbrixDatabase::SaveDefectEventRecords(CDefect* defect, int32_t defectId) {
    const char* prefix = "Unable to save a defect event record because ";
    CDefectEventList& events = defect->m_events;
    for (int32_t i = 1; i <= events.GetCount(); ++i) {
        CNVEvent* event = events.GetEvent(i);
        if (event == nullptr) {
            LogDatabaseError(kLogError, prefix, "a defect event record was invalid.", 0);
            return false;
        }
        if (event->IsDeleted()) {
            // An event that was added and deleted again before any save has no rows. It only has
            // to leave the list, which DropDeleted does at the end.
            if (event->m_recordId != -1) {
                m_defectEvts.DeleteRecordFromDatabase(event->m_recordId);
                DeleteEventCustomValueRecords(event->m_recordId);
                DeleteAttachmentRecords(event->m_recordId, kAttachmentOwnerEvent);
            }
            continue;
        }
        const bool isNew = event->m_recordId == -1;
        // Skipping an unchanged event skips its custom values and attachments too. Whoever changes
        // one of those has to mark the event itself as changed, or the change is not stored.
        if (!isNew && !event->IsChanged()) continue;
        int32_t id = -1;
        if (!m_defectEvts.WriteRecordToDatabase(event, &id, defectId)) {
            LogDatabaseError(kLogError, prefix, ErrorOf(m_defectEvts), 0);
            return false;
        }
        // Events that refer to a new one know it only by its temporary id until now. If an event
        // with m_tempId 9001 is stored as 412, every event whose m_parentId is 9001 gets 412. A
        // parent has to stand before its children in the list, because a child already written
        // would have the temporary id in its row.
        if (isNew && event->m_tempId != -1) {
            for (int32_t k = 1; k <= events.GetCount(); ++k) {
                CNVEvent* other = events.GetEvent(k);
                if (other != nullptr && other->m_parentId == event->m_tempId) other->m_parentId = id;
            }
        }
        event->m_recordId = id;
        event->SetChanged(false);
        event->SetDeleted(false);
        // The children come last because their rows carry the event's id, which a new event gets
        // only from the write above.
        if (!SaveEventCustomValueRecords(event, id) ||
            !SaveAttachments(event->m_attachments, id, kAttachmentOwnerEvent))
            return false;
    }
    DropDeleted<CNVEvent>(events, [](CDefectEventList& list, int32_t i) { return list.GetEvent(i); });
    return true;
}

// Unlike events, each found-by record that is not deleted is written on every save, changed or
// not. Its attachments are therefore looked at each time, even when only one of them was changed.
bool CAmbrixDatabase::SaveReportedByRecords(CDefect* defect, int32_t defectId) {
    const char* prefix = "Unable to save a reported by record because ";
    CReportedByRecordList& records = defect->m_reportedBy;
    for (int32_t i = 1; i <= records.GetCount(); ++i) {
        CReportedByRecord* record = records.GetRecord(i);
        if (record == nullptr) {
            LogDatabaseError(kLogError, prefix, "a reported by record was invalid.", 0);
            return false;
        }
        if (record->IsDeleted()) {
            DeleteReportedByRecord(record->m_recordId);
            continue;
        }
        int32_t id = -1;
        if (!m_reportBy.WriteRecordToDatabase(record, &id, defectId)) {
            LogDatabaseError(kLogError, prefix, ErrorOf(m_reportBy), 0);
            return false;
        }
        record->m_recordId = id;
        record->SetChanged(false);
        if (!SaveAttachments(record->m_attachments, id, kAttachmentOwnerDefect)) return false;
    }
    DropDeleted<CReportedByRecord>(records,
                                   [](CReportedByRecordList& list, int32_t i) { return list.GetRecord(i); });
    return true;
}

// Follows the pattern of the found-by records, without attachments: links flagged deleted lose
// their row if they had one, and the rest are all written. The flagged entries leave the list only
// after the loop.
bool CAmbrixDatabase::SaveSCCFileRecords(CDefect* defect, int32_t defectId) {
    const char* prefix = "Unable to save an SCC file record because ";
    SCCFileList& files = defect->m_sccFiles;
    for (int32_t i = 1; i <= files.GetCount(); ++i) {
        SCCFileRecord* file = files.GetFile(i);
        if (file == nullptr) {
            LogDatabaseError(kLogError, prefix, "an SCC file record was invalid.", 0);
            return false;
        }
        if (file->IsDeleted()) {
            if (file->m_recordId != -1) m_sccFile.DeleteRecordFromDatabase(file->m_recordId);
            continue;
        }
        int32_t id = -1;
        if (!m_sccFile.WriteRecordToDatabase(file, &id, defectId)) {
            LogDatabaseError(kLogError, prefix, ErrorOf(m_sccFile), 0);
            return false;
        }
        file->m_recordId = id;
        file->SetChanged(false);
    }
    DropDeleted<SCCFileRecord>(files, [](SCCFileList& list, int32_t i) { return list.GetFile(i); });
    return true;
}

// Stores history entries that have no row yet. Entries are only added here; the deleted flag is
// not looked at, and removing history is left to the history delete methods.
bool CAmbrixDatabase::SaveNewDefectHistoryRecords(CDefect* defect, int32_t defectId) {
    const char* prefix = "Unable to save a defect history record because ";
    CDefectHistoryList& history = defect->m_history;
    for (int32_t i = 1; i <= history.GetCount(); ++i) {
        const CDefectHistoryEvent* stored = history.GetEntry(i);
        if (stored == nullptr) {
            LogDatabaseError(kLogError, prefix, " a defect history record was invalid.", 0);
            return false;
        }
        // An entry with an id is normally stored already and would be written twice. With
        // m_keepsOldRecordIds set, entries that arrive with an id are written as well.
        if (stored->m_recordId != -1 && !m_keepsOldRecordIds) continue;
        // The list's own entry: one another version of the defect holds too
        // stays as it is.
        CDefectHistoryEvent* entry = history.GetEntryToChange(i);
        int32_t id = -1;
        if (!m_defLog.WriteRecordToDatabase(entry, &id, defectId)) {
            LogDatabaseError(kLogError, prefix, ErrorOf(m_defLog), 0);
            return false;
        }
        entry->m_recordId = id;
        entry->SetChanged(false);
        entry->SetDeleted(false);
    }
    return true;
}

// Saves the defect and its children in one transaction and returns the record id, or -1 when
// nothing was saved. The order is fixed: the number is settled, the defect row is written, and
// only then come the children, which need the defect's id. Each way out after BeginSave has to end
// the transaction and call FinishArchiveRemovals. On failure the object in memory may already
// carry new ids and a number, which are not taken back.
int32_t CAmbrixDatabase::SaveDefectRecord(CDefect* defect, bool assignNumber, long long* queued) {
    const char* prefix = "Unable to save defect record because ";
    // Zero tells the caller that no commit was queued. It changes only when QueueCommit is
    // reached.
    if (queued != nullptr) *queued = 0;
    if (defect == nullptr || !BeginSave(prefix, kDatabaseNotInitialised)) return -1;
    // From here on, files of deleted attachments are only noted; they may go once the commit has
    // succeeded.
    m_deferArchiveRemoval = true;
    try {
        const bool isNew = defect->m_recordId == -1;
        bool keptNumber = false;
        if (isNew) {
            if (assignNumber) {
                const uint32_t next = m_defects.GetNextDefectNumber();
                // Numbers used up: the defect is refused, never stored with 0
                // or a number the next one could not follow.
                if (next > static_cast<uint32_t>(kHighestDefectNumber)) {
                    LogDatabaseError(kLogError, prefix, "the defect numbers are used up.", 0);
                    m_connection.RollbackTransaction();
                    FinishArchiveRemovals(false);
                    return -1;
                }
                defect->m_number = static_cast<int32_t>(next);
                // The counter moves within the transaction. If it stands at 41, the defect gets 41
                // and the counter goes to 42.
                m_defects.UpdateNextDefectNumber(next + 1, false);
            } else if (KeepsItsNumber(defect->m_addLocation)) {
                // Zero is accepted here, so a defect without a number can keep that state.
                if (defect->m_number < 0 || defect->m_number > kHighestDefectNumber) {
                    LogDatabaseError(kLogError, prefix, "its number is out of range.", 0);
                    m_connection.RollbackTransaction();
                    FinishArchiveRemovals(false);
                    return -1;
                }
                keptNumber = true;
            } else {
                // The caller wanted no number and the defect did not come from a place that keeps
                // its own, so whatever number it carried is cleared.
                defect->m_number = 0;
            }
        }
        int32_t id = -1;
        if (!m_defects.WriteRecordToDatabase(defect, &id, 0)) {
            FailSave(prefix, m_defects);
            FinishArchiveRemovals(false);
            return -1;
        }
        // Only a new defect takes the id from the write; a stored one keeps the id it has.
        if (isNew) defect->SetRecordId(id);
        defect->SetChanged(false);
        defect->SetDeleted(false);
        // The first step that fails stops the chain, and the rollback then takes back the defect
        // row and the children already written.
        if (!SaveDefectEventRecords(defect, id) || !SaveCustomValueRecords(defect, id) ||
            !SaveReportedByRecords(defect, id) || !SaveSCCFileRecords(defect, id) ||
            !SaveNewDefectHistoryRecords(defect, id)) {
            m_connection.RollbackTransaction();
            FinishArchiveRemovals(false);
            return -1;
        }
        // Queuing returns before the commit is known to be durable, so it is used only when
        // nothing has to follow the commit. A kept number still has to move the counter, and noted
        // files may be removed only after success; either one leads to the direct commit below.
        if (queued != nullptr && !keptNumber && m_pendingArchiveRemovals.empty()) {
            const bool inLog = m_connection.QueueCommit(queued);
            // No names are waiting on this path, so the call only clears the deferral flag.
            FinishArchiveRemovals(false);
            return inLog ? id : -1;
        }
        const bool committed = CommitTransactionWithFileFlushing();
        FinishArchiveRemovals(committed);
        if (!committed) return -1;
        // The counter follows a kept number only after the commit has succeeded: a defect stored
        // as 500 passes 501.
        if (keptNumber) m_defects.UpdateNextDefectNumber(static_cast<uint32_t>(defect->m_number) + 1, false);
        return id;
    } catch (...) {
        DbLogUnexpectedError(kLogError, "CAmbrixDatabase::SaveDefectRecord", 0, GetFolder(), nullptr);
        m_connection.RollbackTransaction();
        FinishArchiveRemovals(false);
        return -1;
    }
}

// ---------------------------------------------------------------- reading

bool CAmbrixDatabase::ReadAttachmentRecords(CFileAttachmentList& list, int32_t ownerId, int32_t ownerKind) {
    // A read error inside the callback ends the walk, but the walk itself does not count that as a
    // failure. That is why ok is kept apart from walked, and both are needed for the result.
    bool ok = true;
    bool walked = ForEachRowWithKey(m_attachmt, m_attachmt.m_tagEntIdRec, ownerId, [&] {
        if (m_attachmt.m_entityType.GetLong() != ownerKind) return true;
        auto attachment = std::make_unique<CFileAttachment>();
        if (!m_attachmt.ReadAttachment(attachment.get())) {
            ok = false;
            return false;
        }
        // The list takes over the attachment; until then the unique_ptr frees it if reading fails.
        list.AppendIfNotNull(attachment.release());
        return true;
    });
    if (!walked) LogDatabaseMessage(kLogError, "Unable to seek on the file attachment table", 0);
    return walked && ok;
}

// Reads everything that hangs on one defect by seeking each child table for its id. It is the
// slower way, used by ReadAllDefectsIntoDefectList when the walks over whole tables fail, and it
// logs what went wrong. The first failure ends it, and the caller then leaves the defect out.
bool CAmbrixDatabase::ReadDefectChildren(CDefect* defect) {
    const int32_t id = defect->m_recordId;
    const char* eventPrefix = "Unable to read a defect event record because ";
    bool ok = true;
    bool walked = ForEachRowWithKey(m_defectEvts, m_defectEvts.m_tagDefRecId, id, [&] {
        // The list creates the event, so that the object is of the kind that the list expects.
        std::unique_ptr<CNVEvent> event(defect->m_events.CreateEvent());
        if (!event) {
            LogDatabaseError(kLogError, eventPrefix, "creating a defect event failed", 0);
            ok = false;
            return false;
        }
        if (!m_defectEvts.ReadDefectEvent(static_cast<CDefectEvent*>(event.get()))) {
            LogDatabaseError(kLogError, eventPrefix, "reading a defect event failed", 0);
            ok = false;
            return false;
        }
        defect->m_events.AppendIfNotNull(event.release());
        return true;
    });
    if (!walked) {
        LogDatabaseMessage(kLogError, "Unable to seek on the defect event table", 0);
        return false;
    }
    // Each event's own rows, read once the event walk is done.
    for (int32_t i = 1; ok && i <= defect->m_events.GetCount(); ++i) {
        CNVEvent* event = defect->m_events.GetEvent(i);
        bool valuesOk = ForEachRowWithKey(m_cstDevtVal, m_cstDevtVal.m_tagOwner, event->m_recordId, [&] {
            auto value = std::make_unique<CCustomValue>();
            // The assignment does two things at once: it records the failure for the code after
            // the walk, and its value false ends the walk.
            if (!m_cstDevtVal.ReadCustomValue(value.get())) return ok = false;
            // AddValue may refuse the value. The pointer is given up only when it was taken, so a
            // refused value is freed here and the read goes on.
            if (event->m_customValues.AddValue(value.get())) value.release();
            return true;
        });
        if (!valuesOk)
            LogDatabaseMessage(kLogError, "Unable to seek on the defect event custom value table", 0);
        if (!valuesOk || !ok ||
            !ReadAttachmentRecords(event->m_attachments, event->m_recordId, kAttachmentOwnerEvent)) {
            LogDatabaseError(kLogError, eventPrefix, "reading the defect event's child objects failed", 0);
            return false;
        }
    }
    if (!ok) return false;
    walked = ForEachRowWithKey(m_custmVal, m_custmVal.m_tagOwner, id, [&] {
        auto value = std::make_unique<CCustomValue>();
        if (!m_custmVal.ReadCustomValue(value.get())) return ok = false;
        if (defect->m_customValues.AddValue(value.get())) value.release();
        return true;
    });
    if (!walked) LogDatabaseMessage(kLogError, "Unable to seek on the custom value table", 0);
    if (!walked || !ok) return false;
    walked = ForEachRowWithKey(m_reportBy, m_reportBy.m_tagDefRecId, id, [&] {
        auto record = std::make_unique<CReportedByRecord>();
        if (!m_reportBy.ReadReportedByRecord(record.get())) return ok = false;
        defect->m_reportedBy.AppendIfNotNull(record.release());
        return true;
    });
    if (!walked) LogDatabaseMessage(kLogError, "Unable to seek on the reported by table", 0);
    if (!walked || !ok) return false;
    // The attachments are keyed by the found-by record's id, which each record has only after
    // being read.
    for (int32_t i = 1; i <= defect->m_reportedBy.GetCount(); ++i) {
        CReportedByRecord* record = defect->m_reportedBy.GetRecord(i);
        if (!ReadAttachmentRecords(record->m_attachments, record->m_recordId, kAttachmentOwnerDefect))
            return false;
    }
    walked = ForEachRowWithKey(m_sccFile, m_sccFile.m_tagDefRecId, id, [&] {
        auto file = std::make_unique<SCCFileRecord>();
        if (!m_sccFile.ReadSCCFileRecord(file.get())) return ok = false;
        defect->m_sccFiles.AppendIfNotNull(file.release());
        return true;
    });
    if (!walked) LogDatabaseMessage(kLogError, "Unable to seek on the SCC file table", 0);
    if (!walked || !ok) return false;
    walked = ForEachRowWithKey(m_defLog, m_defLog.m_tagDefRecId, id, [&] {
        auto entry = std::make_unique<CDefectHistoryEvent>();
        if (!m_defLog.ReadHistoryEvent(entry.get())) return ok = false;
        defect->AddHistoryEvent(entry.release());
        return true;
    });
    if (!walked) LogDatabaseMessage(kLogError, "Unable to seek on the defect history table", 0);
    return walked && ok;
}

namespace {

// Objects by their ids, for the owner lookups of a walk of child rows.
template <class T>
class ObjectsById {
public:
    // Only the pointer is kept, so the object has to outlive this lookup. All ids have to be added
    // before Seal, because Find relies on the order that Seal makes.
    void Add(int32_t id, T* object) { items_.emplace_back(id, object); }
    // Orders the ids (rows saved in id order need no sort); false when an id
    // stands twice.
    bool Seal() {
        auto byId = [](const auto& a, const auto& b) { return a.first < b.first; };
        if (!std::is_sorted(items_.begin(), items_.end(), byId))
            std::stable_sort(items_.begin(), items_.end(), byId);
        at_ = 0;
        // After sorting, equal ids stand side by side, so comparing neighbours is enough. The ids
        // 3, 7, 7 fail at the last pair. An empty or single entry passes.
        for (size_t i = 1; i < items_.size(); ++i) {
            if (items_[i - 1].first == items_[i].first) return false;
        }
        return true;
    }
    // The object of the id, or null. Child rows of one owner mostly follow each
    // other and owners mostly come in id order, so the last answer and the one
    // after it are tried before a search.
    T* Find(int32_t id) {
        // With ids 10, 20 and 30 and the position on 10, asking for 20 steps one on, and asking
        // for 10 again searches. Asking for 25 gives null but leaves the position on 30, so a
        // following 30 is found at once. Asking for 99 leaves the position behind the last entry,
        // which is why it is checked against the size first.
        if (at_ >= items_.size() || items_[at_].first != id) {
            if (at_ + 1 < items_.size() && items_[at_ + 1].first == id) {
                ++at_;
            } else {
                at_ = static_cast<size_t>(
                    std::lower_bound(items_.begin(), items_.end(), id,
                                     [](const auto& item, int32_t key) { return item.first < key; }) -
                    items_.begin());
            }
        }
        return at_ < items_.size() && items_[at_].first == id ? items_[at_].second : nullptr;
    }

private:
    // In ascending order of id once Seal has returned; the objects belong to others.
    std::vector<std::pair<int32_t, T*>> items_;
    // Position of the last answer. It can equal the number of entries after a search beyond the
    // highest id.
    size_t at_ = 0;
};

}  // namespace

// Fills out with complete defects by going through each table once, instead of seeking every child
// table for every defect. On false, out may hold half-filled defects, which the caller throws
// away. The factory list is used only to create objects and gets nothing added. Parents are read
// and sealed before their children are walked, so that each child row can find its owner.
bool CAmbrixDatabase::ReadAllDefectsByWalks(CDefectList* factory, std::vector<std::unique_ptr<CDefect>>* out) {
    // The objects by their ids, for the child rows to find their owners; an id on
    // two live rows (a damaged table) leaves the work to the reads by owner.
    ObjectsById<CDefect> defects;
    ObjectsById<CNVEvent> events;
    ObjectsById<CReportedByRecord> reporters;
    bool ok = true;
    bool walked = ForEachLiveRow(m_defects, nullptr, [&] {
        std::unique_ptr<CDefect> defect(dynamic_cast<CDefect*>(factory->CreateItem()));
        ok = defect && m_defects.ReadDefect(defect.get());
        if (!ok) return false;
        // The pointer stays good after the move into out, since that moves only the ownership and
        // not the defect.
        defects.Add(defect->m_recordId, defect.get());
        out->push_back(std::move(defect));
        return true;
    });
    if (!walked || !ok || !defects.Seal()) return false;
    // Each child table once, in record order.
    auto walk = [&](CCbDbTblGeneric& table, TAG4* tag, const std::function<bool(int32_t)>& visit) {
        // Does nothing once an earlier step has failed. A visit that returns false stops the walk,
        // and its answer is kept in ok, which is looked at again afterwards because the stopped
        // walk alone does not tell.
        return ok && ForEachLiveRowWithItsKey(table, tag, [&](int32_t owner) { return ok = visit(owner); }) &&
               ok;
    };
    // The events of one defect mostly follow each other: they join its list
    // together, so that the list grows once.
    CDefect* runOwner = nullptr;
    // Events read but not yet in a list. Until endRun hands them over they belong to this vector,
    // which frees them if something throws.
    std::vector<std::unique_ptr<CNVEvent>> run;
    auto endRun = [&] {
        // With no run open there is nothing to hand over, so the call before the very first event
        // is harmless.
        if (runOwner == nullptr) return;
        runOwner->m_events.ReserveItems(static_cast<uint32_t>(run.size()));
        for (auto& event : run) runOwner->m_events.AppendIfNotNull(event.release());
        run.clear();
        runOwner = nullptr;
    };
    walked = walk(m_defectEvts, m_defectEvts.m_tagDefRecId, [&](int32_t owner) {
        CDefect* defect = defects.Find(owner);
        // A row whose defect is not among those read is skipped. The reads by owner would never
        // come to it either, so both ways give the same result.
        if (defect == nullptr) return true;
        // The owner has changed, so the finished run goes to its defect first. An owner whose
        // events come in two separate stretches simply gets two runs, in the same order.
        if (defect != runOwner) endRun();
        std::unique_ptr<CNVEvent> event(defect->m_events.CreateEvent());
        if (!event || !m_defectEvts.ReadDefectEvent(static_cast<CDefectEvent*>(event.get()))) return false;
        // Noted by id for the custom values and attachments that follow. The event object stays
        // where it is when the run later joins the defect's list.
        events.Add(event->m_recordId, event.get());
        runOwner = defect;
        run.push_back(std::move(event));
        return true;
    });
    // The last run has no change of owner behind it, so it has to be handed over here, or the last
    // defect would lose its events.
    endRun();
    // Sealing comes before the first Find on the events. An event id that occurs twice makes it
    // false, and each later step is then skipped.
    walked = walked && events.Seal() && walk(m_cstDevtVal, m_cstDevtVal.m_tagOwner, [&](int32_t owner) {
        CNVEvent* event = events.Find(owner);
        if (event == nullptr) return true;
        auto value = std::make_unique<CCustomValue>();
        if (!m_cstDevtVal.ReadCustomValue(value.get())) return false;
        if (event->m_customValues.AddValue(value.get())) value.release();
        return true;
    });
    walked = walked && walk(m_custmVal, m_custmVal.m_tagOwner, [&](int32_t owner) {
        CDefect* defect = defects.Find(owner);
        if (defect == nullptr) return true;
        auto value = std::make_unique<CCustomValue>();
        if (!m_custmVal.ReadCustomValue(value.get())) return false;
        if (defect->m_customValues.AddValue(value.get())) value.release();
        return true;
    });
    walked = walked && walk(m_reportBy, m_reportBy.m_tagDefRecId, [&](int32_t owner) {
        CDefect* defect = defects.Find(owner);
        if (defect == nullptr) return true;
        auto record = std::make_unique<CReportedByRecord>();
        if (!m_reportBy.ReadReportedByRecord(record.get())) return false;
        // Noted before the release, while the unique_ptr still holds the record.
        reporters.Add(record->m_recordId, record.get());
        defect->m_reportedBy.AppendIfNotNull(record.release());
        return true;
    });
    walked = walked && reporters.Seal();
    // Attachments of events and of reported-by records share a table; the owner
    // kind tells whose list a row joins.
    walked = walked && walk(m_attachmt, m_attachmt.m_tagEntIdRec, [&](int32_t owner) {
        const int32_t kind = m_attachmt.m_entityType.GetLong();
        CFileAttachmentList* list = nullptr;
        if (kind == kAttachmentOwnerEvent) {
            if (CNVEvent* event = events.Find(owner)) list = &event->m_attachments;
        } else if (kind == kAttachmentOwnerDefect) {
            if (CReportedByRecord* record = reporters.Find(owner)) list = &record->m_attachments;
        }
        // Reached for a missing owner as well as for a kind that is neither of the two; such a row
        // is left out.
        if (list == nullptr) return true;
        auto attachment = std::make_unique<CFileAttachment>();
        if (!m_attachmt.ReadAttachment(attachment.get())) return false;
        list->AppendIfNotNull(attachment.release());
        return true;
    });
    walked = walked && walk(m_sccFile, m_sccFile.m_tagDefRecId, [&](int32_t owner) {
        CDefect* defect = defects.Find(owner);
        if (defect == nullptr) return true;
        auto file = std::make_unique<SCCFileRecord>();
        if (!m_sccFile.ReadSCCFileRecord(file.get())) return false;
        defect->m_sccFiles.AppendIfNotNull(file.release());
        return true;
    });
    walked = walked && walk(m_defLog, m_defLog.m_tagDefRecId, [&](int32_t owner) {
        CDefect* defect = defects.Find(owner);
        if (defect == nullptr) return true;
        auto entry = std::make_unique<CDefectHistoryEvent>();
        if (!m_defLog.ReadHistoryEvent(entry.get())) return false;
        defect->AddHistoryEvent(entry.release());
        return true;
    });
    return walked && ok;
}

// Loads all defects into an empty list, first by the walks over whole tables and, if these fail,
// one defect at a time. Both ways pass each defect through complete, so the result does not depend
// on which one was used. False can come with a partly filled list, when single defects could not
// be read.
bool CAmbrixDatabase::ReadAllDefectsIntoDefectList(CDefectList* defects, const CWorkflow* workflow) {
    const char* prefix = "Unable to read the list of defects from the database because ";
    if (!m_initialized) {
        LogDatabaseError(kLogError, prefix, kDatabaseNotInitialised, 0);
        return false;
    }
    if (defects == nullptr || defects->GetCount() != 0) {
        LogDatabaseError(kLogError, prefix, "the specified list is not empty.", 0);
        return false;
    }
    try {
        // Set before anything is added, because the Sort at the end goes by these keys: ascending
        // record id.
        defects->m_primaryField = CItemToTrackList::kSortByRecordId;
        defects->m_secondaryField = CItemToTrackList::kSortByRecordId;
        defects->m_primaryDirection = CItemToTrackList::kAscending;
        defects->m_secondaryDirection = CItemToTrackList::kAscending;
        // Has to run after the defect's children are read, since its two steps work on the
        // finished defect. After that the list owns it.
        auto complete = [&](std::unique_ptr<CDefect> defect) {
            if (workflow != nullptr) defect->UpdateWorkflowState(*workflow);
            defect->SyncFirstReportedBy();
            defects->Add(defect.release());
        };
        bool ok = true;
        // Every child table walked once gives what a seek for each defect's id gives,
        // in the same order; when anything in it fails (or throws), the defects are
        // read one by one, which reports each failure for its defect.
        std::vector<std::unique_ptr<CDefect>> walked;
        bool byWalks = false;
        // A separate try, so that an exception in the quick way leads to the reads by owner
        // instead of ending the whole load in the outer handler.
        try {
            byWalks = ReadAllDefectsByWalks(defects, &walked);
        } catch (...) {
            byWalks = false;
        }
        if (byWalks) {
            // The walk counted the live rows.
            PresizeRecordList(&m_defects, defects, 100, 10, static_cast<int64_t>(walked.size()));
            for (auto& defect : walked) complete(std::move(defect));
        } else {
            // Drops the defects that the failed attempt had built, which may lack children, before
            // the same rows are read again.
            walked.clear();
            PresizeRecordList(&m_defects, defects, 100, 10);
            ForEachLiveRow(m_defects, nullptr, [&] {
                std::unique_ptr<CDefect> defect(dynamic_cast<CDefect*>(defects->CreateItem()));
                if (!defect) {
                    LogDatabaseError(kLogError, prefix, "creating a defect object failed.", 0);
                    ok = false;
                    // Returning true goes on with the next row. The defect that failed is freed
                    // and left out, the others still load, and ok makes the final result false.
                    return true;
                }
                if (!m_defects.ReadDefect(defect.get())) {
                    LogDatabaseError(kLogError, prefix, "reading the defect object failed", 0);
                    ok = false;
                    return true;
                }
                if (!ReadDefectChildren(defect.get())) {
                    LogDatabaseError(kLogError, prefix, "reading the defect's child objects failed", 0);
                    ok = false;
                    return true;
                }
                complete(std::move(defect));
                return true;
            });
        }
        // Sorted even if some defects were left out, so that the ones that did load are in order.
        defects->Sort();
        return ok;
    } catch (...) {
        DbLogUnexpectedError(kLogError, "CAmbrixDatabase::ReadAllDefectsIntoDefectList", 0, GetFolder(),
                             nullptr);
        return false;
    }
}
