/*
 * Sends the fetch, save and unlock requests for records through test sessions and checks the
 * status and text of the answers as well as what the cache holds afterwards. The usual path is to
 * add a record, open a session, fetch a copy that has been through the wire, change it, save it
 * and read the stored record again. The sessions of a test share one cache, so a lock or a save
 * made by one shows up in what another is answered. A stored record must be locked by the session
 * before its save can go through, while a new record is saved without a lock.
 */
#include "server/session/record_item_handlers.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "messages/ax_message_fields.h"
#include "messages/ax_people_messages.h"
#include "messages/ax_record_list_messages.h"
#include "model/change_notification.h"
#include "model/defect.h"
#include "model/display_settings.h"
#include "model/event.h"
#include "model/workflow.h"
#include "model/group.h"
#include "model/record_kinds.h"
#include "model/record_lock.h"
#include "model/user.h"
#include "server/session/record_edit_handlers.h"
#include "server/session/record_edit_test_fixture.h"

namespace {

using ax::server::session::testing::RecordEditTestBase;


// Adds the wire side to the common base: requests are filled as a client fills them, and the
// records that come back are handed to the test as its own copies, so changing one leaves the
// cache alone until it is saved.
class RecordItemTest : public RecordEditTestBase {
protected:
    // Two records count as equal here when they write the same bytes. The length is given
    // explicitly, so zero bytes inside the record are compared too and do not end the string
    // early.
    static std::string WireOf(const CItemToTrack& record) {
        CAXReqBuffer bytes;
        record.WriteToBuffer(bytes);
        return std::string(reinterpret_cast<const char*>(bytes.GetData()), bytes.GetLength());
    }
    std::unique_ptr<CAXRequestGetItemToTrackResp> Fetch(CAXUserSession& session, int32_t code, int32_t id,
                                                        bool lock) {
        // With lock set, the same request also asks for the record lock. Someone else's lock does
        // not make the fetch fail: the status stays 0 and the answer's m_lock tells who holds it.
        CAXRequestGetItemToTrack request;
        request.m_kind = code;
        request.m_recordId = id;
        request.m_forEditing = lock ? 1 : 0;
        return Ask<CAXRequestGetItemToTrackResp>(session, request);
    }
    // Request 63 with a record the test keeps (the request only points to it).
    std::unique_ptr<CAXRequestResponse> Save(CAXUserSession& session, int32_t code, CItemToTrack* record) {
        // The record stays the caller's, so it has to outlive the Ask call. A null record is let
        // through on purpose, since the refusal test sends one.
        CAXRequestSaveItemToTrack request;
        request.m_kind = code;
        request.m_record.Point(record);
        return Ask(session, request);
    }
    // The record as it arrives at a client: read back from the wire.
    template <class T>
    std::unique_ptr<T> Fetched(CAXUserSession& session, int32_t code, int32_t id, bool lock = false) {
        // Gives null for a missing answer, a status other than 0 or an answer without a record, so
        // callers assert on the pointer before they use it. TakeOver moves the record out of the
        // answer, which is destroyed on return. The cast is unchecked: T has to be the class that
        // belongs to the code, such as CDefect for kRecordKindDefect.
        auto answer = Fetch(session, code, id, lock);
        if (!answer || answer->GetStatus() != 0 || answer->m_record.object == nullptr) return nullptr;
        return std::unique_ptr<T>(static_cast<T*>(answer->m_record.TakeOver()));
    }
};

// A save (63) goes through the record check of the stored record on its own,
// whatever lock the session holds: a defect its group keeps from it is
// answered as missing, a person without the view right of the kind with the
// rights status, and neither is written.
TEST_F(RecordItemTest, ASaveOfARecordTheSessionMayNotSeeIsRefusedUnderItsLockToo) {
    const int32_t defect = AddDefect("Another's defect");
    const int32_t person = AddPerson("Paula");
    CAXUserSession& mine = NewSession(AddPerson("Mina"));
    // The group setting limits Mina's session to defects she added herself, and the one above was
    // not reported by her.
    CUserGroup ownOnly;
    ownOnly.OnlyMyAdd = 1;
    mine.LoadSecurity(&ownOnly, "");
    // The numbers in braces are the rights taken away from the session, so this one has its usual
    // rights without right 6.
    CAXUserSession& noUsers = NewSession(AddPerson("Nils"), {6});
    const struct {
        const char* what;
        CAXUserSession* session;
        int32_t code;
        int32_t id;
        uint8_t status;
    } cases[] = {
        {"a defect another reported, own records only", &mine, kRecordKindDefect, defect, 6},
        {"a user without right 6", &noUsers, kRecordKindUser, person, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Holding the lock rules out status 12, the answer for a record that is not locked. What
        // is left to refuse the save is the visibility of the record.
        ASSERT_TRUE(Lock(*c.session, c.id, c.code));
        // A save that went through replaces the cached record, so the stored
        // one is read afresh after it.
        const auto stored = [&]() -> const CItemToTrack& {
            if (c.code == kRecordKindDefect) return *Defect(c.id);
            return *Person(c.id);
        };
        // The change is made on a clone, and its bytes are taken before the change. If the cached
        // record itself were edited, the comparison below would compare the change with itself.
        std::unique_ptr<CItemToTrack> copy(stored().Clone());
        const std::string before = WireOf(*copy);
        // Each case matches one of the two casts, so each copy really differs from the stored
        // record and a save that slipped through would show in the bytes.
        if (auto* d = dynamic_cast<CDefect*>(copy.get())) d->SetSummary(CAXString("Changed by the session"));
        if (auto* p = dynamic_cast<CUser*>(copy.get())) p->Notes.Assign("Changed by the session");
        auto saved = Save(*c.session, c.code, copy.get());
        ASSERT_NE(saved, nullptr);
        EXPECT_EQ(saved->GetStatus(), c.status);
        EXPECT_EQ(WireOf(stored()), before) << "nothing was stored";
        // The lock was taken straight from the cache and not with request 62, so it is given back
        // there too, under the same record id, kind and session.
        cache_->ReleaseRecordLock(c.id, c.code, c.session->GetSessionId());
    }
}

// Follows one edit from the lock to the notice. The editor fetches with the lock, a second session
// asks for the same lock and is shown the holder, the editor saves, and the second session finds
// the change with its next request.
TEST_F(RecordItemTest, FetchingWithTheLockShowsTheHolderAndTheSaveReleasesItAndNotifiesTheOthers) {
    const int32_t id = AddDefect("Crash on start");
    CAXUserSession& editor = NewSession(adminId_);
    CAXUserSession& other = NewSession(AddPerson("Olga"));

    auto mine = Fetch(editor, kRecordKindDefect, id, true);
    ASSERT_NE(mine, nullptr);
    ASSERT_EQ(mine->GetStatus(), 0);
    // An empty m_lock means that nobody stands in the way: the session asking has got the lock
    // itself, which the next line confirms in the cache.
    EXPECT_EQ(mine->m_lock.object, nullptr);
    EXPECT_EQ(LockHolder(id, kRecordKindDefect), editor.GetSessionId());

    // The other session still gets the record, and the lock that keeps it out.
    auto theirs = Fetch(other, kRecordKindDefect, id, true);
    ASSERT_NE(theirs, nullptr);
    EXPECT_EQ(theirs->GetStatus(), 0);
    ASSERT_NE(theirs->m_record.object, nullptr);
    ASSERT_NE(theirs->m_lock.object, nullptr);
    EXPECT_EQ(theirs->m_lock.object->m_session, editor.GetSessionId());
    EXPECT_EQ(theirs->m_lock.object->m_userId, adminId_);

    // The answer gives the record up here, and the test keeps it alive until after the save,
    // because the save request merely points to it.
    auto copy = std::unique_ptr<CDefect>(static_cast<CDefect*>(mine->m_record.TakeOver()));
    copy->SetSummary(CAXString("Crash on start after the update"));
    auto saved = Save(editor, kRecordKindDefect, copy.get());
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->GetStatus(), 0) << saved->GetText().GetCString();
    EXPECT_STREQ(Defect(id)->m_summary.GetCString(), "Crash on start after the update");
    EXPECT_EQ(LockHolder(id, kRecordKindDefect), 0) << "the save ends the edit";
    EXPECT_GT(Defect(id)->GetHistoryCount(), 0);

    // The other session learns of it with its next answer.
    auto next = Fetch(other, kRecordKindDefect, id, false);
    ASSERT_NE(next, nullptr);
    EXPECT_TRUE(next->HasFlags(CAXRequest::kFlagChangesWaiting));
    std::unique_ptr<CChangeNotificationList> waiting = other.TakePendingNotifications();
    ASSERT_NE(waiting, nullptr);
    bool changed = false;
    // Other notices may be waiting as well, so the whole list is searched for one that has this
    // id, this kind and change type 2. Its items count from 1.
    for (int32_t i = 1; i <= waiting->GetCount(); ++i) {
        const CChangeNotification* n = waiting->GetItem(i);
        changed = changed || (n->m_recordId == id && n->m_recordKind == kRecordKindDefect && n->m_changeType == 2);
    }
    EXPECT_TRUE(changed);
    // The answer that raises the flag already carries the new summary, so the second session needs
    // no further fetch to be up to date.
    EXPECT_STREQ(static_cast<CDefect*>(next->m_record.object)->m_summary.GetCString(),
                 "Crash on start after the update");
}

// The desktop save of a defect is refused for what it holds, as the web and
// event saves are: the project's required fields (with the text the client
// shows for its own check), a resulting state that is none of its event's
// choices, a custom value that names no custom field. Nothing is stored.
TEST_F(RecordItemTest, ADefectSaveIsRefusedForMissingRequiredFieldsAndFieldsTheProjectLacks) {
    CAXUserSession& session = NewSession(adminId_);
    const CEventDefinition* fix = FixEvent();
    ASSERT_NE(fix, nullptr);
    // The last part of the test saves the event with its first resulting state, so the event must
    // offer some.
    ASSERT_GE(fix->m_RsltStates.GetCount(), 2);
    ASSERT_EQ(cache_->GetFieldDefinitions().FindByKindAndRecordId(kRecordKindDefect, 301), nullptr)
        << "301 must be a field number no definition has as its id";
    CAXString stateLabel;
    // A field of an event is numbered with the event id in the upper 16 bits and the part in the
    // lower ones. For an event with id 3 the number is 196608 plus the part. The label is looked
    // up because the refusal text names the field by it.
    cache_->GetLookup().GetFieldName(kRecordKindDefect, (fix->GetId() << 16) | CEventDefinition::kPartResultingState,
                                     stateLabel, false);
    ASSERT_FALSE(stateLabel.IsEmpty());
    // Puts a Fix event with the given resulting state on the defect. release() gives up the test's
    // hold on the event, which belongs to the defect from then on.
    auto withFix = [&](CDefect& defect, int32_t resultState) {
        defect.AddEvent(NewFixEvent(adminId_, resultState).release(), true, &cache_->GetWorkflow());
    };
    // Each change spoils one thing on a defect that is otherwise complete, so the text of the
    // answer can be compared word for word and names just that field.
    struct Case {
        const char* name;
        std::function<void(CDefect&)> change;
        uint8_t status;
        std::string text;
    };
    // The values -4 (no choice made) and 99999 (a state the event does not offer) lead to the same
    // answer: the state counts as a required field left empty, with status 23. A custom value
    // under an unknown field number is invalid data instead, with status 11.
    const Case cases[] = {
        {"an empty summary", [](CDefect& d) { d.m_summary.Empty(); }, 23,
         "The following field(s) are required:\nSummary"},
        {"a Fix event left at no choice of resulting state", [&](CDefect& d) { withFix(d, -4); }, 23,
         std::string("The following field(s) are required:\n") + stateLabel.GetCString()},
        {"a Fix event with a state the event does not offer", [&](CDefect& d) { withFix(d, 99999); }, 23,
         std::string("The following field(s) are required:\n") + stateLabel.GetCString()},
        {"a custom value naming a field number", [](CDefect& d) { d.m_customValues.SetValueText(301, "lost"); },
         11, "A custom value names no custom field of the project (field id 301)."},
    };
    // The defects sent below are new ones, so a refused save that stored something would show as a
    // higher count.
    const int32_t before = cache_->GetDefects().GetCount();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CDefect> defect = CompleteDefect("Refused");
        c.change(*defect);
        auto answer = Save(session, kRecordKindDefect, defect.get());
        ASSERT_NE(answer, nullptr);
        EXPECT_EQ(answer->GetStatus(), c.status);
        EXPECT_EQ(std::string(answer->GetText().GetCString()), c.text);
        EXPECT_EQ(cache_->GetDefects().GetCount(), before);
    }
    // The same Fix event with a state it offers is saved.
    std::unique_ptr<CDefect> defect = CompleteDefect("Fixed at once");
    // GetValueAt counts from 1, so this is the first state the event offers. The saved defect
    // differs from the refused ones in that state, which shows that the refusals came from the
    // value and not from the event itself.
    withFix(*defect, fix->m_RsltStates.GetValueAt(1));
    auto answer = Save(session, kRecordKindDefect, defect.get());
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer->GetStatus(), 0) << answer->GetText().GetCString();
    EXPECT_EQ(cache_->GetDefects().GetCount(), before + 1);
}

