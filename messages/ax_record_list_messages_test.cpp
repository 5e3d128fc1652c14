/*
 * Checks the byte form of the messages that carry record lists, single records and display
 * settings, and the command flags worked out from a session's rights. Several tests fill a
 * message, turn it into bytes and build a second one from them, which relies on the fixture
 * registering the message classes first. Others cut a body short: at its end, to imitate a peer
 * that lacks the newest fields, or inside a record, where the whole message has to be refused. The
 * last test needs no messages and compares computed flags with fixed numbers.
 */
#include "messages/ax_record_list_messages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "messages/ax_all_messages.h"
#include "messages/ax_defect_messages.h"
#include "messages/ax_session_messages.h"
#include "messages/message_samples_test_fixture.h"
#include "model/display_settings.h"
#include "model/filter.h"
#include "model/group.h"
#include "model/record_kinds.h"
#include "model/report.h"
#include "model/session_rights.h"
#include "model/task.h"
#include "model/test_config.h"
#include "model/user.h"
#include "testing/message_cases.h"
#include "testing/message_wire.h"
#include "testing/wire.h"

namespace {

using ax::testing::MessageRoundTrips;
using namespace msg_samples;

// Returns the body bytes behind the first prefix bytes, so that a test can compare a message's own
// fields alone. The prefix must not exceed the body's length, or the range would run backwards. A
// task save without a record has a body of 10 bytes, so a prefix of 4 leaves 6.
std::vector<uint8_t> AfterPrefix(CAXRequest& message, size_t prefix) {
    std::vector<uint8_t> body = ax::testing::Body(*message.ToBuffer());
    return std::vector<uint8_t>(body.begin() + static_cast<long>(prefix), body.end());
}
// A request's own fields start after 4 bytes, an answer's after 4 + 1 + 4 + 4 = 13. If the common
// fields ahead of them change, these counts have to follow.
constexpr size_t kRequestPrefix = 4;
constexpr size_t kResponsePrefix = 4 + 1 + 4 + 4;

class RecordListMessagesTest : public ::testing::Test {
protected:
    // Reading picks a message class by the type number, so the classes must be registered before a
    // test reads anything. gtest calls this before each test, so the registration repeats when
    // several tests run in one process.
    void SetUp() override { RegisterAllMessages(); }
};

TEST_F(RecordListMessagesTest, FilledMessagesRoundTripByteForByte) {
    using Maker = std::function<std::unique_ptr<CAXRequest>()>;
    // Each lambda returns a unique_ptr to its own message class, which converts to the common
    // unique_ptr<CAXRequest>. Another message type joins the test with one more entry.
    const std::vector<Maker> makers = {
        [] {
            auto r = std::make_unique<CAXRequestGetRecordList>();
            r->m_kind = kRecordKindDefect;
            r->m_firstRow = 21;
            FillIds(r->m_recordIds, {5, 6});
            return r;
        },
        [] {
            // Fills the optional parts of the list answer, so the forms for present parts are
            // used. MissingPartsHaveTheirShortForms sends the same class with nothing filled in.
            auto r = std::make_unique<CAXRequestGetRecordListResp>();
            r->m_listFlags = 0x01FF;
            r->m_filters.object = Dropdown({{0, "Not Filtered"}, {-2, "Find Results"}});
            r->m_totalCount = 2;
            r->m_columnCount = 2;
            r->m_rowCount = 2;
            r->m_commandFlags = 0x0C3F;
            r->m_historyDeletion = 4096;
            FillDisplayNames(r->m_displayNames);
            r->m_columnTitles.object = Dropdown({{1, "Number"}, {2, "Summary"}});
            r->m_recordList.object = SmallRecordList();
            FillIds(r->m_markedIds, {101});
            r->m_idsA.object = Ids({1});
            r->m_workflow.kind = kRecordKindDefect;
            r->m_workflow.workflow.object = Workflow();
            r->m_idsB.object = Ids({2, 3});
            return r;
        },
        [] {
            auto r = std::make_unique<CAXRequestGetSoapRecordList>();
            r->m_kind = kRecordKindDefect;
            r->m_columns.AddColumn(2, 120);
            return r;
        },
        [] {
            auto r = std::make_unique<CAXRequestGetSoapRecordListResp>();
            r->m_columnTitles.object = Dropdown({{2, "Summary"}});
            r->m_recordList.object = SmallRecordList();
            return r;
        },
        [] {
            auto r = std::make_unique<CAXRequestGetListAvailFlagsAndFieldLookupListResp>();
            r->m_directoryCommands = 15;
            // Present but empty: this uses the form of an existing list, not that of a null
            // holder.
            r->m_displayNames.object = new CFieldDisplayNameLookupList();
            return r;
        },
        [] {
            auto r = std::make_unique<CAXRequestChangeActivation>();
            r->m_kind = kRecordKindUser;
            FillIds(r->m_recordIds, {3, 4});
            r->m_activation = 3;
            return r;
        },
        [] {
            auto r = std::make_unique<CAXRequestUpdateRecord>();
            r->m_recordId = 5;
            r->m_checkId = 1;
            r->m_kind = kRecordKindTask;
            r->m_page = 2;
            r->m_values.object->InsertAt(-1, 3, "text");
            return r;
        },
        [] {
            auto r = std::make_unique<CAXRequestLoadEditColumnHeadingsResp>();
            r->m_primarySort = 2;
            r->m_columns.AddColumn(1, 40);
            r->m_columnChoices.object = Dropdown({{0, "-- Not Used --"}, {1, "Number"}});
            r->m_workflow.kind = kRecordKindDefect;
            r->m_workflow.workflow.object = Workflow();
            return r;
        },
        [] {
            auto r = std::make_unique<CAXRequestSaveColumnHeadings>();
            r->m_kind = kRecordKindDefect;
            r->m_columns.AddColumn(1, 40);
            r->m_ids.object = Ids({4});
            return r;
        },
        [] {
            auto r = std::make_unique<CAXRequestGetDisplaySettingsResp>();
            r->m_settings.object = new CUserDisplaySettings();
            r->m_lock.object = Lock(3, AXFourCC("dset"));
            return r;
        },
        [] {
            auto r = std::make_unique<CAXRequestSaveDisplaySettings>();
            r->m_listKind = AXFourCC("dfct");
            r->m_listWindow.object = new CListWindowAttribute();
            r->m_settings.object = new CUserDisplaySettings();
            return r;
        },
    };
    for (const Maker& make : makers) {
        std::unique_ptr<CAXRequest> original = make();
        SCOPED_TRACE(original->GetType());
        std::unique_ptr<CAXRequest> copy;
        // An expectation, not an assertion, so one failing message does not keep the later ones
        // from being tried. Nothing after it needs copy.
        EXPECT_TRUE(MessageRoundTrips(*original, copy));
    }
}

// One record of every kind through the load answer, with the report kinds
// and the group that travels for people.
TEST_F(RecordListMessagesTest, EveryKindOfRecordTravelsAsItsOwnClass) {
    struct Case {
        int32_t kind;
        std::function<CItemToTrack*()> make;
        // A reference, because std::type_info cannot be copied; the objects that typeid yields
        // live until the program ends.
        const std::type_info& type;
    };
    // Users and customers share the class CUser, while four report classes share one kind. The
    // kind alone therefore cannot choose the report class; the report type that travels ahead of
    // the report has to.
    const Case cases[] = {
        {kRecordKindDefect, [] { return defect_fixture::FullDefect().release(); }, typeid(CDefect)},
        {kRecordKindUser, [] { return new CUser(); }, typeid(CUser)},
        {kRecordKindCustomer, [] { return new CUser(); }, typeid(CUser)},
        {kRecordKindUserGroup, [] { return new CUserGroup(); }, typeid(CUserGroup)},
        {kRecordKindTestConfig, [] { return new CSystem(); }, typeid(CSystem)},
        {kRecordKindTask, [] { return new CTask(); }, typeid(CTask)},
        {kRecordKindDefectFilter, [] { return new CDefectFilter(); }, typeid(CDefectFilter)},
        {kRecordKindReport, [] { return new CDetailReport(); }, typeid(CDetailReport)},
        {kRecordKindReport, [] { return new CDistribReport(); }, typeid(CDistribReport)},
        {kRecordKindReport, [] { return new CListReport(); }, typeid(CListReport)},
        {kRecordKindReport, [] { return new CTrendReport(); }, typeid(CTrendReport)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type.name());
        CAXRequestGetItemToTrackResp response;
        response.m_kind = c.kind;
        response.m_record.object = c.make();
        response.m_lock.object = Lock(5, c.kind);
        // A group is attached for persons only and a history for customers only, so the checks
        // below show that these parts arrive and also that they stay null elsewhere. A user's copy
        // must have a group and no history, a task's copy neither.
        const bool person = c.kind == kRecordKindUser || c.kind == kRecordKindCustomer;
        if (person) response.m_group.object = new CUserGroup();
        if (c.kind == kRecordKindCustomer) response.m_history.object = SmallRecordList();
        std::unique_ptr<CAXRequestGetItemToTrackResp> copy;
        ASSERT_TRUE(MessageRoundTrips(response, copy));
        ASSERT_NE(copy->m_record.object, nullptr);
        // typeid finds the real class only through the object itself; applied to the pointer it
        // would give CItemToTrack* for each kind.
        const CItemToTrack& loaded = *copy->m_record.object;
        EXPECT_EQ(typeid(loaded), c.type);
        EXPECT_EQ(copy->m_group.object != nullptr, person);
        EXPECT_EQ(copy->m_history.object != nullptr, c.kind == kRecordKindCustomer);

        CAXRequestSaveItemToTrack save;
        save.m_kind = c.kind;
        // make is called again because response still holds the first record, and two holders on
        // one object could both try to free it.
        save.m_record.object = c.make();
        save.m_checkSession = 1;
        std::unique_ptr<CAXRequestSaveItemToTrack> saved;
        ASSERT_TRUE(MessageRoundTrips(save, saved));
        ASSERT_NE(saved->m_record.object, nullptr);
        const CItemToTrack& stored = *saved->m_record.object;
        EXPECT_EQ(typeid(stored), c.type);
    }
}

// A group's, a user's and a customer's load answer and save carry the
// record's change stamp; a body from an older peer, which ends before it,
// reads as stamp 0, and other kinds carry none.
TEST_F(RecordListMessagesTest, AChangeStampTravelsWithGroupsAndPersonsAndAnOlderPeersReadsAsNone) {
    const struct {
        int32_t kind;
        std::function<CItemToTrack*()> make;
        // The bytes an older server's answer lacks: who saved the record
        // last (i32 and a date-time of 9 bytes), and the stamp.
        size_t newerInAnswer;
    } kinds[] = {
        {kRecordKindUserGroup, [] { return static_cast<CItemToTrack*>(new CUserGroup()); }, 4 + 13},
        {kRecordKindUser, [] { return static_cast<CItemToTrack*>(new CUser()); }, 13 + 4},
        {kRecordKindCustomer,
         [] {
             auto* customer = new CUser();
             customer->IsCustomer = 1;
             return static_cast<CItemToTrack*>(customer);
         },
         13 + 4},
    };
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.kind);
        CAXRequestGetItemToTrackResp load;
        load.m_kind = k.kind;
        load.m_record.object = k.make();
        // 7 differs from the 0 that a missing stamp reads as, so a stamp lost on the way shows up.
        load.m_stamp = 7;
        CAXRequestSaveItemToTrack save;
        save.m_kind = k.kind;
        save.m_record.object = k.make();
        save.m_stamp = 7;
        std::unique_ptr<CAXRequestGetItemToTrackResp> loaded;
        std::unique_ptr<CAXRequestSaveItemToTrack> saved;
        ASSERT_TRUE(MessageRoundTrips(load, loaded));
        ASSERT_TRUE(MessageRoundTrips(save, saved));
        EXPECT_EQ(loaded->m_stamp, 7);
        EXPECT_EQ(saved->m_stamp, 7);

