// The project's configuration edited through the user session's handlers:
// the rights the server tests, the locks that keep a second administrator
// out and go with the session, the desktop and web workflow editors with
// their refusal texts, custom fields with values, required fields and
// relationships, rules that mail and assign, and the options' passwords.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "messages/ax_config_messages.h"
#include "messages/ax_custom_field_messages.h"
#include "messages/ax_field_name_messages.h"
#include "messages/ax_rule_messages.h"
#include "messages/ax_value_list_messages.h"
#include "messages/ax_workflow_config_messages.h"
#include "model/defect_workflow.h"
#include "model/display_settings.h"
#include "model/email_template.h"
#include "model/field_definition.h"
#include "model/field_item_name.h"
#include "model/person.h"
#include "model/project_options.h"
#include "model/relational_field.h"
#include "model/rule_manager.h"
#include "model/scc_file.h"
#include "server/session/config_session_test_fixture.h"
#include "server/session/web_workflow_edit.h"

namespace {

using namespace ax::server::session::testing;
using ax::server::cache::testing::Str;

constexpr int32_t kDefect = AXFourCC("dfct");
constexpr int32_t kCustomFieldsLock = AXFourCC("cudf");
constexpr uint8_t kYes = 'Y';

class ConfigHandlersTest : public ConfigSessionTest {
protected:
    // The custom pop-up field of defects named so; none when absent.
    const CAXFieldDefinition* CustomField(const char* name) {
        const CAXFieldDefinitionList& all = cache_->GetFieldDefinitions();
        for (int32_t i = 1; i <= all.GetCount(); ++i) {
            const CAXFieldDefinition* field = all.GetDefinition(i);
            if (field->m_EntityType == kDefect && field->m_EntityRID == 0 && field->IsCustomField() &&
                field->m_ShortName.CompareText(name) == 0)
                return field;
        }
        return nullptr;
    }
};

// ---------------------------------------------------------------- rights

struct RightCase {
    const char* what;
    int32_t right;
    std::function<std::unique_ptr<CAXRequest>()> make;
};

template <class R>
std::unique_ptr<CAXRequest> Make() {
    return std::make_unique<R>();
}

TEST_F(ConfigHandlersTest, EveryConfigurationRequestTestsTheRightItsClientCommandNeeds) {
    OpenServer();
    const RightCase cases[] = {
        {"custom fields (desktop)", 29, Make<CAXRequestGetCustomFieldDefinitionEditObjList>},
        {"custom fields save (desktop)",
         29,
         [] {
             auto r = std::make_unique<CAXRequestSaveCustomFieldDefinitionEditObjList>();
             r->m_definitions.object = new CAXFieldDefinitionListEditObj();
             return r;
         }},
        {"custom fields (web)",
         29,
         [] {
             auto r = std::make_unique<CAXRequestLoadEditCustomFields>();
             r->m_kind = kDefect;
             return r;
         }},
        {"required fields", 119, Make<CAXRequestGetFieldDefListForReqFldsDefValsEdit>},
        {"required fields save",
         119,
         [] {
             auto r = std::make_unique<CAXRequestSaveReqFldsDefValsEdit>();
             r->m_definitions.object = new CAXFieldDefinitionListEditObj();
             return r;
         }},
        {"field defaults (web)", 119, Make<CAXRequestSaveEditFieldDefaultList>},
        {"value list save",
         29,
         [] {
             auto r = std::make_unique<CAXRequestSaveFieldItemNameEditObjList>();
             r->m_valueList.list.object = new CFieldItemNameEditObjList(AXFourCC("prio"), 0);
             return r;
         }},
        {"versions (web)",
         93,
         [] {
             auto r = std::make_unique<CAXRequestLoadEditPopupList>();
             r->m_listCode = AXFourCC("vrsn");
             return r;
         }},
        {"relationships", 105, Make<CAXRequestGetFieldRelationships>},
        {"relationships save (web)", 105, Make<CAXRequestSaveEditFieldRelationships>},
        {"labels", 118, Make<CAXRequestGetFieldDisplayNameList>},
        {"options", 28, Make<CAXRequestGetAXDbOptions>},
        {"options save",
         28,
         [] {
             auto r = std::make_unique<CAXRequestSaveAXDbOptions>();
             r->m_options.object = new CAXDbOptions();
             return r;
         }},
        {"options (web update)", 28, Make<CAXRequestUpdateEditAXDbOptions>},
        {"source control", 102, Make<CAXRequestGetSCCIConfigurationData>},
        {"templates", 120, Make<CAXRequestGetEmailTemplateList>},
        {"templates (web)", 120, Make<CAXRequestLoadEditEmailTemplates>},
        {"workflow", 125, Make<CAXRequestLoadEditWorkflow>},
        {"workflow (web)", 125, Make<CAXReqBeginConfigWorkflow>},
        {"notification rules", 126, Make<CAXReqGetNotifyRulesManagerForEdit>},
        {"auto-assignment rules", 123, Make<CAXReqEditAutoAssignRulesManager>},
    };
    for (const RightCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Source control is offered with either of two rights.
        CAXUserSession& session =
            c.right == 102 ? Session(kAdmin, false, {102, 103}) : Session(kAdmin, false, {c.right});
        std::unique_ptr<CAXRequest> request = c.make();
        // The status as the handler set it: a few answers carry none on the wire.
        std::unique_ptr<CAXRequestResponse> answer = session.HandleRequest(*request);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->GetStatus(), CAXUserSession::kStatusInsufficientRights);
        EXPECT_EQ(session.GetEditCode(), 0) << "nothing is left open";
        End(session);
    }
    for (int32_t code : {AXFourCC("cudf"), AXFourCC("fldd"), AXFourCC("fldr"), AXFourCC("fldn"), AXFourCC("dbop"),
                         AXFourCC("etmp"), AXFourCC("wflw"), AXFourCC("scpp")})
        EXPECT_TRUE(cache_->IsRecordUnlocked(1, code)) << "no lock was taken";
}

