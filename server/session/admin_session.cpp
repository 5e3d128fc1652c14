/*
 * Answers the requests of one administrator's session with the server database. HandleRequest
 * passes each request to Dispatch and turns a missing answer or an exception into status 16, so
 * the client gets a response either way. Log-on tells the local administrator, whom Restricted
 * keeps from many requests, from one authenticated by the directory server. Two edits span several
 * requests and work on copies held in the session until they are saved or cancelled: the
 * administrator lists and the server options. The session also remembers the folder of a project
 * database it created until a project row is saved for it.
 */
#include "server/session/admin_session.h"

#include <cstdio>
#include <cstdlib>

#include "foundation/protocol/ax_connection_messages.h"
#include "foundation/values/ax_datetime.h"
#include "foundation/values/ax_dropdown.h"
#include "foundation/values/ax_req_buffer.h"
#include "messages/admin/admin_messages.h"
#include "messages/admin/network_setting_rules.h"
#include "messages/admin/project_folder_rules.h"
#include "model/person.h"
#include "model/record_base.h"
#include "server/db/cb_db_tbl_ownership_lock.h"
#include "server/db/serverdb/norvane_server_db.h"
#include "server/db/serverdb/server_options.h"
#include "server/db/serverdb/server_tables.h"
#include "platform/net/discovery.h"
#include "server/runtime/error_log.h"
#include "server/runtime/registry_settings.h"
#include "server/session/admin_services.h"

namespace {

// CreateDataBase's status for a folder that is there already (or in use).
constexpr uint8_t kStatusFolderExists = 28;

// Stands where a log call expects a project's id and files the entry under the server database
// instead.
constexpr int32_t kServerDatabase = -2;
// The same status that HandleRequest gives for a request nobody handled; the handlers use it when
// the request object is not of the class its type promises.
constexpr uint8_t kStatusUnhandled = 16;

// The format must hold exactly one %s. The result is cut at 511 characters, which snprintf
// guarantees along with the closing zero.
std::string Format1(const char* format, const std::string& a) {
    char buf[512];
    std::snprintf(buf, sizeof buf, format, a.c_str());
    return buf;
}

// A response whose body after the base is a record list that the server
// database wrote (or an absent one).
class CAXAdminListResp : public CAXAdminResponse {
public:
    explicit CAXAdminListResp(uint16_t type) : CAXAdminResponse(type) {}
    // The order is fixed by what the client reads: the base part, the presence flag, the list's
    // bytes when there is a list, then the extra byte when one was set.
    bool Write(CAXReqBuffer& buffer) override {
        CAXRequestResponse::Write(buffer);
        WritePresence(buffer, present_);
        if (present_) buffer.WriteBodyOf(list_);
        // The field is an int so that -1 can mean "send no byte", while 0 is a value that does get
        // sent.
        if (extraByte_ >= 0) buffer.WriteByte(static_cast<uint8_t>(extraByte_));
        return true;
    }
    // Asking for the list already marks it as present. A caller that fails to fill it must
    // therefore leave a valid empty list behind, as Dispatch does by writing a count of 0.
    CAXReqBuffer& List() {
        present_ = true;
        return list_;
    }
    void SetExtraByte(uint8_t value) { extraByte_ = value; }

private:
    bool present_ = false;
    CAXReqBuffer list_;
    int extraByte_ = -1;
};

// The options as a client may see them: the secrets replaced by the marker
// that cannot be typed.
std::unique_ptr<CServerDbOptions> MaskedCopy(const CServerDbOptions& options) {
    // The masking is done on a copy, so the options passed in keep their real passwords. That
    // matters for the session's edit copy, which is masked for each answer and saved later.
    auto copy = std::make_unique<CServerDbOptions>();
    options.CopyTo(*copy);
    copy->m_smtpPassword.Assign(CNVUser::kUnchangedPassword);
    copy->m_mapiPassword.Assign(CNVUser::kUnchangedPassword);
    copy->m_directoryPassword.Assign(CNVUser::kUnchangedPassword);
    copy->m_localAdminPassword.Assign(CNVUser::kUnchangedPassword);
    return copy;
}

// A secret that came back as the marker keeps its stored value.
void KeepUnchangedSecrets(CServerDbOptions& options, const CServerDbOptions& stored) {
    // A client that loads the options, changes a mail setting and sends them back returns the
    // marker for passwords it did not touch. Those get the stored value here; a text other than
    // the marker counts as a new password and stays.
    auto keep = [](CAXString& value, const CAXString& old) {
        if (value.CompareText(CNVUser::kUnchangedPassword) == 0) value = old;
    };
    keep(options.m_smtpPassword, stored.m_smtpPassword);
    keep(options.m_mapiPassword, stored.m_mapiPassword);
    keep(options.m_directoryPassword, stored.m_directoryPassword);
}

// Builds a dropdown from fixed pairs of id and text. The caller owns the result.
std::unique_ptr<CAXDropdownData> Choices(std::initializer_list<std::pair<int32_t, const char*>> entries) {
    auto data = std::make_unique<CAXDropdownData>();
    for (const auto& [id, text] : entries) data->InsertAt(-1, id, text);
    return data;
}

// The fallback is used for an empty text only. A text without leading digits gives 0, and digits
// followed by something else give the digits: "5100x" is 5100.
int32_t DecimalOr(const std::string& text, int32_t fallback) {
    if (text.empty()) return fallback;
    return static_cast<int32_t>(std::strtol(text.c_str(), nullptr, 10));
}

// A setting that is missing, empty, "0" or not a number counts as off; any other number counts as
// on. So "1" turns it on and "yes" does not.
bool IsRegistryOn(CAXRegistryInd& registry, const char* name) {
    std::string value;
    return registry.GetValue(name, value) && !value.empty() && std::strtol(value.c_str(), nullptr, 10) != 0;
}

}  // namespace

// The placeholder name is what log entries of this session carry until a log-on replaces it.
CAXAdminSession::CAXAdminSession(CAXAdminServices& services, ax::platform::Clock* clock)
    : CAXSession(clock), services_(services) {
    SetFlags(kFlagAdminSession);
    SetUserName("Admin Session Not Logged In");
}

CAXAdminSession::~CAXAdminSession() = default;

// The entry carries the name the session has at that moment, so a session that timed out before
// logging on shows the placeholder from the constructor.
void CAXAdminSession::HandleWebTimeout(int32_t reason) {
    LogMessageForDatabase(kLogInformation, "Web Session Timeout", reason, kServerDatabase, GetUserName());
}

