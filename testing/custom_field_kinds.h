// A custom field of every kind, written straight into a project database
// before anything opens it: for the tests and the fuzz target that must reach
// every kind's path (an edit box of whole numbers, of decimals and of text, a
// date, a date-time, a check box, a pop-up menu with the items "red" and
// "blue", and a version pop-up).
//
// Header only, so that a fuzz target can use it without the test libraries.
// One thread at a time; the database must be open with its tables.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>

#include "model/field_definition.h"
#include "model/field_item_name.h"
#include "model/record_kinds.h"
#include "server/db/project/project_database.h"

namespace ax::testing {

// One field to add, of one kind.
struct CustomFieldKind {
    const char* name;  // short and long name alike
    int16_t type;      // kFieldType...
    int32_t opts;      // kFieldOpts...
    int16_t maxSize;
    const char* code;  // the defect field's field code, or nullptr for none
};

// Adds every kind as a defect field (numbered from 301, with its code) and as
// a field of the event definition eventOwner (numbered from 320, without
// codes); false when the list cannot be saved.
inline bool AddCustomFieldsOfKinds(CAmbrixDatabase& db, const CustomFieldKind* kinds, size_t count,
                                   int32_t eventOwner) {
    CAXFieldDefinitionList added;
    int16_t number = 301;
    for (int32_t owner : {0, eventOwner}) {
        for (size_t k = 0; k < count; ++k) {
            const CustomFieldKind& kind = kinds[k];
            auto* d = new CAXFieldDefinition();
            d->m_EntityType = kRecordKindDefect;
            d->m_EntityRID = owner;
            d->m_FieldID = number++;
            d->m_FieldType = kind.type;
            d->m_FieldOpts = kind.opts;
            d->m_MaxSize = kind.maxSize;
            d->m_ShortName = kind.name;
            d->m_LongName = kind.name;
            if (owner == 0 && kind.code != nullptr) d->m_FieldCode = kind.code;
            if (kind.type == kFieldTypePopup) {
                d->AddValue(new CFieldItemName(-1, "red", 1));
                d->AddValue(new CFieldItemName(-1, "blue", 2));
            }
            added.AddItem(d);
        }
        number = 320;
    }
    return db.SaveCustomFieldDefsList(kRecordKindDefect, &added, -1, 1 | 16, nullptr);
}

// One field of every kind, as the fuzz targets add them (no field codes).
inline constexpr CustomFieldKind kEveryCustomFieldKind[] = {
    {"XCount", kFieldTypeEditBox, kFieldOptsInteger, 0, nullptr},
    {"XRatio", kFieldTypeEditBox, kFieldOptsDecimal, 0, nullptr},
    {"XDue", kFieldTypeDate, 0, 0, nullptr},
    {"XStamp", kFieldTypeDate, kFieldOptsDateTime, 0, nullptr},
    {"XChecked", kFieldTypeCheckBox, 0, 0, nullptr},
    {"XColour", kFieldTypePopup, 0, 0, nullptr},
    {"XCode", kFieldTypeEditBox, kFieldOptsString, 20, nullptr},
    {"XRelease", kFieldTypeVersionPopup, 0, 32, nullptr},
};

// Opens the project file, adds kEveryCustomFieldKind to the defect and to
// the event Estimate (found by its "Completion Date" field) and closes it
// again; Estimate's record id, or 0 when the project cannot be opened, has
// no Estimate or the fields cannot be saved.
inline int32_t AddEveryCustomFieldKind(const std::string& project) {
    CAmbrixDatabase db;
    int32_t status = 1;
    bool repair = false;
    if (!db.Initialize(project.c_str(), &status, true) || !db.OpenDatabaseTables(&repair)) return 0;
    CAXFieldDefinitionList stored;
    int32_t estimate = 0;
    bool ok = db.ReadFieldDefinitionList(&stored);
    for (int32_t i = 1; ok && i <= stored.GetCount(); ++i)
        if (const CAXFieldDefinition* d = stored.GetDefinition(i);
            std::string(d->m_ShortName.GetCString()) == "Completion Date")
            estimate = d->m_EntityRID;
    ok = ok && estimate != 0 &&
         AddCustomFieldsOfKinds(db, kEveryCustomFieldKind, std::size(kEveryCustomFieldKind), estimate);
    db.CloseDatabaseTables();
    db.UnitializeDatabaseTables();
    return ok ? estimate : 0;
}

}  // namespace ax::testing
