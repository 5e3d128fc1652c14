// The project's configuration edited through the user session's handlers:
// the rights the server tests, the locks that keep a second administrator
// out and go with the session, the desktop and web workflow editors with
// their refusal texts, custom fields with values, required fields and
// relationships, rules that mail and assign, and the options' passwords.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <utility>

#include "messages/ax_config_messages.h"
#include "messages/ax_custom_field_messages.h"
#include "messages/ax_field_name_messages.h"
#include "messages/ax_message_fields.h"
#include "messages/ax_people_messages.h"
#include "messages/ax_record_list_messages.h"
#include "messages/ax_report_messages.h"
#include "messages/ax_rule_messages.h"
#include "messages/ax_value_list_messages.h"
#include "messages/ax_web_rule_messages.h"
#include "messages/ax_workflow_config_messages.h"
#include "model/defect_workflow.h"
#include "model/display_settings.h"
#include "model/email_template.h"
#include "model/field_definition.h"
#include "model/field_item_name.h"
#include "model/person.h"
#include "model/project_options.h"
#include "model/record_kinds.h"
#include "model/relational_field.h"
#include "model/rule_manager.h"
#include "model/scc_file.h"
#include "model/workflow_edit_test_helpers.h"
#include "server/session/config_session_test_fixture.h"
#include "server/session/record_batch_handlers.h"
#include "server/session/record_edit_handlers.h"
#include "server/session/record_item_handlers.h"
#include "server/session/report_handlers.h"
#include "server/session/value_list_handlers.h"
#include "server/session/web_workflow_edit.h"
#include "platform/common/run_process.h"
#include "testing/env.h"
#include "testing/message_wire.h"

namespace {

using namespace ax::server::session::testing;
using ax::server::cache::testing::Str;

// The code under which, with record id 1, the custom-field definitions are locked. The tests
// release this lock and ask whether it is free, so the value has to stay equal to the one the
// handlers lock with; otherwise the checks would look at a lock that nobody takes.
constexpr int32_t kCustomFieldsLock = AXFourCC("cudf");
constexpr uint8_t kYes = 'Y';

// One desktop configuration editor: read takes the record's lock and keeps
// the copy it read (its stamp returned); save sends that copy back with the
// stamp given.
struct StampedEditor {
    // The record's name exactly as a refusal text spells it. The stamp tests build the expected
    // text from it and also use it as the key that pairs a road with its editor, so a changed
    // wording in a handler has to be followed here.
    const char* what;
    // Returns the stamp read, or -1 when the record did not come or, where the answer can name
    // one, another session holds its lock. Callers require a value above 0 before they go on.
    std::function<int32_t(CAXUserSession&)> read;
    // Needs a successful read before it, because it sends the copy that read kept without testing
    // for null. A stamp of 0 stands for a client that sends none.
    std::function<std::unique_ptr<CAXRequestResponse>(CAXUserSession&, int32_t)> save;
};

// The fixture of the tests below. Its editors give the desktop dialogs one common shape, read then
// save, so that a single test can run the same stale-copy scenario over options, lists, rules,
// workflow and groups. The remaining helpers build requests that several tests share or find
// records by name.
class ConfigHandlersTest : public ConfigSessionTest {
protected:
    // Request 204 for the defects' workflow, as the desktop's workflow dialog loads it.
    std::unique_ptr<CAXRequestLoadEditWorkflowResp> LoadWorkflow(CAXUserSession& editor) {
        // Asserts nothing itself: the answer may be null or carry a refusal, so each caller tests
        // the pointer, the status and the workflow before using them.
        CAXRequestLoadEditWorkflow load;
        load.m_recordKind = kRecordKindDefect;
        return Ask<CAXRequestLoadEditWorkflowResp>(editor, load);
    }
    // The custom pop-up field of defects named so; none when absent.
    const CAXFieldDefinition* CustomField(const char* name) {
        // Definitions are counted from 1, hence the inclusive end. An entity record id of 0 leaves
        // out the custom fields that belong to a single workflow event. The field's type is not
        // tested, and the pointer returned goes into the cache, so it must not be kept across a
        // save.
        const CAXFieldDefinitionList& all = cache_->GetFieldDefinitions();
        for (int32_t i = 1; i <= all.GetCount(); ++i) {
            const CAXFieldDefinition* field = all.GetDefinition(i);
            if (field->m_EntityType == kRecordKindDefect && field->m_EntityRID == 0 &&
                field->IsCustomField() && field->m_ShortName.CompareText(name) == 0)
                return field;
        }
        return nullptr;
    }
    // Makes add the web request that adds a custom pop-up field as the first
    // field of kind: short name, long name and field code as given.
    static void AsNewPopupField(CAXRequestAddCustomField& add, int32_t kind, const char* shortName,
                                const char* longName, const char* code) {
        // The kind is passed on as given: the defect record kind for the custom fields page, or
        // the workflow code when the field is to belong to the event whose page is open.
        add.m_kind = kind;
        add.m_position = 1;
        add.m_shortName = shortName;
        add.m_longName = longName;
        add.m_fieldCode = code;
        add.m_fieldType = kFieldTypePopup;
        add.m_maxSize = -1;
    }
    // A rule-set command of the web rule editor on the project's notification
    // rules for a new defect.
    static void OnNewDefectNotifyRules(CAXReqWebHandleSetupRuleSetCmd& command, int32_t code) {
        // Manager id 0 goes with lock id 0: the notification rules are locked under that id, while
        // the other configuration lists tested here use id 1. The position is left at its default;
        // a command that needs one sets it afterwards.
        command.m_managerId = 0;
        command.m_kind = kAXRulesNotify;
        command.m_triggerKind = kTriggerCreated;
        command.m_command = code;
    }

    // The desktop configuration editors, each reading and saving through
    // its own requests (the copies read kept in the fixture).
    std::vector<StampedEditor> DesktopEditors() {
        // The group editor at the end of the list reads and saves through the item-to-track
        // requests, so their handlers are registered here too. The lambdas capture the fixture by
        // reference and must not outlive it.
        RegisterRecordItemHandlers();
        return {
            {"the database options",
             [&](CAXUserSession& s) {
                 CAXRequestGetAXDbOptions get;
                 // Asks for the options together with their lock. When another session holds it,
                 // the answer carries that lock, and the editor reports -1 although options may
                 // have come as well.
                 get.m_lock = 1;
                 options_ = Ask<CAXRequestGetAXDbOptionsResp>(s, get);
                 return options_ && options_->m_options.object && !options_->m_lock.object ? options_->m_stamp
                                                                                           : -1;
             },
             [&](CAXUserSession& s, int32_t stamp) {
                 CAXRequestSaveAXDbOptions save;
                 // Point lends the kept copy to the request and TakeOver would give it away. The
                 // stale-copy tests send the same copy several times, so it has to stay in the
                 // fixture after a save.
                 save.m_options.Point(options_->m_options.object);
                 save.m_stamp = stamp;
                 return Ask(s, save);
             }},
            {"the required fields and default values",
             [&](CAXUserSession& s) {
                 CAXRequestGetFieldDefListForReqFldsDefValsEdit get;
                 get.m_kind = kRecordKindDefect;
                 required_ = Ask<CAXRequestGetFieldDefListForReqFldsDefValsEditResp>(s, get);
                 return required_ && required_->m_definitions.object ? required_->m_stamp : -1;
             },
             [&](CAXUserSession& s, int32_t stamp) {
                 CAXRequestSaveReqFldsDefValsEdit save;
                 save.m_value = 2;
                 save.m_definitions.Point(required_->m_definitions.object);
                 save.m_stamp = stamp;
                 return Ask(s, save);
             }},
            {"the custom fields",
             [&](CAXUserSession& s) {
                 CAXRequestGetCustomFieldDefinitionEditObjList get;
                 custom_ = Ask<CAXRequestGetCustomFieldDefinitionEditObjListResp>(s, get);
                 return custom_ && custom_->m_definitions.object ? custom_->m_stamp : -1;
             },
             [&](CAXUserSession& s, int32_t stamp) {
                 CAXRequestSaveCustomFieldDefinitionEditObjList save;
                 save.m_definitions.Point(custom_->m_definitions.object);
                 // The option is sent back as it was read, so the save changes nothing beyond the
                 // definitions.
                 save.m_option = custom_->m_option;
                 save.m_stamp = stamp;
                 return Ask(s, save);
             }},
            {"the values of this list",
             [&](CAXUserSession& s) {
                 CAXRequestGetFieldItemNameEditObjList get;
                 // One built-in list stands for the value lists here. The refusal text calls it
                 // "this list" without a name, which is why the editor's name does not say which
                 // list it is.
                 get.m_listCode = AXFourCC("type");
                 types_ = Ask<CAXRequestGetFieldItemNameEditObjListResp>(s, get);
                 return types_ && types_->m_valueList.list.object ? types_->m_stamp : -1;
             },
             [&](CAXUserSession& s, int32_t stamp) {
                 CAXRequestSaveFieldItemNameEditObjList save;
                 save.m_valueList.list.Point(types_->m_valueList.list.object);
                 save.m_stamp = stamp;
                 return Ask(s, save);
             }},
            {"the field labels",
             [&](CAXUserSession& s) {
                 CAXRequestGetFieldDisplayNameList get;
                 labels_ = Ask<CAXRequestGetFieldDisplayNameListResp>(s, get);
                 return labels_ && labels_->m_names.object ? labels_->m_stamp : -1;
             },
             [&](CAXUserSession& s, int32_t stamp) {
                 CAXRequestSaveFieldDisplayNameList save;
                 save.m_names.Point(labels_->m_names.object);
                 save.m_stamp = stamp;
                 return Ask(s, save);
             }},
            {"the field relationships",
             [&](CAXUserSession& s) {
                 CAXRequestGetFieldRelationships get;
                 relationships_ = Ask<CAXRequestGetFieldRelationshipsResp>(s, get);
                 // The answer has room for both the list and another session's lock, so both are
                 // tested: a list that arrives beside a foreign lock cannot be saved.
                 return relationships_ && relationships_->m_relationships.list.object &&
                                !relationships_->m_lock.object
                            ? relationships_->m_stamp
                            : -1;
             },
             [&](CAXUserSession& s, int32_t stamp) {
                 CAXRequestSaveFieldRelationships save;
                 save.m_relationships.list.Point(relationships_->m_relationships.list.object);
                 save.m_stamp = stamp;
                 return Ask(s, save);
             }},
            {"the email templates",
             [&](CAXUserSession& s) {
                 CAXRequestGetEmailTemplateList get;
                 templates_ = Ask<CAXRequestGetEmailTemplateListResp>(s, get);
                 return templates_ && templates_->m_templates.object && !templates_->m_lock.object
                            ? templates_->m_stamp
                            : -1;
             },
             [&](CAXUserSession& s, int32_t stamp) {
                 CAXRequestSaveEmailTemplateList save;
                 save.m_templates.Point(templates_->m_templates.object);
                 save.m_stamp = stamp;
                 return Ask(s, save);
             }},
            {"the workflow",
             [&](CAXUserSession& s) {
                 CAXRequestLoadEditWorkflow get;
                 workflow_ = Ask<CAXRequestLoadEditWorkflowResp>(s, get);
                 // A view-only load still brings a workflow, so the object alone proves nothing.
                 // The load is editable when the session is the project's only one; with a second
                 // session present this read returns -1.
                 return workflow_ && workflow_->m_workflow.object && workflow_->m_editable != 0
                            ? workflow_->m_stamp
                            : -1;
             },
             [&](CAXUserSession& s, int32_t stamp) {
                 // The server keeps the workflow a save brings: each save sends its own copy.
                 std::unique_ptr<CAXRequestLoadEditWorkflowResp> copy;
                 // The copy is made through the message's wire form. The fixture's own answer
                 // stays whole, so a refused save can be followed by another one made from the
                 // same read.
                 EXPECT_TRUE(ax::testing::MessageRoundTrips(*workflow_, copy));
                 CAXRequestSaveEditWorkflow save;
                 save.m_workflow.object = copy->m_workflow.TakeOver();
                 save.m_workflow.owns = 1;
                 save.m_stamp = stamp;
                 return Ask(s, save);
             }},
            {"the notification rules",
             [&](CAXUserSession& s) {
                 CAXReqGetNotifyRulesManagerForEdit get;
                 // The id under which the manager is locked, not a flag: the save below has to
                 // name the same one.
                 get.m_lockId = 0;
                 notify_ = Ask<CAXReqGetNotifyRulesManagerForEditResp>(s, get);
                 return notify_ && notify_->m_manager.object && !notify_->m_lock.object ? notify_->m_stamp
                                                                                        : -1;
             },
             [&](CAXUserSession& s, int32_t stamp) {
                 CAXReqEndEditOfNotifyRulesManager save;
                 save.m_save = 1;
                 save.m_lockId = 0;
                 save.m_manager.Point(notify_->m_manager.object);
                 save.m_stamp = stamp;
                 return Ask(s, save);
             }},
            {"the auto-assignment rules",
             [&](CAXUserSession& s) {
                 CAXReqEditAutoAssignRulesManager get;
                 // Asks for the rules for editing, which takes their lock. A second session asking
                 // the same way gets no manager but the holder's lock.
                 get.m_edit = 1;
                 autoAssign_ = Ask<CAXReqEditAutoAssignRulesManagerResp>(s, get);
                 return autoAssign_ && autoAssign_->m_manager.object && !autoAssign_->m_lock.object
                            ? autoAssign_->m_stamp
                            : -1;
             },
             [&](CAXUserSession& s, int32_t stamp) {
                 CAXReqSaveCancelAutoAssignRulesManager save;
                 save.m_save = 1;
                 save.m_manager.Point(autoAssign_->m_manager.object);
                 save.m_stamp = stamp;
                 return Ask(s, save);
             }},
            {"the source-control settings",
             [&](CAXUserSession& s) {
                 CAXRequestGetSCCIConfigurationData get;
                 get.m_lock = 1;
                 scc_ = Ask<CAXRequestGetSCCIConfigurationDataResp>(s, get);
                 return scc_ && scc_->m_options.object && !scc_->m_lock.object ? scc_->m_stamp : -1;
             },
             [&](CAXUserSession& s, int32_t stamp) {
                 CAXRequestSaveSCCIConfigurationData save;
                 save.m_options.Point(scc_->m_options.object);
                 // These settings are two records, the project's options and the user's display
                 // settings, and the save sends both back as they were read.
                 save.m_displaySettings.Point(scc_->m_displaySettings.object);
                 save.m_stamp = stamp;
                 return Ask(s, save);
             }},
            // A group is an ordinary record: its editor reads and saves it as one.
            {"the rights of the group Administration",
             [&](CAXUserSession& s) {
                 CAXRequestGetItemToTrack get;
                 get.m_kind = kRecordKindUserGroup;
                 get.m_recordId = 1;
                 get.m_forEditing = 1;
                 group_ = Ask<CAXRequestGetItemToTrackResp>(s, get);
                 // The status is tested as well here, since a group travels as an ordinary record
                 // whose load can be refused like that of a defect or user.
                 return group_ && group_->GetStatus() == 0 && group_->m_record.object &&
                                !group_->m_lock.object
                            ? group_->m_stamp
                            : -1;
             },
             [&](CAXUserSession& s, int32_t stamp) {
                 CAXRequestSaveItemToTrack save;
                 save.m_kind = kRecordKindUserGroup;
                 save.m_record.Point(group_->m_record.object);
                 save.m_stamp = stamp;
                 return Ask(s, save);
             }},
        };
    }
    // One kept answer for each editor, not for each session. When a second session reads through
    // the same editor, its answer replaces the first one's. In the stale-copy tests it is
    // therefore the old stamp, not old contents, that makes a save stale.
    std::unique_ptr<CAXRequestGetAXDbOptionsResp> options_;
    std::unique_ptr<CAXRequestGetFieldDefListForReqFldsDefValsEditResp> required_;
    std::unique_ptr<CAXRequestGetCustomFieldDefinitionEditObjListResp> custom_;
    std::unique_ptr<CAXRequestGetFieldItemNameEditObjListResp> types_;
    std::unique_ptr<CAXRequestGetFieldDisplayNameListResp> labels_;
    std::unique_ptr<CAXRequestGetFieldRelationshipsResp> relationships_;
    std::unique_ptr<CAXRequestGetEmailTemplateListResp> templates_;
    std::unique_ptr<CAXRequestLoadEditWorkflowResp> workflow_;
    std::unique_ptr<CAXReqGetNotifyRulesManagerForEditResp> notify_;
    std::unique_ptr<CAXReqEditAutoAssignRulesManagerResp> autoAssign_;
    std::unique_ptr<CAXRequestGetItemToTrackResp> group_;
    std::unique_ptr<CAXRequestGetSCCIConfigurationDataResp> scc_;

