/*
 * Fills combo boxes and a list box from value lists, keeps the ids as item data and turns the
 * user's choice back into ids. Shared helpers copy bytes, search id lists and draw owner-drawn
 * rows. The typed-text edit takes key presses before QLineEdit does and sends arrow keys on to the
 * combo it is bound to. The multi-select combo keeps its ticks in separate entry objects, changes
 * them from an event filter on the open list, and paints the closed text from a cache that
 * MarkStale invalidates. The fill methods replace the old content once they have found something
 * to show.
 */
#include "client/shell/controls/dropdown_controls.h"

#include <clocale>

#include <algorithm>
#include <utility>

#include <QAbstractItemView>
#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QStylePainter>
#include <QWheelEvent>

#include "client/shell/controls/control_drawing.h"
#include "client/shell/services/ansi_text.h"
#include "client/shell/services/client_services.h"
#include "foundation/values/ax_array.h"
#include "foundation/values/ax_dropdown.h"

using ax::client::FromAnsi;
using ax::client::SysColor;
using ax::client::SystemColor;
using ax::client::ToAnsi;

namespace {

// The role that QComboBox::addItem gives its user data, so entries added that way and read through
// this role agree. The list box sets it by hand.
constexpr int kDataRole = Qt::UserRole;
// Counts bytes and applies to typed keys as well as to text taken over from the edit.
constexpr size_t kTypedLimit = 127;

// Takes the length from the string object, so the copy does not depend on a terminating zero.
std::string Bytes(const CAXString& text) {
    return std::string(text.GetCString(), static_cast<size_t>(text.GetLength()));
}

// Positions in the list are 1-based. A null list contains nothing, so excluding by it drops no
// entry, and a position that cannot be read is passed over.
bool Contains(const LArray* ids, int32_t id) {
    if (ids == nullptr) return false;
    for (int32_t i = 1; i <= ids->GetCount(); ++i) {
        int32_t value = 0;
        if (ids->GetItemAt(i, &value) && value == id) return true;
    }
    return false;
}

// The fill of a combo's owner-drawn entry: the background and focus, then
// the text from textLeft on.
void DrawComboEntry(QPainter* painter, const QWidget* widget, const QStyleOptionViewItem& option, const QString& text,
                    int textLeft) {
    const bool selected = (option.state & QStyle::State_Selected) != 0;
    // The strip left of textLeft is not filled here; a caller that passes more than 0 has to paint
    // it, as DrawEntry does for the check box.
    const QRect area = option.rect.adjusted(textLeft, 0, 0, 0);
    painter->fillRect(area, SystemColor(widget, selected ? SysColor::Highlight : SysColor::Window));
    painter->setPen(SystemColor(widget, selected ? SysColor::HighlightText : SysColor::WindowText));
    ax::client::DrawTextLine(*painter, area, text);
}

}  // namespace

// ----------------------------------------------------------- combo operations

bool ComboBoxSelectByItemData(QComboBox* combo, intptr_t value) {
    // An entry without item data reads as 0 and therefore matches a value of 0.
    if (combo == nullptr) return false;
    for (int i = 0; i < combo->count(); ++i) {
        if (static_cast<intptr_t>(combo->itemData(i, kDataRole).toLongLong()) == value) {
            combo->setCurrentIndex(i);
            return true;
        }
    }
    combo->setCurrentIndex(-1);
    return false;
}

void ComboBoxSetCurSel(QComboBox* combo, int index) {
    // An index out of range clears the selection: with 3 entries, 2 selects the last one, while 3
    // or -5 gives -1.
    if (combo != nullptr) combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : -1);
}

intptr_t ComboBoxGetSelectedItemData(const QComboBox* combo) {
    if (combo == nullptr || combo->currentIndex() < 0) return kComboError;
    return static_cast<intptr_t>(combo->itemData(combo->currentIndex(), kDataRole).toLongLong());
}

