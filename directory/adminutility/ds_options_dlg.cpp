/*
 * Builds the three option tabs in code, fills them from one fetched CDSDbOptions record and writes
 * the widgets back into that same record when OK is pressed. The constructor creates the widgets
 * and then fetches; the form is filled only if the fetch succeeded, and otherwise m_options stays
 * null, which accept takes as the sign that nothing may be sent. accept compares the passwords,
 * looks for the record, checks the number fields, then the sum of the counts, and closes the
 * dialog only after the save succeeded. m_reuseOption carries the password history choice between
 * the radio buttons and the record.
 */
#include "directory/adminutility/ds_options_dlg.h"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

#include "client/shell/controls/ax_edit.h"
#include "client/shell/controls/number_box.h"
#include "client/shell/services/ansi_text.h"
#include "directory/adminutility/ds_admin_doc.h"
#include "directory/adminutility/ds_admin_registry.h"
#include "directory/adminutility/ds_images.h"
#include "directory/adminutility/ds_widgets.h"
#include "messages/directory/ds_records.h"

using namespace ax::client;

namespace {

constexpr const char* kCaption = "Server Options";

// The position in this list is the level number kept in the record, so ShowOptions and accept use
// the combo index as it stands: "Error" at index 2 is stored as 2. Reordering the entries would
// change the meaning of saved levels, and a seventh entry would also need a higher bound in
// LevelIndex.
QStringList LevelItems() {
    return {QStringLiteral("No Logging"), QStringLiteral("Severe Error"), QStringLiteral("Error"),
            QStringLiteral("Warning"),    QStringLiteral("Unusual Activity"), QStringLiteral("Information")};
}

QLabel* Label(QWidget* parent, const char* name, const char* text) {
    return Named(new QLabel(QString::fromLatin1(text), parent), name);
}

// A level outside 0..5 is shown as the last entry, Information: both -1 and 9 give 5. As accept
// stores the combo index, OK then replaces such a level with 5.
int LevelIndex(int16_t level) {
    return level < 0 || level > 5 ? 5 : level;
}

// The password rules' minimum counts: 0 (no restriction) to 32; empty reads as 0.
constexpr int32_t kMostCharacters = 32;

// What a number field holds once it reads (an empty one: 0).
int32_t NumberOf(const CAXEdit* edit) {
    // An unreadable text gives 0 as well, but accept runs CheckNumberFields first, so that
    // fallback does not reach the record.
    const NumberReading typed = edit->ReadNumber();
    return typed.Readable() ? static_cast<int32_t>(typed.whole) : 0;
}

// Unlike the overload for edits, an empty box does not read as 0 here: the spin box's own value()
// stands in for it.
int32_t NumberOf(const CAXSpinButtonCtrl* spin) {
    const NumberReading typed = spin->ReadNumber();
    return typed.Readable() && !typed.empty ? static_cast<int32_t>(typed.whole) : spin->value();
}

}  // namespace

