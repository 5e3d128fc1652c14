// The defect record window on an offscreen frame over a document without a
// server (its records cached, the rights and field security as each test
// sets them): the title, the fields, hidden fields and tabs, reported-by
// records, the workflow events and their commands, the Notify list, the
// reply text, attachments and the Edit menu's items.
#include "client/records/defects/defect_view.h"
#include "client/shell/framework/window_installation.h"

#include <fstream>

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include "client/records/defects/attachments.h"
#include "client/records/defects/defect_controls.h"
#include "client/records/defects/defect_list_window.h"
#include "client/records/defects/defect_tabs.h"
#include "client/shell/document/ax_cache.h"
#include "client/shell/framework/framework_test_fixture.h"
#include "client/shell/framework/window_manager.h"
#include "foundation/protocol/ax_backend_server.h"
#include "foundation/protocol/ax_connection_messages.h"
#include "messages/ax_all_messages.h"
#include "messages/ax_attachment_messages.h"
#include "messages/ax_logon_messages.h"
#include "messages/ax_record_list_messages.h"
#include "testing/loopback_client.h"
#include "testing/loopback_server.h"
#include "testing/qt/user_input.h"
#include "model/defect.h"
#include "model/defect_test_fixture.h"
#include "model/defect_workflow.h"
#include "model/display_settings.h"
#include "model/field_security.h"
#include "model/history.h"
#include "model/field_definition.h"
#include "model/project_options.h"
#include "model/reported_by.h"
#include "model/user.h"

namespace {

using namespace ax::client;
using ax::testing::DocumentFrameTest;

class DefectViewTest : public DocumentFrameTest {
protected:
    WindowInstallation windows_;

    // Opens the document denied the rights, with users 5 and 6 ("Ann Bell"
    // twice, two people of one name) and the fixture's workflow, under the
    // project options given (none by default).
    void Open(std::vector<int32_t> denied = {}, CAXDbOptions* options = nullptr) {
        InstallDefectWindows(windows_);
        OpenDocument({}, std::move(denied), {}, options);
        auto* users = new CUserList();
        for (int32_t id : {5, 6, 7}) {
            auto* user = new CUser();
            user->m_recordId = id;
            user->FirstName = id == 7 ? "Carl" : "Ann";
            user->LastName = id == 7 ? "Dent" : "Bell";
            users->Add(user);
        }
        document_->GetLookup()->m_users.Set(users, true);
        auto* workflow = new CDefectWorkflow();
        defect_fixture::BuildWorkflow(*workflow);
        document_->SetWorkflow(workflow);
        services_->boxes.clear();
    }
    // A defect in the cache, shown in a record window of the mode.
    CDefectView* Show(std::unique_ptr<CDefect> defect, int32_t mode = 2) {
        const int32_t id = defect->m_recordId;
        document_->GetCache()->AddRecord(kRecordKindDefect, defect.release());
        auto* ids = new CAdvDynamicArray();
        ids->AppendValue(id);
        EXPECT_EQ(document_->OpenRecordWindow(kRecordKindDefect, mode, ids, 1, true, 0), 1);
        Settle();
        auto* window = dynamic_cast<CDefectViewWindow*>(Manager()->GetRegisteredWindows().back());
        return window != nullptr ? &window->View() : nullptr;
    }
    static std::unique_ptr<CDefect> Defect(int32_t id, int32_t number) {
        auto defect = std::make_unique<CDefect>();
        defect->m_recordId = id;
        defect->m_number = number;
        defect->SetSummary(CAXString("Crash on save"));
        defect->m_stateId = 1;
        return defect;
    }
    template <class T>
    static T* Control(QWidget* parent, int id) {
        T* control = FindControl<T>(parent, id);
        EXPECT_NE(control, nullptr) << id;
        return control;
    }
};

TEST_F(DefectViewTest, TheTitleNamesTheModeAndTheNumberUnlessTheNumberIsHidden) {
    Open();
    CDefectView* view = Show(Defect(41, 7));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetModeTitlePrefix(2), "View Defect #7");
    EXPECT_EQ(view->GetModeTitlePrefix(0), "Add Defect");
    view->GetDefect()->m_number = 0;
    EXPECT_EQ(view->GetModeTitlePrefix(1), "Edit Defect #---");
    document_->GetFieldSecurity()->SetFieldSecurity(1, kFieldSecurityEdit, kFieldHidden);
    EXPECT_EQ(view->GetModeTitlePrefix(1), "Edit Defect");
}

