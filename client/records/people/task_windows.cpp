/*
 * Shows tasks and defects together in one list and edits a single task in a form. A row id above
 * zero is a task and one below zero a defect, so commands on the selection first split it by sign
 * and hand the document positive ids. The document opens, deletes and duplicates the records;
 * change notices then come back to the list window, which replaces the affected rows. The form
 * fills its controls from a task, takes a snapshot to detect edits, and writes the controls back
 * into the record it is given.
 */
#include "client/records/people/task_windows.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "client/records/defects/defect_controls.h"
#include "client/records/people/record_view_parts.h"
#include "client/records/people/simple_list_window.h"
#include "client/records/people/people_list_window.h"
#include "client/shell/document/db_doc.h"
#include "client/shell/framework/command_ids.h"
#include "client/shell/framework/commands.h"
#include "client/shell/framework/frame_access.h"
#include "client/shell/framework/print_options.h"
#include "client/shell/services/ansi_text.h"
#include "client/shell/services/client_services.h"
#include "foundation/values/ax_array.h"
#include "foundation/values/ax_dropdown.h"
#include "model/change_notification.h"
#include "model/display_settings.h"
#include "model/lookup.h"
#include "model/record_kinds.h"
#include "model/record_list.h"
#include "model/session_rights.h"
#include "model/task.h"

using namespace ax::client;

namespace {

// Both the done mark in CellIcon and the greying in the row delegate test this bit of the row
// flags.
constexpr uint32_t kRowClosed = 0x4000;
constexpr int32_t kPriorityList = AXFourCC("prio");
// A column code, not a position: it is compared with a column record's field and used to fetch the
// cell, wherever the column stands.
constexpr int32_t kTaskTypeField = 2;

// The small pictures of the Workbook's cells, drawn once each.
QPixmap TaskIconPicture(int32_t icon) {
    // A null pixmap means "not drawn yet", so each picture is painted on its first request and
    // shared afterwards. QPixmap needs the running GUI application, so this must not be called
    // before that exists.
    static QPixmap done, assignment, ownTask;
    QPixmap* picture = icon == CTaskListView::kIconDone         ? &done
                       : icon == CTaskListView::kIconAssignment ? &assignment
                       : icon == CTaskListView::kIconOwnTask    ? &ownTask
                                                                : nullptr;
    // Any other code, including the 0 that CellIcon returns for no picture, gives a null pixmap.
    if (picture == nullptr) return QPixmap();
    if (!picture->isNull()) return *picture;
    *picture = QPixmap(12, 12);
    // A new QPixmap has undefined contents, so it must be filled before anything is painted over
    // it.
    picture->fill(Qt::transparent);
    QPainter painter(picture);
    painter.setRenderHint(QPainter::Antialiasing);
    // The two strokes share the point (5,9): a short one down to it and a long one up to (10,2),
    // which together make a tick.
    if (icon == CTaskListView::kIconDone) {
        painter.setPen(QPen(QColor(40, 140, 60), 2));
        painter.drawLine(QPoint(2, 6), QPoint(5, 9));
        painter.drawLine(QPoint(5, 9), QPoint(10, 2));
    } else if (icon == CTaskListView::kIconAssignment) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(200, 50, 40));
        painter.drawEllipse(QRect(2, 2, 8, 8));
    } else {
        // Unknown codes have already returned above, so this branch is reached for kIconOwnTask
        // alone.
        painter.setPen(QPen(QColor(60, 90, 170), 1));
        painter.setBrush(QColor(255, 250, 210));
        painter.drawRect(QRect(2, 1, 8, 10));
        painter.drawLine(QPoint(4, 4), QPoint(8, 4));
        painter.drawLine(QPoint(4, 7), QPoint(8, 7));
    }
    return *picture;
}

// With no document or no security object the answer is no, so callers need not check for either
// before asking.
bool TaskRight(CDBDoc* document, int32_t right) {
    const CSecurity* security = document != nullptr ? document->GetSecurity() : nullptr;
    return security != nullptr && security->HasRight(right);
}

CDBDoc* TaskOwnerDocument(const CRecordListView* view) {
    return view->GetOwner() != nullptr ? view->GetOwner()->GetDocument() : nullptr;
}

