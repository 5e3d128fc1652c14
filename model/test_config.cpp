/*
 * Holds test configurations as records: it writes and reads them, serves their fields as values or
 * text, takes imported text, renders an HTML table and sorts the lists. CSystemBase carries just
 * the name, and CSystem adds the hardware and software fields after it, both on the wire and in
 * memory. Field access goes through GetFieldValue, which picks a member and a value kind, and the
 * lookup then turns the pair into text. The HTML path instead escapes the members itself and fills
 * cell templates. A peripheral is a flag with a text, and the flag decides whether the text
 * counts.
 */
#include "model/test_config.h"

#include <array>

#include "foundation/values/ax_file.h"
#include "foundation/values/ax_req_buffer.h"
#include "model/field_display_name.h"
#include "model/html_text.h"
#include "model/nv_lookup.h"

namespace {

// Value kinds the lookup shows with a unit: " MHz" and " MB".
constexpr int32_t kValueMegahertz = 14;
constexpr int32_t kValueMegabytes = 15;

// Results of SetFieldFromText. The empty result does not mean that nothing happened: an empty text
// is stored too.
constexpr int32_t kSetFieldTaken = 0;
constexpr int32_t kSetFieldUnknownCode = 1;
constexpr int32_t kSetFieldEmpty = 3;

// The other-hardware cell is limited to this many characters.
constexpr int32_t kLongCellLimit = 512;

int32_t CompareText(const CAXString& a, const CAXString& b) {
    return CompareStringsIgnoreCase(a, b);
}

// Texts are compared only when both peripherals are present. Otherwise presence alone decides, so
// two absent ones go in as 0 and 0 even if old texts remain in them. Any nonzero flag is brought
// to 1 first, as the byte may come straight from a buffer.
int32_t ComparePeripherals(const CSystemPeripheral& a, const CSystemPeripheral& b) {
    if (a.m_present != 0 && b.m_present != 0) return CompareText(a.m_text, b.m_text);
    return CompareFlags(a.m_present != 0 ? 1 : 0, b.m_present != 0 ? 1 : 0);
}

// The cell template with its "%s" replaced by the value.
CAXString TestConfigCell(const char* templateText, const CAXString& value) {
    CAXString cell(templateText);
    int32_t at = 0;
    // Only one placeholder is filled and the result is not searched again, so a "%s" inside the
    // value stays as plain text. The 2 is the length of "%s".
    if (cell.Find("%s", &at)) cell.ReplaceRange(at, 2, value.GetCString());
    return cell;
}

// Cuts an escaped text to at most limit characters without leaving half an
// entity at its end.
void CutEscaped(CAXString& text, int32_t limit) {
    if (text.GetLength() <= limit) return;
    // The caller subtracts the markup from its limit, so a long label can bring this to zero or
    // below. No text fits then.
    if (limit <= 0) {
        text.Empty();
        return;
    }
    int32_t cut = limit;
    // Looks back over the last six characters that would be kept, for an entity that the cut would
    // split. With "AT&amp;T" and limit 5 it passes "m" and "a", finds "&" at 2 and leaves "AT".
    for (int32_t i = limit - 1; i >= 0 && i >= limit - 6; --i) {
        const char ch = text.GetAt(i);
        // A semicolon found first means that the last entity is complete, so the cut stays at the
        // limit: "AT&amp;T" with limit 7 leaves "AT&amp;".
        if (ch == ';') break;
        if (ch == '&') {
            cut = i;
            break;
        }
    }
    text.Truncate(cut);
}

// Works on a copy because EscapeHtml changes its argument, and the members must keep their raw
// text for the wire and for editing.
CAXString Escaped(const CAXString& text) {
    CAXString copy(text);
    EscapeHtml(copy);
    return copy;
}

// The unit follows directly, so "512" with "MB" gives "512MB". An empty text gives the unit alone.
CAXString WithUnit(const CAXString& text, const char* unit) {
    CAXString copy(Escaped(text));
    copy.Append(unit);
    return copy;
}

CAXString DisplayName(CNVLookup& lookup, int32_t key) {
    return Escaped(lookup.GetDisplayNameText(key));
}

// A peripheral that is present but has no text gives an empty cell. The name for "none" appears
// only when the flag is off.
CAXString PeripheralText(const CSystemPeripheral& peripheral, CNVLookup& lookup) {
    return peripheral.m_present != 0 ? Escaped(peripheral.m_text) : DisplayName(lookup, kDisplayNameNone);
}

// Only the first character counts: "1" and "10" set the flag, "0" and "yes" clear it.
void SetFlagFromText(uint8_t& flag, const CAXString& text) {
    flag = text.GetAt(0) == '1' ? 1 : 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// CSystemBase

CSystemBase::CSystemBase() = default;
CSystemBase::~CSystemBase() = default;

// The base record comes first and the name after it. CSystem builds on this, so its own fields
// follow the name.
bool CSystemBase::WriteToBuffer(CAXReqBuffer& buffer) const {
    CItemToTrack::WriteToBuffer(buffer);
    buffer.WriteString(m_name);
    return true;
}

bool CSystemBase::ReadFromBuffer(CAXReqBuffer& buffer) {
    CItemToTrack::ReadFromBuffer(buffer);
    buffer.ReadString(m_name);
    return true;
}

// The returned pointer belongs to the caller's text, not to the record, so it holds only while
// that text exists unchanged.
const char* CSystemBase::GetName(CAXString& text) const {
    text.AssignString(m_name);
    return text.GetCString();
}

// ---------------------------------------------------------------------------
// CSystem

CSystem::CSystem() = default;
CSystem::~CSystem() = default;

void CSystem::Reset() {
    CSystemBase::Reset();
    // Loops over addresses so that the members themselves are emptied. A new string member has to
    // be added here as well as to the write and read lists below.
    for (CAXString* text :
         {&m_name, &m_further, &m_model, &m_brand, &m_cpuType, &m_cpuSpeed, &m_hardDiskType, &m_hardDiskSize,
          &m_ram, &m_rom, &m_os, &m_osVersion, &m_videoController, &m_otherHardwareSoftware})
        text->Empty();
    for (CSystemPeripheral* peripheral : {&m_cdRom, &m_scanner, &m_modem, &m_printer}) {
        peripheral->m_present = 0;
        peripheral->m_text.Empty();
    }
    m_multipleMonitors = 0;
}

// Writes the name through the base, then twelve strings, the monitor flag, the four peripherals
// and the other-hardware text. No field is labelled in the buffer, so its position alone tells the
// reader what it is.
bool CSystem::WriteToBuffer(CAXReqBuffer& buffer) const {
    CSystemBase::WriteToBuffer(buffer);
    for (const CAXString* text : {&m_further, &m_model, &m_brand, &m_cpuType, &m_cpuSpeed, &m_hardDiskType,
                                  &m_hardDiskSize, &m_ram, &m_rom, &m_os, &m_osVersion, &m_videoController})
        buffer.WriteString(*text);
    buffer.WriteByte(m_multipleMonitors);
    for (const CSystemPeripheral* peripheral : {&m_cdRom, &m_scanner, &m_modem, &m_printer}) {
        buffer.WriteByte(peripheral->m_present);
        // The text is written even for an absent peripheral, so the reader finds a byte and a
        // string for each of the four.
        buffer.WriteString(peripheral->m_text);
    }
    buffer.WriteString(m_otherHardwareSoftware);
    return true;
}

// Must take the fields in exactly the order of WriteToBuffer. A member added to or moved in only
// one of the two lists would shift all that is read after it.
bool CSystem::ReadFromBuffer(CAXReqBuffer& buffer) {
    CSystemBase::ReadFromBuffer(buffer);
    for (CAXString* text : {&m_further, &m_model, &m_brand, &m_cpuType, &m_cpuSpeed, &m_hardDiskType,
                            &m_hardDiskSize, &m_ram, &m_rom, &m_os, &m_osVersion, &m_videoController})
        buffer.ReadString(*text);
    // The byte is kept as it comes and not reduced to 0 or 1, which is why flags are tested
    // against 0 elsewhere.
    m_multipleMonitors = buffer.ReadByte();
    for (CSystemPeripheral* peripheral : {&m_cdRom, &m_scanner, &m_modem, &m_printer}) {
        peripheral->m_present = buffer.ReadByte();
        buffer.ReadString(peripheral->m_text);
    }
    buffer.ReadString(m_otherHardwareSoftware);
    return true;
}

CItemToTrack* CSystem::Clone() const {
    return CloneThroughBuffer(*this);
}

bool CSystem::FormatFieldText(int32_t field, CAXString& text, CNVLookup* lookup) const {
    AXFieldValue value;
    int32_t kind = kValueNothing;
    // The lookup is checked first, because the formatting below calls it. An unknown field number
    // also ends here, with the text untouched.
    if (lookup == nullptr || !GetFieldValue(field, value, kind, lookup)) return false;
    // The kind steers the format: the RAM field arrives with kind 15 and the CPU speed with kind
    // 14, so that the lookup can add the unit.
    return lookup->FormatValue(text, value, kind, false);
}

bool CSystem::GetFieldValue(int32_t field, AXFieldValue& value, int32_t& kind, CNVLookup*) const {
    auto text = [&](const CAXString& member, int32_t textKind) {
        // Hands out the address of the member and makes no copy, so the value is good only as long
        // as this record lives, and it shows later changes.
        value.text = &member;
        kind = textKind;
        return true;
    };
    // An absent peripheral is still a known field: it returns true with nothing to show, unlike an
    // unknown number, which returns false. Its stored text is not handed out.
    auto peripheral = [&](const CSystemPeripheral& member) {
        if (member.m_present != 0) return text(member.m_text, kValueText);
        value.number = 0;
        kind = kValueNothing;
        return true;
    };
    switch (field) {
        case kSystemName: return text(m_name, kValueText);
        case kSystemBrand: return text(m_brand, kValueText);
        case kSystemModel: return text(m_model, kValueText);
        case kSystemCpuType: return text(m_cpuType, kValueText);
        case kSystemCpuSpeed: return text(m_cpuSpeed, kValueMegahertz);
        case kSystemOs: return text(m_os, kValueText);
        case kSystemOsVersion: return text(m_osVersion, kValueText);
        case kSystemRam: return text(m_ram, kValueMegabytes);
        case kSystemRom: return text(m_rom, kValueMegabytes);
        case kSystemHardDiskType: return text(m_hardDiskType, kValueText);
        case kSystemHardDiskSize: return text(m_hardDiskSize, kValueMegabytes);
        case kSystemVideo: return text(m_videoController, kValueText);
        case kSystemMultipleMonitors:
            value.number = m_multipleMonitors;
            kind = kValueFlag;
            return true;
        case kSystemCdRom: return peripheral(m_cdRom);
        case kSystemScanner: return peripheral(m_scanner);
        case kSystemModem: return peripheral(m_modem);
        case kSystemPrinter: return peripheral(m_printer);
        // Value and kind are set on failure too, so the caller does not go on with leftovers. The
        // further text and the other-hardware text have no case above and are not reachable by
        // number.
        default:
            value.number = 0;
            kind = kValueNothing;
            return false;
    }
}

// Each known code selects either a text or a flag, and the assignment is done once after the
// switch. The text and the flag of a peripheral have separate codes: "CDMD" with "24x" stores the
// text, but the drive counts as present only after "CDCK" with "1".
int32_t CSystem::SetFieldFromText(int32_t fieldCode, const CAXString& text) {
    CAXString* target = nullptr;
    uint8_t* flag = nullptr;
    switch (fieldCode) {
        case AXFourCC("NAME"): target = &m_name; break;
        case AXFourCC("MODL"): target = &m_model; break;
        case AXFourCC("BRND"): target = &m_brand; break;
        case AXFourCC("CPUT"): target = &m_cpuType; break;
        case AXFourCC("CPUS"): target = &m_cpuSpeed; break;
        case AXFourCC("HDTP"): target = &m_hardDiskType; break;
        case AXFourCC("HDSZ"): target = &m_hardDiskSize; break;
        case AXFourCC("RAMS"): target = &m_ram; break;
        case AXFourCC("ROMS"): target = &m_rom; break;
        case AXFourCC("OSTP"): target = &m_os; break;
        case AXFourCC("OSVR"): target = &m_osVersion; break;
        case AXFourCC("VIDC"): target = &m_videoController; break;
        case AXFourCC("HWSW"): target = &m_otherHardwareSoftware; break;
        case AXFourCC("MMON"): flag = &m_multipleMonitors; break;
        case AXFourCC("CDCK"): flag = &m_cdRom.m_present; break;
        case AXFourCC("CDMD"): target = &m_cdRom.m_text; break;
        case AXFourCC("SCCK"): flag = &m_scanner.m_present; break;
        case AXFourCC("SCMD"): target = &m_scanner.m_text; break;
        case AXFourCC("MDCK"): flag = &m_modem.m_present; break;
        case AXFourCC("MDMD"): target = &m_modem.m_text; break;
        case AXFourCC("PRCK"): flag = &m_printer.m_present; break;
        case AXFourCC("PRMD"): target = &m_printer.m_text; break;
        // Leaves before any member is changed.
        default: return kSetFieldUnknownCode;
    }
    if (target != nullptr) target->AssignString(text);
    if (flag != nullptr) SetFlagFromText(*flag, text);
    // Comes after the assignment, so an empty text has already cleared a text field when 3 is
    // returned.
    return text.IsEmpty() ? kSetFieldEmpty : kSetFieldTaken;
}

// Clears only the flags that belong to the given tab, and does nothing for other tabs. The
// peripheral texts stay, so switching a flag on again brings the old text back.
void CSystem::ClearTabCheckBoxes(int32_t tab) {
    if (tab == kDisplayTab) {
        m_multipleMonitors = 0;
    } else if (tab == kPeripheralsTab) {
        for (CSystemPeripheral* peripheral : {&m_cdRom, &m_scanner, &m_modem, &m_printer})
            peripheral->m_present = 0;
    }
}

// Only an empty name is refused here. The message is written on failure alone, so a caller's text
// survives a successful check.
bool CSystem::Validate(CAXString& message) const {
    if (!m_name.IsEmpty()) return true;
    message.Assign("Please enter a unique name for this test configuration to distinguish it from other "
                   "configurations.");
    return false;
}

void CSystem::WriteHtml(CAXFile* output, CNVLookup* lookup, int32_t, const CFieldSecurityList*) const {
    // Without an output or a lookup nothing is written, not even the opening tag. The cells below
    // rely on this when they dereference the lookup.
    if (output == nullptr || lookup == nullptr) return;
    auto write = [output](const CAXString& text) { output->WriteTextPadded(text.GetCString(), 0); };
    auto writeText = [output](const char* text) { output->WriteTextPadded(text, 0); };

    // Eight rows of two cells, in the order they appear on the page. The values are escaped while
    // the table is built and the templates are not, since those hold the markup. For example, a
    // RAM text of "512" ends up as "<TD><B>RAM:</B> 512MB</TD>".
    const std::array<std::array<std::pair<const char*, CAXString>, 2>, 8> pairs = {{
        {{{"<TD><B>Model:</B> %s</TD>", Escaped(m_model)}, {"<TD><B>Brand:</B> %s</TD>", Escaped(m_brand)}}},
        {{{"<TD><B>Operating System:</B> %s</TD>", Escaped(m_os)},
          {"<TD><B>Version:</B> %s</TD>", Escaped(m_osVersion)}}},
        {{{"<TD><B>CPU Type:</B> %s</TD>", Escaped(m_cpuType)},
          {"<TD><B>CPU Speed:</B> %s</TD>", WithUnit(m_cpuSpeed, "MHz")}}},
        {{{"<TD><B>RAM:</B> %s</TD>", WithUnit(m_ram, "MB")},
          {"<TD><B>ROM:</B> %s</TD>", WithUnit(m_rom, "MB")}}},
        {{{"<TD><B>Video Controller:</B> %s</TD>", Escaped(m_videoController)},
          {"<TD><B>Multiple Monitors:</B> %s</TD>",
           DisplayName(*lookup, m_multipleMonitors != 0 ? kDisplayNameYes : kDisplayNameNo)}}},
        {{{"<TD><B>Hard Disk Type:</B> %s</TD>", Escaped(m_hardDiskType)},
          {"<TD><B>Hard Disk Size:</B> %s</TD>", Escaped(m_hardDiskSize)}}},
        {{{"<TD><B>CD-ROM:</B> %s</TD>", PeripheralText(m_cdRom, *lookup)},
          {"<TD><B>Printer:</B> %s</TD>", PeripheralText(m_printer, *lookup)}}},
        {{{"<TD><B>Modem:</B> %s</TD>", PeripheralText(m_modem, *lookup)},
          {"<TD><B>Scanner:</B> %s</TD>", PeripheralText(m_scanner, *lookup)}}},
    }};

    writeText("<TABLE BORDER=0 CELLSPACING=0 CELLPADDING=4 WIDTH=100%>\n");
    writeText("<TR BGCOLOR=#FFFFFF>");
    write(TestConfigCell("<TD COLSPAN=2><B>Name:</B> %s</TD>", Escaped(m_name)));
    for (const auto& row : pairs) {
        // Each step closes the row before it and opens its own. The first one closes the name row,
        // and the last row of the loop is closed by the write after it.
        writeText("</TR>\n<TR BGCOLOR=#FFFFFF>");
        for (const auto& [templateText, value] : row) write(TestConfigCell(templateText, value));
    }
    writeText("</TR>\n<TR BGCOLOR=#FFFFFF>");

    // The label is the project's own text for the token.
    CAXString label("%HWSW_L%");
    lookup->ReplaceTerms(label);
    // Escaped after the replacement, so that special characters in the project's text are covered
    // too. It also has to happen before the length is measured below.
    EscapeHtml(label);
    CAXString longCell("<TD COLSPAN=2><B>");
    longCell.Append(label);
    longCell.Append(":</B> %s</TD>");
    // The limit cuts the text, never the markup around it.
    CAXString other(Escaped(m_otherHardwareSoftware));
    // The template has 30 characters besides the label, and the 2 of "%s" disappear when it is
    // filled. A label of 20 characters gives 512 - (50 - 2) = 464 for the text, so the finished
    // cell has at most 512. From 484 label characters on, no text is left.
    CutEscaped(other, kLongCellLimit - (longCell.GetLength() - 2));
    write(TestConfigCell(longCell.GetCString(), other));

    writeText("</TR>\n");
    // An empty last row with two cells of width 200 gives both columns a width, which the cells
    // spanning two columns do not.
    writeText("<TR BGCOLOR=#FFFFFF><TD WIDTH=200>&nbsp;</TD><TD WIDTH=200>&nbsp;</TD></TR>");
    writeText("</TABLE>\n");
}

// ---------------------------------------------------------------------------
// Lists

CSystemList::CSystemList(int32_t contextValue) : CItemToTrackList(kRecordKind, contextValue) {
    // New lists sort by name until the caller chooses another field.
    m_primaryField = kSystemName;
}

CSystemList::~CSystemList() = default;

CItemToTrack* CSystemList::CreateItem() const {
    return new CSystem();
}

CItemToTrackList* CSystemList::CreateEmptyList() const {
    // Only the context value is passed on. The new list starts with the sort settings of the
    // constructor, not with those of this list.
    return new CSystemList(m_contextValue);
}

int32_t CSystemList::CompareByField(int32_t field, const CItemToTrack* a, const CItemToTrack* b) const {
    // The casts are unchecked, so both items must be non-null CSystem records. A list of plain
    // CSystemBase items needs the comparison of CSystemBaseList.
    const auto* systemA = static_cast<const CSystem*>(a);
    const auto* systemB = static_cast<const CSystem*>(b);
    switch (field) {
        case kSystemName: return CompareText(systemA->m_name, systemB->m_name);
        case kSystemBrand: return CompareText(systemA->m_brand, systemB->m_brand);
        case kSystemModel: return CompareText(systemA->m_model, systemB->m_model);
        case kSystemCpuType: return CompareText(systemA->m_cpuType, systemB->m_cpuType);
        case kSystemOs: return CompareText(systemA->m_os, systemB->m_os);
        case kSystemOsVersion: return CompareText(systemA->m_osVersion, systemB->m_osVersion);
        case kSystemHardDiskType: return CompareText(systemA->m_hardDiskType, systemB->m_hardDiskType);
        case kSystemVideo: return CompareText(systemA->m_videoController, systemB->m_videoController);
        // Speeds and sizes are stored as text but compared as numbers. Compared as plain text,
        // "1200" would come before "900".
        case kSystemCpuSpeed:
            return CompareNumericText(systemA->m_cpuSpeed.GetCString(), systemB->m_cpuSpeed.GetCString());
        case kSystemRam: return CompareNumericText(systemA->m_ram.GetCString(), systemB->m_ram.GetCString());
        case kSystemRom: return CompareNumericText(systemA->m_rom.GetCString(), systemB->m_rom.GetCString());
        case kSystemHardDiskSize:
            return CompareNumericText(systemA->m_hardDiskSize.GetCString(),
                                      systemB->m_hardDiskSize.GetCString());
        case kSystemMultipleMonitors:
            // Two different nonzero bytes both mean yes, so they are made equal before the
            // comparison.
            return CompareFlags(systemA->m_multipleMonitors != 0 ? 1 : 0,
                                systemB->m_multipleMonitors != 0 ? 1 : 0);
        case kSystemCdRom: return ComparePeripherals(systemA->m_cdRom, systemB->m_cdRom);
        case kSystemScanner: return ComparePeripherals(systemA->m_scanner, systemB->m_scanner);
        case kSystemModem: return ComparePeripherals(systemA->m_modem, systemB->m_modem);
        case kSystemPrinter: return ComparePeripherals(systemA->m_printer, systemB->m_printer);
        case kSortByRecordId: return CompareInts(a->m_recordId, b->m_recordId);
        // An unknown field makes all items equal, so it has no influence on the order.
        default: return 0;
    }
}

CSystemBaseList::CSystemBaseList(int32_t contextValue) : CItemToTrackList(kRecordKind, contextValue) {
    m_primaryField = kSystemName;
}

CSystemBaseList::~CSystemBaseList() = default;

CItemToTrack* CSystemBaseList::CreateItem() const {
    return new CSystemBase();
}

CItemToTrackList* CSystemBaseList::CreateEmptyList() const {
    return new CSystemBaseList(m_contextValue);
}

// The short record has no fields beyond the name and the record id, so any other field number is a
// tie.
int32_t CSystemBaseList::CompareByField(int32_t field, const CItemToTrack* a, const CItemToTrack* b) const {
    if (field == kSystemName)
        return CompareText(static_cast<const CSystemBase*>(a)->m_name,
                           static_cast<const CSystemBase*>(b)->m_name);
    if (field == kSortByRecordId) return CompareInts(a->m_recordId, b->m_recordId);
    return 0;
}

bool WriteSystemBaseList(const CItemToTrackList* list, CAXReqBuffer& buffer) {
    if (list == nullptr) {
        // A missing list is sent as -1 in place of the header, which keeps it apart from an empty
        // list, where the header is written and no items follow.
        buffer.WriteInt(-1);
        return true;
    }
    // The header carries the kind of the short list even if the list passed in holds full CSystem
    // records, to match the items written below.
    list->WriteHeader(buffer, CSystemBaseList::kRecordKind);
    for (int32_t i = 1; i <= list->GetCount(); ++i) {
        const auto* item = static_cast<const CSystemBase*>(list->GetItem(i));
        // The qualified name switches off the virtual call. Without it a CSystem would write all
        // its hardware fields, and a reader of the short form would take them for the next item.
        if (item != nullptr) item->CSystemBase::WriteToBuffer(buffer);
    }
    return true;
}

int32_t CompareSystemsByName(const CSystemBase* a, const CSystemBase* b) {
    // Settles null before either name is read: two nulls are equal, and a single null sorts first,
    // so null against a record gives -1 and the reverse gives 1.
    if (a == nullptr || b == nullptr) return a == b ? 0 : (a == nullptr ? -1 : 1);
    return CompareText(a->m_name, b->m_name);
}
