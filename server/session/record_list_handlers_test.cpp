/*
 * Exercises the list request handlers against a real project database, cache and session manager,
 * and reads most answers back from their wire form, as a client would. A typical test saves
 * records through the project database, calls Reopen so that the cache loads them, sets workflow
 * state on the cached records with Assign, and then makes sessions and sends requests. That order
 * matters: Reopen replaces the cache and discards the sessions, so state set or references taken
 * before it are gone. Tests on shared rows compare a running build counter before and after,
 * because the counter outlives a single request.
 */
#include "server/session/record_list_handlers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "messages/ax_all_messages.h"
#include "messages/ax_defect_messages.h"
#include "messages/ax_record_list_messages.h"
#include "messages/ax_session_messages.h"
#include "foundation/values/ax_dropdown.h"
#include "model/change_notification.h"
#include "model/defect.h"
#include "model/defect_filter.h"
#include "model/display_settings.h"
#include "model/field_security.h"
#include "model/group.h"
#include "model/record_kinds.h"
#include "model/record_list.h"
#include "model/report.h"
#include "model/reported_by.h"
#include "model/task.h"
#include "model/test_config.h"
#include "model/user.h"
#include "server/cache/ambrix_db_cache.h"
#include "server/session/session_cache_test_fixture.h"
#include "server/session/session_lists.h"
#include "server/session/shared_list_rows.h"
#include "server/session/user_session.h"
#include "testing/message_wire.h"

namespace {

using Response = CAXRequestGetRecordListResp;

// A group object to load a session's rights from.
struct Rights {
    // Numbers of the rights taken away; an empty list denies nothing, so a default Rights
    // describes a user with full rights.
    std::vector<int32_t> denied;
    // Limits the session to defects the user reported. Being assigned to a defect does not count,
    // as the group restriction test shows.
    bool ownOnly = false;
    // Id of a saved filter the group forces on its members, with 0 for none. It is applied besides
    // the user's own active filter, which the tests set in the window settings.
    int32_t filterId = 0;
    // Field codes made hidden for the group; a list then drops the column even if the user's
    // settings still name it.
    std::vector<int32_t> hiddenFields = {};
};

// The shared project-and-cache fixture, filled through the project database
// and opened again so that the cache reads what was saved; sessions answer
// real requests.
class RecordListTest : public ax::server::session::testing::SessionCacheTest {
protected:
    // Done once for the suite, before a test turns bytes back into message objects.
    static void SetUpTestSuite() { RegisterAllMessages(); }

    void SetUp() override {
        SessionCacheTest::SetUp();
        // Copied after the base SetUp has run, since that is what prepares the project adminId_
        // belongs to.
        admin_ = adminId_;
    }

    // --- the project
    void Reopen() {
        // Sessions go first, while the manager and the old cache still exist. A reference returned
        // by Session or WebSession before this point must not be used afterwards, and neither may
        // a pointer to a cached record.
        for (auto& session : sessions_) mgr_.RemoveSession(session.get());
        sessions_.clear();
        // The old cache lets go of the database before the new one opens the same folder.
        cache_->CloseDatabase();
        cache_ = std::make_unique<CAmbrixDbCache>();
        // Set on the new cache, so it speeds up saves made after a Reopen and not those made
        // before the first one.
        cache_->SetFlushAfterWrite(false);
        // A failed ASSERT leaves just the current function and needs a void return type. That is
        // why this helper returns nothing, while the helpers that return an id check with EXPECT.
        ASSERT_TRUE(cache_->Initialize(kDatabaseId, folder_.c_str(), false));
    }
    CAmbrixDatabase& Db() { return cache_->GetDatabase(); }
    CUserList& Users() { return cache_->GetUsers(); }
    // The new user exists in the database alone until Reopen loads it. Customers are saved with
    // the same call and differ by the IsCustomer mark, which decides whether they appear in the
    // user list or the customer list.
    int32_t AddUser(const char* first, const char* login, bool customer = false) {
        CUser user;
        user.FirstName = first;
        user.LastName = "Tester";
        user.LoginName = login;
        user.IsCustomer = customer ? 1 : 0;
        // Borrows the administrator's group so that the record names a group that exists. It has
        // no say in the rights under test, because Session loads those from a group of its own.
        user.idUsrGroup = Users().FindByLoginName(CAXString("admin"))->idUsrGroup;
        EXPECT_GT(Db().SaveUserRecord(&user, true), 0);
        return user.m_recordId;
    }
    // Assignees and the closed state come from a defect's workflow events;
    // the tests set them on the cache's record after it is loaded.
    void Assign(int32_t defectId, std::initializer_list<int32_t> assignees, bool closed = false) {
        auto* defect = static_cast<CDefect*>(cache_->GetDefects().FindById(defectId));
        ASSERT_NE(defect, nullptr);
        // Assignees are added to those the defect already has, whereas the closed state is
        // overwritten: a second call without the third argument would open the defect again.
        for (int32_t id : assignees) defect->m_assignees.AppendValue(id);
        defect->m_closed = closed ? 1 : 0;
    }
    // Tests count on defects getting the numbers 1, 2, 3 in the order of these calls within a
    // fresh project; filters by number and the expected sort orders are built on that.
    int32_t AddDefect(const char* summary, int32_t reporter) {
        CDefect defect;
        defect.m_addLocation = 1;
        defect.SetSummary(CAXString(summary));
        auto* found = new CReportedByRecord();
        // This is the person the "own records only" restriction compares with the session's user.
        found->m_foundBy = reporter;
        defect.AddReportedBy(found, true);
        // Runs after the report has been added, so that the defect's first-reported-by data has a
        // record to be taken from.
        defect.SyncFirstReportedBy();
        // This save is checked against -1 for failure, unlike the other saves here, which are
        // checked for a positive result.
        EXPECT_NE(Db().SaveDefectRecord(&defect, true), -1);
        return defect.m_recordId;
    }
    // A defect filter passing the numbers from low to high.
    int32_t AddFilter(const char* name, int16_t access, int32_t owner, int32_t low = 1, int32_t high = 0) {
        // With high left at 0 no restriction row is added and low is ignored. Otherwise both ends
        // belong to the range: low 1 and high 2 pass the defects 1 and 2, and low 2 with high 2
        // passes number 2 alone.
        CDefectFilter filter;
        filter.m_name = name;
        filter.m_type = kFilterTypeDefect;
        filter.m_accessStatus = access;
        filter.m_owner = owner;
        if (high != 0) {
            // Has to precede CreateRestriction, which makes the restriction object from its kind
            // code; the result is then cast to the integer range type.
            InstallDefectRestrictionFactory();
            auto* row = new FilterRow();
            auto* range = static_cast<CIntRangeRestriction*>(filter.CreateRestriction(kRestrictionIntRange));
            // Field 1 is the defect number, the same code the column tests use for it.
            range->m_fieldId = 1;
            range->m_low = low;
            range->m_high = high;
            row->m_restriction = range;
            // The filter has a single row, so there is no following row to connect to.
            row->m_connector = kConnectorNone;
            filter.InsertRow(1, row);
        }
        EXPECT_GT(Db().SaveFilterRecord(&filter), 0);
        return filter.m_recordId;
    }
    int32_t AddTask(const char* text, int32_t assignee) {
        CTask task;
        task.m_text = text;
        // The assignee decides whose task list shows the task, so a test passes the user whose
        // session will ask.
        task.SetAssignee(assignee);
        EXPECT_GT(Db().SaveTaskRecord(&task), 0);
        return task.m_recordId;
    }
    int32_t AddTestConfig(const char* name) {
        // CSystem is the record class behind the test configuration list.
        CSystem config;
        config.m_name = name;
        EXPECT_GT(Db().SaveTestConfigRecord(&config), 0);
        return config.m_recordId;
    }
    int32_t AddReport(const char* name, int16_t access, int32_t owner) {
        CListReport report;
        report.m_name = name;
        report.m_accessStatus = access;
        report.m_owner = owner;
        EXPECT_GT(Db().SaveReportRecord(&report), 0);
        return report.m_recordId;
    }

    // --- sessions
    CAXUserSession& Session(int32_t userId, const Rights& rights = {}, uint32_t kindFlags = 0) {
        // Every call makes a further session, even for the same user, so no kept list, column
        // choice or active filter carries over from an earlier case in a table of cases.
        CAXUserSession& session = NewSession(userId);
        // The flags tell what sort of client is asking: 0 stands for the desktop, and the web and
        // SOAP tests pass their own flag.
        session.SetFlags(kindFlags);
        // Rights come from this group and not from the one saved with the user, so a test can vary
        // them without touching the project. The group ends with this call, so LoadSecurity has to
        // take what it needs from it at once.
        CUserGroup group;
        for (int32_t right : rights.denied) group.GetCommDenied().AppendValue(right);
        group.OnlyMyAdd = rights.ownOnly ? 1 : 0;
        group.idDefFilt = rights.filterId;
        for (int32_t field : rights.hiddenFields)
            group.GetFieldSec().SetFieldSecurity(field, kFieldSecurityEdit, kFieldHidden);
        session.LoadSecurity(&group, "");
        // The user's display settings, as the log-on loads them.
        if (const CUser* user = session.GetUserRecord())
            user->GetDisplaySettings()->CopyTo(session.GetDisplaySettings());
        return session;
    }
    CAXUserSession& WebSession(int32_t userId, const Rights& rights = {}) {
        return Session(userId, rights, CAXSession::kFlagWeb);
    }
    // The kind's columns of the session's user become the fields given,
    // sorted by the one at sortAt.
    void Columns(CAXUserSession& session, int32_t kind, std::vector<int32_t> fields, int32_t sortAt = 1,
                 int16_t direction = CListWindowAttribute::kAscending) {
        // sortAt is a one-based position within fields, not a field code: fields {1, 6} with
        // sortAt 2 reads fields[1] and sorts by field 6. It must lie between 1 and the number of
        // fields.
        CColumnAttributeList columns;
        for (int32_t field : fields) columns.AddColumn(field, 60);
        CAXSessionLists& lists = session.GetRecordLists();
        lists.SetColumns(kind, columns);
        lists.SetPrimarySortField(kind, fields[static_cast<size_t>(sortAt - 1)]);
        // Cleared so that a second sort field from the user's settings cannot decide ties; the
        // sharing test expects equal texts to follow the defect number.
        lists.SetSecondarySortField(kind, 0);
        lists.SetSortOrder(kind, direction);
    }

