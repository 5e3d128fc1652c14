/*
 * Exercises the calendar date and time classes, from field setting, splitting and arithmetic
 * through the stamp and wire forms to zone conversion, locale text and an owning list. A value is
 * a set flag plus a count of seconds, so a typical test builds one, runs a single operation and
 * checks the flag, the seconds or the sixteen-character stamp. Many targets start out holding a
 * valid date, which shows that a refused operation clears them. Zone and locale results depend on
 * process-wide environment variables and a replaceable parse clock, so those tests set both before
 * the call and keep them in place for one scope.
 */
#include "foundation/values/ax_datetime.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "foundation/values/ax_req_buffer.h"
#include "foundation/values/ax_string.h"
#include "platform/common/clock.h"
#include "testing/env.h"
#include "testing/wire.h"

// glibc's newlocale keeps a copy of LOCPATH that it never frees; the locale
// tests below set LOCPATH, so the leak checker is told about that one block.
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions() {
    // The pattern is matched against function names in the allocation stack, so any other leak
    // allocated through this glibc function is hidden as well.
    return "leak:__argz_add_sep\n";
}

namespace {

// Central European and US Eastern rules written out, so that the tests need
// no zone database.
constexpr const char* kBerlin = "CET-1CEST,M3.5.0,M10.5.0/3";
// In this POSIX notation the offset counts hours west of Greenwich, so EST5 is UTC-5 and CET-1 is
// UTC+1. M3.2.0 is the second Sunday of March, and week 5 means the last one. A switch without a
// "/hour" part happens at 02:00 local time.
constexpr const char* kNewYork = "EST5EDT,M3.2.0,M11.1.0";

using ax::testing::ScopedEnv;

// Gives a value that is not set as sixteen blanks, so expected strings can cover that state too.
// The result is a std::string because the characters belong to the local text, which is gone after
// the return.
std::string Stamp(const CNVBaseDateTime& value) {
    CAXString text;
    value.FormatStamp(text);
    return text.GetCString();
}

// Uses EXPECT rather than ASSERT because ASSERT needs a function returning void. After a mistyped
// stamp the caller therefore goes on with a value that is not set.
CNVDateTime FromStamp(const char* stamp) {
    CNVDateTime value;
    EXPECT_TRUE(value.ParseStamp(stamp, true)) << stamp;
    return value;
}

// Converts by whatever TZ holds at the time of the call, so the caller has to set the zone first.
std::string LocalStamp(const CNVBaseDateTime& utc) {
    CNVBaseDateTime local;
    utc.ToLocal(local);
    return Stamp(local);
}

}  // namespace

// ---------------------------------------------------------------- calendar

TEST(DateTime, FixedPointsOfTheCalendar) {
    // Months here count from 1, weekDay runs from 0 for Sunday, and yearDay counts from 1, so 3
    // February is day 34.
    struct Case {
        int16_t y, mo, d, h, mi, s;
        double seconds;
        int32_t weekDay, yearDay;
    };
    // Seconds are counted from the start of a year 0 with 366 days, which puts 1 January of year 1
    // at 366 * 86400 = 31622400. The start of 1970 is day 719528 on the same scale.
    const Case cases[] = {
        {1, 1, 1, 0, 0, 0, 31622400.0, 1, 1},
        {1970, 1, 1, 0, 0, 0, 62167219200.0, 4, 1},
        {2001, 2, 3, 0, 0, 0, 63148377600.0, 6, 34},
        {2000, 2, 29, 12, 0, 0, 63119044800.0, 2, 60},
        {2000, 12, 31, 0, 0, 0, 63145440000.0, 0, 366},
        {9999, 12, 31, 0, 0, 0, 315569433600.0, 5, 365},
        {9999, 12, 31, 23, 59, 59, 315569519999.0, 5, 365},
    };
    for (const Case& c : cases) {
        CNVDateTime value(c.y, c.mo, c.d, c.h, c.mi, c.s);
        ASSERT_TRUE(value.IsSet()) << c.y << "-" << c.mo << "-" << c.d;
        // Exact comparison of doubles is fine here: the values are whole numbers far below 2^53,
        // so each has an exact representation.
        EXPECT_EQ(value.GetSeconds(), c.seconds) << c.y;
        CNVDateParts parts;
        ASSERT_TRUE(value.Split(parts));
        EXPECT_EQ(parts.year, c.y);
        // Split counts months from 0 while the constructor and GetMonth count from 1. February is
        // 1 in the parts and 2 everywhere else in this test.
        EXPECT_EQ(parts.month, c.mo - 1);
        EXPECT_EQ(parts.day, c.d);
        EXPECT_EQ(parts.hour, c.h);
        EXPECT_EQ(parts.minute, c.mi);
        EXPECT_EQ(parts.second, c.s);
        EXPECT_EQ(parts.weekDay, c.weekDay) << c.y;
        EXPECT_EQ(parts.yearDay, c.yearDay) << c.y;
        EXPECT_EQ(parts.isDst, 0);
        EXPECT_EQ(value.GetMonth(), c.mo);
        EXPECT_EQ(value.GetSecondsOfDay(), static_cast<uint32_t>(c.h * 3600 + c.mi * 60 + c.s));
    }
    CNVDateTime max;
    max.SetMaxDate();
    EXPECT_TRUE(max.IsMaxDate());
    // The maximum date is midnight of 31 December 9999, not the last second of that day. One
    // second more is still within the range but is no longer the maximum date.
    max.AddSeconds(1);
    EXPECT_FALSE(max.IsMaxDate());
    CNVDateTime min;
    min.SetMinDate();
    EXPECT_EQ(Stamp(min), "0001010100:00:00");
}

