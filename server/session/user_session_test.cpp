/*
 * Checks how a user session answers requests and keeps its rights, save-result texts and change
 * notices. In the request tests a handler is put in a table shared by all sessions, a request is
 * passed to HandleRequest, and the status, text, flags and handler call count of the answer are
 * compared with what is expected. The log-on state, the kind of session and the rights loaded from
 * a group decide whether the handler runs at all. Because the table outlives any one session, it
 * has to be emptied around each test.
 */
#include "server/session/user_session.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "foundation/protocol/ax_request.h"
#include "foundation/values/ax_array.h"
#include "foundation/values/ax_string.h"
#include "model/field_value.h"
#include "model/group.h"

namespace {

// A request of any type id with no fields of its own.
class AnySessionRequest : public CAXRequest {
public:
    // The type id goes straight to the base, so one class can pose as known and unknown types
    // alike (4, 7, 9999). The overrides report success without touching the buffer.
    explicit AnySessionRequest(uint16_t type) : CAXRequest(type) {}
    bool Reset() override { return true; }
    bool Prepare() override { return true; }
    bool Write(CAXReqBuffer&) override { return true; }
    bool Read(CAXReqBuffer&) override { return true; }
};

// Copies into a std::string so that EXPECT_EQ compares characters rather than pointers.
std::string Text(const CAXRequestResponse& r) {
    return r.GetText().GetCString();
}

class UserSessionTest : public ::testing::Test {
protected:
    // Handlers made by Serve capture this fixture. One left in the table after the test would
    // point to a destroyed object, hence the clearing on both sides.
    void SetUp() override { CAXUserSession::ClearHandlers(); }
    void TearDown() override { CAXUserSession::ClearHandlers(); }

    // Installs a handler that answers status 0 and counts its calls.
    void Serve(uint16_t type, int32_t right = 0, bool beforeLogon = false) {
        // With right left at 0 the handler needs no loaded security, since a new session already
        // holds right 0.
        CAXUserSession::RegisterHandler(
            type,
            [this](CAXUserSession&, CAXRequest& request) {
                ++calls;
                auto response = std::make_unique<CAXRequestResponse>();
                response->CopyHeaderFrom(request);
                response->SetStatus(0);
                return response;
            },
            right, beforeLogon);
    }
    std::unique_ptr<CAXRequestResponse> Send(uint16_t type) {
        AnySessionRequest request(type);
        // The gate test expects 77 back in refusals as well as in handled answers, so a client can
        // match either to its request.
        request.SetSequence(77);
        return session.HandleRequest(request);
    }
    // A nonzero user record id is what makes the session count as logged on; 0 means logged off.
    void LogOn() { session.SetUserRecordId(12); }
    // Gives the session a group that denies the listed rights.
    void GrantAllBut(std::initializer_list<int32_t> denied) {
        // The group dies when this method returns, so the session has to keep what it needs from
        // it. Each call replaces the rights loaded before: after {1, 3} and then {2}, only right 2
        // is denied.
        CUserGroup group;
        auto* list = new CAdvDynamicArray();
        for (int32_t r : denied) list->AppendValue(r);
        group.SetDeniedRights(list);
        session.LoadSecurity(&group, "");
    }

    CAXUserSession session;
    int calls = 0;
};

TEST_F(UserSessionTest, LogOnStateGatesEveryRequestType) {
    struct Case {
        bool loggedOn;
        uint16_t type;
        bool registered;
        uint8_t status;
        const char* text;
        int calls;
    };
    // The log-on gate comes before the handler lookup: unregistered type 68 gets 5 when logged
    // off, not 16. Type 1 may pass the gate without a log-on, so its missing handler shows as 16.
    // Type 4 turns from served to refused once a user is logged on.
    const Case cases[] = {
        {false, 4, true, 0, "", 1},
        {false, 3, true, 0, "", 1},
        // A handler installed for use before logon cannot open another type.
        {false, 7, true, 5, "Session not logged in.", 0},
        {false, 68, false, 5, "Session not logged in.", 0},
        {false, 9999, false, 5, "Session not logged in.", 0},
        {false, 1, false, 16, "Unhandled Request!.", 0},
        {true, 4, true, 5, "Session already logged in.", 0},
        {true, 7, false, 16, "Unhandled Request!.", 0},
        {true, 7, true, 0, "", 1},
    };
    // The rows share one session, so the table, the counter and the user id are set anew for each.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " loggedOn " << c.loggedOn);
        CAXUserSession::ClearHandlers();
        calls = 0;
        session.SetUserRecordId(c.loggedOn ? 12 : 0);
        if (c.registered) Serve(c.type, 0, !c.loggedOn);
        auto response = Send(c.type);
        ASSERT_NE(response, nullptr);
        EXPECT_EQ(response->GetStatus(), c.status);
        EXPECT_EQ(response->HasFlags(CAXRequest::kFlagError), c.status != 0);
        EXPECT_EQ(Text(*response), c.text);
        EXPECT_EQ(response->GetSequence(), 77u);
        // The type is recorded for refused requests too.
        EXPECT_EQ(session.GetLastRequestType(), c.type);
        EXPECT_EQ(calls, c.calls);
    }
}

