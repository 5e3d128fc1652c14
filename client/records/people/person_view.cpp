/*
 * Shows one person, a customer or a user, in a tabbed window and moves data between the controls
 * and a CUser record. BuildTemplate and AttachControls create the controls, SetupForItem then fits
 * them to the document and the rights of whoever is logged in, LoadControls fills them from the
 * record and StoreControls writes them back. The record kind given at construction decides which
 * pages exist, so pointers such as company_ or history_ can be null and are tested before use.
 * Column and filter choices on the display settings page bypass StoreControls and go straight into
 * the record's settings. The selected group feeds both that page and the Notify page, so both read
 * it from the combo box again when their tab is opened.
 */
#include "client/records/people/person_view.h"

#include <algorithm>
#include <memory>

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "client/config/rule_set_dialog.h"
#include "client/records/defects/defect_controls.h"
#include "client/shell/controls/custom_list.h"
#include "client/records/people/record_view_parts.h"
#include "client/records/people/display_settings_tab.h"
#include "client/shell/document/db_doc.h"
#include "client/shell/framework/command_ids.h"
#include "client/shell/framework/commands.h"
#include "client/shell/framework/print_options.h"
#include "client/shell/services/ansi_text.h"
#include "client/shell/services/client_services.h"
#include "foundation/values/ax_array.h"
#include "foundation/values/ax_dropdown.h"
#include "model/field_security.h"
#include "model/group.h"
#include "model/lookup.h"
#include "model/record_kinds.h"
#include "model/record_list.h"
#include "model/rule.h"
#include "model/rule_manager.h"
#include "model/session_rights.h"
#include "model/user.h"

using namespace ax::client;

namespace {

constexpr int kPageInfo = 149;
constexpr int kPageAddress = 273;
constexpr int kPageNotify = 459;
// "Configure Auto-Notify Rules": the Notify page.
constexpr int32_t kPersonViewNotifyRight = 126;
constexpr int kPageNotes = 151;
// Both statistics pages are built by the same block in AttachControls; a window gets one of the
// two, according to its record kind.
constexpr int kPageUserStatistics = 152;
constexpr int kPageCustomerStatistics = 268;
constexpr int kPageHistory = 265;
// Starting width of a column appended on the display settings page. A column that is moved up or
// down keeps the width it had.
constexpr int kColumnWidth = 64;

// Takes the length from the string itself instead of searching for the closing zero. Shown and
// Validate use it on the way from model text to Qt or a message box.
std::string PersonText(const CAXString& text) {
    return std::string(text.GetCString(), static_cast<size_t>(text.GetLength()));
}

QString Shown(const CAXString& text) {
    return FromAnsi(PersonText(text));
}

// The text passes through a C string, so anything behind an embedded zero character would be
// dropped.
CAXString Typed(const QLineEdit* edit) {
    return CAXString(ToAnsi(edit->text()).c_str());
}

CAXString Typed(const QPlainTextEdit* edit) {
    return CAXString(ToAnsi(edit->toPlainText()).c_str());
}

// "%ld (%ld%%)": the count and its share of the project's defects.
QString CountWithShare(int32_t count, int32_t total) {
    // Widened to 64 bits before the multiplication, since count * 100 leaves the 32-bit range
    // above about 21 million. The division cuts off the fraction: 2 of 3 gives 200 / 3 = 66. A
    // total of zero yields a share of 0 instead of a division by zero.
    const int64_t share = total > 0 ? static_cast<int64_t>(count) * 100 / total : 0;
    // The last percent sign has no digit behind it, so arg leaves it as text: 3 of 8 becomes "3
    // (37%)".
    return QStringLiteral("%1 (%2%)").arg(count).arg(share);
}

// The limit holds for text set by code as well as for typing: QLineEdit cuts a longer value when
// LoadControls puts it in, and StoreControls then reads back the shortened text.
QLineEdit* LimitedEdit(QWidget* parent, int id, int limit) {
    auto* edit = Named(new QLineEdit(parent), id);
    edit->setMaxLength(limit);
    return edit;
}

// Type codes start at 1 while combo positions start at 0, so the entry at position i carries i +
// 1. Loading and storing rely on this fixed distance, which makes the order of the names part of
// the data format.
void FillTypes(QComboBox* combo, const char* const* names, int count) {
    combo->clear();
    for (int i = 0; i < count; ++i) combo->addItem(QString::fromLatin1(names[i]), i + 1);
}

}  // namespace

CPersonView::CPersonView(int32_t kind) {
    // Has to be known before the pages are built, because AttachControls asks IsCustomerView which
    // of them to create.
    recordKind_ = kind;
}

bool CPersonView::IsCustomerView() const {
    return recordKind_ == kRecordKindCustomer;
}

// Null when there is no record yet or when it is not a CUser, so callers test the result before
// using it.
CUser* CPersonView::Person() const {
    return dynamic_cast<CUser*>(record_.get());
}

// Without a document or its security object the answer is no, so a view that is not set up yet
// grants nothing.
bool CPersonView::HasRight(int32_t right) const {
    return document_ != nullptr && document_->GetSecurity() != nullptr && document_->GetSecurity()->HasRight(right);
}

// Either of the two extra rights is enough. The result decides who may switch between Local and
// Global, what a new user starts as, and who may edit a global person's details.
bool CPersonView::MayAdministerGlobalUsers() const {
    const CSecurity* security = document_ != nullptr ? document_->GetSecurity() : nullptr;
    return security != nullptr && (security->HasExtraRight(1) || security->HasExtraRight(2));
}

QWidget* CPersonView::Page(int templateId) const {
    return TabPage(tabs_, templateId);
}

