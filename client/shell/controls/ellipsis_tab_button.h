// Three controls that draw or host more than a plain control:
// - CAXHyperlinkEdit: an edit (CAXEdit) with a small push button showing
//   three dots at its right end; a click on the button, or Ctrl+period,
//   tells the owner (onNotify with code 1);
// - CCustomTabCtrl: a tab control that hosts one page (CCustomTabCtrlPage)
//   per tab, with an image per tab; a page may refuse to be left;
// - CAXButton: a push button that would draw itself in the desktop's visual
//   style; without one (always here) the style of the widget draws it; it
//   keeps a hot flag while the mouse is over it and may show an icon from
//   the program's pictures.
// User-interface thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <QIcon>
#include <QImage>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>

#include "client/shell/controls/ax_edit.h"
#include "client/shell/controls/ax_location.h"
#include "client/shell/controls/nv_windows_theme.h"
#include "client/shell/controls/page_template.h"

// ------------------------------------------------------------ ellipsis edit

class CAXHyperlinkEdit : public CAXEdit {
public:
    // Bits of the button state.
    static constexpr uint32_t kNormal = 1;
    static constexpr uint32_t kPushed = 2;
    static constexpr uint32_t kDisabled = 4;
    static constexpr uint32_t kFlat = 8;

    explicit CAXHyperlinkEdit(QWidget* parent = nullptr);

    // The owner's notification (code 1) of a click on the button or
    // Ctrl+period; sent only while the edit has a parent.
    std::function<void(int code)> onNotify;

    // The flat look: no sunken border, grey dots.
    void SetFlat(bool flat);
    uint32_t GetButtonState() const { return m_state; }
    // The button's rectangle in the widget; empty while too small to draw.
    QRect GetButtonRect() const { return m_button; }
    bool IsCaptured() const { return m_captured; }

    // The dots of a button w by h pixels, shifted by shift: three points or
    // three circles' squares; none when the button is narrower or lower
    // than 3 pixels.
    static std::vector<QRect> DotRects(int w, int h, int shift);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void Layout();
    void DrawButton(uint32_t state);
    void Notify();
    bool OverButton(const QPoint& point) const { return m_button.contains(point); }

    QRect m_button;
    bool m_captured = false;
    uint32_t m_state = kNormal;
};

// --------------------------------------------------------------- tab control

class CCustomTabCtrl;

class CCustomTabCtrlPage : public QWidget, public CAXLocation {
public:
    explicit CCustomTabCtrlPage(QWidget* parent = nullptr);
    ~CCustomTabCtrlPage() override;

    // Called when its tab becomes the current one; nothing by default.
    virtual void OnPageActivated() {}
    // Asked before its tab is left; true by default.
    virtual bool CanLeavePage() { return true; }
    // Moves values between the page's controls and its data (save false:
    // into the controls); true by default.
    virtual bool UpdateData(bool save) { return true; }

    // The picture of a resource id for the tab (0 removes it); the tab
    // shows it at once when the page is hosted.
    void SetBitmap(int32_t resourceId);
    const QImage& GetBitmap() const { return m_bitmap; }
    CCustomTabCtrl* GetTabCtrl() const { return m_tabCtrl; }

private:
    friend class CCustomTabCtrl;
    QImage m_bitmap;
    QPointer<CCustomTabCtrl> m_tabCtrl;
};

class CCustomTabCtrl : public QWidget, public CAXLocation {
public:
    explicit CCustomTabCtrl(QWidget* parent = nullptr);

    // Adds a page as the last tab (a plain page for the template when none
    // is given) and returns it; null when no page could be made. The first
    // page is shown and enabled, later ones hidden and disabled until their
    // tab is chosen.
    CCustomTabCtrlPage* AddPage(const ax::client::PageTemplate& pageTemplate, const std::string& tabText,
                                CCustomTabCtrlPage* page = nullptr);
    // The tab that holds the page shows its bitmap (transparent where it is
    // RGB(0, 128, 128)), or no image.
    void UpdatePageImage(CCustomTabCtrlPage* page);

    int GetPageCount() const { return static_cast<int>(m_pages.size()); }
    CCustomTabCtrlPage* GetPage(int index) const;
    int GetCurrentIndex() const;
    // Chooses a tab as the user would (the current page may refuse).
    void SelectTab(int index);
    QTabBar* GetTabBar() const { return m_tabs; }
    // The images added so far.
    int GetImageCount() const { return static_cast<int>(m_images.size()); }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void OnCurrentChanged(int index);
    void PlacePages();
    QRect PageRect() const;

    QTabBar* m_tabs;
    std::vector<QPointer<CCustomTabCtrlPage>> m_pages;
    std::vector<QIcon> m_images;
    int m_current = -1;
    bool m_reverting = false;
    CNVWindowsTheme m_theme;
};

// ------------------------------------------------------------ themed button

class CAXButton : public QPushButton, public CAXLocation {
public:
    explicit CAXButton(QWidget* parent = nullptr);

    // The icon of a resource id; whether one was loaded. 0 clears it.
    bool LoadIconResource(int32_t resourceId);
    bool IsHot() const { return m_hot; }
    // Whether the button draws itself (only with the desktop's visual
    // styles on, which this desktop has not).
    bool IsOwnerDrawn() const { return m_ownerDrawn; }

protected:
    bool event(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    QIcon m_icon;
    bool m_hot = false;
    bool m_ownerDrawn = false;
    CNVWindowsTheme m_theme;
};