void ComboBoxFitDropHeight(QComboBox* combo) {
    if (combo == nullptr || combo->count() == 0) return;
    // At least 1, because the height is a divisor below and Qt reports -1 for a row it cannot
    // measure.
    const int itemHeight = std::max(1, combo->view()->sizeHintForRow(0));
    int visible = combo->count();
    if (QWidget* parent = combo->parentWidget()) {
        const int room = parent->height() - combo->height();
        // With a parent 300 high, a combo 24 high and rows of 20, room is 276 and 13 rows fit: 50
        // entries show 13, 5 entries show 5. One row stays even when room is negative. The clamp
        // needs an upper bound of at least 1, which the check for an empty combo ensures.
        visible = std::clamp(room / itemHeight, 1, combo->count());
    }
    combo->setMaxVisibleItems(visible);
}

namespace ax::client {

std::string ListSeparator() {
    // Reads the C locale in force in the process at the time of the call. In the plain "C" locale
    // the decimal point is ".", which gives ",".
    const lconv* numbers = std::localeconv();
    const bool decimalComma = numbers != nullptr && numbers->decimal_point != nullptr &&
                              std::string(numbers->decimal_point) == ",";
    return decimalComma ? ";" : ",";
}

}  // namespace ax::client

// -------------------------------------------------------------- lookup edit

CDropdownLookupEdit::CDropdownLookupEdit(QWidget* parent) : QLineEdit(parent) {}

// Both pointers are borrowed and must outlive their use here. Typed text and typing state carry
// over from an earlier binding.
void CDropdownLookupEdit::Bind(const CAXDropdownData* data, CAXDropdownDataMenu* combo, int32_t mode) {
    m_data = data;
    m_combo = combo;
    m_mode = mode;
}

// The point for a subclass to override. Callers read the output string only after a non-zero
// result, so this version leaves it untouched. A completed text should begin with the typed text,
// since ShowCompletion selects what follows the typed length.
int16_t CDropdownLookupEdit::Complete(const std::string&, std::string*) {
    return 0;
}

// Brings m_typed back in step with the shown text after something other than typing has changed
// it, cut to the limit.
void CDropdownLookupEdit::ReloadTyped() {
    m_typed = ToAnsi(text()).substr(0, kTypedLimit);
}

void CDropdownLookupEdit::ShowCompletion(const std::string& completed) {
    setText(FromAnsi(completed));
    // Measured on the converted text because selections count characters. With "Ber" typed and
    // "Berlin" completed, the selection starts at 3 and covers the 3 characters "lin".
    const int typed = static_cast<int>(FromAnsi(m_typed).size());
    setSelection(typed, static_cast<int>(text().size()) - typed);
}

void CDropdownLookupEdit::ShowTyped() {
    setText(FromAnsi(m_typed));
    setCursorPosition(static_cast<int>(text().size()));
}

