/*
 * Judges new passwords against configurable rules, works out when a password has expired, and
 * carries the server's settings and log entries through a CAXReqBuffer. ValidateUserPassword feeds
 * a user's names and old passwords to CAXPasswordOptions::Check, which returns a rule number that
 * GetMessageText turns into text. Old passwords are matched through VerifyPassword, since the
 * history may hold salted hashes. Write and Read functions come in pairs that must agree on field
 * order and width, and CDSDbOptions also uses its pair to copy itself.
 */
#include "messages/directory/ds_records.h"

#include <cctype>
#include <cstring>
#include <string>

#include "messages/directory/ds_password.h"
#include "foundation/values/ax_req_buffer.h"
#include "model/person.h"

// ---------------------------------------------------------------- password rules

void CAXPasswordOptions::Write(CAXReqBuffer& buffer) const {
    // The fields go out by position alone, so Read has to take them in this order and with these
    // widths; a change on one side shifts whatever follows, including the rules' place at the end
    // of CDSDbOptions.
    buffer.WriteInt(m_minLength).WriteInt(m_minLetters).WriteInt(m_minDigits).WriteInt(m_minOthers);
    buffer.WriteByte(m_notLoginName).WriteByte(m_noNamesInside);
    buffer.WriteShort(m_expiryDays).WriteShort(m_reuseOption).WriteShort(m_reuseDays);
}

void CAXPasswordOptions::Read(CAXReqBuffer& buffer) {
    m_minLength = buffer.ReadInt();
    m_minLetters = buffer.ReadInt();
    m_minDigits = buffer.ReadInt();
    m_minOthers = buffer.ReadInt();
    m_notLoginName = buffer.ReadByte();
    m_noNamesInside = buffer.ReadByte();
    m_expiryDays = buffer.ReadShort();
    m_reuseOption = buffer.ReadShort();
    m_reuseDays = buffer.ReadShort();
}

