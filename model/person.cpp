/*
 * Serializes persons and their phone, e-mail and old-password entries to a request buffer, reads
 * them back, and names, orders and matches persons in a list. Fields carry no tags on the wire, so
 * a ReadFromBuffer must take exactly what its WriteToBuffer put there, in the same order: a user
 * list nests persons, and a person nests its three entry lists after its own fields. Clone takes
 * the same path. Objects made while reading stay in a unique_ptr until the list accepts them; from
 * then on the list deletes them. FormatName supplies the key by which CompareItems sorts.
 */
#include "model/person.h"

#include <memory>

#include "foundation/values/ax_req_buffer.h"
#include "model/nv_lookup.h"

namespace {

// Every entry and every person begins with the 6 bytes of the base record.
constexpr uint32_t kMinPersonRecordBytes = 6;

}  // namespace

int32_t PersonNameOrder(const CNVLookup* lookup) {
    return lookup != nullptr ? lookup->m_nameOrder : 0;
}

// ---------------------------------------------------------------------------
// Entries

CPhoneNumber::CPhoneNumber() = default;

bool CPhoneNumber::WriteToBuffer(CAXReqBuffer& buffer) const {
    CItemWithDBRecordId::WriteToBuffer(buffer);
    buffer.WriteInt(UserID);
    buffer.WriteInt(TypeID);
    buffer.WriteString(Number);
    return true;
}

bool CPhoneNumber::ReadFromBuffer(CAXReqBuffer& buffer) {
    CItemWithDBRecordId::ReadFromBuffer(buffer);
    UserID = buffer.ReadInt();
    TypeID = buffer.ReadInt();
    buffer.ReadString(Number);
    return true;
}

const char* CPhoneNumber::KindName(int32_t kind) {
    switch (kind) {
        case 1: return "Work";
        case 2: return "Fax";
        case 3: return "Home";
        case 4: return "Pager";
        case 5: return "Mobile";
        default: return "Other";
    }
}

CEmail::CEmail() = default;

bool CEmail::WriteToBuffer(CAXReqBuffer& buffer) const {
    CItemWithDBRecordId::WriteToBuffer(buffer);
    buffer.WriteInt(UserID);
    buffer.WriteInt(TypeID);
    buffer.WriteString(Address);
    return true;
}

bool CEmail::ReadFromBuffer(CAXReqBuffer& buffer) {
    CItemWithDBRecordId::ReadFromBuffer(buffer);
    UserID = buffer.ReadInt();
    TypeID = buffer.ReadInt();
    buffer.ReadString(Address);
    return true;
}

const char* CEmail::KindName(int32_t kind) {
    switch (kind) {
        case 1: return "Internet";
        case 2: return "MAPI";
        default: return "Other";
    }
}

COldPassword::COldPassword() = default;

bool COldPassword::WriteToBuffer(CAXReqBuffer& buffer) const {
    CItemWithDBRecordId::WriteToBuffer(buffer);
    buffer.WriteInt(UserID);
    buffer.WriteString(Password);
    buffer.WriteDateTime(dtLastUsed);
    return true;
}

bool COldPassword::ReadFromBuffer(CAXReqBuffer& buffer) {
    CItemWithDBRecordId::ReadFromBuffer(buffer);
    UserID = buffer.ReadInt();
    buffer.ReadString(Password);
    buffer.ReadDateTime(dtLastUsed);
    return true;
}

template <class T>
void CPersonEntryList<T>::DeleteAll() {
    // The entries go first and their slots after, since GetAt needs the slots to find what to
    // delete. Until RemoveItems has run, the list holds dangling pointers, so nothing may read it
    // in between.
    for (int32_t i = GetCount(); i >= 1; --i) delete GetAt(i);
    RemoveItems(static_cast<uint32_t>(GetCount()), 1);
}

