/*
 * Turns a widget's recorded edges plus a change of size into new geometry. The attaching methods
 * fill the four edge fields through Attach; Resize, Move and MoveAndResize compute a rectangle
 * from those fields and hand it to Place, which alone sets the widget's geometry. None of the
 * three writes its result back to the fields.
 */
#include "client/shell/controls/ax_location.h"

CAXLocation::~CAXLocation() = default;

void CAXLocation::Attach(QWidget* control) {
    m_control = control;
    if (control == nullptr) return;
    const QRect r = control->geometry();
    m_left = r.left();
    m_top = r.top();
    // Left plus width, not QRect::right(), which is one less: left 10 and width 100 give 110, so
    // that m_right - m_left is the width again.
    m_right = r.left() + r.width();
    m_bottom = r.top() + r.height();
}

void CAXLocation::AttachWithOffset(QWidget* control, int32_t dx, int32_t dy) {
    Attach(control);
    if (control == nullptr) return;
    m_left += dx;
    m_right += dx;
    m_top += dy;
    m_bottom += dy;
}

void CAXLocation::AttachWithLimit(QWidget* control, int32_t limit) {
    Attach(control);
    m_limit = limit;
    m_limitSet = true;
}

void CAXLocation::AttachAndPlace(QWidget* control, int32_t dx, int32_t dy) {
    AttachWithOffset(control, dx, dy);
    Place(m_left, m_top, m_right - m_left, m_bottom - m_top);
}

int CAXLocation::Place(int32_t x, int32_t y, int32_t width, int32_t height) {
    // The QPointer also turns null when the widget is destroyed.
    if (m_control.isNull()) return 0;
    m_control->setGeometry(x, y, width, height);
    m_control->update();
    return 1;
}

int CAXLocation::Resize(int32_t dx, int32_t dy, bool growWidth, bool growHeight) {
    // Limited caps the horizontal change alone; dy is applied whole.
    return Place(m_left, m_top, m_right + (growWidth ? Limited(dx) : 0) - m_left,
                 m_bottom + (growHeight ? dy : 0) - m_top);
}

int CAXLocation::Move(int32_t dx, int32_t dy, bool moveX, bool moveY) {
    return Place(m_left + (moveX ? Limited(dx) : 0), m_top + (moveY ? dy : 0), m_right - m_left, m_bottom - m_top);
}

int CAXLocation::MoveAndResize(int32_t moveDx, int32_t moveDy, bool moveX, bool moveY, int32_t growDx,
                               int32_t growDy, bool growWidth, bool growHeight) {
    return Place(m_left + (moveX ? Limited(moveDx) : 0), m_top + (moveY ? moveDy : 0),
                 m_right - m_left + (growWidth ? Limited(growDx) : 0),
                 m_bottom - m_top + (growHeight ? growDy : 0));
}
