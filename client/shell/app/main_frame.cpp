/*
 * Builds the main window around an MDI area and is the hub for commands. A chosen menu item or
 * tool-bar button calls Run, and the routing comes back to OfferCommand, which asks the current
 * child window, then the frame, then the application. The same path with a CCmdUI executes nothing
 * and just collects the enabled, checked and text state, before a menu opens and on the idle
 * timer. Create must run before the tool bars are used; it also restores their layout, which
 * closeEvent saves. Workflow events become menu items and buttons in an id range of their own.
 */
#include "client/shell/app/main_frame.h"

#include <algorithm>
#include <cmath>

#include <QAction>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QRegularExpression>
#include <QScreen>
#include <QStatusBar>
#include <QToolBar>
#include <QWindow>

#include "client/shell/app/ambrix_app.h"
#include "client/shell/controls/ax_bitmap_image.h"
#include "client/shell/document/client_registry.h"
#include "client/shell/document/db_doc.h"
#include "client/shell/document/general_prefs.h"
#include "client/shell/document/term_tokens.h"
#include "client/shell/framework/command_ids.h"
#include "client/shell/framework/frame_access.h"
#include "client/shell/framework/item_dlg.h"
#include "client/shell/framework/widget_services.h"
#include "client/shell/services/ansi_text.h"
#include "client/shell/services/client_services.h"
#include "model/bitmap.h"
#include "model/defect_workflow.h"
#include "model/event.h"
#include "model/workflow.h"

namespace reg = ax::platform::registry;
using namespace ax::client;

namespace {

// Names the action property that keeps the label with its term tokens unreplaced, so that a state
// update can start from the template and not from text already substituted.
constexpr char kTemplateProperty[] = "axTemplate";
// Period of the idle timer: a button can show an old state for about this long when something
// other than a command changed it.
constexpr int kIdleUpdateMs = 300;

// Replaces the term tokens in a label. The text passes through the ANSI form because the
// substitution works on CAXString.
QString Substituted(const QString& text) {
    CAXString s(ToAnsi(text).c_str());
    SubstituteOpenTermTokens(s);
    return FromAnsi(s.GetCString());
}

// Writes the length as two bytes, low byte first, and then the characters: "ToolBar128" becomes 0A
// 00 and its ten characters. LoadToolbarState reads this form back, so the two must change
// together.
void PutName(std::string& out, const std::string& name) {
    const auto n = static_cast<uint16_t>(name.size());
    out.push_back(static_cast<char>(n & 0xFF));
    out.push_back(static_cast<char>(n >> 8));
    out += name;
}

}  // namespace

// Connects both timers but starts neither: their handlers count on the tool bars and the router
// that Create sets up. The application pointer may be null, and the handlers test it.
CMainFrame::CMainFrame(CAmbrixApp* app) : app_(app), mdi_(new QMdiArea(this)) {
    setObjectName(QStringLiteral("128"));
    setCentralWidget(mdi_);
    mdi_->setObjectName(QStringLiteral("MDIClient"));
    mdi_->setBackground(QColor(128, 128, 128));
    // A window larger than the area scrolls it: the frame never grows for it.
    mdi_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mdi_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setWindowTitle(QString::fromLatin1(kAppTitle));
    connect(&timer_, &QTimer::timeout, this, [this] {
        if (app_ != nullptr) app_->OnTimer();
    });
    // Tool-bar buttons and the notice's blinking follow the idle updates.
    connect(&idle_, &QTimer::timeout, this, [this] {
        UpdateToolbarStates();
        if (app_ != nullptr) app_->BlinkAssignmentNotice();
    });
}

// The router holds a lambda with this frame's pointer, and the main frame is registered for others
// to find. Both are withdrawn here so that no command reaches a destroyed window; the timers are
// stopped first.
CMainFrame::~CMainFrame() {
    timer_.stop();
    idle_.stop();
    SetMainFrame(nullptr, nullptr);
    SetCommandRouter(nullptr);
}

// Makes a menu item that shows the substituted label and keeps the unsubstituted one as its
// template. The id is captured by value, so the item goes on running its own command whatever its
// text becomes.
QAction* CMainFrame::Command(QMenu* menu, int id, const QString& text) {
    QAction* action = AddCommand(menu, id, Substituted(text));
    action->setProperty(kTemplateProperty, MenuLabel(text));
    connect(action, &QAction::triggered, this, [this, id] { Run(id); });
    return action;
}

// The tool-bar counterpart of Command. The tips are substituted once, here; UpdateToolbarStates
// later renews just the button's text and enabled state.
QAction* CMainFrame::Button(QToolBar* bar, int id, const QString& text, const QString& tip) {
    QAction* action = bar->addAction(Substituted(text));
    action->setData(id);
    action->setProperty(kTemplateProperty, text);
    action->setToolTip(Substituted(tip));
    action->setStatusTip(Substituted(tip));
    action->setObjectName(ControlName(id));
    connect(action, &QAction::triggered, this, [this, id] { Run(id); });
    return action;
}

