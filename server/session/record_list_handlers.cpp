/*
 * Answers the requests that show records as lists: a page of rows for the web, a full list for the
 * desktop client, rows for SOAP, whole records of a kind, and the column choices and flags around
 * them. RunFrame wraps each handler and turns a cache that cannot be read into a busy status and
 * an exception into an error status. A row list is made by checking rights, taking a read lock,
 * building the session list, finding the record of each row and writing the cells in wire form.
 * Answers that point into the cache must have their bytes made before the lock goes.
 */
#include "server/session/record_list_handlers.h"

#include <algorithm>
#include <string>
#include <vector>

#include "foundation/values/ax_block_pool.h"
#include "foundation/values/ax_dropdown.h"
#include "messages/ax_defect_messages.h"
#include "messages/ax_record_list_messages.h"
#include "messages/ax_session_messages.h"
#include "model/defect.h"
#include "model/defect_workflow.h"
#include "model/display_settings.h"
#include "model/field_definition.h"
#include "model/filter.h"
#include "model/lookup.h"
#include "model/person.h"
#include "model/record_kinds.h"
#include "model/record_list.h"
#include "model/report.h"
#include "model/task.h"
#include "model/user.h"
#include "server/cache/ambrix_db_cache.h"
#include "server/runtime/error_log.h"
#include "server/session/record_edit_handlers.h"
#include "server/session/session_lists.h"
#include "server/session/shared_list_rows.h"
#include "server/session/user_session.h"
#include "server/session/web_rights.h"