TEST_F(DefectViewTest, ADefectWithoutAReportGetsOneAndClosingAsksNothing) {
    Open();
    CDefectView* view = Show(Defect(41, 7), 2);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetDefect()->GetReportedByCount(), 1);
    EXPECT_FALSE(view->IsRecordModified());
    EXPECT_EQ(Control<QLineEdit>(view, kCtlSummary)->text().toStdString(), "Crash on save");
    EXPECT_EQ(Control<QLabel>(view->DetailTab(), kCtlRecordPosition)->text().toStdString(), "1 of 1");
}

TEST_F(DefectViewTest, HiddenFieldsVanishWithTheirTabsAndReadOnlyOnesAreDisabled) {
    Open();
    CFieldSecurityList* security = document_->GetFieldSecurity();
    security->SetFieldSecurity(55, kFieldSecurityEdit, kFieldHidden);
    for (int32_t field : {51, 50, 53, 37, 52}) security->SetFieldSecurity(field, kFieldSecurityEdit, kFieldHidden);
    security->SetFieldSecurity(25, kFieldSecurityEdit, kFieldHidden);
    security->SetFieldSecurity(2, kFieldSecurityEdit, kFieldReadOnly);
    security->SetFieldSecurity(13, kFieldSecurityEdit, kFieldHidden);
    security->SetFieldSecurity(64, kFieldSecurityEdit, kFieldHidden);
    CDefectView* view = Show(Defect(41, 7), 2);
    ASSERT_NE(view, nullptr);
    QTabWidget* tabs = Control<QTabWidget>(view, kCtlPageTabs);
    std::vector<std::string> titles;
    for (int i = 0; i < tabs->count(); ++i) titles.push_back(tabs->tabText(i).toStdString());
    // The user may see source-control links (right 102): the Source Code tab stays.
    EXPECT_EQ(titles, (std::vector<std::string>{"Detail", "Workflow", "Notify", "Source Code"}));
    EXPECT_TRUE(Control<QLineEdit>(view, kCtlReference)->isHidden());
    EXPECT_TRUE(Control<QLineEdit>(view, kCtlSummary)->isReadOnly());
    EXPECT_FALSE(Control<QLineEdit>(view, kCtlSummary)->isHidden());
    // The configuration page has only hidden fields.
    EXPECT_EQ(view->DetailTab()->inner->indexOf(view->DetailTab()->pages[2]), -1);
}

TEST_F(DefectViewTest, TheSelectorNamesEachReportOrItsNumberWhenNameAndDateAreHidden) {
    Open();
    auto defect = Defect(41, 7);
    // Stored records follow the edit set of field security.
    for (auto* record : {defect_fixture::NewReportedBy(5, defect_fixture::Date(2024, 3, 1), "first"),
                         defect_fixture::NewReportedBy(0, CNVDate(), "second")}) {
        record->m_recordId = 100 + defect->GetReportedByCount();
        defect->AddReportedBy(record, true);
    }
    CDefectView* view = Show(std::move(defect));
    ASSERT_NE(view, nullptr);
    const CDefect* shown = view->GetDefect();
    EXPECT_EQ(view->SelectorText(*shown->GetReportedByAt(1), 1), "Ann Bell - " + ShortDateText(defect_fixture::Date(2024, 3, 1)));
    EXPECT_EQ(view->SelectorText(*shown->GetReportedByAt(2), 2), "Unknown - ?\?/?\?/?\?");
    CFieldSecurityList* security = document_->GetFieldSecurity();
    security->SetFieldSecurity(9, kFieldSecurityEdit, kFieldHidden);
    security->SetFieldSecurity(8, kFieldSecurityEdit, kFieldHidden);
    EXPECT_EQ(view->SelectorText(*shown->GetReportedByAt(2), 2), "Record #2");
    // The spin counts downwards: its top position is the first record.
    QSpinBox* spin = view->DetailTab()->spin;
    EXPECT_EQ(spin->value(), 2);
    spin->setValue(1);
    EXPECT_EQ(view->GetCurrentReportedBy(), 2);
    EXPECT_EQ(view->DetailTab()->description->toPlainText().toStdString(), "second");
}

