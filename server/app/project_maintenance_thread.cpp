/*
 * Runs background maintenance for open project databases: mail and Fennick folder imports, style
 * sheet reloads, lock clean-up, directory user updates, attachment sweeps and the flushing of
 * logout times. CMaintThreadList owns the per-database CAXMaintThreadInterface objects; each of
 * those owns a std::thread, on whose stack a CAXMaintThreadProcessing does the work. Processing
 * waits on its owner, then makes a pass that serves the requested tasks first and the due ones
 * after, holding the project's cache handle only for that pass. The owner's pass count and running
 * flag are shared between threads under m_passMutex. Shutting down takes two steps in a fixed
 * order: Stop asks the thread to end, then Join waits for it.
 */
#include "server/app/project_maintenance_thread.h"

#include <algorithm>

#include "model/change_notification.h"
#include "server/cache/cache_locks.h"
#include "server/cache/project_cache_handle.h"
#include "server/db/cb_db_connection.h"
#include "server/db/serverdb/norvane_server_db.h"
#include "server/directory/directory_connection.h"
#include "server/runtime/error_log.h"
#include "server/runtime/sync.h"
#include "server/services/mail/fennick_import.h"
#include "server/services/mail/importing_email.h"

namespace {

// A folder path without its trailing "/", as the imports take it.
}  // namespace

// ---------------------------------------------------------------- owner

CAXMaintThreadInterface::CAXMaintThreadInterface(int32_t databaseId, CMaintServerHost& host,
                                                 ax::platform::Clock* clock)
    : CMaintThreadInterfaceBase(clock), m_databaseId(databaseId), m_host(host) {}

// Stop has to come first, or Join would wait for a loop that nobody has told to end. Joining here
// also keeps the thread from outliving the object it refers to through its captured this.
CAXMaintThreadInterface::~CAXMaintThreadInterface() {
    Stop();
    Join();
}

// Calling this again while a thread is held changes nothing and returns true, even if that
// thread's work has ended, because a std::thread stays joinable until it is joined. Failures are
// logged and come back as false; no exception leaves the method.
bool CAXMaintThreadInterface::SpawnMaintThread() {
    try {
        if (m_thread.joinable()) return true;
        // Only whether the project is open: each pass takes the cache in use itself.
        const bool open = dynamic_cast<CAmbrixProjectCacheHandle*>(
                              m_host.GetServerDB().UseDbCache(m_databaseId).get()) != nullptr;
        if (!open) {
            LogMessageForDatabase(kLogSevere, "CAXMaintThreadInterface::SpawnMaintThread failed to get cache pointer.",
                                  0, m_databaseId, "");
            return false;
        }
        {
            // Set before the thread exists, so that a WaitForPasses call made right after the
            // start doesn't take a thread that hasn't run yet for one that has ended. The catch
            // below takes the flag back if creation fails.
            std::lock_guard<std::mutex> hold(m_passMutex);
            m_passes = 0;
            m_running = true;
        }
        try {
            m_thread = std::thread([this] {
                CAXMaintThreadProcessing processing(*this);
                processing.Run();
                {
                    // Clearing the flag and then notifying wakes WaitForPasses callers at once
                    // when the thread ends, instead of leaving them to sit out their timeout.
                    std::lock_guard<std::mutex> hold(m_passMutex);
                    m_running = false;
                }
                m_passCv.notify_all();
            });
        } catch (...) {
            {
                std::lock_guard<std::mutex> hold(m_passMutex);
                m_running = false;
            }
            LogMessageForDatabase(kLogSevere,
                                  "An error occurred creating a maintenance thread for a Ambrix database.  The Email "
                                  "import and Fennick import features are disabled without a maintenance thread.",
                                  0, m_databaseId, "");
            return false;
        }
        return true;
    } catch (...) {
        LogUnexpectedError(kLogSevere, "CAXMaintThreadInterface::SpawnMaintThread");
        return false;
    }
}

// The mutex is held across TakeRequestFlagsLocked and released before the flags are acted on, so
// the tasks in RunPass don't run under it.
uint32_t CAXMaintThreadInterface::TakeRequests() {
    m_mutex.Lock();
    const uint32_t flags = TakeRequestFlagsLocked();
    m_mutex.Unlock();
    return flags;
}

