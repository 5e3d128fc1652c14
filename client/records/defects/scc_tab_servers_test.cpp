// The Source Code page of the defect record window against both real
// servers and real providers: Debian's RCS through the "ComponentSoftware
// RCS" provider module, and CVS through its command-line tool, each on a
// repository in the test's folder.
#include <sys/stat.h>

#include <cstdlib>

#include <fstream>
#include <string>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include "client/records/defects/custom_field_tab.h"
#include "client/records/defects/defect_servers_test_fixture.h"
#include "client/records/defects/defect_tabs.h"
#include "client/records/defects/event_dialog.h"
#include "client/scc/controllers/scc_controller_factory.h"
#include "client/scc/controllers/scci_controller_base.h"
#include "client/scc/modules/own_store.h"
#include "client/scc/modules/rcs_files.h"
#include "client/scc/settings/scc_local_settings.h"
#include "client/scc/settings/scc_provider.h"
#include "client/scc/windows/scc_defect_tab.h"
#include "client/scc/windows/scc_dialogs.h"
#include "client/scc/windows/scc_settings_sheet.h"
#include "client/shell/framework/command_ids.h"
#include "client/shell/framework/window_installation.h"
#include "client/shell/document/client_registry.h"
#include "model/defect.h"
#include "model/defect_workflow.h"
#include "model/display_settings.h"
#include "model/project_options.h"
#include "model/scc_file.h"
#include "model/workflow.h"
#include "platform/common/clock.h"
#include "platform/registry/registry.h"
#include "testing/scc_tools.h"

namespace {

using namespace ax::client;
using ax::testing::DefectServersTest;

// Drives the defect window's Source Code page and the integration settings sheet through their own
// controls, then checks the page, the message boxes, the files on disk and, in some tests, a
// second client. The usual order is to build a repository, record the provider in the registry,
// start the servers and log on, save the settings, and open a defect on the page. A dialog is
// answered by an action queued with Expect before the click that opens it, and results are read
// after Settle. The RCS helpers share project_, which MakeRcsProject has to set first.
class SccTabServersTest : public DefectServersTest {
protected:
    void SetUp() override {
        DefectServersTest::SetUp();
        // Zero pins Shift as not held, so a key pressed on the machine during the run cannot
        // change what a click does. The detach test depends on it: its second detach may skip the
        // confirmation because Shift counts as up.
        SetSccShiftDownForTests(0);
        SetSccConnectionAllowed(true);
        InstallSccWindows();
    }
    void TearDown() override {
        // The base fixture is torn down first, while the source-control windows are still
        // installed. The hooks are set back afterwards because they are shared by all tests in the
        // process.
        DefectServersTest::TearDown();
        SetSccWindows(nullptr);
        SetSccShiftDownForTests(-1);
        SetSccConnectionAllowed(true);
    }

    static void WriteSccFile(const std::string& path, const std::string& text) {
        // The stream is a temporary, so it is flushed and closed at the end of this statement. A
        // tool started right after the call therefore sees the whole new text; the old content is
        // replaced, not extended.
        std::ofstream(path, std::ios::trunc) << text;
    }
    static std::string ReadSccFile(const std::string& path) {
        std::ifstream in(path);
        // A file that cannot be opened gives an empty string, the same as an empty file, so a
        // comparison with expected text fails in both cases.
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // proj/readme.txt and proj/src/main.c under RCS.
    void MakeRcsProject() {
        // An ASSERT in a helper leaves the helper alone, not the test that called it. Callers
        // therefore look at HasFatalFailure before they go on with project_.
        project_ = PathOf("proj");
        // Parents stand before their children because mkdir makes one level at a time. The RCS
        // subfolders must exist before the check-in: the RCS tools put the archive into such a
        // folder when there is one, and otherwise next to the working file.
        for (const std::string& folder : {project_, project_ + "/RCS", project_ + "/src", project_ + "/src/RCS"})
            ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0) << folder;
        for (const char* file : {"readme.txt", "src/main.c"}) {
            const std::string path = project_ + "/" + file;
            // For src/main.c this gives "first of src/main.c" and a line end, the exact text the
            // undo test expects back later.
            WriteSccFile(path, std::string("first of ") + file + "\n");
            const size_t slash = path.rfind('/');
            ax::scc::RcsToolRun run;
            // The tool runs in the file's own folder with the bare name: ".../proj/src/main.c" is
            // split at its last slash into ".../proj/src" and "main.c". "-u" leaves an unlocked,
            // read-only working file behind, where a plain ci would remove it, and "-t-initial"
            // supplies the description that ci would otherwise ask for.
            ASSERT_TRUE(ax::scc::RunRcsTool("ci", {"-q", "-u", "-t-initial", path.substr(slash + 1)}, "",
                                            path.substr(0, slash), &run));
            // Running the tool and the tool's own verdict are checked apart; a refused check-in
            // shows up in the exit code, with the reason in run.errors.
            ASSERT_EQ(run.exitCode, 0) << run.errors;
        }
    }

    // This machine's provider, as the integration settings leave it.
    void ChooseProvider(const std::string& name, const std::string& module, const std::string& projectName = {}) {
        using ax::platform::registry::Key;
        using ax::platform::registry::Root;
        Key client;
        ASSERT_EQ(CreateClientKey(&client), 0);
        // A provider module is found in two steps: the list of installed providers maps the name
        // to a registry path, and the key at that path holds the module in SCCServerPath. For a
        // provider named X the list gets X = Software\AxTestProviders\X. An empty module, as for
        // CVS, skips this and leaves just the client's own three values below.
        if (!module.empty()) {
            Key key, installed;
            const std::string path = "Software\\AxTestProviders\\" + name;
            ASSERT_EQ(Key::Create(Root::Machine, path, &key), 0);
            ASSERT_EQ(key.WriteString("SCCServerPath", module), 0);
            ASSERT_EQ(Key::Create(Root::Machine, kInstalledSccProvidersKey, &installed), 0);
            ASSERT_EQ(installed.WriteString(name, path), 0);
        }
        // These values are what CreateSccControllerFromRegistry starts from in ConfigureClient, so
        // ChooseProvider has to run before it.
        client.WriteString("SCCProviderName", name);
        client.WriteString("SCCProviderDLLPath", module);
        client.WriteString("SCCProviderProjectName", projectName);
    }

    static int32_t EventIdNamed(CDBDoc* document, const char* name) {
        const CEventDefinitionList* events = document->GetDefectWorkflow()->GetEvents();
        // Events are numbered from 1, so the loop includes GetCount(). A name that no event
        // carries gives 0.
        for (int32_t i = 1; i <= events->GetCount(); ++i)
            if (events->GetEvent(i)->m_Name.CompareText(name, false) == 0) return events->GetEvent(i)->GetId();
        return 0;
    }

    // The client's controller for this machine's provider, its login's
    // project location saved on the server, and (for the project's owner)
    // the project path and the fix event saved under the configuration lock.
    void ConfigureClient(Client* client, const std::string& location, const std::string& projectPath,
                         const char* user = "", const char* password = "") {
        Use(client);
        CDBDoc& document = *client->document;
        ASSERT_TRUE(CreateSccControllerFromRegistry(document));
        // The settings object belongs to the document's controller, which is why the controller
        // has to be created first and why nothing is freed here.
        CSccLocalSettings* settings = document.GetSccController()->GetConfigurationController();
        settings->SetDocument(&document);
        // A project path marks the caller as the one who writes the project-wide settings, and
        // those need the configuration lock. A holder coming back means that another session has
        // the lock, so the helper stops there.
        if (!projectPath.empty()) {
            CRecordLock* holder = nullptr;
            ASSERT_TRUE(document.GetSccConfiguration(true, &holder));
            ASSERT_EQ(holder, nullptr);
        }
        // The stored settings are loaded before the setters run; a load after them could replace
        // the values just set.
        ASSERT_TRUE(settings->LoadAll(true));
        settings->SetSccProjectLocation(CAXString(location.c_str()));
        settings->SetSccUserName(CAXString(user));
        settings->SetSccPassword(CAXString(password));
        // Without a project path the path list and the fix event stay as the owner saved them, and
        // the client stores its own location and login. That is how the second client joins
        // without taking the lock.
        if (!projectPath.empty()) {
            // The list is emptied before the one path is added, so the project ends up with
            // exactly one path however many were loaded.
            settings->ClearProjectPaths();
            settings->AddProjectPath(CAXString(projectPath.c_str()));
            settings->SetFixOptionsOnCheckin(1);
            settings->SetFixEvent(EventIdNamed(&document, "Fix"));
        }
        ASSERT_TRUE(settings->SaveAll()) << ::testing::PrintToString(services_->Texts());
        // After the save the configuration is fetched again without a lock and loaded into the
        // controller, so the test goes on with what the server stored and not with the values set
        // above.
        ASSERT_TRUE(document.GetSccConfiguration(false, nullptr));
        ASSERT_TRUE(settings->LoadAll(true));
    }

