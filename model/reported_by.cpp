/*
 * Moves one defect report entry between memory, a request buffer, plain text and HTML, and fills
 * in its configured defaults. The buffer writer and reader mirror each other field by field, so a
 * change to one has to be made in the other. Both renderers ask the security list about each field
 * number before showing it, and turn stored ids into names through the lookup they are given. The
 * small helpers accept a null lookup, security list or definition list, so callers pass these on
 * unchecked. The configuration id has meaning only while the kind is kConfigStored, and the code
 * that sets or reads the kind keeps the id at 0 otherwise.
 */
#include "model/reported_by.h"

#include "foundation/values/ax_file.h"
#include "foundation/values/ax_req_buffer.h"
#include "model/field_definition.h"
#include "model/field_item_name.h"
#include "model/field_security.h"
#include "model/html_text.h"
#include "model/lookup.h"
#include "model/nv_lookup.h"
#include "model/record_kinds.h"

namespace {

// Keys for DisplayText: 24700 + 2 gives 24702, the text FormatText puts in place of empty fields,
// and 24700 + 10 gives 24710, the text shown when a stored configuration has id 0.
constexpr int32_t kReportedByEmptyText = 24700 + 2;
constexpr int32_t kDisplayNoConfig = 24700 + 10;
// These codes select a list in the lookup. The first two go through GetPickListItem, while
// kReportedByTestConfigs goes through GetFieldItemNames, so they are not interchangeable between
// PickListItemName and LookupRecordName.
constexpr int32_t kReportedByPickReproduced = AXFourCC("rpro");
constexpr int32_t kPickVersion = AXFourCC("vrsn");
constexpr int32_t kReportedByTestConfigs = AXFourCC("scfg");

// Without a security list nothing counts as hidden, so a caller that passes null gets every field.
bool Hidden(const CFieldSecurityList* security, int32_t field) {
    return security != nullptr && security->IsFieldHidden(field);
}

CAXString DisplayText(CNVLookup* lookup, int32_t key) {
    return lookup != nullptr ? lookup->GetDisplayNameText(key) : CAXString();
}

CAXString ReportedByUserName(CNVLookup* lookup, int32_t id) {
    CAXString name;
    if (lookup != nullptr) lookup->FormatUserName(name, id);
    return name;
}

// An unset date becomes an empty string, which leaves the label standing alone in the output.
CAXString ShortDate(const CNVDate& date) {
    CAXString text;
    if (date.IsSet()) date.FormatShortDate(text);
    return text;
}

// Folds three cases into null: no list, no definition for the field, and a definition whose
// m_AllowDeflt is 0. Callers can therefore treat a non-null result as permission to apply
// m_DefaultVal.
const CAXFieldDefinition* DefaultSetting(const CAXFieldDefinitionList* definitions, int16_t field) {
    if (definitions == nullptr) return nullptr;
    const CAXFieldDefinition* definition = definitions->Find(kRecordKindDefect, 0, field);
    return definition != nullptr && definition->m_AllowDeflt != 0 ? definition : nullptr;
}

}  // namespace

// Only a CAXLookup carries field definitions. For a null pointer or another kind of lookup the
// cast yields null, and ApplyReportedByDefaults then leaves the record as it is. The list still
// belongs to the session side, so callers must not delete it.
const CAXFieldDefinitionList* FieldDefinitions(const CNVLookup* lookup) {
    const auto* session = dynamic_cast<const CAXLookup*>(lookup);
    return session != nullptr ? session->m_fieldDefinitions.list : nullptr;
}

// An id that is not in the list gives an empty name, the same result as a missing lookup.
CAXString PickListItemName(CNVLookup* lookup, int32_t listCode, int32_t id) {
    CAXString name;
    if (lookup == nullptr) return name;
    CFieldItemName* item = lookup->GetPickListItem(listCode, id);
    if (item != nullptr) name = item->m_Descriptor;
    return name;
}

CAXString LookupRecordName(CNVLookup* lookup, int32_t listCode, int32_t id) {
    CAXString name;
    if (lookup == nullptr) return name;
    CItemToTrackList* list = lookup->GetFieldItemNames(listCode);
    CItemToTrack* record = list != nullptr ? list->FindById(id) : nullptr;
    if (record != nullptr) {
        // GetName works with a caller-supplied string, so text has to stay alive until the result
        // has been assigned to name.
        CAXString text;
        name = record->GetName(text);
    }
    return name;
}