    // The editor of a user's, customer's or group's record (kind, id) as its
    // record window reads and saves it; what names it in a refusal.
    StampedEditor RecordEditor(const char* what, int32_t kind, int32_t id) {
        RegisterRecordItemHandlers();
        // Shared between the two lambdas, because a StampedEditor is copied into a vector and its
        // functions with it. Through the shared pointer a copied save still sees what a copied
        // read fetched; a plain captured value would be split into separate copies.
        auto read = std::make_shared<std::unique_ptr<CAXRequestGetItemToTrackResp>>();
        return {what,
                [this, kind, id, read](CAXUserSession& s) {
                    CAXRequestGetItemToTrack get;
                    get.m_kind = kind;
                    get.m_recordId = id;
                    get.m_forEditing = 1;
                    *read = Ask<CAXRequestGetItemToTrackResp>(s, get);
                    return *read && (*read)->GetStatus() == 0 && (*read)->m_record.object && !(*read)->m_lock.object
                               ? (*read)->m_stamp
                               : -1;
                },
                [this, kind, read](CAXUserSession& s, int32_t stamp) {
                    CAXRequestSaveItemToTrack save;
                    save.m_kind = kind;
                    save.m_record.Point((*read)->m_record.object);
                    save.m_stamp = stamp;
                    return Ask(s, save);
                }};
    }
    // A copy of the stored record (kind, id), edited by change and saved as
    // its record window saves it, through the session; the answer's status.
    template <class Record>
    int SaveRecord(CAXUserSession& s, int32_t kind, int32_t id, const std::function<void(Record&)>& change) {
        // Id -1 means a new record: nothing is read, the change is applied to an empty Record and
        // the stamp sent is 0. With another id the stored record is read for editing, which takes
        // its lock, and the change goes into a clone sent back with the stamp just read. A failed
        // read returns -1, which is no status a handler gives.
        CAXRequestGetItemToTrack get;
        get.m_kind = kind;
        get.m_recordId = id;
        get.m_forEditing = id != -1 ? 1 : 0;
        std::unique_ptr<CAXRequestGetItemToTrackResp> read;
        std::unique_ptr<Record> record;
        int32_t stamp = 0;
        if (id == -1) {
            record = std::make_unique<Record>();
        } else {
            read = Ask<CAXRequestGetItemToTrackResp>(s, get);
            if (!read || read->GetStatus() != 0 || !read->m_record.object) return -1;
            // Record has to be the class the kind is stored as. With another class the cast gives
            // null, and change would be called on nothing.
            record.reset(dynamic_cast<Record*>(read->m_record.object->Clone()));
            stamp = read->m_stamp;
        }
        change(*record);
        CAXRequestSaveItemToTrack save;
        save.m_kind = kind;
        // The request borrows the record, which stays owned here and outlives the call that sends
        // it.
        save.m_record.Point(record.get());
        save.m_stamp = stamp;
        return Status(s, save);
    }
    int32_t GroupNamed(const char* name) {
        for (int32_t i = 1; i <= cache_->GetUserGroups().GetCount(); ++i)
            if (const auto* g = dynamic_cast<const CUserGroup*>(cache_->GetUserGroups().GetItem(i));
                g != nullptr && Str(g->Name) == name)
                return g->m_recordId;
        // No group has this id, so callers test for a value above 0 before using it.
        return 0;
    }
};

// ---------------------------------------------------------------- rights

struct RightCase {
    const char* what;
    // The right the session is opened without. The administrator keeps the others, so a refusal
    // can come only from this one being missing.
    int32_t right;
    std::function<std::unique_ptr<CAXRequest>()> make;
};

template <class R>
std::unique_ptr<CAXRequest> Make() {
    // Fits the make slot of a case directly, without a lambda, for requests whose default fields
    // are enough to reach the right's check.
    return std::make_unique<R>();
}

// Every case runs in a session of its own that lacks one right and must be answered with status 5.
// The edit slot has to stay empty and, after the loop, the locks listed there free: a handler that
// tested the right after taking a lock would pass the status check but fail these.
TEST_F(ConfigHandlersTest, EveryConfigurationRequestTestsTheRightItsClientCommandNeeds) {
    OpenServer();
    const RightCase cases[] = {
        {"custom fields (desktop)", 29, Make<CAXRequestGetCustomFieldDefinitionEditObjList>},
        {"custom fields save (desktop)", 29,
         [] {
             // The save brings an object of the proper class, so that a missing object cannot be
             // the reason for the refusal. The other saves with an object do the same.
             auto r = std::make_unique<CAXRequestSaveCustomFieldDefinitionEditObjList>();
             r->m_definitions.object = new CAXFieldDefinitionListEditObj();
             return r;
         }},
        {"custom fields (web)", 29,
         [] {
             auto r = std::make_unique<CAXRequestLoadEditCustomFields>();
             r->m_kind = kRecordKindDefect;
             return r;
         }},
        {"required fields", 119, Make<CAXRequestGetFieldDefListForReqFldsDefValsEdit>},
        {"required fields save", 119,
         [] {
             auto r = std::make_unique<CAXRequestSaveReqFldsDefValsEdit>();
             r->m_definitions.object = new CAXFieldDefinitionListEditObj();
             return r;
         }},
        {"field defaults (web)", 119, Make<CAXRequestSaveEditFieldDefaultList>},
        {"versions (web)", 93,
         [] {
             auto r = std::make_unique<CAXRequestLoadEditPopupList>();
             // The versions list is behind a right of its own, so this case must name that list;
             // another list code could be tested against another right.
             r->m_listCode = AXFourCC("vrsn");
             return r;
         }},
        {"relationships", 105, Make<CAXRequestGetFieldRelationships>},
        {"relationships save (web)", 105, Make<CAXRequestSaveEditFieldRelationships>},
        {"labels", 118, Make<CAXRequestGetFieldDisplayNameList>},
        {"options", 28, Make<CAXRequestGetAXDbOptions>},
        {"options save", 28,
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
    // These are codes locked under id 1. One handler that left its lock behind would keep the next
    // administrator out, and the loop over the cases would not notice it, since each session is
    // ended there.
    for (int32_t code : {AXFourCC("cudf"), AXFourCC("fldd"), AXFourCC("fldr"), AXFourCC("fldn"),
                         AXFourCC("dbop"), AXFourCC("etmp"), AXFourCC("wflw"), AXFourCC("scpp")})
        EXPECT_TRUE(cache_->IsRecordUnlocked(1, code)) << "no lock was taken";
}

// ---------------------------------------------------------------- locks

TEST_F(ConfigHandlersTest, ASecondAdministratorIsRefusedWithTheHolderAndGetsInOnceTheFirstSessionEnds) {
    // Two sessions compete for the custom fields. The first gets the definitions without the
    // whole-project lock, the second gets the first one's lock instead. Ending the first session
    // has to free the record, and the same request from the second then succeeds and takes the
    // whole project too.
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

    // The same session asks again by the web page's request. A desktop answer hands over the lock
    // object; the page gets status 22, a flag and the holder's name as text, because it only shows
    // them.
    CAXRequestLoadEditCustomFields web;
    web.m_kind = kRecordKindDefect;
    auto page = Ask<CAXResponseLoadEditCustomFields>(second, web);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->GetStatus(), CAXUserSession::kStatusRecordLocked);
    EXPECT_EQ(page->m_locked, kYes);
    EXPECT_EQ(Str(page->m_lockHolder), cache_->GetUserNameById(kAdmin));
    EXPECT_FALSE(Str(page->m_lockHolder).empty());

    End(first);
    // The request object is reused unchanged, so the different answer can come only from the first
    // session's end.
    auto after = Ask<CAXRequestGetCustomFieldDefinitionEditObjListResp>(second, load);
    ASSERT_TRUE(after);
    EXPECT_NE(after->m_definitions.object, nullptr) << "the ended session's lock went with it";
    EXPECT_EQ(after->m_onlySession, 1) << "alone now, the session takes the whole project";
    // Being told that it is alone is not enough: the cache must also have recorded the
    // whole-database lock for this session, since later saves are judged by that record.
    EXPECT_EQ(cache_->GetDatabaseLockSession(), second.GetSessionId());
}

// ---------------------------------------------------------------- workflow: desktop

TEST_F(ConfigHandlersTest, ADesktopWorkflowEditIsSavedAndSeenByTheNextSession) {
    // Follows one desktop edit from load to the next reader. The session must be the project's
    // only one, or the load would be view-only. The copy is changed on the client's side, sent
    // back whole, and then read through a different session's request.
    OpenServer();
    CAXUserSession& editor = Session(kAdmin);
    auto loaded = LoadWorkflow(editor);
    ASSERT_TRUE(loaded && loaded->GetStatus() == 0 && loaded->m_workflow.object);
    EXPECT_EQ(loaded->m_editable, 1) << "the project's only session may change the workflow";

    // The client's dialogs: a new state, a new event leading to it, allowed
    // in the default state, and the new state's assignment rule.
    CDefectWorkflowEditObj& edit = *loaded->m_workflow.object;
    const int32_t defaultState = edit.GetDefaultStateId();
    // The 2 is the new state's multi-user assignment rule, the same value that is read back from
    // the stored state at the end of the test.
    ASSERT_TRUE(ax::testing::AddApprovalStep(edit, defaultState, 2));

    CAXRequestSaveEditWorkflow save;
    save.m_recordKind = kRecordKindDefect;
    // Moves the edited workflow into the request. The answer then brings a workflow of its own,
    // the stored one, which the client is meant to go on with.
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
    // Looked up by name in the workflow the next session received, so the test does not depend on
    // which ids the new state and event were given.
    const int32_t approved = ax::testing::IdNamed(*workflow.GetStates(), "Approved");
    const int32_t approve = ax::testing::IdNamed(*workflow.GetEvents(), "Approve");
    ASSERT_GT(approved, 0);
    ASSERT_GT(approve, 0);
    EXPECT_TRUE(workflow.IsEventAllowed(approve, defaultState, true));
    EXPECT_EQ(workflow.FindState(approved)->m_MultiRule, 2);
}

// The second session need not do anything: its presence alone turns the load into a view-only one.
// The load must not keep the lock it may have tried for, and a client that saves all the same is
// refused with the status for missing rights.
TEST_F(ConfigHandlersTest, ADesktopLoadBesideAnotherSessionIsViewOnlyAndItsSaveIsRefused) {
    OpenServer();
    CAXUserSession& editor = Session(kAdmin);
    Session(kAdmin, true);
    CAXRequestLoadEditWorkflow load;
    load.m_recordKind = kRecordKindDefect;
    auto loaded = Ask<CAXRequestLoadEditWorkflowResp>(editor, load);
    ASSERT_TRUE(loaded && loaded->m_workflow.object);
    EXPECT_EQ(loaded->m_editable, 0);
    EXPECT_TRUE(cache_->IsRecordUnlocked(1, AXFourCC("wflw"))) << "no lock is left behind";
    CAXRequestSaveEditWorkflow save;
    save.m_recordKind = kRecordKindDefect;
    save.m_workflow.object = loaded->m_workflow.TakeOver();
    EXPECT_EQ(Status(editor, save), CAXUserSession::kStatusInsufficientRights);
}

// A workflow whose event brings custom fields without a number (0, as a
// client that never numbered them sends them) is refused naming the field,
// and the project's workflow stays as it was.
TEST_F(ConfigHandlersTest, AWorkflowSaveRefusesEventFieldsWithoutANumber) {
    // Two event fields with field number 0 are sent, and the save must be refused as a whole. The
    // text has to name the field, its event and the number found; afterwards neither the lock nor
    // a definition of the first field may be left.
    OpenServer();
    CAXUserSession& editor = Session(kAdmin);
    auto loaded = LoadWorkflow(editor);
    ASSERT_TRUE(loaded && loaded->GetStatus() == 0 && loaded->m_workflow.object);
    CDefectWorkflowEditObj& edit = *loaded->m_workflow.object;
    auto* event = dynamic_cast<CEventDefinitionEditObj*>(edit.GetEvents()->GetEvent(1));
    ASSERT_NE(event, nullptr);
    // Copied as text now, because the event goes to the server with the workflow and may be gone
    // when the refusal is compared.
    const std::string eventName = Str(event->m_Name);
    // Two fields share the fault, and the expected text names the first one in the list: the check
    // stops at the first field it refuses.
    for (const char* name : {"Unnumbered", "Unnumbered too"}) {
        auto* field = new CAXFieldDefinitionEditObj();
        field->m_EntityType = kRecordKindDefect;
        // Ties the field to this event. A custom field of the defects in general has 0 here, which
        // is how CustomField tells the two apart.
        field->m_EntityRID = event->GetRecordId();
        field->m_FieldID = 0;
        field->m_FieldType = kFieldTypeEditBox;
        field->m_ShortName = name;
        field->m_LongName = name;
        // InsertItems copies from an array of base-class pointers, so it is given the address of a
        // pointer of exactly that type rather than of the field pointer.
        CItemWithDBRecordId* item = field;
        // A result of 0 means that nothing was inserted; without this check the save could succeed
        // and the test would fail for a misleading reason.
        ASSERT_NE(event->m_eventFields.InsertItems(1, LArray::kEndIndex, &item), 0);
    }
    CAXRequestSaveEditWorkflow save;
    save.m_recordKind = kRecordKindDefect;
    save.m_workflow.object = loaded->m_workflow.TakeOver();
    auto saved = Ask<CAXRequestSaveEditWorkflowResp>(editor, save);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->GetStatus(), 11);
    EXPECT_EQ(Text(*saved),
              "The field \"Unnumbered\" of the event \"" + eventName +
                  "\" has no field number: a custom field of an event is numbered from 301 (this "
                  "one has 0).");
    EXPECT_TRUE(cache_->IsRecordUnlocked(1, AXFourCC("wflw"))) << "the edit ends with the refusal";
    // The definitions are walked under a read lock, which is held to the end of the test.
    CNVDbCacheLock read(cache_);
    ASSERT_TRUE(read.ObtainReadLock());
    for (int32_t i = 1; i <= cache_->GetFieldDefinitions().GetCount(); ++i)
        EXPECT_NE(Str(cache_->GetFieldDefinitions().GetDefinition(i)->m_ShortName), "Unnumbered");
}

// ---------------------------------------------------------------- workflow: web pages

class WebWorkflowTest : public ConfigHandlersTest {
protected:
    // Opens the web workflow editor as the project's only session; beside another one the answer
    // would be the warning, not the dialogue. The checks are EXPECTs because ASSERT returns
    // without a value and cannot be used in a function that returns a reference.
    CAXUserSession& Begin() {
        CAXUserSession& web = Session(kAdmin, true);
        CAXReqBeginConfigWorkflow begin;
        auto dialog = Ask<CAXReqDispConfigWorkflowDlgResp>(web, begin);
        EXPECT_TRUE(dialog && dialog->GetStatus() == 0);
        if (dialog) EXPECT_EQ(dialog->m_mode, CWebDefectWorkflowEditObj::kModeEditable);
        return web;
    }
    // Sends one click in the workflow dialogue. As the tests use them, tab 0 holds the states,
    // with action 2 to delete; tab 1 the events, with 1 to open and 3 to deactivate; and tab 3 the
    // assignment rules, with 1 to open. The answer's class depends on tab and action, so it is
    // returned as the base class.
    std::unique_ptr<CAXRequestResponse> TabAction(CAXUserSession& web, int32_t tab, int32_t action,
                                                  int32_t item) {
        CAXReqCfgWfTabPageAction request;
        request.m_page = tab;
        request.m_action = action;
        request.m_itemId = item;
        return Ask(web, request);
    }
};

// Walks through one refusal after another in a single open edit: the default state, an event in
// use, a forbidden pair of assignment options, an unknown action, an unknown item and an unknown
// tab action. That the later ones still get their own answers shows that a refusal does not end
// the edit.
TEST_F(WebWorkflowTest, RefusalsAnswerTheirStatusesAndTexts) {
    OpenServer();
    CAXUserSession& web = Begin();
    const int32_t open = cache_->GetWorkflow().GetDefaultStateId();
    auto deleted = TabAction(web, 0, 2, open);
    ASSERT_TRUE(deleted);
    EXPECT_EQ(deleted->GetStatus(), CAXUserSession::kStatusInsufficientRights);
    // Searching backwards from position 0 finds the text only at the very start, so a result of 0
    // means "begins with". The reasons that follow depend on the project's data and are printed on
    // failure rather than compared.
    EXPECT_EQ(Text(*deleted).rfind("The state cannot be deleted for the following reason(s):<br>", 0), 0u)
        << Text(*deleted);

    const CTransition* entry = cache_->GetWorkflow().GetTransition(open);
    ASSERT_TRUE(entry && entry->m_EventIDs.GetCount() > 0);
    // Takes the first event allowed in the default state. Because a transition uses it, the event
    // cannot be deactivated, which is the refusal wanted next.
    const int32_t allowed = entry->m_EventIDs.GetValueAt(1);
    auto deactivated = TabAction(web, 1, 3, allowed);
    ASSERT_TRUE(deactivated);
    EXPECT_EQ(deactivated->GetStatus(), CAXUserSession::kStatusInsufficientRights);
    EXPECT_EQ(Text(*deactivated).rfind("The event cannot be deactivated for the following reason(s):<br>", 0),
              0u)
        << Text(*deactivated);

    // Opens the rules page of the default state first; the request built below is that page's OK.
    auto rules = TabAction(web, 3, 1, open);
    ASSERT_TRUE(rules && rules->GetType() == kAXTypeDispWorkflowAssignRulesDlg);
    CAXReqEditWorkflowAssignRules ok;
    ok.m_stateId = open;
    ok.m_action = 2;
    // With entry not limited to assigned users, rule 2 is refused as invalid and rule 1 is
    // accepted. The same request is sent again with just the rule changed, so that pair alone
    // decides the outcome.
    ok.m_onlyAssigned = 0;
    ok.m_multiRule = 2;
    auto refused = Ask(web, ok);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->GetStatus(), 11);
    EXPECT_EQ(
        Text(*refused),
        "If only assigned users are allowed to enter an event when the defect is in this state is not "
        "selected, then the only valid multi-user assignment rule option is to use the state entered by the "
        "first user to respond.");
    ok.m_multiRule = 1;
    EXPECT_EQ(Status(web, ok), 0);