// A thread that joined itself would get a std::system_error, so a call from the maintenance thread
// returns without waiting. Once a join is done the thread is no longer joinable, which makes a
// second call, such as the destructor's after StopForDatabase, harmless.
void CAXMaintThreadInterface::Join() {
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id()) m_thread.join();
}

bool CAXMaintThreadInterface::HasEnded() {
    std::lock_guard<std::mutex> hold(m_passMutex);
    return !m_running;
}

uint64_t CAXMaintThreadInterface::GetCompletedPasses() {
    std::lock_guard<std::mutex> hold(m_passMutex);
    return m_passes;
}

// Waits in real time, not on the injected clock, until n passes have completed since the spawn,
// the thread has ended or the timeout has run out.
bool CAXMaintThreadInterface::WaitForPasses(uint64_t n, std::chrono::milliseconds realTimeout) {
    std::unique_lock<std::mutex> hold(m_passMutex);
    // The predicate also holds when the thread has ended, so the count is tested again. With n = 3
    // and a thread that ended after 2 passes, the wait stops early and the result is false.
    return m_passCv.wait_for(hold, realTimeout, [&] { return m_passes >= n || !m_running; }) && m_passes >= n;
}

void CAXMaintThreadInterface::PassCompleted() {
    {
        std::lock_guard<std::mutex> hold(m_passMutex);
        ++m_passes;
    }
    m_passCv.notify_all();
}

// ---------------------------------------------------------------- list

CMaintThreadList::CMaintThreadList(CMaintServerHost& host, ax::platform::Clock* clock)
    : m_host(host), m_clock(clock) {}

CMaintThreadList::~CMaintThreadList() {
    StopAll();
}

// The owner is declared before the lock, so on an early return the mutex is released first and the
// owner's destructor, which may join, runs outside it.
bool CMaintThreadList::StartForDatabase(int32_t databaseId) {
    std::unique_ptr<CAXMaintThreadInterface> owner;
    try {
        owner = std::make_unique<CAXMaintThreadInterface>(databaseId, m_host, m_clock);
    } catch (...) {
        LogMessageForDatabase(kLogError,
                              "Creating a maintenance thread failed due to inability to create "
                              "CAXMaintThreadInterface object.",
                              0, databaseId, "");
        return false;
    }
    // Started and listed in one step under the list's mutex, so that StopAll
    // never misses a thread that a project opening meanwhile starts: such a
    // thread would go on using the project's cache after the databases closed.
    std::lock_guard<std::mutex> hold(m_mutex);
    // StopAll sets this flag under the same mutex, so a start that comes after it is refused.
    if (m_stopped) return false;
    try {
        // Room is made before the thread starts, so the push_back after Start cannot fail on
        // allocation and leave a running thread unlisted.
        m_owners.reserve(m_owners.size() + 1);
    } catch (...) {
        return false;
    }
    if (!owner->Start()) return false;
    m_owners.push_back(std::move(owner));
    return true;
}

// Lists an owner as it is, without starting it. If the list has been stopped or can't grow, the
// owner is destroyed as the parameter goes away, and its destructor stops and joins it.
bool CMaintThreadList::Add(std::unique_ptr<CAXMaintThreadInterface> owner) {
    try {
        std::lock_guard<std::mutex> hold(m_mutex);
        if (m_stopped) return false;
        m_owners.push_back(std::move(owner));
        return true;
    } catch (...) {
        return false;
    }
}

// The list keeps ownership: the pointer is good only until StopForDatabase or StopAll removes the
// owner. The optional position counts from 1, so the third entry gives 3, and 0 means not found.
CAXMaintThreadInterface* CMaintThreadList::FindForDatabase(int32_t databaseId, int32_t* position) {
    std::lock_guard<std::mutex> hold(m_mutex);
    for (size_t i = 0; i < m_owners.size(); ++i) {
        if (m_owners[i]->GetDatabaseId() == databaseId) {
            if (position != nullptr) *position = static_cast<int32_t>(i + 1);
            return m_owners[i].get();
        }
    }
    if (position != nullptr) *position = 0;
    return nullptr;
}

