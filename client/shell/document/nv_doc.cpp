/*
 * Carries an open project's traffic with the server and passes the answers on to the record cache
 * and the windows. Operations build a typed request, prepare it, pass it to SendRequest and cast
 * the response to the type they expect; a wanted object is taken out of the response before the
 * response is destroyed. SendRequest first has a lost session resumed, then transacts, then acts
 * on the lookup and notice flags of the answer. The timer step PeriodicServerCheck shares the loss
 * flags and due times with this request path, so a loss found by either is told and retried by the
 * same rules. Received files are moved from where they arrived to a private folder or to the
 * user's target.
 */
#include "client/shell/document/nv_doc.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "client/shell/document/ax_cache.h"
#include "client/shell/document/client_strings.h"
#include "client/shell/document/general_prefs.h"
#include "client/shell/document/term_tokens.h"
#include "client/shell/services/client_services.h"
#include "foundation/protocol/ax_backend_server.h"
#include "foundation/protocol/ax_connection_messages.h"
#include "foundation/values/ax_file.h"
#include "messages/ax_attachment_messages.h"
#include "messages/ax_import_export_messages.h"
#include "messages/ax_people_messages.h"
#include "messages/ax_record_list_messages.h"
#include "messages/ax_report_messages.h"
#include "messages/ax_session_messages.h"
#include "model/change_notification.h"
#include "model/defect_filter.h"
#include "model/display_settings.h"
#include "model/field_security.h"
#include "model/filter.h"
#include "model/lookup.h"
#include "model/person.h"
#include "model/record_kinds.h"
#include "model/record_list.h"
#include "model/report_data.h"
#include "platform/common/errno_text.h"
#include "model/user.h"

using ax::client::kMbIconInformation;
using ax::client::kMbOk;

const char CNVDoc::kConnectionLostText[] =
    "The connection to the Ambrix Pro server was lost. Ambrix Pro connects and logs on again as soon as the "
    "server answers; until then nothing can be saved. The open windows keep what you typed.";
const char CNVDoc::kWaitCancelledText[] =
    "You stopped waiting for the Ambrix Pro server. Ambrix Pro connects and logs on again as soon as the server "
    "answers; until then nothing can be saved. The open windows keep what you typed.";
const char CNVDoc::kSaveNotSentLostText[] =
    "Your changes were not saved: the connection to the server is lost. They are still here: press OK again "
    "once the connection is back.";
const char CNVDoc::kSaveNotSentResumedText[] =
    "Your changes were not saved: the connection to the server was lost, and has just been made again. They "
    "are still here: press OK again to save them.";
// This text belongs to a save that did go out. Its outcome is unknown, so the user is told to look
// at the saved version first, while the two texts above can simply ask for OK again.
const char CNVDoc::kSaveCutOffText[] =
    "The connection to the server was lost while your changes were being saved, so they may not have been "
    "saved. They are still here: once the connection is back, look at the saved version before you press OK "
    "again.";

namespace {

// The server's answer to an XML export of kinds that hold no records.
constexpr char kNoRecordsToExportText[] = "There were no records to export.";

// Copies the ids, leaving out -1.
void CopyIds(const CAdvDynamicArray& from, CAdvDynamicArray& to) {
    // The list counts from 1, so a list of three is read at 1, 2 and 3. Callers test the count of
    // the copy, not of the source, because dropping -1 can leave nothing.
    for (int32_t i = 1; i <= from.GetCount(); ++i) {
        const int32_t id = from.GetValueAt(i);
        if (id != -1) to.AppendValue(id);
    }
}

// The part of a name a peer sent that may name a local file: no folders, no
// leading dots. Empty when nothing of it is left.
std::string BaseNameOf(const char* name) {
    std::string base = name != nullptr ? name : "";
    // Both kinds of slash end a folder, whichever system the peer runs on. "C:\out\..list.html" is
    // cut to "..list.html" here and to "list.html" below.
    const size_t cut = base.find_last_of("/\\");
    if (cut != std::string::npos) base.erase(0, cut + 1);
    const size_t first = base.find_first_not_of('.');
    // A name made of dots alone, such as "..", has no other character to find, so all of it is
    // erased and the result is empty.
    base.erase(0, first == std::string::npos ? base.size() : first);
    return base;
}

}  // namespace

CNVDoc::CNVDoc() : m_host(ax::client::GetClientHost()) {}

// The field security and the temporary folder are all that the base releases. The connection,
// cache, window manager and lookup are plain pointers that it leaves alone.
CNVDoc::~CNVDoc() {
    delete m_fieldSecurity;
    if (!m_tempFolder.empty()) {
        // With the error code argument, remove_all reports a file system failure through it
        // instead of throwing one out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(m_tempFolder, ignored);
    }
}

// ---------------------------------------------------------------- slots of the base

int CNVDoc::OpenDocument(int32_t databaseId, CAXRequestLogonResp*, CAXBackendServer* connection) {
    m_databaseId = databaseId;
    m_connection = connection;
    ax::client::ShowWarning("CNVDoc::OpenDocument() should not be called.  Implement in derived class");
    return 1;
}

void CNVDoc::OnChangeNotifications(CChangeNotificationList*) {}

