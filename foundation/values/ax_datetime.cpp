/*
 * Keeps a calendar value as seconds counted from 0000-01-01 together with a set flag. Fields go in
 * through DayNumber and come out through SplitDays and SplitDayNumber, so the two directions must
 * stay exact inverses. A setter that refuses its input leaves the value unset, which callers can
 * test. Conversions to and from local time use the C library and the process time zone, with the
 * zone's standard offset as fallback. Relative days and period boundaries are counted on local
 * dates first and turned into UTC last.
 */
#include "foundation/values/ax_datetime.h"

#include <time.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "foundation/values/ax_bytes.h"
#include "foundation/values/ax_datetime_detail.h"
#include "foundation/values/ax_req_buffer.h"
#include "foundation/values/ax_string.h"

namespace {

constexpr double kSecondsPerDay = 86400.0;
// Cumulative days before each month of a common year.
constexpr int32_t kDaysBeforeMonth[13] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365};

// The Gregorian rule is applied to all years alike: 2000 is a leap year, 1900 is not.
bool IsLeapYear(int32_t year) {
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int32_t DaysInMonth(int32_t year, int32_t month) {
    // The month must be 1 to 12, as it indexes the table unchecked. March is 90 - 59 = 31 days,
    // and December needs the thirteenth entry.
    int32_t days = kDaysBeforeMonth[month] - kDaysBeforeMonth[month - 1];
    if (month == 2 && IsLeapYear(year)) ++days;
    return days;
}

// Day number of a valid date, 0 being 0000-01-01.
int64_t DayNumber(int32_t year, int32_t month, int32_t day) {
    // The three divisions count the leap days up to and including this year. 1970-01-01 gives
    // 719050 + 492 - 19 + 4 + 1 = 719528.
    int64_t n = 365LL * year + year / 4 - year / 100 + year / 400 + day + kDaysBeforeMonth[month - 1];
    // In January and February this year's leap day is still to come, so the one counted above is
    // taken back.
    if (IsLeapYear(year) && month <= 2) --n;
    return n;
}

// A set value must always split; values read from outside are held to this.
bool InValidRange(double seconds) {
    return seconds >= CNVBaseDateTime::kMinSeconds && seconds <= CNVBaseDateTime::kMaxSeconds;
}

// Whole days and seconds of day of a non-negative value below 2^32 days.
bool SplitDays(double seconds, uint32_t& days, uint32_t& secondsOfDay) {
    // The negated test refuses NaN as well, and the upper bound keeps the day count within 32
    // bits.
    if (!(seconds >= 0.0 && seconds < kSecondsPerDay * 4294967296.0)) return false;
    days = DoubleToUnsigned(seconds / kSecondsPerDay);
    double rest = seconds - static_cast<double>(days) * kSecondsPerDay;
    if (rest < 0.0) {
        // The quotient rounded up across a day boundary.
        --days;
        rest += kSecondsPerDay;
    }
    if (rest >= kSecondsPerDay) {
        // The quotient rounded down across a day boundary.
        ++days;
        rest -= kSecondsPerDay;
    }
    secondsOfDay = DoubleToUnsigned(rest);
    return true;
}

// Calendar fields of a day number through the 400-, 100- and 4-year cycles,
// counted from 1 March of year 0 so that the leap day ends each cycle.
void SplitDayNumber(uint32_t dayNumber, CNVDateParts& parts) {
    int64_t z = static_cast<int64_t>(dayNumber) - 60;  // 0000-03-01 is day 60
    // An era is 400 years or 146097 days. Integer division truncates toward zero, so the days
    // before 1 March of year 0 are shifted down first to land in era -1.
    int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    int64_t dayOfEra = z - era * 146097;
    // Removes the leap days before dividing by 365: one for each 1460 days, one put back for each
    // 36524, and the era's last day, which would otherwise fall into a year 400. Day 719528 has
    // dayOfEra 135080, so (135080 - 92 + 3) / 365 = 369.
    int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // From March on, five months hold 153 days (31, 30, 31, 30, 31), so one division finds the
    // month, 0 being March. For day 719528 dayOfYear is 306, and 1532 / 153 = 10 means January.
    int64_t mp = (5 * dayOfYear + 2) / 153;
    // (153 * mp + 2) / 5 is the number of days before the month: 306 for mp = 10, so the day is
    // 306 - 306 + 1 = 1.
    int32_t day = static_cast<int32_t>(dayOfYear - (153 * mp + 2) / 5 + 1);
    int32_t month = static_cast<int32_t>(mp < 10 ? mp + 3 : mp - 9);
    // January and February close the year that began in March, so they belong to the next calendar
    // year: 369 + 1600 + 1 = 1970.
    int32_t year = static_cast<int32_t>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
    parts.day = day;
    // The month counts from 0 as in struct tm, while day and yearDay count from 1.
    parts.month = month - 1;
    parts.year = year;
    // 0 is Sunday: 1 January 1970 gives (719528 + 6) % 7 = 4, a Thursday.
    parts.weekDay = static_cast<int32_t>((static_cast<int64_t>(dayNumber) + 6) % 7);
    parts.yearDay = static_cast<int32_t>(dayNumber - DayNumber(year, 1, 1) + 1);
    parts.isDst = 0;
}

bool SplitSeconds(double seconds, CNVDateParts& parts) {
    uint32_t days = 0;
    uint32_t secondsOfDay = 0;
    if (!SplitDays(seconds, days, secondsOfDay)) return false;
    SplitDayNumber(days, parts);
    parts.hour = static_cast<int32_t>(secondsOfDay / 3600);
    parts.minute = static_cast<int32_t>(secondsOfDay / 60 % 60);
    parts.second = static_cast<int32_t>(secondsOfDay % 60);
    return true;
}

// ---------------------------------------------------------------- zones

// Seconds of a valid broken-down UTC value since 1970, as the C library counts.
int64_t UnixSeconds(double seconds) {
    // Both numbers become integers before the subtraction, so a time before 1970 is a plain
    // negative count with no rounding toward zero.
    return static_cast<int64_t>(std::floor(seconds)) -
           static_cast<int64_t>(CNVBaseDateTime::kUnixEpochSeconds);
}

bool TmToValue(const struct tm& value, CNVBaseDateTime& target) {
    int64_t year = static_cast<int64_t>(value.tm_year) + 1900;
    // Checked in 64 bits before the narrowing below, where a far-off year could wrap into a valid
    // one.
    if (year < 1 || year > 9999) {
        target.Clear();
        return false;
    }
    return target.Set(static_cast<int16_t>(year), static_cast<int16_t>(value.tm_mon + 1),
                      static_cast<int16_t>(value.tm_mday), static_cast<int16_t>(value.tm_hour),
                      static_cast<int16_t>(value.tm_min), static_cast<int16_t>(value.tm_sec));
}

}  // namespace

