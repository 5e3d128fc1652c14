// The test library's add-in classes: each hands the hosts' calls to the
// application object as the add-in classes do, and answers the test's probe.
#include "addins/app/axpro_addins_app.h"
#include "addins/app/type_library.h"
#include "addins/library/addin_library_test_probe.h"
#include "foundation/protocol/ax_backend_server.h"

namespace ax::addins {

using com::AxResult;
using com::Guid;


namespace {

// Holds no state: each call asks for the current application object again, so any add-in object
// reports on the one application of the loaded library.
class TestLibraryProbe : public IAddInLibraryProbe {
public:
    // Returns 0 when not connected, 1 when connected without a document and 2 with one.
    int32_t State() override {
        CAXProAddInsApp* app = CAXProAddInsApp::Current();
        if (app == nullptr || !app->IsConnected()) return 0;
        return app->GetDocument() != nullptr ? 2 : 1;
    }
    // Current() is used unchecked here and in the calls below: AddInLibraryLife makes the
    // application object at load and drops it at unload, so it exists as long as an object can be
    // called.
    void WorkspaceOpened(const char* path, int32_t hostKind) override {
        CAXProAddInsApp::Current()->OnWorkspaceOpened(path, hostKind);
    }
    void Disconnect() override { CAXProAddInsApp::Current()->OnDisconnect(); }
    uint32_t IdleInterval() override { return CAXProAddInsApp::Current()->IdleTimerInterval(); }
    void Help(uint32_t context, uint32_t command) override { CAXProAddInsApp::Current()->WinHelp(context, command); }
    int32_t ConnectedPort() override {
        CAXProAddInsApp* app = CAXProAddInsApp::Current();
        return app != nullptr && app->IsConnected() ? app->GetConnection()->GetPort() : 0;
    }
};

// IID_IUnknown is answered from the add-in interface and never from the probe, so an object has
// one identity whichever interface is asked.
template <class Interface>
void* ProbeOrInterface(Interface* self, TestLibraryProbe* probe, const Guid& iid, const Guid& own) {
    if (iid == com::IID_IUnknown || iid == IID_IAxDispatch || iid == own) return self;
    // The result travels as void*, so the cast must come first: the probe is a second base class
    // and its address differs from the object's start.
    if (iid == IID_IAddInLibraryProbe) return static_cast<IAddInLibraryProbe*>(probe);
    return nullptr;
}

class TestDevStudioAddIn : public IDevStudioAddIn, public TestLibraryProbe {
public:
    static constexpr bool kAggregatable = true;
    // The same object is passed twice, converted once to each base class.
    void* FindInterface(const Guid& iid) {
        return ProbeOrInterface<IDevStudioAddIn>(this, this, iid, IID_IDevStudioAddIn);
    }
    AxResult GetIDOfName(const std::string& name, int32_t* dispatchId) override {
        return DevStudioGetIDOfName(name, dispatchId);
    }
    AxResult Invoke(int32_t dispatchId) override { return DevStudioInvoke(*this, dispatchId); }
    AxResult AXProConnectMethod() override { return Run(&CAXProAddInsApp::OnConnect); }
    AxResult AXProDisconnectMethod() override { return Run(&CAXProAddInsApp::OnDisconnect); }
    AxResult AXProDefectList() override { return Run(&CAXProAddInsApp::OnDefectList); }
    AxResult AXProCreateDefect() override { return Run(&CAXProAddInsApp::OnAddDefect); }
    AxResult AXProTaskList() override { return Run(&CAXProAddInsApp::OnTaskList); }
    // Does not go through Run, because OnOptions takes arguments.
    AxResult AXProAddInOptions() override {
        CAXProAddInsApp::Current()->OnOptions({}, kWorkspaceOfDevStudio);
        return com::S_OK;
    }
    AxResult AXProAbout() override { return Run(&CAXProAddInsApp::OnAbout); }
    AxResult AXProCreateTask() override { return Run(&CAXProAddInsApp::OnAddTask); }

private:
    // The commands return nothing, so the host gets S_OK whatever their outcome.
    static AxResult Run(void (CAXProAddInsApp::*command)()) {
        (CAXProAddInsApp::Current()->*command)();
        return com::S_OK;
    }
};

// For the two classes without commands by name: GetIDOfName sets the id to -1 and refuses every
// name, and Invoke refuses every id.
template <class Interface, bool Aggregatable>
class TestPlainAddIn : public Interface, public TestLibraryProbe {
public:
    static constexpr bool kAggregatable = Aggregatable;
    static const Guid& OwnId();
    void* FindInterface(const Guid& iid) { return ProbeOrInterface<Interface>(this, this, iid, OwnId()); }
    AxResult GetIDOfName(const std::string&, int32_t* dispatchId) override {
        if (dispatchId != nullptr) *dispatchId = -1;
        return com::E_INVALIDARG;
    }
    AxResult Invoke(int32_t) override { return com::E_INVALIDARG; }
};

using TestVBAddIn = TestPlainAddIn<IVBAddIn, true>;
using TestDotNetAddIn = TestPlainAddIn<IDotNetAddIn, false>;
// OwnId has no general definition, so each interface used with the template needs a
// specialization, declared before the first use that would instantiate it.
template <>
const Guid& TestVBAddIn::OwnId() {
    return IID_IVBAddIn;
}
template <>
const Guid& TestDotNetAddIn::OwnId() {
    return IID_IDotNetAddIn;
}

}  // namespace

// The test's recording services are the host's: the test library has none of its own.
bool AddInLibraryInstallsWidgetServices() {
    return false;
}

// AddInObjectMap calls this for each class while the library is being loaded. A null creator would
// leave a class registered but impossible to make.
com::ObjectCreator AddInClassCreator(AddInClass which) {
    switch (which) {
        case AddInClass::DevStudio: return &com::CAxObject<TestDevStudioAddIn>::Create;
        case AddInClass::VB: return &com::CAxObject<TestVBAddIn>::Create;
        case AddInClass::DotNet: return &com::CAxObject<TestDotNetAddIn>::Create;
    }
    return nullptr;
}

}  // namespace ax::addins
