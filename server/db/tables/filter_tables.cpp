/*
 * Stores filters in FILTER, their rows in FILTDISP and auto-assign rules in AASGNRULE, and reads
 * them back into model objects. A filter's own record and its lines are handled apart: ReadFilter
 * and WriteRecordFields carry the header values, while ReadFilterDisplayLines and
 * WriteFilterDisplayLines carry the lines, which point back by the filter's record id. The filter
 * must therefore have that id before its lines are read or written. Each line packs its
 * restriction into one comma-separated text, built by EncodeRestriction and taken apart by
 * DecodeRestriction, and these two have to stay in step token by token.
 */
#include "server/db/tables/filter_tables.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "foundation/values/ax_datetime.h"
#include "model/date_range.h"
#include "model/filter.h"
#include "model/restriction.h"
#include "model/rule.h"
#include "server/db/tables/table_support.h"

namespace {

const FIELD4INFO kFilterFields[] = {
    AX_RECORD_ID_FIELD,
    {"Type", 'N', 2, 0, 0},
    {"Name", 'C', 32, 0, 0},
    {"Desc", 'C', 255, 0, 0},
    {"idOwner", 'N', 10, 0, 0},
    {"AccessStat", 'N', 1, 0, 0},
    AX_FIELDS_END,
};
// Order is three digits wide, so 999 is the highest line number it can hold. Type holds the row's
// connector, not the restriction's kind; the kind is the first token of the Restrict memo.
const FIELD4INFO kLineFields[] = {
    AX_RECORD_ID_FIELD,     {"FilterID", 'N', 10, 0, 0}, {"Order", 'N', 3, 0, 0},
    {"Not", 'L', 1, 0, 0},  {"OpenParen", 'N', 2, 0, 0}, {"CloseParen", 'N', 2, 0, 0},
    {"Type", 'N', 2, 0, 0}, {"Restrict", 'M', 10, 0, 0}, AX_FIELDS_END,
};
// Many lines share one FilterID, so this tag must not be unique. Deleting and reading a filter's
// lines both go through it.
const TAG4INFO kLineTags[] = {
    AX_RECORD_ID_TAG,
    {"tFiltID", "FilterID", nullptr, kTagNotUnique, 0},
    AX_TAGS_END,
};
const FIELD4INFO kAutoAssignFields[] = {
    AX_RECORD_ID_FIELD,         {"Name", 'C', 100, 0, 0},    {"RuleType", 'N', 10, 0, 0},
    {"TypeOpt", 'N', 10, 0, 0}, {"FilterID", 'N', 10, 0, 0}, {"Order", 'N', 10, 0, 0},
    {"Disabled", 'L', 1, 0, 0}, {"EventID", 'N', 10, 0, 0},  AX_FIELDS_END,
};

void AppendDate(CAXString& text, const CNVBaseDateTime& date) {
    CAXString stamp;
    date.FormatStamp(stamp);
    text += stamp;
}

}  // namespace

// ---------------------------------------------------------------- FILTER

bool CCbDbTblFilter::InitTableDefinition(CCbDbConnection* connection) {
    return SetTableDefinition(connection, "FILTER", kFilterFields, kRecordIdTags);
}

bool CCbDbTblFilter::InitFieldsAndTags() {
    try {
        return BindColumns(*this, {{&m_type, "Type"},
                                   {&m_name, "Name"},
                                   {&m_desc, "Desc"},
                                   {&m_idOwner, "idOwner"},
                                   {&m_accessStat, "AccessStat"}});
    } catch (...) {
        return false;
    }
}

// Stores the header values alone; the filter's rows need a separate call to
// WriteFilterDisplayLines. All columns are tried even after one fails, and a record that isn't a
// CFilter gives false with nothing written.
bool CCbDbTblFilter::WriteRecordFields(CItemWithDBRecordId* record, int32_t) {
    auto* filter = dynamic_cast<CFilter*>(record);
    if (filter == nullptr) return false;
    bool ok = m_type.SetLong(filter->m_type);
    ok = m_name.SetString(filter->m_name.GetCString()) && ok;
    ok = m_desc.SetString(filter->m_description.GetCString()) && ok;
    ok = m_idOwner.SetLong(filter->m_owner) && ok;
    return m_accessStat.SetLong(filter->m_accessStatus) && ok;
}

