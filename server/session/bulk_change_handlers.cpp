/*
 * Applies one set of field changes to many selected defects. The session keeps a single
 * CBulkFieldChange: the load request creates it from the selection, updates fill it from page
 * values, the save applies it and a cancel drops it; a client that is not a web session may
 * instead send a whole change with the save. Saving takes two passes: the change is first tried on
 * copies and refused whole if any result may not be saved, then each defect is loaded for editing,
 * checked again and stored. Both passes go through ApplyBulkChange, so what was checked is what
 * gets saved.
 */
#include "server/session/bulk_change_handlers.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "messages/ax_config_messages.h"
#include "model/bulk_change.h"
#include "model/custom_value.h"
#include "model/defect.h"
#include "model/defect_workflow.h"
#include "model/event.h"
#include "model/field_definition.h"
#include "model/lookup.h"
#include "model/nv_lookup.h"
#include "model/project_options.h"
#include "model/record_kinds.h"
#include "model/record_value_check.h"
#include "model/reported_by.h"
#include "model/user.h"
#include "server/cache/ambrix_db_cache.h"
#include "server/session/handler_frame.h"
#include "server/session/record_save_checks.h"
#include "server/session/user_session.h"
#include "server/session/web_rights.h"

using namespace handler_frame;

namespace {

// Some defects were skipped because they were locked (or none was selected).
constexpr uint8_t kStatusSkipped = 107;
// Load, update and save each test this right for themselves, as it may have changed between two
// requests; cancel does not need it.
constexpr int32_t kRightBulkChange = 130;
// A choice in the configuration list that names no stored configuration. ApplyBulkChange turns it
// into the kind kConfigUsersComputer with id 0, so -3 itself never lands in a record.
constexpr int32_t kUsersTestConfig = -3;

// A template because the general, report, steps, configuration and event parts are separate types
// that each carry the same four members: text, append flag, search and replacement.
template <class Change>
void Merge(CAXString& text, const Change& change) {
    ApplyBulkTextChange(text, change.m_text, change.m_append != 0, change.m_search, change.m_replacement);
}

// Tells whether a part of the change sets the given field. A missing part changes nothing. The
// list of changed fields is computed anew on each call, so it cannot be stale after an update;
// positions count from 1, so index 0 means the field is not in it.
bool Changes(CBulkChange* part, int32_t field) {
    return part != nullptr && part->ComputeChangedFields() && part->m_changedFields.IndexOfValue(field) != 0;
}

// The text of a value list item; empty when the lookup lacks it.
CAXString ItemName(CNVLookup* lookup, int32_t listCode, int32_t id) {
    return PickListItemName(lookup, listCode, id);
}

void ApplyCustomChange(const CCustomFieldBulkChange& change, CDefect& defect, CNVLookup* lookup) {
    CAXString text;
    // The change's record id is that of the field definition, set when the load request builds the
    // entry, and it is also the key of the defect's custom values. When NewValueText returns
    // false, the defect keeps its value.
    if (change.NewValueText(text, lookup)) defect.m_customValues.SetValueText(change.GetRecordId(), text);
}

// Whether the defect writes to the same bytes as before.
bool Unchanged(const CDefect& defect, const CDefect& before) {
    // Comparing the written form covers every field that is stored without listing them here. A
    // field that WriteToBuffer left out would not count as a change, and the save would skip the
    // defect. The lengths are compared first so that memcmp never reads past the shorter buffer.
    CAXReqBuffer changed;
    CAXReqBuffer original;
    defect.WriteToBuffer(changed);
    before.WriteToBuffer(original);
    return changed.GetLength() == original.GetLength() &&
           std::memcmp(changed.GetData(), original.GetData(), changed.GetLength()) == 0;
}

// Sets the entry's changed parts on the event.
void ApplyEventEntry(CDefectEventBulkChange& entry, CNVEvent& event) {
    // m_changedFields is filled by this call and has to be up to date before the loop reads it.
    // Fields not in the list keep the value the event already has.
    entry.ComputeChangedFields();
    const CAdvDynamicArray& fields = entry.m_changedFields;
    for (int32_t i = 1; i <= fields.GetCount(); ++i) {
        const int32_t field = fields.GetValueAt(i);
        switch (field) {
            case 1: event.m_byUser = entry.m_byUser; break;
            case 2: event.m_date = entry.m_date; break;
            case 3: Merge(event.m_notes, entry); break;
            case 4:
                // atof reads as far as the text is a number: "1.5" gives 1.5 and text without a
                // leading number gives 0. The "0" stands in for a null string, which atof must not
                // be given.
                event.m_timeSpent = std::atof(
                    entry.m_timeSpent.GetCString() != nullptr ? entry.m_timeSpent.GetCString() : "0");
                break;
            case 5: event.m_resultState = entry.m_resultState; break;
            case 6:
                // The assignees are replaced, not added to: the whole list is emptied from
                // position 1 before the new ones are appended.
                event.m_assignees.RemoveItems(static_cast<uint32_t>(event.m_assignees.GetCount()), 1);
                for (int32_t a = 1; a <= entry.m_assignees.GetCount(); ++a)
                    event.m_assignees.AppendValue(entry.m_assignees.GetValueAt(a));
                break;
            case 7: event.m_releaseText = entry.m_releaseText; break;
            default:
                // A number outside the fixed ones is taken as the id of a custom field. If the
                // entry holds no value for it, the event's value stays.
                if (const CAXString* value = entry.m_customValues.GetValueString(field))
                    event.m_customValues.SetValueText(field, *value);
                break;
        }
    }
    event.SetChanged(true);
}

// Whether the defect, in the state it is in, may take each event the change
// enters: the rule that offers an event for a defect (request 27) and that
// an event save (29) keeps. False with the refusal 27 gives otherwise.
bool NewEventsAllowed(CAXUserSession& session, CAXLookup& lookup, const CBulkFieldChange& change,
                      const CDefect& defect, CAXRequestResponse& response) {
    for (int32_t i = 1; i <= change.m_eventChanges.GetCount(); ++i) {
        const CDefectEventBulkChange* entry = change.m_eventChanges.GetChange(i);
        // Only entries that would add a new event are tested. An entry without a definition does
        // nothing, and one that applies to all edits events the defect already has, so the
        // defect's state does not matter for it.
        if (entry == nullptr || entry->m_definitionId <= 0 || entry->m_applyToAll != 0) continue;
        // Each entry is tested against the defect as passed in, not as an earlier entry of the
        // same change would leave it.
        if (session.CanApplyEvent(entry->m_definitionId, defect)) continue;
        CAXString text("Action not valid for selected %DFUM_L%.");
        lookup.ReplaceTerms(text);
        response.SetStatus(kStatusInvalid);
        response.SetMessageText(text.GetCString());
        return false;
    }
    return true;
}

// Every selected defect as the change would leave it, held to what a
// record save holds a defect to (DefectSaveAllowed: values, texts that grew
// too long, pick lists, required fields, the resulting states of the events
// it enters), before any of them changes. False with the response's status
// and text at the first that is refused. A defect gone meanwhile is left to
// the saving loop, which reports it. Each defect is checked under a read
// lock of its own, as the saving loop takes them: a long selection never
// keeps other users' saves and writers out for more than one defect.
bool ChangedDefectsAllowed(CAXUserSession& session, CAmbrixDbCache* cache, CBulkFieldChange& change,
                           int32_t userId, SaveTextForm form, CAXRequestResponse& response) {
    for (int32_t i = 1; i <= change.m_defectIds.GetCount(); ++i) {
        ScopedRead read(cache);
        CAXLookup& lookup = LookupOf(session, cache);
        // One the session may not see is not there for it (the saving loop answers it as missing).
        const auto* stored =
            dynamic_cast<const CDefect*>(CAXRecordVisibility(*cache, &lookup, session.GetViewer())
                                             .Find(kRecordKindDefect, change.m_defectIds.GetValueAt(i)));
        if (stored == nullptr) continue;
        if (!NewEventsAllowed(session, lookup, change, *stored, response)) return false;
        // The stored defect is shared by all sessions and only read-locked here, so the change is
        // tried on a private copy that is thrown away after the check.
        std::unique_ptr<CDefect> copy(static_cast<CDefect*>(stored->Clone()));
        ApplyBulkChange(change, *copy, &lookup, cache->GetWorkflow(), userId);
        // A defect the change leaves as it was is not checked. Otherwise an old record that
        // already breaks a rule, say an empty required field, would block the whole selection
        // although nothing in it would be saved.
        if (Unchanged(*copy, *stored)) continue;
        if (!DefectSaveAllowed(session, cache->GetWorkflow(), *copy, form, response)) return false;
    }
    return true;
}

// The count must not be 0; the saving loop calls this only from inside a pass over at least one
// defect. The conversion to float comes before the division, as whole numbers would give 0 until
// the end. 10 of 40 gives " 25%", padded to three digits, and 5 of 5 gives "100%".
std::string FormatPercent(int32_t done, int32_t count) {
    const float percent = static_cast<float>(done) / static_cast<float>(count) * 100.0f;
    char text[32];
    std::snprintf(text, sizeof text, "%3.0f%%", static_cast<double>(percent));
    return text;
}

}  // namespace

