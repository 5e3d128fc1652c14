// Small server-side operations of the model: order numbers, shallow list
// copies, references dropped from e-mail templates, value-list resets,
// record-list and list-window columns, filter rows and restrictions, the
// list-visible comparisons of filters and test configurations, and the
// report builders' record test.
#include "model/column_attributes.h"
#include "model/email_template.h"
#include "model/field_definition.h"
#include "model/field_item_name.h"
#include "model/filter.h"
#include "model/record_base.h"
#include "model/record_list.h"
#include "model/test_config.h"

// The answer for records that hold no droppable reference: CountItemsReferencing does not count a
// type that keeps this version.
bool CItemWithDBRecordId::DropReferenceTo(int32_t) {
    return false;
}

void COrderedItemWithDBRecordID::SetOrderNumber(int32_t order) {
    // Compared before the assignment, while the old number is still there. An equal number leaves
    // the changed flag as it was and does not clear it.
    if (order != m_order) SetChanged(true);
    m_order = order;
}

// Counting also changes the items: each one counted has just dropped its reference, so a second
// call with the same id finds none. Deleted items are skipped before DropReferenceTo runs and keep
// theirs.
int32_t CItemWithDBRecordIdList::CountItemsReferencing(int32_t id) {
    int32_t count = 0;
    for (int32_t i = 1; i <= GetCount(); ++i) {
        CItemWithDBRecordId* item = GetItem(i);
        if (item != nullptr && !item->IsDeleted() && item->DropReferenceTo(id)) ++count;
    }
    return count;
}

// The new list is the caller's to delete, but its items still belong elsewhere and must outlive
// their use through the copy.
CItemToTrackList* CItemToTrackList::ShallowCopy() const {
    CItemToTrackList* copy = CreateEmptyList();
    if (copy == nullptr) return nullptr;
    copy->m_primaryDirection = m_primaryDirection;
    copy->m_primaryField = m_primaryField;
    copy->m_secondaryField = m_secondaryField;
    copy->m_secondaryDirection = m_secondaryDirection;
    // Without this, deleting the copy would delete the items that the source list still holds.
    copy->m_ownsItems = 0;
    copy->ReserveItems(static_cast<uint32_t>(GetCount()));
    for (int32_t i = 1; i <= GetCount(); ++i) {
        CItemToTrack* item = GetItem(i);
        copy->AppendItem(&item);
    }
    return copy;
}

bool CEmailTemplateBase::DropReferenceTo(int32_t groupId) {
    const int32_t index = m_viewerGroups.IndexOfValue(groupId);
    // Decides the result before the removal. The loop below then searches afresh after each
    // removal, as positions shift: dropping 4 from {4, 5, 4} removes position 1, then position 2,
    // and leaves {5}.
    if (index == 0) return false;
    while (int32_t at = m_viewerGroups.IndexOfValue(groupId)) m_viewerGroups.RemoveItems(1, at);
    return true;
}

void CFieldItemName::Reset() {
    CItemToTrack::Reset();
    m_Descriptor.Empty();
    m_FieldOrder = 0;
}

// Null both for a field without a list and for a list of another type. The field keeps the list.
CFieldItemNameEditObjList* CAXFieldDefinition::GetEditValueList() const {
    return dynamic_cast<CFieldItemNameEditObjList*>(m_valueList);
}

void CAXRecordList::AddColumnIfAbsent(int32_t code, int32_t kind) {
    // A code already present keeps its first kind.
    if (!FindColumn(code, nullptr, nullptr)) AddColumn(code, kind);
}

bool CColumnAttributeList::ContainsColumn(int32_t column) const {
    for (int32_t i = 1; i <= GetCount(); ++i) {
        const CColumnAttribute* attribute = GetColumn(i);
        if (attribute != nullptr && attribute->m_column == column) return true;
    }
    return false;
}

void CColumnAttributeList::CopyFrom(const CColumnAttributeList& other) {
    // Must come first: DeleteAllItems would otherwise empty the very list being copied.
    if (&other == this) return;
    DeleteAllItems();
    for (int32_t i = 1; i <= other.GetCount(); ++i)
        if (const CColumnAttribute* attribute = other.GetColumn(i))
            AddColumn(attribute->m_column, attribute->m_width);
}

CItemToTrack* CFilterBase::Clone() const {
    return CloneThroughBuffer(*this);
}

// The name comparison counts case, so "Open" and "open" differ.
bool CFilterBase::DiffersInListFields(const CFilterBase& other) const {
    return m_recordId != other.m_recordId || m_name.Compare(other.m_name, false) != 0 ||
           m_type != other.m_type || m_owner != other.m_owner || m_accessStatus != other.m_accessStatus;
}

void CFilter::ReplaceRowAt(int32_t index, FilterRow* row) {
    // Removal comes first. Inserting first would push the old row to index + 1, and the removal
    // would then take out the new one.
    RemoveRow(index);
    InsertRow(index, row);
}

CFieldRestriction* CFilter::CreateRestrictionForField(int32_t fieldId, CNVLookup* lookup) const {
    // Kind 0 means that the field has no restriction, and null is returned.
    const int16_t kind = GetRestrictionKindForField(fieldId, lookup);
    return kind != 0 ? CreateRestriction(kind) : nullptr;
}

bool ReportRecordMatches(const CItemToTrack* record, CFilter* filter, int32_t currentUserId,
                         CNVLookup* lookup) {
    // Deleted records are refused here, before the filter is asked, so even a filter without rows
    // does not let them through.
    if (record == nullptr || filter == nullptr || record->IsDeleted()) return false;
    return filter->IsMatch(record, currentUserId, lookup);
}

CItemToTrack* CSystemBase::Clone() const {
    return CloneThroughBuffer(*this);
}

bool CSystem::DiffersInListFields(const CSystem& other) const {
    return m_recordId != other.m_recordId || m_name.Compare(other.m_name, false) != 0;
}