void CNVDoc::ScheduleServerCheck() {
    // Both steps are needed: the due time makes the next timer step send the handshake, and the
    // short timer brings that step forward. SendHandshake sets the timer back to its slower pace.
    m_nextServerCheck = NowSeconds();
    m_host->SetServerCheckTimer(kTimerCheckNowMs);
}

bool CNVDoc::CloseDocument() {
    m_databaseId = -1;
    // Recorded before the windows close, while the list is still complete. When the user keeps a
    // record window open and closes the database again later, the flag keeps the first record from
    // being overwritten by a shorter one.
    if (m_windowsRecorded == 0) {
        // A 16-bit count, then each list window's code, the bottom-most first.
        const std::vector<int32_t> codes = m_host->ListWindowCodesBottomFirst();
        CAXMemFile record;
        // Three open windows give 2 + 3 * 4 = 14 bytes, written in this machine's byte order.
        // Whoever reads the record back must use the same widths and order.
        const int16_t count = static_cast<int16_t>(codes.size());
        record.Write(&count, sizeof count);
        for (int32_t code : codes) record.Write(&code, sizeof code);
        if (CGeneralPrefs* prefs = m_host->GetPrefs()) {
            prefs->SetWindowState(record.GetData(), record.GetEnd());
            prefs->Save();
        }
        m_windowsRecorded = 1;
    }
    return m_windowManager != nullptr ? m_windowManager->CloseAllWindows() : true;
}

// ---------------------------------------------------------------- round trip

uint32_t CNVDoc::NowSeconds() const {
    // Fractions are cut off, so 12.9 seconds count as 12. The due times are set and compared in
    // these whole seconds.
    return static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::seconds>(m_clock->Now().time_since_epoch()).count());
}

void CNVDoc::WaitCursor(bool on, uint16_t type) {
    // Handshakes go out from the timer while the user works, and the cursor would flicker for
    // them. SendRequest passes the same type to both calls, so begin and end stay paired.
    if (type == kAXTypeHandshake) return;
    if (on)
        m_host->BeginWaitCursor();
    else
        m_host->EndWaitCursor();
}

void CNVDoc::ShowNoConnection() {
    CAXString text;
    ax::client::LoadClientString(ax::client::kStrNoConnection, text);
    ax::client::ShowWarning(StdString(text));
}

// Returns true only after the lookup refresh and the notice fetch that the answer called for have
// run, so a caller goes on with the cache and windows already told. After false the response may
// still be set: it is then the server's refusal, which some callers read.
bool CNVDoc::SendRequest(CAXRequest* request, std::unique_ptr<CAXRequestResponse>& response,
                         const AXProgressCallback& progress, uint32_t changeBits, bool quiet,
                         uint8_t answeredStatus) {
    // Cleared before the first return, so that an answer left over from an earlier request can't
    // be taken for this one's.
    response.reset();
    if (request == nullptr) return false;
    const uint16_t type = request->GetType();
    WaitCursor(true, type);
    bool result = false;
    // A lost connection is made again first, when the server answers.
    if (IsConnectionLost()) ResumeLostSession(!quiet);
    // The result of the resumption isn't used; the connection is looked at afresh, which also
    // covers one that is closed without counting as lost.
    if (m_connection == nullptr || !m_connection->IsConnected()) {
        if (!quiet) ShowNoConnection();
    } else {
        const bool done = m_connection->Transact(request, response, progress);
        // With answeredStatus 16, a response of status 16 is a success even when it carries the
        // error bit or Transact gave false. The test for 0 switches this off, so that a plain
        // status 0 can't match by accident.
        const bool answered = response && answeredStatus != 0 && response->GetStatus() == answeredStatus;
        if ((done || answered) && response && (answered || !response->HasFlags(CAXRequest::kFlagError))) {
            const bool lookupChanged = response->HasFlags(CAXRequest::kFlagLookupChanged);
            const bool noticesWaiting = response->HasFlags(CAXRequest::kFlagChangesWaiting);
            // The lookup first: the notices may name records it must know.
            if (lookupChanged) RefreshLookup(true, changeBits);
            // The flag stays set while the notices are handed round. A request sent by one of
            // their receivers may announce notices again, and without this test it would start a
            // fetch inside the running one.
            if (noticesWaiting && m_fetchingNotices == 0) FetchChangeNotifications();
            result = true;
        } else if (!quiet) {
            ReportRequestFailure();
        }
    }
    // Also after a quiet request: the bar never says connected over a lost connection.
    if (IsConnectionLost()) ShowLossInStatusBar();
    WaitCursor(false, type);
    return result;
}

