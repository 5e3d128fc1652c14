// ambrix-client as its main() wires it, in its own process on the offscreen
// platform, against both real servers on 127.0.0.1, used as a user does:
// menu items, tool-bar buttons and shortcuts, typed text, message boxes
// answered (testing/qt/client_program_fixture.h). What a command does is
// read from the screen: the dialog or box it shows, the windows and rows.
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <QJsonArray>
#include <QJsonDocument>
#include <QDate>
#include <QJsonObject>

#include <gtest/gtest.h>

#include "client/shell/framework/command_ids.h"
#include "messages/ax_import_export_messages.h"
#include "messages/ax_record_list_messages.h"
#include "model/record_kinds.h"
#include "testing/held_process.h"
#include "testing/pdf_text.h"
#include "testing/project_fill.h"
#include "testing/qt/client_program_fixture.h"
#include "testing/run_program.h"

namespace {

using namespace ax::client;
using ax::testing::TrackerClient;
using ax::testing::TwoServersSetup;

std::string Json(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

std::string Text(const QJsonObject& object, const char* key = "text") {
    return object.value(key).toString().toStdString();
}


class AmbrixClientProgramTest : public ax::testing::ClientProgramTest {
protected:
    // The modal dialog or box on top: its object name ("" when none).
    std::string Modal() {
        return client_->State().value("modal").toObject().value("name").toString().toStdString();
    }
    // Closes the modal dialog on top with its Cancel (or a box with its only button).
    void Dismiss() {
        const QJsonObject modal = client_->State().value("modal").toObject();
        if (modal.value("class").toString() == QLatin1String("QMessageBox")) {
            const QJsonArray buttons = modal.value("buttons").toArray();
            ASSERT_TRUE(client_->Answer(buttons.contains(QStringLiteral("Cancel")) ? "Cancel"
                                                                                  : buttons.at(0).toString().toStdString()));
        } else if (!client_->Click("2", "modal")) {
            ASSERT_TRUE(client_->Keys("Escape")) << client_->LastError();
        }
        ASSERT_TRUE(client_->WaitForNoModal()) << client_->LastError();
    }
    // The rows of the defect list window as its first column shows them.
    std::vector<std::string> DefectRows() {
        std::vector<std::string> rows;
        const QJsonObject list = client_->Read("1035", "mdi:Defects");
        for (const QJsonValue& row : list.value("rows").toArray()) {
            std::string line;
            for (const QJsonValue& cell : row.toArray()) line += cell.toString().toStdString() + "|";
            rows.push_back(line);
        }
        return rows;
    }
    // The required type of the defect in the active window: its first entry that names one.
    void ChooseAType() {
        for (const QJsonValue& item : client_->Read("1088", "active").value("items").toArray())
            if (!item.toString().isEmpty() && !item.toString().startsWith(QLatin1Char('<'))) {
                ASSERT_TRUE(client_->Select("1088", item.toString().toStdString(), "active")) << client_->LastError();
                return;
            }
        FAIL() << "no type to choose";
    }
    // Opens Add Defect with Ctrl+B, types the summary and chooses a type.
    void TypeANewDefect(const char* summary) {
        ASSERT_TRUE(client_->Keys("Ctrl+B"));
        ASSERT_TRUE(WaitForWindow("Add Defect")) << client_->LastError();
        ASSERT_TRUE(client_->Type("1064", summary, "active")) << client_->LastError();
        ChooseAType();
    }
    bool enabled_ = false;
    // A box or dialog, or a window whose title begins with titleStart, is on screen.
    bool WaitForWindowOrModal(const char* titleStart) {
        return client_->WaitFor([titleStart](const QJsonObject& s) {
            if (s.contains("modal")) return true;
            for (const QJsonValue& w : s.value("windows").toArray())
                if (w.toObject().value("title").toString().startsWith(QString::fromUtf8(titleStart))) return true;
            return false;
        });
    }
    // The workflow is edited only while no defect window is open.
    void CloseTheDefectList() {
        ASSERT_TRUE(client_->CloseWindow("mdi:Defects"));
        ASSERT_TRUE(client_->WaitFor([](const QJsonObject& s) { return s.value("windows").toArray().isEmpty(); }));
    }
    // After the loss was told for a save sent while the server is down: the
    // save was not sent, and the user hears that his changes were not saved.
    void AnswerTheSaveNotSent() {
        ASSERT_TRUE(client_->WaitFor([](const QJsonObject& s) {
            return s.value("modal").toObject().value("text").toString().startsWith(
                QLatin1String("Your changes were not saved: the connection to the server is lost."));
        })) << client_->LastError() << client_->MessageText();
        EXPECT_EQ(client_->MessageText(),
                  "Your changes were not saved: the connection to the server is lost. They are still here: press OK "
                  "again once the connection is back.");
        ASSERT_TRUE(client_->Answer("OK"));
    }
    // In the open workflow editor: the first state gets a description; then
    // the server is killed, Graph Workflow finds the connection lost (told
    // once), the server starts again and the client logs on again by itself.
    void DescribeTheFirstStateAndRestartTheServer() {
        ASSERT_TRUE(client_->Rows("2690", {0}, false, "modal")) << client_->LastError();
        ASSERT_TRUE(client_->Click("2685", "modal"));
        ASSERT_TRUE(client_->WaitForModal("415")) << client_->LastError();
        ASSERT_TRUE(client_->Type("1018", "Described before the restart", "modal"));
        ASSERT_TRUE(client_->Click("1", "modal"));
        ASSERT_TRUE(client_->WaitForModal("413")) << client_->LastError();
        servers_->KillServer();
        ASSERT_TRUE(client_->Click("4", "modal"));
        EXPECT_NE(client_->WaitForMessage().find("The connection to the Ambrix Pro server was lost."),
                  std::string::npos);
        ASSERT_TRUE(client_->Answer("OK"));
        ASSERT_TRUE(client_->WaitForModal("413")) << client_->LastError() << client_->MessageText();
        std::string why;
        ASSERT_TRUE(servers_->StartServerAgain(&why)) << why;
        ASSERT_TRUE(client_->WaitFor([](const QJsonObject& s) {
            return s.value("main").toObject().value("status").toString() ==
                   QLatin1String("Connected to the server again.");
        })) << client_->LastError();
    }
    bool WindowShown(const std::string& titleStart) {
        for (const std::string& title : client_->WindowTitles())
            if (title.rfind(titleStart, 0) == 0) return true;
        return false;
    }
    // The title of the current MDI window, the one that has the focus
    // whenever the frame has it ("" when there is none).
    std::string ActiveTitle() {
        for (const QJsonValue& w : client_->State().value("windows").toArray())
            if (w.toObject().value("current").toBool()) return Text(w.toObject(), "title");
        return "";
    }
    // The current MDI window's title comes to begin with titleStart.
    bool WaitForActive(const std::string& titleStart) {
        return client_->WaitFor([this, titleStart](const QJsonObject& s) {
            if (s.contains("modal")) return false;
            for (const QJsonValue& w : s.value("windows").toArray())
                if (w.toObject().value("current").toBool())
                    return Text(w.toObject(), "title").rfind(titleStart, 0) == 0;
            return false;
        });
    }
    // Activates the window whose title begins with titleStart from the Window menu.
    void ActivateFromWindowMenu(const std::string& titleStart) {
        int command = 0;
        for (const QJsonValue& item : client_->MenuItems("&Window")) {
            const std::string text = Text(item.toObject());
            // The menu numbers the windows: "1 Defects - ...".
            if (item.toObject().value("command").toInt() >= kCmdFirstWindow &&
                text.substr(text.find(' ') + 1).rfind(titleStart, 0) == 0)
                command = item.toObject().value("command").toInt();
        }
        ASSERT_NE(command, 0) << titleStart;
        ASSERT_TRUE(client_->Command(command));
        ASSERT_TRUE(WaitForActive(titleStart)) << client_->LastError();
    }
    // The texts the window in shows cut short, one per line.
    std::string CutTexts(const std::string& in) {
        std::string cut;
        for (const QJsonValue& c : client_->CutTexts(in))
            cut += Text(c.toObject(), "class") + " " + Text(c.toObject(), "name") + ": " +
                   Text(c.toObject()) + "\n";
        return cut;
    }
};

TEST_F(AmbrixClientProgramTest, WithoutADatabaseEveryShortcutRunsOnlyWhatItsRuleAllows) {
    StartServers();
    StartClient();
    ASSERT_TRUE(client_->WaitForModal("132")) << client_->LastError();
    ASSERT_TRUE(client_->Click("2", "modal"));
    ASSERT_TRUE(client_->WaitForNoModal());
    // Connected, no database: New Server Connection and Open Database ask;
    // the others need a database (or a focused text) and do nothing.
    const struct {
        const char* keys;
        const char* shows;
    } shortcuts[] = {
        {"Ctrl+N", "283"}, {"Ctrl+O", "132"}, {"Ctrl+P", ""},       {"Ctrl+I", ""}, {"Ctrl+Z", ""},
        {"Ctrl+X", ""},    {"Ctrl+C", ""},    {"Ctrl+V", ""},       {"Ctrl+A", ""}, {"Ctrl+F", ""},
        {"Ctrl+Shift+F", ""}, {"Ctrl+,", ""}, {"F5", ""},           {"F8", ""},     {"Ctrl+B", ""},
        {"Ctrl+R", ""},    {"Ctrl+U", ""},    {"Ctrl+G", ""},       {"Ctrl+T", ""}, {"Ctrl+E", ""},
        {"Ctrl+F4", ""},
    };
    for (const auto& s : shortcuts) {
        SCOPED_TRACE(s.keys);
        ASSERT_TRUE(client_->Keys(s.keys)) << client_->LastError();
        if (*s.shows != '\0') {
            ASSERT_TRUE(client_->WaitForModal(s.shows)) << client_->LastError();
            Dismiss();
        } else {
            // The keys were handled once the client answers again; nothing came of them.
            const QJsonObject state = client_->State();
            ASSERT_TRUE(state.value("ok").toBool()) << client_->Log();
            EXPECT_FALSE(state.contains("modal")) << Json(state);
            EXPECT_TRUE(state.value("windows").toArray().isEmpty()) << Json(state);
        }
    }
    EXPECT_TRUE(client_->Alive()) << client_->Log();
}

TEST_F(AmbrixClientProgramTest, FindFromTheMenuShowsTheRowsTheServerFoundInTheDefectList) {
    StartServers(ThreeDefects());
    StartAndLogOn();
    ASSERT_EQ(DefectRows().size(), 3u);
    bool enabled = false;
    ASSERT_TRUE(client_->Command(kCmdFind, &enabled));
    ASSERT_TRUE(enabled);
    ASSERT_TRUE(client_->WaitForModal("198")) << client_->LastError();
    ASSERT_TRUE(client_->Type("1122", "Defect 2 ", "modal"));
    ASSERT_TRUE(client_->Click("1", "modal"));
    ASSERT_TRUE(client_->WaitFor([](const QJsonObject& s) {
        return !s.contains("modal");
    })) << client_->LastError();
    EXPECT_EQ(Text(client_->Read("1034", "mdi:Defects")), "Find Results");
    const std::vector<std::string> rows = DefectRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_NE(rows[0].find("Defect 2 of the test project"), std::string::npos) << rows[0];
    EXPECT_TRUE(WindowShown("Defects - (1 item, 0 selected)"));
}

TEST_F(AmbrixClientProgramTest, SendMailShowsItsDialogAndTheServerQueuesTheMail) {
    TwoServersSetup setup;
    setup.queueMail = true;
    StartServers(setup);
    StartAndLogOn();
    bool enabled = false;
    ASSERT_TRUE(client_->Command(kCmdSendMail, &enabled));
    ASSERT_TRUE(enabled);
    ASSERT_TRUE(client_->WaitForModal("256")) << client_->LastError();
    ASSERT_TRUE(client_->Click("AddRecipients", "modal"));
    ASSERT_TRUE(client_->WaitForModal("257")) << client_->LastError();
    ASSERT_TRUE(client_->Rows("People", {0}, false, "modal")) << client_->LastError();
    ASSERT_TRUE(client_->Click("1", "modal"));
    ASSERT_TRUE(client_->WaitForModal("256")) << client_->LastError();
    EXPECT_EQ(client_->Read("Recipients", "modal").value("rows").toArray().size(), 1);
    // Data of no format on the clipboard, as X11 hands it over when no
    // program owns it: pasted into the line or the multi-line text, nothing comes.
    for (const char* field : {"Subject", "Body"})
        EXPECT_TRUE(client_->PasteFromEmptyClipboard(field, "modal")) << client_->LastError() << client_->Log();
    ASSERT_TRUE(client_->Type("Subject", "The build is red", "modal"));
    ASSERT_TRUE(client_->Type("Body", "Please look at it.", "modal"));
    ASSERT_TRUE(client_->Click("1", "modal"));
    ASSERT_TRUE(client_->WaitForNoModal()) << client_->LastError();
    EXPECT_TRUE(client_->Alive());
    client_.reset();
    ASSERT_TRUE(servers_->Stop());
    std::vector<std::string> subjects;
    std::string why;
    ASSERT_TRUE(servers_->QueuedMailSubjects(&subjects, &why)) << why;
    EXPECT_EQ(subjects, (std::vector<std::string>{"The build is red"}));
    servers_.reset();
}

TEST_F(AmbrixClientProgramTest, ARestartedServerIsToldOnceAndTheTypedDefectIsSavedAfterwards) {
    StartServers(ThreeDefects());
    StartAndLogOn();
    ASSERT_NO_FATAL_FAILURE(TypeANewDefect("Typed while the server restarts"));
    servers_->KillServer();
    std::string why;
    // The first request finds the connection gone: one message; the window
    // keeps the text.
    ASSERT_TRUE(client_->Click("1047", "active")) << client_->LastError();
    EXPECT_NE(client_->WaitForMessage().find("The connection to the Ambrix Pro server was lost."), std::string::npos);
    ASSERT_TRUE(client_->Answer("OK"));
    ASSERT_NO_FATAL_FAILURE(AnswerTheSaveNotSent());
    ASSERT_TRUE(client_->WaitForNoModal());
    EXPECT_EQ(Text(client_->Read("1064", "active")), "Typed while the server restarts");
    ASSERT_TRUE(servers_->StartServerAgain(&why)) << why;
    // Saved now through the session the client opened again.
    ASSERT_TRUE(client_->Click("1047", "active")) << client_->LastError();
    ASSERT_TRUE(WaitForWindowOrModal("Defects - (4 items")) << client_->LastError();
    EXPECT_FALSE(client_->State().contains("modal")) << client_->MessageText();
    bool found = false;
    for (const std::string& row : DefectRows()) found = found || row.find("Typed while the server restarts") != std::string::npos;
    EXPECT_TRUE(found);
}

// The project shows its first two custom fields on the defect window's main
// page, the third on the Custom Fields page. Logging on again after the
// restart reloads the field definitions under the open window; what was
// typed into those fields is saved with the defect.
TEST_F(AmbrixClientProgramTest, MainPageCustomFieldsKeepWhatWasTypedAcrossARestart) {
    TwoServersSetup setup;
    setup.fillProject = [](const std::string& folder) {
        std::string why;
        return ax::testing::AddDefects(folder, 3, &why) && ax::testing::AddDefectCustomFields(folder, 2, &why);
    };
    StartServers(setup);
    StartAndLogOn();
    ASSERT_NO_FATAL_FAILURE(TypeANewDefect("Typed beside custom fields"));
    ASSERT_TRUE(client_->Type("2145", "Parser", "active")) << client_->LastError();
    ASSERT_TRUE(client_->Select("2149", "blue", "active")) << client_->LastError();
    ASSERT_TRUE(client_->Select("1036", "Custom Fields", "active")) << client_->LastError();
    ASSERT_TRUE(client_->Type("34080", "1.2.3", "active")) << client_->LastError();
    servers_->KillServer();
    ASSERT_TRUE(client_->Click("1047", "active")) << client_->LastError();
    EXPECT_NE(client_->WaitForMessage().find("The connection to the Ambrix Pro server was lost."), std::string::npos);
    ASSERT_TRUE(client_->Answer("OK"));
    ASSERT_NO_FATAL_FAILURE(AnswerTheSaveNotSent());
    ASSERT_TRUE(client_->WaitForNoModal());
    std::string why;
    ASSERT_TRUE(servers_->StartServerAgain(&why)) << why;
    ASSERT_TRUE(client_->Click("1047", "active")) << client_->LastError();
    ASSERT_TRUE(WaitForWindowOrModal("Defects - (4 items")) << client_->LastError() << client_->Log();
    EXPECT_FALSE(client_->State().contains("modal")) << client_->MessageText();
    // Add Defect stays for the next one; the saved defect is opened from the list.
    ASSERT_TRUE(client_->CloseWindow("active")) << client_->LastError();
    ASSERT_TRUE(WaitForWindow("Defects")) << client_->LastError();
    const std::vector<std::string> rows = DefectRows();
    int row = -1;
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].find("Typed beside custom fields") != std::string::npos) row = static_cast<int>(i);
    ASSERT_GE(row, 0);
    ASSERT_TRUE(client_->Rows("1035", {row}, false, "mdi:Defects"));
    ASSERT_TRUE(client_->Keys("Ctrl+E"));
    ASSERT_TRUE(WaitForWindow("Edit Defect")) << client_->LastError();
    EXPECT_EQ(Text(client_->Read("2145", "active")), "Parser");
    EXPECT_EQ(Text(client_->Read("2149", "active")), "blue");
    EXPECT_EQ(Text(client_->Read("34080", "active")), "1.2.3");
    EXPECT_TRUE(client_->Alive()) << client_->Log();
}

