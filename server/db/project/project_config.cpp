// Filters, notification rules and their actions, e-mail templates and field
// definitions in the project database.
#include <memory>
#include <string>

#include "model/email_template.h"
#include "model/field_definition.h"
#include "model/field_item_name.h"
#include "model/filter.h"
#include "model/filter_list.h"
#include "model/report.h"
#include "model/rule.h"
#include "model/rule_manager.h"
#include "server/db/db_log.h"
#include "server/db/project/project_database.h"
#include "server/db/project/walk_rows.h"

namespace {

// Actions of this target kind carry their user ids as a list in memory and as text in the table:
// parsed when read, formatted again before each write.
constexpr int32_t kTargetUsers = 5;

void SortByRecordId(CItemToTrackList* list) {
    list->m_primaryField = CItemToTrackList::kSortByRecordId;
    list->m_secondaryField = CItemToTrackList::kSortByRecordId;
    list->m_primaryDirection = CItemToTrackList::kAscending;
    list->m_secondaryDirection = CItemToTrackList::kAscending;
    list->Sort();
}

}  // namespace

// ---------------------------------------------------------------- filters

int32_t CAmbrixDatabase::SaveFilterRecord(CFilter* filter) {
    // Writes the filter row first and its display lines second, inside one save. The answer is the
    // record id only when the commit succeeds; a null filter, an uninitialised database, a failed
    // write or a failed commit all give -1.
    const char* prefix = "Unable to save ticket record because ";
    if (filter == nullptr || !BeginSave(prefix, "CNorvaneDatabase is not initialized.")) return -1;
    int32_t id = -1;
    if (!m_filter.WriteRecordToDatabase(filter, &id, 0)) {
        FailSave(prefix, m_filter);
        return -1;
    }
    // WriteFilterDisplayLines gets nothing but the filter, so the id has to be in the object
    // before the call.
    filter->m_recordId = id;
    if (!m_filtDisp.WriteFilterDisplayLines(filter)) {
        FailSave(prefix, m_filtDisp);
        return -1;
    }
    filter->SetChanged(false);
    filter->SetDeleted(false);
    return CommitTransactionWithFileFlushing() ? id : -1;
}

// Fills an empty list with the stored filters, each with its display lines. A filter that cannot
// be read is skipped with a warning and does not affect the result, while a failure to create the
// object makes it false; the walk goes on in both cases.
bool CAmbrixDatabase::ReadAllFiltersIntoFilterList(CFilterList* filters) {
    const char* prefix = "Unable to read the list of filters from the database because ";
    if (!m_initialized) {
        LogDatabaseError(kLogError, prefix, "CNorvaneDatabase is not initialized.", 0);
        return false;
    }
    if (filters == nullptr || filters->GetCount() != 0) {
        LogDatabaseError(kLogError, prefix, "the specified list is not empty.", 0);
        return false;
    }
    PresizeRecordList(&m_filter, filters, 20, 10);
    filters->m_primaryField = CItemToTrackList::kSortByRecordId;
    filters->m_secondaryField = CItemToTrackList::kSortByRecordId;
    bool ok = true;
    ForEachLiveRow(m_filter, nullptr, [&] {
        std::unique_ptr<CFilter> filter(dynamic_cast<CFilter*>(filters->CreateItem()));
        if (!filter) {
            LogDatabaseError(kLogError, prefix, "creating a filter object failed.", 0);
            ok = false;
            return true;
        }
        if (!m_filter.ReadFilter(filter.get()) || !m_filtDisp.ReadFilterDisplayLines(filter.get())) {
            // One damaged filter does not keep the project closed: it is set
            // aside (left in the tables as it is, offered to nobody), named.
            const std::string text = "The filter \"" + std::string(filter->m_name.GetCString()) +
                                     "\" (record id " + std::to_string(filter->m_recordId) +
                                     ") could not be read and was set aside: the project opens without it.";
            LogDatabaseMessage(kLogWarning, text.c_str(), 0);
            return true;
        }
        filters->Add(filter.release());
        return true;
    });
    SortByRecordId(filters);
    return ok;
}

bool CAmbrixDatabase::DeleteFilterRecord(int32_t filterId) {
    // The filter and the rules that named it change together.
    return ChangeDurably("Unable to delete filter record because ", [&] {
        // The qualified call reaches the inherited delete; without the qualifier this method would
        // call itself. The rules are touched only once the filter itself is gone.
        if (!CNorvaneDatabase::DeleteFilterRecord(filterId)) return false;
        ReplaceRuleFilter(filterId, -1);
        return true;
    });
}

