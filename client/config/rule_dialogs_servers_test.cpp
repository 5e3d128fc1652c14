// The rule dialogs against both real servers on 127.0.0.1, started once for
// the suite: rules made in the dialogs through the Configure menu's
// operations are stored by the server and applied by it to the next defect
// saved (its assignment, its mail in the queue), and the dialogs' checks,
// button states and Cancel with No work on the managers the server hands out.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>

#include "client/config/config_mail_servers_test_fixture.h"
#include "client/config/config_windows.h"
#include "client/config/records/config_list_edit.h"
#include "client/config/rule_set_dialog.h"
#include "client/shell/controls/check_controls.h"
#include "client/shell/document/db_doc.h"
#include "client/shell/framework/commands.h"
#include "client/shell/framework/window_installation.h"
#include "messages/ax_all_messages.h"
#include "model/defect.h"
#include "model/defect_filter.h"
#include "model/field_item_name.h"
#include "model/filter.h"
#include "model/lookup.h"
#include "model/record_kinds.h"
#include "model/record_list.h"
#include "model/record_lock.h"
#include "model/rule.h"
#include "model/rule_manager.h"
#include "model/user.h"
#include "model/workflow.h"
#include "testing/qt/user_input.h"

using namespace ax::client;

namespace ax::testing {
namespace {


// The tests share one pair of servers, so rules and filters saved by one are still stored when the
// next runs. A test queues handlers with Expect under a dialog's number before it starts the
// operation that opens that dialog, and afterwards expects script_ to be empty. A handler left in
// the queue means that its dialog did not open.
class RuleDialogsServersTest : public ConfigMailServersTest {
protected:
    static void SetUpTestSuite() { StartSuiteServers("ax_rules", 1); }
    static void TearDownTestSuite() {
        // The defect saved under the notification rule left its mail in the queue.
        servers_.Stop([](TwoServers& stopped) {
            std::vector<std::string> subjects;
            std::string why;
            EXPECT_TRUE(stopped.QueuedMailSubjects(&subjects, &why)) << why;
            EXPECT_EQ(static_cast<int>(subjects.size()), mailsExpected_) << ::testing::PrintToString(subjects);
        });
    }

    CAXLookup* Lookup() const { return document_->GetLookup(); }
    // Gives -1 for an unknown login, so a caller must check for a positive id before it ticks or
    // compares the user.
    int32_t UserId(const char* login) const {
        const CUser* user = Lookup()->m_users.list->FindByLoginName(CAXString(login));
        return user != nullptr ? user->GetRecordId() : -1;
    }
    // A filter of the administrator's that every defect passes (summary contains "e").
    int32_t SaveEveryDefectFilter(const char* name) {
        CDefectFilter filter;
        // The filter has no record id of its own yet. The id it gets is looked up by name below,
        // once the filter is stored.
        filter.m_recordId = -1;
        filter.m_name.Assign(name);
        filter.m_owner = document_->GetCurrentUserId();
        auto* row = new FilterRow();
        auto* contains = new CDefectStringContainsRestriction();
        contains->m_fieldId = 2;
        contains->m_search.Assign("e");
        row->m_restriction = contains;
        filter.InsertRow(1, row);
        int32_t extra = 0;
        EXPECT_TRUE(document_->SaveItemToTrack(kRecordKindDefectFilter, &filter, 0, &extra));
        // The lookup is searched only after the handshake and Settle, because the list read below
        // is the client's own copy and not the server's answer to the save.
        document_->SendHandshake();
        Settle();
        const CItemToTrackList* filters = Lookup()->m_filters.list;
        // Items count from 1. The cast passes over entries that are not filters, and a null list
        // goes straight to the failure below.
        for (int32_t i = 1; filters != nullptr && i <= filters->GetCount(); ++i)
            if (const auto* f = dynamic_cast<const CFilterBase*>(filters->GetItem(i));
                f && f->m_name.CompareText(name, false) == 0)
                return f->GetRecordId();
        ADD_FAILURE() << "the filter " << name << " did not reach the lookup";
        return 0;
    }
    // A new defect saved through the document; the server's copy of it.
    std::unique_ptr<CDefect> SaveNewDefect(const char* summary) {
        std::unique_ptr<CItemToTrack> item(document_->CreateNewItem(kRecordKindDefect));
        auto* defect = dynamic_cast<CDefect*>(item.get());
        defect->m_summary.Assign(summary);
        // The new defect takes the first type of the pick list, and keeps the type it was created
        // with when the list is null or empty.
        const CFieldItemNameList* types = Lookup()->GetPickList(AXFourCC("type"));
        if (types != nullptr && types->GetCount() > 0) defect->m_type = types->GetName(1)->GetRecordId();
        int32_t extra = 0;
        EXPECT_TRUE(document_->SaveItemToTrack(kRecordKindDefect, defect, 0, &extra));
        // The save gives no record id back here, so the defect is found as the highest id in the
        // record list: with rows 4, 9 and 7 it is 9. This holds as long as nobody else saves a
        // defect in between.
        CAXRecordListData* list = document_->GetRecordList(kRecordKindDefect, nullptr, true, false);
        int32_t newest = -1;
        for (int32_t r = 1; list != nullptr && list->m_list != nullptr && r <= list->m_list->GetRowCount();
             ++r)
            newest = std::max(newest, list->m_list->GetRowRecordId(r));
        auto* stored =
            dynamic_cast<CDefect*>(document_->GetCachedRecord(kRecordKindDefect, newest, kModeView, nullptr));
        if (stored == nullptr) return nullptr;
        auto copy = std::make_unique<CDefect>();
        // The cached record stays with the document. Writing it to wire bytes and reading them
        // into a new CDefect gives the caller a copy of its own, whatever happens to the cache
        // later.
        ReadWireBytes(*copy, WireBytes(*stored));
        return copy;
    }

