// The document's configuration, find, batch, people and import operations
// against the loopback test server. The server checks what arrives and
// answers an unexpected request with an error whose text says why, so a
// wrong request shows up as a warning the test sees.
#include "client/shell/document/db_doc.h"

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "client/shell/document/client_test_fixture.h"
#include "client/shell/document/document_dialogs.h"
#include "client/shell/document/loopback_test_fixture.h"
#include "foundation/protocol/ax_backend_server.h"
#include "foundation/protocol/ax_connection_messages.h"
#include "messages/ax_all_messages.h"
#include "messages/ax_defect_messages.h"
#include "messages/ax_filter_messages.h"
#include "messages/ax_import_export_messages.h"
#include "messages/ax_logon_messages.h"
#include "messages/ax_people_messages.h"
#include "messages/ax_report_messages.h"
#include "messages/ax_workflow_config_messages.h"
#include "messages/ax_rule_messages.h"
#include "model/defect_filter.h"
#include "model/defect_workflow.h"
#include "model/display_settings.h"
#include "model/filter.h"
#include "model/lookup.h"
#include "model/person.h"
#include "model/record_kinds.h"
#include "model/record_lock.h"
#include "model/report.h"
#include "model/report_data.h"
#include "model/rule_manager.h"
#include "model/user.h"
#include "testing/loopback_server.h"

namespace {

using namespace ax::client;
using Answer = std::function<std::unique_ptr<CAXRequest>(CAXRequest&)>;

// Builds a reply of the type a request expects. The status is set after the header copy, so a
// status of 0 stands whatever the request's header brought along.
template <class R>
std::unique_ptr<R> OkReply(CAXRequest& request) {
    auto reply = std::make_unique<R>();
    reply->CopyHeaderFrom(request);
    reply->SetStatus(0);
    return reply;
}

// Starts from a successful reply and turns it into a failure: status 11 replaces the 0, and the
// error flag is added with an OR so that flags already on the reply stay. The text ends up in
// services_->boxes, which is why many tests check that list to learn whether a request was wrong.
std::unique_ptr<CAXRequest> Refuse(CAXRequest& request, const std::string& why) {
    auto reply = OkReply<CAXRequestResponse>(request);
    reply->SetStatus(11);
    reply->SetFlags(reply->GetFlags() | CAXRequest::kFlagError);
    reply->SetMessageText(why.c_str());
    return reply;
}

// The dialogs of the other subsystems as a test wants them answered.
class ScriptedDialogs : public CDocumentDialogs {
public:
    void ShowLockHolder(CDBDoc&, const CRecordLock& lock) override { lockHolders.push_back(lock.m_userId); }
    int RunRulesDialog(CDBDoc&, int kind, CFilterRulesManager*, const SaveOnOk& save) override {
        // Recorded before the save runs, so a dialog whose save is refused still counts as shown.
        rulesDialogs.push_back(kind);
        // OK saves before the dialog closes; a refused save keeps it open.
        if (rulesAnswer == kIdOk && save && !save()) return kIdCancel;
        return rulesAnswer;
    }
    // Notes whether the current filter was offered, then answers as a user who types "crash" and
    // picks field 1. The number is the dialog's own: the find test expects the request to carry
    // field id 54 for it.
    int RunFindDefectDialog(CDBDoc&, FindDefectChoice* choice) override {
        offered = choice->offerCurrentFilter;
        choice->text = "crash";
        choice->field = 1;
        return kIdOk;
    }
    // Copies the offered list and the preselection before answering, so the test can inspect them
    // afterwards. The answer is a new global user (-1) with an empty login name, the case
    // PromoteUser must turn down.
    int RunPromoteUserDialog(CDBDoc&, PromoteUserChoice* choice) override {
        promoteEntries = choice->globalUsers;
        promoteSelected = choice->selectedIndex;
        choice->chosenGlobalId = -1;
        choice->loginName.clear();
        return kIdOk;
    }
    // Answers with cancel, which makes ChooseReportStyleSheet return false; the text it was given
    // is kept for comparison.
    int RunMissingStyleSheetDialog(CDBDoc&, const std::string& message, int16_t, int32_t, CStyleSheet*) override {
        sheetMessages.push_back(message);
        return kIdCancel;
    }
    bool ShowDefectListFilter(CDBDoc&, int32_t filterId) override {
        shownFilters.push_back(filterId);
        return true;
    }
    void ShowImportXMLMessages(const std::string& text) override { importMessages.push_back(text); }