// Two rule tables store a filter id, so both are walked in full. With filterId 14 and newValue -1,
// a rule on 14 ends with -1 and the others stay as they are.
void CAmbrixDatabase::ReplaceRuleFilter(int32_t filterId, int32_t newValue) {
    ForEachLiveRow(m_aasgnRule, nullptr, [&] {
        if (m_aasgnRule.m_filterId.GetLong() == filterId) m_aasgnRule.m_filterId.SetLong(newValue);
        return true;
    });
    ForEachLiveRow(m_ntfyRule, nullptr, [&] {
        if (m_ntfyRule.m_filterId.GetLong() == filterId) m_ntfyRule.m_filterId.SetLong(newValue);
        return true;
    });
}

// ---------------------------------------------------------------- rules

bool CAmbrixDatabase::ReadRuleActionsFor(CFilterRule* rule, int32_t ownerTableCode, int32_t ruleId) {
    const char* prefix = "Unable to read rule actions because ";
    if (!m_initialized || rule == nullptr) {
        LogDatabaseError(kLogError, prefix, kDatabaseNotInitialised, 0);
        return false;
    }
    bool ok = true;
    // Two results are kept apart: walked tells whether the key could be sought, ok whether the
    // rows met could be read. A row that fails ends the walk, and actions added before it stay in
    // the rule.
    bool walked = ForEachRowWithKey(m_ruleActn, m_ruleActn.m_tagRuleRecId, ruleId, [&] {
        auto action = std::make_unique<CRuleAction>();
        if (!m_ruleActn.ReadRuleActionRecord(action.get())) {
            LogDatabaseError(kLogError, prefix, "reading a rule action failed.", 0);
            ok = false;
            return false;
        }
        // The key holds just the rule id, and rules from another table may have the same number.
        // If rule 5 exists in two rule tables, the walk meets the actions of both and keeps those
        // with the wanted owner code.
        if (action->m_ownerTableCode != ownerTableCode) return true;
        if (action->m_targetKind == kTargetUsers) {
            action->m_userIds.RemoveItems(action->m_userIds.GetCount(), 1);
            action->m_userIds.ParseList(action->m_text);
        }
        rule->m_actions.AddItem(action.release());
        return true;
    });
    if (!walked) {
        LogDatabaseError(kLogError, prefix, "unable to seek on rule actions table.", 0);
        return false;
    }
    return ok;
}

// Loads the rules of one owner in two steps. If any rule row fails to read, nothing reaches the
// manager and the result is false. If only a rule's actions fail, that rule is dropped with a
// warning and the others still load.
bool CAmbrixDatabase::ReadNotifyRulesManagerFor(CNotifyRulesManager& manager, int32_t ownerId) {
    const char* prefix = "Unable to read notification rules because ";
    if (!m_initialized) {
        LogDatabaseError(kLogError, prefix, kDatabaseNotInitialised, 0);
        return false;
    }
    // The rules are collected before their actions are read, which move the action table only.
    std::vector<std::unique_ptr<CNotifyRule>> rules;
    bool ok = true;
    bool walked = ForEachRowWithKey(m_ntfyRule, m_ntfyRule.m_tagOwnerId, ownerId, [&] {
        auto rule = std::make_unique<CNotifyRule>();
        int32_t owner = 0;
        if (!m_ntfyRule.ReadNotifyRuleRecord(rule.get(), owner)) {
            LogDatabaseError(kLogError, prefix, "reading a notification object failed.", 0);
            ok = false;
            return false;
        }
        rules.push_back(std::move(rule));
        return true;
    });
    if (!walked) {
        LogDatabaseError(kLogError, prefix, "unable to seek on notification rules table.", 0);
        return false;
    }
    if (!ok) return false;
    for (auto& rule : rules) {
        if (!ReadRuleActionsFor(rule.get(), kNotifyRuleTableCode, rule->m_recordId)) {
            LogDatabaseMessage(kLogWarning, "Reading a notification rule's actions failed", 0);
            continue;
        }
        // Ownership passes only when AddRule accepts the rule; a refused one is freed with the
        // vector.
        if (manager.AddRule(rule.get())) rule.release();
    }
    manager.m_ownerId = ownerId;
    return true;
}

