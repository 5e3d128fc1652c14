/*
 * Moves edit locks to and from a request buffer and keeps the owning list of them. CRecordLock
 * writes and reads its five values in one fixed order, so the two buffer methods must change
 * together. CRecordLockList searches by record id and kind, and removal also asks for the session.
 */
#include "model/record_lock.h"

#include "foundation/values/ax_req_buffer.h"
#include "model/list_items.h"

CRecordLock::~CRecordLock() = default;

bool CRecordLock::WriteToBuffer(CAXReqBuffer& buffer) const {
    buffer.WriteInt(m_recordId);
    buffer.WriteInt(m_recordKind);
    buffer.WriteInt(m_userId);
    buffer.WriteInt(m_session);
    buffer.WriteDateTime(m_lockTime);
    return true;
}

bool CRecordLock::ReadFromBuffer(CAXReqBuffer& buffer) {
    m_recordId = buffer.ReadInt();
    m_recordKind = buffer.ReadInt();
    m_userId = buffer.ReadInt();
    m_session = buffer.ReadInt();
    buffer.ReadDateTime(m_lockTime);
    return true;
}

CRecordLockList::~CRecordLockList() {
    RemoveAllItems<CRecordLock>(*this, true);
}

CRecordLock* CRecordLockList::GetItem(int32_t index) const {
    return static_cast<CRecordLock*>(GetItemPtrAt(index));
}

CRecordLock* CRecordLockList::FindLock(int32_t recordId, int32_t recordKind, int32_t* index) const {
    for (int32_t i = 1; i <= GetCount(); ++i) {
        CRecordLock* lock = GetItem(i);
        if (lock != nullptr && lock->m_recordId == recordId && lock->m_recordKind == recordKind) {
            if (index != nullptr) *index = i;
            return lock;
        }
    }
    if (index != nullptr) *index = 0;
    return nullptr;
}

void CRecordLockList::RemoveLocks(int32_t recordId, int32_t recordKind, int32_t session) {
    // Going backwards keeps the positions still to be visited unchanged: if entries 1 and 2 both
    // match, a forward walk would remove 1, shift 2 into its place and step past it.
    for (int32_t i = GetCount(); i >= 1; --i) {
        CRecordLock* lock = GetItem(i);
        if (lock != nullptr && lock->m_recordId == recordId && lock->m_recordKind == recordKind &&
            lock->m_session == session) {
            // The arguments are the count, then the 1-based position. The entry leaves the list
            // before its lock is deleted.
            RemoveItems(1, i);
            delete lock;
        }
    }
}
