/*
 * Decides whether a defect, or a single event, may be saved and turns a refusal into the
 * response's status and text. DefectSaveAllowed works in a fixed order: values on the untrimmed
 * texts, trimming, pick lists, then required fields and events. A refused value ends the checks,
 * while missing defect fields and missing event fields are gathered into one text. The defect held
 * by the cache is the baseline, so a pick-list value that was already stored passes even when its
 * item has gone. The checks change the object they are given, because trimming is done in place.
 */
#include "server/session/record_save_checks.h"

#include <cstring>

#include "foundation/values/ax_array.h"
#include "model/custom_value.h"
#include "model/defect.h"
#include "model/event.h"
#include "model/field_definition.h"
#include "model/field_item_name.h"
#include "model/lookup.h"
#include "model/record_kinds.h"
#include "model/record_value_check.h"
#include "model/reported_by.h"
#include "model/user.h"
#include "model/workflow.h"
#include "server/cache/ambrix_db_cache.h"
#include "server/db/project/project_database.h"
#include "server/session/handler_frame.h"
#include "server/session/user_session.h"

namespace {

constexpr const char* kRequiredHeading = "The following field(s) are required:";

// DefectSaveAllowed writes the web form out itself and steps over its six characters, so a change
// here has to be made there too.
const char* Separator(SaveTextForm form) {
    return form == SaveTextForm::kWeb ? " <BR> " : "\n";
}

// A value the save brings in: new, or changed by the client.
bool Brought(const CItemWithDBRecordId& item) {
    return item.GetRecordId() == -1 || item.IsChanged();
}

}  // namespace

namespace {

// Why a pick-list value of the defect (its own lists' and its reported-by
// records' "reproduced") names no item of its list: the first such value that
// differs from the stored defect's. Empty when there is none.
std::string PickListRefusal(CAmbrixDbCache& cache, CAXLookup& lookup, const CDefect& defect,
                            const std::set<int32_t>* pending) {
    // Stays null for a new defect (id -1) and for an id the cache does not hold; the values are
    // then compared with 0, as if nothing had been stored.
    const auto* stored = defect.GetRecordId() == -1
                             ? nullptr
                             : dynamic_cast<const CDefect*>(cache.GetDefects().FindById(defect.GetRecordId()));
    auto refusal = [&](int32_t field, int32_t code, int32_t value, int32_t was) -> std::string {
        // 0 and -1 (a drop-down without a selection) name no item.
        if (value == 0 || value == -1 || value == was || (pending != nullptr && pending->count(value) != 0))
            return {};
        // A list that comes back null is treated like a list without the item, so the value is
        // refused.
        CFieldItemNameList* items = nullptr;
        cache.GetFieldItemList(items, code);
        if (items != nullptr && items->FindById(value) != nullptr) return {};
        CAXString name;
        if (!lookup.GetFieldName(kRecordKindDefect, field, name, false) || name.IsEmpty()) name.Assign("pick-list");
        return std::string("The ") + name.GetCString() + " value names no item of its list (value id " +
               std::to_string(value) + ").";
    };
    // Member pointers let one loop read the same field from the new and the stored defect. The
    // field number serves the label in the refusal, the code finds the list.
    const struct {
        int32_t field;
        int32_t code;
        int32_t CDefect::*value;
    } lists[] = {{4, AXFourCC("type"), &CDefect::m_type},       {3, AXFourCC("prod"), &CDefect::m_product},
                 {43, AXFourCC("usta"), &CDefect::m_disposition}, {5, AXFourCC("prio"), &CDefect::m_priority},
                 {24, AXFourCC("comp"), &CDefect::m_component},   {33, AXFourCC("sevr"), &CDefect::m_severity}};
    for (const auto& list : lists) {
        // A stored product 7 sent back as 7 passes without a lookup, even if item 7 has left the
        // list; changed to 9, it must be found there or in pending.
        std::string why = refusal(list.field, list.code, defect.*list.value, stored ? (*stored).*list.value : 0);
        if (!why.empty()) return why;
    }
    for (int32_t r = 1; r <= defect.GetReportedByCount(); ++r) {
        const CReportedByRecord* record = defect.GetReportedByAt(r);
        if (record == nullptr || record->IsDeleted()) continue;
        const CReportedByRecord* old = nullptr;
        // Records are matched by record id and not by position, since the save may have added or
        // removed records before this one.
        for (int32_t s = 1; stored != nullptr && s <= stored->GetReportedByCount(); ++s)
            if (const CReportedByRecord* candidate = stored->GetReportedByAt(s);
                candidate && candidate->GetRecordId() == record->GetRecordId())
                old = candidate;
        std::string why =
            refusal(11, AXFourCC("rpro"), record->m_reproducedId, old ? old->m_reproducedId : 0);
        if (!why.empty()) return why;
        // A stored computer configuration names one of the project's test configurations.
        const int32_t config = record->m_configKind == kConfigStored ? record->m_configId : 0;
        // Counts as 0 when the old record named its configuration in another way, so a record that
        // switches to a stored configuration is checked even if the id is the same.
        const int32_t wasConfig = old != nullptr && old->m_configKind == kConfigStored ? old->m_configId : 0;
        if (config != 0 && config != wasConfig && (pending == nullptr || pending->count(config) == 0)) {
            const CItemToTrack* known = cache.GetTestConfigs().FindById(config);
            // A configuration that is still in the cache but marked deleted is refused too; the
            // pick lists above are tested for presence only.
            if (known == nullptr || known->IsDeleted()) {
                CAXString name;
                if (!lookup.GetFieldName(kRecordKindDefect, 13, name, false) || name.IsEmpty())
                    name.Assign("Computer Config");
                return std::string("The ") + name.GetCString() +
                       " value names no item of its list (value id " + std::to_string(config) + ").";
            }
        }
    }
    return {};
}

// The user-entered events that the save enters or changes.
template <class Visit>
void ForEachBroughtEvent(const CDefect& defect, Visit visit) {
    for (int32_t i = 1; i <= defect.GetEventCount(); ++i) {
        const CNVEvent* event = defect.GetEventAt(i);
        // Events with a nonzero m_generatedBy are passed over, and so are stored ones the client
        // left alone: an old event that lacks a field required since then does not block the save.
        if (event != nullptr && !event->IsDeleted() && event->m_generatedBy == 0 && Brought(*event)) visit(*event);
    }
}

}  // namespace

