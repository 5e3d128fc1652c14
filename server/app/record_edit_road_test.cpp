// Editing records on both real programs: norvane-dirserver and ambrix-server
// on 127.0.0.1, two desktop clients of one project (each a directory user
// who is a project user), the record lock between them, the save that the
// other client learns of, deletes and duplicates with their progress texts,
// a bulk change of 200 defects with an event, and refused input that leaves
// the project's files sound.
#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "messages/ax_config_messages.h"
#include "messages/ax_defect_messages.h"
#include "messages/ax_record_list_messages.h"
#include "messages/ax_session_messages.h"
#include "model/bulk_change.h"
#include "model/change_notification.h"
#include "model/defect.h"
#include "model/defect_workflow.h"
#include "model/event.h"
#include "model/record_kinds.h"
#include "model/record_list.h"
#include "model/record_lock.h"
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

// The project administrator copied under the login, so that the directory
// user of that login is a project user too.
bool AddProjectUser(const std::string& folder, const char* login) {
    // The copy is written straight into the project's tables, outside both servers. Both open
    // steps have to succeed before a record is touched; a false result goes back through the fill
    // callback, which turns it into a failed expectation.
    CAmbrixDatabase db;
    int32_t status = 1;
    bool repair = false;
    if (!db.Initialize(folder.c_str(), &status, true) || !db.OpenDatabaseTables(&repair)) return false;
    // The result is kept instead of returned at once, so that the tables are closed and the
    // database released whether or not the copy was added.
    const bool ok = both_servers::AddAdministratorCopy(db, login);
    db.CloseDatabaseTables();
    db.UnitializeDatabaseTables();
    return ok;
}

// Fixture whose tests share one flow: StartWith fills a project and starts the servers, First and
// Second log on, a record is fetched with or without its lock, changed in the client's own copy
// and sent back with Save. What the server kept is then read by a fresh fetch. projectFolder_ and
// servers_ link the fill callback, the log-ons and the closing file check.
class RecordEditRoadTest : public both_servers::BothServersTest {
protected:
    // Both servers with a project of count defects and a second project user.
    void StartWith(int count) {
        TwoServersSetup setup;
        setup.otherUsers = {kSecondLogin};
        setup.fillProject = [this, count](const std::string& folder) {
            projectFolder_ = folder;
            std::string why;
            const bool ok =
                ax::testing::AddDefects(folder, count, &why) && AddProjectUser(folder, kSecondLogin);
            EXPECT_TRUE(ok) << why;
            return ok;
        };
        StartServers(setup);
    }
    std::unique_ptr<TrackerClient> First(CDefectWorkflow** workflow = nullptr) {
        return LogOn(servers_->Login(), servers_->Password(), workflow);
    }
    std::unique_ptr<TrackerClient> Second() {
        return LogOn(kSecondLogin, servers_->PasswordOf(kSecondLogin));
    }

