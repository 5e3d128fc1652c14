/*
 * Runs the customer and user list windows of a project from two constant tables, so one set of
 * classes serves both kinds. A strip button, menu item or key reaches CPeopleListWindow through
 * HandleCommand or OnCmdMsg, which test the logged-on user's rights and the selection before
 * calling the method that does the work. That method collects the selected record ids, asks the
 * user where needed and hands the request to CDBDoc. Changes come back through
 * OnChangeNotifications, which drops outdated rows and has the current ones fetched again. The
 * list view and its delegate read rows straight from the shared record list data, whose rows and
 * columns count from 1 while Qt's count from 0.
 */
#include "client/records/people/people_list_window.h"

#include <QAction>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>

#include "client/records/defects/defect_controls.h"
#include "client/records/defects/people_dialogs.h"
#include "client/records/people/activation_warning_dialog.h"
#include "client/records/people/global_user_dialogs.h"
#include "client/shell/document/db_doc.h"
#include "client/shell/document/term_tokens.h"
#include "client/shell/framework/command_ids.h"
#include "client/shell/framework/frame_access.h"
#include "client/shell/services/ansi_text.h"
#include "client/shell/services/client_services.h"
#include "foundation/values/ax_array.h"
#include "model/change_notification.h"
#include "model/display_settings.h"
#include "model/lookup.h"
#include "model/record_kinds.h"
#include "model/record_list.h"
#include "model/session_rights.h"
#include "model/user.h"

using namespace ax::client;

namespace {

// Pixels left free between two neighbouring buttons that BuildTemplate adds to the strip.
constexpr int kStripGap = 6;

}  // namespace

void OpenFromList(CRecordToTrackBaseWindow& window, int mode, int32_t addExtra) {
    CDBDoc* document = window.GetDocument();
    if (document == nullptr) return;
    // Adding needs no selection, so this branch comes before any ids are gathered and passes a
    // null id array with position 1.
    if (mode == 0) {
        document->OpenRecordWindow(window.GetRecordKind(), 0, nullptr, 1, false, addExtra);
        return;
    }
    auto* ids = new CAdvDynamicArray();
    window.GetSelectedRecordIds(*ids);
    int32_t position = 1;
    // A single selected row is swapped for the ids of the whole list, so that the record window
    // can step on from it. With rows 11, 22, 33 and 22 selected, ids goes from {22} to empty to
    // {11, 22, 33}, and position becomes 2. With 11 and 33 selected this block is skipped: ids
    // stays {11, 33} and position stays 1.
    if (ids->GetCount() == 1 && window.GetListView() != nullptr) {
        const int32_t chosen = ids->GetValueAt(1);
        // The array must be emptied first; otherwise the chosen id would stand in it twice, and
        // IndexOfValue could find the copy at the front instead of the row's real place.
        ids->RemoveItems(1, 1);
        window.GetListView()->GetAllRecordIds(*ids, chosen, &position);
        position = ids->IndexOfValue(chosen);
        // IndexOfValue gives 0 for a value it does not find, which is no valid position in an
        // array counted from 1.
        if (position == 0) position = 1;
    }
    // Nothing was selected, so no window opens. The array is deleted here because it is not handed
    // on; on the other path it goes to OpenRecordWindow and is not touched again.
    if (ids->GetCount() == 0) {
        delete ids;
        return;
    }
    document->OpenRecordWindow(window.GetRecordKind(), mode, ids, position, true, 0);
}

// The user's double-click setting can turn editing off but cannot grant it. With both rights and
// doubleClickEdits 0 the result is 2; with both rights and doubleClickEdits 1 it is 1. Missing
// display settings count as "do not edit", and a missing document or security gives 0.
int DefaultOpenMode(CDBDoc* document, int32_t editRight, int32_t viewRight) {
    const CSecurity* security = document != nullptr ? document->GetSecurity() : nullptr;
    if (security == nullptr) return 0;
    const CUserDisplaySettings* settings = document->GetUserDisplaySettings();
    // Editing needs the edit right, viewing the view right: a user with
    // neither opens nothing.
    if (security->HasRight(editRight) && settings != nullptr && settings->doubleClickEdits != 0) return 1;
    return security->HasRight(viewRight) ? 2 : 0;
}