TEST_F(UserSessionTest, HandlerDoesNotRunWithoutItsRight) {
    Serve(8, 2);
    LogOn();
    auto refused = Send(8);  // a new session holds no right
    EXPECT_EQ(refused->GetStatus(), 5);
    EXPECT_EQ(calls, 0);

    GrantAllBut({1, 3});
    EXPECT_EQ(Send(8)->GetStatus(), 0);
    EXPECT_EQ(calls, 1);

    // The counter stays at 1, which shows the refusal came before the handler and not from it.
    GrantAllBut({2});
    EXPECT_EQ(Send(8)->GetStatus(), 5);
    EXPECT_EQ(calls, 1);
}

TEST_F(UserSessionTest, RightsComeFromTheGroupAndTheUserRecord) {
    // Until security is loaded the session denies rights by default; right 0 is the exception.
    EXPECT_TRUE(session.HasSecurityRight(0));
    EXPECT_FALSE(session.HasSecurityRight(1));
    EXPECT_FALSE(session.HasAnyDefectRight());
    EXPECT_FALSE(session.HasExtraRight(1));

    CUserGroup group;
    auto* denied = new CAdvDynamicArray();
    // The list names what is taken away. Denying 1 to 4 leaves no defect right, 43 removes just
    // one of the task rights, and 131 is held because it is not listed.
    for (int32_t r : {1, 2, 3, 4, 43}) denied->AppendValue(r);
    group.SetDeniedRights(denied);
    auto* events = new CAdvDynamicArray();
    events->AppendValue(7);
    group.SetRestrictions(events);
    group.idDefFilt = 31;
    group.OnlyMyAdd = 1;
    group.GetFieldSec().SetFieldSecurity(101, kFieldSecurityEdit, kFieldHidden);
    // The second argument lists extra rights denied by the user record: blanks are skipped and "x"
    // denies nothing, so 2 is lost and 1 is kept.
    session.LoadSecurity(&group, " 2  x ");
    // The group's field security reaches the session whole.
    EXPECT_TRUE(session.IsFieldHidden(101));
    EXPECT_FALSE(session.IsFieldHidden(102));

    EXPECT_TRUE(session.HasSecurityRight(0));
    EXPECT_FALSE(session.HasAnyDefectRight());
    EXPECT_TRUE(session.HasAnyTaskRight());  // 42, 44 and 45 remain
    EXPECT_TRUE(session.HasSecurityRight(131));
    EXPECT_TRUE(session.HasExtraRight(1));
    EXPECT_FALSE(session.HasExtraRight(2));
    EXPECT_FALSE(session.IsEventNotRestricted(7));
    EXPECT_TRUE(session.IsEventNotRestricted(8));
    EXPECT_EQ(session.GetGroupFilterId(), 31);
    EXPECT_TRUE(session.GetGroupOwnRecordsOnly());

    // A null group does not mean "no restrictions": rights and events that were allowed a moment
    // ago are refused, and the filter id returns to 0.
    session.LoadSecurity(nullptr, "");
    EXPECT_FALSE(session.HasSecurityRight(131));
    EXPECT_FALSE(session.IsEventNotRestricted(8));
    EXPECT_EQ(session.GetGroupFilterId(), 0);
}

TEST_F(UserSessionTest, DeniedDirectoryRightsAreTheRecordsCommaSeparatedNumbers) {
    struct Case {
        const char* text;
        bool right1, right2;
    };
    // "1,2" is what a new user record and the directory write.
    const Case cases[] = {{"1,2", false, false}, {"2", true, false}, {"1", false, true},
                          {"", true, true},      {"1, 2", false, false}, {" 2 ,x,", true, false}};
    CUserGroup group;
    // Each load replaces the last one's denials: "1" takes right 1 away and the empty text after
    // it gives it back. In " 2 ,x," the blanks, the word and the empty last item are ignored,
    // leaving only 2 denied.
    for (const Case& c : cases) {
        session.LoadSecurity(&group, c.text);
        EXPECT_EQ(session.HasExtraRight(1), c.right1) << '"' << c.text << '"';
        EXPECT_EQ(session.HasExtraRight(2), c.right2) << '"' << c.text << '"';
    }
}

