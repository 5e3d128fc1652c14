// Test fixtures for the defect records: a small workflow with a multi-user
// state, a lookup that names users, fields and pick-list values, and
// builders of fully filled records. One thread at a time.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "model/defect.h"
#include "model/field_definition.h"
#include "model/field_item_name.h"
#include "model/lookup.h"
#include "model/record_kinds.h"
#include "model/workflow.h"
#include "testing/values.h"

namespace defect_fixture {

using ax::testing::Str;

// States: 1 New (default), 2 Assigned, 3 Review (every assignee must answer),
// 4 Fixed, 5 Closed (closed), 6 Vote (the best answer decides).
// Events: 11 Assign (new assignees, results 2), 12 Fix (4), 13 Close (5),
// 14 Reopen (clears, 1), 15 Comment (informational), 16 Review (new
// assignees, 3), 17 Approve (unchanged, 4), 18 Reject (new assignees, 2),
// 19 Poll (new assignees, 6), 20 Work (time tracked, summed).
// Priorities in Review and Vote: Fixed, then Assigned.
inline void BuildWorkflow(CWorkflow& workflow) {
    // Adds a state together with the transition entry that belongs to it, then returns the entry
    // so that a call can append result priorities to it at once. The entry's m_EventIDs is not
    // filled here; a test that needs events allowed from a state appends them itself.
    auto state = [&](int32_t id, const char* name, int16_t attrib, int16_t multiRule) {
        auto* s = new CStateDefinition();
        s->m_recordId = id;
        s->m_Name = name;
        s->m_Attrib = attrib;
        s->m_MultiRule = multiRule;
        // Counted before the state is added, so the first state gets order 1, the second 2 and so
        // on.
        s->m_order = workflow.GetStates()->GetCount() + 1;
        workflow.GetStates()->AddItem(s);
        auto* entry = new CTransition();
        // Transition ids are the state id plus 100: state 3 gets entry 103, which keeps the
        // entries 101 to 106 apart from state ids 1 to 6 and event ids 11 to 20.
        entry->m_recordId = id + 100;
        entry->m_StateRecID = id;
        workflow.GetTransitions()->AddItem(entry);
        return entry;
    };
    // Adds an event with its result states in the order given. An empty list leaves the event
    // without a result state, as Comment and Work do. The event is returned so that a call can set
    // flags that the parameters do not cover.
    auto event = [&](int32_t id, const char* name, std::vector<int32_t> results, int16_t effect) {
        auto* e = new CEventDefinition();
        e->m_recordId = id;
        e->m_Name = name;
        e->m_AssignEff = effect;
        for (int32_t r : results) e->m_RsltStates.AppendValue(r);
        e->m_order = workflow.GetEvents()->GetCount() + 1;
        workflow.GetEvents()->AddItem(e);
        return e;
    };
    state(1, "New", kStateOpen, 1);
    state(2, "Assigned", kStateOpen, 1);
    // The rule is 1 for the ordinary states, 2 for Review and 3 for Vote. Appending order is the
    // priority: 4 goes in through the returned entry and 2 follows on the next line, so swapping
    // them would rank Assigned before Fixed.
    state(3, "Review", kStateOpen, 2)->m_RsltStPrty.AppendValue(4);
    workflow.GetTransition(3)->m_RsltStPrty.AppendValue(2);
    state(4, "Fixed", kStateOpen, 1);
    state(5, "Closed", kStateClosed, 1);
    state(6, "Vote", kStateOpen, 3)->m_RsltStPrty.AppendValue(4);
    workflow.GetTransition(6)->m_RsltStPrty.AppendValue(2);
    event(11, "Assign", {2}, kAssignNew);
    event(12, "Fix", {4}, kAssignUnchanged);
    event(13, "Close", {5}, kAssignUnchanged);
    event(14, "Reopen", {1}, kAssignClears);
    event(15, "Comment", {}, kAssignUnchanged)->m_Inform = 1;
    event(16, "Review", {3}, kAssignNew);
    event(17, "Approve", {4}, kAssignUnchanged);
    event(18, "Reject", {2}, kAssignNew);
    event(19, "Poll", {6}, kAssignNew);
    CEventDefinition* work = event(20, "Work", {}, kAssignUnchanged);
    work->m_TimeTrk = 1;
    work->m_TimeTrkOpt = 1;
    // Comes last because state 1 has to be in the workflow before it can be named as the default.
    workflow.SetDefaultState(1);
}

// Names users "user<id>", fields by a table, pick-list values by id; holds
// the field definitions it is given.
class FixtureLookup : public CAXLookup {
public:
    FixtureLookup() {
        // The inherited holder is pointed at this object's own list, so a definition added later
        // through AddField is seen by the lookup without another Set.
        m_fieldDefinitions.Set(&definitions_, false);
        fieldNames_ = {{2, "Summary"},        {4, "Type"},         {8, "Date Found"}, {9, "Found by"},
                       {12, "Version Found"}, {54, "Description"}, {25, "Reference"}};
    }
    // Members of this class are destroyed after this body but before the base class. Dropping the
    // list here keeps the inherited holder from still pointing at definitions_ once it is gone.
    ~FixtureLookup() override { m_fieldDefinitions.Drop(); }