    std::vector<int32_t> lockHolders;
    std::vector<int> rulesDialogs;
    // Cancel by default, so a test that wants the save path must set kIdOk itself.
    int rulesAnswer = kIdCancel;
    // Starts as true so that a false seen later proves the find dialog ran and was told there is
    // no current filter.
    bool offered = true;
    std::vector<std::pair<std::string, int32_t>> promoteEntries;
    int32_t promoteSelected = -1;
    std::vector<std::string> sheetMessages;
    std::vector<int32_t> shownFilters;
    std::vector<std::string> importMessages;
};

// Each test calls Open with the server's answers, then drives document_ and compares what reached
// dialogs_, services_ and host_. An answer that returns nullptr leaves the request to the server
// as unexpected.
class DBDocOperationsTest : public ax::testing::LoopbackClientTest {
protected:
    void SetUp() override {
        LoopbackClientTest::SetUp();
        // Registration happens here, before Open connects and creates the document.
        RegisterAllMessages();
        // The server reads the defect filters of finds (it forks before any document exists).
        InstallDefectRestrictionFactory();
        // The previous dialogs are kept because the replacement points into this fixture and must
        // not outlive it.
        previous_ = SetDocumentDialogs(&dialogs_);
    }
    void TearDown() override {
        SetDocumentDialogs(previous_);
        // The document was opened on the raw connection pointer, so it has to go before the base
        // class tears its side down.
        document_.reset();
        LoopbackClientTest::TearDown();
    }

    // Connects with the given answers and opens a document from a hand-made logon reply. Its user
    // list holds one user, id 5, Ann Lee with the login "ann", which the promotion test depends
    // on.
    void Open(Answer answer) {
        ConnectLoggedOn(std::move(answer));
        // A fatal assertion inside ConnectLoggedOn only leaves that function, so the failure has
        // to be checked here before the connection is used.
        if (HasFatalFailure()) return;
        CAXRequestLogonResp logon;
        logon.m_value = 7;
        auto* lookup = new CAXLookup();
        auto* users = new CUserList();
        auto* ann = new CUser();
        ann->m_recordId = 5;
        ann->FirstName.Assign("Ann");
        ann->LastName.Assign("Lee");
        ann->LoginName.Assign("ann");
        users->Add(ann);
        lookup->m_users.Set(users, true);
        logon.m_payload.lookup.object = lookup;
        logon.m_payload.displaySettings.object = new CUserDisplaySettings();
        document_ = std::make_unique<CDBDoc>();
        document_->OpenDocument(1, &logon, connection_.get());
        // Opening the document may leave traces in the host. They are dropped so that a test
        // counts only what its own calls cause, such as the exact two wait cursors of the batch
        // test.
        host_->log.clear();
        host_->waitCursorPairs = 0;
    }

