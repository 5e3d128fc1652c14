/*
 * Lays out, draws and switches a strip of tabs for page controls that live in the parent. AddPage
 * builds a template in a temporary widget, checks its ids and moves the controls over hidden;
 * Layout then gives each page the rectangles that painting and mouse clicks use. Keys and clicks
 * go through Select, which asks the parent, hides the old page's controls and shows the new one's.
 * m_startRect keeps the rectangle given at construction, and both the control's geometry and the
 * controls' positions are worked out from it. A change in the number of pages or the tab size must
 * be followed by Layout.
 */
#include "client/shell/controls/ft_tab_ctrl.h"

#include <algorithm>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "client/shell/controls/control_drawing.h"
#include "client/shell/services/ansi_text.h"
#include "client/shell/services/client_services.h"

using ax::client::FromAnsi;

namespace {

constexpr size_t kTitleLimit = 999;
constexpr int32_t kNoId = 0xFFFF;

// The font of the tabs that are not current: 8 points, plain.
QFont SharedTabFont() {
    QFont font = QApplication::font();
    font.setPointSize(8);
    font.setWeight(QFont::Normal);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

// A control's id from its object name; kNoId for none.
int32_t IdOf(const QWidget* widget) {
    // An empty or non-numeric name fails the conversion and counts as no id, so AddPage renames
    // such a control to a generated number.
    bool ok = false;
    const int id = widget->objectName().toInt(&ok);
    if (!ok || id == -1 || id == kNoId) return kNoId;
    return id;
}

// Only A to Z are folded; other bytes stay as they are, so accented letters still compare by case.
std::string Lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

}  // namespace

FTTabCtrl::FTTabCtrl(QWidget* parent, int32_t id, const QRect& rect, uint32_t style)
    : QWidget(parent), m_parent(parent), m_3dText((style & kStyle3DText) != 0) {
    setObjectName(QString::number(id));
    setFocusPolicy(Qt::StrongFocus);
    setGeometry(rect);
    // Twelve dialog units each way; the dialog base units are half the
    // font's height across and its height down.
    const int baseY = std::max(2, QFontMetrics(QApplication::font()).height());
    // With a font 16 pixels high a tab is 12 * 8 / 4 = 24 wide and 12 * 16 / 8 = 24 high. The
    // minimum of 2 for baseY keeps baseY / 2 above zero.
    m_tabWidth = 12 * (baseY / 2) / 4;
    m_tabHeight = 12 * baseY / 8;
    m_startRect = rect;
    // Layout compares against this rectangle, so it must be set first. The call below already
    // widens the control to the left by one tab width.
    m_currentRect = rect;
    Layout();
}

FTTabCtrl::~FTTabCtrl() = default;

// The counter only falls, so an id given to a page that is later removed is not handed out again.
int32_t FTTabCtrl::NextFreeId() {
    return m_idCounter--;
}

// All checks come before the first control is moved, so a refused template leaves the parent as it
// was. The temporary widget destroys whatever is still in it on return: everything after a
// refusal, the anchor after a success.
int FTTabCtrl::AddPage(const ax::client::PageTemplate& pageTemplate) {
    if (!pageTemplate.build || m_parent == nullptr) return 0;
    if (GetPageCount() >= kMaxPages) return kTooManyOrFailed;
    // The template is built apart, its controls are moved over, and it goes.
    auto source = std::make_unique<QWidget>();
    if (pageTemplate.size.isValid()) source->resize(pageTemplate.size);
    pageTemplate.build(source.get());
    // Only direct children are taken; controls nested in a group move along with it and keep their
    // names.
    const QList<QWidget*> controls = source->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    const QWidget* anchor = nullptr;
    for (const QWidget* control : controls)
        if (control->objectName() == objectName()) anchor = control;
    if (anchor == nullptr) {
        ax::client::ShowMessage("The page cannot be added: its template holds no control " +
                                    objectName().toStdString() + " to place it by.",
                                ax::client::kMbOk | ax::client::kMbIconInformation);
        return kNoAnchor;
    }
    for (const QWidget* control : controls) {
        const int32_t id = IdOf(control);
        if (control == anchor || id == kNoId) continue;
        // A second control with the anchor's id also ends here, because the tab control is itself
        // a child of the parent with that id.
        if (m_parent->findChild<QWidget*>(QString::number(id), Qt::FindDirectChildrenOnly) != nullptr) return kIdClash;
    }
    auto page = std::make_unique<Page>();
    page->title = !pageTemplate.title.empty() ? pageTemplate.title : ax::client::ToAnsi(source->windowTitle());
    if (page->title.size() > kTitleLimit) page->title.resize(kTitleLimit);
    // With the control begun at (100, 50) and the anchor at (7, 7) the origin is (93, 43), so a
    // template control at (17, 27) lands at (110, 70). The start rectangle is used because the
    // control itself has since moved left.
    const QPoint origin = m_startRect.topLeft() - anchor->pos();
    for (QWidget* control : controls) {
        if (control == anchor) continue;
        PageControl copy;
        copy.id = IdOf(control);
        if (copy.id == kNoId) copy.id = NextFreeId();
        // Read before the control is moved and hidden, which would lose the state. It is asked
        // relative to the source because the source is never shown.
        copy.visible = control->isVisibleTo(source.get()) ? 1 : 0;
        copy.widget = control;
        // The position is taken before setParent, which resets it.
        const QPoint at = origin + control->pos();
        control->setParent(m_parent);
        control->setObjectName(QString::number(copy.id));
        control->move(at);
        control->hide();
        // Above the tab control, in the template's order.
        control->raise();
        page->controls.push_back(copy);
    }
    lower();
    m_pages.push_back(std::move(page));
    Layout();
    const int index = GetPageCount() - 1;
    // The first page becomes current without Select, so neither callback runs; later pages stay
    // hidden until selected.
    if (index == 0) {
        m_current = 0;
        ShowControls(*m_pages[0]);
        update();
    }
    return index;
}

// Neither callback runs. With page 2 of 0 to 3 current, removing page 0 makes it page 1, and
// removing page 2 itself leaves index 2 on the page that followed. Removing the only page takes
// m_current from 0 to -1.
bool FTTabCtrl::RemovePage(int index) {
    if (index < 0 || index >= GetPageCount()) return false;
    std::unique_ptr<Page> page = std::move(m_pages[static_cast<size_t>(index)]);
    m_pages.erase(m_pages.begin() + index);
    // The same page stays current when one before it goes; the last page's
    // going makes the one before it current.
    if (index < m_current || m_current >= GetPageCount()) --m_current;
    // The pointer is null when a control has already been destroyed elsewhere, and deleting null
    // does nothing.
    for (PageControl& control : page->controls) delete control.widget.data();
    if (m_current >= 0) ShowControls(*m_pages[static_cast<size_t>(m_current)]);
    Layout();
    update();
    return true;
}

// The first match wins when titles repeat. Titles were cut to kTitleLimit when added, so a longer
// search text finds nothing.
int FTTabCtrl::FindPage(const std::string& title) const {
    const std::string wanted = Lower(title);
    for (int i = 0; i < GetPageCount(); ++i)
        if (Lower(m_pages[static_cast<size_t>(i)]->title) == wanted) return i;
    return -1;
}

int FTTabCtrl::GetTitleLength(int index) const {
    if (index < 0 || index >= GetPageCount()) return 0;
    // The length counts bytes of the stored text, without a terminator.
    return static_cast<int>(m_pages[static_cast<size_t>(index)]->title.size());
}

bool FTTabCtrl::GetTitle(int index, std::string* title) const {
    if (index < 0 || index >= GetPageCount() || title == nullptr) return false;
    *title = m_pages[static_cast<size_t>(index)]->title;
    return true;
}

// The right edge stays put, since Layout starts from m_startRect: for a start at x 100 and 300
// wide, a tab width of 40 gives x 60 and width 340.
void FTTabCtrl::SetTabWidth(int pixels) {
    m_tabWidth = pixels;
    Layout();
}

void FTTabCtrl::SetTabHeight(int pixels) {
    m_tabHeight = pixels;
    Layout();
}

void FTTabCtrl::SetTabIcon(int index, const QIcon& icon) {
    if (index < 0 || index >= GetPageCount()) return;
    m_pages[static_cast<size_t>(index)]->icon = icon;
    // Icons are painted at a fixed size inside the tab, so a repaint is enough and no layout is
    // needed.
    update();
}

QRect FTTabCtrl::GetTabRect(int index) const {
    if (index < 0 || index >= GetPageCount()) return {};
    return m_pages[static_cast<size_t>(index)]->tab;
}

void FTTabCtrl::ShowPageControl(int32_t controlId, int index, bool show) {
    if (index < 0 || index >= GetPageCount()) return;
    for (PageControl& control : m_pages[static_cast<size_t>(index)]->controls) {
        if (control.id != controlId) continue;
        // For a page that is not current the flag simply waits until ShowControls reads it.
        control.visible = show ? 1 : 0;
        if (index == m_current && control.widget != nullptr) control.widget->setVisible(show);
    }
}

// Controls flagged as hidden are skipped, so one that was hidden on purpose does not reappear when
// its page returns.
void FTTabCtrl::ShowControls(Page& page) {
    for (PageControl& control : page.controls)
        if (control.widget != nullptr && control.visible != 0) control.widget->show();
}

// Saves each control's state before hiding it, which keeps changes the parent made directly. Call
// it only for the page now showing: on a page already hidden it would record every control as
// hidden. Asking relative to the parent gives the right answer even while the dialog is not shown.
void FTTabCtrl::HideControls(Page& page) {
    for (PageControl& control : page.controls) {
        if (control.widget == nullptr) continue;
        control.visible = control.widget->isVisibleTo(m_parent) ? 1 : 0;
        control.widget->hide();
    }
}

// The refusal is heard before anything changes. The old page is hidden while m_current still names
// it, and onPageChanged runs last, so the parent already finds the new page current and its
// controls shown.
bool FTTabCtrl::Select(int index, bool notify) {
    if (index < 0 || index >= GetPageCount()) return false;
    if (notify && onPageChanging && !onPageChanging()) return false;
    if (m_current >= 0 && m_current < GetPageCount()) HideControls(*m_pages[static_cast<size_t>(m_current)]);
    m_current = index;
    ShowControls(*m_pages[static_cast<size_t>(index)]);
    update();
    if (notify && onPageChanged) onPageChanged();
    return true;
}

void FTTabCtrl::Layout() {
    const int tw = m_tabWidth;
    const int th = m_tabHeight;
    const int width = m_currentRect.width();
    int column = 0;
    int inColumn = 0;
    int offset = 0;
    for (auto& page : m_pages) {
        if (inColumn > 0 && (inColumn + 1) * tw + offset > width) {
            ++column;
            inColumn = 0;
            offset = tw * column / 2;
        }
        const int top = inColumn * th + offset + 1;
        // Both corners are inclusive, hence the - 1. With 24 by 24 tabs the first runs from (0, 1)
        // to (23, 24) and the second starts at y 25; the text of the first is inset by 5 to (5, 6)
        // and (18, 19).
        page->tab = QRect(QPoint(-column * tw, top), QPoint(tw - 1, top + th - 1));
        page->text = QRect(QPoint(page->tab.left() + 5, page->tab.top() + 5),
                           QPoint(page->tab.left() + tw - 1 - 5, page->tab.bottom() - 5));
        ++inColumn;
    }
    m_columns = m_pages.empty() ? 0 : column + 1;
    m_stripExtent = th * m_columns;
    m_stripRect = QRect(m_startRect.left() - tw, m_startRect.top(), tw, m_startRect.height());
    // In the parent's coordinates, unlike the tab rectangles: a start of (100, 50) sized 300 by
    // 200 with tabs 24 wide gives (76, 50) sized 324 by 200.
    const QRect wanted(m_startRect.left() - tw, m_startRect.top(), m_startRect.width() + tw, m_startRect.height());
    if (wanted == m_currentRect) {
        update();
        return;
    }
    m_currentRect = QRect(wanted.topLeft(), QSize(wanted.width(), m_currentRect.height()));
    setGeometry(m_currentRect);
    repaint();
}

void FTTabCtrl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const int tw = m_tabWidth;
    // The pens: without visual styles white and the dark 3D shadow.
    const QColor light(Qt::white);
    const QColor dark = ax::client::SystemColor(this, ax::client::SysColor::DkShadow);
    const QRect client = rect();
    const int right = client.right();
    const int bottom = client.bottom();
    const Page* current = m_current >= 0 && m_current < GetPageCount() ? m_pages[static_cast<size_t>(m_current)].get()
                                                                       : nullptr;
    // The page frame; its left edge opens where the current tab joins it.
    painter.setPen(light);
    painter.drawLine(tw - 1, 0, right, 0);
    painter.setPen(dark);
    painter.drawLine(right, 0, right, bottom);
    painter.drawLine(tw - 1, bottom, right, bottom);
    painter.setPen(light);
    // The frame's left edge shares the column x = tw - 1 with the tabs. With the current tab from
    // y 25 to 48 it is drawn from 0 to 25 and from 48 down.
    if (current == nullptr) {
        painter.drawLine(tw - 1, 0, tw - 1, bottom);
    } else {
        if (current->tab.top() > 0) painter.drawLine(tw - 1, 0, tw - 1, current->tab.top());
        if (current->tab.bottom() < bottom) painter.drawLine(tw - 1, current->tab.bottom(), tw - 1, bottom);
    }
    QRegion painted;
    const QFont shared = SharedTabFont();
    for (int i = 0; i < GetPageCount(); ++i) {
        const Page& page = *m_pages[static_cast<size_t>(i)];
        const QRect tab = page.tab;
        const bool isCurrent = i == m_current;
        // A tab never paints over the tabs before it.
        painter.setClipRegion(QRegion(tab).subtracted(painted));
        painter.setPen(light);
        painter.drawLine(tab.left() + 2, tab.top(), tab.right(), tab.top());
        painter.drawLine(tab.left(), tab.top() + 2, tab.left(), tab.bottom());
        painter.drawPoint(tab.left() + 1, tab.top() + 1);
        painter.setPen(dark);
        // On the other tabs the dark lines stop one pixel short, so they do not cut into the
        // frame's left edge.
        const int end = isCurrent ? tab.right() : tab.right() - 1;
        painter.drawLine(tab.left(), tab.bottom(), end, tab.bottom());
        painter.drawLine(tab.left(), tab.bottom() - 1, end, tab.bottom() - 1);
        // An icon takes the place of the title. It is centred in height: a tab 24 high leaves (24
        // - 16) / 2 = 4 pixels above it.
        if (!page.icon.isNull()) {
            page.icon.paint(&painter, QRect(tab.left() + 4, tab.top() + (tab.height() - 16) / 2, 16, 16));
        } else {
            painter.setFont(isCurrent ? (m_fontSet ? font() : QApplication::font()) : shared);
            const QString title = FromAnsi(page.title);
            const int flags = Qt::AlignCenter | Qt::TextSingleLine;
            if (m_3dText) {
                // The white copy goes first, one pixel right and down, so the black text lies over
                // it.
                painter.setPen(Qt::white);
                painter.drawText(page.text.translated(1, 1), flags, title);
                painter.setPen(Qt::black);
            } else {
                painter.setPen(palette().color(QPalette::WindowText));
            }
            painter.drawText(page.text, flags, title);
            if (isCurrent && hasFocus()) ax::client::DrawFocusRect(painter, this, page.text);
        }
        painter.setClipping(false);
        painted += tab;
    }
}

void FTTabCtrl::keyPressEvent(QKeyEvent* event) {
    const int count = GetPageCount();
    if (count > 0 && (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right)) {
        const int step = event->key() == Qt::Key_Left ? -1 : 1;
        // Adding count keeps the left step from going negative: from page 0 of 3, (0 - 1 + 3) % 3
        // = 2.
        Select((m_current + step + count) % count, true);
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void FTTabCtrl::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    const QPoint at = event->position().toPoint();
    if (at.x() < m_tabWidth) {
        for (int i = 0; i < GetPageCount(); ++i) {
            // A click on the current tab only takes the focus, so the parent is not asked about a
            // change that would not happen.
            if (m_pages[static_cast<size_t>(i)]->tab.contains(at) && i != m_current) {
                Select(i, true);
                break;
            }
        }
    }
    event->accept();
}

void FTTabCtrl::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    // paintEvent draws the focus rectangle from hasFocus(), so gaining or losing the focus needs a
    // repaint.
    update();
}

void FTTabCtrl::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

void FTTabCtrl::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        // From the first font change on, the current tab's title uses the widget's font instead of
        // the application's; the flag is not reset.
        m_fontSet = true;
        update();
    }
}
