/*
 * Does day, week and month arithmetic on date values, formats them as text and converts counts of
 * seconds since 1904. An unset date is a normal input: the differences give 0, the formatters give
 * empty text and the methods that move a date leave it unset. Day differences and day comparisons
 * ignore how many hours lie between two values.
 */
#include "model/server_value_ops.h"

#include <cmath>
#include <ctime>

namespace {

constexpr double kValueSecondsPerDay = 86400.0;

const char* const kDayNames[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Floor, not a cast, keeps days before the zero point apart: -1 second is day -1, where a cast
// would give 0.
double DayNumber(const CNVBaseDateTime& value) {
    return std::floor(value.GetSeconds() / kValueSecondsPerDay);
}

}  // namespace

// Counts day boundaries, not spans of 24 hours: seconds 86399 and 86401 are one day apart. The
// result is negative when date is the earlier one.
int32_t DaysSince(const CNVBaseDateTime& date, const CNVBaseDateTime& other) {
    if (!date.IsSet() || !other.IsSet()) return 0;
    return static_cast<int32_t>(DayNumber(date) - DayNumber(other));
}

void TruncateToDay(CNVBaseDateTime& value) {
    if (!value.IsSet()) return;
    value.AddSeconds(-static_cast<int64_t>(value.GetSecondsOfDay()));
}

void AssignDateOnly(CNVBaseDateTime& target, const CNVBaseDateTime& other) {
    target.Copy(other);
    TruncateToDay(target);
}

CAXString FormatYYYYMMDD(const CNVBaseDateTime& value) {
    CAXString text;
    if (value.IsSet()) text.Format(16, "%04d%02d%02d", value.GetYear(), value.GetMonth(), value.GetDay());
    return text;
}

CAXString FormatMonthDayYear(const CNVBaseDateTime& value) {
    CAXString text;
    if (value.IsSet()) text.Format(16, "%d/%d/%d", value.GetMonth(), value.GetDay(), value.GetYear());
    return text;
}

// No zone shift is made here, so the value must already be in GMT.
CAXString FormatRfc822(const CNVBaseDateTime& value) {
    CAXString text;
    CNVDateParts parts;
    if (!value.Split(parts)) return text;
    text.Format(40, "%s, %d %s %d %02d:%02d:%02d GMT", kDayNames[parts.weekDay % 7], parts.day,
                kMonthNames[parts.month % 12], parts.year, parts.hour, parts.minute, parts.second);
    return text;
}

void SetFromSeconds1904(CNVBaseDateTime& value, int64_t seconds) {
    // Has to come before the narrowing below, which would turn -1 into 4294967295, a real count.
    if (seconds == -1) {
        value.Clear();
        return;
    }
    // Readers send the count as an unsigned 32-bit number.
    const uint32_t count = static_cast<uint32_t>(seconds);
    value.SetDateAndSeconds(1904, 1, 1, 0);
    value.AddSeconds(count);
}

void MoveToStartOfWeek(CNVBaseDateTime& value) {
    CNVDateParts parts;
    if (!value.Split(parts)) return;
    // Weekday 0 is Sunday, as in kDayNames, so a Wednesday goes back 3 days. The time of day is
    // not cut off here.
    value.AddDays(-parts.weekDay);
}

void MoveToStartOfMonth(CNVBaseDateTime& value) {
    CNVDateParts parts;
    if (!value.Split(parts)) return;
    // Day 15 moves by 1 - 15 = -14 days, and day 1 stays put.
    value.AddDays(1 - parts.day);
}

// Keeps fractions: 90 seconds give 1.5.
double MinutesSince(const CNVBaseDateTime& value, const CNVBaseDateTime& other) {
    if (!value.IsSet() || !other.IsSet()) return 0.0;
    return (value.GetSeconds() - other.GetSeconds()) / 60.0;
}

int32_t LocalTimeZoneOffsetHours() {
    const time_t now = time(nullptr);
    struct tm local {};
    if (localtime_r(&now, &local) == nullptr) return 0;
    // Whole hours only, cut toward zero: 19800 seconds give 5.
    return static_cast<int32_t>(local.tm_gmtoff / 3600);
}

bool IsDayBefore(const CNVBaseDateTime& a, const CNVBaseDateTime& b) {
    return a.Compare(b, false) < 0;
}

bool IsDifferentDay(const CNVBaseDateTime& a, const CNVBaseDateTime& b) {
    return a.Compare(b, false) != 0;
}

bool IsDayOnOrAfter(const CNVBaseDateTime& a, const CNVBaseDateTime& b) {
    return a.Compare(b, false) >= 0;
}

bool IsDayOnOrBefore(const CNVBaseDateTime& a, const CNVBaseDateTime& b) {
    return a.Compare(b, false) <= 0;
}
