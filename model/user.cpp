/*
 * Implements the user record, for project users and customers alike, and the list that sorts and
 * searches such records. A record extends a base user with project data, a test configuration,
 * display settings, statistics and notification rules, and writing and reading keep these in one
 * fixed order. Import codes, display fields and check-box tabs are dispatched by number, and an
 * import code the user does not know goes on to the test configuration. IsCustomer selects which
 * tab numbers and which HTML rows apply. The list reuses the record's own name and field
 * formatting for several of its sort orders.
 */
#include "model/user.h"

#include <cstring>
#include <memory>

#include "foundation/values/ax_file.h"
#include "foundation/values/ax_req_buffer.h"
#include "model/html_text.h"
#include "model/nv_lookup.h"

namespace {

// Serves as the value kind of the group field, so that the lookup gets the group's id together
// with the sort of record it belongs to.
constexpr int32_t kUserGroupKind = AXFourCC("ugrp");

// Record-window tabs whose check boxes ClearTabCheckBoxes clears.
constexpr int32_t kCustomerBetaTab = 2;
// Tab numbers depend on the kind of user: 4 is the monitor tab of a customer but the peripheral
// tab of any other user, so a number means nothing without IsCustomer.
constexpr int32_t kCustomerMonitorTab = 4;
constexpr int32_t kCustomerPeripheralTab = 5;
constexpr int32_t kUserMonitorTab = 3;
constexpr int32_t kUserPeripheralTab = 4;

// The longest cell of the HTML detail.
constexpr int32_t kMaxCellLength = 512;
// Closes the current row and opens the next, so it fits only where a row is open, and the last row
// still needs its own closing tag.
constexpr const char* kRowBreak = "</TR>\n<TR BGCOLOR=#FFFFFF>";

// The five-character array parameter takes a four-character literal with its terminator, so a
// literal of another length does not compile.
int32_t TagOf(const char (&code)[5]) {
    return AXFourCC(code);
}

// Works on a copy, so the record keeps its plain text and the const HTML methods can use it.
CAXString UserEscaped(const CAXString& text) {
    CAXString escaped(text);
    EscapeHtml(escaped);
    return escaped;
}

// Writes one cell: the label part with its tokens replaced, the (escaped)
// value and the closing part. A cell longer than 512 characters loses the end
// of its value, never its closing tags, and never half an entity.
void WriteCell(CAXFile* output, CNVLookup* lookup, const char* before, const CAXString& value,
               const char* after = "</TD>") {
    CAXString label(before);
    // Terms are replaced before measuring, because a project's term can be longer or shorter than
    // its token and the limit applies to the text as written.
    lookup->ReplaceTerms(label);
    CAXString cut(value);
    // For "<TD><B>Company:</B> " with the default closing part this is 512 - 20 - 5 = 487
    // characters.
    const int32_t room = kMaxCellLength - label.GetLength() - static_cast<int32_t>(std::strlen(after));
    if (cut.GetLength() > room) {
        // When the label and the closing part fill the cell by themselves, room is zero or
        // negative; the value is then dropped, while the other two are still written in full.
        cut.Truncate(room > 0 ? room : 0);
        int32_t amp = -1;
        int32_t semicolon = -1;
        cut.ReverseFindChar('&', &amp);
        cut.ReverseFindChar(';', &semicolon);
        // A last '&' with no ';' behind it marks an entity split by the cut: "a &lt; b &am"
        // becomes "a &lt; b ". The test relies on escaped text, in which each '&' begins an
        // entity.
        if (amp >= 0 && semicolon < amp) cut.Truncate(amp);
    }
    label.Append(cut);
    label.Append(after);
    output->WriteTextPadded(label.GetCString(), 0);
}

// Unlike WriteCell, this neither replaces terms nor limits the length, so text with tokens must go
// through ReplaceTerms first.
void WriteText(CAXFile* output, const char* text) {
    output->WriteTextPadded(text, 0);
}

// "count (percent%)" of the total; 0% when the total is below 1.
CAXString CountWithPercent(int32_t count, int32_t total) {
    // The product is formed in 64 bits, since a large count times 100 would not fit in 32.
    // Division drops the fraction: 2 of 3 gives "2 (66%)".
    const int64_t percent = total < 1 ? 0 : static_cast<int64_t>(count) * 100 / total;
    CAXString text;
    text.Format(64, "%d (%lld%%)", count, static_cast<long long>(percent));
    return text;
}

// "Never" stays in place unless the date is set.
CAXString ShortDateOrNever(const CNVDate& date) {
    CAXString text("Never");
    if (date.IsSet()) date.FormatShortDate(text);
    return text;
}

// Date and time are formatted separately and joined, giving the local date, " at " and the local
// time.
CAXString DateAtTimeOrNever(const CNVDateTime& when) {
    CAXString text("Never");
    if (!when.IsSet()) return text;
    CAXString time;
    when.FormatLocalDate(text);
    when.FormatLocalTime(time, false, false);
    text.Append(" at ");
    text.Append(time);
    return text;
}

}  // namespace