bool CCbDbTblFilter::ReadFilter(CFilter* filter) {
    if (filter == nullptr) return false;
    filter->m_recordId = m_idRecord.GetLong();
    filter->m_type = static_cast<int16_t>(m_type.GetLong());
    filter->m_owner = m_idOwner.GetLong();
    filter->m_accessStatus = static_cast<int16_t>(m_accessStat.GetLong());
    m_name.GetString(filter->m_name);
    m_desc.GetString(filter->m_description);
    return true;
}

// ---------------------------------------------------------------- FILTDISP

bool CCbDbTblFilterDisplayLine::InitTableDefinition(CCbDbConnection* connection) {
    return SetTableDefinition(connection, "FILTDISP", kLineFields, kLineTags);
}

bool CCbDbTblFilterDisplayLine::InitFieldsAndTags() {
    try {
        bool tag = BindTag(m_tagFiltId, "tFiltID");
        return BindColumns(*this, {{&m_filterId, "FilterID"},
                                   {&m_order, "Order"},
                                   {&m_not, "Not"},
                                   {&m_openParen, "OpenParen"},
                                   {&m_closeParen, "CloseParen"},
                                   {&m_type, "Type"},
                                   {&m_restrict, "Restrict"}}) &&
               tag;
    } catch (...) {
        return false;
    }
}

bool CCbDbTblFilterDisplayLine::DeleteRowsForKey(int32_t filterId) {
    return DeleteRowsWithKey(*this, m_tagFiltId, filterId);
}

// Appends the text with a backslash before each comma and backslash, so that a comma in the text
// can't be taken for a token separator: a,b\c becomes a\,b\\c. A null text adds nothing.
// ReadTokenText undoes this; the number and date readers don't, so escaped text must be read with
// that one.
void CCbDbTblFilterDisplayLine::EscapeTokenText(const char* text, CAXString& out) {
    for (const char* p = text ? text : ""; *p != '\0'; ++p) {
        if (*p == ',' || *p == '\\') out += '\\';
        out += *p;
    }
}

