/*
 * Drives the workflow-event handlers directly, as plain function calls on sessions from the shared
 * fixture, and checks both the answer and what the session holds afterwards. The state under test
 * sits in two places of the session, the record in its editing slot and the pending event, while
 * the cache supplies the saved defects. A test has to fill the slot before it edits or deletes an
 * event, and has to prepare an event before it adds attachments. The statuses expected here are 0
 * for done, 5 for a missing right, 6 for a position that does not exist, 7 when the needed record
 * or event is not held, and 11 when the action is not valid. The last test covers the text lines
 * built from an event list.
 */
#include "server/session/event_handlers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "foundation/values/ax_dropdown.h"
#include "messages/ax_attachment_messages.h"
#include "messages/ax_defect_messages.h"
#include "messages/ax_people_messages.h"
#include "model/defect.h"
#include "model/event.h"
#include "model/field_security.h"
#include "model/group.h"
#include "model/record_kinds.h"
#include "model/reported_by.h"
#include "server/session/attachment_handlers.h"
#include "server/session/record_handlers_test_fixture.h"

namespace {

using namespace ax::server::session::testing;

// The helpers call the handlers without going through registration, so a failing test points at
// the handler itself. Event positions passed to them count from 1.
class EventHandlersTest : public ax::server::session::testing::RecordHandlersTest {
protected:
    // Sends one request for all the ids together. The answer goes through RoundTrip, so the tests
    // read the fields as they come out of that trip, not straight from the handler's object.
    std::unique_ptr<CAXRequestLoadAddDefectActionResp> LoadAdd(CAXUserSession& session, int32_t definition,
                                                               std::initializer_list<int32_t> ids) {
        CAXRequestLoadAddDefectAction request;
        request.m_eventDefinitionId = definition;
        for (int32_t id : ids) request.m_defectIds.AppendValue(id);
        return RoundTrip<CAXRequestLoadAddDefectActionResp>(
            *HandleLoadAddDefectActionRequest(session, request));
    }
    // The index is the event's position in the defect copy under edit, not its record id. A
    // successful call also leaves the event in the session, which the tests read through
    // GetEditEvent.
    std::unique_ptr<CAXRequestEditDefectActionResp> EditEvent(CAXUserSession& session, int32_t defect,
                                                              int32_t index) {
        CAXRequestEditDefectAction request;
        request.m_defectId = defect;
        request.m_eventNumber = index;
        return RoundTrip<CAXRequestEditDefectActionResp>(*HandleEditDefectActionRequest(session, request));
    }
    // Only the status is returned, because the effect of a delete shows in the session's copy of
    // the defect, which the caller already holds.
    uint8_t DeleteEvent(CAXUserSession& session, int32_t defect, int32_t index) {
        CAXRequestDeleteDefectAction request;
        request.m_defectId = defect;
        request.m_eventNumber = index;
        return HandleDeleteDefectActionRequest(session, request)->GetStatus();
    }
};

// One defect that allows the event is enough for status 0, and the answer then lists the ids as
// they were sent. The forced close on the first defect is what makes it refuse a fix.
TEST_F(EventHandlersTest, PreparingAnEventListsEveryIdAndKeepsOnePendingEvent) {
    const int32_t closed = AddDefect("Closed one", {{kForceClose, kClosedState}});
    const int32_t open = AddDefect("Open one");
    ASSERT_EQ(Cached(closed)->m_stateId, kClosedState);
    CAXUserSession& session = NewSession(adminId_);

    // Only the open defect allows a fix; the unknown id is listed all the same.
    auto answer = LoadAdd(session, kFix, {closed, open, 9999});
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->GetStatus(), 0);
    ASSERT_EQ(answer->m_allowedIds.GetCount(), 3);
    EXPECT_EQ(answer->m_allowedIds.GetValueAt(1), closed);
    // Ids keep the order of the request and positions start at 1, so 9999, sent third, is found at
    // position 3.
    EXPECT_EQ(answer->m_allowedIds.GetValueAt(3), 9999);
    EXPECT_EQ(answer->m_form.eventDefinitionId, kFix);
    ASSERT_NE(answer->m_form.event.object, nullptr);
    EXPECT_EQ(answer->m_form.event.object->m_definitionId, kFix);
    EXPECT_NE(answer->m_form.users.object->FindId(adminId_), 0);
    EXPECT_NE(answer->m_form.workflow.object, nullptr);
    EXPECT_NE(answer->m_form.fieldDefinitions.object, nullptr);
    EXPECT_GT(answer->m_form.fieldDefinitions.object->GetCount(), 0) << "the fix event's own fields";
    // This session is created with no rights withheld and gets all three bits. The attachment test
    // withholds rights 127, 128 and 129 and gets 0.
    EXPECT_EQ(answer->m_form.eventCommandFlags, 0x20 | 0x40 | 0x80);
    ASSERT_NE(session.GetEditEvent(), nullptr);
    // Writing to the pending event directly stands for input the client has not finished. If the
    // next request built a new event, this text would be gone.
    session.GetEditEvent()->m_notes = "half typed";

