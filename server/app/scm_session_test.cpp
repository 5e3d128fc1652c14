// The source-control server's session on both real programs: it connects
// as its own client kind, logs on with a project user whose password the
// directory server checks against its stored hash, and asks for the defects
// assigned to a user.
#include <cctype>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/protocol/ax_connection_messages.h"
#include "foundation/protocol/ax_message_factory.h"
#include "messages/ax_defect_messages.h"
#include "messages/ax_report_messages.h"
#include "model/defect.h"
#include "model/defect_workflow.h"
#include "model/event.h"
#include "model/field_security.h"
#include "model/group.h"
#include "model/scc_file.h"
#include "model/user.h"
#include "server/app/both_servers_test_helpers.h"
#include "server/db/project/project_database.h"
#include "testing/temp_folder.h"
#include "testing/two_servers.h"

namespace {

using ax::testing::TrackerClient;

using both_servers::kSourceControlServer;
// The default workflow's assigning event.
constexpr int32_t kAssignEvent = 1;

// Two defects, a project user "viewer" (also a directory user) in a group
// without right 1 (add defects) and right 6 (view users) that hides the
// defects' summary, to whom the second defect is assigned, and "blind", in a
// group without right 2 (view defects).
bool FillScmProject(const std::string& folder) {
    // The two defects are made first, because the rest of this function opens the same folder,
    // assigns one of them and saves it back. A false result at any step means the project is not
    // usable for the tests.
    std::string why;
    if (!ax::testing::AddDefects(folder, 2, &why)) return false;
    CAmbrixDatabase db;
    int32_t status = 1;
    bool repair = false;
    if (!db.Initialize(folder.c_str(), &status, true) || !db.OpenDatabaseTables(&repair)) return false;
    CUserGroup group;
    group.Name = "Viewers";
    // Rights are granted unless listed here, so the group keeps right 2 and its user can still
    // open defects. That lets the tests tell a hidden field from a refused record.
    auto* denied = new CAdvDynamicArray();
    denied->AppendValue(1);
    denied->AppendValue(6);
    group.SetDeniedRights(denied);
    // Field 2 is the defect summary: the tests expect it blank in the assignment list and absent
    // from this user's report pages.
    group.GetFieldSec().SetFieldSecurity(2, kFieldSecurityEdit, kFieldHidden);
    // The group is saved before its user because the user record refers to it by the id this call
    // returns.
    const int32_t groupId = db.SaveUserGroupRecord(&group);
    CUser viewer;
    viewer.FirstName = "Vic";
    viewer.LastName = "Viewer";
    viewer.LoginName = "viewer";
    viewer.idUsrGroup = groupId;
    // A failed group save gives no positive id. In that case no user is written and -1 carries the
    // failure into ok.
    const int32_t viewerId = groupId > 0 ? db.SaveUserRecord(&viewer, false) : -1;
    // From here on failures are gathered in ok instead of returned at once, so control always
    // reaches the closing calls at the end.
    bool ok = viewerId > 0;
    CDefectWorkflow workflow;
    CDefectList defects;
    // The workflow is read before the defects because the defect list is loaded against it. The
    // count check also guards the two GetDefect calls below, which use positions 1 and 2.
    ok = ok && db.ReadWorkflowDefinition(workflow) && db.ReadAllDefectsIntoDefectList(&defects, &workflow) &&
         defects.GetCount() == 2;
    // A null pointer here means either an earlier failure or a workflow without the event. The
    // check after the block turns the second case into a failure too.
    const CEventDefinition* assigning = ok ? workflow.FindEvent(kAssignEvent) : nullptr;
    if (assigning != nullptr) {
        // List positions start at 1 and need not follow the defect numbers, so the defect numbered
        // 2 is looked for at both positions.
        CDefect* second = defects.GetDefect(2)->m_number == 2 ? defects.GetDefect(2) : defects.GetDefect(1);
        auto* assign = new CDefectEvent();
        assign->CopyDefinitionValues(*assigning);
        assign->m_assignees.AppendValue(viewerId);
        assign->m_date.SetToday();
        second->AddEvent(assign, true, &workflow);
        // The state is updated after the event has been added and before the save, so the stored
        // record holds both the assignment and the state that goes with it.
        second->UpdateWorkflowState(workflow);
        // Only the second defect is written back. The first stays unassigned, which is why the
        // viewer's list must hold exactly one entry.
        ok = db.SaveDefectRecord(second, false) != -1;
    }
    ok = ok && assigning != nullptr;
    CUserGroup noDefects;
    noDefects.Name = "No defects";
    auto* withoutView = new CAdvDynamicArray();
    // Without right 2 this group's user can log on but gets status 5 when asking for assigned
    // defects.
    withoutView->AppendValue(2);
    noDefects.SetDeniedRights(withoutView);
    const int32_t noDefectsId = ok ? db.SaveUserGroupRecord(&noDefects) : -1;
    CUser blind;
    blind.FirstName = "Bill";
    blind.LastName = "Blind";
    blind.LoginName = "blind";
    blind.idUsrGroup = noDefectsId;
    ok = ok && noDefectsId > 0 && db.SaveUserRecord(&blind, false) > 0;
    db.CloseDatabaseTables();
    db.UnitializeDatabaseTables();
    return ok;
}

// Gives each test its own pair of running servers over a project filled by FillScmProject. Tests
// talk to the server through LogOn, Report and AddDefect; those that check what was stored finish
// with StoppedProjectDefects, which shuts the servers down and opens the project directly.
class SCMServerSessionTest : public both_servers::BothServersTest {
protected:
    void SetUp() override {
        BothServersTest::SetUp();
        ax::testing::TwoServersSetup setup;
        // The log-in names must match those saved by FillScmProject: the directory server needs a
        // user with a password, and the project needs a user record with a group, for the same
        // name.
        setup.otherUsers = {"viewer", "blind"};
        setup.fillProject = FillScmProject;
        StartServers(setup);
    }
    // Stops both servers and reads the project's defects with their children.
    std::unique_ptr<CDefectList> StoppedProjectDefects() {
        // The servers are stopped before the tables are opened here, so the read sees what they
        // finally stored. EXPECT is used because a fatal ASSERT cannot stand in a function that
        // returns a value.
        EXPECT_TRUE(servers_->Stop());
        // The folder is looked up while servers_ still exists, since ProjectFolder asks it for the
        // data folder. After the reset below, a test must not use servers_ again.
        const std::string folder = ProjectFolder();
        servers_.reset();
        auto defects = std::make_unique<CDefectList>();
        CAmbrixDatabase db;
        int32_t status = 1;
        bool repair = false;
        // Null tells the caller that the project could not be opened, so the result has to be
        // checked before use.
        if (!db.Initialize(folder.c_str(), &status, true) || !db.OpenDatabaseTables(&repair)) return nullptr;
        db.ReadAllDefectsIntoDefectList(defects.get(), nullptr);
        db.CloseDatabaseTables();
        db.UnitializeDatabaseTables();
        return defects;
    }
    std::string ProjectFolder() {
        // Searches the data folder at any depth for a file named DEFECTS, whatever its extension,
        // and returns the folder holding it with a closing slash. An empty string means that none
        // was found.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(servers_->DataFolder()))
            if (entry.path().stem() == "DEFECTS") return entry.path().parent_path().string() + "/";
        return "";
    }
    // A source-control server's connection, logged on or not: the log-on's status.
    uint8_t LogOn(TrackerClient& client, int32_t databaseId, const std::string& login, const std::string& password) {
        return both_servers::LogOnSourceControl(client, databaseId, login, password);
    }
    // A detail report of the records as text (request 1025): its status, and
    // its pages (split at the form feeds) in *pages, its text in *message.
    uint8_t Report(TrackerClient& client, const char* kind, const std::vector<int32_t>& ids,
                   std::vector<std::string>* pages, std::string* message = nullptr) {
        CAXRequestServerDetailReport ask;
        // Packs the four letters into one number with the first in the highest byte: "dfct"
        // becomes 0x64666374. The kind must therefore have at least four characters. Shifting
        // unsigned values keeps the top byte from overflowing a signed integer.
        ask.m_value =
            static_cast<int32_t>(static_cast<uint32_t>(kind[0]) << 24 | static_cast<uint32_t>(kind[1]) << 16 |
                                 static_cast<uint32_t>(kind[2]) << 8 | static_cast<uint32_t>(kind[3]));
        for (int32_t id : ids) ask.m_recordIds.AppendValue(id);
        auto answer = client.Ask(ask);
        auto* report = dynamic_cast<CAXRequestServerDetailReportResp*>(answer.get());
        EXPECT_NE(report, nullptr) << client.StatusText();
        // 255 stands for a missing answer or one of another type, apart from the statuses 0, 11
        // and 16 the tests expect. In this case *pages and *message keep their former contents.
        if (report == nullptr) return 255;
        if (message != nullptr) *message = report->GetText().GetCString();
        // Cleared so that a vector reused from an earlier report does not keep its pages, which
        // matters where a test expects a refused report to have none.
        pages->clear();
        const std::string text(report->m_html.GetCString(), static_cast<size_t>(report->m_html.GetLength()));
        // "a\fb" gives the pages "a" and "b", and empty text gives no page at all. A form feed at
        // the very end would add an empty last page, so the page counts in the tests also show
        // that form feeds stand only between pages.
        for (size_t start = 0; !text.empty();) {
            const size_t end = text.find('\f', start);
            pages->push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
            if (end == std::string::npos) break;
            start = end + 1;
        }
        return report->GetStatus();
    }
    // Adds a defect through request 1026 with that description: true when saved.
    static bool AddDefect(TrackerClient& client, const std::string& description) {
        CAXRequestServerDefectAdd add;
        add.AddFieldValue(AXFourCC("DESC"), description.c_str());
        auto answer = client.Ask(add);
        // No answer counts as not saved, just like an answer with the error flag.
        return answer != nullptr && !answer->HasFlags(CAXRequest::kFlagError);
    }
    static std::string Swapped(std::string text) {
        // Turns "aB1" into "Ab1": letters change case, while digits and signs stay as they are.
        for (char& c : text)
            c = std::isupper(static_cast<unsigned char>(c)) ? static_cast<char>(std::tolower(c))
                                                            : static_cast<char>(std::toupper(c));
        return text;
    }
};

// Each refused row differs from a good log-on in one value, so the status shows which check
// failed: 1 for the database, 3 for the user and 4 for the password. Both accepted rows use the
// right user and project, one with the password's case swapped.
TEST_F(SCMServerSessionTest, LogOnChecksDatabaseUserAndPasswordHash) {
    struct Case {
        int32_t database;
        std::string login;
        std::string password;
        uint8_t status;
    };
    const int32_t project = servers_->ProjectId();
    const Case cases[] = {
        {project + 40, servers_->Login(), servers_->Password(), 1},
        {project, "nobody", servers_->Password(), 3},
        {project, "", servers_->Password(), 3},
        {project, servers_->Login(), servers_->Password() + "x", 4},
        {project, servers_->Login(), "", 4},
        // The password compares without regard to case.
        {project, servers_->Login(), Swapped(servers_->Password()), 0},
        {project, servers_->Login(), servers_->Password(), 0},
    };
    for (const Case& c : cases) {
        // A new connection for each row keeps one log-on's outcome from influencing the next.
        TrackerClient client(servers_->ServerPort());
        EXPECT_EQ(LogOn(client, c.database, c.login, c.password), c.status) << c.login << " " << c.database;
    }
}

// Having no assigned defects is a success with empty lists, while a name the project does not know
// is an error with its own status and text. Both requests run on the same logged-on connection.
TEST_F(SCMServerSessionTest, AssignedDefectsOfAUserWithNoneAreEmptyListsAndTheRightsByte) {
    TrackerClient client(servers_->ServerPort());
    ASSERT_EQ(LogOn(client, servers_->ProjectId(), servers_->Login(), servers_->Password()), 0);

    CAXRequestServerFetchLimitedDefectDataByAssignment fetch;
    fetch.m_userName = servers_->Login().c_str();
    auto answer = client.Ask(fetch);
    auto* defects = dynamic_cast<CAXRequestServerFetchLimitedDefectDataByAssignmentResp*>(answer.get());
    // The cast yields null for a missing answer as well as for one of another type, so this one
    // check covers both.
    ASSERT_NE(defects, nullptr) << client.StatusText();
    EXPECT_EQ(defects->GetStatus(), 0);
    EXPECT_TRUE(defects->m_recordIds.empty());
    EXPECT_EQ(defects->m_summaries.GetCount(), 0);
    EXPECT_TRUE(defects->m_unlocked.empty());
    EXPECT_EQ(defects->m_rights, 1) << "the project's administrator holds rights 3 and 104";

    fetch.m_userName = "nobody";
    answer = client.Ask(fetch);
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer->GetStatus(), 6);
    EXPECT_STREQ(answer->GetText().GetCString(), "Unknown Ambrix username.");
}

