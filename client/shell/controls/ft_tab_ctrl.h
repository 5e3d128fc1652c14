// FTTabCtrl: a column of small tabs at the left of an area of its parent
// dialog, switching between pages whose controls are moved from page
// templates into the parent itself. The parent's own code reads and writes
// every page control by its id as if it were its own; only the controls of
// the current page show.
//
// The control stands where the pages go; adding the first page widens it to
// the left by one tab width for its strip of tabs. A page template must hold
// a control with the tab control's own id (the anchor): it marks the
// point of the template that lands on the control's top-left corner. At
// most 20 pages. Controls without an id (none, -1 or 65535) get 65534,
// 65533, ... in turn.
//
// The parent hears of a change of page through onPageChanging (before; false
// keeps the page) and onPageChanged (after), for changes the user makes.
// User-interface thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QIcon>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include "client/shell/controls/nv_windows_theme.h"
#include "client/shell/controls/page_template.h"

class FTTabCtrl : public QWidget {
public:
    static constexpr int kMaxPages = 20;
    // Results of AddPage besides a page index.
    static constexpr int kTooManyOrFailed = -1;
    static constexpr int kNoAnchor = -2;
    static constexpr int kIdClash = -3;
    // The style bit for titles drawn in relief.
    static constexpr uint32_t kStyle3DText = 0x20;

    // Creates the control as a child of parent at rect with its id.
    FTTabCtrl(QWidget* parent, int32_t id, const QRect& rect, uint32_t style = 0);
    ~FTTabCtrl() override;

    // The page index, kTooManyOrFailed, kNoAnchor (after telling the
    // user) or kIdClash; 0 and nothing added when the template builds
    // nothing.
    int AddPage(const ax::client::PageTemplate& pageTemplate);
    // Removes the page and destroys its controls; false for no page.
    bool RemovePage(int index);
    // The page of that title (ignoring case); -1 for none.
    int FindPage(const std::string& title) const;
    int GetPageCount() const { return static_cast<int>(m_pages.size()); }
    int GetCurrentPage() const { return m_current; }
    // Selects a page without telling the parent; false for no page.
    bool SelectPage(int index) { return Select(index, false); }
    // 0 for no page.
    int GetTitleLength(int index) const;
    bool GetTitle(int index, std::string* title) const;
    int GetTabWidth() const { return m_tabWidth; }
    int GetTabHeight() const { return m_tabHeight; }
    void SetTabWidth(int pixels);
    void SetTabHeight(int pixels);
    void SetTabIcon(int index, const QIcon& icon);
    // The page control of that id takes the show state; at once when its
    // page is current.
    void ShowPageControl(int32_t controlId, int page, bool show);

    // The tab's rectangle of a page in the control; empty for no page.
    QRect GetTabRect(int index) const;
    int GetColumnCount() const { return m_columns; }
    // The band of the tabs left of where the control began, and its extent
    // (tab height times the columns).
    QRect GetStripRect() const { return m_stripRect; }
    int GetStripExtent() const { return m_stripExtent; }
    // Where the control began, in the parent.
    QRect GetStartRect() const { return m_startRect; }

    std::function<bool()> onPageChanging;
    std::function<void()> onPageChanged;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct PageControl {
        int32_t id = 0;
        QPointer<QWidget> widget;
        int visible = 0;
    };
    struct Page {
        QRect tab;
        QRect text;
        std::string title;
        std::vector<PageControl> controls;
        QIcon icon;
    };

    bool Select(int index, bool notify);
    void Layout();
    void ShowControls(Page& page);
    void HideControls(Page& page);
    int32_t NextFreeId();

    int m_current = -1;
    int m_tabWidth = 0;
    int m_tabHeight = 0;
    int m_stripExtent = 0;
    int m_columns = 0;
    int32_t m_idCounter = 0xFFFE;
    QWidget* m_parent;
    bool m_3dText = false;
    QRect m_stripRect;
    QRect m_currentRect;
    QRect m_startRect;
    bool m_fontSet = false;
    std::vector<std::unique_ptr<Page>> m_pages;
    CNVWindowsTheme m_theme;
};
