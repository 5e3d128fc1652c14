/*
 * Holds one set of edits meant for many defects, fills it from import tags, sends it through a
 * request buffer and works out which fields it touches. CBulkFieldChange owns four fixed parts,
 * the event changes and the custom field changes, and passes one buffer through them in turn.
 * Nothing on the wire names a value, so each ReadFromBuffer must take values in exactly the order
 * its WriteToBuffer puts them. SetFromTag keeps state between calls: ids left by earlier tags
 * decide which event or custom field the next value lands in. ComputeChangedFields then turns the
 * filled values into field numbers, taking -1, an unset date or an empty text as "leave alone".
 */
#include "model/bulk_change.h"

#include <cstdlib>

#include "foundation/values/ax_req_buffer.h"
#include "model/field_definition.h"
#include "model/field_value.h"
#include "model/nv_lookup.h"
#include "model/record_kinds.h"
#include "model/reported_by.h"

namespace {
// The smallest event change on the wire.
constexpr uint32_t kMinEventChangeBytes = 6 + 2 + 4 * 3 + 4 + 2 + 4 + 4 + 9 + 4 + 4 + 4 + 1 + 4 + 4;
// Adds up to 53: the presence byte, 6 base bytes, two i16, two dates of 9, three empty strings of
// 4, two i32 and 4 for an empty set of picker values. Must follow
// CCustomFieldBulkChange::WriteToBuffer when that layout changes.
constexpr uint32_t kMinCustomChangeBytes = 1 + 6 + 2 + 2 + 9 + 9 + 12 + 4 + 4 + 4;

// Takes the common base type, so date-only members and the date-time member are read by the same
// call.
bool ReadDate(CAXReqBuffer& buffer, CNVBaseDateTime& date) {
    return buffer.ReadDateTime(date);
}
}  // namespace

// Empties the list left by an earlier run; without this a second computing would list the same
// field numbers twice. Positions are 1-based, so the removal starts at 1.
void CBulkChange::StartComputing() {
    if (m_changedFields.GetCount() > 0) m_changedFields.RemoveItems(m_changedFields.GetCount(), 1);
}

bool CMultiBulkChange::WriteToBuffer(CAXReqBuffer& buffer) const {
    CItemWithDBRecordId::WriteToBuffer(buffer);
    buffer.WriteByte(m_applyToAll).WriteByte(m_append).WriteString(m_text).WriteString(m_search);
    buffer.WriteString(m_replacement).WriteInt(m_versionFound).WriteShort(m_furtherValue);
    return true;
}

// Every read is attempted even after one has failed, because &= does not short-circuit. On false
// the object may therefore be partly filled and should be dropped by the caller.
bool CMultiBulkChange::ReadFromBuffer(CAXReqBuffer& buffer) {
    bool ok = CItemWithDBRecordId::ReadFromBuffer(buffer);
    ok &= buffer.ReadByte(m_applyToAll);
    ok &= buffer.ReadByte(m_append);
    ok &= buffer.ReadString(m_text);
    ok &= buffer.ReadString(m_search);
    ok &= buffer.ReadString(m_replacement);
    ok &= buffer.ReadInt(m_versionFound);
    ok &= buffer.ReadShort(m_furtherValue);
    // The values are new, so a result computed from the old ones must not be reused. The derived
    // reported-by, steps, configuration and event parts get this reset through their call to this
    // method.
    m_computed = 0;
    return ok;
}

bool CReportedByBulkChange::WriteToBuffer(CAXReqBuffer& buffer) const {
    CMultiBulkChange::WriteToBuffer(buffer);
    buffer.WriteInt(m_foundBy).WriteDateTime(m_dateFound);
    return true;
}

bool CReportedByBulkChange::ReadFromBuffer(CAXReqBuffer& buffer) {
    bool ok = CMultiBulkChange::ReadFromBuffer(buffer);
    ok &= buffer.ReadInt(m_foundBy);
    ok &= ReadDate(buffer, m_dateFound);
    return ok;
}

// The first result is kept and returned until m_computed goes back to 0. A value of 0 counts as a
// change, only -1 does not: found-by 0 and version 7 with no date and no texts give the list 9,
// 12.
bool CReportedByBulkChange::ComputeChangedFields() {
    if (m_computed != 0) return m_changesAnything != 0;
    StartComputing();
    if (m_foundBy != -1) m_changedFields.AppendValue(9);
    if (m_dateFound.IsSet()) m_changedFields.AppendValue(8);
    // Text, search and replacement share one field number, so filling two or three of them still
    // adds a single 54. The append and apply-to-all flags alone add nothing.
    if (HasTexts()) m_changedFields.AppendValue(54);
    if (m_versionFound != -1) m_changedFields.AppendValue(12);
    m_computed = 1;
    m_changesAnything = m_changedFields.GetCount() > 0 ? 1 : 0;
    return m_changesAnything != 0;
}

