// Merging defects into one target and giving defects new numbers, each in one transaction.
#include <functional>
#include <memory>
#include <string>

#include "model/defect.h"
#include "model/event.h"
#include "model/field_display_name.h"
#include "model/history.h"
#include "model/reported_by.h"
#include "model/scc_file.h"
#include "server/db/db_log.h"
#include "server/db/project/merge_lists.h"
#include "server/db/project/project_database.h"

// Folds the merged defects into target. The caller must already have gathered their children into
// target's lists, because the rows named there are the ones moved to target's id. Children left
// under a merged defect are deleted with it. False means that nothing was committed.
bool CAmbrixDatabase::MergeDefectRecords(CDefect* target, CMergeList* mergeList) {
    const char* prefix = "Unable to merge defect records because ";
    // Null arguments are tested before BeginSave, so a bad call returns with no transaction to
    // undo.
    if (target == nullptr || mergeList == nullptr || !BeginSave(prefix, kDatabaseNotInitialised)) return false;
    // Raised before a row is touched. From here on each way out hands FinishArchiveRemovals the
    // outcome: false on the failure paths, otherwise the result of the commit.
    m_deferArchiveRemoval = true;
    auto fail = [&](const char* reason) {
        FailSave(prefix, reason);
        FinishArchiveRemovals(false);
        return false;
    };
    try {
        const int32_t targetId = target->m_recordId;
        if (!m_defects.WriteRecordToDatabase(target, nullptr, 0)) return fail(ErrorOf(m_defects));
        // Moves one child row to the target; the reasons name the kind of row.
        auto move = [&](CCbDbTblGeneric& table, int32_t id, const char* what, const char* article,
                        const std::function<bool()>& edit) -> const char* {
            // The returned pointer points into this string, so it has to outlive the call. The
            // next failing move on the same thread overwrites it, which is fine because the
            // callers pass the reason straight to fail.
            static thread_local std::string reason;
            bool found = false;
            if (!table.SeekRecordId(table.m_tagRecordId, id, found)) {
                reason = std::string("of an error seeking for one of the ") + what + " records";
                return reason.c_str();
            }
            // A failed seek and an absent row are told apart by the return value and by found.
            // Both end the merge, since a child listed in target but not stored could not be
            // moved.
            if (!found) {
                reason = std::string("an inability to find one of the ") + what + " records in the database";
                return reason.c_str();
            }
            // edit writes to the table's current row, so it may run only after the seek has put
            // the table on the child's row.
            if (!edit()) {
                reason = std::string("of an error editting ") + article + " " + what + " record";
                return reason.c_str();
            }
            return nullptr;
        };
        for (int32_t i = 1; i <= target->m_reportedBy.GetCount(); ++i) {
            CReportedByRecord* record = target->m_reportedBy.GetRecord(i);
            if (record == nullptr) return fail("a reported by record was invalid.");
            // The order number is rewritten together with the parent id. Rows from different
            // defects may carry the same number, and the position in the merged list is the one
            // that counts now.
            if (const char* reason = move(m_reportBy, record->m_recordId, "reported by", "a", [&] {
                    return m_reportBy.m_idDefRec.SetLong(targetId) &&
                           m_reportBy.m_orderNum.SetLong(record->m_sequence) &&
                           m_reportBy.m_descrptn.SetString(record->m_description.GetCString());
                }))
                return fail(reason);
        }
        for (int32_t i = 1; i <= target->m_sccFiles.GetCount(); ++i) {
            SCCFileRecord* file = target->m_sccFiles.GetFile(i);
            if (file == nullptr) return fail("an SCC file record was invalid.");
            // A link the target already had may have taken over the merged
            // link's check-in date and list text: its row gets them too.
            if (const char* reason = move(m_sccFile, file->m_recordId, "SCC file", "an",
                                          [&] { return m_sccFile.WriteRecordFields(file, targetId); }))
                return fail(reason);
        }
        for (int32_t i = 1; i <= target->m_events.GetCount(); ++i) {
            CNVEvent* event = target->m_events.GetEvent(i);
            if (event == nullptr) return fail("a defect event record was invalid.");
            if (const char* reason = move(m_defectEvts, event->m_recordId, "defect event", "a", [&] {
                    return m_defectEvts.m_parentId.SetLong(targetId) &&
                           m_defectEvts.m_orderNum.SetLong(event->m_eventNumber);
                }))
                return fail(reason);
        }
        // The only failure in the try block that goes round fail: it rolls back directly and gives
        // FailSave no reason.
        if (!SaveNewDefectHistoryRecords(target, targetId)) {
            m_connection.RollbackTransaction();
            FinishArchiveRemovals(false);
            return false;
        }
        // Deleting comes after moving because the child deletes below go by the merged defect's
        // id. A moved row already carries target's id and survives; in the other order it would be
        // gone before move could find it. This list counts from 0, target's lists from 1.
        for (int32_t i = 0; i < mergeList->GetCount(); ++i) {
            const CMergeEntry* entry = mergeList->GetEntry(i);
            if (entry == nullptr) return fail("of an internal list error");
            if (!m_defects.DeleteRecordFromDatabase(entry->recordId))
                return fail("of an error removing a defect record");
            DeleteDefectEventRecords(entry->recordId);
            DeleteReportedByRecords(entry->recordId);
            DeleteSCCFileRecords(entry->recordId);
            DeleteDefectHistoryRecordByDefectID(entry->recordId, nullptr);
            DeleteCustomValueRecords(entry->recordId);
        }
        const bool committed = CommitTransactionWithFileFlushing();
        FinishArchiveRemovals(committed);
        return committed;
    } catch (...) {
        DbLogUnexpectedError(kLogError, "CAmbrixDatabase::MergeDefectRecords", 0, GetFolder(), nullptr);
        m_connection.RollbackTransaction();
        FinishArchiveRemovals(false);
        return false;
    }
}

