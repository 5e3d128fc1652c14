/*
 * Runs three modal dialogs around a database session: log-in, password change and the notice that
 * a lock is held. DoModal of the log-in dialog tries a silent log-on when asked to, then loops
 * over InitDialog, RunModal and Logon until a document is opened or the user gives up; the public
 * string members carry the user name, password and database name between these steps. The password
 * dialog moves through three prompts by its step counter and compares the document's count of
 * resumed sessions with its own to know whether its record lock still stands. The lock dialog does
 * its work in the constructor.
 */
#include "client/shell/app/login_dialogs.h"

#include <cstdio>
#include <optional>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "client/shell/document/ax_cache.h"
#include "client/shell/document/db_doc.h"
#include "client/shell/document/general_prefs.h"
#include "client/shell/document/logon.h"
#include "client/shell/document/term_tokens.h"
#include "client/shell/framework/commands.h"
#include "client/shell/framework/frame_access.h"
#include "client/shell/services/ansi_text.h"
#include "client/shell/services/client_services.h"
#include "foundation/values/ax_dropdown.h"
#include "model/field_display_name.h"
#include "model/lookup.h"
#include "model/record_kinds.h"
#include "model/record_lock.h"
#include "model/user.h"

using namespace ax::client;

namespace {

constexpr int kCtlUserName = 1008;
constexpr int kCtlPassword = 1009;
constexpr int kCtlWelcome = 1011;
constexpr int kCtlDatabases = 1022;
constexpr int kCtlPrompt = 1015;
constexpr int kCtlPasswordEdit = 1016;
// Applied to the user name and to the password fields of both dialogs. QLineEdit cuts text set by
// code to this length as well, so a longer stored user name would come back shortened through
// TakeFields.
constexpr int kMaxLogonText = 32;

}  // namespace

// ---------------------------------------------------------------- log-in

CLoginDialog::CLoginDialog(QWidget* parent) : CHelpDialog(132, QStringLiteral("Login"), parent) {
    SetHelpTopic("Starting Ambrix Pro.html");
    auto* layout = new QVBoxLayout(this);
    auto* welcome = Named(new QLabel(QStringLiteral("Welcome to Ambrix Pro"), this), kCtlWelcome);
    welcome->setFont(SharedFont(4));
    layout->addWidget(welcome);
    auto* form = new QFormLayout();
    user_ = Named(new QLineEdit(this), kCtlUserName);
    password_ = Named(new QLineEdit(this), kCtlPassword);
    password_->setEchoMode(QLineEdit::Password);
    user_->setMaxLength(kMaxLogonText);
    password_->setMaxLength(kMaxLogonText);
    databases_ = Named(new QComboBox(this), kCtlDatabases);
    form->addRow(QStringLiteral("&User name:"), user_);
    form->addRow(QStringLiteral("&Password:"), password_);
    form->addRow(QStringLiteral("&Database:"), databases_);
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("1"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("2"));
    layout->addWidget(buttons);
    // OK does not close the dialog by itself: TakeFields copies the fields first, and a blank user
    // name leaves the dialog open. RunModal therefore returns kIdOk with the string members
    // already up to date.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (TakeFields()) accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    setMinimumWidth(340);
}

// Defined here, where db_doc.h is included: the header just forward-declares CDBDoc, and the
// unique_ptr member needs the complete type to delete it.
CLoginDialog::~CLoginDialog() = default;

// Refills the controls from the string members before each showing in DoModal, so after a refused
// log-on the user finds what was typed last. The combo box is cleared first, or a second showing
// would list the databases twice.
void CLoginDialog::InitDialog() {
    databases_->clear();
    int selected = 0;
    // The list counts from 1 and the combo box from 0: a match at i = 3 selects index 2. Without a
    // match the first entry stays selected, and with equal names the last one wins.
    for (int32_t i = 1; databaseList != nullptr && i <= databaseList->GetCount(); ++i) {
        int32_t id = 0;
        CAXString name;
        databaseList->GetAt(i, &id, &name);
        databases_->addItem(FromAnsi(StdString(name)), id);
        if (StdString(name) == databaseName) selected = i - 1;
    }
    databases_->setCurrentIndex(selected);
    user_->setText(FromAnsi(userName));
    password_->setText(FromAnsi(password));
    // With the user known, the password is what is left to type.
    if (userName.empty())
        user_->setFocus();
    else
        password_->setFocus();
}

