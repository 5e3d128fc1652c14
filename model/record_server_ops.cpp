// Server-side operations of records and list-window settings that only the
// server calls: source-control comments, to-do entries standing for
// defects, trend report id lists, column widths by index, and the lists of
// value-list items added during a save.
#include "model/added_field_item.h"
#include "model/column_attributes.h"
#include "model/defect.h"
#include "model/field_definition.h"
#include "model/field_item_name.h"
#include "model/report.h"
#include "model/scc_file.h"
#include "model/task.h"

// Collects the texts in m_version itself: "a" followed by "b" gives "a, b". No length is checked
// here; DefectValueRefusal holds the same field to SCCFileRecord::kVersionMax.
void SCCFileRecord::AppendComment(const CAXString& text) {
    if (!m_version.IsEmpty()) m_version += ", ";
    m_version += text;
}

// The task takes over the defect's own record id. The assignees are copied, so later changes to
// the defect's list do not reach the task.
void CTask::SetFromDefect(const CDefect& defect) {
    m_recordId = defect.GetRecordId();
    m_priority = defect.m_priority;
    m_assignees.CopyFrom(defect.m_assignees);
}

// Takes ownership of ids, which must come from new and must not be used by the caller afterwards.
// Null empties the stored list.
void CTrendReport::SetIdList(CAdvDynamicArray* ids) {
    if (ids == nullptr) {
        m_secondIds.RemoveItems(static_cast<uint32_t>(m_secondIds.GetCount()), 1);
        return;
    }
    m_secondIds.CopyFrom(*ids);
    delete ids;
}

bool CColumnAttributeList::SetColumnWidth(int32_t index, int16_t width) {
    CColumnAttribute* column = index >= 1 && index <= GetCount() ? GetColumn(index) : nullptr;
    if (column == nullptr) return false;
    column->m_width = width;
    return true;
}

// Answers 0 for a position that does not exist, which a caller cannot tell from a column whose
// width is 0.
int16_t CColumnAttributeList::GetColumnWidth(int32_t index) const {
    const CColumnAttribute* column = index >= 1 && index <= GetCount() ? GetColumn(index) : nullptr;
    return column != nullptr ? column->m_width : 0;
}

// Copies a single column, and only where both windows have that 1-based position; otherwise the
// target stays as it was.
bool CListWindowAttribute::CopyFrom(int32_t index, const CListWindowAttribute& source) {
    if (index < 1 || index > m_columns.GetCount() || index > source.m_columns.GetCount()) return false;
    CColumnAttribute* target = m_columns.GetColumn(index);
    const CColumnAttribute* from = source.m_columns.GetColumn(index);
    if (target == nullptr || from == nullptr) return false;
    target->m_column = from->m_column;
    target->m_width = from->m_width;
    return true;
}

CAddedFieldItem::~CAddedFieldItem() = default;

CAddedFieldItemList::~CAddedFieldItemList() {
    // The loop deletes the entries but leaves their pointers in the array; the call after it then
    // drops those.
    for (int32_t i = GetCount(); i >= 1; --i) delete static_cast<CAddedFieldItem*>(GetItemPtrAt(i));
    RemoveItems(static_cast<uint32_t>(GetCount()), 1);
}

// The first match wins, since Add does not look for an entry of the same field.
CAddedFieldItem* CAddedFieldItemList::FindByField(int32_t fieldId) const {
    for (int32_t i = 1; i <= GetCount(); ++i) {
        auto* entry = static_cast<CAddedFieldItem*>(GetItemPtrAt(i));
        if (entry != nullptr && entry->GetFieldId() == fieldId) return entry;
    }
    return nullptr;
}

// Owns the entry from the call on, even when it fails: an entry that cannot be appended is
// deleted, so the caller must not touch it after false.
bool CAddedFieldItemList::Add(CAddedFieldItem* entry) {
    if (entry == nullptr) return false;
    if (AppendIfNotNull(entry)) return true;
    delete entry;
    return false;
}

void CAXFieldDefinition::GetDefaultValueText(CAXString& text) const {
    const CItemToTrack* item = m_valueList != nullptr ? m_valueList->FindById(m_DefaultVal) : nullptr;
    if (item == nullptr || item->IsDeleted()) {
        text = "<not set>";
        return;
    }
    item->GetName(text);
}