        struct Older {
            uint16_t type;
            uint8_t flags;
            std::vector<uint8_t> bytes;
            size_t newer;
        };
        // The loop variable is a copy, because the elements of an initializer list are const and
        // the bytes are shortened below. The save is cut by the stamp's 4 bytes alone.
        for (Older older : {Older{kAXTypeGetItemToTrack, CAXRequest::kFlagResponse, ax::testing::FieldBytes(load),
                                  k.newerInAnswer},
                            Older{kAXTypeSaveItemToTrack, 0, ax::testing::FieldBytes(save), 4}}) {
            SCOPED_TRACE(older.type);
            // A load answer of n bytes shrinks to n - 17 and a save to n - 4, which is where an
            // older peer's body ends.
            older.bytes.resize(older.bytes.size() - older.newer);
            std::unique_ptr<CAXRequest> read = ax::testing::FromFieldBytes(older.type, older.flags, older.bytes);
            ASSERT_NE(read, nullptr);
            if (auto* answer = dynamic_cast<CAXRequestGetItemToTrackResp*>(read.get())) {
                EXPECT_EQ(answer->m_stamp, 0);
                EXPECT_NE(answer->m_record.object, nullptr);
            } else {
                auto* request = dynamic_cast<CAXRequestSaveItemToTrack*>(read.get());
                ASSERT_NE(request, nullptr);
                EXPECT_EQ(request->m_stamp, 0);
                EXPECT_NE(request->m_record.object, nullptr);
            }
        }
    }

    // A task's bodies are as they were: no stamp follows its check byte.
    CAXRequestSaveItemToTrack task;
    task.m_kind = kRecordKindTask;
    task.m_record.object = new CTask();
    task.m_stamp = 7;
    const std::vector<uint8_t> taskBytes = ax::testing::FieldBytes(task);
    EXPECT_EQ(taskBytes.back(), 0) << "the check byte ends the body";
    std::unique_ptr<CAXRequestSaveItemToTrack> taskCopy;
    ASSERT_TRUE(MessageRoundTrips(task, taskCopy));
    // The stamp was set to 7 before writing, so the 0 in the copy shows that a task's body left it
    // out.
    EXPECT_EQ(taskCopy->m_stamp, 0);
}

