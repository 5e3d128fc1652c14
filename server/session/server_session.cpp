/*
 * Answers what a source-control server asks of one project: log-on, defects by assignment, file
 * links on defects, new defects and a printed detail report. HandleRequest holds the project's
 * cache for the length of a request, and Dispatch lets the project handlers run only once the
 * session is logged on. HandleLogon sets the database, the user and, through UpdateRights, the
 * rights and field security that later requests are checked against. The two handlers that save
 * read the cache under a lock in a scope of its own and call SaveDefect after that scope has
 * ended. Record locks taken on defects are noted in m_lockedDefects, so the destructor can release
 * what is left.
 */
#include "server/session/server_session.h"

#include <cstdio>

#include "foundation/protocol/ax_connection_messages.h"
#include "foundation/protocol/ax_request.h"
#include "foundation/values/ax_file.h"
#include "messages/ax_defect_messages.h"
#include "messages/ax_report_messages.h"
#include "messages/directory/ds_messages.h"
#include "model/defect.h"
#include "model/group.h"
#include "model/record_kinds.h"
#include "model/record_value_check.h"
#include "model/report.h"
#include "model/report_data.h"
#include "model/reported_by.h"
#include "model/scc_file.h"
#include "model/user.h"
#include "server/cache/ambrix_db_cache.h"
#include "server/cache/cache_locks.h"
#include "server/directory/directory_connection.h"
#include "server/runtime/error_log.h"
#include "server/services/reports/report_services.h"
#include "server/session/record_save_checks.h"
#include "server/session/server_context.h"

namespace {

constexpr char kUnhandled[] = "Unhandled Request!.";
constexpr char kLogUser[] = "SCM Server";
constexpr int32_t kNotSetKey = 24710;
constexpr int32_t kSessionRightAddDefects = 1;
// The defect row of kReportKinds carries the same number as its viewRight, so both ways of reading
// defects depend on one right.
constexpr int32_t kSessionRightViewDefects = 2;
// The defect fields of the assigned-defects answer.
constexpr int32_t kFieldSummary = 2;
constexpr int32_t kFieldProduct = 3;
constexpr int32_t kFieldType = 4;
constexpr int32_t kFieldComponent = 24;
constexpr int32_t kFieldDescription = 54;
// The creation method of a defect the source-control server adds.
constexpr int16_t kCreatedBySourceControlServer = 9;

// The format must hold exactly one %s and no other conversion. Text beyond 511 characters is cut
// off.
std::string FormatAddress(const char* format, const std::string& address) {
    char text[512];
    std::snprintf(text, sizeof text, format, address.c_str());
    return text;
}

// Starts an answer as a success: the header comes from the request and the status is 0, so a
// handler only has to set a status when something goes wrong.
template <class T>
std::unique_ptr<T> Begin(const CAXRequest& request) {
    auto response = std::make_unique<T>();
    response->CopyHeaderFrom(request);
    response->SetStatus(0);
    return response;
}

// With a null text the answer carries the status alone and its message text is not set.
std::unique_ptr<CAXRequestResponse> Failed(const CAXRequest& request, uint8_t status, const char* text) {
    auto response = Begin<CAXRequestResponse>(request);
    response->SetStatus(status);
    if (text != nullptr) response->SetMessageText(text);
    return response;
}

// The text of a pick-list value, or the project's "<not set>".
std::string ValueText(CAmbrixDbCache& cache, int32_t listCode, int32_t id) {
    CAXString text = PickListItemName(&cache.GetLookup(), listCode, id);
    if (!text.IsEmpty()) return text.GetCString();
    const CAXString* notSet = cache.GetFieldDisplayNames().FindText(kNotSetKey);
    return notSet != nullptr && !notSet->IsEmpty() ? notSet->GetCString() : "<not set>";
}

// The record kinds a detail report prints, with the right that lets a user
// view records of the kind.
struct ReportKind {
    // Compared with the m_value of the request. The report itself is given recordType, a separate
    // numbering, so the two must not be mixed up.
    int32_t code;
    int16_t recordType;
    int32_t viewRight;
};
constexpr ReportKind kReportKinds[] = {
    {kRecordKindDefect, kReportRecordDefect, 2},        {kRecordKindUser, kReportRecordUser, 6},
    {kRecordKindUserGroup, kReportRecordUserGroup, 10}, {kRecordKindTestConfig, kReportRecordTestConfig, 15},
    {kRecordKindCustomer, kReportRecordCustomer, 57},
};
// The printed report's limit in bytes.
constexpr int64_t kMaxReportText = 7000000;
// Reports of fewer pages are printed in memory, longer ones into a temporary file.
constexpr int32_t kPagesInMemory = 51;

// Prints the prepared report as text: in memory, or for a long report into a
// temporary file that is removed again. False when the printing failed.
bool PrintReportText(const CAXItemDetailReportData& data, const AXReportContext& context, std::string& text,
                     bool& tooLarge) {
    text.clear();
    // The count compared is that of the records in the prepared report: 50 records are printed in
    // memory, 51 go through the temporary file.
    if (data.GetRecordList()->GetCount() < kPagesInMemory) {
        CAXMemFile memory;
        if (!memory.Open(0) || !PrintDetailReportText(data, memory, context, kMaxReportText, &tooLarge))
            return false;
        // A report over the limit still returns true, with the text left empty. The caller
        // therefore has to look at tooLarge before it uses the text.
        if (!tooLarge) text.assign(reinterpret_cast<const char*>(memory.GetData()), memory.GetEnd());
        return true;
    }
    CAXFile file;
    if (!file.CreateTempFile(nullptr)) return false;
    // Declared after the file and before Create, so each return below deletes the temporary file,
    // and does so while the file object still exists.
    struct Removal {
        CAXFile& file;
        ~Removal() { file.Delete(); }
    } removal{file};
    if (!file.Create() || !PrintDetailReportText(data, file, context, kMaxReportText, &tooLarge))
        return false;
    if (tooLarge) return true;
    const int64_t length = file.GetLength();
    // The length is checked before the resize, so the casts below cannot cut it, and the file is
    // set back to its start because printing left the position behind the text.
    if (length < 0 || length > kMaxReportText || !file.SeekToStart()) return false;
    text.resize(static_cast<size_t>(length));
    // An empty file counts as printed without a read; otherwise a short read is a failure.
    return length == 0 ||
           file.Read(text.data(), static_cast<uint32_t>(length)) == static_cast<int32_t>(length);
}

}  // namespace

