// What the 2.0u reader does its own way: the filter numbering 1 to 42, the
// "Restrict By" text of a filter row, the notification bits and filter of
// the user settings, and the defect list columns 200 to 209.
#include <map>
#include <memory>
#include <string>

#include "convert/old_readers.h"
#include "convert/restriction_tokens.h"
#include "model/date_range.h"
#include "model/filter.h"
#include "model/record_kinds.h"
#include "model/restriction.h"

namespace {

// The 2.0u filter numbers that are fields of the defect (written with a
// true result, or written but false).
const std::map<int32_t, int32_t>& PlainFilterFields() {
    static const std::map<int32_t, int32_t> table = {
        {1, 1},   {2, 2},   {3, 3},   {4, 6},   {6, 4},   {7, 5},   {8, 33},  {9, 54},  {10, 8},  {11, 9},
        {18, 11}, {19, 10}, {20, 13}, {23, 12}, {25, 24}, {26, 25}, {27, 27}, {28, 28}, {31, 37}, {33, 86},
        {36, 44}, {37, 43}, {38, 45},
    };
    return table;
}
const std::map<int32_t, int32_t>& FilterFieldsWrittenButFalse() {
    static const std::map<int32_t, int32_t> table = {{12, 1}, {13, 101}, {34, 105}, {35, 104}};
    return table;
}
// The 2.0u filter numbers that became the field of a default event.
const std::map<int32_t, CVerIndependentAmbrixProDB::EventFieldNumber>& FilterEventFields() {
    static const std::map<int32_t, CVerIndependentAmbrixProDB::EventFieldNumber> table = {
        {5, {kDefEventFix, 303}},       {14, {kDefEventFix, 2}},       {15, {kDefEventFix, 1}},
        {16, {kDefEventFix, 301}},      {17, {kDefEventFix, 302}},     {21, {kDefEventVerify, 2}},
        {22, {kDefEventVerify, 1}},     {24, {kDefEventFix, 304}},     {29, {kDefEventEstimate, 2}},
        {30, {kDefEventEstimate, 1}},   {32, {kDefEventReleaseNotes, 3}}, {39, {kDefEventEstimate, 4}},
        {40, {kDefEventFix, 4}},        {41, {kDefEventEstimate, 302}}, {42, {kDefEventEstimate, 301}},
    };
    return table;
}

// How an entry of a "Restrict By" text reads, by its old field number.
enum class EntryKind { kRejected, kIntRange, kDoubleRange, kContains, kStringRange, kDateRange, kYesNo, kItems };

EntryKind KindOfEntry(int32_t oldField) {
    switch (oldField) {
        case 1: return EntryKind::kIntRange;
        case 39:
        case 40: return EntryKind::kDoubleRange;
        case 2:
        case 9:
        case 26: return EntryKind::kContains;
        case 23:
        case 24:
        case 42: return EntryKind::kStringRange;
        case 10:
        case 14:
        case 21:
        case 27:
        case 29:
        case 31:
        case 34:
        case 41: return EntryKind::kDateRange;
        case 16:
        case 17:
        case 32:
        case 33:
        case 38: return EntryKind::kYesNo;
        case 3:
        case 4:
        case 5:
        case 6:
        case 7:
        case 8:
        case 11:
        case 13:
        case 15:
        case 18:
        case 20:
        case 22:
        case 25:
        case 28:
        case 30:
        case 35:
        case 36:
        case 37: return EntryKind::kItems;
        default: return EntryKind::kRejected;
    }
}

bool IsUserList(int32_t oldField) {
    return oldField == 11 || oldField == 13 || oldField == 15 || oldField == 28 || oldField == 30 || oldField == 35;
}

// One entry of a "Restrict By" text turned into at most one filter row.
class RestrictByEntry {
public:
    RestrictByEntry(CVer20AmbrixProDB& reader, CFilter& filter, COldRestrictionTokens& tokens, int32_t oldField,
                    int32_t fieldId)
        : m_reader(reader), m_filter(filter), m_tokens(tokens), m_oldField(oldField), m_fieldId(fieldId) {}

    // True when the entry was read whole (with or without a row).
    bool Read(EntryKind kind) {
        // A disabled entry ends right after its flag; a flag missing at the
        // end of the text disables it too.
        const int32_t flag = static_cast<int16_t>(m_tokens.Number());
        if (!m_tokens.LastPresent() || flag == 0) return true;
        switch (kind) {
            case EntryKind::kIntRange:
            case EntryKind::kDoubleRange: return ReadRange(kind == EntryKind::kDoubleRange);
            case EntryKind::kContains: return ReadContains();
            case EntryKind::kStringRange: return ReadStringRange();
            case EntryKind::kDateRange: return ReadDateRange(flag);
            case EntryKind::kYesNo: return ReadYesNo(flag);
            case EntryKind::kItems: return ReadItems();
            default: return false;
        }
    }

private:
    // A number of the entry: whether it was there; a missing one leaves the value.
    bool ReadNumber(int32_t& value) {
        const int32_t read = static_cast<int16_t>(m_tokens.Number());
        if (!m_tokens.LastPresent()) return false;
        value = read;
        return true;
    }