// Creates the widgets first and fetches afterwards, because ShowOptions writes into them. The page
// argument is a tab index, so the order of the addTab calls is fixed: CheckNumberFields and the
// help page table count on the same numbers.
CDSServerOptionsDlg::CDSServerOptionsDlg(QWidget* parent, CDSAdminDoc* doc, int page)
    : CDSDialog(doc, parent, kCaption) {
    setWindowIcon(DSIcon(CDSImage::kOptions));
    m_tabOptions = Named(new QTabWidget(this), "m_tabOptions");

    // The page has no parent yet; addTab hands it to the tab widget, which then owns it with
    // everything built inside it.
    auto* logPage = Named(new QWidget, "m_pageLog");
    auto* logGroup = Named(new QGroupBox(QStringLiteral("Log Options"), logPage), "m_groupLogOptions");
    m_comboServerLogLevel = Named(new QComboBox(logGroup), "m_comboServerLogLevel");
    m_comboNTLogLevel = Named(new QComboBox(logGroup), "m_comboNTLogLevel");
    auto* serverLabel = Label(logGroup, "m_labelServerlog", "Write to &server log:");
    serverLabel->setBuddy(m_comboServerLogLevel);
    // Kept as a member, unlike the other labels, because AdjustForPlatform may replace its text
    // after the fetch.
    m_labelNTLog = Label(logGroup, "m_labelNTLog", "Write to &NT event log:");
    m_labelNTLog->setBuddy(m_comboNTLogLevel);
    m_checkboxWriteAllLog = Named(new QCheckBox(QStringLiteral("Write &all log messages to DSStartup.log"), logGroup),
                                  "m_checkboxWriteAllLog");
    m_checkboxLogWarning = Named(
        new QCheckBox(QStringLiteral("Log &warning if directory server is not started as an NT service"), logGroup),
        "m_checkboxLogWarning");
    auto* logGrid = new QGridLayout(logGroup);
    logGrid->addWidget(serverLabel, 0, 0);
    logGrid->addWidget(m_comboServerLogLevel, 0, 1);
    logGrid->addWidget(Label(logGroup, "m_labelServerlogLevel", "level and more"), 0, 2);
    logGrid->addWidget(m_labelNTLog, 1, 0);
    logGrid->addWidget(m_comboNTLogLevel, 1, 1);
    logGrid->addWidget(Label(logGroup, "m_labelNTLogLevel", "level and more"), 1, 2);
    logGrid->addWidget(m_checkboxWriteAllLog, 2, 0, 1, 3);
    logGrid->addWidget(m_checkboxLogWarning, 3, 0, 1, 3);
    auto* logLayout = new QVBoxLayout(logPage);
    logLayout->addWidget(logGroup);
    logLayout->addStretch();
    m_tabOptions->addTab(logPage, QStringLiteral("Log"));

    auto* serverPage = Named(new QWidget, "m_pageServer");
    auto* commGroup = Named(new QGroupBox(QStringLiteral("Communication Settings"), serverPage), "m_groupCommSettings");
    m_checkboxEncrypt = Named(
        new QCheckBox(QStringLiteral("Encrypt messages sent to and from the directory server"), commGroup),
        "m_checkboxEncrypt");
    // A preset that ShowOptions overwrites with the fetched value. After a failed fetch it stays
    // on screen, but accept then refuses to save.
    m_checkboxEncrypt->setChecked(true);
    m_lineeditListenPort = Named(new CAXEdit(commGroup), "m_lineeditListenPort");
    // The upper bound lets accept narrow the number to uint16_t without loss; 65536 would wrap to
    // 0 there.
    m_lineeditListenPort->SetNumberRule(NumberRule::Whole(1, 65535).Required());
    m_lineeditListenPort->SetFieldName("Port");
    m_lineeditPassword = Named(new QLineEdit(commGroup), "m_lineeditPassword");
    m_lineeditConfirmPassword = Named(new QLineEdit(commGroup), "m_lineeditConfirmPassword");
    // Both fields get the same length limit, so accept compares texts that were cut in the same
    // way.
    for (QLineEdit* edit : {m_lineeditPassword, m_lineeditConfirmPassword}) {
        edit->setMaxLength(32);
        edit->setEchoMode(QLineEdit::Password);
    }
    auto* commGrid = new QGridLayout(commGroup);
    commGrid->addWidget(m_checkboxEncrypt, 0, 0, 1, 2);
    commGrid->addWidget(Label(commGroup, "m_labelListenOnPort", "Listen for messages on port:"), 1, 0);
    commGrid->addWidget(m_lineeditListenPort, 1, 1);
    commGrid->addWidget(Label(commGroup, "m_labelPassword", "Communications password (optional):"), 2, 0);
    commGrid->addWidget(m_lineeditPassword, 2, 1);
    commGrid->addWidget(Label(commGroup, "m_labelConfirmPassword", "Confirm communications password:"), 3, 0);
    commGrid->addWidget(m_lineeditConfirmPassword, 3, 1);
    auto* serverLayout = new QVBoxLayout(serverPage);
    serverLayout->addWidget(commGroup);
    serverLayout->addStretch();
    m_tabOptions->addTab(serverPage, QStringLiteral("Server"));

    auto* passwordPage = Named(new QWidget, "m_pagePasswords");
    auto* required = Named(new QGroupBox(QStringLiteral("Password Requirements"), passwordPage), "m_groupPasswdReq");
    m_lineeditMinLength = Named(new CAXEdit(required), "m_lineeditMinLength");
    m_lineeditMinLetter = Named(new CAXEdit(required), "m_lineeditMinLetter");
    m_lineeditMinNumeric = Named(new CAXEdit(required), "m_lineeditMinNumeric");
    m_lineeditMinNonAlphanumeric = Named(new CAXEdit(required), "m_lineeditMinNonAlphanumeric");
    auto* requiredGrid = new QGridLayout(required);
    requiredGrid->addWidget(Label(required, "m_labelEnterZero", "Enter zero to indicate no restriction"), 0, 0, 1, 2);
    const char* counts[][2] = {
        {"m_labelMinLength", "Minimum password length:"},
        {"m_labelMinLetter", "Minimum number of letter characters in password:"},
        {"m_labelMinNumeric", "Minimum number of numeric characters in password:"},
        {"m_labelMinNonAlphanumeric", "Minimum number of non-alphanumeric characters in password:"}};
    // Runs parallel to counts: label i belongs to edit i and both go into row i + 1, as row 0
    // holds the hint about zero. A further rule needs an entry in both arrays and a higher loop
    // bound.
    CAXEdit* countEdits[] = {m_lineeditMinLength, m_lineeditMinLetter, m_lineeditMinNumeric,
                             m_lineeditMinNonAlphanumeric};
    for (int i = 0; i < 4; ++i) {
        // Each field alone may reach 32; the joint limit on letters, digits and other characters
        // is tested in accept.
        countEdits[i]->SetNumberRule(NumberRule::Whole(0, kMostCharacters));
        countEdits[i]->setMaximumWidth(50);
        QLabel* label = Label(required, counts[i][0], counts[i][1]);
        label->setBuddy(countEdits[i]);
        requiredGrid->addWidget(label, i + 1, 0);
        requiredGrid->addWidget(countEdits[i], i + 1, 1);
    }
    auto* restriction =
        Named(new QGroupBox(QStringLiteral("Password Restrictions"), passwordPage), "m_groupPasswdRestriction");
    m_checkboxCannotSame =
        Named(new QCheckBox(QStringLiteral("Cannot be the same as username"), restriction), "m_checkboxCannotSame");
    m_checkboxCannotContain = Named(
        new QCheckBox(QStringLiteral("Cannot contain the username, first name, or last name"), restriction),
        "m_checkboxCannotContain");
    m_spinboxPasswordExpiresDays = Named(new CAXSpinButtonCtrl(restriction), "m_spinboxPasswordExpiresDays");
    m_spinboxPasswordExpiresDays->setRange(0, 99);
    m_spinboxPasswordExpiresDays->SetFieldName("Password expiry days");
    auto* expiry = new QHBoxLayout;
    expiry->addWidget(Label(restriction, "textLabel1", "Expires in "));
    expiry->addWidget(m_spinboxPasswordExpiresDays);
    expiry->addWidget(Label(restriction, "textLabel2", "days"));
    expiry->addStretch();
    auto* restrictionColumn = new QVBoxLayout(restriction);
    restrictionColumn->addWidget(m_checkboxCannotSame);
    restrictionColumn->addWidget(m_checkboxCannotContain);
    restrictionColumn->addLayout(expiry);
    auto* history = Named(new QGroupBox(QStringLiteral("Password History"), passwordPage), "m_groupPasswordHistory");
    // Not to be mixed up with the QGroupBox above, which only draws the frame: this QButtonGroup
    // is no widget, but makes the three choices exclusive and gives them their ids.
    m_groupPasswordHistory = new QButtonGroup(this);
    m_radioNoRestriction =
        Named(new QRadioButton(QStringLiteral("User can reuse passwords"), history), "m_radioNoRestriction");
    m_radioCannotReuseEver =
        Named(new QRadioButton(QStringLiteral("User cannot reuse passwords"), history), "m_radioCannotReuseEver");
    m_radioCannotReuseForDays = Named(new QRadioButton(QStringLiteral("User cannot reuse password for "), history),
                                      "m_radioCannotReuseForDays");
    m_spinboxPasswordReuseDays = Named(new CAXSpinButtonCtrl(history), "m_spinboxPasswordReuseDays");
    m_spinboxPasswordReuseDays->setRange(0, 99);
    m_spinboxPasswordReuseDays->SetFieldName("Password reuse days");
    // The ids are the values stored as m_reuseOption: 0 allows reuse, 1 forbids it, 2 forbids it
    // for the number of days in the spin box. ShowOptions looks the button up by this id and
    // accept stores it, so a changed id changes what the server is told.
    m_groupPasswordHistory->addButton(m_radioNoRestriction, 0);
    m_groupPasswordHistory->addButton(m_radioCannotReuseEver, 1);
    m_groupPasswordHistory->addButton(m_radioCannotReuseForDays, 2);
    m_radioNoRestriction->setChecked(true);
    auto* reuseRow = new QHBoxLayout;
    reuseRow->addWidget(m_radioCannotReuseForDays);
    reuseRow->addWidget(m_spinboxPasswordReuseDays);
    reuseRow->addWidget(Label(history, "textLabel3", "days"));
    reuseRow->addStretch();
    auto* historyColumn = new QVBoxLayout(history);
    historyColumn->addWidget(m_radioNoRestriction);
    historyColumn->addWidget(m_radioCannotReuseEver);
    historyColumn->addLayout(reuseRow);
    auto* passwordLayout = new QVBoxLayout(passwordPage);
    passwordLayout->addWidget(required);
    passwordLayout->addWidget(restriction);
    passwordLayout->addWidget(history);
    m_tabOptions->addTab(passwordPage, QStringLiteral("Passwords"));

    m_buttonOk = Named(new QPushButton(QStringLiteral("&OK"), this), "m_buttonOk");
    m_buttonOk->setDefault(true);
    m_buttonCancel = Named(new QPushButton(QStringLiteral("&Cancel"), this), "m_buttonCancel");
    // Calls the overridden accept, so a failed check keeps the dialog open. Cancel needs no undo,
    // because the widgets are copied into the record only in accept.
    connect(m_buttonOk, &QPushButton::clicked, this, [this] { accept(); });
    connect(m_buttonCancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = ButtonRow({m_buttonOk, m_buttonCancel});
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabOptions);
    layout->addLayout(buttons);

    // InitDialog's work, then the fetch.
    for (QComboBox* combo : {m_comboServerLogLevel, m_comboNTLogLevel}) {
        combo->addItems(LevelItems());
        FitWidgetWidth(combo, false);
    }
    CDSAdminComms& comms = m_doc->GetComms();
    if (comms.GetServerOptions(m_options, &m_platform)) {
        ShowOptions();
    } else {
        // Cleared whatever the call left in it, since accept relies on a null m_options to know
        // that no record was fetched.
        m_options.reset();
        ShowError(kCaption,
                  m_doc->NoteLogonRefusal() ? CDSAdminDoc::GetInvalidLogonText() : comms.GetLastErrorText());
    }
    // idClicked follows a user's click, not setChecked, so filling the form does not run the slot.
    // That is why ShowOptions sets m_reuseOption and the state of the days box itself.
    connect(m_groupPasswordHistory, &QButtonGroup::idClicked, this, [this](int id) { slotPasswordHistoryClicked(id); });
    m_tabOptions->setCurrentIndex(page);
}

