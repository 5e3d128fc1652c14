// The plain controls of the client's windows that carry the anchoring
// mix-in (CAXLocation) beside their widget class and add nothing else, and
// the report-style list control with its column auto-size (CAXListCtrl) on
// the list base that the client's report lists share (ReportListBase).
// Texts given to and read from the list are the system's bytes
// (Windows-1252). User-interface thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QTextEdit>
#include <QTreeWidget>

#include "client/shell/controls/ax_location.h"

class CAXStatic : public QLabel, public CAXLocation {
public:
    explicit CAXStatic(QWidget* parent = nullptr) : QLabel(parent) {}
};

class CAXRichEditCtrl : public QTextEdit, public CAXLocation {
public:
    explicit CAXRichEditCtrl(QWidget* parent = nullptr) : QTextEdit(parent) {}
};

class CAXComboBox : public QComboBox, public CAXLocation {
public:
    explicit CAXComboBox(QWidget* parent = nullptr) : QComboBox(parent) {}
};

class CAXListBox : public QListWidget, public CAXLocation {
public:
    explicit CAXListBox(QWidget* parent = nullptr) : QListWidget(parent) {}
};

class CAXGroupBox : public QGroupBox, public CAXLocation {
public:
    explicit CAXGroupBox(QWidget* parent = nullptr) : QGroupBox(parent) {}
};

namespace ax::client {

// A header whose divider double-click (the grip between two columns) goes to
// the owner instead of Qt's own measuring.
class DividerHeader : public QHeaderView {
public:
    explicit DividerHeader(QWidget* parent = nullptr);
    // The column left of the divider; unset: Qt's own handling.
    std::function<void(int column)> onDividerDoubleClick;
    // The column whose right divider lies under x; -1 when none does.
    int DividerColumnAt(int x) const;

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};

// Widens the columns of a list or tree view (all but a last one that
// stretches, which takes what the others leave) to what their headings and
// texts need, so that none shows its text cut; a column that is wide enough
// keeps its width. The texts of a last column that stretches become their
// cells' tool tips (in a tree widget), so that a long one reads whole where
// the pointer rests. Called again after the rows change.
void WidenColumnsToTexts(QTreeView* view);

// Says by a control why it refused what was typed or pasted into it: a tip
// under the control (the system's bytes), where the user looks; it goes with
// the next click, a key outside the control, or after a while.
// The tip takes neither the focus nor the mouse: a click on what it covers
// (the next field) reaches that.
void ShowInputRefusal(QWidget* control, const std::string& text);
// The text of the refusal tip now shown; empty while none shows.
QString ShownInputRefusal();
// Ends the refusal tip of that control, when one shows.
void HideInputRefusal(const QWidget* control);

// Column formats of the report lists.
constexpr int32_t kColumnLeft = 0;
constexpr int32_t kColumnRight = 1;
constexpr int32_t kColumnCenter = 2;

// A report-style list: rows of cells under a header, no tree lines, whole
// rows selected; every row carries a pointer-sized item data value in its
// first cell. Rows and columns are 0-based; an operation on a row or column
// that does not exist does nothing and reads as empty, 0 or false.
class ReportListBase : public QTreeWidget {
public:
    explicit ReportListBase(QWidget* parent = nullptr);

    // Inserts a column (an index past the end appends) with its heading,
    // format (kColumnLeft, kColumnRight, kColumnCenter) and width (-1: the
    // heading's width). Returns its index.
    int InsertColumn(int index, const std::string& heading, int32_t format = kColumnLeft, int width = -1);
    int GetColumnCount() const { return columnCount(); }
    int32_t GetColumnFormat(int column) const;
    std::string GetColumnHeading(int column) const;
    int GetColumnWidth(int column) const { return columnWidth(column); }
    void SetColumnWidth(int column, int width) { setColumnWidth(column, width); }

    // Inserts a row with the text of its first cell (an index past the end
    // or negative appends). Returns its index.
    int InsertItem(int row, const std::string& text);
    bool SetItemText(int row, int column, const std::string& text);
    std::string GetItemText(int row, int column) const;
    bool SetItemData(int row, intptr_t data);
    intptr_t GetItemData(int row) const;
    int GetItemCount() const { return topLevelItemCount(); }
    bool DeleteItem(int row);
    void DeleteAllItems() { clear(); }

    bool IsRowSelected(int row) const;
    void SetRowSelected(int row, bool selected);
    // The selected rows in row order.
    std::vector<int> GetSelectedRows() const;
    // The first row in view, and how many whole rows the view shows.
    int GetTopIndex() const;
    int GetCountPerPage() const;
    // The row's rectangle in the viewport; empty for no row.
    QRect GetRowRect(int row) const;
    // The width of the text in the list's font.
    int GetStringWidth(const QString& text) const;

    QTreeWidgetItem* Row(int row) const { return row >= 0 ? topLevelItem(row) : nullptr; }

private:
    std::vector<int32_t> formats_;
};

}  // namespace ax::client

// A report list whose header divider double-click sizes the column to the
// widest of its heading and its cells, plus 12 pixels.
class CAXListCtrl : public ax::client::ReportListBase, public CAXLocation {
public:
    explicit CAXListCtrl(QWidget* parent = nullptr);
    // The width the divider double-click gives the column.
    int FitWidth(int column) const;
};
