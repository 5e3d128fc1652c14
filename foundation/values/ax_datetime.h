// Dates and times: a value of seconds since 0000-01-01 (UTC unless a caller
// says local), its wire form, calendar arithmetic, local time zones, the
// user's locale for text, and relative days for date filters. One thread at
// a time per value; the free functions are safe for concurrent use, except
// SetDateParseClock, which tests set while nothing parses.
#pragma once

#include <cstdint>

#include "foundation/values/ax_array.h"

class CAXString;
class CAXReqBuffer;
namespace ax::platform {
class Clock;
}

// Broken-down form of a date-time. Unlike struct tm the year is the full
// number and the day of the year counts from 1.
struct CNVDateParts {
    int32_t second = 0;   // 0-59
    int32_t minute = 0;   // 0-59
    int32_t hour = 0;     // 0-23
    int32_t day = 0;      // 1-31
    int32_t month = 0;    // 0-11
    int32_t year = 0;     // 1-9999
    int32_t weekDay = 0;  // 0-6, 0 = Sunday
    int32_t yearDay = 0;  // 1-366
    int32_t isDst = 0;    // always 0 from Split
};

// Relative local days, as the date filters name them.
enum class NVRelativeDay {
    Today,
    Yesterday,
    StartOfWeek,
    EndOfWeek,
    StartOfLastWeek,
    EndOfLastWeek,
    StartOfMonth,
    EndOfMonth,
    StartOfLastMonth,
    EndOfLastMonth,
    StartOfYear,
    EndOfYear,
    StartOfLastYear,
    EndOfLastYear,
};

// UTC boundaries of local days for date-time filters.
enum class NVLocalBoundary {
    Midnight,
    DayEnd,
    YesterdayStart,
    YesterdayEnd,
    WeekStart,
    WeekEnd,
    LastWeekStart,
    LastWeekEnd,
    MonthStart,
    MonthEnd,
    LastMonthStart,
    LastMonthEnd,
    YearStart,
    LastYearStart,
    LastYearEnd,
};

// Every date and date-time of the system: whole seconds since 0000-01-01
// 00:00:00 of the proleptic Gregorian calendar (year 0 is a leap year) and a
// flag saying whether a value is held. Instants are kept in UTC; local time
// is only made for display and for day boundaries. A set value always lies
// between 0001-01-01 00:00:00 and 9999-12-31 23:59:59.
class CNVBaseDateTime {
public:
    static constexpr double kMinSeconds = 31622400.0;           // 0001-01-01 00:00:00
    static constexpr double kMaxDateSeconds = 315569433600.0;   // 9999-12-31 00:00:00
    static constexpr double kMaxSeconds = 315569519999.0;       // 9999-12-31 23:59:59
    static constexpr double kUnixEpochSeconds = 62167219200.0;  // 1970-01-01 00:00:00

    // Conversion flags of ParseLocale.
    static constexpr uint32_t kParseTimeOnly = 0x1;
    static constexpr uint32_t kParseDateOnly = 0x2;

    CNVBaseDateTime() = default;
    CNVBaseDateTime(const CNVBaseDateTime&) = default;
    CNVBaseDateTime& operator=(const CNVBaseDateTime&) = default;
    virtual ~CNVBaseDateTime();

    // Wire form: the set byte, then the seconds as a little-endian double
    // (written whatever the flag).
    virtual void Write(CAXReqBuffer& buffer) const;
    // A flag of 0 reads as not set whatever the double holds; a set value
    // outside the valid range (or not a number) is refused and reads as not
    // set; a fraction of a second is dropped. False when the buffer ran
    // short or the value was refused.
    virtual bool Read(CAXReqBuffer& buffer);

    // --- state
    bool IsSet() const { return m_set != 0; }
    double GetSeconds() const { return m_seconds; }
    void Clear();
    void Copy(const CNVBaseDateTime& other);
    void Assign(const CNVBaseDateTime& other);

    // False (and not set) for a day or time that does not exist.
    bool SetDateAndSeconds(int16_t year, int16_t month, int16_t day, uint32_t secondsOfDay);
    bool Set(int16_t year, int16_t month, int16_t day, int16_t hour, int16_t minute, int16_t second);
    void SetMinDate();
    void SetMaxDate();
    // The open end: set and exactly 9999-12-31 00:00:00.
    bool IsMaxDate() const;

    // --- parts (0 when not set)
    int32_t GetYear() const;
    int32_t GetMonth() const;  // 1-12
    int32_t GetDay() const;
    int32_t GetHour() const;
    int32_t GetMinute() const;
    int32_t GetSecond() const;
    uint32_t GetSecondsOfDay() const;
    static uint32_t SecondsOfDay(double seconds);
    // False and all fields 0 when not set.
    bool Split(CNVDateParts& parts) const;
    // Seconds since 1970-01-01 00:00:00 (UTC for an instant); -1 for a value
    // before 1970 or not set.
    int64_t ToUnixTime() const;
    // Parts of the local time of this UTC value.
    int32_t GetLocalDay() const;
    int32_t GetLocalMonth() const;
    int32_t GetLocalYear() const;
    int32_t GetLocalHour() const;
    int32_t GetLocalMinute() const;
    int32_t GetLocalSecond() const;

