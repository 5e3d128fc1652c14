/*
 * Exercises the session's filter and find requests against the fixture's cache. Each test opens
 * sessions of one user with the rights and hidden fields it needs, sends requests through the
 * handlers, and checks both the answer and the filter left in the session. A filter must be put
 * under edit by a load or a conversion before its rows can be saved, updated or validated; a new
 * one then goes by id -1. Tests also hold pointers into that edited filter and change it between
 * requests, so they depend on the session keeping the same object throughout.
 */
#include "server/session/filter_handlers.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "messages/ax_defect_messages.h"
#include "messages/ax_filter_messages.h"
#include "model/column_attributes.h"
#include "model/defect_filter.h"
#include "model/display_settings.h"
#include "model/field_security.h"
#include "model/filter.h"
#include "model/group.h"
#include "server/session/find_handlers.h"
#include "server/session/record_handlers_test_fixture.h"
#include "server/session/session_lists.h"

namespace {

using namespace ax::server::session::testing;

// Field codes picked for the restriction kind they give: 2 yields a text search and 1 an integer
// range. The first test checks both kinds.
constexpr int32_t kSummaryField = 2;
constexpr int32_t kNumberField = 1;

class FilterHandlersTest : public RecordHandlersTest {
protected:
    // Packs the first four characters into one integer, first character highest, so "CONT" becomes
    // 0x434F4E54. The text needs at least four characters. Going through uint8_t stops a negative
    // char from sign-extending over the higher bytes, and the shifts stay unsigned to avoid signed
    // overflow.
    static int32_t Code(const char* text) {
        return static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint8_t>(text[0])) << 24) |
                                    (static_cast<uint32_t>(static_cast<uint8_t>(text[1])) << 16) |
                                    (static_cast<uint32_t>(static_cast<uint8_t>(text[2])) << 8) |
                                    static_cast<uint32_t>(static_cast<uint8_t>(text[3])));
    }
    // A session of the user whose group denies the rights and hides the fields.
    CAXUserSession& Session(std::initializer_list<int32_t> denied = {},
                            std::initializer_list<int32_t> hidden = {}, bool web = true) {
        // Each session runs as adminId_ whatever rights it is given. The rights come from a local
        // group that is never stored, so sessions of one user can differ within a test. The group
        // dies when this helper returns, so nothing may refer to it afterwards.
        CAXUserSession& session = NewSession(adminId_);
        CUserGroup group;
        for (int32_t right : denied) group.GetCommDenied().AppendValue(right);
        for (int32_t field : hidden)
            group.GetFieldSec().SetFieldSecurity(field, kFieldSecurityEdit, kFieldHidden);
        session.LoadSecurity(&group, "");
        // Starts the session from the user's stored display settings, which include the defect
        // window's filter choice.
        if (const CUser* user = session.GetUserRecord())
            user->GetDisplaySettings()->CopyTo(session.GetDisplaySettings());
        if (web) session.SetFlags(CAXSession::kFlagWeb);
        return session;
    }
    // A saved defect filter with one "summary contains" row per text.
    int32_t SaveFilter(const char* name, int16_t share, int32_t owner, std::vector<std::string> texts = {},
                       int32_t field = kSummaryField) {
        CDefectFilter filter;
        filter.m_name = name;
        filter.m_type = kFilterTypeDefect;
        filter.m_accessStatus = share;
        filter.m_owner = owner;
        for (const std::string& text : texts) {
            // The cast is unchecked, so it holds only while this restriction kind creates a
            // CStringContainsRestriction.
            auto* contains = static_cast<CStringContainsRestriction*>(
                filter.CreateRestriction(kRestrictionStringContains));
            contains->m_fieldId = field;
            contains->m_search = text.c_str();
            auto* row = new FilterRow();
            row->m_restriction = contains;
            // Row positions start at 1, so count + 1 appends: the first row of an empty filter
            // goes in at 1. Nothing here deletes the row or its restriction; both are handed over
            // to the filter.
            filter.InsertRow(filter.GetRowCount() + 1, row);
        }
        int32_t id = -1;
        // EXPECT rather than ASSERT, because a fatal assertion returns without a value and so
        // cannot be used in a function that returns one.
        EXPECT_EQ(cache_->SaveFilter(filter, 0, id), kCacheSaveDone);
        return id;
    }
    int32_t OtherUser() {
        CUser user;
        user.FirstName = "Olga";
        user.LastName = "Other";
        user.LoginName = "olga";
        // Sharing the admin's group leaves ownership as the difference that the access checks see.
        // The login name is fixed, so a second call in one test would repeat it.
        user.idUsrGroup = Admin()->idUsrGroup;
        int32_t id = -1;
        EXPECT_EQ(cache_->SaveUser(user, 0, id, false), kCacheSaveDone);
        return id;
    }

    std::unique_ptr<CAXRequestLoadEditFilterResp> Load(CAXUserSession& session, int32_t id, uint8_t mode,
                                                       bool advanced = false) {
        // The tests use mode 0 to add, with id 0, mode 1 to edit and mode 2 to view. Mode 1 can
        // still end as a view-only page, when the filter uses a hidden field or another session
        // holds the lock.
        CAXRequestLoadEditFilter request;
        request.m_filterId = id;
        request.m_loadMode = mode;
        request.m_advancedFind = advanced ? 1 : 0;
        return RoundTrip<CAXRequestLoadEditFilterResp>(*HandleLoadEditFilterRequest(session, request));
    }
    // Request 113 with the posted (code, text) pairs after the field's own.
    std::unique_ptr<CAXRequestResponse>
    SaveRow(CAXUserSession& session, int32_t filterId, uint8_t mode, int32_t row, int32_t field,
            std::initializer_list<std::pair<const char*, const char*>> values, bool advanced = false) {
        CAXRequestSaveFilterRestriction request;
        request.m_filterId = filterId;
        // Mode 0 adds a row and mode 1 replaces the one numbered in m_row. Adding with row 0
        // appends.
        request.m_mode = mode;
        request.m_advancedFind = advanced ? 1 : 0;
        request.m_row = row;
        request.m_fieldCode = field;
        // Needed even when there are no values to post: a request that only sets m_fieldCode and
        // skips this call is refused with status 11, as the first test checks.
        request.BeginValues();
        for (const auto& [code, text] : values) request.AddValue(Code(code), text);
        return HandleSaveFilterRestrictionRequest(session, request);
    }
    // Validation also changes the filter: it writes the trimmed and shortened name back into the
    // one under edit. The result reports a parenthesis fault before a name fault, so the rows must
    // balance before a name check can be seen.
    int32_t Validate(CAXUserSession& session, int32_t filterId, uint8_t* status = nullptr) {
        CAXRequestValidateEditingFilter request;
        request.m_filterId = filterId;
        auto answer = RoundTrip<CAXRequestValidateEditingFilterResp>(
            *HandleValidateEditingFilterRequest(session, request));
        if (status != nullptr) *status = answer->GetStatus();
        return answer->m_result;
    }
    CDefectFilter* Edited(CAXUserSession& session, int32_t id) {
        // The cast gives null for a null record or one of another type. The session keeps the
        // record, so callers must not delete it.
        return dynamic_cast<CDefectFilter*>(session.GetEditingRecord(kRecordKindDefectFilter, id));
    }
    std::unique_ptr<CAXRequestResponse> Find(CAXUserSession& session, int32_t kind, const char* text,
                                             bool add) {
        CAXRequestFindDefects request;
        request.m_searchKind = kind;
        request.m_text = text;
        // Without add the search starts the advanced find afresh. With add it puts its row in
        // front of the rows already active, joined by AND, and so narrows the list.
        request.m_apply = add ? 1 : 0;
        return HandleFindDefectsRequest(session, request);
    }
    // The defect list the session's active filter gives.
    std::vector<int32_t> Listed(CAXUserSession& session) {
        // The read lock is held to the end of the function, covering both the building of the list
        // and the reading of its ids.
        CNVDbCacheLock read(cache_.get());
        EXPECT_TRUE(read.ObtainReadLock());
        session.GetRecordLists().BuildDefectSessionList(nullptr);
        std::vector<int32_t> ids;
        const CAXSessionLists::SessionList* list =
            session.GetRecordLists().PeekSessionList(kRecordKindDefect);
        // List positions start at 1. A missing list gives an empty result, which then fails the
        // caller's comparison instead of crashing.
        for (int32_t i = 1; list != nullptr && i <= list->GetCount(); ++i)
            ids.push_back(list->GetRecordIdAt(i));
        return ids;
    }
    static std::string Description(const CFilter& filter, int32_t row) {
        // A row of another restriction kind gives an empty text, so a row wrongly replaced by a
        // number range would show up as a mismatch. The row must exist, since the pointer from
        // GetRow is used unchecked.
        const auto* contains =
            dynamic_cast<const CStringContainsRestriction*>(filter.GetRow(row)->m_restriction);
        return contains != nullptr ? Text(contains->m_search) : "";
    }
};

