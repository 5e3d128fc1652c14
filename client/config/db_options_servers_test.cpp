// The "Database Options" sheet of the Tools menu against both real servers
// (one pair for the suite): every page's change is saved and read back by a
// new client after the product server restarted; the saved mail password
// never reaches the client (it shows masked as the unchanged marker) and a
// save that leaves it alone keeps it on the server; a page whose values fail
// its check stays in front, OK lists every problem, and Cancel after a change
// asks first; a second user, while the first edits, gets a sheet that reads
// only.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

#include "client/config/config_windows.h"
#include "client/config/db_options_pages.h"
#include "client/config/local_options_sheet.h"
#include "client/records/defects/defect_servers_test_fixture.h"
#include "client/shell/controls/check_controls.h"
#include "client/shell/controls/dropdown_controls.h"
#include "client/shell/document/general_prefs.h"
#include "client/shell/framework/command_ids.h"
#include "client/shell/framework/commands.h"
#include "client/shell/framework/window_installation.h"
#include "client/reports/report_style_sheet_page.h"
#include "model/project_options.h"
#include "model/user.h"
#include "testing/temp_folder.h"

using namespace ax::client;

namespace ax::testing {
namespace {

// Typed into the import page by the first test and later compared with the stored options. It has
// to differ from CNVUser::kUnchangedPassword, or a field showing the marker could not be told from
// one showing the password.
constexpr char kOptionsPassword[] = "pop-s3cret";

// One server pair and one project serve all tests of the suite, so what one test saves is what a
// later one finds. A test should compare with values it typed or read itself, not with the
// defaults of a new project.
class DbOptionsServersTest : public DefectServersTest {
protected:
    static void SetUpTestSuite() {
        RegisterAllMessages();
        // The launch callback is where the project's name becomes known; it is kept so that
        // StoredOptions can read the project without a server.
        optionsServers_.Start("ax_db_options", [](const std::string& folder) {
            return LaunchServers(folder, 1, [](const std::string& project) {
                optionsProject_ = project;
                return true;
            });
        });
    }
    static void TearDownTestSuite() { optionsServers_.Stop(); }
    void SetUp() override {
        DefectServersTest::SetUp();
        UseSuiteServers(optionsServers_);
        // A fatal assertion inside a called function ends only that function, so SetUp has to ask
        // for it here before it goes on without servers.
        if (HasFatalFailure()) return;
        InstallConfigWindows(windows_);
        // Googletest makes a new fixture object for each test, so the flag is static: the second
        // user is added by the first SetUp that gets here and not again for later tests.
        if (!optionsSecondUser_) {
            AddSecondUser();
            optionsSecondUser_ = true;
        }
    }

