// The restriction dialog and its editors over a small project lookup: what
// each kind of editor writes and refuses, the fields offered, the labels of
// two-state fields, the people of user fields, a change of field that
// forgets the values, and view mode. The dialog is answered through the
// services' dialog hook.
#include "client/records/filters/restriction_dialog.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "client/shell/controls/check_controls.h"
#include "client/shell/controls/date_time_ctrl.h"
#include "client/shell/framework/widget_services.h"
#include "model/date_range.h"
#include "model/filter.h"
#include "model/defect_filter.h"
#include "model/lookup.h"
#include "model/restriction.h"
#include "testing/qt/loopback_frame_fixture.h"
#include "testing/qt/test_lookup.h"

namespace {

using namespace ax::client;
using namespace ax::testing;

// Each test hands Run a function that works the dialog's controls, then judges the Outcome that
// comes back. The document is opened once per SetUp, so the Run calls of a test share it while
// each gets a dialog and filter of its own.
class RestrictionDialogTest : public LoopbackFrameTest {
protected:
    void SetUp() override {
        LoopbackFrameTest::SetUp();
        // The function changes the logon response while the document is being opened, so the
        // dialog finds the test's lookup in its document from the start.
        OpenDocument({}, [this](CAXRequestLogonResp& logon) {
            // The payload holds a plain pointer, so the lookup it came with is deleted before the
            // pointer is overwritten; otherwise it would leak.
            delete logon.m_payload.lookup.object;
            CAXLookup* lookup = MakeTestLookup();
            // The flag is read only here. A test that changes natural_ afterwards sees no effect
            // until it runs SetUp again.
            lookup->m_naturalVersionOrder = natural_ ? 1 : 0;
            logon.m_payload.lookup.object = lookup;
        });
    }
    void TearDown() override {
        // The hook that Run installs captures that call's locals by reference and Run leaves it in
        // place, so it is removed here before the base fixture closes down.
        WidgetServices::SetDialogHook(nullptr);
        LoopbackFrameTest::TearDown();
    }

    // What one Run left behind, copied or moved out of the dialog because the dialog is destroyed
    // when Run returns.
    struct Outcome {
        int answer = 0;
        // Owned by the test. Null after a refused OK; in view mode it is the dialog's untouched
        // copy.
        std::unique_ptr<CFieldRestriction> restriction;
        std::vector<std::string> messages;
        // The texts of the range boxes (1210, 1211) a refused OK left.
        std::map<int, QString> kept;
        // Whether the dialog was still open after OK.
        bool stayedOpen = false;
    };
    // Runs the dialog in the mode over the restriction; fill sets the
    // controls, then OK is pressed (and, when the dialog stays open, Cancel).
    Outcome Run(int32_t mode, const CFieldRestriction* restriction,
                const std::function<void(CDefectFilterRestrictionDlg&)>& fill) {
        // Several tests call Run more than once and compare the whole message list, so the
        // messages of the run before must go first.
        services_->boxes.clear();
        Outcome out;
        // Declared before the dialog, which keeps a pointer to it: locals are destroyed in reverse
        // order, so the filter outlives the dialog.
        CDefectFilter filter;
        CDefectFilterRestrictionDlg dialog;
        dialog.Setup(document_.get(), mode, &filter, restriction);
        // DoModal blocks until the dialog closes, so the hook has to be set beforehand; it is the
        // only way in to press the buttons.
        WidgetServices::SetDialogHook([&](QDialog*) {
            // The zero timer puts the work off until the hook has returned and an event loop runs.
            // With the dialog as context, the callback is dropped if the dialog is gone by then.
            QTimer::singleShot(0, &dialog, [&] {
                if (fill) fill(dialog);
                // click() runs the connected handlers before it returns, so the next line already
                // sees whether OK closed the dialog.
                FindControl<QPushButton>(&dialog, 1)->click();
                // Closing hides the dialog, so one that is still visible has refused its OK. The
                // box texts are read now, while the editor still exists; editors without boxes
                // 1210 and 1211 add nothing to kept.
                if (dialog.isVisible()) {
                    out.stayedOpen = true;
                    if (dialog.Editor() != nullptr)
                        for (int id : {1210, 1211})
                            if (auto* edit = FindControl<QLineEdit>(dialog.Editor(), id))
                                out.kept[id] = edit->text();
                    // Ends the modal loop. Without it DoModal would not return after a refusal and
                    // the test would hang.
                    dialog.reject();
                }
            });
        });
        out.answer = dialog.DoModal();
        // Taken after the loop has ended and before the dialog goes out of scope, as the dialog
        // owns the restriction until then.
        out.restriction = dialog.TakeRestriction();
        out.messages = services_->Texts();
        return out;
    }
    // Selecting another field replaces the editor, so callers fetch Editor() after this call and
    // keep no pointer from before it. A failed ASSERT_GE leaves only this helper, not the calling
    // test.
    static void ChooseField(CDefectFilterRestrictionDlg& dialog, int32_t field) {
        const int index = dialog.Fields()->findData(field);
        ASSERT_GE(index, 0) << field;
        dialog.Fields()->setCurrentIndex(index);
    }
    // Types over what the edit holds, by keys.
    static void Type(QWidget* parent, int id, const char* text) {
        auto* edit = FindControl<QLineEdit>(parent, id);
        // Selecting everything and deleting it empties the box first. An empty text then types
        // nothing more, which is how the tests clear a box.
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        // Key events pass through the control's own input handling as a user's typing does, which
        // setText would bypass.
        QTest::keyClicks(edit, QString::fromLatin1(text));
    }

