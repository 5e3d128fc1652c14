// Server-side operations on the field configuration: copies of definitions,
// relationships, field security and display names through a request buffer;
// finding, counting, numbering and ordering custom fields; value lists being
// edited (duplicates, renumbering, replacements, sorting); keeping field
// relationships complete; the rights a session kind may keep; and the fixed
// mappings between pick lists, labels and defect fields.
#include <algorithm>
#include <vector>

#include "foundation/values/ax_dropdown.h"
#include "model/field_definition.h"
#include "model/field_display_name.h"
#include "model/field_item_name.h"
#include "model/field_security.h"
#include "model/lookup.h"
#include "model/record_kinds.h"
#include "model/relational_field.h"
#include "model/session_rights.h"

namespace {

// Reorders a pointer list by a strict weak order, keeping equal items in place.
template <class Item, class Less>
void StableSortPointers(USortedList& list, Less less) {
    // Only the pointers are rearranged, through a temporary copy; the items stay where they are in
    // memory. List positions start at 1 and vector positions at 0, hence the i + 1 when writing
    // back. Item must be the type whose pointer the list really stores.
    std::vector<Item*> items;
    items.reserve(static_cast<size_t>(list.GetCount()));
    for (int32_t i = 1; i <= list.GetCount(); ++i) items.push_back(static_cast<Item*>(list.ItemAt(i)));
    std::stable_sort(items.begin(), items.end(), less);
    for (size_t i = 0; i < items.size(); ++i) list.SetItemAt(static_cast<int32_t>(i + 1), items[i]);
}

}  // namespace

// ---------------------------------------------------------------- definitions

void CAXFieldDefinition::CopyFrom(const CAXFieldDefinition& other) {
    if (&other == this) return;
    CopyThroughBuffer(other, *this);
}

// CopyFrom works on the plain definition, so the four flags known only to the edit object are
// carried over by hand. A new flag of that kind needs its own line here. The caller receives a new
// object.
CAXFieldDefinitionEditObj* CAXFieldDefinitionEditObj::Clone() const {
    auto* copy = new CAXFieldDefinitionEditObj();
    copy->CopyFrom(*this);
    copy->m_usedInHistory = m_usedInHistory;
    copy->m_usedInReports = m_usedInReports;
    copy->m_usedInFilters = m_usedInFilters;
    copy->m_labelsFixed = m_labelsFixed;
    return copy;
}

void CAXFieldDefinition::SortValues() {
    if (m_valueList != nullptr) m_valueList->Sort();
}

// Rebuilds the choices from nothing, with the special rows ahead of the values: id -1 leaves the
// field as it is and id 0 clears it. A definition without a value list still gets the special rows
// that were asked for.
void CAXFieldDefinition::FillValueChoices(CAXDropdownData& choices, bool notSet, bool doNotChange) const {
    choices.Clear();
    if (doNotChange) choices.InsertAt(-1, -1, "<Do Not Change>");
    if (notSet) choices.InsertAt(-1, 0, "<not set>");
    if (m_valueList == nullptr) return;
    for (int32_t i = 1; i <= m_valueList->GetCount(); ++i) {
        const CFieldItemName* value = m_valueList->GetName(i);
        if (value == nullptr) continue;
        const int32_t index = choices.InsertAt(-1, value->m_recordId, value->m_Descriptor);
        // The row of the default value is preselected. The check for an existing selection lets
        // the first match win.
        if (value->m_recordId == m_DefaultVal && choices.GetSelectedIndex() < 0)
            choices.SetSelectedIndex(index);
    }
}

// Only the pop-up lists of custom fields are sorted; the lists of built-in fields keep their
// order.
void CAXFieldDefinitionList::SortAllValueLists() {
    for (int32_t i = 1; i <= GetCount(); ++i) {
        CAXFieldDefinition* definition = GetDefinition(i);
        if (definition != nullptr && definition->IsCustomField() &&
            definition->m_FieldType == kFieldTypePopup)
            definition->SortValues();
    }
}

// The entity id is not compared, so if two events have fields of the same name, the first in the
// list is returned. FindByLongLabel below does tell them apart.
CAXFieldDefinition* CAXFieldDefinitionList::FindByName(int32_t recordKind, const CAXString& name) const {
    for (int32_t i = 1; i <= GetCount(); ++i) {
        CAXFieldDefinition* definition = GetDefinition(i);
        if (definition != nullptr && definition->m_EntityType == recordKind &&
            definition->m_ShortName.Compare(name, false) == 0)
            return definition;
    }
    return nullptr;
}

