// The commands on the selected defects over the loopback test server: the
// rules that enable them by rights and by the selected rows' flags and
// states, and the reply to the submitters built from the defects the server
// hands out.
#include "client/records/defects/defect_selection_commands.h"
#include "client/records/defects/defect_selection_test_helpers.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/shell/document/document_dialogs.h"
#include "client/shell/framework/command_ids.h"
#include "client/shell/framework/list_window.h"
#include "client/shell/framework/record_list_view.h"
#include "client/shell/framework/window_installation.h"
#include "messages/ax_attachment_messages.h"
#include "messages/ax_defect_messages.h"
#include "messages/ax_record_list_messages.h"
#include "model/defect.h"
#include "model/attachment.h"
#include "model/defect_workflow.h"
#include "model/event.h"
#include "model/reported_by.h"
#include "model/session_rights.h"
#include "model/user.h"
#include "model/workflow.h"
#include "testing/qt/loopback_frame_fixture.h"
#include "testing/qt/test_lookup.h"
#include "testing/temp_folder.h"

namespace {

using namespace ax::client;
using namespace ax::testing;

constexpr int32_t kOpenState = 1;
constexpr int32_t kFixedState = 2;
// The id differs from the event's order, 1, on purpose of the lookups: the command finds the event
// by order, while restrictions and transitions name it by id.
constexpr int32_t kFixEvent = 21;

// Two states; "Fix" is allowed in Open only.
CDefectWorkflow* OpenFixedWorkflow() {
    // CreateLists comes first because the states, transitions and events are added to the lists it
    // makes.
    auto* workflow = new CDefectWorkflow();
    workflow->CreateLists();
    for (int32_t id : {kOpenState, kFixedState}) {
        auto* state = new CDefectStateDefinition();
        state->m_recordId = id;
        state->m_Name.Assign(id == kOpenState ? "Open" : "Fixed");
        workflow->GetStates()->AddItem(state);
        auto* transition = new CTransition();
        transition->m_recordId = id;
        transition->m_StateRecID = id;
        // Each state gets a transition, but the one for Fixed names no event, so Fix is refused
        // for a row that is already fixed.
        if (id == kOpenState) transition->m_EventIDs.AppendValue(kFixEvent);
        workflow->GetTransitions()->AddItem(transition);
    }
    auto* fix = new CDefectEventDefinition();
    fix->m_recordId = kFixEvent;
    // Order 1 ties the event to kCmdFirstEvent.
    fix->m_order = 1;
    fix->m_Name.Assign("Fix");
    fix->m_RsltStates.AppendValue(kFixedState);
    workflow->GetEvents()->AddItem(fix);
    return workflow;
}

// The server's defect of an id: "Crash <id>" reported by Ann (first record,
// a two-line description) and by Cy.
std::unique_ptr<CAXRequest> AnswerDefects(CAXRequest& request) {
    // Answers requests for a single record and gives null for every other type.
    if (request.GetType() != kAXTypeGetItemToTrack) return nullptr;
    auto& ask = static_cast<CAXRequestGetItemToTrack&>(request);
    auto reply = ReplyTo<CAXRequestGetItemToTrackResp>(request);
    auto* defect = new CDefect();
    // The requested id goes into the record, the summary and the description, so a test can tell
    // from the reply text which defect each part came from.
    defect->m_recordId = ask.m_recordId;
    defect->m_summary.Assign(("Crash " + std::to_string(ask.m_recordId)).c_str());
    for (int32_t user : {kTestUserAnn, kTestCustomerCy}) {
        auto* reported = new CReportedByRecord();
        reported->m_foundBy = user;
        // Ann's report is added first and is the one with a description, because BuildReply quotes
        // the first report. The text ends in a line break to exercise the rule that no ">" follows
        // the last one.
        if (user == kTestUserAnn)
            reported->m_description.Assign(("It fails " + std::to_string(ask.m_recordId) + "\r\nevery time\r\n").c_str());
        defect->AddReportedBy(reported, true);
    }
    reply->m_kind = kRecordKindDefect;
    reply->m_record.object = defect;
    return reply;
}

// Opens a document against scripted server answers and hands back its defect list window. The
// helpers inherited from DefectSelectionVerbs then select rows and read command states, while each
// test varies the rows, the denied rights and the restriction list.
class DefectSelectionCommandsTest : public LoopbackFrameTest, public DefectSelectionVerbs {
protected:
    // The defect list of rows (id, flags, state) opened with the rights denied.
    CRecordToTrackBaseWindow* Open(std::vector<Row> rows, std::vector<int32_t> denied = {},
                                   bool restrictionList = true) {
        // The rows are set up before the document and its list window are opened.
        ServeList(kRecordKindDefect, TextList(rows));
        // The server refuses uploads, and says so should an event be entered.
        OpenDocument([](CAXRequest& request) -> std::unique_ptr<CAXRequest> {
            if (request.GetType() == kAXTypeArchiveFile) return RefuseWith(request, "The disk is full.");
            if (request.GetType() == kAXTypeSaveDefectAction) return RefuseWith(request, "An event was entered.");
            return AnswerDefects(request);
        }, [&](CAXRequestLogonResp& logon) {
            // The logon answer already carries a lookup, which is deleted here before its pointer
            // is replaced by the test's own.
            delete logon.m_payload.lookup.object;
            CAXLookup* lookup = MakeTestLookup();
            // Ann can be mailed, Cy cannot (no address).
            CUser* ann = lookup->FindUser(kTestUserAnn);
            ann->SetPrimaryEmailType(1);
            ann->SetPrimaryEmailAddress(CAXString("ann@example.com"));
            logon.m_payload.lookup.object = lookup;
            logon.m_payload.workflow.object = OpenFixedWorkflow();
            // The server lists the rights a user does not have, so an empty vector means that all
            // the rights checked here are granted.
            for (int32_t right : denied) logon.m_payload.deniedRights.object->AppendValue(right);
            // An empty restriction list forbids no event, whereas no list at all forbids every
            // one; the parameter lets a test choose the second.
            if (restrictionList) logon.m_restrictions.object = new CAdvDynamicArray();
        });
        return List(kRecordKindDefect);
    }
};

TEST_F(DefectSelectionCommandsTest, TheRightsAndTheSelectedRowsFlagsDecideWhatMayChange) {
    // 1 numbered, open, assigned to the user; 2 without number; 3 closed; 4 not assigned to the user.
    const std::vector<Row> rows = {{1, "one", 0, kRowAssignedToUser, kOpenState},
                                   {2, "two", 0, kRowAssignedToUser | kRowNoNumber, kOpenState},
                                   {3, "three", 0, kRowAssignedToUser | kRowClosed, kFixedState},
                                   {4, "four", 0, 0, kOpenState}};
    // Each case differs in one reason. Rows 1 and 2 together cannot be assigned numbers because
    // row 1 has one, yet can be renumbered. Row 3 alone can be renumbered while right 39 is held,
    // but Fix is refused from its state. Without right 117, row 4 spoils the selection of 2 and 4,
    // while row 2 alone passes. Denying 62 and 63 stops both numbering commands and leaves Fix
    // enabled.
    const struct {
        std::vector<int32_t> denied;
        std::initializer_list<int32_t> selection;
        bool assign, renumber, fix;
    } cases[] = {
        {{}, {2}, true, true, true},
        {{}, {1, 2}, false, true, true},
        {{39}, {2, 3}, false, false, false},
        {{}, {3}, false, true, false},
        {{117}, {2, 4}, false, false, false},
        {{117}, {2}, true, true, true},
        {{62, 63}, {2}, false, false, true},
    };
    for (const auto& c : cases) {
        CRecordToTrackBaseWindow* list = Open(rows, c.denied);
        ASSERT_NE(list, nullptr);
        Select(list, c.selection);
        EXPECT_EQ(Enabled(list, kCmdAssignNumbers), c.assign);
        EXPECT_EQ(Enabled(list, kCmdRenumber), c.renumber);
        EXPECT_EQ(Enabled(list, kCmdFirstEvent), c.fix);
        // Merge looks at the selection and right 47, which no case denies, so it stays enabled
        // even for one row; MergeSelected itself asks for a second.
        EXPECT_TRUE(Enabled(list, kCmdMergeDefects));
        // Rights arrive with the logon, so each case needs a fresh one. The closing SetUp also
        // leaves a fixture for the framework's own TearDown after the last case.
        TearDown();
        SetUp();
    }
}

TEST_F(DefectSelectionCommandsTest, AnEventCommandNeedsTheEventAllowedAndNotRestricted) {
    // The row, its state and its rights all permit Fix here, so the missing restriction list is
    // the one thing that can disable it.
    CRecordToTrackBaseWindow* list = Open({{1, "one", 0, kRowAssignedToUser, kOpenState}}, {}, false);
    Select(list, {1});
    EXPECT_FALSE(Enabled(list, kCmdFirstEvent)) << "without the denied-events list nothing is allowed";
    TearDown();
    SetUp();
    list = Open({{1, "one", 0, kRowAssignedToUser, kOpenState}});
    Select(list, {1});
    CCmdUI ui(kCmdFirstEvent);
    // Passing a CCmdUI asks for the state and the text without entering the event.
    CDefectSelectionCommands::OnCmdMsg(*list, kCmdFirstEvent, &ui);
    EXPECT_TRUE(ui.IsEnabled());
    EXPECT_EQ(ui.GetText(), QStringLiteral("Fix"));
    document_->GetSecurity()->SetRestrictionList(nullptr);
    CAdvDynamicArray denied;
    // The restriction names the event by its id, 21, not by its place in the menu.
    denied.AppendValue(kFixEvent);
    document_->GetSecurity()->SetRestrictionList(&denied);
    EXPECT_FALSE(Enabled(list, kCmdFirstEvent)) << "the user's group may not enter it";
    // The second command stands for order 2. No event has that order and the list holds one, so
    // the fallback by position finds nothing either.
    EXPECT_FALSE(Enabled(list, kCmdFirstEvent + 1)) << "no second event";
}

TEST_F(DefectSelectionCommandsTest, TheReplyQuotesEachDefectAndNamesEachSubmitterOnce) {
    CRecordToTrackBaseWindow* list = Open({{1, "one"}, {2, "two"}, {3, "three"}});
    CAdvDynamicArray ids, recipients;
    for (int32_t id : {1, 2, 3}) ids.AppendValue(id);
    std::string subject, body;
    // Called directly with several set to true, so the subject gets its ", etc." without a
    // selection in the window.
    CDefectSelectionCommands::BuildReply(*document_, ids, true, recipients, subject, body);
    EXPECT_EQ(subject, "Re: Crash 1, etc.");
    // Each description ends in its own line break and BuildReply adds two more, which makes three
    // in a row after every quote.
    EXPECT_EQ(body, ">It fails 1\r\n>every time\r\n\r\n\r\n>It fails 2\r\n>every time\r\n\r\n\r\n"
                    ">It fails 3\r\n>every time\r\n\r\n\r\n");
    ASSERT_EQ(recipients.GetCount(), 1) << "Ann once; Cy has no address";
    EXPECT_EQ(recipients.GetValueAt(1), kTestUserAnn);

    // Nobody who can be mailed: the warning, then the (here cancelled) mail dialog.
    struct MailDialog : CForwardingDocumentDialogs {
        int runs = 0;
        int RunSendMailDialog(CDBDoc&, CAdvDynamicArray*, std::string*, std::string*) override {
            ++runs;
            return kIdCancel;
        }
    };
    WindowInstallation windows;
    auto dialog = std::make_unique<MailDialog>();
    // The plain pointer is taken before the dialog is moved into the installation, so that its run
    // counter can still be read at the end.
    const MailDialog* mail = dialog.get();
    windows.Dialogs(std::move(dialog));
    CUser* ann = document_->GetLookup()->FindUser(kTestUserAnn);
    // BuildReply looks the user up at the time of the call, so clearing the address now leaves
    // defect 2 without anyone to mail.
    ann->SetPrimaryEmailAddress(CAXString(""));
    Select(list, {2});
    CDefectSelectionCommands::OnCmdMsg(*list, kCmdReplyToSubmitter, nullptr);
    EXPECT_EQ(services_->Texts(),
              (std::vector<std::string>{"The selected defect does not have any submitters that can receive email.  You "
                                        "will have to manually add recipients."}));
    // The dialog still opens once after the warning. Its cancel ends the command before anything
    // is sent.
    EXPECT_EQ(mail->runs, 1);
}

TEST_F(DefectSelectionCommandsTest, NothingSelectedExplainsWhyNothingHappens) {
    CRecordToTrackBaseWindow* list = Open({{1, "one", 0, kRowAssignedToUser, kOpenState}});
    list->GetListView()->DeselectAllRows();
    // The test takes the count of wait cursor pairs as its sign of requests sent, and compares it
    // after the three commands.
    const int sent = host_->waitCursorPairs;
    CDefectSelectionCommands::OnAssignNumbers(*list);
    CDefectSelectionCommands::OnRenumber(*list);
    CDefectSelectionCommands::OnBulkFieldChanges(*list);
    // The third text shows the term filled in: %DFUS_L% has become "Defect".
    EXPECT_EQ(services_->Texts(), (std::vector<std::string>{"Numbering will not occur since zero items were selected",
                                                            "Renumbering will not occur since zero items were selected",
                                                            "You must select at least one Defect to change."}));
    EXPECT_EQ(host_->waitCursorPairs, sent);
}

TEST_F(DefectSelectionCommandsTest, AFileThatCannotBeUploadedIsNamedAndTheEventIsNotEntered) {
    ax::testing::TempFolder folder;
    // The file really exists, so the check for missing files passes without a question and the
    // upload is reached.
    const std::string file = folder.Put("trace.log", "stack\n");
    CRecordToTrackBaseWindow* list = Open({{1, "one", 0, kRowAssignedToUser, kOpenState},
                                           {2, "two", 0, kRowAssignedToUser, kOpenState}});
    Select(list, {1, 2});
    // The runner stands in for a user who attaches one file and presses OK. Its kIdOk is what
    // makes AskForEvent call send.
    CDefectSelectionCommands::SetEventDialogRunner([&](CDBDoc&, CDefectWorkflow*, CDefectEvent* event) {
        event->AddAttachment(new CFileAttachment(CAXString(file.c_str())));
        return kIdOk;
    });
    CDefectSelectionCommands::OnEventCommand(*list, kCmdFirstEvent);
    // The runner is static and refers to this test's local file name, so it is taken out before
    // that name goes away and before another test enters an event.
    CDefectSelectionCommands::SetEventDialogRunner(nullptr);
    // The server's refusal, then the file named; no event reached the server.
    EXPECT_EQ(services_->Texts(),
              (std::vector<std::string>{
                  "Invalid parameters were passed for the transaction.  The disk is full.",
                  "The file \"" + file + "\" could not be uploaded to the server. The event was not entered."}));
}

}  // namespace
