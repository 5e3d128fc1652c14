// Report definitions, auto-assignment rules and field relationships in the project database.
#include <memory>
#include <string>
#include <type_traits>

#include "model/relational_field.h"
#include "model/report.h"
#include "model/rule.h"
#include "model/rule_manager.h"
#include "server/db/db_log.h"
#include "server/db/project/project_database.h"
#include "server/db/project/walk_rows.h"

// ---------------------------------------------------------------- reports

CCbDbTblReport* CAmbrixDatabase::GetReportTable(int32_t reportType) {
    // The returned pointer refers to a table member of this object, so callers must not free it.
    // They must check for null, the answer for a type outside the four cases.
    switch (reportType) {
        case kReportTypeDetail: return &m_rpDetl;
        case kReportTypeDistribution: return &m_rpDist;
        case kReportTypeList: return &m_rpList;
        case kReportTypeTrend: return &m_rpTrend;
        default: return nullptr;
    }
}

// Returns the report's record id once the transaction has committed, or -1 on failure. The checks
// on the database, the report and its type come before BeginSave, so their early returns leave no
// transaction open.
int32_t CAmbrixDatabase::SaveReportRecord(CReport* report) {
    const char* prefix = "Unable to save report record because ";
    if (!m_initialized) {
        LogDatabaseError(kLogError, prefix, "Database is not initialized.", 0);
        return -1;
    }
    // A null report also yields a null table, so it ends in the same "unknown report type" branch
    // instead of being dereferenced.
    CCbDbTblReport* table = report ? GetReportTable(report->GetReportType()) : nullptr;
    if (table == nullptr) {
        LogDatabaseError(kLogError, prefix, "unknown report type.", 0);
        return -1;
    }
    if (!BeginSave(prefix, "Database is not initialized.")) return -1;
    int32_t id = report->m_recordId;
    // An id of -1 marks a report that has never been stored. Its id comes from m_rpIds, shared by
    // the four report tables, and the row is then inserted in the type's own table under that id.
    // If m_rpIds hands out 12 for a new trend report, row 12 goes into m_rpTrend and m_recordId
    // becomes 12, so the next save takes the other branch and rewrites that row.
    if (id == -1) {
        if (!m_rpIds.WriteRecordToDatabase(report, &id, 0)) {
            FailSave(prefix, m_rpIds);
            return -1;
        }
        if (!table->InsertRecordInDatabase(report, id, 0)) {
            FailSave(prefix, *table);
            return -1;
        }
        report->m_recordId = id;
    } else if (!table->WriteRecordToDatabase(report, nullptr, 0)) {
        FailSave(prefix, *table);
        return -1;
    }
    report->SetChanged(false);
    report->SetDeleted(false);
    bool ok = true;
    // Charts and column formats are stored under the report's id, so the id must be settled before
    // this point. They share the transaction with the report row, and the rollback below undoes
    // that row too.
    if (auto* graphing = dynamic_cast<CGraphingReport*>(report))
        ok = m_rpChrt.SaveChartsForReport(graphing, id);
    if (auto* list = dynamic_cast<CListReport*>(report)) ok = m_rpFrmt.SaveColumnFormatsForReport(list, id);
    if (!ok) {
        m_connection.RollbackTransaction();
        return -1;
    }
    return CommitTransactionWithFileFlushing() ? id : -1;
}

// Shared reader behind the four public functions below; the read callback fills one report from
// the table's current row. A row that fails is left out and turns the result false, but the others
// are still added, so false can come with a partly filled list. The list is not emptied first, so
// new reports join those already in it.
template <class Report, class Read>
bool CAmbrixDatabase::ReadReports(CReportList* reports, CCbDbTblReport& table, const char* kind, Read read) {
    const std::string prefix =
        std::string("Unable to read the list of ") + kind + " reports from the database because ";
    if (!m_initialized) {
        LogDatabaseError(kLogError, prefix.c_str(), "Database is not initialized.", 0);
        return false;
    }
    if (reports == nullptr) return false;
    bool ok = true;
    ForEachLiveRow(table, nullptr, [&] {
        auto report = std::make_unique<Report>();
        if (!read(report.get())) {
            LogDatabaseError(kLogError, prefix.c_str(), "reading the report object failed", 0);
            ok = false;
            return true;
        }
        bool children = true;
        // The test has to be made at compile time: for a report class without charts the call
        // would not compile, as its pointer does not convert to the chart reader's parameter. The
        // column format branch works the same way.
        if constexpr (std::is_base_of_v<CGraphingReport, Report>)
            children = m_rpChrt.ReadChartsForReport(report.get());
        if constexpr (std::is_base_of_v<CListReport, Report>)
            children = m_rpFrmt.ReadColumnFormatsForReport(report.get());
        if (!children) {
            ok = false;
            return true;
        }
        // Only a report whose children were read as well gets here. After release() the list holds
        // the sole pointer; on the earlier returns the unique_ptr frees the object.
        reports->Add(report.release());
        return true;
    });
    // Both sort keys are set to the record id, replacing any sort order the list had before. This
    // also happens when some rows failed.
    reports->m_primaryField = CItemToTrackList::kSortByRecordId;
    reports->m_secondaryField = CItemToTrackList::kSortByRecordId;
    reports->m_primaryDirection = CItemToTrackList::kAscending;
    reports->m_secondaryDirection = CItemToTrackList::kAscending;
    reports->Sort();
    return ok;
}

