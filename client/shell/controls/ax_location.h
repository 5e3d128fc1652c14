// The anchoring mix-in of the client's controls and pages: a control records
// its rectangle inside its parent once (Attach), and whenever the owner is
// resized it is moved or stretched from that recorded rectangle by the change
// of the owner's size since the attaching. Every placement starts from the
// recorded rectangle, so resizing back and forth never drifts.
//
// The owner's part: attach each control once its layout is final, keep its
// own size of that moment, and on every resize pass dx = new width - kept
// width and dy = new height - kept height to each control's placing
// operation with the flags of that control's anchoring.
//
// Rectangles are in the parent widget's coordinates (a Qt child widget has
// no frame of its own, so the parent's outer and inner rectangles agree).
// User-interface thread only.
#pragma once

#include <cstdint>

#include <QPointer>
#include <QRect>
#include <QWidget>

class CAXLocation {
public:
    CAXLocation() = default;
    CAXLocation(const CAXLocation&) = delete;
    CAXLocation& operator=(const CAXLocation&) = delete;
    virtual ~CAXLocation();

    // Records the control and its rectangle in its parent. Null clears the
    // control and records nothing.
    void Attach(QWidget* control);
    // Attach, then shifts the recorded rectangle by dx and dy.
    void AttachWithOffset(QWidget* control, int32_t dx, int32_t dy);
    // Attach, then limits every horizontal change to at most limit (a
    // negative change is never limited).
    void AttachWithLimit(QWidget* control, int32_t limit);
    // AttachWithOffset, then puts the control on the recorded rectangle.
    void AttachAndPlace(QWidget* control, int32_t dx, int32_t dy);

    // The placing operations return 1 once the control is placed, 0 (and
    // place nothing) without an attached control.
    // Keeps the top-left corner; widens by dx and heightens by dy as asked.
    int Resize(int32_t dx, int32_t dy, bool growWidth, bool growHeight);
    // Keeps the size; shifts by dx and dy as asked.
    int Move(int32_t dx, int32_t dy, bool moveX, bool moveY);
    // Both at once, each with its own change.
    int MoveAndResize(int32_t moveDx, int32_t moveDy, bool moveX, bool moveY, int32_t growDx, int32_t growDy,
                      bool growWidth, bool growHeight);

    QWidget* GetAttachedControl() const { return m_control; }
    // The recorded rectangle (left, top, right and bottom as offsets).
    QRect GetRecordedRect() const { return QRect(QPoint(m_left, m_top), QPoint(m_right - 1, m_bottom - 1)); }

private:
    int32_t Limited(int32_t change) const { return m_limitSet && change > m_limit ? m_limit : change; }
    int Place(int32_t x, int32_t y, int32_t width, int32_t height);

    int32_t m_left = 0;
    int32_t m_top = 0;
    int32_t m_right = 0;
    int32_t m_bottom = 0;
    QPointer<QWidget> m_control;
    int32_t m_limit = 0;
    bool m_limitSet = false;
};
