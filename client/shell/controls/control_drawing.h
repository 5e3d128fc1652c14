// What the client's owner-drawn controls share: the system colours they
// paint with (taken from the widget's palette), one-line cell text with an
// end ellipsis, focus rectangles and check boxes drawn through the widget's
// QStyle, the system's texts converted at the widget boundary, and the
// program's picture resources (pictures registered under their resource
// ids, which stand in for the resource section of the program file).
// User-interface thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include <QColor>
#include <QImage>
#include <QString>
#include <QStyledItemDelegate>

class CAXString;
class QPainter;
class QPalette;
class QRect;
class QWidget;

namespace ax::client {

// The system colours the controls' drawing rules name.
enum class SysColor {
    Window,         // background of lists and edits
    WindowText,     // their text
    Highlight,      // background of a selected entry
    HighlightText,  // its text
    BtnFace,        // face of buttons and dialogs
    BtnText,        // text on it
    BtnShadow,      // the shadow edge of a button
    BtnHighlight,   // the lit edge of a button
    GrayText,       // text of disabled entries
    DkShadow,       // the dark 3D shadow
};
QColor SystemColor(const QWidget* widget, SysColor which);
QColor SystemColor(const QPalette& palette, SysColor which);

// Text on one line, vertically centred in rect, cut with an end ellipsis
// when it does not fit; no mnemonic prefix processing.
void DrawTextLine(QPainter& painter, const QRect& rect, const QString& text,
                  Qt::Alignment horizontal = Qt::AlignLeft);
// The style's focus rectangle on rect.
void DrawFocusRect(QPainter& painter, const QWidget* widget, const QRect& rect);
// The style's check box indicator in rect.
void DrawCheckBox(QPainter& painter, const QWidget* widget, const QRect& rect, bool checked, bool enabled = true);
// The check mark of the check lists (the picture of resource 203): a tick in
// the given colour, 16 by 16.
QImage CheckMarkImage(const QColor& color);

// The system's text (Windows-1252 bytes) for a widget, and back.
QString Text(const CAXString& text);
std::string Bytes(const QString& text);

// An item delegate that hands each entry's painting to its owner (the
// owner-drawn entries of lists and combo boxes), with the owner's row height
// when one is given.
class OwnerDrawDelegate : public QStyledItemDelegate {
public:
    using PaintFunction = std::function<void(QPainter*, const QStyleOptionViewItem&, const QModelIndex&)>;
    OwnerDrawDelegate(QObject* parent, PaintFunction paint, std::function<int()> rowHeight = {});
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    PaintFunction paint_;
    std::function<int()> rowHeight_;
};

// The program's pictures by resource id. Registering replaces a picture of
// the same id; a null image when none is registered.
void RegisterResourceImage(int32_t id, const QImage& image);
QImage ResourceImage(int32_t id);

}  // namespace ax::client
