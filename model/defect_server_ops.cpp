// Server-side operations of defects, their events, reported-by records and
// attachments: list accessors and deletions for the cache and the change
// history, look-ups for reports and mails, and the files of attachments that
// arrive inside bug-reporter files.
#include <sys/stat.h>

#include <cstdio>
#include <memory>

#include "model/attachment.h"
#include "model/custom_value.h"
#include "model/defect.h"
#include "model/event.h"
#include "model/field_definition.h"
#include "model/field_item_name.h"
#include "model/field_security.h"
#include "model/history.h"
#include "model/lookup.h"
#include "model/record_kinds.h"
#include "model/relational_field.h"
#include "model/reported_by.h"
#include "model/scc_file.h"

namespace {

// The first reported-by record's state id: entering state 1 without an event
// counts from the date found.
constexpr int32_t kFirstState = 1;

// MacBinary: the header is 128 bytes; the big-endian fork lengths sit at 83 and 87.
constexpr uint32_t kMacBinaryHeader = 128;
constexpr uint32_t kDataForkOffset = 83;
constexpr uint32_t kResourceForkOffset = 87;

// The bytes are put together one by one, so neither the host's byte order nor the odd offsets
// matter. The casts come before the shifts so that a top byte of 0x80 or more is not shifted into
// a sign bit. For example, 00 00 01 02 gives 258.
uint32_t BigEndian32(const uint8_t* bytes) {
    return (static_cast<uint32_t>(bytes[0]) << 24) | (static_cast<uint32_t>(bytes[1]) << 16) |
           (static_cast<uint32_t>(bytes[2]) << 8) | static_cast<uint32_t>(bytes[3]);
}

}  // namespace

// ---------------------------------------------------------------- CDefect

void CDefect::SetNotificationList(CAdvDynamicArray* ids) {
    // Takes ownership of ids: the array is freed on return, so the caller must pass one made with
    // new and not use it afterwards. A null ids just empties the list.
    std::unique_ptr<CAdvDynamicArray> owned(ids);
    // RemoveItems takes the number of items first and the 1-based position second, so this clears
    // the whole list.
    if (m_notifyList.GetCount() > 0) m_notifyList.RemoveItems(m_notifyList.GetCount(), 1);
    if (owned) m_notifyList.CopyFrom(*owned);
}

// Returns 0 when the defect has no event of that definition.
int32_t CDefect::GetLatestEventUser(int32_t definitionId) const {
    const CNVEvent* event = m_events.LatestOfDefinition(definitionId);
    return event != nullptr ? event->m_byUser : 0;
}

const CDefectHistoryEvent* CDefect::GetHistoryAt(int32_t index) const {
    return index >= 1 && index <= m_history.GetCount() ? m_history.GetEntry(index) : nullptr;
}

// A null upTo drops the whole history; otherwise the entries dated up to and including upTo go and
// later ones stay.
void CDefect::DeleteHistory(const CNVBaseDateTime* upTo) {
    if (upTo == nullptr) {
        m_history.DeleteAll();
        return;
    }
    // Runs backwards because a removal moves the later entries down; going forwards would skip the
    // entry after each removed one.
    for (int32_t i = m_history.GetCount(); i >= 1; --i) {
        const CDefectHistoryEvent* entry = m_history.GetEntry(i);
        if (entry == nullptr || entry->m_date.Compare(*upTo, false) > 0) continue;
        m_history.RemoveEntryAt(i);
    }
}

SCCFileRecord* CDefect::GetSourceFileAt(int32_t index) const {
    return index >= 1 && index <= m_sccFiles.GetCount() ? m_sccFiles.GetFile(index) : nullptr;
}

// Takes the record out of the list before deleting it, so the list never holds a pointer to a
// freed record. Pointers obtained earlier from GetSourceFileAt for this record are dead
// afterwards.
bool CDefect::DeleteSourceFileAt(int32_t index) {
    SCCFileRecord* file = GetSourceFileAt(index);
    if (file == nullptr) return false;
    m_sccFiles.RemoveItems(1, index);
    delete file;
    return true;
}

// Leaves date untouched when it returns false, which happens both for an open defect and for a
// closed one without a closing event.
bool CDefect::GetClosedDate(CNVBaseDateTime& date) const {
    if (!IsClosed()) return false;
    const CNVEvent* closing = m_events.GetClosingEvent();
    if (closing == nullptr) return false;
    date = closing->m_date;
    return true;
}