    // A second request reuses the prepared event, whatever it names.
    answer = LoadAdd(session, kAssign, {open});
    EXPECT_EQ(answer->GetStatus(), 0);
    // The form reports the definition just asked for, kAssign, while the event object inside it is
    // still the kept kFix one, so the two ids differ here.
    EXPECT_EQ(answer->m_form.eventDefinitionId, kAssign);
    EXPECT_EQ(answer->m_form.event.object->m_definitionId, kFix);
    EXPECT_EQ(Text(answer->m_form.event.object->m_notes), "half typed");

    // Refusals: no defect allows it, no ids, no event, an event the group denies.
    answer = LoadAdd(session, kFix, {closed, 9999});
    EXPECT_EQ(answer->GetStatus(), 11);
    const std::string text = Text(answer->GetText());
    // A result of 0 from rfind with start position 0 means the text begins with this prefix. The
    // rest of the message is left open because it holds the replaced label.
    EXPECT_EQ(text.rfind("Action not valid for selected ", 0), 0u) << text;
    EXPECT_EQ(text.find('%'), std::string::npos) << "the label token is replaced: " << text;
    EXPECT_EQ(LoadAdd(session, kFix, {})->GetStatus(), 11);
    EXPECT_EQ(LoadAdd(session, 0, {open})->GetStatus(), 11);
    CAXUserSession& restricted = NewSession(adminId_);
    Grant(restricted, {}, {kFix});
    EXPECT_EQ(LoadAdd(restricted, kFix, {open})->GetStatus(), 11);
    // This session had no pending event before, so the check shows that a refused request does not
    // leave one behind.
    EXPECT_EQ(restricted.GetEditEvent(), nullptr);

    // The cancel drops the prepared event.
    CAXRequestCancelAddEditDefectAction cancel;
    EXPECT_EQ(HandleCancelAddEditDefectActionRequest(session, cancel)->GetStatus(), 0);
    EXPECT_EQ(session.GetEditEvent(), nullptr);
}

// The pending event is a separate object from the one in the defect copy. Asking for the same
// index again returns the kept changes, while another index replaces them.
TEST_F(EventHandlersTest, EditingAnEventKeepsTheClientsChangesUntilAnotherIsAsked) {
    const int32_t id = AddDefect("Two events", {{kAssign, 0}, {kEstimate, 0}});
    CAXUserSession& session = NewSession(adminId_);
    // The pointer refers to the copy the session holds in its editing slot, so later checks on it
    // see what the handlers do to that copy.
    CDefect* copy = Edit(session, id);
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->GetEventCount(), 2);

    auto answer = EditEvent(session, id, 1);
    EXPECT_EQ(answer->GetStatus(), 0);
    EXPECT_EQ(answer->m_form.eventDefinitionId, kAssign);
    ASSERT_NE(session.GetEditEvent(), nullptr);
    session.GetEditEvent()->m_notes = "changed by the client";
    answer = EditEvent(session, id, 1);
    EXPECT_EQ(Text(answer->m_form.event.object->m_notes), "changed by the client");
    // Were the handler to hand out the defect's own event, the note typed above would show up here
    // before anything was accepted.
    EXPECT_TRUE(Text(copy->GetEventAt(1)->m_notes).empty()) << "the defect's own event is untouched";

    answer = EditEvent(session, id, 2);
    EXPECT_EQ(answer->m_form.eventDefinitionId, kEstimate);
    EXPECT_TRUE(Text(session.GetEditEvent()->m_notes).empty()) << "another event replaces the changes";

    // A wrong index or a defect not under edit answers 7 and drops the event.
    EXPECT_EQ(EditEvent(session, id, 9)->GetStatus(), 7);
    EXPECT_EQ(session.GetEditEvent(), nullptr);
    EXPECT_EQ(EditEvent(session, id + 1, 1)->GetStatus(), 7);

    // Editing a stored event of one's own needs right 76.
    CAXUserSession& limited = NewSession(adminId_, {76});
    limited.SetEditingRecord(kRecordKindDefect, std::unique_ptr<CItemToTrack>(copy->Clone()));
    EXPECT_EQ(EditEvent(limited, id, 1)->GetStatus(), 5);
    EXPECT_EQ(limited.GetEditEvent(), nullptr);
}

