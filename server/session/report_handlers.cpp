/*
 * Runs reports and the outputs close to them: report pages, workflow pictures and release notes,
 * and lets a session load and edit report definitions. Desktop and web runs meet in RunReport,
 * which checks rights, takes a place for the user and then for the server, writes the data as XML
 * and has a separate program transform it. Guard objects there give back places and files on every
 * way out. Finished files are listed with the session, and the fetch requests serve only that list
 * and the server's images folder. The editing requests share the session's editing slot, which the
 * load request fills first.
 */
#include "server/session/report_handlers.h"

#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/values/ax_dropdown.h"
#include "messages/ax_report_messages.h"
#include "model/column_attributes.h"
#include "model/defect.h"
#include "model/event.h"
#include "model/field_display_name.h"
#include "model/filter.h"
#include "model/lookup.h"
#include "model/record_kinds.h"
#include "model/record_list.h"
#include "model/report.h"
#include "model/report_data.h"
#include "model/user.h"
#include "model/workflow.h"
#include "platform/common/windows_1252.h"
#include "platform/reportlib/report_module.h"
#include "server/cache/ambrix_db_cache.h"
#include "server/runtime/error_log.h"
#include "server/runtime/registry_settings.h"
#include "server/services/reports/report_services.h"
#include "server/services/reports/report_worker.h"
#include "server/services/xml/ax_xml_format.h"
#include "server/session/handler_frame.h"
#include "server/session/server_context.h"
#include "server/session/session_lists.h"
#include "server/session/user_session.h"
#include "server/session/web_rights.h"
#include "server/session/web_workflow_edit.h"

// Passed to posix_spawnp so that the started program inherits the server's environment; POSIX
// leaves the declaration to the program.
extern char** environ;