    // The defect opened from the client's list (1 edit, 2 view) on its Source Code page.
    CDefectView* OpenOnSourceCode(Client* client, int32_t id, int mode) {
        Use(client);
        // The list window is opened on the first call and reused later, so a client can open
        // several defects one after the other. Each step that fails returns null, and the callers
        // assert on that.
        if (client->List() == nullptr) client->Manager()->OpenListWindow(kRecordKindDefect);
        CDefectListWindow* list = client->List();
        if (list == nullptr) return nullptr;
        CAdvDynamicArray selection;
        selection.AppendValue(id);
        list->DefectList().SelectRecords(selection, false);
        list->OpenRecords(mode);
        Settle();
        CDefectViewWindow* window = client->LastRecordWindow();
        if (window == nullptr || window->View().SourceCodeTab() == nullptr) return nullptr;
        CSCCIDefectTab* page = window->View().SourceCodeTab();
        // Qt puts the pages of a tab widget into an inner stacked widget, so the page's direct
        // parent is not the QTabWidget. The walk goes up until the first tab widget and stops
        // there, so an outer one further up is left alone.
        for (QWidget* w = page->parentWidget(); w != nullptr; w = w->parentWidget())
            if (auto* tabs = qobject_cast<QTabWidget*>(w)) {
                tabs->setCurrentWidget(page);
                break;
            }
        Settle();
        // The view is part of its window and goes with it. After a defect has been saved and its
        // window closed, the tests call this function again to get a new view.
        return &window->View();
    }

    // Column 0 is compared with the whole path, and -1 means not listed. Rows can move when the
    // page is filled again, so callers look the row up after each step and do not keep the number.
    static int RowOfPath(CSCCIDefectTab* page, const std::string& path) {
        for (int r = 0; r < page->RowCount(); ++r)
            if (page->CellText(r, 0) == path) return r;
        return -1;
    }
    static void SelectOnlyRow(CSCCIDefectTab* page, int row) {
        page->List()->clearSelection();
        // A row of -1, the result of a failed RowOfPath, just clears the selection;
        // topLevelItem(-1) would give null.
        if (row >= 0) page->List()->topLevelItem(row)->setSelected(true);
    }
    static std::vector<std::string> ColumnTexts(CSCCIDefectTab* page, int column) {
        std::vector<std::string> texts;
        for (int r = 0; r < page->RowCount(); ++r) texts.push_back(page->CellText(r, column));
        return texts;
    }

    // Picks files in the attach dialog: for each (folder item text, file name).
    static Action AttachFiles(std::vector<std::pair<std::string, std::string>> files) {
        // The list is captured by value because the action runs later, when the dialog is open,
        // and the caller's temporary is gone by then.
        return [files](QDialog* d) {
            auto* tree = FindControl<QTreeWidget>(d, 2111);
            auto* projectFiles = FindControl<QListWidget>(d, 2113);
            ASSERT_TRUE(tree != nullptr && projectFiles != nullptr);
            for (const auto& [folder, file] : files) {
                QTreeWidgetItem* item = nullptr;
                // The whole tree is searched, and the last match wins. One trailing slash is
                // dropped, and the name must match from a slash onwards or in full: "src" fits
                // "src/" and "/tmp/proj/src", but not "mysrc". A lone "/" keeps its slash.
                for (QTreeWidgetItemIterator it(tree); *it != nullptr; ++it) {
                    std::string text = (*it)->text(0).toStdString();
                    if (text.size() > 1 && text.back() == '/') text.pop_back();
                    if (text == folder || text.ends_with("/" + folder)) item = *it;
                }
                ASSERT_NE(item, nullptr) << folder;
                // The folder must become current before the files are looked up, because the file
                // list shows the folder chosen in the tree.
                tree->setCurrentItem(item);
                const QList<QListWidgetItem*> found = projectFiles->findItems(QString::fromStdString(file), Qt::MatchExactly);
                ASSERT_EQ(found.size(), 1) << file;
                found.front()->setSelected(true);
                // Pressed for one file at a time, before the tree moves to the next folder, so one
                // run of the dialog can collect files from several folders. The dialog is ended
                // after the loop.
                Press(d, 1004);
            }
            Press(d, 1);
        };
    }

    // The event dialog of Fix: a date, the first resulting state, a resolution.
    static Action AnswerFixEvent(std::string* notes) {
        // The action writes through the notes pointer while the dialog is open, so the string must
        // live until the click that opens the dialog has been handled. It fits the event dialog
        // alone, since the cast below relies on that type.
        return [notes](QDialog* d) {
            if (auto* date = FindControl<QDateTimeEdit>(d, kCtlEventDate))
                date->setDateTime(QDateTime(QDate(2024, 5, 6), QTime(9, 30)));
            // The notes are read and left unchanged, so the caller can check that the check-in
            // comment arrived in the event.
            if (auto* text = FindControl<QPlainTextEdit>(d, kCtlEventNotesEdit)) *notes = text->toPlainText().toStdString();
            // Entry 0 is passed over and entry 1 chosen, which takes at least two entries; a box
            // with fewer keeps what it shows. The custom fields below follow the same rule, and
            // their rows without a combo box are skipped.
            if (auto* state = FindControl<QComboBox>(d, kCtlEventState); state != nullptr && state->count() > 1)
                state->setCurrentIndex(1);
            if (CCustomFieldEditViewTab* custom = dynamic_cast<CAddEditEventDlg*>(d)->CustomFieldsTab())
                for (int row = 0; row < custom->RowCount(); ++row)
                    if (auto* combo = dynamic_cast<QComboBox*>(custom->RowControl(row)); combo != nullptr && combo->count() > 1)
                        combo->setCurrentIndex(1);
            Press(d, 1);
        };
    }

    // One client on an RCS project of defects, the first defect's window
    // open on its Source Code page with src/main.c and readme.txt attached.
    void AttachTwoRcsFiles(int defects, Client** client, CDefectView** window) {
        // The two results are written at the very end. After a failure on the way they keep the
        // null values the caller gave them, so the caller has to look at HasFatalFailure before
        // using them.
        MakeRcsProject();
        if (HasFatalFailure()) return;
        ChooseProvider("ComponentSoftware RCS", AX_SCC_RCS_MODULE);
        StartServers(defects);
        Client* a = LogOn();
        ASSERT_NE(a, nullptr);
        ConfigureClient(a, project_, project_);
        if (HasFatalFailure()) return;
        ASSERT_TRUE(a->Manager()->OpenListWindow(kRecordKindDefect));
        CDefectView* view = OpenOnSourceCode(a, a->List()->DefectList().RecordIdAt(0), 1);
        ASSERT_NE(view, nullptr);
        Expect("341", AttachFiles({{"src", "main.c"}, {project_.substr(1), "readme.txt"}}));
        view->SourceCodeTab()->Button(kCtlSccAttach)->click();
        Settle();
        *client = a;
        *window = view;
    }

