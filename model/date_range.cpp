#include "model/date_range.h"

#include <atomic>
#include <ctime>

#include "foundation/values/ax_req_buffer.h"
#include "model/field_value.h"

namespace {

std::atomic<const ax::platform::Clock*> g_clock{nullptr};

const char* const kPeriodNames[] = {"Today",
                                    "This Week",
                                    "This Month",
                                    "This Year",
                                    "Yesterday",
                                    "Last Week",
                                    "Last Week to Date",
                                    "Last Month",
                                    "Last Month to Date",
                                    "Last Year",
                                    "Last Year to Date"};

const char* UnitText(int16_t unit) {
    switch (unit) {
        case kUnitWeeks: return " weeks";
        case kUnitMonths: return " months";
        case kUnitYears: return " years";
        default: return " days";
    }
}

// Moves a date back by count units; years go by twelve months so that
// 29 February lands on 28 February instead of nowhere.
void SubtractUnits(CNVDate& date, int32_t count, int16_t unit) {
    switch (unit) {
        case kUnitWeeks: date.AddDays(-7 * count); break;
        case kUnitMonths: date.AddMonths(-count); break;
        case kUnitYears: date.AddMonths(-12 * count); break;
        default: date.AddDays(-count); break;
    }
}

// The first and the last day of a relative setting for the given today;
// both stay not set for a period the restriction does not know.
void RelativeDays(const CDateRangeRestriction& range, const CNVDateParts& today, CNVDate& first,
                  CNVDate& last) {
    first.Clear();
    last.Clear();
    CNVDate day(static_cast<int16_t>(today.year), static_cast<int16_t>(today.month + 1),
                static_cast<int16_t>(today.day));
    if (!day.IsSet()) return;
    CNVDate sunday(day);
    sunday.AddDays(-today.weekDay);
    CNVDate monthStart(static_cast<int16_t>(today.year), static_cast<int16_t>(today.month + 1), 1);
    CNVDate yearStart(static_cast<int16_t>(today.year), 1, 1);

    if (range.m_mode == kDateRangeLastUnits) {
        first = day;
        SubtractUnits(first, range.m_count, range.m_unit);
        last = day;
        return;
    }
    switch (range.m_period) {
        case kPeriodToday:
            first = day;
            last = day;
            break;
        case kPeriodThisWeek:
            first = sunday;
            last = sunday;
            last.AddDays(6);
            break;
        case kPeriodThisMonth:
            first = monthStart;
            last = monthStart;
            last.AddMonths(1);
            last.AddDays(-1);
            break;
        case kPeriodThisYear:
            first = yearStart;
            last = CNVDate(static_cast<int16_t>(today.year), 12, 31);
            break;
        case kPeriodYesterday:
            first = day;
            first.AddDays(-1);
            last = first;
            break;
        case kPeriodLastWeek:
            first = sunday;
            first.AddDays(-7);
            last = sunday;
            last.AddDays(-1);
            break;
        case kPeriodLastWeekToDate:
            first = sunday;
            first.AddDays(-7);
            last = day;
            last.AddDays(-7);
            break;
        case kPeriodLastMonth:
            first = monthStart;
            first.AddMonths(-1);
            last = monthStart;
            last.AddDays(-1);
            break;
        case kPeriodLastMonthToDate:
            first = monthStart;
            first.AddMonths(-1);
            last = day;
            last.AddMonths(-1);
            break;
        case kPeriodLastYear:
            first = yearStart;
            first.AddMonths(-12);
            last = yearStart;
            last.AddDays(-1);
            break;
        case kPeriodLastYearToDate:
            first = yearStart;
            first.AddMonths(-12);
            last = day;
            last.AddMonths(-12);
            break;
        default: break;
    }
}

// The UTC instant of the local midnight that starts the day.
CNVDateTime LocalMidnightUtc(const CNVDate& day) {
    CNVDateTime instant;
    if (day.IsSet()) instant.SetFromLocal(day);
    return instant;
}

}  // namespace

// ---------------------------------------------------------------------------
// Clock

