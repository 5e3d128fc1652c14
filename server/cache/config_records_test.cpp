#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "model/email_template.h"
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
    bool Lock(int32_t code) { return cache_->ObtainRecordLock(1, code, kAdmin, kSession, nullptr); }
    CFieldItemNameList& PickList(int32_t code) {
        CFieldItemNameList* list = nullptr;
        cache_->GetFieldItemList(list, code);
        return *list;
    }
    // An edit copy of a pick list, as the value-list editor starts with it.
    std::unique_ptr<CFieldItemNameEditObjList> EditCopy(int32_t code) {
        auto edit = std::make_unique<CFieldItemNameEditObjList>(code, 0);
        EXPECT_TRUE(cache_->BuildFieldItemEditObjList(*edit, code, true));
        return edit;
    }
    CFieldItemNameEditObj* ItemOf(CFieldItemNameEditObjList& list, int32_t id) {
        return dynamic_cast<CFieldItemNameEditObj*>(list.FindById(id));
    }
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
        auto* found = new CReportedByRecord();
        found->m_versionFound = version;
        defect.AddReportedBy(found, true);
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
    CDefect* DefectAt(int32_t id) { return dynamic_cast<CDefect*>(cache_->GetDefects().FindById(id)); }
    CAXFieldDefinition* DefectField(int32_t field) {
        return cache_->GetFieldDefinitions().Find(kRecordKindDefect, 0, static_cast<int16_t>(field));
    }

    NotificationRecorder sent_;
};

TEST_F(ConfigRecordsTest, ADeletedPriorityMovesDefectsTasksAndTheDefaultToItsReplacement) {
    ASSERT_GE(PickList(kPriorities).GetCount(), 2);
    const int32_t doomed = PickList(kPriorities).GetName(1)->m_recordId;
    const int32_t kept = PickList(kPriorities).GetName(2)->m_recordId;
    const int32_t moved = StoreDefect(doomed, "");
    const int32_t untouched = StoreDefect(kept, "");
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
    ItemOf(*edit, doomed)->SetDeleted(true);
    ItemOf(*edit, doomed)->m_value = kept;
    EXPECT_EQ(cache_->SaveFieldItemList(*edit, kSession), kCacheSaveLockNotHeld);
    ASSERT_TRUE(Lock(kPriorities));
    ASSERT_EQ(cache_->SaveFieldItemList(*edit, kSession), 0);
    std::vector<Sent> sent = sent_.Take();
    EXPECT_TRUE(WasSent(sent, -1, kPriorities, kChangeChanged));
    EXPECT_TRUE(WasSent(sent, moved, kRecordKindDefect, kChangeChanged));
    EXPECT_FALSE(WasSent(sent, untouched, kRecordKindDefect, kChangeChanged));
    EXPECT_TRUE(WasSent(sent, task, AXFourCC("task"), kChangeChanged));
    EXPECT_TRUE(WasSent(sent, 5, AXFourCC("fldd"), kChangeChanged));
    EXPECT_TRUE(cache_->IsRecordUnlocked(1, kPriorities));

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
    EXPECT_EQ(DefectAt(moved)->m_priority, 0);
    EXPECT_EQ(DefectAt(untouched)->m_priority, 0);
    ASSERT_TRUE(Open());
    EXPECT_EQ(DefectAt(untouched)->m_priority, 0);
}

TEST_F(ConfigRecordsTest, VersionsRenameInEveryRecordAndADeletionMayKeepTheTexts) {
    const int32_t first = AddItem(kVersions, "1.0");
    const int32_t second = AddItem(kVersions, "2.0");
    EXPECT_EQ(dynamic_cast<CFieldItemName*>(PickList(kVersions).FindById(second))->m_FieldOrder,
              dynamic_cast<CFieldItemName*>(PickList(kVersions).FindById(first))->m_FieldOrder + 1)
        << "a new value goes to the end";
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
        EXPECT_STREQ(renamed->m_versionFound.GetCString(), "1.0.1");
        EXPECT_STREQ(renamed->GetEventAt(1)->m_releaseText.GetCString(), "1.0.1");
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
    EXPECT_EQ(DefectField(25)->m_Required, wasRequired);
    ASSERT_TRUE(Open());
    EXPECT_EQ(DefectField(25)->m_Required, wasRequired);
}