// Defined here because the header only forward-declares CDSDbOptions, and the unique_ptr needs the
// full type to delete it.
CDSServerOptionsDlg::~CDSServerOptionsDlg() = default;

// Requires a non-null m_options, so it is called only after a successful fetch. Any non-zero flag
// shows as ticked, and accept writes it back as 1.
void CDSServerOptionsDlg::ShowOptions() {
    const CDSDbOptions& options = *m_options;
    m_comboServerLogLevel->setCurrentIndex(LevelIndex(options.m_dbLogLevel));
    m_comboNTLogLevel->setCurrentIndex(LevelIndex(options.m_eventLogLevel));
    m_checkboxWriteAllLog->setChecked(options.m_startupLogDetail != 0);
    m_checkboxLogWarning->setChecked(options.m_serviceWarning != 0);
    m_checkboxEncrypt->setChecked(options.m_transactionEncryption != 0);
    m_lineeditListenPort->setText(QString::number(options.m_port));
    // The fetched password goes into both fields, so that a user who changes only other options
    // still passes the match test in accept.
    const QString password = QText(std::string(options.m_commPassword.GetCString()));
    m_lineeditPassword->setText(password);
    m_lineeditConfirmPassword->setText(password);
    const CAXPasswordOptions& rules = options.m_passwordRules;
    m_lineeditMinLength->setText(QString::number(rules.m_minLength));
    m_lineeditMinLetter->setText(QString::number(rules.m_minLetters));
    m_lineeditMinNumeric->setText(QString::number(rules.m_minDigits));
    m_lineeditMinNonAlphanumeric->setText(QString::number(rules.m_minOthers));
    m_checkboxCannotSame->setChecked(rules.m_notLoginName != 0);
    m_checkboxCannotContain->setChecked(rules.m_noNamesInside != 0);
    m_spinboxPasswordExpiresDays->setValue(rules.m_expiryDays);
    // button() returns null for an id other than 0, 1 or 2. The constructor's choice then stays
    // checked, while m_reuseOption keeps the fetched number until the user clicks a button.
    if (QAbstractButton* button = m_groupPasswordHistory->button(rules.m_reuseOption)) button->setChecked(true);
    m_reuseOption = rules.m_reuseOption;
    // The days count only under option 2. Otherwise the box shows 0 and is disabled, the same
    // state slotPasswordHistoryClicked sets up after a click.
    m_spinboxPasswordReuseDays->setValue(m_reuseOption == 2 ? rules.m_reuseDays : 0);
    m_spinboxPasswordReuseDays->setEnabled(m_reuseOption == 2);
    AdjustForPlatform();
}

