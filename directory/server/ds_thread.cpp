/*
 * Serves one client connection of the directory server, from the connect handshake over the log-on
 * to the requests of a session. An accepted Connect marks the thread with the client's kind, a
 * log-on needs that mark and attaches a session, and later requests go to that session. Password
 * checks first ask the log-on brake held by the thread manager, which may delay or refuse them. A
 * check that went ahead is then reported back as succeeded, failed or released before its answer
 * is sent.
 */
#include "directory/server/ds_thread.h"

#include <cctype>
#include <cstdio>

#include "messages/directory/ds_messages.h"
#include "directory/server/ds_cache.h"
#include "directory/server/ds_sessions.h"
#include "foundation/protocol/ax_connection_messages.h"
#include "foundation/protocol/ax_crypt.h"
#include "foundation/protocol/ax_socket.h"
#include "server/runtime/error_log.h"
#include "server/runtime/repeated_rows.h"
#include "server/runtime/session.h"

namespace {

constexpr const char* kVersionText = "1.0.3 (Linux)";
constexpr const char* kAmbrixClient = "You are attempting to connect to a Norvane Directory Server from a "
                                      "Ambrix Pro Client.  Check the port number.";
constexpr const char* kWexmoorClient = "You are attempting to connect to a Norvane Directory Server from a "
                                       "Wexmoor SCM Client.  Check the port number.";
constexpr const char* kVelquistClient = "You are attempting to connect to a Norvane Directory Server from a "
                                        "Velquist Client.  Check the port number.";
constexpr const char* kIncompatible = "Incompatible Client/Server Applications!";

// The format must take exactly two strings, the address first. A null second text becomes empty,
// and a result longer than 2047 characters is cut.
std::string Format2(const char* format, const std::string& a, const char* b) {
    char line[2048];
    std::snprintf(line, sizeof line, format, a.c_str(), b ? b : "");
    return line;
}

}  // namespace

// Both results point to string literals and need no freeing; they are left untouched when the kind
// has no row. The log text is itself a format for Format2, taking the address and then the
// response text. Kinds 22 and 23 are missing because Connect accepts them, and 18 has no row
// either, so it ends as an unknown client type.
bool GetDSRefusedClientTexts(uint16_t kind, const char** responseText, const char** logText) {
    struct Row {
        uint16_t kind;
        const char* response;
        const char* log;
    };
    static const Row kRows[] = {
        {1, kAmbrixClient, "Ambrix Pro PC client attempted to connect to Directory server from [%s]: %s "},
        {2, kAmbrixClient, "Ambrix Pro Mac client attempted to connect to Directory server from [%s]: %s "},
        {3, kAmbrixClient, "Ambrix Pro CGI client attempted to connect to Directory server from [%s]: %s "},
        {4, kAmbrixClient, "Ambrix Pro Admin client attempted to connect to Directory server from [%s]: %s "},
        {5, kIncompatible, "Brennet Client attempted to connect to Ambrix server from [%s]: %s "},
        {6, kIncompatible, "Brennet Client attempted to connect to Ambrix server from [%s]: %s "},
        {7, kIncompatible, "Brennet CGI attempted to connect to Ambrix server from [%s]: %s "},
        {8, kIncompatible, "Brennet Admin Tool attempted to connect to Ambrix server from [%s]: %s "},
        {9, kAmbrixClient, "Brennet server attempted to connect to Directory server from [%s]: %s "},
        {10, kIncompatible, "Ambrix server attempted to connect to Ambrix server from [%s]: %s "},
        {11, kAmbrixClient,
         "Ambrix Pro Admin CGI client attempted to connect to Directory server from [%s]: %s "},
        {12, kAmbrixClient,
         "Ambrix Pro AddIn client attempted to connect to Directory server from [%s]: %s "},
        {13, kWexmoorClient, "Wexmoor SCM Client attempted to connect to Directory server from [%s]: %s "},
        {14, kWexmoorClient,
         "Wexmoor SCM CLI Client attempted to connect to Directory server from [%s]: %s "},
        {15, kWexmoorClient, "Wexmoor SCM SCCI attempted to connect to Directory server from [%s]: %s "},
        {16, kAmbrixClient, "Wexmoor SCM server attempted to connect to Directory server from [%s]: %s "},
        {17, kAmbrixClient, "Ambrix Pro SOAP client attempted to connect to Directory server from [%s]: %s "},
        {19, kVelquistClient, "Velquist CGI client attempted to connect to Directory server from [%s]: %s "},
        {20, kVelquistClient,
         "Velquist Admin CGI client attempted to connect to Directory server from [%s]: %s "},
        {21, kVelquistClient, "Velquist SOAP client attempted to connect to Directory server from [%s]: %s "},
    };
    for (const Row& row : kRows) {
        if (row.kind == kind) {
            *responseText = row.response;
            *logText = row.log;
            return true;
        }
    }
    return false;
}