bool CStepsToReproduceBulkChange::WriteToBuffer(CAXReqBuffer& buffer) const {
    CMultiBulkChange::WriteToBuffer(buffer);
    buffer.WriteInt(m_reproduced);
    return true;
}

bool CStepsToReproduceBulkChange::ReadFromBuffer(CAXReqBuffer& buffer) {
    bool ok = CMultiBulkChange::ReadFromBuffer(buffer);
    ok &= buffer.ReadInt(m_reproduced);
    return ok;
}

// Same caching as in the reported-by part. The inherited m_versionFound travels on the wire but is
// not looked at here.
bool CStepsToReproduceBulkChange::ComputeChangedFields() {
    if (m_computed != 0) return m_changesAnything != 0;
    StartComputing();
    if (m_reproduced != -1) m_changedFields.AppendValue(11);
    if (HasTexts()) m_changedFields.AppendValue(58);
    m_computed = 1;
    m_changesAnything = m_changedFields.GetCount() > 0 ? 1 : 0;
    return m_changesAnything != 0;
}

bool CComputerConfigBulkChange::WriteToBuffer(CAXReqBuffer& buffer) const {
    CMultiBulkChange::WriteToBuffer(buffer);
    buffer.WriteInt(m_configId);
    return true;
}

bool CComputerConfigBulkChange::ReadFromBuffer(CAXReqBuffer& buffer) {
    bool ok = CMultiBulkChange::ReadFromBuffer(buffer);
    ok &= buffer.ReadInt(m_configId);
    return ok;
}

// Configuration id 0 is listed as a change to field 13; with the default -1 and no texts the list
// stays empty and the answer is false.
bool CComputerConfigBulkChange::ComputeChangedFields() {
    if (m_computed != 0) return m_changesAnything != 0;
    StartComputing();
    if (m_configId != -1) m_changedFields.AppendValue(13);
    if (HasTexts()) m_changedFields.AppendValue(64);
    m_computed = 1;
    m_changesAnything = m_changedFields.GetCount() > 0 ? 1 : 0;
    return m_changesAnything != 0;
}

bool CDefectEventBulkChange::WriteToBuffer(CAXReqBuffer& buffer) const {
    CMultiBulkChange::WriteToBuffer(buffer);
    buffer.WriteInt(m_definitionId).WriteInt(m_byUser).WriteDateTime(m_date);
    m_assignees.WriteToBuffer(buffer);
    buffer.WriteString(m_timeSpent);
    m_customValues.WriteToBuffer(buffer);
    buffer.WriteByte(m_keepAssignees).WriteInt(m_resultState).WriteString(m_releaseText);
    return true;
}

bool CDefectEventBulkChange::ReadFromBuffer(CAXReqBuffer& buffer) {
    // Custom values from an earlier use are dropped first, so they cannot mix with the ones about
    // to be read.
    m_customValues.DeleteAll();
    bool ok = CMultiBulkChange::ReadFromBuffer(buffer);
    ok &= buffer.ReadInt(m_definitionId);
    ok &= buffer.ReadInt(m_byUser);
    ok &= ReadDate(buffer, m_date);
    ok &= m_assignees.ReadFromBuffer(buffer);
    ok &= buffer.ReadString(m_timeSpent);
    // The position is noted before the list is read, as it is the only way to tell the two kinds
    // of false apart below.
    const uint32_t before = buffer.GetPosition();
    // A false answer is accepted when exactly four bytes were used, that is, a count with no
    // entries behind it. Starting at 100, a stop at 104 keeps ok as it was, while a stop at any
    // other position makes the whole read fail.
    if (!m_customValues.ReadFromBuffer(buffer)) ok &= buffer.GetPosition() == before + 4;
    ok &= buffer.ReadByte(m_keepAssignees);
    ok &= buffer.ReadInt(m_resultState);
    ok &= buffer.ReadString(m_releaseText);
    return ok;
}