// Can be run again, as ReloadMainMenu does: the bar is emptied first. A label holds its text and,
// after a tab, its shortcut; tokens such as %DFUP_L% are replaced in Command. The states set here
// do not matter much, since each menu asks for them when it opens.
void CMainFrame::BuildMenu() {
    QMenuBar* bar = menuBar();
    bar->clear();
    QMenu* file = bar->addMenu(QStringLiteral("&File"));
    Command(file, kCmdNewServerConnection, QStringLiteral("&New Server Connection...\tCtrl+N"));
    Command(file, kCmdOpenDatabase, QStringLiteral("&Open Database...\tCtrl+O"));
    Command(file, kCmdLogoutDisconnect, QStringLiteral("Logout and Disconnect"));
    file->addSeparator();
    Command(file, kCmdPrint, QStringLiteral("&Print...\tCtrl+P"));
    Command(file, kCmdPrintPreview, QStringLiteral("Print Pre&view"));
    file->addSeparator();
    Command(file, kCmdTextImport, QStringLiteral("Text File &Import...\tCtrl+I"));
    Command(file, kCmdXmlImport, QStringLiteral("&XML Import..."));
    Command(file, kCmdLoadFennickFiles, QStringLiteral("&Load Fennick Files..."));
    Command(file, kCmdPerformServerImport, QStringLiteral("Perform &Server Import"));
    file->addSeparator();
    Command(file, kCmdTextExport, QStringLiteral("Text File &Export..."));
    Command(file, kCmdXmlExport, QStringLiteral("X&ML Export..."));
    file->addSeparator();
    Command(file, kCmdReleaseNotes, QStringLiteral("Create Release &Notes..."));
    Command(file, kCmdSendMail, QStringLiteral("Se&nd Mail..."));
    file->addSeparator();
    Command(file, kCmdExit, QStringLiteral("E&xit"));

    QMenu* edit = bar->addMenu(QStringLiteral("&Edit"));
    Command(edit, kCmdUndo, QStringLiteral("&Undo\tCtrl+Z"));
    edit->addSeparator();
    Command(edit, kCmdCut, QStringLiteral("Cu&t\tCtrl+X"));
    Command(edit, kCmdCopy, QStringLiteral("&Copy\tCtrl+C"));
    Command(edit, kCmdPaste, QStringLiteral("&Paste\tCtrl+V"));
    Command(edit, kCmdClear, QStringLiteral("De&lete"));
    Command(edit, kCmdSelectAll, QStringLiteral("Select &All\tCtrl+A"));
    edit->addSeparator();
    Command(edit, kCmdFind, QStringLiteral("&Find %DFUP_L%\tCtrl+F"));
    Command(edit, kCmdAdvancedFind, QStringLiteral("&Advanced Find %DFUP_L%\tShift+Ctrl+F"));
    Command(edit, kCmdGoToNumber, QStringLiteral("&Go To %DFUS_L% Number...\tCtrl+,"));

    QMenu* view = bar->addMenu(QStringLiteral("&View"));
    Command(view, kCmdDefectList, QStringLiteral("&%DFUP_L%"));
    Command(view, kCmdCustomerList, QStringLiteral("&Customers"));
    Command(view, kCmdUserList, QStringLiteral("&Users"));
    Command(view, kCmdUserGroupList, QStringLiteral("User &Groups"));
    Command(view, kCmdTestConfigList, QStringLiteral("T&est Configs"));
    Command(view, kCmdFilterList, QStringLiteral("&Filters"));
    Command(view, kCmdReportList, QStringLiteral("&Reports"));
    Command(view, kCmdTaskList, QStringLiteral("&Workbook"));
    view->addSeparator();
    // The three bar items must be checkable, because UpdateCommandStates passes a check mark on to
    // checkable actions alone.
    Command(view, kCmdViewToolbar, QStringLiteral("&Toolbar"))->setCheckable(true);
    Command(view, kCmdEventToolbar, QStringLiteral("&Event Toolbar"))->setCheckable(true);
    Command(view, kCmdViewStatusBar, QStringLiteral("&Status Bar"))->setCheckable(true);
    view->addSeparator();
    Command(view, kCmdRefresh, QStringLiteral("&Refresh\tF5"));
    Command(view, kCmdShowLoggedInUsers, QStringLiteral("&Show Logged In Users\tF8"));
    Command(view, kCmdProjectInfo, QStringLiteral("Project &Info"));

    QMenu* create = bar->addMenu(QStringLiteral("&Create"));
    Command(create, kCmdNewDefect, QStringLiteral("&%DFUS_L%...\tCtrl+B"));
    Command(create, kCmdNewTask, QStringLiteral("&To Do..."));
    Command(create, kCmdNewCustomer, QStringLiteral("&Customer...\tCtrl+R"));
    Command(create, kCmdNewUser, QStringLiteral("&User...\tCtrl+U"));
    Command(create, kCmdNewUserGroup, QStringLiteral("User &Group...\tCtrl+G"));
    Command(create, kCmdNewTestConfig, QStringLiteral("T&est Config...\tCtrl+T"));
    Command(create, kCmdNewFilter, QStringLiteral("&Filter..."));
    QMenu* reports = create->addMenu(QStringLiteral("&Report"));
    Command(reports, kCmdNewDetailReport, QStringLiteral("&Detail..."));
    Command(reports, kCmdNewListReport, QStringLiteral("&List..."));
    Command(reports, kCmdNewDistributionReport, QStringLiteral("D&istribution..."));
    Command(reports, kCmdNewTrendReport, QStringLiteral("&Trend..."));

    // RebuildActivitiesMenu finds this menu by its exact text, ampersand included, and puts the
    // workflow events above the two fixed items. A change to the label has to be made there too.
    QMenu* activities = bar->addMenu(QStringLiteral("&Activities"));
    Command(activities, kCmdAssignNumbers, QStringLiteral("Assign %DFUS_L% Numbers"));
    Command(activities, kCmdRenumber, QStringLiteral("Ren&umber %DFUP_L%..."));

    QMenu* tools = bar->addMenu(QStringLiteral("&Tools"));
    Command(tools, kCmdDatabaseOptions, QStringLiteral("Database Options..."));
    Command(tools, kCmdLocalOptions, QStringLiteral("Local Options..."));
    Command(tools, kCmdUserOptions, QStringLiteral("User Options..."));
    Command(tools, kCmdSetPassword, QStringLiteral("&Set Password..."));
    tools->addSeparator();
    QMenu* lists = tools->addMenu(QStringLiteral("&Pop-up Menus"));
    Command(lists, kCmdTypeNames, QStringLiteral("&%TYPE_L% Names..."));
    Command(lists, kCmdPriorityNames, QStringLiteral("&%PRIO_L% Names..."));
    Command(lists, kCmdSeverityNames, QStringLiteral("&%SEVR_L% Names..."));
    Command(lists, kCmdProductNames, QStringLiteral("%PROD_L% &Names..."));
    Command(lists, kCmdComponentNames, QStringLiteral("&%COMP_L% Names..."));
    Command(lists, kCmdDispositionNames, QStringLiteral("&%DISP_L% Names..."));
    Command(lists, kCmdReproducibilityNames, QStringLiteral("%REPR_L% Names..."));
    Command(lists, kCmdVersionNames, QStringLiteral("&%VERS_L% Names..."));
    Command(tools, kCmdCustomFields, QStringLiteral("C&ustom Fields..."));
    Command(tools, kCmdFieldRelationships, QStringLiteral("&Field Relationships..."));
    // The doubled ampersand shows as one character; a single one would mark the next letter as the
    // access key.
    Command(tools, kCmdRequiredFields, QStringLiteral("&Required Fields && Default Values..."));
    Command(tools, kCmdRenameFieldLabels, QStringLiteral("Re&name Field Labels..."));
    Command(tools, kCmdWorkflowRules, QStringLiteral("&Workflow Rules..."));
    Command(tools, kCmdAutoAssignRules, QStringLiteral("&Auto-Assignment Rules..."));
    Command(tools, kCmdNotificationRules, QStringLiteral("S&ystem Notification Rules..."));
    Command(tools, kCmdEmailTemplates, QStringLiteral("&Email Message Templates..."));
    Command(tools, kCmdSccIntegration, QStringLiteral("SCC &Integration..."));
    Command(tools, kCmdDeleteHistory, QStringLiteral("Delete &Historical %DFUS_L% Info..."));
    tools->addSeparator();
    Command(tools, kCmdCustomizeFennick, QStringLiteral("Customize &Fennick for Windows..."))
        ->setStatusTip(QStringLiteral("Customizes a copy of Fennick for Windows"));
    Command(tools, kCmdCustomizePalmFennick, QStringLiteral("Customize Fennick for &Palm OS..."))
        ->setStatusTip(QStringLiteral("Creates or customizes a copy of Fennick for Palm OS PDA's"));

    QMenu* window = bar->addMenu(QStringLiteral("&Window"));
    Command(window, kCmdWindowCascade, QStringLiteral("&Cascade"));
    Command(window, kCmdWindowTile, QStringLiteral("&Tile"));
    Command(window, kCmdWindowArrange, QStringLiteral("&Arrange Icons"));
    Command(window, kCmdCloseWindow, QStringLiteral("Cl&ose\tCtrl+F4"));
    Command(window, kCmdCloseAll, QStringLiteral("Close Al&l"));
    // Below them, when it opens, one entry for each open window.
    connect(window, &QMenu::aboutToShow, this, [this, window] { ListWindows(window); });

    QMenu* help = bar->addMenu(QStringLiteral("&Help"));
    Command(help, kCmdHelp, QStringLiteral("&Help Topics\tF1"));
    Command(help, kCmdSearchHelp, QStringLiteral("&Search for Help On..."));
    help->addSeparator();
    Command(help, kCmdAbout, QStringLiteral("&About Ambrix Pro..."));

    // Every menu asks for its items' states and texts before it opens.
    std::function<void(QMenu*)> watch = [this, &watch](QMenu* menu) {
        // The slots capture the menu and the frame, not the local function object, which is gone
        // once BuildMenu returns.
        connect(menu, &QMenu::aboutToShow, this, [this, menu] { UpdateCommandStates(menu); });
        // Closed, its items' states are old: they are enabled again so that
        // their shortcuts reach the routing, which asks the enable rule at
        // the moment the key is pressed (a disabled action eats its key).
        connect(menu, &QMenu::aboutToHide, this, [menu] {
            for (QAction* action : menu->actions())
                if (CommandOf(action) != 0 && !action->isSeparator()) action->setEnabled(true);
        });
        // Goes down into the submenus, so Report and Pop-up Menus get the same treatment as the
        // menus of the bar.
        for (QAction* action : menu->actions())
            if (action->menu() != nullptr) watch(action->menu());
    };
    // Has to come after all menus are filled: a submenu added later would not be found by this
    // walk.
    for (QAction* top : bar->actions())
        if (top->menu() != nullptr) watch(top->menu());
}