// All three users ask the same question, the defects assigned to "viewer". What differs is who is
// logged on, so the test shows that the answer depends on the asking user's rights and not on the
// user asked about.
TEST_F(SCMServerSessionTest, AssignedDefectsFollowTheRightsAndFieldSecurityOfTheLoggedOnUser) {
    auto assignedToViewer = [](TrackerClient& client) {
        CAXRequestServerFetchLimitedDefectDataByAssignment fetch;
        fetch.m_userName = "viewer";
        return client.Ask(fetch);
    };
    // Without the right to view defects, none is sent.
    TrackerClient blind(servers_->ServerPort());
    ASSERT_EQ(LogOn(blind, servers_->ProjectId(), "blind", servers_->PasswordOf("blind")), 0);
    auto refused = assignedToViewer(blind);
    ASSERT_NE(refused, nullptr) << blind.StatusText();
    EXPECT_EQ(refused->GetStatus(), 5);
    auto* none = dynamic_cast<CAXRequestServerFetchLimitedDefectDataByAssignmentResp*>(refused.get());
    // The refusal may come as a plain answer or as the list type. What counts is that no summary
    // travels with it.
    EXPECT_TRUE(none == nullptr || none->m_summaries.GetCount() == 0);

    // The viewer's group hides the summary: the defect comes without it.
    TrackerClient viewer(servers_->ServerPort());
    ASSERT_EQ(LogOn(viewer, servers_->ProjectId(), "viewer", servers_->PasswordOf("viewer")), 0);
    auto answer = assignedToViewer(viewer);
    auto* defects = dynamic_cast<CAXRequestServerFetchLimitedDefectDataByAssignmentResp*>(answer.get());
    ASSERT_NE(defects, nullptr) << viewer.StatusText();
    ASSERT_EQ(defects->GetStatus(), 0);
    ASSERT_EQ(defects->m_numbers, std::vector<int32_t>{2});
    // The hidden summary still takes its place in the list as an empty string, so the entry for
    // defect 2 is present and only its text is withheld.
    ASSERT_EQ(defects->m_summaries.GetCount(), 1);
    EXPECT_STREQ(defects->m_summaries.GetAt(1)->GetCString(), "");

    // The administrator sees all of it.
    TrackerClient scm(servers_->ServerPort());
    ASSERT_EQ(LogOn(scm, servers_->ProjectId(), servers_->Login(), servers_->Password()), 0);
    answer = assignedToViewer(scm);
    // Cast again because the earlier pointer belonged to the viewer's answer, which the assignment
    // above replaced.
    defects = dynamic_cast<CAXRequestServerFetchLimitedDefectDataByAssignmentResp*>(answer.get());
    ASSERT_TRUE(defects != nullptr && defects->m_summaries.GetCount() == 1) << scm.StatusText();
    EXPECT_STREQ(defects->m_summaries.GetAt(1)->GetCString(), "Defect 2 of the test project");
}