// The delete works on the copy in the editing slot and recomputes the defect's state from the
// events that remain. With the only event gone, the state goes from kClosedState back to
// kOpenState.
TEST_F(EventHandlersTest, DeletingAnEventRecomputesOnlyTheSessionsCopy) {
    const int32_t id = AddDefect("Closed", {{kForceClose, kClosedState}});
    CAXUserSession& session = NewSession(adminId_);
    CDefect* copy = Edit(session, id);
    ASSERT_EQ(copy->m_stateId, kClosedState);

    // The two failures are told apart: position 9 is missing from the right defect and gives 6,
    // while another defect's id does not match the slot and gives 7.
    EXPECT_EQ(DeleteEvent(session, id, 9), 6);
    EXPECT_EQ(DeleteEvent(session, id + 100, 1), 7);
    // Deleting a stored event of a closed defect needs right 39, then 78.
    CAXUserSession& limited = NewSession(adminId_, {78});
    limited.SetEditingRecord(kRecordKindDefect, std::unique_ptr<CItemToTrack>(copy->Clone()));
    EXPECT_EQ(DeleteEvent(limited, id, 1), 5);

    // The event is still there to delete, because the refused attempt above ran on a clone in the
    // other session.
    EXPECT_EQ(DeleteEvent(session, id, 1), 0);
    EXPECT_EQ(copy->GetEventCount(), 0);
    EXPECT_EQ(copy->m_stateId, kOpenState);
    EXPECT_FALSE(copy->IsClosed());
    EXPECT_EQ(Cached(id)->m_stateId, kClosedState) << "the save writes it, not the delete";
}