// The initialiser is positional: the inner braces fill the SimpleListKind base, and the values
// after them follow the member order of PeopleListKind, so 66 is the transfer right, 74 the
// activation right and 0 the transfer direction. Inserting or moving a member there means changing
// both tables. Customers have one statistics column, field 10, entered twice to fill the array of
// two.
const PeopleListKind& CustomerListKind() {
    static const PeopleListKind kind{
        {kRecordKindCustomer, kWindowCodeCustomers, "Customers", "CustomerListPos", "About_customers.html",
         "Customer", 56, 57, 58, 59, 55,
         {{1, 32844}, {2, 32845}, {3, 32846}, {4, 32847}, {5, 32848}, {6, 32849}, {7, 32850}, {8, 32851},
          {9, 32852}, {10, 32853}, {12, 32854}, {13, 417}}},
        66, 74, 0, "Make Customer a User\t Ctrl+M", "Transfer To User List",
        kCmdPromoteCustomer, kCmdAddGlobalCustomer, {10, 10}};
    // Views and windows keep a reference to this table rather than a copy, so it has to be static
    // and outlive them.
    return kind;
}

// Same layout as the customer table. The column numbers differ between the kinds: field 11 is a
// statistics column here, and 12 and 13 follow it.
const PeopleListKind& UserListKind() {
    static const PeopleListKind kind{
        {kRecordKindUser, kWindowCodeUsers, "Users", "UserListPos", "About_users.html", "User", 5, 6, 7, 8, 50,
         {{1, 32844}, {2, 32845}, {3, 32846}, {4, 32847}, {8, 32848}, {9, 32849}, {10, 32850}, {11, 32851},
          {12, 32852}, {13, 416}}},
        65, 73, 1, "Make User a Customer\t Ctrl+M", "Transfer To Customer List", kCmdPromoteUser,
        kCmdAddGlobalUser, {10, 11}};
    return kind;
}

// ---------------------------------------------------------------- list view

CGreyRowDelegate::CGreyRowDelegate(CRecordListView* view, std::function<bool(int row)> greyed)
    : QStyledItemDelegate(view), view_(view), greyed_(std::move(greyed)) {}

// Paints the cell entirely by itself, without the base class, from the view's list data. It
// therefore has to handle background, text colour, picture, alignment and focus mark, and a new
// visual state must be added here to be seen.
void CGreyRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const CAXRecordListData* data = view_->GetListData();
    const CAXRecordListRow* values =
        data != nullptr && data->m_list != nullptr ? data->m_list->GetRowAt(index.row() + 1) : nullptr;
    // A row that the list data does not hold is left unpainted. This return stands before
    // painter->save(), so save and restore stay paired.
    if (values == nullptr) return;
    const bool selected = (option.state & QStyle::State_Selected) != 0;
    const QPalette& palette = option.palette;
    painter->save();
    painter->fillRect(option.rect, selected ? palette.highlight() : palette.base());
    QColor text = palette.color(QPalette::Text);
    // Selection wins over grey: an inactive person who is selected shows in the highlight text
    // colour, which stays readable on the highlight background.
    if (selected)
        text = palette.color(QPalette::HighlightedText);
    else if (greyed_ && greyed_(index.row()))
        text = palette.color(QPalette::Disabled, QPalette::Text);
    // GetColumnRecord counts columns from 1, whereas CellText and the picture callback below take
    // the 0-based index.
    const CRecordListColumn* column = view_->GetColumnRecord(index.column() + 1);
    const QRect cell = option.rect.adjusted(2, 0, -2, 0);
    const QPixmap picture = picture_ ? picture_(index.row(), index.column()) : QPixmap();
    painter->setPen(text);
    if (!picture.isNull()) {
        // Centres the picture vertically: in a cell 20 pixels high, a picture of 16 starts 2
        // pixels below the top. It is drawn at its own size, not scaled to the cell.
        painter->drawPixmap(cell.left(), cell.top() + (cell.height() - picture.height()) / 2, picture);
    } else {
        const QString shown = FromAnsi(view_->CellText(index.row(), index.column()));
        Qt::Alignment align = Qt::AlignLeft;
        // Column formats 130 and 131 mean right-aligned and centred; any other format, or a
        // missing column record, leaves the text at the left.
        if (column != nullptr && column->format == 130) align = Qt::AlignRight;
        if (column != nullptr && column->format == 131) align = Qt::AlignHCenter;
        painter->drawText(cell, static_cast<int>(align | Qt::AlignVCenter | Qt::TextSingleLine),
                          option.fontMetrics.elidedText(shown, Qt::ElideRight, cell.width()));
    }
    // The focus mark goes round the first column's cell only. The rectangle is one pixel smaller
    // at the right and bottom because drawRect with a one-pixel pen reaches one pixel beyond the
    // given size.
    if ((option.state & QStyle::State_HasFocus) != 0 && index.column() == 0) {
        painter->setPen(QPen(text, 1, Qt::DotLine));
        painter->drawRect(option.rect.adjusted(0, 0, -1, -1));
    }
    painter->restore();
}

