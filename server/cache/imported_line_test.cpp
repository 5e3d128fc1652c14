// A text-import line stored through the cache as one change: its new list
// value, its new person and its defect reach the files together or not at
// all, across a failing disk and a kill between the parts.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "model/field_item_name.h"
#include "model/record_kinds.h"
#include "server/cache/cache_save_fixture_test_helpers.h"
#include "testing/crash_child.h"
#include "testing/file_size_limit.h"

namespace {

using namespace ax::server::cache::testing;

constexpr int32_t kProductList = AXFourCC("prod");
constexpr int32_t kNewProduct = kFirstProvisionalImportId;
constexpr int32_t kNewPerson = kFirstProvisionalImportId - 1;

class ImportedLineTest : public CacheSaveTest {
protected:
    // A line naming a product and a finder that the project lacks.
    CImportedDefectLine Line(CAmbrixDbCache& cache, const char* summary) {
        CImportedDefectLine line;
        line.values.push_back({kProductList, 0, CAXString("Line Product"), kNewProduct});
        auto person = std::make_unique<CUser>();
        person->FirstName = "Line";
        person->LastName = "Person";
        line.people.push_back({std::move(person), kNewPerson});
        line.defect = NewDefectOf(cache, summary);
        line.defect->m_addLocation = 5;
        line.defect->SetProduct(kNewProduct);
        line.defect->GetReportedByAt(1)->m_foundBy = kNewPerson;
        return line;
    }
    std::unique_ptr<CDefect> NewDefectOf(CAmbrixDbCache& cache, const char* summary) {
        auto* saved = cache_;
        cache_ = &cache;
        std::unique_ptr<CDefect> defect = NewDefect(summary);
        cache_ = saved;
        return defect;
    }
    // What of the line the project holds now: product value, person, defect.
    std::string Holds() {
        std::string held;
        CFieldItemNameList* products = nullptr;
        cache_->GetFieldItemList(products, kProductList);
        for (int32_t i = 1; products != nullptr && i <= products->GetCount(); ++i)
            if (Str(products->GetName(i)->m_Descriptor) == "Line Product") held += "value ";
        for (int32_t i = 1; i <= cache_->GetUsers().GetCount(); ++i)
            if (Str(cache_->GetUsers().GetUser(i)->LastName) == "Person") held += "person ";
        for (int32_t i = 1; i <= cache_->GetDefects().GetCount(); ++i)
            if (Str(cache_->GetDefects().GetDefect(i)->m_summary).rfind("Line", 0) == 0) held += "defect";
        return held;
    }
};

TEST_F(ImportedLineTest, ALineIsStoredWholeOrNotAtAllOnAFullDiskAndAcrossAKill) {
    OpenServer();
    // The disk takes nothing more: the line is refused as not stored and
    // leaves nothing behind, in the cache or the files.
    {
        ASSERT_TRUE(cache_->ObtainRecordLock(1, kProductList, kAdmin, kSession, nullptr));
        CImportedDefectLine line = Line(*cache_, "Line on a full disk");
        int32_t id = -1;
        int32_t result = 0;
        {
            ax::testing::FileSizeLimit full(1);
            result = cache_->SaveImportedDefectLine(line, kAdmin, kSession, id);
        }
        EXPECT_TRUE(result == kCacheSaveDiskFull || result == kCacheSaveNotStored) << result;
        EXPECT_EQ(Holds(), "");
        cache_->ReleaseRecordLock(1, kProductList, kSession);
    }
    OpenServer();
    EXPECT_EQ(Holds(), "") << "in the files";
    CloseServer();

    // Killed between the parts (the value and the person written, the defect
    // not yet): after the repair none of them is there.
    const char stopped = ax::testing::RunKilledWhereStopped([&](const std::function<void(char)>& stop) {
        CAmbrixServerDB server(nullptr, MakeAmbrixCacheFactory(true, data_));
        if (!server.Initialize(CAXString(data_.c_str()), true)) return;
        server.InitializeNVDatabaseList();
        auto* handle = dynamic_cast<CAmbrixProjectCacheHandle*>(server.UseDbCache(kProjectId).get());
        if (handle == nullptr) return;
        CAmbrixDbCache& cache = handle->GetCache();
        if (!cache.ObtainRecordLock(1, kProductList, kAdmin, kSession, nullptr)) return;
        CImportedDefectLine line = Line(cache, "Line killed");
        cache.m_onImportedAdditionsWritten = [&] { stop('k'); };
        int32_t id = -1;
        cache.SaveImportedDefectLine(line, kAdmin, kSession, id);
    });
    ASSERT_EQ(stopped, 'k');
    OpenServer();
    EXPECT_EQ(Holds(), "") << "after the kill";

    // With room, the line is stored whole.
    ASSERT_TRUE(cache_->ObtainRecordLock(1, kProductList, kAdmin, kSession, nullptr));
    CImportedDefectLine line = Line(*cache_, "Line stored");
    int32_t id = -1;
    ASSERT_EQ(cache_->SaveImportedDefectLine(line, kAdmin, kSession, id), kCacheSaveDone);
    EXPECT_EQ(Holds(), "value person defect");
    ASSERT_NE(Cached(id), nullptr);
    EXPECT_NE(Cached(id)->m_number, 0);
    OpenServer();
    EXPECT_EQ(Holds(), "value person defect") << "in the files";
}

}  // namespace
