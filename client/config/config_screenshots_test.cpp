// The pictures of the configuration dialogs for the documentation, on both
// real server programs: the list of a project's custom fields, the edit
// dialog of a pop-up field and its values, the workflow dialog on its
// Transitions page and the graph the server draws of it. They run only when
// AX_SCREENSHOT_DIR names the folder for the pictures (make screenshots runs
// them under Xvfb); otherwise they are skipped.
#include <cstdlib>
#include <filesystem>
#include <string>

#include <QComboBox>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QTabWidget>
#include <QTextBrowser>

#include "client/config/config_windows.h"
#include "client/records/defects/defect_servers_test_fixture.h"
#include "client/shell/framework/commands.h"

namespace {

using namespace ax::client;
using ax::testing::DefectServersTest;

class ConfigScreenshots : public DefectServersTest {
protected:
    void SetUp() override {
        DefectServersTest::SetUp();
        InstallConfigWindows(windows_);
    }
    static void ClickNamed(QDialog* dialog, const char* name) {
        dialog->findChild<QPushButton*>(QString::fromLatin1(name))->click();
    }
    static void TypeNamed(QDialog* dialog, const char* name, const char* text) {
        dialog->findChild<QLineEdit*>(QString::fromLatin1(name))->setText(QString::fromLatin1(text));
    }
    // Adds a custom field through the dialogs: its name, code, type and values.
    void ExpectNewField(const char* name, const char* code, const char* type, std::vector<const char*> values) {
        Expect("296", [=](QDialog* d) {
            TypeNamed(d, "name", name);
            TypeNamed(d, "longLabel", name);
            TypeNamed(d, "code", code);
            auto* types = d->findChild<QComboBox*>(QStringLiteral("type"));
            types->setCurrentIndex(types->findText(QString::fromLatin1(type)));
            if (!values.empty()) ClickNamed(d, "setupItems");
            ClickNamed(d, "ok");
        });
        if (values.empty()) return;
        Expect("230", [count = values.size()](QDialog* d) {
            for (size_t i = 0; i < count; ++i) ClickNamed(d, "add");
            ClickNamed(d, "ok");
        });
        for (const char* value : values)
            Expect("229", [value](QDialog* d) {
                FindControl<QLineEdit>(d, 1272)->setText(QString::fromLatin1(value));
                d->accept();
            });
    }
    std::string folder_;
};

TEST_F(ConfigScreenshots, TheCustomFieldDialogs) {
    const char* folder = std::getenv("AX_SCREENSHOT_DIR");
    if (folder == nullptr || *folder == '\0') GTEST_SKIP() << "AX_SCREENSHOT_DIR names no folder for the pictures";
    folder_ = folder;
    StartServers(1);
    Client* admin = LogOn();
    ASSERT_NE(admin, nullptr);
    Expect("295", [](QDialog* d) {
        for (int i = 0; i < 4; ++i) ClickNamed(d, "add");
        ClickNamed(d, "ok");
    });
    ExpectNewField("Platform", "PLATFORM", "Pop-Up Menu", {"Windows", "Linux", "macOS"});
    ExpectNewField("Customer ticket", "TICKET", "Edit Box", {});
    ExpectNewField("Reviewed", "REVIEWED", "Check Box", {});
    ExpectNewField("Due", "DUE", "Date/Time", {});
    admin->document->ConfigureCustomFields();
    Settle();
    ASSERT_TRUE(script_.empty());

    auto save = [this](QWidget* window, const char* name) {
        const std::string path = (std::filesystem::path(folder_) / name).string();
        EXPECT_TRUE(window->grab().save(QString::fromStdString(path), "PNG")) << path;
    };
    Expect("295", [save](QDialog* d) {
        save(d, "custom-fields.png");
        ClickNamed(d, "edit");
    });
    Expect("296", [save](QDialog* d) {
        save(d, "custom-field-edit.png");
        ClickNamed(d, "setupItems");
    });
    Expect("230", [save](QDialog* d) { save(d, "custom-field-values.png"); });
    admin->document->ConfigureCustomFields();
    Settle();
    EXPECT_TRUE(script_.empty());
}

TEST_F(ConfigScreenshots, TheWorkflowDialogWithItsGraph) {
    const char* folder = std::getenv("AX_SCREENSHOT_DIR");
    if (folder == nullptr || *folder == '\0') GTEST_SKIP() << "AX_SCREENSHOT_DIR names no folder for the pictures";
    folder_ = folder;
    StartServers(1);
    Client* admin = LogOn();
    ASSERT_NE(admin, nullptr);
    // The workflow is edited with no defect window open.
    admin->Manager()->CloseAllWindows();
    Settle();
    auto save = [this](QWidget* window, const char* name) {
        const std::string path = (std::filesystem::path(folder_) / name).string();
        EXPECT_TRUE(window->grab().save(QString::fromStdString(path), "PNG")) << path;
    };
    Expect("413", [save](QDialog* d) {
        d->resize(760, 520);
        FindControl<QTabWidget>(d, 2275)->setCurrentIndex(2);
        save(d, "workflow-dialog.png");
        // The preview dialog runs on its own, outside the script.
        // The picture as the preview's browser shows it, at a size that holds it.
        ax::testing::AnswerWhenShown("HtmlPreviewDialog", [save](QDialog* graph) {
            auto* browser = graph->findChild<QTextBrowser*>();
            ASSERT_NE(browser, nullptr);
            browser->resize(1000, 560);
            save(browser, "workflow-graph.png");
        });
        FindControl<QPushButton>(d, 4)->click();
        d->reject();
    });
    admin->document->ConfigureWorkflow();
    Settle();
    EXPECT_TRUE(script_.empty());
}

}  // namespace
