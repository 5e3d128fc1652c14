/*
 * Checks how a defect is stored, validated, edited, sorted and shown to a user. Defects are built
 * by hand or by FullDefect, passed through a request buffer and compared by their written bytes,
 * while a FixtureLookup supplies the fields, pick lists, users, groups and filters that the rules
 * consult. Fields are addressed by number, but the values of custom fields are kept under the
 * record id of the field, so the tests use both. The sorting and selection tests work on a
 * CDefectList, whose sort settings take effect on existing defects once Sort is called. Positions
 * in the lists count from 1.
 */
#include "model/defect.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/defect_filter.h"
#include "model/defect_test_fixture.h"
#include "model/field_security.h"
#include "model/filter.h"
#include "model/filter_list.h"
#include "model/group.h"
#include "model/session_rights.h"
#include "model/user.h"
#include "testing/wire.h"

using namespace defect_fixture;

namespace {

TEST(DefectTest, EveryMemberRoundTripsByteForByte) {
    std::unique_ptr<CDefect> full = FullDefect();
    CDefect empty;
    // The default defect goes through the same check as the filled one, so reading has to cope
    // with bare defaults as well as with data.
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
    // The clone is compared by its written bytes, so a member that is written but not cloned shows
    // up here without a check of its own.
    EXPECT_EQ(ax::testing::WrittenBody(*static_cast<CDefect*>(clone.get())), ax::testing::WrittenBody(*full));
}

TEST(DefectTest, HistoryIsLeftOutWhenNotIncluded) {
    std::unique_ptr<CDefect> defect = FullDefect();
    defect->m_historyIncluded = 0;
    CDefect copy;
    ASSERT_TRUE(ax::testing::RoundTrips(*defect, copy));
    EXPECT_EQ(copy.m_history.GetCount(), 0);
    // Equal sizes show that the source writes no history either, although it still holds its
    // entries in memory.
    EXPECT_EQ(ax::testing::WrittenBody(copy).size() + 0, ax::testing::WrittenBody(*defect).size());
}

// A copy holds the history entries themselves: it outlives the defect it
// was made from, and an entry changed in one of them stays as it was in the
// other. Without the history included the copy has none.
TEST(DefectTest, ACopySharesTheHistoryEntriesAndChangesOnlyItsOwn) {
    std::unique_ptr<CDefect> defect = FullDefect();
    // Without at least one entry the checks on sharing below would have nothing to work on.
    ASSERT_GT(defect->GetHistoryCount(), 0);
    const std::vector<uint8_t> body = ax::testing::WrittenBody(*defect);
    const CDefectHistoryEvent* first = defect->GetHistoryAt(1);
    const std::string text = Str(first->m_text);
    std::unique_ptr<CDefect> copy(static_cast<CDefect*>(defect->Clone()));
    ASSERT_EQ(copy->GetHistoryCount(), defect->GetHistoryCount());
    // The addresses are equal: cloning shares the entry object instead of duplicating it.
    EXPECT_EQ(copy->GetHistoryAt(1), first);

    // An entry must be fetched through GetEntryToChange before it is written to. It gives this
    // copy an entry of its own, which is why the address differs afterwards, while the original
    // keeps both its object and its text.
    copy->m_history.GetEntryToChange(1)->m_text = "changed in the copy";
    EXPECT_EQ(Str(defect->GetHistoryAt(1)->m_text), text);
    EXPECT_EQ(defect->GetHistoryAt(1), first);
    EXPECT_NE(copy->GetHistoryAt(1), first);
    EXPECT_EQ(Str(copy->GetHistoryAt(1)->m_text), "changed in the copy");

    // This clone is made from the original, which the change above did not touch, so its bytes
    // must equal those taken at the start. Destroying the original must not free entries that the
    // clone still uses.
    std::unique_ptr<CDefect> second(static_cast<CDefect*>(defect->Clone()));
    defect.reset();
    EXPECT_EQ(ax::testing::WrittenBody(*second), body) << "read after the defect it was made from is gone";

    // The flag is read at the time of cloning: the source still has its entries, but the new clone
    // gets none.
    second->m_historyIncluded = 0;
    std::unique_ptr<CDefect> without(static_cast<CDefect*>(second->Clone()));
    EXPECT_EQ(without->GetHistoryCount(), 0);
}

TEST(DefectTest, CutShortOrInflatedBodiesFailToRead) {
    std::vector<uint8_t> body = ax::testing::WrittenBody(*FullDefect());
    CAXReqBuffer cut;
    cut.Reset();
    // Only the last three bytes are missing, so nearly everything reads well and the failure has
    // to be noticed at the very end.
    cut.WriteBytes(body.data(), static_cast<uint32_t>(body.size() - 3));
    // The body starts right behind the header, so reading has to begin there.
    cut.SetPosition(CAXReqBuffer::kHeaderSize);
    CDefect defect;
    EXPECT_FALSE(defect.ReadFromBuffer(cut));

    // A reported-by count far beyond the bytes that follow.
    CDefect small;
    std::vector<uint8_t> smallBody = ax::testing::WrittenBody(small);
    // The terms are the sizes of what an empty defect writes before the count and add up to 76.
    // Any change to what is written ahead of the reported-by records moves this offset, and the
    // sum has to follow, or the test damages some other value.
    const size_t countAt = 6 + 4 + 4 + 4 * 4 + 4 * 3 + 4 + 4 + 4 + 9 + 4 + 8 + 1;
    smallBody[countAt] = 0xff;
    smallBody[countAt + 1] = 0x7f;
    CAXReqBuffer inflated;
    inflated.Reset();
    inflated.WriteBytes(smallBody.data(), static_cast<uint32_t>(smallBody.size()));
    inflated.SetPosition(CAXReqBuffer::kHeaderSize);
    // The reader has to refuse a count that the remaining bytes cannot satisfy.
    EXPECT_FALSE(defect.ReadFromBuffer(inflated));
}

TEST(DefectTest, ReadingNumbersEventsAgainAndKeepsReportedBySequence) {
    std::unique_ptr<CDefect> defect = FullDefect();
    // Event numbers are given afresh by position on reading, so 40 and 41 come back as 1 and 2.
    // The sequence of a report is data of its own, and 9 comes back as 9.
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
    // The child added below refers to its parent by this record id.
    late->m_recordId = 70;
    defect.AddEvent(late, true, nullptr);
    defect.AddEvent(NewEvent(12, 1, Date(2024, 4, 1)), true, nullptr);
    // An event with the date of an existing one goes behind it, so this one ends at position 3,
    // after the April event added before it.
    CDefectEvent* sameDay = NewEvent(12, 1, Date(2024, 4, 1));
    defect.AddEvent(sameDay, true, nullptr);
    CDefectEvent* undated = NewEvent(12, 1, CNVDate());
    defect.AddEvent(undated, true, nullptr);
    // By its own date of 1 January the child would come before every other dated event, but having
    // a parent outweighs the date. The order becomes undated, April, April, May, child, June.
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
    // Position 4 is the May event, the parent. Deleting it keeps the child, which loses its parent
    // id and moves from behind the parent to the place its own date gives it.
    defect.DeleteEventAt(4, false, &workflow);
    ASSERT_EQ(defect.GetEventCount(), 5);
    EXPECT_EQ(child->m_parentId, -1);
    EXPECT_EQ(defect.GetEventAt(2), child);  // now top-level in date order, before April
}

TEST(DefectTest, RequiredFieldTextNamesTheReportedByRecord) {
    FixtureLookup lookup;
    // Field 2, the summary, belongs to the defect, while 9 (found by) and 54 (description) are
    // checked in each reported-by record.
    lookup.AddField(1, 0, 2, kFieldTypeEditBox, 0, true);
    lookup.AddField(2, 0, 9, kFieldTypePopup, 0, true);
    lookup.AddField(3, 0, 54, kFieldTypeEditBox, 0, true);
    CDefect defect;
    defect.AddReportedBy(NewReportedBy(5, Date(2024, 1, 2), "one"), true);
    // This record has a date but no finder, and the next has a finder but neither date nor
    // description. A record is named in the message by whatever it does have.
    CReportedByRecord* second = NewReportedBy(0, Date(2024, 2, 3), "two");
    defect.AddReportedBy(second, true);
    CReportedByRecord* third = NewReportedBy(6, CNVDate(), "");
    defect.AddReportedBy(third, true);
    CAXString text;
    EXPECT_FALSE(defect.ValidateRequiredFields(text, &lookup, false, nullptr));
    CAXString date;
    second->m_dateFound.FormatShortDate(date);
    // The description comes first although it is missing in the third record and the finder in the
    // second, so the text does not follow the order of the records. The two spaces in "by  on"
    // enclose the empty name of the missing finder.
    EXPECT_EQ(Str(text), "The following field(s) are required:\nSummary\nDescription (in found by "
                         "user6)\nFound by (in found by  on " +
                             Str(date) + ")");

    // Hidden found-by and found date leave only the record number.
    CFieldSecurityList security;
    security.SetFieldSecurity(9, 1, kFieldHidden);
    security.SetFieldSecurity(8, 1, kFieldHidden);
    // Filling the summary and the second finder leaves the third record's description as the only
    // gap. With finder and date hidden, the message must not reveal "user6" and falls back to the
    // position of the record.
    defect.SetSummary(CAXString("s"));
    second->m_foundBy = 5;
    EXPECT_FALSE(defect.ValidateRequiredFields(text, &lookup, false, &security));
    EXPECT_EQ(Str(text), "The following field(s) are required:\nDescription (in found by record #3)");
    AXFieldValue value;
    int32_t kind = 0;
    ASSERT_TRUE(defect.GetFieldValue(9, value, kind, &lookup));
    EXPECT_EQ(value.number, 5);
}

// An integer beyond 32 bits is refused and shown as the nearest 32-bit
// value, never as the number it would wrap to.
TEST(DefectTest, NumericCustomFieldFailsOnceAndIsCanonicalAfterwards) {
    FixtureLookup lookup;
    // 50 is the record id under which the value is stored, and 301 is the field number.
    lookup.AddField(50, 0, 301, kFieldTypeEditBox, kFieldOptsInteger, false);
    // 4294967297 is 2^32 + 1 and would wrap to 1, but it has to become the largest 32-bit value.
    // "007" is in range and still refused the first time, because its text is not the plain form
    // of the number.
    const std::pair<const char*, const char*> cases[] = {{"007", "7"},
                                                         {"99999999999", "2147483647"},
                                                         {"-99999999999", "-2147483648"},
                                                         {"4294967297", "2147483647"}};
    for (const auto& [typed, canonical] : cases) {
        SCOPED_TRACE(typed);
        CDefect defect;
        defect.m_customValues.SetValueText(50, CAXString(typed));
        CAXString text;
        // Validation writes the corrected text back into the defect even though it fails. That is
        // why the same call succeeds the second time, with the message emptied.
        EXPECT_FALSE(defect.ValidateRequiredFields(text, &lookup, false, nullptr));
        EXPECT_EQ(Str(text), "One or more custom fields are invalid");
        EXPECT_STREQ(defect.m_customValues.GetValueText(50), canonical);
        EXPECT_TRUE(defect.ValidateRequiredFields(text, &lookup, false, nullptr));
        EXPECT_TRUE(text.IsEmpty());
    }
}

// A check box takes "Y" only for the default "<checked>" (1): "<unchecked>"
// (0) and no default chosen (-4) leave it unchecked.
TEST(DefectTest, ANewDefectChecksACheckBoxOnlyForItsCheckedDefault) {
    FixtureLookup lookup;
    const std::pair<int32_t, const char*> cases[] = {{kNoDefaultChosen, "N"}, {0, "N"}, {1, "Y"}};
    // Creates one check box for each case, with record ids 60 to 62 and field numbers 310 to 312,
    // so a single call to ApplyNewDefectDefaults covers them all.
    for (int16_t i = 0; i < static_cast<int16_t>(std::size(cases)); ++i)
        lookup.AddField(60 + i, 0, static_cast<int16_t>(310 + i), kFieldTypeCheckBox, 0, false)
            ->m_DefaultVal = cases[i].first;
    CDefect defect;
    defect.ApplyNewDefectDefaults(&lookup, 1, true, nullptr);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].first);
        EXPECT_STREQ(defect.m_customValues.GetValueText(60 + static_cast<int32_t>(i)), cases[i].second);
    }
}

