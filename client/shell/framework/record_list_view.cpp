/*
 * Shows a record list as a table whose columns, widths and sort order come from the user's display
 * settings. The model keeps only row and column counts and asks the view for each text, which the
 * view formats from the list data on demand. Initialize, LoadColumnSettings and RebuildColumns run
 * in that order, and the model's row count is set apart from the data. Header clicks and menus
 * change the columns here and in the settings together, then re-sort or reload. Qt's rows and
 * columns count from 0, while list rows, column records and settings entries count from 1, hence
 * the many steps of one.
 */
#include "client/shell/framework/record_list_view.h"

#include <algorithm>

#include <QApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>

#include "client/shell/document/db_doc.h"
#include "client/shell/framework/command_ids.h"
#include "client/shell/framework/commands.h"
#include "client/shell/framework/frame_access.h"
#include "client/shell/framework/list_window.h"
#include "client/shell/services/ansi_text.h"
#include "client/shell/services/client_services.h"
#include "foundation/values/ax_array.h"
#include "model/column_attributes.h"
#include "model/display_settings.h"
#include "model/lookup.h"
#include "model/record_kinds.h"
#include "model/record_list.h"
#include "model/session_rights.h"

using namespace ax::client;

namespace {

// The right a user needs before ShowHeaderMenu opens the column menu.
constexpr int kRightColumnMenu = 116;
// With the header hidden, a right click in this many pixels at the top opens no row menu.
constexpr int kHeaderMenuHeight = 16;

}  // namespace

// ---------------------------------------------------------------- header

CRecordHeaderCtrl::CRecordHeaderCtrl(CRecordListView* view) : QHeaderView(Qt::Horizontal, view), view_(view) {
    setSectionsClickable(true);
    setHighlightSections(false);
    setMinimumSectionSize(20);
    setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setTextElideMode(Qt::ElideRight);
    // The last column takes what the window's width leaves.
    setStretchLastSection(true);
}

// Qt's header draws one arrow only, so it marks the primary column; an index of -1 hides it.
// Direction 2 is descending, and other values show as ascending.
void CRecordHeaderCtrl::ShowSortMarks() {
    setSortIndicatorShown(primaryIndex >= 0);
    if (primaryIndex >= 0)
        setSortIndicator(primaryIndex, primaryDirection == 2 ? Qt::DescendingOrder : Qt::AscendingOrder);
}

// A double click within 4 pixels of a divider sizes the column to the left of that divider. For a
// section from 100 to 180, x of 176 or more means this column, and x of 104 or less means the one
// shown before it. The first column has no divider at its left, and clicks elsewhere go to Qt.
void CRecordHeaderCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
    const int x = event->position().toPoint().x();
    const int at = logicalIndexAt(x);
    if (at >= 0) {
        const int left = sectionViewportPosition(at);
        const int right = left + sectionSize(at);
        constexpr int kGrip = 4;
        int column = -1;
        if (x >= right - kGrip)
            column = at;
        else if (x <= left + kGrip && visualIndex(at) > 0)
            column = logicalIndex(visualIndex(at) - 1);
        if (column >= 0) {
            view_->OnDividerDoubleClick(column);
            event->accept();
            return;
        }
    }
    QHeaderView::mouseDoubleClickEvent(event);
}

// ---------------------------------------------------------------- model

CRecordListModel::CRecordListModel(CRecordListView* view) : QAbstractTableModel(view), view_(view) {}

// A table's cells have no children, so a valid parent has no rows; the same holds for columns
// below.
int CRecordListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rows_;
}

int CRecordListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : columns_;
}

// Nothing is cached: a repaint formats each visible cell again through CellText, so changed list
// data shows as soon as the view is told to redraw.
QVariant CRecordListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    switch (role) {
        case Qt::DisplayRole: {
            const std::string text = view_->CellText(index.row(), index.column());
            return text.empty() ? QVariant() : QVariant(FromAnsi(text));
        }
        case Qt::TextAlignmentRole: {
            // Columns are counted from 1 by GetColumnRecord, and it gives null for a column the
            // view no longer has, which then aligns left.
            const CRecordListColumn* column = view_->GetColumnRecord(index.column() + 1);
            const Qt::Alignment horizontal =
                column != nullptr && column->format == 130 ? Qt::AlignRight : Qt::AlignLeft;
            return QVariant::fromValue(horizontal | Qt::AlignVCenter);
        }
        default: return {};
    }
}

QVariant CRecordListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal) return {};
    if (role == Qt::DisplayRole) {
        // The primary sort column carries the header's own arrow; the
        // secondary one a small triangle of the same direction.
        QString text = FromAnsi(view_->HeaderText(section));
        // There is one sort direction for both columns, so the secondary mark follows
        // primaryDirection. A column that is both primary and secondary shows only the arrow.
        const CRecordHeaderCtrl* header = view_->GetHeader();
        if (header != nullptr && section == header->secondaryIndex && section != header->primaryIndex)
            text += header->primaryDirection == 2 ? QStringLiteral(" \u25BF") : QStringLiteral(" \u25B5");
        return text;
    }
    if (role == Qt::TextAlignmentRole) {
        const CRecordListColumn* column = view_->GetColumnRecord(section + 1);
        return QVariant::fromValue((column != nullptr && column->format == 130 ? Qt::AlignRight : Qt::AlignLeft) |
                                   Qt::AlignVCenter);
    }
    return {};
}