using namespace ax::datetime_detail;

// ==================================================================== value

CNVBaseDateTime::~CNVBaseDateTime() = default;

void CNVBaseDateTime::Write(CAXReqBuffer& buffer) const {
    int64_t bits = 0;
    static_assert(sizeof bits == sizeof m_seconds);
    // The number travels as the bit pattern of the double, so it comes back without rounding.
    memcpy(&bits, &m_seconds, sizeof bits);
    buffer.WriteByte(m_set != 0 ? 1 : 0);
    buffer.WriteInt64(bits);
}

bool CNVBaseDateTime::Read(CAXReqBuffer& buffer) {
    Clear();
    uint8_t flag = 0;
    int64_t bits = 0;
    bool whole = buffer.ReadByte(flag);
    // The call stands to the left of && so that the second field is read even when the first one
    // failed.
    whole = buffer.ReadInt64(bits) && whole;
    if (!whole) return false;
    // An unset value is a complete message; the number sent with it is ignored.
    if (flag == 0) return true;
    double seconds = 0.0;
    memcpy(&seconds, &bits, sizeof seconds);
    // NaN fails this test too, so it cannot get into a value that is marked as set.
    if (!InValidRange(seconds)) return false;
    // Values are whole seconds: a fraction from the wire is dropped, as a
    // stored copy of the value would drop it.
    StoreSeconds(std::floor(seconds));
    return true;
}

void CNVBaseDateTime::Clear() {
    m_seconds = 0.0;
    m_set = 0;
}

