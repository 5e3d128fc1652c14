/*
 * Checks the open age in days and buckets, the restriction built on it for fields 89 and 90, and
 * the search for the earliest date found. Found and Close build defects with just the dates that
 * matter, without a project behind them. Cases that go through the restriction's default period
 * count back from today, since that period ends there; the others use fixed dates, so their day
 * counts can be checked by hand.
 */
#include <gtest/gtest.h>

#include <memory>

#include "model/defect.h"
#include "model/defect_filter.h"
#include "model/event.h"
#include "model/lookup.h"
#include "model/reported_by.h"

namespace {

// Defects found and closed on days counted back from today (the age of
// field 89 runs to the real today).
class OpenAgeTest : public ::testing::Test {
protected:
    static CNVDate DaysAgo(int32_t days) {
        // A negative count gives a day in the future, which the first test uses for a defect found
        // after the period's end.
        CNVDate day(1);
        day.AddDays(-days);
        return day;
    }
    static CNVDate Day(int16_t month, int16_t day) { return CNVDate(2025, month, day); }
    static std::unique_ptr<CDefect> Found(const CNVDate& found) {
        auto defect = std::make_unique<CDefect>();
        auto* record = new CReportedByRecord();
        record->m_dateFound = found;
        defect->AddReportedBy(record, true);
        return defect;
    }
    // Closed by an event of that date (the closing event, as the workflow
    // summary marks it, decides the date).
    static void Close(CDefect& defect, const CNVDate& when) {
        auto* event = new CDefectEvent();
        event->m_date = when;
        defect.m_events.AppendIfNotNull(event);
        // Positions count from 1, so the list's size right after the append is the position of the
        // new event. Setting it before the append would point at the previous one.
        defect.m_events.m_closingIndex = defect.m_events.GetCount();
        defect.m_closed = 1;
    }
};

TEST_F(OpenAgeTest, BucketsCountWholeFifteenDayStepsUpToNinetyDays) {
    // The start lies before all the dates below, so the date found decides the age.
    const CNVDate start(3);
    const CNVDate today(1);
    struct Case {
        int32_t daysAgo;
        int32_t bucket;
    } cases[] = {
        {0, 1},  {14, 1}, {15, 2},  {20, 2}, {30, 3},
        {89, 6}, {90, 7}, {400, 7}, {-4, 1},  // found after the period's end: no age
    };
    for (const Case& c : cases)
        EXPECT_EQ(Found(DaysAgo(c.daysAgo))->GetOpenAgeBucket(start, today), c.bucket) << c.daysAgo;

    // The field the reports group by is the bucket up to today.
    auto defect = Found(DaysAgo(20));
    AXFieldValue value;
    // Starts at a value the call is not expected to give, so the check shows that it was really
    // written.
    int32_t kind = -1;
    ASSERT_TRUE(defect->GetFieldValue(89, value, kind, nullptr));
    EXPECT_EQ(kind, 1);
    EXPECT_EQ(value.number, 2);
}

TEST_F(OpenAgeTest, AClosedDefectKeepsAgeingAndOnlyAnOldClosedOneFoundLateDoesNotCount) {
    auto defect = Found(Day(12, 12));
    Close(*defect, Day(12, 20));
    // From December 12 to January 1 is 19 + 1 = 20 days; had the closing on December 20 ended the
    // age, it would be 8.
    EXPECT_EQ(defect->GetOpenAgeDays(CNVDate(3), CNVDate(2026, 1, 1)), 20)
        << "the closing does not end the age";
    // Closed before the period and found after its end: left out.
    auto late = Found(Day(6, 1));
    // The closing precedes the date found here, because that is what it takes to meet both
    // conditions: closed before February 1 and found after March 1.
    Close(*late, Day(1, 10));
    EXPECT_EQ(late->GetOpenAgeDays(Day(2, 1), Day(3, 1)), 0xFFFF);
    EXPECT_EQ(late->GetOpenAgeBucket(Day(2, 1), Day(3, 1)), 0);
    // From the period's start when the defect was found before it.
    EXPECT_EQ(defect->GetOpenAgeDays(Day(12, 22), CNVDate(2026, 1, 1)), 10);
}

TEST_F(OpenAgeTest, TheRestrictionMatchesBucketsAndClosingsWithinThePeriod) {
    CDefectDateRangeItemsRestriction age;
    age.m_fieldId = 89;
    auto young = Found(DaysAgo(3));
    EXPECT_FALSE(age.IsMatch(young.get(), 0, nullptr)) << "an empty item list matches nothing";
    auto* ids = new CAdvDynamicArray();
    ids->AppendValue(1);
    age.SetItemIds(ids);
    EXPECT_TRUE(age.IsMatch(young.get(), 0, nullptr));
    // 40 / 15 + 1 = 3, which is not in the list that holds just bucket 1.
    EXPECT_FALSE(age.IsMatch(Found(DaysAgo(40)).get(), 0, nullptr));

    CAXLookup lookup;  // field texts are formatted through a lookup
    CDefectDateRangeItemsRestriction hours;
    hours.m_fieldId = 90;
    hours.m_periodStart = Day(12, 1);
    hours.m_periodEnd = CNVDate(2026, 1, 1);
    auto* any = new CAdvDynamicArray();
    // The value is arbitrary: field 90 needs a list that is not empty but does not look at its
    // entries.
    any->AppendValue(1);
    hours.SetItemIds(any);
    auto open = Found(Day(12, 5));
    EXPECT_FALSE(hours.IsMatch(open.get(), 0, &lookup)) << "never an open defect";
    auto closed = Found(Day(12, 5));
    Close(*closed, Day(12, 10));
    EXPECT_FALSE(hours.IsMatch(closed.get(), 0, &lookup)) << "without hour fields no list has a text";
    CAdvDynamicArray summary;
    summary.AppendValue(2);  // the summary: empty so far
    // The same list serves for both, so one text in the summary is enough to give both sums.
    hours.SetHourFieldLists(&summary, &summary);
    EXPECT_FALSE(hours.IsMatch(closed.get(), 0, &lookup));
    closed->m_summary = "3.5";
    EXPECT_TRUE(hours.IsMatch(closed.get(), 0, &lookup));
    auto before = Found(Day(11, 5));
    Close(*before, Day(11, 30));
    EXPECT_FALSE(hours.IsMatch(before.get(), 0, &lookup)) << "closed before the period";

    std::unique_ptr<CFieldRestriction> copy(hours.Clone());
    auto* cloned = dynamic_cast<CDefectDateRangeItemsRestriction*>(copy.get());
    ASSERT_NE(cloned, nullptr);
    EXPECT_EQ(cloned->m_firstHourFields.GetValueAt(1), 2);
    EXPECT_EQ(cloned->m_periodStart.Compare(hours.m_periodStart, true), 0);
    // The match needs the item ids, the period and both hour lists, so it fails if the clone loses
    // one of them.
    EXPECT_TRUE(cloned->IsMatch(closed.get(), 0, &lookup));
}

TEST_F(OpenAgeTest, TheEarliestDateFoundSkipsDeletedDefectsAndThoseWithoutADate) {
    CDefectList list;
    EXPECT_EQ(list.FindEarliestDateFound(), nullptr);
    list.AppendIfNotNull(new CDefect());
    EXPECT_EQ(list.FindEarliestDateFound(), nullptr) << "no defect has a date found";
    // January 1 is the earliest date in the list, so this defect would be returned if the deleted
    // mark were ignored.
    auto* deleted = Found(Day(1, 1)).release();
    deleted->SetDeleted(true);
    list.AppendIfNotNull(deleted);
    auto* later = Found(Day(6, 1)).release();
    auto* earlier = Found(Day(3, 1)).release();
    // The later defect goes in first, so the search has to replace a candidate it already holds.
    list.AppendIfNotNull(later);
    list.AppendIfNotNull(earlier);
    EXPECT_EQ(list.FindEarliestDateFound(), earlier);
}

}  // namespace