CPeopleListView::CPeopleListView(const PeopleListKind& kind) : CSimpleListView(kind), kind_(kind) {
    // The delegate gets this view as its QObject parent and is deleted with it; setItemDelegate
    // itself takes no ownership. That also keeps the captured this valid for as long as the
    // delegate can paint.
    setItemDelegate(new CGreyRowDelegate(this, [this](int row) { return IsRowInactive(row); }));
}

void CPeopleListView::OnBuildContextMenu(QMenu* menu) {
    CSimpleListView::OnBuildContextMenu(menu);
    const std::string name = kind_.name;
    AddCommand(menu, kCmdTransfer, FromAnsi(kind_.transferPrompt));
    AddCommand(menu, kCmdActivate, FromAnsi("Activate " + name));
    AddCommand(menu, kCmdInactivate, FromAnsi("Inactivate " + name));
    AddCommand(menu, kind_.promoteCommand, FromAnsi("Promote " + name));
    AddCommand(menu, kind_.addGlobalCommand, FromAnsi("Add Global " + name));
}

// Compares field numbers, not positions, so the answer holds wherever the column stands in the
// list.
bool CPeopleListView::ShowsColumn(int32_t field) const {
    for (int i = 1; i <= GetColumnCount(); ++i)
        if (const CRecordListColumn* column = GetColumnRecord(i); column != nullptr && column->field == field)
            return true;
    return false;
}

// changeBits is a mask and may carry several changes at once. Field 1 is tested for the name order
// and field 2 for groups, the latter for users only. A repaint is enough because the delegate asks
// for the cell text anew each time it paints; no rows are fetched.
void CPeopleListView::OnLookupChange(uint32_t changeBits) {
    if (((changeBits & kBitNameOrder) != 0 && ShowsColumn(1)) ||
        (kind_.kind == kRecordKindUser && (changeBits & kBitGroups) != 0 && ShowsColumn(2)))
        viewport()->update();
}

// Takes a 0-based row, as the delegate passes it, and adds 1 for the row flags. Without list data
// a row counts as active and is not greyed.
bool CPeopleListView::IsRowInactive(int row) const {
    const CAXRecordListData* data = GetListData();
    return data != nullptr && data->m_list != nullptr &&
           (data->m_list->GetRowFlags(row + 1) & kRowFlagInactive) != 0;
}