void CNVDoc::FetchChangeNotifications() {
    // This fetch calls Transact itself instead of SendRequest, so the flags on its own response
    // start no further refresh or fetch.
    m_fetchingNotices = 1;
    CAXRequestGetChangeNotifications fetch;
    std::unique_ptr<CAXRequestResponse> response;
    if (m_connection == nullptr || !m_connection->IsConnected()) {
        ShowNoConnection();
    } else if (fetch.PrepareForSend() && m_connection->Transact(&fetch, response) && response &&
               !response->HasFlags(CAXRequest::kFlagError)) {
        auto* notices = dynamic_cast<CAXRequestGetChangeNotificationsResp*>(response.get());
        // The list still belongs to the response and goes with it at the end of this method.
        // Receivers may use it during their call but must not keep the pointer.
        CChangeNotificationList* list = notices != nullptr ? notices->m_notifications.object : nullptr;
        if (list != nullptr) {
            // The cache comes first, so that a window which reads a record while handling the
            // notices finds the cache already brought up to date.
            if (m_cache != nullptr) m_cache->ApplyChangeNotifications(list);
            if (m_windowManager != nullptr) m_windowManager->BroadcastChangeNotifications(list);
            OnChangeNotifications(list);
        }
    } else {
        ReportRequestFailure();
    }
    m_fetchingNotices = 0;
    // Reached after a failure too. With the interval of 30 seconds and a clock at 1000, the next
    // handshake is due at 1030.
    ResetServerCheckTime();
}

bool CNVDoc::IsConnectionLost() const {
    return m_connection != nullptr && m_connection->IsConnectionLost();
}

// Sorts failures into three: a lost connection is told once and retried, an ended session whose
// notice was given stays silent, and anything else shows the connection's status text.
void CNVDoc::ReportRequestFailure() {
    if (m_connection == nullptr) return;
    if (m_connection->IsConnectionLost()) {
        // Once; the windows stay open with what was typed, and the session
        // is resumed as soon as the server answers again.
        if (m_connection->GetStatus() == kAXStatusWaitCancelled) m_lossWasCancel = 1;
        m_nextReconnect = NowSeconds() + kReconnectInterval;
        TellConnectionLost();
        return;
    }
    // A lost session is reported a single time.
    if (!m_connection->IsLoggedOn() && m_connection->HasLoggedOffNotice()) return;
    CAXString text;
    m_connection->GetStatusText(text);
    // Status texts may hold placeholders such as %DFLM_L%, which the lookup's terms replace before
    // the user sees them.
    ax::client::SubstituteTermTokens(m_lookup, text);
    ax::client::ShowWarning(StdString(text));
    // Set only once the box has closed. The timer also runs in the box's event loop, and with the
    // flag already set its step would have the host close the database and delete this document
    // while this method is still running.
    if (!m_connection->IsLoggedOn()) m_sessionLost = 1;
}

void CNVDoc::ShowLossInStatusBar() {
    // SendRequest comes here after each request that ends with the connection lost; the flag lets
    // only the first of them write to the bar.
    if (m_lossInStatusBar != 0) return;
    m_lossInStatusBar = 1;
    m_host->ShowStatusText(ax::client::kNotConnectedText);
}

void CNVDoc::TellConnectionLost() {
    ShowLossInStatusBar();
    if (m_connectionLostShown != 0) return;
    // The timer's step runs in any box's event loop, and finds the
    // connection lost there as well as anywhere.
    const char* text = m_lossWasCancel != 0 ? kWaitCancelledText : kConnectionLostText;
    const bool shown = ax::client::ShowWarningOverNoBox(text, [this] {
        m_connectionLostShown = 1;
        m_connectionLostUntold = 0;
    });
    // A text that couldn't be shown is left to PeriodicServerCheck, which sees this flag and calls
    // again. m_connectionLostShown stays 0 in that case, so the second call isn't turned away at
    // the top.
    if (!shown) m_connectionLostUntold = 1;
}

bool CNVDoc::FindLossBeforeSave() {
    // An idle connection can look sound after the server went away, because a loss shows only when
    // something is sent. The handshake is that something, and it changes no record if it is cut
    // off.
    if (!IsConnectionLost()) SendHandshake();
    if (IsConnectionLost()) ResumeLostSession(true);
    // The connection's state decides here, not the result of the resumption. A connection that was
    // closed in another way also gives false.
    return m_connection != nullptr && m_connection->IsConnected() && !IsConnectionLost();
}

bool CNVDoc::SendSave(CAXRequest* request, std::unique_ptr<CAXRequestResponse>& response, bool mayFollowResumption,
                      const AXProgressCallback& progress, uint32_t changeBits, bool quiet, uint8_t answeredStatus) {
    response.reset();
    if (request == nullptr) return false;
    // Remembered before the handshake, since the resumption happens inside FindLossBeforeSave. If
    // the count goes from 2 to 3 there, the caller's lock belonged to session 2 and a save that
    // relies on it is held back below.
    const uint32_t resumed = m_sessionsResumed;
    if (!FindLossBeforeSave()) {
        ax::client::ShowWarning(kSaveNotSentLostText);
        return false;
    }
    if (m_sessionsResumed != resumed && !mayFollowResumption) {
        ax::client::ShowWarning(kSaveNotSentResumedText);
        return false;
    }
    const bool sent = SendRequest(request, response, progress, changeBits, quiet, answeredStatus);
    // Other failures were already handled by SendRequest, which reports them unless quiet. This
    // text is added for a loss because the request may have reached the server before the
    // connection broke.
    if (!sent && IsConnectionLost()) ax::client::ShowWarning(kSaveCutOffText);
    return sent;
}

void CNVDoc::SendHandshake() {
    CAXRequestHandshake handshake;
    std::unique_ptr<CAXRequestResponse> response;
    // The response itself isn't used. What counts is that SendRequest acts on its flags, which is
    // how an idle client learns of lookup changes and waiting notices.
    if (handshake.PrepareForSend()) SendRequest(&handshake, response);
    m_host->SetServerCheckTimer(kTimerAfterHandshakeMs);
}