// The sender's path is reduced to a bare file name for display, while the bytes are stored under
// an archive name. A received file has to leave its temporary place in the refused cases as well
// as the accepted ones.
TEST_F(EventHandlersTest, EventAttachmentsArriveAsArchiveFilesUnderSafeNames) {
    const int32_t id = AddDefect("With a file");
    CAXUserSession& session = NewSession(adminId_);

    // No pending event: refused, and the received file does not stay.
    CAXRequestAddEventAttachment early;
    Carry(early, "C:\\docs\\notes.txt", "early");
    // The path is noted before the call, since the check afterwards is that nothing remains at
    // that place.
    const std::string earlyPath = Text(early.GetLocalPath());
    EXPECT_EQ(HandleAddEventAttachmentRequest(session, early)->GetStatus(), 7);
    EXPECT_FALSE(std::filesystem::exists(earlyPath));

    ASSERT_EQ(LoadAdd(session, kAssign, {id})->GetStatus(), 0);
    // Pairs the name a client sends with the name the attachment should display.
    struct Case {
        const char* sender;
        const char* shown;  // null: the archive name
    };
    // Directories are cut at both kinds of slash and a leading dot is dropped, so "..\..\.bashrc"
    // becomes "bashrc". For ".." and the empty name nothing is left, and the archive name is shown
    // instead.
    const Case cases[] = {
        {"C:\\Users\\ann\\report.txt", "report.txt"},
        {"../../etc/passwd", "passwd"},
        {"..\\..\\.bashrc", "bashrc"},
        {"..", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sender);
        CAXRequestAddEventAttachment request;
        // The content includes the sender's name, so each case has different bytes and a mix-up
        // between archived files would be noticed.
        Carry(request, c.sender, std::string("bytes of ") + c.sender);
        const std::string path = Text(request.GetLocalPath());
        ASSERT_EQ(HandleAddEventAttachmentRequest(session, request)->GetStatus(), 0);
        EXPECT_FALSE(std::filesystem::exists(path)) << "moved into the archive";
        const CDefectEvent* event = session.GetEditEvent();
        // Positions count from 1, so the count itself is the position of the attachment just
        // added.
        const CFileAttachment* attachment = event->GetAttachmentAt(event->GetAttachmentCount());
        ASSERT_NE(attachment, nullptr);
        const std::string archived = Text(attachment->m_archivedName);
        EXPECT_EQ(Text(attachment->m_fileName), c.shown != nullptr ? c.shown : archived);
        EXPECT_EQ(Archived(*attachment), std::string("bytes of ") + c.sender);
        // The prefix has 9 characters, so "../../etc/passwd" with its 16 gives a size of 25, and
        // the empty name gives 9.
        EXPECT_EQ(attachment->m_fileSize,
                  static_cast<int32_t>(std::string("bytes of ").size() + std::string(c.sender).size()));
    }

    // Download, removal (twice), and the download of a removed attachment.
    CAXRequestDownloadEventAttachment download;
    // Position 1 is the first case of the table, which is why report.txt and its bytes are
    // expected below.
    download.m_position = 1;
    auto file = HandleDownloadEventAttachmentRequest(session, download);
    ASSERT_EQ(file->GetStatus(), 0);
    auto* payload = GetFileTransferPayload(file.get());
    EXPECT_EQ(Text(payload->GetFileName()), "report.txt");
    EXPECT_EQ(ReadFile(Text(payload->GetLocalPath())), "bytes of C:\\Users\\ann\\report.txt");
    CAXRequestRemoveEventAttachment remove;
    remove.m_position = 1;
    // Removal marks the attachment as deleted and leaves it in the list. That is why a second
    // removal succeeds, the positions of the others do not shift, and the download below still
    // works.
    EXPECT_EQ(HandleRemoveEventAttachmentRequest(session, remove)->GetStatus(), 0);
    EXPECT_EQ(HandleRemoveEventAttachmentRequest(session, remove)->GetStatus(), 0);
    EXPECT_TRUE(session.GetEditEvent()->GetAttachmentAt(1)->IsDeleted());
    EXPECT_EQ(HandleDownloadEventAttachmentRequest(session, download)->GetStatus(), 0);
    remove.m_position = 99;
    EXPECT_EQ(HandleRemoveEventAttachmentRequest(session, remove)->GetStatus(), 6);

    // A desktop request without a file changes nothing.
    CAXRequestAddEventAttachment empty;
    // The count includes the attachment marked as deleted, so it is compared with itself before
    // and after instead of with a fixed number.
    const int32_t before = session.GetEditEvent()->GetAttachmentCount();
    EXPECT_EQ(HandleAddEventAttachmentRequest(session, empty)->GetStatus(), 0);
    EXPECT_EQ(session.GetEditEvent()->GetAttachmentCount(), before);

    // The event rights 127 (add), 128 (remove) and 129 (view).
    CAXUserSession& reader = NewSession(adminId_, {127, 128, 129});
    ASSERT_EQ(LoadAdd(reader, kAssign, {id})->m_form.eventCommandFlags, 0);
    CAXRequestAddEventAttachment refused;
    Carry(refused, "a.txt", "no");
    const std::string refusedPath = Text(refused.GetLocalPath());
    EXPECT_EQ(HandleAddEventAttachmentRequest(reader, refused)->GetStatus(), 5);
    EXPECT_FALSE(std::filesystem::exists(refusedPath));
}

// In a web session the add-attachment request also carries the form's posted values. Each row is
// applied to the pending event in turn, so the order of the rows decides the order of the
// assignees.
TEST_F(EventHandlersTest, WebPostedValuesFillThePendingEventInTheirOrder) {
    const int32_t id = AddDefect("Web");
    // The lambda saves a second user and returns the new id. It uses EXPECT_EQ because the ASSERT
    // macros return without a value, which does not compile in a function that returns int32_t.
    const int32_t ann = [&] {
        CUser user;
        user.FirstName = "Ann";
        user.LastName = "Other";
        user.LoginName = "ann";
        user.idUsrGroup = Admin()->idUsrGroup;
        int32_t saved = -1;
        EXPECT_EQ(cache_->SaveUser(user, 0, saved, false), kCacheSaveDone);
        return saved;
    }();
    CAXUserSession& web = NewSession(adminId_);
    web.SetFlags(CAXSession::kFlagWeb);
    ASSERT_EQ(LoadAdd(web, kAssign, {id})->GetStatus(), 0);
    CAXRequestAddEventAttachment request;
    request.m_values.Drop();
    auto* values = new CAXDropdownData();
    request.m_values.object = values;
    // A row's id holds the event definition in the upper 16 bits and the part of the event in the
    // lower 16. Two rows with the same id are allowed, and for the assignees each adds one more
    // user.
    values->InsertAt(-1, (kAssign << 16) | CEventDefinition::kPartAssignTo, std::to_string(ann).c_str());
    values->InsertAt(-1, (kAssign << 16) | CEventDefinition::kPartAssignTo, std::to_string(adminId_).c_str());
    values->InsertAt(-1, (kAssign << 16) | CEventDefinition::kPartNotes, "posted notes");
    ASSERT_EQ(HandleAddEventAttachmentRequest(web, request)->GetStatus(), 0);
    const CDefectEvent* event = web.GetEditEvent();
    ASSERT_EQ(event->m_assignees.GetCount(), 2);
    // Ann was posted first and stays first, although her id was created after the administrator's,
    // so the list is not sorted by id.
    EXPECT_EQ(event->m_assignees.GetValueAt(1), ann);
    EXPECT_EQ(event->m_assignees.GetValueAt(2), adminId_);
    EXPECT_EQ(Text(event->m_notes), "posted notes");
}