// The branches run in order: printable keys, Backspace while typing, Left and Right, then Up, Down
// and Delete; whatever is left goes to QLineEdit. While m_typing is set, m_typed is the source and
// the shown text is rebuilt from it; once it is 0, the edit handles keys like a plain line edit.
void CDropdownLookupEdit::keyPressEvent(QKeyEvent* event) {
    const QString typedNow = event->text();
    const bool control = (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) != 0;
    const int key = event->key();
    // Control, Alt and Meta combinations are kept out so that shortcuts such as Ctrl+C reach
    // QLineEdit. Delete is named because its text can be character 127, which lies inside the
    // range.
    const bool printable = !control && typedNow.size() == 1 && typedNow.at(0).unicode() >= 32 &&
                           typedNow.at(0).unicode() <= 127 && key != Qt::Key_Backspace && key != Qt::Key_Delete;
    if (printable) {
        // Emptying the field is the one way back into typing after a cursor key, a click or Delete
        // has ended it.
        if (text().isEmpty()) {
            m_typing = 1;
            m_typed.clear();
        }
        if (m_typing == 0) {
            QLineEdit::keyPressEvent(event);
            return;
        }
        // The range check above keeps the character within one byte. At the limit the key is still
        // consumed but adds nothing.
        if (m_typed.size() < kTypedLimit) m_typed += static_cast<char>(typedNow.at(0).unicode());
        std::string completed;
        // A completion replaces the shown text. Without one, mode 1 refuses the key: with "Be"
        // shown, typing x makes m_typed "Bex", and reloading from the unchanged text returns it to
        // "Be". Other modes show the typed text as it is.
        m_lastResult = Complete(m_typed, &completed);
        if (m_lastResult != 0) {
            ShowCompletion(completed);
        } else if (m_mode == 1) {
            // Only entries may be typed: the text stays, the typed text follows it.
            ReloadTyped();
            ax::client::ClientServices().sounds->PlayWarning();
        } else {
            ShowTyped();
        }
        event->accept();
        return;
    }
    // Takes a character off the typed text, not off the shown one. With "Ber" typed and "Berlin"
    // shown, "Be" remains and is completed anew; deleting the selected "lin" alone would bring the
    // same completion back.
    if (key == Qt::Key_Backspace && !control && m_typing != 0) {
        event->accept();
        if (m_typed.empty()) return;
        m_typed.pop_back();
        std::string completed;
        // An empty text is not offered for completion, so removing the last character empties the
        // field.
        m_lastResult = m_typed.empty() ? 0 : Complete(m_typed, &completed);
        if (m_lastResult != 0)
            ShowCompletion(completed);
        else
            ShowTyped();
        return;
    }
    // Moving the cursor in mode 0 ends typing, since keys may now belong in the middle of the
    // text, while m_typed grows only at its end.
    if ((key == Qt::Key_Left || key == Qt::Key_Right) && m_mode == 0) {
        m_typing = 0;
        ReloadTyped();
        QLineEdit::keyPressEvent(event);
        return;
    }
    if (key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Delete) {
        if (key == Qt::Key_Delete && m_mode == 0) m_typing = 0;
        if (key != Qt::Key_Delete && m_combo != nullptr) {
            // The combo's own choice of the next or previous entry.
            QKeyEvent forwarded(event->type(), key, event->modifiers(), event->text());
            // sendEvent returns after the combo has handled the key, so an event on the stack is
            // enough and the reload below already sees the text of the newly chosen entry.
            QCoreApplication::sendEvent(m_combo, &forwarded);
        } else {
            QLineEdit::keyPressEvent(event);
        }
        ReloadTyped();
        // Ends the key here. QLineEdit ignores some of these keys, and an ignored key event would
        // travel on to the parent widget.
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void CDropdownLookupEdit::mousePressEvent(QMouseEvent* event) {
    // As with Left and Right, a click into the text in mode 0 may move the cursor away from the
    // end, so keys go to QLineEdit from then on.
    if (event->button() == Qt::LeftButton && hasFocus() && !text().isEmpty() && m_mode == 0) m_typing = 0;
    QLineEdit::mousePressEvent(event);
}

// ------------------------------------------------------ single choice combo

CAXDropdownDataMenu::CAXDropdownDataMenu(QWidget* parent)
    : QComboBox(parent), m_lookupEdit(new CDropdownLookupEdit(this)) {
    // The edit is a child from the start but stays hidden until AttachLookupEdit; otherwise it
    // would appear on top of a combo that is not editable.
    m_lookupEdit->hide();
    // Without this, pressing Enter in an editable combo would add the typed text as an entry that
    // has no id.
    setInsertPolicy(QComboBox::NoInsert);
    // The focus frame comes after the entry because the fill covers the whole row and would paint
    // over it.
    view()->setItemDelegate(new ax::client::OwnerDrawDelegate(
        view(), [this](QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) {
            DrawComboEntry(painter, view(), option, index.data(Qt::DisplayRole).toString(), 0);
            if ((option.state & QStyle::State_HasFocus) != 0) ax::client::DrawFocusRect(*painter, view(), option.rect);
        }));
}

void CAXDropdownDataMenu::AttachLookupEdit() {
    // Makes repeated calls harmless to an edit that is already in place.
    if (lineEdit() == m_lookupEdit) return;
    setEditable(true);
    setLineEdit(m_lookupEdit);
    // An editable QComboBox brings its own completer, which would compete with the edit's
    // completion. It can be removed only once the combo has a line edit, so this follows the two
    // calls above.
    setCompleter(nullptr);
    setInsertPolicy(QComboBox::NoInsert);
    m_lookupEdit->show();
}

void CAXDropdownDataMenu::FillFromDropdownData(const CAXDropdownData* data, int32_t mode) {
    if (data == nullptr || data->GetCount() == 0) return;
    clear();
    for (int32_t i = 1; i <= data->GetCount(); ++i) {
        int32_t id = 0;
        CAXString text;
        // An unreadable position is skipped, so a combo index may be lower than the data position
        // minus 1. Identify entries by item data, not by index.
        if (!data->GetAt(i, &id, &text)) continue;
        addItem(FromAnsi(Bytes(text)), QVariant::fromValue<qlonglong>(id));
    }
    // AttachLookupEdit has to come before the fill: an edit attached afterwards stays unbound
    // until the next fill, with mode 0 and no combo to send arrow keys to.
    if (isEditable()) m_lookupEdit->Bind(data, this, mode);
}

void CAXDropdownDataMenu::wheelEvent(QWheelEvent* event) {
    // Accepting the event swallows it; if it were ignored, a scrolling parent would move instead.
    if (m_mouseWheel == 0) {
        event->accept();
        return;
    }
    QComboBox::wheelEvent(event);
}

// ------------------------------------------------------- multi-select combo

CAXMultiSelectData::~CAXMultiSelectData() = default;

CAXMultiSelectDropdownDataMenu::CAXMultiSelectDropdownDataMenu(QWidget* parent) : QComboBox(parent) {
    // The closed text is painted from the ticks in paintEvent; an edit child would cover it.
    setEditable(false);
    view()->setItemDelegate(new ax::client::OwnerDrawDelegate(
        view(),
        [this](QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) {
            DrawEntry(painter, option, index);
        },
        [this] { return ItemHeight(); }));
    // After the combo's own container filter, so these see the list's
    // presses, releases and keys first.
    view()->installEventFilter(this);
    // Mouse events arrive at the viewport and keys at the view itself, so both are watched. Qt
    // calls the filter installed last first.
    view()->viewport()->installEventFilter(this);
}

CAXMultiSelectDropdownDataMenu::~CAXMultiSelectDropdownDataMenu() = default;

bool CAXMultiSelectDropdownDataMenu::Create(const QRect& rect, QWidget* parent, int32_t id) {
    if (parent == nullptr) return false;
    // Changing the parent hides a widget, which is why show comes at the end. The rectangle is in
    // the new parent's coordinates, so it is set after the parent, which also becomes the owner.
    setParent(parent);
    setGeometry(rect);
    setObjectName(QString::number(id));
    show();
    return true;
}

// One text line plus 2 pixels: a font of height 15 with leading 1 gives rows of 18.
int CAXMultiSelectDropdownDataMenu::ItemHeight() const {
    const QFontMetrics metrics = fontMetrics();
    return metrics.height() + metrics.leading() + 2;
}

// Code that changes ticks, entries or the not-set flag has to end with this call, or GetWindowText
// goes on returning the cached text.
void CAXMultiSelectDropdownDataMenu::MarkStale() {
    m_displayValid = false;
    update();
}

void CAXMultiSelectDropdownDataMenu::FillFromDropdownData(const CAXDropdownData* data) {
    if (data == nullptr || data->GetCount() == 0) return;
    Clear();
    for (int32_t i = 1; i <= data->GetCount(); ++i) {
        int32_t id = 0;
        CAXString text;
        if (!data->GetAt(i, &id, &text)) continue;
        // The entry is stored before the combo row is added, because the row's item data is the
        // vector's new size: the first entry gets 1, the next 2. Skipped data positions leave no
        // gap in this numbering.
        m_entries.push_back(std::make_unique<CAXMultiSelectData>(Bytes(text), id));
        addItem(FromAnsi(Bytes(text)), QVariant::fromValue<qlonglong>(static_cast<qlonglong>(m_entries.size())));
    }
    MarkStale();
}

void CAXMultiSelectDropdownDataMenu::Clear() {
    clear();
    m_entries.clear();
    MarkStale();
}

// Goes through the stored position rather than using the index directly. The object belongs to the
// combo, and the pointer is valid until the next Clear or successful fill.
CAXMultiSelectData* CAXMultiSelectDropdownDataMenu::EntryAt(int32_t index) const {
    if (index < 0 || index >= count()) return nullptr;
    const qlonglong position = itemData(index, kDataRole).toLongLong();
    if (position < 1 || position > static_cast<qlonglong>(m_entries.size())) return nullptr;
    return m_entries[static_cast<size_t>(position - 1)].get();
}

int32_t CAXMultiSelectDropdownDataMenu::SetCheck(int32_t index, bool checked) {
    if (m_multiSelect == 0)
        for (auto& entry : m_entries) entry->m_checked = 0;
    CAXMultiSelectData* entry = EntryAt(index);
    if (entry == nullptr) return -1;
    // In single-select mode, passing false leaves no entry checked, since the loop above has
    // already cleared the others.
    entry->m_checked = checked ? 1 : 0;
    MarkStale();
    return 0;
}

void CAXMultiSelectDropdownDataMenu::SetCheckByRecordId(int32_t id, bool checked) {
    // There is no early exit, so all entries sharing the id are set; an unknown id changes
    // nothing. In single-select mode the last match keeps the check.
    for (int32_t i = 0; i < count(); ++i)
        if (CAXMultiSelectData* entry = EntryAt(i); entry != nullptr && entry->m_recordId == id) SetCheck(i, checked);
}

void CAXMultiSelectDropdownDataMenu::SetAllChecks(bool checked) {
    for (auto& entry : m_entries) entry->m_checked = checked ? 1 : 0;
    MarkStale();
}

void CAXMultiSelectDropdownDataMenu::SetChecksFromList(const LArray& ids, bool checked, bool clearFirst) {
    if (clearFirst) SetAllChecks(false);
    for (int32_t i = 1; i <= ids.GetCount(); ++i) {
        int32_t id = 0;
        // In single-select mode each match displaces the one before: checking ids 3 and 5, both
        // present, leaves only 5 checked.
        if (ids.GetItemAt(i, &id)) SetCheckByRecordId(id, checked);
    }
}

bool CAXMultiSelectDropdownDataMenu::IsChecked(int32_t index) const {
    const CAXMultiSelectData* entry = EntryAt(index);
    return entry != nullptr && entry->m_checked != 0;
}

int32_t CAXMultiSelectDropdownDataMenu::GetCheckedId(int32_t index) const {
    const CAXMultiSelectData* entry = EntryAt(index);
    return entry != nullptr && entry->m_checked != 0 ? entry->m_recordId : 0;
}

bool CAXMultiSelectDropdownDataMenu::AnyChecked() const {
    return CountChecked() > 0;
}

int32_t CAXMultiSelectDropdownDataMenu::CountChecked() const {
    int32_t n = 0;
    for (int32_t i = 0; i < count(); ++i) n += IsChecked(i) ? 1 : 0;
    return n;
}

int32_t CAXMultiSelectDropdownDataMenu::GetCheckedIds(CAdvDynamicArray& ids) const {
    for (int32_t i = 0; i < count(); ++i) {
        if (!IsChecked(i)) continue;
        // IsChecked is true only where EntryAt finds an entry, so the pointer needs no test.
        const int32_t id = EntryAt(i)->m_recordId;
        ids.AppendItem(&id);
    }
    // The list is not emptied first, so the result also counts what the caller had in it.
    return ids.GetCount();
}

void CAXMultiSelectDropdownDataMenu::SetMultiSelect(bool multi) {
    const int32_t now = multi ? 1 : 0;
    if (now == m_multiSelect) return;
    m_multiSelect = now;
    // A single tick already suits single-select mode and is kept. With two there is no telling
    // which one to keep, so all go.
    if (now == 0 && CountChecked() >= 2) {
        for (auto& entry : m_entries) entry->m_checked = 0;
        // Moves the combo's own current row only; entry 0 does not get ticked.
        setCurrentIndex(count() > 0 ? 0 : -1);
        MarkStale();
    }
    // The check boxes appear or vanish with the mode, so an open list needs repainting.
    view()->viewport()->update();
}

void CAXMultiSelectDropdownDataMenu::SetNotSetShown(bool shown) {
    m_notSet = shown ? 1 : 0;
    MarkStale();
}

std::string CAXMultiSelectDropdownDataMenu::GetWindowText() {
    if (!m_displayValid) {
        // The locale is asked only when the text is rebuilt. Trailing blanks are trimmed so that
        // exactly one follows the separator: ticked "North" and "South" give "North, South", or
        // "North; South" with a decimal comma.
        std::string separator = ax::client::ListSeparator().substr(0, 10);
        while (!separator.empty() && separator.back() == ' ') separator.pop_back();
        if (separator.empty()) separator = ";";
        separator += " ";
        std::string text;
        for (int32_t i = 0; i < count(); ++i) {
            if (!IsChecked(i)) continue;
            if (!text.empty()) text += separator;
            text += EntryAt(i)->m_text;
        }
        if (text.empty() && m_notSet != 0) text = "<not set>";
        m_displayText = text;
        m_displayValid = true;
    }
    return m_displayText;
}

void CAXMultiSelectDropdownDataMenu::Toggle(int32_t index) {
    // Index -1, as from a list without a current row, finds no entry and ends here without a
    // notification.
    const CAXMultiSelectData* entry = EntryAt(index);
    if (entry == nullptr) return;
    // A single choice is chosen, never taken back: choosing the entry that
    // is already chosen keeps it, as a combo box of one choice does.
    SetCheck(index, m_multiSelect == 0 || entry->m_checked == 0);
    view()->viewport()->update();
    // Called last so that the owner reads the new ticks. It also runs when a single choice is
    // chosen again. SetCheck does not notify, so changes made from code stay silent.
    if (onSelChange) onSelChange();
}

bool CAXMultiSelectDropdownDataMenu::eventFilter(QObject* watched, QEvent* event) {
    QAbstractItemView* list = view();
    if (watched == list && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Space) {
            Toggle(list->currentIndex().row());
            // The key stops here, so Space changes the tick and leaves the list open in both
            // modes.
            return true;
        }
    }
    if (watched == list->viewport()) {
        if (event->type() == QEvent::MouseButtonPress) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton) {
                m_pressedInList = true;
                update();
                const QModelIndex at = list->indexAt(mouse->position().toPoint());
                if (at.isValid()) Toggle(at.row());
            }
            // The press goes on to the list, which makes the entry its current row; the tick
            // itself has already changed.
            return false;
        }
        if (event->type() == QEvent::MouseButtonRelease) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() != Qt::LeftButton) return false;
            // The list stays open while several entries are ticked; a
            // single choice closes it, never changing the combo's own choice.
            // The release of the click that opened the list lands on the
            // list as well (it opens over the combo): only a release that
            // ends a press made in the list closes it, or one that ends a
            // press on the combo dragged onto an entry, which chooses that
            // entry as the press in the list would have.
            const bool pressedInList = std::exchange(m_pressedInList, false);
            // The exchange stands first in the condition, so the flag is cleared even when the
            // distance is too short. With Qt's default drag distance of 10, a release 4 right and
            // 3 below the press counts 7 and is no drag; 25 below is one.
            const bool dragged = std::exchange(m_openedByPress, false) &&
                                 (mouse->globalPosition().toPoint() - m_openingPress).manhattanLength() >=
                                     QApplication::startDragDistance();
            if (m_multiSelect == 0) {
                const QModelIndex at = list->indexAt(mouse->position().toPoint());
                // A press in the list has already toggled its entry, so only a drag from the
                // closed combo toggles here.
                if (!pressedInList && dragged && at.isValid()) Toggle(at.row());
                // A press made in the list closes it on release even where no entry lies under the
                // pointer; a drag has to end on an entry.
                if (pressedInList || (dragged && at.isValid())) hidePopup();
            }
            // Left releases stop here in both modes. Passed on, QComboBox would make the entry its
            // current one and close the list after the first tick.
            return true;
        }
    }
    return QComboBox::eventFilter(watched, event);
}

