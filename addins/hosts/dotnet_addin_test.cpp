/*
 * Drives the .NET add-in object against a recording IDE and compares the log of calls line by
 * line. Connect passes the recorded IDE in through OnConnection; the add-in's calls, and the
 * application commands it triggers, then land in log_ in the order they happen. The tests clear
 * log_ before a step to look at that step alone. They cover a full connect and disconnect,
 * connections that break off part-way, and the solution path handed to the application.
 */
#include "addins/hosts/dotnet_addin.h"

#include "addins/hosts/recording_ide_hosts_test_fixture.h"

namespace ax::addins {
namespace {

class DotNetAddInTest : public IdeHostsTest {
protected:
    void SetUp() override {
        // The base SetUp must run first: it installs the application that the add-in's constructor
        // reads.
        IdeHostsTest::SetUp();
        held_ = MakeAddIn<CDotNetAddIn, IDotNetExtensibility>(IID_IDotNetExtensibility, &addIn_);
    }
    void Connect(int32_t mode) {
        EXPECT_EQ(addIn_->OnConnection(ide_, mode, instance_, nullptr), kHostOk);
        // Lets each recorded command notice whether a button was enabled; the pointer stays usable
        // only while this bar lives.
        if (ide_->bar_) application_.controls_ = &ide_->bar_->controls_->made_;
    }
    bool Click(int position) {
        // position counts from 1 as the bar's positions do, so 7 reaches element 6, Options.
        return ide_->clicks_.Of(ide_->bar_->controls_->made_.at(position - 1).get())->Click();
    }

