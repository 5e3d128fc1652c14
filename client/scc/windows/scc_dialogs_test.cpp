// The source-control dialogs on their own: the per-user Shift-key setting
// in the registry stand-in, the options each provider offers, the view
// choice for binary files, and what the check-in dialog hands back.
#include "client/scc/windows/scc_dialogs.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QFontMetrics>
#include <QTreeWidget>

#include "client/scc/controllers/scc_controller_factory.h"
#include "client/scc/controllers/scci_controller_base.h"
#include "client/scc/settings/scc_local_settings.h"
#include "client/scc/settings/scc_provider.h"
#include "client/shell/document/client_registry.h"
#include "client/shell/document/client_test_fixture.h"
#include "client/shell/framework/commands.h"
#include "platform/registry/registry.h"
#include "testing/qt/dialog_script.h"

namespace {

using namespace ax::client;
using ax::platform::registry::Key;
using ax::platform::registry::Root;

// Fixture that runs each dialog modally against a script. A test registers the script with
// Expect() under the dialog's template id and then calls DoModal(), which runs it. In the scripts
// button 1 is OK and button 2 is Cancel or No.
class SccDialogsTest : public ax::testing::ClientTest, public ax::testing::ExpectedDialogs {
protected:
    void SetUp() override {
        ClientTest::SetUp();
        StartExpectedDialogs();
        // Forced to "not held" so that ShouldShow() depends on the stored value alone; a test sets
        // 1 to act as if Shift were down. TearDown undoes these steps in reverse order.
        SetSccShiftDownForTests(0);
    }
    void TearDown() override {
        SetSccShiftDownForTests(-1);
        StopExpectedDialogs();
        ClientTest::TearDown();
    }
    // A controller whose settings name the provider type (SCC-API types get a registered module path).
    std::unique_ptr<CSCCIControllerBase> ControllerOf(int32_t type) {
        // CVS needs no registered module. For any other type two keys are written: one that holds
        // the module path, and an entry in the installed list that leads from the provider's name
        // to that key. The module file does not exist, yet SelectProvider() is expected to
        // succeed.
        if (type != kSccCvs) {
            const std::string name = SccProviderNameFromType(type).GetCString();
            Key key, installed;
            EXPECT_EQ(Key::Create(Root::Machine, "Software\\AxTestProviders\\" + name, &key), 0);
            key.WriteString("SCCServerPath", "/nonexistent/module.so");
            EXPECT_EQ(Key::Create(Root::Machine, kInstalledSccProvidersKey, &installed), 0);
            installed.WriteString(name, "Software\\AxTestProviders\\" + name);
        }
        // The caller owns the controller and hands the dialogs a raw pointer, so it has to outlive
        // every dialog built on it.
        std::unique_ptr<CSCCIControllerBase> controller = CreateSccMasterController(type);
        EXPECT_TRUE(controller->GetConfigurationController()->SelectProvider(type, true)) << type;
        return controller;
    }
    // Keeps the order of the entries, so comparing the result checks their order as well as their
    // texts.
    static std::vector<std::string> Entries(QComboBox* combo) {
        std::vector<std::string> texts;
        for (int i = 0; i < combo->count(); ++i) texts.push_back(combo->itemText(i).toStdString());
        return texts;
    }
    // ASSERT_EQ needs a void function. A failure here returns from this helper only, and the test
    // itself goes on.
    static void WriteClientDword(const char* name, uint32_t value) {
        Key key;
        ASSERT_EQ(CreateClientKey(&key), 0);
        ASSERT_EQ(key.WriteDword(name, value), 0);
    }
    // False when either the key or the value is missing, so callers assert on the result before
    // they look at the value.
    static bool ReadClientDword(const char* name, uint32_t* value) {
        Key key;
        return Key::Open(Root::User, kClientKey, &key) == 0 && key.ReadDword(name, value) == 0;
    }
};

TEST_F(SccDialogsTest, OnlyAStoredOneShowsADialogEveryTimeAndOkStoresTheShiftBox) {
    struct Case {
        int stored;  // -1: no value
        bool shown;
    };
    // The row without a value has to come first: the loop never deletes the value, so whatever one
    // row writes is still there for the next. No value and 1 show the dialog, 0 and 2 do not.
    for (const Case& c : {Case{-1, true}, Case{1, true}, Case{0, false}, Case{2, false}}) {
        if (c.stored >= 0) WriteClientDword(kShowGetValue, static_cast<uint32_t>(c.stored));
        CSCCIGetDialog dialog(nullptr, false, nullptr);
        EXPECT_EQ(dialog.ShouldShow(), c.shown) << c.stored;
        SetSccShiftDownForTests(1);
        EXPECT_TRUE(dialog.ShouldShow()) << "Shift shows it always";
        SetSccShiftDownForTests(0);
    }
    // OK with the box ticked stores 0; Cancel stores nothing.
    WriteClientDword(kShowCheckoutValue, 1);
    {
        CSCCICheckoutDialog dialog(nullptr, false, nullptr);
        Expect("137", [](QDialog* d) {
            FindControl<QCheckBox>(d, 1005)->setChecked(true);
            FindControl<QPushButton>(d, 2)->click();
        });
        dialog.DoModal();
    }
    // Starts at 9, a number no step here stores, so a read that left it untouched could not pass
    // for the expected 1.
    uint32_t value = 9;
    ASSERT_TRUE(ReadClientDword(kShowCheckoutValue, &value));
    EXPECT_EQ(value, 1u) << "Cancel keeps the setting";
    {
        CSCCICheckoutDialog dialog(nullptr, false, nullptr);
        Expect("137", [](QDialog* d) {
            FindControl<QCheckBox>(d, 1005)->setChecked(true);
            FindControl<QPushButton>(d, 1)->click();
        });
        dialog.DoModal();
    }
    ASSERT_TRUE(ReadClientDword(kShowCheckoutValue, &value));
    EXPECT_EQ(value, 0u);
    EXPECT_FALSE(CSCCICheckoutDialog(nullptr, false, nullptr).ShouldShow());
    // The detach question stores its box on "No" too, and counts as confirmed when skipped.
    {
        // The box is ticked and the answer is No: the question stays unconfirmed, but the setting
        // is stored, which the next dialog relies on.
        CSCCIDetachDialog detach(nullptr);
        EXPECT_FALSE(detach.m_confirmed);
        Expect("353", [](QDialog* d) {
            FindControl<QCheckBox>(d, 2154)->setChecked(true);
            FindControl<QPushButton>(d, 2)->click();
        });
        detach.DoModal();
        EXPECT_FALSE(detach.m_confirmed);
    }
    // The setting stored just above keeps this one from showing. A caller that only looks at
    // m_confirmed then goes ahead as if the user had said Yes.
    CSCCIDetachDialog skipped(nullptr);
    EXPECT_FALSE(skipped.ShouldShow());
    EXPECT_TRUE(skipped.m_confirmed);
}

TEST_F(SccDialogsTest, EachProviderGetsItsOwnCaptionsAndOptions) {
    struct Case {
        int32_t type;
        std::string checkoutCaption;
        std::vector<std::string> replace;
        std::vector<std::string> undo;
    };
    // StarTeam offers no "Replace" on check-out, and ClearCase offers only "Replace" on undo. The
    // other lists differ in whether "Leave" and "Delete" are there.
    const Case cases[] = {
        {kSccStarTeam, "Check out File(s) with Lock", {"Ask", "Skip"}, {"Replace", "Leave", "Delete"}},
        {kSccPerforce, "Open File(s) for Edit", {"Ask", "Replace", "Skip"}, {"Replace", "Leave"}},
        {kSccClearCase, "Check out File(s)", {"Ask", "Replace", "Skip"}, {"Replace"}},
        {kSccComponentRcs, "Check out File(s)", {"Ask", "Replace", "Skip"}, {"Replace", "Leave", "Delete"}},
    };
    for (const Case& c : cases) {
        std::unique_ptr<CSCCIControllerBase> controller = ControllerOf(c.type);
        CSCCICheckoutDialog checkout(controller.get(), false, nullptr);
        Expect("137", [&c](QDialog* d) {
            EXPECT_EQ(d->windowTitle().toStdString(), c.checkoutCaption);
            auto* replace = FindControl<QComboBox>(d, 1011);
            EXPECT_EQ(Entries(replace), c.replace) << c.type;
            // The last entry is "Skip" in each row, but at index 1 for StarTeam and index 2 for
            // the others. Both have to come back as kReplaceSkip, so a dialog that returned the
            // index would fail.
            replace->setCurrentIndex(replace->count() - 1);
            FindControl<QPushButton>(d, 1)->click();
        });
        checkout.DoModal();
        EXPECT_EQ(checkout.m_replaceWritableOption, kReplaceSkip) << "the value of the text, not its position";
        CSCCIUnCheckoutDialog undo(controller.get(), false, nullptr);
        Expect("138", [&c](QDialog* d) {
            EXPECT_EQ(Entries(FindControl<QComboBox>(d, 1011)), c.undo) << c.type;
            FindControl<QPushButton>(d, 1)->click();
        });
        undo.DoModal();
    }
    // CVS always makes fetched files writable, and keeps its files "checked out".
    std::unique_ptr<CSCCIControllerBase> cvs = ControllerOf(kSccCvs);
    // The get dialog carries the check-out caption for CVS, and its writable box is ticked and
    // greyed, so the option is true without any click.
    CSCCIGetDialog get(cvs.get(), false, nullptr);
    Expect("135", [](QDialog* d) {
        EXPECT_EQ(d->windowTitle().toStdString(), "Check out File(s)");
        EXPECT_TRUE(FindControl<QCheckBox>(d, 1007)->isChecked());
        EXPECT_FALSE(FindControl<QCheckBox>(d, 1007)->isEnabled());
        FindControl<QPushButton>(d, 1)->click();
    });
    get.DoModal();
    EXPECT_TRUE(get.m_makeWritable);
}

TEST_F(SccDialogsTest, TheCheckInDialogTrimsThePathKeepsTheCommentAndLimitsIt) {
    std::unique_ptr<CSCCIControllerBase> controller = ControllerOf(kSccComponentRcs);
    // "Fixed" becomes the second line of the check-in-and-fix button. The doubled ampersand in the
    // expected caption is how Qt writes a literal one.
    CSCCICheckinDialog dialog(true, CAXString("  template  "), CAXString("Fixed"), controller.get(), false, nullptr);
    dialog.m_path = CAXString("  /work/src  ");
    dialog.m_commentLimit = 0;
    Expect("342", [](QDialog* d) {
        auto* fix = FindControl<QPushButton>(d, kSccCheckinAndFix);
        EXPECT_EQ(fix->text().toStdString(), "Check in &&\nFixed");
        auto* comment = FindControl<QPlainTextEdit>(d, 1018);
        // Of 2000 characters 1024 are left. The next text replaces them, so the comment checked at
        // the end is the short one with its blanks.
        comment->setPlainText(QString(2000, QLatin1Char('x')));
        EXPECT_EQ(comment->toPlainText().size(), 1024) << "a limit of 0 is 1024";
        comment->setPlainText(QStringLiteral("  template  "));
        fix->click();
    });
    // DoModal() returns the id of the button pressed, which is how a caller tells check-in-and-fix
    // from a plain OK. The path loses its outer blanks, the comment keeps them.
    EXPECT_EQ(dialog.DoModal(), kSccCheckinAndFix);
    EXPECT_STREQ(dialog.m_path.GetCString(), "/work/src");
    EXPECT_STREQ(dialog.m_comment.GetCString(), "  template  ");

    // The path prompt's OK waits for a path that is not blank.
    CSCCIViewPathPromptDialog prompt(nullptr);
    // Empty and three blanks both leave OK disabled, so the test is made on the trimmed text. The
    // path handed back is trimmed as well.
    Expect("361", [](QDialog* d) {
        auto* path = FindControl<QLineEdit>(d, 1629);
        auto* ok = FindControl<QPushButton>(d, 1);
        EXPECT_FALSE(ok->isEnabled());
        path->setText(QStringLiteral("   "));
        EXPECT_FALSE(ok->isEnabled());
        path->setText(QStringLiteral(" /home/anna/src "));
        EXPECT_TRUE(ok->isEnabled());
        ok->click();
    });
    prompt.DoModal();
    EXPECT_STREQ(prompt.m_path.GetCString(), "/home/anna/src");
}

TEST_F(SccDialogsTest, ABinaryFileIsOnlyOfferedItsApplicationAndTheChoiceIsRemembered) {
    // The stored choice is one a binary file cannot use, so the constructor has to override it
    // before the dialog is even shown.
    WriteClientDword(kDefaultViewOptionValue, kViewTextViewer);
    CSCCIViewDialog binary(true, nullptr);
    EXPECT_EQ(binary.m_viewOption, kViewRegistered);
    Expect("359", [](QDialog* d) {
        EXPECT_FALSE(FindControl<QRadioButton>(d, 1018)->isEnabled());
        EXPECT_TRUE(FindControl<QRadioButton>(d, 2169)->isChecked());
        FindControl<QPushButton>(d, 1)->click();
    });
    binary.DoModal();
    uint32_t stored = 0;
    ASSERT_TRUE(ReadClientDword(kDefaultViewOptionValue, &stored));
    EXPECT_EQ(stored, uint32_t(kViewRegistered));
    // A text file has no such limit and takes the stored value, which the OK on the binary file
    // has just changed.
    CSCCIViewDialog text(false, nullptr);
    EXPECT_EQ(text.m_viewOption, kViewRegistered) << "the choice made last applies when the dialog is skipped";
    Expect("359", [](QDialog* d) { FindControl<QPushButton>(d, 2)->click(); });
    text.DoModal();
    EXPECT_EQ(text.m_viewOption, kViewNothing) << "Cancel views nothing";
}

TEST_F(SccDialogsTest, F1OpensTheDialogsHelpPage) {
    CSCCIViewDialog view(false, nullptr);
    Expect("359", [](QDialog* d) {
        // sendEvent() delivers at once and does not take the event over, so an event on the stack
        // will do. The script then closes the dialog itself, since help leaves it open.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
        QCoreApplication::sendEvent(d, &press);
        d->reject();
    });
    view.DoModal();
    EXPECT_EQ(services_->helpTopics, std::vector<std::string>{"SCC_detach.html"}) << "the view dialog shares detach's page";
}

}  // namespace