namespace {

constexpr uint8_t kStatusInvalidParameters = 11;
constexpr uint8_t kListStatusBusy = 106;
// Used when the project's own limit is 0 or negative, see ColumnTextLimit.
constexpr int16_t kDefaultColumnTextLimit = 128;
constexpr int32_t kColumnStyleText = 2;
constexpr int32_t kColumnStyleVersion = 33;
constexpr int32_t kFieldFoundInVersion = 12;
constexpr int16_t kVersionPopupFieldType = 5;
constexpr int32_t kFindResultsId = -2;

// Row flags.
constexpr uint32_t kMayView = 0x1;
constexpr uint32_t kMayEdit = 0x4;
// The bits from here on go into RowHead::state, while the two above go into RowHead::permission.
// For filters and reports, RowFlags also uses the low bits of the state, 0x1 to 0x10, for single
// commands. Both words reach the client, so a number changed here must be changed there too.
constexpr uint32_t kStateNewSinceLogout = 0x1000;
constexpr uint32_t kStateChangedSinceLogout = 0x2000;
constexpr uint32_t kStateClosedOrInactive = 0x4000;
constexpr uint32_t kStateAssignedToUser = 0x8000;
constexpr uint32_t kStateWithoutNumber = 0x800;

// Thrown inside a handler when the cache cannot be read now.
struct ServerBusy {};

void LogHandlerException(const char* handler, const CAXUserSession& session) {
    LogMessage(kLogError, std::string("Exception encountered in ") + handler + " for client " +
                              session.GetClientAddress() + ".");
}

// A busy cache is logged as activity and not as an error, together with the database and the user
// it happened to.
void LogBusy(CAXUserSession& session, const char* text) {
    std::string database;
    std::string user;
    session.GetDatabaseAndUserName(database, user);
    LogMessage(kLogActivity, text, 0, database, user);
}

// The handler frame: a response carrying the request's header and status 0,
// the body, the busy catch with its log text (none: no busy case), the
// exception catch with status 16, and the response prepared for sending.
template <class Response, class Body>
std::unique_ptr<CAXRequestResponse> RunFrame(const char* name, const char* busyText, CAXUserSession& session,
                                             CAXRequest& request, Body body) {
    // Declared outside the try block so that the outer catch can still answer with it. It is null
    // there if making the response itself failed.
    std::unique_ptr<Response> response;
    try {
        response = std::make_unique<Response>();
        response->CopyHeaderFrom(request);
        response->SetStatus(0);
        try {
            // A busy cache is caught inside the outer try, so the response goes on to be prepared
            // like any other. Fields the body filled before the throw stay in it, and the status
            // tells the client that the answer is not complete.
            body(*response);
        } catch (const ServerBusy&) {
            if (busyText != nullptr) LogBusy(session, busyText);
            response->SetStatus(kListStatusBusy);
        }
        response->PrepareForSend();
    } catch (...) {
        LogHandlerException(name, session);
        // Without a response object there is nothing to carry a status, so the caller gets null.
        if (!response) return nullptr;
        response->SetStatus(CAXUserSession::kStatusProcessingError);
        response->PrepareForSend();
    }
    return response;
}

// A response that points into the cache or the session is written into its
// buffer at once, with the change flags, while the read lock still holds.
void WriteListNow(CAXUserSession& session, CAXRequestResponse& response) {
    // The change flags are part of the written bytes, so they have to be set before the buffer is
    // built. Flags applied afterwards would not be in the image that is sent.
    session.ApplyChangeFlags(response);
    response.PrebuildBuffer();
}

// Null when the session has no cache or one of another class. The handlers answer that in
// different ways, some with the database status and some as busy.
CAmbrixDbCache* ListCacheOf(const CAXUserSession& session) {
    return dynamic_cast<CAmbrixDbCache*>(session.GetDbCache());
}

// A read lock of the session's cache for the handler's life; throws
// ServerBusy when it cannot be had in time.
class ListRead {
public:
    // A null cache is accepted and locks nothing, so the handler has to deal with the missing
    // cache itself. When the constructor throws, the lock member is already built and is cleaned
    // up by its own destructor.
    explicit ListRead(CAmbrixDbCache* cache) : m_lock(cache) {
        if (cache != nullptr && !m_lock.ObtainReadLock()) throw ServerBusy();
    }
    // Lets the cache go before the handler ends (nothing of the response
    // may point into it any more).
    void Release() { m_lock.ReleaseAll(); }
    // The read lock becomes a snapshot read (see CNVDbCacheLock); throws
    // ServerBusy when it cannot.
    void ToSnapshotRead() {
        // Callers take the defect snapshot first and convert afterwards, so the snapshot and what
        // they read under the lock belong to the same state.
        if (!m_lock.ConvertReadLockToSnapshotRead()) throw ServerBusy();
    }

private:
    CNVDbCacheLock m_lock;
};

bool IsListKind(int32_t kind) {
    return CAXSessionLists::KindIndex(kind) >= 0;
}

// Whether a person record is of the person code it is asked for under
// (other records: true).
bool RecordOfCode(const CItemToTrack& record, int32_t kind) {
    // Users and customers share one class and one id range, so a customer's record asked for under
    // the user code has to be sorted out here. For kinds other than these two the question does
    // not arise.
    const auto* person = dynamic_cast<const CUser*>(&record);
    if (person == nullptr || (kind != kRecordKindUser && kind != kRecordKindCustomer)) return true;
    return (person->IsCustomer != 0) == (kind == kRecordKindCustomer);
}

// ------------------------------------------------------------------ rows

// What a row carries besides its cells.
struct RowHead {
    // The state id is filled for defects and stays 0 for other kinds.
    uint32_t state = 0;
    uint32_t permission = 0;
    int32_t stateId = 0;
};

// Gathered once per list and passed to each row. The user points into the cache, so the context is
// good for as long as the handler's read lock. It is null when the session's person is not found
// there.
struct RowContext {
    CAXUserSession* session = nullptr;
    CAmbrixDbCache* cache = nullptr;
    const CUser* user = nullptr;
    // The user's last log-out (also one the cache has not yet written).
    CNVDateTime lastLogout;
};

// Reports that list records need the view right of the kind of record they show, on top of the
// rights on reports that RowFlags asks.
bool MayViewReportKind(const CAXUserSession& session, const CReport& report) {
    int32_t recordType = -1;
    if (const auto* detail = dynamic_cast<const CDetailReport*>(&report))
        recordType = detail->m_recordType;
    else if (const auto* list = dynamic_cast<const CListReport*>(&report))
        recordType = list->m_recordType;
    else
        return true;  // distribution and trend reports need nothing
    const int32_t right = ViewRightOfReportRecordType(recordType);
    return session.HasSecurityRight(right != 0 ? right : recordType);
}

// A number that orders dates as their exact Compare does: one is after
// another exactly when its key is greater (a set value's seconds are never
// negative; one not set sorts first).
double DateOrderKey(const CNVBaseDateTime& date) {
    return date.IsSet() ? date.GetSeconds() : -1.0;
}

// What a defect row's flags ask of the session and its user, asked once for
// a whole list.
struct DefectRowRights {
    int32_t userId = 0;
    bool editClosed = false;
    bool editUnassigned = false;
    // The user is known: rows new or changed since the last log-out say so.
    bool known = false;
    double lastLogout = -1.0;  // DateOrderKey
};

// Asking the session's rights for each row would repeat the same questions for a whole list. The
// answers do not change during one request, so they are taken once.
DefectRowRights MakeDefectRowRights(const RowContext& context) {
    DefectRowRights rights;
    rights.userId = context.session->GetUserRecordId();
    rights.editClosed = context.session->HasSecurityRight(39);
    rights.editUnassigned = context.session->HasSecurityRight(117);
    rights.known = context.user != nullptr;
    rights.lastLogout = DateOrderKey(context.lastLogout);
    return rights;
}

using ax::server::session::DefectRowFacts;

// The facts of a defect's row but its assignees.
DefectRowFacts FactsOf(const CDefect& defect) {
    // Holds what is the same for every session, so the result can be kept with shared rows.
    // assigneesEnd is left for the caller, because it depends on where the assignees are put.
    DefectRowFacts facts;
    facts.created = DateOrderKey(defect.m_dateCreated);
    facts.modified = DateOrderKey(defect.m_dateModified);
    facts.closed = defect.IsClosed() ? 1 : 0;
    facts.withoutNumber = defect.m_number <= 0 ? 1 : 0;
    return facts;
}

// The flags and access bits of a defect's row (not its state id); assigned:
// whether the session's user is among its assignees.
void DefectRowFlags(const DefectRowRights& rights, const DefectRowFacts& facts, bool assigned, RowHead& row) {
    // Begins with full access (0x5) and takes the edit bit away where a right is missing. For a
    // closed defect not assigned to a user who lacks right 39, the permission ends as 0x1 and the
    // state has 0x4000.
    row.permission = kMayView | kMayEdit;
    if (rights.known) {
        // The comparison is strict: a defect created in the very second of the log-out is not new.
        // A user without a recorded log-out has the key -1, so any defect with a date counts as
        // new and changed.
        if (facts.created > rights.lastLogout) row.state |= kStateNewSinceLogout;
        if (facts.modified > rights.lastLogout) row.state |= kStateChangedSinceLogout;
    }
    if (facts.closed != 0) {
        row.state |= kStateClosedOrInactive;
        if (!rights.editClosed) row.permission &= ~kMayEdit;
    }
    // Right 117 matters just for defects that are not the user's own. An assignee keeps the edit
    // bit without it, unless the defect is closed and right 39 is missing.
    if (assigned)
        row.state |= kStateAssignedToUser;
    else if (!rights.editUnassigned)
        row.permission &= ~kMayEdit;
    if (facts.withoutNumber != 0) row.state |= kStateWithoutNumber;
}

// The form for a single defect. DefectRowBits reaches the same flags from stored facts, so a new
// rule belongs in the shared function above and not here, or lists would differ by the way they
// were made.
void DefectRowFlags(const DefectRowRights& rights, const CDefect& defect, RowHead& row) {
    row.stateId = defect.m_stateId;
    DefectRowFlags(rights, FactsOf(defect), defect.IsUserAssigned(rights.userId), row);
}

// Fills the flags for one row. The casts below rely on the kind, so the record has to be of the
// class that belongs to it. Bits that are not set here stay 0 from the fresh RowHead.
void RowFlags(const RowContext& context, int32_t kind, const CItemToTrack& record, RowHead& row) {
    const CAXUserSession& session = *context.session;
    const int32_t userId = session.GetUserRecordId();
    switch (kind) {
        case kRecordKindUser:
        case kRecordKindCustomer: {
            const auto& person = static_cast<const CUser&>(record);
            row.permission = kMayView | kMayEdit;
            // A person is shown as inactive as soon as one of the two flags is off.
            if (!(person.Enabled != 0 && person.Active != 0)) row.state |= kStateClosedOrInactive;
            break;
        }
        case kRecordKindDefect:
            DefectRowFlags(MakeDefectRowRights(context), static_cast<const CDefect&>(record), row);
            break;
        case kRecordKindDefectFilter: {
            const auto& filter = static_cast<const CFilterBase&>(record);
            // A user's own filters are governed by other rights than those of others: viewing asks
            // right 83 for an own filter and 19 for someone else's. The four low state bits then
            // stand for view, edit, remove and duplicate.
            const bool own = filter.m_owner == userId;
            const int32_t view = own ? 83 : 19, edit = own ? 84 : 20, remove = own ? 85 : 21,
                          duplicate = own ? 86 : 53;
            if (session.HasSecurityRight(view)) {
                row.permission |= kMayView;
                row.state |= 0x1;
            }
            if (session.HasSecurityRight(edit)) {
                row.permission |= kMayEdit;
                row.state |= 0x2;
            }
            if (session.HasSecurityRight(remove)) row.state |= 0x4;
            if (session.HasSecurityRight(duplicate)) row.state |= 0x8;
            break;
        }
        case kRecordKindReport: {
            const auto& report = static_cast<const CReport&>(record);
            const bool own = report.m_owner == userId;
            // A report about records the session may not view cannot be seen, edited or run,
            // whatever its report rights say. Remove and duplicate are asked without this
            // condition.
            const bool kindVisible = MayViewReportKind(session, report);
            const int32_t view = own ? 88 : 23, edit = own ? 89 : 24, remove = own ? 90 : 25,
                          duplicate = own ? 92 : 54, run = own ? 91 : 26;
            if (kindVisible && session.HasSecurityRight(view)) {
                row.permission |= kMayView;
                row.state |= 0x1;
            }
            if (kindVisible && session.HasSecurityRight(edit)) {
                row.permission |= kMayEdit;
                row.state |= 0x2;
            }
            if (session.HasSecurityRight(remove)) row.state |= 0x4;
            if (session.HasSecurityRight(duplicate)) row.state |= 0x8;
            if (kindVisible && session.HasSecurityRight(run)) row.state |= 0x10;
            break;
        }
        case kRecordKindTask: {
            const auto& task = static_cast<const CTask&>(record);
            if (task.m_doneState == kTaskDone) row.state |= kStateClosedOrInactive;
            // Derived entries have negative ids. Their access depends on rights 2 and 3, while a
            // stored task starts with both bits set.
            if (task.m_recordId < 0) {
                if (session.HasSecurityRight(2)) row.permission |= kMayView;
                if (session.HasSecurityRight(3)) row.permission |= kMayEdit;
            } else {
                row.permission = kMayView | kMayEdit;
            }
            break;
        }
        default: row.permission = kMayView | kMayEdit; break;
    }
}

// A record's field value as a desktop row's cell takes it (its kind the
// result): the found-in version as text when versions sort naturally.
int32_t CellValue(CAXLookup* lookup, int32_t kind, const CItemToTrack& record, int32_t field,
                  bool versionColumnsAsText, AXFieldValue& value) {
    // Returns the kind together with the value, and the two belong together: FreeValue decides by
    // the kind whether there is an object to free. A field that cannot be read gives
    // kValueNothing.
    int32_t valueKind = kValueNothing;
    if (!record.GetFieldValue(field, value, valueKind, lookup)) valueKind = kValueNothing;
    if (kind == kRecordKindDefect && versionColumnsAsText && field == kFieldFoundInVersion)
        valueKind = kColumnStyleVersion;
    return valueKind;
}

// Frees what GetFieldValue made for its caller (kinds 16, 42 and 43).
void FreeValue(const AXFieldValue& value, int32_t kind) {
    if (kind == kValueStatusColumn || kind == kValueIdArray || kind == kValueCustomFieldColumn)
        FreeRecordListCell(reinterpret_cast<AXRecordListCell>(value.object), kind);
}

// The records of one answer, in a block reused from answer to answer.
using RecordPointers = ax::PooledVector<const CItemToTrack*>;

// What the cells of written rows carry.
enum class Cells { kValues, kTexts, kNone };

// The kind of each column of value cells: that of its first row with a value.
std::vector<int32_t> ValueColumnKinds(const RecordPointers& records, CAXLookup* lookup, int32_t kind,
                                      const std::vector<int32_t>& fields, bool versionColumnsAsText) {
    // Looks down each column until a row has a value, so a column filled from the top costs one
    // read and an empty one costs a read per row and stays kValueNothing. With nothing in rows one
    // and two and a text in row three, the column becomes a text column. The values read here are
    // not written anywhere, so they are freed at once.
    std::vector<int32_t> kinds(fields.size(), kValueNothing);
    for (size_t c = 0; c < fields.size(); ++c) {
        for (const CItemToTrack* record : records) {
            AXFieldValue value;
            kinds[c] = CellValue(lookup, kind, *record, fields[c], versionColumnsAsText, value);
            FreeValue(value, kinds[c]);
            if (kinds[c] != kValueNothing) break;
        }
    }
    return kinds;
}

// Writes the rows of the records into the list while they are read, in
// their wire form: no row or cell object is made, and nothing of the list
// points into the cache afterwards. Value cells (desktop rows) give each
// column the kind of its first row that has a value (a cell of another kind
// goes as an absent one); text cells (web-like rows) are the records' field
// texts; kNone leaves every cell absent. Without a context the rows carry
// no flags.
void WriteRows(CAXRecordList& list, const RecordPointers& records, const RowContext* context,
               CAXLookup* lookup, int32_t kind, const std::vector<int32_t>& fields, Cells cells,
               bool versionColumnsAsText) {
    if (cells == Cells::kValues && !records.empty()) {
        // The writer takes the column kinds from the list, so they have to be set before it is
        // created.
        const std::vector<int32_t> kinds =
            ValueColumnKinds(records, lookup, kind, fields, versionColumnsAsText);
        for (size_t c = 0; c < kinds.size(); ++c) list.SetColumnType(static_cast<int32_t>(c) + 1, kinds[c]);
    }
    CAXRecordListRowWriter writer(list, static_cast<int32_t>(records.size()));
    CAXString text;
    for (const CItemToTrack* record : records) {
        RowHead head;
        if (context != nullptr) RowFlags(*context, kind, *record, head);
        writer.BeginRow(record->m_recordId, head.state, static_cast<int32_t>(head.permission), head.stateId);
        for (int32_t field : fields) {
            AXFieldValue value;
            switch (cells) {
                case Cells::kValues:
                    writer.AddValueCell(value, CellValue(lookup, kind, *record, field, versionColumnsAsText, value));
                    break;
                case Cells::kTexts:
                    // One string serves all cells to save allocations. It is emptied first, so a
                    // field that gives no text does not repeat the cell before it.
                    text.Empty();
                    record->GetFieldText(field, text, lookup);
                    value.text = &text;
                    writer.AddValueCell(value, kValueText);
                    break;
                case Cells::kNone: writer.AddValueCell(value, kValueText); break;
            }
        }
    }
    // The rows have been collected in the writer until now; the list has them from this call on,
    // and its written row count includes them.
    list.TakeWrittenRows(writer);
}

// The record of a session-list row, or from the cache by id.
// A list of ids finds its defects in the reader's snapshot when it has one.
const CItemToTrack* RowRecord(CAXSessionLists& lists, int32_t kind, const CAXSessionLists::SessionList& list,
                              int32_t row, const CAmbrixDbCache::DefectSnapshot* snapshot = nullptr) {
    // Tries the cheapest source first: the pointer in the row, then the id. The result may be
    // null, for instance when a list kept as ids names a record that has since been deleted, so
    // callers skip such rows.
    if (const CItemToTrack* record = list.GetRecordAt(row)) return record;
    const int32_t id = list.GetRecordIdAt(row);
    if (kind == kRecordKindTask && id < 0)
        return list.FindDerived(id);  // derived entries live only in the list
    // With a snapshot the defect must come from there. The cache may already hold a newer version,
    // and a list mixing both would not match the order it was built in.
    if (kind == kRecordKindDefect && snapshot != nullptr) return snapshot->FindById(id);
    return lists.FindSessionRecord(kind, id);
}

bool OptionVersionSorting(CAmbrixDbCache& cache) {
    return cache.GetOptions().m_advancedVersionSort != 0;
}

// A project that has set no limit, or a negative one, gets 128 characters.
int16_t ColumnTextLimit(CAmbrixDbCache& cache) {
    const int16_t limit = cache.GetOptions().m_columnTextLimit;
    return limit > 0 ? limit : kDefaultColumnTextLimit;
}

// The row flags of a whole list of defects, as RowFlags gives them one by
// one: the session's rights are asked once, and each row's facts come from
// the shared rows' table in row order (one pass over contiguous memory, not
// over the defects).
void DefectRowBits(const RowContext& context, const ax::server::session::SharedRows& rows,
                   ax::PooledVector<ax::server::session::RowBits>& bits) {
    // bits must already have one entry for each entry of rows.facts, since the loop writes by
    // index and does not grow it.
    const DefectRowRights rights = MakeDefectRowRights(context);
    const int32_t* assignees = rows.assignees.data();
    uint32_t from = 0;
    for (size_t r = 0; r < rows.facts.size(); ++r) {
        const DefectRowFacts& facts = rows.facts[r];
        bool assigned = false;
        // The assignees of all rows lie one after another, and each row knows where its part ends.
        // Rows with the assignees 7 and 9, nobody, and 4 give the ends 2, 2 and 3, so the second
        // row reads from 2 to 2 and finds nothing. The loop runs to the end of the part and has no
        // early exit.
        for (uint32_t a = from; a < facts.assigneesEnd; ++a) assigned |= assignees[a] == rights.userId;
        from = facts.assigneesEnd;
        RowHead head;
        DefectRowFlags(rights, facts, assigned, head);
        bits[r] = {head.state, head.permission};
    }
}

// A desktop defect list's rows as the rows that every session listing the
// same defects of the snapshot in the same order with the same columns
// shares, with this session's row flags laid over them. False when there are
// none to share: the caller writes its own.
bool WriteSharedDefectRows(CAXRecordList& list, const RecordPointers& records,
                           const CAXSessionLists::SessionList& sessionList,
                           const std::shared_ptr<const CAmbrixDbCache::DefectSnapshot>& snapshot,
                           const RowContext& context, CAXLookup* lookup, const std::vector<int32_t>& fields,
                           bool versionColumnsAsText) {
    using namespace ax::server::session;
    if (records.empty()) return false;
    // The key has to hold whatever shapes the bytes of the rows: the ids in their order, the
    // columns, the text limit, the version setting and the day. A new setting that changes a cell
    // must be added here, or sessions would get rows made for another setting. Rights are left out
    // because the flags are laid over later.
    SharedRowsKey key;
    // If the counts agree, no row was skipped and the id vector can be used as it stands. If a
    // record was not found, the vector names more ids than there are rows, so one is made from the
    // records really present.
    if (sessionList.sharedIds && sessionList.sharedIds->size() == records.size()) {
        key.ids = sessionList.sharedIds;  // every row found, in the shared order's own order
    } else {
        auto ids = std::make_shared<std::vector<int32_t>>();
        ids->reserve(records.size());
        for (const CItemToTrack* record : records) ids->push_back(record->m_recordId);
        key.ids = std::move(ids);
    }
    key.fields = fields;
    key.maxTextLength = list.m_maxTextLength;
    key.versionColumnsAsText = versionColumnsAsText;
    key.day = CNVDate(1).GetSeconds();
    // The function passed in makes the rows when there are none to share for this key. It refers
    // to local variables of this call, so it must run before the call returns. Nothing that
    // depends on the session's user may go into what it makes.
    std::shared_ptr<const SharedRows> rows = GetSharedRows(snapshot, std::move(key), [&] {
        auto made = std::make_unique<SharedRows>();
        made->columnKinds =
            ValueColumnKinds(records, lookup, kRecordKindDefect, fields, versionColumnsAsText);
        // The writer takes the kinds from its list; this session's list is set as every other's will be.
        for (size_t c = 0; c < made->columnKinds.size(); ++c)
            list.SetColumnType(static_cast<int32_t>(c) + 1, made->columnKinds[c]);
        CAXRecordListRowWriter writer(list, static_cast<int32_t>(records.size()));
        made->rowStarts.reserve(records.size());
        for (const CItemToTrack* record : records) {
            // Notes where the row begins, so that a session's flags can later be laid over the
            // right bytes. If the first row takes 40 bytes, the second start lies 40 further on.
            made->rowStarts.push_back(writer.GetWrittenBytes());
            // State and permission are written as 0 because they differ from session to session;
            // the state id of the defect is the same for everyone and goes in now.
            writer.BeginRow(record->m_recordId, 0, 0, static_cast<const CDefect*>(record)->m_stateId);
            for (int32_t field : fields) {
                AXFieldValue value;
                writer.AddValueCell(
                    value, CellValue(lookup, kRecordKindDefect, *record, field, versionColumnsAsText, value));
            }
        }
        made->bytes = writer.TakeBytes();
        for (uint32_t i = 0, n = made->Size(); i < n; ++i) made->checksum += made->Data()[i] & 1u;
        made->facts.reserve(records.size());
        for (const CItemToTrack* record : records) {
            const auto& defect = static_cast<const CDefect&>(*record);
            const CAdvDynamicArray& assignees = defect.m_assignees;
            for (int32_t a = 1; a <= assignees.GetCount(); ++a) made->assignees.push_back(assignees.GetValueAt(a));
            made->facts.push_back(FactsOf(defect));
            // Set after the defect's assignees have been appended, so it points just past them.
            // DefectRowBits takes the end of one row as the start of the next, which also covers
            // defects without assignees.
            made->facts.back().assigneesEnd = static_cast<uint32_t>(made->assignees.size());
        }
        return made;
    });
    // Rows that do not match the records one to one would put flags on the wrong defects, so they
    // are turned down and the caller writes its own.
    if (!rows || rows->rowStarts.size() != records.size() || rows->facts.size() != records.size()) return false;
    // When the rows were already there, the function above did not run and this list still lacks
    // its column kinds.
    for (size_t c = 0; c < rows->columnKinds.size(); ++c)
        list.SetColumnType(static_cast<int32_t>(c) + 1, rows->columnKinds[c]);
    ax::PooledVector<RowBits> bits(records.size());
    DefectRowBits(context, *rows, bits);
    // The shared rows and this session's bits travel together, and holding the pointer keeps the
    // rows alive for as long as the list needs them.
    list.SetSplicedRows(static_cast<int32_t>(records.size()),
                        std::make_shared<SessionRows>(std::move(rows), std::move(bits)));
    return true;
}

// The filter choices of the defect list.
void FillDefectFilterChoices(CAXLookup& lookup, const CUser* user, int32_t currentFilter,
                             CAXDropdownData& dropdown) {
    const int32_t userId = user != nullptr ? user->m_recordId : 0;
    const bool customer = user != nullptr && user->IsCustomer != 0;
    lookup.FillFilterDropdown(dropdown, userId, customer, currentFilter, false);
    // Both fixed entries are put in at place 1, so the one inserted last comes first: "Not
    // Filtered", then "Find Results", then the filters. "Find Results" is left where it is if the
    // lookup has already supplied it.
    if (dropdown.FindId(kFindResultsId) == 0) dropdown.InsertAt(1, kFindResultsId, "Find Results");
    dropdown.InsertAt(1, 0, "Not Filtered");
    // Looked up after the inserts, because these move the other entries down. FindId gives 0 for
    // an id that is not there, which becomes -1, no selection.
    const int32_t selected = dropdown.FindId(currentFilter);
    dropdown.SetSelectedIndex(selected > 0 ? selected : -1);
}

}  // namespace