// Every record kind but the defect, which names its editor itself, ends its
// load answer with who saved it last and when; an older server's answer,
// which ends before them, reads as nobody known and keeps the rest.
TEST_F(RecordListMessagesTest, ALoadAnswerEndsWithWhoSavedTheRecordLastAndAnOlderServersReadsAsNobody) {
    CNVBaseDateTime when;
    ASSERT_TRUE(when.Set(2026, 12, 17, 21, 5, 9));
    const struct {
        int32_t kind;
        std::function<CItemToTrack*()> make;
    } kinds[] = {
        {kRecordKindCustomer,
         [] {
             auto* c = new CUser();
             c->IsCustomer = 1;
             c->LastName = "Baker";
             return c;
         }},
        {kRecordKindUser,
         [] {
             auto* u = new CUser();
             u->LoginName = "bob";
             return u;
         }},
        {kRecordKindUserGroup,
         [] {
             auto* g = new CUserGroup();
             g->Name = "Testers";
             return g;
         }},
        {kRecordKindTestConfig,
         [] {
             auto* t = new CSystem();
             t->m_name = "Lab";
             return t;
         }},
        {kRecordKindTask,
         [] {
             auto* t = new CTask();
             t->m_text = "Call back";
             return t;
         }},
        {kRecordKindDefectFilter, [] { return CreateRecordOfKind(kRecordKindDefectFilter); }},
        {kRecordKindReport, [] { return static_cast<CItemToTrack*>(CReportList::CreateReport(1)); }},
    };
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.kind);
        CAXRequestGetItemToTrackResp load;
        load.m_kind = k.kind;
        load.m_record.object = k.make();
        // Set for each kind, though only groups and persons carry it. The stamp check on the
        // shortened answer counts on the other kinds dropping it.
        load.m_stamp = 7;
        load.m_savedBy = 42;
        load.m_savedAt = when;
        std::unique_ptr<CAXRequestGetItemToTrackResp> loaded;
        ASSERT_TRUE(MessageRoundTrips(load, loaded));
        EXPECT_EQ(loaded->m_savedBy, 42);
        EXPECT_TRUE(loaded->m_savedAt.IsSet());
        EXPECT_EQ(loaded->m_savedAt.GetSeconds(), when.GetSeconds());
        const std::vector<uint8_t> current = ax::testing::FieldBytes(load);

        // A person's answer ends with its change stamp, after who saved it.
        const bool person = k.kind == kRecordKindCustomer || k.kind == kRecordKindUser;
        // 13 is the saver's i32 (4) plus the date-time (9). A user or customer loses 13 + 4 = 17
        // bytes, a task or a group 13.
        std::vector<uint8_t> older(current.begin(), current.end() - 13 - (person ? 4 : 0));
        std::unique_ptr<CAXRequest> read =
            ax::testing::FromFieldBytes(kAXTypeGetItemToTrack, CAXRequest::kFlagResponse, older);
        // dynamic_cast of a null pointer gives null, so the assertion below catches a refused body
        // as well as a wrong class.
        auto* answer = dynamic_cast<CAXRequestGetItemToTrackResp*>(read.get());
        ASSERT_NE(answer, nullptr);
        ASSERT_NE(answer->m_record.object, nullptr);
        EXPECT_EQ(answer->m_record.object->GetRecordId(), load.m_record.object->GetRecordId());
        EXPECT_EQ(answer->m_savedBy, 0);
        EXPECT_FALSE(answer->m_savedAt.IsSet());
        // A group's stamp stands in front of the 13 bytes cut off, so it is still 7. A person's
        // was cut away and the remaining kinds wrote none, so these read 0.
        EXPECT_EQ(answer->m_stamp, k.kind == kRecordKindUserGroup ? 7 : 0);
        if (person) {
            auto* read = dynamic_cast<CUser*>(answer->m_record.object);
            ASSERT_NE(read, nullptr);
            // Only the customer was given a last name; the user got a login name instead.
            EXPECT_STREQ(read->LastName.GetCString(), k.kind == kRecordKindCustomer ? "Baker" : "");
        }
    }

    // A defect's answer is as it was: it ends with the not-logged-in byte.
    CAXRequestGetItemToTrackResp defect;
    defect.m_kind = kRecordKindDefect;
    defect.m_record.object = new CDefect();
    defect.m_notLoggedIn = 1;
    // Set so that the 0 read back at the end shows that a defect's answer does not carry the
    // saver.
    defect.m_savedBy = 42;
    const std::vector<uint8_t> bytes = ax::testing::FieldBytes(defect);
    EXPECT_EQ(bytes.back(), 1) << "the not-logged-in byte ends the body";
    std::unique_ptr<CAXRequestGetItemToTrackResp> copy;
    ASSERT_TRUE(MessageRoundTrips(defect, copy));
    EXPECT_EQ(copy->m_savedBy, 0);
}

