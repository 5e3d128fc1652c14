/*
 * Runs the defect list window and its filter strip: it loads the cached list, turns commands into
 * record windows, deletions or duplicates, and keeps rows, filter and buttons in step with change
 * notices. Input comes in through HandleCommand for the buttons and the drop-down, and through
 * OnCmdMsg for the menus; both test the user's rights before they open or delete records. The
 * chosen filter lives in currentFilter_ and in the user's display settings, and the settings must
 * be saved before the list is fetched again. Record ids rather than row numbers carry the
 * selection across a reload. InitializeWindow must succeed before the list view and the list data
 * can be used.
 */
#include "client/records/defects/defect_list_window.h"

#include <algorithm>

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QResizeEvent>

#include "client/shell/document/ax_cache.h"
#include "client/shell/document/db_doc.h"
#include "client/shell/document/term_tokens.h"
#include "client/shell/framework/command_ids.h"
#include "client/shell/framework/frame_access.h"
#include "client/shell/framework/window_manager.h"
#include "client/shell/services/ansi_text.h"
#include "client/shell/services/client_services.h"
#include "foundation/values/ax_array.h"
#include "foundation/values/ax_dropdown.h"
#include "model/change_notification.h"
#include "model/display_settings.h"
#include "model/field_definition.h"
#include "model/lookup.h"
#include "model/project_options.h"
#include "model/record_kinds.h"
#include "model/record_list.h"
#include "model/session_rights.h"

using namespace ax::client;