    void FormatUserName(CAXString& text, int32_t id) override {
        text.Empty();
        // Ids of 0 and below leave the text empty, which stands for no user; id 31 gives "user31".
        if (id > 0) text.Format(32, "user%d", id);
    }
    // The entity and the last flag are ignored, so an event field gets the same name as a defect
    // field of that number. Field 4 gives "Type"; a number outside the table empties the text and
    // returns false.
    bool GetFieldName(int32_t, int32_t field, CAXString& text, bool) override {
        auto found = fieldNames_.find(field);
        text = found != fieldNames_.end() ? found->second.c_str() : "";
        return found != fieldNames_.end();
    }
    bool GetDefectFieldLabel(int32_t field, CAXString& text) override {
        return GetFieldName(0, field, text, false);
    }
    // The map keeps ownership. The pointer holds until AddItem is called again for the same list
    // and id, or until the lookup is destroyed.
    CFieldItemName* GetPickListItem(int32_t listCode, int32_t id) override {
        auto found = items_.find({listCode, id});
        return found != items_.end() ? found->second.get() : nullptr;
    }
    // Handles users, texts and numbers. A kind outside these leaves the text empty and still
    // returns true, so a test has to look at the text to notice an unsupported kind.
    bool FormatValue(CAXString& text, const AXFieldValue& value, int32_t kind, bool) override {
        text.Empty();
        if (kind == AXFourCC("user")) FormatUserName(text, value.number);
        // A value without a text pointer formats as an empty string instead of being dereferenced.
        if (kind == kValueText || kind == kValueMultiLineText)
            text = value.text != nullptr ? *value.text : CAXString();
        if (kind == kValueNumberOrDash || kind == kValueInteger) text.SetInt(value.number);
        return true;
    }

    // A pick-list value with its place in the list.
    void AddItem(int32_t listCode, int32_t id, const char* name, int32_t order) {
        // The key is list and id together, so two lists may use the same id. Adding a pair that
        // exists replaces the item and destroys the old one.
        items_[{listCode, id}] = std::make_unique<CFieldItemName>(id, name, order);
    }
    // A defect field definition (entity 0) or an event field (entity = event definition id).
    CAXFieldDefinition* AddField(int32_t recordId, int32_t entity, int16_t field, int16_t type, int32_t opts,
                                 bool required) {
        auto* definition = new CAXFieldDefinition();
        definition->m_recordId = recordId;
        // Event fields carry the defect record kind too; m_EntityRID alone separates them, with 0
        // for the defect itself and, for instance, 12 for a field of the Fix event.
        definition->m_EntityType = kRecordKindDefect;
        definition->m_EntityRID = entity;
        definition->m_FieldID = field;
        definition->m_FieldType = type;
        definition->m_FieldOpts = opts;
        definition->m_Required = required ? 1 : 0;
        definitions_.AddItem(definition);
        return definition;
    }