bool CAmbrixDatabase::ReadAllDetailReportsIntoReportList(CReportList* reports) {
    return ReadReports<CDetailReport>(reports, m_rpDetl, "detail",
                                      [&](CDetailReport* r) { return m_rpDetl.ReadDetailReportRecord(r); });
}

bool CAmbrixDatabase::ReadAllDistribReportsIntoReportList(CReportList* reports) {
    return ReadReports<CDistribReport>(reports, m_rpDist, "distribution", [&](CDistribReport* r) {
        return m_rpDist.ReadDistributionReportRecord(r);
    });
}

bool CAmbrixDatabase::ReadAllListReportsIntoReportList(CReportList* reports) {
    return ReadReports<CListReport>(reports, m_rpList, "list",
                                    [&](CListReport* r) { return m_rpList.ReadListReportRecord(r); });
}

bool CAmbrixDatabase::ReadAllTrendReportsIntoReportList(CReportList* reports) {
    return ReadReports<CTrendReport>(reports, m_rpTrend, "trend",
                                     [&](CTrendReport* r) { return m_rpTrend.ReadTrendReportRecord(r); });
}

bool CAmbrixDatabase::DeleteReportRecord(int32_t reportId) {
    const char* prefix = "Unable to delete report record because ";
    if (!m_initialized) {
        LogDatabaseError(kLogError, prefix, "Database is not initialized.", 0);
        return false;
    }
    if (reportId == -1) {
        LogDatabaseError(kLogError, prefix, "record ID is invalid.", 0);
        return false;
    }
    return ChangeDurably(prefix, [&] {
        m_rpIds.DeleteRecordFromDatabase(reportId);
        m_rpChrt.DeleteChartsForReportFromDatabase(reportId);
        m_rpFrmt.DeleteColumnFormatsForReportFromDatabase(reportId);
        // The caller gives only an id, not a type, so the row is looked for in all four tables.
        // Ids are drawn from the shared m_rpIds, so the number belongs to one report and a miss in
        // the other tables is expected. The casts give the braced list a single element type.
        for (CCbDbTblReport* table :
             {static_cast<CCbDbTblReport*>(&m_rpDetl), static_cast<CCbDbTblReport*>(&m_rpDist),
              static_cast<CCbDbTblReport*>(&m_rpList), static_cast<CCbDbTblReport*>(&m_rpTrend)})
            table->DeleteRecordFromDatabase(reportId);
        return true;
    });
}

// ---------------------------------------------------------------- auto-assignment rules

bool CAmbrixDatabase::ReadAutoAssignRules(CAutoAssignRulesManager& manager) {
    const char* prefix = "Unable to read the auto assignment rules because ";
    if (!m_initialized) {
        LogDatabaseError(kLogError, prefix, kDatabaseNotInitialised, 0);
        return false;
    }
    // Rules are gathered first and their actions read afterwards, so the walk over m_aasgnRule is
    // finished before the action lookups start. The vector owns each rule until the manager takes
    // it.
    std::vector<std::unique_ptr<CAutoAssignRule>> rules;
    bool ok = true;
    ForEachLiveRow(m_aasgnRule, nullptr, [&] {
        auto rule = std::make_unique<CAutoAssignRule>();
        if (!m_aasgnRule.ReadAutoAssignRule(rule.get())) {
            LogDatabaseError(kLogError, prefix, "Reading the auto assignment rule object failed. ", 0);
            ok = false;
            return true;
        }
        rules.push_back(std::move(rule));
        return true;
    });
    for (auto& rule : rules) {
        // Actions must be loaded before AddRule, because a rule of order 0 is copied and the copy
        // would otherwise lack them. A rule whose actions fail is skipped and freed with the
        // vector.
        if (!ReadRuleActionsFor(rule.get(), kAutoAssignRuleTableCode, rule->m_recordId)) {
            LogDatabaseError(kLogError, prefix, "reading the auto assignment actions failed.", 0);
            ok = false;
            continue;
        }
        // A rule of order 0 is copied into its list's default rule; the manager keeps the others.
        if (manager.AddRule(rule.get()) && rule->m_order != 0) rule.release();
    }
    return ok;
}

