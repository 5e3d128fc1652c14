// Small date and number operations that only the server uses (mail headers,
// imported time stamps, period starts, day comparisons of rules). Safe for
// concurrent use on different values.
#pragma once

#include <cstdint>

#include "foundation/values/ax_datetime.h"
#include "foundation/values/ax_string.h"

// Whole days from other to date (negative when date is earlier); 0 when
// either is not set.
int32_t DaysSince(const CNVBaseDateTime& date, const CNVBaseDateTime& other);
// Drops the time of day; nothing for a value not set.
void TruncateToDay(CNVBaseDateTime& value);
// Target becomes other without its time of day (not set when other is not).
void AssignDateOnly(CNVBaseDateTime& target, const CNVBaseDateTime& other);

// "YYYYMMDD"; empty when not set.
CAXString FormatYYYYMMDD(const CNVBaseDateTime& value);
// Month "/" day "/" year without leading zeros; empty when not set.
CAXString FormatMonthDayYear(const CNVBaseDateTime& value);
// "Mon, 5 Jan 2004 09:03:07 GMT" of the value as it stands; empty when not set.
CAXString FormatRfc822(const CNVBaseDateTime& value);

// -1 makes the value not set; any other number is read as an unsigned
// 32-bit count of seconds since 1904-01-01 00:00:00.
void SetFromSeconds1904(CNVBaseDateTime& value, int64_t seconds);

// Back to the Sunday that starts the value's week / to day 1 of its month,
// keeping the time of day; nothing for a value not set.
void MoveToStartOfWeek(CNVBaseDateTime& value);
void MoveToStartOfMonth(CNVBaseDateTime& value);

// Minutes from other to value; 0 when either is not set.
double MinutesSince(const CNVBaseDateTime& value, const CNVBaseDateTime& other);

// Whole hours between local time and UTC now (east of Greenwich positive).
int32_t LocalTimeZoneOffsetHours();

// Whole-day comparisons: a value not set sorts before every set one.
bool IsDayBefore(const CNVBaseDateTime& a, const CNVBaseDateTime& b);
bool IsDifferentDay(const CNVBaseDateTime& a, const CNVBaseDateTime& b);
bool IsDayOnOrAfter(const CNVBaseDateTime& a, const CNVBaseDateTime& b);
bool IsDayOnOrBefore(const CNVBaseDateTime& a, const CNVBaseDateTime& b);

// Negative numbers become 0.
inline int32_t ClampToZero(int32_t n) {
    return n < 0 ? 0 : n;
}