void CAXMultiSelectDropdownDataMenu::mousePressEvent(QMouseEvent* event) {
    // Where the press that may open the list was made: its release, dragged
    // far enough from there onto an entry, chooses that entry.
    m_openingPress = event->globalPosition().toPoint();
    QComboBox::mousePressEvent(event);
    // Set after the base call because that call opens the list through showPopup, which clears the
    // flag. The list's visibility then tells whether this press opened it.
    m_openedByPress = event->button() == Qt::LeftButton && view()->isVisible();
}

void CAXMultiSelectDropdownDataMenu::showPopup() {
    // Drops flags left by an earlier opening whose release did not arrive, so that a list opened
    // from the keyboard does not take a later release for a drag.
    m_pressedInList = false;
    m_openedByPress = false;
    QComboBox::showPopup();
}

void CAXMultiSelectDropdownDataMenu::DrawEntry(QPainter* painter, const QStyleOptionViewItem& option,
                                               const QModelIndex& index) const {
    const QWidget* list = view();
    int textLeft = 0;
    if (m_multiSelect != 0) {
        const QFontMetrics metrics = fontMetrics();
        // With height 15 and leading 1 the strip is 22 wide. In a row of 18 the side is min(18,
        // 16) = 16, so the square sits 3 from the left and 1 from the top.
        const int box = metrics.height() + metrics.leading() + 6;
        // The strip keeps the window colour even on a selected row, so the highlight starts at the
        // text.
        painter->fillRect(QRect(option.rect.left(), option.rect.top(), box, option.rect.height()),
                          SystemColor(list, SysColor::Window));
        const int side = std::min(box - 4, option.rect.height() - 2);
        const QRect square(option.rect.left() + (box - side) / 2, option.rect.top() + (option.rect.height() - side) / 2,
                           side, side);
        ax::client::DrawCheckBox(*painter, list, square, IsChecked(index.row()));
        textLeft = box;
    }
    DrawComboEntry(painter, list, option, QStringLiteral(" ") + index.data(Qt::DisplayRole).toString(), textLeft);
    const bool selected = (option.state & QStyle::State_Selected) != 0;
    if (selected && (option.state & QStyle::State_HasFocus) != 0)
        ax::client::DrawFocusRect(*painter, list, option.rect.adjusted(textLeft, 0, 0, 0));
}