namespace {

// The codes from 100 tell the client which step of a run failed: temporary file, missing sheet,
// unknown sheet location, the transformation, or too much output. 18 stands for a client that is
// gone or can't be told of progress.
constexpr uint8_t kStatusProgressLost = 18;
constexpr uint8_t kStatusTempFile = 100;
constexpr uint8_t kStatusSheetMissing = 101;
constexpr uint8_t kStatusSheetLocation = 102;
constexpr uint8_t kStatusLibraryFailed = 103;
constexpr uint8_t kStatusTooLarge = 104;
// Used when the registry has no usable number. The two megabyte values are shifted left by 20 bits
// where they are used: 23 becomes 24117248 bytes.
constexpr uint32_t kDefaultMaxReportMegabytes = 23;
constexpr uint32_t kDefaultMaxReportMemoryMegabytes = 1024;
constexpr uint32_t kDefaultMaxReportSeconds = 600;
constexpr uint32_t kDefaultMaxReportFiles = 1000;
constexpr uint32_t kDefaultMaxReportRunsPerUser = 2;
constexpr uint32_t kDefaultMaxReportsAtOnce = 4;
constexpr const char* kReportRunProgram = "ax-report-run";
constexpr int kGraphSeconds = 60;
constexpr const char* kGraphFailedText = "The workflow graph could not be drawn.";

using handler_frame::Busy;

// The view right records of a report's record type need (0: none), and the
// record type of a detail or list report (-1 for the other kinds).
int32_t ViewRightOf(int16_t recordType);
// Both functions are defined further down with the editing requests; RunReport needs them earlier.
int16_t RecordTypeOf(const CReport& report);

std::string BaseName(const std::string& path) {
    // Cuts at either kind of slash, since a path may come from a Windows client: C:\pics\a.gif and
    // /pics/a.gif both give a.gif. A text that ends in a slash gives an empty name.
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A name from a client as a plain file name of one folder; empty when it is none.
std::string PlainName(const std::string& text) {
    const std::string name = BaseName(text);
    // The leading dot rules out "." and "..", which have no slash to cut at, and hidden files as
    // well. "../x/a.xsl" is reduced to "a.xsl" before this test.
    if (name.empty() || name[0] == '.') return std::string();
    return name;
}

// A folder or device of that name does not count: callers go on to open or send the path as a
// file.
bool FileExists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

uint32_t RegistryNumber(CAXUserSession& session, const char* name, uint32_t fallback) {
    CAXServerContext* context = session.GetServerContext();
    if (context == nullptr) return fallback;
    std::string text;
    if (!context->Registry().GetValue(name, text) || text.empty()) return fallback;
    char* end = nullptr;
    const unsigned long value = std::strtoul(text.c_str(), &end, 10);
    // Leading digits are enough: "30 s" gives 30, while "abc" moves nothing past the start and
    // gives the fallback. A written 0 is returned as 0 and not replaced.
    return end != text.c_str() ? static_cast<uint32_t>(value) : fallback;
}

// The text with every mention of the sheet's file (its full path, then its
// file name) replaced by the name the user gave the sheet.
std::string NameSheetAsTheUserKnowsIt(const std::string& text, const std::string& sheetPath,
                                      const std::string& userName) {
    const std::string name = userName.empty() ? std::string("the style sheet") : userName;
    std::string out = text;
    // The full path goes first; replacing the bare file name first would leave its folders
    // standing in front of the user's name.
    for (const std::string& file : {sheetPath, BaseName(sheetPath)}) {
        // Nothing to do when the user's name equals the file name, as for a stored sheet whose
        // path ends in the name itself.
        if (file.empty() || file == name) continue;
        std::string replaced;
        size_t from = 0;
        // The result is built in a second string and the search goes on behind the match, so a
        // user name that contains the file name is not replaced again and the loop ends.
        for (size_t at = out.find(file); at != std::string::npos; at = out.find(file, from)) {
            replaced.append(out, from, at - from).append(name);
            from = at + file.size();
        }
        out = replaced.append(out, from, std::string::npos);
    }
    return out;
}

std::string ImagesDirectory() {
    // The closing slash matters: callers append a plain name, and the fetch handler compares the
    // result with the client's path character by character.
    return ServerProgramFolder() + "images/";
}

// Whether the session's user may run the report as the server holds it:
// the owner with right 91, anybody else with right 26 when the report is
// shared with him.
bool MayRunReport(CAXUserSession& session, const CReport& report) {
    const bool owner = report.m_owner == session.GetUserRecordId();
    // The owner is judged by right 91 alone; neither the sharing nor right 26 plays a part for
    // him.
    if (owner) return session.HasSecurityRight(91);
    if (!session.HasSecurityRight(26)) return false;
    const CUser* user = session.GetUserRecord();
    const bool customer = user != nullptr && user->IsCustomer != 0;
    switch (report.m_accessStatus) {
        case kReportShared: return true;
        case kReportSharedWithUsers: return !customer;
        case kReportSharedWithCustomers: return customer;
        // A private report ends here, as does a sharing value this switch does not know.
        default: return false;
    }
}

// Whether the block carries the records it reports (a list or record
// window's print), so that the server reads none of the project's by the
// definition's own settings.
bool CarriesItsRecords(const CAXReportData& data) {
    if (const auto* detail = dynamic_cast<const CAXItemDetailReportData*>(&data))
        return detail->GetRecordList() != nullptr;
    if (const auto* list = dynamic_cast<const CAXItemListReportData*>(&data))
        return list->GetItemList() != nullptr;
    // Distribution and trend data end up here, so an unsaved report of those kinds counts as one
    // that reads the project by its own settings.
    return false;
}

// The right to run a definition that a client sent, decided from what the
// server holds and never from the owner and sharing the definition claims.
// One that names a stored report runs as stored (the client keeps only its
// choice of style sheet, as the report data request lets it choose), by the
// stored owner and sharing; a name of no stored report is status 6, one of
// a report of another kind status 16. An unsaved definition is the
// sender's own: one that carries its records (a window's print) runs with
// right 91 or right 26, as the windows print; one that reads the project's
// records by its own settings is a report the sender made, which takes
// right 91 and right 22. 0 when the run may go on, else its status.
uint8_t GroundSentReport(CAXUserSession& session, CAXReportData& data) {
    CReport& sent = *data.GetReport();
    // Stored records have positive ids, so anything else is taken as an unsaved definition of the
    // sender.
    if (sent.GetRecordId() > 0) {
        CAmbrixDbCache* cache = session.GetAmbrixDbCache();
        if (cache == nullptr) throw Busy();
        std::unique_ptr<CReport> stored;
        {
            // The lock covers only the lookup and the clone. The clone is what the run works on,
            // so a save of the report meanwhile does not reach it.
            CNVDbCacheLock read(cache);
            if (!read.ObtainReadLock()) throw Busy();
            const auto* held = dynamic_cast<const CReport*>(cache->GetReports().FindById(sent.GetRecordId()));
            if (held == nullptr || held->IsDeleted()) return CAXUserSession::kStatusNotFound;
            stored.reset(held->Clone());
        }
        if (stored->GetReportType() != sent.GetReportType()) return CAXUserSession::kStatusProcessingError;
        stored->m_styleSheet = sent.m_styleSheet;
        // Decided before the release in the next statement, after which stored is empty.
        const bool may = MayRunReport(session, *stored);
        // From here the data holds the stored definition, and the reference to the sent one is not
        // used again.
        data.SetReport(stored.release(), true);
        return may ? 0 : CAXUserSession::kStatusInsufficientRights;
    }
    // Overwrites whatever owner and sharing the client wrote into the definition, so later steps
    // see the sender's private report.
    sent.m_owner = session.GetUserRecordId();
    sent.m_accessStatus = kReportPrivate;
    const bool may = CarriesItsRecords(data) ? session.HasSecurityRight(91) || session.HasSecurityRight(26)
                                             : session.HasSecurityRight(91) && session.HasSecurityRight(22);
    return may ? 0 : CAXUserSession::kStatusInsufficientRights;
}

const char* KindFolder(int32_t kind) {
    switch (kind) {
        case kReportTypeDetail: return "Detail";
        case kReportTypeDistribution: return "Distribution";
        case kReportTypeList: return "List";
        case kReportTypeTrend: return "Trend";
        // RunReport takes null as a kind without a sheet folder and answers with the missing sheet
        // status.
        default: return nullptr;
    }
}

// Sends a progress text; a lost one marks the response and ends the
// connection after it.
void Progress(CAXUserSession& session, CAXRequestResponse& response, const char* text) {
    // Callers are not interrupted by a failed send: the status is the mark that RunReport looks
    // for while it waits in the queue and while the worker runs.
    if (session.SendStatusToClient(text)) return;
    response.SetStatus(kStatusProgressLost);
    session.SetFlags(CAXUserSession::kFlagEndAfterResponse);
}

// The report runs each user has going, per project: one user's runs are
// bounded whichever sessions (desktop, add-ins, gateways) start them.
class CAXRunningReports {
public:
    // Takes a run for the user; false when the user has limit runs going.
    bool Enter(int32_t databaseId, int32_t userId, uint32_t limit) {
        std::lock_guard<std::mutex> hold(mutex_);
        // A user without an entry starts at 0. With a limit of 2, the first run makes it 1, the
        // second 2, and the third is refused until one has left.
        uint32_t& running = runs_[{databaseId, userId}];
        if (running >= limit) return false;
        ++running;
        return true;
    }
    void Leave(int32_t databaseId, int32_t userId) {
        std::lock_guard<std::mutex> hold(mutex_);
        auto it = runs_.find({databaseId, userId});
        // The entry goes with the user's last run, so the map does not collect users who once ran
        // a report.
        if (it != runs_.end() && --it->second == 0) runs_.erase(it);
    }
    static CAXRunningReports& Instance() {
        static CAXRunningReports running;
        return running;
    }

private:
    std::mutex mutex_;
    // Keyed by database and user, so the same user id in another project has a count of its own.
    std::map<std::pair<int32_t, int32_t>, uint32_t> runs_;
};

// The report runs the whole server makes at once: a run beyond the limit
// waits for one to end, first come first served. A run that ends hands the
// memory it freed back to the system, so that a burst of reports leaves the
// server as large as it was.
class CAXReportRunQueue {
public:
    // Waits for the run's turn, calling waits once when it has to wait;
    // false when gone() tells that the run's client is gone first.
    template <class Waits, class Gone>
    bool Enter(uint32_t limit, Waits waits, Gone gone) {
        std::unique_lock<std::mutex> hold(mutex_);
        // Tickets rise by one per caller and are appended at the end, so the front of the list is
        // the one that has waited longest.
        const uint64_t ticket = nextTicket_++;
        waiting_.push_back(ticket);
        bool told = false;
        // The client's end is seen within a second while the run waits.
        while (running_ >= std::max<uint32_t>(limit, 1) || waiting_.front() != ticket) {
            if (!told) {
                told = true;
                // The callback sends to a client and may take its time, so the mutex is let go
                // meanwhile. The continue then tests the condition again: a place that became free
                // during the call has already sent its wake-up.
                hold.unlock();
                waits();
                hold.lock();
                continue;
            }
            if (gone()) {
                // The ticket can be anywhere in the list. Left in it, it would reach the front one
                // day and hold up the runs behind it.
                waiting_.erase(std::find(waiting_.begin(), waiting_.end(), ticket));
                turn_.notify_all();
                return false;
            }
            // Wakes on a notification or after a second; in both cases the loop tests the places,
            // the order and the client anew.
            turn_.wait_for(hold, std::chrono::seconds(1));
        }
        // The loop ends only when the own ticket is in front, so the first entry is the right one
        // to take out.
        waiting_.erase(waiting_.begin());
        ++running_;
        // The next ticket is in front now and may go at once if more than one place is free;
        // without the wake-up it would sit out its second.
        turn_.notify_all();
        return true;
    }
    void Leave() {
        {
            // The inner block releases the mutex before the others are woken and before memory is
            // trimmed, so neither holds up a waiting run.
            std::lock_guard<std::mutex> hold(mutex_);
            --running_;
        }
        turn_.notify_all();
        ::malloc_trim(0);
    }
    static CAXReportRunQueue& Instance() {
        static CAXReportRunQueue queue;
        return queue;
    }

private:
    std::mutex mutex_;
    std::condition_variable turn_;
    // A vector and not a queue, because a run that gives up leaves from the middle.
    std::vector<uint64_t> waiting_;
    uint64_t nextTicket_ = 0;
    uint32_t running_ = 0;
};

}  // namespace

bool WriteReportDataFile(CAXUserSession& session, CAXReportData& data, const std::string& path,
                         const std::function<void()>& generating) {
    // Order matters in this function: the lock first, then the user record and the snapshot under
    // it, then preparing, and the file last. A busy cache is thrown to the handler's frame and not
    // reported as a file error.
    CAmbrixDbCache* cache = session.GetAmbrixDbCache();
    if (cache == nullptr) throw Busy();
    AXReportContext context;
    context.cache = cache;
    context.lookup = &session.GetLookup();
    context.fieldSecurity = &session.GetFieldSecurity();
    context.rights = &session.GetSecurity();
    context.userId = session.GetUserRecordId();
    context.columns = &session.GetDisplaySettings();
    context.programFolder = ServerProgramFolder();
    CNVDbCacheLock read(cache);
    if (!read.ObtainReadLock()) throw Busy();
    context.user = session.GetUserRecord();
    // Reports that need more than defects and settings keep the full read lock until the function
    // returns, so what they read doesn't change under them.
    if (ReadsDefectsAndSettingsOnly(data)) {
        // The run reads the defects as they are now; saves go on meanwhile.
        context.defects = cache->GetDefectSnapshot();
        if (!read.ConvertReadLockToSnapshotRead()) throw Busy();
    }
    PrepareReportData(data, context);
    // The callback is optional and called between reading the records and writing them, which is
    // where the client's progress text changes.
    if (generating) generating();
    FILE* file = std::fopen(path.c_str(), "wb");
    // False means only that the file could not be opened; RunReport answers it with the temporary
    // file status.
    if (file == nullptr) return false;
    CAXXMLFileSink sink(file);
    WriteReportXml(data, sink, context);
    std::fclose(file);
    // The table is in the file now: its memory goes back before the report
    // library's run, which may take minutes, and so do the defects that
    // saves replaced since the snapshot was taken.
    if (auto* list = dynamic_cast<CAXItemListReportData*>(&data)) list->SetRecordList(nullptr, false);
    if (auto* detail = dynamic_cast<CAXItemDetailReportData*>(&data)) detail->SetItemList(nullptr, false);
    return true;
}

namespace {

// Where the definition of a run comes from: a client's request, or the
// server itself (a stored report it loaded, a report it made for a page).
enum class DefinitionFrom { kClient, kServer };

// The run of request 195 against the session's project.
void RunReport(CAXUserSession& session, CAXRequestRunReportHTMLFiles& in,
               CAXRequestRunReportHTMLFilesResp& response, DefinitionFrom from) {
    CAXReportData* data = in.m_data.object;
    // A first gate: with neither right no report can run. Which of the two counts depends on the
    // owner and is settled below.
    if (!session.HasSecurityRight(91) && !session.HasSecurityRight(26)) {
        response.SetStatus(CAXUserSession::kStatusInsufficientRights);
        return;
    }
    if (data == nullptr || data->GetReport() == nullptr) {
        response.SetStatus(CAXUserSession::kStatusProcessingError);
        return;
    }
    // A definition from a client is checked against the stored one first. One the server made or
    // loaded has its real owner and sharing already and is judged by them directly.
    const uint8_t refused = from == DefinitionFrom::kClient ? GroundSentReport(session, *data)
                            : MayRunReport(session, *data->GetReport())
                                ? 0
                                : CAXUserSession::kStatusInsufficientRights;
    if (refused != 0) {
        response.SetStatus(refused);
        return;
    }
    // A run gives only records of a kind the session may view, as the kind's window would.
    const int16_t recordType = RecordTypeOf(*data->GetReport());
    // Kinds without a record type give -1 and have no view right to ask for.
    if (recordType >= 0 && !session.HasSecurityRight(ViewRightOf(recordType))) {
        response.SetStatus(CAXUserSession::kStatusInsufficientRights);
        return;
    }
    // Bound only now for the same reason: an earlier reference would be to the definition that
    // GroundSentReport replaced.
    CReport& report = *data->GetReport();
    CAmbrixDbCache* cache = session.GetAmbrixDbCache();
    if (cache == nullptr || !session.RefreshLookup(cache)) throw Busy();
    // Needs the final definition too, since the fields it uses are held against the session's
    // field security.
    if (!CheckReportFieldSecurity(*data, &session.GetFieldSecurity())) {
        response.SetStatus(CAXUserSession::kStatusInsufficientRights);
        return;
    }
    const uint32_t maxRuns = RegistryNumber(session, kMaxReportRunsPerUserValue, kDefaultMaxReportRunsPerUser);
    CAXRunningReports& running = CAXRunningReports::Instance();
    // The user's place is taken before the server's queue, so a user's waiting runs count against
    // his limit and he can't fill the queue.
    if (!running.Enter(session.GetDatabaseId(), session.GetUserRecordId(), maxRuns)) {
        response.SetStatus(CAXUserSession::kStatusProcessingError);
        response.SetMessageText(("You are running as many reports at once as the server allows (" +
                                 std::to_string(maxRuns) + "); run this one when another has ended.")
                                    .c_str());
        return;
    }
    // Made only after Enter succeeded, so a refused run gives nothing back. Locals are destroyed
    // in reverse order: the run's files go first, then the queue turn, then this place.
    struct RunSlot {
        CAXRunningReports& running;
        int32_t databaseId, userId;
        ~RunSlot() { running.Leave(databaseId, userId); }
    } slot{running, session.GetDatabaseId(), session.GetUserRecordId()};
    CAXReportRunQueue& queue = CAXReportRunQueue::Instance();
    // False means that the client left while waiting. No turn was taken then, which is why the
    // guard for it comes after this block; the user's place is given back by its own guard.
    if (!queue.Enter(RegistryNumber(session, kMaxReportsAtOnceValue, kDefaultMaxReportsAtOnce),
                     [&] { Progress(session, response, "Waiting for other reports to end."); },
                     [&] { return session.IsAbandoned() || response.GetStatus() == kStatusProgressLost; })) {
        response.SetStatus(kStatusProgressLost);
        return;
    }
    struct QueueTurn {
        CAXReportRunQueue& queue;
        ~QueueTurn() { queue.Leave(); }
    } turn{queue};
    CAXSessionTempFiles& files = session.GetTempFiles();
    std::vector<std::string> scratch;  // the data file and a written style sheet
    // Keeps a reference to the list, so paths added after this point are deleted as well.
    struct Cleanup {
        CAXSessionTempFiles& files;
        std::vector<std::string>& paths;
        ~Cleanup() {
            for (const auto& p : paths) files.Delete(p);
        }
    } cleanup{files, scratch};

    Progress(session, response, "Preparing report data.");
    // An empty path is how a failure to create the file shows; the same test follows for the style
    // sheet.
    const std::string dataPath = files.Create(".xml");
    if (dataPath.empty()) {
        response.SetStatus(kStatusTempFile);
        return;
    }
    scratch.push_back(dataPath);
    // Returns with the cache lock released, so the transformation, the longest part, does not hold
    // up saves.
    if (!WriteReportDataFile(session, *data, dataPath, [&] { Progress(session, response, "Generating XML."); })) {
        response.SetStatus(kStatusTempFile);
        return;
    }

    std::string sheetPath;
    const CStyleSheet& sheet = report.m_styleSheet;
    // A local sheet exists only at the client, so its text comes along with the request and is
    // written to a file for the worker.
    if (sheet.m_scope == kStyleScopeLocal) {
        sheetPath = files.Create(".xslt");
        if (sheetPath.empty()) {
            response.SetStatus(kStatusTempFile);
            return;
        }
        scratch.push_back(sheetPath);
        FILE* file = std::fopen(sheetPath.c_str(), "wb");
        if (file == nullptr) {
            response.SetStatus(kStatusTempFile);
            return;
        }
        // Written by its length, not up to the first zero byte.
        std::fwrite(data->m_reportText.GetCString(), 1, static_cast<size_t>(data->m_reportText.GetLength()), file);
        std::fclose(file);
    } else if (sheet.m_scope == kStyleScopeServer || sheet.m_scope == kStyleScopeDatabase) {
        // The sheet's own type picks the folder if it is one of 1 to 4; a sheet with type 0, for
        // example, is looked for in the folder of the report's kind.
        const char* folder = KindFolder(sheet.m_reportType >= 1 && sheet.m_reportType <= 4 ? sheet.m_reportType
                                                                                             : report.GetReportType());
        // The sheet's name comes from the client: only a plain name of the kind's folder.
        const std::string name = PlainName(sheet.m_name.GetCString());
        // The server's own sheets lie beside the program, those of a project in its directory;
        // from StyleSheets on the layout is the same, as in StyleSheets/List/name.
        const std::string base =
            sheet.m_scope == kStyleScopeServer ? ServerProgramFolder() : cache->GetDirectory();
        sheetPath = base + "StyleSheets/" + (folder != nullptr ? folder : "") + "/" + name;
        // Checked here so that a missing sheet gets a status of its own and not a failed
        // transformation.
        if (folder == nullptr || name.empty() || !FileExists(sheetPath)) {
            response.SetStatus(kStatusSheetMissing);
            return;
        }
    } else {
        response.SetStatus(kStatusSheetLocation);
        return;
    }

    Progress(session, response, "Transforming XML    ");
    // Each run in a folder of its own, made here so that a run stopped at a
    // limit leaves nothing behind.
    const std::string& sessionFolder = files.Folder();
    // mkdtemp replaces the six X in this string itself, so runFolder holds the real path
    // afterwards. An empty session folder must not be extended, or the run would land in the
    // current directory.
    std::string runFolder = sessionFolder.empty() ? std::string() : sessionFolder + "report-XXXXXX";
    if (runFolder.empty() || ::mkdtemp(runFolder.data()) == nullptr) {
        response.SetStatus(kStatusTempFile);
        return;
    }
    // Deletes the folder unless kept is set, which happens only after a successful run, so the
    // failing returns below need no cleanup of their own.
    struct RunFolder {
        std::string path;
        bool kept = false;
        ~RunFolder() {
            // The form with an error code does not throw for a file it can't remove, which matters
            // in a destructor.
            std::error_code error;
            if (!kept) std::filesystem::remove_all(path, error);
        }
    } folder{runFolder};
    AXReportRunLimits limits;
    limits.time = std::chrono::seconds(RegistryNumber(session, kMaxReportTimeValue, kDefaultMaxReportSeconds));
    // Widened to 64 bits before the shift: a setting of 4096 megabytes gives 4294967296 bytes,
    // which 32 bits can't hold.
    limits.maxBytes =
        static_cast<int64_t>(RegistryNumber(session, kMaxReportSizeValue, kDefaultMaxReportMegabytes)) << 20;
    limits.maxFiles =
        static_cast<int32_t>(RegistryNumber(session, kMaxReportFilesValue, kDefaultMaxReportFiles));
    limits.maxMemory =
        static_cast<int64_t>(RegistryNumber(session, kMaxReportMemoryValue, kDefaultMaxReportMemoryMegabytes))
        << 20;
    // The transformation runs in a program of its own, so it can be stopped at a limit without
    // touching the server.
    CAXReportWorker worker(ServerProgramFolder() + kReportRunProgram);
    if (!worker.Start(dataPath, sheetPath, in.m_graphicAddress.GetCString(), ReportHasCharts(*data), runFolder,
                      limits)) {
        // The worker never started, so there is no error text to pass on; the guards remove the
        // folder and the files.
        response.SetStatus(CAXUserSession::kStatusProcessingError);
        return;
    }
    // Counts the waits of one second that ran out, and so stands for the seconds the run has
    // taken.
    int64_t ticks = 0;
    while (!worker.WaitForFinish(session.GetClock(), std::chrono::seconds(1))) {
        ++ticks;
        // Every fifth second the text alternates: 5 is odd and shows the dots, 10 is even and
        // shows blanks, so the user sees that the run is alive.
        if (ticks % 5 == 0) Progress(session, response, ticks % 2 == 1 ? "Transforming XML...." : "Transforming XML    ");
        // A run ends with its session, at its time and at its output.
        const CAXReportWorker::Output output = CAXReportWorker::OutputOf(runFolder);
        // A lost client is tested first, then time, bytes and files; the first one that applies is
        // given as the reason.
        if (session.IsAbandoned() || response.GetStatus() == kStatusProgressLost)
            worker.Stop(AXReportRunEnd::kStopped);
        else if (ticks >= limits.time.count())
            worker.Stop(AXReportRunEnd::kTooLong);
        else if (output.bytes > limits.maxBytes)
            worker.Stop(AXReportRunEnd::kTooLarge);
        else if (output.files > limits.maxFiles)
            worker.Stop(AXReportRunEnd::kTooManyFiles);
    }
    worker.WaitForEnd();
    AXReportRunEnd end = worker.GetEnd();
    std::string errorText = worker.GetErrorText();
    // Output is measured once a second, so a quick run can pass a limit and end between two looks.
    // It is measured again here, before its files are offered.
    if (end == AXReportRunEnd::kDone) {
        const CAXReportWorker::Output output = CAXReportWorker::OutputOf(runFolder);
        if (output.bytes > limits.maxBytes) {
            end = AXReportRunEnd::kTooLarge;
            errorText = "The report was stopped because its output grew larger than allowed.";
        } else if (output.files > limits.maxFiles) {
            end = AXReportRunEnd::kTooManyFiles;
            errorText = kReportTooManyFilesText;
        }
    }
    // The user knows the sheet by its name, not by the file the server ran.
    errorText = NameSheetAsTheUserKnowsIt(errorText, sheetPath, sheet.m_name.GetCString());
    switch (end) {
        case AXReportRunEnd::kDone: break;
        case AXReportRunEnd::kTooLarge:
        // Shares the status for too much output; the text tells the two cases apart.
        case AXReportRunEnd::kTooManyFiles:
            response.SetMessageText(errorText.c_str());
            response.SetStatus(kStatusTooLarge);
            return;
        case AXReportRunEnd::kStopped:
            // Progress may have set the status already; it is filled in only if the session was
            // abandoned without a failed send.
            if (response.GetStatus() == 0) response.SetStatus(kStatusProgressLost);
            return;
        case AXReportRunEnd::kTooLong:
        case AXReportRunEnd::kTooMuchMemory:
        case AXReportRunEnd::kFailed:
            response.SetMessageText(errorText.c_str());
            response.SetStatus(kStatusLibraryFailed);
            return;
    }
    // The program ended in order, but the transformation itself reported a failure, so there are
    // no pages to list.
    if (worker.GetResult() != 0) {
        response.SetMessageText(errorText.c_str());
        response.SetStatus(kStatusLibraryFailed);
        return;
    }
    // The run folder goes with the session; its files are listed for fetching.
    folder.kept = true;
    files.Add(runFolder);
    // Each page goes into both lists: the session's, which the fetch request checks, and the
    // response's, from which the client knows what to ask for. A path missing from the first would
    // be refused later.
    for (const std::string& path : worker.GetHtmlFiles()) {
        files.Add(path);
        response.m_htmlFiles.AddText(path.c_str());
    }
    for (const std::string& path : worker.GetGraphFiles()) {
        files.Add(path);
        response.m_graphicFiles.AddText(path.c_str());
    }
    // These images belong to the server and not to the run, so they are named to the client but
    // not listed as the session's files. The fetch request recognises them by their folder.
    for (const std::string& name : worker.GetServerImages())
        response.m_graphicFiles.AddText((ImagesDirectory() + name).c_str());
}

// Runs a program with an argument vector, waiting at most the given seconds;
// true when it ended with status 0.
bool RunProgram(const std::vector<std::string>& args, int seconds) {
    std::vector<char*> argv;
    // The pointers lead into args, which must stay unchanged until the program is started. The
    // cast is needed because the interface takes non-const pointers.
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Output and error text are dropped; the exit status is all that is looked at.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    // Searches the PATH for the program and returns the error number directly. The file actions
    // are no longer needed once it has returned, whether or not it worked.
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return false;
    int status = 0;
    // Polls every 10 milliseconds, a hundred times per second allowed: 60 seconds are 6000 rounds.
    // A program still running after that is killed and then waited for, so that no zombie process
    // is left.
    for (int waited = 0; waited < seconds * 100; ++waited) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        // A program ended by a signal has no exit status and counts as failed.
        if (done == pid) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (done < 0) return false;
        ::usleep(10000);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return false;
}

}  // namespace

std::string ServerProgramFolder() {
    char path[4096];
    // readlink does not add a closing zero, so the string is built from the returned length. The
    // link leads to the running program itself, whatever the current directory is.
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return "./";
    std::string p(path, static_cast<size_t>(n));
    const size_t slash = p.rfind('/');
    // Keeps the slash: /opt/app/server gives /opt/app/. Callers append names directly to it.
    return slash == std::string::npos ? "./" : p.substr(0, slash + 1);
}

// ------------------------------------------------------------------ 195

std::unique_ptr<CAXRequestResponse> HandleRunReportHTMLFilesRequest(CAXUserSession& session, CAXRequest& request) {
    return handler_frame::RunUnlocked<CAXRequestRunReportHTMLFilesResp>(
        "HandleRunReportHTMLFilesRequest", "Unable to run a report because the server was busy.", session,
        request, [&](CAXRequestRunReportHTMLFilesResp& response) {
            // Marked as coming from a client, so the definition's claims are checked against the
            // stored report. The response names files on the server, which the client then fetches
            // one by one.
            RunReport(session, static_cast<CAXRequestRunReportHTMLFiles&>(request), response,
                      DefinitionFrom::kClient);
        });
}

// ------------------------------------------------------------------ 196 and 198

namespace {

// The answer to a fetch of a file the session may not have or that is not there.
void RefuseFetch(CAXRequestResponse& response) {
    // Used for a file that is not there as well as for one the session may not have, so the answer
    // does not tell which it was.
    response.SetStatus(CAXUserSession::kStatusProcessingError);
    response.SetMessageText(
        "Ambrix was unable to locate one or more images included in this report's XSLT file.");
}

}  // namespace

std::unique_ptr<CAXRequestResponse> HandleDownloadReportResultFileRequest(CAXUserSession& session,
                                                                          CAXRequest& request) {
    return handler_frame::RunUnlocked<CAXRequestReportResultFileResp>(
        "HandleDownloadReportResultFileRequest", nullptr, session, request,
        [&](CAXRequestReportResultFileResp& response) {
            const auto& in = static_cast<const CAXRequestReportResultFile&>(request);
            const std::string path = in.m_serverPath.GetCString();
            // Only what a report run of this session listed, or an image of the server's own folder.
            const std::string name = PlainName(path);
            const bool listed = session.GetTempFiles().IsListed(path);
            // The whole path has to match: for images/sub/a.gif the plain name is a.gif, and the
            // folder plus that name is a different path, so it is refused.
            const bool serverImage = !name.empty() && path == ImagesDirectory() + name;
            // The existence test comes last and covers files that were listed but have been
            // deleted since.
            if (name.empty() || !(listed || serverImage) || !FileExists(path)) {
                RefuseFetch(response);
                return;
            }
            response.SetFileName((std::string(in.m_fileName.GetCString()) + name).c_str());
            response.SetLocalPath(path.c_str());
        });
}

std::unique_ptr<CAXRequestResponse> HandleGetGraphicFileRequest(CAXUserSession& session, CAXRequest& request) {
    return handler_frame::RunUnlocked<CAXRequestGetGraphicFileResp>(
        "HandleGetGraphicFileRequest", nullptr, session, request, [&](CAXRequestGetGraphicFileResp& response) {
            const auto& in = static_cast<const CAXRequestGetGraphicFile&>(request);
            const std::string name = PlainName(in.m_fileName.GetCString());
            // A web page knows only file names, so the session's files are searched by name. They
            // come before the server's images, and a run's own picture wins over an image of the
            // same name.
            std::string path = name.empty() ? std::string() : session.GetTempFiles().FindByName(name);
            if (path.empty() && !name.empty()) path = ImagesDirectory() + name;
            // A name the session has no file of is refused as such, not
            // answered with an empty file.
            if (path.empty() || !FileExists(path)) {
                RefuseFetch(response);
                return;
            }
            // Sent back as the client wrote it, while the plain name decided which file it is.
            response.SetFileName(in.m_fileName.GetCString());
            response.SetLocalPath(path.c_str());
        });
}

// ------------------------------------------------------------------ 71

namespace {

void LoadReportData(CAXUserSession& session, int32_t reportId, int32_t styleSheetId,
                    CAXRequestGetReportDataResp& response) {
    // Shared by the data request and the web run: loads a stored report into a data block that the
    // response owns. Either right opens the way, as the visibility lookup below decides about the
    // single report.
    if (!session.HasSecurityRight(91) && !session.HasSecurityRight(26)) {
        response.SetStatus(CAXUserSession::kStatusInsufficientRights);
        return;
    }
    CAmbrixDbCache* cache = session.GetAmbrixDbCache();
    if (cache == nullptr) throw Busy();
    CNVDbCacheLock read(cache);
    if (!read.ObtainReadLock()) throw Busy();
    // Another user's private report stays on the server (its run's rights are the run's).
    AXSight sight = AXSight::kHidden;
    const auto* report = dynamic_cast<const CReport*>(
        CAXRecordVisibility(*cache, &handler_frame::LookupOf(session, cache), session.GetViewer())
            .Find(kRecordKindReport, reportId, AXRecordAccess::kList, &sight));
    if (report == nullptr) {
        // Only a missing right is told as such; a report hidden from the session gets the same
        // answer as one that does not exist.
        response.SetStatus(sight == AXSight::kNoRight ? CAXUserSession::kStatusInsufficientRights
                                                      : CAXUserSession::kStatusNotFound);
        return;
    }
    std::unique_ptr<CAXReportData> data(CAXReportData::CreateReportData(report->GetReportType()));
    // No block is made for a report type the factory does not know, and the copy below is not made
    // either.
    if (!data) {
        response.SetStatus(CAXUserSession::kStatusProcessingError);
        return;
    }
    // A clone, because the style sheet may be exchanged below and the block outlives the read
    // lock; the cached report stays as it is.
    CReport* copy = report->Clone();
    // 0 keeps the sheet stored with the report, and so does an id that is not among the sheets of
    // its kind.
    if (styleSheetId != 0) {
        if (CStyleSheetList* sheets = cache->GetStyleSheets(report->GetReportType()))
            if (const auto* sheet = dynamic_cast<const CStyleSheet*>(sheets->FindById(styleSheetId)))
                copy->m_styleSheet = *sheet;
    }
    data->SetReport(copy, true);
    response.m_data.object = data.release();
    // Ownership moves to the response together with the pointer; release alone would leave the
    // block to nobody.
    response.m_data.owns = 1;
}

}  // namespace

std::unique_ptr<CAXRequestResponse> HandleGetReportDataRequest(CAXUserSession& session, CAXRequest& request) {
    return handler_frame::RunUnlocked<CAXRequestGetReportDataResp>(
        "HandleGetReportDataRequest", nullptr, session, request, [&](CAXRequestGetReportDataResp& response) {
            const auto& in = static_cast<const CAXRequestGetReportData&>(request);
            LoadReportData(session, in.m_reportId, in.m_styleSheetId, response);
        });
}

// ------------------------------------------------------------------ 125

std::unique_ptr<CAXRequestResponse> HandleGetAllowedReportTypesRequest(CAXUserSession& session,
                                                                       CAXRequest& request) {
    return handler_frame::RunUnlocked<CAXRequestGetAllowedReportTypesResp>(
        "HandleGetAllowedReportTypesRequest", "Unable to load the allowed report type list because the server was busy.",
        session, request, [&](CAXRequestGetAllowedReportTypesResp& response) {
            CAmbrixDbCache* cache = session.GetAmbrixDbCache();
            if (cache == nullptr || !session.RefreshLookup(cache)) throw Busy();
            response.m_listFlags = static_cast<int16_t>(GetWebRightsMask(session));
            // Detail and list reports show the records of one kind, so they are offered only to a
            // session with at least one of these rights. Distribution and trend are offered
            // regardless.
            const bool records = session.HasSecurityRight(2) || session.HasSecurityRight(6) ||
                                 session.HasSecurityRight(10) || session.HasSecurityRight(15) ||
                                 session.HasSecurityRight(57);
            if (records) response.m_kinds.InsertAt(-1, kReportTypeDetail, "Detail");
            response.m_kinds.InsertAt(-1, kReportTypeDistribution, "Distribution");
            if (records) response.m_kinds.InsertAt(-1, kReportTypeList, "List");
            response.m_kinds.InsertAt(-1, kReportTypeTrend, "Trend");
            // Covers the reading of the terms; the lookup was refreshed above, before this lock
            // was taken.
            CNVDbCacheLock read(cache);
            if (!read.ObtainReadLock()) throw Busy();
            session.GetLookup().BuildTermList(&response.m_displayNames);
        });
}

// ------------------------------------------------------------------ 260

std::unique_ptr<CAXRequestResponse> HandleRunWorkflowGraphRequest(CAXUserSession& session, CAXRequest& request) {
    return handler_frame::RunUnlocked<CAXRequestRunWorkflowGraphResp>(
        "HandleRunWorkflowGraphRequest", nullptr, session, request, [&](CAXRequestRunWorkflowGraphResp& response) {
            const auto& in = static_cast<const CAXRequestRunWorkflowGraph&>(request);
            CAmbrixDbCache* cache = session.GetAmbrixDbCache();
            if (cache == nullptr || !session.RefreshLookup(cache)) throw Busy();
            // A web session draws the workflow it edits, the others the project's.
            const CWorkflow* edited = session.GetEditingObject<CWebDefectWorkflowEditObj>(AXFourCC("wflw"), 0);
            // A web session must have a workflow open for editing even if it sends the graph's
            // text itself. The test also guards the dereference of edited below.
            if ((session.IsWebLike() && edited == nullptr) || !session.HasSecurityRight(125)) {
                response.SetStatus(CAXUserSession::kStatusInsufficientRights);
                return;
            }
            CAXString dot = in.m_graph;
            // A graph text sent by the client is used as it is; otherwise the workflow writes its
            // own.
            if (dot.IsEmpty()) {
                // Held only while the text is written. Drawing may take up to a minute, which
                // would be long to hold the cache.
                CNVDbCacheLock read(cache);
                if (!read.ObtainReadLock()) throw Busy();
                (session.IsWebLike() ? *edited : cache->GetWorkflow()).WriteDotGraph(dot);
            }
            CAXSessionTempFiles& files = session.GetTempFiles();
            const std::string dotPath = files.Create(".dot");
            if (dotPath.empty()) {
                response.SetStatus(kStatusTempFile);
                return;
            }
            // dot reads UTF-8: the names of the project's states and events
            // are converted here, where they leave for the picture.
            const std::string source =
                ax::platform::Windows1252ToUtf8(std::string(dot.GetCString(), static_cast<size_t>(dot.GetLength())));
            if (FILE* file = std::fopen(dotPath.c_str(), "wb")) {
                std::fwrite(source.data(), 1, source.size(), file);
                std::fclose(file);
            }
            // Gets the second ending added, as in x.dot.jpg, so it is as unique as the file it is
            // drawn from.
            const std::string graphPath = dotPath + ".jpg";
            // Listed before the program runs; the client can then fetch the picture, and a failure
            // removes it again.
            files.Add(graphPath);
            const bool drawn = RunProgram({"dot", "-Tjpg", dotPath, "-o", graphPath}, kGraphSeconds);
            // The source is done with whether or not the drawing worked.
            files.Delete(dotPath);
            if (!drawn) {
                // dot failed or ran out of time: the client hears so instead of
                // asking for a picture that is not there.
                files.Delete(graphPath);
                response.SetStatus(CAXUserSession::kStatusProcessingError);
                response.SetMessageText(kGraphFailedText);
                return;
            }
            // The web fetches a picture by its plain name, the desktop by the full path that the
            // session's list knows.
            response.m_fileName = session.IsWebLike() ? BaseName(graphPath).c_str() : graphPath.c_str();
        });
}

// ------------------------------------------------------------------ 162

std::unique_ptr<CAXRequestResponse> HandleGenerateReleaseNotesRequest(CAXUserSession& session,
                                                                      CAXRequest& request) {
    return handler_frame::RunUnlocked<CAXRequestGenerateReleaseNotesResp>(
        "HandleGenerateReleaseNotesRequest", nullptr, session, request,
        [&](CAXRequestGenerateReleaseNotesResp& response) {
            const auto& in = static_cast<const CAXRequestGenerateReleaseNotes&>(request);
            // Needs right 2 and at least one of the two report rights, since the notes are taken
            // from defects and handed out like a report.
            if (!session.HasSecurityRight(2) || (!session.HasSecurityRight(91) && !session.HasSecurityRight(26))) {
                response.SetStatus(CAXUserSession::kStatusInsufficientRights);
                return;
            }
            // An empty selection is answered as such; with selectedOnly off the same empty list is
            // fine and the whole snapshot is used.
            if (in.m_selectedOnly != 0 && in.m_recordIds.GetCount() == 0) {
                response.SetStatus(11);
                CAXString text = "No %DFLP_L% were selected to generate release notes for.";
                response.SetMessageText(text.GetCString());
                return;
            }
            CAmbrixDbCache* cache = session.GetAmbrixDbCache();
            if (cache == nullptr || !session.RefreshLookup(cache)) throw Busy();
            CNVDbCacheLock read(cache);
            if (!read.ObtainReadLock()) throw Busy();
            // The notes come from the defects as they are now; saves go on meanwhile.
            const std::shared_ptr<const CAmbrixDbCache::DefectSnapshot> snapshot = cache->GetDefectSnapshot();
            if (!read.ConvertReadLockToSnapshotRead()) throw Busy();
            const bool natural = cache->GetOptions().m_advancedVersionSort != 0;
            // Compares for the version range. As plain text 1.10 comes before 1.9, so the
            // project's option decides whether versions are compared that way or by the natural
            // comparison.
            auto compare = [&](const CAXString& a, const CAXString& b) {
                return natural ? CompareNatural(a.GetCString(), b.GetCString())
                               : CompareTextIgnoreCase(a.GetCString(), b.GetCString());
            };
            // Only the defects the session sees give notes, and only a filter it sees filters them.
            const CAXRecordVisibility visibility(*cache, &session.GetLookup(), session.GetViewer());
            std::unique_ptr<CFilter> filter;
            if (in.m_filterId != 0)
                if (auto* saved = dynamic_cast<CFilter*>(
                        visibility.Find(kRecordKindDefectFilter, in.m_filterId, AXRecordAccess::kList))) {
                    // Cloned because the restriction tree is built into the filter, and the cached
                    // one is shared with other sessions.
                    filter.reset(saved->Clone());
                    filter->BuildRestrictionTree(true);
                }
            std::vector<const CDefect*> defects;
            if (in.m_selectedOnly != 0) {
                for (int32_t i = 1; i <= in.m_recordIds.GetCount(); ++i)
                    if (const CDefect* d = snapshot->FindById(in.m_recordIds.GetValueAt(i))) defects.push_back(d);
            } else {
                // Copies pointers, not defects; the snapshot held above keeps what they point to
                // alive until the file is written.
                defects.assign(snapshot->Defects().begin(), snapshot->Defects().end());
            }
            struct Entry {
                CAXString version, notes;
            };
            std::vector<Entry> entries;
            for (const CDefect* defect : defects) {
                // Tested for selected defects too: an id in the request does not prove that the
                // session may see the defect.
                if (!visibility.Sees(kRecordKindDefect, defect)) continue;
                if (filter && !filter->IsMatch(defect, session.GetUserRecordId(), &session.GetLookup())) continue;
                if (in.m_productId != 0 && defect->m_product != in.m_productId) continue;
                for (int32_t e = 1; e <= defect->m_events.GetCount(); ++e) {
                    const CNVEvent* event = defect->m_events.GetEvent(e);
                    if (event == nullptr || event->IsDeleted()) continue;
                    const CEventDefinition* definition = cache->GetWorkflow().FindEvent(event->m_definitionId);
                    if (definition == nullptr) {
                        // An event without a definition can't be judged, so the request ends here
                        // without a file and not with notes that lack it.
                        response.SetStatus(CAXUserSession::kStatusDatabaseError);
                        return;
                    }
                    // The event's definition decides whether its events belong in release notes at
                    // all.
                    if (definition->m_EvtIncRel == 0) continue;
                    const CAXString& version = event->m_releaseText;
                    // Without bounds, the events that have notes are taken. With a bound the
                    // version alone decides, empty notes included, and both ends count: from 1.2
                    // through 1.4 takes 1.2 and 1.4 but not 1.5.
                    bool take;
                    if (in.m_fromVersion.IsEmpty() && in.m_throughVersion.IsEmpty())
                        take = !event->m_notes.IsEmpty();
                    else
                        take = (in.m_fromVersion.IsEmpty() || compare(version, in.m_fromVersion) >= 0) &&
                               (in.m_throughVersion.IsEmpty() || compare(version, in.m_throughVersion) <= 0);
                    if (take) entries.push_back({version, event->m_notes});
                }
            }
            // Nothing matched: the answer keeps its good status and names no file.
            if (entries.empty()) return;
            // Stable, so notes of equal versions keep the order of defects and events. The plain
            // case compares exactly, as the heading test below does, so equal version texts stand
            // together under one heading.
            std::stable_sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
                return natural ? CompareNatural(a.version.GetCString(), b.version.GetCString()) < 0
                               : std::strcmp(a.version.GetCString(), b.version.GetCString()) < 0;
            });
            // Turns the whole list round, so notes within one version change their order as well.
            if (in.m_newestFirst != 0) std::reverse(entries.begin(), entries.end());
            const std::string path = session.GetTempFiles().Create(".txt");
            FILE* file = path.empty() ? nullptr : std::fopen(path.c_str(), "wb");
            if (file == nullptr) {
                response.SetStatus(CAXUserSession::kStatusProcessingError);
                return;
            }
            std::string out;
            // Points into the version text of an entry, so the entries must not be changed or
            // moved while the text is put together.
            const char* heading = nullptr;
            auto writeHeading = [&](const CAXString& version) {
                out += "version ";
                out += version.GetCString();
                out += "\r\n--------------\r\n";
                heading = version.GetCString();
            };
            // The first heading is written here because the one in the loop starts with a line
            // break. If the first version is empty, heading stays null and the loop writes it.
            if (!entries.front().version.IsEmpty()) writeHeading(entries.front().version);
            for (const Entry& entry : entries) {
                if (heading == nullptr || std::strcmp(heading, entry.version.GetCString()) != 0) {
                    out += "\r\n";
                    writeHeading(entry.version);
                }
                out += in.m_notePrefix.GetCString();
                // Works on a copy, since the line ends are changed for the file.
                CAXString notes = entry.notes;
                notes.NormalizeLineEnds();
                out += notes.GetCString();
                // Closes the last line only if the notes have not done so; empty notes get no line
                // end from here.
                if (!notes.IsEmpty() && notes.GetAt(notes.GetLength() - 1) != '\r' &&
                    notes.GetAt(notes.GetLength() - 1) != '\n')
                    out += "\r\n";
                if (in.m_blankLine != 0) out += "\r\n";
            }
            std::fwrite(out.data(), 1, out.size(), file);
            std::fclose(file);
            // The name the client sees; the file on the server has a temporary name of its own.
            response.SetFileName("ReleaseNotes.txt");
            response.SetLocalPath(path.c_str());
        });
}