CDSThread::CDSThread(CNVThreadMgr& mgr, std::unique_ptr<CAXSocket> socket, CDSServerContext& context)
    : CAXThread(mgr, std::move(socket)), m_context(context) {}

// The result serves as a key for the brake as well as for log lines, so the calls made during one
// attempt have to yield the same text.
std::string CDSThread::Address() const {
    std::string address;
    GetClientAddress(address);
    return address;
}

// Picks the handler by type number; what no case finishes goes on to the general session handling.
// An exception ends here with a log entry, so it does not reach the caller, and this function
// sends no answer for it.
void CDSThread::HandleRequest(CAXRequest& request) {
    try {
        switch (request.GetType()) {
            case 1:
                // The type number alone does not prove the class, so a request numbered 1 that is
                // not a Connect falls through to the session handling.
                if (auto* connect = dynamic_cast<CAXRequestConnect*>(&request)) {
                    HandleConnectRequest(*connect);
                    return;
                }
                break;
            case 121: HandleGetAboutTextRequest(request); return;
            case kDSAdminLogon: HandleLogonRequest(request, true); return;
            case kDSServerLogon: HandleLogonRequest(request, false); return;
            case kDSAdminLogoff: HandleAdminLogoffRequest(request); return;
            case kDSUserLogon:
            case kDSAXAdminLogon:
            case kDSProductUserChangePassword:
                // These three carry a user's password and so pass the brake first. False means
                // that nothing was sent and the general path must still answer; true means the
                // request is finished.
                if (HandleCheckedByProductServer(request)) return;
                break;
            default: break;
        }
        HandleSessionRequest(request);
    } catch (...) {
        LogUnexpectedError(kLogError, "CDSThread::HandleRequest");
    }
}

// Refuses in order of detail: known wrong products with their own text, then unknown kinds, then a
// wrong protocol version. Only after these does it look at encryption. Each refusal returns before
// the flags are set, so the connection stays without a kind and a log-on on it gets status 5.
void CDSThread::HandleConnectRequest(CAXRequestConnect& request) {
    const std::string address = Address();
    const uint16_t kind = request.GetClientKind();
    auto refuse = [&](const char* text, const std::string& line) {
        CAXRequestResponse response;
        response.CopyHeaderFrom(request);
        response.SetStatus(10);
        response.SetMessageText(text);
        LogMessage(kLogActivity, line);
        SendResponse(response);
    };
    const char* refusal = nullptr;
    const char* logLine = nullptr;
    if (GetDSRefusedClientTexts(kind, &refusal, &logLine)) {
        refuse(refusal, Format2(logLine, address, refusal));
        return;
    }
    if (kind != 22 && kind != 23) {
        refuse("", Format2("Unknown client type attempted to connect to Ambrix Pro server from [%s]: %s ",
                           address, ""));
        return;
    }
    // From here on the kind is either 22, the admin program, or 23, a product server.
    const bool admin = kind == 22;
    const uint16_t expected = GetClientProtocolVersion(kind);
    // The versions must be equal; a newer client is refused just like an older one. The comparison
    // only picks the text: if the server expected 7, a client with 6 would be told to install the
    // new version, and one with 8 that the server is behind.
    if (request.GetProtocolNumber() != expected) {
        const bool serverNewer = expected > request.GetProtocolNumber();
        const char* text =
            admin
                ? (serverNewer
                       ? "The directory server application has been updated to a newer version.\nPlease "
                         "install the new version of the directory server admin utility."
                       : "The directory server admin utility is newer than the directory server.\nPlease "
                         "contact your administrator for the correct version of directory server.")
                : (serverNewer
                       ? "The directory server has been access by an older version of the Ambrix or Wexmoor "
                         "server.\nPlease install the new version of the Ambrix or Wexmoor server"
                       : "The directory server has been accessed by a newer version of the Ambrix or Wexmoor "
                         "server.\nPlease contact your administrator for the correct version of the "
                         "directory server.");
        refuse(text, Format2("Connection error from [%s]: %s ", address, text));
        return;
    }
    CAXRequestConnectResp response;
    response.CopyHeaderFrom(request);
    // Means no session yet; the real id comes with the answer to a successful log-on.
    response.SetSessionId(-1);
    response.SetWelcomeText(admin ? "Welcome to Directory Server Admin" : "Welcome to Directory Server");
    CDSDbOptions options;
    // Without a cache or readable options the handshake goes on with default options, which then
    // decide whether a cipher is needed.
    if (m_context.cache == nullptr || !m_context.cache->ReadDSDbOptions(options)) options = CDSDbOptions();
    response.SetKeyValue(0);
    if (options.m_transactionEncryption && !GetSocket()->IsEnciphering()) {
        // May turn the response into a refusal, which is why the status is read again before the
        // kind is marked.
        AgreeConnectCipher(request, response, address);
    }
    // Only an accepted Connect marks the client kind: a refused client
    // (wrong cipher among others) cannot log on afterwards.
    if (response.GetStatus() == 0) SetFlags(admin ? kDSKindAdmin : kDSKindProductServer);
    SendResponse(response);
}

