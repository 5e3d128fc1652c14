// The client end to end against both real server programs on 127.0.0.1
// (testing/two_servers.h), on Qt's offscreen platform: the first start adds
// the local server, a wrong password shows the server's text, the log-on
// opens the defect list of the empty project, a user record opens in each
// of the four modes, the next start restores the frame's position, the list
// windows and their placement, and a second copy of the program hands over
// to the first and ends. Dialogs are answered through the services' dialog
// hook in the order the test expects them; message boxes are the recording
// services'.
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMdiArea>
#include <QProcess>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include "client/shell/app/ambrix_app.h"
#include "client/shell/app/main_frame.h"
#include "client/shell/document/client_test_fixture.h"
#include "client/shell/document/db_doc.h"
#include "client/shell/framework/command_ids.h"
#include "client/shell/framework/frame_access.h"
#include "client/shell/framework/item_dlg.h"
#include "client/shell/framework/list_window.h"
#include "client/shell/framework/record_list_view.h"
#include "client/shell/framework/widget_services.h"
#include "client/shell/framework/window_manager.h"
#include "foundation/values/ax_array.h"
#include "messages/ax_all_messages.h"
#include "model/record_kinds.h"
#include "model/record_list.h"
#include "model/user.h"
#include "testing/qt/dialog_script.h"
#include "testing/two_servers.h"

namespace {

using namespace ax::client;
using ax::testing::TwoServers;

class AmbrixClientTest : public ax::testing::ClientTest, public ax::testing::ExpectedDialogs {
protected:
    void SetUp() override {
        ClientTest::SetUp();
        RegisterAllMessages();
        servers_ = std::make_unique<TwoServers>(
            PathOf("servers"), ax::testing::ServerPrograms{AX_SERVER_BINARY, AX_DIRSERVER_BINARY, AX_DIRECTORY_DTD});
        std::string why;
        ASSERT_TRUE(servers_->Start(ax::testing::TwoServersSetup{}, &why)) << why;
        StartExpectedDialogs();
    }
    void TearDown() override {
        app_.reset();
        Settle();
        StopExpectedDialogs();
        if (servers_) {
            EXPECT_TRUE(servers_->Stop());
        }
        ClientTest::TearDown();
    }