void CNVBaseDateTime::Copy(const CNVBaseDateTime& other) {
    m_seconds = other.m_seconds;
    m_set = other.m_set;
}

void CNVBaseDateTime::Assign(const CNVBaseDateTime& other) {
    Copy(other);
}

bool CNVBaseDateTime::SetDateAndSeconds(int16_t year, int16_t month, int16_t day, uint32_t secondsOfDay) {
    // Clearing first makes a refused date leave the value unset and not at its former date.
    Clear();
    // The month must pass here before DaysInMonth uses it as a table index on the next line.
    if (secondsOfDay >= 86400u || year < 1 || year > 9999 || month < 1 || month > 12) return false;
    if (day < 1 || day > DaysInMonth(year, month)) return false;
    StoreSeconds(static_cast<double>(DayNumber(year, month, day)) * kSecondsPerDay + secondsOfDay);
    return true;
}

bool CNVBaseDateTime::Set(int16_t year, int16_t month, int16_t day, int16_t hour, int16_t minute,
                          int16_t second) {
    // Each field is checked by itself because the sum could hide an error: hour 1 with minute -1
    // would give 3540, a valid second of the day. The largest sum let through is 86399.
    if (hour < 0 || minute < 0 || second < 0 || hour > 23 || minute > 59 || second > 59) {
        Clear();
        return false;
    }
    return SetDateAndSeconds(year, month, day, static_cast<uint32_t>(hour * 3600 + minute * 60 + second));
}

void CNVBaseDateTime::SetMinDate() {
    StoreSeconds(kMinSeconds);
}

void CNVBaseDateTime::SetMaxDate() {
    StoreSeconds(kMaxDateSeconds);
}

bool CNVBaseDateTime::IsMaxDate() const {
    return m_set != 0 && m_seconds == kMaxDateSeconds;
}

bool CNVBaseDateTime::Split(CNVDateParts& parts) const {
    parts = CNVDateParts();
    if (m_set == 0 || !SplitSeconds(m_seconds, parts)) {
        parts = CNVDateParts();
        return false;
    }
    return true;
}

namespace {

// One field of the broken-down value; 0 when it is not set.
int32_t PartOf(const CNVBaseDateTime& value, int32_t CNVDateParts::*field) {
    CNVDateParts parts;
    // The result can be ignored, since Split resets the parts when it fails.
    value.Split(parts);
    return parts.*field;
}

}  // namespace

int32_t CNVBaseDateTime::GetYear() const {
    return PartOf(*this, &CNVDateParts::year);
}

int32_t CNVBaseDateTime::GetMonth() const {
    CNVDateParts parts;
    // The stored month counts from 0, so an unset value has to be told apart here or it would read
    // as January.
    return Split(parts) ? parts.month + 1 : 0;
}

int32_t CNVBaseDateTime::GetDay() const {
    return PartOf(*this, &CNVDateParts::day);
}
int32_t CNVBaseDateTime::GetHour() const {
    return PartOf(*this, &CNVDateParts::hour);
}
int32_t CNVBaseDateTime::GetMinute() const {
    return PartOf(*this, &CNVDateParts::minute);
}
int32_t CNVBaseDateTime::GetSecond() const {
    return PartOf(*this, &CNVDateParts::second);
}

uint32_t CNVBaseDateTime::SecondsOfDay(double seconds) {
    uint32_t days = 0;
    uint32_t secondsOfDay = 0;
    return SplitDays(seconds, days, secondsOfDay) ? secondsOfDay : 0;
}

uint32_t CNVBaseDateTime::GetSecondsOfDay() const {
    return m_set != 0 ? SecondsOfDay(m_seconds) : 0;
}

int64_t CNVBaseDateTime::ToUnixTime() const {
    // -1 stands for unset and for times before 1970 alike.
    if (m_set == 0 || !(m_seconds >= kUnixEpochSeconds)) return -1;
    return static_cast<int64_t>(m_seconds - kUnixEpochSeconds);
}