CUserStats::~CUserStats() = default;

// ---------------------------------------------------------------------------
// CUser

CUser::CUser()
    : m_testConfig(std::make_unique<CSystem>()), m_displaySettings(std::make_unique<CUserDisplaySettings>()) {
    m_displaySettings->InstallDefaultColumns();
    // The record windows always find phone slots 0 and 1 and a primary address.
    GetPhoneNumbers().Append(new CPhoneNumber());
    GetPhoneNumbers().Append(new CPhoneNumber());
    GetEmails().Append(new CEmail());
}

CUser::~CUser() = default;

// The order of these writes is the wire format, and ReadFromBuffer must follow it step by step. A
// new field therefore has to be added to both methods at the same place.
bool CUser::WriteToBuffer(CAXReqBuffer& buffer) const {
    CNVUser::WriteToBuffer(buffer);
    buffer.WriteByte(BetaSite);
    buffer.WriteInt(idUsrGroup);
    buffer.WriteByte(Active);
    m_testConfig->WriteToBuffer(buffer);
    m_displaySettings->WriteToBuffer(buffer);
    buffer.WriteInt(m_stats.m_total);
    buffer.WriteInt(m_stats.m_reported);
    buffer.WriteInt(m_stats.m_assigned);
    buffer.WriteInt(m_stats.m_fixed);
    // The one double among the counters; reading it as an integer would shift everything after it.
    buffer.WriteDouble(m_stats.m_hoursFixing);
    buffer.WriteInt(m_stats.m_verified);
    buffer.WriteInt(m_stats.m_closed);
    buffer.WriteInt(m_stats.m_reopened);
    buffer.WriteDateTime(m_stats.m_lastLoggedIn);
    buffer.WriteDateTime(m_stats.m_lastReported);
    m_notifyRules.WriteToBuffer(buffer);
    return true;
}

bool CUser::ReadFromBuffer(CAXReqBuffer& buffer) {
    bool ok = CNVUser::ReadFromBuffer(buffer);
    BetaSite = buffer.ReadByte();
    idUsrGroup = buffer.ReadInt();
    Active = buffer.ReadByte();
    // The nested read stands to the left of && so that it runs even after an earlier failure. With
    // the operands swapped, a failure would skip this part and the following reads would start at
    // the wrong position.
    ok = m_testConfig->ReadFromBuffer(buffer) && ok;
    ok = m_displaySettings->ReadFromBuffer(buffer) && ok;
    m_stats.m_total = buffer.ReadInt();
    m_stats.m_reported = buffer.ReadInt();
    m_stats.m_assigned = buffer.ReadInt();
    m_stats.m_fixed = buffer.ReadInt();
    m_stats.m_hoursFixing = buffer.ReadDouble();
    m_stats.m_verified = buffer.ReadInt();
    m_stats.m_closed = buffer.ReadInt();
    m_stats.m_reopened = buffer.ReadInt();
    buffer.ReadDateTime(m_stats.m_lastLoggedIn);
    buffer.ReadDateTime(m_stats.m_lastReported);
    ok = m_notifyRules.ReadFromBuffer(buffer) && ok;
    return ok;
}