    // --- arithmetic (nothing happens to a value that is not set; a result
    // outside the valid range leaves the value not set)
    void AddScaled(int64_t n, double unit);
    void AddSeconds(int64_t n);
    void AddMinutes(int32_t n);
    void AddDays(int32_t n);
    void AddWeeks(int32_t n);
    // Keeps day and time; a day missing in the new month steps back to the
    // month's last day.
    void AddMonths(int32_t n);
    // 29 February into a year that is not a leap year leaves the value not set.
    void AddYears(int32_t n);

    // --- comparison: -1, 0 or 1; a value that is not set sorts first
    int32_t Compare(const CNVBaseDateTime& other, bool exact) const;
    bool IsSameDay(const CNVBaseDateTime& other) const;
    bool IsAfter(const CNVBaseDateTime& other) const;

    // --- text
    // "YYYYMMDDHH:MM:SS"; 16 spaces when not set.
    void FormatStamp(CAXString& text) const;
    // Null text and 16 spaces give true and not set.
    bool ParseStamp(const char* text, bool withTime);

    // Locale text of the value as it stands (no zone conversion).
    void FormatLocale(CAXString& text, bool withDate, bool withTime, bool longDate, bool withSeconds,
                      bool hours24) const;
    void FormatShortDate(CAXString& text) const;
    void FormatTime(CAXString& text, bool withSeconds, bool hours24) const;
    void FormatDateTime(CAXString& text, bool withSeconds, bool hours24) const;

    // Locale text of the local time of this UTC value.
    void FormatLocal(CAXString& text, bool withDate, bool withTime, bool longDate, bool withSeconds,
                     bool hours24) const;
    void FormatLocalDate(CAXString& text) const;
    void FormatLocalTime(CAXString& text, bool withSeconds, bool hours24) const;
    void FormatLocalDateTime(CAXString& text, bool withSeconds, bool hours24) const;
    void FormatLocalLongDateTime(CAXString& text, bool withSeconds, bool hours24) const;

    // Locale text of the value moved by a number of seconds.
    void FormatShifted(CAXString& text, int32_t shiftSeconds, bool withDate, bool withTime, bool longDate,
                       bool withSeconds, bool hours24) const;
    void FormatShiftedDateTime(CAXString& text, int32_t shiftSeconds, bool withSeconds, bool hours24) const;

    // Reads a date, a time or both as the user's locale writes them (and
    // ISO 8601 dates). A two-digit year 30-99 is 1930-1999 and 00-29 is
    // 2000-2029; a date typed without a year takes the current local year
    // (SetDateParseClock). True when set; false and not set on failure.
    bool ParseLocale(uint32_t flags, const char* text);
    bool ParseVariant(const char* text);

    // --- zones
    // Target gets the local time of this UTC value.
    void ToLocal(CNVBaseDateTime& target) const;
    // This becomes the UTC value of a local value.
    void SetFromLocal(const CNVBaseDateTime& local);
    void SetFromLocalValue(CNVBaseDateTime local);

    // UTC instants of local day boundaries (for date-time filters), today
    // being the local date now.
    bool SetLocalBoundaryUtc(NVLocalBoundary boundary);
    // The same for a given local today (year, month 0-11, day, week day).
    bool SetLocalBoundaryUtc(NVLocalBoundary boundary, const CNVDateParts& today);
    bool SetLocalMidnightUtc() { return SetLocalBoundaryUtc(NVLocalBoundary::Midnight); }
    bool SetLocalDayEndUtc() { return SetLocalBoundaryUtc(NVLocalBoundary::DayEnd); }
    bool SetLocalYesterdayStartUtc() { return SetLocalBoundaryUtc(NVLocalBoundary::YesterdayStart); }
    bool SetLocalYesterdayEndUtc() { return SetLocalBoundaryUtc(NVLocalBoundary::YesterdayEnd); }
    bool SetLocalWeekStartUtc() { return SetLocalBoundaryUtc(NVLocalBoundary::WeekStart); }
    bool SetLocalWeekEndUtc() { return SetLocalBoundaryUtc(NVLocalBoundary::WeekEnd); }
    bool SetLocalLastWeekStartUtc() { return SetLocalBoundaryUtc(NVLocalBoundary::LastWeekStart); }
    bool SetLocalLastWeekEndUtc() { return SetLocalBoundaryUtc(NVLocalBoundary::LastWeekEnd); }
    bool SetLocalMonthStartUtc() { return SetLocalBoundaryUtc(NVLocalBoundary::MonthStart); }
    bool SetLocalMonthEndUtc() { return SetLocalBoundaryUtc(NVLocalBoundary::MonthEnd); }
    bool SetLocalLastMonthStartUtc() { return SetLocalBoundaryUtc(NVLocalBoundary::LastMonthStart); }
    bool SetLocalLastMonthEndUtc() { return SetLocalBoundaryUtc(NVLocalBoundary::LastMonthEnd); }
    bool SetLocalYearStartUtc() { return SetLocalBoundaryUtc(NVLocalBoundary::YearStart); }
    bool SetLocalLastYearStartUtc() { return SetLocalBoundaryUtc(NVLocalBoundary::LastYearStart); }
    bool SetLocalLastYearEndUtc() { return SetLocalBoundaryUtc(NVLocalBoundary::LastYearEnd); }

protected:
    // Stores a value already known to lie in the valid range.
    void StoreSeconds(double seconds) {
        m_seconds = seconds;
        m_set = 1;
    }

