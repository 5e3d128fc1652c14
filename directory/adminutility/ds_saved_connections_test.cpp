// The saved server connections in the registry stand-in (a folder of the
// test): indexes without gaps, order keys for the display order, removal
// that moves the later indexes down, names compared exactly after trimming;
// and the setup and edit dialogs on them.
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "client/shell/document/client_test_fixture.h"
#include "directory/adminutility/ds_admin_doc.h"
#include "directory/adminutility/ds_admin_registry.h"
#include "directory/adminutility/ds_main_window.h"
#include "directory/adminutility/ds_saved_connections.h"
#include "directory/adminutility/ds_server_dlgs.h"
#include "testing/qt/dialog_script.h"

namespace {

class SavedConnectionsTest : public ax::testing::ClientTest, public ax::testing::ExpectedDialogs {
protected:
    void SetUp() override {
        ClientTest::SetUp();
        StartExpectedDialogs();
    }
    void TearDown() override {
        StopExpectedDialogs();
        ClientTest::TearDown();
    }
    // Opens the registry anew on each call, so a test sees what was stored and not what a list
    // object still holds in memory. A value that isn't there comes back as "<missing>", which
    // keeps it apart from an empty one.
    static std::string Value(const std::string& name) {
        CDSAdminRegistry registry;
        registry.Open();
        std::string text;
        return registry.GetValue(name, text) ? text : "<missing>";
    }
    // Positions count from 1, so the loop runs to GetCount() inclusive; the result is in display
    // order, which can differ from the order of the registry indexes.
    static std::vector<std::string> Names(const CDSSavedConnectionList& list) {
        std::vector<std::string> names;
        for (int32_t i = 1; i <= list.GetCount(); ++i) names.push_back(list.GetAt(i)->m_name);
        return names;
    }
    // Each entry is built with order 0 and index 0, since Add assigns both: on an empty key First,
    // Second and Third get 1, 2 and 3 for each. The ASSERT leaves only this helper, not the test
    // that called it.
    static void AddThree(CDSSavedConnectionList& list) {
        for (const char* name : {"First", "Second", "Third"})
            ASSERT_TRUE(list.Add(std::make_unique<CDSSavedConnection>(name, "10.0.0.1", 5100, 0, 0)));
    }
};

TEST_F(SavedConnectionsTest, AnEmptyKeyGivesAnEmptyList) {
    CDSSavedConnectionList list;
    EXPECT_EQ(list.GetCount(), 0);
    // The constructor has already loaded once. The explicit Load shows that a key without values
    // is reported as false, while the list simply stays empty.
    EXPECT_FALSE(list.Load());
}

// Follows three entries through swap, reload, removal and append, checking the stored values after
// each step, because index and order key move apart from the first swap on.
TEST_F(SavedConnectionsTest, OrderKeysDecideTheOrderAndRemovalMovesLaterIndexesDown) {
    {
        // The block ends this list before the next one is made, so what follows rests on the
        // registry alone.
        CDSSavedConnectionList list;
        AddThree(list);
        EXPECT_EQ(Value("TotalConnection"), "3");
        EXPECT_EQ(Value("ConnectionName3"), "Third");
        EXPECT_EQ(Value("ConnectionOrder3"), "3");
        // Moving the third up exchanges order keys, not indexes.
        ASSERT_TRUE(list.Swap(3, 2));
        // Second keeps index 2 and now has order 3; Third keeps index 3 and now has order 2.
        // Sorted by order, a reload gives First (1), Third (2), Second (3).
        EXPECT_EQ(Value("ConnectionOrder2"), "3");
        EXPECT_EQ(Value("ConnectionOrder3"), "2");
    }
    CDSSavedConnectionList reloaded;
    EXPECT_EQ(Names(reloaded), (std::vector<std::string>{"First", "Third", "Second"}));

    // Position 1 is First at index 1. Second moves from index 2 to 1 and Third from 3 to 2, each
    // taking its order key along, and the values of index 3 go away.
    ASSERT_TRUE(reloaded.Remove(1));
    EXPECT_EQ(Value("TotalConnection"), "2");
    EXPECT_EQ(Value("ConnectionName1"), "Second");
    EXPECT_EQ(Value("ConnectionName2"), "Third");
    EXPECT_EQ(Value("ConnectionName3"), "<missing>");
    EXPECT_EQ(Value("ConnectionOrder1"), "3") << "order keys keep their values";
    // A new one follows the highest order key and takes the next index.
    ASSERT_TRUE(reloaded.Add(std::make_unique<CDSSavedConnection>("Fourth", "h", 1, 0, 0)));
    // The remaining order keys are 3 and 2, so the new entry gets 4; two entries are counted, so
    // it gets index 3. A fresh list therefore sorts to Third (2), Second (3), Fourth (4).
    EXPECT_EQ(Value("ConnectionName3"), "Fourth");
    EXPECT_EQ(Value("ConnectionOrder3"), "4");
    EXPECT_EQ(Names(CDSSavedConnectionList()), (std::vector<std::string>{"Third", "Second", "Fourth"}));
}

// Writes the values by hand with mixed types: the count and the port as numbers, the order as text
// with a tail. Loading must take 5100 from the number and only the leading 7 from "7 keys".
TEST_F(SavedConnectionsTest, NumberValuesReadAsTheirDecimalText) {
    ax::platform::registry::Key key;
    ASSERT_EQ(ax::platform::registry::Key::Create(ax::platform::registry::Root::User, kDSAdminRegistryKey, &key), 0);
    ASSERT_EQ(key.WriteDword("TotalConnection", 1), 0);
    ASSERT_EQ(key.WriteString("ConnectionName1", "Typed"), 0);
    ASSERT_EQ(key.WriteString("ConnectionAddress1", "dir.example"), 0);
    ASSERT_EQ(key.WriteDword("ConnectionPort1", 5100), 0);
    ASSERT_EQ(key.WriteString("ConnectionOrder1", "7 keys"), 0);
    CDSSavedConnectionList list;
    ASSERT_EQ(list.GetCount(), 1);
    EXPECT_EQ(list.GetAt(1)->m_port, 5100);
    EXPECT_EQ(list.GetAt(1)->m_order, 7u);
    // A rewritten number value stays a number.
    list.GetAt(1)->m_port = 6100;
    ASSERT_TRUE(list.Save(1));
    uint32_t port = 0;
    // ReadDword is used on purpose: it shows that Save kept the value's type, where reading it as
    // text would pass for either type.
    EXPECT_EQ(key.ReadDword("ConnectionPort1", &port), 0);
    EXPECT_EQ(port, 6100u);
}

// Runs the add dialog once per row of the table, then the edit dialog once. "Other" comes back in
// row after row, which works only because refused input saves nothing; a single stray save would
// turn the later messages into "already exists".
TEST_F(SavedConnectionsTest, TheEditDialogChecksNameAddressAndPort) {
    CDSAdminDoc doc;
    ASSERT_TRUE(doc.GetSavedConnections().Add(std::make_unique<CDSSavedConnection>("Local", "127.0.0.1", 5100, 0, 0)));
    const std::string positive = "Server port must be a positive number!";
    const std::string takes = " Port takes a whole number from 1 to 65535.";
    // The checks run in the order name, address, port and stop at the first problem, so each row
    // has valid input in front of the field it is about. The message quotes the name as typed,
    // blanks included, though the comparison ignores them.
    struct Case {
        const char* name;
        const char* address;
        const char* port;
        std::string message;  // empty: saved
    } cases[] = {
        {"", "h", "1", "Server name is required!"},
        {" Local ", "h", "1", "Server name  Local  already exists. Use another name!"},
        {"Other", "", "1", "Server address is required!"},
        // The port, typed by keys, is read whole: nothing before a stray character is taken.
        {"Other", "h", "0", positive},
        {"Other", "h", "-3", positive},
        {"Other", "h", "abc", "\"abc\" is not a whole number." + takes},
        {"Other", "h", "99999x", "\"99999x\" is not a whole number." + takes},
        {"Other", "h", "1,5", "\"1,5\" is not a whole number." + takes},
        {"Other", "h", "1.5", "\"1.5\" is not a whole number." + takes},
        {"Other", "h", "-0", positive},
        {"Other", "h", "1e3", "\"1e3\" is not a whole number." + takes},
        {"Other", "h", "", positive},
        {"Other", "h", "-2147483648", positive},
        {"Other", "h", "99999", "99999 is out of range." + takes},
        {"Other", "h", "2147483647", "2147483647 is out of range." + takes},
        {"Other", "h", "2147483648", "2147483648 is out of range." + takes},
        {"local", "h", " 65535 ", ""},  // another case is another name; blanks around a number are no part of it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "/" + c.port);
        // The boxes pile up over the cases, so the count is taken before each one; exactly one
        // more must be there after a refusal.
        const size_t shown = services_->boxes.size();
        CDSEditServerDlg edit(&doc, 0, nullptr);
        // The script has to be registered before Run, which returns only once the dialog is
        // closed. It may capture the case by reference because it runs within this turn of the
        // loop.
        Expect("Add Directory Server", [&](QDialog* dialog) {
            dialog->findChild<QLineEdit*>(QStringLiteral("m_lineeditName"))->setText(QString::fromLatin1(c.name));
            dialog->findChild<QLineEdit*>(QStringLiteral("m_lineeditAddress"))->setText(QString::fromLatin1(c.address));
            auto* port = dialog->findChild<QLineEdit*>(QStringLiteral("m_lineeditPort"));
            port->setFocus();
            // Typed key by key instead of with setText, so the field's own handling of keystrokes
            // is part of the test.
            QTest::keyClicks(port, QString::fromLatin1(c.port));
            QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("m_buttonOk")), Qt::LeftButton);
            // Still visible after OK means the input was refused. The text must stand unchanged,
            // and the script then cancels, as Run would otherwise not return; that gives 0 instead
            // of 1.
            if (dialog->isVisible()) {
                EXPECT_EQ(port->text(), QString::fromLatin1(c.port)) << "left as typed";
                dialog->reject();
            }
        });
        EXPECT_EQ(edit.Run(), c.message.empty() ? 1 : 0);
        if (!c.message.empty()) {
            ASSERT_EQ(services_->boxes.size(), shown + 1);
            EXPECT_EQ(services_->boxes.back().text, c.message);
            EXPECT_EQ(services_->boxes.back().caption, "Input error");
        }
    }
    // Local and the one accepted row, "local" with port 65535, the top of the allowed range.
    ASSERT_EQ(doc.GetSavedConnections().GetCount(), 2);
    EXPECT_EQ(doc.GetSavedConnections().GetAt(2)->m_port, 65535);
    // Keeping its own name is no clash.
    CDSEditServerDlg rename(&doc, 1, nullptr);
    Expect("Edit Directory Server", [](QDialog* dialog) {
        EXPECT_EQ(dialog->findChild<QLineEdit*>(QStringLiteral("m_lineeditName"))->text(), QStringLiteral("Local"));
        dialog->findChild<QPushButton*>(QStringLiteral("m_buttonOk"))->click();
    });
    EXPECT_EQ(rename.Run(), 1);
}