// Gives each listed defect its new number and, when writeHistory is set, a history row saying so.
// The first failure ends the loop and skips both the commit and the counter. userId, labels and
// renumbered matter only for the history.
bool CAmbrixDatabase::RenumberDefectRecord(CRenumberList* renumberList, int32_t userId,
                                           CFieldDisplayNameLookupList* labels, bool writeHistory,
                                           bool renumbered) {
    const char* prefix = "Unable to renumber defect records because ";
    if (renumberList == nullptr || !BeginSave(prefix, kDatabaseNotInitialised)) return false;
    // Read once before the loop, so the history entries of one renumbering carry the same time.
    CNVDateTime now;
    now.SetNowUtc();
    int32_t highest = 0;
    bool ok = true;
    for (int32_t i = 0; i < renumberList->GetCount() && ok; ++i) {
        CRenumberEntry* entry = renumberList->GetEntry(i);
        if (entry == nullptr) {
            ok = FailSave(prefix, "of an internal list error");
            break;
        }
        bool found = false;
        if (!m_defects.SeekRecordId(m_defects.m_tagRecordId, entry->recordId, found)) {
            ok = FailSave(prefix, "of an error seeking for one of the record IDs");
            break;
        }
        if (!found) {
            ok = FailSave(prefix, "an inability to find one of the records in the database");
            break;
        }
        m_defects.SetModified();
        if (!m_defects.m_defectNum.SetLong(entry->newNumber)) {
            ok = FailSave(prefix, "of an error editting a defect record");
            break;
        }
        if (writeHistory) {
            auto history = std::make_unique<CDefectHistoryEvent>();
            history->m_userId = userId;
            history->m_date = now;
            if (renumbered) {
                // A doubled percent sign prints one, so going from 12 to 57 first gives "%DFUS_L%
                // was renumbered from #12 to #57". ReplaceTerms then works on the terms between
                // percent signs; without labels they stay in the text as they are.
                history->m_text.Format(256, "%%DFUS_L%% was renumbered from #%d to #%d", entry->oldNumber,
                                       entry->newNumber);
            } else {
                history->m_text.Format(256, "%%DFUS_L%% was assigned a %%DFLS_L%% number of #%d",
                                       entry->newNumber);
            }
            if (labels != nullptr) labels->ReplaceTerms(history->m_text);
            int32_t id = -1;
            if (!m_defLog.WriteRecordToDatabase(history.get(), &id, entry->recordId)) {
                ok = FailSave(prefix, m_defLog);
                break;
            }
            // The event now has a row of its own, so it takes that row's id and is marked
            // unchanged before the defect in memory receives it.
            history->m_recordId = id;
            history->SetChanged(false);
            history->SetDeleted(false);
            // The defect takes over the event. When the entry has no defect object, the unique_ptr
            // frees the event at the end of this block.
            if (entry->defect != nullptr) entry->defect->AddHistoryEvent(history.release());
        }
        // New numbers 12, 57 and 30 leave 57 here, so the counter is given 58. An empty list
        // leaves 0 and gives 1.
        if (entry->newNumber > highest) highest = entry->newNumber;
    }
    bool committed = false;
    if (ok) committed = CommitTransactionWithFileFlushing();
    // The counter moves past the new numbers even when the commit failed.
    if (ok) m_defects.UpdateNextDefectNumber(static_cast<uint32_t>(highest) + 1, false);
    return committed;
}
