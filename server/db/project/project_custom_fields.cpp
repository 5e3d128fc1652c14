// Saving custom field definitions with their pop-up items, and the rewrites
// of the values and defaults that name a deleted item.
#include <map>
#include <string>
#include <vector>

#include "model/field_definition.h"
#include "model/field_item_name.h"
#include "model/relational_field.h"
#include "server/db/db_log.h"
#include "server/db/project/project_database.h"
#include "server/db/project/walk_rows.h"

namespace {

// This is compared with the whole mode, while kModeKeepNumbers is tested as a bit. A mode of 18
// therefore keeps the numbers but is not a defaults-only save.
constexpr int32_t kModeDefaultsOnly = 2;
constexpr int32_t kModeKeepNumbers = 16;

// Whatever default the new field came with is overwritten: pop-up, check box and date fields allow
// a default and start at 0, the other types get kNoDefaultChosen.
void NormaliseNewCustomFieldDefaults(CAXFieldDefinition* definition) {
    const bool choice = definition->m_FieldType == kFieldTypePopup ||
                        definition->m_FieldType == kFieldTypeCheckBox ||
                        definition->m_FieldType == kFieldTypeDate;
    definition->m_AllowDeflt = choice ? 1 : 0;
    definition->m_DefaultVal = choice ? 0 : kNoDefaultChosen;
}

// Item ids are compared with and written to value rows as text. The cast to unsigned turns -1 into
// 4294967295.
std::string Decimal(int32_t id) {
    CAXString text;
    text.AppendUInt(static_cast<uint32_t>(id));
    return text.GetCString();
}

}  // namespace

// Deletes one pop-up item and moves what refers to it to newItemId. With old id 7 and new id 12, a
// value row of this definition that holds the text "7" gets "12"; with new id 0, which
// SaveCustomFieldItemList passes when it finds no replacement, it gets "0". Rows already rewritten
// are not restored on failure, so the caller has to roll back.
bool CAmbrixDatabase::SaveCustomFieldItems(int32_t recordKind, CAXFieldDefinition* definition,
                                           int32_t oldItemId, int32_t newItemId) {
    const char* prefix = "Unable to save custom field items because ";
    const int32_t defectKind = AXFourCC("dfct");
    if (oldItemId != -1 && recordKind == defectKind && !m_fldCustm.DeleteRecordFromDatabase(oldItemId)) {
        LogDatabaseError(kLogError, prefix, ErrorOf(m_fldCustm), 0);
        return false;
    }
    // For other record kinds nothing has been deleted or rewritten by this point, and the call
    // counts as a success.
    if (recordKind != defectKind) return true;
    const std::string from = Decimal(oldItemId);
    const std::string to = Decimal(newItemId);
    CbDbTblCustomFieldValueBase& values =
        definition->m_EntityRID == 0 ? static_cast<CbDbTblCustomFieldValueBase&>(m_custmVal) : m_cstDevtVal;
    bool ok = true;
    CAXString text;
    ForEachLiveRow(values, nullptr, [&] {
        // Returning true moves the walk on to the next row. The whole text has to match, so item 1
        // does not catch a row that holds 12.
        if (values.m_idCustRec.GetLong() != definition->m_recordId ||
            from != values.m_custValue.GetString(text))
            return true;
        if (!values.m_custValue.SetString(to.c_str())) {
            LogDatabaseError(kLogError, prefix, ErrorOf(values), 0);
            ok = false;
        }
        return ok;
    });
    if (!ok) return false;
    ReplaceDefaultValue(definition->m_EntityRID, definition->m_FieldID, oldItemId, newItemId);
    return true;
}

