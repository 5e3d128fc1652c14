// The release notes command and the missing-style-sheet dialog against both
// real servers (one pair for the suite): the notes of the events that go
// into release notes are collected by the server for the versions the user
// asks for, saved where the user says or shown in a text preview; a report
// whose style sheet the project does not offer asks for another one, which
// the report then carries; the local options' "Stylesheets" page offers the
// project's sheets of each report type and refuses files of the wrong kind.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>

#include "client/reports/release_notes_dialogs.h"
#include "client/reports/report_style_sheet_page.h"
#include "client/reports/report_windows.h"
#include "client/shell/document/general_prefs.h"
#include "client/shell/framework/command_ids.h"
#include "client/shell/framework/text_preview.h"
#include "client/shell/framework/window_installation.h"
#include "messages/ax_all_messages.h"
#include "model/lookup.h"
#include "model/report.h"
#include "model/report_data.h"
#include "testing/project_fill.h"
#include "testing/qt/dialog_script.h"
#include "testing/qt/document_frame_fixture.h"
#include "testing/suite_servers.h"
#include "testing/temp_folder.h"
#include "testing/two_servers.h"

using namespace ax::client;

namespace ax::testing {
namespace {

// Under AX_SCREENSHOT_DIR (a run under Xvfb) the widget's picture.
void ReleaseNotesPicture(QWidget* widget, const char* name) {
    const char* folder = std::getenv("AX_SCREENSHOT_DIR");
    if (folder != nullptr && *folder != '\0')
        EXPECT_TRUE(widget->grab().save(QString::fromStdString(std::string(folder) + "/" + name), "PNG"));
}

class ReleaseNotesServersTest : public DocumentFrameBase, public DialogScript {
protected:
    static void SetUpTestSuite() {
        RegisterAllMessages();
        TwoServersSetup setup;
        setup.fillProject = [](const std::string& folder) {
            std::string why;
            // Defect 1's note is for "1.0", those of defects 2 and 3 for "2.0";
            // defect 3's as a user typed it in the project's Windows-1252.
            const bool ok = AddDefects(folder, 3, &why) &&
                            AddReleaseNoteEvents(folder, {"1.0", "2.0", "2.0"}, &why, {"", "", " caf\xe9 \x80 \x93q\x94"});
            EXPECT_TRUE(ok) << why;
            return ok;
        };
        notesServers_.Start("ax_release_notes", setup);
    }
    static void TearDownTestSuite() { notesServers_.Stop(); }
    void SetUp() override {
        SetUpFrame();
        RegisterAllMessages();
        InstallReportWindows(windows_);
        StartDialogScript();
        ASSERT_NE(notesServers_.get(), nullptr) << "both servers run";
        kept_ = ReleaseNotesSettings();
        document_ = LogOnThrough(connection_, notesServers_->ServerPort(), notesServers_->Login(),
                                 notesServers_->Password());
        ASSERT_NE(document_, nullptr);
        host_->openDocument = document_.get();
        Settle();
    }
    void TearDown() override {
        StopDialogScript();
        for (QMdiSubWindow* window : area_->subWindowList()) window->close();
        CloseDocument();
        windows_.Clear();
        ReleaseNotesSettings() = kept_;
        MdiFrameTest::TearDown();
    }

    void RunReleaseNotes() {
        const GlobalCommandAction* action = FindGlobalCommandAction(kCmdReleaseNotes);
        ASSERT_NE(action, nullptr);
        (*action)(document_.get());
        Settle();
        EXPECT_TRUE(actions_.empty());
    }
    // The files the document received and has not removed.
    std::vector<std::string> ReceivedFiles() {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(document_->GetPrivateTempFolder()))
            names.push_back(entry.path().filename().string());
        return names;
    }