// The list's row ids of one sign in display order, as positive ids, and
// the 1-based position of chosen (positive) among them.
void RowsOfSign(CRecordListView* view, bool defects, int32_t chosen, CAdvDynamicArray& ids, int32_t* position) {
    // With list ids 5, -7, 9, -3, defects true and chosen 3, ids becomes 7, 3 and position 2. If
    // chosen is not found, position stays 1, the first record.
    CAdvDynamicArray all;
    int32_t ignored = 1;
    view->GetAllRecordIds(all, 0, &ignored);
    *position = 1;
    for (int32_t i = 1; i <= all.GetCount(); ++i) {
        const int32_t id = all.GetValueAt(i);
        // 0 and -1 do not count as records; -1 is also the id a record has before it is saved. The
        // last test drops rows of the other kind.
        if (id == 0 || id == -1 || (id < 0) != defects) continue;
        ids.AppendValue(defects ? -id : id);
        // The id was appended just above, so the new count is its 1-based position.
        if ((defects ? -id : id) == chosen) *position = ids.GetCount();
    }
}

}  // namespace

// ---------------------------------------------------------------- list

int32_t CTaskListView::CellIcon(int row, int column) const {
    // The view counts rows and columns from 0, while the column records and the record list count
    // from 1, hence the + 1 on each lookup.
    const CAXRecordListData* data = GetListData();
    const CRecordListColumn* record = GetColumnRecord(column + 1);
    if (data == nullptr || data->m_list == nullptr || record == nullptr) return 0;
    // The picture column has no cell value to read; its mark comes from the row flags alone.
    if (record->field == -1) return (data->m_list->GetRowFlags(row + 1) & kRowClosed) != 0 ? kIconDone : 0;
    if (record->field != kTaskTypeField) return 0;
    AXRecordListCell cell = 0;
    int32_t kind = 0;
    if (!data->m_list->GetCellByColumnCode(row + 1, kTaskTypeField, &cell, &kind)) return 0;
    // The raw cell has a meaning only together with its kind, so both go through
    // RecordListCellValue before the number is compared.
    const int32_t type = RecordListCellValue(cell, kind).number;
    return type == 1 ? kIconAssignment : type == 2 ? kIconOwnTask : 0;
}

CTaskListView::CTaskListView() {
    SetCommandTable({{1, 32844}, {2, 32845}, {3, 32846}, {4, 32847}, {5, 32848}, {6, 32849}, {7, 32850}, {8, 32851}});
    // The delegate fetches the list data, document and settings each time it asks, because none of
    // them need exist when the view is constructed. If any is missing the row is simply not
    // greyed.
    auto* rows = new CGreyRowDelegate(this, [this](int row) {
        const CAXRecordListData* data = GetListData();
        CDBDoc* document = TaskOwnerDocument(this);
        const CUserDisplaySettings* settings = document != nullptr ? document->GetUserDisplaySettings() : nullptr;
        return data != nullptr && data->m_list != nullptr && settings != nullptr && settings->greyClosed != 0 &&
               (data->m_list->GetRowFlags(row + 1) & kRowClosed) != 0;
    });
    rows->SetCellPicture([this](int row, int column) { return TaskIconPicture(CellIcon(row, column)); });
    setItemDelegate(rows);
}

// Right numbers used for tasks here: 42 add, 43 view, 44 edit, 45 delete. The list window tests
// the same numbers for its buttons and commands, so a change must be made in both places.
bool CTaskListView::CanEditSelection() {
    return TaskRight(TaskOwnerDocument(this), 44);
}

bool CTaskListView::CanViewSelection() {
    return TaskRight(TaskOwnerDocument(this), 43);
}

void CTaskListView::OnBuildContextMenu(QMenu* menu) {
    menu->setTitle(QStringLiteral("Workbook Actions"));
    const std::pair<int, const char*> texts[] = {
        {kCmdViewSelected, "View Task..."}, {kCmdEditSelected, "Edit Task..."}, {kCmdDeleteSelected, "Delete Task"}};
    // The actions are found by command id and only their texts change; an id that is not in the
    // menu is skipped.
    for (const auto& [id, text] : texts)
        if (QAction* action = FindCommandAction(menu, id)) action->setText(QString::fromLatin1(text));
    menu->addSeparator();
    AddCommand(menu, kCmdDuplicate, QStringLiteral("Duplicate Task"));
}

