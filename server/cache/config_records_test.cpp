/*
 * Exercises configuration saves of an opened project cache: pick lists, field definitions, labels,
 * e-mail templates, relationships and style sheets. Most tests read an edit copy, change it, take
 * the record lock for its four-character code, save, and then look at the result, the
 * notifications and the records that referred to what changed. Defects are written straight to the
 * project database, so a test has to reopen the project before the cache knows them. Several
 * checks run in two passes, first on the live cache and then after Open() has read the files
 * again, so that a change kept only in memory fails. The edit helpers and the notification
 * recorder in the fixture are shared by the tests.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "model/email_template.h"
#include "model/project_options.h"
#include "model/display_settings.h"
#include "model/user.h"
#include "model/group.h"
#include "model/defect_workflow.h"
#include "model/event.h"
#include "model/field_display_name.h"
#include "model/record_kinds.h"
#include "model/reported_by.h"
#include "server/cache/cache_fixture_test_helpers.h"
#include "testing/file_size_limit.h"

namespace {

using ax::server::cache::testing::LogRecorder;
using ax::server::cache::testing::NotificationRecorder;
using ax::server::cache::testing::ProjectCacheTest;
using ax::server::cache::testing::Sent;
using ax::server::cache::testing::WasSent;

// Locks are held per session, so a save succeeds only with the session that took the lock; Lock()
// and nearly all the saves below use this one.
constexpr int32_t kSession = 0x50071;
constexpr int32_t kAdmin = 1;
const int32_t kPriorities = AXFourCC("prio");
const int32_t kVersions = AXFourCC("vrsn");

// A project opened into its cache, with defects written through the project
// database and verbs to edit its configuration as an editor would.
class ConfigRecordsTest : public ProjectCacheTest {
protected:
    void SetUp() override {
        ProjectCacheTest::SetUp();
        ASSERT_TRUE(Open());
    }
    // Locks that cover a whole list are taken on record id 1, with the code telling the lists
    // apart. A successful list save gives the lock up itself, so a test that saves twice has to
    // call this before each save.
    bool Lock(int32_t code) { return cache_->ObtainRecordLock(1, code, kAdmin, kSession, nullptr); }
    // Gives the cache's own list, not a copy, so fetch it again after Open() or a save instead of
    // keeping the reference. The code must be one the cache has a list for, because the pointer is
    // dereferenced directly.
    CFieldItemNameList& PickList(int32_t code) {
        CFieldItemNameList* list = nullptr;
        cache_->GetFieldItemList(list, code);
        return *list;
    }
    // An edit copy of a pick list, as the value-list editor starts with it.
    std::unique_ptr<CFieldItemNameEditObjList> EditCopy(int32_t code) {
        auto edit = std::make_unique<CFieldItemNameEditObjList>(code, 0);
        // EXPECT rather than ASSERT, because a fatal gtest assertion can only be used in a
        // function that returns void.
        EXPECT_TRUE(cache_->BuildFieldItemEditObjList(*edit, code, true));
        return edit;
    }
    // Null when the id is not in the list or the entry is of another type. The tests dereference
    // the result at once, so pass ids that were read from the same list.
    CFieldItemNameEditObj* ItemOf(CFieldItemNameEditObjList& list, int32_t id) {
        return dynamic_cast<CFieldItemNameEditObj*>(list.FindById(id));
    }
    // Takes and releases the lock itself, so it must be called while the list is unlocked, and it
    // leaves the list free for a later Lock(). The returned id is what the tests use to find the
    // value again, whatever its name becomes.
    int32_t AddItem(int32_t code, const char* name) {
        EXPECT_TRUE(Lock(code));
        int32_t id = -1;
        EXPECT_EQ(cache_->AddFieldItem(CAXString(name), code, kSession, id), kCacheSaveDone);
        cache_->ReleaseRecordLock(1, code, kSession);
        return id;
    }
    // A defect stored through the project database (the cache reads it at
    // the next opening).
    int32_t StoreDefect(int32_t priority, const char* version, const char* eventVersion = "") {
        CDefect defect;
        defect.m_addLocation = 1;
        defect.m_priority = priority;
        // The version is stored as text in a reported-by record and not as a pick list id, which
        // is why renaming a version has to visit the defects. The record is handed to the defect
        // and not deleted here.
        auto* found = new CReportedByRecord();
        found->m_versionFound = version;
        defect.AddReportedBy(found, true);
        // An empty text means no event at all. The first character is read without a null check,
        // so callers pass "" and not a null pointer.
        if (*eventVersion != 0) {
            auto* event = new CDefectEvent();
            event->m_definitionId = 1;
            event->m_releaseText = eventVersion;
            event->m_eventNumber = 1;
            defect.m_events.AppendIfNotNull(event);
        }
        const int32_t id = cache_->GetDatabase().SaveDefectRecord(&defect, true);
        EXPECT_GT(id, 0);
        return id;
    }
    // Looks only in the cache: a defect just written by StoreDefect is not found until Open() has
    // run. Fetch the pointer again after each Open().
    CDefect* DefectAt(int32_t id) { return dynamic_cast<CDefect*>(cache_->GetDefects().FindById(id)); }
    CAXFieldDefinition* DefectField(int32_t field) {
        return cache_->GetFieldDefinitions().Find(kRecordKindDefect, 0, static_cast<int16_t>(field));
    }

    // Take() hands over what was recorded so far and starts afresh. Tests call it just before the
    // step under test, so that notices from the preparation cannot satisfy a later WasSent check.
    NotificationRecorder sent_;
};

// Follows one deleted pick list value through the three kinds of record that can hold it: a
// defect, a task and a field's default. A second defect with another priority shows that only the
// holders are touched.
TEST_F(ConfigRecordsTest, ADeletedPriorityMovesDefectsTasksAndTheDefaultToItsReplacement) {
    ASSERT_GE(PickList(kPriorities).GetCount(), 2);
    // These lists count from 1, so with at least two entries GetName(1) and GetName(2) both exist.
    // Ids are kept instead of pointers because they stay good across saves and reopenings.
    const int32_t doomed = PickList(kPriorities).GetName(1)->m_recordId;
    const int32_t kept = PickList(kPriorities).GetName(2)->m_recordId;
    const int32_t moved = StoreDefect(doomed, "");
    const int32_t untouched = StoreDefect(kept, "");
    // The two defects went to the database behind the cache's back; without this reopening the
    // save would find no defect to move. The task can come later because it is saved through the
    // cache.
    ASSERT_TRUE(Open());
    int32_t task = 0;
    auto todo = std::make_unique<CTask>();
    todo->m_text = "Prioritised";
    todo->m_priority = doomed;
    ASSERT_EQ(cache_->SaveTask(*todo, kSession, task), 0);
    // The priority field's default is the doomed value.
    ASSERT_TRUE(Lock(AXFourCC("fldd")));
    CAXFieldDefinitionListEditObj defaults;
    ASSERT_TRUE(cache_->BuildFieldDefinitionEditObjList(kRecordKindDefect, defaults));
    defaults.Find(kRecordKindDefect, 0, 5)->m_DefaultVal = doomed;
    ASSERT_EQ(cache_->SaveFieldDefinitionList(kRecordKindDefect, defaults, 2, kSession, AXFourCC("fldd"), -1), 0);
    ASSERT_EQ(DefectField(5)->m_DefaultVal, doomed);
    sent_.Take();

    auto edit = EditCopy(kPriorities);
    EXPECT_EQ(ItemOf(*edit, doomed)->m_inUse, 1);
    // The deletion is only marked in the edit copy, and m_value of the marked item carries the id
    // of its replacement. Nothing changes in the cache until the list is saved.
    ItemOf(*edit, doomed)->SetDeleted(true);
    ItemOf(*edit, doomed)->m_value = kept;
    // The refused save leaves the edit copy usable: the same object is saved again below once the
    // lock is held.
    EXPECT_EQ(cache_->SaveFieldItemList(*edit, kSession), kCacheSaveLockNotHeld);
    ASSERT_TRUE(Lock(kPriorities));
    ASSERT_EQ(cache_->SaveFieldItemList(*edit, kSession), 0);
    std::vector<Sent> sent = sent_.Take();
    // The list is announced as a whole with id -1, while each defect, task or field definition
    // that was moved is announced under its own id. The defect that never held the value gets no
    // notice.
    EXPECT_TRUE(WasSent(sent, -1, kPriorities, kChangeChanged));
    EXPECT_TRUE(WasSent(sent, moved, kRecordKindDefect, kChangeChanged));
    EXPECT_FALSE(WasSent(sent, untouched, kRecordKindDefect, kChangeChanged));
    EXPECT_TRUE(WasSent(sent, task, AXFourCC("task"), kChangeChanged));
    EXPECT_TRUE(WasSent(sent, 5, AXFourCC("fldd"), kChangeChanged));
    // No test code released the lock, so this shows that the successful save did.
    EXPECT_TRUE(cache_->IsRecordUnlocked(1, kPriorities));

    // The first pass sees what the save did to the cache; the Open() at its end makes the second
    // pass read what reached the files.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass == 0 ? "cache" : "files");
        EXPECT_EQ(PickList(kPriorities).FindById(doomed), nullptr);
        EXPECT_EQ(DefectAt(moved)->m_priority, kept);
        EXPECT_EQ(dynamic_cast<CTask*>(cache_->GetTasks().FindById(task))->m_priority, kept);
        EXPECT_EQ(DefectField(5)->m_DefaultVal, kept);
        ASSERT_TRUE(Open());
    }

    // Without a replacement the defects are left without a priority.
    edit = EditCopy(kPriorities);
    ItemOf(*edit, kept)->SetDeleted(true);
    ItemOf(*edit, kept)->m_value = kNoReplacement;
    ASSERT_TRUE(Lock(kPriorities));
    ASSERT_EQ(cache_->SaveFieldItemList(*edit, kSession), 0);
    // Both defects hold the kept priority by now, one from the start and one through the
    // replacement above, so deleting it without a replacement brings both to 0.
    EXPECT_EQ(DefectAt(moved)->m_priority, 0);
    EXPECT_EQ(DefectAt(untouched)->m_priority, 0);
    ASSERT_TRUE(Open());
    EXPECT_EQ(DefectAt(untouched)->m_priority, 0);
}

// Versions are held as texts, so a rename must rewrite each place that repeats the text, while a
// deletion can leave the text standing in the defects.
TEST_F(ConfigRecordsTest, VersionsRenameInEveryRecordAndADeletionMayKeepTheTexts) {
    const int32_t first = AddItem(kVersions, "1.0");
    const int32_t second = AddItem(kVersions, "2.0");
    EXPECT_EQ(dynamic_cast<CFieldItemName*>(PickList(kVersions).FindById(second))->m_FieldOrder,
              dynamic_cast<CFieldItemName*>(PickList(kVersions).FindById(first))->m_FieldOrder + 1)
        << "a new value goes to the end";
    // This defect has "1.0" in its reported-by record and in an event, so one rename has two
    // separate places to reach; the other defect has only "2.0".
    const int32_t defect = StoreDefect(0, "1.0", "1.0");
    const int32_t other = StoreDefect(0, "2.0");
    ASSERT_TRUE(Open());
    EXPECT_TRUE(cache_->IsVersionInUse(CAXString("1.0")));

    auto edit = EditCopy(kVersions);
    ItemOf(*edit, first)->m_Descriptor = "1.0.1";
    ItemOf(*edit, second)->SetDeleted(true);
    ItemOf(*edit, second)->m_value = -3;  // the defects keep "2.0"
    ASSERT_TRUE(Lock(kVersions));
    sent_.Take();
    ASSERT_EQ(cache_->SaveFieldItemList(*edit, kSession), 0);
    EXPECT_TRUE(WasSent(sent_.Take(), defect, kRecordKindDefect, kChangeChanged));
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass == 0 ? "cache" : "files");
        CDefect* renamed = DefectAt(defect);
        EXPECT_STREQ(renamed->GetReportedByAt(1)->m_versionFound.GetCString(), "1.0.1");
        // The defect has a found version of its own beside the one in its first reported-by
        // record, and the two must agree after the rename.
        EXPECT_STREQ(renamed->m_versionFound.GetCString(), "1.0.1");
        EXPECT_STREQ(renamed->GetEventAt(1)->m_releaseText.GetCString(), "1.0.1");
        // The text outlives its list entry: "2.0" is gone from the pick list but still stands in
        // the defect, both in the cache and after reading the files.
        EXPECT_STREQ(DefectAt(other)->GetReportedByAt(1)->m_versionFound.GetCString(), "2.0");
        EXPECT_EQ(PickList(kVersions).FindById(second), nullptr);
        ASSERT_TRUE(Open());
    }
}

// A field configuration the disk cannot take says so, as every refused save
// does, and changes nothing.
TEST_F(ConfigRecordsTest, AFieldConfigurationSaveOnAFullDiskSaysTheDiskIsFull) {
    ASSERT_TRUE(Lock(AXFourCC("fldd")));
    CAXFieldDefinitionListEditObj defaults;
    ASSERT_TRUE(cache_->BuildFieldDefinitionEditObjList(kRecordKindDefect, defaults));
    const uint8_t wasRequired = DefectField(25)->m_Required;
    // Flips the flag whichever way the project has it, 0 to 1 or anything else to 0, so that the
    // save has a real change to lose and the later comparison with the old value means something.
    defaults.Find(kRecordKindDefect, 0, 25)->m_Required = wasRequired != 0 ? 0 : 1;
    int32_t result = kCacheSaveDone;
    {
        // No file of the project may grow.
        ax::testing::FileSizeLimit full(ax::testing::FileSizesIn(folder_).front());
        result =
            cache_->SaveFieldDefinitionList(kRecordKindDefect, defaults, 2, kSession, AXFourCC("fldd"), -1);
    }
    EXPECT_EQ(result, kCacheSaveDiskFull);
    EXPECT_STREQ(
        NotStoredText(result),
        "The server could not store the change: its disk is full. The server's log names the cause.");
    // Checked before and after reopening: the cache must not keep a change the files refused, and
    // the files must not hold part of it.
    EXPECT_EQ(DefectField(25)->m_Required, wasRequired);
    ASSERT_TRUE(Open());
    EXPECT_EQ(DefectField(25)->m_Required, wasRequired);
}

// The roads other than its editor that change a record: each gives it a
// new stamp naming the user it served, so that the editor's copy read
// before, saved with the lock taken again (as after a restart), is refused.
TEST_F(ConfigRecordsTest, EveryRoadThatChangesAnEditorsRecordGivesItAStampNamingWhoTookIt) {
    // Differs from kAdmin, the user of the editor's lock, so the user id in the stamp shows whose
    // change it was.
    constexpr int32_t kRoadUser = 42;
    constexpr int32_t kRoadSession = 0x50077;
    const int32_t kGroupCode = AXFourCC("ugrp");
    const int32_t kUserCode = AXFourCC("user");
    // A custom pop-up "Area" with "North".
    CAXFieldDefinitionListEditObj fields;
    ASSERT_TRUE(cache_->BuildFieldDefinitionEditObjList(kRecordKindDefect, fields));
    const int16_t number = cache_->GetFieldDefinitions().NextCustomFieldNumber(0);
    // AddField returns the new definition in the edit list, which lets the value list and its
    // single value "North" be chained on before anything is saved.
    fields.AddField(kRecordKindDefect, 0, number, CAXString("Z_AREA"), 0, CAXString("Area"), CAXString("Area"),
                    CAXString(""), kFieldTypePopup, 0, 1, 0, 1, -4, 0,
                    cache_->GetFieldDefinitions().CountAllCustomFields() + 1, 1)
        ->CreateValueList()
        ->AddNewValue(CAXString("North"), 1, -1);
    ASSERT_TRUE(Lock(AXFourCC("fdef")));
    ASSERT_EQ(cache_->SaveFieldDefinitionList(kRecordKindDefect, fields, 1, kSession, AXFourCC("fdef"), -1), 0);
    const CAXFieldDefinition* area = cache_->GetFieldDefinitions().FindByName(kRecordKindDefect, CAXString("Area"));
    ASSERT_NE(area, nullptr);
    // Only the number is kept, since the cases below save the definitions again and the pointer
    // into the cache may not outlast that.
    const int16_t areaField = area->m_FieldID;
    // Carol in the first group; Dan in "Testers"; "Reviewers" offered a template.
    const auto saveGroup = [&](const char* name) {
        CUserGroup group;
        group.Name = name;
        int32_t id = -1;
        EXPECT_EQ(cache_->SaveUserGroup(group, kSession, id), kCacheSaveDone);
        return id;
    };
    const int32_t testers = saveGroup("Testers");
    const int32_t reviewers = saveGroup("Reviewers");
    const auto saveUser = [&](const char* first, int32_t group) {
        CUser user;
        user.FirstName = first;
        user.LastName = "Road";
        user.idUsrGroup = group;
        int32_t id = -1;
        EXPECT_EQ(cache_->SaveUser(user, kSession, id, true), kCacheSaveDone);
        return id;
    };
    // Carol goes into group 1 because a case below edits that group while she is deleted. Dan goes
    // into "Testers" so that deleting the group changes his user record.
    const int32_t carol = saveUser("Carol", 1);
    const int32_t dan = saveUser("Dan", testers);
    {
        ASSERT_TRUE(Lock(AXFourCC("etmp")));
        CEmailTemplateList templates;
        // Works on a copy made through a buffer, so the cache's templates change only through
        // SaveEmailTemplates. The first template is then closed to users in general and offered to
        // "Reviewers", which gives the deletion of that group something to change.
        ASSERT_TRUE(CopyThroughBuffer(cache_->GetEmailTemplates(), templates));
        ASSERT_GT(templates.GetCount(), 0);
        auto* offered = dynamic_cast<CEmailTemplateBase*>(templates.GetItem(1));
        offered->m_allUsersCanView = 0;
        offered->m_viewerGroups.AppendValue(reviewers);
        offered->SetChanged(true);
        ASSERT_EQ(cache_->SaveEmailTemplates(templates, kSession), kCacheSaveDone);
    }
    // Reads the edit list at once and returns a function that saves it later, so the copy is older
    // than the road's change. The list is shared because std::function needs a callable that can
    // be copied.
    const auto fieldsSave = [&](int32_t lock, int32_t mode, bool customOnly) {
        auto list = std::make_shared<CAXFieldDefinitionListEditObj>();
        if (customOnly)
            EXPECT_TRUE(cache_->BuildCustomFieldEditObjList(*list));
        else
            EXPECT_TRUE(cache_->BuildFieldDefinitionEditObjList(kRecordKindDefect, *list));
        return std::function<int32_t()>([this, lock, mode, list] {
            return cache_->SaveFieldDefinitionList(kRecordKindDefect, *list, mode, kSession, lock, -1);
        });
    };
    struct RoadCase {
        const char* what;
        // The kind comes first and the record id second, the opposite of the order in which
        // ObtainRecordLock takes them.
        CChangeStamps::Key editor;
        // The editor's copy, read when the editor opens; its save.
        std::function<std::function<int32_t()>()> read;
        // A failed ASSERT inside one of these lambdas leaves only the lambda; the loop goes on
        // with its own checks.
        std::function<void()> road;
    };
    // The cases run in this order on one project and use up the data prepared above: the first
    // adds "South" to the field, the second deletes its first value, and later ones delete the
    // groups and Carol. A new case must not rely on something an earlier one has removed.
    const RoadCase cases[] = {
        {"custom fields, a value added where a defect is entered", {AXFourCC("cudf"), 1},
         [&] { return fieldsSave(AXFourCC("cudf"), 1, true); },
         [&] {
             // The road takes the lock "fdef" while the editor works under "cudf", so a change
             // under one code must also renew the stamp kept under the other.
             ASSERT_TRUE(cache_->ObtainRecordLock(1, AXFourCC("fdef"), kRoadUser, kRoadSession, nullptr));
             int32_t south = -1;
             EXPECT_EQ(cache_->AddCustomFieldItem(CAXString("South"), areaField, kRoadSession, south), 0);
             cache_->ReleaseRecordLock(1, AXFourCC("fdef"), kRoadSession);
         }},
        {"required fields and defaults, a custom value deleted", {AXFourCC("fldd"), 1},
         [&] { return fieldsSave(AXFourCC("fldd"), 2, false); },
         [&] {
             CAXFieldDefinitionListEditObj custom;
             ASSERT_TRUE(cache_->BuildCustomFieldEditObjList(custom));
             CAXFieldDefinition* edited = custom.FindByName(kRecordKindDefect, CAXString("Area"));
             ASSERT_NE(edited, nullptr);
             edited->m_valueList->GetName(1)->SetDeleted(true);
             ASSERT_TRUE(cache_->ObtainRecordLock(1, AXFourCC("cudf"), kRoadUser, kRoadSession, nullptr));
             EXPECT_EQ(cache_->SaveFieldDefinitionList(kRecordKindDefect, custom, 1, kRoadSession, AXFourCC("cudf"), -1),
                       0);
         }},
        {"e-mail templates, a group they offer deleted", {AXFourCC("etmp"), 1},
         [&] {
             auto copy = std::make_shared<CEmailTemplateList>();
             EXPECT_TRUE(CopyThroughBuffer(cache_->GetEmailTemplates(), *copy));
             return std::function<int32_t()>([this, copy] { return cache_->SaveEmailTemplates(*copy, kSession); });
         },
         [&] { EXPECT_EQ(cache_->DeleteUserGroup(reviewers, kRoadUser), kCacheSaveDone); }},
        {"source-control settings, the fix event deleted with the workflow", {AXFourCC("scpp"), 1},
         [&] {
             // Unlike the other cases, the options and settings are fetched when the save runs and
             // not when the editor opens. Their contents are therefore current, and only the noted
             // stamp can make this save stale.
             return std::function<int32_t()>([this] {
                 CAXDbOptions options;
                 cache_->GetOptions().CopyTo(options);
                 CUserDisplaySettings settings;
                 cache_->GetUserDisplaySettings(kAdmin, settings);
                 return cache_->SaveSCCIConfiguration(nullptr, &options, settings, kAdmin, kSession);
             });
         },
         [&] {
             CDefectWorkflowEditObj workflow;
             ASSERT_TRUE(cache_->LoadWorkflowForEdit(workflow, false));
             CEventDefinitionList* events = workflow.GetEvents();
             bool deleted = false;
             for (int32_t i = 1; events != nullptr && i <= events->GetCount(); ++i)
                 if (CEventDefinition* event = events->GetEvent(i); event->GetId() == cache_->GetOptions().m_fixEventId) {
                     event->SetDeleted(true);
                     deleted = true;
                 }
             ASSERT_TRUE(deleted) << cache_->GetOptions().m_fixEventId;
             ASSERT_TRUE(cache_->ObtainRecordLock(1, AXFourCC("wflw"), kRoadUser, kRoadSession, nullptr));
             EXPECT_EQ(cache_->SaveWorkflow(workflow, kRoadSession), kCacheSaveDone);
             // The deletion clears the reference in the options to -1, and this is the change that
             // must give the source-control record its new stamp.
             EXPECT_EQ(cache_->GetOptions().m_fixEventId, -1);
         }},
        {"the first group, a member deleted", {kGroupCode, 1},
         [&] {
             // A clone, so the editor's group keeps the state from before the deletion while the
             // cache's own group changes.
             auto copy = std::shared_ptr<CUserGroup>(
                 dynamic_cast<CUserGroup*>(cache_->GetUserGroups().FindById(1)->Clone()));
             return std::function<int32_t()>([this, copy] {
                 int32_t id = -1;
                 return cache_->SaveUserGroup(*copy, kSession, id);
             });
         },
         [&] { EXPECT_EQ(cache_->DeleteUser(carol, kRoadUser), kCacheSaveDone); }},
        {"a user, the group holding him deleted", {kUserCode, dan},
         [&] {
             auto copy = std::shared_ptr<CUser>(dynamic_cast<CUser*>(cache_->GetUsers().FindById(dan)->Clone()));
             return std::function<int32_t()>([this, copy] {
                 int32_t id = -1;
                 return cache_->SaveUser(*copy, kSession, id, false);
             });
         },
         [&] { EXPECT_EQ(cache_->DeleteUserGroup(testers, kRoadUser), kCacheSaveDone); }},
    };
    for (const RoadCase& c : cases) {
        SCOPED_TRACE(c.what);
        const auto [kind, id] = c.editor;
        ASSERT_TRUE(cache_->ObtainRecordLock(id, kind, kAdmin, kSession, nullptr));
        // The stamp is noted while the editor still holds the lock, so it belongs to the same
        // state as the copy read on the next line.
        const int32_t read = cache_->StampReadBy(id, kind, kSession);
        const std::function<int32_t()> save = c.read();
        // The lock goes (a restart), the road changes the record, the editor takes the lock again.
        cache_->ReleaseRecordLock(id, kind, kSession);
        {
            // Names the user on whose behalf the changes in this block are made. The stamp is
            // checked for this user below, and the block ends before the editor comes back.
            const CCacheSaverScope saver(kRoadUser);
            c.road();
        }
        ASSERT_TRUE(cache_->ObtainRecordLock(id, kind, kAdmin, kSession, nullptr));
        // Tells the cache that the session's copy dates from the earlier stamp, although the lock
        // is new. The save is then measured against the old stamp: holding the lock is not enough,
        // and it is refused as stale.
        cache_->NoteStampRead(id, kind, kSession, read);
        EXPECT_NE(cache_->GetChangeStamp(kind, id).stamp, read);
        EXPECT_EQ(cache_->GetChangeStamp(kind, id).userId, kRoadUser);
        EXPECT_EQ(save(), kCacheSaveStale);
        // Released by hand after the refused save, so that the next case starts with no lock left
        // over from this one.
        cache_->ReleaseRecordLock(id, kind, kSession);
    }
}

// Takes one custom field through its whole life: created with a value, given a second value, held
// by a defect, one value replaced, and at last deleted. Each step depends on the one before.
TEST_F(ConfigRecordsTest, FieldDefinitionsNeedTheirLockAndAlwaysAnnounceTheAttempt) {
    CAXFieldDefinitionListEditObj fields;
    ASSERT_TRUE(cache_->BuildFieldDefinitionEditObjList(kRecordKindDefect, fields));
    sent_.Take();
    EXPECT_EQ(cache_->SaveFieldDefinitionList(kRecordKindDefect, fields, 1, kSession, AXFourCC("fdef"), -1),
              kCacheSaveLockNotHeld);
    // The notice goes out even though the save was refused for want of the lock, so a notice under
    // this code does not prove that anything changed.
    EXPECT_TRUE(WasSent(sent_.Take(), -1, AXFourCC("fdef"), kChangeChanged));

    // A new custom pop-up field with a value, then a defect that holds it.
    ASSERT_TRUE(Lock(AXFourCC("fdef")));
    const int16_t number = cache_->GetFieldDefinitions().NextCustomFieldNumber(0);
    CAXFieldDefinitionEditObj* added = fields.AddField(
        kRecordKindDefect, 0, number, CAXString("Z_AREA"), 0, CAXString("Area"), CAXString("Area"), CAXString(""),
        kFieldTypePopup, 0, 1, 0, 1, -4, 0, cache_->GetFieldDefinitions().CountAllCustomFields() + 1, 1);
    added->CreateValueList()->AddNewValue(CAXString("North"), 1, -1);
    // The last argument is the number of custom fields on the main window. Passing 3 puts 3 into
    // the options, which is why the options are announced along with the definitions.
    ASSERT_EQ(cache_->SaveFieldDefinitionList(kRecordKindDefect, fields, 1, kSession, AXFourCC("fdef"), 3), 0);
    std::vector<Sent> sent = sent_.Take();
    EXPECT_TRUE(WasSent(sent, -1, AXFourCC("fldr"), kChangeChanged)) << "a custom field came";
    EXPECT_TRUE(WasSent(sent, -1, AXFourCC("dbop"), kChangeChanged)) << "the main window count changed";
    EXPECT_EQ(cache_->GetOptions().m_customFieldsOnMain, 3);
    CAXFieldDefinition* area = cache_->GetFieldDefinitions().FindByName(kRecordKindDefect, CAXString("Area"));
    ASSERT_NE(area, nullptr);
    ASSERT_EQ(area->m_valueList->GetCount(), 1);
    int32_t south = -1;
    EXPECT_EQ(cache_->AddCustomFieldItem(CAXString("South"), area->m_FieldID, kSession, south),
              kCacheSaveLockNotHeld)
        << "the save ended the edit";
    // The successful save gave up the lock, so adding a single value needs it again.
    // AddCustomFieldItem does not end the edit in a way the test relies on, and the lock is
    // released explicitly afterwards.
    ASSERT_TRUE(Lock(AXFourCC("fdef")));
    ASSERT_EQ(cache_->AddCustomFieldItem(CAXString("South"), area->m_FieldID, kSession, south), 0);
    cache_->ReleaseRecordLock(1, AXFourCC("fdef"), kSession);
    // Looked up again because the definition has been changed since the last lookup. "North" was
    // added first and is therefore value 1.
    area = cache_->GetFieldDefinitions().FindByName(kRecordKindDefect, CAXString("Area"));
    ASSERT_EQ(area->m_valueList->GetCount(), 2);
    const int32_t north = area->m_valueList->GetName(1)->m_recordId;
    const int32_t areaId = area->m_recordId;

    CDefect defect;
    defect.m_addLocation = 1;
    CAXString value;
    // A pop-up value is stored in the defect as the decimal text of the item's record id, not as
    // its name. It is filed under the field's m_recordId, whereas AddCustomFieldItem above wanted
    // the field's m_FieldID.
    value.AppendUInt(static_cast<uint32_t>(north));
    defect.m_customValues.AddValue(new CCustomValue(areaId, value));
    const int32_t defectId = cache_->GetDatabase().SaveDefectRecord(&defect, true);
    ASSERT_TRUE(Open());

    // Deleting "North" with "South" as its replacement moves the defect.
    CAXFieldDefinitionListEditObj custom;
    ASSERT_TRUE(cache_->BuildCustomFieldEditObjList(custom));
    CAXFieldDefinition* editedArea = custom.FindByName(kRecordKindDefect, CAXString("Area"));
    ASSERT_NE(editedArea, nullptr);
    auto* northItem = dynamic_cast<CFieldItemNameEditObj*>(editedArea->m_valueList->FindById(north));
    ASSERT_NE(northItem, nullptr);
    // The defect stored above is what makes the value count as in use, and it counts only because
    // the project was opened again after the defect was written.
    EXPECT_EQ(northItem->m_inUse, 1);
    northItem->SetDeleted(true);
    northItem->m_value = south;
    ASSERT_TRUE(Lock(AXFourCC("cudf")));
    ASSERT_EQ(cache_->SaveFieldDefinitionList(kRecordKindDefect, custom, 1, kSession, AXFourCC("cudf"), -1), 0);
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass == 0 ? "cache" : "files");
        // Asks for the text first, so that a value missing altogether is reported as such and not
        // as a wrong number by the next check.
        ASSERT_NE(DefectAt(defectId)->m_customValues.GetValueText(areaId), nullptr);
        EXPECT_EQ(DefectAt(defectId)->m_customValues.GetValueLong(areaId), south);
        ASSERT_TRUE(Open());
    }

    // Deleting the field takes its values out of the defects.
    ASSERT_TRUE(cache_->BuildCustomFieldEditObjList(custom));
    custom.FindByName(kRecordKindDefect, CAXString("Area"))->SetDeleted(true);
    ASSERT_TRUE(Lock(AXFourCC("cudf")));
    sent_.Take();
    ASSERT_EQ(cache_->SaveFieldDefinitionList(kRecordKindDefect, custom, 1, kSession, AXFourCC("cudf"), -1), 0);
    sent = sent_.Take();
    EXPECT_TRUE(WasSent(sent, defectId, kRecordKindDefect, kChangeChanged));
    EXPECT_TRUE(WasSent(sent, -1, AXFourCC("fldr"), kChangeChanged)) << "a custom field went";
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass == 0 ? "cache" : "files");
        EXPECT_EQ(cache_->GetFieldDefinitions().FindByName(kRecordKindDefect, CAXString("Area")), nullptr);
        // The defect itself stays; only its value for the field is gone, and GetValueText answers
        // null for a field without a value.
        EXPECT_EQ(DefectAt(defectId)->m_customValues.GetValueText(areaId), nullptr);
        ASSERT_TRUE(Open());
    }
}

// Two references kept outside the edited list are followed here: the short name of a defect field,
// which copies a label, and the closed template id in the options.
TEST_F(ConfigRecordsTest, ALabelRenamesItsDefectFieldAndADeletedTemplateLeavesTheOptions) {
    CFieldDisplayNameLookupList labels;
    cache_->GetLookup().BuildTermList(&labels);
    CFieldDisplayNameList names;
    names.Add(new CFieldDisplayName(26008, "Kind"));
    // Fails with the general code, since there is neither a list of names nor a lock at this
    // point. The save below supplies both.
    EXPECT_EQ(cache_->SaveFieldDisplayName(&labels, nullptr, kSession), kCacheSaveFailed);
    ASSERT_TRUE(Lock(AXFourCC("fldn")));
    sent_.Take();
    ASSERT_EQ(cache_->SaveFieldDisplayName(&labels, &names, kSession), 0);
    std::vector<Sent> sent = sent_.Take();
    // Changing a label also changes the short name in a field definition, so the definitions are
    // announced together with the labels.
    EXPECT_TRUE(WasSent(sent, -1, AXFourCC("fdef"), kChangeChanged));
    EXPECT_TRUE(WasSent(sent, -1, AXFourCC("fldn"), kChangeChanged));

    const int32_t closedTemplate = cache_->GetOptions().m_closedTemplateId;
    // Makes sure that the options point at a template that exists; otherwise the -1 expected below
    // would not show that the deletion had cleared it.
    ASSERT_NE(cache_->GetEmailTemplates().FindById(closedTemplate), nullptr);
    CEmailTemplateList templates;
    CopyThroughBuffer(cache_->GetEmailTemplates(), templates);
    // One save carries both a deletion and an addition, so the list must drop the marked template
    // and take in the new one together.
    templates.FindById(closedTemplate)->SetDeleted(true);
    auto* added = new CEmailTemplate();
    added->m_name = "Fresh";
    templates.AddItem(added);
    ASSERT_TRUE(Lock(AXFourCC("etmp")));
    ASSERT_EQ(cache_->SaveEmailTemplates(templates, kSession), 0);
    EXPECT_TRUE(WasSent(sent_.Take(), -1, AXFourCC("etmp"), kChangeChanged));

    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass == 0 ? "cache" : "files");
        EXPECT_STREQ(DefectField(4)->m_ShortName.GetCString(), "Kind");
        ASSERT_NE(cache_->GetFieldDisplayNames().FindText(26008), nullptr);
        EXPECT_STREQ(cache_->GetFieldDisplayNames().FindText(26008)->GetCString(), "Kind");
        EXPECT_EQ(cache_->GetEmailTemplates().FindById(closedTemplate), nullptr);
        EXPECT_EQ(cache_->GetOptions().m_closedTemplateId, -1);
        bool fresh = false;
        // The new template is searched for by name because the save does not report the id it was
        // given. The list counts from 1.
        for (int32_t i = 1; i <= cache_->GetEmailTemplates().GetCount(); ++i)
            fresh = fresh ||
                    std::string(cache_->GetEmailTemplates().GetTemplate(i)->m_name.GetCString()) == "Fresh";
        EXPECT_TRUE(fresh);
        ASSERT_TRUE(Open());
    }
}

// The lock for relationships covers a group of records: taking "fldr" also locks the priority pick
// list, and the save releases them together.
TEST_F(ConfigRecordsTest, RelationshipsAreSavedWholeUnderTheirGroupLock) {
    CRelationalFieldRecordList relationships;
    auto* relationship = new CRelationalFieldRecord();
    relationship->m_parentFieldId = 3;
    relationship->m_childFieldId = 24;
    relationship->EnsureRuleForParentValue(0);
    relationships.AddRecord(relationship);
    // Refused before the lock is taken, and the same list is then saved unchanged, so the refusal
    // must leave it intact.
    EXPECT_EQ(cache_->SaveFieldRelationships(relationships, kSession), kCacheSaveLockNotHeld);
    ASSERT_TRUE(Lock(AXFourCC("fldr")));
    EXPECT_FALSE(cache_->IsRecordUnlocked(1, kPriorities)) << "the group holds the pick lists too";
    sent_.Take();
    ASSERT_EQ(cache_->SaveFieldRelationships(relationships, kSession), 0);
    EXPECT_TRUE(WasSent(sent_.Take(), -1, AXFourCC("fldr"), kChangeChanged));
    EXPECT_TRUE(cache_->IsRecordUnlocked(1, kPriorities)) << "the whole group was released";
    ASSERT_TRUE(Open());
    // The relationship is looked up by its child field, 24, and must lead back to its parent
    // field, 3, after being read from the files.
    ASSERT_NE(cache_->GetFieldRelationships().FindByChildField(24), nullptr);
    EXPECT_EQ(cache_->GetFieldRelationships().GetParentField(24), 3);
}

TEST_F(ConfigRecordsTest, UnknownListsAreRefusedWithTheirTexts) {
    LogRecorder log;
    CFieldItemNameEditObjList out(AXFourCC("xxxx"), 0);
    EXPECT_FALSE(cache_->BuildFieldItemEditObjList(out, AXFourCC("xxxx"), false));
    EXPECT_EQ(log.Count("BuildFieldItemEditObjList() parameter was an invalid table ID."), 1);
    {
        // SaveSingleNewFieldItem is called directly here, so the test takes the cache's write lock
        // itself. The block drops that lock before AddFieldItem is called below.
        CNVDbCacheLock lock(cache_.get());
        ASSERT_TRUE(lock.ObtainWriteLock());
        EXPECT_FALSE(cache_->SaveSingleNewFieldItem(AXFourCC("xxxx")));
    }
    EXPECT_EQ(log.Count("SaveSingleNewFieldItem() parameter was an invalid table ID."), 1);
    int32_t id = 0;
    // The list is a known one this time and the empty name is what is wrong. The answer is the
    // general failure, although the record lock is not held either.
    EXPECT_EQ(cache_->AddFieldItem(CAXString(""), kPriorities, kSession, id), kCacheSaveFailed);
}

TEST_F(ConfigRecordsTest, ARefreshFindsStyleSheetsWhoseNamesHoldTheExtensionAnywhere) {
    std::filesystem::create_directories(folder_ + "StyleSheets/List");
    // The stream is a temporary, so the file is written and closed by the end of this statement,
    // before the refresh looks for it. The name has ".xslt" in the middle and ends in ".bak".
    std::ofstream(folder_ + "StyleSheets/List/plain.xslt.bak") << "<x/>";
    sent_.Take();
    ASSERT_TRUE(cache_->RefreshStyleSheets(folder_));
    EXPECT_NE(cache_->GetStyleSheets(3)->FindByName(CAXString("plain.xslt.bak")), nullptr);
    std::vector<Sent> sent = sent_.Take();
    // A refresh announces all four kinds of style sheet, although a file was added for only one of
    // them.
    for (int32_t kind : {AXFourCC("styd"), AXFourCC("styt"), AXFourCC("styb"), AXFourCC("styl")})
        EXPECT_TRUE(WasSent(sent, -1, kind, kChangeChanged));
}

}  // namespace
