#pragma once

#include <cstdint>

#include "foundation/values/ax_array.h"
#include "foundation/values/ax_datetime.h"

class CAXReqBuffer;

// An edit lock: which record of which kind is locked, by which user and
// session, since when. The load-for-edit answers carry it.
// Wire form: i32 record id, i32 record kind code, i32 user id, i32 owning
// session value, date-time.
class CRecordLock {
public:
    CRecordLock() = default;
    virtual ~CRecordLock();

    bool WriteToBuffer(CAXReqBuffer& buffer) const;
    bool ReadFromBuffer(CAXReqBuffer& buffer);

    // 1 for configuration items that exist once per project.
    int32_t m_recordId = -1;
    int32_t m_recordKind = -1;
    // Identifies the connection that holds the lock.
    int32_t m_session = 0;
    int32_t m_userId = -1;
    CNVDateTime m_lockTime;
};

// The locks a client holds; owns them.
class CRecordLockList : public LList {
public:
    CRecordLockList() = default;
    CRecordLockList(const CRecordLockList&) = delete;
    CRecordLockList& operator=(const CRecordLockList&) = delete;
    ~CRecordLockList() override;

    // The first lock of that record and kind; index gets its 1-based
    // position (0 when absent).
    CRecordLock* FindLock(int32_t recordId, int32_t recordKind, int32_t* index) const;
    // Removes and deletes every lock of that record, kind and session,
    // walking from the last entry to the first.
    void RemoveLocks(int32_t recordId, int32_t recordKind, int32_t session);
    CRecordLock* GetItem(int32_t index) const;
};
