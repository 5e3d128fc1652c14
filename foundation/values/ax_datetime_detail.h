// What the date-time sources share beyond the public header: calendar
// helpers that the value code and the locale code both use. Internal to
// foundation/values. Safe for concurrent use (no state).
#pragma once

#include <time.h>

#include <cstdint>

#include "foundation/values/ax_datetime.h"

namespace ax::datetime_detail {

// True when the value fits a signed 16-bit field.
bool FitsShort(int64_t value);
// The C library's broken-down form of the parts (no daylight saving).
struct tm PartsToTm(const CNVDateParts& parts);
// The value moved into the local time zone.
CNVBaseDateTime LocalCopy(const CNVBaseDateTime& utc);

}  // namespace ax::datetime_detail
