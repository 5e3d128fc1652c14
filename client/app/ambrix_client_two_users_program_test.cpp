// Two users, each in ambrix-client as its main() wires it, against both real
// servers, while the product server is killed and started again: the edit
// windows that were open take their locks again, and a save never stores
// over what the other user saved meanwhile; the configuration dialogs take
// their locks again through the new session and save, or say why not and
// stay open. Driven by menu commands, keys and clicks
// (testing/qt/client_program_fixture.h).
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include "client/shell/framework/command_ids.h"
#include "messages/ax_config_messages.h"
#include "messages/ax_custom_field_messages.h"
#include "messages/ax_record_list_messages.h"
#include "model/email_template.h"
#include "model/field_definition.h"
#include "model/project_options.h"
#include "model/record_kinds.h"
#include "testing/qt/client_program_fixture.h"

namespace {

using namespace ax::client;
using ax::testing::ProgramDriver;
using ax::testing::TwoServersSetup;

constexpr char kSecond[] = "asmith";
constexpr char kConnectedAgain[] = "Connected to the server again.";
constexpr char kLost[] = "The connection to the Ambrix Pro server was lost.";

std::string ShownText(const QJsonObject& object, const char* key = "text") {
    return object.value(key).toString().toStdString();
}

std::string AsJson(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

struct Editor;

class TwoUsersProgramTest : public ax::testing::ClientProgramTest {
protected:
    void TearDown() override {
        second_.reset();
        ClientProgramTest::TearDown();
    }

    // Three defects; the directory's second user is a project user too.
    static TwoServersSetup TwoUsers() {
        TwoServersSetup setup = ThreeDefects();
        setup.otherUsers = {kSecond};
        setup.fillProject = [](const std::string& folder) {
            std::string why;
            return ax::testing::AddDefects(folder, 3, &why) &&
                   ax::testing::AddProjectUsers(folder, {kSecond}, 0, &why);
        };
        return setup;
    }

    // The second user's client, with a registry and a home of its own, logged on.
    void StartSecondAndLogOn() {
        {
            ax::testing::ScopedEnv registry("AX_REGISTRY_ROOT", PathOf("registry2").c_str());
            ASSERT_NO_FATAL_FAILURE(PrepareClientRegistry());
        }
        MakeFolder("client2");
        second_ =
            std::make_unique<ProgramDriver>(AX_CLIENT_BINARY, std::vector<std::string>{}, PathOf("client2"),
                                            std::map<std::string, std::string>{
                                                {"AX_REGISTRY_ROOT", PathOf("registry2")},
                                                {"TMPDIR", PathOf("client2")},
                                                {"HOME", PathOf("client2")},
                                                {"XDG_RUNTIME_DIR", PathOf("client2")},
                                            });
        std::string why;
        ASSERT_TRUE(second_->Start(&why)) << why;
        ASSERT_TRUE(second_->WaitForModal("132")) << second_->LastError();
        ASSERT_TRUE(second_->Type("1008", kSecond, "modal")) << second_->LastError();
        ASSERT_TRUE(second_->Type("1009", servers_->PasswordOf(kSecond), "modal")) << second_->LastError();
        ASSERT_TRUE(second_->Click("1", "modal")) << second_->LastError();
        ASSERT_TRUE(WaitForWindowIn(*second_, "Defects")) << second_->LastError();
    }

    // No window whose title begins with text is left.
    static bool Gone(ProgramDriver& client, const std::string& text) {
        return client.WaitFor([&text](const QJsonObject& s) {
            if (s.contains("modal")) return true;
            for (const QJsonValue& w : s.value("windows").toArray())
                if (w.toObject().value("title").toString().startsWith(QString::fromStdString(text)))
                    return false;
            return true;
        });
    }

    // Opens defect number for editing from the list with Ctrl+E; the
    // window's title begins with title.
    static void OpenDefect(ProgramDriver& client, int number, const std::string& title) {
        ASSERT_TRUE(client.Command(kCmdDefectList)) << client.LastError();
        ASSERT_TRUE(WaitForWindowIn(client, "Defects")) << client.LastError();
        const QJsonArray rows = client.Read("1035", "mdi:Defects").value("rows").toArray();
        const QString wanted = QStringLiteral("Defect %1 of").arg(number);
        int row = -1;
        for (int i = 0; i < rows.size() && row < 0; ++i)
            for (const QJsonValue& cell : rows.at(i).toArray())
                if (cell.toString().startsWith(wanted)) row = i;
        ASSERT_GE(row, 0) << "no row of defect " << number;
        ASSERT_TRUE(client.Rows("1035", {row}, false, "mdi:Defects")) << client.LastError();
        ASSERT_TRUE(client.Keys("Ctrl+E")) << client.LastError();
        ASSERT_TRUE(client.WaitFor([&title](const QJsonObject& s) {
            if (s.contains("modal")) return true;
            for (const QJsonValue& w : s.value("windows").toArray())
                if (w.toObject().value("title").toString().startsWith(QString::fromStdString(title)))
                    return true;
            return false;
        })) << client.LastError();
        ASSERT_FALSE(client.State().contains("modal")) << client.MessageText();
    }

    // Types into the Reference field of the window in, and names a finder on
    // the Detail page (the project requires one, which the defects lack).
    static void TypeReference(ProgramDriver& client, const std::string& in, const std::string& reference) {
        ASSERT_TRUE(client.Type("1090", reference, in)) << client.LastError();
        std::string finder;
        for (const QJsonValue& item : client.Read("1067", in).value("items").toArray())
            if (finder.empty() && !item.toString().isEmpty() && !item.toString().startsWith(QLatin1Char('<')))
                finder = item.toString().toStdString();
        ASSERT_FALSE(finder.empty());
        ASSERT_TRUE(client.Pick("1067", finder, in)) << client.LastError();
    }
    // The same and, on its tab, the Workaround.
    static void TypeReferenceAndWorkaround(ProgramDriver& client, const std::string& in,
                                           const std::string& reference, const std::string& workaround) {
        ASSERT_NO_FATAL_FAILURE(TypeReference(client, in, reference));
        ASSERT_TRUE(client.Pick("1036", "Workaround", in)) << client.LastError();
        ASSERT_TRUE(client.WaitFor(
            [&](const QJsonObject&) { return client.Read("1087", in).value("visible").toBool(); }));
        ASSERT_TRUE(client.Type("1087", workaround, in)) << client.LastError();
    }

    // The client finds the server gone (a refresh of its defect list fails:
    // told once) and, with the next refresh, logs on again by itself.
    static void FindTheRestartAndLogOnAgain(ProgramDriver& client) {
        ASSERT_TRUE(client.Command(kCmdDefectList)) << client.LastError();
        ASSERT_TRUE(WaitForWindowIn(client, "Defects")) << client.LastError();
        ASSERT_TRUE(client.Command(kCmdRefresh)) << client.LastError();
        EXPECT_NE(client.WaitForMessage().find("The connection to the Ambrix Pro server was lost."),
                  std::string::npos);
        ASSERT_TRUE(client.Answer("OK")) << client.LastError();
        ASSERT_TRUE(client.WaitForNoModal()) << client.LastError();
        ASSERT_TRUE(client.Command(kCmdRefresh)) << client.LastError();
        ASSERT_NO_FATAL_FAILURE(WaitForConnectedAgain(client));
    }

    // The client's own check found the server gone: told once, it logs on
    // again by itself.
    static void HearOfTheLossAndLogOnAgain(ProgramDriver& client) {
        EXPECT_NE(client.WaitForMessage().find("The connection to the Ambrix Pro server was lost."),
                  std::string::npos);
        ASSERT_TRUE(client.Answer("OK")) << client.LastError();
        ASSERT_NO_FATAL_FAILURE(WaitForConnectedAgain(client));
    }

    static void WaitForConnectedAgain(ProgramDriver& client) {
        ASSERT_TRUE(client.WaitFor([](const QJsonObject& s) {
            return s.value("main").toObject().value("status").toString() == QLatin1String(kConnectedAgain);
        })) << client.LastError();
    }

    // Under AX_SCREENSHOT_DIR (a run under Xvfb) the picture of what the
    // client shows in front: the box on top, else its main window.
    static void Picture(ProgramDriver& client, const char* name) {
        const char* folder = std::getenv("AX_SCREENSHOT_DIR");
        if (folder == nullptr || *folder == '\0') return;
        const bool box = client.State().contains("modal");
        EXPECT_TRUE(client.Grab(std::string(folder) + "/" + name, box ? "modal" : "main"))
            << client.LastError();
    }

    // Both users logged on; the first one's window on defect 1 holds his
    // reference and workaround, not saved.
    void BothLoggedOnAndTheFirstEditingDefectOne() {
        StartServers(TwoUsers());
        StartAndLogOn();
        ASSERT_NO_FATAL_FAILURE(StartSecondAndLogOn());
        ASSERT_NO_FATAL_FAILURE(OpenDefect(*client_, 1, "Edit Defect #1"));
        ASSERT_NO_FATAL_FAILURE(TypeReferenceAndWorkaround(
            *client_, "mdi:Edit Defect #1", "first user's reference", "first user's way round"));
    }

    void KillAndStartTheServer() {
        servers_->KillServer();
        std::string why;
        ASSERT_TRUE(servers_->StartServerAgain(&why)) << why;
    }

    // Ends the product server (SIGKILL as a crash does, else SIGTERM) and starts it again.
    void RestartTheServer(bool kill) {
        std::string why;
        if (kill) {
            servers_->KillServer();
            ASSERT_TRUE(servers_->StartServerAgain(&why)) << why;
        } else {
            ASSERT_EQ(servers_->StopServerWithin(60), 0);
            ASSERT_TRUE(servers_->RestartServer(&why)) << why;
        }
    }

    // Presses the button of the dialog on top. A "connection lost" box the
    // client's own check put over it first is answered as a user does.
    // Opens Custom Fields and adds the check box "Reviewed", leaving the
    // dialog open with it, not saved.
    static void AddTheReviewedField(ProgramDriver& client) {
        ASSERT_TRUE(client.Command(kCmdCustomFields)) << client.LastError();
        ASSERT_TRUE(client.WaitForModal("295")) << client.LastError();
        ASSERT_TRUE(client.Click("add", "modal")) << client.LastError();
        ASSERT_TRUE(client.WaitForModal("296")) << client.LastError();
        ASSERT_TRUE(client.Type("name", "Reviewed", "modal"));
        ASSERT_TRUE(client.Type("longLabel", "Reviewed by a second pair of eyes", "modal"));
        ASSERT_TRUE(client.Type("code", "REVIEWED", "modal"));
        ASSERT_TRUE(client.Pick("type", "Check Box", "modal")) << client.LastError();
        ASSERT_TRUE(client.Click("ok", "modal")) << client.LastError();
        ASSERT_TRUE(client.WaitForModal("295")) << client.LastError() << client.MessageText();
    }

    // A filter of the user's own (private, as a new one is), made in the
    // Add Defect Filter window and saved with its button.
    static void MakeAFilter(ProgramDriver& client, const std::string& name) {
        ASSERT_TRUE(client.Command(kCmdNewFilter)) << client.LastError();
        ASSERT_TRUE(WaitForWindowIn(client, "Add Defect Filter")) << client.LastError();
        ASSERT_TRUE(client.Type("1126", name, "mdi:Add Defect Filter")) << client.LastError();
        ASSERT_TRUE(client.Click("1047", "mdi:Add Defect Filter")) << client.LastError();
        ASSERT_TRUE(client.WaitFor([&client](const QJsonObject& s) {
            return s.contains("modal") || ShownText(client.Read("1126", "mdi:Add Defect Filter")).empty();
        })) << client.LastError();
        ASSERT_FALSE(client.State().contains("modal")) << client.MessageText();
        ASSERT_TRUE(client.CloseWindow("mdi:Add Defect Filter")) << client.LastError();
    }

    // The user quits ambrix-client, which logs him off.
    void QuitTheSecond() {
        ASSERT_TRUE(second_->Command(kCmdExit)) << second_->LastError();
        ASSERT_TRUE(second_->WaitForEnd(60)) << second_->Log();
        second_.reset();
    }

    // The workflow may be changed only with no defect window and no defect
    // list open: the list the log-on opened is closed.
    static void CloseTheDefectList(ProgramDriver& client) {
        bool open = false;
        for (const std::string& title : client.WindowTitles()) open = open || title.rfind("Defects", 0) == 0;
        if (!open) return;
        ASSERT_TRUE(client.CloseWindow("mdi:Defects")) << client.LastError();
        ASSERT_TRUE(Gone(client, "Defects")) << client.LastError();
    }

    // In the workflow editor on top: the first state's description typed, or read.
    static void DescribeTheFirstState(ProgramDriver& client, const std::string& text) {
        ASSERT_TRUE(client.Rows("2690", {0}, false, "modal")) << client.LastError();
        ASSERT_TRUE(client.Click("2685", "modal")) << client.LastError();
        ASSERT_TRUE(client.WaitForModal("415")) << client.LastError() << client.MessageText();
        ASSERT_TRUE(client.Type("1018", text, "modal")) << client.LastError();
        ASSERT_TRUE(client.Click("1", "modal")) << client.LastError();
        ASSERT_TRUE(client.WaitForModal("413")) << client.LastError() << client.MessageText();
    }
    static std::string FirstStatesDescription(ProgramDriver& client) {
        EXPECT_TRUE(client.Rows("2690", {0}, false, "modal")) << client.LastError();
        EXPECT_TRUE(client.Click("2685", "modal")) << client.LastError();
        EXPECT_TRUE(client.WaitForModal("415")) << client.LastError() << client.MessageText();
        const std::string text = ShownText(client.Read("1018", "modal"));
        EXPECT_TRUE(client.Click("2", "modal")) << client.LastError();
        EXPECT_TRUE(client.WaitForModal("413")) << client.LastError() << client.MessageText();
        return text;
    }

    static void PressThroughTheLoss(ProgramDriver& client, const std::string& dialog, const char* button) {
        for (int tries = 0; tries < 3; ++tries) {
            ASSERT_TRUE(client.WaitFor([&dialog](const QJsonObject& s) {
                const QString name = s.value("modal").toObject().value("name").toString();
                return name == QString::fromStdString(dialog) || name == QLatin1String("MessageBox");
            })) << client.LastError();
            const std::string text = client.MessageText();
            if (text.empty() && client.Click(button, "modal")) return;
            if (text.find(kLost) != std::string::npos) ASSERT_TRUE(client.Answer("OK"));
        }
        FAIL() << "cannot press " << button << ": " << client.LastError();
    }

    // What follows a press that may find the restart: the "connection lost"
    // box is answered; then the text of the box that came, or empty once
    // the dialog is gone.
    static std::string AfterThePress(ProgramDriver& client, const std::string& dialog) {
        for (int boxes = 0; boxes < 3; ++boxes) {
            if (!client.WaitFor([&dialog](const QJsonObject& s) {
                    return s.value("modal").toObject().value("name").toString() != QString::fromStdString(dialog);
                }))
                return "(neither a box nor the dialog's end: " + client.LastError() + ")";
            const std::string text = client.MessageText();
            if (text.find(kLost) == std::string::npos) return text;
            if (!client.Answer("OK")) return "(the box could not be answered)";
        }
        return "(the connection lost box came again and again)";
    }

    // Opens the editor by its menu command. When the other user is logged
    // on, the editors that tell so at opening do, and the user answers OK.
    static void OpenEditor(ProgramDriver& client, const Editor& editor, bool otherLoggedOn);
    // The list window of the command, the row that shows text opened for
    // editing with Ctrl+E; the record window's title begins with title.
    static void OpenFromList(ProgramDriver& client, int command, const std::string& list, const std::string& text,
                             const std::string& title);
    // The user's record window: its group chosen, then OK.
    static void MoveToGroup(ProgramDriver& client, const std::string& user, const std::string& group);

    std::unique_ptr<ProgramDriver> second_;
};

constexpr char kFirstMark[] = "First user's";
constexpr char kSecondMark[] = "Second user's";

// Whether the change of that mark is the second user's.
bool BySecond(const std::string& mark) {
    return mark.rfind(kSecondMark, 0) == 0;
}

// A configuration editor as a user reaches it: its menu command and
// dialog, its buttons, whether it tells at opening that someone else is
// logged on, how a user (by his mark) changes it and whether the dialog on
// top shows that user's change.
struct Editor {
    const char* name;
    int command;
    std::string dialog;
    const char* ok;
    const char* cancel;
    bool tellsOfOthers;
    std::function<void(ProgramDriver&, const std::string& mark)> change;
    std::function<bool(ProgramDriver&, const std::string& mark)> shows;
};

// "two-clients-database-options-held.png" and the like.
std::string PictureName(const Editor& editor, const char* what) {
    std::string name = std::string("two-clients-") + editor.name + "-" + what + ".png";
    for (char& c : name)
        if (c == ' ') c = '-';
    return name;
}

void TwoUsersProgramTest::OpenEditor(ProgramDriver& client, const Editor& editor, bool otherLoggedOn) {
    ASSERT_TRUE(client.Command(editor.command)) << client.LastError();
    if (editor.tellsOfOthers && otherLoggedOn) {
        const std::string told = client.WaitForMessage();
        EXPECT_NE(told.find("Someone else is currently using the database."), std::string::npos) << told;
        ASSERT_TRUE(client.Answer("OK")) << client.LastError();
    }
    ASSERT_TRUE(client.WaitForModal(editor.dialog)) << client.LastError() << client.MessageText();
}

// The rules of the first trigger of the notification rules dialog on top,
// opened by its Configure Rules button.
void OpenFirstTriggersRules(ProgramDriver& client) {
    ASSERT_TRUE(client.Rows("2113", {0}, false, "modal")) << client.LastError();
    ASSERT_TRUE(client.Click("2764", "modal")) << client.LastError();
    ASSERT_TRUE(client.WaitForModal("457")) << client.LastError() << client.MessageText();
}

// The filter each user made for his auto-assignment rules (the project
// comes with none, and a rule needs one).
std::string FilterOf(const std::string& mark) {
    return BySecond(mark) ? "Second user's filter" : "First user's filter";
}

// The auto-assignment rules of the first state of the dialog on top,
// opened by its Configure Rules button.
void OpenFirstStatesAssignmentRules(ProgramDriver& client) {
    ASSERT_TRUE(client.Rows("2113", {0}, false, "modal")) << client.LastError();
    ASSERT_TRUE(client.Click("2764", "modal")) << client.LastError();
    ASSERT_TRUE(client.WaitForModal("460")) << client.LastError() << client.MessageText();
}

// The editors of the shared configuration, each changed by both users in
// places of its own: the description of the database options, a value of
// the Type list added, the required box of the first field of the first
// (first user) or second (second user) group, a label of its own renamed,
// an email template added, a relationship of the first (first user) or last
// (second user) parent field added, a notification rule or an
// auto-assignment rule (on the user's own filter) of the first trigger added.
std::vector<Editor> ConfigurationEditors() {
    // Required Fields: the box as each user found it when he changed it.
    auto found = std::make_shared<std::map<std::string, bool>>();
    // Field Relationships: the parent and child fields each user related.
    auto made = std::make_shared<std::map<std::string, QJsonArray>>();
    const auto requiredBox = [](ProgramDriver& client, const std::string& mark) {
        // The second user's field is the first of the second group.
        if (BySecond(mark)) EXPECT_TRUE(client.Click("1435", "modal")) << client.LastError();
        const bool checked = client.Read("1019", "modal/314").value("checked").toBool();
        if (BySecond(mark)) EXPECT_TRUE(client.Click("1631", "modal")) << client.LastError();
        return checked;
    };
    return {
        {"database options", kCmdDatabaseOptions, "1010", "1", "2", false,
         [](ProgramDriver& client, const std::string& mark) {
             ASSERT_TRUE(client.Type("1001", mark + " description", "modal")) << client.LastError();
         },
         [](ProgramDriver& client, const std::string& mark) {
             return ShownText(client.Read("1001", "modal")) == mark + " description";
         }},
        {"type names", kCmdTypeNames, "230", "ok", "cancel", true,
         [](ProgramDriver& client, const std::string& mark) {
             ASSERT_TRUE(client.Click("add", "modal")) << client.LastError();
             ASSERT_TRUE(client.WaitForModal("229")) << client.LastError();
             ASSERT_TRUE(client.Type("1272", mark + " type\n", "modal")) << client.LastError();
             ASSERT_TRUE(client.WaitForModal("230")) << client.LastError() << client.MessageText();
         },
         [](ProgramDriver& client, const std::string& mark) {
             return AsJson(client.Read("items", "modal")).find(mark + " type") != std::string::npos;
         }},
        {"required fields", kCmdRequiredFields, "313", "ok", "cancel", false,
         [found, requiredBox](ProgramDriver& client, const std::string& mark) {
             (*found)[mark] = requiredBox(client, mark);
             if (BySecond(mark)) ASSERT_TRUE(client.Click("1435", "modal")) << client.LastError();
             ASSERT_TRUE(client.Click("1019", "modal/314")) << client.LastError();
             ASSERT_TRUE(client.WaitFor([&client, &mark, &found](const QJsonObject&) {
                 return client.Read("1019", "modal/314").value("checked").toBool() != (*found)[mark];
             })) << client.LastError();
             if (BySecond(mark)) ASSERT_TRUE(client.Click("1631", "modal")) << client.LastError();
         },
         [found, requiredBox](ProgramDriver& client, const std::string& mark) {
             return found->count(mark) != 0 && requiredBox(client, mark) != (*found)[mark];
         }},
        {"field labels", kCmdRenameFieldLabels, "362", "ok", "cancel", false,
         [](ProgramDriver& client, const std::string& mark) {
             ASSERT_TRUE(client.Rows("labels", {BySecond(mark) ? 1 : 0}, false, "modal")) << client.LastError();
             ASSERT_TRUE(client.Click("edit", "modal")) << client.LastError();
             ASSERT_TRUE(client.WaitForModal("363")) << client.LastError();
             ASSERT_TRUE(client.Type("label", mark + " label", "modal")) << client.LastError();
             ASSERT_TRUE(client.Click("ok", "modal")) << client.LastError();
             ASSERT_TRUE(client.WaitForModal("362")) << client.LastError() << client.MessageText();
         },
         [](ProgramDriver& client, const std::string& mark) {
             return AsJson(client.Read("labels", "modal")).find(mark + " label") != std::string::npos;
         }},
        {"email templates", kCmdEmailTemplates, "269", "ok", "cancel", false,
         [](ProgramDriver& client, const std::string& mark) {
             ASSERT_TRUE(client.Click("add", "modal")) << client.LastError();
             ASSERT_TRUE(client.WaitForModal("270")) << client.LastError();
             ASSERT_TRUE(client.Type("name", mark + " template", "modal")) << client.LastError();
             ASSERT_TRUE(client.Type("subject", mark + " subject", "modal")) << client.LastError();
             ASSERT_TRUE(client.Click("ok", "modal")) << client.LastError();
             ASSERT_TRUE(client.WaitForModal("269")) << client.LastError() << client.MessageText();
         },
         [](ProgramDriver& client, const std::string& mark) {
             return AsJson(client.Read("templates", "modal")).find(mark + " template") != std::string::npos;
         }},
        {"field relationships", kCmdFieldRelationships, "349", "ok", "cancel", false,
         [made](ProgramDriver& client, const std::string& mark) {
             ASSERT_TRUE(client.Click("2108", "modal")) << client.LastError();
             ASSERT_TRUE(client.WaitForModal("350")) << client.LastError();
             const QJsonArray parents = client.Read("1022", "modal").value("items").toArray();
             ASSERT_GE(parents.size(), 2) << AsJson(client.Read("1022", "modal"));
             const std::string parent = (BySecond(mark) ? parents.last() : parents.first()).toString().toStdString();
             ASSERT_TRUE(client.Pick("1022", parent, "modal")) << client.LastError();
             ASSERT_TRUE(client.WaitFor([&client, &parent](const QJsonObject&) {
                 return ShownText(client.Read("1022", "modal")) == parent;
             })) << client.LastError();
             const std::string child = ShownText(client.Read("1023", "modal"));
             ASSERT_FALSE(child.empty());
             (*made)[mark] = QJsonArray{QString::fromStdString(parent), QString::fromStdString(child)};
             ASSERT_TRUE(client.Click("ok", "modal")) << client.LastError();
             ASSERT_TRUE(client.WaitForModal("351")) << client.LastError() << client.MessageText();
             ASSERT_TRUE(client.Click("ok", "modal")) << client.LastError();
             ASSERT_TRUE(client.WaitForModal("349")) << client.LastError() << client.MessageText();
         },
         [made](ProgramDriver& client, const std::string& mark) {
             return made->count(mark) != 0 &&
                    client.Read("2107", "modal").value("rows").toArray().contains((*made)[mark]);
         }},
        {"notification rules", kCmdNotificationRules, "456", "1", "2", false,
         [](ProgramDriver& client, const std::string& mark) {
             ASSERT_NO_FATAL_FAILURE(OpenFirstTriggersRules(client));
             ASSERT_TRUE(client.Click("1004", "modal")) << client.LastError();
             ASSERT_TRUE(client.WaitForModal("458")) << client.LastError();
             ASSERT_TRUE(client.Type("1629", mark + " rule", "modal")) << client.LastError();
             ASSERT_TRUE(client.Click("1026", "modal")) << client.LastError();
             ASSERT_TRUE(client.Click("1", "modal")) << client.LastError();
             ASSERT_TRUE(client.WaitForModal("457")) << client.LastError() << client.MessageText();
             ASSERT_TRUE(client.Click("1", "modal")) << client.LastError();
             ASSERT_TRUE(client.WaitForModal("456")) << client.LastError() << client.MessageText();
         },
         [](ProgramDriver& client, const std::string& mark) {
             OpenFirstTriggersRules(client);
             const bool listed = AsJson(client.Read("1002", "modal")).find(mark + " rule") != std::string::npos;
             EXPECT_TRUE(client.Click("2", "modal")) << client.LastError();
             EXPECT_TRUE(client.WaitForModal("456")) << client.LastError() << client.MessageText();
             return listed;
         }},
        {"auto-assignment rules", kCmdAutoAssignRules, "456", "1", "2", false,
         [](ProgramDriver& client, const std::string& mark) {
             ASSERT_NO_FATAL_FAILURE(OpenFirstStatesAssignmentRules(client));
             ASSERT_TRUE(client.Click("1004", "modal")) << client.LastError();
             ASSERT_TRUE(client.WaitForModal("461")) << client.LastError();
             ASSERT_TRUE(client.Type("1629", mark + " rule", "modal")) << client.LastError();
             const std::string filter = FilterOf(mark);
             ASSERT_TRUE(client.Pick("1022", filter, "modal")) << client.LastError();
             ASSERT_TRUE(client.WaitFor([&client, &filter](const QJsonObject&) {
                 return ShownText(client.Read("1022", "modal")) == filter;
             })) << AsJson(client.Read("1022", "modal"));
             // Make it unassigned.
             ASSERT_TRUE(client.Click("1026", "modal")) << client.LastError();
             ASSERT_TRUE(client.Click("1", "modal")) << client.LastError();
             ASSERT_TRUE(client.WaitForModal("460")) << client.LastError() << client.MessageText();
             ASSERT_TRUE(client.Click("1", "modal")) << client.LastError();
             ASSERT_TRUE(client.WaitForModal("456")) << client.LastError() << client.MessageText();
         },
         [](ProgramDriver& client, const std::string& mark) {
             OpenFirstStatesAssignmentRules(client);
             const bool listed =
                 AsJson(client.Read("1002", "modal")).find(mark + " rule") != std::string::npos;
             EXPECT_TRUE(client.Click("2", "modal")) << client.LastError();
             EXPECT_TRUE(client.WaitForModal("456")) << client.LastError() << client.MessageText();
             return listed;
         }},
    };
}

// The second user logs on again first and saves defect 1, and keeps defect 2
// open for editing. The first user's windows, open since before the
// restart, keep what was typed; their OK names the second user and saves
// nothing over his work; the saved version can be loaded into the window.
TEST_F(TwoUsersProgramTest, AfterARestartASaveNeverOverwritesWhatTheOtherUserSavedOrHolds) {
    ASSERT_NO_FATAL_FAILURE(BothLoggedOnAndTheFirstEditingDefectOne());
    ASSERT_NO_FATAL_FAILURE(OpenDefect(*client_, 2, "Edit Defect #2"));
    ASSERT_NO_FATAL_FAILURE(TypeReference(*client_, "mdi:Edit Defect #2", "first user's second reference"));
    ASSERT_NO_FATAL_FAILURE(KillAndStartTheServer());

    ASSERT_NO_FATAL_FAILURE(FindTheRestartAndLogOnAgain(*second_));
    // The first Ctrl+E after the log-on opens the defect, editable.
    ASSERT_NO_FATAL_FAILURE(OpenDefect(*second_, 1, "Edit Defect #1"));
    EXPECT_EQ(second_->WindowTitles().back(), "Edit Defect #1");
    ASSERT_NO_FATAL_FAILURE(TypeReferenceAndWorkaround(*second_, "mdi:Edit Defect #1",
                                                       "second user's reference", "second user's way round"));
    ASSERT_TRUE(second_->Click("1047", "mdi:Edit Defect #1")) << second_->LastError();
    ASSERT_TRUE(Gone(*second_, "Edit Defect #1")) << second_->LastError();
    ASSERT_FALSE(second_->State().contains("modal")) << second_->MessageText();
    ASSERT_NO_FATAL_FAILURE(OpenDefect(*second_, 2, "Edit Defect #2"));
    ASSERT_NO_FATAL_FAILURE(TypeReference(*second_, "mdi:Edit Defect #2", "second user's second reference"));

    ASSERT_NO_FATAL_FAILURE(FindTheRestartAndLogOnAgain(*client_));
    // Defect 2: the second user holds it now.
    ASSERT_TRUE(client_->Click("1047", "mdi:Edit Defect #2")) << client_->LastError();
    const std::string held = client_->WaitForMessage();
    EXPECT_NE(held.find("Defect #2 is being edited by"), std::string::npos) << held;
    EXPECT_NE(held.find(kSecond), std::string::npos) << held;
    EXPECT_NE(held.find("Your changes were not saved"), std::string::npos) << held;
    Picture(*client_, "record-held-elsewhere.png");
    ASSERT_TRUE(client_->Answer("OK"));
    ASSERT_TRUE(client_->WaitForNoModal());
    EXPECT_EQ(ShownText(client_->Read("1090", "mdi:Edit Defect #2")), "first user's second reference");

    // Defect 1: the second user saved it meanwhile. No keeps the typed text.
    ASSERT_TRUE(client_->Click("1047", "mdi:Edit Defect #1")) << client_->LastError();
    const std::string changed = client_->WaitForMessage();
    EXPECT_NE(changed.find("Defect #1 was changed by"), std::string::npos) << changed;
    EXPECT_NE(changed.find(kSecond), std::string::npos) << changed;
    // Saved before this client's session came back.
    EXPECT_NE(changed.find(" while the connection to the server was lost, after this window read it."),
              std::string::npos)
        << changed;
    Picture(*client_, "record-changed-meanwhile.png");
    ASSERT_TRUE(client_->Answer("No"));
    ASSERT_TRUE(client_->WaitForNoModal());
    EXPECT_EQ(ShownText(client_->Read("1090", "mdi:Edit Defect #1")), "first user's reference");
    EXPECT_EQ(ShownText(client_->Read("1087", "mdi:Edit Defect #1")), "first user's way round");
    // Yes loads the saved defect into the window, which may then save.
    ASSERT_TRUE(client_->Click("1047", "mdi:Edit Defect #1")) << client_->LastError();
    EXPECT_NE(client_->WaitForMessage().find("Defect #1 was changed by"), std::string::npos);
    ASSERT_TRUE(client_->Answer("Yes"));
    ASSERT_TRUE(client_->WaitForNoModal());
    EXPECT_EQ(ShownText(client_->Read("1090", "mdi:Edit Defect #1")), "second user's reference");
    EXPECT_EQ(ShownText(client_->Read("1087", "mdi:Edit Defect #1")), "second user's way round");

    // The second user saves defect 2: the first user's OK now names the change.
    ASSERT_TRUE(second_->Click("1047", "mdi:Edit Defect #2")) << second_->LastError();
    ASSERT_TRUE(Gone(*second_, "Edit Defect #2")) << second_->LastError();
    ASSERT_FALSE(second_->State().contains("modal")) << second_->MessageText();
    ASSERT_TRUE(client_->Click("1047", "mdi:Edit Defect #2")) << client_->LastError();
    // Saved after both sessions came back: said without the lost connection.
    const std::string later = client_->WaitForMessage();
    EXPECT_NE(later.find("Defect #2 was changed by"), std::string::npos) << later;
    EXPECT_NE(later.find(kSecond), std::string::npos) << later;
    EXPECT_NE(later.find(" after this window read it."), std::string::npos) << later;
    EXPECT_EQ(later.find("while the connection"), std::string::npos) << later;
    ASSERT_TRUE(client_->Answer("Yes"));
    ASSERT_TRUE(client_->WaitForNoModal());
    EXPECT_EQ(ShownText(client_->Read("1090", "mdi:Edit Defect #2")), "second user's second reference");
    EXPECT_TRUE(client_->Alive()) << client_->Log();
    EXPECT_TRUE(second_->Alive()) << second_->Log();
}

// The first user logs on again first: his windows take their locks again;
// the second user's window on defect 1 stays read-only, naming him, as does
// the window the second user opens on defect 3 afterwards; his OK saves
// what he typed before the restart, and the second user's window on defect
// 1 then shows it, editable. The second client finds the restart by its own
// check, and its first Ctrl+E afterwards opens a defect. A user's edit
// window, closed, gives the focus back to the Users list it was opened from.
TEST_F(TwoUsersProgramTest, AfterARestartTheFirstToLogOnAgainKeepsHisLockAndSaves) {
    ASSERT_NO_FATAL_FAILURE(BothLoggedOnAndTheFirstEditingDefectOne());
    ASSERT_NO_FATAL_FAILURE(OpenDefect(*client_, 3, "Edit Defect #3"));
    ASSERT_NO_FATAL_FAILURE(TypeReference(*client_, "mdi:Edit Defect #3", "first user's third reference"));
    ASSERT_NO_FATAL_FAILURE(OpenDefect(*second_, 1, "Edit Defect #1 - read-only: being edited by"));
    ASSERT_NO_FATAL_FAILURE(KillAndStartTheServer());

    ASSERT_NO_FATAL_FAILURE(FindTheRestartAndLogOnAgain(*client_));
    // The second client's own check finds the restart, and it logs on again
    // by itself; its first Ctrl+E then opens defect 3, whose lock the first
    // user took again.
    ASSERT_NO_FATAL_FAILURE(HearOfTheLossAndLogOnAgain(*second_));
    ASSERT_NO_FATAL_FAILURE(OpenDefect(*second_, 3, "Edit Defect #3 - read-only: being edited by"));
    ASSERT_TRUE(second_->Click("1046", "mdi:Edit Defect #3")) << second_->LastError();
    ASSERT_TRUE(Gone(*second_, "Edit Defect #3")) << second_->LastError();
    EXPECT_TRUE(WaitForWindowIn(*second_, "Edit Defect #1 - read-only: being edited by"));
    for (const std::string title : {"Edit Defect #1", "Edit Defect #3"}) {
        ASSERT_TRUE(client_->Click("1047", "mdi:" + title)) << client_->LastError();
        ASSERT_TRUE(Gone(*client_, title)) << client_->LastError();
        ASSERT_FALSE(client_->State().contains("modal")) << client_->MessageText();
    }

    // The second user's client hears of the save: the window takes the lock and shows the saved defect.
    ASSERT_TRUE(second_->Command(kCmdDefectList)) << second_->LastError();
    ASSERT_TRUE(second_->Command(kCmdRefresh)) << second_->LastError();
    ASSERT_TRUE(second_->WaitFor([this](const QJsonObject& s) {
        for (const QJsonValue& w : s.value("windows").toArray())
            if (w.toObject().value("title").toString() == QLatin1String("Edit Defect #1")) return true;
        return s.contains("modal");
    })) << second_->LastError();
    ASSERT_FALSE(second_->State().contains("modal")) << second_->MessageText();
    EXPECT_EQ(ShownText(second_->Read("1090", "mdi:Edit Defect #1")), "first user's reference");
    EXPECT_EQ(ShownText(second_->Read("1087", "mdi:Edit Defect #1")), "first user's way round");

    // Edit User from the Users list, closed: the Users list is the current window again.
    ASSERT_TRUE(client_->Command(kCmdUserList)) << client_->LastError();
    ASSERT_TRUE(WaitForWindowIn(*client_, "Users")) << client_->LastError();
    ASSERT_TRUE(client_->Rows("1035", {0}, false, "mdi:Users")) << client_->LastError();
    ASSERT_TRUE(client_->Keys("Ctrl+E")) << client_->LastError();
    ASSERT_TRUE(WaitForWindowIn(*client_, "Edit User")) << client_->LastError() << client_->MessageText();
    ASSERT_TRUE(client_->Click("1046", "mdi:Edit User")) << client_->LastError();
    EXPECT_TRUE(client_->WaitFor([](const QJsonObject& s) {
        for (const QJsonValue& w : s.value("windows").toArray())
            if (w.toObject().value("current").toBool())
                return w.toObject().value("title").toString().startsWith(QLatin1String("Users"));
        return false;
    })) << client_->LastError()
        << client_->Log();
}

// Each configuration dialog open across a restart takes its lock again
// through the new session and saves: the custom fields (a check box added),
// the database options (a description), the Type list (a value added) and
// the required fields (the first row's box changed), the last once another
// session let it go. The database options wait until the client found the
// restart and logged on again by itself; the others find it at OK.
TEST_F(TwoUsersProgramTest, TheConfigurationDialogsTakeTheirLocksAgainAfterARestartAndSave) {
    StartServers(TwoUsers());
    StartAndLogOn();
    // Database Options: the General page's description.
    ASSERT_TRUE(client_->Command(kCmdDatabaseOptions)) << client_->LastError();
    ASSERT_TRUE(client_->WaitForModal("1010")) << client_->LastError();
    EXPECT_EQ(ShownText(client_->Read("1000", "modal")), "Sample");
    ASSERT_TRUE(client_->Type("1001", "Described across a restart", "modal")) << client_->LastError();
    ASSERT_NO_FATAL_FAILURE(KillAndStartTheServer());
    // The client's own check finds the server gone, and logs on again.
    ASSERT_NO_FATAL_FAILURE(HearOfTheLossAndLogOnAgain(*client_));
    ASSERT_TRUE(client_->Click("1", "modal")) << client_->LastError();
    ASSERT_TRUE(client_->WaitForNoModal()) << client_->MessageText();

    // The others find the restart at OK: told once, then saved.
    const auto restartThenOk = [this](const char* dialog, const char* ok) {
        ASSERT_NO_FATAL_FAILURE(KillAndStartTheServer());
        ASSERT_TRUE(client_->Click(ok, "modal")) << client_->LastError();
        EXPECT_NE(client_->WaitForMessage().find("The connection to the Ambrix Pro server was lost."),
                  std::string::npos);
        ASSERT_TRUE(client_->Answer("OK"));
        ASSERT_TRUE(client_->WaitFor([dialog](const QJsonObject& s) {
            return s.value("modal").toObject().value("name").toString() != QLatin1String(dialog);
        })) << client_->LastError();
        ASSERT_FALSE(client_->State().contains("modal")) << client_->MessageText();
    };
    ASSERT_NO_FATAL_FAILURE(AddTheReviewedField(*client_));
    ASSERT_NO_FATAL_FAILURE(restartThenOk("295", "ok"));

    ASSERT_TRUE(client_->Command(kCmdTypeNames)) << client_->LastError();
    ASSERT_TRUE(client_->WaitForModal("230")) << client_->LastError();
    ASSERT_TRUE(client_->Click("add", "modal")) << client_->LastError();
    ASSERT_TRUE(client_->WaitForModal("229")) << client_->LastError();
    ASSERT_TRUE(client_->Type("1272", "Added across a restart\n", "modal"));
    ASSERT_TRUE(client_->WaitForModal("230")) << client_->LastError() << client_->MessageText();
    ASSERT_NO_FATAL_FAILURE(restartThenOk("230", "ok"));

    // Required Fields: the second user's session takes the list's lock
    // after the restart. OK says that the changes were not saved and who
    // edits the list, and the dialog stays open with them; it saves once
    // that session let the list go.
    ASSERT_TRUE(client_->Command(kCmdRequiredFields)) << client_->LastError();
    ASSERT_TRUE(client_->WaitForModal("313")) << client_->LastError();
    const std::string field = ShownText(client_->Read("1632", "modal"));
    const bool required = client_->Read("1019", "modal").value("checked").toBool();
    ASSERT_TRUE(client_->Click("1019", "modal")) << client_->LastError();
    ASSERT_NO_FATAL_FAILURE(KillAndStartTheServer());
    ax::testing::TrackerClient other(servers_->ServerPort());
    ASSERT_TRUE(other.Connect(ax::testing::TrackerClient::kAddIn));
    ASSERT_TRUE(other.LogOn(servers_->ProjectId(), kSecond, servers_->PasswordOf(kSecond)));
    CAXRequestGetFieldDefListForReqFldsDefValsEdit lock;
    lock.m_kind = kRecordKindDefect;
    ASSERT_TRUE(other.Ask(lock)) << other.StatusText();
    ASSERT_TRUE(client_->Click("ok", "modal")) << client_->LastError();
    EXPECT_NE(client_->WaitForMessage().find("The connection to the Ambrix Pro server was lost."),
              std::string::npos);
    ASSERT_TRUE(client_->Answer("OK"));
    const std::string refusal = client_->WaitForMessage();
    EXPECT_NE(refusal.find("Your changes to the required fields and default values were not saved"),
              std::string::npos)
        << refusal;
    EXPECT_NE(refusal.find(kSecond), std::string::npos) << refusal;
    Picture(*client_, "required-fields-not-saved.png");
    ASSERT_TRUE(client_->Answer("OK"));
    ASSERT_TRUE(client_->WaitForModal("313")) << client_->LastError();
    EXPECT_NE(client_->Read("1019", "modal").value("checked").toBool(), required);
    CAXRequestUnlockItemToTrack unlock;
    unlock.m_kind = AXFourCC("fldd");
    unlock.m_recordId = 0;
    ASSERT_TRUE(other.Ask(unlock)) << other.StatusText();
    other.LogOff();
    ASSERT_TRUE(client_->Click("ok", "modal")) << client_->LastError();
    ASSERT_TRUE(client_->WaitForNoModal()) << client_->MessageText();

    // Each shows what was saved when it opens again.
    ASSERT_TRUE(client_->Command(kCmdDatabaseOptions)) << client_->LastError();
    ASSERT_TRUE(client_->WaitForModal("1010")) << client_->LastError();
    EXPECT_EQ(ShownText(client_->Read("1001", "modal")), "Described across a restart");
    ASSERT_TRUE(client_->Click("2", "modal"));
    ASSERT_TRUE(client_->WaitForNoModal()) << client_->MessageText();
    ASSERT_TRUE(client_->Command(kCmdCustomFields)) << client_->LastError();
    ASSERT_TRUE(client_->WaitForModal("295")) << client_->LastError();
    EXPECT_NE(AsJson(client_->Read("fields", "modal")).find("Reviewed"), std::string::npos);
    ASSERT_TRUE(client_->Click("cancel", "modal"));
    ASSERT_TRUE(client_->WaitForNoModal()) << client_->MessageText();
    ASSERT_TRUE(client_->Command(kCmdTypeNames)) << client_->LastError();
    ASSERT_TRUE(client_->WaitForModal("230")) << client_->LastError();
    EXPECT_NE(AsJson(client_->Read("items", "modal")).find("Added across a restart"), std::string::npos);
    ASSERT_TRUE(client_->Click("cancel", "modal"));
    ASSERT_TRUE(client_->WaitForNoModal()) << client_->MessageText();
    ASSERT_TRUE(client_->Command(kCmdRequiredFields)) << client_->LastError();
    ASSERT_TRUE(client_->WaitForModal("313")) << client_->LastError();
    EXPECT_EQ(ShownText(client_->Read("1632", "modal")), field);
    EXPECT_NE(client_->Read("1019", "modal").value("checked").toBool(), required);
    EXPECT_TRUE(client_->Alive()) << client_->Log();
}

// The first user's Database Options are open with a typed description
// when the server restarts; the second user logs on again first and saves
// the options. The first user's OK, and the second OK the refusal invites,
// name the second user and save nothing; the sheet keeps what was typed.
// Alone on the project before the restart, the first user adds a custom
// field; the second user logs on meanwhile, and the save is refused.
TEST_F(TwoUsersProgramTest, AfterARestartAConfigurationSaveNeverReplacesTheOtherUsersSave) {
    StartServers(TwoUsers());
    StartAndLogOn();
    ASSERT_TRUE(client_->Command(kCmdDatabaseOptions)) << client_->LastError();
    ASSERT_TRUE(client_->WaitForModal("1010")) << client_->LastError();
    ASSERT_TRUE(client_->Type("1001", "First user's description", "modal")) << client_->LastError();
    ASSERT_NO_FATAL_FAILURE(KillAndStartTheServer());
    ax::testing::TrackerClient other(servers_->ServerPort());
    ASSERT_TRUE(other.Connect(ax::testing::TrackerClient::kAddIn));
    ASSERT_TRUE(other.LogOn(servers_->ProjectId(), kSecond, servers_->PasswordOf(kSecond)));
    {
        CAXRequestGetAXDbOptions get;
        get.m_lock = 1;
        auto read = other.Ask(get);
        auto* options = dynamic_cast<CAXRequestGetAXDbOptionsResp*>(read.get());
        ASSERT_TRUE(options && options->m_options.object) << other.StatusText();
        options->m_options.object->m_projectDescription = "Second user's description";
        CAXRequestSaveAXDbOptions save;
        save.m_options.Point(options->m_options.object);
        save.m_stamp = options->m_stamp;
        ASSERT_TRUE(other.Ask(save)) << other.StatusText();
    }
    ASSERT_NO_FATAL_FAILURE(HearOfTheLossAndLogOnAgain(*client_));
    for (int press = 0; press < 2; ++press) {
        ASSERT_TRUE(client_->Click("1", "modal")) << client_->LastError();
        const std::string refusal = client_->WaitForMessage();
        EXPECT_EQ(refusal.rfind("Your changes to the database options were not saved: ", 0), 0u) << refusal;
        EXPECT_NE(refusal.find("after this dialog read them."), std::string::npos) << refusal;
        if (press == 0) Picture(*client_, "database-options-not-saved.png");
        ASSERT_TRUE(client_->Answer("OK"));
        ASSERT_TRUE(client_->WaitForModal("1010")) << client_->LastError();
        EXPECT_EQ(ShownText(client_->Read("1001", "modal")), "First user's description");
    }
    {
        CAXRequestGetAXDbOptions get;
        auto read = other.Ask(get);
        auto* options = dynamic_cast<CAXRequestGetAXDbOptionsResp*>(read.get());
        ASSERT_TRUE(options && options->m_options.object) << other.StatusText();
        EXPECT_STREQ(options->m_options.object->m_projectDescription.GetCString(), "Second user's description");
    }
    ASSERT_TRUE(client_->Click("2", "modal")) << client_->LastError();
    EXPECT_NE(client_->WaitForMessage().find("Changes have been made."), std::string::npos);
    ASSERT_TRUE(client_->Answer("No"));
    ASSERT_TRUE(client_->WaitForNoModal()) << client_->MessageText();
    other.LogOff();

    // A custom field added alone, saved once another user is logged on.
    ASSERT_NO_FATAL_FAILURE(AddTheReviewedField(*client_));
    ASSERT_NO_FATAL_FAILURE(KillAndStartTheServer());
    ax::testing::TrackerClient logged(servers_->ServerPort());
    ASSERT_TRUE(logged.Connect(ax::testing::TrackerClient::kAddIn));
    ASSERT_TRUE(logged.LogOn(servers_->ProjectId(), kSecond, servers_->PasswordOf(kSecond)));
    ASSERT_NO_FATAL_FAILURE(HearOfTheLossAndLogOnAgain(*client_));
    ASSERT_TRUE(client_->Click("ok", "modal")) << client_->LastError();
    const std::string refusal = client_->WaitForMessage();
    EXPECT_NE(refusal.find("You cannot add, delete, or sort custom fields while other users are logged in."),
              std::string::npos)
        << refusal;
    Picture(*client_, "custom-field-not-added.png");
    ASSERT_TRUE(client_->Answer("OK"));
    // The refused save leaves the dialog open with the field typed; Cancel drops it.
    ASSERT_TRUE(client_->WaitForModal("295")) << client_->LastError() << client_->MessageText();
    EXPECT_NE(AsJson(client_->Read("fields", "modal")).find("Reviewed"), std::string::npos)
        << AsJson(client_->Read("fields", "modal"));
    ASSERT_TRUE(client_->Click("cancel", "modal")) << client_->LastError();
    EXPECT_NE(client_->WaitForMessage().find("Changes have been made."), std::string::npos);
    ASSERT_TRUE(client_->Answer("No"));
    ASSERT_TRUE(client_->WaitForNoModal()) << client_->MessageText();
    CAXRequestGetCustomFieldDefinitionEditObjList fields;
    fields.m_kind = kRecordKindDefect;
    auto read = logged.Ask(fields);
    auto* list = dynamic_cast<CAXRequestGetCustomFieldDefinitionEditObjListResp*>(read.get());
    ASSERT_TRUE(list && list->m_definitions.object) << logged.StatusText();
    for (int32_t i = 1; i <= list->m_definitions.object->GetCount(); ++i)
        EXPECT_STRNE(list->m_definitions.object->GetDefinition(i)->m_ShortName.GetCString(), "Reviewed");
    logged.LogOff();
    EXPECT_TRUE(client_->Alive()) << client_->Log();
}

// Both users in their own ambrix-client. Fault of a custom field: the
// first user, alone, adds one; the server restarts and the second user logs
// on; the first user's OK is refused and the dialog keeps the field.
// Then, for each configuration editor, across a restart (one by SIGKILL):
// the first user holds it open with his change, the second user holds
// another one open with his. The first user's machine sleeps while the
// second user's OK saves his editor across the restart and he then opens
// the first user's editor and changes it; with a refusal first, the first
// user's OK comes while the second user still edits it and names him; the
// second user saves; the first user's OK, and the OK the refusal invites,
// name the second user and save nothing, the dialog keeping the first
// user's change. Each editor's save across the restart by its holder shows
// to the other user, and each conflicted editor holds the second user's
// change alone. The workflow, which only a user alone on the project may
// change, follows last (see there).
TEST_F(TwoUsersProgramTest, TwoClientsAcrossRestartsNeverReplaceTheOtherUsersConfigurationSave) {
    StartServers(TwoUsers());
    StartAndLogOn();

    ASSERT_NO_FATAL_FAILURE(AddTheReviewedField(*client_));
    ASSERT_NO_FATAL_FAILURE(RestartTheServer(false));
    ASSERT_NO_FATAL_FAILURE(StartSecondAndLogOn());
    ASSERT_NO_FATAL_FAILURE(PressThroughTheLoss(*client_, "295", "ok"));
    const std::string notAdded = AfterThePress(*client_, "295");
    EXPECT_NE(notAdded.find("You cannot add, delete, or sort custom fields while other users are logged in."),
              std::string::npos)
        << notAdded;
    Picture(*client_, "two-clients-custom-field-not-added.png");
    ASSERT_TRUE(client_->Answer("OK"));
    ASSERT_TRUE(client_->WaitForModal("295")) << client_->LastError() << client_->MessageText();
    EXPECT_NE(AsJson(client_->Read("fields", "modal")).find("Reviewed"), std::string::npos);
    ASSERT_TRUE(client_->Click("cancel", "modal")) << client_->LastError();
    EXPECT_NE(client_->WaitForMessage().find("Changes have been made."), std::string::npos);
    ASSERT_TRUE(client_->Answer("No"));
    ASSERT_TRUE(client_->WaitForNoModal()) << client_->MessageText();

    // Each user makes a filter of his own for his auto-assignment rules.
    ASSERT_NO_FATAL_FAILURE(MakeAFilter(*client_, FilterOf(kFirstMark)));
    ASSERT_NO_FATAL_FAILURE(MakeAFilter(*second_, FilterOf(kSecondMark)));

    const std::vector<Editor> editors = ConfigurationEditors();
    struct Round {
        size_t conflicted;  // the first user's editor
        size_t held;        // the second user's editor
        bool refusalFirst;
        bool kill;
    };
    // A value list edited alone locks the project, which refuses the first
    // user's log-on meanwhile: its refusal comes at the log-on, never first at OK.
    const Round rounds[] = {{0, 1, false, false}, {1, 3, false, true}, {3, 2, true, false}, {2, 0, true, false},
                            {0, 3, true, false},  {3, 1, false, false}, {2, 1, false, true},
                            {4, 0, false, false}, {4, 1, true, false}, {5, 0, false, false},
                            {6, 2, true, false},  {7, 4, false, false}, {7, 5, true, true},
                            {6, 7, false, false}, {5, 6, true, false}};
    int number = 0;
    for (const Round& round : rounds) {
        // Each round's changes are its own (a value list takes a value once).
        ++number;
        const std::string firstMark = std::string(kFirstMark) + " " + std::to_string(number);
        const std::string secondMark = std::string(kSecondMark) + " " + std::to_string(number);
        const Editor& x = editors[round.conflicted];
        const Editor& y = editors[round.held];
        SCOPED_TRACE(std::string(x.name) + (round.refusalFirst ? ", refused first" : "") + "; held: " + y.name);
        ASSERT_NO_FATAL_FAILURE(OpenEditor(*client_, x, true));
        ASSERT_NO_FATAL_FAILURE(x.change(*client_, firstMark));
        ASSERT_NO_FATAL_FAILURE(OpenEditor(*second_, y, true));
        ASSERT_NO_FATAL_FAILURE(y.change(*second_, secondMark));
        ASSERT_TRUE(client_->Pause());
        ASSERT_NO_FATAL_FAILURE(RestartTheServer(round.kill));

        // The second user saves his editor across the restart, then takes the first user's.
        ASSERT_NO_FATAL_FAILURE(PressThroughTheLoss(*second_, y.dialog, y.ok));
        const std::string heldSave = AfterThePress(*second_, y.dialog);
        EXPECT_EQ(heldSave, "") << heldSave;
        ASSERT_TRUE(second_->WaitForNoModal()) << second_->MessageText();
        ASSERT_NO_FATAL_FAILURE(OpenEditor(*second_, x, false));
        EXPECT_FALSE(x.shows(*second_, firstMark));
        ASSERT_NO_FATAL_FAILURE(x.change(*second_, secondMark));
        if (!round.refusalFirst) {
            ASSERT_TRUE(second_->Click(x.ok, "modal")) << second_->LastError();
            ASSERT_TRUE(second_->WaitForNoModal()) << second_->MessageText();
        }
        ASSERT_TRUE(client_->Resume());

        ASSERT_NO_FATAL_FAILURE(PressThroughTheLoss(*client_, x.dialog, x.ok));
        std::string refusal = AfterThePress(*client_, x.dialog);
        if (round.refusalFirst) {
            EXPECT_EQ(refusal.rfind("Your changes to ", 0), 0u) << refusal;
            EXPECT_NE(refusal.find(std::string(kSecond) + " has been editing"), std::string::npos) << refusal;
            Picture(*client_, PictureName(x, "held").c_str());
            ASSERT_TRUE(client_->Answer("OK"));
            ASSERT_TRUE(client_->WaitForModal(x.dialog)) << client_->LastError() << client_->MessageText();
            EXPECT_TRUE(x.shows(*client_, firstMark));
            ASSERT_TRUE(second_->Click(x.ok, "modal")) << second_->LastError();
            ASSERT_TRUE(second_->WaitForNoModal()) << second_->MessageText();
            ASSERT_NO_FATAL_FAILURE(PressThroughTheLoss(*client_, x.dialog, x.ok));
            refusal = AfterThePress(*client_, x.dialog);
        }
        for (int press = 0; press < 2; ++press) {
            EXPECT_EQ(refusal.rfind("Your changes to ", 0), 0u) << refusal;
            EXPECT_NE(refusal.find(" were not saved: "), std::string::npos) << refusal;
            EXPECT_NE(refusal.find(kSecond), std::string::npos) << refusal;
            EXPECT_NE(refusal.find("after this dialog read them."), std::string::npos) << refusal;
            if (press == 0) Picture(*client_, PictureName(x, "not-saved").c_str());
            ASSERT_TRUE(client_->Answer("OK"));
            ASSERT_TRUE(client_->WaitForModal(x.dialog)) << client_->LastError() << client_->MessageText();
            EXPECT_TRUE(x.shows(*client_, firstMark));
            if (press == 0) {
                ASSERT_NO_FATAL_FAILURE(PressThroughTheLoss(*client_, x.dialog, x.ok));
                refusal = AfterThePress(*client_, x.dialog);
            }
        }
        ASSERT_TRUE(client_->Click(x.cancel, "modal")) << client_->LastError();
        EXPECT_NE(client_->WaitForMessage().find("Changes have been made."), std::string::npos);
        ASSERT_TRUE(client_->Answer("No"));
        ASSERT_TRUE(client_->WaitForNoModal()) << client_->MessageText();

        // What stands: each user's save, and nothing of the first user's refused one.
        ASSERT_NO_FATAL_FAILURE(OpenEditor(*client_, x, true));
        EXPECT_TRUE(x.shows(*client_, secondMark));
        EXPECT_FALSE(x.shows(*client_, firstMark));
        ASSERT_TRUE(client_->Click(x.cancel, "modal")) << client_->LastError();
        ASSERT_TRUE(client_->WaitForNoModal()) << client_->MessageText();
        ASSERT_NO_FATAL_FAILURE(OpenEditor(*client_, y, true));
        EXPECT_TRUE(y.shows(*client_, secondMark));
        ASSERT_TRUE(client_->Click(y.cancel, "modal")) << client_->LastError();
        ASSERT_TRUE(client_->WaitForNoModal()) << client_->MessageText();
    }

    // The workflow: only the project's single session may change it, so
    // the second user quits before the first one opens it. Across a restart
    // the second user, back first and alone, saves his own change to it. The
    // first user's OK, while the second is still logged on, says his edit
    // cannot be taken again; once the second user has quit, his OK, and the
    // second OK, name the second user and save nothing. Then the first user,
    // alone, holds it across a restart (SIGKILL) and saves; the second
    // user, back, sees his change.
    const std::string firstMark = std::string(kFirstMark) + " workflow";
    const std::string secondMark = std::string(kSecondMark) + " workflow";
    ASSERT_NO_FATAL_FAILURE(QuitTheSecond());
    ASSERT_NO_FATAL_FAILURE(CloseTheDefectList(*client_));
    ASSERT_TRUE(client_->Command(kCmdWorkflowRules)) << client_->LastError();
    ASSERT_TRUE(client_->WaitForModal("413")) << client_->LastError() << client_->MessageText();
    ASSERT_NO_FATAL_FAILURE(DescribeTheFirstState(*client_, firstMark));
    ASSERT_TRUE(client_->Pause());
    ASSERT_NO_FATAL_FAILURE(RestartTheServer(false));
    ASSERT_NO_FATAL_FAILURE(StartSecondAndLogOn());
    ASSERT_NO_FATAL_FAILURE(CloseTheDefectList(*second_));
    ASSERT_TRUE(second_->Command(kCmdWorkflowRules)) << second_->LastError();
    ASSERT_TRUE(second_->WaitForModal("413")) << second_->LastError() << second_->MessageText();
    EXPECT_NE(FirstStatesDescription(*second_), firstMark);
    ASSERT_NO_FATAL_FAILURE(DescribeTheFirstState(*second_, secondMark));
    ASSERT_TRUE(second_->Click("1", "modal")) << second_->LastError();
    ASSERT_TRUE(second_->WaitForNoModal()) << second_->MessageText();
    ASSERT_TRUE(client_->Resume());
    ASSERT_NO_FATAL_FAILURE(PressThroughTheLoss(*client_, "413", "1"));
    EXPECT_EQ(AfterThePress(*client_, "413"),
              "The connection to the server was lost while the workflow was open for editing, and the "
              "workflow cannot be edited now. Your changes to the workflow were not saved. They are still "
              "in this dialog: press OK again later, or Cancel to drop them.");
    Picture(*client_, "two-clients-workflow-not-taken-again.png");
    ASSERT_TRUE(client_->Answer("OK"));
    ASSERT_TRUE(client_->WaitForModal("413")) << client_->LastError() << client_->MessageText();
    EXPECT_EQ(FirstStatesDescription(*client_), firstMark);
    ASSERT_NO_FATAL_FAILURE(QuitTheSecond());
    for (int press = 0; press < 2; ++press) {
        ASSERT_TRUE(client_->Click("1", "modal")) << client_->LastError();
        const std::string refusal = client_->WaitForMessage();
        EXPECT_EQ(refusal.rfind("Your changes to the workflow were not saved: ", 0), 0u) << refusal;
        EXPECT_NE(refusal.find(kSecond), std::string::npos) << refusal;
        EXPECT_NE(refusal.find("after this dialog read them."), std::string::npos) << refusal;
        if (press == 0) Picture(*client_, "two-clients-workflow-not-saved.png");
        ASSERT_TRUE(client_->Answer("OK"));
        ASSERT_TRUE(client_->WaitForModal("413")) << client_->LastError() << client_->MessageText();
        EXPECT_EQ(FirstStatesDescription(*client_), firstMark);
    }
    ASSERT_TRUE(client_->Click("2", "modal")) << client_->LastError();
    EXPECT_NE(client_->WaitForMessage().find("Changes have been made."), std::string::npos);
    ASSERT_TRUE(client_->Answer("No"));
    ASSERT_TRUE(client_->WaitForNoModal()) << client_->MessageText();
    ASSERT_TRUE(client_->Command(kCmdWorkflowRules)) << client_->LastError();
    ASSERT_TRUE(client_->WaitForModal("413")) << client_->LastError() << client_->MessageText();
    EXPECT_EQ(FirstStatesDescription(*client_), secondMark);

    const std::string heldMark = std::string(kFirstMark) + " workflow across the restart";
    ASSERT_NO_FATAL_FAILURE(DescribeTheFirstState(*client_, heldMark));
    ASSERT_NO_FATAL_FAILURE(RestartTheServer(true));
    ASSERT_NO_FATAL_FAILURE(PressThroughTheLoss(*client_, "413", "1"));
    const std::string heldSave = AfterThePress(*client_, "413");
    EXPECT_EQ(heldSave, "") << heldSave;
    ASSERT_TRUE(client_->WaitForNoModal()) << client_->MessageText();
    ASSERT_NO_FATAL_FAILURE(StartSecondAndLogOn());
    ASSERT_TRUE(second_->Command(kCmdWorkflowRules)) << second_->LastError();
    EXPECT_NE(second_->WaitForMessage().find("Do you want to view the configured workflow?"),
              std::string::npos);
    ASSERT_TRUE(second_->Answer("OK")) << second_->LastError();
    ASSERT_TRUE(second_->WaitForModal("413")) << second_->LastError() << second_->MessageText();
    EXPECT_EQ(FirstStatesDescription(*second_), heldMark);
    // For viewing, the dialog's one button (its OK) closes it.
    ASSERT_TRUE(second_->Click("2", "modal")) << second_->LastError();
    ASSERT_TRUE(second_->WaitForNoModal()) << second_->MessageText();

    EXPECT_TRUE(client_->Alive()) << client_->Log();
    EXPECT_TRUE(second_->Alive()) << second_->Log();
}

// Tools > SCC Integration... on the client, the sheet on top (its pages
// are there when the machine has a provider: CVS needs none installed, and
// is made current when the machine has none yet).
void OpenSccSettings(ProgramDriver& client) {
    ASSERT_TRUE(client.Command(kCmdSccIntegration)) << client.LastError();
    ASSERT_TRUE(client.WaitForModal("ConfigureSCCISheet")) << client.LastError() << client.MessageText();
    if (ShownText(client.Read("1629", "modal/343")) == "CVS") return;
    const QJsonArray providers = client.Read("2094", "modal").value("rows").toArray();
    int row = 0;
    while (row < providers.size() && providers.at(row).toArray().at(0).toString() != QLatin1String("CVS")) ++row;
    ASSERT_LT(row, providers.size());
    ASSERT_TRUE(client.Rows("2094", {row}, false, "modal")) << client.LastError();
    ASSERT_TRUE(client.Click("2102", "modal")) << client.LastError();
    ASSERT_TRUE(client.WaitFor([&client](const QJsonObject&) {
        return ShownText(client.Read("1629", "modal/343")) == "CVS";
    })) << client.LastError() << client.MessageText();
}

// The sheet's tab of that caption, clicked.
void SccTab(ProgramDriver& client, const char* caption) {
    ASSERT_TRUE(client.Pick("12320", caption, "modal")) << client.LastError();
    ASSERT_FALSE(client.State().contains("modal") && !client.MessageText().empty()) << client.MessageText();
}

// Check In Options: whether to offer the fix event, and which.
void SetCheckIn(ProgramDriver& client, bool offer, const std::string& event) {
    ASSERT_NO_FATAL_FAILURE(SccTab(client, "Check In Options"));
    if (client.Read("1019", "modal/454").value("checked").toBool() != offer)
        ASSERT_TRUE(client.Click("1019", "modal/454")) << client.LastError();
    ASSERT_TRUE(client.Pick("1022", event, "modal/454")) << client.LastError();
    ASSERT_TRUE(client.WaitFor([&](const QJsonObject&) {
        return client.Read("1019", "modal/454").value("checked").toBool() == offer &&
               ShownText(client.Read("1022", "modal/454")) == event;
    })) << client.LastError();
}

std::string ShownCheckIn(ProgramDriver& client) {
    SccTab(client, "Check In Options");
    return std::string(client.Read("1019", "modal/454").value("checked").toBool() ? "offered: " : "not offered: ") +
           ShownText(client.Read("1022", "modal/454"));
}

void TypeTemplate(ProgramDriver& client, const std::string& text) {
    ASSERT_NO_FATAL_FAILURE(SccTab(client, "Database Options"));
    ASSERT_TRUE(client.Type("1629", text, "modal/348")) << client.LastError();
}

std::string ShownTemplate(ProgramDriver& client) {
    SccTab(client, "Database Options");
    return ShownText(client.Read("1629", "modal/348"));
}

// A project user who never logs on, beside the two who do.
constexpr char kThird[] = "cwhite";

void TwoUsersProgramTest::OpenFromList(ProgramDriver& client, int command, const std::string& list,
                                       const std::string& text, const std::string& title) {
    ASSERT_TRUE(client.Command(command)) << client.LastError();
    ASSERT_TRUE(WaitForWindowIn(client, list)) << client.LastError();
    const QJsonArray rows = client.Read("1035", "mdi:" + list).value("rows").toArray();
    int row = -1;
    for (int i = 0; i < rows.size() && row < 0; ++i)
        for (const QJsonValue& cell : rows.at(i).toArray())
            if (cell.toString().contains(QString::fromStdString(text))) row = i;
    ASSERT_GE(row, 0) << text << " in " << AsJson(client.Read("1035", "mdi:" + list));
    ASSERT_TRUE(client.Rows("1035", {row}, false, "mdi:" + list)) << client.LastError();
    ASSERT_TRUE(client.Keys("Ctrl+E")) << client.LastError();
    ASSERT_TRUE(WaitForWindowIn(client, title)) << client.LastError() << client.MessageText();
}

void TwoUsersProgramTest::MoveToGroup(ProgramDriver& client, const std::string& user, const std::string& group) {
    ASSERT_NO_FATAL_FAILURE(OpenFromList(client, kCmdUserList, "Users", user, "Edit User"));
    ASSERT_TRUE(client.Pick("1056", group, "active")) << client.LastError();
    ASSERT_TRUE(client.WaitFor([&](const QJsonObject&) { return ShownText(client.Read("1056", "active")) == group; }))
        << client.LastError();
    ASSERT_TRUE(client.Click("1047", "active")) << client.LastError();
    ASSERT_TRUE(client.WaitFor([](const QJsonObject& s) {
        if (s.contains("modal")) return true;
        for (const QJsonValue& w : s.value("windows").toArray())
            if (w.toObject().value("title").toString().startsWith(QLatin1String("Edit User"))) return false;
        return true;
    })) << client.LastError();
    ASSERT_FALSE(client.State().contains("modal")) << client.MessageText();
}

// The refusal a stale save meets: the server's text, naming the one who saved.
void ExpectRefusalNaming(const std::string& refusal, const std::string& what, const std::string& who) {
    EXPECT_EQ(refusal.rfind("Your changes to " + what + " were not saved: ", 0), 0u) << refusal;
    EXPECT_NE(refusal.find(" saved " + what + " on "), std::string::npos) << refusal;
    EXPECT_NE(refusal.find(who), std::string::npos) << refusal;
}

// The options row holds two records, Database Options' and the
// source-control settings' (template and check-in options); each editor
// saves its own part and neither is refused for the other's save, in either
// order, with and without a restart between (SIGKILL and SIGTERM). The
// sheet's OK says nothing when it saved, and a Cancel after only looking at
// its pages asks nothing. Across a restart the sheet's save is refused when
// the other user saved the settings meanwhile, naming him, twice, and keeps
// what was typed; Cancel then asks, and No drops it.
//
// Each record that two editors write, one row a pair: a group's window and
// a user's window that moves a member out of it and then into another
// group; Database Options and the e-mail templates, a template the options
// name deleted; the user's own User Options and an administrator's Edit
// User across a restart. The first editor's OK is refused, naming the one
// who saved by the other road, and keeps what was typed; nothing of it is
// stored over the other save.
TEST_F(TwoUsersProgramTest, EachRecordWithTwoWritersKeepsBothSavesOrRefusesTheCopyTheOtherMadeOld) {
    TwoServersSetup setup = TwoUsers();
    setup.fillProject = [](const std::string& folder) {
        std::string why;
        return ax::testing::AddDefects(folder, 3, &why) &&
               ax::testing::AddProjectUsers(folder, {kSecond, kThird}, 0, &why) &&
               ax::testing::AddUserGroup(folder, "Testers", &why);
    };
    StartServers(setup);
    StartAndLogOn();
    ASSERT_NO_FATAL_FAILURE(StartSecondAndLogOn());
    // Each machine chooses CVS once.
    for (ProgramDriver* client : {client_.get(), second_.get()}) {
        ASSERT_NO_FATAL_FAILURE(OpenSccSettings(*client));
        ASSERT_TRUE(client->Click("1", "modal")) << client->LastError();
        ASSERT_TRUE(client->WaitForNoModal()) << client->MessageText();
    }
    // Looking at each page, then Cancel: nothing changed, nothing asked.
    ASSERT_NO_FATAL_FAILURE(OpenSccSettings(*second_));
    for (const char* page : {"User Options", "Project Paths", "Database Options", "Check In Options", "Local Options"})
        ASSERT_NO_FATAL_FAILURE(SccTab(*second_, page)) << page;
    ASSERT_TRUE(second_->Click("2", "modal")) << second_->LastError();
    ASSERT_TRUE(second_->WaitForNoModal()) << second_->MessageText();

    struct Round {
        bool optionsFirst;
        int restart;  // 0 none, 1 SIGKILL, 2 SIGTERM
        bool offer;
        const char* event;
    };
    const Round rounds[] = {{true, 0, false, "Verify"}, {false, 0, true, "Fix"}, {true, 1, false, "Verify"},
                            {false, 2, true, "Fix"}};
    int number = 0;
    for (const Round& round : rounds) {
        const std::string description = "Described in round " + std::to_string(++number);
        SCOPED_TRACE(description);
        const auto openOptions = [this, &description] {
            ASSERT_TRUE(client_->Command(kCmdDatabaseOptions)) << client_->LastError();
            ASSERT_TRUE(client_->WaitForModal("1010")) << client_->LastError() << client_->MessageText();
            ASSERT_TRUE(client_->Type("1001", description, "modal")) << client_->LastError();
        };
        const auto openScc = [this, &round] {
            ASSERT_NO_FATAL_FAILURE(OpenSccSettings(*second_));
            ASSERT_NO_FATAL_FAILURE(SetCheckIn(*second_, round.offer, round.event));
        };
        if (round.optionsFirst) {
            ASSERT_NO_FATAL_FAILURE(openOptions());
            ASSERT_NO_FATAL_FAILURE(openScc());
        } else {
            ASSERT_NO_FATAL_FAILURE(openScc());
            ASSERT_NO_FATAL_FAILURE(openOptions());
        }
        if (round.restart != 0) ASSERT_NO_FATAL_FAILURE(RestartTheServer(round.restart == 1));
        // The one read last saves first.
        for (ProgramDriver* client : round.optionsFirst ? std::vector<ProgramDriver*>{second_.get(), client_.get()}
                                                        : std::vector<ProgramDriver*>{client_.get(), second_.get()}) {
            const std::string dialog = client == client_.get() ? "1010" : "ConfigureSCCISheet";
            ASSERT_NO_FATAL_FAILURE(PressThroughTheLoss(*client, dialog, "1"));
            EXPECT_EQ(AfterThePress(*client, dialog), "");
            ASSERT_TRUE(client->WaitForNoModal()) << client->MessageText();
        }
        // Each part as its editor saved it, in either editor.
        ASSERT_NO_FATAL_FAILURE(OpenSccSettings(*second_));
        EXPECT_EQ(ShownCheckIn(*second_), std::string(round.offer ? "offered: " : "not offered: ") + round.event);
        ASSERT_TRUE(second_->Click("2", "modal")) << second_->LastError();
        ASSERT_TRUE(second_->WaitForNoModal()) << second_->MessageText();
        ASSERT_TRUE(client_->Command(kCmdDatabaseOptions)) << client_->LastError();
        ASSERT_TRUE(client_->WaitForModal("1010")) << client_->LastError();
        EXPECT_EQ(ShownText(client_->Read("1001", "modal")), description);
        ASSERT_TRUE(client_->Click("2", "modal")) << client_->LastError();
        ASSERT_TRUE(client_->WaitForNoModal()) << client_->MessageText();
    }

    // Across a restart: the second user types a template; the first user,
    // back first, saves his own; the second user's OK is refused naming him,
    // and so is the OK after; the sheet keeps what was typed.
    ASSERT_NO_FATAL_FAILURE(OpenSccSettings(*second_));
    ASSERT_NO_FATAL_FAILURE(TypeTemplate(*second_, "Second user's template"));
    ASSERT_NO_FATAL_FAILURE(RestartTheServer(true));
    ASSERT_NO_FATAL_FAILURE(FindTheRestartAndLogOnAgain(*client_));
    ASSERT_NO_FATAL_FAILURE(OpenSccSettings(*client_));
    ASSERT_NO_FATAL_FAILURE(TypeTemplate(*client_, "First user's template"));
    ASSERT_TRUE(client_->Click("1", "modal")) << client_->LastError();
    ASSERT_TRUE(client_->WaitForNoModal()) << client_->MessageText();
    ASSERT_NO_FATAL_FAILURE(PressThroughTheLoss(*second_, "ConfigureSCCISheet", "1"));
    std::string refusal = AfterThePress(*second_, "ConfigureSCCISheet");
    for (int press = 0; press < 2; ++press) {
        EXPECT_EQ(refusal.rfind("Your changes to the source-control settings were not saved: ", 0), 0u) << refusal;
        EXPECT_NE(refusal.find(" saved the source-control settings on "), std::string::npos) << refusal;
        EXPECT_EQ(refusal.find(kSecond), std::string::npos) << "the one who saved is the first user: " << refusal;
        if (press == 0) Picture(*second_, "two-clients-scc-settings-not-saved.png");
        ASSERT_TRUE(second_->Answer("OK"));
        ASSERT_TRUE(second_->WaitForModal("ConfigureSCCISheet")) << second_->LastError() << second_->MessageText();
        EXPECT_EQ(ShownTemplate(*second_), "Second user's template");
        if (press == 0) {
            ASSERT_TRUE(second_->Click("1", "modal")) << second_->LastError();
            refusal = second_->WaitForMessage();
        }
    }
    ASSERT_TRUE(second_->Click("2", "modal")) << second_->LastError();
    EXPECT_NE(second_->WaitForMessage().find("Changes have been made."), std::string::npos);
    ASSERT_TRUE(second_->Answer("No"));
    ASSERT_TRUE(second_->WaitForNoModal()) << second_->MessageText();
    ASSERT_NO_FATAL_FAILURE(OpenSccSettings(*second_));
    EXPECT_EQ(ShownTemplate(*second_), "First user's template");
    ASSERT_TRUE(second_->Click("2", "modal")) << second_->LastError();
    ASSERT_TRUE(second_->WaitForNoModal()) << second_->MessageText();

    const auto refuseAndDrop = [this](const std::string& what, const char* ok, const char* cancel,
                                      const std::string& in, const char* typedControl, const std::string& typed) {
        ASSERT_TRUE(client_->Click(ok, in)) << client_->LastError();
        ExpectRefusalNaming(client_->WaitForMessage(), what, kSecond);
        ASSERT_TRUE(client_->Answer("OK"));
        ASSERT_TRUE(client_->WaitFor([](const QJsonObject& s) {
            return s.value("modal").toObject().value("name").toString() != QLatin1String("MessageBox");
        })) << client_->LastError();
        EXPECT_EQ(ShownText(client_->Read(typedControl, in)), typed);
        ASSERT_TRUE(client_->Click(cancel, in)) << client_->LastError();
        EXPECT_NE(client_->WaitForMessage().find("Changes have been made."), std::string::npos);
        ASSERT_TRUE(client_->Answer("No"));
    };

    // A group's window, and a user save that moves a member out of it, then into another.
    for (const auto& [group, to] : {std::pair<std::string, std::string>{"Administration", "Testers"},
                                    std::pair<std::string, std::string>{"Administration", "Administration"}}) {
        const std::string held = to == "Testers" ? group : std::string("Testers");
        SCOPED_TRACE(held + " held, " + kThird + " moved to " + to);
        ASSERT_NO_FATAL_FAILURE(OpenFromList(*client_, kCmdUserGroupList, "User Groups", held, "Edit User Group"));
        ASSERT_TRUE(client_->Type("1058", "First user's description", "active")) << client_->LastError();
        ASSERT_NO_FATAL_FAILURE(MoveToGroup(*second_, kThird, to));
        ASSERT_NO_FATAL_FAILURE(refuseAndDrop("the rights of the group " + held, "1047", "1046", "active", "1058",
                                              "First user's description"));
        ASSERT_TRUE(client_->WaitForNoModal()) << client_->MessageText();
        // The move stands.
        ASSERT_NO_FATAL_FAILURE(OpenFromList(*client_, kCmdUserList, "Users", kThird, "Edit User"));
        EXPECT_EQ(ShownText(client_->Read("1056", "active")), to);
        ASSERT_TRUE(client_->Click("1046", "active")) << client_->LastError();
        ASSERT_TRUE(client_->WaitForNoModal()) << client_->MessageText();
    }

    // Database Options, and the e-mail templates without the template whose
    // notices the options send on Close.
    ax::testing::TrackerClient reader(servers_->ServerPort());
    ASSERT_TRUE(reader.Connect(ax::testing::TrackerClient::kAddIn));
    ASSERT_TRUE(reader.LogOn(servers_->ProjectId(), servers_->Login(), servers_->Password()));
    std::string named;
    {
        CAXRequestGetAXDbOptions options;
        auto read = reader.Ask(options);
        auto* answer = dynamic_cast<CAXRequestGetAXDbOptionsResp*>(read.get());
        ASSERT_TRUE(answer && answer->m_options.object) << reader.StatusText();
        CAXRequestGetEmailTemplateList list;
        auto templates = reader.Ask(list);
        auto* all = dynamic_cast<CAXRequestGetEmailTemplateListResp*>(templates.get());
        ASSERT_TRUE(all && all->m_templates.object) << reader.StatusText();
        for (int32_t i = 1; i <= all->m_templates.object->GetCount(); ++i)
            if (all->m_templates.object->GetTemplate(i)->m_recordId == answer->m_options.object->m_closedTemplateId)
                named = all->m_templates.object->GetTemplate(i)->m_name.GetCString();
        CAXRequestUnlockItemToTrack unlock;
        unlock.m_kind = AXFourCC("etmp");
        unlock.m_recordId = 0;
        ASSERT_TRUE(reader.Ask(unlock)) << reader.StatusText();
    }
    reader.LogOff();
    ASSERT_FALSE(named.empty());
    // The list shows the name with the project's term (the default one here).
    if (const size_t token = named.find("%DFUS_L%"); token != std::string::npos) named.replace(token, 8, "Defect");
    ASSERT_TRUE(client_->Command(kCmdDatabaseOptions)) << client_->LastError();
    ASSERT_TRUE(client_->WaitForModal("1010")) << client_->LastError();
    ASSERT_TRUE(client_->Type("1001", "First user's options", "modal")) << client_->LastError();
    ASSERT_TRUE(second_->Command(kCmdEmailTemplates)) << second_->LastError();
    ASSERT_TRUE(second_->WaitForModal("269")) << second_->LastError() << second_->MessageText();
    ASSERT_TRUE(second_->Pick("templates", named, "modal")) << second_->LastError();
    ASSERT_TRUE(second_->Click("delete", "modal")) << second_->LastError();
    EXPECT_EQ(second_->WaitForMessage(), "Are you sure you want to delete this email template?");
    ASSERT_TRUE(second_->Answer("Yes"));
    ASSERT_TRUE(second_->WaitForModal("269")) << second_->LastError() << second_->MessageText();
    EXPECT_EQ(AsJson(second_->Read("templates", "modal")).find(named), std::string::npos);
    ASSERT_TRUE(second_->Click("ok", "modal")) << second_->LastError();
    ASSERT_TRUE(second_->WaitForNoModal()) << second_->MessageText();
    ASSERT_NO_FATAL_FAILURE(refuseAndDrop("the database options", "1", "2", "modal", "1001", "First user's options"));
    ASSERT_TRUE(client_->WaitForNoModal()) << client_->MessageText();

    // The second user's own options, open across a restart; the first user,
    // back first, saves the second user's details meanwhile.
    ASSERT_TRUE(second_->Command(kCmdUserOptions)) << second_->LastError();
    ASSERT_TRUE(second_->WaitForModal("1012")) << second_->LastError() << second_->MessageText();
    const bool sound = second_->Read("1019", "modal").value("checked").toBool();
    ASSERT_TRUE(second_->Click("1019", "modal")) << second_->LastError();
    ASSERT_NO_FATAL_FAILURE(RestartTheServer(true));
    ASSERT_NO_FATAL_FAILURE(FindTheRestartAndLogOnAgain(*client_));
    ASSERT_NO_FATAL_FAILURE(MoveToGroup(*client_, kSecond, "Testers"));
    ASSERT_NO_FATAL_FAILURE(PressThroughTheLoss(*second_, "1012", "1"));
    refusal = AfterThePress(*second_, "1012");
    EXPECT_EQ(refusal.rfind("Your changes to the details of the user ", 0), 0u) << refusal;
    EXPECT_NE(refusal.find(" saved the details of the user "), std::string::npos) << refusal;
    EXPECT_EQ(refusal.find(kSecond + std::string(" saved")), std::string::npos) << refusal;
    Picture(*second_, "two-clients-user-options-not-saved.png");
    ASSERT_TRUE(second_->Answer("OK"));
    ASSERT_TRUE(second_->WaitForModal("1012")) << second_->LastError() << second_->MessageText();
    EXPECT_NE(second_->Read("1019", "modal").value("checked").toBool(), sound) << "what was typed stays";
    ASSERT_TRUE(second_->Click("2", "modal")) << second_->LastError();
    EXPECT_NE(second_->WaitForMessage().find("Changes have been made."), std::string::npos);
    ASSERT_TRUE(second_->Answer("No"));
    ASSERT_TRUE(second_->WaitForNoModal()) << second_->MessageText();
    EXPECT_TRUE(client_->Alive()) << client_->Log();
    EXPECT_TRUE(second_->Alive()) << second_->Log();
}



}  // namespace
