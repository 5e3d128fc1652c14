// The restriction grid of the filter record view: the rows of one filter,
// at most twelve, each of five cells (NOT, opening parentheses, the
// restriction's text, closing parentheses, AND/OR). The selected row is
// edited in place: a check box and three combo boxes lie over its NOT,
// parenthesis and connector cells, and every change goes into the filter at
// once. The restriction itself is edited by the view, through the
// restriction dialog. Rows scroll by whole rows when they do not all fit.
// The grid never owns the filter. User-interface thread only.
#pragma once

#include <cstdint>

#include <QWidget>

class CDBDoc;
class CDefectFilter;
class CGridCheckbox;
class CGridComboBox;
class CGridStatic;
class QScrollBar;

// What the grid asks of the view that holds it.
class CFilterGridOwner {
public:
    virtual ~CFilterGridOwner() = default;
    // After every change of the selection and after SetFilter.
    virtual void UpdateRowButtons() = 0;
    // After the editors were stored into the filter.
    virtual void UpdateRestrictionText() = 0;
    // A double click on the grid.
    virtual void OnGridDoubleClick() = 0;
};

class CFilterGridView : public QWidget {
public:
    static constexpr int kTemplate = 311;
    static constexpr int kRows = 12;
    // The cells of each column, twelve ids from the first.
    static constexpr int kFirstNotCell = 2030;
    static constexpr int kFirstOpenCell = 2042;
    static constexpr int kFirstCriteriaCell = 1160;
    static constexpr int kFirstCloseCell = 2054;
    // The connector cells: 2029, then 2066..2076.
    static constexpr int kFirstConnectorCell = 2029;
    static constexpr int kSecondConnectorCell = 2066;
    static constexpr int kNotEditor = 2026;
    static constexpr int kOpenEditor = 2027;
    static constexpr int kCloseEditor = 2028;
    static constexpr int kConnectorEditor = 2077;

    explicit CFilterGridView(QWidget* parent = nullptr);

    void Attach(CDBDoc* document, int32_t mode, bool locked, CFilterGridOwner* owner);
    // Hides every cell, scrolls to the top, takes the filter (none shows
    // nothing), selects row 0 and fills the rows.
    void SetFilter(CDefectFilter* filter);
    // Forgets the filter at once (it is about to go), showing nothing.
    void DetachFilter();
    // Every cell and editor hidden, the grid back at the top.
    void ResetRows();
    void ClearRowTexts();
    // The cells of every row from the filter; the selection again (row 0
    // when it is gone); the scroll bar.
    void FillRows();
    // The editors over row n (0-based); -1 or a row past the end selects none.
    void SelectRow(int n);
    // The five cells of row n from the filter.
    void UpdateRowText(int n);
    // The editors into the selected row of the filter, then the view's text.
    void CommitEditors();
    void SetReadOnly(bool readOnly);
    // Places the cells and editors with the column widths, recomputes the
    // rows that fit and the scroll bar, refills the rows.
    void LayoutRows();
    // After the view removed a row: scrolls back when the rows fit again.
    void AfterRowDeleted();
    // The five column widths (NOT, "(", criteria, ")", AND/OR).
    void SetColumnWidths(const int widths[5]);
    // Scrolls so that the given row is the first visible one (within the range).
    void ScrollToRow(int row);

    int GetSelectedRow() const { return selected_; }
    int GetRowCount() const { return rowCount_; }
    int GetRowHeight() const { return rowHeight_; }
    int GetFirstVisibleRow() const { return firstVisible_; }
    int GetRowsThatFit() const { return rowsThatFit_; }
    CDefectFilter* GetFilter() const { return filter_; }
    QScrollBar* ScrollBar() const { return scroll_; }
    // The widths the editors need (for the view's column widths).
    int EditorWidth(int column) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void ShowRowCells(int row, bool show);
    void HideEditors();
    void UpdateScrollBar();
    void OnScroll(int position);
    int ClientHeight() const;

    CDBDoc* document_ = nullptr;
    int32_t mode_ = 2;
    bool locked_ = false;
    CFilterGridOwner* owner_ = nullptr;
    CDefectFilter* filter_ = nullptr;
    int rowCount_ = 0;
    int selected_ = -1;
    int rowHeight_ = 20;
    int rowsThatFit_ = 0;
    int firstVisible_ = 0;
    int scrollPosition_ = 0;
    int widths_[5] = {40, 50, 200, 50, 70};
    bool readOnly_ = false;
    CGridStatic* notCells_[kRows];
    CGridStatic* openCells_[kRows];
    CGridStatic* criteriaCells_[kRows];
    CGridStatic* closeCells_[kRows];
    CGridStatic* connectorCells_[kRows];
    CGridCheckbox* notEditor_;
    CGridComboBox* openEditor_;
    CGridComboBox* closeEditor_;
    CGridComboBox* connectorEditor_;
    QScrollBar* scroll_;
};
