/*
 * Adds custom fields to a defect event definition under edit and checks new ones against those it
 * already has. A caller either hands over a ready field object, which is numbered and stamped with
 * its owner here, or passes values from which number, labels, code and position are worked out.
 * Both ways end in the event's own field list. The uniqueness check is a separate step that
 * neither adding method calls.
 */
#include "model/defect_workflow.h"

#include <algorithm>

#include "model/field_definition.h"
#include "model/record_kinds.h"

namespace {

constexpr int32_t kLastPart = CEventDefinition::kPartReleaseVersion;

void CutTo(CAXString& text, int32_t max) {
    if (text.GetLength() > max) text.Truncate(max);
}

}  // namespace

// When nullptr comes back the field was not taken and still belongs to the caller.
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
            // Position 2 goes before the first custom field at 2 or higher; without such a field,
            // or with a position of 0 or less, the field is appended.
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
    // The message is written only when the check fails.
    const bool unique = mine.ValidateUniqueness(field, nullptr, problems, nullptr);
    if (!unique && message != nullptr) *message = problems;
    return unique;
}

CAXFieldDefinitionEditObj* CDefectEventDefinitionEditObj::AddCustomFieldFromValues(
    const CAXString& name, const CAXFieldDefinition& attributes, const CAXString& code) {
    int32_t number = kFirstCustomEventField;
    int32_t customFields = 0;
    for (int32_t i = 1; i <= m_eventFields.GetCount(); ++i) {
        const CAXFieldDefinition* field = m_eventFields.GetDefinition(i);
        if (field == nullptr) continue;
        // Deleted fields count too, so 301, a deleted 302 and 303 give 304.
        number = std::max(number, field->m_FieldID + 1);
        if (field->m_deleted == 0 && (field->m_FieldID < 1 || field->m_FieldID > kLastPart)) ++customFields;
    }
    // The number is stored as int16_t, so the cast below must not overflow.
    if (number > 0x7FFF) return nullptr;

    CAXString label(name);
    CutTo(label, kWorkflowNameMax);
    CAXString longLabel(m_Name);
    longLabel += " ";
    longLabel += name;
    CutTo(longLabel, kMaxLongNameLength);
    CAXString fieldCode(code);
    // "Fix" and "Root cause" give "FixRoo", which ends as "Z_FIXROO".
    if (fieldCode.IsEmpty()) {
        CAXString eventStem(m_Name);
        CutTo(eventStem, 3);
        CAXString nameStem(name);
        CutTo(nameStem, 3);
        fieldCode = eventStem;
        fieldCode += nameStem;
    }
    CutTo(fieldCode, kMaxFieldCodeLength);
    if (!fieldCode.StartsWith(CAXString("Z_"))) fieldCode = LimitFieldCodeText(fieldCode);
    fieldCode.MakeUpper();

    return m_eventFields.AddField(m_EntityType, GetRecordId(), static_cast<int16_t>(number), fieldCode,
                                  attributes.m_AttFlag, label, longLabel, attributes.m_WebCode,
                                  attributes.m_FieldType, attributes.m_FieldOpts, attributes.m_EdtReqDflt,
                                  attributes.m_Required, attributes.m_AllowDeflt, attributes.m_DefaultVal,
                                  attributes.m_MaxSize, customFields + 1, 1);
}
