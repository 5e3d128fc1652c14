#include "model/date_range.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

#include "model/filter_test_fixture.h"
#include "platform/common/clock.h"

namespace {

using ax::testing::MakeRestriction;
using ax::testing::MakeRow;
using ax::testing::NamingLookup;
using ax::testing::TestDateRange;
using ax::testing::TestFilter;
using ax::testing::TestRecord;

// Date fields below 100 hold dates, from 100 on date-times.
constexpr int32_t kDateField = 5;
constexpr int32_t kDateTimeField = 105;

std::string Stamp(const CNVBaseDateTime& value) {
    CAXString text;
    value.FormatStamp(text);
    return text.GetCString();
}

CNVDateTime At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return CNVDateTime(static_cast<int16_t>(y), static_cast<int16_t>(mo), static_cast<int16_t>(d),
                       static_cast<int16_t>(h), static_cast<int16_t>(mi), static_cast<int16_t>(s));
}

// Local time is US Eastern (daylight saving time from the second Sunday of
// March to the first Sunday of November); today comes from a test clock.
class DateRangeTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* zone = std::getenv("TZ");
        m_hadZone = zone != nullptr;
        if (m_hadZone) m_savedZone = zone;
        setenv("TZ", "EST5EDT,M3.2.0,M11.1.0", 1);
        tzset();
        m_previousClock = SetDateRangeClock(&m_clock);
    }
    void TearDown() override {
        SetDateRangeClock(m_previousClock);
        if (m_hadZone)
            setenv("TZ", m_savedZone.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

    // Noon UTC lies on the same calendar day in Eastern time.
    void SetToday(int y, int mo, int d) {
        SetDateRangeClock(&m_clock);
        struct tm utc {};
        utc.tm_year = y - 1900;
        utc.tm_mon = mo - 1;
        utc.tm_mday = d;
        utc.tm_hour = 12;
        m_clock.SetWallTime(std::chrono::system_clock::from_time_t(timegm(&utc)));
    }
    // The clock answers (time_t)-1, as time() does when it cannot read the clock.
    void BreakClock() { SetDateRangeClock(&m_broken); }

    static std::unique_ptr<TestDateRange> Period(int16_t period, int32_t field) {
        std::unique_ptr<TestDateRange> range(MakeRestriction<TestDateRange>(field));
        range->SetNamedPeriod(period);
        return range;
    }

    class BrokenClock : public ax::platform::Clock {
    public:
        WallTime WallNow() const override { return std::chrono::system_clock::from_time_t(-1); }
    };

    ax::platform::TestClock m_clock;
    BrokenClock m_broken;
    const ax::platform::Clock* m_previousClock = nullptr;
    std::string m_savedZone;
    bool m_hadZone = false;
};

TEST_F(DateRangeTest, NamedPeriodsOnAWednesday) {
    struct Case {
        int16_t period;
        CNVDateTime firstDay, lastDay;  // date-only bounds: first day 00:00:00, last day 23:59:59
        CNVDateTime start, end;         // date-time bounds in UTC
    };
    const Case cases[] = {
        {kPeriodToday, At(2026, 12, 16), At(2026, 12, 16), At(2026, 12, 16, 5), At(2026, 12, 17, 4, 59, 59)},
        {kPeriodThisWeek, At(2026, 12, 13), At(2026, 12, 19), At(2026, 12, 13, 5),
         At(2026, 12, 20, 4, 59, 59)},
        {kPeriodThisMonth, At(2026, 12, 1), At(2026, 12, 31), At(2026, 12, 1, 5), At(2027, 1, 1, 4, 59, 59)},
        {kPeriodThisYear, At(2026, 1, 1), At(2026, 12, 31), At(2026, 1, 1, 5), At(2027, 1, 1, 4, 59, 59)},
        {kPeriodYesterday, At(2026, 12, 15), At(2026, 12, 15), At(2026, 12, 15, 5),
         At(2026, 12, 16, 4, 59, 59)},
        {kPeriodLastWeek, At(2026, 12, 6), At(2026, 12, 12), At(2026, 12, 6, 5), At(2026, 12, 13, 4, 59, 59)},
        {kPeriodLastWeekToDate, At(2026, 12, 6), At(2026, 12, 9), At(2026, 12, 6, 5),
         At(2026, 12, 10, 4, 59, 59)},
        // 1 November 2026 starts in daylight saving time.
        {kPeriodLastMonth, At(2026, 11, 1), At(2026, 11, 30), At(2026, 11, 1, 4), At(2026, 12, 1, 4, 59, 59)},
        {kPeriodLastMonthToDate, At(2026, 11, 1), At(2026, 11, 16), At(2026, 11, 1, 4),
         At(2026, 11, 17, 4, 59, 59)},
        {kPeriodLastYear, At(2025, 1, 1), At(2025, 12, 31), At(2025, 1, 1, 5), At(2026, 1, 1, 4, 59, 59)},
        {kPeriodLastYearToDate, At(2025, 1, 1), At(2025, 12, 16), At(2025, 1, 1, 5),
         At(2025, 12, 17, 4, 59, 59)},
    };
    SetToday(2026, 12, 16);
    for (const Case& c : cases) {
        auto dates = Period(c.period, kDateField);
        ASSERT_TRUE(dates->PrepareForMatching()) << c.period;
        EXPECT_EQ(Stamp(dates->m_start), Stamp(c.firstDay)) << GetDatePeriodName(c.period);
        CNVDateTime lastSecond(c.lastDay);
        lastSecond.AddSeconds(86399);
        EXPECT_EQ(Stamp(dates->m_end), Stamp(lastSecond)) << GetDatePeriodName(c.period);

        auto times = Period(c.period, kDateTimeField);
        ASSERT_TRUE(times->PrepareForMatching()) << c.period;
        EXPECT_EQ(Stamp(times->m_start), Stamp(c.start)) << GetDatePeriodName(c.period);
        EXPECT_EQ(Stamp(times->m_end), Stamp(c.end)) << GetDatePeriodName(c.period);
    }
}

TEST_F(DateRangeTest, LocalDaysKeepTheirLengthAcrossDaylightSavingTime) {
    SetToday(2026, 3, 11);
    auto week = Period(kPeriodThisWeek, kDateTimeField);
    week->PrepareForMatching();
    EXPECT_EQ(Stamp(week->m_start), Stamp(At(2026, 3, 8, 5)));
    EXPECT_EQ(Stamp(week->m_end), Stamp(At(2026, 3, 15, 3, 59, 59)));
    auto today = Period(kPeriodToday, kDateTimeField);
    today->PrepareForMatching();
    EXPECT_EQ(Stamp(today->m_start), Stamp(At(2026, 3, 11, 4)));
    EXPECT_EQ(Stamp(today->m_end), Stamp(At(2026, 3, 12, 3, 59, 59)));
}

TEST_F(DateRangeTest, MonthAndYearArithmeticKeepsTheDayWhereTheMonthAllows) {
    SetToday(2026, 3, 31);
    auto month = Period(kPeriodLastMonthToDate, kDateField);
    month->PrepareForMatching();
    EXPECT_EQ(Stamp(month->m_start), Stamp(At(2026, 2, 1)));
    EXPECT_EQ(Stamp(month->m_end), Stamp(At(2026, 2, 28, 23, 59, 59)));

    // A year back from 29 February is 28 February, not an open end.
    SetToday(2028, 2, 29);
    auto year = Period(kPeriodLastYearToDate, kDateField);
    year->PrepareForMatching();
    EXPECT_EQ(Stamp(year->m_end), Stamp(At(2027, 2, 28, 23, 59, 59)));
    EXPECT_TRUE(year->IsDateMatch(At(2027, 2, 28, 12)));
    EXPECT_FALSE(year->IsDateMatch(At(2028, 1, 15)));
}

TEST_F(DateRangeTest, LastUnitsCountBackFromToday) {
    struct Case {
        int16_t count, unit;
        CNVDateTime first;
    };
    const Case cases[] = {
        {0, kUnitDays, At(2026, 12, 16)},  {3, kUnitDays, At(2026, 12, 13)},
        {2, kUnitWeeks, At(2026, 12, 2)},  {1, kUnitMonths, At(2026, 11, 16)},
        {1, kUnitYears, At(2025, 12, 16)},
    };
    SetToday(2026, 12, 16);
    for (const Case& c : cases) {
        std::unique_ptr<TestDateRange> range(MakeRestriction<TestDateRange>(kDateField));
        range->SetLastPeriod(c.count, c.unit);
        range->PrepareForMatching();
        EXPECT_EQ(Stamp(range->m_start), Stamp(c.first)) << c.count << "/" << c.unit;
        EXPECT_EQ(Stamp(range->m_end), Stamp(At(2026, 12, 16, 23, 59, 59))) << c.count << "/" << c.unit;
    }
    std::unique_ptr<TestDateRange> times(MakeRestriction<TestDateRange>(kDateTimeField));
    times->SetLastPeriod(1, kUnitDays);
    times->PrepareForMatching();
    EXPECT_EQ(Stamp(times->m_start), Stamp(At(2026, 12, 15, 5)));
    EXPECT_EQ(Stamp(times->m_end), Stamp(At(2026, 12, 17, 4, 59, 59)));
}

TEST_F(DateRangeTest, FixedDatesAndOpenEnds) {
    std::unique_ptr<TestDateRange> through(MakeRestriction<TestDateRange>(kDateField));
    through->SetFixedDates(CNVDate(), CNVDate(2026, 12, 20));
    EXPECT_EQ(through->GetValidationError(), 0);
    through->PrepareForMatching();
    EXPECT_TRUE(through->IsDateMatch(At(2026, 12, 20, 23, 59, 59)));
    EXPECT_FALSE(through->IsDateMatch(At(2026, 12, 21)));
    EXPECT_TRUE(through->IsDateMatch(At(1990, 1, 1)));

    std::unique_ptr<TestDateRange> times(MakeRestriction<TestDateRange>(kDateTimeField));
    times->SetFixedDates(CNVDate(2026, 12, 1), CNVDate(2026, 12, 20));
    times->PrepareForMatching();
    EXPECT_EQ(Stamp(times->m_start), Stamp(At(2026, 12, 1, 5)));
    EXPECT_EQ(Stamp(times->m_end), Stamp(At(2026, 12, 21, 4, 59, 59)));

    std::unique_ptr<TestDateRange> neither(MakeRestriction<TestDateRange>(kDateField));
    neither->SetFixedDates(CNVDate(), CNVDate());
    EXPECT_EQ(neither->GetValidationError(), kRestrictionBadDateRange);
    neither->PrepareForMatching();
    EXPECT_TRUE(neither->IsDateMatch(At(1, 1, 1)));
    EXPECT_FALSE(neither->IsDateMatch(CNVDateTime()));

    neither->SetFixedDates(CNVDate(2026, 5, 2), CNVDate(2026, 5, 1));
    EXPECT_EQ(neither->GetValidationError(), kRestrictionBadDateRange);
    neither->SetFixedDates(CNVDate(2026, 5, 1), CNVDate(2026, 5, 1));
    EXPECT_EQ(neither->GetValidationError(), 0);
    neither->SetNamedPeriod(kPeriodToday);
    neither->m_from.Clear();
    EXPECT_EQ(neither->GetValidationError(), 0);
}

TEST_F(DateRangeTest, UnsetValuesFailBeforeTheFlags) {
    SetToday(2026, 12, 16);
    auto range = Period(kPeriodToday, kDateField);
    range->PrepareForMatching();
    const CNVDateTime unset;
    struct Case {
        uint8_t exclude, negated;
        bool unsetPasses, todayPasses;
    };
    const Case cases[] = {{0, 0, false, true}, {1, 0, true, false}, {1, 1, false, true}, {0, 1, true, false}};
    for (const Case& c : cases) {
        range->m_exclude = c.exclude;
        range->m_not = c.negated;
        EXPECT_EQ(range->IsDateMatch(unset), c.unsetPasses) << int(c.exclude) << int(c.negated);
        EXPECT_EQ(range->IsDateMatch(At(2026, 12, 16, 8)), c.todayPasses) << int(c.exclude) << int(c.negated);
    }
}

TEST_F(DateRangeTest, AnUnreadableClockMatchesNothing) {
    BreakClock();
    auto range = Period(kPeriodToday, kDateField);
    EXPECT_FALSE(range->PrepareForMatching());
    for (uint8_t flags = 0; flags < 4; ++flags) {
        range->m_exclude = flags & 1;
        range->m_not = flags >> 1;
        EXPECT_FALSE(range->IsDateMatch(At(2026, 12, 16))) << int(flags);
        EXPECT_FALSE(range->IsDateMatch(CNVDateTime())) << int(flags);
    }
    // Fixed dates need no clock.
    std::unique_ptr<TestDateRange> fixed(MakeRestriction<TestDateRange>(kDateField));
    fixed->SetFixedDates(CNVDate(2026, 1, 1), CNVDate());
    EXPECT_TRUE(fixed->PrepareForMatching());

    // A filter whose tree holds such a range refuses every record, NOT or
    // not, until a build finds the clock again.
    TestFilter filter;
    filter.InsertRow(1, MakeRow(Period(kPeriodToday, kDateField).release(), kConnectorAnd, 0, 0, 1));
    TestRecord record;
    record.dates[kDateField] = At(1999, 1, 1);
    EXPECT_FALSE(filter.BuildRestrictionTree(false));
    EXPECT_FALSE(filter.IsMatch(&record, 0, nullptr));
    SetToday(2026, 12, 16);
    EXPECT_TRUE(filter.BuildRestrictionTree(false));
    EXPECT_TRUE(filter.IsMatch(&record, 0, nullptr));
    record.dates[kDateField] = At(2026, 12, 16, 9);
    EXPECT_FALSE(filter.IsMatch(&record, 0, nullptr));
}

TEST_F(DateRangeTest, SettersClampTheirValues) {
    TestDateRange range;
    range.SetNamedPeriod(12);
    EXPECT_EQ(range.m_mode, kDateRangeNamedPeriod);
    EXPECT_EQ(range.m_period, kPeriodToday);
    range.SetNamedPeriod(-1);
    EXPECT_EQ(range.m_period, kPeriodToday);
    range.SetLastPeriod(10000, 0);
    EXPECT_EQ(range.m_mode, kDateRangeLastUnits);
    EXPECT_EQ(range.m_count, 0);
    EXPECT_EQ(range.m_unit, kUnitDays);

    // Period 0 has no bounds: every set value passes.
    BreakClock();
    range.SetNamedPeriod(0);
    EXPECT_EQ(range.m_period, 0);
    EXPECT_TRUE(range.PrepareForMatching());
    EXPECT_TRUE(range.IsDateMatch(At(1800, 1, 1)));
}

TEST_F(DateRangeTest, TaggedValuesFollowTheModeSetFirst) {
    TestDateRange range;
    const auto set = [&range](const char(&tag)[5], const char* text) {
        return range.SetFromTaggedValue(AXFourCC(tag), CAXString(text));
    };
    set("BUTN", "3");
    set("LAST", "10000");
    set("PERI", "5");
    set("WHEN", "5");
    EXPECT_EQ(range.m_mode, kDateRangeLastUnits);
    EXPECT_EQ(range.m_count, 0);
    EXPECT_EQ(range.m_unit, kUnitDays);
    EXPECT_EQ(range.m_period, kPeriodToday);
    set("LAST", "30");
    set("PERI", "4");
    EXPECT_EQ(range.m_count, 30);
    EXPECT_EQ(range.m_unit, kUnitYears);

    set("BUTN", "2");
    set("WHEN", "6");
    set("LAST", "30");
    set("PERI", "3");
    EXPECT_EQ(range.m_period, kPeriodLastWeek);
    EXPECT_EQ(range.m_count, 1);
    EXPECT_EQ(range.m_unit, kUnitDays);
    set("WHEN", "12");
    EXPECT_EQ(range.m_period, kPeriodToday);

    CAXString typed;
    CNVDate(2026, 2, 3).FormatShortDate(typed);
    set("FROM", typed.GetCString());
    EXPECT_FALSE(range.m_from.IsSet());
    set("BUTN", "9");
    EXPECT_EQ(range.m_mode, kDateRangeNamedPeriod);
    set("BUTN", "1");
    set("FROM", typed.GetCString());
    set("THRU", "");
    set("EXCL", "1");
    EXPECT_EQ(Stamp(range.m_from), Stamp(At(2026, 2, 3)));
    EXPECT_FALSE(range.m_through.IsSet());
    EXPECT_EQ(range.m_exclude, 1);
    EXPECT_FALSE(set("CONT", "x"));
}

TEST_F(DateRangeTest, ConditionTexts) {
    NamingLookup lookup;
    lookup.fieldNames[kDateField] = "Due";
    CAXString from;
    CAXString through;
    CAXString none;
    CNVDate(2026, 2, 3).FormatShortDate(from);
    CNVDate(2026, 3, 4).FormatShortDate(through);
    CNVDate().FormatShortDate(none);
    const std::string f = from.GetCString();
    const std::string t = through.GetCString();
    struct Case {
        int16_t mode;
        bool hasFrom, hasThrough;
        uint8_t exclude;
        std::string text;
    };
    const Case cases[] = {
        {kDateRangeFixed, true, true, 0, "Due is from " + f + " through " + t},
        {kDateRangeFixed, true, true, 1, "Due is not from " + f + " through " + t},
        {kDateRangeFixed, true, false, 0, "Due is greater than or equal to " + f},
        {kDateRangeFixed, true, false, 1, "Due is not greater than " + f},
        {kDateRangeFixed, false, true, 0, "Due is less than or equal to " + t},
        {kDateRangeFixed, false, true, 1, "Due is not less than " + t},
        {kDateRangeFixed, false, false, 0, std::string("Due is less than or equal to ") + none.GetCString()},
        {kDateRangeNamedPeriod, false, false, 0, "Due is Last Week"},
        {kDateRangeNamedPeriod, false, false, 1, "Due is not Last Week"},
        {kDateRangeLastUnits, false, false, 0, "Due in the last 3 weeks"},
        {kDateRangeLastUnits, false, false, 1, "Due not  in the last 3 weeks"},
    };
    for (const Case& c : cases) {
        TestDateRange range;
        range.m_fieldId = kDateField;
        range.m_exclude = c.exclude;
        if (c.mode == kDateRangeFixed)
            range.SetFixedDates(c.hasFrom ? CNVDate(2026, 2, 3) : CNVDate(),
                                c.hasThrough ? CNVDate(2026, 3, 4) : CNVDate());
        if (c.mode == kDateRangeNamedPeriod) range.SetNamedPeriod(kPeriodLastWeek);
        if (c.mode == kDateRangeLastUnits) range.SetLastPeriod(3, kUnitWeeks);
        CAXString text;
        range.AppendDescription(text, &lookup);
        EXPECT_EQ(std::string(text.GetCString()), c.text);
    }
    TestDateRange unnamed;
    CAXString text;
    unnamed.AppendDescription(text, &lookup);
    EXPECT_STREQ(text.GetCString(), "");
}

TEST_F(DateRangeTest, CopiesCarryTheSettingButNotTheBounds) {
    SetToday(2026, 12, 16);
    auto range = Period(kPeriodThisMonth, kDateField);
    range->m_exclude = 1;
    range->PrepareForMatching();
    std::unique_ptr<CFieldRestriction> copy(range->Clone());
    auto* dates = dynamic_cast<TestDateRange*>(copy.get());
    ASSERT_NE(dates, nullptr);
    EXPECT_EQ(dates->m_period, kPeriodThisMonth);
    EXPECT_EQ(dates->m_exclude, 1);
    EXPECT_FALSE(dates->m_start.IsSet());
    EXPECT_FALSE(dates->m_end.IsSet());
}

}  // namespace