TEST_F(ConfigRecordsTest, FieldDefinitionsNeedTheirLockAndAlwaysAnnounceTheAttempt) {
    CAXFieldDefinitionListEditObj fields;
    ASSERT_TRUE(cache_->BuildFieldDefinitionEditObjList(kRecordKindDefect, fields));
    sent_.Take();
    EXPECT_EQ(cache_->SaveFieldDefinitionList(kRecordKindDefect, fields, 1, kSession, AXFourCC("fdef"), -1),
              kCacheSaveLockNotHeld);
    EXPECT_TRUE(WasSent(sent_.Take(), -1, AXFourCC("fdef"), kChangeChanged));

    // A new custom pop-up field with a value, then a defect that holds it.
    ASSERT_TRUE(Lock(AXFourCC("fdef")));
    const int16_t number = cache_->GetFieldDefinitions().NextCustomFieldNumber(0);
    CAXFieldDefinitionEditObj* added = fields.AddField(
        kRecordKindDefect, 0, number, CAXString("Z_AREA"), 0, CAXString("Area"), CAXString("Area"), CAXString(""),
        kFieldTypePopup, 0, 1, 0, 1, -4, 0, cache_->GetFieldDefinitions().CountAllCustomFields() + 1, 1);
    added->CreateValueList()->AddNewValue(CAXString("North"), 1, -1);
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
    ASSERT_TRUE(Lock(AXFourCC("fdef")));
    ASSERT_EQ(cache_->AddCustomFieldItem(CAXString("South"), area->m_FieldID, kSession, south), 0);
    cache_->ReleaseRecordLock(1, AXFourCC("fdef"), kSession);
    area = cache_->GetFieldDefinitions().FindByName(kRecordKindDefect, CAXString("Area"));
    ASSERT_EQ(area->m_valueList->GetCount(), 2);
    const int32_t north = area->m_valueList->GetName(1)->m_recordId;
    const int32_t areaId = area->m_recordId;

    CDefect defect;
    defect.m_addLocation = 1;
    CAXString value;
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
    EXPECT_EQ(northItem->m_inUse, 1);
    northItem->SetDeleted(true);
    northItem->m_value = south;
    ASSERT_TRUE(Lock(AXFourCC("cudf")));
    ASSERT_EQ(cache_->SaveFieldDefinitionList(kRecordKindDefect, custom, 1, kSession, AXFourCC("cudf"), -1), 0);
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass == 0 ? "cache" : "files");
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
        EXPECT_EQ(DefectAt(defectId)->m_customValues.GetValueText(areaId), nullptr);
        ASSERT_TRUE(Open());
    }
}

TEST_F(ConfigRecordsTest, ALabelRenamesItsDefectFieldAndADeletedTemplateLeavesTheOptions) {
    CFieldDisplayNameLookupList labels;
    cache_->GetLookup().BuildTermList(&labels);
    CFieldDisplayNameList names;
    names.Add(new CFieldDisplayName(26008, "Kind"));
    EXPECT_EQ(cache_->SaveFieldDisplayName(&labels, nullptr, kSession), kCacheSaveFailed);
    ASSERT_TRUE(Lock(AXFourCC("fldn")));
    sent_.Take();
    ASSERT_EQ(cache_->SaveFieldDisplayName(&labels, &names, kSession), 0);
    std::vector<Sent> sent = sent_.Take();
    EXPECT_TRUE(WasSent(sent, -1, AXFourCC("fdef"), kChangeChanged));
    EXPECT_TRUE(WasSent(sent, -1, AXFourCC("fldn"), kChangeChanged));

    const int32_t closedTemplate = cache_->GetOptions().m_closedTemplateId;
    ASSERT_NE(cache_->GetEmailTemplates().FindById(closedTemplate), nullptr);
    CEmailTemplateList templates;
    CopyThroughBuffer(cache_->GetEmailTemplates(), templates);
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
        for (int32_t i = 1; i <= cache_->GetEmailTemplates().GetCount(); ++i)
            fresh = fresh ||
                    std::string(cache_->GetEmailTemplates().GetTemplate(i)->m_name.GetCString()) == "Fresh";
        EXPECT_TRUE(fresh);
        ASSERT_TRUE(Open());
    }
}