TEST_F(FilterHandlersTest, AWebFilterTakesTwelveRowsAndRefusesBadValues) {
    CAXUserSession& session = Session();
    auto page = Load(session, 0, 0);
    ASSERT_EQ(page->GetStatus(), 0);
    EXPECT_EQ(page->m_filterId, -1);
    EXPECT_EQ(Text(page->m_title).rfind("Add ", 0), 0u) << Text(page->m_title);
    // A leftover percent sign would mean that a placeholder in the title's format was not filled
    // in.
    EXPECT_EQ(Text(page->m_title).find('%'), std::string::npos);
    ASSERT_NE(Edited(session, -1), nullptr);
    EXPECT_EQ(page->m_sharing.GetCount(), 4) << "private and the three shared choices";

    // The restriction page offers the filterable fields and the kind of the one asked.
    CAXRequestAddEditInsertFilterRestriction ask;
    ask.m_fieldCode = kSummaryField;
    auto restriction = RoundTrip<CAXRequestAddEditInsertFilterRestrictionResp>(
        *HandleAddEditInsertFilterRestrictionRequest(session, ask));
    ASSERT_EQ(restriction->GetStatus(), 0);
    // In the answer m_fieldCode carries the restriction kind, not the field code that was sent.
    EXPECT_EQ(restriction->m_fieldCode, kRestrictionStringContains);
    ASSERT_NE(restriction->m_fields.object, nullptr);
    EXPECT_NE(restriction->m_fields.object->FindId(kSummaryField), 0);

    for (int i = 1; i <= 12; ++i) {
        const std::string text = "word" + std::to_string(i);
        ASSERT_EQ(SaveRow(session, -1, 0, 0, kSummaryField, {{"CONT", text.c_str()}})->GetStatus(), 0) << i;
    }
    CDefectFilter* filter = Edited(session, -1);
    ASSERT_EQ(filter->GetRowCount(), 12);
    EXPECT_EQ(Description(*filter, 12), "word12") << "0 appends";
    auto full = SaveRow(session, -1, 0, 0, kSummaryField, {{"CONT", "more"}});
    EXPECT_EQ(full->GetStatus(), 16);
    EXPECT_EQ(Text(full->GetText()), "You may only have 12 restrictions.");
    // Replacing still works at the limit of twelve, because it does not raise the row count.
    ASSERT_EQ(SaveRow(session, -1, 1, 1, kSummaryField, {{"CONT", "replaced"}})->GetStatus(), 0);
    EXPECT_EQ(Description(*filter, 1), "replaced");
    EXPECT_EQ(filter->GetRow(12)->m_connector, kConnectorAnd);

    // An integer range whose low bound lies above its high one.
    CDefectFilter probe;
    ASSERT_EQ(probe.GetRestrictionKindForField(kNumberField, &cache_->GetLookup()), kRestrictionIntRange);
    // 9 to 3 is an empty range. The refusal must come before row 2 is touched, which is why its
    // old text is checked next.
    auto bad = SaveRow(session, -1, 1, 2, kNumberField, {{"FROM", "9"}, {"THRU", "3"}});
    EXPECT_EQ(bad->GetStatus(), 23);
    EXPECT_EQ(Text(bad->GetText()), "Error: Invalid number range.");
    EXPECT_EQ(Description(*filter, 2), "word2") << "a refused restriction leaves the row";

    // Requests that name neither their field nor a valid action.
    EXPECT_EQ(SaveRow(session, -1, 7, 0, kSummaryField, {})->GetStatus(), 11);
    CAXRequestSaveFilterRestriction unnamed;
    unnamed.m_filterId = -1;
    unnamed.m_fieldCode = kSummaryField;
    EXPECT_EQ(HandleSaveFilterRestrictionRequest(session, unnamed)->GetStatus(), 11);
    EXPECT_EQ(SaveRow(session, 4711, 0, 0, kSummaryField, {})->GetStatus(), 7) << "not the filter under edit";
}