CAXServerSession::CAXServerSession(CAXServerContext& context, ax::platform::Clock* clock)
    : CAXSession(clock), m_context(context) {
    SetFlags(kFlagServerSession);
    SetUserName("Server Session Not Logged In");
    // Nothing is granted before the log-on.
    m_rights.SetDeniedRights(nullptr);
}

CAXServerSession::~CAXServerSession() {
    // An exception that left a destructor would end the whole program, so a failed release is
    // swallowed here.
    try {
        ReleaseSessionLocks();
    } catch (...) {}
}

// During a request this gives the pointer HandleRequest took, so all steps of the request work on
// the same cache. Outside a request it asks the context each time. The result is null before the
// log-on, when m_databaseId is 0, or when the project is not open, so callers must check it.
std::shared_ptr<CAmbrixDbCache> CAXServerSession::Cache() {
    if (m_requestCache) return m_requestCache;
    return m_databaseId != 0 ? m_context.GetProjectCache(m_databaseId) : nullptr;
}

void CAXServerSession::CreateCacheReadLock() {
    // The lock gets a bare pointer and does not keep the cache open itself. During a request
    // m_requestCache does that, which is why HandleRequest releases this lock before it resets
    // that pointer.
    m_cacheReadLock = std::make_unique<CNVDbCacheLock>(Cache().get());
}

bool CAXServerSession::ReleaseCacheReadLock() {
    if (m_cacheReadLock) m_cacheReadLock->ReleaseAll();
    m_cacheReadLock.reset();
    return true;
}

void CAXServerSession::ReleaseSessionLocks() {
    // A copy is passed because ReleaseDefectLocks erases from m_lockedDefects while it walks the
    // list it was given.
    ReleaseDefectLocks(std::vector<int32_t>(m_lockedDefects));
}