// Platform 1 keeps the texts as built, 2 renames the system log label, and any value but 1 hides
// the service warning. The hidden box keeps its fetched state, so accept still sends that setting
// back.
void CDSServerOptionsDlg::AdjustForPlatform() {
    if (m_platform == 2) m_labelNTLog->setText(QStringLiteral("Write to Unix system log:"));
    if (m_platform != 1) m_checkboxLogWarning->hide();
}

// Leaving option 2 discards the days: with 30 entered, a click on option 1 and then on 2 again
// shows 0. Disabling the box also makes CheckNumberFields skip it.
void CDSServerOptionsDlg::slotPasswordHistoryClicked(int id) {
    m_reuseOption = id;
    if (id != 2) m_spinboxPasswordReuseDays->setValue(0);
    m_spinboxPasswordReuseDays->setEnabled(id == 2);
}

// F1 opens the help page of the tab in front; pages is indexed by tab number. The event is
// consumed here so that the base class does not handle the same key too, while other keys go on to
// it.
void CDSServerOptionsDlg::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F1) {
        static const char* const pages[] = {"log_options.html", "server_options.html", "password_options.html"};
        const int tab = m_tabOptions->currentIndex();
        if (tab >= 0 && tab < 3) m_doc->ShowHelpPage(pages[tab]);
        event->accept();
        return;
    }
    CDSDialog::keyPressEvent(event);
}

