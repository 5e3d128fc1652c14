// ambrix-ide-host as shipped, in its own process on the offscreen platform,
// loading the add-in library as each of the three IDEs: the add-in's bar is
// on screen as a tool bar, the Add-Ins menu takes the add-in out and puts it
// back, the bar's About button shows the add-in's about box, and Exit ends
// the program with 0 after the add-in was disconnected, released and its
// library unloaded, with nothing leaked (the program is built with
// LeakSanitizer). Against both real servers, the whole way a developer works
// on a defect from the IDE: a solution's stored login, the bar's defect list,
// a defect and an event entered in it, stored where a second client sees it.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <QApplication>
#include <QJsonArray>
#include <QImage>
#include <QMainWindow>
#include <QToolBar>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include "addins/idehost/ide_host_window.h"
#include "addins/idehost/qt_ide_objects.h"
#include "addins/options/login_info.h"
#include "addins/windows/addin_defect_windows.h"
#include "client/records/defects/defect_tabs.h"
#include "client/shell/document/nv_doc.h"
#include "client/shell/document/server_entry.h"
#include "client/shell/framework/command_ids.h"
#include "foundation/values/ax_string.h"
#include "messages/ax_all_messages.h"
#include "messages/ax_record_list_messages.h"
#include "messages/ax_session_messages.h"
#include "model/defect.h"
#include "model/event.h"
#include "model/record_kinds.h"
#include "model/record_list.h"
#include "platform/registry/registry.h"
#include "testing/counting_proxy.h"
#include "testing/env.h"
#include "testing/held_process.h"
#include "testing/pdf_text.h"
#include "testing/program_driver.h"
#include "testing/project_fill.h"
#include "testing/run_program.h"
#include "testing/silent_listener.h"
#include "testing/suite_servers.h"
#include "testing/temp_folder.h"
#include "testing/two_servers.h"
#include "testing/virtual_display.h"

namespace {

using ax::addins::idehost::kCmdAddInConnected;
using ax::addins::idehost::kCmdExit;
using ax::testing::ProgramDriver;

// The process's established TCP connections to the port: its sockets (the
// links in /proc/PID/fd) looked up in the kernel's table /proc/PID/net/tcp.
int EstablishedConnections(pid_t pid, int port) {
    const std::string proc = "/proc/" + std::to_string(pid);
    std::set<std::string> inodes;
    if (DIR* dir = ::opendir((proc + "/fd").c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            char target[128] = {};
            const std::string link = proc + "/fd/" + entry->d_name;
            const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
            const std::string text(target, n > 0 ? static_cast<size_t>(n) : 0);
            if (text.rfind("socket:[", 0) == 0) inodes.insert(text.substr(8, text.size() - 9));
        }
        ::closedir(dir);
    }
    std::ifstream table(proc + "/net/tcp");
    std::string line;
    std::getline(table, line);
    int count = 0;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
        fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
        const size_t colon = remote.find(':');
        if (colon == std::string::npos || state != "01" || inodes.count(inode) == 0) continue;
        if (std::stoi(remote.substr(colon + 1), nullptr, 16) == port) ++count;
    }
    return count;
}

// Whether the process has the file mapped (/proc/PID/maps).
bool Maps(pid_t pid, const std::string& file) {
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::string line;
    const std::string name = file.substr(file.rfind('/') + 1);
    while (std::getline(maps, line))
        if (line.size() >= name.size() && line.compare(line.size() - name.size(), name.size(), name) == 0) return true;
    return false;
}

class AmbrixIdeHostTest : public ax::testing::TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        registry_ = std::make_unique<ax::testing::ScopedEnv>("AX_REGISTRY_ROOT", PathOf("registry").c_str());
        ::mkdir(PathOf("program").c_str(), 0700);
        ::mkdir(PathOf("shop").c_str(), 0700);
        for (const char* name : {"Shop.dsw", "Shop.sln", "main.cpp"}) std::ofstream(PathOf("shop/") + name) << "x";
    }
    void TearDown() override {
        host_.reset();
        registry_.reset();
        TempFolderTest::TearDown();
    }

    void StartHost(const std::string& host) {
        host_ = std::make_unique<ProgramDriver>(
            AX_IDE_HOST_BINARY, std::vector<std::string>{"--host", host, "--library", AX_ADDIN_LIBRARY, PathOf("shop")},
            PathOf("program"),
            std::map<std::string, std::string>{{"AX_REGISTRY_ROOT", PathOf("registry")},
                                               {"HOME", PathOf("program")},
                                               {"TMPDIR", PathOf("program")},
                                               {"XDG_RUNTIME_DIR", PathOf("program")}});
        std::string why;
        ASSERT_TRUE(host_->Start(&why)) << why;
    }
    // The captions of the add-in's bar; empty when it is not on screen.
    std::vector<std::string> BarCaptions() {
        const QJsonObject bar = host_->Read("Ambrix Pro");
        std::vector<std::string> captions;
        if (!bar.value("visible").toBool()) return captions;
        for (const QJsonValue& item : bar.value("items").toArray()) captions.push_back(item.toString().toStdString());
        return captions;
    }
    bool WaitForBar(bool shown) {
        return host_->WaitFor([this, shown](const QJsonObject&) { return BarCaptions().empty() != shown; }, 60);
    }
    // Exit from the File menu: the program ends by itself with 0 and its log
    // holds no sanitizer report.
    void ExitCleanly() {
        ASSERT_TRUE(host_->Command(kCmdExit)) << host_->LastError();
        ASSERT_TRUE(host_->WaitForEnd(120));
        EXPECT_EQ(host_->ExitStatus(), 0) << host_->Log();
        EXPECT_EQ(host_->Log().find("Sanitizer"), std::string::npos) << host_->Log();
    }
    static std::string StoredDevStudioButtons() {
        ax::platform::registry::Key key;
        std::string names;
        if (ax::platform::registry::Key::Open(ax::platform::registry::Root::User,
                                              std::string(ax::addins::idehost::kIdeHostKey) + "\\DevStudio",
                                              &key) == 0) {
            key.ReadString("ToolbarButtons", &names);
        }
        return names;
    }

    std::unique_ptr<ax::testing::ScopedEnv> registry_;
    std::unique_ptr<ProgramDriver> host_;
};

TEST_F(AmbrixIdeHostTest, EachHostShowsTheAddInsBarTakesItOutAndBackAndUnloadsItWithoutALeak) {
    const std::vector<std::string> seven = {"Connect",  "Disconnect", "Defect List", "Add Defect",
                                            "Task List", "Add Task",  "About"};
    std::vector<std::string> eight = seven;
    eight.insert(eight.end() - 1, "Options");
    const struct {
        const char* host;
        std::vector<std::string> captions;
    } kHosts[] = {{"vb6", seven}, {"dotnet", eight}, {"devstudio", eight}};
    for (const auto& c : kHosts) {
        SCOPED_TRACE(c.host);
        StartHost(c.host);
        ASSERT_TRUE(WaitForBar(true)) << host_->LastError();
        EXPECT_EQ(BarCaptions(), c.captions);
        const std::string workspace = host_->Read("workspace").value("text").toString().toStdString();
        EXPECT_EQ(workspace.rfind(std::string(c.host) == "dotnet" ? "/shop/Shop.sln" : "/shop"),
                  workspace.size() - (std::string(c.host) == "dotnet" ? 14 : 5))
            << workspace;

        // The add-in manager takes the add-in out (its bar goes) and loads it again.
        ASSERT_TRUE(host_->Command(kCmdAddInConnected)) << host_->LastError();
        ASSERT_TRUE(WaitForBar(false)) << host_->LastError();
        ASSERT_TRUE(host_->Command(kCmdAddInConnected)) << host_->LastError();
        ASSERT_TRUE(WaitForBar(true)) << host_->LastError();
        EXPECT_EQ(BarCaptions(), c.captions);

        // About, the bar's last button, shows the add-in's about box.
        ASSERT_TRUE(host_->Toolbar(static_cast<int>(c.captions.size()))) << host_->LastError();
        ASSERT_TRUE(host_->WaitForModal("100", 60)) << host_->LastError();
        EXPECT_EQ(host_->State().value("modal").toObject().value("title").toString().toStdString(),
                  "About Ambrix Pro");
        ASSERT_TRUE(host_->CloseWindow("modal")) << host_->LastError();
        ASSERT_TRUE(host_->WaitForNoModal(60)) << host_->LastError();
        ExitCleanly();
    }
}

TEST_F(AmbrixIdeHostTest, DeveloperStudioAddsItsToolbarButtonsTheFirstTimeOnly) {
    StartHost("devstudio");
    ASSERT_TRUE(WaitForBar(true)) << host_->LastError();
    ExitCleanly();
    const std::string first = StoredDevStudioButtons();
    EXPECT_EQ(first,
              "AXConnect,AXDisconnect,AXDefectList,AXAddDefect,AXTaskList,AXAddTask,AXAddInOptions,AXAbout");

    StartHost("devstudio");
    ASSERT_TRUE(WaitForBar(true)) << host_->LastError();
    EXPECT_EQ(BarCaptions().size(), 8u) << "the kept buttons, none twice";
    ExitCleanly();
    EXPECT_EQ(StoredDevStudioButtons(), first);
}