CReportedByRecord::CReportedByRecord() = default;
CReportedByRecord::~CReportedByRecord() = default;

// The base class part goes first and the attachments last. The results of the single writes are
// not examined; the return value is always true.
bool CReportedByRecord::WriteToBuffer(CAXReqBuffer& buffer) const {
    CItemWithDBRecordId::WriteToBuffer(buffer);
    buffer.WriteShort(m_sequence).WriteInt(m_foundBy).WriteString(m_contact);
    buffer.WriteDateTime(m_dateFound).WriteString(m_versionFound).WriteString(m_description);
    buffer.WriteInt(m_reproducedId).WriteString(m_steps).WriteString(m_otherHwSw);
    buffer.WriteShort(m_configKind);
    // The id is written only for a stored configuration, so the kind must precede it: the reader
    // decides from the kind whether an id follows.
    if (m_configKind == kConfigStored) buffer.WriteInt(m_configId);
    m_attachments.WriteAll(buffer);
    return true;
}

bool CReportedByRecord::ReadFromBuffer(CAXReqBuffer& buffer) {
    // Old attachments go first, so reading into a record that is already filled replaces its list
    // instead of adding to it.
    m_attachments.DeleteAll();
    bool ok = CItemWithDBRecordId::ReadFromBuffer(buffer);
    // The &= operator does not short-circuit, so later reads still run after one has failed. A
    // false result can therefore come with a partly overwritten record.
    ok &= buffer.ReadShort(m_sequence);
    ok &= buffer.ReadInt(m_foundBy);
    ok &= buffer.ReadString(m_contact);
    ok &= buffer.ReadDateTime(m_dateFound);
    ok &= buffer.ReadString(m_versionFound);
    ok &= buffer.ReadString(m_description);
    ok &= buffer.ReadInt(m_reproducedId);
    ok &= buffer.ReadString(m_steps);
    ok &= buffer.ReadString(m_otherHwSw);
    ok &= buffer.ReadShort(m_configKind);
    // Reset before the test, because for other kinds the buffer holds no id and a value from
    // earlier contents would survive.
    m_configId = 0;
    if (m_configKind == kConfigStored) ok &= buffer.ReadInt(m_configId);
    ok &= m_attachments.ReadAll(buffer);
    return ok;
}

// Switching away from kConfigStored drops the id. Switching to it keeps the current id, so the
// caller sets the new one afterwards.
void CReportedByRecord::SetConfigKind(int16_t kind) {
    m_configKind = kind;
    if (kind != kConfigStored) m_configId = 0;
}

void CReportedByRecord::AddAttachment(CFileAttachment* attachment) {
    // The list holds pointers, so AppendItem is given the address of the pointer, not the
    // attachment itself. A null attachment is ignored, which lets the renderers dereference
    // entries without a check.
    if (attachment != nullptr) m_attachments.AppendItem(&attachment);
}

bool CReportedByRecord::RemoveAttachmentFromRecord(CFileAttachment* attachment) {
    // Positions in the list start at 1, and 0 means not found. The search compares the pointer, so
    // another object with the same file name does not match.
    int32_t index = m_attachments.IndexOf(&attachment);
    if (index == 0) return false;
    m_attachments.RemoveItems(1, index);
    return true;
}

// Each default is applied independently and overwrites what the field held; a field without a
// permitted default keeps its value.
void CReportedByRecord::ApplyReportedByDefaults(CNVLookup* lookup, int32_t currentUserId) {
    const CAXFieldDefinitionList* definitions = FieldDefinitions(lookup);
    if (const CAXFieldDefinition* found = DefaultSetting(definitions, 9))
        m_foundBy = found->m_DefaultVal == -2 ? currentUserId : -1;
    if (const CAXFieldDefinition* date = DefaultSetting(definitions, 8)) {
        if (date->m_DefaultVal == 1)
            m_dateFound.SetToday();
        else
            m_dateFound.Clear();
    }
    if (const CAXFieldDefinition* version = DefaultSetting(definitions, 12)) {
        m_versionFound.Empty();
        // The default is a pick list id, but the record stores the version as text, so the name is
        // resolved here. With 0, or an id that cannot be found, the field ends up empty.
        if (version->m_DefaultVal != 0)
            m_versionFound = PickListItemName(lookup, kPickVersion, version->m_DefaultVal);
    }
    if (const CAXFieldDefinition* reproduced = DefaultSetting(definitions, 11))
        m_reproducedId = reproduced->m_DefaultVal;
    if (const CAXFieldDefinition* config = DefaultSetting(definitions, 13)) {
        // The value -3 selects the user's own computer and clears the id. Any other value is taken
        // as the id of a stored configuration; 0 is accepted and is shown later with the
        // kDisplayNoConfig text.
        if (config->m_DefaultVal == -3) {
            SetConfigKind(kConfigUsersComputer);
        } else {
            SetConfigKind(kConfigStored);
            m_configId = config->m_DefaultVal;
        }
    }
}