// Stops at the first defect it cannot lock and leaves the earlier ones locked. With ids 5 and 8,
// where 8 cannot be had, it returns false while 5 stays locked and noted in m_lockedDefects. The
// caller therefore has to call ReleaseDefectLocks after a failure too.
bool CAXServerSession::LockDefects(const std::vector<int32_t>& ids) {
    const std::shared_ptr<CAmbrixDbCache> held = Cache();
    CAmbrixDbCache* cache = held.get();
    if (cache == nullptr) return false;
    for (int32_t id : ids) {
        // A lock this session already holds is not taken or noted a second time.
        if (cache->IsRecordLockHeld(id, kRecordKindDefect, GetSessionId())) continue;
        if (!cache->ObtainRecordLock(id, kRecordKindDefect, GetUserRecordId(), GetSessionId(), nullptr)) return false;
        m_lockedDefects.push_back(id);
    }
    return true;
}

void CAXServerSession::ReleaseDefectLocks(const std::vector<int32_t>& ids) {
    const std::shared_ptr<CAmbrixDbCache> held = Cache();
    CAmbrixDbCache* cache = held.get();
    for (int32_t id : ids) {
        // Without a cache there is nothing to release, but the id is still dropped from the
        // session's list.
        if (cache != nullptr) cache->ReleaseRecordLock(id, kRecordKindDefect, GetSessionId());
        std::erase(m_lockedDefects, id);
    }
}

// Everything is reset first, so each early return below (no cache, no user, no read lock, no
// group) leaves the session in the state the constructor gave it and not with the rights of an
// earlier group.
void CAXServerSession::UpdateRights() {
    m_rights.SetDeniedRights(nullptr);
    m_fieldSecurity.DeleteAll();
    m_groupFilterId = 0;
    m_groupOwnRecordsOnly = false;
    const std::shared_ptr<CAmbrixDbCache> held = Cache();
    CAmbrixDbCache* cache = held.get();
    if (cache == nullptr || GetUserRecordId() == 0) return;
    // The user and the group are pointers into the cache, so the lock has to last until the
    // group's values have been taken over below.
    CNVDbCacheLock lock(cache);
    if (!lock.ObtainReadLock()) return;
    const CUser* user = nullptr;
    for (int32_t i = 1; i <= cache->GetUsers().GetCount(); ++i) {
        const CUser* candidate = cache->GetUsers().GetUser(i);
        if (candidate != nullptr && candidate->m_recordId == GetUserRecordId()) user = candidate;
    }
    if (user == nullptr) return;
    const auto* group = dynamic_cast<const CUserGroup*>(cache->GetUserGroups().FindById(user->idUsrGroup));
    if (group == nullptr) return;
    m_rights.SetDeniedRights(&group->GetCommDenied());
    m_fieldSecurity.CopyFrom(&group->GetFieldSec());
    m_groupFilterId = group->idDefFilt;
    m_groupOwnRecordsOnly = group->OnlyMyAdd != 0;
}

// The result points to the session's own rights and field security, so it must not be used after
// the session is gone, and a later UpdateRights changes what it refers to.
AXViewer CAXServerSession::Viewer() const {
    return AXViewer{GetUserRecordId(), &m_rights, &m_fieldSecurity, m_groupFilterId, m_groupOwnRecordsOnly};
}

void CAXServerSession::LogLogonFailure(const char* format, int32_t databaseId) {
    LogMessageForDatabase(kLogActivity, FormatAddress(format, GetClientAddress()), 0, databaseId, kLogUser);
}

// The caller gets an answer in every case: a null from Dispatch and an exception both become
// status 16.
std::unique_ptr<CAXRequestResponse> CAXServerSession::HandleRequest(CAXRequest& request) {
    TouchLastRequest();
    std::unique_ptr<CAXRequestResponse> response;
    try {
        // The project's cache stays open until the request is answered.
        m_requestCache = Cache();
        response = Dispatch(request);
        if (!response) response = Failed(request, 16, kUnhandled);
    } catch (...) {
        LogMessage(kLogError, "An exception occurred in CAXServerSession::HandleRequest", request.GetType(), "",
                   GetUserName());
        response = Failed(request, 16, "Exception Occurred While Processing Request");
    }
    // Reached after an answer and after an exception alike. The read lock goes first, because it
    // works on the cache that the next line may let go of.
    ReleaseCacheReadLock();
    m_requestCache.reset();
    return response;
}