// Has no early return on m_computed, unlike the other parts, so edits made directly to
// m_customValues or the members show up on the next call. The numbers are event part numbers
// followed in places by custom field ids, not defect field numbers.
bool CDefectEventBulkChange::ComputeChangedFields() {
    StartComputing();
    if (m_byUser != -1) m_changedFields.AppendValue(1);
    if (m_date.IsSet()) m_changedFields.AppendValue(2);
    // Part 6 depends on the flag alone: with m_keepAssignees 0 and an empty m_assignees it is
    // still listed, which makes "no assignees" a change of its own.
    if (m_keepAssignees == 0) m_changedFields.AppendValue(6);
    if (!m_timeSpent.IsEmpty()) m_changedFields.AppendValue(4);
    if (HasTexts()) m_changedFields.AppendValue(3);
    for (int32_t i = 1; i <= m_customValues.GetCount(); ++i) {
        const CCustomValue* value = m_customValues.GetValue(i);
        // A custom value counts only with a non-empty text and a number other than -1, so a value
        // stored as empty by SetFromTag stays in the list but is not reported.
        if (!value->m_text.IsEmpty() && value->GetLong() != -1) m_changedFields.AppendValue(value->m_fieldId);
    }
    if (m_resultState != -1) m_changedFields.AppendValue(5);
    if (!m_releaseText.IsEmpty()) m_changedFields.AppendValue(7);
    m_computed = 1;
    m_changesAnything = m_changedFields.GetCount() > 0 ? 1 : 0;
    return m_changesAnything != 0;
}

// The append byte sits between the text and the search string here, while CMultiBulkChange puts
// its flags ahead of all texts. The two layouts are not interchangeable.
bool CGeneralBulkChange::WriteToBuffer(CAXReqBuffer& buffer) const {
    CItemWithDBRecordId::WriteToBuffer(buffer);
    buffer.WriteString(m_text).WriteByte(m_append).WriteString(m_search).WriteString(m_replacement);
    // These seven ids have no markers between them, so this order and the one in ReadFromBuffer
    // must be changed together.
    for (int32_t value : {m_type, m_product, m_enteredBy, m_disposition, m_priority, m_component, m_severity})
        buffer.WriteInt(value);
    buffer.WriteDateTime(m_dateEntered);
    return true;
}

bool CGeneralBulkChange::ReadFromBuffer(CAXReqBuffer& buffer) {
    bool ok = CItemWithDBRecordId::ReadFromBuffer(buffer);
    ok &= buffer.ReadString(m_text);
    ok &= buffer.ReadByte(m_append);
    ok &= buffer.ReadString(m_search);
    ok &= buffer.ReadString(m_replacement);
    for (int32_t* value :
         {&m_type, &m_product, &m_enteredBy, &m_disposition, &m_priority, &m_component, &m_severity})
        ok &= buffer.ReadInt(*value);
    ok &= ReadDate(buffer, m_dateEntered);
    // CGeneralBulkChange does not derive from CMultiBulkChange, so it has to drop the computed
    // result itself.
    m_computed = 0;
    return ok;
}

bool CGeneralBulkChange::ComputeChangedFields() {
    if (m_computed != 0) return m_changesAnything != 0;
    StartComputing();
    if (!m_text.IsEmpty() || !m_search.IsEmpty() || !m_replacement.IsEmpty()) m_changedFields.AppendValue(2);
    // Pairs of value and defect field number; the order of the pairs is the order of the resulting
    // list. Priority 0 and severity 2 with the rest at -1 give 5, 33. A new id member needs a pair
    // here as well as a place in both buffer methods.
    const std::pair<int32_t, int32_t> values[] = {{m_type, 4},         {m_product, 3},  {m_enteredBy, 28},
                                                  {m_disposition, 43}, {m_priority, 5}, {m_component, 24},
                                                  {m_severity, 33}};
    for (const auto& [value, field] : values) {
        if (value != -1) m_changedFields.AppendValue(field);
    }
    if (m_dateEntered.IsSet()) m_changedFields.AppendValue(27);
    m_computed = 1;
    m_changesAnything = m_changedFields.GetCount() > 0 ? 1 : 0;
    return m_changesAnything != 0;
}

// m_name is not written, so on the receiving side it keeps whatever that object already had.
bool CCustomFieldBulkChange::WriteToBuffer(CAXReqBuffer& buffer) const {
    CItemWithDBRecordId::WriteToBuffer(buffer);
    buffer.WriteShort(m_fieldType).WriteShort(m_subtype).WriteDateTime(m_date).WriteDateTime(m_dateTime);
    buffer.WriteString(m_value).WriteString(m_further1).WriteString(m_further2);
    buffer.WriteInt(m_checkChoice).WriteInt(m_listValue);
    m_values.WriteToBuffer(buffer);
    return true;
}

bool CCustomFieldBulkChange::ReadFromBuffer(CAXReqBuffer& buffer) {
    // The picker's values are emptied ahead of the read so that none from an earlier use remain.
    m_values.Clear();
    bool ok = CItemWithDBRecordId::ReadFromBuffer(buffer);
    ok &= buffer.ReadShort(m_fieldType);
    ok &= buffer.ReadShort(m_subtype);
    ok &= ReadDate(buffer, m_date);
    ok &= ReadDate(buffer, m_dateTime);
    ok &= buffer.ReadString(m_value);
    ok &= buffer.ReadString(m_further1);
    ok &= buffer.ReadString(m_further2);
    ok &= buffer.ReadInt(m_checkChoice);
    ok &= buffer.ReadInt(m_listValue);
    ok &= m_values.ReadFromBuffer(buffer);
    return ok;
}