// A reset also makes Qt drop the selection; callers that need it must save the record ids first.
void CRecordListModel::ResetRows(int rows) {
    beginResetModel();
    rows_ = rows;
    endResetModel();
}

// Qt wants the first and last new row, both included: 5 rows added to 10 are announced as 10 to
// 14.
void CRecordListModel::AppendRows(int count) {
    if (count <= 0) return;
    beginInsertRows(QModelIndex(), rows_, rows_ + count - 1);
    rows_ += count;
    endInsertRows();
}

// Asking for more rows than there are empties the list; with 3 rows, a count of 5 removes rows 0
// to 2.
void CRecordListModel::RemoveLastRows(int count) {
    count = std::min(count, rows_);
    if (count <= 0) return;
    beginRemoveRows(QModelIndex(), rows_ - count, rows_ - 1);
    rows_ -= count;
    endRemoveRows();
}

void CRecordListModel::ColumnsChanged() {
    // The rows stay: the columns go and come back.
    if (columns_ > 0) {
        // The view's columns may already be the new ones, so the old count kept in columns_ says
        // what to remove. Removing the sections also loses their widths, which is why callers run
        // ApplyWidths afterwards.
        beginRemoveColumns(QModelIndex(), 0, columns_ - 1);
        columns_ = 0;
        endRemoveColumns();
    }
    const int now = view_->GetColumnCount();
    if (now > 0) {
        beginInsertColumns(QModelIndex(), 0, now - 1);
        columns_ = now;
        endInsertColumns();
    }
    // The header dropped its arrow with the columns that went.
    if (CRecordHeaderCtrl* header = view_->GetHeader()) header->ShowSortMarks();
}

// Makes the header and all cells be read again without touching the counts. The checks keep a
// range ending at -1 from being sent when there are no rows or columns.
void CRecordListModel::HeaderChanged() {
    if (columnCount() > 0) emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
    if (rows_ > 0 && columnCount() > 0) emit dataChanged(index(0, 0), index(rows_ - 1, columnCount() - 1));
}

// ---------------------------------------------------------------- view

CRecordListView::CRecordListView() : model_(new CRecordListModel(this)), header_(new CRecordHeaderCtrl(this)) {
    setObjectName(ControlName(kCtlRecordList));
    setModel(model_);
    setHorizontalHeader(header_);
    verticalHeader()->hide();
    // Every row has the same fixed height, taken from the font, so no row is measured by its
    // content.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setShowGrid(false);
    setWordWrap(false);
    setTextElideMode(Qt::ElideRight);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAlternatingRowColors(false);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setContextMenuPolicy(Qt::CustomContextMenu);
    header_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(header_, &QHeaderView::sectionClicked, this, [this](int section) {
        // Shift is read at the time of the click and makes the column the secondary sort instead
        // of the primary.
        OnColumnClick(section, (QApplication::keyboardModifiers() & Qt::ShiftModifier) != 0);
    });
    // Qt sends this signal for resizes made by code as well as by the user; sizing_ tells them
    // apart in OnSectionResized.
    connect(header_, &QHeaderView::sectionResized, this,
            [this](int logical, int oldSize, int newSize) { OnSectionResized(logical, oldSize, newSize); });
    connect(header_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { ShowHeaderMenu(header_->mapTo(this, at)); });
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { ShowRowMenu(viewport()->mapTo(this, at)); });
}

CRecordListView::~CRecordListView() = default;

// Leaves the view with no columns and an ascending, unset sort. LoadColumnSettings must follow,
// and then RebuildColumns, which reads settings_ to make the columns for this kind.
void CRecordListView::Initialize(CDBDoc* document, int32_t recordKind) {
    document_ = document;
    recordKind_ = recordKind;
    primaryField_ = secondaryField_ = -1;
    primaryColumn_ = secondaryColumn_ = -1;
    columns_.clear();
    contextColumn_ = 0;
    direction_ = 1;
    owner_ = nullptr;
    header_->recordKind = recordKind;
    settingsChanged_ = 0;
    model_->ColumnsChanged();
}

// settings_ stays null without a document or display settings, and the rest of the view then works
// on its own columns without storing anything. A stored direction other than 2 is taken as 1,
// ascending.
void CRecordListView::LoadColumnSettings() {
    settings_ = nullptr;
    if (document_ == nullptr || document_->GetUserDisplaySettings() == nullptr) return;
    settings_ = document_->GetUserDisplaySettings()->GetWindowAttribute(recordKind_);
    if (settings_ != nullptr) direction_ = settings_->m_sortDirection == 2 ? 2 : 1;
}

