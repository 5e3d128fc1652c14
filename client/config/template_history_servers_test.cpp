// The e-mail template dialogs and the deletion of defect history against
// both real servers on 127.0.0.1, one pair for the suite whose project
// queues its mail: a template changed in "Edit Email Templates" fills the
// next notification mail the server queues; names are kept unique, an empty
// name is refused, a template for another group is neither listed nor
// changed, and the list is unlocked for other users whenever the dialog
// closes without saving. History up to a day is deleted for the defect
// selected in the defect list and is gone from its History tab.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTest>
#include <QRadioButton>
#include <QTreeWidget>
#include <QPushButton>

#include "client/config/config_mail_servers_test_fixture.h"
#include "client/config/config_windows.h"
#include "client/config/defect_history_dialog.h"
#include "client/config/email_template_dialogs.h"
#include "client/records/defects/defect_list_window.h"
#include "client/records/defects/defect_tabs.h"
#include "client/records/defects/defect_view.h"
#include "client/shell/controls/date_time_ctrl.h"
#include "client/shell/framework/command_ids.h"
#include "client/shell/framework/commands.h"
#include "client/shell/framework/window_installation.h"
#include "messages/ax_all_messages.h"
#include "messages/ax_config_messages.h"
#include "model/defect.h"
#include "model/email_template.h"
#include "model/lookup.h"
#include "testing/project_fill.h"

using namespace ax::client;

namespace ax::testing {
namespace {

// A viewer group no user of the project belongs to.
constexpr int32_t kNobodysGroup = 4711;

CEmailTemplate* NewStoredTemplate(const char* name, const char* subject, const char* description) {
    auto* made = new CEmailTemplate();
    made->m_recordId = -1;
    made->m_name.Assign(name);
    made->m_subject.Assign(subject);
    made->m_body.Assign("A defect changed.");
    made->m_description.Assign(description);
    return made;
}

// Three templates: the notification template of the project's options (its
// name begins with the term token of the defect), one that a deleted
// template's name is taken from, and one for a group nobody is in; the
// first defect has an old change, one at noon of the day the test deletes
// up to, and a recent one in its history, the second an old one.
bool FillTemplatesAndHistory(const std::string& folder, std::string* why) {
    CEmailTemplateList templates;
    templates.AddItem(NewStoredTemplate("%DFUS_L% notice", "Old notice subject", "Sent for %DFLP_L% you follow"));
    templates.AddItem(NewStoredTemplate("Retired", "Retired subject", ""));
    CEmailTemplate* hidden = NewStoredTemplate("Hidden", "Hidden subject", "");
    hidden->m_allUsersCanView = 0;
    hidden->AddId(kNobodysGroup);
    templates.AddItem(hidden);
    // A body written as the server writes its own: "\r\n" line ends, a tab,
    // and no viewer group named.
    CEmailTemplate* lines = NewStoredTemplate("Lines", "Lines subject", "");
    lines->m_body.Assign("First line\r\n\r\n\tIndented line");
    templates.AddItem(lines);
    return AddEmailTemplates(folder, templates, true, why) &&
           AddDefectHistory(folder,
                            {{1, 2020, 1, 10, "Old change"},
                             {1, 2022, 6, 30, "Change on the day"},
                             {1, 2024, 1, 10, "Recent change"},
                             {2, 2020, 1, 10, "Old change of the second"}},
                            why);
}

// Under AX_SCREENSHOT_DIR (a run under Xvfb) the dialog's picture.
void TemplateHistoryPicture(QWidget* dialog, const char* name) {
    const char* folder = std::getenv("AX_SCREENSHOT_DIR");
    if (folder != nullptr && *folder != '\0')
        EXPECT_TRUE(dialog->grab().save(QString::fromStdString(std::string(folder) + "/" + name), "PNG"));
}

class TemplateHistoryServersTest : public ConfigMailServersTest {
protected:
    static void SetUpTestSuite() { StartSuiteServers("ax_mail_templates", 2, FillTemplatesAndHistory); }
    void InstallWindows() override {
        InstallDefectWindows(windows_);
        ConfigMailServersTest::InstallWindows();
    }