    CAXReqEditStateTransition bad;
    bad.m_stateId = open;
    bad.m_action = 9;
    EXPECT_EQ(Status(web, bad), 15) << "an unknown action";
    // An id that no record has. The result is used without a null test, so a missing answer would
    // crash here instead of failing.
    EXPECT_EQ(Text(*TabAction(web, 2, 0, 999999)),
              "The object that this action was requested on was not found on the server.");
    auto unknown = TabAction(web, 0, 9, open);
    ASSERT_TRUE(unknown);
    EXPECT_EQ(Text(*unknown), "Unhandled Request!.") << "a tab and action the dialogue does not know";
}

// The other session belongs to the same user, which shows that sessions are counted and not
// people. The begin request answers status 0 with a warning page; the dialogue comes with a
// separate request and is view-only. Ending it with save set still answers 0 and just empties the
// edit slot.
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

// Adds a state by the web page at position 0 and expects it as number 1, both in the dialogue's
// list and in the stored workflow. As no event leads to it, the first save answers with an
// evaluation instead of storing, and the repeat with the confirmation flag goes through.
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
    // Rows are counted from 1. The text starts with the order in brackets, then name and kind, so
    // position 0 was turned into order 1 and the former first state moved down.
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
    // The same request again, with the flag as the one difference. Without it the save would stop
    // at the same warning each time.
    end.m_saveDespiteWarnings = 1;
    EXPECT_EQ(Status(web, end), 0);
    EXPECT_EQ(web.GetEditCode(), 0);
    const CStateDefinitionList* states = cache_->GetWorkflow().GetStates();
    bool stored = false;
    // Name and order have to match in the same state; a test of each on its own would pass when
    // another state is first and the new one sits further down.
    for (int32_t i = 1; i <= states->GetCount(); ++i)
        stored = stored || (states->GetState(i)->m_Name.CompareText("Triage") == 0 &&
                            states->GetState(i)->m_order == 1);
    EXPECT_TRUE(stored);
}

// Commits an event's page in two steps. The first OK is answered with a warning page because the
// event is allowed in a state; the same request with the confirmation set is answered with the
// main dialogue, which shows that the page was accepted and closed.
TEST_F(WebWorkflowTest, MakingAnAllowedEventInformationalWarnsBeforeItIsCommitted) {
    OpenServer();
    CAXUserSession& web = Begin();
    const int32_t open = cache_->GetWorkflow().GetDefaultStateId();
    // Taken from the default state's transition on purpose: for an event that no state allows
    // there would be nothing to warn about.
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
    // The values stay in the request, so the confirmed repeat carries the whole form again and
    // does not depend on what the server kept from the first try.
    ok.m_confirm = 1;
    auto committed = Ask(web, ok);
    ASSERT_TRUE(committed);
    EXPECT_EQ(committed->GetType(), kAXTypeDispConfigWorkflowDlg) << Text(*committed);
}

}  // namespace

namespace {

// ---------------------------------------------------------------- rules and templates

TEST_F(ConfigHandlersTest, ATemplateAndANotificationRuleSavedOnTheServerMailTheNextNewDefect) {
    // Runs the whole chain: a template made on the web pages, a rule that refers to it, and a
    // defect whose entry must queue one mail to the listed user. The order matters, as the rule
    // needs the template's stored id, and the id can be found only after the templates are saved.
    const int32_t bea = AddUser("Bea", "Stone", "bea@example.org");
    // Sending mail is switched on before the server opens; the test counts queued mails at its
    // end, so it depends on this option.
    ChangeOptions([](CAXDbOptions& options) { options.m_sendMail = 1; });
    OpenServer();
    CAXUserSession& admin = Session(kAdmin, true);

    CAXRequestLoadEditEmailTemplates open;
    auto page = Ask<CAXRequestLoadEditEmailTemplatesResp>(admin, open);
    ASSERT_TRUE(page && page->GetStatus() == 0);
    ASSERT_NE(page->m_choices.object, nullptr);
    EXPECT_GT(page->m_fields.GetCount(), 0) << "the field tokens a template may use";
    CAXRequestUpdateEmailTemplates add;
    // Position -1 adds a template at the end of the session's copy; a position from 1 up names an
    // existing one, as the deletion test below uses it.
    add.m_position = -1;
    add.m_template.object = new CEmailTemplate();
    add.m_template.object->m_name = "Heads up";
    add.m_template.object->m_subject = "Heads up";
    add.m_template.object->m_body = "Something new was entered.";
    EXPECT_EQ(Status(admin, add), 0);
    CAXRequestSaveEditEmailTemplates saveTemplates;
    // The update before this changed the session's copy alone. This save puts the template into
    // the project, where the lookup by name can find it.
    EXPECT_EQ(Status(admin, saveTemplates), 0);
    int32_t templateId = 0;
    ASSERT_TRUE(cache_->FindEmailTemplateIDByName(CAXString("Heads up"), templateId));

    // The web session loads and saves the rules through the desktop client's requests: what counts
    // for these handlers is the right and the lock, not the kind of session.
    CAXReqGetNotifyRulesManagerForEdit fetch;
    fetch.m_lockId = 0;
    auto rules = Ask<CAXReqGetNotifyRulesManagerForEditResp>(admin, fetch);
    ASSERT_TRUE(rules && rules->m_manager.object);
    auto* rule = new CNotifyRule();
    rule->m_name = "Tell Bea";
    rule->m_filterId = 0;
    rule->m_triggerType = kTriggerCreated;
    rule->m_emailTemplateId = templateId;
    rule->m_notifyOnOwnChanges = 1;
    rule->m_order = 1;
    CAdvDynamicArray ids;
    ids.AppendValue(bea);
    // The recipients are given as user ids, and the mail checked below must show the name and
    // address that belong to the id.
    rule->AddAction(kActionSendEmail, kTargetListedUsers, 0, &ids);
    ASSERT_TRUE(rules->m_manager.object->AddRule(rule));
    CAXReqEndEditOfNotifyRulesManager save;
    save.m_save = 1;
    save.m_lockId = 0;
    save.m_manager.object = rules->m_manager.TakeOver();
    ASSERT_EQ(Status(admin, save), 0);
    EXPECT_TRUE(cache_->IsRecordUnlocked(0, AXFourCC("ntfy")));

    Add(*NewDefect("Crash on save"));
    const std::vector<ax::server::cache::testing::QueuedMail> mails = Mails();
    // Exactly one mail: the new defect must fire the rule once, and no other rule of the project
    // may add a mail of its own.
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].subject, "Heads up");
    EXPECT_NE(mails[0].body.find("Something new was entered."), std::string::npos) << mails[0].body;
    EXPECT_EQ(mails[0].recipients, std::vector<std::string>{"Bea Stone <bea@example.org>"});
}

// Two desktop sessions ask for the auto-assignment rules. The second one learns the holder and is
// refused when it tries to save regardless. The first adds a rule and saves; the proof is a new
// defect that is assigned to the listed user without further action.
TEST_F(ConfigHandlersTest, AnAutoAssignmentRuleSavedFromTheDesktopAssignsTheNextNewDefect) {
    const int32_t bea = AddUser("Bea", "Stone", "bea@example.org");
    OpenServer();
    CAXUserSession& admin = Session(kAdmin);
    CAXUserSession& other = Session(bea);
    CAXReqEditAutoAssignRulesManager edit;
    edit.m_edit = 1;
    auto mine = Ask<CAXReqEditAutoAssignRulesManagerResp>(admin, edit);
    ASSERT_TRUE(mine && mine->m_manager.object);
    auto theirs = Ask<CAXReqEditAutoAssignRulesManagerResp>(other, edit);
    ASSERT_TRUE(theirs);
    EXPECT_EQ(theirs->m_manager.object, nullptr);
    ASSERT_NE(theirs->m_lock.object, nullptr) << "the second editor learns who holds the rules";

    CAXReqSaveCancelAutoAssignRulesManager refused;
    refused.m_save = 1;
    // Brings a manager, if an empty one, so that the refusal is about the lock and not about a
    // missing object. Had the save been taken, it would have wiped the rules.
    refused.m_manager.object = new CAutoAssignRulesManager();
    EXPECT_EQ(Status(other, refused), CAXUserSession::kStatusRecordLocked);

    CAutoAssignRule rule;
    rule.m_name = "To Bea";
    rule.m_order = 0;
    rule.m_filterId = -1;
    // The rule fires on a change of state to open, not on creation. It still applies to the new
    // defect at the end of the test, because entering a defect puts it into that state.
    rule.m_triggerType = kTriggerStateChange;
    rule.m_triggerValue = kOpen;
    rule.m_assignEventId = kAssignEvent;
    CAdvDynamicArray ids;
    ids.AppendValue(bea);
    rule.AddAction(kActionAssign, kTargetListedUsers, 0, &ids);
    ASSERT_TRUE(mine->m_manager.object->AddRule(&rule));
    CAXReqSaveCancelAutoAssignRulesManager save;
    save.m_save = 1;
    save.m_manager.object = mine->m_manager.TakeOver();
    ASSERT_EQ(Status(admin, save), 0);
    EXPECT_TRUE(cache_->IsRecordUnlocked(1, AXFourCC("aass")));
    // Add returns the new defect's id and Cached fetches the defect behind it, so the assignment
    // is read from the cache and not from the object that was passed in.
    EXPECT_TRUE(Cached(Add(*NewDefect("Crash on save")))->IsUserAssigned(bea));
}