void CNVDoc::CheckServer() {
    // A timer step can run in an event loop while a round trip is still under way, and must not
    // start another on the same connection. The due time stays as it was, so the next step tries
    // again.
    if (m_connection == nullptr || !m_connection->IsConnected() || m_connection->IsBusy()) return;
    SendHandshake();
    // Counted from the end of the handshake, so a slow answer doesn't shorten the pause that
    // follows it.
    m_nextServerCheck = NowSeconds() + m_serverCheckInterval;
}

void CNVDoc::ResetServerCheckTime() {
    m_nextServerCheck = NowSeconds() + m_serverCheckInterval;
}

void CNVDoc::PeriodicServerCheck() {
    // While a resumption asks the user to log on, its connection is up but
    // not logged on: a handshake now would end the session before it began.
    if (m_serverChecksEnabled == 0 || m_resuming != 0) return;
    // Doubles as the guard against nesting. The calls below can show boxes or wait in an event
    // loop where the timer fires again, and such a step returns at the test above. A path that
    // leaves the document open must set the flag back to 1.
    m_serverChecksEnabled = 0;
    if (m_sessionLost != 0) {
        // The host deletes this document while it closes the database.
        m_host->CloseDatabase();
        // No member may be touched after CloseDatabase, as the document may be gone. That is why
        // this path leaves the checks switched off.
        return;
    }
    if (IsConnectionLost()) {
        // Nobody is asked to log on over another box: a step in its event
        // loop sends only a kept log-on, and the first step after it closed
        // says why and asks.
        const bool mayAsk = m_passwordPromptCancelled == 0 && !ax::client::MessageBoxOpen();
        // While the attempt isn't due, nothing is tried and the due time stays. A failed attempt
        // that starts at 200 and ends at 203 puts the next one at 208.
        if (NowSeconds() >= m_nextReconnect && !ResumeLostSession(mayAsk))
            m_nextReconnect = NowSeconds() + kReconnectInterval;
        // Found lost inside another box: told now that none is open.
        if (m_connectionLostUntold != 0 && IsConnectionLost()) TellConnectionLost();
        m_serverChecksEnabled = 1;
        return;
    }
    if (NowSeconds() >= m_nextServerCheck) CheckServer();
    m_serverChecksEnabled = 1;
}

void CNVDoc::ProgressCallback(CAXRequest* interim) {
    auto* response = dynamic_cast<CAXRequestResponse*>(interim);
    // Also covers a null interim, for which the cast gives null.
    if (response == nullptr) return;
    ax::client::ClientServices().progress->SetText(StdString(response->GetText()));
}

AXProgressCallback CNVDoc::StoppableProgress() {
    // Held through a shared pointer so that copies of the callback share one answer. The callback
    // also keeps a plain pointer to this document, which must therefore outlive the round trip.
    auto asked = std::make_shared<bool>(false);
    return [this, asked](CAXRequest* interim) {
        // A null interim is a tick of a silent wait: it brings no text, but the Cancel button is
        // still looked at.
        if (interim != nullptr) ProgressCallback(interim);
        // The window takes its input at every call, also once the stop went.
        const bool stop = ax::client::ClientServices().progress->StopAsked();
        if (stop && !*asked && m_connection != nullptr) *asked = m_connection->AskToStop();
    };
}

int32_t CNVDoc::GetSessionId() const {
    return m_connection != nullptr ? m_connection->GetSessionId() : -1;
}

// ---------------------------------------------------------------- records and windows

CItemToTrack* CNVDoc::GetCachedRecord(int32_t kind, int32_t id, int32_t mode, int32_t* extra) {
    if (m_cache == nullptr) return nullptr;
    // Tells a loss that this fetch discovers from one known beforehand. For a known loss
    // SendRequest already tried to resume the session, so a second fetch would only repeat that
    // attempt.
    const bool knownLost = IsConnectionLost();
    if (mode == kModeEdit) {
        // The old copy has to go first. If the fetch for editing then fails, the caller gets null
        // instead of a stale record read without the edit lock.
        m_cache->RemoveRecord(kind, id);
        GetItemToTrack(kind, id, mode, extra);
    } else if (m_cache->GetRecord(kind, id) == nullptr) {
        GetItemToTrack(kind, id, mode, extra);
    }
    // A server that went away unnoticed (restarted since the last request)
    // fails the fetch that finds it: the record is fetched once more, through
    // the session made again first (not from inside a resumption).
    // A fetch whose wait the user gave up is not sent again.
    if (m_cache->GetRecord(kind, id) == nullptr && !knownLost && IsConnectionLost() && m_resuming == 0 &&
        m_connection->GetStatus() != kAXStatusWaitCancelled)
        GetItemToTrack(kind, id, mode, extra);
    // Looked up again because GetItemToTrack returns nothing and leaves its result in the cache.
    // The record stays the cache's, so the caller must not delete it.
    return m_cache->GetRecord(kind, id);
}

CItemToTrack* CNVDoc::FindCachedRecord(int32_t kind, int32_t id) {
    return m_cache != nullptr ? m_cache->GetRecord(kind, id) : nullptr;
}