// Creates what stays in sight above and below the tabs. The tab widget starts empty and is filled
// by AttachControls.
bool CPersonView::BuildTemplate(int, QSize* size) {
    auto* layout = new QVBoxLayout(this);
    auto* header = new QGridLayout();
    first_ = LimitedEdit(this, kFirstName, 32);
    last_ = LimitedEdit(this, kLastName, 32);
    username_ = LimitedEdit(this, kUsername, 32);
    password_ = LimitedEdit(this, kPassword, 32);
    // Write-only: what is typed is never shown, and nothing stored comes back into it.
    password_->setEchoMode(QLineEdit::Password);
    usernameLabel_ = Named(new QLabel(QStringLiteral("Username:"), this), kUsernameLabel);
    passwordLabel_ = Named(new QLabel(QStringLiteral("Password:"), this), kPasswordLabel);
    local_ = Named(new QRadioButton(QStringLiteral("Local"), this), kLocal);
    global_ = Named(new QRadioButton(QStringLiteral("Global"), this), kGlobal);
    header->addWidget(new QLabel(QStringLiteral("First Name:"), this), 0, 0);
    header->addWidget(first_, 0, 1);
    header->addWidget(new QLabel(QStringLiteral("Last Name:"), this), 0, 2);
    header->addWidget(last_, 0, 3);
    header->addWidget(usernameLabel_, 1, 0);
    header->addWidget(username_, 1, 1);
    header->addWidget(passwordLabel_, 1, 2);
    header->addWidget(password_, 1, 3);
    auto* scope = new QHBoxLayout();
    scope->addWidget(local_);
    scope->addWidget(global_);
    scope->addStretch(1);
    header->addLayout(scope, 2, 1, 1, 3);
    header->setColumnStretch(1, 1);
    header->setColumnStretch(3, 1);
    layout->addLayout(header);
    auto* pages = Named(new QTabWidget(this), kCtlPageTabs);
    // Every page's tab in sight, its name whole: the window is at least as
    // wide as the tabs of a customer.
    pages->setUsesScrollButtons(false);
    layout->addWidget(pages, 1);
    layout->addLayout(RecordButtonRow(this));
    // The clicked signal comes from the user and not from setChecked, so LoadControls has to call
    // OnLocalGlobal itself after choosing a button.
    connect(local_, &QRadioButton::clicked, this, [this] { OnLocalGlobal(); });
    connect(global_, &QRadioButton::clicked, this, [this] { OnLocalGlobal(); });
    // textEdited is not sent when code clears or sets the edit, so the flag records real typing
    // only. StoreControls depends on that to decide whether a stored person's password is
    // replaced.
    connect(password_, &QLineEdit::textEdited, this, [this] { passwordTyped_ = true; });
    *size = QSize(600, 520);
    return true;
}

