// The client's string table: the message texts and captions that the
// client's windows name by number, found by id. Safe for concurrent use (read-only).
#pragma once

#include <cstdint>

#include "foundation/values/ax_string.h"

namespace ax::client {

// Ids the windowless code uses by name.
constexpr int32_t kStrPasswordsDiffer = 1001;
constexpr int32_t kStrLocalOptions = 1011;
constexpr int32_t kStrUserOptions = 1012;
constexpr int32_t kStrNoServerResponse = 2002;
constexpr int32_t kStrNoConnection = 2004;
// The mode prefixes of record window titles, and the record name of a user.
constexpr int32_t kStrModeAdd = 23700;
constexpr int32_t kStrModeEdit = 23701;
constexpr int32_t kStrModeView = 23702;
constexpr int32_t kStrRecordUser = 23705;

// The text of a string id; false (out empty) when the table has none.
bool LoadClientString(int32_t id, CAXString& out);

}  // namespace ax::client