// Sends one add and one file link that succeed, and two adds and one link that are refused. Then
// it stops the servers and checks the stored records, so a request that was refused but still
// saved would be noticed.
TEST_F(SCMServerSessionTest, AddsDefectsForTheLoggedOnUserWithTheRightAndLinksSourceFiles) {
    TrackerClient viewer(servers_->ServerPort());
    ASSERT_EQ(LogOn(viewer, servers_->ProjectId(), "viewer", servers_->PasswordOf("viewer")), 0);
    CAXRequestServerDefectAdd refused;
    refused.AddFieldValue(AXFourCC("SUMM"), "not allowed");
    auto answer = viewer.Ask(refused);
    EXPECT_TRUE(answer == nullptr || answer->HasFlags(CAXRequest::kFlagError)) << "right 1 is missing";

    TrackerClient scm(servers_->ServerPort());
    ASSERT_EQ(LogOn(scm, servers_->ProjectId(), servers_->Login(), servers_->Password()), 0);
    CAXRequestServerDefectAdd add;
    // The request's own user id is not the one that enters the defect.
    add.m_productId = 9999;
    // No summary is sent. The server makes one from the first line of the description, up to the
    // carriage return, which is checked below as "First line...".
    add.AddFieldValue(AXFourCC("DESC"), "First line\rmore text");
    answer = scm.Ask(add);
    ASSERT_NE(answer, nullptr) << scm.StatusText();
    EXPECT_FALSE(answer->HasFlags(CAXRequest::kFlagError));

    // A finder who is nobody of the project is refused, as every save refuses him.
    CAXRequestServerDefectAdd nobody;
    nobody.AddFieldValue(AXFourCC("DESC"), "Found by nobody");
    nobody.AddFieldValue(AXFourCC("FNDB"), "999999");
    answer = scm.Ask(nobody);
    ASSERT_NE(answer, nullptr) << scm.StatusText();
    // The answer's wire form carries the error flag alone.
    EXPECT_TRUE(answer->HasFlags(CAXRequest::kFlagError));

    CAXRequestServerAttachSCMFileToDefectActions attach;
    auto* item = new CAttachSCMFileToDefect();
    item->m_filePath = "src/main.cpp";
    item->m_defectIds.AppendValue(1);
    item->m_version = 7;
    attach.m_references.AppendIfNotNull(item);
    answer = scm.Ask(attach);
    ASSERT_NE(answer, nullptr) << scm.StatusText();
    EXPECT_EQ(answer->GetStatus(), 0) << answer->GetText().GetCString();

    // A file name the project cannot store whole is refused, as every save refuses it.
    CAXRequestServerAttachSCMFileToDefectActions bad;
    auto* nul = new CAttachSCMFileToDefect();
    // The length 11 counts five characters, the zero byte and five more. It is given explicitly
    // both times because a plain C string would end at "src/a" and the zero byte would never reach
    // the server.
    nul->m_filePath.AssignString(CAXString(std::string("src/a\0b.cpp", 11).data(), 11));
    nul->m_defectIds.AppendValue(1);
    nul->m_version = 8;
    bad.m_references.AppendIfNotNull(nul);
    answer = scm.Ask(bad);
    ASSERT_NE(answer, nullptr) << scm.StatusText();
    EXPECT_EQ(answer->GetStatus(), 11);
    EXPECT_STREQ(answer->GetText().GetCString(),
                 "The source file name text holds a zero byte (NUL), which the project cannot store.");

    auto defects = StoppedProjectDefects();
    ASSERT_NE(defects, nullptr);
    // Three are the two from the setup and the administrator's one.
    ASSERT_EQ(defects->GetCount(), 3) << "neither the viewer's defect nor the one found by nobody was saved";
    const CDefect* added = nullptr;
    const CDefect* linked = nullptr;
    for (int32_t i = 1; i <= defects->GetCount(); ++i) {
        const CDefect* defect = defects->GetDefect(i);
        // Add location 9 marks the defect that came in through this server, which sets it apart
        // from the two made by the setup.
        if (defect->m_addLocation == 9) added = defect;
        if (defect->m_recordId == 1) linked = defect;
    }
    ASSERT_NE(added, nullptr);
    EXPECT_STREQ(added->m_summary.GetCString(), "First line...");
    // The 9999 sent in the request must have been ignored in favour of the logged-on user, whose
    // id is positive.
    EXPECT_NE(added->m_enteredBy, 9999);
    EXPECT_GT(added->m_enteredBy, 0);
    ASSERT_NE(linked, nullptr);
    // Exactly one file also shows that the refused name left nothing behind, not even a shortened
    // form.
    ASSERT_EQ(linked->GetSCCFileCount(), 1);
    EXPECT_STREQ(linked->m_sccFiles.GetFile(1)->m_fileName.GetCString(), "src/main.cpp");
    // The version was sent as the number 7 and is stored as text.
    EXPECT_STREQ(linked->m_sccFiles.GetFile(1)->m_version.GetCString(), "7");
}