// The copy is made by writing and reading, so it carries what the wire format carries; a member
// left out of WriteToBuffer is not copied.
CItemToTrack* CUser::Clone() const {
    return CloneThroughBuffer(*this);
}

// Resets the value, then fills the one member that suits the field: number, text or object. Text
// and object point into this record, so they must not be used after the user is changed or
// destroyed. For an unknown field the value stays cleared and kind is not touched.
bool CUser::GetFieldValue(int32_t field, AXFieldValue& value, int32_t& kind, CNVLookup*) const {
    value = AXFieldValue();
    switch (field) {
        case kUserFieldName:
            // The name field hands out the record id under the user kind, not a text; turning it
            // into a name is left to the lookup.
            value.number = m_recordId;
            kind = kRecordKind;
            return true;
        case kUserFieldGroup:
            value.number = idUsrGroup;
            kind = kUserGroupKind;
            return true;
        case kUserFieldPhone1:
        case kUserFieldPhone2:
            // The list counts from 1, so the first phone field asks for entry 1 and the second for
            // entry 2. This needs the two field numbers to be consecutive.
            value.object = GetPhoneNumbers().GetAt(field - kUserFieldPhone1 + 1);
            kind = kValuePhone;
            return true;
        case kUserFieldCompany:
            value.text = &Company;
            kind = kValueText;
            return true;
        case kUserFieldAddress:
            value.text = &Address;
            kind = kValueMultiLineText;
            return true;
        case kUserFieldBetaSite:
            value.number = BetaSite;
            kind = kValueFlag;
            return true;
        case kUserFieldEmailKind:
            value.number = GetPrimaryEmailType();
            kind = kValueEmailKind;
            return true;
        case kUserFieldEmailAddress: {
            const CEmail* email = GetEmails().GetAt(1);
            // Static because its address is returned through value.text and must outlive this
            // call.
            static const CAXString kNoAddress;
            value.text = email != nullptr ? &email->Address : &kNoAddress;
            kind = kValueText;
            return true;
        }
        case kUserFieldReported:
            value.number = m_stats.m_reported;
            kind = kValueInteger;
            return true;
        case kUserFieldAssigned:
            value.number = m_stats.m_assigned;
            kind = kValueInteger;
            return true;
        case kUserFieldStatus:
            value.number = GetStatus();
            kind = kValueUserStatus;
            return true;
        case kUserFieldGlobal:
            value.number = IsGlobal;
            kind = kValueGlobalFlag;
            return true;
        default: return false;
    }
}

// Without a lookup nothing can be formatted, so the text is left alone and the result is false;
// list comparisons then see empty texts.
bool CUser::FormatFieldText(int32_t field, CAXString& text, CNVLookup* lookup) const {
    AXFieldValue value;
    int32_t kind = kValueNothing;
    if (lookup == nullptr || !GetFieldValue(field, value, kind, lookup)) return false;
    return lookup->FormatValue(text, value, kind, false);
}