namespace ax::datetime_detail {

bool FitsShort(int64_t value) {
    return value >= INT16_MIN && value <= INT16_MAX;
}

struct tm PartsToTm(const CNVDateParts& parts) {
    struct tm value {};
    value.tm_sec = parts.second;
    value.tm_min = parts.minute;
    value.tm_hour = parts.hour;
    value.tm_mday = parts.day;
    value.tm_mon = parts.month;
    value.tm_year = parts.year - 1900;
    value.tm_wday = parts.weekDay;
    // yearDay counts from 1, tm_yday from 0.
    value.tm_yday = parts.yearDay - 1;
    value.tm_isdst = 0;
    return value;
}

CNVBaseDateTime LocalCopy(const CNVBaseDateTime& utc) {
    CNVBaseDateTime local;
    utc.ToLocal(local);
    return local;
}

}  // namespace ax::datetime_detail

// Each of the local getters converts the whole value anew. A caller that needs several fields does
// better to call ToLocal once and read them from the result. An unset value gives 0.
int32_t CNVBaseDateTime::GetLocalDay() const {
    return LocalCopy(*this).GetDay();
}
int32_t CNVBaseDateTime::GetLocalMonth() const {
    return LocalCopy(*this).GetMonth();
}
int32_t CNVBaseDateTime::GetLocalYear() const {
    return LocalCopy(*this).GetYear();
}
int32_t CNVBaseDateTime::GetLocalHour() const {
    return LocalCopy(*this).GetHour();
}
int32_t CNVBaseDateTime::GetLocalMinute() const {
    return LocalCopy(*this).GetMinute();
}
int32_t CNVBaseDateTime::GetLocalSecond() const {
    return LocalCopy(*this).GetSecond();
}

// ------------------------------------------------------------- arithmetic

void CNVBaseDateTime::AddScaled(int64_t n, double unit) {
    if (m_set == 0) return;
    double result = static_cast<double>(n) * unit + m_seconds;
    // A result outside the range makes the value unset; it is not clamped to the nearest limit.
    if (!InValidRange(result)) {
        m_set = 0;
        return;
    }
    m_seconds = result;
}

void CNVBaseDateTime::AddSeconds(int64_t n) {
    AddScaled(n, 1.0);
}

void CNVBaseDateTime::AddMinutes(int32_t n) {
    AddScaled(n, 60.0);
}

void CNVBaseDateTime::AddDays(int32_t n) {
    AddScaled(n, kSecondsPerDay);
}

void CNVBaseDateTime::AddWeeks(int32_t n) {
    // Widened before the multiplication, as more than 306783378 weeks would overflow 32 bits in
    // days.
    AddScaled(static_cast<int64_t>(n) * 7, kSecondsPerDay);
}

void CNVBaseDateTime::AddMonths(int32_t n) {
    CNVDateParts parts;
    if (!Split(parts)) return;
    int64_t total = static_cast<int64_t>(parts.month) + n;
    // Rounds the year shift down for negative totals too. January minus one month has total -1, so
    // the shift is -(12 / 12) = -1 and the month becomes -1 + 12 + 1 = 12, December of the year
    // before.
    int64_t yearShift = total >= 0 ? total / 12 : -((-total + 11) / 12);
    int64_t year = parts.year + yearShift;
    int32_t month = static_cast<int32_t>(total - yearShift * 12) + 1;
    if (year < 1 || year > 9999) {
        Clear();
        return;
    }
    int32_t day = parts.day;
    // A day the new month lacks becomes its last day: 31 January plus one month is 28 or 29
    // February. Going back one month therefore need not return to the starting date.
    if (day > DaysInMonth(static_cast<int32_t>(year), month))
        day = DaysInMonth(static_cast<int32_t>(year), month);
    Set(static_cast<int16_t>(year), static_cast<int16_t>(month), static_cast<int16_t>(day),
        static_cast<int16_t>(parts.hour), static_cast<int16_t>(parts.minute),
        static_cast<int16_t>(parts.second));
}

void CNVBaseDateTime::AddYears(int32_t n) {
    CNVDateParts parts;
    if (!Split(parts)) return;
    int64_t year = static_cast<int64_t>(parts.year) + n;
    // Guards the cast to int16_t, which could wrap a large year into a valid one. Years that fit
    // but lie outside 1 to 9999 are refused by Set.
    if (!FitsShort(year)) {
        Clear();
        return;
    }
    Set(static_cast<int16_t>(year), static_cast<int16_t>(parts.month + 1), static_cast<int16_t>(parts.day),
        static_cast<int16_t>(parts.hour), static_cast<int16_t>(parts.minute),
        static_cast<int16_t>(parts.second));
}

