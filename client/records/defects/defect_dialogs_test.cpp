// The find, go-to and renumber dialogs, the logged-in users dialog and the
// customer search, over the loopback test server (which refuses requests it
// did not expect with a warning the test sees) and a small project lookup.
// Dialogs are answered through the services' dialog hook.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "client/records/defects/defect_list_window.h"
#include "client/shell/framework/window_installation.h"
#include "client/records/defects/find_dialogs.h"
#include "client/records/defects/people_dialogs.h"
#include "client/shell/document/document_dialogs.h"
#include "client/shell/framework/widget_services.h"
#include "foundation/values/ax_dropdown.h"
#include "messages/ax_defect_messages.h"
#include "messages/ax_filter_messages.h"
#include "messages/ax_people_messages.h"
#include "messages/ax_record_list_messages.h"
#include "messages/ax_session_messages.h"
#include "model/defect_filter.h"
#include "model/display_settings.h"
#include "model/field_security.h"
#include "model/filter.h"
#include "model/user.h"
#include "testing/qt/dialog_script.h"
#include "testing/qt/loopback_frame_fixture.h"
#include "testing/qt/test_lookup.h"

namespace {

using namespace ax::client;
using namespace ax::testing;

// Runs the dialogs on a loopback document. A test pushes one action per expected dialog on
// actions_ before it opens the dialog; the action plays the user and checks what is shown.
class DefectDialogsTest : public LoopbackFrameTest, public DialogScript {
protected:
    void SetUp() override {
        LoopbackFrameTest::SetUp();
        InstallDefectWindows(windows_);
        StartDialogScript();
    }
    // Undoes SetUp in reverse: the dialog script stops before the frame under it is taken down.
    void TearDown() override {
        StopDialogScript();
        LoopbackFrameTest::TearDown();
    }

