#include "client/reports/xml_dialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>
#include <string>
#include <vector>

#include "client/reports/transfer_servers_test_fixture.h"
#include "client/shell/document/document_dialogs.h"
#include "client/shell/framework/widget_services.h"
#include "foundation/values/ax_array.h"
#include "model/record_kinds.h"
#include "testing/counting_proxy.h"
#include "testing/qt/user_input.h"
#include "testing/qt/wait_probe.h"

namespace {

using ax::client::FindControl;
using ax::testing::TransferDialogsTest;

std::vector<std::string> XmlKindsSelected(QDialog* dialog) {
    std::vector<std::string> kinds;
    for (QListWidgetItem* item : FindControl<QListWidget>(dialog, 2021)->selectedItems())
        kinds.push_back(item->text().toStdString());
    return kinds;
}

// The defects of "Sample" go out as XML, the file validates, and its import
// into the empty "Fourth" makes the same defects.
TEST_F(TransferDialogsTest, XmlExportValidateAndImportGiveTheSameRecords) {
    ASSERT_NO_FATAL_FAILURE(LogOn("Sample"));
    const std::vector<int32_t> fields{2, 4, 28};
    const std::string before = ExportDefects("sample.csv", fields);
    const std::string xml = PathOf("sample.xml");
    services_->NextSaveChoice(xml);
    actions_.push_back([](QDialog* dialog) {
        // From the main menu: nothing chosen, "only the selected items" off.
        EXPECT_FALSE(FindControl<QRadioButton>(dialog, 1018)->isEnabled());
        EXPECT_TRUE(FindControl<QListWidget>(dialog, 2021)->isEnabled());
        EXPECT_TRUE(XmlKindsSelected(dialog).empty());
        Press(dialog, 1);
        EXPECT_TRUE(dialog->isVisible());
        FindControl<QListWidget>(dialog, 2021)->item(0)->setSelected(true);
        EXPECT_TRUE(FindControl<QCheckBox>(dialog, 1019)->isEnabled());
        Press(dialog, 1);
    });
    CExportXMLDlg exportDialog(document_.get(), nullptr, 0);
    EXPECT_EQ(exportDialog.DoModal(), 1);
    EXPECT_NE(Slurp(xml).find("Defect 1000 of the test project"), std::string::npos);
    EXPECT_EQ(services_->Texts(), (std::vector<std::string>{"You must select at least one item to export."}));

    ASSERT_NO_FATAL_FAILURE(LogOn("Fourth"));
    services_->NextOpenChoice({Put("empty.xml", "")});
    services_->NextOpenChoice({xml});
    actions_.push_back([&](QDialog* dialog) {
        Press(dialog, 2023);
        EXPECT_FALSE(FindControl<QPushButton>(dialog, 1)->isEnabled()) << "an empty file is not taken";
        Press(dialog, 2023);
        EXPECT_EQ(FindControl<QLabel>(dialog, 2025)->text().toStdString(), xml);
        Press(dialog, 2080);
        EXPECT_TRUE(dialog->isVisible()) << "validating leaves the dialog open";
        Press(dialog, 1);
    });
    CImportXMLDlg importDialog(document_.get());
    EXPECT_EQ(importDialog.DoModal(), 1);
    const std::vector<std::string> texts = services_->Texts();
    ASSERT_GE(texts.size(), 4u);
    EXPECT_EQ(texts[1], "The file " + PathOf("empty.xml") + " is empty.");
    EXPECT_EQ(texts[2], "Validation completed successfully without any warnings or errors.");
    EXPECT_EQ(texts[3], "XML Import completed successfully without any warnings or errors.");
    EXPECT_EQ(ExportDefects("fourth.csv", fields), before);
}

TEST_F(TransferDialogsTest, XmlExportOfTheSelectedRowsOffersTheirKindAlone) {
    ASSERT_NO_FATAL_FAILURE(LogOn("Sample"));
    auto* ids = new CAdvDynamicArray();
    ids->AppendValue(1);
    ids->AppendValue(2);
    const std::string xml = PathOf("two.xml");
    services_->NextSaveChoice(xml);
    actions_.push_back([](QDialog* dialog) {
        auto* only = FindControl<QRadioButton>(dialog, 1018);
        EXPECT_TRUE(only->isChecked());
        EXPECT_EQ(only->text().toStdString(), "Export only the selected defects");
        EXPECT_FALSE(FindControl<QListWidget>(dialog, 2021)->isEnabled());
        EXPECT_EQ(XmlKindsSelected(dialog), (std::vector<std::string>{"Defects"}));
        Press(dialog, 1);
    });
    CExportXMLDlg dialog(document_.get(), ids, kRecordKindDefect);
    EXPECT_EQ(dialog.DoModal(), 1);
    const std::string file = Slurp(xml);
    EXPECT_NE(file.find("Defect 2 of the test project"), std::string::npos);
    EXPECT_EQ(file.find("Defect 3 of the test project"), std::string::npos);
}

// A click on a kind chooses it (the pre-selected one stays chosen); an
// export of kinds without records says so, as information, before a file is
// named, and the dialog stays for another choice.
TEST_F(TransferDialogsTest, AClickChoosesAKindAndAnExportOfNothingSaysSoBeforeAFileIsNamed) {
    ASSERT_NO_FATAL_FAILURE(LogOn("Sample"));
    actions_.push_back([this](QDialog* dialog) {
        auto* kinds = FindControl<QListWidget>(dialog, 2021);
        auto click = [kinds](const char* text) {
            const QList<QListWidgetItem*> found = kinds->findItems(QString::fromLatin1(text), Qt::MatchExactly);
            ASSERT_EQ(found.size(), 1) << text;
            ax::testing::ClickOnScreen(kinds->viewport(), kinds->visualItemRect(found.front()).center());
        };
        EXPECT_EQ(XmlKindsSelected(dialog), (std::vector<std::string>{"Defects"})) << "the window's kind";
        click("Defects");
        EXPECT_EQ(XmlKindsSelected(dialog), (std::vector<std::string>{"Defects"})) << "a click keeps it chosen";
        click("Customers");
        EXPECT_EQ(XmlKindsSelected(dialog), (std::vector<std::string>{"Customers"}));
        ax::testing::ClickOnScreen(FindControl<QPushButton>(dialog, 1));
        // Nothing failed: the server's word alone, as information.
        EXPECT_EQ(services_->Texts(), (std::vector<std::string>{"There were no records to export."}));
        ASSERT_EQ(services_->boxes.size(), 1u);
        EXPECT_EQ(services_->boxes[0].type & 0xF0, ax::client::kMbIconInformation);
        EXPECT_TRUE(services_->choosers.empty()) << "no file is asked for";
        EXPECT_TRUE(dialog->isVisible()) << "the dialog stays for another choice";
        ax::testing::ClickOnScreen(FindControl<QPushButton>(dialog, 2));
    });
    CExportXMLDlg dialog(document_.get(), nullptr, kRecordKindDefect);
    EXPECT_EQ(dialog.DoModal(), ax::client::kIdCancel);
    EXPECT_TRUE(actions_.empty());
}

// A file of another program whose records the server partly refuses: the
// import's messages come up (naming each refused record) and the records it
// took are stored; a file that breaks the document type shows the parser's
// words and stores nothing. Buttons are clicked as a user clicks them.
// An XML import whose answer the server holds back (held on the way): the
// stoppable progress box takes its input at every tick of the wait and is
// the only window of the program that does (a click on another is dropped,
// though it still repaints); a timer of the program and work it queued run
// only after the answer; the box's Cancel asks the server to stop.
TEST_F(TransferDialogsTest, AnXmlImportWaitsWithOnlyItsProgressBoxTakingInputAndRunsQueuedWorkAfter) {
    ax::testing::CountingProxy relay(static_cast<uint16_t>(servers_->ServerPort()));
    std::string why;
    ASSERT_TRUE(relay.Start(&why)) << why;
    ASSERT_NO_FATAL_FAILURE(LogOn("Third", relay.Port()));
    // The progress box as the program shows it.
    ax::client::WidgetServices widgets;
    ax::client::ServiceSet set = ax::client::ClientServices();
    set.progress = &widgets;
    const ax::client::ServiceSet before = ax::client::InstallClientServices(set);
    struct Restore {
        ax::client::ServiceSet before;
        ~Restore() { ax::client::InstallClientServices(before); }
    } restore{before};
    const std::string xml = Put("held.xml", "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n<!DOCTYPE AmbrixData "
                                            "SYSTEM \"AmbrixData.dtd\">\r\n<AmbrixData>\r\n<defect><summary>Held "
                                            "back</summary></defect>\r\n</AmbrixData>\r\n");
    bool cancelled = false;
    ax::testing::WaitProbe probe([this] { return document_->GetConnection(); }, [&] {
        QWidget* box = QApplication::activeModalWidget();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->objectName().toStdString(), "ProgressDialog");
        ax::testing::ClickOnScreen(FindControl<QPushButton>(box, 2));
        cancelled = FindControl<QPushButton>(box, 2)->text() == QLatin1String("Cancelling...");
        relay.ReleaseReplies();
    });
    services_->NextOpenChoice({xml});
    actions_.push_back([&](QDialog* dialog) {
        ax::testing::ClickOnScreen(FindControl<QPushButton>(dialog, 2023));
        relay.HoldRepliesNow();
        probe.Arm();
        ax::testing::ClickOnScreen(FindControl<QPushButton>(dialog, 1));
    });
    CImportXMLDlg importDialog(document_.get());
    EXPECT_EQ(importDialog.DoModal(), 1);
    EXPECT_EQ(probe.ranInside, 0) << "a timer or queued work ran inside the wait";
    EXPECT_EQ(probe.programClicks, 0) << "another window took input inside the wait";
    EXPECT_TRUE(cancelled) << "the box's Cancel was not taken";
    Settle();
    EXPECT_EQ(probe.fired, 1) << "the timer fires after the wait";
    EXPECT_EQ(probe.queued, 1) << "the queued work runs after the wait";
}