TEST_F(FilterHandlersTest, TheMainPageKeepsSharingItMayNotChangeAndNormalisesRows) {
    CAXUserSession& session = Session({82});
    ASSERT_EQ(Load(session, 0, 0)->GetStatus(), 0);
    for (const char* text : {"a", "b", "c"})
        ASSERT_EQ(SaveRow(session, -1, 0, 0, kSummaryField, {{"CONT", text}})->GetStatus(), 0);
    CAXRequestUpdateMainFilterView update;
    update.m_filterId = -1;
    update.m_name = "Mine";
    // Asks for sharing 4 with right 82 denied. The filter must keep the 3 it was created with,
    // while the rest of the update still goes through.
    update.m_sharing = 4;
    AXFilterRowChange& first = update.m_rows.Add();
    first.m_rowNumber = 1;
    first.m_openCount = 1;
    first.m_connector = kConnectorOr;
    AXFilterRowChange& last = update.m_rows.Add();
    last.m_rowNumber = 3;
    last.m_closeCount = 1;
    last.m_connector = kConnectorOr;
    update.m_rows.Add().m_rowNumber = 9;  // beyond the rows: ignored
    // Row numbers in the changes count from before the deletion. Of a, b and c, the changes reach
    // a (1) and c (3), then b goes and c becomes row 2. Deleting first would leave no row 3, and
    // the closing parenthesis would be lost.
    update.m_rowToDelete = 2;
    ASSERT_EQ(HandleUpdateMainFilterViewRequest(session, update)->GetStatus(), 0);
    CDefectFilter* filter = Edited(session, -1);
    EXPECT_EQ(Text(filter->m_name), "Mine");
    EXPECT_EQ(filter->m_accessStatus, 3) << "sharing needs right 82";
    ASSERT_EQ(filter->GetRowCount(), 2);
    EXPECT_EQ(filter->GetRow(1)->m_connector, kConnectorOr);
    EXPECT_EQ(filter->GetRow(2)->m_connector, kConnectorAnd) << "the last row always ANDs";
    // One parenthesis opens in row 1 and one closes in row 2, so they balance.
    EXPECT_EQ(Validate(session, -1), kFilterRowsValid);

    // The row checks, then the name.
    filter->GetRow(2)->m_closeCount = 0;
    EXPECT_EQ(Validate(session, -1), kFilterMoreOpenParentheses);
    filter->GetRow(1)->m_openCount = 0;
    filter->GetRow(1)->m_closeCount = 1;
    // Now nothing opens and one closes. Both counts are set back to 0 next, so that the name
    // checks can be reached.
    EXPECT_EQ(Validate(session, -1), kFilterMoreCloseParentheses);
    filter->GetRow(1)->m_closeCount = 0;
    filter->m_name = "   ";
    EXPECT_EQ(Validate(session, -1), 6) << "an empty name";
    const int32_t olga = OtherUser();
    SaveFilter("Taken", kFilterShared, olga);
    // Trimmed, this is "TAKEN", which clashes with the shared filter "Taken".
    filter->m_name = "  TAKEN ";
    EXPECT_EQ(Validate(session, -1), 5) << "another filter's name, whatever its case";
    EXPECT_EQ(Text(filter->m_name), "TAKEN") << "the name is stored trimmed";
    SaveFilter("Secret", kFilterPrivate, olga);
    filter->m_name = "secret";
    EXPECT_EQ(Validate(session, -1), 0) << "two private filters of different owners may share a name";
    // Forty characters are cut to 32 and accepted rather than refused.
    filter->m_name = std::string(40, 'n').c_str();
    EXPECT_EQ(Validate(session, -1), 0);
    EXPECT_EQ(filter->m_name.GetLength(), 32);
}