// Defect and task lists start with a column that has no settings entry. It carries flag 1, cannot
// be sorted by, and puts the list's columns one ahead of the settings' entries.
bool CRecordListView::HasFixedColumn() const {
    return recordKind_ == kRecordKindDefect || recordKind_ == kRecordKindTask;
}

// Only the data changes here. The model's row count is set separately with DeleteAllItems,
// AppendEmptyRows and DeleteLastItems, so the two can differ for a while, and the methods that
// read rows check their bounds.
void CRecordListView::SetListData(CAXRecordListData* data) {
    data_ = data;
}

int CRecordListView::GetRowCount() const {
    return data_ != nullptr && data_->m_list != nullptr ? data_->m_list->GetRowCount() : 0;
}

// Takes a row counted from 0 and gives -1 for a row outside the data, the same value a row without
// a record id has.
int32_t CRecordListView::RecordIdAt(int row) const {
    if (row < 0 || row >= GetRowCount()) return -1;
    return data_->m_list->GetRowRecordId(row + 1);
}

// The position counts from 1. The pointer goes into the columns_ vector, so it must not be used
// after columns are added, removed or rebuilt.
const CRecordListColumn* CRecordListView::GetColumnRecord(int position) const {
    if (position < 1 || position > static_cast<int>(columns_.size())) return nullptr;
    return &columns_[static_cast<size_t>(position - 1)];
}

std::string CRecordListView::CellText(int row, int column) const {
    const CRecordListColumn* col = GetColumnRecord(column + 1);
    // A cellField of -1 marks a column without list data behind it, such as the fixed one or one
    // not yet set, so its cells are blank.
    if (col == nullptr || col->cellField == -1 || row < 0 || row >= GetRowCount()) return {};
    const CAXRecordListRow* r = data_->m_list->GetRowAt(row + 1);
    if (r == nullptr || r->GetCellCount() == 0) return {};
    AXRecordListCell cell = 0;
    int32_t kind = 0;
    if (!data_->m_list->GetCellByColumnCode(row + 1, col->cellField, &cell, &kind)) return {};
    CAXLookup* lookup = document_ != nullptr ? document_->GetLookup() : nullptr;
    if (lookup == nullptr) return {};
    CAXString text;
    lookup->FormatValue(text, RecordListCellValue(cell, kind), kind, false);
    std::string out = StdString(text);
    // The limit counts bytes before the dots are added, so a cut text comes out three longer than
    // kMaxCellText.
    if (out.size() > static_cast<size_t>(kMaxCellText)) out = out.substr(0, kMaxCellText) + "...";
    return out;
}

std::string CRecordListView::HeaderText(int column) const {
    const CRecordListColumn* col = GetColumnRecord(column + 1);
    if (col == nullptr) return {};
    return col->title;
}

void CRecordListView::AddColumn(CRecordListColumn column) {
    // Each column starts where the one before it ends: after widths of 28 and 64 the third starts
    // at 92.
    column.left = columns_.empty() ? 0 : static_cast<int16_t>(columns_.back().left + columns_.back().width);
    columns_.push_back(std::move(column));
}

void CRecordListView::RecomputeLefts() {
    int16_t left = 0;
    for (CRecordListColumn& c : columns_) {
        c.left = left;
        left = static_cast<int16_t>(left + c.width);
    }
}

// Without sizing_ each resize here would come back through OnSectionResized and be stored as a
// width the user had chosen.
void CRecordListView::ApplyWidths() {
    sizing_ = true;
    for (size_t i = 0; i < columns_.size(); ++i) header_->resizeSection(static_cast<int>(i), columns_[i].width);
    sizing_ = false;
}