// Viewing and editing work on both kinds of row, so their tips name both. Adding creates a task in
// every case, so its tip names no other kind.
CTaskListCtrlView::CTaskListCtrlView() {
    addTip = "Add To Do Task";
    viewTip = "View Task/%DFUS_L%";
    editTip = "Edit Task/%DFUS_L%";
    deleteTip = "Delete Task/%DFUS_L%";
}

// recordKind_ goes with the add, open, delete and duplicate calls for tasks; defects are opened
// with kRecordKindDefect written out instead.
CTaskListWindow::CTaskListWindow() {
    recordKind_ = kRecordKindTask;
}

bool CTaskListWindow::HasRight(int32_t right) const {
    return TaskRight(document_, right);
}

int32_t CTaskListWindow::GetWindowCode() const {
    return kWindowCodeTasks;
}

// The buttons are updated last, since UpdateCommandButtons returns without effect while the list
// view or the edit and delete buttons are null.
void CTaskListWindow::Initialize(CDBDoc* document) {
    StartListWindow(document, view_, "Workbook", "TaskListPos", kWindowCodeTasks, "About_Workbook.html");
    SetCaptionFonts(44);
    UpdateCommandButtons();
}

// Add and view buttons may be missing and are tested one by one; without the edit or delete button
// nothing is updated. Add depends on its right alone, the other three also need a selection.
void CTaskListWindow::UpdateCommandButtons() {
    if (listView_ == nullptr || editButton_ == nullptr || deleteButton_ == nullptr) return;
    const bool selected = listView_->HasSelection();
    if (addButton_ != nullptr) addButton_->setEnabled(HasRight(42));
    if (viewButton_ != nullptr) viewButton_->setEnabled(selected && HasRight(43));
    editButton_->setEnabled(selected && HasRight(44));
    deleteButton_->setEnabled(selected && HasRight(45));
}

// Returns 0 for a code dealt with here, even when the right is missing and nothing happened, and
// gives back any other code unchanged. The right is tested again at this point and not left to the
// button state.
int CTaskListWindow::HandleCommand(int code, int) {
    switch (code) {
        case kListView:
            // OpenSelected takes 0 for add, 1 for edit and 2 for view.
            if (HasRight(43)) OpenSelected(2);
            return 0;
        case kListAdd:
            if (HasRight(42)) OpenSelected(0);
            return 0;
        case kListEdit:
            if (HasRight(44)) OpenSelected(1);
            return 0;
        case kListDelete:
            if (HasRight(45)) DeleteSelected();
            UpdateCommandButtons();
            return 0;
        case kListDefaultAction:
            // DefaultOpenMode picks the mode from the edit right 44 and the view right 43; a
            // result of 0 opens nothing, so it can never be mistaken for the add mode.
            if (const int mode = DefaultOpenMode(document_, 44, 43); mode != 0) OpenSelected(mode);
            return 0;
        case CPeopleListWindow::kCommandReapplyFonts: SetCaptionFonts(44); return 0;
        default: return code;
    }
}

// A selection of 12, -7, 30 gives tasks 12, 30 and defects 7. An id of 0 belongs to neither and is
// dropped.
void CTaskListWindow::SplitSelection(CAdvDynamicArray& tasks, CAdvDynamicArray& defects) const {
    CAdvDynamicArray ids;
    // GetSelectedRecordIds cannot be called on a const object, hence the cast.
    const_cast<CTaskListWindow*>(this)->GetSelectedRecordIds(ids);
    for (int32_t i = 1; i <= ids.GetCount(); ++i) {
        const int32_t id = ids.GetValueAt(i);
        if (id < 0)
            defects.AppendValue(-id);
        else if (id > 0)
            tasks.AppendValue(id);
    }
}

