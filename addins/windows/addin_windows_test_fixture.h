// The add-in windows' tests on the add-in core's server fixture, whose pair
// of real programs on 127.0.0.1 starts here, once for the suite, with a
// project of three defects whose groups hold every right (each test logs on
// with a session of its own), with the add-in's windows installed and a
// host that names the open document. The windows run
// modally: a test acts on them from the running hooks, which it sets before
// it opens a window.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <QApplication>
#include <QCoreApplication>

#include <gtest/gtest.h>

#include "addins/core/addin_document.h"
#include "addins/core/addin_servers_test_fixture.h"
#include "addins/windows/addin_window_dialog.h"
#include "addins/windows/addin_windows.h"
#include "client/records/defects/defect_servers_test_fixture.h"
#include "client/shell/document/db_doc.h"
#include "client/shell/document/logon.h"
#include "foundation/protocol/ax_backend_server.h"
#include "foundation/values/ax_dropdown.h"
#include "messages/ax_all_messages.h"
#include "messages/ax_session_messages.h"
#include "model/defect_workflow.h"
#include "model/record_kinds.h"
#include "model/workflow.h"
#include "testing/env.h"
#include "testing/qt/dialog_script.h"
#include "testing/qt/recording_services.h"
#include "testing/temp_folder.h"
#include "testing/two_servers.h"

namespace ax::addins {

// The defect windows' project maker, reached through its fixture.
struct AddInWindowsProject : ax::testing::DefectServersTest {
    using ax::testing::DefectServersTest::LaunchServers;
};

class AddInWindowsTest : public AddInServersTest, public ax::testing::ExpectedDialogs {
protected:
    static void SetUpTestSuite() {
        RegisterAllMessages();
        servers_.Start("ax_addin_windows",
                       [](const std::string& folder) { return AddInWindowsProject::LaunchServers(folder, 3); });
    }
    void SetUp() override {
        AddInServersTest::SetUp();
        if (HasFatalFailure()) return;
        hostBefore_ = ax::client::SetClientHost(&windowsHost_);
        windows_ = std::make_unique<CAddInWindowsInstallation>();
        StartExpectedDialogs();
        LogOn();
    }
    void TearDown() override {
        StopExpectedDialogs();
        CAddInListWindow::SetOnRunning(nullptr);
        CAddInRecordWindow::SetOnRunning(nullptr);
        if (document_ != nullptr) document_->CloseDocument();
        document_.reset();
        Settle();
        windows_.reset();
        if (hostBefore_ != nullptr) ax::client::SetClientHost(hostBefore_);
        EXPECT_TRUE(script_.empty()) << "a dialog the test expected did not show";
        AddInServersTest::TearDown();
    }

    CAXAddInWindowManager* Manager() const {
        return dynamic_cast<CAXAddInWindowManager*>(document_->GetWindowManager());
    }
    // Opens the kind's list window; hook runs once it is on screen and
    // must end it. True when a window ran.
    bool RunList(int32_t kind, std::function<void(CAddInListWindow&)> hook) {
        CAddInListWindow::SetOnRunning(EndingOnFailure(std::move(hook)));
        return Manager()->OpenListWindow(kind) == 1;
    }
    // The same for a record window (mode, record: as the client asks).
    bool RunRecord(int32_t kind, int32_t mode, CItemToTrack* record, std::function<void(CAddInRecordWindow&)> hook) {
        OnRecord(std::move(hook));
        return Manager()->OpenRecordWindow(kind, mode, nullptr, 0, false, record, 0) == 1;
    }
    // What runs when the next record window is on screen (a list window opens it).
    static void OnRecord(std::function<void(CAddInRecordWindow&)> hook) {
        CAddInRecordWindow::SetOnRunning(EndingOnFailure(std::move(hook)));
    }
    // A hook whose failure leaves its window open ends the window's run, so
    // that a failing test fails instead of waiting for a user.
    template <class Window>
    static std::function<void(Window&)> EndingOnFailure(std::function<void(Window&)> hook) {
        if (!hook) return hook;
        return [hook](Window& window) {
            hook(window);
            if (::testing::Test::HasFailure() && window.Dialog() != nullptr && window.Dialog()->IsOpen())
                window.Dialog()->done(QDialog::Rejected);
        };
    }

    // The order number of the workflow event of that name; 0 when none.
    int32_t EventOrder(const char* name) const {
        const CEventDefinitionList* events = document_->GetDefectWorkflow()->GetEvents();
        for (int32_t i = 1; i <= events->GetCount(); ++i)
            if (events->GetEvent(i)->m_Name.CompareText(name, false) == 0) return events->GetEvent(i)->m_order;
        return 0;
    }
    static void Settle() {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
    }

    // The add-in's host, which also names the open document.
    class WindowsHost : public CAddInClientHost {
    public:
        explicit WindowsHost(AddInWindowsTest* test) : CAddInClientHost(test), test_(test) {}
        CNVDoc* GetOpenDocument() override { return test_->document_.get(); }

    private:
        AddInWindowsTest* test_;
    };
    WindowsHost windowsHost_{this};
    ax::client::CClientHost* hostBefore_ = nullptr;
    std::unique_ptr<CAddInWindowsInstallation> windows_;
};

}  // namespace ax::addins
