/*
 * Holds the client's side of one open database: the record cache, lookup, options, rights,
 * workflow and source-control paths. The log-on answer fills them in OpenDocument, and later
 * requests keep them current. Methods that talk to the server prepare a request, send it, and move
 * objects out of the answer with TakeOver, so that the document, its cache or the caller owns
 * them. The lookup, options and path list are updated in place once they exist, because windows
 * and settings hold pointers to them. After a lost connection, ResumeLostSession logs on again and
 * refreshes rights and lookup.
 */
#include "client/shell/document/db_doc.h"

#include <vector>

#include "client/shell/document/ax_cache.h"
#include "client/shell/document/general_prefs.h"
#include "client/shell/document/logon.h"
#include "client/shell/services/client_services.h"
#include "foundation/protocol/ax_backend_server.h"
#include "messages/ax_config_messages.h"
#include "messages/ax_logon_messages.h"
#include "messages/ax_record_list_messages.h"
#include "messages/ax_report_messages.h"
#include "messages/ax_session_messages.h"
#include "model/change_notification.h"
#include "model/defect.h"
#include "model/defect_filter.h"
#include "model/defect_workflow.h"
#include "model/display_settings.h"
#include "model/field_security.h"
#include "model/filter.h"
#include "model/group.h"
#include "model/lookup.h"
#include "model/project_options.h"
#include "model/record_kinds.h"
#include "model/record_list.h"
#include "model/report_data.h"
#include "model/reported_by.h"
#include "model/scc_file.h"
#include "model/session_rights.h"
#include "model/task.h"
#include "model/user.h"

namespace {

// Bits of the change mask that windows receive through BroadcastLookupChange. ApplyDisplaySettings
// raises the first two; RefreshLookup tests the third to decide whether the main menu is loaded
// again.
constexpr uint32_t kBitStatusWithAssignment = 0x40000000;
constexpr uint32_t kBitNameOrder = 0x20000000;
constexpr uint32_t kBitReloadMainMenu = 0x80000;
constexpr int32_t kHiddenField101 = 101;
constexpr int16_t kNewAssignment = 7;
constexpr int16_t kAddedRecord = 1;
constexpr int16_t kTaskToDo = 2;
// The creation method of a defect made in the Add window.
constexpr int16_t kCreatedInAddWindow = 1;

// Ties a list kind to the numbers of the rights that open it; having any one of them is enough for
// ShowList.
struct ListRights {
    int32_t kind;
    std::vector<int32_t> rights;
};

// The table serves two purposes: ShowList looks up rights in it, and OnChangeNotifications walks
// it for the kinds whose cached lists get new rows. A kind that is missing here is ignored by
// both.
const ListRights kListRights[] = {
    {kRecordKindDefect, {2, 1, 3, 4}},
    {kRecordKindUser, {6, 5, 7, 8}},
    {kRecordKindCustomer, {57, 56, 58, 59}},
    {kRecordKindUserGroup, {10, 9, 11, 12}},
    {kRecordKindTestConfig, {15, 14, 16, 17}},
    {kRecordKindDefectFilter, {83, 19, 18, 84, 20, 85, 21}},
    {kRecordKindReport, {88, 23, 22, 89, 24, 90, 25}},
    {kRecordKindTask, {43, 42, 44, 45}},
};

// Scans all rows, which count from 1. Missing data or a missing list counts as not having the row.
bool HasRow(const CAXRecordListData* data, int32_t recordId) {
    if (data == nullptr || data->m_list == nullptr) return false;
    for (int32_t r = 1; r <= data->m_list->GetRowCount(); ++r)
        if (data->m_list->GetRowRecordId(r) == recordId) return true;
    return false;
}

}  // namespace

CDBDoc::CDBDoc() {
    // Defect filters arrive in lists, records and finds; they read their
    // restrictions through the defect restriction factory.
    InstallDefectRestrictionFactory();
    // The cache exists before CreateWindowManager receives the half-built document, but the rights
    // do not, so a window manager must not ask for rights while it is being created. The host may
    // return none, which is why m_windowManager is tested for null before each use.
    m_cache = new CAXCache();
    m_cache->SetDocument(this);
    m_ownedWindowManager = m_host->CreateWindowManager(*this);
    m_windowManager = m_ownedWindowManager.get();
    m_rights = new CSecurity();
}

CDBDoc::~CDBDoc() {
    // The controller's settings point into the document: it goes first.
    m_sccController.reset();
    // The cache pointer and the plain window manager pointer are null by the time the window
    // manager is destroyed, so whatever its destructor reads through the document meets null and
    // not a deleted object.
    delete m_cache;
    m_cache = nullptr;
    m_windowManager = nullptr;
    m_ownedWindowManager.reset();
    // The lookup only borrows the workflow, which the document owns and deletes last. Cutting the
    // link first keeps the lookup's destruction away from it.
    if (m_lookup != nullptr) m_lookup->m_workflow = nullptr;
    delete m_lookup;
    delete m_rights;
    delete m_displaySettings;
    delete m_options;
    delete m_findFilter;
    if (m_projectPaths != nullptr) m_projectPaths->DeleteAll();
    delete m_projectPaths;
    delete m_workflow;
}