// Acts on the first owner with this id and does nothing if there is none. The owner leaves the
// list before the join, so lookups and requests no longer reach it while its thread winds down.
void CMaintThreadList::StopForDatabase(int32_t databaseId) {
    std::unique_ptr<CAXMaintThreadInterface> owner;
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        for (auto it = m_owners.begin(); it != m_owners.end(); ++it) {
            if ((*it)->GetDatabaseId() != databaseId) continue;
            (*it)->Stop();
            owner = std::move(*it);
            // Erasing invalidates the iterator, so the loop has to end here.
            m_owners.erase(it);
            break;
        }
    }
    // Out of the list's mutex: the thread finishes its task and ends.
    if (owner) owner->Join();
}

// All threads are told to stop before the first is joined, so they wind down side by side and the
// total wait is nearer the slowest one than the sum. Joining happens outside the mutex so that
// other callers of the list aren't held up. A second call finds the list empty.
void CMaintThreadList::StopAll() {
    std::vector<std::unique_ptr<CAXMaintThreadInterface>> owners;
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_stopped = true;
        for (auto it = m_owners.rbegin(); it != m_owners.rend(); ++it) (*it)->Stop();
        owners.swap(m_owners);
    }
    for (auto it = owners.rbegin(); it != owners.rend(); ++it) (*it)->Join();
}

// The mutex stays held while the owner is signalled, so StopForDatabase can't remove and destroy
// it in between. False means that no owner is listed for the database.
bool CMaintThreadList::SignalRequest(int32_t databaseId, uint32_t request) {
    std::lock_guard<std::mutex> hold(m_mutex);
    for (auto& owner : m_owners) {
        if (owner->GetDatabaseId() == databaseId) {
            owner->SignalRequest(request);
            return true;
        }
    }
    return false;
}

int32_t CMaintThreadList::Count() {
    std::lock_guard<std::mutex> hold(m_mutex);
    return static_cast<int32_t>(m_owners.size());
}

// ---------------------------------------------------------------- the thread's work

CAXMaintThreadProcessing::CAXMaintThreadProcessing(CAXMaintThreadInterface& owner)
    : m_owner(owner), m_clock(owner.GetClock()) {}

// Turns the stored option number, counted from 1, into seconds: option 3 reads kSeconds[2], which
// is 1800. Numbers outside the table give 0, which the callers treat as no scheduled import.
uint32_t CAXMaintThreadProcessing::MailInterval(int16_t option) {
    static constexpr uint32_t kSeconds[] = {300, 600, 1800, 3600, 7200, 14400, 21600, 28800, 43200};
    return option >= 1 && option <= 9 ? kSeconds[option - 1] : 0;
}

// The tables differ between tasks, so option numbers can't be carried from one to another: option
// 1 is 10 seconds here but 300 for mail.
uint32_t CAXMaintThreadProcessing::ReporterInterval(int16_t option) {
    static constexpr uint32_t kSeconds[] = {10, 30, 60, 120, 300, 600, 1800, 3600};
    return option >= 1 && option <= 8 ? kSeconds[option - 1] : 0;
}

uint32_t CAXMaintThreadProcessing::StyleSheetInterval(int16_t option) {
    static constexpr uint32_t kSeconds[] = {10, 300, 600, 1800, 3600};
    return option >= 1 && option <= 5 ? kSeconds[option - 1] : 0;
}

// An interval of 0 gives TimePoint::max(), a time the clock doesn't reach, so the task is never
// due. Otherwise the interval counts from now: with 600 seconds, an import that finishes at 12:07
// is next due at 12:17, and missed turns are not made up.
CAXMaintThreadProcessing::TimePoint CAXMaintThreadProcessing::Next(uint32_t seconds) const {
    return seconds == 0 ? TimePoint::max() : m_clock.Now() + std::chrono::seconds(seconds);
}

// Gives null both when no handle is held and when the handle is of another type, so each task has
// to test it. The pointer may be used only until LetProjectGo.
CAmbrixDbCache* CAXMaintThreadProcessing::Cache() {
    auto* handle = dynamic_cast<CAmbrixProjectCacheHandle*>(m_inUse.get());
    return handle != nullptr ? &handle->GetCache() : nullptr;
}

void CAXMaintThreadProcessing::UseProject() {
    m_inUse = m_owner.GetHost().GetServerDB().UseDbCache(m_databaseId);
}

