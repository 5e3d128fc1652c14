// The global command handler's rules: every command of its table enabled
// exactly when the logged-on user's rights (and the project's state) allow
// it, over two users of different groups, before log-on, and the few rules
// that depend on more than rights.
#include "client/shell/app/command_handler.h"

#include <map>

#include <gtest/gtest.h>

#include "client/shell/document/client_test_fixture.h"
#include "client/shell/document/db_doc.h"
#include "client/shell/document/document_dialogs.h"
#include "client/shell/framework/command_ids.h"
#include "client/shell/framework/window_installation.h"
#include "client/shell/services/ansi_text.h"
#include "foundation/values/ax_array.h"
#include "messages/ax_logon_messages.h"
#include "model/display_settings.h"
#include "model/field_security.h"
#include "model/lookup.h"
#include "model/project_options.h"
#include "model/session_rights.h"

namespace {

using namespace ax::client;

// Each test drives one handler and at most one document. LogOn builds a log-on reply by hand and
// opens the document with it, so the rules read rights that have gone through the document's own
// log-on path. Enabled asks for a command's state through a CCmdUI and runs nothing; a test that
// passes a null ui runs the command and then looks at what services_ recorded.
class CommandHandlerTest : public ax::testing::ClientTest {
protected:
    // The handler holds a plain pointer to the document, so it is detached before the document is
    // destroyed, and both steps come before the base fixture is torn down.
    void TearDown() override {
        handler_.SetDocument(nullptr);
        document_.reset();
        ClientTest::TearDown();
    }
    // A document whose user holds exactly the granted rights (all with an
    // empty list); a project that mails.
    void LogOn(const std::vector<int32_t>& granted, bool allRights = false,
               CFieldSecurityList* fieldSecurity = nullptr) {
        // A test may log on several times, so the handler lets go of the previous document before
        // that document is freed.
        handler_.SetDocument(nullptr);
        // Assigning the new document alone would construct it while the old one still lived;
        // resetting first means the two never overlap.
        document_.reset();
        document_ = std::make_unique<CDBDoc>();
        CAXRequestLogonResp logon;
        logon.m_value = 7;
        auto* lookup = new CAXLookup();
        // Set together with m_sendMail below; this is the project state under which kTable expects
        // kCmdSendMail enabled for both users.
        lookup->m_smtpConfigured = 1;
        logon.m_payload.lookup.object = lookup;
        logon.m_payload.displaySettings.object = new CUserDisplaySettings();
        auto* options = new CAXDbOptions();
        options->m_sendMail = 1;
        logon.m_payload.options.object = options;
        auto* denied = new CAdvDynamicArray();
        // The reply carries the rights the user lacks, so the granted list is turned round: for
        // {1, 2, 22, 110} every other number up to kRightCount is appended. With allRights the
        // loop ends before its first pass, nothing is denied and granted is not looked at. An
        // empty list without allRights therefore denies everything.
        for (int32_t right = 1; right <= CSecurity::kRightCount && !allRights; ++right)
            if (std::find(granted.begin(), granted.end(), right) == granted.end()) denied->AppendValue(right);
        logon.m_payload.deniedRights.object = denied;
        logon.m_payload.fieldSecurity.object = fieldSecurity;
        document_->OpenDocument(1, &logon, nullptr);
        handler_.SetDocument(document_.get());
        // DocumentOpen needs both pointers, so a handler given the document without its rights
        // would still count as not logged on.
        handler_.SetRights(document_->GetSecurity());
    }
    // OnCmdMsg returns false for an id outside the handler's table. Expecting true here makes such
    // an id fail as unknown instead of passing for a disabled command.
    bool Enabled(int id) {
        CCmdUI ui(id);
        EXPECT_TRUE(handler_.OnCmdMsg(id, &ui)) << id;
        return ui.IsEnabled();
    }

