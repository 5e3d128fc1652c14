// The add-in's window manager on a document logged on to the real servers,
// with recording windows whose modal run plays what a user does meanwhile.
#include "addins/core/addin_window_manager.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "addins/core/addin_servers_test_fixture.h"
#include "foundation/values/ax_array.h"
#include "model/change_notification.h"
#include "model/display_settings.h"
#include "model/record_kinds.h"
#include "model/session_rights.h"

namespace ax::addins {
namespace {

// A window that logs what it is told into a shared log and runs the test's
// step in place of the user.
class LoggingAddInWindow : public CAddInWindow {
public:
    LoggingAddInWindow(std::string name, std::vector<std::string>& log, std::function<void()> during)
        : name_(std::move(name)), log_(log), during_(std::move(during)) {}
    ~LoggingAddInWindow() override { log_.push_back(name_ + " deleted"); }
    void RunModal() override {
        log_.push_back(name_ + " runs");
        // Runs inside the modal run, so the manager still points at this window and calls made by
        // the step are nested ones.
        if (during_) during_();
    }
    void AskToClose() override { log_.push_back(name_ + " asked to close"); }
    void LookupChanged(uint32_t bits) override { log_.push_back(name_ + " lookup " + std::to_string(bits)); }
    void ChangeNotifications(CChangeNotificationList*) override { log_.push_back(name_ + " notices"); }
    void RefillFilters() override { log_.push_back(name_ + " filters"); }

private:
    std::string name_;
    // Refers to the fixture's log, which has to outlive the window because the destructor writes
    // to it too.
    std::vector<std::string>& log_;
    std::function<void()> during_;
};

// Puts logging makers in place of those registered for both kinds and restores the earlier ones
// after each test. The makers capture this, so one left registered would call into a destroyed
// fixture.
class AddInWindowManagerTest : public AddInServersTest {
protected:
    void SetUp() override {
        // Installs the add-in's host, which must be in place before LogOn makes the document that
        // takes its window manager from it.
        AddInServersTest::SetUp();
        if (HasFatalFailure()) return;
        for (int32_t kind : {kRecordKindDefect, kRecordKindTask}) {
            previousLists_.push_back(RegisterAddInListWindow(kind, [this](CDBDoc&, int32_t listed) {
                // The step is copied when the window is made, so a test has to set duringList_
                // before it opens the list.
                return std::make_unique<LoggingAddInWindow>(listed == kRecordKindDefect ? "defects" : "tasks", log_,
                                                            duringList_);
            }));
            previousRecords_.push_back(RegisterAddInRecordWindow(kind, [this](CDBDoc&, const CAddInRecordArgs& args) {
                // Kept by value so that the arguments can be examined after the window is gone.
                recordArgs_.push_back(args);
                return std::make_unique<LoggingAddInWindow>("record", log_, duringRecord_);
            }));
        }
        LogOn();
        if (HasFatalFailure()) return;
        // Borrowed, not owned: the tests use it only while document_ exists.
        manager_ = dynamic_cast<CAXAddInWindowManager*>(document_->GetWindowManager());
        ASSERT_NE(manager_, nullptr) << "the add-in's host gives the document the add-in's window manager";
    }
    void TearDown() override {
        // SetUp may have stopped early, so the vectors can be short. Index 0 holds the defect
        // maker and index 1 the task maker, as in the loop there; where one is missing, an empty
        // maker removes the kind's entry.
        RegisterAddInListWindow(kRecordKindTask, previousLists_.size() > 1 ? previousLists_[1] : nullptr);
        RegisterAddInListWindow(kRecordKindDefect, previousLists_.empty() ? nullptr : previousLists_[0]);
        RegisterAddInRecordWindow(kRecordKindTask, previousRecords_.size() > 1 ? previousRecords_[1] : nullptr);
        RegisterAddInRecordWindow(kRecordKindDefect, previousRecords_.empty() ? nullptr : previousRecords_[0]);
        AddInServersTest::TearDown();
    }

