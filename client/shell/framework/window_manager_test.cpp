// The window manager and the record window base on an offscreen frame with a
// document opened from a made-up log-on (no server: a request shows up as a
// wait-cursor pair of the recording host and, without a connection, as the
// "no connection" warning).
#include "client/shell/framework/window_manager.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include "client/shell/document/client_registry.h"
#include "client/shell/framework/basic_windows.h"
#include "client/shell/framework/edit_commands.h"
#include "client/shell/framework/framework_test_fixture.h"
#include "client/shell/framework/item_dlg.h"
#include "model/change_notification.h"
#include "model/record_lock.h"
#include "model/user.h"

namespace {

using namespace ax::client;
using ax::testing::DocumentFrameTest;
namespace reg = ax::platform::registry;

// Builds the stored open-list-windows record: a 16-bit count, then four bytes per code, copied in
// the machine's own byte order. Without a count the number of codes is used; a given count may
// disagree with the codes, so WindowState({142}, 2) is six bytes that announce two codes and hold
// one.
std::string WindowState(std::initializer_list<int32_t> codes, int16_t count = -1) {
    std::string bytes;
    const int16_t n = count >= 0 ? count : static_cast<int16_t>(codes.size());
    bytes.append(reinterpret_cast<const char*>(&n), 2);
    for (int32_t code : codes) bytes.append(reinterpret_cast<const char*>(&code), 4);
    return bytes;
}

// Adds a way to open user record windows without a server and to reach their controls by numeric
// id. Each test starts with OpenDocument, since OpenUser goes through the manager.
class WindowManagerTest : public DocumentFrameTest {
protected:
    // A user record window over a made-up user (record id) in the mode.
    CItemDlgBase* OpenUser(int32_t mode, std::initializer_list<int32_t> navigation = {5}, int32_t index = 1,
                           int32_t recordId = 5) {
        CUser user;
        user.m_recordId = recordId;
        user.FirstName.Assign("Ann");
        user.LastName.Assign("Lee");
        // Allocated on the heap because the call below passes true for ownsList; nothing here
        // deletes it.
        auto* ids = new CAdvDynamicArray();
        for (int32_t id : navigation) ids->AppendValue(id);
        // The index counts from 1: the default is the first of one entry, and {4, 5, 6} with index
        // 3 stands on record 6. The caller keeps recordId in step with the entry the index names.
        Manager()->OpenRecordWindow(kRecordKindUser, mode, ids, index, true, &user, 0);
        Settle();
        // Windows are kept in registration order, so the newest is the last. This relies on the
        // open having registered a window, as the list must not be empty here.
        return dynamic_cast<CItemDlgBase*>(Manager()->GetRegisteredWindows().back());
    }
    static QLineEdit* FirstName(CItemDlgBase* window) { return FindControl<QLineEdit>(window, 1002); }
    static QPushButton* Button(CItemDlgBase* window, int id) { return FindControl<QPushButton>(window, id); }
};

TEST_F(WindowManagerTest, AKindHasOneListWindowThatComesForwardWhenOpenedAgain) {
    OpenDocument({{kRecordKindUser, {{1, "a"}}}, {kRecordKindDefect, {}}});
    ASSERT_EQ(Manager()->OpenListWindow(kRecordKindUser), 1);
    CRecordToTrackBaseWindow* users = List(kRecordKindUser);
    // Minimised first, so that the second open has something to restore and the check on
    // isMinimized below can fail.
    users->showMinimized();
    Settle();
    ASSERT_EQ(Manager()->OpenListWindow(kRecordKindUser), 1);
    EXPECT_EQ(List(kRecordKindUser), users);
    EXPECT_FALSE(users->isMinimized()) << "restored";
    EXPECT_EQ(Children().size(), 2u) << "the defect list and one user list";
    Manager()->HideListWindow(kRecordKindUser, 1);
    EXPECT_TRUE(users->isVisible()) << "keep set: nothing happens";
    Manager()->HideListWindow(kRecordKindUser, 0);
    EXPECT_FALSE(users->isVisible());
}

// The refusal is silent: the call returns 0, the kind's slot stays null and no message box is
// recorded.
TEST_F(WindowManagerTest, AListTheUserMayNotSeeIsNeitherOpenedNorReported) {
    OpenDocument({{kRecordKindDefect, {}}}, {6, 5, 7, 8});
    EXPECT_EQ(Manager()->OpenListWindow(kRecordKindUser), 0);
    EXPECT_EQ(List(kRecordKindUser), nullptr);
    EXPECT_TRUE(services_->boxes.empty());
}

// Each case opens a document with a stored record, then compares the status texts with the order
// of opening and the manager's codes with the resulting z-order. In the first case 145 opens
// before 141, so 141 ends on top and the bottom-first codes read {145, 141} again.
TEST_F(WindowManagerTest, TheLastSessionsListWindowsOpenInTheirRecordedOrder) {
    const struct {
        std::string state;
        std::vector<int32_t> codes;
        std::vector<std::string> statusTexts;
    } cases[] = {
        {WindowState({145, 141}), {145, 141}, {"Opening report list window...", "Opening defect list window..."}},
        // Two codes announced, one there; an unknown code is passed over.
        {WindowState({142}, 2), {142}, {"Opening user list window..."}},
        {WindowState({999, 261}), {261}, {"Opening customer window..."}},
        // Nothing recorded: the defect list.
        {std::string(), {141}, {}},
    };
    for (const auto& c : cases) {
        // The host outlives the cases, so the texts of the case before have to go first.
        host_->statusTexts.clear();
        OpenDocument({{kRecordKindDefect, {}}, {kRecordKindReport, {}}, {kRecordKindUser, {}},
                      {kRecordKindCustomer, {}}},
                     {}, c.state);
        std::vector<std::string> opening;
        // Other status texts may turn up while a document opens; only those that begin with
        // "Opening" are compared.
        for (const std::string& s : host_->statusTexts)
            if (s.rfind("Opening", 0) == 0) opening.push_back(s);
        EXPECT_EQ(opening, c.statusTexts);
        EXPECT_EQ(Manager()->ListWindowCodesBottomFirst(), c.codes);
        // Closing comes before the reset, with Settle between them, so that pending window events
        // run while the document still exists.
        document_->CloseDocument();
        Settle();
        document_.reset();
        // Closing a document records its list windows in the preferences, so the record is emptied
        // to keep one case's windows out of the next.
        host_->prefs.SetWindowState(nullptr, 0);
    }
}

TEST_F(WindowManagerTest, ClosingTheDatabaseRecordsTheListsAndStopsAtAKeptRecordWindow) {
    OpenDocument({{kRecordKindUser, {{5, "Ann"}}}, {kRecordKindDefect, {}}});
    Manager()->OpenListWindow(kRecordKindUser);
    CItemDlgBase* changed = OpenUser(1);
    // The changed text is what makes this window ask when it is told to close.
    FirstName(changed)->setText("Anne");
    // Opened last, so it lies above the changed window and the closing walk, which goes from the
    // top down, reaches it first.
    CItemDlgBase* plain = OpenUser(2, {6}, 1, 6);
    (void)plain;
    // Cancel at the question makes the changed window refuse, which ends the walk and turns the
    // result of CloseDocument to false.
    services_->AnswerNext(kIdCancel);
    EXPECT_FALSE(document_->CloseDocument());
    Settle();
    EXPECT_EQ(services_->Texts(), (std::vector<std::string>{"Changes have been made.\nDo you want the changes to be saved?"}));
    // The view window above it closed; the changed one and the lists below stay.
    EXPECT_EQ(Manager()->GetRegisteredWindows().size(), 1u);
    EXPECT_FALSE(changed->IsClosing());
    // The lists are recorded even though the close was refused. The defect list (141) opened with
    // the document and the user list (142) after it, so 141 is the lower one and comes first.
    EXPECT_EQ(host_->prefs.GetWindowState(), WindowState({141, 142}));
    reg::Key key;
    std::string maximized;
    ASSERT_EQ(CreateClientKey(&key), 0);
    ASSERT_EQ(key.ReadBinary("LastMaximizedState", &maximized), 0);
    // One zero byte: the active window was not maximised when the close began.
    EXPECT_EQ(maximized, std::string(1, '\0'));
}

// With afterAddAction at 2, a new record's window (mode 3) changes the tool tips of its two
// closing buttons. Only the mode and the tips are checked; no button is pressed.
TEST_F(WindowManagerTest, TheAfterAddOptionTurnsAddIntoAddAndClose) {
    OpenDocument({{kRecordKindDefect, {}}});
    document_->GetUserDisplaySettings()->afterAddAction = 2;
    document_->CreateNew(kRecordKindUser, 0);
    Settle();
    auto* window = dynamic_cast<CItemDlgBase*>(Manager()->GetRegisteredWindows().back());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->GetItemView()->GetMode(), 3);
    EXPECT_EQ(Button(window, kCtlOkAdd)->toolTip().toStdString(), "Add & Close");
    EXPECT_EQ(Button(window, kCtlCancelClose)->toolTip().toStdString(), "Cancel Add");
}