// A null result means the request was not handled. An unknown type gives it, and so does a handler
// whose request is not of the class its type promises. Status 17 tells the client to log on first.
std::unique_ptr<CAXRequestResponse> CAXServerSession::Dispatch(CAXRequest& request) {
    switch (request.GetType()) {
        case kAXTypeHandshake: return Begin<CAXRequestResponse>(request);
        case kAXTypeServerLogon: return HandleLogon(request);
        case kAXTypeServerFetchLimitedDefectDataByAssignment:
            return IsLoggedOn() ? HandleDefectsByAssignment(request) : Failed(request, 17, nullptr);
        case kAXTypeServerAttachSCMFileToDefectActions:
            return IsLoggedOn() ? HandleAttachFiles(request) : Failed(request, 17, nullptr);
        case kAXTypeServerDefectAdd: return IsLoggedOn() ? HandleDefectAdd(request) : Failed(request, 17, nullptr);
        case kAXTypeServerDetailReport:
            return IsLoggedOn() ? HandleDetailReport(request) : Failed(request, 17, nullptr);
        default: return nullptr;
    }
}

// Checks the project, then the user name, then the password, and answers 1, 3 or 4 for the first
// that fails. The session's own fields are written only after all three have passed, so a refused
// log-on leaves them as they were.
std::unique_ptr<CAXRequestResponse> CAXServerSession::HandleLogon(CAXRequest& request) {
    auto* logon = dynamic_cast<CAXRequestServerLogon*>(&request);
    if (logon == nullptr) return nullptr;
    const int32_t databaseId = logon->GetDatabaseId();
    const std::shared_ptr<CAmbrixDbCache> held = m_context.GetProjectCache(databaseId);
    CAmbrixDbCache* cache = held.get();
    if (cache == nullptr) {
        LogLogonFailure("A SCM Server at [%s] attempted to log into an invalid database.", databaseId);
        return Failed(request, 1, nullptr);
    }
    int32_t userId = 0;
    CAXString displayName;
    {
        // The user's id and name are copied out under the lock. The directory server is asked
        // after it is released, so a slow answer there does not hold up the cache, and the user
        // pointer is not needed any more.
        CNVDbCacheLock lock(cache);
        if (!lock.ObtainReadLock()) return Failed(request, 106, nullptr);
        const CUser* user =
            logon->GetFirstText().IsEmpty() ? nullptr : cache->GetUsers().FindByLoginName(logon->GetFirstText());
        if (user != nullptr) {
            userId = user->m_recordId;
            user->FormatName(displayName, 0);
        }
    }
    if (userId == 0) {
        LogLogonFailure("A SCM Server at [%s] attempted to log into a database with an invalid/unknown username.",
                        databaseId);
        return Failed(request, 3, nullptr);
    }
    // The directory server holds the password's salted hash (of the case-folded
    // text) and compares it; the password never meets a stored plain text here.
    CDSRequestUserLogon check;
    check.m_loginName = logon->GetFirstText();
    check.m_password = logon->GetSecondText();
    check.m_clientAddress.Assign(GetClientAddress().c_str());
    check.m_productCode = kDirectoryProductCode;
    std::unique_ptr<CAXRequestResponse> answer;
    CAXDirectoryServerConnection connection;
    const bool sent = connection.SendRequest(&check, answer, {}, false, false);
    // When the sending failed, the answer's status counts if there is an answer, and the
    // connection's status if there is none.
    uint8_t status = sent ? 0 : (answer ? answer->GetStatus() : connection.GetStatus());
    // Without this, a failed exchange that left the status at 0 would pass the check below as a
    // correct password.
    if (!sent && status == 0) status = kDirStatusUnreachable;
    // Status 148 lets the user in just as 0 does. All others are answered with 4, so the client
    // cannot tell an unreachable directory server from a wrong password; only the log has the
    // difference.
    if (status != 0 && status != 148) {
        if (status == kDirStatusUnreachable) LogMessage(kLogActivity, kDirectoryServerNotFoundText);
        LogLogonFailure("A SCM Server at [%s] attempted to log into a database with an invalid password.", databaseId);
        return Failed(request, 4, nullptr);
    }
    m_databaseId = databaseId;
    // Has to come before UpdateRights, which returns without setting any rights while the user's
    // record id is 0.
    SetUserRecordId(userId);
    SetUserName(displayName.GetCString());
    UpdateRights();
    return Begin<CAXRequestResponse>(request);
}

