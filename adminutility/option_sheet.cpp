/*
 * Lets an administrator edit the server's options on a tabbed sheet. COptionDlg fetches the
 * options in its constructor, owns them, and gives its pages references to its own members. A page
 * fills its controls in Load, can refuse bad input in CanLeave and writes back in Store. Changing
 * the tab asks the page being left; OK asks all pages before the first one stores, then sends a
 * copy of the options in a single request. The mail and directory pages also send requests of
 * their own while the sheet is open, to look for MAPI, test a connection or find directory
 * servers.
 */
#include "adminutility/option_sheet.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>

#include "adminutility/admin_widgets.h"
#include "adminutility/core/admin_connection.h"
#include "adminutility/core/admin_rules.h"
#include "client/shell/controls/ax_edit.h"
#include "client/shell/controls/custom_list.h"
#include "client/shell/framework/commands.h"
#include "client/shell/services/ansi_text.h"
#include "client/shell/services/client_services.h"
#include "foundation/values/ax_dropdown.h"
#include "messages/admin/admin_messages.h"
#include "messages/admin/network_setting_rules.h"
#include "messages/admin/server_options_record.h"

using namespace ax::client;
using namespace ax::admin;

namespace {

// The position in this array is the value kept in the options, and LevelCombo offers the first
// entries of it, so the order must stay as it is. Index 0 switches the output off.
const char* const kLevels[] = {"No Logging", "Severe Error",     "Error",
                               "Warning",    "Unusual Activity", "Information"};
// The positions must stay in step with RefreshCodeIndex and RefreshCodeOf, which translate between
// them and the code kept in the options.
const char* const kRefreshTexts[] = {"1 minute", "5 minutes", "10 minutes", "30 minutes", "1 hour"};

// The way back from a field to an option string, in ANSI form; the Load methods go the other way
// with Text.
void Take(CAXString& target, const QLineEdit* edit) {
    target.Assign(ToAnsi(edit->text()).c_str());
}

QLineEdit* Edit(QWidget* parent, int id, int maxLength, bool secret = false) {
    auto* edit = Named(new QLineEdit(parent), id);
    // A length of 0 or less leaves Qt's own limit in force.
    if (maxLength > 0) edit->setMaxLength(maxLength);
    if (secret) edit->setEchoMode(QLineEdit::Password);
    return edit;
}

QCheckBox* Check(QWidget* parent, int id, const char* text) {
    return Named(new QCheckBox(QString::fromLatin1(text), parent), id);
}

QLabel* Label(QWidget* parent, int id, const char* text) {
    return Named(new QLabel(QString::fromLatin1(text), parent), id);
}

// entries must not exceed the six texts of kLevels, as the loop indexes the array without a check.
QComboBox* LevelCombo(QWidget* parent, int id, int entries) {
    auto* combo = Named(new QComboBox(parent), id);
    for (int i = 0; i < entries; ++i) combo->addItem(QString::fromLatin1(kLevels[i]));
    return combo;
}

// Takes labels as well as fields, so that a caption is greyed together with the control it names.
void SetEnabled(const std::vector<QWidget*>& widgets, bool on) {
    for (QWidget* w : widgets) w->setEnabled(on);
}

// A field's check on leaving the page: a problem is said (naming the field)
// and the field gets the focus with its text selected, as typed.
bool SayAndFocus(QLineEdit* edit, const std::string& problem) {
    // An empty problem means that the field is in order. The result can thus be chained with &&,
    // and the first problem found ends the chain.
    if (problem.empty()) return true;
    ShowWarning(problem);
    edit->setFocus();
    edit->selectAll();
    return false;
}

// A number field of the sheet: the client's number box. What is typed stays
// as typed and is read whole under the rule; a text that is no number of the
// field is said by the field while it is typed, and refused naming the field
// when the page is left (CheckTypedText). field: the name in those texts
// (empty: the text of the label whose buddy the field is).
CAXEdit* NumberEdit(QWidget* parent, int id, const NumberRule& rule, const char* field = "") {
    auto* edit = Named(new CAXEdit(parent), id);
    edit->SetNumberRule(rule);
    edit->SetFieldName(field);
    return edit;
}

// The number a field reads into target; a text that does not read leaves
// target as it was (the page's check refuses such a text before any store).
template <typename T>
void TakeNumber(T& target, const CAXEdit* edit) {
    const NumberReading typed = edit->ReadNumber();
    // An empty field also leaves target alone. The cast does not test the range, so the rule given
    // to the field has to fit T: ports up to 65535 go into a uint16_t.
    if (typed.Readable() && !typed.empty) target = static_cast<T>(typed.whole);
}

// What is typed stays as typed; the page's check on leaving says what is
// wrong. Only a whole number of minutes below (or above) the range follows
// its limit when the field is left; any other text stays.
void FollowLimit(CAXEdit* edit, int64_t (*rule)(int64_t)) {
    // Read as a whole number without limits, not under the field's own rule of 5 to 1440. A number
    // outside that range must still be readable here, or it could not be handed to the rule.
    const NumberReading typed = ReadNumberText(ToAnsi(edit->text()), NumberRule::Whole());
    if (!typed.Readable() || typed.empty) return;
    const int64_t limited = rule(typed.whole);
    // The text is replaced only when the number changes, since setText also moves the cursor and
    // clears the undo history.
    if (limited != typed.whole) edit->setText(QString::number(limited));
}

// A number field that is no longer typed into: checked unless disabled
// (nobody could mend it there).
bool CheckIfEnabled(CAXEdit* edit) {
    return !edit->isEnabled() || edit->CheckTypedText();
}

}  // namespace