// Pages are added in the order the user sees them, and Address and History exist for customers
// only. The signals of the tab widget and the group box are connected at the very end, when the
// controls their handlers touch have all been created.
void CPersonView::AttachControls() {
    if (tabs_ == nullptr) return;
    const bool customer = IsCustomerView();
    // Info.
    auto* info = new QWidget();
    auto* form = new QGridLayout(info);
    groupLabel_ = Named(new QLabel(QStringLiteral("User Group:"), info), kGroupLabel);
    // Control numbers repeat between pages: 1056 is the group here, the address on the Address
    // page and the last logon on the Statistics page. A number therefore identifies a control only
    // together with its page.
    group_ = Named(new QComboBox(info), 1056);
    form->addWidget(groupLabel_, 0, 0);
    form->addWidget(group_, 0, 1, 1, 2);
    auto* newGroup = Named(new QPushButton(info), 1311);
    if (!customer) newGroup->setToolTip(QStringLiteral("New User Group"));
    newGroup->hide();
    const int phoneIds[2][2] = {{1051, 1052}, {1054, 1055}};
    for (int i = 0; i < 2; ++i) {
        phoneType_[i] = Named(new QComboBox(info), phoneIds[i][0]);
        phone_[i] = LimitedEdit(info, phoneIds[i][1], 32);
        form->addWidget(new QLabel(i == 0 ? QStringLiteral("Phone 1:") : QStringLiteral("Phone 2:"), info), i + 1, 0);
        form->addWidget(phoneType_[i], i + 1, 1);
        form->addWidget(phone_[i], i + 1, 2);
    }
    emailType_ = Named(new QComboBox(info), 1049);
    email_ = LimitedEdit(info, 1050, 63);
    form->addWidget(new QLabel(QStringLiteral("Email:"), info), 3, 0);
    form->addWidget(emailType_, 3, 1);
    form->addWidget(email_, 3, 2);
    // Both signals report user actions only, so filling the page from a record does not trigger
    // them. LoadNotifyPage works out the first status text.
    connect(emailType_, qOverload<int>(&QComboBox::activated), this, [this](int) { UpdateEmailStatus(); });
    connect(email_, &QLineEdit::textEdited, this, [this] { UpdateEmailStatus(); });
    form->setColumnStretch(2, 1);
    form->setRowStretch(4, 1);
    InsertPropertyPageTab(kPageInfo, "Info", info);
    // Address.
    if (customer) {
        auto* page = new QWidget();
        auto* grid = new QGridLayout(page);
        company_ = LimitedEdit(page, 1053, 63);
        betaSite_ = Named(new QCheckBox(QStringLiteral("Beta Test Site"), page), 1048);
        address_ = Named(new QPlainTextEdit(page), 1056);
        grid->addWidget(new QLabel(QStringLiteral("Company:"), page), 0, 0);
        grid->addWidget(company_, 0, 1);
        grid->addWidget(betaSite_, 0, 2);
        grid->addWidget(new QLabel(QStringLiteral("Address:"), page), 1, 0, Qt::AlignTop);
        grid->addWidget(address_, 1, 1, 1, 2);
        InsertPropertyPageTab(kPageAddress, "Address", page);
    }
    // Notify: the person's own notification rules and why no mail reaches the person.
    notifyPage_ = new QWidget();
    {
        auto* box = new QVBoxLayout(notifyPage_);
        // Made a child of the page, so deleting notifyPage_ destroys it too. Whoever deletes the
        // page must also reset notify_ and emailStatus_.
        notify_ = new CRuleConfigSelEventSubDlg(kRuleSetOtherUserNotify, notifyPage_);
        notify_->SetHelpTopic(RuleSetHelpTopic(kRuleSetOtherUserNotify));
        box->addWidget(notify_, 1);
        emailStatus_ = Named(new QLabel(notifyPage_), 1582);
        emailStatus_->setWordWrap(true);
        box->addWidget(emailStatus_);
        InsertPropertyPageTab(kPageNotify, "Notify", notifyPage_);
    }
    config_.Insert(*this);
    // The customer window has no capture: a customer's computer is not this one.
    if (customer) config_.CaptureButton()->hide();
    // Notes.
    {
        auto* page = new QWidget();
        auto* box = new QVBoxLayout(page);
        notes_ = Named(new QPlainTextEdit(page), 1055);
        box->addWidget(notes_);
        InsertPropertyPageTab(kPageNotes, "Notes", page);
    }
    // Statistics.
    {
        auto* page = new QWidget();
        auto* grid = new QGridLayout(page);
        lastLogon_ = Named(new QLabel(page), 1056);
        grid->addWidget(new QLabel(QStringLiteral("Last logged in:"), page), 0, 0);
        grid->addWidget(lastLogon_, 0, 1);
        // Adds one row of heading and value. The heading stays blank for now: its text with
        // placeholders is kept in termLabels_ until SetupForItem knows the document's own terms.
        // Rows that are not shown still get their labels, so LoadStatistics can write to them
        // without a test.
        auto labelled = [&](int labelId, const char* text, int valueId, int row, bool shown) {
            auto* label = Named(new QLabel(page), labelId);
            termLabels_.emplace_back(label, text);
            auto* value = Named(new QLabel(page), valueId);
            grid->addWidget(label, row, 0);
            grid->addWidget(value, row, 1);
            label->setVisible(shown);
            value->setVisible(shown);
            return value;
        };
        if (customer) {
            // Customers use only the first counter. The other entries stay unset, which is why
            // ClearControls tests each one for null.
            counts_[0] = labelled(2223, "%DFUP_L% reported by customer:", 1374, 1, true);
            lastReport_ = labelled(2224, "Last reported a %DFLS_L%:", 1375, 2, true);
            auto* note = Named(new QLabel(page), 2225);
            termLabels_.emplace_back(note, "(Percentages represent % of total %DFLP_L% in project file.)");
            grid->addWidget(note, 3, 0, 1, 2);
        } else {
            // The order of these rows must match the array of values in LoadStatistics, since both
            // are tied together only by the index into counts_. Entry i goes to grid row i + 1,
            // because row 0 holds the last logon.
            const struct {
                int label;
                const char* text;
                int value;
                bool shown;
            } rows[6] = {{2227, "%DFUP_L% reported by user:", 1057, true},
                         {2228, "%DFUP_L% currently assigned to user:", 1058, true},
                         {2229, "%DFUP_L% fixed by user:", 1059, false},
                         {2230, "%DFUP_L% verified by user:", 1060, false},
                         {2231, "%DFUP_L% closed by user:", 1061, true},
                         {2232, "%DFUP_L% re-opened by user:", 1062, false}};
            for (int i = 0; i < 6; ++i) counts_[i] = labelled(rows[i].label, rows[i].text, rows[i].value, i + 1, rows[i].shown);
            lastReport_ = labelled(2233, "Last reported a %DFLS_L%:", 1063, 7, true);
            hoursFixing_ = labelled(2234, "Time user spent fixing %DFLP_L%:", 1064, 8, false);
            auto* note = Named(new QLabel(page), 2235);
            termLabels_.emplace_back(note, "(Percentages represent % of total %DFLP_L% in project file.)");
            grid->addWidget(note, 9, 0, 1, 2);
        }
        grid->setColumnStretch(1, 1);
        // Row 10 is empty in both layouts, as the last user row is 9 and the last customer row is
        // 3. It takes up the spare height and keeps the labels together at the top.
        grid->setRowStretch(10, 1);
        InsertPropertyPageTab(customer ? kPageCustomerStatistics : kPageUserStatistics, "Statistics", page);
    }
    // History.
    if (customer) {
        auto* page = new QWidget();
        auto* box = new QVBoxLayout(page);
        // A divider double-click fits the column to its heading and the rows in view.
        history_ = Named(new CCustomListCtrl(page), 1370);
        history_->setRootIsDecorated(false);
        // Must agree with the five headings and widths in SetupForItem and with the five column
        // codes in LoadHistory.
        history_->setColumnCount(5);
        history_->header()->setSectionsClickable(false);
        box->addWidget(history_);
        connect(history_, &QTreeWidget::itemDoubleClicked, this, [this] { OpenHistoryDefect(); });
        InsertPropertyPageTab(kPageHistory, "History", page);
    }
    display_ = new CDisplaySettingsTab();
    // The tab reports each user action as a code and leaves the work to this view. The callback
    // holds a plain pointer to the view, so it must not be called after the view is gone.
    display_->onEvent = [this](int code) { OnDisplaySettingsEvent(code); };
    InsertPropertyPageTab(CDisplaySettingsTab::kTemplate, "Display Settings", display_);
    tabs_->setCurrentIndex(0);
    // Connected after the first page was selected, so that selection does not run the handler
    // while no document or record is set.
    connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) {
        if (notifyPage_ != nullptr && tabs_->widget(index) == notifyPage_ && Person() != nullptr) {
            // The group may have been changed on the Info page since the Notify page was last
            // filled, so the owner is put together afresh each time the tab is opened. The rules
            // themselves are not handed over again here.
            RuleSetOwner owner;
            owner.userId = Person()->m_recordId;
            owner.templateKind = std::max(0, SelectedGroupId());
            owner.customerFilters = IsCustomerView();
            notify_->SetOwner(owner);
            return;
        }
        if (tabs_->widget(index) != display_) return;
        // Not forced: if the group is still the same, only the list of displayed columns is
        // rebuilt and the chosen list window stays.
        RebuildDisplayLists(false, true);
        EnableDisplaySettings();
    });
    connect(group_, qOverload<int>(&QComboBox::activated), this, [this](int) {
        // The group decides which list windows and columns the person may have.
        RebuildDisplayLists(false, true);
        EnableDisplaySettings();
    });
}

QWidget* CPersonView::GetFirstFocusControl() {
    return first_;
}

std::string CPersonView::GetTitle(int32_t mode) {
    return CItemDlgView::GetTitle(mode) + (IsCustomerView() ? "Customer" : "User");
}

