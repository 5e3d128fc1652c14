/*
 * Checks the rule-manager messages at three levels: whole messages written and read back, exact
 * bytes of empty ones, and one exchange with a test server over an enciphered connection. The
 * tests share a fixture that registers all message classes and a helper that builds a small rule
 * set. Damaged input is covered too, by cutting the bytes of a valid save request.
 */
#include "messages/ax_rule_messages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "messages/ax_all_messages.h"
#include "model/record_lock.h"
#include "model/rule.h"
#include "model/rule_manager.h"
#include "testing/message_cases.h"

namespace {

using ax::testing::AppendInt;
using ax::testing::AppendText;
using ax::testing::FieldBytes;
using ax::testing::MessageCase;

// Returns a set with one rule, so that a message carries nested data. The caller passes the raw
// pointer to an owning m_manager; the rule itself is left to the manager after AddRule.
CNotifyRulesManager* NewNotifyRules() {
    auto* manager = new CNotifyRulesManager();
    auto* rule = new CNotifyRule();
    rule->m_recordId = 3;
    rule->m_name.Assign("Tell QA");
    rule->m_triggerType = kTriggerCreated;
    manager->AddRule(rule);
    return manager;
}

class RuleMessagesTest : public ::testing::Test {
protected:
    // Runs before every test, so registration must also return true when repeated in one process.
    // Reading a message back by its type number depends on it.
    void SetUp() override { ASSERT_TRUE(RegisterAllMessages()); }
};

TEST_F(RuleMessagesTest, EveryMessageComesBackAsItsClassWithTheSameBytes) {
    std::vector<MessageCase> cases = {
        {"243 request",
         [] {
             auto m = std::make_unique<CAXReqGetNotifyRulesManagerForEdit>();
             m->m_lockId = 1;
             return m;
         }},
        {"243 response",
         [] {
             auto m = std::make_unique<CAXReqGetNotifyRulesManagerForEditResp>();
             m->m_manager.object = NewNotifyRules();
             return m;
         }},
        {"243 response locked",
         [] {
             // The manager stays null in this case and the lock in the one before, so together
             // they cover both optional parts present and absent.
             auto m = std::make_unique<CAXReqGetNotifyRulesManagerForEditResp>();
             m->m_lock.object = new CRecordLock();
             m->m_lock.object->m_userId = 4;
             return m;
         }},
        {"244",
         [] {
             auto m = std::make_unique<CAXReqEndEditOfNotifyRulesManager>();
             m->m_save = 1;
             m->m_manager.object = NewNotifyRules();
             m->m_lockId = 1;
             return m;
         }},
        {"257 request",
         [] {
             auto m = std::make_unique<CAXReqEditAutoAssignRulesManager>();
             m->m_edit = 1;
             return m;
         }},
        {"257 response",
         [] {
             auto m = std::make_unique<CAXReqEditAutoAssignRulesManagerResp>();
             m->m_manager.object = new CAutoAssignRulesManager();
             return m;
         }},
        {"258",
         [] {
             auto m = std::make_unique<CAXReqSaveCancelAutoAssignRulesManager>();
             m->m_save = 1;
             m->m_manager.object = new CAutoAssignRulesManager();
             return m;
         }},
    };
    ax::testing::ExpectEveryCaseRoundTrips(cases);
}

// A rule set that arrives damaged (here cut inside a rule's name) refuses
// the save request: the server would otherwise store rules never sent.
TEST_F(RuleMessagesTest, ADamagedRuleSetRefusesTheSave) {
    CAXReqEndEditOfNotifyRulesManager save;
    save.m_save = 1;
    save.m_manager.object = NewNotifyRules();
    std::vector<uint8_t> bytes = FieldBytes(save);
    // The uncut bytes must be accepted first; otherwise the refusal below could have a cause other
    // than the cut.
    ASSERT_NE(ax::testing::FromFieldBytes(kAXTypeEndEditOfNotifyRulesManager, 0, bytes), nullptr);
    const std::string name = "Tell QA";
    auto at = std::search(bytes.begin(), bytes.end(), name.begin(), name.end());
    // Without a match, at + 3 would point past the end. The search relies on the name lying in the
    // body as plain bytes.
    ASSERT_NE(at, bytes.end());
    // Keeps "Tel" of "Tell QA" and drops all that follows, including the lock id and the stamp.
    bytes.erase(at + 3, bytes.end());
    EXPECT_EQ(ax::testing::FromFieldBytes(kAXTypeEndEditOfNotifyRulesManager, 0, bytes), nullptr);
}

TEST_F(RuleMessagesTest, EmptyMessagesOnTheWire) {
    CAXReqSaveCancelAutoAssignRulesManager cancel;
    // One byte for save, one for the absent manager and four for the stamp.
    EXPECT_EQ(FieldBytes(cancel), (std::vector<uint8_t>{0, 0, 0, 0, 0, 0}));

    CAXReqGetNotifyRulesManagerForEditResp none;
    none.SetSessionId(7);
    std::vector<uint8_t> expected{0};
    AppendInt(expected, 7);
    AppendText(expected, "");
    // After the response prefix come two absent marks, for manager and lock, then the four bytes
    // of stamp 0.
    expected.insert(expected.end(), {0, 0, 0, 0, 0, 0});
    EXPECT_EQ(FieldBytes(none), expected);

    CAXReqEndEditOfNotifyRulesManager end;
    // Save 0, no manager, lock id -1 as four 0xff bytes, then stamp 0: ten bytes.
    EXPECT_EQ(FieldBytes(end), (std::vector<uint8_t>{0, 0, 0xff, 0xff, 0xff, 0xff, 0, 0, 0, 0}));
}

TEST_F(RuleMessagesTest, NotificationRulesCrossAnEncipheredConnection) {
    ax::testing::TestServerOptions options;
    options.answer = [](CAXRequest& request) -> std::unique_ptr<CAXRequest> {
        if (request.GetType() != kAXTypeGetNotifyRulesManagerForEdit) return nullptr;
        auto response = std::make_unique<CAXReqGetNotifyRulesManagerForEditResp>();
        response->CopyHeaderFrom(request);
        response->m_manager.object = NewNotifyRules();
        return response;
    };
    ax::testing::TestServer server(options);
    ASSERT_TRUE(server.Start());
    ax::testing::EncipheredClient client(server.Port());
    ASSERT_TRUE(client.connected);
    CAXReqGetNotifyRulesManagerForEdit get;
    auto answer = client.Exchange(get);
    // Request and response share type 243, so the type number could not tell them apart; the cast
    // proves the class.
    auto* response = dynamic_cast<CAXReqGetNotifyRulesManagerForEditResp*>(answer.get());
    ASSERT_NE(response, nullptr);
    ASSERT_NE(response->m_manager.object, nullptr);
    EXPECT_EQ(response->m_manager.object->GetRuleListCount(), 1);
    EXPECT_EQ(response->m_lock.object, nullptr);
}

}  // namespace