void CRecordListView::RebuildColumns() {
    // The rows stay selected while their columns are rebuilt.
    const QItemSelection selected = selectionModel() != nullptr ? selectionModel()->selection() : QItemSelection();
    // The fixed column's width is not in the settings, so it is carried over from the old columns;
    // the first time it is 28.
    int16_t firstWidth = -1;
    if (!columns_.empty()) firstWidth = columns_.front().width;
    columns_.clear();
    if (HasFixedColumn()) {
        CRecordListColumn fixed;
        fixed.field = -1;
        fixed.width = firstWidth > 0 ? firstWidth : 28;
        fixed.minWidth = 28;
        fixed.flags = 1;
        AddColumn(fixed);
    }
    CAXLookup* lookup = document_ != nullptr ? document_->GetLookup() : nullptr;
    if (settings_ != nullptr) {
        for (int32_t i = 1; i <= settings_->m_columns.GetCount(); ++i) {
            const CColumnAttribute* entry = settings_->m_columns.GetColumn(i);
            if (entry == nullptr) continue;
            CRecordListColumn column;
            column.field = entry->m_column;
            // A stored width under 20 counts as unusable and opens at 64: 19 becomes 64, while 20
            // stays 20.
            column.width = entry->m_width < 20 ? 64 : entry->m_width;
            // Field 0 is a column the user inserted but has not given a field; it keeps its place
            // with an empty body and a placeholder title.
            column.cellField = entry->m_column != 0 ? entry->m_column : -1;
            if (entry->m_column == 0) {
                column.title = "<not set>";
            } else if (lookup != nullptr) {
                CAXString title;
                lookup->GetFieldName(recordKind_, entry->m_column, title, false);
                column.title = StdString(title);
            }
            AddColumn(std::move(column));
        }
        // These set the marks only and do not sort. They look up positions in the settings, so
        // RebuildColumns takes its sort fields from there and not from the view.
        SetPrimarySortField(settings_->m_primarySort);
        SetSecondarySortField(settings_->m_secondarySort);
    }
    // The header must have its sections before HeadingWidth and ApplyWidths can work on them.
    model_->ColumnsChanged();
    // A column the settings keep narrower than its heading (widths chosen
    // for a smaller font) opens wide enough to show the heading whole; the
    // settings keep their width until the user sizes the column.
    for (size_t i = 0; i < columns_.size(); ++i)
        if ((columns_[i].flags & 1) == 0)
            columns_[i].width = static_cast<int16_t>(
                std::max<int>(columns_[i].width, header_->HeadingWidth(static_cast<int>(i))));
    RecomputeLefts();
    ApplyWidths();
    if (!selected.isEmpty() && model_->columnCount() > 0) {
        QItemSelection restored;
        for (const QItemSelectionRange& range : selected)
            if (range.bottom() < model_->Rows())
                restored.select(model_->index(range.top(), 0),
                                model_->index(range.bottom(), model_->columnCount() - 1));
        selecting_ = 1;
        selectionModel()->select(restored, QItemSelectionModel::Select);
        selecting_ = 0;
    }
}

// Turns a field into a column index counted from 0. Settings entry 3 is index 2 in an ordinary
// list and 3 in a defect list, where the fixed column comes first. With a field shown twice the
// first entry wins; -1 means the field is not shown.
int CRecordListView::ColumnIndexOfField(int32_t field) const {
    if (settings_ == nullptr || field == -1) return -1;
    for (int32_t i = 1; i <= settings_->m_columns.GetCount(); ++i) {
        const CColumnAttribute* entry = settings_->m_columns.GetColumn(i);
        if (entry != nullptr && entry->m_column == field) return (i - 1) + (HasFixedColumn() ? 1 : 0);
    }
    return -1;
}

// Moves the sort mark and hands the direction to the header; the rows keep their order until
// SortListData runs.
void CRecordListView::SetPrimarySortField(int32_t field) {
    primaryField_ = field;
    primaryColumn_ = ColumnIndexOfField(field);
    header_->primaryIndex = static_cast<int16_t>(primaryColumn_);
    header_->primaryDirection = direction_;
    header_->ShowSortMarks();
    model_->HeaderChanged();
}

void CRecordListView::SetSecondarySortField(int32_t field) {
    secondaryField_ = field;
    secondaryColumn_ = ColumnIndexOfField(field);
    header_->secondaryIndex = static_cast<int16_t>(secondaryColumn_);
    header_->ShowSortMarks();
    model_->HeaderChanged();
}

// Sorts the list data in place. Qt's selection stays with row numbers, not records, so callers
// collect the selected ids before and select them again after.
void CRecordListView::SortListData() {
    if (data_ == nullptr || data_->m_list == nullptr || document_ == nullptr) return;
    data_->m_list->m_primaryCode = primaryField_;
    data_->m_list->m_secondaryCode = secondaryField_;
    data_->m_list->m_sortDirection = direction_;
    data_->m_list->Sort(document_->GetLookup());
    model_->HeaderChanged();
}

// A click on the primary column turns its direction round, and a click on another makes that one
// primary and ascending: clicking column 2, then 2 again, sorts it up, then down. Shift sets the
// secondary column and leaves the direction. The fixed column ignores clicks.
void CRecordListView::OnColumnClick(int column, bool shift) {
    CAdvDynamicArray selected;
    GetSelectedRecordIds(selected);
    const CRecordListColumn* col = GetColumnRecord(column + 1);
    if (col == nullptr || (col->flags & 1) != 0) return;
    settingsChanged_ = 1;
    if (shift) {
        secondaryField_ = col->field;
        // The choice has to reach the settings as well, because RebuildColumns below sets the sort
        // fields from them.
        if (settings_ != nullptr) settings_->m_secondarySort = col->field;
    } else {
        if (column == primaryColumn_) {
            direction_ = direction_ == 1 ? 2 : 1;
        } else {
            primaryField_ = col->field;
            if (settings_ != nullptr) settings_->m_primarySort = col->field;
            if (direction_ == 2) direction_ = 1;
        }
        if (settings_ != nullptr) settings_->m_sortDirection = direction_;
    }
    if (data_ != nullptr && data_->m_list != nullptr) {
        data_->m_list->m_primaryCode = primaryField_;
        data_->m_list->m_secondaryCode = secondaryField_;
        data_->m_list->m_sortDirection = direction_;
    }
    SortListData();
    // This replaces columns_, so col is not valid from here on.
    RebuildColumns();
    selecting_ = 1;
    SelectRecords(selected, false);
    selecting_ = 0;
}