    WindowInstallation windows_;
    // Logs on with a doctored reply: the test lookup, the fields in hidden invisible to the user,
    // the rights in denied withheld. The answer then serves the requests a test expects; it
    // returns null for the others.
    void Open(Answer answer, std::vector<int32_t> hidden = {}, std::vector<int32_t> denied = {}) {
        OpenDocument(std::move(answer), [&](CAXRequestLogonResp& logon) {
            // The reply holds a plain pointer, so the lookup already in it has to be deleted
            // before the new one takes its place, or it would leak.
            delete logon.m_payload.lookup.object;
            logon.m_payload.lookup.object = MakeTestLookup();
            auto* security = new CFieldSecurityList();
            for (int32_t field : hidden) {
                // Adding and editing have separate security entries; a field is set hidden in
                // both, so the outcome does not depend on which one a dialog asks.
                security->SetFieldSecurity(field, kFieldSecurityAdd, kFieldHidden);
                security->SetFieldSecurity(field, kFieldSecurityEdit, kFieldHidden);
            }
            logon.m_payload.fieldSecurity.object = security;
            for (int32_t right : denied) logon.m_payload.deniedRights.object->AppendValue(right);
        });
    }

};

// ---------------------------------------------------------------- find

TEST_F(DefectDialogsTest, TheFindDialogOffersTheFieldsTheUserSeesAndNothingWhenAllAreHidden) {
    // The second half of the test shows that hiding 2, 54 and 87 empties the list, so hiding 54
    // alone has to leave two entries.
    Open({}, {54});
    {
    // The inner scope destroys the dialog before TearDown, since it was given a pointer to the
    // document that goes away there.
    CFindDefectDlg dialog(document_.get());
    actions_.push_back([](QDialog* d) {
        auto* fields = FindControl<QComboBox>(d, 1124);
        ASSERT_EQ(fields->count(), 2);
        EXPECT_EQ(fields->itemText(0), QStringLiteral("Summary"));
        EXPECT_EQ(fields->itemData(1).toInt(), CFindDefectDlg::kFieldNotes);
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Find Defects"));
        EXPECT_FALSE(FindControl<QCheckBox>(d, 1019)->isEnabled()) << "no filter to base it on";
    });
    dialog.DoModal();
    }
    // Field security arrives with the logon, so another set of hidden fields needs a new logon on
    // a fresh fixture. The framework still calls TearDown once more at the end of the test, which
    // pairs with this SetUp.
    TearDown();
    SetUp();

    Open({}, {2, 54, 87});
    CFindDefectDlg hidden(document_.get());
    actions_.push_back([](QDialog* d) {
        EXPECT_EQ(FindControl<QComboBox>(d, 1124)->count(), 0);
        FindControl<QPushButton>(d, 1)->click();
        EXPECT_TRUE(d->isVisible()) << "Find does nothing without a field";
    });
    // The click on Find must not accept the dialog, so it ends as cancelled.
    EXPECT_EQ(hidden.DoModal(), kIdCancel);
}

TEST_F(DefectDialogsTest, FindingWithAFullCurrentFilterExplainsWhyItCannotBeUsed) {
    // The user's defect list shows saved filter 40, which has twelve rows;
    // the find opens the (empty) defect list on its results.
    ServeList(kRecordKindDefect, TextList({}));
    // Plays the server for three requests: loading the saved filter, running the find and saving
    // the display settings. The filter is built anew for each load because the reply takes the
    // pointer.
    Open([](CAXRequest& request) -> std::unique_ptr<CAXRequest> {
        if (request.GetType() == kAXTypeGetItemToTrack) {
            auto reply = ReplyTo<CAXRequestGetItemToTrackResp>(request);
            auto* filter = new CDefectFilter();
            filter->m_recordId = 40;
            for (int i = 0; i < 12; ++i) {
                auto* row = new FilterRow();
                auto* contains = new CDefectStringContainsRestriction();
                contains->m_fieldId = 2;
                contains->m_search.Assign("x");
                row->m_restriction = contains;
                // Rows count from 1, so inserting at the count plus one appends: the first row
                // goes in at 1, the twelfth at 12.
                filter->InsertRow(filter->GetRowCount() + 1, row);
            }
            reply->m_kind = kRecordKindDefectFilter;
            reply->m_record.object = filter;
            return reply;
        }
        if (request.GetType() == kAXTypeAdvancedFindDefects) {
            auto& find = static_cast<CAXRequestAdvancedFindDefects&>(request);
            // One row shows that the typed text went into a filter of its own; had it been added
            // to filter 40, thirteen rows would arrive here.
            if (find.m_filter.object == nullptr || find.m_filter.object->GetRowCount() != 1)
                return RefuseWith(request, "a new filter of one row expected");
            return ReplyTo<CAXRequestResponse>(request);
        }
        // The list window keeps the filter it shows.
        if (request.GetType() == kAXTypeSaveDisplaySettings) return ReplyTo<CAXRequestResponse>(request);
        return nullptr;
    });
    // Has to be set before FindDefects, because the dialog judges the filter that is current when
    // it opens.
    document_->GetUserDisplaySettings()->GetWindowAttribute(kRecordKindDefect)->m_filter = 40;
    actions_.push_back([](QDialog* d) {
        EXPECT_FALSE(FindControl<QCheckBox>(d, 1019)->isEnabled());
        EXPECT_EQ(FindControl<QLabel>(d, 2020)->text().toStdString(),
                  "This cannot be applied to the current filter since it contains the maximum number of "
                  "restrictions.");
        FindControl<QLineEdit>(d, 1122)->setText(QStringLiteral("crash"));
        FindControl<QPushButton>(d, 1)->click();
    });
    document_->FindDefects();
    Settle();
    EXPECT_EQ(shown_, (std::vector<std::string>{"198"}));
    // The list shows the find's results: none here.
    EXPECT_EQ(services_->Texts(), std::vector<std::string>{"No defects pass the current search"});
    ASSERT_NE(document_->GetFindFilter(), nullptr);
    // The script typed a text but did not touch the field list, so field 2 below is the dialog's
    // own preselection. The cast gives null if the row holds another kind of restriction, which
    // the assertion then catches.
    auto* contains =
        dynamic_cast<const CStringContainsRestriction*>(document_->GetFindFilter()->GetRow(1)->m_restriction);
    ASSERT_NE(contains, nullptr);
    EXPECT_STREQ(contains->m_search.GetCString(), "crash");
    EXPECT_EQ(contains->m_fieldId, 2);
}

// Walks both ends of the range and two texts that are no numbers. 2147483647 is the largest signed
// 32-bit value, so 2147483648 checks that a number too big for the type is refused and not wrapped
// around.
TEST_F(DefectDialogsTest, DefectNumbersLieBetweenOneAnd2147483647) {
    Open({});
    const std::string takes = " Go To Defect Number takes a whole number from 1 to 2147483647.";
    const struct {
        const char* text;
        std::string refusal;  // empty: accepted
    } cases[] = {{"1", ""},
                 {"2147483647", ""},
                 {"2147483648", "2147483648 is out of range." + takes},
                 {"0", "0 is out of range." + takes},
                 {"12a", "\"12a\" is not a whole number." + takes},
                 {"", "Go To Defect Number is empty." + takes}};
    for (const auto& c : cases) {
        // Each case starts without messages, so the comparison at its end sees this case's refusal
        // alone.
        services_->boxes.clear();
        CGotoDefectNumberDlg dialog(document_->GetLookup());
        actions_.push_back([&c](QDialog* d) {
            EXPECT_EQ(d->windowTitle(), QStringLiteral("Go To Defect Number"));
            EXPECT_EQ(FindControl<QLabel>(d, 2266)->text(), QStringLiteral("Go To Defect Number:"));
            auto* edit = FindControl<QLineEdit>(d, 1120);
            // The old text is deleted and the new one typed key by key, so the input passes the
            // edit's own key handling, which setText would bypass. For the empty case no key is
            // typed and the box stays empty.
            edit->selectAll();
            QTest::keyClick(edit, Qt::Key_Delete);
            QTest::keyClicks(edit, QString::fromLatin1(c.text));
            FindControl<QPushButton>(d, 1)->click();
            // A refused number leaves the dialog open with the text as typed.
            if (d->isVisible()) {
                EXPECT_EQ(edit->text(), QString::fromLatin1(c.text));
                // Closing it here is what makes a refused case return kIdCancel below.
                d->reject();
            }
        });
        EXPECT_EQ(dialog.DoModalIfReady(), c.refusal.empty() ? kIdOk : kIdCancel) << c.text;
        EXPECT_EQ(services_->Texts(),
                  c.refusal.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.refusal})
            << c.text;
    }
    // Without a lookup the dialog reports that it is not ready and does not run, which is why no
    // action is pushed for it. The two control ids tell the dialogs apart: 1120 belongs to going
    // to a number, 1372 to renumbering.
    CRenumberDefectsDlg noLookup(nullptr);
    EXPECT_EQ(noLookup.DoModalIfReady(), CDefectNumberDlg::kNotReady);
    EXPECT_EQ(FindControl<QLineEdit>(&noLookup, 1120), nullptr);
    EXPECT_NE(FindControl<QLineEdit>(&noLookup, 1372), nullptr);
}