TEST(DefectTest, FieldValuesAndSetters) {
    FixtureLookup lookup;
    lookup.AddField(60, 0, 310, kFieldTypeCheckBox, 0, false);
    std::unique_ptr<CDefect> defect = FullDefect();
    // A summary is cut to 255 characters, so 45 of these 300 are dropped without an error.
    defect->SetSummary(CAXString(std::string(300, 'x').c_str()));
    EXPECT_EQ(defect->m_summary.GetLength(), 255);

    struct Case {
        int32_t field;
        int32_t kind;
        int32_t number;
    };
    // Each row gives a field number, the kind of value expected and its number. The expected
    // numbers depend on what FullDefect fills in, so the two have to be changed together.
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
    // Field 7 returns false, while the 999 above returns true with the same kValueNothing. The
    // kind alone therefore does not tell the two outcomes apart.
    EXPECT_FALSE(defect->GetFieldValue(7, value, kind, &lookup));
    EXPECT_EQ(kind, kValueNothing);

    // The field is addressed by its number 310, but the value is found under record id 60. "yes"
    // is stored as "Y", the form a check box keeps.
    EXPECT_EQ(defect->SetFieldFromTextByNumber(310, CAXString("yes"), 0, &lookup, false), 0);
    EXPECT_STREQ(defect->m_customValues.GetValueText(60), "Y");
    // A check box or date that the text names none of keeps its value, and says which.
    std::string why;
    EXPECT_EQ(defect->SetFieldFromTextByNumber(310, CAXString("maybe"), 0, &lookup, false, &why), 4);
    EXPECT_STREQ(defect->m_customValues.GetValueText(60), "Y");
    EXPECT_NE(why.find("is a check box"), std::string::npos) << why;
    // Sets a known day, so the loop can show that a refused text leaves the old date in place.
    defect->m_dateEntered.SetDate(2004, 3, 7);
    // The three texts are a time without a date, a day that February does not have, and a plain
    // word. Each is refused with 4, and the message quotes the text as it was typed.
    for (const char* text : {"13:30", "2/30/2024", "garbage"}) {
        EXPECT_EQ(defect->SetFieldFromTextByNumber(27, CAXString(text), 1, &lookup, false, &why), 4) << text;
        EXPECT_EQ(why, std::string("The field \"Date Entered\" holds a date; \"") + text + "\" is none.");
        EXPECT_EQ(defect->m_dateEntered.GetDay(), 7) << text;
    }
    EXPECT_EQ(defect->SetFieldFromTextByNumber(12, CAXString(""), 1, &lookup, false), 3);
    // The lookup was given no field 2000 here, and the result is still 0, so 0 by itself does not
    // prove that a text was stored.
    EXPECT_EQ(defect->SetFieldFromTextByNumber(2000, CAXString("x"), 1, &lookup, false), 0);
    EXPECT_EQ(defect->SetFieldFromTextByNumber(70, CAXString("x"), 1, &lookup, false), 1);
    defect->SetFieldIntValue(&lookup, 13, -3, 2);
    EXPECT_EQ(defect->GetFieldIntValue(13, 2), -3);

    CSecurity rights;
    // With no denied rights set, even the closed defect can be edited.
    EXPECT_TRUE(defect->CanEdit(rights, 99));
    CAdvDynamicArray denied;
    denied.AppendValue(39);
    denied.AppendValue(117);
    rights.SetDeniedRights(&denied);
    EXPECT_FALSE(defect->CanEdit(rights, 31));  // closed, and no right 39
    // Right 39 matters only while the defect is closed, so opening it makes field 31 editable
    // again. Field 99 stays refused, so that refusal does not depend on the closed state.
    defect->m_closed = 0;
    EXPECT_TRUE(defect->CanEdit(rights, 31));
    EXPECT_FALSE(defect->CanEdit(rights, 99));
}