// The add-in's floating command bar as the IDE shows it: a click on it (which
// activates a window that takes the keyboard) leaves the IDE's window the
// active one, so that what its buttons open belongs to the IDE, and it does
// not ask to stay above every other window (a window manager would keep it
// over the dialogs its buttons open).
TEST(QtCommandBarTest, AFloatingBarLeavesTheIdeActiveAndDoesNotStayAboveItsDialogs) {
    ax::testing::ScopedEnv platform("QT_QPA_PLATFORM", "offscreen");
    int argc = 1;
    char name[] = "ambrix_ide_host_tests";
    char* argv[] = {name, nullptr};
    QApplication application(argc, argv);
    QMainWindow ide;
    ax::addins::idehost::QtCommandBar bar(&ide, "Ambrix Pro", ax::addins::kBarFloating);
    QToolBar* window = bar.ToolBar();
    ide.show();
    window->show();
    ASSERT_TRUE(window->isWindow()) << "a window of its own";
    ide.activateWindow();
    for (int i = 0; i < 100 && QApplication::activeWindow() != &ide; ++i) QApplication::processEvents();
    ASSERT_EQ(QApplication::activeWindow(), &ide);
    window->activateWindow();
    for (int i = 0; i < 100; ++i) QApplication::processEvents();
    EXPECT_EQ(QApplication::activeWindow(), &ide);
    EXPECT_FALSE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
}

// The program against both real servers (one pair for the suite, a project
// of three defects): a solution whose stored login logs on when it opens.
class AmbrixIdeHostServersTest : public ax::testing::TempFolderTest {
protected:
    static void SetUpTestSuite() {
        RegisterAllMessages();
        ax::testing::TwoServersSetup setup;
        setup.fillProject = [](const std::string& project) {
            // The events carry tool-bar pictures, so that the defect window's
            // event tool bar has its buttons.
            const std::string picture = project + "/../event.bmp";
            QImage icon(16, 15, QImage::Format_RGB32);
            icon.fill(Qt::darkGreen);
            std::string why = "the picture could not be written";
            const bool ok = icon.save(QString::fromStdString(picture), "BMP") &&
                            ax::testing::AddDefects(project, 3, &why) &&
                            ax::testing::AddCustomerAndTask(project,
                                                            {"Harbour Ropes", "Edda", "Solheim",
                                                             "Oil the winches", "Before the autumn storms"},
                                                            &why) &&
                            ax::testing::GiveEventsIcons(project, picture, &why);
            EXPECT_TRUE(ok) << why;
            return ok;
        };
        servers_.Start("ax_ide_host_servers", setup);
    }
    static void TearDownTestSuite() { servers_.Stop(); }
    void SetUp() override {
        TempFolderTest::SetUp();
        ASSERT_NE(servers_.get(), nullptr) << "both servers run";
        registry_ = std::make_unique<ax::testing::ScopedEnv>("AX_REGISTRY_ROOT", PathOf("registry").c_str());
        ::mkdir(PathOf("shop").c_str(), 0700);
        ::mkdir(PathOf("program").c_str(), 0700);
        std::ofstream(PathOf("shop/Shop.sln")) << "solution";
        // The saved server "Local" that the stored login names.
        CServerEntryList list;
        auto entry = std::make_unique<CServerEntry>("Local");
        entry->address.Assign("127.0.0.1");
        entry->port = static_cast<uint32_t>(servers_->ServerPort());
        ASSERT_TRUE(list.Add(std::move(entry)));
    }
    void TearDown() override {
        if (host_ != nullptr && host_->Alive()) {
            // A failed test leaves no dialog for the exit to wait on.
            host_.reset();
        }
        registry_.reset();
        TempFolderTest::TearDown();
    }

    // The solution's stored login: the project of the suite's servers.
    void StoreSolutionLogin() {
        ax::addins::CAddInOptions options;
        options.m_wsOpenedOption = ax::addins::kWSOpenedLogOnWorkspace;
        auto* login = new ax::addins::CWSSpecificLoginInfo(ax::addins::kSolutionOfDotNet);
        login->m_saveFullPath = true;
        login->m_location = PathOf("shop/Shop.sln").c_str();
        login->m_serverName = "Local";
        login->m_databaseName = "Sample";
        login->m_userName = servers_->Login().c_str();
        login->m_password = servers_->Password().c_str();
        options.m_logins.Append(login);
        ASSERT_TRUE(options.Save());
    }
    // Starts the program as the host, with the solution; on the X display of
    // the run when pictures are taken (AX_SCREENSHOT_DIR, make screenshots).
    // display: an X display to show it on (the offscreen platform without one).
    // pdf: the file the program's prints go to (none: no printer).
    void StartHost(const std::string& kind, const std::string& display = std::string(),
                   const std::string& pdf = std::string()) {
        std::map<std::string, std::string> environment{{"AX_REGISTRY_ROOT", PathOf("registry")},
                                                       {"HOME", PathOf("program")},
                                                       {"TMPDIR", PathOf("program")},
                                                       {"XDG_RUNTIME_DIR", PathOf("program")}};
        if (!pdf.empty()) environment["AX_PRINT_TO_PDF"] = pdf;
        if (Pictures() != nullptr) environment["QT_QPA_PLATFORM"] = "xcb";
        if (!display.empty()) {
            environment["QT_QPA_PLATFORM"] = "xcb";
            environment["DISPLAY"] = display;
        }
        host_ = std::make_unique<ProgramDriver>(
            AX_IDE_HOST_BINARY, std::vector<std::string>{"--host", kind, "--library", AX_ADDIN_LIBRARY, PathOf("shop")},
            PathOf("program"), environment);
        std::string why;
        ASSERT_TRUE(host_->Start(&why)) << why;
    }
    static const char* Pictures() { return std::getenv("AX_SCREENSHOT_DIR"); }
    // The name of the modal dialog on top; empty when none is.
    std::string ModalName() {
        return host_->State().value("modal").toObject().value("name").toString().toStdString();
    }
    // Exit from the File menu ends the program with 0.
    void ExitCleanly() {
        ASSERT_TRUE(host_->Command(kCmdExit)) << host_->LastError();
        ASSERT_TRUE(host_->WaitForEnd(120));
        EXPECT_EQ(host_->ExitStatus(), 0) << host_->Log();
        EXPECT_EQ(host_->Log().find("Sanitizer"), std::string::npos) << host_->Log();
    }
    // The print job, which runs beside the program, has written the PDF and
    // it holds every text (the file is removed then, for the next print);
    // false when a message box came instead or the deadline passed.
    bool Printed(const std::string& pdf, const std::vector<std::string>& texts,
                 std::string* printed = nullptr) {
        const bool done = host_->WaitFor(
            [&](const QJsonObject& s) {
                if (s.value("modal").toObject().value("class").toString() == QLatin1String("QMessageBox"))
                    return true;
                const std::string text = ax::testing::PdfText(pdf);
                if (printed != nullptr) *printed = text;
                for (const std::string& t : texts)
                    if (text.find(t) == std::string::npos) return false;
                return true;
            },
            60);
        const bool box = !host_->MessageText().empty();
        if (done && !box) std::remove(pdf.c_str());
        return done && !box;
    }
    // The notes of every event of every defect, as a second client reads them.
    static std::vector<std::string> StoredEventNotes() {
        std::vector<std::string> notes;
        ax::testing::TrackerClient client(servers_->ServerPort());
        LogOnAsTheProjectsUser(client);
        auto list = client.List(kRecordKindDefect);
        const CAXRecordList* rows = list ? list->m_recordList.object : nullptr;
        EXPECT_NE(rows, nullptr) << client.StatusText();
        for (int32_t row = 1; rows != nullptr && row <= rows->GetRowCount(); ++row) {
            CAXRequestGetItemToTrack fetch;
            fetch.m_kind = kRecordKindDefect;
            fetch.m_recordId = rows->GetRowRecordId(row);
            auto answer = client.Ask(fetch);
            auto* item = dynamic_cast<CAXRequestGetItemToTrackResp*>(answer.get());
            auto* defect = item != nullptr ? dynamic_cast<CDefect*>(item->m_record.object) : nullptr;
            EXPECT_NE(defect, nullptr) << client.StatusText();
            for (int32_t e = 1; defect != nullptr && e <= defect->GetEventCount(); ++e)
                notes.push_back(StdString(defect->GetEventAt(e)->m_notes));
        }
        client.LogOff();
        return notes;
    }

