// The filter list window over the loopback test server: its buttons and
// menu commands by the user's rights, and opening, deleting and duplicating
// within each row's access bits. The server hands out filters for request
// 62 and refuses a delete or duplicate of other ids than the test expects.
#include "client/records/filters/filter_list_window.h"

#include <QPushButton>

#include <gtest/gtest.h>

#include "client/shell/framework/command_ids.h"
#include "client/shell/framework/item_dlg.h"
#include "messages/ax_record_list_messages.h"
#include "model/filter.h"
#include "model/record_kinds.h"
#include "model/session_rights.h"
#include "testing/qt/access_list_window_fixture.h"

namespace {

using namespace ax::client;
using ax::testing::RefuseWith;
using ax::testing::ReplyTo;

// Every right the filter list tests, so that a test denies from all of them.
const std::vector<int32_t> kFilterRights = {18, 19, 20, 21, 26, 53, 83, 84, 85, 86};

// Tests name the rights a user has, while Open takes the denied ones; this converts the first into
// the second.
std::vector<int32_t> AllBut(std::initializer_list<int32_t> granted) {
    return ax::testing::RightsAllBut(kFilterRights, granted);
}

// The server's filter of an id: its name is "F" and the id.
std::unique_ptr<CAXRequest> AnswerFilterFetch(CAXRequest& request) {
    // Null tells the caller that this function has no answer for the request type.
    if (request.GetType() != kAXTypeGetItemToTrack) return nullptr;
    auto& ask = static_cast<CAXRequestGetItemToTrack&>(request);
    auto reply = ReplyTo<CAXRequestGetItemToTrackResp>(request);
    auto* filter = new CDefectFilter();
    filter->m_recordId = ask.m_recordId;
    filter->m_name.Assign(("F" + std::to_string(ask.m_recordId)).c_str());
    reply->m_kind = ask.m_kind;
    reply->m_record.object = filter;
    return reply;
}

// Answers kind 'dflt' requests of the type when they carry exactly the ids.
ax::testing::LoopbackFrameTest::Answer ExpectIds(uint16_t type, std::vector<int32_t> ids) {
    // The values are captured by copy because the returned function runs after this one has ended.
    return [type, ids](CAXRequest& request) -> std::unique_ptr<CAXRequest> {
        // Filter fetches are answered too, so a test that expects a delete or duplicate can still
        // load records.
        if (request.GetType() == kAXTypeGetItemToTrack) return AnswerFilterFetch(request);
        if (request.GetType() != type) return nullptr;
        auto& ask = static_cast<CAXRequestKindAndIds&>(request);
        std::vector<int32_t> got;
        for (int32_t i = 1; i <= ask.m_recordIds.GetCount(); ++i) got.push_back(ask.m_recordIds.GetValueAt(i));
        // The comparison covers order as well as content: for expected ids 1, 3 a request with 3,
        // 1 is refused, just as one with an extra id.
        if (ask.m_kind != kRecordKindDefectFilter || got != ids) return RefuseWith(request, "unexpected ids");
        return ReplyTo<CAXRequestResponse>(request);
    };
}

class FilterListWindowTest : public ax::testing::AccessListWindowTest<CFilterListWindow> {
protected:
    // 15 is the sum of the four access bits 1, 2, 4 and 8, so a filter not named in a test's map
    // may be viewed, edited, deleted and duplicated.
    FilterListWindowTest() : AccessListWindowTest(kRecordKindDefectFilter, 'F', 15) {}
    void SetUp() override {
        LoopbackFrameTest::SetUp();
        // Registered after the base set-up and again on each call, since some tests tear down and
        // set up several times in their own loop.
        CAXWindowManager::RegisterListWindowClass(kRecordKindDefectFilter, [] { return new CFilterListWindow(); });
    }