// Each refusal leaves the cached record as it was.
TEST_F(RecordItemTest, RefusedSavesAnswerTheirStatusAndChangeNothing) {
    // Collects refusals of different origin: a missing lock, a record of the wrong kind, no
    // record, a text that is too long, an unknown id and a person asked for under the wrong code.
    // The stored defect is compared once at the end, after all of them have run.
    const int32_t id = AddDefect("Original");
    const int32_t person = AddPerson("Una");
    CAXUserSession& session = NewSession(adminId_);
    CAXUserSession& rival = NewSession(AddPerson("Rita"));

    // The requests sit in closures and run in the loop, after the records they refer to have been
    // prepared. They capture by reference, so those records must stay alive until the loop is
    // done.
    struct Case {
        const char* name;
        std::function<std::unique_ptr<CAXRequestResponse>()> act;
        uint8_t status;
        const char* text;
    };
    // A copy fetched before another session changed the defect.
    std::unique_ptr<CDefect> stale = Fetched<CDefect>(session, kRecordKindDefect, id);
    ASSERT_NE(stale, nullptr);
    {
        // Rita's save releases her lock, so nobody holds one when the stale copy is sent. The
        // refusal then comes from the session's own missing lock and not from a rival who still
        // holds it.
        std::unique_ptr<CDefect> newer = Fetched<CDefect>(rival, kRecordKindDefect, id, true);
        ASSERT_NE(newer, nullptr);
        newer->SetSummary(CAXString("Changed by Rita"));
        auto saved = Save(rival, kRecordKindDefect, newer.get());
        ASSERT_EQ(saved->GetStatus(), 0);
    }
    stale->SetSummary(CAXString("Stale change"));
    auto user = CopyOf(Person(person));
    // Fetched after Rita's change, so this copy is up to date and its summary of 300 characters
    // against a limit of 255 is what gets it refused.
    std::unique_ptr<CDefect> longSummary = Fetched<CDefect>(session, kRecordKindDefect, id);
    ASSERT_NE(longSummary, nullptr);
    // What a client that skips its own limit sends.
    longSummary->m_summary.Assign(std::string(300, 'x').c_str());

    // The long summary is sent without a lock too, yet it is answered with 11 and not with 12: the
    // length is checked before the lock. Whoever reorders the checks of a save changes what this
    // table expects.
    const Case cases[] = {
        {"save without the lock (a stale copy)", [&] { return Save(session, kRecordKindDefect, stale.get()); }, 12,
         "Record not locked error."},
        {"a user record sent as a customer", [&] { return Save(session, kRecordKindCustomer, user.get()); }, 11, ""},
        {"no record at all", [&] { return Save(session, kRecordKindDefect, nullptr); }, 12, ""},
        {"a summary longer than its column", [&] { return Save(session, kRecordKindDefect, longSummary.get()); }, 11,
         "The Summary field is too long.  It may hold at most 255 characters."},
        {"an unknown record id",
         [&] { return std::unique_ptr<CAXRequestResponse>(Fetch(session, kRecordKindDefect, 99999, true)); }, 6, ""},
        {"a customer id asked for as a user",
         [&] {
             // The second argument makes Cleo a customer. Customers and users share one list of
             // people, so the id exists, but under the user code it is answered as not found.
             return std::unique_ptr<CAXRequestResponse>(
                 Fetch(session, kRecordKindUser, AddPerson("Cleo", true), false));
         },
         6, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto answer = c.act();
        ASSERT_NE(answer, nullptr);
        EXPECT_EQ(answer->GetStatus(), c.status);
        // The error flag is expected next to the status, also where the text is empty.
        EXPECT_TRUE(answer->HasFlags(CAXRequest::kFlagError));
        EXPECT_STREQ(answer->GetText().GetCString(), c.text);
    }
    EXPECT_STREQ(Defect(id)->m_summary.GetCString(), "Changed by Rita");
    EXPECT_EQ(LockHolder(99999, kRecordKindDefect), 0) << "no lock stays behind for a record that is not there";
}

// A save of one's own record succeeds with status 0 even when it carries fields the user may not
// change. Those fields are put back to their stored values without a message, while ordinary ones
// such as the first name are taken over.
TEST_F(RecordItemTest, AUserSavingTheirOwnRecordCannotChangeTheirGroupOrRights) {
    // A second group, to move to.
    CUserGroup other;
    other.Name = "Guests";
    int32_t guests = -1;
    // The id 0 asks for a new group, and guests receives the id it was given.
    ASSERT_EQ(cache_->SaveUserGroup(other, 0, guests), 0);
    const int32_t self = AddPerson("Sam");
    // Written straight into the cached record, so there is a stored value that the save below
    // tries to empty.
    Person(self)->CommDenied = "1,2";
    const int32_t group = Person(self)->idUsrGroup;
    CAXUserSession& session = NewSession(self, {7, 122, 38});

    std::unique_ptr<CUser> mine = Fetched<CUser>(session, kRecordKindUser, self, true);
    ASSERT_NE(mine, nullptr);
    mine->FirstName = "Samuel";
    mine->idUsrGroup = guests;
    mine->CommDenied = "";
    mine->IsCustomer = 0;
    auto saved = Save(session, kRecordKindUser, mine.get());
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->GetStatus(), 0) << saved->GetText().GetCString();
    EXPECT_STREQ(Person(self)->FirstName.GetCString(), "Samuel") << "own settings may change";
    EXPECT_EQ(Person(self)->idUsrGroup, group);
    EXPECT_STREQ(Person(self)->CommDenied.GetCString(), "1,2");

    // Someone else's record without the right to edit users is refused.
    const int32_t colleague = AddPerson("Cole");
    // This copy is sent without a lock and still gets the rights status, so the right to edit the
    // person is asked before the lock.
    auto theirs = CopyOf(Person(colleague));
    theirs->FirstName = "Changed";
    auto refused = Save(session, kRecordKindUser, theirs.get());
    EXPECT_EQ(refused->GetStatus(), CAXUserSession::kStatusInsufficientRights);
    EXPECT_STREQ(Person(colleague)->FirstName.GetCString(), "Cole");
}

