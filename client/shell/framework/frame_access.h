// What the framework's windows need of the client's MDI frame, which lies
// above them (client/shell/app): the frame registers its main window and
// MDI area here when it is created and clears them when it goes; tests
// register a frame of their own. Also the window helpers that place windows
// inside the MDI area, the seven fonts the client's windows share, and the
// help folder. User-interface thread only.
#pragma once

#include <functional>
#include <string>

#include <QFont>
#include <QIcon>
#include <QSize>
#include <QString>

class QMainWindow;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QWidget;

namespace ax::client {

class CCmdUI;

// The frame and its MDI area; null clears them.
void SetMainFrame(QMainWindow* frame, QMdiArea* area);
QMainWindow* GetMainFrame();
QMdiArea* GetMdiArea();

// Runs a command (ui null) or asks its state through the frame's routing:
// the active window and its views, the frame, the command handler and the
// application. The frame installs the router; without one the active MDI
// child of the registered MDI area alone is asked. Every command the client
// runs comes here, from a menu, a tool bar, a shortcut or a window's own
// menu: it runs only when its enable rule, asked at that moment, allows it
// (false otherwise). True when it was run, or its state given.
using CommandRouter = std::function<bool(int id, CCmdUI* ui)>;
void SetCommandRouter(CommandRouter router);
bool RouteCommand(int id, CCmdUI* ui = nullptr);

// The top-level menu of the frame's menu bar whose text is exactly text
// ("&Edit"); null without a frame or such a menu.
QMenu* FindTopMenu(const QString& text);

// Window helpers.
// Makes the sub window the active MDI child.
void MDIActivate(QMdiSubWindow* window);
// The MDI area's size; the screen's without an MDI area.
QSize GetMDIClientSize();
// Centres the window in the MDI area (never left of or above its corner),
// keeping its size; a window outside the MDI area is centred over the frame.
void CenterInMDIClient(QWidget* window);
// Keeps the top-left corner and adds the amounts to the size.
void GrowWindow(QWidget* window, int extraWidth, int extraHeight);

// The shared fonts, 1 to 7: Arial 8; the sans-serif face 8, 9, 9 bold and
// 12 bold; the serif face 8 and 10. Any other number gives font 2.
const QFont& SharedFont(int number);

// The client's icon (the window icon of the application and its windows).
QIcon ApplicationIcon();

// The folder of the help pages: AX_HELP_DIR when set, else the "help" folder
// beside the program.
std::string HelpFolder();

}  // namespace ax::client
