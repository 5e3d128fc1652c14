/*
 * Puts a command bar into the VB6 IDE for as long as the add-in is connected. OnConnection keeps
 * the IDE and the add-in instance, then BuildBar makes the bar, its buttons and their click sinks
 * in that order; when it returns false, Dismantle runs without saving. OnDisconnection dismantles
 * with saving and only then tells the application. RemoveBar, HoldSelf and ReleaseHost give the
 * base class its host-specific steps.
 */
#include "addins/hosts/vb_addin.h"

namespace ax::addins {

namespace {

// Row order is tied to the sink aliases in the header: CBarClickSink<0> goes with Connect,
// CBarClickSink<6> with About, so a moved row needs its alias moved too. %DFUS_L% is replaced when
// captions are set, giving "Defect List" or "Bug List".
std::vector<CBarButton> VBButtons() {
    return {
        {"Connect", 229, BarCommand::Connect, true},
        {"Disconnect", 230, BarCommand::Disconnect, true},
        {"%DFUS_L% List", 231, BarCommand::DefectList, false},
        {"Add %DFUS_L%", 232, BarCommand::AddDefect, false},
        {"Task List", 233, BarCommand::TaskList, false},
        {"Add Task", 234, BarCommand::AddTask, false},
        {"About", 236, BarCommand::About, false},
    };
}

}  // namespace

CVBAddIn::CVBAddIn() : CCommandBarAddIn("VBAddIn", VBButtons(), AddInApplication()) {
    AddSink(std::make_unique<CConnectSink>(this));
    AddSink(std::make_unique<CDisconnectSink>(this));
    AddSink(std::make_unique<CDefectListSink>(this));
    AddSink(std::make_unique<CAddDefectSink>(this));
    AddSink(std::make_unique<CTaskListSink>(this));
    AddSink(std::make_unique<CAddTaskSink>(this));
    AddSink(std::make_unique<CAboutSink>(this));
}

CVBAddIn::~CVBAddIn() = default;

void* CVBAddIn::FindInterface(const com::Guid& iid) {
    // Identity is answered through IVBAddIn each time, because COM clients compare IUnknown
    // pointers to tell whether two interfaces belong to one object.
    IVBAddIn* own = this;
    if (iid == com::IID_IUnknown) return static_cast<com::IAxUnknown*>(own);
    if (iid == IID_IAxDispatch) return static_cast<IAxDispatch*>(own);
    if (iid == IID_IVBAddIn) return own;
    if (iid == IID_IVBExtensibility) return static_cast<IVBExtensibility*>(this);
    return nullptr;
}

com::AxResult CVBAddIn::GetIDOfName(const std::string&, int32_t* dispatchId) {
    if (dispatchId == nullptr) return com::E_POINTER;
    *dispatchId = -1;
    return com::E_INVALIDARG;
}

com::AxResult CVBAddIn::Invoke(int32_t) { return com::E_INVALIDARG; }

int CVBAddIn::OnConnection(std::shared_ptr<IHostObject> application, int32_t connectMode,
                           std::shared_ptr<IHostObject> addInInstance, HostCustomData*) {
    // Null when the host object is not an IVBE; BuildBar then returns false at its first test.
    vbe_ = std::dynamic_pointer_cast<IVBE>(application);
    addInInstance_ = std::move(addInInstance);
    if (BuildBar(connectMode))
        TellConnected();
    else
        Dismantle(false);
    return kHostOk;
}

bool CVBAddIn::BuildBar(int32_t connectMode) {
    std::shared_ptr<IVBCommandBars> bars;
    if (!vbe_ || vbe_->GetCommandBars(&bars) != kHostOk || !bars) return false;
    if (bars->Add(kAddInBarName, kBarFloating, false, &bar_) != kHostOk || !bar_) {
        bar_.reset();
        return false;
    }
    bar_->SetProtection(kBarNoCustomize);
    std::shared_ptr<IHostWindow> mainWindow;
    // The result is not checked, so RestoreBarState may receive a null window.
    vbe_->GetMainWindow(&mainWindow);
    RestoreBarState(mainWindow.get());
    if (!AddButtons([](int32_t position) { return position; })) return false;
    std::shared_ptr<IVBEvents> events;
    if (vbe_->GetEvents(&events) != kHostOk || !events) return false;
    if (!ConnectClickSinks([&events](const std::shared_ptr<ICommandBarControl>& control,
                                     std::shared_ptr<ICommandBarEventsSource>* source) {
            return events->GetCommandBarEvents(control, source);
        })) {
        return false;
    }
    // In other modes the visibility waits for OnStartupComplete.
    if (connectMode == kConnectAfterStartup) ShowBar();
    return true;
}

int CVBAddIn::OnDisconnection(int32_t, HostCustomData*) {
    Dismantle(true);
    TellDisconnected();
    return kHostOk;
}

int CVBAddIn::OnStartupComplete(HostCustomData*) {
    RestoreVisibility();
    return kHostOk;
}

// Needs bar_ to be set; BuildBar leaves it null when Add fails.
void CVBAddIn::RemoveBar() { bar_->Delete(); }

void CVBAddIn::HoldSelf(bool hold) {
    if (hold)
        static_cast<IVBAddIn*>(this)->AddRef();
    else
        static_cast<IVBAddIn*>(this)->Release();
}

void CVBAddIn::ReleaseHost() {
    addInInstance_.reset();
    vbe_.reset();
}

}  // namespace ax::addins