    // Filled by AddField and reached by the base class through m_fieldDefinitions.
    CAXFieldDefinitionList definitions_;
    std::map<int32_t, std::string> fieldNames_;
    // Pick-list values, keyed by list code first and value id second.
    std::map<std::pair<int32_t, int32_t>, std::unique_ptr<CFieldItemName>> items_;
};

// Takes plain ints so that callers need no narrowing casts; the values must fit 16 bits, which is
// not checked.
inline CNVDate Date(int y, int m, int d) {
    return CNVDate(static_cast<int16_t>(y), static_cast<int16_t>(m), static_cast<int16_t>(d));
}

// The event is a raw pointer that the caller has to pass on, usually to AddEvent. No record id is
// set, so a test that links events through m_parentId assigns one itself.
inline CDefectEvent* NewEvent(int32_t definition, int32_t byUser, CNVDate date,
                              std::vector<int32_t> assignees = {}, int32_t result = 0) {
    auto* event = new CDefectEvent();
    event->m_definitionId = definition;
    event->m_byUser = byUser;
    event->m_date = date;
    event->m_resultState = result;
    for (int32_t a : assignees) event->m_assignees.AppendValue(a);
    return event;
}

// No file is opened: size, compression flag and both dates are fixed, so two attachments differ
// only in path and archived name.
inline CFileAttachment* NewAttachment(const char* path, const char* archived) {
    auto* attachment = new CFileAttachment();
    attachment->SetPath(CAXString(path));
    attachment->m_archivedName = archived;
    attachment->m_fileSize = 1234;
    attachment->m_compressed = 1;
    attachment->m_dateCreated = CNVDateTime(2024, 3, 1, 10, 0, 0);
    attachment->m_dateModified = CNVDateTime(2024, 3, 2, 11, 30, 0);
    return attachment;
}

inline CReportedByRecord* NewReportedBy(int32_t foundBy, CNVDate date, const char* description) {
    auto* record = new CReportedByRecord();
    record->m_foundBy = foundBy;
    record->m_dateFound = date;
    record->m_description = description;
    return record;
}

// A defect with every member set to something other than its default.
inline std::unique_ptr<CDefect> FullDefect() {
    // State 2 and assignees 31 and 32 agree with the Assign event added further down. Changing one
    // side alone makes the record contradict its own history.
    auto defect = std::make_unique<CDefect>();
    defect->m_recordId = 41;
    defect->m_number = 7;
    defect->SetSummary(CAXString("Crash on save"));
    defect->m_stateId = 2;
    defect->m_initialStateId = 1;
    defect->m_disposition = 3;
    defect->m_type = 4;
    defect->m_priority = 5;
    defect->m_product = 6;
    defect->m_component = 8;
    defect->m_reference = "REF-1";
    defect->m_severity = 9;
    defect->m_enteredBy = 10;
    defect->m_dateEntered = Date(2024, 2, 29);
    defect->m_ticketId = 77;
    defect->m_realValue = 2.5;
    defect->m_closed = 1;
    CReportedByRecord* first = NewReportedBy(21, Date(2024, 1, 5), "first report");
    first->m_contact = "phone";
    first->m_versionFound = "1.2.10";
    first->m_reproducedId = 3;
    // The line break makes this a multi-line value, so a conversion of line ends would show in a
    // comparison.
    first->m_steps = "open\r\nsave";
    first->m_otherHwSw = "printer";
    first->AddAttachment(NewAttachment("C:\\dir\\log.txt", "A0001"));
    defect->AddReportedBy(first, true);
    CReportedByRecord* second = NewReportedBy(22, Date(2024, 1, 6), "second report");
    second->SetConfigKind(kConfigStored);
    second->SetConfigId(0);
    defect->AddReportedBy(second, true);
    defect->m_assignees.AppendValue(31);
    defect->m_assignees.AppendValue(32);
    defect->m_addLocation = 2;
    defect->m_dateCreated = CNVDateTime(2024, 1, 5, 8, 0, 0);
    // The same moment as the history event below, which records the last change.
    defect->m_dateModified = CNVDateTime(2024, 1, 7, 9, 15, 0);
    defect->m_createdBy = 10;
    defect->m_modifiedBy = 11;
    CDefectEvent* assign = NewEvent(11, 10, Date(2024, 1, 6), {31, 32}, 2);
    assign->m_recordId = 501;
    assign->m_notes = "please look";
    assign->m_timeSpent = 1.5;
    assign->m_releaseText = "1.3";
    assign->m_generatedBy = 0;
    assign->m_creator = 10;
    assign->m_override = 1;
    assign->m_overrideUser = 12;
    assign->m_assignEffect = 1;
    assign->m_customValues.SetValueText(900, CAXString("Y"));
    assign->AddAttachment(NewAttachment("/tmp/trace.bin", "A0002"));
    defect->AddEvent(assign, true, nullptr);
    CDefectEvent* response = NewEvent(12, 31, Date(2024, 1, 7), {}, 4);
    // Ties the response to the Assign event through its record id 501. The responder, user 31, is
    // one of that event's assignees.
    response->m_parentId = 501;
    defect->AddEvent(response, true, nullptr);
    auto* history = new CDefectHistoryEvent();
    history->m_recordId = 601;
    history->m_userId = 10;
    history->m_date = CNVDateTime(2024, 1, 7, 9, 15, 0);
    history->m_text = "Summary changed";
    defect->AddHistoryEvent(history);
    defect->m_workaround = "use save as";
    defect->m_furtherValue = 5;
    defect->m_viewFlag = 1;
    defect->m_notifyList.AppendValue(10);
    // Field ids 901 and 902 belong to the defect and 900 to the event, so values that end up in
    // the wrong record can be told apart.
    defect->m_customValues.SetValueText(901, CAXString("42"));
    defect->m_customValues.SetValueText(902, CAXString("N"));
    auto* newer = new SCCFileRecord();
    newer->m_fileName = "src/save.cpp";
    newer->m_version = "12";
    newer->m_date = CNVDateTime(2024, 1, 8, 12, 0, 0);
    auto* older = new SCCFileRecord();
    older->m_fileName = "src/load.cpp";
    older->m_version = "3";
    // The files are added in the reverse of their creation above, and this one has no date
    // assigned, which gives the list one dated and one undated entry.
    defect->AddSCCFile(older);
    defect->AddSCCFile(newer);
    return defect;
}

}  // namespace defect_fixture