// ---------------------------------------------------------------- locks

TEST_F(ConfigHandlersTest, ASecondAdministratorIsRefusedWithTheHolderAndGetsInOnceTheFirstSessionEnds) {
    const int32_t bea = AddUser("Bea", "Stone", "bea@example.org");
    OpenServer();
    CAXUserSession& first = Session(kAdmin);
    CAXUserSession& second = Session(bea);

    CAXRequestGetCustomFieldDefinitionEditObjList load;
    auto mine = Ask<CAXRequestGetCustomFieldDefinitionEditObjListResp>(first, load);
    ASSERT_TRUE(mine && mine->GetStatus() == 0);
    ASSERT_NE(mine->m_definitions.object, nullptr);
    EXPECT_EQ(mine->m_onlySession, 0) << "two sessions: nobody takes the whole project";

    auto refused = Ask<CAXRequestGetCustomFieldDefinitionEditObjListResp>(second, load);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->m_definitions.object, nullptr);
    ASSERT_NE(refused->m_lock.object, nullptr);
    EXPECT_EQ(refused->m_lock.object->m_userId, kAdmin);

    CAXRequestLoadEditCustomFields web;
    web.m_kind = kDefect;
    auto page = Ask<CAXResponseLoadEditCustomFields>(second, web);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->GetStatus(), CAXUserSession::kStatusRecordLocked);
    EXPECT_EQ(page->m_locked, kYes);
    EXPECT_EQ(Str(page->m_lockHolder), cache_->GetUserNameById(kAdmin));
    EXPECT_FALSE(Str(page->m_lockHolder).empty());

    End(first);
    auto after = Ask<CAXRequestGetCustomFieldDefinitionEditObjListResp>(second, load);
    ASSERT_TRUE(after);
    EXPECT_NE(after->m_definitions.object, nullptr) << "the ended session's lock went with it";
    EXPECT_EQ(after->m_onlySession, 1) << "alone now, the session takes the whole project";
    EXPECT_EQ(cache_->GetDatabaseLockSession(), second.GetSessionId());
}

// ---------------------------------------------------------------- workflow: desktop