// The document and mode are stored first because the rights checks, the pick lists and the
// clearing of the controls read them. The base class takes over last, when the controls are filled
// with choices, restricted and emptied.
void CPersonView::SetupForItem(CDBDoc* document, int32_t mode, CAdvDynamicArray* navigation, int32_t index,
                               bool ownsList, int32_t extra) {
    document_ = document;
    mode_ = static_cast<int16_t>(mode);
    const bool add = mode == kModeAdd || mode == kModeAddAndClose;
    if (window_ != nullptr) {
        const char* topics[2][3] = {{"Add_users.html", "Edit_users.html", "View_users.html"},
                                    {"Add_customer.html", "Edit_customer.html", "View_customer.html"}};
        // The first index is the record kind and the second the mode. Both add modes share the
        // first topic, and a mode that neither adds nor edits gets the View topic.
        window_->SetHelpTopic(topics[IsCustomerView() ? 1 : 0][add ? 0 : mode == kModeEdit ? 1 : 2]);
    }
    // The stored texts keep their placeholders, so each setup starts from the original wording and
    // takes the terms of the document at hand.
    for (auto& [label, text] : termLabels_) label->setText(FromAnsi(WithTerms(document, text)));
    config_.SetOtherHardwareLabel(WithTerms(document, "%HWSW_L%:"));
    if (history_ != nullptr) {
        // The first column has an empty heading; with the four terms added below this makes the
        // five columns of the table.
        QStringList headers{QString()};
        for (const char* h : {"%DATE_L%", "%SUMM_L%", "%REFR_L%", "%STAT_L%"}) headers << FromAnsi(WithTerms(document, h));
        history_->setHeaderLabels(headers);
        const int widths[5] = {30, 60, 160, 68, 160};
        for (int i = 0; i < 5; ++i) history_->setColumnWidth(i, widths[i]);
        history_->SubclassHeader();
    }
    FillPickLists();
    // Hiding and disabling here is not enough by itself, as later code enables controls again.
    // OnLocalGlobal and UpdateControlStates therefore ask for right 38 once more.
    if (!HasRight(38)) {
        for (QWidget* w : {static_cast<QWidget*>(username_), static_cast<QWidget*>(password_),
                           static_cast<QWidget*>(usernameLabel_), static_cast<QWidget*>(passwordLabel_)})
            w->hide();
        username_->setEnabled(false);
        password_->setEnabled(false);
        group_->setEnabled(false);
    }
    // The box is hidden but keeps its selection. StoreControls still reads it, so the person's
    // group survives an edit by someone who cannot see it.
    if (!HasRight(122)) {
        group_->hide();
        group_->setEnabled(false);
        groupLabel_->hide();
    }
    if (notifyPage_ != nullptr && !HasRight(kPersonViewNotifyRight)) {
        // Removing a tab does not destroy its page, so the page is deleted separately. Its
        // children go with it, and the three pointers are reset because other methods take null to
        // mean that there is no Notify page.
        tabs_->removeTab(tabs_->indexOf(notifyPage_));
        delete notifyPage_;
        notifyPage_ = nullptr;
        notify_ = nullptr;
        emailStatus_ = nullptr;
    }
    // Comes after FillPickLists, since it selects entries by position and the lists must already
    // be filled.
    ResetControls();
    // A new person's display settings may always be edited, however the
    // window was opened (the list's Add, the menu's New command).
    if (add) extra = 1;
    CItemDlgView::SetupForItem(document, mode, navigation, index, ownsList, extra);
}

void CPersonView::FillPickLists() {
    static const char* const kPhoneTypes[] = {"Work", "Fax", "Home", "Pager", "Mobile"};
    static const char* const kEmailTypes[] = {"Internet", "MAPI", "Other"};
    for (QComboBox* combo : phoneType_) FillTypes(combo, kPhoneTypes, 5);
    FillTypes(emailType_, kEmailTypes, 3);
    // Refilling the box loses the selection, so the chosen group is remembered by its ID and
    // selected again below. A position would not do, as groups may have been added or moved.
    const int32_t selected = SelectedComboId(group_, -1);
    CAXDropdownData groups;
    if (CAXLookup* lookup = document_ != nullptr ? document_->GetLookup() : nullptr)
        lookup->FillListDropdown(kRecordKindUserGroup, &groups, selected, false, false, 0);
    FillComboFromDropdown(group_, groups);
    SelectComboId(group_, selected);
    // A starting state only; LoadControls sets the button that fits the record.
    local_->setChecked(true);
    const bool may = MayAdministerGlobalUsers();
    // For a person who is already stored, UpdateControlStates switches both buttons off again,
    // whatever the rights.
    local_->setEnabled(may);
    global_->setEnabled(may);
}

void CPersonView::OnLookupChange(uint32_t changeBits) {
    // Changes to other lookup lists do not concern this view, and the group box does not exist
    // until the pages are built.
    if ((changeBits & kLookupGroups) == 0 || group_ == nullptr) return;
    const int32_t selected = SelectedComboId(group_, -1);
    CAXDropdownData groups;
    if (CAXLookup* lookup = document_ != nullptr ? document_->GetLookup() : nullptr)
        lookup->FillListDropdown(kRecordKindUserGroup, &groups, selected, false, false, 0);
    FillComboFromDropdown(group_, groups);
    // Selecting by code does not send activated, so the display lists are not rebuilt here. They
    // catch up when their tab is opened or the user picks a group.
    SelectComboId(group_, selected);
}

// The ID -1 marks a person who is not stored yet. StoreControls then takes the password even if it
// was left empty, and UpdateControlStates leaves the username and the Local and Global buttons
// open to change.
void CPersonView::CreateNewRecord() {
    auto* person = new CUser();
    if (IsCustomerView()) {
        person->IsCustomer = 1;
    } else if (MayAdministerGlobalUsers()) {
        // An administrator of global users adds global users by default.
        person->IsGlobal = 1;
    }
    person->idUsrGroup = 0;
    person->m_recordId = -1;
    // record_ takes ownership and lets go of the earlier record. Pointers taken from that record,
    // including the one to its notification rules, must not be used afterwards.
    record_.reset(person);
    recordId_ = -1;
}

void CPersonView::PrepareNextAdd() {
    CreateNewRecord();
}

void CPersonView::ResetControls() {
    // Customers start with the first group in the list. Users start with none selected, which
    // StoreControls saves as group 0 if nobody chooses one.
    if (IsCustomerView() && group_->count() > 0)
        group_->setCurrentIndex(0);
    else
        group_->setCurrentIndex(-1);
    ClearControls();
}

void CPersonView::ClearControls() {
    for (QLineEdit* e : {first_, last_, username_, password_, phone_[0], phone_[1], email_}) e->clear();
    notes_->clear();
    if (company_ != nullptr) company_->clear();
    if (address_ != nullptr) address_->clear();
    if (betaSite_ != nullptr) betaSite_->setChecked(false);
    // With no entry selected, StoreControls leaves the record's phone type as it is. The email
    // type starts at its first entry instead.
    for (QComboBox* combo : phoneType_) combo->setCurrentIndex(-1);
    emailType_->setCurrentIndex(0);
    config_.Clear();
    lastLogon_->setText(QStringLiteral("Never"));
    for (QLabel* count : counts_)
        if (count != nullptr) count->setText(QStringLiteral("0 (0%)"));
    lastReport_->setText(QStringLiteral("Never"));
    if (hoursFixing_ != nullptr) hoursFixing_->setText(QStringLiteral("0 hrs"));
    if (history_ != nullptr) history_->clear();
    ClearDisplayLists();
    // Clearing an edit does not send textEdited, so the flag has to be reset by hand. Otherwise a
    // password typed for the previous person would still count as typed.
    passwordTyped_ = false;
    if (mode_ != kModeView) first_->setFocus();
}

