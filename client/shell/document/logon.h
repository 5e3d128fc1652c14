// The windowless half of connecting and logging on: the Connect exchange that
// brings the server's database list, one log-on attempt that opens the
// database's document (and leads through the password change the server may
// demand with status 148), and that password change itself. The log-in and
// server dialogs of the client's windows call these; the texts they show go
// through the client services (client_services.h). User-interface thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class CAXBackendServer;
class CAXDropdownData;
class CAXRequestLogonResp;
class CDBDoc;
class CGeneralPrefs;

namespace ax::client {

// Connects to the address and port and sends Connect as the desktop client
// (10 seconds' wait). The server's database list (at least one entry), or
// null after showing why: the server's own text (status 127), the
// connection's status text, or "There was not a response from the server"
// for an empty list. The connection stays connected only with a list.
std::unique_ptr<CAXDropdownData> ConnectAndListDatabases(CAXBackendServer& connection, const char* address,
                                                         int port);

// The client kinds a Connect names.
constexpr uint16_t kDesktopClient = 1;
constexpr uint16_t kAddInClient = 12;

// The Connect exchange as a client of the kind, on a connection that is up,
// telling nobody: the server's database list, or null with *why (the
// server's text, or why the exchange failed).
std::unique_ptr<CAXDropdownData> ExchangeConnect(CAXBackendServer& connection, std::string* why,
                                                 uint16_t clientKind);

// The Connect exchange alone, on a connection that is up: the same list,
// texts and outcome as ConnectAndListDatabases after its connecting.
std::unique_ptr<CAXDropdownData> ListDatabases(CAXBackendServer& connection);

// A connection the server dropped (IsConnectionLost) is opened again to the
// same server and sends Connect as a client of the kind, quietly: true when
// the server answered with its databases (the connection is then up and not
// logged on); otherwise the connection stays lost. A connection that is not
// lost: whether it is up.
bool ReconnectToServer(CAXBackendServer& connection, uint16_t clientKind = kDesktopClient);

// One quiet log-on to the database by its id: the response (the connection
// has its session id), or null with the status the server answered (0 when
// none came).
std::unique_ptr<CAXRequestLogonResp> LogOnAgain(CAXBackendServer& connection, int32_t databaseId,
                                                const char* userName, const char* password, uint8_t* status);

// Why the server refused the last request: its own message, or the
// connection's status text when it sent none.
std::string RefusalText(CAXBackendServer& connection);

// The status of a log-on the server refused only because another user
// changes the project alone (a value list, the custom fields or the
// workflow): the password was right, and the project opens again once that
// user is done.
constexpr uint8_t kLogOnProjectLocked = 22;

// Who holds the project, from the text of the refusal with
// kLogOnProjectLocked that the connection received last: the user the
// server names, else "an administrator".
std::string ProjectLockHolder(CAXBackendServer& connection);

struct LogonResult {
    // The opened document; null when the attempt failed.
    std::unique_ptr<CDBDoc> document;
    // The server demanded a new password and the user cancelled it.
    bool passwordChangeCancelled = false;
};

// One log-on with the user name, password and the database of that name
// (exact comparison); a connection the server dropped meanwhile is made
// afresh first (ReconnectToServer). Success opens a new document with the response and
// remembers user name and database in prefs (the password only in memory,
// general_prefs.h). Failure shows the server's text (or the connection's
// status text). Status 148: the password change runs; when it succeeds the
// document opens as on success, when it is cancelled passwordChangeCancelled
// is set.
LogonResult LogonToDatabase(CAXBackendServer& connection, CGeneralPrefs* prefs,
                            const CAXDropdownData& databases, const char* userName, const char* password,
                            const char* databaseName);

// Asks for a new password (twice, through the services) and sends it with
// request 262, together with the password it replaces (the one the log-on
// was made with, which the server checks), until the server takes one; each
// refusal shows the connection's status text and asks again. True with
// *newPassword when the server took it (the connection then has the
// response's session id), false when the user cancelled.
bool ChangeUserPassword(CAXBackendServer& connection, const char* oldPassword, std::string* newPassword);

}  // namespace ax::client
