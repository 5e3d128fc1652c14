/*
 * Moves a user group between memory, the request buffer, tagged text and list columns, and answers
 * which rights its members hold. Both group classes write and read their parts in one fixed order,
 * base part first, so a change on one side has to be mirrored on the other; Clone takes the same
 * route. Rights are stored as denials: SetFieldFromText turns a text of granted rights into the
 * denied list, which IsCommandDenied and HasAccessToKind then consult. The two list classes create
 * items of their own form and share one comparison for the columns both forms have.
 */
#include "model/group.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <utility>
#include <vector>

#include "foundation/values/ax_req_buffer.h"
#include "model/nv_lookup.h"

namespace {

// Tab numbers as ClearTabCheckBoxes receives them; a tab that matches neither constant leaves the
// flags as they are.
constexpr int32_t kPopupTab = 1;
constexpr int32_t kOnlyMyAddTab = 3;

// The numbers of a comma-separated text, one per piece (a blank piece
// counts as 0), none for an empty text.
std::vector<int32_t> SplitNumbers(const CAXString& text) {
    std::vector<int32_t> numbers;
    if (text.IsEmpty()) return numbers;
    const char* p = text.GetCString();
    while (true) {
        // strtol skips leading blanks and stops at the comma, so "131, 7,,999" gives 131, 7, 0 and
        // 999.
        numbers.push_back(static_cast<int32_t>(std::strtol(p, nullptr, 10)));
        const char* comma = std::strchr(p, ',');
        if (comma == nullptr) break;
        // After a trailing comma this points at the terminator, so "4," yields 4 and then one more
        // 0 before the loop ends.
        p = comma + 1;
    }
    return numbers;
}

// Stops at the first right that is not in the denied list; an empty set of rights gives false.
bool AnyGranted(const CUserGroup& group, std::initializer_list<int32_t> rights) {
    for (int32_t right : rights) {
        if (!group.IsCommandDenied(right)) return true;
    }
    return false;
}

int32_t CompareGroupBases(int32_t field, const CUserGroupBase* a, const CUserGroupBase* b) {
    // Null sorts before any group and two nulls tie, which also keeps the field reads below off
    // null pointers.
    if (a == nullptr || b == nullptr) return a == b ? 0 : (a == nullptr ? -1 : 1);
    switch (field) {
        case kGroupFieldName: return CompareStringsIgnoreCase(a->Name, b->Name);
        case kGroupFieldUsersInPopups: return CompareFlags(a->InUsrPopup, b->InUsrPopup);
        case kGroupFieldCustomersInPopups: return CompareFlags(a->InCstPopup, b->InCstPopup);
        case CItemToTrackList::kSortByRecordId: return CompareInts(a->m_recordId, b->m_recordId);
        // A field without a column here makes the groups tie instead of failing.
        default: return 0;
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// CUserGroupBase

CUserGroupBase::CUserGroupBase() = default;
CUserGroupBase::~CUserGroupBase() = default;

bool CUserGroupBase::WriteToBuffer(CAXReqBuffer& buffer) const {
    CItemToTrack::WriteToBuffer(buffer);
    buffer.WriteString(Name);
    buffer.WriteByte(InUsrPopup);
    buffer.WriteByte(InCstPopup);
    return true;
}

bool CUserGroupBase::ReadFromBuffer(CAXReqBuffer& buffer) {
    CItemToTrack::ReadFromBuffer(buffer);
    buffer.ReadString(Name);
    InUsrPopup = buffer.ReadByte();
    InCstPopup = buffer.ReadByte();
    return true;
}

CItemToTrack* CUserGroupBase::Clone() const {
    return CloneThroughBuffer(*this);
}

// A text value is handed out as a pointer to the group's own string, not as a copy, so it is valid
// only while the group lives. For an unknown field the value is still reset but kind keeps what
// the caller had in it.
bool CUserGroupBase::GetFieldValue(int32_t field, AXFieldValue& value, int32_t& kind, CNVLookup*) const {
    value = AXFieldValue();
    switch (field) {
        case kGroupFieldName:
            value.text = &Name;
            kind = kValueText;
            return true;
        case kGroupFieldUsersInPopups:
            value.number = InUsrPopup;
            kind = kValueFlag;
            return true;
        case kGroupFieldCustomersInPopups:
            value.number = InCstPopup;
            kind = kValueFlag;
            return true;
        default: return false;
    }
}

bool CUserGroupBase::FormatFieldText(int32_t field, CAXString& text, CNVLookup* lookup) const {
    AXFieldValue value;
    int32_t kind = kValueNothing;
    // GetFieldValue is virtual, so for a CUserGroup this also formats the description, although
    // the short form has none.
    if (lookup == nullptr || !GetFieldValue(field, value, kind, lookup)) return false;
    return lookup->FormatValue(text, value, kind, false);
}

void CUserGroupBase::ClearTabCheckBoxes(int32_t tab) {
    if (tab != kPopupTab) return;
    InUsrPopup = 0;
    InCstPopup = 0;
}

// The returned pointer belongs to the caller's text, so it holds only as long as that string is
// kept and left unchanged.
const char* CUserGroupBase::GetName(CAXString& text) const {
    text.AssignString(Name);
    return text.GetCString();
}

// ---------------------------------------------------------------------------
// CUserGroup

CUserGroup::CUserGroup()
    : m_members(std::make_unique<CAdvDynamicArray>()), m_commDenied(std::make_unique<CAdvDynamicArray>()),
      m_fieldSec(std::make_unique<CFieldSecurityList>()), m_evtDenied(std::make_unique<CAdvDynamicArray>()) {}

CUserGroup::~CUserGroup() = default;

bool CUserGroup::WriteToBuffer(CAXReqBuffer& buffer) const {
    CUserGroupBase::WriteToBuffer(buffer);
    buffer.WriteString(Desc);
    buffer.WriteString(Notes);
    m_members->WriteToBuffer(buffer);
    m_commDenied->WriteToBuffer(buffer);
    buffer.WriteInt(idDefFilt);
    buffer.WriteByte(OnlyMyAdd);
    m_fieldSec->WriteToBuffer(buffer);
    m_evtDenied->WriteToBuffer(buffer);
    return true;
}

bool CUserGroup::ReadFromBuffer(CAXReqBuffer& buffer) {
    CUserGroupBase::ReadFromBuffer(buffer);
    buffer.ReadString(Desc);
    buffer.ReadString(Notes);
    // Fresh lists keep ids from an earlier state out of the result. References obtained before
    // from GetMemberIds and its siblings dangle after this point.
    m_members = std::make_unique<CAdvDynamicArray>();
    m_commDenied = std::make_unique<CAdvDynamicArray>();
    m_fieldSec = std::make_unique<CFieldSecurityList>();
    m_evtDenied = std::make_unique<CAdvDynamicArray>();
    bool ok = m_members->ReadFromBuffer(buffer);
    // The read stands to the left of && so that it runs even after an earlier list was refused.
    // With ok first, the remaining lists would be skipped and idDefFilt would be read from the
    // wrong place.
    ok = m_commDenied->ReadFromBuffer(buffer) && ok;
    idDefFilt = buffer.ReadInt();
    OnlyMyAdd = buffer.ReadByte();
    ok = m_fieldSec->ReadFromBuffer(buffer) && ok;
    ok = m_evtDenied->ReadFromBuffer(buffer) && ok;
    return ok;
}

// Overridden so that the copy is made from the full type; the inherited version would pass a
// CUserGroupBase.
CItemToTrack* CUserGroup::Clone() const {
    return CloneThroughBuffer(*this);
}

bool CUserGroup::GetFieldValue(int32_t field, AXFieldValue& value, int32_t& kind, CNVLookup* lookup) const {
    if (field != kGroupFieldDescription) return CUserGroupBase::GetFieldValue(field, value, kind, lookup);
    value = AXFieldValue();
    value.text = &Desc;
    kind = kValueText;
    return true;
}

int32_t CUserGroup::SetFieldFromText(int32_t fieldCode, const CAXString& text) {
    // An empty text is normally applied first and then reported with 3: an empty NAME clears the
    // name, and an empty SCMD denies all 131 rights. FILT, the ignored tags and unknown tags
    // return their own codes.
    const int32_t empty = text.IsEmpty() ? 3 : 0;
    // The flag is set just for the text "1"; other texts, an empty one included, clear it.
    auto isOne = [&text] { return text.CompareText("1") == 0 ? 1 : 0; };
    if (fieldCode == AXFourCC("NAME")) {
        Name.AssignString(text);
    } else if (fieldCode == AXFourCC("DESC")) {
        Desc.AssignString(text);
    } else if (fieldCode == AXFourCC("NOTE")) {
        Notes.AssignString(text);
    } else if (fieldCode == AXFourCC("INCL")) {
        InUsrPopup = isOne();
    } else if (fieldCode == AXFourCC("INCC")) {
        InCstPopup = isOne();
    } else if (fieldCode == AXFourCC("DAUS")) {
        OnlyMyAdd = isOne();
    } else if (fieldCode == AXFourCC("FILT")) {
        // Refused before the assignment, so a filter of 7 is still 7 afterwards.
        if (empty != 0) return 2;
        idDefFilt = text.ToInt();
    } else if (fieldCode == AXFourCC("SCMD")) {
        // Indexed by the right itself, with slot 0 unused. Marking removes duplicates and input
        // order: "1,2" marks two slots, and the loop below then denies 3 to 131 in ascending
        // order, 129 entries.
        bool granted[kLastRight + 1] = {};
        for (int32_t right : SplitNumbers(text)) {
            // The range check protects the array, and it drops the 0 of a blank piece as well as
            // numbers such as -3 or 999.
            if (right >= 1 && right <= kLastRight) granted[right] = true;
        }
        auto denied = std::make_unique<CAdvDynamicArray>();
        for (int32_t right = 1; right <= kLastRight; ++right) {
            if (!granted[right]) denied->AppendValue(right);
        }
        m_commDenied = std::move(denied);
    } else if (fieldCode == AXFourCC("ESCD")) {
        // The text names enabled events, which are taken out of the existing denials. Unlike SCMD,
        // nothing is rebuilt, so denied events that the text does not mention stay denied.
        for (int32_t eventId : SplitNumbers(text)) {
            // Positions count from 1 and 0 means absent. The search is repeated after each removal
            // because the positions shift, and so that duplicates go too: 300, 301, 302, 301
            // without 301 leaves 300 and 302.
            for (int32_t index = m_evtDenied->IndexOfValue(eventId); index != 0;
                 index = m_evtDenied->IndexOfValue(eventId))
                m_evtDenied->RemoveItems(1, index);
        }
    } else if (fieldCode == AXFourCC("FLDS")) {
        const std::vector<int32_t> numbers = SplitNumbers(text);
        // The numbers come in threes: field, setting for adding, setting for editing. A short last
        // group is filled up with 0, so "9,1" sets adding to 1 and editing to 0 for field 9.
        for (size_t i = 0; i < numbers.size(); i += 3) {
            const int32_t field = numbers[i];
            const auto adding = static_cast<int16_t>(i + 1 < numbers.size() ? numbers[i + 1] : 0);
            const auto editing = static_cast<int16_t>(i + 2 < numbers.size() ? numbers[i + 2] : 0);
            m_fieldSec->SetFieldSecurity(field, kFieldSecurityAdd, adding);
            m_fieldSec->SetFieldSecurity(field, kFieldSecurityEdit, editing);
        }
    } else if (fieldCode == AXFourCC("AVAL") || fieldCode == AXFourCC("INGP")) {
        // These tags are accepted and change nothing; the result is 0 even for an empty text.
        return 0;
    } else {
        return 1;
    }
    return empty;
}

void CUserGroup::ClearTabCheckBoxes(int32_t tab) {
    CUserGroupBase::ClearTabCheckBoxes(tab);
    if (tab == kOnlyMyAddTab) OnlyMyAdd = 0;
}

bool CUserGroup::IsCommandDenied(int32_t right) const {
    // The list holds denials only, so a number that is not in it counts as granted.
    return m_commDenied->IndexOfValue(right) != 0;
}

bool CUserGroup::HasAccessToKind(int32_t recordKind) const {
    // Both ends belong to the range, and one granted right is enough: for 'scfg' right 14 opens
    // the list, while 13 alone does not.
    auto anyInRange = [this](int32_t first, int32_t last) {
        for (int32_t right = first; right <= last; ++right) {
            if (!IsCommandDenied(right)) return true;
        }
        return false;
    };
    if (recordKind == AXFourCC("dfct")) return anyInRange(1, 4);
    if (recordKind == AXFourCC("user")) return anyInRange(5, 8);
    if (recordKind == AXFourCC("ugrp")) return anyInRange(9, 12);
    if (recordKind == AXFourCC("scfg")) return anyInRange(14, 17);
    if (recordKind == AXFourCC("cust")) return anyInRange(56, 59);
    if (recordKind == AXFourCC("task")) return anyInRange(42, 45);
    // Viewing or adding own or shared items first, then editing or deleting
    // them (21 is the shared-filter delete right for reports too).
    if (recordKind == AXFourCC("dflt"))
        return AnyGranted(*this, {18, 19, 83}) || AnyGranted(*this, {84, 20, 85, 21});
    if (recordKind == AXFourCC("rprt"))
        return AnyGranted(*this, {22, 23, 88}) || AnyGranted(*this, {89, 24, 90, 21});
    // A kind without rights listed above is refused, whatever the group has been granted.
    return false;
}

// ---------------------------------------------------------------------------
// Lists

CUserGroupList::CUserGroupList(int32_t contextValue)
    : CItemToTrackList(CUserGroup::kRecordKind, contextValue) {
    m_primaryField = kGroupFieldName;
}

CUserGroupList::~CUserGroupList() = default;

CItemToTrack* CUserGroupList::CreateItem() const {
    return new CUserGroup();
}

// Takes over the context, record kind and ownership setting but no items, so a list that does not
// own its items begets another that does not.
CItemToTrackList* CUserGroupList::CreateEmptyList() const {
    auto* list = new CUserGroupList(m_contextValue);
    list->m_recordKind = m_recordKind;
    list->m_ownsItems = m_ownsItems;
    return list;
}

int32_t CUserGroupList::CompareByField(int32_t field, const CItemToTrack* a, const CItemToTrack* b) const {
    // The description is compared here because CompareGroupBases sees only the short form, which
    // has no Desc. The casts rely on the items being full groups.
    if (field == kGroupFieldDescription) {
        const auto* groupA = static_cast<const CUserGroup*>(a);
        const auto* groupB = static_cast<const CUserGroup*>(b);
        if (groupA == nullptr || groupB == nullptr)
            return groupA == groupB ? 0 : (groupA == nullptr ? -1 : 1);
        return CompareStringsIgnoreCase(groupA->Desc, groupB->Desc);
    }
    return CompareGroupBases(field, static_cast<const CUserGroupBase*>(a),
                             static_cast<const CUserGroupBase*>(b));
}

CUserGroupBaseList::CUserGroupBaseList(int32_t contextValue)
    : CItemToTrackList(AXFourCC("ugrb"), contextValue) {
    m_primaryField = kGroupFieldName;
}

CUserGroupBaseList::~CUserGroupBaseList() = default;

CItemToTrack* CUserGroupBaseList::CreateItem() const {
    return new CUserGroupBase();
}

CItemToTrackList* CUserGroupBaseList::CreateEmptyList() const {
    auto* list = new CUserGroupBaseList(m_contextValue);
    list->m_recordKind = m_recordKind;
    list->m_ownsItems = m_ownsItems;
    return list;
}

int32_t CUserGroupBaseList::CompareByField(int32_t field, const CItemToTrack* a,
                                           const CItemToTrack* b) const {
    // Items of this list may be plain short forms without a Desc, so this column ties and nothing
    // is cast to CUserGroup.
    if (field == kGroupFieldDescription) return 0;
    return CompareGroupBases(field, static_cast<const CUserGroupBase*>(a),
                             static_cast<const CUserGroupBase*>(b));
}
