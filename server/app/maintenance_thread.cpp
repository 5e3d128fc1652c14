/*
 * Runs the server's upkeep as a loop of passes on one thread. Callers set flags in the owner under
 * its condition mutex; WaitForWork turns them, or a time-out, into a pass, and RunPass takes
 * directory registration, options, mail, session time-outs and the user refresh in that order.
 * Flags and the pass count are shared between threads and locked, while schedules and options live
 * in the processing object on the thread's own stack. Each timed step keeps its own due time on
 * the injected clock, so an early wake-up does not hurry it. Exceptions in a step are caught
 * there, so later steps still run.
 */
#include "server/app/maintenance_thread.h"

#include <malloc.h>

#include <memory>
#include <vector>

#include "messages/directory/ds_messages.h"
#include "foundation/protocol/ax_request.h"
#include "server/cache/project_cache_handle.h"
#include "server/db/serverdb/norvane_server_db.h"
#include "server/db/serverdb/nv_db_list.h"
#include "server/directory/directory_connection.h"
#include "server/runtime/connection_thread.h"
#include "server/runtime/error_log.h"
#include "server/services/mail/mapi_mail.h"
#include "server/services/mail/smtp_mail.h"
#include "server/session/user_session_mgr.h"

bool AnnounceToDirectoryServer(bool startup) {
    std::unique_ptr<CDSProductCodeBody> request;
    if (startup)
        request = std::make_unique<CDSRequestProductServerStartup>();
    else
        request = std::make_unique<CDSRequestProductServerShutdown>();
    request->m_productCode = kDirectoryProductCode;
    std::unique_ptr<CAXRequestResponse> answer;
    CAXDirectoryServerConnection connection;
    // An answered request is not enough: the status decides, and the null test must stay ahead of
    // GetStatus.
    return connection.SendRequest(request.get(), answer, {}, false, true) && answer != nullptr &&
           answer->GetStatus() == 0;
}

// ---------------------------------------------------------------- owner base

CMaintThreadInterfaceBase::CMaintThreadInterfaceBase(ax::platform::Clock* clock)
    : clock_(clock != nullptr ? clock : &ax::platform::Clock::System()), m_mutex(clock_) {}

bool CMaintThreadInterfaceBase::Start() {
    m_mutex.Lock();
    // A stop left over from before would end the new thread at its first wait. m_requests is not
    // cleared: flags signalled before the start survive, but without their wake-up, so the first
    // pass takes them.
    m_stopRequested = 0;
    m_workRequested = 0;
    m_mutex.Unlock();
    return SpawnThread();
}

void CMaintThreadInterfaceBase::Stop() {
    m_mutex.Lock();
    m_stopRequested = 1;
    m_mutex.Unlock();
    m_mutex.Signal();
}

// Reads the flag without clearing it, so the loop's next WaitForWork still gets the stop.
bool CMaintThreadInterfaceBase::StopRequested() {
    m_mutex.Lock();
    const bool asked = m_stopRequested != 0;
    m_mutex.Unlock();
    return asked;
}

void CMaintThreadInterfaceBase::SignalRequest(uint32_t requestFlags) {
    m_mutex.Lock();
    // Flags are merged, so several signals before a pass cost one pass. They are set before
    // Signal, so a thread that is not waiting yet finds them in its first check.
    m_requests |= requestFlags;
    m_workRequested = 1;
    m_mutex.Unlock();
    m_mutex.Signal();
}

uint16_t CMaintThreadInterfaceBase::WaitForWork(uint32_t timeoutMs) {
    m_mutex.Lock();
    // Work goes first: a stop that came with it is seen on the next call.
    auto pending = [this](uint16_t* result) {
        if (m_workRequested != 0) {
            // Reporting a request uses it up: one Stop gives kStop once, and only one WaitForWork
            // call sees it.
            m_workRequested = 0;
            *result = kWork;
            return true;
        }
        if (m_stopRequested != 0) {
            m_stopRequested = 0;
            *result = kStop;
            return true;
        }
        return false;
    };
    uint16_t result = kWork;
    if (!pending(&result)) {
        // One wait, not a loop: a wake-up with neither flag set is reported as work and costs just
        // an early pass.
        m_mutex.WaitForCondition(timeoutMs);
        // Neither flag after the wait: the time-out counts as work.
        if (!pending(&result)) result = kWork;
    }
    m_mutex.Unlock();
    return result;
}