// ------------------------------------------------------------------ 42 and 108

namespace {

std::string LoadFile(const std::string& path) {
    // A file that can't be opened gives an empty text; the callers make no difference between that
    // and an empty page.
    std::string out;
    if (FILE* file = std::fopen(path.c_str(), "rb")) {
        char buffer[65536];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) out.append(buffer, n);
        std::fclose(file);
    }
    return out;
}

// The beginning of the address that pictures get in the page. On the web it ends in FILE= so that
// a file name can follow and the picture request answers it; for the desktop it is the session's
// folder.
std::string GraphicAddress(CAXUserSession& session, const CAXString& base, const CAXString& cookie) {
    if (session.IsWebLike())
        return std::string(base.GetCString()) + "?command=GetGraphicFile&Cookie=" + cookie.GetCString() + "&FILE=";
    return session.GetTempFiles().Folder();
}

}  // namespace

std::unique_ptr<CAXRequestResponse> HandleRunReportHTMLRequest(CAXUserSession& session, CAXRequest& request) {
    return handler_frame::RunUnlocked<CAXRequestRunReportHTMLResp>(
        "HandleRunReportHTMLRequest", nullptr, session, request, [&](CAXRequestRunReportHTMLResp& response) {
            const auto& in = static_cast<const CAXRequestRunReportHTML&>(request);
            CAXRequestGetReportData load;
            // Only the first report of the request is run.
            load.m_reportId = in.m_reportIds.GetCount() > 0 ? in.m_reportIds.GetValueAt(1) : 0;
            load.m_styleSheetId = in.m_styleSheetId;
            CAXRequestGetReportDataResp loaded;
            // Called directly and not as a request of its own. Its read lock is gone when it
            // returns, so RunReport can take the locks it needs.
            LoadReportData(session, load.m_reportId, load.m_styleSheetId, loaded);
            if (loaded.GetStatus() != 0 || loaded.m_data.object == nullptr) {
                response.SetStatus(loaded.GetStatus() != 0 ? loaded.GetStatus() : CAXUserSession::kStatusProcessingError);
                return;
            }
            CReport* report = loaded.m_data.object->GetReport();
            // A report without a style sheet can't be run yet, so the answer offers the sheets of
            // its kind, and the client can come back with one of their ids.
            if (report->m_styleSheet.m_name.IsEmpty()) {
                CAmbrixDbCache* cache = session.GetAmbrixDbCache();
                response.m_choices.object = new CAXDropdownData();
                if (cache != nullptr)
                    if (CStyleSheetList* sheets = cache->GetStyleSheets(report->GetReportType()))
                        for (int32_t i = 1; i <= sheets->GetCount(); ++i)
                            if (const auto* sheet = dynamic_cast<const CStyleSheet*>(sheets->GetItem(i)))
                                response.m_choices.object->AppendText(sheet->GetRecordId(), &sheet->m_name);
                return;
            }
            CAXRequestRunReportHTMLFiles run;
            // Moves the block from the loaded response to the run, which then owns it alone; two
            // owners would free it twice.
            run.m_data.object = loaded.m_data.TakeOver();
            run.m_data.owns = 1;
            run.m_graphicAddress = GraphicAddress(session, in.m_webAddress, in.m_cookie).c_str();
            CAXRequestRunReportHTMLFilesResp ran;
            // The definition was just read from the cache, so its owner and sharing can be used
            // for the rights as they stand.
            RunReport(session, run, ran, DefinitionFrom::kServer);
            if (ran.GetStatus() != 0) {
                response.SetStatus(ran.GetStatus());
                response.SetMessageText(ran.GetMessageTextPtr()->GetCString());
                return;
            }
            // The page is returned in the answer itself, and only the first one; pictures are
            // fetched separately by name.
            if (ran.m_htmlFiles.GetCount() > 0)
                response.m_html = LoadFile(ran.m_htmlFiles.GetAt(1)->GetCString()).c_str();
        });
}