// Brings the stored actions of one rule in line with the object list. Deleted actions lose their
// row, the others are stamped with owner code and rule id and written. The owning rule must
// already have its record id, and the first failure ends the loop.
bool CAmbrixDatabase::SaveRuleActions(CFilterRule* rule, int32_t ownerTableCode, int32_t ruleId) {
    const char* prefix = "Unable to save a rule's action because ";
    for (int32_t i = 1; i <= rule->m_actions.GetCount(); ++i) {
        auto* action = dynamic_cast<CRuleAction*>(rule->m_actions.GetItem(i));
        if (action == nullptr) {
            LogDatabaseError(kLogError, prefix, "an invalid object was encountered in the list.", 0);
            return false;
        }
        if (action->IsDeleted()) {
            if (action->m_recordId != -1 && !m_ruleActn.DeleteRecordFromDatabase(action->m_recordId)) {
                LogDatabaseError(kLogError, prefix, ErrorOf(m_ruleActn), 0);
                return false;
            }
            continue;
        }
        action->m_ownerTableCode = ownerTableCode;
        action->m_ownerRuleId = ruleId;
        if (action->m_targetKind == kTargetUsers) {
            // Rebuilds the text that ReadRuleActionsFor parses, because changes to the id list
            // would otherwise not show in it.
            action->m_text.Empty();
            action->m_userIds.FormatList(action->m_text);
        }
        int32_t id = -1;
        if (!m_ruleActn.WriteRecordToDatabase(action, &id, ruleId)) {
            LogDatabaseError(kLogError, prefix, ErrorOf(m_ruleActn), 0);
            return false;
        }
        action->m_recordId = id;
    }
    return true;
}

// Saves the rules of each list in the manager together with their actions. It opens no transaction
// itself, so a caller that wants all or nothing has to wrap it, as SaveSystemNotifyRulesManager
// does.
bool CAmbrixDatabase::SaveNotifyRulesManager(CNotifyRulesManager& manager) {
    const char* prefix = "Unable to save notification rules because ";
    for (int32_t g = 1; g <= manager.GetRuleListCount(); ++g) {
        CFilterRuleList* list = manager.GetRuleList(g);
        if (list == nullptr) {
            LogDatabaseError(kLogError, prefix, "an invalid object was encountered in the list.", 0);
            return false;
        }
        for (int32_t r = 1; r <= list->GetCount(); ++r) {
            auto* rule = dynamic_cast<CNotifyRule*>(list->GetRule(r));
            if (rule == nullptr) {
                LogDatabaseError(kLogError, prefix, "an invalid object was encountered in the list.", 0);
                return false;
            }
            if (rule->IsDeleted()) {
                // With the rule goes everything below it: marking its actions deleted makes
                // SaveRuleActions remove their rows where it would otherwise write them again.
                for (int32_t a = 1; a <= rule->m_actions.GetCount(); ++a)
                    if (CItemWithDBRecordId* action = rule->m_actions.GetItem(a)) action->SetDeleted(true);
                if (rule->m_recordId != -1 && !m_ntfyRule.DeleteRecordFromDatabase(rule->m_recordId)) {
                    LogDatabaseError(kLogError, prefix, ErrorOf(m_ntfyRule), 0);
                    return false;
                }
            } else {
                int32_t id = -1;
                if (!m_ntfyRule.WriteRecordToDatabase(rule, &id, manager.m_ownerId)) {
                    LogDatabaseError(kLogError, prefix, ErrorOf(m_ntfyRule), 0);
                    return false;
                }
                rule->m_recordId = id;
            }
            SaveRuleActions(rule, kNotifyRuleTableCode, rule->m_recordId);
        }
    }
    return true;
}

bool CAmbrixDatabase::SaveSystemNotifyRulesManager(CNotifyRulesManager& manager) {
    const char* prefix = "Unable to save notification rules because ";
    if (!BeginSave(prefix, kDatabaseNotInitialised)) return false;
    if (SaveNotifyRulesManager(manager)) return CommitTransactionWithFileFlushing();
    DbLogUnexpectedError(kLogError, "CAmbrixDatabase::SaveSystemNotifyRulesManager", 0, GetFolder(), nullptr);
    m_connection.RollbackTransaction();
    return false;
}