    // The first active event the workflow allows in its default state; 0 for none.
    static int32_t FirstEventOfNewDefects(const CDefectWorkflow& workflow) {
        // Events are numbered from 1, and a workflow without an event list skips the loop and
        // gives 0. A switched-off event is passed over even if the default state would allow it.
        const CEventDefinitionList* events = workflow.GetEvents();
        for (int32_t i = 1; events != nullptr && i <= events->GetCount(); ++i) {
            const CEventDefinition* event = events->GetEvent(i);
            if (event->m_Active != 0 &&
                workflow.IsEventAllowed(event->GetId(), workflow.GetDefaultStateId(), true))
                return event->GetId();
        }
        return 0;
    }
    // The first user logged on, with the first event a new defect may take
    // in eventId (0 when the log-on brought no workflow or it offers none).
    std::unique_ptr<TrackerClient> FirstWithEvent(int32_t& eventId) {
        // The log-on hands back a raw workflow that the caller has to delete, hence the unique_ptr
        // right after it. The workflow dies when the function returns, so just the event id leaves
        // it.
        CDefectWorkflow* raw = nullptr;
        auto client = First(&raw);
        std::unique_ptr<CDefectWorkflow> workflow(raw);
        eventId = workflow != nullptr ? FirstEventOfNewDefects(*workflow) : 0;
        return client;
    }
    // Record ids in the order of the list's rows, which count from 1. A missing list fails the
    // expectation without stopping the test; the result is then empty, which a caller's size check
    // catches.
    static std::vector<int32_t> DefectIds(TrackerClient& client) {
        std::vector<int32_t> ids;
        auto list = client.List(kRecordKindDefect);
        EXPECT_TRUE(list && list->GetStatus() == 0);
        for (int32_t row = 1;
             list && list->m_recordList.object && row <= list->m_recordList.object->GetRowCount(); ++row)
            ids.push_back(list->m_recordList.object->GetRowRecordId(row));
        return ids;
    }
    static std::unique_ptr<CAXRequestGetItemToTrackResp> Fetch(TrackerClient& client, int32_t kind,
                                                               int32_t id, bool lock) {
        return both_servers::FetchItem(client, kind, id, lock);
    }
    // TakeOver moves the defect out of the answer, so that it outlives the answer destroyed on
    // return. The cast is right because the request names the defect kind. A non-null result does
    // not prove that the lock was granted: neither the status nor m_lock is looked at.
    static std::unique_ptr<CDefect> FetchDefect(TrackerClient& client, int32_t id, bool lock) {
        auto answer = Fetch(client, kRecordKindDefect, id, lock);
        if (!answer || answer->m_record.object == nullptr) return nullptr;
        return std::unique_ptr<CDefect>(static_cast<CDefect*>(answer->m_record.TakeOver()));
    }
    // Point lends the record to the request: the caller still owns it, which is why the tests can
    // pass a unique_ptr's get() or an object on the stack. The status is left to the caller, since
    // refused saves are tested too.
    static std::unique_ptr<CAXRequestResponse> Save(TrackerClient& client, int32_t kind,
                                                    CItemToTrack* record) {
        CAXRequestSaveItemToTrack request;
        request.m_kind = kind;
        request.m_record.Point(record);
        return client.Ask(request);
    }
    // The project folder checked by the table tool, once the servers stopped.
    void ExpectSoundFiles() {
        // The assertion leaves this helper when the servers fail to stop, so the tables are not
        // read while a server may still write them.
        ASSERT_TRUE(servers_->Stop());
        servers_.reset();
        ExpectSoundTables(projectFolder_);
        projectFolder_.clear();
    }
};

// The whole life of one edit: lock, refusal of the second client, save, notice, and the history
// that the second client reads. The order is fixed, since the lock has to be held while the other
// client asks, and the notice exists after the save.
TEST_F(RecordEditRoadTest, ADesktopEditHoldsTheLockAndTheOtherClientSeesTheSavedChangeAndItsHistory) {
    StartWith(3);
    auto editor = First();
    auto other = Second();
    const std::vector<int32_t> ids = DefectIds(*editor);
    ASSERT_EQ(ids.size(), 3u);
    const int32_t id = ids[1];

    std::unique_ptr<CDefect> copy = FetchDefect(*editor, id, true);
    ASSERT_NE(copy, nullptr) << editor->StatusText();

    // The other client is kept out and told who holds the defect.
    auto theirs = Fetch(*other, kRecordKindDefect, id, true);
    ASSERT_NE(theirs, nullptr);
    // A filled m_lock means that somebody else holds the record; the request itself is still
    // answered. In the bulk change test an empty m_lock is the sign that the lock was obtained.
    ASSERT_NE(theirs->m_lock.object, nullptr);
    // The edit page is a second way to the same lock, with its own answer: a flag and a message.
    // Just the holder's login is searched for in the message, so its other wording may change.
    CAXRequestLoadEditDefect load;
    load.m_defectId = id;
    load.m_reportedBy = 1;
    load.m_mode = 1;
    auto page = other->Ask(load);
    auto* loaded = dynamic_cast<CAXRequestLoadEditDefectResp*>(page.get());
    ASSERT_NE(loaded, nullptr) << other->StatusText();
    EXPECT_EQ(loaded->m_locked, 'Y');
    EXPECT_NE(std::string(loaded->m_lockMessage.GetCString()).find(servers_->Login()), std::string::npos)
        << loaded->m_lockMessage.GetCString();

    copy->SetSummary(CAXString("Changed over the wire"));
    copy->m_priority = 2;
    auto saved = Save(*editor, kRecordKindDefect, copy.get());
    ASSERT_NE(saved, nullptr) << editor->StatusText();
    EXPECT_EQ(saved->GetStatus(), 0) << editor->StatusText();

    auto keepAlive = other->Handshake();
    ASSERT_NE(keepAlive, nullptr);
    EXPECT_TRUE(keepAlive->HasFlags(CAXRequest::kFlagChangesWaiting));
    CAXRequestGetChangeNotifications fetch;
    auto changes = other->Ask(fetch);
    auto* list = dynamic_cast<CAXRequestGetChangeNotificationsResp*>(changes.get());
    ASSERT_TRUE(list != nullptr && list->m_notifications.object != nullptr);
    // The list may hold other notices, so one entry has to match in id, kind and change type
    // together; 2 is the type expected for a changed record.
    bool told = false;
    for (int32_t i = 1; i <= list->m_notifications.object->GetCount(); ++i) {
        const CChangeNotification* n = list->m_notifications.object->GetItem(i);
        told = told || (n->m_recordId == id && n->m_recordKind == kRecordKindDefect && n->m_changeType == 2);
    }
    EXPECT_TRUE(told);

    std::unique_ptr<CDefect> now = FetchDefect(*other, id, true);
    ASSERT_NE(now, nullptr);
    EXPECT_STREQ(now->m_summary.GetCString(), "Changed over the wire");
    EXPECT_EQ(now->m_priority, 2);
    ASSERT_GT(now->GetHistoryCount(), 0);
    std::string history;
    for (int32_t i = 1; i <= now->GetHistoryCount(); ++i)
        history += std::string(now->GetHistoryAt(i)->m_text.GetCString()) + "\n";
    EXPECT_NE(history.find("Summary"), std::string::npos) << history;
    EXPECT_NE(history.find("Priority"), std::string::npos) << history;
}

