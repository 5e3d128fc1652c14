// What an edited event reports: the change block of the notification mail
// and the field names of the history entry.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "model/defect_test_fixture.h"
#include "model/field_display_name.h"

namespace {

using defect_fixture::Date;
using defect_fixture::Str;

// Checks both descriptions of an edited event against a small workflow and lookup that SetUp
// fills. Each test makes a stored event, clones it, changes the clone and passes the pair to
// Describe, which runs BuildChangeText and ListChangedFields and requires them to agree on whether
// anything changed. Since the clone starts out equal, what is reported comes from the test's own
// edits.
class EventChangeTextTest : public ::testing::Test {
protected:
    static constexpr int32_t kAssign = 11;
    static constexpr int32_t kWork = 20;

    void SetUp() override {
        defect_fixture::BuildWorkflow(workflow_);
        // Attachments are compared only for definitions that allow them; the trace.log line
        // expected below depends on this flag.
        workflow_.FindEvent(kAssign)->m_AllowAttch = 1;
        auto* names = new CFieldDisplayNameList();
        names->Add(new CFieldDisplayName(kDisplayNameNotSet, "<not set>"));
        lookup_.m_displayNames.Set(names, true);
        for (int32_t owner : {kAssign, kWork}) {
            const char* parts[] = {"", "By", "Date", "Notes", "Hours", "State", "Assign To", "Release"};
            // Part numbers start at 1, hence the empty entry at index 0. Field ids are owner * 100
            // + part, so 1101 to 1107 and 2001 to 2007, clear of the custom field's 900.
            for (int16_t part = 1; part <= 7; ++part)
                lookup_.AddField(owner * 100 + part, owner, part, kFieldTypeEditBox, 0, false)->m_ShortName =
                    parts[part];
        }
        CAXFieldDefinition* platform = lookup_.AddField(900, kAssign, 301, kFieldTypePopup, 0, false);
        platform->m_ShortName = "Platform";
        platform->m_Position = 1;
        // The only value in the list is 71; a test that sets 72 therefore gets an id without a
        // name.
        platform->AddValue(new CFieldItemName(71, "Linux", 1));
    }
    // The definition id is not checked, which lets a test store an event of a definition the
    // workflow lacks.
    std::unique_ptr<CDefectEvent> Stored(int32_t definition) {
        std::unique_ptr<CDefectEvent> event(
            defect_fixture::NewEvent(definition, 1, Date(2025, 1, 2), {1}, 0));
        event->m_recordId = 41;
        event->m_notes = "first look";
        return event;
    }
    // The unique_ptr takes over the clone, which the caller of Clone must delete.
    std::unique_ptr<CDefectEvent> Copy(const CDefectEvent& event) {
        return std::unique_ptr<CDefectEvent>(static_cast<CDefectEvent*>(event.Clone()));
    }
    // The change block (empty when nothing changed) and the history names.
    std::pair<std::string, std::string> Describe(const CNVEvent& before, const CNVEvent& after) {
        CAXString block;
        const bool changed = before.BuildChangeText(&lookup_, after, block, &workflow_);
        // The prefix proves that ListChangedFields appends and keeps what the text held before.
        CAXString names("fields: ");
        EXPECT_EQ(before.ListChangedFields(&lookup_, after, names, &workflow_), changed);
        // The header is present even without a change, so the block is dropped then and tests can
        // compare with an empty string.
        return {changed ? Str(block) : std::string(), Str(names)};
    }

    CWorkflow workflow_;
    defect_fixture::FixtureLookup lookup_;
};

TEST_F(EventChangeTextTest, TheTimeOfDayIsNoChange) {
    std::unique_ptr<CDefectEvent> before = Stored(kAssign);
    before->m_date.Set(2025, 1, 2, 8, 0, 0);
    std::unique_ptr<CDefectEvent> after = Copy(*before);
    after->m_date.Set(2025, 1, 2, 17, 30, 0);
    EXPECT_EQ(Describe(*before, *after), std::make_pair(std::string(), std::string("fields: ")));
}

TEST_F(EventChangeTextTest, EachChangedPartHasItsLineAndItsName) {
    std::unique_ptr<CDefectEvent> before = Stored(kAssign);
    std::unique_ptr<CDefectEvent> after = Copy(*before);
    after->m_assignees.AppendValue(2);
    // The expected date goes through the same formatter as the code under test, so the test does
    // not depend on the short date format.
    const std::string header = "**** Changed Assign dated " + Str([&] {
                                   CAXString t;
                                   Date(2025, 1, 2).FormatShortDate(t);
                                   return t;
                               }()) +
                               " ****\r\n";
    EXPECT_EQ(Describe(*before, *after),
              std::make_pair(header + "user2 was added to Assign To\r\n", std::string("fields: Assign To")));

    // A fresh copy, so that the assignee added above does not show up in this comparison.
    after = Copy(*before);
    after->m_notes = "second look";
    // The stored event has no value for field 900 and 72 is not in its list: the ids differ, yet
    // both sides print as not set.
    after->m_customValues.SetValueLong(900, 72);
    auto* attachment = new CFileAttachment();
    attachment->SetPath(CAXString("trace.log"));
    after->AddAttachment(attachment);
    EXPECT_EQ(Describe(*before, *after),
              std::make_pair(header + "Notes changed from [first look] to [second look]\r\n"
                                      "Platform changed from [<not set>] to [<not set>]\r\n"
                                      "file attachment trace.log was added\r\n",
                             std::string("fields: Notes, Platform, File Attachments")))
        << "a value the field's list no longer holds shows as not set";
}

TEST_F(EventChangeTextTest, HoursOfZeroOrLessShowEmpty) {
    std::unique_ptr<CDefectEvent> before = Stored(kWork);
    before->m_timeSpent = 0;
    std::unique_ptr<CDefectEvent> after = Copy(*before);
    // 0 and -1 are different numbers with the same empty text, so the line appears with two empty
    // brackets.
    after->m_timeSpent = -1;
    EXPECT_NE(Describe(*before, *after).first.find("Hours changed from [] to []\r\n"), std::string::npos);
    after->m_timeSpent = 2.5;
    EXPECT_NE(Describe(*before, *after).first.find("Hours changed from [] to [2.5]\r\n"), std::string::npos);
}

TEST_F(EventChangeTextTest, AnEventWhoseDefinitionIsGoneComparesOnlyWhatEveryEventHas) {
    // The workflow has no definition 99, so FindEvent finds nothing and the parts that depend on
    // the definition are skipped.
    std::unique_ptr<CDefectEvent> before = Stored(99);
    std::unique_ptr<CDefectEvent> after = Copy(*before);
    after->m_assignees.AppendValue(2);
    after->m_timeSpent = 3;
    EXPECT_EQ(Describe(*before, *after).second, "fields: ") << "assignees and hours need the definition";
    after->m_byUser = 3;
    after->m_resultState = 5;
    const auto [block, names] = Describe(*before, *after);
    EXPECT_EQ(block.rfind("**** Changed Unknown Event dated ", 0), 0u) << block;
    EXPECT_NE(block.find(" changed from [user1] to [user3]\r\n"), std::string::npos) << block;
    // State names come from the workflow itself, so they resolve although the event's definition
    // is missing.
    EXPECT_NE(block.find(" changed from [<No State Change>] to [Closed]\r\n"), std::string::npos) << block;
    // By-user and resulting state both changed, each with an empty name, which leaves just the
    // separator between them.
    EXPECT_EQ(names, "fields: , ") << "parts without a definition count but have no name";
}

}  // namespace
