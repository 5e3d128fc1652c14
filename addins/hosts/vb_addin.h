// The add-in object of the VB6 IDE: at connection a floating command bar
// "Ambrix Pro" with seven buttons (Connect, Disconnect, the defect list, add
// defect, the task list, add task, About) whose clicks run the application's
// commands; the bar's state kept in the profile section "VBAddIn". A
// connection that cannot build the bar leaves nothing behind and still
// answers kHostOk. The IDE's user-interface thread only.
#pragma once

#include <memory>

#include "addins/hosts/command_bar_addin.h"

namespace ax::addins {

// Made as com::CAxObject<CVBAddIn>; it may be aggregated. Its interfaces: IVBAddIn (also as
// IAxDispatch and its identity; no methods of its own) and IVBExtensibility.
class CVBAddIn : public CCommandBarAddIn, public IVBAddIn, public IVBExtensibility {
public:
    static constexpr bool kAggregatable = true;
    using CConnectSink = CBarClickSink<0>;
    using CDisconnectSink = CBarClickSink<1>;
    using CDefectListSink = CBarClickSink<2>;
    using CAddDefectSink = CBarClickSink<3>;
    using CTaskListSink = CBarClickSink<4>;
    using CAddTaskSink = CBarClickSink<5>;
    using CAboutSink = CBarClickSink<6>;

    // Runs the commands of AddInApplication() as it is now.
    CVBAddIn();
    ~CVBAddIn() override;
    void* FindInterface(const com::Guid& iid);
    // No methods: every name and id is unknown (E_INVALIDARG).
    com::AxResult GetIDOfName(const std::string& name, int32_t* dispatchId) override;
    com::AxResult Invoke(int32_t dispatchId) override;


    // Holds the IDE (its own interface) and the add-in instance, builds the
    // bar with protection against customising and its restored state, the
    // buttons and their sinks; shows the bar at once when connected after
    // start-up.
    int OnConnection(std::shared_ptr<IHostObject> application, int32_t connectMode,
                     std::shared_ptr<IHostObject> addInInstance, HostCustomData* custom) override;
    // Saves the bar's state and takes the bar, buttons and sinks down;
    // releases the IDE and the add-in instance; the application logs off
    // when this was the last add-in connected.
    int OnDisconnection(int32_t removeMode, HostCustomData* custom) override;
    int OnAddInsUpdate(HostCustomData*) override { return kHostOk; }
    // The bar's visibility from the profile.
    int OnStartupComplete(HostCustomData* custom) override;

private:
    void RemoveBar() override;
    void ReleaseHost() override;
    void HoldSelf(bool hold) override;
    bool BuildBar(int32_t connectMode);

    std::shared_ptr<IVBE> vbe_;
    std::shared_ptr<IHostObject> addInInstance_;
};

}  // namespace ax::addins
