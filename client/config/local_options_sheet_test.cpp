// The "Local Options" sheet through its Tools menu command, offscreen over
// the host's preferences in a registry stand-in of the test's own: what it
// changes is stored in the registry at OK and read back; automatic log-on is
// offered only while the client connects to the last server; Cancel after a
// change asks, and only Yes keeps the change.
#include "client/config/local_options_sheet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>

#include "client/config/config_windows.h"
#include "client/shell/document/client_test_fixture.h"
#include "client/shell/document/general_prefs.h"
#include "client/shell/framework/command_ids.h"
#include "client/shell/framework/commands.h"
#include "client/shell/framework/window_installation.h"
#include "testing/qt/dialog_script.h"
#include "testing/qt/user_input.h"

namespace ax::testing {
namespace {

using ax::client::CMachineOptionsSheet;
using ax::client::FindControl;

class LocalOptionsSheetTest : public ClientTest, public ExpectedDialogs {
protected:
    void SetUp() override {
        ClientTest::SetUp();
        ax::client::InstallConfigWindows(windows_);
        StartExpectedDialogs();
    }
    void TearDown() override {
        StopExpectedDialogs();
        ClientTest::TearDown();
    }
    // The Tools menu's command, with no database open.
    void RunLocalOptionsCommand() {
        const ax::client::GlobalCommandAction* action = ax::client::FindGlobalCommandAction(ax::client::kCmdLocalOptions);
        ASSERT_NE(action, nullptr);
        (*action)(nullptr);
        QApplication::processEvents();
        EXPECT_TRUE(script_.empty());
    }
    static void Click(QDialog* sheet, int id) {
        auto* button = FindControl<QAbstractButton>(sheet, id);
        ASSERT_NE(button, nullptr) << id;
        ClickOnScreen(button);
    }
    // The options as the registry holds them now.
    static std::vector<uint32_t> StoredOptions() {
        CGeneralPrefs stored;
        EXPECT_TRUE(stored.Load());
        return {stored.options.ConnectLastServer, stored.options.AutoLogin, stored.options.MultipleInstances};
    }

    ax::client::WindowInstallation windows_;
};

TEST_F(LocalOptionsSheetTest, TheChosenOptionsAreStoredWithThePreferencesAndReadBack) {
    CLocalOptions& options = host_->prefs.options;
    ASSERT_EQ(options.ConnectLastServer, 0u);
    Expect("1011", [](QDialog* d) {
        auto* autoLogin = FindControl<QCheckBox>(d, CMachineOptionsSheet::kAutoLogin);
        EXPECT_TRUE(FindControl<QRadioButton>(d, CMachineOptionsSheet::kShowConnectionDialog)->isChecked());
        EXPECT_FALSE(autoLogin->isEnabled()) << "no automatic log-on while the connection dialog shows";
        Click(d, CMachineOptionsSheet::kConnectLastServer);
        EXPECT_TRUE(autoLogin->isEnabled());
        Click(d, CMachineOptionsSheet::kAutoLogin);
        Click(d, CMachineOptionsSheet::kMultipleInstances);
        Click(d, 1);
    });
    RunLocalOptionsCommand();
    EXPECT_EQ((std::vector<uint32_t>{options.ConnectLastServer, options.AutoLogin, options.MultipleInstances}),
              (std::vector<uint32_t>{1, 1, 1}));
    // OK stored them: a client that ends without saving its preferences
    // (killed, or crashed) finds them at its next start.
    EXPECT_EQ(StoredOptions(), (std::vector<uint32_t>{1, 1, 1}));

    // Opened again, the sheet shows them; going back to the connection
    // dialog greys the automatic log-on.
    Expect("1011", [](QDialog* d) {
        auto* autoLogin = FindControl<QCheckBox>(d, CMachineOptionsSheet::kAutoLogin);
        EXPECT_TRUE(FindControl<QRadioButton>(d, CMachineOptionsSheet::kConnectLastServer)->isChecked());
        EXPECT_TRUE(autoLogin->isEnabled() && autoLogin->isChecked());
        Click(d, CMachineOptionsSheet::kShowConnectionDialog);
        EXPECT_FALSE(autoLogin->isEnabled());
        Click(d, 1);
    });
    RunLocalOptionsCommand();
    EXPECT_EQ(options.ConnectLastServer, 0u);
    EXPECT_EQ(StoredOptions(), (std::vector<uint32_t>{0, 1, 1}));
    EXPECT_TRUE(services_->Texts().empty());
}

TEST_F(LocalOptionsSheetTest, CancelAfterAChangeAsksAndOnlyYesKeepsIt) {
    struct Case {
        int answer;
        uint32_t kept;
    };
    // Cancel in the question leaves the sheet open; OK then keeps the change.
    for (const Case& c : {Case{ax::client::kIdYes, 1}, Case{ax::client::kIdNo, 0}, Case{ax::client::kIdCancel, 1}}) {
        host_->prefs.options.MultipleInstances = 0;
        services_->boxes.clear();
        services_->AnswerNext(c.answer);
        Expect("1011", [c](QDialog* d) {
            Click(d, CMachineOptionsSheet::kMultipleInstances);
            Click(d, 2);
            EXPECT_EQ(d->isVisible(), c.answer == ax::client::kIdCancel);
            if (d->isVisible()) Click(d, 1);
        });
        RunLocalOptionsCommand();
        EXPECT_EQ(host_->prefs.options.MultipleInstances, c.kept) << c.answer;
        if (c.kept == 1) EXPECT_EQ(StoredOptions()[2], 1u) << "what the sheet ended with is stored";
        EXPECT_EQ(services_->Texts(),
                  std::vector<std::string>{"Changes have been made.\r\nDo you want the changes to be saved?"});
    }
    // Unchanged, Cancel asks nothing.
    services_->boxes.clear();
    Expect("1011", [](QDialog* d) { Click(d, 2); });
    RunLocalOptionsCommand();
    EXPECT_TRUE(services_->Texts().empty());
}

}  // namespace
}  // namespace ax::testing