// Returns 0 for a value taken, 3 for an empty text and 2 for a missing user group; other codes get
// the answer of the test configuration. Plain texts are collected through one target pointer,
// while codes that need conversion are handled one by one below.
int32_t CUser::SetFieldFromText(int32_t fieldCode, const CAXString& text) {
    const int32_t empty = text.IsEmpty() ? 3 : 0;
    CAXString* target = nullptr;
    if (fieldCode == TagOf("FNAM")) target = &FirstName;
    if (fieldCode == TagOf("LNAM")) target = &LastName;
    if (fieldCode == TagOf("UNAM")) target = &LoginName;
    if (fieldCode == TagOf("PWRD")) target = &Password;
    if (fieldCode == TagOf("NOTE")) target = &Notes;
    if (fieldCode == TagOf("CMPY")) target = &Company;
    if (fieldCode == TagOf("ADDR")) target = &Address;
    if (target != nullptr) {
        // An empty text is stored too, so an import can clear a field even though it reports 3.
        target->AssignString(text);
        return empty;
    }
    if (fieldCode == TagOf("BETA")) {
        // Only the first character counts, so "10" sets the flag here, whereas the ISGL code below
        // converts the whole text and would not accept it.
        BetaSite = text.GetAt(0) == '1' ? 1 : 0;
        return empty;
    }
    if (fieldCode == TagOf("EADR")) {
        SetPrimaryEmailAddress(text);
        return empty;
    }
    if (fieldCode == TagOf("ETYP")) {
        // An empty type leaves the present one alone, unlike an empty address, which is passed on
        // to be stored. The phone types below follow the same rule.
        if (empty != 0) return empty;
        SetPrimaryEmailType(text.ToInt());
        return 0;
    }
    if (fieldCode == TagOf("PNM1") || fieldCode == TagOf("PNM2")) {
        // PNM1 and PNM2 name slots 0 and 1; PhoneSlot creates a missing entry on the way.
        SetPhoneNumber(fieldCode == TagOf("PNM1") ? 0 : 1, text);
        return empty;
    }
    if (fieldCode == TagOf("PTP1") || fieldCode == TagOf("PTP2")) {
        if (empty != 0) return empty;
        SetPhoneType(fieldCode == TagOf("PTP1") ? 0 : 1, text.ToInt());
        return 0;
    }
    if (fieldCode == TagOf("UGRP")) {
        const int32_t group = text.ToInt();
        // An empty text or -1 is refused before the assignment, so the user keeps the earlier
        // group.
        if (empty != 0 || group == -1) return 2;
        idUsrGroup = group;
        return 0;
    }
    if (fieldCode == TagOf("ISGL")) {
        IsGlobal = text.ToInt() == 1 ? 1 : 0;
        return empty;
    }
    // User codes are tested first, so they win over a test configuration code of the same name.
    // Hardware codes such as CPUS get through to here; without a configuration the answer is 1,
    // unknown.
    return m_testConfig ? m_testConfig->SetFieldFromText(fieldCode, text) : 1;
}

// Clears just the flags; the peripheral texts stay and reappear if a box is checked again. Tab 4,
// for example, clears the monitors flag for a customer but the four peripheral flags for any other
// user.
void CUser::ClearTabCheckBoxes(int32_t tab) {
    CSystem& config = *m_testConfig;
    const bool customer = IsCustomer != 0;
    if (customer && tab == kCustomerBetaTab) BetaSite = 0;
    if (tab == (customer ? kCustomerMonitorTab : kUserMonitorTab)) config.m_multipleMonitors = 0;
    if (tab == (customer ? kCustomerPeripheralTab : kUserPeripheralTab)) {
        config.m_cdRom.m_present = 0;
        config.m_scanner.m_present = 0;
        config.m_modem.m_present = 0;
        config.m_printer.m_present = 0;
    }
}

// Order 1 puts the last name first. The returned pointer belongs to text and holds only while the
// caller keeps that string unchanged.
const char* CUser::GetSortName(CAXString& text) const {
    FormatName(text, 1);
    return text.GetCString();
}

// Order 0 takes the base class's form of the name.
const char* CUser::GetName(CAXString& text) const {
    FormatName(text, 0);
    return text.GetCString();
}

// One of the two names is enough. A group is demanded only from users with a login name, so a
// person who cannot log in may have group 0. The message is left alone on success.
bool CUser::Validate(CAXString& message) const {
    if (FirstName.IsEmpty() && LastName.IsEmpty()) {
        message.Assign(
            "Please enter a unique name for this user to distinguish her or him from other users.");
        return false;
    }
    if (!LoginName.IsEmpty() && idUsrGroup == 0) {
        message.Assign("You must select a user group for this user.");
        return false;
    }
    return true;
}

