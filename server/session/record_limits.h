// The longest texts the project's tables keep: a record whose text field is
// longer than its column would be cut by the files while the cache kept the
// whole text, so such a record is refused before it is saved. One thread at
// a time per record (no shared state).
#pragma once

#include <cstdint>

#include "foundation/values/ax_string.h"

class CItemToTrack;
class CNVLookup;

// The text saves answer (status 11) for a field that does not fit.
void FormatOversizedFieldText(const CAXString& fieldName, int32_t limit, CAXString& text);

// False with the message for the user when a text field of the record
// (users and customers, groups, test configurations, filters, reports,
// tasks) is longer than its column; true otherwise. The lookup names the
// field (may be null). A defect's texts are held to their lengths by the
// value check every defect save makes (DefectValueRefusal).
bool CheckTextLengths(const CItemToTrack& record, CNVLookup* lookup, CAXString& message);
