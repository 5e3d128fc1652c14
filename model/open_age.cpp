// The open age of defects and the report-period restriction that the
// distribution and trend reports build on it (fields 89 and 90), and the
// start of a trend report's time axis.
#include <memory>

#include "foundation/values/ax_req_buffer.h"
#include "model/defect.h"
#include "model/defect_filter.h"

namespace {

// Lies outside the real ages, which GetOpenAgeDays caps one below it at 65534.
constexpr int32_t kDoesNotCount = 0xFFFF;
constexpr double kSecondsPerDay = 86400.0;
constexpr int32_t kDaysPerBucket = 15;
// This bucket is open-ended and starts at (7 - 1) * 15 = 90 days.
constexpr int32_t kLastBucket = 7;
constexpr int32_t kOpenAgeField = 89;
constexpr int32_t kClosedHoursField = 90;

}  // namespace

int32_t CDefect::GetOpenAgeDays(const CNVBaseDateTime& start, const CNVBaseDateTime& end) const {
    CNVBaseDateTime found;
    CopyFirstDateFound(found);
    CNVBaseDateTime closed;
    GetClosedDate(closed);
    // Both conditions must hold: closed no later than the start and found no earlier than the end.
    // A defect closed before the period but found before its end still gets an age.
    if (closed.IsSet() && closed.Compare(start, true) <= 0 && found.Compare(end, true) >= 0)
        return kDoesNotCount;
    // The age runs from the later of the two dates: found on December 12 with a period from
    // December 22 to January 1, a defect is 10 days old, not 20.
    const CNVBaseDateTime& from = found.Compare(start, true) > 0 ? found : start;
    if (!from.IsSet() || !end.IsSet()) return 0;
    const double days = (end.GetSeconds() - from.GetSeconds()) / kSecondsPerDay;
    // A defect found after the period's end has no age in it; one without a
    // date found is counted from 0001-01-01, which only the last bucket holds.
    if (days <= 0.0) return 0;
    // Checked before the conversion, so a very long age can neither reach the marker value nor be
    // mistaken for it.
    if (days >= kDoesNotCount - 1) return kDoesNotCount - 1;
    return static_cast<int32_t>(days);
}

int32_t CDefect::GetOpenAgeBucket(const CNVBaseDateTime& start, const CNVBaseDateTime& end) const {
    const int32_t days = GetOpenAgeDays(start, end) & 0xFFFF;
    if (days == kDoesNotCount) return 0;
    // Integer division gives whole steps: 14 days fall in bucket 1, 15 in 2 and 89 in 6, while 400
    // days give 27 and are cut to 7. Bucket 0 is left for defects that do not count.
    const int32_t bucket = days / kDaysPerBucket + 1;
    return bucket > kLastBucket ? kLastBucket : bucket;
}

CDefect* CDefectList::FindEarliestDateFound() const {
    CDefect* earliest = nullptr;
    CNVDate bound(4);  // 9999-12-31
    for (int32_t i = 1; i <= GetCount(); ++i) {
        CDefect* defect = GetDefect(i);
        if (defect == nullptr || defect->IsDeleted()) continue;
        const CNVDate* found = defect->GetFirstDateFound();
        // Only a strictly earlier date replaces the bound, so of several defects found on the same
        // day the first in the list is returned.
        if (found == nullptr || !found->IsSet() || found->Compare(bound, true) >= 0) continue;
        bound = *found;
        earliest = defect;
    }
    return earliest;
}

CDefectDateRangeItemsRestriction::CDefectDateRangeItemsRestriction() {
    // Until a caller narrows it, the period reaches from the earliest date to today, so the age
    // runs from the date found.
    m_periodStart.SetMinDate();
    m_periodEnd.SetToday();
}

CDefectDateRangeItemsRestriction::~CDefectDateRangeItemsRestriction() = default;

CFieldRestriction* CDefectDateRangeItemsRestriction::Clone() const {
    // The base data travels through a buffer: write, move back to just after the header, skip kind
    // and field, then read. The period and the hour lists are copied directly afterwards. A failed
    // read returns null and frees the half-made copy; otherwise the caller owns the result.
    CAXReqBuffer buffer;
    buffer.Reset();
    WriteToBuffer(buffer);
    buffer.SetPosition(CAXReqBuffer::kHeaderSize);
    // The restriction header: kind and field, as every restriction's clone skips it.
    buffer.ReadShort();
    buffer.ReadInt();
    auto copy = std::make_unique<CDefectDateRangeItemsRestriction>();
    if (!copy->ReadFromBuffer(buffer)) return nullptr;
    copy->m_periodStart = m_periodStart;
    copy->m_periodEnd = m_periodEnd;
    copy->SetHourFieldLists(&m_firstHourFields, &m_secondHourFields);
    return copy.release();
}

void CDefectDateRangeItemsRestriction::SetHourFieldLists(const CAdvDynamicArray* first,
                                                         const CAdvDynamicArray* second) {
    // A null argument leaves that list as it was.
    if (first != nullptr) m_firstHourFields.CopyFrom(*first);
    if (second != nullptr) m_secondHourFields.CopyFrom(*second);
}

bool CDefectDateRangeItemsRestriction::IsListMatch(const CItemToTrack* record, int32_t,
                                                   CNVLookup* lookup) const {
    const auto* defect = dynamic_cast<const CDefect*>(record);
    if (defect == nullptr || GetItemIds().GetCount() == 0) return false;
    if (m_fieldId == kOpenAgeField)
        return GetItemIds().IndexOfValue(defect->GetOpenAgeBucket(m_periodStart, m_periodEnd)) != 0;
    // For field 90 the item ids only have to be present; their values are not compared.
    if (m_fieldId != kClosedHoursField || !defect->IsClosed()) return false;
    CNVBaseDateTime closed;
    // The period excludes its start and includes its end, so a closing on the boundary of two
    // adjoining periods counts in just one of them.
    if (!defect->GetClosedDate(closed) || closed.Compare(m_periodStart, true) <= 0 ||
        closed.Compare(m_periodEnd, true) > 0)
        return false;
    // A sum of -1.0 is taken as no result, and either list without one rules the defect out.
    return defect->SumFieldValues(m_firstHourFields, lookup) != -1.0 &&
           defect->SumFieldValues(m_secondHourFields, lookup) != -1.0;
}
