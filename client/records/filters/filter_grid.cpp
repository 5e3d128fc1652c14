/*
 * Shows a filter's rows as a grid of static cells in five columns and edits one selected row
 * through a single set of editors laid over it. The widgets are built once, then filled, moved,
 * shown or hidden. SetFilter runs FillRows, which writes the cell texts and ends in SelectRow, and
 * that loads the row into the editors; a user's change returns through CommitEditors to the filter
 * row and the owner. Scrolling moves by whole rows, and firstVisible_ follows scrollPosition_ for
 * painting and hit testing. Row indexes start at zero here, while the filter's GetRow counts from
 * one.
 */
#include "client/records/filters/filter_grid.h"

#include <algorithm>

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include "client/shell/controls/custom_list.h"
#include "client/shell/document/db_doc.h"
#include "client/shell/framework/commands.h"
#include "client/shell/services/ansi_text.h"
#include "model/defect_filter.h"
#include "model/filter.h"
#include "model/lookup.h"

using namespace ax::client;

namespace {

// The index is the number of parentheses. The same tables fill the combo boxes, so a combo index
// can be stored directly as a count.
const char* const kOpenTexts[5] = {"", "(", "( (", "( ( (", "( ( ( ("};
const char* const kCloseTexts[5] = {"", ")", ") )", ") ) )", ") ) ) )"};

// Row 0 has an id of its own and the later rows run on from the second one: row 3 gets
// kSecondConnectorCell + 2.
int ConnectorCellId(int row) {
    return row == 0 ? CFilterGridView::kFirstConnectorCell : CFilterGridView::kSecondConnectorCell + row - 1;
}

// Zero and counts outside 1 to 4 give an empty text, so a stray count can't index past the table.
QString CountText(const char* const texts[5], int count) {
    return count >= 1 && count <= 4 ? QString::fromLatin1(texts[count]) : QString();
}

}  // namespace

CFilterGridView::CFilterGridView(QWidget* parent) : QWidget(parent) {
    setObjectName(ControlName(kTemplate));
    setAutoFillBackground(true);
    QPalette window = palette();
    window.setColor(QPalette::Window, palette().color(QPalette::Base));
    setPalette(window);
    for (int r = 0; r < kRows; ++r) {
        // Each widget takes the grid as its parent, so Qt deletes it together with the grid.
        notCells_[r] = Named(new CGridStatic(this), kFirstNotCell + r);
        openCells_[r] = Named(new CGridStatic(this), kFirstOpenCell + r);
        criteriaCells_[r] = Named(new CGridStatic(this), kFirstCriteriaCell + r);
        closeCells_[r] = Named(new CGridStatic(this), kFirstCloseCell + r);
        connectorCells_[r] = Named(new CGridStatic(this), ConnectorCellId(r));
        for (CGridStatic* cell : {notCells_[r], openCells_[r], closeCells_[r], connectorCells_[r]})
            cell->setAlignment(Qt::AlignCenter);
        // Plain text keeps Qt from reading a description that contains markup characters as rich
        // text.
        criteriaCells_[r]->setTextFormat(Qt::PlainText);
        for (CGridStatic* cell : {notCells_[r], openCells_[r], criteriaCells_[r], closeCells_[r], connectorCells_[r]}) {
            // Mouse presses pass through the cells to the grid, where mousePressEvent works out
            // the row from the y position.
            cell->setAttribute(Qt::WA_TransparentForMouseEvents);
            cell->hide();
        }
    }
    notEditor_ = Named(new CGridCheckbox(this), kNotEditor);
    openEditor_ = Named(new CGridComboBox(this), kOpenEditor);
    closeEditor_ = Named(new CGridComboBox(this), kCloseEditor);
    connectorEditor_ = Named(new CGridComboBox(this), kConnectorEditor);
    for (int i = 0; i < 5; ++i) {
        openEditor_->addItem(QString::fromLatin1(kOpenTexts[i]));
        closeEditor_->addItem(QString::fromLatin1(kCloseTexts[i]));
    }
    // The order matters: SelectRow and CommitEditors take index 1 as OR and index 0 as AND.
    connectorEditor_->addItem(QStringLiteral("AND"));
    connectorEditor_->addItem(QStringLiteral("OR"));
    HideEditors();
    // Both clicked and activated fire on user action, not on setChecked or setCurrentIndex.
    // SelectRow can therefore load the editors without writing back to the filter.
    connect(notEditor_, &QCheckBox::clicked, this, [this] { CommitEditors(); });
    for (CGridComboBox* combo : {openEditor_, closeEditor_, connectorEditor_})
        connect(combo, &QComboBox::activated, this, [this] { CommitEditors(); });
    scroll_ = new QScrollBar(Qt::Vertical, this);
    scroll_->setObjectName(QStringLiteral("GridScrollBar"));
    scroll_->hide();
    connect(scroll_, &QScrollBar::valueChanged, this, [this](int value) { OnScroll(value); });
    // Scrolling and hit testing divide by this height, so it must stay above zero.
    rowHeight_ = fontMetrics().height() + 6;
}

