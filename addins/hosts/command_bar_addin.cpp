/*
 * Runs the life of a host command bar: places it, fills it with buttons, routes clicks to the
 * application and takes it all down. AddButtons creates controls_ in step with buttons_, and
 * ConnectClickSinks then joins sinks_ to them, so one index means the same button in each of these
 * vectors. A click comes in through its sink to OnButtonClick, which runs the matching command on
 * commands_ while the buttons are disabled. Dismantle undoes whatever part of this exists, so it
 * also serves a connection that stopped halfway.
 */
#include "addins/hosts/command_bar_addin.h"

#include <climits>

namespace ax::addins {

const char kAddInBarName[] = "Ambrix Pro";

namespace {

// The profile's ToolbarPosition when none was stored.
constexpr int32_t kNoStoredPosition = INT32_MAX;

// Paired by index with kBarStateProperties, so both tables must change together. Position must
// stay first and Visible last, because RestoreBarState reads only entries 1 to 3 in its loop.
const char* const kBarStateEntries[] = {"ToolbarPosition", "ToolbarTop", "ToolbarLeft", "ToolbarRowIndex",
                                        "ToolbarVisible"};
const BarProperty kBarStateProperties[] = {BarProperty::Position, BarProperty::Top, BarProperty::Left,
                                           BarProperty::RowIndex, BarProperty::Visible};

}  // namespace

CCommandBarAddIn::CCommandBarAddIn(std::string section, std::vector<CBarButton> buttons,
                                   CAddInCommandTarget* application)
    : commands_(application), section_(std::move(section)), buttons_(std::move(buttons)) {}

CCommandBarAddIn::~CCommandBarAddIn() = default;

// Needs bar_ to be set already; it is used here without a check.
void CCommandBarAddIn::RestoreBarState(IHostWindow* mainWindow) {
    const int32_t position = GetAddInProfileInt(section_, "ToolbarPosition", kNoStoredPosition);
    if (position == kNoStoredPosition) {
        // Set before the window is measured, so the bar still floats when there is no main window
        // or its rectangle cannot be had.
        bar_->Set(BarProperty::Position, kBarFloating);
        int32_t top = 0, left = 0, width = 0, height = 0, barWidth = 0, barHeight = 0;
        if (mainWindow == nullptr || mainWindow->GetRect(&top, &left, &width, &height) != kHostOk) return;
        bar_->Get(BarProperty::Height, &barHeight);
        bar_->Get(BarProperty::Width, &barWidth);
        // Centres the bar: with a window top of 100 and height of 800 and a bar 40 high, the top
        // is 100 + 400 - 20 = 480.
        bar_->Set(BarProperty::Top, top + height / 2 - barHeight / 2);
        bar_->Set(BarProperty::Left, left + width / 2 - barWidth / 2);
        return;
    }
    bar_->Set(BarProperty::Position, position);
    // Covers top, left and row index, each 0 when absent. Visibility, entry 4, is left to
    // RestoreVisibility.
    for (int i = 1; i < 4; ++i) {
        bar_->Set(kBarStateProperties[i], GetAddInProfileInt(section_, kBarStateEntries[i], 0));
    }
}

void CCommandBarAddIn::SaveBarState() {
    for (int i = 0; i < 5; ++i) {
        int32_t value = 0;
        // A property the bar cannot report keeps the value stored earlier instead of being
        // overwritten with 0.
        if (bar_->Get(kBarStateProperties[i], &value) == kHostOk) {
            WriteAddInProfileInt(section_, kBarStateEntries[i], value);
        }
    }
}

bool CCommandBarAddIn::AddButtons(const std::function<int32_t(int32_t)>& controlId) {
    std::shared_ptr<ICommandBarControls> controls;
    if (bar_->GetControls(&controls) != kHostOk || !controls) return false;
    bool all = true;
    // Null entries mark the buttons that could not be added; the loops over controls_ in
    // Dismantle, SetCaptions and EnableButtons skip them.
    controls_.assign(buttons_.size(), nullptr);
    // The host counts positions from 1, controls_ from 0. A failed button does not stop the loop;
    // the rest are still added.
    for (int32_t position = 1; position <= static_cast<int32_t>(buttons_.size()); ++position) {
        std::shared_ptr<ICommandBarControl> control;
        if (controls->Add(kControlButton, controlId(position), position, false, &control) == kHostOk && control) {
            controls_[position - 1] = std::move(control);
        } else {
            all = false;
        }
    }
    // Leaving here keeps the PasteFace loop below free of null controls.
    if (!all) return false;
    SetCaptions();
    for (size_t i = 0; i < buttons_.size(); ++i) {
        // The button takes its face from the clipboard, whose contents this
        // replaces.
        PlaceBitmapOnClipboard(AddInBitmap(buttons_[i].picture));
        controls_[i]->PasteFace();
    }
    return true;
}

bool CCommandBarAddIn::ConnectClickSinks(
    const std::function<int(const std::shared_ptr<ICommandBarControl>&,
                            std::shared_ptr<ICommandBarEventsSource>*)>& getSource) {
    // Sized before any source is joined, so Dismantle can walk sources_ and cookies_ together even
    // after an early return. Needs a sink for every control.
    sources_.assign(controls_.size(), nullptr);
    cookies_.assign(controls_.size(), 0);
    for (size_t i = 0; i < controls_.size(); ++i) {
        std::shared_ptr<ICommandBarEventsSource> source;
        if (getSource(controls_[i], &source) != kHostOk || !source) return false;
        sources_[i] = std::move(source);
        if (sources_[i]->Advise(sinks_[i].get(), &cookies_[i]) != kHostOk) {
            // Nothing to leave: the source stays for the teardown, without a cookie.
            cookies_[i] = 0;
            return false;
        }
    }
    return true;
}

void CCommandBarAddIn::SetCaptions() {
    for (size_t i = 0; i < controls_.size() && i < buttons_.size(); ++i) {
        if (!controls_[i]) continue;
        const std::string caption =
            commands_ != nullptr ? commands_->WithLabels(buttons_[i].caption) : WithOpenLabels(buttons_[i].caption);
        controls_[i]->SetCaption(caption);
    }
}

void CCommandBarAddIn::EnableButtons(bool enabled) {
    for (const auto& control : controls_) {
        if (control) control->SetEnabled(enabled);
    }
}

void CCommandBarAddIn::RestoreVisibility() {
    // The default of -1 means visible, the same value ShowBar sets.
    if (bar_) bar_->Set(BarProperty::Visible, GetAddInProfileInt(section_, "ToolbarVisible", -1));
}

void CCommandBarAddIn::ShowBar() {
    if (bar_) bar_->Set(BarProperty::Visible, -1);
}

void CCommandBarAddIn::OnButtonClick(int index, bool* handled) {
    // An index outside the table leaves *handled untouched.
    if (index < 0 || index >= static_cast<int>(buttons_.size())) return;
    // A copy: the command may end the connection that owns the table.
    const CBarButton button = buttons_[index];
    // The IDE may take the add-in out while the command waits for the
    // server: the object (and with it the library) stays until it returns.
    HoldSelf(true);
    EnableButtons(false);
    if (commands_ != nullptr) {
        switch (button.command) {
            case BarCommand::Connect: commands_->OnConnect(); break;
            case BarCommand::Disconnect: commands_->OnDisconnect(); break;
            case BarCommand::DefectList: commands_->OnDefectList(); break;
            case BarCommand::AddDefect: commands_->OnAddDefect(); break;
            case BarCommand::TaskList: commands_->OnTaskList(); break;
            case BarCommand::AddTask: commands_->OnAddTask(); break;
            // Options goes through a virtual method, whose default does nothing, so that a derived
            // class can supply what the command needs.
            case BarCommand::Options: RunOptions(*commands_); break;
            case BarCommand::About: commands_->OnAbout(); break;
        }
    }
    // If the command led to Dismantle, controls_ is empty by now and both this and the enabling
    // below do nothing.
    if (button.refreshesCaptions) SetCaptions();
    EnableButtons(true);
    *handled = true;
    // Must stay last: giving the reference back may destroy the object, so no member may be used
    // after it.
    HoldSelf(false);
}

void CCommandBarAddIn::TellConnected() {
    if (toldConnected_ || commands_ == nullptr) return;
    toldConnected_ = true;
    commands_->OnAddInConnected();
}

void CCommandBarAddIn::TellDisconnected() {
    // The flag is set only when commands_ is not null, so the call below needs no check of its
    // own.
    if (!toldConnected_) return;
    toldConnected_ = false;
    commands_->OnAddInDisconnected();
}

// The order matters: the state is read while the bar exists, and the sinks are left before their
// controls are deleted. sinks_ is kept, since the sinks belong to the object and not to one
// connection. The hooks LeaveOtherEvents and ReleaseHost run even when nothing was built, so
// overrides must cope with that.
void CCommandBarAddIn::Dismantle(bool saveState) {
    if (saveState && bar_) SaveBarState();
    for (size_t i = 0; i < sources_.size(); ++i) {
        if (!sources_[i]) continue;
        if (cookies_[i] != 0) sources_[i]->Unadvise(cookies_[i]);
        cookies_[i] = 0;
    }
    sources_.clear();
    cookies_.clear();
    LeaveOtherEvents();
    for (auto& control : controls_) {
        if (control) control->Delete();
    }
    controls_.clear();
    if (bar_) RemoveBar();
    bar_.reset();
    ReleaseHost();
}

}  // namespace ax::addins