// A record that cannot be read whole refuses the load answer (62) and the
// save request (63) that carry it, whatever its kind: a report no less than
// a defect, or the save would store what was never sent.
TEST_F(RecordListMessagesTest, ARecordCutShortRefusesTheMessageOfEveryKind) {
    struct Case {
        // Four rows share the report kind, so the kind could not tell in the trace which one
        // failed.
        const char* name;
        int32_t kind;
        std::function<CItemToTrack*()> make;
    };
    const Case cases[] = {
        {"defect", kRecordKindDefect, [] { return defect_fixture::FullDefect().release(); }},
        {"user", kRecordKindUser, [] { return new CUser(); }},
        {"task", kRecordKindTask, [] { return new CTask(); }},
        {"detail report", kRecordKindReport, [] { return new CDetailReport(); }},
        {"distribution report", kRecordKindReport, [] { return new CDistribReport(); }},
        {"list report", kRecordKindReport, [] { return new CListReport(); }},
        {"trend report", kRecordKindReport, [] { return new CTrendReport(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CAXRequestSaveItemToTrack save;
        save.m_kind = c.kind;
        save.m_record.object = c.make();
        std::vector<uint8_t> saveBytes = ax::testing::FieldBytes(save);
        CAXRequestGetItemToTrackResp load;
        load.m_kind = c.kind;
        load.m_record.object = c.make();
        std::vector<uint8_t> loadBytes = ax::testing::FieldBytes(load);
        // The whole bodies read; cut inside the record (behind the kind, the
        // presence byte and for reports the type) they are refused.
        ASSERT_NE(ax::testing::FromFieldBytes(kAXTypeSaveItemToTrack, 0, saveBytes), nullptr);
        // Both bodies must be readable before the cut, or a null afterwards would prove nothing
        // about the cut itself.
        ASSERT_NE(ax::testing::FromFieldBytes(kAXTypeGetItemToTrack, CAXRequest::kFlagResponse, loadBytes),
                  nullptr);
        // The record (presence byte on) as the save carries it, between the
        // kind and the check byte (a person's save ends with its stamp).
        const size_t tail = 1 + (c.kind == kRecordKindUser ? 4 : 0);
        const std::vector<uint8_t> record(saveBytes.begin() + 4, saveBytes.end() - static_cast<long>(tail));
        // The load answer has other fields ahead of the record, so the record's offset is found by
        // searching for the bytes the save carries. This relies on both messages writing equal
        // records in the same form, presence byte included.
        const auto at = std::search(loadBytes.begin(), loadBytes.end(), record.begin(), record.end());
        ASSERT_NE(at, loadBytes.end());
        // Keeps 9 bytes from the record's start: the presence byte, 2 for a report's type and 6 of
        // the report itself. Kinds that write no type keep 8 bytes of the record. The save then
        // ends after 4 + 9 = 13 bytes.
        const size_t cut = 1 + 2 + 6;
        saveBytes.resize(4 + cut);
        EXPECT_EQ(ax::testing::FromFieldBytes(kAXTypeSaveItemToTrack, 0, saveBytes), nullptr);
        // For a record found at offset 30, the answer would be cut to 30 + 9 = 39 bytes.
        loadBytes.resize(static_cast<size_t>(at - loadBytes.begin()) + cut);
        EXPECT_EQ(ax::testing::FromFieldBytes(kAXTypeGetItemToTrack, CAXRequest::kFlagResponse, loadBytes),
                  nullptr);
    }
}

TEST_F(RecordListMessagesTest, ListsOfEveryKindTravelAsTheirOwnClass) {
    const int32_t kinds[] = {AXFourCC("prio"),    AXFourCC("stat"),      kRecordKindUser,
                             kRecordKindCustomer, kRecordKindDefect,     kRecordKindDefectFilter,
                             kRecordKindReport,   kRecordKindTestConfig, kRecordKindTask,
                             kRecordKindUserGroup};
    for (int32_t kind : kinds) {
        SCOPED_TRACE(kind);
        CAXRequestGetItemToTrackListResp response;
        response.m_listKind = kind;
        response.m_list.object = CreateRecordListOfKind(kind);
        // Guards the typeid below, which throws std::bad_typeid for a dereferenced null pointer,
        // and makes sure that each kind in the table has a list class.
        ASSERT_NE(response.m_list.object, nullptr);
        std::unique_ptr<CAXRequestGetItemToTrackListResp> copy;
        ASSERT_TRUE(MessageRoundTrips(response, copy));
        ASSERT_NE(copy->m_list.object, nullptr);
        const CItemToTrackList& copied = *copy->m_list.object;
        EXPECT_EQ(typeid(copied), typeid(*response.m_list.object));
    }
    // The loop sends lists as they are created; this one gets an element, so that the items inside
    // a list are covered too.
    CAXRequestGetItemToTrackListResp defects;
    defects.m_listKind = kRecordKindDefect;
    defects.m_list.object = CreateRecordListOfKind(kRecordKindDefect);
    defects.m_list.object->Add(defect_fixture::FullDefect().release());
    std::unique_ptr<CAXRequestGetItemToTrackListResp> copy;
    ASSERT_TRUE(MessageRoundTrips(defects, copy));
    EXPECT_EQ(copy->m_list.object->GetCount(), 1);
}

TEST_F(RecordListMessagesTest, MissingPartsHaveTheirShortForms) {
    // A save without a record: a zero presence byte, then the check byte.
    CAXRequestSaveItemToTrack save;
    save.m_kind = kRecordKindTask;
    save.m_checkSession = 1;
    // The kind is written lowest byte first, so the letters of 'task' appear reversed. The 0
    // stands for the absent record and the 1 comes from m_checkSession; a task has no stamp, so
    // the body ends there.
    EXPECT_EQ(AfterPrefix(save, kRequestPrefix), (std::vector<uint8_t>{'k', 's', 'a', 't', 0, 1}));

    // A list answer without a list: the prefix and the i32 0.
    CAXRequestGetItemToTrackListResp none;
    EXPECT_EQ(AfterPrefix(none, kResponsePrefix), (std::vector<uint8_t>{0, 0, 0, 0}));

    // A list window answer without a record list writes -1 and reads none.
    CAXRequestGetRecordListResp list;
    std::unique_ptr<CAXRequestGetRecordListResp> listCopy;
    ASSERT_TRUE(MessageRoundTrips(list, listCopy));
    EXPECT_EQ(listCopy->m_recordList.object, nullptr);

    // A load answer for a kind without a class reads no record.
    CAXRequestGetItemToTrackResp unknown;
    unknown.m_kind = AXFourCC("zzzz");
    std::unique_ptr<CAXReqBuffer> buffer = unknown.ToBuffer();
    std::unique_ptr<CAXRequest> read = CreateMessageFromBuffer(*buffer);
    auto* unknownCopy = dynamic_cast<CAXRequestGetItemToTrackResp*>(read.get());
    // An unknown kind must not get the message refused: it has to arrive, only without a record.
    ASSERT_NE(unknownCopy, nullptr);
    EXPECT_EQ(unknownCopy->m_record.object, nullptr);
}

TEST_F(RecordListMessagesTest, NextPreviousDefaultsToNext) {
    CAXRequestGetNextPrevSelected next;
    EXPECT_EQ(next.m_flag, 1);
    // Moves the flag off its default, so that Reset has something to restore.
    next.m_flag = 0;
    next.Reset();
    EXPECT_EQ(next.m_flag, 1);
    CAXRequestCancelEditRecord cancel;
    EXPECT_EQ(cancel.m_flag, 0);
}

// A session that holds exactly the given rights (and no directory right).
std::unique_ptr<CSecurity> Holding(std::initializer_list<int32_t> granted) {
    auto rights = std::make_unique<CSecurity>();
    CAdvDynamicArray denied;
    // The rights object takes denials, not grants, so the list is turned round: each number from 1
    // to kRightCount that is not in granted is denied. Holding({2, 26}) denies all but those two,
    // and Holding({}) denies the whole range.
    for (int32_t right = 1; right <= CSecurity::kRightCount; ++right)
        if (std::find(granted.begin(), granted.end(), right) == granted.end()) denied.AppendValue(right);
    rights->SetDeniedRights(&denied);
    return rights;
}

TEST_F(RecordListMessagesTest, ServerSetFlagsFollowTheRights) {
    struct Case {
        const char* what;
        // The numbers live in a hidden array that lasts as long as cases, because the table is
        // brace-initialised in place. A Case copied out of the table would still point at that
        // array and not have its own numbers.
        std::initializer_list<int32_t> granted;
        std::function<int16_t(const CSecurity&)> compute;
        // Unsigned, so that values with the top bit set, such as 0xC000, can be written directly.
        // The functions return int16_t, where that bit makes the number negative, hence the cast
        // before comparing.
        uint16_t expected;
    };
    CFieldSecurityList hidden;
    // Used by one row only: right 2 gives 0x22 without field rules and 0x20 with these three
    // fields hidden, so 0x02 is the bit that depends on them.
    for (int32_t field : {2, 54, 87}) hidden.SetFieldSecurity(field, kFieldSecurityEdit, kFieldHidden);
    CDefectEvent event;
    const auto list = [](int32_t kind) {
        // kind is captured by value, because the returned lambda runs after the outer call has
        // ended.
        return [kind](const CSecurity& r) { return ComputeListCommandFlags(kind, r); };
    };
    // Some rows belong together. Right 26 alone gives 0 for defects, while 2 and 26 give 0x0C11;
    // right 109 gives 0 or 0x2000 depending on the second argument. The options and task rows
    // grant nothing, so their bits do not come from a granted right.
    const Case cases[] = {
        {"avail none", {}, [](const CSecurity& r) { return ComputeListAvailFlags(r, false, false); }, 0},
        {"avail defects",
         {3},
         [](const CSecurity& r) { return ComputeListAvailFlags(r, false, false); },
         0x0001},
        {"avail filters",
         {84},
         [](const CSecurity& r) { return ComputeListAvailFlags(r, false, false); },
         0x0020},
        {"avail admin",
         {119},
         [](const CSecurity& r) { return ComputeListAvailFlags(r, false, false); },
         0x0100},
        {"avail options",
         {},
         [](const CSecurity& r) { return ComputeListAvailFlags(r, true, true); },
         0xC000},
        {"defect view", {2, 26}, list(kRecordKindDefect), 0x0C11},
        {"defect history only", {26}, list(kRecordKindDefect), 0},
        {"shared filter view", {19}, list(kRecordKindDefectFilter), 0x0001},
        {"task duplicate", {}, list(kRecordKindTask), 0x0020},
        {"report graph", {91}, list(kRecordKindReport), 0x0010},
        {"user activation", {73}, list(kRecordKindUser), 0x0300},
        {"customer bulk", {2, 121}, list(kRecordKindCustomer), 0x0100},
        {"unknown kind", {2, 106}, list(AXFourCC("zzzz")), 0},
        {"defect commands",
         {2},
         [](const CSecurity& r) { return ComputeDefectCommandFlags(r, nullptr); },
         0x22},
        {"defect find hidden",
         {2},
         [&](const CSecurity& r) { return ComputeDefectCommandFlags(r, &hidden); },
         0x20},
        {"admin", {29}, [](const CSecurity& r) { return ComputeProjectAdminFlags(r, false, false); }, 0x0003},
        {"admin sessions",
         {30, 75},
         [](const CSecurity& r) { return ComputeProjectAdminFlags(r, false, true); },
         0x8180},
        {"form integration off",
         {109},
         [](const CSecurity& r) { return ComputeDefectFormRights(r, false); },
         0},
        {"form integration on",
         {109},
         [](const CSecurity& r) { return ComputeDefectFormRights(r, true); },
         0x2000},
        {"form ends",
         {79, 131},
         [](const CSecurity& r) { return ComputeDefectFormRights(r, false); },
         0x8001},
        {"event remove", {128}, [&](const CSecurity& r) { return ComputeEventCommandFlags(r, event); }, 0x40},
    };
    for (const Case& c : cases) {
        std::unique_ptr<CSecurity> rights = Holding(c.granted);
        EXPECT_EQ(static_cast<uint16_t>(c.compute(*rights)), c.expected) << c.what;
    }
    // Directory commands depend on a separate set of rights. With none of these set the result is
    // 0; once an empty list of extra denials is handed over it is 15, the four lowest bits.
    std::unique_ptr<CSecurity> directory = Holding({});
    EXPECT_EQ(ComputeDirectoryCommands(*directory), 0);
    CAdvDynamicArray none;
    directory->SetDeniedExtraRights(&none);
    EXPECT_EQ(ComputeDirectoryCommands(*directory), 15);
}

}  // namespace