// ------------------------------------------------------------------ 7

std::unique_ptr<CAXRequestResponse> HandleGetRecordListRequest(CAXUserSession& session, CAXRequest& request) {
    // Web sessions get one page of text cells and keep their list as ids for the next page.
    // Desktop sessions get the whole list with typed values and keep nothing. The two ways part at
    // the choice of the session list and again at the end, where the web answer is written under
    // the lock and the desktop one after it.
    return RunFrame<CAXRequestGetRecordListResp>(
        "HandleGetRecordListRequest", "Unable to get a record list because the server was busy.", session,
        request, [&](CAXRequestGetRecordListResp& response) {
            const auto& in = static_cast<const CAXRequestGetRecordList&>(request);
            const int32_t kind = in.m_kind;
            // The kind is checked before the rights, so an unknown number is answered as a bad
            // parameter and the session lists are not asked about it.
            if (!IsListKind(kind)) {
                response.SetStatus(kStatusInvalidParameters);
                return;
            }
            CAXSessionLists& lists = session.GetRecordLists();
            if (!lists.HasAnyRightOfKind(kind)) {
                response.SetStatus(CAXUserSession::kStatusInsufficientRights);
                return;
            }
            // Comes after the checks, so a request refused for its kind or for missing rights
            // leaves the editing slot as it was.
            session.EmptyEditingSlot();
            CAmbrixDbCache* cache = ListCacheOf(session);
            if (cache == nullptr) {
                response.SetStatus(CAXUserSession::kStatusDatabaseError);
                return;
            }
            ListRead read(cache);
            const bool web = session.IsWebLike();
            const bool defects = kind == kRecordKindDefect;
            // A defect list reads the defects from a snapshot, so that other
            // sessions' defect saves need not wait for it; a web page takes it
            // first, and nothing it reads after is what those saves change.
            std::shared_ptr<const CAmbrixDbCache::DefectSnapshot> snapshot;
            // The snapshot is taken while the full read lock still holds, and the lock is weakened
            // afterwards. In the other order a save could come between the two.
            if (web && defects) {
                snapshot = cache->GetDefectSnapshot();
                read.ToSnapshotRead();
            }
            CAXLookup* lookup = lists.GetLookup();
            CUserDisplaySettings* settings = lists.GetDisplaySettings();
            const CSecurity& rights = session.GetSecurity();

            response.m_listFlags = static_cast<int16_t>(GetWebRightsMask(session));
            response.m_commandFlags = GetListAvailFlags(session, kind);
            response.m_directoryCommands = ComputeDirectoryCommands(rights);
            response.m_ownColumns = session.HasSecurityRight(116) ? 1 : 0;
            response.m_listSetting = lists.GetQuickLinks(kind);
            if (defects) {
                response.m_historyDeletion = session.HasSecurityRight(108) ? 4096 : 0;
                response.m_defectCommandFlags = GetDefectListFlags(session);
            }
            if (web && lookup != nullptr) lookup->BuildTermList(&response.m_displayNames);

            auto* list = new CAXRecordList();
            response.m_recordList.object = list;
            // The limit shapes the text of the cells, so it must be set before rows are written.
            // It is also part of the key for shared rows.
            list->m_maxTextLength = ColumnTextLimit(*cache);
            list->m_listKind = kind;
            list->m_primaryCode = lists.GetPrimarySortField(kind);
            list->m_secondaryCode = lists.GetSecondarySortField(kind);
            list->m_sortDirection = lists.GetSortOrder(kind);

            // Columns.
            const bool versionSorting = OptionVersionSorting(*cache);
            std::vector<int32_t> fields;
            if (web) response.m_columnTitles.object = new CAXDropdownData();
            const CColumnAttributeList* columns = lists.GetColumns(kind);
            const CListWindowAttribute* window = lists.GetWindowSettings(kind);
            // Without stored columns the loop does not run, and the rows go out with their flags
            // but without cells.
            for (int32_t i = 1; columns != nullptr && i <= columns->GetCount(); ++i) {
                const int32_t field = columns->GetColumn(i)->m_column;
                // The number 0 stands for a column place that is not used, the "-- Not Used --"
                // choice of the column page.
                if (field == 0) continue;
                // A hidden defect field is left out, its title too, so that
                // the titles match the columns sent.
                if (defects && session.IsFieldHidden(field)) continue;
                CAXString name;
                if (lookup != nullptr) lookup->GetFieldName(kind, field, name, false);
                if (web) {
                    // The sort marks compare with the position in the stored column list, so i
                    // counts unused and hidden places too. One mark shows the primary sort column
                    // and two the secondary.
                    if (window != nullptr && i == window->m_primarySort) name.Append("&#039;");
                    if (window != nullptr && i == window->m_secondarySort) name.Append("&#039;&#039;");
                    response.m_columnTitles.object->InsertAt(-1, field, name);
                }
                int32_t style = kColumnStyleText;
                // Columns normally carry the text style. With natural version sorting, the
                // found-in version and custom version fields get their own, so that the reader can
                // order them as versions.
                if (versionSorting && lookup != nullptr) {
                    const CAXFieldDefinition* definition = lookup->GetFieldDefinition(kind, field);
                    if (field == kFieldFoundInVersion ||
                        (definition != nullptr && definition->m_FieldType == kVersionPopupFieldType))
                        style = kColumnStyleVersion;
                }
                // The list's columns and the field vector are filled side by side, since the cells
                // of a row are written in the order of the vector. Adding to one alone would shift
                // values under other columns.
                list->AddColumn(field, style);
                fields.push_back(field);
            }

            // Rows.
            const int32_t rowsPerPage =
                settings != nullptr ? std::max<int32_t>(1, settings->m_recordsPerPage) : 20;
            // The page size is at least 1, even if the setting is 0, and 20 for a session without
            // settings.
            response.m_pageSize = static_cast<int16_t>(rowsPerPage);
            // A request without a first row goes back to the place where the session last was in
            // this list.
            int32_t first = in.m_firstRow > 0 ? in.m_firstRow : lists.GetListPosition(kind);
            if (first < 1) first = 1;
            CAXSessionLists::SessionList* sessionList = nullptr;
            const CAdvDynamicArray* chosen = in.m_recordIds.GetCount() > 0 ? &in.m_recordIds : nullptr;
            if (web && defects) {
                // A web list is kept as ids from one page to the next; it is
                // built again only after a change dropped it.
                if (lists.PeekSessionList(kind) == nullptr) lists.BuildDefectSessionListFrom(*snapshot, nullptr);
                sessionList = lists.PeekSessionList(kind);
            } else if (web) {
                sessionList = lists.GetSessionList(kind);
            } else if (defects) {
                // The same order as for a web page: first the snapshot, then the weaker lock. The
                // list is built from that snapshot, so its ids and the records found for them
                // agree.
                snapshot = cache->GetDefectSnapshot();
                read.ToSnapshotRead();
                lists.BuildDefectSessionListFrom(*snapshot, chosen);
                sessionList = lists.PeekSessionList(kind);
            } else {
                lists.BuildSessionList(kind, chosen);
                sessionList = lists.PeekSessionList(kind);
            }
            lists.SetListPosition(kind, first);
            const int32_t total = sessionList != nullptr ? sessionList->GetCount() : 0;
            const int32_t from = web ? first : 1;
            // A page may be short or empty. With 45 rows and 20 to a page, a start at 41 ends at
            // 45 and gives five rows; a start at 61 also ends at 45, so the loop does not run, and
            // the reserve below is held at 0.
            const int32_t to = web ? std::min(total, first + rowsPerPage - 1) : total;

            RowContext context;
            context.session = &session;
            context.cache = cache;
            context.user = static_cast<const CUser*>(cache->GetUsers().FindById(session.GetUserRecordId()));
            if (context.user != nullptr) context.lastLogout = cache->GetUserLastLogoutTime(*context.user);
            RecordPointers records;
            records.reserve(static_cast<size_t>(std::max(0, to - from + 1)));
            // Compares the pointers, not the ids: if the list uses the snapshot's own id vector,
            // its rows are the snapshot's defects in the same order, and the lookup for each row
            // can be saved.
            if (!web && defects && snapshot && sessionList != nullptr && sessionList->sharedIds &&
                sessionList->sharedIds == snapshot->Ids()) {
                // The whole snapshot in its order: its defects as they stand.
                records.assign(snapshot->Defects().begin(), snapshot->Defects().end());
            }
            // Starts past the end when the records were copied above, so they are not added twice.
            for (int32_t r = records.empty() ? from : to + 1; sessionList != nullptr && r <= to; ++r) {
                const CItemToTrack* record = RowRecord(lists, kind, *sessionList, r, snapshot.get());
                // A row whose record is gone is left out, so fewer rows may go out than the range
                // suggests.
                if (record == nullptr) continue;
                // People who are global are named in a separate id list, since the row flags have
                // no bit for it.
                if ((kind == kRecordKindUser || kind == kRecordKindCustomer) &&
                    static_cast<const CUser*>(record)->IsGlobal != 0)
                    response.m_markedIds.AppendValue(record->m_recordId);
                records.push_back(record);
            }
            // Shared rows are tried for desktop defect lists and nothing else. If they cannot be
            // had, WriteRows below makes the same list for this session alone.
            const bool shared = defects && !web && snapshot && sessionList != nullptr &&
                                WriteSharedDefectRows(*list, records, *sessionList, snapshot, context, lookup,
                                                      fields, versionSorting);
            if (!shared)
                WriteRows(*list, records, &context, lookup, kind, fields,
                          web ? Cells::kTexts : Cells::kValues, versionSorting);
            response.m_firstRow = first;
            // The total counts the whole list, the row count further down what this answer
            // carries. For the page that starts at row 41 of 45 these are 45 and 5.
            response.m_totalCount = total;
            response.m_columnCount = list->GetColumnCount();
            response.m_rowCount = list->GetRowCount() + list->GetWrittenRowCount();

            if (defects) {
                response.m_optionFlag = settings != nullptr ? settings->greyClosed : 0;
                if (lookup != nullptr) {
                    response.m_filters.object = new CAXDropdownData();
                    const int32_t current = window != nullptr ? window->m_filter : 0;
                    FillDefectFilterChoices(*lookup, context.user, current, *response.m_filters.object);
                }
                if (web) {
                    // Points to the cache's workflow and copies nothing, which is one reason why
                    // the web answer has to be written before the lock goes.
                    response.m_workflow.workflow.Point(&cache->GetWorkflow());
                    response.m_workflow.kind = kRecordKindDefect;
                    if (const CAdvDynamicArray* restriction = session.GetSecurity().GetRestrictionList())
                        response.m_idsA.Point(const_cast<CAdvDynamicArray*>(restriction));
                    if (window != nullptr)
                        response.m_idsB.Point(const_cast<CAdvDynamicArray*>(&window->m_ids));
                }
            }

            if (web) {
                // The page points into the cache: written while the read lock holds.
                response.PrepareForSend();
                WriteListNow(session, response);
                // Follows the writing. The rows give up their record pointers, which would not be
                // good after the lock, and keep the ids, from which the next page finds its
                // records again.
                lists.ConvertSessionListToIds(kind);
                return;
            }
            // A desktop list owns everything it carries: the other sessions'
            // writers need not wait while its bytes are made.
            lists.DropSessionList(kind);
            read.Release();
            response.PrepareForSend();
            WriteListNow(session, response);
            // The image holds the rows now: one copy waits for the reader.
            list->ReleaseWireRows();
        });
}