// Creates the session first and lets it judge the log-on, but attaches it to the thread only when
// the status is 0. On the other paths the session is destroyed on return, so a failed client can
// try again on the same connection.
void CDSThread::HandleLogonRequest(CAXRequest& request, bool admin) {
    auto plain = [&](uint8_t status) {
        CAXRequestResponse response;
        response.CopyHeaderFrom(request);
        response.SetStatus(status);
        SendResponse(response);
    };
    // One session per connection: a second log-on is refused with 8 before the brake is asked, so
    // it counts neither as a success nor as a failure.
    if (GetSession() != nullptr) {
        plain(8);
        return;
    }
    // The mark has to fit the log-on: a connection accepted as a product server cannot log on as
    // an administrator, nor the other way round.
    if ((GetFlags() & (admin ? kDSKindAdmin : kDSKindProductServer)) == 0) {
        plain(5);
        return;
    }
    // Guessed passwords (an administrator's, the communication password) are
    // answered ever more slowly, per login name and per address; the right
    // one still gets in once its turn came.
    // Wrong administrator log-ons made on a product server's machine count
    // for administrators alone, and a product server that holds its mark
    // waits for its own failures alone: neither wrong administrators nor a
    // client that claims to be a product server from its address hold back
    // the log-ons that its users' log-ons need.
    const char* party = admin ? CLogonBrake::kPartyAdministrator : CLogonBrake::kPartyProductServer;
    CLogonBrake& brake = GetThreadMgr().GetLogonBrake();
    std::string login;
    if (admin) {
        if (auto* logon = dynamic_cast<CDSRequestAdminLogon*>(&request))
            login = logon->m_loginName.GetCString() != nullptr ? logon->m_loginName.GetCString() : "";
    } else if (auto* logon = dynamic_cast<CDSRequestServerLogon*>(&request)) {
        // A product server has no login name: the mark its last log-on from
        // this address was given stands for one. Any other mark (none, one
        // made up, one given at another address) is no key at all: such an
        // attempt is known by its address alone, so that a fresh mark with
        // each guess never escapes the brake of that address.
        const char* presented = logon->m_mark.GetCString();
        if (presented != nullptr && brake.KnownGood(party, presented, Address())) login = presented;
    }
    // An administrator's name not braked by its own failures is checked at
    // once; its address's turn is waited only when it fails.
    CLogonBrake::Attempt attempt;
    // The attempt filled in here identifies this try and must be handed to the Succeeded, Failed
    // or Released call that ends it.
    const auto wait = brake.Admit(party, login, Address(), &attempt);
    // Beyond the longest wait the thread does not pause at all: it answers 106 without looking at
    // the password. Note decides whether this refusal gets a log line, so that repeated tries from
    // one address need not each write one.
    if (wait > brake.MaxWait()) {
        if (GetThreadMgr().GetRepeatedRows().Note(CRepeatedRows::Kind::kBrakedLogon, Address()))
            LogMessage(kLogActivity, std::string("A log-on of ") + (admin ? "an administrator" : "a product server") +
                                         " from [" + Address() + "] was refused because too many log-ons failed "
                                         "from there; it may be tried again later.");
        plain(106);
        return;
    }
    // A false result means the thread is to end. The password was not checked, so the attempt is
    // released, and no answer is sent.
    if (wait > ax::platform::Clock::Duration::zero() && !PauseUnlessKilled(wait)) {
        brake.Released(party, login, Address(), attempt);
        return;
    }
    CDSSessionContext context;
    context.cache = m_context.cache;
    context.tracker = m_context.tracker;
    context.programFolder = m_context.programFolder;
    std::unique_ptr<CDSSession> session;
    if (admin)
        session = std::make_unique<CDSAdminSession>(context);
    else
        session = std::make_unique<CDSServerSession>(context);
    CAXSessionRegistry* registry = GetThreadMgr().GetSessionRegistry();
    // Drawn before the log-on is judged, because the session carries its id while it handles the
    // request. Without a registry the id is 0.
    const int32_t id = registry != nullptr ? registry->GenerateSessionCookie(0) : 0;
    session->SetSessionId(id);
    session->SetClientAddress(Address());
    session->SetThreadMgr(&GetThreadMgr());
    session->SetSessionRegistry(registry);
    // Stays valid after the unique_ptr is moved further down, since only the ownership changes.
    // The status sender may capture it because the session itself stores that function and so does
    // not outlive its target.
    CDSSession* raw = session.get();
    raw->SetStatusSender([raw](const char* text) { raw->SendStatusToClient(text); });
    std::unique_ptr<CAXRequestResponse> response = raw->HandleRequest(request);
    const uint8_t status = response->GetStatus();
    if (status == 0) {
        brake.Succeeded(party, login, Address(), attempt);
        if (auto* accepted = dynamic_cast<CDSRequestServerLogonResp*>(response.get())) {
            // A known good mark stays its mark; a product server that
            // presented none, or one not known good here, gets a new one.
            const std::string mark = login.empty() ? CLogonBrake::NewMark() : login;
            if (!mark.empty()) {
                // Records the mark as good for this address, so that the KnownGood test above
                // accepts it at the next log-on. The earlier Succeeded call ended the attempt
                // under the key it was admitted with, which is empty for a server without a known
                // mark.
                brake.Succeeded(party, mark, Address());
                accepted->m_mark.Assign(mark.c_str());
            }
        }
    } else if (status == 3 || status == 4) {
        // A failure can owe a further wait, served before the answer goes out, so the client
        // learns of the failure only afterwards. If the thread is ended meanwhile, nothing is left
        // to release, because Failed has already closed the attempt.
        const auto owed = brake.Failed(party, login, Address(), attempt);
        if (owed > ax::platform::Clock::Duration::zero() && !PauseUnlessKilled(owed)) return;
    } else {
        brake.Released(party, login, Address(), attempt);
    }
    if (response->GetStatus() == 0) {
        // The session is attached before it is listed in the registry, and the id goes into the
        // answer because the client's later requests have to carry it.
        AttachSessionLocked(std::move(session), this);
        if (registry != nullptr) registry->AddSession(raw);
        response->SetSessionId(id);
    }
    SendResponse(*response);
}