COptionPage::COptionPage(int templateId, const QString& title, const std::string& helpTopic, QWidget* parent)
    : QWidget(parent), helpTopic_(helpTopic) {
    setObjectName(ControlName(templateId));
    // The sheet reads this window title back as the text of the page's tab.
    setWindowTitle(title);
}

// ---------------------------------------------------------------- Log page

COptionLog::COptionLog(CServerDbOptions& options, int16_t osKind, QWidget* parent)
    : COptionPage(146, QStringLiteral("Log"), "log_options.html", parent), options_(options),
      osKind_(osKind) {
    auto* grid = new QGridLayout(this);
    database_ = LevelCombo(this, 1087, 6);
    system_ = LevelCombo(this, 1088, 6);
    // Five entries, so the mail level ends at "Unusual Activity"; "Information" is offered for the
    // two logs but not for mail.
    mail_ = LevelCombo(this, 1089, 5);
    mailKind_ = Named(new QComboBox(this), 1158);
    mailKind_->addItems({QStringLiteral("MAPI"), QStringLiteral("Internet")});
    sendTo_ = Edit(this, 1090, 255);
    returnTo_ = Edit(this, 1091, 255);
    startupLog_ = Check(this, 1085, "Write all messages to the startup.log file");
    serviceWarning_ = Check(this, 1086, "Warn when the server is not started as an NT service");
    systemLabel_ = Label(this, 1081, "Write to NT event log:");
    systemNote_ = Label(this, 1093, "and more severe");
    QLabel* sendToLabel = Label(this, 1083, "Send e-mail to:");
    QLabel* kindLabel = Label(this, 1157, "Address type:");
    QLabel* returnLabel = Label(this, 1084, "Return address:");
    // row is advanced by the last widget placed in a row, so the widgets before it share the same
    // number. After the last row it names an empty one, which takes up the spare height.
    int row = 0;
    grid->addWidget(new QLabel(QStringLiteral("Write to server database log:"), this), row, 0);
    grid->addWidget(database_, row, 1);
    grid->addWidget(new QLabel(QStringLiteral("and more severe"), this), row++, 2);
    grid->addWidget(systemLabel_, row, 0);
    grid->addWidget(system_, row, 1);
    grid->addWidget(systemNote_, row++, 2);
    grid->addWidget(serviceWarning_, row++, 0, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("Send e-mail for:"), this), row, 0);
    grid->addWidget(mail_, row, 1);
    grid->addWidget(new QLabel(QStringLiteral("and more severe"), this), row++, 2);
    grid->addWidget(sendToLabel, row, 0);
    grid->addWidget(sendTo_, row++, 1, 1, 2);
    grid->addWidget(kindLabel, row, 0);
    grid->addWidget(mailKind_, row++, 1);
    grid->addWidget(returnLabel, row, 0);
    grid->addWidget(returnTo_, row++, 1, 1, 2);
    grid->addWidget(startupLog_, row++, 0, 1, 3);
    grid->setRowStretch(row, 1);
    // These follow the mail level together, captions included. The level combo itself stays out,
    // or it could not be used to switch mail on again.
    mailFields_ = {sendToLabel, kindLabel, returnLabel, sendTo_, mailKind_, returnTo_};
    // activated is emitted for a choice by the user and not for setCurrentIndex, so Load does not
    // run this handler.
    connect(mail_, &QComboBox::activated, this, [this] {
        // Choosing a level other than "No Logging" fills both addresses from the options again,
        // which hold what was last loaded or stored and not what has been typed since.
        if (mail_->currentIndex() != 0) {
            sendTo_->setText(Text(options_.m_logMailAddress));
            returnTo_->setText(Text(options_.m_logReturnAddress));
        }
        FollowMailLevel();
    });
}

void COptionLog::FollowMailLevel() {
    // Index 0 is "No Logging": without mail there is no use for addresses.
    SetEnabled(mailFields_, mail_->currentIndex() != 0);
}

void COptionLog::Load() {
    // The stored values come from the server and are fitted to the number of entries of their
    // combo. The mail combo, for one, ends at index 4, while the levels of the two logs go up to
    // 5.
    database_->setCurrentIndex(ClampedIndex(options_.m_serverDbLogLevel, database_->count()));
    system_->setCurrentIndex(ClampedIndex(options_.m_eventLogLevel, system_->count()));
    mail_->setCurrentIndex(ClampedIndex(options_.m_mailLogLevel, mail_->count()));
    mailKind_->setCurrentIndex(ClampedIndex(options_.m_logMailAddressType, mailKind_->count()));
    sendTo_->setText(Text(options_.m_logMailAddress));
    returnTo_->setText(Text(options_.m_logReturnAddress));
    startupLog_->setChecked(options_.m_writeAllToStartupLog);
    // For this kind of server the box is shown unticked and then disabled below, so Store writes
    // false for it.
    serviceWarning_->setChecked(options_.m_warnNotService && osKind_ != kAXServerOsWindows);
    if (osKind_ == kAXServerOsWindows)
        SetEnabled({systemLabel_, system_, systemNote_, serviceWarning_}, false);
    // The system log level remains usable here under another caption. The hidden check box keeps
    // its state and is still read by Store.
    if (osKind_ == kAXServerOsUnix) {
        systemLabel_->setText(QStringLiteral("Write to UNIX system log:"));
        serviceWarning_->hide();
    }
    FollowMailLevel();
}