// ------------------------------------------------------------------ 183

std::unique_ptr<CAXRequestResponse> HandleGetSoapRecordListRequest(CAXUserSession& session,
                                                                   CAXRequest& request) {
    // Like the record list request, but with columns and a filter named by the request, no paging
    // and no row flags.
    return RunFrame<CAXRequestGetSoapRecordListResp>(
        "HandleGetSoapRecordListRequest", "Unable to get a record list because the server was busy.", session,
        request, [&](CAXRequestGetSoapRecordListResp& response) {
            const auto& in = static_cast<const CAXRequestGetSoapRecordList&>(request);
            const int32_t kind = in.m_kind;
            CAXSessionLists& lists = session.GetRecordLists();
            CListWindowAttribute* defectWindow = lists.GetWindowSettings(kRecordKindDefect);
            const int32_t savedFilter = defectWindow != nullptr ? defectWindow->m_filter : 0;
            // Puts the session's own defect filter back on each way out of the body, the early
            // returns and exceptions included. Without it, a filter meant for one request would
            // stay in the session's window settings.
            struct RestoreFilter {
                CListWindowAttribute* window;
                int32_t filter;
                ~RestoreFilter() {
                    if (window != nullptr) window->m_filter = filter;
                }
            } restore{defectWindow, savedFilter};
            // The number -1 means that the request names no filter and the session's own applies.
            // The change must come before the list is built, since the window settings are where
            // the filter is kept.
            if (in.m_filterId != -1 && defectWindow != nullptr) defectWindow->m_filter = in.m_filterId;

            if (!IsListKind(kind)) {
                response.SetStatus(kStatusInvalidParameters);
                return;
            }
            if (!lists.HasAnyRightOfKind(kind)) {
                response.SetStatus(CAXUserSession::kStatusInsufficientRights);
                return;
            }
            session.EmptyEditingSlot();
            CAmbrixDbCache* cache = ListCacheOf(session);
            if (cache == nullptr) {
                response.SetStatus(CAXUserSession::kStatusDatabaseError);
                return;
            }
            ListRead read(cache);
            CAXLookup* lookup = lists.GetLookup();
            const bool soap = session.HasFlag(CAXSession::kFlagSoap);

            auto* list = new CAXRecordList();
            response.m_recordList.object = list;
            list->m_maxTextLength = ColumnTextLimit(*cache);
            list->m_listKind = kind;
            list->m_primaryCode = lists.GetPrimarySortField(kind);
            list->m_secondaryCode = lists.GetSecondarySortField(kind);
            list->m_sortDirection = lists.GetSortOrder(kind);

            std::vector<int32_t> wanted;
            for (int32_t i = 1; i <= in.m_columns.GetCount(); ++i)
                wanted.push_back(in.m_columns.GetColumn(i)->m_column);
            // A request that names no columns gets the fields of the kind, in the lookup's order.
            // For defects the numbers 86, 87 and 89 to 92 are left out of this default; 88 stays
            // in, and a request can still ask for the others by name.
            if (wanted.empty() && lookup != nullptr) {
                const int32_t count = lookup->GetFieldCount(kind);
                for (int32_t i = 1; i <= count; ++i) {
                    CAXString ignored;
                    int32_t field = 0;
                    if (!lookup->GetFieldNameByIndex(nullptr, kind, i, ignored, &field)) continue;
                    if (kind == kRecordKindDefect &&
                        (field == 86 || field == 87 || (field >= 89 && field <= 92)))
                        continue;
                    wanted.push_back(field);
                }
            }
            if (soap) response.m_columnTitles.object = new CAXDropdownData();
            std::vector<int32_t> fields;
            for (int32_t field : wanted) {
                CAXString name;
                if (lookup != nullptr) lookup->GetFieldName(kind, field, name, false);
                if (soap) response.m_columnTitles.object->InsertAt(-1, field, name);
                if (kind == kRecordKindDefect && session.IsFieldHidden(field)) continue;
                list->AddColumn(field, kColumnStyleText);
                fields.push_back(field);
            }

            // Built after the filter has been swapped and under the full read lock, which is held
            // until the handler ends. No snapshot is used, so RowRecord looks rows up in the
            // cache.
            lists.BuildSessionList(kind, nullptr);
            CAXSessionLists::SessionList* sessionList = lists.PeekSessionList(kind);
            const int32_t total = sessionList != nullptr ? sessionList->GetCount() : 0;
            RecordPointers records;
            for (int32_t r = 1; r <= total; ++r)
                if (const CItemToTrack* record = RowRecord(lists, kind, *sessionList, r)) records.push_back(record);
            // Passing no context leaves state and permission at 0 in each row. The cells are texts
            // for SOAP sessions and absent for others.
            WriteRows(*list, records, nullptr, lookup, kind, fields, soap ? Cells::kTexts : Cells::kNone, false);
            response.m_totalCount = total;
            response.m_columnCount = list->GetColumnCount();
            response.m_rowCount = list->GetRowCount() + list->GetWrittenRowCount();
            response.PrepareForSend();
            // The lock ends with this handler, so the list kept in the session is reduced to ids
            // first.
            lists.ConvertSessionListToIds(kind);
        });
}