void CFilterGridView::Attach(CDBDoc* document, int32_t mode, bool locked, CFilterGridOwner* owner) {
    document_ = document;
    mode_ = mode;
    locked_ = locked;
    owner_ = owner;
}

int CFilterGridView::ClientHeight() const {
    return height();
}

// Column 2, the criteria text, has no editor and yields 0 like any unknown column.
int CFilterGridView::EditorWidth(int column) const {
    switch (column) {
        case 0: return notEditor_->sizeHint().width();
        case 1: return openEditor_->sizeHint().width();
        case 3: return closeEditor_->sizeHint().width();
        case 4: return connectorEditor_->sizeHint().width();
        default: return 0;
    }
}

// Expects five widths. The third is stored, but LayoutRows gives the criteria column whatever
// space the others leave.
void CFilterGridView::SetColumnWidths(const int widths[5]) {
    std::copy(widths, widths + 5, widths_);
    LayoutRows();
}

void CFilterGridView::HideEditors() {
    for (QWidget* editor : std::initializer_list<QWidget*>{notEditor_, openEditor_, closeEditor_, connectorEditor_})
        editor->hide();
}

void CFilterGridView::ResetRows() {
    for (int r = 0; r < kRows; ++r) {
        ShowRowCells(r, false);
        criteriaCells_[r]->SetSelected(false);
    }
    HideEditors();
    scrollPosition_ = 0;
    firstVisible_ = 0;
    // With signals on, setValue would run OnScroll and reselect a row in the middle of the reset.
    scroll_->blockSignals(true);
    scroll_->setValue(0);
    scroll_->blockSignals(false);
    LayoutRows();
}

void CFilterGridView::ClearRowTexts() {
    for (int r = 0; r < kRows; ++r)
        for (CGridStatic* cell : {notCells_[r], openCells_[r], criteriaCells_[r], closeCells_[r], connectorCells_[r]})
            cell->clear();
}

void CFilterGridView::SetFilter(CDefectFilter* filter) {
    ResetRows();
    filter_ = filter;
    // Set before FillRows, which keeps a valid selection; -1 means that no row is selected.
    selected_ = filter != nullptr && filter->GetRowCount() > 0 ? 0 : -1;
    FillRows();
    if (owner_ != nullptr) owner_->UpdateRowButtons();
}

// Drops the pointer and hides everything without reading the filter.
void CFilterGridView::DetachFilter() {
    filter_ = nullptr;
    rowCount_ = 0;
    selected_ = -1;
    for (int r = 0; r < kRows; ++r) ShowRowCells(r, false);
    HideEditors();
}

void CFilterGridView::ShowRowCells(int row, bool show) {
    if (row < 0 || row >= kRows) return;
    for (CGridStatic* cell : {notCells_[row], openCells_[row], criteriaCells_[row], closeCells_[row],
                              connectorCells_[row]})
        cell->setVisible(show);
}

// Copies one filter row into its cells, leaving the editors alone. A missing filter or row, or an
// index out of range, leaves the old texts.
void CFilterGridView::UpdateRowText(int n) {
    if (filter_ == nullptr || n < 0 || n >= kRows) return;
    const FilterRow* row = filter_->GetRow(n + 1);
    if (row == nullptr) return;
    notCells_[n]->setText(row->m_not != 0 ? QStringLiteral("X") : QString());
    openCells_[n]->setText(CountText(kOpenTexts, row->m_openCount));
    CAXString description;
    if (row->m_restriction != nullptr)
        row->m_restriction->AppendDescription(description, document_ != nullptr ? document_->GetLookup() : nullptr);
    criteriaCells_[n]->setText(FromAnsi(std::string(description.GetCString(), static_cast<size_t>(description.GetLength()))));
    criteriaCells_[n]->setToolTip(criteriaCells_[n]->text());
    closeCells_[n]->setText(CountText(kCloseTexts, row->m_closeCount));
    connectorCells_[n]->setText(row->m_connector == kConnectorOr ? QStringLiteral("OR") : QStringLiteral("AND"));
    // The last row has no following row to connect to, and on the selected row the combo box
    // stands in for this cell.
    if (n == rowCount_ - 1 || n == selected_) connectorCells_[n]->hide();
}