namespace {

// The records of a report on the fly: the request's ids, else those of the
// session's current list of the kind. Under the cache's read lock.
void OnTheFlyRecordIds(CAXUserSession& session, int32_t kind, const CAdvDynamicArray& asked, CAdvDynamicArray& ids) {
    // Ids from the request win completely; the session's list is not mixed in.
    if (asked.GetCount() > 0) {
        ids.CopyFrom(asked);
        return;
    }
    const CAXSessionLists::SessionList* list = session.GetRecordLists().GetSessionList(kind);
    // Rows count from 1, and without a list nothing is added, which the callers answer with the
    // text about no pages.
    for (int32_t row = 1; list != nullptr && row <= list->GetCount(); ++row)
        ids.AppendValue(list->GetRecordIdAt(row));
}

// The field ids of the session's current list columns of the kind.
std::vector<int32_t> OnTheFlyColumns(CAXUserSession& session, int32_t kind) {
    // Keeps the order of the list window, so the report's columns stand as the user sees them
    // there.
    std::vector<int32_t> fields;
    const CColumnAttributeList* columns = session.GetRecordLists().GetColumns(kind);
    for (int32_t i = 1; columns != nullptr && i <= columns->GetCount(); ++i)
        if (const CColumnAttribute* column = columns->GetColumn(i)) fields.push_back(column->m_column);
    return fields;
}

}  // namespace

