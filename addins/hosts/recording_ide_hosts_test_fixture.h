// Recording stand-ins of the three IDEs for the add-in objects' tests: every
// call the add-in makes on the IDE lands in one log, in order, as a short
// line ("bars.Add Ambrix Pro 4 temp=0", "control1.SetCaption Connect" ...),
// and each IDE can be told to fail where the add-ins must cope (a command it
// refuses, a control it cannot add, no events object, no solution name).
// The application's commands are recorded into the same log, together with
// whether the bar's buttons were enabled while they ran. The registry of the
// add-in's profile lives in the test's folder.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QClipboard>
#include <QGuiApplication>

#include <gtest/gtest.h>

#include "addins/hosts/addin_commands.h"
#include "addins/hosts/ide_object_model.h"
#include "testing/env.h"
#include "testing/temp_folder.h"

namespace ax::addins {

using IdeCallLog = std::vector<std::string>;

// One button. Caption changes, faces and deletion go to the log; SetEnabled and GetCaption leave
// no line, so a test finds the enabled state in enabled_ or through the application's Record.
class RecordingBarControl : public ICommandBarControl {
public:
    // log is kept by reference: the recorders of a test write into the same vector, which gives
    // the calls one common order. The vector has to outlive them.
    RecordingBarControl(IdeCallLog& log, std::string name) : log_(log), name_(std::move(name)) {}
    int SetCaption(const std::string& caption) override {
        caption_ = caption;
        log_.push_back(name_ + ".SetCaption " + caption);
        return kHostOk;
    }
    int GetCaption(std::string* caption) override {
        *caption = caption_;
        return kHostOk;
    }
    int SetEnabled(bool enabled) override {
        enabled_ = enabled;
        return kHostOk;
    }
    // Reads the clipboard at the moment of the call, so the add-in must have put the face there
    // first. The logged size, such as 32x32, is that of the clipboard image; a clipboard without
    // an image yields 0x0.
    int PasteFace() override {
        const QImage image = QGuiApplication::clipboard()->image();
        faceWidth_ = image.width();
        log_.push_back(name_ + ".PasteFace " + std::to_string(image.width()) + "x" + std::to_string(image.height()));
        return kHostOk;
    }
    int Delete() override {
        deleted_ = true;
        log_.push_back(name_ + ".Delete");
        return kHostOk;
    }
    std::string caption_;
    bool enabled_ = true;
    bool deleted_ = false;
    int faceWidth_ = 0;

private:
    IdeCallLog& log_;
    std::string name_;
};

class RecordingBarControls : public ICommandBarControls {
public:
    explicit RecordingBarControls(IdeCallLog& log) : log_(log) {}
    // Names the control after its position, so before=3 makes control3. The list made_ grows in
    // call order whatever before says; the two agree as long as the buttons are added from
    // position 1 upwards.
    int Add(int32_t type, int32_t id, int32_t before, bool temporary,
            std::shared_ptr<ICommandBarControl>* control) override {
        log_.push_back("controls.Add type=" + std::to_string(type) + " id=" + std::to_string(id) +
                       " before=" + std::to_string(before) + " temp=" + std::to_string(temporary));
        // Positions start at 1, so the default 0 refuses nothing. On refusal *control keeps its
        // value.
        if (before == failAt_) return kHostFailed;
        auto made = std::make_shared<RecordingBarControl>(log_, "control" + std::to_string(before));
        made_.push_back(made);
        *control = made;
        return kHostOk;
    }
    int failAt_ = 0;  // the position whose control cannot be added
    std::vector<std::shared_ptr<RecordingBarControl>> made_;

private:
    IdeCallLog& log_;
};

// A bar whose settings live in a map. Set both stores and logs, Get only reads, so a test can
// change values_ directly to imitate a user moving the bar.
class RecordingCommandBar : public ICommandBar {
public:
    explicit RecordingCommandBar(IdeCallLog& log) : log_(log), controls_(std::make_shared<RecordingBarControls>(log)) {}
    int GetControls(std::shared_ptr<ICommandBarControls>* controls) override {
        *controls = controls_;
        return kHostOk;
    }
    int SetProtection(int32_t protection) override {
        log_.push_back("bar.SetProtection " + std::to_string(protection));
        return kHostOk;
    }
    // Indexing the map adds a 0 for a setting that has no value yet, so Top reads as 0 until it is
    // set.
    int Get(BarProperty property, int32_t* value) override {
        *value = values_[property];
        return kHostOk;
    }
    int Set(BarProperty property, int32_t value) override {
        values_[property] = value;
        log_.push_back("bar.Set " + std::string(kPropertyNames[static_cast<int>(property)]) + " " +
                       std::to_string(value));
        return kHostOk;
    }
    int Delete() override {
        deleted_ = true;
        log_.push_back("bar.Delete");
        return kHostOk;
    }
    // Indexed by the enumerator's value, so the order must follow BarProperty: Visible is 4 and
    // finds the fifth name.
    static constexpr const char* kPropertyNames[] = {"Position", "Top", "Left", "RowIndex", "Visible", "Width", "Height"};
    std::map<BarProperty, int32_t> values_{{BarProperty::Width, 200}, {BarProperty::Height, 40},
                                           {BarProperty::Visible, 0}};
    bool deleted_ = false;
    IdeCallLog& log_;
    std::shared_ptr<RecordingBarControls> controls_;
};

// Click events of one button: the add-in's sink while joined.
class RecordingClickSource : public ICommandBarEventsSource {
public:
    RecordingClickSource(IdeCallLog& log, std::string name) : log_(log), name_(std::move(name)) {}
    // Keeps one sink; a second Advise would replace the first. The cookie depends on the name's
    // length, so events1 to events9 all get 100 + 7 = 107. It is above 0, as the object model
    // demands, but does not tell sources apart.
    int Advise(ICommandBarEventsSink* sink, uint32_t* cookie) override {
        sink_ = sink;
        *cookie = 100 + static_cast<uint32_t>(name_.size());
        log_.push_back(name_ + ".Advise");
        return kHostOk;
    }
    int Unadvise(uint32_t) override {
        sink_ = nullptr;
        log_.push_back(name_ + ".Unadvise");
        return kHostOk;
    }
    // A click as the IDE delivers it; whether the add-in said it handled it.
    bool Click() {
        bool handled = false, cancel = false;
        // Passes no control, so the sink has to know its button by itself.
        if (sink_ != nullptr) sink_->Click(nullptr, &handled, &cancel);
        return handled;
    }
    ICommandBarEventsSink* sink_ = nullptr;

private:
    IdeCallLog& log_;
    std::string name_;
};

// The click sources of both IDEs' events objects, one per control.
class RecordingClickSources {
public:
    explicit RecordingClickSources(IdeCallLog& log) : log_(log) {}
    // Answers the same source whenever it is asked for the same control, creating it the first
    // time. Numbers follow the order of first requests, not the control's name.
    int Get(const std::shared_ptr<ICommandBarControl>& control, std::shared_ptr<ICommandBarEventsSource>* source) {
        // Indexing inserts the empty entry before the name is made, so size() already counts it
        // and the first source is events1.
        auto& made = sources_[control.get()];
        if (!made) made = std::make_shared<RecordingClickSource>(log_, "events" + std::to_string(sources_.size()));
        *source = made;
        return kHostOk;
    }
    RecordingClickSource* Of(ICommandBarControl* control) { return sources_[control].get(); }

private:
    IdeCallLog& log_;
    std::map<ICommandBarControl*, std::shared_ptr<RecordingClickSource>> sources_;
};

// A fixed window with odd width and height, so rounding shows when a bar is centred in it: (701 -
// 40) / 2 is 330.5 and counts as 330, which puts a bar of height 40 at 100 + 330 = 430.
class RecordingHostWindow : public IHostWindow {
public:
    int GetRect(int32_t* top, int32_t* left, int32_t* width, int32_t* height) override {
        *top = 100;
        *left = 50;
        *width = 1001;
        *height = 701;
        return kHostOk;
    }
};

// ---------------------------------------------------------------- VB6

class RecordingVBE : public IVBE, public IVBCommandBars, public IVBEvents {
public:
    // One object plays the root, the bar collection and the events object; the getters hand it out
    // under its different interfaces.
    explicit RecordingVBE(IdeCallLog& log) : clicks_(log), log_(log) {}
    // Shares ownership with self_ while pointing at this base. A reference the add-in keeps
    // through one of the interfaces therefore shows in the use_count of the whole IDE.
    int GetCommandBars(std::shared_ptr<IVBCommandBars>* bars) override {
        *bars = std::shared_ptr<IVBCommandBars>(self_.lock(), this);
        return kHostOk;
    }
    int GetEvents(std::shared_ptr<IVBEvents>* events) override {
        log_.push_back("vbe.Events");
        if (noEvents_) return kHostFailed;
        *events = std::shared_ptr<IVBEvents>(self_.lock(), this);
        return kHostOk;
    }
    int GetMainWindow(std::shared_ptr<IHostWindow>* window) override {
        *window = std::make_shared<RecordingHostWindow>();
        return kHostOk;
    }
    int Add(const std::string& name, int32_t position, bool temporary, std::shared_ptr<ICommandBar>* bar) override {
        log_.push_back("bars.Add " + name + " " + std::to_string(position) + " temp=" + std::to_string(temporary));
        bar_ = std::make_shared<RecordingCommandBar>(log_);
        // Copied when the bar is made, so failControlAt_ has to be set before the add-in connects.
        bar_->controls_->failAt_ = failControlAt_;
        *bar = bar_;
        return kHostOk;
    }
    int GetCommandBarEvents(const std::shared_ptr<ICommandBarControl>& control,
                            std::shared_ptr<ICommandBarEventsSource>* source) override {
        return clicks_.Get(control, source);
    }
    // Objects must be made here: the getters lock self_, which is empty until this sets it.
    // Without it they would hand out pointers that own nothing.
    static std::shared_ptr<RecordingVBE> Make(IdeCallLog& log) {
        auto vbe = std::make_shared<RecordingVBE>(log);
        vbe->self_ = vbe;
        return vbe;
    }
    bool noEvents_ = false;
    int failControlAt_ = 0;
    std::shared_ptr<RecordingCommandBar> bar_;
    RecordingClickSources clicks_;

private:
    IdeCallLog& log_;
    // Weak, since a shared pointer to itself would keep the object alive for ever.
    std::weak_ptr<RecordingVBE> self_;
};

// ---------------------------------------------------------------- .NET

class RecordingSolutionEvents : public IDotNetSolutionEventsSource {
public:
    explicit RecordingSolutionEvents(IdeCallLog& log) : log_(log) {}
    // A non-zero cookie matters: the add-in reads 0 as not joined and would skip Unadvise.
    int Advise(IDotNetSolutionEventsSink* sink, uint32_t* cookie) override {
        log_.push_back("solutionEvents.Advise");
        sink_ = sink;
        *cookie = 77;
        return kHostOk;
    }
    int Unadvise(uint32_t) override {
        log_.push_back("solutionEvents.Unadvise");
        sink_ = nullptr;
        return kHostOk;
    }
    IDotNetSolutionEventsSink* sink_ = nullptr;

private:
    IdeCallLog& log_;
};

// Root, command service, events object and solution in one. The solution events are a separate
// object whose references do not count towards the IDE's.
class RecordingDotNetIDE : public IDotNetIDE,
                           public IDotNetCommands,
                           public IDotNetEvents,
                           public IDotNetSolution {
public:
    explicit RecordingDotNetIDE(IdeCallLog& log)
        : clicks_(log), solutionEvents_(std::make_shared<RecordingSolutionEvents>(log)), log_(log) {}
    int GetCommands(std::shared_ptr<IDotNetCommands>* commands) override {
        *commands = std::shared_ptr<IDotNetCommands>(self_.lock(), this);
        return kHostOk;
    }
    int GetEvents(std::shared_ptr<IDotNetEvents>* events) override {
        log_.push_back("ide.Events");
        if (noEvents_) return kHostFailed;
        *events = std::shared_ptr<IDotNetEvents>(self_.lock(), this);
        return kHostOk;
    }
    // Succeeds even without a solution; GetFullName is where hasSolutionName_ makes the call fail.
    int GetSolution(std::shared_ptr<IDotNetSolution>* solution) override {
        *solution = std::shared_ptr<IDotNetSolution>(self_.lock(), this);
        return kHostOk;
    }
    int GetMainWindow(std::shared_ptr<IHostWindow>* window) override {
        *window = std::make_shared<RecordingHostWindow>();
        return kHostOk;
    }
    int AddCommandBar(const std::string& name, int32_t kind, ICommandBar* parent, int32_t position,
                      std::shared_ptr<ICommandBar>* bar) override {
        log_.push_back("commands.AddCommandBar " + name + " " + std::to_string(kind) +
                       (parent == nullptr ? " noparent " : " parent ") + std::to_string(position));
        bar_ = std::make_shared<RecordingCommandBar>(log_);
        bar_->controls_->failAt_ = failControlAt_;
        *bar = bar_;
        return kHostOk;
    }
    // Compares with the latest bar and logs "other" for a different one, so the expected line also
    // proves that the right bar came back. bar_ is kept for the test to examine.
    int RemoveCommandBar(const std::shared_ptr<ICommandBar>& bar) override {
        log_.push_back(bar == bar_ ? "commands.RemoveCommandBar" : "commands.RemoveCommandBar other");
        return kHostOk;
    }
    int GetCommandBarEvents(const std::shared_ptr<ICommandBarControl>& control,
                            std::shared_ptr<ICommandBarEventsSource>* source) override {
        return clicks_.Get(control, source);
    }
    int GetSolutionEvents(std::shared_ptr<IDotNetSolutionEventsSource>* source) override {
        // Reports success with *source left null, the form the interface prescribes for an IDE
        // without these events; a caller that checks only the result code would miss it.
        if (!noSolutionEvents_) *source = solutionEvents_;
        return kHostOk;
    }
    int GetFullName(std::string* fullName) override {
        if (!hasSolutionName_) return kHostFailed;
        *fullName = solutionName_;
        return kHostOk;
    }
    static std::shared_ptr<RecordingDotNetIDE> Make(IdeCallLog& log) {
        auto ide = std::make_shared<RecordingDotNetIDE>(log);
        ide->self_ = ide;
        return ide;
    }
    bool noEvents_ = false;
    bool noSolutionEvents_ = false;
    bool hasSolutionName_ = true;
    std::string solutionName_;
    int failControlAt_ = 0;
    std::shared_ptr<RecordingCommandBar> bar_;
    RecordingClickSources clicks_;
    std::shared_ptr<RecordingSolutionEvents> solutionEvents_;

private:
    IdeCallLog& log_;
    std::weak_ptr<RecordingDotNetIDE> self_;
};

// ---------------------------------------------------------------- Developer Studio

class RecordingDSApplication : public IDSApplication {
public:
    explicit RecordingDSApplication(IdeCallLog& log) : log_(log) {}
    // The cookie 9 comes back in the app.Unadvise line, which shows whether the add-in returned
    // the one it was given.
    int AdviseApplicationEvents(IApplicationEvents* sink, uint32_t* cookie) override {
        log_.push_back("app.Advise");
        events_ = sink;
        *cookie = 9;
        return kHostOk;
    }
    int UnadviseApplicationEvents(uint32_t cookie) override {
        log_.push_back("app.Unadvise " + std::to_string(cookie));
        events_ = nullptr;
        return kHostOk;
    }
    int SetAddInInfo(const IAddInResources* library, IDevStudioAddIn* commands, int32_t smallBitmaps,
                     int32_t largeBitmaps, int32_t cookie) override {
        // Not a counted reference: Run may be called only after SetAddInInfo and while the add-in
        // lives.
        commands_ = commands;
        smallStripWidth_ = library->LoadBitmap(smallBitmaps).width();
        log_.push_back("app.SetAddInInfo " + std::to_string(smallBitmaps) + " " + std::to_string(largeBitmaps) +
                       " " + std::to_string(cookie));
        return kHostOk;
    }
    int AddCommand(const std::string& commandText, const std::string& method, int32_t glyph, int32_t cookie,
                   bool* accepted) override {
        // Cuts the text at the first newline, which leaves the command's name. Text without a
        // newline is taken whole, since substr accepts npos as a length.
        const std::string name = commandText.substr(0, commandText.find('\n'));
        log_.push_back("app.AddCommand " + name + " " + method + " " + std::to_string(glyph) + " " +
                       std::to_string(cookie));
        commandTexts_.push_back(commandText);
        *accepted = name != refuse_;
        return kHostOk;
    }
    int AddCommandBarButton(int32_t buttonKind, const std::string& commandName, int32_t cookie) override {
        log_.push_back("app.AddCommandBarButton " + std::to_string(buttonKind) + " " + commandName + " " +
                       std::to_string(cookie));
        return kHostOk;
    }
    int EnableModeless(bool enable) override {
        log_.push_back(enable ? "app.EnableModeless 1" : "app.EnableModeless 0");
        return kHostOk;
    }
    // Calls the add-in's method by name, as a command bound to it does.
    com::AxResult Run(const std::string& method) {
        int32_t id = 0;
        // A name that is not found returns the lookup's own error and never reaches Invoke.
        const com::AxResult found = commands_->GetIDOfName(method, &id);
        return com::Failed(found) ? found : commands_->Invoke(id);
    }
    std::string refuse_;  // the name of the command the IDE refuses
    IApplicationEvents* events_ = nullptr;
    IDevStudioAddIn* commands_ = nullptr;
    std::vector<std::string> commandTexts_;
    int smallStripWidth_ = 0;

private:
    IdeCallLog& log_;
};

// ---------------------------------------------------------------- the application

class RecordingAddInApplication : public CAddInCommandTarget {
public:
    explicit RecordingAddInApplication(IdeCallLog& log) : log_(log) {}
    // The label changes during the command, so captions refreshed afterwards read Bug List where
    // they read Defect List before.
    void OnConnect() override { Record("OnConnect"); if (connectOpens_) label_ = "Bug"; }
    void OnDisconnect() override { Record("OnDisconnect"); label_ = "Defect"; }
    void OnDefectList() override { Record("OnDefectList"); }
    void OnAddDefect() override { Record("OnAddDefect"); }
    void OnTaskList() override { Record("OnTaskList"); }
    void OnAddTask() override { Record("OnAddTask"); }
    void OnOptions(const std::string& path, int32_t hostKind) override {
        // The quotes keep an empty path visible, as in OnOptions '' 2.
        Record("OnOptions '" + path + "' " + std::to_string(hostKind));
    }
    void OnAbout() override { Record("OnAbout"); }
    void OnWorkspaceOpened(const std::string& path, int32_t hostKind) override {
        Record("OnWorkspaceOpened '" + path + "' " + std::to_string(hostKind));
    }
    // Bypasses Record, so the line stays the same whether or not buttons are enabled.
    void OnAddInConnected() override { log_.push_back("OnAddInConnected"); }
    void OnAddInDisconnected() override { log_.push_back("OnAddInDisconnected"); }
    std::string WithLabels(const std::string& text) override {
        std::string out = text;
        // Replaces one placeholder per round, 8 being the length of %DFUS_L%: in "Add %DFUS_L%" it
        // is found at 4, and the label Issue gives "Add Issue". The search starts from the front
        // again, so label_ must not contain the placeholder or the loop would not end.
        for (size_t at; (at = out.find("%DFUS_L%")) != std::string::npos;) out.replace(at, 8, label_);
        return out;
    }
    // The bar's controls; a command records whether any of them was enabled
    // while it ran.
    std::vector<std::shared_ptr<RecordingBarControl>>* controls_ = nullptr;
    bool connectOpens_ = false;  // Connect opens a database whose defects are called "Bug"
    std::string label_ = "Defect";

private:
    // Adds a suffix when at least one button is enabled at the time of the call. A test that
    // expects the bare name thus also checks that the add-in disabled the whole bar first.
    void Record(const std::string& call) {
        bool anyEnabled = false;
        if (controls_ != nullptr) {
            for (const auto& control : *controls_) anyEnabled = anyEnabled || control->enabled_;
        }
        log_.push_back(anyEnabled ? call + " (buttons enabled)" : call);
    }
    IdeCallLog& log_;
};

// The registry of the add-in's profile in the test's folder, and the
// recording application for the add-ins made during the test.
class IdeHostsTest : public ax::testing::TempFolderTest {
protected:
    // Order matters: the base's set-up comes first because dir_ is needed for the registry
    // variable, and the application must be in place before an add-in is made, since its
    // constructor asks for it.
    void SetUp() override {
        TempFolderTest::SetUp();
        registry_ = std::make_unique<ax::testing::ScopedEnv>("AX_REGISTRY_ROOT", dir_.c_str());
        SetAddInApplication(&application_);
    }
    // Undoes SetUp in reverse, so the global pointer to application_ is cleared before that member
    // is destroyed.
    void TearDown() override {
        SetAddInApplication(nullptr);
        registry_.reset();
        TempFolderTest::TearDown();
    }
    // An add-in object as its class factory makes it, held through iid's
    // interface I; *impl the object itself.
    template <class Impl, class I>
    static com::AxPtr<I> MakeAddIn(const com::Guid& iid, Impl** impl) {
        // made owns the reference; *impl is a plain pointer to the same object and is valid only
        // while the caller keeps the returned pointer.
        com::AxPtr<I> made;
        EXPECT_EQ(com::CAxObject<Impl>::Create(nullptr, nullptr, iid, made.Out()), com::S_OK);
        *impl = static_cast<Impl*>(made.Get());
        return made;
    }
    // The log's lines from the first that starts with from, up to (not
    // including) the first after it that starts with until.
    IdeCallLog Slice(const std::string& from, const std::string& until = "\x7f") const {
        // With the lines A, B1, B2, C, from B and until C give B1 and B2. The default until starts
        // no recorded line, so the slice then runs to the end of the log.
        IdeCallLog out;
        bool in = false;
        for (const auto& line : log_) {
            if (!in && line.rfind(from, 0) == 0) in = true;
            else if (in && line.rfind(until, 0) == 0) break;
            if (in) out.push_back(line);
        }
        return out;
    }
    // Declared before application_, which binds a reference to it.
    IdeCallLog log_;
    RecordingAddInApplication application_{log_};
    std::unique_ptr<ax::testing::ScopedEnv> registry_;
};

}  // namespace ax::addins
