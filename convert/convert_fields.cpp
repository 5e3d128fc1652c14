// The conversion of the old pop-up lists, custom field definitions, the two
// resolution lists and the field defaults into field definitions and items
// of the new database; loads the new workflow and field definitions into the
// driver and fills the item maps of the resolution values.
#include <memory>
#include <string>

#include "convert/conversion_db.h"
#include "convert/ver_independent_db.h"
#include "model/field_item_name.h"
#include "model/project_options.h"
#include "model/record_kinds.h"

namespace {

// Save modes of SaveCustomFieldDefsList.
constexpr int32_t kSaveDefaultsOnly = 2;
// Saves a resolution field's definition together with its added items.
constexpr int32_t kSaveDefinitions = 3;
// Saves the list that holds the new database's own definitions and the converted custom fields.
constexpr int32_t kSaveNewDefinitionsKeepingNumbers = 19;

// The two %ld stay in the result for the row walk to fill with the position and the total, so a
// label must not contain a percent sign.
std::string ProgressFormat(const char* label) {
    return std::string("Converting ") + label + " %ld of %ld";
}

std::string ItemReadFailure(const char* label) {
    return std::string("Converting ") + label + " item failed due to an error reading a record from the database";
}

}  // namespace

// Replaces the workflow object on each call, so pointers to states or events of the previous one
// must not be kept across it. The new object stays in place even when the read fails;
// m_workflowLoaded tells the two cases apart.
bool CVerIndependentAmbrixProDB::LoadNewWorkflow(CAmbrixDatabase& newDb) {
    m_workflow = std::make_unique<CDefectWorkflowEditObj>();
    m_workflowLoaded = newDb.ReadWorkflowDefinition(*m_workflow);
    return m_workflowLoaded;
}

// Copies one old pop-up list row by row into the list listCode of the new database. A null table
// fails without a message here; a row that cannot be read is logged, and a failed read or save
// makes the callback return false.
bool CVerIndependentAmbrixProDB::ConvertAllFieldItems(CConversionAmbrixDatabase& newDb, int32_t listCode,
                                                      CCbDbConversionTblGeneric* table, const char* label) {
    if (table == nullptr) return false;
    const std::string format = ProgressFormat(label);
    const std::string place = std::string("CVerIndependentAmbrixProDB::ConvertAllFieldItems ") + label;
    return WalkRows(table, format.c_str(), "", place.c_str(), [&] {
        CFieldItemName item;
        if (!ReadFieldItem(table, item)) {
            LogMessage(kConvError, ItemReadFailure(label).c_str());
            return false;
        }
        if (!newDb.SaveFieldItemNameRecord(&item, listCode)) return false;
        // Noted after the save succeeded, so the set holds no id of an item that failed to reach
        // the new database.
        m_convertedItems[listCode].insert(item.GetRecordId());
        return true;
    });
}