// Takes column indexes counted from 0, with -1 for none, and turns them into fields, which stay
// right when columns move. Without a primary field the rows keep the order they have.
void CRecordListView::SetSortColumns(int primary, int secondary) {
    CAdvDynamicArray selected;
    GetSelectedRecordIds(selected);
    const CRecordListColumn* p = GetColumnRecord(primary + 1);
    const CRecordListColumn* s = GetColumnRecord(secondary + 1);
    primaryField_ = primary >= 0 && p != nullptr ? p->field : -1;
    secondaryField_ = secondary >= 0 && s != nullptr ? s->field : -1;
    if (settings_ != nullptr) {
        settings_->m_primarySort = primaryField_;
        settings_->m_secondarySort = secondaryField_;
    }
    if (primaryField_ != -1) SortListData();
    RebuildColumns();
    selecting_ = 1;
    SelectRecords(selected, false);
    selecting_ = 0;
}

// A width under the column's minimum is pushed back at once, with sizing_ raised so that the
// correction does not call this method again with effect. What is left is stored as the user's
// width.
void CRecordListView::OnSectionResized(int logical, int, int newSize) {
    if (sizing_) return;
    const CRecordListColumn* col = GetColumnRecord(logical + 1);
    if (col == nullptr) return;
    if (newSize < col->minWidth) {
        sizing_ = true;
        header_->resizeSection(logical, col->minWidth);
        sizing_ = false;
        newSize = col->minWidth;
    }
    SetColumnWidth(logical, newSize);
    viewport()->update();
}

void CRecordListView::SetColumnWidth(int position, int width) {
    if (position < 0 || position >= static_cast<int>(columns_.size())) return;
    settingsChanged_ = 1;
    CRecordListColumn& col = columns_[static_cast<size_t>(position)];
    col.width = static_cast<int16_t>(width);
    if ((col.flags & 1) == 0 && settings_ != nullptr) {
        // The position counts from 0 and the entry from 1: position 2 is entry 3 in an ordinary
        // list, but entry 2 behind a fixed column. The fixed column's own width is kept only in
        // columns_.
        const int entry = position - (HasFixedColumn() ? 1 : 0) + 1;
        if (CColumnAttribute* attribute = settings_->m_columns.GetColumn(entry))
            attribute->m_width = static_cast<int16_t>(width);
    }
    RecomputeLefts();
    // After a drag the header already has this width; only calls from elsewhere need to resize it.
    if (header_->sectionSize(position) != width) {
        sizing_ = true;
        header_->resizeSection(position, width);
        sizing_ = false;
    }
}

// Formats and measures the text of every row, not just the visible ones, so the cost grows with
// the list. The heading is not measured, and the fixed column gives its minimum.
int CRecordListView::GetColumnContentWidth(int position) {
    const CRecordListColumn* col = GetColumnRecord(position + 1);
    if (col == nullptr) return 0;
    if ((col->flags & 1) != 0) return col->minWidth;
    int widest = col->minWidth;
    const QFontMetrics metrics = fontMetrics();
    for (int row = 0; row < GetRowCount(); ++row)
        widest = std::max(widest, metrics.horizontalAdvance(FromAnsi(CellText(row, position))));
    return widest;
}

void CRecordListView::OnDividerDoubleClick(int column) {
    const CRecordListColumn* col = GetColumnRecord(column + 1);
    if (col == nullptr) return;
    // Adds 16 pixels of room to the widest text, so 84 gives 100; the fixed column returns to
    // exactly its minimum.
    SetColumnWidth(column, GetColumnContentWidth(column) + ((col->flags & 1) != 0 ? 0 : 16));
}

// Gives 0 for an unknown command, which is also the value of a column without a field;
// FindFieldForCommand tells the two apart.
int32_t CRecordListView::GetFieldForCommand(int command) {
    int32_t field = 0;
    FindFieldForCommand(command, &field);
    return field;
}

bool CRecordListView::FindFieldForCommand(int command, int32_t* field) {
    for (const auto& [f, c] : commandTable_)
        if (c == command) {
            if (field != nullptr) *field = f;
            return true;
        }
    return false;
}

// Adds to ids without clearing it, in the order of Qt's selection ranges, which need not be the
// order of the rows.
void CRecordListView::GetSelectedRecordIds(CAdvDynamicArray& ids) {
    if (selectionModel() == nullptr) return;
    for (const QItemSelectionRange& range : selectionModel()->selection())
        for (int row = range.top(); row <= range.bottom(); ++row) {
            const int32_t id = RecordIdAt(row);
            // Rows without a record id are left out, except in a task list, where each selected
            // row yields an entry even if it is -1.
            if (id != -1 || recordKind_ == kRecordKindTask) ids.AppendValue(id);
        }
}

