// ambrix-convert as its main() wires it, in its own process on the
// offscreen platform, on a "2.0g" server folder (cnv_tool_test_fixture.h)
// with a rich 5.0 project on its list: the administrator logs in, upgrades
// the server database (the directory database made where the directory
// server will keep it), converts the listed project in place; then both real
// servers start on the result and a converted user logs on through the
// directory with the old password and opens a converted defect.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <QJsonArray>
#include <QJsonObject>

#include "convert/app/cnv_tool_test_fixture.h"
#include "convert/converted_road_test_helpers.h"
#include "testing/program_driver.h"
#include "testing/temp_folder.h"

namespace ax::testing {
namespace {

// Answers the box on top once it says text (its start), with button.
::testing::AssertionResult SiteRoadAnswer(ProgramDriver& program, const std::string& text, const char* button) {
    const std::string shown = program.WaitForMessage();
    if (shown.rfind(text, 0) != 0) return ::testing::AssertionFailure() << "the box says: " << shown << program.Log();
    if (!program.Answer(button)) return ::testing::AssertionFailure() << program.LastError();
    return ::testing::AssertionSuccess();
}

TEST(ConversionSiteRoadTest, AnUpgradedSiteIsServedAndAConvertedUserOpensAConvertedDefect) {
    TempFolder temp("ax_convert_site");
    namespace fs = std::filesystem;
    const std::string site = temp.PathOf("site");
    const std::string serversFolder = temp.PathOf("servers");
    // Where norvane-dirserver keeps its database (testing/two_servers.h).
    const std::string directory = serversFolder + "/directory/DirectoryServDb";
    fs::create_directories(serversFolder + "/directory");
    fs::create_directories(site);
    ConversionToolFolder server(site + "/");
    std::string why;
    ASSERT_TRUE(server.MakeOldServerDatabase(1, &why)) << why;
    RichOldProject rich;
    ASSERT_TRUE(server.AddRichOldProject("Rich", 5, &rich, &why)) << why;
    ASSERT_GT(server.AddDatabaseRow("Rich", "Rich", false, &why), 0) << why;

    ProgramDriver program(AX_CONVERT_BINARY, {}, temp.Path());
    program.SetWorkingFolder(site);
    ASSERT_TRUE(program.Start(&why)) << why;
    ASSERT_TRUE(program.WaitForModal("Login")) << program.LastError();
    ASSERT_TRUE(program.Type("m_lineLoginUsername", ConversionToolFolder::kAdminName));
    ASSERT_TRUE(program.Type("m_lineLoginPassword", ConversionToolFolder::kAdminPassword));
    ASSERT_TRUE(program.Click("m_pushLoginOk")) << program.LastError();
    ASSERT_TRUE(SiteRoadAnswer(program, "The Ambrix server database needs to be upgraded", "Yes"));

    ASSERT_TRUE(program.WaitForModal("SelectDSDbDir")) << program.LastError();
    ASSERT_TRUE(program.Type("m_lineDSDbDir", directory));
    ASSERT_TRUE(program.Click("m_pushOK")) << program.LastError();
    ASSERT_TRUE(SiteRoadAnswer(program, "Conversion process completed successfully", "OK"));
    ASSERT_TRUE(program.WaitForModal("PerformingConversion")) << program.LastError();
    ASSERT_TRUE(program.Click("m_pushCancel")) << program.LastError();

    // The upgraded server's list: the project, with the directory folder remembered.
    ASSERT_TRUE(program.WaitForModal("MainDatabaseList")) << program.LastError() << program.Log();
    EXPECT_EQ(program.Read("m_lineDirectoryServerDb", "modal").value("text").toString().toStdString(), directory);
    ASSERT_TRUE(program.Rows("m_listDatabaseList", {0})) << program.LastError();
    ASSERT_TRUE(program.Click("m_pushConvertFromServerDb")) << program.LastError();
    ASSERT_TRUE(SiteRoadAnswer(program, "Conversion process completed", "OK"));
    ASSERT_TRUE(program.WaitForModal("PerformingConversion")) << program.LastError();
    ASSERT_TRUE(program.Click("m_pushCancel")) << program.LastError();
    ASSERT_TRUE(program.WaitForModal("MainDatabaseList")) << program.LastError();
    EXPECT_TRUE(program.Read("m_listDatabaseList", "modal").value("rows").toArray().isEmpty());
    ASSERT_TRUE(program.Click("m_pushCancel", "modal")) << program.LastError();
    ASSERT_TRUE(program.WaitForEnd(60)) << program.Log();
    EXPECT_EQ(program.ExitStatus(), 0) << program.Log();

    // Both real servers on the directory database and the project the tool made.
    TwoServers servers(serversFolder, ServerPrograms{AX_SERVER_BINARY, AX_DIRSERVER_BINARY, AX_DIRECTORY_DTD});
    TwoServersSetup setup;
    setup.project = "Rich";
    setup.fillProject = [&](const std::string& projectFolder) {
        return ReplaceProjectTables(server.ServerDbFolder() + "AXDbs/Rich", projectFolder);
    };
    ASSERT_TRUE(servers.Start(setup, &why)) << why;
    TrackerClient client(servers.ServerPort());
    ASSERT_NE(client.Connect(), nullptr) << client.StatusText();
    auto logon = client.LogOn(servers.ProjectId(), rich.bobLogin, rich.bobPassword);
    ASSERT_NE(logon, nullptr) << client.StatusText();
    ASSERT_EQ(logon->GetStatus(), 0) << client.StatusText();
    const ConvertedDefectAnswer opened = OpenConvertedDefect(client, rich.defectIds.front());
    ASSERT_NE(opened.defect, nullptr) << client.StatusText();
    EXPECT_STREQ(opened.defect->m_summary.GetCString(), "Crash when saving");
    EXPECT_NE(client.LogOff(), nullptr);
    EXPECT_TRUE(servers.Stop());
}

}  // namespace
}  // namespace ax::testing