// Both flags can be set at once: with one active and one inactive person selected, Activate and
// Inactivate are both enabled, and ChangeActivation then leaves out those who need no change.
ActivationState CPeopleListView::GetActivationState() const {
    ActivationState state;
    const CAXRecordListData* data = GetListData();
    if (data == nullptr || data->m_list == nullptr || data->m_list->GetRowCount() == 0) return state;
    for (int row = 0; row < GetRowCount(); ++row) {
        // IsItemSelected counts rows from 1, IsRowInactive from 0, hence the different arguments
        // for the same row.
        if (!IsItemSelected(row + 1)) continue;
        if (IsRowInactive(row))
            state.someInactive = true;
        else
            state.someActive = true;
    }
    return state;
}

// ---------------------------------------------------------------- strip

CPeopleListCtrlView::CPeopleListCtrlView(const PeopleListKind& kind) : kind_(kind), list_(kind) {
    SetKindListTips(*this, kind);
}

// The base has to build its buttons first, because the Delete button's geometry is the starting
// point for the new ones. After a failure the extra button pointers stay null, and OnInitialUpdate
// uses two of them untested, so it may run only after this has succeeded.
bool CPeopleListCtrlView::BuildTemplate(int templateId, QSize* size) {
    if (!CRecordToTrackBaseView::BuildTemplate(templateId, size)) return false;
    // After the four buttons of the base: Add Global, Promote and, for
    // customers, Search.
    QRect at = GetButton(kCtlListDelete)->geometry();
    // at is captured by reference, so each call places its button to the right of the one before.
    // QRect::right() is left + width - 1, hence the + 1: if Delete spans 200 to 259, Add Global
    // starts at 266 and ends at 349, and Promote starts at 356.
    auto add = [this, &at](int id, const char* text, int width) {
        at = QRect(at.right() + 1 + kStripGap, at.top(), width, at.height());
        auto* b = Named(new QPushButton(QString::fromLatin1(text), this), id);
        // With tab focus only, clicking the button does not take the keyboard focus away from the
        // list.
        b->setFocusPolicy(Qt::TabFocus);
        b->setGeometry(at);
        return b;
    };
    addGlobal_ = add(kAddGlobalButton, "Add Global", 84);
    promote_ = add(kPromoteButton, "Promote", 64);
    // search_ stays null in the user list, so code using it has to test it first.
    if (kind_.kind == kRecordKindCustomer) search_ = add(kSearchButton, "Search", 64);
    // The click goes through the owner's HandleCommand, so the rights are tested again at that
    // moment and not just when the button was last enabled.
    connect(addGlobal_, &QPushButton::clicked, this, [this] {
        if (Owner() != nullptr) Owner()->HandleCommand(CPeopleListWindow::kCommandAddGlobal, 0);
    });
    connect(promote_, &QPushButton::clicked, this, [this] {
        if (Owner() != nullptr) Owner()->HandleCommand(CPeopleListWindow::kCommandPromote, 0);
    });
    if (search_ != nullptr)
        connect(search_, &QPushButton::clicked, this, [this] {
            // FindAndOpen belongs to the people window and has no command code, so the owner is
            // cast to that class; with any other owner the click does nothing.
            if (auto* owner = dynamic_cast<CPeopleListWindow*>(Owner())) owner->FindAndOpen();
        });
    return true;
}

void CPeopleListCtrlView::OnInitialUpdate() {
    CRecordToTrackBaseView::OnInitialUpdate();
    // Promote starts greyed until UpdateCommandButtons finds a selection that may be promoted.
    promote_->setEnabled(false);
    const std::string name = kind_.name;
    promote_->setToolTip(FromAnsi(WithTerms(document_, "Promote " + name)));
    addGlobal_->setToolTip(FromAnsi(WithTerms(document_, "Add Global " + name)));
    if (search_ != nullptr) {
        search_->setEnabled(true);
        search_->setToolTip(QStringLiteral("Find Customer"));
    }
}

QPushButton* CPeopleListCtrlView::GetExtraButton(int id) const {
    switch (id) {
        case kSearchButton: return search_;
        case kAddGlobalButton: return addGlobal_;
        case kPromoteButton: return promote_;
        default: return nullptr;
    }
}

