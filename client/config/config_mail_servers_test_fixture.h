// The fixture of the mail-template and rule dialogs' tests: one pair of real
// servers for the suite (testing/suite_servers.h) whose project keeps its
// mail queued, with defects, the administrator and a second directory user
// (kConfigClerk) who is a project user too. Each test has the offscreen MDI
// frame with the configuration windows installed, the administrator logged
// on through the client's own log-on, and dialogs answered in the order it
// expects them. The pair sits in the base, so suites built on it run one
// after another, as gtest runs them. One thread at a time.
#pragma once

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "client/config/config_windows.h"
#include "client/shell/document/db_doc.h"
#include "client/shell/framework/window_installation.h"
#include "foundation/protocol/ax_backend_server.h"
#include "messages/ax_all_messages.h"
#include "testing/qt/dialog_script.h"
#include "testing/qt/document_frame_fixture.h"
#include "testing/suite_servers.h"
#include "testing/two_servers.h"

namespace ax::testing {

// The second directory user, a project user of the administrator's rights.
constexpr const char* kConfigClerk = "clerk";

class ConfigMailServersTest : public DocumentFrameBase, public ExpectedDialogs {
protected:
    // Starts the suite's pair: a project of that many defects and the clerk,
    // then fill (when given) on the project's folder before the server opens it.
    static void StartSuiteServers(const char* prefix, int defects,
                                  std::function<bool(const std::string& folder, std::string* why)> fill = nullptr) {
        RegisterAllMessages();
        TwoServersSetup setup;
        setup.otherUsers = {kConfigClerk};
        setup.queueMail = true;
        setup.fillProject = [defects, fill](const std::string& folder) {
            std::string why;
            const bool ok = AddDefects(folder, defects, &why) && AddProjectUsers(folder, {kConfigClerk}, 0, &why) &&
                            (!fill || fill(folder, &why));
            EXPECT_TRUE(ok) << why;
            return ok;
        };
        servers_.Start(prefix, setup);
    }
    static void TearDownTestSuite() { servers_.Stop(); }

    void SetUp() override {
        ASSERT_NE(servers_.get(), nullptr) << "both servers run";
        SetUpFrame();
        InstallWindows();
        StartExpectedDialogs();
        document_ = LogOnThrough(connection_, servers_->ServerPort(), servers_->Login(), servers_->Password());
        ASSERT_NE(document_, nullptr);
        host_->openDocument = document_.get();
        Settle();
    }
    void TearDown() override {
        // A test stopped before SetUp left nothing to take down.
        if (services_ == nullptr) return;
        StopExpectedDialogs();
        CloseDocument();
        windows_.Clear();
        MdiFrameTest::TearDown();
    }
    // The windows the tests open: the configuration windows, and more in a suite of its own.
    virtual void InstallWindows() { ax::client::InstallConfigWindows(windows_); }

    static inline SuiteServers servers_;
    CAXBackendServer connection_;
    ax::client::WindowInstallation windows_;
};

}  // namespace ax::testing