// Checks a user's password on behalf of a logged-on product server. It returns false before
// touching the brake when the session, its id or the request's class does not fit, and true once
// the request is answered or dropped because the thread ends.
bool CDSThread::HandleCheckedByProductServer(CAXRequest& request) {
    CAXSession* session = GetSession();
    if (session == nullptr || session->GetSessionId() != request.GetSessionId() ||
        dynamic_cast<CDSServerSession*>(session) == nullptr)
        return false;
    std::string login;
    std::string client;
    const char* party = CLogonBrake::kPartyUser;
    // Covers both kinds of user log-on. The one for administrators is counted under their own
    // party, so its failures stay apart from those of ordinary users.
    if (auto* logon = dynamic_cast<CDSUserLogonBody*>(&request)) {
        login = logon->m_loginName.GetCString() != nullptr ? logon->m_loginName.GetCString() : "";
        client = logon->m_clientAddress.GetCString() != nullptr ? logon->m_clientAddress.GetCString() : "";
        if (request.GetType() == kDSAXAdminLogon) party = CLogonBrake::kPartyAdministrator;
    } else if (auto* change = dynamic_cast<CDSRequestProductUserChangePassword*>(&request)) {
        login = change->m_loginName.GetCString() != nullptr ? change->m_loginName.GetCString() : "";
    } else {
        return false;
    }
    // The user's address as the product server names it, behind the product
    // server's own: a client that claims to be a product server chooses the
    // name, never the address it speaks from.
    const std::string place = Address() + " for [" + client + "]";
    CLogonBrake& brake = GetThreadMgr().GetLogonBrake();
    CLogonBrake::Attempt attempt;
    const auto wait = brake.Admit(party, login, place, &attempt);
    // Returns true so that a path can send its answer and finish in one statement.
    auto answer = [&](std::unique_ptr<CAXRequestResponse> response) {
        SendResponse(*response);
        return true;
    };
    if (wait > brake.MaxWait()) {
        if (GetThreadMgr().GetRepeatedRows().Note(CRepeatedRows::Kind::kBrakedLogon, Address()))
            LogMessage(kLogActivity, "A password check asked by the product server at [" + Address() +
                                         "] was refused because too many checks failed; it may be asked again "
                                         "later.");
        auto busy = std::make_unique<CAXRequestResponse>();
        busy->CopyHeaderFrom(request);
        busy->SetStatus(106);
        return answer(std::move(busy));
    }
    // As in the server's own log-on: a thread that is ending gives the attempt back unjudged. It
    // returns true so that the caller does not pass the request on to the session after all.
    if (wait > ax::platform::Clock::Duration::zero() && !PauseUnlessKilled(wait)) {
        brake.Released(party, login, place, attempt);
        return true;
    }
    std::unique_ptr<CAXRequestResponse> response = session->HandleRequest(request);
    // A missing response is treated as status 16, which counts neither for nor against the user;
    // the answer itself is built further down.
    const uint8_t status = response ? response->GetStatus() : 16;
    // Status 148 counts as a right password here. The session tests get it for a user who must
    // change the password and for a new password equal to the current one, both with the right
    // password given.
    if (status == 0 || status == 148) {
        brake.Succeeded(party, login, place, attempt);
    } else if (status == 3 || status == 4) {
        const auto owed = brake.Failed(party, login, place, attempt);
        if (owed > ax::platform::Clock::Duration::zero() && !PauseUnlessKilled(owed)) return true;
    } else {
        brake.Released(party, login, place, attempt);
    }
    if (!response) {
        response = std::make_unique<CAXRequestResponse>();
        response->CopyHeaderFrom(request);
        response->SetStatus(16);
    }
    return answer(std::move(response));
}

