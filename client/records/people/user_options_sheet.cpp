/*
 * Lets the logged-on user edit a private copy of their own record. DoModal fetches and clones the
 * record, builds the controls, fills them and runs the dialog; Load moves settings from the copy
 * to the controls and Store moves them back, so the two must agree on what each radio id means.
 * Changes are found by comparing the copy's wire form with a snapshot taken before the controls
 * exist. Saving is done in OnOk, which checks the connection, takes the lock again if the session
 * was resumed since, and closes the sheet only once the save has gone through.
 */
#include "client/records/people/user_options_sheet.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "client/config/rule_set_dialog.h"
#include "client/records/defects/defect_controls.h"
#include "client/shell/document/ax_cache.h"
#include "client/shell/document/db_doc.h"
#include "client/shell/document/document_dialogs.h"
#include "client/shell/framework/commands.h"
#include "client/shell/framework/item_dlg.h"
#include "client/shell/services/ansi_text.h"
#include "client/shell/services/client_services.h"
#include "model/display_settings.h"
#include "model/field_security.h"
#include "model/lookup.h"
#include "model/record_kinds.h"
#include "model/rule.h"
#include "model/rule_manager.h"
#include "model/session_rights.h"
#include "model/user.h"

using namespace ax::client;

namespace {

// Load looks this field up in the field security; when it is hidden, the choice that adds the
// assignment is neither selected nor enabled.
constexpr int32_t kStatusField = 101;
// "Edit Own Notifications".
constexpr int32_t kOptionsOwnRulesRight = 81;

// "%STAT_LL%" is the status term in lower case.
std::string OptionText(CDBDoc* document, const std::string& text) {
    // The status term is expanded and lowered on its own, so the words around it keep their case:
    // with "Status" as the term, "Display %STAT_LL% only" becomes "Display status only". Just the
    // first token is replaced, which is enough because no caller passes more than one. Other terms
    // are left to the last WithTerms call.
    std::string shown = text;
    const std::string token = "%STAT_LL%";
    if (const size_t at = shown.find(token); at != std::string::npos) {
        std::string status = WithTerms(document, "%STAT_L%");
        // The cast to unsigned char matters for ANSI text: tolower is undefined for a negative
        // char, and accented letters are negative where char is signed.
        for (char& c : status) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        shown.replace(at, token.size(), status);
    }
    return WithTerms(document, shown);
}

}  // namespace

// The document is borrowed, not owned, and may be null here; DoModal tests it before anything uses
// it.
CUserOptionsSheet::CUserOptionsSheet(CDBDoc* document, QWidget* parent)
    : CHelpDialog(1012, QStringLiteral("User Options"), parent), document_(document) {
    SetHelpTopic("set_general.html#wp130685");
}

// Defined here and not in the header because unique_ptr needs the complete CUser type to delete
// the copy, and the header only forward-declares it.
CUserOptionsSheet::~CUserOptionsSheet() = default;

