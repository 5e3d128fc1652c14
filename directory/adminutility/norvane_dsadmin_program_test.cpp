// norvane-dsadmin as its main() wires it, in its own process on the offscreen
// platform, against the real directory server, used through the test agent
// (testing/program_driver.h) as a user does: the saved connection chosen in
// the Login dialog, the keys and buttons pressed, and what the windows show
// read back.
#include <sys/stat.h>

#include <memory>
#include <string>

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include "directory/adminutility/ds_admin_doc.h"
#include "directory/adminutility/ds_admin_test_fixture.h"
#include "directory/adminutility/ds_saved_connections.h"
#include "testing/program_driver.h"

namespace {

class NorvaneDsAdminProgramTest : public ax::testing::DirectoryAdminTest {
protected:
    // The program with a saved connection to the test's server, logged on
    // as the full administrator; its main window is on screen.
    void StartAndLogOn() {
        AddAdministrators();
        {
            CDSAdminDoc doc;
            ASSERT_TRUE(doc.GetSavedConnections().Add(
                std::make_unique<CDSSavedConnection>("Here", "127.0.0.1", port_, 0, 0)));
        }
        ::mkdir(PathOf("dsadmin").c_str(), 0700);
        program_ = std::make_unique<ax::testing::ProgramDriver>(AX_DSADMIN_BINARY, std::vector<std::string>{},
                                                                PathOf("dsadmin"),
                                                                std::map<std::string, std::string>{
                                                                    {"AX_REGISTRY_ROOT", PathOf("registry")},
                                                                    {"TMPDIR", PathOf("dsadmin")},
                                                                    {"HOME", PathOf("dsadmin")},
                                                                    {"XDG_RUNTIME_DIR", PathOf("dsadmin")},
                                                                });
        std::string why;
        ASSERT_TRUE(program_->Start(&why)) << why;
        ASSERT_TRUE(program_->WaitForModal("Norvane Directory Server Login")) << program_->LastError();
        ASSERT_TRUE(program_->Type("m_lineeditUsername", "full", "modal")) << program_->LastError();
        ASSERT_TRUE(program_->Type("m_lineeditPassword", "FullPw1", "modal")) << program_->LastError();
        ASSERT_TRUE(program_->Click("m_buttonConnect", "modal")) << program_->LastError();
        // The warnings about the directory's default passwords, answered No.
        ASSERT_TRUE(program_->WaitFor([this](const QJsonObject& s) {
            const QString modal = s.value("modal").toObject().value("name").toString();
            if (modal.startsWith(QLatin1String("ConfirmDefault"))) program_->Click("m_ppushNo", "modal");
            return !s.contains("modal") && s.value("main").toObject().value("visible").toBool();
        })) << program_->LastError();
    }

    std::unique_ptr<ax::testing::ProgramDriver> program_;
};

// The main window shows its whole title; the server log shows an entry's
// date and texts whole, in its list and in the fields of the entry chosen.
TEST_F(NorvaneDsAdminProgramTest, TheTitleAndTheLogShowTheirTextsWhole) {
    // A refused log-on: the log has an entry of it.
    CDSAdminComms stranger;
    Point(stranger, "nobody", "x");
    EXPECT_FALSE(stranger.LogonOnly());
    ASSERT_NO_FATAL_FAILURE(StartAndLogOn());
    const QJsonObject main = program_->State().value("main").toObject();
    EXPECT_EQ(main.value("title").toString(), QStringLiteral("Norvane Directory Server Admin Utility"));
    EXPECT_FALSE(main.value("titleCut").toBool())
        << "width " << main.value("geometry").toArray().at(2).toInt();

    ASSERT_TRUE(program_->Click("m_buttonServerLog", "main")) << program_->LastError();
    ASSERT_TRUE(program_->WaitForModal("Log")) << program_->LastError();
    ASSERT_FALSE(program_->Read("m_listviewLogs", "modal").value("rows").toArray().isEmpty());
    ASSERT_TRUE(program_->Rows("m_listviewLogs", {0}, false, "modal")) << program_->LastError();
    const QJsonObject date = program_->Read("m_lineeditLogDate", "modal");
    EXPECT_FALSE(date.value("text").toString().isEmpty());
    EXPECT_TRUE(date.value("fits").toBool() && date.value("startShown").toBool())
        << date.value("text").toString().toStdString();
    std::string cut;
    for (const QJsonValue& c : program_->CutTexts("modal"))
        cut += c.toObject().value("name").toString().toStdString() + ": " +
               c.toObject().value("text").toString().toStdString() + "\n";
    EXPECT_EQ(cut, "");
    ASSERT_TRUE(program_->Keys("Escape")) << program_->LastError();
    ASSERT_TRUE(program_->WaitForNoModal()) << program_->LastError();
}

}  // namespace
