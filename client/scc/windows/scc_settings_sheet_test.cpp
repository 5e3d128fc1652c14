// The integration settings' login page on a document without a server (so
// without the configuration lock: only the local and the user page): what
// each provider type shows and stores, and the CVS password warning. The
// sheet against both real servers and a real pserver is tested with the
// Source Code tab (client/records/defects/scc_tab_servers_test.cpp).
#include "client/scc/windows/scc_settings_sheet.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <QLineEdit>
#include <QTabWidget>

#include "client/scc/controllers/scc_document_test_fixture.h"
#include "client/scc/settings/scc_local_settings.h"
#include "client/scc/settings/scc_provider.h"
#include "client/shell/framework/commands.h"
#include "testing/qt/dialog_script.h"

namespace {

using namespace ax::client;

class SccSettingsSheetTest : public ax::testing::SccDocumentTest, public ax::testing::ExpectedDialogs {
protected:
    void SetUp() override {
        SccDocumentTest::SetUp();
        StartExpectedDialogs();
    }
    void TearDown() override {
        StopExpectedDialogs();
        SccDocumentTest::TearDown();
    }
    // Runs the sheet on the document; the action gets it with its user page current.
    void OnUserPage(const std::function<void(ConfigureSCCISheet*, ConfigureSCCIPageBase*)>& action) {
        ConfigureSCCISheet sheet(document_.get());
        Expect("ConfigureSCCISheet", [this, &action](QDialog* d) {
            auto* sheet = static_cast<ConfigureSCCISheet*>(d);
            ConfigureSCCIPageBase* user = sheet->Page(344);
            if (user != nullptr) {
                sheet->Tabs()->setCurrentWidget(user);
                action(sheet, user);
            }
            EXPECT_NE(user, nullptr);
            // Closed without saving whatever the action changed.
            if (sheet->IsChanged(true)) services_->AnswerNext(kIdNo);
            sheet->reject();
        });
        sheet.DoModal();
        EXPECT_TRUE(script_.empty());
    }
    static std::string TextOf(QWidget* page, int id) { return FindControl<QLineEdit>(page, id)->text().toStdString(); }
};

// SourceOffSite keeps "server:port" as its project name: the two fields
// show its halves only when the colon splits a server from a port.
TEST_F(SccSettingsSheetTest, SourceOffSiteShowsServerAndPortOnlyForAProjectNameThatHasBoth) {
    const struct {
        const char* projectName;
        const char* server;
        const char* port;
    } cases[] = {{"sos.example:8080", "sos.example", "8080"}, {":8080", "", ""}, {"sos.example", "", ""}};
    for (const auto& c : cases) {
        OpenDocument(c.projectName, "db", "anna", "pw", "SourceOffSite");
        if (HasFatalFailure()) return;
        OnUserPage([&c](ConfigureSCCISheet*, ConfigureSCCIPageBase* user) {
            EXPECT_EQ(TextOf(user, 2201), c.server) << c.projectName;
            EXPECT_EQ(TextOf(user, 1018), c.port) << c.projectName;
            EXPECT_TRUE(FindControl<QLineEdit>(user, 2201)->isVisibleTo(user));
            EXPECT_FALSE(FindControl<QLineEdit>(user, 1629)->isVisibleTo(user)) << "the project list takes its place";
        });
    }
}

TEST_F(SccSettingsSheetTest, ComponentSoftwareRcsKeepsNoLogin) {
    InstallProvider("ComponentSoftware RCS", "/nonexistent/rcs-module.so");
    OpenDocument("", "/srv/project", "anna", "secret", "ComponentSoftware RCS", "/nonexistent/rcs-module.so");
    if (HasFatalFailure()) return;
    OnUserPage([](ConfigureSCCISheet* sheet, ConfigureSCCIPageBase* user) {
        EXPECT_FALSE(FindControl<QLineEdit>(user, 2100)->isVisibleTo(user));
        EXPECT_FALSE(FindControl<QLineEdit>(user, 2101)->isVisibleTo(user));
        user->Apply();
        EXPECT_EQ(std::string(sheet->WorkingSettings()->GetSccUserName().GetCString()), "");
        EXPECT_EQ(std::string(sheet->WorkingSettings()->GetSccPassword().GetCString()), "");
        EXPECT_EQ(std::string(sheet->WorkingSettings()->GetSccProjectLocation().GetCString()), "/srv/project");
    });
}

// A password in the connection string (three colons before the "@") and in
// the password field as well: the page warns once.
TEST_F(SccSettingsSheetTest, ACvsPasswordInBothPlacesIsPointedOutOnce) {
    const struct {
        const char* root;
        bool warns;
    } cases[] = {{":pserver:anna:pw@cvs.example:/repo", true}, {":pserver:anna@cvs.example:/repo", false}};
    for (const auto& c : cases) {
        OpenDocument("/work/copy", c.root, "anna", "pw", "CVS");
        if (HasFatalFailure()) return;
        services_->boxes.clear();
        OnUserPage([](ConfigureSCCISheet* sheet, ConfigureSCCIPageBase* user) {
            EXPECT_EQ(TextOf(user, 2201), "/work/copy");
            user->Apply();
            user->Apply();
            EXPECT_EQ(std::string(sheet->WorkingSettings()->GetProjectName().GetCString()), "/work/copy");
        });
        std::vector<std::string> warned;
        for (const auto& box : services_->boxes)
            if (box.text == ConfigureSCCIUserPage::kCvsPasswordTwice) warned.push_back(box.text);
        EXPECT_EQ(warned.size(), c.warns ? 1u : 0u) << c.root;
    }
}

}  // namespace