// Creates the controls without any values; Load must follow before the sheet is shown. Expects a
// sheet that has no layout yet, since a QWidget holds only one.
void CUserOptionsSheet::Build() {
    auto* layout = new QVBoxLayout(this);
    auto* tabs = new QTabWidget(this);
    layout->addWidget(tabs, 1);
    // Made without a parent: addTab below hands the page to the tab widget, which then deletes it.
    // The email page works the same way.
    auto* general = new QWidget();
    general->setObjectName(ControlName(kGeneralPage));
    auto* box = new QVBoxLayout(general);
    // Button ids in each group are positions in the list, counted from 0, and not the control
    // numbers. Load and Store use these positions, so reordering a list changes the meaning of the
    // stored settings: "Last, First" is id 1 because it comes second.
    auto radios = [general](QGroupBox* group, QButtonGroup* buttons, std::initializer_list<std::pair<int, std::string>> items) {
        auto* row = new QVBoxLayout(group);
        int index = 0;
        for (const auto& [id, text] : items) {
            auto* radio = Named(new QRadioButton(FromAnsi(text), group), id);
            buttons->addButton(radio, index++);
            row->addWidget(radio);
        }
        (void)general;
    };
    auto* notices = new QGroupBox(QStringLiteral("When a new item is assigned to me"), general);
    auto* noticeRow = new QVBoxLayout(notices);
    playSound_ = Named(new QCheckBox(QStringLiteral("Play a sound"), notices), kPlaySound);
    showDialog_ = Named(new QCheckBox(QStringLiteral("Display a dialog box"), notices), kShowDialog);
    noticeRow->addWidget(playSound_);
    noticeRow->addWidget(showDialog_);
    box->addWidget(notices);
    auto* clicks = new QGroupBox(QStringLiteral("Double-clicking on items..."), general);
    doubleClick_ = new QButtonGroup(this);
    radios(clicks, doubleClick_, {{kOpensEdit, "Opens edit dialog box"}, {kOpensView, "Opens view dialog box"}});
    box->addWidget(clicks);
    auto* names = new QGroupBox(QStringLiteral("Display names as"), general);
    nameOrder_ = new QButtonGroup(this);
    radios(names, nameOrder_, {{kFirstLast, "First Last"}, {kLastFirst, "Last, First"}});
    box->addWidget(names);
    auto* status = new QGroupBox(FromAnsi(OptionText(document_, "%STAT_L% field")), general);
    status_ = new QButtonGroup(this);
    radios(status, status_, {{kStatusOnly, OptionText(document_, "Display %STAT_LL% only")},
                             {kStatusAndAssignment, OptionText(document_, "Display %STAT_LL% and assignment")}});
    box->addWidget(status);
    greyClosed_ = Named(new QCheckBox(FromAnsi(OptionText(document_, "Grey out closed %DFLP_L%")), general), kGreyClosed);
    warn_ = Named(new QCheckBox(QStringLiteral("Warn me when values are changed due to field relationship rules"), general),
                  kWarnRelationships);
    box->addWidget(greyClosed_);
    box->addWidget(warn_);
    auto* after = new QGroupBox(FromAnsi(OptionText(document_, "After adding a %DFUS_L%")), general);
    afterAdd_ = new QButtonGroup(this);
    radios(after, afterAdd_, {{kAfterAdd[0], "Set all fields to their default values"},
                              {kAfterAdd[1], "Keep pop-up menu values, set other fields to their defaults"},
                              {kAfterAdd[2], OptionText(document_, "Close the Add %DFUS_L% window")}});
    box->addWidget(after);
    box->addStretch(1);
    tabs->addTab(general, QStringLiteral("General"));
    auto* email = new QWidget();
    email->setObjectName(ControlName(kEmailPage));
    auto* emailBox = new QVBoxLayout(email);
    notify_ = new CRuleConfigSelEventSubDlg(kRuleSetOwnNotify, email);
    notify_->SetHelpTopic("email_options.html#wp130685");
    emailBox->addWidget(notify_, 1);
    emailText_ = Named(new QLabel(email), kEmailText);
    emailText_->setWordWrap(true);
    QFont bold = emailText_->font();
    bold.setBold(true);
    emailText_->setFont(bold);
    QPalette red = emailText_->palette();
    red.setColor(QPalette::WindowText, QColor(128, 0, 0));
    emailText_->setPalette(red);
    emailBox->addWidget(emailText_);
    tabs->addTab(email, QStringLiteral("Email"));
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    ok_ = Named(new QPushButton(QStringLiteral("OK"), this), 1);
    cancel_ = Named(new QPushButton(QStringLiteral("Cancel"), this), 2);
    auto* help = Named(new QPushButton(QStringLiteral("Help"), this), 9);
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);
    buttons->addWidget(help);
    layout->addLayout(buttons);
    // OK and Cancel go through the sheet's own handlers instead of accept and reject, so that
    // changes are saved or asked about before the dialog can close.
    connect(ok_, &QPushButton::clicked, this, [this] { OnOk(); });
    connect(cancel_, &QPushButton::clicked, this, [this] { OnCancel(); });
    connect(help, &QPushButton::clicked, this, [this] { ShowHelp(); });
}