// Takes over the parts that the log-on answer carries; a part that is absent leaves the document's
// present one alone. The logon object itself stays the caller's, emptied of the parts taken. Both
// logon and connection may be null, and the result is 1 in every case.
int CDBDoc::OpenDocument(int32_t databaseId, CAXRequestLogonResp* logon, CAXBackendServer* connection) {
    m_host->ShowStatusText("Loading project info...");
    m_databaseId = databaseId;
    m_connection = connection;
    if (logon != nullptr) {
        m_currentUserId = logon->m_value;
        AXSessionPayload& payload = logon->m_payload;
        if (payload.lookup.object != nullptr) {
            delete m_lookup;
            m_lookup = payload.lookup.TakeOver();
        }
        if (payload.displaySettings.object != nullptr) {
            delete m_displaySettings;
            m_displaySettings = payload.displaySettings.TakeOver();
        }
        if (payload.options.object != nullptr) {
            delete m_options;
            m_options = payload.options.TakeOver();
        }
        if (payload.sccPaths.object != nullptr) TakeProjectPaths(payload.sccPaths.TakeOver());
        // The rights are passed as plain pointers and stay in the answer, unlike the parts that
        // are taken over. They are set even when the arrays are null.
        SetUserRights(payload.deniedRights.object, logon->m_restrictions.object,
                      payload.deniedExtraRights.object);
        if (payload.fieldSecurity.object != nullptr) {
            delete m_fieldSecurity;
            m_fieldSecurity = payload.fieldSecurity.TakeOver();
        }
        // This has to come after the lookup was taken over, because SetWorkflow links the workflow
        // into the lookup that the document holds at that moment.
        if (payload.workflow.object != nullptr) SetWorkflow(payload.workflow.TakeOver());
    }
    // A project without source-control paths has an empty list, which the
    // source-control settings attach and fill.
    if (m_projectPaths == nullptr) m_projectPaths = new SCCIProjectPathRecordList();
    m_host->ShowStatusText("Ready");
    m_sessionLost = 0;
    if (m_connection != nullptr) m_connection->ClearLoggedOffNotice();
    // Windows are restored only after the session's data is in place, since list windows depend on
    // rights, lookup and display settings. The periodic server checks are enabled after that.
    if (m_windowManager != nullptr) m_windowManager->RestoreWindows();
    ResetServerCheckTime();
    m_serverChecksEnabled = 1;
    m_host->ShowStatusText("Ready");
    return 1;
}

// Stores what ResumeLostSession needs to log on without asking. The separate flag is needed
// because an empty password can be a valid kept one, so emptiness cannot stand for "nothing kept".
void CDBDoc::KeepLogOn(const char* userName, const char* password, uint16_t clientKind) {
    m_keptUser = userName != nullptr ? userName : "";
    m_keptPassword = password != nullptr ? password : "";
    m_logOnKept = true;
    m_clientKind = clientKind;
}

namespace {

// Said before the Login dialog when the server refused the kept log-on.
const char kKeptLogOnRefusedText[] =
    "The connection to the server is back, but the server did not take the log-on kept from before. Log on again.";

// Said once while another user changes the project alone; the name follows
// "in use by ".
std::string ProjectInUseText(const std::string& holder) {
    return "The connection to the server is back, but the project is in use by " + holder +
           " alone for now. The log-on kept from before is tried again every few seconds and with your next "
           "request; you need not log on again.";
}

}  // namespace

void CDBDoc::RememberPassword(const std::string& password) {
    m_keptPassword = password;
    m_logOnKept = true;
    // The preferences keep the last log-on's password for this run; they
    // follow when that log-on is this document's.
    CGeneralPrefs* prefs = m_host->GetPrefs();
    if (prefs == nullptr) return;
    CAXString user, old, database;
    prefs->GetLastLogin(&user, &old, &database);
    if (m_keptUser == user.GetCString() && m_databaseName == database.GetCString())
        prefs->SetLastLogin(user.GetCString(), password.c_str(), database.GetCString());
}

// Going through RememberPassword with an empty text also clears the password in the preferences
// when their last log-on is this one. The flag must be cleared afterwards, because
// RememberPassword sets it.
void CDBDoc::ForgetPassword() {
    RememberPassword({});
    m_logOnKept = false;
}

// Has the user choose a new password and logs on with it. Null means either that the change did
// not happen, which sets m_passwordPromptCancelled, or that the log-on that followed gave no
// session; ResumeLostSession treats both as a failed attempt.
std::unique_ptr<CAXRequestLogonResp> CDBDoc::LogOnAfterPasswordChange(const std::string& oldPassword) {
    std::string fresh;
    if (!ax::client::ChangeUserPassword(*m_connection, oldPassword.c_str(), &fresh)) {
        m_passwordPromptCancelled = 1;
        return nullptr;
    }
    uint8_t status = 0;
    auto logon = ax::client::LogOnAgain(*m_connection, m_databaseId, m_keptUser.c_str(), fresh.c_str(), &status);
    // The new password is the one to keep, also when the project is only in use.
    if (logon != nullptr || status == ax::client::kLogOnProjectLocked) RememberPassword(fresh);
    if (logon == nullptr && status == ax::client::kLogOnProjectLocked) TellProjectInUse();
    return logon;
}