CAXFieldDefinition* CAXFieldDefinitionList::FindByLongLabel(int32_t recordKind, int32_t entityRID,
                                                            const CAXString& label) const {
    for (int32_t i = 1; i <= GetCount(); ++i) {
        CAXFieldDefinition* definition = GetDefinition(i);
        if (definition != nullptr && definition->m_EntityType == recordKind &&
            definition->m_EntityRID == entityRID && definition->m_LongName.Compare(label, false) == 0)
            return definition;
    }
    return nullptr;
}

int32_t CAXFieldDefinitionList::CountAllCustomFields() const {
    int32_t count = 0;
    for (int32_t i = 1; i <= GetCount(); ++i) {
        const CAXFieldDefinition* definition = GetDefinition(i);
        // Deleted definitions do not count towards the number of custom fields.
        if (definition != nullptr && !definition->IsDeleted() && definition->IsCustomField()) ++count;
    }
    return count;
}

// Makes room after a move. The definition must already hold its new position, and only the others
// are changed: from 2 to 5, those at 3, 4 and 5 become 2, 3 and 4; from 5 to 2, those at 2, 3 and
// 4 become 3, 4 and 5. A second call for the same move would shift them again. All definitions in
// the list take part, whatever their record kind.
void CAXFieldDefinitionList::MoveToPosition(const CAXFieldDefinition* definition, int32_t previousPosition) {
    if (definition == nullptr) return;
    const int32_t position = definition->m_Position;
    if (position == previousPosition) return;
    for (int32_t i = 1; i <= GetCount(); ++i) {
        CAXFieldDefinition* other = GetDefinition(i);
        if (other == nullptr || other == definition) continue;
        if (previousPosition < position && other->m_Position > previousPosition &&
            other->m_Position <= position)
            --other->m_Position;
        else if (previousPosition > position && other->m_Position >= position &&
                 other->m_Position < previousPosition)
            ++other->m_Position;
    }
}

// Returns one more than the highest number in use from the starting point upwards, without filling
// gaps. If the start is 310 and the list holds 305, 311 and 315, the result is 316. Deleted
// definitions count too, so their numbers are not handed out again while they are in the list.
int16_t CAXFieldDefinitionList::NextCustomFieldNumber(int16_t lowest) const {
    // The search never starts at or below kFirstCustomFieldId; a smaller request is raised to the
    // number after it.
    int32_t number = lowest > kFirstCustomFieldId ? lowest : kFirstCustomFieldId + 1;
    const int32_t wanted = number;
    for (int32_t i = 1; i <= GetCount(); ++i) {
        const CAXFieldDefinition* definition = GetDefinition(i);
        if (definition != nullptr && definition->m_FieldID >= wanted && definition->m_FieldID >= number)
            number = definition->m_FieldID + 1;
    }
    return static_cast<int16_t>(std::min<int32_t>(number, INT16_MAX));
}

int32_t CAXFieldDefinitionList::AddDefinition(int32_t entityType, int32_t entityRID, int16_t fieldID,
                                              const CAXString& fieldCode, int32_t attFlag,
                                              const CAXString& shortName, const CAXString& longName,
                                              const CAXString& webCode, int16_t fieldType, int32_t fieldOpts,
                                              uint8_t edtReqDflt, uint8_t required, uint8_t allowDeflt,
                                              int32_t defaultVal, int16_t maxSize, int32_t position,
                                              uint8_t active) {
    auto* definition = new CAXFieldDefinition();
    definition->m_EntityType = entityType;
    definition->m_EntityRID = entityRID;
    definition->m_FieldID = fieldID;
    definition->m_FieldCode = fieldCode;
    definition->m_AttFlag = attFlag;
    definition->m_ShortName = shortName;
    definition->m_LongName = longName;
    definition->m_WebCode = webCode;
    definition->m_FieldType = fieldType;
    definition->m_FieldOpts = fieldOpts;
    definition->m_EdtReqDflt = edtReqDflt;
    definition->m_Required = required;
    definition->m_AllowDeflt = allowDeflt;
    definition->m_DefaultVal = defaultVal;
    definition->m_MaxSize = maxSize;
    definition->m_Position = position;
    definition->m_Active = active;
    const int32_t index = AddItem(definition);
    // Index 0 means that the list did not take the definition, so it is still owned here and must
    // be freed. On success the caller gets its position, counted from 1.
    if (index == 0) delete definition;
    return index;
}

