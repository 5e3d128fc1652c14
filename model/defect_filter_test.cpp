/*
 * Runs defect filters end to end over three small defects, then checks single restrictions by
 * direct calls. The fixture installs its own factory, fills a lookup with users and custom fields,
 * and builds the defects. A table of cases adds rows to a fresh filter, and a copy of that filter
 * passed through a buffer does the matching, so saving and reading back are tested along with the
 * selection. The other tests call restrictions directly for result codes, cost, cloning and
 * description texts. The expected lists depend on the exact values in SetUp, so one changed defect
 * can alter many cases.
 */
#include "model/defect_filter.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "model/defect.h"
#include "model/defect_test_fixture.h"
#include "model/filter.h"
#include "model/user.h"
#include "testing/wire.h"

using namespace defect_fixture;

namespace {

// Tied to literals in SetUp: user 7 is added there by number and is both author and assignee of
// d1's event, while d2 is reported by this constant. Changing the value alone breaks the
// current-user cases.
constexpr int32_t kCurrentUser = 7;

// Three defects in the fixture workflow, users 5 (a beta-site customer), 6
// and 7 (the current user), an integer, a check-box, a date and a date-time
// custom field (their values stored as stamps) and the Assign event's
// by-user field.
class DefectFilterTest : public ::testing::Test {
public:
    void SetUp() override {
        // Done before any filter exists, because reading a saved filter back relies on the
        // installed factory to make its restrictions.
        previous_ = CDefectFilter::SetRestrictionFactory(&factory_);
        BuildWorkflow(workflow_);
        lookup_.m_workflow = &workflow_;
        auto* users = new CUserList();
        AddUser(*users, 5, true, true);
        AddUser(*users, 6, false, false);
        AddUser(*users, 7, false, false);
        lookup_.m_users.Set(users, true);
        // A custom field has two ids here: 50 is the key under which a defect stores the value,
        // 301 the field id a restriction names. The event fields below pair event 11 with 1 or 2,
        // which a filter addresses as (11 << 16) | 1 = 720897 or 720898.
        lookup_.AddField(50, 0, 301, kFieldTypeEditBox, kFieldOptsInteger, false);
        lookup_.AddField(51, 0, 302, kFieldTypeCheckBox, 0, false)->m_ShortName = "Urgent";
        lookup_.AddField(52, 11, 1, 0, 0, false);
        lookup_.AddField(53, 11, 2, 0, 0, false);
        lookup_.AddField(54, 0, 303, kFieldTypeDate, 0, false);
        lookup_.AddField(55, 0, 304, kFieldTypeDate, kFieldOptsDateTime, false);

        CDefect* d1 = Defect(1, 1, 5);
        d1->m_customValues.SetValueText(50, CAXString("10"));
        d1->m_customValues.SetValueText(51, CAXString("Y"));
        d1->m_customValues.SetValueText(54, CAXString("2024022900:00:00"));
        d1->m_customValues.SetValueText(55, CAXString("2024030100:00:00"));
        d1->AddEvent(NewEvent(11, 7, Date(2024, 3, 1), {7}, 2), true, &workflow_);
        CDefect* d2 = Defect(2, 2, kCurrentUser);
        d2->m_customValues.SetValueText(50, CAXString("3"));
        // d1 and d2 lie on opposite sides of the month end, and the sides swap between fields 54
        // and 55, so a restriction that read the wrong one would select the other defect.
        d2->m_customValues.SetValueText(54, CAXString("2024030100:00:00"));
        d2->m_customValues.SetValueText(55, CAXString("2024022923:59:59"));
        CDefect* d3 = Defect(3, 1, 6);
        d3->m_customValues.SetValueText(50, CAXString("4294967297"));  // beyond 32 bits; wraps to 1
        d3->m_workaround = "restart";
        d3->AddEvent(NewEvent(11, 6, Date(2024, 2, 1), {6}, 2), true, &workflow_);
        // Moves d3 to state 4, the one the "not fixed" case rejects. Its user list is empty, yet
        // d3 is not expected among the unassigned defects.
        d3->AddEvent(NewEvent(12, 5, Date(2024, 2, 2), {}, 4), true, &workflow_);
        for (CDefect* defect : defects_) defect->UpdateWorkflowState(workflow_);
    }
    // The vector holds plain pointers, so the defects are deleted by hand. The earlier factory
    // goes back because factory_ dies with the fixture and later tests would otherwise reach a
    // dead object.
    void TearDown() override {
        for (CDefect* defect : defects_) delete defect;
        CDefectFilter::SetRestrictionFactory(previous_);
    }
    void AddUser(CUserList& users, int32_t id, bool customer, bool beta) {
        auto* user = new CUser();
        user->m_recordId = id;
        user->IsCustomer = customer ? 1 : 0;
        user->BetaSite = beta ? 1 : 0;
        users.Add(user);
    }
    // The number doubles as record id and as the January day of the report, so it must be a valid
    // day. The defect joins defects_, which TearDown deletes.
    CDefect* Defect(int32_t number, int32_t priority, int32_t foundBy) {
        auto* defect = new CDefect();
        defect->m_recordId = number;
        defect->m_number = number;
        defect->m_priority = priority;
        defect->m_initialStateId = 1;
        defect->AddReportedBy(NewReportedBy(foundBy, Date(2024, 1, number), "report"), true);
        defects_.push_back(defect);
        return defect;
    }
    // Appends a row, positions counting from 1, and returns its restriction for the caller to
    // finish. The cases set ranges and ids after the insertion, so the filter has to hold this
    // very object rather than a copy.
    template <class R>
    R* Row(CDefectFilter& filter, int32_t field, int32_t connector = kConnectorAnd, bool negate = false) {
        auto* restriction = new R();
        restriction->m_fieldId = field;
        auto* row = new FilterRow();
        row->m_restriction = restriction;
        row->m_connector = connector;
        row->m_not = negate ? 1 : 0;
        filter.InsertRow(filter.GetRowCount() + 1, row);
        return restriction;
    }
    static CAdvDynamicArray* Ids(std::vector<int32_t> values) {
        auto* ids = new CAdvDynamicArray();
        for (int32_t v : values) ids->AppendValue(v);
        return ids;
    }
    // The numbers of the defects a saved copy of the filter selects.
    std::vector<int32_t> Selected(const CDefectFilter& filter) {
        // EXPECT_TRUE is used because ASSERT_TRUE returns without a value and cannot compile in a
        // function that returns a vector.
        CDefectFilter saved;
        EXPECT_TRUE(CopyThroughBuffer(filter, saved));
        std::vector<int32_t> numbers;
        for (CDefect* defect : defects_) {
            if (saved.IsMatch(defect, kCurrentUser, &lookup_)) numbers.push_back(defect->m_number);
        }
        return numbers;
    }