TEST_F(ConfigRecordsTest, RelationshipsAreSavedWholeUnderTheirGroupLock) {
    CRelationalFieldRecordList relationships;
    auto* relationship = new CRelationalFieldRecord();
    relationship->m_parentFieldId = 3;
    relationship->m_childFieldId = 24;
    relationship->EnsureRuleForParentValue(0);
    relationships.AddRecord(relationship);
    EXPECT_EQ(cache_->SaveFieldRelationships(relationships, kSession), kCacheSaveLockNotHeld);
    ASSERT_TRUE(Lock(AXFourCC("fldr")));
    EXPECT_FALSE(cache_->IsRecordUnlocked(1, kPriorities)) << "the group holds the pick lists too";
    sent_.Take();
    ASSERT_EQ(cache_->SaveFieldRelationships(relationships, kSession), 0);
    EXPECT_TRUE(WasSent(sent_.Take(), -1, AXFourCC("fldr"), kChangeChanged));
    EXPECT_TRUE(cache_->IsRecordUnlocked(1, kPriorities)) << "the whole group was released";
    ASSERT_TRUE(Open());
    ASSERT_NE(cache_->GetFieldRelationships().FindByChildField(24), nullptr);
    EXPECT_EQ(cache_->GetFieldRelationships().GetParentField(24), 3);
}

TEST_F(ConfigRecordsTest, UnknownListsAreRefusedWithTheirTexts) {
    LogRecorder log;
    CFieldItemNameEditObjList out(AXFourCC("xxxx"), 0);
    EXPECT_FALSE(cache_->BuildFieldItemEditObjList(out, AXFourCC("xxxx"), false));
    EXPECT_EQ(log.Count("BuildFieldItemEditObjList() parameter was an invalid table ID."), 1);
    {
        CNVDbCacheLock lock(cache_.get());
        ASSERT_TRUE(lock.ObtainWriteLock());
        EXPECT_FALSE(cache_->SaveSingleNewFieldItem(AXFourCC("xxxx")));
    }
    EXPECT_EQ(log.Count("SaveSingleNewFieldItem() parameter was an invalid table ID."), 1);
    int32_t id = 0;
    EXPECT_EQ(cache_->AddFieldItem(CAXString(""), kPriorities, kSession, id), kCacheSaveFailed);
}

TEST_F(ConfigRecordsTest, ARefreshFindsStyleSheetsWhoseNamesHoldTheExtensionAnywhere) {
    std::filesystem::create_directories(folder_ + "StyleSheets/List");
    std::ofstream(folder_ + "StyleSheets/List/plain.xslt.bak") << "<x/>";
    sent_.Take();
    ASSERT_TRUE(cache_->RefreshStyleSheets(folder_));
    EXPECT_NE(cache_->GetStyleSheets(3)->FindByName(CAXString("plain.xslt.bak")), nullptr);
    std::vector<Sent> sent = sent_.Take();
    for (int32_t kind : {AXFourCC("styd"), AXFourCC("styt"), AXFourCC("styb"), AXFourCC("styl")})
        EXPECT_TRUE(WasSent(sent, -1, kind, kChangeChanged));
}

}  // namespace
