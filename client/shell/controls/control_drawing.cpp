/*
 * Turns palette entries, text lines, focus frames and check boxes into painter calls, and keeps a
 * process-wide table of pictures by id. The drawing functions hold no state: each builds a fresh
 * style option from the widget, overrides what the caller decides and passes it to the widget's
 * own style. The delegate routes a view's paint and size requests to stored callbacks and falls
 * back to Qt's standard behaviour where a callback is empty. Pictures have to be registered before
 * they are looked up, as a lookup never creates one.
 */
#include "client/shell/controls/control_drawing.h"

#include <map>

#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QRect>
#include <QStyle>
#include <QStyleOption>
#include <QWidget>

#include "client/shell/services/ansi_text.h"
#include "foundation/values/ax_string.h"

namespace ax::client {

QColor SystemColor(const QWidget* widget, SysColor which) {
    return SystemColor(widget != nullptr ? widget->palette() : QPalette(), which);
}

// Every role but GrayText is read from the Active group, so the colours stay the same when the
// window loses focus.
QColor SystemColor(const QPalette& palette, SysColor which) {
    switch (which) {
        case SysColor::Window: return palette.color(QPalette::Active, QPalette::Base);
        case SysColor::WindowText: return palette.color(QPalette::Active, QPalette::Text);
        case SysColor::Highlight: return palette.color(QPalette::Active, QPalette::Highlight);
        case SysColor::HighlightText: return palette.color(QPalette::Active, QPalette::HighlightedText);
        case SysColor::BtnFace: return palette.color(QPalette::Active, QPalette::Button);
        case SysColor::BtnText: return palette.color(QPalette::Active, QPalette::ButtonText);
        case SysColor::BtnShadow: return palette.color(QPalette::Active, QPalette::Mid);
        case SysColor::BtnHighlight: return palette.color(QPalette::Active, QPalette::Light);
        case SysColor::GrayText: return palette.color(QPalette::Disabled, QPalette::Text);
        case SysColor::DkShadow: return palette.color(QPalette::Active, QPalette::Shadow);
    }
    // Reached only by a value outside the enumeration; the result is an invalid QColor.
    return QColor();
}

void DrawTextLine(QPainter& painter, const QRect& rect, const QString& text, Qt::Alignment horizontal) {
    if (rect.width() <= 0 || text.isEmpty()) return;
    // One line: line breaks show as blanks, as a single-line cell shows them.
    QString line = text;
    // Replaced before measuring, so the elision works on the text that is drawn; a CR LF pair
    // becomes two blanks.
    line.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QString shown = painter.fontMetrics().elidedText(line, Qt::ElideRight, rect.width());
    painter.drawText(rect, static_cast<int>(horizontal | Qt::AlignVCenter | Qt::TextSingleLine), shown);
}

void DrawFocusRect(QPainter& painter, const QWidget* widget, const QRect& rect) {
    QStyleOptionFocusRect option;
    if (widget != nullptr) option.initFrom(widget);
    // Set after initFrom(), which fills in the whole widget's rectangle.
    option.rect = rect;
    // Some styles, Fusion among them, draw no focus frame without this flag.
    option.state |= QStyle::State_KeyboardFocusChange;
    QStyle* style = widget != nullptr ? widget->style() : nullptr;
    if (style != nullptr) style->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, widget);
}

void DrawCheckBox(QPainter& painter, const QWidget* widget, const QRect& rect, bool checked, bool enabled) {
    QStyleOptionButton option;
    if (widget != nullptr) option.initFrom(widget);
    option.rect = rect;
    // initFrom() copies the widget's own focus and hover state, which must not show on a box that
    // is only one part of it.
    option.state &= ~(QStyle::State_On | QStyle::State_Off | QStyle::State_HasFocus | QStyle::State_MouseOver);
    option.state |= checked ? QStyle::State_On : QStyle::State_Off;
    if (enabled)
        option.state |= QStyle::State_Enabled;
    else
        option.state &= ~QStyle::State_Enabled;
    QStyle* style = widget != nullptr ? widget->style() : nullptr;
    if (style != nullptr) style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, &painter, widget);
}

QImage CheckMarkImage(const QColor& color) {
    QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, 2.2);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    QPainterPath tick;
    // With half the pen width, 1.1, added, the tick spans 1.9 to 14.1 across and 2.9 to 13.1 down,
    // so the 16 by 16 image clips nothing.
    tick.moveTo(3.0, 8.5);
    tick.lineTo(6.5, 12.0);
    tick.lineTo(13.0, 4.0);
    painter.drawPath(tick);
    return image;
}

QString Text(const CAXString& text) {
    return FromAnsi(std::string(text.GetCString(), static_cast<size_t>(text.GetLength())));
}

std::string Bytes(const QString& text) {
    return ToAnsi(text);
}

OwnerDrawDelegate::OwnerDrawDelegate(QObject* parent, PaintFunction paint, std::function<int()> rowHeight)
    : QStyledItemDelegate(parent), paint_(std::move(paint)), rowHeight_(std::move(rowHeight)) {}

void OwnerDrawDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    if (paint_) {
        // Keeps the pen, font or clipping the callback sets from leaking into the next entry.
        painter->save();
        paint_(painter, option, index);
        painter->restore();
        return;
    }
    QStyledItemDelegate::paint(painter, option, index);
}

QSize OwnerDrawDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // Asked on each call, so a changed height counts as soon as the view requests sizes again; the
    // width stays Qt's.
    if (rowHeight_) size.setHeight(rowHeight_());
    return size;
}

namespace {

std::map<int32_t, QImage>& Resources() {
    // Built on first use, so registering also works from another file's static initialisers.
    static std::map<int32_t, QImage> images;
    return images;
}

}  // namespace

void RegisterResourceImage(int32_t id, const QImage& image) {
    Resources()[id] = image;
}

QImage ResourceImage(int32_t id) {
    // find() rather than [], which would add a null picture for each unknown id.
    const auto found = Resources().find(id);
    return found != Resources().end() ? found->second : QImage();
}

}  // namespace ax::client