    CAmbrixCommandHandler handler_;
    std::unique_ptr<CDBDoc> document_;
};

// (command, enabled for the reporters' group, enabled for the administrators).
struct Row {
    int id;
    bool reporter;
    bool administrator;
};
// Both the rights test and the before-log-on test walk these rows, so a command without a row is
// covered by neither. Three rows are false for both users: kCmdAssignNumbers, kCmdRenumber and
// kCmdRefresh stay disabled here even when no right is denied. A Button id expects the same as the
// command it is named after.
const Row kTable[] = {
    {kCmdSetPassword, true, true},        {kCmdXmlImport, false, true},
    {kCmdTextImport, false, true},        {kCmdLoadFennickFiles, true, true},
    {kCmdPerformServerImport, true, true}, {kCmdXmlExport, false, true},
    {kCmdTextExport, false, true},        {kCmdAdvancedFind, true, true},
    {kCmdAdvancedFindButton, true, true}, {kCmdFind, true, true},
    {kCmdFindButton, true, true},         {kCmdGoToNumber, true, true},
    {kCmdDatabaseOptions, false, true},   {kCmdLocalOptions, true, true},
    {kCmdUserOptions, true, true},        {kCmdNewTask, false, true},
    {kCmdNewDefect, true, true},          {kCmdNewCustomer, false, true},
    {kCmdNewUser, false, true},           {kCmdNewUserGroup, false, true},
    {kCmdNewTestConfig, false, true},     {kCmdNewFilter, false, true},
    {kCmdNewDetailReport, true, true},    {kCmdNewListReport, true, true},
    {kCmdNewDistributionReport, true, true}, {kCmdNewTrendReport, true, true},
    {kCmdAssignNumbers, false, false},    {kCmdRenumber, false, false},
    {kCmdShowLoggedInUsers, false, true}, {kCmdRefresh, false, false},
    {kCmdReleaseNotes, false, true},      {kCmdDefectList, true, true},
    {kCmdDefectListButton, true, true},   {kCmdCustomerList, false, true},
    {kCmdCustomerListButton, false, true}, {kCmdUserList, false, true},
    {kCmdUserListButton, false, true},    {kCmdUserGroupList, false, true},
    {kCmdUserGroupListButton, false, true}, {kCmdTestConfigList, false, true},
    {kCmdTestConfigListButton, false, true}, {kCmdFilterList, false, true},
    {kCmdFilterListButton, false, true},  {kCmdReportList, true, true},
    {kCmdReportListButton, true, true},   {kCmdTaskList, false, true},
    {kCmdTaskListButton, false, true},    {kCmdTypeNames, false, true},
    {kCmdPriorityNames, false, true},     {kCmdSeverityNames, false, true},
    {kCmdProductNames, false, true},      {kCmdComponentNames, false, true},
    {kCmdDispositionNames, false, true},  {kCmdReproducibilityNames, false, true},
    {kCmdVersionNames, false, true},      {kCmdFieldRelationships, false, true},
    {kCmdCustomFields, false, true},      {kCmdRequiredFields, false, true},
    {kCmdRenameFieldLabels, false, true}, {kCmdWorkflowRules, false, true},
    {kCmdAutoAssignRules, false, true},   {kCmdNotificationRules, false, true},
    {kCmdEmailTemplates, false, true},    {kCmdSccIntegration, false, true},
    {kCmdDeleteHistory, false, true},     {kCmdCustomizeFennick, true, true},
    {kCmdCustomizePalmFennick, true, true}, {kCmdSendMail, true, true},
    {kCmdProjectInfo, true, true},        {kCmdCloseAll, true, true},
};

// The same rows run under both users. A (false, true) row shows that the rule really reads a
// right, which a (true, true) row cannot show by itself.
TEST_F(CommandHandlerTest, EveryCommandFollowsTheRightsOfTheUsersGroup) {
    // Reporters: add and view defects, reports, their own password.
    LogOn({1, 2, 22, 110});
    for (const Row& row : kTable) EXPECT_EQ(Enabled(row.id), row.reporter) << "reporter, command " << row.id;
    LogOn({}, true);
    for (const Row& row : kTable) EXPECT_EQ(Enabled(row.id), row.administrator) << "administrator, command " << row.id;
}

// LogOn is not called, so the handler's document and rights are both null. The rules must cope
// with that, and OnCmdMsg must still recognise every id.
TEST_F(CommandHandlerTest, BeforeLogOnOnlyLocalOptionsIsEnabled) {
    for (const Row& row : kTable) EXPECT_EQ(Enabled(row.id), row.id == kCmdLocalOptions) << row.id;
}

// Granting a single right isolates one alternative of a rule. The reporters in kTable get the
// report list without right 25, so 25 is one way in among others.
TEST_F(CommandHandlerTest, ListsTestTheirLastRightAndFindNeedsOneVisibleField) {
    LogOn({25});
    EXPECT_TRUE(Enabled(kCmdReportList)) << "right 25 alone shows the reports";
    EXPECT_FALSE(Enabled(kCmdFilterList));
    LogOn({21});
    EXPECT_TRUE(Enabled(kCmdFilterList)) << "right 21 alone shows the filters";
    EXPECT_FALSE(Enabled(kCmdReportList));

    LogOn({2});
    EXPECT_TRUE(Enabled(kCmdDefectList)) << "viewing defects is enough for their list";
    EXPECT_FALSE(Enabled(kCmdNewDefect));

    // Right 2 is held in all three cases, so only the hidden fields decide. Hiding 2, 54 and 87
    // leaves Find nothing to search; hiding 2 and 54 leaves 87, and hiding 87 leaves the other
    // two.
    const struct {
        std::vector<int32_t> hidden;
        bool enabled;
    } fields[] = {{{2, 54, 87}, false}, {{2, 54}, true}, {{87}, true}};
    for (const auto& f : fields) {
        auto* security = new CFieldSecurityList();
        for (int32_t field : f.hidden) security->SetFieldSecurity(field, kFieldSecurityEdit, kFieldHidden);
        LogOn({2}, false, security);
        EXPECT_EQ(Enabled(kCmdFind), f.enabled) << f.hidden.size();
        EXPECT_EQ(Enabled(kCmdFindButton), f.enabled);
    }
}

// Asking for a command's state also fills in its menu text: the placeholder becomes the project's
// plural term, while the & of the shortcut stays.
TEST_F(CommandHandlerTest, MenuTextsGetTheProjectsTerms) {
    LogOn({}, true);
    CCmdUI ui(kCmdFind);
    ui.SetMenuTemplate(QStringLiteral("&Find %DFUP_L%"));
    ASSERT_TRUE(handler_.OnCmdMsg(kCmdFind, &ui));
    ASSERT_TRUE(ui.GetText().has_value());
    EXPECT_EQ(ui.GetText()->toStdString(), "&Find Defects");
}

TEST_F(CommandHandlerTest, ACommandWhoseDialogIsNotBuiltSaysSoAndARegisteredOneRuns) {
    LogOn({}, true);
    EXPECT_TRUE(handler_.OnCmdMsg(kCmdLocalOptions, nullptr));
    EXPECT_EQ(services_->Texts(), (std::vector<std::string>{"This command is not part of this build of Ambrix Pro."}));
    // Declared outside the block because the registered action refers to it and must not outlive
    // it.
    int runs = 0;
    {
        // The action lasts as long as this object, so the inner block sets the span in which the
        // command has something to run.
        WindowInstallation windows;
        windows.CommandAction(kCmdEmailTemplates, [&runs](CDBDoc* document) {
            EXPECT_NE(document, nullptr);
            ++runs;
        });
        EXPECT_TRUE(handler_.OnCmdMsg(kCmdEmailTemplates, nullptr));
    }
    EXPECT_EQ(runs, 1);
    // Still the one box from kCmdLocalOptions: a registered action replaces the message and does
    // not add to it.
    EXPECT_EQ(services_->boxes.size(), 1u);
    // The installation's end takes the action back.
    EXPECT_TRUE(handler_.OnCmdMsg(kCmdEmailTemplates, nullptr));
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(services_->boxes.size(), 2u);
}

TEST_F(CommandHandlerTest, GoToNumberZeroOnlyBeeps) {
    LogOn({}, true);
    // Stands in for the go-to dialog and returns kIdOk with 0, so the beep comes from the number
    // and not from a cancelled dialog.
    struct Dialogs : CDocumentDialogs {
        int RunGoToNumberDialog(CDBDoc&, int32_t* number) override {
            *number = 0;
            return kIdOk;
        }
    } dialogs;
    CDocumentDialogs* before = SetDocumentDialogs(&dialogs);
    EXPECT_TRUE(handler_.OnCmdMsg(kCmdGoToNumber, nullptr));
    SetDocumentDialogs(before);
    EXPECT_EQ(services_->asterisks, 1);
    EXPECT_TRUE(services_->boxes.empty());
}

}  // namespace