void CNVDoc::CacheRecord(int32_t kind, CItemToTrack* record) {
    // Without a cache nothing takes the record over, and it stays with the caller.
    if (record != nullptr && m_cache != nullptr) m_cache->AddRecord(kind, record);
}

// The id comes before the kind here, the reverse of the neighbouring methods. Both are int32_t, so
// the compiler accepts them swapped.
void CNVDoc::ForgetRecordLock(int32_t id, int32_t kind) {
    if (m_cache != nullptr) m_cache->ForgetRecordLock(id, kind);
}

CUserDisplaySettings* CNVDoc::FindUserDisplaySettings(int32_t userId) {
    if (m_cache == nullptr) return nullptr;
    return dynamic_cast<CUserDisplaySettings*>(m_cache->GetDisplaySettingsList().Find(userId));
}

int CNVDoc::OpenRecordWindow(int32_t kind, int32_t mode, CAdvDynamicArray* navigation, int32_t index,
                             bool ownsList, int32_t extra) {
    CItemToTrack* record = nullptr;
    if ((mode == kModeEdit || mode == kModeView) && navigation != nullptr) {
        const int32_t id = navigation->GetValueAt(index);
        // extra is passed by address, so a value the fetch puts there is the one the window
        // manager receives below.
        record = GetCachedRecord(kind, id, mode, &extra);
    }
    if (mode != kModeAdd && record == nullptr) {
        ax::client::ShowMessage("Could not retrieve item from server", kMbOk);
        // An owned navigation list is deleted on both early returns. On the last path it goes to
        // the window manager together with the ownership flag.
        if (ownsList) delete navigation;
        return 0;
    }
    if (m_windowManager == nullptr) {
        if (ownsList) delete navigation;
        return 0;
    }
    return m_windowManager->OpenRecordWindow(kind, mode, navigation, index, ownsList, record, extra);
}

void CNVDoc::ShowReportData(int32_t reportId) {
    CAXReportData* data = nullptr;
    GetReportData(reportId, &data);
    if (m_windowManager != nullptr)
        m_windowManager->AddReportWindow(data);
    else
        delete data;
}

CAXRecordListData* CNVDoc::GetRecordList(int32_t kind, const CAdvDynamicArray* ids, bool force,
                                         bool partial) {
    if (m_cache == nullptr) return nullptr;
    if (m_cache->GetListData(kind) == nullptr || force || partial) FetchRecordList(kind, ids, partial);
    // Read again after the fetch, which may have replaced the data. After a failed fetch this is
    // the earlier data, or null when there was none.
    return m_cache->GetListData(kind);
}

void CNVDoc::FetchRecordList(int32_t kind, const CAdvDynamicArray* ids, bool partial) {
    CAXRequestGetRecordList request;
    request.m_kind = kind;
    if (partial && ids != nullptr) {
        // CopyIds can't serve here because tasks have their own rule. From the ids -1, 0 and 5, a
        // task request keeps -1 and 5, while other kinds keep 0 and 5. Without partial the ids are
        // ignored.
        for (int32_t i = 1; i <= ids->GetCount(); ++i) {
            const int32_t id = ids->GetValueAt(i);
            // Tasks use -1 for ids of their own that stand for none and never the id 0.
            if (kind == kRecordKindTask ? id == 0 : id == -1) continue;
            request.m_recordIds.AppendValue(id);
        }
    }
    std::unique_ptr<CAXRequestResponse> response;
    // A failed fetch leaves the cached rows as they were.
    if (!request.PrepareForSend() || !SendRequest(&request, response)) return;
    auto* list = dynamic_cast<CAXRequestGetRecordListResp*>(response.get());
    if (list == nullptr || m_cache == nullptr) return;
    // The response's parts pass to the list data, which takes them over.
    auto* data = new CAXRecordListData(nullptr, nullptr, nullptr, static_cast<uint16_t>(list->m_listFlags),
                                       static_cast<uint16_t>(list->m_commandFlags),
                                       static_cast<uint16_t>(list->m_directoryCommands),
                                       static_cast<uint16_t>(list->m_defectCommandFlags));
    // TakeOver detaches each part from the response. Left there, the parts would be deleted with
    // the response at the end of this method while the cache still used them.
    data->m_filters = list->m_filters.TakeOver();
    data->m_titles = list->m_columnTitles.TakeOver();
    data->m_list = list->m_recordList.TakeOver();
    if (partial) {
        // Merging leaves data with this method, which deletes it. On the replacing path below it
        // passes to the cache, but only when SetListData returns true.
        m_cache->MergeListData(kind, data);
        delete data;
        return;
    }
    // The cache deletes the rows it held: the open list window of the kind
    // moves to the new rows first, so that no window paints freed ones.
    if (m_windowManager != nullptr) m_windowManager->ListDataReplaced(kind, m_cache->GetListData(kind), data);
    if (!m_cache->SetListData(kind, data)) delete data;
}

// ---------------------------------------------------------------- one-request operations