// Replaces the base painting, which would show the combo's current entry instead of the ticked
// ones.
void CAXMultiSelectDropdownDataMenu::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    // Asking for the text here rebuilds a stale cache at the next paint. Text too long for the
    // field ends in an ellipsis.
    option.currentText = fontMetrics().elidedText(FromAnsi(GetWindowText()), Qt::ElideRight, field.width() - 2);
    // initStyleOption takes the icon from the current entry, which has nothing to do with the
    // ticks.
    option.currentIcon = QIcon();
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

void CAXMultiSelectDropdownDataMenu::wheelEvent(QWheelEvent* event) {
    if (m_mouseWheel == 0) {
        event->accept();
        return;
    }
    // The wheel moves the combo's own current row; ticks and closed text stay as they are.
    QComboBox::wheelEvent(event);
}

// ------------------------------------------------------------------ list box

CAXDropdownDataListBox::CAXDropdownDataListBox(QWidget* parent) : QListWidget(parent) {}

void CAXDropdownDataListBox::FillFromDropdownData(const CAXDropdownData* data) {
    m_lastData = data;
    if (data == nullptr || data->GetCount() == 0) return;
    clear();
    // Skip-first passes over position 1 of the data, whatever the filter says. With ids 10, 20,
    // 30, skip-first on and 20 excluded, only 30 is listed.
    for (int32_t i = m_skipFirst != 0 ? 2 : 1; i <= data->GetCount(); ++i) {
        int32_t id = 0;
        CAXString text;
        if (!data->GetAt(i, &id, &text)) continue;
        // Filter and flag persist between calls, so a later plain fill still applies them. The id
        // list is borrowed and has to live as long as it may be consulted.
        if (m_exclude != 0 && Contains(m_filterIds, id)) continue;
        AddStringWithData(id, Bytes(text));
    }
}

