/*
 * Implements an edit field with a small three-dot button inside its right end, a tab control that
 * shows one page at a time, and a push button that tracks whether the mouse is over it. The edit
 * keeps its button's look in m_state, and mouse, focus and enable events change that state and
 * request a repaint, while a completed click or a key shortcut calls onNotify. In the tab control,
 * tab n belongs to m_pages[n], and changes of tab arrive through the tab bar's signal in
 * OnCurrentChanged. That method may put the old tab back, so m_reverting marks the changes the
 * control makes itself, which must not be handled as a user's choice.
 */
#include "client/shell/controls/ellipsis_tab_button.h"

#include <algorithm>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

#include "client/shell/controls/control_drawing.h"
#include "client/shell/services/ansi_text.h"

using ax::client::SysColor;
using ax::client::SystemColor;

// ------------------------------------------------------------ ellipsis edit

CAXHyperlinkEdit::CAXHyperlinkEdit(QWidget* parent) : CAXEdit(parent) {
    // Without tracking, Qt sends move events only while a button is held, and the cursor would not
    // change on the way between text and button.
    setMouseTracking(true);
    Layout();
}

// Returns three squares in button coordinates, a quarter of the width apart. For a 20 by 25 button
// q is 5, d is 2, x is 10 - 5 - 1 = 4 and y is 12 - 1 = 11, so 2-pixel dots start at x 4, 9 and
// 14. The shift moves them all right and down, for the pushed and the disabled look. Below 3
// pixels there are no dots.
std::vector<QRect> CAXHyperlinkEdit::DotRects(int w, int h, int shift) {
    if (w < 3 || h < 3) return {};
    const int q = w / 4;
    const int d = w / 10;
    const int x = w / 2 - q - (w % 4 == 0 ? 1 : 0) + shift;
    const int y = h / 2 - d / 2 + shift;
    const int size = d <= 1 ? 1 : d;
    return {QRect(x, y, size, size), QRect(x + q, y, size, size), QRect(x + 2 * q, y, size, size)};
}

void CAXHyperlinkEdit::Layout() {
    const int frame = hasFrame() ? style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this) : 0;
    const QRect client = rect().adjusted(frame, frame, -frame, -frame);
    // The button takes the right end of the client area: full height, 8/10
    // of it wide.
    const int width = std::max(0, client.height() * 8 / 10);
    // QRect::right() is the last column inside the rectangle, hence the + 1. With a client area of
    // columns 2 to 197 and a height of 20, the width is 16 and the button covers columns 182 to
    // 197.
    m_button = QRect(client.right() - width + 1, client.top(), width, client.height());
    // Reserves the button's width on the right, so that text and caret do not run underneath it.
    setTextMargins(0, 0, width, 0);
}

void CAXHyperlinkEdit::resizeEvent(QResizeEvent* event) {
    CAXEdit::resizeEvent(event);
    Layout();
}

// The flat look is one bit beside the button's state, so switching it leaves a pushed or disabled
// button as it is.
void CAXHyperlinkEdit::SetFlat(bool flat) {
    m_state = flat ? (m_state | kFlat) : (m_state & ~kFlat);
    update();
}

// Replaces the button's state but carries the flat bit over. It only requests a repaint; the
// drawing itself happens in paintEvent.
void CAXHyperlinkEdit::DrawButton(uint32_t state) {
    m_state = state | (m_state & kFlat);
    update(m_button);
}