TEST_F(DefectDialogsTest, ADefectNumberThatDoesNotExistIsNamedWithTheProjectsTerm) {
    Open([](CAXRequest& request) -> std::unique_ptr<CAXRequest> {
        if (request.GetType() != kAXTypeDefectNumberToRecordNumber) return nullptr;
        auto reply = ReplyTo<CAXRequestDefectNumberToRecordNumberResp>(request);
        // Zero is this reply's way to say that no defect has the number; the document turns it
        // into the message checked below.
        reply->m_commandFlags = 0;
        return reply;
    });
    int32_t number = 0;
    actions_.push_back([](QDialog* d) {
        FindControl<QLineEdit>(d, 1120)->setText(QStringLiteral("77"));
        FindControl<QPushButton>(d, 1)->click();
    });
    // The dialog checks the form of the number and its range, so 77 is accepted here; whether such
    // a defect exists comes out in GoToDefectNumber.
    ASSERT_EQ(DocumentDialogs().RunGoToNumberDialog(*document_, &number), kIdOk);
    EXPECT_EQ(number, 77);
    document_->GoToDefectNumber(number, 2);
    EXPECT_EQ(services_->Texts(), (std::vector<std::string>{"Defect number 77 does not exist."}));
}

// ---------------------------------------------------------------- logged-in users