// Local goes without a login here: choosing it erases the username and password and locks both
// edits. Switching back to Global unlocks them, given right 38, but does not bring the erased text
// back.
void CPersonView::OnLocalGlobal() {
    if (local_->isChecked()) {
        username_->clear();
        password_->clear();
        // With the flag reset, StoreControls leaves the password of a stored person alone instead
        // of overwriting it with the empty edit.
        passwordTyped_ = false;
        username_->setEnabled(false);
        password_->setEnabled(false);
    } else {
        username_->setEnabled(HasRight(38));
        password_->setEnabled(HasRight(38));
    }
}

void CPersonView::LoadControls() {
    CUser* person = Person();
    if (person == nullptr) return;
    (person->IsGlobal != 0 ? global_ : local_)->setChecked(true);
    // Must run before the username is filled in below, because for a local person it empties that
    // edit.
    OnLocalGlobal();
    first_->setText(Shown(person->FirstName));
    last_->setText(Shown(person->LastName));
    username_->setText(Shown(person->LoginName));
    // The stored password never comes back: the edit stays empty until typed in.
    password_->clear();
    passwordTyped_ = false;
    notes_->setPlainText(Shown(person->Notes));
    for (int i = 0; i < 2; ++i) {
        CAXString number;
        person->GetPhoneNumber(i, number);
        phone_[i]->setText(Shown(number));
        // Type codes start at 1, so type 3 selects position 2, "Home". A type of 0 gives -1, which
        // leaves the box without a selection.
        phoneType_[i]->setCurrentIndex(person->GetPhoneType(i) - 1);
    }
    loadedGroup_ = person->idUsrGroup;
    // A group that is not in the list leaves the box empty instead of showing the group of the
    // person loaded before.
    if (!SelectComboId(group_, person->idUsrGroup)) group_->setCurrentIndex(-1);
    emailType_->setCurrentIndex(person->GetPrimaryEmailType() - 1);
    CAXString email;
    person->GetPrimaryEmailAddress(email);
    email_->setText(Shown(email));
    if (company_ != nullptr) company_->setText(Shown(person->Company));
    if (address_ != nullptr) address_->setPlainText(Shown(person->Address));
    if (betaSite_ != nullptr) betaSite_->setChecked(person->BetaSite != 0);
    if (const CSystem* config = person->GetTestConfig()) config_.Load(*config);
    LoadStatistics(*person);
    LoadHistory(*person);
    if (IsCustomerView() && mode_ != kModeView) {
        first_->setFocus();
        first_->selectAll();
    }
    // -2 is neither "nothing selected" (-1) nor "no group" (0), so the rebuild below sees a
    // changed group. Its arguments also make it start with the defect list and not with the window
    // last chosen for another person.
    lastDisplayGroup_ = -2;
    RebuildDisplayLists(true, false);
    // Needs the controls above to be filled, because the mail status on that page is worked out
    // from what they hold.
    LoadNotifyPage();
    UpdateControlStates();
    // The point of comparison is the record as the controls give it back.
    SnapshotThroughControls();
    // Comes last because filling in the controls is not an edit by the user.
    changed_ = 0;
}

// Null once SetupForItem has removed the Notify page for lack of the right.
ax::client::CRuleConfigSelEventSubDlg* CPersonView::NotifyRulesPanel() const {
    return notify_;
}

void CPersonView::LoadNotifyPage() {
    CUser* person = Person();
    if (notify_ == nullptr || person == nullptr) return;
    RuleSetOwner owner;
    owner.userId = person->m_recordId;
    // With no group selected the ID is -1, which is raised to 0 here. The same is done when the
    // tab is opened.
    owner.templateKind = std::max(0, SelectedGroupId());
    owner.customerFilters = IsCustomerView();
    notify_->SetOwner(owner);
    // Hands over the address of the rules inside the record, not a copy, so the panel works on
    // record_ itself. The last argument is 2 for a read-only window and 1 otherwise.
    notify_->SetData(&person->GetNotifyRules(), document_, IsReadOnly() ? 2 : 1);
    UpdateEmailStatus();
}

// Runs on each change to the email edit, so the reason follows the typing before anything is
// saved. Without the Notify page there is no label to fill and the work is skipped.
void CPersonView::UpdateEmailStatus() {
    CUser* person = Person();
    const CAXLookup* lookup = document_ != nullptr ? document_->GetLookup() : nullptr;
    if (emailStatus_ == nullptr || person == nullptr || lookup == nullptr) return;
    // The reason as the controls stand now, on a copy of the record.
    std::unique_ptr<CItemToTrack> copy(person->Clone());
    auto* edited = dynamic_cast<CUser*>(copy.get());
    if (edited == nullptr) return;
    // Writing to the copy lets the lookup judge the unsaved address and type while the record
    // keeps its loaded values.
    StoreControls(edited);
    CAXString reason;
    lookup->GetEmailBlockedReason(edited, false, true, reason);
    // Set after every check, so a reason that no longer applies does not stay on the page.
    emailStatus_->setText(FromAnsi(reason.GetCString()));
}

// Percentages are shares of the project's total from the same statistics object. A logon or report
// date that is not there shows as "Never".
void CPersonView::LoadStatistics(const CUser& person) {
    const CUserStats& stats = person.GetStats();
    CAXString text;
    if (stats.m_lastLoggedIn.IsSet()) {
        stats.m_lastLoggedIn.FormatLocalDateTime(text, false, false);
        lastLogon_->setText(Shown(text));
    } else {
        lastLogon_->setText(QStringLiteral("Never"));
    }
    if (IsCustomerView()) {
        counts_[0]->setText(CountWithShare(stats.m_reported, stats.m_total));
    } else {
        // Same order as the rows built in AttachControls. All six are written, including those
        // whose labels are hidden.
        const int32_t values[6] = {stats.m_reported, stats.m_assigned, stats.m_fixed,
                                   stats.m_verified, stats.m_closed,   stats.m_reopened};
        for (int i = 0; i < 6; ++i) counts_[i]->setText(CountWithShare(values[i], stats.m_total));
    }
    const std::string reported = ShortDateText(stats.m_lastReported);
    lastReport_->setText(reported.empty() ? QStringLiteral("Never") : FromAnsi(reported));
}