TEST_F(DefectViewTest, RemovingFromTheNotifyListGoesByIdNotByName) {
    Open();
    auto defect = Defect(41, 7);
    for (int32_t id : {5, 6, 7}) defect->m_notifyList.AppendValue(id);
    CDefectView* view = Show(std::move(defect), 0);
    ASSERT_NE(view, nullptr);
    // An added defect: the notify list is the new record's; give it the three people.
    for (int32_t id : {5, 6, 7}) view->GetDefect()->m_notifyList.AppendValue(id);
    view->LoadFields();
    QListWidget* list = view->NotifyTab()->list;
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(list->item(0)->text(), list->item(1)->text()) << "two people share the name";
    list->item(1)->setSelected(true);  // the second Ann Bell, id 6
    view->RemoveNotifyRecipients();
    std::vector<int32_t> left;
    for (int32_t i = 1; i <= view->GetDefect()->m_notifyList.GetCount(); ++i)
        left.push_back(view->GetDefect()->m_notifyList.GetValueAt(i));
    EXPECT_EQ(left, (std::vector<int32_t>{5, 7}));
    EXPECT_EQ(list->count(), 2);
}

TEST_F(DefectViewTest, TheReplyQuotesEachLineAndLeavesNoSignAfterAClosingLineFeed) {
    EXPECT_EQ(CDefectView::QuotedDescription("one\r\ntwo"), ">one\r\n>two\r\n\r\n");
    EXPECT_EQ(CDefectView::QuotedDescription("one\r\n"), ">one\r\n\r\n\r\n");
    EXPECT_EQ(CDefectView::QuotedDescription("x"), ">x\r\n\r\n");
}

TEST_F(DefectViewTest, AttachmentSizesAndTheFilesTheClientCanShow) {
    struct Size {
        int64_t bytes;
        const char* text;
    };
    for (const Size& s : {Size{99999, "99999"}, Size{100000, "97K"}, Size{9999999, "9765K"},
                          Size{10000000, "9MB"}})
        EXPECT_EQ(AttachmentSizeText(s.bytes), s.text) << s.bytes;
    struct View {
        const char* name;
        bool viewable;
    };
    for (const View& v : {View{"a.BMP", true}, View{"notes.txt", true}, View{"page.HTM", true},
                          View{"shot.JPG", true}, View{"letter.doc", false}, View{"sheet.xls", false},
                          View{"tool.exe", false}, View{"noending", false}})
        EXPECT_EQ(IsViewableAttachment(v.name), v.viewable) << v.name;
}

TEST_F(DefectViewTest, OpeningAnExtractedFileNeverRunsAProgram) {
    Open();
    auto put = [this](const char* name, const std::string& bytes, mode_t mode) {
        const std::string path = PathOf(name);
        std::ofstream(path, std::ios::binary) << bytes;
        chmod(path.c_str(), mode);
        return path;
    };
    struct Case {
        std::string path;
        bool opened;
    };
    const Case cases[] = {
        {put("report.pdf", "%PDF-1.4\n", 0644), true},
        {put("notes.txt", "plain words\n", 0644), true},
        {put("setup.exe", "MZ\x90", 0644), false},
        {put("run.sh", "echo hi\n", 0644), false},
        {put("launcher.desktop", "[Desktop Entry]\nExec=xterm\n", 0644), false},
        {put("script", "#!/bin/sh\necho hi\n", 0644), false},
        {put("tool", "data", 0755), false},
        {put("program.bin.txt", std::string("\x7f" "ELF\x02\x01\x01", 7) + std::string(64, '\0'), 0644), false},
    };
    for (const Case& c : cases) {
        services_->opened.clear();
        services_->boxes.clear();
        EXPECT_EQ(OpenExtractedFile(c.path), c.opened) << c.path;
        EXPECT_EQ(services_->opened.size(), c.opened ? 1u : 0u) << c.path;
        if (!c.opened) EXPECT_EQ(services_->Texts(), std::vector<std::string>{kAttachmentIsProgram}) << c.path;
    }
}