// The defect's editing slot and the pending event have separate lifetimes: ending the defect edit
// empties the slot and gives back the lock, but leaves the prepared event alone.
TEST_F(EventHandlersTest, CancellingTheDefectEditKeepsThePendingEvent) {
    const int32_t id = AddDefect("Cancel");
    CAXUserSession& session = NewSession(adminId_);
    Edit(session, id);
    // Confirms that the session holds the lock first; without this, the holder of 0 after the
    // cancel would prove nothing.
    ASSERT_EQ(LockHolder(id, kRecordKindDefect), session.GetSessionId());
    ASSERT_EQ(LoadAdd(session, kAssign, {id})->GetStatus(), 0);
    CAXRequestCancelEditDefect cancel;
    cancel.m_defectId = id;
    EXPECT_EQ(HandleCancelEditDefectRequest(session, cancel)->GetStatus(), 0);
    EXPECT_EQ(session.GetEditedRecord(), nullptr);
    EXPECT_EQ(LockHolder(id, kRecordKindDefect), 0);
    EXPECT_NE(session.GetEditEvent(), nullptr);
}

TEST_F(EventHandlersTest, MemberListsTakeEachIdOnceAndDropIt) {
    const int32_t id = AddDefect("Notify");
    CAXUserSession& session = NewSession(adminId_);
    CAXRequestAddRemoveNotifyUser notify;
    notify.m_userIds = "12";
    EXPECT_EQ(HandleAddRemoveNotifyUserRequest(session, notify)->GetStatus(), 7) << "no defect under edit";

    CDefect* copy = Edit(session, id);
    // Of these five entries only one id survives: the repeated 12, the empty entry, the 0 and the
    // text that is not a number are skipped without failing the request.
    notify.m_userIds = "12,12,,0,x";
    EXPECT_EQ(HandleAddRemoveNotifyUserRequest(session, notify)->GetStatus(), 0);
    ASSERT_EQ(copy->m_notifyList.GetCount(), 1);
    EXPECT_EQ(copy->m_notifyList.GetValueAt(1), 12);
    // The same list is sent again for removal, so 12 is asked for twice; the second time it is
    // already gone, and the status is still 0.
    notify.m_remove = 1;
    EXPECT_EQ(HandleAddRemoveNotifyUserRequest(session, notify)->GetStatus(), 0);
    EXPECT_EQ(copy->m_notifyList.GetCount(), 0);
    // Right 97 is withheld, and the clone in the slot makes sure the answer is 5 for the right and
    // not 7 for a missing defect.
    CAXUserSession& denied = NewSession(adminId_, {97});
    denied.SetEditingRecord(kRecordKindDefect, std::unique_ptr<CItemToTrack>(copy->Clone()));
    notify.m_remove = 0;
    EXPECT_EQ(HandleAddRemoveNotifyUserRequest(denied, notify)->GetStatus(), 5);

    // The members of the group under edit.
    CAXRequestAddRemoveUsers members;
    members.m_userIds = "12,12,,0";
    // A record in the slot is not enough, it has to be of the matching kind: the defect still held
    // there gives 7.
    EXPECT_EQ(HandleAddRemoveUsersRequest(session, members)->GetStatus(), 7) << "a defect is under edit";
    auto group = std::make_unique<CUserGroup>();
    // Taken before the move, because the unique_ptr is empty once the session owns the group.
    CUserGroup* edited = group.get();
    session.SetEditingRecord(kRecordKindUserGroup, std::move(group));
    EXPECT_EQ(HandleAddRemoveUsersRequest(session, members)->GetStatus(), 0);
    ASSERT_EQ(edited->GetMemberIds().GetCount(), 1);
    EXPECT_EQ(edited->GetMemberIds().GetValueAt(1), 12);
    members.m_remove = 1;
    EXPECT_EQ(HandleAddRemoveUsersRequest(session, members)->GetStatus(), 0);
    EXPECT_EQ(edited->GetMemberIds().GetCount(), 0);
}

