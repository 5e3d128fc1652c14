// The fixture of widget tests that need the client's MDI frame without the
// application: a temporary folder holding the registry and temporary files,
// the recording services and host (client_test_fixture.h), and a main window
// of a fixed size with an MDI area and an "&Edit" menu, registered as the
// frame the framework's windows live in. Verbs settle the event loop
// (deferred deletions included). One thread at a time.
#pragma once

#include <memory>
#include <string>

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>

#include "client/shell/document/client_test_fixture.h"
#include "client/shell/document/db_doc.h"
#include "client/shell/document/logon.h"
#include "foundation/values/ax_dropdown.h"
#include "client/shell/framework/command_ids.h"
#include "client/shell/framework/commands.h"
#include "client/shell/framework/frame_access.h"
#include "client/shell/framework/t_window.h"

namespace ax::testing {

class MdiFrameTest : public ClientTest {
protected:
    // Logs the connection on as login to the database "Sample" of the server
    // on 127.0.0.1 at port, through the client's own log-on (the host's
    // preferences); the document, or null when the server lists no
    // databases (a failed expectation with the texts shown) or refuses the
    // log-on.
    std::unique_ptr<CDBDoc> LogOnThrough(CAXBackendServer& connection, int port, const std::string& login,
                                         const std::string& password) {
        std::unique_ptr<CAXDropdownData> databases =
            ax::client::ConnectAndListDatabases(connection, "127.0.0.1", port);
        EXPECT_NE(databases, nullptr) << ::testing::PrintToString(services_->Texts());
        if (databases == nullptr) return nullptr;
        return ax::client::LogonToDatabase(connection, &host_->prefs, *databases, login.c_str(), password.c_str(),
                                           "Sample")
            .document;
    }

    void SetUp() override {
        ClientTest::SetUp();
        frame_ = std::make_unique<QMainWindow>();
        area_ = new QMdiArea(frame_.get());
        frame_->setCentralWidget(area_);
        edit_ = frame_->menuBar()->addMenu(QStringLiteral("&Edit"));
        ax::client::AddCommand(edit_, ax::client::kCmdSelectAll, QStringLiteral("Select &All"));
        edit_->addSeparator();
        ax::client::AddCommand(edit_, 59999, QStringLiteral("Last item"));
        frame_->resize(1000, 800);
        frame_->show();
        ax::client::SetMainFrame(frame_.get(), area_);
        TWindow::ResetCascadeCounter();
        Settle();
    }
    void TearDown() override {
        ax::client::SetMainFrame(nullptr, nullptr);
        frame_.reset();
        Settle();
        ClientTest::TearDown();
    }

    // Runs every pending event and deferred deletion.
    static void Settle() {
        for (int i = 0; i < 3; ++i) {
            QApplication::processEvents();
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    // The command ids of the Edit menu, 0 for a separator.
    std::vector<int> EditMenu() const {
        std::vector<int> ids;
        for (QAction* action : edit_->actions()) ids.push_back(action->isSeparator() ? 0 : ax::client::CommandOf(action));
        return ids;
    }
    // The MDI children that are not closing, bottom first.
    std::vector<QMdiSubWindow*> Children() const {
        std::vector<QMdiSubWindow*> out;
        for (QMdiSubWindow* w : area_->subWindowList(QMdiArea::StackingOrder)) {
            auto* t = dynamic_cast<TWindow*>(w);
            if (t == nullptr || !t->IsClosing()) out.push_back(w);
        }
        return out;
    }

    std::unique_ptr<QMainWindow> frame_;
    QMdiArea* area_ = nullptr;
    QMenu* edit_ = nullptr;
};

}  // namespace ax::testing
