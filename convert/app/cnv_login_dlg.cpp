/*
 * Shows the login window and turns its buttons into an answer for the caller. The status given at
 * construction decides through CanLogin whether the login widgets work; if not, InitDialog
 * disables them and shows the reason instead of the instructions. A login attempt goes to the
 * application's check and either sets isLoggedIn and accepts, or shows a message and leaves the
 * window open. Going on without a login accepts as well, so the caller needs both Run's result and
 * isLoggedIn.
 */
#include "convert/app/cnv_login_dlg.h"

#include <algorithm>

#include <QBoxLayout>
#include <QFont>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "client/shell/framework/widget_services.h"
#include "client/shell/services/ansi_text.h"
#include "client/shell/services/client_services.h"
#include "convert/app/cnv_app.h"
#include "convert/app/cnv_widgets.h"

// The texts finish the sentence that InitDialog starts with "because ", which is why they begin in
// lower case and end with a period. A status without a case of its own gets the unknown error, so
// the result is never null.
const char* LoginImpossibleReason(int32_t status) {
    switch (status) {
        case kServerDbUsable:
        case kServerDbOutdated: return "";
        case kServerDbMissing: return "there is no server database located in this directory.";
        case kServerDbLocked:
            return "another application (most likely the Ambrix Server) has the database locked.  Please "
                   "shutdown "
                   "the Ambrix Server and re-run this application.";
        case kServerDbTableDefined: return "of an error initializing a database table.";
        case kServerDbTableOpened: return "of an error opening a database table.";
        case kServerDbInUse:
            return "another application (most likely the Ambrix Server) has the database open.  Please "
                   "shutdown "
                   "the Ambrix Server and re-run this application.";
        default: return "of an unknown error.";
    }
}

// The folder completes the sentence after "which ": an empty one gives "this program does not
// know.", a known one is put on a line of its own.
std::string DirectoryUnreadableText(const std::string& folder) {
    return "A server administrator's password is checked in the user directory database, which " +
           (folder.empty() ? std::string("this program does not know.") : "could not be read:\r\n" + folder) +
           "\r\nStart the program with the folder of the user directory database as its argument (with the "
           "directory server stopped), or log in as the local administrator with an empty username.";
}

// Keeps a reference to the application, which must outlive the dialog. Only Close is connected
// here; the two buttons that accept are connected in InitDialog.
CLoginDlg::CLoginDlg(CAXDbConversionApp& app, int32_t status, QWidget* parent)
    : QDialog(parent), m_app(app), m_status(status) {
    setObjectName(QStringLiteral("Login"));
    setWindowTitle(QStringLiteral("Conversion Utility Login"));
    setModal(true);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    m_textLoginGreeting =
        CnvNamed(new QLabel(QStringLiteral("Welcome to the Ambrix Pro Database Conversion Utility"), this),
                 "m_textLoginGreeting");
    m_textLoginGreeting->setAlignment(Qt::AlignCenter);
    m_textLoginGreeting->setWordWrap(true);
    QFont bold(QStringLiteral("Arial"));
    bold.setBold(true);
    m_textLoginGreeting->setFont(bold);
    m_textLoginInstructions = CnvNamed(
        new QLabel(QStringLiteral(
                       "Please enter your Admin Utility username and password.  This will allow you to see "
                       "a list of databases used by the Ambrix Pro Server and see which databases still "
                       "need to be converted.  A server administrator (such as Administrator) logs in with "
                       "the password of the user directory; with an empty username the local administrator "
                       "logs in with the local admin password."),
                   this),
        "m_textLoginInstructions");
    m_textLoginInstructions->setWordWrap(true);
    m_textLoginUsername = CnvNamed(new QLabel(QStringLiteral("Username:"), this), "m_textLoginUsername");
    m_textLoginPassword = CnvNamed(new QLabel(QStringLiteral("Password:"), this), "m_textLoginPassword");
    m_textLoginUsername->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_textLoginPassword->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_lineLoginUsername = CnvNamed(new QLineEdit(this), "m_lineLoginUsername");
    m_lineLoginPassword = CnvNamed(new QLineEdit(this), "m_lineLoginPassword");
    m_lineLoginPassword->setEchoMode(QLineEdit::Password);
    m_pushLoginOk = CnvNamed(new QPushButton(QStringLiteral("Login"), this), "m_pushLoginOk");
    // As the default button it also answers Return pressed in either text field.
    m_pushLoginOk->setDefault(true);
    m_pushNoLoginOk = CnvNamed(new QPushButton(QStringLiteral("Run without login"), this), "m_pushNoLoginOk");
    m_pushCancel = CnvNamed(new QPushButton(QStringLiteral("Close"), this), "m_pushCancel");
    connect(m_pushCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* fields = new QGridLayout;
    fields->addWidget(m_textLoginUsername, 0, 0);
    fields->addWidget(m_lineLoginUsername, 0, 1);
    fields->addWidget(m_textLoginPassword, 1, 0);
    fields->addWidget(m_lineLoginPassword, 1, 1);
    auto* buttons = new QVBoxLayout;
    for (QPushButton* button : {m_pushLoginOk, m_pushNoLoginOk, m_pushCancel}) {
        button->setMinimumWidth(150);
        buttons->addWidget(button, 0, Qt::AlignHCenter);
    }
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_textLoginGreeting);
    layout->addWidget(m_textLoginInstructions);
    layout->addLayout(fields);
    layout->addLayout(buttons);
    // Each call places its second widget right after its first, so the calls must follow the order
    // of the chain.
    setTabOrder(m_lineLoginUsername, m_lineLoginPassword);
    setTabOrder(m_lineLoginPassword, m_pushLoginOk);
    setTabOrder(m_pushLoginOk, m_pushNoLoginOk);
    setTabOrder(m_pushNoLoginOk, m_pushCancel);
}