TEST_F(DefectViewTest, EventsShowInTheirOrderAndTheEditMenuFollowsTheTabs) {
    Open();
    auto defect = Defect(41, 7);
    defect->AddEvent(defect_fixture::NewEvent(11, 5, defect_fixture::Date(2024, 1, 2), {5}, 2), true, document_->GetDefectWorkflow());
    auto* child = defect_fixture::NewEvent(15, -2, defect_fixture::Date(2024, 1, 3));
    child->m_parentId = 900;
    defect->AddEvent(child, true, document_->GetDefectWorkflow());
    CDefectView* view = Show(std::move(defect));
    ASSERT_NE(view, nullptr);
    CDefectEventTable* events = view->WorkflowTab()->events;
    ASSERT_EQ(events->topLevelItemCount(), 2);
    EXPECT_EQ(events->topLevelItem(0)->text(1).toStdString(), "Assign");
    EXPECT_EQ(events->topLevelItem(1)->text(1).toStdString(), "__Comment");
    EXPECT_EQ(events->topLevelItem(1)->text(3).toStdString(), "System");
    EXPECT_TRUE(events->topLevelItem(1)->isSelected()) << "the last event is selected";
    EXPECT_TRUE(events->DateColumnFits()) << "no date is cut off";

    auto* window = dynamic_cast<CDefectViewWindow*>(Manager()->GetRegisteredWindows().back());
    QTabWidget* tabs = Control<QTabWidget>(view, kCtlPageTabs);
    tabs->setCurrentWidget(view->WorkflowTab());
    Settle();
    auto count = [this](int id) {
        const std::vector<int> items = EditMenu();
        return std::count(items.begin(), items.end(), id);
    };
    EXPECT_EQ(count(kCmdViewSelected), 1);
    tabs->setCurrentWidget(view->WorkaroundTab());
    EXPECT_EQ(count(kCmdViewSelected), 0);
    tabs->setCurrentWidget(view->WorkflowTab());
    EXPECT_EQ(count(kCmdViewSelected), 1) << "inserted once";
    CCmdUI ui(kCmdEditSelected);
    ASSERT_TRUE(window->OnCmdMsg(kCmdEditSelected, &ui));
    EXPECT_EQ(ui.GetText()->toStdString(), "Edit Action...\tCtrl+E");
    EXPECT_FALSE(ui.IsEnabled()) << "a view-mode window edits nothing";
}