// ---------------------------------------------------------------- window

// The new record's display settings may be edited (add extra 1).
CPeopleListWindow::CPeopleListWindow(const PeopleListKind& kind)
    : CKindListWindow(kind, 1), kind_(kind), view_(kind) {}

std::string CPeopleListWindow::GlobalCommandPrompt(const std::string& command) const {
    if (MayAdministerGlobalUsers()) return command;
    return command + " is unavailable: you may not administer global users. A directory administrator gives "
                     "that right in norvane-dsadmin (Edit User, Security: \"User can only manage global "
                     "users\"); it holds from your next log-on.";
}

// Either of the two extra rights is enough. Without a document or security the answer is no, so
// the global commands stay greyed.
bool CPeopleListWindow::MayAdministerGlobalUsers() const {
    const CSecurity* security = document_ != nullptr ? document_->GetSecurity() : nullptr;
    return security != nullptr && (security->HasExtraRight(1) || security->HasExtraRight(2));
}

// Returns null without a document or lookup, or for an id the lookup does not know; callers must
// test it. The person stays with the lookup and is not the caller's to delete.
CUser* CPeopleListWindow::FindPerson(int32_t id) const {
    CAXLookup* lookup = document_ != nullptr ? document_->GetLookup() : nullptr;
    return lookup != nullptr ? lookup->FindUser(id) : nullptr;
}

// The count is tested before the ids are collected, so a large selection costs nothing here. This
// test serves the button, the menu item and HandleCommand alike, which keeps them in agreement.
bool CPeopleListWindow::MayPromoteSelection() const {
    if (!MayAdministerGlobalUsers() || listView_ == nullptr || listView_->GetSelectedCount() != 1) return false;
    CAdvDynamicArray ids;
    listView_->GetSelectedRecordIds(ids);
    const CUser* person = ids.GetCount() == 1 ? FindPerson(ids.GetValueAt(1)) : nullptr;
    return person != nullptr && person->IsGlobal == 0 && person->Active != 0;
}

void CPeopleListWindow::UpdateCommandButtons() {
    CKindListWindow::UpdateCommandButtons();
    if (listView_ == nullptr || editButton_ == nullptr || deleteButton_ == nullptr) return;
    // A greyed button says why in its tool tip, which shows on a disabled button too.
    const std::string name = kind_.name;
    if (QPushButton* addGlobal = view_.GetExtraButton(CPeopleListCtrlView::kAddGlobalButton)) {
        addGlobal->setEnabled(MayAdministerGlobalUsers());
        addGlobal->setToolTip(FromAnsi(WithTerms(document_, GlobalCommandPrompt("Add Global " + name))));
    }
    const bool selected = HasSelection();
    if (QPushButton* promote = view_.GetExtraButton(CPeopleListCtrlView::kPromoteButton)) {
        promote->setEnabled(selected && MayPromoteSelection());
        promote->setToolTip(FromAnsi(WithTerms(document_, GlobalCommandPrompt("Promote " + name))));
    }
    // Search depends on rights and not on the selection, since the customer is picked in its own
    // dialog.
    if (QPushButton* search = view_.GetExtraButton(CPeopleListCtrlView::kSearchButton))
        search->setEnabled(HasRight(kind_.viewRight) || HasRight(kind_.editRight));
}

// Both codes return 0 even when the right is missing, so a refused command is not passed on to the
// base class.
int CPeopleListWindow::HandleCommand(int code, int argument) {
    switch (code) {
        case kCommandPromote:
            if (MayPromoteSelection()) PromoteSelected();
            return 0;
        case kCommandAddGlobal:
            if (MayAdministerGlobalUsers()) AddGlobal();
            return 0;
        default: return CKindListWindow::HandleCommand(code, argument);
    }
}

