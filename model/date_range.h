// The date range restriction: fixed from/through dates, a named period
// relative to today ("This Week", "Last Month to Date" ...) or the last N
// days, weeks, months or years, turned into two bounds before matching
// (calendar dates for date-only fields, UTC instants of local day boundaries
// for date-time fields); and the clock the relative settings read.
// A restriction: one thread at a time. The clock setting: safe for concurrent use.
#pragma once

#include <cstdint>

#include "foundation/values/ax_datetime.h"
#include "model/restriction.h"
#include "platform/common/clock.h"

// Installs the clock every date range reads today's date from (none: the
// system clock) and returns the one installed before. The clock must outlive
// its use; tests install an ax::platform::TestClock.
const ax::platform::Clock* SetDateRangeClock(const ax::platform::Clock* clock);
// Today's local date (year, month 0-11, day, week day with Sunday 0) from the
// installed clock's wall time; false when the clock cannot be read (it
// answers (time_t)-1, as time() does) or its time is no local date of the
// years 1 to 9999.
bool GetDateRangeToday(CNVDateParts& today);

constexpr int16_t kDateRangeFixed = 1;
constexpr int16_t kDateRangeNamedPeriod = 2;
constexpr int16_t kDateRangeLastUnits = 3;

constexpr int16_t kPeriodToday = 1;
constexpr int16_t kPeriodThisWeek = 2;
constexpr int16_t kPeriodThisMonth = 3;
constexpr int16_t kPeriodThisYear = 4;
constexpr int16_t kPeriodYesterday = 5;
constexpr int16_t kPeriodLastWeek = 6;
constexpr int16_t kPeriodLastWeekToDate = 7;
constexpr int16_t kPeriodLastMonth = 8;
constexpr int16_t kPeriodLastMonthToDate = 9;
constexpr int16_t kPeriodLastYear = 10;
constexpr int16_t kPeriodLastYearToDate = 11;

constexpr int16_t kUnitDays = 1;
constexpr int16_t kUnitWeeks = 2;
constexpr int16_t kUnitMonths = 3;
constexpr int16_t kUnitYears = 4;

// The name of a named period 1..11 ("Today" ... "Last Year to Date"); "" otherwise.
const char* GetDatePeriodName(int32_t period);

// Kind 6. Body behind the field restriction's: from and through (u8 set flag,
// f64 seconds each), i16 period, i16 count, i16 unit, i16 mode. The computed
// bounds are never sent or copied.
class CDateRangeRestriction : public CFieldRestriction {
public:
    static constexpr int16_t kMaxCount = 9999;

    CDateRangeRestriction();

    int16_t GetKind() const override;
    // 3 for fixed dates when neither is set, or from lies days after through.
    int32_t GetValidationError() const override;
    // "BUTN" first (the others depend on the mode), then "EXCL", "FROM",
    // "THRU", "WHEN", "LAST", "PERI".
    bool SetFromTaggedValue(int32_t tag, const CAXString& text) override;
    // Computes the bounds for today. False, and the restriction then passes
    // no value, when a relative setting cannot read the clock.
    bool PrepareForMatching() override;
    // Whether the field holds dates without time; true here, record kinds
    // answer by field.
    virtual bool IsDateOnlyField() const;

    // Mode 2; a period outside 0..11 becomes 1 (0 gives no bounds).
    void SetNamedPeriod(int16_t period);
    // Mode 3; a count outside 0..9999 becomes 0, a unit outside 1..4 becomes 1.
    void SetLastPeriod(int16_t count, int16_t unit);
    // Mode 1 with these dates (either may be not set: an open end).
    void SetFixedDates(const CNVDate& from, const CNVDate& through);

    // The bounds for a given local today (the preparation passes the clock's).
    void ComputeBounds(const CNVDateParts& today, bool dateOnly);
    // The full test of one value: flags applied; a value that is not set
    // fails before the flags; nothing passes after a failed preparation.
    bool IsDateMatch(const CNVBaseDateTime& value) const;
    // The test before the flags.
    bool TestValue(const CNVBaseDateTime& value) const;
    bool HasFailedBounds() const { return m_boundsFailed; }

    CNVDate m_from;
    CNVDate m_through;
    CNVDateTime m_start;
    CNVDateTime m_end;
    int16_t m_period = kPeriodToday;
    int16_t m_count = 1;
    int16_t m_unit = kUnitDays;
    int16_t m_mode = kDateRangeFixed;

protected:
    void WriteBody(CAXReqBuffer& buffer) const override;
    bool ReadBody(CAXReqBuffer& buffer) override;
    void AppendCondition(CAXString& text, CNVLookup* lookup) const override;

private:
    // Whether the setting depends on today's date.
    bool IsRelative() const;

    bool m_boundsFailed = false;
};
