/*
 * Keeps the registered frame window, its MDI area and the command router in process-wide slots,
 * and builds command routing, menu lookup and window placement on them. A command is first offered
 * as a question about its state and, if a target answers and enables it, offered again to run.
 * Before the frame registers, lookups give null and sizes fall back to the screen's. The shared
 * fonts, the drawn icon and the help folder don't depend on the frame.
 */
#include "client/shell/framework/frame_access.h"

#include "client/shell/framework/commands.h"

#include <algorithm>
#include <cstdlib>

#include <QAction>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QScreen>

namespace ax::client {

namespace {

// QPointer turns null by itself when the window is destroyed, so GetMainFrame gives null even if
// the registration was not cleared.
QPointer<QMainWindow>& Frame() {
    static QPointer<QMainWindow> frame;
    return frame;
}

QPointer<QMdiArea>& Area() {
    static QPointer<QMdiArea> area;
    return area;
}

CommandRouter& Router() {
    static CommandRouter router;
    return router;
}

}  // namespace

void SetCommandRouter(CommandRouter router) {
    Router() = std::move(router);
}

namespace {

bool Offer(int id, CCmdUI* ui) {
    // An empty std::function tests false, so handing SetCommandRouter an empty router brings back
    // the fallback below.
    if (Router()) return Router()(id, ui);
    QMdiArea* area = GetMdiArea();
    // A cross cast: QMdiSubWindow is no CCmdTarget, so only a child whose class derives from both
    // can take the command.
    auto* target = area != nullptr ? dynamic_cast<CCmdTarget*>(area->currentSubWindow()) : nullptr;
    return target != nullptr && target->OnCmdMsg(id, ui);
}

}  // namespace

bool RouteCommand(int id, CCmdUI* ui) {
    if (ui != nullptr) return Offer(id, ui);
    // A command runs only when its enable rule allows it now, whatever asks
    // for it: the state a menu showed when it opened may be old.
    CCmdUI now(id);
    // CCmdUI starts disabled, so a target that returns true without calling Enable blocks its
    // command here. One run therefore calls the target twice, and the first call should do no more
    // than fill in the state.
    if (!Offer(id, &now) || !now.IsEnabled()) return false;
    return Offer(id, nullptr);
}

void SetMainFrame(QMainWindow* frame, QMdiArea* area) {
    Frame() = frame;
    Area() = area;
}

QMainWindow* GetMainFrame() {
    return Frame().data();
}

QMdiArea* GetMdiArea() {
    return Area().data();
}

QMenu* FindTopMenu(const QString& text) {
    QMainWindow* frame = GetMainFrame();
    if (frame == nullptr || frame->menuBar() == nullptr) return nullptr;
    // The mnemonic mark counts in the comparison: "Edit" doesn't find "&Edit".
    for (QAction* action : frame->menuBar()->actions())
        if (action->menu() != nullptr && action->text() == text) return action->menu();
    return nullptr;
}

void MDIActivate(QMdiSubWindow* window) {
    if (window != nullptr && window->mdiArea() != nullptr) window->mdiArea()->setActiveSubWindow(window);
}

QSize GetMDIClientSize() {
    if (QMdiArea* area = GetMdiArea()) return area->viewport()->size();
    if (QScreen* screen = QGuiApplication::primaryScreen()) return screen->size();
    return QSize(1024, 768);
}

void CenterInMDIClient(QWidget* window) {
    if (window == nullptr) return;
    const bool child = dynamic_cast<QMdiSubWindow*>(window) != nullptr && GetMdiArea() != nullptr;
    QSize client = GetMDIClientSize();
    QPoint origin(0, 0);
    // An MDI child is positioned relative to its area, so its origin stays (0, 0); a top-level
    // window moves in screen coordinates, hence the mapToGlobal.
    if (!child && GetMainFrame() != nullptr) {
        const QWidget* inside = GetMainFrame()->centralWidget();
        if (inside == nullptr) inside = GetMainFrame();
        client = inside->size();
        origin = inside->mapToGlobal(QPoint(0, 0));
    }
    const int w = window->width(), h = window->height();
    // A window 300 wide in a client 800 wide gets x = (800 - 300) / 2 = 250.
    int x = std::max(0, (client.width() - w) / 2);
    if (x + w > client.width()) x = client.width() - w;
    int y = std::max(0, (client.height() - h) / 2);
    if (y + h > client.height()) y = client.height() - h;
    window->move(origin + QPoint(x, y));
}

void GrowWindow(QWidget* window, int extraWidth, int extraHeight) {
    if (window == nullptr) return;
    window->resize(window->width() + extraWidth, window->height() + extraHeight);
    window->update();
}

const QFont& SharedFont(int number) {
    // Built once, at the first call, and kept until the program ends, so callers may hold on to
    // the returned reference.
    static const QFont fonts[7] = {
        [] {
            QFont f(QStringLiteral("Arial"), 8);
            f.setStyleHint(QFont::SansSerif);
            return f;
        }(),
        [] {
            QFont f(QStringLiteral("Helvetica"), 8);
            f.setStyleHint(QFont::SansSerif);
            return f;
        }(),
        [] {
            QFont f(QStringLiteral("Helvetica"), 9);
            f.setStyleHint(QFont::SansSerif);
            return f;
        }(),
        [] {
            QFont f(QStringLiteral("Helvetica"), 9, QFont::Bold);
            f.setStyleHint(QFont::SansSerif);
            return f;
        }(),
        [] {
            QFont f(QStringLiteral("Helvetica"), 12, QFont::Bold);
            f.setStyleHint(QFont::SansSerif);
            return f;
        }(),
        [] {
            QFont f(QStringLiteral("Times New Roman"), 8);
            f.setStyleHint(QFont::Serif);
            return f;
        }(),
        [] {
            QFont f(QStringLiteral("Times New Roman"), 10);
            f.setStyleHint(QFont::Serif);
            return f;
        }(),
    };
    // Number 7 reads fonts[6]; 0 or 8 is out of range and reads fonts[1], which is font 2.
    return fonts[number >= 1 && number <= 7 ? number - 1 : 1];
}

QIcon ApplicationIcon() {
    QIcon icon;
    for (int size : {16, 32, 48}) {
        QPixmap picture(size, size);
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(26, 58, 110));
        painter.drawRoundedRect(QRectF(0, 0, size, size), size / 5.0, size / 5.0);
        painter.setBrush(QColor(255, 190, 40));
        painter.drawEllipse(QRectF(size * 0.18, size * 0.18, size * 0.64, size * 0.64));
        // A copy, so the new pixel size leaves the shared font alone. The letter is half the
        // picture's size: 8, 16 and 24 pixels.
        QFont letter = SharedFont(4);
        letter.setPixelSize(std::max(8, size / 2));
        painter.setFont(letter);
        painter.setPen(QColor(26, 58, 110));
        painter.drawText(QRectF(0, 0, size, size), Qt::AlignCenter, QStringLiteral("A"));
        painter.end();
        icon.addPixmap(picture);
    }
    return icon;
}

std::string HelpFolder() {
    if (const char* folder = std::getenv("AX_HELP_DIR"); folder != nullptr && *folder != '\0') return folder;
    // applicationDirPath needs an application object; without one the result is "./help", relative
    // to the working directory. An AX_HELP_DIR that is set but empty also ends up here.
    const QString programFolder = QCoreApplication::instance() != nullptr
                                      ? QCoreApplication::applicationDirPath()
                                      : QStringLiteral(".");
    return (programFolder + QStringLiteral("/help")).toStdString();
}

}  // namespace ax::client
