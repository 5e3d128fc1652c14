// What a user session keeps between the requests that edit the project's
// configuration beside its editing slot: the desktop client's workflow edit
// copy, the value list of a custom pop-up field edited on the web, the one
// field relationship whose page is open, and the web rule editor (the
// number of custom fields on the defect window being edited is the record
// edits' own, CAXRecordEditState). One thread at a time (the session's).
#pragma once

#include <cstdint>
#include <memory>

#include "model/defect_workflow.h"
#include "model/field_item_name.h"
#include "model/relational_field.h"
#include "server/session/rules_web_edit.h"

struct CAXConfigEditState {
    // The desktop workflow edit (load, update, save, cancel).
    std::unique_ptr<CDefectWorkflowEditObj> desktopWorkflow;
    // The values of the custom pop-up field being edited on the web.
    std::unique_ptr<CFieldItemNameEditObjList> customValueList;
    // The copy of the relationship whose web page is open.
    std::unique_ptr<CRelationalFieldRecord> tempRelationship;
    // The rule set being edited on the web.
    CFilterRulesMgrWebEditObj rulesWebEdit;
    // The next defect and sequence numbers the web options pages read with
    // the options: a page that leaves one as it read it sets no number.
    int32_t optionsDefectNumberRead = 0;
    int32_t optionsSequenceNumberRead = 0;
};