    // The dialog's answers must be queued with Expect before this call, because the sheet is modal
    // and is answered while the command runs. An empty script_ afterwards shows that the expected
    // sheet did come up.
    void OpenOptions(Client* client) {
        Use(client);
        const GlobalCommandAction* action = FindGlobalCommandAction(kCmdDatabaseOptions);
        ASSERT_NE(action, nullptr);
        (*action)(client->document.get());
        Settle();
        EXPECT_TRUE(script_.empty());
    }
    // Brings the page to the front (as a click on its tab) and answers it.
    static QWidget* ShowPage(QDialog* sheet, int page) {
        auto* tabs = sheet->findChild<QTabWidget*>();
        QWidget* widget = FindControl<QWidget>(sheet, page);
        if (tabs == nullptr || widget == nullptr) return nullptr;
        // The sheet answers the tab change within this call and may set the old tab back. The page
        // returned is then not the one in front, which is why the tests ask CurrentPage for that.
        tabs->setCurrentWidget(widget);
        return widget;
    }
    static QWidget* CurrentPage(QDialog* sheet) { return sheet->findChild<QTabWidget*>()->currentWidget(); }
    static void Tick(QWidget* page, int id, bool on) {
        auto* box = FindControl<QCheckBox>(page, id);
        // A fatal assertion in a helper returns from the helper only; the calling handler goes on
        // with its next step.
        ASSERT_NE(box, nullptr) << id;
        // click() toggles the box and emits clicked, which setChecked would not, so it is used
        // only when the state differs. Qt ignores it on a disabled box.
        if (box->isChecked() != on) box->click();
    }
    static void Type(QWidget* page, int id, const char* text) {
        auto* edit = FindControl<QLineEdit>(page, id);
        ASSERT_NE(edit, nullptr) << id;
        edit->selectAll();
        // Deleting the selection first empties the box whatever it held, and the single key
        // strokes go through the same input handling as a user's typing.
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, QString::fromLatin1(text));
    }
    static QString Shown(QWidget* page, int id) { return FindControl<QLineEdit>(page, id)->text(); }
    // QAbstractButton is the common base of check boxes and radio buttons, so the one helper reads
    // both.
    static bool Ticked(QWidget* page, int id) { return FindControl<QAbstractButton>(page, id)->isChecked(); }
    // The first entry of a template choice that names a template.
    static void ChooseTemplate(QWidget* page, int id) {
        auto* combo = FindControl<QComboBox>(page, id);
        ASSERT_NE(combo, nullptr) << id;
        // An entry without data reads as 0 through toInt, so it is passed over just like an entry
        // that holds 0.
        for (int i = 0; i < combo->count(); ++i)
            if (combo->itemData(i).toInt() > 0) {
                combo->setCurrentIndex(i);
                return;
            }
        ADD_FAILURE() << "the project has no e-mail template";
    }
    static void Picture(QWidget* dialog, const char* name) {
        // Pictures are taken only when the variable names a folder. The folder has to exist
        // already, since saving a pixmap does not create it and the failed save would fail the
        // test.
        const char* folder = std::getenv("AX_SCREENSHOT_DIR");
        if (folder != nullptr && *folder != '\0')
            EXPECT_TRUE(dialog->grab().save(QString::fromStdString(std::string(folder) + "/" + name), "PNG"));
    }
    void CloseClient(Client* client) {
        Use(client);
        // The document is closed and the events settled before the object is destroyed. The first
        // test does this before it stops the server, so that no open document is left facing a
        // stopped one.
        client->document->CloseDocument();
        Settle();
        client->document.reset();
    }
    // Reads the project directly and not through a server, so it can see the real mail password,
    // which no client gets. The first test calls it only while the product server is stopped. A
    // failed read is reported, yet the options object is still returned with whatever it holds.
    static std::unique_ptr<CAXDbOptions> StoredOptions() {
        auto options = std::make_unique<CAXDbOptions>();
        std::string why;
        EXPECT_TRUE(ReadProjectOptions(optionsProject_, options.get(), &why)) << why;
        return options;
    }