// Sets the answer to success in advance, so a handler sets a status only to report something else.
// It has to come before Restricted and any other status, because it puts the status back to 0.
void CAXAdminSession::Begin(CAXRequestResponse& response, const CAXRequest& request) {
    response.CopyHeaderFrom(request);
    response.SetStatus(0);
}

// Gives an empty text when the folder may be used, else the reason to show. The registry is read
// on each call, so a change of the full-path setting counts from the next request on.
std::string CAXAdminSession::FolderRefusal(const std::string& folder) {
    // As sent and without its trailing dots and spaces (as the server
    // database takes a new folder), so that neither ".." nor "a/.. " slips through.
    const bool fullPaths = IsRegistryOn(services_.Registry(), "AllowPathForDB");
    std::string trimmed = folder;
    while (!trimmed.empty() && (trimmed.back() == '.' || trimmed.back() == ' ')) trimmed.pop_back();
    // The text "a/.. " is checked once as sent and once as "a/". Both must pass, and when the text
    // as sent is refused, that reason is the one given.
    std::string refusal = ProjectFolderRefusalSaid(folder, fullPaths);
    return refusal.empty() ? ProjectFolderRefusalSaid(trimmed, fullPaths) : refusal;
}

// True for the local administrator, with status 129 already set, so the caller has to return its
// response at once. Call it after Begin, which would otherwise wipe the status.
bool CAXAdminSession::Restricted(CAXRequestResponse& response) const {
    if (!localAdmin_) return false;
    response.SetStatus(129);
    return true;
}

std::unique_ptr<CAXRequestResponse> CAXAdminSession::HandleRequest(CAXRequest& request) {
    TouchLastRequest();
    const uint16_t type = request.GetType();
    // A request outside the options edit abandons that edit. The range test relies on the edit's
    // request types being numbered without a foreign type between load and save. Connecting,
    // testing a connection and looking for directory servers are exempt, because the client does
    // these while the options page is open. The pending ports and address may stay, since the next
    // load overwrites them.
    if (editCopy_ && type != kAXTypeConnect &&
        (type < kAXTypeAdminLoadEditServerDbOptions || type > kAXTypeAdminSaveEditServerDbOptions) &&
        type != kAXTypeAdminTestConnection && type != kAXTypeAdminFindDirectoryServers)
        editCopy_.reset();
    std::unique_ptr<CAXRequestResponse> response;
    try {
        response = Dispatch(request);
        // Dispatch returns null for a type it does not know; the client still needs an answer with
        // the copied header to match it to its request.
        if (!response) {
            response = std::make_unique<CAXRequestResponse>();
            Begin(*response, request);
            response->SetStatus(16);
            response->SetMessageText("Unhandled Request!.");
        }
    } catch (...) {
        LogMessage(kLogError, "An exception occurred in CAXAdminSession::HandleRequest", type, "",
                   GetUserName());
        // A new response is made because whatever the handler had built was lost with the
        // exception.
        response = std::make_unique<CAXRequestResponse>();
        Begin(*response, request);
        response->SetStatus(16);
        response->SetMessageText("Exception Occurred While Processing Request");
    }
    return response;
}