// The position counts from 1 within ids, not within the rows, as rows without an id are skipped:
// for rows 7, -1, 9 and id 9 it is 2. It is 0 when the id is not in the list.
void CRecordListView::GetAllRecordIds(CAdvDynamicArray& ids, int32_t id, int32_t* position) {
    if (position != nullptr) *position = 0;
    for (int row = 0; row < GetRowCount(); ++row) {
        const int32_t rowId = RecordIdAt(row);
        if (rowId == -1) continue;
        ids.AppendValue(rowId);
        if (rowId == id && position != nullptr) *position = ids.GetCount();
    }
}

void CRecordListView::GetSelectedRowFlags(CAdvDynamicArray& flags) {
    if (selectionModel() == nullptr || data_ == nullptr || data_->m_list == nullptr) return;
    for (const QItemSelectionRange& range : selectionModel()->selection())
        for (int row = range.top(); row <= range.bottom() && row < GetRowCount(); ++row)
            flags.AppendValue(static_cast<int32_t>(data_->m_list->GetRowFlags(row + 1)));
}

// Keeps the flags that all selected rows share: 0x0003 and 0x0006 give 0x0002. Without a selection
// every bit is set, so a caller testing a bit must check for a selection itself.
uint16_t CRecordListView::GetCommonRowFlags() const {
    if (GetRowCount() == 0 || !HasSelection()) return 0xFFFF;
    uint32_t common = 0xFFFF;
    for (const QItemSelectionRange& range : selectionModel()->selection())
        for (int row = range.top(); row <= range.bottom() && row < GetRowCount(); ++row)
            common &= data_->m_list->GetRowFlags(row + 1);
    return static_cast<uint16_t>(common);
}

// Replaces the selection with the rows whose record ids are in ids; an empty array just clears it.
// An id of -1 picks every row without a record id.
void CRecordListView::SelectRecords(const CAdvDynamicArray& ids, bool scroll) {
    DeselectAllRows();
    if (ids.GetCount() == 0 || model_->columnCount() == 0) return;
    std::vector<int32_t> wanted;
    for (int32_t i = 1; i <= ids.GetCount(); ++i) wanted.push_back(ids.GetValueAt(i));
    // Sorted so that each row needs only a binary search, which matters when many records are
    // selected in a long list.
    std::sort(wanted.begin(), wanted.end());
    QItemSelection selection;
    int first = -1;
    // The data and the model may hold different numbers of rows, so only rows known to both are
    // used.
    for (int row = 0; row < std::min(GetRowCount(), model_->Rows()); ++row) {
        if (!std::binary_search(wanted.begin(), wanted.end(), RecordIdAt(row))) continue;
        selection.select(model_->index(row, 0), model_->index(row, model_->columnCount() - 1));
        if (first < 0) first = row;
    }
    // The rows are gathered first and selected in one call, so the selection changes once rather
    // than row by row.
    selectionModel()->select(selection, QItemSelectionModel::Select);
    if (scroll && first >= 0) EnsureRowVisible(first + 1);
}

// The row counts from 1 here, as in EnsureRowVisible, unlike in CellText and RecordIdAt.
bool CRecordListView::IsItemSelected(int row) const {
    return selectionModel() != nullptr && selectionModel()->isRowSelected(row - 1, QModelIndex());
}

bool CRecordListView::HasSelection() const {
    return selectionModel() != nullptr && selectionModel()->hasSelection();
}

int CRecordListView::GetSelectedCount() const {
    if (selectionModel() == nullptr) return 0;
    int count = 0;
    // Selection goes by whole rows, so the heights of the ranges add up to the number of rows.
    for (const QItemSelectionRange& range : selectionModel()->selection()) count += range.height();
    return count;
}

void CRecordListView::SelectAllRows() {
    if (model_->Rows() == 0 || model_->columnCount() == 0) return;
    selectionModel()->select(QItemSelection(model_->index(0, 0),
                                            model_->index(model_->Rows() - 1, model_->columnCount() - 1)),
                             QItemSelectionModel::Select);
}

void CRecordListView::DeselectAllRows() {
    if (selectionModel() != nullptr) selectionModel()->clearSelection();
}

// A row outside the model is ignored, so callers may pass one without checking.
void CRecordListView::EnsureRowVisible(int row) {
    if (row >= 1 && row <= model_->Rows() && model_->columnCount() > 0) scrollTo(model_->index(row - 1, 0));
}

int CRecordListView::GetItemCount() const {
    return model_->Rows();
}

// This and the two methods below change only how many rows the table shows; the list data stays as
// it is.
void CRecordListView::DeleteAllItems() {
    model_->ResetRows(0);
}

void CRecordListView::AppendEmptyRows(int count) {
    model_->AppendRows(count);
}

void CRecordListView::DeleteLastItems(int count) {
    model_->RemoveLastRows(count);
}