// ---------------------------------------------------------------- custom fields and relationships

TEST_F(ConfigHandlersTest, AWebCustomPopupFieldGetsValuesIsUsedMadeRequiredAndLimitedByARelationship) {
    // Takes one custom pop-up field through its life: added on a web page, given two values,
    // stored, used by a defect, made required, and limited by a relationship. Each part needs the
    // stored ids of the part before it, which is why this is one long test.
    OpenServer();
    CAXUserSession& web = Session(kAdmin, true);
    CAXRequestLoadEditCustomFields load;
    load.m_kind = kRecordKindDefect;
    auto page = Ask<CAXResponseLoadEditCustomFields>(web, load);
    ASSERT_TRUE(page && page->GetStatus() == 0);
    EXPECT_EQ(page->m_ownLock, kYes) << "the only session edits the whole project";

    CAXRequestAddCustomField add;
    AsNewPopupField(add, kRecordKindDefect, "Area", "Area of the product", "area");
    auto added = Ask<CAXResponseAddCustomField>(web, add);
    ASSERT_TRUE(added && added->GetStatus() == 0) << (added ? Text(*added) : "");
    EXPECT_EQ(added->m_value, 1);
    // The request is changed in place and sent again with another name. The code differs from the
    // first one just in case, "AREA" against "area", so the refusal shows that codes are compared
    // without regard to case.
    add.m_shortName = "Other";
    add.m_fieldCode = "AREA";
    auto clash = Ask<CAXResponseAddCustomField>(web, add);
    ASSERT_TRUE(clash);
    EXPECT_EQ(clash->GetStatus(), 86) << "codes are unique across the custom fields";
    EXPECT_NE(Text(*clash).find("Field codes must be unique across all custom fields"), std::string::npos);

    CAXRequestLoadEditPopupList values;
    // The record kind in the place of a list code selects the values of a custom field, and the
    // field id 1 is the field's position in the page's copy. A built-in list is named by its own
    // code instead.
    values.m_listCode = kRecordKindDefect;
    values.m_fieldId = 1;
    auto list = Ask<CAXResponseLoadEditPopupList>(web, values);
    ASSERT_TRUE(list && list->GetStatus() == 0) << (list ? Text(*list) : "");
    EXPECT_EQ(Str(list->m_fieldCode), "AREA") << "the code is shown without its prefix";
    for (const char* text : {"North", "South"}) {
        CAXRequestAddEditPopupList value;
        value.m_listCode = kRecordKindDefect;
        // A position beyond the end appends. The stored order checked further down, North then
        // South, rests on this.
        value.m_position = 99;
        value.m_text = text;
        EXPECT_EQ(Status(web, value), 0);
    }
    CAXRequestAddEditPopupList twice;
    twice.m_listCode = kRecordKindDefect;
    twice.m_text = "North";
    // The same text a second time is refused with 86 and leaves the list at two values, which the
    // count after the save confirms.
    EXPECT_EQ(Status(web, twice), 86);
    // Saving the values puts them into the custom fields page's copy, not into the project. The
    // page's own save below stores field and values together, so the two saves have to come in
    // this order.
    CAXRequestSaveEditPopupList keep;
    keep.m_listCode = kRecordKindDefect;
    keep.m_fieldId = 1;
    keep.m_shortName = "Area";
    keep.m_longName = "Area of the product";
    keep.m_fieldCode = "area";
    EXPECT_EQ(Status(web, keep), 0);
    CAXRequestSaveEditCustomFields save;
    save.m_kind = kRecordKindDefect;
    ASSERT_EQ(Status(web, save), 0);
    EXPECT_TRUE(cache_->IsRecordUnlocked(1, kCustomFieldsLock));

    const CAXFieldDefinition* area = CustomField("Area");
    ASSERT_NE(area, nullptr);
    // The code was typed in small letters, is shown to the page in capitals and is stored in
    // capitals behind a prefix: "area", "AREA", "Z_AREA".
    EXPECT_EQ(Str(area->m_FieldCode), "Z_AREA");
    ASSERT_NE(area->m_valueList, nullptr);
    ASSERT_EQ(area->m_valueList->GetCount(), 2);
    const int32_t north = area->m_valueList->GetName(1)->m_recordId;
    const int32_t south = area->m_valueList->GetName(2)->m_recordId;
    // The cache's definitions are read again by every save: keep the keys.
    const int32_t areaId = area->m_recordId;
    const int16_t areaField = area->m_FieldID;

    // The field is used on a defect.
    std::unique_ptr<CDefect> defect = NewDefect("Leaks in the north");
    // A defect keeps a custom value under the field's record id, and for a pop-up field the value
    // is the record id of the list entry, not its text or position.
    defect->m_customValues.SetValueLong(areaId, north);
    const int32_t defectId = Add(*defect);
    EXPECT_EQ(Cached(defectId)->m_customValues.GetValueLong(areaId), north);

    // Made required through the required-field editor.
    CAXRequestGetFieldDefListForReqFldsDefValsEdit required;
    required.m_kind = kRecordKindDefect;
    auto fields = Ask<CAXRequestGetFieldDefListForReqFldsDefValsEditResp>(web, required);
    ASSERT_TRUE(fields && fields->m_definitions.object);
    // Found by record kind, entity record 0 and field number: the number is the key in the
    // definition lists, while the record id is the key for a defect's values.
    CAXFieldDefinition* edited = fields->m_definitions.object->Find(kRecordKindDefect, 0, areaField);
    ASSERT_NE(edited, nullptr);
    edited->m_Required = 1;
    CAXRequestSaveReqFldsDefValsEdit saveRequired;
    saveRequired.m_value = 2;
    saveRequired.m_definitions.object = fields->m_definitions.TakeOver();
    ASSERT_EQ(Status(web, saveRequired), 0);
    // Fetched anew, because the pointer from before the save may no longer point at a live
    // definition.
    area = CustomField("Area");
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->m_Required, 1);

    // The type limits the areas: with type 1 only the north may be chosen.
    CAXRequestGetFieldRelationships relationships;
    auto current = Ask<CAXRequestGetFieldRelationshipsResp>(web, relationships);
    ASSERT_TRUE(current && current->m_relationships.list.object);
    auto* relation = new CRelationalFieldRecord();
    relation->m_parentFieldId = 4;
    relation->m_childFieldId = areaField;
    auto* rule = new CParentChildRule();
    rule->m_parentValueId = 1;
    // The rule lists the values it rules out, not those it permits. With South appended for parent
    // value 1, South is refused there and North stays allowed, while parent value 2 has no rule
    // and leaves both open.
    rule->AppendValue(south);
    relation->AddRule(rule);
    current->m_relationships.list.object->AddRecord(relation);
    CAXRequestSaveFieldRelationships saveRelations;
    // Empties the field before an object is assigned to it directly, so a list that the request
    // may have made for itself is not lost.
    saveRelations.m_relationships.list.Drop();
    saveRelations.m_relationships.list.object = current->m_relationships.list.TakeOver();
    ASSERT_EQ(Status(web, saveRelations), 0);
    const CRelationalFieldRecord* stored = cache_->GetFieldRelationships().FindByChildField(areaField);
    ASSERT_NE(stored, nullptr);
    EXPECT_FALSE(stored->IsChildValueAllowed(1, south));
    EXPECT_TRUE(stored->IsChildValueAllowed(1, north));
    EXPECT_TRUE(stored->IsChildValueAllowed(2, south)) << "another type leaves every area";
}

// Checks the relationship pages in the order a user meets them: the choice of fields, a new pair,
// a pair that would close a loop, the value page, and a save. The lock is then taken away to see
// that the final save reports its failure and stores nothing.
TEST_F(ConfigHandlersTest, WebRelationshipPagesNarrowTheChildAndTheirSaveAnswersWhatHappened) {
    OpenServer();
    CAXUserSession& web = Session(kAdmin, true);
    CAXRequestLoadFormFieldRelationships list;
    list.m_value = 4;
    auto page = Ask<CAXRequestLoadFormFieldRelationshipsResp>(web, list);
    ASSERT_TRUE(page && page->GetStatus() == 0) << (page ? Text(*page) : "");
    ASSERT_TRUE(page->m_choices[2].object);
    // FindId gives 0 for an id that is not among the choices. Field 4 was asked for as the parent,
    // so offering it as its own child would be a loop of length one.
    EXPECT_EQ(page->m_choices[2].object->FindId(4), 0) << "the parent is no child choice";

    CAXRequestAddFieldRelationships add;
    add.m_parentField = "4";
    add.m_childField = "5";
    auto added = Ask<CAXRequestAddFieldRelationshipsResp>(web, add);
    ASSERT_TRUE(added && added->GetStatus() == 0);
    // The first pair made field 5 depend on field 4. The reverse pair would make 4 depend on 5 as
    // well, so neither could be narrowed first, and it is refused.
    CAXRequestAddFieldRelationships loop;
    loop.m_parentField = "5";
    loop.m_childField = "4";
    EXPECT_EQ(Status(web, loop), 11) << "a chain may not close into a loop";

    CAXRequestLoadEditFieldRelationships edit;
    // The page names the relationship by the position that the add request returned, sent as text.
    // The commit below has to use the same position.
    edit.m_texts[0].SetInt(added->m_position);
    edit.m_withCurrent = 1;
    auto one = Ask<CAXRequestLoadEditFieldRelationshipsResp>(web, edit);
    ASSERT_TRUE(one && one->GetStatus() == 0) << (one ? Text(*one) : "");
    EXPECT_NE(Str(one->m_html).find("All Fields"), std::string::npos);
    ASSERT_TRUE(one->m_children.object && one->m_children.object->GetCount() > 1);
    int32_t firstChild = 0;
    one->m_children.object->GetAt(1, &firstChild, nullptr, nullptr);
    CAXRequestUpdateFieldValueRelationships commit;
    commit.m_texts[0].SetInt(added->m_position);
    commit.m_texts[1] = "1";
    commit.m_texts[2].SetInt(firstChild);
    commit.m_texts[4] = "Select";
    EXPECT_EQ(Status(web, commit), 0);

    // A save whose lock has gone answers the failure, not 0.
    cache_->ReleaseRecordLock(1, AXFourCC("fldr"), web.GetSessionId());
    CAXRequestSaveEditFieldRelationships save;
    auto failed = Ask(web, save);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->GetStatus(), CAXUserSession::kStatusDatabaseError);
    EXPECT_EQ(Text(*failed), "Record not locked error. Use Cancel to continue.");
    // The pair 4 and 5 was in the session's copy alone; finding nothing for child 5 shows that the
    // failed save did not store part of it.
    EXPECT_EQ(cache_->GetFieldRelationships().FindByChildField(5), nullptr);

    CAXRequestLoadEditFieldDefaultList defaults;
    auto groups = Ask<CAXResponseLoadEditFieldDefaultList>(web, defaults);
    ASSERT_TRUE(groups && groups->GetStatus() == 0);
    // The same loss of a lock for the field defaults. Their page is opened first so that the edit
    // slot is filled and the failure comes from the lock.
    cache_->ReleaseRecordLock(1, AXFourCC("fldd"), web.GetSessionId());
    CAXRequestSaveEditFieldDefaultList saveDefaults;
    EXPECT_EQ(Status(web, saveDefaults), CAXUserSession::kStatusDatabaseError);
}

// ---------------------------------------------------------------- value lists

TEST_F(ConfigHandlersTest, AWebValueListKeepsReplacementsAndSavesIntoTheProject) {
    // Edits a built-in list on the web: one value is put in front, another deleted, and the result
    // stored. In between a request for a different list is refused with status 7, as the slot
    // holds one list at a time.
    OpenServer();
    CAXUserSession& web = Session(kAdmin, true);
    const int32_t prio = AXFourCC("prio");
    CAXRequestLoadEditPopupList load;
    load.m_listCode = prio;
    auto page = Ask<CAXResponseLoadEditPopupList>(web, load);
    ASSERT_TRUE(page && page->GetStatus() == 0) << (page ? Text(*page) : "");
    ASSERT_NE(page->m_valueList.list.object, nullptr);
    const int32_t before = page->m_valueList.list.object->GetCount();
    // The deletion at position 2 needs a value there that was in the list before the test.
    ASSERT_GE(before, 2);
    CAXRequestAddEditPopupList add;
    add.m_listCode = prio;
    // Position 0 puts the value in front. With A and B before, the list becomes Someday, A, B;
    // deleting position 2 then takes A and leaves Someday, B. The count is the same as before, and
    // the new value is the first.
    add.m_position = 0;
    add.m_text = "Someday";
    EXPECT_EQ(Status(web, add), 0);
    CAXRequestDeleteEditPopupList drop;
    drop.m_listCode = prio;
    drop.m_position = 2;
    drop.m_replacement = kNoReplacement;
    EXPECT_EQ(Status(web, drop), 0);
    CAXRequestDeleteCheckPopupList check;
    check.m_listCode = AXFourCC("type");
    EXPECT_EQ(Status(web, check), 7) << "the slot holds another list";
    CAXRequestSaveEditPopupList save;
    save.m_listCode = prio;
    EXPECT_EQ(Status(web, save), 0);
    EXPECT_EQ(web.GetEditCode(), 0);
    CFieldItemNameList* stored = nullptr;
    // Sets the pointer it is given to the cache's list for this code. It was null before, so the
    // check after the call shows that a list was found.
    cache_->GetFieldItemList(stored, prio);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->GetCount(), before) << "one value came, one went";
    EXPECT_EQ(Str(stored->GetName(1)->m_Descriptor), "Someday");
}

// ---------------------------------------------------------------- options and passwords

