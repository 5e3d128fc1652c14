/*
 * Edits two kinds of in-memory lists: pick-list values, whose place is m_FieldOrder, and custom
 * field definitions, whose place is m_Position within one entity type and owner. Places run from
 * 1, and deletions and swaps move the neighbours so that the numbering stays closed. An item with
 * record id -1 leaves its list when deleted, while others stay, marked deleted. A deleted value
 * holds its replacement in m_value as the order of a live value, which each deletion or swap keeps
 * in step. ReplacementsToRecordIds turns these orders into record ids, so it comes after the last
 * edit.
 */
#include "client/config/records/config_list_edit.h"

#include <algorithm>
#include <utility>

#include "foundation/values/ax_string.h"
#include "model/field_definition.h"
#include "model/field_item_name.h"

namespace ax::client {

namespace {

// Indexes are 1-based. An entry of another class gives null, which the loops here skip.
CFieldItemNameEditObj* ValueAt(const CFieldItemNameEditObjList& list, int32_t index) {
    return dynamic_cast<CFieldItemNameEditObj*>(list.GetName(index));
}

// Whether the replacement names a value (by order) rather than none or the
// versions' leave-as-is. Only deleted values carry a replacement.
bool NamesAValue(int32_t replacement) { return replacement > 0; }

}  // namespace

// Deleted values are numbered too and replacements are not adjusted, so this belongs before the
// first deletion, while no m_value names an order.
void RenumberValueList(CFieldItemNameEditObjList& list) {
    list.Sort();
    int32_t order = 0;
    for (int32_t i = 1; i <= list.GetCount(); ++i)
        if (CFieldItemNameEditObj* value = ValueAt(list, i)) value->m_FieldOrder = ++order;
}

// The pointers still belong to the list, and one to a value with record id -1 dangles once
// DeleteValue has removed it. Equal orders keep their list sequence.
std::vector<CFieldItemNameEditObj*> ValueListRows(const CFieldItemNameEditObjList& list) {
    std::vector<CFieldItemNameEditObj*> rows;
    for (int32_t i = 1; i <= list.GetCount(); ++i) {
        CFieldItemNameEditObj* value = ValueAt(list, i);
        if (value != nullptr && !value->IsDeleted()) rows.push_back(value);
    }
    std::stable_sort(rows.begin(), rows.end(), [](const CFieldItemNameEditObj* a, const CFieldItemNameEditObj* b) {
        return a->m_FieldOrder < b->m_FieldOrder;
    });
    return rows;
}

// The replacement is an order as numbered before the call. With A 1, B 2, C 3, deleting B in
// favour of 3 moves C to 2 and B's replacement to 2 as well. A value with record id -1 is freed
// here, so the caller must not use its pointer afterwards.
void DeleteValue(CFieldItemNameEditObjList& list, CFieldItemNameEditObj* value, int32_t replacement) {
    if (value == nullptr) return;
    value->m_value = replacement;
    value->SetDeleted(true);
    const int32_t gone = value->m_FieldOrder;
    // Replacements that named a deleted value take over that value's own.
    for (int32_t i = 1; i <= list.GetCount(); ++i) {
        CFieldItemNameEditObj* deleted = ValueAt(list, i);
        if (deleted == nullptr || !deleted->IsDeleted() || !NamesAValue(deleted->m_value)) continue;
        // Deleted values keep their last orders, which live values hold again
        // after renumbering: a replacement names the live value of its
        // order, or the value being deleted now (whose replacement it takes
        // over), never an older deleted one.
        CFieldItemNameEditObj* named = nullptr;
        for (int32_t k = 1; k <= list.GetCount() && named == nullptr; ++k) {
            CFieldItemNameEditObj* candidate = ValueAt(list, k);
            if (candidate != nullptr && !candidate->IsDeleted() && candidate->m_FieldOrder == deleted->m_value)
                named = candidate;
        }
        if (named != nullptr || deleted == value) continue;
        // Say A was deleted in favour of B, now order 1, and B is deleted in favour of C, order 2.
        // No live value has order 1 any more, so A takes over 2, and the shift below brings C and
        // both replacements to 1.
        deleted->m_value = value->m_FieldOrder == deleted->m_value ? value->m_value : kReplacementNone;
    }
    for (int32_t i = 1; i <= list.GetCount(); ++i) {
        CFieldItemNameEditObj* other = ValueAt(list, i);
        if (other == nullptr) continue;
        if (!other->IsDeleted() && other->m_FieldOrder > gone) --other->m_FieldOrder;
        if (other->IsDeleted() && NamesAValue(other->m_value) && other->m_value > gone) --other->m_value;
    }
    // Freed only now because the loops above still read the value's order and replacement. Going
    // backwards keeps the indexes still to be visited valid after a removal.
    for (int32_t i = list.GetCount(); i >= 1; --i) {
        CFieldItemNameEditObj* other = ValueAt(list, i);
        if (other == nullptr || !other->IsDeleted() || other->m_recordId != -1) continue;
        list.RemoveItems(1, i);
        delete other;
    }
}

// Replacements follow the value, not the place: after orders 1 and 3 are swapped, a deleted value
// that named 1 names 3.
void SwapValues(CFieldItemNameEditObjList& list, CFieldItemNameEditObj& a, CFieldItemNameEditObj& b) {
    const int32_t first = a.m_FieldOrder;
    const int32_t second = b.m_FieldOrder;
    std::swap(a.m_FieldOrder, b.m_FieldOrder);
    for (int32_t i = 1; i <= list.GetCount(); ++i) {
        CFieldItemNameEditObj* value = ValueAt(list, i);
        if (value == nullptr || !value->IsDeleted() || !NamesAValue(value->m_value)) continue;
        // The else matters: two separate tests would turn first into second and straight back.
        if (value->m_value == first)
            value->m_value = second;
        else if (value->m_value == second)
            value->m_value = first;
    }
}

// Sorts by exchanging neighbours through SwapValues, so replacements stay right at each step. For
// b, c, a ascending, the first pass gives b, a, c, the second a, b, c, and the third finds nothing
// to swap and ends the loop.
void SortValues(CFieldItemNameEditObjList& list, bool ascending, bool natural) {
    std::vector<CFieldItemNameEditObj*> rows = ValueListRows(list);
    auto outOfOrder = [&](const CFieldItemNameEditObj* a, const CFieldItemNameEditObj* b) {
        const int32_t c = natural ? CompareNatural(a->m_Descriptor.GetCString(), b->m_Descriptor.GetCString())
                                  : CompareTextNoCase(a->m_Descriptor.GetCString(), b->m_Descriptor.GetCString());
        // Equal texts count as in order; otherwise two of them would be swapped forever.
        return ascending ? c > 0 : c < 0;
    };
    for (bool swapped = true; swapped;) {
        swapped = false;
        for (size_t i = 0; i + 1 < rows.size(); ++i) {
            if (!outOfOrder(rows[i], rows[i + 1])) continue;
            SwapValues(list, *rows[i], *rows[i + 1]);
            std::swap(rows[i], rows[i + 1]);
            swapped = true;
        }
    }
}

// Run once only: afterwards m_value holds a record id, which a second run, DeleteValue or
// SwapValues would take for an order. A replacement whose live value still has record id -1
// becomes kReplacementNone.
void ReplacementsToRecordIds(CFieldItemNameEditObjList& list) {
    for (int32_t i = 1; i <= list.GetCount(); ++i) {
        CFieldItemNameEditObj* deleted = ValueAt(list, i);
        if (deleted == nullptr || !deleted->IsDeleted() || !NamesAValue(deleted->m_value)) continue;
        int32_t id = kReplacementNone;
        for (CFieldItemNameEditObj* row : ValueListRows(list))
            if (row->m_FieldOrder == deleted->m_value && row->m_recordId != -1) id = row->m_recordId;
        deleted->m_value = id;
    }
}

// ---------------------------------------------------------------- custom field definitions

namespace {

CAXFieldDefinitionEditObj* DefinitionAt(const CAXFieldDefinitionList& list, int32_t index) {
    return dynamic_cast<CAXFieldDefinitionEditObj*>(list.GetDefinition(index));
}

bool IsLive(const CAXFieldDefinition* definition, int32_t kind, int32_t owner) {
    return definition != nullptr && !definition->IsDeleted() && definition->m_EntityType == kind &&
           definition->m_EntityRID == owner;
}

}  // namespace

// Looks for each position in turn. Of two live definitions at one position only the first is
// returned, and a position outside 1 to the list's count is left out.
std::vector<CAXFieldDefinitionEditObj*> DefinitionRows(const CAXFieldDefinitionList& list, int32_t kind,
                                                       int32_t owner) {
    std::vector<CAXFieldDefinitionEditObj*> rows;
    for (int32_t order = 1; order <= list.GetCount(); ++order) {
        for (int32_t i = 1; i <= list.GetCount(); ++i) {
            CAXFieldDefinitionEditObj* definition = DefinitionAt(list, i);
            if (IsLive(definition, kind, owner) && definition->m_Position == order) {
                rows.push_back(definition);
                break;
            }
        }
    }
    return rows;
}

int32_t CountLiveDefinitions(const CAXFieldDefinitionList& list, int32_t kind, int32_t owner) {
    int32_t count = 0;
    for (int32_t i = 1; i <= list.GetCount(); ++i)
        if (IsLive(list.GetDefinition(i), kind, owner)) ++count;
    return count;
}

bool AddDefinition(CAXFieldDefinitionList& list, CAXFieldDefinitionEditObj* definition) {
    if (definition == nullptr) return false;
    // Counted before the definition joins the list: with three live ones of the same type and
    // owner it gets position 4.
    definition->m_Position = CountLiveDefinitions(list, definition->m_EntityType, definition->m_EntityRID) + 1;
    return list.AddItem(definition) != 0;
}

void DeleteDefinition(CAXFieldDefinitionList& list, CAXFieldDefinitionEditObj* definition) {
    if (definition == nullptr) return;
    // Copied first, so that the loop at the end does not touch the definition after DeleteItem.
    const int32_t kind = definition->m_EntityType;
    const int32_t owner = definition->m_EntityRID;
    const int32_t gone = definition->m_Position;
    CItemWithDBRecordId* item = definition;
    if (definition->m_recordId == -1) {
        list.DeleteItem(item);
    } else {
        definition->SetDeleted(true);
    }
    // Closes the gap among definitions of the same type and owner: with position 2 of 3 deleted,
    // the third moves to 2.
    for (int32_t i = 1; i <= list.GetCount(); ++i) {
        CAXFieldDefinition* other = list.GetDefinition(i);
        if (IsLive(other, kind, owner) && other->m_Position > gone) --other->m_Position;
    }
}

}  // namespace ax::client
