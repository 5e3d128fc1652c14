/*
 * Drives the VB6 add-in against a recording IDE whose calls land in one shared log, so the tests
 * can check order as well as outcome. Connect makes a fresh recording IDE each time while the
 * add-in object stays the same, which means that anything surviving from one connection to the
 * next came through the add-in or the profile. The tests cover a full connect and disconnect
 * cycle, connections that fail half-way, and clicks sent through the recorded event sources.
 */
#include "addins/hosts/vb_addin.h"

#include "addins/hosts/recording_ide_hosts_test_fixture.h"

namespace ax::addins {
namespace {

class VBAddInTest : public IdeHostsTest {
protected:
    void SetUp() override {
        IdeHostsTest::SetUp();
        // held_ owns the reference that keeps the object alive; addIn_ is a plain pointer for
        // calling the class directly.
        held_ = MakeAddIn<CVBAddIn, IVBExtensibility>(IID_IVBExtensibility, &addIn_);
    }
    void Connect(int32_t mode) {
        vbe_ = RecordingVBE::Make(log_);
        // The failure switches are copied into the new IDE, so a test has to set them before it
        // calls Connect.
        vbe_->noEvents_ = noEvents_;
        vbe_->failControlAt_ = failControlAt_;
        EXPECT_EQ(addIn_->OnConnection(vbe_, mode, instance_, nullptr), kHostOk);
        // Gives the application the recorded buttons, so that their state can be looked at while a
        // command runs. No bar means nothing to hand over.
        if (vbe_->bar_) application_.controls_ = &vbe_->bar_->controls_->made_;
    }
    // Clicks the button at position (1 the first); whether it was handled.
    bool Click(int position) {
        // The made controls count from 0 and positions from 1, so position 1 is made_[0]; at()
        // throws for a position that has no button.
        auto* control = vbe_->bar_->controls_->made_.at(position - 1).get();
        return vbe_->clicks_.Of(control)->Click();
    }
    std::string Caption(int position) const { return vbe_->bar_->controls_->made_.at(position - 1)->caption_; }