// Writes four common tokens (kind, not flag, field id, exclude flag) and then those of the class.
// An int range of kind 7 on field 12, excluded, from 3 to 9, gives 7,0,12,1,3,9. The class picks
// the branch here while DecodeRestriction goes by the kind number, so the two must agree. A class
// without a branch gives false and leaves just the common tokens in text, so callers must drop it.
bool CCbDbTblFilterDisplayLine::EncodeRestriction(const CFieldRestriction* restriction, CAXString& text) {
    text.Empty();
    if (restriction == nullptr) return false;
    int16_t kind = restriction->GetKind();
    text.AppendInt(kind);
    text += ",";
    text.AppendInt(restriction->m_not != 0 ? 1 : 0);
    text += ",";
    text.AppendInt(restriction->m_fieldId);
    text += ",";
    text.AppendInt(restriction->m_exclude != 0 ? 1 : 0);
    text += ",";
    if (auto* contains = dynamic_cast<const CStringContainsRestriction*>(restriction)) {
        EscapeTokenText(contains->m_search.GetCString(), text);
    } else if (auto* range = dynamic_cast<const CStringRangeRestriction*>(restriction)) {
        EscapeTokenText(range->m_from.GetCString(), text);
        text += ",";
        EscapeTokenText(range->m_through.GetCString(), text);
    } else if (auto* dates = dynamic_cast<const CDateRangeRestriction*>(restriction)) {
        AppendDate(text, dates->m_from);
        text += ",";
        AppendDate(text, dates->m_through);
        text += ",";
        // Period, count and unit go out as unsigned 16-bit numbers and come back through
        // ReadTokenShort's cast: -1 is written as 65535 and read as -1 again.
        text.AppendUInt(static_cast<uint16_t>(dates->m_period));
        text += ",";
        text.AppendUInt(static_cast<uint16_t>(dates->m_count));
        text += ",";
        text.AppendUInt(static_cast<uint16_t>(dates->m_unit));
        text += ",";
        text.AppendInt(dates->m_mode);
    } else if (auto* ints = dynamic_cast<const CIntRangeRestriction*>(restriction)) {
        text.AppendInt(ints->m_low);
        text += ",";
        text.AppendInt(ints->m_high);
    } else if (auto* doubles = dynamic_cast<const CDoubleRangeRestriction*>(restriction)) {
        char number[64];
        std::snprintf(number, sizeof number, "%g", doubles->m_low);
        text += number;
        text += ",";
        std::snprintf(number, sizeof number, "%g", doubles->m_high);
        text += number;
    } else if (auto* items = dynamic_cast<const CItemsRestriction*>(restriction)) {
        CAXString ids;
        IdListToText(&items->GetItemIds(), ids);
        text += ids;
    } else if (dynamic_cast<const CBistateRestriction*>(restriction) != nullptr) {
        // The exclude flag stands twice in this text, as the fourth token and again as the fifth;
        // DecodeRestriction keeps the fifth.
        text.AppendInt(restriction->m_exclude != 0 ? 1 : 0);
    } else {
        return false;
    }
    return true;
}

namespace {

// The raw token at pos (up to the next ',' or the end); moves past it and its ','.
std::string NextRawToken(const char* text, size_t& pos, bool& present) {
    size_t length = std::strlen(text);
    // Nothing left counts as absent, but an empty token between two commas is present. From 7,0,12
    // at pos 0 the result is 7 and pos moves to 2; a call at pos 6 reports absent. A backslash has
    // no meaning here, so this suits numbers, not escaped text.
    if (pos >= length) {
        present = false;
        return {};
    }
    present = true;
    const char* start = text + pos;
    const char* comma = std::strchr(start, ',');
    size_t n = comma ? static_cast<size_t>(comma - start) : std::strlen(start);
    pos += n + (comma ? 1 : 0);
    return std::string(start, n);
}

}  // namespace

// An absent or non-numeric token gives 0, so the value alone doesn't show a missing token; callers
// look at present. The same holds for the byte, long and double readers.
int16_t CCbDbTblFilterDisplayLine::ReadTokenShort(const char* text, size_t& pos, bool& present) {
    return static_cast<int16_t>(std::atoi(NextRawToken(text, pos, present).c_str()));
}

uint8_t CCbDbTblFilterDisplayLine::ReadTokenByte(const char* text, size_t& pos, bool& present) {
    return static_cast<uint8_t>(std::atoi(NextRawToken(text, pos, present).c_str()));
}

int32_t CCbDbTblFilterDisplayLine::ReadTokenLong(const char* text, size_t& pos, bool& present) {
    return static_cast<int32_t>(std::strtol(NextRawToken(text, pos, present).c_str(), nullptr, 10));
}

double CCbDbTblFilterDisplayLine::ReadTokenDouble(const char* text, size_t& pos, bool& present) {
    return std::atof(NextRawToken(text, pos, present).c_str());
}

void CCbDbTblFilterDisplayLine::ReadTokenDate(const char* text, size_t& pos, CNVBaseDateTime& date,
                                              bool& present) {
    size_t length = std::strlen(text);
    // A stamp has a fixed width, so it is cut by length and not by comma. With fewer than 16
    // characters left, pos jumps to the end so that later number and date reads report absent too.
    if (pos + 16 > length) {
        pos = length;
        present = false;
        date.Clear();
        return;
    }
    std::string stamp(text + pos, 16);
    pos += 16;
    if (pos < length && text[pos] == ',') ++pos;
    // Sixteen blanks stand for a date that isn't set: the date is cleared, yet the token counts as
    // present, so a range without that date still decodes.
    if (stamp == std::string(16, ' ')) {
        date.Clear();
        present = true;
        return;
    }
    present = date.ParseStamp(stamp.c_str(), false);
}

