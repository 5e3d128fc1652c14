/*
 * These dialogs settle how the users of a database being converted are combined with the users of
 * a directory server. The list dialog shows the conflict items held by the manager and opens the
 * single-conflict dialog for a chosen row. That dialog writes the decision straight into the item,
 * which is the state both dialogs share, and the list then rereads it. Continuing is refused until
 * the manager reports the conflicts resolved and no username shared, and then the manager merges
 * the users into the output list. A third, independent dialog just asks for a merge action when
 * there was nothing to resolve.
 */
#include "convert/app/cnv_conflict_dlgs.h"

#include <memory>
#include <string>

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

#include "client/shell/framework/read_only_display.h"
#include "client/shell/framework/widget_services.h"
#include "client/shell/services/ansi_text.h"
#include "client/shell/services/client_services.h"
#include "convert/app/cnv_widgets.h"
#include "convert/conversion_log.h"
#include "model/person.h"
#include "model/user.h"

namespace {

constexpr const char* kResolveCaption = "Resolve Conflict";
constexpr const char* kConflictListCaption = "User Conflict Resolution";

// Focus moves before the message is shown, so the dialog the user returns to already has the
// control that needs correcting as its focus widget. A null focus leaves the focus where it was.
void CnvConflictError(const char* caption, const std::string& text, QWidget* focus) {
    if (focus != nullptr) focus->setFocus();
    ax::client::ShowCaptionedMessage(caption, text, ax::client::kMbOk | ax::client::kMbIconError);
}

// The actions are added in ascending numeric order, and the dialogs use the row index directly as
// the action value, both to preselect a row and to read the choice back. This holds only while
// kMergeKeepDirectoryData is 0 and the constants up to kMergeReplaceDirectoryData have no gaps, so
// reordering or sorting the rows would store the wrong action.
QComboBox* CnvMergeActionCombo(QWidget* parent) {
    auto* combo = CnvNamed(new QComboBox(parent), "m_comboMergeAction");
    for (int32_t action = kMergeKeepDirectoryData; action <= kMergeReplaceDirectoryData; ++action)
        combo->addItem(QString::fromLatin1(CNVUserConflictManager::GetMergeActionText(action)));
    return combo;
}

QString CnvText(const CAXString& text) {
    return ax::client::FromAnsi(text.GetCString());
}

// The e-mail list counts from 1, so GetAt(1) is the first address. The count is tested first, and
// a user without addresses yields an empty string, which shows as a blank field.
QString CnvFirstEmail(const CNVUser& user) {
    return user.GetEmails().GetCount() > 0 ? CnvText(user.GetEmails().GetAt(1)->Address) : QString();
}

}  // namespace

// ---------------------------------------------------------------- the list of conflicts