void CPersonView::LoadHistory(const CUser& person) {
    if (history_ == nullptr) return;
    // Emptied before the lookups, so a customer without a history list shows an empty table and
    // not the rows of the one before.
    history_->clear();
    CAXRecordList* list = document_ != nullptr ? document_->FindCustomerHistory(person.m_recordId) : nullptr;
    CAXLookup* lookup = document_ != nullptr ? document_->GetLookup() : nullptr;
    if (list == nullptr || lookup == nullptr) return;
    // The position in this array is the table column: code 8, for example, fills column 1, the one
    // headed by %DATE_L%.
    const int32_t fields[5] = {1, 8, 2, 25, 6};
    // Rows of the record list count from 1, so the last one is GetRowCount() itself.
    for (int32_t row = 1; row <= list->GetRowCount(); ++row) {
        auto* item = new QTreeWidgetItem(history_);
        // The record ID travels with the row so that OpenHistoryDefect can find the defect without
        // going back to the list.
        item->setData(0, Qt::UserRole, list->GetRowRecordId(row));
        for (int c = 0; c < 5; ++c) {
            AXRecordListCell cell = 0;
            int32_t kind = 0;
            // A cell that cannot be read stays blank; the row remains and can still be opened.
            if (!list->GetCellByColumnCode(row, fields[c], &cell, &kind)) continue;
            CAXString text;
            lookup->FormatValue(text, RecordListCellValue(cell, kind), kind, false);
            item->setText(c, Shown(text));
        }
    }
}

void CPersonView::OpenHistoryDefect() {
    QTreeWidgetItem* item = history_ != nullptr ? history_->currentItem() : nullptr;
    if (item == nullptr || document_ == nullptr) return;
    const int32_t id = item->data(0, Qt::UserRole).toInt();
    // -1 is the ID of a record that is not stored, so there is nothing to open.
    if (id == -1) return;
    const CUserDisplaySettings* settings = document_->GetUserDisplaySettings();
    auto* ids = new CAdvDynamicArray();
    ids->AppendValue(id);
    // The person's own setting decides whether a double-click opens the defect in mode 1 or mode
    // 2. Without settings it is mode 2.
    document_->OpenRecordWindow(kRecordKindDefect, settings != nullptr && settings->doubleClickEdits != 0 ? 1 : 2,
                                ids, 1, true, 0);
}

// The target need not be record_: UpdateEmailStatus passes a copy. For that reason everything is
// written to the argument and the view's own record is not touched.
void CPersonView::StoreControls(CItemToTrack* record) {
    auto* person = dynamic_cast<CUser*>(record);
    if (person == nullptr || first_ == nullptr) return;
    if (IsCustomerView()) person->IsCustomer = 1;
    person->FirstName = Typed(first_);
    person->LastName = Typed(last_);
    person->LoginName = Typed(username_);
    // Only a typed password travels; otherwise the record keeps what it came
    // with (for a stored person the server's unchanged marker).
    if (passwordTyped_ || person->m_recordId == -1) person->Password = Typed(password_);
    person->Notes = Typed(notes_);
    for (int i = 0; i < 2; ++i) {
        person->SetPhoneNumber(i, Typed(phone_[i]));
        // Without a selection the type in the record stays as it was. Otherwise position 2,
        // "Home", is stored as type 3.
        if (phoneType_[i]->currentIndex() >= 0) person->SetPhoneType(i, phoneType_[i]->currentIndex() + 1);
    }
    CAXString email = Typed(email_);
    CAXString before;
    person->GetPrimaryEmailAddress(before);
    // The address is skipped only when it was empty and still is, so a person without one is not
    // given an empty entry. Clearing an existing address does get through.
    if (!(email.IsEmpty() && before.IsEmpty())) person->SetPrimaryEmailAddress(email);
    if (emailType_->currentIndex() >= 0) person->SetPrimaryEmailType(emailType_->currentIndex() + 1);
    if (betaSite_ != nullptr) person->BetaSite = betaSite_->isChecked() ? 1 : 0;
    if (company_ != nullptr) person->Company = Typed(company_);
    if (address_ != nullptr) person->Address = Typed(address_);
    const int32_t group = SelectedComboId(group_, 0);
    // No selection and group 0 are both stored as 0, meaning no group.
    person->idUsrGroup = group > 0 ? group : 0;
    if (CSystem* config = person->GetTestConfig()) config_.Store(*config);
    person->IsGlobal = global_->isChecked() ? 1 : 0;
}

// Checks the record and not the controls, so StoreControls must have run on it first. The reason
// for a refusal is shown here, and the caller learns only the result.
bool CPersonView::Validate() {
    const CUser* person = Person();
    if (person == nullptr) return false;
    CAXString message;
    if (person->Validate(message)) return true;
    ShowMessage(PersonText(message), kMbOk | kMbIconWarning);
    return false;
}

bool CPersonView::IsModified() {
    return ControlsDifferFromSnapshot();
}

// Settles which controls can be used from three things: the read-only mode, whether the person is
// stored, and the rights. It runs after loading and has the last word over what OnLocalGlobal
// enabled.
void CPersonView::UpdateControlStates() {
    const CUser* person = Person();
    if (person == nullptr) return;
    const bool readOnly = IsReadOnly();
    const bool stored = person->m_recordId != -1;
    const bool rights38 = HasRight(38);
    // Once a person is stored, the username and the choice between Local and Global are fixed, and
    // nothing further down enables them again.
    if (stored) {
        global_->setEnabled(false);
        local_->setEnabled(false);
        username_->setEnabled(false);
    }
    // For a user the last two entries are null, as only customers have an Address page; the loop
    // tests for that.
    QWidget* personal[] = {password_, first_, last_, phone_[0], phone_[1], phoneType_[0], phoneType_[1],
                           emailType_, email_, company_, address_};
    const bool lockedGlobal = person->IsGlobal != 0 && !MayAdministerGlobalUsers();
    if (lockedGlobal || readOnly) {
        // The directory keeps a global person's details: only its administrators change them.
        for (QWidget* w : personal)
            if (w != nullptr) w->setEnabled(false);
    } else {
        first_->setEnabled(true);
        last_->setEnabled(true);
        // A password goes with a global person, so it needs both the Global button and right 38.
        // The username below also requires that the person is new.
        password_->setEnabled(rights38 && !local_->isChecked());
        if (!stored) username_->setEnabled(rights38 && !local_->isChecked());
        for (QWidget* w : {static_cast<QWidget*>(phone_[0]), static_cast<QWidget*>(phone_[1]),
                           static_cast<QWidget*>(phoneType_[0]), static_cast<QWidget*>(phoneType_[1]),
                           static_cast<QWidget*>(emailType_), static_cast<QWidget*>(email_)})
            w->setEnabled(true);
        if (company_ != nullptr) company_->setEnabled(true);
        if (address_ != nullptr) {
            address_->setEnabled(true);
            address_->setReadOnly(false);
        }
    }
    // From here on only the read-only mode and the rights count. Notes, group and test
    // configuration of a global person can thus be edited even by someone who may not change the
    // name or phone numbers.
    if (betaSite_ != nullptr) betaSite_->setEnabled(!readOnly);
    // Read-only rather than disabled, so that long notes can still be scrolled and copied in a
    // window that only shows the record.
    notes_->setReadOnly(readOnly);
    group_->setEnabled(!readOnly && rights38 && HasRight(122));
    config_.Enable(!readOnly);
    EnableDisplaySettings();
}

