/*
 * Carries requests over one socket and reports the outcome in m_status, where 0 means success.
 * CreateSocket comes first, since Connect, SendRequest and Receive fail without a socket. Transact
 * and TransactWithTimeout share a path: the log-on gate, the send, then ReceiveResponse or
 * ReceiveResponseTo, which judge the answer and update m_loggedOn. While a connect or an answer is
 * awaited, ticks call the wait hook, and AbandonWait called from there takes effect through
 * m_abandoned. A connection found dead keeps its address in m_lostAddress until Reconnect succeeds
 * or Disconnect drops it.
 */
#include "foundation/protocol/ax_backend_server.h"

#include <strings.h>

#include "foundation/protocol/ax_connection_messages.h"
#include "foundation/protocol/ax_request.h"
#include "foundation/values/ax_req_buffer.h"
#include "platform/common/clock.h"
#include "platform/net/ax_net.h"

// ---------------------------------------------------------------- CAXBackend

CAXBackend::CAXBackend() = default;

CAXBackend::~CAXBackend() = default;

// Connect, SendRequest and Receive start with this, because they end by testing or setting
// m_status and a failure left from an earlier call would be taken for theirs.
void CAXBackend::ClearStatus() {
    m_text.Empty();
    m_detailText.Empty();
    m_status = 0;
}

const char* CAXBackend::GetStatusTextFor(uint32_t status) {
    switch (status) {
        case 1: return "The database is not open or the name is incorrect.";
        case 2: return "A parameter was missing for the transaction.";
        case 3:
        case 4:
            return "The username or password you entered is not valid. Enter a valid username and password.";
        case 5: return "You have insufficient security access to perform this action.";
        case 6: return "The specified record does not exist in the database.";
        case 8: return "The specified user is already logged in.";
        case 9: return "Unable to connect to the Ambrix Pro server.";
        case 10: return "A communication error occurred during the transaction.";
        case 11: return "Invalid parameters were passed for the transaction.";
        case 12: return "An error occurred while accessing the database.";
        case 15: return "This transaction is unsupported at this time.";
        case 16: return "An error occurred processing this action.";
        case 17: return "You are not logged into the database.";
        case 18: return "An error occurred while processing one of the selected items.";
        case 22: return "Could not obtain record lock.";
        case 23: return "Invalid data could not be saved.";
        case 24: return "Conflicts detected during merge.";
        case 25: return "Error getting MAPI Profiles.";
        case 26: return "Error writing to Registry.";
        case 27: return "Error creating database directory.";
        case 28: return "The database directory already exists.";
        case 29: return "Error copying files to new database directory.";
        case 30:
            return "Mail is not enabled on the Ambrix Pro server.\nPlease use the Ambrix Pro Server Admin "
                   "Utility to setup the send mail options.";
        case 31: return "Some mail users were unreachable.";
        case 34: return "A %DFLS_L% with the given number already exists.";
        case 63:
            return "The database was created but is unreadable due to a problem with one of the database "
                   "files.";
        // An empty text makes GetStatusText show the detail text alone, without the two separating
        // spaces.
        case 86: return "";
        case 100: return "The server encountered an error creating the report file.";
        case 101: return "The stylesheet selected for the report no longer exists on the server.";
        case 102:
            return "The stylesheet selected for the report was invalid. Please verify that the selected "
                   "stylesheet contains valid xsl for the report selected.";
        case 103:
            return "An error was encountered building the report. Please verify that the stylesheet selected "
                   "for the report contains valid xsl for the report selected.";
        case 104:
            return "The generated report file was larger then the maximum report size set for the server.";
        case 107: return "There were errors during the Bulk Change.";
        case 108: return "The user is marked inactive for this database.";
        case 111:
            return "The database was added but is unreadable because it is an older version.\nPlease use the "
                   "Database Conversion utility to convert it to the most recent database version.";
        case 127: return "There was a communication error with the Directory Server.";
        case 128: return "There are no users defined for the Ambrix Administration tool.";
        case 129: return "The local AXPro admin password does not have access to this function.";
        case 148: return "Your password has expired.  You will need to enter a new one on the next screen.";
        case 255: return "An unknown error occurred.";
        case kAXStatusSendFailed: return "An error occurred sending the request to the server.";
        case kAXStatusInvalidRequest: return "The request is invalid.";
        case kAXStatusNullRequest: return "A null request was sent.";
        case kAXStatusRequestFailed: return "The request to the server returned a failure.";
        case kAXStatusNoSocket: return "Socket does not exist.";
        case kAXStatusNoSocketLayer: return "Socket DLL's could not be initialized.";
        case kAXStatusCannotCreateSocket: return "Could not create a socket.";
        case kAXStatusCannotConnect: return "Could not connect to host.";
        case kAXStatusNotConnected: return "Not currently connected to host.";
        case kAXStatusConnectionLost: return "The connection to the server was lost.";
        case kAXStatusWaitCancelled: return "You stopped waiting for the server.";
        // Status words without a case of their own end here, for instance kAXStatusWrongAnswer
        // (1280) and kAXStatusNotAResponse (1536).
        default: return "An unknown error has occurred.";
    }
}

