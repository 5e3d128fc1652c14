// The client's record cache of one open project database: the full records
// fetched from the server (one list per record kind; customers share the
// users' list), the list-window data of each kind, the edit locks that the
// server reported as held elsewhere, and the per-user display settings and
// per-customer defect histories. The document reads through it before it
// asks the server and drops entries when the server reports changes.
// Record kinds are four-letter codes ('dfct', 'user', 'cust', 'ugrp',
// 'scfg', 'dflt', 'rprt', 'task', the templates 'xprt' and 'mprt').
// One thread at a time (the user-interface thread).
#pragma once

#include <cstdint>
#include <memory>

#include "model/record_list.h"
#include "model/record_lock.h"

class CAXRecordListData;
class CChangeNotificationList;
class CDBDoc;
class CItemToTrack;
class CItemToTrackList;

class CCacheBase {
public:
    CCacheBase();
    CCacheBase(const CCacheBase&) = delete;
    CCacheBase& operator=(const CCacheBase&) = delete;
    virtual ~CCacheBase();

    virtual void Reset(int32_t value) = 0;
    // The cached record of the kind and id; null when absent or for a kind
    // without a record list. The record stays the cache's.
    virtual CItemToTrack* GetRecord(int32_t kind, int32_t id) = 0;
    // The kind's list data; null when not fetched or for a kind without list data.
    virtual CAXRecordListData* GetListData(int32_t kind) = 0;
    // Replaces the kind's list data (the cache takes it over); false, with the
    // data left to the caller, for a kind without list data.
    virtual bool SetListData(int32_t kind, CAXRecordListData* data) = 0;
    // Merges the rows of data into the kind's cached list data; the caller
    // keeps data. Nothing without cached data.
    virtual void MergeListData(int32_t kind, CAXRecordListData* data) = 0;
    // Drops what the notices make stale; the number of notices.
    virtual int32_t ApplyChangeNotifications(CChangeNotificationList* notices) = 0;
    // The cache takes the record over; 0 (and the record is deleted) for a
    // kind without a record list, else its 1-based position.
    virtual int32_t AddRecord(int32_t kind, CItemToTrack* record) = 0;
    virtual void RemoveRecord(int32_t kind, int32_t id) = 0;
    // The lock entry of the record held elsewhere; null when none.
    virtual CRecordLock* FindRecordLock(int32_t kind, int32_t id) = 0;

    void SetDocument(CDBDoc* document) { m_document = document; }
    CDBDoc* GetDocument() const { return m_document; }
    CRecordLockList& GetLocks() { return m_locks; }
    CDisplaySettingsByUserIDList& GetDisplaySettingsList() { return m_displaySettings; }

protected:
    int32_t m_value = 0;
    CDBDoc* m_document = nullptr;
    CRecordLockList m_locks;
    CDisplaySettingsByUserIDList m_displaySettings;
};

class CAXCache : public CCacheBase {
public:
    CAXCache();
    ~CAXCache() override;

    void Reset(int32_t value) override;
    CItemToTrack* GetRecord(int32_t kind, int32_t id) override;
    CAXRecordListData* GetListData(int32_t kind) override;
    bool SetListData(int32_t kind, CAXRecordListData* data) override;
    void MergeListData(int32_t kind, CAXRecordListData* data) override;
    int32_t ApplyChangeNotifications(CChangeNotificationList* notices) override;
    int32_t AddRecord(int32_t kind, CItemToTrack* record) override;
    void RemoveRecord(int32_t kind, int32_t id) override;
    CRecordLock* FindRecordLock(int32_t kind, int32_t id) override;

    // The record list of a kind ('cust' gives the users' list); null for
    // a kind without one.
    CItemToTrackList* GetRecordList(int32_t kind) const;
    // The history the cache keeps for a customer, or null.
    CAXRecordList* FindCustomerHistory(int32_t customerId) const;
    // Deletes any history of the customer and keeps the new one.
    void ReplaceCustomerHistory(int32_t customerId, CAXRecordList* history);
    // Removes every lock entry of the record whose owner is the found
    // entry's ('cust' taken as 'user'); nothing when no entry is found.
    void ForgetRecordLock(int32_t id, int32_t kind);

private:
    static constexpr int kRecordLists = 9;
    static constexpr int kListDataKinds = 8;
    // Slot of a kind's record list or list data; -1 for none.
    static int RecordSlot(int32_t kind);
    static int ListDataSlot(int32_t kind);

    std::unique_ptr<CItemToTrackList> m_lists[kRecordLists];
    CAXRecordListData* m_listData[kListDataKinds] = {};
    CCustomerDefectHistoryList m_histories;
};
