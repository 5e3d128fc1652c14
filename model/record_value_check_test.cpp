#include "model/record_value_check.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "foundation/values/ax_datetime.h"
#include "model/bulk_change.h"
#include "model/defect_test_fixture.h"
#include "model/event.h"
#include "model/reported_by.h"
#include "model/user.h"

namespace {

using defect_fixture::FixtureLookup;

// A lookup whose project has the persons 3 and 4 and an integer custom
// field (record id 50) on the defect.
class ProjectLookup : public FixtureLookup {
public:
    ProjectLookup() {
        for (int32_t id : {3, 4}) {
            auto* person = new CUser();
            person->m_recordId = id;
            users_.Add(person);
        }
        m_users.Set(&users_, false);
        AddField(50, 0, 301, kFieldTypeEditBox, kFieldOptsInteger, false)->m_ShortName = "Count";
    }
    ~ProjectLookup() override { m_users.Drop(); }

    CUserList users_;
};

std::unique_ptr<CDefect> Stored(int32_t enteredBy, const char* count) {
    auto defect = std::make_unique<CDefect>();
    defect->m_recordId = 9;
    defect->m_enteredBy = enteredBy;
    defect->m_customValues.SetValueText(50, CAXString(count));
    return defect;
}

// The refusal of a text of the number field Count, naming it.
std::string CountRefusal(const std::string& text) {
    return "One or more custom fields are invalid: the custom field \"Count\" holds a whole number, written "
           "out; \"" +
           text + "\" is none.";
}

// What the project holds already is not checked again: a defect entered by
// a user deleted since, or holding a value of an older rule, can still be
// saved; only what the save changes must name what exists.
TEST(RecordValueCheckTest, OnlyWhatTheSaveChangesIsHeldToTheProject) {
    ProjectLookup lookup;
    const std::unique_ptr<CDefect> stored = Stored(7, "007");
    const struct {
        int32_t enteredBy;
        const char* count;
        std::string refusal;
    } cases[] = {
        {7, "007", ""},                // as stored
        {7, " 007 ", ""},              // as stored once trimmed
        {3, "007", ""},                // another person of the project
        {8, "007", kInvalidUserText},  // nobody
        {-2, "007", ""},               // the system
        {7, "008", CountRefusal("008")},
        {7, "8", ""},
    };
    for (const auto& c : cases) {
        const std::unique_ptr<CDefect> saved = Stored(c.enteredBy, c.count);
        EXPECT_EQ(DefectValueRefusal(*saved, stored.get(), &lookup), c.refusal)
            << c.enteredBy << " " << c.count;
    }
    // A new defect brings every value.
    EXPECT_EQ(DefectValueRefusal(*Stored(7, "7"), nullptr, &lookup), kInvalidUserText);
    EXPECT_EQ(DefectValueRefusal(*Stored(3, "007"), nullptr, &lookup), CountRefusal("007"));
}

// Each standard text is held to the length of its field, named in the
// refusal, as the tables keep it (blanks at the ends do not count); an
// import cuts it there instead.
TEST(RecordValueCheckTest, AStandardTextLongerThanItsFieldIsRefusedOrCutByAnImport) {
    ProjectLookup lookup;
    const struct {
        const char* what;
        std::function<void(CDefect&, const std::string&)> set;
        int32_t limit;
        const char* name;
    } texts[] = {
        {"summary", [](CDefect& d, const std::string& t) { d.m_summary = t.c_str(); }, CDefect::kSummaryMax,
         "Summary"},
        {"reference", [](CDefect& d, const std::string& t) { d.m_reference = t.c_str(); },
         CDefect::kReferenceMax, "Reference"},
        {"version found",
         [](CDefect& d, const std::string& t) { d.GetReportedByAt(1)->m_versionFound = t.c_str(); },
         CReportedByRecord::kVersionFoundMax, "Version Found"},
        {"contact", [](CDefect& d, const std::string& t) { d.GetReportedByAt(1)->m_contact = t.c_str(); },
         CReportedByRecord::kContactMax, "Contact"},
    };
    for (const auto& t : texts) {
        auto defect = Stored(3, "7");
        defect->AddReportedBy(new CReportedByRecord(), true);
        t.set(*defect, " " + std::string(static_cast<size_t>(t.limit), 'x') + " ");
        EXPECT_EQ(DefectValueRefusal(*defect, nullptr, &lookup), "") << t.what << ": blanks at the ends go";
        t.set(*defect, std::string(static_cast<size_t>(t.limit) + 1, 'x'));
        EXPECT_EQ(DefectValueRefusal(*defect, nullptr, &lookup),
                  std::string("The ") + t.name + " field is too long.  It may hold at most " +
                      std::to_string(t.limit) + " characters.")
            << t.what;
        CutDefectTextsToFit(*defect);
        EXPECT_EQ(DefectValueRefusal(*defect, nullptr, &lookup), "") << t.what << " cut by an import";
    }
}

TEST(RecordValueCheckTest, ABulkChangeIsHeldToWhatItChanges) {
    ProjectLookup lookup;
    CBulkFieldChange change;
    change.m_general->m_enteredBy = 8;  // entered by nobody...
    EXPECT_EQ(BulkChangeValueRefusal(change, &lookup), kInvalidUserText);
    change.m_general->m_enteredBy = 4;
    auto* count = new CCustomFieldBulkChange();
    count->m_recordId = 50;
    count->m_fieldType = kFieldTypeEditBox;
    change.AddCustomChange(count);
    EXPECT_EQ(BulkChangeValueRefusal(change, &lookup), "") << "an empty text changes nothing";
    count->m_value = "12abc";
    EXPECT_EQ(BulkChangeValueRefusal(change, &lookup), CountRefusal("12abc"));
}

// The ids a bulk change gives for versions name versions of the project; a
// version menu stores the version's name, whatever kind the sender gave the
// change; an entry's hours are a number.
TEST(RecordValueCheckTest, ABulkChangeNamesVersionsByTheirNamesAndItsHoursAreNumbers) {
    ProjectLookup lookup;
    lookup.AddItem(AXFourCC("vrsn"), 21, "2.0", 1);
    lookup.AddField(60, 0, 302, kFieldTypeVersionPopup, 0, false)->m_ShortName = "Release";
    CBulkFieldChange change;
    change.m_reportedBy->m_versionFound = 99;
    EXPECT_EQ(BulkChangeValueRefusal(change, &lookup),
              "The Version Found value names no item of its list (value id 99).");
    change.m_reportedBy->m_versionFound = 21;
    auto* release = new CCustomFieldBulkChange();
    release->m_recordId = 60;
    release->m_fieldType = kFieldTypePopup;  // as a sender may call it
    release->m_listValue = 98;
    change.AddCustomChange(release);
    EXPECT_EQ(BulkChangeValueRefusal(change, &lookup),
              "The custom field \"Release\" names no item of its list (value id 98).");
    release->m_listValue = 21;
    EXPECT_EQ(BulkChangeValueRefusal(change, &lookup), "");
    CAXString text;
    EXPECT_TRUE(release->NewValueText(text, &lookup));
    EXPECT_STREQ(text.GetCString(), "2.0");
    release->m_listValue = 0;
    EXPECT_TRUE(release->NewValueText(text, &lookup));
    EXPECT_STREQ(text.GetCString(), "") << "0 empties the field";

    CDefectEventBulkChange* entry = change.m_eventChanges.FindOrCreate(5);
    entry->m_definitionId = 5;
    for (const char* hours : {"abc", "1.5h", "nan"}) {
        entry->m_timeSpent = hours;
        EXPECT_EQ(BulkChangeValueRefusal(change, &lookup),
                  std::string("The Hours value \"") + hours + "\" is no number.");
    }
    entry->m_timeSpent = "1.5";
    EXPECT_EQ(BulkChangeValueRefusal(change, &lookup), "");
}

// A standard date and a check box read one way on every road that takes them
// as text: what names no day, or no state of a box, is refused by the caller.
TEST(RecordValueCheckTest, DatesAndCheckBoxesReadOneWay) {
    const struct {
        const char* text;
        const char* day;  // YYYYMMDD, empty for no date
    } dates[] = {
        {"3/7/2004", "20040307"},
        {" 12/31/9999 ", "99991231"},
        {"2/29/2024 13:30", "20240229"},
        {"2004-03-07", "20040307"},
        {"13:30", ""},
        {"garbage", ""},
        {"2/30/2024", ""},
        {"1/1/10000", ""},
        {"", ""},
        {"3/7/2004x", ""},
        {"0/7/2004", ""},
    };
    for (const auto& d : dates) {
        CNVDateTime date;
        const bool read = ReadDateText(d.text, date);
        EXPECT_EQ(read, d.day[0] != '\0') << d.text;
        if (!read) continue;
        char day[16];
        std::snprintf(day, sizeof day, "%04d%02d%02d", date.GetYear(), date.GetMonth(), date.GetDay());
        EXPECT_STREQ(day, d.day) << d.text;
    }
    const struct {
        const char* text;
        const char* letter;  // empty: refused
    } boxes[] = {{"Y", "Y"},     {"yes", "Y"}, {"TRUE", "Y"}, {" 1 ", "Y"},   {"n", "N"}, {"No", "N"},
                 {"false", "N"}, {"0", "N"},   {"maybe", ""}, {"yellow", ""}, {"2", ""},  {"", ""}};
    for (const auto& b : boxes) {
        CAXString letter;
        EXPECT_EQ(ReadCheckBoxText(CAXString(b.text), letter), b.letter[0] != '\0') << b.text;
        if (b.letter[0] != '\0') EXPECT_STREQ(letter.GetCString(), b.letter) << b.text;
    }
}

// A defect may not be given more events than the limit; one that holds more
// already (stored before the limit) may still be saved with fewer or as many.
TEST(RecordValueCheckTest, ADefectIsRefusedMoreEventsThanTheLimit) {
    ProjectLookup lookup;
    auto withEvents = [](int32_t n) {
        auto defect = Stored(3, "7");
        for (int32_t i = 0; i < n; ++i) {
            auto* event = new CDefectEvent();
            event->m_byUser = 3;
            defect->m_events.AppendItem(&event);
        }
        return defect;
    };
    EXPECT_EQ(DefectValueRefusal(*withEvents(kMostEventsOfADefect), nullptr, &lookup), "");
    const auto over = withEvents(kMostEventsOfADefect + 1);
    EXPECT_EQ(DefectValueRefusal(*over, nullptr, &lookup), TooManyEventsText());
    EXPECT_EQ(DefectValueRefusal(*over, over.get(), &lookup), "") << "as many as stored";
}

}  // namespace