// Stores the settings, has the document supply the list again and hands it to the owner window.
// The selection is saved as record ids first, because the new list may have other rows in another
// order.
void CRecordListView::SaveSettingsAndReload() {
    if (document_ == nullptr) return;
    document_->SaveDisplaySettings(recordKind_);
    settingsChanged_ = 0;
    CAdvDynamicArray selected;
    GetSelectedRecordIds(selected);
    CAXRecordListData* data = document_->GetRecordList(recordKind_, nullptr, true, false);
    if (owner_ != nullptr) owner_->TakeListData(data);
    selecting_ = 1;
    SelectRecords(selected, false);
    selecting_ = 0;
}

// Gives a column counted from 1. The outer 3 pixels at each edge belong to no column: one from 0
// to 100 answers for 4 to 96. Any other place, a divider included, gives the count plus one, which
// callers treat as right of the last column.
int CRecordListView::ColumnAt(int x) const {
    const int count = static_cast<int>(columns_.size());
    for (int i = 0; i < count; ++i) {
        const int left = header_->sectionViewportPosition(i);
        const int width = header_->sectionSize(i);
        if (left + 3 < x && x < left + width - 3) return i + 1;
    }
    return count + 1;
}

void CRecordListView::BuildDefaultCommandTable() {
    commandTable_.clear();
    CAXLookup* lookup = document_ != nullptr ? document_->GetLookup() : nullptr;
    if (lookup == nullptr) return;
    const int32_t count = lookup->GetFieldCount(recordKind_);
    // Commands are numbered from the base by field index; fields that would pass the last reserved
    // id get no command and do not appear in the menu.
    for (int32_t i = 1; i <= count && kCmdColumnFieldBase + i <= kCmdColumnFieldLast; ++i) {
        CAXString name;
        int32_t field = 0;
        if (lookup->GetFieldNameByIndex(nullptr, recordKind_, i, name, &field))
            commandTable_.emplace_back(field, kCmdColumnFieldBase + i);
    }
}

void CRecordListView::ShowHeaderMenu(const QPoint& at) {
    if (document_ == nullptr || document_->GetSecurity() == nullptr ||
        !document_->GetSecurity()->HasRight(kRightColumnMenu) || !columnMenu_)
        return;
    RecomputeLefts();
    const int column = ColumnAt(at.x() - (header_->isVisible() ? 0 : 0));
    // Remembered because RunColumnCommand gets only the command and needs to know which column was
    // clicked.
    contextColumn_ = column;
    const CRecordListColumn* col = GetColumnRecord(column);
    if (col != nullptr && (col->flags & 1) != 0) return;
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("ColumnMenu"));
    if (col == nullptr) {
        // Right of the last column: only Insert Column.
        AddCommand(&menu, kCmdInsertColumn, QStringLiteral("Insert Column"));
    } else {
        AddCommand(&menu, kCmdInsertColumn, QStringLiteral("Insert Column"));
        AddCommand(&menu, kCmdRemoveColumn, QStringLiteral("Remove Column"));
        menu.addSeparator();
        // Built on first use, and only if the table has not been filled already.
        if (commandTable_.empty()) BuildDefaultCommandTable();
        CAXLookup* lookup = document_->GetLookup();
        for (const auto& [field, command] : commandTable_) {
            CAXString name;
            if (lookup != nullptr) lookup->GetFieldName(recordKind_, field, name, false);
            QAction* action = AddCommand(&menu, command, FromAnsi(StdString(name)));
            action->setCheckable(true);
            action->setChecked(field == col->field);
        }
        OnBuildColumnMenu(&menu);
    }
    QAction* chosen = menu.exec(mapToGlobal(at));
    if (chosen != nullptr) RunColumnCommand(CommandOf(chosen));
}

// Gives false for a command that is neither insert, remove nor in the field table, so that the
// caller can tell it was not handled.
bool CRecordListView::RunColumnCommand(int command) {
    if (command == kCmdInsertColumn) {
        ChooseColumnField(contextColumn_, kInsertColumn);
        return true;
    }
    if (command == kCmdRemoveColumn) {
        ChooseColumnField(contextColumn_, kRemoveColumn);
        return true;
    }
    int32_t field = 0;
    if (!FindFieldForCommand(command, &field)) return false;
    ChooseColumnField(contextColumn_, field);
    return true;
}