// The same stored person is fetched by the admin and by the person. The admin sees a marker in
// place of both passwords, and the person sees the source-control password as it is stored.
TEST_F(RecordItemTest, PersonRecordsTravelWithoutPasswordsAndTheMarkerKeepsTheStoredOnes) {
    const int32_t id = AddPerson("Pia");
    Person(id)->GetDisplaySettings()->m_sccPassword = "scc-secret";
    CAXUserSession& admin = NewSession(adminId_);
    CAXUserSession& self = NewSession(id);

    std::unique_ptr<CUser> seen = Fetched<CUser>(admin, kRecordKindUser, id, true);
    ASSERT_NE(seen, nullptr);
    EXPECT_TRUE(seen->HasUnchangedPassword());
    EXPECT_STREQ(seen->GetDisplaySettings()->m_sccPassword.GetCString(), CNVUser::kUnchangedPassword);
    std::unique_ptr<CUser> own = Fetched<CUser>(self, kRecordKindUser, id);
    ASSERT_NE(own, nullptr);
    EXPECT_STREQ(own->GetDisplaySettings()->m_sccPassword.GetCString(), "scc-secret") << "the user's own";

    // Sent back with the markers, the record keeps what the store holds.
    seen->Company = "Acme";
    // The copy still holds the markers when it is saved. The server has to read them as "keep what
    // is stored"; taken literally, the marker text would replace the source-control password.
    auto saved = Save(admin, kRecordKindUser, seen.get());
    ASSERT_EQ(saved->GetStatus(), 0) << saved->GetText().GetCString();
    EXPECT_STREQ(Person(id)->Company.GetCString(), "Acme");
    EXPECT_STREQ(Person(id)->GetDisplaySettings()->m_sccPassword.GetCString(), "scc-secret");
    // The marker belongs to the wire, so it must not turn up in the stored record.
    EXPECT_FALSE(Person(id)->HasUnchangedPassword());
}