TEST_F(ConfigHandlersTest, StoredPasswordsLeaveAsTheMarkerAndTheMarkerKeepsThem) {
    // Two stored passwords must not reach a client. The options come with a fixed marker in their
    // place, and a save that brings the marker back keeps what is stored. The test runs this once
    // by the desktop dialog and once by the web pages.
    ChangeOptions([](CAXDbOptions& options) {
        options.m_pop3Password = "pop-secret";
        options.m_brennetPassword = "desk-secret";
    });
    OpenServer();
    CAXUserSession& admin = Session(kAdmin);
    CAXRequestGetAXDbOptions fetch;
    fetch.m_lock = 1;
    auto options = Ask<CAXRequestGetAXDbOptionsResp>(admin, fetch);
    ASSERT_TRUE(options && options->m_options.object);
    EXPECT_STREQ(options->m_options.object->m_pop3Password.GetCString(), CNVUser::kUnchangedPassword);
    EXPECT_STREQ(options->m_options.object->m_brennetPassword.GetCString(), CNVUser::kUnchangedPassword);

    // Something else is changed as well, so that the save has real work to do; a save that stored
    // nothing would keep the passwords too and prove little.
    options->m_options.object->m_projectName = "Renamed";
    CAXRequestSaveAXDbOptions save;
    save.m_options.object = options->m_options.TakeOver();
    ASSERT_EQ(Status(admin, save), 0);
    EXPECT_EQ(Str(cache_->GetOptions().m_projectName), "Renamed");
    EXPECT_EQ(Str(cache_->GetOptions().m_pop3Password), "pop-secret") << "the marker keeps the stored one";

    // The web pages: the marker posted back keeps the password as well.
    CAXUserSession& web = Session(kAdmin, true);
    // The desktop session ends before the web page is opened, so the web session is alone and no
    // lock of the other session can stand in its way.
    End(admin);
    CAXRequestLoadEditAXDbOptions open;
    open.m_page = 5;
    auto page = Ask<CAXRequestLoadEditAXDbOptionsResp>(web, open);
    ASSERT_TRUE(page && page->GetStatus() == 0 && page->m_options.object) << (page ? Text(*page) : "");
    EXPECT_STREQ(page->m_options.object->m_pop3Password.GetCString(), CNVUser::kUnchangedPassword);
    CAXRequestUpdateEditAXDbOptions update;
    update.m_page = 5;
    AXAddTaggedValue(update.m_values, AXFourCC("IMPW"), CNVUser::kUnchangedPassword);
    // The page's values are checked together: with a wait time of 0 the update is refused with
    // status 11, although the password marker beside it is acceptable.
    AXAddTaggedValue(update.m_values, AXFourCC("IMWI"), "0");
    auto wrong = Ask(web, update);
    ASSERT_TRUE(wrong);
    EXPECT_EQ(wrong->GetStatus(), 11) << "a wait time of 0 fails the page's check";
    // The values are cleared first because tagged values are appended; without this the refused 0
    // would still be in the request beside the new 5.
    update.m_values.Clear();
    AXAddTaggedValue(update.m_values, AXFourCC("IMPW"), CNVUser::kUnchangedPassword);
    AXAddTaggedValue(update.m_values, AXFourCC("IMWI"), "5");
    EXPECT_EQ(Status(web, update), 0);
    // The update changed the session's copy alone; this save writes it, and the two checks after
    // it read the project's options. The wait time shows that the page's values arrived, the
    // password that the marker did not overwrite it.
    CAXRequestSaveEditAXDbOptions saveWeb;
    ASSERT_EQ(Status(web, saveWeb), 0);
    EXPECT_EQ(Str(cache_->GetOptions().m_pop3Password), "pop-secret");
    EXPECT_EQ(cache_->GetOptions().m_mailInitialWait, 5);
}

// The same marker rule for the source-control login, which is kept in a user's display settings
// and not in the project options. The user name is changed at the same time, so the save has to
// write the record and still leave the password alone.
TEST_F(ConfigHandlersTest, TheSourceControlPasswordLeavesAsTheMarkerAndTheMarkerKeepsIt) {
    Prepare([](CAmbrixDatabase& db) {
        CUserList users;
        ASSERT_TRUE(db.ReadAllUsersIntoUserList(&users, nullptr));
        auto* admin = dynamic_cast<CUser*>(users.FindById(kAdmin));
        // Inside a lambda a failed ASSERT leaves the lambda but not the test, so after a failure
        // here the rest would run on settings that were not prepared.
        ASSERT_NE(admin->GetDisplaySettings(), nullptr);
        admin->GetDisplaySettings()->m_sccUserName = "builder";
        admin->GetDisplaySettings()->m_sccPassword = "scc-secret";
        ASSERT_TRUE(db.SaveUserSettingRecord(admin->GetDisplaySettings()));
    });
    OpenServer();
    CAXUserSession& admin = Session(kAdmin);
    CAXRequestGetSCCIConfigurationData fetch;
    fetch.m_lock = 1;
    std::unique_ptr<CAXRequestResponse> answer = admin.HandleRequest(fetch);
    auto* settings = dynamic_cast<CAXRequestGetSCCIConfigurationDataResp*>(answer.get());
    ASSERT_TRUE(settings && settings->m_displaySettings.object);
    EXPECT_STREQ(settings->m_displaySettings.object->m_sccPassword.GetCString(), CNVUser::kUnchangedPassword);
    CAXRequestSaveSCCIConfigurationData save;
    // Just the display settings are sent and the options stay out of the request; the save is
    // expected to accept one part alone.
    save.m_displaySettings.object = settings->m_displaySettings.TakeOver();
    save.m_displaySettings.object->m_sccUserName = "builder2";
    ASSERT_EQ(Status(admin, save), 0);
    // Read into an object of the test's own, so the values compared are what the cache holds now
    // and not the copy that was sent.
    CUserDisplaySettings stored;
    ASSERT_TRUE(cache_->GetUserDisplaySettings(kAdmin, stored));
    EXPECT_EQ(Str(stored.m_sccUserName), "builder2");
    EXPECT_EQ(Str(stored.m_sccPassword), "scc-secret");
}

}  // namespace

namespace {

// The names reach dot in UTF-8, which it reads: the graph it was given
// (kept by a stand-in that hands over to the real dot) draws each name as
// the project holds it in Windows-1252.
TEST_F(WebWorkflowTest, TheEditedWorkflowIsDrawnByDotAndAFailedDrawingIsReported) {
    RegisterReportHandlers();
    OpenServer();
    CAXUserSession& web = Begin();
    CAXReqAddCommitEditStateDefinition add;
    // The literal is split after the first escape because a hexadecimal escape takes in the digits
    // that follow, and the next letter "f" would count as one. The bytes are the Windows-1252
    // codes of a letter with a diaeresis, the euro sign and a pair of curly quotes.
    add.m_name = "Gepr\xfc" "ft \x80 \x93x\x94";
    // A closed state is drawn even without an event that leads to it.
    add.m_attributes = kStateClosed;
    ASSERT_EQ(Status(web, add), 0);

    std::string realDot;
    const std::string search = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "/usr/bin:/bin";
    // Walks through the directories of PATH and stops at the first with an executable dot. For
    // "/a:/b" the entries end at 2 and 5; start then becomes 6, which is past the length of 5, and
    // the loop ends. When no colon is left, min turns the failed search into the end of the
    // string.
    for (size_t start = 0; realDot.empty() && start <= search.size();) {
        const size_t colon = std::min(search.find(':', start), search.size());
        const std::string candidate = search.substr(start, colon - start) + "/dot";
        if (::access(candidate.c_str(), X_OK) == 0) realDot = candidate;
        start = colon + 1;
    }
    ASSERT_FALSE(realDot.empty()) << "dot is not installed";
    ::mkdir(PathOf("tools").c_str(), 0700);
    const std::string given = PathOf("given.dot");
    std::ofstream(PathOf("tools/dot")) << "#!/bin/sh\ncp \"$2\" '" << given << "'\nexec '" << realDot << "' \"$@\"\n";
    ::chmod(PathOf("tools/dot").c_str(), 0700);
    ax::testing::ScopedEnv standIn("PATH", (PathOf("tools") + ":" + search).c_str());

    CAXRequestRunWorkflowGraph draw;
    std::unique_ptr<CAXRequestResponse> answer = web.HandleRequest(draw);
    auto* graph = dynamic_cast<CAXRequestRunWorkflowGraphResp*>(answer.get());
    ASSERT_TRUE(graph);
    ASSERT_EQ(graph->GetStatus(), 0) << Text(*graph);
    const std::string name = Str(graph->m_fileName);
    EXPECT_EQ(name.find('/'), std::string::npos) << "a web session learns the file's name only";
    // The name alone is of no use to a client as a path; the session's list of temporary files
    // turns it back into one, and an empty result means that the file was not registered there.
    const std::string path = web.GetTempFiles().FindByName(name);
    ASSERT_FALSE(path.empty());
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GE(bytes.size(), 3u);
    // These three bytes begin a JPEG file, so the check is that dot really produced a picture and
    // not just that some file exists.
    EXPECT_EQ(bytes.substr(0, 3), std::string("\xff\xd8\xff")) << "a picture dot made";
    // The graph the server wrote is drawn a second time, as SVG, because there a label is plain
    // text that can be searched, which is not possible in the picture.
    ax::platform::ProcessSpec svg;
    svg.argv = {realDot, "-Tsvg", given};
    ax::platform::ProcessOutcome drawn;
    ASSERT_EQ(ax::platform::RunProcess(svg, &drawn), 0);
    // The expected label is the name in UTF-8: FC has become C3 BC, 80 has become E2 82 AC, and
    // the quotes 93 and 94 are E2 80 9C and E2 80 9D. The literal is split after BC for the same
    // reason as in the name above.
    EXPECT_NE(drawn.output.find(">Gepr\xC3\xBC" "ft \xE2\x82\xAC \xE2\x80\x9Cx\xE2\x80\x9D</text>"), std::string::npos)
        << drawn.output;
    EXPECT_EQ(drawn.errors.find("UTF"), std::string::npos) << "dot took the graph's text as UTF-8: " << drawn.errors;

    // A graph text in the request is drawn in place of the edited workflow. This one is not valid,
    // so dot fails, and the server has to report that with a status and a text instead of a file
    // name.
    draw.m_graph = "this is no graph {";
    answer = web.HandleRequest(draw);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->GetStatus(), CAXUserSession::kStatusProcessingError);
    EXPECT_EQ(Text(*answer), "The workflow graph could not be drawn.");
}

}  // namespace

namespace {

// Follows the web rule editor through its three levels, the manager, the list of one trigger and
// the single rule, without saving. Another session is kept out while the edit is open and gets in
// after it ends, and the project's rules have to be as before.
TEST_F(ConfigHandlersTest, WebRulePagesEditACopyUnderTheLockAndRefuseWhatTheyMust) {
    const int32_t bea = AddUser("Bea", "Stone", "bea@example.org");
    OpenServer();
    CAXUserSession& web = Session(kAdmin, true);
    CAXReqWebBeginEditFilterRulesManager begin;
    begin.m_managerId = 0;
    begin.m_kind = kAXRulesNotify;
    auto managerPage = Ask<CAXReqWebDispEditFilterRulesManagerResp>(web, begin);
    ASSERT_TRUE(managerPage && managerPage->GetStatus() == 0) << (managerPage ? Text(*managerPage) : "");
    EXPECT_GT(managerPage->m_triggers.GetCount(), 0);
    CAXUserSession& other = Session(bea, true);
    EXPECT_EQ(Status(other, begin), CAXUserSession::kStatusRecordLocked);

    CAXReqWebDispSetupFilterRuleListPage list;
    list.m_managerId = 0;
    list.m_kind = kAXRulesNotify;
    list.m_triggerKind = kTriggerCreated;
    auto listPage = Ask<CAXReqWebDispSetupFilterRuleListPageResp>(web, list);
    ASSERT_TRUE(listPage && listPage->GetStatus() == 0) << (listPage ? Text(*listPage) : "");
    // Mode 1 comes with an empty list for this trigger: the project has no notification rule for
    // new defects yet, and the last checks rely on that as well.
    EXPECT_EQ(listPage->m_mode, 1);
    EXPECT_EQ(listPage->m_rows.GetCount(), 0);

    CAXReqWebHandleSetupRuleSetCmd add;
    OnNewDefectNotifyRules(add, kAXRuleCmdAdd);
    auto rulePage = Ask<CAXReqWebDispFilterRuleResp>(web, add);
    ASSERT_TRUE(rulePage && rulePage->GetStatus() == 0) << (rulePage ? Text(*rulePage) : "");
    ASSERT_NE(rulePage->m_rule.object, nullptr);
    EXPECT_GT(rulePage->m_choices.GetCount(), 0) << "the templates a notification rule may use";

    // The rule page is committed without any form values, so the new rule has neither name nor
    // action. The answer must list the problems, and because the prefix ends right before the
    // first of them, their wording is left open.
    CAXReqWebEndFilterRuleEdit end;
    end.m_managerId = 0;
    end.m_kind = kAXRulesNotify;
    end.m_triggerKind = kTriggerCreated;
    end.m_position = rulePage->m_position;
    end.m_commit = 1;
    auto invalid = Ask(web, end);
    ASSERT_TRUE(invalid);
    EXPECT_EQ(invalid->GetStatus(), 11);
    EXPECT_EQ(
        Text(*invalid).rfind(
            "The following problem(s) were found with this rule configuration:<br><br>&nbsp;&nbsp;*&nbsp;",
            0),
        0u)
        << Text(*invalid);

    // The rejected rule did not enter the list, which is why position 1 is empty and the move is
    // refused with status 12.
    CAXReqWebHandleSetupRuleSetCmd move;
    OnNewDefectNotifyRules(move, kAXRuleCmdMoveUp);
    move.m_position = 1;
    EXPECT_EQ(Status(web, move), 12) << "there is no rule to move";
    // Cancel at list level leads back to the manager's page, one level up, and not out of the
    // edit; the lock stays until the request below ends it.
    CAXReqWebHandleSetupRuleSetCmd cancel;
    OnNewDefectNotifyRules(cancel, kAXRuleCmdCancel);
    auto back = Ask<CAXReqWebDispEditFilterRulesManagerResp>(web, cancel);
    ASSERT_TRUE(back && back->GetStatus() == 0);

    // The save flag is left at its default, which makes this the cancelling end: it frees the lock
    // and drops the session's copy.
    CAXReqWebEndEditFilterRulesManager drop;
    drop.m_managerId = 0;
    drop.m_kind = kAXRulesNotify;
    EXPECT_EQ(Status(web, drop), 0);
    EXPECT_TRUE(cache_->IsRecordUnlocked(0, AXFourCC("ntfy")));
    EXPECT_EQ(cache_->GetNotifyRules().FindRuleList(kTriggerCreated, 0), nullptr) << "nothing was saved";
    EXPECT_EQ(Status(other, begin), 0) << "the lock went with the end";
}

// Commits a rule from the values that the web form posts and looks at the stored actions. A change
// climbs one level with each OK: the rule's end puts it into the list, the list's OK into the
// manager's copy, and the manager's end into the project.
TEST_F(ConfigHandlersTest, AWebRuleFormSavesTheActionsItsCheckBoxesAndMenusPost) {
    const int32_t bea = AddUser("Bea", "Stone", "bea@example.org");
    OpenServer();
    CAXUserSession& web = Session(kAdmin, true);
    CAXReqWebBeginEditFilterRulesManager begin;
    begin.m_kind = kAXRulesNotify;
    ASSERT_EQ(Status(web, begin), 0);
    CAXReqWebDispSetupFilterRuleListPage list;
    list.m_kind = kAXRulesNotify;
    list.m_triggerKind = kTriggerCreated;
    ASSERT_EQ(Status(web, list), 0);
    CAXReqWebHandleSetupRuleSetCmd add;
    OnNewDefectNotifyRules(add, kAXRuleCmdAdd);
    auto rulePage = Ask<CAXReqWebDispFilterRuleResp>(web, add);
    ASSERT_TRUE(rulePage && rulePage->GetStatus() == 0);

    // The rule page's form as the web page posts it: every tag byte-reversed.
    CAXReqWebEndFilterRuleEdit end;
    end.m_kind = kAXRulesNotify;
    end.m_triggerKind = kTriggerCreated;
    end.m_position = rulePage->m_position;
    end.m_commit = 1;
    // The new user comes first and the administrator second. The stored action must keep this
    // order in its id list and the posted string in its text.
    const std::string users = std::to_string(bea) + "," + std::to_string(kAdmin);
    const std::pair<int32_t, std::string> posted[] = {
        {AXFourCC("NAME"), "Tell the team"},
        {AXFourCC("DNOC"), "1"},
        {AXFourCC("CUBF"), "1"},
        {AXFourCC("MUBF"), "2"},
        {AXFourCC("CRUT"), "1"},
        {AXFourCC("RSUT"), users},
    };
    // The form is a list of tag and text pairs, as a browser would send it. A check box that is
    // not ticked is not posted, which is why the entered-by action must be missing from the stored
    // rule.
    for (const auto& [tag, text] : posted) AXAddTaggedValue(end.m_form, tag, text.c_str());
    auto stored = Ask(web, end);
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->GetStatus(), 0) << Text(*stored);
    // OK at list level accepts the trigger's rules into the manager's copy. Without this step the
    // save below would store the manager without the new rule.
    CAXReqWebHandleSetupRuleSetCmd ok;
    OnNewDefectNotifyRules(ok, kAXRuleCmdOk);
    ASSERT_EQ(Status(web, ok), 0);
    CAXReqWebEndEditFilterRulesManager save;
    save.m_save = 1;
    save.m_kind = kAXRulesNotify;
    ASSERT_EQ(Status(web, save), 0);