// ------------------------------------------------------------------ 64

std::unique_ptr<CAXRequestResponse> HandleGetItemToTrackListRequest(CAXUserSession& session,
                                                                    CAXRequest& request) {
    // Sends records themselves and not rows of cells. Depending on the kind, the answer points to
    // a whole list of the cache, to single records in it, or to copies made for this client.
    return RunFrame<CAXRequestGetItemToTrackListResp>(
        "HandleGetItemToTrackListRequest", "Unable to get a record list because the server was busy.",
        session, request, [&](CAXRequestGetItemToTrackListResp& response) {
            const auto& in = static_cast<const CAXRequestGetItemToTrackList&>(request);
            CAmbrixDbCache* cache = ListCacheOf(session);
            ListRead read(cache);
            CAXSessionLists& lists = session.GetRecordLists();
            if (IsListKind(in.m_kind) && !lists.HasAnyRightOfKind(in.m_kind)) {
                response.SetStatus(CAXUserSession::kStatusInsufficientRights);
                return;
            }
            CItemToTrackList* whole = lists.GetCacheList(in.m_kind);
            const bool people = in.m_kind == kRecordKindUser || in.m_kind == kRecordKindCustomer;
            // A kind without a list is not an error: the status stays 0 and the list kind 0 tells
            // the client that there is nothing.
            if (whole == nullptr) {
                response.m_listKind = 0;
            } else if (!IsListKind(in.m_kind)) {
                // A value list: the project's items.
                response.m_listKind = in.m_kind;
                response.m_list.Point(whole);
            } else {
                // The records the session sees, read whole: people as copies
                // (a password, and another person's source-control password,
                // never leave the server), the others as the cache holds them.
                CAXLookup* lookup = lists.GetLookup();
                if (lookup == nullptr) throw ServerBusy();
                const CAXRecordVisibility visibility(*cache, lookup, session.GetViewer());
                CItemToTrackList* list = whole->CreateEmptyList();
                // Records other than people are the cache's own, so the list must not free them.
                // If it kept its ownership, destroying the response would delete records that
                // other sessions still use. The copies of people do belong to the list.
                if (!people) list->m_ownsItems = 0;
                response.m_list.object = list;
                response.m_listKind = in.m_kind;
                // A request without ids asks for the whole kind. With ids, the answer follows
                // their order and leaves out those that may not be shown.
                const bool all = in.m_recordIds.GetCount() == 0;
                const int32_t count = all ? whole->GetCount() : in.m_recordIds.GetCount();
                for (int32_t i = 1; i <= count; ++i) {
                    // The visibility check has to stay in front of RecordOfCode, which takes the
                    // record by reference and so needs one that is there.
                    CItemToTrack* record = all ? whole->GetItem(i) : whole->FindById(in.m_recordIds.GetValueAt(i));
                    // The own record of a person asked for under the other code is not listed there.
                    if (!visibility.Sees(in.m_kind, record) || !RecordOfCode(*record, in.m_kind)) continue;
                    if (people)
                        list->AppendIfNotNull(CopyPersonForClient(session, static_cast<const CUser&>(*record),
                                                                  CNVUser::kUnchangedPassword)
                                                  .release());
                    else
                        list->AppendIfNotNull(record);
                }
            }
            response.PrepareForSend();
            // The list may point into the cache, so its bytes are made here, while the lock of
            // this body still holds. RunFrame goes on after the lock is gone.
            WriteListNow(session, response);
        });
}