// With the first custom field on the main page, the field has a row of its
// own below the last field, "Date Entered:", and hides none of it.
TEST_F(DefectViewTest, TheFirstCustomFieldOnTheMainPageTakesARowBelowDateEntered) {
    auto* options = new CAXDbOptions();
    options->m_customFieldsOnMain = 1;
    Open({}, options);
    auto* definitions = new CAXFieldDefinitionList();
    auto* module = new CAXFieldDefinition();
    module->m_recordId = 501;
    module->m_EntityType = kRecordKindDefect;
    module->m_EntityRID = 0;
    module->m_FieldID = kFirstCustomFieldId + 1;
    module->m_FieldType = kFieldTypeEditBox;
    module->m_ShortName = "Module";
    module->m_Position = 1;
    definitions->AddItem(module);
    document_->GetLookup()->m_fieldDefinitions.Set(definitions, true);
    CDefectView* view = Show(Defect(41, 7));
    ASSERT_NE(view, nullptr);
    auto* label = Control<QLabel>(view, 2144);
    auto* field = Control<QLineEdit>(view, 2145);
    auto* dateLabel = Control<QLabel>(view, 1535);
    QWidget* date = Control<QWidget>(view, kCtlDateEntered);
    ASSERT_TRUE(label != nullptr && field != nullptr && dateLabel != nullptr && date != nullptr);
    EXPECT_TRUE(label->isVisible());
    EXPECT_EQ(label->text().toStdString(), "Module:");
    for (QWidget* custom : {static_cast<QWidget*>(label), static_cast<QWidget*>(field)})
        for (QWidget* entered : {static_cast<QWidget*>(dateLabel), date}) {
            EXPECT_FALSE(custom->geometry().intersects(entered->geometry()))
                << custom->objectName().toStdString() << " covers " << entered->objectName().toStdString();
            EXPECT_GE(custom->geometry().top(), entered->geometry().bottom());
        }
    EXPECT_FALSE(Control<QLabel>(view, 2147)->isVisible()) << "one field was asked for";
}

