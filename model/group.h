// User groups: the rights their members share (denied commands and events,
// field security, a filter that limits the records they may work with, and
// the "only what they reported" rule). CUserGroupBase is the short form the
// session's lookup data carries. One thread at a time.
#pragma once

#include <cstdint>
#include <memory>

#include "foundation/values/ax_array.h"
#include "foundation/values/ax_string.h"
#include "model/field_security.h"
#include "model/field_value.h"
#include "model/record_base.h"

class CAXReqBuffer;

// Field numbers of a group.
enum CUserGroupField : int32_t {
    kGroupFieldName = 1,
    kGroupFieldDescription = 2,
    kGroupFieldUsersInPopups = 3,
    kGroupFieldCustomersInPopups = 4,
};

// The short form. Wire form: the base record, string Name, u8 InUsrPopup,
// u8 InCstPopup.
class CUserGroupBase : public CItemToTrack {
public:
    CUserGroupBase();
    ~CUserGroupBase() override;

    bool WriteToBuffer(CAXReqBuffer& buffer) const override;
    bool ReadFromBuffer(CAXReqBuffer& buffer) override;
    CItemToTrack* Clone() const override;
    // The value of GetFieldValue formatted by the lookup; false without a
    // lookup or for a number that is not a field.
    bool FormatFieldText(int32_t field, CAXString& text, CNVLookup* lookup) const override;
    bool GetFieldValue(int32_t field, AXFieldValue& value, int32_t& kind, CNVLookup* lookup) const override;
    // 1 clears both pop-up menu flags.
    void ClearTabCheckBoxes(int32_t tab) override;
    // The group's name (also when empty).
    const char* GetName(CAXString& text) const override;

    // Server side: true when the record id, the name or either pop-up flag
    // differs; true for null.
    bool DiffersFrom(const CUserGroupBase* other) const;

    CAXString Name;
    // "Include users in pop-up menus".
    uint8_t InUsrPopup = 1;
    // "Include customers in pop-up menus".
    uint8_t InCstPopup = 0;
};

// A group. Wire form: the short form, string Desc, string Notes, member ids
// (id array), CommDenied (id array), i32 idDefFilt, u8 OnlyMyAdd, FieldSec,
// EvtDenied (id array).
class CUserGroup : public CUserGroupBase {
public:
    static constexpr int32_t kRecordKind = AXFourCC("ugrp");
    // Rights run from 1 to this number.
    static constexpr int32_t kLastRight = 131;

    CUserGroup();
    ~CUserGroup() override;

    bool WriteToBuffer(CAXReqBuffer& buffer) const override;
    // Creates the four owned lists anew from the buffer; false when one was refused.
    bool ReadFromBuffer(CAXReqBuffer& buffer) override;
    CItemToTrack* Clone() const override;
    bool GetFieldValue(int32_t field, AXFieldValue& value, int32_t& kind, CNVLookup* lookup) const override;
    // 0 done, 1 an unknown tag, 2 an invalid value (the field unchanged),
    // 3 an empty text.
    int32_t SetFieldFromText(int32_t fieldCode, const CAXString& text) override;
    // 1 clears both pop-up menu flags, 3 OnlyMyAdd.
    void ClearTabCheckBoxes(int32_t tab) override;

    // Whether members lack the right.
    bool IsCommandDenied(int32_t right) const;
    // Whether members may open the list window of the record kind: at least
    // one of the kind's rights is granted.
    bool HasAccessToKind(int32_t recordKind) const;

    // Server side. Adds the id at the front of the member list unless it is
    // there already.
    void AddMemberId(int32_t userId);
    // True when the id was a member (every occurrence is removed).
    bool RemoveMemberId(int32_t userId);
    void ClearMembers();
    // Replace an owned list (taken over; null stands for an empty list).
    void SetDeniedRights(CAdvDynamicArray* rights);
    void SetFieldSecurity(CFieldSecurityList* fieldSecurity);
    void SetRestrictions(CAdvDynamicArray* deniedEvents);
    // Remove event ids from the denied events; true when any was removed.
    bool RemoveRestrictedEvent(int32_t eventId);
    bool RemoveRestrictedEvents(const CAdvDynamicArray& eventIds);

    CAdvDynamicArray& GetMemberIds() { return *m_members; }
    const CAdvDynamicArray& GetMemberIds() const { return *m_members; }
    CAdvDynamicArray& GetCommDenied() { return *m_commDenied; }
    const CAdvDynamicArray& GetCommDenied() const { return *m_commDenied; }
    CFieldSecurityList& GetFieldSec() { return *m_fieldSec; }
    const CFieldSecurityList& GetFieldSec() const { return *m_fieldSec; }
    CAdvDynamicArray& GetEvtDenied() { return *m_evtDenied; }
    const CAdvDynamicArray& GetEvtDenied() const { return *m_evtDenied; }

    CAXString Desc;
    CAXString Notes;
    // Members only work with records that pass this saved filter; 0 none.
    int32_t idDefFilt = 0;
    // Members only work with records they reported.
    uint8_t OnlyMyAdd = 0;

private:
    std::unique_ptr<CAdvDynamicArray> m_members;
    std::unique_ptr<CAdvDynamicArray> m_commDenied;
    std::unique_ptr<CFieldSecurityList> m_fieldSec;
    std::unique_ptr<CAdvDynamicArray> m_evtDenied;
};

// Groups (kind 'ugrp'); owns them.
class CUserGroupList : public CItemToTrackList {
public:
    explicit CUserGroupList(int32_t contextValue = 0);
    ~CUserGroupList() override;

    CItemToTrack* CreateItem() const override;
    CItemToTrackList* CreateEmptyList() const override;
    // 1 name, 2 description (texts ignoring case), 3, 4 flags, 23456 record id.
    int32_t CompareByField(int32_t field, const CItemToTrack* a, const CItemToTrack* b) const override;

    // Server side: removes the event ids from the denied events of every
    // group not flagged deleted and appends each such group's record id to
    // changedGroups; returns the number of groups visited.
    int32_t RemoveRestrictedEventsEverywhere(const CAdvDynamicArray& eventIds,
                                             CAdvDynamicArray& changedGroups);
};

// Short-form groups of the lookup data (kind 'ugrb'); owns them.
class CUserGroupBaseList : public CItemToTrackList {
public:
    explicit CUserGroupBaseList(int32_t contextValue = 0);
    ~CUserGroupBaseList() override;

    CItemToTrack* CreateItem() const override;
    CItemToTrackList* CreateEmptyList() const override;
    // 1 name, 3, 4 flags, 23456 record id.
    int32_t CompareByField(int32_t field, const CItemToTrack* a, const CItemToTrack* b) const override;
};

// A new short-form group copied from the group through a request buffer.
CUserGroupBase* CloneGroupBaseThroughBuffer(const CUserGroupBase& group);