    // Clicks a button as long as it exists and is enabled. A failed ASSERT leaves only this
    // helper, not the handler that called it, so the handler's next lines still run after the
    // failure is recorded. The same goes for the other helpers that use ASSERT.
    static void Press(QWidget* dialog, int id) {
        auto* button = FindControl<QPushButton>(dialog, id);
        ASSERT_NE(button, nullptr) << id;
        ASSERT_TRUE(button->isEnabled()) << id;
        button->click();
    }
    static void Tick(QWidget* dialog, int id, bool on = true) {
        auto* box = FindControl<QCheckBox>(dialog, id);
        ASSERT_NE(box, nullptr) << id;
        box->setChecked(on);
    }
    // Picks the entry by the id stored with it, not by its text. findData gives -1 for an id the
    // combo does not offer, and the check stops that from clearing the selection.
    static void Choose(QWidget* dialog, int id, int32_t data) {
        auto* combo = FindControl<QComboBox>(dialog, id);
        ASSERT_NE(combo, nullptr) << id;
        ASSERT_GE(combo->findData(data), 0) << id << " offers " << data;
        combo->setCurrentIndex(combo->findData(data));
    }
    // Picks by position, counted from 0, for combos whose entry ids the test does not know. Index
    // 1 is the second entry, so the combo must hold at least two.
    static void ChooseIndex(QWidget* dialog, int id, int index) {
        auto* combo = FindControl<QComboBox>(dialog, id);
        ASSERT_NE(combo, nullptr) << id;
        ASSERT_GT(combo->count(), index) << id;
        combo->setCurrentIndex(index);
    }
    static void Name(QWidget* dialog, const char* name) {
        FindControl<QLineEdit>(dialog, 1629)->setText(name);
    }
    // Clears the selection first, so that the buttons pressed next act on this row alone. Rows
    // count from 0.
    static void SelectRow(QWidget* dialog, int row) {
        auto* rows = FindControl<CCustomListCtrl>(dialog, 1002);
        rows->clearSelection();
        rows->SetRowSelected(row, true);
    }
    static std::vector<std::string> RowNames(QWidget* dialog) {
        auto* rows = FindControl<CCustomListCtrl>(dialog, 1002);
        std::vector<std::string> names;
        for (int r = 0; r < rows->GetItemCount(); ++r) names.push_back(rows->GetItemText(r, 0));
        return names;
    }
    // Selects the panel's trigger entry of that id.
    static void SelectTrigger(QWidget* dialog, int32_t entryId) {
        // Compares the id that FillTriggerList stores under Qt::UserRole, since the visible text
        // changes with the rule counts.
        auto* triggers = FindControl<QListWidget>(dialog, 2113);
        ASSERT_NE(triggers, nullptr);
        for (int r = 0; r < triggers->count(); ++r)
            if (triggers->item(r)->data(Qt::UserRole).toInt() == entryId) {
                triggers->setCurrentRow(r);
                return;
            }
        ADD_FAILURE() << "no trigger entry " << entryId;
    }
    // Asks for the current item anew on each call. FillTriggerList deletes and rebuilds the items
    // after a rules dialog ends with OK, so an item pointer kept from before would be dangling.
    static std::string TriggerText(QWidget* dialog) {
        return FindControl<QListWidget>(dialog, 2113)->currentItem()->text().toStdString();
    }