    const CFilterRuleList* saved = cache_->GetNotifyRules().FindRuleList(kTriggerCreated, 0);
    ASSERT_NE(saved, nullptr);
    ASSERT_EQ(saved->GetCount(), 1);
    const auto* rule = dynamic_cast<const CNotifyRule*>(saved->GetRule(1));
    ASSERT_NE(rule, nullptr);
    EXPECT_EQ(Str(rule->m_name), "Tell the team");
    EXPECT_EQ(rule->m_notifyOnOwnChanges, 0);
    const CRuleAction* foundBy = rule->m_actions.FindActionByKind(kTargetFoundBy);
    ASSERT_NE(foundBy, nullptr) << "the found-by check box";
    EXPECT_EQ(foundBy->m_value, 2) << "its menu: the last found-by user";
    EXPECT_EQ(foundBy->m_actionType, kActionSendEmail);
    const CRuleAction* listed = rule->m_actions.FindActionByKind(kTargetListedUsers);
    ASSERT_NE(listed, nullptr) << "the listed-users check box";
    ASSERT_EQ(listed->m_userIds.GetCount(), 2);
    EXPECT_EQ(listed->m_userIds.GetValueAt(1), bea);
    EXPECT_EQ(listed->m_userIds.GetValueAt(2), kAdmin);
    EXPECT_EQ(Str(listed->m_text), users);
    EXPECT_EQ(rule->m_actions.FindActionByKind(kTargetEnteredBy), nullptr) << "a box not posted";
}

// The template pages change a copy in the session. The test counts the project's templates before,
// during and after a deletion on the page and expects the same number, as the edit is cancelled
// and not saved.
TEST_F(ConfigHandlersTest, WebTemplateEditsStayInTheSessionUntilSaved) {
    OpenServer();
    CAXUserSession& web = Session(kAdmin, true);
    CAXRequestSaveEditEmailTemplates saveFirst;
    // Status 7 and not a success: with an empty edit slot there is no copy to store, so a save
    // without an open page must not touch the project.
    EXPECT_EQ(Status(web, saveFirst), 7) << "nothing is being edited";
    CAXRequestLoadEditEmailTemplates open;
    ASSERT_EQ(Status(web, open), 0);
    const int32_t before = cache_->GetEmailTemplates().CountNotDeleted();
    // A template made on the page and deleted there before it was added: position -1 together with
    // the delete flag. The request succeeds and leaves the copy as it was.
    CAXRequestUpdateEmailTemplates nothing;
    nothing.m_position = -1;
    nothing.m_delete = 1;
    nothing.m_template.object = new CEmailTemplate();
    EXPECT_EQ(Status(web, nothing), 0);
    CAXRequestUpdateEmailTemplates drop;
    drop.m_position = 1;
    drop.m_delete = 1;
    EXPECT_EQ(Status(web, drop), 0);
    EXPECT_EQ(cache_->GetEmailTemplates().CountNotDeleted(), before) << "only the session's copy changed";
    CAXRequestCancelEditEmailTemplates cancel;
    EXPECT_EQ(Status(web, cancel), 0);
    EXPECT_TRUE(cache_->IsRecordUnlocked(1, AXFourCC("etmp")));
    EXPECT_EQ(cache_->GetEmailTemplates().CountNotDeleted(), before);
}

// ---------------------------------------------------------------- change stamps

TEST_F(ConfigHandlersTest, AConfigurationSaveFromACopyReadBeforeAnotherUsersSaveIsRefusedNamingHim) {
    // Runs every desktop editor through the same story, across two starts of the server. One user
    // reads, the other saves after a restart, and the first then tries to save with the stamp from
    // before. The text must name the other user and the record in the editor's own words.
    RegisterValueListHandlers();
    const int32_t bobId = AddUser("Bob", "Baker", "bob@example.com");
    const std::vector<StampedEditor> editors = DesktopEditors();
    for (const StampedEditor& editor : editors) {
        SCOPED_TRACE(editor.what);
        // Alice reads the record for editing; the server restarts under her.
        OpenServer();
        CAXUserSession& alice = Session(kAdmin);
        const int32_t aliceRead = editor.read(alice);
        ASSERT_GT(aliceRead, 0);
        // Ending the session gives up its lock and its place among the sessions, so the second
        // user can be alone, which the workflow editor requires.
        End(alice);
        OpenServer();
        // The stamp came through the restart: alone, a copy read before it saves.
        CAXUserSession& bob = Session(bobId);
        // An equal stamp means that the restart neither lost it nor gave out a new one. Otherwise
        // copies read before a restart would all be refused although nobody had saved.
        ASSERT_EQ(editor.read(bob), aliceRead);
        auto bobSaved = editor.save(bob, aliceRead);
        ASSERT_TRUE(bobSaved);
        ASSERT_EQ(bobSaved->GetStatus(), 0) << Text(*bobSaved);
        End(bob);

        // Alice takes the lock again and saves her copy: refused, twice (the
        // second OK the text invites is the same stale copy), naming Bob.
        CAXUserSession& again = Session(kAdmin);
        // This read replaces the copy in the fixture with a current one, so the refusals below are
        // caused by the old stamp alone. It also takes the lock, without which the save would be
        // refused for another reason.
        const int32_t fresh = editor.read(again);
        ASSERT_GT(fresh, 0);
        EXPECT_NE(fresh, aliceRead);
        // A refused save must not move the stamp or drop the lock: the second try has to meet the
        // same refusal, and the save with the fresh stamp after the loop has to succeed.
        for (int attempt = 0; attempt < 2; ++attempt) {
            auto refused = editor.save(again, aliceRead);
            ASSERT_TRUE(refused);
            EXPECT_EQ(refused->GetStatus(), CAXUserSession::kStatusInvalidData);
            const std::string text = Text(*refused);
            // The expected start ends with " on " because the date and time of the save follow
            // there and cannot be known in advance.
            EXPECT_EQ(text.rfind(std::string("Your changes to ") + editor.what +
                                     " were not saved: Bob Baker saved " + editor.what + " on ",
                                 0),
                      0u)
                << text;
            EXPECT_NE(text.find("after this dialog read them."), std::string::npos) << text;
        }
        // The copy read now saves.
        auto saved = editor.save(again, fresh);
        ASSERT_TRUE(saved);
        EXPECT_EQ(saved->GetStatus(), 0) << Text(*saved);
        End(again);
    }
}

// Every road that changes a record gives it a new stamp, with the one who
// took it: a copy an editor read before is refused naming him, also when
// the editor sends no stamp (it is held to the stamp its lock read). A road
// that needs the list's own lock can come between only across a restart.
struct Road {
    const char* editor;  // StampedEditor::what
    // Describes the road in the test's trace, nothing more; the pairing with an editor goes by the
    // field before it.
    const char* what;
    // True when the change itself has to take the lock that the first user holds. That user's
    // session then ends and the server starts again before the change is made.
    bool restart;
    // Runs in the second user's session and has to change the record without using the editor
    // under test, so that the new stamp comes from the other road.
    std::function<void(CAXUserSession& bob)> change;
};

// The record under edit is here changed indirectly, for example a group by a member's save or the
// options by a deleted template. Each such road has to give the record a new stamp with the user
// who caused it. The first user's lock does not prevent it, so the stamp is what protects the
// change.
TEST_F(ConfigHandlersTest, ARecordChangedByAnyOtherRoadRefusesACopyReadBeforeNamingWhoChangedIt) {
    RegisterValueListHandlers();
    RegisterRecordBatchHandlers();
    const int32_t bobId = AddUser("Bob", "Baker", "bob@example.com");
    const int32_t carolId = AddUser("Carol", "Cole", "carol@example.com");
    OpenServer();
    std::vector<StampedEditor> editors = DesktopEditors();
    CAXUserSession& setup = Session(bobId);
    ASSERT_EQ((SaveRecord<CUserGroup>(setup, kRecordKindUserGroup, -1, [](CUserGroup& g) { g.Name = "Testers"; })),
              0);
    const int32_t testers = GroupNamed("Testers");
    ASSERT_GT(testers, 0);
    End(setup);
    // Added at run time because the ids of the new group and user are known only now; the list in
    // the fixture can name just the group with id 1.
    editors.push_back(RecordEditor("the rights of the group Testers", kRecordKindUserGroup, testers));
    editors.push_back(RecordEditor("the details of the user Carol Cole", kRecordKindUser, carolId));
    const auto moveCarol = [&](int32_t group) {
        // The group is captured by value since it is a parameter that is gone when the road runs;
        // the user's id and the fixture outlive the roads and are taken by reference.
        return [&, group](CAXUserSession& bob) {
            EXPECT_EQ((SaveRecord<CUser>(bob, kRecordKindUser, carolId, [group](CUser& u) { u.idUsrGroup = group; })),
                      0);
        };
    };
    // Gives each group created by that road a name of its own, such as "Reviewers 1", so that
    // repeated runs do not ask for the same name twice.
    int reviewers = 0;
    const Road roads[] = {
        {"the database options", "a template they name deleted", false,
         [&](CAXUserSession& bob) {
             CAXRequestGetEmailTemplateList get;
             auto list = Ask<CAXRequestGetEmailTemplateListResp>(bob, get);
             ASSERT_TRUE(list && list->m_templates.object && !list->m_lock.object);
             // The template that the options name for closed defects. Deleting it makes the server
             // set the option to -1, and through this a save of templates becomes a change of the
             // options.
             const int32_t named = cache_->GetOptions().m_closedTemplateId;
             auto* doomed = dynamic_cast<CItemWithDBRecordId*>(list->m_templates.object->FindById(named));
             ASSERT_NE(doomed, nullptr) << named;
             doomed->SetDeleted(true);
             CAXRequestSaveEmailTemplateList save;
             save.m_templates.Point(list->m_templates.object);
             save.m_stamp = list->m_stamp;
             ASSERT_EQ(Status(bob, save), 0);
             EXPECT_EQ(cache_->GetOptions().m_closedTemplateId, -1);
         }},
        {"the rights of the group Administration", "a member moved out by a user save", false, moveCarol(testers)},
        {"the rights of the group Testers", "a user moved in by a user save", false, moveCarol(testers)},
        {"the rights of the group Administration", "a member listed by another group", false,
         [&](CAXUserSession& bob) {
             // The save of a new group that lists the user takes her out of Administration, so a
             // group is changed that the second user neither opened nor locked.
             const std::string name = "Reviewers " + std::to_string(++reviewers);
             EXPECT_EQ((SaveRecord<CUserGroup>(bob, kRecordKindUserGroup, -1,
                                               [&](CUserGroup& g) {
                                                   g.Name = name.c_str();
                                                   g.AddMemberId(carolId);
                                               })),
                       0);
         }},
        {"the details of the user Carol Cole", "moved by a group's save", false,
         [&](CAXUserSession& bob) {
             // The other direction of the same link: a group's save changes the user's record, so
             // an open user window has to be refused afterwards.
             EXPECT_EQ((SaveRecord<CUserGroup>(bob, kRecordKindUserGroup, testers,
                                               [&](CUserGroup& g) { g.AddMemberId(carolId); })),
                       0);
         }},
        {"the values of this list", "a value an import added", true,
         [&](CAXUserSession& bob) {
             // As the text and XML imports add a value: under the list's lock, for the importing user.
             const CCacheSaverScope saver(bobId);
             ASSERT_TRUE(cache_->ObtainRecordLock(1, AXFourCC("type"), bobId, bob.GetSessionId(), nullptr));
             int32_t added = -1;
             EXPECT_EQ(cache_->AddFieldItem("Imported kind", AXFourCC("type"), bob.GetSessionId(), added),
                       kCacheSaveDone);
             cache_->ReleaseRecordLock(1, AXFourCC("type"), bob.GetSessionId());
         }},
        {"the rights of the group Administration", "a member made inactive", false,
         [&](CAXUserSession& bob) {
             // Making the member inactive goes through the batch request, which names its records
             // by id and sends no stamp. The group she belongs to has to get a new stamp all the
             // same.
             CAXRequestChangeActivation inactivate;
             inactivate.m_kind = kRecordKindUser;
             inactivate.m_recordIds.AppendValue(carolId);
             inactivate.m_activation = 2;
             EXPECT_EQ(Status(bob, inactivate), 0);
         }},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(std::string(road.editor) + ": " + road.what);
        const StampedEditor* editor = nullptr;
        for (const StampedEditor& e : editors)
            if (std::string(e.what) == road.editor) editor = &e;
        ASSERT_NE(editor, nullptr);
        // Carol starts each road in Administration.
        if (const CUser* carol = User(carolId); carol != nullptr && carol->idUsrGroup != 1) {
            // Her own record decides the group she is in, so the reset is a user's save. It is
            // done before the first user reads, and in a session ended at once, so it does not
            // count as the other road's change.
            CAXUserSession& reset = Session(kAdmin);
            ASSERT_EQ((SaveRecord<CUser>(reset, kRecordKindUser, carolId, [](CUser& u) { u.idUsrGroup = 1; })), 0);
            End(reset);
        }
        // A pointer, because a road with a restart ends this session and continues with a new one
        // under the same name.
        CAXUserSession* alice = &Session(kAdmin);
        const int32_t read = editor->read(*alice);
        ASSERT_GT(read, 0);
        if (road.restart) {
            End(*alice);
            OpenServer();
        }
        CAXUserSession& bob = Session(bobId);
        road.change(bob);
        End(bob);
        if (road.restart) {
            alice = &Session(kAdmin);
            // This read takes the lock and brings a current copy into the fixture, while the
            // variable with the old stamp is left alone. Sending that old stamp is what must be
            // refused.
            ASSERT_GT(editor->read(*alice), 0) << "the lock taken again";
        }
        // First the stamp that was read, then 0. With 0 the server falls back on the stamp noted
        // when the session took its lock, which is just as old, so both are refused with the same
        // text.
        for (const int32_t sent : {read, 0}) {
            SCOPED_TRACE(sent == 0 ? "no stamp sent" : "the stamp read sent");
            if (road.restart && sent == 0) continue;  // the lock taken again read the new stamp
            auto refused = editor->save(*alice, sent);
            ASSERT_TRUE(refused);
            EXPECT_EQ(refused->GetStatus(), CAXUserSession::kStatusInvalidData) << Text(*refused);
            const std::string text = Text(*refused);
            EXPECT_EQ(text.rfind(std::string("Your changes to ") + road.editor + " were not saved: Bob Baker saved " +
                                     road.editor + " on ",
                                 0),
                      0u)
                << text;
        }
        // Ends the session whose save was refused, so its lock does not reach the next road, which
        // may edit the same group.
        End(*alice);
    }
}