void CAXHyperlinkEdit::paintEvent(QPaintEvent* event) {
    // The base class paints first, because the button and the flat border go on top of its output.
    CAXEdit::paintEvent(event);
    QPainter painter(this);
    const bool flat = (m_state & kFlat) != 0;
    if (flat && hasFrame()) {
        // The flat look: the sunken border painted over in the window colour.
        const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
        painter.setPen(SystemColor(this, SysColor::Window));
        // A one-pixel pen draws an outline that reaches one pixel past the rectangle's width and
        // height, so the extra -1 keeps it inside the widget. Each pass covers one ring of the
        // frame, from the outside in.
        for (int i = 0; i < frame; ++i) painter.drawRect(rect().adjusted(i, i, -i - 1, -i - 1));
    }
    const int w = m_button.width();
    const int h = m_button.height();
    if (w < 3 || h < 3) return;
    uint32_t state = m_state & ~kFlat;
    // The real enabled state overrides the stored one, so a disabled edit cannot show a pushed
    // button.
    if (!isEnabled()) state = kDisabled;
    painter.fillRect(m_button, SystemColor(this, SysColor::BtnFace));
    auto dots = [&](const QColor& colour, int shift) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        // Dots of one pixel are filled as plain squares without smoothing, which would blur them;
        // the ellipse is for larger ones.
        painter.setRenderHint(QPainter::Antialiasing, w / 10 > 1);
        for (const QRect& dot : DotRects(w, h, shift)) {
            const QRect at = dot.translated(m_button.topLeft());
            if (dot.width() == 1)
                painter.fillRect(at, colour);
            else
                painter.drawEllipse(at);
        }
        painter.setRenderHint(QPainter::Antialiasing, false);
    };
    if (state == kPushed) {
        painter.setPen(SystemColor(this, SysColor::BtnShadow));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(m_button.adjusted(0, 0, -1, -1));
        dots(SystemColor(this, SysColor::BtnText), 1);
    } else {
        if (flat) {
            // Close to the left edge the outline is moved one pixel left as a whole; otherwise it
            // starts at the button's own left column.
            const bool nearLeft = m_button.left() <= 3;
            painter.setPen(SystemColor(this, SysColor::Window));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(m_button.adjusted(nearLeft ? -1 : 0, -1, nearLeft ? -1 : 0, 0));
        } else {
            QStyleOptionButton option;
            option.initFrom(this);
            option.rect = m_button;
            // Keeps only the enabled flag from the widget, so that the edit's focus or hover does
            // not show up in the button's bevel.
            option.state = (option.state & QStyle::State_Enabled) | QStyle::State_Raised;
            style()->drawPrimitive(QStyle::PE_PanelButtonBevel, &option, &painter, this);
        }
        if (state == kDisabled) {
            // The light dots go first, one pixel right and down, and the shadow dots then cover
            // part of them, which gives the engraved look. The reverse order would hide the
            // shadow.
            dots(SystemColor(this, SysColor::BtnHighlight), 1);
            dots(SystemColor(this, SysColor::BtnShadow), 0);
        } else {
            QColor text = SystemColor(this, SysColor::BtnText);
            if (flat) {
                // Weighted brightness with weights that add up to 100, so the result stays within
                // 0 to 255. A colour of (200, 100, 50) gives (6000 + 5900 + 550) / 100 = 124.
                const int grey = (30 * text.red() + 59 * text.green() + 11 * text.blue()) / 100;
                text = QColor(grey, grey, grey);
            }
            dots(text, 0);
        }
    }
}

// Reports a click on the button or its keyboard equivalent. Nothing is sent without a parent
// widget or without a handler.
void CAXHyperlinkEdit::Notify() {
    if (parentWidget() != nullptr && onNotify) onNotify(1);
}

// Starts a click only for the left button over the dots; other presses go to the text. The press
// is accepted even in the disabled state, so it does not reach the text below.
void CAXHyperlinkEdit::mousePressEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    if (event->button() != Qt::LeftButton || !OverButton(at)) {
        CAXEdit::mousePressEvent(event);
        return;
    }
    event->accept();
    if ((m_state & kDisabled) != 0) return;
    setFocus(Qt::MouseFocusReason);
    // From here until the release or the loss of focus, moves and releases belong to the button
    // and not to text selection.
    m_captured = true;
    DrawButton(kPushed);
}

void CAXHyperlinkEdit::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && OverButton(event->position().toPoint())) {
        // Qt sends a double-click event in place of the second press. Treating it as a press lets
        // two quick clicks notify twice.
        mousePressEvent(event);
        return;
    }
    CAXEdit::mouseDoubleClickEvent(event);
}