// Builds the text from the status and the detail, and keeps a copy in m_text. With status 5 and a
// detail "X" the result is the security access sentence, two spaces and "X". For 23 and 107 a
// detail replaces the general sentence instead of following it.
void CAXBackend::GetStatusText(CAXString& out) {
    const bool hasDetail = !m_detailText.IsEmpty();
    if ((m_status == 23 || m_status == 107) && hasDetail)
        out.Empty();
    else
        out.Assign(GetStatusTextFor(m_status));
    // Asking for the text has a side effect: status 17 raises the logged-off notice, which stands
    // until ClearLoggedOffNotice or a successful Reconnect.
    if (m_status == kAXStatusNotLoggedOn) m_loggedOffNotice = 1;
    if (hasDetail) {
        if (!out.IsEmpty()) out.Append("  ");
        out.Append(m_detailText.GetCString());
    }
    m_text.AssignString(out);
}

// ---------------------------------------------------------- CAXBackendServer

CAXBackendServer::CAXBackendServer() = default;

// The order matters: Disconnect still needs the socket to send its goodbye, and the socket has to
// be gone before the socket layer under it is stopped.
CAXBackendServer::~CAXBackendServer() {
    if (IsConnected()) Disconnect();
    m_socket.reset();
    if (m_cleanupOwed) StopWinSock();
}

bool CAXBackendServer::CreateSocket(bool startWinSock) {
    m_cleanupOwed = startWinSock ? 1 : 0;
    if (m_cleanupOwed && !StartWinSock()) {
        m_status = kAXStatusNoSocketLayer;
        return false;
    }
    // A socket that exists is kept. The nothrow form turns a failed allocation into a null
    // pointer, which becomes a status word below instead of an exception.
    if (!m_socket) m_socket.reset(new (std::nothrow) CAXSocket());
    if (!m_socket) {
        m_status = kAXStatusCannotCreateSocket;
    } else {
        // A factory or clock set before the socket existed was only remembered in the members, so
        // it is handed over here.
        m_socket->SetMessageFactory(m_factory);
        if (m_clock != &ax::platform::Clock::System()) m_socket->SetClock(*m_clock);
    }
    return m_status == 0;
}

bool CAXBackendServer::IsConnected() const {
    return m_socket && m_socket->IsConnected();
}

// Both parts are needed: m_loggedOn is a remembered flag and says nothing about whether the socket
// is still up.
bool CAXBackendServer::IsLoggedOn() const {
    return IsConnected() && m_loggedOn != 0;
}

// Has to be asked before TakeSocketError, which clears the error this reads.
bool CAXBackendServer::SocketSaysClosed() const {
    return m_socket && m_socket->HasError() && m_socket->GetErrorKind() == CAXSocketInd::kErrClosed;
}

// Without the socket's word that the peer closed, PeerGone decides, so a mere time-out on a live
// connection leaves it open. When the connection is lost, the status set here replaces the one the
// caller stored just before, such as kAXStatusSendFailed.
void CAXBackendServer::NoteLostConnection(bool closed) {
    if (!m_socket || !m_socket->IsConnected()) return;
    if (!closed && !m_socket->PeerGone()) return;
    m_lostAddress.AssignString(m_serverAddress);
    m_lostPort = m_port;
    m_socket->Close();
    m_loggedOn = 0;
    m_connectionLost = 1;
    m_status = kAXStatusConnectionLost;
}