TEST_F(FilterHandlersTest, OthersPrivateFiltersAndHiddenFieldsAreKeptFromView) {
    const int32_t olga = OtherUser();
    const int32_t secret = SaveFilter("Olga's", kFilterPrivate, olga, {"x"});
    const int32_t shared = SaveFilter("Shared", kFilterShared, olga, {"x"});
    CAXUserSession& session = Session();
    EXPECT_EQ(Load(session, secret, 2)->GetStatus(), 5) << "even with right 19";
    // A refused load must leave nothing under edit, or later requests could reach the filter.
    EXPECT_EQ(session.GetEditedRecord(), nullptr);
    auto viewed = Load(session, shared, 2);
    ASSERT_EQ(viewed->GetStatus(), 0);
    EXPECT_EQ(Text(viewed->m_title).rfind("View ", 0), 0u);
    ASSERT_TRUE(viewed->m_rows.m_present);
    ASSERT_EQ(viewed->m_rows.m_rows.size(), 1u);
    EXPECT_FALSE(Text(viewed->m_rows.m_rows[0]->m_description).empty());
    EXPECT_EQ(Load(Session({20}), shared, 1)->GetStatus(), 5) << "editing another's filter needs right 20";
    EXPECT_EQ(Load(Session({18}), 0, 0)->GetStatus(), 5);
    // Status 6 stands for an id that does not exist, as against 5 for a filter the user may not
    // open.
    EXPECT_EQ(Load(session, 4711, 2)->GetStatus(), 6);

    // A filter on a field the group hides: view only, its rows not told.
    CAXUserSession& hiding = Session({}, {kSummaryField});
    auto hidden = Load(hiding, shared, 1);
    ASSERT_EQ(hidden->GetStatus(), 0);
    EXPECT_EQ(hidden->m_marker, 72);
    EXPECT_EQ(Text(hidden->m_markerText), "Contains hidden field(s)");
    EXPECT_EQ(Text(hidden->m_conditions), "Restrictions not displayed due to field security.");
    // The load asked to edit, but a view-only page must not take the lock and keep others from
    // editing.
    EXPECT_FALSE(hiding.IsEditLockHeld());
    CAXRequestAddEditInsertFilterRestriction ask;
    ask.m_filterId = shared;
    ask.m_fieldCode = kSummaryField;
    auto refused = HandleAddEditInsertFilterRestrictionRequest(hiding, ask);
    EXPECT_EQ(refused->GetStatus(), 16);
    EXPECT_EQ(Text(refused->GetText()), "You do not have permission to access this field item.");

    // Locked by another session: the second viewer learns who holds it.
    CAXUserSession& editor = Session();
    // The lock is still free here: the earlier loads of this filter were a view, a refusal and a
    // view-only page.
    ASSERT_EQ(Load(editor, shared, 1)->GetStatus(), 0);
    ASSERT_TRUE(editor.IsEditLockHeld());
    // Both sessions belong to the same user, so this also shows that the lock is held per session
    // and not per user.
    auto locked = Load(Session(), shared, 1);
    EXPECT_EQ(locked->m_marker, 89);
    EXPECT_FALSE(Text(locked->m_markerText).empty());
    EXPECT_EQ(Text(locked->m_title).rfind("View ", 0), 0u);
}

