// The product server's connection thread: the requests it answers itself
// before and around a session (Connect with its client-kind, revision and
// cipher rules, Handshake and the about text without a session, the log-ons
// and log-offs, the directory check and the test message) and the hand-over
// of every other request to its session. One thread at a time (the
// connection's own thread).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "server/runtime/connection_thread.h"

class CAXRequestConnect;
class CAXRequestLogon;
class CAXUserSessionMgr;
class CAXRequestResponse;
class CAXServerContext;
class CAXSession;

// The refusal texts of Connect, exposed for the admin utility and the tests.
// Response text and log line of a kind the server does not serve; false for
// a kind that it serves or that is unknown.
bool GetRefusedClientTexts(uint16_t kind, const char** responseText, const char** logText);
// The revision-mismatch text of a served kind: serverNewer picks the column.
const char* GetRevisionMismatchText(uint16_t kind, bool serverNewer);
// The thread's client-kind bit of a served kind, 0 for any other.
uint32_t GetClientKindBit(uint16_t kind);

class CAXServerThread : public CAXThread {
public:
    CAXServerThread(CNVThreadMgr& mgr, std::unique_ptr<CAXSocket> socket, CAXServerContext& context);
    ~CAXServerThread() override;

    void HandleRequest(CAXRequest& request) override;

    // A new, empty admin session (null when the server has none to give).
    virtual std::unique_ptr<CAXSession> CreateAdminSession();

protected:
    void HandleConnectRequest(CAXRequestConnect& request);
    void HandleLogonRequest(CAXRequest& request);
    void HandleLogoffRequest(CAXRequest& request);
    void HandleAdminLogonRequest(CAXRequest& request);
    void HandleHandshakeRequest(CAXRequest& request);
    void HandleGetAboutTextRequest(CAXRequest& request);
    void HandleServerLogonRequest(CAXRequest& request);
    void HandleVerifyDirectoryServerConnection(CAXRequest& request);
    void HandleTestingRequest(CAXRequest& request);

    CAXServerContext& context_;

private:
    // Finishes a Connect of a gateway (client kind 3, 11 or 17) that names an
    // existing session: true with status 0 when it was attached to this
    // thread; false with status 16 or 17 and the refusal text otherwise.
    bool AttachGatewaySession(CAXRequestConnect& request, CAXRequestResponse& response, int32_t clientKind);
    // Finishes a Connect of a gateway that presents the bug-submission id:
    // a new session of that id, not logged on, for the public page's one
    // request (its page data or its report), attached and listed. False with
    // status 16 when it could not be listed.
    bool OpenBugSubmissionSession(CAXRequestConnect& request, CAXRequestResponse& response, int32_t clientKind);
    // Every request of a connection that holds a bug-submission session: the
    // session answers its page and its report once; a Connect, or any other
    // request, is refused. The connection ends after the answer.
    void HandleBugSubmissionRequest(CAXSession& session, CAXRequest& request);
    // Creates a user session for the log-on, lets it log the user on and
    // applies the server-wide rules (client right, one session per user,
    // whole-database lock); the session is installed on success.
    std::unique_ptr<CAXRequestResponse> LogOnUserSession(CAXRequestLogon& logon, CAXUserSessionMgr& mgr);
    // Lists the session on this thread and in the session list.
    void InstallSession(std::unique_ptr<CAXSession> session);
    std::string Address() const;
    // The log-on brake's key of a login name (case does not matter) or of
    // the local administrator (empty name).
    static std::string LogonKey(const std::string& loginName);
    // Waits for the log-on's turn on the server's log-on brake (its party,
    // its login name and this connection's address): go on; refuse it at
    // once (busy, its turn is too far away); or the thread was told to end
    // meanwhile (nothing is answered then).
    enum class LogonTurn { kGo, kRefused, kEnded };
    LogonTurn AwaitLogonTurn(const char* party, const std::string& logonKey);
    // Counts a refused log-on (unknown name, wrong password) against the
    // login name and the address of its party; a log-on that got in clears
    // the name's count. A refused log-on that was checked before its
    // address's turn (its name not braked by its own failures) waits that
    // turn here, before it is answered. Every log-on whose turn was taken
    // comes here once, whatever became of it (another status lets its turn
    // go without a count).
    void NoteLogonOutcome(const char* party, const std::string& logonKey, uint8_t status, bool succeeded);
    // The log-on whose turn was taken last (AwaitLogonTurn), until its outcome is noted.
    CLogonBrake::Attempt logonAttempt_;
};