void CAXHyperlinkEdit::mouseMoveEvent(QMouseEvent* event) {
    const bool over = OverButton(event->position().toPoint());
    setCursor(over ? Qt::ArrowCursor : Qt::IBeamCursor);
    if (!m_captured) {
        CAXEdit::mouseMoveEvent(event);
        return;
    }
    // While the press is held, the button pops up when the mouse leaves it and goes down again on
    // return, and it is redrawn only when that changes.
    const uint32_t wanted = over ? kPushed : kNormal;
    if ((m_state & ~kFlat) != wanted) DrawButton(wanted);
    event->accept();
}

void CAXHyperlinkEdit::mouseReleaseEvent(QMouseEvent* event) {
    if (!m_captured || event->button() != Qt::LeftButton) {
        CAXEdit::mouseReleaseEvent(event);
        return;
    }
    // Capture and look are reset before Notify, so a handler that opens a dialog finds the button
    // already up. A release outside the button ends the press without a notification.
    m_captured = false;
    if ((m_state & ~kFlat) != kNormal) DrawButton(kNormal);
    event->accept();
    if (OverButton(event->position().toPoint())) Notify();
}

void CAXHyperlinkEdit::keyPressEvent(QKeyEvent* event) {
    const bool control = (event->modifiers() & Qt::ControlModifier) != 0;
    const bool keypad = (event->modifiers() & Qt::KeypadModifier) != 0;
    // Ctrl with the period works from either part of the keyboard. The comma counts only from the
    // keypad, where some layouts have it in the period's place; Ctrl with the ordinary comma goes
    // on to the edit.
    if (control && (event->key() == Qt::Key_Period || (keypad && event->key() == Qt::Key_Comma))) {
        Notify();
        event->accept();
        return;
    }
    CAXEdit::keyPressEvent(event);
}

void CAXHyperlinkEdit::focusInEvent(QFocusEvent* event) {
    CAXEdit::focusInEvent(event);
    selectAll();
}

void CAXHyperlinkEdit::focusOutEvent(QFocusEvent* event) {
    CAXEdit::focusOutEvent(event);
    // A press that loses the focus is cancelled, so a later release does not notify.
    if (m_captured) {
        m_captured = false;
        DrawButton(kNormal);
    }
}

void CAXHyperlinkEdit::changeEvent(QEvent* event) {
    CAXEdit::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) DrawButton(isEnabled() ? kNormal : kDisabled);
}

// ------------------------------------------------------------------- pages

CCustomTabCtrlPage::CCustomTabCtrlPage(QWidget* parent) : QWidget(parent) {}

CCustomTabCtrlPage::~CCustomTabCtrlPage() = default;

// Id 0 removes the picture. Before AddPage has set m_tabCtrl the image is just stored, and AddPage
// puts it on the tab afterwards.
void CCustomTabCtrlPage::SetBitmap(int32_t resourceId) {
    m_bitmap = resourceId != 0 ? ax::client::ResourceImage(resourceId) : QImage();
    if (m_tabCtrl != nullptr) m_tabCtrl->UpdatePageImage(this);
}

// -------------------------------------------------------------- tab control

CCustomTabCtrl::CCustomTabCtrl(QWidget* parent) : QWidget(parent), m_tabs(new QTabBar(this)) {
    m_tabs->setExpanding(false);
    m_tabs->setIconSize(QSize(16, 16));
    m_tabs->setDrawBase(false);
    // Clicks, keys and SelectTab all end in this signal, so the pages are switched in one place.
    QObject::connect(m_tabs, &QTabBar::currentChanged, this, [this](int index) { OnCurrentChanged(index); });
    if (m_theme.IsAppThemed() != 0) m_theme.EnableThemeDialogTexture(this, 6);
}

// Leaves 10 pixels at the left, right and bottom and 30 at the top for the tabs: a control of 400
// by 300 gives a page of 380 by 260 at (10, 30). The size is held at zero for a control smaller
// than the margins.
QRect CCustomTabCtrl::PageRect() const {
    return QRect(10, 30, std::max(0, width() - 20), std::max(0, height() - 40));
}