// Works through the references one by one: locks all defects of a reference, changes a clone of
// each, saves it and releases the locks. A failure does not undo what was saved before it, nor
// does it stop the remaining references.
std::unique_ptr<CAXRequestResponse> CAXServerSession::HandleAttachFiles(CAXRequest& request) {
    auto* attach = dynamic_cast<CAXRequestServerAttachSCMFileToDefectActions*>(&request);
    if (attach == nullptr) return nullptr;
    const std::shared_ptr<CAmbrixDbCache> held = Cache();
    CAmbrixDbCache* cache = held.get();
    if (cache == nullptr) return Failed(request, 12, nullptr);
    auto response = Begin<CAXRequestServerAttachSCMFileToDefectActionsResp>(request);
    // HandleDefectsByAssignment reports the same pair of rights to the client in m_rights, so the
    // two checks have to stay alike.
    if (!m_rights.HasRight(3) || !m_rights.HasRight(104)) {
        response->SetStatus(5);
        return response;
    }
    // Holds the last failure, which a later success does not clear. If one defect gives 11, the
    // next is saved and a later reference cannot be locked, the answer is 44.
    uint8_t lastFailure = 0;
    std::string text;
    for (int32_t r = 1; r <= attach->m_references.GetCount(); ++r) {
        const CAttachSCMFileToDefect* item = attach->m_references.GetReference(r);
        if (item == nullptr) continue;
        std::vector<int32_t> ids;
        for (int32_t i = 1; i <= item->m_defectIds.GetCount(); ++i) ids.push_back(item->m_defectIds.GetValueAt(i));
        // The defects of a reference are locked together or the reference is skipped: if one lock
        // is missing, none of its defects is changed and the file path is listed in the answer.
        if (LockDefects(ids)) {
            for (int32_t id : ids) {
                std::unique_ptr<CDefect> copy;
                bool readable = false;
                // Starts as true so that a defect the user does not see sets no status at all.
                // Only one that is seen but not editable leads to 5.
                bool mayEdit = true;
                {
                    CNVDbCacheLock lock(cache);
                    readable = lock.ObtainReadLock();
                    const auto* defect =
                        readable ? dynamic_cast<const CDefect*>(cache->GetDefects().FindById(id)) : nullptr;
                    // A defect the user does not see is not there for it; one it
                    // may not edit (closed, or assigned to another) stays as it is.
                    if (readable && CAXRecordVisibility(*cache, &cache->GetLookup(), Viewer())
                                        .Sees(kRecordKindDefect, defect)) {
                        mayEdit = defect->CanEdit(m_rights, GetUserRecordId());
                        // The change is made on a clone, so the cached defect stays untouched if
                        // the values are refused or the save fails.
                        if (mayEdit) copy.reset(static_cast<CDefect*>(defect->Clone()));
                    }
                }
                if (!mayEdit) lastFailure = 5;
                if (!readable) {
                    text = "Unable to attach SCM Files to Defects.";
                    lastFailure = 16;
                }
                if (!copy) continue;
                // A file that is already linked gets the new version and date in place, so
                // attaching the same path again does not add a second link.
                SCCFileRecord* link = copy->m_sccFiles.FindByName(item->m_filePath, nullptr);
                if (link == nullptr) {
                    link = new SCCFileRecord();
                    link->m_fileName = item->m_filePath;
                    copy->AddSCCFile(link);
                }
                link->m_version.SetInt(item->m_version);
                link->m_date = item->m_date;
                // The link is held to what every save holds a defect to (a file
                // name with a zero byte, or longer than its field, is refused).
                CAXString refused;
                {
                    CNVDbCacheLock lock(cache);
                    if (!lock.ObtainReadLock()) {
                        text = "Unable to attach SCM Files to Defects.";
                        lastFailure = 16;
                        continue;
                    }
                    // Looked up again because the pointer found under the earlier read lock may
                    // not be used once that lock is released.
                    const auto* stored = dynamic_cast<const CDefect*>(cache->GetDefects().FindById(id));
                    refused.Assign(DefectValueRefusal(*copy, stored, &cache->GetLookup()).c_str());
                    if (!refused.IsEmpty()) cache->GetLookup().ReplaceTerms(refused);
                }
                if (!refused.IsEmpty()) {
                    text = refused.GetCString();
                    lastFailure = 11;
                    continue;
                }
                int32_t recordId = id;
                if (cache->SaveDefect(*copy, GetUserRecordId(), GetSessionId(), recordId) != 0) {
                    text = "Unable to attach SCM Files to Defects.";
                    lastFailure = 16;
                }
            }
        } else {
            response->m_texts.AddText(item->m_filePath.GetCString());
            lastFailure = 44;
        }
        // Runs after a failed LockDefects as well, which may have locked some of the defects
        // before it gave up.
        ReleaseDefectLocks(ids);
    }
    response->SetStatus(lastFailure);
    response->SetMessageText(text.c_str());
    return response;
}

