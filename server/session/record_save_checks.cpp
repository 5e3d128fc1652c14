#include "server/session/record_save_checks.h"

#include <cstring>

#include "foundation/values/ax_array.h"
#include "model/custom_value.h"
#include "model/defect.h"
#include "model/event.h"
#include "model/field_definition.h"
#include "model/lookup.h"
#include "model/record_kinds.h"
#include "model/user.h"
#include "model/workflow.h"
#include "server/session/handler_frame.h"
#include "server/session/user_session.h"

namespace {

constexpr const char* kRequiredHeading = "The following field(s) are required:";

const char* Separator(SaveTextForm form) {
    return form == SaveTextForm::kWeb ? " <BR> " : "\n";
}

// A value the save brings in: new, or changed by the client.
bool Brought(const CItemWithDBRecordId& item) {
    return item.GetRecordId() == -1 || item.IsChanged();
}

// The field id of the first value brought in that names no field definition
// of the project, or 0.
int32_t UnknownCustomField(const CCustomValueList& values, const CAXFieldDefinitionList* definitions) {
    for (int32_t i = 1; i <= values.GetCount(); ++i) {
        const CCustomValue* value = values.GetValue(i);
        if (value == nullptr || value->IsDeleted() || !Brought(*value)) continue;
        if (definitions == nullptr || definitions->FindByKindAndRecordId(kRecordKindDefect, value->m_fieldId) == nullptr)
            return value->m_fieldId;
    }
    return 0;
}

// The user-entered events that the save enters or changes.
template <class Visit>
void ForEachBroughtEvent(const CDefect& defect, Visit visit) {
    for (int32_t i = 1; i <= defect.GetEventCount(); ++i) {
        const CNVEvent* event = defect.GetEventAt(i);
        if (event != nullptr && !event->IsDeleted() && event->m_generatedBy == 0 && Brought(*event)) visit(*event);
    }
}

}  // namespace

bool EventFieldsComplete(const CNVEvent& event, CAXLookup& lookup, const CWorkflow& workflow,
                         CAdvDynamicArray& missing) {
    const int32_t before = missing.GetCount();
    event.ValidateRequiredFields(&lookup, missing);
    const int32_t stateKey = (event.m_definitionId << 16) | CEventDefinition::kPartResultingState;
    if (const CEventDefinition* definition = workflow.FindEvent(event.m_definitionId)) {
        const bool offered = definition->m_RsltStates.GetCount() == 0 ? event.m_resultState == 0
                                                                      : definition->ResultsIn(event.m_resultState);
        if (!offered && missing.IndexOfValue(stateKey) == 0) missing.AppendValue(stateKey);
    }
    return missing.GetCount() == before;
}

std::string MissingEventFieldsText(CAXLookup& lookup, const CAdvDynamicArray& missing, SaveTextForm form) {
    std::string text = kRequiredHeading;
    for (int32_t i = 1; i <= missing.GetCount(); ++i) {
        CAXString name;
        lookup.GetFieldName(kRecordKindDefect, missing.GetValueAt(i), name, false);
        text += Separator(form);
        text += name.GetCString() != nullptr ? name.GetCString() : "";
    }
    return text;
}

bool DefectSaveAllowed(CAXUserSession& session, const CWorkflow& workflow, CDefect& defect, SaveTextForm form,
                       CAXRequestResponse& response) {
    CAXLookup& lookup = session.GetLookup();
    const CAXFieldDefinitionList* definitions = lookup.m_fieldDefinitions.list;
    int32_t unknown = UnknownCustomField(defect.m_customValues, definitions);
    ForEachBroughtEvent(defect, [&](const CNVEvent& event) {
        if (unknown == 0) unknown = UnknownCustomField(event.m_customValues, definitions);
    });
    if (unknown != 0) {
        response.SetStatus(handler_frame::kStatusInvalid);
        response.SetMessageText(("A custom value names no custom field of the project (field id " +
                                 std::to_string(unknown) + ").")
                                    .c_str());
        return false;
    }

    const CUser* self = session.GetUserRecord();
    const bool customer = self != nullptr && self->IsCustomer != 0;
    CAXString defectText;
    bool complete = defect.ValidateRequiredFields(defectText, &lookup, customer, &session.GetFieldSecurity());
    // The first pass brings numeric custom values into their normal form.
    if (!complete && defectText.CompareText("One or more custom fields are invalid") == 0)
        complete = defect.ValidateRequiredFields(defectText, &lookup, customer, &session.GetFieldSecurity());
    CAdvDynamicArray eventsMissing;
    ForEachBroughtEvent(defect, [&](const CNVEvent& event) {
        EventFieldsComplete(event, lookup, workflow, eventsMissing);
    });
    if (complete && eventsMissing.GetCount() == 0) return true;

    std::string text = complete ? std::string(kRequiredHeading)
                                : std::string(defectText.GetCString() != nullptr ? defectText.GetCString() : "");
    if (eventsMissing.GetCount() > 0)
        text += MissingEventFieldsText(lookup, eventsMissing, SaveTextForm::kLines).substr(strlen(kRequiredHeading));
    if (form == SaveTextForm::kWeb) {
        for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 6))
            text.replace(at, 1, " <BR> ");
    }
    response.SetStatus(CAXUserSession::kStatusInvalidData);
    response.SetMessageText(text.c_str());
    return false;
}