// The project keeps no password for a person of its own (only the directory
// keeps passwords, of global persons): one typed for such a person is
// refused with a text that says so on the desktop save; the web page empties
// it as it does the login name. The record keeps none, and the directory's
// flags stay as stored.
TEST_F(RecordItemTest, APasswordForAPersonOfTheProjectsOwnIsNeverKept) {
    CAXUserSession& admin = NewSession(adminId_);
    // Takes a plain pointer into a temporary answer. That works because the temporary lives until
    // the end of the full expression, which is the whole call; a pointer kept for a later
    // statement would dangle.
    auto expectRefused = [&](const char* road, const CAXRequestResponse* answer) {
        SCOPED_TRACE(road);
        ASSERT_NE(answer, nullptr);
        EXPECT_EQ(answer->GetStatus(), CAXUserSession::kStatusInvalidData);
        EXPECT_STREQ(answer->GetText().GetCString(), kLocalPasswordText);
    };
    // Users and customers run through the same steps, since the two codes have their own load
    // request and their own kind on the save.
    for (bool customer : {false, true}) {
        SCOPED_TRACE(customer ? "customer" : "user");
        const int32_t code = customer ? kRecordKindCustomer : kRecordKindUser;
        const int32_t people = cache_->GetUsers().GetCount();
        // A new one, as another client could send it.
        CUser fresh;
        fresh.FirstName = customer ? "Cleo" : "Lou";
        fresh.LastName = "Local";
        fresh.IsCustomer = customer ? 1 : 0;
        // The new user is put into the admin's group, while the customer is sent without one.
        if (!customer) fresh.idUsrGroup = Admin()->idUsrGroup;
        fresh.Password = "Typed#2026";
        expectRefused("new, 63", Save(admin, code, &fresh).get());
        EXPECT_EQ(cache_->GetUsers().GetCount(), people) << "nothing stored";

        // A stored one, on the desktop (63) ...
        const int32_t id = AddPerson(customer ? "Cleo" : "Lou", customer);
        std::unique_ptr<CUser> copy = Fetched<CUser>(admin, code, id, true);
        ASSERT_NE(copy, nullptr);
        copy->Password = "Typed#2026";
        expectRefused("stored, 63", Save(admin, code, copy.get()).get());
        // The desktop lets the record go when its save is refused.
        CAXRequestUnlockItemToTrack unlock;
        unlock.m_kind = code;
        unlock.m_recordId = id;
        (void)Ask(admin, unlock);
        // The web page (11, 15, 17) takes no password for such a person: the
        // page's values leave it empty, and the save stores none.
        CAXRequestLoadEditUser loadUser;
        CAXRequestLoadEditCustomer loadCustomer;
        // The reference lets the same lines fill either request: the customer's load request is
        // passed where the user's is expected, and Ask still sends the one that was chosen.
        CAXRequestLoadEditUser& load = customer ? loadCustomer : loadUser;
        load.m_recordId = id;
        load.m_loadMode = 1;
        auto loaded = Ask(admin, load);
        ASSERT_TRUE(loaded && loaded->GetStatus() == 0) << (loaded ? loaded->GetText().GetCString() : "");
        CAXRequestUpdateRecord update;
        update.m_recordId = id;
        update.m_kind = code;
        update.m_page = 1;
        // The web page sends its values under four-letter tags. The update is answered with 0
        // although the password is not taken, so the check that counts is the empty password after
        // the save.
        AXAddTaggedValue(*update.m_values.object, AXFourCC("PWRD"), "Typed#2026");
        ASSERT_EQ(Ask(admin, update)->GetStatus(), 0);
        CAXRequestSaveEditRecord save;
        // On this request the record id travels in m_value, not in a field named for it.
        save.m_value = id;
        save.m_kind = code;
        auto webSaved = Ask(admin, save);
        ASSERT_NE(webSaved, nullptr);
        EXPECT_EQ(webSaved->GetStatus(), 0) << webSaved->GetText().GetCString();
        EXPECT_TRUE(Person(id)->Password.IsEmpty());
        // Ends the web edit before the desktop fetch below asks for the lock on the same person.
        admin.EmptyEditingSlot();

        // Without a password (the marker sent back) the change saves; the
        // directory's flags a client sends stay as stored.
        copy = Fetched<CUser>(admin, code, id, true);
        ASSERT_NE(copy, nullptr);
        ASSERT_TRUE(copy->HasUnchangedPassword());
        copy->Company = "Local Ltd";
        // The three flags are set to the opposite of what is stored (1, 0 and 0), so a save that
        // took over any of them would be seen in the checks below.
        copy->Enabled = 0;
        copy->PwdMustChg = 1;
        copy->IsLDAP = 1;
        auto saved = Save(admin, code, copy.get());
        ASSERT_EQ(saved->GetStatus(), 0) << saved->GetText().GetCString();
        EXPECT_STREQ(Person(id)->Company.GetCString(), "Local Ltd");
        EXPECT_TRUE(Person(id)->Password.IsEmpty());
        EXPECT_EQ(Person(id)->Enabled, 1);
        EXPECT_EQ(Person(id)->PwdMustChg, 0);
        EXPECT_EQ(Person(id)->IsLDAP, 0);
    }
}