    // Runs the main frame's "SCC Integration..." command on the client; the
    // action answers the sheet.
    void RunSccSettings(Client* client, Action action) {
        // The command is registered and looked up by its id, so the test runs the handler that
        // belongs to the command instead of building the sheet itself. The action is queued before
        // the call because the sheet is answered while the command is still running.
        Use(client);
        WindowInstallation installation;
        InstallSccSettingsCommand(installation);
        const GlobalCommandAction* command = FindGlobalCommandAction(kCmdSccIntegration);
        ASSERT_NE(command, nullptr);
        Expect("ConfigureSCCISheet", std::move(action));
        (*command)(client->document.get());
        Settle();
        // An action still waiting here would mean that the sheet never opened, in which case the
        // checks inside the action would not have run at all.
        EXPECT_TRUE(script_.empty());
    }
    static std::vector<std::string> TabCaptions(ConfigureSCCISheet* sheet) {
        std::vector<std::string> captions;
        for (int i = 0; i < sheet->Tabs()->count(); ++i) captions.push_back(sheet->Tabs()->tabText(i).toStdString());
        return captions;
    }
    // Makes the page the sheet's current one (as clicking its tab does).
    static ConfigureSCCIPageBase* ShowPage(ConfigureSCCISheet* sheet, int templateId) {
        // The sheet has no page for a template until a provider that needs it is chosen. In that
        // case null is returned and the current tab stays.
        ConfigureSCCIPageBase* page = sheet->Page(templateId);
        if (page != nullptr) sheet->Tabs()->setCurrentWidget(page);
        return page;
    }
    // Whether the other client gets the project's configuration lock now (and gives it back).
    static bool LockIsFree(Client* other) {
        CRecordLock* holder = nullptr;
        // Both a refused call and a returned holder count as taken. When the lock is granted it is
        // released at once, so the check itself does not block the next step of the test.
        if (!other->document->GetSccConfiguration(true, &holder) || holder != nullptr) return false;
        other->document->UnlockItem(AXFourCC("scpp"), 0);
        return true;
    }