// The order matters. The bars must exist with their object names before the stored layout is
// loaded, and the timers start last, when the bars and the router are ready for their handlers.
bool CMainFrame::Create() {
    BuildMenu();
    toolBar_ = addToolBar(QStringLiteral("Standard"));
    // The object name is the key under which Qt stores a bar's place, and the one VerifyDockState
    // looks for. Renaming it makes a layout saved earlier unusable.
    toolBar_->setObjectName(QStringLiteral("ToolBar128"));
    toolBar_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    Button(toolBar_, kCmdDefectListButton, QStringLiteral("%DFUP_L%"), QStringLiteral("%DFUS_L% List"));
    Button(toolBar_, kCmdCustomerListButton, QStringLiteral("Customers"), QStringLiteral("Customers"));
    Button(toolBar_, kCmdUserListButton, QStringLiteral("Users"), QStringLiteral("Users"));
    Button(toolBar_, kCmdUserGroupListButton, QStringLiteral("Groups"), QStringLiteral("User Groups"));
    Button(toolBar_, kCmdTestConfigListButton, QStringLiteral("Test Configs"), QStringLiteral("Test Configs"));
    Button(toolBar_, kCmdFilterListButton, QStringLiteral("Filters"), QStringLiteral("%DFUS_L% Filters"));
    Button(toolBar_, kCmdReportListButton, QStringLiteral("Reports"), QStringLiteral("Reports"));
    Button(toolBar_, kCmdTaskListButton, QStringLiteral("Workbook"), QStringLiteral("Workbook"));
    toolBar_->addSeparator();
    Button(toolBar_, kCmdFindButton, QStringLiteral("Find"), QStringLiteral("Find"));
    Button(toolBar_, kCmdAdvancedFindButton, QStringLiteral("Advanced Find"), QStringLiteral("Advanced Find"));
    // Starts empty; RebuildEventToolbar fills it from a workflow.
    eventToolBar_ = new QToolBar(QStringLiteral("Events"), this);
    eventToolBar_->setObjectName(QStringLiteral("ToolBar129"));
    addToolBar(Qt::TopToolBarArea, eventToolBar_);

    QStatusBar* status = statusBar();
    status->setObjectName(QStringLiteral("StatusBar"));
    // Three key indicators and a wider blank pane. They begin disabled, so the key names appear
    // greyed.
    const char* panes[4] = {"CAP", "NUM", "SCRL", ""};
    for (int i = 0; i < 4; ++i) {
        indicators_[i] = new QLabel(QString::fromLatin1(panes[i]), status);
        indicators_[i]->setAlignment(Qt::AlignCenter);
        indicators_[i]->setEnabled(false);
        indicators_[i]->setMinimumWidth(i == 3 ? 48 : 36);
        status->addPermanentWidget(indicators_[i]);
    }
    status->showMessage(QStringLiteral("Ready"));
    // The idle message comes back whenever a prompt goes.
    connect(status, &QStatusBar::messageChanged, this, [status](const QString& text) {
        // showMessage raises the same signal again, but with a text that is not empty, so this
        // does not go round in circles.
        if (text.isEmpty()) status->showMessage(QStringLiteral("Ready"));
    });

    // False covers a first start without a stored layout as well as one that does not fit the bars
    // of this frame.
    if (!LoadToolbarState()) {
        // The event tool bar sits beside the standard one.
        addToolBar(Qt::TopToolBarArea, eventToolBar_);
    }
    SetMainFrame(this, mdi_);
    // From here on the routing used by Run ends in OfferCommand. The destructor takes the callback
    // back.
    SetCommandRouter([this](int id, CCmdUI* ui) { return OfferCommand(id, ui); });
    timer_.start(kTimerStartMs);
    idle_.start(kIdleUpdateMs);
    created_ = true;
    return true;
}