CItemToTrackList* CNVDoc::GetItemToTrackList(int32_t kind, const CAdvDynamicArray& ids) {
    CAXRequestGetItemToTrackList request;
    request.m_kind = kind;
    CopyIds(ids, request.m_recordIds);
    // Tested after the copy: a list that holds just -1 ends up empty, and nothing is sent.
    if (request.m_recordIds.GetCount() == 0 || !request.PrepareForSend()) return nullptr;
    std::unique_ptr<CAXRequestResponse> response;
    if (!SendRequest(&request, response)) return nullptr;
    auto* answer = dynamic_cast<CAXRequestGetItemToTrackListResp*>(response.get());
    // The response dies on return, so the list must be taken out of it first. An answer of an
    // unexpected type gives null, the same as a failed request.
    return answer != nullptr ? answer->m_list.TakeOver() : nullptr;
}

void CNVDoc::UnlockItem(int32_t kind, int32_t id) {
    CAXRequestUnlockItemToTrack request;
    request.m_kind = kind;
    request.m_recordId = id;
    std::unique_ptr<CAXRequestResponse> response;
    if (request.PrepareForSend()) SendRequest(&request, response);
}

void CNVDoc::DeleteRecords(int32_t kind, const CAdvDynamicArray& ids) {
    CAXRequestDeleteRecords request;
    request.m_kind = kind;
    CopyIds(ids, request.m_recordIds);
    std::unique_ptr<CAXRequestResponse> response;
    // The caller gets no result: SendRequest has told a failure, and the cache isn't changed here.
    // What the deletion altered comes back through the flags and notices of the answers.
    if (request.m_recordIds.GetCount() > 0 && request.PrepareForSend()) SendRequest(&request, response);
}

void CNVDoc::ChangeActivation(int32_t kind, const CAdvDynamicArray& ids, uint8_t active) {
    CAXRequestChangeActivation request;
    request.m_kind = kind;
    request.m_activation = active;
    CopyIds(ids, request.m_recordIds);
    std::unique_ptr<CAXRequestResponse> response;
    if (request.m_recordIds.GetCount() > 0 && request.PrepareForSend()) SendRequest(&request, response);
}

void CNVDoc::DuplicateRecords(int32_t kind, const CAdvDynamicArray& ids) {
    CAXRequestDuplicateRecords request;
    request.m_kind = kind;
    CopyIds(ids, request.m_recordIds);
    if (!request.PrepareForSend() || request.m_recordIds.GetCount() == 0) return;
    // Counted after -1 was dropped: 10 records go without a window, 11 show one.
    const bool showProgress = request.m_recordIds.GetCount() > 10;
    if (showProgress) {
        const char* text = "Duplicating record(s)...";
        switch (kind) {
            case kRecordKindCustomer: text = "Duplicating customer(s)..."; break;
            case kRecordKindDefect: text = "Duplicating %DFLM_L%..."; break;
            case kRecordKindDefectFilter: text = "Duplicating filter(s)..."; break;
            case kRecordKindReport: text = "Duplicating report(s)..."; break;
            case kRecordKindTestConfig: text = "Duplicating test config(s)..."; break;
            case kRecordKindTask: text = "Duplicating task(s)..."; break;
            case kRecordKindUserGroup: text = "Duplicating user group(s)..."; break;
            case kRecordKindUser: text = "Duplicating user(s)..."; break;
            default: break;
        }
        CAXString shown(text);
        // The text for defects carries a term token, so the window names them by the project's own
        // word. Texts without a token can go through the same call.
        ax::client::SubstituteTermTokens(m_lookup, shown);
        ax::client::ClientServices().progress->Show(StdString(shown));
    }
    std::unique_ptr<CAXRequestResponse> response;
    // The callback writes into the progress window, so it is passed only when that window was
    // opened. The result isn't tested, and the window is closed after a failure as well.
    SendRequest(&request, response, showProgress ? AXProgressCallback(&CNVDoc::ProgressCallback) : nullptr);
    if (showProgress) ax::client::ClientServices().progress->Close();
}

void CNVDoc::ToggleUserCustomer(const CAdvDynamicArray& ids, uint8_t makeCustomers) {
    CAXRequestToggleUserCustomer request;
    request.m_makeCustomers = makeCustomers;
    CopyIds(ids, request.m_recordIds);
    std::unique_ptr<CAXRequestResponse> response;
    if (request.m_recordIds.GetCount() > 0 && request.PrepareForSend()) SendRequest(&request, response);
}

CNVUserList* CNVDoc::GetDirectoryUserList() {
    CAXRequestDSUserList request;
    std::unique_ptr<CAXRequestResponse> response;
    if (!request.PrepareForSend() || !SendRequest(&request, response)) return nullptr;
    auto* answer = dynamic_cast<CAXRequestDSUserListResp*>(response.get());
    return answer != nullptr ? answer->m_users.TakeOver() : nullptr;
}

bool CNVDoc::FindCustomer(const char* firstName, const char* lastName, const char* loginName,
                          uint8_t customers, uint8_t users, uint8_t listFlags, CUserList** results) {
    CAXReqFindCustomer request;
    request.m_firstName.Assign(firstName);
    request.m_lastName.Assign(lastName);
    request.m_loginName.Assign(loginName);
    request.m_includeCustomers = customers;
    request.m_includeUsers = users;
    request.m_sendListFlags = listFlags;
    request.m_skipSearch = 0;
    std::unique_ptr<CAXRequestResponse> response;
    if (!request.PrepareForSend() || !SendRequest(&request, response) || !response) return false;
    auto* answer = dynamic_cast<CAXReqFindCustomerResp*>(response.get());
    // True with a null *results is possible, when the answer has another type than expected, so
    // callers must test both. After false *results is untouched.
    if (results != nullptr) *results = answer != nullptr ? answer->m_users.TakeOver() : nullptr;
    return true;
}