void CAXMaintThreadProcessing::LetProjectGo() {
    m_inUse.reset();
}

void CAXMaintThreadProcessing::Log(int32_t kind, const std::string& text) {
    LogMessageForDatabase(kind, text, 0, m_databaseId, "");
}

void CAXMaintThreadProcessing::Run() {
    // Half a second of real time before the first work, as the project finishes opening.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    m_databaseId = m_owner.GetDatabaseId();
    // The handle is taken for the first reading of the options and let go before the first wait,
    // so none is held while the thread sleeps.
    UseProject();
    if (CAmbrixDbCache* cache = Cache()) cache->m_maintenanceThreadId.store(CurrentThreadId());
    ReadOptions();
    LetProjectGo();
    while (m_owner.WaitForWork(m_waitTime) != CMaintThreadInterfaceBase::kStop) {
        UseProject();
        RunPass();
        LetProjectGo();
        // Counted after the handle is released, so whoever waits for a pass finds that the pass no
        // longer holds the project.
        m_owner.PassCompleted();
    }
}

// New options are read first so that the requests in the same pass already use them. A requested
// task also moves its own due time forward, which keeps the checks below from running it twice in
// a row. The clock is read afresh for each check because an earlier import may have taken long
// enough to make a later task due.
void CAXMaintThreadProcessing::RunPass() {
    const uint32_t requests = m_owner.TakeRequests();
    if (requests & CAXMaintThreadInterface::kOptionsChanged) ReadOptions();
    if (requests & CAXMaintThreadInterface::kReporterImportNow) ImportReporterFiles();
    if (requests & CAXMaintThreadInterface::kMailImportNow) ImportMail();
    if (requests & CAXMaintThreadInterface::kStyleSheetImportNow) ImportStyleSheets();
    if (requests & CAXMaintThreadInterface::kLockCleanUpNow) CleanUpLocks();
    if (m_clock.Now() >= m_nextReporterImport) ImportReporterFiles();
    if (m_clock.Now() >= m_nextMailImport) ImportMail();
    if (m_clock.Now() >= m_nextLockCleanUp) CleanUpLocks();
    if (m_clock.Now() >= m_nextStyleSheetImport) ImportStyleSheets();
    if (m_clock.Now() >= m_nextGlobalUserUpdate) UpdateGlobalUsers();
    if (m_clock.Now() >= m_nextAttachmentSweep) RemoveUnreferencedAttachments();
    // Has no due time of its own and so runs in every pass, after the other tasks.
    WriteLogoutTimes();
}

void CAXMaintThreadProcessing::WriteLogoutTimes() {
    try {
        if (CAmbrixDbCache* cache = Cache()) cache->FlushUserLogoutTimes();
    } catch (...) {
        LogUnexpectedError(kLogError, "CAXMaintThreadProcessing::WriteLogoutTimes");
    }
}

// Logs a warning for the first missing setting only, so with both empty just the host is reported.
bool CAXMaintThreadProcessing::MailSettingsComplete() {
    if (m_pop3Host.IsEmpty()) {
        Log(kLogWarning,
            "Unable to import via internet email because no POP3 Host is configured.  Please specify a POP3 Host on "
            "the Import Mail tab of the Database Options dialog box.");
        return false;
    }
    if (m_pop3Account.IsEmpty()) {
        Log(kLogWarning,
            "Unable to import via internet email because no Account Name is configured.  Please specify an Account "
            "Name on the Import Mail tab of the Database Options dialog box.");
        return false;
    }
    return true;
}

