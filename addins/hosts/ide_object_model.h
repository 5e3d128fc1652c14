// The object models of the three IDEs that load the add-in, as far as the
// add-in uses them: Developer Studio (its add-in interface, application
// events, and the application object's add-in information, command,
// toolbar-button and modeless-window calls), the VB6 IDE (extensibility
// interface, command-bar collection, command bars and controls, events
// object with click events, main window) and the .NET IDE (extensibility
// interface, command service, command bars and controls, events object with
// click and solution events, the solution's full name). The VB6 and .NET
// IDEs share one command-bar model.
//
// A host implements the IDE side (ambrix-ide-host, the recording hosts of
// the tests); the add-in objects implement the add-in side. Every call
// answers kHostOk or a negative code. The add-in's side are interfaces of
// the component layer (component.h): the IDE gets them from the object the
// class factory made, with QueryInterface. Objects of the IDE are held
// through shared pointers: holding one is a counted reference, resetting it
// the release; an object is asked for another of its interfaces with
// std::dynamic_pointer_cast, as a query for an interface would. Connection
// cookies are never 0.
// The IDE's user-interface thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <QImage>

#include "addins/app/type_library.h"
#include "addins/component/component.h"

namespace ax::addins {

constexpr com::AxResult kHostOk = com::S_OK;
constexpr com::AxResult kHostFailed = com::E_FAIL;  // the call did not do its work

// The ids of the add-in side's interfaces.
extern const com::Guid IID_IDSAddIn;
extern const com::Guid IID_IApplicationEvents;
extern const com::Guid IID_IVBExtensibility;
extern const com::Guid IID_IDotNetExtensibility;

// Any object of an IDE's object model.
class IHostObject {
public:
    virtual ~IHostObject() = default;
};

// The custom data of the extensibility calls; the add-ins ignore it.
using HostCustomData = std::vector<std::string>;

// The add-in library as an IDE sees it: its bitmap resources.
class IAddInResources {
public:
    virtual ~IAddInResources() = default;
    // The bitmap of the id; a null image for an id the library lacks.
    virtual QImage LoadBitmap(int resourceId) const = 0;
};

// ---------------------------------------------------------------- Developer Studio

// The IDE's events, implemented by the add-in.
class IApplicationEvents : public com::IAxUnknown {
public:
    virtual int BeforeBuildStart() = 0;
    virtual int BuildFinish(int32_t errors, int32_t warnings) = 0;
    virtual int BeforeApplicationShutDown() = 0;
    virtual int DocumentOpen() = 0;
    virtual int BeforeDocumentClose() = 0;
    virtual int DocumentSave() = 0;
    virtual int NewDocument() = 0;
    virtual int WindowActivate() = 0;
    virtual int WindowDeactivate() = 0;
    virtual int WorkspaceOpen() = 0;
    virtual int WorkspaceClose() = 0;
    virtual int NewWorkspace() = 0;
};

// The kind of a toolbar button whose face comes from the add-in's bitmaps.
constexpr int32_t kDSGlyph = 1;

// The IDE's application object.
class IDSApplication : public virtual IHostObject {
public:
    // The application events' connection point: sink stays the caller's;
    // the cookie names the connection.
    virtual int AdviseApplicationEvents(IApplicationEvents* sink, uint32_t* cookie) = 0;
    virtual int UnadviseApplicationEvents(uint32_t cookie) = 0;
    // The add-in's library, its command object (the IDE calls its methods
    // by name; valid while the IDE holds the add-in), the ids of its small and large toolbar strips
    // and its add-in cookie.
    virtual int SetAddInInfo(const IAddInResources* library, IDevStudioAddIn* commands, int32_t smallBitmaps,
                             int32_t largeBitmaps, int32_t cookie) = 0;
    // commandText is the command's name, a newline, the toolbar text, a
    // newline, the status text, a newline and the tool tip; method names the
    // command object's method. *accepted false: the IDE refused the command.
    virtual int AddCommand(const std::string& commandText, const std::string& method, int32_t glyph,
                           int32_t cookie, bool* accepted) = 0;
    virtual int AddCommandBarButton(int32_t buttonKind, const std::string& commandName, int32_t cookie) = 0;
    // false while the add-in's modal windows run, true again afterwards.
    virtual int EnableModeless(bool enable) = 0;
};

// Developer Studio's add-in interface, implemented by the add-in.
class IDSAddIn : public com::IAxUnknown {
public:
    // *accepted false refuses the connection.
    virtual int OnConnection(std::shared_ptr<IHostObject> application, bool firstTime, int32_t cookie,
                             bool* accepted) = 0;
    virtual int OnDisconnection(bool lastTime) = 0;
};

// ---------------------------------------------------------------- command bars

// A command bar's settings as the IDE numbers and measures them.
enum class BarProperty { Position, Top, Left, RowIndex, Visible, Width, Height };
constexpr int32_t kBarFloating = 4;        // Position
constexpr int32_t kBarNoCustomize = 1;     // protection
constexpr int32_t kControlButton = 1;      // control type

class ICommandBarControl : public virtual IHostObject {
public:
    virtual int SetCaption(const std::string& caption) = 0;
    virtual int GetCaption(std::string* caption) = 0;
    virtual int SetEnabled(bool enabled) = 0;
    // Takes the button's face from the bitmap on the clipboard.
    virtual int PasteFace() = 0;
    virtual int Delete() = 0;
};

class ICommandBarControls : public virtual IHostObject {
public:
    // A control of the type with the id, before the control at position
    // before (1 the first). The parameter argument is not passed.
    virtual int Add(int32_t type, int32_t id, int32_t before, bool temporary,
                    std::shared_ptr<ICommandBarControl>* control) = 0;
};

class ICommandBar : public virtual IHostObject {
public:
    virtual int GetControls(std::shared_ptr<ICommandBarControls>* controls) = 0;
    virtual int SetProtection(int32_t protection) = 0;
    virtual int Get(BarProperty property, int32_t* value) = 0;
    virtual int Set(BarProperty property, int32_t value) = 0;
    virtual int Delete() = 0;
};

// A button's click, implemented by the add-in. handled and cancelDefault
// come in false.
class ICommandBarEventsSink {
public:
    virtual ~ICommandBarEventsSink() = default;
    virtual void Click(ICommandBarControl* control, bool* handled, bool* cancelDefault) = 0;
};

// The click events of one button.
class ICommandBarEventsSource : public virtual IHostObject {
public:
    virtual int Advise(ICommandBarEventsSink* sink, uint32_t* cookie) = 0;
    virtual int Unadvise(uint32_t cookie) = 0;
};

// The IDE's main window, in screen pixels.
class IHostWindow : public virtual IHostObject {
public:
    virtual int GetRect(int32_t* top, int32_t* left, int32_t* width, int32_t* height) = 0;
};

// The connect modes of the extensibility interfaces.
constexpr int32_t kConnectAfterStartup = 0;
constexpr int32_t kConnectStartup = 1;
constexpr int32_t kConnectExternal = 2;
constexpr int32_t kConnectCommandLine = 3;

// ---------------------------------------------------------------- VB6

class IVBCommandBars : public virtual IHostObject {
public:
    // A bar named name at the position; the menu-bar argument is not passed.
    virtual int Add(const std::string& name, int32_t position, bool temporary, std::shared_ptr<ICommandBar>* bar) = 0;
};

class IVBEvents : public virtual IHostObject {
public:
    virtual int GetCommandBarEvents(const std::shared_ptr<ICommandBarControl>& control,
                                    std::shared_ptr<ICommandBarEventsSource>* source) = 0;
};

// The VB6 IDE's own interface of its root object.
class IVBE : public virtual IHostObject {
public:
    virtual int GetCommandBars(std::shared_ptr<IVBCommandBars>* bars) = 0;
    virtual int GetEvents(std::shared_ptr<IVBEvents>* events) = 0;
    virtual int GetMainWindow(std::shared_ptr<IHostWindow>* window) = 0;
};

// The VB6 IDE's extensibility interface, implemented by the add-in.
class IVBExtensibility : public com::IAxUnknown {
public:
    virtual int OnConnection(std::shared_ptr<IHostObject> application, int32_t connectMode,
                             std::shared_ptr<IHostObject> addInInstance, HostCustomData* custom) = 0;
    virtual int OnDisconnection(int32_t removeMode, HostCustomData* custom) = 0;
    virtual int OnAddInsUpdate(HostCustomData* custom) = 0;
    virtual int OnStartupComplete(HostCustomData* custom) = 0;
};

// ---------------------------------------------------------------- .NET

constexpr int32_t kCommandBarTypeToolbar = 23;

// The IDE's command service.
class IDotNetCommands : public virtual IHostObject {
public:
    // A command bar of the kind under parent (null: none) at the position.
    virtual int AddCommandBar(const std::string& name, int32_t kind, ICommandBar* parent, int32_t position,
                              std::shared_ptr<ICommandBar>* bar) = 0;
    virtual int RemoveCommandBar(const std::shared_ptr<ICommandBar>& bar) = 0;
};

// The solution's opened event, implemented by the add-in.
class IDotNetSolutionEventsSink {
public:
    virtual ~IDotNetSolutionEventsSink() = default;
    virtual void Opened() = 0;
};

class IDotNetSolutionEventsSource : public virtual IHostObject {
public:
    virtual int Advise(IDotNetSolutionEventsSink* sink, uint32_t* cookie) = 0;
    virtual int Unadvise(uint32_t cookie) = 0;
};

class IDotNetEvents : public virtual IHostObject {
public:
    virtual int GetCommandBarEvents(const std::shared_ptr<ICommandBarControl>& control,
                                    std::shared_ptr<ICommandBarEventsSource>* source) = 0;
    // *source stays null when the IDE has none.
    virtual int GetSolutionEvents(std::shared_ptr<IDotNetSolutionEventsSource>* source) = 0;
};

class IDotNetSolution : public virtual IHostObject {
public:
    // The full path of the open solution file.
    virtual int GetFullName(std::string* fullName) = 0;
};

// The .NET IDE's root interface.
class IDotNetIDE : public virtual IHostObject {
public:
    virtual int GetCommands(std::shared_ptr<IDotNetCommands>* commands) = 0;
    virtual int GetEvents(std::shared_ptr<IDotNetEvents>* events) = 0;
    virtual int GetSolution(std::shared_ptr<IDotNetSolution>* solution) = 0;
    virtual int GetMainWindow(std::shared_ptr<IHostWindow>* window) = 0;
};

// The add-in instance object of the .NET IDE.
class IDotNetAddInInstance : public virtual IHostObject {};

// The .NET IDE's extensibility interface, implemented by the add-in.
class IDotNetExtensibility : public com::IAxUnknown {
public:
    virtual int OnConnection(std::shared_ptr<IHostObject> application, int32_t connectMode,
                             std::shared_ptr<IHostObject> addInInstance, HostCustomData* custom) = 0;
    virtual int OnDisconnection(int32_t removeMode, HostCustomData* custom) = 0;
    virtual int OnAddInsUpdate(HostCustomData* custom) = 0;
    virtual int OnStartupComplete(HostCustomData* custom) = 0;
    virtual int OnBeginShutdown(HostCustomData* custom) = 0;
};

}  // namespace ax::addins