TEST_F(SCMServerSessionTest, DetailReportPrintsEachRecordAsAPageOfTheFieldsItsUserMaySee) {
    TrackerClient scm(servers_->ServerPort());
    ASSERT_EQ(LogOn(scm, servers_->ProjectId(), servers_->Login(), servers_->Password()), 0);
    std::vector<std::string> pages;
    // The ids are asked for as 2, 1, yet the loop expects defect 1 on the first page: the order of
    // the request does not decide the order of the pages.
    ASSERT_EQ(Report(scm, "dfct", {2, 1}, &pages), 0);
    ASSERT_EQ(pages.size(), 2u);
    for (int n = 1; n <= 2; ++n) {
        const std::string& page = pages[static_cast<size_t>(n - 1)];
        EXPECT_NE(page.find("Summary: Defect " + std::to_string(n) + " of the test project\r\n"),
                  std::string::npos)
            << page;
        EXPECT_NE(page.find("Number: " + std::to_string(n) + "\r\n"), std::string::npos) << page;
        // An empty field is still printed with its label, unlike a hidden one, which is left out
        // together with its label.
        EXPECT_NE(page.find("Description: \r\n"), std::string::npos) << page;
        EXPECT_EQ(page.find("lookup failed"), std::string::npos) << page;
    }
    ASSERT_EQ(Report(scm, "user", {1}, &pages), 0);
    ASSERT_EQ(pages.size(), 1u);
    // rfind with position 0 can match only at the start, so this tests that the page begins with
    // "Name: ".
    EXPECT_EQ(pages[0].rfind("Name: ", 0), 0u) << pages[0];

    // The viewer's group hides the summary and may not view users.
    TrackerClient viewer(servers_->ServerPort());
    ASSERT_EQ(LogOn(viewer, servers_->ProjectId(), "viewer", servers_->PasswordOf("viewer")), 0);
    ASSERT_EQ(Report(viewer, "dfct", {1}, &pages), 0);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_NE(pages[0].find("Number: 1\r\n"), std::string::npos) << pages[0];
    EXPECT_EQ(pages[0].find("Summary"), std::string::npos) << pages[0];
    // Looks for the summary's text as well as its label, so the value cannot slip through under
    // another heading.
    EXPECT_EQ(pages[0].find("of the test project"), std::string::npos) << pages[0];
    std::string message;
    // Lacking right 6 does not give a status of its own: the records are left out, and the report
    // ends like one that found nothing.
    EXPECT_EQ(Report(viewer, "user", {1}, &pages, &message), 16);
    EXPECT_EQ(message, "Report contained no pages to print.");
    EXPECT_TRUE(pages.empty());
}