void CPeopleListWindow::OpenRecordById(int mode, int32_t id) {
    if (document_ == nullptr || listView_ == nullptr) return;
    auto* ids = new CAdvDynamicArray();
    int32_t position = 1;
    // The ids of the whole list are passed, not just this one, so that the record window can step
    // to the neighbouring rows.
    listView_->GetAllRecordIds(*ids, id, &position);
    position = ids->IndexOfValue(id);
    if (position == 0) position = 1;
    if (ids->GetCount() == 0) {
        delete ids;
        return;
    }
    document_->OpenRecordWindow(recordKind_, mode, ids, position, true, 0);
}

void CPeopleListWindow::FindAndOpen() {
    if (document_ == nullptr || !(HasRight(kind_.viewRight) || HasRight(kind_.editRight))) return;
    // Edits whenever the user has the edit right, regardless of the double-click setting that
    // DefaultOpenMode follows.
    const int mode = HasRight(kind_.editRight) ? 1 : 2;
    CFindCustomerDlg dialog(document_);
    // A result of -1 means that no customer was chosen, even if the dialog was closed with OK.
    if (dialog.DoModal() == kIdOk && dialog.result != -1) OpenRecordById(mode, dialog.result);
}

void CPeopleListWindow::DeleteSelected() {
    if (document_ == nullptr) return;
    CAdvDynamicArray ids;
    GetSelectedRecordIds(ids);
    if (ids.GetCount() == 0) return;
    bool global = false;
    // One global person in the selection is enough to change the question. People missing from the
    // lookup count as local, and the customer list asks its own question whatever this finds.
    for (int32_t i = 1; i <= ids.GetCount(); ++i)
        if (const CUser* person = FindPerson(ids.GetValueAt(i)); person != nullptr && person->IsGlobal != 0)
            global = true;
    std::string question;
    if (recordKind_ == kRecordKindCustomer)
        question =
            "Deleting a customer can result in lost historic information such as Reported By and %DFUS_L% Action "
            "information.  It is recommended that you \"Inactivate\" customers to avoid loss of historic "
            "information.\n\nThere is no undo available.  Are you sure you want to delete the selected customer?";
    else if (global)
        question =
            "One of the users selected is available to all databases.  Deleting this user will not remove it from "
            "any other database, it will only be disassociated from this database.  This will result in lost "
            "historic information such as Reported By and %DFUS_L% Action information.  It is recommended that "
            "you \"Inactivate\" users to avoid loss of historic information.\n\nThere is no undo available.  Are "
            "you sure you want to delete the selected user?";
    else
        question =
            "Deleting a user can result in lost historic information such as Reported By and %DFUS_L% Action "
            "information.  It is recommended that you \"Inactivate\" users to avoid loss of historic "
            "information.\n\nThere is no undo available.  Are you sure you want to delete the selected user?";
    if (ShowMessage(WithTerms(document_, question), kMbYesNo | kMbIconQuestion | kMbDefButton2) != kIdYes)
        return;
    document_->DeleteRecords(recordKind_, ids);
    UpdateTitle();
}

void CPeopleListWindow::TransferSelected() {
    if (document_ == nullptr || !HasRight(kind_.transferRight)) return;
    CAdvDynamicArray ids;
    GetSelectedRecordIds(ids);
    // The direction comes from the table of the list being shown: 0 in the customer list turns its
    // people into users, 1 in the user list turns them into customers.
    if (ids.GetCount() > 0) document_->ToggleUserCustomer(ids, kind_.transferMakesCustomers);
}