void COptionLog::Store() {
    // currentIndex is -1 when a combo has no current entry; cast to uint16_t that would become
    // 65535, so 0 is the lowest value stored.
    options_.m_serverDbLogLevel = static_cast<uint16_t>(std::max(0, database_->currentIndex()));
    options_.m_eventLogLevel = static_cast<uint16_t>(std::max(0, system_->currentIndex()));
    options_.m_mailLogLevel = static_cast<uint16_t>(std::max(0, mail_->currentIndex()));
    options_.m_logMailAddressType = static_cast<uint16_t>(std::max(0, mailKind_->currentIndex()));
    Take(options_.m_logMailAddress, sendTo_);
    Take(options_.m_logReturnAddress, returnTo_);
    options_.m_writeAllToStartupLog = startupLog_->isChecked();
    options_.m_warnNotService = serviceWarning_->isChecked();
}

// ---------------------------------------------------------------- Send Mail page

COptionMail::COptionMail(CAdminConnection& connection, CServerDbOptions& options,
                         std::unique_ptr<CAXDropdownData>& profiles, int16_t& mapiState, int16_t osKind,
                         QWidget* parent)
    : COptionPage(148, QStringLiteral("Send Mail"), "send_mail_options.html", parent),
      connection_(connection), options_(options), profiles_(profiles), mapiState_(mapiState),
      osKind_(osKind) {
    // profiles_ and mapiState_ refer to members of the sheet. What OnMapiClicked fetches later is
    // therefore kept there, and the sheet has to outlive this page.
    auto* layout = new QVBoxLayout(this);
    auto* mapiGroup = new QGroupBox(QStringLiteral("MAPI"), this);
    auto* mapiGrid = new QGridLayout(mapiGroup);
    mapi_ = Check(mapiGroup, 1107, "Send mail using MAPI");
    mapiPause_ = Check(mapiGroup, 1114, "Pause sending MAPI mail");
    profile_ = Named(new QComboBox(mapiGroup), 1116);
    profile_->setEditable(false);
    mapiPassword_ = Edit(mapiGroup, 1110, 255, true);
    QLabel* profileLabel = Label(mapiGroup, 1108, "Profile:");
    QLabel* passwordLabel = Label(mapiGroup, 1109, "Password:");
    mapiReason_ = Label(mapiGroup, 1172, "");
    mapiReason_->setWordWrap(true);
    mapiGrid->addWidget(mapi_, 0, 0, 1, 2);
    mapiGrid->addWidget(mapiPause_, 1, 0, 1, 2);
    mapiGrid->addWidget(profileLabel, 2, 0);
    mapiGrid->addWidget(profile_, 2, 1);
    mapiGrid->addWidget(passwordLabel, 3, 0);
    mapiGrid->addWidget(mapiPassword_, 3, 1);
    mapiGrid->addWidget(mapiReason_, 4, 0, 1, 2);
    layout->addWidget(mapiGroup);
    // mapi_ and mapiReason_ are left out on purpose: the box has its own conditions, and the
    // reason must stay readable while the rest is greyed.
    mapiFields_ = {mapiPause_, profile_, mapiPassword_, profileLabel, passwordLabel};

    auto* smtpGroup = new QGroupBox(QStringLiteral("SMTP"), this);
    auto* smtpGrid = new QGridLayout(smtpGroup);
    smtp_ = Check(smtpGroup, 1111, "Send mail using SMTP");
    smtpPause_ = Check(smtpGroup, 1115, "Pause sending SMTP mail");
    oneMessage_ = Check(smtpGroup, 1176, "Send one message per SMTP connection");
    host_ = Edit(smtpGroup, 1113, 255);
    smtpUser_ = Edit(smtpGroup, 1119, 255);
    smtpPassword_ = Edit(smtpGroup, 1117, 90, true);
    QLabel* hostLabel = Label(smtpGroup, 1112, "SMTP host:");
    QLabel* userLabel = Label(smtpGroup, 1118, "Username:");
    QLabel* smtpPasswordLabel = Label(smtpGroup, 1120, "Password:");
    smtpNote_ = Named(new QTextEdit(smtpGroup), 1177);
    smtpNote_->setReadOnly(true);
    smtpNote_->setFrameShape(QFrame::NoFrame);
    // Room for the whole note in bold, wrapped to up to four lines: no scroll bar.
    smtpNote_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QFont boldNote = smtpNote_->font();
    boldNote.setBold(true);
    // Four lines of the bold font plus the document's margin above and below: with a line spacing
    // of 15 and a margin of 4 this gives 15 * 4 + 2 * 4 = 68 pixels.
    smtpNote_->setFixedHeight(QFontMetrics(boldNote).lineSpacing() * 4 +
                              2 * static_cast<int>(smtpNote_->document()->documentMargin()));
    // Hidden, the note keeps its room: ticking SMTP never moves the buttons
    // below it from under the pointer.
    QSizePolicy keepRoom = smtpNote_->sizePolicy();
    keepRoom.setRetainSizeWhenHidden(true);
    smtpNote_->setSizePolicy(keepRoom);
    smtpGrid->addWidget(smtp_, 0, 0, 1, 2);
    smtpGrid->addWidget(smtpPause_, 1, 0, 1, 2);
    smtpGrid->addWidget(oneMessage_, 2, 0, 1, 2);
    smtpGrid->addWidget(hostLabel, 3, 0);
    smtpGrid->addWidget(host_, 3, 1);
    smtpGrid->addWidget(userLabel, 4, 0);
    smtpGrid->addWidget(smtpUser_, 4, 1);
    smtpGrid->addWidget(smtpPasswordLabel, 5, 0);
    smtpGrid->addWidget(smtpPassword_, 5, 1);
    smtpGrid->addWidget(smtpNote_, 6, 0, 1, 2);
    layout->addWidget(smtpGroup);
    layout->addStretch(1);
    smtpFields_ = {smtpPause_,    oneMessage_, host_,     smtpUser_,
                   smtpPassword_, hostLabel,   userLabel, smtpPasswordLabel};
    // clicked is not emitted by setChecked. Load can tick the boxes without a request to the
    // server, but has to bring the dependent fields into line itself.
    connect(mapi_, &QCheckBox::clicked, this, [this] { OnMapiClicked(); });
    connect(smtp_, &QCheckBox::clicked, this, [this] { OnSmtpClicked(); });
}

