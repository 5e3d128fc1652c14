// The command-bar model of the VB6 and .NET IDEs as ambrix-ide-host shows
// it: a command bar is a QToolBar of the host's main window (docked at the
// edge its position names, or floating as a tool window at its top and
// left), a control a QAction on it whose click goes to the sinks joined to
// its events source. Each button carries its position on the bar as its
// command (QAction::data). The IDE's user-interface thread only.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QPointer>

#include "addins/hosts/ide_object_model.h"

class QAction;
class QMainWindow;
class QToolBar;

namespace ax::addins::idehost {

class QtCommandBar;

// The click events of one control.
class QtClickSource : public ICommandBarEventsSource {
public:
    int Advise(ICommandBarEventsSink* sink, uint32_t* cookie) override;
    int Unadvise(uint32_t cookie) override;
    // Tells every joined sink of a click on control.
    void Fire(ICommandBarControl* control);
    bool HasSinks() const { return !sinks_.empty(); }

private:
    std::map<uint32_t, ICommandBarEventsSink*> sinks_;
    uint32_t nextCookie_ = 1;
};

class QtCommandBarControl : public ICommandBarControl {
public:
    QtCommandBarControl(QtCommandBar* bar, int32_t id);
    ~QtCommandBarControl() override;
    int SetCaption(const std::string& caption) override;
    int GetCaption(std::string* caption) override;
    int SetEnabled(bool enabled) override;
    int PasteFace() override;
    int Delete() override;

    QAction* Action() const { return action_; }
    int32_t Id() const { return id_; }
    const std::shared_ptr<QtClickSource>& Clicks() const { return clicks_; }

private:
    QtCommandBar* bar_;  // owns this control
    int32_t id_;
    QPointer<QAction> action_;
    std::shared_ptr<QtClickSource> clicks_ = std::make_shared<QtClickSource>();
};

class QtCommandBar : public ICommandBar, public ICommandBarControls {
public:
    // A bar named name in the window at the IDE's position.
    QtCommandBar(QMainWindow* window, const std::string& name, int32_t position);
    ~QtCommandBar() override;

    int GetControls(std::shared_ptr<ICommandBarControls>* controls) override;
    int SetProtection(int32_t protection) override;
    int Get(BarProperty property, int32_t* value) override;
    int Set(BarProperty property, int32_t value) override;
    int Delete() override;
    int Add(int32_t type, int32_t id, int32_t before, bool temporary,
            std::shared_ptr<ICommandBarControl>* control) override;

    QToolBar* ToolBar() const { return toolBar_; }
    bool Deleted() const { return toolBar_ == nullptr; }
    // Renumbers the buttons' commands after a button came or went.
    void Renumber();
    // The bar lets a deleted control go.
    void Forget(QtCommandBarControl* control);
    // The bar's controls, in the order they were added.
    const std::vector<std::shared_ptr<QtCommandBarControl>>& Controls() const { return controls_; }
    // Whether it floats as a tool window.
    bool Floating() const { return position_ == kBarFloating; }

private:
    void Place();

    QPointer<QMainWindow> window_;
    QPointer<QToolBar> toolBar_;
    int32_t position_;
    int32_t rowIndex_ = 0;
    int32_t protection_ = 0;
    // The IDE owns its bars' controls until they are deleted.
    std::vector<std::shared_ptr<QtCommandBarControl>> controls_;
};

// The host's main window's place on the screen.
class QtHostWindow : public IHostWindow {
public:
    explicit QtHostWindow(QMainWindow* window) : window_(window) {}
    int GetRect(int32_t* top, int32_t* left, int32_t* width, int32_t* height) override;

private:
    QPointer<QMainWindow> window_;
};

}  // namespace ax::addins::idehost