// Asks until something settles the matter: a session, a cancelled dialog, a lost connection, a
// project in use, or an expired password, which is passed on to LogOnAfterPasswordChange. Any
// other refusal shows its text and asks again.
std::unique_ptr<CAXRequestLogonResp> CDBDoc::LogOnAsTyped() {
    for (;;) {
        std::string typed;
        if (!m_host->AskToLogOnAgain(m_keptUser, m_databaseName, &typed)) {
            m_passwordPromptCancelled = 1;
            return nullptr;
        }
        uint8_t status = 0;
        auto logon = ax::client::LogOnAgain(*m_connection, m_databaseId, m_keptUser.c_str(), typed.c_str(), &status);
        if (logon != nullptr) {
            RememberPassword(typed);
            return logon;
        }
        // No answer: the connection went again, and waits, lost.
        if (status == 0 || !m_connection->IsConnected()) return nullptr;
        // The password was right; the project is only in use for now. It is
        // kept and sent again later, and nobody is asked for it again.
        if (status == ax::client::kLogOnProjectLocked) {
            RememberPassword(typed);
            TellProjectInUse();
            return nullptr;
        }
        if (status == kAXStatusPasswordExpired) return LogOnAfterPasswordChange(typed);
        ax::client::ShowWarning(ax::client::RefusalText(*m_connection));
    }
}

// Makes a new session on a lost connection with the kept log-on and, if mayAsk is set, with the
// user's help. With mayAsk false it stays quiet: no dialog or warning appears, and a refusal is
// remembered so that a later attempt can tell it.
bool CDBDoc::ResumeLostSession(bool mayAsk) {
    // Covers two cases in one: without a connection the result is false, and with a connection
    // that is not lost it is true at once, as there is nothing to resume.
    if (m_connection == nullptr || !m_connection->IsConnectionLost()) return m_connection != nullptr;
    // A prompt below runs an event loop whose timer steps and commands must
    // not start a second resumption.
    if (m_resuming != 0) return false;
    // Nothing to log on with and nobody to ask: no connection is even made.
    if (m_keptUser.empty() || (!m_logOnKept && !mayAsk)) return false;
    // No path returns between here and the reset at the end. An early return added in between
    // would leave the flag set and block every later resumption.
    m_resuming = 1;
    std::unique_ptr<CAXRequestLogonResp> logon;
    if (ax::client::ReconnectToServer(*m_connection, m_clientKind)) {
        uint8_t status = 0;
        // Copied because ForgetPassword clears m_logOnKept, while the condition for asking the
        // user below needs to know whether a kept log-on was sent in this attempt.
        const bool kept = m_logOnKept;
        std::string refusedPassword;
        bool inUse = false;
        if (kept) {
            // The kept log-on goes once: refused, it is forgotten, and only
            // a password the user types again is sent from now on. A refusal
            // only because another user changes the project alone is no
            // refusal of the log-on: it stays kept for the next attempt.
            logon = ax::client::LogOnAgain(*m_connection, m_databaseId, m_keptUser.c_str(), m_keptPassword.c_str(),
                                           &status);
            inUse = logon == nullptr && status == ax::client::kLogOnProjectLocked;
            if (inUse) {
                if (mayAsk) TellProjectInUse();
            } else if (logon == nullptr && status != 0) {
                // Saved before ForgetPassword wipes it: if the refusal was about an expired
                // password, LogOnAfterPasswordChange needs it as the old password.
                refusedPassword = m_keptPassword;
                ForgetPassword();
                m_keptRefusalUntold = true;
            }
        }
        // Status 0 has two meanings here, which the last test separates. After a kept log-on was
        // sent it means that no answer came, so asking would be pointless. With nothing kept,
        // nothing was sent yet, status is still 0, and the user has to be asked.
        if (logon == nullptr && !inUse && mayAsk && m_connection->IsConnected() && (!kept || status != 0)) {
            if (status == kAXStatusPasswordExpired) {
                m_keptRefusalUntold = false;
                logon = LogOnAfterPasswordChange(refusedPassword);
            } else {
                // Said once, before the first Login dialog after the refusal
                // (which a quiet request may have met).
                if (m_keptRefusalUntold) ax::client::ShowWarning(kKeptLogOnRefusedText);
                m_keptRefusalUntold = false;
                logon = LogOnAsTyped();
            }
        }
        // Without a session the connection waits, lost, for the next attempt.
        if (logon == nullptr) m_connection->MarkLost();
    }
    if (logon != nullptr) {
        AXSessionPayload& payload = logon->m_payload;
        SetUserRights(payload.deniedRights.object, logon->m_restrictions.object, payload.deniedExtraRights.object);
        uint32_t bits = 0;
        // The new contents are merged into the existing lookup so that pointers held by windows
        // stay valid. Without a lookup in the answer the bits stay 0, and the windows are still
        // told below.
        if (payload.lookup.object != nullptr && m_lookup != nullptr) {
            bits = static_cast<uint32_t>(payload.lookup.object->m_contentsMask);
            m_lookup->MergeFrom(payload.lookup.object);
        }
        ++m_sessionsResumed;
        // The marks of the loss are cleared once a session exists, so that the next loss starts
        // afresh; TellProjectInUse, for one, may then speak again.
        m_projectInUseTold = false;
        m_connectionLostShown = 0;
        m_connectionLostUntold = 0;
        m_lossWasCancel = 0;
        m_passwordPromptCancelled = 0;
        m_sessionLost = 0;
        m_connection->ClearLoggedOffNotice();
        ResetServerCheckTime();
        if (m_windowManager != nullptr) {
            // The windows are told only after rights and lookup are renewed and the lost state is
            // cleared, because OnSessionResumed makes them send requests of their own to take
            // locks and fetch rows.
            m_windowManager->BroadcastLookupChange(bits);
            m_windowManager->OnSessionResumed();
        }
        m_lossInStatusBar = 0;
        m_host->ShowStatusText(ax::client::kConnectedAgainText);
    }
    m_resuming = 0;
    return logon != nullptr;
}

