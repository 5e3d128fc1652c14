#include "server/db/tables/table_support.h"

#include "model/record_base.h"

bool BindColumns(CCbDbTblGeneric& table, std::initializer_list<std::pair<CAXField4*, const char*>> columns) {
    bool all = true;
    for (const auto& [field, name] : columns) {
        // Every column is attempted so that each one that exists is bound.
        if (!table.BindField(*field, name)) all = false;
    }
    return all;
}

void ReadOrderNumber(COrderedItemWithDBRecordID& record, int32_t stored) {
    if (record.m_order != stored) {
        record.m_order = stored;
        record.SetChanged(true);
    }
}

bool DeleteRowsWithKey(CCbDbTblGeneric& table, TAG4* tag, int32_t key) {
    bool found = false;
    bool ok = table.SeekRecordId(tag, key, found);
    while (ok && found) {
        table.SetModified();
        d4delete(table.GetDataHandle());
        ok = table.SeekNextRecordId(key, found);
    }
    return ok;
}