// Unlike NoteLostConnection this leaves m_status alone, so the failure that led the caller here
// can still be reported.
void CAXBackendServer::MarkLost() {
    if (m_connectionLost != 0 || !IsConnected()) return;
    m_lostAddress.AssignString(m_serverAddress);
    m_lostPort = m_port;
    m_socket->Close();
    m_loggedOn = 0;
    m_connectionLost = 1;
}

// A connection that is not lost is left as it is, and the answer is just whether it is up. For a
// lost one the refusal set by AbandonWait is checked before anything is opened, and a failed
// Connect returns with the lost address and port untouched, so a later call can try again.
bool CAXBackendServer::Reconnect() {
    if (m_connectionLost == 0) {
        if (IsConnected()) return true;
        m_status = kAXStatusNotConnected;
        return false;
    }
    if (m_reconnectRefused != 0) {
        m_status = kAXStatusWaitCancelled;
        return false;
    }
    // Works from a copy, so the pointer given to Connect does not depend on m_lostAddress staying
    // unchanged during the call.
    const CAXString address(m_lostAddress);
    if (!Connect(address.GetCString(), m_lostPort)) return false;
    // SendRequest refuses while this flag is set, so it is dropped only once the socket is open
    // again.
    m_connectionLost = 0;
    m_lostAddress.Empty();
    m_lostPort = -1;
    m_loggedOn = 0;
    m_sessionId = -1;
    m_loggedOffNotice = 0;
    return true;
}

// The detail text is overwritten only when the socket has both an error and a text for it; the
// error is cleared either way, so that it does not colour the next exchange.
void CAXBackendServer::TakeSocketError() {
    if (!m_socket) return;
    if (!m_socket->GetErrorText().IsEmpty() && m_socket->HasError())
        m_detailText.AssignString(m_socket->GetErrorText());
    m_socket->ClearError();
}

bool CAXBackendServer::Connect(const char* address, int port) {
    ClearStatus();
    if (!m_socket) {
        m_status = kAXStatusNoSocket;
        return false;
    }
    // Addresses that differ only in case count as the same server: "HOST" while connected to
    // "host" keeps the connection, skips the block below and succeeds.
    if (IsConnected() && strcasecmp(m_serverAddress.GetCString(), address ? address : "") != 0) Disconnect();
    if (!IsConnected()) {
        // The connect waits as an answer does: its ticks reach the wait
        // hook, which may give it up.
        m_waitKind = kWaitConnecting;
        m_abandoned = 0;
        m_waitNotice.Empty();
        m_waitNoticeStatus = 0;
        m_waitStarted = m_waitHeard = m_clock->Now();
        m_waitDeadline = m_waitStarted + std::chrono::seconds(m_socket->GetConnectLimit());
        // The server being connected to is named while the connect waits.
        m_serverAddress.Assign(address);
        m_port = port;
        bool ticked = false;
        // The tick returns false once AbandonWait has set m_abandoned, which tells the socket to
        // stop trying. It holds a reference to the local ticked, so it has to be taken off the
        // socket again before this method returns.
        m_socket->SetConnectTick([this, &ticked] {
            if (m_waitHook && m_abandoned == 0) {
                ticked = true;
                m_waitHook(true);
            }
            return m_abandoned == 0;
        });
        const bool opened = m_socket->Open(address, port);
        m_socket->SetConnectTick({});
        // Reset before the closing hook call, so that the hook already sees IsWaiting as false.
        m_waitKind = kNoWait;
        if (ticked && m_waitHook) m_waitHook(false);
        if (opened) {
            m_socket->SetBlocking(false);
        } else {
            m_serverAddress.Empty();
            m_port = -1;
            // A wait the user gave up is not an error of the network, so the socket's error is
            // dropped instead of becoming the detail text.
            if (m_abandoned != 0) {
                m_status = kAXStatusWaitCancelled;
                m_socket->ClearError();
            } else {
                m_status = kAXStatusCannotConnect;
                TakeSocketError();
            }
        }
    }
    return m_status == 0;
}

// Changes the current socket as well as the member, which CreateSocket reads for a socket made
// later.
void CAXBackendServer::SetClock(ax::platform::Clock& clock) {
    m_clock = &clock;
    if (m_socket) m_socket->SetClock(clock);
}

