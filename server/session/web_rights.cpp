/*
 * Turns a session's rights and the project's web options into the bit masks and flags the web
 * pages work with, and applies a posted column form to a user's list settings. Both masks start
 * from the same option bits and add one test per right. The form side reads numbers by four-letter
 * tags and changes the settings after the whole form has proved readable.
 */
#include "server/session/web_rights.h"

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "messages/ax_record_list_messages.h"
#include "foundation/values/ax_dropdown.h"
#include "foundation/values/ax_string.h"
#include "model/display_settings.h"
#include "model/field_value.h"
#include "model/project_options.h"
#include "model/record_kinds.h"
#include "server/cache/ambrix_db_cache.h"
#include "server/session/user_session.h"

namespace {

constexpr int32_t kPostedColumnCount = 10;
constexpr int32_t kPostedFormIncomplete = 5;

// Without a cache, or when the options cannot be read, both bits are set, the same result as for a
// project with both options on.
uint16_t OptionBits(const CAXUserSession& session) {
    constexpr uint16_t kWithoutOptions = kWebMaskHideNavigation | kWebMaskReplaceGraphics;
    auto* cache = dynamic_cast<CAmbrixDbCache*>(session.GetDbCache());
    if (cache == nullptr) return kWithoutOptions;
    uint16_t bits = 0;
    // Read under a lock: a Database Options save may be rewriting them.
    const bool read = cache->ReadOptions([&](const CAXDbOptions& options) {
        if (options.m_webHideNavigation != 0) bits |= kWebMaskHideNavigation;
        if (options.m_webReplaceGraphics != 0) bits |= kWebMaskReplaceGraphics;
    });
    return read ? bits : kWithoutOptions;
}

// The decimal number of a tag of the form; false when the tag is missing or
// its text is no number.
bool PostedNumber(const CAXDropdownData& form, int32_t tag, int32_t* value) {
    // Positions start at 1, so an index of 0 or less means that the tag is missing.
    const int32_t index = form.FindId(tag);
    CAXString text;
    if (index <= 0 || !form.GetAt(index, nullptr, &text)) return false;
    const char* start = text.GetCString();
    char* end = nullptr;
    // Cleared first because strtol sets errno on overflow but does not reset it on success; an old
    // error would otherwise reject a good number.
    errno = 0;
    const long number = std::strtol(start, &end, 10);
    if (end == start || errno != 0) return false;
    *value = static_cast<int32_t>(number);
    return true;
}

}  // namespace

// A session with some defect right and some task right gets 0x0001 | 0x0080 = 0x0081, plus the
// option bits.
uint16_t GetWebRightsMask(const CAXUserSession& session) {
    uint16_t mask = OptionBits(session);
    if (session.HasAnyDefectRight()) mask |= 0x0001;
    if (session.HasAnyCustomerRight()) mask |= 0x0002;
    if (session.HasAnyUserRight()) mask |= 0x0004;
    if (session.HasAnyGroupRight()) mask |= 0x0008;
    if (session.HasAnyTestConfigRight()) mask |= 0x0010;
    if (session.HasAnyFilterRight()) mask |= 0x0020;
    if (session.HasAnyReportRight()) mask |= 0x0040;
    if (session.HasAnyTaskRight()) mask |= 0x0080;
    if (session.HasAnyConfigurationRight()) mask |= 0x0100;
    return mask;
}

uint16_t GetProjectAdminRightsMask(const CAXUserSession& session) {
    struct Bit {
        int32_t right;
        uint16_t bits;
    };
    // Right 29 sets two bits at once, each other right sets one. A session with 29 and 93 gets
    // 0x0003 | 0x0010 = 0x0013, plus the option bits.
    static const Bit kBits[] = {{29, 0x0003},  {119, 0x0004}, {120, 0x0008}, {93, 0x0010},
                                {105, 0x0020}, {28, 0x0040},  {30, 0x0080},  {75, 0x0100},
                                {118, 0x0200}, {123, 0x0400}, {126, 0x0800}, {125, 0x1000}};
    uint16_t mask = OptionBits(session);
    for (const Bit& bit : kBits)
        if (session.HasSecurityRight(bit.right)) mask |= bit.bits;
    return mask;
}

int16_t GetListAvailFlags(const CAXUserSession& session, int32_t kind) {
    return ComputeListCommandFlags(kind, session.GetSecurity());
}

// Takes the field security into account too, which the flags of the other lists do not.
int16_t GetDefectListFlags(const CAXUserSession& session) {
    return ComputeDefectCommandFlags(session.GetSecurity(), &session.GetFieldSecurity());
}

// Packs the letters COL and one digit into a tag, first letter highest: 3 gives COL3, or
// 0x434F4C33. n must be 0 to 9, as one character is all the digit has.
int32_t ColumnTag(int32_t n) {
    return static_cast<int32_t>((static_cast<uint32_t>('C') << 24) | (static_cast<uint32_t>('O') << 16) |
                                (static_cast<uint32_t>('L') << 8) | static_cast<uint32_t>('0' + n));
}

bool GetPostedColumn(const CAXDropdownData& form, int32_t n, int32_t* fieldId) {
    return PostedNumber(form, ColumnTag(n), fieldId);
}

int32_t ApplyPostedListColumns(CUserDisplaySettings& settings, const CAXDropdownData& form) {
    int32_t kind = 0;
    if (!PostedNumber(form, AXFourCC("DSTB"), &kind)) return kPostedFormIncomplete;
    CListWindowAttribute* window = settings.GetWindowAttribute(kind);
    if (window == nullptr) return kPostedFormIncomplete;
    int32_t filter = 0;
    // The filter tag is required for the defect list alone; for other kinds filter stays 0 and is
    // not used.
    if (kind == kRecordKindDefect && !PostedNumber(form, AXFourCC("AFIL"), &filter))
        return kPostedFormIncomplete;

    // The form is read whole before anything changes, so that a form cut
    // short leaves the columns as they were.
    int32_t posted[kPostedColumnCount] = {};
    for (int32_t n = 0; n < kPostedColumnCount; ++n)
        if (!GetPostedColumn(form, n, &posted[n])) return kPostedFormIncomplete;

    CColumnAttributeList& columns = window->m_columns;
    const auto fieldAt = [&](int32_t position) {
        const CColumnAttribute* column = columns.GetColumn(position);
        return column != nullptr ? column->m_column : -1;
    };
    // Sort orders are stored as column positions, which lose their meaning once the columns are
    // replaced, so the fields behind them are noted first. With columns 5, 9, 12 and primary sort
    // 2 the field is 9; if the form posts 9 first, the primary sort becomes 1.
    const int32_t primaryField = fieldAt(window->m_primarySort);
    const int32_t secondaryField = fieldAt(window->m_secondarySort);
    if (kind == kRecordKindDefect) window->m_filter = filter;
    columns.DeleteAllItems();
    bool primaryFound = false;
    bool secondaryFound = false;
    for (int32_t n = 0; n < kPostedColumnCount; ++n) {
        // New columns start at the standard added width; the widths of the old ones are not
        // carried over.
        columns.AddColumn(posted[n], CColumnAttribute::kAddedWidth);
        // The count right after adding is the new column's position, as positions start at 1.
        const int32_t position = columns.GetCount();
        // A field posted twice keeps the sort on its first column.
        if (!primaryFound && posted[n] == primaryField) {
            window->m_primarySort = position;
            primaryFound = true;
        }
        if (!secondaryFound && posted[n] == secondaryField) {
            window->m_secondarySort = position;
            secondaryFound = true;
        }
    }
    return 0;
}
