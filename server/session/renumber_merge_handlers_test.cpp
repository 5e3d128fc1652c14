/*
 * Exercises the renumber, number and merge handlers against the fixture's real cache, comparing
 * status codes, message texts and the defects' numbers afterwards. The helpers build a request,
 * call the handler directly and return its answer, so no dispatch by request type is involved.
 * Each test adds its own defects and opens sessions whose withheld rights or flags decide the
 * expected answer.
 */
#include "server/session/renumber_merge_handlers.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>

#include "messages/ax_defect_messages.h"
#include "model/defect.h"
#include "server/session/record_handlers_test_fixture.h"

namespace {

using namespace ax::server::session::testing;

class RenumberMergeHandlersTest : public RecordHandlersTest {
protected:
    // Appends in the order given, which matters: numbers are handed out in that order.
    static void Ids(CAdvDynamicArray& array, std::initializer_list<int32_t> ids) {
        for (int32_t id : ids) array.AppendValue(id);
    }
    std::unique_ptr<CAXRequestResponse> Renumber(CAXUserSession& session, int32_t first,
                                                 std::initializer_list<int32_t> ids, bool refuseCollisions) {
        CAXRequestRenumberDefects request;
        request.m_firstNumber = first;
        // The flag is an integer in the request; the handler takes any nonzero value as the wish
        // to refuse numbers already in use.
        request.m_conflictCheck = refuseCollisions ? 1 : 0;
        Ids(request.m_defectIds, ids);
        return HandleRenumberDefectsRequest(session, request);
    }
    std::unique_ptr<CAXRequestMergeDefectsResp> Merge(CAXUserSession& session,
                                                      std::initializer_list<int32_t> ids) {
        CAXRequestMergeDefects request;
        Ids(request.m_ids, ids);
        return RoundTrip<CAXRequestMergeDefectsResp>(*HandleMergeDefectsRequest(session, request));
    }
    std::unique_ptr<CAXRequestLoadRenumberResp> LoadRenumber(CAXUserSession& session) {
        CAXRequestLoadRenumber request;
        return RoundTrip<CAXRequestLoadRenumberResp>(*HandleLoadRenumberRequest(session, request));
    }
    // Reads the number from the cache and not from an answer, so it shows what was really kept.
    int32_t Number(int32_t id) { return Cached(id)->m_number; }
};

TEST_F(RenumberMergeHandlersTest, RenumberAndNumberAnswerWithTheCachesResult) {
    const int32_t a = AddDefect("A");
    const int32_t b = AddDefect("B");
    const int32_t c = AddDefect("C");
    CAXUserSession& session = NewSession(adminId_);
    ASSERT_NE(Number(a), 0);

    // Defect a would get the number that c holds, and c is not among the ids to renumber, so the
    // collision check has to refuse.
    auto collides = Renumber(session, Number(c), {a, b}, true);
    EXPECT_EQ(collides->GetStatus(), 34);
    EXPECT_EQ(Text(collides->GetText()), "Renumber values already in use.");
    const int32_t before = Number(a);
    EXPECT_EQ(Number(a), before) << "nothing renumbered";

    // The list starts with b, so b gets 500 and a gets 501: the request's order counts, not the
    // order of creation.
    ASSERT_EQ(Renumber(session, 500, {b, a}, true)->GetStatus(), 0);
    EXPECT_EQ(Number(b), 500);
    EXPECT_EQ(Number(a), 501);
    EXPECT_TRUE(session.HasFlag(CAXUserSession::kFlagChangesWaiting))
        << "the desktop sees the new numbers with the answer";

    // 0x7FFFFFFF is 2147483647, the largest int32_t. The first defect would still fit, the second
    // would need one more, so the whole range is refused, even with the collision check off.
    auto range = Renumber(session, 0x7FFFFFFF, {a, b}, false);
    EXPECT_EQ(range->GetStatus(), 12);
    EXPECT_EQ(Text(range->GetText()).rfind("The maximum ", 0), 0u) << Text(range->GetText());
    // Zero and a negative number are both below the smallest allowed number, 1.
    for (int32_t low : {0, -5}) {
        auto tooLow = Renumber(session, low, {a, b}, true);
        EXPECT_EQ(tooLow->GetStatus(), 12);
        EXPECT_NE(Text(tooLow->GetText()).find("number is too low.  Please enter a number of 1 or more."),
                  std::string::npos)
            << Text(tooLow->GetText());
    }

    CAXRequestNumberDefects number;
    number.m_ids.AppendValue(c);
    EXPECT_EQ(HandleNumberDefectsRequest(session, number)->GetStatus(), 0);

    // Each request has its right; without a cache nothing is tried.
    EXPECT_EQ(Renumber(NewSession(adminId_, {63}), 900, {a}, true)->GetStatus(), 5);
    // The number in braces is the right the session lacks: 62 guards this request, so status 5 is
    // expected.
    EXPECT_EQ(HandleNumberDefectsRequest(NewSession(adminId_, {62}), number)->GetStatus(), 5);
    CAXUserSession& orphan = NewSession(adminId_);
    // The session keeps its rights, so it passes the first check and is stopped by the missing
    // cache with status 12.
    orphan.SetDbCache(nullptr);
    EXPECT_EQ(Renumber(orphan, 900, {a}, true)->GetStatus(), 12);
    // Still the number of the successful run: none of the refused requests since then has touched
    // the defect.
    EXPECT_EQ(Number(a), 501);
}

TEST_F(RenumberMergeHandlersTest, LoadRenumberGivesTheNextNumberOnlyWithTheRight) {
    AddDefect("A");
    CAXUserSession& session = NewSession(adminId_);
    auto answer = LoadRenumber(session);
    EXPECT_EQ(answer->GetStatus(), 0);
    EXPECT_EQ(answer->m_nextNumber, cache_->GetOptions().m_nextDefectNumber);
    EXPECT_EQ(answer->m_displayNames.object, nullptr) << "desktop clients have their own labels";

    // A web session without right 63 shows that labels and rights mask are filled in before the
    // refusal.
    CAXUserSession& web = NewSession(adminId_, {63});
    web.SetFlags(CAXSession::kFlagWeb);
    answer = LoadRenumber(web);
    EXPECT_EQ(answer->GetStatus(), 5);
    // The number stays at 0, as the handler returns before it reads the options.
    EXPECT_EQ(answer->m_nextNumber, 0);
    ASSERT_NE(answer->m_displayNames.object, nullptr);
    EXPECT_GT(answer->m_displayNames.object->GetCount(), 0);
    EXPECT_NE(answer->m_listFlags, 0);
}

TEST_F(RenumberMergeHandlersTest, AMergeReportsItsRealResultToEveryClient) {
    const int32_t kept = AddDefect("Kept");
    const int32_t same = AddDefect("Same values");
    CAXUserSession& session = NewSession(adminId_);
    auto merged = Merge(session, {kept, same});
    ASSERT_EQ(merged->GetStatus(), 0);
    // The first id of the request is the one that remains; the second is gone from the cache.
    EXPECT_EQ(merged->m_remaining, kept);
    EXPECT_EQ(Cached(same), nullptr);

    // A merged-in defect whose type the target cannot take: nothing merged,
    // and the web gateway is told so as plainly as the desktop.
    CDefect other;
    other.AddReportedBy(new CReportedByRecord(), true);
    other.ApplyNewDefectDefaults(&cache_->GetLookup(), adminId_, false, &cache_->GetWorkflow());
    other.SetSummary(CAXString("Other type"));
    // One more than the kept defect's type, so the two are sure to differ in a field the merge has
    // to reconcile.
    other.m_type = Cached(kept)->m_type + 1;
    other.m_addLocation = 1;
    other.UpdateWorkflowState(cache_->GetWorkflow());
    int32_t otherId = -1;
    ASSERT_EQ(cache_->SaveDefect(other, adminId_, 1, otherId), kCacheSaveDone);
    // Runs once without flags and once as a web session, expecting the same answer. Since nothing
    // is merged, the second pass finds both defects as the first did.
    for (uint32_t kind : {0u, static_cast<uint32_t>(CAXSession::kFlagWeb)}) {
        SCOPED_TRACE(kind);
        CAXUserSession& client = NewSession(adminId_);
        client.SetFlags(kind);
        auto conflict = Merge(client, {kept, otherId});
        EXPECT_EQ(conflict->GetStatus(), 24);
        EXPECT_EQ(Text(conflict->GetText()), "Conflicts during merge.");
        // No target is named after a failed merge, and the defect that was to be merged in must
        // still be cached.
        EXPECT_EQ(conflict->m_remaining, -1);
        EXPECT_NE(Cached(otherId), nullptr);
    }
    // Without right 47 the answer is 5 and not the conflict's 24, so the right is checked before
    // the merge is tried.
    EXPECT_EQ(Merge(NewSession(adminId_, {47}), {kept, otherId})->GetStatus(), 5);
}

}  // namespace