// ------------------------------------------------------------- comparison

int32_t CNVBaseDateTime::Compare(const CNVBaseDateTime& other, bool exact) const {
    if (m_set == other.m_set && m_seconds == other.m_seconds) return 0;
    // An unset value sorts before a set one.
    if (m_set == 0) return -1;
    if (other.m_set == 0) return 1;
    if (exact) return m_seconds > other.m_seconds ? 1 : -1;
    uint32_t days = 0;
    uint32_t otherDays = 0;
    uint32_t ignored = 0;
    // Without exact only the day numbers count, so 00:00:00 and 23:59:59 of one date are equal.
    // The days are those of the stored values; no time zone is applied.
    SplitDays(m_seconds, days, ignored);
    SplitDays(other.m_seconds, otherDays, ignored);
    if (days == otherDays) return 0;
    return days > otherDays ? 1 : -1;
}

bool CNVBaseDateTime::IsSameDay(const CNVBaseDateTime& other) const {
    return Compare(other, false) == 0;
}

bool CNVBaseDateTime::IsAfter(const CNVBaseDateTime& other) const {
    // A later time on the same day is not after; the day itself must be later.
    return Compare(other, false) > 0;
}

// ------------------------------------------------------------------- text

void CNVBaseDateTime::FormatStamp(CAXString& text) const {
    CNVDateParts parts;
    if (!Split(parts)) {
        // Sixteen spaces keep the stamp's fixed width, and ParseStamp reads them back as an unset
        // value.
        text.Assign("                ");
        return;
    }
    // 29 February 2024, 13:05:09 becomes "2024022913:05:09": no separator between date and time,
    // and the month raised to count from 1.
    text.Format(16, "%04d%02d%02d%02d:%02d:%02d", parts.year, parts.month + 1, parts.day, parts.hour,
                parts.minute, parts.second);
}

bool CNVBaseDateTime::ParseStamp(const char* text, bool withTime) {
    Clear();
    // Null is accepted as an unset value, unlike a text that is too short.
    if (text == nullptr) return true;
    // Looks at no more than 16 characters, so anything behind the stamp is ignored.
    if (strnlen(text, 16) < 16) return false;
    if (strncmp(text, "                ", 16) == 0) return true;
    auto digit = [text](int i) { return text[i] >= '0' && text[i] <= '9'; };
    auto within = [text](int i, char low, char high) { return text[i] >= low && text[i] <= high; };
    // Checks the shape only. Month 19 or day 39 still passes here and is refused by the setters
    // below.
    bool wellFormed = digit(0) && digit(1) && digit(2) && digit(3) && within(4, '0', '1') && digit(5) &&
                      within(6, '0', '3') && digit(7) && within(8, '0', '2') && digit(9) && text[10] == ':' &&
                      within(11, '0', '5') && digit(12) && text[13] == ':' && within(14, '0', '5') &&
                      digit(15);
    if (!wellFormed) return false;
    auto number = [text](int from, int count) {
        int16_t value = 0;
        // Four digits give at most 9999, so the value fits int16_t.
        for (int i = from; i < from + count; ++i) value = static_cast<int16_t>(value * 10 + (text[i] - '0'));
        return value;
    };
    // The time part must have the right shape even here, where it is then dropped.
    if (!withTime) return SetDateAndSeconds(number(0, 4), number(4, 2), number(6, 2), 0);
    return Set(number(0, 4), number(4, 2), number(6, 2), number(8, 2), number(11, 2), number(14, 2));
}

// ------------------------------------------------------------------ zones