void CPersonView::FillFromThisComputer() {
    // StoreControls saves the captured values only if the record has a test configuration, so
    // without one the capture would be lost.
    if (Person() != nullptr && Person()->GetTestConfig() != nullptr) config_.CaptureThisComputer();
}

void CPersonView::Print() {
    RunRecordPrint(document_, recordKind_, recordId_, record_.get(), IsCustomerView() ? "Customers" : "Users");
}

void CPersonView::Preview() {
    PreviewRecord(document_, recordKind_, recordId_, record_.get(), IsCustomerView() ? "Customers" : "Users");
}

// The print handler is asked first, and the base class sees only the commands it does not take.
bool CPersonView::OnCmdMsg(int id, CCmdUI* ui) {
    // Printing shows the stored record: only a window that edits nothing prints.
    return HandleViewModePrint(id, ui) || CItemDlgView::OnCmdMsg(id, ui);
}

// ---------------------------------------------------------------- display settings

int32_t CPersonView::SelectedDisplayKind() const {
    // 0 stands for no list window, either because the tab does not exist or because nothing is
    // selected.
    return display_ != nullptr ? SelectedComboId(display_->listWindows, 0) : 0;
}

// -1 means that nothing is selected, which RebuildDisplayLists keeps apart from group 0 when it
// looks for a change.
int32_t CPersonView::SelectedGroupId() const {
    return SelectedComboId(group_, -1);
}

void CPersonView::ClearDisplayLists() {
    if (display_ == nullptr) return;
    display_->available->clear();
    display_->displayed->clear();
    display_->listWindows->clear();
    display_->filters->clear();
}

// Always rebuilds the list of displayed columns from the person's settings. With forced it also
// refills the list windows, the available fields and, for defects, the filters. With current it
// keeps the chosen list window; otherwise it goes to the defect list.
void CPersonView::RebuildDisplayLists(bool forced, bool current) {
    CUser* person = Person();
    CAXLookup* lookup = document_ != nullptr ? document_->GetLookup() : nullptr;
    CUserDisplaySettings* settings = person != nullptr ? person->GetDisplaySettings() : nullptr;
    if (display_ == nullptr || settings == nullptr || lookup == nullptr) {
        ClearDisplayLists();
        return;
    }
    const int32_t groupId = SelectedGroupId();
    // The group decides what the other lists may offer, so a different group forces a full rebuild
    // even if the caller did not ask for one.
    if (groupId != lastDisplayGroup_) forced = true;
    lastDisplayGroup_ = groupId;
    const CUserGroup* group = nullptr;
    // Neither 0 nor -1 names a group record. The pointer then stays null, and the lookups below
    // work without a group.
    if (groupId != 0 && groupId != -1) {
        int32_t extra = 0;
        group = dynamic_cast<const CUserGroup*>(document_->GetCachedRecord(kRecordKindUserGroup, groupId, kModeView, &extra));
    }
    if (forced) {
        // Read before the box is refilled, as that would lose the selection.
        const int32_t wanted = current ? SelectedDisplayKind() : kRecordKindDefect;
        CAXDropdownData windows;
        lookup->FillRecordKindCodes(group, group != nullptr, windows, wanted);
        if (windows.GetCount() == 0) {
            ClearDisplayLists();
            return;
        }
        FillComboFromDropdown(display_->listWindows, windows);
        // The new group may not have the wanted list window; the first one offered is then taken.
        if (!SelectComboId(display_->listWindows, wanted)) display_->listWindows->setCurrentIndex(0);
    }
    // Read again because the refill above may have ended on a different window than the wanted
    // one.
    const int32_t kind = SelectedDisplayKind();
    if (kind == 0) {
        ClearDisplayLists();
        return;
    }
    // Clearing the list drops its selection, so the row is kept and restored if the new list still
    // reaches that far.
    const int displayedRow = display_->displayed->currentRow();
    CAXDropdownData shown;
    lookup->FillFieldNamesOfList(person, nullptr, kind, shown);
    display_->displayed->clear();
    for (int32_t i = 1; i <= shown.GetCount(); ++i) {
        int32_t id = 0;
        CAXString text;
        shown.GetAt(i, &id, &text);
        auto* item = new QListWidgetItem(Shown(text), display_->displayed);
        item->setData(Qt::UserRole, id);
    }
    if (displayedRow >= 0 && displayedRow < display_->displayed->count()) display_->displayed->setCurrentRow(displayedRow);
    // The available fields depend on the group and the list window, not on the columns chosen so
    // far. Adding or removing a column therefore leaves this list and its selection alone.
    if (forced) {
        CAXDropdownData available;
        const CFieldSecurityList* own = document_->GetFieldSecurity();
        lookup->FillFieldsVisible(own, group != nullptr ? &group->GetFieldSec() : nullptr, kind, true, available);
        display_->available->clear();
        for (int32_t i = 1; i <= available.GetCount(); ++i) {
            int32_t id = 0;
            CAXString text;
            available.GetAt(i, &id, &text);
            auto* item = new QListWidgetItem(Shown(text), display_->available);
            // "<not set>" stands for the field 0.
            item->setData(Qt::UserRole, id > 0 ? id : 0);
        }
    }
    const bool defects = kind == kRecordKindDefect;
    if (defects && forced) {
        // No saved filter counts as 0. If the saved one is no longer offered, the box shows its
        // first entry, but the setting keeps its value until the user picks a filter.
        const int32_t filter = settings->GetWindowAttributeValue(kRecordKindDefect).value_or(0);
        CAXDropdownData filters;
        lookup->FillFilterDropdown(filters, person->m_recordId, person->IsCustomer != 0, filter, true);
        FillComboFromDropdown(display_->filters, filters);
        if (!SelectComboId(display_->filters, filter)) display_->filters->setCurrentIndex(0);
    }
    display_->filters->setVisible(defects);
    display_->filterLabel->setVisible(defects);
}