int32_t CDefect::GetClosedByUser() const {
    if (!IsClosed()) return 0;
    const CNVEvent* closing = m_events.GetClosingEvent();
    return closing != nullptr ? closing->m_byUser : 0;
}

// Handles only custom fields of the defect itself; a definition with a nonzero m_EntityRID is
// ignored. The loop does not stop at the first match, so duplicate values of the same field go
// too.
void CDefect::RemoveCustomFieldValue(const CAXFieldDefinition* definition) {
    if (definition == nullptr || definition->m_EntityRID != 0 || !definition->IsCustomField()) return;
    for (int32_t i = m_customValues.GetCount(); i >= 1; --i) {
        CCustomValue* value = m_customValues.GetValue(i);
        if (value == nullptr || value->m_fieldId != definition->m_recordId) continue;
        m_customValues.RemoveItems(1, i);
        delete value;
    }
}

// Swaps one stored value id for another. A field with a nonzero m_EntityRID lives in the events,
// so the event list does the work and the result tells whether at least one value was replaced.
bool CDefect::ReplaceCustomValueId(const CAXFieldDefinition* definition, int32_t oldId, int32_t newId) {
    if (definition == nullptr) return false;
    if (definition->m_EntityRID != 0) return m_events.ReplaceCustomValueInAll(definition, oldId, newId) > 0;
    CCustomValue* value = m_customValues.FindByFieldId(definition->m_recordId);
    // The ids are kept as text. The empty check comes before the number check so that an unset
    // value is not taken for a match when oldId is 0.
    if (value == nullptr || value->m_text.IsEmpty() || value->GetLong() != oldId) return false;
    value->m_text.SetInt(newId);
    value->SetChanged(true);
    return true;
}

// Fields without text are left out, and -1.0 means that none had any, which keeps "nothing
// entered" apart from a true sum of 0. Texts "2.5", "" and "4" give 6.5.
double CDefect::SumFieldValues(const CAdvDynamicArray& fields, CNVLookup* lookup) const {
    double sum = 0.0;
    bool any = false;
    for (int32_t i = 1; i <= fields.GetCount(); ++i) {
        CAXString text;
        if (!GetFieldText(fields.GetValueAt(i), text, lookup) || text.IsEmpty()) continue;
        sum += text.ToDouble();
        any = true;
    }
    return any ? sum : -1.0;
}

// Appends to ids without clearing it, so the returned count includes whatever the caller already
// had there. The same user can appear more than once. Since null records are skipped, indexes is
// what ties an id back to its record position.
int32_t CDefect::GetFoundByUserIds(CAdvDynamicArray& ids, CAdvDynamicArray* indexes) const {
    for (int32_t i = 1; i <= m_reportedBy.GetCount(); ++i) {
        const CReportedByRecord* record = m_reportedBy.GetRecord(i);
        if (record == nullptr) continue;
        ids.AppendValue(record->m_foundBy);
        if (indexes != nullptr) indexes->AppendValue(i);
    }
    return ids.GetCount();
}

// The pointer leads into the first record itself, so it must not be kept once that record may be
// removed.
const CNVDate* CDefect::GetFirstDateFound() const {
    const CReportedByRecord* first = m_reportedBy.GetRecord(1);
    return first != nullptr ? &first->m_dateFound : nullptr;
}

void CDefect::CopyFirstDateFound(CNVBaseDateTime& date) const {
    if (const CNVDate* found = GetFirstDateFound())
        date = *found;
    else
        date.Clear();
}

// Searches from the end of the list, so the last matching event in list order wins. Deleted events
// and events with a parent (m_parentId other than -1) do not count. When it returns false, date is
// unchanged.
bool CDefect::GetDateEnteredState(CNVBaseDateTime& date, int32_t stateId) const {
    for (int32_t i = m_events.GetCount(); i >= 1; --i) {
        const CNVEvent* event = m_events.GetEvent(i);
        if (event == nullptr || event->IsDeleted() || event->m_parentId != -1 ||
            event->m_resultState != stateId)
            continue;
        date = event->m_date;
        return true;
    }
    if (stateId != kFirstState) return false;
    const CNVDate* found = GetFirstDateFound();
    if (found == nullptr) return false;
    date = *found;
    return true;
}

