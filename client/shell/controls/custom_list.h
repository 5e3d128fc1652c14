// The list-like controls of the client's dialogs:
// - CCustomHdrCtrl: a report list's header that marks up to two columns in
//   their heading (" '" the first, " ''" the second) and widens a column to
//   its heading on request;
// - CCustomListCtrl: an owner-drawn report list with that header whose rows
//   a derived list may grey (inactive items), with selection helpers and a
//   column that fits its contents on a divider double-click;
// - CDraggableStringTable: the rows of an ordered string list, dragged into
//   a new order by the grip at their left (the first 16 pixels);
// - CGridCheckbox, CGridStatic, CGridComboBox: the cells of the filter grid,
//   which take the selection colours of the row they stand in.
// Texts are the system's bytes (Windows-1252). User-interface thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>

#include "client/shell/controls/basic_controls.h"
#include "client/shell/controls/nv_windows_theme.h"
#include "platform/common/clock.h"

class CAXStringList;
class LArray;

class CCustomHdrCtrl : public ax::client::DividerHeader {
public:
    explicit CCustomHdrCtrl(QWidget* parent = nullptr);

    // Owner-drawn items show the marks and take widen requests.
    void SetOwnerDrawn(int column, bool ownerDrawn = true);
    bool IsOwnerDrawn(int column) const { return m_ownerDrawn.count(column) != 0; }
    // -1 for none.
    void SetMarkedColumns(int16_t first, int16_t second);
    int16_t GetFirstMarked() const { return m_firstMarked; }
    int16_t GetSecondMarked() const { return m_secondMarked; }
    // The column grows to its heading's width + 6 when it is narrower, at
    // its next drawing.
    void RequestWiden(int column);
    bool HasWidenRequest() const { return m_widenRequest; }
    // The heading as drawn: at most 127 characters, with its mark.
    QString DrawnText(int column) const;

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;

private:
    mutable CNVWindowsTheme m_theme;
    int16_t m_firstMarked = -1;
    int16_t m_secondMarked = -1;
    mutable bool m_widenRequest = false;
    mutable int m_widenColumn = 0;
    std::set<int> m_ownerDrawn;
};

class CCustomListCtrl : public ax::client::ReportListBase, public CAXLocation {
public:
    explicit CCustomListCtrl(QWidget* parent = nullptr);

    // A column whose header item is owner-drawn. Returns its index.
    int InsertOwnerDrawColumn(int index, const std::string& heading, int32_t format, int width, int subItem);
    // No rows: nothing. -2 or an index at or past the end selects the last
    // row; another negative index does nothing.
    void SelectItemClamped(int index);
    // The first selected row in *index (-1 for none); with warn and no
    // selection a warning box shows message, or "You must first select an
    // item in the list before taking this action!". Whether a row is selected.
    bool GetSelectedIndex(int* index, bool warn, const char* message = nullptr) const;
    int GetSelectedIndexOrNone() const;
    // Appends the item data of every selected row (as 32-bit values) in row
    // order; the list's count.
    int32_t GetSelectedItemData(LArray& list) const;
    intptr_t GetSelectedItemDataOr(intptr_t fallback) const;
    // Selects the first row with that item data; whether there was one.
    bool SelectByItemData(intptr_t data);
    // Once: the custom header takes over the list's header (the marks and
    // the divider's fit), then the last column fits its cells.
    void SubclassHeader();
    CCustomHdrCtrl* GetHeader() const { return m_header; }

    // The width a divider double-click gives a column: its heading + 6 when
    // that is wider, then the widest cell text of the rows in view + 6 when
    // that is wider still.
    int FitWidth(int column) const;

protected:
    // One row: DrawItem passes neither grey nor the alternative colour;
    // derived lists override DrawItem to grey their inactive rows.
    virtual void DrawItem(QPainter* painter, const QStyleOptionViewItem& option, int row);
    void PaintItem(QPainter* painter, const QStyleOptionViewItem& option, int row, bool grey, bool alternative);
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    void OnDividerDoubleClick(int column);

    CCustomHdrCtrl* m_header;
    bool m_headerAttached = false;
    QColor m_greyColour;
    QColor m_alternativeColour{255, 0, 0};
};

class CDraggableStringTable : public ax::client::ReportListBase {
public:
    static constexpr int kGripWidth = 16;

    explicit CDraggableStringTable(QWidget* parent = nullptr);

    // The list the rows show (not owned; its owner keeps it alive); one row
    // per string, drawn from the list.
    void SetStringList(CAXStringList* strings);
    CAXStringList* GetStringList() const { return m_strings; }
    // The clock of the drag's scrolling pace (tests hand in their own).
    void SetClock(const ax::platform::Clock* clock) { m_clock = clock; }
    bool IsDragging() const { return m_dragRow >= 0; }
    bool IsMarkerShown() const { return m_markerShown != 0; }

protected:
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void DragTo(const QPoint& point);
    void ShowMarker(int row);
    void HideMarker();

    CAXStringList* m_strings = nullptr;
    const ax::platform::Clock* m_clock = nullptr;
    uint8_t m_markerShown = 0;
    int m_dragRow = -1;
    QRect m_markerRect;
    int m_rowHeight = 0;
    ax::platform::Clock::TimePoint m_lastScroll{};
    bool m_scrolled = false;
};

// ---------------------------------------------------------------- grid cells

// The colours of a grid cell: the selected row's, or text on the window.
class CGridCell {
public:
    virtual ~CGridCell();
    // Takes the row's selection colours (or gives them up) and repaints.
    void SetSelected(bool selected);
    bool IsSelected() const { return m_selected != 0; }
    QColor GetTextColour() const { return m_text; }
    QColor GetBackgroundColour() const { return m_background; }

protected:
    explicit CGridCell(QWidget* cell);
    void ApplyColours();

private:
    QWidget* m_cell;
    QColor m_text;
    QColor m_background;
    uint8_t m_selected = 0;
};

class CGridCheckbox : public QCheckBox, public CGridCell {
public:
    explicit CGridCheckbox(QWidget* parent = nullptr);
    // The grid view's notice that the row's values changed, after every
    // left-button release; none by default.
    std::function<void()> onRowChanged;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

class CGridStatic : public QLabel, public CGridCell {
public:
    explicit CGridStatic(QWidget* parent = nullptr);
};

class CGridComboBox : public QComboBox, public CGridCell {
public:
    explicit CGridComboBox(QWidget* parent = nullptr);
};