// Builds the defect in layers: the project's defaults first, then the fields of the request over
// them, then a summary if none came, and the save at the end. Applied in the other order, the
// defaults could overwrite what the client sent.
std::unique_ptr<CAXRequestResponse> CAXServerSession::HandleDefectAdd(CAXRequest& request) {
    auto* add = dynamic_cast<CAXRequestServerDefectAdd*>(&request);
    if (add == nullptr) return nullptr;
    const std::shared_ptr<CAmbrixDbCache> held = Cache();
    CAmbrixDbCache* cache = held.get();
    if (cache == nullptr) return Failed(request, 12, nullptr);
    auto response = Begin<CAXRequestServerDefectAddResp>(request);
    // Adding a defect needs the right the desktop client needs for it; the
    // entering user is the one who logged on, whatever the request names.
    if (!m_rights.HasRight(kSessionRightAddDefects)) {
        response->SetStatus(5);
        return response;
    }
    const int32_t userId = GetUserRecordId();
    auto defect = std::make_unique<CDefect>();
    defect->m_addLocation = kCreatedBySourceControlServer;
    defect->m_enteredBy = userId;
    auto* record = new CReportedByRecord();
    // When the defect does not take the record, it still belongs to this method and is deleted
    // here.
    if (!defect->AddReportedBy(record, true)) delete record;
    {
        CNVDbCacheLock lock(cache);
        if (!lock.ObtainReadLock()) return Failed(request, 106, nullptr);
        CAXLookup& lookup = cache->GetLookup();
        defect->ApplyNewDefectDefaults(&lookup, userId, false, &cache->GetWorkflow());
        for (int32_t i = 1;; ++i) {
            int32_t tag = 0;
            CAXString text;
            if (!add->GetFieldValue(i, tag, text)) break;
            // Turns the tag into four characters, highest byte first: 0x70726F64 becomes "prod".
            // The closing zero byte makes it a string that can be looked up as a field code.
            const char code[5] = {static_cast<char>((tag >> 24) & 0xFF), static_cast<char>((tag >> 16) & 0xFF),
                                  static_cast<char>((tag >> 8) & 0xFF), static_cast<char>(tag & 0xFF), '\0'};
            bool found = false;
            const int16_t field = cache->GetFieldDefinitions().FindByFieldCode(CAXString(code), false, found, nullptr);
            // A field the user's group makes read only or hidden when adding
            // keeps its default; who entered the defect and when are the server's.
            std::string unread;
            // Unknown codes, fields closed to the group and fields the server sets are passed over
            // without an error. The tests stand before the call, so such a field is never written.
            // Of the results of the call, only 4 ends the request.
            if (found && m_fieldSecurity.GetFieldSecurity(field, kFieldSecurityAdd) == 0 &&
                !IsServerSetDefectField(field) &&
                defect->SetFieldFromTextByNumber(field, text, 1, &lookup, false, &unread) == 4) {
                // A date or check box the text names none of is refused, naming it.
                response->SetStatus(11);
                response->SetMessageText(unread.c_str());
                return response;
            }
        }
        // The values the request brings, as every save checks them.
        const std::string refused = DefectValueRefusal(*defect, nullptr, &lookup);
        if (!refused.empty()) {
            response->SetStatus(11);
            response->SetMessageText(refused.c_str());
            return response;
        }
    }
    if (defect->m_summary.IsEmpty()) {
        const CReportedByRecord* first = defect->GetReportedByAt(1);
        const std::string description = first != nullptr ? first->m_description.GetCString() : "";
        std::string summary;
        if (description.empty()) {
            summary = "---No summary or description provided---";
        } else {
            const size_t cr = description.find('\r');
            // Takes the first line, or 125 characters when there is no line break. "Crash\r\nOn
            // start" gives "Crash...", and a description of 130 characters gives 125 and the dots,
            // 128 in all. One that starts with a carriage return is taken whole, as its first line
            // would be empty.
            summary = cr == std::string::npos ? description.substr(0, 125) : cr == 0 ? description : description.substr(0, cr);
            if (summary.size() < description.size()) summary += "...";
        }
        CAXString text(summary.c_str());
        // A first line that ends in a carriage return is not limited to 125 characters above, so
        // the field's limit is applied here.
        text.Truncate(CDefect::kSummaryMax);
        defect->SetSummary(text);
    }
    defect->SyncFirstReportedBy();
    int32_t recordId = -1;
    const int32_t result = cache->SaveDefect(*defect, userId, GetSessionId(), recordId);
    if (result != 0) {
        // A failed save is an answer with the error flag: the wire form has no room for more.
        static const struct {
            int32_t result;
            uint8_t status;
            const char* text;
        } kResults[] = {
            {2, 22, "Record was locked."},
            {3, 6, "Record not found."},
            {4, 12, "Record not locked error."},
            {5, 23, "The specified username is already in use by another user or customer."},
            {6, 23, "The specified name is already in use by another item."},
            {7, 23, "The Name field is a required field."},
            {8, 34, "Renumber values already in use."},
            {9, 24, "Conflicts during merge."},
            {11, 23, "A user or customer already exists with the same first and last name.  Please enter a unique "
                     "name."},
        };
        // These are the values for a result without a row in the table. Result 10 has none: it is
        // answered with status 12 and the text of NotStoredText or, if that gives none, "Save
        // error [10] occurred." A row that matches replaces both, so result 2 becomes status 22.
        uint8_t status = 12;
        std::string text = NotStoredText(result) != nullptr ? NotStoredText(result)
                                                             : "Save error [" + std::to_string(result) + "] occurred.";
        for (const auto& row : kResults) {
            if (row.result == result) {
                status = row.status;
                text = row.text;
            }
        }
        response->SetStatus(status);
        response->SetMessageText(text.c_str());
    }
    return response;
}