// Each failed step returns before QDialog::accept, so the dialog stays open with the user's input.
// After CheckNumberFields the record is edited in place: a refused sum or a failed save leaves the
// new values in m_options, and the next OK overwrites them from the widgets.
void CDSServerOptionsDlg::accept() {
    const std::string password = TextOf(m_lineeditPassword);
    if (CompareTextNoCase(password.c_str(), TextOf(m_lineeditConfirmPassword).c_str()) != 0 ||
        password.size() != TextOf(m_lineeditConfirmPassword).size()) {
        ShowError("Password error", "The communications passwords do not match. Make sure the passwords match.");
        return;
    }
    if (!m_options) {
        // Without the fetched record nothing could go back but defaults.
        ShowError(kCaption, "The options could not be read from the directory server, so they cannot be saved.");
        return;
    }
    // Must pass before the first field is written, because NumberOf turns an unreadable edit into
    // 0, which would go out as a real value, for instance port 0.
    if (!CheckNumberFields()) return;
    CDSDbOptions& options = *m_options;
    options.m_dbLogLevel = static_cast<int16_t>(m_comboServerLogLevel->currentIndex());
    options.m_eventLogLevel = static_cast<int16_t>(m_comboNTLogLevel->currentIndex());
    options.m_startupLogDetail = m_checkboxWriteAllLog->isChecked() ? 1 : 0;
    options.m_serviceWarning = m_checkboxLogWarning->isChecked() ? 1 : 0;
    options.m_transactionEncryption = m_checkboxEncrypt->isChecked() ? 1 : 0;
    options.m_port = static_cast<uint16_t>(NumberOf(m_lineeditListenPort));
    options.m_commPassword.Assign(password.c_str());
    CAXPasswordOptions& rules = options.m_passwordRules;
    rules.m_minLength = NumberOf(m_lineeditMinLength);
    rules.m_minLetters = NumberOf(m_lineeditMinLetter);
    rules.m_minDigits = NumberOf(m_lineeditMinNumeric);
    rules.m_minOthers = NumberOf(m_lineeditMinNonAlphanumeric);
    rules.m_notLoginName = m_checkboxCannotSame->isChecked() ? 1 : 0;
    rules.m_noNamesInside = m_checkboxCannotContain->isChecked() ? 1 : 0;
    rules.m_expiryDays = static_cast<int16_t>(NumberOf(m_spinboxPasswordExpiresDays));
    rules.m_reuseOption = static_cast<int16_t>(m_reuseOption);
    // With option 2 and 30 in the box 30 is stored; with option 0 or 1 it is 0, whatever the box
    // holds.
    rules.m_reuseDays = static_cast<int16_t>(m_reuseOption == 2 ? NumberOf(m_spinboxPasswordReuseDays) : 0);

    // Each count lies within 0..32 (CheckNumberFields); their sum must too.
    const char* problem = nullptr;
    // No character counts for two of these groups, so a password must be at least as long as their
    // sum. 12 letters, 10 digits and 10 others make 32 and pass; one digit more makes 33 and is
    // refused. m_minLength takes no part in this test.
    if (rules.m_minLetters + rules.m_minDigits + rules.m_minOthers > kMostCharacters)
        problem =
            "The sum of the \"Minimum number of letter characters in password,\" \n\"Minimum number of numeric "
            "characters in password,\" and \n\"Minimum number of non-alphanumeric characters in password\" fields "
            "\nmust be less than or equal to 32.";
    if (problem != nullptr) {
        ShowError(kCaption, problem);
        return;
    }
    CDSAdminComms& comms = m_doc->GetComms();
    // The fetched record is sent back as a whole, so a field in it that has no widget here returns
    // as it was received.
    if (!comms.SaveServerOptions(options)) {
        ShowError(kCaption, comms.GetLastErrorText());
        return;
    }
    QDialog::accept();
}