bool CNVDoc::ExportRecords(int32_t kind, uint8_t selectedOnly, const char* targetFile,
                           const CAdvDynamicArray* fields, const CAdvDynamicArray* ids, uint8_t includeHistory) {
    if (targetFile == nullptr || *targetFile == '\0') {
        ax::client::ShowWarning("XML file name is blank.");
        return false;
    }
    const std::string received = FetchExportedRecords(kind, selectedOnly, fields, ids, includeHistory);
    // An empty path means the fetch has already told the user why, so nothing more is said here.
    return !received.empty() && SaveExportedRecords(received, targetFile);
}

std::string CNVDoc::FetchExportedRecords(int32_t kind, uint8_t selectedOnly, const CAdvDynamicArray* fields,
                                         const CAdvDynamicArray* ids, uint8_t includeHistory,
                                         std::string* cancelNote) {
    if (cancelNote != nullptr) cancelNote->clear();
    CAXRequestExportRecords request;
    request.m_selectedOnly = selectedOnly;
    request.m_includeHistory = includeHistory;
    request.m_tables.object = new CAdvDynamicArray();
    // The kind being exported is always the first entry, and the further kinds from fields follow
    // it.
    request.m_tables.object->AppendValue(kind);
    if (fields != nullptr) request.m_tables.object->AppendAll(*fields);
    // Null ids leave m_records without an object, which is not the same as an object with an empty
    // list.
    if (ids != nullptr) {
        request.m_records.object = new CAdvDynamicArray();
        CopyIds(*ids, *request.m_records.object);
    }
    std::unique_ptr<CAXRequestResponse> response;
    if (!request.PrepareForSend()) return {};
    // An export of kinds that hold no records is no failure: the server's
    // word is told as it stands, not as an error of the action.
    if (IsConnectionLost()) ResumeLostSession(true);
    // Sent quietly so that the harmless refusal can be told apart below. A quiet request doesn't
    // let a resumption ask for a log-on, which is why the line above resumes first with asking
    // allowed.
    if (!SendRequest(&request, response, StoppableProgress(), 0, true)) {
        CAXString said;
        if (response) response->GetMessageText(said);
        // Both the status and the text must match. Another refusal with status 16 goes on to be
        // reported as a failure.
        if (response && response->GetStatus() == 16 && StdString(said) == kNoRecordsToExportText)
            ax::client::ShowMessage(kNoRecordsToExportText, kMbOk | kMbIconInformation);
        else if (m_connection == nullptr || !m_connection->IsConnected())
            ShowNoConnection();
        else
            ReportRequestFailure();
        return {};
    }
    auto* answer = dynamic_cast<CAXRequestExportRecordsResp*>(response.get());
    // The received copy sits in the temporary folder; only the user's
    // target names where it goes.
    if (answer == nullptr || answer->GetLocalPath().IsEmpty()) {
        ax::client::ShowWarning("Failure to save XML file.");
        return {};
    }
    // An export its user stopped says where; the file holds what came before.
    if (cancelNote != nullptr)
        *cancelNote = StdString(answer->GetText());
    else if (!answer->GetText().IsEmpty())
        ax::client::ShowMessage(StdString(answer->GetText()), kMbOk | kMbIconInformation);
    // The file stays where it was received, and the caller has to move or delete it.
    // SaveExportedRecords does one of the two.
    return answer->GetLocalPath().GetCString();
}

bool CNVDoc::SaveExportedRecords(const std::string& receivedPath, const char* targetFile) {
    CAXFile received(receivedPath.c_str());
    if (targetFile == nullptr || *targetFile == '\0') {
        ax::client::ShowWarning("XML file name is blank.");
        received.Delete();
        return false;
    }
    if (!received.RenameTo(CAXString(targetFile), true)) {
        ax::client::ShowWarning("Failure to save XML file.");
        // The received copy is deleted on each failure, so no export is left behind in the
        // temporary folder.
        received.Delete();
        return false;
    }
    return true;
}

namespace {

// The folder the private folder is made in, where received files land first.
std::string TempBase() {
    const char* variable = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset; otherwise the private folder's path would start at the
    // root.
    return variable != nullptr && *variable != '\0' ? variable : "/tmp";
}

}  // namespace

const std::string& CNVDoc::GetPrivateTempFolder(std::string* why) {
    // Only a success is remembered. After a failure the member is still empty, so the next call
    // tries to make the folder again.
    if (!m_tempFolder.empty()) return m_tempFolder;
    const std::string base = TempBase();
    std::string pattern = base + "/ambrix-client-XXXXXX";
    // mkdtemp writes the chosen letters over the six X in place, so it needs the string's own
    // buffer, and pattern holds the real path afterwards.
    if (::mkdtemp(pattern.data()) != nullptr)
        m_tempFolder = pattern;
    else if (why != nullptr)
        *why = "A temporary folder could not be made in " + base + ": " + ax::platform::ErrnoText(errno) + ".";
    return m_tempFolder;
}

