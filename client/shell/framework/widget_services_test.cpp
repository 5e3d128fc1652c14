// The Qt Widgets services: message boxes with their buttons and Help, the
// file choosers, the rule that nothing is ever shown from a worker thread,
// and the guard of the text fields that comes with them.
#include "client/shell/framework/widget_services.h"

#include <atomic>
#include <functional>
#include <thread>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDropEvent>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include "client/shell/document/client_test_fixture.h"
#include "client/shell/framework/commands.h"
#include "client/shell/services/ansi_text.h"

namespace {

using namespace ax::client;

// Runs the real widget services behind the client's service calls, with services_ left in the
// third and sixth places as the recorder. The dialogs block their caller, so a test scripts its
// answers with Answer() before it makes the call that shows one.
class WidgetServicesTest : public ax::testing::ClientTest {
protected:
    void SetUp() override {
        ClientTest::SetUp();
        // The boxes and choosers are the widgets'; help stays recorded.
        before_ = InstallClientServices(
            ServiceSet{&widgets_, &widgets_, services_.get(), &widgets_, &widgets_, services_.get()});
    }
    void TearDown() override {
        // The hook holds this fixture's address and the installed set points at widgets_, a
        // member, so both are taken out while the fixture still exists.
        WidgetServices::SetDialogHook(nullptr);
        InstallClientServices(before_);
        ClientTest::TearDown();
    }

    // Every dialog shown is recorded with the thread it was shown on, and
    // answered by the next of the scripted actions.
    void Answer(std::vector<std::function<void(QDialog*)>> actions) {
        actions_ = std::move(actions);
        // The hook only queues the action. It runs once the event loop turns again, with the
        // dialog up, and since the dialog is the timer's context a dialog destroyed earlier
        // cancels it.
        WidgetServices::SetDialogHook([this](QDialog* dialog) {
            onUserInterfaceThread_.push_back(QThread::currentThread() == qApp->thread());
            // Only message boxes add a text. Choosers and the password prompt show up in
            // onUserInterfaceThread_ alone, so the two vectors can differ in length.
            if (auto* box = dynamic_cast<QMessageBox*>(dialog)) shownTexts_.push_back(ToAnsi(box->text()));
            // A dialog beyond the end of the script is recorded but gets no answer, so a test
            // needs one action for each dialog it expects.
            if (next_ < actions_.size()) {
                auto action = actions_[next_++];
                QTimer::singleShot(0, dialog, [action, dialog] { action(dialog); });
            }
        });
    }
    // The action works on message boxes only, and on a button the box really has: button() returns
    // null for one that was not offered.
    static std::function<void(QDialog*)> Click(QMessageBox::StandardButton which) {
        return [which](QDialog* d) { static_cast<QMessageBox*>(d)->button(which)->click(); };
    }

    // Runs f on a thread of its own while this thread serves the event loop.
    template <class F>
    void OnWorker(F f) {
        // The worker waits for answers given on this thread, so joining it straight away would
        // block both. Events are served until the flag is set, and the join then has next to
        // nothing left to wait for.
        std::atomic<bool> done{false};
        std::thread worker([&] {
            f();
            done = true;
        });
        while (!done) QApplication::processEvents(QEventLoop::AllEvents, 20);
        worker.join();
    }