// The report editor on a distribution of a custom field, the filter editor
// with a row on that field and the workflow editor on top of them stay open
// while the servers restart. The client logs on again by itself and
// reloads the lookup under them; each goes on working, and the report, the
// filter and the workflow are saved as typed, the workflow once the new
// session has taken its lock again.
TEST_F(AmbrixClientProgramTest, TheReportFilterAndWorkflowEditorsGoOnAfterARestart) {
    TwoServersSetup setup;
    setup.fillProject = [](const std::string& folder) {
        std::string why;
        return ax::testing::AddDefects(folder, 3, &why) && ax::testing::AddDefectCustomFields(folder, 0, &why);
    };
    StartServers(setup);
    StartAndLogOn();
    ASSERT_NO_FATAL_FAILURE(CloseTheDefectList());
    ASSERT_TRUE(client_->Command(kCmdNewDistributionReport));
    ASSERT_TRUE(WaitForWindow("Add Distribution Report")) << client_->LastError();
    ASSERT_TRUE(client_->Type("1167", "Colours", "active"));
    ASSERT_TRUE(client_->Type("1168", "Defects by colour", "active"));
    ASSERT_TRUE(client_->Pick("1036", "Report On", "active"));
    ASSERT_TRUE(client_->WaitFor([this](const QJsonObject&) { return Text(client_->Read("1036", "active")) == "Report On"; }));
    ASSERT_TRUE(client_->Click("1199", "active")) << client_->LastError();
    ASSERT_TRUE(client_->Pick("1200", "Colour", "active")) << client_->LastError();
    ASSERT_TRUE(client_->Command(kCmdNewFilter));
    ASSERT_TRUE(WaitForWindow("Add Defect Filter")) << client_->LastError();
    ASSERT_TRUE(client_->Type("1126", "Coloured ones", "active"));
    ASSERT_TRUE(client_->Click("1029", "active"));
    ASSERT_TRUE(client_->WaitForModal("315")) << client_->LastError();
    ASSERT_TRUE(client_->Select("1129", "Colour", "modal")) << client_->LastError();
    ASSERT_TRUE(client_->Click("1224", "modal")) << client_->LastError();
    ASSERT_TRUE(client_->Click("1", "modal"));
    ASSERT_TRUE(client_->WaitForNoModal()) << client_->LastError();
    ASSERT_TRUE(client_->Command(kCmdWorkflowRules));
    ASSERT_TRUE(client_->WaitForModal("413")) << client_->LastError();
    ASSERT_NO_FATAL_FAILURE(DescribeTheFirstStateAndRestartTheServer());
    // OK saves the workflow through the new session.
    ASSERT_TRUE(client_->Click("1", "modal"));
    ASSERT_TRUE(client_->WaitForNoModal()) << client_->LastError() << client_->MessageText();

    ASSERT_TRUE(client_->Click("1047", "mdi:Add Defect Filter")) << client_->LastError();
    ASSERT_TRUE(client_->WaitFor([this](const QJsonObject& s) {
        return s.contains("modal") || Text(client_->Read("1126", "mdi:Add Defect Filter")).empty();
    })) << client_->LastError();
    ASSERT_EQ(Modal(), "") << client_->MessageText();
    ASSERT_TRUE(client_->Click("1047", "mdi:Add Distribution Report")) << client_->LastError();
    ASSERT_TRUE(client_->WaitFor([this](const QJsonObject& s) {
        return s.contains("modal") || Text(client_->Read("1167", "mdi:Add Distribution Report")).empty();
    })) << client_->LastError();
    ASSERT_EQ(Modal(), "") << client_->MessageText();
    ASSERT_TRUE(client_->Command(kCmdReportList));
    ASSERT_TRUE(WaitForWindow("Reports")) << client_->LastError();
    ASSERT_TRUE(client_->Pick("1035", "Colours", "mdi:Reports")) << client_->LastError();
    ASSERT_TRUE(client_->Command(kCmdFilterList));
    ASSERT_TRUE(WaitForWindow("Filters")) << client_->LastError();
    ASSERT_TRUE(client_->Pick("1035", "Coloured ones", "mdi:Filters")) << client_->LastError();
    // The workflow editor opens with the description saved (the lists of
    // reports and filters are no defect windows).
    ASSERT_TRUE(client_->Command(kCmdWorkflowRules));
    ASSERT_TRUE(client_->WaitForModal("413")) << client_->LastError() << client_->MessageText();
    ASSERT_TRUE(client_->Rows("2690", {0}, false, "modal")) << client_->LastError();
    ASSERT_TRUE(client_->Click("2685", "modal"));
    ASSERT_TRUE(client_->WaitForModal("415")) << client_->LastError();
    EXPECT_EQ(Text(client_->Read("1018", "modal")), "Described before the restart");
    EXPECT_TRUE(client_->Alive()) << client_->Log();
}

// Another session logged on to the project while the workflow editor was
// open across the restart: the new session may not edit the workflow, and
// OK says so.
TEST_F(AmbrixClientProgramTest, AWorkflowEditTheNewSessionMayNotTakeAgainSaysWhyOnOk) {
    StartServers();
    StartAndLogOn();
    ASSERT_NO_FATAL_FAILURE(CloseTheDefectList());
    ASSERT_TRUE(client_->Command(kCmdWorkflowRules));
    ASSERT_TRUE(client_->WaitForModal("413")) << client_->LastError();
    ASSERT_NO_FATAL_FAILURE(DescribeTheFirstStateAndRestartTheServer());
    ax::testing::TrackerClient other(servers_->ServerPort());
    ASSERT_TRUE(other.Connect(ax::testing::TrackerClient::kAddIn));
    ASSERT_TRUE(other.LogOn(servers_->ProjectId(), servers_->Login(), servers_->Password()));
    ASSERT_TRUE(client_->Click("1", "modal"));
    EXPECT_EQ(client_->WaitForMessage(),
              "The connection to the server was lost while the workflow was open for editing, and the workflow "
              "cannot be edited now. Your changes to the workflow were not saved. They are still in this dialog: "
              "press OK again later, or Cancel to drop them.");
    ASSERT_TRUE(client_->Answer("OK"));
    // The editor stays open with what was typed; Cancel drops it once asked.
    ASSERT_TRUE(client_->WaitForModal("413")) << client_->LastError() << client_->MessageText();
    ASSERT_TRUE(client_->Click("2", "modal")) << client_->LastError();
    EXPECT_NE(client_->WaitForMessage().find("Changes have been made."), std::string::npos);
    ASSERT_TRUE(client_->Answer("No"));
    ASSERT_TRUE(client_->WaitForNoModal()) << client_->LastError() << client_->MessageText();
    EXPECT_TRUE(client_->Alive()) << client_->Log();
}

// The password was changed while the server was down: the log-on kept from
// before goes once and, refused, is never sent again; the user is told once
// and logs on in the Login dialog, where only the password can be typed.
TEST_F(AmbrixClientProgramTest, APasswordChangedDuringARestartIsAskedForOnceAndTheDefectIsSavedAfterwards) {
    TwoServersSetup setup = ThreeDefects();
    setup.logToStartupLog = true;
    StartServers(setup);
    StartAndLogOn();
    ASSERT_NO_FATAL_FAILURE(TypeANewDefect("Typed while the password changed"));
    servers_->KillServer();
    const std::string changed = "Changed7Password";
    std::string why;
    // The administrator gives the user a new password meanwhile.
    ASSERT_TRUE(servers_->AddDirectoryUser(servers_->Login(), changed, &why)) << why;
    ASSERT_TRUE(client_->Click("1047", "active")) << client_->LastError();
    EXPECT_NE(client_->WaitForMessage().find("The connection to the Ambrix Pro server was lost."), std::string::npos);
    ASSERT_TRUE(client_->Answer("OK"));
    ASSERT_NO_FATAL_FAILURE(AnswerTheSaveNotSent());
    ASSERT_TRUE(client_->WaitForNoModal());
    ASSERT_TRUE(servers_->StartServerAgain(&why)) << why;

    ASSERT_TRUE(client_->Click("1047", "active")) << client_->LastError();
    EXPECT_EQ(client_->WaitForMessage(),
              "The connection to the server is back, but the server did not take the log-on kept from before. "
              "Log on again.");
    ASSERT_TRUE(client_->Answer("OK"));
    ASSERT_TRUE(client_->WaitForModal("132")) << client_->LastError();
    const QJsonObject user = client_->Read("1008", "modal");
    EXPECT_EQ(Text(user), servers_->Login());
    EXPECT_FALSE(user.value("enabled").toBool());
    ASSERT_TRUE(client_->Type("1009", changed, "modal")) << client_->LastError();
    ASSERT_TRUE(client_->Click("1", "modal")) << client_->LastError();
    ASSERT_TRUE(WaitForWindowOrModal("Defects - (4 items")) << client_->LastError();
    EXPECT_FALSE(client_->State().contains("modal")) << client_->MessageText();
    // The product server logs each log-on the directory server refused with
    // the directory request's number: the kept password went once.
    EXPECT_EQ(servers_->StartupLogCount("Error number=2067"), 1) << servers_->StartupLog();
}