namespace {

// Fields without an entity id come first, then the others grouped by entity id. In the first
// group, built-in fields are ordered by label and come before custom fields, which go by position.
// Inside the other groups only the position counts.
int32_t CompareForColumnHeadings(const CAXFieldDefinition* a, const CAXFieldDefinition* b) {
    if (a->m_EntityRID != b->m_EntityRID) {
        if (a->m_EntityRID == 0) return -1;
        if (b->m_EntityRID == 0) return 1;
        return CompareInts(a->m_EntityRID, b->m_EntityRID);
    }
    if (a->m_EntityRID == 0) {
        const bool customA = a->IsCustomField();
        const bool customB = b->IsCustomField();
        if (customA != customB) return customA ? 1 : -1;
        if (!customA) return CompareStringsIgnoreCase(a->m_LongName, b->m_LongName);
    }
    return CompareInts(a->m_Position, b->m_Position);
}

}  // namespace

void CAXFieldDefinitionList::SortForColumnHeadings(bool ascending) {
    StableSortPointers<CAXFieldDefinition>(
        *this, [ascending](const CAXFieldDefinition* a, const CAXFieldDefinition* b) {
            // Empty entries come first in both directions, and two of them count as equal, which
            // the sort needs for a consistent order.
            if (a == nullptr || b == nullptr) return a == nullptr && b != nullptr;
            const int32_t order = CompareForColumnHeadings(a, b);
            // The descending case tests for order > 0 instead of negating the ascending test.
            // Negation would make two equal fields each come before the other, which
            // std::stable_sort does not allow. Descending also reverses the groups, so fields
            // without an entity id then come last.
            return ascending ? order < 0 : order > 0;
        });
}

// ---------------------------------------------------------------- value lists

CFieldItemName* CFieldItemNameList::AddNewValue(const CAXString& text, int16_t order, int32_t recordId) {
    auto* value = dynamic_cast<CFieldItemName*>(CreateItem());
    if (value == nullptr) return nullptr;
    // The value is filled in before it is inserted, because a sorted insert can only place it by
    // what it already holds.
    value->m_Descriptor = text;
    value->m_FieldOrder = order;
    value->m_recordId = recordId;
    if (InsertSorted(static_cast<CItemToTrack*>(value)) == 0) {
        // A value that the list refuses still belongs to this method, so it is freed and the
        // caller gets null.
        delete value;
        return nullptr;
    }
    return value;
}

// skipIndex is the position of the value being edited, which must not clash with its own text; 0
// skips nothing, since positions start at 1. The text of a deleted value may be used again.
bool CFieldItemNameEditObjList::HasDuplicateText(const CAXString& text, int32_t skipIndex) const {
    for (int32_t i = 1; i <= GetCount(); ++i) {
        const CFieldItemName* value = GetName(i);
        if (i == skipIndex || value == nullptr || value->IsDeleted()) continue;
        if (value->m_Descriptor.Compare(text, false) == 0) return true;
    }
    return false;
}

// Gives the remaining values the orders 1, 2, 3 and so on in list order, then updates the
// replacements of the deleted values, which refer to orders. With orders 1, 2 and 3, where 2 is
// deleted and replaced by 3, the last value becomes 2 and the replacement changes from 3 to 2.
void CFieldItemNameEditObjList::Renumber() {
    // Old order -> new order for every value that keeps a place; orders
    // outside 0..count never name a value of this list.
    const int32_t count = GetCount();
    // One slot more than there are values, because the orders 0 to count are used directly as
    // indexes. A slot that no remaining value fills stays 0.
    std::vector<int32_t> newOrder(static_cast<size_t>(count) + 1, 0);
    int32_t next = 0;
    for (int32_t i = 1; i <= count; ++i) {
        CFieldItemName* value = GetName(i);
        if (value == nullptr || value->IsDeleted()) continue;
        // The old order has to be read before it is overwritten, as it is the key that
        // replacements refer to.
        const int32_t old = value->m_FieldOrder;
        value->m_FieldOrder = ++next;
        if (old >= 0 && old <= count) newOrder[static_cast<size_t>(old)] = next;
    }
    // This needs a second pass because a deleted value can point to a value further down the list,
    // whose new order is unknown until the first pass ends.
    for (int32_t i = 1; i <= count; ++i) {
        auto* value = dynamic_cast<CFieldItemNameEditObj*>(GetName(i));
        if (value == nullptr || !value->IsDeleted() || value->m_value == kNoReplacement) continue;
        // A replacement whose target no longer has a place becomes 0, while kNoReplacement was
        // already skipped above and stays as it is.
        if (value->m_value >= 0 && value->m_value <= count)
            value->m_value = newOrder[static_cast<size_t>(value->m_value)];
    }
}

