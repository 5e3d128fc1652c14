// Group operations that only the server performs: membership upkeep when
// users are saved, and removing deleted events from every group's denials.
#include "foundation/values/ax_req_buffer.h"
#include "model/group.h"

namespace {

// Removes every occurrence of the value; true when there was one.
bool RemoveValue(CAdvDynamicArray& list, int32_t value) {
    bool removed = false;
    // The search starts over after each removal, since later entries move up; position 0 means
    // that no occurrence is left.
    for (int32_t index = list.IndexOfValue(value); index != 0; index = list.IndexOfValue(value)) {
        list.RemoveItems(1, index);
        removed = true;
    }
    return removed;
}

}  // namespace

// Only the short form is compared: two full groups that differ just in description, members or
// denied rights count as equal here.
bool CUserGroupBase::DiffersFrom(const CUserGroupBase* other) const {
    if (other == nullptr) return true;
    return m_recordId != other->m_recordId || Name.Compare(other->Name) != 0 ||
           InUsrPopup != other->InUsrPopup || InCstPopup != other->InCstPopup;
}

// The copy is allocated with new and belongs to the caller.
CUserGroupBase* CloneGroupBaseThroughBuffer(const CUserGroupBase& group) {
    auto* copy = new CUserGroupBase();
    CopyThroughBuffer(group, *copy);
    return copy;
}

void CUserGroup::AddMemberId(int32_t userId) {
    // Keeps an id from being listed twice; a member already present also keeps its position.
    if (m_members->IndexOfValue(userId) != 0) return;
    const int32_t value = userId;
    m_members->InsertItems(1, 1, &value);
}

bool CUserGroup::RemoveMemberId(int32_t userId) {
    return RemoveValue(*m_members, userId);
}

void CUserGroup::ClearMembers() {
    m_members->RemoveItems(static_cast<uint32_t>(m_members->GetCount()), 1);
}

void CUserGroup::SetDeniedRights(CAdvDynamicArray* rights) {
    // The group deletes the list later, so it must be a heap object that nothing else owns. Null
    // is replaced by an empty list because the accessors and WriteToBuffer dereference the pointer
    // unchecked.
    m_commDenied.reset(rights != nullptr ? rights : new CAdvDynamicArray());
}

void CUserGroup::SetFieldSecurity(CFieldSecurityList* fieldSecurity) {
    m_fieldSec.reset(fieldSecurity != nullptr ? fieldSecurity : new CFieldSecurityList());
}

void CUserGroup::SetRestrictions(CAdvDynamicArray* deniedEvents) {
    m_evtDenied.reset(deniedEvents != nullptr ? deniedEvents : new CAdvDynamicArray());
}

bool CUserGroup::RemoveRestrictedEvent(int32_t eventId) {
    return RemoveValue(*m_evtDenied, eventId);
}

bool CUserGroup::RemoveRestrictedEvents(const CAdvDynamicArray& eventIds) {
    bool removed = false;
    // The |= does not short-circuit, so the remaining ids are still removed after the first hit.
    for (int32_t i = 1; i <= eventIds.GetCount(); ++i)
        removed |= RemoveRestrictedEvent(eventIds.GetValueAt(i));
    return removed;
}

int32_t CUserGroupList::RemoveRestrictedEventsEverywhere(const CAdvDynamicArray& eventIds,
                                                         CAdvDynamicArray& changedGroups) {
    int32_t visited = 0;
    for (int32_t i = 1; i <= GetCount(); ++i) {
        auto* group = static_cast<CUserGroup*>(GetItem(i));
        if (group == nullptr || group->IsDeleted()) continue;
        // The result is not consulted: a group that denied none of the events is reported as well.
        // With three groups, one of them flagged deleted, two ids are appended and 2 is returned.
        group->RemoveRestrictedEvents(eventIds);
        changedGroups.AppendValue(group->m_recordId);
        ++visited;
    }
    return visited;
}