    // Top folder of the RCS project, without a slash at the end. It stays empty in the tests that
    // do not call MakeRcsProject.
    std::string project_;
};

TEST_F(SccTabServersTest, RcsFilesAreAttachedCheckedOutAndCheckedInWithTheFixEventThatASecondClientSees) {
    // Client a writes the shared settings, client b just its own location. Client a then takes one
    // file from attaching to a check-in with the Fix event and saves the defect, and b opens the
    // same defect to prove that links, revision and event went through the server.
    MakeRcsProject();
    if (HasFatalFailure()) return;
    ChooseProvider("ComponentSoftware RCS", AX_SCC_RCS_MODULE);
    StartServers(2);
    Client* a = nullptr;
    Client* b = nullptr;
    ASSERT_NO_FATAL_FAILURE(LogOnBoth(a, b));
    ConfigureClient(a, project_, project_);
    ConfigureClient(b, project_, "");
    if (HasFatalFailure()) return;
    Use(a);
    // A copy of the settings (as the integration settings edit them) saved
    // again replaces the project's path list on the server; it never adds
    // the same paths a second time.
    {
        CDBDoc& document = *a->document;
        CRecordLock* holder = nullptr;
        // The lock comes first because the server refuses to save the project-wide settings
        // without it; the settings sheet test shows that refusal.
        ASSERT_TRUE(document.GetSccConfiguration(true, &holder));
        // The copy is saved in place of the controller's own object, so the save must not depend
        // on being the original. One path went in earlier, and the count below must still be 1.
        CSccLocalSettings copy(*document.GetSccController()->GetConfigurationController());
        ASSERT_TRUE(copy.SaveAll());
        ASSERT_TRUE(document.GetSccConfiguration(false, nullptr));
        ASSERT_NE(document.GetProjectPaths(), nullptr);
        EXPECT_EQ(document.GetProjectPaths()->GetCount(), 1);
    }
    ASSERT_TRUE(a->Manager()->OpenListWindow(kRecordKindDefect));
    const int32_t id = a->List()->DefectList().RecordIdAt(0);

    CDefectView* view = OpenOnSourceCode(a, id, 1);
    ASSERT_NE(view, nullptr);
    CSCCIDefectTab* page = view->SourceCodeTab();
    EXPECT_EQ(page->RowCount(), 0);
    ASSERT_TRUE(page->Button(kCtlSccAttach)->isEnabled()) << ::testing::PrintToString(services_->Texts());

    // Attach: main.c from src, readme.txt from the project's top (shown
    // without its leading "/"); the same file twice is listed once.
    const std::string main = project_ + "/src/main.c";
    const std::string readme = project_ + "/readme.txt";
    Expect("341", AttachFiles({{"src", "main.c"}, {"src", "main.c"}, {project_.substr(1), "readme.txt"}}));
    page->Button(kCtlSccAttach)->click();
    Settle();
    EXPECT_TRUE(script_.empty());
    ASSERT_EQ(page->RowCount(), 2) << ::testing::PrintToString(services_->Texts());
    // The links are in the defect record in memory as soon as the dialog has ended, before the
    // window is saved.
    EXPECT_EQ(view->GetDefect()->GetSCCFileCount(), 2);
    const int mainRow = RowOfPath(page, main);
    ASSERT_GE(mainRow, 0) << ::testing::PrintToString(ColumnTexts(page, 0));
    EXPECT_FALSE(page->IsGrey(mainRow));

    // Check out main.c: the tab shows who holds it, and Check in is offered.
    SelectOnlyRow(page, mainRow);
    // The buttons follow the state of the selected row. A file that is not checked out offers
    // Check out and no Check in, and after the check-out below it is the other way round.
    EXPECT_TRUE(page->Button(kCtlSccCheckout)->isEnabled());
    EXPECT_FALSE(page->Button(kCtlSccCheckin)->isEnabled());
    Expect("137", [](QDialog* d) { Press(d, 1); });
    page->Button(kCtlSccCheckout)->click();
    Settle();
    // This login was saved without a user name, and the page then shows "current user". The
    // own-library test logs in with a name and finds that name in the same column.
    EXPECT_EQ(page->CellText(RowOfPath(page, main), 3), "current user");
    EXPECT_TRUE(page->Button(kCtlSccCheckin)->isEnabled());
    EXPECT_FALSE(page->Button(kCtlSccCheckout)->isEnabled());
    EXPECT_TRUE(page->Button(kCtlSccUndo)->isEnabled());
    struct stat info {};
    // The setup left the file read-only, as "ci -u" does, so the owner's write bit proves that the
    // check-out reached the disk and not just the page.
    ASSERT_EQ(::stat(main.c_str(), &info), 0);
    EXPECT_NE(info.st_mode & S_IWUSR, 0u) << "the checked-out file is writable";

    // Change it and check it in with the fix event.
    WriteSccFile(main, "first of src/main.c\nthe crash is fixed\n");
    // The button that checks in and fixes can be used when the defect's state allows the Fix
    // event. Testing this first separates a workflow problem from a fault in the dialog.
    ASSERT_TRUE(view->CanEnterEventById(EventIdNamed(a->document.get(), "Fix")));
    Expect("342", [](QDialog* d) {
        auto* comment = FindControl<QPlainTextEdit>(d, 1018);
        ASSERT_NE(comment, nullptr);
        comment->setPlainText(QStringLiteral("Fixes the crash on start"));
        auto* fix = FindControl<QPushButton>(d, kSccCheckinAndFix);
        ASSERT_TRUE(fix != nullptr && fix->isEnabled());
        // In a Qt button text "&&" stands for one visible ampersand; a single one would mark a
        // shortcut key.
        EXPECT_EQ(fix->text().toStdString(), "Check in &&\nFix");
        fix->click();
    });
    std::string notes;
    // One click on Check in leads to two dialogs, first the check-in and then the event. Both
    // actions must be queued before the click, in the order in which the dialogs open.
    Expect("448", AnswerFixEvent(&notes));
    page->Button(kCtlSccCheckin)->click();
    Settle();
    EXPECT_TRUE(script_.empty()) << ::testing::PrintToString(shown_);
    EXPECT_EQ(notes, "Fixes the crash on start");
    const int fixedRow = RowOfPath(page, main);
    // The setup stored 1.1, so 1.2 is the result of exactly one check-in. The empty column 3 below
    // shows that the file is no longer held by anyone.
    EXPECT_EQ(page->CellText(fixedRow, 1), "1.2");
    EXPECT_FALSE(page->CellText(fixedRow, 2).empty()) << "the time of the check-in";
    EXPECT_EQ(page->CellText(fixedRow, 3), "");
    EXPECT_EQ(view->WorkflowTab()->events->topLevelItemCount(), 1);
    EXPECT_FALSE(page->Button(kCtlSccCheckin)->isEnabled());
    EXPECT_TRUE(services_->boxes.empty()) << ::testing::PrintToString(services_->Texts());
    // The sample defects lack two fields the project requires.
    for (int control : {kCtlType, kCtlFoundBy}) {
        auto* combo = FindControl<QComboBox>(view, control);
        ASSERT_TRUE(combo != nullptr && combo->count() > 1) << control;
        combo->setCurrentIndex(1);
    }
    // The links and the event are in the window alone until it is saved. Without this step the
    // second client would find neither, and a box after it would mean that the save was refused.
    Press(view, kCtlOkAdd);
    Settle();
    EXPECT_TRUE(services_->boxes.empty()) << ::testing::PrintToString(services_->Texts());

    // History of the file: both revisions, newest first, with the comment.
    CDefectView* again = OpenOnSourceCode(a, id, 2);
    ASSERT_NE(again, nullptr);
    CSCCIDefectTab* shownPage = again->SourceCodeTab();
    ASSERT_EQ(shownPage->RowCount(), 2);
    EXPECT_EQ(shownPage->CellText(RowOfPath(shownPage, main), 1), "1.2");

    // The second client sees the links with their revision and the fix event.
    Hear(b);
    CDefectView* other = OpenOnSourceCode(b, id, 2);
    ASSERT_NE(other, nullptr);
    CSCCIDefectTab* otherPage = other->SourceCodeTab();
    ASSERT_EQ(otherPage->RowCount(), 2) << ::testing::PrintToString(services_->Texts());
    EXPECT_EQ(otherPage->CellText(RowOfPath(otherPage, main), 1), "1.2");
    // readme.txt has revision 1.1 in RCS, yet its column is empty: attaching a file does not fill
    // it, a check-in from the page does.
    EXPECT_EQ(otherPage->CellText(RowOfPath(otherPage, readme), 1), "");
    ASSERT_EQ(other->WorkflowTab()->events->topLevelItemCount(), 1);
    EXPECT_EQ(other->WorkflowTab()->events->topLevelItem(0)->text(1).toStdString(), "Fix");
}

TEST_F(SccTabServersTest, CvsFilesOfAWorkingCopyAreAttachedUpdatedAndCommittedWithTheFixEvent) {
    // The repository is created, filled from a scratch folder and checked out to "wc". The
    // check-out is needed because CVS works on folders that carry its own control data, which a
    // plain copy of the files would lack.
    ax::testing::CvsTestRepository repository;
    ASSERT_TRUE(repository.Init(PathOf("repo")));
    ASSERT_TRUE(repository.Import("mod", {{"a.txt", "alpha\n"}, {"lib/b.txt", "beta\n"}}, PathOf("scratch")));
    ASSERT_TRUE(repository.Checkout("mod", PathOf(""), "wc"));
    const std::string wc = PathOf("wc");
    // The empty module path means that no installed provider is registered for CVS. The working
    // copy is passed as the project name, while the repository itself is given as the location in
    // ConfigureClient.
    ChooseProvider("CVS", "", wc);
    StartServers(2);
    Client* a = nullptr;
    Client* b = nullptr;
    ASSERT_NO_FATAL_FAILURE(LogOnBoth(a, b));
    ConfigureClient(a, PathOf("repo"), wc + "/");
    ConfigureClient(b, PathOf("repo"), "");
    if (HasFatalFailure()) return;
    Use(a);
    ASSERT_TRUE(a->Manager()->OpenListWindow(kRecordKindDefect));
    const int32_t id = a->List()->DefectList().RecordIdAt(1);
    CDefectView* view = OpenOnSourceCode(a, id, 1);
    ASSERT_NE(view, nullptr);
    CSCCIDefectTab* page = view->SourceCodeTab();
    // CVS has no check-out to lock a file: its get is called "Check out", its check-in "Commit".
    EXPECT_FALSE(page->Button(kCtlSccCheckout)->isVisibleTo(page));
    // isVisibleTo asks whether the button would show if the page did, so the answer does not
    // depend on the window really being on the screen.
    EXPECT_FALSE(page->Button(kCtlSccUndo)->isVisibleTo(page));
    EXPECT_EQ(page->Button(kCtlSccGet)->text().toStdString(), "Check out");
    EXPECT_EQ(page->Button(kCtlSccCheckin)->text().toStdString(), "Commit");

    Expect("341", AttachFiles({{"lib", "b.txt"}, {"wc", "a.txt"}}));
    page->Button(kCtlSccAttach)->click();
    Settle();
    ASSERT_EQ(page->RowCount(), 2) << ::testing::PrintToString(services_->Texts());
    const std::string fileA = wc + "/a.txt";
    const int row = RowOfPath(page, fileA);
    ASSERT_GE(row, 0) << ::testing::PrintToString(ColumnTexts(page, 0));
    SelectOnlyRow(page, row);
    EXPECT_TRUE(page->Button(kCtlSccGet)->isEnabled());
    EXPECT_TRUE(page->Button(kCtlSccCheckin)->isEnabled()) << "Commit follows Get";
    // The menu is built and read without being shown, and the caller owns it. Separators are left
    // out of the comparison, but the order of the entries counts.
    std::unique_ptr<QMenu> menu = page->BuildContextMenu();
    ASSERT_NE(menu, nullptr);
    std::vector<std::string> items;
    for (QAction* action : menu->actions())
        if (!action->isSeparator()) items.push_back(action->text().toStdString());
    EXPECT_EQ(items, (std::vector<std::string>{"Attach", "Detach", "Check out", "Commit", "View", "History"}));

    // Get brings back the repository's text; the dialog makes the file writable.
    WriteSccFile(fileA, "scribbled\n");
    Expect("135", [](QDialog* d) {
        EXPECT_EQ(d->windowTitle().toStdString(), "Check out File(s)");
        auto* writable = FindControl<QCheckBox>(d, 1007);
        ASSERT_NE(writable, nullptr);
        // Ticked but disabled: with CVS the user sees that the file will be writable and cannot
        // choose otherwise.
        EXPECT_TRUE(writable->isChecked());
        EXPECT_FALSE(writable->isEnabled());
        Press(d, 1);
    });
    page->Button(kCtlSccGet)->click();
    Settle();
    // No answer was queued for this box, so it takes its default. The size is asserted before the
    // first box is read, because an empty list would have no element 0.
    ASSERT_EQ(services_->boxes.size(), 1u) << "the changed file is not overwritten unasked";
    EXPECT_EQ(services_->boxes[0].text,
              "Local file " + fileA + " has been modified.  Do you wish to overwrite this file and lose all local changes?\n");
    EXPECT_EQ(ReadSccFile(fileA), "scribbled\n") << "the box's default answer keeps the user's work";
    services_->boxes.clear();
    // The answer has to be queued before the click, since the box opens while the click is being
    // handled. The earlier boxes were cleared, so later counts start from zero again.
    services_->AnswerNext(kIdYes);
    Expect("135", [](QDialog* d) { Press(d, 1); });
    page->Button(kCtlSccGet)->click();
    Settle();
    EXPECT_EQ(ReadSccFile(fileA), "alpha\n");

    // Commit with the fix event.
    WriteSccFile(fileA, "alpha\nfixed\n");
    services_->boxes.clear();
    Expect("342", [](QDialog* d) {
        EXPECT_EQ(d->windowTitle().toStdString(), "Commit File(s)");
        auto* keep = FindControl<QCheckBox>(d, 1005);
        ASSERT_NE(keep, nullptr);
        EXPECT_TRUE(keep->isChecked());
        EXPECT_FALSE(keep->isEnabled());
        FindControl<QPlainTextEdit>(d, 1018)->setPlainText(QStringLiteral("Fixes the alpha"));
        Press(d, kSccCheckinAndFix);
    });
    std::string notes;
    Expect("448", AnswerFixEvent(&notes));
    page->Button(kCtlSccCheckin)->click();
    Settle();
    EXPECT_TRUE(script_.empty()) << ::testing::PrintToString(shown_);
    EXPECT_EQ(notes, "Fixes the alpha");
    // The stored file was at 1.1, so 1.2 stands for one commit. The get before it left the
    // revision alone.
    EXPECT_EQ(page->CellText(RowOfPath(page, fileA), 1), "1.2");
    EXPECT_TRUE(services_->boxes.empty()) << ::testing::PrintToString(services_->Texts());
    for (int control : {kCtlType, kCtlFoundBy}) FindControl<QComboBox>(view, control)->setCurrentIndex(1);
    Press(view, kCtlOkAdd);
    Settle();
    EXPECT_TRUE(services_->boxes.empty()) << ::testing::PrintToString(services_->Texts());

    Hear(b);
    CDefectView* other = OpenOnSourceCode(b, id, 2);
    ASSERT_NE(other, nullptr);
    ASSERT_EQ(other->SourceCodeTab()->RowCount(), 2);
    EXPECT_EQ(other->SourceCodeTab()->CellText(RowOfPath(other->SourceCodeTab(), fileA), 1), "1.2");
    ASSERT_EQ(other->WorkflowTab()->events->topLevelItemCount(), 1);
    EXPECT_EQ(other->WorkflowTab()->events->topLevelItem(0)->text(1).toStdString(), "Fix");
}

TEST_F(SccTabServersTest, OwnLibraryFilesAreFetchedCheckedOutAndCheckedInAsANewVersionWithTheFixEvent) {
    std::string why;
    // Create makes the repository on disk and Open gives the object that is used to fill it. A
    // step that fails puts its reason into why, which the assertion prints.
    ASSERT_TRUE(ax::scc::OwnRepository::Create(PathOf("repo"), "anna", "s3cret", "Main", &why)) << why;
    ax::scc::OwnRepository repository;
    ASSERT_TRUE(repository.Open(PathOf("repo"), &why)) << why;
    ASSERT_TRUE(repository.AddFile("Main", "/Proj/src/a.c", "int a;\n", "anna", "added", &why)) << why;
    ASSERT_TRUE(repository.AddFile("Main", "/Proj/src/b.c", "int b;\n", "anna", "added", &why)) << why;
    // Unlike the RCS and CVS tests, this one starts without local files. The folder is empty until
    // Get writes into it, and the user has to name it in the dialog.
    ASSERT_EQ(::mkdir(PathOf("work").c_str(), 0755), 0);
    ChooseProvider("Wexmoor SCM SCCI", AX_SCC_OWNLIB_MODULE, "Main::/Proj");
    StartServers(2);
    Client* a = LogOn();
    ASSERT_NE(a, nullptr);
    // The same "Main::/Proj" serves as project name and as project path, and it is also the start
    // of the paths in column 0. The user name and password are those the repository was created
    // with.
    ConfigureClient(a, PathOf("repo"), "Main::/Proj", "anna", "s3cret");
    if (HasFatalFailure()) return;
    ASSERT_TRUE(a->Manager()->OpenListWindow(kRecordKindDefect));
    const int32_t id = a->List()->DefectList().RecordIdAt(0);
    CDefectView* view = OpenOnSourceCode(a, id, 1);
    ASSERT_NE(view, nullptr);
    CSCCIDefectTab* page = view->SourceCodeTab();

    Expect("341", AttachFiles({{"src", "a.c"}, {"src", "b.c"}}));
    page->Button(kCtlSccAttach)->click();
    Settle();
    const std::string file = "Main::/Proj/src/a.c";
    ASSERT_EQ(ColumnTexts(page, 0), (std::vector<std::string>{"Main::/Proj/src/b.c", file}))
        << "controlled files go to the top, the last attached first";
    SelectOnlyRow(page, RowOfPath(page, file));

    // Get into the working folder the user names; check out; change; check in and fix.
    Expect("135", [this](QDialog* d) {
        // The file lands directly in the named folder: "/Proj/src/a.c" becomes "work/a.c", without
        // its "src" part. The check-in later takes the changed text from the same place.
        FindControl<QLineEdit>(d, 1006)->setText(QString::fromStdString(PathOf("work")));
        Press(d, 1);
    });
    page->Button(kCtlSccGet)->click();
    Settle();
    EXPECT_EQ(ReadSccFile(PathOf("work/a.c")), "int a;\n") << ::testing::PrintToString(services_->Texts());
    Expect("137", [](QDialog* d) { Press(d, 1); });
    page->Button(kCtlSccCheckout)->click();
    Settle();
    EXPECT_EQ(page->CellText(RowOfPath(page, file), 3), "anna") << ::testing::PrintToString(services_->Texts());
    WriteSccFile(PathOf("work/a.c"), "int a = 1;\n");
    Expect("342", [](QDialog* d) {
        FindControl<QPlainTextEdit>(d, 1018)->setPlainText(QStringLiteral("Fixes #12"));
        Press(d, kSccCheckinAndFix);
    });
    std::string notes;
    Expect("448", AnswerFixEvent(&notes));
    page->Button(kCtlSccCheckin)->click();
    Settle();
    EXPECT_TRUE(script_.empty()) << ::testing::PrintToString(shown_);
    // This library counts versions in whole numbers: the added file is 1 and the check-in makes it
    // 2.
    EXPECT_EQ(page->CellText(RowOfPath(page, file), 1), "2");
    EXPECT_EQ(page->CellText(RowOfPath(page, file), 3), "");
    EXPECT_EQ(notes, "Fixes #12");
    EXPECT_EQ(view->WorkflowTab()->events->topLevelItemCount(), 1);
    EXPECT_TRUE(services_->boxes.empty()) << ::testing::PrintToString(services_->Texts());
}

// A provider module shows its own boxes with Qt, past the client's message
// box service. The server stops while the own library's box is open, and
// the client's timer runs in that box's event loop: the lost connection is
// told after the user has closed the box, once, never over it.
TEST_F(SccTabServersTest, TheLostConnectionWaitsUntilAProviderModulesOwnBoxIsClosed) {
    // The folder name has a leading dash, a space, a dollar sign, a semicolon and quotes. It has
    // to pass through the file dialog and the provider unchanged, because the message checked at
    // the end repeats the path letter by letter.
    const std::string stuff = PathOf("-my $tuff; 'old'");
    ASSERT_EQ(::mkdir(stuff.c_str(), 0700), 0);
    // The folder must hold something: an empty one would be accepted as the place for a new
    // repository, and the box this test waits for would not appear.
    WriteSccFile(stuff + "/notes.txt", "mine\n");
    ChooseProvider("Wexmoor SCM SCCI", AX_SCC_OWNLIB_MODULE);
    StartServers(1);
    Client* a = LogOn();
    ASSERT_NE(a, nullptr);
    ax::platform::TestClock clock;
    // The test's clock is set before the check is scheduled, so the waiting times count on it and
    // the test can move them forward without really waiting.
    a->document->SetClock(&clock);
    a->document->ScheduleServerCheck();

    // The user browses for a repository folder and picks one that holds none.
    std::string said;
    std::vector<std::string> toldInsideTheBox;
    bool lostInsideTheBox = false;
    QTimer user;
    QWidget* answered = nullptr;
    QObject::connect(&user, &QTimer::timeout, [&] {
        // The module's boxes do not pass through Expect or the message box service, so a timer
        // plays the user from inside their event loops. It keeps ticking while a box closes; the
        // answered pointer stops it from answering the same box twice. The sheet is modal as well,
        // but it is neither a file dialog nor a message box and is left alone.
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr || modal == answered || !modal->isVisible()) return;
        if (qobject_cast<QFileDialog*>(modal) != nullptr) {
            answered = modal;
            // This is the object name of the name field in Qt's own file dialog; a dialog of the
            // desktop would have no such child.
            auto* name = modal->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(name, nullptr);
            name->setText(QString::fromStdString(stuff));
            QTest::keyClick(name, Qt::Key_Return);
        } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            answered = modal;
            said = box->text().toStdString();
            // The server stops; the timer finds it (a failed handshake, then
            // a due attempt to reconnect) while the module's box is open.
            EXPECT_EQ(servers_->StopServerWithin(60), 0);
            a->document->PeriodicServerCheck();
            // The first check finds the failed handshake and the next attempt is due after the
            // reconnect interval. Without moving the clock the second check would come too early
            // to find the connection lost.
            clock.Advance(std::chrono::seconds(CNVDoc::kReconnectInterval));
            a->document->PeriodicServerCheck();
            lostInsideTheBox = a->document->IsConnectionLost();
            // The texts are copied before the click on OK, while the box is still open, because a
            // message told after it closes is allowed.
            toldInsideTheBox = services_->Texts();
            QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
        }
    });
    // The timer has to run before the sheet opens, because RunSccSettings does not return until
    // the sheet has been closed.
    user.start(10);
    RunSccSettings(a, [&](QDialog* d) {
        auto* sheet = dynamic_cast<ConfigureSCCISheet*>(d);
        ASSERT_NE(sheet, nullptr);
        ConfigureSCCIPageBase* page = ShowPage(sheet, 344);
        ASSERT_NE(page, nullptr);
        // The click returns after both the file dialog and the box have been answered by the
        // timer, so everything recorded inside the box can be checked on the next line.
        QTest::mouseClick(FindControl<QPushButton>(page, 1008), Qt::LeftButton);
        EXPECT_TRUE(toldInsideTheBox.empty()) << ::testing::PrintToString(toldInsideTheBox);
        // The box closed: the next step tells it (over the sheet, a dialog
        // and no box), and the one after it no more.
        a->document->PeriodicServerCheck();
        // The second of two checks after the box has closed must add nothing: the list below holds
        // the text exactly once.
        a->document->PeriodicServerCheck();
        EXPECT_EQ(services_->Texts(), std::vector<std::string>{CNVDoc::kConnectionLostText});
        // Cancel: the sheet's lock went with the lost connection, and no
        // request goes out to give it back.
        Press(d, 2);
    });
    user.stop();
    // This and the flag below also prove that the box really appeared; without it the list of
    // texts told inside the box would be empty for the wrong reason.
    EXPECT_EQ(said, stuff + " is not a repository of the source-control library, and it is not empty. Choose the "
                            "folder of a repository, or an empty folder for a new repository.");
    EXPECT_TRUE(lostInsideTheBox);
    EXPECT_EQ(services_->Texts(), std::vector<std::string>{CNVDoc::kConnectionLostText});
    EXPECT_TRUE(a->document->IsConnectionLost());
}

