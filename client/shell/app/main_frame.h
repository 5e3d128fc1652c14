// The client's MDI frame: the menu bar (the main menu with its Activities
// pop-up rebuilt from the workflow), the standard tool bar, the workflow
// event tool bar, the status bar, the saved layout of the bars, and timer 1,
// whose ticks drive the keep-alive and the periodic server check. Every menu
// item and tool-bar button carries a command id; the frame routes each
// command (and each question for its state) to the active MDI child and its
// views, then to itself, then to the application (whose command handler
// comes first). User-interface thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <QMainWindow>
#include <QTimer>

#include "client/shell/framework/commands.h"

class CAmbrixApp;
class CDefectWorkflow;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QToolBar;

namespace ax::client {
// Fills the bar with the workflow's event buttons, in the events' order: one
// for every active event that has an icon, its name as text and tool tip,
// command 33075 - 1 + its order; pressing one gives run that command. The
// main frame's event tool bar and the add-in's defect record windows.
void FillEventToolbar(QToolBar& bar, const CDefectWorkflow* workflow, const std::function<void(int id)>& run);
}  // namespace ax::client

class CMainFrame : public QMainWindow {
public:
    static constexpr int kTimerStartMs = 15000;

    explicit CMainFrame(CAmbrixApp* app);
    ~CMainFrame() override;

    // The bars, the layout saved in "ToolbarState" (the event tool bar beside
    // the standard one without it), timer 1 at 15000 ms.
    bool Create();
    QMdiArea* GetMdiArea() const { return mdi_; }

    // --- commands
    // Offers a command or the question for its state to the active MDI
    // child (and its views), the frame, the application, until one takes
    // it. The frame's router (frame_access.h), whose RouteCommand runs a
    // command only when its state allows it; nothing else runs commands
    // through it.
    bool OfferCommand(int id, ax::client::CCmdUI* ui);
    // Asks every action of the menu (not its sub menus) for its state.
    void UpdateCommandStates(QMenu* menu);
    // Asks the tool bars' actions for their states.
    void UpdateToolbarStates();
    // A fresh main menu (the Activities pop-up as the resource has it).
    void ReloadMainMenu();
    // The Activities pop-up: the workflow's active events at the top
    // (command 33075 + the event's position), none without a workflow.
    void RebuildActivitiesMenu(const CDefectWorkflow* workflow);
    // The event tool bar: a button for every active event that has an icon.
    void RebuildEventToolbar(const CDefectWorkflow* workflow);
    QMenu* FindMenu(const QString& text) const;
    // The menu or tool-bar text of a command (without "&" and accelerator);
    // empty for an id no item carries.
    QString CommandText(int id) const;

    // --- status and title
    void ShowStatusText(const std::string& text);
    std::string GetStatusText() const;
    // The application title, with the last database while one is open.
    void OnUpdateFrameTitle();

    // --- timer 1
    void SetTimerInterval(uint32_t milliseconds);
    int GetTimerInterval() const { return timer_.interval(); }

    // --- layout
    // The frame's area less the tool bar and the status bar.
    QRect GetWorkingRect() const;
    bool LoadToolbarState();
    void SaveToolbarState();
    // Whether every bar the saved layout names exists.
    bool VerifyDockState(const std::vector<std::string>& names) const;
    QToolBar* GetStandardToolbar() const { return toolBar_; }
    QToolBar* GetEventToolbar() const { return eventToolBar_; }
    // Keeps a floating bar's top and bottom on its screen; false without a screen.
    static bool KeepFloatingBarOnMonitor(QWidget* bar, QPoint* position);

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QAction* Command(QMenu* menu, int id, const QString& text);
    // The Window menu's entries of the open windows, made anew as it opens.
    void ListWindows(QMenu* menu);
    // The MDI windows on screen (not on their way out), in their order of opening.
    QList<QMdiSubWindow*> OpenWindows() const;
    // Window > Tile: the windows that are not minimised share the MDI area
    // in a grid; the frame keeps its size.
    void TileWindows();
    QAction* Button(QToolBar* bar, int id, const QString& text, const QString& tip);
    void BuildMenu();
    void Run(int id);
    bool OnFrameCommand(int id, ax::client::CCmdUI* ui);

    CAmbrixApp* app_;
    QMdiArea* mdi_;
    QToolBar* toolBar_ = nullptr;
    QToolBar* eventToolBar_ = nullptr;
    QLabel* indicators_[4] = {};
    QTimer timer_;
    QTimer idle_;
    bool created_ = false;
};