std::unique_ptr<CAXRequestResponse> HandleDynamicReportHTMLRequest(CAXUserSession& session, CAXRequest& request) {
    return handler_frame::RunUnlocked<CAXRequestDynamicReportHTMLResp>(
        "HandleDynamicReportHTMLRequest", "Unable to run a report because the server was busy.", session, request,
        [&](CAXRequestDynamicReportHTMLResp& response) {
            const auto& in = static_cast<const CAXRequestDynamicReportHTML&>(request);
            response.m_listFlags = static_cast<int16_t>(GetWebRightsMask(session));
            CAmbrixDbCache* cache = session.GetAmbrixDbCache();
            if (cache == nullptr || !session.RefreshLookup(cache)) throw Busy();
            // A request that names no kind means defects.
            const int32_t kind = in.m_recordKind == 0 ? kRecordKindDefect : in.m_recordKind;
            // Shared by the two report kinds, which find out at different points that there is
            // nothing to print.
            auto noPages = [&response] {
                response.SetStatus(CAXUserSession::kStatusProcessingError);
                response.SetMessageText("Report contained no pages to print.");
            };
            std::unique_ptr<CAXReportData> data;
            if (in.m_reportKind == kReportTypeDetail) {
                auto* report = new CDetailReport();
                report->m_name = "Detail Report";
                report->SetRecordTypeFromKind(kind);
                report->GetDefaultStyleSheet(report->m_styleSheet);
                // Turned off so that the selected items filled in below are what the report
                // prints.
                report->m_printAllItems = 0;
                // RunReport judges this definition by its owner, so the user has to own it; right
                // 91 is what he needs then.
                report->m_owner = session.GetUserRecordId();
                data.reset(new CAXItemDetailReportData());
                data->SetReport(report, true);
                // Ends with this branch, before RunReport waits for its turn and takes locks of
                // its own.
                CNVDbCacheLock read(cache);
                if (!read.ObtainReadLock()) throw Busy();
                OnTheFlyRecordIds(session, kind, in.m_recordIds, report->m_selectedItems);
                if (report->m_selectedItems.GetCount() == 0) {
                    noPages();
                    return;
                }
            } else if (in.m_reportKind == kReportTypeList) {
                auto* report = new CListReport();
                report->m_name = "List Report";
                // Maps the record kind to the report's own record type; a kind not named here is
                // reported as defects.
                switch (kind) {
                    case kRecordKindUser: report->m_recordType = kReportRecordUser; break;
                    case kRecordKindCustomer: report->m_recordType = kReportRecordCustomer; break;
                    case kRecordKindUserGroup: report->m_recordType = kReportRecordUserGroup; break;
                    case kRecordKindTestConfig: report->m_recordType = kReportRecordTestConfig; break;
                    default: report->m_recordType = kReportRecordDefect; break;
                }
                report->GetDefaultStyleSheet(report->m_styleSheet);
                report->m_owner = session.GetUserRecordId();
                auto* listData = new CAXItemListReportData();
                data.reset(listData);
                data->SetReport(report, true);
                CNVDbCacheLock read(cache);
                if (!read.ObtainReadLock()) throw Busy();
                AXReportContext context;
                if (kind == kRecordKindDefect) {
                    // The table comes from the defects as they are now; saves go on meanwhile.
                    context.defects = cache->GetDefectSnapshot();
                    if (!read.ConvertReadLockToSnapshotRead()) throw Busy();
                    CAXSessionLists& lists = session.GetRecordLists();
                    // A session that has not opened the defect list yet has no rows to report. The
                    // list is built from the same snapshot the table will use, so both show the
                    // same state.
                    if (in.m_recordIds.GetCount() == 0 && lists.PeekSessionList(kind) == nullptr) {
                        // Kept as ids: the snapshot goes with this request.
                        lists.BuildDefectSessionListFrom(*context.defects, nullptr);
                        lists.ConvertSessionListToIds(kind);
                    }
                }
                CAdvDynamicArray ids;
                OnTheFlyRecordIds(session, kind, in.m_recordIds, ids);
                const std::vector<int32_t> fields = OnTheFlyColumns(session, kind);
                // A hidden defect field that is among the list's columns is left out of the
                // report's columns.
                for (int32_t field : fields)
                    if (kind != kRecordKindDefect || !session.IsFieldHidden(field)) report->m_columns.AppendValue(field);
                context.cache = cache;
                context.lookup = &session.GetLookup();
                context.fieldSecurity = &session.GetFieldSecurity();
                context.rights = &session.GetSecurity();
                context.userId = session.GetUserRecordId();
                context.user = session.GetUserRecord();
                CAXRecordList* table = MakeChosenRecordsTable(kind, fields, ids, context);
                // The table belongs to this code until it is handed over, so the empty one is
                // freed here; deleting null does nothing.
                if (table == nullptr || table->GetRowCount() == 0) {
                    delete table;
                    noPages();
                    return;
                }
                // Now the block carries its records and owns the table, which WriteReportDataFile
                // lets go once the file is written.
                listData->SetRecordList(table, true);
            } else {
                response.SetStatus(CAXUserSession::kStatusProcessingError);
                response.SetMessageText("Invalid Report Type");
                return;
            }
            // Both kinds end here with a complete definition that the server made, and from here
            // on the run is the same as that of a stored report.
            CAXRequestRunReportHTMLFiles run;
            run.m_data.object = data.release();
            run.m_data.owns = 1;
            run.m_graphicAddress = GraphicAddress(session, in.m_webAddress, in.m_cookie).c_str();
            CAXRequestRunReportHTMLFilesResp ran;
            RunReport(session, run, ran, DefinitionFrom::kServer);
            if (ran.m_htmlFiles.GetCount() > 0)
                response.m_html = LoadFile(ran.m_htmlFiles.GetAt(1)->GetCString()).c_str();
        });
}