TEST_F(RecordEditRoadTest, DuplicatingReportsProgressAndDeletingRemovesTheDefects) {
    StartWith(12);
    auto client = First();
    const std::vector<int32_t> ids = DefectIds(*client);
    ASSERT_EQ(ids.size(), 12u);

    CAXRequestDuplicateRecords duplicate;
    duplicate.m_kind = kRecordKindDefect;
    for (int32_t id : ids) duplicate.m_recordIds.AppendValue(id);
    std::vector<std::string> progress;
    auto answer = client->Ask(duplicate, progress);
    ASSERT_NE(answer, nullptr) << client->StatusText();
    EXPECT_EQ(answer->GetStatus(), 0) << client->StatusText();
    // Processed from the last to the first: after positions 10, 5 and 1.
    ASSERT_EQ(progress.size(), 3u);
    // The share counts the records finished before the current one, 12 minus the position. At 10
    // that is 2 of 12, 16.7 shown as 17; at 5 it is 7 of 12, or 58; at 1 it is 11 of 12, 91.7
    // shown as 92. The leading blank pads the number to three places.
    const char* percents[] = {" 17% complete.", " 58% complete.", " 92% complete."};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(progress[i].rfind("Duplicating ", 0), 0u) << progress[i];
        EXPECT_EQ(progress[i].find("%DFLM_L%"), std::string::npos) << "the label is the project's";
        EXPECT_NE(progress[i].find(std::string("... ") + percents[i]), std::string::npos) << progress[i];
    }
    EXPECT_EQ(DefectIds(*client).size(), 24u);

    CAXRequestDeleteRecords remove;
    remove.m_kind = kRecordKindDefect;
    remove.m_recordIds.AppendValue(ids[0]);
    remove.m_recordIds.AppendValue(ids[1]);
    auto deleted = client->Ask(remove);
    ASSERT_NE(deleted, nullptr);
    EXPECT_EQ(deleted->GetStatus(), 0) << client->StatusText();
    // The size covers both deletions, while the search proves that ids[0] itself is gone and not
    // some other defect.
    const std::vector<int32_t> left = DefectIds(*client);
    EXPECT_EQ(left.size(), 22u);
    EXPECT_EQ(std::find(left.begin(), left.end(), ids[0]), left.end());
}

