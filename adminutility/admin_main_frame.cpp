/*
 * Menu items, their shortcuts and the view's task buttons all carry a command id and end in the
 * application's RunCommand, so the window itself decides nothing about what may run. Their enabled
 * states come from IsCommandEnabled and are set by UpdateCommandStates, which refreshes the menu
 * actions and then the view's buttons each time a menu is about to open. A timer started with the
 * frame drives the keep-alive of the connection until a close is accepted. Closing is put to the
 * application first, and its refusal leaves the window and the timer as they were.
 */
#include "adminutility/admin_main_frame.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QTextEdit>
#include <QVBoxLayout>

#include "adminutility/admin_app.h"
#include "adminutility/core/admin_rules.h"
#include "client/shell/controls/ellipsis_tab_button.h"
#include "client/shell/framework/commands.h"
#include "client/shell/framework/frame_access.h"
#include "client/shell/services/client_services.h"

using namespace ax::client;
using namespace ax::admin;

namespace {

// One row of the view. The control id names the button so that UpdateButtons and keyPressEvent
// find it again; the command id is what the application is asked about and told to run.
struct TaskButton {
    int controlId;
    const char* caption;
    int commandId;
    const char* text;
};

// The view's rows, in the order the default button tries them.
const TaskButton kTasks[] = {
    {1160, "  Databases", kCmdDatabases, "Work with defect databases"},
    {1161, " Server Users", kCmdServerUsers, "Add or remove Server Admin Utility users"},
    {1163, "   Mail Queue", kCmdMailQueue, "View and manage the outgoing mail queue"},
    {1164, "  Server Log", kCmdServerLog, "View and manage the server log"},
    {1165, "Server Options", kCmdServerOptions, "Manage server options"},
};

// The task icons, drawn: a stack of disks, two people, an envelope, a page
// of lines, a gear.
QIcon TaskIcon(int commandId) {
    QPixmap picture(32, 32);
    // A new pixmap's contents are undefined, so it is cleared before anything is drawn on it.
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink(26, 58, 110);
    const QColor fill(255, 190, 40);
    p.setPen(QPen(ink, 2));
    p.setBrush(fill);
    switch (commandId) {
        case kCmdDatabases:
            // The disks are drawn from the bottom up, so each covers the top of the one below: the
            // second body spans 16 to 22 and overlaps the lowest disk's upper ellipse, which
            // starts at 20.
            for (int y : {20, 13, 6}) {
                p.drawRect(QRectF(5, y + 3, 22, 6));
                p.drawEllipse(QRectF(5, y, 22, 6));
            }
            break;
        case kCmdServerUsers:
            p.drawEllipse(QRectF(4, 5, 10, 10));
            p.drawRoundedRect(QRectF(2, 16, 14, 12), 4, 4);
            p.drawEllipse(QRectF(18, 5, 10, 10));
            p.drawRoundedRect(QRectF(16, 16, 14, 12), 4, 4);
            break;
        case kCmdMailQueue:
            p.drawRect(QRectF(3, 8, 26, 17));
            p.drawLine(QPointF(3, 8), QPointF(16, 18));
            p.drawLine(QPointF(29, 8), QPointF(16, 18));
            break;
        case kCmdServerLog:
            p.setBrush(Qt::white);
            p.drawRect(QRectF(7, 3, 18, 26));
            // Three lines, at 9, 14 and 19; the next would be at 24, past the limit of 23.
            for (int y = 9; y <= 23; y += 5) p.drawLine(QPointF(10, y), QPointF(22, y));
            break;
        default: {
            // Eight teeth, one every 45 degrees. Save and restore make each turn start from the
            // unturned painter instead of adding to the last one. A tooth reaches from 14 to 8
            // units off the centre, and the wheel of radius 10 drawn afterwards hides its inner
            // end.
            for (int i = 0; i < 8; ++i) {
                p.save();
                p.translate(16, 16);
                p.rotate(i * 45.0);
                p.drawRect(QRectF(-2.5, -14, 5, 6));
                p.restore();
            }
            p.drawEllipse(QRectF(6, 6, 20, 20));
            p.setBrush(Qt::white);
            p.drawEllipse(QRectF(12, 12, 8, 8));
            break;
        }
    }
    return QIcon(picture);
}

}  // namespace

// ---------------------------------------------------------------- CAdminMainView