// ------------------------------------------------------------------ 39, 40, 41

namespace {

// The session's editing slot is asked by this kind and a record id, with -1 for a report that is
// not saved yet.
constexpr int32_t kReportCode = kRecordKindReport;
constexpr uint8_t kReportStatusNotEditing = 7;
constexpr uint8_t kStatusChartSettings = 105;

bool IsCustomer(CAXUserSession& session) {
    const CUser* user = session.GetUserRecord();
    return user != nullptr && user->IsCustomer != 0;
}

int32_t ViewRightOf(int16_t recordType) {
    return ViewRightOfReportRecordType(recordType);
}

// The record type of a detail or list report; -1 for the other kinds.
int16_t RecordTypeOf(const CReport& report) {
    if (const auto* detail = dynamic_cast<const CDetailReport*>(&report)) return detail->m_recordType;
    if (const auto* list = dynamic_cast<const CListReport*>(&report)) return list->m_recordType;
    // Callers test for a value of 0 or more before they ask for the view right, so -1 skips that
    // check.
    return -1;
}

// Whether the session may open an existing report in the mode (1 edit, 2 view).
bool MayOpenReport(CAXUserSession& session, const CReport& report, uint8_t mode) {
    // Owner and others have separate rights: 88 to view and 89 to edit one's own, 23 and 24 for a
    // report of somebody else.
    const bool owner = report.m_owner == session.GetUserRecordId();
    bool allowed;
    int32_t editRight;
    if (owner) {
        allowed = !(mode == 2 && !session.HasSecurityRight(88));
        editRight = 89;
    } else {
        const bool customer = IsCustomer(session);
        // For others the sharing has to fit as well, whichever mode is asked: a customer is kept
        // out of a report shared with users, a user out of one shared with customers.
        allowed = !(report.m_accessStatus == kReportPrivate ||
                    (report.m_accessStatus == kReportSharedWithUsers && customer) ||
                    (report.m_accessStatus == kReportSharedWithCustomers && !customer) ||
                    (mode == 2 && !session.HasSecurityRight(23)));
        editRight = 24;
    }
    if (mode == 1 && !session.HasSecurityRight(editRight)) allowed = false;
    const int16_t recordType = RecordTypeOf(report);
    // Opening the definition takes the right to view the records it is about, for the owner too.
    if (allowed && recordType >= 0 && !session.HasSecurityRight(ViewRightOf(recordType))) allowed = false;
    return allowed;
}

}  // namespace