// Undo, history, view and detach on RCS links: the undo puts the stored
// text back, the history lists every revision with its comment, viewing
// opens a text file through the desktop and refuses a program, and a detach
// the user asked not to confirm again goes through at once.
TEST_F(SccTabServersTest, RcsLinksAreUndoneShownWithHistoryViewedAndDetached) {
    Client* a = nullptr;
    CDefectView* view = nullptr;
    AttachTwoRcsFiles(1, &a, &view);
    if (HasFatalFailure()) return;
    CSCCIDefectTab* page = view->SourceCodeTab();
    const std::string main = project_ + "/src/main.c";
    const std::string readme = project_ + "/readme.txt";
    ASSERT_EQ(page->RowCount(), 2);

    // Undo a check-out with Replace: the stored text comes back, read-only.
    SelectOnlyRow(page, RowOfPath(page, main));
    Expect("137", [](QDialog* d) { Press(d, 1); });
    page->Button(kCtlSccCheckout)->click();
    Settle();
    WriteSccFile(main, "a change to throw away\n");
    Expect("138", [](QDialog* d) {
        auto* local = FindControl<QComboBox>(d, 1011);
        ASSERT_NE(local, nullptr);
        // The dialog's first entry, Replace, stays chosen, since the action just presses OK.
        EXPECT_EQ(local->count(), 3) << "Replace, Leave, Delete";
        Press(d, 1);
    });
    services_->AnswerNext(kIdYes);  // the changed local file may be overwritten
    page->Button(kCtlSccUndo)->click();
    Settle();
    EXPECT_EQ(ReadSccFile(main), "first of src/main.c\n") << ::testing::PrintToString(services_->Texts());
    EXPECT_EQ(page->CellText(RowOfPath(page, main), 3), "");
    EXPECT_TRUE(page->Button(kCtlSccCheckout)->isEnabled());

    // A second revision, then the history window.
    Expect("137", [](QDialog* d) { Press(d, 1); });
    page->Button(kCtlSccCheckout)->click();
    Settle();
    WriteSccFile(main, "second\n");
    // OK is pressed here in place of the button that also fixes, so no event dialog follows and
    // none is queued.
    Expect("342", [](QDialog* d) {
        FindControl<QPlainTextEdit>(d, 1018)->setPlainText(QStringLiteral("The second revision"));
        Press(d, 1);
    });
    page->Button(kCtlSccCheckin)->click();
    Settle();
    EXPECT_EQ(page->CellText(RowOfPath(page, main), 1), "1.2");
    std::vector<std::string> versions;
    std::string comment;
    Expect("360", [&versions, &comment](QDialog* d) {
        EXPECT_EQ(d->windowTitle().toStdString(), "File History: main.c");
        auto* list = FindControl<QTreeWidget>(d, 2113);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->columnCount(), 4) << "RCS reports an action";
        for (int r = 0; r < list->topLevelItemCount(); ++r) versions.push_back(list->topLevelItem(r)->text(0).toStdString());
        // Row 0 is the newest revision, and selecting it fills the comment field. The text is
        // copied before the selection is cleared, because clearing empties the field again.
        list->topLevelItem(0)->setSelected(true);
        comment = FindControl<QPlainTextEdit>(d, 1629)->toPlainText().toStdString();
        list->clearSelection();
        EXPECT_TRUE(FindControl<QPlainTextEdit>(d, 1629)->toPlainText().isEmpty());
        Press(d, 2);
    });
    page->Button(kCtlSccHistory)->click();
    Settle();
    EXPECT_EQ(versions, (std::vector<std::string>{"1.2", "1.1"}));
    EXPECT_EQ(comment, "The second revision");

    // View: the registered application opens the text file; a program is
    // never started, whatever the view option.
    SelectOnlyRow(page, RowOfPath(page, readme));
    Expect("359", [](QDialog* d) {
        FindControl<QRadioButton>(d, 2169)->setChecked(true);
        Press(d, 1);
    });
    services_->boxes.clear();
    page->Button(kCtlSccView)->click();
    Settle();
    EXPECT_EQ(services_->opened, std::vector<std::string>{readme});
    EXPECT_TRUE(services_->boxes.empty()) << ::testing::PrintToString(services_->Texts());
    // The content is still plain text; the execute bits alone make the page refuse it. The list of
    // opened files is not cleared in between, so a size of 1 means that the second View added
    // nothing.
    ASSERT_EQ(::chmod(readme.c_str(), 0555), 0);
    Expect("359", [](QDialog* d) { Press(d, 1); });
    page->Button(kCtlSccView)->click();
    Settle();
    EXPECT_EQ(services_->opened.size(), 1u) << "a file with the execute bit is not opened";
    ASSERT_EQ(services_->boxes.size(), 1u);
    EXPECT_EQ(services_->boxes[0].text,
              "The file " + readme + " is a program or executable script; it is not opened, so that it cannot run.");

    // Detach: confirmed once with "only with Shift" ticked, the next detach asks nothing.
    Expect("353", [](QDialog* d) {
        FindControl<QCheckBox>(d, 2154)->setChecked(true);
        Press(d, 1);
    });
    // readme.txt is still the selected row from the View steps, so main.c is the one that stays.
    page->Button(kCtlSccDetach)->click();
    Settle();
    EXPECT_EQ(ColumnTexts(page, 0), std::vector<std::string>{main});
    SelectOnlyRow(page, 0);
    // No action is queued for this detach. It goes through without a question because of the tick
    // set before and because SetUp keeps Shift up.
    page->Button(kCtlSccDetach)->click();
    Settle();
    EXPECT_EQ(page->RowCount(), 0);
    EXPECT_TRUE(script_.empty());
    // The page has no rows left, but the defect still holds both links, marked as deleted until it
    // is saved. The list of links counts from 1.
    int deleted = 0;
    for (int32_t i = 1; i <= view->GetDefect()->GetSCCFileCount(); ++i)
        deleted += view->GetDefect()->GetSourceFileAt(i)->IsDeleted() ? 1 : 0;
    EXPECT_EQ(deleted, 2) << "both links are removed when the defect is saved";
    page->List()->clearSelection();
    services_->boxes.clear();
    // The handler is called directly, so the message is reached whether or not the button can be
    // clicked with nothing selected.
    page->OnDetach();
    ASSERT_EQ(services_->boxes.size(), 1u);
    EXPECT_EQ(services_->boxes[0].text, "There are no files selected to Detach.");
}

