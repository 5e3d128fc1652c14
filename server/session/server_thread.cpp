/*
 * Serves the requests of one client connection. A Connect settles the client kind, the protocol
 * revision and the cipher; after that, log-ons, log-offs and a few small queries have handlers
 * here and the rest goes to the session. The accepted kind stays on the thread as a flag bit,
 * which the log-on handlers read to decide who may log on and how. A log-on waits its turn on the
 * log-on brake, builds a session, lets that session judge the request, and attaches and lists it
 * only on success. A gateway may instead take up a parked session by its id, or open a
 * bug-submission session.
 */
#include "server/session/server_thread.h"
#include "server/session/server_session.h"

#include <cctype>
#include <cstdio>
#include <optional>

#include "messages/admin/admin_messages.h"
#include "messages/ax_logon_messages.h"
#include "foundation/protocol/ax_connection_messages.h"
#include "foundation/protocol/ax_crypt.h"
#include "foundation/protocol/ax_request.h"
#include "foundation/protocol/ax_socket.h"
#include "foundation/values/ax_dropdown.h"
#include "foundation/values/ax_req_buffer.h"
#include "server/cache/ambrix_db_cache.h"
#include "server/runtime/client_address.h"
#include "server/runtime/error_log.h"
#include "server/runtime/registry_settings.h"
#include "server/runtime/repeated_rows.h"
#include "server/runtime/session.h"
#include "server/session/admin_session.h"
#include "server/session/server_context.h"
#include "server/session/user_session.h"
#include "server/session/user_session_mgr.h"