// Walks a hand-kept calendar alongside the class, one day at a time from Monday 1 January of year
// 1 through 9999. Seconds, weekday and day of year are advanced independently, so an error in any
// leap rule shows up on the first day it affects. The checks are ASSERTs so that one mistake stops
// the loop instead of being reported for millions of days.
TEST(DateTime, EveryDaySplitsBackIntoItsFields) {
    int32_t y = 1, m = 1, d = 1, weekDay = 1, yearDay = 1;
    const int32_t lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    double expected = 31622400.0;
    CNVDate value;
    CNVDateParts parts;
    while (y <= 9999) {
        ASSERT_TRUE(value.SetDate(static_cast<int16_t>(y), static_cast<int16_t>(m), static_cast<int16_t>(d)));
        ASSERT_EQ(value.GetSeconds(), expected) << y << "-" << m << "-" << d;
        ASSERT_TRUE(value.Split(parts));
        ASSERT_TRUE(parts.year == y && parts.month == m - 1 && parts.day == d && parts.weekDay == weekDay &&
                    parts.yearDay == yearDay && parts.hour == 0)
            << y << "-" << m << "-" << d;
        // Century years are leap only when divisible by 400: 2000 has a 29 February, 1900 does
        // not.
        bool leap = y % 4 == 0 && (y % 100 != 0 || y % 400 == 0);
        int32_t length = lengths[m - 1] + (m == 2 && leap ? 1 : 0);
        expected += 86400.0;
        weekDay = (weekDay + 1) % 7;
        ++yearDay;
        if (++d > length) {
            d = 1;
            if (++m > 12) {
                m = 1;
                ++y;
                yearDay = 1;
            }
        }
    }
    // Reaching year 10000 proves that the loop covered the whole range, which is 9999 * 365 + 2424
    // leap days = 3652059 days.
    EXPECT_EQ(y, 10000);
}