bool CNVDoc::TempFolderReady() {
    std::string why;
    if (!GetPrivateTempFolder(&why).empty()) return true;
    ax::client::ShowWarning(why);
    return false;
}

std::string CNVDoc::PlaceReceivedFile(const std::string& receivedPath, const char* name) {
    if (receivedPath.empty()) return {};
    const std::string& folder = GetPrivateTempFolder();
    CAXFile received(receivedPath.c_str());
    if (folder.empty()) {
        received.Delete();
        return {};
    }
    std::string base = BaseNameOf(name);
    // A name like "../.." reduces to nothing, and the target would then be the folder itself. The
    // received file's own base name takes its place.
    if (base.empty()) base = BaseNameOf(receivedPath.c_str());
    const std::string target = folder + "/" + base;
    // The move replaces a file of the same name, so the later of two files called "out.html"
    // remains and a path returned for the earlier one then leads to the new content.
    if (!received.RenameTo(CAXString(target.c_str()), true)) {
        received.Delete();
        return {};
    }
    return target;
}

bool CNVDoc::TellFileNotWritten(const CAXRequestResponse* response) {
    // Works by elimination: SendRequest failed, yet the server answered without an error and the
    // connection holds, which leaves the writing on this side. Any other case gives false and
    // shows nothing.
    if (response == nullptr || response->HasFlags(CAXRequest::kFlagError) || m_connection == nullptr ||
        !m_connection->IsConnected() || m_connection->IsConnectionLost())
        return false;
    // The connection's text gives the system's reason in brackets: "The
    // received file could not be written (No space left on device)."
    std::string reason = StdString(m_connection->GetDetailText());
    // The closing bracket is searched for after the opening one. Without a full pair the whole
    // text is used and trimmed at its end, so "Disk full. " becomes "Disk full" and the sentence
    // below closes with one full stop.
    const size_t open = reason.find('(');
    const size_t close = open != std::string::npos ? reason.find(')', open) : std::string::npos;
    if (close != std::string::npos)
        reason = reason.substr(open + 1, close - open - 1);
    else
        while (!reason.empty() && (reason.back() == ' ' || reason.back() == '.')) reason.pop_back();
    if (reason.empty()) reason = "no reason given";
    ax::client::ShowWarning("The file from the server could not be written in " + TempBase() + ": " + reason + ".");
    return true;
}

std::string CNVDoc::FetchResultFile(const char* serverName, bool* told) {
    // Asked before anything is sent, so that a folder that can't be made is told without the
    // server doing the work for nothing.
    if (!TempFolderReady()) return {};
    CAXRequestReportResultFile request;
    // The server's path of the file, and the folder it is meant for.
    request.m_serverPath.Assign(serverName);
    request.m_fileName.Assign((GetPrivateTempFolder() + "/").c_str());
    std::unique_ptr<CAXRequestResponse> response;
    if (!request.PrepareForSend()) return {};
    if (!SendRequest(&request, response, {}, 0, true)) {
        // told is only ever set to true, so the caller must start it at false. An empty path with
        // it still false means the failure may not have been shown, because the request was quiet.
        if (TellFileNotWritten(response.get()) && told != nullptr) *told = true;
        return {};
    }
    auto* answer = dynamic_cast<CAXRequestReportResultFileResp*>(response.get());
    if (answer == nullptr) return {};
    return PlaceReceivedFile(StdString(answer->GetLocalPath()), answer->GetFileName().GetCString());
}

std::string CNVDoc::ArchiveFile(const char* localPath) {
    if (localPath == nullptr || *localPath == '\0') return {};
    CAXRequestArchiveFile request;
    request.SetLocalPath(localPath);
    // The server gets the bare name without this machine's folders. Leading dots go as well, so
    // "/home/.notes.txt" is sent as "notes.txt".
    request.SetFileName(BaseNameOf(localPath).c_str());
    std::unique_ptr<CAXRequestResponse> response;
    if (!request.PrepareForSend() || !SendRequest(&request, response)) return {};
    auto* answer = dynamic_cast<CAXRequestArchiveFileResp*>(response.get());
    return answer != nullptr ? StdString(answer->m_archiveName) : std::string();
}

std::string CNVDoc::RetrieveArchivedFile(const char* archiveName, bool* told) {
    if (!TempFolderReady()) return {};
    CAXRequestRetrieveArchivedFile request;
    request.m_archiveName.Assign(archiveName);
    std::unique_ptr<CAXRequestResponse> response;
    if (!request.PrepareForSend()) return {};
    // Follows the same rule as FetchResultFile: only a file that couldn't be written is told here,
    // and other failures are left to the caller.
    if (!SendRequest(&request, response, {}, 0, true)) {
        if (TellFileNotWritten(response.get()) && told != nullptr) *told = true;
        return {};
    }
    auto* answer = dynamic_cast<CAXRequestRetrieveArchivedFileResp*>(response.get());
    if (answer == nullptr) return {};
    return PlaceReceivedFile(StdString(answer->GetLocalPath()), answer->GetFileName().GetCString());
}
