// The window framework on an offscreen MDI frame: views built from their
// templates, anchoring, tracking sizes, placement in the registry stand-in,
// cascading, command routing and the Edit menu on deactivation.
#include "client/shell/framework/t_window.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "client/shell/document/client_registry.h"
#include "client/shell/framework/edit_commands.h"
#include "testing/qt/mdi_frame_fixture.h"
#include "testing/qt/user_input.h"

namespace {

using namespace ax::client;
namespace reg = ax::platform::registry;

// Registered again by every SetUp; windows, dialogs and extra views of these tests are all built
// from it.
constexpr int kTemplate = 9001;

// Records what the framework does to a view. Its OnInitialUpdate only counts and does not call the
// base class, so no data exchange into the controls runs here.
class TestView : public TView {
public:
    void OnAttach(TFrame* window) override { attached = window; }
    void OnInitialUpdate() override { ++initialUpdates; }
    bool OnCmdMsg(int id, CCmdUI* ui) override {
        // Refusing all other ids lets the routing go on to the frame's own commands; that is how
        // Help and Close Window get past this view.
        if (id != 7001) return false;
        // With a ui the call only asks for the command's state; a null ui means execute. Only
        // execution counts, so one query followed by one execution leaves commands at 1.
        if (ui != nullptr)
            ui->Enable(true);
        else
            ++commands;
        return true;
    }
    TFrame* attached = nullptr;
    int initialUpdates = 0;
    int commands = 0;
};

// The view is a member rather than a heap object. Members are destroyed before the base classes,
// so the view takes itself out of its parent's children before that parent could delete it.
class TestWindow : public TWindow {
public:
    TestWindow() {
        SetViewTemplate(kTemplate);
        // Only the pointer is kept, so the name must outlive the window, as a literal does. All
        // windows of this class share one stored placement, which lets a second window restore
        // what was written for the first.
        SetPlacementName("TestWindowPos");
    }
    TView* GetView() override { return &view; }
    TestView view;
};

// A dialog that takes its own size before it shows, as the previews do.
class TestSizedDialog : public TDialogWindow {
public:
    TestSizedDialog() { SetViewTemplate(kTemplate); }
    TView* GetView() override { return &view; }
    // DoModal calls this after the views are built and before the dialog runs, so the resize
    // happens while the dialog is still hidden.
    bool OnWindowCreated(int32_t) override {
        resize(500, 400);
        ShowViews();
        return true;
    }
    TestView view;
};

class TWindowTest : public ax::testing::MdiFrameTest {
protected:
    void SetUp() override {
        MdiFrameTest::SetUp();
        // Registering replaces the template of the same id, so repeating this for each test is
        // harmless. The 300x200 size is the client size the tests expect of a freshly shown
        // window.
        RegisterViewTemplate(kTemplate, ViewTemplate{QSize(300, 200), [](QWidget* view) {
                                                        auto* b = Named(new QPushButton("OK", view), 1);
                                                        b->setGeometry(10, 10, 80, 24);
                                                    }});
    }
    TestWindow* NewWindow() {
        auto* w = new TestWindow();
        // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function that
        // returns void; the window is returned even when Create fails.
        EXPECT_TRUE(w->Create());
        return w;
    }
    // A second view of the window, placed and anchored as given.
    TestView* AddAnchoredView(TestWindow* w, QRect at, int h, int v) {
        auto* view = new TestView();
        EXPECT_TRUE(view->CreateFromTemplateId(kTemplate, w->GetClientArea(), h, v));
        // Replaces the template's 300x200 size. Anchoring works on changes of the client size, so
        // this rectangle is the starting point for later moves.
        view->setGeometry(at);
        w->AddView(view);
        return view;
    }
};

TEST_F(TWindowTest, CreateBuildsTheViewSizesTheWindowAroundItAndInitialisesIt) {
    TestWindow* w = NewWindow();
    EXPECT_EQ(w->view.attached, w);
    EXPECT_EQ(w->view.initialUpdates, 1);
    QSize minimum, maximum;
    w->GetMinMaxTrackSize(&minimum, &maximum);
    // Create makes the size it built around the view the minimum and leaves the maximum unset,
    // which reads as -1 in both coordinates.
    EXPECT_EQ(minimum, w->size());
    EXPECT_EQ(maximum, QSize(-1, -1));
    EXPECT_NE(FindControl<QPushButton>(w, 1), nullptr);
    EXPECT_FALSE(w->isVisible()) << "hidden until shown";
    w->ShowAndActivate();
    Settle();
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(area_->activeSubWindow(), w);
    EXPECT_EQ(w->GetClientArea()->size(), QSize(300, 200)) << "the window fits the view";

    // A window whose template does not exist is not created.
    auto* broken = new TestWindow();
    // Overrides the id set in the constructor with one that these tests never register.
    broken->SetViewTemplate(9999);
    EXPECT_FALSE(broken->Create());
    // Windows are deleted through closing, so the one whose Create failed is closed as well.
    broken->Close();
}

TEST_F(TWindowTest, ViewsFollowTheirAnchorsWhenTheWindowGrowsButNotWhenMinimised) {
    TestWindow* w = NewWindow();
    w->ShowAndActivate();
    // In the 300x200 client area this view ends 50 pixels from the right edge and 20 from the
    // bottom. After growth to 400x260 it must end at 350 and 240, the same distances.
    TestView* fixedCorner = AddAnchoredView(w, QRect(200, 150, 50, 30), kAnchorMoveRight, kAnchorMoveDown);
    Settle();
    const QRect main = w->view.geometry();
    const QSize client = w->GetClientArea()->size();
    w->resize(w->size() + QSize(100, 60));
    Settle();
    const QSize grown = w->GetClientArea()->size() - client;
    // Fatal, because the expected rectangles below hold only if the client area grew by exactly as
    // much as the window.
    ASSERT_EQ(grown, QSize(100, 60));
    EXPECT_EQ(w->view.geometry(), main.adjusted(0, 0, 100, 60)) << "anchors 0 and 0 grow with the window";
    EXPECT_EQ(fixedCorner->geometry(), QRect(300, 210, 50, 30)) << "anchors 2 and 4 keep their distance";

    const QRect before = fixedCorner->geometry();
    // Going to the minimised size and back must leave both views where the growth put them.
    w->showMinimized();
    Settle();
    w->showNormal();
    Settle();
    EXPECT_EQ(fixedCorner->geometry(), before);
    EXPECT_EQ(w->view.geometry().size(), main.size() + QSize(100, 60));
}

// The size a dialog shows with is its first resize; the view (anchors 0 and
// 0) fills the dialog then and after a resize right after it is shown.
TEST_F(TWindowTest, ADialogLaysItsViewOutToTheSizeItShowsWithAndToTheNextOne) {
    TestSizedDialog dialog;
    std::vector<std::pair<QSize, QRect>> seen;
    // DoModal blocks in its own event loop, so the checks are queued beforehand and run once that
    // loop is turning.
    QTimer::singleShot(0, &dialog, [&dialog, &seen] {
        // The invalid first size means no resize: that pass records the size the dialog showed
        // with, the second the size after a resize.
        for (const QSize size : {QSize(), QSize(640, 480)}) {
            if (size.isValid()) dialog.resize(size);
            Settle();
            seen.emplace_back(dialog.size(), dialog.view.geometry());
        }
        // Ends the modal loop; without it DoModal would not return.
        dialog.Close();
    });
    dialog.DoModal();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].first, QSize(500, 400));
    EXPECT_EQ(seen[1].first, QSize(640, 480));
    // The 300x200 view grows by 200x200 to fill 500x400, then by 140x80 to fill 640x480. A missed
    // first resize would leave it short in both passes.
    for (const auto& [size, view] : seen) EXPECT_EQ(view, QRect(QPoint(0, 0), size));
}

