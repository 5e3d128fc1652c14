/*
 * Sends filled and refused session messages through a write and a read and checks the copy. One
 * test walks a table of maker functions, so a new message is covered by adding a maker. The other
 * pins the exact bytes that refused answers put behind the response prefix, and checks that a null
 * list stays distinct from an empty one.
 */
#include "messages/ax_session_messages.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "messages/ax_all_messages.h"
#include "messages/message_samples_test_fixture.h"
#include "model/change_notification.h"
#include "model/lookup.h"
#include "testing/message_wire.h"
#include "testing/wire.h"

namespace {

using ax::testing::MessageRoundTrips;
using defect_fixture::Str;
using namespace msg_samples;

// The body behind the response prefix of an empty message text.
std::vector<uint8_t> AfterPrefix(CAXRequest& message) {
    // Skips 4 + 1 + 4 + 4 = 13 bytes. The sum holds just for an empty message text, since a longer
    // one would push the message's own fields further back, and the body must hold at least 13
    // bytes.
    std::vector<uint8_t> body = ax::testing::Body(*message.ToBuffer());
    return std::vector<uint8_t>(body.begin() + 4 + 1 + 4 + 4, body.end());
}

class SessionMessagesTest : public ::testing::Test {
protected:
    // Runs before every test, so registration is repeated when several tests share a process.
    void SetUp() override { RegisterAllMessages(); }
};

TEST_F(SessionMessagesTest, FilledMessagesRoundTripByteForByte) {
    using Maker = std::function<std::unique_ptr<CAXRequest>()>;
    // Holds functions instead of ready messages because a braced vector copies its elements and a
    // unique_ptr cannot be copied.
    const std::vector<Maker> makers = {
        [] {
            auto r = std::make_unique<CAXRequestGetSessionSecurityListResp>();
            r->m_deniedRights.object = Ids({39, 117});
            r->m_deniedDirectoryRights.object = Ids({2});
            r->m_fieldSecurity.object = Security();
            r->m_deniedEvents.object = Ids({12, 13});
            return r;
        },
        [] {
            auto r = std::make_unique<CAXRequestGetLookupObject>();
            r->m_pending = 1;
            return r;
        },
        [] {
            auto r = std::make_unique<CAXRequestGetLookupObjectResp>();
            r->m_lookup.object = new CAXLookup();
            return r;
        },
        [] {
            auto r = std::make_unique<CAXRequestGetChangeNotificationsResp>();
            auto* list = new CChangeNotificationList();
            list->AddMerged(new CChangeNotification(5, AXFourCC("dfct"), 2));
            list->AddMerged(new CChangeNotification(9, AXFourCC("user"), 1));
            r->m_notifications.object = list;
            return r;
        },
        [] {
            auto r = std::make_unique<CAXRequestGetActiveSessionsResp>();
            r->m_webSessions.object = Dropdown({{12, "web ann"}});
            // The two lists differ in length and text, so a reader that swapped them would give a
            // different message.
            r->m_otherSessions.object = Dropdown({{13, "bob on desk"}, {14, "cy on laptop"}});
            return r;
        },
        [] {
            auto r = std::make_unique<CAXRequestTimeoutSessions>();
            FillIds(r->m_webSessions, {12});
            FillIds(r->m_otherSessions, {13, 14});
            return r;
        },
        [] {
            auto r = std::make_unique<CAXRequestTimeoutSessionsResp>();
            r->m_otherSessions.object = Dropdown({{14, "cy on laptop"}});
            return r;
        },
        [] {
            auto r = std::make_unique<CAXRequestGetProjectAdminAvailResp>();
            // 0xC183 is 49539, too large for an int16_t, so it is stored as 49539 - 65536 =
            // -15997; the set top bit checks that the sign survives.
            r->m_adminFlags = static_cast<int16_t>(0xC183);
            r->m_listFlags = 0x0101;
            FillDisplayNames(r->m_displayNames);
            return r;
        },
        [] {
            auto r = std::make_unique<CAXRequestGetSessionSecurityAndRenamableFieldsResp>();
            FillIds(r->m_deniedRights, {39});
            r->m_fieldSecurity.SetFieldSecurity(54, kFieldSecurityAdd, kFieldHidden);
            FillDisplayNames(r->m_displayNames);
            return r;
        },
        [] {
            auto r = std::make_unique<CAXRequestUserChangePassword>();
            r->m_newPassword = "n3w secret";
            return r;
        },
        [] {
            auto r = std::make_unique<CAXRequestUserChangePasswordResp>();
            r->m_value1 = 1;
            r->m_text1 = "ann";
            r->m_text2 = "Ann Smith";
            return r;
        },
    };
    for (const Maker& make : makers) {
        std::unique_ptr<CAXRequest> original = make();
        // The makers share one expectation, so the type number in the trace tells which message
        // failed.
        SCOPED_TRACE(original->GetType());
        std::unique_ptr<CAXRequest> copy;
        // Not an ASSERT, so one bad message does not hide the ones after it.
        EXPECT_TRUE(MessageRoundTrips(*original, copy));
    }
}

TEST_F(SessionMessagesTest, RefusedAnswersCarryTheirEmptyForms) {
    CAXRequestGetActiveSessionsResp sessions;
    sessions.SetStatus(5);
    // The two absent lists give four 0xFF bytes apiece, which is -1 as a 32-bit integer, 8 bytes
    // in total.
    EXPECT_EQ(AfterPrefix(sessions), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    std::unique_ptr<CAXRequestGetActiveSessionsResp> sessionsCopy;
    ASSERT_TRUE(MessageRoundTrips(sessions, sessionsCopy));
    EXPECT_EQ(sessionsCopy->m_webSessions.object, nullptr);
    EXPECT_EQ(sessionsCopy->m_otherSessions.object, nullptr);

    CAXRequestGetSessionSecurityListResp security;
    security.SetStatus(17);
    EXPECT_EQ(AfterPrefix(security), (std::vector<uint8_t>{0, 0, 0, 0}));

    // A session holding both directory rights: the denied directory rights are present and empty.
    CAXRequestGetSessionSecurityListResp holder;
    // Present but empty must not collapse into null: a count of 0 and a null pointer are separate
    // answers, and the untouched denied rights have to stay null.
    holder.m_deniedDirectoryRights.object = Ids({});
    std::unique_ptr<CAXRequestGetSessionSecurityListResp> holderCopy;
    ASSERT_TRUE(MessageRoundTrips(holder, holderCopy));
    ASSERT_NE(holderCopy->m_deniedDirectoryRights.object, nullptr);
    EXPECT_EQ(holderCopy->m_deniedDirectoryRights.object->GetCount(), 0);
    EXPECT_EQ(holderCopy->m_deniedRights.object, nullptr);
}

}  // namespace