uint32_t CMaintThreadInterfaceBase::TakeRequestFlagsLocked() {
    const uint32_t flags = m_requests;
    m_requests = 0;
    return flags;
}

// ---------------------------------------------------------------- server owner

CMaintThreadServerInterface::CMaintThreadServerInterface(CMaintServerHost& host, ax::platform::Clock* clock)
    : CMaintThreadInterfaceBase(clock), host_(host) {}

// Stop must come before Join, or Join would wait for a loop nobody ended. The thread uses this
// object until it ends, and destroying a std::thread that is still joinable terminates the
// process.
CMaintThreadServerInterface::~CMaintThreadServerInterface() {
    Stop();
    Join();
}

bool CMaintThreadServerInterface::SpawnThread() {
    // A thread that has ended but was not joined is still joinable, so a restart after Stop needs
    // Join first; otherwise this returns true and starts nothing.
    if (thread_.joinable()) return true;
    {
        std::lock_guard<std::mutex> hold(passMutex_);
        // Reset before the thread exists, so that no pass of the new run is lost from the count.
        passes_ = 0;
    }
    try {
        thread_ = std::thread([this] {
            CMaintThreadServerProcessing processing(*this, host_);
            processing.Run();
        });
        return true;
    } catch (...) {
        // Reached only when the thread could not be created; exceptions inside the lambda belong
        // to the other thread and do not arrive here.
        LogMessage(kLogSevere,
                   "An error occurred creating a maintenance thread for the Ambrix Pro server.  Email "
                   "notification will be disabled due to the maintenance thread error.");
        return false;
    }
}

void CMaintThreadServerInterface::TakeRequests(bool& optionsChanged, bool& mailQueued) {
    m_mutex.Lock();
    // Read and cleared under one lock, so a flag set meanwhile is not lost. A signal that lands
    // between WaitForWork and this call is served in the current pass, and its work request then
    // causes one more pass with no flags.
    const uint32_t flags = TakeRequestFlagsLocked();
    m_mutex.Unlock();
    optionsChanged = (flags & kOptionsChanged) != 0;
    mailQueued = (flags & kMailQueued) != 0;
}