// Drives the dialog by its buttons and compares the rows, then a freshly loaded list, so that
// widget, list in memory and registry are shown to agree.
TEST_F(SavedConnectionsTest, TheSetupDialogMovesDeletesAndClosesAsTheListStands) {
    CDSAdminDoc doc;
    AddThree(doc.GetSavedConnections());
    CDSSetupServerDlg setup(&doc, nullptr);
    Expect("Setup Directory Servers", [&](QDialog* dialog) {
        auto* list = dialog->findChild<QListWidget*>(QStringLiteral("m_listServers"));
        auto* up = dialog->findChild<QPushButton*>(QStringLiteral("m_buttonUp"));
        auto* down = dialog->findChild<QPushButton*>(QStringLiteral("m_buttonDown"));
        EXPECT_FALSE(up->isEnabled()) << "the first row";
        EXPECT_TRUE(down->isEnabled());
        list->setCurrentRow(2);
        EXPECT_FALSE(down->isEnabled()) << "the last row";
        // Third moves from row 2 to row 1 and stays selected, so the delete further down hits
        // Third and leaves First and Second.
        up->click();
        EXPECT_EQ(list->item(1)->text(), QStringLiteral("Third"));
        EXPECT_EQ(list->currentRow(), 1);
        // The answer must be queued before the click, because the question is asked and answered
        // inside it.
        services_->AnswerNext(ax::client::kIdYes);
        dialog->findChild<QPushButton*>(QStringLiteral("m_buttonDelete"))->click();
        EXPECT_EQ(services_->boxes.back().caption, "Delete Directory Server");
        ASSERT_EQ(list->count(), 2);
        EXPECT_EQ(list->item(1)->text(), QStringLiteral("Second"));
        dialog->findChild<QPushButton*>(QStringLiteral("m_buttonClose"))->click();
    });
    // 1 because entries were left when Close was pressed; an empty list would give 0.
    EXPECT_EQ(setup.Run(), 1);
    EXPECT_EQ(Names(CDSSavedConnectionList()), (std::vector<std::string>{"First", "Second"}));
}