    CDefectRestrictionFactory factory_;
    const CRestrictionFactory* previous_ = nullptr;
    CWorkflow workflow_;
    // Points at workflow_, so it is declared after it and destroyed before it.
    FixtureLookup lookup_;
    std::vector<CDefect*> defects_;
};

TEST_F(DefectFilterTest, SavedFiltersSelectOverEveryKindOfField) {
    struct Case {
        const char* name;
        std::function<void(DefectFilterTest&, CDefectFilter&)> build;
        std::vector<int32_t> numbers;
    };
    const std::vector<Case> cases = {
        {"priority",
         [](DefectFilterTest& t, CDefectFilter& f) {
             t.Row<CDefectItemsRestriction>(f, 5)->SetItemIds(Ids({1}));
         },
         {1, 3}},
        {"found by the current user",
         [](DefectFilterTest& t, CDefectFilter& f) {
             t.Row<CDefectItemsRestriction>(f, 9)->SetItemIds(Ids({kItemCurrentUser}));
         },
         {2}},
        {"assigned to the current user",
         [](DefectFilterTest& t, CDefectFilter& f) {
             t.Row<CDefectItemsRestriction>(f, 101)->SetItemIds(Ids({kItemCurrentUser}));
         },
         {1}},
        {"unassigned",
         [](DefectFilterTest& t, CDefectFilter& f) {
             t.Row<CDefectItemsRestriction>(f, 101)->SetItemIds(Ids({kItemNoValue}));
         },
         {2}},
        {"assign event entered by the current user",
         [](DefectFilterTest& t, CDefectFilter& f) {
             t.Row<CDefectItemsRestriction>(f, (11 << 16) | 1)->SetItemIds(Ids({kItemCurrentUser}));
         },
         {1}},
        {"assign event in February",
         [](DefectFilterTest& t, CDefectFilter& f) {
             // Only event 11's date counts: 1 February for d3, which shows the lower bound is
             // inclusive, and 1 March for d1.
             t.Row<CDefectFilterDateRangeRestriction>(f, (11 << 16) | 2)
                 ->SetFixedDates(Date(2024, 2, 1), Date(2024, 2, 29));
         },
         {3}},
        {"custom number 5 to 20",
         [](DefectFilterTest& t, CDefectFilter& f) {
             auto* r = t.Row<CDefectIntRangeRestriction>(f, 301);
             r->m_low = 5;
             r->m_high = 20;
         },
         {1}},
        {"custom number 0 to 5, the value beyond 32 bits compared as the largest",
         [](DefectFilterTest& t, CDefectFilter& f) {
             // d3's text is 2^32 + 1; cut to 32 bits it would be 1 and fall within 0 to 5. Held at
             // 2147483647 it stays out here and meets the inclusive upper bound of the next case.
             auto* r = t.Row<CDefectIntRangeRestriction>(f, 301);
             r->m_low = 0;
             r->m_high = 5;
         },
         {2}},
        {"custom number from two thousand million",
         [](DefectFilterTest& t, CDefectFilter& f) {
             auto* r = t.Row<CDefectIntRangeRestriction>(f, 301);
             r->m_low = 2000000000;
             r->m_high = 2147483647;
         },
         {3}},
        {"custom date in February",
         [](DefectFilterTest& t, CDefectFilter& f) {
             t.Row<CDefectFilterDateRangeRestriction>(f, 303)->SetFixedDates(Date(2024, 2, 1),
                                                                             Date(2024, 2, 29));
         },
         {1}},
        {"custom date from March on",
         [](DefectFilterTest& t, CDefectFilter& f) {
             // An empty date leaves that side of the range open.
             t.Row<CDefectFilterDateRangeRestriction>(f, 303)->SetFixedDates(Date(2024, 3, 1), CNVDate());
         },
         {2}},
        {"custom date not in February: no date is not in it either",
         [](DefectFilterTest& t, CDefectFilter& f) {
             auto* r = t.Row<CDefectFilterDateRangeRestriction>(f, 303);
             r->SetFixedDates(Date(2024, 2, 1), Date(2024, 2, 29));
             r->m_exclude = 1;
         },
         {2, 3}},
        {"custom date and time up to the last second of February",
         [](DefectFilterTest& t, CDefectFilter& f) {
             // The end date covers its whole day: d2 at 23:59:59 is in, d1 one second later is
             // out.
             t.Row<CDefectFilterDateRangeRestriction>(f, 304)->SetFixedDates(CNVDate(), Date(2024, 2, 29));
         },
         {2}},
        {"custom date and time on the first of March",
         [](DefectFilterTest& t, CDefectFilter& f) {
             t.Row<CDefectFilterDateRangeRestriction>(f, 304)->SetFixedDates(Date(2024, 3, 1),
                                                                             Date(2024, 3, 1));
         },
         {1}},
        {"not checked",
         [](DefectFilterTest& t, CDefectFilter& f) {
             // d2 and d3 have no value for this field at all, which counts as not checked.
             t.Row<CDefectBistateRestriction>(f, 302)->m_exclude = 1;
         },
         {2, 3}},
        {"priority 2 or a workaround",
         [](DefectFilterTest& t, CDefectFilter& f) {
             // The connector sits on the first row and joins it to the next one. Joined by "and",
             // the rows would select nothing, since d2 has no workaround and d3 has priority 1.
             t.Row<CDefectItemsRestriction>(f, 5, kConnectorOr)->SetItemIds(Ids({2}));
             t.Row<CDefectBistateRestriction>(f, 34);
         },
         {2, 3}},
        {"beta site and not fixed",
         [](DefectFilterTest& t, CDefectFilter& f) {
             t.Row<CDefectBistateRestriction>(f, 99);
             // The negation is the row's, not the restriction's: d3 in state 4 drops out, d1 in
             // state 2 stays.
             t.Row<CDefectItemsRestriction>(f, 6, kConnectorAnd, true)->SetItemIds(Ids({4}));
         },
         {1}},
        {"found by a customer",
         [](DefectFilterTest& t, CDefectFilter& f) {
             // For this field the set flag selects the customer side: user 5, who reported d1, is
             // the only customer.
             t.Row<CDefectBistateRestriction>(f, 86)->m_exclude = 1;
         },
         {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDefectFilter filter;
        c.build(*this, filter);
        EXPECT_EQ(Selected(filter), c.numbers);
    }
}

TEST_F(DefectFilterTest, FieldsMapToKindsAndTaggedValuesCheckTheirType) {
    const CRestrictionFactory& factory = factory_;
    struct Case {
        int32_t field;
        int16_t kind;
    };
    const Case cases[] = {{301, kRestrictionIntRange},
                          {302, kRestrictionBistate},
                          {(11 << 16) | 1, kRestrictionItems},
                          {(11 << 16) | 2, kRestrictionDateRange},
                          {99, kRestrictionBistate},
                          {87, kRestrictionStringContains},
                          {2, kRestrictionNone}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        EXPECT_EQ(factory.GetRestrictionKindForField(c.field, &lookup_), c.kind);
    }
    // One past the last kind the factory makes.
    EXPECT_EQ(factory.CreateRestriction(11), nullptr);

    CDefectIntRangeRestriction onCheckBox;
    onCheckBox.m_fieldId = 302;
    // Result 2 means the field has the wrong type and 3 an empty text. The second call shows that
    // an empty text is reported ahead of the wrong type.
    EXPECT_EQ(onCheckBox.SetFromTaggedValueChecked(AXFourCC("FROM"), CAXString("1"), &lookup_), 2);
    EXPECT_EQ(onCheckBox.SetFromTaggedValueChecked(AXFourCC("FROM"), CAXString(""), &lookup_), 3);
    CDefectStringRangeRestriction range;
    range.m_fieldId = 12;  // no definition: wrong type, and an empty text is never "empty" here
    EXPECT_EQ(range.SetFromTaggedValueChecked(AXFourCC("FROM"), CAXString(""), &lookup_), 2);
    CDefectFilterDateRangeRestriction date;
    date.m_fieldId = 37;
    EXPECT_FALSE(date.IsDateOnlyField());
    // A date range accepts an empty text, unlike the integer range above.
    EXPECT_EQ(date.SetFromTaggedValueChecked(AXFourCC("FROM"), CAXString(""), &lookup_), 0);
    EXPECT_EQ(date.GetCost(), 9);
    onCheckBox.m_fieldId = (11 << 16) | 301;
    EXPECT_EQ(onCheckBox.GetCost(), 13);

    std::unique_ptr<CFieldRestriction> copy(onCheckBox.Clone());
    // Checks that the clone keeps its derived class, and stops the test before a null copy could
    // be used.
    ASSERT_NE(dynamic_cast<CDefectIntRangeRestriction*>(copy.get()), nullptr);
    EXPECT_EQ(copy->m_fieldId, (11 << 16) | 301);
}

TEST_F(DefectFilterTest, ConditionTexts) {
    lookup_.fieldNames_[5] = "Priority";
    lookup_.AddItem(AXFourCC("prio"), 1, "High", 1);
    auto* priorities = new CFieldItemNameList(AXFourCC("prio"), 0);
    priorities->Add(new CFieldItemName(1, "High", 1));
    priorities->Add(new CFieldItemName(2, "Low", 2));
    priorities->Add(new CFieldItemName(3, "Now", 3));
    lookup_.m_pickLists[3].Set(priorities, true);
    CDefectItemsRestriction items;
    items.m_fieldId = 5;
    // Given as 3, 1 but described as High, Now: the text does not follow the order of the ids.
    items.SetItemIds(Ids({3, 1}));
    CAXString text;
    items.AppendDescription(text, &lookup_);
    EXPECT_EQ(Str(text), "Priority is in list { High; Now }");

    CDefectBistateRestriction check;
    check.m_fieldId = 302;
    check.m_exclude = 1;
    // Left in on purpose: despite its name, AppendDescription is expected to replace the earlier
    // content here.
    text = "replaced";
    check.AppendDescription(text, &lookup_);
    EXPECT_EQ(Str(text), "Urgent is not checked");
    CDefectBistateRestriction open;
    open.m_fieldId = 100;
    text.Empty();
    open.AppendDescription(text, &lookup_);
    EXPECT_EQ(Str(text), "State Attribute is Open");
}

}  // namespace