TEST_F(AmbrixClientProgramTest, ALoginDialogLeftOpenWhileTheServerRestartsLogsOnAfresh) {
    StartServers();
    StartClient();
    ASSERT_TRUE(client_->WaitForModal("132")) << client_->LastError();
    std::string why;
    ASSERT_TRUE(servers_->StartServerAgain(&why)) << why;
    LogOn(servers_->Password());
    ASSERT_TRUE(WaitForWindow("Defects")) << client_->LastError();
}

TEST_F(AmbrixClientProgramTest, TheEditMenuListsTheRecordCommandsOnceAndEachRunsFromItsItemAndShortcut) {
    StartServers(ThreeDefects());
    StartAndLogOn();
    // Closed and opened again: the Edit menu still lists each command once.
    ASSERT_TRUE(client_->CloseWindow("mdi:Defects"));
    ASSERT_TRUE(client_->WaitFor([](const QJsonObject& s) { return s.value("windows").toArray().isEmpty(); }));
    ASSERT_TRUE(client_->Command(kCmdDefectList));
    ASSERT_TRUE(WaitForWindow("Defects")) << client_->LastError();
    std::multiset<std::string> items;
    for (const QJsonValue& item : client_->MenuItems("&Edit"))
        if (item.toObject().value("visible").toBool()) items.insert(Text(item.toObject()));
    for (const char* text : {"View Defect...", "Edit Defect...", "Delete Defect", "Duplicate Defect", "Merge Defects"})
        EXPECT_EQ(items.count(text), 1u) << text;

    // With the Edit menu last opened while nothing was selected, a row is
    // selected: its shortcut still runs the command.
    ASSERT_TRUE(client_->Rows("1035", {0}, false, "mdi:Defects"));
    // Ctrl+E edits, Escape closes; the menu's View views, Ctrl+F4 closes.
    ASSERT_TRUE(client_->Keys("Ctrl+E"));
    ASSERT_TRUE(WaitForWindow("Edit Defect")) << client_->LastError();
    ASSERT_TRUE(client_->Keys("Escape"));
    ASSERT_TRUE(client_->WaitFor([this](const QJsonObject&) { return !WindowShown("Edit Defect"); }));
    bool enabled = false;
    ASSERT_TRUE(client_->Command(kCmdViewSelected, &enabled));
    ASSERT_TRUE(enabled);
    ASSERT_TRUE(WaitForWindow("View Defect")) << client_->LastError();
    ASSERT_TRUE(client_->Keys("Ctrl+F4"));
    ASSERT_TRUE(client_->WaitFor([this](const QJsonObject&) { return !WindowShown("View Defect"); }));
    // Delete asks first (and is cancelled); Duplicate adds a row.
    ASSERT_TRUE(client_->Rows("1035", {0}, false, "mdi:Defects"));
    ASSERT_TRUE(client_->Command(kCmdDeleteSelected, &enabled));
    ASSERT_TRUE(enabled);
    EXPECT_NE(client_->WaitForMessage().find("delete"), std::string::npos);
    ASSERT_TRUE(client_->Answer("Cancel"));
    ASSERT_TRUE(client_->Command(kCmdDuplicate, &enabled));
    ASSERT_TRUE(enabled);
    ASSERT_TRUE(WaitForWindow("Defects - (4 items")) << client_->LastError();
    // Merge with one defect selected says why not; Ctrl+M with two asks.
    ASSERT_TRUE(client_->Rows("1035", {0}, false, "mdi:Defects"));
    ASSERT_TRUE(client_->Keys("Ctrl+M"));
    EXPECT_EQ(client_->WaitForMessage(), "You must select two or more defects to merge.");
    ASSERT_TRUE(client_->Answer("OK"));
    ASSERT_TRUE(client_->Rows("1035", {0, 1}, false, "mdi:Defects"));
    ASSERT_TRUE(client_->Keys("Ctrl+M"));
    EXPECT_EQ(client_->WaitForMessage().rfind("Warning! The selected defects will be merged", 0), 0u);
    ASSERT_TRUE(client_->Answer("Cancel"));
}

TEST_F(AmbrixClientProgramTest, ACommandWhoseWindowIsNotBuiltSaysSoAndTheOthersTellWhatTheyDid) {
    StartServers(ThreeDefects());
    StartAndLogOn();
    const struct {
        int command;
        const char* message;  // the first words of the last message
    } commands[] = {
        {kCmdPerformServerImport, "The server is importing the project's bug-reporter files"},
        {kCmdHelp, "\"Help\" is not part of this build of Ambrix Pro."},
    };
    // The text and XML export and import commands and the release notes show
    // their dialogs; Cancel closes them.
    for (const auto& [command, dialog] : {std::pair<int, const char*>{kCmdTextExport, "235"},
                                          {kCmdTextImport, "232"},
                                          {kCmdXmlExport, "335"},
                                          {kCmdXmlImport, "336"},
                                          {kCmdReleaseNotes, "194"}}) {
        bool enabled = false;
        ASSERT_TRUE(client_->Command(command, &enabled));
        ASSERT_TRUE(enabled);
        ASSERT_TRUE(client_->WaitFor([name = QString::fromLatin1(dialog)](const QJsonObject& state) {
            return state.value("modal").toObject().value("name").toString() == name;
        })) << client_->LastError();
        Dismiss();
    }
    for (const auto& c : commands) {
        SCOPED_TRACE(c.command);
        bool enabled = false;
        ASSERT_TRUE(client_->Command(c.command, &enabled));
        ASSERT_TRUE(enabled);
        // A question on the way (the workflow can only be viewed while the list is open) is answered OK.
        std::string text = client_->WaitForMessage();
        while (text.rfind(c.message, 0) != 0 && !text.empty()) {
            ASSERT_TRUE(client_->Answer("OK")) << text;
            text = client_->WaitForMessage();
        }
        EXPECT_EQ(text.rfind(c.message, 0), 0u) << text;
        ASSERT_TRUE(client_->Answer("OK"));
        ASSERT_TRUE(client_->WaitForNoModal()) << client_->LastError();
    }
    // The workflow opens for viewing only while the defect list is open: the
    // client says so first.
    {
        bool enabled = false;
        ASSERT_TRUE(client_->Command(kCmdWorkflowRules, &enabled));
        ASSERT_TRUE(enabled);
        const std::string text = client_->WaitForMessage();
        EXPECT_EQ(text.rfind("You cannot configure the workflow because the Defects list", 0), 0u) << text;
        ASSERT_TRUE(client_->Answer("OK"));
        ASSERT_TRUE(client_->WaitForModal("413")) << client_->LastError();
        Dismiss();
    }
    // The configuration dialogs built so far open over the project: Custom
    // Fields, a value list, the system notification rules, the field
    // relationships, the required fields, the field labels, the two bug
    // reporter customisations, the database options, the local options, the
    // e-mail templates and the deletion of defect history, each closed
    // unchanged.
    for (const auto& [command, dialog] : {std::pair<int, const char*>{kCmdCustomFields, "295"},
                                          {kCmdNotificationRules, "456"},
                                          {kCmdTypeNames, "230"},
                                          {kCmdFieldRelationships, "349"},
                                          {kCmdRequiredFields, "313"},
                                          {kCmdRenameFieldLabels, "362"},
                                          {kCmdCustomizeFennick, "225"},
                                          {kCmdCustomizePalmFennick, "340"},
                                          {kCmdDatabaseOptions, "1010"},
                                          {kCmdLocalOptions, "1011"},
                                          {kCmdEmailTemplates, "269"},
                                          {kCmdDeleteHistory, "339"}}) {
        SCOPED_TRACE(dialog);
        bool enabled = false;
        ASSERT_TRUE(client_->Command(command, &enabled));
        ASSERT_TRUE(enabled);
        ASSERT_TRUE(client_->WaitForModal(dialog)) << client_->LastError();
        Dismiss();
    }
    // F1 is Help too; the defect view's Find Customer button opens its dialog.
    ASSERT_TRUE(client_->Keys("F1"));
    EXPECT_EQ(client_->WaitForMessage(), "\"Help\" is not part of this build of Ambrix Pro.");
    ASSERT_TRUE(client_->Answer("OK"));
    ASSERT_TRUE(client_->Keys("Ctrl+B"));
    ASSERT_TRUE(WaitForWindow("Add Defect")) << client_->LastError();
    ASSERT_TRUE(client_->Click("2199", "active")) << client_->LastError();
    ASSERT_TRUE(client_->WaitForModal("383")) << client_->LastError();
    Dismiss();
}

// New, List... of the Reports menu opens the report editor on a new list
// report; with a field chosen, Add stores it (the report list shows it) and
// starts the next one.
TEST_F(AmbrixClientProgramTest, TheNewReportCommandOpensTheReportEditorWhichStoresTheReport) {
    StartServers(ThreeDefects());
    StartAndLogOn();
    bool enabled = false;
    ASSERT_TRUE(client_->Command(kCmdNewListReport, &enabled));
    ASSERT_TRUE(enabled);
    ASSERT_TRUE(WaitForWindow("Add List Report")) << client_->LastError();
    ASSERT_TRUE(client_->Type("1167", "Weekly", "active")) << client_->LastError();
    ASSERT_TRUE(client_->Type("1168", "Open defects", "active")) << client_->LastError();
    // The first available field goes into the report.
    ASSERT_TRUE(client_->Rows("1171", {0}, false, "active")) << client_->LastError();
    ASSERT_TRUE(client_->Click("1173", "active")) << client_->LastError();
    // The click's save runs before the agent reads again.
    ASSERT_TRUE(client_->Click("1047", "active")) << client_->LastError();
    EXPECT_EQ(Text(client_->Read("1167", "active")), "") << "the next report starts empty";
    ASSERT_TRUE(client_->Keys("Escape"));
    ASSERT_TRUE(client_->WaitFor([this](const QJsonObject&) { return !WindowShown("Add List Report"); }))
        << client_->LastError();
    ASSERT_TRUE(client_->Command(kCmdReportList, &enabled));
    ASSERT_TRUE(enabled);
    ASSERT_TRUE(WaitForWindow("Reports")) << client_->LastError();
    bool listed = false;
    for (const QJsonValue& row : client_->Read("1035", "mdi:Reports").value("rows").toArray())
        for (const QJsonValue& cell : row.toArray()) listed = listed || cell.toString() == QLatin1String("Weekly");
    EXPECT_TRUE(listed) << Json(client_->Read("1035", "mdi:Reports"));
}

TEST_F(AmbrixClientProgramTest, AnEventOpensWithTheUserAndTodayAndADayThatDoesNotExistIsRefused) {
    StartServers(ThreeDefects());
    StartAndLogOn();
    ASSERT_TRUE(client_->Rows("1035", {0}, false, "mdi:Defects"));
    ASSERT_TRUE(client_->Keys("Ctrl+E"));
    ASSERT_TRUE(WaitForWindow("Edit Defect")) << client_->LastError();
    // The first event of the Activities menu.
    int event = 0;
    for (const QJsonValue& item : client_->MenuItems("&Activities"))
        if (event == 0 && item.toObject().value("enabled").toBool() &&
            item.toObject().value("command").toInt() >= kCmdFirstEvent)
            event = item.toObject().value("command").toInt();
    ASSERT_NE(event, 0);
    ASSERT_TRUE(client_->Command(event));
    ASSERT_TRUE(client_->WaitForModal("448")) << client_->LastError();
    EXPECT_EQ(Text(client_->Read("1022", "modal")), "Tester, " + servers_->Login()) << "the logged-on user enters it";
    const std::string today = QDate::currentDate().toString(QStringLiteral("MM/dd/yyyy")).toStdString();
    EXPECT_EQ(Text(client_->Read("2745", "modal")), today) << "an event's day, without a time of day";
    ASSERT_TRUE(client_->Type("2745", "02/31/2026", "modal"));
    ASSERT_TRUE(client_->Click("1", "modal"));
    EXPECT_EQ(client_->WaitForMessage().rfind("\"02/31/2026\" is not a date.", 0), 0u);
    ASSERT_TRUE(client_->Answer("OK"));
    ASSERT_TRUE(client_->WaitForModal("448")) << "the dialog stays";
    EXPECT_EQ(Text(client_->Read("2745", "modal")), "02/31/2026") << "as typed";
    Dismiss();
    // The people windows are built: the customer list and the User Options sheet open.
    ASSERT_TRUE(client_->Command(kCmdCustomerList));
    ASSERT_TRUE(WaitForWindow("Customers"));
    ASSERT_TRUE(client_->Command(kCmdUserOptions));
    ASSERT_TRUE(client_->WaitForModal("1012")) << client_->LastError();
    Dismiss();
}