CUserConflictResolutionDlg::CUserConflictResolutionDlg(CNVUserConflictManager& manager, CNVUserList& output,
                                                       QWidget* parent)
    : QDialog(parent), m_manager(manager), m_output(output) {
    // Construction only builds and lays out the widgets. The rows are filled and the signals
    // connected by InitDialog, which Run calls before showing the dialog.
    setObjectName(QStringLiteral("UserConflictResolution"));
    setWindowTitle(QString::fromLatin1(kConflictListCaption));
    setModal(true);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    m_textDescription = CnvNamed(
        new QLabel(QStringLiteral("The following users conflict with previously defined users in the selected "
                                  "directory server database.  You must resolve all Username and First Name/Last "
                                  "Name conflicts before continuing with the conversion."),
                   this),
        "m_textDescription");
    m_textDescription->setWordWrap(true);
    m_listUserConflictList = CnvNamed(new QTreeWidget(this), "m_listUserConflictList");
    m_listUserConflictList->setRootIsDecorated(false);
    m_listUserConflictList->setAllColumnsShowFocus(true);
    // The column order is a contract with the rest of the class: FillList supplies its strings in
    // this order, and slotDoubleClickUserConflictList rewrites Resolution by its index, 5.
    // Inserting or moving a column means changing both.
    m_listUserConflictList->setHeaderLabels({QStringLiteral("Username"), QStringLiteral("First Name"),
                                             QStringLiteral("Last Name"), QStringLiteral("Email Address"),
                                             QStringLiteral("Conflict"), QStringLiteral("Resolution")});
    m_pushResolve = CnvNamed(new QPushButton(QStringLiteral("Resolve"), this), "m_pushResolve");
    m_textMergeAction =
        CnvNamed(new QLabel(QStringLiteral("Merge action to perform for this database:"), this), "m_textMergeAction");
    m_comboMergeAction = CnvMergeActionCombo(this);
    m_pushContinue = CnvNamed(new QPushButton(QStringLiteral("Continue Conversion"), this), "m_pushContinue");
    m_pushCancel = CnvNamed(new QPushButton(QStringLiteral("Cancel Conversion"), this), "m_pushCancel");
    auto* resolveRow = new QHBoxLayout;
    resolveRow->addStretch();
    resolveRow->addWidget(m_pushResolve);
    auto* mergeRow = new QHBoxLayout;
    mergeRow->addWidget(m_textMergeAction);
    mergeRow->addWidget(m_comboMergeAction, 1);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addStretch();
    buttonRow->addWidget(m_pushContinue);
    buttonRow->addWidget(m_pushCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_textDescription);
    layout->addWidget(m_listUserConflictList, 1);
    layout->addLayout(resolveRow);
    layout->addLayout(mergeRow);
    layout->addLayout(buttonRow);
    setTabOrder(m_listUserConflictList, m_pushResolve);
    setTabOrder(m_pushResolve, m_comboMergeAction);
    setTabOrder(m_comboMergeAction, m_pushContinue);
    setTabOrder(m_pushContinue, m_pushCancel);
    // The size hint can enlarge the dialog but never bring it below 720 by 380, which leaves room
    // for the six columns.
    resize(sizeHint().expandedTo(QSize(720, 380)));
}

// A result of 1 means that slotContinue passed its checks and the merge succeeded. Cancelling and
// a failed merge both give 0, so a caller can't tell them apart by this value.
int CUserConflictResolutionDlg::Run() {
    InitDialog();
    return ax::client::ExecDialog(this) == QDialog::Accepted ? 1 : 0;
}

// Runs at the start of every Run, so a reused dialog gets fresh rows and the default merge action,
// while the connections at the end are made once.
void CUserConflictResolutionDlg::InitDialog() {
    for (QWidget* widget : std::initializer_list<QWidget*>{m_listUserConflictList, m_pushResolve, m_textMergeAction,
                                                            m_comboMergeAction})
        widget->setEnabled(true);
    m_comboMergeAction->setCurrentIndex(kMergeFillEmptyDirectoryFields);
    FillList();
    // Called by hand because on the first run the selection signal is not connected yet. The
    // refilled list has no selected row, so Resolve starts out disabled.
    slotItemchangedUserConflictList();
    // Connecting again on a second Run would make each click call its slot twice, for instance
    // opening the resolve dialog two times for one click.
    if (m_connected) return;
    m_connected = true;
    connect(m_pushResolve, &QPushButton::clicked, this, [this] { slotResolve(); });
    connect(m_listUserConflictList, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* row, int) { slotDoubleClickUserConflictList(row); });
    connect(m_listUserConflictList, &QTreeWidget::itemSelectionChanged, this,
            [this] { slotItemchangedUserConflictList(); });
    connect(m_pushContinue, &QPushButton::clicked, this, [this] { slotContinue(); });
    connect(m_pushCancel, &QPushButton::clicked, this, [this] { slotCancel(); });
}