CAdminMainView::CAdminMainView(CAmbrixAdminApp& app, QWidget* parent) : QWidget(parent), app_(app) {
    setObjectName(ControlName(163));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(16, 16, 16, 24);
    grid->setHorizontalSpacing(16);
    int row = 0;
    for (const TaskButton& task : kTasks) {
        auto* button = Named(new CAXButton(this), task.controlId);
        // The captions in the table carry leading blanks, which are cut here: "  Databases"
        // becomes "Databases".
        button->setText(QString::fromLatin1(task.caption).trimmed());
        button->setIcon(TaskIcon(task.commandId));
        button->setIconSize(QSize(32, 32));
        button->setMinimumSize(170, 48);
        // Enter is handled by the view's keyPressEvent, which runs the command of the focused
        // button.
        button->setAutoDefault(false);
        grid->addWidget(button, row, 0);
        grid->addWidget(new QLabel(QString::fromLatin1(task.text), this), row, 1);
        const int command = task.commandId;
        connect(button, &QPushButton::clicked, this, [this, button, command] {
            app_.RunCommand(command);
            // Focus returns to the button once the command has ended, so that Enter can run the
            // same task again.
            button->setFocus();
        });
        ++row;
    }
    auto* notes = Named(new QTextEdit(this), 1168);
    notes->hide();
    // Extra width goes to the descriptions; the buttons' column does not stretch.
    grid->setColumnStretch(1, 1);
}

// Asks the same rule as the menu actions do, so a button and its menu item agree after
// UpdateCommandStates. A button that is not found is passed over.
void CAdminMainView::UpdateButtons() {
    for (const TaskButton& task : kTasks)
        if (QPushButton* button = FindControl<QPushButton>(this, task.controlId))
            button->setEnabled(app_.IsCommandEnabled(task.commandId));
}

void CAdminMainView::keyPressEvent(QKeyEvent* event) {
    // Enter never closes the view: it runs the focused button's command.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        for (const TaskButton& task : kTasks) {
            QPushButton* button = FindControl<QPushButton>(this, task.controlId);
            if (button != nullptr && button->hasFocus()) {
                app_.RunCommand(task.commandId);
                button->setFocus();
                break;
            }
        }
        // Accepted even when no task button has the focus: Enter then runs nothing and does not
        // travel on to the frame.
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void CAdminMainView::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    QPainter painter(this);
    const auto* frame = dynamic_cast<QMainWindow*>(window());
    const bool statusShown = frame != nullptr && frame->statusBar()->isVisible();
    painter.setPen(statusShown ? QColor(192, 192, 192) : QColor(255, 255, 255));
    const int y = height() - 14;
    painter.drawLine(0, y, width(), y);
}

// ---------------------------------------------------------------- CAdminMainFrame

CAdminMainFrame::CAdminMainFrame(CAmbrixAdminApp& app) : app_(app) {
    setObjectName(QStringLiteral("CAdminMainFrame"));
    setWindowTitle(QString::fromLatin1(kAdminTitle));
    setWindowIcon(ApplicationIcon());
    BuildMenus();
    // UpdateCommandStates uses this pointer unchecked. The menus built above call it only when one
    // opens, which cannot happen before the view is set here.
    view_ = new CAdminMainView(app_, this);
    setCentralWidget(view_);
    statusBar()->setObjectName(ControlName(kCmdStatusBar));
    // The frame keeps its size: no grip.
    statusBar()->setSizeGripEnabled(false);
    statusBar()->showMessage(QStringLiteral("Ready"));
    SetMainFrame(this, nullptr);
    timer_.setInterval(kKeepAliveMs);
    connect(&timer_, &QTimer::timeout, this, [this] {
        app_.Connection().KeepAliveTick();
        // Chosen anew after each tick: 5000 ms while the connection is lost, 30000 ms otherwise.
        // Setting the interval of a running timer restarts it, so the next tick comes a full
        // interval from here.
        timer_.setInterval(app_.Connection().IsConnectionLost() ? kResumeMs : kKeepAliveMs);
    });
    timer_.start();
}

CAdminMainFrame::~CAdminMainFrame() {
    timer_.stop();
    // Only this frame's own registration is taken back; one made since by another frame stays.
    if (GetMainFrame() == this) SetMainFrame(nullptr, nullptr);
}