void CMaintThreadServerInterface::Join() {
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

uint64_t CMaintThreadServerInterface::GetCompletedPasses() {
    std::lock_guard<std::mutex> hold(passMutex_);
    return passes_;
}

bool CMaintThreadServerInterface::WaitForPasses(uint64_t n, std::chrono::milliseconds realTimeout) {
    std::unique_lock<std::mutex> hold(passMutex_);
    // The limit is real time, not the injected clock, so a test clock that stands still cannot
    // block the caller for ever.
    return passCv_.wait_for(hold, realTimeout, [&] { return passes_ >= n; });
}

void CMaintThreadServerInterface::PassCompleted() {
    {
        std::lock_guard<std::mutex> hold(passMutex_);
        ++passes_;
    }
    passCv_.notify_all();
}

// ---------------------------------------------------------------- the thread's work

CMaintThreadServerProcessing::CMaintThreadServerProcessing(CMaintThreadServerInterface& owner,
                                                           CMaintServerHost& host)
    : m_owner(owner), m_host(host), m_clock(owner.GetClock()) {
    // The first sweep is due at once; the first user refresh waits a full interval.
    m_nextTimeoutSweep = m_clock.Now();
    m_nextGlobalUserRefresh = m_clock.Now() + std::chrono::seconds(m_refreshInterval);
}

void CMaintThreadServerProcessing::Run() {
    try {
        // If this fails, the default options stay in force until a kOptionsChanged request reads
        // them again.
        ReadOptions();
    } catch (...) {}
    // No mail goes during the first minute.
    m_mailWaiting = true;
    // Must follow ReadOptions, which clears both next tries. IsMailDue wants the time to be past,
    // not reached: with passes at 30, 60 and 90 seconds, the first mail goes at 90.
    m_mapiNextTryAt = m_clock.Now() + std::chrono::minutes(1);
    m_smtpNextTryAt = m_mapiNextTryAt;
    m_mapiNextTry = &m_mapiNextTryAt;
    m_smtpNextTry = &m_smtpNextTryAt;
    while (m_owner.WaitForWork(m_waitTime) != CMaintThreadInterfaceBase::kStop) {
        RunPass();
        m_owner.PassCompleted();
    }
}

void CMaintThreadServerProcessing::RunPass() {
    bool optionsChanged = false;
    bool mailQueued = false;
    m_owner.TakeRequests(optionsChanged, mailQueued);
    // Has no due time of its own: it is tried in each pass until the host reports the server
    // registered.
    if (!m_host.IsRegisteredWithDirectoryServer()) PerformDirectoryServerConnect();
    // Comes before mail and the sweep, so that both already work with the new options in this
    // pass.
    if (optionsChanged) {
        try {
            ReadOptions();
        } catch (...) {}
    }
    const bool failedMailDue = m_failedMailWaits && m_clock.Now() >= m_failedMailDue;
    // Cleared before sending, because a send that fails in SendMail sets it again with a new due
    // time.
    if (failedMailDue) m_failedMailWaits = false;
    if (mailQueued || m_mailWaiting || failedMailDue) {
        try {
            SendMail();
        } catch (...) {}
    }
    if (m_clock.Now() >= m_nextTimeoutSweep) {
        try {
            TimeoutSweep();
        } catch (...) {}
        // What the request threads freed since the last sweep goes back.
        ::malloc_trim(0);
    }
    // Asked again, since the connect step above may have registered the server in this same pass.
    if (m_host.IsRegisteredWithDirectoryServer() && m_clock.Now() >= m_nextGlobalUserRefresh)
        PerformDirectoryServerCheck();
}

bool CMaintThreadServerProcessing::ReadOptions() {
    CServerDbOptions options;
    // Reads into a local, so a failed read leaves the working options as they were.
    if (!m_host.GetServerDB().ReadServerDbOptions(options)) return false;
    options.CopyTo(m_options);
    const auto now = m_clock.Now();
    m_nextTimeoutSweep = now;
    m_refreshInterval = m_options.GetUserCacheRefreshSeconds();
    m_nextGlobalUserRefresh = now + std::chrono::seconds(m_refreshInterval);
    // Mail may go at once.
    m_mapiRetries = 0;
    m_smtpRetries = 0;
    m_mapiNextTry = nullptr;
    m_smtpNextTry = nullptr;
    return true;
}

// ---------------------------------------------------------------- mail

void CMaintThreadServerProcessing::SendMail() {
    if (m_options.m_smtpEnabled && !m_options.m_smtpPaused) {
        do {
            // Reset in every round, as a round that is not due or fails to log on never touches it
            // and the loop would not end. Three messages at one per connection take three sending
            // rounds; a fourth finds the queue empty and does not connect.
            m_moreMail = false;
            if (IsMailDue(m_smtpNextTry)) RunSmtpPass();
        } while (m_moreMail);
    }
    if (m_options.m_mapiEnabled && !m_options.m_mapiPaused && IsMailDue(m_mapiNextTry)) RunMapiPass();
}

bool CMaintThreadServerProcessing::IsMailDue(const TimePoint* nextTry) {
    CAXMailMessage first;
    // Also records whether the queue holds anything, so RunPass keeps coming back while a message
    // waits for the next log-on try.
    m_mailWaiting = m_host.GetServerDB().GetNextMailMessage(first, 0, false);
    return m_mailWaiting && (nextTry == nullptr || *nextTry < m_clock.Now());
}

void CMaintThreadServerProcessing::ScheduleRetry(int16_t& retries, TimePoint*& nextTry, TimePoint& storage) {
    retries = retries <= 0 ? 1 : static_cast<int16_t>(retries + 1);
    static constexpr int kMinutes[] = {5, 15, 30, 60};
    // The count includes this failure: 1, 2 and 3 pick 5, 15 and 30 minutes, and 4 or more pick
    // 60.
    storage = m_clock.Now() + std::chrono::minutes(kMinutes[retries < 4 ? retries - 1 : 3]);
    // Points into the processing object itself, so that object must not be copied or moved while a
    // retry is set.
    nextTry = &storage;
}

void CMaintThreadServerProcessing::RunSmtpPass() {
    CSMTPMail smtp(&m_clock);
    if (!smtp.Connect(m_options.m_smtpHost.GetCString(), m_host.GetSmtpPort(),
                      m_options.m_smtpUserName.GetCString(), m_options.m_smtpPassword.GetCString())) {
        LogMessageNoMail(kLogWarning,
                         std::string("Sending email failed while logging into the SMTP server.  ") +
                             smtp.GetErrorText().GetCString(),
                         smtp.GetErrorCode());
        ScheduleRetry(m_smtpRetries, m_smtpNextTry, m_smtpNextTryAt);
        return;
    }
    // The next-try time may stay set: it has passed, or this pass would not have run, so it holds
    // nothing back.
    m_smtpRetries = 0;
    SendEmailForThisDatabase(smtp, m_options.m_oneMailPerConnection);
    smtp.Quit();
}

void CMaintThreadServerProcessing::RunMapiPass() {
    CMAPIMail mapi(m_host.IsRunningAsService());
    if (!mapi.Initialize()) {
        LogMessageNoMail(kLogWarning,
                         std::string("Sending email failed due to an MAPI initialization error.  ") +
                             mapi.GetErrorText().GetCString(),
                         mapi.GetErrorCode());
        // Initialization and log-on failures share one retry count, separate from SMTP's.
        ScheduleRetry(m_mapiRetries, m_mapiNextTry, m_mapiNextTryAt);
        return;
    }
    if (!mapi.Logon(m_options.m_mapiProfile.GetCString(), m_options.m_mapiPassword.GetCString())) {
        LogMessageNoMail(kLogWarning,
                         std::string("Sending email failed while logging into the MAPI server.  ") +
                             mapi.GetErrorText().GetCString(),
                         mapi.GetErrorCode());
        ScheduleRetry(m_mapiRetries, m_mapiNextTry, m_mapiNextTryAt);
        return;
    }
    m_mapiRetries = 0;
    SendEmailForThisDatabase(mapi, false);
    if (!mapi.Logoff())
        LogMessageNoMail(kLogActivity,
                         std::string("After sending email, an error occurred closing the MAPI session.  ") +
                             mapi.GetErrorText().GetCString(),
                         mapi.GetErrorCode());
}

bool CMaintThreadServerProcessing::SendOne(CAXMailServer& server, CAXMailMessage& message) {
    CNorvaneServerDB& db = m_host.GetServerDB();
    if (server.SendMailMessage(message)) {
        // Removes only the recipients; the caller then deletes the message if none are left.
        db.DeleteMailMessageRecipients(message);
        return true;
    }
    CAXString text;
    server.BuildSendFailureText(text);
    LogMessageNoMail(kLogWarning, text.GetCString(), server.GetErrorCode());
    message.RecordFailedTry(m_clock);
    db.SaveMailMessageChanges(message);
    // The count already includes this failure, so the first three each book a wake-up and the
    // fourth does not. There is one due time for all messages, and a later failure moves it on.
    if (message.m_numberOfTries <= 3) {
        m_failedMailWaits = true;
        m_failedMailDue = m_clock.Now() + std::chrono::minutes(60) + std::chrono::seconds(1);
    }
    return false;
}

bool CMaintThreadServerProcessing::SendEmailForThisDatabase(CAXMailServer& server, bool oneOnly) {
    m_moreMail = false;
    try {
        CNorvaneServerDB& db = m_host.GetServerDB();
        const bool internetOnly = server.RequiresInternetAddresses();
        auto message = std::make_unique<CAXMailMessage>();
        bool have = db.GetNextMailMessage(*message, 0, internetOnly);
        while (have) {
            message->PrepareForSending();
            if (message->m_onePerRecipient != 0) {
                // One copy per recipient: each gets a message of its own.
                CAXMailRecipientList side;
                // The message then carries one recipient per send, so a success strikes off that
                // one alone. If B fails among A, B and C, A is done and C has not been tried.
                message->m_recipients.MoveAllTo(side);
                while (side.GetCount() > 0) {
                    message->m_recipients.DeleteAll();
                    side.MoveFirstTo(message->m_recipients);
                    if (!SendOne(server, *message)) return false;
                    // The other recipients are still in the database, so the message stays queued
                    // and the next connection takes the next one.
                    if (oneOnly) break;
                }
            } else if (!SendOne(server, *message)) {
                // The first failure ends the run; m_mailWaiting is still true, so the next pass
                // looks at the queue again.
                return false;
            }
            // Kept apart because the message object is replaced before the id is used to continue
            // through the queue.
            const int32_t sentId = message->m_recordId;
            db.DeleteMailMessageIfNoRecipients(sentId);
            if (oneOnly) {
                m_moreMail = true;
                return true;
            }
            message = std::make_unique<CAXMailMessage>();
            have = db.GetNextMailMessage(*message, sentId, internetOnly);
        }
        return true;
    } catch (...) {
        LogMessageNoMail(kLogActivity,
                         "An unknown error occurred in CMaintThreadServerProcessing::SendEmailForThisDatabase");
        return false;
    }
}

void CMaintThreadServerProcessing::PerformDirectoryServerConnect() {
    try {
        m_host.OnDirectoryServerConnected(AnnounceToDirectoryServer(true));
    } catch (...) {
        LogUnexpectedError(kLogSevere, "CMaintThreadServerProcessing::PerformDirectoryServerConnect");
    }
}

void CMaintThreadServerProcessing::TimeoutSweep() {
    // Session cut-offs use wall time, the sweep's own schedule uses Now. With a web time-out of 15
    // minutes, a sweep at 10:16 ends sessions idle since 10:01; a time-out of 0 skips that kind.
    const auto wallNow = m_clock.WallNow();
    CAXUserSessionMgr& sessions = m_host.GetSessionMgr();
    if (m_options.m_webTimeout > 0)
        sessions.TimeoutWebSessionsInactiveSince(wallNow - std::chrono::minutes(m_options.m_webTimeout), 0);
    if (m_options.m_soapTimeout > 0)
        sessions.TimeoutSoapSessionsInactiveSince(wallNow - std::chrono::minutes(m_options.m_soapTimeout), 0);
    m_host.GetThreadMgr().KillInactiveThreads();
    // Set last, so a sweep that throws stays due for the next pass.
    m_nextTimeoutSweep = m_clock.Now() + kSweepInterval;
}

void CMaintThreadServerProcessing::PerformDirectoryServerCheck() {
    try {
        // The largest date forces the refresh.
        CNVDateTime forced;
        forced.SetMaxDate();
        m_host.GetDirectoryUsers().PerformUpdateFromDirectoryServer(forced);
        // Set after the update but before the hand-out: a failed directory update is retried in
        // the next pass, while trouble in a project does not repeat the update.
        m_nextGlobalUserRefresh = m_clock.Now() + std::chrono::seconds(m_refreshInterval);
        PassGlobalUsersToProjects();
    } catch (...) {
        LogUnexpectedError(kLogSevere, "CMaintThreadServerProcessing::PerformDirectoryServerCheck");
    }
}

void CMaintThreadServerProcessing::PassGlobalUsersToProjects() {
    CNorvaneServerDB& db = m_host.GetServerDB();
    CNVDbList* list = db.GetDbList();
    if (list == nullptr) return;
    std::vector<int32_t> open;
    {
        // The list mutex only to learn the ids: cache locks come after it.
        CAXMutexMgr hold(&list->m_mutex);
        // Without the lock nothing is handed out and the stamps stay, so the projects are still
        // seen as outdated at the next refresh.
        if (!hold.GetLock(kDbListMutexWait)) return;
        for (int32_t i = 1; i <= list->GetCount(); ++i) open.push_back(list->GetAt(i)->m_databaseId);
    }
    std::map<int32_t, CNVDateTime> stamps;
    CAXDirectoryServerUpdate& users = m_host.GetDirectoryUsers();
    for (int32_t id : open) {
        CNVDateTime stamp = m_projectUserStamps[id];
        // Held in use until the project is done: a removal of the project waits for it.
        std::shared_ptr<CProjectCacheHandle> used = db.UseDbCache(id);
        // Null for a project that closed after its id was read; it is then passed over.
        auto* handle = dynamic_cast<CAmbrixProjectCacheHandle*>(used.get());
        if (handle != nullptr) m_host.WorkingInProject(id);
        if (handle != nullptr && users.IsUpdateNeeded(stamp)) {
            // Taken before the copy: if the users change in between, the project gets an older
            // stamp and is updated again, rather than missing the change.
            const CNVDateTime fresh = users.GetTimeStamp();
            CNVUserList* copy = users.CloneUserList();
            // The cache takes the copy over, also when it fails.
            if (copy != nullptr && handle->GetCache().UpdateGlobalUserList(copy)) stamp = fresh;
        }
        // Holds the old stamp when the update failed, so the next refresh offers the users again.
        stamps[id] = stamp;
    }
    // Projects closed since are forgotten.
    m_projectUserStamps.swap(stamps);
}