void CNVBaseDateTime::ToLocal(CNVBaseDateTime& target) const {
    if (m_set == 0 || !InValidRange(m_seconds)) {
        target.Clear();
        return;
    }
    // localtime_r need not read the zone settings itself, and the fallback below uses the global
    // timezone that tzset fills.
    tzset();
    time_t utc = static_cast<time_t>(UnixSeconds(m_seconds));
    struct tm local {};
    CNVBaseDateTime result;
    if (localtime_r(&utc, &local) != nullptr && TmToValue(local, result)) {
        // The target is written only once the result is complete, so it may be the same object as
        // the source.
        target.Copy(result);
        return;
    }
    // Fall back on the zone's standard offset.
    result.Copy(*this);
    // timezone counts seconds west of UTC, hence the minus: one hour east is -3600, which adds
    // 3600.
    result.AddSeconds(-static_cast<int64_t>(timezone));
    target.Copy(result);
}

void CNVBaseDateTime::SetFromLocal(const CNVBaseDateTime& local) {
    CNVDateParts parts;
    if (!local.Split(parts)) {
        Clear();
        return;
    }
    CNVBaseDateTime source(local);
    tzset();
    struct tm value = PartsToTm(parts);
    // Lets mktime find out whether daylight saving time is in force at that local time.
    value.tm_isdst = -1;
    // A marker for failure: mktime fills in the weekday when it succeeds. Its return value cannot
    // tell, as -1 is also the valid time one second before 1970.
    value.tm_wday = -1;
    time_t utc = mktime(&value);
    if (value.tm_wday != -1) {
        double seconds = static_cast<double>(utc) + kUnixEpochSeconds;
        if (InValidRange(seconds)) {
            StoreSeconds(seconds);
        } else {
            Clear();
        }
        return;
    }
    Copy(source);
    // The opposite sign of the fallback in ToLocal, as this goes from local time to UTC.
    AddSeconds(static_cast<int64_t>(timezone));
}

void CNVBaseDateTime::SetFromLocalValue(CNVBaseDateTime local) {
    SetFromLocal(local);
}

bool CNVBaseDateTime::SetLocalBoundaryUtc(NVLocalBoundary boundary) {
    // The clock is read once, so the whole calculation works from a single idea of today.
    CNVDateParts today;
    if (!GetLocalTimeParts(today)) {
        Clear();
        return false;
    }
    return SetLocalBoundaryUtc(boundary, today);
}

bool CNVBaseDateTime::SetLocalBoundaryUtc(NVLocalBoundary boundary, const CNVDateParts& today) {
    // Each boundary is a local midnight turned into UTC; an end is the next
    // start less one second. Counting the days locally keeps the boundaries on
    // local midnights when daylight saving time begins or ends in between.
    NVRelativeDay day = NVRelativeDay::Today;
    int32_t extraDays = 0;
    bool end = false;
    switch (boundary) {
        case NVLocalBoundary::Midnight: break;
        // The midnight that starts tomorrow, less one second.
        case NVLocalBoundary::DayEnd:
            extraDays = 1;
            end = true;
            break;
        case NVLocalBoundary::YesterdayStart: day = NVRelativeDay::Yesterday; break;
        // Starts from today's midnight, the default day, and steps back one second.
        case NVLocalBoundary::YesterdayEnd: end = true; break;
        case NVLocalBoundary::WeekStart: day = NVRelativeDay::StartOfWeek; break;
        // On Wednesday 15 May 2024 the week started on Sunday the 12th. Seven days later is the
        // 19th at midnight, and one second less gives the 18th at 23:59:59 local time.
        case NVLocalBoundary::WeekEnd:
            day = NVRelativeDay::StartOfWeek;
            extraDays = 7;
            end = true;
            break;
        case NVLocalBoundary::LastWeekStart: day = NVRelativeDay::StartOfLastWeek; break;
        case NVLocalBoundary::LastWeekEnd:
            day = NVRelativeDay::StartOfWeek;
            end = true;
            break;
        case NVLocalBoundary::MonthStart: day = NVRelativeDay::StartOfMonth; break;
        // The last day plus one is the first of the next month, whatever the month's length.
        case NVLocalBoundary::MonthEnd:
            day = NVRelativeDay::EndOfMonth;
            extraDays = 1;
            end = true;
            break;
        case NVLocalBoundary::LastMonthStart: day = NVRelativeDay::StartOfLastMonth; break;
        case NVLocalBoundary::LastMonthEnd:
            day = NVRelativeDay::StartOfMonth;
            end = true;
            break;
        case NVLocalBoundary::YearStart: day = NVRelativeDay::StartOfYear; break;
        case NVLocalBoundary::LastYearStart: day = NVRelativeDay::StartOfLastYear; break;
        case NVLocalBoundary::LastYearEnd:
            day = NVRelativeDay::StartOfYear;
            end = true;
            break;
    }
    CNVDate local;
    if (!local.SetRelativeDay(day, today)) {
        Clear();
        return false;
    }
    local.AddDays(extraDays);
    SetFromLocal(local);
    // The second is taken off after the conversion to UTC, so that the step is one real second
    // even next to a clock change.
    if (end) AddSeconds(-1);
    return IsSet();
}