// Every item goes through the local add, which puts its action in the menu and in the frame's own
// action list. CommandAction and UpdateCommandStates search that list, so an action made any other
// way would be neither found nor refreshed.
void CAdminMainFrame::BuildMenus() {
    // "Text\tCtrl+D": the part after the tab is the command's shortcut.
    struct Item {
        int id;
        const char* text;
        // Becomes the action's status tip; null for a command that has none.
        const char* prompt;
    };
    auto add = [this](QMenu* menu, const Item& item) {
        QAction* action = AddCommand(menu, item.id, QString::fromLatin1(item.text));
        action->setObjectName(ControlName(item.id));
        if (item.prompt != nullptr) action->setStatusTip(QString::fromLatin1(item.prompt));
        // The action lives on the frame too, so its shortcut works while the menu is closed.
        addAction(action);
        // The id is copied into the lambda because the item is a temporary of the call to add and
        // is gone when the action fires.
        connect(action, &QAction::triggered, this, [this, id = item.id] { app_.RunCommand(id); });
        return action;
    };
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    add(file, {kCmdNewServerConnection, "&New Server Connection...\tCtrl+N", nullptr});
    file->addSeparator();
    add(file, {kCmdExit, "E&xit", nullptr});
    QMenu* view = menuBar()->addMenu(QStringLiteral("&View"));
    QAction* status = add(view, {kCmdStatusBar, "&Status Bar", nullptr});
    // A click turns the tick by itself; UpdateCommandStates sets it again from the bar's real
    // visibility when a menu opens.
    status->setCheckable(true);
    status->setChecked(true);
    QMenu* tools = menuBar()->addMenu(QStringLiteral("&Tools"));
    add(tools, {kCmdDatabases, "&Databases\tCtrl+D", "View, Add, Edit, Delete, databases"});
    add(tools, {kCmdServerLog, "Server L&og\tCtrl+O", "View, Delete, logged messages"});
    add(tools,
        {kCmdMailQueue, "&Mail Queue\tCtrl+M", "Reattempt send, Delete, mail messages still in the queue"});
    add(tools, {kCmdServerUsers, "Server &Users\tCtrl+U", "View, Add, Edit, Delete, administration users"});
    add(tools, {kCmdServerOptions, "Server O&ptions\tCtrl+P", "Set Options for the server"});
    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    add(help, {kCmdHelpTopics, "Help Topics...", nullptr});
    help->addSeparator();
    add(help, {kCmdAbout, "&About Ambrix Pro Admin...", nullptr});
    for (QMenu* menu : {file, view, tools, help})
        connect(menu, &QMenu::aboutToShow, this, [this] { UpdateCommandStates(); });
}

QAction* CAdminMainFrame::CommandAction(int id) const {
    for (QAction* action : actions())
        if (CommandOf(action) == id) return action;
    return nullptr;
}

void CAdminMainFrame::UpdateCommandStates() {
    for (QAction* action : actions()) {
        const int id = CommandOf(action);
        // An id of 0 is taken as an action without a command, whose state is left alone.
        if (id != 0) action->setEnabled(app_.IsCommandEnabled(id));
        // setChecked does not emit triggered, so correcting the tick runs no command.
        if (id == kCmdStatusBar) action->setChecked(statusBar()->isVisible());
    }
    view_->UpdateButtons();
}

void CAdminMainFrame::closeEvent(QCloseEvent* event) {
    if (app_.AllowClose()) {
        // Stopped only after the close is agreed, so a refused close keeps the session's
        // keep-alive going. The frame object outlives its closed window, and the timer would
        // otherwise tick on.
        timer_.stop();
        event->accept();
    } else {
        event->ignore();
    }
}

void CAdminMainFrame::keyPressEvent(QKeyEvent* event) {
    // F1 pressed in the main view arrives here too, since the view passes on every key but Enter.
    if (event->key() == Qt::Key_F1) {
        ClientServices().help->ShowIndex();
        event->accept();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

// ---------------------------------------------------------------- CAdminAboutDlg

CAdminAboutDlg::CAdminAboutDlg(QWidget* parent)
    : CHelpDialog(100, QStringLiteral("About Ambrix Pro Admin"), parent) {
    auto* layout = new QVBoxLayout(this);
    auto* icon = new QLabel(this);
    icon->setPixmap(ApplicationIcon().pixmap(48, 48));
    layout->addWidget(icon, 0, Qt::AlignHCenter);
    auto* title = new QLabel(QString::fromLatin1(kAdminTitle), this);
    // A copy of the label's font; the label changes only when it is set back.
    QFont bold = title->font();
    bold.setBold(true);
    bold.setPointSize(bold.pointSize() + 2);
    title->setFont(bold);
    layout->addWidget(title, 0, Qt::AlignHCenter);
    // Read once, as the box is made, so the application's version must be set before then. With
    // 6.0.3 the label reads "version 6.0.3".
    auto* version = Named(new QLabel(QString::fromStdString(AboutVersionText(
                                         QCoreApplication::applicationVersion().toStdString())),
                                     this),
                          1159);
    layout->addWidget(version, 0, Qt::AlignHCenter);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    // Given the name of control id 1, so that FindControl can find the standard button.
    buttons->button(QDialogButtonBox::Ok)->setObjectName(ControlName(1));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
}