// Offers a command along the chain until someone takes it: the child window, the frame, the
// application. With a CCmdUI the receivers describe the command's state, with null they carry it
// out. The result says whether anyone took it, and the state updates disable a command nobody
// took.
bool CMainFrame::OfferCommand(int id, CCmdUI* ui) {
    // currentSubWindow still names the child while the program is in the background, when
    // activeSubWindow would give null. The cast gives null without a child or for one that takes
    // no commands, and the frame is asked next.
    if (auto* target = dynamic_cast<CCmdTarget*>(mdi_->currentSubWindow()); target != nullptr) {
        auto* window = dynamic_cast<TWindow*>(mdi_->currentSubWindow());
        // A window that is closing is passed over, so a command is not given to a record on its
        // way out.
        if ((window == nullptr || !window->IsClosing()) && target->OnCmdMsg(id, ui)) return true;
    }
    if (OnFrameCommand(id, ui)) return true;
    return app_ != nullptr && app_->OnCmdMsg(id, ui);
}

// The common end of all menu and button triggers. A command often changes what is possible next,
// so the buttons are brought up to date at once instead of at the next idle tick.
void CMainFrame::Run(int id) {
    ax::client::RouteCommand(id);
    UpdateToolbarStates();
}

// Rebuilds the numbered window entries each time the menu opens. The old ones are removed first;
// they are known by their id range, and the separator, which has no command id, by its property.
void CMainFrame::ListWindows(QMenu* menu) {
    for (QAction* action : menu->actions()) {
        const int id = CommandOf(action);
        if ((id >= kCmdFirstWindow && id <= kCmdLastWindow) || action->property("axWindowList").toBool()) {
            menu->removeAction(action);
            // Deleted later rather than at once, so that an action whose signal may still be in
            // progress is not destroyed under it.
            action->deleteLater();
        }
    }
    const QList<QMdiSubWindow*> windows = OpenWindows();
    if (windows.isEmpty()) return;
    menu->addSeparator()->setProperty("axWindowList", true);
    // The id is the position in OpenWindows, and OnFrameCommand uses the same list to turn it back
    // into a window. Windows beyond the id range get no entry.
    for (int i = 0; i < windows.size() && kCmdFirstWindow + i <= kCmdLastWindow; ++i) {
        const int id = kCmdFirstWindow + i;
        QAction* action = menu->addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(windows[i]->windowTitle()));
        action->setData(id);
        action->setCheckable(true);
        action->setChecked(windows[i] == mdi_->activeSubWindow());
        connect(action, &QAction::triggered, this, [this, id] { Run(id); });
    }
}

