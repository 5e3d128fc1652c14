// The server's choice lists and report names of the session lookup.
#include "foundation/values/ax_dropdown.h"
#include "model/field_definition.h"
#include "model/lookup.h"
#include "model/record_kinds.h"

namespace {

// Fills dropdowns and list boxes with fixed or field-based choices and turns the same small
// numbers back into report texts. In the period lists and the report name tables an entry's id is
// its array position plus one, so one table can serve both the filler and the name getter. The
// fillers add to whatever the dropdown or list box already holds and do not empty it first. Field
// names come from the lookup's own GetFieldName, GetFieldNameByIndex and GetFieldDefinition.
const char* const kPeriodUnits[] = {"Days", "Weeks", "Months", "Years"};
// The order fixes the ids: 3 is "This Month" and 5 is "Yesterday". Inserting or moving a text
// renumbers those after it, and the count 11 is repeated in the filler and the getter below.
const char* const kNamedPeriods[] = {"Today",     "This Week",          "This Month", "This Year",
                                     "Yesterday", "Last Week",          "Last Week to Date",
                                     "Last Month", "Last Month to Date", "Last Year", "Last Year to Date"};

// The offset in seconds doubles as the entry's id, so it must stay unique in the table: -12600 is
// -3.5 times 3600, shown as GMT -3:30.
struct TimeZone {
    int32_t offset;
    const char* text;
};
// The texts already carry HTML escapes (&amp;), so escaping them again on output would show the
// entity itself.
const TimeZone kTimeZones[] = {
    {-43200, "(GMT -12:00) Eniwetok, Kwajalein"},
    {-39600, "(GMT -11:00) Midway Island, Samoa"},
    {-36000, "(GMT -10:00) Hawaii"},
    {-32400, "(GMT -9:00) Alaska"},
    {-28800, "(GMT -8:00) Pacific Time (US &amp; Canada); Tijuana"},
    {-25200, "(GMT -7:00) Mountain Time (US &amp; Canada); Arizona"},
    {-21600, "(GMT -6:00) Central Time (US &amp; Canada); Mexico City, Tegucigalpa"},
    {-18000, "(GMT -5:00) Eastern Time (US &amp; Canada); Bogota, Lima, Quito"},
    {-14400, "(GMT -4:00) Atlantic Time (Canada); Caracas, La Paz"},
    {-12600, "(GMT -3:30) Newfoundland"},
    {-10800, "(GMT -3:00) Brasilia, Buenos Aires, Georgetown"},
    {-7200, "(GMT -2:00) Mid-Atlantic"},
    {-3600, "(GMT -1:00) Azores, Cape Verde Islands"},
    {0, "(GMT) Greenwich Mean Time: Dublin, Edinburgh, Lisbon, London"},
    {3600, "(GMT +1:00) Amsterdam, Madrid, Paris, Berlin, Rome, Stockholm"},
    {7200, "(GMT +2:00) Athens, Istanbul, Minsk, Cairo, Pretoria, Helsinki, Israel"},
    {10800, "(GMT +3:00) Baghdad, Kuwait, Moscow, St. Petersburg, Volgograd"},
    {12600, "(GMT +3:30) Tehran"},
    {14400, "(GMT +4:00) Abu Dhabi, Muscat, Baku, Tbilisi"},
    {16200, "(GMT +4:30) Kabul"},
    {18000, "(GMT +5:00) Ekaterinburg, Islamabad, Karachi, Tashkent"},
    {19800, "(GMT +5:30) New Delhi"},
    {21600, "(GMT +6:00) Almaty, Dhaka, Colombo"},
    {25200, "(GMT +7:00) Bangkok, Hanoi, Jakarta"},
    {28800, "(GMT +8:00) Beijing, Perth, Singapore, Taipei"},
    {32400, "(GMT +9:00) Osaka, Sapporo, Tokyo, Seoul, Yakutsk"},
    {34200, "(GMT +9:30) Adelaide, Darwin"},
    {36000, "(GMT +10:00) Canberra, Port Moresby, Hobart, Vladivostok"},
    {39600, "(GMT +11:00) Magadan, Solomon Islands, New Caledonia"},
    {43200, "(GMT +12:00) Auckland, Wellington, Fiji, Kamchatka, Marshall Islands"},
};

// The selection is set only when value matches an id, so a value outside 1 to count leaves the
// dropdown's selection as it was.
void FillNumbered(CAXDropdownData& dropdown, const char* const* names, int32_t count, int32_t value) {
    for (int32_t i = 0; i < count; ++i) {
        // Position -1 appends; the returned position is used for the selection because it can
        // differ from i + 1 when the dropdown already had entries.
        const int32_t at = dropdown.InsertAt(-1, i + 1, names[i]);
        if (value == i + 1) dropdown.SetSelectedIndex(at);
    }
}

}  // namespace