TEST(DefectListTest, SortsByNumberThenByPickListOrderAndVersions) {
    FixtureLookup lookup;
    // The last argument is the place in the pick list: Feature (1) comes before Bug (2), against
    // the order of both their ids and their names.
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
        // The version is written to the report directly, so the defect's own copy of the first
        // report has to be refreshed before the list compares by it.
        defect->GetReportedByAt(1)->m_versionFound = version;
        defect->SyncFirstReportedBy();
        list.Add(defect);
        return defect;
    };
    CDefect* d3 = add(3, 30, 1, "1.10");
    CDefect* d1 = add(1, 10, 1, "1.9");
    CDefect* d2 = add(2, 10, 2, "1.2");
    // Sort has not been called yet: adding a defect already puts it in its place, by number first
    // and pick-list order second.
    EXPECT_EQ(list.GetDefect(1), d2);  // same number: Feature sorts before Bug
    EXPECT_EQ(list.GetDefect(2), d1);
    EXPECT_EQ(list.GetDefect(3), d3);

    // Changing the sort fields, the direction or the version order does not move anything by
    // itself, so each change is followed by Sort.
    list.m_primaryField = 12;
    list.m_secondaryField = -1;
    list.Sort();
    EXPECT_EQ(list.GetDefect(1), d3);  // "1.10" < "1.2" as text
    // Natural order compares the parts of a version as numbers, giving 1.2, 1.9, 1.10. As text,
    // "1.10" came first because its "1" after the dot is below "2".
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

