#include "server/db/project/walk_rows.h"

#include <cmath>
#include <cstring>
#include <string>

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

bool ForEachLiveRowWithItsKey(CCbDbTblGeneric& table, TAG4* tag, const std::function<bool(int32_t)>& visit) {
    DATA4* data = table.GetDataHandle();
    FIELD4* column = data != nullptr && tag != nullptr ? d4field(data, t4expr(tag)) : nullptr;
    if (column == nullptr) return false;
    // Record order: rows of one key come in row order, as the tag (and a seek on
    // it) gives them, without reading the tag's pages. Rows of one owner mostly
    // follow each other: the key's bytes tell when it changes.
    d4tagSelect(data, nullptr);
    const size_t width = f4len(column);
    std::string lastBytes;
    double key = 0;
    int rc = d4top(data);
    while (rc == 0 && !d4eof(data)) {
        if (!d4deleted(data)) {
            // The key as the tag holds it; a seek of an id finds the rows whose key is
            // that id exactly.
            const char* bytes = f4ptr(column);
            if (lastBytes.size() != width || std::memcmp(lastBytes.data(), bytes, width) != 0) {
                lastBytes.assign(bytes, width);
                key = f4double(column);
            }
            if (key >= -2147483648.0 && key <= 2147483647.0 && key == std::trunc(key) &&
                !visit(static_cast<int32_t>(key)))
                break;
        }
        rc = d4skip(data, 1);
    }
    return rc >= 0;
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