TEST_F(RecordEditRoadTest, ABulkChangeOfTwoHundredDefectsAddsTheEventToEachAndGivesEveryLockBack) {
    StartWith(200);
    int32_t eventId = 0;
    auto client = FirstWithEvent(eventId);
    ASSERT_NE(eventId, 0) << "the log-on brings the workflow, which offers an event to a new defect";
    const std::vector<int32_t> ids = DefectIds(*client);
    ASSERT_EQ(ids.size(), 200u);

    // The unique_ptr owns the change while it is filled; release() then passes it to the request,
    // and owns = 1 leaves the deletion to the request.
    auto change = std::make_unique<CBulkFieldChange>();
    for (int32_t id : ids) change->m_defectIds.AppendValue(id);
    // The blank at the front belongs to the text: appended, it parts the mark from the old
    // summary, and the check below searches for the mark with its blank.
    change->m_general->m_text = " [triaged]";
    change->m_general->m_append = 1;
    CDefectEventBulkChange* entry = change->m_eventChanges.FindOrCreate(eventId);
    entry->m_definitionId = eventId;
    entry->m_text = "Triaged in bulk";
    CAXRequestSaveEditBulkFieldChanges save;
    save.m_change.object = change.release();
    save.m_change.owns = 1;
    std::vector<std::string> progress;
    auto answer = client->Ask(save, progress);
    ASSERT_NE(answer, nullptr) << client->StatusText();
    EXPECT_EQ(answer->GetStatus(), 0) << client->StatusText();
    // 200 defects in steps of five give 40 texts. The first comes after 5 of 200, 2.5 percent
    // shown as 2, and the last after 200 of 200. Numbers are padded to three places.
    ASSERT_EQ(progress.size(), 40u) << "one text every fifth defect";
    EXPECT_EQ(progress.front(), "  2%");
    EXPECT_EQ(progress.back(), "100%");

    CAXRequestGetItemToTrackList read;
    read.m_kind = kRecordKindDefect;
    for (int32_t id : ids) read.m_recordIds.AppendValue(id);
    auto records = client->Ask(read);
    auto* list = dynamic_cast<CAXRequestGetItemToTrackListResp*>(records.get());
    ASSERT_TRUE(list != nullptr && list->m_list.object != nullptr);
    ASSERT_EQ(list->m_list.object->GetCount(), 200);
    for (int32_t i = 1; i <= 200; ++i) {
        const auto* defect = static_cast<const CDefect*>(list->m_list.object->GetItem(i));
        ASSERT_NE(std::string(defect->m_summary.GetCString()).find(" [triaged]"), std::string::npos);
        // Exactly one match is wanted: 0 means that the defect was missed, 2 that the event was
        // added twice. The notes are compared too, so that an event of the same definition with
        // other notes does not count.
        int32_t added = 0;
        for (int32_t e = 1; e <= defect->GetEventCount(); ++e)
            if (defect->GetEventAt(e)->m_definitionId == eventId &&
                defect->GetEventAt(e)->m_notes.CompareText("Triaged in bulk") == 0)
                ++added;
        ASSERT_EQ(added, 1) << "defect " << defect->m_number;
    }
    // Every lock went back, the last defect's too.
    auto other = Second();
    // An empty m_lock shows that the second client got the lock, which it could not while the
    // first client, still logged on, held it.
    for (int32_t id : {ids.front(), ids.back()}) {
        auto locked = Fetch(*other, kRecordKindDefect, id, true);
        ASSERT_NE(locked, nullptr);
        EXPECT_EQ(locked->m_lock.object, nullptr) << "defect " << id;
    }
}

TEST_F(RecordEditRoadTest, AnEventForTwelveDefectsReportsProgressAfterTheFifthAndTheTenth) {
    StartWith(12);
    int32_t eventId = 0;
    auto client = FirstWithEvent(eventId);
    ASSERT_NE(eventId, 0) << "the log-on brings the workflow, which offers an event to a new defect";
    CAXRequestSaveDefectAction save;
    for (int32_t id : DefectIds(*client)) save.m_defectIds.AppendValue(id);
    save.m_eventDefinitionId = static_cast<int16_t>(eventId);
    auto* event = new CDefectEvent();
    event->m_definitionId = eventId;
    event->m_date.SetToday();
    event->m_notes = "Seen";
    save.m_event.object = event;
    save.m_event.owns = 1;
    std::vector<std::string> progress;
    auto answer = client->Ask(save, progress);
    ASSERT_NE(answer, nullptr) << client->StatusText();
    EXPECT_EQ(answer->GetStatus(), 0) << client->StatusText();
    // 5 of 12 is 41.7, shown as 42, and 10 of 12 is 83.3, shown as 83. Twelve is no multiple of
    // five, so no text for the end follows. The sign stands in front here, unlike in the bulk
    // change.
    EXPECT_EQ(progress, (std::vector<std::string>{"% 42", "% 83"}));
}

