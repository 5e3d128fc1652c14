// The defect forms of the workflow classes: the workflow the log-on response
// and the workflow messages carry, its editable copy with the stranded-state
// warning, and the markers the server uses to flag states, events, event
// fields and values in use. One thread at a time.
#pragma once

#include <cstdint>

#include "model/workflow.h"
#include "model/workflow_edit.h"

class CDefectList;
class CFieldItemNameEditObjList;

class CDefectStateDefinition : public CStateDefinition {};
class CDefectStateDefinitionEditObj : public CStateDefinitionEditObj {};

class CDefectStateDefinitionList : public CStateDefinitionList {
public:
    CDefectStateDefinitionList() : CStateDefinitionList(kWorkflowDefaultKind) {}
    CItemWithDBRecordId* CreateItem() const override;
};

class CDefectStateDefinitionListEditObj : public CStateDefinitionListEditObj {
public:
    CDefectStateDefinitionListEditObj() : CStateDefinitionListEditObj(kWorkflowDefaultKind) {}
    CItemWithDBRecordId* CreateItem() const override;
};

// AssignEff 1 to 3 and TimeTrkOpt 1 or 2 are the valid options.
class CDefectEventDefinition : public CEventDefinition {
public:
    bool IsValidAssignEff(int32_t value) const override { return value >= 1 && value <= 3; }
    bool IsValidTimeTrkOpt(int32_t value) const override { return value == 1 || value == 2; }
};

class CDefectEventDefinitionEditObj : public CEventDefinitionEditObj {
public:
    bool IsValidAssignEff(int32_t value) const override { return value >= 1 && value <= 3; }
    bool IsValidTimeTrkOpt(int32_t value) const override { return value == 1 || value == 2; }
    // Takes a new custom field over: the first free field number from 301,
    // this event as owner and its record kind; placed before the first
    // custom field of a higher or equal Position when the field has one,
    // else at the end. The field; none (the caller keeps it) for none or
    // when no field number is free.
    CAXFieldDefinitionEditObj* AddCustomField(CAXFieldDefinitionEditObj* field) override;
    // Appends a new custom field: number the highest of the event's fields
    // plus 1 (at least 301); label the name (32 characters); long label the
    // event's name, a blank and the name (64); code the given one, or the
    // first three letters of the event's name and of the name; a code that
    // does not begin with "Z_" gets it (LimitFieldCodeText); upper-cased;
    // position one past the event's live custom fields; type, options, size
    // and required and default settings from the attributes. The field; none
    // when no number is left.
    CAXFieldDefinitionEditObj* AddCustomFieldFromValues(const CAXString& name,
                                                        const CAXFieldDefinition& attributes,
                                                        const CAXString& code) override;
    // The uniqueness check of names, long labels and codes among this
    // event's defect fields; false with the problems in message.
    bool ValidateCustomField(const CAXFieldDefinition* field, CAXString* message) override;
};

class CDefectEventDefinitionList : public CEventDefinitionList {
public:
    CDefectEventDefinitionList() : CEventDefinitionList(kWorkflowDefaultKind) {}
    CItemWithDBRecordId* CreateItem() const override;
};

class CDefectEventDefinitionListEditObj : public CEventDefinitionListEditObj {
public:
    CDefectEventDefinitionListEditObj() : CEventDefinitionListEditObj(kWorkflowDefaultKind) {}
    CItemWithDBRecordId* CreateItem() const override;
};

class CDefectWorkflow : public CWorkflow {
public:
    CDefectWorkflow();
    // The defect state and event lists and a transition list, kind 'dfct'.
    bool CreateLists() override;
};

class CDefectWorkflowEditObj : public CWorkflowEditObj {
public:
    CDefectWorkflowEditObj();
    bool CreateLists() override;
    // The general warnings plus the states that hold records and allow no
    // event, behind the potential-issues heading. True when nothing was found.
    bool CheckOrphans(CAXString& message) override;

    // Flags what live defects use: current states HasRecords; initial
    // states, event definitions, resulting states, event part fields and
    // custom event fields UsedInHistory; chosen pop-up values in use (in the
    // value lists of the fields given).
    void MarkUsageInRecords(const CDefectList& defects);
    // Every event field number (above 65535) marks its field used in filters
    // or in reports.
    void MarkUsageInFilters(const CAdvDynamicArray& fieldNumbers);
    void MarkUsageInReports(const CAdvDynamicArray& fieldNumbers);

private:
    CAXFieldDefinitionEditObj* FindEventField(int32_t eventId, int32_t part) const;
    CAXFieldDefinitionEditObj* FindEventFieldByRecordId(int32_t eventId, int32_t recordId) const;
};
