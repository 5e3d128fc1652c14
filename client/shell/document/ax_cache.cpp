/*
 * Turns a record kind into a slot and serves records and list data from fixed arrays. Two separate
 * mappings are used, one for the record lists and one for the list data, and their numbers differ.
 * The record lists are held by unique pointers, whereas list data sits in raw pointers that this
 * class deletes itself. Change notices take effect by removal: the stale record and its lock entry
 * go, and a later lookup finds nothing.
 */
#include "client/shell/document/ax_cache.h"

#include "client/shell/document/db_doc.h"
#include "foundation/values/ax_dropdown.h"
#include "model/change_notification.h"
#include "model/defect.h"
#include "model/filter_list.h"
#include "model/group.h"
#include "model/import_export_template.h"
#include "model/record_kinds.h"
#include "model/report.h"
#include "model/task.h"
#include "model/test_config.h"
#include "model/user.h"

namespace {

constexpr int32_t kTemplatesExport = AXFourCC("xprt");
constexpr int32_t kTemplatesImport = AXFourCC("mprt");
constexpr int32_t kProjectOptions = AXFourCC("dbop");

// The key of lock entries: customers are locked as users.
int32_t LockKind(int32_t kind) {
    return kind == kRecordKindCustomer ? kRecordKindUser : kind;
}

}  // namespace

CCacheBase::CCacheBase() = default;
CCacheBase::~CCacheBase() = default;

CAXCache::CAXCache() {
    // The positions must match the numbers RecordSlot returns, or a kind would be served from
    // another kind's list.
    m_lists[0] = std::make_unique<CDefectList>();
    m_lists[1] = std::make_unique<CUserList>();
    m_lists[2] = std::make_unique<CUserGroupList>();
    m_lists[3] = std::make_unique<CSystemList>();
    m_lists[4] = std::make_unique<CDefectFilterList>();
    m_lists[5] = std::make_unique<CReportList>();
    m_lists[6] = std::make_unique<CTaskList>();
    // The templates of the text export and import.
    m_lists[7] = std::make_unique<CImportExportTemplateList>(kTemplatesExport);
    m_lists[8] = std::make_unique<CImportExportTemplateList>(kTemplatesImport);
    // Comes last because Reset reaches into each of the nine lists. Called from a constructor, it
    // runs this class's own version.
    Reset(0);
}

// Only the list data needs deleting by hand; the record lists go with their unique pointers.
CAXCache::~CAXCache() {
    for (CAXRecordListData*& data : m_listData) {
        delete data;
        data = nullptr;
    }
}

// Users and customers share slot 1, so looking up a customer's id searches the same list as a
// user's.
int CAXCache::RecordSlot(int32_t kind) {
    switch (kind) {
        case kRecordKindDefect: return 0;
        case kRecordKindUser:
        case kRecordKindCustomer: return 1;
        case kRecordKindUserGroup: return 2;
        case kRecordKindTestConfig: return 3;
        case kRecordKindDefectFilter: return 4;
        case kRecordKindReport: return 5;
        case kRecordKindTask: return 6;
        case kTemplatesExport: return 7;
        case kTemplatesImport: return 8;
        default: return -1;
    }
}

// Customers have their own list data, so the numbers after them run one higher than in RecordSlot:
// a user group is 2 there and 3 here. The template kinds have no list data and give -1. A slot
// from one mapping must not index the other array.
int CAXCache::ListDataSlot(int32_t kind) {
    switch (kind) {
        case kRecordKindDefect: return 0;
        case kRecordKindUser: return 1;
        case kRecordKindCustomer: return 2;
        case kRecordKindUserGroup: return 3;
        case kRecordKindTestConfig: return 4;
        case kRecordKindDefectFilter: return 5;
        case kRecordKindReport: return 6;
        case kRecordKindTask: return 7;
        default: return -1;
    }
}

void CAXCache::Reset(int32_t value) {
    m_value = value;
    for (auto& list : m_lists) list->m_ownsItems = 1;
    // Forgets the list data without deleting it: only the constructor calls this.
    for (CAXRecordListData*& data : m_listData) data = nullptr;
}

CItemToTrackList* CAXCache::GetRecordList(int32_t kind) const {
    const int slot = RecordSlot(kind);
    return slot < 0 ? nullptr : m_lists[slot].get();
}

