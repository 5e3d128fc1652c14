/*
 * Models a workflow as lists of states, events and transitions, and reads, writes, validates,
 * analyses and draws them. A transition belongs to a state through m_StateRecID and holds the ids
 * of the events allowed there; an event holds the ids of the states it can lead to, where 0 means
 * the state does not change. The lists refer to one another by record id only, and ids are looked
 * up at the time of use. CWorkflow owns the three lists. Reading takes the fields in exactly the
 * order in which writing puts them out, so the two sides must change together.
 */
#include "model/workflow.h"

#include <memory>

#include "foundation/values/ax_dropdown.h"
#include "foundation/values/ax_req_buffer.h"
#include "foundation/values/ax_string_list.h"
#include "model/nv_lookup.h"

namespace {

constexpr const char* kInvalidObject = "An attempt to save an invalid workflow object has occurred.";
constexpr const char* kNameNotUnique = "The name you entered is not unique.  Please enter a unique name.";
constexpr const char* kNoStateChange = "<No State Change>";

// Every list item begins with the 10 bytes of the ordered base (or the 6 of
// the plain base), so a count can never exceed the remaining bytes by that.
constexpr uint32_t kMinOrderedItemBytes = 10;
// Transitions are written on the plain base and so are checked against 6, states and events
// against 10. With 60 bytes left, a count above 10 transitions or 6 states cannot be genuine.
constexpr uint32_t kMinWorkflowRecordBytes = 6;

// Entries can stay in a list with m_deleted set, so scans have to filter them. Null counts as not
// live, which lets callers pass a lookup result straight in.
bool IsLive(const CItemWithDBRecordId* item) {
    return item != nullptr && item->m_deleted == 0;
}

bool IsLiveActive(const CStateDefinition* state) {
    return IsLive(state) && state->m_Active != 0;
}

bool IsLiveActive(const CEventDefinition* event) {
    return IsLive(event) && event->m_Active != 0;
}

// Reads count items made by create and appends each in wire order; an item
// is freed here unless the list took it.
template <class List, class Create>
bool ReadListItems(CAXReqBuffer& buffer, List& list, int32_t count, uint32_t minItemBytes, Create create) {
    // An impossible count is refused before the first item is created, so a damaged number cannot
    // start a long run of allocations.
    if (!buffer.CountFits(count, minItemBytes)) return false;
    for (int32_t i = 0; i < count; ++i) {
        std::unique_ptr<CItemWithDBRecordId> item(create());
        if (!item) return false;
        item->ReadFromBuffer(buffer);
        // Ownership passes to the list only when AddItem succeeds, so release comes after it;
        // released earlier, a refused item would leak. Items added before a failure stay in the
        // list.
        if (list.AddItem(item.get()) == 0) return false;
        item.release();
    }
    return true;
}

// Quotes a name for the dot language: a quote or a backslash would end the
// quoted string early or swallow its closing quote.
CAXString DotQuoted(const CAXString& name) {
    // The name a"b comes out as "a\"b", with the outer quotes included. An empty name gives just
    // the pair of quotes, which dot still accepts as a node name.
    CAXString quoted("\"");
    const char* text = name.GetCString();
    for (int32_t i = 0; i < name.GetLength(); ++i) {
        const char ch = text[i];
        if (ch == '"' || ch == '\\') quoted.AppendChar('\\');
        quoted.AppendChar(ch);
    }
    quoted.AppendChar('"');
    return quoted;
}

// The names in nodes must already be quoted and separated by spaces. In dot, a node statement sets
// the defaults for nodes first named after it, so these names take the colour given here and keep
// it when a later node statement sets another.
void AppendNodeLine(CAXString& body, const char* colour, const CAXString& nodes) {
    body.Append("\tnode [shape = doublecircle, color=");
    body.Append(colour);
    body.Append(", fixedsize=true, width=.75, height=.75, fontsize=10]; ");
    body.Append(nodes);
    body.Append(";\r\n");
}

}  // namespace

// Other types give an empty string and not null, so FillStates can append the result without a
// check.
const char* StateTypeName(int32_t type) {
    switch (type) {
        case kStateOpen: return "Open";
        case kStateClosed: return "Closed";
        default: return "";
    }
}

// Rules run from 1 to 3; another number, 0 included, gives an empty text and not null.
const char* MultiRuleText(int32_t rule) {
    switch (rule) {
        case 1: return "Use the state of the event entered by the first user to respond.";
        case 2:
            return "Use the event with the highest priority resulting state.  Wait for all assigned users to "
                   "respond.";
        case 3:
            return "Use the event with the highest priority resulting state.  Proceed as soon as an event "
                   "with the "
                   "highest resulting state priority is entered.";
        default: return "";
    }
}

// ---------------------------------------------------------------------------
// CStateDefinition

CStateDefinition::CStateDefinition() = default;
CStateDefinition::~CStateDefinition() = default;

int32_t CStateDefinition::GetId() const {
    return GetRecordId();
}

// The order and width of the fields form the layout that ReadFromBuffer expects. A field added
// here has to be added at the same place in WriteBrief and ReadFromBuffer.
void CStateDefinition::WriteFull(CAXReqBuffer& buffer) const {
    COrderedItemWithDBRecordID::WriteToBuffer(buffer);
    buffer.WriteInt(m_EntityType);
    buffer.WriteString(m_Name);
    buffer.WriteString(m_Desc);
    buffer.WriteByte(m_Active);
    buffer.WriteShort(m_Attrib);
    buffer.WriteByte(m_OnlyAssign);
    buffer.WriteShort(m_MultiRule);
}

void CStateDefinition::WriteBrief(CAXReqBuffer& buffer) const {
    COrderedItemWithDBRecordID::WriteToBuffer(buffer);
    buffer.WriteInt(m_EntityType);
    buffer.WriteString(m_Name);
    // The empty string holds the place of the description. Without it the reader would take the
    // bytes that follow as the text, and each later field would be misread.
    buffer.WriteString(CAXString());
    buffer.WriteByte(m_Active);
    buffer.WriteShort(m_Attrib);
    buffer.WriteByte(m_OnlyAssign);
    buffer.WriteShort(m_MultiRule);
}

// The general write sends the full form; the brief one is used by
// CStateDefinitionList::WriteActiveToBuffer.
bool CStateDefinition::WriteToBuffer(CAXReqBuffer& buffer) const {
    WriteFull(buffer);
    return true;
}

