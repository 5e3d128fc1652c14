/*
 * Exercises the workflow configuration messages without any dialogue or database behind them. One
 * test sends a filled sample of many message types through a shared round-trip helper, and others
 * pin down exact field bytes, the refusal of a foreign record kind, and which response types may
 * answer which request types. The last test repeats one such exchange between a client and a test
 * server. All of them depend on the message types being registered first, because reading bytes
 * back picks the class from the type number.
 */
#include "messages/ax_workflow_config_messages.h"

#include <gtest/gtest.h>

#include <cstring>

#include "messages/ax_all_messages.h"
#include "model/defect_workflow.h"
#include "model/record_lock.h"
#include "testing/message_cases.h"
#include "testing/temp_folder.h"

namespace {

using ax::testing::AppendInt;
using ax::testing::AppendShort;
using ax::testing::AppendText;
using ax::testing::FieldBytes;
using ax::testing::FromFieldBytes;
using ax::testing::MessageCase;

// Builds the smallest workflow used by the samples: one state with id 1, named "New", that is also
// the default state. W may be the plain or the edit class, as long as it offers GetStates and
// SetDefaultState. The caller receives a bare pointer from new and has to place it with an owner;
// the tests put it straight into a message's object field.
template <class W>
W* NewWorkflow() {
    auto* workflow = new W();
    // The cast is unchecked, so the states list of W has to create CStateDefinition items or a
    // class derived from it.
    auto* state = static_cast<CStateDefinition*>(workflow->GetStates()->CreateItem());
    state->m_recordId = 1;
    state->m_Name.Assign("New");
    workflow->GetStates()->AddItem(state);
    // The default is given by record id, not by position, so this 1 has to stay equal to the
    // m_recordId set above.
    workflow->SetDefaultState(1);
    return workflow;
}

class WorkflowConfigMessagesTest : public ::testing::Test {
protected:
    // Runs before each test, so registration has to succeed again when several tests share one
    // process. A fatal failure here keeps the test body from running.
    void SetUp() override { ASSERT_TRUE(RegisterAllMessages()); }
};

TEST_F(WorkflowConfigMessagesTest, EveryMessageComesBackAsItsClassWithTheSameBytes) {
    // Each entry pairs a label with a factory that builds a fresh sample. The labels begin with
    // the message type number, and fields are set to values other than their defaults where a lost
    // or swapped field should show up.
    std::vector<MessageCase> cases = {
        {"203 request", [] { return std::make_unique<CAXRequestLoadEditWorkflow>(); }},
        {"203 response",
         [] {
             auto m = std::make_unique<CAXRequestLoadEditWorkflowResp>();
             m->m_editable = 1;
             m->m_workflow.object = NewWorkflow<CDefectWorkflowEditObj>();
             return m;
         }},
        {"203 response locked",
         [] {
             // This variant carries a lock and no workflow, the reverse of the sample before it,
             // so both optional objects are covered once as present and once as absent.
             auto m = std::make_unique<CAXRequestLoadEditWorkflowResp>();
             m->m_lock.object = new CRecordLock();
             m->m_lock.object->m_userId = 4;
             return m;
         }},
        {"204", [] { return std::make_unique<CAXRequestCancelEditWorkflow>(); }},
        {"205 request",
         [] {
             auto m = std::make_unique<CAXRequestSaveEditWorkflow>();
             m->m_workflow.object = NewWorkflow<CDefectWorkflowEditObj>();
             return m;
         }},
        {"205 response",
         [] {
             auto m = std::make_unique<CAXRequestSaveEditWorkflowResp>();
             // The save request carries the edit class, but its response carries the plain
             // CDefectWorkflow, so the two directions need different template arguments.
             m->m_workflow.object = NewWorkflow<CDefectWorkflow>();
             return m;
         }},
        {"206", [] { return std::make_unique<CAXRequestUpdateEditWorkflow>(); }},
        {"207 request", [] { return std::make_unique<CAXRequestDefectWorkflowDefinition>(); }},
        {"207 response",
         [] {
             auto m = std::make_unique<CAXRequestDefectWorkflowDefinitionResp>();
             m->m_workflow.object = NewWorkflow<CDefectWorkflow>();
             return m;
         }},
        {"221", [] { return std::make_unique<CAXReqBeginConfigWorkflow>(); }},
        {"222",
         [] {
             auto m = std::make_unique<CAXReqEndConfigWorkflow>();
             m->m_selection = 3;
             m->m_selectionSet = 1;
             m->m_save = 1;
             return m;
         }},
        {"223 request",
         [] {
             auto m = std::make_unique<CAXReqDispConfigWorkflowDlg>();
             m->m_basePage = 2;
             m->m_switchPage = 1;
             return m;
         }},
        {"223 response",
         [] {
             auto m = std::make_unique<CAXReqDispConfigWorkflowDlgResp>();
             m->m_mode = kAXWorkflowEditing;
             m->m_items.InsertAt(-1, 1, "New");
             m->m_multiRule = 2;
             return m;
         }},
        {"224 response",
         [] {
             auto m = std::make_unique<CAXReqConfigWorkflowWarningResp>();
             m->m_warning.Assign("By changing this event to informational ...");
             return m;
         }},
        {"225 request", [] { return std::make_unique<CAXReqEvaluateWorkflowEditObj>(); }},
        {"225 response",
         [] {
             auto m = std::make_unique<CAXReqEvaluateWorkflowEditObjResp>();
             m->m_result = 1;
             m->m_resultText.Assign("orphans");
             return m;
         }},
        {"226",
         [] {
             auto m = std::make_unique<CAXReqCfgWfTabPageAction>();
             m->m_page = 1;
             m->m_action = 3;
             m->m_itemId = 5;
             return m;
         }},
        {"227 response",
         [] {
             auto m = std::make_unique<CAXReqGetStateDefinitionEditObjResp>();
             m->m_state.object = new CDefectStateDefinitionEditObj();
             m->m_state.object->m_Name.Assign("Verified");
             return m;
         }},
        {"228",
         [] {
             auto m = std::make_unique<CAXReqAddCommitEditStateDefinition>();
             m->m_name.Assign("Verified");
             m->m_position = 3;
             return m;
         }},
        {"229", [] { return std::make_unique<CAXReqEditStateTransition>(); }},
        {"230 response",
         [] {
             auto m = std::make_unique<CAXReqDispStateTransitionDlgResp>();
             m->m_stateName.Assign("Open");
             m->m_eventsToAllow.InsertAt(-1, 7, "Fix");
             m->m_stateId = 2;
             return m;
         }},
        {"231 response",
         [] {
             auto m = std::make_unique<CAXReqDispWorkflowAssignRulesDlgResp>();
             m->m_stateId = 2;
             m->m_rules.InsertAt(-1, 4, "Smith");
             return m;
         }},
        {"232", [] { return std::make_unique<CAXReqEditWorkflowAssignRules>(); }},
        {"233",
         [] {
             auto m = std::make_unique<CAXReqUpdateEventDefinitionEdit>();
             m->m_eventId = 7;
             m->m_values.InsertAt(-1, 1, "Fixed");
             return m;
         }},
        {"234",
         [] {
             auto m = std::make_unique<CAXReqEventDefinitionEditAction>();
             m->m_eventId = 7;
             m->m_action = 3;
             m->m_confirm = 1;
             return m;
         }},
        {"235 response",
         [] {
             auto m = std::make_unique<CAXReqDispEventDefinitionDlgResp>();
             m->m_eventId = 7;
             m->m_Name.Assign("Fix");
             m->m_TrackTime = 1;
             m->m_resultingStates.AppendValue(3);
             m->m_iconChoice.InsertAt(-1, 1, "<not set>");
             m->m_newEvent = 1;
             return m;
         }},
        {"236",
         [] {
             auto m = std::make_unique<CAXReqUploadEventDefWinIconFile>();
             m->SetFileName("fix.ico");
             m->m_eventId = 7;
             return m;
         }},
        {"237 response",
         [] {
             auto m = std::make_unique<CAXReqDispEventDefFieldEditDlgResp>();
             m->m_part = 2;
             m->m_text2.Assign("Resolution");
             return m;
         }},
        {"238",
         [] {
             auto m = std::make_unique<CAXReqEventDefFieldEditAction>();
             m->m_text1.Assign("a");
             return m;
         }},
    };
    ax::testing::ExpectEveryCaseRoundTrips(cases);
}

// Each dialogue response answers the requests that may lead to its dialogue,
// by sequence number, whatever its own type id.
TEST_F(WorkflowConfigMessagesTest, DialogueResponsesMatchTheirRequests) {
    // One row of the matching table: a response type, a request type, and whether the first may
    // answer the second once their sequence numbers agree.
    struct Case {
        uint16_t responseType;
        uint16_t requestType;
        bool matches;
    };
    // A response can have several partners: 230 answers 226 and 229 but not 222. Sharing the type
    // id is not enough, as 224 to 224 is false, and 235 also answers 164, which lies outside the
    // workflow range.
    const Case cases[] = {
        {230, 226, true}, {230, 229, true},  {230, 222, false}, {224, 221, true},
        {224, 234, true}, {224, 224, false}, {225, 222, true},  {225, 226, false},
        {223, 232, true}, {223, 233, false}, {227, 226, true},  {231, 232, true},
        {235, 164, true}, {235, 236, true},  {237, 234, true},  {237, 233, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.responseType) + " to " + std::to_string(c.requestType));
        // Only the type number and the response flag are given, so the registered factory chooses
        // the class, and an empty body has to be readable. A null result also makes the cast below
        // null and is caught by the assertion.
        auto response = FromFieldBytes(c.responseType, CAXRequest::kFlagResponse, {});
        auto* dialogue = dynamic_cast<CAXReqWebConfigWorkflowRespBase*>(response.get());
        ASSERT_NE(dialogue, nullptr);
        // One request class stands in for every request type by overriding its type id. The match
        // therefore has to rest on the header values, not on the C++ class of the request.
        CAXReqCfgWfTabPageAction request;
        request.SetType(c.requestType);
        request.SetSequence(55);
        request.SetSessionId(9);
        request.AddFlags(CAXRequest::kFlagCompressAllowed);
        // Has to follow the setters above, since it takes over the sequence, session and flags as
        // they are now. The response's own type must survive the copy, which the next check
        // confirms.
        dialogue->CopyHeaderFrom(request);
        EXPECT_EQ(dialogue->GetType(), c.responseType);
        EXPECT_EQ(dialogue->GetSessionId(), 9);
        EXPECT_TRUE(dialogue->HasFlags(CAXRequest::kFlagCompressAllowed));
        EXPECT_EQ(dialogue->IsResponseTo(request), c.matches);
        // The response still holds sequence 55, so moving the request to 56 must break the match
        // even for pairs that are allowed by type.
        request.SetSequence(56);
        EXPECT_FALSE(dialogue->IsResponseTo(request));
    }
    // Type 230 may answer 226 and the header is copied, so this pair would match by type and
    // sequence. Status 12 alone turns the answer into no match.
    CAXReqDispStateTransitionDlgResp failed;
    CAXReqCfgWfTabPageAction request;
    failed.CopyHeaderFrom(request);
    failed.SetStatus(12);
    EXPECT_FALSE(failed.IsResponseTo(request));
}

