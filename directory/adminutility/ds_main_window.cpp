/*
 * Shows the main window with its menus and three launcher buttons, and opens the program's dialogs
 * from them. The constructor lays out the widgets and then calls InitWindow, which adds actions
 * and menus, connects the buttons and restricts them to what the logon may do. The slots share one
 * document and first ask it whether the logon has become invalid, save for help and exit. Closing
 * the window runs a last check for empty default passwords, which may open further dialogs and
 * write the server options back.
 */
#include "directory/adminutility/ds_main_window.h"

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QCloseEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>

#include "directory/adminutility/ds_admin_doc.h"
#include "directory/adminutility/ds_admin_registry.h"
#include "directory/adminutility/ds_dialog.h"
#include "directory/adminutility/ds_help_settings_dlg.h"
#include "directory/adminutility/ds_images.h"
#include "directory/adminutility/ds_log_dlg.h"
#include "directory/adminutility/ds_options_dlg.h"
#include "directory/adminutility/ds_password_dlgs.h"
#include "directory/adminutility/ds_user_dlgs.h"
#include "directory/adminutility/ds_widgets.h"
#include "directory/adminutility/ds_xml_dlgs.h"
#include "messages/directory/ds_records.h"

using namespace ax::client;

namespace {

// One of the three launcher boxes: a large button and its description.
QPushButton* AddLauncher(QWidget* parent, QBoxLayout* into, const char* groupName, const char* buttonName,
                         const char* buttonText, const char* labelName, const char* labelText) {
    auto* group = Named(new QGroupBox(parent), groupName);
    auto* button = Named(new QPushButton(QString::fromLatin1(buttonText), group), buttonName);
    button->setIconSize(QSize(32, 32));
    button->setMinimumSize(150, 48);
    auto* label = Named(new QLabel(QString::fromLatin1(labelText), group), labelName);
    auto* row = new QHBoxLayout(group);
    row->addWidget(button);
    // The stretch of 1 gives the label the spare width, while the button keeps to its own size.
    row->addWidget(label, 1);
    into->addWidget(group);
    return button;
}

}  // namespace

CDSAdminUtilityWin::CDSAdminUtilityWin(CDSAdminDoc* doc) : m_doc(doc) {
    setObjectName(QStringLiteral("Directory Server Admin Utility"));
    setWindowTitle(QStringLiteral("Norvane Directory Server Admin Utility"));
    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    m_buttonUsers = AddLauncher(central, column, "groupBox8", "m_buttonUsers", "Global &Users", "textLabel1",
                                "Manage global users,\ncustomers, and directory\nserver admin security");
    m_buttonServerOptions =
        AddLauncher(central, column, "buttonGroup12", "m_buttonServerOptions", "Server &Options",
                    "m_labelServerOptions", "Manage server\noptions");
    m_buttonServerLog = AddLauncher(central, column, "buttonGroup10", "m_buttonServerLog", "&Server Log",
                                    "m_labelServerLog", "View and manage the\nserver log");
    setCentralWidget(central);
    menuBar()->setObjectName(QStringLiteral("m_MenuBar"));
    // The Tab key goes from users to log to options, although the options box stands above the log
    // box.
    setTabOrder(m_buttonUsers, m_buttonServerLog);
    setTabOrder(m_buttonServerLog, m_buttonServerOptions);
    // Has to come last, since it sets icons on the three buttons and connects them.
    InitWindow();
}

CDSAdminUtilityWin::~CDSAdminUtilityWin() = default;