    CVBAddIn* addIn_ = nullptr;
    com::AxPtr<IVBExtensibility> held_;
    std::shared_ptr<RecordingVBE> vbe_;
    std::shared_ptr<IHostObject> instance_ = std::make_shared<IHostObject>();
    bool noEvents_ = false;
    int failControlAt_ = 0;
};

TEST_F(VBAddInTest, TheBarIsBuiltInOrderCentredOnFirstRunAndItsPlaceCarriesToTheNextRun) {
    Connect(kConnectStartup);
    // The order matters here: place restored before the buttons are added, sinks advised after the
    // captions and faces, and the application told last, once the bar is complete.
    const IdeCallLog built = {
        "bars.Add Ambrix Pro 4 temp=0", "bar.SetProtection 1", "bar.Set Position 4",
        // centred on the 1001 by 701 window at 100, 50: 100 + 350 - 20, 50 + 500 - 100
        "bar.Set Top 430", "bar.Set Left 450",
        "controls.Add type=1 id=1 before=1 temp=0", "controls.Add type=1 id=2 before=2 temp=0",
        "controls.Add type=1 id=3 before=3 temp=0", "controls.Add type=1 id=4 before=4 temp=0",
        "controls.Add type=1 id=5 before=5 temp=0", "controls.Add type=1 id=6 before=6 temp=0",
        "controls.Add type=1 id=7 before=7 temp=0",
        "control1.SetCaption Connect", "control2.SetCaption Disconnect", "control3.SetCaption Defect List",
        "control4.SetCaption Add Defect", "control5.SetCaption Task List", "control6.SetCaption Add Task",
        "control7.SetCaption About",
        "control1.PasteFace 32x32", "control2.PasteFace 32x32", "control3.PasteFace 32x32",
        "control4.PasteFace 32x32", "control5.PasteFace 32x32", "control6.PasteFace 32x32",
        "control7.PasteFace 32x32",
        "vbe.Events", "events1.Advise", "events2.Advise", "events3.Advise", "events4.Advise", "events5.Advise",
        "events6.Advise", "events7.Advise", "OnAddInConnected"};
    EXPECT_EQ(log_, built);
    // Connected at start-up: the start-up-complete call sets the visibility.
    addIn_->OnStartupComplete(nullptr);
    EXPECT_EQ(log_.back(), "bar.Set Visible -1");

    // The user docks the bar and hides it; disconnection keeps that.
    auto bar = vbe_->bar_;
    bar->values_ = {{BarProperty::Position, 1}, {BarProperty::Top, 5}, {BarProperty::Left, 6},
                    {BarProperty::RowIndex, 2}, {BarProperty::Visible, 0}};
    // Counted while the add-in still holds the bar, so its release shows below as exactly one
    // holder fewer, whatever the recording objects keep.
    const long barHolders = bar.use_count();
    log_.clear();
    addIn_->OnDisconnection(0, nullptr);
    EXPECT_EQ(log_, (IdeCallLog{"events1.Unadvise", "events2.Unadvise", "events3.Unadvise", "events4.Unadvise",
                                "events5.Unadvise", "events6.Unadvise", "events7.Unadvise", "control1.Delete",
                                "control2.Delete", "control3.Delete", "control4.Delete", "control5.Delete",
                                "control6.Delete", "control7.Delete", "bar.Delete", "OnAddInDisconnected"}));
    EXPECT_EQ(vbe_.use_count(), 1) << "the IDE is released";
    EXPECT_EQ(instance_.use_count(), 1) << "the add-in instance is released";
    EXPECT_EQ(bar.use_count(), barHolders - 1) << "the add-in let the bar go";

    // Loaded again from the add-in manager after start-up: the stored place,
    // and visible at once.
    log_.clear();
    // This IDE is new and has none of the values set above, so the place 1, 5, 6, 2 can only come
    // from what the disconnection stored.
    Connect(kConnectAfterStartup);
    EXPECT_EQ(Slice("bar.Set ", "controls.Add"),
              (IdeCallLog{"bar.Set Position 1", "bar.Set Top 5", "bar.Set Left 6", "bar.Set RowIndex 2"}));
    // The stored visibility is 0, yet a connection after start-up shows the bar (-1); the 0 is
    // applied only by OnStartupComplete.
    EXPECT_EQ(Slice("bar.Set Visible"), (IdeCallLog{"bar.Set Visible -1", "OnAddInConnected"}));
    addIn_->OnStartupComplete(nullptr);
    EXPECT_EQ(log_.back(), "bar.Set Visible 0") << "the stored visibility";
    addIn_->OnDisconnection(0, nullptr);
}

TEST_F(VBAddInTest, ABarThatCannotBeBuiltLeavesNothingBehindAndDisconnectionThenDoesNothing) {
    struct Case {
        const char* what;
        bool noEvents;
        int failControlAt;
    };
    // The first case fails after the buttons were added, the second while they are being added.
    // Both use the mode that would show a finished bar, and the second reuses the add-in that
    // failed in the first.
    for (const Case& c : {Case{"no events object", true, 0}, Case{"a control that cannot be added", false, 4}}) {
        SCOPED_TRACE(c.what);
        log_.clear();
        noEvents_ = c.noEvents;
        failControlAt_ = c.failControlAt;
        Connect(kConnectAfterStartup);
        EXPECT_FALSE(addIn_->HasBar());
        // Held here because the checks look at the bar after the add-in has dropped it.
        auto bar = vbe_->bar_;
        EXPECT_TRUE(bar->deleted_);
        for (const auto& control : bar->controls_->made_) EXPECT_TRUE(control->deleted_);
        for (const auto& line : log_) EXPECT_EQ(line.find("Advise"), std::string::npos) << line;
        EXPECT_EQ(std::count(log_.begin(), log_.end(), "bar.Set Visible -1"), 0) << "not shown";
        EXPECT_EQ(vbe_.use_count(), 1);
        EXPECT_EQ(instance_.use_count(), 1);

        const size_t before = log_.size();
        addIn_->OnDisconnection(0, nullptr);
        EXPECT_EQ(log_.size(), before);
        // -7 is the default passed in, so getting it back means that the profile holds no such
        // entry.
        EXPECT_EQ(GetAddInProfileInt("VBAddIn", "ToolbarPosition", -7), -7) << "no state saved";
    }
}

TEST_F(VBAddInTest, AClickRunsItsCommandWithTheButtonsDisabledAndConnectAndDisconnectRefreshTheLabels) {
    Connect(kConnectStartup);
    // Makes the connect command open a database, whose word for a defect is "Bug"; the two
    // captions with the placeholder change with it.
    application_.connectOpens_ = true;
    log_.clear();
    EXPECT_TRUE(Click(1));
    EXPECT_EQ(log_.front(), "OnConnect") << "no button enabled while the command ran";
    EXPECT_EQ(Caption(3), "Bug List");
    EXPECT_EQ(Caption(4), "Add Bug");
    for (const auto& control : vbe_->bar_->controls_->made_) EXPECT_TRUE(control->enabled_);

    struct Case {
        int position;
        const char* call;
    };
    for (const Case& c : {Case{3, "OnDefectList"}, Case{4, "OnAddDefect"}, Case{5, "OnTaskList"},
                          Case{6, "OnAddTask"}, Case{7, "OnAbout"}}) {
        log_.clear();
        EXPECT_TRUE(Click(c.position));
        // The whole log is compared, so a single SetCaption after one of these commands would fail
        // the test.
        EXPECT_EQ(log_, IdeCallLog{c.call}) << "and no captions refreshed";
    }
    EXPECT_TRUE(Click(2));
    // Captions are set from the first button to the seventh, so this last entry shows that the
    // refresh ran through to the end.
    EXPECT_EQ(log_.back(), "control7.SetCaption About");
    EXPECT_EQ(Caption(3), "Defect List");
    EXPECT_EQ(Caption(4), "Add Defect");
    addIn_->OnDisconnection(0, nullptr);
}

}  // namespace
}  // namespace ax::addins