    // Static, because TearDownTestSuite has no test object to read from. It stays 0 unless the
    // first test reaches its last line, so a run of the second test alone expects an empty mail
    // queue.
    static inline int mailsExpected_ = 0;
};

// The dialogs nest: 2764 in the trigger dialog opens the rules dialog, and each 1004 there opens a
// rule editor. A press that opens a dialog returns when that dialog has closed, so the lines after
// it see the result. Handlers are queued from the outermost dialog inwards.
TEST_F(RuleDialogsServersTest, RulesMadeOrderedAndActivatedInTheDialogsAssignAndMailTheNextDefect) {
    const int32_t filter = SaveEveryDefectFilter("Everything with an e");
    const int32_t clerk = UserId(kConfigClerk);
    const int32_t admin = document_->GetCurrentUserId();
    ASSERT_GT(clerk, 0);
    // For auto-assignment the state id is also the entry id in the trigger list, so it serves both
    // SelectTrigger here and FindRuleList further down.
    const int32_t state = Lookup()->m_workflow->GetDefaultStateId();
    ASSERT_TRUE(Lookup()->HasAutoAssignEvents());

    // Two rules for the default state; the second moves to the top, and the
    // other is made inactive and active again.
    std::vector<std::string> order;
    Expect("456", [&](QDialog* d) {
        SelectTrigger(d, state);
        Press(d, 2764);
        // Read after the rules dialog closed with OK, when the panel has filled its list again and
        // the text carries the new counts.
        order.push_back(TriggerText(d));
        Press(d, 1);
    });
    Expect("460", [&](QDialog* d) {
        Press(d, 1004);
        Press(d, 1004);
        EXPECT_EQ(RowNames(d), (std::vector<std::string>{"Entered by", "Clerk"}));
        // No row is selected by hand here. The rule added last is the selected one, so at row 1 of
        // 0 to 1 it can go up but not down, and the next press moves "Clerk".
        EXPECT_TRUE(FindControl<QPushButton>(d, 2688)->isEnabled());
        EXPECT_FALSE(FindControl<QPushButton>(d, 2689)->isEnabled()) << "the last row cannot move down";
        Press(d, 2688);
        EXPECT_EQ(RowNames(d), (std::vector<std::string>{"Clerk", "Entered by"}));
        EXPECT_FALSE(FindControl<QPushButton>(d, 2688)->isEnabled()) << "the first row cannot move up";
        // After the move row 1 is "Entered by". Two presses on 1437 switch it off and on again,
        // which is why the trigger text is expected to report 2 rules with 2 enabled.
        SelectRow(d, 1);
        EXPECT_EQ(FindControl<QPushButton>(d, 1437)->text().toStdString(), "Inactivate");
        Press(d, 1437);
        EXPECT_EQ(FindControl<QPushButton>(d, 1437)->text().toStdString(), "Activate");
        Press(d, 1437);
        Press(d, 1);
    });
    auto rule = [&](const char* name, int check) {
        // The handler runs long after this lambda has returned, when the editor opens, so it must
        // copy name and check. The names are string literals, and their pointers stay valid.
        Expect("461", [=](QDialog* d) {
            Name(d, name);
            Choose(d, 1022, filter);
            Tick(d, check);
            if (check == 1024) FindControl<CMultiUserComboBox>(d, 2781)->SetCheckById(clerk, true);
            ChooseIndex(d, 2767, 1);
            Press(d, 1);
        });
    };
    // The order of these two calls matters: the first press of 1004 gets "Entered by" and the
    // second gets "Clerk", which gives the row order checked above.
    rule("Entered by", 1027);
    rule("Clerk", 1024);
    document_->ConfigureAutoAssignRules();
    Settle();
    EXPECT_TRUE(script_.empty());
    // A message box at this point would mean that a rule or the save was refused, so none may have
    // been shown.
    EXPECT_TRUE(services_->boxes.empty()) << ::testing::PrintToString(services_->Texts());
    ASSERT_EQ(order.size(), 1u);
    EXPECT_NE(order[0].find(" [2 rules, 2 enabled]"), std::string::npos) << order[0];

    // A system notification rule mails the administrator when a defect is created.
    Expect("456", [&](QDialog* d) {
        // The trigger's own number serves as the entry id here, as TriggerOfEntry takes ids below
        // 100 as the trigger type with value 0.
        SelectTrigger(d, kTriggerCreated);
        Press(d, 2764);
        Press(d, 1);
    });
    Expect("457", [&](QDialog* d) {
        Press(d, 1004);
        EXPECT_EQ(RowNames(d), (std::vector<std::string>{"Tell me"}));
        EXPECT_FALSE(FindControl<QWidget>(d, 2345)->isVisible());
        Press(d, 1);
    });
    Expect("458", [&](QDialog* d) {
        Name(d, "Tell me");
        Choose(d, 1022, filter);
        Tick(d, 1024);
        FindControl<CMultiUserComboBox>(d, 2422)->SetCheckById(admin, true);
        ChooseIndex(d, 2767, 1);
        Press(d, 1);
    });
    document_->ConfigureNotificationRules();
    Settle();
    EXPECT_TRUE(script_.empty());
    EXPECT_TRUE(services_->boxes.empty()) << ::testing::PrintToString(services_->Texts());

    // The server kept both sets as they were left: order, flags and actions.
    CAutoAssignRulesManager* rawAssign = nullptr;
    CRecordLock* lock = nullptr;
    std::string error;
    document_->EditAutoAssignRules(&rawAssign, &lock, &error);
    // The raw pointer goes into a unique_ptr before the first ASSERT, so an early return from the
    // test does not leak the manager.
    std::unique_ptr<CAutoAssignRulesManager> assign(rawAssign);
    delete lock;
    ASSERT_NE(assign, nullptr) << error;
    const CFilterRuleList* stateRules = assign->FindRuleList(kTriggerStateChange, state);
    ASSERT_NE(stateRules, nullptr);
    ASSERT_EQ(stateRules->CountNotDeleted(), 2);
    std::vector<std::pair<std::string, int32_t>> stored;
    // Pairs each name with its order number and sorts by that number, so the check does not depend
    // on where the list keeps a rule. "Clerk" was made second but must carry 1.
    for (int32_t i = 1; i <= stateRules->GetCount(); ++i)
        stored.emplace_back(stateRules->GetRule(i)->m_name.GetCString(), stateRules->GetRule(i)->m_order);
    std::sort(stored.begin(), stored.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    EXPECT_EQ(stored, (std::vector<std::pair<std::string, int32_t>>{{"Clerk", 1}, {"Entered by", 2}}));
    // Ends the edit opened above without saving. The rules were fetched only to be read.
    EXPECT_TRUE(document_->SaveCancelAutoAssignRules(assign.get(), &error, false)) << error;

    // The next defect passes the top rule: it is assigned to the clerk.
    std::unique_ptr<CDefect> defect = SaveNewDefect("Saved after the rules");
    ASSERT_NE(defect, nullptr);
    // Both rules use the filter, and the summary "Saved after the rules" contains an "e", so both
    // match. One assignee, the clerk, shows that the rule with order 1 decided.
    ASSERT_EQ(defect->m_assignees.GetCount(), 1);
    EXPECT_EQ(defect->m_assignees.GetValueAt(1), clerk);
    // Set last, after the defect that causes the mail has been saved. TearDownTestSuite compares
    // it with the queue.
    mailsExpected_ = 1;
}

// Runs CConfigRulesMainDlg directly on managers the test holds, without a save function, so that
// the bytes before and after can be compared. Both halves end with Cancel.
TEST_F(RuleDialogsServersTest, TheDialogsCheckTheirRulesAndCancelWithNoPutsTheRuleSetBackByteForByte) {
    const int32_t filter = SaveEveryDefectFilter("Anything with an e");
    const int32_t state = Lookup()->m_workflow->GetDefaultStateId();

    CNotifyRulesManager* rawNotify = nullptr;
    CRecordLock* lock = nullptr;
    std::string error;
    document_->GetNotifyRulesForEdit(0, &rawNotify, &lock, &error);
    std::unique_ptr<CNotifyRulesManager> notify(rawNotify);
    delete lock;
    ASSERT_NE(notify, nullptr) << error;
    // The same form the dialog uses for its own snapshot, so equal bytes mean that no list, rule
    // or order number differs.
    const std::string before = WireBytes(*notify);

    // A system rule without a recipient is refused; with one it joins a new
    // list of "any state change" (entry 100); Cancel and No drop it all.
    Expect("456", [&](QDialog* d) {
        SelectTrigger(d, 100);
        Press(d, 2764);
        // The count has to be seen before Cancel. It shows that the new list had really joined the
        // manager, so the comparison at the end tests a true restore.
        EXPECT_NE(TriggerText(d).find("[1 rules, 1 enabled]"), std::string::npos) << TriggerText(d);
        // The answer must be waiting before Cancel is pressed, because reject asks about the
        // changes as soon as it finds the bytes different.
        services_->AnswerNext(kIdNo);
        Press(d, 2);
    });
    Expect("457", [&](QDialog* d) {
        Press(d, 1004);
        Press(d, 1);
    });
    Expect("458", [&](QDialog* d) {
        // The server sends rule mail only to members of a user group: the dialog says so.
        auto* note = d->findChild<QLabel*>(QStringLiteral("noGroupNote"));
        ASSERT_NE(note, nullptr);
        EXPECT_EQ(note->text().toStdString(),
                  "A recipient who belongs to no user group gets no mail from notification rules.");
        Name(d, "Nobody");
        Choose(d, 1022, filter);
        EXPECT_FALSE(FindControl<QCheckBox>(d, 1017)->isChecked()) << "a new rule notifies on own changes";
        // OK is refused while no action is ticked, and the editor stays open, so the same handler
        // can correct the rule and press OK again. Name and filter are already set, which leaves
        // one problem in the text.
        Press(d, 1);
        ASSERT_EQ(services_->boxes.size(), 1u);
        EXPECT_EQ(
            services_->boxes[0].text,
            "The following problem(s) were found with this rule configuration:\r\n\r\n * At least one action "
            "must be specified for this rule.");
        Tick(d, 1026);
        Tick(d, 1017);
        Press(d, 1);
    });
    {
        CConfigRulesMainDlg dialog(kRuleSetSystemNotify);
        // Mode 1 makes the dialog take its snapshot. In mode 2 Cancel would close without
        // comparing or restoring anything.
        dialog.SetData(notify.get(), document_.get(), 1);
        EXPECT_EQ(dialog.DoModal(), kIdCancel);
    }
    Settle();
    EXPECT_TRUE(script_.empty());
    EXPECT_EQ(WireBytes(*notify), before);
    EXPECT_TRUE(document_->EndEditNotifyRules(0, false, &error, notify.get())) << error;

    // Auto-assignment: a rule without a filter and an event, and a default
    // action with nothing ticked, are each refused with their own texts;
    // "Make it unassigned" turns the other choices off, and such a rule
    // needs no event. Cancel and No drop it all.
    CAutoAssignRulesManager* rawAssign = nullptr;
    document_->EditAutoAssignRules(&rawAssign, &lock, &error);
    std::unique_ptr<CAutoAssignRulesManager> assign(rawAssign);
    delete lock;
    ASSERT_NE(assign, nullptr) << error;
    const std::string assignBefore = WireBytes(*assign);
    // Drops the boxes of the notification half. The handlers below count from zero and expect one
    // box in the editor and then two in the rules dialog.
    services_->boxes.clear();
    Expect("456", [&](QDialog* d) {
        SelectTrigger(d, state);
        Press(d, 2764);
        // No answer is queued for this Cancel. The rules dialog has already been cancelled, and
        // reject closes without a question when the manager's bytes equal the snapshot.
        Press(d, 2);
    });
    Expect("460", [&](QDialog* d) {
        Press(d, 1004);
        // The rule that only makes the record unassigned is listed by its
        // action alone: it names no assign event.
        const std::vector<std::string> names = RowNames(d);
        // Searches by name instead of taking row 0, because rules that the first test saved for
        // this same state may be listed too.
        const auto row = std::find(names.begin(), names.end(), "Loose");
        ASSERT_NE(row, names.end()) << ::testing::PrintToString(names);
        EXPECT_EQ(FindControl<CCustomListCtrl>(d, 1002)->GetItemText(static_cast<int>(row - names.begin()), 2),
                  "Make it unassigned");
        // Takes away the default rule's only ticked action, so OK is refused and the rules dialog
        // stays open for the next steps.
        Tick(d, 1026, false);
        Press(d, 1);
        // The editor's problems came first.
        ASSERT_EQ(services_->boxes.size(), 2u);
        EXPECT_EQ(
            services_->boxes[1].text,
            "The following problem(s) were found with the default rule configuration:\r\n\r\n * At least one "
            "action must be specified for this rule.");
        Tick(d, 1026);
        EXPECT_FALSE(FindControl<QWidget>(d, 2767)->isEnabled());
        services_->AnswerNext(kIdNo);
        Press(d, 2);
    });
    Expect("461", [&](QDialog* d) {
        Name(d, "Loose");
        // Ticks an action but leaves the filter and the event unset, so both problems must come in
        // one box, in this order.
        Tick(d, 1027);
        Press(d, 1);
        ASSERT_EQ(services_->boxes.size(), 1u);
        EXPECT_EQ(
            services_->boxes[0].text,
            "The following problem(s) were found with this rule configuration:\r\n\r\n * A filter must be "
            "selected\r\n * An assignment type event must be selected");
        // By mouse, as a user does: "Make it unassigned", the filter, OK.
        auto* unassign = FindControl<QCheckBox>(d, 1026);
        QStyleOptionButton box;
        box.initFrom(unassign);
        // Aims at the box's indicator, since a check box can be wider than the part of it that
        // reacts to a click.
        ClickOnScreen(unassign,
                      unassign->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &box, unassign).center());
        EXPECT_TRUE(unassign->isChecked());
        EXPECT_FALSE(FindControl<QWidget>(d, 1027)->isEnabled());
        // 1027 was ticked by hand above, so this shows that choosing 1026 also clears the other
        // choice and does not merely disable it.
        EXPECT_FALSE(FindControl<QCheckBox>(d, 1027)->isChecked());
        ASSERT_TRUE(PickComboEntry(FindControl<QComboBox>(d, 1022), QStringLiteral("Anything with an e")));
        ClickOnScreen(FindControl<QPushButton>(d, 1));
        // The editor closed with the filter chosen and still no event, so the event is not
        // demanded for a rule that only unassigns.
        EXPECT_FALSE(d->isVisible());
    });
    {
        CConfigRulesMainDlg dialog(kRuleSetAutoAssign);
        dialog.SetData(assign.get(), document_.get(), 1);
        EXPECT_EQ(dialog.DoModal(), kIdCancel);
    }
    Settle();
    EXPECT_TRUE(script_.empty());
    EXPECT_EQ(WireBytes(*assign), assignBefore);
    EXPECT_TRUE(document_->SaveCancelAutoAssignRules(assign.get(), &error, false)) << error;
}

}  // namespace
}  // namespace ax::testing
