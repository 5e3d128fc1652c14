// The add-in object of the Developer Studio IDE. At connection it joins the
// IDE's application events, tells the IDE its library, command object and
// toolbar bitmaps, adds its eight commands (and, the first time only, a
// toolbar button for each); the IDE then calls the commands by name. Every
// command and the workspace-opened event run the application's command with
// the IDE's modeless windows disabled, except while it waits for the server,
// when the IDE takes its input. The IDE's user-interface thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "addins/hosts/addin_commands.h"
#include "addins/hosts/ide_object_model.h"

namespace ax::addins {

// One command of the add-in as the IDE knows it.
struct CDevStudioCommand {
    const char* name;    // "AXConnect" ...
    const char* method;  // the IDevStudioAddIn method
    int32_t glyph;       // index in the toolbar strips
    const char* text;    // appended to the name: toolbar text, status text, tool tip
};
// The eight commands in the order the IDE is told of them.
extern const CDevStudioCommand kDevStudioCommands[8];

// Made as com::CAxObject<CDevStudioAddIn>; it may be aggregated. Its
// interfaces: IDevStudioAddIn (also as IAxDispatch and its identity),
// IDSAddIn and IApplicationEvents.
class CDevStudioAddIn : public IDevStudioAddIn, public IDSAddIn, public IApplicationEvents {
public:
    static constexpr bool kAggregatable = true;
    // Runs the commands of AddInApplication() as it is now.
    CDevStudioAddIn();
    ~CDevStudioAddIn() override;
    CDevStudioAddIn(const CDevStudioAddIn&) = delete;
    CDevStudioAddIn& operator=(const CDevStudioAddIn&) = delete;
    void* FindInterface(const com::Guid& iid);

    com::AxResult GetIDOfName(const std::string& name, int32_t* dispatchId) override;
    com::AxResult Invoke(int32_t dispatchId) override;

    // Keeps the IDE's application object (until the add-in is destroyed) and
    // the cookie, joins its events, gives the IDE the add-in's information
    // and adds the commands; with firstTime, a toolbar button per command.
    // A command the IDE refuses ends the connection with *accepted false
    // (the commands before it stay); so does an application object without
    // the IDE's interface. Answers kHostOk.
    int OnConnection(std::shared_ptr<IHostObject> application, bool firstTime, int32_t cookie,
                     bool* accepted) override;
    // Leaves the IDE's events; the commands and buttons stay the IDE's. The
    // application logs off when this was the last add-in connected.
    int OnDisconnection(bool lastTime) override;

    // Each runs its command (OnConnect ...; AXProAddInOptions with the
    // current workspace path and kWorkspaceOfDevStudio) with the IDE's
    // modeless windows disabled; kHostOk.
    com::AxResult AXProConnectMethod() override;
    com::AxResult AXProDisconnectMethod() override;
    com::AxResult AXProDefectList() override;
    com::AxResult AXProCreateDefect() override;
    com::AxResult AXProTaskList() override;
    com::AxResult AXProAddInOptions() override;
    com::AxResult AXProAbout() override;
    com::AxResult AXProCreateTask() override;

    int BeforeBuildStart() override { return kHostOk; }
    int BuildFinish(int32_t, int32_t) override { return kHostOk; }
    int BeforeApplicationShutDown() override { return kHostOk; }
    int DocumentOpen() override { return kHostOk; }
    int BeforeDocumentClose() override { return kHostOk; }
    int DocumentSave() override { return kHostOk; }
    int NewDocument() override { return kHostOk; }
    int WindowActivate() override { return kHostOk; }
    int WindowDeactivate() override { return kHostOk; }
    // Runs the application's workspace-opened command for the current
    // workspace path.
    int WorkspaceOpen() override;
    int WorkspaceClose() override { return kHostOk; }
    int NewWorkspace() override { return kHostOk; }

    // The IDE passes no workspace: the process's current directory followed
    // by the first "*.dsw" file its search returns (any case), or the empty
    // text when it has none.
    static std::string CurrentWorkspacePath();

private:
    // Runs the command with the IDE's modeless windows disabled.
    com::AxResult RunCommand(const std::function<void(CAddInCommandTarget&)>& command);

    CAddInCommandTarget* commands_;
    std::shared_ptr<IDSApplication> application_;
    int32_t cookie_ = 0;
    bool joinedEvents_ = false;
    uint32_t eventsCookie_ = 0;
    // The application was told of the accepted connection.
    bool toldConnected_ = false;
};

}  // namespace ax::addins