void CTaskListWindow::OpenSelected(int mode) {
    if (document_ == nullptr) return;
    // Adding ignores the selection: there is no id list to step through, so a null list is passed.
    if (mode == 0) {
        document_->OpenRecordWindow(recordKind_, 0, nullptr, 1, false, 0);
        return;
    }
    CAdvDynamicArray tasks, defects;
    SplitSelection(tasks, defects);
    // A single chosen row opens with all rows of its kind as the list to step through, placed at
    // that row. Several chosen rows open with just themselves, starting at the first. One task
    // plus one defect counts as several.
    const bool one = tasks.GetCount() + defects.GetCount() == 1;
    if (defects.GetCount() > 0) {
        // Defects follow their own rights, 3 for edit and 2 for view. An edit request falls back
        // to viewing when only right 2 is held; 0 means neither applies.
        int defectMode = 0;
        if (mode == 1 && HasRight(3))
            defectMode = 1;
        else if (HasRight(2))
            defectMode = 2;
        // The refusal concerns the defects only; selected tasks are still opened further down.
        if (defectMode == 0) {
            ShowMessage(WithTerms(document_, "Items can not be viewed/edited because they are %DFLP_L%, and you don't "
                                             "have permission to view/edit them."),
                        kMbOk | kMbIconWarning);
        } else {
            // The list is allocated here and not deleted here. It is handed over with a true
            // argument, which stands where SetupForItem has ownsList, so it must not be used after
            // the call.
            auto* ids = new CAdvDynamicArray();
            int32_t position = 1;
            if (one)
                RowsOfSign(listView_, true, defects.GetValueAt(1), *ids, &position);
            else
                ids->AppendAll(defects);
            document_->OpenRecordWindow(kRecordKindDefect, defectMode, ids, position, true, 0);
        }
    }
    if (tasks.GetCount() > 0) {
        auto* ids = new CAdvDynamicArray();
        int32_t position = 1;
        if (one)
            RowsOfSign(listView_, false, tasks.GetValueAt(1), *ids, &position);
        else
            ids->AppendAll(tasks);
        document_->OpenRecordWindow(recordKind_, mode, ids, position, true, 0);
    }
}

void CTaskListWindow::DeleteSelected() {
    if (document_ == nullptr) return;
    CAdvDynamicArray tasks, defects;
    SplitSelection(tasks, defects);
    // Two messages, because with no tasks selected nothing at all is deleted, while in a mixed
    // selection the tasks still go ahead.
    if (defects.GetCount() > 0 && tasks.GetCount() == 0)
        ShowMessage(WithTerms(document_, "Items will not be deleted because they are %DFLP_L%.  You must delete "
                                         "%DFLP_L% from the %DFLS_L% list window."),
                    kMbOk | kMbIconWarning);
    else if (defects.GetCount() > 0)
        ShowMessage(WithTerms(document_, "One or more tasks will not be deleted because they are %DFLP_L%. You must "
                                         "delete %DFLP_L% from the %DFLS_L% list window."),
                    kMbOk | kMbIconWarning);
    // The question is asked only when there are tasks to delete. The second button, Cancel, is the
    // default, so pressing Enter by habit deletes nothing.
    if (tasks.GetCount() > 0 &&
        ShowMessage("Are you sure that you want to delete the selected item(s)? There is no undo available.",
                    kMbOkCancel | kMbIconWarning | kMbDefButton2) == kIdOk)
        document_->DeleteRecords(recordKind_, tasks);
    UpdateTitle();
}

// Needs the add right because it creates tasks. A mixed selection duplicates its tasks after the
// message, and no confirmation is asked.
void CTaskListWindow::Duplicate() {
    if (document_ == nullptr || !HasRight(kDuplicateRight)) return;
    CAdvDynamicArray tasks, defects;
    SplitSelection(tasks, defects);
    if (defects.GetCount() > 0)
        ShowMessage(WithTerms(document_, "One or more tasks will not be duplicated because they are %DFLP_L%.  You "
                                         "must duplicate %DFLP_L% from the %DFLS_L% list window."),
                    kMbOk | kMbIconWarning);
    if (tasks.GetCount() > 0) document_->DuplicateRecords(recordKind_, tasks);
}