// The list holds bare pointers, so the changes have to be deleted here, before the base class
// gives up its storage.
CBulkEventChangesList::~CBulkEventChangesList() {
    DeleteAll();
}

// Deletes the objects while their pointers can still be fetched, then removes the pointers. The
// list is empty and usable again afterwards.
void CBulkEventChangesList::DeleteAll() {
    for (int32_t i = GetCount(); i >= 1; --i) delete GetChange(i);
    if (GetCount() > 0) RemoveItems(GetCount(), 1);
}

CDefectEventBulkChange* CBulkEventChangesList::Find(int32_t definitionId) const {
    for (int32_t i = 1; i <= GetCount(); ++i) {
        if (GetChange(i)->m_definitionId == definitionId) return GetChange(i);
    }
    return nullptr;
}

// The returned change stays owned by the list. A new one has its definition id set before it is
// appended, so the next Find sees it and no second entry for that definition arises. With its
// other members at their defaults it changes nothing yet.
CDefectEventBulkChange* CBulkEventChangesList::FindOrCreate(int32_t definitionId) {
    if (CDefectEventBulkChange* found = Find(definitionId)) return found;
    auto* change = new CDefectEventBulkChange();
    change->m_definitionId = definitionId;
    // The item stored is the pointer itself, hence the address of the local variable; GetChange
    // hands the same pointer back.
    AppendItem(&change);
    return change;
}

// The new change takes over the old one's position, so the order of definitions is kept. The
// change passed in must not already be in this list, because the entry it replaces is deleted.
bool CBulkEventChangesList::AddOrReplace(CDefectEventBulkChange* change) {
    if (change == nullptr) return false;
    for (int32_t i = 1; i <= GetCount(); ++i) {
        CDefectEventBulkChange* old = GetChange(i);
        if (old->m_definitionId != change->m_definitionId) continue;
        // The slot is overwritten before the old change is deleted, so the list never holds a
        // pointer to a deleted object.
        SetItemAt(i, &change);
        delete old;
        return true;
    }
    return AppendItem(&change) != 0;
}

bool CBulkEventChangesList::WriteToBuffer(CAXReqBuffer& buffer) const {
    return WriteRecordsToBuffer(this, buffer);
}

bool CBulkEventChangesList::ReadFromBuffer(CAXReqBuffer& buffer) {
    int32_t count = 0;
    // The count is checked against the 64-byte minimum per change before anything is allocated, so
    // a count larger than the remaining data cannot start the loop.
    if (!buffer.ReadInt(count) || !buffer.CountFits(count, kMinEventChangeBytes)) return false;
    bool ok = true;
    for (int32_t i = 0; i < count; ++i) {
        auto* change = new CDefectEventBulkChange();
        ok &= change->ReadFromBuffer(buffer);
        // The change is handed over even when its read failed, so it still has an owner; the
        // failure is carried by ok. For definitions 5, 7, 5 the list ends with two entries, the
        // third change standing in first place.
        AddOrReplace(change);
    }
    return ok;
}

// All four parts exist from the start, though the pointers are public and the other methods allow
// for null. The event list cannot be copied, which makes this object non-copyable too and leaves
// each part with one owner.
CBulkFieldChange::CBulkFieldChange()
    : m_general(new CGeneralBulkChange()), m_reportedBy(new CReportedByBulkChange()),
      m_steps(new CStepsToReproduceBulkChange()), m_config(new CComputerConfigBulkChange()) {}

CBulkFieldChange::~CBulkFieldChange() {
    delete m_general;
    delete m_reportedBy;
    delete m_steps;
    delete m_config;
    // Custom changes sit in a plain LList that does not know their type, so they need this
    // explicit call; m_eventChanges deletes its own in its destructor.
    DeleteCustomChanges();
}

void CBulkFieldChange::DeleteCustomChanges() {
    for (int32_t i = m_customChanges.GetCount(); i >= 1; --i) delete GetCustomChange(i);
    if (m_customChanges.GetCount() > 0) m_customChanges.RemoveItems(m_customChanges.GetCount(), 1);
}

namespace {
// A null part is written as a single 0 byte, so the reader can tell it from a part full of
// defaults. The call is virtual and writes the derived part's full form.
void WritePart(const CBulkChange* part, CAXReqBuffer& buffer) {
    buffer.WriteByte(part != nullptr ? 1 : 0);
    if (part != nullptr) part->WriteToBuffer(buffer);
}

template <class T>
bool ReadPart(T*& part, CAXReqBuffer& buffer) {
    uint8_t present = 0;
    if (!buffer.ReadByte(present)) return false;
    // An absent part is no error and leaves the receiver's part as it was. A null part sent to a
    // freshly built CBulkFieldChange therefore arrives as a default part that changes nothing, not
    // as null.
    if (present == 0) return true;
    // An existing part is filled again in place, so pointers to it stay valid; only a null one is
    // allocated.
    if (part == nullptr) part = new T();
    return part->ReadFromBuffer(buffer);
}
}  // namespace