// The picture of the Source Code page for the documentation: two RCS files,
// one checked in for the defect, the other checked out. It runs only when
// AX_SCREENSHOT_DIR names the folder for the pictures (make screenshots).
// One pair of servers for the sheet's whole story (they are slow to start).
TEST_F(SccTabServersTest, TheSettingsSheetConfiguresCvsAgainstThePserverReleasesItsLockAndReportsAFailedSave) {
    ax::testing::CvsTestRepository repository;
    ASSERT_TRUE(repository.Init(PathOf("repo")));
    ASSERT_TRUE(repository.Import("mod", {{"a.txt", "alpha\n"}, {"lib/b.txt", "beta\n"}}, PathOf("scratch")));
    ASSERT_TRUE(repository.Checkout("mod", PathOf(""), "wc"));
    // A CVS server with a login is needed here because the sheet's password test has to be refused
    // by a real server. ChooseProvider is not called: the sheet itself must make the choice.
    ax::testing::CvsTestPserver pserver;
    std::string why;
    ASSERT_TRUE(pserver.Start(PathOf("repo"), "anna", "right one", dir_, &why)) << why;
    const std::string wc = PathOf("wc");
    StartServers(2);
    Client* a = nullptr;
    Client* b = nullptr;
    ASSERT_NO_FATAL_FAILURE(LogOnBoth(a, b));
    Use(a);
    ASSERT_EQ(a->document->GetSccController(), nullptr) << "no provider is configured on this machine";
    ASSERT_TRUE(a->Manager()->OpenListWindow(kRecordKindDefect));
    // The defect is opened before any provider exists and stays open through the first settings
    // runs, so the test can later see an open page take up the new provider.
    CDefectView* view = OpenOnSourceCode(a, a->List()->DefectList().RecordIdAt(0), 1);
    ASSERT_NE(view, nullptr);
    CSCCIDefectTab* tab = view->SourceCodeTab();
    EXPECT_FALSE(tab->Button(kCtlSccAttach)->isEnabled());
    const int32_t fix = EventIdNamed(a->document.get(), "Fix");
    std::vector<std::string> pathsShown;

    // What the user typed and then cancelled stays out of the document too.
    const std::string passwordBefore = a->document->GetUserDisplaySettings()->m_sccPassword.GetCString();
    RunSccSettings(a, [](QDialog* d) {
        auto* sheet = dynamic_cast<ConfigureSCCISheet*>(d);
        ConfigureSCCIPageBase* local = sheet->Page(343);
        auto* providers = FindControl<QListWidget>(local, 2094);
        providers->setCurrentRow(providers->count() - 1);
        // The choice in the list takes effect with this button. The page shown next does not exist
        // in the sheet before that.
        Press(local, 2102);
        ConfigureSCCIPageBase* user = ShowPage(sheet, 344);
        ASSERT_NE(user, nullptr);
        FindControl<QLineEdit>(user, 2101)->setText(QStringLiteral("typed, then cancelled"));
        // The page with the typed text is left before Cancel, so the cancel is tested for text
        // that the user has already moved away from.
        ShowPage(sheet, 343);
        Press(d, 2);
    });
    EXPECT_EQ(a->document->GetUserDisplaySettings()->m_sccPassword.GetCString(), passwordBefore);
    EXPECT_EQ(a->document->GetSccController(), nullptr);

    RunSccSettings(a, [&](QDialog* d) {
        auto* sheet = dynamic_cast<ConfigureSCCISheet*>(d);
        ASSERT_NE(sheet, nullptr);
        EXPECT_TRUE(sheet->HasLock());
        // Without a provider only the machine's choice is offered; CVS needs no installed module.
        EXPECT_EQ(TabCaptions(sheet), std::vector<std::string>{"Local Options"});
        ConfigureSCCIPageBase* local = sheet->Page(343);
        auto* providers = FindControl<QListWidget>(local, 2094);
        const QList<QListWidgetItem*> cvs = providers->findItems(QStringLiteral("CVS"), Qt::MatchExactly);
        ASSERT_EQ(cvs.size(), 1);
        providers->setCurrentItem(cvs.front());
        Press(local, 2102);
        EXPECT_EQ(FindControl<QLineEdit>(local, 1629)->text().toStdString(), "CVS");
        EXPECT_EQ(TabCaptions(sheet), (std::vector<std::string>{"Local Options", "User Options", "Project Paths",
                                                                "Database Options", "Check In Options"}));

        // The CVS login: working path, connection string and password (no user name).
        ConfigureSCCIPageBase* user = ShowPage(sheet, 344);
        ASSERT_NE(user, nullptr);
        EXPECT_EQ(FindControl<QLabel>(user, 2202)->text().toStdString(), "Project working path:");
        EXPECT_EQ(FindControl<QLabel>(user, 2174)->text().toStdString(), "Repository connection string: ");
        EXPECT_TRUE(FindControl<QLabel>(user, 2207)->isVisibleTo(user));
        // The login has no field for a user name because the connection string already carries it.
        EXPECT_FALSE(FindControl<QLineEdit>(user, 2100)->isVisibleTo(user));
        FindControl<QLineEdit>(user, 2201)->setText(QString::fromStdString(wc));
        FindControl<QLineEdit>(user, 1629)->setText(QString::fromStdString(pserver.RootFor("anna")));
        // The wrong password comes first. A success alone would not show that the server had
        // really been asked.
        FindControl<QLineEdit>(user, 2101)->setText(QStringLiteral("wrong"));
        Press(user, 1435);
        ASSERT_EQ(services_->boxes.size(), 1u);
        EXPECT_NE(services_->boxes[0].text.find("invalid password"), std::string::npos) << services_->boxes[0].text;
        FindControl<QLineEdit>(user, 2101)->setText(QStringLiteral("right one"));
        Press(user, 1435);
        // The boxes are not cleared in this run: one for the refusal, one for the success. The
        // count is still 2 after OK, which shows that the rest of the sheet and the save raised no
        // further message.
        ASSERT_EQ(services_->boxes.size(), 2u);
        EXPECT_EQ(services_->boxes[1].text, "Your username and password have been validated!");
        // The picture of the CVS login for the documentation (make screenshots).
        if (const char* folder = std::getenv("AX_SCREENSHOT_DIR"); folder != nullptr && *folder != '\0')
            EXPECT_TRUE(sheet->grab().save(QString::fromStdString(std::string(folder) + "/scc-integration-settings.png")));

        // The working copy's folders; the same folder added twice is listed once.
        ConfigureSCCIPageBase* paths = ShowPage(sheet, 345);
        ASSERT_NE(paths, nullptr);
        auto* tree = FindControl<QTreeWidget>(paths, 2096);
        ASSERT_GT(tree->topLevelItemCount(), 0) << FindControl<QLabel>(paths, 2142)->text().toStdString();
        tree->setCurrentItem(tree->topLevelItem(0));
        Press(paths, 2101);
        Press(paths, 2101);
        auto* selected = FindControl<QListWidget>(paths, 2097);
        // The texts are copied out because the list belongs to the sheet and cannot be read after
        // it has closed.
        for (int i = 0; i < selected->count(); ++i) pathsShown.push_back(selected->item(i)->text().toStdString());

        ConfigureSCCIPageBase* options = ShowPage(sheet, 348);
        ASSERT_NE(options, nullptr);
        EXPECT_FALSE(FindControl<QGroupBox>(options, 2173)->isVisibleTo(options)) << "Perforce only";
        // The placeholder is stored as typed; the second client reads "Fixes %DNUM%" back
        // unchanged.
        FindControl<QPlainTextEdit>(options, 1629)->setPlainText(QStringLiteral("Fixes %DNUM%"));
        ConfigureSCCIPageBase* checkin = ShowPage(sheet, 454);
        ASSERT_NE(checkin, nullptr);
        auto* events = FindControl<QComboBox>(checkin, 1022);
        EXPECT_EQ(events->itemText(0).toStdString(), "<none>");
        events->setCurrentIndex(events->findData(fix));
        Press(d, 1);
    });
    EXPECT_EQ(services_->boxes.size(), 2u) << ::testing::PrintToString(services_->Texts());
    ASSERT_EQ(pathsShown.size(), 1u);

    // The document now works with CVS, and its open tab says so.
    ASSERT_NE(a->document->GetSccController(), nullptr);
    EXPECT_EQ(SccProviderTypeOf(a->document->GetSccController()), kSccCvs);
    EXPECT_EQ(tab->Button(kCtlSccCheckin)->text().toStdString(), "Commit");
    EXPECT_TRUE(tab->Button(kCtlSccAttach)->isEnabled());

    // The save ended the lock; the other client reads what was saved.
    Use(b);
    // The lock is tested with the other client because only a different session shows that the
    // first one has given it up. The configuration is then read without a lock.
    ASSERT_TRUE(LockIsFree(b));
    ASSERT_TRUE(b->document->GetSccConfiguration(false, nullptr));
    ASSERT_NE(b->document->GetProjectPaths(), nullptr);
    ASSERT_EQ(b->document->GetProjectPaths()->GetCount(), 1);
    // Paths in the document are counted from 1, while the vector starts at 0, so both expressions
    // mean the first entry.
    EXPECT_EQ(std::string(b->document->GetProjectPaths()->GetPath(1)->m_path.GetCString()), pathsShown[0]);
    EXPECT_EQ(std::string(b->document->GetDbOptionsRecord()->m_checkInTemplate.GetCString()), "Fixes %DNUM%");
    EXPECT_EQ(b->document->GetDbOptionsRecord()->m_fixEventId, fix);

    // With the provider configured: OK, Cancel, a lost lock and switching the integration off.
    auto templateOf = [](Client* client) {
        // This reads the client's own copy in memory. To see what the server holds, the caller has
        // to fetch the configuration first.
        return std::string(client->document->GetDbOptionsRecord()->m_checkInTemplate.GetCString());
    };
    auto editTemplate = [](ConfigureSCCISheet* sheet, const char* text) {
        ConfigureSCCIPageBase* options = ShowPage(sheet, 348);
        ASSERT_NE(options, nullptr);
        auto* edit = FindControl<QPlainTextEdit>(options, 1629);
        // 255 characters at most.
        edit->setPlainText(QString(300, QLatin1Char('x')));
        EXPECT_EQ(edit->toPlainText().size(), 255);
        edit->setPlainText(QString::fromLatin1(text));
    };

    // OK without a change saves nothing and gives the lock back.
    services_->boxes.clear();
    Use(a);
    RunSccSettings(a, [](QDialog* d) {
        EXPECT_TRUE(dynamic_cast<ConfigureSCCISheet*>(d)->HasLock());
        Press(d, 1);
    });
    EXPECT_TRUE(services_->boxes.empty()) << ::testing::PrintToString(services_->Texts());
    Use(b);
    EXPECT_TRUE(LockIsFree(b));

    // Cancel after a change asks; Cancel in the box keeps the sheet and the
    // edit, No drops the change and the lock.
    RunSccSettings(a, [&](QDialog* d) {
        auto* sheet = dynamic_cast<ConfigureSCCISheet*>(d);
        editTemplate(sheet, "Dropped");
        // The answer is queued first because the box is asked and answered while Press is still
        // running. Cancel keeps the sheet open, so a second Press with the answer No is needed to
        // close it.
        services_->AnswerNext(kIdCancel);
        Press(d, 2);
        EXPECT_TRUE(d->isVisible());
        ASSERT_EQ(services_->boxes.size(), 1u);
        EXPECT_EQ(services_->boxes[0].text, ConfigureSCCISheet::kChangesMade);
        EXPECT_EQ(FindControl<QPlainTextEdit>(sheet->Page(348), 1629)->toPlainText().toStdString(), "Dropped");
        services_->AnswerNext(kIdNo);
        Press(d, 2);
        EXPECT_FALSE(d->isVisible());
    });
    EXPECT_EQ(services_->boxes.size(), 2u);
    // The client's own document still has the saved template, so an edit in the sheet does not
    // touch the document before it is saved.
    EXPECT_EQ(templateOf(a), "Fixes %DNUM%");
    Use(b);
    EXPECT_TRUE(LockIsFree(b));

    // A lock lost while the sheet was open (released here as an
    // administrator would) makes the server refuse the save: its reason is
    // told, and the sheet stays open with the edit until Cancel drops it.
    services_->boxes.clear();
    RunSccSettings(a, [&](QDialog* d) {
        auto* sheet = dynamic_cast<ConfigureSCCISheet*>(d);
        editTemplate(sheet, "Not stored");
        // The lock is released behind the sheet's back, so the sheet still tries to save and it is
        // the server that refuses.
        a->document->UnlockItem(AXFourCC("scpp"), 0);
        Press(d, 1);
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(FindControl<QPlainTextEdit>(sheet->Page(348), 1629)->toPlainText().toStdString(), "Not stored");
        services_->AnswerNext(kIdNo);
        Press(d, 2);
        EXPECT_FALSE(d->isVisible());
    });
    // Exactly two boxes are expected: the server's refusal after OK and the question about unsaved
    // changes after Cancel. The earlier ones were cleared, so the indexes start at 0.
    ASSERT_EQ(services_->boxes.size(), 2u) << ::testing::PrintToString(services_->Texts());
    EXPECT_NE(services_->boxes[0].text.find("not locked"), std::string::npos) << services_->boxes[0].text;
    EXPECT_EQ(services_->boxes[1].text, ConfigureSCCISheet::kChangesMade);
    Use(b);
    // The other client fetches the configuration again, because its copy in memory would show the
    // old template even if the refused text had been stored.
    ASSERT_TRUE(b->document->GetSccConfiguration(false, nullptr));
    EXPECT_EQ(templateOf(b), "Fixes %DNUM%");
    EXPECT_TRUE(LockIsFree(b));

    // Disabling the integration is saved at once; the sheet then closes only with OK.
    services_->boxes.clear();
    RunSccSettings(a, [&](QDialog* d) {
        ConfigureSCCIPageBase* local = ShowPage(dynamic_cast<ConfigureSCCISheet*>(d), 343);
        services_->AnswerNext(kIdYes);
        Press(local, 2213);
        // The change has already been saved at this point, so there is nothing left that Cancel
        // could take back.
        EXPECT_FALSE(FindControl<QPushButton>(d, 2)->isEnabled());
        EXPECT_FALSE(FindControl<QPushButton>(local, 2213)->isEnabled());
        // QDialog turns Escape into a call of reject(), so calling it directly tests that way out
        // without a key press.
        d->reject();
        EXPECT_TRUE(d->isVisible()) << "Escape and closing do nothing now";
        Press(d, 1);
    });
    ASSERT_EQ(services_->boxes.size(), 1u) << ::testing::PrintToString(services_->Texts());
    // A new settings object loads what the machine has stored, which shows that the choice was
    // written and not just changed in the running client.
    CSccLocalSettings machine;
    machine.Load(true);
    EXPECT_EQ(machine.GetProviderType(), kSccNoProvider);
    Use(b);
    EXPECT_TRUE(LockIsFree(b));
}