namespace {

constexpr uint16_t kTypeLogon = 4;
constexpr uint16_t kTypeLogoff = 5;
constexpr uint16_t kTypeAdminLogon = 72;
constexpr uint16_t kTypeAdminLogoff = 73;

constexpr const char kIncompatible[] = "Incompatible Client/Server Applications!";
constexpr const char kScmClient[] =
    "You are attempting to connect to a Ambrix Pro Server from a Wexmoor SCM Client.  Check the port number.";
constexpr const char kVelquist[] =
    "You are attempting to connect to a Ambrix Pro Server from a Velquist Client.  Check the port number.";
constexpr const char kDirectoryAdmin[] = "You are attempting to connect to a Ambrix Pro Server from the "
                                         "Directory Server Admin Client.  Check the port "
                                         "number.";
// Sent with id 0 as the only entry when a user client would otherwise get an empty project list.
constexpr const char kNoDatabase[] = "-- No Database Available --";
constexpr const char kAdminWelcome[] = "Welcome to Ambrix Pro Server Admin";
constexpr const char kServerWelcome[] = "Welcome to Ambrix Pro Server";
// How long a web admin gateway waits for its session to be free.
constexpr uint32_t kGatewayAttachWaitMs = 5500;
// A log-on that could not list its session (the manager lock was not had).
constexpr uint8_t kThreadStatusBusy = 106;
constexpr const char kTooManyReports[] =
    "Too many bug reports came from your address or to this server lately. Please send yours again in a few minutes.";

// One client kind that is turned away with a text of its own. The log text is a printf format and
// must hold exactly two %s: Format2 puts the client's address in the first and the response text
// in the second.
struct RefusedKind {
    uint16_t kind;
    const char* response;
    const char* log;
};

// HandleConnectRequest looks here before it asks GetClientKindBit, so a kind listed here is
// refused even if it were also given a flag bit. A kind found in neither place, such as 25, is
// logged as unknown and refused with an empty text.
constexpr RefusedKind kRefused[] = {
    {5, kIncompatible, "Brennet Client attempted to connect to Ambrix server from [%s]: %s "},
    {6, kIncompatible, "Brennet Client attempted to connect to Ambrix server from [%s]: %s "},
    {7, kIncompatible, "Brennet CGI attempted to connect to Ambrix server from [%s]: %s "},
    {8, kIncompatible, "Brennet Admin Tool attempted to connect to Ambrix server from [%s]: %s "},
    {10, kIncompatible, "Ambrix server attempted to connect to Ambrix server from [%s]: %s "},
    {13, kScmClient, "Wexmoor SCM Client attempted to connect to Ambrix server from [%s]: %s "},
    {14, kScmClient, "Wexmoor SCM CLI Client attempted to connect to Ambrix server from [%s]: %s "},
    {15, kScmClient, "Wexmoor SCM SCCI attempted to connect to Ambrix server from [%s]: %s "},
    {19, kVelquist, "Velquist CGI client attempted to connect to Ambrix server from [%s]: %s "},
    {20, kIncompatible, "Velquist Admin CGI client attempted to connect to Ambrix server from [%s]: %s "},
    {21, kVelquist, "Velquist SOAP client attempted to connect to Ambrix server from [%s]: %s "},
    {22, kDirectoryAdmin,
     "Directory Server Admin client attempted to connect to Ambrix server from [%s]: %s "},
    {23, kIncompatible,
     "Directory Server product server attempted to connect to Ambrix server from [%s]: %s "},
    {24, kIncompatible, "Directory Server attempted to connect to Ambrix server from [%s]: %s "},
};

// Formats twice: the first call only measures, the second writes into a string of exactly that
// length. The size passed is one more than the length because the terminator goes into the extra
// character a std::string keeps at its end. With the format "[%s]: %s" and the values "a" and "bc"
// the first call returns 7 and the result is "[a]: bc". A negative return, an encoding error,
// gives an empty string.
std::string Format2(const char* format, const std::string& a, const std::string& b) {
    const int n = std::snprintf(nullptr, 0, format, a.c_str(), b.c_str());
    std::string out(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    std::snprintf(out.data(), out.size() + 1, format, a.c_str(), b.c_str());
    return out;
}

// The empty second value is surplus for a format with a single %s, and printf ignores surplus
// arguments.
std::string ThreadFormat1(const char* format, const std::string& a) {
    return Format2(format, a, "");
}

// Names the request type in the line HandleRequest logs when a handler throws. A type added to the
// dispatch should get a case here too, or its errors are logged under the general text.
const char* TypeName(uint16_t type) {
    switch (type) {
        case kAXTypeConnect: return "CAXRequest::typeConnect";
        case kAXTypeHandshake: return "CAXRequest::typeHandshake";
        case kTypeLogon: return "CAXRequest::typeLogon";
        case kTypeLogoff: return "CAXRequest::typeLogoff";
        case kTypeAdminLogon: return "CAXRequest::typeAdminLogon";
        case kTypeAdminLogoff: return "CAXRequest::typeAdminLogoff";
        case kAXTypeGetAboutText: return "CAXRequest::typeGetAboutText";
        case kAXTypeVerifyDirectoryServerConnection: return "CAXRequest::typeVerifyDirectoryServerConnection";
        case kAXTypeServerLogon: return "CAXRequest::typeServerLogon";
        case kAXTypeTesting: return "CAXRequest::typeTesting";
        default: return " other request type; Handled by user session.";
    }
}

}  // namespace

// Either out pointer may be null if the caller does not want that text, and both targets are left
// untouched when the kind is not refused. The texts are string constants, so the pointers stay
// valid for good. Kind 13 gives the SCM client text and true; kind 1 is not in the table and gives
// false.
bool GetRefusedClientTexts(uint16_t kind, const char** responseText, const char** logText) {
    for (const RefusedKind& r : kRefused) {
        if (r.kind == kind) {
            if (responseText) *responseText = r.response;
            if (logText) *logText = r.log;
            return true;
        }
    }
    return false;
}

// Turns the kind number sent in a Connect into the bit kept on the thread. Zero means the kind is
// not served, and the Connect is refused with status 10. A new kind needs a case here, a look at
// GetRevisionMismatchText, and a case in the switch of HandleConnectRequest unless the treatment
// of the native clients suits it.
uint32_t GetClientKindBit(uint16_t kind) {
    switch (kind) {
        case 1: return CNVThreadInd::kKindWindows;
        case 2: return CNVThreadInd::kKindMac;
        case 3: return CNVThreadInd::kKindWeb;
        case 4: return CNVThreadInd::kKindAdminUtility;
        case 9: return CNVThreadInd::kKindHelpDeskServer;
        case 11: return CNVThreadInd::kKindWebAdmin;
        case 12: return CNVThreadInd::kKindAddIn;
        case 16: return CNVThreadInd::kKindSourceControlServer;
        case 17: return CNVThreadInd::kKindSoap;
        case 18: return CNVThreadInd::kKindTestTool;
        default: return 0;
    }
}

// Meant for revisions already found unequal: there is no answer for equal ones, and serverNewer
// only picks which side is told to be out of date. Of the kinds that GetClientKindBit serves, 9
// and 16 have no wording of their own and get the general one at the end.
const char* GetRevisionMismatchText(uint16_t kind, bool serverNewer) {
    switch (kind) {
        case 1:
        case 2:
        case 12:
        case 18:
            return serverNewer
                       ? "The Ambrix Pro server application has been updated to a newer version.\nPlease "
                         "install the new version of the Ambrix Pro client."
                       : "The Ambrix Pro client application is newer than the server.\nPlease contact your "
                         "administrator for the correct version of Ambrix Pro.";
        case 3:
            return serverNewer
                       ? "The Ambrix Pro server application is newer than the AXCGI executable.\nPlease "
                         "contact your administrator to resolve this version mismatch."
                       : "The AXCGI executable is newer than the Ambrix Pro server application.\nPlease "
                         "contact your administrator to resolve this version mismatch.";
        case 4:
            return serverNewer
                       ? "The Ambrix Pro server application has been updated to a newer version.\nPlease "
                         "install the new version of the Ambrix Pro server admin utility."
                       : "The Ambrix Pro admin utility is newer than the server.\nPlease contact your "
                         "administrator for the correct version of Ambrix Pro.";
        case 11:
            return serverNewer
                       ? "The Ambrix Pro server application is newer than the AXADMCGI executable.\nPlease "
                         "contact your administrator to resolve this version mismatch."
                       : "The AXADMCGI executable is newer than the Ambrix Pro server application.\nPlease "
                         "contact your administrator to resolve this version mismatch.";
        case 17:
            return serverNewer
                       ? "The Ambrix Pro server application is newer than the AXWSCGI executable.\nPlease "
                         "contact your administrator to resolve this version mismatch."
                       : "The AXWSCGI executable is newer than the Ambrix Pro server application.\nPlease "
                         "contact your administrator to resolve this version mismatch.";
        default:
            return serverNewer
                       ? "The Ambrix Pro server application has been updated to a newer version.\nPlease "
                         "install the new version of the client."
                       : "The client application is newer than the server.\nPlease contact your "
                         "administrator for the correct version of Ambrix Pro.";
    }
}

CAXServerThread::CAXServerThread(CNVThreadMgr& mgr, std::unique_ptr<CAXSocket> socket,
                                 CAXServerContext& context)
    : CAXThread(mgr, std::move(socket)), context_(context) {}

CAXServerThread::~CAXServerThread() = default;

// Null when the context has no admin services; HandleAdminLogonRequest then answers with status
// 15.
std::unique_ptr<CAXSession> CAXServerThread::CreateAdminSession() {
    CAXAdminServices* services = context_.AdminServices();
    if (services == nullptr) return nullptr;
    return std::make_unique<CAXAdminSession>(*services, &GetThreadMgr().GetClock());
}

std::string CAXServerThread::Address() const {
    std::string address;
    GetClientAddress(address);
    return address;
}

// The order of the tests matters. A connection that holds a bug-submission session is diverted
// first, so that even a Connect on it meets that session's rules. Connect comes next, because it
// is what sets the client kind, and everything after it needs that kind. An exception that reaches
// this method is logged with the name of the request type, and no answer is sent from here.
void CAXServerThread::HandleRequest(CAXRequest& request) {
    const uint16_t type = request.GetType();
    try {
        if (CAXSession* session = GetSession(); session != nullptr && session->IsBugSubmissionSession()) {
            HandleBugSubmissionRequest(*session, request);
            return;
        }
        switch (type) {
            case kAXTypeConnect:
                // A request that has the Connect type but is not of the Connect class drops out of
                // this switch. It is then refused if no kind was accepted yet, and otherwise goes
                // to the session like any type without a handler here.
                if (auto* connect = dynamic_cast<CAXRequestConnect*>(&request)) {
                    HandleConnectRequest(*connect);
                    return;
                }
                break;
            default: break;
        }
        // Nothing but Connect is served before a Connect was accepted: a
        // refused Connect leaves the connection refused.
        if (!HasClientKind()) {
            CAXRequestResponse response;
            response.CopyHeaderFrom(request);
            response.SetStatus(17);
            response.SetMessageText("Your session has been dropped by an administrator.");
            SendResponse(response);
            return;
        }
        switch (type) {
            case kAXTypeHandshake: HandleHandshakeRequest(request); return;
            case kTypeLogon: HandleLogonRequest(request); return;
            case kTypeLogoff:
            case kTypeAdminLogoff: HandleLogoffRequest(request); return;
            case kTypeAdminLogon: HandleAdminLogonRequest(request); return;
            case kAXTypeGetAboutText: HandleGetAboutTextRequest(request); return;
            case kAXTypeVerifyDirectoryServerConnection:
                HandleVerifyDirectoryServerConnection(request);
                return;
            case kAXTypeServerLogon: HandleServerLogonRequest(request); return;
            case kAXTypeTesting: HandleTestingRequest(request); return;
            default: break;
        }
        HandleSessionRequest(request);
    } catch (...) {
        LogUnexpectedErrorNoMail(kLogError,
                                 std::string("CAXThread::HandleRequest while handling ") + TypeName(type));
    }
}

// Tests the kind, the protocol revision and the cipher in that order, and each of these refusals
// sends its own answer and returns. From the switch on, refusals only set a status in the
// response, and the single send at the end delivers it.
void CAXServerThread::HandleConnectRequest(CAXRequestConnect& request) {
    const std::string address = Address();
    // Every Connect decides the client kind afresh; only an accepted one sets it.
    ClearFlags(kClientKindMask);
    try {
        CAXRequestConnectResp response;
        response.CopyHeaderFrom(request);
        // The id the client asked for is echoed unless a case below replaces it. The native, admin
        // and server kinds get -1 when they have no session to come back to.
        response.SetSessionId(request.GetSessionId());
        response.SetStatus(0);
        const uint16_t kind = request.GetClientKind();
        const char* refusal = nullptr;
        const char* logLine = nullptr;
        // Sends the answer itself but cannot leave the method for its caller, so each use must be
        // followed by a return; otherwise a second answer would go out for the same request.
        auto refuse = [&](uint8_t status, const char* text, const std::string& line) {
            response.SetStatus(status);
            response.SetMessageText(text);
            LogMessage(kLogActivity, line);
            SendResponse(response);
        };
        if (GetRefusedClientTexts(kind, &refusal, &logLine)) {
            refuse(10, refusal, Format2(logLine, address, refusal));
            return;
        }
        const uint32_t bit = GetClientKindBit(kind);
        if (bit == 0) {
            refuse(10, "",
                   Format2("Unknown client type attempted to connect to Ambrix Pro server from [%s]: %s ",
                           address, ""));
            return;
        }
        const uint16_t expected = GetClientProtocolVersion(kind);
        // Any difference refuses the client, whether it is older or newer; the comparison in the
        // next line only chooses the wording. If 12 were expected and the client sent 11,
        // serverNewer would be true and a native client would be told to install the new version.
        if (request.GetProtocolNumber() != expected) {
            const char* text = GetRevisionMismatchText(kind, expected > request.GetProtocolNumber());
            refuse(10, text, Format2("Connection error from [%s]: %s ", address, text));
            return;
        }
        // The cipher is agreed before any session is looked at: a Connect
        // refused for its key attaches nothing.
        if (context_.UseTransactionEncryption()) {
            AgreeConnectCipher(request, response, address);
            // AgreeConnectCipher reports a failure through the status of the response. That status
            // is still 0 when it is called, so any other value here is its refusal.
            if (response.GetStatus() != 0) {
                SendResponse(response);
                return;
            }
        }

        const int32_t sessionId = request.GetSessionId();
        const bool registered = context_.IsRegisteredWithDirectoryServer();
        // A list that could not be locked is logged and then treated as an empty one, so the
        // Connect itself still goes through. With offerNoDatabaseEntry the client then sees the
        // one entry with id 0.
        auto fillList = [&](CAXServerContext::DatabaseFlag flag, bool offerNoDatabaseEntry) {
            CAXServerContext::DatabaseList list;
            if (!context_.GetDatabaseList(flag, &list)) {
                LogMessage(
                    kLogError,
                    "Unable to handle connection request because database list mutex could not be locked.");
                list.clear();
            }
            for (const auto& [id, name] : list) response.GetDatabaseList()->InsertAt(-1, id, name.c_str());
            if (list.empty() && offerNoDatabaseEntry)
                response.GetDatabaseList()->InsertAt(-1, 0, kNoDatabase);
        };
        // Only marks the response. The end of the method sends it, and the status 127 also keeps
        // the kind bit from being set.
        auto notRegistered = [&] {
            response.SetStatus(127);
            response.SetMessageText(kDirectoryServerNotFoundText);
        };

        switch (kind) {
            case 3:   // web gateway
            case 17:  // SOAP gateway
                // Both values mean that there is no session to resume, but only -1 asks for the
                // welcome text and the project list. With 0 a registered server answers with
                // status 0 and neither of them.
                if (sessionId == 0 || sessionId == -1) {
                    if (!registered) {
                        notRegistered();
                    } else if (sessionId == -1) {
                        response.SetWelcomeText(context_.GetWelcomeText().c_str());
                        fillList(CAXServerContext::DatabaseFlag::WebUser, true);
                    }
                } else if (sessionId == CAXSession::kBugSubmissionId) {
                    // A connection holds one session at a time, so a second one is refused and the
                    // first is left as it is.
                    if (GetSession() != nullptr) {
                        response.SetStatus(16);
                        response.SetMessageText("Session busy with prior request.");
                    } else {
                        fillList(CAXServerContext::DatabaseFlag::WebBugSubmission, false);
                        OpenBugSubmissionSession(request, response, kind);
                    }
                } else {
                    // The returned bool is not needed here: the outcome is in the status of the
                    // response, which also decides below whether the kind bit is set.
                    AttachGatewaySession(request, response, kind);
                }
                break;
            // Unlike the user clients, the admin utility is accepted without a registration with
            // the directory server, and it gets no project list.
            case 4:  // admin utility
                response.SetSessionId(-1);
                response.SetWelcomeText(kAdminWelcome);
                break;
            case 11:  // web admin gateway
                if (sessionId == 0 || sessionId == -1) {
                    response.SetSessionId(-1);
                    response.SetWelcomeText(kAdminWelcome);
                } else {
                    AttachGatewaySession(request, response, kind);
                }
                break;
            case 9:  // help-desk server
                response.SetSessionId(-1);
                response.SetWelcomeText(kServerWelcome);
                break;
            case 16:  // source-control server
                response.SetSessionId(-1);
                response.SetWelcomeText(kServerWelcome);
                // No placeholder is offered to a server: if there are no projects, its list stays
                // empty.
                fillList(CAXServerContext::DatabaseFlag::NativeUser, false);
                break;
            default:  // Windows, Mac, IDE add-in, test tool
                response.SetSessionId(-1);
                if (registered) {
                    response.SetWelcomeText(context_.GetWelcomeText().c_str());
                    fillList(CAXServerContext::DatabaseFlag::NativeUser, true);
                } else {
                    notRegistered();
                }
                break;
        }

        // The only place in this method that sets the kind bit. A status left by any case above
        // keeps it clear, so HandleRequest goes on refusing everything but another Connect.
        if (response.GetStatus() == 0) SetFlags(bit);
        SendResponse(response);
    } catch (...) {
        LogMessage(
            kLogError,
            ThreadFormat1("Exception encountered in CAXThread HandleConnectRequest from address %s.", address));
    }
}

// Tries to take the session up to twice: first as the very client whose address the session keeps,
// without the brake, then as any client behind the same gateway, after the wait the brake asks
// for. True means the session is attached to this thread. Each false has put status 16 (busy) or
// 17 (dropped) into the response.
bool CAXServerThread::AttachGatewaySession(CAXRequestConnect& request, CAXRequestResponse& response,
                                           int32_t clientKind) {
    CAXSessionRegistry* registry = GetThreadMgr().GetSessionRegistry();
    const int32_t id = request.GetSessionId();
    const std::string peer = Address();
    const std::string client = GatewayClientAddress(peer, request.GetText().GetCString());
    auto dropped = [&] {
        response.SetStatus(17);
        response.SetMessageText("Session Dropped!");
        return false;
    };
    auto busy = [&] {
        response.SetStatus(16);
        response.SetMessageText("Session busy with prior request.");
        return false;
    };

    // A web or SOAP user session comes back only through the kind of gateway
    // and the gateway address it was created through; no setting relaxes
    // that. The session is taken over whole (owned, its mutex held) in one
    // step with finding it, so that nobody can end it before it is attached.
    using TakeResult = CAXSessionRegistry::TakeResult;
    if (registry == nullptr) return dropped();
    // One session per connection: the one it has stays.
    if (GetSession() != nullptr) return busy();
    auto* mgr = dynamic_cast<CAXUserSessionMgr*>(registry);
    // Kind 11 looks for admin sessions through the plain registry; the other kinds need the user
    // session manager. This test has to stay ahead of the take below, which uses mgr without
    // checking it.
    if (clientKind != 11 && mgr == nullptr) return dropped();
    const uint32_t gateway = clientKind == 17 ? CAXSession::kFlagSoap : CAXSession::kFlagWeb;
    // The address kept by the session that was found, filled in as a side effect of take: by the
    // accept test for kind 11, and after a refusal for the other kinds. Only the log line for a
    // refused id reads it.
    std::string stored;
    // Takes the session up when this connection may have it; ownClient: only
    // when its kept address names this very client.
    auto take = [&](bool ownClient, std::unique_ptr<CAXSession>* session) {
        TakeResult result = TakeResult::kNotFound;
        if (clientKind == 11) {
            // An admin gateway gets only an admin session whose kept address has this connection's
            // address as its peer. On the first try the client behind the gateway must match as
            // well.
            auto accept = [&](CAXSession& s) {
                stored = s.GetClientAddress();
                return s.HasFlag(CAXSession::kFlagAdminSession) && PeerOfClientAddress(stored) == peer &&
                       (!ownClient || SameClientAddress(stored, client));
            };
            result = registry->TakeParkedSession(id, kGatewayAttachWaitMs, accept, session);
        } else {
            *session = mgr->LockUserSessionUsingCookie(id, -1, gateway, peer, &result, ownClient ? &client : nullptr);
            if (result == TakeResult::kRefused) mgr->GetClientIPAddr(id, stored);
        }
        return result;
    };

    // The session's own client takes it up at once, whatever others guessed
    // through the same gateway: a valid id is never held back by the brake.
    std::unique_ptr<CAXSession> session;
    TakeResult result = take(true, &session);
    // A session found busy on the first try is answered at once, so it never reaches the brake and
    // counts no failure against the client.
    if (result == TakeResult::kBusy) return busy();
    if (result != TakeResult::kTaken) {
        // Every other attach waits its turn on the brake first. Ids are
        // drawn from 65535 values of a project, so a client, an address and
        // all of them together may guess only a few: past their free
        // failures their attempts wait their turns, and an attempt whose
        // turn lies beyond the gateway's usual wait is answered busy before
        // any look at the id, whatever it names.
        CAttachBrake& brake = GetThreadMgr().GetAttachBrake();
        CAttachBrake::Attempt attempt;
        // An attempt that passes the MaxWait test below is closed by exactly one call on every
        // path, Failed or Ended. A new exit added between here and the switch has to close it too,
        // or the brake never learns how the attempt went.
        const auto wait = brake.Admit(client, peer, &attempt);
        if (wait > brake.MaxWait()) return busy();
        // A false from the pause means the wait was not served out. The attempt is then ended
        // without a failure, because the id was not looked at again.
        if (wait > ax::platform::Clock::Duration::zero() && !PauseUnlessKilled(wait)) {
            brake.Ended(client, peer, attempt);
            return dropped();
        }
        // The outcome is reported to the brake before the switch below can return. A refused id
        // counts as a failure in every case; an unknown one counts unless it was listed lately or
        // is the bug-submission id. A session that was taken or found busy just ends the attempt.
        result = take(false, &session);
        // An id that was a session's lately is a gateway coming back too
        // late, and the bug-submission id is everybody's: neither is a guess.
        if (result == TakeResult::kRefused ||
            (result == TakeResult::kNotFound && id != CAXSession::kBugSubmissionId && !registry->WasListedLately(id)))
            brake.Failed(client, peer, attempt);
        else
            brake.Ended(client, peer, attempt);
        switch (result) {
            case TakeResult::kTaken: break;
            case TakeResult::kNotFound: return dropped();
            case TakeResult::kRefused:
                // Answered as an id nobody has: a guesser cannot tell a live
                // session's id from a free one.
                LogMessage(kLogActivity,
                           Format2("Ambrix Pro Web client at [%s] attempted to connect with invalid session id "
                                   "belonging to client at [%s].",
                                   peer, stored));
                return dropped();
            case TakeResult::kBusy: return busy();
        }
    }

    // Moving the unique_ptr below hands over the ownership but leaves the object where it is, so
    // this pointer stays usable once the thread owns the session.
    CAXSession* raw = session.get();
    // Makes the client that took the session its own client from now on. If another client behind
    // the same gateway has just taken it, that client's next Connect is matched by the first take
    // and needs no turn on the brake.
    raw->SetClientAddress(client);
    // It stays listed. Its mutex is held once by the take; attaching locks it
    // again for the thread, so drop the extra hold afterwards.
    raw->SetThreadMgr(&GetThreadMgr());
    AttachSessionLocked(std::move(session), this);
    raw->GetMutex().Unlock();
    response.SetSessionId(id);
    // The parameter is the base class, but only a Connect answer has room for the project name and
    // the user name, so they are filled in just for that class.
    if (auto* connect = dynamic_cast<CAXRequestConnectResp*>(&response)) {
        std::string database, user;
        raw->GetDatabaseAndUserName(database, user);
        connect->SetSecondText(database.c_str());
        connect->SetThirdText(user.c_str());
    }
    response.SetStatus(0);
    return true;
}

// Builds the session by hand, since there is no log-on to do it, and gives it the fixed id that
// all bug-submission sessions share. It is attached before it is listed, so a failed listing has
// to undo the attaching. Both failures answer with status 16. The caller must have made sure that
// the connection has no session yet.
bool CAXServerThread::OpenBugSubmissionSession(CAXRequestConnect& request, CAXRequestResponse& response,
                                               int32_t clientKind) {
    auto* mgr = dynamic_cast<CAXUserSessionMgr*>(GetThreadMgr().GetSessionRegistry());
    auto busy = [&] {
        response.SetStatus(16);
        response.SetMessageText("Session busy with prior request.");
        return false;
    };
    if (mgr == nullptr) return busy();
    auto session = std::make_unique<CAXUserSession>(&GetThreadMgr().GetClock());
    session->SetSessionId(CAXSession::kBugSubmissionId);
    session->SetFlags(CAXSession::kFlagBugSubmission |
                      (clientKind == 17 ? CAXSession::kFlagSoap : CAXSession::kFlagWeb));
    const std::string peer = Address();
    session->SetClientAddress(GatewayClientAddress(peer, request.GetText().GetCString()));
    session->SetGatewayAddress(peer);
    session->SetServerContext(&context_);
    session->SetThreadMgr(&GetThreadMgr());
    session->SetSessionRegistry(mgr);
    // Nobody logs on: each of its two requests names the project it is for.
    CAXSession* raw = session.get();
    AttachSessionLocked(std::move(session), this);
    if (!mgr->AddSession(raw)) {
        DetachSession();
        return busy();
    }
    response.SetSessionId(CAXSession::kBugSubmissionId);
    return true;
}

// Gets every request that arrives while the connection holds a bug-submission session, which is
// why Connect and log-on need refusals of their own here. Only a report draws on the budget,
// because its type is tested before Take is called; a request for the page costs nothing.
void CAXServerThread::HandleBugSubmissionRequest(CAXSession& session, CAXRequest& request) {
    // The page's connection serves one request, its page or its report,
    // and ends with the answer; whatever else it sends is refused.
    session.SetFlags(CAXSession::kFlagLogoutAfterRequest);
    // The refusals of the two requests whose answers have their own class
    // go in that class, so that the gateway can read them.
    if (request.GetType() == kAXTypeConnect) {
        CAXRequestConnectResp response;
        response.CopyHeaderFrom(request);
        response.SetStatus(16);
        response.SetMessageText("Session busy with prior request.");
        SendResponse(response);
        return;
    }
    if (request.GetType() == kTypeLogon) {
        CAXRequestLogonResp response;
        response.CopyHeaderFrom(request);
        response.SetStatus(CAXUserSession::kStatusProcessingError);
        response.SetMessageText(CAXUserSession::kUnhandledText);
        SendResponse(response);
        return;
    }
    // Anybody may send a report: each one counts against its client's, its
    // address's and everybody's budget, and one beyond is refused before it
    // is read into a defect.
    if (request.GetType() == CAXSession::kBugReportRequestType &&
        !GetThreadMgr().GetSubmissionBudget().Take(session.GetClientAddress(), Address())) {
        // Note decides only whether this refusal gets a log line. The client is answered with
        // status 106 either way.
        if (GetThreadMgr().GetRepeatedRows().Note(CRepeatedRows::Kind::kBrakedReport, Address()))
            LogMessage(kLogActivity, "A bug report from [" + session.GetClientAddress() +
                                         "] was refused because too many reports came lately.");
        CAXRequestResponse response;
        response.CopyHeaderFrom(request);
        response.SetStatus(kThreadStatusBusy);
        response.SetMessageText(kTooManyReports);
        SendResponse(response);
        return;
    }
    HandleSessionRequest(request);
}

// Serves the admin and server log-ons once their session has accepted the request. The raw pointer
// is taken before the move because the listing still needs the session after the thread has become
// its owner.
void CAXServerThread::InstallSession(std::unique_ptr<CAXSession> session) {
    CAXSession* raw = session.get();
    raw->SetThreadMgr(&GetThreadMgr());
    AttachSessionLocked(std::move(session), this);
    if (CAXSessionRegistry* registry = GetThreadMgr().GetSessionRegistry()) registry->AddSession(raw);
}

// Gives log-ons without a name a key of their own, so that the brake counts them together. On the
// admin and server paths a request of the wrong class counts under this key as well.
std::string CAXServerThread::LogonKey(const std::string& loginName) {
    return loginName.empty() ? "local administrator" : loginName;
}

// Answers kGo at once if the brake asks for no wait, and kRefused without waiting if the wait is
// longer than MaxWait; otherwise it sleeps the wait out. If MaxWait were 30 seconds, a wait of 5
// would be served here and one of 40 refused. After kEnded the callers return without an answer.
// After kGo the attempt is kept in logonAttempt_, and the caller has to report the outcome through
// NoteLogonOutcome.
CAXServerThread::LogonTurn CAXServerThread::AwaitLogonTurn(const char* party, const std::string& logonKey) {
    CLogonBrake& brake = GetThreadMgr().GetLogonBrake();
    const auto wait = brake.Admit(party, logonKey, Address(), &logonAttempt_);
    if (wait <= ax::platform::Clock::Duration::zero()) return LogonTurn::kGo;
    if (wait > brake.MaxWait()) return LogonTurn::kRefused;
    if (PauseUnlessKilled(wait)) return LogonTurn::kGo;
    // Given back instead of counted as a failure, since no password was looked at.
    brake.Released(party, logonKey, Address(), logonAttempt_);
    logonAttempt_ = {};
    return LogonTurn::kEnded;
}

// Only the statuses 3 and 4 count as a failed guess; any other refusal releases the attempt.
// Status 3, for example, goes to Failed, and the thread then sits out the wait it returns, while
// status 8 goes to Released. The callers send their answer after this call, so that wait also
// delays the answer, and the answer follows even if the pause was cut short.
void CAXServerThread::NoteLogonOutcome(const char* party, const std::string& logonKey, uint8_t status,
                                       bool succeeded) {
    CLogonBrake& brake = GetThreadMgr().GetLogonBrake();
    const CLogonBrake::Attempt attempt = logonAttempt_;
    // Cleared before the brake is told, so that one attempt cannot be reported twice.
    logonAttempt_ = {};
    if (succeeded) {
        brake.Succeeded(party, logonKey, Address(), attempt);
    } else if (status == 3 || status == 4) {
        const auto wait = brake.Failed(party, logonKey, Address(), attempt);
        if (wait > ax::platform::Clock::Duration::zero()) (void)PauseUnlessKilled(wait);
    } else {
        brake.Released(party, logonKey, Address(), attempt);
    }
}

// Every branch fills the one response that is sent at the end. The refusals made here are 106 when
// the brake's wait is too long, 1 for a project that is not found or not active, 8 when the
// connection already has a session, and 16 without a user session manager.
void CAXServerThread::HandleLogonRequest(CAXRequest& request) {
    std::unique_ptr<CAXRequestResponse> response;
    try {
        auto refuse = [&](uint8_t status) {
            response = std::make_unique<CAXRequestLogonResp>();
            response->CopyHeaderFrom(request);
            response->SetStatus(status);
        };
        auto* logon = dynamic_cast<CAXRequestLogon*>(&request);
        // Guesses are answered ever more slowly; the right password still
        // gets in once its turn came.
        const std::string key = LogonKey(logon != nullptr ? logon->m_userName.GetCString() : "");
        // A request of another class has no name to count under, so it skips the brake. It is
        // still refused, with status 1, because found stays false for it.
        const LogonTurn turn = logon != nullptr ? AwaitLogonTurn(CLogonBrake::kPartyUser, key) : LogonTurn::kGo;
        if (turn == LogonTurn::kEnded) return;
        const int32_t databaseId = logon ? logon->m_databaseId : 0;
        auto* mgr = dynamic_cast<CAXUserSessionMgr*>(GetThreadMgr().GetSessionRegistry());
        // Counted before the project is looked up: a removal that finds the
        // project still open waits for this log-on, and one that came first
        // has closed the project to it.
        std::optional<CAXUserSessionMgr::LogonUnderWay> underWay;
        // Lives until the end of the try block, so the log-on counts as under way until its answer
        // has been sent. An exception ends it as well.
        if (mgr != nullptr && logon != nullptr && turn == LogonTurn::kGo) underWay.emplace(*mgr, databaseId);
        bool active = false;
        const bool found = logon != nullptr && context_.FindDatabase(databaseId, &active);
        if (turn == LogonTurn::kRefused) {
            refuse(kThreadStatusBusy);
        } else if (!found || !active) {
            refuse(1);
        } else if (GetSession() != nullptr) {
            refuse(8);
        } else if (mgr == nullptr) {
            refuse(16);
        } else {
            response = LogOnUserSession(*logon, *mgr);
        }
        if (logon != nullptr && turn == LogonTurn::kGo)
            NoteLogonOutcome(CLogonBrake::kPartyUser, key, response->GetStatus(), GetSession() != nullptr);
        SendResponse(*response);
    } catch (...) {
        LogMessage(kLogError, "Exception encountered in CAXThread HandleLogonRequest.");
    }
}

// Works in stages, each of which can turn a success into a refusal by setting another status: the
// session's own check, the right for the client kind, another session of the user, a lock on the
// project, and last the listing. Each stage asks succeeded() again, so one refusal skips the rest.
// The session belongs to this method and is destroyed on return unless the last stage attaches it.
std::unique_ptr<CAXRequestResponse> CAXServerThread::LogOnUserSession(CAXRequestLogon& logon,
                                                                      CAXUserSessionMgr& mgr) {
    const int32_t databaseId = logon.m_databaseId;
    const uint32_t kind = GetFlags();
    const bool web = (kind & kKindWeb) != 0;
    const bool soap = (kind & kKindSoap) != 0;
    const bool addIn = (kind & kKindAddIn) != 0;
    const bool testTool = (kind & kKindTestTool) != 0;

    auto session = std::make_unique<CAXUserSession>(&GetThreadMgr().GetClock());
    session->SetSessionId(mgr.MakeSessionId(databaseId));
    if (web) session->SetFlags(CAXSession::kFlagWeb);
    if (soap) session->SetFlags(CAXSession::kFlagSoap);
    if (addIn) session->SetFlags(CAXSession::kFlagAddIn);
    if (testTool) session->SetFlags(CAXSession::kFlagTestTool);
    const std::string peer = Address();
    // Behind a gateway the peer of the connection is the gateway, so the text sent with the log-on
    // is needed to tell its clients apart. The gateway's address is kept separately, and a later
    // Connect must come from it to take the session up again.
    session->SetClientAddress(web || soap ? GatewayClientAddress(peer, logon.m_clientText.GetCString()) : peer);
    if (web || soap) session->SetGatewayAddress(peer);
    session->SetDatabaseId(databaseId);
    session->SetServerContext(&context_);
    session->SetThreadMgr(&GetThreadMgr());
    session->SetSessionRegistry(&mgr);
    // Held for the log-on; the listed session then counts among the
    // project's sessions, which a removal logs out before it closes the cache.
    const std::shared_ptr<CAmbrixDbCache> held = context_.GetProjectCache(databaseId);
    // Only a plain pointer: held keeps the cache alive, and the lock checks further down still
    // read through this one. So held has to last to the end of the method.
    CAmbrixDbCache* cache = held.get();
    session->SetDbCache(cache);

    // The log-on's own notices (a directory server that keeps it waiting)
    // go out through this thread, which serves the session from now on.
    session->SetThread(this);
    std::unique_ptr<CAXRequestResponse> response = session->HandleRequest(logon);
    // Status 148 passes as a success although it is flagged as an error, so the error flag alone
    // must not be tested in the stages below.
    auto succeeded = [&] {
        return !response->HasFlags(CAXRequest::kFlagError) || response->GetStatus() == 148;
    };

    // The user needs the right to log on through this kind of client; an
    // expired password does not skip the check.
    if (succeeded()) {
        // Native clients need right 112, web clients 113 and SOAP clients 115; the add-in and the
        // test tool share 114. The client name is used in both the refusal text and the log line.
        int32_t right = 0;
        const char* client = nullptr;
        if (kind & (kKindWindows | kKindMac)) {
            right = 112;
            client = "Windows";
        } else if (addIn) {
            right = 114;
            client = "Add-In Client";
        } else if (soap) {
            right = 115;
            client = "SOAP";
        } else if (web) {
            right = 113;
            client = "Web";
        } else if (testTool) {
            right = 114;
            client = "Glimmet";
        }
        if (right != 0 && !session->HasSecurityRight(right)) {
            const std::string name = client;
            const std::string text = "You do not have permission to login via the " + name +
                                     " client.  Please make sure that you are assigned to a user group that "
                                     "allows login via the " +
                                     name + " client.";
            response->SetStatus(5);
            response->SetMessageText(text.c_str());
            LogMessage(kLogActivity, "The user " + std::string(session->GetLoginName().GetCString()) +
                                         " from " + std::string(session->GetClientAddress()) +
                                         " was refused the log-on via the " + name +
                                         " client: no user group of the user allows login via the " + name +
                                         " client.");
        }
    }

    // One session per user and project, but a gateway's new log-on may
    // replace its own older one.
    if (succeeded() && !addIn && !testTool) {
        // Kept because status 8 overwrites it below. A log-on with status 148 must get that status
        // back, not 0, once the older session has given way.
        const uint8_t status = response->GetStatus();
        // This search lets a gateway replace the older session and lets the log say who holds the
        // name. It does not settle the matter: another log-on may come in between, so
        // AddUnlessUserHasSession searches again as it lists the session.
        const int32_t other =
            mgr.FindUserSessionUsingUserRecordID(session->GetUserRecordId(), databaseId, true, true, web);
        if (other != 0) {
            response->SetStatus(8);
            std::string otherAddress;
            mgr.GetClientIPAddr(other, otherAddress);
            if (web || soap) {
                std::string check;
                // With the value "1" a gateway client may replace only a session kept for its own
                // address; with any other value the addresses are not compared. Even then status 8
                // stands unless TimeoutWebSession returns 0.
                context_.Registry().GetValue("WebReloginIPCheck", check);
                // The same client as the session's (its address, not the
                // text it was written in) may replace it.
                if ((check != "1" || SameClientAddress(otherAddress, session->GetClientAddress())) &&
                    mgr.TimeoutWebSession(other, 1) == 0)
                    response->SetStatus(status);
            }
            // An administrator must be able to tell who holds the name (a web
            // session whose client went away stays until its time-out).
            if (response->GetStatus() == 8)
                LogMessageForDatabase(kLogActivity,
                                      "A log-on of " + std::string(logon.m_userName.GetCString()) +
                                          " from [" + session->GetClientAddress() +
                                          "] was refused because the user is already logged in (session " +
                                          std::to_string(other) + " from [" + otherAddress + "]).",
                                      0, databaseId, logon.m_userName.GetCString());
        }
    }

    if (succeeded()) {
        if (cache == nullptr) {
            LogMessage(kLogActivity, "The CAXThread HandleLogonRequest failed for address, " +
                                         session->GetClientAddress() +
                                         ", because the sever could not get a cache lock for database ID " +
                                         std::to_string(databaseId) + ".");
        } else if (cache->GetDatabaseLockSession() != 0 || cache->GetDatabaseLockOwner() != 0) {
            // A lock held by a session or by a user closes the project to the log-on, with status
            // 22. The earlier status is saved because the branch for web owners below may put it
            // back.
            const uint8_t status = response->GetStatus();
            const std::string holder = cache->GetUserNameById(cache->GetDatabaseLockOwner());
            response->SetStatus(22);
            response->SetMessageText(holder.empty() ? "Database locked by Administrator."
                                                    : ("Database locked by: " + holder).c_str());
            // A web user with right 75 may end a web session that holds the lock. Status 35 tells
            // the client that this is possible, and the session is ended only if the log-on came
            // with m_flag set. With m_flag 0 the answer stays 35; with m_flag 1 and a 0 from
            // TimeoutWebSession the earlier status returns and the text is emptied.
            if (web && session->HasSecurityRight(75)) {
                const int32_t ownerSession = cache->GetDatabaseLockSession();
                bool ownerIsWeb = false;
                // The result is gathered with an or, so that a session visited after the owner
                // does not reset it.
                mgr.ForEach([&](CAXSession& s) {
                    ownerIsWeb =
                        ownerIsWeb || (s.GetSessionId() == ownerSession && s.HasFlag(CAXSession::kFlagWeb));
                });
                if (ownerIsWeb) {
                    response->SetStatus(35);
                    if (logon.m_flag != 0 && mgr.TimeoutWebSession(ownerSession, 1) == 0) {
                        response->SetStatus(status);
                        response->SetMessageText("");
                        LogMessage(
                            kLogActivity,
                            ThreadFormat1("Ambrix Pro Web client at [%s] forced the logout of a web client with an "
                                    "admin lock.",
                                    session->GetClientAddress()));
                    }
                }
            }
        }
    }

    if (succeeded()) {
        // Listed in one step with the search for another session of the
        // user: of two log-ons of one user at the same moment, one is listed.
        CAXSession* raw = session.get();
        raw->SetThreadMgr(&GetThreadMgr());
        // Zero means the session is now listed. A positive value means the user already has
        // another session and gives status 8; a negative one means the session could not be listed
        // and gives 106. Add-ins and test tools pass false for the second argument, in line with
        // the stage above that leaves them out.
        const int32_t other = mgr.AddUnlessUserHasSession(raw, !addIn && !testTool, true, true, web);
        if (other == 0) {
            // Listed with its mutex held; attaching locks it once more for the
            // thread, so the listing's hold goes afterwards.
            AttachSessionLocked(std::move(session), this);
            raw->GetMutex().Unlock();
            response->SetSessionId(raw->GetSessionId());
        } else {
            response->SetStatus(other > 0 ? 8 : kThreadStatusBusy);
        }
    }
    return response;
}

// Serves both the user and the admin log-off. The session answers the request first, is then
// unlisted, and gives up its locks before the answer is sent, so a client that has its answer no
// longer holds any through it. Without a session the log-off is still answered, with a fresh
// response. The id -1 in the answer means no session, as in a Connect.
void CAXServerThread::HandleLogoffRequest(CAXRequest& request) {
    const bool admin = request.GetType() == kTypeAdminLogoff;
    try {
        std::unique_ptr<CAXRequestResponse> response;
        CAXSession* session = GetSession();
        if (session != nullptr) {
            response = session->HandleRequest(request);
            std::unique_ptr<CAXSession> gone = UnlistSession();
            gone->ReleaseSessionLocks();
        }
        if (!response) {
            response = std::make_unique<CAXRequestResponse>();
            response->CopyHeaderFrom(request);
        }
        response->SetSessionId(-1);
        SendResponse(*response);
    } catch (...) {
        LogMessage(kLogError, admin ? "Exception encountered in CAXThread HandleAdminLogoffRequest."
                                    : "Exception encountered in CAXThread HandleLogoffRequest.");
    }
}

// A connection that already has a session (status 8) or did not connect as an admin kind (status
// 5) is refused before the brake, so it uses up no turn. The session is created afresh for each
// attempt and is destroyed on return unless InstallSession takes it.
void CAXServerThread::HandleAdminLogonRequest(CAXRequest& request) {
    std::unique_ptr<CAXRequestResponse> response;
    if (GetSession() != nullptr || (GetFlags() & (kKindAdminUtility | kKindWebAdmin)) == 0) {
        response = std::make_unique<CAXRequestResponse>();
        response->CopyHeaderFrom(request);
        response->SetStatus(GetSession() != nullptr ? 8 : 5);
        SendResponse(*response);
        return;
    }
    auto* logon = dynamic_cast<CAXRequestAdminLogon*>(&request);
    const std::string key = LogonKey(logon != nullptr ? logon->m_loginName.GetCString() : "");
    const LogonTurn turn = AwaitLogonTurn(CLogonBrake::kPartyAdministrator, key);
    if (turn == LogonTurn::kEnded) return;
    if (turn == LogonTurn::kRefused) {
        response = std::make_unique<CAXRequestResponse>();
        response->CopyHeaderFrom(request);
        response->SetStatus(kThreadStatusBusy);
        SendResponse(*response);
        return;
    }
    std::unique_ptr<CAXSession> session = CreateAdminSession();
    CAXSessionRegistry* registry = GetThreadMgr().GetSessionRegistry();
    if (!session || registry == nullptr) {
        response = std::make_unique<CAXRequestResponse>();
        response->CopyHeaderFrom(request);
        response->SetStatus(15);
        // The turn was granted, so its outcome has to be reported even though nobody was checked.
        // Status 15 is neither 3 nor 4, so the attempt is released without counting as a failure.
        NoteLogonOutcome(CLogonBrake::kPartyAdministrator, key, 15, false);
        SendResponse(*response);
        return;
    }
    session->SetSessionId(registry->GenerateSessionCookie(0));
    session->SetThreadMgr(&GetThreadMgr());
    session->SetSessionRegistry(registry);
    session->SetClientAddress(Address());
    if (GetFlags() & kKindWebAdmin) session->SetFlags(CAXSession::kFlagWeb);
    response = session->HandleRequest(request);
    // A null answer is turned into status 16, so that the tests below have a response to read.
    if (!response) {
        response = std::make_unique<CAXRequestResponse>();
        response->CopyHeaderFrom(request);
        response->SetStatus(16);
    }
    bool ok = !response->HasFlags(CAXRequest::kFlagError) || response->GetStatus() == 148;
    // Only one administrator may be logged on. The new session is not listed yet, so any count
    // above 0 is somebody else's. The test follows the session's own check, so only a log-on that
    // would otherwise have passed gets status 8 from here.
    if (ok && registry->CountSessions(CAXSession::kFlagAdminSession) > 0) {
        response->SetStatus(8);
        ok = false;
    }
    if (!ok && response->GetStatus() == 8) {
        LogMessageForDatabase(
            kLogActivity,
            ThreadFormat1("An attempt to log into the server database from [%s] failed because an "
                    "administrator was already logged into the server.",
                    Address()),
            0, -2, session->GetUserName());
    }
    // ok is passed on instead of being worked out from the status again. A log-on that passed its
    // check but met another administrator arrives here with status 8 and false, and is released:
    // neither a success nor a failed guess.
    NoteLogonOutcome(CLogonBrake::kPartyAdministrator, key, response->GetStatus(), ok);
    if (ok) {
        response->SetSessionId(session->GetSessionId());
        InstallSession(std::move(session));
    }
    SendResponse(*response);
}

void CAXServerThread::HandleHandshakeRequest(CAXRequest& request) {
    HandleSessionRequest(request);
}

// The session is not asked to handle the request; that the connection has one is taken as proof of
// the log-on.
void CAXServerThread::HandleGetAboutTextRequest(CAXRequest& request) {
    CAXRequestGetAboutTextResp response;
    response.CopyHeaderFrom(request);
    if (GetSession() != nullptr) {
        response.SetAboutText(kServerVersionText);
    } else {
        response.SetStatus(17);
        response.SetMessageText("Client not logged in.");
        LogMessage(kLogActivity,
                   ThreadFormat1("An attempt to obtain server version information from [%s] failed because "
                           "client was not logged in.",
                           Address()));
    }
    SendResponse(response);
}

// Follows the same steps as HandleAdminLogonRequest, for connections accepted as a help-desk or
// source-control server. Both kinds share one brake party, so failures under a name count together
// whichever of the two they came through.
void CAXServerThread::HandleServerLogonRequest(CAXRequest& request) {
    if (GetSession() != nullptr || (GetFlags() & (kKindHelpDeskServer | kKindSourceControlServer)) == 0) {
        CAXRequestResponse response;
        response.CopyHeaderFrom(request);
        response.SetStatus(GetSession() != nullptr ? 8 : 5);
        SendResponse(response);
        return;
    }
    // Guessed passwords are braked as on every other log-on path.
    auto* logon = dynamic_cast<CAXRequestServerLogon*>(&request);
    const std::string key = LogonKey(logon != nullptr ? logon->GetFirstText().GetCString() : "");
    const LogonTurn turn = AwaitLogonTurn(CLogonBrake::kPartySourceControl, key);
    if (turn == LogonTurn::kEnded) return;
    if (turn == LogonTurn::kRefused) {
        CAXRequestResponse response;
        response.CopyHeaderFrom(request);
        response.SetStatus(kThreadStatusBusy);
        SendResponse(response);
        return;
    }
    CAXSessionRegistry* registry = GetThreadMgr().GetSessionRegistry();
    auto session = std::make_unique<CAXServerSession>(context_, &GetThreadMgr().GetClock());
    session->SetSessionId(registry != nullptr ? registry->GenerateSessionCookie(0) : 0);
    session->SetThreadMgr(&GetThreadMgr());
    session->SetSessionRegistry(registry);
    session->SetClientAddress(Address());
    // CAXServerSession never answers null, so no check is needed as on the admin path. The error
    // flag alone decides here: status 148 gets no exception, unlike on the user and admin paths.
    std::unique_ptr<CAXRequestResponse> response = session->HandleRequest(request);
    NoteLogonOutcome(CLogonBrake::kPartySourceControl, key, response->GetStatus(),
                     !response->HasFlags(CAXRequest::kFlagError));
    // A failed log-on leaves no session behind.
    if (!response->HasFlags(CAXRequest::kFlagError) && registry != nullptr) {
        response->SetSessionId(session->GetSessionId());
        InstallSession(std::move(session));
    }
    SendResponse(*response);
}

// Needs an accepted Connect but no log-on. It answers from the registration state the context
// reports, with the same status 127 that Connect gives when the server is not registered.
void CAXServerThread::HandleVerifyDirectoryServerConnection(CAXRequest& request) {
    CAXRequestResponse response;
    response.CopyHeaderFrom(request);
    if (!context_.IsRegisteredWithDirectoryServer()) response.SetStatus(127);
    SendResponse(response);
}

// Looks at nothing but the request's header, which it copies, so any accepted client can use it to
// see that its connection is being served.
void CAXServerThread::HandleTestingRequest(CAXRequest& request) {
    CAXRequestTestingResp response;
    response.CopyHeaderFrom(request);
    SendResponse(response);
}