// Removes the actions of one rule. The owner code is compared here for the same reason as on
// reading: actions of another rule table can share the key.
bool CAmbrixDatabase::DeleteRuleActions(int32_t ruleId, int32_t ownerTableCode) {
    return ForEachRowWithKey(m_ruleActn, m_ruleActn.m_tagRuleRecId, ruleId, [&] {
        if (m_ruleActn.m_ownrTblId.GetLong() == ownerTableCode) DeleteCurrentRow(m_ruleActn);
        return true;
    });
}

bool CAmbrixDatabase::DeleteNotifyRulesOfOwner(int32_t ownerId) {
    std::vector<int32_t> rules;
    bool ok = ForEachRowWithKey(m_ntfyRule, m_ntfyRule.m_tagOwnerId, ownerId, [&] {
        // The id is taken before the row goes, as it is needed afterwards to find the actions.
        rules.push_back(m_ntfyRule.m_idRecord.GetLong());
        DeleteCurrentRow(m_ntfyRule);
        return true;
    });
    for (int32_t rule : rules) DeleteRuleActions(rule, kNotifyRuleTableCode);
    return ok;
}

// ---------------------------------------------------------------- e-mail templates

bool CAmbrixDatabase::SaveEmailTemplates(CEmailTemplateBaseList* templates, CAdvDynamicArray* deletedIds) {
    // Writes the live templates and deletes the marked ones in one save. A failure does not end
    // the loop; each one is logged, and the whole save is rolled back at the end.
    const char* prefix = "Unable to save email templates because ";
    if (!m_initialized) {
        LogDatabaseError(kLogError, prefix, "Database is not initialized.", 0);
        return false;
    }
    if (templates == nullptr || !BeginSave(prefix, "Database is not initialized.")) return false;
    bool ok = true;
    // The header has no increment because removing an item pulls the next one into its place. With
    // three items and the second deleted, the third becomes number 2 and is met by the same i.
    // Paths that keep the item step on themselves.
    for (int32_t i = 1; i <= templates->GetCount();) {
        CItemWithDBRecordId* item = templates->GetItem(i);
        if (item == nullptr) {
            ++i;
            continue;
        }
        if (!item->IsDeleted()) {
            int32_t id = -1;
            if (!m_emailTmp.WriteRecordToDatabase(item, &id, 0)) {
                LogDatabaseError(kLogError, prefix, ErrorOf(m_emailTmp), 0);
                ok = false;
            } else {
                item->m_recordId = id;
            }
            ++i;
            continue;
        }
        if (!DeleteEmailTemplate(item->m_recordId)) {
            LogDatabaseError(kLogError, prefix, ErrorOf(m_emailTmp), 0);
            ok = false;
            ++i;
            continue;
        }
        if (deletedIds != nullptr) deletedIds->AppendValue(item->m_recordId);
        templates->RemoveItems(1, i);
        delete item;
    }
    if (!ok) {
        m_connection.RollbackTransaction();
        return false;
    }
    return CommitTransactionWithFileFlushing();
}

// Appends to the given list without emptying it first. An unreadable template is logged, freed and
// skipped; the rest are still read, but the result is false.
bool CAmbrixDatabase::ReadEmailTemplates(CEmailTemplateBaseList* templates) {
    const char* prefix = "Unable to read email templates from the database because ";
    if (!m_initialized) {
        LogDatabaseError(kLogError, prefix, "Database is not initialized.", 0);
        return false;
    }
    if (templates == nullptr) return false;
    bool ok = true;
    ForEachLiveRow(m_emailTmp, nullptr, [&] {
        auto* item = new CEmailTemplate();
        if (!m_emailTmp.ReadEmailTemplate(item)) {
            LogDatabaseError(kLogError, prefix, ErrorOf(m_emailTmp), 0);
            delete item;
            ok = false;
            return true;
        }
        templates->AddItem(item);
        return true;
    });
    return ok;
}

bool CAmbrixDatabase::DeleteEmailTemplate(int32_t templateId) {
    return ChangeDurably("Unable to delete the email template because", [&] {
        // After the inherited delete, notification rules and options that named the template get
        // -1, so neither keeps pointing at the removed row.
        if (!CNorvaneDatabase::DeleteEmailTemplate(templateId)) return false;
        ReplaceRuleEmailTemplate(templateId, -1);
        ReplaceTemplateOptions(templateId, -1);
        return true;
    });
}