std::unique_ptr<CAXRequestResponse> HandleLoadEditReportRequest(CAXUserSession& session, CAXRequest& request) {
    return handler_frame::RunUnlocked<CAXRequestLoadEditReportResp>(
        "HandleLoadEditReportRequest", "Unable to load a report record because the server was busy.", session,
        request, [&](CAXRequestLoadEditReportResp& response) {
            const auto& in = static_cast<const CAXRequestLoadEditReport&>(request);
            // A first gate that does not know yet whose report it is, so either right will do.
            // MayOpenReport asks for the exact one once the record is loaded.
            const bool rightsOk = in.m_mode == 0   ? session.HasSecurityRight(22)
                                  : in.m_mode == 2 ? (session.HasSecurityRight(88) || session.HasSecurityRight(23))
                                  : in.m_mode == 1 ? (session.HasSecurityRight(89) || session.HasSecurityRight(24))
                                                   : true;
            if (!rightsOk) {
                response.SetStatus(CAXUserSession::kStatusInsufficientRights);
                return;
            }
            CAmbrixDbCache* cache = session.GetAmbrixDbCache();
            if (cache == nullptr) throw Busy();
            CReport* report = nullptr;
            if (in.m_mode == 0) {
                // A report begun earlier and not saved is taken up again, so loading the page a
                // second time does not lose what was entered.
                report = dynamic_cast<CReport*>(session.GetEditingRecord(kReportCode, -1));
                if (report == nullptr) {
                    std::unique_ptr<CReport> fresh(CReportList::CreateReport(in.m_reportKind));
                    if (!fresh) {
                        response.SetStatus(CAXUserSession::kStatusProcessingError);
                        return;
                    }
                    fresh->m_owner = session.GetUserRecordId();
                    fresh->m_accessStatus = kReportPrivate;
                    // Taken before the move below: the slot then owns the report, and the pointer
                    // stays good because the object itself does not move.
                    report = fresh.get();
                    session.SetEditingRecord(kReportCode, std::move(fresh));
                }
            } else {
                int32_t status = 0;
                // The third argument is true for editing only; a report opened to view is
                // requested without it.
                if (!session.SetEditingRecord(kReportCode, in.m_reportId, in.m_mode == 1, status)) {
                    response.SetStatus(static_cast<uint8_t>(status));
                    return;
                }
                report = dynamic_cast<CReport*>(session.GetEditingRecord(kReportCode, in.m_reportId));
                // The rights are checked on the record in the slot. If they fail the slot is
                // emptied, or the modify and update requests would still find the report there.
                if (report == nullptr || !MayOpenReport(session, *report, in.m_mode)) {
                    session.EmptyEditingSlot();
                    response.SetStatus(CAXUserSession::kStatusInsufficientRights);
                    return;
                }
                auto* list = dynamic_cast<CListReport*>(report);
                if (list != nullptr && list->UsesHiddenField(&session.GetFieldSecurity())) {
                    // Open read-only: no edit of a report the user cannot see whole.
                    session.EmptyEditingSlot();
                    if (!session.SetEditingRecord(kReportCode, in.m_reportId, false, status)) {
                        response.SetStatus(static_cast<uint8_t>(status));
                        return;
                    }
                    report = dynamic_cast<CReport*>(session.GetEditingRecord(kReportCode, in.m_reportId));
                    response.m_notice = 'H';
                    response.m_noticeText = "Contains hidden field(s)";
                }
                std::string holder;
                CNVDateTime when;
                // There is room for one notice, and the one about hidden fields goes before the
                // one about who holds the edit lock.
                if (response.m_notice != 'H' && session.GetEditLockHolder(holder, when)) {
                    CAXString time;
                    FormatXmlDateTime(when, time);
                    response.m_notice = 'Y';
                    response.m_noticeText = (holder + " (" + time.GetCString() + ")").c_str();
                }
                bool hasNext = false, hasPrevious = false;
                session.GetRecordLists().GetSelectedListInfo(kReportCode, &hasNext, &hasPrevious);
                // Tell the client whether the selected list has a next (0x10) and a previous
                // (0x20) report to step to.
                if (hasNext) response.AddFlags(0x10);
                if (hasPrevious) response.AddFlags(0x20);
            }
            if (report == nullptr) {
                response.SetStatus(CAXUserSession::kStatusNotFound);
                return;
            }
            if (!session.RefreshLookup(cache)) throw Busy();
            // Set for the owner with right 87 and for nobody else, independent of the mode.
            response.m_editable =
                report->m_owner == session.GetUserRecordId() && session.HasSecurityRight(87) ? 1 : 0;
            auto* sharing = new CAXDropdownData();
            for (int16_t mode : {kReportPrivate, kReportShared, kReportSharedWithUsers, kReportSharedWithCustomers}) {
                // The position comes back from the insertion, so the report's present sharing can
                // be selected as it goes in.
                const int32_t at = sharing->InsertAt(-1, mode, GetReportAccessText(mode));
                if (mode == report->m_accessStatus) sharing->SetSelectedIndex(at);
            }
            response.m_dropdowns[11].object = sharing;
            if (session.IsWebLike()) {
                // The web editor's style sheet choices.
                auto* sheets = new CAXDropdownData();
                CNVDbCacheLock read(cache);
                if (!read.ObtainReadLock()) throw Busy();
                if (CStyleSheetList* list = cache->GetStyleSheets(report->GetReportType()))
                    for (int32_t i = 1; i <= list->GetCount(); ++i)
                        if (const auto* sheet = dynamic_cast<const CStyleSheet*>(list->GetItem(i))) {
                            const int32_t at = sheets->AppendText(sheet->GetRecordId(), &sheet->m_name);
                            // Selected by name, since the report carries a copy of its sheet and
                            // not a reference to the project's.
                            if (sheet->m_name.Compare(report->m_styleSheet.m_name) == 0) sheets->SetSelectedIndex(at);
                        }
                response.m_dropdowns[17].object = sheets;
                const int32_t kinds[] = {kRecordKindDefect, kRecordKindUser, kRecordKindCustomer,
                                         kRecordKindUserGroup, kRecordKindTestConfig};
                // The order of the kinds fixes the places: defects go to dropdown 12, users to 13
                // and so on up to test configurations at 16, between the sharing at 11 and the
                // sheets at 17.
                for (int i = 0; i < 5; ++i) {
                    auto* fields = new CAXDropdownData();
                    session.GetLookup().FillFieldChoices(kinds[i], *fields, false, true);
                    response.m_dropdowns[12 + i].object = fields;
                }
                session.GetLookup().BuildTermList(&response.m_displayNames);
            }
            response.m_report.Point(report);
            session.ApplyChangeFlags(response);
            response.PrebuildBuffer();
        });
}

std::unique_ptr<CAXRequestResponse> HandleModifyReportFieldRequest(CAXUserSession& session, CAXRequest& request) {
    return handler_frame::RunUnlocked<CAXRequestResponse>(
        "HandleModifyReportFieldRequest", nullptr, session, request, [&](CAXRequestResponse& response) {
            const auto& in = static_cast<const CAXRequestModifyReportField&>(request);
            // Works on the report in the session's editing slot; nothing is written to the project
            // here.
            auto* report = dynamic_cast<CReport*>(session.GetEditingRecord(kReportCode, in.m_reportId));
            if (report == nullptr) {
                response.SetStatus(kReportStatusNotEditing);
                return;
            }
            auto* list = dynamic_cast<CListReport*>(report);
            // Other kinds have no columns, so the request does nothing and is answered as done.
            if (list == nullptr) return;
            // 0 takes a column out, 1 adds one, and 2 and 3 move it in opposite directions; other
            // actions are ignored.
            switch (in.m_action) {
                case 0: list->RemoveColumn(in.m_fieldId); break;
                case 1: list->AddColumn(in.m_fieldId); break;
                case 2: list->MoveColumn(in.m_fieldId, false); break;
                case 3: list->MoveColumn(in.m_fieldId, true); break;
                default: break;
            }
        });
}