bool COptionMail::MapiAvailable() const {
    return mapiAvailable_;
}

void COptionMail::EnableMapi(bool on) {
    // Affects the dependent fields only; the check box that controls them is handled by the
    // callers.
    SetEnabled(mapiFields_, on);
}

void COptionMail::EnableSmtp(bool on) {
    SetEnabled(smtpFields_, on);
}

void COptionMail::ShowMapiReason() {
    // A UNIX server has no MAPI, whatever its state says.
    mapiReason_->setText(QString::fromLatin1(MapiStateText(osKind_ == kAXServerOsUnix ? 5 : mapiState_)));
}

void COptionMail::FillProfiles() {
    profile_->clear();
    QStringList names;
    // Without profiles the loop does not run and the combo stays empty. The list counts from 1,
    // and an entry that GetAt cannot deliver is left out.
    for (int32_t i = 1; profiles_ && i <= profiles_->GetCount(); ++i) {
        int32_t id = 0;
        CAXString name;
        if (profiles_->GetAt(i, &id, &name)) names << Text(name);
    }
    // Sorting gives up the order of the profile list, which does no harm because the choice is
    // found and stored by name, not by position or id.
    names.sort(Qt::CaseInsensitive);
    profile_->addItems(names);
    // Names are matched without regard to case. If the wanted profile is not in the list, the
    // combo stays on its first entry, the one Qt makes current when an empty combo is filled.
    const QString wanted = Text(options_.m_mapiProfile);
    for (int i = 0; i < profile_->count(); ++i)
        if (profile_->itemText(i).compare(wanted, Qt::CaseInsensitive) == 0) profile_->setCurrentIndex(i);
}

void COptionMail::Load() {
    // Profiles that came with the options are the sign that the server can use MAPI. On a UNIX
    // server it is ruled out whatever has arrived.
    mapiAvailable_ = profiles_ != nullptr && osKind_ != kAXServerOsUnix;
    mapi_->setChecked(options_.m_mapiEnabled);
    mapiPause_->setChecked(options_.m_mapiPaused);
    smtp_->setChecked(options_.m_smtpEnabled);
    smtpPause_->setChecked(options_.m_smtpPaused);
    oneMessage_->setChecked(options_.m_oneMailPerConnection);
    if (!mapiAvailable_) {
        // State 1 leaves the box usable although MAPI is not available yet: ticking it makes
        // OnMapiClicked ask the server again. In the other states the box is greyed and the reason
        // says why.
        mapi_->setEnabled(mapiState_ == 1 && osKind_ != kAXServerOsUnix);
        ShowMapiReason();
    }
    FillProfiles();
    mapiPassword_->setText(Text(options_.m_mapiPassword));
    host_->setText(Text(options_.m_smtpHost));
    smtpUser_->setText(Text(options_.m_smtpUserName));
    smtpPassword_->setText(Text(options_.m_smtpPassword));
    // Both conditions are needed: the options may have MAPI switched on while the server cannot
    // offer it at present.
    EnableMapi(mapi_->isChecked() && mapiAvailable_);
    // Stands in for a click, as ticking the box from code emits none; it enables the SMTP fields
    // and shows or hides the note.
    OnSmtpClicked();
}

void COptionMail::OnMapiClicked() {
    // Switching MAPI off needs no server; the fields are greyed but keep their contents.
    if (!mapi_->isChecked()) {
        EnableMapi(false);
        return;
    }
    if (mapiAvailable_) {
        EnableMapi(true);
        return;
    }
    // MAPI was ticked while not yet available, so the server is asked now. A failed exchange and
    // an answer of another type both end up as a null answer.
    CAXRequestServerMAPIOptions ask;
    std::unique_ptr<CAXRequestResponse> response;
    auto* answer = connection_.Exchange(ask, response)
                       ? dynamic_cast<CAXRequestServerMAPIOptionsResp*>(response.get())
                       : nullptr;
    if (answer != nullptr) {
        // Kept even when the state is not 0, because ShowMapiReason below takes its text from
        // mapiState_.
        profiles_ = std::move(answer->m_profiles);
        mapiState_ = answer->m_state;
        // The server's default profile is taken only if none is set. This has to come before
        // FillProfiles, which selects the profile named in the options.
        if (options_.m_mapiProfile.IsEmpty()) options_.m_mapiProfile = answer->m_defaultProfile;
    }
    if (answer != nullptr && answer->m_state == 0 && osKind_ != kAXServerOsUnix) {
        // Remembered for the life of the page, so that unticking and ticking the box again sends
        // no second request.
        mapiAvailable_ = true;
        mapiPause_->setChecked(options_.m_mapiPaused);
        FillProfiles();
        mapiPassword_->setText(Text(options_.m_mapiPassword));
        EnableMapi(true);
        return;
    }
    // The attempt failed: the tick is taken back and the box greyed, so it cannot be repeated on
    // this sheet, and the reason is shown instead.
    mapi_->setChecked(false);
    mapi_->setEnabled(false);
    EnableMapi(false);
    ShowMapiReason();
}