TEST_F(AmbrixClientProgramTest, TileKeepsTheFrameAndTheWindowMenuListsAndActivatesTheWindows) {
    StartServers(ThreeDefects());
    StartAndLogOn();
    ASSERT_TRUE(client_->Keys("Ctrl+B"));
    ASSERT_TRUE(WaitForWindow("Add Defect"));
    ASSERT_TRUE(client_->Command(kCmdUserList));
    ASSERT_TRUE(WaitForWindow("Users"));
    const QJsonArray frameBefore = client_->State().value("main").toObject().value("geometry").toArray();
    ASSERT_TRUE(client_->Command(kCmdWindowTile));
    const QJsonObject tiled = client_->State();
    EXPECT_EQ(tiled.value("main").toObject().value("geometry").toArray(), frameBefore) << "the frame keeps its size";
    const QJsonArray area = tiled.value("area").toArray();
    for (const QJsonValue& w : tiled.value("windows").toArray()) {
        const QJsonArray r = w.toObject().value("inArea").toArray();
        EXPECT_GE(r.at(0).toInt(), 0) << Json(w.toObject());
        EXPECT_GE(r.at(1).toInt(), 0) << Json(w.toObject());
        EXPECT_LE(r.at(0).toInt() + r.at(2).toInt(), area.at(2).toInt()) << Json(w.toObject());
        EXPECT_LE(r.at(1).toInt() + r.at(3).toInt(), area.at(3).toInt()) << Json(w.toObject());
    }
    // The Window menu lists the three windows, the active one checked; choosing one activates it.
    std::vector<std::string> listed;
    int addDefect = 0;
    for (const QJsonValue& item : client_->MenuItems("&Window")) {
        const int id = item.toObject().value("command").toInt();
        if (id < kCmdFirstWindow) continue;
        listed.push_back(Text(item.toObject()));
        if (Text(item.toObject()).find("Add Defect") != std::string::npos) addDefect = id;
    }
    EXPECT_EQ(listed, (std::vector<std::string>{"1 Defects - (3 items, 0 selected)", "2 Add Defect",
                                                "3 Users - (1 item, 0 selected)"}));
    ASSERT_TRUE(client_->Command(addDefect));
    ASSERT_TRUE(client_->WaitFor([](const QJsonObject& s) {
        for (const QJsonValue& w : s.value("windows").toArray())
            if (w.toObject().value("active").toBool()) return w.toObject().value("title").toString() == "Add Defect";
        return false;
    }));
}

TEST_F(AmbrixClientProgramTest, EscapeAsksAboutChangesEnterPressesTheDefaultButtonAndOnlyThatWindowCloses) {
    StartServers(ThreeDefects());
    StartAndLogOn();
    ASSERT_TRUE(client_->Keys("Ctrl+B"));
    ASSERT_TRUE(WaitForWindow("Add Defect"));
    ASSERT_TRUE(client_->Keys("Ctrl+B"));
    ASSERT_TRUE(client_->WaitFor([this](const QJsonObject&) { return client_->WindowTitles().size() == 3u; }));
    ASSERT_TRUE(client_->Type("1064", "Entered by the keyboard", "active"));
    // Escape with a change asks; Cancel keeps the window.
    ASSERT_TRUE(client_->Keys("Escape", "1064", "active"));
    EXPECT_EQ(client_->WaitForMessage(), "Changes have been made.\nDo you want the changes to be saved?");
    ASSERT_TRUE(client_->Answer("Cancel"));
    ASSERT_TRUE(client_->WaitForNoModal());
    EXPECT_EQ(client_->WindowTitles().size(), 3u);
    // Enter in the summary presses Add: saved, and only this window goes (or stays for the next defect).
    ChooseAType();
    ASSERT_TRUE(client_->Keys("Return", "1064", "active"));
    ASSERT_TRUE(WaitForWindow("Defects - (4 items")) << client_->LastError();
    int addWindows = 0;
    for (const std::string& title : client_->WindowTitles()) addWindows += title == "Add Defect" ? 1 : 0;
    EXPECT_GE(addWindows, 1) << "the other Add window stays";
    EXPECT_TRUE(WindowShown("Defects"));
}

TEST_F(AmbrixClientProgramTest, AListShowsItsSortWithTheArrowAndItsColumnsFillItsWidth) {
    StartServers(ThreeDefects());
    StartAndLogOn();
    QJsonObject list = client_->Read("1035", "mdi:Defects");
    ASSERT_TRUE(list.value("sortShown").toBool()) << Json(list);
    for (const QJsonValue& title : list.value("header").toArray())
        EXPECT_EQ(title.toString().indexOf(QLatin1Char('\'')), -1) << title.toString().toStdString();
    const auto sum = [](const QJsonObject& l) {
        int total = 0;
        for (const QJsonValue& w : l.value("widths").toArray()) total += w.toInt();
        return total;
    };
    // No gap at the start; where the window is narrower than the columns'
    // own widths the list scrolls sideways instead.
    EXPECT_GE(sum(list), list.value("viewport").toInt()) << Json(list);
    // Wider and wider again: the last column takes what the others leave.
    for (const int width : {760, 900}) {
        ASSERT_TRUE(client_->Resize("mdi:Defects", 0, 0, width, 500));
        list = client_->Read("1035", "mdi:Defects");
        EXPECT_EQ(sum(list), list.value("viewport").toInt()) << width << " " << Json(list);
    }
}

TEST_F(AmbrixClientProgramTest, ADefectAnotherSessionEditsSaysWhyItIsReadOnly) {
    StartServers(ThreeDefects());
    // Another session of the user holds the edit lock of defect 1.
    ax::testing::TrackerClient other(servers_->ServerPort());
    ASSERT_TRUE(other.Connect(ax::testing::TrackerClient::kAddIn));
    ASSERT_TRUE(other.LogOn(servers_->ProjectId(), servers_->Login(), servers_->Password()));
    CAXRequestGetItemToTrack lock;
    lock.m_kind = kRecordKindDefect;
    lock.m_recordId = 1;
    lock.m_forEditing = 1;
    ASSERT_TRUE(other.Ask(lock)) << other.StatusText();
    StartAndLogOn();
    std::vector<std::string> rows = DefectRows();
    int row = -1;
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].find("Defect 1 of") != std::string::npos) row = static_cast<int>(i);
    ASSERT_GE(row, 0);
    ASSERT_TRUE(client_->Rows("1035", {row}, false, "mdi:Defects"));
    ASSERT_TRUE(client_->Keys("Ctrl+E"));
    ASSERT_TRUE(WaitForWindow("Edit Defect #1 - read-only: being edited by you, in another window or session"))
        << client_->LastError();
}

TEST_F(AmbrixClientProgramTest, TheLoginRemembersTheUserButNeverThePasswordAndProjectInfoNamesTheProject) {
    StartServers();
    StartAndLogOn();
    ASSERT_TRUE(client_->Command(kCmdProjectInfo));
    ASSERT_TRUE(client_->WaitForModal("289")) << client_->LastError();
    EXPECT_EQ(Text(client_->Read("1439", "modal")), "Sample");
    ASSERT_TRUE(client_->Keys("Escape"));
    ASSERT_TRUE(client_->WaitForNoModal());
    // The next start's Login dialog.
    ASSERT_TRUE(client_->CloseWindow("main"));
    ASSERT_TRUE(client_->WaitForEnd(120));
    StartClient();
    ASSERT_TRUE(client_->WaitForModal("132")) << client_->LastError();
    EXPECT_EQ(Text(client_->Read("1008", "modal")), servers_->Login());
    EXPECT_EQ(Text(client_->Read("1009", "modal")), "");
    EXPECT_EQ(Text(client_->Read("1022", "modal")), "Sample");
}

// A distribution report with a pie chart, made in the report editor with the
// mouse and the keys: the Data to Chart box takes the entry a press on the box
// is dragged onto, and keeps it when it is clicked again; the other tabs then
// open, and the report, stored with its kind's own style sheet, runs from the
// report list without asking for one. The Charting page shows its texts whole.
// Around it: the menu prompts, File > Print Preview of the active window and
// the Workbook's headings.
TEST_F(AmbrixClientProgramTest, APieChartReportMadeWithTheMouseRunsWithItsKindsStyleSheet) {
    StartServers(ThreeDefects());
    StartAndLogOn();
    ASSERT_TRUE(client_->Command(kCmdTaskList));
    ASSERT_TRUE(WaitForWindow("Workbook")) << client_->LastError();
    EXPECT_TRUE(client_->Read("1035", "mdi:Workbook").value("cutHeadings").toArray().isEmpty())
        << Json(client_->Read("1035", "mdi:Workbook"));
    ASSERT_TRUE(client_->CloseWindow("mdi:Workbook"));
    ASSERT_TRUE(client_->WaitFor([this](const QJsonObject&) { return !WindowShown("Workbook"); }));
    EXPECT_EQ(client_->HoverStatus(kCmdCustomizeFennick), "Customizes a copy of Fennick for Windows");
    EXPECT_EQ(client_->HoverStatus(kCmdCustomizePalmFennick), "Creates or customizes a copy of Fennick for Palm OS PDA's");
    // Print Preview shows what Print would print of the active list.
    bool enabled = false;
    ASSERT_TRUE(client_->Command(kCmdPrintPreview, &enabled));
    ASSERT_TRUE(enabled);
    ASSERT_TRUE(WaitForWindow("Print Preview [Defects]")) << client_->LastError();
    ASSERT_TRUE(client_->CloseWindow("mdi:Print Preview"));
    ASSERT_TRUE(client_->WaitFor([this](const QJsonObject&) { return !WindowShown("Print Preview"); }));
    // And of the active record window: the defect it shows (titled as the
    // defects are called).
    ASSERT_TRUE(client_->Rows("1035", {0}, false, "mdi:Defects"));
    ASSERT_TRUE(client_->Command(kCmdViewSelected, &enabled));
    ASSERT_TRUE(WaitForWindow("View Defect")) << client_->LastError();
    ASSERT_TRUE(client_->Command(kCmdPrintPreview, &enabled));
    ASSERT_TRUE(enabled);
    ASSERT_TRUE(WaitForWindow("Print Preview [Defects]")) << client_->LastError();
    ASSERT_TRUE(client_->CloseWindow("mdi:Print Preview"));
    ASSERT_TRUE(client_->CloseWindow("mdi:View Defect"));
    ASSERT_TRUE(client_->WaitFor([this](const QJsonObject&) { return !WindowShown("View Defect"); }));

    ASSERT_TRUE(client_->Command(kCmdNewDistributionReport));
    ASSERT_TRUE(WaitForWindow("Add Distribution Report")) << client_->LastError();
    ASSERT_TRUE(client_->Type("1167", "Finders pie", "active"));
    ASSERT_TRUE(client_->Type("1168", "Who found the defects", "active"));
    ASSERT_TRUE(client_->Pick("1036", "Report On", "active"));
    ASSERT_TRUE(client_->WaitFor([this](const QJsonObject&) { return Text(client_->Read("1036", "active")) == "Report On"; }));
    ASSERT_TRUE(client_->Pick("1196", "Found by User", "active")) << client_->LastError();
    ASSERT_TRUE(client_->Pick("1036", "Charting", "active"));
    ASSERT_TRUE(client_->WaitFor([this](const QJsonObject&) { return Text(client_->Read("1036", "active")) == "Charting"; }));
    ASSERT_TRUE(client_->Click("1004", "active/373"));
    ASSERT_TRUE(client_->WaitFor([this](const QJsonObject&) {
        return client_->Read("1002", "active/373").value("rows").toArray().size() == 1;
    }));
    // The page of a bar chart shows its texts whole.
    EXPECT_EQ(CutTexts("active"), "");
    ASSERT_TRUE(client_->Pick("1022", "Pie", "active/373")) << client_->LastError();
    ASSERT_TRUE(client_->WaitFor([this](const QJsonObject&) { return Text(client_->Read("1022", "active/373")) == "Pie"; }));
    EXPECT_EQ(CutTexts("active"), "") << "the page of a pie";
    std::string finder;
    for (const QJsonValue& item : client_->Read("2330", "active/373").value("items").toArray())
        if (finder.empty() && !item.toString().endsWith(QLatin1String("Totals"))) finder = item.toString().toStdString();
    ASSERT_FALSE(finder.empty()) << Json(client_->Read("2330", "active/373"));
    // Another tab opens only while the chart has its value.
    auto otherTabOpens = [this](const char* tab) {
        EXPECT_TRUE(client_->Pick("1036", tab, "active"));
        EXPECT_TRUE(client_->WaitFor([this, tab](const QJsonObject& s) {
            return s.contains("modal") || Text(client_->Read("1036", "active")) == tab;
        })) << client_->LastError();
        EXPECT_EQ(Modal(), "") << client_->MessageText();
    };
    // One stroke onto the entry chooses it and closes the list.
    ASSERT_TRUE(client_->Drag("2330", finder, "active/373")) << client_->LastError();
    ASSERT_NO_FATAL_FAILURE(otherTabOpens("Sorting"));
    ASSERT_NO_FATAL_FAILURE(otherTabOpens("Charting"));
    // The chosen entry clicked again stays chosen.
    ASSERT_TRUE(client_->Pick("2330", finder, "active/373")) << client_->LastError();
    ASSERT_TRUE(client_->Type("1629", "Finders", "active/373"));
    ASSERT_NO_FATAL_FAILURE(otherTabOpens("Sorting"));
    ASSERT_TRUE(client_->Click("1047", "active"));
    ASSERT_TRUE(client_->WaitFor([this](const QJsonObject& s) {
        return s.contains("modal") || Text(client_->Read("1167", "active")).empty();
    })) << client_->LastError();
    ASSERT_EQ(Modal(), "") << client_->MessageText();
    ASSERT_TRUE(client_->CloseWindow("active"));

    ASSERT_TRUE(client_->Command(kCmdReportList));
    ASSERT_TRUE(WaitForWindow("Reports")) << client_->LastError();
    ASSERT_TRUE(client_->Pick("1035", "Finders pie", "mdi:Reports")) << client_->LastError();
    ASSERT_TRUE(client_->WaitFor([this](const QJsonObject&) {
        return !client_->Read("1035", "mdi:Reports").value("selected").toArray().isEmpty();
    }));
    ASSERT_TRUE(client_->Click("1033", "mdi:Reports")) << client_->LastError();
    ASSERT_TRUE(client_->WaitFor([this](const QJsonObject& s) {
        return s.contains("modal") || WindowShown("Preview Report - Who found the defects");
    })) << client_->LastError();
    EXPECT_EQ(Modal(), "") << "no style sheet is asked for: " << client_->MessageText();
}