// Requests with longer handling go through the switch by type. The rest is answered below, either
// by type or, where the request carries data, by the class it was read into. A null result tells
// HandleRequest that nothing matched.
std::unique_ptr<CAXRequestResponse> CAXAdminSession::Dispatch(CAXRequest& request) {
    const uint16_t type = request.GetType();
    switch (type) {
        case kAXTypeAdminLogon: return HandleLogon(request);
        case kAXTypeAdminLogoff: return HandleLogoff(request);
        case kAXTypeDeleteLog: return HandleDeleteLog(request);
        case kAXTypeCreateDataBase: return HandleCreateDataBase(request);
        case kAXTypeAdminFindDirectoryServers: return HandleFindDirectoryServers(request);
        case kAXTypeUserList: return HandleUserList(request);
        case kAXTypeAddRemoveAdminUsers: return HandleAddRemoveAdminUsers(request);
        case kAXTypeSaveCancelAdminUsers: return HandleSaveCancelAdminUsers(request);
        case kAXTypeAdminTestConnection: return HandleTestConnection(request);
        case kAXTypeAdminUserChangePassword: return HandleChangePassword(request);
        case kAXTypeServerDbOptions:
        case kAXTypeAdminLoadEditServerDbOptions: return HandleServerOptions(request);
        case kAXTypeAdminUpdateEditServerDbOptions: return HandleUpdateEditOptions(request);
        case kAXTypeSaveServerDbOptions:
        case kAXTypeAdminSaveEditServerDbOptions: return HandleSaveOptions(request);
        case kAXTypeAdminCancelEditServerDbOptions: {
            auto response = std::make_unique<CAXRequestResponse>();
            Begin(*response, request);
            // Dropping the copy is the whole cancellation, since updates change nothing outside
            // the session. Cancelling with no edit open does no harm and also answers 0.
            editCopy_.reset();
            pendingServerPort_ = 0;
            pendingDirectoryPort_ = 0;
            pendingDirectoryAddress_.clear();
            return response;
        }
        default: break;
    }
    if (type == kAXTypeHandshake) {
        auto response = std::make_unique<CAXRequestResponse>();
        // A handshake is answered with the copied header alone; unlike Begin, this leaves the
        // status as copied.
        response->CopyHeaderFrom(request);
        return response;
    }
    if (type == kAXTypeLogList || type == kAXTypeDataBaseList || type == kAXTypeMailList) {
        auto response = std::make_unique<CAXAdminListResp>(type);
        Begin(*response, request);
        // A refused request returns before List() is called, so the answer says that no list is
        // present.
        if (Restricted(*response)) return response;
        bool ok = false;
        CAXReqBuffer& list = response->List();
        if (type == kAXTypeLogList) ok = services_.WriteLogList(list);
        if (type == kAXTypeDataBaseList) ok = services_.WriteDbProjectList(list);
        if (type == kAXTypeMailList) ok = services_.WriteMailList(list);
        if (!ok) {
            // The list goes out emptied.
            list.Reset();
            // A failed writer may have left part of its rows in the buffer. They are thrown away,
            // and a count of 0 gives the client a complete, empty list to read beside the error
            // status.
            list.WriteInt(0);
            response->SetStatus(255);
        }
        // This byte belongs to the database list alone and tells the client whether full paths may
        // be entered. It follows the list after a failure too, so the layout stays the same.
        if (type == kAXTypeDataBaseList)
            response->SetExtraByte(IsRegistryOn(services_.Registry(), "AllowPathForDB") ? 1 : 0);
        return response;
    }
    if (auto* edit = dynamic_cast<CAXRequestAddEditDataBase*>(&request)) {
        auto response = std::make_unique<CAXRequestAddEditDataBaseResp>();
        Begin(*response, request);
        if (Restricted(*response)) return response;
        if (!edit->m_project) {
            response->SetStatus(255);
            return response;
        }
        // A record id of -1 marks a new project. Its folder is checked before anything is saved,
        // and a refusal goes out as status 11 with its reason.
        if (edit->m_project->m_recordId == -1) {
            if (const std::string refusal = FolderRefusal(edit->m_project->m_folder.GetCString());
                !refusal.empty()) {
                response->SetStatus(11);
                response->SetMessageText(refusal.c_str());
                return response;
            }
        }
        std::string text;
        int32_t openStatus = 0;
        // Both values are taken before the save, because SaveDbProject receives the project by a
        // non-const reference and may change its id or folder.
        const bool adding = edit->m_project->m_recordId == -1;
        std::string folder = edit->m_project->m_folder.GetCString();
        // Two results come back. A nonnegative id with a nonzero open status means that the row
        // was saved but its project could not be opened, so the answer then carries a valid id
        // together with an error status.
        response->m_recordId = services_.SaveDbProject(*edit->m_project, &text, &openStatus);
        response->m_text = text.c_str();
        // The new database is on the list: its creation is no longer to be cancelled.
        while (!folder.empty() && (folder.back() == ' ' || folder.back() == '.')) folder.pop_back();
        // HandleCreateDataBase remembers the folder without its trailing dots and spaces, so the
        // name is trimmed the same way before comparing: "Sales. " matches "Sales". If this were
        // not cleared, a later delete with id -1, or the next creation, would ask for the folder
        // of a listed project to be removed.
        if (adding && response->m_recordId >= 0 && folder == unlistedCreation_) unlistedCreation_.clear();
        // Tested before the general failure because it has its own status and text. The special
        // value is turned into -1, the id the client knows for "not saved".
        if (response->m_recordId == CNorvaneServerDB::kProjectDescriptionTaken) {
            response->m_recordId = -1;
            // Invalid data, said by the text alone.
            response->SetStatus(23);
            const std::string taken = "The description \"" + std::string(edit->m_project->GetDbDesc()) +
                                      "\" is taken by another database: give this one a description of its own.";
            response->SetMessageText(taken.c_str());
        } else if (response->m_recordId < 0) {
            response->SetStatus(255);
        } else if (openStatus == kLockStatusConversionUnfinished) {
            // Added, and unreadable for the reason the answer says.
            response->SetStatus(63);
            response->SetMessageText(kUnfinishedConversionText);
        } else if (openStatus != 0) {
            // A project of another version: "... older version. Please use the Database Conversion utility ...".
            response->SetStatus(openStatus == kLockStatusVersion ? 111 : 63);
        }
        return response;
    }
    if (auto* del = dynamic_cast<CAXRequestDeleteDataBase*>(&request)) {
        auto response = std::make_unique<CAXRequestAddEditDataBaseResp>();
        Begin(*response, request);
        // The answer uses the same class as that of adding or changing a project, so its type is
        // set by hand.
        response->SetType(kAXTypeDeleteDataBase);
        if (Restricted(*response)) return response;
        std::string path;
        response->m_recordId = del->m_recordId;
        // The id -1 means that no row was ever saved, so it cancels the creation this session
        // remembers. Without a remembered creation the id goes to DeleteDbProject like any other.
        if (del->m_recordId == -1 && !unlistedCreation_.empty()) {
            // The creation this session began is cancelled: its folder goes.
            if (const uint8_t status = services_.RemoveUnlistedProjectDatabase(unlistedCreation_, &path))
                response->SetStatus(status);
            // Forgotten even when the removal failed, so the same folder is not tried again by
            // this session.
            unlistedCreation_.clear();
        } else if (!services_.DeleteDbProject(del->m_recordId, &path)) {
            response->SetStatus(255);
        }
        response->m_text = path.empty() ? "<unknown path location>" : path.c_str();
        return response;
    }
    if (type == kAXTypeServerMAPIOptions) {
        auto response = std::make_unique<CAXRequestServerMAPIOptionsResp>();
        Begin(*response, request);
        CServerDbOptions options;
        services_.ReadServerOptions(options);
        // No mail profiles exist on this platform: with the option on, loading them fails.
        response->m_state = options.m_mapiEnabled ? 2 : 1;
        return response;
    }
    if (auto* swap = dynamic_cast<CAXRequestSwapDataBase*>(&request)) {
        auto response = std::make_unique<CAXRequestResponse>();
        Begin(*response, request);
        if (Restricted(*response)) return response;
        if (!services_.SwapDbProjectOrder(swap->m_first, swap->m_second)) response->SetStatus(255);
        return response;
    }
    if (auto* page = dynamic_cast<CAXRequestAdminFilteredLogList*>(&request)) {
        auto response = std::make_unique<CAXRequestAdminFilteredLogListResp>();
        Begin(*response, request);
        if (Restricted(*response)) return response;
        response->m_levels = Choices(
            {{1, "Severe Error"}, {2, "Error"}, {3, "Warning"}, {4, "Unusual Activity"}, {5, "Information"}});
        // The client's choice is looked up by id and sent back as the selected index, so the page
        // shows the filter its rows were made with.
        response->m_levels->SetSelectedIndex(response->m_levels->FindId(page->m_level));
        response->m_comparisons = Choices({{0, "and More Severe"}, {1, "and Less Severe"}, {2, "Only"}});
        response->m_comparisons->SetSelectedIndex(response->m_comparisons->FindId(page->m_comparison));
        response->m_page = page->m_page;
        // A page size of 0 asks for the default of 500 rows. The size really used goes back in the
        // answer, because the client needs it to count pages.
        response->m_pageSize = page->m_pageSize == 0 ? 500 : page->m_pageSize;
        // Translates the client's column number into the one the service sorts by. Columns 1 to 4
        // are the same on both sides and the last two change places: 5 becomes 6 and 6 becomes 5.
        // Anything outside 1 to 6 sorts by column 1; entry 0 only fills the place before the first
        // column.
        static const int32_t kSortKeys[] = {1, 1, 2, 3, 4, 6, 5};
        const int32_t column =
            (page->m_sortColumn >= 1 && page->m_sortColumn <= 6) ? kSortKeys[page->m_sortColumn] : 1;
        CNVDateTimeList dates;
        if (!services_.WriteLogPage(static_cast<int16_t>(page->m_level), page->m_comparison, page->m_page,
                                    response->m_pageSize, column, page->m_descending != 0, response->m_rows,
                                    &response->m_total, dates)) {
            // Rows written before the failure are dropped, and the flag for page dates is not set,
            // so the client does not take a partial page for a whole one.
            response->m_rows.Reset();
            response->SetStatus(255);
            return response;
        }
        response->m_hasPageDates = true;
        // The list counts from 1, and an entry without a date is passed over.
        for (int32_t i = 1; i <= dates.GetCount(); ++i)
            if (auto* d = static_cast<CNVDateTime*>(dates.GetItemPtrAt(i)))
                response->m_pageDates.push_back(*d);
        return response;
    }
    if (type == kAXTypeServerOSType) {
        auto response = std::make_unique<CAXRequestServerOSTypeResp>();
        Begin(*response, request);
        response->m_osKind = kAXServerOsUnix;
        return response;
    }
    if (auto* mail = dynamic_cast<CAXRequestMailProcess*>(&request)) {
        auto response = std::make_unique<CAXRequestResponse>();
        Begin(*response, request);
        if (Restricted(*response)) return response;
        // Without ids the service takes every queued mail. A delete flag of 1 deletes the mails;
        // any other value sends them again.
        if (!services_.ProcessMailMessages(mail->m_ids.get(), mail->m_delete == 1)) response->SetStatus(255);
        return response;
    }
    if (type == kAXTypeAddDBList) {
        auto response = std::make_unique<CAXRequestAddDBListResp>();
        Begin(*response, request);
        response->m_folders = std::make_unique<CAXDropdownData>();
        if (!services_.ListAddableDatabaseDirectories(*response->m_folders)) response->SetStatus(255);
        return response;
    }
    if (type == kAXTypeAdminUserWithNoPassword) {
        auto response = std::make_unique<CAXRequestAdminUserWithNoPasswordResp>();
        Begin(*response, request);
        response->m_recordId = services_.GetAdminUserWithNoPassword();
        return response;
    }
    if (type == kAXTypeAdminServerStartupStatus) {
        auto response = std::make_unique<CAXRequestAdminServerStartupStatusResp>();
        Begin(*response, request);
        response->m_status = services_.GetDatabaseStartupStatus();
        return response;
    }
    if (type == kAXTypeAdminCheckSuperUserPassword) {
        auto response = std::make_unique<CAXRequestResponse>();
        Begin(*response, request);
        // Status 0 tells the client to show the warning about the default password, 6 that there
        // is nothing to warn about. The local administrator always gets 6.
        if (localAdmin_ || !services_.GetSuperUserChangePassword()) response->SetStatus(6);
        return response;
    }
    if (type == kAXTypeAdminIsSuperUser) {
        auto response = std::make_unique<CAXRequestResponse>();
        Begin(*response, request);
        // Three answers in one status: 0 for an administrator with a directory account, 129 for
        // the local administrator, and 127 for the local administrator when the directory server
        // did not answer at log-on.
        if (localAdmin_) response->SetStatus(directoryReachable_ ? 129 : 127);
        return response;
    }
    return nullptr;
}

