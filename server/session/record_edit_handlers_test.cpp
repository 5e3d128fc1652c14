/*
 * Checks the record edit requests as a client meets them. A test loads a record into a session's
 * slot, posts field values to that copy, then saves or cancels, reading status codes from answers
 * that went through a byte buffer and back. The project cache is looked at directly to see what
 * was stored and who holds the record lock. Two sessions on one record show that the lock taken by
 * the first load decides whose save succeeds. Order matters throughout: an update or save
 * addresses what an earlier load of the same session left in its slot.
 */
#include "server/session/record_edit_handlers.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "messages/ax_defect_messages.h"
#include "messages/ax_message_fields.h"
#include "messages/ax_people_messages.h"
#include "messages/ax_record_list_messages.h"
#include "model/defect.h"
#include "model/display_settings.h"
#include "model/field_item_name.h"
#include "model/group.h"
#include "model/record_kinds.h"
#include "model/test_config.h"
#include "model/user.h"
#include "server/session/record_edit_test_fixture.h"

namespace {

using ax::server::session::testing::RecordEditTestBase;

// Number a posted summary goes under. The tests below also post 4 (type), 9 (who found it), 27
// (date entered) and 28 (who entered it) as plain numbers.
constexpr int32_t kFieldSummary = 2;
// The group and configuration loads answer this for a load mode they do not offer. The tests below
// also meet 11 as a literal where a posted value is refused.
constexpr uint8_t kStatusInvalidMode = 11;

// The helpers send one request each and return the answer unchecked, so that a test can expect a
// refusal as easily as a success.
class RecordEditTest : public RecordEditTestBase {
protected:
    // The tests pass mode 0 with id -1 for a new defect, 1 to edit a stored one under its lock and
    // 2 to view it. The result is null, with a test failure, when the answer reads back as another
    // class.
    std::unique_ptr<CAXRequestLoadEditDefectResp> LoadDefect(CAXUserSession& session, int32_t id,
                                                             uint8_t mode) {
        CAXRequestLoadEditDefect request;
        request.m_defectId = id;
        request.m_reportedBy = 1;
        request.m_mode = mode;
        return Ask<CAXRequestLoadEditDefectResp>(session, request);
    }
    // Changes one field of the slot's copy; the stored defect stays as it is until a save. Id -1
    // addresses the new defect in the slot and is sent with edit flag 0 and mode 1, a stored id
    // with flag 1 and mode 2.
    std::unique_ptr<CAXRequestResponse> Update(CAXUserSession& session, int32_t id, int32_t field,
                                               const char* text) {
        CAXRequestUpdateDefect request;
        request.m_defectId = id;
        request.m_editFlag = id != -1 ? 1 : 0;
        request.m_reportedBy = 1;
        request.m_mode = id != -1 ? 2 : 1;
        request.m_values.object->InsertAt(-1, field, text);
        return Ask(session, request);
    }
    // The request carries no field values: what is saved is the copy already in the session's
    // slot, and kind and id must name that copy. For a new record the id is -1.
    std::unique_ptr<CAXRequestResponse> SaveSlot(CAXUserSession& session, int32_t code, int32_t id) {
        CAXRequestSaveEditRecord request;
        request.m_value = id;
        request.m_kind = code;
        return Ask(session, request);
    }
    // A field of the record in the slot set from its text (request 15).
    std::unique_ptr<CAXRequestResponse> UpdateRecord(CAXUserSession& session, int32_t code, int32_t id,
                                                     int32_t tag, const char* text) {
        CAXRequestUpdateRecord request;
        request.m_recordId = id;
        request.m_kind = code;
        request.m_page = 1;
        AXAddTaggedValue(*request.m_values.object, tag, text);
        return Ask(session, request);
    }
    // A refused load still returns an answer, with its status set and no user object in it.
    std::unique_ptr<CAXRequestLoadEditUserResp> LoadUser(CAXUserSession& session, int32_t id, uint8_t mode) {
        CAXRequestLoadEditUser request;
        request.m_recordId = id;
        request.m_loadMode = mode;
        return Ask<CAXRequestLoadEditUserResp>(session, request);
    }
};

TEST_F(RecordEditTest, AWebEditLoadsUnderTheLockUpdatesAndSavesWhileAnotherSessionSeesTheHolder) {
    const int32_t id = AddDefect("Before");
    CAXUserSession& editor = NewSession(adminId_);
    CAXUserSession& other = NewSession(AddPerson("Otto"));

    // The editor must load first: whoever loads in mode 1 while the record is free gets the lock,
    // and the second session's answers below depend on that.
    auto loaded = LoadDefect(editor, id, 1);
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(loaded->GetStatus(), 0);
    EXPECT_EQ(loaded->m_locked, 0);
    ASSERT_NE(loaded->m_defect.object, nullptr);
    EXPECT_STREQ(loaded->m_defect.object->m_summary.GetCString(), "Before");
    EXPECT_EQ(LockHolder(id, kRecordKindDefect), editor.GetSessionId());

    auto seen = LoadDefect(other, id, 1);
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(seen->GetStatus(), 0) << "another session's lock gives a read-only copy, not an error";
    EXPECT_EQ(seen->m_locked, 'Y');
    // The message is the name of the user holding the lock, here the administrator's.
    EXPECT_STREQ(seen->m_lockMessage.GetCString(), cache_->GetUserNameById(adminId_).c_str());

    EXPECT_EQ(Update(editor, id, kFieldSummary, "After")->GetStatus(), 0);
    // The other session, without the lock, cannot save its copy.
    EXPECT_EQ(Update(other, id, kFieldSummary, "Mine")->GetStatus(), 0);
    // The update just above answered 0 because it touched only this session's own copy. The lock
    // is asked for at the save, which answers 7.
    EXPECT_EQ(SaveSlot(other, kRecordKindDefect, id)->GetStatus(), 7);

    auto saved = SaveSlot(editor, kRecordKindDefect, id);
    EXPECT_EQ(saved->GetStatus(), 0) << saved->GetText().GetCString();
    EXPECT_STREQ(Defect(id)->m_summary.GetCString(), "After");
    EXPECT_EQ(LockHolder(id, kRecordKindDefect), 0);
    EXPECT_EQ(editor.GetEditCode(), 0) << "a save without error empties the slot";
}

// A web save holds the values the page posted to what the project holds, as
// every save does: a user id that names nobody of the project is refused and
// the edit stays open for a sound one.
TEST_F(RecordEditTest, AWebSaveRefusesAUserThatNamesNobodyOfTheProject) {
    const int32_t id = AddDefect("Web values");
    const int32_t olga = AddPerson("Olga");
    CAXUserSession& editor = NewSession(adminId_);
    ASSERT_EQ(LoadDefect(editor, id, 1)->GetStatus(), 0);
    // The update accepts an id that no user has; the refusal comes at the save, which holds the
    // values to the project's records.
    ASSERT_EQ(Update(editor, id, 9, "999999")->GetStatus(), 0);
    auto refused = SaveSlot(editor, kRecordKindDefect, id);
    EXPECT_EQ(refused->GetStatus(), 11);
    EXPECT_STREQ(refused->GetText().GetCString(), "Invalid user record.");
    // AddDefect recorded the administrator as finder, so finding that id here shows that the
    // refused save stored nothing.
    EXPECT_EQ(Defect(id)->GetReportedByAt(1)->m_foundBy, adminId_);
    // There is no new load in between: the refused save left both the copy and the lock in place.
    ASSERT_EQ(Update(editor, id, 9, std::to_string(olga).c_str())->GetStatus(), 0);
    auto saved = SaveSlot(editor, kRecordKindDefect, id);
    EXPECT_EQ(saved->GetStatus(), 0) << saved->GetText().GetCString();
    EXPECT_EQ(Defect(id)->GetReportedByAt(1)->m_foundBy, olga);
}

// Who entered a defect and when are the server's: a web page that posts them
// (for a stored defect or a new one) changes neither. A list value the page
// posts by a name its list lacks is refused, not stored as none.
TEST_F(RecordEditTest, AWebSaveTakesNeitherWhoEnteredTheDefectNorWhenNorAnUnknownListValue) {
    const int32_t id = AddDefect("Entered by the administrator");
    const int32_t olga = AddPerson("Olga");
    // Copied by value before any edit, since the cached defect is compared with it after the save.
    const CNVDate entered = Defect(id)->m_dateEntered;
    const int32_t type = Defect(id)->m_type;
    CAXUserSession& editor = NewSession(adminId_);
    // The same posts go to a stored defect and to a new one: id is loaded with mode 1, then -1
    // with mode 0.
    for (int32_t target : {id, -1}) {
        SCOPED_TRACE(target);
        ASSERT_EQ(LoadDefect(editor, target, target == -1 ? 0 : 1)->GetStatus(), 0);
        // The new defect gets a summary, by which it is found again at the end, and a type posted
        // by name. Lists count from 1, so GetName(1) is the first type.
        if (target == -1) {
            ASSERT_EQ(Update(editor, -1, kFieldSummary, "Added on the web")->GetStatus(), 0);
            CFieldItemNameList* types = nullptr;
            cache_->GetFieldItemList(types, AXFourCC("type"));
            ASSERT_TRUE(types != nullptr && types->GetCount() > 0);
            ASSERT_EQ(Update(editor, -1, 4, types->GetName(1)->m_Descriptor.GetCString())->GetStatus(), 0);
        }
        // Both posts answer 0 although neither value reaches the stored defect, so a client gets
        // no error for sending them.
        for (const auto& [field, text] : {std::pair<int32_t, std::string>{28, std::to_string(olga)},
                                          std::pair<int32_t, std::string>{27, "1/1/1990"}})
            EXPECT_EQ(Update(editor, target, field, text.c_str())->GetStatus(), 0) << field;
        // The refused value leaves the copy's type as it was: the save below still succeeds, and
        // the stored defect ends with the type it had at the start.
        auto unknown = Update(editor, target, 4, "No such type");
        EXPECT_EQ(unknown->GetStatus(), 11);
        EXPECT_NE(std::string(unknown->GetText().GetCString()).find("names no item of its list"),
                  std::string::npos)
            << unknown->GetText().GetCString();
        auto saved = SaveSlot(editor, kRecordKindDefect, target);
        ASSERT_EQ(saved->GetStatus(), 0) << saved->GetText().GetCString();
    }
    EXPECT_EQ(Defect(id)->m_enteredBy, adminId_);
    EXPECT_EQ(Defect(id)->m_dateEntered.Compare(entered, true), 0);
    EXPECT_EQ(Defect(id)->m_type, type);
    // The cache gave the new defect its id during the save, so it is looked up by its summary.
    const CDefect* added = nullptr;
    for (int32_t i = 1; i <= cache_->GetDefects().GetCount(); ++i)
        if (const CDefect* d = cache_->GetDefects().GetDefect(i);
            d != nullptr && d->m_summary.CompareText("Added on the web") == 0)
            added = d;
    ASSERT_NE(added, nullptr);
    EXPECT_NE(added->m_enteredBy, olga);
    // The year is read only from a date that is set; an unset date also passes, as it is not the
    // posted 1990.
    EXPECT_FALSE(added->m_dateEntered.IsSet() && added->m_dateEntered.GetYear() == 1990);
}

TEST_F(RecordEditTest, RequestsOnWhatTheSessionIsNotEditingAnswerStatusSeven) {
    const int32_t id = AddDefect("Untouched");
    CAXUserSession& session = NewSession(adminId_);
    // Nothing has been loaded yet, so both the update and the save answer 7.
    EXPECT_EQ(Update(session, id, kFieldSummary, "x")->GetStatus(), 7);
    EXPECT_EQ(SaveSlot(session, kRecordKindDefect, id)->GetStatus(), 7);
    // Mode 2 puts a copy in the slot without taking the lock. Updates to it are accepted, but the
    // save answers 7 and the stored summary stays.
    ASSERT_EQ(LoadDefect(session, id, 2)->GetStatus(), 0);
    EXPECT_EQ(Update(session, id, kFieldSummary, "viewed")->GetStatus(), 0);
    EXPECT_EQ(SaveSlot(session, kRecordKindDefect, id)->GetStatus(), 7) << "a viewed copy holds no lock";
    // An unknown kind code gets a different status from a known kind whose record the session may
    // not save.
    EXPECT_EQ(SaveSlot(session, AXFourCC("xxxx"), id)->GetStatus(), CAXUserSession::kStatusNotFound);
    EXPECT_STREQ(Defect(id)->m_summary.GetCString(), "Untouched");
}

TEST_F(RecordEditTest, AClosedDefectIsNotOpenedForEditingWithoutRightThirtyNine) {
    const int32_t id = AddDefect("Closed");
    Defect(id)->m_closed = 1;
    // The list names the rights taken away from the session, so this administrator has no right
    // 39.
    CAXUserSession& session = NewSession(adminId_, {39});
    auto answer = LoadDefect(session, id, 1);
    EXPECT_EQ(answer->GetStatus(), CAXUserSession::kStatusInsufficientRights);
    // The refusal must come without side effects: a lock left behind here would keep other
    // sessions from editing the defect.
    EXPECT_EQ(session.GetEditCode(), 0);
    EXPECT_EQ(LockHolder(id, kRecordKindDefect), 0);
}

TEST_F(RecordEditTest, ANewDefectAfterASavedOneKeepsItsPopUpValuesOnce) {
    CAXUserSession& session = NewSession(adminId_);
    // Set before the first save, because that save is what remembers the values for the next new
    // defect.
    session.GetDisplaySettings().afterAddAction = 1;
    ASSERT_EQ(LoadDefect(session, -1, 0)->GetStatus(), 0);
    ASSERT_EQ(Update(session, -1, kFieldSummary, "First")->GetStatus(), 0);
    auto* draft = static_cast<CDefect*>(session.GetEditingRecord(kRecordKindDefect, -1));
    ASSERT_NE(draft, nullptr);
    // Written straight into the slot's record, without an update request. Type 2 and priority 3
    // are what the next new defect should start with.
    draft->m_type = 2;
    draft->m_priority = 3;
    auto saved = SaveSlot(session, kRecordKindDefect, -1);
    ASSERT_EQ(saved->GetStatus(), 0) << saved->GetText().GetCString();

    auto next = LoadDefect(session, -1, 0);
    ASSERT_NE(next->m_defect.object, nullptr);
    EXPECT_EQ(next->m_defect.object->m_type, 2);
    EXPECT_EQ(next->m_defect.object->m_priority, 3);
    // The second load has used up the remembered values. Emptying the slot drops its draft too, so
    // the third load cannot get priority 3 from either.
    session.EmptyEditingSlot();
    auto after = LoadDefect(session, -1, 0);
    EXPECT_NE(after->m_defect.object->m_priority, 3) << "remembered for one new defect only";
}

TEST_F(RecordEditTest, UserLoadsNeverSendAPasswordAndModeThreeNeedsTheRightToEditUsers) {
    const int32_t id = AddPerson("Vera");
    // Put into the cached record directly, so that a load passing the password on would show this
    // text.
    Person(id)->Password = "stored";
    // Without right 7, mode 3 is refused and the answer carries no user.
    CAXUserSession& viewer = NewSession(adminId_, {7});
    auto refused = LoadUser(viewer, id, 3);
    EXPECT_EQ(refused->GetStatus(), CAXUserSession::kStatusInsufficientRights);
    EXPECT_EQ(refused->m_user.object, nullptr);

    CAXUserSession& editor = NewSession(adminId_);
    struct Case {
        uint8_t mode;
        const char* password;
    };
    // Modes 3 and 1 answer with the unchanged-password marker, which a later save turns back into
    // the stored password; mode 2 answers with eight asterisks.
    for (const Case& c :
         {Case{3, CNVUser::kUnchangedPassword}, Case{2, "********"}, Case{1, CNVUser::kUnchangedPassword}}) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        auto answer = LoadUser(editor, id, c.mode);
        ASSERT_EQ(answer->GetStatus(), 0);
        ASSERT_NE(answer->m_user.object, nullptr);
        EXPECT_STREQ(answer->m_user.object->Password.GetCString(), c.password);
    }
    EXPECT_EQ(LoadUser(editor, AddPerson("Carl", true), 1)->GetStatus(), CAXUserSession::kStatusNotFound)
        << "a customer is not loaded as a user";
}