// Answers even when nobody is logged on, then with a bare response that has only the request's
// header copied. The session handles the request before it is unlisted, since it makes the answer
// itself.
void CDSThread::HandleAdminLogoffRequest(CAXRequest& request) {
    std::unique_ptr<CAXRequestResponse> response;
    CAXSession* session = GetSession();
    if (session != nullptr) {
        response = session->HandleRequest(request);
        UnlistSession();
    }
    if (!response) {
        response = std::make_unique<CAXRequestResponse>();
        response->CopyHeaderFrom(request);
    }
    // The same value as in the answer to Connect: the client has no session from here on.
    response->SetSessionId(-1);
    SendResponse(*response);
}

// The version is told only to a client with a session; others get 17 and a line in the log.
void CDSThread::HandleGetAboutTextRequest(CAXRequest& request) {
    CAXRequestGetAboutTextResp response;
    response.CopyHeaderFrom(request);
    if (GetSession() != nullptr) {
        response.SetAboutText(kVersionText);
    } else {
        response.SetStatus(17);
        response.SetMessageText("Client not logged in.");
        // The format ends in a second placeholder only because Format2 passes two strings; the
        // empty one leaves no trace in the line.
        LogMessage(kLogActivity,
                   Format2("An attempt to obtain server version information from [%s] failed because "
                           "client was not logged in.%s",
                           Address(), ""));
    }
    SendResponse(response);
}
