// The user session's event, attachment, numbering, merge, find and filter
// requests on both real programs: norvane-dirserver and ambrix-server on
// 127.0.0.1, two desktop clients of one project, files that travel both
// ways byte for byte, and refused requests that leave the project's files
// sound.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "messages/ax_attachment_messages.h"
#include "messages/ax_defect_messages.h"
#include "messages/ax_filter_messages.h"
#include "messages/ax_import_export_messages.h"
#include "messages/ax_message_fields.h"
#include "messages/ax_people_messages.h"
#include "messages/ax_record_list_messages.h"
#include "messages/ax_session_messages.h"
#include "model/change_notification.h"
#include "model/attachment.h"
#include "model/defect.h"
#include "model/defect_filter.h"
#include "model/defect_workflow.h"
#include "model/event.h"
#include "model/field_definition.h"
#include "model/field_item_name.h"
#include "model/filter.h"
#include "model/record_kinds.h"
#include "model/record_list.h"
#include "model/reported_by.h"
#include "model/user.h"
#include "server/app/both_servers_test_helpers.h"
#include "server/db/project/project_database.h"
#include "testing/run_program.h"
#include "testing/temp_folder.h"
#include "testing/two_servers.h"

namespace {

using ax::testing::TrackerClient;
using ax::testing::TwoServersSetup;

using both_servers::kSecondLogin;
// A new project's workflow: Fix is allowed in Open, Force Close leads to Closed.
constexpr int32_t kAssign = 1;
constexpr int32_t kFix = 3;
constexpr int32_t kForceClose = 8;
constexpr int32_t kRoadOpenState = 1;
constexpr int32_t kFixedState = 4;
// Also 8, like kForceClose, but from another numbering: that is an event definition, this the
// state that it results in.
constexpr int32_t kClosedState = 8;

using both_servers::Str;

// Binary mode matters, as the files hold \r\n pairs and arbitrary bytes that a text mode could
// alter. A file that cannot be opened gives an empty string, not an error.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The project as the tests find it: three open defects numbered 1 to 3 and
// one closed one, a saved filter on the summary, and a second project user
// (a copy of the administrator under another login).
bool FillRoadProject(const std::string& folder, int32_t* filterId) {
    CAmbrixDatabase db;
    int32_t status = 1;
    bool repair = false;
    if (!db.Initialize(folder.c_str(), &status, true) || !db.OpenDatabaseTables(&repair)) return false;
    // ok carries the first failure forward: the loop ends, the later saves are skipped, and the
    // tables are still closed before it is returned.
    bool ok = true;
    for (int i = 1; i <= 4 && ok; ++i) {
        CDefect defect;
        defect.m_summary.Assign(i == 4 ? "A closed one"
                                       : ("Defect " + std::to_string(i) + " of the road").c_str());
        defect.m_enteredBy = 1;
        defect.m_type = ax::testing::FirstDefectTypeId(db);
        defect.m_addLocation = 1;
        defect.m_initialStateId = kRoadOpenState;
        // All four start in Open. The fourth gets the closed state, the closed mark and the Force
        // Close event, set by hand so that they agree, since no workflow is passed to AddEvent.
        defect.m_stateId = i == 4 ? kClosedState : kRoadOpenState;
        defect.m_closed = i == 4 ? 1 : 0;
        auto* report = new CReportedByRecord();
        report->m_foundBy = 1;
        report->m_description.Assign("Found on the road.");
        defect.AddReportedBy(report, true);
        defect.SyncFirstReportedBy();
        if (i == 4) {
            auto* close = new CDefectEvent();
            close->m_definitionId = kForceClose;
            close->m_byUser = 1;
            close->m_date = CNVDate(2025, 3, 4);
            close->m_resultState = kClosedState;
            defect.AddEvent(close, true, nullptr);
        }
        ok = db.SaveDefectRecord(&defect, true) != -1;
    }
    // Installed before CreateRestriction is called, whose result is cast unchecked to the class
    // that belongs to the restriction code.
    InstallDefectRestrictionFactory();
    CDefectFilter filter;
    filter.m_name.Assign("Second only");
    filter.m_type = kFilterTypeDefect;
    filter.m_accessStatus = kFilterShared;
    filter.m_owner = 1;
    auto* contains =
        static_cast<CStringContainsRestriction*>(filter.CreateRestriction(kRestrictionStringContains));
    // Field 2 is the summary. "Defect 2" occurs in "Defect 2 of the road" and in none of the other
    // three summaries, so the filter selects one defect.
    contains->m_fieldId = 2;
    contains->m_search.Assign("Defect 2");
    auto* row = new FilterRow();
    row->m_restriction = contains;
    filter.InsertRow(1, row);
    *filterId = ok ? db.SaveFilterRecord(&filter) : -1;
    ok = ok && *filterId > 0;

    ok = ok && both_servers::AddAdministratorCopy(db, kSecondLogin);
    db.CloseDatabaseTables();
    db.UnitializeDatabaseTables();
    return ok;
}

// Fixture over a project filled by FillRoadProject. The tests know the defects by summary, so Find
// first turns a summary into a record id, which the lock, save, event and merge requests then use.
// Find and the helpers that report a status turn a missing answer into a plain value, 0 or 255, so
// that a test can compare it instead of following a null pointer.
class RecordHandlersRoadTest : public both_servers::FilledProjectTest {
protected:
    bool FillNewProject(const std::string& folder) override { return FillRoadProject(folder, &filterId_); }