void CAXDropdownDataListBox::FillFromDropdownDataFiltered(const CAXDropdownData* data, const LArray* filterIds,
                                                          bool exclude) {
    m_filterIds = filterIds;
    m_exclude = exclude ? 1 : 0;
    FillFromDropdownData(data);
}

void CAXDropdownDataListBox::FillFromIdList(const CAXDropdownData* data, const LArray* ids) {
    m_lastData = data;
    m_filterIds = ids;
    if (ids == nullptr || ids->GetCount() == 0) return;
    clear();
    // The order follows the id list, not the data, and an id listed twice gives two entries.
    // Without data the entries have empty texts but keep their ids.
    for (int32_t i = m_skipFirst != 0 ? 2 : 1; i <= ids->GetCount(); ++i) {
        int32_t id = 0;
        if (!ids->GetItemAt(i, &id)) continue;
        CAXString text;
        if (data != nullptr) data->GetTextForId(id, text);
        AddStringWithData(id, Bytes(text));
    }
}

int CAXDropdownDataListBox::AddStringWithData(int32_t id, const std::string& text) {
    return InsertStringWithData(count(), id, text);
}

int CAXDropdownDataListBox::InsertStringWithData(int index, int32_t id, const std::string& text) {
    // Any index out of range, including negative ones, means append.
    if (index < 0 || index > count()) index = count();
    auto* entry = new QListWidgetItem(FromAnsi(text));
    entry->setData(kDataRole, id);
    insertItem(index, entry);
    // The list now owns the entry. Its row is asked for afterwards because a list with sorting
    // enabled may place it elsewhere.
    return row(entry);
}