// Moves the controls into the string members that Logon reads. The database is taken by its shown
// name, not by the id stored with the item. The members are overwritten even when the result is
// false; the caller then keeps the dialog open and the next OK writes them again.
bool CLoginDialog::TakeFields() {
    databaseName = ToAnsi(databases_->currentText());
    password = ToAnsi(password_->text());
    // Blanks around the user name are dropped, so a name of spaces alone counts as missing. The
    // password is taken exactly as typed, since blanks may belong to it.
    userName = ToAnsi(user_->text().trimmed());
    if (userName.empty()) {
        ShowWarning("Please specify a username and try again.");
        user_->setFocus();
        return false;
    }
    return true;
}

// Hands the three strings to LogonToDatabase and takes over the opened document, if there is one.
// On failure the document member is left as it was. The prefs pointer is passed on unchecked here;
// DoModal rules out null before it calls.
bool CLoginDialog::Logon() {
    if (connection == nullptr || databaseList == nullptr) return false;
    LogonResult result = LogonToDatabase(*connection, prefs, *databaseList, userName.c_str(), password.c_str(),
                                         databaseName.c_str());
    // Set but never reset in this class, so the flag outlives the call and DoModal can tell a
    // cancelled password change from an ordinary refusal, which would show the dialog again.
    if (result.passwordChangeCancelled) passwordChangeCancelled = true;
    if (result.document == nullptr) return false;
    document = std::move(result.document);
    return true;
}

// With automatic set, the last log-in is tried without showing anything, and a failure falls
// through to the dialog with the same values filled in. Otherwise the dialog comes first. The
// preconditions are tested before any preference is read.
int CLoginDialog::DoModal() {
    if (databaseList == nullptr || databaseList->GetCount() == 0 || connection == nullptr || prefs == nullptr)
        return 3;
    if (automatic) {
        CAXString user, pass, database;
        prefs->GetLastLogin(&user, &pass, &database);
        userName = StdString(user);
        password = StdString(pass);
        databaseName = StdString(database);
        // The remembered database may no longer be among those of this server. A silent log-on is
        // tried just when its name is still in the list.
        bool offered = false;
        for (int32_t i = 1; i <= databaseList->GetCount(); ++i) {
            CAXString name;
            databaseList->GetAt(i, nullptr, &name);
            if (StdString(name) == databaseName) offered = true;
        }
        // The password is kept only for the run that typed it (never stored):
        // without one there is nothing to log on with silently.
        if (offered && !password.empty() && Logon()) return kIdOk;
    } else {
        // The last user name and database come back; the password never does.
        CAXString user, pass, database;
        prefs->GetLastLogin(&user, &pass, &database);
        userName = StdString(user);
        password.clear();
        databaseName = StdString(database);
    }
    // Reached after a silent log-on in which the user refused the demanded password change. Asking
    // for the log-in again would lead back to the same demand, so the whole log-in ends.
    if (passwordChangeCancelled) return kIdCancel;
    // Shown again after a refused log-on, the dialog comes back where it was
    // (each first showing places it anew, a few pixels lower).
    std::optional<QPoint> placed;
    // One turn for each showing. It is left by a successful log-on, by Cancel or by a cancelled
    // password change; a refused log-on goes round again with the typed values still in the
    // members.
    for (;;) {
        InitDialog();
        if (placed) move(*placed);
        const int answer = RunModal();
        // Read after the dialog has run, so a place the user dragged it to is kept for the next
        // showing. On the first turn nothing is stored and the dialog is placed in the usual way.
        placed = pos();
        if (answer == kIdOk) {
            if (Logon()) return kIdOk;
            if (passwordChangeCancelled) return kIdCancel;
            continue;
        }
        if (answer == kIdCancel) return kIdCancel;
        // An answer that is neither OK nor Cancel ends up here, and the dialog is then shown
        // again.
        ShowWarning("An unexpected error has occurred, please try again.");
    }
}

// Reuses the same controls, but fills them directly instead of through InitDialog, as no database
// list is needed. It does not log on itself and leaves that to the caller.
int CLoginDialog::AskPasswordToResume() {
    databases_->clear();
    // The one entry is the current database, so when OK runs TakeFields the same name is read back
    // into databaseName.
    databases_->addItem(FromAnsi(databaseName));
    user_->setText(FromAnsi(userName));
    // Nothing in this class enables these two controls again, so they stay fixed for the life of
    // the dialog object.
    user_->setEnabled(false);
    databases_->setEnabled(false);
    password_->clear();
    password_->setFocus();
    if (RunModal() != kIdOk) return kIdCancel;
    password = ToAnsi(password_->text());
    return kIdOk;
}