// User groups and system configurations share one load and one save path:
// mode and right checks, a new record in the slot, the stored one under the
// session's lock (another session gets it marked with the holder), and a save
// that needs that lock.
TEST_F(RecordEditTest, GroupsAndConfigurationsLoadUnderTheLockAndSaveNewAndStoredRecords) {
    // A load for editing: its status and the lock mark it carries.
    using Loaded = std::pair<uint8_t, uint8_t>;
    using Load = std::function<Loaded(CAXUserSession&, int32_t, uint8_t)>;
    // What differs between the two kinds: how to load one, the right its editing needs, the cache
    // list it is stored in and how to read its name. The test body is shared.
    struct Case {
        const char* kind;
        int32_t code;
        int32_t editRight;
        Load load;
        std::function<CItemToTrackList&()> list;
        std::function<std::string(const CItemToTrack&)> name;
    };
    const Case cases[] = {
        {"group", kRecordKindUserGroup, 11,
         [this](CAXUserSession& session, int32_t id, uint8_t mode) {
             CAXRequestLoadEditUserGroup request;
             request.m_recordId = id;
             request.m_loadMode = mode;
             auto answer = Ask<CAXRequestLoadEditUserGroupResp>(session, request);
             // A missing answer becomes status 255, so the comparisons below fail with a message
             // instead of reading through a null pointer.
             return answer ? Loaded(answer->GetStatus(), answer->m_locked) : Loaded(255, 0);
         },
         [this]() -> CItemToTrackList& { return cache_->GetUserGroups(); },
         [](const CItemToTrack& item) {
             return std::string(static_cast<const CUserGroup&>(item).Name.GetCString());
         }},
        {"system config", kRecordKindTestConfig, 16,
         [this](CAXUserSession& session, int32_t id, uint8_t mode) {
             CAXRequestLoadEditSystemConfig request;
             request.m_recordId = id;
             request.m_loadMode = mode;
             auto answer = Ask<CAXRequestLoadEditSystemConfigResp>(session, request);
             return answer ? Loaded(answer->GetStatus(), answer->m_locked) : Loaded(255, 0);
         },
         [this]() -> CItemToTrackList& { return cache_->GetTestConfigs(); },
         [](const CItemToTrack& item) {
             return std::string(static_cast<const CSystem&>(item).m_name.GetCString());
         }},
    };
    const int32_t otto = AddPerson("Otto");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        CAXUserSession& editor = NewSession(adminId_);
        CAXUserSession& other = NewSession(otto);
        CAXUserSession& unentitled = NewSession(adminId_, {c.editRight});
        // Finds a record's id by its name in the cache's list, or gives -1. The list is fetched on
        // each call, so a record saved in between is found.
        auto named = [&](const std::string& name) {
            for (int32_t i = 1; i <= c.list().GetCount(); ++i)
                if (c.name(*c.list().GetItem(i)) == name) return c.list().GetItem(i)->GetRecordId();
            return -1;
        };

        // Mode 3, which user loads accept, is not offered for these two kinds.
        EXPECT_EQ(c.load(editor, 0, 3).first, kStatusInvalidMode);
        // A new record, named and saved.
        ASSERT_EQ(c.load(editor, 0, 0).first, 0);
        // The load for a new record passes id 0 with mode 0, but once in the slot the record is
        // addressed as -1.
        ASSERT_EQ(UpdateRecord(editor, c.code, -1, AXFourCC("NAME"), "Bench A")->GetStatus(), 0);
        auto created = SaveSlot(editor, c.code, -1);
        ASSERT_EQ(created->GetStatus(), 0) << created->GetText().GetCString();
        const int32_t id = named("Bench A");
        ASSERT_NE(id, -1);

        // The stored one: the right to edit, the lock, the holder's mark for the other session.
        EXPECT_EQ(c.load(unentitled, id, 1).first, CAXUserSession::kStatusInsufficientRights);
        // The pair is status and lock mark: (0, 0) means loaded with the lock, while (0, 'Y')
        // below means loaded as a copy because another session holds it.
        ASSERT_EQ(c.load(editor, id, 1), Loaded(0, 0));
        EXPECT_EQ(LockHolder(id, c.code), editor.GetSessionId());
        EXPECT_EQ(c.load(other, id, 1), Loaded(0, 'Y'));
        ASSERT_EQ(UpdateRecord(other, c.code, id, AXFourCC("NAME"), "Not mine")->GetStatus(), 0);
        EXPECT_EQ(SaveSlot(other, c.code, id)->GetStatus(), 7) << "a copy without the lock is not saved";

        ASSERT_EQ(UpdateRecord(editor, c.code, id, AXFourCC("NAME"), "Bench B")->GetStatus(), 0);
        auto saved = SaveSlot(editor, c.code, id);
        EXPECT_EQ(saved->GetStatus(), 0) << saved->GetText().GetCString();
        // The new name leads to the old id, so the save changed the stored record and did not add
        // a second one.
        EXPECT_EQ(named("Bench B"), id);
        EXPECT_EQ(LockHolder(id, c.code), 0);
    }
}