// An empty login name means the local administrator, whose password is checked against the
// server's own hash. A given name must first be on the list of administrators, and only then does
// the directory server check its password.
std::unique_ptr<CAXRequestResponse> CAXAdminSession::HandleLogon(CAXRequest& request) {
    auto response = std::make_unique<CAXRequestAdminLogonResp>();
    Begin(*response, request);
    auto* logon = dynamic_cast<CAXRequestAdminLogon*>(&request);
    if (logon == nullptr) {
        response->SetStatus(11);
        return response;
    }
    const std::string login = logon->m_loginName.GetCString();
    const std::string address = GetClientAddress();
    if (login.empty()) {
        if (services_.ValidateSuperUserPassword(logon->m_password.GetCString())) {
            // Tried once at log-on and remembered; the question whether this is the local
            // administrator is answered from it later.
            directoryReachable_ = services_.CanLogOnToDirectoryServer();
            response->m_startupStatus = 0;
        } else {
            response->SetStatus(4);
            LogMessageForDatabase(
                kLogActivity,
                Format1("An attempt to log into the server database as the local AXPro admin from "
                        "[%s] failed because of an invalid password.",
                        address),
                0, kServerDatabase, "local AXPro admin");
        }
        response->m_localAdmin = 1;
        SetUserName("su");
        localAdmin_ = true;
        return response;
    }
    const uint8_t check = services_.ValidateUserLogin(login);
    if (check != 0) {
        // The name did not pass, but the client should learn the more useful reason. If the
        // directory server answers, the status of the check goes out; if not, 127 says that the
        // link is the trouble.
        if (services_.CanLogOnToDirectoryServer()) {
            response->SetStatus(check);
            LogMessageForDatabase(
                kLogActivity,
                Format1("An attempt to log into the server database from [%s] failed because the "
                        "user was not defined as an Ambrix administrator.",
                        address),
                0, kServerDatabase, login);
        } else {
            response->SetStatus(127);
            LogMessageForDatabase(kLogActivity,
                                  "Ambrix Server could not communicate with the directory server.", 0,
                                  kServerDatabase, login);
        }
        return response;
    }
    // A server administrator is authenticated by the directory server.
    const uint8_t status = services_.DirectoryAdminLogon(login, logon->m_password.GetCString(), address);
    // Kept because changing a directory password needs the current one. Status 148 counts too,
    // since that user must change the password before doing anything else.
    if (status == 0 || status == 148) logonPassword_ = logon->m_password.GetCString();
    if (status == 0) {
        SetUserName(login);
        directoryReachable_ = true;
        response->m_startupStatus = services_.GetDatabaseStartupStatus();
        response->m_localAdmin = 0;
        return response;
    }
    if (status == 148) {
        // The session stays open so that the password can be changed.
        SetUserName(login);
        LogMessageForDatabase(
            kLogActivity,
            Format1("A user logging into the server database from [%s] is required to change their password.",
                    address),
            0, kServerDatabase, login);
    } else {
        LogMessageForDatabase(
            kLogActivity, Format1("An attempt to log into the server database from [%s] failed.", address), 0,
            kServerDatabase, login);
    }
    // Any status but 127 came from an exchange that reached the directory server, even when the
    // log-on was refused.
    directoryReachable_ = status != 127;
    response->SetStatus(status);
    return response;
}