// Each affected row is removed first and, unless the record is gone, its id is queued to be
// fetched again. A changed defect 7 removes row -7 and queues -7; a deleted one only removes the
// row.
void CTaskListWindow::OnChangeNotifications(CChangeNotificationList* notices) {
    if (notices == nullptr || listData_ == nullptr || listData_->m_list == nullptr || listView_ == nullptr) return;
    CAdvDynamicArray selected;
    // The selection is read before any row is removed, since afterwards the removed rows could no
    // longer be reported as selected.
    GetSelectedRecordIds(selected);
    CAdvDynamicArray refetch;
    bool changed = false;
    for (int32_t i = 1; i <= notices->GetCount(); ++i) {
        const CChangeNotification* n = notices->GetItem(i);
        if (n == nullptr || (n->m_recordKind != kRecordKindTask && n->m_recordKind != kRecordKindDefect)) continue;
        if (n->m_changeType < 1 || n->m_changeType > 3) continue;
        // A defect's row stands under its negated id.
        const int32_t id = n->m_recordKind == kRecordKindDefect ? -n->m_recordId : n->m_recordId;
        listData_->m_list->RemoveRecord(id);
        // Type 3 is the deletion, so there is nothing left to fetch.
        if (n->m_changeType != 3) refetch.AppendValue(id);
        changed = true;
    }
    // Called even when no notice matched; the changed flag tells it whether any row was touched.
    // The buttons follow, since the selection may have changed.
    ApplyRowChanges(refetch, changed, selected);
    UpdateCommandButtons();
}

bool CTaskListWindow::OnCmdMsg(int id, CCmdUI* ui) {
    // Each entry ties a command to the right it needs and its menu text; a true result means the
    // command was settled here.
    if (ApplyRecordCommandRule(*this,
                               {{kCmdViewSelected, 43, "&View Task...\tAlt+Enter"},
                                {kCmdEditSelected, 44, "&Edit Task...\tCtrl+E"},
                                {kCmdDeleteSelected, 45, "Delete Task\tAlt+Del"},
                                {kCmdDuplicate, kDuplicateRight, "Duplicate Task"}},
                               id, ui))
        return true;
    if (id == kCmdPrint) {
        // The list mixes both kinds, so a view or edit right for either tasks or defects will do,
        // but right 26 is needed in addition.
        const bool may = (HasRight(43) || HasRight(44) || HasRight(2) || HasRight(3)) && HasRight(26);
        // With ui given, the call only asks about the state of the command, so it is answered
        // without printing.
        if (ui != nullptr) {
            ui->Enable(may);
            return true;
        }
        // Returning true swallows the command; passing it on would let the base class print
        // without the right.
        if (!may) return true;
    }
    return CRecordToTrackBaseWindow::OnCmdMsg(id, ui);
}

// ---------------------------------------------------------------- record view

CTaskView::CTaskView() {
    recordKind_ = kRecordKindTask;
}

// Null when no record is loaded or when it is not a task, so callers test the result.
CTask* CTaskView::Task() const {
    return dynamic_cast<CTask*>(record_.get());
}

// Creates the controls with their ids and lays them out; no record data is read here.
bool CTaskView::BuildTemplate(int, QSize* size) {
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout();
    toDo_ = Named(new QLineEdit(this), kToDo);
    toDo_->setMaxLength(255);
    done_ = Named(new QCheckBox(QStringLiteral("Done"), this), kDone);
    priority_ = Named(new QComboBox(this), kPriority);
    // The text still holds its placeholder, which SetupForItem replaces once the document is
    // known.
    priorityLabel_ = Named(new QLabel(QStringLiteral("%PRIO_L%:"), this), 2240);
    needBy_ = Named(new CNVDateTimeCtrl(this), kNeedByDate);
    SetupDatePicker(needBy_, false);
    needByVersion_ = Named(new QLineEdit(this), kNeedByVersion);
    needByVersion_->setMaxLength(32);
    date_ = Named(new CNVDateTimeCtrl(this), kDate);
    SetupDatePicker(date_, false);
    description_ = Named(new QPlainTextEdit(this), kDescription);
    grid->addWidget(new QLabel(QStringLiteral("To Do:"), this), 0, 0);
    grid->addWidget(toDo_, 0, 1, 1, 3);
    grid->addWidget(done_, 0, 4);
    grid->addWidget(priorityLabel_, 1, 0);
    grid->addWidget(priority_, 1, 1);
    // Each date field's label names it in its texts.
    auto* dateLabel = new QLabel(QStringLiteral("Date:"), this);
    dateLabel->setBuddy(date_);
    grid->addWidget(dateLabel, 1, 2);
    grid->addWidget(date_, 1, 3);
    auto* needByLabel = new QLabel(QStringLiteral("Need by date:"), this);
    needByLabel->setBuddy(needBy_);
    grid->addWidget(needByLabel, 2, 0);
    grid->addWidget(needBy_, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("or by version:"), this), 2, 2);
    grid->addWidget(needByVersion_, 2, 3);
    grid->addWidget(new QLabel(QStringLiteral("Description:"), this), 3, 0, Qt::AlignTop);
    grid->addWidget(description_, 3, 1, 1, 4);
    // Extra height goes to the description row, and extra width is shared by the two field
    // columns.
    grid->setRowStretch(3, 1);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    layout->addLayout(grid, 1);
    layout->addLayout(RecordButtonRow(this));
    *size = QSize(560, 380);
    return true;
}