TEST_F(RecordEditTest, RemovingTheOnlyReportedByRecordLeavesAnEmptyOne) {
    const int32_t id = AddDefect("One finder");
    CAXUserSession& session = NewSession(adminId_);
    ASSERT_EQ(LoadDefect(session, id, 1)->GetStatus(), 0);
    CAXRequestAddRemoveReportedBy remove;
    // Action 1 takes away the reported-by record at the given position; positions count from 1.
    remove.m_action = 1;
    remove.m_defectId = id;
    remove.m_position = 1;
    auto answer = Ask<CAXRequestAddRemoveReportedByResp>(session, remove);
    ASSERT_EQ(answer->GetStatus(), 0);
    EXPECT_EQ(answer->m_position, 1);
    auto* copy = static_cast<CDefect*>(session.GetEditingRecord(kRecordKindDefect, id));
    // The count stays at 1 because an empty record takes the removed one's place, with 0 as its
    // finder. This looks at the slot's copy; nothing has been saved.
    ASSERT_EQ(copy->GetReportedByCount(), 1);
    EXPECT_EQ(copy->GetReportedByAt(1)->m_foundBy, 0);
}

TEST_F(RecordEditTest, CancelEmptiesTheSlotAndReleasesTheLock) {
    const int32_t id = AddDefect("Cancelled");
    CAXUserSession& session = NewSession(adminId_);
    ASSERT_EQ(LoadDefect(session, id, 1)->GetStatus(), 0);
    CAXRequestCancelEditRecord cancel;
    // The cancel names the record by kind and id, the same pair it was loaded under.
    cancel.m_kind = kRecordKindDefect;
    cancel.m_recordId = id;
    EXPECT_EQ(Ask(session, cancel)->GetStatus(), 0);
    EXPECT_EQ(LockHolder(id, kRecordKindDefect), 0);
    EXPECT_EQ(session.GetEditCode(), 0);
}