    // The record ids of the defect list as the client sees it (request 7).
    static std::set<int32_t> Ids(TrackerClient& client) { return both_servers::DefectIdSet(client); }
    // The record id of the defect whose summary is the text (request 182).
    static int32_t Find(TrackerClient& client, int32_t number, const char* summary,
                        int32_t* foundNumber = nullptr) {
        // Tests call it with 0 and a summary, or with a number such as 500 after renumbering. No
        // answer, an answer of another class, a refused status and an empty record give 0 alike,
        // so a caller checks for 0 before using the id.
        CAXRequestFindDefectBySummaryOrID find;
        find.m_number = number;
        find.m_summary.Assign(summary);
        auto answer = client.Ask(find);
        auto* found = dynamic_cast<CAXRequestFindDefectBySummaryOrIDResp*>(answer.get());
        if (found == nullptr || found->GetStatus() != 0 || found->m_defect.object == nullptr) return 0;
        if (foundNumber != nullptr) *foundNumber = found->m_defect.object->m_number;
        return found->m_defect.object->m_recordId;
    }
    static std::unique_ptr<CDefect> FetchDefect(TrackerClient& client, int32_t id, bool lock) {
        return both_servers::FetchRecord<CDefect>(client, kRecordKindDefect, id, lock);
    }
    // 255 stands for no answer at all, so that a lost connection is not read as status 0, success.
    // The defect is lent to the request and stays with the caller.
    static uint8_t SaveDefect(TrackerClient& client, CDefect& defect) {
        CAXRequestSaveItemToTrack request;
        request.m_kind = kRecordKindDefect;
        request.m_record.Point(&defect);
        auto answer = client.Ask(request);
        return answer ? answer->GetStatus() : 255;
    }
    static std::unique_ptr<CAXRequestResponse> Archive(TrackerClient& client, const std::string& local,
                                                       const char* senderPath) {
        CAXRequestArchiveFile request;
        request.SetFileName(senderPath);
        request.SetLocalPath(local.c_str());
        return client.Ask(request);
    }
    // Request 54: the received file's bytes, or the status and text.
    static std::string Retrieve(TrackerClient& client, const std::string& name, uint8_t* status = nullptr,
                                std::string* text = nullptr) {
        CAXRequestRetrieveArchivedFile request;
        request.m_archiveName.Assign(name.c_str());
        auto answer = client.Ask(request);
        if (status != nullptr) *status = answer ? answer->GetStatus() : 255;
        if (text != nullptr && answer) *text = Str(answer->GetText());
        // The payload belongs to the answer and is not deleted here. A refusal returns an empty
        // string just as an empty file would, so tests of refusals look at the status too.
        auto* file = answer ? GetFileTransferPayload(answer.get()) : nullptr;
        if (file == nullptr || answer->GetStatus() != 0) return "";
        // The transfer has put the bytes into a file on the client's side. They are read before
        // the file is removed, which keeps repeated calls from leaving copies behind.
        const std::string path = Str(file->GetLocalPath());
        std::string bytes = ReadFile(path);
        std::filesystem::remove(path);
        return bytes;
    }
    std::string WriteLocal(const std::string& name, const std::string& bytes) {
        const std::string path = PathOf(name);
        // The unnamed stream closes at the end of the statement, so the bytes are written out
        // before the path is given to an upload.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    std::set<std::string> ArchiveFolder() {
        std::set<std::string> names;
        // The folder name is joined without a separator, so projectFolder_ has to end in one.
        for (const auto& entry : std::filesystem::directory_iterator(projectFolder_ + "Attach"))
            names.insert(entry.path().filename().string());
        return names;
    }