// Adds the new text at the end or the front, then replaces every match of the search text. As the
// replacing comes second, it also reaches the text just added: "red car" with " is red" appended
// and "red" replaced by "blue" gives "blue car is blue". No separator is put in between; the
// caller's text has to bring its own.
void ApplyBulkTextChange(CAXString& text, const CAXString& newText, bool append, const CAXString& find,
                         const CAXString& replacement) {
    // A CAXString may return a null pointer for its text, and building a std::string from null is
    // undefined, so null is read as empty here and below.
    std::string merged = text.GetCString() != nullptr ? text.GetCString() : "";
    const std::string added = newText.GetCString() != nullptr ? newText.GetCString() : "";
    if (append)
        merged += added;
    else
        merged.insert(0, added);
    const std::string search = find.GetCString() != nullptr ? find.GetCString() : "";
    const std::string with = replacement.GetCString() != nullptr ? replacement.GetCString() : "";
    // An empty search text would match at every position and the loop would never end, so it means
    // that nothing is replaced.
    if (!search.empty()) {
        // The search goes on behind the inserted text, so a replacement that contains the search
        // text is not replaced again: "a a" with "a" turned into "aa" ends as "aa aa".
        for (size_t at = merged.find(search); at != std::string::npos;
             at = merged.find(search, at + with.size()))
            merged.replace(at, search.size(), with);
    }
    text.Assign(merged.c_str());
}

