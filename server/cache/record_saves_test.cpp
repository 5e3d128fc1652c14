/*
 * Exercises how an open project cache saves, deletes, duplicates and refreshes records: the status
 * the caller gets, the notifications sent, and what a reopen then finds on disk. Small builders
 * make unsaved records, the fixture opens a project and collects notifications, and two tables of
 * functions let one test body run over many record kinds. The usual path is a new save, a lock, a
 * save of a changed copy, then Open again so that the files answer instead of memory. A successful
 * edit usually ends its lock, so a later edit locks again. Some tests limit file sizes or kill a
 * child server.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "model/event.h"
#include "model/group.h"
#include "model/record_kinds.h"
#include "model/reported_by.h"
#include "server/cache/cache_fixture_test_helpers.h"
#include "testing/crash_child.h"
#include "testing/file_size_limit.h"
#include "testing/values.h"

namespace {

using namespace std::chrono_literals;
using ax::server::cache::testing::LogRecorder;
using ax::server::cache::testing::NotificationRecorder;
using ax::server::cache::testing::ProjectCacheTest;
using ax::server::cache::testing::Sent;
using ax::server::cache::testing::WasSent;
using ax::server::cache::testing::WireForm;
using ax::testing::Str;

// The first session owns the locks the saves go under; the second plays the competitor whose lock
// must make a delete or an activation change fail. The admin id is the user named in those locks
// and passed to the delete calls.
constexpr int32_t kSaveSession = 0x50071;
constexpr int32_t kOtherSession = 0x50072;
constexpr int32_t kSaveAdmin = 1;

// A kind with a brief code is announced twice when it is added or deleted, once under each code.
// The code without "brief" in its name is also the one its lock is taken with.
const int32_t kCust = AXFourCC("cust");
const int32_t kGroup = AXFourCC("ugrp");
const int32_t kGroupBrief = AXFourCC("ugrb");
const int32_t kConfig = AXFourCC("scfg");
const int32_t kConfigBrief = AXFourCC("scfb");
const int32_t kFilter = AXFourCC("dflt");
const int32_t kFilterBrief = AXFourCC("fltb");
const int32_t kReport = AXFourCC("rprt");
const int32_t kTask = AXFourCC("task");

// The login may stay empty: persons without one are saved by several tests, and the check for a
// login already in use does not stop them.
std::unique_ptr<CUser> Person(const char* first, const char* last, const char* login = "") {
    auto user = std::make_unique<CUser>();
    user->FirstName = first;
    user->LastName = last;
    user->LoginName = login;
    return user;
}

std::unique_ptr<CUserGroup> Group(const char* name) {
    auto group = std::make_unique<CUserGroup>();
    group->Name = name;
    return group;
}

std::unique_ptr<CSystem> Config(const char* name) {
    auto config = std::make_unique<CSystem>();
    config->m_name = name;
    return config;
}

// The defaults give a shared filter that belongs to nobody, so a test states an owner only where
// ownership decides the result.
std::unique_ptr<CDefectFilter> Filter(const char* name, int16_t access = kFilterShared, int32_t owner = 0) {
    auto filter = std::make_unique<CDefectFilter>();
    filter->m_name = name;
    filter->m_accessStatus = access;
    filter->m_owner = owner;
    return filter;
}

std::unique_ptr<CReport> Report(const char* name, int16_t access = kReportShared, int32_t owner = 0) {
    // CreateReport hands back a raw pointer; taking it into the unique_ptr at once makes the
    // caller of this builder its owner.
    std::unique_ptr<CReport> report(CReportList::CreateReport(3));
    report->m_name = name;
    report->m_accessStatus = access;
    report->m_owner = owner;
    return report;
}

std::unique_ptr<CTask> Task(const char* text, int32_t assignee = 0) {
    auto task = std::make_unique<CTask>();
    task->m_text = text;
    // With an assignee of 0 the setter is not called at all, so the task keeps whatever a newly
    // made one has, which is how a task assigned to nobody is built.
    if (assignee != 0) task->SetAssignee(assignee);
    return task;
}

// A project opened into its cache with the sessions recorded.
class RecordSavesTest : public ProjectCacheTest {
protected:
    // A fatal failure here keeps the test body from running, so the bodies can use cache_ without
    // checking it.
    void SetUp() override {
        ProjectCacheTest::SetUp();
        ASSERT_TRUE(Open());
        // Drops what opening the project announced; otherwise a test's first check of the
        // notifications would also see those.
        sent_.Take();
    }
    // Saves a new record through the cache; its id (-1 when the save failed).
    template <class Record, class SaveFn>
    int32_t Add(const Record& record, SaveFn save) {
        int32_t id = -1;
        EXPECT_EQ(save(record, id), kCacheSaveDone);
        return id;
    }
    // Uses EXPECT because a function that returns a value cannot use the ASSERT macros. After a
    // failed save the test therefore goes on with an id that may still be -1, and tests that
    // depend on it check that it is above 0.
    int32_t AddUser(const CUser& user) {
        int32_t id = -1;
        EXPECT_EQ(cache_->SaveUser(user, kSaveSession, id, true), kCacheSaveDone);
        return id;
    }
    int32_t AddGroup(const CUserGroup& group) {
        int32_t id = -1;
        EXPECT_EQ(cache_->SaveUserGroup(group, kSaveSession, id), kCacheSaveDone);
        return id;
    }
    // The arguments are kind, then id, while ObtainRecordLock takes id, then kind. Both are
    // int32_t, so swapping them compiles and locks something else.
    bool Lock(int32_t kind, int32_t id, int32_t session = kSaveSession) {
        return cache_->ObtainRecordLock(id, kind, kSaveAdmin, session, nullptr);
    }
    // A copy of the cached record, to edit and save again.
    template <class Record>
    std::unique_ptr<Record> Cached(CItemToTrackList& list, int32_t id) {
        // Editing a clone keeps the cached record as it was until the save is accepted, which is
        // what lets a test compare the two after a refused save. The result is null when the id is
        // not in the list or the record has another type.
        auto* cached = dynamic_cast<Record*>(list.FindById(id));
        if (cached == nullptr) return nullptr;
        return std::unique_ptr<Record>(static_cast<Record*>(cached->Clone()));
    }
    // Gives the cache's own object, not a copy, and null when the id is gone. Look it up again
    // after a save, delete or reopen instead of keeping the pointer.
    CUser* UserAt(int32_t id) { return dynamic_cast<CUser*>(cache_->GetUsers().FindById(id)); }
    CUserGroup* GroupAt(int32_t id) {
        return dynamic_cast<CUserGroup*>(cache_->GetUserGroups().FindById(id));
    }
    // Strictly rising order is required, so a duplicate id fails as well: 1, 2, 2 gives false at i
    // = 3. The ids are compared unsigned, which puts a negative id after all positive ones.
    static bool InIdOrder(const CItemToTrackList& list) {
        // GetItem counts from 1, so the first pair compared is items 1 and 2; a list with no
        // record or a single one passes without a comparison.
        for (int32_t i = 2; i <= list.GetCount(); ++i)
            if (static_cast<uint32_t>(list.GetItem(i - 1)->m_recordId) >=
                static_cast<uint32_t>(list.GetItem(i)->m_recordId))
                return false;
        return true;
    }

    // Take returns what was recorded since the last Take and empties the recorder. Tests call it
    // just before the step they look at, so that what they find came from that step.
    NotificationRecorder sent_;
};

// One record kind as the tests drive it.
struct Kind {
    const char* what;
    // Used for the record's lock as well as for its notifications, so both have to agree on this
    // value.
    int32_t code;
    int32_t brief;  // 0 for none
    std::function<CItemToTrackList&(CAmbrixDbCache&)> list;
    // Writes the id the cache gave the new record into id, which the other functions of the same
    // entry then need. saveChanged also needs the record's lock held by kSaveSession and answers
    // kCacheSaveLockNotHeld without it.
    std::function<int32_t(CAmbrixDbCache&, int32_t& id)> saveNew;
    // Changes the cached record's copy and saves it.
    std::function<int32_t(CAmbrixDbCache&, int32_t id)> saveChanged;
    // Needs no lock of the caller's own, but is refused while a session holds one on the record.
    std::function<int32_t(CAmbrixDbCache&, int32_t id)> remove;
};

// Does the work of the fixture's Cached for the functions in Kinds, which live outside the
// fixture. They use the result without a null check, so saveChanged may only be given an id that
// is in the list.
template <class Record>
std::unique_ptr<Record> CopyOf(CItemToTrackList& list, int32_t id) {
    auto* cached = list.FindById(id);
    return std::unique_ptr<Record>(cached != nullptr ? dynamic_cast<Record*>(cached->Clone()) : nullptr);
}

// The functions receive the cache as an argument instead of capturing one, so the same table
// serves before and after a reopen. The order of the entries is fixed, which lets a test keep ids
// in a parallel vector and match them by index with a table built later.
std::vector<Kind> Kinds() {
    return {
        {"user", kRecordKindUser, 0, [](CAmbrixDbCache& c) -> CItemToTrackList& { return c.GetUsers(); },
         [](CAmbrixDbCache& c, int32_t& id) {
             return c.SaveUser(*Person("Ada", "Lovelace", "ada"), kSaveSession, id, true);
         },
         [](CAmbrixDbCache& c, int32_t id) {
             auto user = CopyOf<CUser>(c.GetUsers(), id);
             user->Notes = "changed";
             // Only receives what the save writes back. Which record is changed follows from the
             // id the cloned copy carries, not from this 0.
             int32_t out = 0;
             return c.SaveUser(*user, kSaveSession, out, false);
         },
         [](CAmbrixDbCache& c, int32_t id) { return c.DeleteUser(id, kSaveAdmin); }},
        {"group", kGroup, kGroupBrief,
         [](CAmbrixDbCache& c) -> CItemToTrackList& { return c.GetUserGroups(); },
         [](CAmbrixDbCache& c, int32_t& id) { return c.SaveUserGroup(*Group("Testers"), kSaveSession, id); },
         [](CAmbrixDbCache& c, int32_t id) {
             auto group = CopyOf<CUserGroup>(c.GetUserGroups(), id);
             group->Desc = "changed";
             int32_t out = 0;
             return c.SaveUserGroup(*group, kSaveSession, out);
         },
         [](CAmbrixDbCache& c, int32_t id) { return c.DeleteUserGroup(id, kSaveAdmin); }},
        {"test configuration", kConfig, kConfigBrief,
         [](CAmbrixDbCache& c) -> CItemToTrackList& { return c.GetTestConfigs(); },
         [](CAmbrixDbCache& c, int32_t& id) { return c.SaveTestConfig(*Config("Lab PC"), kSaveSession, id); },
         [](CAmbrixDbCache& c, int32_t id) {
             auto config = CopyOf<CSystem>(c.GetTestConfigs(), id);
             config->m_ram = "64";
             int32_t out = 0;
             return c.SaveTestConfig(*config, kSaveSession, out);
         },
         [](CAmbrixDbCache& c, int32_t id) { return c.DeleteTestConfig(id, kSaveAdmin); }},
        {"filter", kFilter, kFilterBrief,
         [](CAmbrixDbCache& c) -> CItemToTrackList& { return c.GetFilters(); },
         [](CAmbrixDbCache& c, int32_t& id) { return c.SaveFilter(*Filter("Open ones"), kSaveSession, id); },
         [](CAmbrixDbCache& c, int32_t id) {
             auto filter = CopyOf<CFilter>(c.GetFilters(), id);
             filter->m_description = "changed";
             int32_t out = 0;
             return c.SaveFilter(*filter, kSaveSession, out);
         },
         [](CAmbrixDbCache& c, int32_t id) { return c.DeleteFilter(id, kSaveAdmin); }},
        {"report", kReport, 0, [](CAmbrixDbCache& c) -> CItemToTrackList& { return c.GetReports(); },
         [](CAmbrixDbCache& c, int32_t& id) { return c.SaveReport(*Report("Weekly"), kSaveSession, id); },
         [](CAmbrixDbCache& c, int32_t id) {
             auto report = CopyOf<CReport>(c.GetReports(), id);
             // The name is changed, not a description as in other entries, because the first test
             // looks for "Monthly" after its reopen to see that the edit and not just the new
             // record reached the files.
             report->m_name = "Monthly";
             int32_t out = 0;
             return c.SaveReport(*report, kSaveSession, out);
         },
         [](CAmbrixDbCache& c, int32_t id) { return c.DeleteReport(id); }},
        {"task", kTask, 0, [](CAmbrixDbCache& c) -> CItemToTrackList& { return c.GetTasks(); },
         [](CAmbrixDbCache& c, int32_t& id) { return c.SaveTask(*Task("Write notes"), kSaveSession, id); },
         [](CAmbrixDbCache& c, int32_t id) {
             auto task = CopyOf<CTask>(c.GetTasks(), id);
             task->m_description = "changed";
             int32_t out = 0;
             return c.SaveTask(*task, kSaveSession, out);
         },
         [](CAmbrixDbCache& c, int32_t id) { return c.DeleteTask(id, kSaveAdmin); }},
    };
}

// Runs in two halves with a reopen between them. The first adds and edits one record of each kind
// and keeps its id; the second deletes those records from a cache that was read from the files, so
// the deletes work on loaded records and not on the objects the saves left in memory.
TEST_F(RecordSavesTest, EveryKindIsAddedChangedAndDeletedInTheFilesAndTheCacheWithItsNotifications) {
    std::vector<int32_t> ids;
    for (const Kind& kind : Kinds()) {
        SCOPED_TRACE(kind.what);
        // Starts at -1 so that the check for an id above 0 proves the save wrote one.
        int32_t id = -1;
        ASSERT_EQ(kind.saveNew(*cache_, id), kCacheSaveDone);
        ASSERT_GT(id, 0);
        // Found at once by the halving search a log-on uses.
        int32_t index = 0;
        EXPECT_NE(kind.list(*cache_).FindByIdWithIndex(id, &index), nullptr);
        // A search by halving finds a record only while the list is sorted by id, so a new record
        // put in the wrong place would make others unfindable too.
        EXPECT_TRUE(InIdOrder(kind.list(*cache_)));
        std::vector<Sent> sent = sent_.Take();
        EXPECT_TRUE(WasSent(sent, id, kind.code, kChangeAdded));
        if (kind.brief != 0) {
            EXPECT_TRUE(WasSent(sent, id, kind.brief, kChangeAdded));
        }

        EXPECT_EQ(kind.saveChanged(*cache_, id), kCacheSaveLockNotHeld) << "an edit needs the record's lock";
        // The refused save must leave no trace for clients, and the empty recorder also clears the
        // way for the check after the accepted one.
        EXPECT_TRUE(sent_.Take().empty());
        ASSERT_TRUE(Lock(kind.code, id));
        ASSERT_EQ(kind.saveChanged(*cache_, id), kCacheSaveDone);
        EXPECT_TRUE(WasSent(sent_.Take(), id, kind.code, kChangeChanged));
        EXPECT_TRUE(cache_->IsRecordUnlocked(id, kind.code)) << "the save ended the edit";
        ids.push_back(id);
    }

    ASSERT_TRUE(Open()) << "reopened from the files";
    std::vector<Kind> kinds = Kinds();
    for (size_t k = 0; k < kinds.size(); ++k) {
        SCOPED_TRACE(kinds[k].what);
        // ids[k] belongs to kinds[k] because both loops walk the same table in the same order.
        CItemToTrack* stored = kinds[k].list(*cache_).FindById(ids[k]);
        ASSERT_NE(stored, nullptr);
        if (kinds[k].code == kReport) {
            EXPECT_STREQ(static_cast<CReport*>(stored)->m_name.GetCString(), "Monthly");
        }

        // A lock held by another session must stop the delete. It is released by hand below, since
        // the refused delete leaves it in place and the next attempt would be refused as well.
        ASSERT_TRUE(Lock(kinds[k].code, ids[k], kOtherSession));
        EXPECT_EQ(kinds[k].remove(*cache_, ids[k]), kCacheSaveRecordLocked);
        cache_->ReleaseRecordLock(ids[k], kinds[k].code, kOtherSession);
        // Empties the recorder again, so that the deletion notices checked below can only come
        // from the delete that succeeds.
        sent_.Take();
        ASSERT_EQ(kinds[k].remove(*cache_, ids[k]), kCacheSaveDone);
        EXPECT_EQ(kinds[k].list(*cache_).FindById(ids[k]), nullptr);
        std::vector<Sent> sent = sent_.Take();
        EXPECT_TRUE(WasSent(sent, ids[k], kinds[k].code, kChangeDeleted));
        if (kinds[k].brief != 0) {
            EXPECT_TRUE(WasSent(sent, ids[k], kinds[k].brief, kChangeDeleted));
        }
        EXPECT_EQ(kinds[k].remove(*cache_, ids[k]), kCacheSaveFailed) << "gone already";
    }
    // The lookups inside the loop only showed that the records left memory. This reopen shows that
    // they left the files too.
    ASSERT_TRUE(Open());
    for (size_t k = 0; k < kinds.size(); ++k) EXPECT_EQ(kinds[k].list(*cache_).FindById(ids[k]), nullptr);
}

// A window that read a record before a restart compares it with the one read
// after: every kind must read back from the files as the cache handed it out.
TEST_F(RecordSavesTest, EveryKindReadsBackAfterAReopenAsTheCacheHandedItOut) {
    struct Saved {
        std::string what;
        // Copied out of the table entry, because the table the loop walks is gone by the time the
        // records are read back.
        std::function<CItemToTrackList&(CAmbrixDbCache&)> list;
        int32_t id;
        std::string form;  // as handed out before the reopen
    };
    std::vector<Saved> saved;
    for (const Kind& kind : Kinds()) {
        SCOPED_TRACE(kind.what);
        int32_t id = -1;
        ASSERT_EQ(kind.saveNew(*cache_, id), kCacheSaveDone);
        ASSERT_TRUE(Lock(kind.code, id));
        ASSERT_EQ(kind.saveChanged(*cache_, id), kCacheSaveDone);
        // The form is taken from the cached record, not from the copy that was sent. A field the
        // cache drops on purpose is then missing on both sides, and only a difference between
        // memory and files fails the test.
        saved.push_back({kind.what, kind.list, id, WireForm(*kind.list(*cache_).FindById(id))});
    }
    // The written return type matters: without it the lambda would return the list by value
    // instead of a reference to the one in the cache.
    const auto users = [](CAmbrixDbCache& c) -> CItemToTrackList& { return c.GetUsers(); };
    // Persons as a client sends them: a password-change time it read earlier,
    // a password with its history and the directory's flags (the project keeps
    // none of them for its own persons), a customer among them.
    for (uint8_t customer : {0, 1}) {
        const char* what = customer != 0 ? "customer" : "user";
        SCOPED_TRACE(what);
        // The word in "what" doubles as the last name, giving "Pat user" and "Pat customer". With
        // equal first and last names the second save would be refused as a duplicate person.
        auto person = Person("Pat", what, customer != 0 ? "" : "pat");
        person->IsCustomer = customer;
        person->dtPwdChg.SetDateTime(2024, 2, 29, 13, 14, 15);
        person->Password = "Typed#2024";
        person->PwdMustChg = 1;
        person->IsLDAP = 1;
        auto* older = new COldPassword();
        older->Password.Assign("Older#2023");
        person->GetOldPasswords().Append(older);
        const int32_t id = AddUser(*person);
        ASSERT_GT(id, 0);
        ASSERT_TRUE(Lock(kRecordKindUser, id));
        auto changed = Cached<CUser>(cache_->GetUsers(), id);
        changed->Company = "Changed Ltd";
        // The edit brings another time and another password than the first save did, so the form
        // compared later has been through both ways a client can send these fields: with a new
        // person and with a changed one.
        changed->dtPwdChg.SetDateTime(2025, 1, 2, 3, 4, 5);
        changed->Password = "Typed#2025";
        int32_t out = 0;
        ASSERT_EQ(cache_->SaveUser(*changed, kSaveSession, out, false), kCacheSaveDone);
        saved.push_back({what, users, id, WireForm(*UserAt(id))});
    }
    // A task as another client could send it: due at a time of day, nobody
    // assigned.
    auto task = Task("Due at noon");
    // Half past twelve is chosen because a time of day shows a loss: if memory kept 12:30 and the
    // files only the day, the two forms would differ.
    task->m_dueDate.Set(2025, 6, 30, 12, 30, 0);
    int32_t taskId = -1;
    ASSERT_EQ(cache_->SaveTask(*task, kSaveSession, taskId), kCacheSaveDone);
    const auto tasks = [](CAmbrixDbCache& c) -> CItemToTrackList& { return c.GetTasks(); };
    saved.push_back({"task due at noon", tasks, taskId, WireForm(*cache_->GetTasks().FindById(taskId))});

    ASSERT_TRUE(Open()) << "reopened from the files";
    for (const Saved& record : saved) {
        SCOPED_TRACE(record.what);
        const CItemToTrack* stored = record.list(*cache_).FindById(record.id);
        ASSERT_NE(stored, nullptr);
        EXPECT_EQ(WireForm(*stored), record.form);
    }
}

// The first records saved here are what the table's cases clash with. The expected numbers are the
// cache's statuses: 0 is done, 5 a login in use, 6 a name in use, 7 a missing name or summary, and
// 11 a person with the same first and last name.
TEST_F(RecordSavesTest, EachKindsValidationAnswersItsStatusAndStoresTrimmedNames) {
    const int32_t grace = AddUser(*Person("Grace", "Hopper", "grace"));
    const int32_t testers = AddGroup(*Group("Testers"));
    int32_t id = 0;
    // A private name clashes only with names its owner can see: another owner may save a private
    // "mine" (0), but a shared "MINE" meets this one and is refused (6). The comparison ignores
    // case. Reports follow the same pattern.
    ASSERT_EQ(cache_->SaveFilter(*Filter("Mine", kFilterPrivate, grace), kSaveSession, id), kCacheSaveDone);
    ASSERT_EQ(cache_->SaveReport(*Report("Mine", kReportPrivate, grace), kSaveSession, id), kCacheSaveDone);
    sent_.Take();

    // The cases run in the order of the array against one cache, and those that expect 0 leave
    // their record behind. A case added or moved must not clash with records saved earlier.
    struct Case {
        const char* what;
        std::function<int32_t()> save;
        int32_t expected;
    } cases[] = {
        {"user with a last name only",
         [&] { return cache_->SaveUser(*Person("", "Solo"), kSaveSession, id, true); }, 0},
        {"user without names", [&] { return cache_->SaveUser(*Person("", ""), kSaveSession, id, true); }, 7},
        {"login differing in case",
         [&] { return cache_->SaveUser(*Person("G", "H", "GRACE"), kSaveSession, id, true); }, 5},
        {"same first and last name",
         [&] { return cache_->SaveUser(*Person("grace", "HOPPER"), kSaveSession, id, true); }, 11},
        {"group without name", [&] { return cache_->SaveUserGroup(*Group("   "), kSaveSession, id); }, 7},
        {"group name in use", [&] { return cache_->SaveUserGroup(*Group("  testers "), kSaveSession, id); }, 6},
        {"configuration name in use",
         [&] {
             // Puts the name in place for the second save. Its own status is not looked at; had it
             // failed, "LAB" would find nothing to clash with and the case would not answer 6.
             cache_->SaveTestConfig(*Config("Lab"), kSaveSession, id);
             return cache_->SaveTestConfig(*Config("LAB"), kSaveSession, id);
         },
         6},
        {"private filter of another owner",
         [&] { return cache_->SaveFilter(*Filter("mine", kFilterPrivate, kSaveAdmin), kSaveSession, id); }, 0},
        {"shared filter of a private one's name",
         [&] { return cache_->SaveFilter(*Filter("MINE"), kSaveSession, id); }, 6},
        {"filter without name", [&] { return cache_->SaveFilter(*Filter(""), kSaveSession, id); }, 7},
        {"private report of another owner",
         [&] { return cache_->SaveReport(*Report("mine", kReportPrivate, kSaveAdmin), kSaveSession, id); }, 0},
        {"shared report of a private one's name",
         [&] { return cache_->SaveReport(*Report("Mine"), kSaveSession, id); }, 6},
        {"task without summary", [&] { return cache_->SaveTask(*Task(""), kSaveSession, id); }, 7},
    };
    // EXPECT lets the remaining cases run after a wrong answer, and the message tells which one it
    // was.
    for (const Case& c : cases) EXPECT_EQ(c.save(), c.expected) << c.what;

    // A name is stored trimmed and cut to 32 characters.
    ASSERT_EQ(cache_->SaveUserGroup(*Group("  Quality assurance and release management  "), kSaveSession, id), 0);
    // Trimming comes before cutting. The trimmed text is cut after 32 characters, at "release ma";
    // cutting first would spend two of the 32 on the leading blanks and leave "Quality assurance
    // and release" after the trim.
    EXPECT_STREQ(GroupAt(id)->Name.GetCString(), "Quality assurance and release ma");
    // An unchanged name, sharing and owner pass even where they would clash.
    ASSERT_TRUE(Lock(kGroup, testers));
    auto group = Cached<CUserGroup>(cache_->GetUserGroups(), testers);
    group->Desc = "kept name";
    EXPECT_EQ(cache_->SaveUserGroup(*group, kSaveSession, id), 0);
}

// Tries a changed and a new person while the files cannot take them, then looks for traces in four
// places: the cached record, the number of users, the notifications and, after a reopen, the
// files.
TEST_F(RecordSavesTest, AFailedSaveLeavesCacheAndFilesAsTheyWereAndNotifiesNobody) {
    const int32_t id = AddUser(*Person("Ada", "Lovelace", "ada"));
    const int32_t users = cache_->GetUsers().GetCount();
    ASSERT_TRUE(Lock(kRecordKindUser, id));
    sent_.Take();
    auto changed = Cached<CUser>(cache_->GetUsers(), id);
    changed->FirstName = "Augusta";
    // Notes too long for the disk that is left: the transaction cannot be written.
    uintmax_t largest = 0;
    // Finds the size of the project's largest file, from which both the size limit and the length
    // of the notes are worked out, so the test does not depend on how big an empty project is.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder_))
        if (entry.is_regular_file()) largest = std::max<uintmax_t>(largest, entry.file_size());
    // The numbers are tied together: the notes are 2 MiB longer than the largest file and the
    // limit below is 1 MiB above it. With a largest file of 100 KiB, files may reach 1124 KiB
    // while the notes alone need 2148 KiB.
    changed->Notes = std::string(largest + (2 << 20), 'n').c_str();
    auto added = Person("Brand", "New", "new");
    added->Notes = changed->Notes;
    int32_t out = 0;
    {
        // Holds for this block only. It has to end before the reopen, which may need to write to
        // the files.
        ax::testing::FileSizeLimit full(largest + (1 << 20));
        EXPECT_EQ(cache_->SaveUser(*changed, kSaveSession, out, true), kCacheSaveDiskFull);
        // The new person has to fail as well, because a new record changes the list itself; the
        // count below would show one left behind in it.
        EXPECT_EQ(cache_->SaveUser(*added, kSaveSession, out, true), kCacheSaveDiskFull);
    }
    EXPECT_STREQ(UserAt(id)->FirstName.GetCString(), "Ada");
    EXPECT_EQ(cache_->GetUsers().GetCount(), users);
    EXPECT_TRUE(sent_.Take().empty()) << "nothing was saved, so nothing is announced";
    // Only a save that succeeds ends the lock. After a full disk the editor keeps it and can try
    // again without losing the record to another session.
    EXPECT_TRUE(cache_->IsRecordLockHeld(id, kRecordKindUser, kSaveSession)) << "the edit goes on";

    ASSERT_TRUE(Open());
    EXPECT_STREQ(UserAt(id)->FirstName.GetCString(), "Ada");
    EXPECT_EQ(cache_->GetUsers().GetCount(), users);
}

// Each delete is done by a cache in a child process that is killed once it has reported the
// answer. The orderly shutdown of that cache does not run, so a delete still waiting in memory
// would be back when the project is opened again.
TEST_F(RecordSavesTest, AnAcknowledgedDeleteIsOnDiskWhenItReturns) {
    int32_t config = 0;
    int32_t task = 0;
    ASSERT_EQ(cache_->SaveTestConfig(*Config("Old PC"), kSaveSession, config), 0);
    ASSERT_EQ(cache_->SaveTask(*Task("Old task"), kSaveSession, task), 0);
    const int32_t user = AddUser(*Person("Leaving", "Soon"));
    // The functions take the cache as an argument because the delete runs on the child's cache and
    // the check on the reopened one of this process.
    struct Case {
        const char* what;
        std::function<int32_t(CAmbrixDbCache&)> remove;
        std::function<bool(CAmbrixDbCache&)> gone;
    } cases[] = {
        {"test configuration", [&](CAmbrixDbCache& c) { return c.DeleteTestConfig(config, kSaveAdmin); },
         [&](CAmbrixDbCache& c) { return c.GetTestConfigs().FindById(config) == nullptr; }},
        {"task", [&](CAmbrixDbCache& c) { return c.DeleteTask(task, kSaveAdmin); },
         [&](CAmbrixDbCache& c) { return c.GetTasks().FindById(task) == nullptr; }},
        {"user", [&](CAmbrixDbCache& c) { return c.DeleteUser(user, kSaveAdmin); },
         [&](CAmbrixDbCache& c) { return c.GetUsers().FindById(user) == nullptr; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The child opens the same folder, so this process lets go of the project first and opens
        // it again once the child is gone.
        Close();
        // A server killed the moment the delete was acknowledged.
        const char acknowledged = ax::testing::RunKilledAfterReport([&] {
            CAmbrixDbCache dying;
            // Three answers keep the causes apart: 'o' when the project did not open, 'n' when the
            // delete was not accepted and 'y' when it was. Only after 'y' does the check that the
            // record is gone mean anything.
            if (!dying.Initialize(5, folder_.c_str(), false)) return 'o';
            return c.remove(dying) == kCacheSaveDone ? 'y' : 'n';
        });
        ASSERT_EQ(acknowledged, 'y');
        ASSERT_TRUE(Open());
        EXPECT_TRUE(c.gone(*cache_));
    }
}

// Each kind whose record does not name its editor keeps who saved it last:
// the user of the lock the save went under, and when; the next save under
// another user's lock names him. A new record names nobody yet.
TEST_F(RecordSavesTest, EachKindKeepsWhoSavedItLastUnderHisLockAndWhen) {
    // Declared in the test, so it is destroyed before the fixture is torn down; a cache still open
    // then would be left with a clock that no longer exists.
    ax::platform::TestClock clock;
    clock.SetWallTime(std::chrono::system_clock::from_time_t(1'800'000'000));
    // The cache from SetUp runs without this clock, so the project is opened again with it before
    // any time is compared.
    ASSERT_TRUE(Open(nullptr, &clock));
    constexpr int32_t kOtherUser = 77;
    for (const Kind& kind : Kinds()) {
        SCOPED_TRACE(kind.what);
        int32_t id = -1;
        ASSERT_EQ(kind.saveNew(*cache_, id), kCacheSaveDone);
        // User id 0 means that no save under a lock has been recorded. The new save needed no
        // lock, so there is no lock user it could have taken.
        EXPECT_EQ(cache_->LastSaveOf(kind.code, id).userId, 0);
        ASSERT_TRUE(Lock(kind.code, id));
        ASSERT_EQ(kind.saveChanged(*cache_, id), kCacheSaveDone);
        CNorvaneDbCache::LastSave last = cache_->LastSaveOf(kind.code, id);
        EXPECT_EQ(last.userId, kSaveAdmin);
        EXPECT_EQ(last.when, 1'800'000'000);

        clock.Advance(5s);
        // The session stays the same and only the user changes, which shows that the name kept
        // with the save comes from the lock's user and not from its session.
        ASSERT_TRUE(cache_->ObtainRecordLock(id, kind.code, kOtherUser, kSaveSession, nullptr));
        ASSERT_EQ(kind.saveChanged(*cache_, id), kCacheSaveDone);
        last = cache_->LastSaveOf(kind.code, id);
        EXPECT_EQ(last.userId, kOtherUser);
        EXPECT_EQ(last.when, 1'800'000'005);
        // Takes back the 5 seconds, so that every kind starts from 1'800'000'000 and the two
        // expected times hold for each pass.
        clock.SetWallTime(std::chrono::system_clock::from_time_t(1'800'000'000));
    }
    // A customer is asked for under its own kind; it is kept as a person.
    auto customer = Person("Robin", "Meanwhile");
    customer->IsCustomer = 1;
    const int32_t id = AddUser(*customer);
    // The lock is taken under the customer kind although the record goes through SaveUser. The
    // save has to accept that lock, and asking for the last save under the customer kind has to
    // find it.
    ASSERT_TRUE(Lock(kRecordKindCustomer, id));
    auto changed = Cached<CUser>(cache_->GetUsers(), id);
    ASSERT_NE(changed, nullptr);
    changed->Notes = "changed";
    int32_t out = 0;
    ASSERT_EQ(cache_->SaveUser(*changed, kSaveSession, out, false), kCacheSaveDone);
    EXPECT_EQ(cache_->LastSaveOf(kRecordKindCustomer, id).userId, kSaveAdmin);
    Close();  // before its clock goes
}

// One thread holds the cache's write lock while another tries to save. The test clock replaces the
// real wait, so the time limit passes without the test sitting through it.
TEST_F(RecordSavesTest, ASaveThatCannotHaveItsLockFailsWithTheLockText) {
    ax::platform::TestClock clock;
    ASSERT_TRUE(Open(nullptr, &clock));
    LogRecorder log;
    CNVDbCacheLock holder(cache_.get());
    ASSERT_TRUE(holder.ObtainWriteLock());
    // Written by the saver thread and read only after join, which is what makes the plain int
    // enough here.
    int32_t result = -1;
    // The save blocks until its wait for the lock runs out, so it needs a thread of its own; this
    // one has to move the clock meanwhile.
    std::thread saver([&] {
        int32_t id = 0;
        result = cache_->SaveTask(*Task("Blocked"), kSaveSession, id);
    });
    // Must come before the clock is moved. If the 30 seconds passed before the save had begun to
    // wait, its wait would start at the later time and nothing would move the clock again, so join
    // would hang.
    clock.AwaitWaiters(1);
    clock.Advance(30s);
    saver.join();
    EXPECT_EQ(result, kCacheSaveFailed);
    EXPECT_EQ(log.Count("Unable to obtain a CNVDbCacheLock intention to write cache lock."), 1);
    // Lets go of the write lock before the cache is read and closed below.
    holder.ReleaseAll();
    EXPECT_TRUE(sent_.Take().empty());
    EXPECT_EQ(cache_->GetTasks().GetCount(), 0);
    Close();  // before its clock goes
}

// Membership is kept on both sides, as the user's group id and as the group's list of member ids.
// The test changes it once from each side and once by deleting the group, and checks that the
// other side follows.
TEST_F(RecordSavesTest, UsersMoveBetweenGroupsWithTheirNotifications) {
    const int32_t first = AddGroup(*Group("First"));
    const int32_t second = AddGroup(*Group("Second"));
    auto person = Person("Mo", "Ved", "mo");
    person->idUsrGroup = first;
    const int32_t mo = AddUser(*person);
    // IndexOfValue counts from 1 and gives 0 for a value that is not in the list, so 1 means the
    // first member and the 0 expected further down means that the user has left.
    EXPECT_EQ(GroupAt(first)->GetMemberIds().IndexOfValue(mo), 1);
    sent_.Take();

    // The second group lists the user: it moves there.
    ASSERT_TRUE(Lock(kGroup, second));
    auto group = Cached<CUserGroup>(cache_->GetUserGroups(), second);
    group->AddMemberId(mo);
    int32_t id = 0;
    ASSERT_EQ(cache_->SaveUserGroup(*group, kSaveSession, id), 0);
    // Nobody saved the user and no lock was taken on that record: saving the second group moved
    // the user and removed the id from the first group as well.
    EXPECT_EQ(UserAt(mo)->idUsrGroup, second);
    EXPECT_EQ(GroupAt(first)->GetMemberIds().IndexOfValue(mo), 0);
    std::vector<Sent> sent = sent_.Take();
    EXPECT_TRUE(WasSent(sent, mo, kRecordKindUser, kChangeChanged));
    EXPECT_TRUE(WasSent(sent, second, kGroup, kChangeChanged));
    EXPECT_FALSE(WasSent(sent, second, kGroupBrief, kChangeChanged)) << "nothing a brief list shows changed";

    // The user becomes a customer: (user, 4).
    ASSERT_TRUE(Lock(kRecordKindUser, mo));
    auto user = Cached<CUser>(cache_->GetUsers(), mo);
    // Turning a user into a customer is announced by two notices under the user kind, an ordinary
    // change and the change of kind. A client that lists users and customers apart needs the
    // second one.
    user->IsCustomer = 1;
    ASSERT_EQ(cache_->SaveUser(*user, kSaveSession, id, false), 0);
    sent = sent_.Take();
    EXPECT_TRUE(WasSent(sent, mo, kRecordKindUser, kChangeChanged));
    EXPECT_TRUE(WasSent(sent, mo, kRecordKindUser, kChangeCustomerKind));

    // Deleting the group leaves its members without one.
    ASSERT_EQ(cache_->DeleteUserGroup(second, kSaveAdmin), 0);
    EXPECT_EQ(UserAt(mo)->idUsrGroup, 0);
    // The notice now carries the customer code, because the person became a customer in the step
    // before; a check for the user kind would look for the wrong notice.
    EXPECT_TRUE(WasSent(sent_.Take(), mo, kCust, kChangeChanged));
    ASSERT_TRUE(Open());
    EXPECT_EQ(UserAt(mo)->idUsrGroup, 0);
    EXPECT_EQ(UserAt(mo)->IsCustomer, 1);
}

// Gives one user a record of each sort that can refer to a person, then deletes the user. Shared
// filters and reports stay, private ones and tasks assigned to the user go, and the defect stays
// with its references cleared.
TEST_F(RecordSavesTest, ADeletedUsersSharedRecordsStayAndEverythingElseForgetsIt) {
    LogRecorder log;
    const int32_t group = AddGroup(*Group("Crew"));
    auto person = Person("Gone", "Soon", "gone");
    person->idUsrGroup = group;
    const int32_t gone = AddUser(*person);
    int32_t shared = 0, own = 0, sharedReport = 0, ownReport = 0, task = 0, kept = 0;
    ASSERT_EQ(cache_->SaveFilter(*Filter("Team view", kFilterShared, gone), kSaveSession, shared), 0);
    ASSERT_EQ(cache_->SaveFilter(*Filter("My view", kFilterPrivate, gone), kSaveSession, own), 0);
    ASSERT_EQ(cache_->SaveReport(*Report("Team report", kReportShared, gone), kSaveSession, sharedReport), 0);
    ASSERT_EQ(cache_->SaveReport(*Report("My report", kReportPrivate, gone), kSaveSession, ownReport), 0);
    ASSERT_EQ(cache_->SaveTask(*Task("Their task", gone), kSaveSession, task), 0);
    // Belongs to another user and must survive; without it, a delete that removed all tasks would
    // pass.
    ASSERT_EQ(cache_->SaveTask(*Task("Someone else's", kSaveAdmin), kSaveSession, kept), 0);
    CDefect defect;
    defect.m_enteredBy = gone;
    auto* found = new CReportedByRecord();
    found->m_foundBy = gone;
    defect.AddReportedBy(found, true);
    // Written straight to the database, past the cache. The reopen that follows is what brings the
    // defect into the cache, where the delete has to find and change it.
    const int32_t defectId = cache_->GetDatabase().SaveDefectRecord(&defect, true);
    ASSERT_GT(defectId, 0);
    ASSERT_TRUE(Open());
    sent_.Take();

    ASSERT_EQ(cache_->DeleteUser(gone, kSaveAdmin), 0);
    std::vector<Sent> sent = sent_.Take();
    EXPECT_TRUE(WasSent(sent, gone, kRecordKindUser, kChangeDeleted));
    EXPECT_TRUE(WasSent(sent, group, kGroup, kChangeChanged));
    EXPECT_TRUE(WasSent(sent, own, kFilter, kChangeDeleted));
    EXPECT_TRUE(WasSent(sent, defectId, AXFourCC("dfct"), kChangeChanged));
    // Expects exactly one entry with this text, built from the id and the name. The name has to be
    // read before the record is removed, or the entry could not contain it.
    EXPECT_EQ(log.Count("A user was deleted from the database.  The user's internal record ID was " +
                        std::to_string(gone) + " and the first/last name was Gone Soon."),
              1);
    EXPECT_EQ(GroupAt(group)->GetMemberIds().IndexOfValue(gone), 0);

    // What the cache holds now is what the files hold.
    for (int pass = 0; pass < 2; ++pass) {
        // The first pass looks at the cache as the delete left it. The Open at the end of the loop
        // then replaces it, so the same checks run a second time on what the files hold.
        SCOPED_TRACE(pass == 0 ? "cache" : "files");
        auto* filter = dynamic_cast<CFilterBase*>(cache_->GetFilters().FindById(shared));
        ASSERT_NE(filter, nullptr);
        // A filter without an owner has 0 here, whereas the defect's references to the deleted
        // person become -1. The two are not interchangeable when these records are changed.
        EXPECT_EQ(filter->m_owner, 0);
        EXPECT_EQ(cache_->GetFilters().FindById(own), nullptr);
        ASSERT_NE(cache_->GetReports().FindById(sharedReport), nullptr);
        EXPECT_EQ(cache_->GetReports().FindById(ownReport), nullptr);
        EXPECT_EQ(cache_->GetTasks().FindById(task), nullptr);
        EXPECT_NE(cache_->GetTasks().FindById(kept), nullptr);
        auto* stored = dynamic_cast<CDefect*>(cache_->GetDefects().FindById(defectId));
        ASSERT_NE(stored, nullptr);
        EXPECT_EQ(stored->m_enteredBy, -1);
        // Reported-by records count from 1, so this is the one added above.
        EXPECT_EQ(stored->GetReportedByAt(1)->m_foundBy, -1);
        ASSERT_TRUE(Open());
    }
}

// A copy gets the first free number behind its name, and the name gives up characters when both do
// not fit.
TEST_F(RecordSavesTest, DuplicatesTakeTheNextFreeNumberWithinThirtyTwoCharacters) {
    const std::string longName(32, 'g');
    const int32_t group = AddGroup(*Group(longName.c_str()));
    int32_t copy = 0;
    ASSERT_EQ(cache_->DuplicateUserGroup(group, kSaveSession, copy), 0);
    // ".1" takes two characters, so only 30 of the 32 letters stay: 30 + 2 = 32. Adding the number
    // first and cutting afterwards would cut it off again and leave the original name, which is in
    // use.
    EXPECT_EQ(std::string(GroupAt(copy)->Name.GetCString()), std::string(30, 'g') + ".1");
    ASSERT_EQ(cache_->DuplicateUserGroup(group, kSaveSession, copy), 0);
    // The same group is copied again: ".1" is taken by the first copy, so the search goes on to
    // ".2".
    EXPECT_EQ(std::string(GroupAt(copy)->Name.GetCString()), std::string(30, 'g') + ".2");

    auto person = Person("Ann", "Lee", "ann");
    person->Password = "secret-hash";
    const int32_t ann = AddUser(*person);
    ASSERT_EQ(cache_->DuplicateUser(ann, kSaveSession, copy), 0);
    // For a person the number goes to the last name. First and last name together must be unique,
    // so changing one of them is enough.
    EXPECT_STREQ(UserAt(copy)->LastName.GetCString(), "Lee.1");
    // A login may belong to one person only, so the copy cannot keep "ann". The password is left
    // behind with it, and the new person has to be given both.
    EXPECT_TRUE(UserAt(copy)->LoginName.IsEmpty());
    EXPECT_TRUE(UserAt(copy)->Password.IsEmpty());
    ASSERT_EQ(cache_->DuplicateUser(ann, kSaveSession, copy), 0);
    EXPECT_STREQ(UserAt(copy)->LastName.GetCString(), "Lee.2");

    int32_t filter = 0;
    ASSERT_EQ(cache_->SaveFilter(*Filter("Open"), kSaveSession, filter), 0);
    ASSERT_EQ(cache_->DuplicateFilter(filter, kSaveSession, copy), 0);
    EXPECT_STREQ(dynamic_cast<CFilterBase*>(cache_->GetFilters().FindById(copy))->m_name.GetCString(),
                 "Open.1");
    EXPECT_EQ(cache_->DuplicateTestConfig(4242, kSaveSession, copy), kCacheSaveFailed) << "no such record";
}

// Follows one user through refusal, inactivation, a repeat without effect and activation, with the
// log and the notifications checked on the way.
TEST_F(RecordSavesTest, InactivationLeavesTheGroupForGood) {
    LogRecorder log;
    const int32_t group = AddGroup(*Group("Crew"));
    auto person = Person("Sam", "Ray", "sam");
    person->idUsrGroup = group;
    const int32_t sam = AddUser(*person);
    sent_.Take();

    // The activation change takes no lock from its caller, but it must still respect an editor:
    // while another session holds the user, it is refused and nothing is changed.
    ASSERT_TRUE(Lock(kRecordKindUser, sam, kOtherSession));
    EXPECT_EQ(cache_->ChangeUserActivation(sam, false, kSaveAdmin), kCacheSaveRecordLocked);
    cache_->ReleaseRecordLock(sam, kRecordKindUser, kOtherSession);
    // An id without a record answers with a plain failure and leaves a log entry, whereas the
    // locked user above gave a status of its own.
    EXPECT_EQ(cache_->ChangeUserActivation(9999, false, kSaveAdmin), kCacheSaveFailed);
    EXPECT_EQ(log.Count("Unable to change user activation because the record did not exist."), 1);
    sent_.Take();

    ASSERT_EQ(cache_->ChangeUserActivation(sam, false, kSaveAdmin), 0);
    EXPECT_EQ(UserAt(sam)->Active, 0);
    EXPECT_EQ(UserAt(sam)->idUsrGroup, 0);
    // Checked on both sides, because the user's group id and the group's member list are separate
    // fields and one could be cleared without the other.
    EXPECT_EQ(GroupAt(group)->GetMemberIds().IndexOfValue(sam), 0);
    EXPECT_TRUE(WasSent(sent_.Take(), sam, kRecordKindUser, kChangeChanged));
    EXPECT_EQ(log.Count("A user, with a first/last name of Sam Ray, was inactivated.  They will no longer be "
                        "able to login or receive email."),
              1);
    EXPECT_EQ(cache_->ChangeUserActivation(sam, false, kSaveAdmin), 0) << "no change";
    // Asking for the state the user already has succeeds, but it tells the clients nothing.
    EXPECT_TRUE(sent_.Take().empty());

    ASSERT_EQ(cache_->ChangeUserActivation(sam, true, kSaveAdmin), 0);
    EXPECT_EQ(log.Count("A user, with a first/last name of Sam Ray, was activated."), 1);
    ASSERT_TRUE(Open());
    EXPECT_EQ(UserAt(sam)->Active, 1);
    EXPECT_EQ(UserAt(sam)->idUsrGroup, 0) << "activation does not bring the membership back";
}

// A refresh of the directory's users writes a user only when it changes
// him: a user whose global user is gone is unlinked and stored once, and
// the refreshes after it (also the first one after a restart) leave his
// record and its stamp alone, so that an editor who read him between them
// saves. A linked user is never written by a refresh.
TEST_F(RecordSavesTest, ARefreshOfTheDirectoryStampsOnlyTheUsersItChanges) {
    const int32_t group = AddGroup(*Group("Crew"));
    // Makes a person linked to a directory user, with the group, address and phone number a real
    // one would carry. Both persons are built alike, so what happens to them differs only by
    // whether the directory still lists their login.
    const auto add = [&](const char* first, const char* login) {
        auto person = Person(first, "Ray", login);
        person->idUsrGroup = group;
        person->IsGlobal = 1;
        person->SetPrimaryEmailAddress(CAXString((std::string(login) + "@example.org").c_str()));
        person->SetPhoneNumber(0, "555-1");
        return AddUser(*person);
    };
    const int32_t gone = add("Cy", "cy");
    const int32_t linked = add("Ann", "ann");
    // Builds a new list for each refresh, since the cache is handed a raw pointer that the test
    // does not use or free afterwards. The list holds only "ann", so "cy" is the user whose
    // directory entry has gone.
    const auto directory = [] {
        auto* users = new CNVUserList();
        auto* ann = new CNVUser();
        ann->m_recordId = 500;
        ann->FirstName = "Ann";
        ann->LoginName = "ann";
        users->Add(ann);
        return users;
    };
    const auto stamp = [this](int32_t id) { return cache_->GetChangeStamp(kRecordKindUser, id).stamp; };
    // Read before the first refresh and compared in both passes below, so it covers all five
    // refreshes and the restart.
    const int32_t linkedStamp = stamp(linked);

    const int32_t before = stamp(gone);
    ASSERT_TRUE(cache_->UpdateGlobalUserList(directory()));
    EXPECT_EQ(UserAt(gone)->IsGlobal, 0);
    EXPECT_EQ(UserAt(gone)->Enabled, 0);
    // The stamp expected from here on. Only the editor's save in the loop may move it, and it is
    // read again there.
    int32_t held = stamp(gone);
    EXPECT_NE(held, before) << "the unlinking is a change an older copy must not undo";

    for (const bool restart : {false, true}) {
        SCOPED_TRACE(restart ? "after a restart" : "without a restart");
        if (restart) ASSERT_TRUE(Open());
        ASSERT_TRUE(cache_->UpdateGlobalUserList(directory()));
        EXPECT_EQ(stamp(gone), held);
        // An editor reads him; another refresh comes before the editor's OK.
        ASSERT_TRUE(Lock(kRecordKindUser, gone));
        auto copy = Cached<CUser>(cache_->GetUsers(), gone);
        ASSERT_NE(copy, nullptr);
        // The text differs between the passes; with the same text, the check after the second save
        // would pass on what the first one had stored.
        copy->Notes = restart ? "second" : "first";
        sent_.Take();
        ASSERT_TRUE(cache_->UpdateGlobalUserList(directory()));
        // The clients are told again although the record and its stamp stay as they are. A notice
        // is therefore no proof that the stamp has moved.
        EXPECT_TRUE(WasSent(sent_.Take(), gone, kRecordKindUser, kChangeChanged)) << "still told";
        EXPECT_EQ(stamp(gone), held);
        int32_t out = 0;
        // This is the point of the test: the copy was read before the last refresh, and the save
        // is accepted only because that refresh left the stamp where it was.
        ASSERT_EQ(cache_->SaveUser(*copy, kSaveSession, out, false), kCacheSaveDone);
        // The accepted edit is a real change and gets a new stamp, which the next pass starts
        // from.
        held = stamp(gone);
        EXPECT_EQ(Str(UserAt(gone)->Notes), restart ? "second" : "first");
        EXPECT_EQ(UserAt(gone)->IsGlobal, 0);
        EXPECT_EQ(stamp(linked), linkedStamp);
    }
}

TEST_F(RecordSavesTest, OptionsSaveUnderTheirLockAndSteerTheNumbers) {
    CDefect defect;
    defect.m_addLocation = 1;
    // Stores three defects past the cache so that the highest number in use is 3. The reopen
    // afterwards lets the cache learn of them.
    for (int i = 0; i < 3; ++i) {
        CDefect numbered;
        numbered.m_addLocation = 1;
        ASSERT_NE(cache_->GetDatabase().SaveDefectRecord(&numbered, true), -1);
    }
    ASSERT_TRUE(Open());
    sent_.Take();
    CAXDbOptions options;
    cache_->GetOptions().CopyTo(options);
    options.m_projectName = "Renamed";
    // This save must leave the check-in template alone; it is stored through the source-control
    // settings instead. The check below only requires that the text has not been taken over.
    options.m_checkInTemplate = "not saved from here";
    options.m_nextDefectNumber = 2;  // below the highest stored number, 3
    options.m_nextSequenceNumber = 77;
    // Turned to the opposite of the present value, whatever that is, because the notice about
    // version sorting is expected only when the setting changes.
    options.m_advancedVersionSort = cache_->GetOptions().m_advancedVersionSort == 0 ? 1 : 0;
    EXPECT_EQ(cache_->SaveDbOptions(options, kSaveSession), kCacheSaveLockNotHeld);
    // The options are locked under id 1, but their notices carry the id -1. Both ids appear in
    // this test and must not be mixed up.
    ASSERT_TRUE(Lock(AXFourCC("dbop"), 1));
    ASSERT_EQ(cache_->SaveDbOptions(options, kSaveSession), 0);
    std::vector<Sent> sent = sent_.Take();
    EXPECT_TRUE(WasSent(sent, -1, AXFourCC("dbop"), kChangeChanged));
    EXPECT_TRUE(WasSent(sent, -1, AXFourCC("dbop"), kChangeVersionSorting));
    EXPECT_STREQ(cache_->GetOptions().m_projectName.GetCString(), "Renamed");
    EXPECT_TRUE(cache_->GetOptions().m_checkInTemplate.Compare(options.m_checkInTemplate) != 0);
    // The 2 that was asked for would hand out a number already in use. The cache moves it to one
    // above the highest stored number: 3 + 1 = 4. The sequence number, 77, is taken as it is.
    EXPECT_EQ(cache_->GetOptions().m_nextDefectNumber, 4);
    EXPECT_EQ(cache_->GetNextSequenceNumber(), 77);
    EXPECT_TRUE(cache_->IsRecordUnlocked(1, AXFourCC("dbop")));
    ASSERT_TRUE(Open());
    EXPECT_STREQ(cache_->GetOptions().m_projectName.GetCString(), "Renamed");
}

// Covers three ways of storing a user's settings, the whole set, the layout of one list window and
// the source-control part, and checks that none of them overwrites what another one stored.
TEST_F(RecordSavesTest, AUsersSettingsAndListWindowsAreStoredAndCached) {
    const int32_t ann = AddUser(*Person("Ann", "Lee", "ann"));
    CUserDisplaySettings settings;
    ASSERT_TRUE(cache_->GetUserDisplaySettings(ann, settings));
    EXPECT_FALSE(cache_->GetUserDisplaySettings(9999, settings));
    // Read again because the same object was passed to the call for the unknown user; the edit
    // below should start from this user's values.
    ASSERT_TRUE(cache_->GetUserDisplaySettings(ann, settings));
    settings.m_recordsPerPage = 55;
    EXPECT_EQ(cache_->SaveUserSettings(settings, kSaveSession), kCacheSaveLockNotHeld);
    ASSERT_TRUE(Lock(kRecordKindUser, ann));
    sent_.Take();
    ASSERT_EQ(cache_->SaveUserSettings(settings, kSaveSession), 0);
    EXPECT_TRUE(WasSent(sent_.Take(), ann, kRecordKindUser, kChangeChanged));

    CListWindowAttribute layout;
    layout.m_filter = 12;
    ASSERT_EQ(cache_->SaveUserDisplaySetting(ann, kTask, layout), 0);
    // An id without a user is refused, so no layout is stored for somebody who does not exist.
    EXPECT_EQ(cache_->SaveUserDisplaySetting(9999, kTask, layout), kCacheSaveFailed);

    CUserDisplaySettings scc;
    scc.m_sccUserName = "ann-scc";
    SCCIProjectPathRecordList paths;
    // Passing project paths makes this a change to shared settings, which needs the lock. The next
    // call passes no paths and no options, only the user's own settings, and goes through without
    // it.
    EXPECT_EQ(cache_->SaveSCCIConfiguration(&paths, nullptr, scc, ann, kSaveSession), kCacheSaveLockNotHeld);
    ASSERT_EQ(cache_->SaveSCCIConfiguration(nullptr, nullptr, scc, ann, kSaveSession), 0);
    EXPECT_TRUE(WasSent(sent_.Take(), -1, AXFourCC("scpp"), kChangeChanged));

    // The first pass reads the cache and the second, after the Open at the end of the loop, the
    // files. All three values are checked together each time.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass == 0 ? "cache" : "files");
        CUserDisplaySettings stored;
        ASSERT_TRUE(cache_->GetUserDisplaySettings(ann, stored));
        EXPECT_EQ(stored.m_recordsPerPage, 55);
        EXPECT_EQ(stored.GetWindowAttribute(kTask)->m_filter, 12);
        EXPECT_STREQ(stored.m_sccUserName.GetCString(), "ann-scc");
        ASSERT_TRUE(Open());
    }
}

// The configuration records a save gives a new change stamp, each with a save
// that changes it (or stores it again) under its lock.
struct StampedKind {
    const char* what;
    int32_t code;
    // Gives the cache's status, or -1 when the record to start from could not be read. The caller
    // must hold the lock on code and id for kSaveSession first.
    std::function<int32_t(CAmbrixDbCache&)> save;
    // The record's id as its lock and stamp are keyed.
    int32_t id = 1;
};

// Some entries store a record exactly as it was read. That is enough here, because an accepted
// save has to give a new stamp whether or not the content differs.
std::vector<StampedKind> StampedKinds() {
    return {
        {"options", AXFourCC("dbop"),
         [](CAmbrixDbCache& cache) {
             CAXDbOptions options;
             cache.GetOptions().CopyTo(options);
             // The last check of the test about refused stamps looks for this name after all the
             // other kinds have been saved.
             options.m_projectName = "Renamed";
             return cache.SaveDbOptions(options, kSaveSession);
         }},
        {"mail templates", AXFourCC("etmp"),
         [](CAmbrixDbCache& cache) {
             return cache.SaveEmailTemplates(cache.GetEmailTemplates(), kSaveSession);
         }},
        {"field relationships", AXFourCC("fldr"),
         [](CAmbrixDbCache& cache) {
             // The save gets a clone and not the cache's own list, so the object passed in is
             // independent of the one being replaced.
             std::unique_ptr<CRelationalFieldRecordList> relationships(cache.GetFieldRelationships().Clone());
             return cache.SaveFieldRelationships(*relationships, kSaveSession);
         }},
        // A stored group (record 1) is stamped by its own record id, as a user is.
        {"user group", AXFourCC("ugrp"),
         [](CAmbrixDbCache& cache) {
             const auto* stored = dynamic_cast<const CUserGroup*>(cache.GetUserGroups().FindById(1));
             if (stored == nullptr) return -1;
             std::unique_ptr<CUserGroup> group(dynamic_cast<CUserGroup*>(stored->Clone()));
             int32_t savedId = -1;
             return cache.SaveUserGroup(*group, kSaveSession, savedId);
         }},
        {"user", AXFourCC("user"),
         [](CAmbrixDbCache& cache) {
             const auto* stored = dynamic_cast<const CUser*>(cache.GetUsers().FindById(kSaveAdmin));
             if (stored == nullptr) return -1;
             std::unique_ptr<CUser> user(dynamic_cast<CUser*>(stored->Clone()));
             user->FirstName = "Renamed";
             int32_t savedId = -1;
             return cache.SaveUser(*user, kSaveSession, savedId, false);
         },
         kSaveAdmin},
        {"value list", AXFourCC("type"),
         [](CAmbrixDbCache& cache) {
             CFieldItemNameEditObjList items(AXFourCC("type"), 0);
             if (!cache.BuildFieldItemEditObjList(items, AXFourCC("type"), false)) return -1;
             return cache.SaveFieldItemList(items, kSaveSession);
         }},
        {"required fields and defaults", AXFourCC("fldd"),
         [](CAmbrixDbCache& cache) {
             CAXFieldDefinitionListEditObj defaults;
             if (!cache.BuildFieldDefinitionEditObjList(kRecordKindDefect, defaults)) return -1;
             return cache.SaveFieldDefinitionList(kRecordKindDefect, defaults, 2, kSaveSession, AXFourCC("fldd"), -1);
         }},
        {"field labels", AXFourCC("fldn"),
         [](CAmbrixDbCache& cache) {
             return cache.SaveFieldDisplayName(nullptr, &cache.GetFieldDisplayNames(), kSaveSession);
         }},
        {"notification rules", AXFourCC("ntfy"),
         [](CAmbrixDbCache& cache) {
             std::unique_ptr<CNotifyRulesManager> rules = cache.GetSystemNotifyRulesCopy();
             // The copy may be null, which is turned into -1 instead of being dereferenced.
             return rules ? cache.SaveNotifyRules(*rules, AXFourCC("ntfy"), 0, kSaveSession) : -1;
         },
         0},
        {"source-control settings", AXFourCC("scpp"),
         [](CAmbrixDbCache& cache) {
             CAXDbOptions options;
             cache.GetOptions().CopyTo(options);
             // Passing options along with the user's settings stores the check-in template, the
             // field that SaveDbOptions leaves alone.
             options.m_checkInTemplate = "Fixes %DNUM%";
             CUserDisplaySettings settings;
             cache.GetUserDisplaySettings(kSaveAdmin, settings);
             return cache.SaveSCCIConfiguration(nullptr, &options, settings, kSaveAdmin, kSaveSession);
         }},
    };
}

// A save whose own files the disk refuses gives no record a new stamp, on
// disk as in memory: the editor that pressed OK saves once there is room
// again, with the stamp it read, and is not refused as if another save had
// come between. The same when the server dies after the stamps wait in their
// file but before the save's commit: the next start finds the stamps before.
TEST_F(RecordSavesTest, ASaveThatDidNotReachTheFilesLeavesEveryStampAsItWas) {
    // Each kind goes through three stages from the same stamp: a save the disk refuses, a save cut
    // off by a kill, and one that succeeds. The first two must leave the stamp as it was read; the
    // third must change it and keep the new one over a reopen.
    for (const StampedKind& kind : StampedKinds()) {
        SCOPED_TRACE(kind.what);
        ASSERT_TRUE(Open());
        const int32_t read = cache_->GetChangeStamp(kind.code, kind.id).stamp;  // an editor's copy reads this
        ASSERT_TRUE(Lock(kind.code, kind.id));
        // Declared outside the block because the size limit has to be lifted before the result is
        // checked and the project reopened.
        int32_t refused = kCacheSaveDone;
        {
            // No file of the project may grow.
            ax::testing::FileSizeLimit full(ax::testing::FileSizesIn(folder_).front());
            refused = kind.save(*cache_);
        }
        EXPECT_EQ(refused, kCacheSaveDiskFull);
        EXPECT_EQ(cache_->GetChangeStamp(kind.code, kind.id).stamp, read);
        ASSERT_TRUE(Open());
        EXPECT_EQ(cache_->GetChangeStamp(kind.code, kind.id).stamp, read) << "after a restart too";

        // Killed between the stamps' file and the commit.
        Close();
        // The child runs until the hook calls stop, which reports the letter and ends the process
        // at that point. If opening or locking fails, the function returns early and the letter is
        // not 'w'.
        const char stopped = ax::testing::RunKilledWhereStopped([&](const std::function<void(char)>& stop) {
            CAmbrixDbCache dying;
            if (!dying.Initialize(5, folder_.c_str(), false)) return;
            if (!dying.ObtainRecordLock(kind.id, kind.code, kSaveAdmin, kSaveSession, nullptr)) return;
            // This hook runs when the new stamps are already in their file but the save has not
            // been committed. SetOnChangeStampsWriting, used in the tests below, steps in earlier,
            // as the stamps are about to be written.
            dying.m_onChangeStampsWaiting = [&] { stop('w'); };
            kind.save(dying);
        });
        ASSERT_EQ(stopped, 'w');
        ASSERT_TRUE(Open());
        // The file held the new stamps when the child died. Opening the project has to notice that
        // their save was not committed and go back to the earlier ones.
        EXPECT_EQ(cache_->GetChangeStamp(kind.code, kind.id).stamp, read);

        // The editor's OK once there is room again (its lock taken again read the same stamp).
        ASSERT_TRUE(Lock(kind.code, kind.id));
        ASSERT_EQ(kind.save(*cache_), kCacheSaveDone);
        const int32_t acknowledged = cache_->GetChangeStamp(kind.code, kind.id).stamp;
        EXPECT_NE(acknowledged, read);
        // The stamp also keeps the user of the lock the save went under.
        EXPECT_EQ(cache_->GetChangeStamp(kind.code, kind.id).userId, kSaveAdmin);
        ASSERT_TRUE(Open());
        EXPECT_EQ(cache_->GetChangeStamp(kind.code, kind.id).stamp, acknowledged);
    }
}

// The opposite of the test before: here the record's files have room and the stamp has not. The
// save must still be refused, because a record stored without its new stamp would let an editor
// with an older copy overwrite it.
TEST_F(RecordSavesTest, AConfigurationSaveWhoseStampCannotReachTheDiskIsRefusedAndStaleCopiesStayOut) {
    for (const StampedKind& kind : StampedKinds()) {
        SCOPED_TRACE(kind.what);
        ASSERT_TRUE(Open());
        const int32_t read = cache_->GetChangeStamp(kind.code, kind.id).stamp;  // an editor's copy reads this
        ASSERT_TRUE(Lock(kind.code, kind.id));
        // The disk fills up just as the new stamp is written; the record's
        // own files would still have taken it.
        std::unique_ptr<ax::testing::FileSizeLimit> full;
        // The limit of one byte starts only when the hook runs, so everything the save does before
        // that point works normally. The pointer lives outside the hook so that the limit lasts
        // until it is reset below.
        cache_->SetOnChangeStampsWriting([&] { full = std::make_unique<ax::testing::FileSizeLimit>(1); });
        const int32_t refused = kind.save(*cache_);
        full.reset();
        // The hook refers to a local variable of this pass and would set the limit again during
        // the next save, so it is removed before the save that has to succeed.
        cache_->SetOnChangeStampsWriting(nullptr);
        EXPECT_EQ(refused, kCacheSaveDiskFull);
        EXPECT_EQ(cache_->GetChangeStamp(kind.code, kind.id).stamp, read);
        // The edit goes on (a save of field definitions lets its lock go
        // whatever came of it: the editor takes it again, and reads the same stamp).
        if (kind.code != AXFourCC("fldd"))
            EXPECT_TRUE(cache_->IsRecordLockHeld(kind.id, kind.code, kSaveSession));
        else
            ASSERT_TRUE(Lock(kind.code, kind.id));

        ASSERT_EQ(kind.save(*cache_), kCacheSaveDone) << "with room again the same save goes through";
        const int32_t acknowledged = cache_->GetChangeStamp(kind.code, kind.id).stamp;
        EXPECT_NE(acknowledged, read);
        ASSERT_TRUE(Open());
        EXPECT_EQ(cache_->GetChangeStamp(kind.code, kind.id).stamp, acknowledged)
            << "after a restart the copy read before the save is still refused";
    }
    // The options were saved in the first pass. Later passes store other kinds, among them the
    // source-control settings, which send a whole copy of the options, and the name has to survive
    // them all.
    EXPECT_STREQ(cache_->GetOptions().m_projectName.GetCString(), "Renamed");
}

// Saves the options once as a known state, then has a child start a second save and kills it as
// the stamps are about to be written. After the reopen both the stamp and the project name must be
// those of the first save.
TEST_F(RecordSavesTest, AServerKilledWhileWritingTheStampsLeavesTheirFileReadable) {
    const int32_t options = AXFourCC("dbop");
    ASSERT_TRUE(Lock(options, 1));
    CAXDbOptions first;
    cache_->GetOptions().CopyTo(first);
    first.m_projectName = "First";
    ASSERT_EQ(cache_->SaveDbOptions(first, kSaveSession), kCacheSaveDone);
    // The stamp of the save that was acknowledged, and so the one that has to be found after the
    // kill.
    const int32_t acknowledged = cache_->GetChangeStamp(options).stamp;
    // Releases the project so that the child can open the same folder.
    Close();
    const char stopped = ax::testing::RunKilledWhereStopped([&](const std::function<void(char)>& stop) {
        CAmbrixDbCache dying;
        if (!dying.Initialize(5, folder_.c_str(), false)) return;
        if (!dying.ObtainRecordLock(1, options, kSaveAdmin, kSaveSession, nullptr)) return;
        dying.SetOnChangeStampsWriting([&] { stop('k'); });
        CAXDbOptions second;
        dying.GetOptions().CopyTo(second);
        second.m_projectName = "Second";
        // The status is not used, because the hook ends the process during this call. Should it
        // return after all, 'k' was not reported and the check below fails.
        dying.SaveDbOptions(second, kSaveSession);
    });
    ASSERT_EQ(stopped, 'k');
    ASSERT_TRUE(Open());
    EXPECT_EQ(cache_->GetChangeStamp(options).stamp, acknowledged);
    EXPECT_STREQ(cache_->GetOptions().m_projectName.GetCString(), "First") << "never acknowledged, never written";
}

}  // namespace