// Only deleted values are touched: with 3 and 5, each of them that was replaced by order 3 is now
// replaced by order 5. The m_value of a remaining value is left alone.
void CFieldItemNameEditObjList::RedirectReplacements(int32_t oldOrder, int32_t newOrder) {
    for (int32_t i = 1; i <= GetCount(); ++i) {
        auto* value = dynamic_cast<CFieldItemNameEditObj*>(GetName(i));
        if (value != nullptr && value->IsDeleted() && value->m_value == oldOrder) value->m_value = newOrder;
    }
}

bool CFieldItemNameEditObjList::HasNewValue() const {
    for (int32_t i = 1; i <= GetCount(); ++i) {
        const CFieldItemName* value = GetName(i);
        // Record id -1 marks a value that has not been given an id yet.
        if (value != nullptr && value->m_recordId == -1) return true;
    }
    return false;
}

// Direction 1 sorts ascending and any other number descending. Deleted values are sorted along
// with the rest.
void CFieldItemNameEditObjList::SortByText(int32_t direction) {
    const bool ascending = direction == 1;
    // AddNewValue hands the list its values as CItemToTrack pointers, so they are read back as
    // that type first and only then cast to the value type.
    StableSortPointers<CItemToTrack>(*this, [ascending](const CItemToTrack* a, const CItemToTrack* b) {
        const auto* valueA = static_cast<const CFieldItemName*>(a);
        const auto* valueB = static_cast<const CFieldItemName*>(b);
        if (valueA == nullptr || valueB == nullptr) return valueA == nullptr && valueB != nullptr;
        const int32_t order = CompareStringsIgnoreCase(valueA->m_Descriptor, valueB->m_Descriptor);
        return ascending ? order < 0 : order > 0;
    });
    // Sorting moves only the pointers. Without this call the values would keep their old order
    // numbers, and replacements would no longer follow the list.
    Renumber();
}

// ---------------------------------------------------------------- relationships

CRelationalFieldRecord* CRelationalFieldRecord::Clone() const {
    return CloneThroughBuffer(*this);
}

// Adds the child value to one rule after another and stops at the first failure, so after false
// the earlier rules already contain it. A record without rules returns true.
bool CRelationalFieldRecord::AllowChildValueEverywhere(int32_t childValueId) {
    for (int32_t i = 1; i <= GetRuleCount(); ++i) {
        CParentChildRule* rule = GetRule(i);
        if (rule == nullptr || rule->AppendValue(childValueId) == 0) return false;
    }
    return true;
}

// A rule that already exists counts as success and is not changed, so repeated calls do no harm. A
// new rule that cannot be added is freed here.
bool CRelationalFieldRecord::EnsureRuleForParentValue(int32_t parentValueId) {
    if (FindRuleForParentValue(parentValueId) != nullptr) return true;
    auto* rule = new CParentChildRule();
    rule->m_parentValueId = parentValueId;
    if (AddRule(rule)) return true;
    delete rule;
    return false;
}

// Only adds what is lacking; rules for parent values that are not in the list stay.
bool CRelationalFieldRecord::EnsureRulesForParentValues(const CFieldItemNameList* parentValues) {
    for (int32_t i = 1; parentValues != nullptr && i <= parentValues->GetCount(); ++i) {
        const CFieldItemName* value = parentValues->GetName(i);
        if (value != nullptr && !EnsureRuleForParentValue(value->m_recordId)) return false;
    }
    // Parent value 0 is the "<not set>" choice and needs a rule of its own, even when there is no
    // value list at all.
    return EnsureRuleForParentValue(0);
}

CRelationalFieldRecordList* CRelationalFieldRecordList::Clone() const {
    return CloneThroughBuffer(*this);
}

void CRelationalFieldRecordList::DeleteAt(int32_t index) {
    if (index < 1 || index > GetCount()) return;
    // The record is fetched before its slot goes, because afterwards the index would name its
    // successor. It is freed last, so the list never holds a dangling pointer.
    CRelationalFieldRecord* record = GetRecord(index);
    RemoveItems(1, index);
    delete record;
}