// Copies the settings out of the cache and rebuilds the schedule from them. If the cache or the
// read lock can't be had, the earlier settings, due times and wait stay in force.
void CAXMaintThreadProcessing::ReadOptions() {
    try {
        CAmbrixDbCache* cache = Cache();
        if (cache == nullptr) {
            Log(kLogWarning, "Unable to get the cache object while reading options from database in maintenance thread.");
            return;
        }
        std::string directory;
        int16_t mailOption = 0, reporterOption = 0, styleOption = 0;
        CAXString reporterIn, reporterOut;
        {
            // The read lock covers only the copying; the paths, warnings and schedule are worked
            // out after it is released.
            CNVDbCacheLock lock(cache);
            if (!lock.ObtainReadLock()) return;
            const CAXDbOptions& options = cache->GetOptions();
            m_importMail = options.m_importMail != 0;
            m_pop3Host = options.m_pop3Host;
            // Trimmed so that a host made up of blanks counts as not configured in
            // MailSettingsComplete.
            m_pop3Host.Trim();
            m_pop3Account = options.m_pop3Account;
            m_pop3Password = options.m_pop3Password;
            m_mailInitialWait = options.m_mailInitialWait;
            m_mailOtherWait = options.m_mailOtherWait;
            m_reporterMode = options.m_reporterAfterImport;
            mailOption = options.m_mailLookInterval;
            reporterOption = options.m_reporterLookInterval;
            styleOption = options.m_styleSheetLookInterval;
            reporterIn = options.m_reporterDirectory;
            reporterOut = options.m_reporterMoveDirectory;
            directory = cache->GetDirectory();
        }
        const auto now = m_clock.Now();
        // The wait shrinks to the shortest interval in use, so that no task is overslept. With
        // mail every 600 seconds and the folder import every 30, it is at most 30 seconds.
        uint32_t wait = kMaxWaitSeconds;
        // Mail is switched off first and switched on again only if it is enabled, complete and has
        // a valid interval.
        m_mailInterval = 0;
        m_nextMailImport = TimePoint::max();
        if (m_importMail && MailSettingsComplete()) {
            m_mailInterval = MailInterval(mailOption);
            if (m_mailInterval != 0) {
                m_nextMailImport = now;
                wait = std::min(wait, m_mailInterval);
            }
        }
        m_reporterInterval = ReporterInterval(reporterOption);
        // One buffer serves all three folder paths, so each result is copied out before the next
        // build overwrites it.
        CAXString path;
        BuildFennickInFolderPath(&path, directory.c_str(), reporterIn.GetCString());
        m_reporterInFolder = StdString(path);
        BuildFennickOutFolderPath(&path, directory.c_str(), reporterOut.GetCString());
        m_reporterOutFolder = StdString(path);
        m_nextReporterImport = m_reporterInterval != 0 ? now : TimePoint::max();
        if (m_reporterInterval != 0) wait = std::min(wait, m_reporterInterval);
        m_styleSheetInterval = StyleSheetInterval(styleOption);
        BuildStyleSheetsFolderPath(&path, directory.c_str(), nullptr);
        m_styleSheetFolder = StdString(path);
        m_nextStyleSheetImport = m_styleSheetInterval != 0 ? now : TimePoint::max();
        if (m_styleSheetInterval != 0) wait = std::min(wait, m_styleSheetInterval);
        // Due at once, so lock clean-up and the user update run in the next check after every
        // reading of the options.
        m_nextLockCleanUp = now;
        wait = std::min(wait, m_lockCleanUpInterval);
        m_nextGlobalUserUpdate = now;
        wait = std::min(wait, m_globalUserInterval);
        // The project's start swept the folder; the next sweep comes an interval later.
        if (m_nextAttachmentSweep == TimePoint::max()) m_nextAttachmentSweep = Next(kAttachmentSweepSeconds);
        // Kept in milliseconds for WaitForWork: 30 seconds become 30000.
        m_waitTime = wait * 1000;
    } catch (...) {
        Log(kLogError, "Exception encountered while reading options from database in maintenance thread.");
    }
}

// The callback lets the import see a stop request while it works. The next time is set outside the
// try, here and in the other tasks, so a failed run waits a full interval instead of being
// repeated in every pass.
void CAXMaintThreadProcessing::ImportReporterFiles() {
    try {
        if (CAmbrixDbCache* cache = Cache())
            ImportFennickFolder(cache, m_reporterInFolder, m_reporterOutFolder, m_reporterMode,
                                [this] { return m_owner.StopRequested(); });
    } catch (...) {
        Log(kLogError, "Exception encountered while performaing Fennick import in maintenance thread.");
    }
    m_nextReporterImport = Next(m_reporterInterval);
}