const ax::platform::Clock* SetDateRangeClock(const ax::platform::Clock* clock) {
    return g_clock.exchange(clock);
}

bool GetDateRangeToday(CNVDateParts& today) {
    today = CNVDateParts();
    const ax::platform::Clock* clock = g_clock.load();
    const time_t now = (clock != nullptr ? *clock : ax::platform::Clock::System()).WallSeconds();
    struct tm local {};
    tzset();
    if (now == static_cast<time_t>(-1) || localtime_r(&now, &local) == nullptr) return false;
    today.day = local.tm_mday;
    today.month = local.tm_mon;
    today.year = local.tm_year + 1900;
    today.weekDay = local.tm_wday;
    today.yearDay = local.tm_yday + 1;
    return today.year >= 1 && today.year <= 9999;
}

const char* GetDatePeriodName(int32_t period) {
    if (period < 1 || period > 11) return "";
    return kPeriodNames[period - 1];
}

// ---------------------------------------------------------------------------
// CDateRangeRestriction

CDateRangeRestriction::CDateRangeRestriction() = default;

int16_t CDateRangeRestriction::GetKind() const {
    return kRestrictionDateRange;
}

bool CDateRangeRestriction::IsDateOnlyField() const {
    return true;
}

void CDateRangeRestriction::WriteBody(CAXReqBuffer& buffer) const {
    m_from.Write(buffer);
    m_through.Write(buffer);
    buffer.WriteShort(m_period);
    buffer.WriteShort(m_count);
    buffer.WriteShort(m_unit);
    buffer.WriteShort(m_mode);
}

bool CDateRangeRestriction::ReadBody(CAXReqBuffer& buffer) {
    bool whole = m_from.Read(buffer);
    whole = m_through.Read(buffer) && whole;
    whole = buffer.ReadShort(m_period) && whole;
    whole = buffer.ReadShort(m_count) && whole;
    whole = buffer.ReadShort(m_unit) && whole;
    return buffer.ReadShort(m_mode) && whole;
}

int32_t CDateRangeRestriction::GetValidationError() const {
    if (m_mode != kDateRangeFixed) return kRestrictionValid;
    if (!m_from.IsSet() && !m_through.IsSet()) return kRestrictionBadDateRange;
    if (m_from.IsSet() && m_through.IsSet() && m_from.Compare(m_through, false) > 0)
        return kRestrictionBadDateRange;
    return kRestrictionValid;
}

void CDateRangeRestriction::SetNamedPeriod(int16_t period) {
    m_mode = kDateRangeNamedPeriod;
    m_period = (period < 0 || period > kPeriodLastYearToDate) ? kPeriodToday : period;
}

void CDateRangeRestriction::SetLastPeriod(int16_t count, int16_t unit) {
    m_mode = kDateRangeLastUnits;
    m_count = (count < 0 || count > kMaxCount) ? 0 : count;
    m_unit = (unit < kUnitDays || unit > kUnitYears) ? kUnitDays : unit;
}

void CDateRangeRestriction::SetFixedDates(const CNVDate& from, const CNVDate& through) {
    m_mode = kDateRangeFixed;
    m_from = from;
    m_through = through;
}

bool CDateRangeRestriction::SetFromTaggedValue(int32_t tag, const CAXString& text) {
    const int32_t value = text.ToInt();
    if (tag == AXFourCC("BUTN")) {
        if (value >= kDateRangeFixed && value <= kDateRangeLastUnits) m_mode = static_cast<int16_t>(value);
        return true;
    }
    if (SetExcludeFromTag(tag, text)) return true;
    if (tag == AXFourCC("FROM") || tag == AXFourCC("THRU")) {
        CNVDate& date = tag == AXFourCC("FROM") ? m_from : m_through;
        date.Clear();
        if (m_mode == kDateRangeFixed) date.ParseLocaleDate(text.GetCString());
        return true;
    }
    if (tag == AXFourCC("WHEN")) {
        const bool valid =
            m_mode == kDateRangeNamedPeriod && value >= kPeriodToday && value <= kPeriodLastYearToDate;
        m_period = valid ? static_cast<int16_t>(value) : kPeriodToday;
        return true;
    }
    if (tag == AXFourCC("LAST")) {
        if (m_mode == kDateRangeLastUnits)
            m_count = (value >= 0 && value <= kMaxCount) ? static_cast<int16_t>(value) : 0;
        else
            m_count = 1;
        return true;
    }
    if (tag == AXFourCC("PERI")) {
        const bool valid = m_mode == kDateRangeLastUnits && value >= kUnitDays && value <= kUnitYears;
        m_unit = valid ? static_cast<int16_t>(value) : kUnitDays;
        return true;
    }
    return false;
}