void CAmbrixDatabase::ReplaceRuleEmailTemplate(int32_t templateId, int32_t newValue) {
    ForEachLiveRow(m_ntfyRule, nullptr, [&] {
        if (m_ntfyRule.m_emailId.GetLong() == templateId) m_ntfyRule.m_emailId.SetLong(newValue);
        return true;
    });
}

void CAmbrixDatabase::ReplaceTemplateOptions(int32_t templateId, int32_t newValue) {
    // Separate tests, not a chain, because one template can serve several purposes at once and
    // every matching option has to change.
    if (m_options.GetMailImportAckTemplate() == templateId) m_options.SetMailImportAckTemplate(newValue);
    if (m_options.GetPardellAckTemplate() == templateId) m_options.SetPardellAckTemplate(newValue);
    if (m_options.GetCloseNotifyTemplate() == templateId) m_options.SetCloseNotifyTemplate(newValue);
    if (m_options.GetChangeNotifyTemplate() == templateId) m_options.SetChangeNotifyTemplate(newValue);
    if (m_options.GetFennickAckTemplate() == templateId) m_options.SetFennickAckTemplate(newValue);
}

// ---------------------------------------------------------------- field definitions

bool CAmbrixDatabase::ReadFieldDefinitionList(CAXFieldDefinitionList* definitions) {
    // Needs two walks: the definitions are read first so that each value item can then find its
    // owner. Existing contents of the list are discarded. An unreadable row is skipped and turns
    // the result false, while the remaining rows are still read.
    const char* prefix = "Unable to Read the Field Definitions because ";
    if (!m_initialized) {
        LogDatabaseError(kLogError, prefix, "Database is not initialized.", 0);
        return false;
    }
    if (definitions == nullptr) return false;
    definitions->DeleteAllItems();
    PresizeRecordList(&m_fldDfntn, definitions, 10, 0);
    bool ok = true;
    ForEachLiveRow(m_fldDfntn, nullptr, [&] {
        auto definition = std::make_unique<CAXFieldDefinition>();
        if (!m_fldDfntn.ReadFieldDefinition(definition.get())) {
            LogDatabaseError(kLogError, prefix, "reading the field definition object failed.", 0);
            ok = false;
            return true;
        }
        definitions->AddItem(definition.release());
        return true;
    });
    // Checked up front because a null tag is also what the unordered walks pass; the items would
    // come in without their order and nobody would notice.
    if (m_fldCustm.m_tagOrder == nullptr) {
        LogDatabaseError(kLogError, prefix, "sorting by order failed.", 0);
        return false;
    }
    const int32_t defectKind = AXFourCC("dfct");
    ForEachLiveRow(m_fldCustm, m_fldCustm.m_tagOrder, [&] {
        CAXFieldDefinition* owner = definitions->FindByKindAndRecordId(
            defectKind, static_cast<int16_t>(m_fldCustm.m_idCustRec.GetLong()));
        // Items whose field is gone, is not custom or is no popup are ignored without affecting
        // the result.
        if (owner == nullptr || !owner->IsCustomField() || owner->m_FieldType != kFieldTypePopup) return true;
        auto item = std::make_unique<CFieldItemName>();
        if (!m_fldCustm.ReadCustomFieldItem(item.get())) {
            LogDatabaseError(kLogError, prefix, "reading the custom field item object failed", 0);
            ok = false;
            return true;
        }
        owner->AddValue(item.release());
        return true;
    });
    for (int32_t i = 1; i <= definitions->GetCount(); ++i) {
        CAXFieldDefinition* definition = definitions->GetDefinition(i);
        if (definition != nullptr && definition->m_valueList != nullptr) definition->m_valueList->Sort();
    }
    return ok;
}

bool CAmbrixDatabase::SaveCustomFieldItemNameRecord(CFieldItemName* item, int32_t definitionId) {
    const char* prefix = "Unable to save custom field item name record because ";
    if (item == nullptr || !BeginSave(prefix, "Database is not initialized.")) return false;
    int32_t id = -1;
    if (!m_fldCustm.WriteRecordToDatabase(item, &id, definitionId)) return FailSave(prefix, m_fldCustm);
    item->m_recordId = id;
    return CommitTransactionWithFileFlushing();
}

