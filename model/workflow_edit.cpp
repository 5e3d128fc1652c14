/*
 * Holds the editable form of a workflow: its states, its events with their own fields, and the
 * transition entries that list which events a state allows and how the resulting states rank. New
 * items live under temporary ids until they have a database id, and those ids travel with the
 * lists through the request buffers. Event setters switch the matching part fields on or off, so
 * flags and fields stay in step. Checks and refusals return false and leave a text in the caller's
 * message. Changing an event does not touch the transition entries; RefreshTransitionsForEvent has
 * to be called afterwards to bring them in line.
 */
#include "model/workflow_edit.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "foundation/values/ax_dropdown.h"
#include "foundation/values/ax_file.h"
#include "foundation/values/ax_req_buffer.h"
#include "foundation/values/ax_string_list.h"
#include "model/bitmap.h"

namespace {

constexpr const char* kObjectInvalid = "The object was invalid.";
constexpr const char* kDefaultStateReason = "You cannot deactivate or delete the default state.  Select a "
                                            "new default state on the Transitions tab before "
                                            "performing this action.";

// How each part's field is made: labels, long labels and codes (the event's
// name or its first three letters stand for %s) and the control it uses.
struct PartPattern {
    int32_t part;
    const char* label;
    const char* longLabel;
    const char* code;
    int16_t fieldType;
    int32_t fieldOpts;
};

// Short labels such as "Date" can do without the event's name because they need to be unique only
// within one event. The long labels and codes are checked across events and record fields, so each
// of those patterns contains %s; keep that when adding a part.
constexpr PartPattern kPartPatterns[] = {
    {1, "%s By", "%s By User", "%sBY", kFieldTypePopup, -1},
    {2, "Date", "%s Date", "%sDTE", kFieldTypeDate, kFieldOptsDateTime},
    {3, "Notes", "%s Notes", "%sNTE", kFieldTypeEditBox, kFieldOptsString},
    {4, "Hours", "Hours to %s", "%sHRS", kFieldTypeEditBox, kFieldOptsDecimal},
    {5, "Resulting State", "%s Resulting State", "%sRST", kFieldTypePopup, -1},
    {6, "Assign To", "%s To User", "%sASG", kFieldTypePopup, -1},
    {7, "Release Version", "%s Release Version", "%sRNV", kFieldTypeVersionPopup, -1},
};

// Returns null for a part that has no pattern. BuildFieldLabels and CreatePartField depend on that
// to refuse an unknown number.
const PartPattern* FindPattern(int32_t part) {
    for (const PartPattern& p : kPartPatterns)
        if (p.part == part) return &p;
    return nullptr;
}

// The pattern with its %s (if any) replaced by the text.
CAXString FillPattern(const char* pattern, const CAXString& text) {
    CAXString result(pattern);
    result.Replace("%s", text.GetCString(), 1);
    return result;
}

void CutToLength(CAXString& text, int32_t max) {
    if (text.GetLength() > max) text.Truncate(max);
}

// Null counts as not live, so the result of a lookup or a dynamic_cast can be passed in unchecked.
// An inactive item is still live; only the deletion mark matters here.
bool IsLiveItem(const CItemWithDBRecordId* item) {
    return item != nullptr && item->m_deleted == 0;
}

// Appends a notice to the caller's message, one per line.
void AddNotice(CAXString* message, const char* notice) {
    // A null message means the caller wants no notices. Otherwise notices add up, so several part
    // switches in one SetFromValues call can each leave their line.
    if (message == nullptr) return;
    if (!message->IsEmpty()) message->Append("\r\n");
    message->Append(notice);
}

// Joins the problems as bullets behind a heading.
CAXString BulletList(const char* heading, const CAXStringList& problems) {
    // The heading must end with the first bullet, since the separator puts one only between
    // problems. Two problems A and B come out as the heading, A, a line break with " * ", then B.
    CAXString text(heading);
    problems.Join(text, "\r\n * ");
    return text;
}

// Reads the list's plain full form and then its next temporary id.
template <class List, class Base>
bool ReadWithNextTempId(List& list, CAXReqBuffer& buffer) {
    // The call names the base class on purpose: the edit lists' own ReadFromBuffer is what calls
    // this helper, so an unqualified call would recurse without end. The temporary id is read only
    // after the base form succeeded, because otherwise the buffer position means nothing.
    const bool read = list.Base::ReadFromBuffer(buffer);
    if (read) list.m_NextTempId = buffer.ReadShort();
    return read;
}

// Puts the item into the list and returns its position counted from 1, or 0 if there is no item or
// it did not get in. An order of 0 or less appends; a positive order inserts at that order and
// then finds the position by comparing pointers.
template <class List, class Item>
int32_t InsertWithTempId(List& list, Item* item, int32_t order, bool renumber) {
    if (item == nullptr) return 0;
    // The counter runs downwards, so new items of one list get different ids: with m_NextTempId at
    // -5 this item gets -5 and the next new one -6. The id is set before insertion, so the item is
    // already identifiable when the list receives it. An item with a database id keeps it and uses
    // up no number.
    if (item->m_recordId == -1) item->m_TempId = list.m_NextTempId--;
    if (order <= 0) {
        CItemWithDBRecordId* base = item;
        return list.AddItem(base);
    }
    list.InsertByOrder(item, order, renumber);
    for (int32_t i = 1; i <= list.GetCount(); ++i)
        if (list.GetItem(i) == item) return i;
    return 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// CStateDefinitionEditObj

CStateDefinitionEditObj::CStateDefinitionEditObj() = default;
CStateDefinitionEditObj::~CStateDefinitionEditObj() = default;

// A recordId of -1 marks an item that has no database id yet, and its temporary id stands in.
// Transition entries and lookups can therefore refer to a new state in the same way as to a stored
// one.
int32_t CStateDefinitionEditObj::GetRecordId() const {
    return m_recordId == -1 ? m_TempId : m_recordId;
}

int32_t CStateDefinitionEditObj::GetId() const {
    return GetRecordId();
}

// The extra values follow the base form, and ReadFromBuffer takes them back in exactly this order
// and width. A change here needs the same change there, or whatever comes next in the buffer is
// misread.
void CStateDefinitionEditObj::WriteFull(CAXReqBuffer& buffer) const {
    CStateDefinition::WriteFull(buffer);
    buffer.WriteByte(m_HasRecords);
    buffer.WriteByte(m_UsedInHistory);
    buffer.WriteShort(m_TempId);
}

bool CStateDefinitionEditObj::ReadFromBuffer(CAXReqBuffer& buffer) {
    CStateDefinition::ReadFromBuffer(buffer);
    m_HasRecords = buffer.ReadByte();
    m_UsedInHistory = buffer.ReadByte();
    m_TempId = buffer.ReadShort();
    return true;
}

// ---------------------------------------------------------------------------
// CEventDefinitionEditObj

CEventDefinitionEditObj::CEventDefinitionEditObj() = default;
CEventDefinitionEditObj::~CEventDefinitionEditObj() = default;

// Works as for states: a new event answers with its temporary id. CreatePartField stamps that id
// on the event's fields, which is why AddEvent has to correct them when the id changes.
int32_t CEventDefinitionEditObj::GetRecordId() const {
    return m_recordId == -1 ? m_TempId : m_recordId;
}

int32_t CEventDefinitionEditObj::GetId() const {
    return GetRecordId();
}

// The field list goes last, behind the three plain values, and ReadFromBuffer mirrors this order.
// There the result of reading the field list decides whether the whole read counts as successful.
void CEventDefinitionEditObj::WriteFull(CAXReqBuffer& buffer) const {
    CEventDefinition::WriteFull(buffer);
    buffer.WriteShort(m_TempId);
    buffer.WriteByte(m_UsedInHistory);
    buffer.WriteByte(m_EnableForAllGroups);
    m_eventFields.WriteToBuffer(buffer);
}

bool CEventDefinitionEditObj::ReadFromBuffer(CAXReqBuffer& buffer) {
    CEventDefinition::ReadFromBuffer(buffer);
    m_TempId = buffer.ReadShort();
    m_UsedInHistory = buffer.ReadByte();
    m_EnableForAllGroups = buffer.ReadByte();
    return m_eventFields.ReadFromBuffer(buffer);
}

// Returns the first definition with this number, even if it is deleted or inactive. SwitchPart
// needs that to revive a deleted field; callers that want a usable field must test the result with
// IsLiveItem.
CAXFieldDefinitionEditObj* CEventDefinitionEditObj::FindField(int32_t fieldId) const {
    for (int32_t i = 1; i <= m_eventFields.GetCount(); ++i) {
        auto* field = dynamic_cast<CAXFieldDefinitionEditObj*>(m_eventFields.GetItem(i));
        if (field != nullptr && field->m_FieldID == fieldId) return field;
    }
    return nullptr;
}

// Finds the lowest number from kFirstCustomEventField upwards that no live field of the event
// uses, so gaps left by deleted fields are filled again. Returns 0 when the range is exhausted.
int16_t CEventDefinitionEditObj::NextCustomFieldId() const {
    // A deleted definition may share its number with a live one: every
    // definition of a number counts, not only the first.
    auto used = [this](int32_t id) {
        for (int32_t i = 1; i <= m_eventFields.GetCount(); ++i) {
            const CAXFieldDefinition* field = m_eventFields.GetDefinition(i);
            if (IsLiveItem(field) && field->m_FieldID == id) return true;
        }
        return false;
    };
    // The counter is 32 bits wide because a 16-bit one could not pass 0x7FFF, and the loop would
    // then have no proper end. The cast below is lossless within this range.
    for (int32_t id = kFirstCustomEventField; id <= 0x7FFF; ++id) {
        if (!used(id)) return static_cast<int16_t>(id);
    }
    return 0;
}

// Fills the three texts for one part from an event name. With the name "Verify" and part 1 the
// patterns give "Verify By", "Verify By User" and, after upper-casing, a code built from "VER" and
// "BY". An unknown part returns false and leaves the three texts empty.
bool CEventDefinitionEditObj::BuildFieldLabels(CAXString& label, CAXString& longLabel, CAXString& code,
                                               const CAXString& name, int32_t part) const {
    label.Empty();
    longLabel.Empty();
    code.Empty();
    const PartPattern* pattern = FindPattern(part);
    if (pattern == nullptr) return false;
    CAXString trimmed(name);
    // Trimming comes before the stem is taken, or leading blanks would use up some of its three
    // letters. Names that begin alike, such as "Verify" and "Verification", share the stem "Ver"
    // and so get equal codes, which ValidateEventField reports as a clash.
    trimmed.Trim();
    CAXString stem(trimmed);
    CutToLength(stem, 3);
    // The label must fit 32 characters with the pattern's own text.
    const char* slot = std::strstr(pattern->label, "%s");
    // Counts the characters the pattern adds itself. "%s By" is 5 long, less 2 for the slot makes
    // 3, so with a limit of 32 the name is cut to 29. Cutting the name rather than the finished
    // label keeps the " By" ending readable.
    const int32_t fixed =
        static_cast<int32_t>(std::strlen(pattern->label)) - (slot != nullptr ? 2 : 0);
    CAXString cut(trimmed);
    CutToLength(cut, kWorkflowNameMax - fixed);
    label = FillPattern(pattern->label, cut);
    // The long label takes the uncut name, as it has its own, separate limit below.
    longLabel = FillPattern(pattern->longLabel, trimmed);
    code = FillPattern(pattern->code, stem);
    label.Trim();
    longLabel.Trim();
    code.Trim();
    CutToLength(label, kWorkflowNameMax);
    CutToLength(longLabel, kMaxLongNameLength);
    CutToLength(code, kMaxFieldCodeLength);
    code = LimitFieldCodeText(code);
    code.MakeUpper();
    return true;
}

// Adds the field for one part, typed by its pattern and labelled from the event's current name.
// Returns null for an unknown part. It does not look for an existing field of that part, so
// callers try FindField first.
CAXFieldDefinitionEditObj* CEventDefinitionEditObj::CreatePartField(int32_t part) {
    const PartPattern* pattern = FindPattern(part);
    if (pattern == nullptr) return nullptr;
    CAXString label;
    CAXString longLabel;
    CAXString code;
    BuildFieldLabels(label, longLabel, code, m_Name, part);
    CAXFieldDefinitionEditObj* field =
        m_eventFields.AddField(m_EntityType, GetRecordId(), static_cast<int16_t>(part), code,
                               MakeFieldAttributes(1, 1, 1, 1), label, longLabel, CAXString(),
                               pattern->fieldType, pattern->fieldOpts, 1, 0, 1, kNoDefaultChosen, 0, part, 1);
    // Labels made here follow the event's name until the user fixes them.
    if (field != nullptr) field->m_labelsFixed = 0;
    return field;
}

// Creates the standard parts that are missing. Since FindField also returns deleted definitions, a
// standard field that was deleted is neither doubled nor brought back here.
void CEventDefinitionEditObj::CreateStandardFields() {
    CAdvDynamicArray parts;
    FillStandardParts(parts);
    for (int32_t i = 1; i <= parts.GetCount(); ++i)
        if (FindField(parts.GetValueAt(i)) == nullptr) CreatePartField(parts.GetValueAt(i));
}

// Adds the fields that the event's settings call for: hours for time tracking, a user for an
// assignment to someone new, a release version for release notes. The settings must be in place
// before the call.
void CEventDefinitionEditObj::CreateOptionalFields() {
    if (m_TimeTrk == 1) FillHoursField();
    if (m_AssignEff == kAssignNew) FillAssignToField();
    if (m_EvtIncRel == 1) FillReleaseVersionField();
}

void CEventDefinitionEditObj::CreateFields() {
    CreateStandardFields();
    CreateOptionalFields();
}

// Lets the standard fields follow the event's name again on the next SetName. A missing part makes
// the result false but does not stop the loop, so the parts that exist are still handled.
bool CEventDefinitionEditObj::KeepStandardLabels() {
    CAdvDynamicArray parts;
    FillStandardParts(parts);
    bool all = true;
    for (int32_t i = 1; i <= parts.GetCount(); ++i) {
        CAXFieldDefinitionEditObj* field = FindField(parts.GetValueAt(i));
        if (field == nullptr)
            all = false;
        else
            field->m_labelsFixed = 0;
    }
    return all;
}

CAXFieldDefinitionEditObj* CEventDefinitionEditObj::AddCustomField(CAXFieldDefinitionEditObj*) {
    return nullptr;
}

CAXFieldDefinitionEditObj* CEventDefinitionEditObj::AddCustomFieldFromValues(const CAXString&,
                                                                             const CAXFieldDefinition&,
                                                                             const CAXString&) {
    return nullptr;
}

// Returns the existing field or creates it. An existing one comes back as it is, even deleted or
// inactive; reviving it is the work of SwitchPart.
CAXFieldDefinitionEditObj* CEventDefinitionEditObj::FillAssignToField() {
    CAXFieldDefinitionEditObj* field = FindField(kPartAssignTo);
    return field != nullptr ? field : CreatePartField(kPartAssignTo);
}

CAXFieldDefinitionEditObj* CEventDefinitionEditObj::FillHoursField() {
    CAXFieldDefinitionEditObj* field = FindField(kPartHours);
    return field != nullptr ? field : CreatePartField(kPartHours);
}

CAXFieldDefinitionEditObj* CEventDefinitionEditObj::FillReleaseVersionField() {
    CAXFieldDefinitionEditObj* field = FindField(kPartReleaseVersion);
    return field != nullptr ? field : CreatePartField(kPartReleaseVersion);
}

// Brings the field of one part in line with a setting. Switching on creates, revives or
// reactivates it. Switching off deletes it if that is allowed and otherwise leaves it inactive
// with a notice, so a field that cannot be deleted remains in the list.
void CEventDefinitionEditObj::SwitchPart(int32_t part, bool on, CAXString* message) {
    CAXFieldDefinitionEditObj* field = FindField(part);
    if (on) {
        if (field == nullptr) {
            CreatePartField(part);
            return;
        }
        // The deletion mark is tested first because switching off also clears m_Active before
        // deleting. In the other order a revived field would be announced as a reactivated one.
        if (field->m_deleted != 0)
            field->m_deleted = 0;
        else if (field->m_Active == 0)
            AddNotice(message, kReactivatesNotice);
        field->m_Active = 1;
        // Labels the user has not fixed are built again from the present name. Fixed labels
        // survive being switched off and on.
        if (field->m_labelsFixed == 0)
            BuildFieldLabels(field->m_ShortName, field->m_LongName, field->m_FieldCode, m_Name, part);
        return;
    }
    // With no live, active field there is nothing to switch off. This keeps a repeated call from
    // leaving the inactivation notice a second time.
    if (!IsLiveItem(field) || field->m_Active == 0) return;
    field->m_Active = 0;
    if (field->CanDelete()) {
        CItemWithDBRecordId* item = field;
        m_eventFields.DeleteItem(item);
    } else {
        AddNotice(message, kInactivatesNotice);
    }
}

bool CEventDefinitionEditObj::SetTrackTime(bool on, CAXString* message) {
    SwitchPart(kPartHours, on, message);
    m_TimeTrk = on ? 1 : 0;
    return true;
}

bool CEventDefinitionEditObj::SetIncludeInReleaseNotes(bool on, CAXString* message) {
    SwitchPart(kPartReleaseVersion, on, message);
    m_EvtIncRel = on ? 1 : 0;
    return true;
}

// The assign-to field belongs to kAssignNew alone, so any other valid value switches it off. An
// invalid value is refused before the field or the setting is touched.
bool CEventDefinitionEditObj::SetAssignmentEffect(int16_t value, CAXString* message) {
    if (!IsValidAssignEff(value)) return false;
    SwitchPart(kPartAssignTo, value == kAssignNew, message);
    m_AssignEff = value;
    return true;
}

// An informational event changes neither the assignment nor the state, so switching it on resets
// the assignment effect and replaces the resulting states with the single value 0, which stands
// for staying in the current state. Switching it off clears just the flag; the earlier effect and
// states are not restored.
bool CEventDefinitionEditObj::SetInformational(bool on, CAXString* message) {
    if (on) {
        if (!SetAssignmentEffect(kAssignUnchanged, message)) return false;
        m_RsltStates.RemoveItems(static_cast<uint32_t>(m_RsltStates.GetCount()), 1);
        m_RsltStates.AppendValue(0);
    }
    m_Inform = on ? 1 : 0;
    return true;
}

// Renames the event and rebuilds the labels and codes of those part fields whose labels are not
// fixed. Going from "Fix" to "Verify" turns the long label "Fix By User" into "Verify By User",
// while a label the user has fixed stays. Custom fields are not touched.
void CEventDefinitionEditObj::SetName(const CAXString& name) {
    CAXString cut(name);
    CutToLength(cut, kWorkflowNameMax);
    CAdvDynamicArray parts;
    FillAllParts(parts);
    for (int32_t i = 1; i <= parts.GetCount(); ++i) {
        CAXFieldDefinitionEditObj* field = FindField(parts.GetValueAt(i));
        if (field != nullptr && field->m_labelsFixed == 0)
            BuildFieldLabels(field->m_ShortName, field->m_LongName, field->m_FieldCode, cut,
                             parts.GetValueAt(i));
    }
    m_Name = cut;
}

bool CEventDefinitionEditObj::ValidateCustomField(const CAXFieldDefinition*, CAXString*) {
    return true;
}

// Tags of the event dialog's values (the id of each entry; its text is the value):
//   'name' the name, 'desc' the description, 'info' informational, 'atch'
//   attachments allowed, 'dttf' time tracking, 'ttot' the time tracking
//   option, 'aeff' the assignment effect, 'irel' release notes, 'rsst' the
//   resulting states as "id,id,...", 'wbfl' the quick link icon path, 'inic'
//   the toolbar icon, 'enfg' enabled for all groups. An absent flag is off.
bool CEventDefinitionEditObj::SetFromValues(const CAXDropdownData& values, bool newEvent,
                                            CAXString* message) {
    bool informational = false;
    bool attachments = false;
    bool trackTime = false;
    bool releaseNotes = false;
    CAXString name(m_Name);
    if (newEvent) m_IncEvtIcon = 0;
    // Reset before the loop because a flag missing from the values means off; the matching tag
    // sets it again.
    m_EnableForAllGroups = 0;
    for (int32_t i = 1; i <= values.GetCount(); ++i) {
        int32_t tag = 0;
        CAXString text;
        values.GetAt(i, &tag, &text);
        if (tag == AXFourCC("name")) {
            name = text;
            CutToLength(name, kWorkflowNameMax);
        } else if (tag == AXFourCC("desc")) {
            m_Desc = text;
            CutToLength(m_Desc, kWorkflowDescMax);
        } else if (tag == AXFourCC("info")) {
            informational = true;
        } else if (tag == AXFourCC("atch")) {
            attachments = true;
        } else if (tag == AXFourCC("dttf")) {
            trackTime = true;
        } else if (tag == AXFourCC("ttot")) {
            // A number outside the valid options is ignored, and the event keeps the option it
            // had.
            if (IsValidTimeTrkOpt(text.ToInt())) m_TimeTrkOpt = static_cast<int16_t>(text.ToInt());
        } else if (tag == AXFourCC("aeff")) {
            if (IsValidAssignEff(text.ToInt()))
                SetAssignmentEffect(static_cast<int16_t>(text.ToInt()), message);
        } else if (tag == AXFourCC("irel")) {
            releaseNotes = true;
        } else if (tag == AXFourCC("rsst")) {
            m_RsltStates.RemoveItems(static_cast<uint32_t>(m_RsltStates.GetCount()), 1);
            m_RsltStates.ParseList(text);
        } else if (tag == AXFourCC("wbfl")) {
            m_QkLinkIcon = text;
        } else if (tag == AXFourCC("inic")) {
            m_IncEvtIcon = 1;
        } else if (tag == AXFourCC("enfg")) {
            m_EnableForAllGroups = 1;
        }
    }
    // The flags were gathered in the loop and are applied here, after the tags have been read in
    // whatever order they came. The setters run only on a real difference, which avoids needless
    // field switches and notices. An event that becomes informational here loses the assignment
    // effect and resulting states read above.
    if (!newEvent) {
        if (informational != (m_Inform != 0)) SetInformational(informational, message);
        if (attachments != (m_AllowAttch != 0)) m_AllowAttch = attachments ? 1 : 0;
        if (trackTime != (m_TimeTrk != 0)) SetTrackTime(trackTime, message);
        if (releaseNotes != (m_EvtIncRel != 0)) SetIncludeInReleaseNotes(releaseNotes, message);
    }
    // The name is set last so that fields just created or revived by the setters, still labelled
    // from the old name, get labels from the new one.
    SetName(name);
    return true;
}

// Lists the live part fields first, in the order of FillAllParts, and then the live custom fields
// in list order. The caller's list merely borrows them, so it must not be used after the event or
// its fields are gone.
void CEventDefinitionEditObj::GetEventFields(CAXFieldDefinitionList& fields) const {
    fields.DeleteAllItems();
    // Set after the old contents are dropped and before the first field goes in. Without it the
    // list would delete fields that still belong to the event.
    fields.m_ownsItems = false;
    CAdvDynamicArray parts;
    FillAllParts(parts);
    for (int32_t i = 1; i <= parts.GetCount(); ++i) {
        CAXFieldDefinitionEditObj* field = FindField(parts.GetValueAt(i));
        if (IsLiveItem(field)) fields.AddItem(field);
    }
    for (int32_t i = 1; i <= m_eventFields.GetCount(); ++i) {
        CAXFieldDefinition* field = m_eventFields.GetDefinition(i);
        if (IsLiveItem(field) && field->IsCustomField()) fields.AddItem(field);
    }
}

// Accepts a file that loads as a bitmap and whose width and height do not exceed kMaxIconSize. A
// file that fails to load and one without a readable header or size get the same text.
bool CEventDefinitionEditObj::CheckIconFile(const char* path, CAXString* message) {
    CAXString local;
    // Points at a local string when the caller passes no message, so the code below can write its
    // text without testing for null. The workflow's methods use the same device.
    CAXString& text = message != nullptr ? *message : local;
    CAXBitmap bitmap;
    const uint8_t* header = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    CAXFile file(path);
    if (!bitmap.LoadFromFile(path) || !bitmap.GetFileHeader(header) ||
        !CAXBitmap::ReadBitmapSize(file, width, height, 0)) {
        text = "The icon file specified is not a valid bitmap (.bmp) file.";
        return false;
    }
    // A negative height marks a top-down bitmap of that many rows.
    if (width > kMaxIconSize || std::abs(height) > kMaxIconSize) {
        text.Format(200,
                    "The bitmap specified is too large.  The bitmap must be of size less than or equal to %d "
                    "x %d pixels.",
                    kMaxIconSize, kMaxIconSize);
        return false;
    }
    return true;
}

void CEventDefinitionEditObj::RemoveIcon() {
    m_EventIcon.Empty();
}

// ---------------------------------------------------------------------------
// List edit objects

CStateDefinitionListEditObj::CStateDefinitionListEditObj(int32_t recordKind)
    : CStateDefinitionList(recordKind) {}

// Creates the edit type rather than the plain state. The casts to CStateDefinitionEditObj depend
// on it: for a plain state they give null, and the checks for records and history would be
// skipped.
CItemWithDBRecordId* CStateDefinitionListEditObj::CreateItem() const {
    auto* state = new CStateDefinitionEditObj();
    state->m_EntityType = m_recordKind;
    return state;
}

bool CStateDefinitionListEditObj::WriteToBuffer(CAXReqBuffer& buffer) const {
    CStateDefinitionList::WriteToBuffer(buffer);
    // The counter is sent along so that the receiving side continues below the ids already given
    // out. Without it a new state could get the temporary id of another one in the list.
    buffer.WriteShort(m_NextTempId);
    return true;
}

bool CStateDefinitionListEditObj::ReadFromBuffer(CAXReqBuffer& buffer) {
    return ReadWithNextTempId<CStateDefinitionListEditObj, CStateDefinitionList>(*this, buffer);
}

int32_t CStateDefinitionListEditObj::InsertEditItem(CStateDefinitionEditObj* state, int32_t order,
                                                    bool renumber) {
    return InsertWithTempId(*this, state, order, renumber);
}

CEventDefinitionListEditObj::CEventDefinitionListEditObj(int32_t recordKind)
    : CEventDefinitionList(recordKind) {}

// Creates the edit type, since the workflow skips events that are not CEventDefinitionEditObj when
// it compares fields between events or checks their numbers.
CItemWithDBRecordId* CEventDefinitionListEditObj::CreateItem() const {
    auto* event = new CEventDefinitionEditObj();
    event->m_EntityType = m_recordKind;
    return event;
}

bool CEventDefinitionListEditObj::WriteToBuffer(CAXReqBuffer& buffer) const {
    CEventDefinitionList::WriteToBuffer(buffer);
    buffer.WriteShort(m_NextTempId);
    return true;
}

bool CEventDefinitionListEditObj::ReadFromBuffer(CAXReqBuffer& buffer) {
    return ReadWithNextTempId<CEventDefinitionListEditObj, CEventDefinitionList>(*this, buffer);
}

int32_t CEventDefinitionListEditObj::InsertEditItem(CEventDefinitionEditObj* event, int32_t order,
                                                    bool renumber) {
    return InsertWithTempId(*this, event, order, renumber);
}

CItemWithDBRecordId* CTransitionListEditObj::CreateItem() const {
    return new CTransitionEditObj(m_recordKind);
}

// ---------------------------------------------------------------------------
// CWorkflowEditObj

CWorkflowEditObj::CWorkflowEditObj(int32_t recordKind) : CWorkflow(recordKind) {
    // Virtual calls made while the base class is being built do not reach this class, so the edit
    // lists have to be set up here. GetEditStates and GetEditEvents return null for lists of
    // another type.
    CWorkflowEditObj::CreateLists();
}

CWorkflowEditObj::~CWorkflowEditObj() {
    // Passing null frees the record field list if this object owns it and leaves a borrowed one
    // alone.
    SetRecordFields(nullptr, true);
}

bool CWorkflowEditObj::CreateLists() {
    SetLists(new CStateDefinitionListEditObj(m_recordKind), new CEventDefinitionListEditObj(m_recordKind),
             new CTransitionListEditObj(m_recordKind));
    return true;
}

CStateDefinitionListEditObj* CWorkflowEditObj::GetEditStates() const {
    return dynamic_cast<CStateDefinitionListEditObj*>(m_states);
}

CEventDefinitionListEditObj* CWorkflowEditObj::GetEditEvents() const {
    return dynamic_cast<CEventDefinitionListEditObj*>(m_events);
}

// With owns set, the list passes to this object and is deleted by the next call or the destructor.
// The list held so far is deleted before the new one is stored, so an owned list must not be
// passed in a second time.
void CWorkflowEditObj::SetRecordFields(CAXFieldDefinitionList* fields, bool owns) {
    if (m_ownsRecordFields != 0) delete m_recordFields;
    m_recordFields = fields;
    m_ownsRecordFields = owns ? 1 : 0;
}

// The base check comes first, and its failure ends the validation with its own message. An event
// that is not an edit object has no field list to check and passes after that.
bool CWorkflowEditObj::ValidateEvent(const CEventDefinition* event, CAXString& message) {
    if (!CWorkflow::ValidateEvent(event, message)) return false;
    const auto* editEvent = dynamic_cast<const CEventDefinitionEditObj*>(event);
    return editEvent == nullptr || ValidateEventFields(editEvent, &message);
}

// Checks one field at two ranges: its name within the event, its long label and code also against
// the other live events and the record fields. Adds one problem text for each kind of clash, so up
// to three per field. A missing event or field returns false without adding a text.
bool CWorkflowEditObj::ValidateEventField(const CEventDefinitionEditObj* event,
                                          const CAXFieldDefinition* field, CAXStringList& problems) {
    if (event == nullptr || field == nullptr) return false;
    CAXFDefUniquenessCheckResults own;
    event->m_eventFields.CheckUniqueness(field, own);
    bool longLabelsUnique = own.m_longLabelsUnique != 0;
    bool codesUnique = own.m_codesUnique != 0;
    // Other events of the workflow, up to the first that clashes.
    if (m_events != nullptr) {
        // The loop ends at the first clash of either kind. If one event shares the long label and
        // a later one the code, the code clash is therefore not found here.
        for (int32_t i = 1; i <= m_events->GetCount() && longLabelsUnique && codesUnique; ++i) {
            const auto* other = dynamic_cast<const CEventDefinitionEditObj*>(m_events->GetEvent(i));
            // An object with the same id counts as the same event, so an edited copy does not
            // clash with its counterpart in the list.
            if (!IsLiveItem(other) || other == event || other->GetRecordId() == event->GetRecordId()) continue;
            CAXFDefUniquenessCheckResults results;
            other->m_eventFields.CheckUniqueness(field, results);
            // Plain assignment loses nothing here, since the loop runs only while both flags are
            // still true. The record field check below must combine its results with && because an
            // earlier clash may already have cleared a flag.
            longLabelsUnique = results.m_longLabelsUnique != 0;
            codesUnique = results.m_codesUnique != 0;
        }
    }
    if (m_recordFields != nullptr) {
        CAXFDefUniquenessCheckResults results;
        m_recordFields->CheckUniqueness(field, results);
        longLabelsUnique = longLabelsUnique && results.m_longLabelsUnique != 0;
        codesUnique = codesUnique && results.m_codesUnique != 0;
    }
    auto add = [&](const char* ending) {
        CAXString text("The field named \"");
        text.Append(field->m_ShortName);
        text.Append("\"");
        text.Append(ending);
        problems.AddText(text.GetCString());
    };
    if (own.m_namesUnique == 0) add(" has a name that is not unique within this event.");
    if (!longLabelsUnique) add(" has a long label that is not unique across all events and defect fields.");
    if (!codesUnique) add(" has a field code that is not unique across all events and defect fields.");
    return own.m_namesUnique != 0 && longLabelsUnique && codesUnique;
}

bool CWorkflowEditObj::ValidateEventFieldWithMessage(const CEventDefinitionEditObj* event,
                                                     const CAXFieldDefinition* field, CAXString* message) {
    CAXStringList problems;
    if (ValidateEventField(event, field, problems)) return true;
    if (message != nullptr)
        *message = BulletList("The following problem(s) were found with this field:\r\n\r\n * ", problems);
    return false;
}

// Checks the live part fields whose labels are generated and gathers the problems of them all
// before answering. Fields with fixed labels and custom fields are passed over. The number of
// problems decides the result, not the individual return values.
bool CWorkflowEditObj::ValidateEventFields(const CEventDefinitionEditObj* event, CAXString* message) {
    if (event == nullptr) return false;
    CAXStringList problems;
    CAdvDynamicArray parts;
    event->FillAllParts(parts);
    for (int32_t i = 1; i <= parts.GetCount(); ++i) {
        const CAXFieldDefinitionEditObj* field = event->FindField(parts.GetValueAt(i));
        if (!IsLiveItem(field) || field->m_labelsFixed != 0) continue;
        ValidateEventField(event, field, problems);
    }
    if (problems.GetCount() == 0) return true;
    if (message != nullptr)
        *message =
            BulletList("The following problems were found for field(s) in this event:\r\n\r\n * ", problems);
    return false;
}

// Makes sure that live fields carry a usable number: either that of a part or one from
// kFirstCustomEventField upwards. A number in between, or 0, is refused. The check stops at the
// first such field and names it together with its event.
bool CWorkflowEditObj::EventFieldsNumbered(CAXString* message) const {
    for (int32_t e = 1; m_events != nullptr && e <= m_events->GetCount(); ++e) {
        const auto* event = dynamic_cast<const CEventDefinitionEditObj*>(m_events->GetEvent(e));
        if (!IsLiveItem(event)) continue;
        for (int32_t f = 1; f <= event->m_eventFields.GetCount(); ++f) {
            const CAXFieldDefinition* field = event->m_eventFields.GetDefinition(f);
            if (!IsLiveItem(field)) continue;
            const int32_t number = field->m_FieldID;
            if ((number >= CEventDefinition::kPartBy && number <= CEventDefinition::kPartReleaseVersion) ||
                number >= CEventDefinitionEditObj::kFirstCustomEventField)
                continue;
            if (message != nullptr) {
                *message = "The field \"";
                message->Append(field->m_ShortName);
                message->Append("\" of the event \"");
                message->Append(event->m_Name);
                message->Append("\" has no field number: ");
                CAXString tail;
                tail.Format(160, "a custom field of an event is numbered from %d (this one has %d).",
                            static_cast<int>(CEventDefinitionEditObj::kFirstCustomEventField),
                            static_cast<int>(number));
                message->Append(tail);
            }
            return false;
        }
    }
    return true;
}

// Validates the state, inserts it and gives it a transition entry that allows no events yet. An
// order above 0 inserts at that place and renumbers; otherwise the state is appended.
bool CWorkflowEditObj::AddState(CStateDefinitionEditObj* state, CAXString* message, int32_t order) {
    CAXString local;
    CAXString& text = message != nullptr ? *message : local;
    CStateDefinitionListEditObj* states = GetEditStates();
    if (states == nullptr || m_transitions == nullptr) {
        text = kObjectInvalid;
        return false;
    }
    if (!ValidateState(state, text)) return false;
    // Deleted states do not count towards the limit. With kMaxStates live ones present, one more
    // exceeds it and is refused.
    if (states->CountNotDeleted() + 1 > kMaxStates) {
        text.Format(200, "The maximum number of states that can be added is %d.", kMaxStates);
        return false;
    }
    if (states->InsertEditItem(state, order, order > 0) == 0) {
        text = "The object was not added to the workflow.  There may be internal corruption.";
        return false;
    }
    auto entry = std::make_unique<CTransitionEditObj>(m_recordKind);
    // Read after the insertion, because that is when a new state gets its temporary id. An entry
    // built earlier would point to the wrong state.
    entry->m_StateRecID = state->GetRecordId();
    entry->m_IsDefault = 0;
    if (m_transitions->AddItem(entry.get()) == 0) {
        text = "The object was not added to the workflow.  There may be internal corruption.";
        return false;
    }
    // The list holds the entry from here on, so the smart pointer must let go of it. On the
    // failure path above the pointer still deletes the entry.
    entry.release();
    return true;
}

bool CWorkflowEditObj::AddEvent(CEventDefinitionEditObj* event, CAXString* message, int32_t order) {
    CAXString local;
    CAXString& text = message != nullptr ? *message : local;
    CEventDefinitionListEditObj* events = GetEditEvents();
    if (events == nullptr) {
        text = kObjectInvalid;
        return false;
    }
    if (!ValidateEvent(event, text)) return false;
    if (events->CountNotDeleted() + 1 > kMaxEvents) {
        text.Format(200, "The maximum number of events that can be added is %d.", kMaxEvents);
        return false;
    }
    // Inserting a new event gives it a temporary id, but its fields may already carry the id it
    // had before. If that was 0 and becomes -3, the fields are moved from 0 to -3 so they still
    // belong to the event.
    const int32_t oldId = event->GetRecordId();
    if (events->InsertEditItem(event, order, order > 0) == 0) {
        text = "The object was not added to the workflow.  There may be internal corruption.";
        return false;
    }
    if (event->GetRecordId() != oldId) event->m_eventFields.ReplaceEntityRID(oldId, event->GetRecordId());
    return true;
}

bool CWorkflowEditObj::ValidateEventForSave(const CEventDefinition* event, CAXString* message) {
    CAXString local;
    CAXString& text = message != nullptr ? *message : local;
    if (event == nullptr) {
        text = kObjectInvalid;
        return false;
    }
    return ValidateEvent(event, text);
}

bool CWorkflowEditObj::ValidateStateForSave(const CStateDefinition* state, CAXString* message) {
    CAXString local;
    CAXString& text = message != nullptr ? *message : local;
    if (state == nullptr) {
        text = kObjectInvalid;
        return false;
    }
    return ValidateState(state, text);
}

namespace {

// Whether a live event of the list leads to the state.
bool EventLeadsTo(const CEventDefinitionList* events, int32_t stateId) {
    if (events == nullptr) return false;
    for (int32_t i = 1; i <= events->GetCount(); ++i) {
        const CEventDefinition* event = events->GetEvent(i);
        if (IsLiveItem(event) && event->ResultsIn(stateId)) return true;
    }
    return false;
}

}  // namespace

// Refuses while the state is the default, holds records or is the result of a live event. The
// reasons are collected first, so the user sees them together. On success the state and its
// transition entry stay in place, and the state is marked inactive and changed.
bool CWorkflowEditObj::DeactivateState(CStateDefinition* state, CAXString* message) {
    CAXString local;
    CAXString& text = message != nullptr ? *message : local;
    if (state == nullptr) {
        text = kObjectInvalid;
        return false;
    }
    CAXString reasons;
    const auto* edit = dynamic_cast<const CStateDefinitionEditObj*>(state);
    const int32_t defaultId = GetDefaultStateId();
    // The default transition is tested as well as the id, so that without a default no state is
    // taken for it by a chance match of ids.
    if (GetDefaultTransition() != nullptr && state->GetRecordId() == defaultId)
        reasons.Append(kDefaultStateReason);
    if (edit != nullptr && edit->m_HasRecords != 0)
        reasons.Append("\r\nThere are %DFLP_L% currently in this state.");
    if (EventLeadsTo(m_events, state->GetRecordId()))
        reasons.Append("\r\nThere are events referencing this state.");
    if (!reasons.IsEmpty()) {
        text = "The state cannot be deactivated for the following reason(s):\r\n";
        text.Append(reasons);
        return false;
    }
    state->m_Active = 0;
    state->m_changed = 1;
    return true;
}

// Applies the tests of DeactivateState and also refuses when the state occurs in history, since
// deactivating keeps the state for old records to refer to and deleting does not.
bool CWorkflowEditObj::DeleteState(CStateDefinition* state, CAXString* message) {
    CAXString local;
    CAXString& text = message != nullptr ? *message : local;
    if (state == nullptr || m_states == nullptr) {
        text = kObjectInvalid;
        return false;
    }
    CAXString reasons;
    const auto* edit = dynamic_cast<const CStateDefinitionEditObj*>(state);
    if (GetDefaultTransition() != nullptr && state->GetRecordId() == GetDefaultStateId()) {
        reasons.Append("\r\n");
        reasons.Append(kDefaultStateReason);
    }
    if (edit != nullptr && edit->m_HasRecords != 0)
        reasons.Append("\r\nThere are %DFLP_L% currently in this state.");
    if (EventLeadsTo(m_events, state->GetRecordId()))
        reasons.Append("\r\nThere are events referencing this state.");
    if (edit != nullptr && edit->m_UsedInHistory != 0)
        reasons.Append("\r\nThe state is being used in historical %DFLS_L% information.");
    if (!reasons.IsEmpty()) {
        text = "The state cannot be deleted for the following reason(s):\r\n";
        text.Append(reasons);
        return false;
    }
    // The entry is found through the state's id, so it is looked up and removed before the state
    // itself. Left behind, it would refer to a state that is gone.
    CItemWithDBRecordId* entry = GetTransition(state->GetRecordId());
    if (entry != nullptr && m_transitions != nullptr) m_transitions->DeleteItem(entry);
    CItemWithDBRecordId* item = state;
    return m_states->DeleteItem(item);
}

namespace {

// The names of the states whose live entries allow the event, each behind "\r\n".
CAXString StatesAllowing(const CWorkflow& workflow, int32_t eventId) {
    CAXString names;
    const CTransitionList* transitions = workflow.GetTransitions();
    if (transitions == nullptr) return names;
    for (int32_t i = 1; i <= transitions->GetCount(); ++i) {
        const CTransition* entry = transitions->GetTransition(i);
        if (!IsLiveItem(entry) || !entry->AllowsEvent(eventId)) continue;
        names.Append("\r\n");
        names.Append(workflow.GetStateName(entry->m_StateRecID));
    }
    return names;
}

}  // namespace

// Refuses while a live transition entry allows the event and names the states concerned. Use in
// history is no obstacle here, unlike in DeleteEvent.
bool CWorkflowEditObj::DeactivateEvent(CEventDefinition* event, CAXString* message) {
    CAXString local;
    CAXString& text = message != nullptr ? *message : local;
    if (event == nullptr) {
        text = kObjectInvalid;
        return false;
    }
    const CAXString states = StatesAllowing(*this, event->GetRecordId());
    if (!states.IsEmpty()) {
        text = "The event cannot be deactivated for the following reason(s):\r\n";
        text.Append("\r\nThe event is associated with the following states through transitions:");
        text.Append(states);
        return false;
    }
    event->m_Active = 0;
    event->m_changed = 1;
    return true;
}

// The event must first be taken out of the states that allow it, for instance with RemoveEvents.
// Both possible reasons are collected before refusing, so the user sees them in one message.
bool CWorkflowEditObj::DeleteEvent(CEventDefinition* event, CAXString* message) {
    CAXString local;
    CAXString& text = message != nullptr ? *message : local;
    if (event == nullptr || m_events == nullptr) {
        text = kObjectInvalid;
        return false;
    }
    CAXString reasons;
    const auto* edit = dynamic_cast<const CEventDefinitionEditObj*>(event);
    if (edit != nullptr && edit->m_UsedInHistory != 0)
        reasons.Append("\r\nThis event is being used in historical %DFLS_L% information.");
    const CAXString states = StatesAllowing(*this, event->GetRecordId());
    if (!states.IsEmpty()) {
        reasons.Append("\r\nThe event is associated with the following states through transitions:");
        reasons.Append(states);
    }
    if (!reasons.IsEmpty()) {
        text = "The event cannot be deleted for the following reason(s):\r\n";
        text.Append(reasons);
        return false;
    }
    CItemWithDBRecordId* item = event;
    return m_events->DeleteItem(item);
}

// Empties the workflow down to its default state without the tests of DeleteState and DeleteEvent,
// so use in records or history does not stop it. Without a default transition no state is kept.
void CWorkflowEditObj::ClearKeepingDefault() {
    if (m_events != nullptr) m_events->DeleteAll();
    if (m_states == nullptr) return;
    const int32_t defaultId = GetDefaultTransition() != nullptr ? GetDefaultStateId() : 0;
    std::vector<CItemWithDBRecordId*> states;
    // The pointers are copied first because deleting changes the list being walked. Each id is
    // read before its own state is deleted.
    for (int32_t i = 1; i <= m_states->GetCount(); ++i) states.push_back(m_states->GetItem(i));
    for (auto it = states.rbegin(); it != states.rend(); ++it) {
        CItemWithDBRecordId* state = *it;
        const int32_t stateId = state->GetRecordId();
        CTransition* entry = GetTransition(stateId);
        if (stateId == defaultId && defaultId != 0) {
            // The default state stays, with an entry that allows the now
            // deleted events no more.
            if (entry != nullptr) {
                entry->m_EventIDs.RemoveItems(static_cast<uint32_t>(entry->m_EventIDs.GetCount()), 1);
                entry->m_RsltStPrty.RemoveItems(static_cast<uint32_t>(entry->m_RsltStPrty.GetCount()), 1);
                entry->m_changed = 1;
            }
            continue;
        }
        if (entry != nullptr && m_transitions != nullptr) {
            CItemWithDBRecordId* item = entry;
            m_transitions->DeleteItem(item);
        }
        m_states->DeleteItem(state);
    }
}

// Gathers without duplicates the states the events lead to from the given state, where 0 means
// staying there. From state 4, an event with results 0 and 7 adds 4 and 7. Unknown and
// informational events add nothing.
void CWorkflowEditObj::CollectResultStates(int32_t stateId, const CAdvDynamicArray& eventIds,
                                           CAdvDynamicArray& states) const {
    for (int32_t i = 1; i <= eventIds.GetCount(); ++i) {
        const CEventDefinition* event = FindEvent(eventIds.GetValueAt(i));
        if (event == nullptr || event->m_Inform != 0) continue;
        for (int32_t r = 1; r <= event->m_RsltStates.GetCount(); ++r) {
            const int32_t result = event->m_RsltStates.GetValueAt(r);
            states.AddUnique(result == 0 ? stateId : result);
        }
    }
}

// Tells whether some event still allowed by the entry leads to the state, reading 0 as the entry's
// own state. The answer depends on m_EventIDs at the time of the call, so callers update that list
// first.
bool CWorkflowEditObj::IsReachedByAllowedEvent(const CTransition& entry, int32_t resultStateId) const {
    for (int32_t i = 1; i <= entry.m_EventIDs.GetCount(); ++i) {
        const CEventDefinition* event = FindEvent(entry.m_EventIDs.GetValueAt(i));
        if (event == nullptr || event->m_Inform != 0) continue;
        for (int32_t r = 1; r <= event->m_RsltStates.GetCount(); ++r) {
            const int32_t result = event->m_RsltStates.GetValueAt(r);
            if ((result == 0 ? entry.m_StateRecID : result) == resultStateId) return true;
        }
    }
    return false;
}

// Allows the events in the state and adds their resulting states to its priorities, without
// listing an event or a state twice. Returns false if the state has no transition entry.
bool CWorkflowEditObj::AllowEvents(int32_t stateId, const CAdvDynamicArray& eventIds) {
    CTransition* entry = GetTransition(stateId);
    if (entry == nullptr) return false;
    for (int32_t i = 1; i <= eventIds.GetCount(); ++i) entry->m_EventIDs.AddUnique(eventIds.GetValueAt(i));
    CAdvDynamicArray states;
    CollectResultStates(stateId, eventIds, states);
    for (int32_t i = 1; i <= states.GetCount(); ++i) entry->m_RsltStPrty.AddUnique(states.GetValueAt(i));
    entry->m_changed = 1;
    return true;
}

bool CWorkflowEditObj::RemoveEvents(int32_t stateId, const CAdvDynamicArray& eventIds) {
    CTransition* entry = GetTransition(stateId);
    if (entry == nullptr) return false;
    // The events have to go before the priorities are tested, or they would still count as leading
    // to their own results. Say event 10 leads to 7 and event 11 to 7 and 8: removing 11 drops 8,
    // while 7 stays because of 10.
    for (int32_t i = 1; i <= eventIds.GetCount(); ++i) {
        const int32_t index = entry->m_EventIDs.IndexOfValue(eventIds.GetValueAt(i));
        if (index != 0) entry->m_EventIDs.RemoveItems(1, index);
    }
    CAdvDynamicArray states;
    CollectResultStates(stateId, eventIds, states);
    for (int32_t i = 1; i <= states.GetCount(); ++i) {
        const int32_t state = states.GetValueAt(i);
        const int32_t index = entry->m_RsltStPrty.IndexOfValue(state);
        if (index != 0 && !IsReachedByAllowedEvent(*entry, state)) entry->m_RsltStPrty.RemoveItems(1, index);
    }
    entry->m_changed = 1;
    return true;
}

// Updates the live entries that allow the event after its resulting states or informational flag
// changed. If its result changes from 7 to 8, the entry loses 7 unless another allowed event leads
// there, and gains 8. An event turned informational is taken out of the entry.
void CWorkflowEditObj::RefreshTransitionsForEvent(int32_t eventId) {
    const CEventDefinition* event = FindEvent(eventId);
    if (event == nullptr || m_transitions == nullptr) return;
    for (int32_t i = 1; i <= m_transitions->GetCount(); ++i) {
        CTransition* entry = m_transitions->GetTransition(i);
        if (!IsLiveItem(entry) || !entry->AllowsEvent(eventId)) continue;
        if (event->m_Inform != 0) entry->m_EventIDs.RemoveItems(1, entry->m_EventIDs.IndexOfValue(eventId));
        // Runs backwards because a removal moves the later items down one place. Going forwards,
        // the item after a removed one would be skipped.
        for (int32_t p = entry->m_RsltStPrty.GetCount(); p >= 1; --p)
            if (!IsReachedByAllowedEvent(*entry, entry->m_RsltStPrty.GetValueAt(p)))
                entry->m_RsltStPrty.RemoveItems(1, p);
        if (event->m_Inform == 0) {
            for (int32_t r = 1; r <= event->m_RsltStates.GetCount(); ++r) {
                const int32_t result = event->m_RsltStates.GetValueAt(r);
                entry->m_RsltStPrty.AddUnique(result == 0 ? entry->m_StateRecID : result);
            }
        }
        entry->m_changed = 1;
    }
}

// Swaps a resulting state with its neighbour in the priority list. With 5, 7, 9 and step -1, state
// 7 moves to the front; moving 5 up gives position 0 and is refused.
bool CWorkflowEditObj::MovePriority(int32_t stateId, int32_t resultStateId, int32_t step) {
    CTransition* entry = GetTransition(stateId);
    if (entry == nullptr) return false;
    const int32_t index = entry->m_RsltStPrty.IndexOfValue(resultStateId);
    const int32_t neighbour = index + step;
    // The test for index 0 is needed besides the range test: for a state not in the list, step 1
    // would give neighbour 1, which looks valid.
    if (index == 0 || neighbour < 1 || neighbour > entry->m_RsltStPrty.GetCount()) return false;
    entry->m_RsltStPrty.SwapItems(index, neighbour);
    entry->m_changed = 1;
    return true;
}

bool CWorkflowEditObj::MovePriorityUp(int32_t stateId, int32_t resultStateId) {
    return MovePriority(stateId, resultStateId, -1);
}

bool CWorkflowEditObj::MovePriorityDown(int32_t stateId, int32_t resultStateId) {
    return MovePriority(stateId, resultStateId, 1);
}

// Records the state's rule settings and priorities so that they can be compared or put back later.
// A missing state or entry is written as zeros and an empty list, which keeps the layout the same
// in each case.
void CWorkflowEditObj::WriteRuleSnapshot(int32_t stateId, CAXReqBuffer& snapshot) const {
    snapshot.Reset();
    const CStateDefinition* state = FindState(stateId);
    snapshot.WriteByte(state != nullptr ? state->m_OnlyAssign : 0);
    snapshot.WriteShort(state != nullptr ? state->m_MultiRule : 0);
    const CTransition* entry = GetTransition(stateId);
    if (entry != nullptr)
        entry->m_RsltStPrty.WriteToBuffer(snapshot);
    else
        CStatePriorityList().WriteToBuffer(snapshot);
}

bool CWorkflowEditObj::ReadRuleSnapshot(int32_t stateId, CAXReqBuffer& snapshot) {
    CStateDefinition* state = FindState(stateId);
    if (state == nullptr) return false;
    // Skips the buffer's header, so reading starts at the first value wherever the position was
    // left. The values must be read in the order in which WriteRuleSnapshot wrote them.
    snapshot.SetPosition(CAXReqBuffer::kHeaderSize);
    state->m_OnlyAssign = snapshot.ReadByte();
    state->m_MultiRule = snapshot.ReadShort();
    CStatePriorityList priorities;
    if (!priorities.ReadFromBuffer(snapshot)) return false;
    if (CTransition* entry = GetTransition(stateId)) entry->m_RsltStPrty.CopyFrom(priorities);
    return true;
}

// Takes a fresh snapshot and compares the two buffers, so a new order of the same priorities
// counts as a change too. The snapshot passed in must come from WriteRuleSnapshot for the same
// state.
bool CWorkflowEditObj::IsRuleChanged(int32_t stateId, const CAXReqBuffer& snapshot) const {
    CAXReqBuffer now;
    WriteRuleSnapshot(stateId, now);
    return !now.Equals(snapshot);
}