    // Set it between TearDown and SetUp, since SetUp copies it into the lookup.
    bool natural_ = false;
};

// Comparing against a whole list also checks that the message was shown exactly once.
const std::vector<std::string> kInvalid = {"The restriction data is invalid."};

// Covers both number editors in one table. A text that does not read is refused with a message
// naming its box, while readable bounds that are both missing or in the wrong order, such as 9 to
// 5, get the general message. The limits are tried from both sides: 2147483647 is stored,
// 2147483648 is refused.
TEST_F(RestrictionDialogTest, NumberRangesTakeOneOpenEndButNotTwoAndReadWhatIsTypedWhole) {
    // The tail of a message; the rows put the complaint and the box's name before it, giving "-1
    // is out of range. From takes a whole number from 0 to 2147483647."
    const std::string whole = " takes a whole number from 0 to 2147483647.";
    const std::string decimal = " takes a number from 0 up.";
    const struct {
        int32_t field;
        const char* from;
        const char* to;
        std::vector<std::string> refusal;  // empty: valid
        // The bounds expected in the restriction, with -1 for an open end: "5" and "" give 5 and
        // -1. Refused rows carry zeros that are not compared. A double holds the 32-bit whole
        // numbers exactly, so one pair of columns serves both editors.
        double low, high;
    } cases[] = {
        {kTestFieldNumber, "5", "", {}, 5, -1},
        {kTestFieldNumber, "", "9", {}, -1, 9},
        {kTestFieldNumber, " 007 ", "2147483647", {}, 7, 2147483647},
        {kTestFieldNumber, "", "", kInvalid, 0, 0},
        {kTestFieldNumber, "9", "5", kInvalid, 0, 0},
        {kTestFieldNumber, "1a-2.3", "", {"\"1a-2.3\" is not a whole number. From" + whole}, 0, 0},
        {kTestFieldNumber, "1", "2147483648", {"2147483648 is out of range. To" + whole}, 0, 0},
        {kTestFieldNumber, "-1", "", {"-1 is out of range. From" + whole}, 0, 0},
        {kTestFieldEstimate, "1.5", "", {}, 1.5, -1},
        {kTestFieldEstimate, "", "1e3", {}, -1, 1000},
        {kTestFieldEstimate, "abc", "", {"\"abc\" is not a number. From" + decimal}, 0, 0},
        {kTestFieldEstimate, "1", "1,5", {"\"1,5\" is not a number. To" + decimal}, 0, 0},
        {kTestFieldEstimate, "2.5", "1.5", kInvalid, 0, 0},
        {kTestFieldEstimate, "", "", kInvalid, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.from) + ".." + c.to);
        Outcome out = Run(kRestrictionAdd, nullptr, [&](CDefectFilterRestrictionDlg& d) {
            ChooseField(d, c.field);
            Type(d.Editor(), 1210, c.from);
            Type(d.Editor(), 1211, c.to);
        });
        if (!c.refusal.empty()) {
            EXPECT_EQ(out.messages, c.refusal);
            EXPECT_TRUE(out.stayedOpen);
            // Nothing typed is dropped by a refusal.
            EXPECT_EQ(out.kept[1210], QString::fromLatin1(c.from));
            EXPECT_EQ(out.kept[1211], QString::fromLatin1(c.to));
            EXPECT_EQ(out.restriction, nullptr) << "a refused OK leaves nothing to hand back";
            // The remaining checks need a restriction, and a refused row has none.
            continue;
        }
        ASSERT_NE(out.restriction, nullptr);
        EXPECT_EQ(out.restriction->m_fieldId, c.field);
        // The field decides which class the editor must have made; the casts below fail if the
        // wrong kind of editor was shown.
        if (c.field == kTestFieldNumber) {
            auto* range = dynamic_cast<CDefectIntRangeRestriction*>(out.restriction.get());
            ASSERT_NE(range, nullptr);
            EXPECT_EQ(range->m_low, c.low);
            EXPECT_EQ(range->m_high, c.high);
        } else {
            auto* range = dynamic_cast<CDefectDoubleRangeRestriction*>(out.restriction.get());
            ASSERT_NE(range, nullptr);
            EXPECT_EQ(range->m_low, c.low);
            EXPECT_EQ(range->m_high, c.high);
        }
    }
}

