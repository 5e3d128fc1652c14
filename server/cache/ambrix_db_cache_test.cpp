#include "server/cache/ambrix_db_cache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "foundation/values/ax_string_list.h"
#include "model/column_attributes.h"
#include "model/filter.h"
#include "model/record_kinds.h"
#include "server/db/project/project_fixture_test_helpers.h"
#include "testing/values.h"

namespace {

using ax::testing::Str;

// Records what the cache saves, then saves it.
class TestCache : public CAmbrixDbCache {
public:
    using CAmbrixDbCache::CAmbrixDbCache;
    // Sets the inherited flag without a load. GetUserNameById answers with an empty text until it
    // is set, so tests that read names call this first.
    void MarkInitialized() { m_initialized = true; }
    std::vector<int32_t> saved_;
    // While false, a save reports success and touches no database, which suits the fixture's
    // cache, since it opens none.
    bool saveToDatabase_ = false;

protected:
    // The id is noted before the save is tried, so saved_ also lists a user whose save then fails.
    bool SaveUserToDatabase(CUser& user) override {
        saved_.push_back(user.m_recordId);
        return !saveToDatabase_ || CAmbrixDbCache::SaveUserToDatabase(user);
    }
};

// Puts the ids of single and of listed notifications into one vector in order of arrival, so a
// test need not know which of the two calls the cache chose.
class SentNotifications : public CCacheSessionLink {
public:
    CacheSessionLookup FindSession(int32_t) override { return CacheSessionLookup::kFound; }
    void HandleChangeNotifications(int32_t, const CChangeNotificationList& list) override {
        // Change lists count from 1, so the last valid index is GetCount() itself.
        for (int32_t i = 1; i <= list.GetCount(); ++i) ids_.push_back(list.GetItem(i)->m_recordId);
    }
    void HandleChangeNotification(int32_t, const CChangeNotification& n) override {
        ids_.push_back(n.m_recordId);
    }
    std::vector<int32_t> ids_;
};

// GoogleTest builds a new fixture for each test, so every test starts with its own empty vector of
// saves and may reuse record ids.
class AmbrixDbCacheTest : public ::testing::Test {
protected:
    // The returned pointer is the very record in the cache's list. A test may go on changing it,
    // for example with SetDeleted(true), and the next lookup sees the change.
    CUser* User(int32_t id, const char* first, const char* last, const char* email = "",
                const char* login = "") {
        auto* user = new CUser();
        user->m_recordId = id;
        user->FirstName = first;
        user->LastName = last;
        user->LoginName = login;
        // An empty address is left out rather than stored as a blank one.
        if (*email != 0) user->SetPrimaryEmailAddress(email);
        // Appended, so that the list order is the order of the calls.
        cache_.GetUsers().AppendIfNotNull(user);
        return user;
    }
    CFilter* Filter(int32_t id, const char* name, int16_t access, int32_t owner = 0) {
        auto* filter = new CDefectFilter();
        filter->m_recordId = id;
        filter->m_name = name;
        filter->m_accessStatus = access;
        filter->m_owner = owner;
        cache_.GetFilters().AppendIfNotNull(filter);
        return filter;
    }
    // A null email reaches the cache as a null pointer, which asks for a match by name alone. The
    // id starts at -1, so a result of 0 was written by the cache and means that no user fits; the
    // call itself still returns true.
    int32_t FindUser(const char* first, const char* last, const char* email) {
        int32_t id = -1;
        const CAXString address(email);
        EXPECT_TRUE(
            cache_.AttemptToFindUserIdByNameOrEmail(first, last, email != nullptr ? &address : nullptr, id));
        return id;
    }
    // The flag comes before the owner's names here but after them in the cache's own call, so that
    // most tests can leave the names out.
    int32_t FindFilter(const char* name, bool flag, const char* first = "", const char* last = "") {
        int32_t id = -1;
        EXPECT_TRUE(cache_.FindFilterIdByName(name, first, last, flag, id));
        return id;
    }