// Appends a new definition to target for each old custom field; what target already holds is left
// as it is. An unknown control type makes the result false, though the loop still finishes the
// remaining fields, so one run logs a message for each bad one.
bool CVerIndependentAmbrixProDB::ConvertCustomFieldDefinitions(CAXFieldDefinitionList& target,
                                                               const CCustomFieldDefinitionEditObjList& old) {
    bool ok = true;
    for (int32_t i = 1; i <= old.GetCount(); ++i) {
        const CCustomFieldDefinitionEditObj* source = old.GetDefinition(i);
        // An entry with record id -1 stands for no stored field and is passed over.
        if (source == nullptr || source->m_recordId == -1) continue;
        auto definition = std::make_unique<CAXFieldDefinitionEditObj>();
        const int32_t id = source->m_recordId;
        definition->m_EntityType = kRecordKindDefect;
        definition->m_EntityRID = 0;
        // The old record id is the offset from the first custom field id, so the field's new id
        // can be worked out without a lookup table.
        definition->m_FieldID = static_cast<int16_t>(id + kFirstCustomFieldId);
        definition->m_ShortName = source->m_fieldName;
        definition->m_LongName = source->m_fieldName;
        definition->m_FieldCode.Empty();
        // The number is padded to two digits: id 7 gives Z_CF07 and id 12 gives Z_CF12.
        CAXString webCode("Z_CF");
        if (id < 10) webCode += "0";
        webCode.AppendInt(id);
        definition->m_WebCode = webCode;
        definition->m_AttFlag = MakeFieldAttributes(1, 1, 0, 0);
        definition->m_Active = 1;
        definition->m_EdtReqDflt = 1;
        // Types 1 to 4 have the same numbers in both formats. For another value the type stays as
        // the constructor left it, and the caller does not save the list.
        if (source->m_controlType >= 1 && source->m_controlType <= 4) {
            definition->m_FieldType = source->m_controlType;
        } else {
            LogMessage(kConvError, "Failure converting custom field definitions");
            ok = false;
        }
        // The option codes are renumbered: 2 becomes 1, 3 becomes 2 and 5 becomes 3. Other codes,
        // 4 among them, become 0.
        switch (source->m_controlOptions) {
            case 2: definition->m_FieldOpts = 1; break;
            case 3: definition->m_FieldOpts = 2; break;
            case 5: definition->m_FieldOpts = 3; break;
            default: definition->m_FieldOpts = 0; break;
        }
        definition->m_MaxSize = source->m_maxSize;
        definition->m_Position = source->m_position;
        // A value list is made just for a pop-up field that has items. The items are cloned
        // because the originals still belong to the old definition.
        if (source->m_controlType == kFieldTypePopup && source->m_items.GetCount() > 0) {
            definition->CreateValueList();
            for (int32_t k = 1; k <= source->m_items.GetCount(); ++k)
                if (CFieldItemName* item = source->m_items.GetName(k))
                    definition->AddValue(static_cast<CFieldItemName*>(item->Clone()));
        }
        // The list takes over the definition from here.
        target.AddItem(definition.release());
    }
    return ok;
}

// For versions 2 to 5 this converts and saves the custom fields; for other versions it goes
// straight to loading the field definitions and the workflow. The steps that follow look up
// m_fieldDefinitions and m_workflow, so this one has to run before the resolution items, the field
// defaults and the assignment rules.
bool CVerIndependentAmbrixProDB::ConvertAllCustomFieldDefinitions(CConversionAmbrixDatabase& newDb) {
    try {
        if (m_custmDef == nullptr) {
            LogMessage(kConvError, "Converting custom field definitions table failed due to a NULL table pointer.");
            return false;
        }
        bool ok = true;
        if (m_version >= 2 && m_version <= 5) {
            SetConversionProgressText("Converting custom field definitions");
            // From here on the default states and events resolve.
            LoadNewWorkflow(newDb);
            CCustomFieldDefinitionEditObjList old;
            CAXDbOptions options;
            CAXFieldDefinitionList definitions;
            // The order of the chain matters: the new database's definitions are read first, the
            // converted ones are appended to them, and the save gets the joined list. The first
            // step that fails stops the chain before anything is saved.
            if (!ReadCustomFieldDefinitions(old) || !newDb.ReadAXDbOptions(options) ||
                !newDb.ReadFieldDefinitionList(&definitions) || !ConvertCustomFieldDefinitions(definitions, old) ||
                !newDb.SaveCustomFieldDefsList(kRecordKindDefect, &definitions, options.m_customFieldsOnMain,
                                               kSaveNewDefinitionsKeepingNumbers, nullptr))
                return false;
        }
        // Read back after the save, so that the driver works with the definitions as the database
        // now holds them.
        ok = newDb.ReadFieldDefinitionList(&m_fieldDefinitions) && ok;
        // Loaded a second time, after the custom fields were saved, so the driver's copy matches
        // the stored workflow.
        LoadNewWorkflow(newDb);
        return ok;
    } catch (...) {
        CatchAllLog(kConvError, "CVerIndependentAmbrixProDB::ConvertAllCustomFieldDefinitions");
        return false;
    }
}