// Builds two events by hand, one with few parts and one with nearly all, and compares whole lines,
// so separators and the order of the parts are checked too.
TEST_F(EventHandlersTest, EventLinesShowWhatTheFieldSecurityLeaves) {
    CDefect defect;
    CDefectEventList& events = defect.m_events;
    // No date, result or override is set on this event, so its line shows how the missing parts
    // drop out.
    auto* assign = new CDefectEvent();
    assign->m_definitionId = kAssign;
    assign->m_byUser = adminId_;
    assign->m_assignees.AppendValue(adminId_);
    assign->m_recordId = 41;
    events.AppendIfNotNull(assign);
    auto* fix = new CDefectEvent();
    fix->m_definitionId = kFix;
    fix->m_byUser = adminId_;
    fix->m_date = CNVDate(2025, 3, 4);
    fix->m_resultState = 4;
    fix->m_override = 1;
    // No user has this id, so the line is expected to read "Unknown" for the override.
    fix->m_overrideUser = 9999;
    fix->m_recordId = 42;
    fix->AddAttachment(new CFileAttachment());
    // An attachment marked as deleted does not count, so the two added here appear as "(1
    // attachments)".
    auto* removed = new CFileAttachment();
    removed->SetDeleted(true);
    fix->AddAttachment(removed);
    events.AppendIfNotNull(fix);

    // Held until the test ends, because BuildEventLineList reads the cache's workflow and the
    // lookup's lists and expects its caller to hold the read lock.
    CNVDbCacheLock read(cache_.get());
    ASSERT_TRUE(read.ObtainReadLock());
    CAXUserSession& session = NewSession(adminId_);
    // The lookup has to be filled from the cache before it can turn user ids into names, both for
    // the expected text and for the lines.
    ASSERT_TRUE(session.RefreshLookup(cache_.get()));
    CAXString admin;
    session.GetLookup().FormatUserName(admin, adminId_);
    CAXString date;
    fix->m_date.FormatShortDate(date);

    // An empty security list hides nothing, so this first pass shows the full lines.
    CFieldSecurityList visible;
    CAXDropdownData lines;
    BuildEventLineList(events, &cache_->GetWorkflow(), session.GetLookup(), visible, lines);
    ASSERT_EQ(lines.GetCount(), 2);
    int32_t lineId = 0;
    CAXString line;
    lines.GetAt(1, &lineId, &line);
    EXPECT_EQ(lineId, 41);
    // The two spaces after the colon are intended: the name ends with ": " and the user part
    // starts with a space of its own.
    EXPECT_EQ(Text(line), "Assign:  by " + Text(admin) + "; To: " + Text(admin)) << "no date, no on";
    lines.GetAt(2, &lineId, &line);
    EXPECT_EQ(Text(line), "Fix:  by " + Text(admin) + " on " + Text(date) +
                              "; OVERRIDE by : Unknown; Fixed; (1 attachments)");

    CFieldSecurityList hiding;
    // The key combines the definition and the part in the same way as the posted values, so only
    // the fix event's user is hidden. The user of the override goes with it, while the word
    // OVERRIDE stays.
    hiding.SetFieldSecurity((kFix << 16) | CEventDefinition::kPartBy, kFieldSecurityEdit, kFieldHidden);
    hiding.SetFieldSecurity(45, kFieldSecurityEdit, kFieldHidden);
    CAXDropdownData hidden;
    BuildEventLineList(events, &cache_->GetWorkflow(), session.GetLookup(), hiding, hidden);
    hidden.GetAt(2, &lineId, &line);
    // Compared with the full line, both user names and the attachment count are gone, and the
    // remaining parts close up without stray separators.
    EXPECT_EQ(Text(line), "Fix:  on " + Text(date) + "; OVERRIDE; Fixed");
}

}  // namespace