// Warns once until a resumption succeeds, however many attempts meet the lock. The flag is set
// before the warning, so a call that arrives while the warning is open shows no second one.
void CDBDoc::TellProjectInUse() {
    if (m_projectInUseTold) return;
    m_projectInUseTold = true;
    ax::client::ShowWarning(ProjectInUseText(ax::client::ProjectLockHolder(*m_connection)));
}

// Always gives a usable phrase: the current user gets a text of their own, and a missing lookup or
// an empty name falls back to "another user".
std::string CDBDoc::UserNameForTexts(int32_t userId) {
    if (userId == m_currentUserId) return "you, in another window or session";
    CAXString name;
    if (m_lookup != nullptr) m_lookup->FormatUserName(name, userId);
    return name.IsEmpty() ? std::string("another user") : std::string(name.GetCString());
}

// ---------------------------------------------------------------- records

void CDBDoc::GetItemToTrack(int32_t kind, int32_t id, int32_t mode, int32_t* extra) {
    // The fetched record is not returned; callers find it in the cache afterwards. The cached copy
    // is removed only once a new record has arrived, so a failed request leaves the cache as it
    // was.
    CAXRequestGetItemToTrack request;
    request.m_kind = kind;
    request.m_recordId = id;
    request.m_forEditing = mode == kModeEdit ? 1 : 0;
    std::unique_ptr<CAXRequestResponse> response;
    if (!request.PrepareForSend() || !SendRequest(&request, response)) return;
    auto* answer = dynamic_cast<CAXRequestGetItemToTrackResp*>(response.get());
    if (answer == nullptr || answer->m_record.object == nullptr) return;
    // One copy per record: a fetch replaces what the cache held.
    m_cache->RemoveRecord(kind, id);
    m_cache->AddRecord(kind, answer->m_record.TakeOver());
    if (kind == kRecordKindCustomer && answer->m_history.object != nullptr)
        m_cache->ReplaceCustomerHistory(id, answer->m_history.TakeOver());
    m_recordSavers[{kind, id}] = answer->m_savedBy;
    if (kind == kRecordKindCustomer || kind == kRecordKindUser) {
        // Set to 1 or 0 for users and customers only; for other kinds *extra keeps what the caller
        // put there. SaveItemToTrack reads the value back when the record is saved.
        if (extra != nullptr) *extra = answer->m_notLoggedIn != 0 ? 1 : 0;
        if (answer->m_group.object != nullptr) {
            // The group that comes along with a user or customer replaces the cached one, which
            // keeps to one copy per record here too.
            m_cache->RemoveRecord(kRecordKindUserGroup, answer->m_group.object->m_recordId);
            m_cache->AddRecord(kRecordKindUserGroup, answer->m_group.TakeOver());
        }
    }
    if (mode == kModeEdit) {
        if (kind == kRecordKindUserGroup || kind == kRecordKindUser || kind == kRecordKindCustomer)
            m_recordStampsRead[{kind, id}] = answer->m_stamp;
        // The old lock entry goes even when the answer brings no lock. A record fetched for
        // editing therefore has this answer's lock in the list or no entry left from the previous
        // fetch.
        ForgetRecordLock(id, kind);
        if (answer->m_lock.object != nullptr) m_cache->GetLocks().AppendIfNotNull(answer->m_lock.TakeOver());
    }
}

// The stamp goes to the server with the record. For users and customers, an *extra of 1, as
// GetItemToTrack sets it, turns on the request's session check; a null extra leaves it off.
bool CDBDoc::SaveItemToTrack(int32_t kind, CItemToTrack* record, int32_t stamp, int32_t* extra) {
    CAXRequestSaveItemToTrack request;
    request.m_kind = kind;
    request.m_stamp = stamp;
    request.m_record.Point(record);
    if (kind == kRecordKindUser || kind == kRecordKindCustomer)
        request.m_checkSession = extra != nullptr && *extra == 1 ? 1 : 0;
    std::unique_ptr<CAXRequestResponse> response;
    // A new record holds no lock that could have gone with an old session.
    const bool isNew = record != nullptr && record->GetRecordId() == -1;
    return request.PrepareForSend() && SendSave(&request, response, isNew);
}