// Follows the lock through three closes: Cancel keeps the window, No drops the edit, and an
// unchanged window closes unasked. Requests are counted as wait-cursor pairs, so a rise of exactly
// one stands for the release of the lock.
TEST_F(WindowManagerTest, ARecordWindowAsksBeforeDroppingChangesAndLetsTheLockGo) {
    OpenDocument({{kRecordKindDefect, {}}});
    CItemDlgBase* window = OpenUser(1);
    EXPECT_EQ(window->GetTitle(), "Edit User");
    EXPECT_TRUE(window->GetItemView()->HoldsLock());
    FirstName(window)->setText("Anne");
    services_->AnswerNext(kIdCancel);
    window->Close();
    Settle();
    EXPECT_FALSE(window->IsClosing()) << "Cancel keeps it open";

    // No: the edit is abandoned, the lock let go (one request), the window closes.
    const int requests = host_->waitCursorPairs;
    services_->AnswerNext(kIdNo);
    window->Close();
    Settle();
    EXPECT_EQ(host_->waitCursorPairs, requests + 1);
    EXPECT_TRUE(Manager()->GetRegisteredWindows().empty());

    // Without changes the lock goes without a question.
    CItemDlgBase* second = OpenUser(1);
    // The question from the first window is still recorded, so the boxes are cleared before the
    // second one closes.
    services_->boxes.clear();
    const int before = host_->waitCursorPairs;
    second->Close();
    Settle();
    EXPECT_EQ(host_->waitCursorPairs, before + 1);
    // Only the question about changes is ruled out; other boxes, such as the warning about the
    // missing connection, may appear.
    for (const std::string& text : services_->Texts()) EXPECT_NE(text.rfind("Changes", 0), 0u);
}

