// The person record that every deliverable shares (project users and
// customers build on it, the directory server's global users are plain
// persons), with its phone, e-mail and password-history entries. One thread
// at a time.
#pragma once

#include <cstdint>

#include "foundation/values/ax_array.h"
#include "foundation/values/ax_datetime.h"
#include "foundation/values/ax_string.h"
#include "model/field_value.h"
#include "model/record_base.h"

class CAXReqBuffer;
class CNVLookup;

// One phone number of a person. Wire form: the base record, i32 UserID,
// i32 TypeID, string Number.
class CPhoneNumber : public CItemWithDBRecordId {
public:
    CPhoneNumber();
    bool WriteToBuffer(CAXReqBuffer& buffer) const override;
    bool ReadFromBuffer(CAXReqBuffer& buffer) override;

    // 1 "Work", 2 "Fax", 3 "Home", 4 "Pager", 5 "Mobile", any other "Other".
    static const char* KindName(int32_t kind);

    int32_t UserID = -1;
    int32_t TypeID = 1;
    CAXString Number;
};

// One e-mail address of a person; kinds 1 (Internet) and 2 (MAPI) can be
// mailed to. Wire form: the base record, i32 UserID, i32 TypeID, string Address.
class CEmail : public CItemWithDBRecordId {
public:
    CEmail();
    bool WriteToBuffer(CAXReqBuffer& buffer) const override;
    bool ReadFromBuffer(CAXReqBuffer& buffer) override;

    // 1 "Internet", 2 "MAPI", any other "Other".
    static const char* KindName(int32_t kind);

    int32_t UserID = -1;
    int32_t TypeID = 1;
    CAXString Address;
};

// One earlier password of a person. Wire form: the base record, i32 UserID,
// string Password, date-time dtLastUsed.
class COldPassword : public CItemWithDBRecordId {
public:
    COldPassword();
    bool WriteToBuffer(CAXReqBuffer& buffer) const override;
    bool ReadFromBuffer(CAXReqBuffer& buffer) override;

    int32_t UserID = -1;
    CAXString Password;
    CNVDateTime dtLastUsed;
};

// A person's entries of one kind in insertion order; the list owns them.
// Wire form: i32 count (-1 for a missing list), then every entry.
template <class T>
class CPersonEntryList : public LList {
public:
    CPersonEntryList() = default;
    CPersonEntryList(const CPersonEntryList&) = delete;
    CPersonEntryList& operator=(const CPersonEntryList&) = delete;
    ~CPersonEntryList() override { DeleteAll(); }

    // Appends and takes the entry over: its 1-based index, 0 for null or a
    // refused insertion (the caller keeps the entry then).
    int32_t Append(T* entry) { return AppendIfNotNull(entry) ? GetCount() : 0; }
    // The entry at a 1-based index; none when there is none.
    T* GetAt(int32_t index) const { return static_cast<T*>(GetItemPtrAt(index)); }
    // Deletes every entry and empties the list.
    void DeleteAll();
    bool WriteToBuffer(CAXReqBuffer& buffer) const;
    // Replaces the entries by those of the buffer. A missing list (-1) reads
    // as an empty one (true); a count the remaining bytes cannot hold leaves
    // the list empty and answers false.
    bool ReadFromBuffer(CAXReqBuffer& buffer);
};

class CPhoneNumberList : public CPersonEntryList<CPhoneNumber> {};
class CEmailList : public CPersonEntryList<CEmail> {
public:
    // Whether an entry has exactly this address (letter case counts).
    bool ContainsAddress(const CAXString& address) const;
};
class COldPasswordList : public CPersonEntryList<COldPassword> {};

// A person. Wire form: the base record, strings FirstName, LastName,
// LoginName, Password, Notes, u8 IsCustomer, date-time dateLogout, strings
// Company, Address, u8 IsLDAP, u8 Enabled, u8 IsGlobal, string CommDenied,
// date-time dtPwdChg, u8 PwdMustChg, then the phone, e-mail and
// earlier-password lists.
class CNVUser : public CItemToTrack {
public:
    // What a server writes in place of a stored password: it holds control
    // characters, so nobody can type it, and a record that comes back with it
    // keeps the password the store holds.
    static const char* const kUnchangedPassword;

    CNVUser();
    ~CNVUser() override;

    bool WriteToBuffer(CAXReqBuffer& buffer) const override;
    // Reads the fields in wire order into this record; each list is emptied
    // and refilled (a missing list arrives empty). A short buffer leaves the
    // rest zero and empty.
    bool ReadFromBuffer(CAXReqBuffer& buffer) override;
    // A new CNVUser copied through a request buffer.
    CItemToTrack* Clone() const override;