// Print and Print Preview of the list and record windows show the records
// themselves, as the server's report run over the records the window holds
// made them with the local options' style sheets: the defect list's Print
// Options as detail and as list (previewed, and printed into a PDF read back
// with pdftotext), a defect's window with its File menu and Ctrl+P, a
// Workbook task's and a customer's window.
TEST_F(AmbrixClientProgramTest, PrintAndPreviewOfTheListAndRecordWindowsShowTheirRecords) {
    TwoServersSetup setup;
    setup.fillProject = [](const std::string& folder) {
        std::string why;
        return ax::testing::AddDefects(folder, 3, &why) &&
               ax::testing::AddCustomerAndTask(folder,
                                               {"Quayside Freight", "Ottilie", "Brandvold",
                                                "Renew the build certificate",
                                                "Before the old one runs out in March"},
                                               &why);
    };
    StartServers(setup);
    const std::string pdf = PathOf("printed.pdf");
    clientEnvironment_["AX_PRINT_TO_PDF"] = pdf;
    StartAndLogOn();
    const std::vector<std::string> defects = {"Defect 1 of the test project", "Defect 2 of the test project",
                                              "Defect 3 of the test project"};
    // The preview window on screen: its page's text, then the window closed.
    const auto previewText = [this](const std::string& title) {
        std::string text;
        EXPECT_TRUE(WaitForWindow(title)) << client_->LastError() << client_->MessageText();
        text = Text(client_->Read("2268", "mdi:" + title));
        EXPECT_TRUE(client_->CloseWindow("mdi:" + title)) << client_->LastError();
        EXPECT_TRUE(client_->WaitFor([&](const QJsonObject&) { return !WindowShown(title); }))
            << client_->LastError();
        return text;
    };
    // What the print job wrote into the PDF once it holds every text.
    const auto printed = [&](const std::vector<std::string>& texts) {
        std::string text;
        EXPECT_TRUE(client_->WaitFor([&](const QJsonObject& s) {
            // A box says why nothing was printed (the progress of the run is
            // no such box).
            if (s.value("modal").toObject().value("class").toString() == QLatin1String("QMessageBox"))
                return true;
            text = ax::testing::PdfText(pdf);
            for (const std::string& t : texts)
                if (text.find(t) == std::string::npos) return false;
            return true;
        })) << text
            << client_->MessageText();
        std::remove(pdf.c_str());
        return text;
    };
    const auto expectAll = [](const std::string& text, const std::vector<std::string>& texts) {
        for (const std::string& t : texts) EXPECT_NE(text.find(t), std::string::npos) << t << " in\n" << text;
    };
    // The defect list's Print Options: each choice previewed and printed.
    const struct {
        const char* choice;
        const char* what;
        std::vector<std::string> more;
    } choices[] = {{"1020", "as detail", {"Summary"}}, {"1018", "as list", {}}};
    for (const auto& c : choices) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> texts = defects;
        texts.insert(texts.end(), c.more.begin(), c.more.end());
        for (const char* button : {"1301", "1"}) {
            ASSERT_TRUE(client_->Keys("Ctrl+P", "1035", "mdi:Defects")) << client_->LastError();
            ASSERT_TRUE(client_->WaitForModal("238")) << client_->LastError();
            ASSERT_TRUE(client_->Click(c.choice, "modal")) << client_->LastError();
            ASSERT_TRUE(client_->Click(button, "modal")) << client_->LastError();
            if (std::string(button) == "1301")
                expectAll(previewText("Print Preview [Defects]"), texts);
            else
                expectAll(printed(texts), texts);
            EXPECT_FALSE(client_->State().contains("modal")) << client_->MessageText();
            EXPECT_EQ(ActiveTitle().rfind("Defects", 0), 0u) << ActiveTitle();
        }
    }

    // As detail with "Print items on separate pages" (ticked from the start):
    // each defect starts a page of its own; unticked, they run on. Each
    // shows its fields under their labels, not the data's element names.
    for (const bool separate : {true, false}) {
        SCOPED_TRACE(separate ? "on separate pages" : "running on");
        ASSERT_TRUE(client_->Keys("Ctrl+P", "1035", "mdi:Defects")) << client_->LastError();
        ASSERT_TRUE(client_->WaitForModal("238")) << client_->LastError();
        ASSERT_TRUE(client_->Click("1020", "modal")) << client_->LastError();
        if (client_->Read("1021", "modal").value("checked").toBool() != separate)
            ASSERT_TRUE(client_->Click("1021", "modal")) << client_->LastError();
        ASSERT_TRUE(client_->Click("1", "modal")) << client_->LastError();
        const std::string text = printed(defects);
        std::vector<std::string> pages;
        for (size_t from = 0, feed; (feed = text.find('\f', from)) != std::string::npos; from = feed + 1)
            pages.push_back(text.substr(from, feed - from));
        if (separate) {
            EXPECT_EQ(pages.size(), defects.size()) << text;
            for (size_t page = 0; page < pages.size(); ++page)
                for (size_t d = 0; d < defects.size(); ++d)
                    EXPECT_EQ(pages[page].find(defects[d]) != std::string::npos, page == d)
                        << defects[d] << " on page " << page + 1 << ":\n"
                        << pages[page];
        } else {
            ASSERT_FALSE(pages.empty()) << text;
            expectAll(pages[0], {defects[0], defects[1]});
            EXPECT_LT(pages.size(), defects.size()) << text;
        }
        expectAll(text, {"Entered By:", "Tester, jdoe"});
        for (const char* raw :
             {"last-name", "first-name", "reported-by-record", "type: users", "field-label"})
            EXPECT_EQ(text.find(raw), std::string::npos) << raw << " in\n" << text;
    }

    // A defect's window: File > Print Preview, and Ctrl+P's Print.
    bool enabled = false;
    ASSERT_TRUE(client_->Rows("1035", {1}, false, "mdi:Defects")) << client_->LastError();
    ASSERT_TRUE(client_->Command(kCmdViewSelected, &enabled));
    ASSERT_TRUE(WaitForWindow("View Defect")) << client_->LastError();
    const std::string defect = Text(client_->Read("1064", "mdi:View Defect"));
    ASSERT_NE(std::find(defects.begin(), defects.end(), defect), defects.end()) << defect;
    ASSERT_TRUE(client_->Command(kCmdPrintPreview, &enabled));
    ASSERT_TRUE(enabled);
    std::string text = previewText("Print Preview [Defects]");
    expectAll(text, {defect, "Summary"});
    for (const std::string& other : defects)
        if (other != defect) EXPECT_EQ(text.find(other), std::string::npos) << other << " in\n" << text;
    // Its preview closed, the defect's window is the active one again, and
    // its Ctrl+P prints the defect.
    const std::string defectWindow = ActiveTitle();
    EXPECT_EQ(defectWindow.rfind("View Defect", 0), 0u) << defectWindow;
    ASSERT_TRUE(client_->Keys("Ctrl+P")) << client_->LastError();
    ASSERT_TRUE(client_->WaitForModal("238")) << client_->LastError();
    ASSERT_TRUE(client_->Read("1020", "modal").value("checked").toBool())
        << "the record's options: as detail";
    ASSERT_TRUE(client_->Click("1", "modal")) << client_->LastError();
    text = printed({defect});
    for (const std::string& other : defects)
        if (other != defect) EXPECT_EQ(text.find(other), std::string::npos) << other << " in\n" << text;
    EXPECT_EQ(ActiveTitle(), defectWindow);
    ASSERT_TRUE(client_->CloseWindow("mdi:View Defect"));

    // A Workbook task's window and a customer's window: their previews.
    // Neither shows what its user did not enter: a person's display settings,
    // the project's count of defects.
    const struct {
        int list;
        const char* listTitle;
        const char* preview;
        std::vector<std::string> texts;
    } records[] = {
        {kCmdTaskList,
         "Workbook",
         "Print Preview [Workbook]",
         {"Renew the build certificate", "Before the old one runs out in March"}},
        {kCmdCustomerList,
         "Customers",
         "Print Preview [Customers]",
         {"Brandvold, Ottilie", "Quayside Freight"}},
    };
    for (const auto& r : records) {
        SCOPED_TRACE(r.listTitle);
        ASSERT_TRUE(client_->Command(r.list));
        ASSERT_TRUE(WaitForWindow(r.listTitle)) << client_->LastError();
        const size_t windows = client_->WindowTitles().size();
        ASSERT_TRUE(client_->Rows("1035", {0}, false, std::string("mdi:") + r.listTitle))
            << client_->LastError();
        ASSERT_TRUE(client_->Command(kCmdViewSelected, &enabled));
        ASSERT_TRUE(client_->WaitFor([&](const QJsonObject& s) {
            return s.contains("modal") || client_->WindowTitles().size() > windows;
        })) << client_->LastError();
        ASSERT_FALSE(client_->State().contains("modal")) << client_->MessageText();
        ASSERT_TRUE(client_->Command(kCmdPrintPreview, &enabled));
        ASSERT_TRUE(enabled);
        const std::string shown = previewText(r.preview);
        expectAll(shown, r.texts);
        for (const char* internal : {"when-assigned", "play-sound", "last-name", "defects:"})
            EXPECT_EQ(shown.find(internal), std::string::npos) << internal << " in\n" << shown;
        ASSERT_TRUE(client_->CloseWindow("active"));
    }

    // An empty list printed as detail: there is nothing to print, and the
    // user is told so.
    ASSERT_TRUE(client_->Command(kCmdTestConfigList));
    ASSERT_TRUE(WaitForWindow("Test Configs")) << client_->LastError();
    ASSERT_TRUE(client_->WaitFor([this](const QJsonObject&) {
        return client_->Read("1035", "mdi:Test Configs").value("rows").toArray().isEmpty();
    })) << "a new project has no test configurations";
    ASSERT_TRUE(client_->Keys("Ctrl+P", "1035", "mdi:Test Configs")) << client_->LastError();
    ASSERT_TRUE(client_->WaitForModal("238")) << client_->LastError();
    ASSERT_TRUE(client_->Click("1020", "modal")) << client_->LastError();
    ASSERT_TRUE(client_->Click("1301", "modal")) << client_->LastError();
    EXPECT_EQ(client_->WaitForMessage(), "There is nothing to print: the list holds no records.");
    ASSERT_TRUE(client_->Answer("OK")) << client_->LastError();
    ASSERT_TRUE(client_->WaitForNoModal()) << client_->LastError();
    EXPECT_FALSE(WindowShown("Print Preview [Test Configs]"));

    EXPECT_TRUE(client_->Alive()) << client_->Log();
    // The print jobs ran where Qt's timers work.
    EXPECT_EQ(client_->Log().find("QBasicTimer"), std::string::npos) << client_->Log();
}

