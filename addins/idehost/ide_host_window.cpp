/*
 * Plays an IDE for the add-in: the window loads the library, makes the add-in object for its host
 * kind and hands it the root object in OnConnection. The add-in then calls back into the root to
 * register commands, create bars and leave event sinks. Opening a workspace changes the current
 * directory and, for Developer Studio and .NET, goes out through those sinks. Taking the add-in
 * out runs in a fixed order: tell it, drop the root's pointers to its commands, release it, then
 * unload the library, since its code lives there.
 */
#include "addins/idehost/ide_host_window.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <algorithm>
#include <map>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>

#include "addins/app/type_library.h"
#include "addins/idehost/qt_ide_objects.h"
#include "client/shell/services/client_services.h"
#include "platform/registry/registry.h"

namespace ax::addins::idehost {

namespace reg = platform::registry;

const char kIdeHostKey[] = "SOFTWARE\\Norvane Software\\Ambrix IDE Host";

// The match is exact and case-sensitive. An unknown text leaves *kind as it was, so a caller's
// default survives.
bool ParseHostKind(const std::string& text, HostKind* kind) {
    if (text == "devstudio") *kind = HostKind::DevStudio;
    else if (text == "vb6") *kind = HostKind::VB6;
    else if (text == "dotnet") *kind = HostKind::DotNet;
    else return false;
    return true;
}

namespace {

const char* HostTitle(HostKind kind) {
    switch (kind) {
        case HostKind::DevStudio: return "Developer Studio";
        case HostKind::VB6: return "VB6";
        case HostKind::DotNet: return ".NET";
    }
    // Reached only by a value outside the enum; the switch has no default, so the compiler can
    // warn when a new kind lacks a title.
    return "";
}

// The files of a folder, sorted; only names that match pattern when given.
std::vector<std::string> IdeHostFolderFiles(const std::string& folder, const char* pattern = nullptr) {
    // A folder that cannot be opened gives an empty list, the same answer as an empty folder.
    // Subfolders are listed too, since the entry type is not looked at.
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            // Skips "." and ".." along with hidden files.
            if (name.empty() || name[0] == '.') continue;
            // FNM_CASEFOLD lets "*.sln" match "APP.SLN" as well; it is an extension to the
            // standard fnmatch flags.
            if (pattern != nullptr && fnmatch(pattern, name.c_str(), FNM_CASEFOLD) != 0) continue;
            names.push_back(name);
        }
        closedir(dir);
    }
    // readdir gives no fixed order, and OpenWorkspace takes the first match, so sorting makes that
    // choice repeatable. The order is by byte: "Zeta.sln" comes before "alpha.sln".
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

// The solution's opened events of the .NET host.
class IdeHostSolutionEvents : public IDotNetSolutionEventsSource {
public:
    // The sink is kept as a plain pointer and not owned, so whoever advised it must unadvise
    // before the sink goes away. Cookies count up from 1, which leaves 0 free to mean "not
    // advised".
    int Advise(IDotNetSolutionEventsSink* sink, uint32_t* cookie) override {
        if (sink == nullptr || cookie == nullptr) return kHostFailed;
        *cookie = next_++;
        sinks_[*cookie] = sink;
        return kHostOk;
    }
    // A cookie works once; giving it back a second time fails.
    int Unadvise(uint32_t cookie) override { return sinks_.erase(cookie) == 1 ? kHostOk : kHostFailed; }
    void FireOpened() {
        // A sink may advise or unadvise from within Opened, which would upset a loop over the live
        // map. The loop runs over a copy and asks the live map before each call, so a sink removed
        // meanwhile is not called and one added meanwhile waits for the next event.
        const auto sinks = sinks_;
        for (const auto& [cookie, sink] : sinks) {
            if (sinks_.count(cookie) != 0) sink->Opened();
        }
    }

private:
    std::map<uint32_t, IDotNetSolutionEventsSink*> sinks_;
    uint32_t next_ = 1;
};

// The IDE's side of the object model, for whichever IDE the host plays.
class IdeHostRoot : public IDSApplication,
                    public IVBE,
                    public IVBCommandBars,
                    public IVBEvents,
                    public IDotNetIDE,
                    public IDotNetCommands,
                    public IDotNetEvents,
                    public IDotNetSolution {
public:
    explicit IdeHostRoot(IdeHostWindow* window) : window_(window) {}
    // The bars go while the window pointer is still held. The QPointer is null when Qt has already
    // deleted the tool bar with its parent, and deleting null does nothing.
    ~IdeHostRoot() override {
        bars_.clear();
        delete devToolBar_.data();
    }
    // Needed straight after construction: the getters below hand out this same object under
    // another interface, sharing ownership through self_. It is a weak pointer because a shared
    // one would keep the root alive for ever.
    void SetSelf(const std::shared_ptr<IdeHostRoot>& self) { self_ = self; }

    // --- Developer Studio
    int AdviseApplicationEvents(IApplicationEvents* sink, uint32_t* cookie) override {
        if (sink == nullptr || cookie == nullptr) return kHostFailed;
        *cookie = nextCookie_++;
        appEvents_[*cookie] = sink;
        return kHostOk;
    }
    int UnadviseApplicationEvents(uint32_t cookie) override {
        return appEvents_.erase(cookie) == 1 ? kHostOk : kHostFailed;
    }
    // Has to come before AddCommand, which looks methods up in the commands object stored here.
    // That pointer is not owned; ForgetDevCommands clears it.
    int SetAddInInfo(const IAddInResources* library, IDevStudioAddIn* commands, int32_t smallBitmaps,
                     int32_t largeBitmaps, int32_t) override {
        if (library == nullptr || commands == nullptr) return kHostFailed;
        commands_ = commands;
        glyphs_ = library->LoadBitmap(largeBitmaps);
        // The large strip is preferred because the tool bar shows 32-pixel icons; the small one
        // serves when the large cannot be loaded. With neither, buttons have text only.
        if (glyphs_.isNull()) glyphs_ = library->LoadBitmap(smallBitmaps);
        return kHostOk;
    }
    // A rejected command still answers kHostOk; the verdict is in *accepted. Adding a name again
    // replaces its earlier entry.
    int AddCommand(const std::string& commandText, const std::string& method, int32_t glyph, int32_t,
                   bool* accepted) override {
        if (accepted == nullptr) return kHostFailed;
        // Four lines are expected: "Open\nOpen DB\nOpens a database\nOpen" gives name "Open",
        // button text "Open DB", then status text and tool tip. Three or five parts, or an empty
        // name, are rejected, as is a method the add-in does not know.
        const QStringList parts = QString::fromStdString(commandText).split(QLatin1Char('\n'));
        int32_t id = 0;
        *accepted = parts.size() == 4 && !parts[0].isEmpty() && commands_ != nullptr &&
                    com::Succeeded(commands_->GetIDOfName(method, &id));
        if (*accepted) commandsByName_[parts[0].toStdString()] = DevCommand{method, glyph, parts};
        return kHostOk;
    }
    int AddCommandBarButton(int32_t, const std::string& commandName, int32_t) override {
        // Without this check the lookup in AddDevButton would create an empty command under the
        // unknown name.
        if (commandsByName_.count(commandName) == 0) return kHostFailed;
        AddDevButton(commandName);
        // The IDE keeps its toolbars: the next start shows the button again.
        reg::Key key;
        // A registry that cannot be written does not fail the call: the button is there for this
        // run but is not remembered.
        if (reg::Key::Create(reg::Root::User, std::string(kIdeHostKey) + "\\DevStudio", &key) == 0) {
            std::string names;
            key.ReadString("ToolbarButtons", &names);
            // The names form one comma-separated list in the order added: "Open" followed by
            // "Save" is stored as "Open,Save", which RestoreDevButtons splits again.
            key.WriteString("ToolbarButtons", names.empty() ? commandName : names + "," + commandName);
        }
        return kHostOk;
    }
    // Greys the menu bar and the add-in's buttons together; the bar may not exist yet, so it is
    // checked.
    int EnableModeless(bool enable) override {
        window_->menuBar()->setEnabled(enable);
        if (devToolBar_) devToolBar_->setEnabled(enable);
        return kHostOk;
    }
    // The toolbar buttons kept from an earlier start; false when none were.
    bool RestoreDevButtons() {
        reg::Key key;
        std::string names;
        if (reg::Key::Open(reg::Root::User, std::string(kIdeHostKey) + "\\DevStudio", &key) != 0 ||
            key.ReadString("ToolbarButtons", &names) != 0 || names.empty()) {
            return false;
        }
        // Runs after OnConnection, when the add-in has registered its commands again. A stored
        // name it no longer registers is passed over but stays in the registry.
        for (const QString& name : QString::fromStdString(names).split(QLatin1Char(','))) {
            if (commandsByName_.count(name.toStdString()) != 0) AddDevButton(name.toStdString());
        }
        return true;
    }
    // Static and without side effects, because ConnectAddIn asks it before the add-in has touched
    // the root.
    static bool HasDevButtons() {
        reg::Key key;
        std::string names;
        return reg::Key::Open(reg::Root::User, std::string(kIdeHostKey) + "\\DevStudio", &key) == 0 &&
               key.ReadString("ToolbarButtons", &names) == 0 && !names.empty();
    }
    void FireWorkspaceOpen() {
        // A copy with a check against the live map, as in FireOpened, because a sink may unadvise
        // itself or another while handling the event.
        const auto sinks = appEvents_;
        for (const auto& [cookie, sink] : sinks) {
            if (appEvents_.count(cookie) != 0) sink->WorkspaceOpen();
        }
    }
    // The add-in is gone: its commands can no longer run.
    void ForgetDevCommands() {
        // Cleared first, so a click still on its way finds null and does nothing.
        commands_ = nullptr;
        commandsByName_.clear();
        // Later: a click on its buttons may be what took the add-in out.
        if (devToolBar_) {
            // deleteLater waits for the event loop, so the bar is hidden at once. Clearing the
            // pointer makes a reconnection build a new bar instead of adding buttons to the one
            // about to die.
            devToolBar_->hide();
            devToolBar_->deleteLater();
            devToolBar_.clear();
        }
    }

    // --- VB6
    int GetCommandBars(std::shared_ptr<IVBCommandBars>* bars) override {
        *bars = std::shared_ptr<IVBCommandBars>(self_.lock(), this);
        return kHostOk;
    }
    int Add(const std::string& name, int32_t position, bool, std::shared_ptr<ICommandBar>* bar) override {
        return MakeBar(name, position, bar);
    }
    int GetEvents(std::shared_ptr<IVBEvents>* events) override {
        *events = std::shared_ptr<IVBEvents>(self_.lock(), this);
        return kHostOk;
    }
    // Each call makes a new wrapper round the same window.
    int GetMainWindow(std::shared_ptr<IHostWindow>* window) override {
        *window = std::make_shared<QtHostWindow>(window_);
        return kHostOk;
    }
    int GetCommandBarEvents(const std::shared_ptr<ICommandBarControl>& control,
                            std::shared_ptr<ICommandBarEventsSource>* source) override {
        // The cast also turns away a null control and one that another implementation made; only
        // this host's controls have a click source to give.
        auto* ours = dynamic_cast<QtCommandBarControl*>(control.get());
        if (ours == nullptr) return kHostFailed;
        *source = ours->Clicks();
        return kHostOk;
    }

    // --- .NET
    int GetCommands(std::shared_ptr<IDotNetCommands>* commands) override {
        *commands = std::shared_ptr<IDotNetCommands>(self_.lock(), this);
        return kHostOk;
    }
    int GetEvents(std::shared_ptr<IDotNetEvents>* events) override {
        *events = std::shared_ptr<IDotNetEvents>(self_.lock(), this);
        return kHostOk;
    }
    int GetSolution(std::shared_ptr<IDotNetSolution>* solution) override {
        *solution = std::shared_ptr<IDotNetSolution>(self_.lock(), this);
        return kHostOk;
    }
    int AddCommandBar(const std::string& name, int32_t kind, ICommandBar*, int32_t position,
                      std::shared_ptr<ICommandBar>* bar) override {
        // Only plain tool bars can be made this way; the parent bar argument is ignored.
        if (kind != kCommandBarTypeToolbar) return kHostFailed;
        return MakeBar(name, position, bar);
    }
    int RemoveCommandBar(const std::shared_ptr<ICommandBar>& bar) override {
        for (auto it = bars_.begin(); it != bars_.end(); ++it) {
            // Compares object identity, not names, so two bars with the same name are told apart.
            if (it->get() != bar.get()) continue;
            (*it)->Delete();
            bars_.erase(it);
            // Returns at once because the erase has made the iterator invalid.
            return kHostOk;
        }
        return kHostFailed;
    }
    int GetSolutionEvents(std::shared_ptr<IDotNetSolutionEventsSource>* source) override {
        *source = solutionEvents_;
        return kHostOk;
    }
    int GetFullName(std::string* fullName) override {
        // Fails before a solution is opened and also when the opened folder held no "*.sln" file.
        if (solution_.empty()) return kHostFailed;
        *fullName = solution_;
        return kHostOk;
    }
    void OpenSolution(const std::string& solution) {
        // Stored before the event goes out, so a sink that calls GetFullName from Opened gets the
        // new name.
        solution_ = solution;
        solutionEvents_->FireOpened();
    }

    // The bars that are still there (deleted ones leave at the next look).
    std::vector<QToolBar*> ToolBars() {
        // A bar the add-in deleted itself stays in bars_ until this sweep, which runs first so
        // that no deleted bar is asked for its tool bar.
        bars_.erase(std::remove_if(bars_.begin(), bars_.end(), [](const auto& bar) { return bar->Deleted(); }),
                    bars_.end());
        std::vector<QToolBar*> out;
        for (const auto& bar : bars_) out.push_back(bar->ToolBar());
        if (devToolBar_) out.push_back(devToolBar_);
        return out;
    }

private:
    // What one AddCommand call registered. The method is kept by name and turned into an id when
    // the button is clicked; glyph is the zero-based place in the bitmap strip.
    struct DevCommand {
        std::string method;
        int32_t glyph = 0;
        QStringList texts;  // name, toolbar text, status text, tool tip
    };

    // The root keeps a share of the bar, so the bar lives on when the add-in drops its own.
    // QtCommandBar::GetControls depends on that.
    int MakeBar(const std::string& name, int32_t position, std::shared_ptr<ICommandBar>* bar) {
        if (name.empty() || bar == nullptr) return kHostFailed;
        auto made = std::make_shared<QtCommandBar>(window_, name, position);
        bars_.push_back(made);
        *bar = made;
        return kHostOk;
    }

    void AddDevButton(const std::string& name) {
        const DevCommand& command = commandsByName_[name];
        // Made with the first button, so a host whose add-in adds none shows no empty bar. After
        // ForgetDevCommands the next button makes a fresh one.
        if (!devToolBar_) {
            devToolBar_ = new QToolBar(QStringLiteral("Ambrix Pro"), window_);
            devToolBar_->setObjectName(QStringLiteral("Ambrix Pro"));
            devToolBar_->setIconSize(QSize(32, 32));
            devToolBar_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
            window_->addToolBar(Qt::TopToolBarArea, devToolBar_);
        }
        // Glyphs are squares side by side, so the strip's height is also the width of one. With a
        // height of 32, glyph 3 is the 32 by 32 square starting at x = 96. A height of 0 means no
        // strip was loaded.
        const int size = glyphs_.height();
        auto* action = devToolBar_->addAction(command.texts.value(1));
        if (size > 0) action->setIcon(QIcon(QPixmap::fromImage(glyphs_.copy(command.glyph * size, 0, size, size))));
        action->setStatusTip(command.texts.value(2));
        action->setToolTip(command.texts.value(3));
        // The action is already in the list, so the size is its position counted from 1: the first
        // button gets 1, the second 2.
        action->setData(devToolBar_->actions().size());
        // Copied into the handler because the command entry may be erased while the button still
        // exists.
        const std::string method = command.method;
        // With the tool bar as context, Qt drops the connection when the bar is deleted. The
        // pointer is tested on every click since the add-in may have gone by then.
        QObject::connect(action, &QAction::triggered, devToolBar_, [this, method] {
            int32_t id = 0;
            if (commands_ != nullptr && com::Succeeded(commands_->GetIDOfName(method, &id))) commands_->Invoke(id);
        });
    }

    IdeHostWindow* window_;
    std::weak_ptr<IdeHostRoot> self_;
    std::vector<std::shared_ptr<QtCommandBar>> bars_;
    // Developer Studio
    std::map<uint32_t, IApplicationEvents*> appEvents_;
    uint32_t nextCookie_ = 1;
    // Owned by the add-in; null while none is connected.
    IDevStudioAddIn* commands_ = nullptr;
    std::map<std::string, DevCommand> commandsByName_;
    QImage glyphs_;
    // A guarded pointer, because the window is the bar's Qt parent and may delete it first.
    QPointer<QToolBar> devToolBar_;
    // .NET
    std::shared_ptr<IdeHostSolutionEvents> solutionEvents_ = std::make_shared<IdeHostSolutionEvents>();
    std::string solution_;
};

// Builds the window but loads nothing; LoadAddIn is a separate call so that its failure can be
// reported with a reason.
IdeHostWindow::IdeHostWindow(HostKind kind, std::string libraryPath)
    : kind_(kind), libraryPath_(std::move(libraryPath)) {
    setObjectName(QStringLiteral("IdeHostWindow"));
    setWindowTitle(QStringLiteral("Ambrix IDE Host (%1)").arg(QLatin1String(HostTitle(kind))));
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    workspaceLabel_ = new QLabel(tr("No workspace is open."), central);
    workspaceLabel_->setObjectName(QStringLiteral("workspace"));
    files_ = new QListWidget(central);
    files_->setObjectName(QStringLiteral("workspaceFiles"));
    layout->addWidget(workspaceLabel_);
    layout->addWidget(files_);
    setCentralWidget(central);
    statusBar()->showMessage(tr("Ready"));
    BuildMenus();
    // The root is made last, with the widgets and menu bar it works on in place.
    root_ = std::make_shared<IdeHostRoot>(this);
    root_->SetSelf(root_);
}

// Runs while the root and the library member still exist. After a normal close the add-in is
// already out and this finds nothing to disconnect.
IdeHostWindow::~IdeHostWindow() { UnloadAddIn(); }

void IdeHostWindow::BuildMenus() {
    menuBar()->setObjectName(QStringLiteral("IdeMenuBar"));
    QMenu* file = menuBar()->addMenu(tr("&File"));
    const QString open = kind_ == HostKind::DotNet ? tr("&Open Solution...")
                         : kind_ == HostKind::VB6 ? tr("&Open Project...")
                                                  : tr("&Open Workspace...");
    QAction* openAction = file->addAction(open, this, &IdeHostWindow::ChooseWorkspace);
    openAction->setData(kCmdOpenWorkspace);
    openAction->setShortcut(QKeySequence::Open);
    file->addSeparator();
    QAction* exitAction = file->addAction(tr("E&xit"), this, &QWidget::close);
    exitAction->setData(kCmdExit);
    QMenu* addIns = menuBar()->addMenu(tr("&Add-Ins"));
    addInAction_ = addIns->addAction(tr("Ambrix Pro &Add-In"));
    addInAction_->setCheckable(true);
    addInAction_->setData(kCmdAddInConnected);
    // Connected to triggered, not toggled: setChecked from code does not emit triggered, so the
    // connect and disconnect steps can set the tick without starting ToggleAddIn again.
    connect(addInAction_, &QAction::triggered, this, &IdeHostWindow::ToggleAddIn);
}

bool IdeHostWindow::AddInConnected() const { return static_cast<bool>(addIn_); }

bool IdeHostWindow::LoadAddInLibrary(std::string* why) {
    // A library that is still loaded is used again, for instance after the add-in refused a
    // connection.
    if (library_.IsLoaded()) return true;
    const com::Guid classId = kind_ == HostKind::DevStudio ? CLSID_DevStudioAddIn
                              : kind_ == HostKind::VB6     ? CLSID_VBAddIn
                                                           : CLSID_DotNetAddIn;
    // A file given by the caller wins over the registered library.
    return libraryPath_.empty() ? library_.LoadForClass(classId, why) : library_.Load(libraryPath_, why);
}

bool IdeHostWindow::LoadAddIn(std::string* why) {
    return LoadAddInLibrary(why) && ConnectAddIn(kConnectStartup, why);
}

// False means only that the object could not be created. A refusal, or an object lacking the
// host's interface, answers true with addIn_ left empty; the status bar tells the user.
bool IdeHostWindow::ConnectAddIn(int32_t mode, std::string* why) {
    const com::Guid classId = kind_ == HostKind::DevStudio ? CLSID_DevStudioAddIn
                              : kind_ == HostKind::VB6     ? CLSID_VBAddIn
                                                           : CLSID_DotNetAddIn;
    com::AxPtr<com::IAxUnknown> made;
    const com::AxResult created = library_.CreateInstance(classId, nullptr, com::IID_IUnknown, made.Out());
    if (com::Failed(created)) {
        if (why != nullptr) *why = "The add-in could not be created (" + std::to_string(created) + ").";
        return false;
    }
    bool connected = false;
    if (kind_ == HostKind::DevStudio) {
        com::AxPtr<IDSAddIn> addIn;
        if (com::Succeeded(made->QueryInterface(IID_IDSAddIn, addIn.Out()))) {
            // Read before OnConnection: during that call the add-in may add buttons, which writes
            // the very registry value this looks at.
            const bool firstTime = !IdeHostRoot::HasDevButtons();
            addIn->OnConnection(root_, firstTime, 1, &connected);
            // On later runs the add-in is told it is not the first time, so the host puts the
            // remembered buttons back, now that the commands are registered.
            if (connected && !firstTime) root_->RestoreDevButtons();
            // A refusing add-in may already have registered commands, and the root must not keep a
            // pointer to an object that is about to be released.
            if (!connected) root_->ForgetDevCommands();
        }
    } else if (kind_ == HostKind::VB6) {
        com::AxPtr<IVBExtensibility> addIn;
        if (com::Succeeded(made->QueryInterface(IID_IVBExtensibility, addIn.Out()))) {
            addIn->OnConnection(root_, mode, std::make_shared<IHostObject>(), nullptr);
            // Start-up completes once. An add-in connected later from the menu learns from mode
            // that it is over and gets no such call.
            if (mode != kConnectAfterStartup) addIn->OnStartupComplete(nullptr);
            connected = true;
        }
    } else {
        com::AxPtr<IDotNetExtensibility> addIn;
        if (com::Succeeded(made->QueryInterface(IID_IDotNetExtensibility, addIn.Out()))) {
            addIn->OnConnection(root_, mode, std::make_shared<IDotNetAddInInstance>(), nullptr);
            if (mode != kConnectAfterStartup) addIn->OnStartupComplete(nullptr);
            connected = true;
        }
    }
    // Holding this reference is what counts as connected. Otherwise the local pointer releases the
    // object on return.
    if (connected) addIn_ = made;
    // Also takes back the tick that the user's click set when the connection is refused.
    addInAction_->setChecked(connected);
    statusBar()->showMessage(connected ? tr("The Ambrix Pro add-in is connected.")
                                       : tr("The Ambrix Pro add-in refused the connection."));
    return true;
}

void IdeHostWindow::DisconnectAddIn() {
    if (!addIn_) return;
    if (kind_ == HostKind::DevStudio) {
        com::AxPtr<IDSAddIn> addIn;
        // The interface pointer lives in this branch only, so it is released before addIn_ is.
        if (com::Succeeded(addIn_->QueryInterface(IID_IDSAddIn, addIn.Out()))) addIn->OnDisconnection(true);
        // After OnDisconnection, so the add-in still has its commands while it shuts down, and
        // before the release below, which may destroy the commands object.
        root_->ForgetDevCommands();
    } else if (kind_ == HostKind::VB6) {
        com::AxPtr<IVBExtensibility> addIn;
        if (com::Succeeded(addIn_->QueryInterface(IID_IVBExtensibility, addIn.Out()))) {
            addIn->OnDisconnection(0, nullptr);
        }
    } else {
        com::AxPtr<IDotNetExtensibility> addIn;
        if (com::Succeeded(addIn_->QueryInterface(IID_IDotNetExtensibility, addIn.Out()))) {
            // .NET add-ins hear that shutdown begins before they are disconnected.
            addIn->OnBeginShutdown(nullptr);
            addIn->OnDisconnection(0, nullptr);
        }
    }
    // Gives up the host's own reference. This must precede the unload, because releasing runs code
    // inside the library.
    addIn_.Reset();
    addInAction_->setChecked(false);
    statusBar()->showMessage(tr("The Ambrix Pro add-in is disconnected."));
}

void IdeHostWindow::UnloadAddIn() {
    DisconnectAddIn();
    if (library_.IsLoaded()) library_.Unload();
}

// connect is the state the click has just given the menu item, not the state before it.
void IdeHostWindow::ToggleAddIn(bool connect) {
    if (!connect) {
        // As an IDE's add-in manager does: the add-in is disconnected (it
        // logs off an open database) and, once nothing holds it, its library
        // goes with it.
        UnloadAddIn();
        return;
    }
    std::string why;
    if (!LoadAddInLibrary(&why) || !ConnectAddIn(kConnectAfterStartup, &why)) {
        // When the library fails to load, ConnectAddIn never runs to correct the tick, so it is
        // removed here.
        addInAction_->setChecked(false);
        client::ShowMessage(why.empty() ? "The add-in library could not be loaded." : why, client::kMbIconWarning);
    }
}

bool IdeHostWindow::OpenWorkspace(const std::string& path, std::string* why) {
    struct stat info {};
    // Catches an empty path before stat and leaves the workspace that is open untouched.
    if (path.empty() || stat(path.c_str(), &info) != 0) {
        if (why != nullptr) *why = "There is no workspace at " + path + ".";
        return false;
    }
    std::string folder = path, file;
    if (!S_ISDIR(info.st_mode)) {
        const size_t slash = path.rfind('/');
        // "/work/app/app.dsw" gives folder "/work/app" and file "app.dsw". A bare "app.dsw" gives
        // folder ".", and "/app.dsw" keeps the slash, giving "/" instead of an empty folder.
        folder = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
        file = path.substr(slash == std::string::npos ? 0 : slash + 1);
    }
    char resolved[PATH_MAX];
    // The folder is made absolute before chdir, because a relative path counts from the old
    // current directory. The change holds for the whole process, add-in included. If either step
    // fails, the members still describe the previous workspace.
    if (realpath(folder.c_str(), resolved) == nullptr || chdir(resolved) != 0) {
        if (why != nullptr) *why = "The folder " + folder + " cannot be opened.";
        return false;
    }
    workspaceFolder_ = resolved;
    if (kind_ == HostKind::DotNet) {
        // Given only a folder, the .NET host takes the first "*.sln" in sorted order. With none
        // there, the solution stays empty and the opened event still goes out.
        if (file.empty()) {
            const auto solutions = IdeHostFolderFiles(workspaceFolder_, "*.sln");
            if (!solutions.empty()) file = solutions.front();
        }
        solution_ = file.empty() ? std::string() : workspaceFolder_ + "/" + file;
    } else {
        solution_ = file.empty() ? std::string() : workspaceFolder_ + "/" + file;
    }
    // The window is updated before the sinks are called, so an add-in reacting to the event finds
    // the new workspace showing. VB6 gets no event.
    ShowWorkspace();
    if (kind_ == HostKind::DevStudio) root_->FireWorkspaceOpen();
    if (kind_ == HostKind::DotNet) root_->OpenSolution(solution_);
    return true;
}

void IdeHostWindow::ShowWorkspace() {
    workspaceLabel_->setText(QString::fromStdString(solution_.empty() ? workspaceFolder_ : solution_));
    files_->clear();
    for (const std::string& name : IdeHostFolderFiles(workspaceFolder_)) files_->addItem(QString::fromStdString(name));
    const std::string shown = solution_.empty() ? workspaceFolder_ : solution_;
    // The title takes the part after the last slash: "/work/app/app.dsw" shows as "app.dsw". Both
    // values go in with one arg call, so a "%2" in a file name is not taken for a placeholder.
    setWindowTitle(QStringLiteral("%1 - Ambrix IDE Host (%2)")
                       .arg(QString::fromStdString(shown.substr(shown.rfind('/') + 1)), QLatin1String(HostTitle(kind_))));
}

void IdeHostWindow::ChooseWorkspace() {
    client::FileChoice choice;
    choice.title = "Open";
    // VB6 has no filter of its own and offers all files.
    if (kind_ == HostKind::DotNet) choice.filters.emplace_back("Solutions (*.sln)", "*.sln");
    if (kind_ == HostKind::DevStudio) choice.filters.emplace_back("Workspaces (*.dsw)", "*.dsw");
    choice.filters.emplace_back("All Files (*)", "*");
    std::vector<std::string> paths;
    // A cancelled dialog is not an error, so nothing is shown and the open workspace stays.
    if (!client::ClientServices().files->ChooseToOpen(choice, &paths) || paths.empty()) return;
    std::string why;
    if (!OpenWorkspace(paths.front(), &why)) client::ShowMessage(why, client::kMbIconWarning);
}

void IdeHostWindow::closeEvent(QCloseEvent* event) {
    // The add-in goes while the IDE's windows are still there.
    UnloadAddIn();
    QMainWindow::closeEvent(event);
}

}  // namespace ax::addins::idehost