// Either everything on the page is hidden behind a message, or all of it is shown and then limited
// by the mode and by whether the settings may be edited now.
void CPersonView::EnableDisplaySettings() {
    if (display_ == nullptr) return;
    CUser* person = Person();
    CAXLookup* lookup = document_ != nullptr ? document_->GetLookup() : nullptr;
    const bool allowed = person != nullptr && person->GetDisplaySettings() != nullptr && lookup != nullptr &&
                         lookup->AnyListedFieldHidden(document_->GetFieldSecurity(), person, false);
    if (!allowed) {
        for (QWidget* w : display_->controls) w->hide();
        display_->message->setText(
            QStringLiteral("You do not have sufficient field level security permissions to view this information."));
        display_->message->show();
        return;
    }
    for (QWidget* w : display_->controls) w->show();
    // Showing all controls has just brought the filter box back, so it is hidden again here for
    // list windows other than defects.
    const bool defects = SelectedDisplayKind() == kRecordKindDefect;
    display_->filters->setVisible(defects);
    display_->filterLabel->setVisible(defects);
    display_->message->clear();
    display_->message->hide();
    const bool readOnly = IsReadOnly();
    const bool editable = !readOnly && DisplaySettingsEditable() && display_->listWindows->count() > 0;
    // Stays usable in a read-only window too, so the columns of each list can still be looked
    // through.
    display_->listWindows->setEnabled(true);
    display_->filters->setEnabled(editable);
    display_->available->setEnabled(editable);
    display_->displayed->setEnabled(editable);
    // A read-only window needs no explanation for its locked controls, so the message appears only
    // where editing would otherwise be possible.
    if (!readOnly && !DisplaySettingsEditable()) {
        display_->message->setText(IsCustomerView() ? QStringLiteral("This customer is logged in to Ambrix Pro. "
                                                                     "Display settings cannot be modified.")
                                                    : QStringLiteral("This user is logged in to Ambrix Pro. "
                                                                     "Display settings cannot be modified."));
        display_->message->show();
    }
    UpdateDisplayButtons();
}

void CPersonView::UpdateDisplayButtons() {
    if (display_ == nullptr) return;
    const bool editable = !IsReadOnly() && DisplaySettingsEditable();
    const int row = display_->displayed->currentRow();
    const int rows = display_->displayed->count();
    display_->add->setEnabled(editable && display_->available->currentRow() >= 0);
    display_->remove->setEnabled(editable && row >= 0);
    // Rows count from 0 and -1 means no selection. With three rows, row 0 can only go down and row
    // 2 only up, since 2 < 3 - 1 is false.
    display_->up->setEnabled(editable && row > 0);
    display_->down->setEnabled(editable && row >= 0 && row < rows - 1);
}

// The first cases only react to a selection and return at once. Adding, removing and moving change
// the column list inside the record's settings, after which the displayed list is built again from
// it.
void CPersonView::OnDisplaySettingsEvent(int code) {
    CUser* person = Person();
    CUserDisplaySettings* settings = person != nullptr ? person->GetDisplaySettings() : nullptr;
    switch (code) {
        case CDisplaySettingsTab::kListWindowChosen:
            // Forced, because each list window has its own available fields, and with the current
            // choice kept so that the window just picked is not replaced by the defect list.
            RebuildDisplayLists(true, true);
            EnableDisplaySettings();
            return;
        case CDisplaySettingsTab::kFilterChosen: {
            const int32_t filter = SelectedComboId(display_->filters, -1);
            if (filter != -1 && settings != nullptr) settings->SetWindowAttributeValue(kRecordKindDefect, filter);
            return;
        }
        case CDisplaySettingsTab::kAvailableChanged:
        case CDisplaySettingsTab::kDisplayedChanged: UpdateDisplayButtons(); return;
        default: break;
    }
    const int32_t kind = SelectedDisplayKind();
    CColumnAttributeList* columns = settings != nullptr && kind != 0 ? settings->GetColumnAttributes(kind) : nullptr;
    // The buttons are already disabled in these cases; the check also covers events that arrive by
    // another way, such as a double-click.
    if (columns == nullptr || IsReadOnly() || !DisplaySettingsEditable()) return;
    const int row = display_->displayed->currentRow();
    int select = row;
    if (code == CDisplaySettingsTab::kAdd) {
        QListWidgetItem* item = display_->available->currentItem();
        if (item == nullptr) return;
        columns->AddColumn(item->data(Qt::UserRole).toInt(), kColumnWidth);
        // The new column goes to the end and becomes the selected row: the fifth column is row 4.
        select = columns->GetCount() - 1;
    } else if (code == CDisplaySettingsTab::kRemove) {
        if (row < 0) return;
        // List rows count from 0 and columns from 1, so row 2 is column 3.
        columns->DeleteItemAt(row + 1);
        // Selects the row above the removed one. If the last remaining column was removed this is
        // 0, and the range check further down then selects nothing.
        select = row > 0 ? row - 1 : 0;
    } else if (code == CDisplaySettingsTab::kUp || code == CDisplaySettingsTab::kDown) {
        const int to = code == CDisplaySettingsTab::kUp ? row - 1 : row + 1;
        // Without a selection, moving down would give to = 0, which looks valid, so the row has to
        // be tested as well.
        if (row < 0 || to < 0 || to >= columns->GetCount()) return;
        const CColumnAttribute* moved = columns->GetColumn(row + 1);
        // Field and width are copied first, because the pointer refers to the entry that is
        // deleted next.
        const int32_t field = moved->m_column;
        const int16_t width = moved->m_width;
        columns->DeleteItemAt(row + 1);
        // Works in both directions without a correction. Moving row 2 down gives to = 3: column 3
        // is deleted, the rest close up, and inserting at 4 puts it on row 3. Moving it up inserts
        // at 2, which is row 1.
        columns->InsertColumn(to + 1, field, width);
        select = to;
    } else {
        return;
    }
    RebuildDisplayLists(false, true);
    // Replaces the row restored by the rebuild, which is still the old position and not that of
    // the column just added or moved.
    if (select >= 0 && select < display_->displayed->count()) display_->displayed->setCurrentRow(select);
    UpdateDisplayButtons();
}

// ---------------------------------------------------------------- window

CPersonViewWindow::CPersonViewWindow(CDBDoc* document, int32_t kind) : CItemDlgBase(document), view_(kind) {
    // The view was given the same kind, so template, position name and pages agree. Any kind other
    // than customer is treated as a user.
    const bool customer = kind == kRecordKindCustomer;
    SetViewTemplate(customer ? 262 : 148);
    // Separate names keep the window position of customers apart from that of users.
    SetPlacementName(customer ? "CustomerViewPos" : "UserViewPos");
}
