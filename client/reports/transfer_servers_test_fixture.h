// The fixtures of the import and export dialog tests: the offscreen MDI frame
// and recording services of each test, and one pair of real servers for the
// whole suite (started once: the tests read the project, and those that
// import write into projects of their own), with the project "Sample" of
// 1000 defects and the empty projects "Second" to "Fifth". Each test logs
// on to the project it names through the client's own log-on.
// One thread at a time.
#pragma once

#include <QAbstractButton>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/reports/text_export_dialog.h"
#include "client/reports/text_import_dialog.h"
#include "client/shell/document/db_doc.h"
#include "client/shell/document/logon.h"
#include "client/shell/framework/commands.h"
#include "foundation/protocol/ax_backend_server.h"
#include "messages/ax_all_messages.h"
#include "testing/qt/dialog_script.h"
#include "testing/qt/document_frame_fixture.h"
#include "model/record_kinds.h"
#include "testing/suite_servers.h"
#include "testing/two_servers.h"

namespace ax::testing {

class TransferServersTest : public DocumentFrameBase, public DialogScript {
protected:
    static constexpr int kSampleDefects = 1000;

    static void SetUpTestSuite() {
        TwoServersSetup setup;
        setup.moreProjects = {"Second", "Third", "Fourth", "Fifth"};
        setup.fillProject = [](const std::string& folder) {
            if (folder.find("Sample") == std::string::npos) return true;
            std::string why;
            const bool ok = AddDefects(folder, kSampleDefects, &why);
            EXPECT_TRUE(ok) << why;
            return ok;
        };
        servers_.Start("ax_transfer_servers", setup);
    }
    static void TearDownTestSuite() { servers_.Stop(); }

    void SetUp() override {
        SetUpFrame();
        RegisterAllMessages();
        StartDialogScript();
        ASSERT_NE(servers_.get(), nullptr) << "both servers run";
    }
    void TearDown() override {
        StopDialogScript();
        CloseDocument();
        connection_.reset();
        MdiFrameTest::TearDown();
    }

    // A new connection each time: a session ends with its connection.
    // port: where the server is reached (0: the server's own port).
    void LogOn(const char* project = "Sample", int port = 0) {
        CloseDocument();
        connection_ = std::make_unique<CAXBackendServer>();
        auto databases = ax::client::ConnectAndListDatabases(*connection_, "127.0.0.1",
                                                             port != 0 ? port : servers_->ServerPort());
        ASSERT_NE(databases, nullptr) << ::testing::PrintToString(services_->Texts());
        ax::client::LogonResult result = ax::client::LogonToDatabase(
            *connection_, &host_->prefs, *databases, servers_->Login().c_str(), servers_->Password().c_str(), project);
        ASSERT_NE(result.document, nullptr) << ::testing::PrintToString(services_->Texts());
        document_ = std::move(result.document);
        host_->openDocument = document_.get();
        Settle();
    }

    // Ticks exactly the rows of the field list whose field ids are given.
    static void TickOnly(QListWidget* list, const std::vector<int32_t>& ids) {
        for (int row = 0; row < list->count(); ++row) {
            QListWidgetItem* item = list->item(row);
            const bool wanted = std::find(ids.begin(), ids.end(), item->data(Qt::UserRole).toInt()) != ids.end();
            item->setCheckState(wanted ? Qt::Checked : Qt::Unchecked);
        }
    }

    static inline SuiteServers servers_;
    std::unique_ptr<CAXBackendServer> connection_;
};

// The text import and export dialogs' tests, one suite (one server pair):
// the dialogs' shared options start afresh in every test; verbs on controls.
class TransferDialogsTest : public TransferServersTest {
protected:
    void SetUp() override {
        TransferServersTest::SetUp();
        CExportDlg::ResetRememberedOptions();
        CImportDlg::ResetRememberedOptions();
    }
    static void Press(QDialog* dialog, int id) { ax::client::FindControl<QAbstractButton>(dialog, id)->click(); }
    static QListWidget* FieldList(QDialog* dialog) { return ax::client::FindControl<QListWidget>(dialog, 1297); }
    // The export field list's ids in order, ticked ones marked with a '+'.
    static std::vector<std::string> Rows(QDialog* dialog) {
        std::vector<std::string> rows;
        QListWidget* list = FieldList(dialog);
        for (int row = 0; row < list->count(); ++row)
            rows.push_back((list->item(row)->checkState() == Qt::Checked ? "+" : "") +
                           std::to_string(list->item(row)->data(Qt::UserRole).toInt()));
        return rows;
    }
    int RunExportDialog(const CAdvDynamicArray* ids = nullptr, int32_t kind = kRecordKindDefect) {
        CExportDlg dialog(document_.get(), ids, kind);
        return dialog.DoModal();
    }
    // Exports the open project's defects with these fields (comma, headings);
    // the file's bytes.
    std::string ExportDefects(const std::string& name, const std::vector<int32_t>& ids) {
        const std::string path = PathOf(name);
        services_->NextSaveChoice(path);
        actions_.push_back([ids](QDialog* dialog) {
            TickOnly(FieldList(dialog), ids);
            Press(dialog, 1020);
            Press(dialog, 1);
        });
        EXPECT_EQ(RunExportDialog(), 1);
        // The export ends with its word on the file written, which the
        // callers' own texts leave out.
        if (!services_->boxes.empty() && services_->boxes.back().text.rfind("Export complete.\n", 0) == 0) {
            EXPECT_NE(services_->boxes.back().text.find(" written to " + path + "."), std::string::npos);
            services_->boxes.pop_back();
        }
        return Slurp(path);
    }
    static QTreeWidget* ImportFields(QDialog* dialog) { return ax::client::FindControl<QTreeWidget>(dialog, 1293); }
    static int32_t FieldAt(QTreeWidget* list, int row) { return list->topLevelItem(row)->data(1, Qt::UserRole).toInt(); }
    // Puts the import rows of these field ids first, in this order (what
    // dragging them does), and ticks them alone.
    static void MapColumns(QDialog* dialog, const std::vector<int32_t>& ids) {
        QTreeWidget* list = ImportFields(dialog);
        for (size_t want = 0; want < ids.size(); ++want)
            for (int row = 0; row < list->topLevelItemCount(); ++row)
                if (FieldAt(list, row) == ids[want]) {
                    QTreeWidgetItem* item = list->takeTopLevelItem(row);
                    list->insertTopLevelItem(static_cast<int>(want), item);
                    break;
                }
        for (int row = 0; row < list->topLevelItemCount(); ++row)
            list->topLevelItem(row)->setCheckState(1, row < static_cast<int>(ids.size()) ? Qt::Checked : Qt::Unchecked);
    }
    // The import status dialog sends its records from the event loop and
    // takes its events while a record's answer is awaited: then runs once the
    // run has ended (its Close enabled again), the dialog cancelled after it
    // if still shown.
    static void WhenImportEnds(QDialog* dialog, std::function<void()> then) {
        auto* close = ax::client::FindControl<QPushButton>(dialog, 1);
        AnswerLater(dialog, [close] { return close->isEnabled(); }, std::move(then));
    }
    // The preview values of the first rows.
    static std::vector<std::string> Previewed(QDialog* dialog, int rows) {
        std::vector<std::string> values;
        for (int row = 0; row < rows; ++row) values.push_back(ImportFields(dialog)->topLevelItem(row)->text(0).toStdString());
        return values;
    }
};

}  // namespace ax::testing
