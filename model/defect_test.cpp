#include "model/defect.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "model/defect_test_fixture.h"
#include "model/field_security.h"
#include "model/session_rights.h"
#include "testing/wire.h"

using namespace defect_fixture;

namespace {

TEST(DefectTest, EveryMemberRoundTripsByteForByte) {
    std::unique_ptr<CDefect> full = FullDefect();
    CDefect empty;
    for (const CDefect* original : {full.get(), &empty}) {
        CDefect copy;
        ASSERT_TRUE(ax::testing::RoundTrips(*original, copy));
        EXPECT_EQ(copy.GetReportedByCount(), original->GetReportedByCount());
        EXPECT_EQ(copy.GetEventCount(), original->GetEventCount());
        EXPECT_EQ(copy.GetSCCFileCount(), original->GetSCCFileCount());
    }
    CDefect copy;
    ASSERT_TRUE(ax::testing::RoundTrips(*full, copy));
    EXPECT_EQ(copy.m_foundBy, 21);  // the first reported-by record's copies are refreshed
    EXPECT_EQ(Str(copy.m_description), "first report");
    EXPECT_EQ(Str(copy.m_sccFiles.GetFile(1)->m_fileName), "src/save.cpp");
    EXPECT_EQ(copy.m_events.GetEvent(2)->m_parentId, 501);
    std::unique_ptr<CItemToTrack> clone(full->Clone());
    EXPECT_EQ(ax::testing::WrittenBody(*static_cast<CDefect*>(clone.get())), ax::testing::WrittenBody(*full));
}

TEST(DefectTest, HistoryIsLeftOutWhenNotIncluded) {
    std::unique_ptr<CDefect> defect = FullDefect();
    defect->m_historyIncluded = 0;
    CDefect copy;
    ASSERT_TRUE(ax::testing::RoundTrips(*defect, copy));
    EXPECT_EQ(copy.m_history.GetCount(), 0);
    EXPECT_EQ(ax::testing::WrittenBody(copy).size() + 0, ax::testing::WrittenBody(*defect).size());
}

TEST(DefectTest, CutShortOrInflatedBodiesFailToRead) {
    std::vector<uint8_t> body = ax::testing::WrittenBody(*FullDefect());
    CAXReqBuffer cut;
    cut.Reset();
    cut.WriteBytes(body.data(), static_cast<uint32_t>(body.size() - 3));
    cut.SetPosition(CAXReqBuffer::kHeaderSize);
    CDefect defect;
    EXPECT_FALSE(defect.ReadFromBuffer(cut));

    // A reported-by count far beyond the bytes that follow.
    CDefect small;
    std::vector<uint8_t> smallBody = ax::testing::WrittenBody(small);
    const size_t countAt = 6 + 4 + 4 + 4 * 4 + 4 * 3 + 4 + 4 + 4 + 9 + 4 + 8 + 1;
    smallBody[countAt] = 0xff;
    smallBody[countAt + 1] = 0x7f;
    CAXReqBuffer inflated;
    inflated.Reset();
    inflated.WriteBytes(smallBody.data(), static_cast<uint32_t>(smallBody.size()));
    inflated.SetPosition(CAXReqBuffer::kHeaderSize);
    EXPECT_FALSE(defect.ReadFromBuffer(inflated));
}

TEST(DefectTest, ReadingNumbersEventsAgainAndKeepsReportedBySequence) {
    std::unique_ptr<CDefect> defect = FullDefect();
    defect->GetEventAt(1)->m_eventNumber = 40;
    defect->GetEventAt(2)->m_eventNumber = 41;
    defect->GetReportedByAt(2)->m_sequence = 9;
    CDefect copy;
    CopyThroughBuffer(*defect, copy);
    EXPECT_EQ(copy.GetEventAt(1)->m_eventNumber, 1);
    EXPECT_EQ(copy.GetEventAt(2)->m_eventNumber, 2);
    EXPECT_EQ(copy.GetReportedByAt(2)->m_sequence, 9);
}

TEST(DefectTest, EventsStandInDateOrderWithChildrenBehindTheirParent) {
    CDefect defect;
    CDefectEvent* late = NewEvent(12, 1, Date(2024, 5, 1));
    late->m_recordId = 70;
    defect.AddEvent(late, true, nullptr);
    defect.AddEvent(NewEvent(12, 1, Date(2024, 4, 1)), true, nullptr);
    CDefectEvent* sameDay = NewEvent(12, 1, Date(2024, 4, 1));
    defect.AddEvent(sameDay, true, nullptr);
    CDefectEvent* undated = NewEvent(12, 1, CNVDate());
    defect.AddEvent(undated, true, nullptr);
    CDefectEvent* child = NewEvent(12, 2, Date(2024, 1, 1));
    child->m_parentId = 70;
    defect.AddEvent(child, true, nullptr);
    defect.AddEvent(NewEvent(12, 1, Date(2024, 6, 1)), true, nullptr);

    ASSERT_EQ(defect.GetEventCount(), 6);
    EXPECT_EQ(defect.GetEventAt(1), undated);
    EXPECT_EQ(defect.GetEventAt(3), sameDay);
    EXPECT_EQ(defect.GetEventAt(4), late);
    EXPECT_EQ(defect.GetEventAt(5), child);

    CWorkflow workflow;
    BuildWorkflow(workflow);
    defect.DeleteEventAt(4, false, &workflow);
    ASSERT_EQ(defect.GetEventCount(), 5);
    EXPECT_EQ(child->m_parentId, -1);
    EXPECT_EQ(defect.GetEventAt(2), child);  // now top-level in date order, before April
}

TEST(DefectTest, RequiredFieldTextNamesTheReportedByRecord) {
    FixtureLookup lookup;
    lookup.AddField(1, 0, 2, kFieldTypeEditBox, 0, true);
    lookup.AddField(2, 0, 9, kFieldTypePopup, 0, true);
    lookup.AddField(3, 0, 54, kFieldTypeEditBox, 0, true);
    CDefect defect;
    defect.AddReportedBy(NewReportedBy(5, Date(2024, 1, 2), "one"), true);
    CReportedByRecord* second = NewReportedBy(0, Date(2024, 2, 3), "two");
    defect.AddReportedBy(second, true);
    CReportedByRecord* third = NewReportedBy(6, CNVDate(), "");
    defect.AddReportedBy(third, true);
    CAXString text;
    EXPECT_FALSE(defect.ValidateRequiredFields(text, &lookup, false, nullptr));
    CAXString date;
    second->m_dateFound.FormatShortDate(date);
    EXPECT_EQ(Str(text), "The following field(s) are required:\nSummary\nDescription (in found by "
                         "user6)\nFound by (in found by  on " +
                             Str(date) + ")");

    // Hidden found-by and found date leave only the record number.
    CFieldSecurityList security;
    security.SetFieldSecurity(9, 1, kFieldHidden);
    security.SetFieldSecurity(8, 1, kFieldHidden);
    defect.SetSummary(CAXString("s"));
    second->m_foundBy = 5;
    EXPECT_FALSE(defect.ValidateRequiredFields(text, &lookup, false, &security));
    EXPECT_EQ(Str(text), "The following field(s) are required:\nDescription (in found by record #3)");
    AXFieldValue value;
    int32_t kind = 0;
    ASSERT_TRUE(defect.GetFieldValue(9, value, kind, &lookup));
    EXPECT_EQ(value.number, 5);
}

TEST(DefectTest, NumericCustomFieldFailsOnceAndIsCanonicalAfterwards) {
    FixtureLookup lookup;
    lookup.AddField(50, 0, 301, kFieldTypeEditBox, kFieldOptsInteger, false);
    CDefect defect;
    defect.m_customValues.SetValueText(50, CAXString("007"));
    CAXString text;
    EXPECT_FALSE(defect.ValidateRequiredFields(text, &lookup, false, nullptr));
    EXPECT_EQ(Str(text), "One or more custom fields are invalid");
    EXPECT_STREQ(defect.m_customValues.GetValueText(50), "7");
    EXPECT_TRUE(defect.ValidateRequiredFields(text, &lookup, false, nullptr));
    EXPECT_TRUE(text.IsEmpty());
}

TEST(DefectTest, FieldValuesAndSetters) {
    FixtureLookup lookup;
    lookup.AddField(60, 0, 310, kFieldTypeCheckBox, 0, false);
    std::unique_ptr<CDefect> defect = FullDefect();
    defect->SetSummary(CAXString(std::string(300, 'x').c_str()));
    EXPECT_EQ(defect->m_summary.GetLength(), 255);

    struct Case {
        int32_t field;
        int32_t kind;
        int32_t number;
    };
    const Case cases[] = {
        {1, kValueNumberOrDash, 7},    {4, AXFourCC("type"), 4}, {9, AXFourCC("user"), 21},
        {13, AXFourCC("scfg"), -1},    {26, kValueInteger, 2},   {34, kValueFlag, 1},
        {45, kValueFlag, 1},           {88, kValueFlag, 1},      {100, kValueOpenClosed, 2},
        {52, kValueCreationMethod, 2}, {999, kValueNothing, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        AXFieldValue value;
        int32_t kind = -1;
        EXPECT_TRUE(defect->GetFieldValue(c.field, value, kind, &lookup));
        EXPECT_EQ(kind, c.kind);
        EXPECT_EQ(value.number, c.number);
    }
    AXFieldValue value;
    int32_t kind = 0;
    EXPECT_FALSE(defect->GetFieldValue(7, value, kind, &lookup));
    EXPECT_EQ(kind, kValueNothing);

    EXPECT_EQ(defect->SetFieldFromTextByNumber(310, CAXString("yes"), 0, &lookup, false), 0);
    EXPECT_STREQ(defect->m_customValues.GetValueText(60), "Y");
    EXPECT_EQ(defect->SetFieldFromTextByNumber(12, CAXString(""), 1, &lookup, false), 3);
    EXPECT_EQ(defect->SetFieldFromTextByNumber(2000, CAXString("x"), 1, &lookup, false), 0);
    EXPECT_EQ(defect->SetFieldFromTextByNumber(70, CAXString("x"), 1, &lookup, false), 1);
    defect->SetFieldIntValue(&lookup, 13, -3, 2);
    EXPECT_EQ(defect->GetFieldIntValue(13, 2), -3);

    CSecurity rights;
    EXPECT_TRUE(defect->CanEdit(rights, 99));
    CAdvDynamicArray denied;
    denied.AppendValue(39);
    denied.AppendValue(117);
    rights.SetDeniedRights(&denied);
    EXPECT_FALSE(defect->CanEdit(rights, 31));  // closed, and no right 39
    defect->m_closed = 0;
    EXPECT_TRUE(defect->CanEdit(rights, 31));
    EXPECT_FALSE(defect->CanEdit(rights, 99));
}

TEST(DefectListTest, SortsByNumberThenByPickListOrderAndVersions) {
    FixtureLookup lookup;
    lookup.AddItem(AXFourCC("type"), 1, "Bug", 2);
    lookup.AddItem(AXFourCC("type"), 2, "Feature", 1);
    CDefectList list;
    list.SetLookup(&lookup);
    auto add = [&](int32_t id, int32_t number, int32_t type, const char* version) {
        auto* defect = new CDefect();
        defect->m_recordId = id;
        defect->m_number = number;
        defect->m_type = type;
        defect->AddReportedBy(NewReportedBy(1, Date(2024, 1, 1), ""), true);
        defect->GetReportedByAt(1)->m_versionFound = version;
        defect->SyncFirstReportedBy();
        list.Add(defect);
        return defect;
    };
    CDefect* d3 = add(3, 30, 1, "1.10");
    CDefect* d1 = add(1, 10, 1, "1.9");
    CDefect* d2 = add(2, 10, 2, "1.2");
    EXPECT_EQ(list.GetDefect(1), d2);  // same number: Feature sorts before Bug
    EXPECT_EQ(list.GetDefect(2), d1);
    EXPECT_EQ(list.GetDefect(3), d3);

    list.m_primaryField = 12;
    list.m_secondaryField = -1;
    list.Sort();
    EXPECT_EQ(list.GetDefect(1), d3);  // "1.10" < "1.2" as text
    list.m_naturalVersionOrder = true;
    list.Sort();
    EXPECT_EQ(list.GetDefect(1), d2);
    EXPECT_EQ(list.GetDefect(3), d3);
    list.m_primaryDirection = CItemToTrackList::kDescending;
    list.Sort();
    EXPECT_EQ(list.GetDefect(1), d3);

    CDefectList copy;
    copy.m_naturalVersionOrder = true;
    ASSERT_TRUE(ax::testing::RoundTrips(list, copy));
}

}  // namespace