TEST_F(ConfigHandlersTest, ADesktopWorkflowEditIsSavedAndSeenByTheNextSession) {
    OpenServer();
    CAXUserSession& editor = Session(kAdmin);
    CAXRequestLoadEditWorkflow load;
    load.m_recordKind = kDefect;
    auto loaded = Ask<CAXRequestLoadEditWorkflowResp>(editor, load);
    ASSERT_TRUE(loaded && loaded->GetStatus() == 0 && loaded->m_workflow.object);
    EXPECT_EQ(loaded->m_editable, 1) << "the project's only session may change the workflow";

    // The client's dialogs: a new state, a new event leading to it, allowed
    // in the default state, and the new state's assignment rule.
    CDefectWorkflowEditObj& edit = *loaded->m_workflow.object;
    auto* state = static_cast<CStateDefinitionEditObj*>(edit.GetEditStates()->CreateItem());
    state->m_Name = "Approved";
    CAXString why;
    ASSERT_TRUE(edit.AddState(state, &why)) << Str(why);
    state->m_OnlyAssign = 1;
    state->m_MultiRule = 2;
    auto* event = static_cast<CEventDefinitionEditObj*>(edit.GetEditEvents()->CreateItem());
    event->SetName(CAXString("Approve"));
    event->CreateFields();
    event->m_AssignEff = 3;
    event->m_RsltStates.AppendValue(state->GetRecordId());
    ASSERT_TRUE(edit.AddEvent(event, &why)) << Str(why);
    CAdvDynamicArray allowed;
    allowed.AppendValue(event->GetRecordId());
    ASSERT_TRUE(edit.AllowEvents(edit.GetDefaultStateId(), allowed));
    const int32_t defaultState = edit.GetDefaultStateId();

    CAXRequestSaveEditWorkflow save;
    save.m_recordKind = kDefect;
    save.m_workflow.object = loaded->m_workflow.TakeOver();
    auto saved = Ask<CAXRequestSaveEditWorkflowResp>(editor, save);
    ASSERT_TRUE(saved);
    ASSERT_EQ(saved->GetStatus(), 0) << Text(*saved);
    ASSERT_NE(saved->m_workflow.object, nullptr) << "the answer carries the stored workflow";
    EXPECT_TRUE(cache_->IsRecordUnlocked(1, AXFourCC("wflw")));
    EXPECT_EQ(cache_->GetDatabaseLockSession(), 0) << "the save gives the whole project back";

    CAXUserSession& next = Session(kAdmin, true);
    CAXRequestDefectWorkflowDefinition fetch;
    auto current = Ask<CAXRequestDefectWorkflowDefinitionResp>(next, fetch);
    ASSERT_TRUE(current && current->m_workflow.object);
    const CDefectWorkflow& workflow = *current->m_workflow.object;
    int32_t approved = 0;
    int32_t approve = 0;
    for (int32_t i = 1; i <= workflow.GetStates()->GetCount(); ++i)
        if (workflow.GetStates()->GetState(i)->m_Name.CompareText("Approved") == 0)
            approved = workflow.GetStates()->GetState(i)->m_recordId;
    for (int32_t i = 1; i <= workflow.GetEvents()->GetCount(); ++i)
        if (workflow.GetEvents()->GetEvent(i)->m_Name.CompareText("Approve") == 0)
            approve = workflow.GetEvents()->GetEvent(i)->m_recordId;
    ASSERT_GT(approved, 0);
    ASSERT_GT(approve, 0);
    EXPECT_TRUE(workflow.IsEventAllowed(approve, defaultState, true));
    EXPECT_EQ(workflow.FindState(approved)->m_MultiRule, 2);
}

TEST_F(ConfigHandlersTest, ADesktopLoadBesideAnotherSessionIsViewOnlyAndItsSaveIsRefused) {
    OpenServer();
    CAXUserSession& editor = Session(kAdmin);
    Session(kAdmin, true);
    CAXRequestLoadEditWorkflow load;
    load.m_recordKind = kDefect;
    auto loaded = Ask<CAXRequestLoadEditWorkflowResp>(editor, load);
    ASSERT_TRUE(loaded && loaded->m_workflow.object);
    EXPECT_EQ(loaded->m_editable, 0);
    EXPECT_TRUE(cache_->IsRecordUnlocked(1, AXFourCC("wflw"))) << "no lock is left behind";
    CAXRequestSaveEditWorkflow save;
    save.m_recordKind = kDefect;
    save.m_workflow.object = loaded->m_workflow.TakeOver();
    EXPECT_EQ(Status(editor, save), CAXUserSession::kStatusInsufficientRights);
}