// Lays the windows that are not minimized out in a near-square grid. Five windows give 3 columns,
// the square root 2.24 rounded up, and 2 rows; the first row holds three windows and the second
// two, each half the width.
void CMainFrame::TileWindows() {
    QList<QMdiSubWindow*> windows;
    for (QMdiSubWindow* window : OpenWindows())
        if (!window->isMinimized()) windows.append(window);
    if (windows.isEmpty()) return;
    const QSize area = mdi_->viewport()->size();
    const int count = static_cast<int>(windows.size());
    const int columns = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(count))));
    // Whole-number division rounded up: 5 windows in 3 columns give (5 + 2) / 3 = 2 rows.
    const int rows = (count + columns - 1) / columns;
    for (int i = 0; i < count; ++i) {
        QMdiSubWindow* window = windows[i];
        // A maximized window is first brought back to normal, so that the geometry set below
        // applies to its normal state.
        if (window->isMaximized()) window->showNormal();
        const int row = i / columns, column = i % columns;
        // The last row shares the width among the windows it holds.
        const int inRow = row == rows - 1 ? count - row * columns : columns;
        // Multiplying before dividing keeps rounding errors from adding up: in an area 1000 wide,
        // three columns begin at 0, 333 and 666.
        const QRect cell(area.width() * column / inRow, area.height() * row / rows, area.width() / inRow,
                         area.height() / rows);
        // A window that cannot be as small as its cell keeps its smallest
        // size, inside the area as far as it fits.
        const QSize size = cell.size().expandedTo(window->minimumSize()).boundedTo(area.expandedTo(window->minimumSize()));
        QPoint at = cell.topLeft();
        // Pulls a window that is larger than its cell back into the area: 300 wide at x = 600 in
        // an area of 800 moves to 500. The outer max comes last, so a window wider than the area
        // starts at 0 and its left edge stays visible.
        at.setX(std::max(0, std::min(at.x(), area.width() - size.width())));
        at.setY(std::max(0, std::min(at.y(), area.height() - size.height())));
        window->setGeometry(QRect(at, size));
    }
}

// The shared meaning of an open window: visible and not closing. A child that is not a TWindow has
// no closing state and counts when it is visible. The order of this list gives the window commands
// their numbers, so the menu and the command handler must both take it from here.
QList<QMdiSubWindow*> CMainFrame::OpenWindows() const {
    QList<QMdiSubWindow*> open;
    for (QMdiSubWindow* window : mdi_->subWindowList()) {
        auto* framework = dynamic_cast<TWindow*>(window);
        if (window->isVisible() && (framework == nullptr || !framework->IsClosing())) open.append(window);
    }
    return open;
}