// Says goodbye to the server if it can, then forgets the connection. The message goes straight to
// the socket rather than through SendRequest, so m_status and the texts keep what the last
// exchange left, and a failed send is ignored because the socket closes anyway.
void CAXBackendServer::Disconnect() {
    if (IsConnected()) {
        CAXRequestDisconnect request;
        request.SetSequence(NextMessageSequence());
        request.SetSessionId(m_sessionId);
        if (request.PrepareForSend()) m_socket->SendMessage(&request);
        m_socket->ClearError();
    }
    if (m_socket) m_socket->Close();
    m_serverAddress.Empty();
    m_port = -1;
    m_connectionLost = 0;
    m_lostAddress.Empty();
    m_lostPort = -1;
    // A new connection starts logged off; the old session id means nothing there.
    m_loggedOn = 0;
    m_sessionId = -1;
}

void CAXBackendServer::SetMessageFactory(const CAXMessageFactory* factory) {
    m_factory = factory;
    if (m_socket) m_socket->SetMessageFactory(factory);
}

// Sends without waiting for an answer; the checks before m_busy is set return without touching the
// socket. The log-on state is not checked here but in SendGated, so a direct caller bypasses that
// gate.
bool CAXBackendServer::SendRequest(CAXRequest* request, const AXProgressCallback& progress) {
    ClearStatus();
    if (!request) {
        m_status = kAXStatusNullRequest;
        return false;
    }
    if (!m_socket) {
        m_status = kAXStatusNoSocket;
        return false;
    }
    if (m_connectionLost != 0) {
        m_status = kAXStatusConnectionLost;
        return false;
    }
    // A request sent from the wait of another (its hook took the user's
    // input) would put its frames amid the answer awaited.
    if (m_waitKind != kNoWait) {
        m_status = kAXStatusSendFailed;
        return false;
    }
    m_busy = 1;
    // A Connect request keeps the session id it came with. The others get the current one before
    // PrepareForSend readies them for the socket.
    if (request->GetType() != kAXTypeConnect) request->SetSessionId(m_sessionId);
    if (!request->PrepareForSend()) {
        m_status = kAXStatusInvalidRequest;
    } else if (!m_socket->SendMessage(request, progress)) {
        // The reason for the failure is read first, because TakeSocketError clears it.
        // NoteLostConnection comes last so that kAXStatusConnectionLost can replace
        // kAXStatusSendFailed.
        const bool closed = SocketSaysClosed();
        TakeSocketError();
        m_status = kAXStatusSendFailed;
        NoteLostConnection(closed);
    }
    m_busy = 0;
    return m_status == 0;
}

// Holds every type of IsLogonType, since a log-on that the gate held back could not end the
// logged-off state. Types 1, 3 and 263 pass as well, but their answers do not set m_loggedOn.
bool CAXBackendServer::PassesLogonGate(uint16_t type) {
    switch (type) {
        case 1:
        case 3:
        case 4:
        case 72:
        case 263:
        case 512:
        case 2048:
        case 2050:
        case 2051: return true;
        default: return false;
    }
}

// A successful answer of one of these types sets m_loggedOn. A type added here needs a place in
// PassesLogonGate too.
bool CAXBackendServer::IsLogonType(uint16_t type) {
    switch (type) {
        case 4:
        case 72:
        case 512:
        case 2048:
        case 2050:
        case 2051: return true;
        default: return false;
    }
}

// A null request is not gated; it goes on to SendRequest, which turns it into
// kAXStatusNullRequest.
bool CAXBackendServer::SendGated(CAXRequest* request, const AXProgressCallback& progress, bool& gated) {
    gated = request && !IsLoggedOn() && !PassesLogonGate(request->GetType());
    if (gated) return m_status == 0;
    // Only a payload's transfer reports progress while sending.
    const bool payload = request && request->HasFlags(CAXRequest::kFlagFilePayload);
    return SendRequest(request, payload ? progress : AXProgressCallback{});
}

