/*
 * Checks that each workflow and people table gives back what was stored in it, using real tables
 * in a temporary folder. The table tests follow one path: open the table, store a record, make its
 * row current, then read it into a second object, often preset with other values to show whether
 * reading replaces, appends or leaves alone. Some also look at the raw column text to pin the
 * stored format. The last test needs no database and covers the field security text alone.
 */
#include "server/db/tables/workflow_user_tables.h"

#include <gtest/gtest.h>

#include "model/display_settings.h"
#include "model/field_security.h"
#include "model/group.h"
#include "model/test_config.h"
#include "model/user.h"
#include "model/workflow.h"
#include "server/db/tables/tables_fixture_test_helpers.h"
#include "testing/values.h"

using ax::server::db::testing::TableTest;

namespace {

using ax::testing::Ids;

// Adds nothing to the base fixture; it gives these tests a suite name of their own. Each test gets
// a fresh folder, which is why the first stored record can be expected to have id 1.
class WorkflowUserTablesTest : public TableTest {};

TEST_F(WorkflowUserTablesTest, StateRoundTrip) {
    CbDbTblStateDefinitions states;
    Use(states);
    CStateDefinition state;
    state.m_Name.Assign("Verified");
    state.m_Desc.Assign("Checked by QA");
    state.m_Attrib = 2;
    state.m_MultiRule = 1;
    state.m_OnlyAssign = 1;
    state.m_order = 3;
    ASSERT_EQ(1, Store(states, state));
    ASSERT_TRUE(Seek(states, 1));
    CStateDefinition back;
    // Differs from the stored 3 on purpose, so that reading has a change of order to detect.
    back.m_order = 2;
    ASSERT_TRUE(states.ReadStateRecord(&back));
    EXPECT_EQ(1, back.m_recordId);
    EXPECT_STREQ("Verified", back.m_Name.GetCString());
    EXPECT_STREQ("Checked by QA", back.m_Desc.GetCString());
    EXPECT_EQ(2, back.m_Attrib);
    EXPECT_EQ(1, back.m_MultiRule);
    EXPECT_EQ(1, back.m_OnlyAssign);
    // The test never sets the entity type, so this is the value a new state starts with, carried
    // through the ten-digit column.
    EXPECT_EQ(1684431732, back.m_EntityType);
    EXPECT_EQ(3, back.m_order);
    EXPECT_TRUE(back.IsChanged()) << "a different order marks the record";
    EXPECT_EQ(65535u, states.GetMaxRecordId());
    // A user is a record too, so the call compiles; the class check in WriteRecordFields has to
    // turn it down.
    CUser wrongKind;
    EXPECT_FALSE(states.WriteRecordToDatabase(&wrongKind, nullptr, 0));
}

TEST_F(WorkflowUserTablesTest, TransitionKeepsItsIdListsInOrder) {
    CbDbTblTransitions transitions;
    Use(transitions);
    CTransition transition;
    transition.m_StateRecID = 5;
    transition.m_IsDefault = 1;
    // Unsorted ids, so that a list sorted anywhere on the way would be noticed.
    for (int32_t id : {4, 9, 2}) transition.m_EventIDs.AppendValue(id);
    transition.m_RsltStPrty.AppendValue(7);
    ASSERT_EQ(1, Store(transitions, transition));
    ASSERT_TRUE(Seek(transitions, 1));
    CAXString text;
    EXPECT_STREQ("4 9 2", transitions.m_eventIds.GetString(text));
    CTransition back;
    // An id already present shows that reading adds to the list: the 1 must stay in front of the
    // stored ids.
    back.m_EventIDs.AppendValue(1);
    ASSERT_TRUE(transitions.ReadTransitionRecord(&back));
    EXPECT_EQ((std::vector<int32_t>{1, 4, 9, 2}), Ids(back.m_EventIDs)) << "reading appends";
    EXPECT_EQ((std::vector<int32_t>{7}), Ids(back.m_RsltStPrty));
    EXPECT_EQ(5, back.m_StateRecID);
    EXPECT_EQ(1, back.m_IsDefault);
}

TEST_F(WorkflowUserTablesTest, UserRoundTripWithScrambledLoginName) {
    CCbDbTblUser users;
    Use(users);
    CUser user;
    user.FirstName.Assign("Ada");
    user.LastName.Assign("Byron");
    user.LoginName.Assign("ada");
    user.Notes.Assign("notes");
    user.SetPhoneNumber(0, CAXString("555-1"));
    user.SetPhoneType(0, 3);
    user.SetPhoneNumber(1, CAXString("555-2"));
    user.SetPhoneType(1, 5);
    user.SetPrimaryEmailAddress(CAXString("ada@example.org"));
    user.SetPrimaryEmailType(2);
    user.Company.Assign("Analytical");
    user.idUsrGroup = 4;
    user.IsCustomer = 1;
    user.GetTestConfig()->m_recordId = 17;
    ASSERT_EQ(1, Store(users, user));
    ASSERT_TRUE(Seek(users, 1));
    CAXString stored;
    users.m_loginName.GetString(stored);
    // The three-letter name fills the column completely, which ties the width of 89 to the minimum
    // length of 32. Changing either one shows up here.
    EXPECT_EQ(89, stored.GetLength());
    EXPECT_FALSE(stored.Find("ada"));

    CUser back;
    // Unlike the stored 17, so the checks can tell the reported id from the one in the user's own
    // configuration.
    back.GetTestConfig()->m_recordId = 3;
    int32_t testConfig = 0;
    ASSERT_TRUE(users.ReadUserRecord(&back, &testConfig));
    EXPECT_EQ(17, testConfig);
    EXPECT_EQ(3, back.GetTestConfig()->m_recordId) << "the user's configuration object is left alone";
    EXPECT_STREQ("ada", back.LoginName.GetCString());
    EXPECT_STREQ("Byron", back.LastName.GetCString());
    CAXString text;
    back.GetPhoneNumber(1, text);
    EXPECT_STREQ("555-2", text.GetCString());
    EXPECT_EQ(5, back.GetPhoneType(1));
    back.GetPrimaryEmailAddress(text);
    EXPECT_STREQ("ada@example.org", text.GetCString());
    EXPECT_EQ(2, back.GetPrimaryEmailType());
    EXPECT_EQ(4, back.idUsrGroup);
    EXPECT_EQ(1, back.IsCustomer);
    // Writing a user does not set the logout time, so a newly stored row has none.
    EXPECT_FALSE(back.dateLogout.IsSet());

    // Forty letters exceed the minimum length of 32, so the scrambled form grows beyond the 89
    // characters of the column and the write must fail.
    user.LoginName.Assign(std::string(40, 'l').c_str());
    user.m_recordId = 1;
    EXPECT_FALSE(users.WriteRecordToDatabase(&user, nullptr, 0))
        << "a login name that cannot be stored whole";
}

TEST_F(WorkflowUserTablesTest, UserSettingsRoundTrip) {
    CCbDbTblUserSettings settings;
    Use(settings);
    CUserDisplaySettings written;
    written.m_recordId = 8;
    written.playSound = 0;
    written.doubleClickEdits = 0;
    written.m_recordsPerPage = 50;
    written.warnOnRelationshipChange = 0;
    written.m_sccUserName.Assign("scc");
    written.m_sccPassword.Assign("pa55");
    written.m_timeZoneOffset = -300;
    // Inserts under a given id instead of using Store, so the row is expected at 8 and not at the
    // first free number.
    ASSERT_TRUE(settings.InsertRecordInDatabase(&written, 8, 0));
    ASSERT_TRUE(Seek(settings, 8));
    CAXString stored;
    // As with the login name, a short password takes the full column: 177 characters for the
    // minimum length of 64.
    EXPECT_EQ(177, CAXString(settings.m_scciPwd.GetString(stored)).GetLength());
    CUserDisplaySettings back;
    ASSERT_TRUE(settings.ReadUserSettingsRecord(&back));
    EXPECT_EQ(0, back.playSound);
    EXPECT_EQ(0, back.doubleClickEdits);
    EXPECT_EQ(50, back.m_recordsPerPage);
    EXPECT_EQ(0, back.warnOnRelationshipChange);
    EXPECT_STREQ("pa55", back.m_sccPassword.GetCString());
    // A negative offset shows that the sign survives the narrowing to 16 bits on both ways.
    EXPECT_EQ(-300, back.m_timeZoneOffset);
}

TEST_F(WorkflowUserTablesTest, GroupRoundTripWithFieldSecurity) {
    CCbDbTblUserGroup groups;
    Use(groups);
    CUserGroup group;
    group.Name.Assign("QA");
    group.idDefFilt = 6;
    group.GetCommDenied().AppendValue(12);
    group.GetCommDenied().AppendValue(30);
    group.GetEvtDenied().AppendValue(2);
    group.GetFieldSec().SetFieldSecurity(101, 1, 3);
    group.GetFieldSec().SetFieldSecurity(205, 2, 1);
    ASSERT_EQ(1, Store(groups, group));
    ASSERT_TRUE(Seek(groups, 1));
    CAXString text;
    // Pins the stored text itself, since rows already written have to stay readable.
    EXPECT_STREQ("101 1 3, 205 2 1", groups.m_fieldSec.GetString(text));
    CUserGroup back;
    // This id must be gone after reading, because a group's lists are replaced and not extended.
    back.GetCommDenied().AppendValue(99);
    ASSERT_TRUE(groups.ReadUserGroupRecord(&back));
    EXPECT_STREQ("QA", back.Name.GetCString());
    EXPECT_EQ(6, back.idDefFilt);
    EXPECT_EQ((std::vector<int32_t>{12, 30}), Ids(back.GetCommDenied()));
    EXPECT_EQ((std::vector<int32_t>{2}), Ids(back.GetEvtDenied()));
    ASSERT_EQ(2, back.GetFieldSec().GetCount());
    // Positions count from 1, so 2 is the last of the two entries.
    EXPECT_EQ(205, back.GetFieldSec().GetAt(2)->m_fieldId);
}

TEST(FieldSecurityTextTest, ParsesEveryEntryAndReplacesTheList) {
    // Three spellings of the same two entries: the normal form, one with extra blanks and a
    // doubled comma, and one with words after the numbers and a comma at the end. All must format
    // back to the normal form, and the level 0 of the first entry must not be dropped.
    const char* texts[] = {
        "101 1 0, 205 2 1",
        "  101   1   0 ,, 205 2 1",
        "101 1 0 trailing words, 205 2 1,",
    };
    for (const char* text : texts) {
        CUserGroup group;
        // An entry that is in none of the texts; it would appear in the formatted result if
        // parsing did not clear the list.
        group.GetFieldSec().SetFieldSecurity(7, 1, 1);
        ParseFieldSecurity(text, group);
        CAXString back;
        FormatFieldSecurity(&group.GetFieldSec(), back);
        EXPECT_STREQ("101 1 0, 205 2 1", back.GetCString()) << '"' << text << '"';
    }
    CUserGroup group;
    group.GetFieldSec().SetFieldSecurity(7, 1, 1);
    ParseFieldSecurity("", group);
    EXPECT_EQ(0, group.GetFieldSec().GetCount());
    // Starts with contents so that the null list has something to clear.
    CAXString text("x");
    FormatFieldSecurity(nullptr, text);
    EXPECT_STREQ("", text.GetCString());
    CFieldSecurityList negative;
    // The field id comes out as its unsigned 32-bit value, 4294967295 for -1, while the second
    // number keeps its minus sign.
    negative.SetFieldSecurity(-1, -2, 3);
    FormatFieldSecurity(&negative, text);
    EXPECT_STREQ("4294967295 -2 3", text.GetCString());
}

}  // namespace