// Finds the fields at the top of each chain of relationships. With 10 over 20 and 20 over 30, only
// 10 is returned, because 20 has a parent itself. The result is null, not an empty array, if there
// is no such field; otherwise the caller must delete it.
CAdvDynamicArray* CRelationalFieldRecordList::GetRootParentFields() const {
    CAdvDynamicArray* roots = nullptr;
    for (int32_t i = 1; i <= GetCount(); ++i) {
        const CRelationalFieldRecord* record = GetRecord(i);
        if (record == nullptr || record->IsDeleted() || GetParentField(record->m_parentFieldId) != 0)
            continue;
        if (roots == nullptr) roots = new CAdvDynamicArray(4);
        // A field with several child fields has a record for each of them but should be listed
        // once.
        roots->AddUnique(record->m_parentFieldId);
    }
    return roots;
}

namespace {

struct PickListField {
    int32_t code;
    int32_t field;
};
// Codes and fields each occur once, so the two lookups below are exact opposites. Both return 0
// for an unknown input, which works because no entry uses 0.
constexpr PickListField kPickListFields[] = {
    {AXFourCC("prod"), 3},  {AXFourCC("type"), 4},  {AXFourCC("prio"), 5},
    {AXFourCC("rpro"), 11}, {AXFourCC("vrsn"), 12}, {AXFourCC("scfg"), 13},
    {AXFourCC("comp"), 24}, {AXFourCC("sevr"), 33}, {AXFourCC("usta"), 43}};

}  // namespace

int32_t PickListCodeToField(int32_t listCode) {
    for (const PickListField& entry : kPickListFields)
        if (entry.code == listCode) return entry.field;
    return 0;
}

int32_t FieldToPickListCode(int32_t fieldId) {
    for (const PickListField& entry : kPickListFields)
        if (entry.field == fieldId) return entry.code;
    return 0;
}

// ---------------------------------------------------------------- security and rights

CFieldSecurityList* CFieldSecurityList::Clone() const {
    return CloneThroughBuffer(*this);
}

void CFieldSecurityList::CopyFrom(const CFieldSecurityList* other) {
    // This test must come before DeleteAll, which would otherwise empty the source too. A null
    // source simply leaves the list empty.
    if (other == this) return;
    DeleteAll();
    if (other != nullptr) CopyThroughBuffer(*other, *this);
}

// Replaces the contents of the array with the numbers of the rights that are switched off. Rights
// count from 1 and the storage from 0, so a zero in m_extraRights[0] is reported as right 1.
void CSecurity::GetDeniedExtraRights(CAdvDynamicArray* denied) const {
    if (denied == nullptr) return;
    denied->RemoveItems(static_cast<uint32_t>(denied->GetCount()), 1);
    for (int32_t right = 1; right <= kExtraRightCount; ++right)
        if (m_extraRights[right - 1] == 0) denied->AppendValue(right);
}

// Clears each right that is not in the list and grants none: a listed right that was already off
// stays off.
void CSecurity::RestrictToListedRights() {
    static constexpr int32_t kKept[] = {28, 29, 30, 71, 72, 75, 93, 103, 105, 110, 111};
    for (int32_t right = 1; right <= kRightCount; ++right)
        if (std::find(std::begin(kKept), std::end(kKept), right) == std::end(kKept)) m_rights[right - 1] = 0;
}

void CAXLookup::FillSecurityLevelChoices(CAXDropdownData& dropdown) const {
    dropdown.Clear();
    dropdown.InsertAt(-1, kFieldReadWrite, "Read/Write");
    dropdown.InsertAt(-1, kFieldReadOnly, "Read Only");
    dropdown.InsertAt(-1, kFieldHidden, "Hidden");
}

// ---------------------------------------------------------------- display names

CFieldDisplayName* CFieldDisplayName::Clone() const {
    return CloneThroughBuffer(*this);
}

CFieldDisplayNameList* CFieldDisplayNameList::Clone() const {
    return CloneThroughBuffer(*this);
}

// The keys have gaps, with 26020 and 26022 absent, so a table is used instead of an offset. Key
// 26011 gives field 3. For an unknown key the result is false and field keeps its previous value,
// so callers must check the result first.
bool DisplayNameToField(int32_t key, int32_t& field) {
    static constexpr int32_t kFields[][2] = {{26007, 2},  {26008, 4},  {26009, 43}, {26010, 5},  {26011, 3},
                                             {26012, 24}, {26013, 25}, {26014, 33}, {26015, 28}, {26016, 27},
                                             {26017, 6},  {26018, 9},  {26019, 8},  {26021, 12}, {26023, 54},
                                             {26024, 11}, {26025, 58}, {26026, 13}, {26027, 64}};
    for (const auto& entry : kFields)
        if (entry[0] == key) {
            field = entry[1];
            return true;
        }
    return false;
}
