/*
 * Stores model records in the configuration tables, seeks the stored row by its record id, reads
 * it into another object and compares the two. The tests also pin down rules a plain round trip
 * would not show: which column groups a write touches, how an id is cut to 16 bits, and which rule
 * texts parse. The shared fixture supplies the steps Use, Store and Seek, and a table goes through
 * Use before rows are stored in it.
 */
#include "server/db/tables/config_tables.h"

#include <gtest/gtest.h>

#include "model/bitmap.h"
#include "model/field_definition.h"
#include "model/field_display_name.h"
#include "model/field_item_name.h"
#include "model/relational_field.h"
#include "model/workflow.h"
#include "server/db/tables/tables_fixture_test_helpers.h"

using ax::server::db::testing::TableTest;

namespace {

class ConfigTablesTest : public TableTest {};

TEST_F(ConfigTablesTest, EventDefinitionRoundTrip) {
    CbDbTblEventDefinitions events;
    Use(events);
    CEventDefinition definition;
    definition.m_Name.Assign("Fix");
    definition.m_order = 3;
    definition.m_TimeTrk = 1;
    definition.m_AssignEff = 2;
    // The order 4, 1 is deliberately not sorted, so the check further down that position 2 holds 1
    // shows that the stored list keeps its order. Positions count from 1.
    definition.m_RsltStates.AppendValue(4);
    definition.m_RsltStates.AppendValue(1);
    // The zero byte after "BM" would end a C string, so the icon only survives if it is stored by
    // length. With the terminator that sizeof counts, 12 bytes must come back.
    const char bytes[] = "BM\0\1\2binary";
    definition.m_EventIcon.AppendBytes(bytes, sizeof bytes);
    definition.m_EventIcon.SetName(CAXString("fix.bmp"));
    ASSERT_EQ(1, Store(events, definition));
    ASSERT_TRUE(Seek(events, 1));
    CEventDefinition back;
    // A value other than the stored 3 shows that the read replaces it; the object must then report
    // itself as changed.
    back.m_order = 2;
    ASSERT_TRUE(events.ReadEventDefinition(&back));
    EXPECT_STREQ("Fix", back.m_Name.GetCString());
    EXPECT_EQ(3, back.m_order);
    EXPECT_TRUE(back.IsChanged());
    EXPECT_EQ(1, back.m_TimeTrk);
    EXPECT_EQ(2, back.m_AssignEff);
    ASSERT_EQ(2, back.m_RsltStates.GetCount());
    EXPECT_EQ(1, back.m_RsltStates.GetValueAt(2));
    ASSERT_EQ(sizeof bytes, back.m_EventIcon.GetSize());
    EXPECT_EQ(0, memcmp(bytes, back.m_EventIcon.GetData(), sizeof bytes));
    EXPECT_STREQ("fix.bmp", back.m_EventIcon.GetName().GetCString());
    EXPECT_EQ(65535u, events.GetMaxRecordId());

    // An event without an icon must leave the icon memo empty.
    CEventDefinition plain;
    ASSERT_EQ(2, Store(events, plain));
    ASSERT_TRUE(Seek(events, 2));
    CAXString text;
    EXPECT_STREQ("", events.m_eventIcon.GetString(text));
}

TEST_F(ConfigTablesTest, FieldDefinitionColumnGroups) {
    CCbDbTblFieldDefinitions definitions;
    Use(definitions);
    CAXFieldDefinition definition;
    definition.m_FieldID = 301;
    definition.m_ShortName.Assign("Build");
    definition.m_Required = 1;
    definition.m_DefaultVal = 9;
    // 3 is kGroupDefinition (1) plus kGroupDefaults (2), so the first write fills both column
    // groups.
    ASSERT_EQ(1, Store(definitions, definition, 3));

    definition.m_recordId = 1;
    definition.m_ShortName.Assign("Build no.");
    definition.m_Required = 0;
    definition.m_DefaultVal = 2;
    // Only the definition group is written, so the name changes while the row keeps 1 and 9 from
    // the first write, although the object now holds 0 and 2. The next call passes no group and
    // must still succeed.
    ASSERT_TRUE(definitions.WriteRecordToDatabase(&definition, nullptr, 1));
    ASSERT_TRUE(definitions.WriteRecordToDatabase(&definition, nullptr, 0));
    ASSERT_TRUE(Seek(definitions, 1));
    CAXFieldDefinition back;
    ASSERT_TRUE(definitions.ReadFieldDefinition(&back));
    EXPECT_STREQ("Build no.", back.m_ShortName.GetCString());
    EXPECT_EQ(301, back.m_FieldID);
    EXPECT_EQ(1, back.m_Required) << "group 2 left alone";
    EXPECT_EQ(9, back.m_DefaultVal);

    EXPECT_FALSE(definitions.WriteDefaultFieldDefinitions(nullptr));
    EXPECT_STREQ("WriteDefaultFieldDefinitions(..) NULL default list object passed in",
                 definitions.GetErrorText());
}

TEST_F(ConfigTablesTest, PickListsAndCustomValues) {
    CCbDbTblFieldPriority priorities;
    Use(priorities);
    CFieldItemName high(-1, "High", 2);
    ASSERT_EQ(1, Store(priorities, high));
    ASSERT_TRUE(Seek(priorities, 1));
    CFieldItemName back;
    ASSERT_TRUE(priorities.ReadFieldItem(&back));
    EXPECT_STREQ("High", back.m_Descriptor.GetCString());
    EXPECT_EQ(2, back.m_FieldOrder);
    EXPECT_STREQ("FLDPRIOR", priorities.GetTableName());

    CCbDbTblCustomFieldItem custom;
    Use(custom);
    // The field id is stored as a signed 16-bit value: 70000 - 65536 = 4464.
    ASSERT_EQ(1, Store(custom, high, 70000));
    ASSERT_TRUE(Seek(custom, 1));
    EXPECT_EQ(4464, custom.m_idCustRec.GetLong());
    ASSERT_TRUE(custom.ReadCustomFieldItem(&back));
    EXPECT_STREQ("High", back.m_Descriptor.GetCString());
}

TEST_F(ConfigTablesTest, DisplayNamesAreSetByTerm) {
    CCbDbTblFieldName names;
    // SetDisplayName returns nothing, so the error text is the only sign that the table was not
    // open.
    names.SetDisplayName(5, "x");
    EXPECT_STREQ("table was not open.", names.GetErrorText());
    Use(names);
    names.SetDisplayName(12, "Bug");
    // A second text for term 12 replaces the first, and term 3 gets a row of its own, which makes
    // two rows after three calls.
    names.SetDisplayName(12, "Issue");
    names.SetDisplayName(3, "Bugs");
    EXPECT_EQ(2, names.CountRecords());
    ASSERT_TRUE(Seek(names, 12));
    CFieldDisplayName back;
    ASSERT_TRUE(names.ReadDisplayName(&back));
    EXPECT_EQ(12, back.m_recordId);
    EXPECT_STREQ("Issue", back.m_text.GetCString());
}

TEST_F(ConfigTablesTest, RelationshipRulesRoundTrip) {
    CCbDbTblFieldRelationship relationships;
    Use(relationships);
    CRelationalFieldRecord record;
    record.m_parentFieldId = 10;
    record.m_childFieldId = 11;
    // Parent 8 has no children; its rule must still be kept and written back as "8 ()".
    ASSERT_TRUE(CCbDbTblFieldRelationship::ParseRules("5 (1 2) 7 (3) 8 ()", &record));
    ASSERT_EQ(1, Store(relationships, record));
    ASSERT_TRUE(Seek(relationships, 1));
    CAXString text;
    EXPECT_STREQ("5 (1 2) 7 (3) 8 ()", relationships.m_rules.GetString(text));
    CRelationalFieldRecord back;
    ASSERT_TRUE(relationships.ReadRelationship(&back));
    EXPECT_EQ(11, back.m_childFieldId);
    ASSERT_EQ(3, back.GetRuleCount());
    EXPECT_EQ(5, back.GetRule(1)->m_parentValueId);
    EXPECT_EQ(2, back.GetRule(1)->GetValueAt(2));
    EXPECT_EQ(0, back.GetRule(3)->GetCount());
}

TEST(RelationshipRulesTextTest, InvalidTexts) {
    struct Case {
        const char* text;
        bool valid;
        int32_t rulesAdded;
    } cases[] = {
        {"", true, 0},         {"   ", true, 0},          {"5", false, 0},
        {"5 (1 2", false, 0},  {"5 (1) x (2)", false, 1}, {"(1 2)", false, 0},
        {"5(1)6(2)", true, 2},
    };
    for (const Case& c : cases) {
        // A fresh record for each case keeps the counts apart. "5 (1) x (2)" fails at x but keeps
        // the rule for 5, hence one rule with a false result.
        CRelationalFieldRecord record;
        EXPECT_EQ(c.valid, CCbDbTblFieldRelationship::ParseRules(c.text, &record)) << '"' << c.text << '"';
        EXPECT_EQ(c.rulesAdded, record.GetRuleCount()) << '"' << c.text << '"';
    }
    // The text is valid here, so the missing record alone causes the refusal.
    EXPECT_FALSE(CCbDbTblFieldRelationship::ParseRules("1 (2)", nullptr));
}

}  // namespace