    TestCache cache_;
};

TEST_F(AmbrixDbCacheTest, UsersAreFoundByNameThenByAddress) {
    User(1, "Ann", "Lee", "team@example.org");
    User(2, "Bob", "Lee", "team@example.org");
    User(3, "Cy", "Ray", "cy@example.org")->SetDeleted(true);
    User(4, "Dee", "Fox", "team@example.org");

    // Names match without regard to case.
    EXPECT_EQ(FindUser("ANN", "lee", nullptr), 1);
    EXPECT_EQ(FindUser("Cy", "Ray", "cy@example.org"), 0) << "deleted users are never found";
    // By address alone: the last user of the list with it.
    EXPECT_EQ(FindUser("Zed", "Zo", "TEAM@example.org"), 4);
    // Matching last names score higher; of two equals the one nearer the end wins.
    EXPECT_EQ(FindUser("Zed", "Lee", "team@example.org"), 2);
    // No user has this full name. Users 1, 2 and 4 share the address; user 1 fits by first name
    // and user 4 by last name, and 4 is the answer. It is also the nearest to the end, so this
    // case does not show how much a first name weighs.
    EXPECT_EQ(FindUser("Ann", "Fox", "team@example.org"), 4);
    EXPECT_EQ(FindUser("Zed", "Zo", "nobody@example.org"), 0);
}

// The third argument of Filter is the access status. The cases show its effect: 1 is found without
// an owner, 3 needs the owner's name, 4 and 5 are told apart by the flag, and 2 is not found with
// the flag off.
TEST_F(AmbrixDbCacheTest, FiltersAreFoundByNameAndSharing) {
    User(8, "Ann", "Lee");
    Filter(1, "Open bugs", 1);
    Filter(2, "Mine", 3, 8);
    Filter(3, "Web", 4);
    Filter(4, "Web", 5);
    Filter(5, "Odd", 2);
    Filter(6, "A name of more than thirty-two chars", 1);

    EXPECT_EQ(FindFilter("  open BUGS ", false), 1);
    EXPECT_EQ(FindFilter("Mine", false), 0);
    // Filter 2 belongs to user 8, so the lookup has to get from the names "ann" and "lee" to that
    // user's id before the filter fits.
    EXPECT_EQ(FindFilter("Mine", false, "ann", "lee"), 2);
    EXPECT_EQ(FindFilter("Web", false), 3);
    EXPECT_EQ(FindFilter("Web", true), 4);
    EXPECT_EQ(FindFilter("Odd", false), 0);
    EXPECT_EQ(FindFilter("", false), 0);
    // The stored and the wanted name agree in their first 35 characters and differ at the 36th,
    // "s" against "a". They still match, so text beyond the length limit does not count.
    EXPECT_EQ(FindFilter("A name of more than thirty-two characters", false), 6);
}

TEST_F(AmbrixDbCacheTest, GroupsConfigurationsAndDefectNumbers) {
    auto* group = new CUserGroup();
    group->m_recordId = 5;
    group->Name = "Testers";
    cache_.GetUserGroups().AppendIfNotNull(group);
    auto* config = new CSystem();
    config->m_recordId = 9;
    config->m_name = "Lab PC";
    cache_.GetTestConfigs().AppendIfNotNull(config);
    auto* defect = new CDefect();
    defect->m_recordId = 70;
    defect->m_number = 12;
    cache_.GetDefects().AppendIfNotNull(defect);

    int32_t id = -1;
    EXPECT_TRUE(cache_.FindUserGroupIdByName("testers", id));
    EXPECT_EQ(id, 5);
    EXPECT_TRUE(cache_.FindTestConfigIdByName(" LAB pc", id));
    EXPECT_EQ(id, 9);
    // Starts as true so that the false expected for number 0 must come from the call.
    bool exists = true;
    EXPECT_TRUE(cache_.DoesDefectNumberExist(0, exists));
    EXPECT_FALSE(exists);
    EXPECT_TRUE(cache_.DoesDefectNumberExist(12, exists));
    EXPECT_TRUE(exists);
    // A deleted defect stays in the list but no longer claims its number.
    defect->SetDeleted(true);
    EXPECT_TRUE(cache_.DoesDefectNumberExist(12, exists));
    EXPECT_FALSE(exists);

    EXPECT_EQ(cache_.GetRecordList(kRecordKindDefect), &cache_.GetDefects());
    EXPECT_EQ(cache_.GetRecordList(kRecordKindUser), nullptr);

    User(3, "Ann", "Lee")->idUsrGroup = 5;
    // Membership is derived from the users: user 3 names group 5 in idUsrGroup, and the rebuild
    // enters 3 in that group's member list. Positions count from 1, so the first member has index
    // 1.
    cache_.RebuildGroupMembership();
    EXPECT_EQ(group->GetMemberIds().IndexOfValue(3), 1);
    EXPECT_EQ(cache_.GetUserNameById(3), "") << "nothing before the cache is initialised";
    cache_.MarkInitialized();
    EXPECT_EQ(cache_.GetUserNameById(3), "Ann Lee");
}

// A thread that holds a read lock names a user for a log line while a writer
// waits for that very reader: it reads under the lock it holds, never
// queueing behind the writer that waits for it.
TEST_F(AmbrixDbCacheTest, AReaderNamesAUserWhileAWriterWaitsForIt) {
    User(3, "Ann", "Lee");
    cache_.MarkInitialized();
    CNVDbCacheLock read(&cache_);
    ASSERT_TRUE(read.ObtainReadLock());
    std::thread writer([this] {
        CNVDbCacheLock write(&cache_);
        EXPECT_TRUE(write.ObtainWriteLock()) << "the reader let its lock go in time";
    });
    while (cache_.m_fullIntentionsHeld.load() == 0) std::this_thread::yield();
    // The loop above makes sure that the writer has already announced itself. Without that wait
    // the name could be read before the writer arrives, and the test would pass without trying the
    // case it is for.
    EXPECT_EQ(cache_.GetUserNameById(3), "Ann Lee");
    // Must come before the join: the writer cannot get its lock while this one is held, and the
    // join waits for the writer.
    read.ReleaseAll();
    writer.join();
}

// Sessions that sort alike share one sorted copy of the defect list until a
// write to the cache ends it; another key gets an order of its own.
TEST_F(AmbrixDbCacheTest, ASharedDefectOrderLastsUntilTheNextWrite) {
    // The ids go in as 3, 1, 2 with numbers 30, 10, 20, so the list order is neither of the two
    // sorted orders expected below.
    for (int32_t id : {3, 1, 2}) {
        auto* defect = new CDefect();
        defect->m_recordId = id;
        defect->m_number = 10 * id;
        cache_.GetDefects().AppendIfNotNull(defect);
    }
    // Builds the callback that sets the sort fields on the list. The direction is captured by
    // value, so the callback stays valid after byNumber returns.
    auto byNumber = [](int16_t direction) {
        return [direction](CDefectList& all) {
            all.m_primaryField = 1;
            all.m_secondaryField = 1;
            all.m_primaryDirection = direction;
        };
    };
    auto sorts = [this] { return cache_.CountDefectOrderSorts(); };
    // Also checks that the order's records and its separate list of ids run in step.
    auto ids = [](const CAmbrixDbCache::DefectOrder& order) {
        std::vector<int32_t> out;
        for (const CDefect* defect : order.defects) out.push_back(defect->m_recordId);
        EXPECT_EQ(out, *order.ids);
        return out;
    };
    // The key decides whether two requests share an order, while the callback says how to sort.
    // Both must describe the same sort, which is why the calls below take the direction from the
    // key.
    CAmbrixDbCache::DefectOrderKey up;
    up.primaryField = 1;
    up.secondaryField = 1;
    up.primaryDirection = CListWindowAttribute::kAscending;
    CAmbrixDbCache::DefectOrderKey down = up;
    down.primaryDirection = CListWindowAttribute::kDescending;

    CNVDbCacheLock read(&cache_);
    ASSERT_TRUE(read.ObtainReadLock());
    auto first = cache_.GetSharedDefectOrder(up, byNumber(up.primaryDirection));
    auto again = cache_.GetSharedDefectOrder(up, byNumber(up.primaryDirection));
    EXPECT_EQ(first, again);
    EXPECT_EQ(sorts(), 1u);
    EXPECT_EQ(ids(*first), (std::vector<int32_t>{1, 2, 3}));
    auto other = cache_.GetSharedDefectOrder(down, byNumber(down.primaryDirection));
    EXPECT_EQ(ids(*other), (std::vector<int32_t>{3, 2, 1}));
    EXPECT_EQ(sorts(), 2u);
    // The write lock below is taken on this same thread, which would otherwise be waiting for its
    // own read lock.
    read.ReleaseAll();

    {
        CNVDbCacheLock write(&cache_);
        ASSERT_TRUE(write.ObtainWriteLock());
        // Changes the record directly, without any save, so taking the write lock is all that can
        // tell the cache its orders are stale. The numbers become 10, 99 and 30 for ids 1, 2 and
        // 3, which sorts them as 1, 3, 2.
        static_cast<CDefect*>(cache_.GetDefects().FindById(2))->m_number = 99;
    }
    ASSERT_TRUE(read.ObtainReadLock());
    auto after = cache_.GetSharedDefectOrder(up, byNumber(up.primaryDirection));
    EXPECT_EQ(sorts(), 3u) << "a write that is no record write sorts anew";
    EXPECT_EQ(ids(*after), (std::vector<int32_t>{1, 3, 2}));
    EXPECT_EQ(ids(*first), (std::vector<int32_t>{1, 2, 3})) << "a caller keeps the order it was given";
}

TEST_F(AmbrixDbCacheTest, CustomersAreFoundBySearchTexts) {
    User(1, "Ann", "Lee")->Company = "Acme";
    CUser* customer = User(2, "Annette", "Bell");
    customer->IsCustomer = 1;
    customer->Company = "Acme Labs";
    User(3, "Joanne", "Dee")->IsCustomer = 1;

    struct Case {
        const char* first;
        const char* company;
        bool users;
        bool customers;
        bool startsWith;
        std::vector<int32_t> found;
    };
    // User 1 is no customer; users 2 and 3 are. "ann" begins Ann and Annette but lies inside
    // Joanne, so user 3 appears only once startsWith is off. With a company given, both texts must
    // fit. With both kinds switched off the result is empty, yet the call succeeds.
    const Case cases[] = {
        {"ann", "", true, true, true, {1, 2}},
        {"ann", "", true, true, false, {1, 2, 3}},
        {"ann", "acme", false, true, false, {2}},
        {"", "", false, false, false, {}},
    };
    for (const Case& c : cases) {
        // A new list for each case, because the search refuses a list that already has entries.
        CUserList out;
        int32_t status = -1;
        EXPECT_TRUE(cache_.FindCustomersBySearchCriteria(out, c.first, "", c.company, c.users, c.customers,
                                                         status, c.startsWith));
        EXPECT_EQ(status, kFindStatusDone);
        std::vector<int32_t> ids;
        for (int32_t i = 1; i <= out.GetCount(); ++i) ids.push_back(out.GetUser(i)->m_recordId);
        // Sorted because the order of the results is not part of what is checked.
        std::sort(ids.begin(), ids.end());
        EXPECT_EQ(ids, c.found) << c.first << "/" << c.company;
    }
    CUserList notEmpty;
    notEmpty.Add(new CUser());
    int32_t status = 0;
    EXPECT_FALSE(cache_.FindCustomersBySearchCriteria(notEmpty, "", "", "", true, true, status, false));
    EXPECT_EQ(status, kFindStatusListNotEmpty);
}

TEST_F(AmbrixDbCacheTest, RefreshedGlobalUsersLinkAndUnlink) {
    SentNotifications sent;
    SetCacheSessionLink(&sent);
    // Matches the global user below by login name, "ann" against "ANN", although it is not yet
    // marked as global.
    CUser* linked = User(1, "old", "name", "", "ann");
    CUser* orphan = User(2, "Bo", "Ray", "", "bo");
    // Marked global, but no global user has the login "bo", so the refresh has to turn it back
    // into a local user.
    orphan->IsGlobal = 1;
    orphan->GetEmails().DeleteAll();
    auto* deadMail = new CEmail();
    deadMail->Address = "dead@example.org";
    deadMail->SetDeleted(true);
    orphan->GetEmails().Append(deadMail);
    auto* liveMail = new CEmail();
    liveMail->Address = "bo@example.org";
    liveMail->TypeID = 2;
    orphan->GetEmails().Append(liveMail);
    // A blank number in front shows the closing up: after the unlink 555-1 moves from index 1 to
    // 0, and 555-2 moves from 2 to 1 and takes its type 5 along.
    orphan->SetPhoneNumber(0, "");
    orphan->SetPhoneNumber(1, "555-1");
    orphan->SetPhoneNumber(2, "555-2");
    orphan->SetPhoneType(2, 5);
    // Neither global nor matched by login, so it must show up in neither the saves nor the
    // notifications.
    User(3, "Local", "Only");

    auto* globals = new CNVUserList();
    auto* global = new CNVUser();
    // Differs from the local id 1, so copying the whole global record over the local one would be
    // noticed.
    global->m_recordId = 500;
    global->FirstName = "Ann";
    global->LastName = "Lee";
    global->LoginName = "ANN";
    global->SetPrimaryEmailAddress("ann@example.org");
    globals->Add(global);
    ASSERT_TRUE(cache_.UpdateGlobalUserList(globals));
    SetCacheSessionLink(nullptr);

    EXPECT_EQ(linked->m_recordId, 1) << "the local record keeps its id";
    EXPECT_EQ(Str(linked->FirstName), "Ann");
    EXPECT_EQ(linked->IsGlobal, 1);
    CAXString text;
    linked->GetPrimaryEmailAddress(text);
    EXPECT_EQ(Str(text), "ann@example.org");

    EXPECT_EQ(orphan->IsGlobal, 0);
    EXPECT_FALSE(orphan->CanBeSentEmail(false));
    ASSERT_EQ(orphan->GetEmails().GetCount(), 1);
    orphan->GetPrimaryEmailAddress(text);
    EXPECT_EQ(Str(text), "bo@example.org");
    EXPECT_EQ(orphan->GetPrimaryEmailType(), 2);
    ASSERT_EQ(orphan->GetPhoneNumbers().GetCount(), 2);
    orphan->GetPhoneNumber(0, text);
    EXPECT_EQ(Str(text), "555-1");
    orphan->GetPhoneNumber(1, text);
    EXPECT_EQ(Str(text), "555-2");
    EXPECT_EQ(orphan->GetPhoneType(1), 5);

    // Only the unlinked user is written to the project. The linked one is refreshed in memory, yet
    // both are announced to the sessions.
    EXPECT_EQ(cache_.saved_, std::vector<int32_t>({2}));
    EXPECT_EQ(sent.ids_, std::vector<int32_t>({1, 2}));
    EXPECT_EQ(cache_.GetGlobalUsers()->GetCount(), 1);
}

TEST_F(AmbrixDbCacheTest, GlobalUsersTakenOverAtLoadLinkTheirPairs) {
    CUser* user = User(4, "x", "y");
    auto* globals = new CNVUserList();
    auto* global = new CNVUser();
    global->FirstName = "Ann";
    global->LoginName = "ann";
    globals->Add(global);
    // Ids and logins are paired by position: 4 with "ANN" and 99 with "ann". User 4 has no login
    // of its own, so the pair is what links it; no user has id 99, and that pair must do no harm.
    CAdvDynamicArray ids;
    ids.AppendValue(4);
    ids.AppendValue(99);
    CAXStringList logins;
    logins.AddText("ANN");
    logins.AddText("ann");
    cache_.TakeOverGlobalUsers(globals, ids, logins);
    EXPECT_EQ(Str(user->FirstName), "Ann");
    EXPECT_EQ(user->m_recordId, 4);
}

// A project on disk: a user whose global user is gone is stored unlinked.
class AmbrixDbCacheOnDiskTest : public ax::server::db::testing::ProjectDatabaseTest {};

TEST_F(AmbrixDbCacheOnDiskTest, AnUnlinkedUserIsSavedToTheProject) {
    TestCache cache;
    cache.saveToDatabase_ = true;
    // This is the cache's own database, opened on the fixture's folder; db_ further down is a
    // separate object on the same project.
    CAmbrixDatabase& db = cache.GetDatabase();
    int32_t status = 1;
    bool repair = false;
    ASSERT_TRUE(db.Initialize(folder_.c_str(), &status, true) && db.OpenDatabaseTables(&repair));
    std::unique_ptr<CUser> fresh = NewUser("Bo", "bo");
    fresh->IsGlobal = 1;
    fresh->SetPrimaryEmailAddress("bo@example.org");
    fresh->idUsrGroup = 1;
    ASSERT_NE(db.SaveUserRecord(fresh.get(), false), -1);
    // Reads the user back into the cache's list, so the refresh works on a stored record with the
    // id the database gave it.
    ASSERT_TRUE(db.ReadAllUsersIntoUserList(&cache.GetUsers(), nullptr));

    // With an empty global list no login can match, so the user is unlinked and saved.
    ASSERT_TRUE(cache.UpdateGlobalUserList(new CNVUserList()));
    // Closed before the fixture opens the project again, so what is checked below comes from the
    // stored tables and not from the cache.
    db.CloseDatabaseTables();
    db.UnitializeDatabaseTables();

    ASSERT_TRUE(Open());
    CUserList users;
    ASSERT_TRUE(db_->ReadAllUsersIntoUserList(&users, nullptr));
    CUser* stored = users.FindByLoginName("bo");
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->IsGlobal, 0);
    CAXString address;
    stored->GetPrimaryEmailAddress(address);
    EXPECT_EQ(Str(address), "bo@example.org");
}

}  // namespace
