// The admin protocol's shared rules and list answers: the log's level filter
// and sort, the project folder checks of both sides, the checks of the
// network settings (ports, the directory server's address), and the list answers
// (log, projects, mail) read back as written.
#include "messages/admin/admin_records.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/values/ax_req_buffer.h"
#include "messages/admin/admin_messages.h"
#include "messages/admin/mail_records.h"
#include "messages/admin/network_setting_rules.h"
#include "messages/admin/project_folder_rules.h"

namespace {

// The entry comes from new and is handed to a list, which deletes it because m_ownsItems starts
// out true. The time is fixed at noon in March 2026, so two entries with the same day carry equal
// dates and fall to the record id when sorted.
CAXLogMessage* Entry(int32_t id, int16_t level, int16_t day) {
    auto* entry = new CAXLogMessage();
    entry->m_recordId = id;
    entry->m_level = level;
    entry->m_date = CNVDateTime(2026, 3, day, 12, 0, 0);
    entry->m_message.Assign(("entry " + std::to_string(id)).c_str());
    return entry;
}

// Returns the record ids in list order, so one vector comparison checks both which entries are
// present and how they are sorted. List positions start at 1, hence the loop up to and including
// GetCount().
std::vector<int32_t> Ids(const CAXLogMessageList& list) {
    std::vector<int32_t> ids;
    for (int32_t i = 1; i <= list.GetCount(); ++i) ids.push_back(list.GetAt(i)->m_recordId);
    return ids;
}

TEST(LogLevelFilterTest, WarningWithEachModeTakesItsSideOfTheLevels) {
    // Level 3 is the chosen level throughout. It appears in the result of each mode, since an
    // equal level passes whatever the mode; the modes differ only in which neighbours join it.
    const struct {
        int32_t mode;
        std::vector<int32_t> passing;
    } cases[] = {
        {kLogFilterAndMoreSevere, {1, 2, 3}},
        {kLogFilterAndLessSevere, {3, 4, 5}},
        {kLogFilterOnly, {3}},
    };
    for (const auto& c : cases) {
        std::vector<int32_t> passing;
        for (int32_t level = 1; level <= 5; ++level)
            if (PassesLogLevelFilter(level, 3, c.mode)) passing.push_back(level);
        EXPECT_EQ(passing, c.passing) << "mode " << c.mode;
    }
}

TEST(LogLevelFilterTest, FillRefersToTheSourceEntriesSortedByDateWithTiesByRecordId) {
    // The log is declared outside the inner block so that it outlives the filtered view, which
    // only points at its entries. The ids go in as 4, 1, 3, 2, an order that matches neither the
    // dates nor the ids.
    CAXLogMessageList log;
    log.Add(Entry(4, 5, 2));
    log.Add(Entry(1, 1, 3));
    log.Add(Entry(3, 3, 2));
    log.Add(Entry(2, 4, 1));
    {
        CAXLogMessageFilteredList shown;
        shown.m_sortColumn = 1;
        shown.m_ascending = false;
        // Level 5 with the more severe side lets levels 1 to 5 through, so this call tests sorting
        // alone. Ascending, the days give 2 (day 1), 3 and 4 (day 2, by id), 1 (day 3); descending
        // turns the whole sequence round, ties included, into 1, 4, 3, 2.
        shown.Fill(log, 5, kLogFilterAndMoreSevere);
        EXPECT_EQ(Ids(shown), (std::vector<int32_t>{1, 4, 3, 2}))
            << "newest first, equal dates by id (reversed)";
        shown.m_ascending = true;
        // Levels 3 and up pass, which drops id 1 with its level 1. The direction was set straight
        // on the member, so it takes effect through the sort inside Fill. Days 1, 2, 2 then give
        // 2, 3, 4.
        shown.Fill(log, 3, kLogFilterAndLessSevere);
        EXPECT_EQ(Ids(shown), (std::vector<int32_t>{2, 3, 4}));
        // The log holds levels 5, 1, 3 and 4, so nothing matches level 2 alone. A count of 0 also
        // shows that Fill drops the three references left by the call before.
        shown.Fill(log, 2, kLogFilterOnly);
        EXPECT_EQ(shown.GetCount(), 0);
    }
    // The filtered list let go of the entries without deleting them.
    EXPECT_EQ(log.GetCount(), 4);
    // Reads the text through the pointer, because the count alone would not show that the objects
    // are still alive. Id 4 is still in first place, so sorting the view left the log's own order
    // untouched.
    EXPECT_EQ(log.GetAt(1)->m_message.GetCString(), std::string("entry 4"));
}

TEST(ProjectFolderRulesTest, TypedTextsPassByTheServersKind) {
    // The same text can change its verdict with either setting: "C:\dbs\Sample" fails for os 0
    // until full paths are allowed, and "a/b" fails for os 0 and 2 but passes for os 7.
    const struct {
        const char* text;
        int16_t os;
        bool fullPaths;
        bool passes;
    } cases[] = {
        {"Sample", 0, false, true},
        {"C:\\dbs\\Sample", 0, false, false},
        {"C:\\dbs\\Sample", 0, true, true},
        {"a/b", 0, true, false},
        {"what?", 1, true, false},
        {"a/b", 2, false, false},
        {"/srv/ambrix/AXDbs/Sample", 2, true, true},
        {"a:b\\c", 2, false, true},
        {"a/b", 7, false, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProjectFolderCharactersPass(c.text, c.os, c.fullPaths), c.passes)
            << c.text << " os " << c.os << " full " << c.fullPaths;
}

TEST(ProjectFolderRulesTest, TheServerRefusesStepsOutControlCharactersAndSeparatorsWithoutFullPaths) {
    // Two dots are refused as a whole path step, even with full paths allowed, but pass inside a
    // name such as "x..y" or "..a". Steps of dots followed by a space, as in "a/.. " and "... /x",
    // are refused as well.
    const struct {
        std::string text;
        bool fullPaths;
        bool refused;
    } cases[] = {
        {"Sample", false, false},        {"..", false, true},
        {"a/../b", true, true},          {"..\\up", true, true},
        {"/srv/AXDbs/..", true, true},   {"x..y", false, false},
        {"/srv/AXDbs/New", true, false}, {"/srv/AXDbs/New", false, true},
        {"C:dbs", false, true},          {"line\nbreak", true, true},
        {"tab\t", false, true},          {"del\x7F", false, true},
        {"star*", true, true},           {"a/.. ", true, true},
        {"... /x", true, true},          {"..a", false, false},
    };
    // An accepted text yields a null pointer and a refused one its message, so the null test is
    // the verdict. PrintToString escapes the line break and the control characters in the failure
    // output.
    for (const auto& c : cases)
        EXPECT_EQ(ProjectFolderRefusal(c.text, c.fullPaths) != nullptr, c.refused)
            << ::testing::PrintToString(c.text) << " full " << c.fullPaths;
    // The same text is refused either way, but the wording follows the flag: a directory name
    // without full paths, a path name with them.
    EXPECT_STREQ(ProjectFolderRefusal("..", false), "Invalid characters in directory name.");
    EXPECT_STREQ(ProjectFolderRefusal("..", true), "Invalid characters in path name.");
}

template <class Response>
std::unique_ptr<Response> ReadBack(Response& written) {
    CAXReqBuffer buffer;
    written.Write(buffer);
    // Read expects to start at the message body, so the position is set just behind the header
    // first.
    buffer.SetPosition(CAXReqBuffer::kHeaderSize);
    auto read = std::make_unique<Response>();
    // An EXPECT is needed here because ASSERT macros only work in functions that return void.
    // After a failed read the caller still gets a non-null object.
    EXPECT_TRUE(read->Read(buffer));
    return read;
}

TEST(NetworkSettingRulesTest, APortIsTakenAsTypedOrRefusedNamingTheField) {
    // The lower bound is part of each case: "80" fails from 1024, while "0000000080" passes from
    // 1. The last text has more digits than a 64-bit integer holds, so it must be refused without
    // a conversion that could throw.
    const struct {
        const char* typed;
        int32_t low;
        bool passes;
    } cases[] = {
        {"8099", 1024, true},  {"09000", 1024, true},   {"1024", 1024, true},  {"65535", 1024, true},
        {"1023", 1024, false}, {"80", 1024, false},     {"0", 1024, false},    {"65536", 1024, false},
        {"99999", 1024, false}, {"", 1024, false},      {" 8099", 1024, false}, {"8o99", 1024, false},
        {"-1", 1, false},      {"1", 1, true},          {"0000000080", 1, true}, {"00000000000065536", 1, false},
        {"184467440737095516150", 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const std::string problem = ax::admin::PortProblem(c.typed, "server port", c.low);
        if (c.passes)
            EXPECT_EQ(problem, "");
        else
            EXPECT_EQ(problem, "The server port must be a number between " + std::to_string(c.low) +
                                   " and 65535, not \"" + c.typed + "\".");
    }
}

TEST(NetworkSettingRulesTest, AnAddressIsAHostNameOrAnIpv4AddressOrRefusedNamingTheField) {
    // The 63 and 64 letter names sit on either side of the label limit. "1.2.3" consists of digits
    // and dots only, so it is judged as an address and fails for having three parts.
    const struct {
        std::string typed;
        bool passes;
    } cases[] = {
        {"127.0.0.1", true},         {"dirserver", true},        {"ds-1.example.test", true},
        {"10.0.0.255", true},        {"no such host;x", false},  {"", false},
        {"300.1.1.1", false},        {"1.2.3", false},           {"-ds.example", false},
        {"ds..example", false},      {"ds.example.", false},     {"d\xc3\xa9s", false},
        {std::string(64, 'a'), false}, {std::string(63, 'a'), true}, {"host:5100", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const std::string problem = ax::admin::HostProblem(c.typed, "directory server address");
        if (c.passes)
            EXPECT_EQ(problem, "");
        else
            EXPECT_EQ(problem, "The directory server address must be a host name or an IPv4 address, not \"" +
                                   c.typed + "\".");
    }
}

TEST(AdminListAnswersTest, ListsAndTheFullPathFlagReadBackAsWritten) {
    CAXRequestLogListResp log;
    log.m_log = std::make_unique<CAXLogMessageList>();
    log.m_log->Add(Entry(7, 2, 5));
    auto logRead = ReadBack(log);
    // Stops the test here when the list is missing, since the next line dereferences it.
    ASSERT_NE(logRead->m_log, nullptr);
    EXPECT_EQ(Ids(*logRead->m_log), (std::vector<int32_t>{7}));

    CAXRequestDataBaseListResp projects;
    projects.m_projects = std::make_unique<CAXDbProjectList>();
    auto* project = new CAXDbProject();
    project->m_recordId = 3;
    project->m_listOrder = 2;
    project->m_folder.Assign("Sample");
    // The list owns the project from here on, so the test does not delete it.
    projects.m_projects->InsertByListOrder(project);
    projects.m_fullPathAllowed = 1;
    auto projectsRead = ReadBack(projects);
    ASSERT_NE(projectsRead->m_projects, nullptr);
    EXPECT_EQ(projectsRead->m_projects->GetAt(1)->m_recordId, 3);
    EXPECT_EQ(projectsRead->m_fullPathAllowed, 1);

    // m_mail is left null. ReadBack still expects Read to succeed, so a missing list has to be
    // told apart from both an empty list and a broken message.
    CAXRequestMailListResp mail;
    auto mailRead = ReadBack(mail);
    EXPECT_EQ(mailRead->m_mail, nullptr) << "an absent list stays absent";
}

}  // namespace