// Reads the full and the brief form alike, since they have the same layout; after a brief one
// m_Desc is empty. The entity type from the buffer replaces the kind that CreateItem had preset.
bool CStateDefinition::ReadFromBuffer(CAXReqBuffer& buffer) {
    COrderedItemWithDBRecordID::ReadFromBuffer(buffer);
    m_EntityType = buffer.ReadInt();
    buffer.ReadString(m_Name);
    buffer.ReadString(m_Desc);
    m_Active = buffer.ReadByte();
    m_Attrib = buffer.ReadShort();
    m_OnlyAssign = buffer.ReadByte();
    m_MultiRule = buffer.ReadShort();
    return true;
}

// ---------------------------------------------------------------------------
// CEventDefinition

CEventDefinition::CEventDefinition() = default;
CEventDefinition::~CEventDefinition() = default;

int32_t CEventDefinition::GetId() const {
    return GetRecordId();
}

// Relies on the part constants forming an unbroken range with these two at its ends. A part added
// outside the range would be rejected here.
bool CEventDefinition::IsEventPart(int32_t part) const {
    return part >= kPartBy && part <= kPartReleaseVersion;
}

// A change to the standard parts has to be made here, in FillStandardParts and in
// StandardPartCount together.
bool CEventDefinition::IsStandardPart(int32_t part) const {
    return part == kPartBy || part == kPartDate || part == kPartNotes || part == kPartResultingState;
}

// Writes both forms in one place so that their layouts stay the same. The brief form replaces only
// the description and the icon with empty values; the resulting states and the quick link path go
// out in both.
void CEventDefinition::WriteFields(CAXReqBuffer& buffer, bool brief) const {
    COrderedItemWithDBRecordID::WriteToBuffer(buffer);
    buffer.WriteInt(m_EntityType);
    buffer.WriteString(m_Name);
    buffer.WriteString(brief ? CAXString() : m_Desc);
    buffer.WriteByte(m_Active);
    buffer.WriteByte(m_Inform);
    buffer.WriteByte(m_AllowAttch);
    buffer.WriteByte(m_TimeTrk);
    buffer.WriteShort(m_TimeTrkOpt);
    buffer.WriteShort(m_AssignEff);
    buffer.WriteByte(m_EvtIncRel);
    m_RsltStates.WriteToBuffer(buffer);
    buffer.WriteString(m_QkLinkIcon);
    // ReadFromBuffer reads a bitmap at this point whichever form was sent, so the brief form has
    // to write an empty one instead of leaving it out.
    if (brief)
        CAXBitmap().Write(buffer);
    else
        m_EventIcon.Write(buffer);
    buffer.WriteByte(m_IncEvtIcon);
}

void CEventDefinition::WriteFull(CAXReqBuffer& buffer) const {
    WriteFields(buffer, false);
}

void CEventDefinition::WriteBrief(CAXReqBuffer& buffer) const {
    WriteFields(buffer, true);
}

// Relies on the assignment effects being consecutive from kAssignNew to kAssignClears.
bool CEventDefinition::IsValidAssignEff(int32_t value) const {
    return value >= kAssignNew && value <= kAssignClears;
}

bool CEventDefinition::IsValidTimeTrkOpt(int32_t value) const {
    return value == 1 || value == 2;
}

// The order is deliberate in its grouping and not numeric: the standard parts 1, 2, 3, 5 come
// first, then the optional parts 6, 4, 7. The values are added to what parts already holds, as it
// is not cleared here.
void CEventDefinition::FillAllParts(CAdvDynamicArray& parts) const {
    for (int32_t part : {1, 2, 3, 5, 6, 4, 7}) parts.AppendValue(part);
}

void CEventDefinition::FillStandardParts(CAdvDynamicArray& parts) const {
    for (int32_t part : {1, 2, 3, 5}) parts.AppendValue(part);
}

// Keeps the same order as the tail of FillAllParts, so the standard parts followed by these give
// the full sequence.
void CEventDefinition::FillOptionalParts(CAdvDynamicArray& parts) const {
    for (int32_t part : {6, 4, 7}) parts.AppendValue(part);
}

// A fixed number that has to match FillAllParts: 4 standard parts and 3 optional ones make 7.
int32_t CEventDefinition::AllPartCount() const {
    return 7;
}

int32_t CEventDefinition::StandardPartCount() const {
    return 4;
}

int32_t CEventDefinition::OptionalPartCount() const {
    return 3;
}

bool CEventDefinition::WriteToBuffer(CAXReqBuffer& buffer) const {
    WriteFull(buffer);
    return true;
}

// Mirrors WriteFields step by step and serves both of its forms. After a brief one the description
// and the icon are empty, so an event read that way does not carry the full record.
bool CEventDefinition::ReadFromBuffer(CAXReqBuffer& buffer) {
    COrderedItemWithDBRecordID::ReadFromBuffer(buffer);
    m_EntityType = buffer.ReadInt();
    buffer.ReadString(m_Name);
    buffer.ReadString(m_Desc);
    m_Active = buffer.ReadByte();
    m_Inform = buffer.ReadByte();
    m_AllowAttch = buffer.ReadByte();
    m_TimeTrk = buffer.ReadByte();
    m_TimeTrkOpt = buffer.ReadShort();
    m_AssignEff = buffer.ReadShort();
    m_EvtIncRel = buffer.ReadByte();
    // The nested id list reads its own part of the buffer, so it must be read exactly here, before
    // the icon path that follows it.
    m_RsltStates.ReadFromBuffer(buffer);
    buffer.ReadString(m_QkLinkIcon);
    m_EventIcon.Read(buffer);
    m_IncEvtIcon = buffer.ReadByte();
    return true;
}

// ---------------------------------------------------------------------------
// CTransition

CTransition::CTransition(int32_t entityType) : m_EntityType(entityType) {}
CTransition::~CTransition() = default;

// Writes the plain base and not the ordered one, which is why CTransitionList checks its count
// against the smaller item size. The event ids go before the result priorities, and ReadFromBuffer
// depends on that order.
void CTransition::WriteFull(CAXReqBuffer& buffer) const {
    CItemWithDBRecordId::WriteToBuffer(buffer);
    buffer.WriteInt(m_EntityType);
    buffer.WriteInt(m_StateRecID);
    buffer.WriteByte(m_IsDefault);
    m_EventIDs.WriteToBuffer(buffer);
    m_RsltStPrty.WriteToBuffer(buffer);
}