void CFilterGridView::FillRows() {
    rowCount_ = filter_ != nullptr ? std::min(filter_->GetRowCount(), static_cast<int32_t>(kRows)) : 0;
    for (int r = 0; r < kRows; ++r) {
        ShowRowCells(r, false);
        criteriaCells_[r]->SetSelected(false);
    }
    HideEditors();
    // The selection is cleared while the rows are rebuilt, so SelectRow has no earlier row to
    // restore. A kept index that no longer exists falls back to row 0.
    const int keep = selected_;
    selected_ = -1;
    for (int r = 0; r < rowCount_; ++r) {
        UpdateRowText(r);
        ShowRowCells(r, true);
        if (r == rowCount_ - 1) connectorCells_[r]->hide();
    }
    UpdateScrollBar();
    SelectRow(rowCount_ == 0 ? -1 : (keep < 0 || keep >= rowCount_ ? 0 : keep));
}

// Moves the editors to row n, or clears the selection if n is out of range. Calling it with the
// current row is useful too: it reloads the editors and places them over the cells' present
// position.
void CFilterGridView::SelectRow(int n) {
    rowCount_ = filter_ != nullptr ? std::min(filter_->GetRowCount(), static_cast<int32_t>(kRows)) : 0;
    // Gives the row being left its static cells back, since they were hidden under the editors.
    if (selected_ >= 0 && selected_ < rowCount_) {
        ShowRowCells(selected_, true);
        criteriaCells_[selected_]->SetSelected(false);
        if (selected_ == rowCount_ - 1) connectorCells_[selected_]->hide();
    }
    HideEditors();
    selected_ = n >= 0 && n < rowCount_ ? n : -1;
    if (selected_ >= 0) {
        const FilterRow* row = filter_->GetRow(selected_ + 1);
        // The criteria cell stays visible because it has no editor; it is marked as selected
        // further down.
        notCells_[selected_]->hide();
        openCells_[selected_]->hide();
        closeCells_[selected_]->hide();
        connectorCells_[selected_]->hide();
        if (row != nullptr) {
            notEditor_->setChecked(row->m_not != 0);
            openEditor_->setCurrentIndex(std::clamp<int>(row->m_openCount, 0, 4));
            closeEditor_->setCurrentIndex(std::clamp<int>(row->m_closeCount, 0, 4));
            connectorEditor_->setCurrentIndex(row->m_connector == kConnectorOr ? 1 : 0);
        }
        // Centres the check box by trimming both sides equally: a cell 40 wide and a hint of 16
        // lose 12 on the left and 12 on the right.
        notEditor_->setGeometry(notCells_[selected_]->geometry().adjusted(
            (notCells_[selected_]->width() - notEditor_->sizeHint().width()) / 2, 0,
            -(notCells_[selected_]->width() - notEditor_->sizeHint().width()) / 2, 0));
        for (auto [editor, cell] : {std::pair<QWidget*, QWidget*>{openEditor_, openCells_[selected_]},
                                    {closeEditor_, closeCells_[selected_]}}) {
            const int width = std::min(cell->width(), editor->sizeHint().width());
            editor->setGeometry(cell->x() + (cell->width() - width) / 2, cell->y(), width, cell->height());
        }
        {
            QWidget* cell = connectorCells_[selected_];
            // Keeps 16 pixels free at the right of the connector cell. In a cell 60 wide the room
            // is 44, so a hint of 30 is placed 7 pixels in, and a hint of 50 is cut to 44.
            const int room = std::max(0, cell->width() - 16);
            const int width = std::min(room, connectorEditor_->sizeHint().width());
            connectorEditor_->setGeometry(cell->x() + (room - width) / 2, cell->y(), width, cell->height());
        }
        notEditor_->show();
        openEditor_->show();
        closeEditor_->show();
        if (selected_ != rowCount_ - 1) connectorEditor_->show();
        criteriaCells_[selected_]->SetSelected(true);
        const bool enabled = !readOnly_;
        for (QWidget* editor : std::initializer_list<QWidget*>{notEditor_, openEditor_, closeEditor_, connectorEditor_})
            editor->setEnabled(enabled);
    }
    if (rowCount_ > 0) connectorCells_[rowCount_ - 1]->hide();
    update();
    if (owner_ != nullptr) owner_->UpdateRowButtons();
}