namespace {

// Field numbers that field relationships treat apart.
constexpr int32_t kFieldReproduced = 11;
constexpr int32_t kFieldVersionFound = 12;
constexpr int32_t kFieldTestConfig = 13;

const CAXFieldDefinition* CustomDefectField(CAXLookup* lookup, int32_t field) {
    const CAXFieldDefinitionList* definitions = lookup != nullptr ? lookup->m_fieldDefinitions.list : nullptr;
    return definitions != nullptr ? definitions->Find(kRecordKindDefect, 0, static_cast<int16_t>(field))
                                  : nullptr;
}

// A defect-level value id: the pick-list fields and custom pop-up fields.
int32_t ValueOf(const CDefect& defect, int32_t field, CAXLookup* lookup) {
    // Custom values are filed under the definition's record id, not the field number, so the
    // definition has to be found first. Without one the value reads as 0.
    if (field > kFirstCustomFieldId) {
        const CAXFieldDefinition* definition = CustomDefectField(lookup, field);
        return definition != nullptr ? defect.m_customValues.GetValueLong(definition->m_recordId) : 0;
    }
    return defect.GetFieldIntValue(field, 1);
}

// Relationships chain children to parents; a chain longer than this can
// only be a loop that the stored relationships should never hold.
constexpr int32_t kMaxRelationshipDepth = 64;
// Counted per thread, so that relationship passes running at the same time in different threads do
// not add up to a false loop.
thread_local int32_t g_relationshipDepth = 0;

// Lives for one call of ApplyFieldRelationships; the destructor lowers the count on every return
// path. 64 nested calls pass, and the 65th is reported as too deep.
struct DepthGuard {
    DepthGuard() { ++g_relationshipDepth; }
    ~DepthGuard() { --g_relationshipDepth; }
    bool TooDeep() const { return g_relationshipDepth > kMaxRelationshipDepth; }
};

// Levels 1 and 2 both count as protected. The lookup differs for stored and new defects, and
// without a security list nothing is protected.
bool IsProtected(const CFieldSecurityList* security, int32_t field, bool stored) {
    if (security == nullptr) return false;
    const int16_t level = security->GetFieldSecurity(field, stored ? 2 : 1);
    return level == 1 || level == 2;
}

}  // namespace

// Clears child values that the parent's present value does not allow, then goes down to the
// children's children. Parent 0 starts from every root field. With previous given, only parents
// whose value differs from it are followed. The fields cleared are appended to changed. The result
// is false only when version found is passed as the parent; results of nested calls are not passed
// up.
bool CDefect::ApplyFieldRelationships(int32_t parent, CAXLookup* lookup, int32_t recordKind,
                                      const CFieldSecurityList* security, bool versionByName,
                                      const CDefect* previous, CAdvDynamicArray* changed) {
    const CRelationalFieldRecordList* relationships =
        lookup != nullptr ? lookup->m_relationships.list : nullptr;
    if (relationships == nullptr) return true;
    if (parent == 0) {
        std::unique_ptr<CAdvDynamicArray> roots(relationships->GetRootParentFields());
        for (int32_t i = roots ? roots->GetCount() : 0; i >= 1; --i)
            ApplyFieldRelationships(roots->GetValueAt(i), lookup, recordKind, security, versionByName,
                                    previous, changed);
        return true;
    }
    if (parent == kFieldVersionFound) return false;
    const DepthGuard depth;
    if (depth.TooDeep()) return true;
    const int32_t parentValue = ValueOf(*this, parent, lookup);
    // Ends the whole branch, not just this level: the children are neither checked nor descended
    // into. A child cleared earlier in the same pass normally differs from previous, so the
    // descent goes on through it.
    if (previous != nullptr && ValueOf(*previous, parent, lookup) == parentValue) return true;
    std::unique_ptr<LList> relations(relationships->GetRelationsOfParentField(parent));
    auto note = [changed](int32_t field) {
        if (changed != nullptr) changed->AppendValue(field);
    };
    for (int32_t i = relations ? relations->GetCount() : 0; i >= 1; --i) {
        const auto* relation = static_cast<const CRelationalFieldRecord*>(relations->GetItemPtrAt(i));
        if (relation == nullptr) continue;
        const int32_t child = relation->m_childFieldId;
        // A protected child keeps its value even if it is not allowed, and the fields below it are
        // not visited through this relation. A record id of -1 is taken as a defect not stored
        // yet.
        if (IsProtected(security, child, m_recordId != -1)) continue;
        auto allowed = [&](int32_t value) { return relation->IsChildValueAllowed(parentValue, value); };
        // These two fields exist once per reported-by record, so each record is tested on its own.
        // If two of three records are cleared, the field is appended to changed twice. The descent
        // ends here.
        if (child == kFieldReproduced || child == kFieldTestConfig) {
            for (int32_t r = GetReportedByCount(); r >= 1; --r) {
                if (allowed(GetFieldIntValue(child, r))) continue;
                SetFieldIntValue(lookup, child, 0, r);
                note(child);
            }
        } else if (child == kFieldVersionFound) {
            // The version is held as text while relationships compare ids, so it is checked only
            // when the caller allows the look-up by name.
            if (!versionByName) continue;
            for (int32_t r = GetReportedByCount(); r >= 1; --r) {
                CReportedByRecord* record = GetReportedByAt(r);
                const int32_t value = lookup->FindIdByName(AXFourCC("vrsn"), record->m_versionFound);
                if (allowed(value)) continue;
                record->m_versionFound.Empty();
                // The defect keeps copies of the first record's values; without this they would
                // still show the version just cleared.
                if (r == 1) SyncFirstReportedBy();
                note(child);
            }
        } else {
            // The child is cleared before the descent so that its own children are checked against
            // the new value. If parent value 3 does not allow child value 7, the child becomes 0
            // and the next level is tested against 0.
            if (!allowed(ValueOf(*this, child, lookup))) {
                SetFieldIntValue(lookup, child, 0, 1);
                note(child);
            }
            ApplyFieldRelationships(child, lookup, recordKind, security, versionByName, previous, changed);
        }
    }
    return true;
}