// The options row holds two records: Database Options' and the
// source-control settings' (template, check-in options). Each editor saves
// its own part, in either order, and neither is refused for the other's
// save; the counters handed out meanwhile stay handed out unless the user
// typed a number.
TEST_F(ConfigHandlersTest, DatabaseOptionsAndTheSourceControlSettingsEachSaveTheirOwnPartAndNoCounterGoesBack) {
    // Two users edit the two halves of one stored row at the same time. The loop runs both orders,
    // and the editor opened first saves last, so that it writes after the other's save. Both saves
    // must succeed, both halves must be stored, and numbers handed out meanwhile must not be
    // handed out again.
    const int32_t bobId = AddUser("Bob", "Baker", "bob@example.com");
    OpenServer();
    std::vector<StampedEditor> editors = DesktopEditors();
    const StampedEditor* options = nullptr;
    const StampedEditor* scc = nullptr;
    for (const StampedEditor& e : editors) {
        if (std::string(e.what) == "the database options") options = &e;
        if (std::string(e.what) == "the source-control settings") scc = &e;
    }
    ASSERT_TRUE(options != nullptr && scc != nullptr);
    // The base for the event ids of the two rounds, +100 and +200. They differ from the stored
    // value and from each other, so a save that did nothing would be noticed.
    const int32_t fixBefore = cache_->GetOptions().m_fixEventId;
    // The editor as the client sends it: the counters as read become 0.
    const auto saveOptions = [&](CAXUserSession& s, int32_t stamp, const char* description) {
        CAXDbOptions& copy = *options_->m_options.object;
        copy.m_projectDescription = description;
        // A counter of 0 tells the server that the user did not type one. Sending the number as it
        // was read would put the counter back to the value from before the two allocations.
        copy.m_nextDefectNumber = 0;
        copy.m_nextSequenceNumber = 0;
        return options->save(s, stamp);
    };
    const auto saveScc = [&](CAXUserSession& s, int32_t stamp, int32_t event) {
        // The settings' include flag is read back below from the options' m_offerFixEvent: the two
        // names are the two ends of one stored value.
        scc_->m_options.object->m_includeFixEvent = 0;
        scc_->m_options.object->m_fixEventId = event;
        return scc->save(s, stamp);
    };
    for (const bool optionsFirst : {true, false}) {
        SCOPED_TRACE(optionsFirst ? "Database Options open first" : "the source-control settings open first");
        // A text of its own for each round, so that the second round cannot pass on what the first
        // one stored.
        const std::string description = optionsFirst ? "Read first" : "Read second";
        const int32_t event = optionsFirst ? fixBefore + 100 : fixBefore + 200;
        CAXUserSession& alice = Session(kAdmin);
        CAXUserSession& bob = Session(bobId);
        int32_t aliceRead = 0, bobRead = 0;
        if (optionsFirst) {
            aliceRead = options->read(alice);
            bobRead = scc->read(bob);
        } else {
            bobRead = scc->read(bob);
            aliceRead = options->read(alice);
        }
        ASSERT_GT(aliceRead, 0);
        ASSERT_GT(bobRead, 0);
        // Two numbers handed out (a mail import, a web bug page) while both are open.
        const int32_t sequence = cache_->GetNextSequenceNumber();
        ASSERT_EQ(cache_->AllocateNextSequenceNumber(), sequence);
        ASSERT_EQ(cache_->AllocateNextSequenceNumber(), sequence + 1);
        std::unique_ptr<CAXRequestResponse> first, second;
        if (optionsFirst) {
            second = saveScc(bob, bobRead, event);
            first = saveOptions(alice, aliceRead, description.c_str());
        } else {
            first = saveOptions(alice, aliceRead, description.c_str());
            second = saveScc(bob, bobRead, event);
        }
        ASSERT_TRUE(first && second);
        EXPECT_EQ(first->GetStatus(), 0) << Text(*first);
        EXPECT_EQ(second->GetStatus(), 0) << Text(*second);
        End(alice);
        End(bob);
        // The first pass looks at the running cache; the second opens the server again, so the
        // same values have to come from the files.
        for (int reopened = 0; reopened < 2; ++reopened) {
            SCOPED_TRACE(reopened == 0 ? "cache" : "files");
            if (reopened != 0) OpenServer();
            const CAXDbOptions& stored = cache_->GetOptions();
            EXPECT_EQ(Str(stored.m_projectDescription), description);
            EXPECT_EQ(stored.m_offerFixEvent, 0);
            EXPECT_EQ(stored.m_fixEventId, event);
            EXPECT_EQ(cache_->GetNextSequenceNumber(), sequence + 2);
            // The counter is kept live in the cache and also in the options record; both have to
            // agree after the saves and after the restart.
            EXPECT_EQ(stored.m_nextSequenceNumber, sequence + 2);
        }
    }

    // A number the user typed is set; the web pages set none they left as read.
    CAXUserSession& alice = Session(kAdmin);
    ASSERT_GT(options->read(alice), 0);
    // A number other than 0 is taken as typed by the user and becomes the next number, even where
    // the counter was at another value.
    options_->m_options.object->m_nextSequenceNumber = 500;
    auto typed = options->save(alice, options_->m_stamp);
    ASSERT_TRUE(typed);
    ASSERT_EQ(typed->GetStatus(), 0) << Text(*typed);
    EXPECT_EQ(cache_->GetNextSequenceNumber(), 500);
    CAXUserSession& web = Session(kAdmin, true);
    CAXRequestLoadEditAXDbOptions open;
    open.m_page = 1;
    ASSERT_EQ(Status(web, open), 0);
    // Hands out 500 while the web page is open, so the page's copy still holds the old number. The
    // save must see that the page left it as read and not set it; otherwise 500 would be given out
    // a second time.
    ASSERT_EQ(cache_->AllocateNextSequenceNumber(), 500);
    CAXRequestSaveEditAXDbOptions save;
    ASSERT_EQ(Status(web, save), 0);
    EXPECT_EQ(cache_->GetNextSequenceNumber(), 501);
}

// A group's load answer names who saved it last and when, also once the
// server opened again: its change stamp keeps that on disk.
TEST_F(ConfigHandlersTest, AGroupsLoadAnswerNamesWhoSavedItLastAlsoAfterARestart) {
    // The second user saves the group once without changing it. Each later load must name him and
    // carry a time, first in the running server and then after it is opened again.
    const int32_t bobId = AddUser("Bob", "Baker", "bob@example.com");
    // Points into the vector of editors below, which is const and lives to the end of the test, so
    // the pointer stays good.
    const StampedEditor* group = nullptr;
    const std::vector<StampedEditor> editors = DesktopEditors();
    for (const StampedEditor& editor : editors)
        if (std::string(editor.what) == "the rights of the group Administration") group = &editor;
    ASSERT_NE(group, nullptr);
    OpenServer();
    CAXUserSession& bob = Session(bobId);
    const int32_t stamp = group->read(bob);
    ASSERT_GT(stamp, 0);
    auto saved = group->save(bob, stamp);
    ASSERT_TRUE(saved);
    ASSERT_EQ(saved->GetStatus(), 0) << Text(*saved);
    End(bob);
    for (int reopened = 0; reopened < 2; ++reopened) {
        SCOPED_TRACE(reopened);
        // The second pass reads through a new server, so the name and time cannot come from what
        // the first one had in memory.
        if (reopened != 0) OpenServer();
        CAXUserSession& alice = Session(kAdmin);
        ASSERT_GT(group->read(alice), 0);
        // The read in this loop takes and frees the lock but does not save, so the name must stay
        // the second user's in both passes.
        EXPECT_EQ(group_->m_savedBy, bobId);
        EXPECT_TRUE(group_->m_savedAt.IsSet());
        End(alice);
    }
}

// One web edit road of a configuration record: open reads the record into
// the web session (taking its lock); save stores the session's copy.
struct WebStampedEdit {
    const char* what;  // as the desktop editor of the same record names it
    // The id to go with the code: 0 for the notification rules and 1 for the other records here,
    // where for the group it is the group's own record id. The test releases and takes the lock by
    // this pair.
    int32_t lockId;
    int32_t lockCode;
    // Runs in two sessions for each road, the one that becomes stale and the fresh one at the end,
    // so it has to work again on a project that it already changed.
    std::function<bool(CAXUserSession&)> open;
    std::function<std::unique_ptr<CAXRequestResponse>(CAXUserSession&)> save;
    // What Bob changes in the copy his desktop editor read (none: he saves
    // it as read), and what the stored record holds after the fresh page's
    // save (none: nothing more is checked).
    std::function<void()> desktopChange = nullptr;
    std::function<void()> savedCheck = nullptr;
};