bool CDBDoc::ChangeOwnPassword(const char* oldPassword, const char* newPassword) {
    CAXRequestUserChangePassword request;
    request.m_oldPassword.Assign(oldPassword != nullptr ? oldPassword : "");
    request.m_newPassword.Assign(newPassword != nullptr ? newPassword : "");
    std::unique_ptr<CAXRequestResponse> response;
    // It takes no lock, so it may go through a session made again. The
    // directory refuses the current password as the new one with status 148,
    // whose own text speaks of an expired password: only its text is told.
    constexpr uint8_t kReusedPassword = 148;
    if (!request.PrepareForSend() || !SendSave(&request, response, true, {}, 0, false, kReusedPassword))
        return false;
    // SendSave was given this status as one to let through, so its success does not yet mean that
    // the password changed. The status has to be tested before the new password is kept.
    if (response != nullptr && response->GetStatus() == kReusedPassword) {
        ax::client::ShowWarning(StdString(response->GetText()));
        return false;
    }
    // The next resumption must send the new password, or the server would refuse the kept log-on.
    // If nothing was kept, this does not start keeping one, and unlike RememberPassword it leaves
    // the preferences alone.
    if (m_logOnKept) m_keptPassword = newPassword != nullptr ? newPassword : "";
    return true;
}

// Makes a record with its starting values for the Add window and does not put it in the cache.
// Only defects and tasks are prepared here; every other kind gives null.
CItemToTrack* CDBDoc::CreateNewItem(int32_t kind) {
    if (kind == kRecordKindDefect) {
        auto* defect = new CDefect();
        // Made in this client's Add window (the history names the way a defect came).
        defect->m_addLocation = kCreatedInAddWindow;
        auto* reportedBy = new CReportedByRecord();
        if (auto* user =
                dynamic_cast<CUser*>(GetCachedRecord(kRecordKindUser, m_currentUserId, kModeView, nullptr))) {
            // The contact is the first of these that is not empty: the primary e-mail address,
            // phone number 0, phone number 1. With none of them it stays empty, and without a
            // cached user it is not set at all.
            CAXString contact;
            user->GetPrimaryEmailAddress(contact);
            if (contact.IsEmpty()) user->GetPhoneNumber(0, contact);
            if (contact.IsEmpty()) user->GetPhoneNumber(1, contact);
            reportedBy->m_contact.AssignString(contact);
        }
        defect->AddReportedBy(reportedBy, true);
        defect->ApplyNewDefectDefaults(m_lookup, m_currentUserId, false, m_workflow);
        return defect;
    }
    if (kind == kRecordKindTask) {
        auto* task = new CTask();
        task->m_itemKind = kTaskToDo;
        task->m_creator = m_currentUserId;
        task->SetAssignee(m_currentUserId);
        task->m_date.SetToday();
        return task;
    }
    return nullptr;
}

CWorkflow* CDBDoc::GetWorkflow(int32_t kind) {
    return kind == kRecordKindDefect ? m_workflow : nullptr;
}

// Takes ownership of the workflow. Passing the one already held is allowed and does not delete it.
// Between the delete and the new link the lookup still points to the old workflow, so nothing that
// reads it may be put in between.
void CDBDoc::SetWorkflow(CDefectWorkflow* workflow) {
    if (workflow != m_workflow) delete m_workflow;
    m_workflow = workflow;
    if (m_lookup != nullptr) m_lookup->m_workflow = m_workflow;
    m_host->RebuildEventToolbar(m_workflow);
    m_host->RebuildActivitiesMenu();
}

// ---------------------------------------------------------------- display settings

CDisplaySettings* CDBDoc::GetDisplaySettings(int32_t id, CRecordLock** lockHolder) {
    // A non-null lockHolder also means that the settings are wanted for editing. It is cleared
    // before sending, so it is null after any failure. The caller owns both the returned settings
    // and the lock.
    CAXRequestGetDisplaySettings request;
    request.m_userId = id;
    request.m_forEditing = lockHolder != nullptr ? 1 : 0;
    if (lockHolder != nullptr) *lockHolder = nullptr;
    std::unique_ptr<CAXRequestResponse> response;
    if (!request.PrepareForSend() || !SendRequest(&request, response)) return nullptr;
    auto* answer = dynamic_cast<CAXRequestGetDisplaySettingsResp*>(response.get());
    if (answer == nullptr) return nullptr;
    if (lockHolder != nullptr) *lockHolder = answer->m_lock.TakeOver();
    return answer->m_settings.TakeOver();
}

// Sends the settings of one list window, not the whole set. The outcome is not passed on: after a
// failed save the local settings simply stay as they are.
void CDBDoc::SaveDisplaySettings(int32_t listWindowKind) {
    if (m_displaySettings == nullptr) return;
    CListWindowAttribute* attribute = m_displaySettings->GetWindowAttribute(listWindowKind);
    if (attribute == nullptr) return;
    CAXRequestSaveDisplaySettings request;
    request.m_listKind = listWindowKind;
    request.m_listWindow.Point(attribute);
    std::unique_ptr<CAXRequestResponse> response;
    if (request.PrepareForSend()) SendRequest(&request, response);
}