bool IsServerSetDefectField(int32_t field) {
    return field == 27 || field == 28;
}

std::string PostedValueRefusal(CAXLookup& lookup, int32_t field, const CAXString& text) {
    // The model decides both whether the field is set by name and whether the name exists, so an
    // empty result also covers fields that are set otherwise.
    if (CDefect::TextNamesListItem(field, text, &lookup)) return {};
    CAXString name;
    if (!lookup.GetFieldName(kRecordKindDefect, field, name, false) || name.IsEmpty())
        name.Assign("pick-list");
    CAXString refusal((std::string("The ") + name.GetCString() + " value \"" + text.GetCString() +
                       "\" names no item of its list.")
                          .c_str());
    lookup.ReplaceTerms(refusal);
    return refusal.GetCString();
}

bool EventFieldsComplete(const CNVEvent& event, CAXLookup& lookup, const CWorkflow& workflow,
                         CAdvDynamicArray& missing, RequiredFields required) {
    // The list may already hold entries of earlier events, since DefectSaveAllowed passes one list
    // through them all; the result tells only whether this call added to it.
    const int32_t before = missing.GetCount();
    if (required == RequiredFields::kChecked) event.ValidateRequiredFields(&lookup, missing);
    // The definition id fills the upper 16 bits and the part the lower ones: definition 3 gives 3
    // << 16 = 196608, combined with the part. The lookup takes this key as a field id and returns
    // the label.
    const int32_t stateKey = (event.m_definitionId << 16) | CEventDefinition::kPartResultingState;
    if (const CEventDefinition* definition = workflow.FindEvent(event.m_definitionId)) {
        // An event whose definition offers no states must keep 0; otherwise the state, 0 included,
        // has to be among those offered. An event without a known definition skips this check.
        const bool offered = definition->m_RsltStates.GetCount() == 0 ? event.m_resultState == 0
                                                                      : definition->ResultsIn(event.m_resultState);
        // Positions count from 1, so 0 means the key is not listed yet; the test keeps a label
        // from being named twice.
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
        // A name without text may come back as null, which must not be appended to a std::string;
        // the separator then stands alone.
        text += name.GetCString() != nullptr ? name.GetCString() : "";
    }
    return text;
}

