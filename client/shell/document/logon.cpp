/*
 * Takes a client from a closed connection to an open document. ConnectAndListDatabases goes
 * through ListDatabases to ExchangeConnect, and the list it yields is what LogonToDatabase
 * searches for the id to log on with. ExchangeConnect, ReconnectToServer and LogOnAgain report
 * only through their results, while ListDatabases, ChangeUserPassword and LogonToDatabase also
 * show warnings. The functions share the connection: accepted log-ons and password changes set its
 * session id, and its status and detail texts explain a failure, so they are read before the next
 * exchange.
 */
#include "client/shell/document/logon.h"

#include "client/shell/document/client_strings.h"
#include "client/shell/document/db_doc.h"
#include "client/shell/document/general_prefs.h"
#include "client/shell/services/client_services.h"
#include "foundation/protocol/ax_backend_server.h"
#include "foundation/protocol/ax_connection_messages.h"
#include "foundation/values/ax_dropdown.h"
#include "foundation/values/ax_req_buffer.h"
#include "messages/ax_all_messages.h"
#include "messages/ax_logon_messages.h"
#include "messages/ax_session_messages.h"

namespace ax::client {

namespace {

constexpr int kConnectWaitSeconds = 10;
constexpr uint8_t kStatusServerText = 127;

std::string StatusText(CAXBackendServer& connection) {
    CAXString text;
    connection.GetStatusText(text);
    return StdString(text);
}

// The log-on response is only lent: in LogonToDatabase the response pointer still owns it and
// destroys it when that function returns.
std::unique_ptr<CDBDoc> OpenDocument(CAXBackendServer& connection, int32_t databaseId, const char* databaseName,
                                     CAXRequestLogonResp* logon) {
    auto document = std::make_unique<CDBDoc>();
    document->SetDatabaseName(databaseName != nullptr ? databaseName : "");
    document->OpenDocument(databaseId, logon, &connection);
    return document;
}

}  // namespace

std::unique_ptr<CAXDropdownData> ConnectAndListDatabases(CAXBackendServer& connection, const char* address,
                                                         int port) {
    // The client's answers are read by the classes of every shared family.
    RegisterAllMessages();
    if (connection.GetSocket() == nullptr) connection.CreateSocket(true);
    if (!connection.Connect(address, port)) {
        ShowWarning(StatusText(connection));
        return nullptr;
    }
    return ListDatabases(connection);
}

std::unique_ptr<CAXDropdownData> ExchangeConnect(CAXBackendServer& connection, std::string* why,
                                                 uint16_t clientKind) {
    // Registered here as well because ReconnectToServer arrives without passing through
    // ConnectAndListDatabases.
    RegisterAllMessages();
    CAXRequestConnect connect;
    connect.SetClientKind(clientKind);
    std::unique_ptr<CAXRequestResponse> response;
    if (connect.PrepareForSend() && connection.TransactWithTimeout(&connect, response, kConnectWaitSeconds)) {
        auto* greeting = dynamic_cast<CAXRequestConnectResp*>(response.get());
        if (greeting != nullptr && greeting->GetDatabaseList()->GetCount() > 0) {
            // The greeting's list dies with the response, so it is copied through its wire form;
            // the position moves past the header before the copy is read.
            CAXReqBuffer buffer;
            greeting->GetDatabaseList()->WriteToBuffer(buffer);
            buffer.SetPosition(CAXReqBuffer::kHeaderSize);
            auto list = std::make_unique<CAXDropdownData>();
            list->ReadFromBuffer(buffer);
            return list;
        }
        // Reached when the exchange itself succeeded but brought another response class or an
        // empty list.
        CAXString text;
        LoadClientString(kStrNoServerResponse, text);
        *why = StdString(text);
    } else if (response && response->GetStatus() == kStatusServerText) {
        *why = StdString(response->GetText());
    } else {
        *why = StatusText(connection);
    }
    return nullptr;
}

std::unique_ptr<CAXDropdownData> ListDatabases(CAXBackendServer& connection) {
    std::string why;
    std::unique_ptr<CAXDropdownData> list = ExchangeConnect(connection, &why, kDesktopClient);
    if (!list) {
        ShowWarning(why);
        connection.Disconnect();
    }
    return list;
}

bool ReconnectToServer(CAXBackendServer& connection, uint16_t clientKind) {
    if (!connection.IsConnectionLost()) return connection.IsConnected();
    if (!connection.Reconnect()) return false;
    std::string why;
    if (ExchangeConnect(connection, &why, clientKind) != nullptr) return true;
    // Marked lost again so that the next call tries once more, instead of stopping at the first
    // check and reporting whether the connection is up.
    connection.MarkLost();
    return false;
}

std::unique_ptr<CAXRequestLogonResp> LogOnAgain(CAXBackendServer& connection, int32_t databaseId,
                                                const char* userName, const char* password, uint8_t* status) {
    *status = 0;
    CAXRequestLogon logon;
    logon.m_userName.Assign(userName);
    logon.m_password.Assign(password);
    logon.m_databaseId = databaseId;
    std::unique_ptr<CAXRequestResponse> response;
    if (!logon.PrepareForSend()) return nullptr;
    const bool done = connection.Transact(&logon, response);
    auto* answer = dynamic_cast<CAXRequestLogonResp*>(response.get());
    *status = response ? response->GetStatus() : 0;
    // The class alone does not prove success, since a refusal can come as the same class with the
    // error flag set. The status is stored before this return, so the caller still learns it.
    if (!done || answer == nullptr || answer->HasFlags(CAXRequest::kFlagError)) return nullptr;
    // Both pointers name one object. The base pointer gives it up here so that the returned one
    // becomes its sole owner; otherwise it would be deleted twice.
    response.release();
    connection.SetSessionId(answer->GetSessionId());
    return std::unique_ptr<CAXRequestLogonResp>(answer);
}

std::string RefusalText(CAXBackendServer& connection) {
    const std::string serverText = StdString(connection.GetDetailText());
    return !serverText.empty() ? serverText : StatusText(connection);
}

std::string ProjectLockHolder(CAXBackendServer& connection) {
    static const std::string kNamed = "Database locked by: ";
    const std::string text = StdString(connection.GetDetailText());
    // Finding the prefix at position 0 is a starts-with test. "Database locked by: jdoe" gives
    // jdoe after the 20 prefix characters; the bare prefix names nobody and falls to the default.
    if (text.rfind(kNamed, 0) == 0 && text.size() > kNamed.size()) return text.substr(kNamed.size());
    return "an administrator";
}

bool ChangeUserPassword(CAXBackendServer& connection, const char* oldPassword, std::string* newPassword) {
    // Only a cancelled prompt or an accepted password leaves the loop, and each round builds a
    // fresh request with the same old password.
    for (;;) {
        std::string typed;
        if (!ClientServices().messages->AskNewPassword(&typed)) return false;
        CAXRequestUserChangePassword change;
        change.m_newPassword.Assign(typed.c_str());
        change.m_oldPassword.Assign(oldPassword != nullptr ? oldPassword : "");
        std::unique_ptr<CAXRequestResponse> response;
        if (change.PrepareForSend() && connection.Transact(&change, response) && response) {
            connection.SetSessionId(response->GetSessionId());
            if (newPassword != nullptr) *newPassword = typed;
            return true;
        }
        ShowWarning(StatusText(connection));
    }
}

LogonResult LogonToDatabase(CAXBackendServer& connection, CGeneralPrefs* prefs,
                            const CAXDropdownData& databases, const char* userName, const char* password,
                            const char* databaseName) {
    LogonResult result;
    CAXRequestLogon logon;
    logon.m_userName.Assign(userName);
    logon.m_password.Assign(password);
    int32_t databaseId = 0;
    // Positions run from 1 to the count. The first exact match wins; when none matches, the id
    // stays 0 and the request is still sent with it.
    for (int32_t i = 1; i <= databases.GetCount(); ++i) {
        int32_t id = 0;
        CAXString name;
        if (databases.GetAt(i, &id, &name) &&
            name.CompareText(databaseName != nullptr ? databaseName : "") == 0) {
            databaseId = id;
            break;
        }
    }
    logon.m_databaseId = databaseId;
    if (!logon.PrepareForSend()) return result;
    std::unique_ptr<CAXRequestResponse> response;
    // A connection the server dropped since the dialog opened (a restart) is
    // made afresh, before the log-on or after a log-on that found it gone.
    ReconnectToServer(connection);
    bool done = connection.Transact(&logon, response);
    // At most one more try, and only for a lost connection: a refusal on a live one is not
    // repeated.
    if (!done && connection.IsConnectionLost() && ReconnectToServer(connection))
        done = connection.Transact(&logon, response);
    auto* answer = dynamic_cast<CAXRequestLogonResp*>(response.get());
    if (done && answer != nullptr && !answer->HasFlags(CAXRequest::kFlagError)) {
        connection.SetSessionId(answer->GetSessionId());
        result.document = OpenDocument(connection, databaseId, databaseName, answer);
        result.document->KeepLogOn(userName, password, kDesktopClient);
        if (prefs != nullptr) {
            prefs->SetLastLogin(userName, password, databaseName);
            // The result is not looked at, so a failed save does not undo the log-on.
            prefs->Save();
        }
        return result;
    }
    ShowWarning(RefusalText(connection));
    // The refusal for an expired password can still bring a log-on response; its session id is set
    // before the change request goes out.
    if (response && response->GetStatus() == kAXStatusPasswordExpired && answer != nullptr) {
        connection.SetSessionId(answer->GetSessionId());
        std::string newPassword;
        if (!ChangeUserPassword(connection, password, &newPassword)) {
            result.passwordChangeCancelled = true;
            return result;
        }
        // The first answer is still owned by response, so the document opens on it without a
        // second log-on; only the password handed on is the new one.
        result.document = OpenDocument(connection, databaseId, databaseName, answer);
        result.document->KeepLogOn(userName, newPassword.c_str(), kDesktopClient);
        if (prefs != nullptr) {
            prefs->SetLastLogin(userName, newPassword.c_str(), databaseName);
            prefs->Save();
        }
    }
    return result;
}

}  // namespace ax::client