    // The bar's Connect, the server connection dialog's Connect on "Local"
    // and the log-in dialog with the project's user: logged on.
    void LogOnThroughTheBar() {
        ASSERT_TRUE(host_->Toolbar(1)) << host_->LastError();
        ASSERT_TRUE(host_->WaitForModal("283", 60)) << host_->LastError() << host_->Log();
        ASSERT_TRUE(host_->Click("1", "modal")) << host_->LastError();
        ASSERT_TRUE(host_->WaitForModal("132", 60)) << host_->LastError() << host_->MessageText();
        ASSERT_TRUE(host_->Type("1008", servers_->Login(), "modal")) << host_->LastError();
        ASSERT_TRUE(host_->Type("1009", servers_->Password(), "modal")) << host_->LastError();
        ASSERT_TRUE(host_->Click("1", "modal")) << host_->LastError();
        ASSERT_TRUE(host_->WaitForNoModal(60)) << host_->LastError() << host_->MessageText();
    }
    // The program as the host, its bar on screen, logged on through the bar.
    void StartLoggedOn(const std::string& kind) {
        StartHost(kind);
        ASSERT_TRUE(WaitForBar(true)) << host_->LastError();
        LogOnThroughTheBar();
    }
    // A second client of the project, as the project's user.
    static void LogOnAsTheProjectsUser(ax::testing::TrackerClient& client) {
        auto greeting = client.Connect();
        EXPECT_TRUE(greeting && greeting->GetStatus() == 0) << client.StatusText();
        auto logon = client.LogOn(servers_->ProjectId(), servers_->Login(), servers_->Password());
        EXPECT_TRUE(logon && logon->GetStatus() == 0) << client.StatusText();
    }
    // The sessions the server lists for the project, the asking one left out.
    static std::set<int32_t> ServerSessions() {
        std::set<int32_t> ids;
        ax::testing::TrackerClient client(servers_->ServerPort());
        LogOnAsTheProjectsUser(client);
        CAXRequestGetActiveSessions ask;
        auto answer = client.Ask(ask);
        auto* listed = dynamic_cast<CAXRequestGetActiveSessionsResp*>(answer.get());
        EXPECT_NE(listed, nullptr) << client.StatusText();
        const CAXDropdownData* others = listed != nullptr ? listed->m_otherSessions.object : nullptr;
        for (int32_t i = 1; others != nullptr && i <= others->GetCount(); ++i) {
            int32_t id = 0;
            if (others->GetIdAt(i, &id) && id != client.Connection().GetSessionId()) ids.insert(id);
        }
        client.LogOff();
        return ids;
    }
    // The sessions listed now that were not in before.
    static std::set<int32_t> NewSessions(const std::set<int32_t>& before) {
        std::set<int32_t> added;
        for (int32_t id : ServerSessions())
            if (before.count(id) == 0) added.insert(id);
        return added;
    }
    // The relay starts, and the saved server "Local" is reached through it.
    static void ReachLocalThrough(ax::testing::CountingProxy& relay) {
        std::string why;
        ASSERT_TRUE(relay.Start(&why)) << why;
        MoveLocalTo(relay.Port());
    }
    // The saved server "Local" names this port.
    static void MoveLocalTo(int port) {
        CServerEntryList list;
        CServerEntry* local = list.FindByName("Local");
        ASSERT_NE(local, nullptr);
        local->port = static_cast<uint32_t>(port);
        ASSERT_TRUE(list.SaveEntryAt(0));
    }
    // The window that says that the server is silent is on screen (or not).
    bool WaitWindowShows(bool shown) {
        return host_->WaitFor(
            [this, shown](const QJsonObject&) {
                return host_->Read("ServerNotAnswering").value("visible").toBool() == shown;
            },
            60);
    }
    // The titles of the dialogs on screen.
    std::vector<std::string> DialogTitles() {
        std::vector<std::string> titles;
        for (const QJsonValue& d : host_->State().value("dialogs").toArray())
            titles.push_back(d.toObject().value("title").toString().toStdString());
        return titles;
    }
    static bool AnyStartsWith(const std::vector<std::string>& texts, const std::string& start) {
        return std::any_of(texts.begin(), texts.end(), [&](const std::string& t) { return t.rfind(start, 0) == 0; });
    }
    // A window's geometry as the program describes it: x, y, width, height.
    static std::vector<int> Rect(const QJsonObject& window) {
        std::vector<int> rect;
        for (const QJsonValue& v : window.value("geometry").toArray()) rect.push_back(v.toInt());
        return rect;
    }
    // The bar is on screen (or gone).
    bool WaitForBar(bool shown) {
        return host_->WaitFor(
            [this, shown](const QJsonObject&) { return host_->Read("Ambrix Pro").value("visible").toBool() == shown; },
            60);
    }

    static inline ax::testing::SuiteServers servers_;
    std::unique_ptr<ax::testing::ScopedEnv> registry_;
    std::unique_ptr<ProgramDriver> host_;
};

// Each IDE's add-in manager takes the add-in out with a database open: the
// log-on goes with it (the server lists the session no more, the program
// keeps no connection to the server), also when the loader keeps the library
// mapped, as it does with the library of a release build; put back, the
// add-in is logged on to nothing until the user logs on again, with a
// session of its own.
TEST_F(AmbrixIdeHostServersTest, TakingTheAddInOutLogsOffAndPuttingItBackLogsOnAfresh) {
    const std::set<int32_t> before = ServerSessions();
    const int port = servers_->ServerPort();
    for (const char* kind : {"vb6", "dotnet", "devstudio"}) {
        SCOPED_TRACE(kind);
        StartLoggedOn(kind);
        if (HasFatalFailure()) return;
        const std::set<int32_t> first = NewSessions(before);
        ASSERT_EQ(first.size(), 1u);
        EXPECT_EQ(EstablishedConnections(host_->Pid(), port), 1);
        ASSERT_TRUE(host_->HoldLibrary(AX_ADDIN_LIBRARY)) << host_->LastError();

        ASSERT_TRUE(host_->Command(kCmdAddInConnected)) << host_->LastError();
        ASSERT_TRUE(WaitForBar(false)) << host_->LastError();
        ASSERT_TRUE(host_->WaitFor([&](const QJsonObject&) { return NewSessions(before).empty(); }, 60))
            << "the server still lists the add-in's session";
        EXPECT_TRUE(host_->WaitFor(
            [&](const QJsonObject&) { return EstablishedConnections(host_->Pid(), port) == 0; }, 60))
            << "the program keeps its connection to the server";
        EXPECT_TRUE(Maps(host_->Pid(), AX_ADDIN_LIBRARY)) << "the library stays mapped";
        EXPECT_TRUE(host_->MessageText().empty()) << "logged off without a word";

        ASSERT_TRUE(host_->Command(kCmdAddInConnected)) << host_->LastError();
        ASSERT_TRUE(WaitForBar(true)) << host_->LastError();
        ASSERT_TRUE(host_->Toolbar(3)) << host_->LastError();
        EXPECT_EQ(host_->WaitForMessage(60), "You must first connect to a server before executing this command.");
        ASSERT_TRUE(host_->Answer("OK")) << host_->LastError();
        ASSERT_TRUE(host_->WaitForNoModal(60)) << host_->LastError();
        LogOnThroughTheBar();
        if (HasFatalFailure()) return;
        const std::set<int32_t> second = NewSessions(before);
        ASSERT_EQ(second.size(), 1u);
        EXPECT_EQ(EstablishedConnections(host_->Pid(), port), 1);
        EXPECT_NE(*second.begin(), *first.begin()) << "a new log-on";
        ExitCleanly();
        EXPECT_TRUE(NewSessions(before).empty());
    }
}

// The add-in taken out while the server does not answer (its answers held
// back on the way, as those of a stopped server never come): the log-off
// goes without a wait for the answer, so the IDE handles its next input at
// once, while the answer is still held (the add-in's bar has gone and the
// program answers); the server had the log-off all the same.
TEST_F(AmbrixIdeHostServersTest, TakingTheAddInOutWhileTheServerDoesNotAnswerLeavesTheIdeAnswering) {
    ax::testing::CountingProxy relay(static_cast<uint16_t>(servers_->ServerPort()));
    ASSERT_NO_FATAL_FAILURE(ReachLocalThrough(relay));
    const std::set<int32_t> before = ServerSessions();
    StartLoggedOn("devstudio");
    if (HasFatalFailure()) return;
    ASSERT_EQ(NewSessions(before).size(), 1u);

    relay.HoldRepliesNow();
    ASSERT_TRUE(host_->Command(kCmdAddInConnected)) << host_->LastError();
    ASSERT_TRUE(WaitForBar(false)) << "the IDE waits for the server: " << host_->LastError();
    EXPECT_TRUE(host_->MessageText().empty());
    EXPECT_TRUE(host_->WaitFor([&](const QJsonObject&) { return NewSessions(before).empty(); }, 60))
        << "the server still lists the add-in's session";
    relay.ReleaseReplies();
    ExitCleanly();
}