TEST_F(RestrictionDialogTest, TextRangesCompareAsVersionsOnlyWithTheProjectsFlag) {
    for (bool natural : {true, false}) {
        // The framework has already run SetUp with the flag off, and the order is fixed when the
        // lookup is made, so the document is closed and opened again around the change. The calls
        // stay paired, because the framework's own TearDown matches the last SetUp.
        TearDown();
        natural_ = natural;
        SetUp();
        Outcome out = Run(kRestrictionAdd, nullptr, [&](CDefectFilterRestrictionDlg& d) {
            ChooseField(d, kTestFieldVersion);
            Type(d.Editor(), 1230, "1.10");
            Type(d.Editor(), 1231, "1.9");
        });
        // Natural order puts 1.9 first; case-insensitive order puts 1.10 first.
        EXPECT_EQ(out.restriction == nullptr, natural) << natural;
        EXPECT_EQ(out.messages, natural ? kInvalid : std::vector<std::string>{});
    }
    // Runs in the document of the last pass, where natural order is off. Box 1231 is left empty,
    // so only the lower bound is given.
    Outcome open = Run(kRestrictionAdd, nullptr, [&](CDefectFilterRestrictionDlg& d) {
        ChooseField(d, kTestFieldVersion);
        Type(d.Editor(), 1230, "2.0");
    });
    EXPECT_NE(open.restriction, nullptr) << "one open end";
}

TEST_F(RestrictionDialogTest, AnItemsRestrictionNeedsATickedItem) {
    Outcome none = Run(kRestrictionAdd, nullptr, [&](CDefectFilterRestrictionDlg& d) { ChooseField(d, kTestFieldPriority); });
    EXPECT_EQ(none.messages, (std::vector<std::string>{"At least one item must be selected in the check list."}));
    EXPECT_EQ(none.restriction, nullptr);

    Outcome low = Run(kRestrictionAdd, nullptr, [&](CDefectFilterRestrictionDlg& d) {
        ChooseField(d, kTestFieldPriority);
        auto* list = FindControl<CCheckableItemList>(d.Editor(), 1223);
        std::vector<std::string> texts;
        // List positions count from 1, so the loop includes GetCount(); GetValueAt below counts
        // the same way.
        for (int32_t i = 1; i <= list->GetCount(); ++i) {
            std::string text;
            list->GetItemText(i, text);
            texts.push_back(text);
            if (text == "Low") list->SetItemChecked(i, true);
        }
        EXPECT_NE(std::find(texts.begin(), texts.end(), "High"), texts.end());
        // Checking the second radio unchecks the first, so the restriction must come back with
        // m_exclude 1.
        FindControl<QRadioButton>(d.Editor(), 1633)->setChecked(true);
    });
    auto* items = dynamic_cast<CDefectItemsRestriction*>(low.restriction.get());
    ASSERT_NE(items, nullptr);
    ASSERT_EQ(items->GetItemIds().GetCount(), 1);
    // The restriction keeps the item's id, which is 2 for "Low" in the test lookup, not its text.
    EXPECT_EQ(items->GetItemIds().GetValueAt(1), 2);
    EXPECT_EQ(items->m_exclude, 1);

    // A user field offers the current user and the unknown one, then users and customers.
    Run(kRestrictionAdd, nullptr, [&](CDefectFilterRestrictionDlg& d) {
        ChooseField(d, kTestFieldFoundBy);
        auto* list = FindControl<CCheckableItemList>(d.Editor(), 1223);
        std::vector<int32_t> ids;
        // The ids are collected in list order, because the two special choices have to come first.
        for (int32_t i = 1; i <= list->GetCount(); ++i) ids.push_back(list->GetItemId(i));
        EXPECT_EQ(ids.size(), 5u);
        EXPECT_EQ(ids[0], kChoiceCurrentUser);
        EXPECT_EQ(ids[1], kChoiceNone);
        EXPECT_NE(std::find(ids.begin(), ids.end(), kTestCustomerCy), ids.end());
        FindControl<QPushButton>(d.Editor(), 1224)->click();
        CAdvDynamicArray ticked;
        list->GetIdsByState(ticked, true);
        EXPECT_EQ(ticked.GetCount(), 5) << "All ticks every entry";
    });
}