namespace {

constexpr int32_t kRightDeleteDefects = 4;
constexpr int32_t kRightRunSharedReports = 26;
constexpr int32_t kRightEditClosed = 39;
constexpr int32_t kRightDuplicate = 49;
constexpr int32_t kRightEditAssignedToAnyone = 117;
// CanChangeSelected tests these two bits in the row flags of the selected defects.
constexpr uint32_t kWindowFlagClosed = 0x4000;
constexpr uint32_t kWindowFlagAssignedToMe = 0x8000;
constexpr int32_t kKindFilter = AXFourCC("dflt");
constexpr int32_t kKindDbOptions = AXFourCC("dbop");
constexpr int kFilterWidth = 180;

// Refills a combo box with the drop-down data's entries (the id as item
// data) and selects its selected entry.
void FillCombo(QComboBox* combo, const CAXDropdownData& data) {
    // The drop-down data counts from 1 and the combo box from 0. The id stored as item data lets
    // ApplyFilter and SelectFilter work without positions.
    combo->clear();
    for (int32_t i = 1; i <= data.GetCount(); ++i) {
        int32_t id = 0;
        CAXString text;
        data.GetAt(i, &id, &text);
        combo->addItem(FromAnsi(StdString(text)), id);
    }
    // Selected index 3 becomes combo row 2; index 0, meaning no selected entry, becomes -1 and
    // leaves the box without a choice.
    combo->setCurrentIndex(data.GetSelectedIndex() >= 1 ? data.GetSelectedIndex() - 1 : -1);
}

// The selected rows (0-based) in display order.
std::vector<int> SelectedRows(const CRecordListView& list) {
    std::vector<int> rows;
    if (list.selectionModel() == nullptr) return rows;
    for (const QItemSelectionRange& range : list.selectionModel()->selection())
        for (int row = range.top(); row <= range.bottom(); ++row) rows.push_back(row);
    // The ranges need not come in display order and may name a row twice, for example once per
    // column. Sorting comes first because unique drops only neighbouring duplicates: 5, 6, 2, 3, 2
    // becomes 2, 3, 5, 6.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

}  // namespace

// ---------------------------------------------------------------- command strip

bool CDefectListCtrlView::BuildTemplate(int templateId, QSize* size) {
    // The base class must build first, since the positions below are taken from the size it fills
    // in.
    if (!CRecordToTrackBaseView::BuildTemplate(templateId, size)) return false;
    filterLabel_ = Named(new QLabel(QStringLiteral("Filter:"), this), kCtlFilterLabel);
    filterLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    filters_ = Named(new QComboBox(this), kCtlFilterDropdown);
    filters_->setToolTip(QStringLiteral("Select Filter"));
    filters_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    const int right = size->width() - 4;
    const int height = filters_->sizeHint().height();
    // Centres the box in a strip 26 high that starts at 4: a height of 22 gives top 6, and a
    // height of 26 or more gives top 4.
    const int top = 4 + std::max(0, (26 - height) / 2);
    // Both rectangles are kept as the starting point for resizeEvent. With a width of 800 the box
    // runs from 616 to 796, and the label starts at 560 and is 52 wide, which leaves a gap of 4
    // before the box.
    dropdownInitial_ = QRect(right - kFilterWidth, top, kFilterWidth, height);
    labelInitial_ = QRect(dropdownInitial_.left() - 56, top, 52, height);
    filters_->setGeometry(dropdownInitial_);
    filterLabel_->setGeometry(labelInitial_);
    // Qt sends activated when the user picks an entry, even the current one, so picking the same
    // filter again reloads the list.
    connect(filters_, qOverload<int>(&QComboBox::activated), this, [this](int) {
        if (Owner() != nullptr) Owner()->HandleCommand(kListFilterChanged, 0);
    });
    return true;
}

// The shift is always measured from the initial size and applied to the initial rectangles, so
// repeated resizing adds up no error. A template 800 wide that is now 900 moves both controls
// right by 100.
void CDefectListCtrlView::resizeEvent(QResizeEvent* event) {
    CRecordToTrackBaseView::resizeEvent(event);
    // The label and the drop-down keep to the right edge.
    const int dx = event->size().width() - GetInitialSize().width();
    if (filters_ != nullptr) filters_->setGeometry(dropdownInitial_.translated(dx, 0));
    if (filterLabel_ != nullptr) filterLabel_->setGeometry(labelInitial_.translated(dx, 0));
}

// ---------------------------------------------------------------- window

CDefectListWindow::CDefectListWindow() {
    recordKind_ = kRecordKindDefect;
}

// Changed settings (the filter among them) went to the server when the window closed.
CDefectListWindow::~CDefectListWindow() = default;

// Works on a copy of the text, so literals with tokens such as %DFUS_L% can be passed directly.
// document_ has to be set first, as the tokens are replaced through it.
std::string CDefectListWindow::Terms(const char* text) const {
    CAXString s(text);
    SubstituteTermTokens(document_, s);
    return StdString(s);
}

// Without a document or its security data every right counts as missing, which disables the
// commands that depend on it.
bool CDefectListWindow::HasRight(int32_t right) const {
    return document_ != nullptr && document_->GetSecurity() != nullptr && document_->GetSecurity()->HasRight(right);
}

bool CDefectListWindow::HasSelectionNow() const {
    return listView_ != nullptr && listView_->GetSelectedCount() != 0;
}

int32_t CDefectListWindow::GetWindowCode() const {
    return kWindowCodeDefects;
}

void CDefectListWindow::Initialize(CDBDoc* document) {
    InitializeWindow(document);
}

// Order matters here: document_ is set before Terms is used for the title, and the tips and the
// document reach the view before list data is requested. A false result leaves the window without
// an attached document.
bool CDefectListWindow::InitializeWindow(CDBDoc* document) {
    document_ = document;
    title_ = Terms("%DFUP_L%");
    recordKind_ = kRecordKindDefect;
    SetPlacementName("DefectListPos");
    SetViewTemplate(kWindowCodeDefects);
    SetHelpTopic("About_defects.html");
    view_.addTip = "Add %DFUS_L%";
    view_.viewTip = "View %DFUS_L%";
    view_.editTip = "Edit %DFUS_L%";
    view_.deleteTip = "Delete %DFUS_L%";
    // Points at the list inside view_, so it is not deleted separately.
    listView_ = &view_.DefectList();
    view_.SetDocument(document, recordKind_);
    listData_ = document != nullptr ? document->GetRecordList(recordKind_, nullptr, true, false) : nullptr;
    // Without list data the window is not created, and the manager lets it go.
    if (listData_ == nullptr) return false;
    AttachDocument(document);
    addButton_ = view_.GetButton(kCtlListAdd);
    viewButton_ = view_.GetButton(kCtlListView);
    editButton_ = view_.GetButton(kCtlListEdit);
    deleteButton_ = view_.GetButton(kCtlListDelete);
    // The filter the server built the list through.
    int32_t current = kFilterNone;
    if (listData_->m_filters != nullptr) {
        if (QComboBox* combo = view_.GetFilterDropdown()) {
            // While this flag is set, HandleCommand ignores kListFilterChanged, so filling the box
            // cannot start another fetch through ApplyFilter.
            fillingDropdown_ = true;
            FillCombo(combo, *listData_->m_filters);
            fillingDropdown_ = false;
        }
        // Positions start at 1; without a selected entry, current stays kFilterNone.
        const int32_t selected = listData_->m_filters->GetSelectedIndex();
        if (selected >= 1) listData_->m_filters->GetIdAt(selected, &current);
    }
    // The document cannot be null here, because a null document gives no list data and the method
    // has already returned.
    if (CUserDisplaySettings* settings = document->GetUserDisplaySettings()) {
        // A setting that was never stored counts as kFilterNone, so an unfiltered list does not
        // mark the settings as changed. Only a real difference is stored and marked.
        if (settings->GetWindowAttributeValue(recordKind_).value_or(kFilterNone) != current) {
            settings->SetWindowAttributeValue(recordKind_, current);
            listView_->MarkSettingsChanged();
        }
    }
    // Must be set before RefreshFilterDropdown, which selects the entry by this id. When a lookup
    // exists, that call replaces the entries filled in above.
    currentFilter_ = current;
    RefreshFilterDropdown();
    SetCaptionFonts(kRightEditDefects);
    UpdateCommandButtons();
    return true;
}

// Add depends on the right alone, the other three also on a selection. Call this after anything
// that may alter the selection, as DeleteSelected and ApplyFilter do.
void CDefectListWindow::UpdateCommandButtons() {
    const bool selected = HasSelectionNow();
    if (addButton_ != nullptr) addButton_->setEnabled(HasRight(kRightAddDefects));
    if (viewButton_ != nullptr) viewButton_->setEnabled(selected && HasRight(kRightViewDefects));
    if (editButton_ != nullptr) editButton_->setEnabled(selected && HasRight(kRightEditDefects));
    if (deleteButton_ != nullptr) deleteButton_->setEnabled(selected && HasRight(kRightDeleteDefects));
}

// Returns 1 for each code it knows, even when rights or an empty selection mean that nothing
// happens, and 0 for the rest.
int CDefectListWindow::HandleCommand(int code, int) {
    switch (code) {
        case kListAdd: OpenRecords(0); return 1;
        case kListView: OpenRecords(2); return 1;
        case kListEdit: OpenRecords(1); return 1;
        case kListDelete: DeleteSelected(); return 1;
        case kListFilterChanged:
            if (!fillingDropdown_) ApplyFilter();
            return 1;
        // With the edit right, the user's double-click setting chooses between editing (mode 1)
        // and viewing (mode 2), and missing settings mean viewing. With the view right alone the
        // defect opens for viewing; with neither right nothing opens.
        case kListDefaultAction: {
            const CUserDisplaySettings* settings =
                document_ != nullptr ? document_->GetUserDisplaySettings() : nullptr;
            if (HasRight(kRightEditDefects))
                OpenRecords(settings != nullptr && settings->doubleClickEdits != 0 ? 1 : 2);
            else if (HasRight(kRightViewDefects))
                OpenRecords(2);
            return 1;
        }
        default: return 0;
    }
}

// Mode 0 adds a defect, 1 edits and 2 views. Adding needs no selection, so it is handled before
// the list is looked at.
void CDefectListWindow::OpenRecords(int mode) {
    if (document_ == nullptr) return;
    if (mode == 0) {
        document_->OpenRecordWindow(recordKind_, 0, nullptr, 1, false, 0);
        return;
    }
    if (listView_ == nullptr) return;
    const std::vector<int> rows = SelectedRows(*listView_);
    // The array is deleted here only when it stays empty. Otherwise it is handed to
    // OpenRecordWindow and not touched again, so do not delete it after that call.
    auto* ids = new CAdvDynamicArray();
    for (int row : rows)
        if (const int32_t id = listView_->RecordIdAt(row); id != -1) ids->AppendValue(id);
    if (ids->GetCount() == 0) {
        delete ids;
        return;
    }
    // Several selected defects are passed on as they are, in display order, starting with the
    // first.
    int32_t position = 1;
    if (ids->GetCount() == 1) {
        // The window steps through the whole list from the chosen defect.
        const int32_t chosen = ids->GetValueAt(1);
        // The chosen id is read before the array is emptied, because GetAllRecordIds refills the
        // same array and reports where that id stands.
        ids->RemoveItems(static_cast<uint32_t>(ids->GetCount()), 1);
        listView_->GetAllRecordIds(*ids, chosen, &position);
        // Position 0 is no valid start in a list counted from 1, so the window then begins at the
        // first record.
        if (position == 0) position = 1;
    }
    document_->OpenRecordWindow(recordKind_, mode, ids, position, true, 0);
}

void CDefectListWindow::DeleteSelected() {
    if (document_ == nullptr || !HasSelectionNow()) return;
    CAdvDynamicArray ids;
    GetSelectedRecordIds(ids);
    if (ids.GetCount() == 0) return;
    // The second button, Cancel, is the default, so pressing Enter at once deletes nothing.
    if (ShowMessage("Are you sure that you want to delete the selected item(s)? There is no undo available.",
                    kMbOkCancel | kMbIconWarning | kMbDefButton2) != kIdOk)
        return;
    document_->DeleteRecords(recordKind_, ids);
    // The selection is dropped before the buttons are updated, so View, Edit and Delete turn grey.
    if (listView_ != nullptr) listView_->DeselectAllRows();
    UpdateTitle();
    UpdateCommandButtons();
}

void CDefectListWindow::DuplicateSelected() {
    if (document_ == nullptr || !HasSelectionNow()) return;
    CAdvDynamicArray ids;
    GetSelectedRecordIds(ids);
    if (ids.GetCount() > 0) document_->DuplicateRecords(recordKind_, ids);
}

void CDefectListWindow::MergeSelected() {
    CDefectSelectionCommands::MergeSelected(*this);
}

// One unsuitable row refuses the whole selection. With right 39 but not 117, flags 0xC000 (closed,
// assigned to the user) pass and 0x4000 fails; with 117 but not 39, 0x8000 passes and 0xC000
// fails.
bool CDefectListWindow::CanChangeSelected() {
    if (listView_ == nullptr || !HasSelectionNow()) return false;
    const bool anyone = HasRight(kRightEditAssignedToAnyone);
    const bool closedToo = HasRight(kRightEditClosed);
    // With both rights no flag can refuse a row, so the rows need not be read.
    if (anyone && closedToo) return true;
    CAdvDynamicArray flags;
    listView_->GetSelectedRowFlags(flags);
    for (int32_t i = 1; i <= flags.GetCount(); ++i) {
        const auto f = static_cast<uint32_t>(flags.GetValueAt(i));
        if (!anyone && (f & kWindowFlagAssignedToMe) == 0) return false;
        if (!closedToo && (f & kWindowFlagClosed) != 0) return false;
    }
    return true;
}

// ---------------------------------------------------------------- filters

void CDefectListWindow::ApplyFilter(const int32_t* filterId) {
    // A given id wins over the drop-down. With a null pointer the box's current entry is used, or
    // kFilterNone when it has none.
    if (document_ == nullptr) return;
    int32_t id = kFilterNone;
    if (filterId != nullptr) {
        id = *filterId;
    } else if (QComboBox* combo = view_.GetFilterDropdown(); combo != nullptr && combo->currentIndex() >= 0) {
        id = combo->currentData().toInt();
    }
    // Taken as record ids before the list data is replaced, since row numbers mean nothing in the
    // new list.
    CAdvDynamicArray selected;
    GetSelectedRecordIds(selected);
    currentFilter_ = id;
    if (CUserDisplaySettings* settings = document_->GetUserDisplaySettings())
        settings->SetWindowAttributeValue(recordKind_, id);
    // The server builds the list through the filter that the saved settings now hold.
    document_->SaveDisplaySettings(recordKind_);
    // The settings have just been saved, so the mark that they still need saving is removed.
    if (listView_ != nullptr) listView_->ClearSettingsChanged();
    CAXRecordListData* data = document_->GetRecordList(recordKind_, nullptr, true, false);
    if (data != nullptr) TakeListData(data);
    if (listView_ != nullptr) listView_->SelectRecords(selected, false);
    RefreshFilterDropdown();
    UpdateTitle();
    UpdateCommandButtons();
    repaint();
}

void CDefectListWindow::RefreshFilterDropdown() {
    QComboBox* combo = view_.GetFilterDropdown();
    CAXLookup* lookup = document_ != nullptr ? document_->GetLookup() : nullptr;
    if (combo == nullptr || lookup == nullptr) return;
    CAXDropdownData data;
    const int32_t user = document_->GetCurrentUserId();
    lookup->FillFilterDropdown(data, user, lookup->IsCustomer(user), currentFilter_, true);
    // FindId returns 0 for an id that is not there. This entry goes in before the current filter
    // is looked up, because inserting shifts the later positions and the current filter may be
    // this very entry.
    if (data.FindId(kFilterFindResults) == 0) data.InsertAt(2, kFilterFindResults, "Find Results");
    data.SetSelectedIndex(data.FindId(currentFilter_));
    fillingDropdown_ = true;
    FillCombo(combo, data);
    fillingDropdown_ = false;
}

// Switches the filter from code. The id is passed to ApplyFilter directly, so the filter also
// takes effect when the drop-down has no entry for it and findData gives -1.
void CDefectListWindow::SelectFilter(int32_t filterId) {
    if (QComboBox* combo = view_.GetFilterDropdown()) {
        fillingDropdown_ = true;
        combo->setCurrentIndex(combo->findData(filterId));
        fillingDropdown_ = false;
    }
    ApplyFilter(&filterId);
    const int rows = listData_ != nullptr && listData_->m_list != nullptr ? listData_->m_list->GetRowCount() : 0;
    // An empty list without a filter brings no message, since no filter then holds defects back.
    if (rows == 0 && filterId != kFilterNone) MessageBoxWithTerms("No %DFLP_L% pass the current search", kMbOk);
}

// ---------------------------------------------------------------- notices

void CDefectListWindow::OnChangeNotifications(CChangeNotificationList* notices) {
    // Goes through the whole batch first, then fetches and reloads once. For notices of type 1 on
    // defect 12, type 2 on 15 and type 3 on 9, all three ids are removed from the list and only 12
    // and 15 are fetched again.
    if (notices == nullptr || document_ == nullptr) return;
    CAdvDynamicArray selected;
    GetSelectedRecordIds(selected);
    CAdvDynamicArray refetch;
    bool changed = false;
    CAXRecordList* list = listData_ != nullptr ? listData_->m_list : nullptr;
    for (int32_t i = 1; i <= notices->GetCount(); ++i) {
        const CChangeNotification* n = notices->GetItem(i);
        if (n == nullptr) continue;
        // A change to the filter in use applies it again; its deletion (type 3) falls back to
        // kFilterNone. Notices about other filters do not reload the list.
        if (n->m_recordKind == kKindFilter && n->m_recordId == currentFilter_ && currentFilter_ > 0) {
            SelectFilter(n->m_changeType == 3 ? kFilterNone : currentFilter_);
            // SelectFilter may have replaced the list data, so the pointer is read again before
            // the next notice uses it.
            list = listData_ != nullptr ? listData_->m_list : nullptr;
            continue;
        }
        if (n->m_changeType == 8) continue;
        // Version popup columns switch between type 2 and type 33 as m_advancedVersionSort says.
        // Columns of other types or other fields keep theirs.
        if (n->m_recordKind == kKindDbOptions && n->m_changeType == 9 && list != nullptr) {
            const CAXDbOptions* options = document_->GetDbOptionsRecord();
            const bool natural = options != nullptr && options->m_advancedVersionSort != 0;
            CAXLookup* lookup = document_->GetLookup();
            for (int32_t c = 1; c <= list->GetColumnCount(); ++c) {
                const CAXFieldDefinition* definition =
                    lookup != nullptr ? lookup->GetFieldDefinition(kRecordKindDefect, list->GetColumnCode(c))
                                      : nullptr;
                const int32_t kind = list->GetColumnType(c);
                if (definition != nullptr && definition->m_FieldType == kFieldTypeVersionPopup &&
                    (kind == 2 || kind == 33))
                    list->SetColumnType(c, natural ? 33 : 2);
            }
            continue;
        }
        if (n->m_recordKind != kRecordKindDefect || list == nullptr) continue;
        if (n->m_changeType == 1 || n->m_changeType == 2) {
            // The old row goes before the fetch, so a record that does not come back stays out of
            // the list instead of showing outdated values.
            list->RemoveRecord(n->m_recordId);
            refetch.AppendValue(n->m_recordId);
            changed = true;
        } else if (n->m_changeType == 3) {
            list->RemoveRecord(n->m_recordId);
            changed = true;
        }
    }
    // Only the changed rows come again, merged into the cached list.
    if (refetch.GetCount() > 0) document_->FetchRecordList(recordKind_, &refetch, true);
    if (changed) {
        // The view is rebuilt from the cached list, so the selection saved as ids at the start is
        // put back afterwards.
        ReloadList();
        if (listView_ != nullptr) listView_->SelectRecords(selected, false);
        UpdateCommandButtons();
    }
}

void CDefectListWindow::OnLookupChange(uint32_t changeBits) {
    DefectList().OnLookupChange(changeBits);
    // New or renamed filters reach the drop-down.
    if ((changeBits & 0x8) != 0) RefreshFilterDropdown();
}

// ---------------------------------------------------------------- commands

void CDefectListWindow::UpdateMenus() {
    CRecordToTrackBaseWindow::UpdateMenus();
    QMenu* edit = FindTopMenu(QStringLiteral("&Edit"));
    if (edit == nullptr) return;
    if (QAction* duplicate = FindCommandAction(edit, kCmdDuplicate))
        duplicate->setStatusTip(FromAnsi(Terms("Duplicate %DFUM_L%")));
    if (QAction* merge = FindCommandAction(edit, kCmdMergeDefects))
        merge->setStatusTip(FromAnsi(Terms("Merges two or more %DFLP_L% into one")));
}

// Serves two calls: with a ui object it sets the text and state of a menu item, without one it
// runs the command. The result true means the id is dealt with and goes no further.
bool CDefectListWindow::OnCmdMsg(int id, CCmdUI* ui) {
    const bool selection = HasSelectionNow();
    // Both paths share one enabled condition, so a command shown grey does not run when its id
    // arrives another way. It still returns true then, which keeps the base class from acting on
    // it.
    auto command = [&](const char* text, bool enabled, auto&& run) {
        if (ui != nullptr) {
            ui->SetText(FromAnsi(Terms(text)));
            ui->Enable(enabled);
        } else if (enabled) {
            run();
        }
        return true;
    };
    switch (id) {
        case kCmdViewSelected:
            return command("&View %DFUS_L%...\tAlt+Enter", selection && HasRight(kRightViewDefects),
                           [this] { OpenRecords(2); });
        case kCmdEditSelected:
            return command("&Edit %DFUS_L%...\tCtrl+E", selection && HasRight(kRightEditDefects),
                           [this] { OpenRecords(1); });
        case kCmdDeleteSelected:
            return command("Delete %DFUS_L%\tAlt+Del", selection && HasRight(kRightDeleteDefects),
                           [this] { DeleteSelected(); });
        case kCmdDuplicate:
            return command("Duplicate %DFUS_L%", selection && HasRight(kRightDuplicate),
                           [this] { DuplicateSelected(); });
        // Needs the right to view or edit defects and also right 26. The test is repeated when the
        // command runs, and the menu text is left as it is.
        case kCmdPrint:
            if (ui != nullptr) {
                ui->Enable((HasRight(kRightViewDefects) || HasRight(kRightEditDefects)) &&
                           HasRight(kRightRunSharedReports));
                return true;
            }
            if ((HasRight(kRightViewDefects) || HasRight(kRightEditDefects)) && HasRight(kRightRunSharedReports))
                Print();
            return true;
        // Copy and Paste stay grey in this window and are taken here, so they do not reach the
        // base class.
        case kCmdCopy:
        case kCmdPaste:
            if (ui != nullptr) ui->Enable(false);
            return true;
        default: break;
    }
    // The commands on selected defects get their turn after the ids above and before the base
    // window, which receives only what both leave over.
    if (CDefectSelectionCommands::OnCmdMsg(*this, id, ui)) return true;
    return CRecordToTrackBaseWindow::OnCmdMsg(id, ui);
}