// m_previousEventId is not on the wire, although the other three ids are. A reader keeps its own
// value for it.
bool CBulkFieldChange::WriteToBuffer(CAXReqBuffer& buffer) const {
    CItemWithDBRecordId::WriteToBuffer(buffer);
    buffer.WriteInt(m_furtherValue)
        .WriteInt(m_currentEventId)
        .WriteInt(m_currentCustomId)
        .WriteInt(m_previousCustomId);
    m_defectIds.WriteToBuffer(buffer);
    WritePart(m_general, buffer);
    WritePart(m_reportedBy, buffer);
    WritePart(m_steps, buffer);
    WritePart(m_config, buffer);
    m_eventChanges.WriteToBuffer(buffer);
    const int32_t count = m_customChanges.GetCount();
    buffer.WriteByte(count > 0 ? 1 : 0);
    // With no custom changes the section is the lone 0 byte and no count follows. Two entries, the
    // second null, go out as 1, the i32 2, then 1 and the change, then 0.
    if (count == 0) return true;
    buffer.WriteInt(count);
    for (int32_t i = 1; i <= count; ++i) WritePart(GetCustomChange(i), buffer);
    return true;
}

// Event changes and custom changes are added to what the object already holds, so a fresh object
// is needed to get exactly what was sent. Most failures let the reading go on with ok false; the
// custom changes section returns at once, since it allocates by count.
bool CBulkFieldChange::ReadFromBuffer(CAXReqBuffer& buffer) {
    bool ok = CItemWithDBRecordId::ReadFromBuffer(buffer);
    ok &= buffer.ReadInt(m_furtherValue);
    ok &= buffer.ReadInt(m_currentEventId);
    ok &= buffer.ReadInt(m_currentCustomId);
    ok &= buffer.ReadInt(m_previousCustomId);
    ok &= m_defectIds.ReadFromBuffer(buffer);
    ok &= ReadPart(m_general, buffer);
    ok &= ReadPart(m_reportedBy, buffer);
    ok &= ReadPart(m_steps, buffer);
    ok &= ReadPart(m_config, buffer);
    const uint32_t before = buffer.GetPosition();
    // Same rule as for an event's custom values: a false answer after just the four count bytes is
    // taken as no event changes.
    if (!m_eventChanges.ReadFromBuffer(buffer)) ok &= buffer.GetPosition() == before + 4;
    uint8_t present = 0;
    ok &= buffer.ReadByte(present);
    if (present == 0) return ok;
    int32_t count = 0;
    // Checked with 1 byte per entry, since a null entry is only its presence byte. The stricter
    // size check follows for each entry that is present.
    if (!buffer.ReadInt(count) || !buffer.CountFits(count, 1)) return false;
    for (int32_t i = 0; i < count; ++i) {
        uint8_t entry = 0;
        if (!buffer.ReadByte(entry)) return false;
        // Null entries are skipped and not stored, so the list may end up shorter than count and
        // positions may differ from the sender's.
        if (entry == 0) continue;
        // The presence byte has been read by now, so 52 of the 53 minimum bytes must still be
        // there before a change is allocated.
        if (!buffer.CountFits(1, kMinCustomChangeBytes - 1)) return false;
        auto* change = new CCustomFieldBulkChange();
        ok &= change->ReadFromBuffer(buffer);
        AddCustomChange(change);
    }
    return ok;
}

// Resets the apply-to-all flag behind one tab; other tab numbers have no such flag here and are
// ignored.
void CBulkFieldChange::ClearTabCheckBoxes(int32_t tab) {
    switch (tab) {
        case 2:
            if (m_reportedBy != nullptr) m_reportedBy->m_applyToAll = 0;
            break;
        case 3:
            if (m_steps != nullptr) m_steps->m_applyToAll = 0;
            break;
        case 4:
            if (m_config != nullptr) m_config->m_applyToAll = 0;
            break;
        // Works on the current event, not the previous one that SetFromTag fills. An event change
        // is created if the definition has none yet.
        case 5: m_eventChanges.FindOrCreate(m_currentEventId)->m_applyToAll = 0; break;
        default: break;
    }
}