// Handles the commands that concern the frame itself. True means that the command belongs here, in
// the asking as well as in the executing case; false lets OfferCommand go on to the application.
bool CMainFrame::OnFrameCommand(int id, CCmdUI* ui) {
    if (id >= kCmdFirstWindow && id <= kCmdLastWindow) {
        const QList<QMdiSubWindow*> windows = OpenWindows();
        const int index = id - kCmdFirstWindow;
        // Fewer windows may be open now than when the id was given out; such a command is not
        // handled here.
        if (index >= windows.size()) return false;
        if (ui != nullptr) {
            ui->Enable(true);
            ui->SetCheck(windows[index] == mdi_->activeSubWindow());
        } else {
            // A minimized window is restored first, since activating it alone would leave it an
            // icon.
            if (windows[index]->isMinimized()) windows[index]->showNormal();
            mdi_->setActiveSubWindow(windows[index]);
        }
        return true;
    }
    switch (id) {
        case kCmdEventToolbar:
            if (ui != nullptr) {
                ui->Enable(true);
                ui->SetCheck(eventToolBar_->isVisible());
            } else {
                eventToolBar_->setVisible(!eventToolBar_->isVisible());
                // An empty bar shows nothing: the user learns why.
                if (eventToolBar_->actions().isEmpty())
                    ShowMessage(app_ != nullptr && app_->GetDocument() != nullptr
                                    ? "The Event Toolbar has no buttons: no active event of the workflow has a "
                                      "tool bar icon."
                                    : "The Event Toolbar shows the workflow events of the open database.",
                                kMbOk | kMbIconInformation);
            }
            return true;
        case kCmdViewToolbar:
            if (ui != nullptr) {
                ui->Enable(true);
                ui->SetCheck(toolBar_->isVisible());
            } else {
                toolBar_->setVisible(!toolBar_->isVisible());
            }
            return true;
        case kCmdViewStatusBar:
            if (ui != nullptr) {
                ui->Enable(true);
                ui->SetCheck(statusBar()->isVisible());
            } else {
                statusBar()->setVisible(!statusBar()->isVisible());
            }
            return true;
        // Help opens at the topic the application names at the moment, and at the index when there
        // is none.
        case kCmdHelp:
            if (ui != nullptr) {
                ui->Enable(true);
            } else if (app_ != nullptr && app_->GetHelpTopic() != nullptr) {
                app_->WinHelp(app_->GetHelpTopic());
            } else {
                ClientServices().help->ShowIndex();
            }
            return true;
        case kCmdSearchHelp:
            if (ui != nullptr)
                ui->Enable(true);
            else
                ClientServices().help->ShowIndex();
            return true;
        // The three arrangements share one enable rule: there is at least one child window. Tile
        // uses this class's own grid, while Arrange leaves the layout to Qt.
        case kCmdWindowCascade:
        case kCmdWindowTile:
        case kCmdWindowArrange:
            if (ui != nullptr) {
                ui->Enable(!mdi_->subWindowList().isEmpty());
            } else if (id == kCmdWindowCascade) {
                mdi_->cascadeSubWindows();
            } else if (id == kCmdWindowTile) {
                TileWindows();
            } else {
                mdi_->tileSubWindows();
            }
            return true;
        // Goes through close and so through closeEvent, where an open document can still refuse.
        case kCmdExit:
            if (ui != nullptr)
                ui->Enable(true);
            else
                close();
            return true;
        default: return false;
    }
}

// Asks the command chain about each item of a menu that is about to open, using a new CCmdUI each
// time so that no state carries over from the item before. Separators and entries without an id,
// such as submenus, are left alone.
void CMainFrame::UpdateCommandStates(QMenu* menu) {
    if (menu == nullptr) return;
    for (QAction* action : menu->actions()) {
        const int id = CommandOf(action);
        if (id == 0 || action->isSeparator()) continue;
        CCmdUI ui(id);
        ui.SetMenuTemplate(action->property(kTemplateProperty).toString());
        const bool handled = OfferCommand(id, &ui);
        // Both conditions are needed: an item nobody answers for is disabled, even if its CCmdUI
        // still says enabled.
        action->setEnabled(handled && ui.IsEnabled());
        if (action->isCheckable()) action->setChecked(ui.IsChecked());
        // A text is present just when a receiver set one; otherwise the item keeps the label it
        // has.
        if (ui.GetText()) SetCommandText(action, *ui.GetText());
        // An item a window inserted without text stays out of sight until
        // some window names it.
        action->setVisible(!action->text().isEmpty());
    }
}

// The same questions for both tool bars, asked on the idle timer and after each command run by the
// frame. The bars are null until Create has made them.
void CMainFrame::UpdateToolbarStates() {
    for (QToolBar* bar : {toolBar_, eventToolBar_}) {
        if (bar == nullptr) continue;
        for (QAction* action : bar->actions()) {
            const int id = CommandOf(action);
            if (id == 0) continue;
            CCmdUI ui(id);
            ui.SetMenuTemplate(action->property(kTemplateProperty).toString());
            action->setEnabled(OfferCommand(id, &ui) && ui.IsEnabled());
            if (ui.GetText()) action->setText(*ui.GetText());
        }
    }
}

// Compares the full label with its ampersand, and looks at the top level of the menu bar alone.
// Null when no menu has that text.
QMenu* CMainFrame::FindMenu(const QString& text) const {
    for (QAction* action : menuBar()->actions())
        if (action->menu() != nullptr && action->text() == text) return action->menu();
    return nullptr;
}

// Gives the label of a command without its access-key mark, taken from the first action of this
// frame that has the id and a text. An unknown id gives an empty string.
QString CMainFrame::CommandText(int id) const {
    for (QAction* action : findChildren<QAction*>())
        if (CommandOf(action) == id && !action->text().isEmpty()) {
            QString text = MenuLabel(action->text());
            // Removes each ampersand not followed by another one. "&Required Fields && Default
            // Values..." loses the first mark and one of the pair, which leaves "Required Fields &
            // Default Values...".
            text.remove(QRegularExpression(QStringLiteral("&(?!&)")));
            return text.replace(QStringLiteral("&&"), QStringLiteral("&"));
        }
    return {};
}

// Brings new field labels into the menus. The Activities menu comes back with its fixed items
// alone, so RebuildActivitiesMenu has to follow for the workflow events to return.
void CMainFrame::ReloadMainMenu() {
    BuildMenu();
}