namespace {

// Counts bytes, not characters, and takes null as an empty text. The cast to unsigned char keeps
// bytes above 127 from reaching the predicate as negative values.
template <class Pred>
int32_t CountIf(const char* text, Pred pred) {
    int32_t n = 0;
    for (const char* p = text ? text : ""; *p; ++p)
        if (pred(static_cast<unsigned char>(*p))) ++n;
    return n;
}

bool IsAsciiLetter(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool IsAsciiDigit(unsigned char c) {
    return c >= '0' && c <= '9';
}

std::string Lower(const char* text) {
    std::string s = text ? text : "";
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// An empty needle has to be refused first: std::string::find reports an empty text at position 0,
// so a user without a first name would otherwise fail rule 6 with any password.
bool ContainsNoCase(const char* haystack, const char* needle) {
    if (needle == nullptr || *needle == '\0') return false;
    return Lower(haystack).find(Lower(needle)) != std::string::npos;
}

}  // namespace

int32_t CAXPasswordOptions::CountLetters(const char* text) {
    return CountIf(text, IsAsciiLetter);
}
int32_t CAXPasswordOptions::CountDigits(const char* text) {
    return CountIf(text, IsAsciiDigit);
}
// Whatever is neither an ASCII letter nor an ASCII digit counts, spaces included. An accented
// letter stored as two UTF-8 bytes adds 2 here and nothing to the letters.
int32_t CAXPasswordOptions::CountOthers(const char* text) {
    return CountIf(text, [](unsigned char c) { return !IsAsciiLetter(c) && !IsAsciiDigit(c); });
}

int32_t WholeDaysBetween(const CNVBaseDateTime& earlier, const CNVBaseDateTime& later) {
    if (!earlier.IsSet() || !later.IsSet()) return 0;
    // The cast drops the fraction: 172799 seconds is 1 day, 172800 is 2. The result is negative
    // when later lies a day or more before earlier.
    return static_cast<int32_t>((later.GetSeconds() - earlier.GetSeconds()) / 86400.0);
}

bool FindOldPassword(const COldPasswordList& history, const char* plainPassword, int32_t& days,
                     const CNVBaseDateTime& now) {
    days = 0;
    for (int32_t i = 1; i <= history.GetCount(); ++i) {
        const COldPassword* entry = history.GetAt(i);
        if (entry == nullptr) continue;
        // A hash carries its own salt and iteration count, so the plain password is derived anew
        // for each hashed entry, and a long history costs time accordingly. The first match ends
        // the search and alone supplies the days.
        if (VerifyPassword(plainPassword, entry->Password.GetCString())) {
            days = WholeDaysBetween(entry->dtLastUsed, now);
            return true;
        }
    }
    return false;
}

bool FindOldPassword(const COldPasswordList& history, const char* plainPassword, int32_t& days) {
    CNVDateTime now;
    // The count runs against UTC, so the dtLastUsed dates must be in UTC too for the days to be
    // right.
    now.SetNowUtc();
    return FindOldPassword(history, plainPassword, days, now);
}

// The rules run in the order of their numbers and the first failure wins, so a password that is
// both short and without digits gives 1, not 3. The history search comes last, which spares its
// hashing for passwords that already failed.
int32_t CAXPasswordOptions::Check(const char* password, const char* loginName, const char* firstName,
                                  const char* lastName, const COldPasswordList* history,
                                  bool applyReuse) const {
    const char* pw = password ? password : "";
    // A limit of 0 or less switches its rule off. The length is in bytes, as strlen counts them.
    if (m_minLength > 0 && static_cast<int32_t>(std::strlen(pw)) < m_minLength) return 1;
    if (m_minLetters > 0 && CountLetters(pw) < m_minLetters) return 2;
    if (m_minDigits > 0 && CountDigits(pw) < m_minDigits) return 3;
    if (m_minOthers > 0 && CountOthers(pw) < m_minOthers) return 4;
    if (m_notLoginName && Lower(pw) == Lower(loginName)) return 5;
    if (m_noNamesInside &&
        (ContainsNoCase(pw, loginName) || ContainsNoCase(pw, firstName) || ContainsNoCase(pw, lastName)))
        return 6;
    // Reuse options other than 1 and 2 leave the history unread. Option 1 refuses a match for
    // good; option 2 refuses it for m_reuseDays.
    if (!applyReuse || (m_reuseOption != 1 && m_reuseOption != 2) || history == nullptr) return 0;
    int32_t days = 0;
    if (!FindOldPassword(*history, pw, days)) return 0;
    if (m_reuseOption == 1) return 7;
    // With m_reuseDays at 30, a password last used 29.9 days ago counts as 29 and is refused,
    // while one at 30 passes. An entry without a date counts as 0 days and is refused under a
    // positive limit.
    if (m_reuseDays != 0 && days < m_reuseDays) return 8;
    return 0;
}

// The limits in the texts come from this object's fields, so call it on the same rules that Check
// ran on, before they change.
void CAXPasswordOptions::GetMessageText(int32_t result, CAXString& out) const {
    out.Empty();
    switch (result) {
        case 1:
            out.Format(512, "Passwords entered in this database must be at least %d character(s) long.",
                       m_minLength);
            break;
        case 2:
            out.Format(512,
                       "Passwords entered in this database must contain at least %d letter character(s) (eg. "
                       "A - z).",
                       m_minLetters);
            break;
        case 3:
            out.Format(
                512,
                "Passwords entered in this database must contain at least %d numeric character(s). (eg. "
                "0 - 9).",
                m_minDigits);
            break;
        case 4:
            out.Format(512,
                       "Passwords entered in this database must contain at least %d non-alphanumeric "
                       "character(s) (eg. !, @, #, $, etc...).",
                       m_minOthers);
            break;
        case 5:
            out.Assign("The password entered in this database cannot be the same as the username.");
            break;
        case 6:
            out.Assign(
                "The password entered in this database cannot contain the username, first name, or last "
                "name.");
            break;
        case 7: out.Assign("The password has been used previously by this user and cannot be reused."); break;
        case 8:
            out.Format(512,
                       "The password has been used previously by this user and cannot be reused for %d days.",
                       m_reuseDays);
            break;
        default: break;
    }
}

bool ValidateUserPassword(const CNVUser& user, const char* plainPassword, const CAXPasswordOptions& rules,
                          CAXString& message) {
    message.Empty();
    if (user.LoginName.IsEmpty()) return true;
    const int32_t result =
        rules.Check(plainPassword, user.LoginName.GetCString(), user.FirstName.GetCString(),
                    user.LastName.GetCString(), &user.GetOldPasswords(), true);
    if (result == 0) return true;
    rules.GetMessageText(result, message);
    return false;
}

bool IsPasswordExpired(const CNVUser& user, const CAXPasswordOptions& rules, const CNVBaseDateTime& now) {
    if (user.PwdMustChg) return true;
    // With 90 expiry days, 89.9 days count as 89 and the password still holds; at 90 it has
    // expired. A change date that is not set counts as 0 days, which never reaches a positive
    // limit.
    return rules.m_expiryDays != 0 && WholeDaysBetween(user.dtPwdChg, now) >= rules.m_expiryDays;
}

// ---------------------------------------------------------------- options

void CDSDbOptions::Write(CAXReqBuffer& buffer) const {
    buffer.WriteShort(m_dbLogLevel).WriteShort(m_eventLogLevel);
    buffer.WriteByte(m_startupLogDetail).WriteByte(m_serviceWarning).WriteByte(m_transactionEncryption);
    // The port travels in a signed 16-bit field: 50000 goes out as -15536, and the cast back to
    // uint16_t in Read restores 50000.
    buffer.WriteShort(static_cast<int16_t>(m_port));
    buffer.WriteString(m_commPassword);
    buffer.WriteByte(m_adminPasswordWarning).WriteByte(m_commPasswordWarning);
    m_passwordRules.Write(buffer);
}

void CDSDbOptions::Read(CAXReqBuffer& buffer) {
    m_dbLogLevel = buffer.ReadShort();
    m_eventLogLevel = buffer.ReadShort();
    m_startupLogDetail = buffer.ReadByte();
    m_serviceWarning = buffer.ReadByte();
    m_transactionEncryption = buffer.ReadByte();
    m_port = static_cast<uint16_t>(buffer.ReadShort());
    buffer.ReadString(m_commPassword);
    m_adminPasswordWarning = buffer.ReadByte();
    m_commPasswordWarning = buffer.ReadByte();
    m_passwordRules.Read(buffer);
}

// A new setting has to be added to both Write and Read, or copies will silently miss it.
void CDSDbOptions::CopyFrom(const CDSDbOptions& other) {
    if (&other == this) return;
    CAXReqBuffer buffer;
    other.Write(buffer);
    // Writing leaves the position behind the last field, so reading must first go back to just
    // after the header.
    buffer.SetPosition(CAXReqBuffer::kHeaderSize);
    Read(buffer);
}

// ---------------------------------------------------------------- log entries

bool CDSLogMessage::WriteToBuffer(CAXReqBuffer& buffer) const {
    CItemWithDBRecordId::WriteToBuffer(buffer);
    m_date.Write(buffer);
    buffer.WriteShort(m_kind);
    buffer.WriteString(m_message);
    buffer.WriteInt(m_errorNumber);
    buffer.WriteString(m_userName);
    return true;
}

bool CDSLogMessage::ReadFromBuffer(CAXReqBuffer& buffer) {
    // If the base record cannot be read, the entry's own fields keep their former values.
    if (!CItemWithDBRecordId::ReadFromBuffer(buffer)) return false;
    buffer.ReadDateTime(m_date);
    m_kind = buffer.ReadShort();
    buffer.ReadString(m_message);
    m_errorNumber = buffer.ReadInt();
    buffer.ReadString(m_userName);
    return true;
}

CDSLogMessage* CDSLogMessageList::GetAt(int32_t index) const {
    if (index < 1 || index > GetCount()) return nullptr;
    // The list keeps ownership, so the pointer is good only until the entries are cleared or read
    // anew.
    return m_items[static_cast<size_t>(index - 1)].get();
}

void CDSLogMessageList::Append(std::unique_ptr<CDSLogMessage> entry) {
    // Dropping null here keeps m_items free of null pointers, which WriteToBuffer relies on when
    // it dereferences the items unchecked.
    if (entry) m_items.push_back(std::move(entry));
}

void CDSLogMessageList::WriteToBuffer(CAXReqBuffer& buffer) const {
    buffer.WriteInt(GetCount());
    for (const auto& item : m_items) item->WriteToBuffer(buffer);
}

void CDSLogMessageList::WriteList(const CDSLogMessageList* list, CAXReqBuffer& buffer) {
    // A count of -1 keeps a missing list apart from an empty one, which is written as 0;
    // ReadFromBuffer returns false for the first and true for the second.
    if (list == nullptr)
        buffer.WriteInt(-1);
    else
        list->WriteToBuffer(buffer);
}

bool CDSLogMessageList::ReadFromBuffer(CAXReqBuffer& buffer) {
    // The smallest entry: base record 6, date-time 9, kind 2, two empty strings 8, error number 4.
    constexpr uint32_t kMinEntryBytes = 29;
    m_items.clear();
    const int32_t count = buffer.ReadInt();
    // The count comes from the message, so it is held against the remaining bytes before reserve
    // allocates for it: 1000 entries need at least 29000 bytes.
    if (count == -1 || !buffer.CountFits(count, kMinEntryBytes)) return false;
    m_items.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        auto entry = std::make_unique<CDSLogMessage>();
        if (!entry->ReadFromBuffer(buffer)) {
            // One unreadable entry discards those read before it, so a caller never sees a partial
            // list.
            m_items.clear();
            return false;
        }
        m_items.push_back(std::move(entry));
    }
    return true;
}