void CPeopleListWindow::ChangeActivation(bool activate) {
    if (document_ == nullptr || !HasRight(kind_.activationRight)) return;
    CAdvDynamicArray ids;
    GetSelectedRecordIds(ids);
    CAXLookup* lookup = document_->GetLookup();
    if (ids.GetCount() == 0 || lookup == nullptr) return;
    // Only inactivating asks for confirmation, and it asks before the selection is narrowed down,
    // so the question can appear even if nobody turns out to need the change.
    if (!activate &&
        ShowMessage(WithTerms(document_, "Inactive users cannot login to Ambrix, receive email, or be "
                                               "assigned %DFLP_L%.\nAre you sure you want to inactivate the "
                                               "selected user(s)?"),
                    kMbYesNo | kMbIconQuestion | kMbDefButton2) != kIdYes)
        return;
    bool global = false;
    // Runs backwards because entries are removed on the way: taking entry 2 out of {10, 20, 30}
    // moves 30 to place 2, which has been visited already, while 10 keeps its place.
    for (int32_t i = ids.GetCount(); i >= 1; --i) {
        const CUser* person = lookup->FindUser(ids.GetValueAt(i));
        // Nobody to change: unknown, or already so in the project and globally.
        const bool unchanged = person == nullptr ||
                               (activate ? person->Active != 0 && person->Enabled != 0
                                         : person->Active == 0 && person->Enabled == 0);
        // This also takes out the null case, so person can be used below. When activating, someone
        // with Active 1 but Enabled 0 stays in, because the global half still has to change.
        if (unchanged) {
            ids.RemoveItems(1, i);
            continue;
        }
        if (person->IsGlobal != 0) global = true;
    }
    // Scope 1 activates and 2 inactivates when only local people remain. Once a global person
    // remains, the mode chosen in the warning dialog replaces it, and cancelling there sends
    // nothing. A global person removed in the loop above does not cause the warning.
    uint8_t scope = activate ? 1 : 2;
    if (global) {
        CActivationWarningDialog warning(MayAdministerGlobalUsers(), activate);
        if (warning.DoModal() != kIdOk) return;
        scope = static_cast<uint8_t>(warning.ResultMode());
    }
    // The loop may have removed everyone; then no request is sent.
    if (ids.GetCount() > 0) document_->ChangeActivation(recordKind_, ids, scope);
    if (listView_ != nullptr) listView_->viewport()->update();
}

void CPeopleListWindow::PromoteSelected() {
    if (document_ == nullptr) return;
    CAdvDynamicArray ids;
    GetSelectedRecordIds(ids);
    if (ids.GetCount() != 1) return;
    document_->PromoteUser(recordKind_, ids.GetValueAt(1));
    Refresh();
}

void CPeopleListWindow::AddGlobal() {
    if (document_ == nullptr) return;
    CAddGlobalUsersDlg dialog(document_, recordKind_);
    dialog.DoModal();
}

// Handled notices remove their row first, and those whose record still matters are collected for
// refetching. In the user list, type 2 for id 7 and type 3 for id 9 remove both rows but leave
// refetch at {7}. Notices skipped with continue leave their row alone.
void CPeopleListWindow::OnChangeNotifications(CChangeNotificationList* notices) {
    if (notices == nullptr || listData_ == nullptr || listData_->m_list == nullptr || listView_ == nullptr) return;
    auto* list = static_cast<CPeopleListView*>(listView_);
    CAdvDynamicArray selected;
    // The selection has to be saved before the rows are removed, since ApplyRowChanges receives it
    // along with the changes.
    GetSelectedRecordIds(selected);
    CAdvDynamicArray refetch;
    bool changed = false;
    for (int32_t i = 1; i <= notices->GetCount(); ++i) {
        const CChangeNotification* n = notices->GetItem(i);
        if (n == nullptr) continue;
        bool again = false;
        // This test must stay ahead of the record kind test, otherwise a type 4 notice naming the
        // other kind would be skipped.
        if (n->m_changeType == 4) {
            // A person's own record changed, whatever kind the notice names.
            again = true;
        } else if (n->m_recordKind != recordKind_) {
            continue;
        } else if (n->m_changeType == 1 || n->m_changeType == 2) {
            again = true;
        } else if (n->m_changeType == 5) {
            // Statistics: only a list showing them changes.
            if (!list->ShowsColumn(kind_.statisticsColumns[0]) && !list->ShowsColumn(kind_.statisticsColumns[1]))
                continue;
            again = true;
        } else if (n->m_changeType != 3) {
            continue;
        }
        listData_->m_list->RemoveRecord(n->m_recordId);
        if (again) refetch.AppendValue(n->m_recordId);
        changed = true;
    }
    ApplyRowChanges(refetch, changed, selected);
    // The selection, or the state of the selected person, may have changed, and with it what
    // Promote and the other buttons allow.
    UpdateCommandButtons();
}