void CUserConflictResolutionDlg::FillList() {
    m_listUserConflictList->clear();
    // The manager numbers its items from 1 up to and including the count, so the loop does the
    // same.
    for (int32_t i = 1; i <= m_manager.GetItemCount(); ++i) {
        CNVUserConflictItem* item = m_manager.GetItem(i);
        // Items that are hidden or have no project user get no row, so a row's position may differ
        // from its item number. If item 2 of 3 is hidden, the second row stands for item 3.
        if (item == nullptr || !item->m_visible || item->m_projectUser == nullptr) continue;
        CUser& user = *item->m_projectUser;
        // The tree given as parent owns the row, and clear() deletes it on the next fill. The name
        // columns show the project user's own values, so an edit made in the resolve dialog shows
        // up here only as a changed Resolution.
        auto* row = new QTreeWidgetItem(
            m_listUserConflictList,
            {CnvText(user.LoginName), CnvText(user.FirstName), CnvText(user.LastName),
             CnvText(user.GetPrimaryEmailAddressRef()),
             QString::fromLatin1(CNVUserConflictManager::GetConflictTypeText(item->m_kind)),
             QString::fromLatin1(CNVUserConflictManager::GetConflictStateText(item->m_state))});
        // The manager's item number travels with the row, in column 0. ItemOf depends on it to
        // find the item again, whatever rows were skipped.
        row->setData(0, Qt::UserRole, i);
    }
    // Done after the rows exist, so that the widths fit their contents as well as the headers.
    for (int c = 0; c < m_listUserConflictList->columnCount(); ++c) m_listUserConflictList->resizeColumnToContents(c);
}

// Maps a row back to its item through the number stored by FillList. A null row gives null, which
// lets callers pass on an empty selection unchecked. The mapping holds as long as the manager's
// numbering does not change between filling the list and using the row.
CNVUserConflictItem* CUserConflictResolutionDlg::ItemOf(QTreeWidgetItem* row) const {
    return row != nullptr ? m_manager.GetItem(row->data(0, Qt::UserRole).toInt()) : nullptr;
}

// The button takes the same path as a double click. With nothing selected it passes null, which
// ItemOf turns into a null item, and the handler returns without opening anything.
void CUserConflictResolutionDlg::slotResolve() {
    const QList<QTreeWidgetItem*> selected = m_listUserConflictList->selectedItems();
    slotDoubleClickUserConflictList(selected.isEmpty() ? nullptr : selected.front());
}

void CUserConflictResolutionDlg::slotDoubleClickUserConflictList(QTreeWidgetItem* row) {
    CNVUserConflictItem* item = ItemOf(row);
    if (item == nullptr) return;
    CResolveConflictDlg resolve(m_manager);
    // The conflict must be set before Run. SetConflict refuses an item that lacks a project or
    // directory user, and also a missing directory list, in which case no dialog appears.
    if (!resolve.SetConflict(item, m_manager.DirectoryUsers())) return;
    // The resolve dialog changes the item only when it is accepted, so after a cancel the row is
    // still right. After an acceptance just the Resolution text can differ, and refilling the list
    // would lose the selection.
    if (resolve.Run() == 1)
        row->setText(5, QString::fromLatin1(CNVUserConflictManager::GetConflictStateText(item->m_state)));
}

void CUserConflictResolutionDlg::slotItemchangedUserConflictList() {
    m_pushResolve->setEnabled(!m_listUserConflictList->selectedItems().isEmpty());
}

// The checks run from general to specific: first that the conflicts are resolved, then that the
// resolutions don't collide with each other. Either failure keeps the dialog open so the user can
// correct a row. The output list is not touched until both have passed.
void CUserConflictResolutionDlg::slotContinue() {
    if (!m_manager.AreConflictsResolved()) {
        CnvConflictError(kConflictListCaption,
                         "All username and first name/last name conflicts must be resolved before continuing with "
                         "the conversion.",
                         m_listUserConflictList);
        return;
    }
    // The last guard of one login name to one user: however the items were
    // resolved, two of them must not end with one username.
    const std::string shared = m_manager.FindSharedResultingLogin();
    // An empty string means that no username is shared; otherwise it is the username in question
    // and goes into the message.
    if (!shared.empty()) {
        CnvConflictError(kConflictListCaption,
                         "Two users of this database would have the username \"" + shared +
                             "\".  Please resolve one of them differently.",
                         m_listUserConflictList);
        return;
    }
    // Stored in the member as well as passed to the merge, so the choice outlives the combo box's
    // current state. The index is the action value because of the way CnvMergeActionCombo fills
    // the box.
    m_mergeAction = m_comboMergeAction->currentIndex();
    // A failed merge calls the base class reject directly. Going through this class's own reject
    // would log that the user cancelled the conversion, which is not what happened.
    if (m_manager.MergeUsers(m_output, m_mergeAction))
        accept();
    else
        QDialog::reject();
}