// There is no brief form of a transition, so this reads what WriteFull wrote both in a complete
// and in an active-only list.
bool CTransition::ReadFromBuffer(CAXReqBuffer& buffer) {
    CItemWithDBRecordId::ReadFromBuffer(buffer);
    m_EntityType = buffer.ReadInt();
    m_StateRecID = buffer.ReadInt();
    m_IsDefault = buffer.ReadByte();
    m_EventIDs.ReadFromBuffer(buffer);
    m_RsltStPrty.ReadFromBuffer(buffer);
    return true;
}

// ---------------------------------------------------------------------------
// CStateDefinitionList

CStateDefinitionList::CStateDefinitionList(int32_t recordKind) : m_recordKind(recordKind) {}

// The caller owns the new state until a list accepts it; ReadListItems holds it in a unique_ptr
// for that time.
CItemWithDBRecordId* CStateDefinitionList::CreateItem() const {
    auto* state = new CStateDefinition();
    state->m_EntityType = m_recordKind;
    return state;
}

// The layout is kind, count, then the items in full. The count is GetCount(), so the list must
// hold nothing but CStateDefinition objects, because GetState gives null for another type and no
// item would be written for it.
bool CStateDefinitionList::WriteToBuffer(CAXReqBuffer& buffer) const {
    buffer.WriteInt(m_recordKind);
    buffer.WriteInt(GetCount());
    for (int32_t i = 1; i <= GetCount(); ++i) {
        if (const CStateDefinition* state = GetState(i)) state->WriteFull(buffer);
    }
    return true;
}

// The count precedes the items, so one pass counts and a second writes. Both must apply the same
// test or the count would not match what follows. With m_Active values 1, 0, 1 the buffer gets the
// count 2 and the first and third state in brief form.
bool CStateDefinitionList::WriteActiveToBuffer(CAXReqBuffer& buffer) const {
    buffer.WriteInt(m_recordKind);
    int32_t active = 0;
    for (int32_t i = 1; i <= GetCount(); ++i) {
        const CStateDefinition* state = GetState(i);
        if (state != nullptr && state->m_Active == 1) ++active;
    }
    buffer.WriteInt(active);
    for (int32_t i = 1; i <= GetCount(); ++i) {
        const CStateDefinition* state = GetState(i);
        if (state != nullptr && state->m_Active == 1) state->WriteBrief(buffer);
    }
    return true;
}

// Replaces the whole content: the old items are deleted before the first byte is read, so they are
// gone even when the read then fails.
bool CStateDefinitionList::ReadFromBuffer(CAXReqBuffer& buffer) {
    DeleteAllItems();
    m_recordKind = buffer.ReadInt();
    const int32_t count = buffer.ReadInt();
    // A count of -1 is taken as a failed read and leaves the list empty, while a count of 0 goes
    // on to ReadListItems as an empty list.
    if (count == -1) return false;
    // CreateItem presets the list's kind in each new state, so m_recordKind must have been read
    // before this point.
    return ReadListItems(buffer, *this, count, kMinOrderedItemBytes, [this] { return CreateItem(); });
}

// The cast gives null both for a null item and for an item of another class, so callers test the
// result before using it.
CStateDefinition* CStateDefinitionList::GetState(int32_t index) const {
    return dynamic_cast<CStateDefinition*>(GetItem(index));
}

CStateDefinition* CStateDefinitionList::FindState(int32_t id) const {
    return dynamic_cast<CStateDefinition*>(FindById(id));
}