// Needs the controls from Build and a copy with display settings; DoModal turns away a record that
// has none, so the pointer is used unchecked.
void CUserOptionsSheet::Load() {
    const CUserDisplaySettings* settings = copy_->GetDisplaySettings();
    playSound_->setChecked(settings->playSound != 0);
    showDialog_->setChecked(settings->showDialog != 0);
    // The setting and the button id run opposite ways: a nonzero setting selects id 0, the edit
    // dialog. Store reverses this.
    doubleClick_->button(settings->doubleClickEdits != 0 ? 0 : 1)->setChecked(true);
    nameOrder_->button(settings->nameOrder != 0 ? 1 : 0)->setChecked(true);
    const CFieldSecurityList* security = document_->GetFieldSecurity();
    const bool statusHidden = security != nullptr && security->IsFieldHidden(kStatusField);
    status_->button(!statusHidden && settings->statusWithAssignment != 0 ? 1 : 0)->setChecked(true);
    greyClosed_->setChecked(settings->greyClosed != 0);
    warn_->setChecked(settings->warnOnRelationshipChange != 0);
    // Clamped because button() returns null for an unknown id: a stored 7 selects the third
    // choice, id 2, and a stored -1 the first.
    afterAdd_->button(std::clamp<int>(settings->afterAddAction, 0, 2))->setChecked(true);
    const CSecurity* rights = document_->GetSecurity();
    // The display settings depend on right 111 and the notification rules on right 81, so a user
    // may be able to change one page and not the other. Without a security object neither can be
    // changed.
    const bool editable = !readOnly_ && rights != nullptr && rights->HasRight(111);
    for (QWidget* w : std::initializer_list<QWidget*>{playSound_, showDialog_, greyClosed_, warn_}) w->setEnabled(editable);
    for (QButtonGroup* group : {doubleClick_, nameOrder_, status_, afterAdd_})
        for (QAbstractButton* b : group->buttons()) b->setEnabled(editable);
    // Has to come after the loop above, which would otherwise enable this button again.
    if (statusHidden) status_->button(1)->setEnabled(false);
    const CAXLookup* lookup = document_->GetLookup();
    notify_->SetOwner(RuleSetOwnerOf(lookup, copy_->m_recordId));
    const bool ownRules = !readOnly_ && rights != nullptr && rights->HasRight(kOptionsOwnRulesRight);
    // The panel gets the address of the copy's own rules, and Store does not touch rules at all.
    // The copy must therefore stay in place while the panel is in use.
    notify_->SetData(&copy_->GetNotifyRules(), document_, ownRules ? 1 : 2);
    CAXString reason;
    // With no lookup the reason stays empty and the label shows nothing.
    if (lookup != nullptr) lookup->GetEmailBlockedReason(copy_.get(), true, true, reason);
    emailText_->setText(FromAnsi(reason.GetCString()));
}

void CUserOptionsSheet::Store() {
    if (readOnly_) return;
    CUserDisplaySettings* settings = copy_->GetDisplaySettings();
    settings->playSound = playSound_->isChecked() ? 1 : 0;
    settings->showDialog = showDialog_->isChecked() ? 1 : 0;
    settings->SetDoubleClickEdits(doubleClick_->checkedId() == 0 ? 1 : 0);
    settings->nameOrder = static_cast<int16_t>(nameOrder_->checkedId() == 1 ? 1 : 0);
    settings->statusWithAssignment = status_->checkedId() == 1 ? 1 : 0;
    settings->greyClosed = greyClosed_->isChecked() ? 1 : 0;
    settings->warnOnRelationshipChange = warn_->isChecked() ? 1 : 0;
    // checkedId() is -1 when no button is checked; max turns that into 0, the first choice.
    settings->afterAddAction = static_cast<int16_t>(std::max(0, afterAdd_->checkedId()));
}

// Not a pure query: it first writes the controls into the copy, which OnOk relies on to have the
// current values ready for saving. A box ticked and then cleared again leaves the wire form as it
// was and counts as no change.
bool CUserOptionsSheet::Changed() {
    Store();
    return RecordWireForm(*copy_) != snapshot_;
}

void CUserOptionsSheet::OnCancel() {
    if (readOnly_ || !Changed()) {
        reject();
        return;
    }
    // Cancel, the default button, matches neither test below and leaves the sheet open. Yes takes
    // the full OnOk path, so a failed save also keeps it open.
    const int answer = ShowMessage("Changes have been made.\r\nDo you want the changes to be saved?",
                                   kMbYesNoCancel | kMbIconWarning | kMbDefButton3);
    if (answer == kIdYes) OnOk();
    if (answer == kIdNo) reject();
}

