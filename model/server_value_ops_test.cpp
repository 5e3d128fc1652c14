/*
 * Exercises the free date and number functions with literal inputs and outcomes. Dates are built
 * with At, passed to one or more functions, then checked either as text through Str or as a whole
 * value through Compare, where 0 means equal. The cases share no state, but inside one case the
 * same value is often changed step by step, so the order of the lines matters there.
 */
#include "model/server_value_ops.h"
#include "testing/values.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using ax::testing::Str;

// Without a time of day the result is midnight, so At(2004, 1, 1) also serves as the expected
// outcome of a truncation.
CNVDateTime At(int16_t y, int16_t mo, int16_t d, int16_t h = 0, int16_t mi = 0, int16_t s = 0) {
    return CNVDateTime(y, mo, d, h, mi, s);
}

TEST(ServerValueOpsTest, TextFormsOfADateAndOfNoDate) {
    const CNVDateTime value = At(2004, 1, 5, 9, 3, 7);
    EXPECT_EQ(Str(FormatRfc822(value)), "Mon, 5 Jan 2004 09:03:07 GMT");
    EXPECT_EQ(Str(FormatYYYYMMDD(value)), "20040105");
    EXPECT_EQ(Str(FormatMonthDayYear(value)), "1/5/2004");
    EXPECT_EQ(Str(FormatRfc822(At(1999, 12, 31, 23, 59, 59))), "Fri, 31 Dec 1999 23:59:59 GMT");

    const CNVDateTime unset;
    EXPECT_EQ(Str(FormatRfc822(unset)), "");
    EXPECT_EQ(Str(FormatYYYYMMDD(unset)), "");
    EXPECT_EQ(Str(FormatMonthDayYear(unset)), "");
}

TEST(ServerValueOpsTest, SecondsSince1904) {
    CNVDateTime value = At(2020, 2, 2);
    SetFromSeconds1904(value, 0);
    EXPECT_EQ(value.Compare(At(1904, 1, 1), true), 0);
    // GetSeconds counts from a far earlier start than 1904: 60084374400 is 695421 days of 86400
    // seconds.
    EXPECT_DOUBLE_EQ(value.GetSeconds(), 60084374400.0);

    SetFromSeconds1904(value, 86400 + 61);
    EXPECT_EQ(value.Compare(At(1904, 1, 2, 0, 1, 1), true), 0);

    // The count is unsigned 32-bit: the largest one is 2040-02-06 06:28:15.
    SetFromSeconds1904(value, 0xFFFFFFFFLL);
    // 4294967295 seconds are 49710 days and 23295 seconds, and 23295 is 6:28:15. The 64-bit
    // parameter keeps this count apart from -1, whose low 32 bits are the same.
    EXPECT_EQ(value.Compare(At(2040, 2, 6, 6, 28, 15), true), 0);

    SetFromSeconds1904(value, -1);
    EXPECT_FALSE(value.IsSet());
}

TEST(ServerValueOpsTest, DayArithmetic) {
    CNVDateTime value = At(2004, 1, 7, 15, 30, 0);  // a Wednesday
    // The next steps build on each other: Wednesday the 7th goes back three days to Sunday the
    // 4th, then to the 1st, and only the last step drops 15:30.
    MoveToStartOfWeek(value);
    EXPECT_EQ(value.Compare(At(2004, 1, 4, 15, 30, 0), true), 0);
    MoveToStartOfMonth(value);
    EXPECT_EQ(value.Compare(At(2004, 1, 1, 15, 30, 0), true), 0);
    TruncateToDay(value);
    EXPECT_EQ(value.Compare(At(2004, 1, 1), true), 0);

    CNVDate date;
    AssignDateOnly(date, At(2004, 3, 1, 23, 59, 59));
    EXPECT_EQ(date.Compare(At(2004, 3, 1), true), 0);

    // Whole days, whatever the times of day.
    EXPECT_EQ(DaysSince(At(2004, 3, 1, 0, 0, 1), At(2004, 2, 28, 23, 0, 0)), 2);
    // 2004 has a 29 February, so the distance is two days, negative with the earlier date first.
    EXPECT_EQ(DaysSince(At(2004, 2, 28), At(2004, 3, 1)), -2);
    EXPECT_EQ(DaysSince(At(2004, 2, 28), CNVDateTime()), 0);

    EXPECT_DOUBLE_EQ(MinutesSince(At(2004, 1, 1, 1, 0, 30), At(2004, 1, 1)), 60.5);
    EXPECT_DOUBLE_EQ(MinutesSince(CNVDateTime(), At(2004, 1, 1)), 0.0);

    CNVDateTime unset;
    MoveToStartOfWeek(unset);
    TruncateToDay(unset);
    EXPECT_FALSE(unset.IsSet());
}

TEST(ServerValueOpsTest, WholeDayComparisons) {
    const CNVDateTime morning = At(2004, 1, 5, 8, 0, 0);
    const CNVDateTime evening = At(2004, 1, 5, 20, 0, 0);
    const CNVDateTime nextDay = At(2004, 1, 6, 1, 0, 0);
    EXPECT_FALSE(IsDayBefore(morning, evening));
    EXPECT_FALSE(IsDifferentDay(morning, evening));
    EXPECT_TRUE(IsDayOnOrAfter(evening, morning) && IsDayOnOrBefore(morning, evening));
    // Only five hours apart, yet on different days, while the twelve hours from morning to evening
    // stay within one.
    EXPECT_TRUE(IsDayBefore(evening, nextDay));
    EXPECT_TRUE(IsDifferentDay(evening, nextDay));
    EXPECT_FALSE(IsDayOnOrAfter(evening, nextDay));
    EXPECT_TRUE(IsDayBefore(CNVDateTime(), morning));
}

TEST(ServerValueOpsTest, ClampToZero) {
    EXPECT_EQ(ClampToZero(-5), 0);
    EXPECT_EQ(ClampToZero(0), 0);
    EXPECT_EQ(ClampToZero(7), 7);
}

}  // namespace