    WidgetServices widgets_;
    // The services found at SetUp, put back by TearDown.
    ServiceSet before_;
    std::vector<std::function<void(QDialog*)>> actions_;
    // Index of the next action to use. Answer() replaces the actions but does not rewind this.
    size_t next_ = 0;
    std::vector<bool> onUserInterfaceThread_;
    std::vector<std::string> shownTexts_;
};

TEST_F(WidgetServicesTest, EachBoxTypeAnswersWithTheButtonPressed) {
    const struct {
        uint32_t type;
        QMessageBox::StandardButton pressed;
        int answer;
    } cases[] = {
        {kMbOk | kMbIconWarning, QMessageBox::Ok, kIdOk},
        {kMbOkCancel, QMessageBox::Cancel, kIdCancel},
        {kMbYesNo | kMbIconQuestion, QMessageBox::Yes, kIdYes},
        {kMbYesNo, QMessageBox::No, kIdNo},
        {kMbYesNoCancel, QMessageBox::Cancel, kIdCancel},
    };
    for (const auto& c : cases) {
        Answer({Click(c.pressed)});
        // Each case scripts a single action. Without the rewind the second case would look for
        // index 1 in a list of one, and its box would stand unanswered.
        next_ = 0;
        EXPECT_EQ(ShowMessage("Caf\xe9 \x80 question", c.type), c.answer) << c.type;
    }
    // The texts pile up over the cases, so back() is the last box. Byte 0x80 is the euro sign in
    // Windows-1252 but a control character in Latin-1, so it would not come back if just one of
    // the two conversions used Latin-1.
    EXPECT_EQ(shownTexts_.back(), "Caf\xe9 \x80 question") << "Windows-1252 text survives the widget";
}

TEST_F(WidgetServicesTest, ABoxTakesTheCaptionItIsGivenAndAChooserTellsTheFilter) {
    std::vector<QString> captions;
    Answer({[&](QDialog* d) {
                captions.push_back(d->windowTitle());
                static_cast<QMessageBox*>(d)->button(QMessageBox::Ok)->click();
            },
            [&](QDialog* d) {
                captions.push_back(d->windowTitle());
                static_cast<QMessageBox*>(d)->button(QMessageBox::Ok)->click();
            },
            [&](QDialog* d) {
                auto* chooser = static_cast<QFileDialog*>(d);
                chooser->selectNameFilter(QStringLiteral("All Files (*.*)"));
                chooser->selectFile(QString::fromStdString(dir_ + "/picked"));
                // QFileDialog declares accept() protected, while it is public in QDialog. The cast
                // reaches the same virtual function.
                static_cast<QDialog*>(chooser)->accept();
            }});
    EXPECT_EQ(ShowCaptionedMessage("Login error", "Blank username is not allowed!", kMbOk | kMbIconError), kIdOk);
    EXPECT_EQ(ShowMessage("Plain", kMbOk), kIdOk);
    // A box asked for without a caption bears the application's title.
    EXPECT_EQ(captions, (std::vector<QString>{QStringLiteral("Login error"), QString::fromLatin1(kAppTitle)}));
    FileChoice choice;
    choice.title = "Save";
    choice.filters = {{"XML Files (*.xml)", "*.xml"}, {"All Files (*.*)", "*.*"}};
    std::string path;
    // Nine is no index into a list of two filters, so the 1 expected below proves that the chooser
    // wrote the value.
    size_t filter = 9;
    ASSERT_TRUE(ClientServices().files->ChooseToSaveFiltered(choice, &path, &filter));
    // The index counts from zero: "All Files" is the second of the two filters.
    EXPECT_EQ(filter, 1u);
    EXPECT_EQ(path, dir_ + "/picked");
}

TEST_F(WidgetServicesTest, HelpOpensTheTopicAndLeavesTheQuestionStanding) {
    // Two actions for one question: after Help the box comes up again and passes through the hook
    // a second time, which is why its text is expected twice below.
    Answer({Click(QMessageBox::Help), Click(QMessageBox::Ok)});
    EXPECT_EQ(ShowMessage("Could not connect.", kMbOk | kMbIconWarning, "Starting Ambrix Pro Server.html"), kIdOk);
    // The topic lands in the recorder because SetUp left services_ in the set's help place; no
    // help viewer opens.
    EXPECT_EQ(services_->helpTopics, (std::vector<std::string>{"Starting Ambrix Pro Server.html"}));
    EXPECT_EQ(shownTexts_, (std::vector<std::string>{"Could not connect.", "Could not connect."}));
}

TEST_F(WidgetServicesTest, BoxesAndChoosersAskedFromAWorkerThreadAreShownOnTheUserInterfaceThread) {
    const std::string target = PathOf("chosen.txt");
    Answer({Click(QMessageBox::Yes), [target](QDialog* d) {
                auto* chooser = static_cast<QFileDialog*>(d);
                chooser->selectFile(QString::fromStdString(target));
                static_cast<QDialog*>(chooser)->accept();
            }});
    // The worker writes these three and this thread reads them only after OnWorker has joined it,
    // so they need no lock.
    int answer = 0;
    bool chosen = false;
    std::string path;
    OnWorker([&] {
        answer = ShowMessage("Asked from a worker?", kMbYesNo | kMbIconQuestion);
        FileChoice choice;
        choice.title = "Save Report As";
        choice.defaultName = "Untitled";
        choice.filters = {{"Text Files (*.txt)", "*.txt"}};
        chosen = ClientServices().files->ChooseToSave(choice, &path);
    });
    EXPECT_EQ(answer, kIdYes);
    EXPECT_TRUE(chosen);
    EXPECT_EQ(path, target);
    // One entry for the box and one for the chooser, in the order shown.
    EXPECT_EQ(onUserInterfaceThread_, (std::vector<bool>{true, true}));
}

TEST_F(WidgetServicesTest, TheNewPasswordPromptInsistsOnTwoEqualTexts) {
    // Types both texts into the prompt on screen and presses its OK.
    auto type = [](const char* first, const char* second) {
        // The prompt is looked up anew at each call, so the caller must make sure that no message
        // box is still the active modal widget.
        QWidget* prompt = QApplication::activeModalWidget();
        FindControl<QLineEdit>(prompt, 1016)->setText(first);
        FindControl<QLineEdit>(prompt, 1017)->setText(second);
        for (QAbstractButton* b : prompt->findChildren<QAbstractButton*>())
            if (b->text().contains("OK")) b->click();
    };
    // The hook sees the prompt first and the complaint about unequal texts second. The second
    // typing goes into the prompt that is still open beneath that box.
    Answer({[type](QDialog*) { type("new1", "new2"); },
            [type](QDialog* box) {
                static_cast<QMessageBox*>(box)->button(QMessageBox::Ok)->click();
                // Queued, so that it runs after the box has closed and the prompt is the active
                // modal widget again. The context is qApp because a timer bound to the box could
                // die with it.
                QTimer::singleShot(0, qApp, [type] { type("same", "same"); });
            }});
    std::string password;
    ASSERT_TRUE(ClientServices().messages->AskNewPassword(&password));
    EXPECT_EQ(password, "same");
    EXPECT_EQ(shownTexts_, (std::vector<std::string>{"Passwords must match."}));
}

// Installed, the services guard every text field against data of no
// format, which Qt's text controls crash on (X11 hands it over when no
// program owns the clipboard): the paste keys insert nothing and a drag of
// it is refused, while text on the clipboard is pasted as ever.
TEST_F(WidgetServicesTest, InstalledTheyKeepDataOfNoFormatOutOfEveryTextField) {
    // SetUp only places widgets_ in the service set. The guard is put up by Install(), so this
    // test calls it on an object of its own.
    WidgetServices installed;
    installed.Install();
    QLineEdit line;
    QComboBox combo;
    combo.setEditable(true);
    QPlainTextEdit plain;
    QTextEdit rich;
    const struct {
        const char* kind;
        QWidget* field;
        // The widget that receives the drag events: the inner line edit of a combo box, and the
        // viewport of the two scrolling editors. Keys go to the field itself.
        QWidget* dropTarget;
        std::function<QString()> text;
    } fields[] = {
        {"line edit", &line, &line, [&line] { return line.text(); }},
        {"editable combo box", &combo, combo.lineEdit(), [&combo] { return combo.currentText(); }},
        {"plain text", &plain, plain.viewport(), [&plain] { return plain.toPlainText(); }},
        {"rich text", &rich, rich.viewport(), [&rich] { return rich.toPlainText(); }},
    };
    QClipboard* clipboard = QGuiApplication::clipboard();
    for (const auto& f : fields) {
        SCOPED_TRACE(f.kind);
        f.field->show();
        // An empty QMimeData lists no format at all. The clipboard takes ownership of it, so it is
        // not deleted here.
        clipboard->setMimeData(new QMimeData());
        QTest::keyClick(f.field, Qt::Key_V, Qt::ControlModifier);
        QTest::keyClick(f.field, Qt::Key_Insert, Qt::ShiftModifier);
        EXPECT_EQ(f.text(), QString());
        // The events only borrow this one, so it can live on the stack as long as it outlasts both
        // of them.
        QMimeData nothing;
        const QPoint at(4, 4);
        QDragEnterEvent enter(at, Qt::CopyAction, &nothing, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(f.dropTarget, &enter);
        EXPECT_FALSE(enter.isAccepted());
        QDropEvent drop(QPointF(at), Qt::CopyAction, &nothing, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(f.dropTarget, &drop);
        EXPECT_FALSE(drop.isAccepted());
        EXPECT_EQ(f.text(), QString());
        // The counterpart: a guard that simply blocked pasting would pass the checks above and
        // fail here.
        clipboard->setText(QStringLiteral("pasted"));
        QTest::keyClick(f.field, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(f.text(), QStringLiteral("pasted"));
        f.field->hide();
    }
    // The clipboard outlives the test, so the text is not left for the next one.
    clipboard->clear();
}

}  // namespace
