#include "model/defect_workflow.h"
#include "model/field_definition.h"
#include "model/record_kinds.h"

CAXFieldDefinitionEditObj* CDefectEventDefinitionEditObj::AddCustomField(CAXFieldDefinitionEditObj* field) {
    if (field == nullptr) return nullptr;
    const int16_t fieldId = NextCustomFieldId();
    if (fieldId == 0) return nullptr;
    field->m_FieldID = fieldId;
    field->m_EntityRID = GetRecordId();
    field->m_EntityType = m_EntityType;
    int32_t index = LArray::kEndIndex;
    if (field->m_Position > 0) {
        for (int32_t i = 1; i <= m_eventFields.GetCount(); ++i) {
            const CAXFieldDefinition* other = m_eventFields.GetDefinition(i);
            if (other != nullptr && other->IsCustomField() && other->m_Position >= field->m_Position) {
                index = i;
                break;
            }
        }
    }
    CItemWithDBRecordId* item = field;
    if (m_eventFields.InsertItems(1, index, &item) == 0) return nullptr;
    return field;
}

bool CDefectEventDefinitionEditObj::ValidateCustomField(const CAXFieldDefinition* field, CAXString* message) {
    CAXFieldDefinitionList mine;
    m_eventFields.CopyMatching(mine, kRecordKindDefect, GetRecordId(), true);
    CAXString problems;
    const bool unique = mine.ValidateUniqueness(field, nullptr, problems, nullptr);
    if (!unique && message != nullptr) *message = problems;
    return unique;
}