TEST_F(ConfigHandlersTest, AWebSaveOfAPageReadBeforeADesktopSaveIsRefusedNamingWhoSaved) {
    // Opens a page in a web session, lets a desktop user save the same record, and then saves the
    // page. To get there the page loses its locks and its place in the session list for a while
    // and gets both back. The save must be refused because of the stamp alone; a page opened
    // afterwards must save.
    RegisterValueListHandlers();
    RegisterRecordEditHandlers();
    const int32_t bobId = AddUser("Bob", "Baker", "bob@example.com");
    // For pages whose contents do not matter: true when an answer came with status 0. The answer
    // itself is dropped, as the edit lives in the session.
    auto opened = [&](CAXUserSession& web, CAXRequest& request) {
        auto page = Ask(web, request);
        return page && page->GetStatus() == 0;
    };
    // The labels are saved by a request that brings the list along, so the page's answer has to be
    // kept until then.
    std::unique_ptr<CAXRequestLoadEditFieldDisplayNameListResp> labels;
    // The values of the custom pop-up field "Area" (added with "North" by a
    // web page first), in the custom fields page's own values page.
    auto areaValues = [&](CAXUserSession& web) {
        // The field is made on the first call alone. The road opens its page twice, and a second
        // add with the same code would be refused as not unique.
        if (CustomField("Area") == nullptr) {
            CAXRequestLoadEditCustomFields load;
            load.m_kind = kRecordKindDefect;
            if (!opened(web, load)) return false;
            CAXRequestAddCustomField add;
            AsNewPopupField(add, kRecordKindDefect, "Area", "Area of the product", "area");
            CAXRequestLoadEditPopupList values;
            values.m_listCode = kRecordKindDefect;
            values.m_fieldId = 1;
            CAXRequestAddEditPopupList north;
            north.m_listCode = kRecordKindDefect;
            north.m_text = "North";
            CAXRequestSaveEditPopupList keep;
            keep.m_listCode = kRecordKindDefect;
            keep.m_fieldId = 1;
            keep.m_shortName = "Area";
            keep.m_longName = "Area of the product";
            keep.m_fieldCode = "area";
            CAXRequestSaveEditCustomFields save;
            save.m_kind = kRecordKindDefect;
            // The requests are sent in the order a user would click, and the first failure ends
            // the chain. The values are saved before the page, because the page's save is what
            // stores both.
            if (!opened(web, add) || !opened(web, values) || !opened(web, north) || !opened(web, keep) ||
                !opened(web, save) || CustomField("Area") == nullptr)
                return false;
        }
        CAXRequestLoadEditCustomFields load;
        load.m_kind = kRecordKindDefect;
        CAXRequestLoadEditPopupList values;
        values.m_listCode = kRecordKindDefect;
        // The page names a field by its position in the list, not by its record id or field
        // number.
        values.m_fieldId = CustomField("Area")->m_Position;
        return opened(web, load) && opened(web, values);
    };
    // The values of a pop-up field "Cause" the workflow page adds to an
    // event allowed in the default state (the event's own custom fields).
    auto causeValues = [&](CAXUserSession& web) {
        CAXReqBeginConfigWorkflow begin;
        const CTransition* entry =
            cache_->GetWorkflow().GetTransition(cache_->GetWorkflow().GetDefaultStateId());
        // An event is needed that the default state allows; a project without one makes the road
        // fail here instead of reading past an empty list.
        if (!opened(web, begin) || entry == nullptr || entry->m_EventIDs.GetCount() == 0) return false;
        CAXReqCfgWfTabPageAction event;
        event.m_page = CWebDefectWorkflowEditObj::kTabEvents;
        event.m_action = 1;
        event.m_itemId = entry->m_EventIDs.GetValueAt(1);
        CAXRequestLoadEditCustomFields fields;
        fields.m_kind = AXFourCC("wflw");
        CAXRequestAddCustomField add;
        AsNewPopupField(add, AXFourCC("wflw"), "Cause", "Cause of the fault", "cause");
        CAXRequestLoadEditPopupList values;
        values.m_listCode = AXFourCC("wflw");
        values.m_fieldId = 1;
        // The order is required: the event's page has to be open before its fields can be listed,
        // and the new field has to exist before its values can be opened. Nothing is stored yet,
        // so the field is made anew on every call.
        return opened(web, event) && opened(web, fields) && opened(web, add) && opened(web, values);
    };
    auto areaTexts = [&] {
        std::vector<std::string> texts;
        const CAXFieldDefinition* area = CustomField("Area");
        for (int32_t i = 1;
             area != nullptr && area->m_valueList != nullptr && i <= area->m_valueList->GetCount(); ++i)
            if (const CFieldItemName* item = area->m_valueList->GetName(i);
                item != nullptr && !item->IsDeleted())
                texts.push_back(Str(item->m_Descriptor));
        return texts;
    };
    const std::vector<WebStampedEdit> roads = {
        {"the database options", 1, AXFourCC("dbop"),
         [&](CAXUserSession& web) {
             CAXRequestLoadEditAXDbOptions open;
             open.m_page = 1;
             return opened(web, open);
         },
         [&](CAXUserSession& web) {
             CAXRequestSaveEditAXDbOptions save;
             return Ask(web, save);
         }},
        {"the required fields and default values", 1, AXFourCC("fldd"),
         [&](CAXUserSession& web) {
             CAXRequestLoadEditFieldDefaultList open;
             return opened(web, open);
         },
         [&](CAXUserSession& web) {
             CAXRequestSaveEditFieldDefaultList save;
             return Ask(web, save);
         }},
        {"the custom fields", 1, kCustomFieldsLock,
         [&](CAXUserSession& web) {
             CAXRequestLoadEditCustomFields open;
             open.m_kind = kRecordKindDefect;
             return opened(web, open);
         },
         [&](CAXUserSession& web) {
             CAXRequestSaveEditCustomFields save;
             save.m_kind = kRecordKindDefect;
             return Ask(web, save);
         }},
        {"the values of this list", 1, AXFourCC("type"),
         [&](CAXUserSession& web) {
             CAXRequestLoadEditPopupList open;
             open.m_listCode = AXFourCC("type");
             return opened(web, open);
         },
         [&](CAXUserSession& web) {
             CAXRequestSaveEditPopupList save;
             save.m_listCode = AXFourCC("type");
             return Ask(web, save);
         }},
        {"the field labels", 1, AXFourCC("fldn"),
         [&](CAXUserSession& web) {
             CAXRequestLoadEditFieldDisplayNameList open;
             labels = Ask<CAXRequestLoadEditFieldDisplayNameListResp>(web, open);
             return labels && labels->GetStatus() == 0 && labels->m_names.object;
         },
         [&](CAXUserSession& web) {
             // Sent by the web session without a stamp. It is then held to the stamp that the
             // session noted when it opened the page, which is why it can be refused like the
             // other pages.
             CAXRequestSaveFieldDisplayNameList save;
             save.m_names.Point(labels->m_names.object);
             return Ask(web, save);
         }},
        {"the field relationships", 1, AXFourCC("fldr"),
         [&](CAXUserSession& web) {
             CAXRequestLoadFormFieldRelationships open;
             return opened(web, open);
         },
         [&](CAXUserSession& web) {
             CAXRequestSaveEditFieldRelationships save;
             return Ask(web, save);
         }},
        {"the email templates", 1, AXFourCC("etmp"),
         [&](CAXUserSession& web) {
             CAXRequestLoadEditEmailTemplates open;
             return opened(web, open);
         },
         [&](CAXUserSession& web) {
             CAXRequestSaveEditEmailTemplates save;
             return Ask(web, save);
         }},
        {"the workflow", 1, AXFourCC("wflw"),
         [&](CAXUserSession& web) {
             CAXReqBeginConfigWorkflow open;
             return opened(web, open);
         },
         [&](CAXUserSession& web) {
             CAXReqEndConfigWorkflow save;
             save.m_save = 1;
             // Set from the start, so that a workflow with warnings is not answered with the
             // evaluation page and the road sees either a refusal or a finished save.
             save.m_saveDespiteWarnings = 1;
             return Ask(web, save);
         }},
        {"the notification rules", 0, AXFourCC("ntfy"),
         [&](CAXUserSession& web) {
             CAXReqWebBeginEditFilterRulesManager open;
             open.m_managerId = 0;
             open.m_kind = kAXRulesNotify;
             return opened(web, open);
         },
         [&](CAXUserSession& web) {
             CAXReqWebEndEditFilterRulesManager save;
             save.m_save = 1;
             save.m_managerId = 0;
             save.m_kind = kAXRulesNotify;
             return Ask(web, save);
         }},
        {"the rights of the group Administration", 1, kRecordKindUserGroup,
         [&](CAXUserSession& web) {
             CAXRequestLoadEditUserGroup open;
             open.m_recordId = 1;
             open.m_loadMode = 1;
             return opened(web, open);
         },
         [&](CAXUserSession& web) {
             // The page saves only what was typed into it.
             CAXRequestUpdateRecord type;
             // Something has to be typed first: without a value the page would have nothing to
             // write, and the road would not reach the stamp's check.
             type.m_recordId = 1;
             type.m_kind = kRecordKindUserGroup;
             type.m_page = 1;
             AXAddTaggedValue(*type.m_values.object, AXFourCC("DESC"), "Typed on the web");
             EXPECT_EQ(Status(web, type), 0);
             CAXRequestSaveEditRecord save;
             save.m_value = 1;
             save.m_kind = kRecordKindUserGroup;
             return Ask(web, save);
         }},
        // Bob's desktop adds "West" to the pop-up's values (saved with the
        // custom fields); the page types "East" and saves its values.
        {"the custom fields", 1, kCustomFieldsLock, areaValues,
         [&](CAXUserSession& web) {
             const int32_t position = CustomField("Area")->m_Position;
             CAXRequestAddEditPopupList east;
             east.m_listCode = kRecordKindDefect;
             east.m_position = 99;
             east.m_text = "East";
             EXPECT_EQ(Status(web, east), 0);
             CAXRequestSaveEditPopupList values;
             values.m_listCode = kRecordKindDefect;
             values.m_fieldId = position;
             values.m_shortName = "Area";
             values.m_longName = "Area of the product";
             values.m_fieldCode = "area";
             // The values' own save answers; the page's save follows it.
             auto answer = Ask(web, values);
             // For the stale page the refusal already comes from the values' save, and that answer
             // is returned for the check. Just when it succeeds, on the fresh page, does the
             // page's own save follow.
             if (!answer || answer->GetStatus() != 0) return answer;
             CAXRequestSaveEditCustomFields save;
             save.m_kind = kRecordKindDefect;
             EXPECT_EQ(Status(web, save), 0);
             return answer;
         },
         [&] {
             CAXFieldDefinition* area = nullptr;
             // The copy that the desktop editor has just read. The change has to run between its
             // read and its save, which is how the loop below calls it.
             CAXFieldDefinitionList& copy = *custom_->m_definitions.object;
             for (int32_t i = 1; i <= copy.GetCount(); ++i)
                 if (copy.GetDefinition(i)->m_ShortName.CompareText("Area") == 0)
                     area = copy.GetDefinition(i);
             ASSERT_NE(area, nullptr);
             ASSERT_NE(area->m_valueList, nullptr);
             // The position is the count plus one, the place behind the last value: with North
             // alone in the list, the new value becomes number 2.
             area->m_valueList->AddNewValue(CAXString("West"),
                                            static_cast<int16_t>(area->m_valueList->GetCount() + 1), -1);
         },
         [&] {
             // North was there first, West came by the desktop and East by the fresh page. East
             // appears once, so the refused page left nothing behind, and West is still there, so
             // the later save did not overwrite it.
             EXPECT_EQ(areaTexts(), (std::vector<std::string>{"North", "West", "East"}));
         }},
        // Bob saves the workflow from his desktop; the page's save of the
        // event field's values is refused.
        {"the workflow", 1, AXFourCC("wflw"), causeValues,
         [&](CAXUserSession& web) {
             CAXRequestAddEditPopupList wiring;
             wiring.m_listCode = AXFourCC("wflw");
             wiring.m_text = "Wiring";
             EXPECT_EQ(Status(web, wiring), 0);
             // This save alone must already be refused: the values belong to the workflow being
             // edited, so they are held to the workflow's stamp and not to that of the custom
             // fields.
             CAXRequestSaveEditPopupList values;
             values.m_listCode = AXFourCC("wflw");
             values.m_fieldId = 1;
             values.m_shortName = "Cause";
             values.m_longName = "Cause of the fault";
             values.m_fieldCode = "cause";
             return Ask(web, values);
         }},
    };
    const std::vector<StampedEditor> desktop = DesktopEditors();
    for (const WebStampedEdit& road : roads) {
        SCOPED_TRACE(road.what);
        const StampedEditor* editor = nullptr;
        for (const StampedEditor& candidate : desktop)
            if (std::string(candidate.what) == road.what) editor = &candidate;
        ASSERT_NE(editor, nullptr);
        OpenServer();
        // Alice opens the page alone (some pages then hold the whole project).
        CAXUserSession& web = Session(kAdmin, true);
        ASSERT_TRUE(road.open(web));
        const int32_t webSession = web.GetSessionId();
        // Noted before the locks are released, since the page has to get back afterwards exactly
        // what it had.
        const bool wholeProject = cache_->GetDatabaseLockSession() == webSession;
        // Its locks go from under it (as an administrator's release of them
        // does), and Bob saves the record from his desktop, alone on the
        // project meanwhile as some editors want (the page's session unlisted).
        cache_->ReleaseRecordLock(road.lockId, road.lockCode, webSession);
        if (wholeProject) cache_->ReleaseDatabaseLockRecordForSession(webSession);
        (void)mgr_.RemoveSession(&web);
        CAXUserSession& bob = Session(bobId);
        ASSERT_GT(editor->read(bob), 0);
        if (road.desktopChange) road.desktopChange();
        // No stamp is sent, so the save is held to the one that the desktop user's lock read a
        // moment ago, which is current, and it passes.
        auto bobSaved = editor->save(bob, 0);
        ASSERT_TRUE(bobSaved);
        ASSERT_EQ(bobSaved->GetStatus(), 0) << Text(*bobSaved);
        End(bob);
        // The same session object returns with its edit slot untouched. That slot holds the copy
        // and the stamp read before the other save.
        ASSERT_TRUE(mgr_.AddSession(&web));
        // The page takes its locks again: its save is still refused, naming Bob.
        CRecordLock* holder = nullptr;
        // The locks have to be back before the save. Without them it would be refused for the
        // missing lock, and the stamp's check would not be shown.
        ASSERT_TRUE(cache_->ObtainRecordLock(road.lockId, road.lockCode, kAdmin, webSession, &holder));
        if (wholeProject) cache_->SetDatabaseLockRecord(webSession, kAdmin);
        auto refused = road.save(web);
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->GetStatus(), CAXUserSession::kStatusInvalidData);
        const std::string text = Text(*refused);
        EXPECT_EQ(text.rfind(std::string("Your changes to ") + road.what +
                                 " were not saved: Bob Baker saved " + road.what + " on ",
                             0),
                  0u)
            << text;
        // The web wording: a refused save may end the page's edit, so the text asks the user to
        // open the page again instead of copying from an open dialog.
        EXPECT_NE(text.find("after you opened them for editing."), std::string::npos) << text;
        End(web);
        // A page read now saves.
        CAXUserSession& again = Session(kAdmin, true);
        ASSERT_TRUE(road.open(again));
        auto saved = road.save(again);
        ASSERT_TRUE(saved);
        EXPECT_EQ(saved->GetStatus(), 0) << Text(*saved);
        End(again);
        // Looks at the project after both saves, the desktop's and the fresh page's; just the road
        // with the changed values has something to compare.
        if (road.savedCheck) road.savedCheck();
    }
}

// A web session alone on the project adds a field; another user logs on
// (a restart let him in) before the save, which adds nothing.
TEST_F(ConfigHandlersTest, AWebCustomFieldAddedAloneIsRefusedOnceAnotherUserIsLoggedOn) {
    // Adding a field needs the session to be the project's only one, and that is true when the
    // page opens but no longer when it saves. The save therefore has to test it again, refuse, and
    // leave the project without the new field.
    const int32_t bobId = AddUser("Bob", "Baker", "bob@example.com");
    OpenServer();
    CAXUserSession& web = Session(kAdmin, true);
    CAXRequestLoadEditCustomFields load;
    load.m_kind = kRecordKindDefect;
    auto page = Ask<CAXResponseLoadEditCustomFields>(web, load);
    ASSERT_TRUE(page && page->GetStatus() == 0);
    CAXRequestAddCustomField add;
    AsNewPopupField(add, kRecordKindDefect, "Area", "Area of the product", "area");
    auto added = Ask<CAXResponseAddCustomField>(web, add);
    ASSERT_TRUE(added && added->GetStatus() == 0) << (added ? Text(*added) : "");
    // The session is not used further; being logged on is enough to end the other one's time
    // alone.
    Session(bobId);
    CAXRequestSaveEditCustomFields save;
    save.m_kind = kRecordKindDefect;
    auto refused = Ask(web, save);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->GetStatus(), CAXUserSession::kStatusInvalidData);
    // Searched for anywhere in the answer, as the sentence may stand between other words of the
    // page's text.
    EXPECT_NE(
        Text(*refused).find("You cannot add, delete, or sort custom fields while other users are logged in."),
        std::string::npos)
        << Text(*refused);
    EXPECT_EQ(CustomField("Area"), nullptr);
}

}  // namespace