// Waits up to kResponseTimeoutSeconds (120) and takes whatever response comes next, without
// comparing sequence numbers. If the server reports an error, its own status ends up in m_status.
bool CAXBackendServer::Transact(CAXRequest* request, std::unique_ptr<CAXRequestResponse>& response,
                                const AXProgressCallback& progress) {
    response.reset();
    bool gated = false;
    // A request held back by the gate was not sent, so waiting for its answer would only run into
    // the time-out; response stays null.
    if (!SendGated(request, progress, gated) || gated) return m_status == 0;
    return ReceiveResponse(request, response, progress);
}

// Differs from Transact in the caller's own time limit and in the stricter ReceiveResponseTo,
// which wants the sequence number of the request.
bool CAXBackendServer::TransactWithTimeout(CAXRequest* request, std::unique_ptr<CAXRequestResponse>& response,
                                           int seconds, const AXProgressCallback& progress) {
    response.reset();
    bool gated = false;
    if (!SendGated(request, progress, gated) || gated) return m_status == 0;
    return ReceiveResponseTo(request, response, seconds, progress);
}

// Waits for one message and hands it over whatever its kind; the callers check that it is a
// response. The wait's notice and times are reset here and stay readable after it ends.
bool CAXBackendServer::Receive(std::unique_ptr<CAXRequest>& message, int seconds,
                               const AXProgressCallback& progress) {
    ClearStatus();
    if (!m_socket) {
        m_status = kAXStatusNoSocket;
        return false;
    }
    m_busy = 1;
    m_waitKind = kWaitAnswer;
    m_abandoned = 0;
    m_waitNotice.Empty();
    m_waitNoticeStatus = 0;
    m_waitStarted = m_waitHeard = m_clock->Now();
    // Status notices move m_waitHeard but not this deadline.
    m_waitDeadline = m_waitStarted + std::chrono::seconds(seconds);
    bool ticked = false;
    AXProgressCallback ticks;
    // Without either the wait needs no ticks (one poll to its time-out).
    if (progress || m_waitHook) {
        // Gets a null interim for a silent tick and a message for something that came before the
        // answer. The caller's progress sees both, the notice fields take status notices, and the
        // wait hook gets the silent ticks until the wait is abandoned.
        ticks = [this, &progress, &ticked](CAXRequest* interim) {
            if (progress) progress(interim);
            if (auto* notice = dynamic_cast<CAXRequestResponse*>(interim);
                notice != nullptr && notice->HasFlags(CAXRequest::kFlagStatusNotice)) {
                m_waitNotice.AssignString(notice->GetText());
                m_waitNoticeStatus = notice->GetStatus();
                m_waitHeard = m_clock->Now();
            }
            if (interim != nullptr || !m_waitHook || m_abandoned != 0) return;
            ticked = true;
            m_waitHook(true);
        };
    }
    const bool ok = m_socket->ReceiveMessage(message, seconds, true, ticks);
    m_waitKind = kNoWait;
    m_busy = 0;
    if (ticked && m_waitHook) m_waitHook(false);
    // NoteLostConnection closes the socket and sets kAXStatusConnectionLost, which both outcomes
    // then overwrite. If the answer arrived before the shutdown, the caller gets it with status 0,
    // yet the connection counts as lost and the next SendRequest is refused.
    if (m_abandoned != 0) {
        // Shut down: nothing more comes on this connection, whatever came.
        m_socket->ClearError();
        NoteLostConnection(true);
        if (!ok || !message) {
            m_status = kAXStatusWaitCancelled;
            m_detailText.Empty();
            return false;
        }
        m_status = 0;
        return true;
    }
    if (!ok || !message) {
        // Same order as in SendRequest: read the reason, take the text, set the general status,
        // then let a lost connection replace it. A plain time-out thus ends as 1024, a closed peer
        // as 0x60000.
        const bool closed = SocketSaysClosed();
        TakeSocketError();
        m_status = kAXStatusRequestFailed;
        NoteLostConnection(closed);
        return false;
    }
    return true;
}