    static inline SuiteServers notesServers_;
    CAXBackendServer connection_;
    WindowInstallation windows_;
    CDBDoc::ReleaseNoteSettings kept_;
};

TEST_F(ReleaseNotesServersTest, TheNotesOfAVersionAreSavedWhereTheUserSaysOrPreviewedWithTheSameValues) {
    // Without a defect list window "only selected" is off and disabled; the
    // texts carry the project's terms.
    const std::string target = PathOf("notes");
    services_->NextSaveChoice(target);
    actions_.push_back([](QDialog* d) {
        EXPECT_EQ(d->objectName().toStdString(), "194");
        EXPECT_EQ(FindControl<QLineEdit>(d, CCreateReleaseNotesDlg::kPrefix)->text().toStdString(), "- ");
        auto* selectedOnly = FindControl<QCheckBox>(d, CCreateReleaseNotesDlg::kSelectedOnly);
        EXPECT_FALSE(selectedOnly->isEnabled());
        EXPECT_EQ(selectedOnly->text().toStdString(), "Only include defects selected in defect list");
        EXPECT_EQ(FindControl<QLabel>(d, CCreateReleaseNotesDlg::kProductLabel)->text().toStdString(),
                  "Limit to Product:");
        FindControl<QLineEdit>(d, CCreateReleaseNotesDlg::kFromVersion)->setText(QStringLiteral("2.0"));
        FindControl<QLineEdit>(d, CCreateReleaseNotesDlg::kThroughVersion)->setText(QStringLiteral("2.0"));
        ReleaseNotesPicture(d, "release-notes-dialog.png");
        FindControl<QPushButton>(d, kIdOk)->click();
    });
    RunReleaseNotes();
    ASSERT_EQ(services_->choosers.size(), 1u);
    EXPECT_EQ(services_->choosers[0].title, "Save release notes as:");
    // The default extension is added to a name without one; the file is UTF-8.
    const std::string saved = Slurp(target + ".txt");
    EXPECT_EQ(saved, "version 2.0\r\n--------------\r\n- Note of defect 2\r\n- Note of defect 3 caf\xC3\xA9 "
                     "\xE2\x82\xAC \xE2\x80\x9Cq\xE2\x80\x9D\r\n");
    EXPECT_TRUE(ReceivedFiles().empty()) << "the generated file was moved";

    // The second run shows the first run's values; Preview shows the notes
    // with a blank line between them and leaves no file behind.
    actions_.push_back([](QDialog* d) {
        EXPECT_EQ(FindControl<QLineEdit>(d, CCreateReleaseNotesDlg::kFromVersion)->text().toStdString(), "2.0");
        EXPECT_EQ(FindControl<QLineEdit>(d, CCreateReleaseNotesDlg::kThroughVersion)->text().toStdString(), "2.0");
        FindControl<QLineEdit>(d, CCreateReleaseNotesDlg::kFromVersion)->clear();
        FindControl<QLineEdit>(d, CCreateReleaseNotesDlg::kPrefix)->setText(QStringLiteral("* "));
        FindControl<QCheckBox>(d, CCreateReleaseNotesDlg::kBlankLine)->setChecked(true);
        FindControl<QCheckBox>(d, CCreateReleaseNotesDlg::kNewestFirst)->setChecked(true);
        FindControl<QPushButton>(d, CCreateReleaseNotesDlg::kPreview)->click();
    });
    RunReleaseNotes();
    CTextPreviewWindow* preview = nullptr;
    for (QMdiSubWindow* window : area_->subWindowList())
        if (auto* p = dynamic_cast<CTextPreviewWindow*>(window)) preview = p;
    ASSERT_NE(preview, nullptr) << ::testing::PrintToString(services_->Texts());
    ReleaseNotesPicture(frame_.get(), "release-notes-preview.png");
    EXPECT_EQ(preview->View().GetText(),
              "version 2.0\r\n--------------\r\n* Note of defect 3 caf\xe9 \x80 \x93q\x94\r\n\r\n* Note of defect 2\r\n\r\n\r\n"
              "version 1.0\r\n--------------\r\n* Note of defect 1\r\n\r\n");
    EXPECT_TRUE(ReceivedFiles().empty()) << "the previewed file was removed";
    EXPECT_EQ(ReleaseNotesSettings().prefix, "* ");

    // Versions no event names: the server returns no file and the user hears so.
    services_->boxes.clear();
    actions_.push_back([](QDialog* d) {
        FindControl<QLineEdit>(d, CCreateReleaseNotesDlg::kFromVersion)->setText(QStringLiteral("7.0"));
        FindControl<QPushButton>(d, kIdOk)->click();
    });
    RunReleaseNotes();
    EXPECT_EQ(services_->Texts(), std::vector<std::string>{"There were no release notes to return."});
}

TEST_F(ReleaseNotesServersTest, AMissingStyleSheetIsAskedForAgainUntilOneIsChosenAndTheReportCarriesIt) {
    CAXReportData data;
    auto* report = new CListReport();
    report->m_styleSheet.m_name.Assign("Gone.xslt");
    report->m_styleSheet.m_scope = kStyleScopeServer;
    report->m_styleSheet.m_reportType = 3;
    data.SetReport(report, true);
    const CStyleSheetList* listSheets = document_->GetLookup()->m_listSheets.list;
    ASSERT_NE(listSheets, nullptr);
    ASSERT_NE(listSheets->FindByName(CAXString("NonDetailReport.xslt")), nullptr);

    // "Continue" without a choice shows the dialog again; typing a name does
    // not choose it; choosing a listed one does.
    actions_.push_back([](QDialog* d) {
        EXPECT_EQ(d->objectName().toStdString(), "384");
        EXPECT_EQ(d->windowTitle().toStdString(), "Report Stylesheet Error");
        EXPECT_EQ(FindControl<QLabel>(d, CReportMissingStylesheetDlg::kProblem)->text().toStdString(),
                  "The stylesheet specified for the selected report is no longer available.\nPlease select another "
                  "stylesheet.\nGone.xslt\n");
        FindControl<QPushButton>(d, kIdOk)->click();
    });
    actions_.push_back([](QDialog* d) {
        auto* sheets = FindControl<QComboBox>(d, CReportMissingStylesheetDlg::kStyleSheet);
        EXPECT_EQ(sheets->findText(QStringLiteral("NonDetailReport.xslt")) >= 0, true);
        // Only the project's sheets of the report's kind are offered.
        EXPECT_EQ(sheets->findText(QStringLiteral("DefectDetailReport.xslt")), -1);
        sheets->lineEdit()->setText(QStringLiteral("NonDetailReport.xslt"));
        emit sheets->lineEdit()->textEdited(QStringLiteral("NonDetailReport.xslt"));
        EXPECT_TRUE(sheets->currentText().isEmpty()) << "typing restores the (empty) choice";
        FindControl<QPushButton>(d, kIdOk)->click();
    });
    actions_.push_back([](QDialog* d) {
        auto* sheets = FindControl<QComboBox>(d, CReportMissingStylesheetDlg::kStyleSheet);
        const int index = sheets->findText(QStringLiteral("NonDetailReport.xslt"));
        sheets->setCurrentIndex(index);
        emit sheets->activated(index);
        ReleaseNotesPicture(d, "missing-style-sheet.png");
        FindControl<QPushButton>(d, kIdOk)->click();
    });
    EXPECT_TRUE(document_->CheckReportStyleSheet(&data));
    EXPECT_EQ(shown_, (std::vector<std::string>{"384", "384", "384"}));
    EXPECT_TRUE(listSheets->ContainsSheet(report->m_styleSheet));

    // Cancel gives up: the report is not run.
    report->m_styleSheet.m_name.Assign("Gone.xslt");
    shown_.clear();
    EXPECT_FALSE(document_->CheckReportStyleSheet(&data));
    EXPECT_EQ(shown_, std::vector<std::string>{"384"});
}

TEST_F(ReleaseNotesServersTest, ABrowsedStyleSheetFileIsChosenByItsPathAndClassifiedFromItsText) {
    const std::string path = PathOf("Mine.xslt");
    std::ofstream(path) << "<xsl:stylesheet><xsl:template match=\"/NorvaneReport\"/></xsl:stylesheet>";
    CAXReportData data;
    data.SetReport(new CListReport(), true);
    services_->NextOpenChoice({path});
    actions_.push_back([&path](QDialog* d) {
        EXPECT_EQ(FindControl<QLabel>(d, CReportMissingStylesheetDlg::kProblem)->text().toStdString(),
                  "The selected report does not have a specified stylesheet.");
        FindControl<QPushButton>(d, CReportMissingStylesheetDlg::kBrowse)->click();
        auto* sheets = FindControl<QComboBox>(d, CReportMissingStylesheetDlg::kStyleSheet);
        EXPECT_EQ(sheets->currentText().toStdString(), path);
        emit sheets->lineEdit()->textEdited(QStringLiteral("x"));
        EXPECT_EQ(sheets->currentText().toStdString(), path) << "typing puts the browsed path back";
        FindControl<QPushButton>(d, kIdOk)->click();
    });
    ASSERT_TRUE(document_->ChooseReportStyleSheet(&data));
    ASSERT_EQ(services_->choosers.size(), 1u);
    EXPECT_EQ(services_->choosers[0].title, "Select Report Stylesheet");
    const CStyleSheet& chosen = data.GetReport()->m_styleSheet;
    EXPECT_EQ(std::string(chosen.m_name.GetCString()), path);
    EXPECT_EQ(chosen.m_scope, kStyleScopeLocal);
    EXPECT_EQ(chosen.m_reportType, 3) << "classified as a non-detail sheet";
}

// The page's report types, by their text in the list.
void ChooseReportTypeRow(QWidget* page, const char* text) {
    auto* types = FindControl<QListWidget>(page, CReportFontPrefsPage::kReportTypes);
    const QList<QListWidgetItem*> found = types->findItems(QString::fromLatin1(text), Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1) << text;
    types->setCurrentItem(found.front());
}

TEST_F(ReleaseNotesServersTest, TheStylesheetsPageKeepsEachTypesDefaultAndRefusesFilesOfTheWrongKind) {
    CLocalOptions options;
    options.SetDefaults();
    options.styleSheets[CReportFontPrefsPage::PositionOf(8)].Clear();
    CReportFontPrefsPage page;
    page.SetOptions(&options);
    page.SetDocument(document_.get());
    page.LoadFromOptions();
    page.OnInitDialog();
    page.show();
    auto* types = FindControl<QListWidget>(&page, CReportFontPrefsPage::kReportTypes);
    auto* combo = FindControl<QComboBox>(&page, CReportFontPrefsPage::kStyleSheet);
    // Sorted by text with the project's terms; the first is selected.
    std::vector<std::string> texts;
    for (int row = 0; row < types->count(); ++row) texts.push_back(types->item(row)->text().toStdString());
    EXPECT_EQ(texts, (std::vector<std::string>{"Computer Config View Detail Report", "Customer View Detail Report",
                                               "Defect View Detail Report", "Filter View Detail Report",
                                               "Report View Detail Report", "User Group View Detail Report",
                                               "User View Detail Report", "View List Report",
                                               "Workbook View Detail Report"}));
    EXPECT_EQ(types->currentRow(), 0);

    // A type without a default shows "<choose at run time>"; the list type
    // its own default, among the project's list sheets only.
    ChooseReportTypeRow(&page, "Filter View Detail Report");
    EXPECT_EQ(combo->currentText().toStdString(), "<choose at run time>");
    ChooseReportTypeRow(&page, "View List Report");
    EXPECT_EQ(combo->currentText().toStdString(), "NonDetailReport.xslt");
    EXPECT_EQ(combo->findText(QStringLiteral("DefectDetailReport.xslt")), -1);
    // Typing leaves the default as it was.
    combo->lineEdit()->setText(QStringLiteral("Other.xslt"));
    emit combo->lineEdit()->textEdited(QStringLiteral("Other.xslt"));
    EXPECT_EQ(combo->currentText().toStdString(), "NonDetailReport.xslt");
    EXPECT_EQ(std::string(page.DefaultOf(CReportFontPrefsPage::kListReportType).m_name.GetCString()),
              "NonDetailReport.xslt");
    // The first entry clears it.
    emit combo->activated(0);
    EXPECT_TRUE(page.DefaultOf(CReportFontPrefsPage::kListReportType).m_name.IsEmpty());

    // A users' detail file becomes the users' default by its full path ...
    const std::string users = PathOf("Users.xslt");
    // The record kind a detail sheet shows is the first kind word it names in double quotes.
    std::ofstream(users) << "<xsl:stylesheet><xsl:template match=\"/AmbrixData\"><xsl:for-each "
                            "select=\"Record[@kind='x']\"/></xsl:template><!-- \"user\" --></xsl:stylesheet>";
    const std::string list = PathOf("List.xslt");
    std::ofstream(list) << "<xsl:stylesheet><xsl:template match=\"/NorvaneReport\"/></xsl:stylesheet>";
    ChooseReportTypeRow(&page, "User View Detail Report");
    services_->NextOpenChoice({users});
    FindControl<QPushButton>(&page, CReportFontPrefsPage::kBrowse)->click();
    EXPECT_TRUE(services_->boxes.empty()) << services_->Texts()[0];
    EXPECT_EQ(combo->currentText().toStdString(), users);
    EXPECT_EQ(std::string(page.DefaultOf(1).m_name.GetCString()), users);
    EXPECT_EQ(page.DefaultOf(1).m_scope, kStyleScopeLocal);
    ReleaseNotesPicture(&page, "style-sheet-page.png");

    // ... is refused for filters, naming users, and a list sheet for
    // defects; each refusal clears the type's default.
    const struct {
        const char* row;
        int32_t type;
        std::string file;
        std::string message;
    } refusals[] = {
        {"Filter View Detail Report", 8, users,
         "The stylesheet selected is for a detail report based on Users.\nPlease select another stylesheet.\n" +
             users + "\n"},
        {"Defect View Detail Report", 0, list,
         "The stylesheet selected is for a non-detail report.\nPlease select a stylesheet for a detail report.\n" +
             list + "\n"},
        {"View List Report", CReportFontPrefsPage::kListReportType, users,
         "The stylesheet selected is for a detail report.\nPlease select a stylesheet for a non-detail report.\n" +
             users + "\n"},
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.row);
        services_->boxes.clear();
        ChooseReportTypeRow(&page, r.row);
        services_->NextOpenChoice({r.file});
        FindControl<QPushButton>(&page, CReportFontPrefsPage::kBrowse)->click();
        EXPECT_EQ(services_->Texts(), std::vector<std::string>{r.message});
        EXPECT_TRUE(page.DefaultOf(r.type).m_name.IsEmpty());
        EXPECT_EQ(combo->currentIndex(), 0);
    }

    // Back in the options: the file for users, the cleared ones, the rest as they were.
    page.SaveToOptions();
    EXPECT_EQ(std::string(options.styleSheets[CReportFontPrefsPage::PositionOf(1)].m_name.GetCString()), users);
    EXPECT_TRUE(options.styleSheets[CReportFontPrefsPage::PositionOf(0)].m_name.IsEmpty());
    EXPECT_EQ(std::string(options.styleSheets[CReportFontPrefsPage::PositionOf(4)].m_name.GetCString()),
              "CustomerDetailReport.xslt");
}

}  // namespace
}  // namespace ax::testing