// ------------------------------------------------------------------ 21

std::unique_ptr<CAXRequestResponse> HandleLoadEditColumnHeadingsRequest(CAXUserSession& session,
                                                                        CAXRequest& request) {
    // Gives the column page both sides: the columns now in use with their widths, and the fields
    // that could be chosen instead.
    return RunFrame<CAXRequestLoadEditColumnHeadingsResp>(
        "HandleLoadEditColumnHeadingsRequest",
        "Unable to get a column heading list because the server was busy.", session, request,
        [&](CAXRequestLoadEditColumnHeadingsResp& response) {
            const auto& in = static_cast<const CAXRequestLoadEditColumnHeadings&>(request);
            const int32_t kind = in.m_kind;
            CAXSessionLists& lists = session.GetRecordLists();
            response.m_listFlags = static_cast<int16_t>(GetWebRightsMask(session));
            CAmbrixDbCache* cache = ListCacheOf(session);
            if (cache == nullptr) throw ServerBusy();
            ListRead read(cache);
            const CColumnAttributeList* columns = lists.GetColumns(kind);
            if (columns != nullptr) {
                for (int32_t i = 1; i <= columns->GetCount(); ++i) {
                    const CColumnAttribute* column = columns->GetColumn(i);
                    response.m_columns.AddColumn(column->m_column, column->m_width);
                }
            }
            response.m_primarySort = lists.GetPrimarySortField(kind);
            response.m_secondarySort = lists.GetSecondarySortField(kind);
            response.m_listSetting = lists.GetQuickLinks(kind);
            CAXLookup* lookup = lists.GetLookup();
            if (lookup == nullptr) throw ServerBusy();
            lookup->BuildTermList(&response.m_displayNames);

            auto* choices = new CAXDropdownData();
            response.m_columnChoices.object = choices;
            // Put in first and with the number 0, which the record list skips as an unused place.
            choices->InsertAt(-1, 0, "-- Not Used --");
            const bool showInactive = cache->GetOptions().m_showInactiveStates != 0;
            const int32_t count = lookup->GetFieldCount(kind);
            for (int32_t i = 1; i <= count; ++i) {
                CAXString name;
                int32_t field = 0;
                if (!lookup->GetFieldNameByIndex(nullptr, kind, i, name, &field)) continue;
                // A hidden defect field is not offered, so a user cannot learn its label here or
                // choose a column that the list would leave out again.
                if (kind == kRecordKindDefect && session.IsFieldHidden(field)) continue;
                // Numbers above 0xFFFF belong to events, with the event id in the upper 16 bits:
                // 196610 is 0x30002, so event 3, part 2. Fields below that are not affected by
                // this setting.
                if (field > 0xFFFF && !showInactive) {
                    // A field of an inactive event stays among the choices if it is a column
                    // already. Otherwise the page could not show the present setting, and saving
                    // it would lose the column.
                    bool isColumn = false;
                    for (int32_t c = 1; columns != nullptr && c <= columns->GetCount(); ++c)
                        isColumn = isColumn || columns->GetColumn(c)->m_column == field;
                    const CEventDefinition* event =
                        cache->GetWorkflow().GetEvents() != nullptr
                            ? cache->GetWorkflow().GetEvents()->FindEvent(field >> 16)
                            : nullptr;
                    if (!isColumn && (event == nullptr || event->m_Active == 0)) continue;
                }
                choices->InsertAt(-1, field, name);
            }
            response.m_commandFlags = GetListAvailFlags(session, kind);
            response.m_unused = 0;
            if (kind == kRecordKindDefect && session.IsWebLike()) {
                // The workflow and the id lists are pointed to and not copied, so this answer too
                // is written under the lock.
                response.m_workflow.workflow.Point(&cache->GetWorkflow());
                response.m_workflow.kind = kRecordKindDefect;
                if (const CAdvDynamicArray* restriction = session.GetSecurity().GetRestrictionList())
                    response.m_idsA.Point(const_cast<CAdvDynamicArray*>(restriction));
                if (CListWindowAttribute* window = lists.GetWindowSettings(kind))
                    response.m_idsB.Point(&window->m_ids);
            }
            response.PrepareForSend();
            WriteListNow(session, response);
        });
}