    ScriptedDialogs dialogs_;
    CDocumentDialogs* previous_ = nullptr;
    std::unique_ptr<CDBDoc> document_;
};

TEST_F(DBDocOperationsTest, BatchOperationsSendOnlyWhatTheyMustAndShowProgressAboveTen) {
    Open([](CAXRequest& request) -> std::unique_ptr<CAXRequest> {
        // Only the save is answered. A merge request would come back as an error and show up in
        // services_->boxes, which must be empty at the end.
        if (request.GetType() == kAXTypeSaveDefectAction) return OkReply<CAXRequestResponse>(request);
        return nullptr;
    });
    CAdvDynamicArray one;
    one.AppendValue(4);
    // A start value other than -1 shows that the merge really writes its output, even when it
    // turns the call down.
    int32_t remaining = 99;
    // A merge needs more than one defect: a single id gives 255 at once, without a request.
    EXPECT_EQ(document_->MergeDefects(one, &remaining), 255);
    EXPECT_EQ(remaining, -1);
    EXPECT_EQ(host_->waitCursorPairs, 0) << "nothing was sent";

    // The two lists sit on either side of the limit: ten ids must show no progress window, eleven
    // must open and close one.
    CAdvDynamicArray ten, eleven;
    for (int32_t id = 1; id <= 10; ++id) ten.AppendValue(id);
    eleven.AppendAll(ten);
    eleven.AppendValue(11);
    EXPECT_EQ(document_->SaveDefectAction(nullptr, 3, ten), 0);
    EXPECT_TRUE(services_->progress.empty());
    EXPECT_EQ(document_->SaveDefectAction(nullptr, 3, eleven), 0);
    EXPECT_EQ(services_->progress, (std::vector<std::string>{"Processing...", "<close>"}));
    CAdvDynamicArray none;
    // An array that holds only -1 counts as having no ids; the call succeeds without a request.
    none.AppendValue(-1);
    EXPECT_EQ(document_->SaveDefectAction(nullptr, 3, none), 0) << "without ids: nothing sent";
    // One wait cursor for the ten ids and one for the eleven. The merge and the list without ids
    // add none.
    EXPECT_EQ(host_->waitCursorPairs, 2);
    EXPECT_TRUE(services_->boxes.empty());
}

TEST_F(DBDocOperationsTest, TheReportListKeepsTheReportsTheServerAllows) {
    Open([](CAXRequest& request) -> std::unique_ptr<CAXRequest> {
        auto* ask = dynamic_cast<CAXRequestFilterReportListByHiddenFields*>(&request);
        if (ask == nullptr) return nullptr;
        // The ids must all arrive; the answer then leaves out 3, so the caller's array shrinks
        // from 2, 3, 5 to 2, 5.
        if (ask->m_reportIds.object == nullptr || ask->m_reportIds.object->GetCount() != 3)
            return Refuse(request, "three ids expected");
        auto reply = OkReply<CAXRequestFilterReportListByHiddenFieldsResp>(request);
        reply->m_reportIds.object = new CAdvDynamicArray();
        reply->m_reportIds.object->AppendValue(2);
        reply->m_reportIds.object->AppendValue(5);
        return reply;
    });
    CAdvDynamicArray reports;
    for (int32_t id : {2, 3, 5}) reports.AppendValue(id);
    // The array is both input and output: the call replaces its contents with the ids the server
    // returned.
    document_->FilterReportListByHiddenFields(reports);
    ASSERT_EQ(reports.GetCount(), 2);
    // Positions in this array start at 1.
    EXPECT_EQ(reports.GetValueAt(1), 2);
    EXPECT_EQ(reports.GetValueAt(2), 5);
    EXPECT_TRUE(services_->boxes.empty());
}

TEST_F(DBDocOperationsTest, AnXmlImportReportsACleanRunOrTheServersMessages) {
    // The file's name says which flags the request must carry; a clean run
    // has no text. Refused records come with the status of invalid data and
    // the import's messages, which are shown as any others; another failing
    // status is the request's failure.
    Open([](CAXRequest& request) -> std::unique_ptr<CAXRequest> {
        auto* import = dynamic_cast<CAXRequestImportXMLFile*>(&request);
        if (import == nullptr) return nullptr;
        const std::string name = import->GetFileName().GetCString();
        char flags[16];
        // Spells the three flags as they stand in the file names, for example "v1n0a0" for a
        // validation that neither imports numbers nor adds missing items. A mismatch is refused
        // with the flags that did arrive, so the warning shows what went wrong.
        std::snprintf(flags, sizeof flags, "v%dn%da%d", import->m_validateOnly, import->m_importNumbers,
                      import->m_addMissingItems);
        if (name.find(flags) == std::string::npos) return Refuse(request, std::string("flags ") + flags);
        if (name.find("refused") != std::string::npos) {
            // Built without Refuse, so this code adds no error flag: the status alone marks the
            // refused records, and the text must reach the messages window instead of a warning.
            auto reply = OkReply<CAXRequestResponse>(request);
            reply->SetStatus(kXmlImportRefusedStatus);
            reply->SetMessageText("Defect 2 in the XML file was not imported: its Summary is blank.\r\n");
            return reply;
        }
        if (name.find("failed") != std::string::npos) return Refuse(request, "The import failed.");
        auto reply = OkReply<CAXRequestResponse>(request);
        // A successful import may still carry text. It then goes to the messages window and the
        // "completed successfully" box is left out.
        if (name.find("messages") != std::string::npos) reply->SetMessageText("Line 3: unknown element.\r\n");
        return reply;
    });
    // After the path come import numbers, add missing items and validate only. True, true, false
    // therefore has to arrive as v0n1a1, and the next call's false, false, true as v1n0a0.
    document_->ImportXMLFile(Put("clean-v0n1a1.xml", "<x/>").c_str(), true, true, false);
    document_->ImportXMLFile(Put("clean-v1n0a0.xml", "<x/>").c_str(), false, false, true);
    document_->ImportXMLFile(Put("messages-v0n0a1.xml", "<x/>").c_str(), false, true, false);
    // Without a path nothing happens: no box, no message and no progress window, so six calls
    // leave only five pairs of progress steps below.
    document_->ImportXMLFile(nullptr, false, true, false);
    document_->ImportXMLFile(Put("refused-v0n0a1.xml", "<x/>").c_str(), false, true, false);
    document_->ImportXMLFile(Put("failed-v0n0a1.xml", "<x/>").c_str(), false, true, false);
    // The messages go to the import's messages window, the failure to a warning.
    EXPECT_EQ(
        dialogs_.importMessages,
        (std::vector<std::string>{"Line 3: unknown element.\r\n",
                                  "Defect 2 in the XML file was not imported: its Summary is blank.\r\n"}));
    // Two boxes come from the clean runs and one from the failed import. The runs that end in the
    // messages window add none.
    const std::vector<std::string> texts = services_->Texts();
    ASSERT_EQ(texts.size(), 3u) << ::testing::PrintToString(texts);
    EXPECT_EQ(
        std::vector<std::string>(texts.begin(), texts.begin() + 2),
        (std::vector<std::string>{"XML Import completed successfully without any warnings or errors.",
                                  "Validation completed successfully without any warnings or errors."}));
    // Only part of the text is compared, so the warning may put words of its own around the
    // server's.
    EXPECT_NE(texts[2].find("The import failed."), std::string::npos) << texts[2];
    // The progress window opens with the step's text (the transfer's own
    // progress texts may follow) and closes after each.
    std::vector<std::string> steps;
    // Texts with a slash are taken to be the transfer's own and skipped; neither the step texts
    // nor "<close>" contain one.
    for (const std::string& text : services_->progress)
        if (text.find('/') == std::string::npos) steps.push_back(text);
    EXPECT_EQ(steps, (std::vector<std::string>{"<stoppable> Importing XML File...", "<close>",
                                               "<stoppable> Validating XML File...", "<close>",
                                               "<stoppable> Importing XML File...", "<close>",
                                               "<stoppable> Importing XML File...", "<close>",
                                               "<stoppable> Importing XML File...", "<close>"}));
}

TEST_F(DBDocOperationsTest, AFindRestrictsTheChosenFieldAndShowsTheFindFilter) {
    Open([](CAXRequest& request) -> std::unique_ptr<CAXRequest> {
        auto* find = dynamic_cast<CAXRequestAdvancedFindDefects*>(&request);
        if (find == nullptr) return nullptr;
        // Follows the path from the dialog's answer to the request: the filter must have exactly
        // one row, found at position 1, whose restriction looks for "crash" in field 54. Anything
        // else is refused and appears as a box.
        const CFilter* filter = find->m_filter.object;
        if (filter == nullptr || filter->GetRowCount() != 1) return Refuse(request, "one row expected");
        auto* restriction = dynamic_cast<CStringContainsRestriction*>(filter->GetRow(1)->m_restriction);
        if (restriction == nullptr || restriction->m_fieldId != 54 || restriction->m_search.CompareText("crash") != 0)
            return Refuse(request, "a search on field 54 expected");
        return OkReply<CAXRequestResponse>(request);
    });
    document_->FindDefects();
    EXPECT_TRUE(services_->boxes.empty()) << ::testing::PrintToString(services_->Texts());
    EXPECT_FALSE(dialogs_.offered) << "no current filter: only a new one";
    // The find filter is shown under the id -2, and the document keeps the filter for
    // GetFindFilter.
    EXPECT_EQ(dialogs_.shownFilters, (std::vector<int32_t>{-2}));
    ASSERT_NE(document_->GetFindFilter(), nullptr);
}

TEST_F(DBDocOperationsTest, ANewGlobalUserWithoutALoginIsRefusedBeforeAnythingGoes) {
    Open([](CAXRequest& request) -> std::unique_ptr<CAXRequest> {
        // The refusal acts as an alarm: if the document did send a promotion, a box would appear
        // and the last expectation would fail.
        if (request.GetType() == kAXTypePromoteUser) return Refuse(request, "nothing should be promoted");
        if (request.GetType() != kAXTypeDSUserList) return nullptr;
        auto reply = OkReply<CAXRequestDSUserListResp>(request);
        reply->m_users.object = new CNVUserList();
        // One global user for each case. 31 has the project user's name and a free login, 32 has
        // the login "ann" that Open's user already holds, and 33 is a customer while the promotion
        // is for a user.
        const struct {
            int32_t id;
            const char* first;
            const char* last;
            const char* login;
            uint8_t customer;
        } globals[] = {{31, "Ann", "Lee", "alee", 0}, {32, "Bob", "Ray", "ann", 0}, {33, "Cy", "Ott", "cott", 1}};
        for (const auto& g : globals) {
            auto* user = new CNVUser();
            user->m_recordId = g.id;
            user->FirstName.Assign(g.first);
            user->LastName.Assign(g.last);
            user->LoginName.Assign(g.login);
            user->IsCustomer = g.customer;
            reply->m_users.object->Add(user);
        }
        return reply;
    });
    // The scripted dialog picks a new global user but leaves the login blank, so the call ends
    // with 23 before a promotion is sent.
    EXPECT_EQ(document_->PromoteUser(kRecordKindUser, 5), 23);
    // "ann" is taken by the project's user, the customer does not fit.
    ASSERT_EQ(dialogs_.promoteEntries.size(), 2u);
    EXPECT_EQ(dialogs_.promoteEntries[0], (std::pair<std::string, int32_t>{"<New Global User>", -1}));
    EXPECT_EQ(dialogs_.promoteEntries[1].second, 31);
    // The index counts from 0 and includes the "<New Global User>" entry, so 1 means global user
    // 31, Ann Lee like project user 5.
    EXPECT_EQ(dialogs_.promoteSelected, 1) << "the global user of the same name is preselected";
    // Open's user list has no id 404, so this ends with 16 and not with the 23 of the blank login.
    EXPECT_EQ(document_->PromoteUser(kRecordKindUser, 404), 16) << "an unknown user";
    EXPECT_TRUE(services_->boxes.empty()) << ::testing::PrintToString(services_->Texts());
}

TEST_F(DBDocOperationsTest, NotificationRulesShowTheHolderOfTheLockOrLetItGoOnCancel) {
    Open([](CAXRequest& request) -> std::unique_ptr<CAXRequest> {
        if (auto* get = dynamic_cast<CAXReqGetNotifyRulesManagerForEdit*>(&request)) {
            auto reply = OkReply<CAXReqGetNotifyRulesManagerForEditResp>(request);
            // If the lock id or the session is not the expected one, the reply holds neither a
            // lock nor a manager, and the expectations on the dialogs fail.
            if (get->m_lockId == 0 && request.GetSessionId() == 300) {
                // The count has to survive from one request to the next: the first request finds
                // the rules locked by user 12, the second receives the manager to edit.
                static int calls = 0;
                if (calls++ == 0) {
                    reply->m_lock.object = new CRecordLock();
                    reply->m_lock.object->m_userId = 12;
                    reply->m_lock.object->m_recordKind = AXFourCC("ntfy");
                } else {
                    reply->m_manager.object = new CNotifyRulesManager();
                }
            }
            return reply;
        }
        if (auto* end = dynamic_cast<CAXReqEndEditOfNotifyRulesManager*>(&request)) {
            // Cancelling must still tell the server that the edit is over, with no save and no
            // manager attached.
            if (end->m_save != 0 || end->m_manager.object != nullptr) return Refuse(request, "a cancel expected");
            return OkReply<CAXRequestResponse>(request);
        }
        return nullptr;
    });
    // The first attempt meets the lock: the holder is shown and no rules dialog opens.
    document_->ConfigureNotificationRules();
    EXPECT_EQ(dialogs_.lockHolders, (std::vector<int32_t>{12}));
    EXPECT_TRUE(dialogs_.rulesDialogs.empty());
    // The second attempt gets the manager. The dialog opens with kind 2 and answers with its
    // default cancel, so the edit ends without a save.
    document_->ConfigureNotificationRules();
    EXPECT_EQ(dialogs_.rulesDialogs, (std::vector<int>{2}));
    EXPECT_TRUE(services_->boxes.empty()) << ::testing::PrintToString(services_->Texts());
}

// The request layer shows a refusal with the server's text; the save's caller
// must not show it a second time, nor take the refusal for success.
TEST_F(DBDocOperationsTest, ARefusedSaveIsShownOnceWithTheServersText) {
    Open([](CAXRequest& request) -> std::unique_ptr<CAXRequest> {
        if (dynamic_cast<CAXReqGetNotifyRulesManagerForEdit*>(&request) != nullptr) {
            auto reply = OkReply<CAXReqGetNotifyRulesManagerForEditResp>(request);
            reply->m_manager.object = new CNotifyRulesManager();
            return reply;
        }
        // The save is refused; the end of the edit without a save, once the
        // dialog that stayed open is cancelled, is not.
        if (auto* end = dynamic_cast<CAXReqEndEditOfNotifyRulesManager*>(&request); end != nullptr)
            return end->m_save != 0 ? Refuse(request, "The rules name a user who was deleted.")
                                    : OkReply<CAXRequestResponse>(request);
        if (dynamic_cast<CAXRequestSaveAddGlobalUsers*>(&request) != nullptr)
            return Refuse(request, "The global user is already a project user.");
        return nullptr;
    });
    // With OK the scripted dialog calls the save, sees it refused and returns cancel. Two
    // end-of-edit requests follow from one dialog, and only the first may produce a box.
    dialogs_.rulesAnswer = kIdOk;
    document_->ConfigureNotificationRules();
    ASSERT_EQ(services_->boxes.size(), 1u) << ::testing::PrintToString(services_->Texts());
    EXPECT_NE(services_->Texts()[0].find("The rules name a user who was deleted."), std::string::npos);

    // Cleared so that the next count covers the second refusal alone.
    services_->boxes.clear();
    CAdvDynamicArray ids;
    ids.AppendValue(40);
    std::string error;
    EXPECT_FALSE(document_->SaveAddGlobalUsers(ids, &error));
    // The error stays empty because the text has already been shown; a caller that displays a
    // non-empty error would otherwise repeat it.
    EXPECT_EQ(error, "");
    ASSERT_EQ(services_->boxes.size(), 1u) << ::testing::PrintToString(services_->Texts());
    EXPECT_NE(services_->Texts()[0].find("The global user is already a project user."), std::string::npos);
}

TEST_F(DBDocOperationsTest, AWorkflowAnotherAdministratorEditsNamesTheHolderAndIsOfferedForViewing) {
    Open([](CAXRequest& request) -> std::unique_ptr<CAXRequest> {
        if (dynamic_cast<CAXRequestLoadEditWorkflow*>(&request) != nullptr) {
            // The reply carries the workflow together with the other user's lock, so the document
            // can name the holder and still has something to offer for viewing.
            auto reply = OkReply<CAXRequestLoadEditWorkflowResp>(request);
            reply->m_workflow.object = new CDefectWorkflowEditObj();
            reply->m_lock.object = new CRecordLock();
            reply->m_lock.object->m_userId = 12;
            reply->m_lock.object->m_recordKind = AXFourCC("wflw");
            return reply;
        }
        return nullptr;
    });
    document_->ConfigureWorkflow();
    EXPECT_EQ(dialogs_.lockHolders, (std::vector<int32_t>{12}));
    const std::vector<std::string> texts = services_->Texts();
    // The holder goes through the lock dialog, not a box, so the question about viewing is the
    // only box.
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find("Do you want to view the configured workflow?"), std::string::npos) << texts[0];
}