void CCbDbTblFilterDisplayLine::ReadTokenText(const char* text, size_t& pos, CAXString& out, bool& present) {
    out.Empty();
    size_t length = std::strlen(text);
    // With 4,0,12,0, as the whole text, the four leading reads end at pos 9, its full length, and
    // the comma at 8 marks an empty search text as present.
    if (pos >= length) {
        // An empty text last in the line is written as nothing after its ','.
        present = pos == length && pos > 0 && text[pos - 1] == ',';
        return;
    }
    present = true;
    std::string value;
    while (pos < length && text[pos] != ',') {
        // The character after a backslash is taken as it is, so a\,b\\c yields a,b\c. A lone
        // backslash at the very end is dropped.
        if (text[pos] == '\\') {
            ++pos;
            if (pos >= length) break;
        }
        value += text[pos++];
    }
    if (pos < length) ++pos;  // the ','
    out.Assign(value.c_str());
}

// Rebuilds what EncodeRestriction wrote and returns an object that the caller owns. The result is
// nullptr for a null argument, too few tokens, a kind for which the filter creates nothing, or an
// object of another class than the kind calls for. Tokens after the expected ones are ignored.
CFieldRestriction* CCbDbTblFilterDisplayLine::DecodeRestriction(const CFilter* filter, const char* text) {
    if (filter == nullptr || text == nullptr) return nullptr;
    size_t pos = 0;
    bool present = false;
    int16_t kind = ReadTokenShort(text, pos, present);
    uint8_t notFlag = ReadTokenByte(text, pos, present);
    int32_t fieldId = ReadTokenLong(text, pos, present);
    uint8_t exclude = ReadTokenByte(text, pos, present);
    // One test covers all four tokens: once the text has run out, pos stays at the end and the
    // reads that follow are absent too.
    if (!present) return nullptr;
    // Held by the unique_ptr so that the early returns below free it; release() hands it over only
    // when everything was read.
    std::unique_ptr<CFieldRestriction> made(filter->CreateRestriction(kind));
    CFieldRestriction* restriction = made.get();
    if (restriction == nullptr) return nullptr;
    bool kindMatches = false;
    switch (kind) {
        case 4: {
            auto* r = dynamic_cast<CStringContainsRestriction*>(restriction);
            if ((kindMatches = r != nullptr)) ReadTokenText(text, pos, r->m_search, present);
            break;
        }
        case 5: {
            auto* r = dynamic_cast<CStringRangeRestriction*>(restriction);
            if ((kindMatches = r != nullptr)) {
                ReadTokenText(text, pos, r->m_from, present);
                if (present) ReadTokenText(text, pos, r->m_through, present);
            }
            break;
        }
        case 6: {
            auto* r = dynamic_cast<CDateRangeRestriction*>(restriction);
            if ((kindMatches = r != nullptr)) {
                ReadTokenDate(text, pos, r->m_from, present);
                if (present) ReadTokenDate(text, pos, r->m_through, present);
                int16_t period = 0, count = 0, unit = 0, mode = 0;
                if (present) period = ReadTokenShort(text, pos, present);
                if (present) count = ReadTokenShort(text, pos, present);
                if (present) unit = ReadTokenShort(text, pos, present);
                if (present) mode = ReadTokenShort(text, pos, present);
                // Period, count, unit and mode are applied together or not at all. The mode is
                // assigned after both setters, so the stored value stands whatever they do to it.
                if (present) {
                    r->SetNamedPeriod(period);
                    r->SetLastPeriod(count, unit);
                    r->m_mode = mode;
                }
            }
            break;
        }
        case 7: {
            auto* r = dynamic_cast<CIntRangeRestriction*>(restriction);
            if ((kindMatches = r != nullptr)) {
                r->m_low = ReadTokenLong(text, pos, present);
                if (present) r->m_high = ReadTokenLong(text, pos, present);
            }
            break;
        }
        case 8: {
            auto* r = dynamic_cast<CDoubleRangeRestriction*>(restriction);
            if ((kindMatches = r != nullptr)) {
                r->m_low = ReadTokenDouble(text, pos, present);
                if (present) r->m_high = ReadTokenDouble(text, pos, present);
            }
            break;
        }
        case 9: {
            auto* r = dynamic_cast<CItemsRestriction*>(restriction);
            if ((kindMatches = r != nullptr)) {
                CAXString ids;
                ReadTokenText(text, pos, ids, present);
                r->SetItemIds(ParseIdListIntoNewArray(ids.GetCString()));
            }
            break;
        }
        case 10: {
            auto* r = dynamic_cast<CBistateRestriction*>(restriction);
            if ((kindMatches = r != nullptr)) exclude = ReadTokenByte(text, pos, present);
            break;
        }
        default: break;
    }
    if (!kindMatches) return nullptr;
    if (!present) return nullptr;
    restriction->m_not = notFlag;
    restriction->m_fieldId = fieldId;
    restriction->m_exclude = exclude;
    return made.release();
}