// Edits the defect in memory only, without checking or saving; that is left to the callers. The
// user id is needed just for events the change adds. The workflow state comes last because it
// follows from the events.
void ApplyBulkChange(CBulkFieldChange& change, CDefect& defect, CNVLookup* lookup,
                     const CDefectWorkflow& workflow, int32_t userId) {
    // ComputeChangedFields has to run before the list is read. When it returns false, the general
    // fields are left alone.
    if (CGeneralBulkChange* general = change.m_general;
        general != nullptr && general->ComputeChangedFields()) {
        const CAdvDynamicArray& fields = general->m_changedFields;
        for (int32_t i = 1; i <= fields.GetCount(); ++i) {
            switch (fields.GetValueAt(i)) {
                // Kept whole: a summary that grows beyond its field is refused, never cut.
                case 2: Merge(defect.m_summary, *general); break;
                case 3: defect.m_product = general->m_product; break;
                case 4: defect.m_type = general->m_type; break;
                case 5: defect.m_priority = general->m_priority; break;
                case 24: defect.m_component = general->m_component; break;
                case 27: defect.m_dateEntered = general->m_dateEntered; break;
                case 28: defect.m_enteredBy = general->m_enteredBy; break;
                case 33: defect.m_severity = general->m_severity; break;
                case 43: defect.m_disposition = general->m_disposition; break;
                default: break;
            }
        }
    }
    // The change goes to every report of the defect that is not deleted, not just the first: with
    // three reports, one of them deleted, two are changed.
    for (int32_t r = 1; r <= defect.GetReportedByCount(); ++r) {
        CReportedByRecord* record = defect.GetReportedByAt(r);
        if (record == nullptr || record->IsDeleted()) continue;
        // Collects whether any part changed this report, so that SetChanged marks only reports
        // that were really written to.
        bool touched = false;
        if (CReportedByBulkChange* found = change.m_reportedBy) {
            if (Changes(found, 8)) {
                record->m_dateFound = found->m_dateFound;
                touched = true;
            }
            if (Changes(found, 9)) {
                record->m_foundBy = found->m_foundBy;
                touched = true;
            }
            if (Changes(found, 12)) {
                // The change holds the id of a list item but the report stores the version as
                // text, so the name is looked up now. An id the list lacks leaves the version
                // empty.
                record->m_versionFound = ItemName(lookup, AXFourCC("vrsn"), found->m_versionFound);
                touched = true;
            }
            if (Changes(found, 54)) {
                Merge(record->m_description, *found);
                touched = true;
            }
        }
        if (CStepsToReproduceBulkChange* steps = change.m_steps) {
            if (Changes(steps, 11)) {
                record->m_reproducedId = steps->m_reproduced;
                touched = true;
            }
            if (Changes(steps, 58)) {
                Merge(record->m_steps, *steps);
                touched = true;
            }
        }
        if (CComputerConfigBulkChange* config = change.m_config) {
            if (Changes(config, 13)) {
                // One choice in the list becomes two fields. A stored configuration 12 gives
                // kConfigStored with id 12; the special choice -3 gives kConfigUsersComputer with
                // id 0. Both must be set together, or the kind and the id would contradict each
                // other.
                record->m_configKind =
                    config->m_configId == kUsersTestConfig ? kConfigUsersComputer : kConfigStored;
                record->m_configId = config->m_configId == kUsersTestConfig ? 0 : config->m_configId;
                touched = true;
            }
            if (Changes(config, 64)) {
                Merge(record->m_otherHwSw, *config);
                touched = true;
            }
        }
        if (touched) record->SetChanged(true);
    }
    for (int32_t i = 1; i <= change.m_customChanges.GetCount(); ++i)
        if (const CCustomFieldBulkChange* custom = change.GetCustomChange(i))
            ApplyCustomChange(*custom, defect, lookup);

    // Noted here so that the workflow state is worked out once, after all entries, instead of
    // after each event.
    bool eventsChanged = false;
    for (int32_t i = 1; i <= change.m_eventChanges.GetCount(); ++i) {
        CDefectEventBulkChange* entry = change.m_eventChanges.GetChange(i);
        if (entry == nullptr || entry->m_definitionId <= 0) continue;
        // A definition the workflow does not have is passed over without an error, leaving the
        // other entries to apply.
        const CEventDefinition* definition = workflow.FindEvent(entry->m_definitionId);
        if (definition == nullptr) continue;
        if (entry->m_applyToAll != 0) {
            // The defect's existing events of that kind change.
            for (int32_t e = 1; e <= defect.GetEventCount(); ++e) {
                // Events of other kinds and deleted ones stay untouched. A defect without an event
                // of this kind gets none: in this mode nothing is added.
                CNVEvent* event = defect.GetEventAt(e);
                if (event == nullptr || event->IsDeleted() || event->m_definitionId != entry->m_definitionId)
                    continue;
                ApplyEventEntry(*entry, *event);
                eventsChanged = true;
            }
            continue;
        }
        auto* event = new CDefectEvent();
        // The order matters: the definition's values come first, then today and the current user
        // as defaults, and ApplyEventEntry last so that a user or date chosen in the change wins.
        // The creator stays the current user, as no entry field sets it.
        event->CopyDefinitionValues(*definition);
        event->m_byUser = userId;
        event->m_creator = userId;
        event->m_date.SetToday();
        ApplyEventEntry(*entry, *event);
        defect.AddEvent(event, true, &workflow);
        eventsChanged = true;
    }
    // Skipped when no event was added or edited, so a change of plain fields does not touch the
    // state.
    if (eventsChanged) defect.UpdateWorkflowState(workflow);
}