TEST_F(TWindowTest, SetSizeKeepsToTheTrackingSizes) {
    TestWindow* w = NewWindow();
    // Replaces the minimum Create took from the view, which would otherwise stop the window from
    // shrinking to 200x150.
    w->SetMinMaxTrackSize(QSize(200, 150), QSize(600, 400));
    // Width and height are clamped separately: 650x120 is cut to the maximum width of 600 and
    // raised to the minimum height of 150.
    const struct {
        QSize asked, got;
    } cases[] = {
        {{100, 100}, {200, 150}}, {{700, 500}, {600, 400}}, {{300, 300}, {300, 300}}, {{650, 120}, {600, 150}}};
    for (const auto& c : cases) {
        w->SetSize(c.asked.width(), c.asked.height());
        EXPECT_EQ(w->size(), c.got) << c.asked.width() << "x" << c.asked.height();
    }
}

TEST_F(TWindowTest, PlacementIsTwentyTwoBytesAndAHiddenWindowStaysHidden) {
    TestWindow* w = NewWindow();
    w->ShowAndActivate();
    w->setGeometry(30, 40, 400, 300);
    Settle();
    w->SaveWindowPlacement();
    reg::Key key;
    ASSERT_EQ(CreateClientKey(&key), 0);
    std::string bytes;
    ASSERT_EQ(key.ReadBinary("TestWindowPos", &bytes), 0);
    // Four bytes of visible flag, two of state and four coordinates of four bytes each. Left
    // therefore starts at offset 6, where the check of negative corners below cuts out left and
    // top.
    ASSERT_EQ(bytes.size(), 22u);
    WindowPlacement p;
    ASSERT_TRUE(DecodePlacement(bytes, &p));
    EXPECT_EQ(p.visible, 1u);
    EXPECT_EQ(p.state, 0);
    EXPECT_EQ(p.normal, QRect(30, 40, 400, 300));

    // Negative corners are stored as 0.
    EXPECT_EQ(EncodePlacement(WindowPlacement{1, 0, QRect(-5, -7, 100, 50)}).substr(6, 8),
              std::string("\0\0\0\0\0\0\0\0", 8));

    // The stored visible flag 0 hides the window even when the caller does not ask.
    p.visible = 0;
    // Differs from both the rectangle saved above and the default size, so a match can only come
    // from the value written here.
    p.normal = QRect(50, 60, 420, 310);
    ASSERT_EQ(key.WriteBinary("TestWindowPos", EncodePlacement(p)), 0);
    TestWindow* second = NewWindow();
    EXPECT_EQ(second->RestoreWindowPlacement(false, QSize(620, 430), QSize(400, 200), QSize(-1, -1)), 0);
    EXPECT_FALSE(second->isVisible());
    EXPECT_EQ(second->geometry(), QRect(50, 60, 420, 310));
}