// Detail printouts of what a user typed. Without a temporary folder (TMPDIR
// names one that is not there) Print and Preview say why, naming the folder,
// and print nothing. With one, a task's entities and markup print as typed
// (read back from the PDF), the markup inert, and a second Ctrl+P prints the
// task again. On a full disk (the folder made, the report not written into
// it) Print and Preview say so, naming the folder. The task's window stays
// the active one throughout.
TEST_F(AmbrixClientProgramTest, DetailPrintoutsSayWhyWithoutATemporaryFolderAndPrintTypedEntitiesAsTyped) {
    const std::string summary = "Fix &amp; ship <b>now</b>";
    const std::string description = "Keep &lt;b&gt; &amp; end";
    TwoServersSetup setup;
    setup.fillProject = [&](const std::string& folder) {
        std::string why;
        return ax::testing::AddCustomerAndTask(folder, {"Quayside Freight", "Ottilie", "Brandvold", summary, description},
                                               &why);
    };
    StartServers(setup);
    const std::string pdf = PathOf("printed.pdf");
    const std::string missing = PathOf("gone -x $HOME; 'it'");
    clientEnvironment_["AX_PRINT_TO_PDF"] = pdf;
    clientEnvironment_["TMPDIR"] = missing;
    StartAndLogOn();
    // The task's own window, its detail printed from there.
    const auto openTheTask = [this] {
        ASSERT_TRUE(client_->Command(kCmdTaskList));
        ASSERT_TRUE(WaitForWindow("Workbook")) << client_->LastError();
        ASSERT_TRUE(client_->WaitFor([this](const QJsonObject&) {
            return client_->Read("1035", "mdi:Workbook").value("rows").toArray().size() == 1;
        })) << client_->LastError();
        const size_t windows = client_->WindowTitles().size();
        ASSERT_TRUE(client_->Rows("1035", {0}, false, "mdi:Workbook")) << client_->LastError();
        bool enabled = false;
        ASSERT_TRUE(client_->Command(kCmdViewSelected, &enabled));
        ASSERT_TRUE(client_->WaitFor([&](const QJsonObject& s) {
            return s.contains("modal") || client_->WindowTitles().size() > windows;
        })) << client_->LastError();
        ASSERT_FALSE(client_->State().contains("modal")) << client_->MessageText();
    };
    const auto printFromTheTask = [this](const char* button) {
        ASSERT_TRUE(client_->Keys("Ctrl+P")) << client_->LastError();
        ASSERT_TRUE(client_->WaitForModal("238")) << client_->LastError();
        ASSERT_TRUE(client_->Click("1020", "modal")) << client_->LastError();
        ASSERT_TRUE(client_->Click(button, "modal")) << client_->LastError();
    };
    // Whatever a print does, the task's window stays the active one and the
    // list keeps the row it was opened from.
    std::string taskWindow;
    const auto expectTheTaskStaysActive = [&] {
        EXPECT_EQ(ActiveTitle(), taskWindow);
        EXPECT_EQ(client_->Read("1035", "mdi:Workbook").value("selected").toArray(), QJsonArray({0}));
    };
    openTheTask();
    if (HasFatalFailure()) return;
    taskWindow = ActiveTitle();
    ASSERT_EQ(taskWindow.rfind("View ", 0), 0u) << taskWindow;
    for (const char* button : {"1", "1301"}) {
        SCOPED_TRACE(button);
        printFromTheTask(button);
        if (HasFatalFailure()) return;
        EXPECT_EQ(client_->WaitForMessage(),
                  "A temporary folder could not be made in " + missing + ": No such file or directory.");
        ASSERT_TRUE(client_->Answer("OK")) << client_->LastError();
        ASSERT_TRUE(client_->WaitForNoModal()) << client_->LastError() << client_->MessageText();
        expectTheTaskStaysActive();
    }
    struct stat st {};
    EXPECT_NE(::stat(pdf.c_str(), &st), 0) << "nothing was printed";
    EXPECT_FALSE(WindowShown("Print Preview")) << "nothing was previewed";
    client_.reset();

    clientEnvironment_.erase("TMPDIR");
    StartAndLogOn();
    openTheTask();
    if (HasFatalFailure()) return;
    taskWindow = ActiveTitle();
    // Printed twice in a row, each time the task.
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        printFromTheTask("1");
        if (HasFatalFailure()) return;
        std::string text;
        EXPECT_TRUE(client_->WaitFor([&](const QJsonObject& s) {
            if (s.value("modal").toObject().value("class").toString() == QLatin1String("QMessageBox")) return true;
            text = ax::testing::PdfText(pdf);
            return text.find("ship") != std::string::npos && text.find("end") != std::string::npos;
        })) << text << client_->MessageText();
        for (const std::string& typed : {summary, description})
            EXPECT_NE(text.find(typed), std::string::npos) << typed << " in\n" << text;
        std::remove(pdf.c_str());
        expectTheTaskStaysActive();
    }
    client_.reset();

    // A full disk where the folder can still be made: the client runs with
    // no file allowed past a few bytes ("ulimit -f", SIGXFSZ left at its
    // default), so the report the server sends cannot be written into it.
    // Print and Preview say so, naming the folder; the signal does not end
    // the client.
    clientFileSizeLimit_ = 512;
    StartAndLogOn();
    openTheTask();
    if (HasFatalFailure()) return;
    for (const char* button : {"1", "1301"}) {
        SCOPED_TRACE(button);
        printFromTheTask(button);
        if (HasFatalFailure()) return;
        EXPECT_EQ(client_->WaitForMessage(),
                  "The file from the server could not be written in " + PathOf("client") + ": File too large.");
        ASSERT_TRUE(client_->Answer("OK")) << client_->LastError();
        ASSERT_TRUE(client_->WaitForNoModal()) << client_->LastError() << client_->MessageText();
        expectTheTaskStaysActive();
    }
    EXPECT_NE(::stat(pdf.c_str(), &st), 0) << "nothing was printed";
    EXPECT_FALSE(WindowShown("Print Preview")) << "nothing was previewed";
}

// Text cut from a defect's multi-line description comes back with Undo, from
// the keys and from the Edit menu, and an empty clipboard pastes nothing into
// any of its text fields; the Login dialog refused once comes back where it
// was, the refusal logged once by the server; Local Options are stored the
// moment OK is pressed.
TEST_F(AmbrixClientProgramTest, UndoBringsBackACutDescriptionAnEmptyClipboardPastesNothingAndLocalOptionsAreStoredAtOk) {
    TwoServersSetup setup = ThreeDefects();
    setup.logToStartupLog = true;
    StartServers(setup);
    StartClient();
    ASSERT_TRUE(client_->WaitForModal("132")) << client_->LastError();
    const QJsonArray placed = client_->State().value("modal").toObject().value("geometry").toArray();
    LogOn("not the password");
    EXPECT_FALSE(client_->WaitForMessage().empty());
    ASSERT_TRUE(client_->Answer("OK")) << client_->LastError();
    // The server logged the refusal once, in the directory's words, with the
    // user and the database.
    const std::string refused = "A user's attempt to log into the database from [127.0.0.1] failed due to an "
                                "invalid password.\n    Error number=2067\n    DbDir=";
    EXPECT_EQ(servers_->StartupLogCount(refused), 1) << servers_->StartupLog();
    EXPECT_EQ(servers_->StartupLogCount("Error number=2067"), 1) << servers_->StartupLog();
    const std::string log = servers_->StartupLog();
    const size_t entry = log.find(refused);
    ASSERT_NE(entry, std::string::npos);
    const std::string rest = log.substr(entry + refused.size());
    EXPECT_EQ(rest.substr(rest.find('\n'), 14 + servers_->Login().size()),
              "\n    UserName=" + servers_->Login())
        << rest.substr(0, 200);
    ASSERT_TRUE(client_->WaitForModal("132")) << client_->LastError();
    EXPECT_EQ(client_->State().value("modal").toObject().value("geometry").toArray(), placed)
        << "the Login dialog comes back where it was";
    LogOn(servers_->Password());
    ASSERT_TRUE(WaitForWindow("Defects")) << client_->LastError();

    ASSERT_TRUE(client_->Keys("Ctrl+B"));
    ASSERT_TRUE(WaitForWindow("Add Defect")) << client_->LastError();
    ASSERT_TRUE(client_->Type("1068", "Crashes on save", "active"));
    auto undoEnabled = [this] {
        for (const QJsonValue& item : client_->MenuItems("&Edit"))
            if (item.toObject().value("command").toInt() == kCmdUndo) return item.toObject().value("enabled").toBool();
        return false;
    };
    ASSERT_TRUE(client_->Keys("Ctrl+A", "1068", "active"));
    ASSERT_TRUE(client_->Keys("Ctrl+X", "1068", "active"));
    ASSERT_TRUE(client_->WaitFor([this](const QJsonObject&) { return Text(client_->Read("1068", "active")).empty(); }));
    EXPECT_TRUE(undoEnabled());
    ASSERT_TRUE(client_->Keys("Ctrl+Z", "1068", "active"));
    EXPECT_TRUE(client_->WaitFor(
        [this](const QJsonObject&) { return Text(client_->Read("1068", "active")) == "Crashes on save"; }))
        << Json(client_->Read("1068", "active"));
    // The same from the menu.
    ASSERT_TRUE(client_->Keys("Ctrl+A", "1068", "active"));
    ASSERT_TRUE(client_->Command(kCmdCut, &enabled_));
    ASSERT_TRUE(client_->WaitFor([this](const QJsonObject&) { return Text(client_->Read("1068", "active")).empty(); }));
    ASSERT_TRUE(client_->Command(kCmdUndo, &enabled_));
    EXPECT_TRUE(enabled_);
    EXPECT_TRUE(client_->WaitFor(
        [this](const QJsonObject&) { return Text(client_->Read("1068", "active")) == "Crashes on save"; }));
    // Data of no format on the clipboard, as X11 hands it over when no
    // program owns it: Ctrl+V and Shift+Insert in each kind of the window's
    // text fields insert nothing, and the client goes on.
    const struct {
        const char* kind;
        const char* name;
    } fields[] = {
        {"line edit", "1064"}, {"multi-line text", "1068"}, {"editable combo box", "1070"}, {"date and time", "1091"}};
    for (const auto& field : fields)
        EXPECT_TRUE(client_->PasteFromEmptyClipboard(field.name, "active"))
            << field.kind << ": " << client_->LastError() << client_->Log();

    ASSERT_TRUE(client_->Command(kCmdLocalOptions));
    ASSERT_TRUE(client_->WaitForModal("1011")) << client_->LastError();
    ASSERT_TRUE(client_->Click("1021", "modal"));
    ASSERT_TRUE(client_->Click("1", "modal"));
    ASSERT_TRUE(client_->WaitForNoModal());
    CGeneralPrefs stored;
    ASSERT_TRUE(stored.Load());
    EXPECT_EQ(stored.options.MultipleInstances, 1u) << "stored while the client runs";
}

// A window opened from another (Add in a list, the report editor and a
// preview from the report list) gives the focus back to that one when it
// closes, whichever window lies below it.
TEST_F(AmbrixClientProgramTest, AClosedWindowGivesTheFocusBackToTheWindowItWasOpenedFrom) {
    StartServers(ThreeDefects());
    StartAndLogOn();
    ASSERT_TRUE(client_->Command(kCmdUserList));
    ASSERT_TRUE(WaitForActive("Users")) << client_->LastError();
    ASSERT_TRUE(client_->Command(kCmdReportList));
    ASSERT_TRUE(WaitForActive("Reports")) << client_->LastError();
    ASSERT_NO_FATAL_FAILURE(ActivateFromWindowMenu("Users"));
    // Add User, closed with its Close button.
    ASSERT_TRUE(client_->Click("1029", "mdi:Users")) << client_->LastError();
    ASSERT_TRUE(WaitForActive("Add User")) << client_->LastError();
    ASSERT_TRUE(client_->Click("1046", "active")) << client_->LastError();
    EXPECT_TRUE(WaitForActive("Users")) << ActiveTitle();

    // The report editor on a new list report, stored, then closed.
    ASSERT_NO_FATAL_FAILURE(ActivateFromWindowMenu("Defects"));
    ASSERT_NO_FATAL_FAILURE(ActivateFromWindowMenu("Reports"));
    ASSERT_TRUE(client_->Click("1029", "mdi:Reports")) << client_->LastError();
    // The kind of the new report: a list report.
    ASSERT_TRUE(client_->WaitForModal("206")) << client_->LastError();
    ASSERT_TRUE(client_->Pick("1166", "List", "modal")) << client_->LastError();
    ASSERT_TRUE(client_->WaitFor(
        [this](const QJsonObject&) { return Text(client_->Read("1166", "modal")) == "List"; }));
    ASSERT_TRUE(client_->Click("1", "modal")) << client_->LastError();
    ASSERT_TRUE(WaitForActive("Add List Report")) << client_->LastError();
    ASSERT_TRUE(client_->Type("1167", "Mine", "active")) << client_->LastError();
    ASSERT_TRUE(client_->Type("1168", "My defects", "active")) << client_->LastError();
    ASSERT_TRUE(client_->Rows("1171", {0}, false, "active")) << client_->LastError();
    ASSERT_TRUE(client_->Click("1173", "active")) << client_->LastError();
    ASSERT_TRUE(client_->Click("1047", "active")) << client_->LastError();
    ASSERT_TRUE(client_->WaitFor([this](const QJsonObject&) {
        return Text(client_->Read("1167", "active")).empty();
    })) << client_->MessageText();
    ASSERT_TRUE(client_->Click("1046", "active")) << client_->LastError();
    EXPECT_TRUE(WaitForActive("Reports")) << ActiveTitle();

    // Its preview, closed.
    ASSERT_NO_FATAL_FAILURE(ActivateFromWindowMenu("Defects"));
    ASSERT_NO_FATAL_FAILURE(ActivateFromWindowMenu("Reports"));
    ASSERT_TRUE(client_->Pick("1035", "Mine", "mdi:Reports")) << client_->LastError();
    ASSERT_TRUE(client_->WaitFor([this](const QJsonObject&) {
        return !client_->Read("1035", "mdi:Reports").value("selected").toArray().isEmpty();
    }));
    ASSERT_TRUE(client_->Click("1033", "mdi:Reports")) << client_->LastError();
    ASSERT_TRUE(WaitForWindowOrModal("Preview Report")) << client_->LastError();
    ASSERT_EQ(Modal(), "") << client_->MessageText();
    ASSERT_TRUE(WaitForActive("Preview Report")) << client_->LastError();
    ASSERT_TRUE(client_->CloseWindow("active"));
    EXPECT_TRUE(WaitForActive("Reports")) << ActiveTitle();
}