    static void Settle() {
        for (int i = 0; i < 3; ++i) {
            QApplication::processEvents();
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    static void Type(QDialog* dialog, int id, const std::string& text) {
        auto* edit = FindControl<QLineEdit>(dialog, id);
        ASSERT_NE(edit, nullptr) << id;
        edit->setText(QString::fromStdString(text));
    }
    static void Press(QDialog* dialog, int id) {
        auto* button = FindControl<QPushButton>(dialog, id);
        ASSERT_NE(button, nullptr) << id;
        button->click();
    }
    // The add dialog's next answer: the test's server as "Local" on 127.0.0.1.
    void AddTheServer() {
        Expect("293", [port = servers_->ServerPort()](QDialog* d) {
            Type(d, 1460, "Local");
            Type(d, 1461, "127.0.0.1");
            Type(d, 1462, std::to_string(port));
            Press(d, 1);
        });
    }
    void LogOnWith(const std::string& password) {
        Expect("132", [this, password](QDialog* d) {
            Type(d, 1008, servers_->Login());
            Type(d, 1009, password);
            Press(d, 1);
        });
    }
    void StartApp() {
        CAmbrixApp::Options options;
        options.splashMilliseconds = 0;
        options.installWidgetServices = false;
        app_ = std::make_unique<CAmbrixApp>(options);
        ASSERT_TRUE(app_->InitInstance());
        Settle();
    }
    void CloseApp() {
        app_->GetMainFrame()->close();
        Settle();
        app_.reset();
        Settle();
    }
    CAXWindowManager* Manager() const {
        return dynamic_cast<CAXWindowManager*>(app_->GetDocument()->GetWindowManager());
    }
    // A record window of the user in a mode; the window the manager registered last.
    CItemDlgBase* OpenUserWindow(int32_t mode) {
        CDBDoc* document = app_->GetDocument();
        const int32_t id = document->GetCurrentUserId();
        if (mode == 0) {
            document->CreateNew(kRecordKindUser, 0);
        } else {
            auto* ids = new CAdvDynamicArray();
            ids->AppendValue(id);
            if (mode == 1) {
                // The server does not answer the edit fetch of a record yet:
                // the window opens over the cached copy.
                Manager()->OpenRecordWindow(kRecordKindUser, mode, ids, 1, true,
                                            document->FindCachedRecord(kRecordKindUser, id), 0);
            } else {
                Manager()->OpenRecordWindow(kRecordKindUser, mode, ids, 1, true,
                                            mode == 2 ? document->FindCachedRecord(kRecordKindUser, id) : nullptr, 0);
            }
        }
        Settle();
        return Manager()->GetRegisteredWindows().empty()
                   ? nullptr
                   : dynamic_cast<CItemDlgBase*>(Manager()->GetRegisteredWindows().back());
    }
    static std::string Caption(CItemDlgBase* window, int id) {
        auto* button = FindControl<QPushButton>(window, id);
        if (button == nullptr || !button->isVisibleTo(window)) return "<hidden>";
        return button->text().toStdString();
    }

    std::unique_ptr<TwoServers> servers_;
    std::unique_ptr<CAmbrixApp> app_;
};

TEST_F(AmbrixClientTest, FirstStartAddsTheServerLogsOnAndOpensTheDefectListAndUserWindows) {
    // An empty server list: the add dialog comes first.
    AddTheServer();
    Expect("283", [](QDialog* d) {
        EXPECT_TRUE(FindControl<QCheckBox>(d, 1019)->isChecked()) << "the new entry is ticked to always connect";
        Press(d, 1);
    });
    LogOnWith("not the password");
    LogOnWith(servers_->Password());
    StartApp();
    EXPECT_TRUE(script_.empty());
    ASSERT_NE(app_->GetDocument(), nullptr) << ::testing::PrintToString(services_->Texts());
    EXPECT_EQ(services_->Texts(),
              (std::vector<std::string>{"The username or password you entered is not valid. Enter a valid username "
                                        "and password."}))
        << "a wrong password shows the server's text";
    EXPECT_EQ(app_->GetMainFrame()->windowTitle().toStdString(), "Ambrix Pro - Sample");

    // The empty project's defect list, opened because no list window was open before.
    CRecordToTrackBaseWindow* defects = Manager()->GetListWindow(kRecordKindDefect);
    ASSERT_NE(defects, nullptr);
    EXPECT_EQ(defects->GetListView()->GetItemCount(), 0);
    EXPECT_EQ(defects->GetTitle(), "Defects - (0 items, 0 selected)");
    EXPECT_TRUE(defects->isVisible());

    // The user list through the frame's command.
    ASSERT_TRUE(ax::client::RouteCommand(kCmdUserList));
    Settle();
    CRecordToTrackBaseWindow* users = Manager()->GetListWindow(kRecordKindUser);
    ASSERT_NE(users, nullptr);
    EXPECT_EQ(users->GetListView()->GetItemCount(), 1);
    EXPECT_EQ(users->GetTitle(), "Users - (1 item, 0 selected)");

    // The user record in the cache, as a list fetch brings it.
    CDBDoc* document = app_->GetDocument();
    CAdvDynamicArray ids;
    ids.AppendValue(document->GetCurrentUserId());
    std::unique_ptr<CItemToTrackList> records(document->GetItemToTrackList(kRecordKindUser, ids));
    ASSERT_TRUE(records != nullptr && records->GetCount() == 1);
    document->CacheRecord(kRecordKindUser, records->GetItem(1)->Clone());

    const struct {
        int32_t mode;
        const char* title;
        const char* cancel;
        const char* ok;
        bool readOnly;
    } modes[] = {
        {0, "Add User", "Close", "Add", false},
        {1, "Edit User", "Cancel", "OK", false},
        {2, "View User", "OK", "<hidden>", true},
        {3, "Add User", "Cancel", "Add", false},
    };
    for (const auto& m : modes) {
        CItemDlgBase* window = OpenUserWindow(m.mode);
        ASSERT_NE(window, nullptr) << m.mode;
        EXPECT_EQ(window->GetTitle(), m.title);
        EXPECT_EQ(Caption(window, kCtlCancelClose), m.cancel) << m.mode;
        EXPECT_EQ(Caption(window, kCtlOkAdd), m.ok) << m.mode;
        EXPECT_EQ(Caption(window, kCtlLockedBy), "<hidden>") << m.mode;
        EXPECT_EQ(Caption(window, kCtlNext), "<hidden>") << "one record: no Next";
        auto* first = FindControl<QLineEdit>(window, 1002);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->isReadOnly(), m.readOnly) << m.mode;
        if (m.mode == 1 || m.mode == 2) {
            EXPECT_EQ(first->text().toStdString(), "jdoe");
        }
        EXPECT_EQ(window->GetItemView()->GetMode(), m.mode);
    }
    EXPECT_EQ(Manager()->CountRecordWindows(kRecordKindUser), 4);
}

TEST_F(AmbrixClientTest, TheNextStartRestoresTheFrameTheListWindowsAndTheirPlacement) {
    AddTheServer();
    Expect("283", [](QDialog* d) { Press(d, 1); });
    LogOnWith(servers_->Password());
    StartApp();
    ASSERT_NE(app_->GetDocument(), nullptr) << ::testing::PrintToString(services_->Texts());
    CMainFrame* frame = app_->GetMainFrame();
    frame->showNormal();
    frame->setGeometry(40, 50, 1000, 760);
    ax::client::RouteCommand(kCmdUserList);
    Settle();
    CRecordToTrackBaseWindow* users = Manager()->GetListWindow(kRecordKindUser);
    ASSERT_NE(users, nullptr);
    users->setGeometry(60, 70, 700, 450);
    Settle();
    CloseApp();

    // "Always connect" was ticked with the new entry: no server dialog now.
    LogOnWith(servers_->Password());
    StartApp();
    EXPECT_TRUE(script_.empty());
    ASSERT_NE(app_->GetDocument(), nullptr) << ::testing::PrintToString(services_->Texts());
    EXPECT_EQ(app_->GetMainFrame()->geometry(), QRect(40, 50, 1000, 760));
    ASSERT_NE(Manager()->GetListWindow(kRecordKindDefect), nullptr);
    users = Manager()->GetListWindow(kRecordKindUser);
    ASSERT_NE(users, nullptr);
    EXPECT_EQ(users->geometry(), QRect(60, 70, 700, 450));
    EXPECT_EQ(Manager()->ListWindowCodesBottomFirst(), (std::vector<int32_t>{kWindowCodeDefects, kWindowCodeUsers}));
}

TEST_F(AmbrixClientTest, ASecondCopyOfTheProgramRaisesTheFirstAndEnds) {
    // The first instance starts without a server (the dialog is cancelled).
    Expect("293", [](QDialog* d) { d->reject(); });
    Expect("283", [](QDialog* d) { d->reject(); });
    StartApp();
    ASSERT_EQ(app_->GetDocument(), nullptr);
    QProcess second;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    second.setProcessEnvironment(environment);
    second.start(QStringLiteral(AX_CLIENT_BINARY), {});
    ASSERT_TRUE(second.waitForStarted());
    // This process answers the second one's request while it waits; the
    // deadline only keeps a broken hand-over from hanging the test.
    QElapsedTimer deadline;
    deadline.start();
    while (second.state() != QProcess::NotRunning && deadline.elapsed() < 120000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    if (second.state() != QProcess::NotRunning) {
        second.kill();
        second.waitForFinished();
        FAIL() << "the second copy did not end";
    }
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
    EXPECT_EQ(app_->GetActivationCount(), 1);
}

}  // namespace