void CDBDoc::ApplyDisplaySettings(CDisplaySettings* settings) {
    auto* incoming = dynamic_cast<CUserDisplaySettings*>(settings);
    if (incoming == nullptr) return;
    if (m_displaySettings == nullptr) m_displaySettings = new CUserDisplaySettings();
    // Compared before CopyTo below, which would wipe out the differences. The two field
    // comparisons that follow depend on the same order.
    const bool redraw = incoming->DisplayChangesFrom(*m_displaySettings);
    uint32_t bits = 0;
    if (incoming->statusWithAssignment != m_displaySettings->statusWithAssignment) {
        // Hidden field 101 forces the lookup's value to 0 whatever the user chose. For example, a
        // change from 0 to 1 with the field hidden leaves 0 in the lookup, while the change bit is
        // still raised and 1 is stored in the settings.
        if (m_lookup != nullptr)
            m_lookup->m_showAssigneesWithState =
                m_fieldSecurity != nullptr && m_fieldSecurity->IsFieldHidden(kHiddenField101)
                    ? 0
                    : incoming->statusWithAssignment;
        bits |= kBitStatusWithAssignment;
    }
    if (incoming->nameOrder != m_displaySettings->nameOrder) {
        if (m_lookup != nullptr) m_lookup->m_nameOrder = incoming->nameOrder;
        bits |= kBitNameOrder;
    }
    incoming->CopyTo(*m_displaySettings);
    // The broadcast depends on redraw and not on the bits, so windows can be told with bits of 0
    // when only other display settings differ.
    if (redraw && m_windowManager != nullptr) m_windowManager->BroadcastLookupChange(bits);
}

// ---------------------------------------------------------------- lookup and reports

void CDBDoc::RefreshLookup(bool partial, uint32_t changeBits) {
    // Fetches either the pending changes (partial) or the whole lookup. It uses the connection
    // directly and not SendRequest, so it reports a missing connection and a failed request
    // itself.
    CAXRequestGetLookupObject request;
    request.m_pending = partial ? 1 : 0;
    if (!request.PrepareForSend()) return;
    if (m_connection == nullptr || !m_connection->IsConnected()) {
        ShowNoConnection();
        return;
    }
    std::unique_ptr<CAXRequestResponse> response;
    if (!m_connection->Transact(&request, response) || !response ||
        response->HasFlags(CAXRequest::kFlagError)) {
        ReportRequestFailure();
        return;
    }
    auto* answer = dynamic_cast<CAXRequestGetLookupObjectResp*>(response.get());
    if (answer == nullptr || answer->m_lookup.object == nullptr) return;
    CAXLookup* incoming = answer->m_lookup.object;
    // The caller's bits and those of the answer are joined, and either side can trigger an action:
    // 0x80000 from the caller and 0x20000000 from the answer give 0x20080000, which reloads the
    // main menu and reaches the windows whole.
    uint32_t bits = changeBits | static_cast<uint32_t>(incoming->m_contentsMask);
    // A partial answer can only be merged into an existing lookup. Without one it falls through to
    // the last branch and becomes the document's lookup.
    if (partial && m_lookup != nullptr) {
        m_lookup->MergeFrom(incoming);
    } else if (m_lookup != nullptr) {
        // Windows and dialogs hold the document's lookup: it stays the same
        // object, the answer takes the old contents away.
        m_lookup->SwapContents(*incoming);
    } else {
        m_lookup = answer->m_lookup.TakeOver();
        m_lookup->m_workflow = m_workflow;
    }
    if ((bits & kBitReloadMainMenu) != 0) m_host->ReloadMainMenu();
    if (m_windowManager != nullptr) m_windowManager->BroadcastLookupChange(bits);
}

void CDBDoc::GetReportData(int32_t reportId, CAXReportData** data) {
    // *data is written only when an answer of the expected type arrives, so the caller should set
    // it to null beforehand to recognise a failure. The report data then belongs to the caller.
    CAXRequestGetReportData request;
    request.m_reportId = reportId;
    std::unique_ptr<CAXRequestResponse> response;
    if (!request.PrepareForSend() || !SendRequest(&request, response)) return;
    auto* answer = dynamic_cast<CAXRequestGetReportDataResp*>(response.get());
    if (answer != nullptr && data != nullptr) *data = answer->m_data.TakeOver();
}

// ---------------------------------------------------------------- rights and notices

void CDBDoc::SetUserRights(const CAdvDynamicArray* denied, const CAdvDynamicArray* restrictions,
                           const CAdvDynamicArray* deniedExtra) {
    m_rights->SetDeniedRights(denied);
    m_rights->SetRestrictionList(restrictions);
    m_rights->SetDeniedExtraRights(deniedExtra);
}