// ====================================================================== 199

std::unique_ptr<CAXRequestResponse> HandleLoadEditBulkFieldChanges(CAXUserSession& session,
                                                                   CAXRequest& request) {
    // The first load of a change reads the selection and builds the entries for custom fields;
    // later loads only refill the lists for the change the session already holds.
    const auto& in = static_cast<const CAXRequestLoadEditBulkFieldChanges&>(request);
    return Run<CAXRequestLoadEditBulkFieldChangesResp>(
        "HandleLoadEditBulkFieldChanges", "Unable to edit bulk field changes because the server was busy.",
        session, request, [&](CAXRequestLoadEditBulkFieldChangesResp& response) {
            CAmbrixDbCache* cache = session.GetAmbrixDbCache();
            ScopedRead read(cache);
            CAXLookup& lookup = LookupOf(session, cache);
            if (!session.HasSecurityRight(kRightBulkChange)) {
                response.SetStatus(kStatusRights);
                return;
            }
            // A reference to the session's own pointer, so creating or resetting it here changes
            // what update, save and cancel find.
            std::unique_ptr<CBulkFieldChange>& change = session.GetRecordEditState().m_bulkChange;
            // The selection in the request is read only when the session holds no change. A new
            // selection therefore counts only after the earlier change was saved without a status
            // or cancelled.
            const bool first = !change;
            if (first) {
                change = std::make_unique<CBulkFieldChange>();
                const char* text = in.m_selectedRecords.GetCString();
                while (text != nullptr && *text != '\0') {
                    char* end = nullptr;
                    const long id = std::strtol(text, &end, 10);
                    // strtol leaves end at text when no number starts there. Stepping over one
                    // character makes any separator work, so "12,7;30" gives 12, 7 and 30, and
                    // keeps the loop from standing still.
                    if (end == text) {
                        ++text;
                        continue;
                    }
                    change->m_defectIds.AppendValue(static_cast<int32_t>(id));
                    text = end;
                }
            }
            // An empty change must not stay in the session: the next load would take it for one in
            // progress and ignore its own selection.
            if (change->m_defectIds.GetCount() == 0) {
                change.reset();
                response.SetStatus(kStatusSkipped);
                response.SetMessageText("You must select one or more %DFLP_L%.");
                return;
            }
            CDefectWorkflow& workflow = cache->GetWorkflow();
            response.m_value1 = in.m_value1;
            response.m_value2 = in.m_value2;
            response.m_change.Point(change.get());
            response.m_listFlags = static_cast<int16_t>(GetWebRightsMask(session));
            lookup.BuildTermList(&response.m_displayNames);
            // The position in this array is the slot in m_choices, so type goes to 0 and sevr to
            // 5. Reordering the codes would put lists into the wrong slots.
            const int32_t lists[] = {AXFourCC("type"), AXFourCC("prod"), AXFourCC("usta"),
                                     AXFourCC("prio"), AXFourCC("comp"), AXFourCC("sevr")};
            for (int i = 0; i < 6; ++i) {
                auto* choices = new CAXDropdownData();
                lookup.FillListDropdown(lists[i], choices, -1, true, true, -1);
                Own(response.m_choices[i], choices);
            }
            auto* users = new CAXDropdownData();
            lookup.FillUserDropdown(*users, false, true, false, -1, true, true);
            Own(response.m_choices[6], users);
            // Slot 6 holds the users, so these start at 7: vrsn in 7, rpro in 8 and scfg in 9.
            const int32_t more[] = {AXFourCC("vrsn"), AXFourCC("rpro"), AXFourCC("scfg")};
            for (int i = 0; i < 3; ++i) {
                auto* choices = new CAXDropdownData();
                lookup.FillListDropdown(more[i], choices, -1, true, true, -1);
                Own(response.m_choices[7 + i], choices);
            }
            auto* events = new CAXDropdownData();
            lookup.FillEventDropdown(*events, true, true);
            Own(response.m_choices[11], events);
            auto* customers = new CAXDropdownData();
            lookup.FillUserDropdown(*customers, true, false, false, -1, true, true);
            Own(response.m_customers, customers);
            // The definition and its fields are sent only while the current event id names an
            // event of the workflow. They are copied, as the originals belong to the cache, which
            // other sessions use too.
            if (const CEventDefinition* event = workflow.FindEvent(change->m_currentEventId)) {
                auto* copy = new CEventDefinition();
                CopyThroughBuffer(*event, *copy);
                Own(response.m_event, copy);
                auto* fields = new CAXFieldDefinitionList();
                const CAXFieldDefinitionList& source = cache->GetFieldDefinitions();
                for (int32_t i = 1; i <= source.GetCount(); ++i) {
                    const CAXFieldDefinition* definition = source.GetDefinition(i);
                    // An event's custom fields are listed under the defect kind too, with the
                    // event's id in m_EntityRID. The defect's own fields have 0 there, which is
                    // what the loop further down looks for.
                    if (definition == nullptr || definition->m_EntityType != kRecordKindDefect ||
                        definition->m_EntityRID != event->GetId())
                        continue;
                    auto* field = static_cast<CAXFieldDefinition*>(fields->CreateItem());
                    CopyThroughBuffer(*definition, *field);
                    // A result of 0 means the list did not take the field, so it is freed here or
                    // it would leak.
                    if (fields->AddItem(field) == 0) delete field;
                }
                Own(response.m_eventFields, fields);
            }
            response.m_userValue1 = session.GetDisplaySettings().m_timeZoneOption;
            response.m_userValue2 = session.GetDisplaySettings().m_timeZoneOffset;
            response.m_versionFormat = cache->GetOptions().m_versionFieldFormat;
            // One change per defect custom field, and their names for the page.
            auto* custom = new CAXDropdownData();
            const CAXFieldDefinitionList& definitions = cache->GetFieldDefinitions();
            for (int32_t i = 1; i <= definitions.GetCount(); ++i) {
                const CAXFieldDefinition* definition = definitions.GetDefinition(i);
                if (definition == nullptr || definition->IsDeleted() ||
                    definition->m_EntityType != kRecordKindDefect || definition->m_EntityRID != 0 ||
                    definition->m_FieldID <= kFirstCustomFieldId)
                    continue;
                // The entries are made on the first load only. Making them again would give each
                // field a second entry next to the one that already holds the user's input. The
                // names for the page are collected every time.
                if (first) {
                    auto* fieldChange = new CCustomFieldBulkChange();
                    // This id ties the entry to its field: ApplyCustomChange later uses it as the
                    // key of the defect's custom value.
                    fieldChange->m_recordId = definition->GetRecordId();
                    fieldChange->m_fieldType = definition->m_FieldType;
                    fieldChange->m_subtype = static_cast<int16_t>(definition->m_FieldOpts);
                    fieldChange->m_name = definition->m_ShortName;
                    lookup.FillDefinitionValues(fieldChange->m_values, definition, -1, true, true);
                    change->AddCustomChange(fieldChange);
                }
                custom->InsertAt(-1, definition->GetRecordId(), definition->m_ShortName);
            }
            // When the current field is not in the list, the first one becomes current and the old
            // id is kept as the previous one. With fields 41 and 42 and a current id of 0, the
            // current becomes 41 and the previous 0.
            if (custom->GetCount() > 0 && custom->FindId(change->m_currentCustomId) == 0) {
                change->m_previousCustomId = change->m_currentCustomId;
                custom->GetIdAt(1, &change->m_currentCustomId);
            }
            Own(response.m_extra, custom);
            // Comes last because the response points at the session's change, and the custom
            // entries and the current field are settled only just above.
            WriteBorrowedNow(session, response);
        });
}