CItemToTrack* CAXCache::GetRecord(int32_t kind, int32_t id) {
    CItemToTrackList* list = GetRecordList(kind);
    return list != nullptr ? list->FindById(id) : nullptr;
}

CAXRecordListData* CAXCache::GetListData(int32_t kind) {
    const int slot = ListDataSlot(kind);
    return slot < 0 ? nullptr : m_listData[slot];
}

bool CAXCache::SetListData(int32_t kind, CAXRecordListData* data) {
    const int slot = ListDataSlot(kind);
    if (slot < 0) return false;
    // Setting the pointer already held must not delete it. Otherwise the old data is freed, so a
    // pointer got earlier from GetListData is no longer valid; passing null just empties the slot.
    if (m_listData[slot] != data) delete m_listData[slot];
    m_listData[slot] = data;
    return true;
}

void CAXCache::MergeListData(int32_t kind, CAXRecordListData* data) {
    // Also null for a kind without list data, so the test below covers unknown kinds as well.
    CAXRecordListData* cached = GetListData(kind);
    if (cached == nullptr || data == nullptr || cached->m_list == nullptr || data->m_list == nullptr) return;
    cached->m_list->MergeRows(data->m_list, 0);
}

int32_t CAXCache::AddRecord(int32_t kind, CItemToTrack* record) {
    if (record == nullptr) return 0;
    CItemToTrackList* list = GetRecordList(kind);
    if (list == nullptr) {
        delete record;
        return 0;
    }
    const int32_t index = list->Add(record);
    // Positions start at 1, so 0 means the list did not take the record. After a result of 0 the
    // caller must not touch the pointer again, since the record has been deleted.
    if (index == 0) delete record;
    return index;
}

void CAXCache::RemoveRecord(int32_t kind, int32_t id) {
    CItemToTrackList* list = GetRecordList(kind);
    if (list == nullptr) return;
    int32_t index = 0;
    CItemToTrack* record = list->FindByIdWithIndex(id, &index);
    if (record == nullptr || index == 0) return;
    // Taken off the list before it is deleted, so the list is not left pointing at freed memory.
    list->RemoveItems(1, index);
    delete record;
}

CRecordLock* CAXCache::FindRecordLock(int32_t kind, int32_t id) {
    int32_t index = 0;
    return m_locks.FindLock(id, LockKind(kind), &index);
}

// The id comes first here, while FindRecordLock takes the kind first. Both are int32_t, so swapped
// arguments would still compile.
void CAXCache::ForgetRecordLock(int32_t id, int32_t kind) {
    const CRecordLock* lock = FindRecordLock(kind, id);
    if (lock == nullptr) return;
    m_locks.RemoveLocks(id, LockKind(kind), lock->m_session);
}

CAXRecordList* CAXCache::FindCustomerHistory(int32_t customerId) const {
    return m_histories.Find(customerId);
}

void CAXCache::ReplaceCustomerHistory(int32_t customerId, CAXRecordList* history) {
    m_histories.Set(customerId, history);
}

int32_t CAXCache::ApplyChangeNotifications(CChangeNotificationList* notices) {
    if (notices == nullptr || notices->GetCount() == 0) return 0;
    const int32_t count = notices->GetCount();
    for (int32_t i = 1; i <= count; ++i) {
        const CChangeNotification* notice = notices->GetItem(i);
        if (notice == nullptr) continue;
        const int32_t kind = notice->m_recordKind;
        // Having a list data slot is what marks a notice as being about a record. The template
        // kinds have none, so their notices drop nothing even though their records are cached.
        if (ListDataSlot(kind) >= 0) {
            // Types 2 to 7, both ends included, drop the entry; any other type leaves record and
            // lock alone.
            if (notice->m_changeType >= 2 && notice->m_changeType <= 7) {
                // The next read fetches the record again; the other session's
                // edit has ended or changed it, so its lock entry goes too.
                RemoveRecord(kind, notice->m_recordId);
                ForgetRecordLock(notice->m_recordId, kind);
            }
        } else if (kind == kProjectOptions && m_document != nullptr) {
            // Nothing is dropped for this kind; the call goes to the document, and without one the
            // notice has no effect.
            m_document->GetDbOptions(2, nullptr);
        }
    }
    // Counts the notices received, including null ones and those that changed nothing.
    return count;
}