// Builds a report definition for the requested records, fills it from the cache under the
// session's rights and prints it. Without an open project the preparation is skipped, and the
// answer is the one for an empty report.
std::unique_ptr<CAXRequestResponse> CAXServerSession::HandleDetailReport(CAXRequest& request) {
    auto* ask = dynamic_cast<CAXRequestServerDetailReport*>(&request);
    if (ask == nullptr) return nullptr;
    const ReportKind* kind = nullptr;
    for (const ReportKind& candidate : kReportKinds) {
        if (candidate.code == ask->m_value) kind = &candidate;
    }
    auto response = Begin<CAXRequestServerDetailReportResp>(request);
    // A record kind the report cannot print is refused rather than printed as defects.
    if (kind == nullptr) {
        response->SetStatus(11);
        return response;
    }
    auto report = std::make_unique<CDetailReport>();
    report->m_name = "Detail Report";
    report->m_recordType = kind->recordType;
    report->m_printAllItems = 0;
    report->m_selectedItems.CopyFrom(ask->m_recordIds);
    CAXItemDetailReportData data;
    // The data object takes the report over, so the local pointer is empty from here on.
    data.SetReport(report.release(), true);

    const std::shared_ptr<CAmbrixDbCache> held = Cache();
    CAmbrixDbCache* cache = held.get();
    std::string text;
    bool prepared = false;
    bool tooLarge = false;
    if (cache != nullptr) {
        CNVDbCacheLock lock(cache);
        if (!lock.ObtainReadLock()) {
            response->SetStatus(106);
            return response;
        }
        const auto* user = dynamic_cast<const CUser*>(cache->GetUsers().FindById(GetUserRecordId()));
        const auto* group =
            user != nullptr
                ? dynamic_cast<const CUserGroup*>(cache->GetUserGroups().FindById(user->idUsrGroup))
                : nullptr;
        AXReportContext context;
        context.cache = cache;
        context.lookup = &cache->GetLookup();
        // Field security is read from the group as the cache holds it now, while the rights are
        // those the session got in UpdateRights.
        context.fieldSecurity = group != nullptr ? &group->GetFieldSec() : nullptr;
        context.rights = &m_rights;
        context.userId = GetUserRecordId();
        context.user = user;
        // A defect report reads a snapshot: saves go on meanwhile.
        if (ReadsDefectsAndSettingsOnly(data)) {
            // Taken while the read lock is still held, and only then is the lock converted; the
            // report then reads its defects from this snapshot.
            context.defects = cache->GetDefectSnapshot();
            if (!lock.ConvertReadLockToSnapshotRead()) {
                response->SetStatus(106);
                return response;
            }
        }
        // A user who may not view records of the kind gets none of them.
        prepared = m_rights.HasRight(kind->viewRight) && PrepareReportData(data, context) &&
                   data.GetRecordList() != nullptr && data.GetRecordList()->GetCount() > 0;
        if (prepared && !PrintReportText(data, context, text, tooLarge)) {
            response->SetStatus(16);
            response->SetMessageText("Unable to print the report.");
            return response;
        }
    }
    // Has to be tested before tooLarge, which says something only after a report was prepared and
    // printed.
    if (!prepared) {
        response->SetStatus(16);
        response->SetMessageText("Report contained no pages to print.");
    } else if (tooLarge) {
        response->SetStatus(16);
        response->SetMessageText("Report is too large to print.");
    } else {
        response->m_html.Assign(text.data(), static_cast<int32_t>(text.size()));
    }
    return response;
}