// =================================================================== CNVDate

CNVDate::CNVDate(int16_t year, int16_t month, int16_t day) {
    SetDate(year, month, day);
}

// Kinds 1 and 2 both mean today, 3 the earliest and 4 the latest date; other numbers set nothing.
CNVDate::CNVDate(int32_t kind) {
    switch (kind) {
        case 1:
        case 2: SetToday(); break;
        case 3: SetMinDate(); break;
        case 4: SetMaxDate(); break;
        default: break;
    }
}

bool CNVDate::SetDate(int16_t year, int16_t month, int16_t day) {
    return SetDateAndSeconds(year, month, day, 0);
}

bool CNVDate::ParseLocaleDate(const char* text) {
    return ParseLocale(kParseDateOnly, text);
}

bool CNVDate::SetRelativeDay(NVRelativeDay which) {
    CNVDateParts today;
    if (!GetLocalTimeParts(today)) {
        Clear();
        return false;
    }
    return SetRelativeDay(which, today);
}

bool CNVDate::SetRelativeDay(NVRelativeDay which, const CNVDateParts& today) {
    Clear();
    // The year is checked before it is narrowed to int16_t.
    if (today.year < 1 || today.year > 9999 ||
        !SetDate(static_cast<int16_t>(today.year), static_cast<int16_t>(today.month + 1),
                 static_cast<int16_t>(today.day))) {
        return false;
    }
    auto year = static_cast<int16_t>(today.year);
    CNVDateParts parts;
    Split(parts);
    // The weekday is worked out from the date, so a caller's parts need only a correct year, month
    // and day.
    int32_t weekDay = parts.weekDay;
    switch (which) {
        case NVRelativeDay::Today: break;
        case NVRelativeDay::Yesterday: AddDays(-1); break;
        // Weeks start on Sunday, weekday 0. On a Wednesday (3) this goes back three days, and
        // EndOfWeek goes forward 6 - 3 = 3 to Saturday.
        case NVRelativeDay::StartOfWeek: AddDays(-weekDay); break;
        case NVRelativeDay::EndOfWeek: AddDays(6 - weekDay); break;
        case NVRelativeDay::StartOfLastWeek: AddDays(-weekDay - 7); break;
        case NVRelativeDay::EndOfLastWeek: AddDays(-weekDay - 1); break;
        case NVRelativeDay::StartOfMonth: SetDate(year, static_cast<int16_t>(today.month + 1), 1); break;
        case NVRelativeDay::EndOfMonth:
            // Starting from the first avoids the day clamping in AddMonths and finds the end of
            // months of any length.
            SetDate(year, static_cast<int16_t>(today.month + 1), 1);
            AddMonths(1);
            AddDays(-1);
            break;
        case NVRelativeDay::StartOfLastMonth:
            SetDate(year, static_cast<int16_t>(today.month + 1), 1);
            AddMonths(-1);
            break;
        case NVRelativeDay::EndOfLastMonth:
            SetDate(year, static_cast<int16_t>(today.month + 1), 1);
            AddDays(-1);
            break;
        case NVRelativeDay::StartOfYear: SetDate(year, 1, 1); break;
        case NVRelativeDay::EndOfYear: SetDate(year, 12, 31); break;
        // In year 1 this asks for year 0, which SetDate refuses, so the result is unset.
        case NVRelativeDay::StartOfLastYear: SetDate(static_cast<int16_t>(year - 1), 1, 1); break;
        case NVRelativeDay::EndOfLastYear:
            SetDate(year, 1, 1);
            AddDays(-1);
            break;
    }
    // A step that left the valid range has made the value unset, and that shows here as false.
    return IsSet();
}