namespace {

// Perforce, ClearCase and PVCS list every archived file before the attach
// dialog opens: a notice says so while they work, and is gone afterwards.
TEST_F(SccDialogsTest, TheAttachDialogTellsWhileALargeProviderListsItsFiles) {
    const struct {
        int32_t type;
        bool notice;
    } cases[] = {{kSccPerforce, true}, {kSccClearCase, true}, {kSccPvcs, true}, {kSccComponentRcs, false},
                 {kSccCvs, false}};
    for (const auto& c : cases) {
        // The services object serves all rows, so without this the notice of one provider would
        // still be there for the next.
        services_->progress.clear();
        std::unique_ptr<CSCCIControllerBase> controller = ControllerOf(c.type);
        CAXStringList files;
        // DoModal() is not called: the constructor alone lists the files, and both the notice and
        // its "<close>" have to be recorded by the time it returns.
        CSCCIAttachDialog dialog(controller.get(), &files, nullptr);
        const std::vector<std::string> expected =
            c.notice ? std::vector<std::string>{kSccBuildingListNotice, "<close>"} : std::vector<std::string>{};
        EXPECT_EQ(services_->progress, expected) << c.type;
    }
}

}  // namespace

// A branch's revision and the dates show whole in the CVS history: a
// column is as wide as its longest text, never narrower than it starts.
TEST_F(SccDialogsTest, TheHistoryShowsABranchRevisionWhole) {
    std::unique_ptr<CSCCIControllerBase> cvs = ControllerOf(kSccCvs);
    CSCCIHistoryDialog history(CAXString("a.txt"), cvs.get(), nullptr);
    // The long revision and the date with a time zone are the texts that have to widen their
    // columns; the second row is shorter in both.
    history.AddRevision(CAXString("1.1.1.1.2.12"), CAXString("jdoe"), CAXString("2026-12-17 11:22:09 +0000"),
                        CAXString(), CAXString("branch fix"));
    history.AddRevision(CAXString("1.1"), CAXString("jdoe"), CAXString("2026-12-16"), CAXString(), CAXString("first"));
    Expect("360", [&history](QDialog* d) {
        QTreeWidget* list = history.Revisions();
        const QFontMetrics metrics(list->font());
        // Covers the revision, user and date columns. The comparison is strict, so a column needs
        // some room beyond its text.
        for (int column = 0; column < 3; ++column)
            for (int row = 0; row < list->topLevelItemCount(); ++row) {
                const QString text = list->topLevelItem(row)->text(column);
                EXPECT_GT(list->columnWidth(column), metrics.horizontalAdvance(text)) << text.toStdString();
            }
        // "jdoe" is the longest text in this column, so here it is the starting width that counts
        // and not the text.
        EXPECT_GE(list->columnWidth(1), 64) << "a short column keeps its width";
        FindControl<QPushButton>(d, 2)->click();
    });
    history.DoModal();
}