// Text cut from the multi-line description comes back with Undo, from the
// keys and from the Edit menu's command, whose states follow the field.
TEST_F(DefectViewTest, UndoBringsBackTextCutFromTheDescriptionAndTheEditMenuFollows) {
    Open();
    auto* me = new CUser();
    me->m_recordId = document_->GetCurrentUserId();
    document_->GetCache()->AddRecord(kRecordKindUser, me);
    ASSERT_EQ(Manager()->OpenRecordWindow(kRecordKindDefect, 0, nullptr, 1, false, nullptr, 0), 1);
    Settle();
    auto* window = dynamic_cast<CDefectViewWindow*>(Manager()->GetRegisteredWindows().back());
    ASSERT_NE(window, nullptr);
    auto* description = Control<QPlainTextEdit>(window, kCtlDescription);
    ASSERT_NE(description, nullptr);
    auto enabled = [window](int id) {
        CCmdUI ui(id);
        return window->OnCmdMsg(id, &ui) && ui.IsEnabled();
    };
    ax::testing::ClickOnScreen(description);
    ASSERT_EQ(QApplication::focusWidget(), description);
    QTest::keyClicks(description, QStringLiteral("Crashes on save"));
    EXPECT_FALSE(enabled(kCmdCut)) << "nothing is selected";
    QTest::keyClick(description, Qt::Key_A, Qt::ControlModifier);
    EXPECT_TRUE(enabled(kCmdCut));
    QTest::keyClick(description, Qt::Key_X, Qt::ControlModifier);
    EXPECT_TRUE(description->toPlainText().isEmpty());
    EXPECT_TRUE(enabled(kCmdUndo));
    QTest::keyClick(description, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(description->toPlainText().toStdString(), "Crashes on save");

    // The menu's commands, as the frame offers them to the active window.
    QTest::keyClick(description, Qt::Key_A, Qt::ControlModifier);
    ASSERT_TRUE(window->OnCmdMsg(kCmdCut, nullptr));
    EXPECT_TRUE(description->toPlainText().isEmpty());
    ASSERT_TRUE(enabled(kCmdUndo));
    ASSERT_TRUE(window->OnCmdMsg(kCmdUndo, nullptr));
    EXPECT_EQ(description->toPlainText().toStdString(), "Crashes on save");
    services_->AnswerNext(kIdNo);
    window->Close();
    Settle();
}

// A server that refuses every archived file: the save stops at the upload,
// names the file and keeps every attachment; the defect itself is never sent.
class DefectViewUploadTest : public ax::testing::MdiFrameTest {
protected:
    WindowInstallation windows_;

    void SetUp() override {
        MdiFrameTest::SetUp();
        host_.reset();
        host_ = std::make_unique<ax::testing::FrameworkHost>();
        RegisterAllMessages();
        InstallDefectWindows(windows_);
        ax::testing::TestServerOptions options;
        options.encipher = false;
        options.answer = [](CAXRequest& request) -> std::unique_ptr<CAXRequest> {
            const uint16_t type = request.GetType();
            if (type != kAXTypeArchiveFile && type != kAXTypeSaveItemToTrack) return nullptr;
            std::unique_ptr<CAXRequestResponse> reply;
            if (type == kAXTypeArchiveFile) {
                reply = std::make_unique<CAXRequestArchiveFileResp>();
                reply->SetMessageText("The archive is full.");
            } else {
                reply = std::make_unique<CAXRequestStatusResponse>("The defect reached the server.");
            }
            reply->CopyHeaderFrom(request);
            reply->SetStatus(11);
            reply->SetFlags(reply->GetFlags() | CAXRequest::kFlagError);
            return reply;
        };
        server_ = std::make_unique<ax::testing::TestServer>(options);
        ASSERT_TRUE(server_->Start());
        // The loopback server lends type 53 to its own file test; this
        // process reads the archive's real answer.
        RegisterAllMessages();
        ASSERT_TRUE(ax::testing::ConnectLoggedOn(connection_, server_->Port()));
        document_ = std::make_unique<CDBDoc>();
        CAXRequestLogonResp logon;
        logon.m_value = 7;
        logon.m_payload.lookup.object = new CAXLookup();
        logon.m_payload.displaySettings.object = new CUserDisplaySettings();
        logon.m_payload.deniedRights.object = new CAdvDynamicArray();
        logon.m_payload.fieldSecurity.object = new CFieldSecurityList();
        host_->openDocument = document_.get();
        document_->OpenDocument(1, &logon, &connection_);
        Settle();
    }
    void TearDown() override {
        for (int i = 0; i < 8; ++i) services_->AnswerNext(kIdNo);
        if (document_ != nullptr) document_->CloseDocument();
        Settle();
        document_.reset();
        Settle();
        server_.reset();
        MdiFrameTest::TearDown();
    }

    std::unique_ptr<ax::testing::TestServer> server_;
    CAXBackendServer connection_;
    std::unique_ptr<CDBDoc> document_;
};

TEST_F(DefectViewUploadTest, AnAttachmentThatCannotBeSentStopsTheSaveAndIsNamed) {
    ASSERT_EQ(document_->OpenRecordWindow(kRecordKindDefect, 0, nullptr, 1, false, 0), 1);
    Settle();
    auto* manager = dynamic_cast<CAXWindowManager*>(document_->GetWindowManager());
    auto* window = dynamic_cast<CDefectViewWindow*>(manager->GetRegisteredWindows().back());
    ASSERT_NE(window, nullptr);
    CDefectView& view = window->View();
    FindControl<QLineEdit>(&view, kCtlSummary)->setText(QStringLiteral("Logs attached"));
    for (const char* name : {"first.txt", "capture.log"}) {
        std::ofstream(PathOf(name)) << name;
        services_->NextOpenChoice({PathOf(name)});
        view.AttachToRecord();
    }
    services_->boxes.clear();
    EXPECT_FALSE(view.SaveRecord());
    // The server's reason, then which file stopped the save; the defect was never sent.
    EXPECT_EQ(services_->Texts(),
              (std::vector<std::string>{"Invalid parameters were passed for the transaction.  The archive is full.",
                                        "The attachment \"capture.log\" could not be sent to the server, so "
                                        "nothing was saved."}));
    const CReportedByRecord* record = view.GetDefect()->GetReportedByAt(1);
    ASSERT_EQ(record->GetAttachmentCount(), 2);
    for (int32_t i = 1; i <= 2; ++i) EXPECT_TRUE(record->GetAttachmentAt(i)->m_archivedName.IsEmpty());
    EXPECT_EQ(view.DetailTab()->attachments->topLevelItemCount(), 2);
    EXPECT_FALSE(view.IsSaved());
}

}  // namespace
