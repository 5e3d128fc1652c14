// The bulk field change sheet over a small project (lookup and workflow of
// the test's own) and its message list: what OK stores page by page, the
// not-set choice, the event changes kept per event, the controls an event
// shows, the custom field values, and the message list's size and Save As.
#include "client/records/defects/bulk_change_sheet.h"

#include <fstream>
#include <functional>
#include <sstream>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "client/shell/controls/date_time_ctrl.h"
#include "client/shell/framework/widget_services.h"
#include "model/bulk_change.h"
#include "model/defect_workflow.h"
#include "model/workflow.h"
#include "testing/qt/loopback_frame_fixture.h"
#include "testing/qt/test_lookup.h"

namespace {

using namespace ax::client;
using namespace ax::testing;

// Record ids the workflow below gives its events; the tests find an event's stored change by them.
constexpr int32_t kAssignEvent = 21;
constexpr int32_t kCommentEvent = 22;

// Builds a workflow whose two events are opposites: Assign names assignees and can end in either
// of two states but tracks no time, while Comment tracks time and does neither. The event page
// tests read from this contrast which controls must be shown.
CDefectWorkflow* AssignCommentWorkflow() {
    auto* workflow = new CDefectWorkflow();
    workflow->CreateLists();
    for (int32_t id : {1, 2}) {
        auto* state = new CDefectStateDefinition();
        state->m_recordId = id;
        state->m_Name.Assign(id == 1 ? "Open" : "Fixed");
        workflow->GetStates()->AddItem(state);
    }
    auto* assign = new CDefectEventDefinition();
    assign->m_recordId = kAssignEvent;
    assign->m_order = 1;
    assign->m_Name.Assign("Assign");
    assign->m_AssignEff = kAssignNew;
    // These are the record ids of Open and Fixed, so choosing 2 as an event's result means Fixed.
    assign->m_RsltStates.AppendValue(1);
    assign->m_RsltStates.AppendValue(2);
    workflow->GetEvents()->AddItem(assign);
    auto* comment = new CDefectEventDefinition();
    comment->m_recordId = kCommentEvent;
    comment->m_order = 2;
    comment->m_Name.Assign("Comment");
    comment->m_TimeTrk = 1;
    workflow->GetEvents()->AddItem(comment);
    return workflow;
}

// Drives modal dialogs from inside their own event loop. DoModal blocks the test, so the steps are
// put into action_ beforehand and the dialog hook runs them once the dialog is up.
class BulkChangeSheetTest : public LoopbackFrameTest {
protected:
    void SetUp() override {
        LoopbackFrameTest::SetUp();
        WidgetServices::SetDialogHook([this](QDialog* dialog) {
            // The zero timer puts the action off until the event loop runs. With the dialog as its
            // context, the call is dropped if the dialog is destroyed first.
            QTimer::singleShot(0, dialog, [this, dialog] {
                if (action_) action_(dialog);
                // A dialog left open by the action, for instance because OK was refused, is
                // rejected here; otherwise DoModal would never return and the test would hang.
                if (dialog->isVisible()) dialog->reject();
            });
        });
    }
    void TearDown() override {
        // The hook holds a pointer to this fixture, so it is taken out before the fixture goes.
        WidgetServices::SetDialogHook(nullptr);
        LoopbackFrameTest::TearDown();
    }
    // Opens a document whose logon reply carries the test's own lookup and workflow. With
    // customFields false the lookup's field list is replaced by one holding just the Number field,
    // which the sheet does not count as custom.
    void Open(bool customFields = true) {
        OpenDocument({}, [customFields](CAXRequestLogonResp& logon) {
            // The pointer is overwritten below, so the lookup it holds is freed first.
            delete logon.m_payload.lookup.object;
            CAXLookup* lookup = MakeTestLookup();
            if (!customFields) {
                auto* fields = new CAXFieldDefinitionList();
                fields->AddItem(TestField(1, kTestFieldNumber, kFieldTypeEditBox, kFieldOptsInteger, "Number"));
                lookup->m_fieldDefinitions.Set(fields, true);
            }
            logon.m_payload.lookup.object = lookup;
            logon.m_payload.workflow.object = AssignCommentWorkflow();
        });
    }
    // Runs the sheet with the action, then OK.
    int Run(BulkChangeSheet& sheet, std::function<void(BulkChangeSheet&)> action) {
        // The stored function refers to the sheet and stays in action_ after this call, so a test
        // that opens another dialog has to set action_ again first. A null action leaves just the
        // press of OK.
        action_ = [&sheet, action](QDialog*) {
            if (action) action(sheet);
            FindControl<QPushButton>(&sheet, 1)->click();
        };
        return sheet.DoModal();
    }
    static void ShowPage(BulkChangeSheet& sheet, int index) { sheet.Tabs()->setCurrentIndex(index); }
    // Selects by the item's data, not by its row or text. If no item carries the value, findData
    // gives -1 and the combo is left with no selection, so a wrong value shows up in the later
    // checks and not here.
    static void Choose(QWidget* parent, int id, int32_t value) {
        auto* combo = FindControl<QComboBox>(parent, id);
        combo->setCurrentIndex(combo->findData(value));
    }