// Returns the first match in list order. Neither m_deleted nor m_Active is looked at, so the
// result can be a deleted or inactive state, and callers that want a live one must test it.
CStateDefinition* CStateDefinitionList::FindByName(const CAXString& name) const {
    for (int32_t i = 1; i <= GetCount(); ++i) {
        CStateDefinition* state = GetState(i);
        if (state != nullptr && state->m_Name.Compare(name) == 0) return state;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// CEventDefinitionList

CEventDefinitionList::CEventDefinitionList(int32_t recordKind) : m_recordKind(recordKind) {}

// The kind is set after construction because CEventDefinition takes no arguments. As with states,
// the new object belongs to the caller until a list takes it.
CItemWithDBRecordId* CEventDefinitionList::CreateItem() const {
    auto* event = new CEventDefinition();
    event->m_EntityType = m_recordKind;
    return event;
}

// Has the same layout as the state list and the same rule that nothing but events may be in it.
// Entries marked deleted are written too, since m_deleted is not tested.
bool CEventDefinitionList::WriteToBuffer(CAXReqBuffer& buffer) const {
    buffer.WriteInt(m_recordKind);
    buffer.WriteInt(GetCount());
    for (int32_t i = 1; i <= GetCount(); ++i) {
        if (const CEventDefinition* event = GetEvent(i)) event->WriteFull(buffer);
    }
    return true;
}

// Counts the events whose m_Active is 1 and then writes the same ones without description and
// icon. The test is repeated in both loops and must stay identical for the count to be right.
bool CEventDefinitionList::WriteActiveToBuffer(CAXReqBuffer& buffer) const {
    buffer.WriteInt(m_recordKind);
    int32_t active = 0;
    for (int32_t i = 1; i <= GetCount(); ++i) {
        const CEventDefinition* event = GetEvent(i);
        if (event != nullptr && event->m_Active == 1) ++active;
    }
    buffer.WriteInt(active);
    for (int32_t i = 1; i <= GetCount(); ++i) {
        const CEventDefinition* event = GetEvent(i);
        if (event != nullptr && event->m_Active == 1) event->WriteBrief(buffer);
    }
    return true;
}

// The previous events are deleted first, which makes pointers obtained from GetEvent or FindEvent
// before this call invalid.
bool CEventDefinitionList::ReadFromBuffer(CAXReqBuffer& buffer) {
    DeleteAllItems();
    m_recordKind = buffer.ReadInt();
    const int32_t count = buffer.ReadInt();
    if (count == -1) return false;
    // Events are written on the ordered base, hence the 10-byte minimum for the count check.
    return ReadListItems(buffer, *this, count, kMinOrderedItemBytes, [this] { return CreateItem(); });
}

CEventDefinition* CEventDefinitionList::GetEvent(int32_t index) const {
    return dynamic_cast<CEventDefinition*>(GetItem(index));
}

CEventDefinition* CEventDefinitionList::FindEvent(int32_t id) const {
    return dynamic_cast<CEventDefinition*>(FindById(id));
}

// Gives the first event with the name, deleted and inactive ones included, or null when there is
// none.
CEventDefinition* CEventDefinitionList::FindByName(const CAXString& name) const {
    for (int32_t i = 1; i <= GetCount(); ++i) {
        CEventDefinition* event = GetEvent(i);
        if (event != nullptr && event->m_Name.Compare(name) == 0) return event;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// CTransitionList

CTransitionList::CTransitionList(int32_t recordKind) : m_recordKind(recordKind) {}

// The kind goes in through the constructor here, and the caller owns the result as with the other
// lists.
CItemWithDBRecordId* CTransitionList::CreateItem() const {
    return new CTransition(m_recordKind);
}

// Writes the transitions of deleted and inactive states as well; WriteActiveToBuffer is the one
// that filters by state.
bool CTransitionList::WriteToBuffer(CAXReqBuffer& buffer) const {
    buffer.WriteInt(m_recordKind);
    buffer.WriteInt(GetCount());
    for (int32_t i = 1; i <= GetCount(); ++i) {
        if (const CTransition* entry = GetTransition(i)) entry->WriteFull(buffer);
    }
    return true;
}

// A transition is sent when its state is active, by the same m_Active test as in
// CStateDefinitionList::WriteActiveToBuffer. Its event ids are not filtered, so they can name
// events that the active event list leaves out, and a receiver has to expect ids it cannot
// resolve.
bool CTransitionList::WriteActiveToBuffer(CAXReqBuffer& buffer, const CStateDefinitionList* states) const {
    auto stateActive = [states](const CTransition* entry) {
        // Without a state list no transition passes the test, and the output is the kind followed
        // by a count of 0.
        const CStateDefinition* state = states != nullptr ? states->FindState(entry->m_StateRecID) : nullptr;
        return state != nullptr && state->m_Active == 1;
    };
    buffer.WriteInt(m_recordKind);
    int32_t active = 0;
    for (int32_t i = 1; i <= GetCount(); ++i) {
        const CTransition* entry = GetTransition(i);
        if (entry != nullptr && stateActive(entry)) ++active;
    }
    buffer.WriteInt(active);
    for (int32_t i = 1; i <= GetCount(); ++i) {
        const CTransition* entry = GetTransition(i);
        if (entry != nullptr && stateActive(entry)) entry->WriteFull(buffer);
    }
    return true;
}

// Like the other lists, clears itself first and treats a count of -1 as a failure, but it checks
// the count against the 6-byte plain base.
bool CTransitionList::ReadFromBuffer(CAXReqBuffer& buffer) {
    DeleteAllItems();
    m_recordKind = buffer.ReadInt();
    const int32_t count = buffer.ReadInt();
    if (count == -1) return false;
    return ReadListItems(buffer, *this, count, kMinWorkflowRecordBytes, [this] { return CreateItem(); });
}

CTransition* CTransitionList::GetTransition(int32_t index) const {
    return dynamic_cast<CTransition*>(GetItem(index));
}

// ---------------------------------------------------------------------------
// CWorkflow

CWorkflow::CWorkflow(int32_t recordKind) : m_recordKind(recordKind) {
    // The qualified name fixes the call to this class's own version, which is what a constructor
    // would run in any case. SetLists deletes the current pointers, so the three members must
    // already be null when this runs.
    CWorkflow::CreateLists();
}

// Passing nulls frees the three lists through the same code that replaces them.
CWorkflow::~CWorkflow() {
    SetLists(nullptr, nullptr, nullptr);
}

// Takes ownership of the three lists and deletes the former ones. A list passed in must not be one
// the workflow already holds, because the old ones are deleted before the new pointers are stored.
// Null is allowed for a list that is to be absent.
void CWorkflow::SetLists(CStateDefinitionList* states, CEventDefinitionList* events,
                         CTransitionList* transitions) {
    delete m_states;
    delete m_events;
    delete m_transitions;
    m_states = states;
    m_events = events;
    m_transitions = transitions;
}

// Discards the present lists with their content. Each new list gets its own copy of the kind, so a
// later change of m_recordKind does not reach it.
bool CWorkflow::CreateLists() {
    SetLists(new CStateDefinitionList(m_recordKind), new CEventDefinitionList(m_recordKind),
             new CTransitionList(m_recordKind));
    return true;
}

// The lists follow one another as states, events, transitions, and each starts where the previous
// one ended, so the first failure has to stop the read. The lists before the failing one then hold
// new data and those after it still hold their old data.
bool CWorkflow::ReadFromBuffer(CAXReqBuffer& buffer) {
    m_recordKind = buffer.ReadInt();
    // The kind is read before this so that fresh lists start with the new one. If just one list is
    // missing, CreateLists still replaces all three.
    if ((m_states == nullptr || m_events == nullptr || m_transitions == nullptr) && !CreateLists())
        return false;
    if (!m_states->ReadFromBuffer(buffer)) return false;
    if (!m_events->ReadFromBuffer(buffer)) return false;
    return m_transitions->ReadFromBuffer(buffer);
}

// The order of the lists has to stay the one in which ReadFromBuffer takes them.
bool CWorkflow::WriteToBuffer(CAXReqBuffer& buffer) const {
    buffer.WriteInt(m_recordKind);
    CItemWithDBRecordIdList::WriteList(m_states, buffer);
    CItemWithDBRecordIdList::WriteList(m_events, buffer);
    CItemWithDBRecordIdList::WriteList(m_transitions, buffer);
    return true;
}

bool CWorkflow::WriteActiveToBuffer(CAXReqBuffer& buffer) const {
    buffer.WriteInt(m_recordKind);
    // A missing list is written as an empty one, the kind and a count of 0, so that the reader
    // still finds three lists in their places.
    if (m_states != nullptr)
        m_states->WriteActiveToBuffer(buffer);
    else
        buffer.WriteInt(m_recordKind).WriteInt(0);
    if (m_events != nullptr)
        m_events->WriteActiveToBuffer(buffer);
    else
        buffer.WriteInt(m_recordKind).WriteInt(0);
    // The state list goes along because a transition has to be judged by its state's active flag.
    if (m_transitions != nullptr)
        m_transitions->WriteActiveToBuffer(buffer, m_states);
    else
        buffer.WriteInt(m_recordKind).WriteInt(0);
    return true;
}

// A clash needs another live state with the same name and a different record id. The id test lets
// an edited copy be checked against the list: a copy of state 5 does not clash with the stored
// state 5, but it does with state 8 of the same name. Inactive states keep their names reserved,
// deleted ones give them up.
bool CWorkflow::StateNameTaken(const CStateDefinition* state) const {
    if (m_states == nullptr) return false;
    for (int32_t i = 1; i <= m_states->GetCount(); ++i) {
        const CStateDefinition* other = m_states->GetState(i);
        if (other == nullptr || other == state || !IsLive(other)) continue;
        if (other->m_Name.Compare(state->m_Name) == 0 && other->GetRecordId() != state->GetRecordId())
            return true;
    }
    return false;
}

// Follows the same rule as StateNameTaken, so a copy of a stored event can keep its name. States
// and events are checked apart, and a state may share its name with an event.
bool CWorkflow::EventNameTaken(const CEventDefinition* event) const {
    if (m_events == nullptr) return false;
    for (int32_t i = 1; i <= m_events->GetCount(); ++i) {
        const CEventDefinition* other = m_events->GetEvent(i);
        if (other == nullptr || other == event || !IsLive(other)) continue;
        if (other->m_Name.Compare(event->m_Name) == 0 && other->GetRecordId() != event->GetRecordId())
            return true;
    }
    return false;
}

// Stops at the first failed check, so message names one problem at a time; on success it is empty.
// The null test has to come first, as the later checks read from the state.
bool CWorkflow::ValidateState(const CStateDefinition* state, CAXString& message) {
    message.Empty();
    if (state == nullptr) {
        message = kInvalidObject;
        return false;
    }
    const int32_t nameLength = state->m_Name.GetLength();
    if (nameLength == 0 || nameLength > kWorkflowNameMax) {
        message.Format(200, "State names must be between 1 and %d characters.", kWorkflowNameMax);
        return false;
    }
    if (state->m_Desc.GetLength() > kWorkflowDescMax) {
        message.Format(200, "State descriptionsmust be less than %d characters.", kWorkflowDescMax);
        return false;
    }
    if (state->m_Attrib != kStateOpen && state->m_Attrib != kStateClosed) {
        message = "Please choose a valid attribute for this state.";
        return false;
    }
    // Comes after the length check, so an empty name is reported as such and not as a duplicate.
    if (StateNameTaken(state)) {
        message = kNameNotUnique;
        return false;
    }
    return true;
}

// Works like ValidateState, with added checks on the icon path, the resulting states and the
// informational flag.
bool CWorkflow::ValidateEvent(const CEventDefinition* event, CAXString& message) {
    message.Empty();
    if (event == nullptr) {
        message = kInvalidObject;
        return false;
    }
    const int32_t nameLength = event->m_Name.GetLength();
    if (nameLength == 0 || nameLength > kWorkflowNameMax) {
        message.Format(200, "Event names must be between 1 and %d characters.", kWorkflowNameMax);
        return false;
    }
    if (event->m_Desc.GetLength() > kWorkflowDescMax) {
        message.Format(200, "Event descriptionsmust be less than %d characters.", kWorkflowDescMax);
        return false;
    }
    // The icon path shares the length limit of the description.
    if (event->m_QkLinkIcon.GetLength() > kWorkflowDescMax) {
        message.Format(200, "Quick link icon paths must be less than %d characters.", kWorkflowDescMax);
        return false;
    }
    if (EventNameTaken(event)) {
        message = kNameNotUnique;
        return false;
    }
    // An event that leaves the state alone still needs an entry, namely the id 0. This also
    // ensures that the check below has a first value to look at.
    if (event->m_RsltStates.GetCount() == 0) {
        message = "An event must have at least one resulting state selected to be valid.";
        return false;
    }
    // An informational event must have exactly one resulting state, the id 0, and must leave the
    // assignment as it is. Given kAssignUnchanged, the results {0} pass, {0, 3} fail on the count
    // and {3} fails on the value.
    if (event->m_Inform != 0 &&
        (event->m_RsltStates.GetCount() != 1 || event->m_RsltStates.GetValueAt(1) != 0 ||
         event->m_AssignEff != kAssignUnchanged)) {
        message = "Informational event definitions must only allow <No State Change> as a resulting state "
                  "and have an "
                  "assignment effect of \"Event does not affect the current assignment.\"";
        return false;
    }
    return true;
}

// Unlike the two checks above, this one leaves message untouched on success. Deleted states do not
// count, so a list with nothing but deleted ones is refused as if it were empty.
bool CWorkflow::ValidateDefaultState(CAXString& message) {
    if (m_states == nullptr || m_states->CountNotDeleted() == 0) {
        message = "At least one state must exist to save your workflow changes.";
        return false;
    }
    if (GetDefaultTransition() == nullptr) {
        message = "You must select a default state before saving the workflow.";
        return false;
    }
    return true;
}

// A live active state counts as reachable when it is the default or the result of a live active
// event. The unreachable ones are split by their way out: with allowed events they go to portions,
// as the start of a detached branch, and without them to orphans. A state with two allowed events
// that nothing leads to is therefore a portion.
void CWorkflow::FindOrphanStates(CAXStringList& orphans, CAXStringList& portions) {
    if (m_states == nullptr) return;
    // Without a default transition this is 0, and then no state with a nonzero id is exempted.
    const int32_t defaultId = GetDefaultStateId();
    for (int32_t i = 1; i <= m_states->GetCount(); ++i) {
        const CStateDefinition* state = m_states->GetState(i);
        if (!IsLiveActive(state) || state->GetRecordId() == defaultId) continue;
        // This looks at the events alone and not at whether some state allows them. Events that no
        // live transition allows are reported separately by FindOrphanEvents.
        if (IsStateResultOfActiveEvent(state->GetRecordId())) continue;
        if (GetAllowedEventCount(state->GetRecordId()) > 0)
            portions.AddText(state->m_Name.GetCString());
        else
            orphans.AddText(state->m_Name.GetCString());
    }
}

void CWorkflow::FindOrphanEvents(CAXStringList& names) {
    if (m_events == nullptr) return;
    for (int32_t i = 1; i <= m_events->GetCount(); ++i) {
        const CEventDefinition* event = m_events->GetEvent(i);
        // Informational events are left out because IsEventAllowed accepts them without a
        // transition, so being absent from the transitions says nothing about them.
        if (!IsLiveActive(event) || event->m_Inform != 0) continue;
        if (!IsEventInTransitions(event)) names.AddText(event->m_Name.GetCString());
    }
}

// Only open states are examined: a closed one may well be the end of the workflow, but an open one
// without allowed events has no ordinary event leading out of it.
void CWorkflow::FindOpenEndedStates(CAXStringList& names) {
    if (m_states == nullptr) return;
    for (int32_t i = 1; i <= m_states->GetCount(); ++i) {
        const CStateDefinition* state = m_states->GetState(i);
        if (!IsLiveActive(state) || state->m_Attrib != kStateOpen) continue;
        if (GetAllowedEventCount(state->GetRecordId()) == 0) names.AddText(state->m_Name.GetCString());
    }
}

// In a state with m_OnlyAssign set, IsEventAllowed admits ordinary events from assigned users
// only. If an event that does not assign leads there, a record could arrive with nobody able to
// move it on, which is why such states are listed.
void CWorkflow::FindAssignedOnlyStatesReachedWithoutAssignment(CAXStringList& names) {
    if (m_states == nullptr) return;
    for (int32_t i = 1; i <= m_states->GetCount(); ++i) {
        const CStateDefinition* state = m_states->GetState(i);
        if (!IsLiveActive(state) || state->m_OnlyAssign == 0) continue;
        if (IsStateResultOfNonAssigningEvent(state->GetRecordId())) names.AddText(state->m_Name.GetCString());
    }
}

// Returns true when there is nothing to report. False with an unchanged message means that one of
// the lists is missing. The findings are appended, so text already in message is kept.
bool CWorkflow::CheckOrphans(CAXString& message) {
    if (m_states == nullptr || m_events == nullptr || m_transitions == nullptr) return false;
    CAXStringList orphans;
    CAXStringList portions;
    CAXStringList events;
    CAXStringList openEnded;
    CAXStringList assignedOnly;
    FindOrphanStates(orphans, portions);
    FindOrphanEvents(events);
    FindOpenEndedStates(openEnded);
    FindAssignedOnlyStatesReachedWithoutAssignment(assignedOnly);
    // The entries hold references to the string lists above, not copies, and their order here is
    // the order of the sections in the message.
    const struct {
        const CAXStringList& names;
        const char* heading;
    } groups[] = {
        {orphans, "The following are orphaned states:\r\n"},
        {portions, "The following states are orphaned portions of the workflow tree:\r\n"},
        {events, "The following are orphaned events:\r\n"},
        {openEnded, "The following are potential open ended states:\r\n"},
        {assignedOnly,
         "The following states only allow assigned users to enter events but can be reached through "
         "non-assignment events:\r\n"},
    };
    bool clean = true;
    for (const auto& group : groups) {
        if (group.names.GetCount() == 0) continue;
        clean = false;
        message.Append("\r\n");
        message.Append(group.heading);
        group.names.JoinAsSentence(message, true);
        message.Append("\r\n");
    }
    return clean;
}

// Takes the first transition of the state without testing m_deleted. The allowed events and the
// priorities are all found through this lookup, so a second transition for the same state would go
// unnoticed there.
CTransition* CWorkflow::GetTransition(int32_t stateId) const {
    if (m_transitions == nullptr) return nullptr;
    for (int32_t i = 1; i <= m_transitions->GetCount(); ++i) {
        CTransition* entry = m_transitions->GetTransition(i);
        if (entry != nullptr && entry->m_StateRecID == stateId) return entry;
    }
    return nullptr;
}

// The default state is not marked on the state itself but on its transition, and only live
// transitions are considered here.
CTransition* CWorkflow::GetDefaultTransition() const {
    if (m_transitions == nullptr) return nullptr;
    for (int32_t i = 1; i <= m_transitions->GetCount(); ++i) {
        CTransition* entry = m_transitions->GetTransition(i);
        if (IsLive(entry) && entry->m_IsDefault != 0) return entry;
    }
    return nullptr;
}

// A result of 0 means that there is no default. In a list of resulting states the same number
// means no state change, so the two must not be mixed up.
int32_t CWorkflow::GetDefaultStateId() const {
    const CTransition* entry = GetDefaultTransition();
    return entry != nullptr ? entry->m_StateRecID : 0;
}

// The new transition is looked up before the old default is cleared, so an unknown id returns
// false and leaves the present default in place. Both transitions get m_changed set, since the
// flag moves from one to the other.
bool CWorkflow::SetDefaultState(int32_t stateId) {
    CTransition* entry = GetTransition(stateId);
    if (entry == nullptr) return false;
    ClearDefaultState();
    entry->m_IsDefault = 1;
    entry->m_changed = 1;
    return true;
}

// Resets the first live default it finds, which is enough while there is at most one.
// SetDefaultState keeps to that by calling this before it sets the flag.
void CWorkflow::ClearDefaultState() {
    if (CTransition* old = GetDefaultTransition()) {
        old->m_IsDefault = 0;
        old->m_changed = 1;
    }
}

CAXString CWorkflow::GetEventName(int32_t eventId) const {
    const CEventDefinition* event = FindEvent(eventId);
    return event != nullptr ? event->m_Name : CAXString("Unknown Event");
}

CAXString CWorkflow::GetStateName(int32_t stateId) const {
    // 0 has to be caught before the lookup: as a resulting state it means no change, and searching
    // for it could end in the text for an unknown state.
    if (stateId == 0) return CAXString(kNoStateChange);
    const CStateDefinition* state = FindState(stateId);
    return state != nullptr ? state->m_Name : CAXString("Unknown State");
}

// The pointer leads into a transition that the workflow owns, so callers must not delete it or
// keep it across a reread of the lists. Null means the state has no transition, which is different
// from a transition with an empty list.
CStateAllowedEventList* CWorkflow::GetAllowedEvents(int32_t stateId) const {
    CTransition* entry = GetTransition(stateId);
    return entry != nullptr ? &entry->m_EventIDs : nullptr;
}

// Ids that no longer match an event are skipped, so there can be fewer names than
// GetAllowedEventCount reports.
void CWorkflow::GetAllowedEventNames(int32_t stateId, CAXStringList& names) const {
    const CStateAllowedEventList* allowed = GetAllowedEvents(stateId);
    if (allowed == nullptr) return;
    for (int32_t i = 1; i <= allowed->GetCount(); ++i) {
        if (const CEventDefinition* event = FindEvent(allowed->GetValueAt(i)))
            names.AddText(event->m_Name.GetCString());
    }
}

// Counts the stored ids without looking up the events behind them; a state without a transition
// gives 0.
int32_t CWorkflow::GetAllowedEventCount(int32_t stateId) const {
    const CStateAllowedEventList* allowed = GetAllowedEvents(stateId);
    return allowed != nullptr ? allowed->GetCount() : 0;
}

bool CWorkflow::IsEventAllowed(int32_t eventId, int32_t stateId, bool userIsAssigned) const {
    const CEventDefinition* event = FindEvent(eventId);
    if (event == nullptr) return false;
    // This comes before the state is looked up, so an informational event is allowed even for an
    // unknown state or one without a transition.
    if (event->m_Inform == 1) return true;
    const CStateDefinition* state = FindState(stateId);
    if (state == nullptr) return false;
    const CTransition* entry = GetTransition(stateId);
    if (entry == nullptr || !entry->AllowsEvent(eventId)) return false;
    // In an assigned-only state the answer depends on the user; elsewhere the transition alone has
    // decided it.
    return state->m_OnlyAssign != 0 ? userIsAssigned : true;
}

// A smaller rank is a higher priority, and a positive result means that a comes before b. With
// ranks 1 for a and 3 for b the result is 1, with the ranks swapped it is -1. Without a transition
// both ranks are 0 and the two compare as equal.
int32_t CWorkflow::CompareResultPriority(int32_t stateId, int32_t a, int32_t b) const {
    const CTransition* entry = GetTransition(stateId);
    const int32_t rankA = entry != nullptr ? entry->PriorityOf(a) : 0;
    const int32_t rankB = entry != nullptr ? entry->PriorityOf(b) : 0;
    if (rankB < rankA) return -1;
    if (rankA < rankB) return 1;
    return 0;
}

// Rank 1 is the top. Without a transition the answer is false.
bool CWorkflow::IsHighestPriorityResult(int32_t stateId, int32_t s) const {
    const CTransition* entry = GetTransition(stateId);
    return entry != nullptr && entry->PriorityOf(s) == 1;
}

bool CWorkflow::IsStateResultOfActiveEvent(int32_t stateId) const {
    if (m_events == nullptr) return false;
    for (int32_t i = 1; i <= m_events->GetCount(); ++i) {
        const CEventDefinition* event = m_events->GetEvent(i);
        if (IsLiveActive(event) && event->ResultsIn(stateId)) return true;
    }
    return false;
}

// Only kAssignNew counts as assigning. The other effects, kAssignUnchanged and kAssignClears among
// them, can leave a record without an assigned user when it reaches the state.
bool CWorkflow::IsStateResultOfNonAssigningEvent(int32_t stateId) const {
    if (m_events == nullptr) return false;
    for (int32_t i = 1; i <= m_events->GetCount(); ++i) {
        const CEventDefinition* event = m_events->GetEvent(i);
        if (IsLiveActive(event) && event->m_AssignEff != kAssignNew && event->ResultsIn(stateId)) return true;
    }
    return false;
}

// Deleted transitions are ignored, but the state of a transition is not examined, so an event
// allowed only in an inactive state still counts as used.
bool CWorkflow::IsEventInTransitions(const CEventDefinition* event) const {
    if (event == nullptr || m_transitions == nullptr) return false;
    for (int32_t i = 1; i <= m_transitions->GetCount(); ++i) {
        const CTransition* entry = m_transitions->GetTransition(i);
        if (IsLive(entry) && entry->AllowsEvent(event->GetRecordId())) return true;
    }
    return false;
}

void CWorkflow::FillStates(CAXDropdownData& dropdown, const AXStateFillOptions& options) const {
    if (m_states != nullptr) {
        for (int32_t i = 1; i <= m_states->GetCount(); ++i) {
            const CStateDefinition* state = m_states->GetState(i);
            if (!IsLive(state)) continue;
            // With activeOnly set, alsoIds brings chosen inactive states back in. If 3 is active,
            // 4 and 6 are inactive and alsoIds holds 4, the list shows 3 and 4. IndexOfValue gives
            // 0 for an id that is not there, as positions start at 1.
            if (options.activeOnly && state->m_Active == 0 &&
                (options.alsoIds == nullptr || options.alsoIds->IndexOfValue(state->GetRecordId()) == 0))
                continue;
            CAXString text(state->m_Name);
            if (options.withType) {
                text.Append(" <");
                text.Append(StateTypeName(state->m_Attrib));
                text.Append(">");
            }
            dropdown.InsertAt(-1, state->GetRecordId(), text);
        }
    }
    // The extra choices use 0, -1 and -2 as ids, so real record ids must stay positive to be told
    // apart from them. They are added even when there is no state list.
    if (options.noStateChange) dropdown.InsertAt(-1, 0, kNoStateChange);
    if (options.doNotChange) {
        dropdown.InsertAt(-1, -1, "<Do Not Change>");
        dropdown.InsertAt(-1, -2, "<not set>");
    }
}

void CWorkflow::FillEvents(CAXDropdownData& dropdown, const AXEventFillOptions& options) const {
    if (m_events == nullptr) return;
    for (int32_t i = 1; i <= m_events->GetCount(); ++i) {
        const CEventDefinition* event = m_events->GetEvent(i);
        if (!IsLive(event)) continue;
        if (options.activeOnly && event->m_Active == 0) continue;
        // The value 0 keeps ordinary events only and 1 keeps informational ones only; another
        // value lets both through.
        if (options.informational == 0 && event->m_Inform != 0) continue;
        if (options.informational == 1 && event->m_Inform == 0) continue;
        // This list narrows the choice, whereas alsoIds in FillStates widens it. Null means no
        // restriction, but an empty list lets no event through.
        if (options.onlyIds != nullptr && options.onlyIds->IndexOfValue(event->GetRecordId()) == 0) continue;
        dropdown.InsertAt(-1, event->GetRecordId(), event->m_Name);
    }
}

// Offers the states in which a record can be assigned without leaving the state: one of their
// allowed events must be live and active, assign a user, and have the id 0 as its single result.
void CWorkflow::FillAutoAssignStates(CAXDropdownData& dropdown) const {
    if (m_states == nullptr) return;
    for (int32_t i = 1; i <= m_states->GetCount(); ++i) {
        const CStateDefinition* state = m_states->GetState(i);
        if (!IsLiveActive(state)) continue;
        const CStateAllowedEventList* allowed = GetAllowedEvents(state->GetRecordId());
        if (allowed == nullptr) continue;
        for (int32_t e = 1; e <= allowed->GetCount(); ++e) {
            const CEventDefinition* event = FindEvent(allowed->GetValueAt(e));
            if (IsLiveActive(event) && event->m_AssignEff == kAssignNew &&
                event->m_RsltStates.GetCount() == 1 && event->m_RsltStates.GetValueAt(1) == 0) {
                dropdown.InsertAt(-1, state->GetRecordId(), state->m_Name);
                // One matching event is enough; without the break a state with two of them would
                // be listed twice.
                break;
            }
        }
    }
}

// Looser than FillAutoAssignStates: an event that assigns is offered here whatever states it
// results in.
void CWorkflow::FillAssigningEvents(CAXDropdownData& dropdown, int32_t stateId) const {
    const CStateAllowedEventList* allowed = GetAllowedEvents(stateId);
    if (allowed == nullptr) return;
    for (int32_t e = 1; e <= allowed->GetCount(); ++e) {
        const CEventDefinition* event = FindEvent(allowed->GetValueAt(e));
        if (IsLiveActive(event) && event->m_AssignEff == kAssignNew)
            dropdown.InsertAt(-1, event->GetRecordId(), event->m_Name);
    }
}

void CWorkflow::FillTimeTrackingFields(CAXDropdownData& dropdown, CNVLookup* lookup) const {
    if (m_events == nullptr) return;
    for (int32_t i = 1; i <= m_events->GetCount(); ++i) {
        const CEventDefinition* event = m_events->GetEvent(i);
        if (!IsLiveActive(event) || event->m_TimeTrk == 0) continue;
        // The event id goes into the upper 16 bits and the part into the lower 16, so both can be
        // recovered from one number. Event 3 gives 196608 plus kPartHours. Ids up to 32767 fit in
        // the 32-bit result.
        const int32_t packed = event->GetRecordId() * 65536 + CEventDefinition::kPartHours;
        CAXString name;
        // A name from the lookup takes precedence; the event's own name serves when there is no
        // lookup or it reports failure.
        if (lookup == nullptr || !lookup->GetFieldName(m_recordKind, packed, name, false))
            name = event->m_Name;
        dropdown.InsertAt(-1, packed, name);
    }
}

// Builds the graph in the order default state, closed states, style for the rest, edges. The order
// matters because a dot node takes its style where it is first named: a default state that is also
// closed is named again in the second group but stays green.
void CWorkflow::WriteDotGraph(CAXString& text) const {
    CAXString body;
    const CStateDefinition* defaultState = FindState(GetDefaultStateId());
    if (GetDefaultTransition() != nullptr && IsLiveActive(defaultState)) {
        CAXString nodes(" ");
        nodes.Append(DotQuoted(defaultState->m_Name));
        AppendNodeLine(body, "springgreen3", nodes);
    }
    if (m_states != nullptr) {
        CAXString closed;
        for (int32_t i = 1; i <= m_states->GetCount(); ++i) {
            const CStateDefinition* state = m_states->GetState(i);
            if (!IsLiveActive(state) || state->m_Attrib != kStateClosed) continue;
            closed.Append(" ");
            closed.Append(DotQuoted(state->m_Name));
        }
        // With no closed state the line is left out, as it would hold a style without a node.
        if (!closed.IsEmpty()) AppendNodeLine(body, "firebrick", closed);
    }
    // Has to stand before the edges, where the remaining states are first named and pick up this
    // style. An open state that is neither the default nor part of an edge does not appear in the
    // graph.
    body.Append(
        "\tnode [shape = circle, color=steelblue, fixedsize=true, width=.75, height=.75, fontsize=10];\r\n");
    body.Append("\trankdir=LR;\r\n");
    if (m_transitions != nullptr) {
        for (int32_t i = 1; i <= m_transitions->GetCount(); ++i) {
            const CTransition* entry = m_transitions->GetTransition(i);
            if (!IsLive(entry)) continue;
            const CStateDefinition* from = FindState(entry->m_StateRecID);
            if (!IsLiveActive(from)) continue;
            for (int32_t e = 1; e <= entry->m_EventIDs.GetCount(); ++e) {
                const CEventDefinition* event = FindEvent(entry->m_EventIDs.GetValueAt(e));
                if (!IsLiveActive(event)) continue;
                // Draws one edge for each resulting state, so an event with three live active
                // results gives three edges with the same label.
                for (int32_t r = 1; r <= event->m_RsltStates.GetCount(); ++r) {
                    const int32_t resultId = event->m_RsltStates.GetValueAt(r);
                    // A result of 0 keeps the start state as the target and is drawn as a loop in
                    // the neutral colour.
                    const CStateDefinition* to = from;
                    const char* colour = "steelblue";
                    if (resultId != 0) {
                        to = FindState(resultId);
                        if (!IsLiveActive(to)) continue;
                        // Only a change between open and closed gets its own colour, one for
                        // reopening and one for closing. An edge between two states of the same
                        // type stays blue.
                        if (from->m_Attrib == kStateClosed && to->m_Attrib == kStateOpen)
                            colour = "darkgoldenrod3";
                        else if (from->m_Attrib == kStateOpen && to->m_Attrib == kStateClosed)
                            colour = "firebrick";
                    }
                    CAXString line;
                    // The temporaries from DotQuoted live until the end of this statement, so
                    // their character pointers are valid for the whole call. Nodes are identified
                    // by name and not by id, so two states of the same name would merge into one
                    // node.
                    line.Format(512, "\t%s -> %s [label = %s, fontsize=10, color=%s];\r\n",
                                DotQuoted(from->m_Name).GetCString(), DotQuoted(to->m_Name).GetCString(),
                                DotQuoted(event->m_Name).GetCString(), colour);
                    body.Append(line);
                }
            }
        }
    }
    // Assigning here replaces whatever text held before, unlike CheckOrphans, which appends.
    text = "digraph finite_state_machine {\r\n";
    text.Append(body);
    text.Append("}");
}
