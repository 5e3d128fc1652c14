// The project's configuration changed over the wire on both real programs:
// norvane-dirserver and ambrix-server on 127.0.0.1, two administrators of
// one project. A workflow edited in the desktop client's form is saved, drawn
// by dot and used at once by the other administrator's next event; a second
// administrator is kept out of an edit with the holder's name until the
// first one's session ends.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "messages/ax_custom_field_messages.h"
#include "messages/ax_defect_messages.h"
#include "messages/ax_record_list_messages.h"
#include "messages/ax_report_messages.h"
#include "messages/ax_workflow_config_messages.h"
#include "model/defect.h"
#include "model/defect_workflow.h"
#include "model/event.h"
#include "model/record_kinds.h"
#include "model/reported_by.h"
#include "model/user.h"
#include "model/workflow_edit_test_helpers.h"
#include "server/app/both_servers_test_helpers.h"
#include "server/db/project/project_database.h"
#include "testing/run_program.h"
#include "testing/temp_folder.h"
#include "testing/two_servers.h"

namespace {

using ax::testing::IdNamed;
using ax::testing::TrackerClient;
using ax::testing::TwoServersSetup;

using both_servers::kSecondLogin;
// Serves both as the stored defect's initial and current state and as the state in which the new
// event is allowed. If the two differed, the defect could not take the approval.
constexpr int32_t kOpenState = 1;

using both_servers::Str;

// One open defect and a second administrator (a copy of the first under
// another login).
bool FillConfigProject(const std::string& folder) {
    // The database is filled directly, without a server. The function gives up at once if the
    // folder cannot be opened; after that, every path reaches the closing calls at the end.
    CAmbrixDatabase db;
    int32_t status = 1;
    bool repair = false;
    if (!db.Initialize(folder.c_str(), &status, true) || !db.OpenDatabaseTables(&repair)) return false;
    CDefect defect;
    defect.m_summary.Assign("Waiting for approval");
    defect.m_enteredBy = 1;
    defect.m_type = ax::testing::FirstDefectTypeId(db);
    defect.m_addLocation = 1;
    defect.m_initialStateId = kOpenState;
    defect.m_stateId = kOpenState;
    auto* report = new CReportedByRecord();
    report->m_foundBy = 1;
    defect.AddReportedBy(report, true);
    // Runs after the record has been added, since the defect then has a first reported-by record
    // to sync from.
    defect.SyncFirstReportedBy();
    // SaveDefectRecord answers -1 on failure. The next line's && then skips the second
    // administrator, but the database is still closed before false is returned.
    bool ok = db.SaveDefectRecord(&defect, true) != -1;
    ok = ok && both_servers::AddAdministratorCopy(db, kSecondLogin);
    db.CloseDatabaseTables();
    db.UnitializeDatabaseTables();
    return ok;
}

// Gives each test a project holding exactly one defect and two administrators. The workflow test
// relies on that count when it expects a single row and takes row 1 as its defect.
class ConfigRoadTest : public both_servers::FilledProjectTest {
protected:
    bool FillNewProject(const std::string& folder) override { return FillConfigProject(folder); }
};

// The first session loads, edits and saves the workflow and fetches its graph. The second then
// looks up the new state and event by name, enters the event on the only defect and saves it. The
// first session reads the defect back, so the final check sees what the server stored, not the
// object changed locally.
TEST_F(ConfigRoadTest, AWorkflowEditedOnTheDesktopIsDrawnAndUsedAtOnceByTheOtherAdministratorsEvent) {
    auto editor = First();
    CAXRequestLoadEditWorkflow load;
    load.m_recordKind = kRecordKindDefect;
    auto loadAnswer = editor->Ask(load);
    auto* loaded = dynamic_cast<CAXRequestLoadEditWorkflowResp*>(loadAnswer.get());
    ASSERT_TRUE(loaded && loaded->GetStatus() == 0 && loaded->m_workflow.object) << editor->StatusText();
    ASSERT_EQ(loaded->m_editable, 1) << "the project's only session may change the workflow";

    // The desktop form: a new state, an event leading to it allowed in the
    // open state, and the new state's assignment rule.
    CDefectWorkflowEditObj& edit = *loaded->m_workflow.object;
    // Changes the loaded object in place. The reference points into loadAnswer, which must
    // therefore outlive the save below.
    ASSERT_TRUE(ax::testing::AddApprovalStep(edit, kOpenState));
    CAXRequestSaveEditWorkflow save;
    save.m_recordKind = kRecordKindDefect;
    // Point lends the object without giving it away: it still belongs to the load answer.
    save.m_workflow.Point(&edit);
    auto saved = editor->Ask(save);
    ASSERT_TRUE(saved && saved->GetStatus() == 0) << editor->StatusText();

    // The workflow graph: dot draws the stored workflow, the client fetches the picture.
    CAXRequestRunWorkflowGraph draw;
    auto drawn = editor->Ask(draw);
    auto* graph = dynamic_cast<CAXRequestRunWorkflowGraphResp*>(drawn.get());
    ASSERT_TRUE(graph && graph->GetStatus() == 0) << editor->StatusText();
    CAXRequestReportResultFile fetch;
    // The graph answer only names a file on the server, so a second request has to bring the
    // picture over to a local path.
    fetch.m_serverPath = graph->m_fileName;
    auto picture = editor->Ask(fetch);
    auto* file = picture ? GetFileTransferPayload(picture.get()) : nullptr;
    ASSERT_TRUE(file && picture->GetStatus() == 0) << editor->StatusText();
    std::ifstream in(Str(file->GetLocalPath()), std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GE(bytes.size(), 3u);
    // FF D8 FF are the bytes a JPEG file begins with, so an error text or an empty file would fail
    // here.
    EXPECT_EQ(bytes.substr(0, 3), std::string("\xff\xd8\xff")) << "a picture dot made";
    std::filesystem::remove(Str(file->GetLocalPath()));

    // The other administrator's next event uses the new workflow.
    auto other = Second();
    CAXRequestDefectWorkflowDefinition current;
    auto definition = other->Ask(current);
    auto* workflowAnswer = dynamic_cast<CAXRequestDefectWorkflowDefinitionResp*>(definition.get());
    ASSERT_TRUE(workflowAnswer && workflowAnswer->m_workflow.object) << other->StatusText();
    const CDefectWorkflow& workflow = *workflowAnswer->m_workflow.object;
    // The test does not know the new ids beforehand, so it finds them by name in the definition
    // the second client received. The checks for more than 0 stop it if either is missing.
    const int32_t approved = IdNamed(*workflow.GetStates(), "Approved");
    const int32_t approve = IdNamed(*workflow.GetEvents(), "Approve");
    ASSERT_GT(approved, 0);
    ASSERT_GT(approve, 0);

    auto list = other->List(kRecordKindDefect);
    ASSERT_TRUE(list && list->m_recordList.object && list->m_recordList.object->GetRowCount() == 1);
    // Rows count from 1, so this is the first and only one.
    const int32_t defectId = list->m_recordList.object->GetRowRecordId(1);
    CAXRequestLoadAddDefectAction prepare;
    prepare.m_eventDefinitionId = approve;
    prepare.m_defectIds.AppendValue(defectId);
    auto prepared = other->Ask(prepare);
    auto* form = dynamic_cast<CAXRequestLoadAddDefectActionResp*>(prepared.get());
    ASSERT_TRUE(form && form->GetStatus() == 0 && form->m_form.event.object) << Str(prepared->GetText());
    // The workflow is taken out of the answer and the event is cloned, so both can be used after
    // the prepared action is cancelled.
    std::unique_ptr<CDefectWorkflow> formWorkflow(form->m_form.workflow.TakeOver());
    auto* approval = static_cast<CDefectEvent*>(form->m_form.event.object->Clone());
    CAXRequestCancelAddEditDefectAction cancel;
    other->Ask(cancel);
    CAXRequestGetItemToTrack fetchDefect;
    fetchDefect.m_kind = kRecordKindDefect;
    fetchDefect.m_recordId = defectId;
    // Fetched for editing because the defect is saved back below. The same request is sent again
    // later with 0, when the first client only reads.
    fetchDefect.m_forEditing = 1;
    auto fetched = other->Ask(fetchDefect);
    auto* item = dynamic_cast<CAXRequestGetItemToTrackResp*>(fetched.get());
    ASSERT_TRUE(item && item->m_record.object) << other->StatusText();
    std::unique_ptr<CDefect> defect(dynamic_cast<CDefect*>(item->m_record.TakeOver()));
    approval->m_date.SetToday();
    approval->m_resultState = approved;
    // The event has to be in the defect before UpdateWorkflowState runs, so that the state it
    // leads to is taken into account.
    defect->AddEvent(approval, true, formWorkflow.get());
    defect->UpdateWorkflowState(*formWorkflow);
    CAXRequestSaveItemToTrack saveDefect;
    saveDefect.m_kind = kRecordKindDefect;
    saveDefect.m_record.Point(defect.get());
    auto stored = other->Ask(saveDefect);
    ASSERT_TRUE(stored && stored->GetStatus() == 0) << Str(stored->GetText());
    fetchDefect.m_forEditing = 0;
    auto again = editor->Ask(fetchDefect);
    auto* seen = dynamic_cast<CAXRequestGetItemToTrackResp*>(again.get());
    ASSERT_TRUE(seen && seen->m_record.object);
    EXPECT_EQ(dynamic_cast<CDefect*>(seen->m_record.object)->m_stateId, approved) << "the new event moved it";
}

// The same load request is sent three times: granted to the first session, refused to the second,
// and granted to the second once the first has logged off. No save or unlock comes between, so
// only the end of the session can free the lock.
TEST_F(ConfigRoadTest, ASecondAdministratorIsKeptOutWithTheHoldersNameUntilTheFirstSessionEnds) {
    auto first = First();
    auto second = Second();
    CAXRequestLoadEditCustomFields open;
    open.m_kind = kRecordKindDefect;
    auto mine = first->Ask(open);
    ASSERT_TRUE(mine && mine->GetStatus() == 0) << first->StatusText();

    auto refused = second->Ask(open);
    // A refusal still comes as the normal page type, carrying status 22, the locked flag and the
    // holder.
    auto* page = dynamic_cast<CAXResponseLoadEditCustomFields*>(refused.get());
    ASSERT_NE(page, nullptr) << second->StatusText();
    EXPECT_EQ(page->GetStatus(), 22);
    EXPECT_EQ(page->m_locked, 'Y');
    EXPECT_FALSE(Str(page->m_lockHolder).empty());
    // The second administrator is a copy of the first, so the login is what tells them apart in
    // the holder's text.
    EXPECT_EQ(Str(page->m_lockHolder).find(kSecondLogin), std::string::npos)
        << "the holder is the first one";
    // The desktop's request reports the same lock differently: as a lock object in its answer.
    CAXRequestGetCustomFieldDefinitionEditObjList desktop;
    auto locked = second->Ask(desktop);
    auto* lockRecord = dynamic_cast<CAXRequestGetCustomFieldDefinitionEditObjListResp*>(locked.get());
    ASSERT_TRUE(lockRecord && lockRecord->m_lock.object) << "the desktop form gets the holder's lock";

    auto gone = first->LogOff();
    ASSERT_TRUE(gone && gone->GetStatus() == 0);
    auto after = second->Ask(open);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->GetStatus(), 0) << "the session that ended took its locks with it";
}

}  // namespace
