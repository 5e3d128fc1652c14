// The default workflow of a new project: eleven states, eleven events with
// their fields and value items, and one transition entry per state, with the
// three optional stages (release to testing, customer testing, customer
// verification) switched by flags.
#include <memory>
#include <string>
#include <vector>

#include "model/defect_workflow.h"
#include "model/field_item_name.h"
#include "server/db/db_log.h"
#include "server/db/project/db_builder.h"

namespace {

constexpr const char* kPlace = "CAXDbBuilder::InsertDefaultWorkflow Error";

// States by position (0-based, in the order they are written).
enum State {
    // These positions index kStates, the written states and the allowed and priority tables, and
    // position plus one becomes the stored order. kStates is matched by position alone, so a new
    // state must go into the enum and the table at the same place; a mismatch still compiles.
    kOpen,
    kOpenVerifyFailed,
    kOpenReopened,
    kFixed,
    kNeedsCustVerify,
    kRelTesting,
    kRelCustTesting,
    kClosed,
    kClosedFixed,
    kClosedVerified,
    kClosedCustVerified,
    kStateCount
};
// Events by position.
enum Event {
    // The same rule ties these positions to kEvents, the results table and eventIds. The custom
    // field rows and the label branches name events by these constants, so they follow a
    // reordering by themselves.
    kAssign,
    kEstimate,
    kFix,
    kRelToTesting,
    kVerify,
    kRelToCustTesting,
    kCustVerify,
    kForceClose,
    kReopen,
    kReleaseNotes,
    kComment,
    kEventCount
};

// Which flag makes a state or an event active: 0 always, else R, V or C.
enum Stage { kAlways, kStageR, kStageV, kStageC };

struct StateRow {
    const char* name;
    const char* desc;
    Stage stage;
    int16_t attrib;
};

const StateRow kStates[kStateCount] = {
    {"Open", "Represents the initial open state for a %DFLS_L%.", kAlways, 1},
    {"Open (Verify Failed)",
     "Represents the open state for a %DFLS_L% after the verification of a fix has failed.", kAlways, 1},
    {"Open (Re-Opened)", "Represents the open state for a %DFLS_L% that has been closed and then re-opened.",
     kAlways, 1},
    {"Fixed", "Represents the open state for a %DFLS_L% that has been fixed and needs to be verified.",
     kAlways, 1},
    {"Needs Customer Verification",
     "Represents the open state for a %DFLS_L% that has been fixed and needs to be verified by a customer.",
     kStageV, 1},
    {"Released to Testing",
     "Represents the open state for a %DFLS_L% that has been fixed and released to testing for verification.",
     kStageR, 1},
    {"Released to Customer Testing",
     "Represents the open state for a %DFLS_L% that has been fixed and released to a customer for "
     "verification.",
     kStageC, 1},
    {"Closed", "Represents the closed state for a %DFLS_L%.", kAlways, 2},
    {"Closed (Fixed)", "Represents the closed state for a %DFLS_L% that has been fixed and closed.", kAlways,
     2},
    {"Closed (Verified)",
     "Represents the closed state for a %DFLS_L% that has been fixed, verified, and closed.", kAlways, 2},
    {"Closed (Customer Verified)",
     "Represents the closed state for a %DFLS_L% that has been fixed, verified by a customer, and closed.",
     kStageV, 2},
};

struct FieldCode {
    int32_t part;
    const char* code;
};

struct EventRow {
    const char* name;
    const char* desc;
    Stage stage;
    uint8_t inform;
    uint8_t timeTrk;
    int16_t timeTrkOpt;
    int16_t assignEff;
    const char* quickLinkIcon;
    uint8_t incRelease;
    const char* iconFile;
    // Rows with fewer than five codes leave the rest zero-initialised, and the null code then ends
    // the loop that reads them. Fix uses all five, so a sixth code needs a larger array.
    FieldCode codes[5];
};

const EventRow kEvents[kEventCount] = {
    {"Assign",
     "Assign a %DFLS_L% to one or more users.",
     kAlways,
     0,
     0,
     2,
     1,
     "btn_ql_assigndef.gif",
     0,
     "AssignIcon.bmp",
     {{1, "ASSB"}, {2, "ASSD"}, {6, "ASST"}, {3, "ASSN"}}},
    {"Estimate",
     "Add an estimation for the completion date, version, and effort to fix a %DFLS_L%.",
     kAlways,
     0,
     1,
     2,
     2,
     "btn_ql_estimatedef.gif",
     0,
     "EstimateIcon.bmp",
     {{1, "ESTB"}, {2, "ESTD"}, {3, "ESTN"}, {4, "ESTE"}}},
    {"Fix",
     "Move a %DFLS_L% into the Fixed state.",
     kAlways,
     0,
     1,
     1,
     3,
     "btn_ql_fixdef.gif",
     0,
     "FixIcon.bmp",
     {{1, "FIXB"}, {2, "FIXD"}, {3, "FIXN"}, {5, "FIXS"}, {4, "FIXT"}}},
    {"Release to Testing",
     "Move a %DFLS_L% into the Released To Testing state.",
     kStageR,
     0,
     0,
     2,
     3,
     "btn_ql_releasetotest.gif",
     0,
     "ReleaseToTestICON.bmp",
     {{1, "RTTB"}, {2, "RTTD"}, {3, "RTTN"}, {5, "RTTS"}}},
    {"Verify",
     "Enter the results of a fix verification.",
     kAlways,
     0,
     0,
     2,
     3,
     "btn_ql_verifydef.gif",
     0,
     "VerifyICON.bmp",
     {{1, "VERB"}, {2, "VERD"}, {3, "VERN"}, {5, "VPAS"}}},
    {"Release to Customer Testing",
     "Move a %DFLS_L% into the Released To Customer Testing state.",
     kStageC,
     0,
     0,
     2,
     3,
     "btn_ql_releasetocusttest.gif",
     0,
     "RelToCustTestICON.bmp",
     {{1, "RCTB"}, {2, "RCTD"}, {3, "RCTN"}, {5, "RCTS"}}},
    {"Customer Verify",
     "Enter the results of a fix verification by a customer.",
     kStageV,
     0,
     0,
     2,
     3,
     "btn_ql_verifybycust.gif",
     0,
     "CustVerifyICON.bmp",
     {{1, "CVERB"}, {2, "CVERD"}, {3, "CVERN"}, {5, "CVPAS"}}},
    {"Force Close",
     "Move a %DFLS_L% into the closed state.",
     kAlways,
     0,
     0,
     2,
     3,
     "btn_ql_closedef.gif",
     0,
     "CloseICON.bmp",
     {{1, "CLSB"}, {2, "CLSD"}, {3, "CLSN"}, {5, "CLSS"}}},
    {"Re-Open",
     "Re-open a %DFLS_L% that is currently in a closed state.",
     kAlways,
     0,
     0,
     2,
     3,
     "",
     0,
     "ReOpenICON.bmp",
     {{1, "ROPB"}, {2, "ROPD"}, {3, "ROPN"}}},
    {"Release Notes",
     "Add version release note comments to a %DFLS_L%.",
     kAlways,
     1,
     0,
     2,
     2,
     "btn_ql_releasenotes.gif",
     1,
     "ReleaseNotesICON.bmp",
     {{1, "RELB"}, {2, "RELD"}, {3, "RELN"}, {7, "RELV"}}},
    {"Comment",
     "Add a comment to a %DFLS_L%.",
     kAlways,
     1,
     0,
     2,
     2,
     "btn_ql_commentdef.gif",
     0,
     "CommentICON.bmp",
     {{1, "CMTB"}, {2, "CMTD"}, {3, "CMTN"}}},
};

// A field added to an event beyond those CreateFields sets up. The event is named by constant, so
// the events may come in any order here, but rows of the same event are added, and numbered, in
// table order.
struct CustomFieldRow {
    Event event;
    const char* name;
    int16_t fieldType;
    int16_t maxSize;
    uint8_t required;
    const char* code;
};

const CustomFieldRow kCustomFields[] = {
    {kEstimate, "Version", 5, 32, 0, "ESTV"},
    {kEstimate, "Completion Date", 4, 31, 0, "ESTW"},
    {kFix, "Affects Documentation", 3, -1, 0, "DOCA"},
    {kFix, "Affects Test Plan", 3, -1, 0, "TPLA"},
    {kFix, "Resolution", 1, -1, 1, "RESO"},
    {kFix, "Version", 5, 32, 0, "FIXV"},
    {kRelToTesting, "Version", 5, 32, 0, "RTTV"},
    {kVerify, "Version", 5, 32, 0, "VERV"},
    {kRelToCustTesting, "Version", 5, 32, 0, "RCTV"},
    {kCustVerify, "Version", 5, 32, 0, "CVERV"},
    {kForceClose, "Resolution", 1, -1, 1, "CLSR"},
};

// Choices given to the popup custom fields, stored with orders 1 to 6 as listed. The loop that
// adds them counts to a literal 6, which has to change along with this list.
const char* const kResolutionItems[] = {
    "Code Change", "Documentation Change", "Clarification", "Not Our Bug", "Not a Bug", "On Hold"};

// The code form of event fields: at most 30 characters, "Z_" in front, upper case.
CAXString EventFieldCode(const char* code) {
    CAXString text(code);
    // The length limit applies before the prefix, so an unprefixed code of 30 characters or more
    // ends at 32. A short one such as ASSB becomes Z_ASSB, and one already starting with Z_ is not
    // prefixed twice.
    if (text.GetLength() > 30) text.Truncate(30);
    if (!(text.GetAt(0) == 'Z' && text.GetAt(1) == '_')) text.Insert("Z_", 0);
    text.MakeUpper();
    return text;
}

const char* WorkflowErrorText(const CCbDbTblGeneric& table) {
    return table.GetErrorText() ? table.GetErrorText() : "";
}

// Thrown inside the workflow writer to end it; the number names the stage.
struct WorkflowStop {
    // 0 covers opening the tables and writing states, 1 events with their fields, 2 transitions.
    // The value is only logged; the caller gets the same failure code for all three.
    int32_t stage;
};

}  // namespace