TEST_F(WorkflowConfigMessagesTest, FieldsAndPresetsOnTheWire) {
    CAXReqEvaluateWorkflowEditObjResp evaluate;
    evaluate.m_result = 1;
    evaluate.m_resultText.Assign("w");
    // The expected bytes begin with the result itself, which shows that this response puts no
    // general status fields in front of its own.
    std::vector<uint8_t> bare{1};
    AppendText(bare, "w");
    EXPECT_EQ(FieldBytes(evaluate), bare);

    // Nothing is assigned to this request, so the defect kind in the expected bytes has to come
    // from the object's own preset.
    CAXRequestLoadEditWorkflow load;
    std::vector<uint8_t> defect;
    AppendInt(defect, static_cast<uint32_t>(kRecordKindDefect));
    defect.push_back(0);
    EXPECT_EQ(FieldBytes(load), defect);

    // The three leading integers differ from one another, so a swapped order would be noticed.
    // m_multiRule is expected as a short and m_onlyAssigned as a single byte, not as integers.
    CAXReqEditWorkflowAssignRules rules;
    rules.m_stateId = 5;
    rules.m_selectedEntry = 2;
    rules.m_action = 3;
    rules.m_multiRule = 2;
    rules.m_onlyAssigned = 1;
    std::vector<uint8_t> values;
    AppendInt(values, 5);
    AppendInt(values, 2);
    AppendInt(values, 3);
    AppendShort(values, 2);
    values.push_back(1);
    EXPECT_EQ(FieldBytes(rules), values);
}