// Custom date values are kept as stamps: a date field sorts by the day alone
// (equal days by record id), a date-time field by day and time, a defect
// without a value first.
TEST(DefectListTest, CustomDateColumnsSortByTheirStoredStamps) {
    FixtureLookup lookup;
    lookup.AddField(60, 0, 303, kFieldTypeDate, 0, false);
    // The option kFieldOptsDateTime makes the time count in sorting; the field above has the same
    // type without it.
    lookup.AddField(61, 0, 304, kFieldTypeDate, kFieldOptsDateTime, false);
    CDefectList list;
    list.SetLookup(&lookup);
    // A stamp is the year, month and day followed directly by the time. Records 5 and 1 share the
    // day 10 March 2024 in the date field but differ in time, and the date-times of 2, 5 and 3 lie
    // one second apart.
    const struct {
        int32_t id;
        const char* date;
        const char* dateTime;
    } stored[] = {
        {5, "2024031000:00:00", "2024031008:00:00"}, {2, "", "2024031007:59:59"},
        {3, "2023123100:00:00", "2024031008:00:01"}, {4, "2024020100:00:00", ""},
        {1, "2024031015:00:00", "2023123123:59:59"},
    };
    for (const auto& s : stored) {
        auto* defect = new CDefect();
        defect->m_recordId = s.id;
        defect->m_number = s.id;
        // An empty string in the table means that the defect gets no value at all, not an empty
        // one.
        if (*s.date != '\0') defect->m_customValues.SetValueText(60, CAXString(s.date));
        if (*s.dateTime != '\0') defect->m_customValues.SetValueText(61, CAXString(s.dateTime));
        list.Add(defect);
    }
    const struct {
        int32_t field;
        int16_t direction;
        // For field 303, record 2 has no value, 3 and 4 have earlier days, and 1 precedes 5 by
        // record id although its time, 15:00, is later. For field 304, the seconds decide between
        // 2, 5 and 3. Descending order is the exact reverse, which puts the defect without a value
        // last.
        std::vector<int32_t> ids;
    } cases[] = {
        {303, CItemToTrackList::kAscending, {2, 3, 4, 1, 5}},
        {304, CItemToTrackList::kAscending, {4, 1, 2, 5, 3}},
        {304, CItemToTrackList::kDescending, {3, 5, 2, 1, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        list.m_primaryField = c.field;
        list.m_secondaryField = -1;
        list.m_primaryDirection = c.direction;
        list.Sort();
        std::vector<int32_t> ids;
        for (int32_t i = 1; i <= list.GetCount(); ++i) ids.push_back(list.GetDefect(i)->m_recordId);
        EXPECT_EQ(ids, c.ids);
    }
}

}  // namespace

namespace {

// Group 0, the default, stands for a user without a group.
CUser* Person(int32_t id, bool customer, const char* company, int32_t group = 0) {
    auto* person = new CUser();
    person->m_recordId = id;
    person->IsCustomer = customer ? 1 : 0;
    person->Company = company;
    person->idUsrGroup = group;
    return person;
}

// Takes over the list and deletes it, so the pointer must not be used after the call. The items
// have to be CAXString objects, since they are cast without a check.
std::vector<std::string> Texts(LList* list) {
    std::vector<std::string> texts;
    for (int32_t i = 1; i <= list->GetCount(); ++i)
        texts.push_back(Str(*static_cast<const CAXString*>(list->GetItemPtrAt(i))));
    delete list;
    return texts;
}

TEST(DefectTest, ReportedByTextsComeOnePerRecordAndCompaniesOnlyFromCustomers) {
    CDefect defect;
    for (auto [foundBy, text] : std::initializer_list<std::pair<int32_t, const char*>>{
             {21, "crash"}, {22, "hang"}, {23, "slow"}, {99, "gone"}}) {
        CReportedByRecord* record = NewReportedBy(foundBy, Date(2024, 1, 1), text);
        record->m_steps = std::string("steps " + std::string(text)).c_str();
        record->m_otherHwSw = "printer";
        defect.AddReportedBy(record, true);
    }
    FixtureLookup lookup;
    auto* people = new CUserList();
    // User 22 is no customer, so "Staff Inc" must not appear among the companies, and user 99 is
    // left out on purpose. The report of 99 still gives its text but no company.
    people->Add(Person(21, true, "Acme"));
    people->Add(Person(22, false, "Staff Inc"));
    people->Add(Person(23, true, "Zeta"));
    lookup.m_users.Set(people, true);

    EXPECT_EQ(Texts(defect.CollectReportedByTexts(54, &lookup)),
              (std::vector<std::string>{"crash", "hang", "slow", "gone"}));
    EXPECT_EQ(Texts(defect.CollectReportedByTexts(58, &lookup)),
              (std::vector<std::string>{"steps crash", "steps hang", "steps slow", "steps gone"}));
    // The texts are taken from the records alone, so no lookup is needed. Companies (39) are found
    // through the users of the lookup, and without one the result is an empty list.
    EXPECT_EQ(Texts(defect.CollectReportedByTexts(64, nullptr)).size(), 4u);
    EXPECT_EQ(Texts(defect.CollectReportedByTexts(39, &lookup)), (std::vector<std::string>{"Acme", "Zeta"}));
    EXPECT_TRUE(Texts(defect.CollectReportedByTexts(39, nullptr)).empty());
    // Field 2 belongs to the defect and not to its reports. The result is an empty list rather
    // than null, which the helper could not read.
    EXPECT_TRUE(Texts(defect.CollectReportedByTexts(2, &lookup)).empty());
}

// Defects 1 to 3 of priorities 1, 2, 1 reported by users 5, 6 and 7, and
// users of three groups: one with a priority-1 filter, one that sees only
// what its members reported, one with a filter the lookup lacks.
class SelectForUserTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The factory is shared by all filters and set before the filter below is built. The one
        // it replaces is kept so that TearDown can put it back; otherwise a pointer to a member of
        // this destroyed fixture would stay in use.
        previous_ = CDefectFilter::SetRestrictionFactory(&factory_);
        for (int32_t n = 1; n <= 3; ++n) {
            auto* defect = new CDefect();
            defect->m_recordId = n;
            defect->m_number = n;
            defect->m_priority = n == 2 ? 2 : 1;
            defect->AddReportedBy(NewReportedBy(4 + n, Date(2024, 1, n), "report"), true);
            list_.Add(defect);
        }
        auto* groups = new CUserGroupList();
        groups->Add(Group(61, 41, false));
        groups->Add(Group(62, 0, true));
        // No filter 49 is added below, so this group points to one that cannot be found. Group 64
        // combines filter 41 with the limit to own defects.
        groups->Add(Group(63, 49, false));
        groups->Add(Group(64, 41, true));
        lookup_.m_groups.Set(groups, true);

        // The filter has a single row that accepts the value 1 in field 5, the priority, and so
        // lets defects 1 and 3 through.
        auto* filter = new CDefectFilter();
        filter->m_recordId = 41;
        auto* restriction = new CDefectItemsRestriction();
        restriction->m_fieldId = 5;
        auto* ids = new CAdvDynamicArray();
        ids->AppendValue(1);
        restriction->SetItemIds(ids);
        auto* row = new FilterRow();
        row->m_restriction = restriction;
        filter->InsertRow(1, row);
        auto* filters = new CDefectFilterList();
        filters->Add(filter);
        lookup_.m_filters.Set(filters, true);
    }
    void TearDown() override { CDefectFilter::SetRestrictionFactory(previous_); }

    static CUserGroup* Group(int32_t id, int32_t filter, bool onlyOwn) {
        auto* group = new CUserGroup();
        group->m_recordId = id;
        group->idDefFilt = filter;
        group->OnlyMyAdd = onlyOwn ? 1 : 0;
        return group;
    }
    // The numbers the user may see among those above a minimum number.
    std::vector<int32_t> Selected(const CUser* user, int32_t minimum = 0) {
        // The lambda captures nothing and reaches the expected user through a static member. It
        // also checks that the user arrives as the predicate's data argument.
        auto above = [](CItemToTrack* item, int32_t first, int32_t, void* data) {
            EXPECT_EQ(data, seen_user_);
            return static_cast<CDefect*>(item)->m_number > first;
        };
        // Has to be set before the selection starts, because the predicate compares against it
        // during the call.
        seen_user_ = user;
        // The caller owns the returned list, but the defects in it still belong to list_, from
        // which later calls select them again.
        std::unique_ptr<LList> chosen(list_.SelectForUser(above, minimum, 0, user, &lookup_));
        std::vector<int32_t> numbers;
        for (int32_t i = 1; i <= chosen->GetCount(); ++i)
            numbers.push_back(static_cast<CDefect*>(chosen->GetItemPtrAt(i))->m_number);
        return numbers;
    }

    static inline const CUser* seen_user_ = nullptr;
    CDefectRestrictionFactory factory_;
    const CRestrictionFactory* previous_ = nullptr;
    FixtureLookup lookup_;
    CDefectList list_;
};