// A request of a type id with an empty body, as the server reads it.
class BareRequest : public CAXRequestWithoutFields {
public:
    explicit BareRequest(uint16_t type) : CAXRequestWithoutFields(type) {}
};

TEST_F(RecordEditTest, EveryRequestOfTheRecordEditingFamilyHasAHandler) {
    CAXUserSession& session = NewSession(adminId_);
    // The message type ids of the family. A type that gets a handler in this family belongs in
    // this list as well, or the test does not cover it.
    const uint16_t types[] = {8,  9,  11, 12,  14,  15,  16,  17,  18,  22,  23,  24,
                              29, 31, 32, 33,  34,  35,  36,  43,  57,  58,  62,  63,
                              65, 66, 67, 106, 123, 124, 199, 200, 201, 202, 239, 259};
    for (uint16_t type : types) {
        BareRequest bare(type);
        // The trip through bytes turns the bare request into the message class registered for its
        // type, which is what the dispatcher is given in service.
        std::unique_ptr<CAXReqBuffer> bytes = bare.ToBuffer();
        std::unique_ptr<CAXRequest> request = CreateMessageFromBuffer(*bytes);
        ASSERT_NE(request, nullptr) << type;
        std::unique_ptr<CAXRequestResponse> answer = session.HandleRequest(*request);
        ASSERT_NE(answer, nullptr) << type;
        // Only the text is compared, not the status: with an empty body a handler may well refuse
        // the request. What fails the test is the text for an unhandled type or for an exception.
        EXPECT_STRNE(answer->GetText().GetCString(), CAXUserSession::kUnhandledText) << type;
        EXPECT_STRNE(answer->GetText().GetCString(), CAXUserSession::kExceptionText) << type;
    }
}

}  // namespace