    int32_t filterId_ = -1;
};

// Files are archived first and belong to no defect until a save attaches them. The test asks for
// the first name before and after that save, so the change in the answer comes from the save.
TEST_F(RecordHandlersRoadTest, EventsArePreparedAndFilesTravelByteForByte) {
    auto client = First();
    const int32_t open = Find(*client, 0, "Defect 1 of the road");
    const int32_t closed = Find(*client, 0, "A closed one");
    ASSERT_NE(open, 0);
    ASSERT_NE(closed, 0);

    // A fix for the open, the closed and an unknown defect: allowed for the open one.
    CAXRequestLoadAddDefectAction prepare;
    prepare.m_eventDefinitionId = kFix;
    // The mixed list has one defect that allows the event, and that is enough for the form to be
    // prepared. The closed one alone is refused further down.
    for (int32_t id : {closed, open, 99999}) prepare.m_defectIds.AppendValue(id);
    auto prepared = client->Ask(prepare);
    auto* form = dynamic_cast<CAXRequestLoadAddDefectActionResp*>(prepared.get());
    ASSERT_NE(form, nullptr) << client->StatusText();
    ASSERT_EQ(form->GetStatus(), 0) << Str(form->GetText());
    EXPECT_EQ(form->m_allowedIds.GetCount(), 3);
    ASSERT_NE(form->m_form.event.object, nullptr);
    EXPECT_EQ(form->m_form.event.object->m_definitionId, kFix);
    ASSERT_NE(form->m_form.workflow.object, nullptr);
    ASSERT_NE(form->m_form.users.object, nullptr);
    EXPECT_GE(form->m_form.users.object->GetCount(), 2) << "both project users may be chosen";
    CAXRequestCancelAddEditDefectAction cancel;
    EXPECT_EQ(client->Ask(cancel)->GetStatus(), 0);
    CAXRequestLoadAddDefectAction closedOnly;
    closedOnly.m_eventDefinitionId = kFix;
    closedOnly.m_defectIds.AppendValue(closed);
    auto refused = client->Ask(closedOnly);
    EXPECT_EQ(refused->GetStatus(), 11);
    EXPECT_EQ(Str(refused->GetText()).rfind("Action not valid for selected ", 0), 0u)
        << Str(refused->GetText());
    EXPECT_EQ(Str(refused->GetText()).find('%'), std::string::npos);

    // Files up and down: one that the transfer compresses, one it cannot.
    std::string text;
    for (int i = 0; i < 4000; ++i) text += "line " + std::to_string(i) + " of the trace\r\n";
    std::string noise;
    // A linear congruential generator with a fixed seed gives the same bytes in each run. Unsigned
    // overflow wraps by definition, and the top eight bits are taken because the low bits of such
    // a generator repeat after short cycles.
    uint32_t seed = 12345;
    for (int i = 0; i < 150000; ++i) {
        seed = seed * 1103515245u + 12345u;
        noise += static_cast<char>(seed >> 24);
    }
    const std::set<std::string> before = ArchiveFolder();
    std::vector<std::string> names;
    for (const std::string& bytes : {text, noise}) {
        // names.size() is 0 and then 1, which gives each upload its own local file. The sender's
        // path climbs with .. and ends in a dotted name, yet the archive name must have its fixed
        // form.
        auto stored = Archive(*client, WriteLocal("upload-" + std::to_string(names.size()), bytes),
                              "C:\\Users\\ann\\..\\..\\.secret");
        auto* archived = dynamic_cast<CAXRequestArchiveFileResp*>(stored.get());
        ASSERT_NE(archived, nullptr) << client->StatusText();
        ASSERT_EQ(archived->GetStatus(), 0) << Str(archived->GetText());
        names.push_back(Str(archived->m_archiveName));
        EXPECT_EQ(names.back().size(), 12u) << names.back();
        EXPECT_EQ(names.back().substr(8), ".dat");
    }
    std::set<std::string> after = ArchiveFolder();
    for (const std::string& name : before) after.erase(name);
    EXPECT_EQ(after, (std::set<std::string>{names[0], names[1]}))
        << "nothing lands outside the archive names";

    auto second = Second();
    // An archive file goes only to a user who sees a defect it belongs to:
    // none yet, until the defect is saved with them (and a third whose file
    // is gone).
    uint8_t status = 0;
    EXPECT_EQ(Retrieve(*second, names[0], &status), "");
    EXPECT_EQ(status, 5);
    std::unique_ptr<CDefect> holder = FetchDefect(*client, open, true);
    ASSERT_NE(holder, nullptr) << client->StatusText();
    // The three attachments go to the first report of the defect. The third names no file in the
    // archive, so that a missing file can be asked for by a user who does see the defect it
    // belongs to.
    for (const std::string& name : {names[0], names[1], std::string("99999999.dat")}) {
        auto* attachment = new CFileAttachment();
        attachment->m_archivedName.Assign(name.c_str());
        attachment->SetPath(CAXString((name + ".txt").c_str()));
        holder->GetReportedByAt(1)->AddAttachment(attachment);
    }
    ASSERT_EQ(SaveDefect(*client, *holder), 0) << client->StatusText();
    // The same client, request and name as in the refusal above; the saved defect makes the
    // difference. Both files have to come back whole, whether or not the transfer compressed them.
    EXPECT_EQ(Retrieve(*second, names[0]), text);
    EXPECT_EQ(Retrieve(*second, names[1]), noise);
    for (const char* hostile : {"../AXDbOpts.dbf", "..", "/etc/passwd", "..\\DEFECTS.AXT", ".hidden", ""}) {
        // The inner status hides the outer one and starts at 0 for each name, so a value left from
        // the name before cannot pass the check. Names with path parts or a leading dot are
        // refused for their form, with 12, and not as unseen (5) or missing (16).
        uint8_t status = 0;
        std::string why;
        EXPECT_EQ(Retrieve(*second, hostile, &status, &why), "") << hostile;
        EXPECT_EQ(status, 12) << hostile;
        EXPECT_EQ(why, "Invalid/empty filename.") << hostile;
    }
    std::string why;
    // The name is well formed and attached to a visible defect, so the request gets as far as
    // opening the file and fails there.
    Retrieve(*second, "99999999.dat", &status, &why);
    EXPECT_EQ(status, 16);
    // The client learns which file, the server's log where it lies.
    EXPECT_EQ(why, "Archive file error: No such file or directory [99999999.dat ]");
}

// Two rounds of the same steps: fetch with lock, add an event to the local copy, update its state,
// save. The first assigns the defect and leaves it open, the second fixes it with a file; the
// other client then reads the result.
TEST_F(RecordHandlersRoadTest, ADesktopEventMovesTheDefectAndItsFileReachesTheOtherClient) {
    auto desktop = First();
    auto other = Second();
    const int32_t id = Find(*desktop, 0, "Defect 2 of the road");
    ASSERT_NE(id, 0);
    std::unique_ptr<CDefect> copy = FetchDefect(*desktop, id, true);
    ASSERT_NE(copy, nullptr) << desktop->StatusText();
    ASSERT_EQ(copy->m_stateId, kRoadOpenState);

    // The event dialog's data: the assignment event's defaults and the people.
    CAXRequestLoadAddDefectAction prepare;
    prepare.m_eventDefinitionId = kAssign;
    prepare.m_defectIds.AppendValue(id);
    auto prepared = desktop->Ask(prepare);
    auto* form = dynamic_cast<CAXRequestLoadAddDefectActionResp*>(prepared.get());
    ASSERT_TRUE(form != nullptr && form->GetStatus() == 0) << desktop->StatusText();
    // Taken out of the answer because the test needs it for both events: AddEvent,
    // UpdateWorkflowState and FindEvent work with it further down.
    std::unique_ptr<CDefectWorkflow> workflow(form->m_form.workflow.TakeOver());
    ASSERT_NE(workflow, nullptr);
    int32_t olga = 0;
    for (int32_t i = 1; i <= form->m_form.users.object->GetCount(); ++i) {
        int32_t userId = 0;
        CAXString name;
        form->m_form.users.object->GetAt(i, &userId, &name);
        if (Str(name).find(kSecondLogin) != std::string::npos) olga = userId;
    }
    ASSERT_NE(olga, 0);
    auto* assign = static_cast<CDefectEvent*>(form->m_form.event.object->Clone());
    CAXRequestCancelAddEditDefectAction cancel;
    desktop->Ask(cancel);
    assign->ClearAssignees();
    assign->m_assignees.AppendValue(olga);
    assign->m_date.SetToday();
    assign->m_notes.Assign("Over to Olga.");
    copy->AddEvent(assign, true, workflow.get());
    // Comes after AddEvent, so that the new event counts when the state is worked out.
    copy->UpdateWorkflowState(*workflow);
    ASSERT_EQ(SaveDefect(*desktop, *copy), 0) << desktop->StatusText();
    std::unique_ptr<CDefect> assigned = FetchDefect(*other, id, false);
    ASSERT_NE(assigned, nullptr);
    EXPECT_TRUE(assigned->IsUserAssigned(olga)) << "the assignment walk gives it to Olga";
    EXPECT_EQ(assigned->m_stateId, kRoadOpenState);

    // The fix, with the trace the desktop archives before it saves.
    std::string trace;
    for (int i = 0; i < 3000; ++i) trace += "frame " + std::to_string(i) + "\r\n";
    auto stored = Archive(*desktop, WriteLocal("trace.log", trace), "C:\\Users\\ann\\trace.log");
    auto* archived = dynamic_cast<CAXRequestArchiveFileResp*>(stored.get());
    ASSERT_TRUE(archived != nullptr && archived->GetStatus() == 0) << desktop->StatusText();
    copy = FetchDefect(*desktop, id, true);
    ASSERT_NE(copy, nullptr) << "the save ended the edit: the desktop takes the lock again";
    auto* fix = new CDefectEvent();
    fix->CopyDefinitionValues(*workflow->FindEvent(kFix));
    {
        // The fix's required fields, from the field definitions the event form carries.
        CAXRequestLoadAddDefectAction fixForm;
        fixForm.m_eventDefinitionId = kFix;
        fixForm.m_defectIds.AppendValue(id);
        auto answer = desktop->Ask(fixForm);
        auto* loaded = dynamic_cast<CAXRequestLoadAddDefectActionResp*>(answer.get());
        ASSERT_TRUE(loaded != nullptr && loaded->m_form.fieldDefinitions.object != nullptr)
            << desktop->StatusText();
        const CAXFieldDefinitionList& fields = *loaded->m_form.fieldDefinitions.object;
        for (int32_t i = 1; i <= fields.GetCount(); ++i) {
            const CAXFieldDefinition* field = fields.GetDefinition(i);
            // Passes over fields of other events, fields that are not custom and optional ones.
            // What is left gets the first item of its value list, stored as that item's record id;
            // a missing or empty list stops the test.
            if (field == nullptr || field->m_EntityRID != kFix || !field->IsCustomField() || field->m_Required == 0)
                continue;
            ASSERT_TRUE(field->m_valueList != nullptr && field->m_valueList->GetCount() > 0);
            fix->m_customValues.SetValueLong(field->GetRecordId(), field->m_valueList->GetItem(1)->GetRecordId());
        }
        CAXRequestCancelAddEditDefectAction done;
        desktop->Ask(done);
    }
    fix->m_byUser = olga;
    fix->m_date.SetToday();
    fix->m_resultState = kFixedState;
    auto* file = new CFileAttachment();
    file->m_fileName.Assign("trace.log");
    // Links the attachment to the stored bytes, which are retrieved by this name; m_fileName
    // beside it has no part in that.
    file->m_archivedName = archived->m_archiveName;
    file->m_fileSize = static_cast<int32_t>(trace.size());
    fix->AddAttachment(file);
    copy->AddEvent(fix, true, workflow.get());
    copy->UpdateWorkflowState(*workflow);
    ASSERT_EQ(SaveDefect(*desktop, *copy), 0) << desktop->StatusText();

    // The other client hears of it and sees the moved defect, its history
    // and the file.
    auto keepAlive = other->Handshake();
    ASSERT_TRUE(keepAlive);
    EXPECT_TRUE(keepAlive->HasFlags(CAXRequest::kFlagChangesWaiting));
    std::unique_ptr<CDefect> seen = FetchDefect(*other, id, false);
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(seen->m_stateId, kFixedState) << "the fix moved it";
    ASSERT_EQ(seen->GetEventCount(), 2);
    EXPECT_EQ(seen->m_assignees.GetCount(), 0) << "a fix ends the assignment";
    ASSERT_GT(seen->GetHistoryCount(), 0);
    const CNVEvent* savedFix = seen->GetEventAt(2);
    ASSERT_EQ(savedFix->GetAttachmentCount(), 1);
    const CFileAttachment* savedFile = savedFix->GetAttachmentAt(1);
    EXPECT_EQ(Str(savedFile->m_fileName), "trace.log");
    // The archive name comes from the defect as the other client read it, so the link is tested
    // from the save to the bytes.
    EXPECT_EQ(Retrieve(*other, Str(savedFile->m_archivedName)), trace);
}

// The steps build on one another: the renumbering gives d2 500 and d1 501, the merge compares the
// numbers, and the searches run on the three defects left. Record ids are looked up first, because
// they stay the same while the numbers change.
TEST_F(RecordHandlersRoadTest, NumbersMergesFindsAndFiltersReachBothClients) {
    auto client = First();
    auto watcher = Second();
    const int32_t d1 = Find(*client, 0, "Defect 1 of the road");
    const int32_t d2 = Find(*client, 0, "Defect 2 of the road");
    const int32_t d3 = Find(*client, 0, "Defect 3 of the road");
    ASSERT_TRUE(d1 != 0 && d2 != 0 && d3 != 0);

    CAXRequestLoadRenumber start;
    auto startAnswer = client->Ask(start);
    auto* next = dynamic_cast<CAXRequestLoadRenumberResp*>(startAnswer.get());
    ASSERT_NE(next, nullptr);
    EXPECT_GT(next->m_nextNumber, 4);

    CAXRequestRenumberDefects renumber;
    renumber.m_firstNumber = 500;
    // Numbers are given in the order of the ids, so d2 takes 500 and d1 takes 501.
    renumber.m_defectIds.AppendValue(d2);
    renumber.m_defectIds.AppendValue(d1);
    ASSERT_EQ(client->Ask(renumber)->GetStatus(), 0) << client->StatusText();
    int32_t number = 0;
    EXPECT_EQ(Find(*watcher, 500, "", &number), d2);
    EXPECT_EQ(Find(*watcher, 501, ""), d1);
    auto keepAlive = watcher->Handshake();
    ASSERT_TRUE(keepAlive);
    EXPECT_TRUE(keepAlive->HasFlags(CAXRequest::kFlagChangesWaiting)) << "the other client learns of it";
    CAXRequestGetChangeNotifications fetch;
    auto changes = watcher->Ask(fetch);
    auto* notices = dynamic_cast<CAXRequestGetChangeNotificationsResp*>(changes.get());
    ASSERT_TRUE(notices && notices->m_notifications.object);
    bool seen = false;
    for (int32_t i = 1; i <= notices->m_notifications.object->GetCount(); ++i) {
        const CChangeNotification* n = notices->m_notifications.object->GetItem(i);
        seen = seen || (n->m_recordId == d2 && n->m_recordKind == kRecordKindDefect);
    }
    EXPECT_TRUE(seen);

    renumber.m_firstNumber = 3;  // defect 3 has that number
    // One number in use refuses the whole request: d2 would take 3, which d3 holds.
    auto collides = client->Ask(renumber);
    EXPECT_EQ(collides->GetStatus(), 34);
    EXPECT_EQ(Str(collides->GetText()), "Renumber values already in use.");
    EXPECT_EQ(Find(*client, 500, ""), d2) << "nothing renumbered";

    CAXRequestMergeDefects merge;
    merge.m_ids.AppendValue(d1);
    merge.m_ids.AppendValue(d3);
    auto merged = client->Ask(merge);
    auto* mergeAnswer = dynamic_cast<CAXRequestMergeDefectsResp*>(merged.get());
    ASSERT_NE(mergeAnswer, nullptr);
    ASSERT_EQ(mergeAnswer->GetStatus(), 0) << Str(mergeAnswer->GetText());
    // d1 now has 501 and d3 still 3, so d3 survives although d1 stands first in the request.
    EXPECT_EQ(mergeAnswer->m_remaining, d3) << "the lower number stays";
    EXPECT_EQ(Ids(*watcher).count(d1), 0u);

    // The text search becomes the list; the saved filter, and a client's own
    // advanced find, each replace it.
    CAXRequestFindDefects search;
    search.m_searchKind = 1;
    search.m_text.Assign("3 of the");
    ASSERT_EQ(client->Ask(search)->GetStatus(), 0);
    EXPECT_EQ(Ids(*client), std::set<int32_t>{d3});
    CAXRequestUseFilter use;
    use.m_filterId = filterId_;
    ASSERT_EQ(client->Ask(use)->GetStatus(), 0);
    EXPECT_EQ(Ids(*client), std::set<int32_t>{d2});
    CAXRequestLoadEditFilter view;
    view.m_filterId = filterId_;
    view.m_loadMode = 2;
    auto viewed = client->Ask(view);
    EXPECT_EQ(viewed->GetStatus(), 0) << Str(viewed->GetText());

    // The filter is built on the client's side, so the factory is installed in the test itself and
    // does not hang on the fill having run in the same process.
    InstallDefectRestrictionFactory();
    CAXRequestAdvancedFindDefects install;
    auto* own = new CDefectFilter();
    auto* closedOnly =
        static_cast<CStringContainsRestriction*>(own->CreateRestriction(kRestrictionStringContains));
    closedOnly->m_fieldId = 2;
    closedOnly->m_search.Assign("closed");
    auto* row = new FilterRow();
    row->m_restriction = closedOnly;
    own->InsertRow(1, row);
    install.m_filter.object = own;
    // An advanced find takes two requests: one brings the filter, a second runs it, and the list
    // is read after both. "closed" matches "A closed one" alone.
    ASSERT_EQ(client->Ask(install)->GetStatus(), 0);
    CAXRequestExecuteAdvancedSearch run;
    ASSERT_EQ(client->Ask(run)->GetStatus(), 0);
    EXPECT_EQ(Ids(*client).size(), 1u);
    // Four defects less the one merged away give three, untouched by the first client's searches.
    EXPECT_EQ(Ids(*watcher).size(), 3u) << "the other client's list is its own";
}

// The cases run in order through one session, and the order matters: until the saved filter is
// opened nothing is under edit, afterwards a filter is. The list of ids from before is compared at
// the end.
TEST_F(RecordHandlersRoadTest, RefusedRequestsAnswerWithTheirStatusAndChangeNothing) {
    auto client = First();
    const std::set<int32_t> before = Ids(*client);
    const int32_t d1 = Find(*client, 0, "Defect 1 of the road");
    struct Case {
        const char* what;
        std::unique_ptr<CAXRequest> request;
        uint8_t status;
        const char* text;  // null: not compared
    };
    std::vector<Case> cases;
    auto add = [&](const char* what, CAXRequest* request, uint8_t status, const char* text = nullptr) {
        cases.push_back(Case{what, std::unique_ptr<CAXRequest>(request), status, text});
    };
    {
        auto* r = new CAXRequestLoadAddDefectAction();
        r->m_eventDefinitionId = kFix;
        r->m_defectIds.AppendValue(424242);
        add("an event for an unknown defect", r, 11);
    }
    {
        // Status 7 answers a request that needs a record under edit when there is none; the defect
        // exists, it was just not opened.
        auto* r = new CAXRequestDeleteDefectAction();
        r->m_defectId = d1;
        r->m_eventNumber = 1;
        add("deleting an event of a defect not under edit", r, 7);
    }
    {
        auto* r = new CAXRequestAddRemoveNotifyUser();
        r->m_userIds.Assign("1");
        add("a notify user without a defect under edit", r, 7);
    }
    {
        auto* r = new CAXRequestRemoveAttachment();
        r->m_defectId = d1;
        r->m_reportedBy = 1;
        r->m_position = 1;
        add("removing an attachment of a defect not under edit", r, 7);
    }
    {
        auto* r = new CAXRequestRemoveEventAttachment();
        r->m_position = 1;
        add("removing an attachment without an event", r, 6);
    }
    {
        auto* r = new CAXRequestFindDefects();
        r->m_searchKind = 77;
        add("a text search in no field", r, 5);
    }
    {
        auto* r = new CAXRequestLoadEditFilter();
        r->m_filterId = 424242;
        r->m_loadMode = 2;
        add("viewing an unknown filter", r, 6);
    }
    {
        // The filter exists, so the refusal is for the missing edit and not for the id.
        auto* r = new CAXRequestValidateEditingFilter();
        r->m_filterId = filterId_;
        add("validating a filter not under edit", r, 7);
    }
    {
        auto* r = new CAXRequestSaveFilterRestriction();
        r->m_filterId = filterId_;
        r->m_fieldCode = 2;
        r->BeginValues();
        add("a restriction for a filter not under edit", r, 7);
    }
    {
        // From here on the session edits the saved filter.
        auto* r = new CAXRequestLoadEditFilter();
        // Mode 1 opens the edit that the next three cases rely on; placed before this one, they
        // would meet no edit at all.
        r->m_filterId = filterId_;
        r->m_loadMode = 1;
        add("editing the saved filter", r, 0);
    }
    {
        auto* r = new CAXRequestDeleteDefectAction();
        // The id is that of the record under edit, but the record is a filter. A check of the id
        // alone would let the request through, so the kind has to count too.
        r->m_defectId = filterId_;
        r->m_eventNumber = 1;
        add("a filter under edit taken for a defect", r, 7);
    }
    {
        auto* r = new CAXRequestAddRemoveNotifyUser();
        r->m_userIds.Assign("1");
        add("a notify user added to a filter", r, 7);
    }
    {
        auto* r = new CAXRequestAddRemoveUsers();
        r->m_userIds.Assign("1");
        add("a group member added to a filter", r, 7);
    }
    add("converting an advanced find that does not exist", new CAXRequestConvertAdvancedSearchToFilter(), 7);
    {
        auto* r = new CAXRequestMergeDefects();
        r->m_ids.AppendValue(d1);
        r->m_ids.AppendValue(424242);
        // The cache merges what exists; an unknown id adds nothing.
        add("merging with an unknown defect", r, 0);
    }
    {
        // The unknown id is passed over, and the answer is still 0.
        auto* r = new CAXRequestRenumberDefects();
        r->m_firstNumber = 900;
        r->m_defectIds.AppendValue(424242);
        add("renumbering an unknown defect", r, 0);
    }
    {
        auto* r = new CAXRequestReportBugScreen();
        r->m_value = servers_->ProjectId();
        add("bug-submission page data in a logged-on session", r, 16, "Unhandled Request!.");
    }
    {
        // Stands last, because the search becomes the session's list and leaves it empty, which
        // the check after the loop expects.
        auto* r = new CAXRequestFindDefects();
        r->m_searchKind = 1;
        r->m_text.Assign(std::string(200000, 'x').c_str());
        add("a search text of 200000 characters", r, 0);
    }
    // One connection serves the whole list, so each answer also shows that the session outlived
    // the refusal before it.
    for (Case& c : cases) {
        auto answer = client->Ask(*c.request);
        ASSERT_TRUE(answer) << c.what << ": " << client->StatusText();
        EXPECT_EQ(answer->GetStatus(), c.status) << c.what << ": " << Str(answer->GetText());
        if (c.text != nullptr) EXPECT_EQ(Str(answer->GetText()), c.text) << c.what;
        if (c.status != 0) EXPECT_TRUE(answer->HasFlags(CAXRequest::kFlagError)) << c.what;
    }
    EXPECT_TRUE(Ids(*client).empty()) << "the long search matches nothing";
    CAXRequestUseFilter none;
    // Filter 0 brings back the whole list; with the long search still in force the comparison with
    // before would fail.
    none.m_filterId = 0;
    ASSERT_EQ(client->Ask(none)->GetStatus(), 0);
    EXPECT_EQ(Ids(*client), before) << "nothing was merged, renumbered or lost";
}

}  // namespace