// ------------------------------------------------------------------ 19 and 149

std::unique_ptr<CAXRequestResponse> HandleGetListAvailFlagsAndFieldLookupList(CAXUserSession& session,
                                                                              CAXRequest& request) {
    return RunFrame<CAXRequestGetListAvailFlagsAndFieldLookupListResp>(
        "HandleGetListAvailFlagsAndFieldLookupList",
        "Unable to get a field lookup list because the server was busy.", session, request,
        [&](CAXRequestGetListAvailFlagsAndFieldLookupListResp& response) {
            // The names are built into a list the response holds, so nothing has to be written
            // before the lock goes and RunFrame's own preparation is enough.
            CAmbrixDbCache* cache = ListCacheOf(session);
            if (cache == nullptr) throw ServerBusy();
            ListRead read(cache);
            CAXLookup* lookup = session.GetRecordLists().GetLookup();
            if (lookup == nullptr) throw ServerBusy();
            response.m_displayNames.object = new CFieldDisplayNameLookupList();
            lookup->BuildTermList(response.m_displayNames.object);
            response.m_listFlags = static_cast<int16_t>(GetWebRightsMask(session));
            response.m_directoryCommands = ComputeDirectoryCommands(session.GetSecurity());
        });
}

std::unique_ptr<CAXRequestResponse> HandleGetProjectAdminRequest(CAXUserSession& session,
                                                                 CAXRequest& request) {
    return RunFrame<CAXRequestGetProjectAdminAvailResp>(
        "HandleGetProjectAdminRequest",
        "Unable to get the project admin settings because the server was busy.", session, request,
        [&](CAXRequestGetProjectAdminAvailResp& response) {
            // Both masks are filled before the cache is asked for. A busy answer still carries
            // them, though its status is 106.
            response.m_adminFlags = static_cast<int16_t>(GetProjectAdminRightsMask(session));
            response.m_listFlags = static_cast<int16_t>(GetWebRightsMask(session));
            CAmbrixDbCache* cache = ListCacheOf(session);
            if (cache == nullptr) throw ServerBusy();
            ListRead read(cache);
            CAXLookup* lookup = session.GetRecordLists().GetLookup();
            if (lookup == nullptr) throw ServerBusy();
            lookup->BuildTermList(&response.m_displayNames);
        });
}