// Adds the old resolution items to the value list of the matching new field, in two passes over
// the table. The first appends the items and saves the definition; the second pairs each old id
// with the id the saved item received and puts the pair into map.
bool CVerIndependentAmbrixProDB::ConvertResolutionItems(CConversionAmbrixDatabase& newDb,
                                                        CCbDbConversionTblGeneric* table, const char* label,
                                                        int32_t oldField, std::vector<CFieldItemMapItem>& map) {
    try {
        if (m_version < 2 || m_version > 5) return true;
        if (table == nullptr) return false;
        int32_t field = 0;
        // A field without a counterpart in the new format has nowhere to put its items; that is no
        // failure, and map gets no entries.
        if (!ConvertFieldId(oldField, field)) return true;
        const CAXFieldDefinition* definition = m_fieldDefinitions.FindPacked(kRecordKindDefect, field);
        if (definition == nullptr) return true;
        // The work is done on an editable copy, as the definition found is read-only and belongs
        // to m_fieldDefinitions.
        std::unique_ptr<CAXFieldDefinitionEditObj> edit(
            CAXFieldDefinitionEditObj::CAXFieldDefinitionEditObjFrom(*definition));
        if (edit->m_valueList == nullptr) edit->CreateValueList();
        const std::string format = ProgressFormat(label);
        bool ok = WalkRows(table, format.c_str(), "", "CVerIndependentAmbrixProDB::ConvertAllFieldItems resolution",
                           [&] {
                               auto item = std::make_unique<CFieldItemNameEditObj>();
                               if (!ReadFieldItem(table, *item)) {
                                   LogMessage(kConvError, ItemReadFailure(label).c_str());
                                   return false;
                               }
                               // Drops the old id so that the item is saved as a new one. This is
                               // why the second pass is needed to find out the new ids.
                               item->m_recordId = -1;
                               edit->AddValue(item.release());
                               return true;
                           });
        // Holds this one definition alone; the list owns it once it is added.
        CAXFieldDefinitionList list;
        list.AddItem(edit.release());
        if (!newDb.SaveCustomFieldDefsList(kRecordKindDefect, &list, -1, kSaveDefinitions, nullptr)) return ok;
        // Replaces the contents of m_fieldDefinitions, so the pointer found before the save must
        // not be used any more; the field is looked up again below.
        newDb.ReadFieldDefinitionList(&m_fieldDefinitions);
        const CAXFieldDefinition* saved = m_fieldDefinitions.FindPacked(kRecordKindDefect, field);
        if (saved == nullptr || saved->m_valueList == nullptr) return ok;
        // Old ids map to the new items by name; the first item of a name wins.
        for (bool more = table->First(); more; more = table->Next()) {
            CFieldItemName item;
            if (!ReadFieldItem(table, item)) continue;
            // If old items 4 and 9 carry the same name, both map to the first saved item of that
            // name, say 21, giving the pairs 4 to 21 and 9 to 21. An old item whose name is not
            // found gets no pair.
            for (int32_t k = 1; k <= saved->m_valueList->GetCount(); ++k) {
                const CFieldItemName* current = saved->m_valueList->GetName(k);
                if (current != nullptr && current->m_Descriptor.Compare(item.m_Descriptor, false) == 0) {
                    CFieldItemMapItem entry;
                    entry.m_oldId = item.m_recordId;
                    entry.m_newId = current->m_recordId;
                    map.push_back(entry);
                    break;
                }
            }
        }
        return ok;
    } catch (...) {
        CatchAllLog(kConvError, "CVerIndependentAmbrixProDB::ConvertAllFieldItems resolution");
        return false;
    }
}