TEST_F(TWindowTest, WithoutAPlacementTheSizeLiesBetweenTheDefaultAndTheClientArea) {
    area_->setFixedSize(500, 300);
    frame_->setMinimumSize(10, 10);
    Settle();
    ASSERT_EQ(GetMDIClientSize(), QSize(500, 300));
    // The default is 620x430 and the client area 500x300. 800x600 is cut to the default, 550x350
    // lies between and stays, and 450x250 is raised to the client area.
    const struct {
        QSize current, expected;
    } cases[] = {{{800, 600}, {620, 430}}, {{550, 350}, {550, 350}}, {{450, 250}, {500, 300}}};
    for (const auto& c : cases) {
        TestWindow* w = NewWindow();
        // Lifts the minimum that Create set, so that the window takes the starting size of each
        // case unchanged.
        w->SetMinMaxTrackSize(QSize(-1, -1), QSize(-1, -1));
        w->setMinimumSize(1, 1);
        w->resize(c.current);
        EXPECT_EQ(w->RestoreWindowPlacement(true, QSize(620, 430), QSize(400, 200), QSize(-1, -1)), 1);
        EXPECT_EQ(w->size(), c.expected) << c.current.width();
        w->Close();
    }
}

TEST_F(TWindowTest, CascadedWindowsMoveByTwentyFourPixelsEachAndWrap) {
    area_->setFixedSize(500, 300);
    Settle();
    std::vector<QPoint> at;
    for (int i = 0; i < 4; ++i) {
        TestWindow* w = NewWindow();
        // Each window starts from the same point, so the differences in position come from the
        // cascade count alone: 0, 24, 48 and 72 pixels. The first expectation needs a count of 0
        // at the start of the test.
        w->move(100, 100);
        w->SetCascadeMode(1);
        w->ShowAndActivate();
        at.push_back(w->pos());
    }
    EXPECT_EQ(at[0], QPoint(100, 100));
    EXPECT_EQ(at[1], QPoint(124, 124));
    EXPECT_EQ(at[2], QPoint(148, 148));
    EXPECT_EQ(at[3], QPoint(172, 172));
    TestWindow* w = NewWindow();
    // Four windows were cascaded before this one, so the offset is 96: 546 wraps to 46 in a width
    // of 500, and 376 to 76 in a height of 300.
    w->move(450, 280);
    w->SetCascadeMode(1);
    w->ShowAndActivate();
    EXPECT_EQ(w->pos(), QPoint((450 + 96) % 500, (280 + 96) % 300)) << "wraps around the client area";
}