// Sections appear in a fixed order, and a hidden field loses its label as well as its value.
void CReportedByRecord::FormatText(CRecordTextOutput& output, CNVLookup* lookup, int32_t,
                                   const CFieldSecurityList* security) const {
    const CAXString empty = DisplayText(lookup, kReportedByEmptyText);
    // Used for the free-text fields only; an empty version or an unresolved name prints as nothing
    // after its label.
    auto orEmpty = [&empty](const CAXString& text) { return text.IsEmpty() ? empty : text; };
    auto emit = [&output](const CAXString& text) { output.Output(text, 0); };
    if (!Hidden(security, 9)) {
        CAXString text("Found by: ");
        text += ReportedByUserName(lookup, m_foundBy);
        // Unlike the sections below, this one passes 40 rather than 0 and adds no line ending of
        // its own.
        output.Output(text, 40);
    }
    if (!Hidden(security, 8)) {
        CAXString text("Date Found: ");
        text += ShortDate(m_dateFound);
        text += "\r\n";
        emit(text);
    }
    if (!Hidden(security, 12)) {
        CAXString text("Version Found: ");
        text += m_versionFound;
        text += "\r\n";
        emit(text);
    }
    if (!Hidden(security, 54)) {
        CAXString text("Description: ");
        text += orEmpty(m_description);
        text += "\r\n";
        emit(text);
    }
    if (!Hidden(security, 11)) {
        CAXString text("Reproduced: \r\n");
        text += PickListItemName(lookup, kReportedByPickReproduced, m_reproducedId);
        text += "\r\n";
        emit(text);
    }
    if (!Hidden(security, 58)) {
        CAXString text("Steps to Reproduce: ");
        text += orEmpty(m_steps);
        text += "\r\n\r\n";
        emit(text);
    }
    if (!Hidden(security, 13)) {
        CAXString text;
        if (m_configKind == kConfigStored) {
            text = "Standard Test Configuration: ";
            text += m_configId == 0 ? DisplayText(lookup, kDisplayNoConfig)
                                    : LookupRecordName(lookup, kReportedByTestConfigs, m_configId);
        } else {
            text = "User's Computer Configuration";
        }
        text += "\r\n";
        emit(text);
    }
    if (!Hidden(security, 64)) {
        CAXString text("Other Hardware and Software: ");
        text += orEmpty(m_otherHwSw);
        text += "\r\n\r\n";
        emit(text);
    }
    if (!Hidden(security, 45)) {
        CAXString text("Attachments: ");
        if (GetAttachmentCount() == 0) text += empty;
        // GetAttachmentAt counts from 1, so the loop includes the count itself: two attachments
        // are read at 1 and 2.
        for (int32_t i = 1; i <= GetAttachmentCount(); ++i) {
            text += "\r\n  ";
            text += GetAttachmentAt(i)->m_fileName;
        }
        text += "\r\n";
        emit(text);
    }
}

namespace {

// A cell: the template with its label tokens replaced, the escaped value put in, at most 512 characters.
CAXString ReportedByCell(CNVLookup* lookup, const char* pattern, const CAXString& value) {
    CAXString templateText(pattern);
    // Labels are replaced before the value goes in, so text typed by a user that resembles a label
    // token is not expanded.
    if (lookup != nullptr) lookup->ReplaceTerms(templateText);
    CAXString escaped(value);
    EscapeHtml(escaped);
    // The template is not a format: label tokens that stay unreplaced hold "%".
    CAXString cell(templateText);
    cell.Replace("%s", escaped.GetCString(), 1);
    if (cell.GetLength() > 512) cell.Truncate(512);
    return cell;
}

// A multi-line text for a cell: escaped, CR LF as "<BR>", "&nbsp;" when empty.
CAXString MultiLine(const CAXString& value) {
    if (value.IsEmpty()) return CAXString("&nbsp;");
    CAXString text(value);
    // Escaping has to come before the line breaks are converted, otherwise the inserted "<BR>"
    // tags would be escaped too and show up as text.
    EscapeHtml(text);
    text.Replace("\r\n", "<BR>");
    return text;
}

// Serves cells whose value is appended separately or that have none. The 512 character limit of
// ReportedByCell does not apply here, so long descriptions and steps are kept whole.
CAXString Labelled(CNVLookup* lookup, const char* opening) {
    CAXString text(opening);
    if (lookup != nullptr) lookup->ReplaceTerms(text);
    return text;
}

}  // namespace