// ---------------------------------------------------------------- workflow: web pages

class WebWorkflowTest : public ConfigHandlersTest {
protected:
    CAXUserSession& Begin() {
        CAXUserSession& web = Session(kAdmin, true);
        CAXReqBeginConfigWorkflow begin;
        auto dialog = Ask<CAXReqDispConfigWorkflowDlgResp>(web, begin);
        EXPECT_TRUE(dialog && dialog->GetStatus() == 0);
        if (dialog) EXPECT_EQ(dialog->m_mode, CWebDefectWorkflowEditObj::kModeEditable);
        return web;
    }
    std::unique_ptr<CAXRequestResponse> TabAction(CAXUserSession& web, int32_t tab, int32_t action, int32_t item) {
        CAXReqCfgWfTabPageAction request;
        request.m_page = tab;
        request.m_action = action;
        request.m_itemId = item;
        return Ask(web, request);
    }
};

TEST_F(WebWorkflowTest, RefusalsAnswerTheirStatusesAndTexts) {
    OpenServer();
    CAXUserSession& web = Begin();
    const int32_t open = cache_->GetWorkflow().GetDefaultStateId();
    auto deleted = TabAction(web, 0, 2, open);
    ASSERT_TRUE(deleted);
    EXPECT_EQ(deleted->GetStatus(), CAXUserSession::kStatusInsufficientRights);
    EXPECT_EQ(Text(*deleted).rfind("The state cannot be deleted for the following reason(s):<br>", 0), 0u)
        << Text(*deleted);

    const CTransition* entry = cache_->GetWorkflow().GetTransition(open);
    ASSERT_TRUE(entry && entry->m_EventIDs.GetCount() > 0);
    const int32_t allowed = entry->m_EventIDs.GetValueAt(1);
    auto deactivated = TabAction(web, 1, 3, allowed);
    ASSERT_TRUE(deactivated);
    EXPECT_EQ(deactivated->GetStatus(), CAXUserSession::kStatusInsufficientRights);
    EXPECT_EQ(Text(*deactivated).rfind("The event cannot be deactivated for the following reason(s):<br>", 0), 0u)
        << Text(*deactivated);

    auto rules = TabAction(web, 3, 1, open);
    ASSERT_TRUE(rules && rules->GetType() == kAXTypeDispWorkflowAssignRulesDlg);
    CAXReqEditWorkflowAssignRules ok;
    ok.m_stateId = open;
    ok.m_action = 2;
    ok.m_onlyAssigned = 0;
    ok.m_multiRule = 2;
    auto refused = Ask(web, ok);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->GetStatus(), 11);
    EXPECT_EQ(Text(*refused),
              "If only assigned users are allowed to enter an event when the %DFLS_L% is in this state is not "
              "selected, then the only valid multi-user assignment rule option is to use the state entered by the "
              "first user to respond.");
    ok.m_multiRule = 1;
    EXPECT_EQ(Status(web, ok), 0);

    CAXReqEditStateTransition bad;
    bad.m_stateId = open;
    bad.m_action = 9;
    EXPECT_EQ(Status(web, bad), 15) << "an unknown action";
    EXPECT_EQ(Text(*TabAction(web, 2, 0, 999999)),
              "The object that this action was requested on was not found on the server.");
    auto unknown = TabAction(web, 0, 9, open);
    ASSERT_TRUE(unknown);
    EXPECT_EQ(Text(*unknown), "Unhandled Request!.") << "a tab and action the dialogue does not know";
}