TEST_F(TWindowTest, CommandsReachTheViewsFirstAndHelpOpensTheTopic) {
    TestWindow* w = NewWindow();
    CCmdUI ui(7001);
    EXPECT_TRUE(w->OnCmdMsg(7001, &ui));
    EXPECT_TRUE(ui.IsEnabled());
    EXPECT_TRUE(w->OnCmdMsg(7001, nullptr));
    EXPECT_EQ(w->view.commands, 1);
    EXPECT_FALSE(w->OnCmdMsg(7002, nullptr));

    // No topic is set yet, so this opens the index, the first entry expected below.
    EXPECT_TRUE(w->OnCmdMsg(kCmdHelp, nullptr));
    w->SetHelpTopic("About_users.html");
    EXPECT_TRUE(w->OnCmdMsg(kCmdHelp, nullptr));
    EXPECT_EQ(services_->helpTopics, (std::vector<std::string>{"<index>", "About_users.html"}));

    int open = 0;
    // The window keeps the pointer and writes through it, so the int has to live until the window
    // is closed.
    w->SetOpenFlag(&open);
    w->ShowAndActivate();
    EXPECT_EQ(open, 1);
    EXPECT_TRUE(w->OnCmdMsg(kCmdCloseWindow, nullptr));
    EXPECT_EQ(open, 0);
    // Must be read before Settle: Close only marks and hides the window, and its deletion follows
    // once events are processed. After that w is dangling.
    EXPECT_TRUE(w->IsClosing());
    Settle();
    EXPECT_TRUE(Children().empty());
}

TEST_F(TWindowTest, DeactivationTakesTheRecordCommandsOutOfTheEditMenu) {
    // As an active customer list leaves the Edit menu.
    const int added[] = {0, kCmdDuplicate, kCmdTransfer, kCmdActivate, kCmdInactivate, kCmdPromoteCustomer,
                         kCmdAddGlobalCustomer, 0, kCmdViewSelected, kCmdEditSelected, kCmdDeleteSelected};
    // Every action is inserted before this same one, which keeps the order of the list and puts
    // the whole block right after the menu's first item.
    QAction* before = edit_->actions().at(1);
    for (int id : added) {
        // All commands get the same text, so only the id in the action's data tells them apart.
        QAction* action = id == 0 ? new QAction(edit_) : new QAction(QStringLiteral("x"), edit_);
        if (id == 0)
            action->setSeparator(true);
        else
            action->setData(id);
        edit_->insertAction(before, action);
    }
    TestWindow* first = NewWindow();
    first->ShowAndActivate();
    TestWindow* second = NewWindow();
    // Activating the second window deactivates the first, and that empties the menu. Neither
    // window added the commands: the removal goes by what the menu holds.
    second->ShowAndActivate();
    Settle();
    EXPECT_FALSE(first->IsMDIActive());
    EXPECT_TRUE(second->IsMDIActive());
    // Duplicate and Delete took the separators that followed them; one separator stays.
    EXPECT_EQ(EditMenu(), (std::vector<int>{kCmdSelectAll, 0, 59999}));
}

}  // namespace

