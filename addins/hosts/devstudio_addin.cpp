/*
 * Connects the add-in to Developer Studio and carries the IDE's calls to the application's
 * commands. OnConnection joins the IDE's events and registers the command table; from then on the
 * command methods and WorkspaceOpen all pass through RunCommand, which keeps the object alive and
 * switches the IDE's modeless windows around the call. OnDisconnection leaves the events and tells
 * the application, but only for what the connection really achieved, as recorded in joinedEvents_
 * and toldConnected_.
 */
#include "addins/hosts/devstudio_addin.h"

#include <dirent.h>
#include <fnmatch.h>
#include <unistd.h>

#include <climits>

#include "addins/options/login_info.h"
#include "client/shell/framework/server_wait.h"

namespace ax::addins {

// Each text starts with a line break because OnConnection appends it to the name: the first entry
// is registered as "AXConnect\nConnect\nConnect to Ambrix Pro Database\nConnect". The glyph
// numbers 0 to 7 follow the order of the pictures in strips 128 and 129.
const CDevStudioCommand kDevStudioCommands[8] = {
    {"AXConnect", "AXProConnectMethod", 0, "\nConnect\nConnect to Ambrix Pro Database\nConnect"},
    {"AXDisconnect", "AXProDisconnectMethod", 1, "\nDisconnect\nDisconnect from Ambrix Pro Database\nDisconnect"},
    {"AXDefectList", "AXProDefectList", 2, "\nDefect List\nDisplay defect list\nDefect List"},
    {"AXAddDefect", "AXProCreateDefect", 3, "\nAdd Defect\nAdd new defect\nAdd Defect"},
    {"AXTaskList", "AXProTaskList", 4, "\nTask List\nDisplay task list\nTask List"},
    {"AXAddTask", "AXProCreateTask", 5, "\nAdd Task\nAdd new task\nAdd Task"},
    {"AXAddInOptions", "AXProAddInOptions", 6, "\nOptions\nEdit Ambrix Pro Add-In options\nOptions"},
    {"AXAbout", "AXProAbout", 7, "\nAbout\nAbout Ambrix Pro Developer Studio Add-In\nAbout"},
};

// The target is fetched once, so a later SetAddInApplication does not reach an add-in that already
// exists.
CDevStudioAddIn::CDevStudioAddIn() : commands_(AddInApplication()) {}

CDevStudioAddIn::~CDevStudioAddIn() = default;

void* CDevStudioAddIn::FindInterface(const com::Guid& iid) {
    IDevStudioAddIn* commands = this;
    // The identity and dispatch pointers are both taken through IDevStudioAddIn, so asking for
    // IUnknown gives the same address every time, as COM's identity rule demands.
    if (iid == com::IID_IUnknown) return static_cast<com::IAxUnknown*>(commands);
    if (iid == IID_IAxDispatch) return static_cast<IAxDispatch*>(commands);
    if (iid == IID_IDevStudioAddIn) return commands;
    if (iid == IID_IDSAddIn) return static_cast<IDSAddIn*>(this);
    if (iid == IID_IApplicationEvents) return static_cast<IApplicationEvents*>(this);
    return nullptr;
}

com::AxResult CDevStudioAddIn::GetIDOfName(const std::string& name, int32_t* dispatchId) {
    return DevStudioGetIDOfName(name, dispatchId);
}

com::AxResult CDevStudioAddIn::Invoke(int32_t dispatchId) { return DevStudioInvoke(*this, dispatchId); }

int CDevStudioAddIn::OnConnection(std::shared_ptr<IHostObject> application, bool firstTime, int32_t cookie,
                                  bool* accepted) {
    *accepted = false;
    // The cast gives null for an object without the IDE's interface, and also for a null
    // application; *accepted is already false then.
    application_ = std::dynamic_pointer_cast<IDSApplication>(application);
    cookie_ = cookie;
    if (!application_) return kHostOk;
    // Failing to join the events does not refuse the connection; it is only noted, so that
    // OnDisconnection does not leave events never joined.
    joinedEvents_ = application_->AdviseApplicationEvents(this, &eventsCookie_) == kHostOk;
    application_->SetAddInInfo(&AddInLibraryResources(), this, 128, 129, cookie_);
    for (const CDevStudioCommand& command : kDevStudioCommands) {
        bool added = false;
        // Both a failed call and an answer of not added count as a refusal. The events stay joined
        // on this path until OnDisconnection.
        if (application_->AddCommand(std::string(command.name) + command.text, command.method, command.glyph,
                                     cookie_, &added) != kHostOk ||
            !added) {
            return kHostOk;
        }
    }
    if (firstTime) {
        for (const CDevStudioCommand& command : kDevStudioCommands) {
            // The result is not looked at: a missing toolbar button does not refuse the
            // connection.
            application_->AddCommandBarButton(kDSGlyph, command.name, cookie_);
        }
    }
    *accepted = true;
    if (!toldConnected_ && commands_ != nullptr) {
        toldConnected_ = true;
        commands_->OnAddInConnected();
    }
    return kHostOk;
}

int CDevStudioAddIn::OnDisconnection(bool) {
    if (application_ && joinedEvents_) application_->UnadviseApplicationEvents(eventsCookie_);
    joinedEvents_ = false;
    eventsCookie_ = 0;
    // True only after an accepted connection with an application present, so commands_ is not null
    // here, and a refused connection reports nothing.
    if (toldConnected_) {
        toldConnected_ = false;
        commands_->OnAddInDisconnected();
    }
    return kHostOk;
}

com::AxResult CDevStudioAddIn::RunCommand(const std::function<void(CAddInCommandTarget&)>& command) {
    // The IDE may take the add-in out while the command waits for the
    // server: the object (and with it the library) stays until it returns.
    static_cast<IDevStudioAddIn*>(this)->AddRef();
    if (application_) application_->EnableModeless(false);
    {
        // While the command waits for the server the IDE takes its input:
        // its windows are open for the wait and shut again after it.
        const ax::client::ServerWaitListener reopen([this](bool waiting) {
            // A wait that begins passes true and opens the windows; its end passes false and shuts
            // them. A command with one wait thus gives the sequence false, true, false and the
            // final true.
            if (application_) application_->EnableModeless(waiting);
        });
        if (commands_ != nullptr) command(*commands_);
    }
    // Runs after the block has ended the listener's life, so the windows are left open whatever
    // the waits did.
    if (application_) application_->EnableModeless(true);
    // May destroy the object, so nothing after it may touch a member.
    static_cast<IDevStudioAddIn*>(this)->Release();
    return kHostOk;
}

com::AxResult CDevStudioAddIn::AXProConnectMethod() {
    return RunCommand([](CAddInCommandTarget& app) { app.OnConnect(); });
}
com::AxResult CDevStudioAddIn::AXProDisconnectMethod() {
    return RunCommand([](CAddInCommandTarget& app) { app.OnDisconnect(); });
}
com::AxResult CDevStudioAddIn::AXProDefectList() {
    return RunCommand([](CAddInCommandTarget& app) { app.OnDefectList(); });
}
com::AxResult CDevStudioAddIn::AXProCreateDefect() {
    return RunCommand([](CAddInCommandTarget& app) { app.OnAddDefect(); });
}
com::AxResult CDevStudioAddIn::AXProTaskList() {
    return RunCommand([](CAddInCommandTarget& app) { app.OnTaskList(); });
}
com::AxResult CDevStudioAddIn::AXProAddInOptions() {
    return RunCommand(
        [](CAddInCommandTarget& app) { app.OnOptions(CurrentWorkspacePath(), kWorkspaceOfDevStudio); });
}
com::AxResult CDevStudioAddIn::AXProAbout() {
    return RunCommand([](CAddInCommandTarget& app) { app.OnAbout(); });
}
com::AxResult CDevStudioAddIn::AXProCreateTask() {
    return RunCommand([](CAddInCommandTarget& app) { app.OnAddTask(); });
}

int CDevStudioAddIn::WorkspaceOpen() {
    return RunCommand(
        [](CAddInCommandTarget& app) { app.OnWorkspaceOpened(CurrentWorkspacePath(), kWorkspaceOfDevStudio); });
}

std::string CDevStudioAddIn::CurrentWorkspacePath() {
    char buffer[PATH_MAX];
    if (getcwd(buffer, sizeof buffer) == nullptr) return {};
    std::string folder = buffer;
    // The root folder already ends in a slash and gets no second one: "/" gives "/Shop.dsw", while
    // "/work" gives "/work/Shop.dsw".
    if (folder.empty() || folder.back() != '/') folder += '/';
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return {};
    std::string path;
    while (const dirent* entry = readdir(dir)) {
        // fnmatch answers 0 for a match. The directory's order is not sorted, so with several
        // workspace files any of them may be the one found. Only the name is tested, not whether
        // the entry is a regular file.
        if (fnmatch("*.dsw", entry->d_name, FNM_CASEFOLD) == 0) {
            path = folder + entry->d_name;
            break;
        }
    }
    // The loop breaks instead of returning so that the directory is closed on a match too.
    closedir(dir);
    return path;
}

}  // namespace ax::addins