// =============================================================== CNVDateTime

CNVDateTime::CNVDateTime(int16_t year, int16_t month, int16_t day, int16_t hour, int16_t minute,
                         int16_t second) {
    SetDateTime(year, month, day, hour, minute, second);
}

CNVDateTime::CNVDateTime(int32_t kind) {
    switch (kind) {
        case 1:
        // Unlike the date class, whose today comes from SetToday, kinds 1 and 2 take the current
        // time in UTC.
        case 2: SetNowUtc(); break;
        case 3: SetMinDate(); break;
        case 4: SetMaxDate(); break;
        default: break;
    }
}

bool CNVDateTime::SetDateTime(int16_t year, int16_t month, int16_t day, int16_t hour, int16_t minute,
                              int16_t second) {
    return Set(year, month, day, hour, minute, second);
}

bool CNVDateTime::SetNowUtc() {
    Clear();
    time_t now = time(nullptr);
    if (now == static_cast<time_t>(-1)) return false;
    double seconds = static_cast<double>(now) + kUnixEpochSeconds;
    if (!InValidRange(seconds)) return false;
    StoreSeconds(seconds);
    return true;
}

// =========================================================== CNVDateTimeList

CNVDateTimeList::~CNVDateTimeList() {
    // The list owns its items, so they must come from new. Positions count from 1.
    for (int32_t i = GetCount(); i >= 1; --i) delete static_cast<CNVDateTime*>(GetItemPtrAt(i));
}

int32_t CNVDateTimeList::Add(CNVDateTime* value) {
    return AppendIfNotNull(value) ? 1 : 0;
}

void CNVDateTimeList::DeleteAll() {
    std::vector<CNVDateTime*> items;
    // The pointers are saved first because they can no longer be fetched from the list after the
    // removal.
    for (int32_t i = 1; i <= GetCount(); ++i) items.push_back(static_cast<CNVDateTime*>(GetItemPtrAt(i)));
    RemoveItems(static_cast<uint32_t>(GetCount()), 1);
    // A locked list refuses the removal and keeps its items alive.
    if (GetCount() != 0) return;
    for (CNVDateTime* item : items) delete item;
}

// ================================================================== helpers

int32_t CompareDateTimes(const CNVBaseDateTime* a, const CNVBaseDateTime* b, bool exact) {
    // Also covers two null pointers, which count as equal; a single null sorts before any value.
    if (a == b) return 0;
    if (a == nullptr) return -1;
    if (b == nullptr) return 1;
    return a->Compare(*b, exact);
}

int32_t CompareDateTimesAdapter(const CNVBaseDateTime& a, const CNVBaseDateTime& b, bool exact) {
    return CompareDateTimes(&a, &b, exact);
}

bool GetLocalTimeParts(CNVDateParts& parts) {
    parts = CNVDateParts();
    tzset();
    time_t now = time(nullptr);
    struct tm local {};
    if (now == static_cast<time_t>(-1) || localtime_r(&now, &local) == nullptr) return false;
    parts.second = local.tm_sec;
    parts.minute = local.tm_min;
    parts.hour = local.tm_hour;
    parts.day = local.tm_mday;
    // Uses the same counting as Split, month from 0 and yearDay from 1, so that SetRelativeDay can
    // take parts from either.
    parts.month = local.tm_mon;
    parts.year = local.tm_year + 1900;
    parts.weekDay = local.tm_wday;
    parts.yearDay = local.tm_yday + 1;
    // A negative tm_isdst means that the library does not know; it counts as no daylight saving
    // time.
    parts.isDst = local.tm_isdst > 0 ? 1 : 0;
    return true;
}

// ============================================================ request buffer

CAXReqBuffer& CAXReqBuffer::WriteDateTime(const CNVBaseDateTime& value) {
    value.Write(*this);
    // Returning the buffer lets calls be chained.
    return *this;
}

bool CAXReqBuffer::ReadDateTime(CNVBaseDateTime& value) {
    return value.Read(*this);
}