    double m_seconds = 0.0;
    uint8_t m_set = 0;
};

// A calendar day: midnight of that day, never converted between zones.
class CNVDate : public CNVBaseDateTime {
public:
    CNVDate() = default;
    CNVDate(const CNVBaseDateTime& other) : CNVBaseDateTime(other) {}
    CNVDate(int16_t year, int16_t month, int16_t day);
    // 1 or 2: today; 3: the smallest date; 4: the largest date; else not set.
    explicit CNVDate(int32_t kind);

    bool SetDate(int16_t year, int16_t month, int16_t day);
    bool ParseLocaleDate(const char* text);

    // Local calendar days relative to today; not set when the local time
    // cannot be read.
    bool SetRelativeDay(NVRelativeDay which);
    // The same for a given local today (year, month 0-11, day, week day).
    bool SetRelativeDay(NVRelativeDay which, const CNVDateParts& today);
    bool SetToday() { return SetRelativeDay(NVRelativeDay::Today); }
    bool SetYesterday() { return SetRelativeDay(NVRelativeDay::Yesterday); }
    bool SetStartOfWeek() { return SetRelativeDay(NVRelativeDay::StartOfWeek); }
    bool SetEndOfWeek() { return SetRelativeDay(NVRelativeDay::EndOfWeek); }
    bool SetStartOfLastWeek() { return SetRelativeDay(NVRelativeDay::StartOfLastWeek); }
    bool SetEndOfLastWeek() { return SetRelativeDay(NVRelativeDay::EndOfLastWeek); }
    bool SetStartOfMonth() { return SetRelativeDay(NVRelativeDay::StartOfMonth); }
    bool SetEndOfMonth() { return SetRelativeDay(NVRelativeDay::EndOfMonth); }
    bool SetStartOfLastMonth() { return SetRelativeDay(NVRelativeDay::StartOfLastMonth); }
    bool SetEndOfLastMonth() { return SetRelativeDay(NVRelativeDay::EndOfLastMonth); }
    bool SetStartOfYear() { return SetRelativeDay(NVRelativeDay::StartOfYear); }
    bool SetEndOfYear() { return SetRelativeDay(NVRelativeDay::EndOfYear); }
    bool SetStartOfLastYear() { return SetRelativeDay(NVRelativeDay::StartOfLastYear); }
    bool SetEndOfLastYear() { return SetRelativeDay(NVRelativeDay::EndOfLastYear); }
};

// An instant, stored in UTC.
class CNVDateTime : public CNVBaseDateTime {
public:
    CNVDateTime() = default;
    CNVDateTime(const CNVBaseDateTime& other) : CNVBaseDateTime(other) {}
    CNVDateTime(int16_t year, int16_t month, int16_t day, int16_t hour, int16_t minute, int16_t second);
    // 1 or 2: now; 3: the smallest date; 4: the largest date; else not set.
    explicit CNVDateTime(int32_t kind);

    bool SetDateTime(int16_t year, int16_t month, int16_t day, int16_t hour, int16_t minute, int16_t second);
    // The system clock in UTC, whole seconds.
    bool SetNowUtc();
};

// Owning list of date-time pointers.
class CNVDateTimeList : public LList {
public:
    CNVDateTimeList() = default;
    CNVDateTimeList(const CNVDateTimeList&) = delete;
    CNVDateTimeList& operator=(const CNVDateTimeList&) = delete;
    ~CNVDateTimeList() override;

    // Appends a non-null value and takes it over: 1, or 0 for null or a
    // refused insertion (the caller keeps the value then).
    int32_t Add(CNVDateTime* value);
    void DeleteAll();
};

// Three-way comparison for sorted lists and list windows: a null value sorts
// first, then Compare (exactly, or by whole days).
int32_t CompareDateTimes(const CNVBaseDateTime* a, const CNVBaseDateTime* b, bool exact);
int32_t CompareDateTimesAdapter(const CNVBaseDateTime& a, const CNVBaseDateTime& b, bool exact);

// The clock that a date typed without a year takes its year from (its wall
// time in the local time zone). Null restores the system clock. Set it while
// no other thread parses (tests set a TestClock); it must outlive its use.
void SetDateParseClock(const ax::platform::Clock* clock);

// Broken-down local time now (full year, month 0-11, day of year from 1).
bool GetLocalTimeParts(CNVDateParts& parts);

// Start-up check that a short date written in the user's locale reads back
// as the same date; false with the explanation in message otherwise.
bool CheckShortDateFormat(CAXString& message);