    // True when the record may be saved; else false with the message for
    // the user (a missing login name wins over missing names).
    virtual bool Validate(CAXString& message) const;
    // The name into text: order 0 (low 16 bits) "First Last", any other
    // "Last, First"; the separator only when both names are there.
    virtual void FormatName(CAXString& text, int32_t order) const;
    // FormatName in the first-last order.
    void GetFullName(CAXString& text) const { FormatName(text, 0); }

    // Whether the password is the unchanged marker / make it so.
    bool HasUnchangedPassword() const;
    void SetUnchangedPassword() { Password.Assign(kUnchangedPassword); }

    // The first e-mail entry is the primary address. The type is 1 when there
    // is none; the setters and the reference append an entry when the list is empty.
    int32_t GetPrimaryEmailType() const;
    void SetPrimaryEmailType(int32_t type);
    CAXString& GetPrimaryEmailAddressRef();
    void GetPrimaryEmailAddress(CAXString& text) const;
    void SetPrimaryEmailAddress(const CAXString& address);

    // Server side: the record id of phone entry 1 or 2 (slot), or of the
    // first e-mail entry, creating the entry (and those before it) when
    // missing. Nothing for another slot.
    void SetPhoneRecordId(int32_t slot, int32_t id);
    void SetPrimaryEmailRecordId(int32_t id);
    // The number of phone entry 1 or 2; empty when missing.
    CAXString GetPhoneNumberText(int32_t slot) const;

    CPhoneNumberList& GetPhoneNumbers() { return m_phoneNumbers; }
    const CPhoneNumberList& GetPhoneNumbers() const { return m_phoneNumbers; }
    CEmailList& GetEmails() { return m_emails; }
    const CEmailList& GetEmails() const { return m_emails; }
    COldPasswordList& GetOldPasswords() { return m_oldPasswords; }
    const COldPasswordList& GetOldPasswords() const { return m_oldPasswords; }

    CAXString FirstName;
    CAXString LastName;
    // Empty for a customer.
    CAXString LoginName;
    // As entered; the stores that keep passwords decide their stored form.
    CAXString Password;
    CAXString Notes;
    uint8_t IsCustomer = 0;
    CNVDateTime dateLogout;
    CAXString Company;
    CAXString Address;
    uint8_t IsLDAP = 0;
    // 0: globally inactive.
    uint8_t Enabled = 1;
    uint8_t IsGlobal = 0;
    // The directory rights (1, 2) the person does not have, comma-separated.
    CAXString CommDenied;
    // When the password was last changed; now (UTC) at construction.
    CNVDateTime dtPwdChg;
    uint8_t PwdMustChg = 0;

private:
    CEmail* PrimaryEmail() const { return m_emails.GetAt(1); }
    CEmail& EnsurePrimaryEmail();

    CPhoneNumberList m_phoneNumbers;
    CEmailList m_emails;
    COldPasswordList m_oldPasswords;
    // Takes the writes meant for a primary address while the e-mail list
    // refuses insertions (a locked list); never written.
    CEmail m_unlistedEmail;
};

// The directory server's global users (kind 'dsus'); owns its persons and
// orders them by name. Wire form: the plain record-list form, i32 count (-1
// for a missing list), then every person.
class CNVUserList : public CAXItemToTrackList {
public:
    static constexpr int32_t kKind = AXFourCC("dsus");

    CNVUserList();

    CItemToTrack* CreateItem() const override;
    CItemToTrackList* CreateEmptyList() const override;
    // By FormatName in the name order (first-last without a lookup),
    // ignoring case; inverted when the list sorts descending.
    int32_t CompareItems(const void* a, const void* b) const override;
    bool WriteToBuffer(CAXReqBuffer& buffer) const override;
    // Empties the list, then reads count persons and adds each. False for a
    // missing list (-1) and for a count the remaining bytes cannot hold.
    bool ReadFromBuffer(CAXReqBuffer& buffer) override;

    // The first person not flagged deleted whose login name equals the text
    // ignoring case; position gets its 1-based index (0 when none).
    CNVUser* FindByLoginName(const CAXString& loginName, int32_t* position = nullptr) const;
    // The conversion's user match: the directory user (owned by the list) that
    // the converted user matches, with the kind in kind: 1 the same login name
    // (letter case aside) and the same first and last name, which ends the
    // search; 2 the same login name only; 3 another login name but the same
    // first and last name; 4 another login and first name, the same last name,
    // and the converted user's primary address among the directory user's
    // addresses. Among several, the last of the highest-ranking kind (2 before
    // 3 before 4) wins. Users flagged deleted never match. None and kind 0
    // when nothing matched. The converted user is not changed.
    CNVUser* FindMatch(const CNVUser& user, int32_t& kind) const;
    CNVUser* GetUser(int32_t index) const { return static_cast<CNVUser*>(GetItem(index)); }
};

// The name order a lookup gives persons (FormatName's order): 0 first name
// first, any other value last name first; 0 without a lookup.
int32_t PersonNameOrder(const CNVLookup* lookup);