    CDotNetAddIn* addIn_ = nullptr;
    com::AxPtr<IDotNetExtensibility> held_;
    std::shared_ptr<RecordingDotNetIDE> ide_ = RecordingDotNetIDE::Make(log_);
    std::shared_ptr<IHostObject> instance_ = std::make_shared<IDotNetAddInInstance>();
};

TEST_F(DotNetAddInTest, TheBarComesFromTheCommandServiceWithEightButtonsAndGoesBackToIt) {
    Connect(kConnectAfterStartup);
    // The expected place is the middle of the recorded window: top 100 + (701 - 40) / 2 = 430,
    // left 50 + (1001 - 200) / 2 = 450, halves dropped.
    IdeCallLog expected = {"commands.AddCommandBar Ambrix Pro 23 noparent 4", "bar.Set Position 4",
                           "bar.Set Top 430", "bar.Set Left 450"};
    for (int i = 1; i <= 8; ++i) expected.push_back("controls.Add type=1 id=1 before=" + std::to_string(i) + " temp=0");
    for (const char* caption :
         {"Connect", "Disconnect", "Defect List", "Add Defect", "Task List", "Add Task", "Options", "About"}) {
        // The list holds 12 lines here at first, so 12 - 11 gives control1, and each added line
        // raises the number by one.
        expected.push_back("control" + std::to_string(expected.size() - 11) + ".SetCaption " + caption);
    }
    for (int i = 1; i <= 8; ++i) expected.push_back("control" + std::to_string(i) + ".PasteFace 32x32");
    expected.push_back("ide.Events");
    for (int i = 1; i <= 8; ++i) expected.push_back("events" + std::to_string(i) + ".Advise");
    expected.push_back("solutionEvents.Advise");
    expected.push_back("bar.Set Visible -1");
    expected.push_back("OnAddInConnected");
    EXPECT_EQ(log_, expected);

    auto bar = ide_->bar_;
    // Stands for a bar moved by the user; disconnecting must save this 12.
    bar->values_[BarProperty::Top] = 12;
    const long barHolders = bar.use_count();
    log_.clear();
    addIn_->OnDisconnection(0, nullptr);
    expected.clear();
    for (int i = 1; i <= 8; ++i) expected.push_back("events" + std::to_string(i) + ".Unadvise");
    expected.push_back("solutionEvents.Unadvise");
    for (int i = 1; i <= 8; ++i) expected.push_back("control" + std::to_string(i) + ".Delete");
    expected.push_back("commands.RemoveCommandBar");
    expected.push_back("bar.Delete");
    // The application hears that the add-in went (it logs off).
    expected.push_back("OnAddInDisconnected");
    EXPECT_EQ(log_, expected);
    EXPECT_EQ(GetAddInProfileInt("DotNetAddIn", "ToolbarTop", 0), 12);
    EXPECT_EQ(GetAddInProfileInt("DotNetAddIn", "ToolbarVisible", 0), -1);
    EXPECT_EQ(GetAddInProfileInt("VBAddIn", "ToolbarTop", 0), 0) << "a section of its own";
    // The recording IDE's interfaces share its reference count, so 1 means the add-in kept none of
    // them.
    EXPECT_EQ(ide_.use_count(), 1);
    EXPECT_EQ(instance_.use_count(), 1);
    EXPECT_EQ(bar.use_count(), barHolders - 1) << "the add-in let the bar go";
}

TEST_F(DotNetAddInTest, ABarThatCannotBeBuiltIsRemovedThroughTheCommandServiceAndTheConnectionStillSucceeds) {
    struct Case {
        const char* what;
        bool noEvents, noSolutionEvents;
        int failControlAt;
    };
    for (const Case& c : {Case{"no events object", true, false, 0}, Case{"no solution events", false, true, 0},
                          Case{"the last control cannot be added", false, false, 8}}) {
        SCOPED_TRACE(c.what);
        // The cases reuse one add-in, so each also checks that the failure before it left the
        // object ready to connect again.
        log_.clear();
        ide_->noEvents_ = c.noEvents;
        ide_->noSolutionEvents_ = c.noSolutionEvents;
        ide_->failControlAt_ = c.failControlAt;
        Connect(kConnectAfterStartup);
        EXPECT_FALSE(addIn_->HasBar());
        const IdeCallLog tail = Slice("commands.RemoveCommandBar");
        EXPECT_EQ(tail, (IdeCallLog{"commands.RemoveCommandBar", "bar.Delete"}));
        int advised = 0, unadvised = 0;
        for (const auto& line : log_) {
            // The search is case-sensitive, so .Unadvise does not count as .Advise. Without
            // solution events both counts reach 8; in the other two cases both stay 0.
            advised += line.find(".Advise") != std::string::npos;
            unadvised += line.find(".Unadvise") != std::string::npos;
        }
        EXPECT_EQ(advised, unadvised) << "every sink joined is left again";
        EXPECT_EQ(ide_.use_count(), 1);
        EXPECT_EQ(instance_.use_count(), 1);
        const size_t before = log_.size();
        addIn_->OnDisconnection(0, nullptr);
        // An add-in that never told the application it connected does not report a disconnection
        // either.
        EXPECT_EQ(log_.size(), before);
    }
}

TEST_F(DotNetAddInTest, TheSolutionOpenedAndOptionsPassTheSolutionsFullNameWithHostKindTwo) {
    Connect(kConnectStartup);
    ide_->solutionName_ = "/home/dev/shop/Shop.sln";
    application_.label_ = "Issue";
    log_.clear();
    ide_->solutionEvents_->sink_->Opened();
    // The command's line has no (buttons enabled) suffix, which shows that the buttons were
    // disabled while it ran.
    EXPECT_EQ(Slice("OnWorkspaceOpened"),
              (IdeCallLog{"OnWorkspaceOpened '/home/dev/shop/Shop.sln' 2", "control1.SetCaption Connect",
                          "control2.SetCaption Disconnect", "control3.SetCaption Issue List",
                          "control4.SetCaption Add Issue", "control5.SetCaption Task List",
                          "control6.SetCaption Add Task", "control7.SetCaption Options",
                          "control8.SetCaption About"}));

    // An IDE that gives no name: no command, but the captions are refreshed.
    ide_->hasSolutionName_ = false;
    application_.label_ = "Defect";
    log_.clear();
    ide_->solutionEvents_->sink_->Opened();
    // Eight captions and nothing else: the command was skipped.
    EXPECT_EQ(log_.size(), 8u);
    EXPECT_EQ(log_.at(2), "control3.SetCaption Defect List");

    log_.clear();
    EXPECT_TRUE(Click(7));
    EXPECT_EQ(log_, IdeCallLog{"OnOptions '' 2"}) << "no solution: an empty path";
    ide_->hasSolutionName_ = true;
    log_.clear();
    EXPECT_TRUE(Click(7));
    EXPECT_EQ(log_, IdeCallLog{"OnOptions '/home/dev/shop/Shop.sln' 2"});
    addIn_->OnDisconnection(0, nullptr);
}

}  // namespace
}  // namespace ax::addins
