/*
 * Carries out the admin program's operations on the directory server. An operation fills a request
 * and hands it to Ask, which runs it through Transact, checks the answer's type and returns it, so
 * that the operation can move the payload to its caller. Transact logs on anew with the stored
 * name and password every time, so these fields and the address must be set before the first
 * operation. The connection object is kept between exchanges, but its connection is not.
 */
#include "directory/adminutility/ds_admin_comms.h"

#include "foundation/protocol/ax_connection_messages.h"
#include "foundation/values/ax_file.h"
#include "messages/directory/ds_messages.h"
#include "messages/directory/ds_records.h"
#include "model/person.h"

namespace {

// Cuts at the last slash: "/tmp/users.xml" gives "users.xml", a path without a slash comes back
// whole, and one ending in a slash gives an empty name.
std::string BaseNameOf(const std::string& path) {
    const size_t cut = path.find_last_of('/');
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

}  // namespace

CDSAdminComms::~CDSAdminComms() {
    Disconnect();
}

bool CDSAdminComms::CreateConnection() {
    if (m_connection) return true;
    auto connection = std::make_unique<CAXBackendServer>();
    connection->SetMessageFactory(&DirectoryMessageFactory());
    // The new object becomes m_connection only after its socket exists, so a failure here leaves
    // none behind and the next call tries again.
    if (!connection->CreateSocket(false)) return false;
    m_connection = std::move(connection);
    return true;
}

// Unlike the disconnect at the end of Transact, this destroys the connection object, and the next
// exchange makes another. The last status, the error text and the known rights stay.
void CDSAdminComms::Disconnect() {
    m_loggedOn = 0;
    if (!m_connection) return;
    if (m_connection->IsConnected()) m_connection->Disconnect();
    m_connection.reset();
}

void CDSAdminComms::Fail(uint8_t status, const CAXRequestResponse* answer) {
    m_status = status;
    if (answer != nullptr && answer->GetText().GetLength() > 0) {
        m_lastErrorText = StdString(answer->GetText());
        return;
    }
    // Without a connection object the text becomes empty, so that an earlier failure's text does
    // not remain beside the new status.
    CAXString text;
    if (m_connection) m_connection->GetStatusText(text);
    m_lastErrorText = StdString(text);
}

bool CDSAdminComms::Transact(CAXRequest* request, std::unique_ptr<CAXRequestResponse>* response,
                             const std::function<void(const std::string&)>& progress, bool logonOnly) {
    if (!CreateConnection()) return false;
    CAXBackendServer& connection = *m_connection;
    if (!connection.Connect(m_address.c_str(), m_port)) {
        // Nothing was connected, so this path returns without the disconnect at the end.
        Fail(kDSAdminNoConnection, nullptr);
        return false;
    }
    bool result = false;
    std::unique_ptr<CAXRequestResponse> answer;
    CAXRequestConnect connect;
    connect.SetClientKind(kDSAdminClientKind);
    connect.SetSessionId(-1);
    if (!connection.Transact(&connect, answer)) {
        // A refused Connect ends the connection too, so that the next
        // exchange starts on a fresh one.
        Fail(kDSAdminExchangeFailed, answer.get());
    } else {
        CDSRequestAdminLogon logon;
        logon.m_loginName.Assign(m_userName.c_str());
        logon.m_password.Assign(m_password.c_str());
        // An ordinary operation skips the expiry check, which lets an administrator whose password
        // has expired still log on to change it.
        logon.m_checkExpiry = logonOnly ? 1 : 0;
        if (!connection.Transact(&logon, answer)) {
            // A refused logon keeps the server's own code, so the login dialog can tell the
            // reasons apart; without an answer the general exchange failure stands in.
            Fail(answer ? answer->GetStatus() : uint8_t{kDSAdminExchangeFailed}, answer.get());
        } else {
            m_loggedOn = 1;
            // The session id is known only from the logon's answer and has to be set before the
            // request goes out.
            connection.SetSessionId(answer->GetSessionId());
            if (logonOnly) {
                result = true;
            } else {
                AXProgressCallback report;
                // Without a progress function the callback stays empty. It holds progress by
                // reference, which is sound because it is used only during the Transact call
                // below.
                if (progress)
                    report = [&progress](CAXRequest* interim) {
                        if (auto* notice = dynamic_cast<CAXRequestResponse*>(interim))
                            progress(StdString(notice->GetText()));
                    };
                std::unique_ptr<CAXRequestResponse> reply;
                if (!connection.Transact(request, reply, report))
                    Fail(kDSAdminExchangeFailed, reply.get());
                else
                    result = true;
                // The caller's slot is written only on success; after a failure it keeps what it
                // held.
                if (result && response != nullptr) *response = std::move(reply);
            }
        }
    }
    // Each outcome after a successful connect passes here, failures included, so no session
    // outlives its exchange.
    m_loggedOn = 0;
    connection.Disconnect();
    return result;
}

bool CDSAdminComms::LogonOnly() {
    // The null request is never touched, because logonOnly ends the exchange after the logon.
    return Transact(nullptr, nullptr, {}, true);
}

// Turns the general answer into the type the operation expects. With CAXRequestResponse itself any
// answer fits, which suits operations that need only success or failure.
template <class Response>
std::unique_ptr<Response> CDSAdminComms::Ask(CAXRequest& request,
                                             const std::function<void(const std::string&)>& progress) {
    std::unique_ptr<CAXRequestResponse> answer;
    if (!Transact(&request, &answer, progress, false)) return nullptr;
    auto* typed = dynamic_cast<Response*>(answer.get());
    if (typed == nullptr) {
        // A good answer of another kind than the request's.
        Fail(kDSAdminExchangeFailed, nullptr);
        return nullptr;
    }
    // Both pointers name the same object, so the old owner lets go before the new one takes over;
    // otherwise it would be deleted twice.
    answer.release();
    return std::unique_ptr<Response>(typed);
}

bool CDSAdminComms::AddEditUser(const CNVUser& user, int32_t* recordId) {
    CDSRequestAdminAddEditUser request;
    // The request borrows the caller's user for the exchange, hence the const_cast and the Reset
    // right after it, before any return.
    request.m_user.Set(const_cast<CNVUser*>(&user), false);
    auto answer = Ask<CDSRequestAdminAddEditUserResp>(request);
    request.m_user.Reset();
    if (!answer) return false;
    if (recordId != nullptr) *recordId = answer->m_recordId;
    return true;
}

bool CDSAdminComms::GetUserList(std::unique_ptr<CNVUserList>& out) {
    // Clearing first means that a failed fetch leaves null, not a list from an earlier one.
    out.reset();
    CDSRequestAdminUserList request;
    auto answer = Ask<CDSRequestAdminUserListResp>(request);
    if (!answer || answer->m_users.Get() == nullptr) return false;
    CNVUserList* list = answer->m_users.Release();
    if (list == nullptr) return false;
    out.reset(list);
    // The rights are the text as stored, for CanOnlyManageUsers and IsFullAdministrator to
    // compare. When the list lacks the logged-on name, the rights noted earlier stay.
    if (const CNVUser* own = out->FindByLoginName(CAXString(m_userName.c_str()))) {
        m_ownSecurity = StdString(own->CommDenied);
        m_ownRightsKnown = true;
    }
    return true;
}

bool CDSAdminComms::DeleteUser(int32_t recordId) {
    CDSRequestAdminDeleteUser request;
    request.m_recordId = recordId;
    return Ask<CAXRequestResponse>(request) != nullptr;
}

bool CDSAdminComms::GetServerOptions(std::unique_ptr<CDSDbOptions>& out, int32_t* platform) {
    out.reset();
    CDSRequestAdminServerDbOptions request;
    auto answer = Ask<CDSRequestAdminServerDbOptionsResp>(request);
    if (!answer || answer->m_options.Get() == nullptr) return false;
    out.reset(answer->m_options.Release());
    // The platform is written only when options have arrived; a failure leaves the caller's value
    // alone.
    if (platform != nullptr) *platform = answer->m_platformFlag;
    return out != nullptr;
}

bool CDSAdminComms::SaveServerOptions(const CDSDbOptions& options) {
    CDSRequestAdminSaveServerDbOptions request;
    // Lent for the exchange like the user in AddEditUser, and taken back before the return.
    request.m_options.Set(const_cast<CDSDbOptions*>(&options), false);
    const bool saved = Ask<CAXRequestResponse>(request) != nullptr;
    request.m_options.Reset();
    return saved;
}

bool CDSAdminComms::GetLogList(std::unique_ptr<CDSLogMessageList>& out) {
    out.reset();
    CDSRequestAdminLogList request;
    auto answer = Ask<CDSRequestAdminLogListResp>(request);
    if (!answer || answer->m_list.Get() == nullptr) return false;
    out.reset(answer->m_list.Release());
    return out != nullptr;
}

bool CDSAdminComms::DeleteAllLog() {
    CDSRequestAdminDeleteLog request;
    request.m_deleteAll = true;
    return Ask<CAXRequestResponse>(request) != nullptr;
}

bool CDSAdminComms::DeleteLogUpTo(const CNVBaseDateTime& limit) {
    CDSRequestAdminDeleteLog request;
    request.m_deleteAll = false;
    // The limit is filled in only here; DeleteAllLog leaves it unset and relies on m_deleteAll.
    request.m_limit.Assign(limit);
    return Ask<CAXRequestResponse>(request) != nullptr;
}

bool CDSAdminComms::GetAboutText(std::string& out) {
    CAXRequestGetAboutText request;
    auto answer = Ask<CAXRequestGetAboutTextResp>(request);
    if (!answer) return false;
    out = StdString(answer->GetAboutText());
    return true;
}

bool CDSAdminComms::ImportXMLFile(bool validateOnly, const std::string& path,
                                  const std::function<void(const std::string&)>& progress) {
    CDSRequestAdminImportXMLFile request;
    request.SetLocalPath(path.c_str());
    // The full path serves to find the file on this machine, while the file name carries only its
    // last part.
    request.SetFileName(BaseNameOf(path).c_str());
    request.m_validateOnly = validateOnly ? 1 : 0;
    return Ask<CAXRequestResponse>(request, progress) != nullptr;
}

bool CDSAdminComms::ExportRecords(bool encryptPasswords, const std::string& destination) {
    CDSRequestAdminExportRecords request;
    request.m_scramblePasswords = encryptPasswords ? 1 : 0;
    auto answer = Ask<CDSRequestAdminExportRecordsResp>(request);
    if (!answer) return false;
    if (!answer->GetLocalPath().IsEmpty()) {
        CAXFile target(destination.c_str());
        // A file already at the destination goes first, so that the received one can take its
        // name.
        if (target.Exists()) target.Delete();
        CAXFile received(answer->GetLocalPath().GetCString());
        if (!received.RenameTo(CAXString(destination.c_str()), true)) received.Delete();
    }
    return true;
}

// m_password is not updated here. After changing their own password, administrators need the new
// one stored there, since the next exchange logs on again.
bool CDSAdminComms::ChangePassword(const std::string& loginName, const std::string& newPassword) {
    CDSRequestChangePassword request;
    request.m_loginName.Assign(loginName.c_str());
    request.m_newPassword.Assign(newPassword.c_str());
    return Ask<CAXRequestResponse>(request) != nullptr;
}