TEST_F(FilterHandlersTest, FindsBuildTheAdvancedFindThatTheDefectListApplies) {
    const int32_t crash = AddDefect("It crashes at start");
    const int32_t slow = AddDefect("Slow crash report");
    const int32_t other = AddDefect("Typo in the menu");
    CAXUserSession& session = Session({}, {}, false);

    EXPECT_EQ(Find(session, 9, "x", false)->GetStatus(), 5) << "unknown search field";
    // Search kind 2 depends on field 54, so hiding that field is enough to have the search
    // refused.
    EXPECT_EQ(Find(Session({}, {54}, false), 2, "x", false)->GetStatus(), 5) << "a hidden field";
    ASSERT_EQ(Find(session, 1, "crash", false)->GetStatus(), 0);
    EXPECT_EQ(GetActiveDefectFilterId(session), -2);
    EXPECT_EQ(Listed(session), (std::vector<int32_t>{crash, slow}));
    ASSERT_EQ(Find(session, 1, "slow", true)->GetStatus(), 0);
    const CDefectFilter* find = session.GetAdvancedFindFilter();
    ASSERT_EQ(find->GetRowCount(), 2);
    EXPECT_EQ(Description(*find, 1), "slow") << "the newer search first";
    EXPECT_EQ(find->GetRow(1)->m_connector, kConnectorAnd);
    // Only the second defect holds both "slow" and "crash". It is stored as "Slow", so the match
    // ignores case.
    EXPECT_EQ(Listed(session), std::vector<int32_t>{slow});

    // A saved filter of twelve rows takes no further search row.
    const int32_t full = SaveFilter("Twelve", kFilterShared, adminId_, std::vector<std::string>(12, "e"));
    CAXRequestUseFilter use;
    use.m_filterId = full;
    ASSERT_EQ(HandleUserFilterRequest(session, use)->GetStatus(), 0);
    // Read from the user record and not from the session, to show that the choice went through the
    // cache.
    EXPECT_EQ(Admin()->GetDisplaySettings()->GetWindowAttribute(kRecordKindDefect)->m_filter, full)
        << "the choice is saved for the user";
    auto refused = Find(session, 1, "x", true);
    EXPECT_EQ(refused->GetStatus(), 16);
    EXPECT_EQ(
        Text(refused->GetText()),
        "This cannot be applied to the current filter since it contains the maximum number of restrictions.");
    // The same session may search again without add, because that replaces the twelve rows instead
    // of adding a thirteenth. Only the "typo" row is left, and the conversion below copies it.
    EXPECT_EQ(Find(session, 1, "typo", false)->GetStatus(), 0);
    EXPECT_EQ(Listed(session), std::vector<int32_t>{other});

    // The advanced find becomes a new filter under edit, and is cleared.
    CAXRequestConvertAdvancedSearchToFilter convert;
    ASSERT_EQ(HandleConvertAdvancedSearchToFilterRequest(session, convert)->GetStatus(), 0);
    const CDefectFilter* made = Edited(session, -1);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetRowCount(), 1);
    EXPECT_EQ(made->m_accessStatus, 3);
    CAXRequestClearFilterRestrictions clear;
    // Directs the clearing at the advanced find. The filter under edit, which the conversion has
    // just made, must stay as it is.
    clear.m_advancedFind = 1;
    ASSERT_EQ(HandleClearFilterRestrictionsRequest(session, clear)->GetStatus(), 0);
    EXPECT_EQ(session.GetAdvancedFindFilter()->GetRowCount(), 0);
    EXPECT_EQ(made->GetRowCount(), 1) << "the converted copy keeps its row";

    // Request 118 installs a client's filter; 115 runs it.
    CAXUserSession& fresh = Session({}, {}, false);
    CAXRequestExecuteAdvancedSearch run;
    // A new session has no advanced find yet, so running it fails until request 118 has installed
    // one.
    auto none = HandleExecuteAdvancedSearchRequest(fresh, run);
    EXPECT_EQ(none->GetStatus(), 16);
    EXPECT_EQ(Text(none->GetText()), "Search filter does not exist.");
    CAXRequestAdvancedFindDefects install;
    install.m_filter.object = new CDefectFilter();
    ASSERT_EQ(HandleAdvancedFindDefectsRequest(fresh, install)->GetStatus(), 0);
    // The handler takes the filter out of the message and leaves null behind, so the object keeps
    // a single owner.
    EXPECT_EQ(install.m_filter.object, nullptr);
    ASSERT_EQ(HandleExecuteAdvancedSearchRequest(fresh, run)->GetStatus(), 0);
    EXPECT_EQ(GetActiveDefectFilterId(fresh), -2);
    EXPECT_EQ(Listed(fresh).size(), 3u) << "an empty filter passes every defect";
}

}  // namespace