bool CDateRangeRestriction::IsRelative() const {
    return m_mode == kDateRangeLastUnits ||
           (m_mode == kDateRangeNamedPeriod && m_period >= kPeriodToday && m_period <= kPeriodLastYearToDate);
}

bool CDateRangeRestriction::PrepareForMatching() {
    m_start.Clear();
    m_end.Clear();
    m_boundsFailed = false;
    CNVDateParts today;
    if (IsRelative() && !GetDateRangeToday(today)) {
        // Without today no bound exists, and passing every dated record
        // instead would turn "Today" into "any time".
        m_boundsFailed = true;
        return false;
    }
    ComputeBounds(today, IsDateOnlyField());
    return true;
}

void CDateRangeRestriction::ComputeBounds(const CNVDateParts& today, bool dateOnly) {
    m_start.Clear();
    m_end.Clear();
    CNVDate first;
    CNVDate last;
    if (m_mode == kDateRangeFixed) {
        first = m_from;
        last = m_through;
    } else if (IsRelative()) {
        RelativeDays(*this, today, first, last);
    }
    if (dateOnly) {
        m_start = first;
        m_end = last;
        if (last.IsSet() && !last.IsMaxDate()) {
            m_end.AddDays(1);
            m_end.AddSeconds(-1);
        }
        return;
    }
    // Day boundaries are local midnights; the end of a day is the next local
    // midnight less one second, which keeps days of 23 or 25 hours whole.
    m_start = LocalMidnightUtc(first);
    if (last.IsSet()) {
        CNVDate next(last);
        next.AddDays(1);
        m_end = LocalMidnightUtc(next);
        m_end.AddSeconds(-1);
    }
}

bool CDateRangeRestriction::TestValue(const CNVBaseDateTime& value) const {
    if (!value.IsSet()) return false;
    const bool hasStart = m_start.IsSet();
    const bool hasEnd = m_end.IsSet();
    if (hasStart && value.Compare(m_start, true) < 0) return false;
    if (hasEnd && value.Compare(m_end, true) > 0) return false;
    return true;
}

bool CDateRangeRestriction::IsDateMatch(const CNVBaseDateTime& value) const {
    if (m_boundsFailed) return false;
    return ApplyFlags(TestValue(value));
}

void CDateRangeRestriction::AppendCondition(CAXString& text, CNVLookup*) const {
    const bool exclude = m_exclude != 0;
    switch (m_mode) {
        case kDateRangeFixed: {
            CAXString from;
            CAXString through;
            m_from.FormatShortDate(from);
            m_through.FormatShortDate(through);
            if (m_from.IsSet() && m_through.IsSet()) {
                text += exclude ? " is not from " : " is from ";
                text += from;
                text += " through ";
                text += through;
            } else if (m_from.IsSet()) {
                text += exclude ? " is not greater than " : " is greater than or equal to ";
                text += from;
            } else {
                text += exclude ? " is not less than " : " is less than or equal to ";
                text += through;
            }
            break;
        }
        case kDateRangeNamedPeriod:
            text += " is ";
            if (exclude) text += "not ";
            text += GetDatePeriodName(m_period);
            break;
        case kDateRangeLastUnits:
            if (exclude) text += " not ";
            text += " in the last ";
            text.AppendInt(m_count);
            text += UnitText(m_unit);
            break;
        default: break;
    }
}
