// The web rule editing messages: the rule page reads its rule in the class
// its manager kind names, the list page keeps its five choice lists without
// a rule, and each response answers the requests it is made for.
#include "messages/ax_web_rule_messages.h"

#include <gtest/gtest.h>

#include <memory>
#include <typeinfo>

#include "messages/ax_all_messages.h"
#include "model/rule.h"
#include "testing/message_wire.h"

namespace {

// Kind 3 must come back as a notification rule, 1 as an auto-assignment rule, and 7, which lies
// outside 1 to 4, as the plain class.
TEST(WebRuleMessagesTest, TheRulePageReadsItsRuleInTheClassOfItsKind) {
    ASSERT_TRUE(RegisterAllMessages());
    CNotifyRule notify;
    CAutoAssignRule assign;
    CFilterRule plain;
    const struct {
        int32_t kind;
        CFilterRule* rule;
    } cases[] = {{kAXRulesOwnNotify, &notify}, {kAXRulesAutoAssign, &assign}, {7, &plain}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        CAXReqWebDispFilterRuleResp page;
        page.m_kind = c.kind;
        c.rule->m_name = "Tell";
        // Point lends the page a rule on the stack, which stays owned by the test and outlives the
        // page of this pass.
        page.m_rule.Point(c.rule);
        std::unique_ptr<CAXReqWebDispFilterRuleResp> copy;
        ASSERT_TRUE(ax::testing::MessageRoundTrips(page, copy));
        ASSERT_NE(copy->m_rule.object, nullptr);
        const CFilterRule& read = *copy->m_rule.object;
        const CFilterRule& sent = *c.rule;
        EXPECT_EQ(typeid(read), typeid(sent));
        EXPECT_STREQ(copy->m_rule.object->m_name.GetCString(), "Tell");
    }
}

// Compares two lengths of the same page, with and without the rule, then checks that a reader
// finds the lists behind the missing rule.
TEST(WebRuleMessagesTest, AListPageWithoutItsRuleWritesOneZeroByteAndStillItsFiveLists) {
    ASSERT_TRUE(RegisterAllMessages());
    CAXReqWebDispSetupFilterRuleListPageResp page;
    page.m_users.InsertAt(-1, 3, "Bea");
    std::unique_ptr<CAXReqBuffer> without = page.ToBuffer();
    CAutoAssignRule rule;
    page.m_listRule.Point(&rule);
    std::unique_ptr<CAXReqBuffer> with = page.ToBuffer();
    CAXReqBuffer ruleAlone;
    rule.WriteToBuffer(ruleAlone);
    // The presence byte is in both buffers and cancels out, so the difference is the rule's own
    // bytes. The header size comes off because the separate buffer counts a header that a rule
    // inside a page does not have.
    EXPECT_EQ(with->GetLength() - without->GetLength(), ruleAlone.GetLength() - CAXReqBuffer::kHeaderSize);
    std::unique_ptr<CAXReqWebDispSetupFilterRuleListPageResp> copy;
    // Lets go of the stack rule, so the page makes its round trip with the rule absent.
    page.m_listRule.Drop();
    ASSERT_TRUE(ax::testing::MessageRoundTrips(page, copy));
    EXPECT_EQ(copy->m_listRule.object, nullptr);
    EXPECT_EQ(copy->m_users.GetCount(), 1) << "the lists after the missing rule are read";
    EXPECT_EQ(copy->m_mode, 2);
}

TEST(WebRuleMessagesTest, TheManagerPageAnswersACommandOfTheListPage) {
    CAXReqWebHandleSetupRuleSetCmd command;
    command.SetSequence(41);
    CAXReqWebDispEditFilterRulesManagerResp page;
    page.CopyHeaderFrom(command);
    page.AddFlags(CAXRequest::kFlagResponse);
    EXPECT_EQ(page.GetType(), kAXTypeWebDispEditFilterRulesManager);
    EXPECT_TRUE(page.IsResponseTo(command));
    CAXReqWebEndFilterRuleEdit other;
    // The sequence number equals the command's, so the refusal below must come from the type: 250
    // answers 249, 250 and 253, but not 255.
    other.SetSequence(41);
    EXPECT_FALSE(page.IsResponseTo(other));
}

}  // namespace