// A request to a server that does not answer (its answers held back on the
// way), in each IDE: the IDE keeps taking its input (its menus are enabled
// and open), the add-in's window says that the server is not answering, and
// the user either cancels the wait with a click on its Cancel (the request
// fails, says that the user stopped waiting, and the window is gone) or
// takes the add-in out, which ends its session without a word while the
// server is still silent. Meanwhile the add-in's commands start no second
// request.
TEST_F(AmbrixIdeHostServersTest, ARequestToASilentServerLeavesTheIdeAnsweringAndCanBeCancelledOrTakenOut) {
    ax::testing::CountingProxy relay(static_cast<uint16_t>(servers_->ServerPort()));
    ASSERT_NO_FATAL_FAILURE(ReachLocalThrough(relay));
    const std::set<int32_t> before = ServerSessions();
    for (const char* kind : {"devstudio", "vb6", "dotnet"}) {
        SCOPED_TRACE(kind);
        const bool cancel = std::string(kind) != "dotnet";
        StartLoggedOn(kind);
        if (HasFatalFailure()) return;
        ASSERT_EQ(NewSessions(before).size(), 1u);

        relay.HoldRepliesNow();
        ASSERT_TRUE(host_->Toolbar(3)) << host_->LastError();
        ASSERT_TRUE(relay.AwaitHeldRequest(std::chrono::seconds(60)));
        // While the request waits, before the window comes: the IDE answers.
        EXPECT_TRUE(host_->Read("IdeMenuBar", "main").value("enabled").toBool()) << "the IDE's menus are grey";
        EXPECT_FALSE(host_->MenuItems("&File").isEmpty()) << "the IDE's menu opens: " << host_->LastError();
        ASSERT_TRUE(WaitWindowShows(true)) << "no word of the silent server: " << host_->LastError();
        EXPECT_EQ(host_->Read("text", "ServerNotAnswering").value("text").toString().toStdString().find(
                      "The Ambrix Pro server at 127.0.0.1 is not answering.\nAmbrix Pro stops waiting in "),
                  0u);
        EXPECT_TRUE(host_->Read("IdeMenuBar", "main").value("enabled").toBool()) << "the IDE's menus are grey";
        ASSERT_TRUE(host_->Toolbar(3)) << host_->LastError();
        EXPECT_TRUE(host_->MessageText().empty()) << "a second command sends nothing and says nothing";
        if (cancel) {
            ASSERT_TRUE(host_->Press("2", "ServerNotAnswering")) << host_->LastError();
            EXPECT_EQ(host_->WaitForMessage(60), CNVDoc::kWaitCancelledText);
            EXPECT_FALSE(host_->Read("ServerNotAnswering").value("visible").toBool()) << "the window stays over the box";
            ASSERT_TRUE(host_->Answer("OK")) << host_->LastError();
            ASSERT_TRUE(host_->WaitForNoModal(60)) << host_->LastError();
        } else {
            ASSERT_TRUE(host_->Command(kCmdAddInConnected)) << host_->LastError();
            ASSERT_TRUE(WaitForBar(false)) << host_->LastError();
            EXPECT_TRUE(host_->MessageText().empty()) << "taken out without a word";
        }
        EXPECT_TRUE(host_->WaitFor([&](const QJsonObject&) { return NewSessions(before).empty(); }, 60))
            << "the server still lists the add-in's session";
        EXPECT_FALSE(host_->Read("ServerNotAnswering").value("visible").toBool());
        relay.ReleaseReplies();
        ExitCleanly();
    }
}

// A print preview asked for in an add-in window (the defect list) in each
// IDE, while the server holds the report back: the preview never opens
// inside the wait for its report (the window that says the server is silent
// comes, and no preview is on screen), and the IDE still answers. The
// answer, once it comes, ends the wait and the preview opens with the
// report; a Cancel instead ends the wait, says that the user stopped
// waiting, and no blank preview opens after it.
TEST_F(AmbrixIdeHostServersTest, APrintPreviewInAnAddInWindowOpensAfterTheAnswerAndNeverInsideTheWait) {
    ax::testing::CountingProxy relay(static_cast<uint16_t>(servers_->ServerPort()));
    ASSERT_NO_FATAL_FAILURE(ReachLocalThrough(relay));
    for (const char* kind : {"vb6", "dotnet", "devstudio"}) {
        SCOPED_TRACE(kind);
        StartLoggedOn(kind);
        if (HasFatalFailure()) return;
        ASSERT_TRUE(host_->Toolbar(3)) << host_->LastError();
        ASSERT_TRUE(host_->WaitForModal("AddInWindowDialog", 60)) << host_->LastError() << host_->MessageText();
        ASSERT_TRUE(host_->WaitFor([this](const QJsonObject&) {
            return host_->Read("1035", "modal").value("rows").toArray().size() == 3;
        }, 60)) << host_->LastError();
        const std::string summary =
            host_->Read("1035", "modal").value("rows").toArray().at(0).toArray().at(2).toString().toStdString();
        for (const bool answers : {true, false}) {
            SCOPED_TRACE(answers ? "the answer comes" : "the user cancels");
            relay.HoldRepliesNow();
            bool enabled = false;
            ASSERT_TRUE(host_->Command(ax::client::kCmdPrintPreview, &enabled)) << host_->LastError();
            ASSERT_TRUE(enabled);
            ASSERT_TRUE(WaitWindowShows(true)) << host_->LastError();
            EXPECT_FALSE(AnyStartsWith(DialogTitles(), "Print Preview")) << "a preview opened inside the wait";
            EXPECT_EQ(host_->Read("workspace", "main").value("text").toString().toStdString().empty(), false)
                << "the IDE does not answer";
            if (answers) {
                relay.ReleaseReplies();
                ASSERT_TRUE(host_->WaitFor([](const QJsonObject& s) {
                    return s.value("modal").toObject().value("title").toString() ==
                           QLatin1String("Print Preview [Defects]");
                }, 60)) << host_->LastError() << host_->MessageText();
                EXPECT_FALSE(host_->Read("ServerNotAnswering").value("visible").toBool());
                EXPECT_NE(host_->Read("2268", "modal").value("text").toString().toStdString().find(summary),
                          std::string::npos);
                ASSERT_TRUE(host_->CloseWindow("modal")) << host_->LastError();
            } else {
                ASSERT_TRUE(host_->Press("2", "ServerNotAnswering")) << host_->LastError();
                EXPECT_EQ(host_->WaitForMessage(60), CNVDoc::kWaitCancelledText);
                EXPECT_FALSE(host_->Read("ServerNotAnswering").value("visible").toBool());
                ASSERT_TRUE(host_->Answer("OK")) << host_->LastError();
                relay.ReleaseReplies();
            }
            ASSERT_TRUE(host_->WaitFor([this](const QJsonObject& s) {
                return s.value("modal").toObject().value("name").toString() == QLatin1String("AddInWindowDialog") &&
                       host_->Read("1035", "modal").value("visible").toBool();
            }, 60)) << host_->LastError();
            EXPECT_FALSE(AnyStartsWith(DialogTitles(), "Print Preview")) << "a preview opened after the cancel";
        }
        ASSERT_TRUE(host_->CloseWindow("modal")) << host_->LastError();
        ASSERT_TRUE(host_->WaitForNoModal(60)) << host_->LastError() << host_->MessageText();
        ExitCleanly();
    }
}

// The bar's commands that ask the server (a list, a new record, the
// log-off, and the log-on through the server and log-in dialogs), in each
// IDE, while the server holds its answers back: once the request waits the
// IDE answers (its menus are enabled and open) and the command's window has
// not opened; the answer, once it comes, lets the command go on.
TEST_F(AmbrixIdeHostServersTest, EveryBarCommandThatAsksTheServerWaitsWithTheIdeAnsweringAndGoesOnWithTheAnswer) {
    ax::testing::CountingProxy relay(static_cast<uint16_t>(servers_->ServerPort()));
    ASSERT_NO_FATAL_FAILURE(ReachLocalThrough(relay));
    // The request is out and held: the IDE answers, nothing opened.
    const auto whileHeld = [&](const std::string& modalBefore) {
        ASSERT_TRUE(relay.AwaitHeldRequest(std::chrono::seconds(60))) << "no request went out";
        EXPECT_TRUE(host_->Read("IdeMenuBar", "main").value("enabled").toBool()) << "the IDE's menus are grey";
        if (modalBefore.empty()) EXPECT_FALSE(host_->MenuItems("&File").isEmpty()) << host_->LastError();
        EXPECT_EQ(ModalName(), modalBefore) << "a window opened inside the wait";
        relay.ReleaseReplies();
    };
    for (const char* kind : {"dotnet", "vb6", "devstudio"}) {
        SCOPED_TRACE(kind);
        StartLoggedOn(kind);
        if (HasFatalFailure()) return;
        // Defect List, Add Defect, Task List, Add Task: each window opens after its answers.
        for (const int button : {3, 4, 5, 6}) {
            SCOPED_TRACE(button);
            relay.HoldRepliesNow();
            ASSERT_TRUE(host_->Toolbar(button)) << host_->LastError();
            whileHeld("");
            if (HasFatalFailure()) return;
            ASSERT_TRUE(host_->WaitForModal("AddInWindowDialog", 60)) << host_->LastError() << host_->MessageText();
            ASSERT_TRUE(host_->CloseWindow("modal")) << host_->LastError();
            ASSERT_TRUE(host_->WaitFor([](const QJsonObject& s) {
                const QJsonObject modal = s.value("modal").toObject();
                return modal.isEmpty() || modal.value("class").toString() == QLatin1String("QMessageBox");
            }, 60)) << host_->LastError();
            if (!host_->MessageText().empty()) ASSERT_TRUE(host_->Answer("No")) << host_->LastError();
            ASSERT_TRUE(host_->WaitForNoModal(60)) << host_->LastError();
        }
        // Disconnect: the log-off waits, then the add-in is logged on to nothing.
        relay.HoldRepliesNow();
        ASSERT_TRUE(host_->Toolbar(2)) << host_->LastError();
        ASSERT_TRUE(host_->WaitForMessage(60).find("This command will close the database") == 0) << host_->LastError();
        ASSERT_TRUE(host_->Answer("Yes")) << host_->LastError();
        whileHeld("");
        if (HasFatalFailure()) return;
        ASSERT_TRUE(host_->WaitForNoModal(60)) << host_->LastError() << host_->MessageText();
        // Connect: the database list waits after the server dialog, the log-on inside the log-in dialog.
        ASSERT_TRUE(host_->Toolbar(1)) << host_->LastError();
        ASSERT_TRUE(host_->WaitForModal("283", 60)) << host_->LastError();
        relay.HoldRepliesOfNext(1);
        ASSERT_TRUE(host_->Click("1", "modal")) << host_->LastError();
        whileHeld("");
        if (HasFatalFailure()) return;
        ASSERT_TRUE(host_->WaitForModal("132", 60)) << host_->LastError() << host_->MessageText();
        ASSERT_TRUE(host_->Type("1008", servers_->Login(), "modal")) << host_->LastError();
        ASSERT_TRUE(host_->Type("1009", servers_->Password(), "modal")) << host_->LastError();
        relay.HoldRepliesNow();
        ASSERT_TRUE(host_->Click("1", "modal")) << host_->LastError();
        whileHeld("");
        if (HasFatalFailure()) return;
        ASSERT_TRUE(host_->WaitForNoModal(60)) << host_->LastError() << host_->MessageText();
        ASSERT_TRUE(host_->Toolbar(3)) << host_->LastError();
        ASSERT_TRUE(host_->WaitForModal("AddInWindowDialog", 60)) << "not logged on again: " << host_->MessageText();
        ASSERT_TRUE(host_->CloseWindow("modal")) << host_->LastError();
        ASSERT_TRUE(host_->WaitForNoModal(60)) << host_->LastError();
        ExitCleanly();
    }
}