// The first pass writes the items that stay and gives new ones their record ids; the second
// removes the deleted ones, matching replacements against ids that are by then stored. A field
// without a list succeeds with nothing to do.
bool CAmbrixDatabase::SaveCustomFieldItemList(int32_t recordKind, CAXFieldDefinition* definition,
                                              int32_t definitionId, std::vector<int32_t>* addedIds) {
    CFieldItemNameList* items = definition->m_valueList;
    if (items == nullptr) return true;
    for (int32_t i = 1; i <= items->GetCount(); ++i) {
        CFieldItemName* item = items->GetName(i);
        if (item == nullptr || item->IsDeleted()) continue;
        // This has to be read before the new id is put into the item below, since -1 is what marks
        // an unsaved item.
        const bool isNew = item->m_recordId == -1;
        int32_t id = -1;
        if (!m_fldCustm.WriteRecordToDatabase(item, &id, definitionId)) {
            LogDatabaseError(kLogError, "Unable to save custom field definitions because ",
                             ErrorOf(m_fldCustm), 0);
            return false;
        }
        item->m_recordId = id;
        if (isNew && addedIds != nullptr) addedIds->push_back(id);
    }
    for (int32_t i = 1; i <= items->GetCount(); ++i) {
        CFieldItemName* item = items->GetName(i);
        if (item == nullptr || !item->IsDeleted() || item->m_recordId == -1) continue;
        // The replacement's id is read from m_value of the edit form. For a plain item the cast
        // gives null, the search loop does not run and the replacement stays 0.
        auto* edit = dynamic_cast<CFieldItemNameEditObj*>(item);
        int32_t replacement = 0;
        for (int32_t r = 1; edit != nullptr && r <= items->GetCount(); ++r) {
            CFieldItemName* candidate = items->GetName(r);
            if (candidate != nullptr && candidate->m_recordId == edit->m_value && candidate->m_recordId != -1)
                replacement = candidate->m_recordId;
        }
        if (!SaveCustomFieldItems(recordKind, definition, item->m_recordId, replacement)) return false;
    }
    return true;
}