// ---------------------------------------------------------------- set password

CSetPasswordDialog::CSetPasswordDialog(CDBDoc* document, QWidget* parent)
    : CHelpDialog(136, QStringLiteral("Set Password"), parent), document_(document) {
    SetHelpTopic("Password.html");
    auto* layout = new QVBoxLayout(this);
    prompt_ = Named(new QLabel(QStringLiteral("Please enter the old password."), this), kCtlPrompt);
    layout->addWidget(prompt_);
    edit_ = Named(new QLineEdit(this), kCtlPasswordEdit);
    edit_->setEchoMode(QLineEdit::Password);
    edit_->setMaxLength(kMaxLogonText);
    layout->addWidget(edit_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("1"));
    layout->addWidget(buttons);
    // OK is bound to OnOk instead of accept, because one showing of the dialog takes three
    // presses; OnOk calls accept itself after the last one.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { OnOk(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    setMinimumWidth(320);
}

// Changes the prompt and puts the cursor back into the single edit field, which serves all three
// steps.
void CSetPasswordDialog::SetPrompt(const char* text) {
    prompt_->setText(QString::fromLatin1(text));
    edit_->setFocus();
}

// A small state machine on step: 0 checks the old password, 1 stores the new one, 2 compares the
// retyped one. A straight run goes 0, 1, 2 and accept. A mistake at step 0 repeats it, while a
// mistake at step 2 goes back to 1, so the old password need not be typed again.
void CSetPasswordDialog::OnOk() {
    // The text is copied before the field is cleared. Clearing at once keeps the entry of one step
    // from standing in the field at the next.
    const std::string typed = ToAnsi(edit_->text());
    edit_->clear();
    switch (step) {
        case 0: {
            oldPassword = typed;
            // The server never sends a stored password; the old password is
            // the one this session logged on with.
            CAXString loggedOn;
            if (CGeneralPrefs* prefs = GetClientHost()->GetPrefs()) loggedOn.AssignString(prefs->lastPassword);
            if (typed != StdString(loggedOn)) {
                ShowWarning("Original password doesn't match, please try again.");
                SetPrompt("Please enter the old password.");
                return;
            }
            step = 1;
            SetPrompt("Please type the new password.");
            return;
        }
        case 1:
            newPassword = typed;
            step = 2;
            SetPrompt("Retype the new password to verify.");
            return;
        default:
            if (typed == newPassword) {
                // MaySave is asked just before the dialog closes, when a lost session can still be
                // reported here. If it refuses, step stays at 2 and newPassword is kept, so
                // another OK repeats the comparison and the check.
                if (document_ != nullptr && !MaySave()) {
                    // Kept for the next OK.
                    edit_->setText(FromAnsi(typed.c_str()));
                    return;
                }
                accept();
                return;
            }
            // The two entries differ. Both are asked for anew, as it is not known which of them
            // was mistyped.
            MessageBoxFromString(1001, kMbOk | kMbIconWarning);
            step = 1;
            SetPrompt("Please type the new password.");
            return;
    }
}

// Makes sure that the lock taken in DoModal still stands, or takes it again. The loss check has to
// come first: it may itself resume the session and so raise the count compared next. With resumed_
// at 0 and the document at 1, the record is fetched for editing again and resumed_ becomes 1.
bool CSetPasswordDialog::MaySave() {
    if (!document_->FindLossBeforeSave()) {
        ShowWarning(CNVDoc::kSaveNotSentLostText);
        return false;
    }
    // No session was resumed since the lock was taken, so it is still the one from DoModal and
    // there is nothing to fetch.
    if (document_->SessionsResumed() == resumed_) return true;
    const int32_t self = document_->GetCurrentUserId();
    int32_t extra = 0;
    // No record: the fetch said why.
    if (document_->GetCachedRecord(kRecordKindUser, self, 1, &extra) == nullptr || document_->GetCache() == nullptr)
        return false;
    // A lock found in the cache after the fetch means that someone else got the record first.
    // resumed_ is left at its old value, so the next OK tries to take the lock once more.
    if (const CRecordLock* lock = document_->GetCache()->FindRecordLock(kRecordKindUser, self)) {
        ShowWarning("Your password was not changed: the connection to the server was lost while this dialog was "
                    "open, and " +
                    document_->UserNameForTexts(lock->m_userId) +
                    " has been editing your user record since. Press OK again later, or Cancel.");
        return false;
    }
    // Noted just once the lock is held again. DoModal compares with this value to decide whether
    // there is a lock to give back.
    resumed_ = document_->SessionsResumed();
    return true;
}