// A connect to an address that never answers, in each IDE: the bar's
// Connect waits for it with the IDE answering, the add-in's window says so
// with the seconds left of its bound (20), and its Cancel ends the connect
// at once, saying that the user stopped waiting; the server dialog then
// offers the servers again.
TEST_F(AmbrixIdeHostServersTest, AConnectToAnAddressThatNeverAnswersCanBeCancelledAndNamesItsBound) {
    ax::testing::SilentListener silent;
    std::string why;
    ASSERT_TRUE(silent.Start(&why)) << why;
    ASSERT_NO_FATAL_FAILURE(MoveLocalTo(silent.Port()));
    for (const char* kind : {"devstudio", "vb6", "dotnet"}) {
        SCOPED_TRACE(kind);
        StartHost(kind);
        ASSERT_TRUE(WaitForBar(true)) << host_->LastError();
        ASSERT_TRUE(host_->Toolbar(1)) << host_->LastError();
        ASSERT_TRUE(host_->WaitForModal("283", 60)) << host_->LastError();
        ASSERT_TRUE(host_->Click("1", "modal")) << host_->LastError();
        ASSERT_TRUE(WaitWindowShows(true)) << host_->LastError();
        const std::string text = host_->Read("text", "ServerNotAnswering").value("text").toString().toStdString();
        EXPECT_EQ(text.find("The Ambrix Pro server at 127.0.0.1 does not answer the connection.\nAmbrix Pro stops "
                            "waiting in "),
                  0u)
            << text;
        int seconds = -1;
        EXPECT_EQ(std::sscanf(text.c_str() + text.find(" in ") + 4, "%d", &seconds), 1) << text;
        EXPECT_TRUE(seconds > 0 && seconds < 20) << text;
        EXPECT_EQ(ModalName(), "") << "a window opened inside the wait";
        EXPECT_TRUE(host_->Read("IdeMenuBar", "main").value("enabled").toBool()) << "the IDE's menus are grey";
        EXPECT_FALSE(host_->MenuItems("&File").isEmpty()) << "the IDE's menu opens: " << host_->LastError();
        ASSERT_TRUE(host_->Press("2", "ServerNotAnswering")) << host_->LastError();
        EXPECT_EQ(host_->WaitForMessage(60), "You stopped waiting for the server.");
        EXPECT_FALSE(host_->Read("ServerNotAnswering").value("visible").toBool());
        ASSERT_TRUE(host_->Answer("OK")) << host_->LastError();
        ASSERT_TRUE(host_->WaitForModal("283", 60)) << host_->LastError();
        ASSERT_TRUE(host_->Click("2", "modal")) << host_->LastError();
        ASSERT_TRUE(host_->WaitForNoModal(60)) << host_->LastError();
        ExitCleanly();
    }
}

// The log-on through the bar while the directory server is silent (held,
// as a stopped one is): the add-in's window names the directory server, not
// the product server, which answers; one Cancel ends the log-on, saying
// that the user stopped waiting (no second wait, no bare socket text); and
// the bar's Connect afterwards offers the servers at once, with no word of
// a database still open.
TEST_F(AmbrixIdeHostServersTest, WithTheDirectorySilentDuringTheLogOnTheWindowNamesItAndOneCancelEndsTheLogOn) {
    StartHost("dotnet");
    ASSERT_TRUE(WaitForBar(true)) << host_->LastError();
    ASSERT_TRUE(host_->Toolbar(1)) << host_->LastError();
    ASSERT_TRUE(host_->WaitForModal("283", 60)) << host_->LastError();
    ASSERT_TRUE(host_->Click("1", "modal")) << host_->LastError();
    ASSERT_TRUE(host_->WaitForModal("132", 60)) << host_->LastError() << host_->MessageText();
    ASSERT_TRUE(host_->Type("1008", servers_->Login(), "modal")) << host_->LastError();
    ASSERT_TRUE(host_->Type("1009", servers_->Password(), "modal")) << host_->LastError();
    {
        ax::testing::HeldProcess directory(servers_->DirectoryPid());
        ASSERT_TRUE(directory.Held());
        ASSERT_TRUE(host_->Click("1", "modal")) << host_->LastError();
        ASSERT_TRUE(WaitWindowShows(true)) << host_->LastError();
        const std::string named = "The directory server at 127.0.0.1 (port " +
                                  std::to_string(servers_->DirectoryPort()) +
                                  ") is not answering the Ambrix Pro server.\nAmbrix Pro stops waiting in ";
        EXPECT_EQ(host_->Read("text", "ServerNotAnswering").value("text").toString().toStdString().find(named), 0u)
            << host_->Read("text", "ServerNotAnswering").value("text").toString().toStdString();
        ASSERT_TRUE(host_->Press("2", "ServerNotAnswering")) << host_->LastError();
        EXPECT_EQ(host_->WaitForMessage(60), "You stopped waiting for the server.");
        EXPECT_FALSE(host_->Read("ServerNotAnswering").value("visible").toBool()) << "a second wait";
        ASSERT_TRUE(host_->Answer("OK")) << host_->LastError();
        ASSERT_TRUE(host_->WaitForModal("132", 60)) << host_->LastError() << host_->MessageText();
        EXPECT_FALSE(host_->Read("ServerNotAnswering").value("visible").toBool()) << "a second wait";
        ASSERT_TRUE(host_->Click("2", "modal")) << host_->LastError();
        ASSERT_TRUE(host_->WaitForNoModal(60)) << host_->LastError() << host_->MessageText();
    }
    ASSERT_TRUE(host_->Toolbar(1)) << host_->LastError();
    ASSERT_TRUE(host_->WaitFor([](const QJsonObject& s) {
        return !s.value("modal").toObject().isEmpty();
    }, 60)) << host_->LastError();
    EXPECT_EQ(host_->MessageText(), "") << "Connect speaks of an open database";
    ASSERT_TRUE(host_->WaitForModal("283", 60)) << host_->LastError();
    ASSERT_TRUE(host_->Click("2", "modal")) << host_->LastError();
    ASSERT_TRUE(host_->WaitForNoModal(60)) << host_->LastError();
    ExitCleanly();
}