// The text export as the user meets it: Tab and the name "Untitled" offered,
// the extension added to a name typed without one, and at the end the word
// that the file was written, where and with how many records. An XML export
// of kinds without records says so, and no more.
TEST_F(AmbrixClientProgramTest, TheTextExportSaysWhatItWroteAndAnEmptyXmlExportIsNoError) {
    StartServers(ThreeDefects());
    StartAndLogOn();
    bool enabled = false;
    ASSERT_TRUE(client_->Command(kCmdTextExport, &enabled));
    ASSERT_TRUE(enabled);
    ASSERT_TRUE(client_->WaitForModal("235")) << client_->LastError();
    EXPECT_TRUE(client_->Read("1018", "modal").value("checked").toBool()) << "Tab";
    EXPECT_FALSE(client_->Read("1020", "modal").value("checked").toBool()) << "Comma";
    ASSERT_TRUE(client_->Click("1", "modal"));
    ASSERT_TRUE(client_->WaitForModal("SaveFileDialog")) << client_->LastError();
    EXPECT_EQ(Text(client_->Read("fileNameEdit", "modal")), "Untitled");
    MakeFolder("exports");
    const std::string typed = PathOf("exports") + "/-Defects 'all' $1; now";
    const std::string written = typed + ".txt";
    ASSERT_TRUE(client_->Type("fileNameEdit", typed, "modal")) << client_->LastError();
    ASSERT_TRUE(client_->Keys("Return", "fileNameEdit", "modal"));
    EXPECT_EQ(client_->WaitForMessage(), "Export complete.\n3 records were written to " + written + ".");
    ASSERT_TRUE(client_->Answer("OK"));
    ASSERT_TRUE(client_->WaitForNoModal()) << client_->LastError();
    std::ifstream file(written, std::ios::binary);
    ASSERT_TRUE(file.good()) << written;
    std::string line;
    int lines = 0;
    while (std::getline(file, line)) {
        ++lines;
        EXPECT_NE(line.find('\t'), std::string::npos) << line;
    }
    EXPECT_EQ(lines, 4) << "the headings and the three defects";

    ASSERT_TRUE(client_->Command(kCmdXmlExport, &enabled));
    ASSERT_TRUE(enabled);
    ASSERT_TRUE(client_->WaitForModal("335")) << client_->LastError();
    ASSERT_TRUE(client_->Pick("2021", "Customers", "modal")) << client_->LastError();
    ASSERT_TRUE(client_->Click("1", "modal"));
    EXPECT_EQ(client_->WaitForMessage(), "There were no records to export.");
    ASSERT_TRUE(client_->Answer("OK"));
    ASSERT_TRUE(client_->WaitForModal("335")) << "the dialog stays for another choice";
    Dismiss();
}

// What a team reads in its first hour stands whole: the workflow's states and
// events, a defect's attachments heading and a long summary's start, and the
// question of Logout and Disconnect.
TEST_F(AmbrixClientProgramTest, TextsAreShownWhole) {
    TwoServersSetup setup = ThreeDefects();
    const auto fillDefects = setup.fillProject;
    // The first event has a field of its own, as an administrator adds one.
    setup.fillProject = [fillDefects](const std::string& folder) {
        std::string why;
        const bool filled = fillDefects(folder) &&
                            ax::testing::AddFirstEventField(folder, "Triage Board", "Z_TRIAGE_BOARD", &why);
        EXPECT_TRUE(filled) << why;
        return filled;
    };
    StartServers(setup);
    StartAndLogOn();
    // The workflow (for viewing while the defect list is open): its states,
    // its events and the fields of the first event.
    ASSERT_TRUE(client_->Command(kCmdWorkflowRules));
    std::string said = client_->WaitForMessage();
    if (!said.empty()) ASSERT_TRUE(client_->Answer("OK"));
    ASSERT_TRUE(client_->WaitForModal("413")) << client_->LastError();
    EXPECT_EQ(CutTexts("modal"), "");
    ASSERT_TRUE(client_->Pick("2275", "Events", "modal")) << client_->LastError();
    ASSERT_TRUE(client_->WaitFor(
        [this](const QJsonObject&) { return Text(client_->Read("2275", "modal")) == "Events"; }));
    EXPECT_EQ(CutTexts("modal"), "");
    ASSERT_TRUE(client_->Rows("2113", {0}, false, "modal/423")) << client_->LastError();
    ASSERT_TRUE(client_->Click("2685", "modal/423")) << client_->LastError();
    ASSERT_TRUE(client_->WaitForModal("426")) << client_->LastError();
    ASSERT_TRUE(client_->Pick("2275", "Fields", "modal")) << client_->LastError();
    ASSERT_TRUE(client_->WaitFor(
        [this](const QJsonObject&) { return Text(client_->Read("2275", "modal")) == "Fields"; }));
    bool listed = false;
    for (const QJsonValue& row : client_->Read("2113", "modal/431").value("rows").toArray())
        listed = listed || row.toArray().last().toString() == QLatin1String("%Z_TRIAGE_BOARD%");
    EXPECT_TRUE(listed) << Json(client_->Read("2113", "modal/431"));
    EXPECT_EQ(CutTexts("modal"), "");
    // Its custom fields, as the Custom page's button lists them.
    ASSERT_TRUE(client_->Pick("2275", "Custom", "modal")) << client_->LastError();
    ASSERT_TRUE(client_->WaitFor(
        [this](const QJsonObject&) { return Text(client_->Read("2275", "modal")) == "Custom"; }));
    ASSERT_TRUE(client_->Click("1004", "modal/430")) << client_->LastError();
    ASSERT_TRUE(client_->WaitFor([this](const QJsonObject&) { return Modal() != "" && Modal() != "426"; }))
        << client_->LastError();
    EXPECT_EQ(CutTexts("modal"), "");
    ASSERT_TRUE(client_->Click("cancel", "modal") || client_->Click("2", "modal")) << client_->LastError();
    ASSERT_TRUE(client_->WaitForModal("426")) << client_->LastError();
    ASSERT_TRUE(client_->Click("2", "modal")) << client_->LastError();
    ASSERT_TRUE(client_->WaitForModal("413")) << client_->LastError();
    Dismiss();

    // A long summary: its start shows, in the window that adds it and in the
    // one that edits it.
    const std::string summary =
        "The start of a long summary that no field of the defect window is wide enough to show whole, so that "
        "it shows the start and not the end";
    ASSERT_NO_FATAL_FAILURE(TypeANewDefect(summary.c_str()));
    ASSERT_TRUE(client_->Click("1047", "active")) << client_->LastError();
    ASSERT_TRUE(WaitForWindowOrModal("Defects - (4 items")) << client_->LastError();
    ASSERT_EQ(Modal(), "") << client_->MessageText();
    if (WindowShown("Add Defect")) ASSERT_TRUE(client_->CloseWindow("mdi:Add Defect"));
    std::vector<std::string> rows = DefectRows();
    int row = -1;
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].find("The start of a long summary") != std::string::npos) row = static_cast<int>(i);
    ASSERT_GE(row, 0);
    ASSERT_TRUE(client_->Rows("1035", {row}, false, "mdi:Defects"));
    ASSERT_TRUE(client_->Keys("Ctrl+E"));
    ASSERT_TRUE(WaitForWindow("Edit Defect")) << client_->LastError();
    QJsonObject shown = client_->Read("1064", "active");
    EXPECT_EQ(Text(shown), summary);
    EXPECT_TRUE(shown.value("startShown").toBool()) << Json(shown);
    // The window, and its attachments list.
    EXPECT_EQ(CutTexts("active"), "");
    ASSERT_TRUE(client_->Pick("1065", "Attachments", "active")) << client_->LastError();
    ASSERT_TRUE(client_->WaitFor(
        [this](const QJsonObject&) { return Text(client_->Read("1065", "active")) == "Attachments"; }));
    EXPECT_EQ(CutTexts("active"), "");
    ASSERT_TRUE(client_->Keys("Escape"));
    ASSERT_TRUE(client_->WaitFor([this](const QJsonObject&) { return !WindowShown("Edit Defect"); }));

    // Logout and Disconnect asks, its second line starting with its first word.
    ASSERT_TRUE(client_->Command(kCmdLogoutDisconnect));
    EXPECT_EQ(client_->WaitForMessage(),
              "This command will close the database and server that you currently have open.\nDo you want to "
              "continue?");
    ASSERT_TRUE(client_->Answer("No"));
    ASSERT_TRUE(client_->WaitForNoModal());
    EXPECT_TRUE(WindowShown("Defects"));
}

TEST_F(AmbrixClientProgramTest, ARegistryThatCannotBeReadIsToldInAWindow) {
    // The registry's folder lies below a file: nothing can be made there.
    const std::string file = PathOf("not-a-folder");
    { std::ofstream(file) << "x"; }
    client_ = std::make_unique<ax::testing::ProgramDriver>(
        AX_CLIENT_BINARY, std::vector<std::string>{}, PathOf("client"),
        std::map<std::string, std::string>{{"AX_REGISTRY_ROOT", file + "/registry"},
                                           {"TMPDIR", PathOf("client")},
                                           {"HOME", PathOf("client")},
                                           {"XDG_RUNTIME_DIR", PathOf("client")}});
    MakeFolder("client");
    std::string why;
    ASSERT_TRUE(client_->Start(&why)) << why;
    EXPECT_EQ(client_->WaitForMessage(),
              "There was an error reading the registry.  You must have registry read/write privileges to use this "
              "application.");
    ASSERT_TRUE(client_->Answer("OK"));
    ASSERT_TRUE(client_->WaitForEnd(120));
    EXPECT_EQ(client_->ExitStatus(), 1);
}

// The product server held still while the object lives, so that what a
// user does meanwhile happens between two of its steps.
using HeldServer = ax::testing::HeldProcess;

class LongTransferProgramTest : public AmbrixClientProgramTest {
protected:
    // Each run is held a little after the first count this test sees, the
    // server going on meanwhile: an export a few hundred records (it writes
    // one in a fraction of a millisecond), an import a few dozen. The
    // amounts leave each run well short of its end at the hold, also on a
    // busy machine; the records after a cancel cost nothing but the XML
    // import's checking pass.
    static constexpr int kProjectDefects = 8000;
    static constexpr int kFileRecords = 2000;
    const std::string ofFile = " of " + std::to_string(kFileRecords);

    // Names the file in the open or save dialog on top, as a user types it.
    void ChooseFile(const std::string& path) {
        ASSERT_TRUE(client_->WaitFor([](const QJsonObject& s) {
            return s.value("modal").toObject().value("class").toString() == QLatin1String("QFileDialog");
        })) << client_->LastError();
        ASSERT_TRUE(client_->Type("fileNameEdit", path, "modal")) << client_->LastError();
        ASSERT_TRUE(client_->Keys("Return", "fileNameEdit", "modal")) << client_->LastError();
    }
    // The text of a control of the modal dialog on top.
    std::string ModalText(const char* name) { return Text(client_->Read(name, "modal")); }
    // Waits until the control name of the modal dialog on top shows a text
    // beginning with start and then a number of at least minimum; that
    // text, as soon as it is seen (the work goes on meanwhile; the deadline
    // only keeps a broken program from hanging the test).
    std::string AwaitText(const char* name, const std::string& start, long minimum = 0) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        std::string seen;
        while (std::chrono::steady_clock::now() < deadline) {
            seen = ModalText(name);
            if (seen.rfind(start, 0) == 0 && std::strtol(seen.c_str() + start.size(), nullptr, 10) >= minimum)
                return seen;
            if (!client_->Alive()) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ADD_FAILURE() << "no " << start << " in " << name << ": " << seen << "\n" << client_->Log();
        return seen;
    }
    // The Cancel of the modal dialog on top says it stops (it is disabled).
    bool AwaitCancelling() {
        return client_->WaitFor([&](const QJsonObject&) {
            const QJsonObject cancel = client_->Read("2", "modal");
            return cancel.value("ok").toBool() && !cancel.value("enabled").toBool() &&
                   Text(cancel) == "Cancelling...";
        });
    }
};