// Writes all four editors to the selected row, whichever one changed. This relies on SelectRow
// having loaded them from that row first. The hidden cells are refreshed as well, so they are
// right when the selection moves on.
void CFilterGridView::CommitEditors() {
    if (filter_ == nullptr || selected_ < 0) return;
    FilterRow* row = filter_->GetRow(selected_ + 1);
    if (row == nullptr) return;
    row->m_not = notEditor_->isChecked() ? 1 : 0;
    // A combo box without a current item reports -1, which is stored as 0.
    row->m_openCount = static_cast<int16_t>(openEditor_->currentIndex() < 0 ? 0 : openEditor_->currentIndex());
    row->m_closeCount = static_cast<int16_t>(closeEditor_->currentIndex() < 0 ? 0 : closeEditor_->currentIndex());
    row->m_connector = connectorEditor_->currentIndex() == 1 ? kConnectorOr : kConnectorAnd;
    UpdateRowText(selected_);
    if (owner_ != nullptr) owner_->UpdateRestrictionText();
}

void CFilterGridView::SetReadOnly(bool readOnly) {
    // Remembered because SelectRow sets the editors' enabled state again on each selection.
    readOnly_ = readOnly;
    for (int r = 0; r < kRows; ++r)
        for (CGridStatic* cell : {notCells_[r], openCells_[r], criteriaCells_[r], closeCells_[r], connectorCells_[r]})
            cell->setEnabled(!readOnly);
    for (QWidget* editor : std::initializer_list<QWidget*>{notEditor_, openEditor_, closeEditor_, connectorEditor_})
        editor->setEnabled(!readOnly);
}

// Columns 0 and 1 are placed from the left, connector and close from the right, and the criteria
// fill the gap. With 380 usable pixels and widths 30, 50, 50 and 60 for columns 0, 1, 3 and 4,
// connector starts at 320, close at 270, and the criteria get 187 from x 83.
void CFilterGridView::LayoutRows() {
    const int scrollWidth = scroll_->sizeHint().width();
    const int width = std::max(0, this->width() - scrollWidth);
    const int x1 = widths_[0];
    const int x2 = x1 + widths_[1];
    const int xConnector = std::max(x2, width - widths_[4]);
    const int xClose = std::max(x2, xConnector - widths_[3]);
    const int criteriaWidth = std::max(0, xClose - (x2 + 3));
    for (int r = 0; r < kRows; ++r) {
        const int y = 3 + r * rowHeight_ - scrollPosition_;
        notCells_[r]->setGeometry(0, y, widths_[0], rowHeight_);
        openCells_[r]->setGeometry(x1, y, widths_[1], rowHeight_);
        criteriaCells_[r]->setGeometry(x2 + 3, y + 3, criteriaWidth, rowHeight_ - 3);
        closeCells_[r]->setGeometry(xClose, y, widths_[3], rowHeight_);
        connectorCells_[r]->setGeometry(xConnector, y, widths_[4], rowHeight_);
    }
    scroll_->setGeometry(width, 0, scrollWidth, height());
    rowsThatFit_ = std::min(kRows, rowHeight_ > 0 ? ClientHeight() / rowHeight_ : 0);
    UpdateScrollBar();
    // Refilling ends in SelectRow, which moves the editors onto the new cell geometry.
    if (filter_ != nullptr) FillRows();
}