void CAXMaintThreadProcessing::ImportMail() {
    try {
        // Tested again here because a kMailImportNow request arrives whether or not mail is
        // scheduled.
        if (m_importMail && MailSettingsComplete()) {
            // Both waits are clamped to 1 to 60 while still signed, and only then cast: 0 and -5
            // become 1, and 90 becomes 60. Casting first would turn -5 into 65531.
            if (CAmbrixDbCache* cache = Cache())
                ImportDefectsFromMailbox(cache, m_pop3Host.GetCString(), m_owner.GetHost().GetPop3Port(),
                                         m_pop3Account.GetCString(), m_pop3Password.GetCString(),
                                         static_cast<uint16_t>(std::clamp<int16_t>(m_mailInitialWait, 1, 60)),
                                         static_cast<uint16_t>(std::clamp<int16_t>(m_mailOtherWait, 1, 60)),
                                         [this] { return m_owner.StopRequested(); });
        }
    } catch (...) {
        Log(kLogError, "Exception encountered while performaing email import in maintenance thread.");
    }
    m_nextMailImport = Next(m_mailInterval);
}

void CAXMaintThreadProcessing::ImportStyleSheets() {
    try {
        CAmbrixDbCache* cache = Cache();
        if (cache == nullptr) {
            Log(kLogActivity, "Failed to get a cache object while importing stylesheets in the maintenance thread.");
        } else {
            bool read = false;
            {
                // The write lock ends with this block, so the change notifications go out without
                // this lock held.
                CNVDbCacheLock lock(cache);
                if (lock.ObtainWriteLock()) read = cache->ReadStyleSheets(cache->GetDirectory());
            }
            // Notifications are sent only if ReadStyleSheets ran and returned true; a refused lock
            // sends none.
            if (read) {
                CChangeNotificationList changes;
                for (int32_t kind : {AXFourCC("styd"), AXFourCC("styt"), AXFourCC("styb"), AXFourCC("styl")})
                    changes.Add(-1, kind, 2);
                cache->SendOutChangeNotifications(changes);
            }
        }
    } catch (...) {
        Log(kLogError, "Exception encountered while performaing stylesheet import in maintenance thread.");
    }
    m_nextStyleSheetImport = Next(m_styleSheetInterval);
}

void CAXMaintThreadProcessing::CleanUpLocks() {
    try {
        if (CAmbrixDbCache* cache = Cache())
            cache->CleanUpRecordLocks();
        else
            Log(kLogError, "Failed to get a cache object while cleaning up locks in the maintenance thread.");
    } catch (...) {
        Log(kLogError, "Exception encountered while cleaning up locks in maintenance thread.");
    }
    m_nextLockCleanUp = Next(m_lockCleanUpInterval);
}

// Without a cache the sweep is passed over silently and tried again an interval later.
void CAXMaintThreadProcessing::RemoveUnreferencedAttachments() {
    try {
        if (CAmbrixDbCache* cache = Cache())
            cache->RemoveUnreferencedAttachmentFiles(CAmbrixDbCache::kUnreferencedAttachmentGraceSeconds);
    } catch (...) {
        Log(kLogError, "Exception encountered while removing unreferenced attachment files in maintenance thread.");
    }
    m_nextAttachmentSweep = Next(kAttachmentSweepSeconds);
}

void CAXMaintThreadProcessing::UpdateGlobalUsers() {
    try {
        CAmbrixDbCache* cache = Cache();
        if (cache == nullptr) {
            Log(kLogActivity,
                "Failed to get a cache object while performing directory server update in the maintenance thread.");
        } else {
            CAXDirectoryServerUpdate& users = m_owner.GetHost().GetDirectoryUsers();
            // Read before the list is cloned. If the directory list changes in between, the older
            // stamp is the one kept, so the next check still sees the change; reading it
            // afterwards could miss one. An exception leaves the old stamp in place, and the
            // update is tried again next time.
            const CNVDateTime fresh = users.GetTimeStamp();
            if (users.IsUpdateNeeded(m_globalUserStamp)) {
                if (CNVUserList* copy = users.CloneUserList()) cache->UpdateGlobalUserList(copy);
            }
            m_globalUserStamp = fresh;
        }
    } catch (...) {
        Log(kLogError, "Exception encountered while performing a directory server update in maintenance thread.");
    }
    m_nextGlobalUserUpdate = Next(m_globalUserInterval);
}
