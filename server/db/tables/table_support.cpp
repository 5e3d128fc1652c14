/*
 * Gives the table classes shared steps for binding columns, reading order numbers, deleting rows
 * by key and taking the current UTC time.
 */
#include "server/db/tables/table_support.h"

#include <ctime>

#include "foundation/values/ax_datetime.h"
#include "model/record_base.h"
#include "platform/common/clock.h"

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
    // With no matching row, found stays false and the result is true. In the loop a failed delete
    // skips the next seek and ends the loop with false; rows deleted before it are not restored
    // here.
    bool ok = table.SeekRecordId(tag, key, found);
    while (ok && found) {
        ok = table.DeleteCurrentRecord() && table.SeekNextRecordId(key, found);
    }
    return ok;
}

CNVDateTime CurrentUtc(const ax::platform::Clock* clock) {
    const ax::platform::Clock& source = clock != nullptr ? *clock : ax::platform::Clock::System();
    std::time_t seconds = source.WallSeconds();
    std::tm parts{};
    CNVDateTime now;
    if (gmtime_r(&seconds, &parts) == nullptr) return now;
    // The C library counts years from 1900 and months from 0, so 125 and 0 become 2025 and 1.
    now.SetDateTime(static_cast<int16_t>(parts.tm_year + 1900), static_cast<int16_t>(parts.tm_mon + 1),
                    static_cast<int16_t>(parts.tm_mday), static_cast<int16_t>(parts.tm_hour),
                    static_cast<int16_t>(parts.tm_min), static_cast<int16_t>(parts.tm_sec));
    return now;
}
