/*
 * Posts display-setting requests through the fixture's Ask and checks three things: the answer's
 * status, the person record that Person returns, and the state the session keeps. The difference
 * between the last two is the point of several tests: a change may stay in the editing slot until
 * it is saved, stay with an add-in's session, or reach the stored user at once. Sessions are
 * created with a list of rights they lack, so a refusal can be compared with the same request from
 * a full session. Each test builds its own people, filters and sessions.
 */
#include "server/session/display_settings_handlers.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "messages/ax_defect_messages.h"
#include "messages/ax_people_messages.h"
#include "messages/ax_record_list_messages.h"
#include "model/defect_filter.h"
#include "model/display_settings.h"
#include "model/filter.h"
#include "model/record_kinds.h"
#include "model/user.h"
#include "server/session/record_edit_handlers.h"
#include "server/session/record_edit_test_fixture.h"

namespace {

using ax::server::session::testing::RecordEditTestBase;

constexpr int32_t kFilter = kRecordKindDefectFilter;

class DisplaySettingsTest : public RecordEditTestBase {
protected:
    // Reads the window through Person and not through the session, so a match shows that the
    // setting was stored with the user.
    CListWindowAttribute* StoredDefectWindow(int32_t userId) {
        return Person(userId)->GetDisplaySettings()->GetWindowAttribute(kRecordKindDefect);
    }
    // The time zone values are the same in each call, so only the row count and the password vary
    // between the checks.
    std::unique_ptr<CAXRequestResponse> Prefs(CAXUserSession& session, int16_t rows, const char* password) {
        CAXRequestUpdateEditPrefs request;
        request.m_recordsPerPage = rows;
        request.m_password = password;
        request.m_timeZoneMode = 2;
        request.m_timeOffset = -7200;
        return Ask(session, request);
    }
};

TEST_F(DisplaySettingsTest, SortingTwiceOnAColumnDescendsAndAThirdTimeAscendsAndIsSaved) {
    CAXUserSession& session = NewSession(adminId_);
    CAXRequestSortOnColumn sort;
    sort.m_kind = kRecordKindDefect;
    sort.m_column = 3;
    // The three requests go to one session, and each starts from the direction the one before it
    // left: column 3 is first sorted with 1, its repeat gives 2, and a third request returns to 1.
    for (int16_t expected : {1, 2, 1}) {
        ASSERT_EQ(Ask(session, sort)->GetStatus(), 0);
        EXPECT_EQ(StoredDefectWindow(adminId_)->m_primarySort, 3);
        EXPECT_EQ(StoredDefectWindow(adminId_)->m_sortDirection, expected);
    }
    // A kind that has no list window is answered with 11.
    sort.m_kind = AXFourCC("nope");
    EXPECT_EQ(Ask(session, sort)->GetStatus(), 11);
}

TEST_F(DisplaySettingsTest, TheHistorySortTakesColumnsOneToThreeAndTogglesTheDirection) {
    CAXUserSession& session = NewSession(adminId_);
    struct Step {
        int16_t column;
        uint8_t status;
        int16_t sortColumn;
        int16_t direction;
    };
    // The rows run in order on one session. Columns 0 and 4 are refused with 11 and leave the
    // initial column 1, direction 2. Column 2 then starts at 1 and its repeats give 2 and 1. Going
    // back to column 1 starts at 1 again, so the earlier direction of a column is not remembered.
    const Step steps[] = {{0, 11, 1, 2}, {4, 11, 1, 2}, {2, 0, 2, 1},
                          {2, 0, 2, 2},  {2, 0, 2, 1},  {1, 0, 1, 1}};
    for (const Step& s : steps) {
        CAXRequestSetDefectHistorySortColumn request;
        request.m_column = s.column;
        EXPECT_EQ(Ask(session, request)->GetStatus(), s.status) << s.column;
        EXPECT_EQ(session.GetRecordEditState().m_historySortColumn, s.sortColumn);
        EXPECT_EQ(session.GetRecordEditState().m_historySortDirection, s.direction);
    }
}

TEST_F(DisplaySettingsTest, PreferencesClampRowsPerPageAndWithoutRightOneElevenChangeOnlyThePassword) {
    // A project user of its own (the administrator is kept by the directory).
    const int32_t self = AddPerson("Pat");
    CAXUserSession& session = NewSession(self);
    // Status 7 comes from the empty slot. The load request below puts the user's own record there,
    // and the same kind of post then succeeds.
    EXPECT_EQ(Prefs(session, 5, "")->GetStatus(), 7) << "no own record in the slot yet";
    CAXRequestLoadEditPrefs load;
    load.m_ownRecord = 1;
    auto page = Ask<CAXRequestLoadEditPrefsResp>(session, load);
    ASSERT_EQ(page->GetStatus(), 0);
    EXPECT_STREQ(page->m_password.GetCString(), CNVUser::kUnchangedPassword) << "never the stored password";
    auto* own = static_cast<CUser*>(session.GetEditingRecord(kRecordKindUser, self));
    ASSERT_NE(own, nullptr);
    // Posted row counts are held to the range 1 to 1000: 0 becomes 1, 5000 becomes 1000, and 42
    // stays.
    for (auto [posted, stored] : {std::pair<int16_t, int16_t>{0, 1}, {5000, 1000}, {42, 42}}) {
        EXPECT_EQ(Prefs(session, posted, "")->GetStatus(), 0);
        EXPECT_EQ(own->GetDisplaySettings()->m_recordsPerPage, stored);
    }
    EXPECT_EQ(own->GetDisplaySettings()->m_timeZoneOffset, -7200);

    CAXRequestSaveEditPrefs save;
    // The slot still holds 42 from the loop above. The save applies its own 33 first and then
    // stores, so 33 must arrive in the person's record, and the slot is empty afterwards.
    save.m_recordsPerPage = 33;
    auto saved = Ask(session, save);
    EXPECT_EQ(saved->GetStatus(), 0) << saved->GetText().GetCString();
    EXPECT_EQ(Person(self)->GetDisplaySettings()->m_recordsPerPage, 33);
    EXPECT_EQ(session.GetEditCode(), 0);

    CAXUserSession& limited = NewSession(self, {111});
    ASSERT_EQ(Ask(limited, load)->GetStatus(), 0);
    // Only the directory keeps passwords: none is taken for a person of the
    // project's own, and the text says why.
    auto refused = Prefs(limited, 7, "new-password");
    EXPECT_EQ(refused->GetStatus(), CAXUserSession::kStatusInvalidData);
    EXPECT_STREQ(refused->GetText().GetCString(), kLocalPasswordText);
    // The refusal must leave the slot's record without the password, or a later save could still
    // carry it.
    EXPECT_TRUE(static_cast<CUser*>(limited.GetEditingRecord(kRecordKindUser, self))->Password.IsEmpty());
    // Linked to a global user, the user's new password is taken.
    Person(self)->IsGlobal = 1;
    // The slot's copy was loaded before IsGlobal was set, so it is dropped and loaded again to
    // pick up the change.
    limited.EmptyEditingSlot();
    ASSERT_EQ(Ask(limited, load)->GetStatus(), 0);
    EXPECT_EQ(Prefs(limited, 7, "new-password")->GetStatus(), 0);
    auto* limitedOwn = static_cast<CUser*>(limited.GetEditingRecord(kRecordKindUser, self));
    // The post asked for 7 rows. Without right 111 that part is ignored and the 33 saved earlier
    // stays, while the password of the same post is taken.
    EXPECT_EQ(limitedOwn->GetDisplaySettings()->m_recordsPerPage, 33);
    EXPECT_STREQ(limitedOwn->Password.GetCString(), "new-password");
}

TEST_F(DisplaySettingsTest, ASelectionOfFiltersKeepsOnlyThoseTheSessionMayOpen) {
    const int32_t other = AddPerson("Olaf");
    const int32_t mine1 = AddFilter("Mine 1", adminId_, 1);
    const int32_t mine2 = AddFilter("Mine 2", adminId_, 3);
    const int32_t theirs = AddFilter("Olaf's", other, 1);
    CAXUserSession& session = NewSession(adminId_, {19});
    CAXRequestSaveSelectedList select;
    select.m_kind = kFilter;
    select.m_purpose = 2;
    // The refused filter stands in the middle, so the checks below also show that the kept ones
    // close up in their posted order.
    for (int32_t id : {mine1, theirs, mine2}) select.m_recordIds.AppendValue(id);
    auto answer = Ask(session, select);
    // Status 18 does not mean that nothing was done: the two permitted filters are still stored as
    // the selection.
    EXPECT_EQ(answer->GetStatus(), 18);
    EXPECT_STREQ(answer->GetText().GetCString(),
                 "Not all of the selected items passed security restrictions.");
    bool next = false;
    bool previous = false;
    const CAdvDynamicArray* kept = session.GetRecordLists().GetSelectedListInfo(kFilter, &next, &previous);
    ASSERT_NE(kept, nullptr);
    ASSERT_EQ(kept->GetCount(), 2);
    EXPECT_EQ(kept->GetValueAt(1), mine1);
    EXPECT_EQ(kept->GetValueAt(2), mine2);

    // RemoveItems takes the count first and then the position, so this empties the list of three
    // before two refused entries are posted.
    select.m_recordIds.RemoveItems(3, 1);
    select.m_recordIds.AppendValue(theirs);
    select.m_recordIds.AppendValue(theirs);
    auto none = Ask(session, select);
    EXPECT_STREQ(none->GetText().GetCString(), "None of the selected items passed security restrictions.");
}

TEST_F(DisplaySettingsTest, AnAddInsListSettingsStayWithItsSession) {
    CAXUserSession& addIn = NewSession(adminId_);
    addIn.SetFlags(CAXSession::kFlagAddIn);
    // Taken before the request so that the posted value, one higher, is sure to differ from the
    // stored one.
    const int32_t storedSort = StoredDefectWindow(adminId_)->m_primarySort;
    CAXRequestSaveDisplaySettings save;
    save.m_listKind = kRecordKindDefect;
    auto* window = new CListWindowAttribute();
    window->m_primarySort = storedSort + 1;
    save.m_listWindow.object = window;
    EXPECT_EQ(Ask(addIn, save)->GetStatus(), 0);
    EXPECT_EQ(StoredDefectWindow(adminId_)->m_primarySort, storedSort) << "a later log-on does not see it";
    EXPECT_EQ(addIn.GetDisplaySettings().GetWindowAttribute(kRecordKindDefect)->m_primarySort, storedSort + 1);

    // The same request object is posted again by a session without the add-in flag, so the flag
    // alone accounts for the different result.
    CAXUserSession& desktop = NewSession(adminId_);
    EXPECT_EQ(Ask(desktop, save)->GetStatus(), 0);
    EXPECT_EQ(StoredDefectWindow(adminId_)->m_primarySort, storedSort + 1);
}

TEST_F(DisplaySettingsTest, AnotherUsersSettingsNeedTheUserRightsAndHideTheirSourceControlPassword) {
    const int32_t other = AddPerson("Sid");
    // A stored password is set first, so that the placeholder in the answer can be told from the
    // real value.
    Person(other)->GetDisplaySettings()->m_sccPassword = "scc-pass";
    CAXRequestGetDisplaySettings get;
    get.m_userId = other;
    EXPECT_EQ(Ask(NewSession(adminId_, {6}), get)->GetStatus(), CAXUserSession::kStatusInsufficientRights);
    auto answer = Ask<CAXRequestGetDisplaySettingsResp>(NewSession(adminId_), get);
    ASSERT_EQ(answer->GetStatus(), 0);
    ASSERT_NE(answer->m_settings.object, nullptr);
    EXPECT_STREQ(answer->m_settings.object->m_sccPassword.GetCString(), CNVUser::kUnchangedPassword);
}

}  // namespace