// Answers with the directory's users in two lists: those who are administrators and the others.
// With the keep flag the lists also stay in the session, where HandleAddRemoveAdminUsers moves
// users between them and HandleSaveCancelAdminUsers ends the edit.
std::unique_ptr<CAXRequestResponse> CAXAdminSession::HandleUserList(CAXRequest& request) {
    auto response = std::make_unique<CAXRequestUserListResp>();
    Begin(*response, request);
    auto* ask = dynamic_cast<CAXRequestUserList*>(&request);
    const bool keep = ask != nullptr && ask->m_keepForEdit != 0;
    if (keep && admins_ && others_) {
        // The edit goes on: its lists as they stand, copied, since the
        // session keeps changing its own.
        response->m_admins.reset(CloneThroughBuffer(*admins_));
        response->m_others.reset(CloneThroughBuffer(*others_));
        return response;
    }
    std::unique_ptr<CNVUserList> others;
    // This return must stay ahead of the loop below, which deletes each administrator row whose
    // name is missing from the directory's list. Working on without that list would make all
    // administrators look unknown.
    if (const uint8_t status = services_.DirectoryUserList(&others)) {
        response->SetStatus(status);
        return response;
    }
    std::vector<std::pair<int32_t, std::string>> rows;
    if (!services_.ReadAdministrators(&rows)) {
        response->SetStatus(255);
        return response;
    }
    auto admins = std::make_unique<CNVUserList>();
    for (const auto& [recordId, name] : rows) {
        CAXString login;
        login.Assign(name.c_str());
        int32_t position = 0;
        // The list starts with all directory users, and each administrator found is taken out of
        // it, so what remains at the end is the users who are not administrators.
        CNVUser* user = others->FindByLoginName(login, &position);
        if (user == nullptr) {
            // The directory no longer knows this administrator.
            services_.DeleteAdministrator(recordId);
            continue;
        }
        // The position comes from the search just above and holds only until the list changes, so
        // the removal follows at once. The user object itself moves by its pointer and stands in
        // one list at a time.
        others->RemoveItems(1, position);
        admins->InsertItems(1, LArray::kEndIndex, &user);
    }
    // In an edit the session keeps the lists and the response gets copies, so neither side frees
    // or changes what the other uses. Otherwise the response simply takes them over.
    if (keep) {
        admins_ = std::move(admins);
        others_ = std::move(others);
        response->m_admins.reset(CloneThroughBuffer(*admins_));
        response->m_others.reset(CloneThroughBuffer(*others_));
    } else {
        response->m_admins = std::move(admins);
        response->m_others = std::move(others);
    }
    return response;
}

std::unique_ptr<CAXRequestResponse> CAXAdminSession::HandleAddRemoveAdminUsers(CAXRequest& request) {
    auto response = std::make_unique<CAXRequestResponse>();
    Begin(*response, request);
    auto* move = dynamic_cast<CAXRequestAddRemoveAdminUsers*>(&request);
    // Status 7 means that no edit is open: the lists exist only after a user list was asked for
    // with the keep flag, and until the edit is saved or cancelled.
    if (move == nullptr || !admins_ || !others_) {
        response->SetStatus(7);
        return response;
    }
    // References to the source and the target let one loop serve both directions: a remove flag of
    // 0 makes users administrators, any other value takes them off.
    CNVUserList& from = move->m_remove == 0 ? *others_ : *admins_;
    CNVUserList& to = move->m_remove == 0 ? *admins_ : *others_;
    const std::string ids = move->m_ids.GetCString();
    // Takes the ids apart at the commas. With "12,,7" it reads 12, then an empty piece that counts
    // as 0 and is skipped, then 7. The last piece sets end to the text's length, so start becomes
    // one more than that and the loop stops.
    for (size_t start = 0; start <= ids.size();) {
        size_t end = ids.find(',', start);
        if (end == std::string::npos) end = ids.size();
        const int32_t id =
            static_cast<int32_t>(std::strtol(ids.substr(start, end - start).c_str(), nullptr, 10));
        start = end + 1;
        if (id == 0) continue;
        // A plain walk: the moves below leave neither list in any sort order.
        int32_t position = 0;
        for (int32_t i = 1; i <= from.GetCount() && position == 0; ++i) {
            const CItemToTrack* item = from.GetItem(i);
            if (item != nullptr && item->m_recordId == id) position = i;
        }
        // One unknown id ends the request with status 12. The users moved before it stay moved,
        // and the edit stays open.
        if (position == 0) {
            response->SetStatus(12);
            return response;
        }
        CNVUser* user = from.GetUser(position);
        if (user == nullptr) {
            response->SetStatus(255);
            return response;
        }
        // Taken out before it is put in, as in HandleUserList. The new place is the front of the
        // target list, so the users moved last come first.
        from.RemoveItems(1, position);
        to.InsertItems(1, 1, &user);
    }
    return response;
}

std::unique_ptr<CAXRequestResponse> CAXAdminSession::HandleSaveCancelAdminUsers(CAXRequest& request) {
    auto response = std::make_unique<CAXRequestResponse>();
    Begin(*response, request);
    auto* save = dynamic_cast<CAXRequestSaveCancelAdminUsers*>(&request);
    // A cancel flag of 0 saves; anything else falls through to the end, where the edit is dropped.
    if (save != nullptr && save->m_cancel == 0) {
        // A list sent with the request is preferred to the session's own, so a client can save its
        // own list without an edit in the session. With neither there is nothing to save, and the
        // answer is 7.
        const CNVUserList* list = save->m_admins ? save->m_admins.get() : admins_.get();
        if (list == nullptr) {
            response->SetStatus(7);
        } else {
            // Only the login names are handed on, because the service replaces all administrator
            // rows and makes one new row for each name.
            std::vector<std::string> names;
            for (int32_t i = 1; i <= list->GetCount(); ++i)
                if (const CNVUser* user = list->GetUser(i)) names.push_back(user->LoginName.GetCString());
            if (!services_.ReplaceAdministrators(names)) response->SetStatus(12);
        }
    }
    // The edit ends here whether it was saved, cancelled or failed. Another move gets status 7
    // until the user list is asked for again with the keep flag.
    admins_.reset();
    others_.reset();
    return response;
}