bool CAmbrixDatabase::DeleteUnusedFieldItemRecord(int32_t listKind, int32_t itemId) {
    const char* prefix = "Unable to delete field item name record because ";
    // Kind 0 means the value items of custom fields; other kinds are looked up as a list with its
    // own table. A kind without a table is refused, as are ids below 1. Whether the item is still
    // in use is not examined here, so the caller has to know.
    CCbDbTblGeneric* table =
        listKind == 0 ? static_cast<CCbDbTblGeneric*>(&m_fldCustm) : GetFieldItemTable(listKind);
    if (table == nullptr || itemId <= 0) {
        LogDatabaseError(kLogError, prefix, "the list or the record ID is invalid.", 0);
        return false;
    }
    return ChangeDurably(prefix, [&] {
        if (table->DeleteRecordFromDatabase(itemId)) return true;
        LogDatabaseError(kLogError, prefix, ErrorOf(*table), 0);
        return false;
    });
}

// Removes the definition and then what hangs on it: value items, stored values, field relations
// and report columns. No transaction is opened here, so the caller has to provide one if the steps
// are to hold together. An id of -1 was never stored and succeeds at once.
bool CAmbrixDatabase::DeleteCustomField(int32_t recordKind, int32_t definitionId,
                                        int32_t fieldNumberAndOwner) {
    if (definitionId == -1) return true;
    const char* prefix = "Unable to save custom field definitions because ";
    if (!m_fldDfntn.DeleteRecordFromDatabase(definitionId)) {
        LogDatabaseError(kLogError, prefix, ErrorOf(m_fldDfntn), 0);
        return false;
    }
    ForEachLiveRow(m_fldCustm, nullptr, [&] {
        if (static_cast<int16_t>(m_fldCustm.m_idCustRec.GetLong()) == definitionId)
            DeleteCurrentRow(m_fldCustm);
        return true;
    });
    // The upper 16 bits are non-zero for a field that belongs to an event, the lower 16 hold the
    // field number. 0x00030012 is field 18 of owner 3 and uses the event value table; 0x00000012
    // has no owner and uses m_custmVal.
    CbDbTblCustomFieldValueBase* values =
        (fieldNumberAndOwner >> 16) != 0 ? GetCustomDefectEventFieldsTable(recordKind) : &m_custmVal;
    ForEachLiveRow(*values, nullptr, [&] {
        if (values->m_idCustRec.GetLong() == definitionId) DeleteCurrentRow(*values);
        return true;
    });
    // Relations are stored by plain field number, so the owner half is masked off. Event fields
    // are kept out, because field 18 of an event would otherwise take the relations of the
    // defect's own field 18 with it.
    if (recordKind == AXFourCC("dfct") && (fieldNumberAndOwner >> 16) == 0) {
        const int32_t field = fieldNumberAndOwner & 0xFFFF;
        ForEachLiveRow(m_fieldRel, nullptr, [&] {
            if (m_fieldRel.m_idParent.GetLong() == field || m_fieldRel.m_idChild.GetLong() == field)
                DeleteCurrentRow(m_fieldRel);
            return true;
        });
    }
    // Defect list reports drop the field from their columns.
    std::vector<int32_t> reports;
    // The ids are gathered first because the loop below seeks in and writes to the same table,
    // which would disturb a walk in progress.
    ForEachLiveRow(m_rpList, nullptr, [&] {
        reports.push_back(m_rpList.m_idRecord.GetLong());
        return true;
    });
    for (int32_t reportId : reports) {
        bool found = false;
        CListReport report;
        if (!m_rpList.SeekRecordId(m_rpList.m_tagRecordId, reportId, found) || !found ||
            !m_rpList.ReadListReportRecord(&report))
            continue;
        if (report.m_recordType != kReportRecordDefect && report.m_recordType != 5) continue;
        // Positions start at 1, so 0 means the field is not a column. The search uses the full
        // value with both halves, which leaves an event's field of the same number alone.
        const int32_t index = report.m_columns.IndexOfValue(fieldNumberAndOwner);
        if (index == 0) continue;
        report.m_columns.RemoveItems(1, index);
        report.m_recordId = reportId;
        if (!m_rpList.WriteRecordToDatabase(&report, nullptr, 0)) {
            LogDatabaseError(kLogError, prefix, ErrorOf(m_rpList), 0);
            return false;
        }
    }
    return true;
}
