// Walking the live rows of a table from outside its class: every row not
// marked deleted, in the order of a tag (null: record order), the rows of
// one key on a tag, or every row with its key. One thread at a time.
#pragma once

#include <functional>

#include "server/db/cb_db_tbl_generic.h"

// Calls visit on each live row with that row current; visit returns false to
// stop. False when the walk could not start or move (an engine error).
bool ForEachLiveRow(CCbDbTblGeneric& table, TAG4* tag, const std::function<bool()>& visit);
// The same over the live rows whose key on the tag equals key.
bool ForEachRowWithKey(CCbDbTblGeneric& table, TAG4* tag, int32_t key, const std::function<bool()>& visit);
// Calls visit on each live row in record order, with that row current and its
// key on the tag (one on a numeric column) as the 32-bit id that a seek of
// ForEachRowWithKey would find it under: the rows of each id come in the order
// that seek gives them. Rows no such seek finds (a key that is not a whole
// number in range) are passed over. visit returns false to stop. False when
// the walk could not start or move (an engine error).
bool ForEachLiveRowWithItsKey(CCbDbTblGeneric& table, TAG4* tag, const std::function<bool(int32_t)>& visit);
// Marks the current row deleted (durable at once outside a transaction, as
// every delete of the generic table). False when the engine refused.
bool DeleteCurrentRow(CCbDbTblGeneric& table);
// A numeric column of the current row by name (for columns a table class
// keeps to itself); 0 when the column is missing.
int32_t RowLong(CCbDbTblGeneric& table, const char* column);
// Sets it; false when the column is missing or refused the value.
bool SetRowLong(CCbDbTblGeneric& table, const char* column, int32_t value);
