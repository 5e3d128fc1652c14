/*
 * Builds the add-in's command bar out of the objects the .NET IDE hands over and takes it down
 * again. OnConnection stores the IDE's root, then BuildBar collects command service, bar, buttons,
 * click events and solution events in that order; a step that fails ends in Dismantle. The steps
 * leave their results in members, so teardown can undo a bar that is only half built.
 * LeaveOtherEvents, RemoveBar, ReleaseHost and HoldSelf supply the parts of the base class's work
 * that differ for this IDE.
 */
#include "addins/hosts/dotnet_addin.h"

#include "addins/options/login_info.h"

namespace ax::addins {

namespace {

// Row order matters: Options is row 6 and COptionsSink is CBarClickSink<6>, so moving a row means
// moving its sink too.
std::vector<CBarButton> DotNetButtons() {
    return {
        {"Connect", 229, BarCommand::Connect, true},
        {"Disconnect", 230, BarCommand::Disconnect, true},
        {"%DFUS_L% List", 231, BarCommand::DefectList, false},
        {"Add %DFUS_L%", 232, BarCommand::AddDefect, false},
        {"Task List", 233, BarCommand::TaskList, false},
        {"Add Task", 234, BarCommand::AddTask, false},
        {"Options", 235, BarCommand::Options, false},
        {"About", 236, BarCommand::About, false},
    };
}

}  // namespace

CDotNetAddIn::CDotNetAddIn()
    : CCommandBarAddIn("DotNetAddIn", DotNetButtons(), AddInApplication()), solutionSink_(this) {
    AddSink(std::make_unique<CConnectSink>(this));
    AddSink(std::make_unique<CDisconnectSink>(this));
    AddSink(std::make_unique<CDefectListSink>(this));
    AddSink(std::make_unique<CAddDefectSink>(this));
    AddSink(std::make_unique<CTaskListSink>(this));
    AddSink(std::make_unique<CAddTaskSink>(this));
    AddSink(std::make_unique<COptionsSink>(this));
    AddSink(std::make_unique<CAboutSink>(this));
}

CDotNetAddIn::~CDotNetAddIn() = default;

// The pointer leaves as void*, so it must already be adjusted to the requested interface.
// IAxUnknown is a base of both interfaces; going through own settles which one serves as the
// identity.
void* CDotNetAddIn::FindInterface(const com::Guid& iid) {
    IDotNetAddIn* own = this;
    if (iid == com::IID_IUnknown) return static_cast<com::IAxUnknown*>(own);
    if (iid == IID_IAxDispatch) return static_cast<IAxDispatch*>(own);
    if (iid == IID_IDotNetAddIn) return own;
    if (iid == IID_IDotNetExtensibility) return static_cast<IDotNetExtensibility*>(this);
    return nullptr;
}

com::AxResult CDotNetAddIn::GetIDOfName(const std::string&, int32_t* dispatchId) {
    if (dispatchId == nullptr) return com::E_POINTER;
    *dispatchId = -1;
    return com::E_INVALIDARG;
}

com::AxResult CDotNetAddIn::Invoke(int32_t) { return com::E_INVALIDARG; }

// Answers kHostOk even when no bar could be built. A root of the wrong type casts to null, which
// BuildBar turns into false at its first check.
int CDotNetAddIn::OnConnection(std::shared_ptr<IHostObject> application, int32_t connectMode,
                               std::shared_ptr<IHostObject> addInInstance, HostCustomData*) {
    ide_ = std::dynamic_pointer_cast<IDotNetIDE>(application);
    addInInstance_ = std::dynamic_pointer_cast<IDotNetAddInInstance>(addInInstance);
    if (BuildBar(connectMode))
        TellConnected();
    else
        Dismantle(false);
    return kHostOk;
}

bool CDotNetAddIn::BuildBar(int32_t connectMode) {
    if (!ide_ || ide_->GetCommands(&commandService_) != kHostOk || !commandService_) return false;
    if (commandService_->AddCommandBar(kAddInBarName, kCommandBarTypeToolbar, nullptr, kBarFloating, &bar_) !=
            kHostOk ||
        !bar_) {
        // bar_ stays set only after a reported success, because RemoveBar dereferences it without
        // a check.
        bar_.reset();
        return false;
    }
    std::shared_ptr<IHostWindow> mainWindow;
    ide_->GetMainWindow(&mainWindow);
    RestoreBarState(mainWindow.get());
    if (!AddButtons([](int32_t) { return 1; })) return false;
    std::shared_ptr<IDotNetEvents> events;
    if (ide_->GetEvents(&events) != kHostOk || !events) return false;
    if (!ConnectClickSinks([&events](const std::shared_ptr<ICommandBarControl>& control,
                                     std::shared_ptr<ICommandBarEventsSource>* source) {
            return events->GetCommandBarEvents(control, source);
        })) {
        return false;
    }
    if (events->GetSolutionEvents(&solutionEvents_) != kHostOk || !solutionEvents_ ||
        solutionEvents_->Advise(&solutionSink_, &solutionCookie_) != kHostOk) {
        // 0 marks the events as not joined, so LeaveOtherEvents skips Unadvise.
        solutionCookie_ = 0;
        return false;
    }
    // With kConnectStartup the visibility waits for OnStartupComplete; only a connection after
    // start-up shows the bar here.
    if (connectMode == kConnectAfterStartup) ShowBar();
    return true;
}

int CDotNetAddIn::OnDisconnection(int32_t, HostCustomData*) {
    Dismantle(true);
    TellDisconnected();
    return kHostOk;
}

int CDotNetAddIn::OnStartupComplete(HostCustomData*) {
    RestoreVisibility();
    return kHostOk;
}

bool CDotNetAddIn::SolutionPath(std::string* path) {
    path->clear();
    std::shared_ptr<IDotNetSolution> solution;
    if (!ide_ || ide_->GetSolution(&solution) != kHostOk || !solution) return false;
    if (solution->GetFullName(path) != kHostOk) {
        // Keeps the path empty on failure even if the call wrote something first.
        path->clear();
        return false;
    }
    return true;
}

void CDotNetAddIn::RunOptions(CAddInCommandTarget& application) {
    std::string path;
    // Without a solution the path stays empty and the options command still runs.
    SolutionPath(&path);
    application.OnOptions(path, kSolutionOfDotNet);
}

void CDotNetAddIn::OnSolutionOpened() {
    std::string path;
    if (SolutionPath(&path) && commands_ != nullptr) {
        EnableButtons(false);
        commands_->OnWorkspaceOpened(path, kSolutionOfDotNet);
        EnableButtons(true);
    }
    // Runs after the command, so the captions pick up a label the command changed.
    SetCaptions();
}

void CDotNetAddIn::LeaveOtherEvents() {
    if (solutionEvents_ && solutionCookie_ != 0) solutionEvents_->Unadvise(solutionCookie_);
    solutionCookie_ = 0;
    solutionEvents_.reset();
}

void CDotNetAddIn::RemoveBar() {
    if (commandService_) commandService_->RemoveCommandBar(bar_);
    bar_->Delete();
}

void CDotNetAddIn::HoldSelf(bool hold) {
    // AddRef is inherited through both interfaces, so the cast is needed to name one.
    if (hold)
        static_cast<IDotNetAddIn*>(this)->AddRef();
    else
        static_cast<IDotNetAddIn*>(this)->Release();
}

void CDotNetAddIn::ReleaseHost() {
    commandService_.reset();
    addInInstance_.reset();
    ide_.reset();
}

}  // namespace ax::addins