// ------------------------------------------------------------------ 26

std::unique_ptr<CAXRequestResponse> HandleDefectNumberToRecordNumberRequest(CAXUserSession& session,
                                                                            CAXRequest& request) {
    // Turns the number a user types into the record id that the other requests need. The flags
    // sent along say what this session may do with that defect.
    return RunFrame<CAXRequestDefectNumberToRecordNumberResp>(
        "HandleDefectNumberToRecordNumberRequest",
        "Unable to get a defect number because the server was busy.", session, request,
        [&](CAXRequestDefectNumberToRecordNumberResp& response) {
            const auto& in = static_cast<const CAXRequestDefectNumberToRecordNumber&>(request);
            if (!session.HasAnyDefectRight()) {
                response.SetStatus(CAXUserSession::kStatusInsufficientRights);
                return;
            }
            response.m_commandFlags = GetListAvailFlags(session, kRecordKindDefect);
            // Set in advance, so the return for a number nobody has needs no status of its own.
            // The later branches overwrite it.
            response.SetStatus(CAXUserSession::kStatusNotFound);
            CAmbrixDbCache* cache = ListCacheOf(session);
            if (cache == nullptr) {
                response.SetStatus(CAXUserSession::kStatusDatabaseError);
                return;
            }
            ListRead read(cache);
            CAXLookup* lookup = session.GetRecordLists().GetLookup();
            if (lookup == nullptr) throw ServerBusy();
            const int32_t userId = session.GetUserRecordId();
            const CAXRecordVisibility visibility(*cache, lookup, session.GetViewer());
            CDefectList& defects = cache->GetDefects();
            const CDefect* found = nullptr;
            // Defects are found by id and not by number, so this walks through the list from 1 and
            // stops at the first with the number.
            for (int32_t i = 1; i <= defects.GetCount() && found == nullptr; ++i) {
                const CDefect* defect = defects.GetDefect(i);
                if (defect != nullptr && defect->m_number == in.m_value) found = defect;
            }
            if (found == nullptr) return;
            // A defect the session may not see is answered with the rights status and a text, and
            // m_recordId is left unset.
            if (!visibility.Sees(kRecordKindDefect, found)) {
                response.SetStatus(CAXUserSession::kStatusInsufficientRights);
                response.SetMessageText("You do not have security access to view the specified record.");
            } else {
                response.m_recordId = found->m_recordId;
                response.SetStatus(0);
            }
            // Bit 0x4 is the edit command. The general flags may allow it while this one defect
            // does not, so it is cleared for this answer: 0x7 becomes 0x3. This is done for a
            // refused defect as well.
            if (!found->CanEdit(session.GetSecurity(), userId))
                response.m_commandFlags = static_cast<int16_t>(response.m_commandFlags & ~0x4);
        });
}

// ------------------------------------------------------------------ 107

std::unique_ptr<CAXRequestResponse> HandleGetNextPrevSelectedRequest(CAXUserSession& session,
                                                                     CAXRequest& request) {
    // Works on the selection kept in the session and takes no lock of the cache, so there is no
    // busy text to pass.
    return RunFrame<CAXRequestGetNextPrevSelectedResp>(
        "HandleGetNextPrevSelectedRequest", nullptr, session, request,
        [&](CAXRequestGetNextPrevSelectedResp& response) {
            const auto& in = static_cast<const CAXRequestGetNextPrevSelected&>(request);
            response.m_recordId =
                session.GetRecordLists().MoveSelectedCursor(in.m_kind, in.m_recordId, in.m_flag != 0);
            // The cursor gives 0 when there is no selected record to move to, and the client gets
            // the not-found status.
            if (response.m_recordId == 0) response.SetStatus(CAXUserSession::kStatusNotFound);
        });
}

// Ties each request type to its handler for the whole server: the calls are made on the class and
// not on one session. A handler added above does nothing until it has a line here.
void RegisterRecordListHandlers() {
    CAXUserSession::RegisterHandler(kAXTypeGetRecordList, HandleGetRecordListRequest);
    // The SOAP gateway's list: no other kind of session is served it.
    CAXUserSession::RegisterHandler(
        kAXTypeGetSoapRecordList,
        [](CAXUserSession& session, CAXRequest& request) -> std::unique_ptr<CAXRequestResponse> {
            // The check sits here and not in the handler, so calling the handler directly goes
            // round it. A null answer means that the request is not served.
            if (!session.HasFlag(CAXSession::kFlagSoap)) return nullptr;
            return HandleGetSoapRecordListRequest(session, request);
        });
    CAXUserSession::RegisterHandler(kAXTypeGetItemToTrackList, HandleGetItemToTrackListRequest);
    CAXUserSession::RegisterHandler(kAXTypeLoadEditColumnHeadings, HandleLoadEditColumnHeadingsRequest);
    CAXUserSession::RegisterHandler(kAXTypeGetListAvailFlagsAndFieldLookupList,
                                    HandleGetListAvailFlagsAndFieldLookupList);
    CAXUserSession::RegisterHandler(kAXTypeGetProjectAdminAvail, HandleGetProjectAdminRequest);
    CAXUserSession::RegisterHandler(kAXTypeDefectNumberToRecordNumber,
                                    HandleDefectNumberToRecordNumberRequest);
    CAXUserSession::RegisterHandler(kAXTypeGetNextPrevSelected, HandleGetNextPrevSelectedRequest);
}