// Replaces the event items with those of the given workflow. A null workflow just removes the old
// ones, as is wanted when no database is open.
void CMainFrame::RebuildActivitiesMenu(const CDefectWorkflow* workflow) {
    QMenu* activities = FindMenu(QStringLiteral("&Activities"));
    if (activities == nullptr) return;
    const QList<QAction*> actions = activities->actions();
    // The list is a copy taken beforehand, so removing actions from the menu does not disturb the
    // walk.
    for (qsizetype i = actions.size() - 1; i >= 0; --i) {
        const int id = CommandOf(actions[i]);
        if (id >= kCmdFirstEvent && id <= kCmdLastEvent) {
            activities->removeAction(actions[i]);
            actions[i]->deleteLater();
        }
    }
    const CEventDefinitionList* events = workflow != nullptr ? workflow->GetEvents() : nullptr;
    int inserted = 0;
    for (int32_t i = 1; events != nullptr && i <= events->GetCount(); ++i) {
        const CEventDefinition* event = events->GetEvent(i);
        // An inactive event is left out but still uses up its number: with the second event
        // inactive, the third keeps kCmdFirstEvent + 2. Positions whose id would leave the event
        // range are skipped.
        if (event == nullptr || event->m_Active == 0 || kCmdFirstEvent - 1 + i > kCmdLastEvent) continue;
        const int id = kCmdFirstEvent - 1 + i;
        auto* action = new QAction(FromAnsi(event->m_Name.GetCString()), activities);
        action->setData(id);
        connect(action, &QAction::triggered, this, [this, id] { Run(id); });
        const QList<QAction*> now = activities->actions();
        // Inserts before the item now standing at this index. The first event goes to the top, the
        // next one below it, so the events keep their order and the fixed items move down. In a
        // menu with too few items, null appends at the end.
        activities->insertAction(inserted < now.size() ? now[inserted] : nullptr, action);
        ++inserted;
    }
    menuBar()->update();
}

// Empties the bar before filling it, so a workflow change does not leave old buttons behind. Needs
// the bar that Create makes.
void CMainFrame::RebuildEventToolbar(const CDefectWorkflow* workflow) {
    eventToolBar_->clear();
    FillEventToolbar(*eventToolBar_, workflow, [this](int id) { Run(id); });
}

// Adds one button for each active event that has a usable icon. It works on the bar and callback
// it is given and touches no frame state, so it can serve another window's bar as well. The bar is
// not emptied here; that is up to the caller.
void ax::client::FillEventToolbar(QToolBar& bar, const CDefectWorkflow* workflow,
                                  const std::function<void(int id)>& run) {
    const CEventDefinitionList* events = workflow != nullptr ? workflow->GetEvents() : nullptr;
    const int32_t count = events != nullptr ? events->GetCount() : 0;
    // The buttons follow m_order and not the position in the list, so each order number is
    // searched for from 1 upward. A number no event has is skipped; where two events share one,
    // the later in the list is taken.
    for (int32_t order = 1; order <= count; ++order) {
        const CEventDefinition* event = nullptr;
        for (int32_t i = 1; i <= count; ++i)
            if (events->GetEvent(i) != nullptr && events->GetEvent(i)->m_order == order) event = events->GetEvent(i);
        if (event == nullptr || event->m_Active == 0 || event->m_IncEvtIcon == 0) continue;
        QImage icon;
        const CAXBitmap& bitmap = event->m_EventIcon;
        // The icon comes from the project's files: its layout is checked before it is drawn.
        if (bitmap.GetSize() == 0 || !CreateBitmap(bitmap, &icon)) continue;
        const int id = kCmdFirstEvent - 1 + order;
        QAction* action = bar.addAction(QIcon(QPixmap::fromImage(icon)), FromAnsi(event->m_Name.GetCString()));
        action->setData(id);
        action->setToolTip(FromAnsi(event->m_Name.GetCString()));
        // The bar is the context object, so the connection ends with it. The callback is copied
        // into the lambda and need not outlive this call, but whatever it captures must last as
        // long as the button.
        QObject::connect(action, &QAction::triggered, &bar, [run, id] { run(id); });
    }
}

// Repaints at once, without waiting for the event loop, so that the text is seen even when long
// work follows. An empty text brings back the idle message.
void CMainFrame::ShowStatusText(const std::string& text) {
    statusBar()->showMessage(FromAnsi(text));
    statusBar()->repaint();
}

std::string CMainFrame::GetStatusText() const {
    return ToAnsi(statusBar()->currentMessage());
}

// Shows the program title alone, or with " - " and the database name while a document is open. The
// name comes from the preferences, so they must already hold the new database when this is called.
void CMainFrame::OnUpdateFrameTitle() {
    QString title = QString::fromLatin1(kAppTitle);
    if (app_ != nullptr && app_->GetDocument() != nullptr) {
        CAXString database;
        database.AssignString(app_->GetPrefs()->lastDatabase);
        if (!database.IsEmpty()) title += QStringLiteral(" - ") + FromAnsi(database.GetCString());
    }
    setWindowTitle(title);
}

// Restarts the timer that Create started: the new period counts from this call, and time already
// passed is dropped.
void CMainFrame::SetTimerInterval(uint32_t milliseconds) {
    timer_.start(static_cast<int>(milliseconds));
}

