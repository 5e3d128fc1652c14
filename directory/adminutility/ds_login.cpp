/*
 * Takes the program from start to exit: images, login, user list, main window, clean-up.
 * AdminApplicationMain owns the outer order and runs a CDSAdminWindowApp, whose document is shared
 * by the login dialog and the main window. The login writes the chosen server and credentials into
 * the document's comms object, and the connection opened there is the one used afterwards. Each
 * stage starts only after the one before it has succeeded, apart from the image loading, whose
 * failure is merely reported.
 */
#include "directory/adminutility/ds_login.h"

#include <algorithm>

#include <QApplication>
#include <QBoxLayout>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "client/shell/framework/widget_services.h"
#include "client/shell/services/ansi_text.h"
#include "directory/adminutility/ds_admin_doc.h"
#include "directory/adminutility/ds_images.h"
#include "directory/adminutility/ds_main_window.h"
#include "directory/adminutility/ds_password_dlgs.h"
#include "directory/adminutility/ds_server_dlgs.h"

using namespace ax::client;

CDSLoginDlg::CDSLoginDlg(CDSAdminDoc* doc, QWidget* parent)
    : CDSDialog(doc, parent, "Norvane Directory Server Login") {
    SetHelpPage("Starting.html");
    auto* welcome = Named(new QLabel(QStringLiteral("<b>Welcome to the Norvane Directory Server Admin Utility</b>"), this),
                          "m_labelWelcome");
    m_comboServer = Named(new QComboBox(this), "m_comboServer");
    m_comboServer->setEditable(false);
    m_buttonSetup = Named(new QPushButton(QStringLiteral("S&etup..."), this), "m_buttonSetup");
    m_lineeditUsername = Named(new QLineEdit(this), "m_lineeditUsername");
    m_lineeditPassword = Named(new QLineEdit(this), "m_lineeditPassword");
    m_lineeditPassword->setEchoMode(QLineEdit::Password);
    m_buttonConnect = Named(new QPushButton(QStringLiteral("&Connect"), this), "m_buttonConnect");
    // The default button also answers Enter in the line edits.
    m_buttonConnect->setDefault(true);
    m_buttonCancel = Named(new QPushButton(QStringLiteral("C&ancel"), this), "m_buttonCancel");
    connect(m_buttonCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* grid = new QGridLayout;
    struct Row {
        const char* name;
        const char* text;
        QWidget* field;
    } rows[] = {{"m_labelServer", "&Server:", m_comboServer},
                {"m_labelUsername", "&Username:", m_lineeditUsername},
                {"m_labelPassword", "&Password:", m_lineeditPassword}};
    int line = 0;
    for (const Row& row : rows) {
        auto* label = Named(new QLabel(QString::fromLatin1(row.text), this), row.name);
        // The buddy makes the label's Alt shortcut move the focus to its field.
        label->setBuddy(row.field);
        grid->addWidget(label, line, 0);
        grid->addWidget(row.field, line, 1);
        ++line;
    }
    grid->addWidget(m_buttonSetup, 0, 2);
    auto* buttons = ButtonRow({m_buttonConnect, m_buttonCancel});
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(welcome);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    setTabOrder(m_comboServer, m_lineeditUsername);
    setTabOrder(m_lineeditUsername, m_lineeditPassword);
    setTabOrder(m_lineeditPassword, m_buttonSetup);
    setTabOrder(m_buttonSetup, m_buttonConnect);
    setTabOrder(m_buttonConnect, m_buttonCancel);
}

// Must run once per dialog, since each call would connect the buttons again and one click would
// then start its slot twice.
void CDSLoginDlg::InitDialog() {
    resize(std::max(420, sizeHint().width()), sizeHint().height());
    FillServerCombo();
    connect(m_buttonSetup, &QPushButton::clicked, this, [this] { slotSetupServer(); });
    connect(m_buttonConnect, &QPushButton::clicked, this, [this] { slotConnect(); });
}

int CDSLoginDlg::Exec() {
    InitDialog();
    // Without a saved connection there is nothing to log on to, so the setup comes first and the
    // list is read again after it. The setup dialog has no parent because the login is not on
    // screen yet.
    if (m_comboServer->count() == 0) {
        CDSSetupServerDlg setup(m_doc, nullptr);
        setup.setWindowIcon(DSIcon(CDSImage::kWindow));
        if (setup.Run() != 1) return 0;
        FillServerCombo();
    }
    return ExecDialog(this) == QDialog::Accepted ? 1 : 0;
}

// Rebuilds the list from the saved connections, so it has to be called after each change to them.
// The first entry becomes the current one.
void CDSLoginDlg::FillServerCombo() {
    m_comboServer->clear();
    const CDSSavedConnectionList& saved = m_doc->GetSavedConnections();
    for (int32_t i = 1; i <= saved.GetCount(); ++i) m_comboServer->addItem(QText(saved.GetAt(i)->m_name));
    if (m_comboServer->count() > 0) m_comboServer->setCurrentIndex(0);
}

// Any result but 1 from the setup also ends the login as rejected.
void CDSLoginDlg::slotSetupServer() {
    CDSSetupServerDlg setup(m_doc, this);
    if (setup.Run() == 1)
        FillServerCombo();
    else
        reject();
}

void CDSLoginDlg::slotConnect() {
    const std::string user = TextOf(m_lineeditUsername);
    if (user.empty()) {
        ShowError("Login error", "Blank username is not allowed!");
        return;
    }
    // The combo box holds just names, so the connection is looked up again by the name shown. When
    // none is found, the address and port already in the comms object stay as they are.
    const CDSSavedConnection* server =
        m_doc->GetSavedConnections().FindByName(ToAnsi(m_comboServer->currentText()));
    CDSAdminComms& comms = m_doc->GetComms();
    comms.m_userName = user;
    comms.m_password = TextOf(m_lineeditPassword);
    if (server != nullptr) {
        comms.m_address = server->m_address;
        comms.m_port = server->m_port;
    }
    // The logon is tried only once the connection stands; the fields above must be set before
    // this.
    if (comms.CreateConnection() && comms.LogonOnly()) {
        accept();
        return;
    }
    // The error text is read before Disconnect is called on the same object.
    ShowError("Login error", comms.GetLastErrorText());
    // This status offers a password change while the connection is still open. A successful change
    // counts as the login; otherwise the connection is dropped and the dialog closes.
    if (comms.GetStatus() == 148) {
        CDSChangePasswordDlg change(user, m_doc, this);
        if (change.Run() == 1) {
            accept();
            return;
        }
        comms.Disconnect();
        reject();
        return;
    }
    // After other failures the dialog stays open for another attempt, which starts with a new
    // connection.
    comms.Disconnect();
}

// ---------------------------------------------------------------- the application

CDSAdminWindowApp::CDSAdminWindowApp() : m_doc(std::make_unique<CDSAdminDoc>()) {}

// Defined where the document's header is included, since unique_ptr needs the complete type to
// delete it.
CDSAdminWindowApp::~CDSAdminWindowApp() = default;

int CDSAdminWindowApp::Run() {
    CDSLoginDlg login(m_doc.get(), nullptr);
    login.setWindowIcon(DSIcon(CDSImage::kWindow));
    if (login.Exec() != 1) return 0;
    if (!m_doc->RefreshUserList()) {
        ShowError("Directory server", m_doc->GetComms().GetLastErrorText());
        return 1;
    }
    CDSAdminUtilityWin window(m_doc.get());
    window.setWindowIcon(DSIcon(CDSImage::kWindow));
    window.show();
    // Blocks until the application quits. The window is a local declared after the login and uses
    // the document by plain pointer, so it is gone before the document is.
    QApplication::exec();
    return 0;
}

int AdminApplicationMain() {
    // A failure here is reported but does not stop the program.
    if (!LoadEmbeddedImages())
        ShowError("Error",
                  "There was an error loading the resources.  It is possible that your executable has become "
                  "corrupt.");
    // Declared outside the block so that the value outlives the application object.
    int exitCode = 0;
    {
        CDSAdminWindowApp app;
        // The program ends when its last window has closed.
        const auto quitting = QObject::connect(qApp, &QGuiApplication::lastWindowClosed, qApp, &QCoreApplication::quit);
        exitCode = app.Run();
        QObject::disconnect(quitting);
    }
    // Comes after the block, when the application object and its document have been destroyed.
    FreeEmbeddedImages();
    return exitCode;
}