// Works in a fixed order: deletions, a scan for used field numbers and new items, the writes, then
// the relationships. It opens no transaction around these steps; SaveCustomFieldDefsList does, and
// rolls back on false. A null list succeeds at once, before the window count is stored.
bool CAmbrixDatabase::SaveCustomFieldDefs(int32_t recordKind, CAXFieldDefinitionList* definitions,
                                          int32_t mainWindowCount, int32_t mode, bool* relationshipsChanged) {
    const char* prefix = "Unable to save custom field definitions because ";
    if (definitions == nullptr) return true;
    if (mainWindowCount != -1) SetCustomFieldsOnMainWindow(mainWindowCount);
    const bool defaultsOnly = mode == kModeDefaultsOnly;
    if (!defaultsOnly) {
        for (int32_t i = 1; i <= definitions->GetCount(); ++i) {
            CAXFieldDefinition* definition = definitions->GetDefinition(i);
            if (definition == nullptr) {
                LogDatabaseError(kLogError, prefix, "unable to read a field definition from the list.", 0);
                return false;
            }
            // DeleteCustomField gets entity and field number packed in one integer: entity 2 and
            // field 5 give 131077. The cast to 16 bits keeps a negative field number from spilling
            // into the entity half.
            if (definition->IsDeleted() &&
                !DeleteCustomField(recordKind, definition->m_recordId,
                                   (definition->m_EntityRID << 16) |
                                       static_cast<uint16_t>(definition->m_FieldID)))
                return false;
        }
    }
    // New items of stored pop-up fields of the record itself, by field number,
    // for the relationships whose child the field is.
    std::map<int32_t, std::vector<int32_t>> added;
    // Deleted definitions count towards the highest number too, so a number freed in this save is
    // not handed out again. If the highest is kFixedFieldLimit + 3, the next new field gets
    // kFixedFieldLimit + 4.
    int32_t highest = kFixedFieldLimit;
    for (int32_t i = 1; i <= definitions->GetCount(); ++i) {
        CAXFieldDefinition* definition = definitions->GetDefinition(i);
        if (definition != nullptr && definition->m_FieldID > highest) highest = definition->m_FieldID;
        if (defaultsOnly || definition == nullptr || definition->IsDeleted() ||
            definition->m_recordId == -1 || definition->m_FieldType != kFieldTypePopup ||
            definition->m_EntityRID != 0 || definition->m_valueList == nullptr)
            continue;
        auto* editList = dynamic_cast<CFieldItemNameEditObjList*>(definition->m_valueList);
        if (editList == nullptr || editList->m_flag != 0) continue;
        for (int32_t k = 1; k <= editList->GetCount(); ++k)
            if (CFieldItemName* item = editList->GetName(k); item != nullptr && item->m_recordId == -1) {
                // Indexing creates an empty entry that marks the field; one new item is enough.
                // SaveCustomFieldItemList fills it during the write loop, once the items have
                // their ids.
                added[definition->m_FieldID];
                break;
            }
    }
    bool ok = true;
    for (int32_t i = 1; i <= definitions->GetCount(); ++i) {
        CAXFieldDefinition* definition = definitions->GetDefinition(i);
        if (definition == nullptr || definition->IsDeleted()) continue;
        int32_t flags =
            mode & (CCbDbTblFieldDefinitions::kGroupDefinition | CCbDbTblFieldDefinitions::kGroupDefaults);
        if (definition->m_recordId == -1 && !defaultsOnly) {
            if (definition->m_FieldID > kFixedFieldLimit) NormaliseNewCustomFieldDefaults(definition);
            flags |= CCbDbTblFieldDefinitions::kGroupDefaults;
            if (definition->m_EntityRID == 0 && (mode & kModeKeepNumbers) == 0)
                definition->m_FieldID = static_cast<int16_t>(++highest);
        }
        int32_t id = -1;
        // A failed write does not end the loop: the remaining definitions are still tried and
        // their errors logged, but no more item lists are saved and the result is false.
        if (!m_fldDfntn.WriteRecordToDatabase(definition, &id, flags)) {
            LogDatabaseError(kLogError, prefix, ErrorOf(m_fldDfntn), 0);
            ok = false;
            continue;
        }
        if (!defaultsOnly && ok && definition->m_FieldType == kFieldTypePopup) {
            auto entry = added.find(definition->m_FieldID);
            ok = SaveCustomFieldItemList(recordKind, definition, id,
                                         entry != added.end() ? &entry->second : nullptr);
        }
    }
    if (ok && !defaultsOnly && !added.empty()) {
        // Every new item becomes an allowed child value of each rule of the relationship whose child the field is.
        CRelationalFieldRecordList relationships;
        ReadFieldRelationshipsIntoList(&relationships);
        for (const auto& [field, ids] : added) {
            CRelationalFieldRecord* relationship = relationships.FindByChildField(field);
            if (relationship == nullptr || relationship->IsDeleted()) continue;
            for (int32_t r = 1; r <= relationship->GetRuleCount(); ++r)
                if (CParentChildRule* rule = relationship->GetRule(r))
                    for (int32_t id : ids) rule->AppendValue(id);
            if (!m_fieldRel.WriteRecordToDatabase(relationship, nullptr, 0))
                LogDatabaseError(kLogError, "Unable to save custom field definition because ",
                                 ErrorOf(m_fieldRel), 0);
        }
        if (relationshipsChanged != nullptr) *relationshipsChanged = true;
    }
    return ok;
}

// Makes the save all or nothing by running SaveCustomFieldDefs inside one transaction. The flag is
// cleared before anything can fail, so the caller does not read a stale value.
bool CAmbrixDatabase::SaveCustomFieldDefsList(int32_t recordKind, CAXFieldDefinitionList* definitions,
                                              int32_t mainWindowCount, int32_t mode,
                                              bool* relationshipsChanged) {
    const char* prefix = "Unable to save the Field Definitions because ";
    if (relationshipsChanged != nullptr) *relationshipsChanged = false;
    if (!BeginSave(prefix, "Database is not initialized.")) return false;
    if (SaveCustomFieldDefs(recordKind, definitions, mainWindowCount, mode, relationshipsChanged))
        return CommitTransactionWithFileFlushing();
    m_connection.RollbackTransaction();
    return false;
}
