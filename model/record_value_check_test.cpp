#include "model/record_value_check.h"

#include <gtest/gtest.h>

#include <memory>

#include "model/bulk_change.h"
#include "model/defect_test_fixture.h"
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
        {7, "008", "One or more custom fields are invalid"},
        {7, "8", ""},
    };
    for (const auto& c : cases) {
        const std::unique_ptr<CDefect> saved = Stored(c.enteredBy, c.count);
        EXPECT_EQ(DefectValueRefusal(*saved, stored.get(), &lookup), c.refusal)
            << c.enteredBy << " " << c.count;
    }
    // A new defect brings every value.
    EXPECT_EQ(DefectValueRefusal(*Stored(7, "7"), nullptr, &lookup), kInvalidUserText);
    EXPECT_EQ(DefectValueRefusal(*Stored(3, "007"), nullptr, &lookup),
              "One or more custom fields are invalid");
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
    EXPECT_EQ(BulkChangeValueRefusal(change, &lookup), "One or more custom fields are invalid");
}

}  // namespace
