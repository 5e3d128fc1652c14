// The lookup's fillers that offer a defect's field values under the project's
// field relationships: a parent field's value disables some child values.

#include "foundation/values/ax_dropdown.h"
#include "model/defect.h"
#include "model/field_definition.h"
#include "model/lookup.h"
#include "model/relational_field.h"

namespace {

constexpr int32_t kVersionField = 12;

}  // namespace

// Fills the whole value list first and then takes out what the rule for the parent's current value
// disables. The defect may change too: under a relationship, a child value that is no longer
// offered is set to 0 in the defect.
void CAXLookup::FillRelatedFieldValues(CAXDropdownData& dropdown, int32_t fieldNumber, CDefect* defect,
                                       bool keepCurrent, int32_t reportedByIndex) {
    FillFieldValues(&dropdown, fieldNumber, true);
    if (defect == nullptr) return;
    const CRelationalFieldRecord* relation =
        m_relationships.list != nullptr ? m_relationships.list->FindByChildField(fieldNumber) : nullptr;
    const int32_t current =
        fieldNumber == kVersionField ? 0 : defect->GetFieldIntValue(fieldNumber, reportedByIndex);
    if (relation != nullptr) {
        const int32_t parentValue = defect->GetFieldIntValue(relation->m_parentFieldId, reportedByIndex);
        if (const CParentChildRule* rule = relation->FindRuleForParentValue(parentValue)) {
            for (int32_t i = 1; i <= rule->GetCount(); ++i) {
                const int32_t disabled = rule->GetValueAt(i);
                // With keepCurrent a disabled value that the defect already holds stays on offer,
                // so the rule does not cause it to be cleared below.
                if (keepCurrent && disabled == current) continue;
                const int32_t index = dropdown.FindId(disabled);
                if (index != 0) dropdown.RemoveAt(index);
            }
        }
        if (dropdown.FindId(current) == 0) defect->SetFieldIntValue(this, fieldNumber, 0, reportedByIndex);
    }
    // The field is read again because it may just have been set to 0; the selection then moves to
    // the entry with id 0.
    if (fieldNumber != kVersionField)
        dropdown.SetSelectedIndex(dropdown.FindId(defect->GetFieldIntValue(fieldNumber, reportedByIndex)));
}

void CAXLookup::FillValuesForDefinition(CAXDropdownData& dropdown, const CAXFieldDefinition* definition,
                                        CDefect* defect, int32_t reportedByIndex) {
    if (definition == nullptr || definition->m_EntityType != AXFourCC("dfct")) return;
    // Only definitions with record id 0 go through the relationships, and with keepCurrent false,
    // so filling can clear the defect's value.
    if (definition->m_EntityRID != 0)
        FillDefinitionValues(dropdown, definition, 0, false, true);
    else
        FillRelatedFieldValues(dropdown, definition->m_FieldID, defect, false, reportedByIndex);
}