void CUserOptionsSheet::OnOk() {
    if (readOnly_ || !Changed()) {
        accept();
        return;
    }
    // Checked before the lock and the save; on failure the copy and the controls keep the changes
    // for another try.
    if (!document_->FindLossBeforeSave()) {
        ShowMessage(CNVDoc::kSaveNotSentLostText, kMbOk | kMbIconWarning);
        return;
    }
    // An equal count means the lock from the last fetch still belongs to this session. If it was 0
    // when the sheet opened and is 1 now, the lock has to be taken again first.
    if (document_->SessionsResumed() != resumed_ && !TakeLockAgain()) return;
    int32_t check = 0;
    // Not saved (the save said why): the sheet stays open with the changes.
    if (!document_->SaveItemToTrack(kRecordKindUser, copy_.get(), stamp_, &check)) return;
    saved_ = true;
    // Applied only after the save succeeded, so open windows do not show settings that were
    // refused.
    document_->ApplyDisplaySettings(copy_->GetDisplaySettings());
    accept();
}

// Fetches the record again to lock it, then looks in the cache for a lock, which here means that
// someone else holds the record. The fetched data is not copied into the sheet: the user's edits
// and the opening stamp stay as they were.
bool CUserOptionsSheet::TakeLockAgain() {
    const int32_t self = document_->GetCurrentUserId();
    int32_t extra = 0;
    // No record: the fetch said why.
    if (document_->GetCachedRecord(kRecordKindUser, self, 1, &extra) == nullptr || document_->GetCache() == nullptr)
        return false;
    if (const CRecordLock* lock = document_->GetCache()->FindRecordLock(kRecordKindUser, self)) {
        ShowMessage("Your options were not saved: the connection to the server was lost while this sheet was open, "
                    "and " +
                        document_->UserNameForTexts(lock->m_userId) +
                        " has been editing your user record since. They are still in this sheet: press OK again "
                        "later, or Cancel to drop them.",
                    kMbOk | kMbIconWarning);
        return false;
    }
    // Recorded only on success, so a refused attempt is repeated at the next OK. It also lets
    // DoModal see that there is a lock to release if the user then cancels.
    resumed_ = document_->SessionsResumed();
    return true;
}

int CUserOptionsSheet::DoModal() {
    if (document_ == nullptr) return 3;
    const int32_t self = document_->GetCurrentUserId();
    int32_t extra = 0;
    const auto* record = dynamic_cast<const CUser*>(document_->GetCachedRecord(kRecordKindUser, self, 1, &extra));
    // The dynamic_cast gives null for a missing record and for one of another type, so both end
    // here.
    if (record == nullptr || record->GetDisplaySettings() == nullptr) {
        ShowMessage("Server failed to return list of items to edit.", kMbOk | kMbIconWarning);
        return 3;
    }
    // The cached record is const and stays untouched; edits go to this clone, which the sheet
    // owns, and are dropped with it on Cancel.
    copy_.reset(static_cast<CUser*>(record->Clone()));
    // The sheet's own: a record read again (a lock taken again) leaves it.
    stamp_ = document_->RecordStampRead(kRecordKindUser, self);
    const CRecordLock* lock =
        document_->GetCache() != nullptr ? document_->GetCache()->FindRecordLock(kRecordKindUser, self) : nullptr;
    readOnly_ = lock != nullptr;
    if (readOnly_) DocumentDialogs().ShowLockHolder(*document_, *lock);
    // Must come before any Store, or the edits would be part of the baseline and Changed would
    // miss them.
    snapshot_ = RecordWireForm(*copy_);
    Build();
    Load();
    // The remaining button still runs OnCancel, which closes a read-only sheet without a question.
    if (readOnly_) {
        ok_->hide();
        cancel_->setText(QStringLiteral("OK"));
    }
    resumed_ = document_->SessionsResumed();
    const int result = RunModal();
    // A read-only sheet met someone else's lock, so there is none of its own to release.
    if (readOnly_) return result;
    // A save lets the lock go; a lock that went with an old session is not held.
    if (!saved_ && document_->SessionsResumed() == resumed_ && !document_->IsConnectionLost())
        document_->UnlockItem(kRecordKindUser, self);
    return result;
}