TEST(DateTime, InvalidDatesAndTimesLeaveTheValueNotSet) {
    struct Case {
        int16_t y, mo, d, h, mi, s;
    };
    // Each row breaks one rule: leap days in 1900 and 2001, years outside 1 to 9999, months 0 and
    // 13, days 0, 31 April and 32, and a time field just past its limit. 60 is refused as a
    // second, so leap seconds have no representation.
    const Case cases[] = {
        {1900, 2, 29, 0, 0, 0}, {2001, 2, 29, 0, 0, 0}, {0, 6, 1, 0, 0, 0},     {10000, 1, 1, 0, 0, 0},
        {2001, 0, 1, 0, 0, 0},  {2001, 13, 1, 0, 0, 0}, {2001, 4, 31, 0, 0, 0}, {2001, 1, 0, 0, 0, 0},
        {2001, 1, 32, 0, 0, 0}, {2001, 1, 1, 24, 0, 0}, {2001, 1, 1, 0, 60, 0}, {2001, 1, 1, 0, 0, 60},
        {2001, 1, 1, -1, 0, 0}, {-5, 1, 1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        CNVDateTime value(2001, 1, 1, 0, 0, 0);
        EXPECT_FALSE(value.Set(c.y, c.mo, c.d, c.h, c.mi, c.s)) << c.y << "-" << c.mo << "-" << c.d;
        EXPECT_FALSE(value.IsSet());
        // A refused Set also zeroes the seconds. That differs from arithmetic that leaves the
        // range, where the old count stays behind the cleared flag.
        EXPECT_EQ(value.GetSeconds(), 0.0);
    }
    CNVDate date(2001, 1, 1);
    // Seconds of the day run from 0 to 86399. 86400 is refused rather than carried into the next
    // day.
    EXPECT_FALSE(date.SetDateAndSeconds(2001, 1, 1, 86400));
    EXPECT_FALSE(date.IsSet());
    EXPECT_TRUE(date.SetDateAndSeconds(2001, 1, 1, 86399));
    EXPECT_EQ(date.GetSecond(), 59);
}

TEST(DateTime, PartsOfAValueThatIsNotSetAreZero) {
    CNVDateTime value;
    CNVDateParts parts;
    // The junk year shows that a failing Split overwrites the parts, so a caller that ignores the
    // result reads zeros and not leftovers.
    parts.year = 7;
    EXPECT_FALSE(value.Split(parts));
    EXPECT_EQ(parts.year, 0);
    EXPECT_EQ(value.GetYear() + value.GetMonth() + value.GetDay() + value.GetHour() + value.GetMinute() +
                  value.GetSecond(),
              0);
    EXPECT_EQ(value.GetSecondsOfDay(), 0u);
    EXPECT_EQ(value.GetLocalYear(), 0);
}

TEST(DateTime, UnixTime) {
    EXPECT_EQ(CNVDateTime(1970, 1, 1, 0, 0, 0).ToUnixTime(), 0);
    EXPECT_EQ(CNVDateTime(1969, 12, 31, 23, 59, 59).ToUnixTime(), -1);
    // -1 is also the correct answer for the last second of 1969, as the line before shows. Code
    // that needs to tell the two apart has to ask IsSet.
    EXPECT_EQ(CNVDateTime().ToUnixTime(), -1);
    EXPECT_EQ(CNVDateTime(2001, 2, 3, 4, 5, 6).ToUnixTime(), 981173106);
    // Past 2038 and 2106 the count keeps going.
    EXPECT_EQ(CNVDateTime(2200, 1, 1, 0, 0, 0).ToUnixTime(), 7258118400);
}

// -------------------------------------------------------------- arithmetic

TEST(DateTime, Arithmetic) {
    // The unit of each step, used to pick the Add method in the switch below. Months and years
    // follow the calendar, while the other units are fixed numbers of seconds.
    enum Op { Seconds, Minutes, Days, Weeks, Months, Years };
    struct Case {
        const char* start;
        Op op;
        int32_t n;
        const char* result;  // empty: not set afterwards
    };
    // AddMonths cuts the day to the length of the target month, so 31 January plus one month is 28
    // February 2001 or 29 February 2000. AddYears does not cut: 29 February 2000 plus one year
    // leaves the value not set. The huge counts guard against wrapping. 2001 + 70000 is 72001,
    // which narrowed to 16 bits would be the plausible year 6465, and 2147483647 months is the
    // largest int32_t, so adding anything to it in 32 bits overflows.
    const Case cases[] = {
        {"2001013100:00:00", Months, 1, "2001022800:00:00"},
        {"2000013112:34:56", Months, 1, "2000022912:34:56"},
        {"2001033100:00:00", Months, 1, "2001043000:00:00"},
        {"2001011500:00:00", Months, -12, "2000011500:00:00"},
        {"2001031500:00:00", Months, -15, "1999121500:00:00"},
        {"2001031500:00:00", Months, -3, "2000121500:00:00"},
        {"2001121500:00:00", Months, 1, "2002011500:00:00"},
        {"2001011500:00:00", Months, 24, "2003011500:00:00"},
        {"0001011500:00:00", Months, -1, ""},
        {"9999121500:00:00", Months, 1, ""},
        {"2001011500:00:00", Months, 2147483647, ""},
        {"2000022900:00:00", Years, 1, ""},
        {"2000022900:00:00", Years, 4, "2004022900:00:00"},
        {"2001063000:00:00", Years, -2000, "0001063000:00:00"},
        {"2001063000:00:00", Years, -2001, ""},
        {"2001063000:00:00", Years, 70000, ""},
        {"9999123100:00:00", Days, 1, ""},
        {"9999123100:00:00", Seconds, 86399, "9999123123:59:59"},
        {"0001010100:00:00", Seconds, -1, ""},
        {"2000022823:59:59", Seconds, 1, "2000022900:00:00"},
        {"2001022823:30:00", Minutes, 45, "2001030100:15:00"},
        {"2001010100:00:00", Days, 365, "2002010100:00:00"},
        {"2004010100:00:00", Days, 365, "2004123100:00:00"},
        {"2001010100:00:00", Weeks, -1, "2000122500:00:00"},
    };
    for (const Case& c : cases) {
        CNVDateTime value = FromStamp(c.start);
        switch (c.op) {
            case Seconds: value.AddSeconds(c.n); break;
            case Minutes: value.AddMinutes(c.n); break;
            case Days: value.AddDays(c.n); break;
            case Weeks: value.AddWeeks(c.n); break;
            case Months: value.AddMonths(c.n); break;
            case Years: value.AddYears(c.n); break;
        }
        // An empty expectation means that the result falls outside years 1 to 9999 or names a day
        // that does not exist. The flag is checked on its own, and the stamp is only printed to
        // help with a failure.
        if (*c.result == 0) {
            EXPECT_FALSE(value.IsSet())
                << c.start << " op " << c.op << " " << c.n << " gave " << Stamp(value);
        } else {
            EXPECT_EQ(Stamp(value), c.result) << c.start << " op " << c.op << " " << c.n;
        }
    }

    // Leaving the range clears the flag only; nothing happens to an empty value.
    CNVDateTime max;
    max.SetMaxDate();
    max.AddDays(1);
    EXPECT_FALSE(max.IsSet());
    EXPECT_EQ(max.GetSeconds(), CNVBaseDateTime::kMaxDateSeconds);
    CNVDateTime empty;
    // Adding to a value that is not set must not bring it to life: the seconds stay at 0 rather
    // than becoming 100.
    empty.AddSeconds(100);
    empty.AddMonths(1);
    empty.AddYears(1);
    EXPECT_FALSE(empty.IsSet());
    EXPECT_EQ(empty.GetSeconds(), 0.0);
}

TEST(DateTime, Comparison) {
    CNVDateTime late = FromStamp("2001020323:59:59");
    CNVDateTime early = FromStamp("2001020300:00:00");
    CNVDateTime nextDay = FromStamp("2001020400:00:00");
    CNVDateTime unset;
    // The second argument decides whether the time of day counts. Without it, 00:00:00 and
    // 23:59:59 of the same day are equal, yet one second across midnight still makes a difference
    // of a day.
    EXPECT_EQ(late.Compare(early, false), 0);
    EXPECT_EQ(late.Compare(early, true), 1);
    EXPECT_EQ(early.Compare(late, true), -1);
    EXPECT_EQ(late.Compare(nextDay, false), -1);
    EXPECT_EQ(nextDay.Compare(late, false), 1);
    // Values that are not set sort before all the set ones tried here and are equal to each other,
    // which keeps the order usable for sorting.
    EXPECT_EQ(unset.Compare(early, true), -1);
    EXPECT_EQ(early.Compare(unset, false), 1);
    EXPECT_EQ(unset.Compare(CNVDateTime(), true), 0);
    EXPECT_TRUE(late.IsSameDay(early));
    // IsAfter compares days, not instants: 23:59:59 is not after 00:00:00 of the same date.
    EXPECT_FALSE(late.IsAfter(early));
    EXPECT_TRUE(nextDay.IsAfter(late));

    // The pointer form adds one more level below: null sorts before a value that is not set, and
    // two nulls are equal.
    EXPECT_EQ(CompareDateTimes(nullptr, nullptr, true), 0);
    EXPECT_EQ(CompareDateTimes(nullptr, &unset, true), -1);
    EXPECT_EQ(CompareDateTimes(&unset, nullptr, true), 1);
    EXPECT_EQ(CompareDateTimes(&late, &early, false), 0);
    EXPECT_EQ(CompareDateTimesAdapter(late, early, true), 1);
}

// ------------------------------------------------------------------- stamp

TEST(DateTime, StampText) {
    struct Case {
        const char* text;
        bool withTime;
        bool ok;
        const char* stored;  // stamp afterwards
    };
    // A stamp is eight date digits followed by HH:MM:SS, with no separator between day and hour.
    // Text after the sixteenth character is ignored, while shorter text is refused. Sixteen blanks
    // parse successfully to a value that is not set, so FormatStamp output can be read back in
    // both states.
    const Case cases[] = {
        {"2001020304:05:06", true, true, "2001020304:05:06"},
        {"2001020304:05:06", false, true, "2001020300:00:00"},
        {"2001020304:05:06 and more", true, true, "2001020304:05:06"},
        {"                ", true, true, "                "},
        {"2001023004:05:06", true, false, "                "},  // 30 February
        {"20010203", true, false, "                "},          // too short
        {"2001020324:00:00", true, false, "                "},  // digits allowed, hour invalid
        {"2001020304:05:6x", true, false, "                "},
        {"2001020304-05-06", true, false, "                "},
        {"2001220304:05:06", true, false, "                "},
        {"0000010100:00:00", false, false, "                "},
    };
    for (const Case& c : cases) {
        // The starting date of 1999 reveals a parse that fails without clearing its target.
        CNVDateTime value = FromStamp("1999010100:00:00");
        EXPECT_EQ(value.ParseStamp(c.text, c.withTime), c.ok) << c.text;
        EXPECT_EQ(Stamp(value), c.stored) << c.text;
    }
    CNVDateTime value = FromStamp("1999010100:00:00");
    // Null is accepted like a blank stamp: the call returns true and the value ends up not set.
    // Success alone therefore does not mean that there is a date.
    EXPECT_TRUE(value.ParseStamp(nullptr, true));
    EXPECT_FALSE(value.IsSet());
    CAXString text;
    value.FormatStamp(text);
    EXPECT_EQ(text.GetLength(), 16);
}

// -------------------------------------------------------------------- wire

using ax::testing::Body;

// Each value takes nine bytes on the wire, a flag and then the seconds as a little-endian double.
// The cleared value had real seconds before Clear, and its nine zero bytes show that none of them
// reach the buffer.
TEST(DateTime, WireForm) {
    CAXReqBuffer buffer;
    CNVDateTime value(1970, 1, 1, 0, 0, 0);
    CNVDateTime cleared(2001, 2, 3, 4, 5, 6);
    cleared.Clear();
    buffer.WriteDateTime(value).WriteDateTime(cleared);
    // 62167219200.0 is 0x422CF2E8F8000000.
    const std::vector<uint8_t> expected = {1, 0x00, 0x00, 0x00, 0xF8, 0xE8, 0xF2, 0x2C, 0x42,
                                           0, 0,    0,    0,    0,    0,    0,    0,    0};
    EXPECT_EQ(Body(buffer), expected);

    // Goes back to where the first value was written. The reads then consume the two values in
    // order, nine bytes each.
    buffer.SetPosition(11);
    CNVDate a;
    CNVDateTime b(2001, 1, 1, 0, 0, 0);
    EXPECT_TRUE(buffer.ReadDateTime(a));
    // Reading a flag of 0 succeeds and clears the target. Only the third read, which finds no
    // data, returns false.
    EXPECT_TRUE(buffer.ReadDateTime(b));
    EXPECT_EQ(a.Compare(value, true), 0);
    EXPECT_FALSE(b.IsSet());
    // Nothing left: the read fails and the value is not set.
    EXPECT_FALSE(buffer.ReadDateTime(a));
    EXPECT_FALSE(a.IsSet());
}

TEST(DateTime, WireValuesOutsideTheRangeAreRefused) {
    // Builds the nine bytes by hand, because WriteDateTime could not be made to produce an invalid
    // flag and seconds pair from a valid object. The memcpy carries the bit pattern of the double
    // over unchanged, NaN included, where a cast would convert the number.
    auto read = [](uint8_t flag, double seconds, CNVDateTime& target) {
        CAXReqBuffer buffer;
        int64_t bits;
        memcpy(&bits, &seconds, sizeof bits);
        buffer.WriteByte(flag);
        buffer.WriteInt64(bits);
        buffer.SetPosition(11);
        return target.Read(buffer);
    };
    // 31622399 is one second before the first valid instant and 315569520000 is one second after
    // the last. NaN needs its own row because it compares false with everything: a test written as
    // "below the minimum or above the maximum" would let it through.
    const double refused[] = {
        0.0, -1.0, 31622399.0, 315569520000.0, 1e300, std::nan(""), std::numeric_limits<double>::infinity()};
    for (double seconds : refused) {
        CNVDateTime value(2001, 1, 1, 0, 0, 0);
        EXPECT_FALSE(read(1, seconds, value)) << seconds;
        EXPECT_FALSE(value.IsSet());
        EXPECT_EQ(value.GetYear(), 0);
    }
    // A flag of 0 is not set whatever the double holds.
    CNVDateTime value(2001, 1, 1, 0, 0, 0);
    EXPECT_TRUE(read(0, 1e300, value));
    EXPECT_FALSE(value.IsSet());
    EXPECT_TRUE(read(1, CNVBaseDateTime::kMaxSeconds, value));
    EXPECT_EQ(Stamp(value), "9999123123:59:59");
    // A fraction of a second is dropped: the value is the whole second a
    // stored copy keeps.
    const double whole = CNVDateTime(2026, 12, 17, 18, 46, 24).GetSeconds();
    // At this size a double still resolves steps of 1/131072 second, so even 0.001 really arrives
    // at Read. 0.999 must give the same whole second, which rules out rounding to the nearest.
    for (double fraction : {0.001, 0.5, 0.999}) {
        EXPECT_TRUE(read(1, whole + fraction, value)) << fraction;
        EXPECT_EQ(value.GetSeconds(), whole) << fraction;
        EXPECT_EQ(Stamp(value), "2026121718:46:24");
    }
    EXPECT_TRUE(read(1, CNVBaseDateTime::kMinSeconds + 0.25, value));
    EXPECT_EQ(value.GetSeconds(), CNVBaseDateTime::kMinSeconds);
}

// ------------------------------------------------------------------- zones

TEST(DateTime, UtcToLocalAcrossDaylightSavingTime) {
    struct Case {
        const char* zone;
        const char* utc;
        const char* local;
    };
    // The Berlin rows sit on both sides of the switches, which happen at 01:00 UTC. At 00:59:59
    // the offset in March is still one hour, and a second later it is two, so local time jumps
    // from 01:59:59 to 03:00:00. The row for the year 1500 checks that the rule also works long
    // before 1970: the second Sunday of March cannot fall before the 8th, so the 7th is on
    // standard time.
    const Case cases[] = {
        {kBerlin, "2026012812:00:00", "2026012813:00:00"},
        {kBerlin, "2026032900:59:59", "2026032901:59:59"},  // last second of winter time
        {kBerlin, "2026032901:00:00", "2026032903:00:00"},  // clocks go forward
        {kBerlin, "2026102500:59:59", "2026102502:59:59"},  // last second of summer time
        {kBerlin, "2026102501:00:00", "2026102502:00:00"},  // clocks go back
        {kBerlin, "2026123123:30:00", "2027010100:30:00"},  // year changes locally
        {kNewYork, "2026030806:59:59", "2026030801:59:59"},
        {kNewYork, "2026030807:00:00", "2026030803:00:00"},
        {kNewYork, "2026110105:59:59", "2026110101:59:59"},
        {kNewYork, "2026110106:00:00", "2026110101:00:00"},
        {kNewYork, "2026010103:00:00", "2025123122:00:00"},
        {kNewYork, "1500030712:00:00", "1500030707:00:00"},
        {"UTC", "2026070112:00:00", "2026070112:00:00"},
    };
    for (const Case& c : cases) {
        ScopedEnv tz("TZ", c.zone);
        CNVDateTime utc = FromStamp(c.utc);
        EXPECT_EQ(LocalStamp(utc), c.local) << c.zone << " " << c.utc;
        CNVDateTime back;
        CNVDateTime local = FromStamp(c.local);
        back.SetFromLocal(local);
        // The hour that repeats when clocks go back has two readings.
        bool repeated = strcmp(c.local, "2026102502:00:00") == 0 ||
                        strcmp(c.local, "2026110101:00:00") == 0 || strcmp(c.local, "2026110101:59:59") == 0;
        // 02:00:00 on 25 October in Berlin is both 00:00 and 01:00 UTC, so the way back has no
        // single answer to compare. The row for 02:59:59 is still compared and has to return as
        // 00:59:59 UTC, the summer time reading.
        if (!repeated) {
            EXPECT_EQ(Stamp(back), c.utc) << c.zone << " " << c.local;
        }
    }
}

TEST(DateTime, LocalReadersAndEdgesOfTheRange) {
    ScopedEnv tz("TZ", kBerlin);
    // Two hours ahead in summer, 22:15:30 on 30 June is already 00:15:30 on 1 July in Berlin, so
    // month, day and hour all differ from the UTC fields.
    CNVDateTime utc = FromStamp("2026063022:15:30");
    EXPECT_EQ(utc.GetLocalYear(), 2026);
    EXPECT_EQ(utc.GetLocalMonth(), 7);
    EXPECT_EQ(utc.GetLocalDay(), 1);
    EXPECT_EQ(utc.GetLocalHour(), 0);
    EXPECT_EQ(utc.GetLocalMinute(), 15);
    EXPECT_EQ(utc.GetLocalSecond(), 30);

    CNVDateTime unset;
    // The target starts with a valid date, so the checks below show that converting a value that
    // is not set clears the destination.
    CNVDateTime target = utc;
    unset.ToLocal(target);
    EXPECT_FALSE(target.IsSet());
    target = utc;
    target.SetFromLocal(unset);
    EXPECT_FALSE(target.IsSet());

    // The local time of the last UTC second lies past the range.
    CNVDateTime last = FromStamp("9999123123:59:59");
    last.ToLocal(target);
    EXPECT_FALSE(target.IsSet());
    CNVDateTime first;
    // Midnight on the first day, read as Berlin time, lies an hour earlier in UTC. That falls in
    // year 0, so the result is not set.
    first.SetMinDate();
    target.SetFromLocal(first);
    EXPECT_FALSE(target.IsSet());

    // A local time that the clocks skip still gives an instant.
    CNVDateTime skipped = FromStamp("2026032902:30:00");
    target.SetFromLocalValue(skipped);
    EXPECT_TRUE(target.IsSet());
    CNVDateTime self = FromStamp("2026070112:00:00");
    // Source and target are the same object, so the conversion must be finished with its input
    // before it overwrites the value. Noon in July becomes 10:00 UTC.
    self.SetFromLocal(self);
    EXPECT_EQ(Stamp(self), "2026070110:00:00");
}

TEST(DateTime, LocalDayBoundariesStayOnLocalMidnights) {
    ScopedEnv tz("TZ", kBerlin);
    // Sunday 29 March 2026: summer time starts at 02:00 local.
    CNVDateParts today;
    // Only year, month and day are filled in, with the month counted from 0, so 2 is March.
    today.year = 2026;
    today.month = 2;
    today.day = 29;
    struct Case {
        NVLocalBoundary boundary;
        const char* local;
    };
    const Case cases[] = {
        {NVLocalBoundary::Midnight, "2026032900:00:00"},
        {NVLocalBoundary::DayEnd, "2026032923:59:59"},
        {NVLocalBoundary::YesterdayStart, "2026032800:00:00"},
        {NVLocalBoundary::YesterdayEnd, "2026032823:59:59"},
        {NVLocalBoundary::WeekStart, "2026032900:00:00"},
        {NVLocalBoundary::WeekEnd, "2026040423:59:59"},
        {NVLocalBoundary::LastWeekStart, "2026032200:00:00"},
        {NVLocalBoundary::LastWeekEnd, "2026032823:59:59"},
        {NVLocalBoundary::MonthStart, "2026030100:00:00"},
        {NVLocalBoundary::MonthEnd, "2026033123:59:59"},
        {NVLocalBoundary::LastMonthStart, "2026020100:00:00"},
        {NVLocalBoundary::LastMonthEnd, "2026022823:59:59"},
        {NVLocalBoundary::YearStart, "2026010100:00:00"},
        {NVLocalBoundary::LastYearStart, "2025010100:00:00"},
        {NVLocalBoundary::LastYearEnd, "2025123123:59:59"},
    };
    // Each boundary is stored in UTC and converted back for the comparison, so the two directions
    // must agree on the offset in force on that particular day. Weeks run from Sunday to Saturday:
    // this Sunday starts its own week, and the last week ends on the day before.
    for (const Case& c : cases) {
        CNVDateTime value;
        ASSERT_TRUE(value.SetLocalBoundaryUtc(c.boundary, today)) << static_cast<int>(c.boundary);
        EXPECT_EQ(LocalStamp(value), c.local) << static_cast<int>(c.boundary);
    }
    CNVDateTime value;
    ASSERT_TRUE(value.SetLocalBoundaryUtc(NVLocalBoundary::Midnight, today));
    // This day has only 23 hours. Its midnight uses the winter offset of one hour and its end the
    // summer offset of two. Adding 86399 seconds to midnight would give 22:59:59 UTC, which is
    // already 00:59:59 local time on 30 March.
    EXPECT_EQ(Stamp(value), "2026032823:00:00");
    ASSERT_TRUE(value.SetLocalBoundaryUtc(NVLocalBoundary::DayEnd, today));
    EXPECT_EQ(Stamp(value), "2026032921:59:59");

    // Against the clock: today's midnight is local 00:00:00 of today's date.
    CNVDateParts now;
    ASSERT_TRUE(GetLocalTimeParts(now));
    ASSERT_TRUE(value.SetLocalMidnightUtc());
    CNVBaseDateTime local;
    value.ToLocal(local);
    EXPECT_EQ(local.GetSecondsOfDay(), 0u);
    EXPECT_EQ(local.GetDay(), now.day);
    ASSERT_TRUE(value.SetLocalWeekEndUtc());
    value.ToLocal(local);
    EXPECT_EQ(local.GetSecondsOfDay(), 86399u);
}

// These results are plain calendar days at 00:00:00, with no zone conversion, and an end is the
// last day itself rather than its last second. The weekday is not supplied in the parts, so the
// week has to be worked out from the date: Thursday 29 February lies between Sunday the 25th and
// Saturday 2 March, across the month end.
TEST(DateTime, RelativeCalendarDays) {
    // Thursday 29 February 2024.
    CNVDateParts today;
    today.year = 2024;
    today.month = 1;
    today.day = 29;
    struct Case {
        NVRelativeDay which;
        const char* day;
    };
    const Case cases[] = {
        {NVRelativeDay::Today, "2024022900:00:00"},
        {NVRelativeDay::Yesterday, "2024022800:00:00"},
        {NVRelativeDay::StartOfWeek, "2024022500:00:00"},
        {NVRelativeDay::EndOfWeek, "2024030200:00:00"},
        {NVRelativeDay::StartOfLastWeek, "2024021800:00:00"},
        {NVRelativeDay::EndOfLastWeek, "2024022400:00:00"},
        {NVRelativeDay::StartOfMonth, "2024020100:00:00"},
        {NVRelativeDay::EndOfMonth, "2024022900:00:00"},
        {NVRelativeDay::StartOfLastMonth, "2024010100:00:00"},
        {NVRelativeDay::EndOfLastMonth, "2024013100:00:00"},
        {NVRelativeDay::StartOfYear, "2024010100:00:00"},
        {NVRelativeDay::EndOfYear, "2024123100:00:00"},
        {NVRelativeDay::StartOfLastYear, "2023010100:00:00"},
        {NVRelativeDay::EndOfLastYear, "2023123100:00:00"},
    };
    for (const Case& c : cases) {
        CNVDate value;
        ASSERT_TRUE(value.SetRelativeDay(c.which, today)) << static_cast<int>(c.which);
        EXPECT_EQ(Stamp(value), c.day) << static_cast<int>(c.which);
    }
    // Year 0 is outside the calendar, so the call must fail and also clear the date that the value
    // held before.
    today.year = 0;
    CNVDate value(2001, 1, 1);
    EXPECT_FALSE(value.SetRelativeDay(NVRelativeDay::Today, today));
    EXPECT_FALSE(value.IsSet());
}

TEST(DateTime, ValuesOfKindAndTheClock) {
    ScopedEnv tz("TZ", kNewYork);
    CNVDateParts now;
    ASSERT_TRUE(GetLocalTimeParts(now));
    // The integer selects a starting value: 1 is the local date at midnight, 2 the current UTC
    // time, 3 the minimum and 4 the maximum date. The other numbers tried here, 0 and 5, leave the
    // value not set.
    CNVDate today(1);
    EXPECT_EQ(today.GetYear(), now.year);
    EXPECT_EQ(today.GetMonth(), now.month + 1);
    EXPECT_EQ(today.GetDay(), now.day);
    EXPECT_EQ(today.GetSecondsOfDay(), 0u);
    EXPECT_EQ(CNVDate(3).GetSeconds(), CNVBaseDateTime::kMinSeconds);
    EXPECT_TRUE(CNVDate(4).IsMaxDate());
    EXPECT_TRUE(CNVDateTime(4).IsMaxDate());
    EXPECT_FALSE(CNVDate(0).IsSet());
    EXPECT_FALSE(CNVDateTime(5).IsSet());

    // Reading the system clock before and after brackets the constructor's own reading, so a
    // second that ticks over in between cannot fail the test.
    time_t before = time(nullptr);
    CNVDateTime utcNow(2);
    time_t after = time(nullptr);
    EXPECT_GE(utcNow.ToUnixTime(), before);
    EXPECT_LE(utcNow.ToUnixTime(), after);
    EXPECT_EQ(utcNow.GetSeconds(),
              static_cast<double>(utcNow.ToUnixTime()) + CNVBaseDateTime::kUnixEpochSeconds);

    CNVDateTime copy(today);
    EXPECT_EQ(copy.Compare(today, true), 0);
    // Building a CNVDate from a date with a time keeps the time of day. The type alone does not
    // promise midnight.
    CNVDate date(utcNow);
    EXPECT_EQ(date.GetSeconds(), utcNow.GetSeconds());
}

// ------------------------------------------------------- locale formatting

TEST(DateTime, FormatsInTheCLocale) {
    ScopedEnv locale("LC_ALL", "C.UTF-8");
    CNVDateTime value(2001, 2, 3, 16, 5, 6);
    struct Case {
        bool date, time, longDate, seconds, hours24;
        const char* text;
    };
    // The C locale's own time format runs on 24 hours, which is why the third row shows 16:05:06
    // although hours24 is false. With neither date nor time requested the text comes out empty and
    // the old content is gone.
    const Case cases[] = {
        {true, false, false, false, false, "02/03/2001"},
        {true, false, true, false, false, "Saturday, February 3, 2001"},
        {false, true, false, true, false, "16:05:06"},
        {false, true, false, false, true, "16:05"},
        {true, true, false, true, true, "02/03/2001 16:05:06"},
        {false, false, false, false, false, ""},
    };
    for (const Case& c : cases) {
        CAXString text("old");
        value.FormatLocale(text, c.date, c.time, c.longDate, c.seconds, c.hours24);
        EXPECT_STREQ(text.GetCString(), c.text);
    }
    CAXString text("old");
    CNVDateTime().FormatDateTime(text, true, true);
    EXPECT_TRUE(text.IsEmpty());

    // Early years are written month/day/year without padding.
    CNVDateTime early(1500, 3, 7, 9, 8, 7);
    early.FormatShortDate(text);
    EXPECT_STREQ(text.GetCString(), "3/7/1500");
    early.FormatDateTime(text, false, true);
    EXPECT_STREQ(text.GetCString(), "3/7/1500 09:08");

    // The shift is in seconds and can cross midnight: 16:05:06 plus eight hours is 00:05:06 on the
    // next day. It applies to the output only, as the next call again starts from 16:05 and prints
    // 15:05.
    value.FormatShiftedDateTime(text, 8 * 3600, true, true);
    EXPECT_STREQ(text.GetCString(), "02/04/2001 00:05:06");
    value.FormatShifted(text, -3600, false, true, false, false, true);
    EXPECT_STREQ(text.GetCString(), "15:05");

    // From here on the Local methods convert from UTC first. Berlin is one hour ahead in February,
    // so 16:05 prints as 17:05 and 23:30 moves to the following date.
    ScopedEnv tz("TZ", kBerlin);
    value.FormatLocalDateTime(text, true, true);
    EXPECT_STREQ(text.GetCString(), "02/03/2001 17:05:06");
    value.FormatLocalLongDateTime(text, false, true);
    EXPECT_STREQ(text.GetCString(), "Saturday, February 3, 2001 17:05");
    CNVDateTime(2001, 2, 3, 23, 30, 0).FormatLocalDate(text);
    EXPECT_STREQ(text.GetCString(), "02/04/2001");
    value.FormatLocalTime(text, false, true);
    EXPECT_STREQ(text.GetCString(), "17:05");
}

TEST(DateTime, ParsesInTheCLocale) {
    ScopedEnv locale("LC_ALL", "C.UTF-8");
    struct Case {
        uint32_t flags;
        const char* text;
        const char* stamp;  // null: the parse fails
    };
    // Slashed dates are read month first and never swapped to make them fit, so 13/03/2001 fails
    // instead of becoming 13 March. A time without a date lands on 30 December 1899, day zero of
    // OLE Automation dates, and kParseTimeOnly puts its result on the same day. Leftover words
    // make the whole parse fail, unlike the stamp parser, which ignores a tail.
    const Case cases[] = {
        {0, "02/03/2001", "2001020300:00:00"},
        {0, "2/3/01", "2001020300:00:00"},
        {0, "  2/3/2001  ", "2001020300:00:00"},
        {0, "2001-02-03", "2001020300:00:00"},
        {0, "02/03/2001 16:05:06", "2001020316:05:06"},
        {0, "02/03/2001 4:05 PM", "2001020316:05:00"},
        {0, "2001-02-03T16:05:06", "2001020316:05:06"},
        {0, "February 3, 2001", "2001020300:00:00"},
        {0, "Saturday, February 3, 2001", "2001020300:00:00"},
        {0, "3/7/1500", "1500030700:00:00"},
        {0, "16:05", "1899123016:05:00"},
        {CNVBaseDateTime::kParseDateOnly, "02/03/2001 16:05:06", "2001020300:00:00"},
        {CNVBaseDateTime::kParseTimeOnly, "02/03/2001 16:05:06", "1899123016:05:06"},
        {0, "02/30/2001", nullptr},
        {0, "13/03/2001", nullptr},
        {0, "02/03/2001 25:00", nullptr},
        {0, "02/03/2001 garbage", nullptr},
        {0, "yesterday", nullptr},
        {0, "", nullptr},
        {0, "   ", nullptr},
    };
    for (const Case& c : cases) {
        CNVDateTime value(1999, 1, 1, 0, 0, 0);
        bool ok = value.ParseLocale(c.flags, c.text);
        if (c.stamp == nullptr) {
            EXPECT_FALSE(ok) << c.text;
            EXPECT_FALSE(value.IsSet()) << c.text;
        } else {
            EXPECT_TRUE(ok) << c.text;
            EXPECT_EQ(Stamp(value), c.stamp) << c.text;
        }
    }
    CNVDateTime value(1999, 1, 1, 0, 0, 0);
    EXPECT_FALSE(value.ParseLocale(0, nullptr));
    EXPECT_FALSE(value.IsSet());
    EXPECT_TRUE(value.ParseVariant("02/03/2001 16:05"));
    EXPECT_EQ(Stamp(value), "2001020316:05:00");
    CNVDate date;
    // Accepts text with a time but keeps only the date, giving midnight.
    EXPECT_TRUE(date.ParseLocaleDate("02/03/2001 16:05"));
    EXPECT_EQ(Stamp(date), "2001020300:00:00");

    CAXString message("old");
    EXPECT_TRUE(CheckShortDateFormat(message));
    EXPECT_TRUE(message.IsEmpty());
}

// Hands ParseLocale a clock that stands at 2026-06-15 12:00:00 UTC for the
// test's duration.
class ScopedParseClock {
public:
    // The parser is handed the address of a member, so this object must outlive every parse that
    // uses it. The destructor body withdraws the pointer before clock_ is destroyed. It sets null
    // and not the previous clock, so instances should not be nested.
    ScopedParseClock() : clock_(1781524800) { SetDateParseClock(&clock_); }
    ~ScopedParseClock() { SetDateParseClock(nullptr); }

private:
    ax::platform::TestClock clock_;
};

TEST(DateTime, TypedYearsFollowTheWindowAndAMissingYearIsThisYear) {
    ScopedEnv locale("LC_ALL", "C.UTF-8");
    ScopedEnv tz("TZ", "UTC0");
    ScopedParseClock clock;
    struct Case {
        const char* text;
        const char* stamp;  // null: the parse fails
    };
    // Two-digit years fall into 1930 to 2029: 29 gives 2029 and 30 gives 1930. Four typed digits
    // are taken literally, so 0050 is the year 50. Without a year the clock's 2026 is filled in
    // before the day is checked, which is why 2/29 fails; with the real clock that row would pass
    // or fail depending on the current year.
    const Case cases[] = {
        {"1/1/50", "1950010100:00:00"},
        {"1/1/99", "1999010100:00:00"},
        {"1/1/30", "1930010100:00:00"},
        {"1/1/29", "2029010100:00:00"},
        {"1/1/00", "2000010100:00:00"},
        {"1/1/69", "1969010100:00:00"},
        {"1/1/2050", "2050010100:00:00"},  // a full year stays as typed
        {"1/1/0050", "0050010100:00:00"},
        {"3/7", "2026030700:00:00"},
        {"03/07 16:05", "2026030716:05:00"},
        {"February 3", "2026020300:00:00"},
        {"2/29", nullptr},  // 2026 has no leap day
        {"13/7", nullptr},
        {"3/", nullptr},
    };
    for (const Case& c : cases) {
        CNVDateTime value;
        const bool ok = value.ParseLocale(0, c.text);
        if (c.stamp == nullptr) {
            EXPECT_FALSE(ok) << c.text;
        } else {
            EXPECT_TRUE(ok) << c.text;
            EXPECT_EQ(Stamp(value), c.stamp) << c.text;
        }
    }
}

namespace {

// Compiles locales from Debian's locale sources into a private folder, each
// on first use.
class CompiledLocales {
public:
    // The single instance is destroyed at normal process exit, so a locale compiled for one test
    // stays available to the later ones.
    static CompiledLocales& Get() {
        static CompiledLocales instance;
        return instance;
    }
    const std::string& Folder() const { return m_folder; }
    // Builds the locale (source "de_DE" gives "de_DE.UTF-8") when needed.
    bool Has(const char* source) {
        // The folder name is empty when mkdtemp failed. Returning here makes the tests skip and
        // keeps Compile from writing to a path directly under the root.
        if (m_folder.empty()) return false;
        std::string target = m_folder + "/" + source + ".UTF-8";
        struct stat info;
        if (stat((target + "/LC_TIME").c_str(), &info) != 0) Compile(source, target);
        // Success is judged by the LC_TIME file and not by localedef's exit status. A failed build
        // is not remembered, so the next call tries again.
        return stat((target + "/LC_TIME").c_str(), &info) == 0;
    }

private:
    CompiledLocales() {
        // mkdtemp replaces the six X characters in place, so the pattern has to be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/ax_locales_XXXXXX";
        if (mkdtemp(pattern) != nullptr) m_folder = pattern;
    }
    ~CompiledLocales() {
        if (m_folder.empty()) return;
        pid_t pid = fork();
        if (pid == 0) {
            execlp("rm", "rm", "-rf", m_folder.c_str(), static_cast<char*>(nullptr));
            // Reached only when exec fails. A plain exit in the child would run the static
            // destructors and exit handlers it inherited from the test process.
            _exit(127);
        }
        if (pid > 0) waitpid(pid, nullptr, 0);
    }
    // Runs localedef in a child process and waits for it, so the files are complete when Has looks
    // again. The target contains a slash, which makes localedef write a directory there instead of
    // adding to the system's locale archive.
    static void Compile(const char* source, const std::string& target) {
        pid_t pid = fork();
        if (pid == 0) {
            // Only the child's streams are redirected, so localedef's messages stay out of the
            // test output.
            freopen("/dev/null", "w", stderr);
            freopen("/dev/null", "w", stdout);
            execlp("localedef", "localedef", "-i", source, "-f", "UTF-8", target.c_str(),
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        if (pid > 0) waitpid(pid, nullptr, 0);
    }

    std::string m_folder;
};

}  // namespace

// In en_US the hours24 argument makes a visible difference, 04:05 PM against 16:05, which the C
// locale cannot show. The test is skipped where the locale cannot be compiled. The locale is built
// before LOCPATH is pointed at its folder.
TEST(DateTime, TwelveHourClockAndTwentyFourHourFormat) {
    CompiledLocales& locales = CompiledLocales::Get();
    if (!locales.Has("en_US")) GTEST_SKIP() << "localedef could not build en_US";
    ScopedEnv path("LOCPATH", locales.Folder().c_str());
    ScopedEnv locale("LC_ALL", "en_US.UTF-8");
    CNVDateTime value(2001, 2, 3, 16, 5, 6);
    CAXString text;
    value.FormatTime(text, true, false);
    EXPECT_STREQ(text.GetCString(), "04:05:06 PM");
    value.FormatTime(text, false, false);
    EXPECT_STREQ(text.GetCString(), "04:05 PM");
    value.FormatTime(text, true, true);
    EXPECT_STREQ(text.GetCString(), "16:05:06");
    value.FormatTime(text, false, true);
    EXPECT_STREQ(text.GetCString(), "16:05");
    value.FormatDateTime(text, false, false);
    EXPECT_STREQ(text.GetCString(), "02/03/2001 04:05 PM");

    CNVDateTime parsed;
    EXPECT_TRUE(parsed.ParseVariant("02/03/2001 04:05:06 PM"));
    EXPECT_EQ(parsed.Compare(value, true), 0);
    // The text still holds "02/03/2001 04:05 PM" from the formatting above. It has no seconds, so
    // the round trip ends at 16:05:00 and not at 16:05:06.
    EXPECT_TRUE(parsed.ParseVariant(text.GetCString()));
    EXPECT_EQ(Stamp(parsed), "2001020316:05:00");
    CAXString message;
    EXPECT_TRUE(CheckShortDateFormat(message));
}

TEST(DateTime, DayFirstLocaleWithNamesOutsideAscii) {
    CompiledLocales& locales = CompiledLocales::Get();
    if (!locales.Has("de_DE")) GTEST_SKIP() << "localedef could not build de_DE";
    ScopedEnv path("LOCPATH", locales.Folder().c_str());
    ScopedEnv locale("LC_ALL", "de_DE.UTF-8");
    CNVDateTime value(2001, 3, 4, 16, 5, 6);
    CAXString text;
    value.FormatShortDate(text);
    EXPECT_STREQ(text.GetCString(), "04.03.2001");
    value.FormatLocale(text, true, false, true, false, false);
    // Our text is Windows-1252: the umlaut is one byte.
    EXPECT_STREQ(text.GetCString(), "Sonntag, 4 M\xe4rz 2001");
    // The 24-hour argument is false, yet the result is 16:05, because the German locale itself
    // uses a 24-hour clock.
    value.FormatTime(text, false, false);
    EXPECT_STREQ(text.GetCString(), "16:05");

    CNVDateTime parsed;
    EXPECT_TRUE(parsed.ParseVariant("04.03.2001 16:05:06"));
    EXPECT_EQ(parsed.Compare(value, true), 0);
    // Parsing takes the same single-byte umlaut that formatting produced, although the locale's
    // month names are UTF-8, where that letter is two bytes.
    EXPECT_TRUE(parsed.ParseVariant("4 M\xe4rz 2001"));
    EXPECT_EQ(Stamp(parsed), "2001030400:00:00");
    {
        ScopedEnv tz("TZ", "UTC0");
        // The fixed clock is limited to this block because only the text without a year depends on
        // it. The two-digit year follows the same window as in the C locale, so 50 is 1950.
        ScopedParseClock clock;
        EXPECT_TRUE(parsed.ParseVariant("4.3"));  // day first, this year
        EXPECT_EQ(Stamp(parsed), "2026030400:00:00");
        EXPECT_TRUE(parsed.ParseVariant("4.3.50"));
        EXPECT_EQ(Stamp(parsed), "1950030400:00:00");
    }
    CAXString message;
    EXPECT_TRUE(CheckShortDateFormat(message));
    EXPECT_TRUE(message.IsEmpty());
}

// -------------------------------------------------------------------- list

TEST(DateTime, ListOwnsItsValues) {
    CNVDateTimeList list;
    // Null is refused with 0 and takes up no place, so the count is 2 after the next two calls.
    // Add returns 1 for both of them, which makes the result a success flag and not a position.
    EXPECT_EQ(list.Add(nullptr), 0);
    EXPECT_EQ(list.Add(new CNVDateTime(2001, 1, 1, 0, 0, 0)), 1);
    EXPECT_EQ(list.Add(new CNVDateTime(2002, 1, 1, 0, 0, 0)), 1);
    ASSERT_EQ(list.GetCount(), 2);
    // Positions count from 1, so 2 is the second value added. The list hands back an untyped or
    // base pointer, and the cast is valid because only CNVDateTime objects were put in.
    EXPECT_EQ(static_cast<CNVDateTime*>(list.GetItemPtrAt(2))->GetYear(), 2002);
    // A locked list refuses to let go of its items, so none is deleted.
    list.Lock();
    list.DeleteAll();
    ASSERT_EQ(list.GetCount(), 2);
    EXPECT_EQ(static_cast<CNVDateTime*>(list.GetItemPtrAt(1))->GetYear(), 2001);
    list.Unlock();
    // Once unlocked, the same call deletes both values and empties the list. Pointers obtained
    // from it earlier must not be used after this.
    list.DeleteAll();
    EXPECT_EQ(list.GetCount(), 0);
    // The destructor deletes what is left (the leak checker watches this).
    list.Add(new CNVDateTime(2003, 1, 1, 0, 0, 0));
}