// Stores the state and puts the new record id back into the object, which is where
// InsertDefaultWorkflow later looks up the ids for event results and transitions. After a failure
// the object keeps its old id.
bool CAXDbBuilder::WriteStateRecord(CStateDefinition* state) {
    int32_t id = -1;
    if (!m_states.WriteRecordToDatabase(state, &id, 0)) {
        LogErrorWithDetail(kLogError, "Unable to create a state record in a new database.",
                           WorkflowErrorText(m_states), 0);
        return false;
    }
    state->m_recordId = id;
    return true;
}

// Writes the choices of a popup field under the record id of its definition, so the definition has
// to be stored first. A missing or empty list counts as success; a null item inside the list is a
// failure and stops the loop. List positions run from 1 to GetCount.
bool CAXDbBuilder::WriteCustomFieldValueItems(CAXFieldDefinition* definition, int32_t definitionId) {
    CFieldItemNameList* items = definition->m_valueList;
    for (int32_t i = 1; items != nullptr && i <= items->GetCount(); ++i) {
        CFieldItemName* item = items->GetName(i);
        int32_t id = -1;
        if (item == nullptr || !m_fldCustm.WriteRecordToDatabase(item, &id, definitionId)) {
            LogErrorWithDetail(kLogError, "Unable to create a custom dropdown list item in a new database.",
                               WorkflowErrorText(m_fldCustm), 0);
            return false;
        }
        item->m_recordId = id;
    }
    return true;
}

