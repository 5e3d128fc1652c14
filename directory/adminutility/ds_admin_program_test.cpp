// norvane-dsadmin as its main() wires it, in its own process on the
// offscreen platform, against the real directory server program
// (ds_admin_test_fixture.h), used through its windows as an administrator
// does (testing/program_driver.h).
#include <sys/stat.h>

#include <memory>
#include <string>

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include "directory/adminutility/ds_admin_test_fixture.h"
#include "directory/adminutility/ds_saved_connections.h"
#include "testing/program_driver.h"

namespace {

using ax::testing::ProgramDriver;

class DirectoryAdminProgramTest : public ax::testing::DirectoryAdminTest {
protected:
    // The saved connection "Local" to the test's server, then the program,
    // logged on as the administrator "full"; its main window is shown.
    void StartLoggedOn() {
        AddAdministrators();
        CDSSavedConnectionList saved;
        ASSERT_TRUE(saved.Add(std::make_unique<CDSSavedConnection>("Local", "127.0.0.1", port_, 0, 0)));
        ::mkdir(PathOf("dsadmin").c_str(), 0700);
        program_ = std::make_unique<ProgramDriver>(
            AX_DSADMIN_BINARY, std::vector<std::string>{}, PathOf("dsadmin"),
            std::map<std::string, std::string>{{"HOME", PathOf("dsadmin")}, {"XDG_RUNTIME_DIR", PathOf("dsadmin")}});
        std::string why;
        ASSERT_TRUE(program_->Start(&why)) << why;
        ASSERT_TRUE(program_->WaitForModal("Norvane Directory Server Login")) << program_->LastError();
    }
    void LogOn() {
        ASSERT_TRUE(program_->Type("m_lineeditUsername", "full", "modal")) << program_->LastError();
        ASSERT_TRUE(program_->Type("m_lineeditPassword", "FullPw1", "modal")) << program_->LastError();
        ASSERT_TRUE(program_->Click("m_buttonConnect", "modal")) << program_->LastError();
        // The warnings about the directory's default passwords, answered No.
        ASSERT_TRUE(program_->WaitFor([this](const QJsonObject& s) {
            const QString modal = s.value("modal").toObject().value("name").toString();
            if (modal.startsWith(QLatin1String("ConfirmDefault"))) program_->Click("m_ppushNo", "modal");
            return !s.contains("modal") && s.value("main").toObject().value("visible").toBool();
        })) << program_->LastError() << program_->Log();
    }