// Fills parallel lists in which the same position in each belongs to the same defect, so a defect
// must add one entry to all of them or to none.
std::unique_ptr<CAXRequestResponse> CAXServerSession::HandleDefectsByAssignment(CAXRequest& request) {
    auto* fetch = dynamic_cast<CAXRequestServerFetchLimitedDefectDataByAssignment*>(&request);
    if (fetch == nullptr) return nullptr;
    const std::shared_ptr<CAmbrixDbCache> held = Cache();
    CAmbrixDbCache* cache = held.get();
    if (cache == nullptr) return Failed(request, 12, nullptr);
    auto response = Begin<CAXRequestServerFetchLimitedDefectDataByAssignmentResp>(request);
    // The logged-on user sees what a user session of that user would: the
    // defects the group lets it view, without the fields it hides.
    if (!m_rights.HasRight(kSessionRightViewDefects)) {
        response->SetStatus(5);
        return response;
    }
    {
        CNVDbCacheLock lock(cache);
        if (!lock.ObtainReadLock()) return Failed(request, 106, nullptr);
        // The name in the request chooses whose defects are listed. What may be seen of them
        // depends on the logged-on user, through Viewer below, and the two can be different users.
        const CUser* user = fetch->m_userName.IsEmpty() ? nullptr : cache->GetUsers().FindByLoginName(fetch->m_userName);
        if (user == nullptr) return Failed(request, 6, "Unknown Ambrix username.");
        const CAXRecordVisibility visibility(*cache, &cache->GetLookup(), Viewer());
        // A hidden field yields an empty text and not a missing entry, which keeps the lists in
        // step. An unset pick-list value differs from it, because ValueText never returns an empty
        // text.
        auto shown = [&visibility](int32_t field, const std::string& text) {
            return visibility.IsDefectFieldHidden(field) ? std::string() : text;
        };
        const CDefectList& defects = cache->GetDefects();
        for (int32_t i = 1; i <= defects.GetCount(); ++i) {
            const CDefect* defect = defects.GetDefect(i);
            // The null test has to come first, since the other two conditions use the defect.
            if (defect == nullptr || !defect->IsUserAssigned(user->m_recordId) ||
                !visibility.Sees(kRecordKindDefect, defect))
                continue;
            response->m_recordIds.push_back(defect->m_recordId);
            response->m_numbers.push_back(defect->m_number);
            response->m_summaries.AddText(shown(kFieldSummary, defect->m_summary.GetCString()).c_str());
            response->m_descriptions.AddText(shown(kFieldDescription, defect->m_description.GetCString()).c_str());
            response->m_products.AddText(
                shown(kFieldProduct, ValueText(*cache, AXFourCC("prod"), defect->m_product)).c_str());
            response->m_components.AddText(
                shown(kFieldComponent, ValueText(*cache, AXFourCC("comp"), defect->m_component)).c_str());
            response->m_types.AddText(shown(kFieldType, ValueText(*cache, AXFourCC("type"), defect->m_type)).c_str());
        }
    }
    // Asked with no cache lock held: the record-lock check takes its own.
    for (int32_t id : response->m_recordIds)
        response->m_unlocked.push_back(cache->IsRecordUnlocked(id, kRecordKindDefect) ? 1 : 0);
    // Tells the client whether HandleAttachFiles would pass its rights check for this session.
    response->m_rights = m_rights.HasRight(3) && m_rights.HasRight(104) ? 1 : 0;
    return response;
}