// Sets the scroll range from the row count and height, then moves the cells to match. It doesn't
// move the editors, so callers follow it with SelectRow.
void CFilterGridView::UpdateScrollBar() {
    const int rows = filter_ != nullptr ? std::min(filter_->GetRowCount(), static_cast<int32_t>(kRows)) : 0;
    // Range and value changes here must not re-enter OnScroll, which calls this method.
    scroll_->blockSignals(true);
    if (ClientHeight() < rows * rowHeight_) {
        // The last row's bottom edge at the grid's bottom, rounded to a whole row.
        const int needed = std::max(0, 3 + rows * rowHeight_ - ClientHeight());
        // Rounds up to whole rows: 10 rows of 20 in a height of 110 need 93 pixels, so the maximum
        // is 100.
        const int maximum = (needed + rowHeight_ - 1) / rowHeight_ * rowHeight_;
        scroll_->setRange(0, maximum);
        scroll_->setSingleStep(rowHeight_);
        scroll_->setPageStep(std::max(rowHeight_, ClientHeight() / rowHeight_ * rowHeight_));
        // Snaps down to a row boundary and into the new range, which may have shrunk: 47 becomes
        // 40 with rows of 20.
        scrollPosition_ = std::min(scrollPosition_ / rowHeight_ * rowHeight_, maximum);
        scroll_->setValue(scrollPosition_);
        scroll_->show();
    } else {
        scroll_->setRange(0, 0);
        scrollPosition_ = 0;
        scroll_->setValue(0);
        scroll_->hide();
    }
    firstVisible_ = scrollPosition_ / rowHeight_;
    scroll_->blockSignals(false);
    // The cells follow the position.
    for (int r = 0; r < kRows; ++r) {
        const int y = 3 + r * rowHeight_ - scrollPosition_;
        for (CGridStatic* cell : {notCells_[r], openCells_[r], closeCells_[r], connectorCells_[r]})
            cell->move(cell->x(), y);
        criteriaCells_[r]->move(criteriaCells_[r]->x(), y + 3);
    }
}

void CFilterGridView::OnScroll(int position) {
    // Whole rows only, within the range.
    const int whole = std::clamp(position / rowHeight_ * rowHeight_, 0, scroll_->maximum());
    // Both tests are needed. If the bar is dragged to 47 while the grid stands at 40, the whole
    // position is unchanged, but the bar itself must still be put back to 40.
    if (whole == scrollPosition_ && position == whole) return;
    scrollPosition_ = whole;
    UpdateScrollBar();
    // Brings the editors along with the selected row, as only the cells have moved so far.
    SelectRow(selected_);
}

// Puts the row at the top, or as near to it as the scroll maximum allows.
void CFilterGridView::ScrollToRow(int row) {
    OnScroll(std::max(0, row) * rowHeight_);
}

// Call this once the filter has dropped the row, since it reads the new count. When just one row
// more than fits is left, it goes back a page: with 5 fitting, 6 left, rows of 20 and a page of
// 100, position 40 becomes 0.
void CFilterGridView::AfterRowDeleted() {
    if (scrollPosition_ > 0 && filter_ != nullptr && filter_->GetRowCount() == rowsThatFit_ + 1) {
        const int page = std::max(rowHeight_, ClientHeight() / rowHeight_ * rowHeight_);
        scrollPosition_ = std::max(0, scrollPosition_ - page);
    }
    FillRows();
}

void CFilterGridView::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    if (selected_ < 0) return;
    QPainter painter(this);
    // Matches the cells' y because scrollPosition_ is a whole number of rows: row 4 with row 2 at
    // the top and a height of 20 starts at 43.
    const int y = 3 + (selected_ - firstVisible_) * rowHeight_;
    painter.fillRect(QRect(0, y, width() - (scroll_->isVisible() ? scroll_->width() : 0), rowHeight_),
                     palette().color(QPalette::Highlight));
}

void CFilterGridView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    // With rows of 20 and row 2 at the top, a press at y 47 gives row 4. A press below the last
    // row clears the selection, as SelectRow turns an index past the end into -1.
    SelectRow(static_cast<int>(event->position().y()) / rowHeight_ + firstVisible_);
}

void CFilterGridView::mouseDoubleClickEvent(QMouseEvent* event) {
    // The first press of the double click has already selected the row through mousePressEvent.
    if (event->button() == Qt::LeftButton && owner_ != nullptr) owner_->OnGridDoubleClick();
}

void CFilterGridView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    LayoutRows();
}

void CFilterGridView::wheelEvent(QWheelEvent* event) {
    if (!scroll_->isVisible()) return QWidget::wheelEvent(event);
    // Qt reports 120 for one notch of a common wheel, so each notch moves one row; turning away
    // from the user gives a positive value and scrolls up.
    const int steps = event->angleDelta().y() / 120;
    OnScroll(scrollPosition_ - steps * rowHeight_);
}