// The sessions: user sessions 300 (this client) and 301, web session 900.
std::unique_ptr<CAXRequest> AnswerSessions(CAXRequest& request) {
    // Fills both lists of a reply. Before the log-out they hold 300, 301 and web session 900;
    // after it 300 alone is left.
    auto fill = [](CAXRequestGetActiveSessionsResp& reply, bool afterLogOut) {
        reply.m_otherSessions.object = new CAXDropdownData();
        reply.m_otherSessions.object->InsertAt(-1, 300, "jdoe (this computer)");
        if (!afterLogOut) reply.m_otherSessions.object->InsertAt(-1, 301, "ann");
        reply.m_webSessions.object = new CAXDropdownData();
        if (!afterLogOut) reply.m_webSessions.object->InsertAt(-1, 900, "bob");
    };
    // No state is kept between requests: a refresh after the log-out lists all three sessions
    // again.
    if (request.GetType() == kAXTypeGetActiveSessions) {
        auto reply = ReplyTo<CAXRequestGetActiveSessionsResp>(request);
        fill(*reply, false);
        return reply;
    }
    if (request.GetType() == kAXTypeTimeoutSessions) {
        auto& ask = static_cast<CAXRequestTimeoutSessions&>(request);
        // The test selects all three rows before it logs out, so a request with exactly one
        // session of each kind proves that the client left out its own, 300.
        if (ask.m_otherSessions.GetCount() != 1 || ask.m_otherSessions.GetValueAt(1) != 301 ||
            ask.m_webSessions.GetCount() != 1 || ask.m_webSessions.GetValueAt(1) != 900)
            return RefuseWith(request, "sessions 301 and web 900 expected");
        // The reply to the log-out brings the new lists itself, and the dialog shows one row
        // straight after the click.
        auto reply = ReplyTo<CAXRequestTimeoutSessionsResp>(request);
        fill(*reply, true);
        return reply;
    }
    return nullptr;
}

TEST_F(DefectDialogsTest, TheOwnSessionIsListedButNeverLoggedOut) {
    Open(AnswerSessions);
    CActiveUsersDialog dialog(document_.get(), true);
    // The dialog is not run modally here, so the test loads the list itself.
    dialog.Refresh();
    auto* list = FindControl<QListWidget>(&dialog, 1121);
    auto* logOut = FindControl<QPushButton>(&dialog, 1458);
    ASSERT_EQ(list->count(), 3);
    std::vector<std::string> texts;
    for (int i = 0; i < list->count(); ++i) texts.push_back(list->item(i)->text().toStdString());
    EXPECT_EQ(texts, (std::vector<std::string>{"ann", "bob (Web)", "jdoe (this computer)"})) << "sorted";
    // By the sorted order above, row 2 is the own session; rows 0 and 1 are ann and bob.
    list->item(2)->setSelected(true);
    EXPECT_FALSE(logOut->isEnabled()) << "the own session alone";
    list->item(0)->setSelected(true);
    list->item(1)->setSelected(true);
    EXPECT_TRUE(logOut->isEnabled());
    // The count is compared as a difference because opening and the first refresh may already have
    // shown the wait cursor.
    const int before = host_->waitCursorPairs;
    logOut->click();
    EXPECT_TRUE(services_->boxes.empty()) << services_->Texts()[0];
    EXPECT_EQ(host_->waitCursorPairs, before + 1);
    EXPECT_EQ(list->count(), 1);
    // Five refreshes two seconds apart, then every five minutes again.
    EXPECT_EQ(dialog.Timer().interval(), CActiveUsersDialog::kFastIntervalMs);
    // The log-out switched to the fast interval. Ticks 1 to 4 keep it and the fifth goes back to
    // the slow one. Each tick shows the wait cursor once, so with the log-out itself the count
    // rises by 6.
    for (int tick = 1; tick <= 5; ++tick) {
        dialog.OnTimer();
        EXPECT_EQ(dialog.Timer().interval(),
                  tick < 5 ? CActiveUsersDialog::kFastIntervalMs : CActiveUsersDialog::kSlowIntervalMs);
    }
    EXPECT_EQ(host_->waitCursorPairs, before + 6);
}

TEST_F(DefectDialogsTest, WithoutTheRightToLogOutTheButtonStaysDisabled) {
    Open(AnswerSessions);
    CActiveUsersDialog dialog(document_.get(), false);
    dialog.Refresh();
    auto* list = FindControl<QListWidget>(&dialog, 1121);
    // The selection includes sessions that could be logged out, so the missing right alone keeps
    // the button disabled.
    for (int i = 0; i < list->count(); ++i) list->item(i)->setSelected(true);
    EXPECT_FALSE(FindControl<QPushButton>(&dialog, 1458)->isEnabled());
}

// ---------------------------------------------------------------- find customer