TEST_F(SelectForUserTest, GroupFilterAndOwnDefectsLimitWhatTheUserSees) {
    struct Case {
        const char* name;
        int32_t group;
        int32_t user;
        std::vector<int32_t> numbers;
    };
    // User 6 reported only defect 2, and user 7 only defect 3. Group 64 needs both conditions: the
    // filter passes 1 and 3, so user 7 sees 3 and user 6 sees nothing. A filter that cannot be
    // found hides every defect instead of lifting the limit.
    const std::vector<Case> cases = {
        {"no group", 0, 6, {1, 2, 3}},          {"group filter on priority 1", 61, 6, {1, 3}},
        {"only own defects", 62, 6, {2}},       {"filter the lookup lacks", 63, 6, {}},
        {"filter and own defects", 64, 7, {3}}, {"filter and own defects, none both", 64, 6, {}},
    };
    for (const Case& c : cases) {
        std::unique_ptr<CUser> user(Person(c.user, false, "", c.group));
        EXPECT_EQ(c.numbers, Selected(user.get())) << c.name;
    }
    std::unique_ptr<CUser> member(Person(6, false, "", 61));
    // The filter of group 61 passes defects 1 and 3, and the minimum of 1 then removes defect 1.
    EXPECT_EQ((std::vector<int32_t>{3}), Selected(member.get(), 1));  // the caller's predicate still applies
    // Without a user there is neither a group nor a filter, so all three defects are returned.
    EXPECT_EQ((std::vector<int32_t>{1, 2, 3}), Selected(nullptr));
    // A missing predicate gives null and not an empty list, so a caller that may pass none has to
    // check the result.
    EXPECT_EQ(nullptr, list_.SelectForUser(nullptr, 0, 0, member.get(), &lookup_));
}

}  // namespace