    static inline SuiteServers optionsServers_;
    static inline std::string optionsProject_;
    static inline bool optionsSecondUser_ = false;
};

// Three sheets run one after the other: the first changes all eight pages, the second saves with
// the password left alone, and the third compares in a new client after the restart. The values
// expected at the end repeat those typed in the first sheet, so the two blocks have to be changed
// together.
TEST_F(DbOptionsServersTest, EveryPageIsSavedAndReadBackAfterARestartAndTheMailPasswordNeverLeavesTheServer) {
    Client* admin = LogOn();
    ASSERT_NE(admin, nullptr);
    Expect("1010", [](QDialog* d) {
        QWidget* page = ShowPage(d, kDBOptionsGeneralPage);
        Type(page, 1000, "Options Project");
        Type(page, 1001, "Kept over a restart");
        Tick(page, 1017, true);
        page = ShowPage(d, kDBOptionsDefectsPage);
        Tick(page, 1453, false);
        // The sheet sends a counter only when it differs from the number read with the options, so
        // a typed 500 goes out as 500.
        Type(page, 1447, "500");
        Type(page, 1448, "70");
        FindControl<QRadioButton>(page, 1020)->click();
        page = ShowPage(d, kDBOptionsSendMailPage);
        Tick(page, 1019, true);
        FindControl<QRadioButton>(page, 2133)->click();
        Type(page, 2137, "Tracker");
        Type(page, 1444, "tracker@example.test");
        page = ShowPage(d, kDBOptionsRelationshipsPage);
        Tick(page, 2139, true);
        page = ShowPage(d, kDBOptionsImportMailPage);
        Tick(page, 1355, true);
        Type(page, 1361, "pop.example.test");
        Type(page, 1360, "bugs");
        // The password is typed masked.
        EXPECT_EQ(FindControl<QLineEdit>(page, 1034)->echoMode(), QLineEdit::Password);
        Type(page, 1034, kOptionsPassword);
        // Index 2 is the third entry, counted from 0. The stored value is expected to be 3 and the
        // text read back "30 minutes", so the stored choice is the index plus one.
        FindControl<QComboBox>(page, 1354)->setCurrentIndex(2);
        Type(page, 2483, "5");
        ChooseTemplate(page, 1024);
        Picture(d, "database-options-import-mail.png");
        page = ShowPage(d, kDBOptionsFennickPage);
        FindControl<QComboBox>(page, 1263)->setCurrentIndex(0);
        Tick(page, 1387, false);
        page = ShowPage(d, kDBOptionsPardellPage);
        Tick(page, 1019, true);
        Type(page, 1442, "bugs.html");
        auto* fields = FindControl<CCheckableItemList>(page, 2113);
        ASSERT_GE(fields->GetCount(), 3);
        // Entries 1 and 3 are ticked and 2 is left between them, so a list that comes back shifted
        // by one is noticed. The two ticks also give the count of 2 expected in the stored
        // options.
        fields->SetItemChecked(1, true);
        fields->SetItemChecked(3, true);
        ChooseTemplate(page, 1024);
        page = ShowPage(d, kDBOptionsReportsPage);
        FindControl<QRadioButton>(page, 2412)->click();
        FindControl<QComboBox>(page, 1022)->setCurrentIndex(4);
        // 1 is OK and 2 is Cancel. OK stores the page in front first; the other pages were stored
        // as each was left.
        Press(d, 1);
    });
    OpenOptions(admin);
    // A page that cannot be stored or fails its check puts up a message, and so does a failed
    // validation. No texts therefore means that each page could be left and the options passed.
    EXPECT_TRUE(services_->Texts().empty()) << ::testing::PrintToString(services_->Texts());
    // The document's own copy follows (what the Send Mail command looks at).
    ASSERT_NE(admin->document->GetDbOptionsRecord(), nullptr);
    EXPECT_EQ(admin->document->GetDbOptionsRecord()->m_sendMail, 1);
    EXPECT_STREQ(admin->document->GetDbOptionsRecord()->m_projectName.GetCString(), "Options Project");

    // Opened again: the saved password shows as the marker, never as itself;
    // a save that leaves it alone keeps it.
    Expect("1010", [](QDialog* d) {
        QWidget* page = ShowPage(d, kDBOptionsImportMailPage);
        auto* password = FindControl<QLineEdit>(page, 1034);
        EXPECT_EQ(password->text().toStdString(), CNVUser::kUnchangedPassword);
        EXPECT_EQ(password->echoMode(), QLineEdit::Password);
        // Only the description changes here, which is enough to make the sheet send a save. The
        // next defect number equals the one just read, so it goes out as 0, and the 500 expected
        // after the restart shows that the server kept its own.
        Type(ShowPage(d, kDBOptionsGeneralPage), 1001, "Saved twice");
        Press(d, 1);
    });
    OpenOptions(admin);
    CloseClient(admin);

    // The stop has to succeed before StoredOptions goes past the server to the project, hence a
    // fatal assertion.
    ASSERT_EQ(servers_->StopServerWithin(60), 0);
    const std::unique_ptr<CAXDbOptions> stored = StoredOptions();
    // The second save carried the marker in place of the password. Finding the real password here
    // shows that the server took the marker as "leave it as it is" and did not store it.
    EXPECT_STREQ(stored->m_pop3Password.GetCString(), kOptionsPassword);
    EXPECT_STREQ(stored->m_projectDescription.GetCString(), "Saved twice");
    EXPECT_EQ(stored->m_mailLookInterval, 3) << "\"30 minutes\" is the third choice";
    EXPECT_EQ(stored->GetPardellNoScriptFields().GetCount(), 2);
    std::string why;
    ASSERT_TRUE(servers_->RestartServer(&why)) << why;

    Client* again = LogOn();
    ASSERT_NE(again, nullptr);
    Expect("1010", [](QDialog* d) {
        QWidget* page = ShowPage(d, kDBOptionsGeneralPage);
        EXPECT_EQ(Shown(page, 1000), QStringLiteral("Options Project"));
        EXPECT_EQ(Shown(page, 1001), QStringLiteral("Saved twice"));
        EXPECT_TRUE(Ticked(page, 1017));
        page = ShowPage(d, kDBOptionsDefectsPage);
        EXPECT_FALSE(Ticked(page, 1453));
        EXPECT_EQ(Shown(page, 1447), QStringLiteral("500"));
        EXPECT_EQ(Shown(page, 1448), QStringLiteral("70"));
        EXPECT_TRUE(Ticked(page, 1020));
        page = ShowPage(d, kDBOptionsSendMailPage);
        EXPECT_TRUE(Ticked(page, 1019));
        EXPECT_TRUE(Ticked(page, 2133));
        EXPECT_EQ(Shown(page, 2137), QStringLiteral("Tracker"));
        EXPECT_EQ(Shown(page, 1444), QStringLiteral("tracker@example.test"));
        page = ShowPage(d, kDBOptionsRelationshipsPage);
        // Nothing above touches 2138; it is expected off beside the ticked 2139.
        EXPECT_FALSE(Ticked(page, 2138));
        EXPECT_TRUE(Ticked(page, 2139));
        page = ShowPage(d, kDBOptionsImportMailPage);
        EXPECT_TRUE(Ticked(page, 1355));
        EXPECT_EQ(Shown(page, 1361), QStringLiteral("pop.example.test"));
        EXPECT_EQ(Shown(page, 1360), QStringLiteral("bugs"));
        EXPECT_EQ(Shown(page, 1034).toStdString(), CNVUser::kUnchangedPassword);
        EXPECT_EQ(FindControl<QComboBox>(page, 1354)->currentText(), QStringLiteral("30 minutes"));
        EXPECT_EQ(Shown(page, 2483), QStringLiteral("5"));
        page = ShowPage(d, kDBOptionsFennickPage);
        EXPECT_EQ(FindControl<QComboBox>(page, 1263)->currentText(), QStringLiteral("10 seconds"));
        EXPECT_FALSE(Ticked(page, 1387));
        EXPECT_FALSE(FindControl<QWidget>(page, 1024)->isEnabled()) << "no acknowledgement, no template";
        page = ShowPage(d, kDBOptionsPardellPage);
        EXPECT_TRUE(Ticked(page, 1019));
        EXPECT_EQ(Shown(page, 1442), QStringLiteral("bugs.html"));
        auto* fields = FindControl<CCheckableItemList>(page, 2113);
        EXPECT_TRUE(fields->IsItemChecked(1));
        EXPECT_FALSE(fields->IsItemChecked(2));
        EXPECT_TRUE(fields->IsItemChecked(3));
        page = ShowPage(d, kDBOptionsReportsPage);
        EXPECT_TRUE(Ticked(page, 2412));
        EXPECT_EQ(FindControl<QComboBox>(page, 1022)->currentText(), QStringLiteral("1 hour"));
        // Going through all eight pages stores each of them back into the options, and Cancel asks
        // only when their wire form then differs from the one first read. Ending without a
        // question shows that filling the controls and storing them again changes no value.
        Press(d, 2);
    });
    OpenOptions(again);
    EXPECT_TRUE(services_->Texts().empty()) << "nothing changed, nothing asked";
}

// The messages are collected in order and compared as one list at the end, so each refused step
// adds exactly one text. A step put in or taken out here changes that list as well.
TEST_F(DbOptionsServersTest, AFailingPageStaysInFrontOkListsEveryProblemAndCancelAsksBeforeDropping) {
    Client* admin = LogOn();
    ASSERT_NE(admin, nullptr);
    QString wait;
    Expect("1010", [this, &wait](QDialog* d) {
        QWidget* page = ShowPage(d, kDBOptionsImportMailPage);
        // Remembered for the second user's sheet, which has to show this value again once the
        // changes were dropped.
        wait = Shown(page, 2483);
        // A wait that is no whole number is refused naming its box, as typed.
        Type(page, 2483, "1,5");
        // The text cannot be turned into a number, so storing the page fails and its leave check
        // is not reached. This gives the first text.
        ShowPage(d, kDBOptionsReportsPage);
        EXPECT_EQ(CurrentPage(d), page);
        EXPECT_EQ(Shown(page, 2483), QStringLiteral("1,5"));
        Type(page, 2483, "0");
        // "0" is a whole number and can be stored; now the leave check refuses it, because the
        // least wait is 1. This gives the second text.
        ShowPage(d, kDBOptionsReportsPage);
        EXPECT_EQ(CurrentPage(d), page) << "the failing page stays in front";
        // OK makes no leave check. It stores the 0 and validates all options together, so the same
        // problem now comes as an entry of the list.
        Press(d, 1);
        EXPECT_TRUE(d->isVisible());
        // A next number out of range is refused before anything else.
        QWidget* defects = FindControl<QWidget>(d, kDBOptionsDefectsPage);
        Type(page, 2483, "1");
        ShowPage(d, kDBOptionsDefectsPage);
        Type(defects, 1447, "12a");
        // Storing the active page fails, so OK stops before the options are validated and the text
        // is the page's own, not the list of problems.
        Press(d, 1);
        EXPECT_TRUE(d->isVisible());
        Type(defects, 1447, "0");
        Press(d, 1);
        EXPECT_TRUE(d->isVisible());
        // The number has to be valid before Cancel, because Cancel also stores the active page
        // first and stops when that fails, without reaching its question.
        Type(defects, 1447, "1");
        Tick(defects, 1022, false);
        // The answer is queued beforehand because the question is asked and answered inside Press.
        services_->AnswerNext(kIdNo);
        Press(d, 2);
    });
    OpenOptions(admin);
    EXPECT_EQ(services_->Texts(),
              (std::vector<std::string>{
                  "\"1,5\" is not a whole number. Time to wait for initial connection response (seconds) takes a "
                  "whole number from -32768 to 32767.",
                  "The time to wait for initial connection response must be between 1 and 60.",
                  "The following problems were found with the configured database options:\r\n\r\n * The time to "
                  "wait for initial connection response must be between 1 and 60.",
                  "Please enter an integer.",
                  "Please enter an integer between 1 and 2147483647.",
                  "Changes have been made.\r\nDo you want the changes to be saved?"}));

    // No dropped the changes and let the lock go: a second user edits the
    // options as they were.
    Client* second = LogOn(true);
    ASSERT_NE(second, nullptr);
    Expect("1010", [&wait](QDialog* d) {
        QWidget* page = ShowPage(d, kDBOptionsDefectsPage);
        // An enabled box shows that this sheet is editable, which it is only when no other user
        // holds the lock.
        EXPECT_TRUE(FindControl<QWidget>(page, 1022)->isEnabled());
        EXPECT_TRUE(Ticked(page, 1022));
        EXPECT_EQ(Shown(ShowPage(d, kDBOptionsImportMailPage), 2483), wait);
        // OK over unchanged options sends no save; the sheet just ends and lets the lock go.
        Press(d, 1);
    });
    OpenOptions(second);
}

// The Local Options sheet has its "Stylesheets" page only over an open
// database; the page's choice reaches the preferences on OK, and Cancel
// (answered No) leaves them as they were.
TEST_F(DbOptionsServersTest, LocalOptionsOfferTheStylesheetsPageOnlyWithADocumentAndOkKeepsItsChoice) {
    Client* admin = LogOn();
    ASSERT_NE(admin, nullptr);
    Use(admin);
    // A reference into the live preferences, so the checks below see what the sheet wrote and not
    // a copy taken before.
    CLocalOptions& options = host_->prefs.options;
    options.SetDefaults();
    const int list = CReportFontPrefsPage::PositionOf(CReportFontPrefsPage::kListReportType);
    // The default has to name a style sheet, or the empty name expected at the end would prove
    // nothing.
    ASSERT_FALSE(options.styleSheets[list].m_name.IsEmpty());
    const GlobalCommandAction* action = FindGlobalCommandAction(kCmdLocalOptions);
    ASSERT_NE(action, nullptr);
    // Chooses "<choose at run time>" for the list reports, then ends the sheet with the button.
    auto clearListDefault = [](int button) {
        // The button is captured by value because the handler runs after the outer lambda has
        // returned.
        return [button](QDialog* d) {
            QWidget* page = ShowPage(d, CReportFontPrefsPage::kTemplate);
            ASSERT_NE(page, nullptr) << "the Stylesheets page is there with a document";
            auto* types = FindControl<QListWidget>(page, CReportFontPrefsPage::kReportTypes);
            const QList<QListWidgetItem*> found = types->findItems(QStringLiteral("View List Report"), Qt::MatchExactly);
            ASSERT_EQ(found.size(), 1);
            types->setCurrentItem(found.front());
            auto* combo = FindControl<QComboBox>(page, CReportFontPrefsPage::kStyleSheet);
            // This holds in both runs: the second sheet must start from the same name, as the
            // first one was cancelled and its choice dropped.
            EXPECT_EQ(combo->currentText().toStdString(), "NonDetailReport.xslt");
            combo->setCurrentIndex(0);
            // Qt emits activated only when the user chooses, not for setCurrentIndex, so the
            // signal is sent by hand.
            emit combo->activated(0);
            if (const char* folder = std::getenv("AX_SCREENSHOT_DIR"); folder != nullptr && *folder != '\0')
                EXPECT_TRUE(d->grab().save(QString::fromStdString(std::string(folder) + "/local-options.png"), "PNG"));
            FindControl<QPushButton>(d, button)->click();
        };
    };
    services_->AnswerNext(kIdNo);
    Expect("1011", clearListDefault(kIdCancel));
    (*action)(admin->document.get());
    Settle();
    EXPECT_TRUE(script_.empty());
    EXPECT_EQ(std::string(options.styleSheets[list].m_name.GetCString()), "NonDetailReport.xslt");
    EXPECT_EQ(services_->Texts(),
              std::vector<std::string>{"Changes have been made.\r\nDo you want the changes to be saved?"});

    Expect("1011", clearListDefault(kIdOk));
    (*action)(admin->document.get());
    Settle();
    EXPECT_TRUE(script_.empty());
    // An empty name is how the first entry, the choice at run time, is kept in the preferences.
    EXPECT_TRUE(options.styleSheets[list].m_name.IsEmpty());

    // Without a database the sheet has its General page only.
    Expect("1011", [](QDialog* d) {
        EXPECT_NE(FindControl<QWidget>(d, CMachineOptionsSheet::kGeneralPage), nullptr);
        EXPECT_EQ(FindControl<QWidget>(d, CReportFontPrefsPage::kTemplate), nullptr);
        FindControl<QPushButton>(d, kIdCancel)->click();
    });
    (*action)(nullptr);
    Settle();
    EXPECT_TRUE(script_.empty());
}

TEST_F(DbOptionsServersTest, WhileOneUserEditsASecondGetsASheetThatOnlyReads) {
    Client* admin = LogOn();
    Client* second = LogOn(true);
    ASSERT_TRUE(admin != nullptr && second != nullptr);
    // The second client's sheet opens and ends inside the handler of the first one, so the first
    // sheet holds the edit lock for all of that time. The inner Expect has to be queued before the
    // second sheet is opened.
    Expect("1010", [this, admin, second](QDialog* first) {
        Expect("1010", [](QDialog* d) {
            for (int id : {kDBOptionsGeneralPage, kDBOptionsDefectsPage, kDBOptionsSendMailPage,
                           kDBOptionsRelationshipsPage, kDBOptionsImportMailPage, kDBOptionsFennickPage,
                           kDBOptionsPardellPage, kDBOptionsReportsPage}) {
                // Each page must be shown, because one that was never in front has no controls yet
                // and the loop over its inputs would pass without checking anything.
                QWidget* page = ShowPage(d, id);
                ASSERT_NE(page, nullptr) << id;
                for (QWidget* input : page->findChildren<QWidget*>()) {
                    auto* edit = qobject_cast<QLineEdit*>(input);
                    // Only buttons, line edits and combo boxes are checked; labels, frames and
                    // other widgets are passed over.
                    if (qobject_cast<QAbstractButton*>(input) == nullptr && edit == nullptr &&
                        qobject_cast<QComboBox*>(input) == nullptr)
                        continue;
                    // isEnabled is also false for a control inside a disabled parent, so a page
                    // may disable a whole group at once. A line edit may instead stay enabled when
                    // it is read only.
                    EXPECT_TRUE(!input->isEnabled() || (edit != nullptr && edit->isReadOnly()))
                        << id << " " << input->objectName().toStdString();
                }
            }
            Press(d, 1);
        });
        OpenOptions(second);
        // OpenOptions made the second client the current one, so the first has to be put back
        // before its sheet is used.
        Use(admin);
        // The read-only sheet let nothing go: the first sheet still saves.
        Type(ShowPage(first, kDBOptionsGeneralPage), 1001, "Edited while read");
        Press(first, 1);
    });
    OpenOptions(admin);
    EXPECT_TRUE(services_->Texts().empty()) << ::testing::PrintToString(services_->Texts());
    // The second user opens the sheet anew, so the text comes from the server and shows that the
    // first user's save arrived.
    Expect("1010", [](QDialog* d) {
        EXPECT_EQ(Shown(ShowPage(d, kDBOptionsGeneralPage), 1001), QStringLiteral("Edited while read"));
        Press(d, 2);
    });
    OpenOptions(second);
}

}  // namespace
}  // namespace ax::testing