    std::function<void(QDialog*)> action_;
};

// The general page is stored even though nobody edits it, so its untouched controls must come out
// as no change at all: -1 for the choices, an unset date and an empty text.
TEST_F(BulkChangeSheetTest, OkWithoutTouchingAnythingChangesNothing) {
    Open();
    BulkChangeSheet sheet(document_.get());
    ASSERT_EQ(Run(sheet, nullptr), kIdOk);
    const CBulkFieldChange& change = sheet.GetChange();
    EXPECT_EQ(change.m_general->m_type, -1);
    // Do not change is -1 because 0 is already a choice of its own, the not-set entry.
    EXPECT_EQ(change.m_general->m_priority, -1);
    EXPECT_EQ(change.m_general->m_enteredBy, -1);
    EXPECT_FALSE(change.m_general->m_dateEntered.IsSet());
    EXPECT_TRUE(change.m_general->m_text.IsEmpty());
    EXPECT_FALSE(change.m_general->ComputeChangedFields());
    EXPECT_EQ(change.m_customChanges.GetCount(), 0) << "pages never shown are not stored";
    EXPECT_EQ(change.m_eventChanges.GetCount(), 0);
    EXPECT_EQ(sheet.Tabs()->tabText(1), QStringLiteral("Reported By"));
    EXPECT_EQ(sheet.Tabs()->tabText(4), QStringLiteral("Defect Actions"));
}

TEST_F(BulkChangeSheetTest, TheNotSetChoiceDiffersFromDoNotChange) {
    Open();
    BulkChangeSheet sheet(document_.get());
    ASSERT_EQ(Run(sheet,
                  [](BulkChangeSheet& s) {
                      QWidget* general = s.Page(0);
                      auto* priority = FindControl<QComboBox>(general, 2352);
                      EXPECT_EQ(priority->itemText(0), QStringLiteral("<Do not change>"));
                      EXPECT_EQ(priority->itemText(1), QStringLiteral("not set"));
                      // Picks the not-set entry, whose data is 0. It must come back as 0 and not
                      // as the -1 of an untouched choice.
                      Choose(general, 2352, 0);
                      Choose(general, 2429, -1);
                      FindControl<QLineEdit>(general, 2422)->setText(QStringLiteral("[bulk]"));
                      FindControl<QRadioButton>(general, 2425)->setChecked(true);
                      FindControl<CNVDateTimeCtrl>(general, 2438)->SetDate(CNVDate(2024, 3, 4));
                      // Page 3 is shown but not edited, so it is no longer a page that was never
                      // shown, and its config must still come out as -1.
                      ShowPage(s, 3);
                      auto* config = FindControl<QComboBox>(s.Page(3), 2466);
                      // A negative value is not by itself do not change: -3 is a real choice here,
                      // and only -1 means leave alone.
                      EXPECT_EQ(config->itemData(2).toInt(), -3) << "User's Test Config after the not-set entry";
                  }),
              kIdOk);
    const CBulkFieldChange& change = sheet.GetChange();
    EXPECT_EQ(change.m_general->m_priority, 0);
    EXPECT_EQ(change.m_general->m_type, -1);
    EXPECT_STREQ(change.m_general->m_text.GetCString(), "[bulk]");
    EXPECT_EQ(change.m_general->m_append, 1);
    EXPECT_TRUE(change.m_general->m_dateEntered.IsSet());
    EXPECT_EQ(change.m_config->m_configId, -1);
}

// Both events share one set of controls. Going from Assign to Comment and back shows that the page
// puts away the entries of the event being left and brings back those of the event being entered.
TEST_F(BulkChangeSheetTest, EachEventKeepsWhatWasEnteredForIt) {
    Open();
    BulkChangeSheet sheet(document_.get());
    ASSERT_EQ(Run(sheet,
                  [](BulkChangeSheet& s) {
                      ShowPage(s, 4);
                      QWidget* page = s.Page(4);
                      auto* events = FindControl<QComboBox>(page, 2472);
                      // A failed ASSERT inside the lambda leaves just the lambda; Run still
                      // presses OK and the checks after it still run.
                      ASSERT_EQ(events->count(), 2);
                      // Assign assigns and has two results; Comment neither.
                      EXPECT_FALSE(FindControl<QWidget>(page, 2790)->isHidden());
                      EXPECT_FALSE(FindControl<QWidget>(page, 2496)->isHidden());
                      EXPECT_TRUE(FindControl<QWidget>(page, 2676)->isHidden()) << "no time tracking";
                      EXPECT_EQ(FindControl<QWidget>(page, 2644)->property("title").toString(),
                                QStringLiteral("Assign Fields"));
                      Choose(page, 2496, 2);
                      FindControl<QPlainTextEdit>(page, 2652)->setPlainText(QStringLiteral("first"));
                      events->setCurrentIndex(1);
                      EXPECT_TRUE(FindControl<QWidget>(page, 2790)->isHidden());
                      EXPECT_TRUE(FindControl<QWidget>(page, 2496)->isHidden());
                      FindControl<QPlainTextEdit>(page, 2652)->setPlainText(QStringLiteral("second"));
                      // The return to Assign must bring back both the text and the result state,
                      // although "second" was typed into the same box in between.
                      events->setCurrentIndex(0);
                      EXPECT_EQ(FindControl<QPlainTextEdit>(page, 2652)->toPlainText(), QStringLiteral("first"));
                      EXPECT_EQ(FindControl<QComboBox>(page, 2496)->currentData().toInt(), 2);
                      // The capitals differ from the "<Do not change>" of the general page, so the
                      // two texts cannot share one constant.
                      EXPECT_EQ(FindControl<QComboBox>(page, 2496)->itemText(0), QStringLiteral("<Do Not Change>"));
                  }),
              kIdOk);
    const CBulkFieldChange& change = sheet.GetChange();
    const CDefectEventBulkChange* assign = change.m_eventChanges.Find(kAssignEvent);
    const CDefectEventBulkChange* comment = change.m_eventChanges.Find(kCommentEvent);
    ASSERT_NE(assign, nullptr);
    ASSERT_NE(comment, nullptr);
    EXPECT_STREQ(assign->m_text.GetCString(), "first");
    EXPECT_EQ(assign->m_resultState, 2);
    // No step above sets this, so 1 is what the page stores by itself for an event that assigns.
    EXPECT_EQ(assign->m_keepAssignees, 1);
    EXPECT_STREQ(comment->m_text.GetCString(), "second");
    EXPECT_EQ(comment->m_resultState, -1) << "hidden controls stay at do not change";
    EXPECT_EQ(comment->m_byUser, -1);
}

// Sets a check box field, a number field and a list field in turn through the same chooser. Only
// Ticket is showing when OK is pressed, so the other two values must have been kept when their
// field was left.
TEST_F(BulkChangeSheetTest, CustomFieldsOfferTheirOwnValues) {
    Open();
    BulkChangeSheet sheet(document_.get());
    ASSERT_EQ(Run(sheet,
                  [](BulkChangeSheet& s) {
                      ShowPage(s, 5);
                      QWidget* page = s.Page(5);
                      auto* fields = FindControl<QComboBox>(page, 1022);
                      ASSERT_EQ(fields->count(), 3);
                      fields->setCurrentIndex(fields->findText(QStringLiteral("Beta")));
                      auto* values = FindControl<QComboBox>(page, 1023);
                      ASSERT_EQ(values->count(), 3);
                      EXPECT_EQ(values->itemText(0), QStringLiteral("<Do not change>"));
                      EXPECT_EQ(values->itemText(1), QStringLiteral("Set checked"));
                      EXPECT_EQ(values->itemText(2), QStringLiteral("Set unchecked"));
                      // Row 2 is "Set unchecked", which is stored as 0; an explicit uncheck must
                      // yield a change entry of its own.
                      values->setCurrentIndex(2);
                      fields->setCurrentIndex(fields->findText(QStringLiteral("Estimate")));
                      FindControl<QLineEdit>(page, 1629)->setText(QStringLiteral("2.5"));
                      fields->setCurrentIndex(fields->findText(QStringLiteral("Ticket")));
                      // The same combo offered Beta's check choices a moment ago; for Ticket it
                      // holds list values, found here by their id 42.
                      Choose(page, 1023, 42);
                  }),
              kIdOk);
    const CBulkFieldChange& change = sheet.GetChange();
    // The lookup's ids for Beta, Estimate and Ticket are 9, 8 and 10; they are not rows of the
    // chooser.
    const CCustomFieldBulkChange* beta = change.FindCustomFieldChange(9);
    const CCustomFieldBulkChange* estimate = change.FindCustomFieldChange(8);
    const CCustomFieldBulkChange* ticket = change.FindCustomFieldChange(10);
    ASSERT_NE(beta, nullptr);
    ASSERT_NE(estimate, nullptr);
    ASSERT_NE(ticket, nullptr);
    EXPECT_EQ(beta->m_checkChoice, 0);
    EXPECT_STREQ(estimate->m_value.GetCString(), "2.5");
    EXPECT_EQ(ticket->m_listValue, 42);
}

// The sheet's number boxes (an event's hours, a number custom field) keep
// what is typed, store a number in the form the server keeps, and refuse at
// OK, naming the field, a text that is no number of theirs: the sheet stays
// open with the text, and the field cannot be left for another meanwhile.
TEST_F(BulkChangeSheetTest, TheNumberBoxesStoreWhatIsTypedOrRefuseItNamingTheField) {
    const std::string estimate = " Estimate takes a number of at most 15 digits, such as 12.5.";
    const std::string hours = " Hours takes a number from 0 to 1000000000.";
    // One typed text for one box in each case. Accepted texts are stored in a plain form: " 1.50 "
    // loses its blanks and last zero, "1e3" becomes 1000 and "-0" becomes 0. A decimal comma is
    // refused in both boxes, and the 16 digits are refused although they form a number, because
    // Estimate keeps 15.
    const struct {
        bool hoursBox;  // else the Estimate custom field
        const char* typed;
        const char* stored;  // null: refused with refusal
        std::string refusal;
    } cases[] = {
        {false, " 1.50 ", "1.5", ""},
        {false, "1e3", "1000", ""},
        {false, "-0", "0", ""},
        {false, "1,5", nullptr, "\"1,5\" is not a number." + estimate},
        {false, "1234567890123456", nullptr, "1234567890123456 has more digits than Estimate keeps." + estimate},
        {true, "1.5", "1.5", ""},
        {true, "1,5", nullptr, "\"1,5\" is not a number." + hours},
        {true, "-1", nullptr, "-1 is out of range." + hours},
    };
    Open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // The message boxes are collected across the whole test, so each case starts with an empty
        // list.
        services_->boxes.clear();
        BulkChangeSheet sheet(document_.get());
        bool stayed = false;
        QString kept;
        action_ = [&](QDialog*) {
            const int pageIndex = c.hoursBox ? 4 : 5;
            ShowPage(sheet, pageIndex);
            QWidget* page = sheet.Page(pageIndex);
            auto* chooser = FindControl<QComboBox>(page, c.hoursBox ? 2472 : 1022);
            chooser->setCurrentIndex(chooser->findText(QString::fromLatin1(c.hoursBox ? "Comment" : "Estimate")));
            auto* box = FindControl<QLineEdit>(page, c.hoursBox ? 2676 : 1629);
            ASSERT_NE(box, nullptr);
            box->selectAll();
            // Real key strokes are used so that limits the box puts on typing take part; setText
            // would go past them.
            QTest::keyClick(box, Qt::Key_Delete);
            QTest::keyClicks(box, QString::fromLatin1(c.typed));
            FindControl<QPushButton>(&sheet, 1)->click();
            // Read straight after the click, while the action still runs. After DoModal the sheet
            // is closed in either case, since the hook rejects one that stayed open.
            stayed = sheet.isVisible();
            kept = box->text();
            if (stayed) {
                // Another event or field is refused too while the text stays.
                chooser->setCurrentIndex(chooser->currentIndex() == 0 ? 1 : 0);
                EXPECT_EQ(chooser->currentText(), QString::fromLatin1(c.hoursBox ? "Comment" : "Estimate"));
            }
        };
        const int answer = sheet.DoModal();
        EXPECT_EQ(kept, QString::fromLatin1(c.typed));
        if (c.stored == nullptr) {
            EXPECT_TRUE(stayed);
            EXPECT_NE(answer, kIdOk);
            // The same refusal appears twice, once for OK and once for the attempt to choose
            // another event or field.
            EXPECT_EQ(services_->Texts(), (std::vector<std::string>{c.refusal, c.refusal}));
            continue;
        }
        ASSERT_EQ(answer, kIdOk);
        EXPECT_TRUE(services_->Texts().empty());
        const CBulkFieldChange& change = sheet.GetChange();
        if (c.hoursBox) {
            const CDefectEventBulkChange* comment = change.m_eventChanges.Find(kCommentEvent);
            ASSERT_NE(comment, nullptr);
            EXPECT_STREQ(comment->m_timeSpent.GetCString(), c.stored);
        } else {
            const CCustomFieldBulkChange* field = change.FindCustomFieldChange(8);
            ASSERT_NE(field, nullptr);
            EXPECT_STREQ(field->m_value.GetCString(), c.stored);
        }
    }
}