TEST_F(RecordEditRoadTest, TheDirectorysAdministratorSavesItsOwnUserRecordAndAddressInAProject) {
    // A project whose user is the directory's own Administrator (as one that
    // the admin utility makes for it).
    TwoServersSetup setup;
    setup.fillProject = [this](const std::string& folder) {
        projectFolder_ = folder;
        const bool ok = AddProjectUser(folder, "Administrator");
        EXPECT_TRUE(ok);
        return ok;
    };
    StartServers(setup);
    auto client = std::make_unique<TrackerClient>(servers_->ServerPort());
    ASSERT_NE(client->Connect(), nullptr);
    auto logon = client->LogOn(servers_->ProjectId(), "Administrator", "");
    ASSERT_TRUE(logon && logon->GetStatus() == 0) << client->StatusText();
    // The log-on answer's value serves as the record id of the user who logged on, which the
    // fetches below need.
    const int32_t self = logon->m_value;

    // Its own record, as User Options and Users > Edit save it: an address
    // and a display setting of the project.
    auto own = both_servers::FetchRecord<CUser>(*client, kRecordKindUser, self, true);
    ASSERT_NE(own, nullptr) << client->StatusText();
    own->SetPrimaryEmailAddress(CAXString("root@example.com"));
    ASSERT_NE(own->GetDisplaySettings(), nullptr);
    own->GetDisplaySettings()->m_recordsPerPage = 45;
    auto saved = Save(*client, kRecordKindUser, own.get());
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->GetStatus(), 0) << client->StatusText();

    // A second object read from the server, so the values compared are the stored ones and not
    // those just set in own.
    auto again = both_servers::FetchRecord<CUser>(*client, kRecordKindUser, self, false);
    ASSERT_NE(again, nullptr);
    CAXString address;
    again->GetPrimaryEmailAddress(address);
    EXPECT_STREQ(address.GetCString(), "root@example.com");
    ASSERT_NE(again->GetDisplaySettings(), nullptr);
    EXPECT_EQ(again->GetDisplaySettings()->m_recordsPerPage, 45);
    // Its password stays the directory's.
    ASSERT_NE(client->LogOff(), nullptr);
    // A new connection logs on with the same credentials as before; had the save altered them,
    // this log-on would fail.
    auto next = std::make_unique<TrackerClient>(servers_->ServerPort());
    ASSERT_NE(next->Connect(), nullptr);
    auto loggedOn = next->LogOn(servers_->ProjectId(), "Administrator", "");
    EXPECT_TRUE(loggedOn && loggedOn->GetStatus() == 0) << next->StatusText();
}

TEST_F(RecordEditRoadTest, RefusedInputAnswersItsStatusAndLeavesTheFilesSound) {
    StartWith(2);
    auto client = First();
    auto other = Second();
    const std::vector<int32_t> ids = DefectIds(*client);
    ASSERT_EQ(ids.size(), 2u);

    auto unknown = Fetch(*client, kRecordKindDefect, 987654, true);
    ASSERT_NE(unknown, nullptr);
    EXPECT_EQ(unknown->GetStatus(), 6);

    // A copy fetched before the other client changed the defect, then sent back.
    std::unique_ptr<CDefect> stale = FetchDefect(*client, ids[0], false);
    ASSERT_NE(stale, nullptr);
    {
        std::unique_ptr<CDefect> newer = FetchDefect(*other, ids[0], true);
        ASSERT_NE(newer, nullptr);
        newer->SetSummary(CAXString("The other client's change"));
        ASSERT_EQ(Save(*other, kRecordKindDefect, newer.get())->GetStatus(), 0) << other->StatusText();
    }
    stale->SetSummary(CAXString("Stale"));
    // The refusal names the missing lock, not the age of the copy: stale was fetched with lock
    // false, so this client holds no lock when it saves.
    auto staleAnswer = Save(*client, kRecordKindDefect, stale.get());
    ASSERT_NE(staleAnswer, nullptr);
    EXPECT_EQ(staleAnswer->GetStatus(), 12);
    EXPECT_NE(client->StatusText().find("Record not locked error."), std::string::npos)
        << client->StatusText();

    std::unique_ptr<CDefect> longer = FetchDefect(*client, ids[1], true);
    ASSERT_NE(longer, nullptr);
    const std::string original = longer->m_summary.GetCString();
    longer->m_summary.Assign(std::string(4000, 'y').c_str());
    auto tooLong = Save(*client, kRecordKindDefect, longer.get());
    ASSERT_NE(tooLong, nullptr);
    EXPECT_EQ(tooLong->GetStatus(), 11);

    // A user sent under the customer kind: the record's class and the kind named by the request do
    // not match. Status 11 is the same as for the overlong summary.
    CUser notACustomer;
    notACustomer.FirstName = "Neither";
    auto wrongKind = Save(*client, AXFourCC("cust"), &notACustomer);
    ASSERT_NE(wrongKind, nullptr);
    EXPECT_EQ(wrongKind->GetStatus(), 11);

    // Read back by the client that sent none of the refused saves, so the values come from the
    // server and not from the altered local copies.
    std::unique_ptr<CDefect> after = FetchDefect(*other, ids[0], false);
    ASSERT_NE(after, nullptr);
    EXPECT_STREQ(after->m_summary.GetCString(), "The other client's change");
    std::unique_ptr<CDefect> untouched = FetchDefect(*other, ids[1], false);
    ASSERT_NE(untouched, nullptr);
    EXPECT_EQ(untouched->m_summary.GetCString(), original);
    client.reset();
    other.reset();
    ExpectSoundFiles();
}

}  // namespace