    bool ReadRange(bool floating) {
        int32_t from = 0;
        int32_t to = 0;
        const bool whole = ReadNumber(from) && ReadNumber(to);
        m_tokens.SkipEntry();
        if (from == -1 && to == -1) return true;
        if (!whole) return false;
        if (floating) {
            auto* range = Make<CDoubleRangeRestriction>(kRestrictionDoubleRange);
            if (range == nullptr) return false;
            range->m_low = from;
            range->m_high = to;
            return Append(range);
        }
        auto* range = Make<CIntRangeRestriction>(kRestrictionIntRange);
        if (range == nullptr) return false;
        range->m_low = from;
        range->m_high = to;
        return Append(range);
    }

    bool ReadContains() {
        const std::string search = m_tokens.Text();
        const bool present = m_tokens.LastPresent();
        m_tokens.SkipEntry();
        if (!present) return false;
        auto* contains = Make<CStringContainsRestriction>(kRestrictionStringContains);
        if (contains == nullptr) return false;
        contains->m_search = search.c_str();
        return Append(contains);
    }

    bool ReadStringRange() {
        const std::string from = m_tokens.Text();
        bool whole = m_tokens.LastPresent();
        const std::string through = m_tokens.Text();
        whole = whole && m_tokens.LastPresent();
        m_tokens.SkipEntry();
        if (from.empty() && through.empty()) return true;
        if (!whole) return false;
        auto* range = Make<CStringRangeRestriction>(kRestrictionStringRange);
        if (range == nullptr) return false;
        range->m_from = from.c_str();
        range->m_through = through.c_str();
        return Append(range);
    }

    bool ReadDateRange(int32_t mode) {
        const CNVDate from = m_tokens.Date(false);
        bool whole = m_tokens.LastPresent();
        const CNVDate through = whole ? m_tokens.Date(false) : CNVDate();
        whole = whole && m_tokens.LastPresent();
        int32_t period = 0;
        int32_t count = 0;
        int32_t unit = 0;
        whole = whole && ReadNumber(period) && ReadNumber(count) && ReadNumber(unit);
        m_tokens.SkipEntry();
        if (mode == 1 && !from.IsSet() && !through.IsSet()) return true;
        if (!whole) return false;
        auto* range = Make<CDateRangeRestriction>(kRestrictionDateRange);
        if (range == nullptr) return false;
        // Each mode takes its own tokens; the others were read and dropped.
        if (mode == 1)
            range->SetFixedDates(from, through);
        else if (mode == 2)
            range->SetNamedPeriod(static_cast<int16_t>(period));
        else
            range->SetLastPeriod(static_cast<int16_t>(count), static_cast<int16_t>(unit));
        return Append(range);
    }

    bool ReadYesNo(int32_t value) {
        m_tokens.SkipEntry();
        auto* yesNo = Make<CBistateRestriction>(kRestrictionBistate);
        if (yesNo == nullptr) return false;
        // The value 1 selects the first state (checked), any other the second.
        return Append(yesNo, value == 1 ? 0 : 1);
    }

    bool ReadItems() {
        const std::string list = m_tokens.Text();
        const bool present = m_tokens.LastPresent();
        m_tokens.SkipEntry();
        if (!present) return false;
        std::unique_ptr<CAdvDynamicArray> ids(CCbDbTblGeneric::ParseIdListIntoNewArray(list.c_str()));
        if (!ids) return false;
        for (int32_t i = 1; i <= ids->GetCount(); ++i) {
            const int32_t value = ids->GetValueAt(i);
            int32_t converted = value;
            if (value != 0 && m_oldField == 4) {
                // An old status without a default state counts as none (0); 91
                // stays, and a known one whose state the workflow lacks keeps its code.
                if (!m_reader.GetStateIdForOldStatus(value, converted) && value != 91) converted = 0;
            } else if (value != 0 && m_oldField == 5) {
                converted = m_reader.ConvertFieldItemId(CVerIndependentAmbrixProDB::kFieldFixedResolution, value);
            } else if (value == -1 && IsUserList(m_oldField)) {
                // "Current user" of the old lists is -2 in the current format.
                converted = -2;
            }
            ids->SetItems(1, i, &converted, sizeof converted);
        }
        auto* items = Make<CItemsRestriction>(kRestrictionItems);
        if (items == nullptr) return false;
        items->SetItemIds(ids.release());
        return Append(items);
    }