namespace {

// The check lines of a chart that breaks the editor's bounds; empty when none.
std::string ChartProblems(const CReportChart& chart) {
    std::string out;
    // Both ends are allowed: a height of 175 passes, one of 100 adds the line that it must be
    // between 175 and 768. The texts have to contain both placeholders, which are replaced here.
    auto range = [&](long value, long low, long high, const char* text) {
        if (value >= low && value <= high) return;
        std::string line = text;
        line.replace(line.find("%s1"), 3, std::to_string(low));
        line.replace(line.find("%s2"), 3, std::to_string(high));
        out += line;
    };
    range(chart.m_height, 175, 768, "&nbsp;&nbsp;&nbsp;The chart height must be between %s1 and %s2.<br/>");
    range(chart.m_width, 200, 1024, "&nbsp;&nbsp;&nbsp;The chart width must be between %s1 and %s2.<br/>");
    // Types 1 and 2 are checked for the position of their labels, the others for spacing and
    // density, so a value left over from another type raises no complaint.
    if (chart.m_chartType == 1 || chart.m_chartType == 2) {
        range(chart.m_pieLabelPosition, -15, 25,
              "&nbsp;&nbsp;&nbsp;The chart label position must be between %s1 and %s2.<br/>");
    } else {
        range(chart.m_labelSpacing, 5, 25, "&nbsp;&nbsp;&nbsp;The chart label spacing must be between %s1 and %s2.<br/>");
        range(chart.m_labelDensity, 20, 80, "&nbsp;&nbsp;&nbsp;The chart label density must be between %s1 and %s2.<br/>");
    }
    if (chart.m_dataProviders.GetCount() == 0)
        out += "&nbsp;&nbsp;&nbsp;You must select a value for the Data to Chart field.<br/>";
    // Field 401 stands for the column totals, which may be charted only by themselves; an index of
    // 0 means it was not chosen.
    if (chart.m_dataProviders.IndexOfValue(401) != 0 && chart.m_dataProviders.GetCount() > 1)
        out += "&nbsp;&nbsp;&nbsp;The chart data provider fields cannot have column totals selected in "
               "combination "
               "with any other field.<br/>";
    return out;
}

int32_t Reversed(int32_t tag) {
    const auto u = static_cast<uint32_t>(tag);
    // Turns the four bytes round: 0x41424344 becomes 0x44434241. Posted tags need this before they
    // can be compared with AXFourCC values. Working unsigned keeps the right shift from filling in
    // sign bits.
    return static_cast<int32_t>((u >> 24) | ((u >> 8) & 0xFF00) | ((u << 8) & 0xFF0000) | (u << 24));
}

}  // namespace

std::unique_ptr<CAXRequestResponse> HandleUpdateReportRequest(CAXUserSession& session, CAXRequest& request) {
    return handler_frame::RunUnlocked<CAXRequestResponse>(
        "HandleUpdateReportRequest", nullptr, session, request, [&](CAXRequestResponse& response) {
            const auto& in = static_cast<const CAXRequestUpdateReport&>(request);
            CReport* report = nullptr;
            // A nonzero m_checkId asks for the report by its id, 0 first for the unsaved one; if
            // there is none, the next step tries the id after all.
            if (session.GetEditCode() == kReportCode)
                report = dynamic_cast<CReport*>(
                    session.GetEditingRecord(kReportCode, in.m_checkId != 0 ? in.m_reportId : -1));
            if (report == nullptr && session.GetEditCode() == kReportCode && in.m_checkId == 0)
                report = dynamic_cast<CReport*>(session.GetEditingRecord(kReportCode, in.m_reportId));
            if (report == nullptr) {
                response.SetStatus(kReportStatusNotEditing);
                return;
            }
            // Kept across the clearing of the page's check boxes, so the sharing changes only if
            // the posted values set it.
            const int16_t sharing = report->m_accessStatus;
            const int16_t recordTypeBefore = RecordTypeOf(*report);
            // A browser posts nothing for a box that is not ticked, so the page's boxes are
            // cleared first and the posted values set the ticked ones again. It has to come before
            // the loop.
            report->ClearTabCheckBoxes(in.m_page);
            report->m_accessStatus = sharing;
            auto* graphing = dynamic_cast<CGraphingReport*>(report);
            // The page with the chart settings has a different number in each kind: 4 for
            // distribution, 3 for trend.
            const bool chartPage = graphing != nullptr &&
                                   ((report->GetReportType() == kReportTypeDistribution && in.m_page == 4) ||
                                    (report->GetReportType() == kReportTypeTrend && in.m_page == 3));
            int32_t move = 0, current = 1, listSetting = 0;
            for (int32_t i = 1; i <= in.m_values.GetCount(); ++i) {
                int32_t tag = 0;
                CAXString text;
                in.m_values.GetAt(i, &tag, &text);
                tag = Reversed(tag);
                // The tags UPDN and CHRT speak of moving between charts and are no report fields.
                // They are kept until the loop is over, because the values of the page have to
                // reach the present chart first.
                if (tag == AXFourCC("UPDN")) {
                    move = text.ToInt();
                    continue;
                }
                if (tag == AXFourCC("CHRT")) {
                    current = text.ToInt();
                    continue;
                }
                if (tag == AXFourCC("LIST")) listSetting = text.ToInt();
                report->SetFieldFromText(tag, text);
            }
            if (graphing != nullptr) {
                // A chart about to be deleted is not checked, so a user can get rid of one whose
                // settings break the bounds.
                if (chartPage && graphing->m_deleteChartRequested == 0)
                    if (const CReportChart* chart = graphing->m_charts.FindById(graphing->m_currentChart)) {
                        const std::string problems = ChartProblems(*chart);
                        if (!problems.empty()) {
                            // The values stay in the report being edited; the answer only lists
                            // what to correct, and a wish for a new chart is dropped meanwhile.
                            response.SetStatus(kStatusChartSettings);
                            response.SetMessageText(problems.c_str());
                            graphing->m_newChartRequested = 0;
                        }
                    }
                if (graphing->m_newChartRequested != 0) {
                    auto* chart = new CReportChart();
                    // Positions run from 1 without gaps over the charts that are not deleted: with
                    // three of them the new one gets 4 and becomes the current chart.
                    chart->m_position = graphing->m_charts.CountActive() + 1;
                    graphing->m_charts.NextChartName(chart->m_title);
                    graphing->m_charts.AddChart(chart);
                    graphing->m_currentChart = chart->m_position;
                    // Requests are cleared once carried out; otherwise the next update would add
                    // another chart.
                    graphing->m_newChartRequested = 0;
                } else if (graphing->m_deleteChartRequested != 0) {
                    const int32_t removed = graphing->m_currentChart;
                    if (CReportChart* chart = graphing->m_charts.FindById(removed)) {
                        graphing->m_charts.DeleteChart(chart);
                        // Closes the gap: with charts 1 to 4 and 2 removed, 3 becomes 2 and 4
                        // becomes 3. Deleted charts are passed over because they may still be in
                        // the list.
                        for (int32_t i = 1; i <= graphing->m_charts.GetCount(); ++i)
                            if (CReportChart* other = graphing->m_charts.GetChart(i))
                                if (!other->IsDeleted() && other->m_position > removed) --other->m_position;
                    }
                    // Whatever was removed, the editor goes on with the first chart.
                    graphing->m_currentChart = 1;
                    graphing->m_deleteChartRequested = 0;
                } else {
                    // The current chart is set from the posted number, or 1 without one, before
                    // the move is applied to it; the move stays 0 unless it was posted.
                    graphing->m_currentChart = current;
                    graphing->MoveCurrentChart(move);
                }
            }
            // Compared with the type noted before the values were set. Settings of one record kind
            // do not fit another, but they are dropped only if the client asks for it.
            if (in.m_resetOnKindChange != 0 && RecordTypeOf(*report) != recordTypeBefore) {
                if (auto* detail = dynamic_cast<CDetailReport*>(report)) detail->ResetRecordKindSettings();
                if (auto* list = dynamic_cast<CListReport*>(report)) list->ResetRecordKindSettings();
            }
            (void)listSetting;
        });
}

void RegisterReportHandlers() {
    // Ties request types to their handlers; a handler added to this file needs its line here to be
    // reached by request type.
    CAXUserSession::RegisterHandler(kAXTypeLoadEditReport, HandleLoadEditReportRequest);
    CAXUserSession::RegisterHandler(kAXTypeModifyReportField, HandleModifyReportFieldRequest);
    CAXUserSession::RegisterHandler(kAXTypeUpdateReport, HandleUpdateReportRequest);
    CAXUserSession::RegisterHandler(kAXTypeRunReportHTMLFiles, HandleRunReportHTMLFilesRequest);
    CAXUserSession::RegisterHandler(kAXTypeReportResultFile, HandleDownloadReportResultFileRequest);
    CAXUserSession::RegisterHandler(kAXTypeGetGraphicFile, HandleGetGraphicFileRequest);
    CAXUserSession::RegisterHandler(kAXTypeGetReportData, HandleGetReportDataRequest);
    CAXUserSession::RegisterHandler(kAXTypeGetAllowedReportTypes, HandleGetAllowedReportTypesRequest);
    CAXUserSession::RegisterHandler(kAXTypeRunWorkflowGraph, HandleRunWorkflowGraphRequest);
    CAXUserSession::RegisterHandler(kAXTypeGenerateReleaseNotes, HandleGenerateReleaseNotesRequest);
    CAXUserSession::RegisterHandler(kAXTypeRunReportHTML, HandleRunReportHTMLRequest);
    CAXUserSession::RegisterHandler(kAXTypeDynamicReportHTML, HandleDynamicReportHTMLRequest);
}