void CDSAdminUtilityWin::InitWindow() {
    // The actions must exist before the menu bar is built from them. The window is passed as their
    // parent.
    m_actions = new CDSMainActions(this);
    m_actions->CreateActions(this);
    m_menus = std::make_unique<CDSGUIPopupMenu>(this);
    m_menus->BuildMenuBar(m_actions);
    m_buttonUsers->setIcon(DSIcon(CDSImage::kUsers));
    m_buttonServerOptions->setIcon(DSIcon(CDSImage::kOptions));
    m_buttonServerLog->setIcon(DSIcon(CDSImage::kLog));
    statusBar()->showMessage(QStringLiteral("Ready"));
    connect(m_buttonUsers, &QPushButton::clicked, this, [this] { slotactionUsers(); });
    connect(m_buttonServerLog, &QPushButton::clicked, this, [this] { slotactionServerLog(); });
    connect(m_buttonServerOptions, &QPushButton::clicked, this, [this] { slotactionServerOptions(); });
    // Asked once, while the window is built, so it reflects the rights of the logon made before.
    // Each function is switched off both as action and as button, or the other way in would stay
    // open.
    if (m_doc->GetComms().CanOnlyManageUsers()) {
        m_actions->m_users->setEnabled(true);
        m_buttonUsers->setEnabled(true);
        m_actions->m_serverLog->setEnabled(false);
        m_actions->m_serverOptions->setEnabled(false);
        m_buttonServerLog->setEnabled(false);
        m_buttonServerOptions->setEnabled(false);
    }
    // Settles the natural size first, because the width computed below starts from it.
    adjustSize();
    // Wide enough for the title in a window manager's title bar: the title
    // in bold beside the icon and three buttons, each about as wide as the
    // bar is high, so that no manager cuts it in the middle.
    QFont titleFont = QApplication::font("QMdiSubWindowTitleBar");
    titleFont.setBold(true);
    const QFontMetrics title(titleFont);
    // With a style metric of 24 and a font height of 20, a button counts as 30 wide. A title of
    // 300 then needs 300 + 4 * 30 + 24 = 444, which replaces a natural width of 400 but not one of
    // 500.
    const int button =
        std::max(style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this), title.height() + 10);
    resize(std::max(width(), title.horizontalAdvance(windowTitle()) + 4 * button + 24), height());
    // Centres the window on the free part of its screen. For a window of 444 by 200 on a free area
    // of 1920 by 1080 at the origin, the centres (959, 539) and (221, 99) give the position (738,
    // 440).
    if (const QScreen* screen = this->screen()) move(screen->availableGeometry().center() - rect().center());
}

void CDSAdminUtilityWin::slotactionExit() {
    // Goes through closeEvent, so leaving by the menu runs the password check as well.
    close();
}

void CDSAdminUtilityWin::slotactionUsers() {
    if (m_doc->IsLogonInvalid()) return;
    CDSUserViewDlg users(m_doc, this);
    // The state is asked a second time because it may have changed while the dialog was being
    // built; the dialog is then dropped without being shown.
    if (!m_doc->IsLogonInvalid()) users.Run();
}

void CDSAdminUtilityWin::slotactionServerLog() {
    if (m_doc->IsLogonInvalid()) return;
    // The constructor already fetches the log from the server, so a refused logon can come to
    // light here, before Run.
    CDSServerLogDlg log(m_doc, this);
    if (!m_doc->IsLogonInvalid()) log.Run();
}

void CDSAdminUtilityWin::slotactionServerOptions() {
    if (m_doc->IsLogonInvalid()) return;
    CDSServerOptionsDlg options(this, m_doc, 0);
    if (!m_doc->IsLogonInvalid()) options.Run();
}

void CDSAdminUtilityWin::slotactionXMLImport() {
    if (m_doc->IsLogonInvalid()) return;
    CDSXMLImportDlg import(m_doc, this);
    import.Run();
}

void CDSAdminUtilityWin::slotactionXMLExport() {
    if (m_doc->IsLogonInvalid()) return;
    CDSXMLExportDlg exportDialog(m_doc, this);
    exportDialog.Run();
}

// Values missing from the registry are replaced by defaults for display. Nothing is written unless
// the dialog returns 1, but then both values are stored, including a default the user left
// untouched.
void CDSAdminUtilityWin::slotactionHelpSettings() {
    CDSAdminRegistry registry;
    registry.Open();
    std::string browser, folder;
    if (!registry.GetValue("Browser", browser)) browser = CDSAdminDoc::GetDefaultBrowser();
    if (!registry.GetValue("HelpDirectory", folder)) folder = CDSAdminDoc::GetDefaultHelpDirectory();
    CDSHelpSettingsDlg settings(browser, folder, m_doc, this);
    if (settings.Run() != 1) return;
    registry.SetValue("Browser", settings.GetBrowserPath());
    registry.SetValue("HelpDirectory", settings.GetHelpDirectory());
}