TEST_F(DefectDialogsTest, TheCustomerSearchSendsWhatTheUserChoseAndListsTheFinds) {
    // The last name picks the answer: "zz" finds nobody, "ray" finds one user if the other choices
    // arrived as set, and anything else is refused.
    Open([](CAXRequest& request) -> std::unique_ptr<CAXRequest> {
        if (request.GetType() != kAXTypeFindCustomer) return nullptr;
        auto& ask = static_cast<CAXReqFindCustomer&>(request);
        // "ray" as a last name with "contains", users only, the company read though disabled.
        if (std::string(ask.m_lastName.GetCString()) == "zz") {
            auto reply = ReplyTo<CAXReqFindCustomerResp>(request);
            reply->m_users.object = new CUserList();
            return reply;
        }
        // The company text travels in m_loginName, so that is where "Acme" is expected. A zero
        // m_matchAtStart matches the second entry of the combo, which the script selects.
        if (std::string(ask.m_lastName.GetCString()) != "ray" || ask.m_includeUsers != 1 ||
            ask.m_includeCustomers != 0 || ask.m_matchAtStart != 0 ||
            std::string(ask.m_loginName.GetCString()) != "Acme")
            return RefuseWith(request, "unexpected search");
        auto reply = ReplyTo<CAXReqFindCustomerResp>(request);
        reply->m_users.object = new CUserList();
        auto* bob = new CUser();
        bob->m_recordId = 6;
        bob->FirstName.Assign("Bob");
        bob->LastName.Assign("Ray");
        bob->Company.Assign("Acme");
        reply->m_users.object->Add(bob);
        return reply;
    });
    CFindCustomerDlg dialog(document_.get());
    actions_.push_back([this](QDialog* d) {
        auto* find = FindControl<QPushButton>(d, 3);
        // Taken before the click: an unchanged count shows that an empty search stops before the
        // server is asked.
        const int before = host_->waitCursorPairs;
        find->click();
        EXPECT_EQ(host_->waitCursorPairs, before) << "three empty texts send nothing";
        // These two clicks switch from the initial choice to users only, which the server sees as
        // m_includeUsers 1 and m_includeCustomers 0.
        FindControl<QCheckBox>(d, 1019)->click();
        FindControl<QCheckBox>(d, 1020)->click();
        EXPECT_FALSE(FindControl<QLineEdit>(d, 1274)->isEnabled()) << "users only: no company";
        // setText works on a disabled edit, so the search can show that the company is still sent.
        FindControl<QLineEdit>(d, 1274)->setText(QStringLiteral("Acme"));
        FindControl<QLineEdit>(d, 1273)->setText(QStringLiteral("ray"));
        FindControl<QComboBox>(d, 2363)->setCurrentIndex(1);
        find->click();
        auto* list = FindControl<QTreeWidget>(d, 2360);
        ASSERT_EQ(list->topLevelItemCount(), 1);
        EXPECT_EQ(list->topLevelItem(0)->text(1), QStringLiteral("Acme"));
        // The script selects no row first, yet the result is 6, the record id of the one user
        // found.
        FindControl<QPushButton>(d, 2357)->click();
    });
    EXPECT_EQ(dialog.DoModal(), kIdOk);
    EXPECT_EQ(dialog.result, 6);
    EXPECT_TRUE(services_->boxes.empty()) << services_->Texts()[0];

    CFindCustomerDlg customers(document_.get());
    // Both members are set before DoModal, and the action checks their effect: the check boxes for
    // the kind of person are gone and the button has the new text.
    customers.customersOnly = 1;
    customers.okButtonText = "Select";
    actions_.push_back([](QDialog* d) {
        EXPECT_TRUE(FindControl<QCheckBox>(d, 1019)->isHidden());
        EXPECT_TRUE(FindControl<QCheckBox>(d, 1020)->isHidden());
        EXPECT_EQ(FindControl<QPushButton>(d, 2357)->text(), QStringLiteral("Select"));
        FindControl<QLineEdit>(d, 1273)->setText(QStringLiteral("zz"));
        FindControl<QPushButton>(d, 3)->click();
        // With nothing found there is nothing to choose, so the dialog ends as cancelled and
        // result is -1.
        EXPECT_FALSE(FindControl<QPushButton>(d, 2357)->isEnabled());
    });
    EXPECT_EQ(customers.DoModal(), kIdCancel);
    EXPECT_EQ(customers.result, -1);
    EXPECT_EQ(services_->Texts(), (std::vector<std::string>{"There were no results matching your search criteria!"}));
}

}  // namespace