// Expects entries in ascending id order, as it stops at the first larger id. An equal id goes
// behind those present: 5 put into 2, 5, 5, 9 lands at index 3.
int CAXDropdownDataListBox::InsertSortedByData(int32_t id, const std::string& text) {
    int index = 0;
    while (index < count() && ListBoxGetItemData(index) <= id) ++index;
    return InsertStringWithData(index, id, text);
}

bool CAXDropdownDataListBox::ListBoxDeleteItemByData(int32_t id) {
    for (int i = 0; i < count(); ++i) {
        if (item(i)->data(kDataRole).toInt() == id) {
            // takeItem only detaches the entry and hands over ownership, so it must be deleted
            // here.
            delete takeItem(i);
            return true;
        }
    }
    return false;
}

int32_t CAXDropdownDataListBox::ListBoxGetItemData(int index) const {
    QListWidgetItem* entry = index >= 0 ? item(index) : nullptr;
    return entry != nullptr ? entry->data(kDataRole).toInt() : kListError;
}

bool CAXDropdownDataListBox::HasSelection() const {
    return !selectedItems().isEmpty();
}

bool CAXDropdownDataListBox::IsSelected(int position) const {
    // Position 1 is row 0. A position past the end finds no item and counts as not selected.
    QListWidgetItem* entry = position >= 1 ? item(position - 1) : nullptr;
    return entry != nullptr && entry->isSelected();
}

int CAXDropdownDataListBox::ClearSelection() {
    if (!HasSelection()) return -1;
    clearSelection();
    return 0;
}