    // Filters "F01".."F10" with ids 1..10 and the access bits given per id
    // (all 15 otherwise).
    CFilterListWindow* Open(const std::map<int32_t, int32_t>& access, std::vector<int32_t> denied = {},
                            Answer answer = {}) {
        return AccessListWindowTest::Open(access, std::move(denied), answer ? answer : Answer(AnswerFilterFetch));
    }
};

// The third and fourth cases hold the two alternative sets of rights and differ in the result only
// for printing, which needs right 26. The fifth repeats the fourth without a selection, and every
// command is then off.
TEST_F(FilterListWindowTest, TheRightsEnableTheButtonsAndMenuCommands) {
    const struct {
        std::vector<int32_t> denied;
        bool select;
        bool add, view, edit, remove, duplicate, print;
    } cases[] = {
        {AllBut({18}), true, true, false, false, false, false, false},
        {AllBut({18}), false, true, false, false, false, false, false},
        {AllBut({83, 84, 85, 86, 26}), true, false, true, true, true, true, true},
        {AllBut({19, 20, 21, 53}), true, false, true, true, true, true, false},
        {AllBut({19, 20, 21, 53}), false, false, false, false, false, false, false},
        {AllBut({83}), true, false, true, false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "denied " << c.denied.size() << " select " << c.select);
        CFilterListWindow* window = Open({}, c.denied);
        ASSERT_NE(window, nullptr);
        if (c.select) Select(window, {3});
        ExpectRecordCommands(window, c.add, c.view, c.edit, c.remove, c.duplicate, c.print);
        // The denied rights are given when the window is opened, so each case starts from a fresh
        // fixture.
        TearDown();
        SetUp();
    }
}

TEST_F(FilterListWindowTest, TheMenuTextsAndTheWindowsOwnSettings) {
    CFilterListWindow* window = Open({});
    ASSERT_NE(window, nullptr);
    ExpectRecordCommandTexts(window, QStringLiteral("Filter"));
    EXPECT_EQ(window->GetTitleText(), "Filters");
    EXPECT_STREQ(window->GetPlacementName(), "FilterListPos");
    EXPECT_STREQ(window->GetHelpTopic(), "Filters.html");
    EXPECT_EQ(window->GetWindowCode(), kWindowCodeFilters);
    // 4711 is none of the codes handled by the window, so it must be returned as it is.
    EXPECT_EQ(window->HandleCommand(4711, 0), 4711) << "an unknown code comes back";
}

TEST_F(FilterListWindowTest, AFilterWithoutTheViewBitCannotBeViewedWhateverTheRights) {
    // 14 is 2 + 4 + 8, every bit but view. No right is denied, so the refusal can come only from
    // the row's bits.
    CFilterListWindow* window = Open({{4, 14}});
    Select(window, {4});
    window->HandleCommand(kListView, 0);
    Settle();
    EXPECT_EQ(services_->Texts(), (std::vector<std::string>{"You don't have permission to view the selected filter."}));
    EXPECT_TRUE(RecordWindows<CItemDlgBase>().empty());

    // Forgets the first message, so that the next comparison sees only what the second command
    // shows.
    services_->boxes.clear();
    Select(window, {4, 5});
    window->HandleCommand(kListView, 0);
    Settle();
    EXPECT_EQ(services_->Texts(), (std::vector<std::string>{"Some of the selected filters can not be displayed "
                                                            "because you don't have permission to view them."}));
    ASSERT_EQ(RecordWindows<CItemDlgBase>().size(), 1u);
    const CAdvDynamicArray* navigation = RecordWindows<CItemDlgBase>()[0]->GetItemView()->GetNavigationList();
    ASSERT_NE(navigation, nullptr);
    // Several selected filters are not widened to the whole list: of 4 and 5 only 5 remains,
    // although the other rows may be viewed too.
    EXPECT_EQ(navigation->GetCount(), 1);
    EXPECT_EQ(navigation->GetValueAt(1), 5);
}

TEST_F(FilterListWindowTest, OneFilterOpenedForEditingStepsThroughEveryEditableFilterFromItsPlace) {
    // Ten filters; 2, 5, 7 and 9 may not be edited.
    CFilterListWindow* window = Open({{2, 13}, {5, 1}, {7, 1}, {9, 9}});
    // The bits 13 (8 + 4 + 1), 1 and 9 (8 + 1) all lack the edit bit 2, while filter 6 has the
    // default 15.
    Select(window, {6});
    window->HandleCommand(kListEdit, 0);
    Settle();
    EXPECT_TRUE(services_->boxes.empty()) << services_->Texts()[0];
    ASSERT_EQ(RecordWindows<CItemDlgBase>().size(), 1u);
    CItemDlgView* view = RecordWindows<CItemDlgBase>()[0]->GetItemView();
    const CAdvDynamicArray* navigation = view->GetNavigationList();
    ASSERT_NE(navigation, nullptr);
    std::vector<int32_t> ids;
    for (int32_t i = 1; i <= navigation->GetCount(); ++i) ids.push_back(navigation->GetValueAt(i));
    EXPECT_EQ(ids, (std::vector<int32_t>{1, 3, 4, 6, 8, 10}));
    // Positions count from 1, so 6 is the fourth of the six remaining ids. Its place in the
    // unfiltered list would have been 6.
    EXPECT_EQ(view->GetIndex(), 4);
    EXPECT_EQ(view->GetRecordId(), 6);
    EXPECT_EQ(view->GetMode(), 1);
}

// Bit 1 allows viewing only. Both selected filters fall away, so the message speaks of none of
// them and no window may follow.
TEST_F(FilterListWindowTest, NoneOfSeveralSelectedFiltersEditableOpensNothing) {
    CFilterListWindow* window = Open({{1, 1}, {2, 1}});
    Select(window, {1, 2});
    // Goes through the menu path with no ui object, which means carry out, and so covers the way
    // from OnCmdMsg to OpenRecords.
    window->OnCmdMsg(kCmdEditSelected, nullptr);
    Settle();
    EXPECT_EQ(services_->Texts(), (std::vector<std::string>{"None of the selected filters can be displayed because "
                                                            "you don't have permission to edit them."}));
    EXPECT_TRUE(RecordWindows<CItemDlgBase>().empty());
}

TEST_F(FilterListWindowTest, DeletingAsksForTheFiltersItMayDeleteAndSendsOnlyThose) {
    // 3 of the three selected may be deleted: the partial question, then only 3 goes.
    CFilterListWindow* window = Open({{1, 3}, {2, 11}, {3, 7}}, {}, ExpectIds(kAXTypeDeleteRecords, {3}));
    // Delete is bit 4. The values 3 (1 + 2) and 11 (1 + 2 + 8) lack it and 7 (1 + 2 + 4) has it,
    // so one of three ids is left.
    Select(window, {1, 2, 3});
    // The count of wait cursor pairs stands in for the number of requests sent. It is read after
    // opening, so that earlier requests do not count.
    const int sent = host_->waitCursorPairs;
    services_->AnswerNext(kIdOk);
    window->HandleCommand(kListDelete, 0);
    Settle();
    ASSERT_EQ(services_->boxes.size(), 1u) << services_->Texts().back();
    EXPECT_EQ(services_->boxes[0].text,
              "Not all of the selected filters will be deleted because you don't have permission to delete them. "
              "Are you sure you want to delete some of the filter(s)? There is no undo available.");
    EXPECT_EQ(services_->boxes[0].type, kMbOkCancel | kMbIconWarning | kMbDefButton2);
    EXPECT_EQ(host_->waitCursorPairs, sent + 1) << "one delete request";

    // Cancel sends nothing.
    services_->boxes.clear();
    // Selected again because the first deletion cleared the selection; with nothing selected no
    // question would appear. No OK is queued this time.
    Select(window, {1, 2, 3});
    window->HandleCommand(kListDelete, 0);
    EXPECT_EQ(host_->waitCursorPairs, sent + 1);
    EXPECT_EQ(services_->boxes.size(), 1u);
}

TEST_F(FilterListWindowTest, DeletingOrDuplicatingWithoutAnyPermittedFilterExplainsAndSendsNothing) {
    const struct {
        std::initializer_list<int32_t> selection;
        int command;
        const char* text;
    } cases[] = {
        {{1}, kListDelete, "You don't have permission to delete the selected filter."},
        {{1, 2}, kListDelete, "You don't have permission to delete any of the selected filters."},
        {{1}, kCmdDuplicate, "You don't have permission to duplicate the selected filter."},
        {{1, 2}, kCmdDuplicate, "You don't have permission to duplicate any of the selected filters."},
    };
    // 3 is view and edit only, so both filters lack the delete bit 4 and the duplicate bit 8. One
    // window serves all cases, as none of them changes a filter.
    CFilterListWindow* window = Open({{1, 3}, {2, 3}});
    for (const auto& c : cases) {
        services_->boxes.clear();
        const int sent = host_->waitCursorPairs;
        Select(window, c.selection);
        // Duplicate is tested as a menu command and Delete as a strip code, since HandleCommand
        // has no case for duplicating.
        if (c.command == kCmdDuplicate)
            window->OnCmdMsg(kCmdDuplicate, nullptr);
        else
            window->HandleCommand(c.command, 0);
        EXPECT_EQ(services_->Texts(), (std::vector<std::string>{c.text}));
        EXPECT_EQ(host_->waitCursorPairs, sent);
    }
}

TEST_F(FilterListWindowTest, DuplicatingSomeAsksAndSendsThePermittedOnes) {
    // Duplicate is bit 8: 15 and 8 contain it, 7 does not, which leaves 1 and 3. Filter 3 cannot
    // even be viewed, which shows that only the bit of the command itself counts.
    CFilterListWindow* window = Open({{1, 15}, {2, 7}, {3, 8}}, {}, ExpectIds(kAXTypeDuplicateRecords, {1, 3}));
    Select(window, {1, 2, 3});
    const int sent = host_->waitCursorPairs;
    services_->AnswerNext(kIdOk);
    window->OnCmdMsg(kCmdDuplicate, nullptr);
    Settle();
    ASSERT_EQ(services_->boxes.size(), 1u);
    EXPECT_EQ(services_->boxes[0].type, kMbOkCancel | kMbIconWarning | kMbDefButton2);
    // One request for both filters, not one for each.
    EXPECT_EQ(host_->waitCursorPairs, sent + 1);
}

TEST_F(FilterListWindowTest, TheDefaultActionFollowsTheRightsAndTheDoubleClickSetting) {
    for (bool edits : {false, true}) {
        CFilterListWindow* window = Open({});
        // The setting changes after the window has chosen its fonts, so the command in the next
        // line is needed before the bold button can be checked.
        document_->GetUserDisplaySettings()->doubleClickEdits = edits ? 1 : 0;
        window->HandleCommand(CFilterListWindow::kCommandReapplyFonts, 0);
        EXPECT_EQ(FindControl<QPushButton>(window, kCtlListEdit)->font().bold(), edits);
        EXPECT_EQ(FindControl<QPushButton>(window, kCtlListView)->font().bold(), !edits);
        Select(window, {2});
        window->HandleCommand(kListDefaultAction, 0);
        Settle();
        ASSERT_EQ(RecordWindows<CItemDlgBase>().size(), 1u);
        // All rights are granted, so the setting alone decides between mode 1, edit, and mode 2,
        // view.
        EXPECT_EQ(RecordWindows<CItemDlgBase>()[0]->GetItemView()->GetMode(), edits ? 1 : 2);
        // Starts the second pass without the record window of the first, which would break the
        // expected count of one.
        TearDown();
        SetUp();
    }
}

}  // namespace