// The field id is kept in the record id of the change. Null entries are passed over and the first
// match wins.
CCustomFieldBulkChange* CBulkFieldChange::FindCustomFieldChange(int32_t fieldId) const {
    for (int32_t i = 1; i <= m_customChanges.GetCount(); ++i) {
        CCustomFieldBulkChange* change = GetCustomChange(i);
        if (change != nullptr && change->m_recordId == fieldId) return change;
    }
    return nullptr;
}

// Works in two passes over the tag: the first switch turns away empty texts and deals with event
// field numbers, the second stores the value of a listed code. A return of 0 means the tag was
// handled, not that something was stored; a null part or an unknown custom field is skipped
// silently.
int32_t CBulkFieldChange::SetFromTag(int32_t tag, const CAXString& text, CNVLookup* lookup) {
    const bool empty = text.IsEmpty();
    // Text that is not a number gives 0, and 0 counts as a change in ComputeChangedFields. To
    // leave an id alone the text has to be "-1" or empty.
    const int32_t number = std::atoi(text.GetCString());
    // A text that cannot be parsed clears the date instead of keeping the earlier one, so no old
    // date is applied by mistake.
    auto parseDate = [&text](CNVDate& date) {
        if (!date.ParseLocaleDate(text.GetCString())) date.Clear();
    };
    // Event tags go to the previous event id, which the DFTA tag shifts. The change is created on
    // first use, so merely touching an event tag adds an entry.
    auto eventChange = [this]() { return m_eventChanges.FindOrCreate(m_previousEventId); };
    // The index picks the target: 0 text, 1 search, 2 replacement. The computed result is dropped
    // because these texts decide whether the part's text field is listed.
    auto setMultiText = [&](CMultiBulkChange* part, int32_t which) {
        if (part == nullptr) return;
        CAXString* targets[] = {&part->m_text, &part->m_search, &part->m_replacement};
        *targets[which] = text;
        part->m_computed = 0;
    };
    // Only the number 2 turns appending on; any other number turns it off. The flag never adds a
    // field number, so the computed result may stay.
    auto setAppend = [&](CMultiBulkChange* part) {
        if (part != nullptr) part->m_append = number == 2 ? 1 : 0;
    };
    // Takes a pointer to member, so one body serves all seven ids and none of them can miss the
    // reset of m_computed.
    auto setGeneral = [&](int32_t CGeneralBulkChange::*member) {
        if (m_general == nullptr) return;
        m_general->*member = number;
        m_general->m_computed = 0;
    };
    // Codes whose empty text changes nothing.
    switch (tag) {
        // Each code handled by the second switch must be listed here too. One left out would fall
        // to the default branch and be treated as a custom event field number.
        case AXFourCC("SUMT"):
        case AXFourCC("SUMS"):
        case AXFourCC("SUMR"):
        case AXFourCC("SUMA"):
        case AXFourCC("DESC"):
        case AXFourCC("DESS"):
        case AXFourCC("DESR"):
        case AXFourCC("DAPP"):
        case AXFourCC("STEP"):
        case AXFourCC("STES"):
        case AXFourCC("STER"):
        case AXFourCC("STPA"):
        case AXFourCC("HWSW"):
        case AXFourCC("HWSS"):
        case AXFourCC("HWSR"):
        case AXFourCC("OTHA"):
        case AXFourCC("NOTE"):
        case AXFourCC("NOTS"):
        case AXFourCC("NOTR"):
        case AXFourCC("NOTA"):
        case AXFourCC("APLY"):
        case AXFourCC("APLS"):
        case AXFourCC("APLG"):
        case AXFourCC("APLA"):
        case AXFourCC("TYPE"):
        case AXFourCC("PRDT"):
        case AXFourCC("ENTR"):
        case AXFourCC("DISP"):
        case AXFourCC("PRIO"):
        case AXFourCC("COMP"):
        case AXFourCC("SEVE"):
        case AXFourCC("DATE"):
        case AXFourCC("FDBY"):
        case AXFourCC("FDAT"):
        case AXFourCC("FVER"):
        case AXFourCC("REPR"):
        case AXFourCC("CNFG"):
        case AXFourCC("EVBY"):
        case AXFourCC("EDTE"):
        case AXFourCC("RSLT"):
        case AXFourCC("TIME"):
        case AXFourCC("RNOT"):
        case AXFourCC("ASSR"):
        case AXFourCC("ASST"):
        case AXFourCC("DFTA"):
        case AXFourCC("CUST"):
        case AXFourCC("CUSV"):
            if (empty) return 3;
            break;
        default: {
            // Fetched ahead of the range check, so even a refused number leaves an event change
            // for the previous event id.
            CDefectEventBulkChange* change = eventChange();
            // Only the low 16 bits count, read as signed: 299 is refused, 300 accepted, and 40000
            // becomes -25536 and is refused.
            if (static_cast<int16_t>(tag & 0xFFFF) < 300) return 1;
            const CAXFieldDefinitionList* definitions = FieldDefinitions(lookup);
            const CAXFieldDefinition* field =
                definitions != nullptr ? definitions->Find(kRecordKindDefect, change->m_definitionId,
                                                           static_cast<int16_t>(tag & 0xFFFF))
                                       : nullptr;
            // Without a matching definition the number itself serves as the field id and the text
            // is stored unconverted.
            const int32_t fieldId = field != nullptr ? field->m_recordId : (tag & 0xFFFF);
            CAXString value(text);
            if (field != nullptr && field->m_FieldType == kFieldTypeCheckBox) {
                value = text.CompareText("N") == 0 ? "N" : "Y";
            } else if (field != nullptr && field->m_FieldType == kFieldTypeDate) {
                // A date that cannot be parsed is stored as an empty value, which
                // ComputeChangedFields then leaves out.
                value.Empty();
                CNVDate date;
                // Stored as every date value is: its stamp.
                if (date.ParseLocaleDate(text.GetCString())) date.FormatStamp(value);
            }
            change->m_customValues.SetValueText(fieldId, value);
            // Unlike the listed codes, an empty text has been stored by this point; the 3 only
            // reports that it was empty.
            return empty ? 3 : 0;
        }
    }
    switch (tag) {
        case AXFourCC("SUMT"):
        case AXFourCC("SUMS"):
        case AXFourCC("SUMR"):
            if (m_general != nullptr) {
                CAXString* targets[] = {&m_general->m_text, &m_general->m_search, &m_general->m_replacement};
                *targets[tag == AXFourCC("SUMT") ? 0 : (tag == AXFourCC("SUMS") ? 1 : 2)] = text;
                m_general->m_computed = 0;
            }
            break;
        case AXFourCC("SUMA"):
            if (m_general != nullptr) m_general->m_append = number == 2 ? 1 : 0;
            break;
        case AXFourCC("DESC"): setMultiText(m_reportedBy, 0); break;
        case AXFourCC("DESS"): setMultiText(m_reportedBy, 1); break;
        case AXFourCC("DESR"): setMultiText(m_reportedBy, 2); break;
        case AXFourCC("DAPP"): setAppend(m_reportedBy); break;
        case AXFourCC("STEP"): setMultiText(m_steps, 0); break;
        case AXFourCC("STES"): setMultiText(m_steps, 1); break;
        case AXFourCC("STER"): setMultiText(m_steps, 2); break;
        case AXFourCC("STPA"): setAppend(m_steps); break;
        case AXFourCC("HWSW"): setMultiText(m_config, 0); break;
        case AXFourCC("HWSS"): setMultiText(m_config, 1); break;
        case AXFourCC("HWSR"): setMultiText(m_config, 2); break;
        case AXFourCC("OTHA"): setAppend(m_config); break;
        case AXFourCC("NOTE"): setMultiText(eventChange(), 0); break;
        case AXFourCC("NOTS"): setMultiText(eventChange(), 1); break;
        case AXFourCC("NOTR"): setMultiText(eventChange(), 2); break;
        case AXFourCC("NOTA"): setAppend(eventChange()); break;
        // Any non-empty text sets the flag, even "0". Clearing it is the job of
        // ClearTabCheckBoxes.
        case AXFourCC("APLY"):
            if (m_reportedBy != nullptr) m_reportedBy->m_applyToAll = 1;
            break;
        case AXFourCC("APLS"):
            if (m_steps != nullptr) m_steps->m_applyToAll = 1;
            break;
        case AXFourCC("APLG"):
            if (m_config != nullptr) m_config->m_applyToAll = 1;
            break;
        case AXFourCC("APLA"): eventChange()->m_applyToAll = 1; break;
        case AXFourCC("TYPE"): setGeneral(&CGeneralBulkChange::m_type); break;
        case AXFourCC("PRDT"): setGeneral(&CGeneralBulkChange::m_product); break;
        case AXFourCC("ENTR"): setGeneral(&CGeneralBulkChange::m_enteredBy); break;
        case AXFourCC("DISP"): setGeneral(&CGeneralBulkChange::m_disposition); break;
        case AXFourCC("PRIO"): setGeneral(&CGeneralBulkChange::m_priority); break;
        case AXFourCC("COMP"): setGeneral(&CGeneralBulkChange::m_component); break;
        case AXFourCC("SEVE"): setGeneral(&CGeneralBulkChange::m_severity); break;
        case AXFourCC("DATE"):
            if (m_general != nullptr) {
                parseDate(m_general->m_dateEntered);
                m_general->m_computed = 0;
            }
            break;
        case AXFourCC("FDBY"):
            if (m_reportedBy != nullptr) m_reportedBy->m_foundBy = number;
            break;
        case AXFourCC("FDAT"):
            if (m_reportedBy != nullptr) parseDate(m_reportedBy->m_dateFound);
            break;
        case AXFourCC("FVER"):
            if (m_reportedBy != nullptr) m_reportedBy->m_versionFound = number;
            break;
        case AXFourCC("REPR"):
            if (m_steps != nullptr) m_steps->m_reproduced = number;
            break;
        case AXFourCC("CNFG"):
            if (m_config != nullptr) m_config->m_configId = number;
            break;
        case AXFourCC("EVBY"): eventChange()->m_byUser = number; break;
        case AXFourCC("EDTE"): parseDate(eventChange()->m_date); break;
        case AXFourCC("RSLT"): eventChange()->m_resultState = number; break;
        case AXFourCC("TIME"): eventChange()->m_timeSpent = text; break;
        case AXFourCC("RNOT"): eventChange()->m_releaseText = text; break;
        case AXFourCC("ASSR"): {
            CDefectEventBulkChange* change = eventChange();
            // Choice 1 keeps the assignees as they are, so a list collected earlier is dropped.
            // Every other choice allows a new list.
            if (number == 1) {
                if (change->m_assignees.GetCount() > 0)
                    change->m_assignees.RemoveItems(change->m_assignees.GetCount(), 1);
                change->m_keepAssignees = 1;
            } else {
                change->m_keepAssignees = 0;
            }
            break;
        }
        case AXFourCC("ASST"): {
            CDefectEventBulkChange* change = eventChange();
            if (change->m_assignees.GetCount() > 0)
                change->m_assignees.RemoveItems(change->m_assignees.GetCount(), 1);
            // The list is taken only once ASSR has cleared m_keepAssignees, which starts at 1.
            // ASSR must therefore come before ASST; in the other order the names are ignored and
            // the list stays empty.
            if (change->m_keepAssignees == 0) change->m_assignees.ParseList(text);
            break;
        }
        case AXFourCC("DFTA"):
            // Event values that follow belong to the event selected before this one. From the
            // defaults, DFTA "7" gives previous 1 and current 7, so a NOTE goes to definition 1;
            // after a further DFTA "9" a NOTE goes to definition 7.
            m_previousEventId = m_currentEventId;
            m_currentEventId = number;
            break;
        case AXFourCC("CUST"):
            // Shifts in the same way for custom fields: after CUST "12" and CUST "15", a CUSV is
            // meant for field 12.
            m_previousCustomId = m_currentCustomId;
            m_currentCustomId = number;
            break;
        case AXFourCC("CUSV"): {
            // Looked up but never created, as the field's type has to be known already to choose
            // the member to fill.
            CCustomFieldBulkChange* change = FindCustomFieldChange(m_previousCustomId);
            if (change == nullptr) break;
            switch (change->m_fieldType) {
                case 1: change->m_listValue = number; break;
                case 2: change->m_value = text; break;
                case 3: change->m_checkChoice = number; break;
                case 4:
                    // The subtype decides between two separate members, and only the chosen one is
                    // touched.
                    if (change->m_subtype == 3) {
                        if (!change->m_dateTime.ParseLocale(0, text.GetCString())) change->m_dateTime.Clear();
                    } else {
                        parseDate(change->m_date);
                    }
                    break;
                default: break;
            }
            break;
        }
        default: break;
    }
    return 0;
}

