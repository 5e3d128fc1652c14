// What the VB6 and .NET add-ins share: a floating command bar "Ambrix Pro"
// with one button per command, each with a caption (label tokens expanded
// with the open database's labels), a picture pasted from the clipboard and
// a click sink; the bar's place and visibility kept in the add-in's profile
// between runs; and taking it all down again, at disconnection or after a
// connection that could not build it. The IDE's user-interface thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "addins/hosts/addin_commands.h"
#include "addins/hosts/ide_object_model.h"

namespace ax::addins {

// The commands a bar button runs.
enum class BarCommand { Connect, Disconnect, DefectList, AddDefect, TaskList, AddTask, Options, About };

struct CBarButton {
    const char* caption;     // before the label tokens are expanded
    int32_t picture;         // the bitmap resource of its face
    BarCommand command;
    bool refreshesCaptions;  // after the click
};

extern const char kAddInBarName[];  // "Ambrix Pro"

class CCommandBarAddIn {
public:
    virtual ~CCommandBarAddIn();
    CCommandBarAddIn(const CCommandBarAddIn&) = delete;
    CCommandBarAddIn& operator=(const CCommandBarAddIn&) = delete;

    // A click on button index (0 the first): the buttons disabled, the
    // command run, the captions refreshed where the button says so, the
    // buttons enabled again; *handled set.
    void OnButtonClick(int index, bool* handled);

    // Whether the bar and its buttons exist (a connection built them).
    bool HasBar() const { return bar_ != nullptr; }

protected:
    // section: the profile section of the bar's state. application: whose
    // commands the buttons run (not owned; null runs none).
    CCommandBarAddIn(std::string section, std::vector<CBarButton> buttons, CAddInCommandTarget* application);

    // The bar's state from the profile; with none stored it floats in the
    // middle of the main window.
    void RestoreBarState(IHostWindow* mainWindow);
    // The bar's position, top, left, row index and visibility to the profile.
    void SaveBarState();
    // Adds the buttons through the bar's controls, the control id of each
    // from controlId(position); with all of them there, sets the captions
    // and pastes each picture. False when any is missing.
    bool AddButtons(const std::function<int32_t(int32_t)>& controlId);
    // Connects each button's sink to the source getSource gives for it.
    // False when one has no source or cannot be joined.
    bool ConnectClickSinks(
        const std::function<int(const std::shared_ptr<ICommandBarControl>&,
                                std::shared_ptr<ICommandBarEventsSource>*)>& getSource);
    void SetCaptions();
    void EnableButtons(bool enabled);
    // The visibility of the profile (start-up complete).
    void RestoreVisibility();
    // Makes the bar visible.
    void ShowBar();
    // Takes down what exists: the bar's state saved first when saveState,
    // the click sinks left, LeaveOtherEvents, the buttons deleted, RemoveBar,
    // then ReleaseHost. Errors of the IDE's calls are ignored.
    void Dismantle(bool saveState);

    // The Options button's command.
    virtual void RunOptions(CAddInCommandTarget&) {}
    virtual void LeaveOtherEvents() {}
    // Deletes bar_ the way its IDE wants.
    virtual void RemoveBar() = 0;
    virtual void ReleaseHost() = 0;
    // A reference of the add-in object to itself taken (hold) or given back.
    virtual void HoldSelf(bool hold) = 0;

    // Tells the application that the IDE connected this add-in with its bar,
    // or took such an add-in out again (each once per connection; an add-in
    // whose bar could not be built has nothing to log off).
    void TellConnected();
    void TellDisconnected();

    // Builds the sinks, one per button in order; called by the constructors.
    void AddSink(std::unique_ptr<ICommandBarEventsSink> sink) { sinks_.push_back(std::move(sink)); }

    CAddInCommandTarget* commands_;
    std::string section_;
    std::vector<CBarButton> buttons_;
    std::shared_ptr<ICommandBar> bar_;
    std::vector<std::shared_ptr<ICommandBarControl>> controls_;
    std::vector<std::shared_ptr<ICommandBarEventsSource>> sources_;
    std::vector<uint32_t> cookies_;
    std::vector<std::unique_ptr<ICommandBarEventsSink>> sinks_;
    bool toldConnected_ = false;
};

// The click sink of button N (0 the first), holding a plain pointer back to
// its add-in.
template <int N>
class CBarClickSink : public ICommandBarEventsSink {
public:
    explicit CBarClickSink(CCommandBarAddIn* addIn) : addIn_(addIn) {}
    void Click(ICommandBarControl*, bool* handled, bool*) override { addIn_->OnButtonClick(N, handled); }

private:
    CCommandBarAddIn* addIn_;
};

}  // namespace ax::addins