    // Request 7 answered and read back as the client reads it.
    std::unique_ptr<Response> List(CAXUserSession& session, int32_t kind, int32_t firstRow = 0,
                                   std::initializer_list<int32_t> ids = {}) {
        // A firstRow of 0 asks a web session for the position it remembers, and an empty id list
        // asks for the whole list rather than a partial refresh.
        CAXRequestGetRecordList request;
        request.m_kind = kind;
        request.m_firstRow = firstRow;
        for (int32_t id : ids) request.m_recordIds.AppendValue(id);
        std::unique_ptr<CAXRequestResponse> answer = HandleGetRecordListRequest(session, request);
        std::unique_ptr<Response> copy;
        // Callers get the copy read back from the bytes, so a value lost in serialization fails
        // the test. The copy is theirs and stays valid when the session answers further requests.
        EXPECT_TRUE(ax::testing::MessageRoundTrips(*answer, copy));
        return copy;
    }
    static std::vector<int32_t> RowIds(const Response& response) {
        std::vector<int32_t> ids;
        // A response without a list gives no ids, which lets a test compare a refused or empty
        // answer with an empty vector. Rows are counted from 1, and derived task entries come back
        // with negative ids.
        const CAXRecordList* list = response.m_recordList.object;
        for (int32_t r = 1; list != nullptr && r <= list->GetRowCount(); ++r)
            ids.push_back(list->GetRowRecordId(r));
        return ids;
    }
    static std::vector<int32_t> ColumnCodes(const Response& response) {
        std::vector<int32_t> codes;
        const CAXRecordList* list = response.m_recordList.object;
        for (int32_t c = 1; list != nullptr && c <= list->GetColumnCount(); ++c)
            codes.push_back(list->GetColumnCode(c));
        return codes;
    }
    // Row and column are one-based positions, so a column is given by its place in the list and
    // not by its field code.
    static std::string CellText(const Response& response, int32_t row, int32_t column) {
        // The cell is an integer that carries a pointer to the value. Reading it as a string suits
        // text cells alone, which web pages give even for the number column; on a desktop list the
        // caller must pick a column that holds text, such as the summary.
        AXRecordListCell cell = 0;
        int32_t kind = 0;
        if (!response.m_recordList.object->GetCellAt(row, column, &cell, &kind) || cell == 0) return "";
        return reinterpret_cast<const CAXString*>(cell)->GetCString();
    }

    // A defect that joins the cache as the cache's saves add one: under the
    // write lock (which also ends the orders that web sessions share).
    void AddToCache(CDefect* defect) {
        // The lock is held until the end of this method, so it is released before the caller's
        // next list request. The defect has to be made with new, because the list takes the
        // pointer itself and tests go on reading the record through it.
        CNVDbCacheLock lock(cache_.get());
        ASSERT_TRUE(lock.ObtainWriteLock());
        cache_->GetDefects().AppendIfNotNull(defect);
    }

    int32_t admin_ = 0;
};

// Runs through the listable record kinds with one desktop session, checking columns, row counts
// and a few ids that must or must not appear, and then looks at the filter choices and the derived
// task entries.
TEST_F(RecordListTest, EveryKindListsItsRecordsWithItsColumns) {
    const int32_t ann = AddUser("Ann", "ann");
    const int32_t cy = AddUser("Cy", "", true);
    const int32_t d1 = AddDefect("First", admin_);
    const int32_t d2 = AddDefect("Second", ann);
    const int32_t shared = AddFilter("Everyone's", kFilterShared, ann);
    AddFilter("Ann's own", kFilterPrivate, ann);
    const int32_t config = AddTestConfig("Lab box");
    const int32_t task = AddTask("Write notes", admin_);
    const int32_t report = AddReport("Open list", kReportShared, ann);
    Reopen();
    // Makes the second defect appear in the administrator's task list. The first one has no
    // assignee and so must stay out of it.
    Assign(d2, {admin_});

    struct Case {
        int32_t kind;
        std::vector<int32_t> mustHave;
        std::vector<int32_t> mustLack;
    };
    // A defect assigned to the user enters the task list under its negated id, so defect 2 is row
    // -2 and cannot be mistaken for task 2.
    const Case cases[] = {
        {kRecordKindDefect, {d1, d2}, {}},
        {kRecordKindUser, {admin_, ann}, {cy}},
        {kRecordKindCustomer, {cy}, {admin_, ann}},
        {kRecordKindUserGroup, {Users().GetUser(1)->idUsrGroup}, {}},
        {kRecordKindTestConfig, {config}, {}},
        {kRecordKindDefectFilter, {shared}, {}},
        {kRecordKindReport, {report}, {}},
        // The own task, and the defect assigned to the user as a derived entry.
        {kRecordKindTask, {task, -d2}, {-d1}},
    };
    CAXUserSession& session = Session(admin_);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        std::unique_ptr<Response> response = List(session, c.kind);
        ASSERT_TRUE(response);
        EXPECT_EQ(response->GetStatus(), 0);
        const CColumnAttributeList* columns = session.GetRecordLists().GetColumns(c.kind);
        ASSERT_NE(columns, nullptr);
        std::vector<int32_t> expected;
        // Column entries with code 0 are unused places in the user's settings; the answer leaves
        // them out, so the expectation must too.
        for (int32_t i = 1; i <= columns->GetCount(); ++i)
            if (columns->GetColumn(i)->m_column != 0) expected.push_back(columns->GetColumn(i)->m_column);
        EXPECT_FALSE(expected.empty());
        EXPECT_EQ(ColumnCodes(*response), expected);
        const std::vector<int32_t> rows = RowIds(*response);
        // A desktop answer is not cut into pages, hence total count, row count and actual rows
        // agree.
        EXPECT_EQ(response->m_totalCount, static_cast<int32_t>(rows.size()));
        EXPECT_EQ(response->m_rowCount, static_cast<int32_t>(rows.size()));
        for (int32_t id : c.mustHave) EXPECT_NE(std::find(rows.begin(), rows.end(), id), rows.end()) << id;
        for (int32_t id : c.mustLack) EXPECT_EQ(std::find(rows.begin(), rows.end(), id), rows.end()) << id;
        // PeekSessionList looks without making a list, so the check does not itself create what it
        // expects to be missing.
        EXPECT_EQ(session.GetRecordLists().PeekSessionList(c.kind), nullptr)
            << "a desktop list is dropped once it is sent";
    }
    // The private filter of another user is not listed, nor offered with
    // the defect list beside "Not Filtered" and "Find Results".
    std::unique_ptr<Response> filters = List(session, kRecordKindDefectFilter);
    EXPECT_EQ(RowIds(*filters), std::vector<int32_t>{shared});
    std::unique_ptr<Response> defects = List(session, kRecordKindDefect);
    ASSERT_NE(defects->m_filters.object, nullptr);
    const CAXDropdownData& choices = *defects->m_filters.object;
    // Three entries: ids 0 and -2, which belong to no saved filter, and the shared filter. FindId
    // returns a one-based position, with 0 for an id that is not offered.
    EXPECT_EQ(choices.GetCount(), 3);
    EXPECT_NE(choices.FindId(0), 0);
    EXPECT_NE(choices.FindId(-2), 0);
    EXPECT_NE(choices.FindId(shared), 0);
    EXPECT_EQ(List(session, kRecordKindUser)->m_filters.object, nullptr) << "only defect lists offer filters";

    // A derived task entry names its defect.
    CAXUserSession& web = WebSession(admin_);
    Columns(web, kRecordKindTask, {4});
    std::unique_ptr<Response> tasks = List(web, kRecordKindTask);
    const std::vector<int32_t> taskRows = RowIds(*tasks);
    const auto derived = std::find(taskRows.begin(), taskRows.end(), -d2);
    ASSERT_NE(derived, taskRows.end());
    // The iterator's distance counts from 0 and rows count from 1, so a derived entry found at
    // index 1 is read from row 2.
    const std::string name = CellText(*tasks, static_cast<int32_t>(derived - taskRows.begin()) + 1, 1);
    // rfind with position 0 can match at the very start alone, so this asks whether the name
    // begins with the sign.
    EXPECT_EQ(name.rfind("#", 0), 0u) << name;
    EXPECT_NE(name.find(" - Second"), std::string::npos) << name;
    const std::vector<int32_t> again = RowIds(*List(web, kRecordKindTask));
    EXPECT_NE(std::find(again.begin(), again.end(), -d2), again.end())
        << "the kept list of ids still shows the derived entry";
}

