/*
 * Fills the parent and child pick lists of a field relationship, narrows the child list for a
 * chosen parent, and turns unticked child values into a relation's rule. The child candidates and
 * the relationship limit start from the same full child list, so a change to that list moves both.
 * The functions keep no state of their own and work on the objects passed in.
 */
#include "client/config/records/relationship_edit.h"

#include "foundation/values/ax_dropdown.h"
#include "model/lookup.h"
#include "model/relational_field.h"

namespace ax::client {

void FillRelationshipParents(CAXLookup& lookup, CAXDropdownData& dropdown) {
    lookup.FillPickListFields(&dropdown, true);
}

void FillRelationshipChildren(CAXLookup& lookup, CAXDropdownData& dropdown) {
    lookup.FillPickListFields(&dropdown, false);
}

void FillChildCandidates(CAXLookup& lookup, const CRelationalFieldRecordList& list, int32_t parentFieldId,
                         CAXDropdownData& dropdown) {
    FillRelationshipChildren(lookup, dropdown);
    const int32_t root = list.GetRootField(parentFieldId);
    // Removal runs from the last entry down to 1, so the indexes still to be visited do not shift.
    for (int32_t i = dropdown.GetCount(); i >= 1; --i) {
        int32_t field = 0;
        dropdown.GetIdAt(i, &field);
        if ((root != 0 && field == root) || field == parentFieldId || list.FindByChildField(field) != nullptr)
            dropdown.RemoveAt(i);
    }
    dropdown.SetSelectedIndex(dropdown.GetCount() > 0 ? 1 : 0);
}

int32_t MaxRelationships(CAXLookup& lookup) {
    CAXDropdownData children;
    FillRelationshipChildren(lookup, children);
    return children.GetCount() - 1;
}

void SetDisabledChildValues(CRelationalFieldRecord& relation, int32_t parentValueId,
                            const std::vector<int32_t>& unticked) {
    std::vector<int32_t> ids;
    for (int32_t id : unticked)
        if (id != 0) ids.push_back(id);
    CParentChildRule* rule = relation.FindRuleForParentValue(parentValueId);
    // Emptying the old rule first makes the new ids replace its values instead of adding to them.
    if (rule != nullptr && rule->GetCount() > 0) rule->RemoveItems(static_cast<uint32_t>(rule->GetCount()), 1);
    // A rule that disables nothing is never kept.
    if (ids.empty()) {
        relation.RemoveRuleForParentValue(parentValueId);
        return;
    }
    if (rule == nullptr) {
        rule = new CParentChildRule();
        rule->m_parentValueId = parentValueId;
        relation.AddRule(rule);
    }
    for (int32_t id : ids) rule->AppendValue(id);
}

}  // namespace ax::client