TEST_F(SavedConnectionsTest, DiscoveryWithoutAnAnswerOffersNothing) {
    CDSAdminDoc doc;
    // A port where nothing answers, and a short wait for answers that never come.
    doc.DiscoverySettings() = CDiscoverySettings{"127.0.0.1", 9, 200};
    CDSAvailableServersDlg find(&doc, nullptr);
    Expect("Available Directory Servers", [](QDialog* dialog) {
        auto* add = dialog->findChild<QPushButton*>(QStringLiteral("m_buttonAdd"));
        // Without a row there is no selection, so the button is disabled and keeps its Add text.
        EXPECT_FALSE(add->isEnabled());
        EXPECT_EQ(add->text(), QStringLiteral("&Add"));
        dialog->findChild<QPushButton*>(QStringLiteral("m_buttonClose"))->click();
    });
    find.Run();
}

// Opens the dialog twice: once to be refused and then cancelled, once to be confirmed. Only the
// second run may leave values in the registry.
TEST_F(SavedConnectionsTest, HelpSettingsAreWrittenOnlyWhenConfirmed) {
    CDSAdminDoc doc;
    CDSAdminUtilityWin window(&doc);
    Expect("Help Settings", [&](QDialog* dialog) {
        auto* browser = dialog->findChild<QLineEdit*>(QStringLiteral("m_peditBrowserPath"));
        EXPECT_TRUE(browser->text().isEmpty());
        EXPECT_EQ(dialog->findChild<QLineEdit*>(QStringLiteral("m_peditHelpDir"))->text().toStdString(),
                  CDSAdminDoc::GetDefaultHelpDirectory());
        dialog->findChild<QPushButton*>(QStringLiteral("m_ppushOk"))->click();
        // OK with an empty browser path shows the box and keeps the dialog open, so the script can
        // go on to fill the field and cancel.
        EXPECT_EQ(services_->boxes.back().text, "Input not completed.");
        browser->setText(QStringLiteral("/usr/bin/firefox"));
        dialog->reject();
    });
    window.slotactionHelpSettings();
    EXPECT_EQ(Value("Browser"), "<missing>") << "cancelled";
    Expect("Help Settings", [](QDialog* dialog) {
        dialog->findChild<QLineEdit*>(QStringLiteral("m_peditBrowserPath"))->setText(QStringLiteral("/usr/bin/firefox"));
        dialog->findChild<QPushButton*>(QStringLiteral("m_ppushOk"))->click();
    });
    window.slotactionHelpSettings();
    EXPECT_EQ(Value("Browser"), "/usr/bin/firefox");
    // Nobody typed the directory: the default that the dialog offered is stored along with the
    // browser path.
    EXPECT_EQ(Value("HelpDirectory"), CDSAdminDoc::GetDefaultHelpDirectory());
}

}  // namespace