TEST_F(RecordListTest, UnknownKindAnswers11AndNoCacheAnswers12) {
    CAXUserSession& session = Session(admin_);
    // Asked while the cache is still set, so that status 11 can come from the kind and nothing
    // else.
    EXPECT_EQ(List(session, AXFourCC("zzzz"))->GetStatus(), 11);
    // Left to the end because the session has no project to answer from after this. The kind that
    // follows is a valid one, so 12 is due to the missing cache.
    session.SetDbCache(nullptr);
    EXPECT_EQ(List(session, kRecordKindDefect)->GetStatus(), 12);
}

TEST_F(RecordListTest, WebPagesAreSortedAndFollowTheRememberedPosition) {
    // Adding 100 gives each summary three digits, from "Defect 101" to "Defect 125", so the texts
    // have equal length and sort like the numbers.
    for (int i = 1; i <= 25; ++i) AddDefect(("Defect " + std::to_string(100 + i)).c_str(), admin_);
    Reopen();
    CAXUserSession& web = WebSession(admin_);
    Columns(web, kRecordKindDefect, {1, 2}, 1, CListWindowAttribute::kDescending);
    web.GetRecordLists().GetDisplaySettings()->m_recordsPerPage = 10;

    // With 25 defects, 10 rows a page and descending numbers, row 1 holds 25 and row 10 holds 25 -
    // 9 = 16.
    std::unique_ptr<Response> page = List(web, kRecordKindDefect, 0);
    EXPECT_EQ(page->m_totalCount, 25);
    EXPECT_EQ(page->m_rowCount, 10);
    EXPECT_EQ(page->m_pageSize, 10);
    EXPECT_EQ(CellText(*page, 1, 1), "25") << "sorted by the number, descending";
    EXPECT_EQ(CellText(*page, 10, 1), "16");
    ASSERT_NE(page->m_columnTitles.object, nullptr);
    // The list is sorted by its first column, so the mark is looked for in the first title; the
    // searched text is the HTML form of an apostrophe.
    CAXString title;
    page->m_columnTitles.object->GetAt(1, nullptr, &title);
    EXPECT_NE(std::string(title.GetCString()).find("&#039;"), std::string::npos)
        << "the sort column is marked";

    // First rows count from 1: starting at 21 leaves the rows 21 to 25, which is 5.
    page = List(web, kRecordKindDefect, 21);
    EXPECT_EQ(page->m_rowCount, 5);
    EXPECT_EQ(page->m_firstRow, 21);
    page = List(web, kRecordKindDefect, 0);
    EXPECT_EQ(page->m_firstRow, 21) << "a first row of 0 reuses the remembered one";
    EXPECT_EQ(page->m_rowCount, 5);
    // A start beyond the last row is not moved back to the last page. The page is empty, and the
    // total still tells the client how many defects there are.
    page = List(web, kRecordKindDefect, 40);
    EXPECT_EQ(page->m_rowCount, 0) << "past the end: no rows";
    EXPECT_EQ(page->m_totalCount, 25);

    // The desktop gets every row, in the cache's order, and only the asked
    // ones on a partial refresh.
    CAXUserSession& desktop = Session(admin_);
    // This session belongs to the same user but has its own settings, so the descending order
    // chosen for the web session does not reach it.
    std::unique_ptr<Response> whole = List(desktop, kRecordKindDefect);
    EXPECT_EQ(whole->m_rowCount, 25);
    const std::vector<int32_t> ids = RowIds(*whole);
    EXPECT_LT(ids.front(), ids.back()) << "not sorted on the server";
    // The indexes count from 0, so these are the fourth and eighth rows of the full list. The
    // answer must hold those two and no others.
    std::unique_ptr<Response> part = List(desktop, kRecordKindDefect, 0, {ids[3], ids[7]});
    EXPECT_EQ(RowIds(*part), (std::vector<int32_t>{ids[3], ids[7]}));
}

// Web sessions that sort alike share one sorted copy of the defect list;
// each still sees just its own defects in the order its own sort would give,
// ties in the sort column going by number, and a change is sorted in.
TEST_F(RecordListTest, WebSessionsSortingAlikeEachSeeTheirOwnDefectsInOrder) {
    const int32_t ann = AddUser("Ann", "ann");
    const int32_t b1 = AddDefect("b", admin_);  // number 1
    const int32_t a2 = AddDefect("a", ann);     // number 2
    const int32_t b3 = AddDefect("B", ann);     // number 3
    const int32_t c4 = AddDefect("c", admin_);  // number 4
    const int32_t a5 = AddDefect("A", admin_);  // number 5
    const int32_t firstThree = AddFilter("Numbers 1 to 3", kFilterShared, admin_, 1, 3);
    Reopen();
    struct Case {
        const char* name;
        Rights rights;
        std::vector<int32_t> listed;
    };
    // Case does not count in the order: "a" (2) and "A" (5) tie and go by number, as do "b" (1)
    // and "B" (3). The restricted sessions get the same order with rows left out: numbers 1 to 3
    // leave 2, 1, 3, and Ann's own reports leave 2, 3.
    const Case cases[] = {
        {"every defect", {}, {a2, a5, b1, b3, c4}},
        {"a forced filter", {{}, false, firstThree}, {a2, b1, b3}},
        {"own records only", {{}, true}, {a2, b3}},
    };
    // Builds a new session for each call. A web session keeps the ids of its list, so reusing one
    // would hide the defect added further down.
    auto page = [&](const Rights& rights) {
        CAXUserSession& web = WebSession(ann, rights);
        Columns(web, kRecordKindDefect, {1, 2}, 2);
        return RowIds(*List(web, kRecordKindDefect));
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(page(c.rights), c.listed);
    }

    auto* added = new CDefect();
    // Number 6 makes it the last of the three defects that tie on "a", so it belongs after number
    // 5 and before the first "b".
    added->m_number = 6;
    added->SetSummary(CAXString("a"));
    ASSERT_NE(Db().SaveDefectRecord(added, true), -1);
    AddToCache(added);
    EXPECT_EQ(page({}), (std::vector<int32_t>{a2, a5, added->m_recordId, b1, b3, c4}));

    // Sessions that nothing filters keep the shared order's ids themselves
    // from one page to the next: a page copies nothing of the project.
    std::vector<const CAXSessionLists::SessionList*> kept;
    for (int k = 0; k < 2; ++k) {
        CAXUserSession& web = WebSession(admin_);
        Columns(web, kRecordKindDefect, {1, 2}, 2);
        List(web, kRecordKindDefect);
        kept.push_back(web.GetRecordLists().PeekSessionList(kRecordKindDefect));
        ASSERT_NE(kept.back(), nullptr);
    }
    // Checked before the comparison, since two sessions without shared ids would hold equal null
    // pointers and pass it.
    ASSERT_NE(kept[0]->sharedIds, nullptr);
    EXPECT_EQ(kept[0]->sharedIds, kept[1]->sharedIds);
    EXPECT_EQ(kept[0]->GetCount(), 6);
    // Positions count from 1: the order is a2, a5, the added defect, then the rest, so the added
    // one is third of six.
    EXPECT_EQ(kept[0]->GetRecordIdAt(3), added->m_recordId);
}