TEST_F(LongTransferProgramTest, ALongImportOrExportShowsHowFarItIsAndItsCancelKeepsWhatCameBeforeIt) {
    TwoServersSetup setup;
    setup.fillProject = [](const std::string& folder) {
        std::string why;
        const bool ok = ax::testing::AddDefects(folder, kProjectDefects, &why);
        EXPECT_TRUE(ok) << why;
        return ok;
    };
    StartServers(setup);
    StartAndLogOn();

    // Text import. The defect fields' template as the dialog saves it, then
    // edited as another program would: only Summary, Type and Found By
    // ticked. The file's columns follow the template's order, written by
    // Python's csv module.
    ASSERT_TRUE(client_->Keys("Ctrl+I")) << client_->LastError();
    ASSERT_TRUE(client_->WaitForModal("232")) << client_->LastError();
    ASSERT_TRUE(client_->Click("1291", "modal"));
    const std::string itmPath = PathOf("summary type found.itm");
    ChooseFile(itmPath);
    ASSERT_TRUE(client_->WaitForModal("232")) << client_->LastError() << client_->MessageText();
    std::string itm = Slurp(itmPath);
    ASSERT_GE(itm.size(), 14u);
    auto le32 = [&itm](size_t at) {
        uint32_t v = 0;
        for (int k = 3; k >= 0; --k) v = v << 8 | static_cast<uint8_t>(itm[at + static_cast<size_t>(k)]);
        return v;
    };
    const uint32_t entries = le32(10);
    ASSERT_EQ(itm.size(), 21u + 5u * entries);
    std::map<uint32_t, uint32_t> columnOf;
    for (uint32_t e = 0; e < entries; ++e) {
        const uint32_t id = le32(14 + 5 * e);
        const bool wanted = id == 2 || id == 4 || id == 9;
        itm[14 + 5 * e + 4] = wanted ? '\1' : '\0';
        if (wanted) columnOf[id] = e;
    }
    ASSERT_EQ(columnOf.size(), 3u);
    itm[16 + 5 * entries] = ',';
    Put("summary type found.itm", itm);
    const std::string csv = PathOf("-long import $1; rows.csv");
    std::string out, err;
    ASSERT_EQ(ax::testing::RunProgram({"/usr/bin/python3", "-c",
                                       "import csv, sys\n"
                                       "s, t, f = (int(a) for a in sys.argv[3:6])\n"
                                       "with open(sys.argv[1], 'w', newline='', encoding='utf-8') as out:\n"
                                       "    w = csv.writer(out)\n"
                                       "    for i in range(1, int(sys.argv[2]) + 1):\n"
                                       "        row = [''] * (max(s, t, f) + 1)\n"
                                       "        row[s], row[t], row[f] = 'Text row %d, of the file' % i, 'Crash - Data Loss', 'Tester, jdoe'\n"
                                       "        w.writerow(row)\n",
                                       csv, std::to_string(kFileRecords), std::to_string(columnOf[2]),
                                       std::to_string(columnOf[4]), std::to_string(columnOf[9])},
                                      &out, &err),
              0)
        << err;
    // The file is imported twice: cancelled with Escape, then by closing
    // the status window, which ends the run as its Cancel does and stays.
    std::vector<int> textRuns;
    for (const bool byEscape : {true, false}) {
        SCOPED_TRACE(byEscape ? "Escape" : "window closed");
        if (!textRuns.empty()) {
            ASSERT_TRUE(client_->Keys("Ctrl+I")) << client_->LastError();
            ASSERT_TRUE(client_->WaitForModal("232")) << client_->LastError();
        }
        ASSERT_TRUE(client_->Click("1292", "modal"));
        ChooseFile(itmPath);
        ASSERT_TRUE(client_->WaitForModal("232")) << client_->LastError() << client_->MessageText();
        ASSERT_TRUE(client_->Click("1286", "modal"));
        ChooseFile(csv);
        ASSERT_TRUE(client_->WaitFor([&](const QJsonObject&) {
            return Text(client_->Read("1288", "modal")) == "Previewing record 1" + ofFile;
        })) << client_->LastError();
        ASSERT_TRUE(client_->Click("1", "modal"));
        // The status window counts the file's records as they go.
        AwaitText("1516", "Importing defect ", 3);
        EXPECT_EQ(Modal(), "298");
        int textRows = 0;
        {
            // The server held, the window still paints and takes its keys
            // while it waits for the record on its way.
            HeldServer held(servers_->ServerPid());
            ASSERT_TRUE(held.Held());
            if (byEscape)
                ASSERT_TRUE(client_->Keys("Escape", "2", "modal")) << client_->LastError();
            else
                ASSERT_TRUE(client_->CloseWindow("modal")) << client_->LastError();
            // Either the record on its way (N) is still awaited, the bar at
            // the N-1 before it; or the Cancel came between two records and
            // the run ended after N.
            std::string status;
            ASSERT_TRUE(client_->WaitFor([&](const QJsonObject&) {
                status = ModalText("1516");
                return status.rfind("Import cancelled after record ", 0) == 0 ||
                       Text(client_->Read("2", "modal")) == "Cancelling...";
            })) << client_->LastError();
            if (std::sscanf(status.c_str(), ("Importing defect %d" + ofFile).c_str(), &textRows) == 1) {
                const QJsonObject cancel = client_->Read("2", "modal");
                EXPECT_FALSE(cancel.value("enabled").toBool());
                const QJsonObject bar = client_->Read("ImportProgress", "modal");
                EXPECT_EQ(bar.value("value").toInt(), textRows - 1);
                EXPECT_EQ(bar.value("maximum").toInt(), kFileRecords);
            } else {
                ASSERT_EQ(std::sscanf(status.c_str(), "Import cancelled after record %d", &textRows), 1) << status;
            }
            EXPECT_GE(textRows, 3);
        }
        // The record on the way when Cancel was pressed is the last one.
        const std::string summary = AwaitText("1516", "Import cancelled after record ");
        EXPECT_EQ(summary, "Import cancelled after record " + std::to_string(textRows) + ofFile + ". " +
                               std::to_string(textRows) + " records read, " + std::to_string(textRows) +
                               " imported, 0 refused.")
            << Json(client_->Read("1519", "modal"));
        EXPECT_EQ(Modal(), "298");
        const QJsonObject bar = client_->Read("ImportProgress", "modal");
        EXPECT_EQ(bar.value("value").toInt(), textRows);
        EXPECT_EQ(bar.value("maximum").toInt(), kFileRecords);
        EXPECT_FALSE(client_->Read("2", "modal").value("visible").toBool());
        ASSERT_TRUE(client_->Click("1", "modal"));
        ASSERT_TRUE(client_->WaitForNoModal()) << client_->LastError();
        textRuns.push_back(textRows);
    }

    // XML import: a data file written as another program writes it.
    std::string xml = "<?xml version=\"1.0\" encoding=\"iso-8859-1\" standalone=\"no\"?>\r\n"
                      "<!DOCTYPE AmbrixData SYSTEM \"AmbrixData.dtd\">\r\n<AmbrixData>\r\n";
    for (int i = 1; i <= kFileRecords; ++i)
        xml += "<defect><summary>Xml record " + std::to_string(i) + "</summary><type>Crash - Data Loss</type></defect>\r\n";
    xml += "</AmbrixData>\r\n";
    const std::string xmlPath = Put("-long import $2; records.xml", xml);
    bool enabled = false;
    ASSERT_TRUE(client_->Command(kCmdXmlImport, &enabled));
    ASSERT_TRUE(enabled);
    ASSERT_TRUE(client_->WaitForModal("336")) << client_->LastError();
    ASSERT_TRUE(client_->Click("2023", "modal"));
    ChooseFile(xmlPath);
    ASSERT_TRUE(client_->WaitForModal("336")) << client_->LastError();
    ASSERT_TRUE(client_->Click("1", "modal"));
    const std::string processed = AwaitText("1294", "Processed Defect #", 5);
    EXPECT_NE(processed.find(ofFile + " records)"), std::string::npos) << processed;
    {
        HeldServer held(servers_->ServerPid());
        ASSERT_TRUE(held.Held());
        EXPECT_EQ(Modal(), "ProgressDialog");
        // A click on the window's Cancel.
        ASSERT_TRUE(client_->Click("2", "modal")) << client_->LastError();
        ASSERT_TRUE(AwaitCancelling()) << client_->LastError();
    }
    const std::string report = AwaitText("1629", "The import was cancelled after record ");
    int xmlRecords = 0;
    ASSERT_EQ(std::sscanf(report.c_str(), ("The import was cancelled after record %d" + ofFile).c_str(), &xmlRecords), 1) << report;
    std::string line = report;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    EXPECT_EQ(line, "The import was cancelled after record " + std::to_string(xmlRecords) +
                        ofFile + ": the records after it were not imported.")
        << "nothing was refused";
    EXPECT_GE(xmlRecords, 5);
    EXPECT_LT(xmlRecords, kFileRecords);
    ASSERT_TRUE(client_->Click("1", "modal"));
    ASSERT_TRUE(client_->WaitForNoModal()) << client_->LastError();

    // XML export of every defect; Escape is the box's Cancel.
    const int stored = kProjectDefects + textRuns.at(0) + textRuns.at(1) + xmlRecords;
    ASSERT_TRUE(client_->Command(kCmdXmlExport, &enabled));
    ASSERT_TRUE(enabled);
    ASSERT_TRUE(client_->WaitForModal("335")) << client_->LastError();
    ASSERT_TRUE(client_->Pick("2021", "Defects", "modal")) << client_->LastError();
    ASSERT_TRUE(client_->Click("1", "modal"));
    const std::string exporting = AwaitText("1294", "Exporting record ", 5);
    EXPECT_NE(exporting.find(" of " + std::to_string(stored) + "..."), std::string::npos) << exporting;
    {
        HeldServer held(servers_->ServerPid());
        ASSERT_TRUE(held.Held());
        EXPECT_EQ(Modal(), "ProgressDialog");
        ASSERT_TRUE(client_->Keys("Escape", "2", "modal")) << client_->LastError();
        ASSERT_TRUE(AwaitCancelling()) << client_->LastError();
    }
    const std::string told = client_->WaitForMessage();
    int exported = 0;
    ASSERT_EQ(std::sscanf(told.c_str(), "The export was cancelled after record %d of", &exported), 1) << told;
    EXPECT_EQ(told, "The export was cancelled after record " + std::to_string(exported) + " of " +
                        std::to_string(stored) + ": the file holds the records up to it.");
    EXPECT_GE(exported, 5);
    EXPECT_LT(exported, stored);
    ASSERT_TRUE(client_->Answer("OK"));
    const std::string part = PathOf("-exported $3; part.xml");
    ChooseFile(part);
    ASSERT_TRUE(client_->WaitForNoModal()) << client_->LastError() << client_->MessageText();
    const std::string written = Slurp(part);
    size_t defects = 0;
    for (size_t at = written.find("<defect>"); at != std::string::npos; at = written.find("<defect>", at + 1)) ++defects;
    EXPECT_EQ(defects, static_cast<size_t>(exported));
    ASSERT_GE(written.size(), 13u);
    EXPECT_EQ(written.substr(written.size() - 13), "</AmbrixData>");

    // What the server stores: every record up to each cancel, none after
    // it (read once the client has logged off as it ends).
    ASSERT_TRUE(client_->CloseWindow("main"));
    ASSERT_TRUE(client_->WaitForEnd(120));
    TrackerClient tracker(servers_->ServerPort());
    ASSERT_TRUE(tracker.Connect());
    auto logon = tracker.LogOn(servers_->ProjectId(), servers_->Login(), servers_->Password());
    ASSERT_TRUE(logon && logon->GetStatus() == 0) << tracker.StatusText();
    CAXRequestExportRecords all;
    all.m_tables.object = new CAdvDynamicArray();
    all.m_tables.object->AppendValue(kRecordKindDefect);
    auto answer = tracker.Ask(all);
    auto* file = dynamic_cast<CAXRequestExportRecordsResp*>(answer.get());
    ASSERT_NE(file, nullptr) << tracker.StatusText();
    const std::string whole = Slurp(file->GetLocalPath().GetCString());
    // How often each numbered summary is stored: once in each run that got
    // to it, as the runs' counts say.
    auto storedNumbers = [&whole](const std::string& start) {
        std::map<long, int> times;
        for (size_t at = whole.find(start); at != std::string::npos; at = whole.find(start, at + 1))
            ++times[std::strtol(whole.c_str() + at + start.size(), nullptr, 10)];
        return times;
    };
    auto runsUpTo = [](const std::vector<int>& runs) {
        std::map<long, int> times;
        for (int run : runs)
            for (long n = 1; n <= run; ++n) ++times[n];
        return times;
    };
    EXPECT_EQ(storedNumbers("<summary>Text row "), runsUpTo(textRuns));
    EXPECT_EQ(storedNumbers("<summary>Xml record "), runsUpTo({xmlRecords}));
}

}  // namespace