// Stores each definition of one event and, for custom popup fields, the value items below it. It
// stops at the first failure after logging it. A null list is refused, while an empty one succeeds
// without writing.
bool CAXDbBuilder::WriteEventFieldDefinitions(CAXFieldDefinitionList* fields) {
    if (fields == nullptr) {
        LogError(kLogError, "WriteDefaultFieldDefinitions(..) NULL default list object passed in", 0);
        return false;
    }
    for (int32_t i = 1; i <= fields->GetCount(); ++i) {
        CAXFieldDefinition* definition = fields->GetDefinition(i);
        if (definition == nullptr) {
            LogError(kLogError, "Unable to create a field definition record for an event in a new database.",
                     0);
            return false;
        }
        int32_t id = -1;
        if (!m_fldDfntn.WriteRecordToDatabase(definition, &id,
                                              CCbDbTblFieldDefinitions::kGroupDefinition |
                                                  CCbDbTblFieldDefinitions::kGroupDefaults)) {
            LogErrorWithDetail(kLogError,
                               "Unable to create a field definition record for an event in a new database.",
                               WorkflowErrorText(m_fldDfntn), 0);
            return false;
        }
        definition->m_recordId = id;
        // Only now is the id known that the value items are filed under. Popups with a field id
        // not above kFirstCustomFieldId are left out, even when they carry a value list.
        if (definition->m_FieldType == kFieldTypePopup && definition->m_FieldID > kFirstCustomFieldId &&
            definition->m_valueList != nullptr && !WriteCustomFieldValueItems(definition, id))
            return false;
    }
    return true;
}