namespace {

// The Edit menu's commands act on whichever kind of text field has the
// focus, one line or many, and an editable combo box's field too; Undo
// brings back what Cut took and is offered exactly when there is something
// to undo.
TEST_F(TWindowTest, TheEditCommandsActOnEveryKindOfFocusedTextField) {
    QWidget scope;
    auto* layout = new QVBoxLayout(&scope);
    auto* line = new QLineEdit(&scope);
    auto* plain = new QPlainTextEdit(&scope);
    auto* rich = new QTextEdit(&scope);
    auto* combo = new QComboBox(&scope);
    // Only an editable combo box has a text field to type into.
    combo->setEditable(true);
    for (QWidget* w : {static_cast<QWidget*>(line), static_cast<QWidget*>(plain), static_cast<QWidget*>(rich),
                       static_cast<QWidget*>(combo)})
        layout->addWidget(w);
    scope.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&scope));
    // The four classes share no common way to read their text, so each field comes with its own
    // reader.
    const std::pair<QWidget*, std::function<QString()>> fields[] = {
        {line, [line] { return line->text(); }},
        {plain, [plain] { return plain->toPlainText(); }},
        {rich, [rich] { return rich->toPlainText(); }},
        {combo, [combo] { return combo->currentText(); }},
    };
    // True only when the command is both handled and enabled; passing a ui asks for the state
    // without running the command.
    auto enabled = [&scope](int id) {
        CCmdUI ui(id);
        return HandleEditCommand(&scope, id, &ui) && ui.IsEnabled();
    };
    for (const auto& [field, text] : fields) {
        SCOPED_TRACE(field->metaObject()->className());
        ax::testing::ClickOnScreen(field);
        // Keys go to whichever widget the click gave the focus, which need not be the field
        // itself.
        QWidget* typing = QApplication::focusWidget();
        ASSERT_NE(typing, nullptr);
        QTest::keyClicks(typing, QStringLiteral("Crashes on save"));
        EXPECT_FALSE(enabled(kCmdCut)) << "nothing is selected";
        QTest::keyClick(typing, Qt::Key_A, Qt::ControlModifier);
        EXPECT_TRUE(enabled(kCmdCut));
        EXPECT_TRUE(enabled(kCmdCopy));
        ASSERT_TRUE(HandleEditCommand(&scope, kCmdCut, nullptr));
        EXPECT_TRUE(text().isEmpty());
        EXPECT_TRUE(enabled(kCmdUndo));
        // Undo restores the text but leaves the clipboard as Cut filled it, which the Paste at the
        // end relies on.
        ASSERT_TRUE(HandleEditCommand(&scope, kCmdUndo, nullptr));
        EXPECT_EQ(text().toStdString(), "Crashes on save");
        ASSERT_TRUE(HandleEditCommand(&scope, kCmdSelectAll, nullptr));
        // Clear removes the selection without touching the clipboard; if it copied or emptied it,
        // the Paste below would not prove that Cut's text was still there.
        ASSERT_TRUE(HandleEditCommand(&scope, kCmdClear, nullptr));
        EXPECT_TRUE(text().isEmpty());
        ASSERT_TRUE(HandleEditCommand(&scope, kCmdPaste, nullptr));
        EXPECT_EQ(text().toStdString(), "Crashes on save") << "the cut text was on the clipboard";
    }
}

}  // namespace