void COptionMail::OnSmtpClicked() {
    const bool on = smtp_->isChecked();
    EnableSmtp(on);
    smtpNote_->setVisible(on);
    smtpNote_->setEnabled(on);
    if (!on) return;
    // The colour is chosen from the window background each time the note is shown: black where
    // SmtpNoteInBlack asks for it, dark red otherwise.
    const QColor background = palette().color(QPalette::Window);
    const QString colour = SmtpNoteInBlack(background.red(), background.green(), background.blue())
                               ? QStringLiteral("#000000")
                               : QStringLiteral("#800000");
    smtpNote_->setHtml(
        QStringLiteral("<b style=\"color:%1\">%2</b>")
            .arg(colour, QStringLiteral("Authenticated login with the SMTP host will be attempted if a "
                                        "username is specified.  Leave the username field blank "
                                        "if no authentication is required.")));
}

void COptionMail::Store() {
    // The greyed fields are stored as well, so an SMTP host and user name survive while SMTP is
    // switched off.
    options_.m_mapiEnabled = mapi_->isChecked();
    options_.m_mapiPaused = mapiPause_->isChecked();
    options_.m_smtpEnabled = smtp_->isChecked();
    options_.m_smtpPaused = smtpPause_->isChecked();
    options_.m_oneMailPerConnection = oneMessage_->isChecked();
    options_.m_mapiProfile.Assign(ToAnsi(profile_->currentText()).c_str());
    Take(options_.m_mapiPassword, mapiPassword_);
    Take(options_.m_smtpHost, host_);
    Take(options_.m_smtpUserName, smtpUser_);
    Take(options_.m_smtpPassword, smtpPassword_);
}

// ---------------------------------------------------------------- Server page

COptionServer::COptionServer(CServerDbOptions& options, int16_t& serverPort, uint8_t webUsers,
                             QWidget* parent)
    : COptionPage(147, QStringLiteral("Server"), "server_options.html", parent), options_(options),
      serverPort_(serverPort), webUsers_(webUsers) {
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout();
    port_ = NumberEdit(this, 1097, NumberRule::Whole(kLowestServerPort, 65535).Required());
    form->addRow(QStringLiteral("Server port:"), port_);
    layout->addLayout(form);
    layout->addWidget(
        new QLabel(QStringLiteral("A new port takes effect when the Ambrix server is restarted."), this));
    auto* web = Named(new QGroupBox(QStringLiteral("Web users"), this), 1100);
    auto* webGrid = new QGridLayout(web);
    QLabel* webLabel = Label(web, 1101, "Log out web users after:");
    webMinutes_ = NumberEdit(web, 1102, NumberRule::Whole(5, 1440).Required(), "Web users' log-out minutes");
    QLabel* minutesLabel = Label(web, 1103, "minutes of inactivity");
    QLabel* welcomeLabel = Label(web, 1104, "Text on the web login screen:");
    welcome_ = Edit(web, 1105, 65);
    webGrid->addWidget(webLabel, 0, 0);
    webGrid->addWidget(webMinutes_, 0, 1);
    webGrid->addWidget(minutesLabel, 0, 2);
    webGrid->addWidget(welcomeLabel, 1, 0);
    webGrid->addWidget(welcome_, 1, 1, 1, 2);
    layout->addWidget(web);
    // The group box is in the list together with its contents, so its title is greyed too when the
    // server has no web users.
    webFields_ = {web, webLabel, webMinutes_, minutesLabel, welcomeLabel, welcome_};
    auto* soap = new QHBoxLayout();
    soap->addWidget(new QLabel(QStringLiteral("Log out SOAP users after:"), this));
    soapMinutes_ = NumberEdit(this, 1106, NumberRule::Whole(5, 1440).Required(), "SOAP users' log-out minutes");
    soap->addWidget(soapMinutes_);
    soap->addWidget(new QLabel(QStringLiteral("minutes of inactivity"), this));
    layout->addLayout(soap);
    encrypt_ = Check(this, 1179, "Encrypt messages between client and server");
    layout->addWidget(encrypt_);
    auto* passwords = new QFormLayout();
    password_ = Edit(this, 1186, 90, true);
    confirm_ = Edit(this, 1187, 90, true);
    passwords->addRow(QStringLiteral("Local AXPro admin password:"), password_);
    passwords->addRow(QStringLiteral("Confirm password:"), confirm_);
    layout->addLayout(passwords);
    layout->addStretch(1);
    // editingFinished comes when the field loses the focus or Enter is pressed, so a number is not
    // changed in the middle of typing.
    connect(webMinutes_, &QLineEdit::editingFinished, this, [this] { FollowLimit(webMinutes_, &WebMinutesOnLeave); });
    connect(soapMinutes_, &QLineEdit::editingFinished, this,
            [this] { FollowLimit(soapMinutes_, &SoapMinutesOnLeave); });
}