bool CAXDbBuilder::WriteEventRecord(CEventDefinition* event, CAXFieldDefinitionList& fields) {
    // The fields were built while the event still answered its temporary id, so that id must be
    // read before m_recordId changes. ReplaceEntityRID then moves the fields over: if the old id
    // is -1 and the row is stored as 57, fields pointing at -1 now point at 57. Writing the
    // definitions before this step would tie them to an event that does not exist.
    int32_t oldId = event->GetRecordId();
    int32_t id = -1;
    if (!m_events.WriteRecordToDatabase(event, &id, 0)) {
        LogErrorWithDetail(kLogError, "Unable to create an event record in a new database.",
                           WorkflowErrorText(m_events), 0);
        return false;
    }
    event->m_recordId = id;
    fields.ReplaceEntityRID(oldId, id);
    if (!WriteEventFieldDefinitions(&fields)) {
        LogErrorWithDetail(kLogError,
                           "Unable to create a field definition record for an event in a new database.",
                           WorkflowErrorText(m_events), 0);
        return false;
    }
    return true;
}

bool CAXDbBuilder::WriteTransitionRecord(CTransition* transition) {
    int32_t id = -1;
    if (!m_transition.WriteRecordToDatabase(transition, &id, 0)) {
        LogErrorWithDetail(kLogError, "Unable to create a transition record in a new database.",
                           WorkflowErrorText(m_transition), 0);
        return false;
    }
    transition->m_recordId = id;
    return true;
}