// Four rights are taken away, and the session can still fetch its own person record. Another
// user's record is refused with the rights status.
TEST_F(RecordItemTest, ASessionWithoutUserRightsFetchesOnlyItsOwnUserRecord) {
    const int32_t self = AddPerson("Nils");
    const int32_t other = AddPerson("Nora");
    CAXUserSession& session = NewSession(self, {5, 6, 7, 8});
    EXPECT_EQ(Fetch(session, kRecordKindUser, self, false)->GetStatus(), 0);
    EXPECT_EQ(Fetch(session, kRecordKindUser, other, false)->GetStatus(), CAXUserSession::kStatusInsufficientRights);
}

TEST_F(RecordItemTest, UnlockingWithoutCodeOrIdReleasesEveryLockOfTheSession) {
    const int32_t a = AddDefect("A");
    const int32_t b = AddDefect("B");
    CAXUserSession& session = NewSession(adminId_);
    ASSERT_TRUE(Lock(session, a, kRecordKindDefect));
    ASSERT_TRUE(Lock(session, b, kRecordKindDefect));
    // The session gets the database lock as well as two record locks, so the test can tell what
    // each of the two unlock requests lets go.
    cache_->SetDatabaseLockRecord(session.GetSessionId(), adminId_);

    CAXRequestUnlockItemToTrack one;
    one.m_kind = kRecordKindDefect;
    one.m_recordId = a;
    EXPECT_EQ(Ask(session, one)->GetStatus(), 0);
    EXPECT_EQ(LockHolder(a, kRecordKindDefect), 0);
    EXPECT_EQ(LockHolder(b, kRecordKindDefect), session.GetSessionId());
    EXPECT_EQ(cache_->GetDatabaseLockSession(), session.GetSessionId()) << "a defect lock is not a list lock";

    // Kind and id are left unset, and this asks for everything at once: the remaining defect lock
    // and the database lock go together.
    CAXRequestUnlockItemToTrack all;
    EXPECT_EQ(Ask(session, all)->GetStatus(), 0);
    EXPECT_EQ(LockHolder(b, kRecordKindDefect), 0);
    EXPECT_EQ(cache_->GetDatabaseLockSession(), 0);
}