TEST_F(BulkChangeSheetTest, WithoutCustomFieldsThePageSaysSoInTheProjectsTerm) {
    Open(false);
    BulkChangeSheet sheet(document_.get());
    Run(sheet, [](BulkChangeSheet& s) {
        ShowPage(s, 5);
        // Id 2676 also names the hours box on page 4, so the search has to start at the page and
        // not at the sheet.
        EXPECT_EQ(FindControl<QLabel>(s.Page(5), 2676)->text(), QStringLiteral("No Custom Fields defined."));
        EXPECT_TRUE(FindControl<QWidget>(s.Page(5), 1023)->isHidden());
    });
}

TEST_F(BulkChangeSheetTest, TheMessageListKeepsItsOpeningSizeAndSavesOnlyWhenAsked) {
    Open();
    // The project's text (Windows-1252) is saved in UTF-8.
    const std::string text = "Defect 4 was locked by M\xfcller.\r\nDefect 9 \x93\x80\x94 was locked.";
    CBulkChangeMessages messages(text);
    action_ = [&](QDialog* d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Bulk Change Warnings and Errors"));
        const QSize opening = messages.MinimumSize();
        // Asks for 50 less than the opening size both ways; the dialog's minimum size must hold it
        // back.
        d->resize(opening.width() - 50, opening.height() - 50);
        EXPECT_GE(d->width(), opening.width());
        d->resize(opening.width() + 100, opening.height() + 60);
        // Cancelled: no file.
        FindControl<QPushButton>(d, 2681)->click();
        // The first click had no choice queued, which stands for a cancelled chooser. The name
        // given here has no extension, yet the file is read back as saved.txt, so saving must add
        // it.
        services_->NextSaveChoice(PathOf("saved"));
        FindControl<QPushButton>(d, 2681)->click();
    };
    messages.DoModal();
    ASSERT_EQ(services_->choosers.size(), 2u);
    EXPECT_EQ(services_->choosers[0].title, "Save Bulk Change Error Messages");
    EXPECT_EQ(services_->choosers[0].defaultName, "BulkChangeErrorMessages.txt");
    // Binary mode keeps the line ends as they were written, so the comparison also covers the CR
    // LF pair.
    std::ifstream in(PathOf("saved.txt"), std::ios::binary);
    std::stringstream saved;
    saved << in.rdbuf();
    // Byte FC has become C3 BC, and the single byte 80 has become the three bytes E2 82 AC.
    EXPECT_EQ(saved.str(), "Defect 4 was locked by M\xC3\xBCller.\r\nDefect 9 \xE2\x80\x9C\xE2\x82\xAC\xE2\x80\x9D was locked.");
}

}  // namespace