// ====================================================================== 200

std::unique_ptr<CAXRequestResponse> HandleUpdateEditBulkFieldChanges(CAXUserSession& session,
                                                                     CAXRequest& request) {
    // Puts the values of one page into the session's change. No defect is read or checked here;
    // that waits for the save.
    const auto& in = static_cast<const CAXRequestUpdateEditBulkFieldChanges&>(request);
    return Run<CAXRequestResponse>("HandleUpdateEditBulkFieldChanges",
                                   "Unable to update bulk field changes because the server was busy.",
                                   session, request, [&](CAXRequestResponse& response) {
                                       CAmbrixDbCache* cache = session.GetAmbrixDbCache();
                                       ScopedRead read(cache);
                                       CAXLookup& lookup = LookupOf(session, cache);
                                       if (!session.HasSecurityRight(kRightBulkChange)) {
                                           response.SetStatus(kStatusRights);
                                           return;
                                       }
                                       CBulkFieldChange* change =
                                           session.GetRecordEditState().m_bulkChange.get();
                                       // An update makes no change of its own. Without an earlier
                                       // load there is no selection to apply it to.
                                       if (change == nullptr) {
                                           response.SetStatus(kStatusNotEditing);
                                           return;
                                       }
                                       // A browser does not send boxes that are not ticked, so the
                                       // page's boxes are cleared first and the values below set
                                       // the ticked ones again. Without this a box could never be
                                       // unticked. Pages outside 2 to 5 clear nothing.
                                       if (in.m_page >= 2 && in.m_page <= 5)
                                           change->ClearTabCheckBoxes(in.m_page);
                                       for (int32_t i = 1; i <= in.m_values.GetCount(); ++i) {
                                           int32_t tag = 0;
                                           CAXString text;
                                           // An entry that cannot be read as a tag with its text
                                           // is skipped, and the rest still count.
                                           if (!AXGetTaggedValue(in.m_values, i, tag, text)) continue;
                                           change->SetFromTag(tag, text, &lookup);
                                       }
                                   });
}