bool CAXBackendServer::ReceiveResponse(CAXRequest* request, std::unique_ptr<CAXRequestResponse>& response,
                                       const AXProgressCallback& progress) {
    response.reset();
    std::unique_ptr<CAXRequest> message;
    const bool came = Receive(message, kResponseTimeoutSeconds, progress);
    // Ownership moves to the caller only for a response, which is what makes the static_cast
    // valid. Another kind of message stays in the local pointer, is freed on return and leads to
    // kAXStatusNotAResponse.
    if (message && message->IsResponse()) response.reset(static_cast<CAXRequestResponse*>(message.release()));
    if (!came) return false;
    if (!response) {
        m_status = kAXStatusNotAResponse;
        return false;
    }
    // The response stays with the caller even when it reports an error. Status 17 drops the
    // log-on, so SendGated holds back ordinary requests from then on; 148 sets it, so requests
    // pass the gate although the password has expired.
    if (response->HasFlags(CAXRequest::kFlagError)) {
        m_detailText.AssignString(response->GetText());
        m_status = response->GetStatus();
        if (m_status == kAXStatusNotLoggedOn)
            m_loggedOn = 0;
        else if (m_status == kAXStatusPasswordExpired)
            m_loggedOn = 1;
    } else if (IsLogonType(response->GetType())) {
        m_loggedOn = 1;
    }
    return m_status == 0;
}

bool CAXBackendServer::ReceiveResponseTo(CAXRequest* request, std::unique_ptr<CAXRequestResponse>& response,
                                         int seconds, const AXProgressCallback& progress) {
    response.reset();
    std::unique_ptr<CAXRequest> message;
    const bool came = Receive(message, seconds, progress);
    if (message && message->IsResponse()) response.reset(static_cast<CAXRequestResponse*>(message.release()));
    if (!came) return false;
    // The answer has to carry the request's sequence number: one numbered 11 for request 12 gives
    // kAXStatusWrongAnswer. A null request skips the comparison.
    if (!response || (request && response->GetSequence() != request->GetSequence())) {
        m_status = kAXStatusWrongAnswer;
        return false;
    }
    if (response->HasFlags(CAXRequest::kFlagError)) {
        m_detailText.AssignString(response->GetText());
        // The connection's general failure word is stored here, not the server's status byte as in
        // ReceiveResponse; that byte can still be read from the response.
        m_status = kAXStatusRequestFailed;
    } else if (IsLogonType(response->GetType())) {
        m_loggedOn = 1;
    }
    return m_status == 0;
}

// Returns the socket's result without touching m_status, which belongs to the exchange still
// waiting.
bool CAXBackendServer::AskToStop() {
    // Only while the answer is awaited: a notice amid the request's own
    // frames (its file going out) would break them.
    if (!m_socket || m_connectionLost != 0 || m_waitKind != kWaitAnswer) return false;
    CAXRequestStatusResponse notice;
    notice.SetSessionId(m_sessionId);
    return m_socket->SendNotice(&notice);
}

// Does not end the wait itself but leaves marks for Receive or Connect, which is still on the call
// stack below the hook, to find. The refusal binds Reconnect; a direct Connect does not look at
// it.
bool CAXBackendServer::AbandonWait() {
    if (!m_socket || m_waitKind == kNoWait) return false;
    m_abandoned = 1;
    m_reconnectRefused = 1;
    // An answer's wait sees the end of the stream at its next tick; nothing
    // else will come on this connection. A connect's tick gives it up.
    if (m_waitKind == kWaitAnswer && m_socket->IsOpen()) ax::platform::net::Shutdown(m_socket->GetHandle());
    return true;
}

bool CAXBackendServer::KeepAlive() {
    if (!IsConnected()) {
        m_status = kAXStatusNotConnected;
        return false;
    }
    const time_t now = m_socket->GetClock().WallSeconds();
    // Idle time must exceed the limit: after exactly 10 seconds nothing is sent, after 11 a
    // handshake goes out. The busy and transfer checks keep its frames out of an exchange under
    // way.
    if (!IsBusy() && now - m_socket->GetLastActivityTime() > kKeepAliveIdleSeconds &&
        !m_socket->IsTransferring()) {
        CAXRequestHandshake handshake;
        handshake.SetSequence(NextMessageSequence());
        std::unique_ptr<CAXRequestResponse> answer;
        // The result is read from m_status below, so a handshake left unanswered for 5 seconds, or
        // answered with the wrong sequence number, makes KeepAlive return false.
        TransactWithTimeout(&handshake, answer, kKeepAliveTimeoutSeconds);
    }
    return m_status == 0;
}
