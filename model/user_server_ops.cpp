// Operations on persons and users that only the server performs: linking a
// project user to the directory's global user and moving display settings.
#include <memory>
#include <utility>

#include "foundation/values/ax_req_buffer.h"
#include "model/user.h"

namespace {

// Phone entry n (1 or 2), appending empty entries up to it; null when the
// list refuses the insertion.
CPhoneNumber* EnsurePhoneEntry(CPhoneNumberList& phones, int32_t entry) {
    // Entries count from 1, so entry 2 of an empty list needs two appends: the count goes 0, 1, 2
    // and the second entry is returned.
    while (phones.GetCount() < entry) {
        auto phone = std::make_unique<CPhoneNumber>();
        // On a refusal the unique_ptr still holds the entry and frees it on return. It is released
        // only after the list has accepted it, so exactly one side owns it.
        if (phones.Append(phone.get()) == 0) return nullptr;
        phone.release();
    }
    return phones.GetAt(entry);
}

bool IsPhoneSlot(int32_t slot) {
    return slot == 1 || slot == 2;
}

}  // namespace

void CNVUser::SetPhoneRecordId(int32_t slot, int32_t id) {
    // The slot here is the 1-based entry number, not the 0-based slot of SetPhoneNumber; other
    // values are ignored.
    if (!IsPhoneSlot(slot)) return;
    if (CPhoneNumber* phone = EnsurePhoneEntry(m_phoneNumbers, slot)) phone->m_recordId = id;
}

void CNVUser::SetPrimaryEmailRecordId(int32_t id) {
    EnsurePrimaryEmail().m_recordId = id;
}

CAXString CNVUser::GetPhoneNumberText(int32_t slot) const {
    // Reading leaves the list as it is: an entry that does not exist reads as the empty text
    // instead of being appended.
    const CPhoneNumber* phone = IsPhoneSlot(slot) ? m_phoneNumbers.GetAt(slot) : nullptr;
    return phone != nullptr ? phone->Number : CAXString();
}

// m_recordId and IsCustomer are not copied, although DiffersFromGlobalUser compares both.
void CUser::CopyGlobalUserData(const CNVUser* global) {
    if (global == nullptr) return;
    FirstName.AssignString(global->FirstName);
    LastName.AssignString(global->LastName);
    LoginName.AssignString(global->LoginName);
    Password.AssignString(global->Password);
    dtPwdChg = global->dtPwdChg;
    PwdMustChg = global->PwdMustChg;
    Company.AssignString(global->Company);
    Address.AssignString(global->Address);
    // The number and type setters take slot - 1 while SetPhoneRecordId takes slot. A missing
    // source entry overwrites the local one with an empty number, type 1 or 2 by its slot, and
    // record id -1.
    for (int32_t slot = 1; slot <= 2; ++slot) {
        const CPhoneNumber* source = global->GetPhoneNumbers().GetAt(slot);
        SetPhoneNumber(slot - 1, source != nullptr ? source->Number : CAXString());
        SetPhoneType(slot - 1, source != nullptr ? source->TypeID : slot);
        SetPhoneRecordId(slot, source != nullptr ? source->m_recordId : -1);
    }
    // Entry 1 is the primary one. Without it the local entry gets an empty address, type 1 and
    // record id -1, so no earlier address remains.
    const CEmail* email = global->GetEmails().GetAt(1);
    SetPrimaryEmailAddress(email != nullptr ? email->Address : CAXString());
    SetPrimaryEmailType(email != nullptr ? email->TypeID : 1);
    SetPrimaryEmailRecordId(email != nullptr ? email->m_recordId : -1);
    IsLDAP = global->IsLDAP;
    Enabled = global->Enabled;
    IsGlobal = global->IsGlobal;
    CommDenied.AssignString(global->CommDenied);
    // The password history is owned per record: copied through a buffer.
    CAXReqBuffer buffer;
    global->GetOldPasswords().WriteToBuffer(buffer);
    // The bytes just written are read back from behind the header.
    buffer.SetPosition(CAXReqBuffer::kHeaderSize);
    GetOldPasswords().ReadFromBuffer(buffer);
}

void CUser::HideSecretsFrom(int32_t readerId, const char* passwordMarker) {
    // An empty password stays empty, and a set one is replaced for every reader, the person
    // included.
    if (!Password.IsEmpty()) Password.Assign(passwordMarker);
    CUserDisplaySettings* settings = GetDisplaySettings();
    if (m_recordId != readerId && settings != nullptr && !settings->m_sccPassword.IsEmpty())
        settings->m_sccPassword.Assign(kUnchangedPassword);
}

bool CUser::HasSecretsFor(int32_t readerId, const char* passwordMarker) const {
    // A text that already equals its marker counts as nothing to hide, so this returns false after
    // HideSecretsFrom ran with the same arguments.
    if (!Password.IsEmpty() && Password.Compare(CAXString(passwordMarker)) != 0) return true;
    const CUserDisplaySettings* settings = GetDisplaySettings();
    return m_recordId != readerId && settings != nullptr && !settings->m_sccPassword.IsEmpty() &&
           settings->m_sccPassword.Compare(CAXString(kUnchangedPassword)) != 0;
}

bool CUser::DiffersFromGlobalUser(const CNVUser* global) const {
    if (global == nullptr) return true;
    CAXString ownAddress;
    CAXString globalAddress;
    GetPrimaryEmailAddress(ownAddress);
    global->GetPrimaryEmailAddress(globalAddress);
    // The comparison respects case. Copied fields such as Company and the phones are not compared.
    return m_recordId != global->m_recordId || FirstName.Compare(global->FirstName) != 0 ||
           LastName.Compare(global->LastName) != 0 || LoginName.Compare(global->LoginName) != 0 ||
           GetPrimaryEmailType() != global->GetPrimaryEmailType() || ownAddress.Compare(globalAddress) != 0 ||
           CommDenied.Compare(global->CommDenied) != 0 || IsCustomer != global->IsCustomer;
}

void CUser::SwapDisplaySettings(CUser& other, bool keepOwnValues) {
    if (&other == this) return;
    // When either settings object is missing, keepOwnValues has no effect and the pointers are
    // exchanged below.
    if (keepOwnValues && m_displaySettings && other.m_displaySettings) {
        m_displaySettings->CopyValues(*other.m_displaySettings);
        CUserDisplaySettings::MoveColumnAttributes(*other.m_displaySettings, *m_displaySettings);
        return;
    }
    // A settings pointer fetched earlier now belongs to the other user.
    std::swap(m_displaySettings, other.m_displaySettings);
}

CUserList* CUserList::CreateSameKind() const {
    // The cast holds because CUserList's own CreateEmptyList makes a CUserList. The caller owns
    // the result.
    return static_cast<CUserList*>(CreateEmptyList());
}