// Only the low 16 bits choose between the two forms, but the base class gets the whole value:
// 0x10000 counts as order 0 here and arrives there with its upper bit intact.
void CUser::FormatName(CAXString& text, int32_t order) const {
    if ((order & 0xFFFF) == 0) {
        CNVUser::FormatName(text, order);
        return;
    }
    text.AssignString(LastName);
    // Without a last name the comma is left out, so the first name stands alone.
    if (!LastName.IsEmpty()) text.Append(", ");
    text.Append(FirstName);
}

// Returns the phone for a slot counted from 0 and lengthens the list as needed: slot 1 on an empty
// list appends two entries. Callers must rule out negative slots, as both setters do.
CPhoneNumber& CUser::PhoneSlot(int32_t slot) {
    CPhoneNumberList& phones = GetPhoneNumbers();
    while (phones.GetCount() < slot + 1) {
        auto phone = std::make_unique<CPhoneNumber>();
        // Zero from Append means that the list did not take the phone. The unique_ptr then frees
        // it, and leaving the loop prevents endless attempts; release follows only once the list
        // holds the entry.
        if (phones.Append(phone.get()) == 0) break;
        phone.release();
    }
    CPhoneNumber* phone = phones.GetAt(slot + 1);
    // The spare phone gives callers a valid reference even when the list could not grow. What is
    // stored there is not part of the phone list.
    return phone != nullptr ? *phone : m_unlistedPhone;
}

// Reading does not lengthen the list as PhoneSlot would; a missing or negative slot simply empties
// the text.
void CUser::GetPhoneNumber(int32_t slot, CAXString& text) const {
    const CPhoneNumber* phone = slot >= 0 ? GetPhoneNumbers().GetAt(slot + 1) : nullptr;
    if (phone != nullptr)
        text.AssignString(phone->Number);
    else
        text.Empty();
}

void CUser::SetPhoneNumber(int32_t slot, const CAXString& number) {
    if (slot >= 0) PhoneSlot(slot).Number.AssignString(number);
}

// A slot without an entry counts as type 1, so the HTML detail always has a label for both phones.
int32_t CUser::GetPhoneType(int32_t slot) const {
    const CPhoneNumber* phone = slot >= 0 ? GetPhoneNumbers().GetAt(slot + 1) : nullptr;
    return phone != nullptr ? phone->TypeID : 1;
}

void CUser::SetPhoneType(int32_t slot, int32_t type) {
    if (slot >= 0) PhoneSlot(slot).TypeID = type;
}

// Both activity flags must be set and the email type must be 1 or 2. With allowEmptyAddress the
// address is not looked at; otherwise the first entry in the list must exist and have one.
bool CUser::CanBeSentEmail(bool allowEmptyAddress) const {
    if (Active == 0 || Enabled == 0) return false;
    const int32_t type = GetPrimaryEmailType();
    if (type != 1 && type != 2) return false;
    if (allowEmptyAddress) return true;
    const CEmail* email = GetEmails().GetAt(1);
    return email != nullptr && !email->Address.IsEmpty();
}

// Enabled is tested first, so a globally inactive user is reported as such even when Active is set
// for the project.
int32_t CUser::GetStatus() const {
    if (Enabled == 0) return kUserStatusGloballyInactive;
    return Active != 0 ? kUserStatusActive : kUserStatusInactive;
}