// Carries each old default over to the definition of the matching new field, changing the
// definitions in memory; the caller saves them. Defaults of fields without a counterpart or a
// definition are skipped.
bool CVerIndependentAmbrixProDB::ConvertFieldDefaultValues(CAXFieldDefinitionList* definitions,
                                                           const CAXFieldDefaultList* defaults) {
    if (definitions == nullptr || defaults == nullptr) {
        LogMessage(kConvError, "Converting field defaults failed because a list is missing");
        return true;
    }
    // The state of an old outcome code of a verify, customer verify or fix result.
    auto stateOf = [&](int32_t position) {
        // A state missing from the workflow gives 0, the same value that an unknown outcome code
        // gets below.
        int32_t id = 0;
        return GetStateId(position, id) ? id : 0;
    };
    for (int32_t i = 1; i <= defaults->GetCount(); ++i) {
        const CAXFieldDefault* old = defaults->GetAt(i);
        if (old == nullptr) continue;
        int32_t field = 0;
        if (!ConvertFieldId(old->m_field, field)) continue;
        CAXFieldDefinition* definition = definitions->FindPacked(kRecordKindDefect, field);
        if (definition == nullptr) continue;
        int32_t value = old->m_value;
        switch (old->m_field) {
            // Resolution defaults are item ids, and the items got new ids, so
            // ConvertResolutionItems must have filled the maps before this runs.
            case kFieldFixedResolution:
            case kFieldResolution: value = ConvertFieldItemId(old->m_field, old->m_value); break;
            // Outcome codes become state ids. Code 0 gives the verify failed state and 2 the state
            // waiting for the customer, for both fields. Code 1 differs: 67 gives closed verified,
            // 72 gives closed customer verified.
            case 67:
            case 72:
                value = old->m_value == 0   ? stateOf(kDefStateOpenVerifyFailed)
                        : old->m_value == 2 ? stateOf(kDefStateNeedsCustomerVerification)
                        : old->m_value == 1 ? stateOf(old->m_field == 67 ? kDefStateClosedVerified
                                                                         : kDefStateClosedCustomerVerified)
                                            : 0;
                break;
            // The codes are ordered differently from those of 67 and 72: here 1, not 2, means that
            // the customer has to verify.
            case 85:
                value = old->m_value == 0   ? stateOf(kDefStateFixed)
                        : old->m_value == 1 ? stateOf(kDefStateNeedsCustomerVerification)
                        : old->m_value == 2 ? stateOf(kDefStateClosedFixed)
                                            : 0;
                break;
            default: break;
        }
        definition->m_DefaultVal = value;
        definition->m_AllowDeflt = old->m_allowDefault;
        definition->m_Required = old->m_required;
    }
    return true;
}

// Reads the old defaults, applies them to a freshly read definition list and saves that list.
// m_fieldDefinitions is refreshed after a successful save, so a failed save leaves it as it was.
bool CVerIndependentAmbrixProDB::ConvertAllFieldDefaults(CConversionAmbrixDatabase& newDb) {
    try {
        if (m_version < 2 || m_version > 5) return true;
        SetConversionProgressText("Converting field defaults");
        CAXFieldDefaultList defaults;
        // The standard defaults are put in first, so the old table is read into a filled list and
        // not an empty one.
        defaults.SetStandardDefaults();
        if (!ReadFieldDefaults(defaults)) {
            LogMessage(kConvError, "Converting field defaults failed due to an error reading from the database");
            return false;
        }
        CAXFieldDefinitionList definitions;
        if (!newDb.ReadFieldDefinitionList(&definitions)) return false;
        ConvertFieldDefaultValues(&definitions, &defaults);
        if (!newDb.SaveCustomFieldDefsList(kRecordKindDefect, &definitions, -1, kSaveDefaultsOnly, nullptr)) {
            LogMessage(kConvError, "Converting field defaults failed due to an error writing to the database");
            return false;
        }
        newDb.ReadFieldDefinitionList(&m_fieldDefinitions);
        return true;
    } catch (...) {
        CatchAllLog(kConvError, "CVerIndependentAmbrixProDB::ConvertAllFieldDefaults");
        return false;
    }
}
