// Small helpers shared by the table classes: binding a list of columns, the
// field-list terminator, and the unsigned 32-bit ids of memo texts. One thread
// at a time.
#pragma once

#include <initializer_list>
#include <utility>

#include "server/db/cb_db_tbl_generic.h"

class CNVDateTime;
class COrderedItemWithDBRecordID;

namespace ax::platform {
class Clock;
}

// Entries that end the column and tag lists of a table definition.
#define AX_FIELDS_END                                                                                        \
    { nullptr, 0, 0, 0, 0 }
#define AX_TAGS_END                                                                                          \
    { nullptr, nullptr, nullptr, 0, 0 }
#define AX_RECORD_ID_FIELD                                                                                   \
    { "idRecord", 'N', 10, 0, 0 }
#define AX_RECORD_ID_TAG                                                                                     \
    { "tRecordId", "idRecord", nullptr, kTagUnique, 0 }

// The tag list of a table whose only tag is the unique record id.
inline const TAG4INFO kRecordIdTags[] = {
    AX_RECORD_ID_TAG,
    AX_TAGS_END,
};

// The engine keeps tag names of up to 10 characters, as xBase tables do; the
// record-kind tag of the workflow tables is known by its first 10.
inline constexpr const char* kTagEntityType = "tEntityTyp";

// Binds every column by name; true only when all were found.
bool BindColumns(CCbDbTblGeneric& table, std::initializer_list<std::pair<CAXField4*, const char*>> columns);

// Marks deleted every live row whose key on the tag is key (each delete
// durable at once outside a transaction). False on an engine error.
bool DeleteRowsWithKey(CCbDbTblGeneric& table, TAG4* tag, int32_t key);

// Reads a stored order number into an ordered record; the record is marked
// changed when the number differs from the one it held.
void ReadOrderNumber(COrderedItemWithDBRecordID& record, int32_t stored);

// The clock's wall time as a UTC date-time in whole seconds (null: the
// system clock). Not set when the time lies outside the valid range.
CNVDateTime CurrentUtc(const ax::platform::Clock* clock);