std::unique_ptr<CAXRequestResponse> CAXAdminSession::HandleTestConnection(CAXRequest& request) {
    auto response = std::make_unique<CAXRequestResponse>();
    Begin(*response, request);
    auto* test = dynamic_cast<CAXRequestAdminTestConnection*>(&request);
    // The port travels as a 16-bit number; ports above 32767 arrive negative.
    const uint8_t status = test == nullptr
                               ? kStatusUnhandled
                               : services_.TestDirectoryConnection(test->m_address.GetCString(),
                                                                   static_cast<uint16_t>(test->m_port),
                                                                   test->m_password.GetCString());
    // Nothing is stored by the test, whatever its outcome. A failure is also put in the log under
    // the session's user name.
    if (status != 0) {
        response->SetStatus(status);
        LogMessageForDatabase(
            kLogActivity, "Ambrix Server could not establish a test connection with the directory server.", 0,
            kServerDatabase, GetUserName());
    }
    return response;
}

std::unique_ptr<CAXRequestResponse> CAXAdminSession::HandleChangePassword(CAXRequest& request) {
    auto response = std::make_unique<CAXRequestAdminUserChangePasswordResp>();
    Begin(*response, request);
    // The local administrator has no directory account: its session name
    // "su" could name some directory user's.
    if (Restricted(*response)) return response;
    auto* change = dynamic_cast<CAXRequestAdminUserChangePassword*>(&request);
    if (change == nullptr) {
        response->SetStatus(kStatusUnhandled);
        return response;
    }
    std::string text;
    // The old password is the one remembered from the log-on, not one sent by the client. The
    // account is the session's own user name, so a session can change no other user's password.
    if (const uint8_t status = services_.ChangeDirectoryPassword(
            GetUserName(), change->m_newPassword.GetCString(), logonPassword_, &text)) {
        response->SetStatus(status);
        // The directory server's own words, such as the password rule that was broken, go to the
        // client when there are any; otherwise the status has to speak for itself.
        if (!text.empty()) response->SetMessageText(text.c_str());
    } else {
        // The new password is the current one from now on, so a second change in the same session
        // needs it as the old one.
        logonPassword_ = change->m_newPassword.GetCString();
    }
    return response;
}

std::unique_ptr<CAXRequestResponse> CAXAdminSession::HandleLogoff(CAXRequest& request) {
    auto response = std::make_unique<CAXRequestResponse>();
    Begin(*response, request);
    if (auto* logoff = dynamic_cast<CAXRequestAdminLogoff*>(&request); logoff && logoff->m_stopWarning == 1)
        services_.DontWarnAboutSuperUserPassword();
    // Replaces the administrator's name so that later log entries of this session, a timeout for
    // instance, are not written under it.
    SetUserName("Admin Session Logged Out");
    logonPassword_.clear();
    return response;
}

std::unique_ptr<CAXRequestResponse> CAXAdminSession::HandleDeleteLog(CAXRequest& request) {
    auto response = std::make_unique<CAXRequestResponse>();
    Begin(*response, request);
    if (Restricted(*response)) return response;
    auto* del = dynamic_cast<CAXRequestDeleteLog*>(&request);
    if (del == nullptr) {
        response->SetStatus(11);
        return response;
    }
    // Deleting everything needs no date, so it is settled before the date is looked at.
    if (del->m_deleteAll) {
        if (!services_.DeleteAllLogMessages()) response->SetStatus(255);
        return response;
    }
    CNVDateTime upTo = del->m_upTo;
    // A web client sends the day as text, so it is read here when no date value came with the
    // request.
    if (HasFlag(kFlagWeb) && !upTo.IsSet()) {
        CNVDate day;
        if (day.ParseLocaleDate(del->m_dateText.GetCString())) {
            upTo = CNVDateTime(day);
            // The chosen day is to be deleted as a whole: 3/7/2004 starts at midnight, becomes
            // 3/8/2004 0:00:00, and one second less gives 3/7/2004 23:59:59.
            upTo.AddDays(1);
            upTo.AddSeconds(-1);
        }
    }
    // Catches both a missing date and a text that could not be read, before anything is deleted.
    if (!upTo.IsSet()) {
        response->SetStatus(11);
        response->SetMessageText("Invalid Date");
        return response;
    }
    if (!services_.DeleteLogMessagesUpTo(upTo)) response->SetStatus(255);
    return response;
}

// Either only checks whether a folder can be added as an existing database, or creates a new one.
// A new database is not yet on the project list: the client saves a project row for it in a second
// request, and until then the session remembers the folder.
std::unique_ptr<CAXRequestResponse> CAXAdminSession::HandleCreateDataBase(CAXRequest& request) {
    auto response = std::make_unique<CAXRequestResponse>();
    Begin(*response, request);
    if (Restricted(*response)) return response;
    auto* create = dynamic_cast<CAXRequestCreateDataBase*>(&request);
    if (create == nullptr) {
        response->SetStatus(11);
        return response;
    }
    // The folder is checked the same way for a new project and for an
    // existing one: a hostile client is refused here as the admin utility
    // refuses a typed text.
    std::string name = create->m_directory.GetCString();
    if (const std::string refusal = FolderRefusal(name); !refusal.empty()) {
        response->SetStatus(11);
        response->SetMessageText(refusal.c_str());
        return response;
    }
    // The check ends here and leaves a remembered creation alone.
    if (create->m_onlyCheck) {
        const uint8_t status = services_.CanDatabaseDirectoryBeAdded(name);
        if (status == kFolderConversionUnfinished) {
            // The client gets the general status for a folder that is no usable database, and the
            // text tells it the particular reason.
            response->SetStatus(kFolderNotDatabase);
            response->SetMessageText(kUnfinishedConversionText);
        } else if (status != 0) {
            response->SetStatus(status);
        }
        return response;
    }
    while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
    // A creation of this session never put on the list was given up.
    if (!unlistedCreation_.empty()) {
        std::string path;
        // This has to come before the new creation: a second try with the same folder name would
        // otherwise run into the folder left by the first. Its result does not stop the new
        // creation.
        services_.RemoveUnlistedProjectDatabase(unlistedCreation_, &path);
        unlistedCreation_.clear();
    }
    const uint8_t status = services_.CreateProjectDatabase(name, create->m_copyFromTemplate != 0,
                                                           create->m_templateId, GetUserName());
    if (status == 0) {
        // From here on a delete request with id -1 removes this folder again, until a project row
        // is saved for it. The trimmed name is kept, because the later comparison trims as well.
        unlistedCreation_ = name;
    } else {
        response->SetStatus(status);
        // A folder that is there already: a database in it is put on the list another way.
        if (status == kStatusFolderExists)
            response->SetMessageText(services_.CanDatabaseDirectoryBeAdded(name) == 0
                                         ? "It holds a database: Add Existing Database puts it on the list."
                                         : "Give the new database a folder name of its own.");
    }
    return response;
}