// A preview inside each IDE: a picture attached to a new defect, viewed
// from the defect's window, opens above it at the screen's corner, 620 by 430.
// Before, a paste from an empty clipboard into its text fields inserts nothing.
TEST_F(AmbrixIdeHostServersTest, APictureAttachedToADefectIsPreviewedInADialogOfItsOwn) {
    const std::string picture = PathOf("screen shot.bmp");
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::darkBlue);
    ASSERT_TRUE(image.save(QString::fromStdString(picture), "BMP"));
    for (const char* kind : {"dotnet", "vb6", "devstudio"}) {
        SCOPED_TRACE(kind);
        StartLoggedOn(kind);
        if (HasFatalFailure()) return;
        // Add Defect, the bar's fourth button; the new defect's Attachments page.
        ASSERT_TRUE(host_->Toolbar(4)) << host_->LastError() << host_->Log();
        ASSERT_TRUE(host_->WaitForModal("AddInWindowDialog", 60)) << host_->LastError() << host_->MessageText();
        // Data of no format on the clipboard (X11's when no program owns it):
        // pasting it into the summary or the description inserts nothing.
        for (const char* field : {"1064", "1068"})
            EXPECT_TRUE(host_->PasteFromEmptyClipboard(field, "modal")) << host_->LastError() << host_->Log();
        ASSERT_TRUE(host_->Select(std::to_string(ax::client::kCtlInnerTabs), "Attachments", "modal"))
            << host_->LastError();
        ASSERT_TRUE(host_->Click("1077", "modal")) << host_->LastError();
        ASSERT_TRUE(host_->WaitFor([this](const QJsonObject& s) {
            return s.value("modal").toObject().value("class").toString() == QLatin1String("QFileDialog");
        }, 60)) << host_->LastError();
        ASSERT_TRUE(host_->Type("fileNameEdit", picture, "modal")) << host_->LastError();
        ASSERT_TRUE(host_->Keys("Return", "fileNameEdit", "modal")) << host_->LastError();
        ASSERT_TRUE(host_->WaitFor([this](const QJsonObject&) {
            return ModalName() == "AddInWindowDialog" &&
                   host_->Read("1080", "modal").value("rows").toArray().size() == 1;
        }, 60)) << host_->LastError();
        ASSERT_TRUE(host_->Rows("1080", {0}, false, "modal")) << host_->LastError();
        const QJsonObject defect = host_->State().value("modal").toObject();
        ASSERT_TRUE(host_->Click("1618", "modal")) << host_->LastError();
        ASSERT_TRUE(host_->WaitFor([&](const QJsonObject& s) {
            return s.value("modal").toObject().value("title").toString() ==
                   QLatin1String("View Bitmap - screen shot.bmp");
        }, 60)) << host_->LastError() << host_->MessageText();
        const QJsonObject preview = host_->State().value("modal").toObject();
        // At the corner (its inside within the frame's breadth of it), 620 by 430.
        const std::vector<int> at = Rect(preview);
        ASSERT_EQ(at.size(), 4u);
        EXPECT_EQ(at[2], 620);
        EXPECT_EQ(at[3], 430);
        EXPECT_TRUE(at[0] >= 0 && at[0] <= 8 && at[1] >= 0 && at[1] <= 8) << at[0] << "," << at[1];
        EXPECT_NE(Rect(preview), Rect(defect)) << "a window of its own";
        if (Pictures() != nullptr) {
            std::string out;
            EXPECT_EQ(ax::testing::RunProgram({"/usr/bin/import", "-window", "root", "-crop", "1200x760+0+0",
                                                "+repage", std::string(Pictures()) + "/ide-host-preview-" + kind + ".png"},
                                               &out),
                      0)
                << out;
        }
        ASSERT_TRUE(host_->CloseWindow("modal")) << host_->LastError();
        ASSERT_TRUE(host_->WaitFor([this](const QJsonObject&) { return ModalName() == "AddInWindowDialog"; }, 60))
            << host_->LastError();
        // The defect is not kept: closed, it goes, or asks first.
        ASSERT_TRUE(host_->CloseWindow("modal")) << host_->LastError();
        ASSERT_TRUE(host_->WaitFor([](const QJsonObject& s) {
            const QJsonObject modal = s.value("modal").toObject();
            return modal.isEmpty() || modal.value("class").toString() == QLatin1String("QMessageBox");
        }, 60)) << host_->LastError();
        if (!host_->MessageText().empty()) {
            ASSERT_TRUE(host_->Answer("No")) << host_->LastError();
            ASSERT_TRUE(host_->WaitForNoModal(60)) << host_->LastError();
        }
        ExitCleanly();
    }
}

// Printing inside the IDE, where no main frame offers it: the add-in's list
// and record windows carry File > Print (Ctrl+P) and Print Preview, and the
// defect list's right-click menu ends with both. Each way opens the print
// preview of what the window prints in a dialog of its own, or prints it
// (here into a PDF file).
TEST_F(AmbrixIdeHostServersTest, TheAddInWindowsPrintAndPreviewFromTheirMenuTheirKeysAndTheListsRightClick) {
    StoreSolutionLogin();
    const std::string pdf = PathOf("program/printed.pdf");
    StartHost("dotnet", std::string(), pdf);
    ASSERT_TRUE(WaitForBar(true)) << host_->LastError();
    ASSERT_TRUE(host_->Toolbar(3)) << host_->LastError();
    ASSERT_TRUE(host_->WaitForModal("AddInWindowDialog", 60)) << host_->LastError() << host_->MessageText();
    ASSERT_TRUE(host_->WaitFor([this](const QJsonObject&) {
        return host_->Read("1035", "modal").value("rows").toArray().size() == 3;
    }, 60)) << host_->LastError();
    const std::string summary =
        host_->Read("1035", "modal").value("rows").toArray().at(0).toArray().at(2).toString().toStdString();
    ASSERT_FALSE(summary.empty());

    const std::vector<std::string> summaries = [&] {
        std::vector<std::string> all;
        for (const QJsonValue& row : host_->Read("1035", "modal").value("rows").toArray())
            all.push_back(row.toArray().at(2).toString().toStdString());
        return all;
    }();
    // The preview that opens, over the window it came from, with its title
    // and the report the server made of the defects (the list's, or the
    // one of the defect's window, with its fields' labels); closed, that
    // window is in front again.
    const auto previewShows = [&](bool ofTheList, const char* picture = nullptr) {
        ASSERT_TRUE(host_->WaitFor([&](const QJsonObject& s) {
            return s.value("modal").toObject().value("title").toString() == QLatin1String("Print Preview [Defects]");
        }, 60)) << host_->LastError() << host_->MessageText();
        const std::string text = host_->Read("2268", "modal").value("text").toString().toStdString();
        for (const std::string& each : ofTheList ? summaries : std::vector<std::string>{summary})
            EXPECT_NE(text.find(each), std::string::npos) << each << " in\n" << text;
        if (!ofTheList) {
            EXPECT_NE(text.find("Summary"), std::string::npos) << text;
            for (const std::string& other : summaries)
                if (other != summary)
                    EXPECT_EQ(text.find(other), std::string::npos) << other << " in\n" << text;
        }
        if (Pictures() != nullptr && picture != nullptr) {
            std::string out;
            EXPECT_EQ(ax::testing::RunProgram({"/usr/bin/import", "-window", "root", "-crop", "1200x760+0+0",
                                               "+repage", std::string(Pictures()) + "/" + picture},
                                              &out),
                      0)
                << out;
        }
        ASSERT_TRUE(host_->CloseWindow("modal")) << host_->LastError();
        ASSERT_TRUE(host_->WaitFor([&](const QJsonObject& s) {
            const QJsonObject modal = s.value("modal").toObject();
            return modal.value("name").toString() == QLatin1String("AddInWindowDialog") &&
                   !modal.value("title").toString().startsWith(QLatin1String("Print Preview"));
        }, 60)) << host_->LastError();
    };
    // The window in front is the list (its defect column shows).
    const auto listInFront = [this](const QJsonObject&) { return host_->Read("1035", "modal").value("visible").toBool(); };

    // The menu, as the user opens it: both items, Ctrl+P beside Print.
    const QJsonArray file = host_->MenuItems("&File");
    ASSERT_EQ(file.size(), 2) << QJsonDocument(file).toJson().toStdString();
    EXPECT_EQ(file.at(0).toObject().value("text").toString().toStdString(), "Print...");
    EXPECT_EQ(file.at(0).toObject().value("shortcut").toString().toStdString(), "Ctrl+P");
    EXPECT_EQ(file.at(1).toObject().value("text").toString().toStdString(), "Print Preview");
    bool enabled = false;
    ASSERT_TRUE(host_->Command(ax::client::kCmdPrintPreview, &enabled)) << host_->LastError();
    ASSERT_TRUE(enabled);
    previewShows(true);
    if (HasFatalFailure()) return;

    // Ctrl+P: the print options, whose Preview previews and whose Print prints.
    ASSERT_TRUE(host_->Keys("Ctrl+P", "1035", "modal")) << host_->LastError();
    ASSERT_TRUE(host_->WaitForModal("238", 60)) << host_->LastError() << host_->MessageText();
    ASSERT_TRUE(host_->Click("1301", "modal")) << host_->LastError();
    previewShows(true);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(host_->Keys("Ctrl+P", "1035", "modal")) << host_->LastError();
    ASSERT_TRUE(host_->WaitForModal("238", 60)) << host_->LastError();
    ASSERT_TRUE(host_->Click("1", "modal")) << host_->LastError();
    ASSERT_TRUE(host_->WaitFor(listInFront, 60)) << host_->LastError();
    EXPECT_TRUE(Printed(pdf, summaries)) << ax::testing::PdfText(pdf) << host_->MessageText();
    // As detail, each defect on a page of its own ("Print items on separate
    // pages" is ticked at first).
    ASSERT_TRUE(host_->Keys("Ctrl+P", "1035", "modal")) << host_->LastError();
    ASSERT_TRUE(host_->WaitForModal("238", 60)) << host_->LastError();
    ASSERT_TRUE(host_->Click("1020", "modal")) << host_->LastError();
    ASSERT_TRUE(host_->Read("1021", "modal").value("checked").toBool());
    ASSERT_TRUE(host_->Click("1", "modal")) << host_->LastError();
    ASSERT_TRUE(host_->WaitFor(listInFront, 60)) << host_->LastError();
    std::string detail;
    EXPECT_TRUE(Printed(pdf, summaries, &detail)) << detail << host_->MessageText();
    EXPECT_EQ(std::count(detail.begin(), detail.end(), '\f'), static_cast<long>(summaries.size())) << detail;

    // The right-click on a defect: Print Preview at the foot of its actions.
    ASSERT_TRUE(host_->Rows("1035", {0}, false, "modal")) << host_->LastError();
    ASSERT_TRUE(host_->ContextClick("1035", 0, "modal")) << host_->LastError();
    ASSERT_TRUE(host_->WaitFor([this](const QJsonObject&) { return !host_->Popup().isEmpty(); }, 60))
        << host_->LastError();
    const QJsonObject popup = host_->Popup();
    EXPECT_EQ(popup.value("name").toString().toStdString(), "DefectActions");
    const QJsonArray items = popup.value("items").toArray();
    ASSERT_GE(items.size(), 2);
    EXPECT_EQ(items.at(items.size() - 2).toObject().value("text").toString().toStdString(), "Print...");
    EXPECT_EQ(items.at(items.size() - 1).toObject().value("text").toString().toStdString(), "Print Preview");
    EXPECT_TRUE(items.at(items.size() - 1).toObject().value("enabled").toBool());
    ASSERT_TRUE(host_->ChoosePopupItem("Print Preview")) << host_->LastError();
    previewShows(true, "ide-host-print-preview.png");
    if (HasFatalFailure()) return;

    // The defect's own window: its File > Print Preview and its Ctrl+P.
    ASSERT_TRUE(host_->Rows("1035", {0}, true, "modal")) << host_->LastError();
    ASSERT_TRUE(host_->WaitFor([this](const QJsonObject& s) {
        return s.value("modal").toObject().value("name").toString() == QLatin1String("AddInWindowDialog") &&
               host_->Read("1047", "modal").value("visible").toBool();
    }, 60)) << host_->LastError();
    ASSERT_TRUE(host_->Command(ax::client::kCmdPrintPreview, &enabled)) << host_->LastError();
    ASSERT_TRUE(enabled);
    previewShows(false, "ide-host-defect-print-preview.png");
    if (HasFatalFailure()) return;
    ASSERT_TRUE(host_->Keys("Ctrl+P", std::string(), "modal")) << host_->LastError();
    ASSERT_TRUE(host_->WaitForModal("238", 60)) << host_->LastError() << host_->MessageText();
    ASSERT_TRUE(host_->Click("1301", "modal")) << host_->LastError();
    previewShows(false);
    if (HasFatalFailure()) return;
    // Its Print: the defect alone, into the PDF.
    ASSERT_TRUE(host_->Keys("Ctrl+P", std::string(), "modal")) << host_->LastError();
    ASSERT_TRUE(host_->WaitForModal("238", 60)) << host_->LastError() << host_->MessageText();
    ASSERT_TRUE(host_->Click("1", "modal")) << host_->LastError();
    ASSERT_TRUE(Printed(pdf, {summary, "Summary"})) << ax::testing::PdfText(pdf) << host_->MessageText();
    for (const std::string& other : summaries)
        if (other != summary) EXPECT_EQ(ax::testing::PdfText(pdf).find(other), std::string::npos) << other;

    // Both windows closed, the program ends as it should.
    ASSERT_TRUE(host_->CloseWindow("modal")) << host_->LastError();
    ASSERT_TRUE(host_->WaitFor([](const QJsonObject& s) {
        const QJsonObject modal = s.value("modal").toObject();
        return modal.value("class").toString() == QLatin1String("QMessageBox") ||
               modal.value("name").toString() == QLatin1String("AddInWindowDialog");
    }, 60)) << host_->LastError();
    if (!host_->MessageText().empty()) ASSERT_TRUE(host_->Answer("No")) << host_->LastError();
    ASSERT_TRUE(host_->WaitFor(listInFront, 60)) << host_->LastError() << host_->MessageText();
    ASSERT_TRUE(host_->CloseWindow("modal")) << host_->LastError();
    ASSERT_TRUE(host_->WaitForNoModal(60)) << host_->LastError();
    // The print jobs ran where Qt's timers work.
    EXPECT_EQ(host_->Log().find("QBasicTimer"), std::string::npos) << host_->Log();
    ExitCleanly();
}