void CDBDoc::OnChangeNotifications(CChangeNotificationList* notices) {
    if (notices == nullptr) return;
    // Stops at the first new assignment, so a batch with several of them gives one sound or
    // notice.
    for (int32_t i = 1; i <= notices->GetCount(); ++i) {
        const CChangeNotification* notice = notices->GetItem(i);
        if (notice != nullptr && notice->m_changeType == kNewAssignment) {
            NotifyNewAssignment();
            break;
        }
    }
    // Rows of records that other sessions added, for the kinds whose list
    // data is cached and that no open list window has fetched already.
    for (const ListRights& entry : kListRights) {
        CAXRecordListData* cached = m_cache->GetListData(entry.kind);
        if (cached == nullptr) continue;
        // Collects each id once and asks for them together. IndexOfValue gives 0 for a value not
        // found, as positions count from 1. Added records 5, 5 and 8, with 8 already in the cached
        // list, lead to one fetch for 5 alone.
        CAdvDynamicArray missing;
        for (int32_t i = 1; i <= notices->GetCount(); ++i) {
            const CChangeNotification* notice = notices->GetItem(i);
            if (notice != nullptr && notice->m_recordKind == entry.kind &&
                notice->m_changeType == kAddedRecord && !HasRow(cached, notice->m_recordId) &&
                missing.IndexOfValue(notice->m_recordId) == 0)
                missing.AppendValue(notice->m_recordId);
        }
        if (missing.GetCount() > 0) FetchRecordList(entry.kind, &missing, true);
    }
}

// With the client in front a sound is enough; when another application is in front, the host shows
// its notice.
void CDBDoc::NotifyNewAssignment() {
    if (m_host->IsForegroundOther())
        m_host->ShowAssignmentNotice();
    else
        ax::client::ClientServices().sounds->PlayAssignmentSound();
}

// ---------------------------------------------------------------- options and source control

CAXDbOptions* CDBDoc::GetDbOptions(int32_t mode, CRecordLock** lockHolder, int32_t* stamp) {
    // The outputs are cleared first, so that every early return leaves a null lock and a stamp of
    // 0.
    if (lockHolder != nullptr) *lockHolder = nullptr;
    if (stamp != nullptr) *stamp = 0;
    CAXRequestGetAXDbOptions request;
    request.m_lock = mode == kModeEdit ? 1 : 0;
    std::unique_ptr<CAXRequestResponse> response;
    if (!request.PrepareForSend() || !SendRequest(&request, response)) return nullptr;
    auto* answer = dynamic_cast<CAXRequestGetAXDbOptionsResp*>(response.get());
    if (answer == nullptr || answer->m_options.object == nullptr) return nullptr;
    if (stamp != nullptr) *stamp = answer->m_stamp;
    // Windows and dialogs hold the document's options: they are updated in place.
    if (m_options == nullptr)
        m_options = answer->m_options.TakeOver();
    else
        answer->m_options.object->CopyTo(*m_options);
    // Null is also the normal result outside edit mode, where the fresh options are found in
    // m_options. Only in edit mode does null mean that the request failed.
    if (mode != kModeEdit) return nullptr;
    // The editor gets a copy that it owns, so changes that are given up never reach the options
    // that the rest of the document uses.
    auto* copy = new CAXDbOptions();
    m_options->CopyTo(*copy);
    if (lockHolder != nullptr) *lockHolder = answer->m_lock.TakeOver();
    return copy;
}

bool CDBDoc::SaveDbOptions(CAXDbOptions* options, bool fetchNow, int32_t stamp) {
    if (options == nullptr) return false;
    CAXRequestSaveAXDbOptions request;
    request.m_options.Point(options);
    request.m_stamp = stamp;
    std::unique_ptr<CAXRequestResponse> response;
    if (!request.PrepareForSend() || !SendSave(&request, response, false)) return false;
    // While notices are already being fetched, no further fetch is started from here. Otherwise
    // fetchNow decides between fetching at once and leaving it to a scheduled check.
    if (m_fetchingNotices == 0 && response && response->HasFlags(CAXRequest::kFlagChangesWaiting)) {
        if (fetchNow)
            FetchChangeNotifications();
        else
            ScheduleServerCheck();
    }
    // The lookup keeps its own copy of this option, which must follow a successful save. The
    // document's m_options are not written here.
    if (m_lookup != nullptr) m_lookup->m_naturalVersionOrder = options->m_advancedVersionSort;
    return true;
}

// Takes ownership of the list passed in. The first one becomes the document's own object; later
// ones only supply contents.
void CDBDoc::TakeProjectPaths(SCCIProjectPathRecordList* paths) {
    std::unique_ptr<SCCIProjectPathRecordList> incoming(paths);
    if (m_projectPaths == nullptr) {
        m_projectPaths = incoming.release();
        return;
    }
    // The list object stays: the source-control settings hold it.
    m_projectPaths->CopyFrom(incoming.get());
    // CopyFrom must have made records of its own by now, since those of the incoming list are
    // deleted here, before the list itself goes.
    incoming->DeleteAll();
}

void CDBDoc::SetSccController(SccControllerOwner controller) {
    m_sccController.reset();
    m_sccController = std::move(controller);
}