// ---------------------------------------------------------------- events

bool CNVEvent::DeleteAttachmentAt(int32_t index) {
    CFileAttachment* attachment = m_attachments.GetAttachment(index);
    if (attachment == nullptr) return false;
    m_attachments.RemoveItems(1, index);
    delete attachment;
    return true;
}

// Top-level events carry -1 as their parent, so passing -1 as oldId would put all of them under
// newId.
void CNVEventList::ReplaceParentId(int32_t oldId, int32_t newId) {
    for (int32_t i = 1; i <= GetCount(); ++i) {
        CNVEvent* event = GetEvent(i);
        if (event != nullptr && event->m_parentId == oldId) event->m_parentId = newId;
    }
}

// "Latest" means nearest to the end of the list; dates are not compared, so the result relies on
// the list being in date order.
CNVEvent* CNVEventList::FindLatestOfKind(int32_t definitionId) const {
    for (int32_t i = GetCount(); i >= 1; --i) {
        CNVEvent* event = GetEvent(i);
        if (event != nullptr && event->m_definitionId == definitionId) return event;
    }
    return nullptr;
}

// Hands out the events last to first. They are the list's own objects, not copies, so whoever
// receives them must not delete them.
void CNVEventList::CollectOfKind(LList& out, int32_t definitionId) const {
    for (int32_t i = GetCount(); i >= 1; --i) {
        CNVEvent* event = GetEvent(i);
        if (event != nullptr && event->m_definitionId == definitionId) out.AppendIfNotNull(event);
    }
}

// Unlike FindLatestOfKind, this compares dates and does not depend on list order. On equal dates
// the event later in the list wins, because of the >=. Unless all is set, events with a parent are
// passed over.
CNVEvent* CNVEventList::GetLatestEvent(bool all) const {
    CNVEvent* pick = nullptr;
    for (int32_t i = 1; i <= GetCount(); ++i) {
        CNVEvent* event = GetEvent(i);
        if (event == nullptr || (!all && event->m_parentId != -1)) continue;
        if (pick == nullptr || event->m_date.Compare(pick->m_date, true) >= 0) pick = event;
    }
    return pick;
}

// ---------------------------------------------------------------- reported-by records

CReportedByRecord* CReportedByRecord::Clone() const {
    // The record id and sequence are copied too, so the copy has the same identity until the
    // caller changes it. The changed flag is not carried over; MergeDefect sets it on its copies
    // itself.
    auto* copy = new CReportedByRecord();
    copy->m_recordId = m_recordId;
    copy->m_sequence = m_sequence;
    copy->m_foundBy = m_foundBy;
    copy->m_contact = m_contact;
    copy->m_dateFound = m_dateFound;
    copy->m_versionFound = m_versionFound;
    copy->m_description = m_description;
    copy->m_reproducedId = m_reproducedId;
    copy->m_steps = m_steps;
    copy->m_otherHwSw = m_otherHwSw;
    copy->m_configKind = m_configKind;
    copy->m_configId = m_configId;
    // Attachments are cloned rather than shared, because each record deletes its own; a shared one
    // could be freed twice.
    for (int32_t i = 1; i <= m_attachments.GetCount(); ++i) {
        if (const CFileAttachment* attachment = m_attachments.GetAttachment(i))
            copy->m_attachments.AppendIfNotNull(attachment->Clone());
    }
    return copy;
}

