// The client's record cache: shared user and customer records, list data,
// lock entries and the notices that make cached copies stale.
#include "client/shell/document/ax_cache.h"

#include <gtest/gtest.h>

#include "model/change_notification.h"
#include "model/defect.h"
#include "model/record_kinds.h"
#include "model/record_list.h"
#include "model/user.h"

namespace {


CDefect* NewDefect(int32_t id) {
    auto* defect = new CDefect();
    defect->m_recordId = id;
    return defect;
}

CRecordLock* NewLock(int32_t id, int32_t kind, int32_t session) {
    auto* lock = new CRecordLock();
    lock->m_recordId = id;
    lock->m_recordKind = kind;
    lock->m_session = session;
    return lock;
}

// Builds a list with one column and one row per id, whose single cell holds id * 10, so id 3 gives
// a cell of 30. The caller owns the result until SetListData accepts it; when SetListData refuses,
// the caller still has to delete it.
CAXRecordListData* ListData(int32_t kind, std::initializer_list<int32_t> ids) {
    auto* list = new CAXRecordList();
    list->m_listKind = kind;
    list->AddColumn(1, 1);
    for (int32_t id : ids) {
        auto* cells = new LList(sizeof(AXRecordListCell), 1);
        AXRecordListCell value = id * 10;
        cells->AppendItem(&value);
        list->AddRow(id, 0, cells, true, 0, 0);
    }
    auto* data = new CAXRecordListData(nullptr, nullptr, nullptr, 0, 0, 0, 0);
    data->m_list = list;
    return data;
}

// The customer goes in under one kind and is read and removed under the other, which shows that
// both kinds reach the same stored record: after the removal as a user, the customer lookup finds
// nothing either.
TEST(AXCacheTest, CustomersAndUsersShareOneRecordList) {
    CAXCache cache;
    auto* customer = new CUser();
    customer->m_recordId = 12;
    ASSERT_GT(cache.AddRecord(kRecordKindCustomer, customer), 0);
    EXPECT_EQ(cache.GetRecord(kRecordKindUser, 12), customer);
    cache.RemoveRecord(kRecordKindUser, 12);
    EXPECT_EQ(cache.GetRecord(kRecordKindCustomer, 12), nullptr);
}

TEST(AXCacheTest, KindsWithoutAListTakeNothing) {
    CAXCache cache;
    // The cache takes ownership of the defect even when it refuses it, so the test keeps no
    // pointer to delete. Refused list data, below, is treated the other way round.
    EXPECT_EQ(cache.AddRecord(AXFourCC("dbop"), NewDefect(1)), 0) << "the record is deleted, not kept";
    EXPECT_EQ(cache.GetRecord(AXFourCC("dbop"), 1), nullptr);
    CAXRecordListData* data = ListData(AXFourCC("xprt"), {1});
    EXPECT_FALSE(cache.SetListData(AXFourCC("xprt"), data));
    EXPECT_EQ(cache.GetListData(AXFourCC("xprt")), nullptr);
    delete data;
    // Templates have records but no list data.
    EXPECT_GT(cache.AddRecord(AXFourCC("xprt"), NewDefect(3)), 0);
}

TEST(AXCacheTest, ListDataIsReplacedOrMerged) {
    CAXCache cache;
    ASSERT_TRUE(cache.SetListData(kRecordKindUser, ListData(kRecordKindUser, {1, 2})));
    ASSERT_TRUE(cache.SetListData(kRecordKindCustomer, ListData(kRecordKindCustomer, {9})));
    // A merge leaves its source with the caller, unlike SetListData, so the test holds it in a
    // unique_ptr and can pass the same data to a second merge below.
    std::unique_ptr<CAXRecordListData> more(ListData(kRecordKindUser, {3}));
    cache.MergeListData(kRecordKindUser, more.get());
    ASSERT_EQ(cache.GetListData(kRecordKindUser)->m_list->GetRowCount(), 3);
    // Rows count from 1. The two rows with ids 1 and 2 come first, so the merged record with id 3
    // is row 3.
    EXPECT_EQ(cache.GetListData(kRecordKindUser)->m_list->GetRowRecordId(3), 3);
    EXPECT_EQ(cache.GetListData(kRecordKindCustomer)->m_list->GetRowCount(), 1) << "customers keep their own list data";
    cache.MergeListData(kRecordKindDefect, more.get());
    EXPECT_EQ(cache.GetListData(kRecordKindDefect), nullptr) << "no cached data: nothing to merge into";
}

TEST(AXCacheTest, NoticesDropStaleCopiesAndTheirLocksButNotNewRecords) {
    CAXCache cache;
    cache.AddRecord(kRecordKindDefect, NewDefect(5));
    cache.AddRecord(kRecordKindDefect, NewDefect(6));
    // Two sessions lock the same record, and the order matters: the notice about record 6 removes
    // the first entry, of session 77, and leaves that of session 88.
    cache.GetLocks().AppendIfNotNull(NewLock(6, kRecordKindDefect, 77));
    cache.GetLocks().AppendIfNotNull(NewLock(6, kRecordKindDefect, 88));
    auto* customer = new CUser();
    customer->m_recordId = 30;
    cache.AddRecord(kRecordKindCustomer, customer);
    // The lock is filed under the user kind while the record and the notice use the customer kind,
    // so the lock goes only if the cache treats the two kinds as one for locks too.
    cache.GetLocks().AppendIfNotNull(NewLock(30, kRecordKindUser, 77));

    CChangeNotificationList notices;
    notices.Add(5, kRecordKindDefect, 1);
    notices.Add(6, kRecordKindDefect, 2);
    notices.Add(30, kRecordKindCustomer, 3);
    // No cached record has this id, yet the notice counts in the result: four notices give 4.
    notices.Add(-1, AXFourCC("comp"), 2);
    EXPECT_EQ(cache.ApplyChangeNotifications(&notices), 4);
    EXPECT_NE(cache.GetRecord(kRecordKindDefect, 5), nullptr) << "a new record changes nothing cached";
    EXPECT_EQ(cache.GetRecord(kRecordKindDefect, 6), nullptr);
    // The first lock's holder goes; another session's lock of it stays.
    ASSERT_NE(cache.FindRecordLock(kRecordKindDefect, 6), nullptr);
    EXPECT_EQ(cache.FindRecordLock(kRecordKindDefect, 6)->m_session, 88);
    EXPECT_EQ(cache.GetRecord(kRecordKindUser, 30), nullptr);
    EXPECT_EQ(cache.FindRecordLock(kRecordKindCustomer, 30), nullptr);
    CChangeNotificationList none;
    EXPECT_EQ(cache.ApplyChangeNotifications(&none), 0);
}

}  // namespace