// Opens no transaction itself; SaveSystemAutoAssignRulesManager begins one around its calls. The
// rule must not be null.
bool CAmbrixDatabase::SaveAutoAssignRule(CAutoAssignRule* rule) {
    const char* prefix = "Unable to save auto assignment rule because ";
    if (rule->IsDeleted()) {
        // Deleting a rule takes its actions along: each is flagged here so that SaveRuleActions
        // sees it as deleted. Items are numbered from 1.
        for (int32_t a = 1; a <= rule->m_actions.GetCount(); ++a)
            if (CItemWithDBRecordId* action = rule->m_actions.GetItem(a)) action->SetDeleted(true);
        // A rule with id -1 has no row, so there is nothing to delete in the rule table.
        if (rule->m_recordId != -1 && !m_aasgnRule.DeleteRecordFromDatabase(rule->m_recordId)) {
            LogDatabaseError(kLogError, prefix, ErrorOf(m_aasgnRule), 0);
            return false;
        }
        SaveRuleActions(rule, kAutoAssignRuleTableCode, rule->m_recordId);
        return true;
    }
    int32_t id = -1;
    if (!m_aasgnRule.WriteRecordToDatabase(rule, &id, 0)) {
        LogDatabaseError(kLogError, prefix, ErrorOf(m_aasgnRule), 0);
        return false;
    }
    // The actions are linked to the rule by table code and id, so the rule row has to be written
    // first to obtain that id.
    SaveRuleActions(rule, kAutoAssignRuleTableCode, id);
    return true;
}

bool CAmbrixDatabase::SaveSystemAutoAssignRulesManager(CAutoAssignRulesManager& manager) {
    const char* prefix = "Unable to save auto assignment rule because ";
    if (!BeginSave(prefix, kDatabaseNotInitialised)) return false;
    try {
        for (int32_t g = 1; g <= manager.GetRuleListCount(); ++g) {
            CAutoAssignRuleList* list = manager.GetAutoAssignList(g);
            if (list == nullptr) {
                LogDatabaseError(kLogError, prefix, "an invalid object was encountered in the list.", 0);
                break;
            }
            bool invalid = false;
            for (int32_t r = 1; r <= list->GetCount(); ++r) {
                // The cast gives null both for an empty slot and for a rule of another class.
                auto* rule = dynamic_cast<CAutoAssignRule*>(list->GetRule(r));
                if (rule == nullptr) {
                    LogDatabaseError(kLogError, prefix, "an invalid object was encountered in the list.", 0);
                    invalid = true;
                    break;
                }
                SaveAutoAssignRule(rule);
            }
            if (invalid) break;
            // The default rule is a separate member of the list, so it gets its own save after the
            // numbered rules. ReadAutoAssignRules fills it again from the rule of order 0.
            SaveAutoAssignRule(&list->m_defaultRule);
        }
        return CommitTransactionWithFileFlushing();
    } catch (...) {
        DbLogUnexpectedError(kLogError, "CAmbrixDatabase::SaveSystemAutoAssignRulesManager", 0, GetFolder(),
                             nullptr);
        // An exception must not leave the transaction open, so it is rolled back here and reported
        // as false.
        m_connection.RollbackTransaction();
        return false;
    }
}

// ---------------------------------------------------------------- field relationships

bool CAmbrixDatabase::SaveFieldRelationshipList(CRelationalFieldRecordList* relationships) {
    const char* prefix = "Unable to save field relationship definitions because ";
    // The null test comes first, so a missing list returns false without starting a transaction.
    if (relationships == nullptr || !BeginSave(prefix, "Database is not initialized.")) return false;
    for (int32_t i = 1; i <= relationships->GetCount(); ++i) {
        CRelationalFieldRecord* relationship = relationships->GetRecord(i);
        if (relationship == nullptr) continue;
        if (relationship->IsDeleted()) {
            // A deleted entry with id -1 was never stored and needs no database work. Deleted
            // entries stay in the list; only their rows go.
            if (relationship->m_recordId != -1 &&
                !m_fieldRel.DeleteRecordFromDatabase(relationship->m_recordId))
                return FailSave(prefix, m_fieldRel);
            continue;
        }
        int32_t id = -1;
        if (!m_fieldRel.WriteRecordToDatabase(relationship, &id, 0)) return FailSave(prefix, m_fieldRel);
        // Keeping the id in the object lets a later deletion find the row.
        relationship->m_recordId = id;
    }
    return CommitTransactionWithFileFlushing();
}

bool CAmbrixDatabase::ReadFieldRelationshipsIntoList(CRelationalFieldRecordList* relationships) {
    const char* prefix = "Unable to read the list of field relationships from the database because ";
    if (!m_initialized) {
        LogDatabaseError(kLogError, prefix, "Database is not initialized.", 0);
        return false;
    }
    if (relationships == nullptr) return false;
    // The list is replaced, not extended, and only after the checks above, so a call refused by
    // them leaves its contents untouched.
    relationships->DeleteAllItems();
    PresizeRecordList(&m_fieldRel, relationships, 0, 10);
    bool ok = true;
    ForEachLiveRow(m_fieldRel, nullptr, [&] {
        auto relationship = std::make_unique<CRelationalFieldRecord>();
        if (!m_fieldRel.ReadRelationship(relationship.get())) {
            LogDatabaseError(kLogError, prefix, "reading the field relationship object failed", 0);
            ok = false;
            return true;
        }
        // Ownership passes to the list only if AddRecord accepts the object; otherwise the
        // unique_ptr still frees it.
        if (relationships->AddRecord(relationship.get())) relationship.release();
        return true;
    });
    return ok;
}