    void RunTemplatesCommand() {
        const GlobalCommandAction* action = FindGlobalCommandAction(kCmdEmailTemplates);
        ASSERT_NE(action, nullptr);
        (*action)(document_.get());
        Settle();
        EXPECT_TRUE(script_.empty());
    }
    // Whether another user who asks for the templates to edit them finds
    // them locked (the clerk's session ends at once, with its own lock).
    static bool TemplatesLockedForOthers() {
        TrackerClient clerk(servers_->ServerPort());
        auto greeting = clerk.Connect();
        auto logon = clerk.LogOn(servers_->ProjectId(), kConfigClerk, servers_->PasswordOf(kConfigClerk));
        EXPECT_TRUE(greeting && logon && logon->GetStatus() == 0) << clerk.StatusText();
        CAXRequestGetEmailTemplateList ask;
        auto answer = clerk.Ask(ask);
        auto* list = dynamic_cast<CAXRequestGetEmailTemplateListResp*>(answer.get());
        EXPECT_NE(list, nullptr) << clerk.StatusText();
        const bool locked = list != nullptr && list->m_lock.object != nullptr;
        clerk.LogOff();
        return locked;
    }
    // The suite's templates as the server keeps them: "name: subject", sorted.
    std::vector<std::string> StoredTemplates() {
        CRecordLock* lock = nullptr;
        std::unique_ptr<CEmailTemplateList> list(document_->GetEmailTemplateList(&lock));
        delete lock;
        document_->UnlockItem(AXFourCC("etmp"), 0);
        std::vector<std::string> out;
        for (int32_t i = 1; list != nullptr && i <= list->GetCount(); ++i) {
            const auto* item = dynamic_cast<const CEmailTemplate*>(list->GetTemplate(i));
            const std::string name = item->m_name.GetCString();
            if (name != "%DFUS_L% notice" && name != "Retired" && name != "Hidden" && name != "Unique") continue;
            out.push_back(std::string(item->m_name.GetCString()) + ": " + item->m_subject.GetCString() +
                          (item->IsDeleted() ? " (deleted)" : ""));
        }
        std::sort(out.begin(), out.end());
        return out;
    }
    // The defect list window with exactly the defect of that number selected.
    CDefectListWindow* DefectListWithSelected(int32_t number) {
        EXPECT_EQ(Manager()->OpenListWindow(kRecordKindDefect), 1);
        Settle();
        auto* list = dynamic_cast<CDefectListWindow*>(List(kRecordKindDefect));
        if (list == nullptr) return nullptr;
        CAdvDynamicArray selection;
        for (int row = 0; row < list->DefectList().GetItemCount(); ++row) {
            const int32_t id = list->DefectList().RecordIdAt(row);
            const auto* defect =
                dynamic_cast<const CDefect*>(document_->GetCachedRecord(kRecordKindDefect, id, kModeView, nullptr));
            if (defect != nullptr && defect->m_number == number) selection.AppendValue(id);
        }
        EXPECT_EQ(selection.GetCount(), 1);
        list->DefectList().SelectRecords(selection, false);
        return list;
    }
    // The texts of the History tab of the selected defect's record window (opened for viewing, then closed).
    std::vector<std::string> HistoryTabTexts(CDefectListWindow* list) {
        list->OpenRecords(2);
        Settle();
        std::vector<std::string> texts;
        auto windows = RecordWindows<CDefectViewWindow>();
        if (windows.empty()) {
            ADD_FAILURE() << "no record window opened";
            return texts;
        }
        auto* table = FindControl<CDefectLogTable>(&windows.back()->View(), kCtlHistoryList);
        for (int r = 0; table != nullptr && r < table->topLevelItemCount(); ++r)
            texts.push_back(table->topLevelItem(r)->text(2).toStdString());
        std::sort(texts.begin(), texts.end());
        windows.back()->Close();
        Settle();
        return texts;
    }
    static QListWidget* Rows(QDialog* dialog) { return dialog->findChild<QListWidget*>(QStringLiteral("templates")); }
    static std::vector<std::string> RowTexts(QDialog* dialog) {
        std::vector<std::string> texts;
        for (int r = 0; r < Rows(dialog)->count(); ++r) texts.push_back(Rows(dialog)->item(r)->text().toStdString());
        return texts;
    }
    // The stored body of the template of that name; "-" when there is none.
    std::string StoredBody(const char* name) {
        CRecordLock* lock = nullptr;
        std::unique_ptr<CEmailTemplateList> list(document_->GetEmailTemplateList(&lock));
        delete lock;
        document_->UnlockItem(AXFourCC("etmp"), 0);
        for (int32_t i = 1; list != nullptr && i <= list->GetCount(); ++i) {
            const auto* item = dynamic_cast<const CEmailTemplate*>(list->GetTemplate(i));
            if (item != nullptr && std::string(item->m_name.GetCString()) == name)
                return std::string(item->m_body.GetCString(), static_cast<size_t>(item->m_body.GetLength())) +
                       (item->m_viewerGroups.GetCount() != 0 ? " (groups)" : "");
        }
        return "-";
    }
    static void MouseClick(QDialog* dialog, const char* name) {
        auto* button = dialog->findChild<QPushButton*>(QString::fromLatin1(name));
        ASSERT_NE(button, nullptr) << name;
        QTest::mouseClick(button, Qt::LeftButton);
    }
    static bool HasRow(QDialog* dialog, const char* text) {
        return !Rows(dialog)->findItems(QString::fromLatin1(text), Qt::MatchExactly).isEmpty();
    }
    static void SelectRow(QDialog* dialog, const char* text) {
        const QList<QListWidgetItem*> found = Rows(dialog)->findItems(QString::fromLatin1(text), Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << text;
        Rows(dialog)->setCurrentItem(found.front());
    }
    static void Click(QDialog* dialog, const char* name) {
        auto* button = dialog->findChild<QPushButton*>(QString::fromLatin1(name));
        ASSERT_NE(button, nullptr) << name;
        button->click();
    }
    static void Type(QDialog* dialog, const char* field, const char* text) {
        dialog->findChild<QLineEdit*>(QString::fromLatin1(field))->setText(QString::fromLatin1(text));
    }

};

// Runs before the mail test, which stops the product server to read its queue.
TEST_F(TemplateHistoryServersTest, NamesStayUniqueAnEmptyNameIsRefusedAndACancelledListIsUnlockedUnchanged) {
    const std::vector<std::string> before = StoredTemplates();
    // Empty name (warning, OK); delete "Retired" (Yes); rename the notice
    // to the deleted name (refused, OK), then cancel that edit (No); add
    // "Retired" anew (accepted); cancel the list (No).
    for (int answer : {kIdOk, kIdYes, kIdOk, kIdNo, kIdNo}) services_->AnswerNext(answer);
    Expect("269", [&](QDialog* d) {
        // Another group's template is not listed; the token shows the term.
        EXPECT_TRUE(HasRow(d, "Defect notice"));
        EXPECT_TRUE(HasRow(d, "Retired"));
        EXPECT_FALSE(HasRow(d, "Hidden"));
        EXPECT_TRUE(TemplatesLockedForOthers()) << "the list is locked while the dialog is open";
        Click(d, "add");
        EXPECT_TRUE(HasRow(d, "Unique"));
        SelectRow(d, "Retired");
        Click(d, "delete");
        EXPECT_FALSE(HasRow(d, "Retired"));
        SelectRow(d, "Defect notice");
        Click(d, "edit");
        Click(d, "add");
        EXPECT_TRUE(HasRow(d, "Retired"));
        EXPECT_EQ(RowTexts(d).back(), "Retired") << "a new template goes after the others";
        d->reject();
    });
    Expect("270", [](QDialog* e) {
        EXPECT_EQ(e->windowTitle().toStdString(), "Add Email Template");
        e->accept();
        EXPECT_TRUE(e->isVisible()) << "an empty name keeps the dialog open";
        Type(e, "name", "Unique");
        e->accept();
    });
    Expect("270", [](QDialog* e) {
        EXPECT_EQ(e->windowTitle().toStdString(), "Edit Email Template - Defect notice");
        Type(e, "name", "Retired");
        e->accept();
    });
    // The refused name is shown again and the edit is cancelled with No.
    Expect("270", [](QDialog* e) {
        EXPECT_EQ(e->findChild<QLineEdit*>(QStringLiteral("name"))->text().toStdString(), "Retired");
        Type(e, "subject", "Never kept");
        e->reject();
    });
    Expect("270", [](QDialog* e) {
        Type(e, "name", "Retired");
        e->accept();
    });
    RunTemplatesCommand();
    EXPECT_EQ(services_->Texts(),
              (std::vector<std::string>{
                  "The Email Template name is a required field.",
                  "Are you sure you want to delete this email template?",
                  "The name selected for this email template already exists.  Please choose a unique name.",
                  "Changes have been made.\r\nDo you want the changes to be saved?",
                  "Changes have been made.\r\nDo you want the changes to be saved?"}));
    EXPECT_FALSE(TemplatesLockedForOthers());
    EXPECT_EQ(StoredTemplates(), before);
}

// A template opened and left as it was is no change: Cancel asks nothing,
// OK saves nothing, though the edit shows "\r\n" as "\n" and ticks the
// user's group in advance; a line typed at the end is kept with "\r\n".
TEST_F(TemplateHistoryServersTest, ATemplateLeftAsItWasIsNoChangeAndATypedLineKeepsTheLineEnds) {
    const std::string before = StoredBody("Lines");
    ASSERT_EQ(before, "First line\r\n\r\n\tIndented line");
    // Should either Cancel ask, No closes it, so that the test ends on the count of boxes.
    services_->AnswerNext(kIdNo);
    services_->AnswerNext(kIdNo);
    Expect("269", [&](QDialog* d) {
        SelectRow(d, "Lines");
        MouseClick(d, "edit");
        MouseClick(d, "edit");
        MouseClick(d, "cancel");
    });
    Expect("270", [](QDialog* e) { MouseClick(e, "cancel"); });
    Expect("270", [](QDialog* e) { MouseClick(e, "ok"); });
    RunTemplatesCommand();
    EXPECT_TRUE(services_->boxes.empty()) << ::testing::PrintToString(services_->Texts());
    EXPECT_EQ(StoredBody("Lines"), before);

    Expect("269", [&](QDialog* d) {
        SelectRow(d, "Lines");
        MouseClick(d, "edit");
        MouseClick(d, "ok");
    });
    Expect("270", [](QDialog* e) {
        auto* body = e->findChild<QPlainTextEdit*>(QStringLiteral("body"));
        ASSERT_NE(body, nullptr);
        body->setFocus();
        QTest::keyClick(body, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClick(body, Qt::Key_Return);
        QTest::keyClicks(body, QStringLiteral("Typed"));
        MouseClick(e, "ok");
    });
    RunTemplatesCommand();
    EXPECT_TRUE(services_->boxes.empty()) << ::testing::PrintToString(services_->Texts());
    EXPECT_EQ(StoredBody("Lines"), "First line\r\n\r\n\tIndented line\r\nTyped");
}

TEST_F(TemplateHistoryServersTest, HistoryUpToADayIsDeletedForTheSelectedDefectAndGoneFromItsHistoryTab) {
    CDefectListWindow* list = DefectListWithSelected(1);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(HistoryTabTexts(list), (std::vector<std::string>{"Change on the day", "Old change", "Recent change"}));
    // The first deletion is answered No and sends nothing; the second, Yes.
    services_->AnswerNext(kIdNo);
    services_->AnswerNext(kIdYes);
    Expect("339", [](QDialog* d) {
        EXPECT_EQ(d->windowTitle().toStdString(), "Delete Historical Defect Info");
        auto* picker = FindControl<CNVDateTimeCtrl>(d, CDeleteDefectHistoryDlg::kDate);
        auto* selected = FindControl<QPushButton>(d, CDeleteDefectHistoryDlg::kDeleteSelected);
        EXPECT_EQ(selected->text().toStdString(), "Delete For Selected Defects");
        EXPECT_FALSE(picker->isEnabled());
        EXPECT_TRUE(selected->isEnabled());
        FindControl<QRadioButton>(d, CDeleteDefectHistoryDlg::kByDate)->click();
        // An emptied date leaves nothing to delete.
        picker->ShowNotSet();
        emit picker->editingFinished();
        for (int id : {CDeleteDefectHistoryDlg::kDeleteAll, CDeleteDefectHistoryDlg::kDeleteClosed,
                       CDeleteDefectHistoryDlg::kDeleteSelected})
            EXPECT_FALSE(FindControl<QPushButton>(d, id)->isEnabled()) << id;
        CNVDate day;
        day.SetDate(2022, 6, 30);
        picker->SetDate(day);
        emit picker->editingFinished();
        ASSERT_TRUE(selected->isEnabled());
        TemplateHistoryPicture(d, "delete-history.png");
        selected->click();
        selected->click();
        EXPECT_TRUE(d->isVisible()) << "the dialog stays open for more";
        d->reject();
    });
    const GlobalCommandAction* action = FindGlobalCommandAction(kCmdDeleteHistory);
    ASSERT_NE(action, nullptr);
    (*action)(document_.get());
    Settle();
    EXPECT_TRUE(script_.empty());
    EXPECT_EQ(services_->boxes.size(), 2u) << ::testing::PrintToString(services_->Texts());
    document_->SendHandshake();
    Settle();
    // Up to and including the day: the change at noon of that day is gone too.
    EXPECT_EQ(HistoryTabTexts(list), std::vector<std::string>{"Recent change"});
    // The other defect was not selected: its old entry stays.
    list = DefectListWithSelected(2);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(HistoryTabTexts(list), std::vector<std::string>{"Old change of the second"});
}

TEST_F(TemplateHistoryServersTest, AChangedTemplateFillsTheNextQueuedMail) {
    Expect("269", [&](QDialog* d) {
        SelectRow(d, "Defect notice");
        EXPECT_EQ(d->findChild<QLabel*>(QStringLiteral("description"))->text().toStdString(),
                  "Sent for defects you follow");
        TemplateHistoryPicture(d, "email-templates.png");
        Click(d, "edit");
        d->findChild<QPushButton*>(QStringLiteral("ok"))->click();
    });
    Expect("270", [](QDialog* e) {
        Type(e, "subject", "Changed notice subject");
        TemplateHistoryPicture(e, "email-template-edit.png");
        e->accept();
    });
    RunTemplatesCommand();
    EXPECT_TRUE(services_->boxes.empty()) << ::testing::PrintToString(services_->Texts());
    EXPECT_FALSE(TemplatesLockedForOthers()) << "the save let the lock go";
    // The other group's template went back to the server as it was.
    EXPECT_EQ(StoredTemplates(), (std::vector<std::string>{"%DFUS_L% notice: Changed notice subject",
                                                           "Hidden: Hidden subject", "Retired: Retired subject"}));

    // A new defect on the administrator's notification list is mailed with
    // the project's notification template, as it now reads.
    std::unique_ptr<CItemToTrack> item(document_->CreateNewItem(kRecordKindDefect));
    auto* defect = dynamic_cast<CDefect*>(item.get());
    ASSERT_NE(defect, nullptr);
    defect->m_summary.Assign("Mailed after the template changed");
    const CFieldItemNameList* types = document_->GetLookup()->GetPickList(AXFourCC("type"));
    if (types != nullptr && types->GetCount() > 0) defect->m_type = types->GetName(1)->GetRecordId();
    defect->m_notifyList.AppendValue(document_->GetCurrentUserId());
    int32_t extra = 0;
    ASSERT_TRUE(document_->SaveItemToTrack(kRecordKindDefect, defect, 0, &extra));
    CloseDocument();
    // The queue is read with the product server stopped, then it runs again.
    ASSERT_EQ(servers_->StopServerWithin(60), 0);
    std::vector<std::string> subjects;
    std::string why;
    EXPECT_TRUE(servers_->QueuedMailSubjects(&subjects, &why)) << why;
    EXPECT_EQ(subjects, std::vector<std::string>{"Changed notice subject"});
    ASSERT_TRUE(servers_->RestartServer(&why)) << why;
}

}  // namespace
}  // namespace ax::testing