QWidget* CTaskView::GetFirstFocusControl() {
    return toDo_;
}

// Depends on kind_, which CreateNewRecord and LoadControls take from the record, so the title is
// right only after one of them has run. Any kind other than the first two gets the last text.
std::string CTaskView::GetTitle(int32_t mode) {
    const char* name = kind_ == kTaskReminder ? "To Do" : kind_ == kTaskNotification ? "!!! Notification !!!" : "Defect Assignment";
    return CItemDlgView::GetTitle(mode) + name;
}

void CTaskView::SetupForItem(CDBDoc* document, int32_t mode, CAdvDynamicArray* navigation, int32_t index,
                             bool ownsList, int32_t extra) {
    // The document is stored before anything else because FillPickLists reads its lookup from it.
    document_ = document;
    mode_ = static_cast<int16_t>(mode);
    // The member is declared as a plain QWidget; the cast holds because BuildTemplate creates it
    // as a QLabel.
    static_cast<QLabel*>(priorityLabel_)->setText(FromAnsi(WithTerms(document, "%PRIO_L%:")));
    if (window_ != nullptr)
        window_->SetHelpTopic(mode == 0 || mode == 3 ? "Add_task.html" : mode == 2 ? "View_task.html" : "Edit_task.html");
    // LoadControls selects the priority by id, which works only if the entries are already in the
    // combo box, so this must come before the base class setup.
    FillPickLists();
    CItemDlgView::SetupForItem(document, mode, navigation, index, ownsList, extra);
    if (mode != 2) toDo_->setFocus();
}

void CTaskView::FillPickLists() {
    CAXLookup* lookup = document_ != nullptr ? document_->GetLookup() : nullptr;
    // The choice is remembered before the refill empties the combo box, so a lookup change does
    // not lose it.
    const int32_t selected = SelectedComboId(priority_, -1);
    CAXDropdownData priorities;
    if (lookup != nullptr) {
        CAXString none;
        lookup->GetDisplayText(none, 24710, 0);
        // The "none" entry has id 0, the same value StoreControls writes when no priority is
        // chosen.
        priorities.InsertAt(-1, 0, none);
        lookup->FillListDropdown(kPriorityList, &priorities, selected, false, false, 0);
    }
    FillComboFromDropdown(priority_, priorities);
    // If the old choice is no longer offered the box shows nothing. Without a lookup the list is
    // empty and this happens too.
    if (!SelectComboId(priority_, selected)) priority_->setCurrentIndex(-1);
}

void CTaskView::OnLookupChange(uint32_t changeBits) {
    if ((changeBits & kLookupPrio) != 0) FillPickLists();
}

void CTaskView::CreateNewRecord() {
    CItemToTrack* fresh = document_ != nullptr ? document_->CreateNewItem(kRecordKindTask) : nullptr;
    // Falls back to a plain task, so record_ is never null after this call. The reset below frees
    // the previous record.
    if (fresh == nullptr) fresh = new CTask();
    record_.reset(fresh);
    record_->m_recordId = -1;
    recordId_ = -1;
    // The kind is kept in the view because no control shows it; StoreControls writes it back from
    // here.
    if (const CTask* task = Task()) kind_ = task->m_itemKind;
}

void CTaskView::ClearControls() {
    toDo_->clear();
    priority_->setCurrentIndex(-1);
    done_->setChecked(false);
    SetPickerNotSet(needBy_);
    needByVersion_->clear();
    // A cleared form starts with today's date, while the need-by date starts as not set.
    CNVDate today;
    today.SetToday();
    SetPickerValue(date_, today);
    description_->clear();
    if (mode_ != 2) toDo_->setFocus();
}