TEST_F(UserSessionTest, SaveResultsBecomeStatusAndText) {
    struct Case {
        int32_t result;
        bool web;
        uint8_t status;
        const char* text;
    };
    // Results 1, 20 and 21 share status 12 and differ only in text. Results without a text of
    // their own, such as 10 and -7, fall back to one that quotes the number. The %...% marks are
    // expected unexpanded.
    const Case cases[] = {
        {1, false, 12, "The server could not store the change. The server's log names the cause."},
        {20, false, 12,
         "The server could not store the change: a write to its disk failed. The server's log names the cause."},
        {21, false, 12, "The server could not store the change: its disk is full. The server's log names the cause."},
        {2, false, 22, "Record was locked."},
        {3, false, 6, "Record not found."},
        {4, false, 12, "Record not locked error."},
        {4, true, 12, "Record not locked error. Use Cancel to continue."},
        {6, false, 23, "The specified name is already in use by another item.  Please enter a unique name."},
        {8, false, 34, "Renumber values already in use."},
        {9, false, 24, "Conflicts during merge."},
        {13, false, 12, "Saving data to the Directory Server failed."},
        {15, false, 34, "%DFUS_L% number is already in database."},
        {16, false, 12, "The first %DFLS_L% number is too low.  Please enter a number of 1 or more."},
        {10, false, 12, "Save error [10] occurred."},
        {-7, false, 12, "Save error [-7] occurred."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        // A new session for each row keeps the web flag of one row from changing the text of the
        // next.
        CAXUserSession s;
        if (c.web) s.SetFlags(CAXSession::kFlagWeb);
        CAXString text;
        EXPECT_EQ(s.SaveResultToStatus(c.result, text), c.status);
        EXPECT_STREQ(text.GetCString(), c.text);
    }
}

TEST_F(UserSessionTest, QueuedNotificationsFlagEveryResponseUntilFetched) {
    LogOn();
    Serve(7);
    EXPECT_FALSE(Send(7)->HasFlags(CAXRequest::kFlagChangesWaiting));

    // Record 5 is announced twice, once singly and once in a list, to show that merging works
    // across separate calls.
    session.HandleChangeNotification(CChangeNotification(5, AXFourCC("dfct"), 2));
    CChangeNotificationList list;
    list.AddMerged(new CChangeNotification(5, AXFourCC("dfct"), 2));
    list.AddMerged(new CChangeNotification(6, AXFourCC("dfct"), 1));
    session.HandleChangeNotifications(list);

    // Even a refused request carries the flag.
    EXPECT_TRUE(Send(4)->HasFlags(CAXRequest::kFlagChangesWaiting));
    EXPECT_TRUE(Send(7)->HasFlags(CAXRequest::kFlagChangesWaiting));

    // Taking the notices empties the store, so the next answer no longer carries the flag.
    auto pending = session.TakePendingNotifications();
    ASSERT_NE(pending, nullptr);
    EXPECT_EQ(pending->GetCount(), 2);  // the two changes of record 5 merged
    EXPECT_FALSE(Send(7)->HasFlags(CAXRequest::kFlagChangesWaiting));
}

TEST_F(UserSessionTest, SoapSessionLeavesNotificationsQueued) {
    session.SetFlags(CAXSession::kFlagSoap);
    LogOn();
    Serve(7);
    // The same notice would raise the flag for a desktop session. Here it is neither flagged nor
    // handed out, and the result is null rather than an empty list.
    session.HandleChangeNotification(CChangeNotification(5, AXFourCC("dfct"), 2));
    EXPECT_FALSE(Send(7)->HasFlags(CAXRequest::kFlagChangesWaiting));
    EXPECT_EQ(session.TakePendingNotifications(), nullptr);
}

TEST_F(UserSessionTest, BugSubmissionSessionServesOneReportRequestAndEnds) {
    session.SetFlags(CAXSession::kFlagBugSubmission);
    // Both types get a handler open before log-on, so the refusal of type 7 can only come from the
    // kind of session. It is answered with 16, where an ordinary logged-off session gives 5.
    Serve(48, 0, true);
    Serve(7, 0, true);
    EXPECT_EQ(Send(48)->GetStatus(), 0);
    EXPECT_TRUE(session.HasFlag(CAXUserSession::kFlagEndAfterResponse));

    auto other = Send(7);
    EXPECT_EQ(other->GetStatus(), 16);
    EXPECT_EQ(Text(*other), "Unhandled Request!.");
    EXPECT_EQ(calls, 1);
}

TEST_F(UserSessionTest, EscapedExceptionStillGetsAnAnswer) {
    LogOn();
    CAXUserSession::RegisterHandler(7,
                                    [](CAXUserSession&, CAXRequest&) -> std::unique_ptr<CAXRequestResponse> {
                                        // The exception's own text does not reach the client: the
                                        // answer has a fixed text, with the same status 16 as an
                                        // unhandled request.
                                        throw std::runtime_error("boom");
                                    });
    auto response = Send(7);
    ASSERT_NE(response, nullptr);
    EXPECT_EQ(response->GetStatus(), 16);
    EXPECT_EQ(Text(*response), "Exception Occurred While Processing Request");
}

TEST_F(UserSessionTest, WebSessionMarkedForLogoutEndsAfterItsAnswer) {
    // TimeoutWebSession leaves this request on a web session whose mutex it could not get in time;
    // the session then acts on it itself.
    session.SetFlags(CAXSession::kFlagWeb | CAXUserSession::kFlagLogoutRequested);
    LogOn();
    Serve(7);
    // The pending request is still served in full. Only then is the logout mark exchanged for the
    // end mark and the user logged off.
    EXPECT_EQ(Send(7)->GetStatus(), 0);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(session.HasFlag(CAXUserSession::kFlagLogoutRequested));
    EXPECT_TRUE(session.HasFlag(CAXUserSession::kFlagEndAfterResponse));
    EXPECT_FALSE(session.IsLoggedOn());
}

}  // namespace