void CAXLookup::FillPeriodUnitChoices(CAXDropdownData& dropdown, int32_t value) const {
    FillNumbered(dropdown, kPeriodUnits, 4, value);
}

void CAXLookup::FillNamedPeriodChoices(CAXDropdownData& dropdown, int32_t value) const {
    FillNumbered(dropdown, kNamedPeriods, 11, value);
}

const char* CAXLookup::GetPeriodUnitName(int32_t value) {
    return value >= 1 && value <= 4 ? kPeriodUnits[value - 1] : nullptr;
}

const char* CAXLookup::GetNamedPeriodName(int32_t value) {
    return value >= 1 && value <= 11 ? kNamedPeriods[value - 1] : nullptr;
}

void CAXLookup::FillTimeZoneChoices(CAXDropdownData& dropdown) {
    for (const TimeZone& zone : kTimeZones) dropdown.InsertAt(-1, zone.offset, zone.text);
}

// The unnamed bool has no effect on the result.
void CAXLookup::FillFieldChoices(int32_t recordKind, CAXDropdownData& dropdown, bool, bool withNotSet) {
    const int32_t count = GetFieldCount(recordKind);
    for (int32_t n = 1; n <= count; ++n) {
        CAXString name;
        // The -1 is a sentinel: an index for which GetFieldNameByIndex sets no id is skipped, so
        // the list can be shorter than count.
        int32_t id = -1;
        GetFieldNameByIndex(nullptr, recordKind, n, name, &id);
        if (id != -1) dropdown.AppendText(id, &name);
    }
    if (withNotSet) {
        CAXString notSet = GetDisplayNameText(24710);
        if (notSet.IsEmpty()) notSet = "<not set>";
        // Inserted after the fields but at position 1, as positions count from 1, so it leads the
        // list with id 0.
        dropdown.InsertAt(1, 0, notSet);
    }
}

void CAXLookup::FillReportFieldListBox(CAXListboxData& listbox, const CAdvDynamicArray& fieldIds,
                                       const CAdvDynamicArray* selected, bool withTotals) {
    // IndexOfValue gives 0 for a value that is absent; without a selected array no row is marked.
    auto isSelected = [&](int32_t id) -> int16_t { return selected != nullptr && selected->IndexOfValue(id) != 0; };
    for (int32_t i = 1; i <= fieldIds.GetCount(); ++i) {
        const int32_t id = fieldIds.GetValueAt(i);
        CAXString name;
        GetFieldName(AXFourCC("dfct"), id, name, false);
        listbox.InsertAt(-1, id, isSelected(id), name);
    }
    if (withTotals) {
        // Both totals go in at position 1, so the one inserted last ends up on top: Column Totals,
        // Row Totals, then the fields. Swapping these lines would swap the rows.
        listbox.InsertAt(1, kChoiceRowTotals, isSelected(kChoiceRowTotals), "Row Totals");
        listbox.InsertAt(1, kChoiceColumnTotals, isSelected(kChoiceColumnTotals), "Column Totals");
    }
}

void CAXLookup::GetDistribUserKindName(int32_t index, CAXString& text) {
    static const char* const names[] = {"Found by User", "Assigned", "Re-Opened"};
    if (index >= 1 && index <= 3) text = names[index - 1];
}

void CAXLookup::GetDistribFieldName(int32_t index, CAXString& text) {
    // Report index to defect field number: index 3 reads fields[2], which is field 5. The bound 8
    // below must match this table's length.
    static const int32_t fields[] = {6, 4, 5, 3, 13, 24, 43, 33};
    text.Empty();
    if (index >= 1 && index <= 8) GetFieldName(AXFourCC("dfct"), fields[index - 1], text, false);
}

const char* CAXLookup::GetTrendCountKindName(int32_t index) {
    static const char* const names[] = {"Found by User", "Passed Verify", "Failed Verify", "Re-Opened", "Days"};
    return index >= 1 && index <= 5 ? names[index - 1] : nullptr;
}

void CAXLookup::GetDefectFieldLongLabel(int32_t fieldId, CAXString& text) const {
    // Without a definition for the field the caller's text stays unchanged, so a caller can preset
    // a fallback.
    if (const CAXFieldDefinition* definition = GetFieldDefinition(AXFourCC("dfct"), fieldId))
        text = definition->m_LongName;
}
