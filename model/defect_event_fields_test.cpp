/*
 * Runs the custom field methods of a defect event definition and checks the numbers, order,
 * labels, codes and messages they produce. Field fills the event's list directly, NewField makes
 * loose objects to hand in, and Order reads the live fields back. The fixture is rebuilt for each
 * test, but calls within a test build on one another, so expected numbers and positions depend on
 * their order.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/defect_workflow.h"
#include "model/field_definition.h"
#include "model/record_kinds.h"

namespace {

// An unsaved event "Fix" (temporary id -3) with two of its parts, the
// custom fields 301 and 303 at positions 1 and 2, and a deleted 302.
class DefectEventFieldsTest : public ::testing::Test {
protected:
    void SetUp() override {
        event_.m_TempId = -3;
        event_.m_EntityType = kRecordKindDefect;
        event_.m_Name = "Fix";
        Field(1, "By", "FIXBY", 0);
        Field(2, "Date", "FIXDTE", 0);
        Field(301, "Area", "FIXAREA", 1);
        // Deleted but still in the list: AddCustomField reuses 302, while AddCustomFieldFromValues
        // numbers past it.
        Field(302, "Old", "FIXOLD", 0)->m_deleted = 1;
        Field(303, "Cause", "FIXCAUSE", 2);
    }

    // The owner id -3 has to equal m_TempId, because ValidateCustomField selects the fields by the
    // event's record id.
    CAXFieldDefinitionEditObj* Field(int16_t number, const char* name, const char* code, int32_t position) {
        return event_.m_eventFields.AddField(kRecordKindDefect, -3, number, CAXString(code), 0,
                                             CAXString(name), CAXString((std::string("Fix ") + name).c_str()),
                                             CAXString(), kFieldTypeEditBox, 0, 0, 0, 0, 0, 32, position, 1);
    }
    // The caller owns the result until AddCustomField accepts it.
    static CAXFieldDefinitionEditObj* NewField(const char* name, const char* code, int32_t position) {
        auto* field = new CAXFieldDefinitionEditObj();
        field->m_ShortName = name;
        field->m_LongName = (std::string("Fix ") + name).c_str();
        field->m_FieldCode = code;
        field->m_Position = position;
        return field;
    }
    std::vector<std::string> Order() const {
        std::vector<std::string> names;
        for (int32_t i = 1; i <= event_.m_eventFields.GetCount(); ++i) {
            const CAXFieldDefinition* field = event_.m_eventFields.GetDefinition(i);
            if (field->m_deleted == 0) names.push_back(field->m_ShortName.GetCString());
        }
        return names;
    }

    CDefectEventDefinitionEditObj event_;
};

TEST_F(DefectEventFieldsTest, NewCustomFieldTakesTheFirstFreeNumberAndItsPlace) {
    // Position 2 passes Area at 1 and stops at Cause, whose position is 2, so Module lands between
    // them.
    CAXFieldDefinitionEditObj* placed = event_.AddCustomField(NewField("Module", "FIXMOD", 2));
    ASSERT_NE(nullptr, placed);
    EXPECT_EQ(302, placed->m_FieldID);  // the deleted 302 frees its number
    EXPECT_EQ(-3, placed->m_EntityRID);
    EXPECT_EQ(kRecordKindDefect, placed->m_EntityType);
    EXPECT_EQ((std::vector<std::string>{"By", "Date", "Area", "Module", "Cause"}), Order());

    // Position 0 appends, and with 302 now taken and 303 in use the next free number is 304.
    CAXFieldDefinitionEditObj* appended = event_.AddCustomField(NewField("Notes2", "FIXN2", 0));
    ASSERT_NE(nullptr, appended);
    EXPECT_EQ(304, appended->m_FieldID);
    EXPECT_EQ((std::vector<std::string>{"By", "Date", "Area", "Module", "Cause", "Notes2"}), Order());

    EXPECT_EQ(nullptr, event_.AddCustomField(nullptr));
    CEventDefinitionEditObj general;  // only the defect form adds custom fields
    // Held by a unique_ptr because a refused field stays with the test, whereas the accepted ones
    // above are left to the event's list.
    std::unique_ptr<CAXFieldDefinitionEditObj> refused(NewField("X", "X", 0));
    EXPECT_EQ(nullptr, general.AddCustomField(refused.get()));
}

TEST_F(DefectEventFieldsTest, CustomFieldFromValuesIsNumberedLabelledAndCodedFromTheNames) {
    CAXFieldDefinition attributes;
    attributes.m_FieldType = kFieldTypePopup;
    attributes.m_FieldOpts = 0;
    attributes.m_MaxSize = 12;
    attributes.m_Required = 1;
    struct Case {
        const char* name;
        const char* code;
        int16_t number;
        const char* label;
        const char* longLabel;
        const char* fieldCode;
        int32_t position;
    };
    // Seventy characters pass both limits: the label is cut to 32, and the long label to 64, of
    // which "Fix " takes 4 and leaves 60.
    const std::string longName(70, 'n');
    const std::string cutName(32, 'n');
    const std::string cutLongName = "Fix " + std::string(60, 'n');
    // The rows share one event, so numbers run from 304 to 307 and positions from 3 to 6. The
    // deleted 302 counts towards the numbers but not the positions, which is why the first
    // position is 3 with two live custom fields present.
    const Case cases[] = {
        {"Root cause", "", 304, "Root cause", "Fix Root cause", "Z_FIXROO", 3},
        {"Mine", "Z_mine", 305, "Mine", "Fix Mine", "Z_MINE", 4},
        {"Given", "abc", 306, "Given", "Fix Given", "Z_ABC", 5},
        {longName.c_str(), "", 307, cutName.c_str(), cutLongName.c_str(), "Z_FIXNNN", 6},
    };
    for (const Case& c : cases) {
        CAXFieldDefinitionEditObj* field =
            event_.AddCustomFieldFromValues(CAXString(c.name), attributes, CAXString(c.code));
        ASSERT_NE(nullptr, field) << c.name;
        EXPECT_EQ(c.number, field->m_FieldID);
        EXPECT_STREQ(c.label, field->m_ShortName.GetCString());
        EXPECT_STREQ(c.longLabel, field->m_LongName.GetCString());
        EXPECT_STREQ(c.fieldCode, field->m_FieldCode.GetCString());
        EXPECT_EQ(c.position, field->m_Position);
        EXPECT_EQ(-3, field->m_EntityRID);
        EXPECT_EQ(kFieldTypePopup, field->m_FieldType);
        EXPECT_EQ(12, field->m_MaxSize);
        EXPECT_EQ(1, field->m_Required);
    }
    CEventDefinitionEditObj general;
    EXPECT_EQ(nullptr, general.AddCustomFieldFromValues(CAXString("x"), attributes, CAXString()));
}

TEST_F(DefectEventFieldsTest, CustomFieldMustRepeatNoNameLabelOrCodeOfTheEvent) {
    std::unique_ptr<CAXFieldDefinitionEditObj> unique(NewField("Module", "FIXMOD", 0));
    // The preset text shows that a successful check leaves the message alone.
    CAXString message("untouched");
    EXPECT_TRUE(event_.ValidateCustomField(unique.get(), &message));
    EXPECT_STREQ("untouched", message.GetCString());

    // The deleted field's name and code are free again; a live one's are not.
    std::unique_ptr<CAXFieldDefinitionEditObj> reused(NewField("old", "FIXOLD", 0));
    EXPECT_TRUE(event_.ValidateCustomField(reused.get(), &message));
    // "area" clashes with Area despite the case, "Fix area" with its long label, and FIXCAUSE with
    // the code of another field, so one message has to report three problems.
    std::unique_ptr<CAXFieldDefinitionEditObj> repeated(NewField("area", "FIXCAUSE", 0));
    EXPECT_FALSE(event_.ValidateCustomField(repeated.get(), &message));
    const std::string text = message.GetCString();
    EXPECT_NE(std::string::npos, text.find("There is a field with that name already in this list"));
    EXPECT_NE(std::string::npos, text.find("Long labels must be unique across all custom fields"));
    EXPECT_NE(std::string::npos, text.find("Field codes must be unique across all custom fields"));
    EXPECT_FALSE(event_.ValidateCustomField(repeated.get(), nullptr));
}

}  // namespace