// The output is emptied first, so on false the caller holds an empty text and must go by the
// return value: an empty text with true is a real change.
bool CCustomFieldBulkChange::NewValueText(CAXString& text, CNVLookup* lookup) const {
    text.Empty();
    switch (m_fieldType) {
        case kFieldTypeEditBox: text = m_value; return !m_value.IsEmpty();
        case kFieldTypePopup:
            if (m_listValue == -1) return false;
            text.SetUInt(static_cast<uint32_t>(m_listValue));
            return true;
        case kFieldTypeVersionPopup:
            // A version menu keeps the version's name, as every other path stores it.
            if (m_listValue == -1) return false;
            // For id 0 the text stays empty and true is returned, which empties the field, whereas
            // -1 above means no change.
            if (m_listValue != 0) text = PickListItemName(lookup, AXFourCC("vrsn"), m_listValue);
            return true;
        case kFieldTypeCheckBox:
            // The default choice of -4 fails this test, so an untouched check box changes nothing.
            if (m_checkChoice != 0 && m_checkChoice != 1) return false;
            text = m_checkChoice == 1 ? "Y" : "N";
            return true;
        case kFieldTypeDate:
            if (m_subtype == kFieldOptsDateTime) {
                if (!m_dateTime.IsSet()) return false;
                m_dateTime.FormatStamp(text);
            } else {
                if (!m_date.IsSet()) return false;
                m_date.FormatStamp(text);
            }
            return true;
        default: return false;
    }
}