void CCustomTabCtrl::PlacePages() {
    for (const auto& page : m_pages)
        if (page != nullptr) page->setGeometry(PageRect());
}

void CCustomTabCtrl::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_tabs->setGeometry(0, 0, width(), m_tabs->sizeHint().height());
    PlacePages();
}

void CCustomTabCtrl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QStyleOptionTabWidgetFrame frame;
    frame.initFrom(this);
    // The frame starts one pixel above the bottom of the tab bar, so that the two overlap and no
    // gap shows between them.
    const int top = m_tabs->sizeHint().height() - 1;
    frame.rect = QRect(0, top, width(), height() - top);
    frame.tabBarSize = m_tabs->sizeHint();
    frame.shape = QTabBar::RoundedNorth;
    style()->drawPrimitive(QStyle::PE_FrameTabWidget, &frame, &painter, this);
}

// Adds a page at the end and returns it; a null page gets a plain new one. The control becomes the
// Qt parent and so deletes the page with itself. The template's build step fills the page before
// its tab exists. The first page is shown at once, later ones wait hidden and disabled.
CCustomTabCtrlPage* CCustomTabCtrl::AddPage(const ax::client::PageTemplate& pageTemplate, const std::string& tabText,
                                            CCustomTabCtrlPage* page) {
    if (page == nullptr) page = new CCustomTabCtrlPage();
    page->setParent(this);
    page->setObjectName(QString::number(pageTemplate.id));
    if (pageTemplate.build) pageTemplate.build(page);
    m_pages.emplace_back(page);
    const bool only = m_pages.size() == 1;
    {
        // The tab bar makes its first tab current itself; the page is shown below.
        m_reverting = true;
        m_tabs->addTab(ax::client::FromAnsi(tabText));
        m_reverting = false;
    }
    m_tabs->setGeometry(0, 0, width(), m_tabs->sizeHint().height());
    page->setGeometry(PageRect());
    if (only) {
        m_current = 0;
        page->setEnabled(true);
        page->show();
    } else {
        page->setEnabled(false);
        page->hide();
    }
    page->UpdateData(false);
    // Set only after the page has been built and updated, so pictures set in those steps are
    // stored on the page and reach the tab through the single call below.
    page->m_tabCtrl = this;
    UpdatePageImage(page);
    return page;
}

// Finds the page's tab by its place in m_pages and gives it the page's picture, or removes the
// icon when the page has none. A page that is not in the list changes no tab.
void CCustomTabCtrl::UpdatePageImage(CCustomTabCtrlPage* page) {
    for (size_t i = 0; i < m_pages.size(); ++i) {
        if (m_pages[i] != page) continue;
        const int tab = static_cast<int>(i);
        if (!page->GetBitmap().isNull()) {
            // This format has one 32-bit QRgb per pixel, which the cast of the scan line below
            // relies on, and an alpha channel for the masked pixels. The comparison ignores alpha,
            // and 0 makes a pixel fully transparent.
            QImage image = page->GetBitmap().convertToFormat(QImage::Format_ARGB32);
            // The mask colour of the tab pictures is RGB(0, 128, 128).
            for (int y = 0; y < image.height(); ++y) {
                auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
                for (int x = 0; x < image.width(); ++x)
                    if ((line[x] & 0x00FFFFFF) == (qRgb(0, 128, 128) & 0x00FFFFFF)) line[x] = 0;
            }
            m_images.emplace_back(QPixmap::fromImage(image));
            m_tabs->setTabIcon(tab, m_images.back());
        } else if (!m_tabs->tabIcon(tab).isNull()) {
            m_tabs->setTabIcon(tab, QIcon());
        }
        break;
    }
    if (page != nullptr) page->repaint();
}

// Gives null for an index out of range, including the -1 that a tab bar reports when it has no
// current tab.
CCustomTabCtrlPage* CCustomTabCtrl::GetPage(int index) const {
    return index >= 0 && static_cast<size_t>(index) < m_pages.size() ? m_pages[static_cast<size_t>(index)].data()
                                                                     : nullptr;
}

