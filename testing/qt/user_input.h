// Mouse input as the window system delivers it, for window tests: the pointer
// moves to the point, a press goes to the top-level window under it and its
// release to the open pop-up when the press opened one (the pop-up holds the
// pointer then), so a test sees what a user's click does, including the
// release of the click that opened a drop-down list. QTest's clicks on a
// widget skip that routing.
// Verbs: click a point of a widget, choose a combo box's entry (with two
// clicks, or with one press dragged onto the entry) or a tab widget's page by
// its text with the mouse. One thread (the GUI thread);
// each verb answers false when the control does not offer what was asked.
#pragma once

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QWidget>

namespace ax::testing {

// A left click at a point of the widget (its centre by default).
inline void ClickOnScreen(QWidget* widget, QPoint at = QPoint(-1, -1)) {
    if (at == QPoint(-1, -1)) at = widget->rect().center();
    QWidget* window = widget->window();
    const QPoint global = widget->mapToGlobal(at);
    // The pointer comes to the point first, as a hand moves it there (an
    // open list takes a release only after the pointer moved).
    QTest::mouseMove(window->windowHandle(), window->mapFromGlobal(global));
    QTest::mousePress(window->windowHandle(), Qt::LeftButton, {}, window->mapFromGlobal(global));
    QWidget* now = QApplication::activePopupWidget() != nullptr ? QApplication::activePopupWidget() : window;
    QTest::mouseRelease(now->windowHandle(), Qt::LeftButton, {}, now->mapFromGlobal(global));
}

// The top-level window that a press at the global point reaches, as the
// window system stacks them: a tip or pop-up above the other windows, the
// active window above the inactive ones, and a window that is transparent
// for input passed through; null when no window is there.
inline QWidget* WindowUnderPoint(const QPoint& global) {
    QWidget* found = nullptr;
    int foundRank = -1;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible() || !window->frameGeometry().contains(global)) continue;
        if (window->windowFlags().testFlag(Qt::WindowTransparentForInput) ||
            window->testAttribute(Qt::WA_TransparentForMouseEvents))
            continue;
        const Qt::WindowType type = window->windowType();
        const int rank = type == Qt::ToolTip ? 3 : type == Qt::Popup ? 2 : window->isActiveWindow() ? 1 : 0;
        if (rank > foundRank) {
            found = window;
            foundRank = rank;
        }
    }
    return found;
}

// A left click at a point of the widget (its centre by default) that goes
// to whichever window stands there on top (WindowUnderPoint), as a user's
// click does: a window shown over the widget takes it.
inline void ClickThroughStack(QWidget* widget, QPoint at = QPoint(-1, -1)) {
    if (at == QPoint(-1, -1)) at = widget->rect().center();
    const QPoint global = widget->mapToGlobal(at);
    QWidget* window = WindowUnderPoint(global);
    if (window == nullptr) window = widget->window();
    QTest::mouseMove(window->windowHandle(), window->mapFromGlobal(global));
    QTest::mousePress(window->windowHandle(), Qt::LeftButton, {}, window->mapFromGlobal(global));
    QWidget* now = QApplication::activePopupWidget() != nullptr ? QApplication::activePopupWidget() : window;
    QTest::mouseRelease(now->windowHandle(), Qt::LeftButton, {}, now->mapFromGlobal(global));
}

// Opens the combo box's list with a click and clicks the entry of that text.
inline bool PickComboEntry(QComboBox* combo, const QString& text) {
    if (combo == nullptr || !combo->isVisible() || !combo->isEnabled()) return false;
    const int row = combo->findText(text);
    if (row < 0) return false;
    // An editable combo box opens its list from its arrow; a click on its
    // field only places the caret.
    QPoint at = combo->rect().center();
    if (combo->isEditable()) {
        QStyleOptionComboBox option;
        option.initFrom(combo);
        option.editable = true;
        option.subControls = QStyle::SC_All;
        at = combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, combo).center();
    }
    ClickOnScreen(combo, at);
    // The list may open with an animation: the entry is clicked once it shows.
    QAbstractItemView* list = combo->view();
    if (!QTest::qWaitFor([list] { return list->isVisible(); }, 5000)) return false;
    const QModelIndex entry = list->model()->index(row, combo->modelColumn(), combo->rootModelIndex());
    list->scrollTo(entry);
    ClickOnScreen(list->viewport(), list->visualRect(entry).center());
    // A list of single choice closes, perhaps after flashing the choice; one
    // that ticks several entries stays open.
    static_cast<void>(QTest::qWaitFor([list] { return !list->isVisible(); }, 1000));
    return true;
}

// Presses the left button on the closed combo box (its list opens under the
// held button), drags the pointer onto the entry of that text and releases
// it there, as a user chooses with one stroke.
inline bool DragToComboEntry(QComboBox* combo, const QString& text) {
    if (combo == nullptr || !combo->isVisible() || !combo->isEnabled() || combo->isEditable()) return false;
    const int row = combo->findText(text);
    if (row < 0) return false;
    QWidget* window = combo->window();
    const QPoint pressAt = combo->mapToGlobal(combo->rect().center());
    QTest::mouseMove(window->windowHandle(), window->mapFromGlobal(pressAt));
    QTest::mousePress(window->windowHandle(), Qt::LeftButton, {}, window->mapFromGlobal(pressAt));
    QAbstractItemView* list = combo->view();
    if (!QTest::qWaitFor([list] { return list->isVisible(); }, 5000)) return false;
    const QModelIndex entry = list->model()->index(row, combo->modelColumn(), combo->rootModelIndex());
    list->scrollTo(entry);
    const QPoint releaseAt = list->viewport()->mapToGlobal(list->visualRect(entry).center());
    // The open list holds the pointer: the moves and the release go to it.
    QWidget* popup =
        QApplication::activePopupWidget() != nullptr ? QApplication::activePopupWidget() : window;
    const QPoint from = popup->mapFromGlobal(pressAt);
    const QPoint to = popup->mapFromGlobal(releaseAt);
    QTest::mouseMove(popup->windowHandle(), (from + to) / 2);
    QTest::mouseMove(popup->windowHandle(), to);
    QTest::mouseRelease(popup->windowHandle(), Qt::LeftButton, {}, to);
    static_cast<void>(QTest::qWaitFor([list] { return !list->isVisible(); }, 1000));
    return true;
}

// Clicks the tab of that text.
inline bool ClickTab(QTabWidget* tabs, const QString& text) {
    if (tabs == nullptr) return false;
    QTabBar* bar = tabs->tabBar();
    for (int i = 0; i < bar->count(); ++i) {
        QString shown = bar->tabText(i);
        shown.remove(QLatin1Char('&'));
        if (shown != text) continue;
        ClickOnScreen(bar, bar->tabRect(i).center());
        return true;
    }
    return false;
}

}  // namespace ax::testing