// Locks the user's own record, runs the steps and asks the server for the change. The lock is
// given back on Cancel, on failure and on success alike, provided the session that holds it is
// still alive.
int CSetPasswordDialog::DoModal() {
    if (document_ == nullptr) return kIdCancel;
    int32_t extra = 0;
    // A copy of the record: while the dialog runs, the keep-alive may fetch
    // change notices that drop the cached one.
    const auto* cached = dynamic_cast<CUser*>(
        document_->GetCachedRecord(kRecordKindUser, document_->GetCurrentUserId(), 1, &extra));
    // Covers a failed fetch as well as a record of another type, since the dynamic_cast gives null
    // for both.
    if (cached == nullptr) {
        ShowMessage("Could not retrieve item from server", kMbOk);
        return kIdCancel;
    }
    std::unique_ptr<CUser> user(static_cast<CUser*>(cached->Clone()));
    // Stored after the fetch, so that it counts the session in which the lock was obtained.
    resumed_ = document_->SessionsResumed();
    if (RunModal() != kIdOk) {
        // A lock that went with an old session is not held.
        if (document_->SessionsResumed() == resumed_ && !document_->IsConnectionLost())
            document_->UnlockItem(kRecordKindUser, user->m_recordId);
        return kIdCancel;
    }
    // The password is the directory server's, changed there only for the old
    // one (request 262); the record's edit lock kept others off it meanwhile.
    const bool changed = document_->ChangeOwnPassword(oldPassword.c_str(), newPassword.c_str());
    // MaySave may have renewed resumed_, so this compares with the latest lock and not with the
    // one from the opening. The unlock comes before the result is looked at, so a refused change
    // does not leave the record locked.
    if (document_->SessionsResumed() == resumed_ && !document_->IsConnectionLost())
        document_->UnlockItem(kRecordKindUser, user->m_recordId);
    // A failed change is reported as kIdCancel although the user pressed OK, so kIdOk always means
    // that the new password is in force.
    if (!changed) return kIdCancel;
    // The next change checks against the password now in force.
    if (CGeneralPrefs* prefs = GetClientHost()->GetPrefs()) prefs->lastPassword.Assign(newPassword.c_str());
    return kIdOk;
}

// ---------------------------------------------------------------- lock

std::string CLockedDlg::TableText(int32_t kind) {
    // The texts complete the sentence "the %s table is already locked". Those with a %..._LL%
    // token still need the constructor to put in the lower-case term.
    static const struct {
        const char* code;
        const char* text;
    } kTables[] = {
        {"aass", "auto-assignment rules"},   {"comp", "%COMP_LL% name"},
        {"cudf", "custom field definition"}, {"dbop", "database option"},
        {"etmp", "email message template"},  {"fdef", "custom field definition"},
        {"fldd", "required field and default value"}, {"fldn", "field labels"},
        {"fldr", "field relationship"},      {"fres", "fixed resolution name"},
        {"ntfy", "system notification rules"}, {"prio", "%PRIO_LL% name"},
        {"prod", "%PROD_LL% name"},          {"reso", "closed resolution name"},
        {"rpro", "%REPR_LL% name"},          {"sevr", "%SEVR_LL% name"},
        {"type", "%TYPE_LL% name"},          {"usta", "%DISP_LL% name"},
        {"vrsn", "%VERS_LL% name"},          {"wflw", "workflow"},
    };
    for (const auto& t : kTables) {
        // Packs the four characters into one number with the first in the highest byte: "prio"
        // gives 0x7072696F. A lock kind is compared with that number.
        const int32_t code = (t.code[0] << 24) | (t.code[1] << 16) | (t.code[2] << 8) | t.code[3];
        if (code == kind) return t.text;
    }
    // No table has this kind, so the lock is on a single record; the constructor takes the empty
    // text as the sign to leave out the explanation.
    return {};
}

