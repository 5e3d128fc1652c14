// ambrix-convert as its main() wires it, in its own process on the
// offscreen platform, started in a server's folder (cnv_tool_test_fixture.h)
// and used as an administrator does: log in, see the list of databases to
// convert, close it; a paste from an empty clipboard into its text fields
// inserts nothing. The screenshot of the list goes to the test's folder.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>

#include "convert/app/cnv_tool_test_fixture.h"
#include "testing/program_driver.h"
#include "testing/temp_folder.h"

namespace ax::testing {
namespace {

TEST(ConversionToolProgramTest, AnAdministratorLogsInAndSeesTheDatabasesToConvert) {
    TempFolder temp("ax_convert_program");
    ConversionToolFolder server(temp.Path() + "/");
    std::string why;
    ASSERT_TRUE(server.MakeServerDatabase(&why)) << why;
    ASSERT_TRUE(server.AddOldProject("Proj2", 2, &why)) << why;
    const int32_t id = server.AddDatabaseRow("Proj2", "Two", false, &why);
    ASSERT_GT(id, 0) << why;

    ProgramDriver program(AX_CONVERT_BINARY, {"  /dirs/DirectoryServDb  "}, temp.Path());
    program.SetWorkingFolder(temp.Path());
    ASSERT_TRUE(program.Start(&why)) << why;
    ASSERT_TRUE(program.WaitForModal("Login")) << program.LastError();
    // The clipboard holds data of no format (X11's when no program owns it):
    // pasting it into a text field inserts nothing.
    for (const char* field : {"m_lineLoginUsername", "m_lineLoginPassword"})
        EXPECT_TRUE(program.PasteFromEmptyClipboard(field, "modal")) << program.LastError() << program.Log();
    ASSERT_TRUE(program.Type("m_lineLoginUsername", ConversionToolFolder::kAdminName));
    ASSERT_TRUE(program.Type("m_lineLoginPassword", ConversionToolFolder::kAdminPassword));
    ASSERT_TRUE(program.Keys("Return", "m_lineLoginPassword")) << program.LastError();
    ASSERT_TRUE(program.WaitForModal("MainDatabaseList")) << program.LastError() << program.Log();

    const QJsonArray rows = program.Read("m_listDatabaseList", "modal").value("rows").toArray();
    ASSERT_EQ(rows.size(), 1) << program.LastError();
    const QJsonArray row = rows.at(0).toArray();
    EXPECT_EQ(row.at(0).toString().toStdString(), std::to_string(id));
    EXPECT_EQ(row.at(1).toString().toStdString(), "2.0");
    EXPECT_EQ(row.at(2).toString().toStdString(), "Proj2");
    // The first argument, trimmed, is the remembered directory database folder.
    EXPECT_EQ(program.Read("m_lineDirectoryServerDb", "modal").value("text").toString().toStdString(),
              "/dirs/DirectoryServDb");
    EXPECT_TRUE(program.Grab(temp.PathOf("database-list.png"), "modal")) << program.LastError();
    EXPECT_TRUE(program.PasteFromEmptyClipboard("m_lineDirectoryServerDb", "modal")) << program.LastError();

    ASSERT_TRUE(program.Click("m_pushCancel", "modal")) << program.LastError();
    ASSERT_TRUE(program.WaitForEnd(60)) << program.Log();
    EXPECT_EQ(program.ExitStatus(), 0) << program.Log();
}

}  // namespace
}  // namespace ax::testing