// Every window of the add-in inside the IDE is laid out whole below its File
// menu: the lists, a defect and a task added, viewed and edited, and a print
// preview; no button or label of them is cut short (the foot of a fixed-size
// window among them). With AX_SCREENSHOT_DIR each is pictured there.
TEST_F(AmbrixIdeHostServersTest, EveryAddInWindowIsLaidOutWholeBelowItsMenu) {
    StoreSolutionLogin();
    StartHost("dotnet");
    ASSERT_TRUE(WaitForBar(true)) << host_->LastError();
    // The window on top (its title starting so) has nothing cut; pictured.
    const auto whole = [this](const std::string& title, const std::string& picture) {
        ASSERT_TRUE(host_->WaitFor(
            [&](const QJsonObject& s) {
                const QJsonObject modal = s.value("modal").toObject();
                return modal.value("name").toString() == QLatin1String("AddInWindowDialog") &&
                       modal.value("title").toString().startsWith(QString::fromStdString(title));
            },
            60))
            << title << ": " << host_->LastError() << host_->MessageText();
        // The window's layout is checked: a list's cells are not (the
        // Workbook's kind column shows its value as a picture alone).
        QJsonArray cut;
        for (const QJsonValue& text : host_->CutTexts("modal")) {
            const QString kind = text.toObject().value("class").toString();
            if (!kind.endsWith(QLatin1String("TableView")) && !kind.endsWith(QLatin1String("TreeView")) &&
                !kind.endsWith(QLatin1String("ListView")) && !kind.endsWith(QLatin1String("Widget")))
                cut.append(text);
        }
        EXPECT_TRUE(cut.isEmpty()) << title << ": " << QJsonDocument(cut).toJson().toStdString();
        if (Pictures() != nullptr)
            EXPECT_TRUE(host_->Grab(std::string(Pictures()) + "/ide-host-" + picture + ".png", "modal"))
                << host_->LastError();
    };
    // Closes the window on top (a record window may ask to keep its changes:
    // no); the one under it, when given, is on top again.
    const auto close = [this](const std::string& under) {
        ASSERT_TRUE(host_->CloseWindow("modal")) << host_->LastError();
        ASSERT_TRUE(host_->WaitFor(
            [&](const QJsonObject& s) {
                const QJsonObject modal = s.value("modal").toObject();
                if (modal.value("class").toString() == QLatin1String("QMessageBox")) return true;
                return under.empty()
                           ? modal.isEmpty()
                           : modal.value("title").toString().startsWith(QString::fromStdString(under));
            },
            60))
            << host_->LastError();
        if (!host_->MessageText().empty()) {
            ASSERT_TRUE(host_->Answer("No")) << host_->LastError();
            ASSERT_TRUE(host_->WaitFor(
                [&](const QJsonObject& s) {
                    const QJsonObject modal = s.value("modal").toObject();
                    return under.empty()
                               ? modal.isEmpty()
                               : modal.value("title").toString().startsWith(QString::fromStdString(under));
                },
                60))
                << host_->LastError();
        }
    };
    // From the list's right-click menu on its first row.
    const auto fromMenu = [this](const std::string& item) {
        ASSERT_TRUE(host_->Rows("1035", {0}, false, "modal")) << host_->LastError();
        ASSERT_TRUE(host_->ContextClick("1035", 0, "modal")) << host_->LastError();
        ASSERT_TRUE(host_->WaitFor([this](const QJsonObject&) { return !host_->Popup().isEmpty(); }, 60))
            << host_->LastError();
        ASSERT_TRUE(host_->ChoosePopupItem(item)) << item << ": " << host_->LastError();
    };
    const struct {
        int button;  // of the bar
        const char* title;
        const char* picture;
        std::vector<std::pair<std::string, std::string>> records;  // menu item, window title
    } windows[] = {
        {3, "Defects", "defect-list", {{"View Item", "View Defect"}, {"Edit Item...", "Edit Defect"}}},
        {4, "Add Defect", "add-defect", {}},
        {5, "Workbook", "task-list", {{"View Task...", "View To Do"}, {"Edit Task...", "Edit To Do"}}},
        {6, "Add To Do", "add-task", {}},
    };
    for (const auto& w : windows) {
        SCOPED_TRACE(w.title);
        ASSERT_TRUE(host_->Toolbar(w.button)) << host_->LastError();
        whole(w.title, w.picture);
        if (HasFatalFailure()) return;
        for (const auto& [item, title] : w.records) {
            fromMenu(item);
            if (HasFatalFailure()) return;
            std::string picture = title;
            std::replace(picture.begin(), picture.end(), ' ', '-');
            std::transform(picture.begin(), picture.end(), picture.begin(), ::tolower);
            whole(title, picture);
            if (HasFatalFailure()) return;
            close(w.title);
            if (HasFatalFailure()) return;
        }
        if (std::string(w.title) == "Workbook") {
            bool enabled = false;
            ASSERT_TRUE(host_->Command(ax::client::kCmdPrintPreview, &enabled)) << host_->LastError();
            ASSERT_TRUE(enabled);
            whole("Print Preview", "workbook-print-preview");
            if (HasFatalFailure()) return;
            close(w.title);
            if (HasFatalFailure()) return;
        }
        close(std::string());
        if (HasFatalFailure()) return;
    }
    ExitCleanly();
}