TEST_F(WebWorkflowTest, AnotherLoggedOnUserMakesTheWebEditViewOnly) {
    OpenServer();
    Session(kAdmin);
    CAXUserSession& web = Session(kAdmin, true);
    CAXReqBeginConfigWorkflow begin;
    auto warning = Ask<CAXReqConfigWorkflowWarningResp>(web, begin);
    ASSERT_TRUE(warning);
    EXPECT_EQ(warning->GetStatus(), 0);
    EXPECT_EQ(Str(warning->m_warning),
              "You cannot configure the workflow because other users are logged in to Ambrix Pro.");
    CAXReqDispConfigWorkflowDlg show;
    auto dialog = Ask<CAXReqDispConfigWorkflowDlgResp>(web, show);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->m_mode, CWebDefectWorkflowEditObj::kModeViewOnly);
    CAXReqEndConfigWorkflow end;
    end.m_save = 1;
    EXPECT_EQ(Status(web, end), 0) << "a view-only save only ends the edit";
    EXPECT_EQ(web.GetEditCode(), 0);
}

TEST_F(WebWorkflowTest, AStateAddedAtOrderZeroComesFirstAndAWorkflowWithWarningsSavesOnceConfirmed) {
    OpenServer();
    CAXUserSession& web = Begin();
    CAXReqAddCommitEditStateDefinition add;
    add.m_name = "Triage";
    add.m_attributes = kStateOpen;
    add.m_position = 0;
    auto dialog = Ask<CAXReqDispConfigWorkflowDlgResp>(web, add);
    ASSERT_TRUE(dialog && dialog->GetStatus() == 0) << (dialog ? Text(*dialog) : "");
    int32_t id = 0;
    CAXString first;
    dialog->m_items.GetAt(1, &id, &first);
    EXPECT_EQ(Str(first).rfind("[1] Triage [Open]", 0), 0u) << Str(first);

    // The new state is reached by nothing: the save warns first.
    CAXReqEndConfigWorkflow end;
    end.m_save = 1;
    auto warned = Ask<CAXReqEvaluateWorkflowEditObjResp>(web, end);
    ASSERT_TRUE(warned);
    EXPECT_EQ(warned->m_result, 1);
    EXPECT_NE(Str(warned->m_resultText).find("Triage"), std::string::npos) << Str(warned->m_resultText);
    EXPECT_EQ(web.GetEditCode(), AXFourCC("wflw")) << "the edit stays open for the confirmed repeat";
    end.m_saveDespiteWarnings = 1;
    EXPECT_EQ(Status(web, end), 0);
    EXPECT_EQ(web.GetEditCode(), 0);
    const CStateDefinitionList* states = cache_->GetWorkflow().GetStates();
    bool stored = false;
    for (int32_t i = 1; i <= states->GetCount(); ++i)
        stored = stored || (states->GetState(i)->m_Name.CompareText("Triage") == 0 && states->GetState(i)->m_order == 1);
    EXPECT_TRUE(stored);
}

TEST_F(WebWorkflowTest, MakingAnAllowedEventInformationalWarnsBeforeItIsCommitted) {
    OpenServer();
    CAXUserSession& web = Begin();
    const int32_t open = cache_->GetWorkflow().GetDefaultStateId();
    const int32_t eventId = cache_->GetWorkflow().GetTransition(open)->m_EventIDs.GetValueAt(1);
    auto page = TabAction(web, 1, 1, eventId);
    ASSERT_TRUE(page && page->GetType() == kAXTypeDispEventDefinitionDlg) << (page ? Text(*page) : "");
    CAXReqEventDefinitionEditAction ok;
    ok.m_eventId = eventId;
    ok.m_action = 3;
    ok.m_page = 0;
    ok.m_apply = 1;
    AXAddTaggedValue(ok.m_values, AXFourCC("name"), "Review");
    AXAddTaggedValue(ok.m_values, AXFourCC("info"), "1");
    AXAddTaggedValue(ok.m_values, AXFourCC("rsst"), "0");
    auto warning = Ask<CAXReqConfigWorkflowWarningResp>(web, ok);
    ASSERT_TRUE(warning);
    EXPECT_EQ(Str(warning->m_warning), CEventDefinitionEditObj::kInformationalWarning);
    ok.m_confirm = 1;
    auto committed = Ask(web, ok);
    ASSERT_TRUE(committed);
    EXPECT_EQ(committed->GetType(), kAXTypeDispConfigWorkflowDlg) << Text(*committed);
}

}  // namespace