// These are the two statuses for which LoginImpossibleReason returns an empty text. Keep both
// functions in step, or the window would disable the login and give no reason for it.
bool CLoginDlg::CanLogin() const {
    return m_status == kServerDbUsable || m_status == kServerDbOutdated;
}

void CLoginDlg::InitDialog() {
    connect(m_pushLoginOk, &QPushButton::clicked, this, [this] { slotLoginOK(); });
    connect(m_pushNoLoginOk, &QPushButton::clicked, this, [this] { slotNoLoginOK(); });
    if (!CanLogin()) {
        // The list type is spelled out because labels, line edits and buttons have different
        // pointer types, from which no common element type could be deduced.
        for (QWidget* widget :
             std::initializer_list<QWidget*>{m_textLoginUsername, m_textLoginPassword, m_lineLoginUsername,
                                             m_lineLoginPassword, m_pushLoginOk})
            widget->setEnabled(false);
        m_textLoginInstructions->setText(QStringLiteral("Unable to login to the server database because ") +
                                         QString::fromLatin1(LoginImpossibleReason(m_status)));
    }
    // Measured after the instructions may have been replaced, so that the fixed size fits the text
    // really shown. A hint of 300 by 200 gives 300 by 259.
    const QSize size = layout()->sizeHint().expandedTo(QSize(270, 259));
    setFixedSize(size);
}

// Call it once per object, since InitDialog connects the two accepting buttons each time.
int CLoginDlg::Run() {
    InitDialog();
    return ax::client::ExecDialog(this) == QDialog::Accepted ? 1 : 0;
}

void CLoginDlg::slotLoginOK() {
    // The slot is public, so the disabled button alone would not keep a call out.
    if (!CanLogin()) return;
    // The handler below keeps exceptions inside the slot, because Qt does not support them passing
    // through its event loop.
    try {
        const std::string user = ax::client::ToAnsi(m_lineLoginUsername->text());
        const std::string password = ax::client::ToAnsi(m_lineLoginPassword->text());
        std::string directory;
        // directory is handed to the check for its folder and is used only in the message about an
        // unreadable directory database. Only kValid closes the window; the other results leave it
        // open with the typed text, so the user can correct it or go on without a login.
        switch (m_app.CheckAdministratorLogin(user, password, &directory)) {
            case LoginCheck::kValid:
                m_app.isLoggedIn = true;
                accept();
                return;
            case LoginCheck::kDirectoryUnreadable:
                ax::client::ShowCaptionedMessage("Login Failure", DirectoryUnreadableText(directory),
                                                 ax::client::kMbOk);
                return;
            // Leaves the switch for the message below, which does not say which of the two entries
            // was wrong.
            case LoginCheck::kInvalid: break;
        }
        ax::client::ShowCaptionedMessage(
            "Login Failure",
            "Either the username or password you entered is not valid.  Please try "
            "again.",
            ax::client::kMbOk);
    } catch (...) {
        ax::client::ShowCaptionedMessage("Login Failure", "Unexpected error occurred while attempting login.",
                                         ax::client::kMbOk);
    }
}

void CLoginDlg::slotNoLoginOK() {
    // Set explicitly, so that an earlier value of the flag cannot pass for a login after this
    // choice.
    m_app.isLoggedIn = false;
    accept();
}