// Replaces all stored lines of the filter: the old ones are deleted and the current rows written
// with Order 1, 2, 3 and so on. A filter without rows ends up with no lines and gives true. On a
// failure partway the method returns false with the old lines gone and the lines written so far
// still there.
bool CCbDbTblFilterDisplayLine::WriteFilterDisplayLines(const CFilter* filter) {
    if (filter == nullptr) return false;
    try {
        if (!DeleteRowsForKey(filter->m_recordId)) return false;
        for (int32_t i = 1; i <= filter->GetRowCount(); ++i) {
            FilterRow* row = filter->GetRow(i);
            if (row == nullptr) return false;
            CAXString restrictText;
            if (!EncodeRestriction(row->m_restriction, restrictText)) return false;
            int32_t id = -1;
            bool recalled = false;
            if (!GetNextAvailableRecordId(id, &recalled)) return false;
            SetModified();
            // With recalled set, no append is started and the record isn't blanked; the setters
            // overwrite a record that already exists. Each of the eight columns must therefore be
            // set below, or a recalled record would keep an old value. A column added to
            // kLineFields needs a setter here.
            if (!recalled) {
                if (d4appendStart(GetDataHandle(), 0) != 0) return false;
                d4blank(GetDataHandle());
            }
            bool ok = m_idRecord.SetLong(id);
            ok = m_filterId.SetLong(filter->m_recordId) && ok;
            ok = m_order.SetLong(i) && ok;
            ok = m_not.SetBool(row->m_not != 0) && ok;
            ok = m_openParen.SetLong(row->m_openCount) && ok;
            ok = m_closeParen.SetLong(row->m_closeCount) && ok;
            ok = m_type.SetLong(static_cast<int16_t>(row->m_connector)) && ok;
            ok = m_restrict.SetString(restrictText.GetCString()) && ok;
            if (!ok) return false;
            if (!recalled && d4append(GetDataHandle()) != 0) return false;
        }
        return true;
    } catch (...) {
        return false;
    }
}