TEST_F(WindowManagerTest, NavigationButtonsFollowTheListAndItsRemovals) {
    OpenDocument({{kRecordKindDefect, {}}});
    // The default list has a single entry, so there is nowhere to go and both buttons are hidden
    // rather than disabled.
    CItemDlgBase* single = OpenUser(2);
    EXPECT_TRUE(Button(single, kCtlNext)->isHidden());
    EXPECT_TRUE(Button(single, kCtlPrevious)->isHidden());

    CItemDlgBase* window = OpenUser(2, {4, 5, 6}, 3, 6);
    CItemDlgView* view = window->GetItemView();
    EXPECT_FALSE(Button(window, kCtlNext)->isHidden());
    EXPECT_FALSE(Button(window, kCtlNext)->isEnabled()) << "the last index";
    EXPECT_TRUE(Button(window, kCtlPrevious)->isEnabled());
    CChangeNotificationList notices;
    // Record 5 leaves {4, 5, 6} while the window stands on index 3. The entry removed lies before
    // it, so the index drops to 2 and the count to 2: the window is still on record 6, still the
    // last, and Next stays disabled.
    notices.Add(5, kRecordKindUser, 3);
    window->OnChangeNotifications(&notices);
    EXPECT_EQ(view->GetIndex(), 2);
    EXPECT_EQ(view->GetNavigationList()->GetCount(), 2);
    EXPECT_FALSE(Button(window, kCtlNext)->isEnabled());
}

TEST_F(WindowManagerTest, ARecordLockedElsewhereIsReadOnlyUntilTheLockGoes) {
    OpenDocument({{kRecordKindDefect, {}}});
    auto* lock = new CRecordLock();
    lock->m_recordId = 5;
    lock->m_recordKind = kRecordKindUser;
    lock->m_userId = 12;
    lock->m_session = 900;
    // The lock has to be in the cache before the window opens, because its state is checked
    // straight after opening, with no change notice in between. The cache's list is handed the
    // heap object.
    document_->GetCache()->GetLocks().AppendIfNotNull(lock);
    CItemDlgBase* window = OpenUser(1);
    EXPECT_TRUE(window->GetItemView()->IsLockedElsewhere());
    EXPECT_FALSE(Button(window, kCtlLockedBy)->isHidden());
    EXPECT_FALSE(Button(window, kCtlOkAdd)->isEnabled());
    EXPECT_TRUE(FirstName(window)->isReadOnly());

    // Paste stays off on the read-only edit even with text on the clipboard.
    QApplication::clipboard()->setText(QStringLiteral("pasted"));
    window->ShowAndActivate();
    FirstName(window)->setFocus();
    Settle();
    CCmdUI paste(kCmdPaste);
    window->OnCmdMsg(kCmdPaste, &paste);
    EXPECT_FALSE(paste.IsEnabled());
    CCmdUI copy(kCmdCopy);
    // Copy needs a selection. It stays available on the same read-only edit, which shows that
    // paste is refused for the edit's state and not because commands fail to reach it.
    FirstName(window)->selectAll();
    window->OnCmdMsg(kCmdCopy, &copy);
    EXPECT_TRUE(copy.IsEnabled());
}

}  // namespace