bool CReportedByRecord::DeleteAttachmentAt(int32_t index) {
    CFileAttachment* attachment = m_attachments.GetAttachment(index);
    if (attachment == nullptr) return false;
    m_attachments.RemoveItems(1, index);
    delete attachment;
    return true;
}

// index receives the 1-based position. It is set to 0 up front, so a miss leaves 0 there along
// with the null result.
CReportedByRecord* CReportedByRecordList::FindById(int32_t recordId, int32_t* index) const {
    if (index != nullptr) *index = 0;
    for (int32_t i = 1; i <= GetCount(); ++i) {
        CReportedByRecord* record = GetRecord(i);
        if (record == nullptr || record->m_recordId != recordId) continue;
        if (index != nullptr) *index = i;
        return record;
    }
    return nullptr;
}

// ---------------------------------------------------------------- attachments

CFileAttachment::CFileAttachment(const CAXString& path) {
    SetPath(path);
    m_workingText = path;
    m_type = 2;
    struct stat info {};
    // m_fileSize is a signed 32-bit number, so a size above 2,147,483,647 bytes is not stored. The
    // size also keeps its initial value when the path is empty or the file cannot be queried.
    if (!path.IsEmpty() && stat(path.GetCString(), &info) == 0 && info.st_size <= 0x7FFFFFFF)
        m_fileSize = static_cast<int32_t>(info.st_size);
}

// Unlike the reported-by clone, this one carries the changed and deleted flags along, so a deleted
// attachment stays marked as deleted in the copy.
CFileAttachment* CFileAttachment::Clone() const {
    auto* copy = new CFileAttachment();
    copy->m_recordId = m_recordId;
    copy->m_changed = m_changed;
    copy->m_deleted = m_deleted;
    copy->m_type = m_type;
    copy->m_compressed = m_compressed;
    copy->m_fileName = m_fileName;
    copy->m_localPath = m_localPath;
    copy->m_fileType = m_fileType;
    copy->m_creator = m_creator;
    copy->m_dateCreated = m_dateCreated;
    copy->m_dateModified = m_dateModified;
    copy->m_fileSize = m_fileSize;
    copy->m_workingText = m_workingText;
    copy->m_archivedName = m_archivedName;
    return copy;
}

// Returns 0 on success and 1 on failure. Null data is accepted with length 0 and gives an empty
// file. An existing file at path is overwritten.
int32_t CFileAttachment::WriteDataToFile(const char* path, const uint8_t* data, uint32_t length) const {
    if (path == nullptr || (data == nullptr && length > 0)) return 1;
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr) return 1;
    const uint8_t* from = data;
    uint32_t count = length;
    // The length test must come first: it keeps the reads at 83 and 87 inside the data and the
    // subtraction below from wrapping round.
    if (m_type == 1 && length >= kMacBinaryHeader) {
        const uint32_t dataFork = BigEndian32(data + kDataForkOffset);
        const uint32_t resourceFork = BigEndian32(data + kResourceForkOffset);
        // The fork length is bounded by the bytes that follow the header.
        if (resourceFork == 0 && dataFork != 0 && dataFork <= length - kMacBinaryHeader) {
            // Only the data fork is written, without the header or anything after the fork. With
            // 1000 bytes and a fork length of 800, which is within the 872 after the header, bytes
            // 128 to 927 go out. If the fork lengths do not fit these conditions, the whole
            // content is written as it came.
            from = data + kMacBinaryHeader;
            count = dataFork;
        }
    }
    // The zero check keeps a null data pointer from reaching fwrite.
    const bool written = count == 0 || std::fwrite(from, 1, count, file) == count;
    // Closed in a statement of its own so that the file is closed even after a failed write.
    // Buffered data may fail to reach the disk only at this point, so the result of fclose counts
    // too.
    const bool closed = std::fclose(file) == 0;
    return written && closed ? 0 : 1;
}