// On a real X display a click on the floating bar leaves the IDE the active
// window: the record window the bar's Add Task opens lies over the IDE and
// whole on the screen, not at the bar, whichever edge the bar was dragged to.
TEST_F(AmbrixIdeHostServersTest, AWindowTheBarOpensLiesOverTheIdeOnTheScreen) {
    ax::testing::VirtualDisplay display;
    std::string why;
    ASSERT_TRUE(display.Start(&why)) << why;
    StoreSolutionLogin();
    StartHost("dotnet", display.Name());
    ASSERT_TRUE(WaitForBar(true)) << host_->LastError();
    // The bar dragged to the foot of the screen, its right end at the screen's.
    const QJsonArray bar = host_->Read("Ambrix Pro").value("geometry").toArray();
    ASSERT_EQ(bar.size(), 4);
    const int barLeft = 1280 - bar.at(2).toInt() - 4, barTop = 1024 - bar.at(3).toInt() - 4;
    ASSERT_TRUE(host_->Resize("Ambrix Pro", barLeft, barTop, bar.at(2).toInt(), bar.at(3).toInt()))
        << host_->LastError();
    ASSERT_TRUE(host_->WaitFor([&](const QJsonObject&) {
        return host_->Read("Ambrix Pro").value("geometry").toArray().at(1).toInt() == barTop;
    }, 60)) << host_->LastError();
    const QJsonArray button = host_->Read("Add Task").value("geometry").toArray();
    ASSERT_EQ(button.size(), 4) << "the bar's button named by its caption";
    ASSERT_TRUE(display.Click(button.at(0).toInt() + button.at(2).toInt() / 2,
                              button.at(1).toInt() + button.at(3).toInt() / 2));
    ASSERT_TRUE(host_->WaitForModal("AddInWindowDialog", 60)) << host_->LastError() << host_->MessageText();
    // Over the IDE's window (the whole of it within the IDE's), not at the bar
    // against the foot of the screen.
    const std::vector<int> task = Rect(host_->State().value("modal").toObject());
    const std::vector<int> ide = Rect(host_->State().value("main").toObject());
    ASSERT_EQ(task.size(), 4u);
    ASSERT_EQ(ide.size(), 4u);
    EXPECT_TRUE(task[0] >= ide[0] && task[1] >= ide[1] && task[0] + task[2] <= ide[0] + ide[2] &&
                task[1] + task[3] <= ide[1] + ide[3])
        << ::testing::PrintToString(task) << " over " << ::testing::PrintToString(ide);
    ASSERT_TRUE(host_->CloseWindow("modal")) << host_->LastError();
    ASSERT_TRUE(host_->WaitForNoModal(60)) << host_->LastError() << host_->MessageText();
    ExitCleanly();
}

// The whole path through the shipped program: the solution's stored login
// logs on, the bar's Defect List opens the defect list in a dialog the IDE
// owns, a defect opened from the list takes an event through its window's
// event tool bar and is saved, and a second client finds the event stored.
TEST_F(AmbrixIdeHostServersTest, AnEventEnteredInADefectOpenedFromTheBarsDefectListIsStored) {
    StoreSolutionLogin();
    StartHost("dotnet");

    // Logged on when the solution opened: Connect asks to close the database.
    ASSERT_TRUE(host_->Toolbar(1)) << host_->LastError() << host_->Log();
    EXPECT_EQ(host_->WaitForMessage(60),
              "This command will close the database that you currently have open.\nDo you want to continue?");
    ASSERT_TRUE(host_->Answer("No")) << host_->LastError();
    ASSERT_TRUE(host_->WaitForNoModal(60)) << host_->LastError();

    // For the picture, the floating bar goes to the top left of the IDE
    // (under the solution's first file), as a user drags it there.
    int barBottom = 0;
    if (Pictures() != nullptr) {
        const QJsonArray bar = host_->Read("Ambrix Pro").value("geometry").toArray();
        ASSERT_EQ(bar.size(), 4);
        ASSERT_TRUE(host_->Resize("Ambrix Pro", 12, 72, bar.at(2).toInt(), bar.at(3).toInt())) << host_->LastError();
        ASSERT_TRUE(host_->WaitFor([this](const QJsonObject&) {
            return host_->Read("Ambrix Pro").value("geometry").toArray().at(1).toInt() == 72;
        }, 60)) << host_->LastError();
        barBottom = 72 + bar.at(3).toInt();
    }
    // Defect List, the bar's third button: the list of the project's defects.
    bool enabled = false;
    ASSERT_TRUE(host_->Toolbar(3, &enabled)) << host_->LastError();
    ASSERT_TRUE(enabled);
    ASSERT_TRUE(host_->WaitForModal("AddInWindowDialog", 60)) << host_->LastError();
    ASSERT_TRUE(host_->WaitFor([this](const QJsonObject&) {
        return host_->Read("1035", "modal").value("rows").toArray().size() == 3;
    }, 60)) << host_->LastError();
    if (Pictures() != nullptr) {
        // The list under the bar, moved there as a user moves it (it opens
        // at the screen's corner, over the IDE's menus).
        const int listTop = barBottom + 8;
        ASSERT_TRUE(host_->Resize("modal", 12, listTop, 620, 430)) << host_->LastError();
        ASSERT_TRUE(host_->WaitFor([&](const QJsonObject&) {
            const QJsonArray list = host_->Read("1035", "modal").value("geometry").toArray();
            return list.size() == 4 && list.at(1).toInt() > listTop;
        }, 60)) << host_->LastError();
        std::string out;
        EXPECT_EQ(ax::testing::RunProgram({"/usr/bin/import", "-window", "root", "-crop", "1200x760+0+0", "+repage",
                                            std::string(Pictures()) + "/ide-host.png"},
                                           &out),
                  0)
            << out;
    }

    // The first defect, opened as a double click opens it, in a dialog of its own.
    ASSERT_TRUE(host_->Rows("1035", {0}, true, "modal")) << host_->LastError();
    const std::string eventBar = std::to_string(ax::addins::kCtlAddInEventBar);
    ASSERT_TRUE(host_->WaitFor([&](const QJsonObject&) {
        return host_->Read(eventBar, "modal").value("visible").toBool();
    }, 60)) << host_->LastError();
    const QJsonObject bar = host_->Read(eventBar, "modal");
    const qsizetype comment = bar.value("items").toArray().toVariantList().indexOf(QStringLiteral("Comment"));
    ASSERT_GE(comment, 0) << QJsonDocument(bar).toJson().toStdString();
    ASSERT_TRUE(host_->Toolbar(bar.value("commands").toArray().at(comment).toInt(), &enabled, "modal"))
        << host_->LastError();
    ASSERT_TRUE(enabled) << "a comment may be entered on any defect";
    ASSERT_TRUE(host_->WaitForModal("448", 60)) << host_->LastError();
    ASSERT_TRUE(host_->Type("1018", "Seen from the IDE", "modal")) << host_->LastError();
    ASSERT_TRUE(host_->Click("1", "modal")) << host_->LastError();
    ASSERT_TRUE(host_->WaitFor([&](const QJsonObject&) {
        return host_->Read(eventBar, "modal").value("visible").toBool();
    }, 60)) << host_->LastError();

    // The project asks who found a defect before it saves one.
    const QJsonArray finders = host_->Read("1067", "modal").value("items").toArray();
    ASSERT_GT(finders.size(), 1);
    ASSERT_TRUE(host_->Select("1067", finders.at(1).toString().toStdString(), "modal")) << host_->LastError();
    // Saved: the defect's dialog closes and the list is on top again.
    ASSERT_TRUE(host_->Click(std::to_string(ax::client::kCtlOkAdd), "modal")) << host_->LastError();
    ASSERT_TRUE(host_->WaitFor([&](const QJsonObject&) {
        return ModalName() == "AddInWindowDialog" && host_->Read("1035", "modal").value("visible").toBool();
    }, 60)) << host_->LastError() << host_->MessageText();
    ASSERT_TRUE(host_->CloseWindow("modal")) << host_->LastError();
    ASSERT_TRUE(host_->WaitForNoModal(60)) << host_->LastError();
    ExitCleanly();

    const std::vector<std::string> notes = StoredEventNotes();
    EXPECT_NE(std::find(notes.begin(), notes.end(), "Seen from the IDE"), notes.end())
        << ::testing::PrintToString(notes);
}

}  // namespace



// The IDE's Exit while a request of the add-in waits for a silent server
// (the IDE takes its input then): the program ends with 0, with nothing
// leaked or broken, while the server is still silent.
TEST_F(AmbrixIdeHostServersTest, TheIdesExitWhileARequestWaitsEndsTheProgramCleanly) {
    ax::testing::CountingProxy relay(static_cast<uint16_t>(servers_->ServerPort()));
    ASSERT_NO_FATAL_FAILURE(ReachLocalThrough(relay));
    StartLoggedOn("devstudio");
    if (HasFatalFailure()) return;
    relay.HoldRepliesNow();
    ASSERT_TRUE(host_->Toolbar(3)) << host_->LastError();
    ASSERT_TRUE(relay.AwaitHeldRequest(std::chrono::seconds(60)));
    ExitCleanly();
    relay.ReleaseReplies();
}