std::unique_ptr<CAXRequestResponse> CAXAdminSession::HandleFindDirectoryServers(CAXRequest& request) {
    auto response = std::make_unique<CAXRequestAdminFindDirectoryServersResp>();
    Begin(*response, request);
    CUdpServerFinder finder(services_.GetDiscoverySettings());
    std::vector<CDiscoveryAnswer> answers;
    finder.FindServers(&answers, 1);
    // Set even when no server answered, so the client can tell an empty result from an absent one.
    response->m_present = true;
    for (const auto& a : answers) response->m_servers.push_back({a.address, static_cast<int16_t>(a.Port())});
    return response;
}

// Gives the settings the next start will use. SaveOptionsAndNetwork writes them under the names
// beginning with "Reboot", and those win over the plain names, so an administrator who reopens the
// options sees what was saved last. With neither present the server port is 99, the directory
// server port 5100 and the address localhost.
void CAXAdminSession::ReadNetworkSettings(int32_t* serverPort, int32_t* directoryPort,
                                          std::string* directoryAddress) {
    CAXRegistryInd& registry = services_.Registry();
    auto pick = [&](const char* pending, const char* current) {
        std::string value;
        if (registry.GetValue(pending, value) && !value.empty()) return value;
        // The first lookup may have left something in the text, so it is emptied before the
        // second.
        value.clear();
        registry.GetValue(current, value);
        return value;
    };
    *serverPort = DecimalOr(pick("RebootServerPort", "ServerPort"), 99);
    *directoryPort = DecimalOr(pick("RebootDirectoryServerPort", "DirectoryServerPort"), 5100);
    *directoryAddress = pick("RebootDirectoryServerAddress", "DirectoryServerAddress");
    if (directoryAddress->empty()) *directoryAddress = "localhost";
}

// Serves two requests. The plain one reads the options afresh; the edit one opens the session's
// edit copy, or shows it again with the changes made so far.
std::unique_ptr<CAXRequestResponse> CAXAdminSession::HandleServerOptions(CAXRequest& request) {
    const bool edit = request.GetType() == kAXTypeAdminLoadEditServerDbOptions;
    auto response = std::make_unique<CAXRequestServerDbOptionsResp>(request.GetType());
    Begin(*response, request);
    int32_t serverPort = 0, directoryPort = 0;
    std::string directoryAddress;
    const CServerDbOptions* options = nullptr;
    CServerDbOptions fresh;
    if (edit) {
        if (!editCopy_) {
            // Read into a local object first, so that after a failure the session still has no
            // edit copy and the next load tries again.
            auto copy = std::make_unique<CServerDbOptions>();
            if (!services_.ReadServerOptions(*copy)) {
                response->SetStatus(255);
                return response;
            }
            editCopy_ = std::move(copy);
            ReadNetworkSettings(&pendingServerPort_, &pendingDirectoryPort_, &pendingDirectoryAddress_);
        }
        options = editCopy_.get();
        serverPort = pendingServerPort_;
        directoryPort = pendingDirectoryPort_;
        directoryAddress = pendingDirectoryAddress_;
    } else {
        if (!services_.ReadServerOptions(fresh)) {
            response->SetStatus(255);
            return response;
        }
        options = &fresh;
        ReadNetworkSettings(&serverPort, &directoryPort, &directoryAddress);
    }
    // Whatever the source, the passwords leave the server only as the marker, while the edit copy
    // keeps the real ones for the save.
    response->m_options = MaskedCopy(*options);
    // No mail profiles exist on this platform: with the option on, loading them fails.
    response->m_mapiState = options->m_mapiEnabled ? 2 : 1;
    // Switched off in the answer alone; the edit copy keeps its value until an update changes it.
    if (edit && response->m_mapiState >= 2) response->m_options->m_mapiEnabled = false;
    // The message carries 16 bits with a sign, so port 40000 goes out as -25536. The receiving
    // side turns it back by casting to an unsigned 16-bit number, as HandleSaveOptions does.
    response->m_serverPort = static_cast<int16_t>(serverPort);
    response->m_directoryPort = static_cast<int16_t>(directoryPort);
    response->m_directoryAddress = directoryAddress.c_str();
    response->m_osKind = kAXServerOsUnix;
    // The texts for the choices are needed by the edit page only, so the plain request goes
    // without them.
    if (edit) {
        response->m_logLevels = Choices({{0, "No Logging"},
                                         {1, "Severe Error"},
                                         {2, "Error"},
                                         {3, "Warning"},
                                         {4, "Unusual Activity"},
                                         {5, "Information"}});
        response->m_mailKinds = Choices({{1, "Internet"}, {2, "MAPI"}});
        response->m_refreshIntervals =
            Choices({{1, "1 minute"}, {2, "5 minutes"}, {3, "10 minutes"}, {4, "30 minutes"}, {5, "1 hour"}});
        response->m_localAdmin = localAdmin_ ? 1 : 0;
    }
    return response;
}

// Applies one page of the options form to the session's edit copy. Nothing is checked or saved
// here; that happens in SaveOptionsAndNetwork.
std::unique_ptr<CAXRequestResponse> CAXAdminSession::HandleUpdateEditOptions(CAXRequest& request) {
    auto response = std::make_unique<CAXRequestResponse>();
    Begin(*response, request);
    auto* update = dynamic_cast<CAXRequestAdminUpdateEditServerDbOptions*>(&request);
    if (!editCopy_ || update == nullptr) {
        response->SetStatus(7);
        return response;
    }
    // A check box is only sent when it is on: the page's boxes are cleared first.
    const int16_t group = update->m_group;
    CServerDbOptions& o = *editCopy_;
    // The group number says which page was sent, and 0 stands for all of them. Only that page's
    // boxes may be cleared, since the others are not in this request and would otherwise be
    // switched off unasked.
    if (group == 1 || group == 0) o.m_writeAllToStartupLog = o.m_warnNotService = false;
    if (group == 2 || group == 0)
        o.m_mapiEnabled = o.m_mapiPaused = o.m_smtpEnabled = o.m_smtpPaused = o.m_oneMailPerConnection =
            false;
    if (group == 3 || group == 0) o.m_useEncryption = false;
    CAXDropdownData* pairs = update->m_pairs.get();
    for (int32_t i = 1; pairs != nullptr && i <= pairs->GetCount(); ++i) {
        int32_t id = 0;
        CAXString value;
        if (!pairs->GetAt(i, &id, &value)) continue;
        // The first letter travels in the lowest byte.
        const uint32_t raw = static_cast<uint32_t>(id);
        // Turns the four bytes round so that the first letter is the highest, as OptionTag has it.
        // "PORT" arrives as 0x54524F50 and becomes 0x504F5254.
        const uint32_t tag =
            ((raw & 0xFF) << 24) | ((raw & 0xFF00) << 8) | ((raw >> 8) & 0xFF00) | (raw >> 24);
        // These three settings live in the registry and not among the stored options, so they wait
        // in the session's own fields until the save. An empty port text counts as 0.
        if (tag == OptionTag("PORT"))
            pendingServerPort_ = DecimalOr(value.GetCString(), 0);
        else if (tag == OptionTag("DSPT"))
            pendingDirectoryPort_ = DecimalOr(value.GetCString(), 0);
        else if (tag == OptionTag("DSAD"))
            pendingDirectoryAddress_ = value.GetCString();
        else
            editCopy_->SetFieldByTag(tag, value.GetCString());
    }
    return response;
}