// Takes the visible standard tool bar off the top and the visible status bar off the bottom. In a
// frame 700 high with bars of 30 and 20, the rows 30 to 679 remain.
QRect CMainFrame::GetWorkingRect() const {
    QRect r = rect();
    if (toolBar_ != nullptr && toolBar_->isVisible()) r.setTop(r.top() + toolBar_->height());
    if (statusBar()->isVisible()) r.setBottom(r.bottom() - statusBar()->height());
    return r;
}

// True when each named tool bar exists in this frame; an empty list passes. One unknown name
// rejects the layout as a whole.
bool CMainFrame::VerifyDockState(const std::vector<std::string>& names) const {
    for (const std::string& name : names)
        if (findChild<QToolBar*>(QString::fromStdString(name)) == nullptr) return false;
    return true;
}

// Reads back what SaveToolbarState wrote. The stored bytes are checked step by step, and a false
// result from the checks comes before anything in the window has been changed, so Create can fall
// back to its own arrangement.
bool CMainFrame::LoadToolbarState() {
    reg::Key key;
    std::string bytes;
    if (CreateClientKey(&key) != 0 || key.ReadBinary("ToolbarState", &bytes) != 0 || bytes.size() < 2) return false;
    // A count of bar names, each name, then the frame's own state.
    size_t at = 0;
    // Takes the next two bytes, low byte first, and moves on; 0A 00 gives 10. At the end of the
    // data it fails without moving or reading past it.
    auto read16 = [&](uint16_t* v) {
        if (at + 2 > bytes.size()) return false;
        *v = static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) | (static_cast<uint8_t>(bytes[at + 1]) << 8));
        at += 2;
        return true;
    };
    uint16_t count = 0;
    if (!read16(&count)) return false;
    std::vector<std::string> names;
    for (uint16_t i = 0; i < count; ++i) {
        uint16_t length = 0;
        // The length comes from the stored data, so it is held against what is left before the
        // name is cut out.
        if (!read16(&length) || at + length > bytes.size()) return false;
        names.push_back(bytes.substr(at, length));
        at += length;
    }
    // Checked before restoreState is called, so that a layout with a bar this frame does not have
    // is not applied in part.
    if (!VerifyDockState(names)) return false;
    return restoreState(QByteArray::fromStdString(bytes.substr(at)));
}

// Stores the number of bars, their names and then Qt's own state. For two bars with names of ten
// characters that is 2 + 12 + 12 = 26 bytes before the state. If the key cannot be opened, the
// layout is not kept and the close goes on.
void CMainFrame::SaveToolbarState() {
    reg::Key key;
    if (CreateClientKey(&key) != 0) return;
    std::string bytes;
    const QList<QToolBar*> bars = findChildren<QToolBar*>();
    const auto count = static_cast<uint16_t>(bars.size());
    bytes.push_back(static_cast<char>(count & 0xFF));
    bytes.push_back(static_cast<char>(count >> 8));
    for (QToolBar* bar : bars) PutName(bytes, bar->objectName().toStdString());
    bytes += saveState().toStdString();
    key.WriteBinary("ToolbarState", bytes);
}

// Works out where a floating bar should stand and leaves the moving to the caller. Just the
// vertical place is corrected. False, with position untouched, without a bar or when its centre
// lies on no screen.
bool CMainFrame::KeepFloatingBarOnMonitor(QWidget* bar, QPoint* position) {
    if (bar == nullptr) return false;
    const QRect frame = bar->frameGeometry();
    QScreen* screen = QGuiApplication::screenAt(frame.center());
    if (screen == nullptr) return false;
    const QRect monitor = screen->geometry();
    QPoint at = frame.topLeft();
    // The top edge has precedence, so the bar can still be grasped. A bar from 1050 to 1100 on a
    // screen ending at 1079 moves up by 21, to 1029.
    if (at.y() < monitor.top())
        at.setY(monitor.top());
    else if (frame.bottom() > monitor.bottom())
        at.setY(at.y() - (frame.bottom() - monitor.bottom()));
    if (position != nullptr) *position = at;
    return true;
}

// An open document decides first: if it refuses to close, the window stays and nothing below is
// saved. Without a document the preferences are saved here directly.
void CMainFrame::closeEvent(QCloseEvent* event) {
    CDBDoc* document = app_ != nullptr ? app_->GetDocument() : nullptr;
    if (document != nullptr) {
        if (!document->CloseDocument()) {
            event->ignore();
            return;
        }
    } else if (app_ != nullptr) {
        app_->GetPrefs()->Save();
    }
    // Comes after the document has agreed, while the bars still stand as the user left them.
    SaveToolbarState();
    if (app_ != nullptr) app_->SaveAllModified();
    event->accept();
}

// Reacts to the whole window coming to the front or going to the back; other changes are left to
// the base class, which is called first in every case.
void CMainFrame::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::ActivationChange) return;
    // The user is looking at the program again, so the assignment notice has done its work.
    if (isActiveWindow() && app_ != nullptr) app_->RemoveAssignmentNotice();
    // The record window is told of both directions. It is taken with currentSubWindow, because the
    // active one would be null just when the program goes to the back.
    if (auto* record = dynamic_cast<CItemDlgBase*>(mdi_->currentSubWindow()))
        record->OnActivateView(isActiveWindow());
}
