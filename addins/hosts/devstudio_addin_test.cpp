/*
 * Drives the Developer Studio add-in against a recording IDE and checks the exact order of the
 * calls between them. The IDE's calls and the application's commands land in one log, so a test
 * can see, for instance, that a command ran between the disabling and enabling of the windows. The
 * cases cover a first and a later connection, a refused command, and every command method together
 * with the workspace event.
 */
#include "addins/hosts/devstudio_addin.h"

#include <unistd.h>

#include <fstream>

#include "addins/hosts/recording_ide_hosts_test_fixture.h"

namespace ax::addins {
namespace {

class DevStudioAddInTest : public IdeHostsTest {
protected:
    // Runs body with the test's folder as the current directory.
    template <class Body>
    void InTestFolder(Body body) {
        // The previous folder is restored even if a fatal assertion fails inside body, since that
        // returns from body alone. The current directory belongs to the whole process, so leaving
        // it changed would affect later tests.
        char previous[4096];
        ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
        ASSERT_EQ(chdir(dir_.c_str()), 0);
        body();
        ASSERT_EQ(chdir(previous), 0);
    }

    std::shared_ptr<RecordingDSApplication> ide_ = std::make_shared<RecordingDSApplication>(log_);
};

TEST_F(DevStudioAddInTest, TheFirstConnectionAddsCommandsAndButtonsAndLaterOnesTheCommandsOnly) {
    CDevStudioAddIn* addIn = nullptr;
    auto held = MakeAddIn<CDevStudioAddIn, IDSAddIn>(IID_IDSAddIn, &addIn);
    // Starts as the opposite of the expected answer, so the check shows that the call wrote it.
    bool accepted = false;
    EXPECT_EQ(addIn->OnConnection(ide_, true, 42, &accepted), kHostOk);
    EXPECT_TRUE(accepted);
    IdeCallLog expected = {"app.Advise", "app.SetAddInInfo 128 129 42"};
    for (const auto& command : kDevStudioCommands) {
        expected.push_back(std::string("app.AddCommand ") + command.name + " " + command.method + " " +
                           std::to_string(command.glyph) + " 42");
    }
    for (const auto& command : kDevStudioCommands) {
        expected.push_back(std::string("app.AddCommandBarButton 1 ") + command.name + " 42");
    }
    expected.push_back("OnAddInConnected");
    EXPECT_EQ(log_, expected);
    EXPECT_EQ(ide_->commandTexts_.at(0), "AXConnect\nConnect\nConnect to Ambrix Pro Database\nConnect");
    EXPECT_EQ(ide_->smallStripWidth_, 8 * 16) << "eight 16-pixel glyphs";
    EXPECT_EQ(ide_->commands_, static_cast<IDevStudioAddIn*>(addIn));

    log_.clear();
    addIn->OnDisconnection(false);
    // The application hears that the add-in went (it logs off).
    EXPECT_EQ(log_, (IdeCallLog{"app.Unadvise 9", "OnAddInDisconnected"}));
    log_.clear();
    EXPECT_EQ(addIn->OnConnection(ide_, false, 43, &accepted), kHostOk);
    EXPECT_TRUE(accepted);
    // Two calls to join and inform the IDE, eight commands and OnAddInConnected make 11 entries;
    // buttons would bring it to 19.
    EXPECT_EQ(log_.size(), 2u + 8u + 1u) << "no buttons the second time";
    addIn->OnDisconnection(true);
    // One reference is the test's own, the other the add-in's application_, which disconnection
    // does not drop.
    EXPECT_EQ(ide_.use_count(), 2) << "held until the add-in goes";
    held.Reset();
    EXPECT_EQ(ide_.use_count(), 1);
}

TEST_F(DevStudioAddInTest, ACommandTheIdeRefusesEndsTheConnectionRefusedWithTheEarlierCommandsAdded) {
    CDevStudioAddIn* addIn = nullptr;
    auto held = MakeAddIn<CDevStudioAddIn, IDSAddIn>(IID_IDSAddIn, &addIn);
    ide_->refuse_ = "AXTaskList";
    bool accepted = true;
    EXPECT_EQ(addIn->OnConnection(ide_, true, 1, &accepted), kHostOk);
    EXPECT_FALSE(accepted);
    // The refused command being the last entry also proves that no buttons were added and that the
    // application was not told of a connection.
    EXPECT_EQ(log_.back(), "app.AddCommand AXTaskList AXProTaskList 4 1");
    // The four accepted commands and the refused fifth, whose text is recorded as well.
    EXPECT_EQ(ide_->commandTexts_.size(), 5u);
    addIn->OnDisconnection(true);
}

TEST_F(DevStudioAddInTest, EachMethodRunsItsCommandWithTheIdesModelessWindowsDisabled) {
    CDevStudioAddIn* addIn = nullptr;
    auto held = MakeAddIn<CDevStudioAddIn, IDSAddIn>(IID_IDSAddIn, &addIn);
    bool accepted = false;
    // Connecting hands the recording IDE the command object and the event sink that Run and
    // events_ use below.
    addIn->OnConnection(ide_, true, 1, &accepted);
    std::ofstream(PathOf("Shop.dsw")) << "workspace";
    // A second file that must not be taken for a workspace.
    std::ofstream(PathOf("notes.txt")) << "text";
    struct Case {
        const char* method;
        std::string call;
    };
    // CurrentWorkspacePath builds on getcwd, so this matches only while dir_ is the absolute,
    // resolved path without a closing slash.
    const std::string workspace = dir_ + "/Shop.dsw";
    InTestFolder([&] {
        for (const Case& c : {Case{"AXProConnectMethod", "OnConnect"}, Case{"AXProDisconnectMethod", "OnDisconnect"},
                              Case{"AXProDefectList", "OnDefectList"}, Case{"AXProCreateDefect", "OnAddDefect"},
                              Case{"AXProTaskList", "OnTaskList"}, Case{"AXProCreateTask", "OnAddTask"},
                              Case{"AXProAddInOptions", "OnOptions '" + workspace + "' 1"},
                              Case{"AXProAbout", "OnAbout"}}) {
            log_.clear();
            EXPECT_EQ(ide_->Run(c.method), kHostOk);
            // Exactly three entries: no command here waits for the server, so the windows are not
            // reopened in between. The 1 after a workspace path is the host kind.
            EXPECT_EQ(log_, (IdeCallLog{"app.EnableModeless 0", c.call, "app.EnableModeless 1"})) << c.method;
        }
        log_.clear();
        ide_->events_->WorkspaceOpen();
        EXPECT_EQ(log_, (IdeCallLog{"app.EnableModeless 0", "OnWorkspaceOpened '" + workspace + "' 1",
                                    "app.EnableModeless 1"}));
        // With the workspace gone the event still runs the command, now with an empty path.
        ASSERT_EQ(unlink(workspace.c_str()), 0);
        log_.clear();
        ide_->events_->WorkspaceOpen();
        EXPECT_EQ(log_.at(1), "OnWorkspaceOpened '' 1") << "no workspace in the folder";
    });
    EXPECT_EQ(ide_->Run("AXProNoSuchMethod"), com::E_INVALIDARG);
    addIn->OnDisconnection(true);
}

}  // namespace
}  // namespace ax::addins