// Fixed dates need at least one end and, when both are given, the right order. The named period
// and the last-N choice pass with their preset values, and a count of 0 or none is stored as 1.
TEST_F(RestrictionDialogTest, FixedDatesMustBeInOrderAndRelativeChoicesAreNeverRefused) {
    const CNVDate may1(2024, 5, 1), may9(2024, 5, 9);
    // In a row, radio 0 clicks no radio and a null pointer leaves that control alone, whereas an
    // empty count clears the box. The row with radio 0 and only a through date shows that a date
    // without a chosen radio still gives a fixed range.
    const struct {
        int radio;
        const CNVDate* from;
        const CNVDate* through;
        const char* count;
        bool valid;
        // storedCount is compared only for the last-N rows, and mode only for valid ones.
        int16_t mode, storedCount;
    } cases[] = {
        {CFilterDateRangeView::kFixed, &may9, &may1, nullptr, false, 0, 0},
        {CFilterDateRangeView::kFixed, nullptr, nullptr, nullptr, false, 0, 0},
        {CFilterDateRangeView::kFixed, &may1, nullptr, nullptr, true, kDateRangeFixed, 0},
        {CFilterDateRangeView::kFixed, &may1, &may9, nullptr, true, kDateRangeFixed, 0},
        {0, nullptr, &may9, nullptr, true, kDateRangeFixed, 0},
        {CFilterDateRangeView::kNamed, nullptr, nullptr, nullptr, true, kDateRangeNamedPeriod, 0},
        {CFilterDateRangeView::kLast, nullptr, nullptr, "0", true, kDateRangeLastUnits, 1},
        {CFilterDateRangeView::kLast, nullptr, nullptr, "", true, kDateRangeLastUnits, 1},
        {CFilterDateRangeView::kLast, nullptr, nullptr, "12", true, kDateRangeLastUnits, 12},
        {CFilterDateRangeView::kLast, nullptr, nullptr, "9999", true, kDateRangeLastUnits, 9999},
    };
    for (const auto& c : cases) {
        Outcome out = Run(kRestrictionAdd, nullptr, [&](CDefectFilterRestrictionDlg& d) {
            ChooseField(d, kTestFieldFoundDate);
            auto* view = dynamic_cast<CFilterDateRangeView*>(d.Editor());
            // A failure here leaves only this function; Run still goes on to press OK.
            ASSERT_NE(view, nullptr);
            EXPECT_EQ(view->ChosenRadio(), 0) << "no choice is preset for a new date restriction";
            // The radio goes first: picking it enables its inputs and presets them, so a count
            // typed earlier would be replaced by "1".
            if (c.radio != 0) FindControl<QRadioButton>(view, c.radio)->click();
            if (c.from != nullptr) FindControl<CNVDateTimeCtrl>(view, 2183)->SetDate(*c.from);
            if (c.through != nullptr) FindControl<CNVDateTimeCtrl>(view, 2184)->SetDate(*c.through);
            // Type empties the preset "1" first, so typing 12 gives 12 and not 112.
            if (c.count != nullptr) Type(view, 1385, c.count);
            if (c.radio == CFilterDateRangeView::kNamed)
                EXPECT_TRUE(FindControl<QWidget>(view, 1386)->property("text").toString().startsWith(
                    QStringLiteral("(example: ")));
        });
        SCOPED_TRACE(c.radio);
        if (!c.valid) {
            EXPECT_EQ(out.messages, kInvalid);
            continue;
        }
        auto* range = dynamic_cast<CDefectFilterDateRangeRestriction*>(out.restriction.get());
        ASSERT_NE(range, nullptr) << (out.messages.empty() ? "" : out.messages[0]);
        EXPECT_EQ(range->m_mode, c.mode);
        if (c.mode == kDateRangeLastUnits) EXPECT_EQ(range->m_count, c.storedCount);
        // The test never touches the period combo, so this checks the value that picking the radio
        // presets.
        if (c.mode == kDateRangeNamedPeriod) EXPECT_EQ(range->m_period, kPeriodToday);
    }
}