void CTaskView::LoadControls() {
    CTask* task = Task();
    if (task == nullptr) return;
    // Set before ShowTitle below, which takes the wording of the title from it.
    kind_ = task->m_itemKind;
    toDo_->setText(FromAnsi(task->m_text.GetCString()));
    done_->setChecked(task->m_doneState == kTaskDone);
    if (!SelectComboId(priority_, task->m_priority)) priority_->setCurrentIndex(-1);
    // The need-by date is optional, so the picker must show "not set" instead of keeping the value
    // of the previous record.
    if (task->m_dueDate.IsSet())
        SetPickerValue(needBy_, task->m_dueDate);
    else
        SetPickerNotSet(needBy_);
    needByVersion_->setText(FromAnsi(task->m_dueVersion.GetCString()));
    description_->setPlainText(FromAnsi(task->m_description.GetCString()));
    SetPickerValue(date_, task->m_date);
    ShowTitle();
    if (mode_ != 2) {
        toDo_->setFocus();
        toDo_->selectAll();
    }
    UpdateControlStates();
    // Values the controls normalise do not count as changes.
    SnapshotThroughControls();
    // Cleared last, so that nothing done while filling the controls leaves the record marked as
    // changed.
    changed_ = 0;
}

// Writes into the record passed in, which need not be record_, and does nothing if it is not a
// task.
void CTaskView::StoreControls(CItemToTrack* record) {
    auto* task = dynamic_cast<CTask*>(record);
    if (task == nullptr) return;
    task->m_text = CAXString(ToAnsi(toDo_->text()).c_str());
    task->m_doneState = done_->isChecked() ? kTaskDone : kTaskOpen;
    const int32_t priority = SelectedComboId(priority_, 0);
    // No choice and the "none" entry both end up as 0.
    task->m_priority = priority > 0 ? priority : 0;
    task->m_itemKind = kind_;
    CNVDate due;
    // An empty need-by picker clears the stored date. The task date below is treated differently:
    // an empty picker leaves the stored one as it was.
    if (GetPickerValue(needBy_, due))
        task->m_dueDate = due;
    else
        task->m_dueDate = CNVDate();
    CNVDate date;
    if (GetPickerValue(date_, date)) task->m_date = date;
    task->m_dueVersion = CAXString(ToAnsi(needByVersion_->text()).c_str());
    task->m_description = CAXString(ToAnsi(description_->toPlainText()).c_str());
    const std::optional<int32_t> assignee = task->GetAssignee();
    // A task with no assignee, or with -1, is given to the current user; an existing assignee is
    // kept.
    if ((!assignee.has_value() || *assignee == -1) && document_ != nullptr) task->SetAssignee(document_->GetCurrentUserId());
}

bool CTaskView::Validate() {
    const CTask* task = Task();
    if (task == nullptr) return false;
    CAXString message;
    // Judges the record and not the controls, so StoreControls must have written to record_ before
    // this gives a current answer.
    if (task->Validate(message)) return true;
    ShowMessage(message.GetCString(), kMbOk | kMbIconWarning);
    return false;
}

bool CTaskView::IsModified() {
    return ControlsDifferFromSnapshot();
}

void CTaskView::UpdateControlStates() {
    const bool editable = !IsReadOnly();
    // The casts give the list one element type, which the differing pointer types would not allow
    // otherwise.
    for (QWidget* w : {static_cast<QWidget*>(toDo_), static_cast<QWidget*>(done_), static_cast<QWidget*>(date_),
                       static_cast<QWidget*>(priority_), static_cast<QWidget*>(needBy_),
                       static_cast<QWidget*>(needByVersion_)})
        w->setEnabled(editable);
    // Read-only instead of disabled, so a long description can still be scrolled and copied while
    // viewing.
    description_->setReadOnly(!editable);
}

void CTaskView::Print() {
    RunRecordPrint(document_, recordKind_, recordId_, record_.get(), "Workbook");
}

void CTaskView::Preview() {
    PreviewRecord(document_, recordKind_, recordId_, record_.get(), "Workbook");
}

bool CTaskView::OnCmdMsg(int id, CCmdUI* ui) {
    // Printing shows the stored record: only a window that edits nothing prints.
    return HandleViewModePrint(id, ui) || CItemDlgView::OnCmdMsg(id, ui);
}

CTaskViewWindow::CTaskViewWindow(CDBDoc* document) : CItemDlgBase(document) {
    SetViewTemplate(CTaskView::kTemplate);
    SetPlacementName("TaskViewPos");
}
