// The editing rules of the field relationship dialogs, without a window:
// which fields may become the child of a chosen parent (so that every field
// keeps at most one parent and no chain of parents comes back to a field),
// how many relationships a project can hold, and how the child values a
// user unticks for one parent value become that value's rule.
// One thread at a time.
#pragma once

#include <cstdint>
#include <vector>

class CAXDropdownData;
class CAXLookup;
class CRelationalFieldRecord;
class CRelationalFieldRecordList;

namespace ax::client {

// The fields a relationship may have as its parent (the six built-in pick
// list fields and the custom pop-up fields) or as its child (those, the
// fields 12, 11 and 13, and the custom pop-up fields), as (field id, name).
void FillRelationshipParents(CAXLookup& lookup, CAXDropdownData& dropdown);
void FillRelationshipChildren(CAXLookup& lookup, CAXDropdownData& dropdown);

// The child candidates of the parent: every possible child less the
// parent's root ancestor, the parent itself and every field that is already
// the child of a relationship not flagged deleted.
void FillChildCandidates(CAXLookup& lookup, const CRelationalFieldRecordList& list, int32_t parentFieldId,
                         CAXDropdownData& dropdown);

// One less than the number of possible child fields.
int32_t MaxRelationships(CAXLookup& lookup);

// Makes the unticked child values (ids of 0 skipped) the rule of the parent
// value: no rule when none is unticked (a rule never holds nothing).
void SetDisabledChildValues(CRelationalFieldRecord& relation, int32_t parentValueId,
                            const std::vector<int32_t>& unticked);

}  // namespace ax::client
