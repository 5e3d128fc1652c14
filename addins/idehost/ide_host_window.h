// ambrix-ide-host: a small IDE that loads the add-in library with dlopen as
// one of the three IDEs the add-in knows (Developer Studio, VB6, .NET),
// shows the add-in's command bars as tool bars and opens a workspace or
// solution, so that any Linux IDE can start it as an external tool for the
// open project's folder.
//
// The add-in object is made through the library's class factory for the
// host's class (the library registered for it, or the file given) and
// connected at start-up; the Add-Ins menu takes it out (disconnected, which
// logs off an open database, then released and its library unloaded when
// the library allows it and the loader lets it go) and puts it back (the
// library loaded again and a new add-in connected), as an IDE's add-in
// manager does. Opening a workspace makes
// its folder the current directory; the Developer Studio host then tells
// the add-in a workspace opened, the .NET host that a solution opened (its full name
// the "*.sln" file given or the first one in the folder). The Developer
// Studio host keeps the add-in's toolbar buttons in its own registry key,
// so the add-in adds them the first time only. At the end the add-in is
// disconnected and released and the library unloaded.
// The user-interface thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <QMainWindow>

#include "addins/component/library.h"
#include "addins/hosts/ide_object_model.h"

class QAction;
class QLabel;
class QListWidget;
class QToolBar;

namespace ax::addins::idehost {

enum class HostKind { DevStudio, VB6, DotNet };

// "devstudio", "vb6", "dotnet"; false for another text.
bool ParseHostKind(const std::string& text, HostKind* kind);

// Command ids of the host's own menu items (QAction::data).
constexpr int kCmdOpenWorkspace = 0xE101;
constexpr int kCmdExit = 0xE141;
constexpr int kCmdAddInConnected = 0x8101;

// The registry key where the Developer Studio host keeps its add-in toolbar.
extern const char kIdeHostKey[];  // "SOFTWARE\Norvane Software\Ambrix IDE Host"

class IdeHostRoot;

class IdeHostWindow : public QMainWindow {
    Q_OBJECT
public:
    // libraryPath: the add-in library's file; empty for the one registered
    // for the host's class.
    IdeHostWindow(HostKind kind, std::string libraryPath);
    ~IdeHostWindow() override;

    // Loads the library and connects its add-in (at start-up). False with
    // *why when the library or the add-in cannot be had; a refused
    // connection answers true and leaves the add-in out.
    bool LoadAddIn(std::string* why);
    // Disconnects and releases the add-in and unloads the library.
    void UnloadAddIn();
    // Opens the workspace or solution file, or the folder that holds it;
    // false with *why when there is no such file or folder.
    bool OpenWorkspace(const std::string& path, std::string* why);

    HostKind Kind() const { return kind_; }
    bool AddInConnected() const;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildMenus();
    void ChooseWorkspace();
    // Unchecked: UnloadAddIn; checked: the library loaded again and a new
    // add-in connected after start-up.
    void ToggleAddIn(bool connect);
    // Loads the add-in library unless it is loaded; false with *why.
    bool LoadAddInLibrary(std::string* why);
    // Makes and connects the add-in; mode as the IDE's connect mode.
    bool ConnectAddIn(int32_t mode, std::string* why);
    void DisconnectAddIn();
    void ShowWorkspace();

    HostKind kind_;
    std::string libraryPath_;
    com::CAxLibrary library_;
    std::shared_ptr<IdeHostRoot> root_;
    com::AxPtr<com::IAxUnknown> addIn_;
    std::string workspaceFolder_;
    std::string solution_;
    QAction* addInAction_ = nullptr;
    QLabel* workspaceLabel_ = nullptr;
    QListWidget* files_ = nullptr;
};

}  // namespace ax::addins::idehost