TEST_F(DBDocOperationsTest, AReportsMissingStyleSheetIsExplainedByItsKind) {
    // This test needs nothing from the server, so no request is answered.
    Open([](CAXRequest&) -> std::unique_ptr<CAXRequest> { return nullptr; });
    auto data = std::make_unique<CAXItemDetailReportData>();
    auto* report = new CDetailReport();
    // The report covers defects while its style sheet was made for users. That mismatch is what
    // the first message explains, naming the sheet's kind, "Users", and its file.
    report->m_recordType = kReportRecordDefect;
    report->m_styleSheet.m_name.Assign("UserDetail.xslt");
    report->m_styleSheet.m_reportType = 1;
    report->m_styleSheet.m_dataProvider = kReportRecordUser;
    data->SetReport(report, true);
    EXPECT_FALSE(document_->ChooseReportStyleSheet(data.get()));
    // With the name gone the same report takes the other branch: the message says that no style
    // sheet is specified and no longer mentions a kind.
    report->m_styleSheet.m_name.Empty();
    document_->ChooseReportStyleSheet(data.get());
    EXPECT_EQ(dialogs_.sheetMessages,
              (std::vector<std::string>{"The stylesheet selected is for a detail report based on Users.\nPlease select "
                                        "another stylesheet.\nUserDetail.xslt\n",
                                        "The selected report does not have a specified stylesheet."}));
}

}  // namespace