std::vector<int> CPeopleListWindow::KindMenuCommands() const {
    return {kCmdTransfer, kCmdActivate, kCmdInactivate, kind_.promoteCommand, kind_.addGlobalCommand};
}

std::string CPeopleListWindow::GetMessageString(int id) const {
    const bool customers = recordKind_ == kRecordKindCustomer;
    switch (id) {
        case kCmdDuplicate: return WithTerms(document_, customers ? "Duplicate Customer(s)" : "Duplicate User(s)");
        case kCmdTransfer: return WithTerms(document_, kind_.transferPrompt);
        case kCmdActivate: return WithTerms(document_, customers ? "Activate Customer(s)" : "Activate User(s)");
        case kCmdInactivate:
            return WithTerms(document_, customers ? "Inactivate Customer(s)" : "Inactivate User(s)");
        default:
            // The two global commands have different numbers in each kind's table, so they are not
            // constants and cannot be case labels.
            if (id == kind_.addGlobalCommand)
                return WithTerms(document_, GlobalCommandPrompt(std::string("Add Global ") + kind_.name));
            if (id == kind_.promoteCommand)
                return WithTerms(document_, GlobalCommandPrompt(std::string("Promote ") + kind_.name));
            return std::string();
    }
}

void CPeopleListWindow::UpdateMenus() {
    CRecordToTrackBaseWindow::UpdateMenus();
    QMenu* edit = FindTopMenu(QStringLiteral("&Edit"));
    if (edit == nullptr) return;
    for (int id : {kCmdDuplicate, kCmdTransfer, kCmdActivate, kCmdInactivate, kind_.addGlobalCommand,
                   kind_.promoteCommand})
        if (QAction* action = FindCommandAction(edit, id)) action->setStatusTip(FromAnsi(GetMessageString(id)));
}

// Serves two calls: with ui it only reports the command's text and whether it is enabled, without
// ui it carries the command out. Both go through the same condition, so a command shown greyed
// does not run from a shortcut either.
bool CPeopleListWindow::OnCmdMsg(int id, CCmdUI* ui) {
    const bool selected = HasSelection();
    const std::string name = kind_.name;
    auto state = [&](bool enabled, const std::string& text) {
        if (ui != nullptr) {
            ui->SetText(FromAnsi(text));
            ui->Enable(enabled);
        }
        return enabled;
    };
    auto activation = [this] {
        return listView_ != nullptr ? static_cast<CPeopleListView*>(listView_)->GetActivationState()
                                    : ActivationState{};
    };
    bool enabled = false;
    if (id == kCmdTransfer) {
        enabled = state(selected && HasRight(kind_.transferRight), kind_.transferText);
        if (ui == nullptr && enabled) TransferSelected();
    } else if (id == kCmdActivate) {
        enabled = state(selected && HasRight(kind_.activationRight) && activation().someInactive, "Activate " + name);
        if (ui == nullptr && enabled) ActivateSelected();
    } else if (id == kCmdInactivate) {
        enabled = state(selected && HasRight(kind_.activationRight) && activation().someActive, "Inactivate " + name);
        if (ui == nullptr && enabled) InactivateSelected();
    } else if (id == kind_.promoteCommand) {
        enabled = state(MayPromoteSelection(), "Promote " + name);
        if (ui == nullptr && enabled) PromoteSelected();
    } else if (id == kind_.addGlobalCommand) {
        enabled = state(MayAdministerGlobalUsers(), "Add Global " + name);
        if (ui == nullptr && enabled) AddGlobal();
    } else {
        return CKindListWindow::OnCmdMsg(id, ui);
    }
    // True means that the id belongs to this window, not that anything was done; it is returned
    // for a disabled command too, so the base class is not asked.
    return true;
}