template <class T>
bool CPersonEntryList<T>::WriteToBuffer(CAXReqBuffer& buffer) const {
    // Append turns null away, which keeps this count equal to the number of entries written below.
    // The reader makes one entry per count, so a mismatch would shift everything after it.
    buffer.WriteInt(GetCount());
    for (int32_t i = 1; i <= GetCount(); ++i) {
        if (const T* entry = GetAt(i)) entry->WriteToBuffer(buffer);
    }
    return true;
}

template <class T>
bool CPersonEntryList<T>::ReadFromBuffer(CAXReqBuffer& buffer) {
    DeleteAll();
    const int32_t count = buffer.ReadInt();
    if (count == -1) return true;
    // Checked before anything is allocated: with 8 bytes left, a count of 1 passes at 6 bytes an
    // entry, while 2 would need 12 and is refused. This is a lower bound, as real entries are
    // longer.
    if (!buffer.CountFits(count, kMinPersonRecordBytes)) return false;
    for (int32_t i = 0; i < count; ++i) {
        // Held here until the list takes it, so that a strict buffer that
        // throws mid-entry leaks nothing.
        auto entry = std::make_unique<T>();
        entry->ReadFromBuffer(buffer);
        if (Append(entry.get()) == 0) return false;
        entry.release();
    }
    return true;
}

// The template bodies live in this source file, so other sources can link only against the
// instantiations listed here. A new entry type needs its own line.
template class CPersonEntryList<CPhoneNumber>;
template class CPersonEntryList<CEmail>;
template class CPersonEntryList<COldPassword>;

// ---------------------------------------------------------------------------
// CNVUser

const char* const CNVUser::kUnchangedPassword = "\x01\x02<unchanged>\x02\x01";

CNVUser::CNVUser() : CommDenied("1,2"), dtPwdChg(1) {}

CNVUser::~CNVUser() = default;

bool CNVUser::WriteToBuffer(CAXReqBuffer& buffer) const {
    CItemToTrack::WriteToBuffer(buffer);
    buffer.WriteString(FirstName);
    buffer.WriteString(LastName);
    buffer.WriteString(LoginName);
    buffer.WriteString(Password);
    buffer.WriteString(Notes);
    buffer.WriteByte(IsCustomer);
    buffer.WriteDateTime(dateLogout);
    buffer.WriteString(Company);
    buffer.WriteString(Address);
    buffer.WriteByte(IsLDAP);
    buffer.WriteByte(Enabled);
    buffer.WriteByte(IsGlobal);
    buffer.WriteString(CommDenied);
    buffer.WriteDateTime(dtPwdChg);
    buffer.WriteByte(PwdMustChg);
    m_phoneNumbers.WriteToBuffer(buffer);
    m_emails.WriteToBuffer(buffer);
    m_oldPasswords.WriteToBuffer(buffer);
    return true;
}

// The reads mirror WriteToBuffer line by line. A field added to one method must go into the other
// at the same place, or every later field is read from the wrong bytes, in clones too.
bool CNVUser::ReadFromBuffer(CAXReqBuffer& buffer) {
    CItemToTrack::ReadFromBuffer(buffer);
    buffer.ReadString(FirstName);
    buffer.ReadString(LastName);
    buffer.ReadString(LoginName);
    buffer.ReadString(Password);
    buffer.ReadString(Notes);
    IsCustomer = buffer.ReadByte();
    buffer.ReadDateTime(dateLogout);
    buffer.ReadString(Company);
    buffer.ReadString(Address);
    IsLDAP = buffer.ReadByte();
    Enabled = buffer.ReadByte();
    IsGlobal = buffer.ReadByte();
    buffer.ReadString(CommDenied);
    buffer.ReadDateTime(dtPwdChg);
    PwdMustChg = buffer.ReadByte();
    // Each list is read into its own flag before the flags are combined. Chained directly with &&,
    // a refused phone list would stop the other two reads and leave the record's earlier e-mails
    // and passwords in place.
    const bool phones = m_phoneNumbers.ReadFromBuffer(buffer);
    const bool emails = m_emails.ReadFromBuffer(buffer);
    const bool passwords = m_oldPasswords.ReadFromBuffer(buffer);
    return phones && emails && passwords;
}