void COptionServer::Load() {
    // The port is kept in a signed 16-bit value but is meant unsigned: 50000 is held as -15536 and
    // would be shown so without the cast.
    port_->setText(QString::number(static_cast<uint16_t>(serverPort_)));
    port_->setFocus();
    SetEnabled(webFields_, webUsers_ != 0);
    webMinutes_->setText(QString::number(options_.m_webTimeout));
    welcome_->setText(Text(options_.m_webWelcomeText));
    soapMinutes_->setText(QString::number(options_.m_soapTimeout));
    encrypt_->setChecked(options_.m_useEncryption);
    // Both fields receive the stored password, so a page on which it is not touched passes the
    // comparison in CanLeave.
    password_->setText(Text(options_.m_localAdminPassword));
    confirm_->setText(Text(options_.m_localAdminPassword));
}

// The password is checked first, then the minutes are brought to their limits, then the numbers
// are checked. The limits must come before the check, or a number that could have been adjusted
// would be refused.
bool COptionServer::CanLeave() {
    // Returns false so that a check can warn, put the focus back and leave the method in one
    // statement.
    auto refuse = [this](const char* text) {
        ShowWarning(text);
        password_->setFocus();
        password_->selectAll();
        return false;
    };
    if (password_->text().isEmpty()) return refuse("Local AXPro admin password cannot be blank.");
    // Compared in ANSI form, the form Store writes, so the comparison sees the same text that is
    // kept.
    if (ToAnsi(password_->text()) != ToAnsi(confirm_->text())) return refuse("Passwords do not match.");
    // The page is left with the minutes fields: they follow their limits as
    // when the field is left (a click on OK or a tab need not move the focus first).
    if (webMinutes_->isEnabled()) FollowLimit(webMinutes_, &WebMinutesOnLeave);
    FollowLimit(soapMinutes_, &SoapMinutesOnLeave);
    // The && chain stops at the first field that refuses, so the user gets one message at a time.
    // The web minutes are passed over while they are disabled.
    return port_->CheckTypedText() && CheckIfEnabled(webMinutes_) && soapMinutes_->CheckTypedText();
}

void COptionServer::Store() {
    // Starts from the present port, so a text that does not read leaves it as it was. The detour
    // through uint16_t lets 32768 to 65535 be taken before the value returns to the signed member.
    uint16_t port = static_cast<uint16_t>(serverPort_);
    TakeNumber(port, port_);
    serverPort_ = static_cast<int16_t>(port);
    TakeNumber(options_.m_webTimeout, webMinutes_);
    Take(options_.m_webWelcomeText, welcome_);
    TakeNumber(options_.m_soapTimeout, soapMinutes_);
    options_.m_useEncryption = encrypt_->isChecked();
    // confirm_ is not stored; it serves the comparison in CanLeave, which the sheet calls before
    // any Store.
    Take(options_.m_localAdminPassword, password_);
}

// ---------------------------------------------------------------- CDSFindDlg