bool CCbDbTblFilterDisplayLine::ReadFilterDisplayLines(CFilter* filter) {
    if (filter == nullptr) return false;
    // The FilterID tag doesn't sort by Order, so the rows are gathered first under their Order as
    // key and go into the filter afterwards, with the key as the position for InsertRow. A filter
    // without stored lines gives true and gets no rows.
    CCbDbListSorter sorter;
    // Rows read so far are owned here until they go into the filter.
    auto deleteRows = [&sorter]() {
        for (int32_t i = 1; i <= sorter.GetCount(); ++i)
            delete static_cast<FilterRow*>(sorter.GetAt(i)->m_object);
    };
    try {
        bool found = false;
        if (!SeekRecordId(m_tagFiltId, filter->m_recordId, found)) return false;
        while (found) {
            auto row = std::make_unique<FilterRow>();
            int16_t order = static_cast<int16_t>(m_order.GetLong());
            row->m_not = m_not.GetBool() ? 1 : 0;
            row->m_openCount = static_cast<int16_t>(m_openParen.GetLong());
            row->m_closeCount = static_cast<int16_t>(m_closeParen.GetLong());
            row->m_connector = static_cast<int16_t>(m_type.GetLong());
            CAXString text;
            row->m_restriction = DecodeRestriction(filter, m_restrict.GetString(text));
            // One line that can't be decoded fails the whole read, and since rows are inserted
            // after the loop, the filter has received none by then.
            if (row->m_restriction == nullptr) {
                deleteRows();
                return false;
            }
            sorter.Add(row.release(), static_cast<uint32_t>(order), 0);
            if (!SeekNextRecordId(filter->m_recordId, found)) break;
        }
        for (int32_t i = 1; i <= sorter.GetCount(); ++i) {
            CCbDbListSortItem* item = sorter.GetAt(i);
            filter->InsertRow(static_cast<int32_t>(item->m_key), static_cast<FilterRow*>(item->m_object));
        }
        return true;
    } catch (...) {
        deleteRows();
        return false;
    }
}

// ---------------------------------------------------------------- AASGNRULE

bool CCbDbTblAutoAssignRules::InitTableDefinition(CCbDbConnection* connection) {
    return SetTableDefinition(connection, "AASGNRULE", kAutoAssignFields, kRecordIdTags);
}

bool CCbDbTblAutoAssignRules::InitFieldsAndTags() {
    try {
        return BindColumns(*this, {{&m_name, "Name"},
                                   {&m_ruleType, "RuleType"},
                                   {&m_typeOpt, "TypeOpt"},
                                   {&m_filterId, "FilterID"},
                                   {&m_order, "Order"},
                                   {&m_disabled, "Disabled"},
                                   {&m_eventId, "EventID"}});
    } catch (...) {
        return false;
    }
}

bool CCbDbTblAutoAssignRules::WriteRecordFields(CItemWithDBRecordId* record, int32_t) {
    auto* rule = dynamic_cast<CAutoAssignRule*>(record);
    if (rule == nullptr) return false;
    // Column and member names differ here: RuleType holds m_triggerType, TypeOpt m_triggerValue
    // and EventID m_assignEventId. ReadAutoAssignRule must use the same pairs.
    bool ok = m_name.SetString(rule->m_name.GetCString());
    ok = m_ruleType.SetLong(rule->m_triggerType) && ok;
    ok = m_typeOpt.SetLong(rule->m_triggerValue) && ok;
    ok = m_filterId.SetLong(rule->m_filterId) && ok;
    ok = m_order.SetLong(rule->m_order) && ok;
    ok = m_disabled.SetBool(rule->m_disabled != 0) && ok;
    return m_eventId.SetLong(rule->m_assignEventId) && ok;
}

bool CCbDbTblAutoAssignRules::ReadAutoAssignRule(CAutoAssignRule* rule) {
    if (rule == nullptr) return false;
    rule->m_recordId = m_idRecord.GetLong();
    m_name.GetString(rule->m_name);
    rule->m_triggerType = m_ruleType.GetLong();
    rule->m_triggerValue = m_typeOpt.GetLong();
    rule->m_filterId = m_filterId.GetLong();
    // The number goes to ReadOrderNumber together with the whole rule instead of being assigned
    // like the other columns, while WriteRecordFields stores m_order directly.
    ReadOrderNumber(*rule, m_order.GetLong());
    rule->m_disabled = m_disabled.GetBool() ? 1 : 0;
    rule->m_assignEventId = m_eventId.GetLong();
    return true;
}