    std::vector<std::string> log_;
    std::function<void()> duringList_, duringRecord_;
    std::vector<CAddInRecordArgs> recordArgs_;
    std::vector<AddInListWindowMaker> previousLists_;
    std::vector<AddInRecordWindowMaker> previousRecords_;
    CAXAddInWindowManager* manager_ = nullptr;
};

// The opens are nested: the list's run executes duringList_, which opens the record window, whose
// run executes duringRecord_ with both windows up. That is why the record window is deleted before
// the list in the log.
TEST_F(AddInWindowManagerTest, OneListAndOneRecordWindowAtATimeEachDeletedWhenItsRunEnds) {
    CChangeNotificationList notices;
    // One entry is enough to get past the check for an empty list, which stops the other list
    // below.
    notices.AppendIfNotNull(new CChangeNotification());
    duringRecord_ = [&] {
        // From the record window: no second record window, no second list.
        EXPECT_EQ(manager_->OpenRecordWindow(kRecordKindDefect, 2, nullptr, 1, false, nullptr, 0), 0);
        // Refused because list_ is taken, before rights or makers are looked at.
        EXPECT_EQ(manager_->OpenListWindow(kRecordKindTask), 0);
        EXPECT_EQ(manager_->CountRecordWindows(kRecordKindDefect), 1);
        // Accounts for three log lines: the filters, then lookup 4 for the list and lookup 4 for
        // the record window.
        manager_->BroadcastLookupChange(4);
        CChangeNotificationList none;
        manager_->BroadcastChangeNotifications(&none);
        manager_->BroadcastChangeNotifications(&notices);
        // Closing the database fails while windows are open.
        EXPECT_FALSE(manager_->CloseAllWindows());
    };
    duringList_ = [&] {
        EXPECT_TRUE(manager_->IsDefectListVisible());
        EXPECT_EQ(manager_->OpenRecordWindow(kRecordKindDefect, 2, nullptr, 1, false, nullptr, 7), 1);
    };
    EXPECT_EQ(manager_->OpenListWindow(kRecordKindDefect), 1);
    EXPECT_EQ(log_, (std::vector<std::string>{"defects runs", "record runs", "defects filters", "defects lookup 4",
                                              "record lookup 4", "defects notices", "record notices",
                                              "record asked to close", "defects asked to close", "record deleted",
                                              "defects deleted"}));
    EXPECT_FALSE(manager_->HasListWindow());
    EXPECT_FALSE(manager_->IsDefectListVisible());
    EXPECT_TRUE(manager_->CloseAllWindows());
    // The open refused inside duringRecord_ never reached the maker, so only the outer call with
    // mode 2 and extra 7 is recorded.
    ASSERT_EQ(recordArgs_.size(), 1u);
    EXPECT_EQ(recordArgs_[0].mode, 2);
    EXPECT_EQ(recordArgs_[0].extra, 7);
    EXPECT_TRUE(services_.boxes.empty()) << ::testing::PrintToString(services_.Texts());
}

TEST_F(AddInWindowManagerTest, WhatTheUserMayNotOpenOpensNothing) {
    // No task rights.
    CAdvDynamicArray denied;
    // All four have to be denied, since a single right left over would open the task list.
    for (int32_t right : {42, 43, 44, 45}) denied.AppendValue(right);
    document_->GetSecurity()->SetDeniedRights(&denied);
    EXPECT_EQ(manager_->OpenListWindow(kRecordKindTask), 0);
    // Refused for want of a rights table, before any maker is looked up.
    EXPECT_EQ(manager_->OpenListWindow(kRecordKindUser), 0);  // no window of that kind inside the IDE
    EXPECT_TRUE(log_.empty());

    // A new record in the settings that close the window after an add.
    document_->GetUserDisplaySettings()->afterAddAction = 2;
    // The task rights are still denied, but they are asked for list windows only, so the record
    // window runs.
    EXPECT_EQ(manager_->OpenRecordWindow(kRecordKindTask, 0, nullptr, 1, false, nullptr, 0), 1);
    ASSERT_EQ(recordArgs_.size(), 1u);
    EXPECT_EQ(recordArgs_[0].mode, 3);

    // Without a document nothing opens, and the user is told why.
    document_.reset();
    // The manager asks the application it was given, here the fixture, whose document_ is now
    // null; the null passed as its own document does not decide this.
    CAXAddInWindowManager orphan(nullptr, *this);
    EXPECT_EQ(orphan.OpenListWindow(kRecordKindDefect), 0);
    // Exactly one text, so the refusals for rights and kind above showed no message.
    EXPECT_EQ(services_.Texts(), (std::vector<std::string>{kNotConnectedText}));
}

// The fixture's CloseDatabase only counts, so document_ stays usable after the close is asked for.
TEST_F(AddInWindowManagerTest, ALostLogOnClosesTheDatabaseQuietlyOnceTheWindowEnds) {
    duringList_ = [&] {
        // Ends the session on the server while the connection still believes in it; the handshake
        // that follows makes the document notice.
        DropSession();
        // The list's next request finds the session gone.
        document_->SendHandshake();
        // The session is known to be lost by now, but CloseIfLogOnLost runs only after Run has
        // deleted the window.
        EXPECT_EQ(databaseCloses_, 0) << "not while the window runs";
    };
    EXPECT_EQ(manager_->OpenListWindow(kRecordKindDefect), 1);
    // One close for one finished window, although the loss was noticed during its run.
    EXPECT_EQ(databaseCloses_, 1);
    for (const std::string& text : services_.Texts()) EXPECT_NE(text, kNotConnectedText);
}

}  // namespace
}  // namespace ax::addins