void CReportedByRecord::WriteHtml(CAXFile* output, CNVLookup* lookup, int32_t,
                                  const CFieldSecurityList* security) const {
    if (output == nullptr) return;
    auto write = [output](const CAXString& text) { output->WriteTextPadded(text.GetCString(), 0); };
    // Closes the current row and opens the next, so each section can assume that a row is already
    // open. The last one is closed at the end of the table.
    auto rowBreak = [&write]() { write(CAXString("</TR>\n<TR BGCOLOR=#FFFFFF>")); };
    write(CAXString("<TABLE BORDER=0 CELLSPACING=0 CELLPADDING=4 WIDTH=100%>\n"));
    write(CAXString("<TR BGCOLOR=#FFFFFF>"));
    // The first row has two columns, so a hidden field here still gets a blank cell; dropping it
    // would move the date into the first column. Later sections are left out altogether when
    // hidden.
    write(Hidden(security, 9) ? CAXString("<TD>&nbsp;</TD>")
                              : ReportedByCell(lookup, "<TD><B>%FNDB_L%:</B> %s</TD>", ReportedByUserName(lookup, m_foundBy)));
    write(Hidden(security, 8) ? CAXString("<TD>&nbsp;</TD>")
                              : ReportedByCell(lookup, "<TD><B>%FNDD_L%:</B> %s</TD>", ShortDate(m_dateFound)));
    rowBreak();
    if (!Hidden(security, 12)) {
        write(ReportedByCell(lookup, "<TD><B>%FNDV_L%:</B> %s</TD>", m_versionFound));
        rowBreak();
    }
    // The early return skips the row break as well, so a hidden field leaves no empty row behind.
    auto multiLine = [&](int32_t field, const char* opening, const CAXString& value) {
        if (Hidden(security, field)) return;
        CAXString cell = Labelled(lookup, opening);
        cell += MultiLine(value);
        cell += "</TD>";
        write(cell);
        rowBreak();
    };
    multiLine(54, "<TD COLSPAN=2><B>%DESC_L%:</B> ", m_description);
    if (!Hidden(security, 11)) {
        write(ReportedByCell(lookup, "<TD COLSPAN=2><B>%REPR_L%:</B> %s</TD>",
                   PickListItemName(lookup, kReportedByPickReproduced, m_reproducedId)));
        rowBreak();
    }
    multiLine(58, "<TD COLSPAN=2><B>%STEP_L%:</B> ", m_steps);
    if (!Hidden(security, 13)) {
        if (m_configKind == kConfigStored) {
            CAXString name = m_configId == 0 ? DisplayText(lookup, kDisplayNoConfig)
                                             : LookupRecordName(lookup, kReportedByTestConfigs, m_configId);
            write(ReportedByCell(lookup, "<TD COLSPAN=2><B>Standard %TCFG_L%:</B> %s</TD>", name));
        } else {
            write(Labelled(lookup, "<TD COLSPAN=2><B>User's %TCFG_L%:</B></TD>"));
        }
        rowBreak();
    }
    multiLine(64, "<TD COLSPAN=2><B>%HWSW_L%:</B> ", m_otherHwSw);
    if (!Hidden(security, 45)) {
        CAXString cell("<TD COLSPAN=2><B>Attachments: </B> ");
        if (GetAttachmentCount() == 0) cell += "<BR>&nbsp;&nbsp;none";
        for (int32_t i = 1; i <= GetAttachmentCount(); ++i)
            cell += ReportedByCell(lookup, "<BR>&nbsp;&nbsp;%s", GetAttachmentAt(i)->m_fileName);
        cell += "</TD>";
        write(cell);
    }
    write(CAXString("</TR>\n"));
    write(CAXString("</TABLE>\n"));
}