// Writes one two-column table from top to bottom, with the test configuration as a table nested in
// one of its cells. Each section leaves a row open or closed for the next, so moving a section
// means checking the row tags at both ends. Record texts pass through UserEscaped before they are
// written.
void CUser::WriteHtml(CAXFile* output, CNVLookup* lookup, int32_t option,
                      const CFieldSecurityList* fieldSecurity) const {
    if (output == nullptr || lookup == nullptr) return;
    const bool customer = IsCustomer != 0;

    WriteText(output, "<TABLE BORDER=0 CELLSPACING=0 CELLPADDING=4 WIDTH=100%>\n");
    WriteText(output, "<TR BGCOLOR=#FFFFFF>");
    CAXString name;
    FormatName(name, PersonNameOrder(lookup));
    // Either flag being clear marks the user as inactive. The mark sits in the closing part, which
    // WriteCell does not cut, so it survives a very long name.
    if (Active != 0 && Enabled != 0)
        WriteCell(output, lookup, "<TD COLSPAN=2><B>Name:</B> ", UserEscaped(name));
    else
        WriteCell(output, lookup, "<TD COLSPAN=2><B>Name:</B> ", UserEscaped(name), " <B> (Inactive)</B></TD>");
    WriteText(output, kRowBreak);

    if (customer) {
        WriteCell(output, lookup, "<TD><B>Company:</B> ", UserEscaped(Company));
        WriteCell(output, lookup, "<TD><B>Beta Site:</B> ", CAXString(BetaSite != 0 ? "Yes" : "No"));
        WriteText(output, kRowBreak);
        WriteCell(output, lookup, "<TD COLSPAN=2><B>Address:</B> ", UserEscaped(Address));
    } else {
        CAXString group;
        lookup->FormatGroupName(group, idUsrGroup);
        WriteCell(output, lookup, "<TD><B>User Group:</B> ", UserEscaped(group));
        WriteCell(output, lookup, "<TD><B>Login:</B> ", UserEscaped(LoginName));
    }
    WriteText(output, kRowBreak);

    for (int32_t slot = 0; slot < 2; ++slot) {
        CAXString number;
        GetPhoneNumber(slot, number);
        // The label depends on the type of each phone, so it is put together here instead of being
        // a fixed text.
        CAXString label("<TD><B>");
        label.Append(CPhoneNumber::KindName(GetPhoneType(slot)));
        label.Append(":</B> ");
        WriteCell(output, lookup, label.GetCString(), UserEscaped(number));
    }
    WriteText(output, kRowBreak);

    CAXString email(CEmail::KindName(GetPrimaryEmailType()));
    CAXString address;
    GetPrimaryEmailAddress(address);
    email.Append(" - ");
    email.Append(address);
    WriteCell(output, lookup, "<TD COLSPAN=2><B>Email:</B> ", UserEscaped(email));
    WriteText(output, kRowBreak);

    WriteText(output, "<TD COLSPAN=2><HR><BR><B>Notes:</B>");
    // Notes bypass WriteCell and are written at full length. The escaped copy is a temporary that
    // lives until the end of this statement, long enough for the call. The non-breaking space
    // keeps the cell from being empty.
    WriteText(output, Notes.IsEmpty() ? "&nbsp;" : UserEscaped(Notes).GetCString());
    WriteText(output, "</TD>");
    // The row is closed without opening another, because the optional configuration section and
    // the statistics heading each bring their own row tags.
    WriteText(output, "</TR>\n");

    if (m_testConfig) {
        CAXString heading(
            "<TR BGCOLOR=#FFFFFF><TD ALIGN=CENTER COLSPAN=2><HR><BR>--- %TCFG_L% ---</TD></TR>");
        // WriteText leaves tokens as they are, so the heading's term is replaced here.
        lookup->ReplaceTerms(heading);
        WriteText(output, heading.GetCString());
        WriteText(output, "<TR BGCOLOR=#FFFFFF><TD ALIGN=LEFT VALIGN=TOP COLSPAN=2>");
        m_testConfig->WriteHtml(output, lookup, option, fieldSecurity);
        WriteText(output, "</TD></TR>\n");
    }

    WriteText(output, "<TR BGCOLOR=#FFFFFF><TD ALIGN=CENTER COLSPAN=2><HR><BR>--- Statistics: ---</TD></TR>");
    WriteText(output, "<TR BGCOLOR=#FFFFFF>");
    // The base of every percentage below; with a total under 1 they all show 0%.
    const int32_t total = m_stats.m_total;
    if (customer) {
        WriteCell(output, lookup, "<TD><B>%DFUP_L% reported by customer:</B> ",
                  CountWithPercent(m_stats.m_reported, total));
        WriteCell(output, lookup, "<TD><B>Last reported a %DFLS_L%:</B> ",
                  ShortDateOrNever(m_stats.m_lastReported));
        WriteText(output, kRowBreak);
    } else {
        CAXString hours;
        // A width of 5 with two decimals pads short numbers: 1.5 becomes " 1.50 hrs".
        hours.Format(64, "%5.2lf hrs", m_stats.m_hoursFixing);
        WriteCell(output, lookup, "<TD COLSPAN=2><B>Last logged in:</B> ",
                  DateAtTimeOrNever(m_stats.m_lastLoggedIn));
        WriteText(output, kRowBreak);
        WriteCell(output, lookup, "<TD><B>%DFUP_L% reported by user:</B> ",
                  CountWithPercent(m_stats.m_reported, total));
        WriteCell(output, lookup, "<TD><B>Last reported a %DFLS_L%:</B> ",
                  ShortDateOrNever(m_stats.m_lastReported));
        WriteText(output, kRowBreak);
        WriteCell(output, lookup, "<TD COLSPAN=2><B>%DFUP_L% currently assigned to user:</B> ",
                  CountWithPercent(m_stats.m_assigned, total));
        WriteText(output, kRowBreak);
        WriteCell(output, lookup, "<TD><B>%DFUP_L% fixed by user:</B> ",
                  CountWithPercent(m_stats.m_fixed, total));
        WriteCell(output, lookup, "<TD><B>Time user spent fixing %DFLP_L%:</B> ", hours);
        WriteText(output, kRowBreak);
        WriteCell(output, lookup, "<TD COLSPAN=2><B>%DFUP_L% verified by user:</B> ",
                  CountWithPercent(m_stats.m_verified, total));
        WriteText(output, kRowBreak);
        WriteCell(output, lookup, "<TD COLSPAN=2><B>%DFUP_L% closed by user:</B> ",
                  CountWithPercent(m_stats.m_closed, total));
        WriteText(output, kRowBreak);
        WriteCell(output, lookup, "<TD COLSPAN=2><B>%DFUP_L% re-opened by user:</B> ",
                  CountWithPercent(m_stats.m_reopened, total));
        // Both branches end with a row break, so the closing note finds an open row.
        WriteText(output, kRowBreak);
    }
    CAXString note;
    // The doubled sign is needed because this text goes through Format; one "%" is left in the
    // output.
    note.Format(kMaxCellLength, "Note: Percentages represent %% of total ");
    CAXString totalText;
    totalText.Format(64, " (%d) in the project file.", total);
    // WriteCell replaces terms in the label only, and this term is part of the value, so it is
    // replaced beforehand. Appending it also keeps the project's wording out of a format string.
    CAXString plural("%DFLP_L%");
    lookup->ReplaceTerms(plural);
    note.Append(plural);
    note.Append(totalText);
    WriteCell(output, lookup, "<TD COLSPAN=2><CENTER><I>", note, "</I></CENTER></TD>");
    WriteText(output, "</TR>\n");
    WriteText(output, "</TABLE>\n");
}