// Separates two kinds of failure. A known kind that yields no records gives status 16 with a
// message, whether the ids are unknown or the list is empty; a kind that cannot be reported gives
// status 11 without text, even though an id is supplied.
TEST_F(SCMServerSessionTest, DetailReportWithoutRecordsOrOfAnUnknownKindIsRefused) {
    TrackerClient scm(servers_->ServerPort());
    ASSERT_EQ(LogOn(scm, servers_->ProjectId(), servers_->Login(), servers_->Password()), 0);
    const struct {
        const char* kind;
        std::vector<int32_t> ids;
        uint8_t status;
        const char* message;
    } cases[] = {
        {"dfct", {999}, 16, "Report contained no pages to print."},
        {"dfct", {}, 16, "Report contained no pages to print."},
        {"ugrp", {999}, 16, "Report contained no pages to print."},
        {"xxxx", {1}, 11, ""},
        {"task", {1}, 11, ""},
    };
    for (const auto& c : cases) {
        std::vector<std::string> pages;
        std::string message;
        EXPECT_EQ(Report(scm, c.kind, c.ids, &pages, &message), c.status) << c.kind;
        EXPECT_EQ(message, c.message) << c.kind;
        EXPECT_TRUE(pages.empty()) << c.kind;
    }
}

// A report of 51 records or more is printed through a temporary file, and
// no report may print to more than 7,000,000 bytes.
TEST_F(SCMServerSessionTest, DetailReportsPrintThroughATemporaryFileUpToTheSizeLimit) {
    TrackerClient scm(servers_->ServerPort());
    ASSERT_EQ(LogOn(scm, servers_->ProjectId(), servers_->Login(), servers_->Password()), 0);
    std::vector<int32_t> ids = {1, 2};
    // The setup's two defects and these 49 make 51, the first size that goes through the temporary
    // file. The ids are not read from the answers: the test relies on new records being numbered
    // onward from 3.
    for (int32_t id = 3; id <= 51; ++id) {
        ASSERT_TRUE(AddDefect(scm, "Defect " + std::to_string(id) + " added for the long report"));
        ids.push_back(id);
    }
    std::vector<std::string> pages;
    ASSERT_EQ(Report(scm, "dfct", ids, &pages), 0);
    ASSERT_EQ(pages.size(), 51u);
    // Index 50 is the last page, so its text shows that the report came back complete to its end.
    EXPECT_NE(pages[50].find("Description: Defect 51 added for the long report\r\n"), std::string::npos)
        << pages[50];

    // Sized around the limit: two descriptions make 4,800,000 bytes and stay below it, while three
    // make 7,200,000 and exceed it. The three defects get the ids 52 to 54.
    const std::string large(2400000, 'x');
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(AddDefect(scm, large));
    ASSERT_EQ(Report(scm, "dfct", {52, 53}, &pages), 0) << "two of them stay below the limit";
    ASSERT_EQ(pages.size(), 2u);
    // The whole text is compared, so a description cut short on its way would fail here.
    EXPECT_NE(pages[1].find("Description: " + large + "\r\n"), std::string::npos);
    std::string message;
    EXPECT_EQ(Report(scm, "dfct", {52, 53, 54}, &pages, &message), 16);
    EXPECT_EQ(message, "Report is too large to print.");
    // A report over the limit is refused as a whole; the pages that would have fitted are not
    // sent.
    EXPECT_TRUE(pages.empty());
}

}  // namespace