TEST_F(RecordItemTest, ADefectSaveNeedsTheRightsTheClientChecks) {
    const int32_t id = AddDefect("Closed one");
    // Closed directly in the cache, without an event, because the test is about the right to edit
    // closed defects (39) and not about how a defect gets closed.
    Defect(id)->m_closed = 1;
    CAXUserSession& noClosed = NewSession(adminId_, {39});
    std::unique_ptr<CDefect> copy = Fetched<CDefect>(noClosed, kRecordKindDefect, id, true);
    ASSERT_NE(copy, nullptr);
    copy->SetSummary(CAXString("Edited while closed"));
    // The fetch with the lock went through, so a missing right 39 shows up no earlier than at the
    // save.
    EXPECT_EQ(Save(noClosed, kRecordKindDefect, copy.get())->GetStatus(), CAXUserSession::kStatusInsufficientRights);

    CAXUserSession& noAdd = NewSession(adminId_, {1});
    // A new defect needs no lock, so the refusal can come from the missing right 1 alone.
    CDefect fresh;
    fresh.SetSummary(CAXString("New"));
    fresh.AddReportedBy(new CReportedByRecord(), true);
    EXPECT_EQ(Save(noAdd, kRecordKindDefect, &fresh)->GetStatus(), CAXUserSession::kStatusInsufficientRights);
    EXPECT_STREQ(Defect(id)->m_summary.GetCString(), "Closed one");
}

}  // namespace