TEST_F(SccTabServersTest, ScreenshotOfTheSourceCodeTab) {
    const char* folder = std::getenv("AX_SCREENSHOT_DIR");
    // The skip stands before the helper that starts the servers, so a normal test run does not
    // spend that time. An empty variable counts as not set.
    if (folder == nullptr || *folder == '\0') GTEST_SKIP() << "AX_SCREENSHOT_DIR names no folder for the pictures";
    Client* a = nullptr;
    CDefectView* view = nullptr;
    AttachTwoRcsFiles(3, &a, &view);
    if (HasFatalFailure()) return;
    CSCCIDefectTab* page = view->SourceCodeTab();
    const std::string main = project_ + "/src/main.c";
    // main.c is checked in first so that it shows a revision and a time, and readme.txt is checked
    // out last and stays that way. The picture then shows both states side by side.
    SelectOnlyRow(page, RowOfPath(page, main));
    Expect("137", [](QDialog* d) { Press(d, 1); });
    page->Button(kCtlSccCheckout)->click();
    Settle();
    WriteSccFile(main, "second\n");
    Expect("342", [](QDialog* d) {
        FindControl<QPlainTextEdit>(d, 1018)->setPlainText(QStringLiteral("Fixes the crash on start"));
        Press(d, 1);
    });
    page->Button(kCtlSccCheckin)->click();
    Settle();
    SelectOnlyRow(page, RowOfPath(page, project_ + "/readme.txt"));
    Expect("137", [](QDialog* d) { Press(d, 1); });
    page->Button(kCtlSccCheckout)->click();
    Settle();
    // The columns with the path and the check-in time are widened to their contents, so the
    // picture does not show shortened texts. Settle runs again before the window is grabbed.
    for (int column : {0, 2}) page->List()->resizeColumnToContents(column);
    QWidget* window = a->LastRecordWindow();
    ASSERT_NE(window, nullptr);
    Settle();
    const std::string path = std::string(folder) + "/defect-source-code-tab.png";
    EXPECT_TRUE(window->grab().save(QString::fromStdString(path), "PNG")) << path;
}

}  // namespace