// ====================================================================== 201

std::unique_ptr<CAXRequestResponse> HandleSaveEditBulkFieldChanges(CAXUserSession& session,
                                                                   CAXRequest& request) {
    // Not const, unlike in the other handlers: taking over the sent change alters the request.
    auto& in = static_cast<CAXRequestSaveEditBulkFieldChanges&>(request);
    return Run<CAXRequestResponse>(
        "HandleSaveEditBulkFieldChanges", "Unable to save bulk field changes because the server was busy.",
        session, request, [&](CAXRequestResponse& response) {
            CAmbrixDbCache* cache = session.GetAmbrixDbCache();
            {
                ScopedRead read(cache);
                LookupOf(session, cache);
            }
            if (!session.HasSecurityRight(kRightBulkChange)) {
                response.SetStatus(kStatusRights);
                return;
            }
            std::unique_ptr<CBulkFieldChange>& change = session.GetRecordEditState().m_bulkChange;
            // A web session saves the change built up by its load and update requests. Other
            // clients may send a complete one, which then replaces what the session held.
            if (!session.HasFlag(CAXSession::kFlagWeb) && in.m_change.object != nullptr) {
                CBulkFieldChange* sent = in.m_change.object;
                // If the request owns the sent change, ownership is taken from it, as otherwise
                // both the request and the session would free the same object. If it does not, the
                // session gets a copy of its own.
                if (in.m_change.owns != 0)
                    in.m_change.TakeOver();
                else
                    sent = static_cast<CBulkFieldChange*>(CloneThroughBuffer(*sent));
                change.reset(sent);
            }
            if (!change || change->m_defectIds.GetCount() == 0) {
                response.SetStatus(kStatusInvalid);
                return;
            }
            // The values the change brings are checked as a record save
            // checks them, before any defect changes.
            {
                ScopedRead read(cache);
                CAXLookup& lookup = LookupOf(session, cache);
                CAXString refused(BulkChangeValueRefusal(*change, &lookup).c_str());
                // An empty text means that the values are fine. The project's words are filled in
                // before the text goes out.
                if (!refused.IsEmpty()) {
                    lookup.ReplaceTerms(refused);
                    response.SetStatus(kStatusInvalid);
                    response.SetMessageText(refused.GetCString());
                    return;
                }
            }
            // The client offers only the events the user's group may enter.
            for (int32_t i = 1; i <= change->m_eventChanges.GetCount(); ++i) {
                const CDefectEventBulkChange* entry = change->m_eventChanges.GetChange(i);
                // The right is tested again here because the change may come ready-made from the
                // client. Unlike NewEventsAllowed, this includes entries that edit existing
                // events.
                if (entry != nullptr && entry->m_definitionId > 0 &&
                    !session.IsEventNotRestricted(entry->m_definitionId)) {
                    response.SetStatus(kStatusRights);
                    return;
                }
            }
            const int32_t userId = session.GetUserRecordId();
            const bool web = session.HasFlag(CAXSession::kFlagWeb);
            // The form decides how refusal texts are laid out, and the separator below follows the
            // same split between web pages and plain lines.
            const SaveTextForm form = web ? SaveTextForm::kWeb : SaveTextForm::kLines;
            // What a record save refuses in any selected defect, the change refuses whole.
            if (!ChangedDefectsAllowed(session, cache, *change, userId, form, response)) return;
            const int32_t count = change->m_defectIds.GetCount();
            const char* separator = web ? "<br/>" : "\r\n";
            std::string collected;
            // A destructor does the release so that it happens however the handler is left, by an
            // exception too. It stands after the checks because no defect is opened for editing
            // before the loop.
            struct ReleaseAtEnd {
                CAXUserSession& session;
                // Every lock the change took goes, the last defect's too.
                ~ReleaseAtEnd() { session.EmptyEditingSlot(); }
            } release{session};
            // A line of the collected text, in the project's words.
            auto note = [&](const std::string& line) {
                if (!collected.empty()) collected += separator;
                collected += line;
                // The terms are replaced in the whole collected text; lines already done hold no
                // more placeholders. The lambda takes a read lock of its own, and the loop calls
                // it after its own ScopedRead has ended.
                CAXString labelled(collected.c_str());
                {
                    ScopedRead read(cache);
                    LookupOf(session, cache).ReplaceTerms(labelled);
                }
                collected = labelled.GetCString() != nullptr ? labelled.GetCString() : "";
            };
            for (int32_t i = 1; i <= count; ++i) {
                const int32_t id = change->m_defectIds.GetValueAt(i);
                int32_t status = 0;
                session.ReleaseCacheReadLock();
                const bool loaded = session.SetEditingRecord(kRecordKindDefect, id, true, status);
                // Null when the load failed or the record is not a defect; both are reported as
                // not found below.
                auto* defect = loaded
                                   ? dynamic_cast<CDefect*>(session.GetEditingRecord(kRecordKindDefect, id))
                                   : nullptr;
                // The record can be loaded although another user holds its lock. It must not be
                // edited then, so it gets a line in the answer and the loop goes on with the next
                // defect.
                if (defect != nullptr && !session.IsEditLockHeld()) {
                    note("%DFUS_L% #" + std::to_string(defect->m_number) +
                         " was not changed because it is locked by another user.");
                    response.SetStatus(kStatusSkipped);
                    session.EmptyEditingSlot();
                } else if (defect == nullptr) {
                    response.SetStatus(kStatusNotFound);
                } else {
                    // The defect is edited in place from here on, so a copy keeps how it was: the
                    // event rule is tested on it and the result is compared with it.
                    std::unique_ptr<CDefect> before(static_cast<CDefect*>(defect->Clone()));
                    // A response of its own, so that a refusal becomes one line with the defect's
                    // number instead of overwriting the answer for the whole change.
                    CAXRequestResponse refusal;
                    bool unchanged = false;
                    bool allowed = true;
                    {
                        ScopedRead read(cache);
                        // Checked again as it stands now: another session may have changed it since.
                        allowed =
                            NewEventsAllowed(session, LookupOf(session, cache), *change, *before, refusal);
                        if (allowed) {
                            ApplyBulkChange(*change, *defect, &LookupOf(session, cache), cache->GetWorkflow(),
                                            userId);
                            unchanged = Unchanged(*defect, *before);
                            // An unchanged defect counts as allowed without a check, in line with
                            // the first pass.
                            allowed = unchanged || DefectSaveAllowed(session, cache->GetWorkflow(), *defect,
                                                                     form, refusal);
                        }
                    }
                    if (unchanged) {
                        // Nothing is saved for an unchanged defect, and its lock goes at once
                        // instead of lasting until the next one is loaded.
                        session.EmptyEditingSlot();
                    } else if (!allowed) {
                        CAXString why;
                        refusal.GetMessageText(why);
                        note("%DFUS_L% #" + std::to_string(defect->m_number) +
                             " was not changed: " + (why.GetCString() != nullptr ? why.GetCString() : ""));
                        // The answer has one status for all defects, so a later problem overwrites
                        // an earlier one; the collected lines keep the locked and refused defects
                        // apart.
                        response.SetStatus(refusal.GetStatus());
                        session.EmptyEditingSlot();
                    } else {
                        int32_t savedId = -1;
                        const int32_t result =
                            cache->SaveDefect(*defect, userId, session.GetSessionId(), savedId);
                        if (result != 0) ReportSaveResult(session, response, result);
                    }
                }
                // Progress goes out after every fifth defect: with 12 selected, after the 5th as "
                // 42%" and after the 10th as " 83%". If it cannot be sent, the session is marked
                // to end after this answer.
                if (i % 5 == 0 && !session.SendStatusToClient(FormatPercent(i, count).c_str())) {
                    response.SetStatus(kStatusSomeFailed);
                    session.SetFlags(CAXUserSession::kFlagEndAfterResponse);
                }
            }
            // The change is dropped only when no defect set a status. Otherwise it stays in the
            // session with its whole selection.
            if (response.GetStatus() == 0) change.reset();
            if (!collected.empty()) response.SetMessageText(collected.c_str());
        });
}