CDSFindDlg::CDSFindDlg(CAdminConnection& connection, QWidget* parent)
    : CHelpDialog(177, QStringLiteral("Find Directory Servers"), parent), connection_(connection) {
    SetHelpTopic("Set_directory_server.html");
    auto* layout = new QVBoxLayout(this);
    list_ = Named(new CCustomListCtrl(this), 1196);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->InsertColumn(0, "IP Address", kColumnLeft, 200);
    list_->InsertColumn(1, "Port", kColumnLeft, 50);
    list_->SubclassHeader();
    list_->setMinimumSize(270, 160);
    layout->addWidget(list_);
    auto* buttons = new QDialogButtonBox(this);
    select_ = Named(new QPushButton(QStringLiteral("Select"), this), 1);
    select_->setDefault(true);
    // Becomes usable with a selected row; the handler below follows the selection from then on.
    select_->setEnabled(false);
    buttons->addButton(select_, QDialogButtonBox::AcceptRole);
    QPushButton* cancel = CommandButton(this, 2, QStringLiteral("Cancel"));
    buttons->addButton(cancel, QDialogButtonBox::RejectRole);
    layout->addWidget(buttons);
    // This is the dialog's own Take, which hides the helper of the same name that copies a field
    // into an option string.
    connect(select_, &QPushButton::clicked, this, [this] { Take(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(list_, &QTreeWidget::itemSelectionChanged, this,
            [this] { select_->setEnabled(!list_->GetSelectedRows().empty()); });
}

// The search is made before the window opens. If it fails or finds nothing, the dialog still
// appears with an empty list, and Cancel is the way out.
int CDSFindDlg::DoModal() {
    CAXRequestAdminFindDirectoryServers ask;
    std::unique_ptr<CAXRequestResponse> response;
    if (connection_.Exchange(ask, response)) {
        if (auto* answer = dynamic_cast<CAXRequestAdminFindDirectoryServersResp*>(response.get())) {
            for (const auto& server : answer->m_servers) {
                const int row = list_->InsertItem(-1, server.address);
                // The same unsigned reading of a signed 16-bit port as on the Server page.
                list_->SetItemText(row, 1, std::to_string(static_cast<uint16_t>(server.port)));
            }
        }
    }
    return RunModal();
}

void CDSFindDlg::Take() {
    const std::vector<int> rows = list_->GetSelectedRows();
    if (rows.empty()) return;
    // Both results are kept as the texts of the row. The page reads them through Address and Port
    // after the dialog has ended with kIdOk.
    address_ = list_->GetItemText(rows.front(), 0);
    port_ = list_->GetItemText(rows.front(), 1);
    accept();
}

// ---------------------------------------------------------------- Directory Server page

COptionDirectoryServer::COptionDirectoryServer(CAdminConnection& connection, CServerDbOptions& options,
                                               int16_t& directoryPort, std::string& directoryAddress,
                                               QWidget* parent)
    : COptionPage(175, QStringLiteral("Directory Server"), "Set_directory_server.html", parent),
      connection_(connection), options_(options), directoryPort_(directoryPort),
      directoryAddress_(directoryAddress) {
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout();
    address_ = Edit(this, 1184, 255);
    port_ = NumberEdit(this, 1185, NumberRule::Whole(1, 65535).Required());
    password_ = Edit(this, 1180, 90, true);
    refresh_ = Named(new QComboBox(this), 1183);
    // The position chosen here is turned into a code by Store and back by Load.
    for (const char* text : kRefreshTexts) refresh_->addItem(QString::fromLatin1(text));
    form->addRow(QStringLiteral("Directory server address:"), address_);
    form->addRow(QStringLiteral("Directory server port:"), port_);
    form->addRow(QStringLiteral("Connection password:"), password_);
    form->addRow(QStringLiteral("Refresh global users every:"), refresh_);
    layout->addLayout(form);
    auto* buttons = new QHBoxLayout();
    test_ = CommandButton(this, 1195, QStringLiteral("&Test Connection"));
    QPushButton* find = CommandButton(this, 1198, QStringLiteral("&Find Directory Servers..."));
    buttons->addWidget(test_);
    buttons->addWidget(find);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    QLabel* note =
        Label(this, 1182,
              "If you are switching directory servers make sure the same usernames are setup on the new "
              "server.  You must reboot the Ambrix server to apply these changes.");
    note->setWordWrap(true);
    // The note is red because a change on this page needs a restart of the server and matching
    // user names on the new directory server.
    note->setStyleSheet(QStringLiteral("color: rgb(255, 0, 0);"));
    layout->addWidget(note);
    layout->addStretch(1);
    connect(test_, &QPushButton::clicked, this, [this] { OnTestConnection(); });
    connect(find, &QPushButton::clicked, this, [this] { OnFindServers(); });
}

void COptionDirectoryServer::Load() {
    address_->setText(Text(directoryAddress_));
    port_->setText(QString::number(static_cast<uint16_t>(directoryPort_)));
    password_->setText(Text(options_.m_directoryPassword));
    refresh_->setCurrentIndex(RefreshCodeIndex(options_.m_userCacheRefreshCode));
}

bool COptionDirectoryServer::CanLeave() {
    // Checked from top to bottom: address, port, password. The first field that refuses gets the
    // focus, and the ones after it are not examined.
    return SayAndFocus(address_, HostProblem(ToAnsi(address_->text()), "directory server address")) &&
           port_->CheckTypedText() &&
           SayAndFocus(password_, password_->text().isEmpty()
                                      ? "The connection password cannot be blank: the product server logs on to "
                                        "the directory server with it."
                                      : std::string());
}

void COptionDirectoryServer::OnTestConnection() {
    // The test has the same requirements as leaving the page. It uses what is typed at the moment,
    // and the options stay unchanged.
    if (!CanLeave()) return;
    CAXRequestAdminTestConnection test;
    test.m_address.Assign(ToAnsi(address_->text()).c_str());
    // CanLeave has just accepted the port text, so the 0 is no more than a starting value for
    // TakeNumber.
    uint16_t port = 0;
    TakeNumber(port, port_);
    test.m_port = static_cast<int16_t>(port);
    test.m_password.Assign(ToAnsi(password_->text()).c_str());
    std::unique_ptr<CAXRequestResponse> response;
    if (connection_.Exchange(test, response)) {
        // The connection receives the answer before the message box opens, since a test can bring
        // a session with it that the connection has to take over.
        if (response) connection_.TakeTestConnectionSession(*response);
        ShowMessage("Test Connection Successful", kMbOk | kMbIconInformation);
        return;
    }
    test_->setFocus();
}

void COptionDirectoryServer::OnFindServers() {
    CDSFindDlg find(connection_, this);
    // Anything but a selection leaves the fields as they were. A selected server is merely filled
    // in, and goes through CanLeave and Store like typed text.
    if (find.DoModal() != kIdOk) return;
    address_->setText(Text(find.Address()));
    port_->setText(Text(find.Port()));
}

void COptionDirectoryServer::Store() {
    directoryAddress_ = ToAnsi(address_->text());
    uint16_t port = static_cast<uint16_t>(directoryPort_);
    TakeNumber(port, port_);
    directoryPort_ = static_cast<int16_t>(port);
    Take(options_.m_directoryPassword, password_);
    // The inverse of RefreshCodeIndex in Load: what is kept is the code, not the position in the
    // combo.
    options_.m_userCacheRefreshCode = static_cast<uint16_t>(RefreshCodeOf(refresh_->currentIndex()));
}

// ---------------------------------------------------------------- the sheet

COptionDlg::COptionDlg(CAdminConnection& connection, QWidget* parent)
    : CHelpDialog(59394, QStringLiteral("Options"), parent), connection_(connection) {
    // The options are fetched before any page is built, because the pages take references to
    // *options_ and the other members filled here.
    CAXRequestServerDbOptions ask;
    std::unique_ptr<CAXRequestResponse> response;
    if (connection_.Exchange(ask, response)) {
        // An answer without an options record is treated like no answer: loaded_ stays unset and
        // DoModal reports the failure.
        if (auto* answer = dynamic_cast<CAXRequestServerDbOptionsResp*>(response.get());
            answer && answer->m_options) {
            options_ = std::move(answer->m_options);
            profiles_ = std::move(answer->m_mapiProfiles);
            serverPort_ = answer->m_serverPort;
            webUsers_ = answer->m_webUsers;
            osKind_ = answer->m_osKind;
            mapiState_ = answer->m_mapiState;
            directoryPort_ = answer->m_directoryPort;
            directoryAddress_ = Bytes(answer->m_directoryAddress);
            loaded_ = true;
        }
    }
    auto* layout = new QVBoxLayout(this);
    tabs_ = Named(new QTabWidget(this), 12320);
    layout->addWidget(tabs_);
    QPushButton* ok = nullptr;
    layout->addWidget(OkCancelButtons(this, 1, &ok));
    connect(ok, &QPushButton::clicked, this, [this] { OnOk(); });
    // No page can exist without options. The sheet remains an empty shell that DoModal refuses to
    // open.
    if (!loaded_) return;
    // The position of a page depends on this: the Directory Server page has index 3 on a full
    // connection and index 0 on a restricted one, which callers of DoModal(page) must take into
    // account.
    if (!connection_.IsRestricted()) {
        // The pages hold references into this object, so options_ must not be replaced by another
        // record while they exist.
        pages_.push_back(new COptionLog(*options_, osKind_, tabs_));
        pages_.push_back(new COptionMail(connection_, *options_, profiles_, mapiState_, osKind_, tabs_));
        pages_.push_back(new COptionServer(*options_, serverPort_, webUsers_, tabs_));
    }
    pages_.push_back(
        new COptionDirectoryServer(connection_, *options_, directoryPort_, directoryAddress_, tabs_));
    // Tabs are added in the order of pages_, so one index serves both. This happens before the
    // connect below, so the tab changes it causes do not reach the CanLeave check.
    for (COptionPage* page : pages_) {
        tabs_->addTab(page, page->windowTitle());
        page->Load();
    }
    // A page that refuses to be left keeps the sheet on it.
    connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) {
        // setCurrentIndex emits currentChanged again. The flag makes that inner call return at
        // once, or going back to the refused page would run the check once more.
        if (reverting_) return;
        // The signal comes after the change. If page 2 is left for page 0 with a bad port, index
        // is 0 and currentPage_ still 2; page 2 refuses, so the tab goes back and currentPage_
        // keeps its value.
        if (currentPage_ >= 0 && currentPage_ < static_cast<int>(pages_.size()) && currentPage_ != index &&
            !pages_[currentPage_]->CanLeave()) {
            reverting_ = true;
            tabs_->setCurrentIndex(currentPage_);
            reverting_ = false;
            return;
        }
        currentPage_ = index;
    });
}

COptionDlg::~COptionDlg() = default;

std::string COptionDlg::HelpTopic() const {
    const int index = tabs_->currentIndex();
    // Help belongs to the visible page; a sheet without pages falls back to the server options
    // topic.
    if (index >= 0 && index < static_cast<int>(pages_.size())) return pages_[index]->HelpTopic();
    return "server_options.html";
}

int COptionDlg::DoModal(int page) {
    if (!loaded_) return -1;
    // A page number out of range is ignored, and the sheet opens on the tab it already shows.
    if (page >= 0 && page < static_cast<int>(pages_.size())) {
        // The tab is chosen by code here, so no page is asked whether it may be left. As the
        // handler returns early, currentPage_ has to be set by hand.
        reverting_ = true;
        tabs_->setCurrentIndex(page);
        reverting_ = false;
        currentPage_ = page;
    }
    return RunModal();
}

void COptionDlg::OnOk() {
    // Pages the user never opened are checked too, and the first that refuses is brought to the
    // front. Its own check has already given the message and set the focus.
    for (size_t i = 0; i < pages_.size(); ++i) {
        if (!pages_[i]->CanLeave()) {
            reverting_ = true;
            tabs_->setCurrentIndex(static_cast<int>(i));
            reverting_ = false;
            currentPage_ = static_cast<int>(i);
            return;
        }
    }
    // A separate pass after the checks: if one page refuses, none has stored yet, and the options
    // remain as they were.
    for (COptionPage* page : pages_) page->Store();
    CAXRequestSaveServerDbOptions save;
    save.m_options = std::make_unique<CServerDbOptions>();
    // A copy is sent and options_ is kept, as the pages still refer to it and go on working with
    // it when the save fails.
    options_->CopyTo(*save.m_options);
    // The ports and the directory address are not part of the options record and travel beside it,
    // just as they arrived in the constructor.
    save.m_serverPort = serverPort_;
    save.m_directoryPort = directoryPort_;
    save.m_directoryAddress.Assign(directoryAddress_.c_str());
    std::unique_ptr<CAXRequestResponse> response;
    // Not saved (the connection lost, or the server's refusal said): the sheet
    // stays with what was typed, to be saved again or cancelled.
    if (connection_.Exchange(save, response)) accept();
}
