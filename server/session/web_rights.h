// What the list windows and the web gateway learn of a session's rights and
// how a web page changes a user's list columns: the web rights mask, the
// project administration mask, the list operations words, and the reading of
// a posted display-settings form.
// One thread at a time (the session's thread).
#pragma once

#include <cstdint>

class CAXDropdownData;
class CAXUserSession;
class CUserDisplaySettings;

// Bits of the web rights mask.
inline constexpr uint16_t kWebMaskHideNavigation = 0x4000;
inline constexpr uint16_t kWebMaskReplaceGraphics = 0x8000;

// The session's web rights mask: one bit per list window it has any right
// for, 0x0100 for any configuration right, and the two project option bits
// (both set when the session has no project options).
uint16_t GetWebRightsMask(const CAXUserSession& session);
// The project administration mask of the session's rights, with the two
// option bits of the web rights mask.
uint16_t GetProjectAdminRightsMask(const CAXUserSession& session);

// The operations word of a list kind (view, add, edit, delete, duplicate
// and the kind's further commands); 0 for a kind without list commands.
int16_t GetListAvailFlags(const CAXUserSession& session, int32_t kind);
// The defect list's command flags (merge, view text, numbering, add, view,
// history deletion, bulk change), the hidden text fields considered.
int16_t GetDefectListFlags(const CAXUserSession& session);

// The tag of posted column n (0 to 9): "COL" followed by the digit.
int32_t ColumnTag(int32_t n);
// The field id a posted column tag carries; false when the form lacks the tag.
bool GetPostedColumn(const CAXDropdownData& form, int32_t n, int32_t* fieldId);
// Replaces the columns of the list window that the form's "DSTB" names by
// the ten posted columns ("COL0" to "COL9"), keeping the sort columns where
// they are posted again; for defect lists "AFIL" sets the filter. 0 when all
// ten were read; 5 (nothing changed) when a tag is missing or the kind unknown.
int32_t ApplyPostedListColumns(CUserDisplaySettings& settings, const CAXDropdownData& form);