    std::unique_ptr<ProgramDriver> program_;
};

// The clipboard holds data of no format, as X11 hands it over when no
// program owns it. Ctrl+V and Shift+Insert in each kind of text field (the
// Login's line edits, the user dialog's line edits and its two multi-line
// texts of limited length) insert nothing, and the program goes on.
TEST_F(DirectoryAdminProgramTest, PastingAnEmptyClipboardIntoAnyKindOfTextFieldInsertsNothing) {
    ASSERT_NO_FATAL_FAILURE(StartLoggedOn());
    for (const char* field : {"m_lineeditUsername", "m_lineeditPassword"})
        EXPECT_TRUE(program_->PasteFromEmptyClipboard(field, "modal")) << program_->LastError() << program_->Log();
    ASSERT_NO_FATAL_FAILURE(LogOn());
    ASSERT_TRUE(program_->Click("m_buttonUsers", "main")) << program_->LastError();
    ASSERT_TRUE(program_->WaitForModal("Users")) << program_->LastError();
    ASSERT_TRUE(program_->Click("m_buttonAdd", "modal")) << program_->LastError();
    ASSERT_TRUE(program_->WaitForModal("Add User")) << program_->LastError();
    const struct {
        const char* page;
        const char* field;
        const char* typed;
    } fields[] = {
        {"Info", "m_lineeditFirstName", "Pat"},
        {"Address", "m_texteditAddress", "1 Main Street"},
        {"Notes", "m_texteditNotes", "Met at the fair"},
    };
    for (const auto& f : fields) {
        SCOPED_TRACE(f.field);
        ASSERT_TRUE(program_->Select("m_tabEditUser", f.page, "modal")) << program_->LastError();
        ASSERT_TRUE(program_->Type(f.field, f.typed, "modal")) << program_->LastError();
        EXPECT_TRUE(program_->PasteFromEmptyClipboard(f.field, "modal")) << program_->LastError() << program_->Log();
    }
    ASSERT_TRUE(program_->Click("m_buttonCancel", "modal")) << program_->LastError();
    ASSERT_TRUE(program_->WaitForModal("Users")) << program_->LastError() << program_->MessageText();
    EXPECT_TRUE(program_->Alive()) << program_->Log();
}

// The main window shows its whole title; the server log shows an entry's
// date and texts whole, in its list and in the fields of the entry chosen.
TEST_F(DirectoryAdminProgramTest, TheTitleAndTheLogShowTheirTextsWhole) {
    // A refused log-on: the log has an entry of it.
    CDSAdminComms stranger;
    Point(stranger, "nobody", "x");
    EXPECT_FALSE(stranger.LogonOnly());
    ASSERT_NO_FATAL_FAILURE(StartLoggedOn());
    ASSERT_NO_FATAL_FAILURE(LogOn());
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

// The options' day counts in the program as shipped: a count typed with a
// comma keeps every character, OK refuses it naming the field and sends
// nothing; mended, it is saved as typed.
TEST_F(DirectoryAdminProgramTest, ADayCountTypedWithACommaIsKeptAndRefusedNamingTheField) {
    ASSERT_NO_FATAL_FAILURE(StartLoggedOn());
    ASSERT_NO_FATAL_FAILURE(LogOn());
    ASSERT_TRUE(program_->Click("m_buttonServerOptions", "main")) << program_->LastError();
    ASSERT_TRUE(program_->WaitForModal("Server Options")) << program_->LastError();
    // The test's server took any port ("0"): one to start on next time.
    ASSERT_TRUE(program_->Select("m_tabOptions", "Server", "modal")) << program_->LastError();
    ASSERT_TRUE(program_->Type("m_lineeditListenPort", "5100", "modal")) << program_->LastError();
    ASSERT_TRUE(program_->Select("m_tabOptions", "Passwords", "modal")) << program_->LastError();
    ASSERT_TRUE(program_->Type("m_spinboxPasswordExpiresDays", "4,5", "modal")) << program_->LastError();
    EXPECT_EQ(program_->Read("m_spinboxPasswordExpiresDays", "modal").value("text").toString(), QStringLiteral("4,5"));
    ASSERT_TRUE(program_->Click("m_buttonOk", "modal")) << program_->LastError();
    EXPECT_EQ(program_->WaitForMessage(),
              "\"4,5\" is not a whole number. Password expiry days takes a whole number from 0 to 99.");
    ASSERT_TRUE(program_->Answer("OK")) << program_->LastError();
    ASSERT_TRUE(program_->WaitForModal("Server Options")) << program_->LastError();
    EXPECT_EQ(program_->Read("m_spinboxPasswordExpiresDays", "modal").value("text").toString(), QStringLiteral("4,5"));
    ASSERT_TRUE(program_->Type("m_spinboxPasswordExpiresDays", "45", "modal")) << program_->LastError();
    ASSERT_TRUE(program_->Click("m_buttonOk", "modal")) << program_->LastError();
    ASSERT_TRUE(program_->WaitForNoModal()) << program_->LastError() << program_->MessageText();
    CDSAdminComms comms;
    Point(comms, "full", "FullPw1");
    std::unique_ptr<CDSDbOptions> options;
    ASSERT_TRUE(comms.GetServerOptions(options, nullptr)) << comms.GetLastErrorText();
    EXPECT_EQ(options->m_passwordRules.m_expiryDays, 45);
    EXPECT_EQ(options->m_port, 5100);
}

}  // namespace