bool EventValuesAllowed(CNVEvent& event, const CNVEvent* stored, CAXLookup& lookup,
                        CAXRequestResponse& response) {
    // Before the texts are trimmed: a zero byte would cut them there.
    const std::string why = EventValueRefusal(event, stored, &lookup);
    // Runs on both outcomes, so the caller's event is trimmed even when the answer is a refusal.
    TrimEventTextsAsStored(event);
    if (why.empty()) return true;
    CAXString text(why.c_str());
    lookup.ReplaceTerms(text);
    response.SetStatus(handler_frame::kStatusInvalid);
    response.SetMessageText(text.GetCString());
    return false;
}

bool DefectSaveAllowed(CAXUserSession& session, const CWorkflow& workflow, CDefect& defect, SaveTextForm form,
                       CAXRequestResponse& response, const std::set<int32_t>* pending,
                       RequiredFields required) {
    CAXLookup& lookup = session.GetLookup();
    CAmbrixDbCache* cache = session.GetAmbrixDbCache();
    // Without a cache there is no baseline, and the pick-list check further down is skipped as
    // well.
    const auto* stored =
        cache == nullptr || defect.GetRecordId() == -1
            ? nullptr
            : dynamic_cast<const CDefect*>(cache->GetDefects().FindById(defect.GetRecordId()));
    // Before the texts are trimmed: a zero byte would cut them there.
    std::string refused = DefectValueRefusal(defect, stored, &lookup, pending);
    // Checked as the tables will keep it: a text of blanks is empty.
    TrimDefectTextsAsStored(defect);
    // Runs only when the value check found nothing, so the client reads the first reason and not a
    // later one.
    if (refused.empty() && cache != nullptr) refused = PickListRefusal(*cache, lookup, defect, pending);
    if (!refused.empty()) {
        CAXString text(refused.c_str());
        lookup.ReplaceTerms(text);
        response.SetStatus(handler_frame::kStatusInvalid);
        response.SetMessageText(text.GetCString());
        return false;
    }

    const CUser* self = session.GetUserRecord();
    const bool customer = self != nullptr && self->IsCustomer != 0;
    CAXString defectText;
    // The text is also a signal: the exact wording is compared below to tell a badly formed number
    // from missing fields, so the model's wording and this comparison must change together.
    bool complete = defect.ValidateRequiredFields(defectText, &lookup, customer, &session.GetFieldSecurity());
    // A number custom value that its normal form changes is refused, never
    // stored changed (the check wrote the normal form into the copy).
    if (!complete && defectText.CompareText("One or more custom fields are invalid") == 0) {
        response.SetStatus(handler_frame::kStatusInvalid);
        response.SetMessageText(defectText.GetCString());
        return false;
    }
    // Without required fields only a number's normal form counts of that check.
    if (required == RequiredFields::kNotChecked) complete = true;
    CAdvDynamicArray eventsMissing;
    // The return value is not used here; the shared list's count tells afterwards whether an event
    // lacked something.
    ForEachBroughtEvent(defect, [&](const CNVEvent& event) {
        EventFieldsComplete(event, lookup, workflow, eventsMissing, required);
    });
    if (complete && eventsMissing.GetCount() == 0) return true;

    // If the defect itself is complete the heading has to come from here; otherwise the model's
    // text opens the message.
    std::string text = complete ? std::string(kRequiredHeading)
                                : std::string(defectText.GetCString() != nullptr ? defectText.GetCString() : "");
    // The event text starts with the same heading, which is cut off by its length; what is left
    // starts with a line break and so joins on directly.
    if (eventsMissing.GetCount() > 0)
        text += MissingEventFieldsText(lookup, eventsMissing, SaveTextForm::kLines).substr(strlen(kRequiredHeading));
    if (form == SaveTextForm::kWeb) {
        // Joined with line breaks first and converted in one pass, because the model's part has
        // line breaks of its own. The search resumes six characters on, just behind the inserted
        // separator.
        for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 6))
            text.replace(at, 1, " <BR> ");
    }
    response.SetStatus(CAXUserSession::kStatusInvalidData);
    response.SetMessageText(text.c_str());
    return false;
}