CItemToTrack* CNVUser::Clone() const {
    return CloneThroughBuffer(*this);
}

// Checks only that the fields are filled; the uniqueness the messages ask for is not tested here.
// The login check runs last and overwrites the name message, and a valid record leaves the message
// untouched.
bool CNVUser::Validate(CAXString& message) const {
    bool valid = true;
    if (FirstName.IsEmpty() || LastName.IsEmpty()) {
        message.Assign(
            "Please enter a unique name for this user to distinguish her or him from other users.");
        valid = false;
    }
    if (LoginName.IsEmpty()) {
        message.Assign("Please enter a unique login name for this user.");
        valid = false;
    }
    return valid;
}

void CNVUser::FormatName(CAXString& text, int32_t order) const {
    const bool both = !FirstName.IsEmpty() && !LastName.IsEmpty();
    // Bits above the low 16 have no say: 0x10000 gives "First Last", 0x10001 gives "Last, First".
    if ((order & 0xFFFF) == 0) {
        text.AssignString(FirstName);
        if (both) text.Append(" ");
        text.Append(LastName);
    } else {
        text.AssignString(LastName);
        if (both) text.Append(", ");
        text.Append(FirstName);
    }
}

bool CNVUser::HasUnchangedPassword() const {
    return Password.CompareText(kUnchangedPassword) == 0;
}

// Creation keeps the visible type unchanged: a fresh entry has TypeID 1, the value
// GetPrimaryEmailType answers for an empty list. The entry is released only once Append reports an
// index; on 0 the unique_ptr deletes it, the second PrimaryEmail call finds nothing, and
// m_unlistedEmail is returned.
CEmail& CNVUser::EnsurePrimaryEmail() {
    if (PrimaryEmail() == nullptr) {
        auto created = std::make_unique<CEmail>();
        if (m_emails.Append(created.get()) != 0) created.release();
    }
    CEmail* email = PrimaryEmail();
    return email != nullptr ? *email : m_unlistedEmail;
}

int32_t CNVUser::GetPrimaryEmailType() const {
    const CEmail* email = PrimaryEmail();
    return email != nullptr ? email->TypeID : 1;
}

void CNVUser::SetPrimaryEmailType(int32_t type) {
    EnsurePrimaryEmail().TypeID = type;
}

// Even a caller that only looks adds an entry to an empty list, and GetPrimaryEmailAddress has no
// such effect. The reference dies with the first entry, for instance when ReadFromBuffer refills
// the list.
CAXString& CNVUser::GetPrimaryEmailAddressRef() {
    return EnsurePrimaryEmail().Address;
}

void CNVUser::GetPrimaryEmailAddress(CAXString& text) const {
    const CEmail* email = PrimaryEmail();
    if (email != nullptr)
        text.AssignString(email->Address);
    else
        text.Empty();
}

void CNVUser::SetPrimaryEmailAddress(const CAXString& address) {
    EnsurePrimaryEmail().Address.AssignString(address);
}

// ---------------------------------------------------------------------------
// CNVUserList

CNVUserList::CNVUserList() : CAXItemToTrackList(kKind, 0) {}

CItemToTrack* CNVUserList::CreateItem() const {
    return new CNVUser();
}

CItemToTrackList* CNVUserList::CreateEmptyList() const {
    auto* list = new CNVUserList();
    list->m_recordKind = m_recordKind;
    list->m_contextValue = m_contextValue;
    list->m_ownsItems = m_ownsItems;
    return list;
}