// Prepares everything at once: first the explanation text, then the controls, then the choice of
// rows to hide. The lock is read here and not kept.
CLockedDlg::CLockedDlg(CAXLookup* lookup, const CRecordLock& lock, int32_t currentUser, QWidget* parent)
    : CHelpDialog(356, QStringLiteral("Locked by"), parent) {
    const std::string table = TableText(lock.m_recordKind);
    if (!table.empty()) {
        char text[513];
        // snprintf cuts the text at 512 characters and always ends it with a zero.
        std::snprintf(text, sizeof text,
                      "Could not obtain a database lock for this action because the %s table is already locked.",
                      table.c_str());
        CAXString explanation(text);
        // The project's own labels go in first. The defaults below then find just the tokens that
        // are left, so they cannot displace a renamed label.
        if (lookup != nullptr && lookup->m_displayNames.list != nullptr) {
            CFieldDisplayNameLookupList terms;
            lookup->BuildTermList(&terms);
            terms.ReplaceTerms(explanation);
        }
        // Without the project's labels the lower-case tokens take the default
        // terms in lower case.
        for (const char* token : {"%TYPE_L%", "%DISP_L%", "%PRIO_L%", "%PROD_L%", "%COMP_L%", "%SEVR_L%",
                                  "%VERS_L%", "%REPR_L%"}) {
            // The default term is obtained from the ordinary token and put in lower case, then
            // used for the matching lower-case token. For "%PRIO_L%" the term is looked up under
            // that name, while the text is searched for "%PRIO_LL%".
            CAXString term(token);
            SubstituteDefaultTerms(term);
            term.MakeLower();
            CAXString lower(token);
            lower.Replace("_L%", "_LL%");
            explanation.Replace(lower.GetCString(), term.GetCString());
        }
        explanation_ = StdString(explanation);
    }
    // All rows are laid out for both cases; the unsuitable ones are hidden afterwards, and a
    // hidden widget takes no room in the grid.
    auto* grid = new QGridLayout(this);
    auto* icon = Named(new QLabel(this), 2161);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
    auto* explain = Named(new QLabel(FromAnsi(explanation_), this), 2160);
    explain->setWordWrap(true);
    grid->addWidget(icon, 0, 0);
    grid->addWidget(explain, 0, 1, 1, 2);
    auto* byYou = Named(new QLabel(QStringLiteral("Locked by you from another Ambrix session"), this), 2199);
    auto* byLabel = Named(new QLabel(QStringLiteral("Locked by:"), this), 2162);
    auto* byName = Named(new QLineEdit(this), 2157);
    byName->setReadOnly(true);
    grid->addWidget(byYou, 1, 0, 1, 3);
    grid->addWidget(byLabel, 2, 0);
    grid->addWidget(byName, 2, 1, 1, 2);
    auto* date = Named(new QLineEdit(this), 2159);
    auto* time = Named(new QLineEdit(this), 2158);
    date->setReadOnly(true);
    time->setReadOnly(true);
    grid->addWidget(new QLabel(QStringLiteral("Date locked:"), this), 3, 0);
    grid->addWidget(date, 3, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Time locked:"), this), 4, 0);
    grid->addWidget(time, 4, 1, 1, 2);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    grid->addWidget(buttons, 5, 0, 1, 3);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    // The user's own lock comes from another session, so the row with the name gives way to the
    // sentence about that session. Otherwise the holder's name is shown, and it stays blank
    // without a lookup.
    if (lock.m_userId == currentUser) {
        byLabel->hide();
        byName->hide();
    } else {
        byYou->hide();
        CAXString name;
        if (lookup != nullptr) lookup->FormatUserName(name, lock.m_userId);
        byName->setText(FromAnsi(StdString(name)));
    }
    // The lock time is one value; it is split into local date and local time for the two read-only
    // fields.
    CAXString day, hour;
    lock.m_lockTime.FormatLocalDate(day);
    lock.m_lockTime.FormatLocalTime(hour, false, false);
    date->setText(FromAnsi(StdString(day)));
    time->setText(FromAnsi(StdString(hour)));
    if (explanation_.empty()) {
        // A single record: the rows move up into the place of the explanation.
        icon->hide();
        explain->hide();
    }
    setMinimumWidth(360);
}

// The constructor has filled in everything, so there is nothing to prepare between showings.
int CLockedDlg::DoModal() {
    return RunModal();
}