// Only the defect kind has a workflow class: another kind whose presence byte
// is set cannot be read.
TEST_F(WorkflowConfigMessagesTest, WorkflowOfAnotherKindIsRefused) {
    CAXRequestSaveEditWorkflow save;
    save.m_workflow.object = NewWorkflow<CDefectWorkflowEditObj>();
    std::vector<uint8_t> fields = FieldBytes(save);
    // Reading the untouched bytes first proves they are valid, so the null result further down can
    // only come from the changed kind.
    EXPECT_NE(FromFieldBytes(kAXTypeSaveEditWorkflow, 0, fields), nullptr);
    const int32_t task = AXFourCC("task");
    // The record kind fills the first four bytes. Overwriting just those leaves the presence byte
    // and the workflow data behind it as they were.
    std::memcpy(fields.data(), &task, 4);
    EXPECT_EQ(FromFieldBytes(kAXTypeSaveEditWorkflow, 0, fields), nullptr);

    // Without a workflow another kind reads fine.
    std::vector<uint8_t> none;
    AppendInt(none, static_cast<uint32_t>(task));
    none.push_back(0);
    EXPECT_NE(FromFieldBytes(kAXTypeSaveEditWorkflow, 0, none), nullptr);
}

// The server answers a tab action with the transition dialogue: a response
// of another type id that the client matches to its request.
TEST_F(WorkflowConfigMessagesTest, DialogueStepCrossesAnEncipheredConnection) {
    ax::testing::TestServerOptions options;
    // Plays the server's part: it answers a tab action and returns null for any other request
    // class.
    options.answer = [](CAXRequest& request) -> std::unique_ptr<CAXRequest> {
        auto* action = dynamic_cast<CAXReqCfgWfTabPageAction*>(&request);
        if (action == nullptr) return nullptr;
        auto response = std::make_unique<CAXReqDispStateTransitionDlgResp>();
        // Without the copied header the response would not carry the request's sequence number,
        // and the IsResponseTo check on the client side would fail.
        response->CopyHeaderFrom(request);
        // Echoing the item id lets the test see that the value 12 travelled to the server and back
        // again.
        response->m_stateId = action->m_itemId;
        response->m_stateName.Assign("Open");
        response->m_eventsToAllow.InsertAt(-1, 7, "Fix");
        return response;
    };
    ax::testing::TestServer server(options);
    // The port is read only after a successful start, because the client needs a listening server
    // to connect to.
    ASSERT_TRUE(server.Start());
    ax::testing::EncipheredClient client(server.Port());
    ASSERT_TRUE(client.connected);
    CAXReqCfgWfTabPageAction action;
    action.m_page = 2;
    action.m_itemId = 12;
    auto answer = client.Exchange(action);
    auto* dialogue = dynamic_cast<CAXReqDispStateTransitionDlgResp*>(answer.get());
    ASSERT_NE(dialogue, nullptr);
    EXPECT_TRUE(dialogue->IsResponseTo(action));
    EXPECT_EQ(dialogue->m_stateId, 12);
    EXPECT_EQ(dialogue->m_eventsToAllow.GetCount(), 1);
}

}  // namespace