// LastCount reads such a text as 1, so without the refusal on OK a typed 10000 would quietly be
// stored as 1. The cases are one above the limit of 9999 and a text that is no number.
TEST_F(RestrictionDialogTest, ALastCountThatDoesNotReadIsRefusedNamingItsField) {
    const std::string takes = " In the last takes a whole number from 0 to 9999.";
    const struct {
        const char* count;
        std::string refusal;
    } cases[] = {{"10000", "10000 is out of range." + takes}, {"1 2", "\"1 2\" is not a whole number." + takes}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        Outcome out = Run(kRestrictionAdd, nullptr, [&](CDefectFilterRestrictionDlg& d) {
            ChooseField(d, kTestFieldFoundDate);
            FindControl<QRadioButton>(d.Editor(), CFilterDateRangeView::kLast)->click();
            Type(d.Editor(), 1385, c.count);
        });
        EXPECT_TRUE(out.stayedOpen);
        EXPECT_EQ(out.messages, std::vector<std::string>{c.refusal});
        EXPECT_EQ(out.restriction, nullptr);
    }
}

TEST_F(RestrictionDialogTest, AnotherFieldForgetsTheValuesAndViewModeBuildsNothing) {
    CDefectIntRangeRestriction stored;
    stored.m_fieldId = kTestFieldNumber;
    stored.m_low = 5;
    stored.m_high = 9;
    // Edit mode opens on the field of the given restriction, so its low bound 5 shows without a
    // field being chosen.
    Outcome edited = Run(kRestrictionEdit, &stored, [&](CDefectFilterRestrictionDlg& d) {
        EXPECT_EQ(FindControl<QLineEdit>(d.Editor(), 1210)->text(), QStringLiteral("5"));
        ChooseField(d, kTestFieldSummary);
        // Coming back to the first field must not bring 5 and 9 back. Both boxes are then empty,
        // which is why the OK that follows is refused.
        ChooseField(d, kTestFieldNumber);
        EXPECT_TRUE(FindControl<QLineEdit>(d.Editor(), 1210)->text().isEmpty());
        EXPECT_TRUE(FindControl<QLineEdit>(d.Editor(), 1211)->text().isEmpty());
    });
    EXPECT_EQ(edited.messages, kInvalid);

    // Run presses OK here too; in view mode that closes the dialog without building or checking
    // anything, so the answer is OK and no message appears.
    Outcome viewed = Run(kRestrictionView, &stored, [&](CDefectFilterRestrictionDlg& d) {
        EXPECT_FALSE(d.Fields()->isEnabled());
        EXPECT_FALSE(FindControl<QLineEdit>(d.Editor(), 1210)->isEnabled());
        EXPECT_EQ(d.HelpTopic(), "View_restrictions.html");
    });
    EXPECT_EQ(viewed.answer, kIdOk);
    EXPECT_TRUE(viewed.messages.empty());
    auto* copy = dynamic_cast<CDefectIntRangeRestriction*>(viewed.restriction.get());
    ASSERT_NE(copy, nullptr) << "the untouched copy comes back";
    // The address must differ from the test's own object, as the caller gets ownership of what it
    // takes and stored lives on the stack.
    EXPECT_NE(copy, &stored);
    EXPECT_EQ(copy->m_low, 5);
}

// The first state sits on the include radio and the second on the exclude radio, so choosing "Beta
// is not checked" is stored as m_exclude 1.
TEST_F(RestrictionDialogTest, TwoStateFieldsNameTheirStates) {
    const struct {
        int32_t field;
        const char* first;
        const char* second;
    } cases[] = {
        {kTestFieldWorkaround, "Defect has a workaround", "Defect does not have a workaround"},
        {kTestFieldBeta, "Beta is checked", "Beta is not checked"},
        {99, "Customer is a Beta Test Site", "Customer is not a Beta Test Site"},
    };
    for (const auto& c : cases) {
        Outcome out = Run(kRestrictionAdd, nullptr, [&](CDefectFilterRestrictionDlg& d) {
            ChooseField(d, c.field);
            EXPECT_EQ(FindControl<QRadioButton>(d.Editor(), 1018)->text().toStdString(), c.first);
            EXPECT_EQ(FindControl<QRadioButton>(d.Editor(), 1633)->text().toStdString(), c.second);
            FindControl<QRadioButton>(d.Editor(), 1633)->setChecked(true);
        });
        auto* state = dynamic_cast<CDefectBistateRestriction*>(out.restriction.get());
        ASSERT_NE(state, nullptr);
        EXPECT_EQ(state->m_exclude, 1);
    }
}

}  // namespace