// Builds the workflow in three passes, states, then events, then transitions, because each pass
// needs the record ids handed out by the ones before. A failing step throws WorkflowStop, which is
// caught here along with any other exception, so the caller sees either kCreateOk or
// kCreateDefaultsFailed. Switching a stage off does not drop its rows: they are written as
// inactive.
uint8_t CAXDbBuilder::InsertDefaultWorkflow(bool releaseToTesting, bool customerTesting,
                                            bool customerVerification) {
    const bool R = releaseToTesting;
    const bool V = customerVerification;
    // Customer testing depends on customer verification: asked for without it, as in (true, true,
    // false), it counts as off, and only the release to testing stage is active.
    const bool C = customerTesting && V;
    auto active = [&](Stage stage) -> uint8_t {
        switch (stage) {
            case kStageR: return R ? 1 : 0;
            case kStageV: return V ? 1 : 0;
            case kStageC: return C ? 1 : 0;
            default: return 1;
        }
    };
    try {
        if (!EnsureOpen(m_states) || !EnsureOpen(m_events) || !EnsureOpen(m_transition) ||
            !EnsureOpen(m_fldDfntn) || !EnsureOpen(m_fldCustm))
            throw WorkflowStop{0};

        std::vector<std::unique_ptr<CDefectStateDefinition>> states;
        for (int32_t i = 0; i < kStateCount; ++i) {
            auto state = std::make_unique<CDefectStateDefinition>();
            state->m_Name = kStates[i].name;
            state->m_Desc = kStates[i].desc;
            state->m_Active = active(kStates[i].stage);
            state->m_order = i + 1;
            state->m_Attrib = kStates[i].attrib;
            state->m_OnlyAssign = 0;
            state->m_MultiRule = 1;
            if (!WriteStateRecord(state.get())) throw WorkflowStop{0};
            states.push_back(std::move(state));
        }
        // Turns a position into the stored record id. Inactive states were written as well, so
        // every State below kStateCount has an answer whatever the flags are.
        auto S = [&](State s) { return states[s]->m_recordId; };

        // Resulting states per event; 0 keeps the defect's state.
        std::vector<std::vector<int32_t>> results(kEventCount, std::vector<int32_t>{0});
        // A fix can leave the defect waiting for verification or close it at once; customer
        // verification adds its waiting state between the two. Assign, Estimate, Release Notes and
        // Comment are not set below and keep the single 0.
        results[kFix] = V ? std::vector<int32_t>{S(kFixed), S(kNeedsCustVerify), S(kClosedFixed)}
                          : std::vector<int32_t>{S(kFixed), S(kClosedFixed)};
        // With the stage off the event is still written, and 0 stands in because the target state
        // is inactive.
        results[kRelToTesting] = {R ? S(kRelTesting) : 0};
        results[kVerify] =
            V ? std::vector<int32_t>{S(kOpenVerifyFailed), S(kNeedsCustVerify), S(kClosedVerified)}
              : std::vector<int32_t>{S(kOpenVerifyFailed), S(kClosedVerified)};
        results[kRelToCustTesting] = {C ? S(kRelCustTesting) : 0};
        results[kCustVerify] =
            V ? std::vector<int32_t>{S(kOpenVerifyFailed), S(kClosedCustVerified)} : std::vector<int32_t>{0};
        results[kForceClose] = {S(kClosed)};
        results[kReopen] = {S(kOpenReopened)};

        std::vector<int32_t> eventIds(kEventCount, -1);
        for (int32_t i = 0; i < kEventCount; ++i) {
            const EventRow& row = kEvents[i];
            CDefectEventDefinitionEditObj event;
            event.m_Name = row.name;
            event.m_Desc = row.desc;
            event.m_Active = active(row.stage);
            event.m_order = i + 1;
            event.m_Inform = row.inform;
            event.m_AllowAttch = 0;
            event.m_TimeTrk = row.timeTrk;
            event.m_TimeTrkOpt = row.timeTrkOpt;
            event.m_AssignEff = row.assignEff;
            event.m_QkLinkIcon = row.quickLinkIcon;
            event.m_EvtIncRel = row.incRelease;
            event.m_IncEvtIcon = 1;
            // An unstored event answers its temporary id; -1 makes it a new row.
            event.m_TempId = -1;
            event.CreateFields();
            for (int32_t state : results[i]) event.m_RsltStates.AppendValue(state);
            CAXString iconPath;
            event.m_EventIcon.LoadFromFile(GetWorkflowIconPath(row.iconFile, iconPath));
            for (const FieldCode& code : row.codes) {
                if (code.code == nullptr) break;
                if (CAXFieldDefinitionEditObj* field = event.FindField(code.part))
                    field->m_FieldCode = EventFieldCode(code.code);
            }
            // A null name leaves the one the field already has: Fix changes just the short name of
            // part 4, while Estimate sets both.
            auto label = [&](int32_t part, const char* shortName, const char* longName) {
                CAXFieldDefinitionEditObj* field = event.FindField(part);
                if (field == nullptr) return;
                if (shortName) field->m_ShortName = shortName;
                if (longName) field->m_LongName = longName;
            };
            if (i == kAssign) {
                label(1, nullptr, "Assigned By User");
                label(6, nullptr, "Assigned To User");
            } else if (i == kEstimate) {
                label(4, "Effort", "Estimated Effort");
            } else if (i == kFix) {
                label(1, "Fixed By", "Fixed By User");
                label(4, "Effort", nullptr);
            }
            for (const CustomFieldRow& custom : kCustomFields) {
                if (custom.event != i) continue;
                int16_t number = event.NextCustomFieldId();
                // The long name carries the event so that the Version fields of different events
                // can be told apart: Fix gives "Fix Version", Verify gives "Verify Version".
                CAXString longName(row.name);
                longName += " ";
                longName += custom.name;
                CAXFieldDefinitionEditObj* field = event.m_eventFields.AddField(
                    event.m_EntityType, event.GetRecordId(), number, EventFieldCode(custom.code), 15,
                    CAXString(custom.name), longName, CAXString(), custom.fieldType, 0, 1, custom.required, 1,
                    0, custom.maxSize, number, 1);
                if (field == nullptr) throw WorkflowStop{1};
                // Any popup row gets the resolution choices; a popup for another purpose would
                // need its own list here. With m_fillResolutionItems off the value list is created
                // but gets no items.
                if (custom.fieldType == kFieldTypePopup) {
                    field->CreateValueList();
                    for (int32_t k = 0; m_fillResolutionItems && k < 6; ++k)
                        field->AddValue(new CFieldItemName(-1, kResolutionItems[k], k + 1));
                }
            }
            // The editing object lives for one pass of the loop only. Its fields are gathered into
            // a plain list, written with the new event id, and just the record id is kept in
            // eventIds.
            CAXFieldDefinitionList fields;
            event.GetEventFields(fields);
            if (!WriteEventRecord(&event, fields)) throw WorkflowStop{1};
            eventIds[i] = event.m_recordId;
        }
        m_estimateEventId = eventIds[kEstimate];
        m_fixEventId = eventIds[kFix];
        auto E = [&](Event e) { return eventIds[e]; };

        // Per state, allowed holds the event ids offered there and priority the state ids in
        // ranked order. They are filled for inactive states too, since each state gets a
        // transition.
        std::vector<std::vector<int32_t>> allowed(kStateCount);
        std::vector<std::vector<int32_t>> priority(kStateCount);
        // An open defect can be fixed, closed or left where it is, so the state itself comes last.
        // With customer verification on, Open gets Fixed, Needs Customer Verification, Closed
        // (Fixed), Closed, Open; the insertion at index 1 puts the waiting state right behind
        // Fixed.
        for (State s : {kOpen, kOpenVerifyFailed, kOpenReopened}) {
            allowed[s] = {E(kAssign), E(kEstimate), E(kFix), E(kForceClose)};
            priority[s] = {S(kFixed), S(kClosedFixed), S(kClosed), S(s)};
            if (V) priority[s].insert(priority[s].begin() + 1, S(kNeedsCustVerify));
        }
        // With a testing release the Verify event moves one state further: Fixed offers the
        // release in its place, and Released to Testing offers Verify. Without it, Fixed offers
        // Verify directly and needs the verification results in its priorities.
        if (R) {
            allowed[kFixed] = {E(kAssign), E(kRelToTesting), E(kForceClose)};
            priority[kFixed] = {S(kRelTesting), S(kClosed), S(kFixed)};
        } else {
            allowed[kFixed] = {E(kAssign), E(kVerify), E(kForceClose)};
            priority[kFixed] = {S(kOpenVerifyFailed), S(kClosedVerified), S(kClosed), S(kFixed)};
            if (V) priority[kFixed].insert(priority[kFixed].begin() + 1, S(kNeedsCustVerify));
        }
        // Customer testing puts the same detour here: the defect is released to the customer
        // first, and Customer Verify is offered in Released to Customer Testing.
        allowed[kNeedsCustVerify] = {E(kAssign), C ? E(kRelToCustTesting) : E(kCustVerify), E(kForceClose)};
        priority[kNeedsCustVerify] =
            V ? std::vector<int32_t>{S(kRelCustTesting), S(kClosed)}
              : std::vector<int32_t>{S(kOpenVerifyFailed), S(kClosedVerified), S(kClosed)};
        allowed[kRelTesting] = {E(kAssign), E(kVerify), E(kForceClose)};
        priority[kRelTesting] = {S(kOpenVerifyFailed), S(kClosedVerified), S(kClosed)};
        if (V) priority[kRelTesting].insert(priority[kRelTesting].begin() + 1, S(kNeedsCustVerify));
        allowed[kRelCustTesting] =
            V ? std::vector<int32_t>{E(kAssign), E(kCustVerify)} : std::vector<int32_t>{E(kAssign)};
        priority[kRelCustTesting] = {S(kClosed), S(kOpenVerifyFailed), S(kClosedVerified), S(kClosed)};
        // Re-Open is the sole way out of these three, and its only result is Open (Re-Opened).
        for (State s : {kClosed, kClosedFixed, kClosedVerified}) {
            allowed[s] = {E(kReopen)};
            priority[s] = {S(kOpenReopened)};
        }
        allowed[kClosedCustVerified] = {E(kCustVerify)};
        priority[kClosedCustVerified] = {S(kOpenReopened)};

        // One transition per state, inactive ones included, and exactly one of them, that of Open,
        // is marked as default.
        for (int32_t s = 0; s < kStateCount; ++s) {
            CTransition transition(kWorkflowDefaultKind);
            transition.m_StateRecID = states[s]->m_recordId;
            transition.m_IsDefault = s == kOpen ? 1 : 0;
            for (int32_t id : allowed[s]) transition.m_EventIDs.AppendValue(id);
            for (int32_t id : priority[s]) transition.m_RsltStPrty.AppendValue(id);
            if (!WriteTransitionRecord(&transition)) throw WorkflowStop{2};
        }
        return kCreateOk;
    } catch (const WorkflowStop& stop) {
        DbLogUnexpectedError(kLogWarning, kPlace, stop.stage, nullptr, nullptr);
        return kCreateDefaultsFailed;
    } catch (...) {
        DbLogUnexpectedError(kLogWarning, kPlace, 0, nullptr, nullptr);
        return kCreateDefaultsFailed;
    }
}