void CRecordListView::ShowRowMenu(const QPoint& at) {
    if (at.y() < kHeaderMenuHeight && header_->isHidden()) return;
    if (QWidget* frame = window()) frame->activateWindow();
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("RowMenu"));
    QAction* view = AddCommand(&menu, kCmdViewSelected, QStringLiteral("&View"));
    QAction* edit = AddCommand(&menu, kCmdEditSelected, QStringLiteral("&Edit"));
    AddCommand(&menu, kCmdDeleteSelected, QStringLiteral("&Delete"));
    OnBuildContextMenu(&menu);
    const CUserDisplaySettings* settings = document_ != nullptr ? document_->GetUserDisplaySettings() : nullptr;
    const bool doubleClickEdits = settings != nullptr && settings->doubleClickEdits != 0;
    // The default item follows the user's double-click setting, but only if the selection may be
    // edited; otherwise it is View, when viewing is possible.
    if (CanEditSelection() && doubleClickEdits)
        menu.setDefaultAction(edit);
    else if (CanViewSelection())
        menu.setDefaultAction(view);
    for (QAction* action : menu.actions()) {
        const int id = CommandOf(action);
        if (id == 0) continue;
        // With a CCmdUI the command is not run but asked for its state. An item nobody answers for
        // stays enabled, and separators have no id and are skipped.
        CCmdUI ui(id);
        if (RouteCommand(id, &ui)) action->setEnabled(ui.IsEnabled());
    }
    QAction* chosen = menu.exec(viewport()->mapToGlobal(at));
    if (chosen != nullptr && CommandOf(chosen) != 0) RouteCommand(CommandOf(chosen));
}

// Inserts a column, removes the one at the position, or gives it the field in code. The position
// counts from 1. Inserting and removing only mark the settings as changed, while a new field saves
// them and reloads the list at once.
void CRecordListView::ChooseColumnField(int position, int32_t code) {
    const int count = static_cast<int>(columns_.size());
    const int fixed = HasFixedColumn() ? 1 : 0;
    if (code == kInsertColumn) {
        // The new column goes before the clicked one: position 3 gives index 2, and the position
        // right of the last column gives the end.
        const int at = std::clamp(position - 1, 0, count);
        CRecordListColumn column;
        column.title = "<not set>";
        columns_.insert(columns_.begin() + at, column);
        // Sort columns at or after the new one move right with their columns; an unset one is -1
        // and stays so.
        if (primaryColumn_ >= at) ++primaryColumn_;
        if (secondaryColumn_ >= at) ++secondaryColumn_;
        header_->primaryIndex = static_cast<int16_t>(primaryColumn_);
        header_->secondaryIndex = static_cast<int16_t>(secondaryColumn_);
        RecomputeLefts();
        // Index 2 becomes entry 3, or entry 2 where a fixed column comes first, so the settings
        // keep the same order as the list.
        if (settings_ != nullptr) settings_->m_columns.InsertColumn(at - fixed + 1, 0, CColumnAttribute::kAddedWidth);
        model_->ColumnsChanged();
        // The header got new sections in ColumnsChanged, so all widths have to be set again.
        ApplyWidths();
        settingsChanged_ = 1;
        return;
    }
    if (code == kRemoveColumn) {
        if (count < 2) {
            ShowMessage("Sorry, you cannot remove the last column in the list.", kMbOk);
            return;
        }
        const int at = position - 1;
        if (at < 0 || at >= count) return;
        columns_.erase(columns_.begin() + at);
        int primary = primaryColumn_, secondary = secondaryColumn_;
        if (at == primary) {
            // When the primary sort column goes, the secondary takes its place, moved left if it
            // stood after it: primary 2 and secondary 4 with column 2 removed leave primary 3 and
            // no secondary.
            primary = secondary >= 0 ? (secondary > at ? secondary - 1 : secondary) : -1;
            secondary = -1;
        } else if (at == secondary) {
            secondary = -1;
            if (primary > at) --primary;
        } else {
            if (primary > at) --primary;
            if (secondary > at) --secondary;
        }
        RecomputeLefts();
        if (settings_ != nullptr) settings_->m_columns.DeleteItemAt(at - fixed + 1);
        model_->ColumnsChanged();
        ApplyWidths();
        // The columns of the settings now match the list's again.
        primaryColumn_ = primary;
        secondaryColumn_ = secondary;
        const CRecordListColumn* p = GetColumnRecord(primary + 1);
        const CRecordListColumn* s = GetColumnRecord(secondary + 1);
        primaryField_ = primary >= 0 && p != nullptr ? p->field : -1;
        secondaryField_ = secondary >= 0 && s != nullptr ? s->field : -1;
        // Stores the new sort fields in the settings, sorts the rows by them and rebuilds the
        // columns. It must follow the removal from the settings, or the indexes would point at the
        // wrong entries.
        SetSortColumns(primary, secondary);
        settingsChanged_ = 1;
        return;
    }
    if (settings_ != nullptr) {
        if (CColumnAttribute* entry = settings_->m_columns.GetColumn(MapColumnIndex(position)))
            entry->m_column = code;
    }
    SaveSettingsAndReload();
}

// Enter runs the owner window's default action and goes no further, so the table does not act on
// it too. Without an owner it is handled like other keys, which Qt uses to move through the rows.
void CRecordListView::OnKeyDown(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && owner_ != nullptr) {
        owner_->HandleCommand(kListDefaultAction, 0);
        return;
    }
    QTableView::keyPressEvent(event);
}

void CRecordListView::keyPressEvent(QKeyEvent* event) {
    OnKeyDown(event);
}