int CCustomTabCtrl::GetCurrentIndex() const {
    return m_current;
}

// Goes through the tab bar's signal, so the current page can refuse this change just as it can
// refuse a click.
void CCustomTabCtrl::SelectTab(int index) {
    m_tabs->setCurrentIndex(index);
}

// Moves from the page at m_current to the one at index. The tab bar has already switched when this
// runs, so a refusal means switching it back, and m_current still names the old page until the
// change is accepted.
void CCustomTabCtrl::OnCurrentChanged(int index) {
    if (m_reverting) return;
    CCustomTabCtrlPage* leaving = GetPage(m_current);
    if (m_current >= 0 && (leaving == nullptr || !leaving->CanLeavePage())) {
        // The page refuses (or there is none to ask): its tab stays current.
        m_reverting = true;
        m_tabs->setCurrentIndex(m_current);
        m_reverting = false;
        return;
    }
    // The focus follows into the new page when it was nowhere or in a page
    // (asked before the old page hides and the focus moves on).
    QWidget* focus = QApplication::focusWidget();
    bool inPage = focus == nullptr;
    // When nothing has the focus, inPage is already true and the short circuit keeps the null
    // pointer away from isAncestorOf. With the focus on the tab bar it stays false, so the arrow
    // keys can go on changing tabs.
    for (const auto& page : m_pages) inPage = inPage || (page != nullptr && page->isAncestorOf(focus));
    if (leaving != nullptr) {
        leaving->hide();
        leaving->setEnabled(false);
    }
    m_current = index;
    CCustomTabCtrlPage* entering = GetPage(index);
    if (entering == nullptr) return;
    // The page is told before it is shown, so what it updates here is in place when it appears.
    entering->OnPageActivated();
    entering->show();
    // Must come before the search below, since the children of a disabled page count as disabled
    // and none would be picked.
    entering->setEnabled(true);
    if (!inPage) return;
    QWidget* target = entering;
    // The focus chain is a ring through the whole window, so widgets outside the page are passed
    // over and the walk ends when it returns to the page. The first enabled child that Tab can
    // reach gets the focus; if there is none, the page itself does.
    for (QWidget* w = entering->nextInFocusChain(); w != nullptr && w != entering; w = w->nextInFocusChain()) {
        if (!entering->isAncestorOf(w)) continue;
        // isVisibleTo asks about visibility relative to the page, so the choice does not depend on
        // whether the windows around it are shown.
        if (w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) != 0 && w->isVisibleTo(entering)) {
            target = w;
            break;
        }
    }
    target->setFocus(Qt::OtherFocusReason);
}

// ------------------------------------------------------------ themed button

CAXButton::CAXButton(QWidget* parent) : QPushButton(parent) {
    // Tracking delivers moves with no button held, and the first of them is what switches the hot
    // state on.
    setMouseTracking(true);
    // Only with the desktop's visual styles would a plain push button draw itself.
    m_ownerDrawn = m_theme.IsAppThemed() != 0;
}

// Returns true only when a new icon was set. Id 0 clears the icon, while a picture that cannot be
// loaded leaves the old one in place; both return false.
bool CAXButton::LoadIconResource(int32_t resourceId) {
    if (resourceId == 0) {
        m_icon = QIcon();
        setIcon(m_icon);
        return false;
    }
    const QImage image = ax::client::ResourceImage(resourceId);
    if (image.isNull()) return false;
    m_icon = QIcon(QPixmap::fromImage(image));
    setIcon(m_icon);
    return true;
}

void CAXButton::mouseMoveEvent(QMouseEvent* event) {
    // Repaints on the first move only, not on each one while the mouse stays over the button.
    if (!m_hot) {
        m_hot = true;
        update();
    }
    QPushButton::mouseMoveEvent(event);
}

bool CAXButton::event(QEvent* event) {
    // The counterpart of mouseMoveEvent: leaving ends the hot state. The event still goes on to
    // the base class, which does its own work on it.
    if (event->type() == QEvent::Leave && m_hot) {
        m_hot = false;
        update();
    }
    return QPushButton::event(event);
}