TEST_F(TransferDialogsTest, AnXmlImportThatRefusesRecordsShowsItsMessagesAndKeepsTheRest) {
    // The window of the import's messages, as the desktop shows it, records
    // what it would show; a warning box goes to the services as ever.
    struct ImportMessages : ax::client::CDocumentDialogs {
        void ShowImportXMLMessages(const std::string& text) override { shown.push_back(text); }
        std::vector<std::string> shown;
    } messages;
    ax::client::CDocumentDialogs* const previous = ax::client::SetDocumentDialogs(&messages);
    struct Restore {
        ax::client::CDocumentDialogs* previous;
        ~Restore() { ax::client::SetDocumentDialogs(previous); }
    } restore{previous};
    ASSERT_NO_FATAL_FAILURE(LogOn("Fifth"));
    const std::string head = "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n<!DOCTYPE AmbrixData SYSTEM "
                             "\"AmbrixData.dtd\">\r\n";
    const std::string partly =
        Put("-other program's \"defects\" $1;.xml",
            head + "<AmbrixData>\r\n<defect><summary>Kept from the other program</summary></defect>\r\n"
                   "<defect/>\r\n<defect><summary>   </summary></defect>\r\n</AmbrixData>\r\n");
    const std::string broken =
        Put("broken type.xml", head + "<AmbrixData>\r\n<defect><summary>Never stored"
                                      "</summary><bogus/></defect>\r\n</AmbrixData>\r\n");
    for (const std::string& path : {partly, broken}) {
        services_->NextOpenChoice({path});
        actions_.push_back([](QDialog* dialog) {
            ax::testing::ClickOnScreen(FindControl<QPushButton>(dialog, 2023));
            ax::testing::ClickOnScreen(FindControl<QPushButton>(dialog, 1));
        });
        CImportXMLDlg importDialog(document_.get());
        EXPECT_EQ(importDialog.DoModal(), 1);
    }
    EXPECT_TRUE(services_->Texts().empty()) << ::testing::PrintToString(services_->Texts());
    const std::vector<std::string>& texts = messages.shown;
    ASSERT_EQ(texts.size(), 2u) << ::testing::PrintToString(texts);
    EXPECT_EQ(texts[0],
              "Defect 2 in the XML file was not imported: its Summary is blank and it has no Reported By Record.\r\n"
              "Defect 3 in the XML file was not imported: its Summary is blank and it has no Reported By Record.\r\n");
    EXPECT_EQ(texts[1].rfind("Error in file broken type.xml, line 4, char", 0), 0u) << texts[1];
    const std::string stored = ExportDefects("fifth.csv", {2});
    EXPECT_NE(stored.find("Kept from the other program"), std::string::npos) << stored;
    EXPECT_EQ(stored.find("Never stored"), std::string::npos) << stored;
    EXPECT_EQ(std::count(stored.begin(), stored.end(), '\n'), 2) << "a heading and one defect: " << stored;
}

}  // namespace