void CDSAdminUtilityWin::slotactionContents() {
    m_doc->ShowHelpPage("DirectoryServer.html");
}

void CDSAdminUtilityWin::slotactionHelpAbout() {
    CDSAdminComms& comms = m_doc->GetComms();
    std::string about;
    // The server's own text is needed for the box, so asking for it doubles as a test of the
    // connection.
    if (comms.GetAboutText(about)) {
        const std::string indent(12, ' ');
        ShowBox("About",
                "Directory Server Admin Utility: \r\n" + indent + "1.0.3 (Linux)\r\n\r\nDirectory Server:" +
                    std::string(15, ' ') + "\r\n" + indent + about,
                kMbOk);
        return;
    }
    // A refused logon gets its fixed text; other failures show the last error of the comms object.
    const std::string text = m_doc->NoteLogonRefusal() ? CDSAdminDoc::GetInvalidLogonText() : comms.GetLastErrorText();
    ShowError("About", text);
}

void CDSAdminUtilityWin::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F1) {
        m_doc->ShowHelpPage("DirectoryServer.html");
        event->accept();
        return;
    }
    // Other keys must reach the base class, or its own key handling would be lost.
    QMainWindow::keyPressEvent(event);
}

void CDSAdminUtilityWin::closeEvent(QCloseEvent* event) {
    // Runs before the event is passed on, while the window can still be the parent of the
    // warnings. Its outcome is not looked at, so it cannot keep the window open.
    CheckDefaultPasswords();
    QMainWindow::closeEvent(event);
}

// Warns about an empty communication password and an empty Administrator password, each only while
// its warning flag is set in the server options. A result of 1 opens the dialog where the password
// can be set. Flags the user no longer wants are then cleared on the server.
void CDSAdminUtilityWin::CheckDefaultPasswords() {
    CDSAdminComms& comms = m_doc->GetComms();
    if (!comms.IsFullAdministrator()) return;
    std::unique_ptr<CDSDbOptions> options;
    // A failed fetch ends the check silently, since the user has merely asked to close the window;
    // only the later steps report errors.
    if (!comms.GetServerOptions(options, nullptr) || !options) return;
    bool askComm = true, askAdmin = true;
    if (options->m_commPasswordWarning != 0 && options->m_commPassword.IsEmpty()) {
        CNVChangeCursor arrow(Qt::ArrowCursor);
        CDSConfirmDefaultCommPasswdDlg warning(this);
        if (warning.Run() == 1) {
            CDSServerOptionsDlg settings(this, m_doc, 1);
            settings.Run();
        }
        // Read whichever way the warning was answered, so the choice not to be asked again counts
        // even when no password is set.
        askComm = warning.AskAgain();
    }
    // With the flag at 0 the user is not looked up, and the null pointer skips the block below. A
    // missing user is skipped in the same way.
    const CNVUser* admin = options->m_adminPasswordWarning != 0 ? m_doc->FindUser("Administrator") : nullptr;
    if (admin != nullptr && admin->Password.IsEmpty()) {
        CNVChangeCursor arrow(Qt::ArrowCursor);
        CDSConfirmDefaultAdminPasswdDlg warning(this);
        if (warning.Run() == 1) {
            CDSEditUserDlg edit(m_doc, "Administrator", CDSEditUserDlg::kEdit, this);
            edit.Run();
        }
        askAdmin = warning.AskAgain();
    }
    // With both warnings still wanted there is no flag to change, so nothing is saved.
    if (askComm && askAdmin) return;
    // The options dialog may have saved new settings meanwhile (the
    // communication password above all): the flags go into a fresh copy.
    if (!comms.GetServerOptions(options, nullptr) || !options) {
        ShowError("Error", comms.GetLastErrorText());
        return;
    }
    // Flags are only cleared here. If just the communication warning was declined, the
    // Administrator flag keeps the value fetched a moment ago.
    if (!askComm) options->m_commPasswordWarning = 0;
    if (!askAdmin) options->m_adminPasswordWarning = 0;
    if (!comms.SaveServerOptions(*options)) ShowError("Error", comms.GetLastErrorText());
}