// ====================================================================== 202

std::unique_ptr<CAXRequestResponse> HandleCancelEditBulkFieldChanges(CAXUserSession& session,
                                                                     CAXRequest& request) {
    // Needs neither a right nor a change in progress: resetting an empty pointer does nothing, so
    // cancelling twice does no harm.
    return Run<CAXRequestResponse>(
        "HandleCancelEditBulkFieldChanges", nullptr, session, request,
        [&](CAXRequestResponse&) { session.GetRecordEditState().m_bulkChange.reset(); });
}

// The four requests work on the same change in the session and belong together. Without the
// cancel, for example, an abandoned change would stay and the next load would ignore its new
// selection.
void RegisterBulkChangeHandlers() {
    CAXUserSession::RegisterHandler(kAXTypeLoadEditBulkFieldChanges, HandleLoadEditBulkFieldChanges);
    CAXUserSession::RegisterHandler(kAXTypeUpdateEditBulkFieldChanges, HandleUpdateEditBulkFieldChanges);
    CAXUserSession::RegisterHandler(kAXTypeSaveEditBulkFieldChanges, HandleSaveEditBulkFieldChanges);
    CAXUserSession::RegisterHandler(kAXTypeCancelEditBulkFieldChanges, HandleCancelEditBulkFieldChanges);
}