// Overriding reject, rather than logging in the button's slot, also catches Escape and the
// window's close button, since Qt routes both through this virtual method.
void CUserConflictResolutionDlg::reject() {
    AddConversionLogMessage(kConvError, "Conversion was cancelled by the user.", 0, nullptr, nullptr);
    QDialog::reject();
}

// ---------------------------------------------------------------- one conflict

CResolveConflictDlg::CResolveConflictDlg(CNVUserConflictManager& manager) : QDialog(nullptr), m_manager(manager) {
    setObjectName(QStringLiteral("ResolveConflict"));
    setWindowTitle(QString::fromLatin1(kResolveCaption));
    setModal(true);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    textLabel4 = CnvNamed(new QLabel(QStringLiteral("The directory server contains the following user information:"),
                                     this),
                          "textLabel4");
    // The four arrays below run in parallel: index i gives the label text, the label's object
    // name, the member to fill and that member's object name. Storing the members' addresses lets
    // one loop create the widgets and assign them. A new row needs an entry in each array and a
    // higher loop limit.
    auto* shown = new QGridLayout;
    const char* shownLabels[] = {"Username:", "First Name:", "Last Name:", "Email Address:"};
    const char* shownNames[] = {"textLabel5", "textLabel6", "textLabel7", "textLabel8"};
    QLineEdit** displays[] = {&m_textUsername, &m_textFirstName, &m_textLastName, &m_textEmailAddress};
    const char* displayNames[] = {"m_textUsername", "m_textFirstName", "m_textLastName", "m_textEmailAddress"};
    for (int i = 0; i < 4; ++i) {
        shown->addWidget(CnvNamed(new QLabel(QString::fromLatin1(shownLabels[i]), this), shownNames[i]), i, 0);
        *displays[i] = CnvNamed(new QLineEdit(this), displayNames[i]);
        (*displays[i])->setFrame(false);
        shown->addWidget(*displays[i], i, 1);
    }
    textLabel13 = CnvNamed(
        new QLabel(QStringLiteral("Select the action you want to take to resolve the conflict:"), this), "textLabel13");
    // The three radio buttons below are all children of this box. Qt makes radio buttons with the
    // same parent mutually exclusive, so giving one a different parent would allow two choices at
    // once.
    auto* buttonGroup1 = CnvNamed(new QGroupBox(this), "buttonGroup1");
    m_radioEditUserInformation =
        CnvNamed(new QRadioButton(QStringLiteral("Edit User Information"), buttonGroup1), "m_radioEditUserInformation");
    m_radioEditUserInformation->setChecked(true);
    auto* edits = new QGridLayout;
    const char* editLabels[] = {"Username:", "First Name:", "Last Name:"};
    const char* editLabelNames[] = {"textLabel14", "textLabel15", "textLabel16"};
    // Same scheme as above, for the three fields that can be edited. The e-mail address is
    // displayed but has no edit field.
    QLineEdit** lines[] = {&m_lineUsername, &m_lineFirstName, &m_lineLastName};
    const char* lineNames[] = {"m_lineUsername", "m_lineFirstName", "m_lineLastName"};
    for (int i = 0; i < 3; ++i) {
        edits->addWidget(CnvNamed(new QLabel(QString::fromLatin1(editLabels[i]), buttonGroup1), editLabelNames[i]), i,
                         0);
        *lines[i] = CnvNamed(new QLineEdit(buttonGroup1), lineNames[i]);
        edits->addWidget(*lines[i], i, 1);
    }
    textLabel1 = CnvNamed(new QLabel(QStringLiteral("Note: The username and password in the directory server will "
                                                    "always replace the username and password in the Ambrix "
                                                    "database."),
                                     buttonGroup1),
                          "textLabel1");
    textLabel1->setWordWrap(true);
    QPalette red = textLabel1->palette();
    red.setColor(QPalette::WindowText, QColor(255, 0, 0));
    textLabel1->setPalette(red);
    m_pushReset = CnvNamed(new QPushButton(QStringLiteral("Reset"), buttonGroup1), "m_pushReset");
    m_radioAcceptUserInformation = CnvNamed(
        new QRadioButton(QStringLiteral("Accept User Information As Is"), buttonGroup1), "m_radioAcceptUserInformation");
    m_radioMergeUserInformation = CnvNamed(new QRadioButton(QStringLiteral("Merge User Information"), buttonGroup1),
                                           "m_radioMergeUserInformation");
    m_comboMergeAction = CnvMergeActionCombo(buttonGroup1);
    auto* group = new QVBoxLayout(buttonGroup1);
    group->addWidget(m_radioEditUserInformation);
    auto* editBlock = new QHBoxLayout;
    editBlock->addSpacing(20);
    editBlock->addLayout(edits, 1);
    group->addLayout(editBlock);
    auto* resetRow = new QHBoxLayout;
    resetRow->addSpacing(20);
    resetRow->addWidget(textLabel1, 1);
    resetRow->addWidget(m_pushReset);
    group->addLayout(resetRow);
    group->addWidget(m_radioAcceptUserInformation);
    group->addWidget(m_radioMergeUserInformation);
    auto* comboRow = new QHBoxLayout;
    comboRow->addSpacing(20);
    comboRow->addWidget(m_comboMergeAction, 1);
    group->addLayout(comboRow);
    m_pushOK = CnvNamed(new QPushButton(QStringLiteral("OK"), this), "m_pushOK");
    // As the default button, OK also answers Enter, so slotOK has to validate everything itself.
    m_pushOK->setDefault(true);
    m_pushCancel = CnvNamed(new QPushButton(QStringLiteral("Cancel"), this), "m_pushCancel");
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addStretch();
    buttonRow->addWidget(m_pushOK);
    buttonRow->addWidget(m_pushCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(textLabel4);
    layout->addLayout(shown);
    layout->addWidget(textLabel13);
    layout->addWidget(buttonGroup1);
    layout->addLayout(buttonRow);
    setTabOrder(m_radioEditUserInformation, m_lineUsername);
    setTabOrder(m_lineUsername, m_lineFirstName);
    setTabOrder(m_lineFirstName, m_lineLastName);
    setTabOrder(m_lineLastName, m_pushReset);
    setTabOrder(m_pushReset, m_comboMergeAction);
    setTabOrder(m_comboMergeAction, m_pushOK);
    setTabOrder(m_pushOK, m_pushCancel);
    resize(sizeHint().expandedTo(QSize(460, 420)));
}

// Stores the pointers only if all the parts needed later are present, which is why InitDialog and
// the slots dereference them without checks. The item and the list are not copied, so both must
// outlive the dialog's use. On failure, whatever was set earlier stays in place.
bool CResolveConflictDlg::SetConflict(CNVUserConflictItem* item, CNVUserList* directoryUsers) {
    if (item == nullptr || directoryUsers == nullptr || item->m_projectUser == nullptr ||
        item->m_directoryUser == nullptr)
        return false;
    m_item = item;
    m_directoryUsers = directoryUsers;
    return true;
}

int CResolveConflictDlg::Run() {
    // Without a successful SetConflict there is nothing to show, and the result is the same as for
    // a cancel.
    if (m_item == nullptr) return 0;
    InitDialog();
    return ax::client::ExecDialog(this) == QDialog::Accepted ? 1 : 0;
}

void CResolveConflictDlg::InitDialog() {
    // Accepting the user unchanged is offered only when last name and e-mail address match. For
    // the other kinds the user has to edit or merge. EditedValuesAreFree draws the same line by
    // letting this kind of match pass.
    const bool lastNameEmail = m_item->m_kind == kConflictLastNameEmail;
    m_radioAcceptUserInformation->setEnabled(lastNameEmail);
    const CNVUser& directory = *m_item->m_directoryUser;
    m_textUsername->setText(CnvText(directory.LoginName));
    m_textFirstName->setText(CnvText(directory.FirstName));
    m_textLastName->setText(CnvText(directory.LastName));
    m_textEmailAddress->setText(CnvFirstEmail(directory));
    const CUser& project = *m_item->m_projectUser;
    // Prefers an earlier edit over the database's own value. With the login "jsmith" and a stored
    // edit "jsmith2" the field shows "jsmith2"; without an edit it shows "jsmith". Empty can stand
    // for "not edited" because slotOK refuses empty fields.
    const auto valueOr = [](const CAXString& edited, const CAXString& own) {
        return CnvText(edited.IsEmpty() ? own : edited);
    };
    m_lineUsername->setText(valueOr(m_item->m_editedLogin, project.LoginName));
    m_lineFirstName->setText(valueOr(m_item->m_editedFirstName, project.FirstName));
    m_lineLastName->setText(valueOr(m_item->m_editedLastName, project.LastName));
    m_comboMergeAction->setCurrentIndex(m_item->m_mergeAction);
    // Reopening a resolved conflict restores the choice made before. Each slot is called by hand
    // because setChecked does not emit clicked, and without the call the fields would not be
    // enabled to suit the selected option.
    switch (m_item->m_state) {
        case kResolutionEdited:
            m_radioEditUserInformation->setChecked(true);
            slotClickEditUser();
            break;
        case kResolutionMerged:
            m_radioMergeUserInformation->setChecked(true);
            slotClickMergeUser();
            break;
        case kResolutionAcceptAsIs:
            m_radioAcceptUserInformation->setChecked(true);
            slotClickAcceptUser();
            break;
        default:
            // Not resolved yet: the preselected option is the least effort the conflict kind
            // permits, accepting as is for a last name and e-mail match and editing otherwise.
            // Accept must not be preselected for other kinds, since its button is disabled for
            // them.
            if (lastNameEmail) {
                m_radioAcceptUserInformation->setChecked(true);
                slotClickAcceptUser();
            } else {
                m_radioEditUserInformation->setChecked(true);
                slotClickEditUser();
            }
    }
    // The directory values are for comparison only, so they are drawn on the dialog's own
    // background to set them apart from the fields that can be edited.
    const QColor background = palette().color(QPalette::Window);
    for (QLineEdit* display : {m_textUsername, m_textFirstName, m_textLastName, m_textEmailAddress})
        MakeReadOnlyDisplay(display, background, true);
    // As in the list dialog, a second Run must not connect the signals again, or one click on OK
    // would run slotOK twice.
    if (m_connected) return;
    m_connected = true;
    connect(m_pushOK, &QPushButton::clicked, this, [this] { slotOK(); });
    connect(m_pushCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_radioEditUserInformation, &QRadioButton::clicked, this, [this] { slotClickEditUser(); });
    connect(m_radioMergeUserInformation, &QRadioButton::clicked, this, [this] { slotClickMergeUser(); });
    connect(m_radioAcceptUserInformation, &QRadioButton::clicked, this, [this] { slotClickAcceptUser(); });
    connect(m_pushReset, &QPushButton::clicked, this, [this] { slotReset(); });
}

// Together with the next two slots, this keeps just the inputs of the selected option enabled.
// Each slot sets the state of all five controls, so they can be called in any order without
// depending on the previous choice.
void CResolveConflictDlg::slotClickEditUser() {
    for (QWidget* widget : std::initializer_list<QWidget*>{m_lineUsername, m_lineFirstName, m_lineLastName, m_pushReset})
        widget->setEnabled(true);
    m_comboMergeAction->setEnabled(false);
}

void CResolveConflictDlg::slotClickMergeUser() {
    for (QWidget* widget : std::initializer_list<QWidget*>{m_lineUsername, m_lineFirstName, m_lineLastName, m_pushReset})
        widget->setEnabled(false);
    m_comboMergeAction->setEnabled(true);
}

// Accepting takes no further input, so both the edit fields and the merge action are disabled.
// Their contents are kept and reappear if the user switches back.
void CResolveConflictDlg::slotClickAcceptUser() {
    for (QWidget* widget : std::initializer_list<QWidget*>{m_lineUsername, m_lineFirstName, m_lineLastName, m_pushReset,
                                                            m_comboMergeAction})
        widget->setEnabled(false);
}

// Goes back to the database's own values, not to the last stored edit. Only the fields change; an
// edit already stored in the item stays until OK replaces it.
void CResolveConflictDlg::slotReset() {
    const CUser& project = *m_item->m_projectUser;
    m_lineUsername->setText(CnvText(project.LoginName));
    m_lineFirstName->setText(CnvText(project.FirstName));
    m_lineLastName->setText(CnvText(project.LastName));
}

// Tests the entered values in two stages, first against the directory users and then against the
// other users of this database. It reports a failure itself, so slotOK simply returns when the
// result is false.
bool CResolveConflictDlg::EditedValuesAreFree(const QString& login, const QString& first, const QString& last) {
    bool free = false;
    try {
        // The values are tried on a clone, so the project user keeps its original data whatever
        // the outcome. Reset and the row texts in the list rely on that. The unique_ptr frees the
        // clone on every path, including an exception.
        std::unique_ptr<CItemToTrack> cloned(m_item->m_projectUser->Clone());
        // If the clone is not a CUser, free stays false and the values are refused rather than
        // accepted untested.
        auto* copy = dynamic_cast<CUser*>(cloned.get());
        if (copy != nullptr) {
            copy->LoginName.Assign(login.toLatin1().constData());
            copy->FirstName.Assign(first.toLatin1().constData());
            copy->LastName.Assign(last.toLatin1().constData());
            int32_t kind = kConflictNone;
            m_directoryUsers->FindMatch(*copy, kind);
            // A match on last name and e-mail address does not block the edit, because that kind
            // may also be accepted as is. Any other match means the new values still collide with
            // a directory user.
            free = kind == kConflictNone || kind == kConflictLastNameEmail;
        }
    } catch (...) {
        // An exception is logged and counts as a conflict, so the user sees the same message as
        // for a real collision and the dialog stays open.
        CatchAllLog(kConvError, "CResolveConflictDlg::slotOK()");
        free = false;
    }
    if (!free) {
        CnvConflictError(kResolveCaption, "The entered values will result in a conflict with an existing directory "
                                          "server user.",
                         m_lineUsername);
        return false;
    }
    // Another user of this database must not end with the same username.
    if (m_manager.OtherItemWithLogin(m_item, login.toLatin1().toStdString()) != nullptr) {
        CnvConflictError(kResolveCaption, "The entered username is already used by another user of this database.",
                         m_lineUsername);
        return false;
    }
    return true;
}

// Each branch follows one pattern: validate, write the decision into the item, then accept. A
// failed check returns before anything is written, so the item keeps its earlier resolution and
// the dialog stays open.
void CResolveConflictDlg::slotOK() {
    if (m_radioEditUserInformation->isChecked()) {
        const QString login = m_lineUsername->text();
        const QString first = m_lineFirstName->text();
        const QString last = m_lineLastName->text();
        // The fields are checked from top to bottom and the first empty one gets the focus, so the
        // user sees one message at a time. Empty values must not be stored, as InitDialog would
        // take them for "not edited".
        if (login.isEmpty()) return CnvConflictError(kResolveCaption, "Username is a required field.", m_lineUsername);
        if (first.isEmpty())
            return CnvConflictError(kResolveCaption, "First Name is a required field.", m_lineFirstName);
        if (last.isEmpty()) return CnvConflictError(kResolveCaption, "Last Name is a required field.", m_lineLastName);
        if (!EditedValuesAreFree(login, first, last)) return;
        m_item->m_state = kResolutionEdited;
        m_item->m_editedLogin.Assign(login.toLatin1().constData());
        m_item->m_editedFirstName.Assign(first.toLatin1().constData());
        m_item->m_editedLastName.Assign(last.toLatin1().constData());
        accept();
        return;
    }
    if (m_radioMergeUserInformation->isChecked()) {
        // Two project users merged into one directory user would share its username.
        if (m_manager.OtherItemMergedInto(m_item, m_item->m_directoryUser) != nullptr)
            return CnvConflictError(kResolveCaption,
                                    "Another user of this database is already merged into this directory server user.",
                                    m_comboMergeAction);
        // The strings of an earlier edit are left in the item. The state alone says which
        // resolution applies, and the old edit is shown again if the conflict is reopened.
        m_item->m_state = kResolutionMerged;
        m_item->m_mergeAction = m_comboMergeAction->currentIndex();
        accept();
        return;
    }
    // Neither of the other options is checked, so this is Accept. The login compared is the
    // project user's own, not the text in the disabled field, which may still hold an edit that
    // was given up.
    if (m_manager.OtherItemWithLogin(m_item, m_item->m_projectUser->LoginName.GetCString()) != nullptr)
        return CnvConflictError(kResolveCaption, "The username is already used by another user of this database.",
                                m_radioAcceptUserInformation);
    m_item->m_state = kResolutionAcceptAsIs;
    accept();
}

// ---------------------------------------------------------------- the merge action alone

CSelectMergeActionDlg::CSelectMergeActionDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("SelectMergeActionDlg"));
    setWindowTitle(QStringLiteral("Select Merge Action"));
    setModal(true);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    textLabel1 = CnvNamed(new QLabel(QStringLiteral("No Username or First Name/Last Name conflicts were found.  Select "
                                                    "a merge action to perform."),
                                     this),
                          "textLabel1");
    textLabel1->setWordWrap(true);
    m_textMergeAction = CnvNamed(new QLabel(QStringLiteral("Merge action:"), this), "m_textMergeAction");
    m_comboMergeAction = CnvMergeActionCombo(this);
    checkBox1 = CnvNamed(new QCheckBox(this), "checkBox1");
    // A QCheckBox does not wrap its own text, so this long sentence sits in a separate label
    // beside a check box without text.
    textLabel2 = CnvNamed(
        new QLabel(QStringLiteral("Apply this merge action to all databases without conflicts until a conflict is found"),
                   this),
        "textLabel2");
    textLabel2->setWordWrap(true);
    textLabel2->setBuddy(checkBox1);
    m_pushContinue = CnvNamed(new QPushButton(QStringLiteral("Continue Conversion"), this), "m_pushContinue");
    m_pushCancel = CnvNamed(new QPushButton(QStringLiteral("Cancel Conversion"), this), "m_pushCancel");
    auto* mergeRow = new QHBoxLayout;
    mergeRow->addWidget(m_textMergeAction);
    mergeRow->addWidget(m_comboMergeAction, 1);
    auto* checkRow = new QHBoxLayout;
    checkRow->addWidget(checkBox1);
    checkRow->addWidget(textLabel2, 1);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addStretch();
    buttonRow->addWidget(m_pushContinue);
    buttonRow->addWidget(m_pushCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(textLabel1);
    layout->addLayout(mergeRow);
    layout->addLayout(checkRow);
    layout->addLayout(buttonRow);
    resize(sizeHint().expandedTo(QSize(460, 170)));
    // Nothing has to be loaded per run apart from the two defaults set in Run, so the signals can
    // be connected here once, without the guard flag the other dialogs need.
    connect(m_pushContinue, &QPushButton::clicked, this, [this] { slotContinue(); });
    connect(m_pushCancel, &QPushButton::clicked, this, [this] { slotCancel(); });
}

// Resets both inputs each time, so a choice from an earlier run, above all the check mark for all
// databases, is not carried over unnoticed.
int CSelectMergeActionDlg::Run() {
    m_comboMergeAction->setCurrentIndex(kMergeFillEmptyDirectoryFields);
    checkBox1->setChecked(false);
    return ax::client::ExecDialog(this) == QDialog::Accepted ? 1 : 0;
}

// The choices are copied into members before the dialog closes. They are written only here, so
// after a cancel they still hold what they held before and should be read only when Run returned
// 1.
void CSelectMergeActionDlg::slotContinue() {
    m_mergeAction = m_comboMergeAction->currentIndex();
    m_applyToAll = checkBox1->isChecked() ? 1 : 0;
    accept();
}

// As in the list dialog, this override logs every way of cancelling, including Escape and closing
// the window, before the base class ends the dialog.
void CSelectMergeActionDlg::reject() {
    AddConversionLogMessage(kConvError, "Conversion Cancelled", 0, nullptr, nullptr);
    QDialog::reject();
}