// Saves either the complete options sent in one request or the session's edit copy with its
// pending network settings. Both go through SaveOptionsAndNetwork.
std::unique_ptr<CAXRequestResponse> CAXAdminSession::HandleSaveOptions(CAXRequest& request) {
    auto response = std::make_unique<CAXRequestResponse>();
    Begin(*response, request);
    if (request.GetType() == kAXTypeSaveServerDbOptions) {
        auto* save = dynamic_cast<CAXRequestSaveServerDbOptions*>(&request);
        if (save == nullptr || !save->m_options) {
            response->SetStatus(255);
            return response;
        }
        // Ports travel as 16-bit numbers: those above 32767 arrive negative.
        SaveOptionsAndNetwork(*response, *save->m_options, static_cast<uint16_t>(save->m_serverPort),
                              static_cast<uint16_t>(save->m_directoryPort),
                              save->m_directoryAddress.GetCString(), !localAdmin_);
        return response;
    }
    if (!editCopy_) {
        response->SetStatus(7);
        return response;
    }
    SaveOptionsAndNetwork(*response, *editCopy_, pendingServerPort_, pendingDirectoryPort_,
                          pendingDirectoryAddress_, true);
    // The edit is over whatever the save answered, so the client has to load the options again
    // before it can send more changes.
    editCopy_.reset();
    pendingServerPort_ = 0;
    pendingDirectoryPort_ = 0;
    pendingDirectoryAddress_.clear();
    return response;
}

// Works in a fixed order: check the network settings, put back unchanged passwords, save the
// options, then write the network settings to the registry. A refusal in the check leaves
// everything as it was, while a registry failure at the end comes after the options are already
// saved. The flag writeServerPort leaves the server port both unchecked and unwritten when it is
// false.
void CAXAdminSession::SaveOptionsAndNetwork(CAXRequestResponse& response, CServerDbOptions& options,
                                            int32_t serverPort, int32_t directoryPort,
                                            const std::string& directoryAddress, bool writeServerPort) {
    // A port or an address that a start could not use is refused before
    // anything is saved, naming the setting (the admin utility checks the
    // same as it is typed); one left as it was passes, whatever it is.
    {
        int32_t oldServerPort = 0, oldDirectoryPort = 0;
        std::string oldDirectoryAddress;
        ReadNetworkSettings(&oldServerPort, &oldDirectoryPort, &oldDirectoryAddress);
        std::string problem;
        // Each check runs only if the one before found nothing, so the answer names a single
        // setting, the first that is wrong.
        if (writeServerPort && serverPort != oldServerPort)
            problem = ax::admin::PortProblem(std::to_string(serverPort), "server port", ax::admin::kLowestServerPort);
        if (problem.empty() && directoryPort != oldDirectoryPort)
            problem = ax::admin::PortProblem(std::to_string(directoryPort), "directory server port", 1);
        if (problem.empty() && directoryAddress != oldDirectoryAddress)
            problem = ax::admin::HostProblem(directoryAddress, "directory server address");
        if (!problem.empty()) {
            response.SetStatus(11);
            response.SetMessageText(problem.c_str());
            return;
        }
    }
    CServerDbOptions stored;
    // Must come before the save, or the marker itself would be stored as the password.
    if (services_.ReadServerOptions(stored)) KeepUnchangedSecrets(options, stored);
    if (!services_.SaveServerOptions(options)) {
        response.SetStatus(12);
        response.SetMessageText("An error occurred on the server while saving the server options.");
        return;
    }
    int32_t oldServerPort = 0, oldDirectoryPort = 0;
    std::string oldDirectoryAddress;
    // Read before the writes below, since those change what this call returns, and the log entry
    // needs the old place beside the new one.
    ReadNetworkSettings(&oldServerPort, &oldDirectoryPort, &oldDirectoryAddress);
    CAXRegistryInd& registry = services_.Registry();
    // Answers whether the value was stored, so that a caller can make a step depend on it. A
    // failure sets status 26 with the registry's text but does not stop the remaining writes.
    auto write = [&](const char* name, const std::string& value) {
        if (registry.SetValue(name, value)) return true;
        response.SetStatus(26);
        response.SetMessageText(registry.GetErrorText().c_str());
        return false;
    };
    // The product server sends its communication password to whatever
    // directory server it is pointed at: a move made with the local
    // administrator's password (no directory account behind it) is put on
    // record.
    if (localAdmin_ && (oldDirectoryAddress != directoryAddress || oldDirectoryPort != directoryPort))
        LogMessageForDatabase(kLogWarning,
                              "The local AXPro admin at [" + GetClientAddress() +
                                  "] changed the directory server address from " + oldDirectoryAddress + ":" +
                                  std::to_string(oldDirectoryPort) + " to " + directoryAddress + ":" +
                                  std::to_string(directoryPort) + ".",
                              0, kServerDatabase, GetUserName());
    // The server port is only noted for the next start; the running server is not told, unlike
    // with the directory settings below.
    if (writeServerPort) write("RebootServerPort", std::to_string(serverPort));
    // The directory server's new place holds at once for every later exchange.
    if (write("RebootDirectoryServerPort", std::to_string(directoryPort)))
        services_.UseDirectoryServerPort(static_cast<uint32_t>(directoryPort));
    // The running server is switched over only if the registry took the value; otherwise it would
    // use an address that is lost at the next start.
    if (write("RebootDirectoryServerAddress", directoryAddress))
        services_.UseDirectoryServerAddress(directoryAddress);
}
