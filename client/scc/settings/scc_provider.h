// Source-control provider types and their names, the per-type length limits
// of the provider login's user name and password, and the status bits of a
// controlled file. One thread at a time (the limit table is the client's,
// filled on the user-interface thread).
#pragma once

#include <cstdint>

#include "foundation/values/ax_string.h"

// A provider type: which source-control system the client drives. -1 means
// that none is configured.
constexpr int32_t kSccNoProvider = -1;
constexpr int32_t kSccSourceSafe = 0;
constexpr int32_t kSccSourceOffSite = 1;
constexpr int32_t kSccPerforce = 2;
constexpr int32_t kSccPvcs = 3;
constexpr int32_t kSccComponentRcs = 4;
constexpr int32_t kSccCvs = 5;
constexpr int32_t kSccStarTeam = 6;
constexpr int32_t kSccWexmoor = 7;
constexpr int32_t kSccClearCase = 8;
constexpr int32_t kSccProviderTypeCount = 9;

// The type whose provider name equals the text, letter case ignored and
// length exact ("CVS" and "cvs" match, "CVS " does not); -1 for any other text.
int32_t SccProviderTypeFromName(const CAXString& name);
// The provider name of types 0 to 8 ("CVS" for 5); empty for any other value.
CAXString SccProviderNameFromType(int32_t type);

// The longest user name and password the provider login takes for a type; 0
// means no limit. Before any controller was constructed type 0 has 64 and
// every other type 0; StoreSccUserFieldLimits (every controller's
// constructor) stores the limits of types 0 to 5 (31, 31, 64, 64, 64, 64).
uint16_t GetSccUserFieldLimit(int32_t type);
void StoreSccUserFieldLimits();

// Status bits of a controlled file: 0x2 checked out by the current user to
// the given path, 0x4 by another user, 0x1000 by the current user somewhere.
constexpr int32_t kSccStatusCheckedOutHere = 0x2;
constexpr int32_t kSccStatusCheckedOutOther = 0x4;
constexpr int32_t kSccStatusCheckedOutByMe = 0x1000;
// Any of the three bits.
bool IsCheckedOutStatus(int32_t status);
// 0x2 or 0x1000.
bool IsCheckedOutByMeStatus(int32_t status);