    // A new restriction of the kind through the filter; none when the filter cannot make it.
    template <class Restriction>
    Restriction* Make(int16_t kind) {
        std::unique_ptr<CFieldRestriction> made(m_filter.CreateRestriction(kind));
        auto* typed = dynamic_cast<Restriction*>(made.get());
        if (typed == nullptr) return nullptr;
        m_made.reset(made.release());
        return typed;
    }

    // The restriction becomes the filter's new last row, joined by AND.
    bool Append(CFieldRestriction* restriction, uint8_t exclude = 0) {
        restriction->m_not = 0;
        restriction->m_fieldId = m_fieldId;
        restriction->m_exclude = exclude;
        auto row = std::make_unique<FilterRow>();
        row->m_not = 0;
        row->m_openCount = 0;
        row->m_closeCount = 0;
        row->m_connector = kConnectorAnd;
        row->m_restriction = m_made.release();
        m_filter.InsertRow(m_filter.GetRowCount() + 1, row.release());
        return true;
    }

    CVer20AmbrixProDB& m_reader;
    CFilter& m_filter;
    COldRestrictionTokens& m_tokens;
    int32_t m_oldField;
    int32_t m_fieldId;
    std::unique_ptr<CFieldRestriction> m_made;
};

}  // namespace

bool CVer20AmbrixProDB::ConvertFilterFieldId(int32_t oldField, int32_t& out) {
    return MapFilterFieldId({PlainFilterFields(), FilterFieldsWrittenButFalse(), FilterEventFields()}, oldField, out);
}

bool CVer20AmbrixProDB::ParseRestrictBy(CFilter& filter, const char* text) {
    COldRestrictionTokens tokens(text, COldRestrictionTokens::Layout::kEntries);
    bool whole = true;
    while (whole && !tokens.AtEnd()) {
        const int32_t oldField = static_cast<int16_t>(tokens.Number());
        // The field's number whatever the mapping says; 0 when it wrote none.
        int32_t fieldId = 0;
        ConvertFilterFieldId(oldField, fieldId);
        const EntryKind kind = KindOfEntry(oldField);
        if (kind == EntryKind::kRejected) return false;
        RestrictByEntry entry(*this, filter, tokens, oldField, fieldId);
        whole = entry.Read(kind);
    }
    return whole;
}

bool CVer20AmbrixProDB::ReadFilter(CFilter& filter) {
    COldFormatReader::ReadFilter(filter);
    CAXString text;
    m_tFilter.m_restrict.GetString(text);
    if (!ParseRestrictBy(filter, text.GetCString()))
        LogMessage(kConvWarning,
                   "The \"Restrict By\" information is not properly formatted in a defect filter database record.");
    // The filter's tree follows its new rows.
    filter.BuildRestrictionTree(true);
    return true;
}

uint32_t CVer20AmbrixProDB::TranslateMailFlags(uint32_t oldFlags) {
    static const std::pair<uint32_t, uint32_t> kBits[] = {
        {0x1, 0x1}, {0x2, 0x3001000}, {0x4, 0x10}, {0x8, 0x2022}, {0x10, 0x4040}};
    uint32_t flags = 0x8000;
    for (const auto& [oldBit, newBits] : kBits)
        if ((oldFlags & oldBit) != 0) flags |= newBits;
    return flags;
}

bool CVer20AmbrixProDB::ReadUserSettings(CConversionUserDisplaySettings& settings) {
    if (!COldFormatReader::ReadUserSettings(settings)) return false;
    settings.m_mailFlags = TranslateMailFlags(settings.m_mailFlags);
    const int32_t filter = m_tUserSet.m_idNotfFilt.GetLong();
    settings.m_assignFilter = filter;
    settings.m_addFilter = filter;
    settings.m_changeFilter = filter;
    return true;
}

bool CVer20AmbrixProDB::ReadListWindowSettings(int32_t userId, CConversionUserDisplaySettings& settings) {
    if (!COldFormatReader::ReadListWindowSettings(userId, settings)) return false;
    if (CListWindowAttribute* defects = settings.GetWindowAttribute(kRecordKindDefect)) {
        for (int32_t i = 1; i <= defects->m_columns.GetCount(); ++i)
            if (CColumnAttribute* column = defects->m_columns.GetColumn(i))
                column->m_column = LaterDefectColumnNumber(column->m_column);
    }
    return true;
}