TEST_F(RecordListTest, GroupRestrictionsDecideWhichDefectsAreListed) {
    const int32_t ann = AddUser("Ann", "ann");
    const int32_t byAnn = AddDefect("Reported by Ann", ann);        // number 1
    const int32_t assigned = AddDefect("Assigned to Ann", admin_);  // number 2
    const int32_t third = AddDefect("Third", ann);                  // number 3
    const int32_t firstTwo = AddFilter("Numbers 1 to 2", kFilterShared, admin_, 1, 2);
    // Passes number 3 alone. If a deleted filter still counted, the last case would list one
    // defect instead of three, so the two outcomes cannot be confused.
    const int32_t gone = AddFilter("Gone", kFilterShared, admin_, 3, 3);
    Reopen();
    // Gives Ann an assigned defect that someone else reported, which shows that "own records only"
    // goes by the reporter.
    Assign(assigned, {ann});
    // Marked in the cache alone, after Reopen, so the filter can still be found by id but counts
    // as deleted.
    cache_->GetFilters().FindById(gone)->SetDeleted(true);

    struct Case {
        const char* name;
        Rights rights;
        int32_t activeFilter;
        std::vector<int32_t> listed;
    };
    // Restrictions add up: Ann reported the numbers 1 and 3, the forced filter passes 1 and 2, and
    // both together leave number 1.
    const Case cases[] = {
        {"no restriction", {}, 0, {byAnn, assigned, third}},
        {"forced filter", {{}, false, firstTwo}, 0, {byAnn, assigned}},
        {"own records only: assigned is not reported", {{}, true}, 0, {byAnn, third}},
        {"both", {{}, true, firstTwo}, 0, {byAnn}},
        {"the user's own filter", {}, firstTwo, {byAnn, assigned}},
        {"a deleted active filter lists what the group allows", {}, gone, {byAnn, assigned, third}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CAXUserSession& session = Session(ann, c.rights);
        // The active filter lives in the session's window settings and must be set before the
        // request that is to use it.
        session.GetRecordLists().GetWindowSettings(kRecordKindDefect)->m_filter = c.activeFilter;
        EXPECT_EQ(RowIds(*List(session, kRecordKindDefect)), c.listed);
        // Meeting a deleted filter also clears the setting, so later requests do not look for it
        // again.
        if (c.activeFilter == gone)
            EXPECT_EQ(session.GetRecordLists().GetWindowSettings(kRecordKindDefect)->m_filter, 0);
    }
}

TEST_F(RecordListTest, HiddenFieldsAndRightsShapeColumnsFlagsAndRows) {
    const int32_t ann = AddUser("Ann", "ann");
    const int32_t mine = AddDefect("Mine", admin_);
    const int32_t closed = AddDefect("Closed", admin_);
    const int32_t others = AddDefect("Someone else's", admin_);
    Reopen();
    // The three defects cover the cases for the edit bit: open and assigned to Ann, closed and
    // assigned to her, and open but assigned to someone else.
    Assign(mine, {ann});
    Assign(closed, {ann}, true);
    Assign(others, {admin_});

    // Field 2 hidden: the column goes, and with 54 and 87 also hidden the view bit 0x2 goes.
    CAXUserSession& hiding = Session(ann, {{}, false, 0, {2}});
    Columns(hiding, kRecordKindDefect, {1, 2, 6});
    std::unique_ptr<Response> response = List(hiding, kRecordKindDefect);
    EXPECT_EQ(ColumnCodes(*response), (std::vector<int32_t>{1, 6}));
    EXPECT_EQ(response->m_defectCommandFlags & 0x2, 0x2);
    CAXUserSession& hidingWeb = WebSession(ann, {{}, false, 0, {2}});
    Columns(hidingWeb, kRecordKindDefect, {1, 2, 6});
    std::unique_ptr<Response> page = List(hidingWeb, kRecordKindDefect);
    EXPECT_EQ(ColumnCodes(*page), (std::vector<int32_t>{1, 6}));
    EXPECT_EQ(page->m_columnTitles.object->GetCount(), 2) << "no title of a hidden column";
    CAXUserSession& blind = Session(ann, {{}, false, 0, {2, 54, 87}});
    EXPECT_EQ(List(blind, kRecordKindDefect)->m_defectCommandFlags & 0x2, 0);

    struct FlagCase {
        std::vector<int32_t> denied;
        int16_t defectFlags;
        int16_t history;
    };
    // Denied rights clear bits from 0xFF: 47, 62 and 63 together take 0x0D and leave 0xF2, 108 and
    // 130 together take 0xC0 and leave 0x3F, and 1 takes 0x10 and leaves 0xEF. The history value
    // falls to 0 in the case with 108 and 130.
    const FlagCase flagCases[] = {
        {{}, 0xFF, 4096},
        {{47, 62, 63}, 0xF2, 4096},
        {{108, 130}, 0x3F, 0},
        {{1}, 0xEF, 4096},
    };
    for (const FlagCase& c : flagCases) {
        std::unique_ptr<Response> flags = List(Session(ann, {c.denied}), kRecordKindDefect);
        EXPECT_EQ(flags->m_defectCommandFlags, c.defectFlags);
        EXPECT_EQ(flags->m_historyDeletion, c.history);
    }
    EXPECT_EQ(List(Session(ann), kRecordKindUser)->m_defectCommandFlags, 0) << "other kinds send 0";

    // Row flags: closed without right 39 and not assigned without 117 lose the edit bit.
    CAXUserSession& limited = Session(ann, {{39, 117}});
    std::unique_ptr<Response> rows = List(limited, kRecordKindDefect);
    const CAXRecordList& list = *rows->m_recordList.object;
    // Rows are told apart by record id, so the checks do not depend on the order of the list.
    for (int32_t r = 1; r <= list.GetRowCount(); ++r) {
        const CAXRecordListRow* row = list.GetRowAt(r);
        SCOPED_TRACE(row->m_recordId);
        if (row->m_recordId == mine) {
            // Access 0x5 is 0x1 plus the edit bit 0x4. In the row flags 0x8000 marks a defect
            // assigned to the session's user and 0x4000 a closed one.
            EXPECT_EQ(row->m_access, 0x5);
            EXPECT_EQ(row->m_flags & 0xC000u, 0x8000u);
        } else if (row->m_recordId == closed) {
            // Assigned to Ann, so right 117 is not needed, but the defect is closed and right 39
            // is missing; the edit bit goes while both state flags are set.
            EXPECT_EQ(row->m_access, 0x1);
            EXPECT_EQ(row->m_flags & 0xC000u, 0xC000u);
        } else if (row->m_recordId == others) {
            // Open, so right 39 does not matter, but not assigned to Ann, who lacks right 117.
            EXPECT_EQ(row->m_access, 0x1);
            EXPECT_EQ(row->m_flags & 0xC000u, 0u);
        }
    }

    // A session without any defect right gets no defect list.
    EXPECT_EQ(List(Session(ann, {{1, 2, 3, 4}}), kRecordKindDefect)->GetStatus(), 5);
}

// Desktop rows are built once for a given set of defects and columns and then reused, while
// assignment flags and edit bits are worked out for the session that asks. The cases run in order,
// because whether one builds rows depends on what the earlier ones left.
TEST_F(RecordListTest, DesktopSessionsShareRowsOnlyWhereTheirDefectsAndColumnsAgreeAndKeepTheirOwnFlags) {
    const int32_t ann = AddUser("Ann", "ann");
    const int32_t one = AddDefect("One", admin_);
    const int32_t two = AddDefect("Two", admin_);
    const int32_t three = AddDefect("Three", admin_);
    const int32_t firstTwo = AddFilter("Numbers 1 to 2", kFilterShared, admin_, 1, 2);
    Reopen();
    Assign(one, {ann});
    Assign(two, {admin_}, true);

    struct Row {
        uint32_t flags;
        int32_t access;
    };
    // Keeps just the closed and assigned bits of a row. A defect that is not listed gives
    // 0xFFFFFFFF and -1, which the masked flags of a listed row can never equal.
    auto rowOf = [](const Response& response, int32_t id) {
        const CAXRecordList& list = *response.m_recordList.object;
        for (int32_t r = 1; r <= list.GetRowCount(); ++r)
            if (const CAXRecordListRow* row = list.GetRowAt(r); row->m_recordId == id)
                return Row{row->m_flags & 0xC000u, row->m_access};
        return Row{0xFFFFFFFFu, -1};
    };
    struct Case {
        const char* name;
        int32_t user;
        Rights rights;
        int32_t activeFilter;
        std::vector<int32_t> columns;
        int16_t direction;
        bool newRows;  // rows of their own, not those of a session before
        std::vector<int32_t> listed;
        std::vector<int32_t> codes;
        Row rowOne;  // the row of the defect assigned to Ann
        Row rowTwo;  // the closed one, assigned to the administrator
    };
    const auto up = CListWindowAttribute::kAscending;
    const auto down = CListWindowAttribute::kDescending;
    // Rows are built for the first case, the group's filter, the hidden field and the changed
    // column order. The user's own filter selects the same two defects as the group's and finds
    // those rows ready, an empty list builds nothing, and the sort direction does not call for new
    // rows. Defect one shows 0x8000 to Ann and 0 to the administrator; defect two shows 0x4000 to
    // Ann and 0xC000 to the administrator.
    const Case cases[] = {
        {"first", admin_, {}, 0, {1, 2, 6}, up, true, {one, two, three}, {1, 2, 6}, {0, 0x5}, {0xC000, 0x5}},
        {"another user, rows shared, own flags", ann, {}, 0, {1, 2, 6}, up, false, {one, two, three}, {1, 2, 6},
         {0x8000, 0x5}, {0x4000, 0x5}},
        {"fewer rights, rows shared, edit bits its own", ann, {{39, 117}}, 0, {1, 2, 6}, up, false,
         {one, two, three}, {1, 2, 6}, {0x8000, 0x5}, {0x4000, 0x1}},
        {"the group's filter", ann, {{}, false, firstTwo}, 0, {1, 2, 6}, up, true, {one, two}, {1, 2, 6},
         {0x8000, 0x5}, {0x4000, 0x5}},
        {"the same rows by the user's own filter", admin_, {}, firstTwo, {1, 2, 6}, up, false, {one, two},
         {1, 2, 6}, {0, 0x5}, {0xC000, 0x5}},
        {"own records only: nothing to share", ann, {{}, true}, 0, {1, 2, 6}, up, false, {}, {1, 2, 6},
         {0xFFFFFFFFu, -1}, {0xFFFFFFFFu, -1}},
        {"the first again", ann, {}, 0, {1, 2, 6}, up, false, {one, two, three}, {1, 2, 6}, {0x8000, 0x5},
         {0x4000, 0x5}},
        {"a hidden field", ann, {{}, false, 0, {2}}, 0, {1, 2, 6}, up, true, {one, two, three}, {1, 6},
         {0x8000, 0x5}, {0x4000, 0x5}},
        {"other columns", admin_, {}, 0, {1, 6, 2}, up, true, {one, two, three}, {1, 6, 2}, {0, 0x5},
         {0xC000, 0x5}},
        {"the other order, which the desktop client sorts by itself", admin_, {}, 0, {1, 2, 6}, down, false,
         {one, two, three}, {1, 2, 6}, {0, 0x5}, {0xC000, 0x5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CAXUserSession& session = Session(c.user, c.rights);
        Columns(session, kRecordKindDefect, c.columns, 1, c.direction);
        session.GetRecordLists().GetWindowSettings(kRecordKindDefect)->m_filter = c.activeFilter;
        // The counter runs on across requests and tests, so its value means something only as a
        // difference.
        const uint64_t builds = ax::server::session::CountSharedRowBuilds();
        std::unique_ptr<Response> response = List(session, kRecordKindDefect);
        EXPECT_EQ(ax::server::session::CountSharedRowBuilds() - builds, c.newRows ? 1u : 0u);
        EXPECT_EQ(RowIds(*response), c.listed);
        EXPECT_EQ(response->m_rowCount, static_cast<int32_t>(c.listed.size()));
        EXPECT_EQ(ColumnCodes(*response), c.codes);
        // The direction is taken from the session even when the rows are shared, since the client
        // needs it to sort.
        EXPECT_EQ(response->m_recordList.object->m_sortDirection, c.direction);
        for (const auto& [id, want] : {std::pair{one, c.rowOne}, std::pair{two, c.rowTwo}}) {
            SCOPED_TRACE(id);
            EXPECT_EQ(rowOf(*response, id).flags, want.flags);
            EXPECT_EQ(rowOf(*response, id).access, want.access);
        }
        const std::vector<int32_t>& codes = c.codes;
        const auto summary = std::find(codes.begin(), codes.end(), 2);
        // Skipped when there is no row or when the summary column is hidden. For the columns {1,
        // 6, 2} the summary is found at index 2 and read from column 3.
        if (!c.listed.empty() && summary != codes.end())
            EXPECT_EQ(CellText(*response, 1, static_cast<int32_t>(summary - codes.begin()) + 1),
                      "One");
    }

    // A change in the project is a new snapshot: its rows are made anew.
    auto* added = new CDefect();
    // This defect is not saved to the database, so its id is chosen by hand, far enough from the
    // last saved one to avoid a clash.
    added->m_recordId = three + 100;
    added->m_number = 99;
    added->SetSummary(CAXString("Added"));
    AddToCache(added);
    CAXUserSession& later = Session(ann);
    Columns(later, kRecordKindDefect, {1, 2, 6});
    const uint64_t builds = ax::server::session::CountSharedRowBuilds();
    std::unique_ptr<Response> response = List(later, kRecordKindDefect);
    EXPECT_EQ(ax::server::session::CountSharedRowBuilds() - builds, 1u);
    EXPECT_EQ(RowIds(*response), (std::vector<int32_t>{one, two, three, added->m_recordId}));
    EXPECT_EQ(CellText(*response, 4, 2), "Added");
}

// Sessions with different log-out times, assignments and rights use one set of rows, and each must
// still get the state bits and access that fit its own user.
TEST_F(RecordListTest, SessionsSharingDesktopRowsEachGetTheFlagsOfTheirOwnLogoutAssignmentAndRights) {
    const int32_t ann = AddUser("Ann", "ann");
    const int32_t bob = AddUser("Bob", "bob");
    const int32_t changed = AddDefect("Older, changed since", admin_);
    const int32_t fresh = AddDefect("New", admin_);
    const int32_t atLogout = AddDefect("Made at Ann's log-out, changed a second later", admin_);
    const int32_t undated = AddDefect("Undated", admin_);
    const int32_t unnumbered = AddDefect("Unnumbered, two assignees", admin_);
    const int32_t closed = AddDefect("Closed, Bob's", admin_);
    Reopen();
    // A moment in March 2026 at noon, varied by day and second, so that times can lie days apart
    // or a single second apart.
    auto at = [](int16_t day, int16_t second) {
        CNVDateTime when;
        EXPECT_TRUE(when.Set(2026, 3, day, 12, 0, second));
        return when;
    };
    struct Dated {
        int32_t id;
        CNVDateTime created, modified;
    };
    // Dates are set on the cached defects, replacing those from the save. The undated defect gets
    // empty dates to show that a missing date sets no date flag.
    for (const Dated& d : {Dated{changed, at(10, 0), at(20, 0)}, Dated{fresh, at(20, 0), at(20, 0)},
                           Dated{atLogout, at(15, 0), at(15, 1)}, Dated{undated, {}, {}},
                           Dated{unnumbered, at(10, 0), at(10, 0)}, Dated{closed, at(10, 0), at(10, 0)}}) {
        auto* defect = static_cast<CDefect*>(cache_->GetDefects().FindById(d.id));
        ASSERT_NE(defect, nullptr);
        defect->m_dateCreated = d.created;
        defect->m_dateModified = d.modified;
    }
    Assign(unnumbered, {bob, ann});
    // The number is removed in the cache after saving; together with the two assignees this makes
    // the row that carries the bit 0x800.
    static_cast<CDefect*>(cache_->GetDefects().FindById(unnumbered))->m_number = 0;
    Assign(closed, {bob}, true);
    // The log-out time is what creation and change dates are compared with, so it is set before
    // any session asks. Ann's falls between the dates, and Bob's lies after all of them.
    for (const auto& [user, logout] : {std::pair{ann, at(15, 0)}, std::pair{bob, at(25, 0)}})
        dynamic_cast<CUser*>(Users().FindById(user))->dateLogout = logout;

    struct Row {
        int32_t id;
        uint32_t flags;  // the state bits 0xF800
        int32_t access;
    };
    struct Case {
        const char* name;
        int32_t user;
        Rights rights;
        std::vector<Row> rows;
    };
    // Ann logged out on the 15th. A defect changed on the 20th gets 0x2000, and one also created
    // then gets 0x1000 besides, so 0x3000. The one made at the very moment of log-out is not new,
    // but its change a second later counts, so 0x2000. Bob logged out on the 25th and gets neither
    // bit.
    const Case cases[] = {
        {"Ann, without rights 39 and 117",
         ann,
         {{39, 117}},
         {{changed, 0x2000, 0x1},
          {fresh, 0x3000, 0x1},
          {atLogout, 0x2000, 0x1},
          {undated, 0, 0x1},
          {unnumbered, 0x8800, 0x5},
          {closed, 0x4000, 0x1}}},
        {"Bob, every right, a later log-out",
         bob,
         {},
         {{changed, 0, 0x5},
          {fresh, 0, 0x5},
          {atLogout, 0, 0x5},
          {undated, 0, 0x5},
          {unnumbered, 0x8800, 0x5},
          {closed, 0xC000, 0x5}}},
        {"Bob without right 39: his closed defect is not his to edit",
         bob,
         {{39}},
         {{changed, 0, 0x5}, {unnumbered, 0x8800, 0x5}, {closed, 0xC000, 0x1}}},
    };
    const uint64_t builds = ax::server::session::CountSharedRowBuilds();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CAXUserSession& session = Session(c.user, c.rights);
        Columns(session, kRecordKindDefect, {1, 2, 6});
        std::unique_ptr<Response> response = List(session, kRecordKindDefect);
        const CAXRecordList& list = *response->m_recordList.object;
        for (const Row& want : c.rows) {
            SCOPED_TRACE(want.id);
            const CAXRecordListRow* row = nullptr;
            for (int32_t r = 1; r <= list.GetRowCount() && row == nullptr; ++r)
                if (list.GetRowAt(r)->m_recordId == want.id) row = list.GetRowAt(r);
            // Stops here if the defect is not listed, because the checks below read through the
            // pointer.
            ASSERT_NE(row, nullptr);
            EXPECT_EQ(row->m_flags & 0xF800u, want.flags);
            EXPECT_EQ(row->m_access, want.access);
        }
    }
    // Three sessions, one build: the differences between the cases above were added per session
    // and not by making rows again.
    EXPECT_EQ(ax::server::session::CountSharedRowBuilds() - builds, 1u) << "every session on the same rows";
}

TEST_F(RecordListTest, FiltersAndReportsAreListedByTheirSharing) {
    const int32_t ann = AddUser("Ann", "ann");
    const int32_t cy = AddUser("Cy", "", true);
    // The access values 4 and 5 are counterparts: the first shows the filter to Ann, a user, and
    // not to Cy, and the second shows it to Cy, a customer, and not to Ann. The administrator owns
    // both, so ownership plays no part.
    const int32_t forUsers = AddFilter("For users", 4, admin_);
    const int32_t forCustomers = AddFilter("For customers", 5, admin_);
    // A private filter is seen by its owner, even when the owner is a customer.
    const int32_t cysOwn = AddFilter("Cy's own", kFilterPrivate, cy);
    const int32_t reportForCustomers = AddReport("Customer report", kReportSharedWithCustomers, admin_);
    Reopen();

    const auto has = [](const std::vector<int32_t>& ids, int32_t id) {
        return std::find(ids.begin(), ids.end(), id) != ids.end();
    };
    const std::vector<int32_t> annSees = RowIds(*List(Session(ann), kRecordKindDefectFilter));
    EXPECT_TRUE(has(annSees, forUsers));
    EXPECT_FALSE(has(annSees, forCustomers));
    EXPECT_FALSE(has(annSees, cysOwn));
    const std::vector<int32_t> cySees = RowIds(*List(Session(cy), kRecordKindDefectFilter));
    EXPECT_FALSE(has(cySees, forUsers));
    EXPECT_TRUE(has(cySees, forCustomers));
    EXPECT_TRUE(has(cySees, cysOwn));
    EXPECT_FALSE(has(RowIds(*List(Session(ann), kRecordKindReport)), reportForCustomers));
    EXPECT_TRUE(has(RowIds(*List(Session(cy), kRecordKindReport)), reportForCustomers));
}

// A web session answers from the record ids it kept until a change notification drops them; a
// change in the cache does not drop them by itself.
TEST_F(RecordListTest, AWebListIsRebuiltOnlyAfterAChangeDropsIt) {
    AddDefect("One", admin_);
    AddDefect("Two", admin_);
    Reopen();
    CAXUserSession& web = WebSession(admin_);
    EXPECT_EQ(List(web, kRecordKindDefect)->m_totalCount, 2);
    ASSERT_NE(web.GetRecordLists().PeekSessionList(kRecordKindDefect), nullptr) << "kept as record ids";

    // A defect saved behind the session's back: the kept ids still rule.
    auto* added = new CDefect();
    added->SetSummary(CAXString("Three"));
    ASSERT_NE(Db().SaveDefectRecord(added, true), -1);
    AddToCache(added);
    // The cache now holds three defects, but the session counts its kept ids and still answers 2.
    EXPECT_EQ(List(web, kRecordKindDefect)->m_totalCount, 2);

    // A notification of an unrelated kind keeps the list; the defect's drops it.
    web.GetRecordLists().ApplyWebChangeNotification(CChangeNotification(1, kRecordKindTestConfig, 1));
    EXPECT_NE(web.GetRecordLists().PeekSessionList(kRecordKindDefect), nullptr);
    web.GetRecordLists().ApplyWebChangeNotification(
        CChangeNotification(added->m_recordId, kRecordKindDefect, 1));
    EXPECT_EQ(web.GetRecordLists().PeekSessionList(kRecordKindDefect), nullptr);
    EXPECT_EQ(List(web, kRecordKindDefect)->m_totalCount, 3);
}

TEST_F(RecordListTest, DefectNumbersTurnIntoRecordIdsTheUserMaySee) {
    const int32_t ann = AddUser("Ann", "ann");
    const int32_t open = AddDefect("Open", ann);         // number 1
    const int32_t closed = AddDefect("Closed", admin_);  // number 2
    const int32_t gone = AddDefect("Gone", ann);         // number 3
    Reopen();
    Assign(open, {ann});
    Assign(closed, {admin_}, true);
    cache_->GetDefects().FindById(gone)->SetDeleted(true);

    struct Case {
        int32_t number;
        Rights rights;
        uint8_t status;
        // 0 means that the exact id is not compared: on a successful answer it must merely be
        // something other than 0.
        int32_t recordId;
        bool editBit;
    };
    // Status 5 stands for a defect that exists but may not be seen: one reported by someone else
    // under "own records only", and a deleted one. An unused number gives 6. A closed defect
    // without right 39 is still found and merely loses the edit bit.
    const Case cases[] = {
        {1, {}, 0, open, true}, {2, {{39}}, 0, 0, false}, {2, {{}, true}, 5, 0, true},
        {3, {}, 5, 0, true},    {99, {}, 6, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        CAXRequestDefectNumberToRecordNumber request;
        request.m_value = c.number;
        std::unique_ptr<CAXRequestResponse> answer =
            HandleDefectNumberToRecordNumberRequest(Session(ann, c.rights), request);
        std::unique_ptr<CAXRequestDefectNumberToRecordNumberResp> response;
        ASSERT_TRUE(ax::testing::MessageRoundTrips(*answer, response));
        EXPECT_EQ(response->GetStatus(), c.status);
        if (c.status == 0 && c.recordId != 0) EXPECT_EQ(response->m_recordId, c.recordId);
        if (c.status == 0 && c.recordId == 0) EXPECT_NE(response->m_recordId, 0);
        if (c.status == 5)
            EXPECT_STREQ(response->GetText().GetCString(),
                         "You do not have security access to view the specified record.");
        // Checked on refusals as well. Those cases deny no right, and the bit stays set even
        // though no record is returned.
        EXPECT_EQ((response->m_commandFlags & 0x4) != 0, c.editBit);
    }
}

TEST_F(RecordListTest, SelectedRecordsAreWalkedWithinTheirBounds) {
    CAXUserSession& web = WebSession(admin_);
    CAdvDynamicArray selected;
    // The walk goes through the ids alone, so they need no defects behind them; this test saves
    // none.
    for (int32_t id : {11, 12, 13}) selected.AppendValue(id);
    web.GetRecordLists().SetSelectedList(kRecordKindDefect, &selected);

    const auto step = [&](int32_t from, bool next) {
        CAXRequestGetNextPrevSelected request;
        request.m_kind = kRecordKindDefect;
        request.m_recordId = from;
        request.m_flag = next ? 1 : 0;
        auto answer = HandleGetNextPrevSelectedRequest(web, request);
        auto* response = static_cast<CAXRequestGetNextPrevSelectedResp*>(answer.get());
        return std::make_pair(response->GetStatus(), response->m_recordId);
    };
    // The list is 11, 12, 13, so next after 12 is 13, and that becomes the cursor. Asking for next
    // from 13 stays there, -1 reads the cursor without moving it, and previous from 11 stays at
    // 11.
    EXPECT_EQ(step(12, true), std::make_pair(uint8_t{0}, 13));
    EXPECT_EQ(step(13, true), std::make_pair(uint8_t{0}, 13)) << "kept at the last";
    EXPECT_EQ(step(-1, true), std::make_pair(uint8_t{0}, 13)) << "-1 answers the cursor";
    EXPECT_EQ(step(11, false), std::make_pair(uint8_t{0}, 11));
    // Both start with the opposite of the expected value, so a call that leaves them untouched
    // fails. The last step left the cursor on 11, the first id, so there is a next record and no
    // previous one.
    bool hasNext = false;
    bool hasPrevious = true;
    web.GetRecordLists().GetSelectedListInfo(kRecordKindDefect, &hasNext, &hasPrevious);
    EXPECT_TRUE(hasNext);
    EXPECT_FALSE(hasPrevious);
    EXPECT_EQ(step(-1, true).first, 0);
    CAXRequestGetNextPrevSelected none;
    // No selection was set for this kind, so even a request for the cursor has nothing to answer
    // and gives 6.
    none.m_kind = kRecordKindUser;
    none.m_recordId = -1;
    EXPECT_EQ(
        static_cast<CAXRequestResponse*>(HandleGetNextPrevSelectedRequest(web, none).get())->GetStatus(), 6);
}

TEST_F(RecordListTest, TenThousandDefectsListWhole) {
    constexpr int32_t kDefects = 10000;
    Reopen();  // saves without flushing every file
    for (int32_t i = 0; i < kDefects; ++i) {
        CDefect defect;
        defect.m_addLocation = 1;
        defect.SetSummary(CAXString("Bulk"));
        // ASSERT ends the test at the first failed save instead of reporting thousands of them.
        ASSERT_NE(Db().SaveDefectRecord(&defect, true), -1) << i;
    }
    Reopen();
    ASSERT_EQ(cache_->GetDefects().GetCount(), kDefects);
    std::unique_ptr<Response> response = List(Session(admin_), kRecordKindDefect);
    EXPECT_EQ(response->m_totalCount, kDefects);
    EXPECT_EQ(response->m_rowCount, kDefects);
    const std::vector<int32_t> ids = RowIds(*response);
    // The set drops duplicates, so equal sizes mean that no defect is listed twice in place of
    // another.
    EXPECT_EQ(std::set<int32_t>(ids.begin(), ids.end()).size(), static_cast<size_t>(kDefects));
}

}  // namespace

namespace {

TEST_F(RecordListTest, FoundInVersionColumnsFollowTheVersionSortingOption) {
    AddDefect("Versioned", admin_);
    Reopen();
    for (const bool advanced : {true, false}) {
        SCOPED_TRACE(advanced);
        // Changed on the live cache after Reopen, since opening the project again would replace
        // the cache that holds the option. Turning it on and then off shows that the column type
        // follows the current value.
        cache_->GetOptions().m_advancedVersionSort = advanced ? 1 : 0;
        CAXUserSession& desktop = Session(admin_);
        Columns(desktop, kRecordKindDefect, {1, 12});
        std::unique_ptr<Response> response = List(desktop, kRecordKindDefect);
        EXPECT_EQ(response->m_recordList.object->GetColumnType(1), kValueNumberOrDash)
            << "the first row's value kinds become the columns'";
        EXPECT_EQ(response->m_recordList.object->GetColumnType(2), advanced ? 33 : kValueText);
    }
}

TEST_F(RecordListTest, SoapListsEveryFieldButTheNoteFieldsWithTextCells) {
    AddDefect("Soap one", admin_);
    AddDefect("Soap two", admin_);
    // Passes number 2 alone, so a request with this filter must count 1 where the unfiltered one
    // counts 2.
    const int32_t narrow = AddFilter("Only number 2", kFilterShared, admin_, 2, 2);
    Reopen();
    CAXUserSession& soap = Session(admin_, {}, CAXSession::kFlagSoap);
    // Remembered so that the end of the test can show that a filter sent with a request does not
    // become the user's active one.
    const int32_t ownFilter = soap.GetRecordLists().GetWindowSettings(kRecordKindDefect)->m_filter;
    const auto ask = [&](int32_t filterId) {
        CAXRequestGetSoapRecordList request;
        request.m_kind = kRecordKindDefect;
        request.m_filterId = filterId;
        std::unique_ptr<CAXRequestResponse> answer = HandleGetSoapRecordListRequest(soap, request);
        std::unique_ptr<CAXRequestGetSoapRecordListResp> copy;
        EXPECT_TRUE(ax::testing::MessageRoundTrips(*answer, copy));
        return copy;
    };
    std::unique_ptr<CAXRequestGetSoapRecordListResp> all = ask(-1);
    ASSERT_EQ(all->GetStatus(), 0);
    EXPECT_EQ(all->m_totalCount, 2);
    EXPECT_EQ(all->m_rowCount, 2);
    const CAXRecordList& list = *all->m_recordList.object;
    // No columns were chosen for this session, and the answer still has more than ten of them, one
    // title to each.
    EXPECT_GT(list.GetColumnCount(), 10);
    EXPECT_EQ(all->m_columnTitles.object->GetCount(), list.GetColumnCount());
    for (int32_t c = 1; c <= list.GetColumnCount(); ++c) {
        const int32_t code = list.GetColumnCode(c);
        // Codes 86, 87 and 89 to 92 must be missing; 88 lies between them and is allowed.
        EXPECT_TRUE(code != 86 && code != 87 && (code < 89 || code > 92)) << code;
    }
    int32_t summaryColumn = 0;
    int32_t kind = 0;
    // Turns the field code 2 into its position in the list, which GetCellAt needs; the place of
    // the summary among so many columns is not fixed here.
    ASSERT_TRUE(list.FindColumn(2, &summaryColumn, &kind));
    AXRecordListCell cell = 0;
    ASSERT_TRUE(list.GetCellAt(1, summaryColumn, &cell, &kind));
    // Both summaries begin with "Soap", so the check holds whichever defect comes first.
    EXPECT_EQ(std::string(reinterpret_cast<const CAXString*>(cell)->GetCString()).rfind("Soap", 0), 0u);

    // A filter for this request only; the user's own stays.
    EXPECT_EQ(ask(narrow)->m_totalCount, 1);
    EXPECT_EQ(soap.GetRecordLists().GetWindowSettings(kRecordKindDefect)->m_filter, ownFilter);
    // The narrow filter applied to its own request; the next one counts both defects again.
    EXPECT_EQ(ask(-1)->m_totalCount, 2);
}

TEST_F(RecordListTest, TheSoapListIsServedToSoapSessionsAlone) {
    AddDefect("Soap only", admin_);
    Reopen();
    // Takes no session: the handlers are installed for the class, and the sessions made below find
    // them through HandleRequest. Calling the handler directly, as the test before does, would
    // pass by the check on the session's type.
    RegisterRecordListHandlers();
    struct Case {
        const char* name;
        uint32_t flags;
        uint8_t status;
    } cases[] = {
        {"desktop", 0, CAXUserSession::kStatusProcessingError},
        {"web", CAXSession::kFlagWeb, CAXUserSession::kStatusProcessingError},
        {"add-in", CAXSession::kFlagAddIn, CAXUserSession::kStatusProcessingError},
        {"soap", CAXSession::kFlagSoap, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CAXUserSession& session = Session(admin_, {}, c.flags);
        CAXRequestGetSoapRecordList request;
        request.m_kind = kRecordKindDefect;
        request.m_filterId = -1;
        std::unique_ptr<CAXRequestResponse> answer = session.HandleRequest(request);
        ASSERT_NE(answer, nullptr);
        EXPECT_EQ(answer->GetStatus(), c.status);
        if (c.status != 0) {
            EXPECT_STREQ(answer->GetText().GetCString(), CAXUserSession::kUnhandledText);
        } else {
            // The cast proves that the answer is the real list response and not a plain one that
            // happens to have status 0.
            auto* list = dynamic_cast<CAXRequestGetSoapRecordListResp*>(answer.get());
            ASSERT_NE(list, nullptr);
            EXPECT_EQ(list->m_totalCount, 1);
        }
    }
}

TEST_F(RecordListTest, ItemListsGiveTheWholeCacheListOrTheAskedRecords) {
    const int32_t ann = AddUser("Ann", "ann");
    Reopen();
    CAXUserSession& session = Session(admin_);
    // Works like the List helper but without comparing bytes. An empty id list asks for the whole
    // cache list.
    const auto ask = [&](int32_t kind, std::initializer_list<int32_t> ids) {
        CAXRequestGetItemToTrackList request;
        request.m_kind = kind;
        for (int32_t id : ids) request.m_recordIds.AppendValue(id);
        // Read back as the client reads it (the reader re-sorts the records,
        // so the bytes need not come back the same).
        std::unique_ptr<CAXRequestResponse> answer = HandleGetItemToTrackListRequest(session, request);
        std::unique_ptr<CAXReqBuffer> bytes = answer->ToBuffer();
        std::unique_ptr<CAXRequest> read = CreateMessageFromBuffer(*bytes);
        auto* typed = dynamic_cast<CAXRequestGetItemToTrackListResp*>(read.get());
        EXPECT_NE(typed, nullptr);
        // typed points at the object that read owns. Ownership is given up here and taken by the
        // returned pointer, so the object is deleted once.
        read.release();
        return std::unique_ptr<CAXRequestGetItemToTrackListResp>(typed);
    };
    EXPECT_EQ(ask(kRecordKindUser, {})->m_list.object->GetCount(), Users().GetCount());
    // An id that belongs to no record is left out without an error, so two asked ids give one
    // item.
    std::unique_ptr<CAXRequestGetItemToTrackListResp> picked = ask(kRecordKindUser, {ann, 999999});
    ASSERT_EQ(picked->m_list.object->GetCount(), 1);
    EXPECT_EQ(picked->m_list.object->GetItem(1)->m_recordId, ann);
    EXPECT_EQ(ask(AXFourCC("prio"), {})->m_listKind, AXFourCC("prio"));
    // For an unknown kind the list kind comes back as 0, where a known one is echoed.
    EXPECT_EQ(ask(AXFourCC("zzzz"), {})->m_listKind, 0);
}

TEST_F(RecordListTest, PersonListsCarryNoPasswordAndOnlyTheSessionsOwnSourceControlPassword) {
    const int32_t ann = AddUser("Ann", "ann");
    Reopen();
    // Both passwords are put on the cached records after Reopen, so the answer has real values to
    // replace or to keep.
    static_cast<CUser*>(Users().FindById(ann))->GetDisplaySettings()->m_sccPassword = "ann-scc";
    Admin()->GetDisplaySettings()->m_sccPassword = "admin-scc";
    CAXUserSession& session = Session(admin_);
    // The whole list and a list of picked records are both tried, since the rule on passwords has
    // to hold in either form of the request.
    for (const bool picked : {false, true}) {
        CAXRequestGetItemToTrackList request;
        request.m_kind = kRecordKindUser;
        if (picked) {
            request.m_recordIds.AppendValue(ann);
            request.m_recordIds.AppendValue(admin_);
        }
        std::unique_ptr<CAXRequestResponse> answer = HandleGetItemToTrackListRequest(session, request);
        std::unique_ptr<CAXReqBuffer> bytes = answer->ToBuffer();
        std::unique_ptr<CAXRequest> read = CreateMessageFromBuffer(*bytes);
        auto* typed = dynamic_cast<CAXRequestGetItemToTrackListResp*>(read.get());
        ASSERT_NE(typed, nullptr);
        ASSERT_NE(typed->m_list.object, nullptr);
        const auto* annSeen = static_cast<const CUser*>(typed->m_list.object->FindById(ann));
        const auto* own = static_cast<const CUser*>(typed->m_list.object->FindById(admin_));
        ASSERT_NE(annSeen, nullptr);
        ASSERT_NE(own, nullptr);
        // Another person's password is replaced by the placeholder text, while the session's own
        // user gets the real one back for source control. The login password is replaced as well.
        EXPECT_STREQ(annSeen->GetDisplaySettings()->m_sccPassword.GetCString(), CNVUser::kUnchangedPassword);
        EXPECT_STREQ(own->GetDisplaySettings()->m_sccPassword.GetCString(), "admin-scc");
        EXPECT_STREQ(annSeen->Password.GetCString(), CNVUser::kUnchangedPassword);
    }
    // The replacement must happen on what is sent. If it touched the cached record, the user's
    // stored password would be lost for later use.
    EXPECT_STREQ(static_cast<CUser*>(Users().FindById(ann))->GetDisplaySettings()->m_sccPassword.GetCString(),
                 "ann-scc")
        << "the cached record keeps its password";
}

TEST_F(RecordListTest, ColumnHeadingsOfferTheKindsFieldsLessTheHiddenOnes) {
    CAXUserSession& session = Session(admin_, {{}, false, 0, {2}});
    // Position 2 of {1, 6} makes field 6 the primary sort, which is what the response must report.
    Columns(session, kRecordKindDefect, {1, 6}, 2);
    CAXRequestLoadEditColumnHeadings request;
    request.m_kind = kRecordKindDefect;
    std::unique_ptr<CAXRequestResponse> answer = HandleLoadEditColumnHeadingsRequest(session, request);
    std::unique_ptr<CAXRequestLoadEditColumnHeadingsResp> response;
    ASSERT_TRUE(ax::testing::MessageRoundTrips(*answer, response));
    EXPECT_EQ(response->GetStatus(), 0);
    EXPECT_EQ(response->m_columns.GetCount(), 2);
    EXPECT_EQ(response->m_primarySort, 6);
    const CAXDropdownData& choices = *response->m_columnChoices.object;
    // Starts at -1 so that the 0 expected below must have been written by GetAt. The first choice,
    // with id 0, is the entry for a column left unused.
    int32_t id = -1;
    CAXString text;
    ASSERT_TRUE(choices.GetAt(1, &id, &text));
    EXPECT_EQ(id, 0);
    EXPECT_STREQ(text.GetCString(), "-- Not Used --");
    EXPECT_NE(choices.FindId(1), 0);
    EXPECT_EQ(choices.FindId(2), 0) << "a hidden field is not offered";
    EXPECT_GT(response->m_displayNames.GetCount(), 0);
}

}  // namespace

namespace {

// Value cells of every kind the records give (numbers, texts, dates, the
// status column, id arrays, phones) are owned by their rows and travel whole.
TEST_F(RecordListTest, DesktopCellsOfEveryValueKindTravelWhole) {
    const int32_t ann = AddUser("Ann", "ann");
    const int32_t id = AddDefect("Cells", ann);
    Reopen();
    Assign(id, {ann, admin_});
    CAXUserSession& desktop = Session(admin_);
    // The checks below go by position: field 6 is the third column, field 50 the seventh and field
    // 101 the ninth.
    Columns(desktop, kRecordKindDefect, {1, 2, 6, 8, 9, 37, 50, 54, 101, 103});
    std::unique_ptr<Response> defects = List(desktop, kRecordKindDefect);
    const CAXRecordList& list = *defects->m_recordList.object;
    ASSERT_EQ(list.GetRowCount(), 1);
    EXPECT_EQ(list.GetColumnType(3), kValueStatusColumn);
    EXPECT_EQ(list.GetColumnType(7), kValueDateTime);
    // Asserted before the cell is read, because the cast to an id array is valid for this value
    // kind alone.
    ASSERT_EQ(list.GetColumnType(9), kValueIdArray);
    AXRecordListCell cell = 0;
    int32_t kind = 0;
    ASSERT_TRUE(list.GetCellAt(1, 9, &cell, &kind));
    EXPECT_EQ(reinterpret_cast<const CAdvDynamicArray*>(cell)->GetCount(), 2) << "both assignees";

    Columns(desktop, kRecordKindUser, {1, 3, 4, 9, 12});
    std::unique_ptr<Response> users = List(desktop, kRecordKindUser);
    EXPECT_EQ(users->m_recordList.object->GetColumnType(2), kValuePhone);
    // The administrator and Ann; nobody else was added.
    EXPECT_EQ(users->m_rowCount, 2);
}

}  // namespace

namespace {

TEST_F(RecordListTest, AListRequestEndsTheEditAndGivesItsLockBack) {
    const int32_t id = AddDefect("Being edited", admin_);
    Reopen();
    CAXUserSession& session = Session(admin_);
    int32_t status = -1;
    // Editing the defect takes a lock held by the session id. The check that follows makes sure
    // the lock exists, so that its absence at the end means something.
    ASSERT_TRUE(session.SetEditingRecord(kRecordKindDefect, id, true, status));
    ASSERT_EQ(LockHolder(id, kRecordKindDefect), session.GetSessionId());
    EXPECT_EQ(List(session, kRecordKindDefect)->GetStatus(), 0);
    // 0 means that nobody holds the record. Asking for the list was enough; the test does not end
    // the edit itself.
    EXPECT_EQ(LockHolder(id, kRecordKindDefect), 0);
}

}  // namespace

namespace {

TEST_F(RecordListTest, AChangeDropsTheWebListsItMakesStale) {
    const int32_t ann = AddUser("Ann", "ann");
    const int32_t assigned = AddDefect("Assigned to Ann", admin_);
    const int32_t other = AddDefect("Not Ann's", admin_);
    // One filter will be the session's active one and the other not, because a change to the
    // active filter also makes the defect list stale.
    const int32_t annsFilter = AddFilter("Ann's current", kFilterShared, ann);
    const int32_t otherFilter = AddFilter("Another", kFilterShared, ann);
    const int32_t task = AddTask("Ann's to-do", ann);
    Reopen();
    Assign(assigned, {ann});

    const int32_t d = kRecordKindDefect, u = kRecordKindUser, c = kRecordKindCustomer,
                  g = kRecordKindUserGroup, s = kRecordKindTestConfig, f = kRecordKindDefectFilter,
                  r = kRecordKindReport, t = kRecordKindTask;
    struct Case {
        CChangeNotification change;
        std::set<int32_t> dropped;
    };
    // A list is dropped when its content may depend on the change. Changing Ann's assigned defect
    // drops defects and tasks, since her task list has an entry derived from it; another defect
    // drops defects alone. Her active filter drops filters and defects, any other filter just
    // filters. The change type counts too: type 6 on a defect drops nothing, and type 2 on a group
    // drops the defect list where type 1 does not.
    const Case cases[] = {
        {{assigned, AXFourCC("atch"), 1}, {d}},
        {{ann, u, 2}, {u}},
        {{ann, c, 3}, {c}},
        {{ann, u, 4}, {u, c}},
        {{assigned, d, 2}, {d, t}},
        {{other, d, 2}, {d}},
        {{other, d, 6}, {}},
        {{annsFilter, f, 2}, {f, d}},
        {{otherFilter, f, 2}, {f}},
        {{1, r, 3}, {r}},
        {{1, s, 1}, {s}},
        {{task, t, 2}, {t}},
        {{1, g, 2}, {g, d}},
        {{1, g, 1}, {g}},
        {{1, AXFourCC("fdef"), 2}, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.change.m_recordId) + " " + std::to_string(k.change.m_changeType));
        // Each case needs its own session, because the notification before has already dropped
        // some lists.
        CAXUserSession& web = WebSession(ann);
        CAXSessionLists& lists = web.GetRecordLists();
        lists.GetWindowSettings(d)->m_filter = annsFilter;
        // GetSessionList makes the list if there is none, so each kind has something to lose.
        // PeekSessionList below then tells which ones are gone.
        for (int32_t kind : CAXSessionLists::kKinds) lists.GetSessionList(kind);
        lists.ApplyWebChangeNotification(k.change);
        for (int32_t kind : CAXSessionLists::kKinds)
            EXPECT_EQ(lists.PeekSessionList(kind) == nullptr, k.dropped.count(kind) == 1) << kind;
    }
}

}  // namespace

namespace {

// The cache's change notification reaches a web session through the
// session manager; the delivery before its next request drops the stale
// list, and that request lists the new defect.
TEST_F(RecordListTest, AChangeReportedByTheCacheMakesAWebSessionRebuildItsList) {
    AddDefect("One", admin_);
    Reopen();
    // Ties the link to the scope of the test: the destructor clears it even when a failed ASSERT
    // leaves early, so the cache does not keep a pointer to a manager that is about to end.
    struct Link {
        explicit Link(CCacheSessionLink* link) { SetCacheSessionLink(link); }
        ~Link() { SetCacheSessionLink(nullptr); }
    } link(&mgr_);
    RegisterRecordListHandlers();
    CAXUserSession& web = WebSession(admin_);
    // Goes through HandleRequest instead of calling the handler as List does, since waiting
    // changes are delivered there, ahead of the handler.
    const auto listThroughTheDispatcher = [&] {
        CAXRequestGetRecordList request;
        request.m_kind = kRecordKindDefect;
        std::unique_ptr<CAXRequestResponse> answer = web.HandleRequest(request);
        std::unique_ptr<Response> copy;
        EXPECT_TRUE(ax::testing::MessageRoundTrips(*answer, copy));
        return copy;
    };
    EXPECT_EQ(listThroughTheDispatcher()->m_totalCount, 1);

    auto* added = new CDefect();
    added->SetSummary(CAXString("Two"));
    ASSERT_NE(Db().SaveDefectRecord(added, true), -1);
    AddToCache(added);
    EXPECT_EQ(listThroughTheDispatcher()->m_totalCount, 1) << "no change reported yet";
    // The sending reaches the manager through the link. The session's list is dropped when its
    // next request comes in, and that same request then builds the new one with two defects.
    cache_->SendOutChangeNotification(CChangeNotification(added->m_recordId, kRecordKindDefect, 1));
    EXPECT_EQ(listThroughTheDispatcher()->m_totalCount, 2);
}

}  // namespace

namespace {

TEST_F(RecordListTest, MaskRequestsTakeTheOptionBitsFromTheProject) {
    // Two options with opposite values, so that the masks must follow each of them and not a
    // common default. They are set on the live cache, and no Reopen follows.
    cache_->GetOptions().m_webHideNavigation = 1;
    cache_->GetOptions().m_webReplaceGraphics = 0;
    CAXUserSession& session = Session(admin_, {{5, 6, 7, 8}});

    CAXRequestGetListAvailFlagsAndFieldLookupList flags;
    std::unique_ptr<CAXRequestResponse> answer = HandleGetListAvailFlagsAndFieldLookupList(session, flags);
    std::unique_ptr<CAXRequestGetListAvailFlagsAndFieldLookupListResp> list;
    ASSERT_TRUE(ax::testing::MessageRoundTrips(*answer, list));
    // 0x41FB is 0x4000 for the navigation option and 0x01FB for the lists; in the latter the bit
    // 0x4 is clear because the rights 5 to 8 are denied.
    EXPECT_EQ(static_cast<uint16_t>(list->m_listFlags), 0x41FB) << "no user rights, option bit 0x4000 only";
    EXPECT_EQ(list->m_directoryCommands, 15) << "both directory rights held";
    ASSERT_NE(list->m_displayNames.object, nullptr);
    EXPECT_GT(list->m_displayNames.object->GetCount(), 0);

    CAXRequestGetProjectAdminAvail admin;
    answer = HandleGetProjectAdminRequest(session, admin);
    std::unique_ptr<CAXRequestGetProjectAdminAvailResp> masks;
    ASSERT_TRUE(ax::testing::MessageRoundTrips(*answer, masks));
    EXPECT_EQ(static_cast<uint16_t>(masks->m_adminFlags), 0x5FFF);
    // Both requests report the list mask, and for the same session the two must agree.
    EXPECT_EQ(masks->m_listFlags, list->m_listFlags);
}

}  // namespace
