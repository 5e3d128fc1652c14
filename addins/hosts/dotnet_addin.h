// The add-in object of the .NET IDE: like the VB6 add-in, with the bar made
// through the IDE's command service, eight buttons (Options before About),
// its state in the profile section "DotNetAddIn", and the IDE's
// solution-opened event applying the open-workspace policy with the
// solution's full name. The IDE's user-interface thread only.
#pragma once

#include <memory>
#include <string>

#include "addins/hosts/command_bar_addin.h"

namespace ax::addins {

// Made as com::CAxObject<CDotNetAddIn>; it cannot be aggregated. Its interfaces: IDotNetAddIn (also as
// IAxDispatch and its identity; no methods of its own) and IDotNetExtensibility.
class CDotNetAddIn : public CCommandBarAddIn, public IDotNetAddIn, public IDotNetExtensibility {
public:
    static constexpr bool kAggregatable = false;
    using CConnectSink = CBarClickSink<0>;
    using CDisconnectSink = CBarClickSink<1>;
    using CDefectListSink = CBarClickSink<2>;
    using CAddDefectSink = CBarClickSink<3>;
    using CTaskListSink = CBarClickSink<4>;
    using CAddTaskSink = CBarClickSink<5>;
    using COptionsSink = CBarClickSink<6>;
    using CAboutSink = CBarClickSink<7>;

    // The solution's opened event.
    class CSolutionEventsSink : public IDotNetSolutionEventsSink {
    public:
        explicit CSolutionEventsSink(CDotNetAddIn* addIn) : addIn_(addIn) {}
        void Opened() override { addIn_->OnSolutionOpened(); }

    private:
        CDotNetAddIn* addIn_;
    };

    // Runs the commands of AddInApplication() as it is now.
    CDotNetAddIn();
    ~CDotNetAddIn() override;
    void* FindInterface(const com::Guid& iid);
    // No methods: every name and id is unknown (E_INVALIDARG).
    com::AxResult GetIDOfName(const std::string& name, int32_t* dispatchId) override;
    com::AxResult Invoke(int32_t dispatchId) override;


    // Holds the IDE's root and the add-in instance, builds the bar through
    // the command service with its restored state, the buttons and their
    // sinks, and joins the solution events; shows the bar at once when
    // connected after start-up. Anything missing leaves nothing behind.
    int OnConnection(std::shared_ptr<IHostObject> application, int32_t connectMode,
                     std::shared_ptr<IHostObject> addInInstance, HostCustomData* custom) override;
    // Takes the bar down as the VB6 add-in does; the application logs off
    // when this was the last add-in connected.
    int OnDisconnection(int32_t removeMode, HostCustomData* custom) override;
    int OnAddInsUpdate(HostCustomData*) override { return kHostOk; }
    int OnStartupComplete(HostCustomData* custom) override;
    int OnBeginShutdown(HostCustomData*) override { return kHostOk; }

    // A solution was opened: with its full name, the application's
    // workspace-opened command runs with the buttons disabled; the captions
    // are refreshed in every case.
    void OnSolutionOpened();

private:
    void RunOptions(CAddInCommandTarget& application) override;
    void LeaveOtherEvents() override;
    void RemoveBar() override;
    void ReleaseHost() override;
    void HoldSelf(bool hold) override;
    bool BuildBar(int32_t connectMode);
    // The open solution's full name; false (and empty) when the IDE gives none.
    bool SolutionPath(std::string* path);

    std::shared_ptr<IDotNetIDE> ide_;
    std::shared_ptr<IDotNetAddInInstance> addInInstance_;
    std::shared_ptr<IDotNetCommands> commandService_;
    CSolutionEventsSink solutionSink_;
    std::shared_ptr<IDotNetSolutionEventsSource> solutionEvents_;
    uint32_t solutionCookie_ = 0;
};

}  // namespace ax::addins
