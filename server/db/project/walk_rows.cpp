#include "server/db/project/walk_rows.h"

bool ForEachLiveRow(CCbDbTblGeneric& table, TAG4* tag, const std::function<bool()>& visit) {
    DATA4* data = table.GetDataHandle();
    if (data == nullptr) return false;
    d4tagSelect(data, tag);
    int rc = d4top(data);
    while (rc == 0 && !d4eof(data)) {
        if (!d4deleted(data) && !visit()) break;
        rc = d4skip(data, 1);
    }
    return rc >= 0;
}

bool ForEachRowWithKey(CCbDbTblGeneric& table, TAG4* tag, int32_t key, const std::function<bool()>& visit) {
    bool found = false;
    if (!table.SeekRecordId(tag, key, found)) return false;
    while (found) {
        if (!visit()) return true;
        if (!table.SeekNextRecordId(key, found)) return false;
    }
    return true;
}

bool DeleteCurrentRow(CCbDbTblGeneric& table) {
    return table.DeleteCurrentRecord();
}

int32_t RowLong(CCbDbTblGeneric& table, const char* column) {
    FIELD4* field = table.GetDataHandle() ? d4field(table.GetDataHandle(), column) : nullptr;
    return field ? static_cast<int32_t>(f4long(field)) : 0;
}

bool SetRowLong(CCbDbTblGeneric& table, const char* column, int32_t value) {
    FIELD4* field = table.GetDataHandle() ? d4field(table.GetDataHandle(), column) : nullptr;
    if (field == nullptr) return false;
    table.SetModified();
    return f4assignLong(field, value) == 0;
}