// Reads the port, then the four counts, then the two day boxes, and stops at the first refusal, so
// the user gets one message at a time. It changes nothing in the record. The indexes 1 and 2 are
// the Server and Passwords tabs in addTab order.
bool CDSServerOptionsDlg::CheckNumberFields() {
    QWidget* serverPage = m_tabOptions->widget(1);
    QWidget* passwordPage = m_tabOptions->widget(2);
    // Returns false so that a check can end with "return refuse(...)". The page must be in front
    // before setFocus, since a field on a hidden tab cannot take the focus right away.
    auto refuse = [this](QWidget* page, QWidget* field, const std::string& text) {
        m_tabOptions->setCurrentWidget(page);
        ShowError(kCaption, text);
        field->setFocus(Qt::OtherFocusReason);
        // The field is either a line edit or a spin box, so at most one cast succeeds. With the
        // text selected, the next key typed replaces it.
        if (auto* edit = dynamic_cast<QLineEdit*>(field)) edit->selectAll();
        if (auto* spin = dynamic_cast<QAbstractSpinBox*>(field)) spin->selectAll();
        return false;
    };
    const NumberReading port = m_lineeditListenPort->ReadNumber();
    if (!port.Readable())
        return refuse(serverPage, m_lineeditListenPort,
                      NumberRefusalText(m_lineeditListenPort->FieldNameForTexts(), TextOf(m_lineeditListenPort),
                                        m_lineeditListenPort->GetNumberRule(), port.fault));
    // The counts keep their own texts, which name the field and its range.
    for (CAXEdit* count : {m_lineeditMinLength, m_lineeditMinLetter, m_lineeditMinNumeric, m_lineeditMinNonAlphanumeric})
        if (!count->ReadNumber().Readable())
            return refuse(passwordPage, count,
                          "The \"" + count->FieldNameForTexts() + "\" field must be an integer between 0 and 32.");
    for (CAXSpinButtonCtrl* days : {m_spinboxPasswordExpiresDays, m_spinboxPasswordReuseDays}) {
        const NumberReading typed = days->ReadNumber();
        // A disabled box is passed over: its days do not count under the chosen option, and the
        // user could not correct it anyway.
        if (days->isEnabled() && !typed.Readable())
            return refuse(passwordPage, days,
                          NumberRefusalText(days->FieldNameForTexts(), ToAnsi(days->text()), days->Rule(),
                                            typed.fault));
    }
    return true;
}