// A missing user sorts before a present one and two missing ones are equal. Both names are built
// with the same order, so sorting follows the form in which they are shown, ignoring case.
int32_t CompareUsersByName(const CUser* a, const CUser* b, int32_t order) {
    if (a == nullptr) return b != nullptr ? -1 : 0;
    if (b == nullptr) return 1;
    CAXString nameA;
    CAXString nameB;
    a->FormatName(nameA, order);
    b->FormatName(nameB, order);
    return CompareStringsIgnoreCase(nameA, nameB);
}

// ---------------------------------------------------------------------------
// CUserList

CUserList::CUserList(int32_t contextValue) : CAXItemToTrackList(CUser::kRecordKind, contextValue) {
    m_primaryField = kUserFieldName;
}

CUserList::~CUserList() = default;

CItemToTrack* CUserList::CreateItem() const {
    return new CUser();
}

// Carries over the context value, the kind and the ownership setting, but no items and no lookup.
// The sort field is the constructor's default, the name.
CItemToTrackList* CUserList::CreateEmptyList() const {
    auto* list = new CUserList(m_contextValue);
    list->m_recordKind = m_recordKind;
    list->m_ownsItems = m_ownsItems;
    return list;
}

// Names are compared before the check for missing users, since CompareUsersByName handles those
// itself. The other fields read the records directly and depend on that check. Without a lookup
// names sort by last name first.
int32_t CUserList::CompareByField(int32_t field, const CItemToTrack* a, const CItemToTrack* b) const {
    const auto* userA = static_cast<const CUser*>(a);
    const auto* userB = static_cast<const CUser*>(b);
    if (field == kUserFieldName)
        return CompareUsersByName(userA, userB, m_lookup != nullptr ? PersonNameOrder(m_lookup) : 1);
    if (userA == nullptr || userB == nullptr) return userA == userB ? 0 : (userA == nullptr ? -1 : 1);
    // Compares fields by the text the lookup gives them. Without a lookup both texts stay empty,
    // so the users count as equal.
    auto compareTexts = [this, userA, userB](int32_t textField) {
        CAXString textA;
        CAXString textB;
        userA->FormatFieldText(textField, textA, m_lookup);
        userB->FormatFieldText(textField, textB, m_lookup);
        return CompareStringsIgnoreCase(textA, textB);
    };
    switch (field) {
        case kUserFieldGroup: {
            CAXString groupA;
            CAXString groupB;
            // Groups sort by name rather than by id, which takes a lookup; without one all groups
            // compare as equal.
            if (m_lookup != nullptr) {
                m_lookup->FormatGroupName(groupA, userA->idUsrGroup);
                m_lookup->FormatGroupName(groupB, userB->idUsrGroup);
            }
            return CompareStringsIgnoreCase(groupA, groupB);
        }
        case kUserFieldPhone1:
        case kUserFieldPhone2:
        case kUserFieldEmailKind: return compareTexts(field);
        case kUserFieldCompany: return CompareStringsIgnoreCase(userA->Company, userB->Company);
        case kUserFieldAddress: return CompareStringsIgnoreCase(userA->Address, userB->Address);
        case kUserFieldBetaSite: return CompareFlags(userA->BetaSite, userB->BetaSite);
        case kUserFieldEmailAddress: {
            CAXString addressA;
            CAXString addressB;
            userA->GetPrimaryEmailAddress(addressA);
            userB->GetPrimaryEmailAddress(addressB);
            return CompareStringsIgnoreCase(addressA, addressB);
        }
        case kUserFieldReported:
            return CompareInts(userA->GetStats().m_reported, userB->GetStats().m_reported);
        case kUserFieldAssigned:
            return CompareInts(userA->GetStats().m_assigned, userB->GetStats().m_assigned);
        case kUserFieldStatus: {
            // Active decides, and Enabled only separates users whose Active flags agree.
            const int32_t active = CompareFlags(userA->Active, userB->Active);
            return active != 0 ? active : CompareFlags(userA->Enabled, userB->Enabled);
        }
        case kSortByRecordId: return CompareInts(a->m_recordId, b->m_recordId);
        // An unknown field makes any two present users equal instead of failing.
        default: return 0;
    }
}

// Walks the list from entry 1 and returns the first match, ignoring case and passing over deleted
// users. The result points at the list's own item, not a copy, and is null when no user matches.
CUser* CUserList::FindByLoginName(const CAXString& loginName) const {
    for (int32_t i = 1; i <= GetCount(); ++i) {
        CUser* user = GetUser(i);
        if (user != nullptr && !user->IsDeleted() &&
            CompareStringsIgnoreCase(user->LoginName, loginName) == 0)
            return user;
    }
    return nullptr;
}