int32_t CNVUserList::CompareItems(const void* a, const void* b) const {
    const auto* userA = static_cast<const CNVUser*>(a);
    const auto* userB = static_cast<const CNVUser*>(b);
    // Null sorts before any person and equals another null. This returns ahead of the direction
    // check, so nulls come first in a descending list as well.
    if (userA == nullptr || userB == nullptr) return userA == userB ? 0 : (userA == nullptr ? -1 : 1);
    // The order is fetched anew for each comparison, so the list has to be sorted again after the
    // lookup's value changes.
    const int32_t order = PersonNameOrder(m_lookup);
    CAXString nameA;
    CAXString nameB;
    userA->FormatName(nameA, order);
    userB->FormatName(nameB, order);
    int32_t result = CompareStringsIgnoreCase(nameA, nameB);
    if (m_primaryDirection == kDescending) result = -result;
    return result;
}

bool CNVUserList::WriteToBuffer(CAXReqBuffer& buffer) const {
    return WriteRecordsToBuffer(this, buffer);
}

bool CNVUserList::ReadFromBuffer(CAXReqBuffer& buffer) {
    DeleteAllItems();
    m_ownsItems = 1;
    const int32_t count = buffer.ReadInt();
    if (count == -1 || !buffer.CountFits(count, kMinPersonRecordBytes)) return false;
    for (int32_t i = 0; i < count; ++i) {
        auto user = std::make_unique<CNVUser>();
        user->ReadFromBuffer(buffer);
        if (Add(user.get()) == 0) return false;
        user.release();
    }
    return true;
}

bool CEmailList::ContainsAddress(const CAXString& address) const {
    for (int32_t i = 1; i <= GetCount(); ++i)
        if (const CEmail* entry = GetAt(i); entry != nullptr && entry->Address.Compare(address, false) == 0)
            return true;
    return false;
}

// Say the converted user is Ada Lovelace, login ada. A Bea Lovelace with login bea who has Ada's
// primary address gives kind 4; an Ada Lovelace with login al then raises it to 3, and a Bob Brown
// with login ADA to 2. A later Ada Lovelace with login Ada returns at once with kind 1.
CNVUser* CNVUserList::FindMatch(const CNVUser& user, int32_t& kind) const {
    kind = 0;
    CNVUser* candidate = nullptr;
    // A user without an address is compared as having the empty address,
    // without giving the user an entry for it.
    CAXString primary;
    user.GetPrimaryEmailAddress(primary);
    for (int32_t i = 1; i <= GetCount(); ++i) {
        CNVUser* other = GetUser(i);
        if (other == nullptr || other->IsDeleted()) continue;
        const bool loginEqual = other->LoginName.Compare(user.LoginName, true) == 0;
        const bool firstEqual = other->FirstName.Compare(user.FirstName, false) == 0;
        const bool lastEqual = other->LastName.Compare(user.LastName, false) == 0;
        if (loginEqual) {
            if (firstEqual && lastEqual) {
                kind = 1;
                return other;
            }
            // The scan goes on after a login match, because a person further down may match in all
            // three fields.
            kind = 2;
            candidate = other;
        } else if (firstEqual && lastEqual) {
            if (kind != 2) {
                kind = 3;
                candidate = other;
            }
        } else if (!firstEqual && lastEqual && other->GetEmails().ContainsAddress(primary)) {
            if (kind != 2 && kind != 3) {
                kind = 4;
                candidate = other;
            }
        }
    }
    return candidate;
}

// The list is sorted by name, not login, so persons are tried one by one. An empty text finds the
// first person without a login name. The position holds only until the list is reordered.
CNVUser* CNVUserList::FindByLoginName(const CAXString& loginName, int32_t* position) const {
    if (position != nullptr) *position = 0;
    for (int32_t i = 1; i <= GetCount(); ++i) {
        CNVUser* user = GetUser(i);
        if (user == nullptr || user->IsDeleted()) continue;
        if (CompareStringsIgnoreCase(user->LoginName, loginName) == 0) {
            if (position != nullptr) *position = i;
            return user;
        }
    }
    return nullptr;
}