bool CDBDoc::GetSccConfiguration(bool forEdit, CRecordLock** lockHolder, int32_t* stamp, bool intoDocument) {
    if (lockHolder != nullptr) *lockHolder = nullptr;
    if (stamp != nullptr) *stamp = 0;
    CAXRequestGetSCCIConfigurationData request;
    request.m_lock = forEdit ? 1 : 0;
    std::unique_ptr<CAXRequestResponse> response;
    if (!request.PrepareForSend() || !SendRequest(&request, response)) return false;
    auto* answer = dynamic_cast<CAXRequestGetSCCIConfigurationDataResp*>(response.get());
    if (answer == nullptr) return true;
    if (stamp != nullptr) *stamp = answer->m_stamp;
    // Without intoDocument the document's paths and options stay untouched, and only the stamp and
    // the lock are taken from the answer.
    if (intoDocument && answer->m_paths.object != nullptr) TakeProjectPaths(answer->m_paths.TakeOver());
    if (intoDocument && answer->m_options.object != nullptr) {
        if (m_options == nullptr) m_options = new CAXDbOptions();
        // Only these four source-control fields are carried over, so the other options keep their
        // values. SaveSccConfiguration copies the same four, and a field added to one place
        // belongs in the other.
        m_options->m_checkInTemplate.AssignString(answer->m_options.object->m_checkInTemplate);
        m_options->m_sccGetAllDirectories = answer->m_options.object->m_getAllDirsAtOnce;
        m_options->m_offerFixEvent = answer->m_options.object->m_includeFixEvent;
        m_options->m_fixEventId = answer->m_options.object->m_fixEventId;
    }
    if (forEdit && answer->m_lock.object != nullptr) {
        // The cache's lock list owns this lock and *lockHolder merely points to it, so the caller
        // must not delete it. GetDbOptions and GetDisplaySettings differ: they hand the lock
        // itself to the caller.
        CRecordLock* lock = answer->m_lock.TakeOver();
        m_cache->GetLocks().AppendIfNotNull(lock);
        if (lockHolder != nullptr) *lockHolder = lock;
    }
    return true;
}

bool CDBDoc::SaveSccConfiguration(SCCIProjectPathRecordList* paths, CAXSccSpecificDbOptions* configuration,
                                  CUserDisplaySettings* extra, int32_t stamp) {
    // A null argument means that this part is not being saved, and the document's copy of it stays
    // as it is. The local copies are renewed only after the server has accepted the save.
    CAXRequestSaveSCCIConfigurationData request;
    request.m_paths.Point(paths);
    request.m_options.Point(configuration);
    request.m_displaySettings.Point(extra);
    request.m_stamp = stamp;
    std::unique_ptr<CAXRequestResponse> response;
    // The user's own login needs no lock; the project's part goes only under the lock this session took.
    const bool lockFree = paths == nullptr && configuration == nullptr;
    if (!request.PrepareForSend() || !SendSave(&request, response, lockFree)) return false;
    if (paths != nullptr) {
        // Copies the paths by writing them to a buffer and reading them back, so the caller keeps
        // its list and the document's list object stays the same. The position returns to just
        // after the header because writing moved it to the end. Writing is finished before
        // DeleteAll, so even the document's own list may be passed in.
        CAXReqBuffer buffer;
        paths->WriteToBuffer(buffer);
        buffer.SetPosition(CAXReqBuffer::kHeaderSize);
        if (m_projectPaths == nullptr) m_projectPaths = new SCCIProjectPathRecordList();
        m_projectPaths->DeleteAll();
        m_projectPaths->ReadFromBuffer(buffer);
    }
    if (configuration != nullptr) {
        if (m_options == nullptr) m_options = new CAXDbOptions();
        m_options->m_checkInTemplate.AssignString(configuration->m_checkInTemplate);
        m_options->m_sccGetAllDirectories = configuration->m_getAllDirsAtOnce;
        m_options->m_offerFixEvent = configuration->m_includeFixEvent;
        m_options->m_fixEventId = configuration->m_fixEventId;
    }
    return true;
}

// ---------------------------------------------------------------- commands

void CDBDoc::ShowList(int32_t kind) {
    if (m_connection == nullptr || !m_connection->IsConnected() || m_windowManager == nullptr) return;
    for (const ListRights& entry : kListRights) {
        if (entry.kind != kind) continue;
        // One right out of the entry's list is enough to open the window. If the user has none of
        // them, the loop runs out and a window that may still be open is hidden.
        for (int32_t right : entry.rights)
            if (m_rights->HasRight(right)) {
                m_windowManager->OpenListWindow(kind);
                return;
            }
        m_windowManager->HideListWindow(kind, 0);
        return;
    }
}

void CDBDoc::CreateNew(int32_t kind, int32_t extra) {
    // There is no list to step through for a new record, so the navigation is null, the index is 1
    // and the window owns no list.
    OpenRecordWindow(kind, kModeAdd, nullptr, 1, false, extra);
}

CAXRecordList* CDBDoc::FindCustomerHistory(int32_t customerId) {
    // Reads the cache only and sends no request. The history gets there when GetItemToTrack
    // fetches the customer, and it stays the cache's.
    return m_cache->FindCustomerHistory(customerId);
}
