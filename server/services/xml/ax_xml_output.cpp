/*
 * Turns cached project records into XML text, either a data file that imports back to the stored
 * values or, in report mode, input for report sheets with labels and texts prepared for HTML. A
 * data file is WriteHeader, then the methods of the wanted record kinds, then WriteFooter. A
 * kind's method goes through WriteKind, which picks the records and calls a writer for one record.
 * The element helpers compose in the shared m_line and pass it on with Flush, while some writers
 * build a whole line and send it straight to m_output, so m_line has to be flushed before that.
 * m_value is shared scratch text that the next escaped element overwrites. Field security and
 * rights decide which elements are left out.
 */
#include "server/services/xml/ax_xml_output.h"

#include <cstring>
#include <set>
#include <string>

#include "foundation/values/ax_utils.h"
#include "model/custom_value.h"
#include "model/defect.h"
#include "model/display_settings.h"
#include "model/email_template.h"
#include "model/event.h"
#include "model/field_definition.h"
#include "model/field_security.h"
#include "model/filter.h"
#include "model/group.h"
#include "model/history.h"
#include "model/lookup.h"
#include "model/record_kinds.h"
#include "model/record_value_check.h"
#include "model/report.h"
#include "model/reported_by.h"
#include "model/rule.h"
#include "model/rule_manager.h"
#include "model/scc_file.h"
#include "model/session_rights.h"
#include "model/task.h"
#include "model/test_config.h"
#include "model/user.h"
#include "server/cache/ambrix_db_cache.h"

namespace {

constexpr int32_t kDfct = kRecordKindDefect;
constexpr int32_t kUser = kRecordKindUser;
constexpr int32_t kCust = kRecordKindCustomer;
constexpr int32_t kScfg = kRecordKindTestConfig;
// The defect field of the assignees.
constexpr int32_t kAssignedToField = 101;
constexpr int32_t kUgrp = kRecordKindUserGroup;
constexpr int32_t kDflt = kRecordKindDefectFilter;
constexpr int32_t kRprt = kRecordKindReport;
constexpr int32_t kTask = kRecordKindTask;
// Custom fields are numbered above this value: WriteCustomValues skips 300 itself, so the first
// number it takes is 301.
constexpr int32_t kFirstCustomField = 300;

const char* YesNo(bool on) {
    return on ? "yes" : "no";
}

// This spelling goes into the display settings, the notify rules and the yes-or-no custom fields
// of a data file, while plain flag elements use YesNo. Swapping one for the other changes what a
// reader of the file finds.
const char* TrueFalse(bool on) {
    return on ? "true" : "false";
}

// The report-mode preparation of a multi-line text: markup characters as
// entities and line breaks as "<br>", before the usual escaping. The sheets
// copy these texts into the page unescaped (for the line breaks), so "&"
// goes first: an entity the user typed prints as typed. The spaces are kept
// first, while the line breaks still show where each line starts.
void PrepareForHtml(CAXString& text) {
    // EscapeReportText runs this a second time on the same text, which changes nothing: after the
    // first run no line starts with a plain space and no plain space follows another blank.
    KeepSpacesForHtml(text);
    text.Replace("&", "&amp;");
    text.Replace("<", "&lt;");
    text.Replace(">", "&gt;");
    // Works on CR LF pairs; a lone CR or LF stays in the text as it is.
    text.Replace("\r\n", "<br>");
}

void FourCharCode(int32_t code, CAXString& text) {
    char chars[5];
    for (int i = 0; i < 4; ++i) {
        const char c = static_cast<char>((static_cast<uint32_t>(code) >> (8 * i)) & 0xFF);
        chars[i] = (c >= 32 && c < 127) ? c : '?';
    }
    chars[4] = '\0';
    text = chars;
}

// The limits are decimal but the units are binary, and the shift rounds down: 99999 is written as
// "99999", 100000 as "97K", 9999999 as "9765K" and 10000000 as "9MB".
void AttachmentSize(int32_t size, CAXString& text) {
    const long value = size;
    if (value < 100000)
        text.Format(32, "%ld", value);
    else if (value < 10000000)
        text.Format(32, "%ldK", value >> 10);
    else
        text.Format(32, "%ldMB", value >> 20);
}

// There are two answers only: whatever is not kStateOpen reads "Closed".
const char* StateAttributeName(int16_t attribute) {
    return attribute == kStateOpen ? "Open" : "Closed";
}

}  // namespace

// The pointers may be null, and null means no limit: no selectedIds and no recordList give the
// whole list of a kind, no fieldSecurity hides nothing, no rights object grants every right.
// Without a reportUser a report shows the status without the assignees. When selectedIds and
// recordList are both given, the ids win.
CAXXMLOutputFile::CAXXMLOutputFile(CAXXMLSink& output, CAmbrixDbCache& cache, const CAdvDynamicArray* selectedIds,
                                   bool includeHistory, const CFieldSecurityList* fieldSecurity,
                                   const CSecurity* rights, CItemToTrackList* recordList, bool reportMode,
                                   const CUser* reportUser)
    : m_output(output), m_cache(cache), m_selectedIds(selectedIds), m_includeHistory(includeHistory),
      m_fieldSecurity(fieldSecurity), m_rights(rights), m_recordList(recordList), m_reportMode(reportMode),
      m_reportUser(reportUser) {
    m_line.reserve(1024);
}

// ------------------------------------------------------------------ primitives

namespace {

// Takes characters out for good. A report accepts that loss; an export calls this on runs that
// EscapeKeepingControlBytes has already cut at the bytes named by IsXmlControlByte, so those are
// not lost here.
void EscapeElementText(CAXString& text) {
    // Bytes 26 to 31 are no XML characters either.
    for (char c = 26; c < 32; ++c) {
        const char search[2] = {c, '\0'};
        if (text.Find(search, nullptr, false)) text.Replace(search, "");
    }
    // Stored texts are Windows-1252: each byte from 128 on is referred to as
    // the character it is there (0x80 is the euro sign, not a control character).
    text.EscapeXml(CAXString::XmlBytes::kWindows1252);
}

void EscapeAttributeValue(CAXString& text) {
    for (char c = 26; c < 32; ++c) {
        const char search[2] = {c, '\0'};
        if (text.Find(search, nullptr, false)) text.Replace(search, "");
    }
    // The XML escape and the enclosing double quote in one.
    text.EscapeXmlQuotes(true, CAXString::XmlBytes::kWindows1252);
    // A parser turns raw line breaks and tabs of an attribute into blanks.
    text.Replace("\r", "&#13;");
    // These references are put in after the XML escape, which would otherwise turn the ampersand
    // of "&#10;" into "&amp;" and make the reader see the reference as plain text.
    text.Replace("\n", "&#10;");
    text.Replace("\t", "&#9;");
}

// The text escaped run by run between its control bytes, each of which is
// written as a reference to its stand-in character (ax_xml_format.h).
void EscapeKeepingControlBytes(CAXString& text, void (*escape)(CAXString&)) {
    // This pointer looks into text itself, so text must not change until the final Assign. The
    // escape function therefore works on copies of the runs.
    const char* bytes = text.GetCString();
    const int32_t length = text.GetLength();
    int32_t first = 0;
    while (first < length && !IsXmlControlByte(static_cast<unsigned char>(bytes[first]))) ++first;
    // The usual case: without a control byte the whole text is one run and is escaped in place,
    // with no second buffer.
    if (first == length) {
        escape(text);
        return;
    }
    std::string out;
    int32_t start = 0;
    // Runs one step past the last byte, so that the end of the text closes the last run in the
    // same way as a control byte does. For "ab", byte 1, "c" the runs are "ab" and "c", with one
    // reference between them.
    for (int32_t i = first; i <= length; ++i) {
        if (i < length && !IsXmlControlByte(static_cast<unsigned char>(bytes[i]))) continue;
        CAXString run(bytes + start, i - start);
        escape(run);
        if (run.GetLength() > 0) out.append(run.GetCString(), static_cast<size_t>(run.GetLength()));
        // The reference is added outside the escaped run, so its ampersand is not escaped. At i ==
        // length there is no byte to refer to.
        if (i < length)
            out += "&#" + std::to_string(kXmlControlStandIn + static_cast<unsigned char>(bytes[i])) + ";";
        start = i + 1;
    }
    text.Assign(out.data(), static_cast<int32_t>(out.size()));
}

// An export's element text keeps its carriage returns as references: a
// parser reads a raw one as a line feed, and CR LF as one line feed.
void EscapeExactElementText(CAXString& text) {
    EscapeElementText(text);
    // Has to follow the escape, or the ampersand of the reference would be escaped too. Line feeds
    // can stay raw, since a parser hands them on unchanged in element text.
    text.Replace("\r", "&#13;");
}

}  // namespace

// HTML shows a run of blanks as one and drops those at the start of a line. So a blank at a line
// start or after another blank becomes a no-break space, while the first blank after a word stays
// plain and the browser can still wrap there. A tab widens to the next multiple of 8 columns: in
// "ab" tab "c" the column is 2, so six blanks are written, one plain and five no-break, and "c"
// lands in column 8.
void KeepSpacesForHtml(CAXString& text) {
    constexpr char kNoBreakSpace = '\xA0';  // in Windows-1252
    const char* bytes = text.GetCString();
    const int32_t length = text.GetLength();
    int32_t first = 0;
    while (first < length && bytes[first] != ' ' && bytes[first] != '\t') ++first;
    // A text with neither blank nor tab is left untouched, before any copy is made.
    if (first == length) return;
    std::string out;
    out.reserve(static_cast<size_t>(length) + 16);
    bool lineStart = true, afterSpace = false;
    size_t column = 0;
    for (int32_t i = 0; i < length; ++i) {
        const char c = bytes[i];
        // CR and LF are passed on unchanged, so a later replacement of "\r\n" still finds its
        // pairs. Both restart the column count.
        if (c == '\r' || c == '\n') {
            out += c;
            lineStart = true;
            afterSpace = false;
            column = 0;
            continue;
        }
        if (c == ' ' || c == '\t') {
            for (size_t n = c == '\t' ? 8 - column % 8 : 1; n > 0; --n) {
                // A blank does not clear lineStart, so the whole indent of a line turns into
                // no-break spaces and not just its first character.
                out += lineStart || afterSpace ? kNoBreakSpace : ' ';
                afterSpace = true;
                ++column;
            }
            continue;
        }
        out += c;
        // The first visible character ends the indent; from here a single blank is plain again.
        lineStart = afterSpace = false;
        ++column;
    }
    text.Assign(out.data(), static_cast<int32_t>(out.size()));
}

// The spaces go first for two reasons: the no-break byte 0xA0 must still pass through the escape
// to become a character reference, and tab columns must be counted on the characters as typed, not
// on entities such as "&lt;" that take four.
void EscapeReportText(CAXString& text) {
    KeepSpacesForHtml(text);
    EscapeElementText(text);
}

// Tabs have already become blanks when the attribute escape runs, so in a report no "&#9;" is
// written.
void EscapeReportAttribute(CAXString& text) {
    KeepSpacesForHtml(text);
    EscapeAttributeValue(text);
}

// A report shows no control byte; an export keeps every one and every line
// end, so that the file imports back to the stored text.
void CAXXMLOutputFile::EscapeText(CAXString& text) const {
    if (m_reportMode)
        EscapeReportText(text);
    else
        EscapeKeepingControlBytes(text, EscapeExactElementText);
}

void CAXXMLOutputFile::EscapeAttribute(CAXString& text) const {
    if (m_reportMode)
        EscapeReportAttribute(text);
    else
        EscapeKeepingControlBytes(text, EscapeAttributeValue);
}

// A data file starts an element on a line of its own, with one tab per open level. Report data
// gets no white space between the elements written through here.
void CAXXMLOutputFile::NewLine() {
    if (m_reportMode) return;
    m_line += "\r\n";
    // The test for a negative depth matters because the cast to size_t would turn -1 into a huge
    // count.
    m_line.append(static_cast<size_t>(m_depth > 0 ? m_depth : 0), '\t');
}

// The depth goes up after the line break is written, so the tag stands at its parent's level and
// its children one tab deeper. The name is not remembered: the caller has to close with the same
// name, in reverse order of opening.
void CAXXMLOutputFile::OpenElement(const char* name) {
    NewLine();
    ++m_depth;
    m_line += '<';
    m_line += name;
    m_line += '>';
    Flush();
}

// Also closes what OpenLabelledElement opened, provided that one returned true. The end tag
// follows its last child directly, without a line break.
void CAXXMLOutputFile::CloseElement(const char* name) {
    --m_depth;
    m_line += "</";
    m_line += name;
    m_line += '>';
    Flush();
}

// A kind or field of 0 says that no field stands behind the element, so it is not subject to field
// security. Hiding applies to defect fields alone; numbers of other kinds serve the labels.
bool CAXXMLOutputFile::IsFieldIncluded(int32_t kind, int32_t field) const {
    if (kind == 0 || field == 0) return true;
    if (m_fieldSecurity != nullptr && kind == kDfct && m_fieldSecurity->IsFieldHidden(field)) return false;
    return true;
}

// Without a rights object nothing is held back; this is how a caller asks for the complete record.
bool CAXXMLOutputFile::HasRight(int32_t right) const {
    return m_rights == nullptr || m_rights->HasRight(right);
}

// Leaves the tag without its closing bracket, so that the caller can end it with ">" or "/>".
// Attribute values go in exactly as given and must be escaped by the caller; the label is escaped
// here. An explicit label goes before the field's name from the lookup, and with neither there is
// no field-label attribute.
void CAXXMLOutputFile::StartTag(const char* name, int32_t kind, int32_t field, const char* label,
                                const char* attribute1, const char* value1, const char* attribute2,
                                const char* value2) {
    NewLine();
    m_line += '<';
    m_line += name;
    if (m_reportMode) {
        CAXString text;
        bool have = false;
        if (label != nullptr) {
            text = label;
            // A fixed label may hold tokens such as "%DFUP_L%", which have to be replaced before
            // the label is measured and escaped.
            m_cache.GetLookup().ReplaceTerms(text);
            have = true;
        } else if (kind != 0 && field != 0) {
            have = m_cache.GetLookup().GetFieldName(kind, field, text, false);
        }
        if (have) {
            const int32_t length = text.GetLength();
            const char last = length > 0 ? text.GetAt(length - 1) : '\0';
            // A label that already ends in punctuation gets a blank, any other a colon and a
            // blank: "Severity" becomes "Severity: " and "Reproduced?" becomes "Reproduced? ". The
            // test for '\0' is needed because strchr finds the terminator of its own search
            // string; an empty label thus becomes ": ".
            text.Append(last != '\0' && std::strchr(":;.?-!,", last) != nullptr ? " " : ": ");
            EscapeAttribute(text);
            m_line += " field-label=\"";
            m_line += text.GetCString();
            m_line += '"';
        }
    }
    for (int i = 0; i < 2; ++i) {
        const char* attribute = i == 0 ? attribute1 : attribute2;
        const char* value = i == 0 ? value1 : value2;
        // The two attributes are independent: either may be missing, and a null value gives an
        // empty attribute.
        if (attribute == nullptr) continue;
        m_line += ' ';
        m_line += attribute;
        m_line += "=\"";
        m_line += value != nullptr ? value : "";
        m_line += '"';
    }
}

// Expects text that is already escaped. Returns false when nothing was written: the field is
// hidden, or, in a data file, there is neither text nor attribute. A report writes the empty
// element all the same, because its label still has to show.
bool CAXXMLOutputFile::WriteElement(const char* name, const char* text, int32_t kind, int32_t field,
                                    const char* attribute1, const char* value1, const char* attribute2,
                                    const char* value2, const char* label) {
    if (!IsFieldIncluded(kind, field)) return false;
    const bool hasText = text != nullptr && *text != '\0';
    if (!hasText && attribute1 == nullptr && attribute2 == nullptr && !m_reportMode) return false;
    // text often points into m_value, so nothing between here and the appending of the text may
    // assign to m_value.
    StartTag(name, kind, field, label, attribute1, value1, attribute2, value2);
    if (hasText) {
        m_line += '>';
        m_line += text;
        m_line += "</";
        m_line += name;
        m_line += '>';
    } else {
        m_line += "/>";
    }
    Flush();
    return true;
}

bool CAXXMLOutputFile::WriteEscapedElement(const char* name, const CAXString& value, int32_t kind, int32_t field,
                                           const char* label) {
    // Works on the shared copy, so the record's own text is not changed by the escaping. The copy
    // holds until the next element that uses m_value.
    m_value = value;
    EscapeText(m_value);
    return WriteElement(name, m_value.GetCString(), kind, field, nullptr, nullptr, nullptr, nullptr, label);
}

bool CAXXMLOutputFile::WriteMultiLineElement(const char* name, const CAXString& value, int32_t kind,
                                             int32_t field) {
    m_value = value;
    // A report text is escaped twice, once for the page and once for the XML. A stored "a<b"
    // becomes "a&lt;b" here and "a&amp;lt;b" in EscapeText; the parser undoes the second step, and
    // the page gets "a&lt;b" and shows "a<b". A line break reaches the page as a real "<br>" in
    // the same way.
    if (m_reportMode) PrepareForHtml(m_value);
    EscapeText(m_value);
    return WriteElement(name, m_value.GetCString(), kind, field);
}

// When this returns false the field is hidden: the caller must then write neither the children nor
// the end tag, or the depth and the nesting go wrong. With kind and field 0 it returns true.
bool CAXXMLOutputFile::OpenLabelledElement(const char* name, int32_t kind, int32_t field, const char* label,
                                           const char* attribute1, const char* value1, const char* attribute2,
                                           const char* value2) {
    if (!IsFieldIncluded(kind, field)) return false;
    StartTag(name, kind, field, label, attribute1, value1, attribute2, value2);
    m_line += '>';
    Flush();
    ++m_depth;
    return true;
}

// Hiding the field removes the whole element with both names in it. Ids of 0 and below are not
// looked up: -2 reads "System" in a report, and any other id without a user gives two empty parts.
void CAXXMLOutputFile::WritePerson(const char* name, int32_t userId, int32_t kind, int32_t field,
                                   const char* label) {
    if (!OpenLabelledElement(name, kind, field, label)) return;
    const CUser* user = userId > 0 ? dynamic_cast<const CUser*>(m_cache.GetUsers().FindById(userId)) : nullptr;
    CAXString last, first;
    if (user != nullptr) {
        last = user->LastName;
        first = user->FirstName;
    } else if (userId == -2 && m_reportMode) {
        last = "System";
    }
    EscapeText(last);
    EscapeText(first);
    // Both parts always, empty when the person is unknown; last name first.
    NewLine();
    // The parts are composed here and not through WriteElement, which would leave out an empty one
    // in a data file.
    m_line += "<last-name>";
    m_line += last.GetCString();
    m_line += "</last-name>";
    NewLine();
    m_line += "<first-name>";
    m_line += first.GetCString();
    m_line += "</first-name>";
    Flush();
    CloseElement(name);
}

void CAXXMLOutputFile::ListValue(int32_t listCode, int32_t id, CAXString& text) {
    AXFieldValue value;
    value.number = id;
    m_cache.GetLookup().FormatValue(text, value, listCode, false);
}

// Empties text when the lookup has no wording for the number. Callers use one text for several
// fields in a row, and without this the value of the field before would be written again.
void CAXXMLOutputFile::ValueOfKind(int32_t kind, int32_t number, CAXString& text) {
    AXFieldValue value;
    value.number = number;
    if (!m_cache.GetLookup().FormatValue(text, value, kind, false)) text.Empty();
}

// A report converts a set time to local time unless the project's m_reportTimeZone is 1. A data
// file takes the stored time unconverted, so its content does not depend on that option.
void CAXXMLOutputFile::DateTimeText(const CNVBaseDateTime& value, CAXString& text) {
    if (m_reportMode && value.IsSet() && m_cache.GetOptions().m_reportTimeZone != 1) {
        CNVDateTime local;
        value.ToLocal(local);
        FormatXmlDateTime(local, text);
        return;
    }
    FormatXmlDateTime(value, text);
}

// ------------------------------------------------------------------ frame

void CAXXMLOutputFile::WriteHeader() {
    // The order is fixed by XML: the declaration has to be the very first thing in the output, and
    // the document type must stand before the root element. So nothing may be written to the sink
    // before this.
    m_output.Write(kXmlDataDeclaration);
    m_output.Write(kXmlDataDoctype);
    m_output.Write(kXmlExactTextsMarker);
    m_output.Write("<AmbrixData>\r\n");
}

void CAXXMLOutputFile::WriteFooter() {
    m_output.Write("</AmbrixData>");
}

// The snapshot is fetched at the first call and kept, so the advance count, the customers'
// histories, the defects themselves and the total go over the same list of records.
const CAmbrixDbCache::DefectSnapshot& CAXXMLOutputFile::Defects() {
    if (!m_defects) m_defects = m_cache.GetDefectSnapshot();
    return *m_defects;
}

// Hands the records of one kind to body and returns their number. The records come from the
// selected ids, else from the given list, else from the cache's own list. body returns false for a
// record that does not belong to the kind asked for, which is then neither counted nor reported to
// the hook. Deleted records are not written but do add to the count, except for defects picked by
// id, so the result can exceed the number of elements.
template <class Record, class Source, class Body>
int32_t CAXXMLOutputFile::WriteKind(Source& source, Body body) {
    int32_t count = 0;
    // m_stopped is not reset, so after a stop in one kind the kinds that follow write nothing and
    // return 0.
    if (m_stopped) return count;
    // A record written; false once the hook stopped the writing.
    auto written = [&] {
        ++count;
        // The hook is asked after a record is complete, so a stop falls between two records and
        // leaves no element half written.
        if (m_recordWritten && !m_recordWritten()) m_stopped = true;
        return !m_stopped;
    };
    if (m_selectedIds != nullptr) {
        // The lists here count from 1, so the loops run up to and including GetCount().
        for (int32_t i = 1; i <= m_selectedIds->GetCount(); ++i) {
            // The cast gives null both for an id that is not found and for a record of another
            // class in the same list; either is passed over.
            auto* record = dynamic_cast<Record*>(source.FindById(m_selectedIds->GetValueAt(i)));
            if (record == nullptr || (m_keep && !record->IsDeleted() && !m_keep(*record))) continue;
            if (record->IsDeleted()) {
                if (!std::is_same_v<Record, CDefect>) ++count;
                continue;
            }
            if (body(*record) && !written()) break;
        }
        return count;
    }
    // Generic because the given list and the cache's source are different types that share
    // GetCount and GetItem.
    auto over = [&](const auto& list) {
        for (int32_t i = 1; i <= list.GetCount(); ++i) {
            auto* record = dynamic_cast<Record*>(list.GetItem(i));
            if (record == nullptr || (m_keep && !record->IsDeleted() && !m_keep(*record))) continue;
            if (record->IsDeleted()) {
                ++count;
                continue;
            }
            if (body(*record) && !written()) return;
        }
    };
    if (m_recordList != nullptr)
        over(*m_recordList);
    else
        over(source);
    return count;
}

// Counts in advance what WriteKind will write, from the same choice of list and with the same
// m_keep test; a change to one must be made to the other. Deleted records are left out, and keep
// separates kinds that share a list.
template <class Record, class Source, class Keep>
int32_t CAXXMLOutputFile::CountKind(Source& source, Keep keep) {
    int32_t count = 0;
    auto take = [&](CItemToTrack* item) {
        auto* record = dynamic_cast<Record*>(item);
        if (record != nullptr && !record->IsDeleted() && keep(*record) && (!m_keep || m_keep(*record)))
            ++count;
    };
    if (m_selectedIds != nullptr) {
        for (int32_t i = 1; i <= m_selectedIds->GetCount(); ++i) take(source.FindById(m_selectedIds->GetValueAt(i)));
    } else if (m_recordList != nullptr) {
        for (int32_t i = 1; i <= m_recordList->GetCount(); ++i) take(m_recordList->GetItem(i));
    } else {
        for (int32_t i = 1; i <= source.GetCount(); ++i) take(source.GetItem(i));
    }
    return count;
}

// Gives the total before the writing starts. Users and customers live in one list, which is gone
// through once for each of the two when both are wanted.
int32_t CAXXMLOutputFile::RecordsToWrite(bool testConfigs, bool users, bool customers, bool defects) {
    int32_t count = 0;
    if (testConfigs) count += CountKind<CSystem>(m_cache.GetTestConfigs(), [](const CSystem&) { return true; });
    if (users) count += CountKind<CUser>(m_cache.GetUsers(), [](const CUser& u) { return u.IsCustomer == 0; });
    if (customers) count += CountKind<CUser>(m_cache.GetUsers(), [](const CUser& u) { return u.IsCustomer != 0; });
    if (defects) count += CountKind<CDefect>(Defects(), [](const CDefect&) { return true; });
    return count;
}

// ------------------------------------------------------------------ test configurations

int32_t CAXXMLOutputFile::WriteTestConfigs() {
    return WriteKind<CSystem>(m_cache.GetTestConfigs(), [this](CSystem& config) {
        WriteTestConfig(config, true);
        return true;
    });
}

// With wrap the configuration is a record of its own with a name; without it, the bare hardware
// block stands inside its user's element. In a report the whole block disappears when the defect
// field 13, the computer configuration, is hidden.
void CAXXMLOutputFile::WriteTestConfig(const CSystem& config, bool wrap) {
    if (m_reportMode && !IsFieldIncluded(kDfct, 13)) return;
    if (wrap) {
        OpenElement("test-config");
        WriteEscapedElement("name", config.m_name, kScfg, 1);
    }
    OpenElement("base-test-config");
    // The elements come out in the order of these rows, which is not the order of the field
    // numbers. The structs hold references into config, so nothing is copied before the escape.
    const struct {
        const char* name;
        const CAXString& text;
        int32_t field;
    } texts[] = {
        {"model", config.m_model, 3},
        {"brand", config.m_brand, 2},
        {"operating-system", config.m_os, 6},
        {"os-version", config.m_osVersion, 7},
        {"cpu-type", config.m_cpuType, 4},
        {"processor-clock-speed-in-mhz", config.m_cpuSpeed, 5},
        {"ram-in-mb", config.m_ram, 8},
        {"rom-in-mb", config.m_rom, 9},
        {"video-controller", config.m_videoController, 12},
        {"hard-disk-type", config.m_hardDiskType, 10},
        {"hard-disk-size-in-mb", config.m_hardDiskSize, 11},
    };
    for (const auto& t : texts) WriteEscapedElement(t.name, t.text, kScfg, t.field);
    // The attribute makes WriteElement write this element although it has no text, so a "no" is
    // stated and not merely missing.
    WriteElement("has-multiple-monitors", nullptr, kScfg, 13, "value", YesNo(config.m_multipleMonitors != 0));
    const struct {
        const char* name;
        const CSystemPeripheral& device;
        int32_t field;
    } devices[] = {{"cdrom", config.m_cdRom, 14},
                   {"modem", config.m_modem, 16},
                   {"printer", config.m_printer, 17},
                   {"scanner", config.m_scanner, 15}};
    for (const auto& d : devices) {
        m_value = d.device.m_text;
        EscapeText(m_value);
        WriteElement(d.name, m_value.GetCString(), kScfg, d.field, "present", YesNo(d.device.m_present != 0));
    }
    // Tied to defect field 64, as in a reported-by record, so hiding that field removes the text
    // here as well.
    WriteMultiLineElement("other-hardware-and-software", config.m_otherHardwareSoftware, kDfct, 64);
    CloseElement("base-test-config");
    if (wrap) CloseElement("test-config");
}

// ------------------------------------------------------------------ users and customers

int32_t CAXXMLOutputFile::WriteUsers() {
    return WriteKind<CUser>(m_cache.GetUsers(), [this](CUser& user) {
        // Customers are kept in the same list; returning false leaves them out of the count as
        // well as the output.
        if (user.IsCustomer != 0) return false;
        WriteUser(user);
        return true;
    });
}

int32_t CAXXMLOutputFile::WriteCustomers() {
    return WriteKind<CUser>(m_cache.GetUsers(), [this](CUser& user) {
        if (user.IsCustomer == 0) return false;
        WriteUser(user);
        return true;
    });
}

// Writes users and customers alike, and also the members inside a user group. The closing part
// differs: a customer gets the list of defects reported, a user the counts of defect work.
void CAXXMLOutputFile::WriteUser(const CUser& user) {
    const bool customer = user.IsCustomer != 0;
    const char* element = customer ? "customer" : "user";
    OpenElement(element);
    WritePerson("full-name", user.m_recordId, kUser, 1);
    WriteEscapedElement("login-name", user.LoginName, 0, 0, "Login");
    // Passwords never leave the server: an exported file travels to the client.
    CAXString group;
    if (user.idUsrGroup != 0) m_cache.GetLookup().FormatGroupName(group, user.idUsrGroup);
    WriteEscapedElement("user-group-name", group, kUser, 2);
    for (int32_t slot = 0; slot < 2; ++slot) {
        CAXString number;
        user.GetPhoneNumber(slot, number);
        EscapeText(number);
        const int32_t kind = user.GetPhoneType(slot);
        // The type attribute keeps both telephone elements in a data file even when the number is
        // empty.
        WriteElement(slot == 0 ? "primary-telephone-number" : "secondary-telephone-number", number.GetCString(), 0,
                     0, "type", PhoneTypeXmlName(kind), nullptr, nullptr, PhoneTypeName(kind, "Work"));
    }
    CAXString email;
    user.GetPrimaryEmailAddress(email);
    EscapeText(email);
    const int32_t emailKind = user.GetPrimaryEmailType();
    const char* emailLabel = EmailTypeName(emailKind);
    // The element is given no kind and field, so WriteElement cannot make this check itself.
    if (IsFieldIncluded(kUser, 9))
        WriteElement("email-address", email.GetCString(), 0, 0, "type", EmailTypeXmlName(emailKind), nullptr,
                     nullptr, emailLabel != nullptr ? emailLabel : "Internet");
    WriteDisplaySettings(user);
    WriteNotifyRulesMgr(user);
    if (const CSystem* own = user.GetTestConfig()) WriteTestConfig(*own, false);
    m_value = user.Notes;
    if (m_reportMode) PrepareForHtml(m_value);
    EscapeText(m_value);
    // Goes to WriteElement directly because WriteMultiLineElement cannot pass on a fixed label,
    // and the notes have no field number to take one from.
    WriteElement("notes", m_value.GetCString(), 0, 0, nullptr, nullptr, nullptr, nullptr, "Notes");
    WriteElement("global-user", nullptr, 0, 0, "value", YesNo(user.IsGlobal != 0));
    if (customer) {
        WriteMultiLineElement("company-name", user.Company, kCust, 5);
        WriteMultiLineElement("company-address", user.Address, kCust, 6);
        WriteElement("beta-test-site", nullptr, kCust, 7, "value", YesNo(user.BetaSite != 0));
    }
    const CUserStats& stats = user.GetStats();
    CAXString text;
    // A user who is on shows his log-on, kept aside until the next pass stores it.
    const CNVDateTime lastLoggedIn = m_cache.GetUserLastLoggedIn(user.m_recordId, stats.m_lastLoggedIn);
    if (lastLoggedIn.IsSet())
        DateTimeText(lastLoggedIn, text);
    else
        text = "Never";
    WriteElement("last-logged-in", text.GetCString(), 0, 0, nullptr, nullptr, nullptr, nullptr, "Last Logged In");
    auto counter = [&](const char* name, int32_t count, const char* label) {
        // The share is cut, not rounded: 2 with a total of 3 is written as "2 (66%)". A total
        // below 1 gives 0 and avoids the division by zero.
        const int32_t share = stats.m_total < 1 ? 0 : static_cast<int32_t>(100.0 * count / stats.m_total);
        CAXString value;
        value.Format(64, "%d (%d%%)", count, share);
        WriteElement(name, value.GetCString(), 0, 0, nullptr, nullptr, nullptr, nullptr, label);
    };
    counter("defects-reported", stats.m_reported, "%DFUP_L% Reported");
    if (stats.m_lastReported.IsSet())
        FormatXmlDate(stats.m_lastReported, text);
    else
        text = "Never";
    WriteElement("date-last-defect-reported", text.GetCString(), 0, 0, nullptr, nullptr, nullptr, nullptr,
                 "Date Last %DFUS_L% Reported");
    if (customer) {
        WriteCustomerHistory(user);
    } else {
        counter("defects-currently-assigned", stats.m_assigned, "%DFUP_L% Currently Assigned");
        counter("defects-fixed", stats.m_fixed, "%DFUP_L% Fixed");
        counter("defects-verified", stats.m_verified, "%DFUP_L% Verified");
        counter("defects-closed", stats.m_closed, "%DFUP_L% Closed");
        counter("defects-reopened", stats.m_reopened, "%DFUP_L% Re-opened");
        // The number takes at least five characters, so 1.5 becomes " 1.50 hrs" with a leading
        // blank.
        text.Format(64, "%5.2f hrs", stats.m_hoursFixing);
        WriteElement("time-spent-fixing-defects", text.GetCString(), 0, 0, nullptr, nullptr, nullptr, nullptr,
                     "Time Spent Fixing %DFUP_L%");
    }
    CloseElement(element);
}

// Goes through every defect of the snapshot for each customer, so the cost grows with customers
// times defects. The lines go straight to m_output, which keeps the order because the elements
// before them were flushed.
void CAXXMLOutputFile::WriteCustomerHistory(const CUser& customer) {
    for (const CDefect* defect : Defects().Defects()) {
        if (defect == nullptr || !defect->HasReportedByUser(customer.m_recordId)) continue;
        const CReportedByRecord* found = nullptr;
        // The search ends at the first record found by this customer; a defect reported more than
        // once by the same person is listed once, with the date of that first record.
        for (int32_t r = 1; r <= defect->m_reportedBy.GetCount() && found == nullptr; ++r) {
            const CReportedByRecord* record = defect->m_reportedBy.GetRecord(r);
            if (record != nullptr && record->m_foundBy == customer.m_recordId) found = record;
        }
        std::string line = "\t\t<history defect-number=\"" + std::to_string(defect->m_number) + "\"";
        CAXString value;
        // value is still empty here, so without a matching record the date attribute is written
        // empty.
        if (found != nullptr) FormatXmlDate(found->m_dateFound, value);
        EscapeAttribute(value);
        line += " date=\"";
        line += value.GetCString();
        line += '"';
        if (!defect->m_summary.IsEmpty()) {
            value = defect->m_summary;
            // The break must go in before the escape, so that the sheet receives it as text and it
            // does not end up as a tag inside an attribute value.
            if (m_reportMode) value.Replace("\r\n", "<br/>");
            EscapeAttribute(value);
            line += " summary=\"";
            line += value.GetCString();
            line += '"';
        }
        if (!defect->m_reference.IsEmpty()) {
            value = defect->m_reference;
            EscapeAttribute(value);
            line += " reference=\"";
            line += value.GetCString();
            line += '"';
        }
        defect->FormatFieldText(6, value, &m_cache.GetLookup());
        EscapeAttribute(value);
        line += " status=\"";
        line += value.GetCString();
        line += "\"/>\r\n";
        m_output.Write(line);
    }
}

// Composes the whole element as one text with an attribute per line and its own tabs, independent
// of m_depth. A user without settings gets no element.
void CAXXMLOutputFile::WriteDisplaySettings(const CUser& user) {
    const CUserDisplaySettings* s = user.GetDisplaySettings();
    if (s == nullptr) return;
    std::string out = "\t\t<display-settings\r\n";
    // Adds the value as it comes. That holds because its callers pass fixed words, numbers or
    // texts escaped just before.
    auto attribute = [&](const char* name, const std::string& value) {
        out += "\t\t\t\t\t";
        out += name;
        out += "=\"";
        out += value;
        out += "\"\r\n";
    };
    attribute("when-assigned-play-sound", TrueFalse(s->playSound != 0));
    attribute("when-assigned-display-dialog", TrueFalse(s->showDialog != 0));
    attribute("double-click-edits", TrueFalse(s->doubleClickEdits != 0));
    attribute("display-names-as", s->nameOrder == 1 ? "last-first" : "first-last");
    attribute("include-assignment-in-status", TrueFalse(s->statusWithAssignment != 0));
    attribute("grey-out-closed-defects", TrueFalse(s->greyClosed != 0));
    attribute("warn-of-change-due-to-fld-relation", TrueFalse(s->warnOnRelationshipChange != 0));
    // Values other than 0 and 2 read "retain-popups".
    attribute("action-after-add-defect", s->afterAddAction == 0   ? "set-all-fields-to-defaults"
                                         : s->afterAddAction == 2 ? "close-window"
                                                                  : "retain-popups");
    attribute("records-per-page", std::to_string(s->m_recordsPerPage));
    auto text = [&](const char* name, const CAXString& value) {
        // An empty text leaves out its attribute altogether, unlike the flags, which are written
        // in both states.
        if (value.IsEmpty()) return;
        CAXString escaped = value;
        EscapeAttribute(escaped);
        attribute(name, escaped.GetCString());
    };
    text("scc-username", s->m_sccUserName);
    // The source-control password stays on the server, like the log-in password.
    text("scc-project-name", s->m_sccProjectName);
    text("scc-db-path", s->m_sccDbPath);
    // Values other than 1 and 2 read "use-server-timezone".
    attribute("timezone-option", s->m_timeZoneOption == 1   ? "use-gmt-timezone"
                                 : s->m_timeZoneOption == 2 ? "use-timezone-offset"
                                                            : "use-server-timezone");
    // This line also closes the tag, so it has to remain the last attribute.
    out += "\t\t\t\t\ttimezone-offset=\"" + std::to_string(s->m_timeZoneOffset) + "\"/>\r\n";
    m_output.Write(out);
}

void CAXXMLOutputFile::WriteNotifyRulesMgr(const CUser& user) {
    const CNotifyRulesManager& rules = user.GetNotifyRules();
    // Collects the rules of all lists in one string and writes it at the end. States, filters and
    // mail templates are given by name, not by id, since names are what an import matches against
    // its project.
    if (!rules.HasRuleLists()) return;
    std::string out = "\t<notifyrulesmgr>\r\n";
    auto block = [&](const char* name, const CAXString& value) {
        CAXString escaped = value;
        EscapeText(escaped);
        // The value stands on a line of its own, so a parser returns it with the line breaks and
        // tabs around it.
        out += std::string("\t\t\t\t<") + name + ">\r\n\t\t\t\t\t" + escaped.GetCString() + "\r\n\t\t\t\t</" + name +
               ">\r\n";
    };
    for (int32_t l = 1; l <= rules.GetRuleListCount(); ++l) {
        const CFilterRuleList* list = rules.GetRuleList(l);
        // A list without rules leaves no trace in the file.
        if (list == nullptr || list->CountRules(nullptr) == 0) continue;
        CAXString option = "0";
        // For trigger type 1 the trigger value is the id of a workflow state, written as the
        // state's name. If a value other than 0 finds no state, the list is skipped, as there is
        // no name to write. For the other types the option stays "0".
        if (list->m_triggerType == 1) {
            const CStateDefinition* state = m_cache.GetWorkflow().FindState(list->m_triggerValue);
            if (list->m_triggerValue != 0 && state == nullptr) continue;
            option = state != nullptr ? state->m_Name : CAXString();
            EscapeAttribute(option);
        }
        out += "\t\t<notifyrulelist notifyrulelisttype=\"" + std::to_string(list->m_triggerType) +
               "\" notifyrulelisttypeoption=\"" + option.GetCString() + "\">\r\n";
        for (int32_t r = 1; r <= list->GetCount(); ++r) {
            const auto* rule = dynamic_cast<const CNotifyRule*>(list->GetRule(r));
            if (rule == nullptr || rule->IsDeleted()) continue;
            out += "\t\t\t<notifyrule>\r\n";
            block("notifyrulename", rule->m_name);
            // An id of 0 or below means that the rule applies without a filter, which the file
            // states explicitly with "true" and blank content. A positive id is written by the
            // filter's name when the filter is found.
            if (rule->m_filterId <= 0) {
                out += "\t\t\t\t<notifyrulefilter notifyrulenotfiltered=\"true\">\r\n\t\t\t\t\t\r\n"
                       "\t\t\t\t</notifyrulefilter>\r\n";
            } else if (const auto* filter =
                           dynamic_cast<const CFilterBase*>(m_cache.GetFilters().FindById(rule->m_filterId))) {
                CAXString name = filter->m_name;
                EscapeText(name);
                out += std::string("\t\t\t\t<notifyrulefilter notifyrulenotfiltered=\"false\">\r\n\t\t\t\t\t") +
                       name.GetCString() + "\r\n\t\t\t\t</notifyrulefilter>\r\n";
            }
            if (const auto* mail =
                    dynamic_cast<const CEmailTemplateBase*>(m_cache.GetEmailTemplates().FindById(rule->m_emailTemplateId)))
                block("emailtemplate", mail->m_name);
            out += std::string("\t\t\t\t<onlynotifyifassigned value=\"") + TrueFalse(rule->m_onlyIfAssigned != 0) +
                   "\"/>\r\n";
            out += std::string("\t\t\t\t<notifyofownchanges value=\"") +
                   TrueFalse(rule->m_notifyOnOwnChanges != 0) + "\"/>\r\n";
            out += "\t\t\t</notifyrule>\r\n";
        }
        out += "\t\t</notifyrulelist>\r\n";
    }
    out += "\t</notifyrulesmgr>\r\n";
    m_output.Write(out);
}

// ------------------------------------------------------------------ defects

int32_t CAXXMLOutputFile::WriteDefects() {
    return WriteKind<CDefect>(Defects(), [this](CDefect& defect) {
        WriteDefect(defect);
        return true;
    });
}

// Also used for the defect tasks of a workbook. text is reused for one field after the other, so
// each use must fill it first. The field number on an element decides whether it is hidden and
// which label a report shows.
void CAXXMLOutputFile::WriteDefect(const CDefect& defect) {
    CAXLookup& lookup = m_cache.GetLookup();
    OpenElement("defect");
    CAXString text;
    text.SetInt(defect.m_number);
    // A defect without a number yet, 0 or below, gets no number element.
    if (defect.m_number > 0) WriteElement("defect-number", text.GetCString(), kDfct, 1);
    WriteMultiLineElement("summary", defect.m_summary, kDfct, 2);
    WritePerson("entered-by", defect.m_enteredBy, kDfct, 28);
    FormatXmlDate(defect.m_dateEntered, text);
    WriteElement("date-entered", text.GetCString(), kDfct, 27);
    // List fields hold ids; what is written is the wording, which is what an import matches.
    ListValue(AXFourCC("type"), defect.m_type, text);
    WriteEscapedElement("type", text, kDfct, 4);
    ListValue(AXFourCC("prod"), defect.m_product, text);
    WriteEscapedElement("product", text, kDfct, 3);
    WriteEscapedElement("reference", defect.m_reference, kDfct, 25);
    ListValue(AXFourCC("usta"), defect.m_disposition, text);
    WriteEscapedElement("disposition", text, kDfct, 43);
    ListValue(AXFourCC("prio"), defect.m_priority, text);
    WriteEscapedElement("priority", text, kDfct, 5);
    ListValue(AXFourCC("comp"), defect.m_component, text);
    WriteEscapedElement("component", text, kDfct, 24);
    ListValue(AXFourCC("sevr"), defect.m_severity, text);
    WriteEscapedElement("severity", text, kDfct, 33);
    WriteMultiLineElement("workaround", defect.m_workaround, kDfct, 34);
    // Owner 0 marks the defect's own values; the events pass the id of their definition.
    WriteCustomValues(defect.m_customValues, 0);
    if (HasRight(102)) {
        // Only a report has the enclosing element, which carries the heading. The result is kept
        // so that the end tag is written exactly when the start tag was.
        const bool wrapped = m_reportMode && OpenLabelledElement("scc-file-list", 0, 0, "Source Files");
        for (int32_t i = 1; i <= defect.m_sccFiles.GetCount(); ++i) {
            const auto* file = static_cast<const SCCFileRecord*>(defect.m_sccFiles.GetItemPtrAt(i));
            if (file == nullptr || file->m_fileName.IsEmpty()) continue;
            CAXString path = file->m_fileName, revision = file->m_version, when;
            // A data file uses the stamp form and leaves the attribute empty for an unset time; a
            // report shows the time by the project's time zone option.
            if (m_reportMode)
                DateTimeText(file->m_date, when);
            else if (file->m_date.IsSet())
                file->m_date.FormatStamp(when);
            EscapeText(path);
            EscapeAttribute(revision);
            EscapeAttribute(when);
            WriteElement("scc-file", path.GetCString(), 0, 0, "revision-fixed", revision.GetCString(),
                         "date-time-fixed", when.GetCString());
        }
        if (wrapped) CloseElement("scc-file-list");
    }
    for (int32_t i = 1; i <= defect.m_reportedBy.GetCount(); ++i)
        if (const CReportedByRecord* record = defect.m_reportedBy.GetRecord(i)) WriteReportedByRecord(*record);
    if (defect.m_notifyList.GetCount() > 0 && HasRight(79)) {
        for (int32_t i = 1; i <= defect.m_notifyList.GetCount(); ++i) {
            const int32_t id = defect.m_notifyList.GetValueAt(i);
            // Skips ids that no longer have a user; WritePerson would write an element with two
            // empty names for them.
            if (m_cache.GetUsers().FindById(id) != nullptr) WritePerson("notify-user", id, 0, 0);
        }
    }
    for (int32_t i = 1; i <= defect.m_events.GetCount(); ++i) {
        const auto* event = dynamic_cast<const CDefectEvent*>(defect.m_events.GetEvent(i));
        // WriteDefectEvent passes over further events, those whose definition is gone or deleted.
        if (event != nullptr && !event->IsDeleted()) WriteDefectEvent(*event);
    }
    // A report shows the status as the requesting user's display settings
    // ask (with or without the assignment), and the assignment only to a
    // user who may see who is assigned; the project's lookup is shared by
    // every session and stays as it is.
    CAXDefectStatusColumn status;
    status.m_stateId = defect.m_stateId;
    status.m_assignees.CopyFrom(defect.m_assignees);
    // In a data file the project's own setting decides; the report branch below replaces it.
    bool withAssignees = lookup.m_showAssigneesWithState != 0;
    if (m_reportMode) {
        const CUserDisplaySettings* settings =
            m_reportUser != nullptr ? m_reportUser->GetDisplaySettings() : nullptr;
        withAssignees = IsFieldIncluded(kDfct, kAssignedToField) && settings != nullptr &&
                        settings->statusWithAssignment != 0;
    }
    text.Empty();
    lookup.FormatStatusText(text, status, withAssignees);
    WriteEscapedElement("defect-status", text, kDfct, 6);
    WritePerson("created-by", defect.m_createdBy, kDfct, 51);
    DateTimeText(defect.m_dateCreated, text);
    WriteElement("date-created", text.GetCString(), kDfct, 50);
    defect.FormatFieldText(52, text, &lookup);
    WriteEscapedElement("creation-method", text, kDfct, 52);
    WritePerson("last-modified-by", defect.m_modifiedBy, kDfct, 53);
    DateTimeText(defect.m_dateModified, text);
    WriteElement("date-last-modified", text.GetCString(), kDfct, 37);
    // History needs both: it was asked for when this object was made, and the session holds the
    // right 101.
    if (m_includeHistory && HasRight(101)) {
        for (int32_t i = 1; i <= defect.m_history.GetCount(); ++i) {
            const auto* entry = static_cast<const CDefectHistoryEvent*>(defect.m_history.GetItemPtrAt(i));
            if (entry == nullptr) continue;
            std::string line = "\t\t<historical-event";
            CAXString value;
            if (entry->m_date.IsSet()) {
                DateTimeText(entry->m_date, value);
                EscapeAttribute(value);
                line += std::string(" date=\"") + value.GetCString() + "\"";
            }
            // An entry whose user is not found keeps its date and text and has no name attributes.
            if (const auto* user = dynamic_cast<const CUser*>(m_cache.GetUsers().FindById(entry->m_userId))) {
                CAXString last = user->LastName, first = user->FirstName;
                EscapeAttribute(last);
                EscapeAttribute(first);
                line += std::string(" last-name=\"") + last.GetCString() + "\" first-name=\"" + first.GetCString() +
                        "\"";
            }
            value = entry->m_text;
            EscapeAttribute(value);
            line += std::string(" information=\"") + value.GetCString() + "\"/>\r\n";
            // The line goes past m_line to the sink. Anything still waiting there must go out
            // first, or it would come after this line.
            Flush();
            m_output.Write(line);
        }
    }
    CloseElement("defect");
}

// A data file, and an event in either mode, writes just the values that exist. For a defect in a
// report the field definitions lead instead, so each defect lists the same visible fields in the
// same order, with or without a value.
void CAXXMLOutputFile::WriteCustomValues(const CCustomValueList& values, int32_t owner) {
    if (!m_reportMode || owner != 0) {
        for (int32_t i = 1; i <= values.GetCount(); ++i)
            if (const CCustomValue* value = values.GetValue(i)) WriteCustomFieldValue(*value, owner);
        return;
    }
    CAXFieldDefinitionList& definitions = m_cache.GetFieldDefinitions();
    for (int32_t i = 1; i <= definitions.GetCount(); ++i) {
        const CAXFieldDefinition* definition = definitions.GetDefinition(i);
        // Takes the live custom fields of defects themselves; a definition with an m_EntityRID
        // other than 0 is not one of them.
        if (definition == nullptr || definition->m_EntityType != kDfct || definition->m_EntityRID != 0 ||
            definition->m_FieldID <= kFirstCustomField || definition->IsDeleted())
            continue;
        if (!IsFieldIncluded(kDfct, definition->m_FieldID)) continue;
        // Two numbers are in play: values are found by the record id of the definition, while
        // field security goes by m_FieldID.
        if (const CCustomValue* value = values.FindByFieldId(definition->m_recordId)) {
            WriteCustomFieldValue(*value, owner);
        } else {
            CAXString name = definition->m_ShortName;
            EscapeAttribute(name);
            // The missing field-value attribute marks a field for which the defect holds no value.
            m_output.Write(std::string("\t\t<custom-field-value field-name=\"") + name.GetCString() + "\"/>");
        }
    }
}

void CAXXMLOutputFile::WriteCustomFieldValue(const CCustomValue& value, int32_t owner) {
    const CAXFieldDefinition* definition =
        m_cache.GetFieldDefinitions().FindByKindAndRecordId(kDfct, value.m_fieldId);
    if (definition == nullptr) return;
    // The check covers the defect's own fields; with an owner other than 0 it is not made.
    if (owner == 0 && !IsFieldIncluded(kDfct, definition->m_FieldID)) return;
    // A data file names the field by its long name, a report by the short one.
    CAXString name = m_reportMode ? definition->m_ShortName : definition->m_LongName;
    CAXString text;
    switch (definition->m_FieldType) {
        case 1: {
            if (definition->m_valueList == nullptr) return;
            const auto* item = dynamic_cast<const CFieldItemName*>(definition->m_valueList->FindById(value.GetLong()));
            // A list item that no longer exists is left out of a data file, while a report shows
            // the field with an empty value.
            if (item == nullptr && !m_reportMode) return;
            if (item != nullptr) text = item->m_Descriptor;
            break;
        }
        case 2:
        case 5:
            text = value.m_text;
            if (text.IsEmpty() && !m_reportMode) return;
            if (m_reportMode) {
                KeepSpacesForHtml(text);
                text.Replace("\r\n", "<br>");
            }
            break;
        case 4: {
            // An empty value is not written, so that it reads back empty.
            if (value.m_text.IsEmpty() && !m_reportMode) return;
            CNVDateTime stamp;
            // Option 3 makes the field a date with a time. The others are written as a bare date,
            // with no shift between time zones.
            const bool withTime = definition->m_FieldOpts == 3;
            if (definition->ReadStoredDate(value.m_text.GetCString(), stamp)) {
                if (withTime)
                    DateTimeText(stamp, text);
                else
                    FormatXmlDate(stamp, text);
            }
            break;
        }
        default: {
            if (value.m_text.IsEmpty() && !m_reportMode) return;
            // A first character of 'Y' means yes and anything else no. An empty text gives the
            // terminator here and so counts as no, which only a report gets to see.
            const bool set = value.m_text.GetCString()[0] == 'Y';
            text = m_reportMode ? (set ? "yes" : "no") : TrueFalse(set);
            break;
        }
    }
    EscapeAttribute(name);
    EscapeAttribute(text);
    Flush();
    m_output.Write(std::string("\t\t<custom-field-value field-name=\"") + name.GetCString() + "\" field-value=\"" +
                  text.GetCString() + "\"/>\r\n");
}

void CAXXMLOutputFile::WriteReportedByRecord(const CReportedByRecord& record) {
    OpenElement("reported-by-record");
    WritePerson("found-by", record.m_foundBy, kDfct, 9);
    CAXString text;
    FormatXmlDate(record.m_dateFound, text);
    WriteElement("date-found", text.GetCString(), kDfct, 8);
    WriteEscapedElement("version-found", record.m_versionFound, kDfct, 12);
    WriteMultiLineElement("description", record.m_description, kDfct, 54);
    ListValue(AXFourCC("rpro"), record.m_reproducedId, text);
    WriteEscapedElement("reproduced", text, kDfct, 11);
    WriteMultiLineElement("steps-to-reproduce", record.m_steps, kDfct, 58);
    // Kind 2 refers to a named configuration, written by its name if it is still found. Other
    // kinds state "users" and carry no name.
    if (record.m_configKind == 2) {
        if (const auto* config = dynamic_cast<const CSystem*>(m_cache.GetTestConfigs().FindById(record.m_configId))) {
            text = config->m_name;
            EscapeText(text);
            WriteElement("computer-config", text.GetCString(), kDfct, 13, "type", "standard");
        }
    } else {
        WriteElement("computer-config", nullptr, kDfct, 13, "type", "users");
    }
    WriteMultiLineElement("other-hardware-and-software", record.m_otherHwSw, kDfct, 64);
    // Field 45 governs the attachments as a whole, so the check is made once, before the enclosing
    // element.
    if (IsFieldIncluded(kDfct, 45)) {
        const bool wrapped = m_reportMode && OpenLabelledElement("attachment-list", 0, 0, "Attachments");
        for (int32_t i = 1; i <= record.m_attachments.GetCount(); ++i)
            if (const auto* a = static_cast<const CFileAttachment*>(record.m_attachments.GetItemPtrAt(i)))
                WriteAttachment(*a, "\t\t\t");
        if (wrapped) CloseElement("attachment-list");
    }
    CloseElement("reported-by-record");
}

// Describes the file without its content. tabs is the ready indent, since the line goes straight
// to the sink and m_depth is not used.
void CAXXMLOutputFile::WriteAttachment(const CFileAttachment& attachment, const char* tabs) {
    if (attachment.IsDeleted()) return;
    CAXString name = attachment.m_fileName, date, creator, type, size;
    if (attachment.m_dateModified.IsSet())
        FormatXmlDate(attachment.m_dateModified, date);
    else
        date = "Never";
    FourCharCode(attachment.m_creator, creator);
    FourCharCode(attachment.m_fileType, type);
    AttachmentSize(attachment.m_fileSize, size);
    // The two four-character codes need this as well: any printable character passes FourCharCode,
    // including '<' and '&'.
    for (CAXString* v : {&name, &date, &creator, &type, &size}) EscapeAttribute(*v);
    Flush();
    m_output.Write(std::string(tabs) + "<attachment name=\"" + name.GetCString() + "\" last-modified=\"" +
                   date.GetCString() + "\" creator=\"" + creator.GetCString() + "\" type=\"" + type.GetCString() +
                   "\" size=\"" + size.GetCString() + "\"/>\r\n");
}

void CAXXMLOutputFile::WriteDefectEvent(const CDefectEvent& event) {
    const CEventDefinition* definition = m_cache.GetWorkflow().FindEvent(event.m_definitionId);
    if (definition == nullptr || definition->IsDeleted()) return;
    // Event fields are numbered per definition: its id times 65536, plus 1 for the author, 2 the
    // date, 3 the notes, 4 the time spent, 5 the resulting state, 6 the assignees and 7 the
    // release version. For definition 3 the base is 196608 and the date is field 196610, so
    // security can hide a field for one sort of event alone.
    const int32_t base = event.m_definitionId * 65536;
    // The result can be ignored: with kind and field 0 the element is opened in any case, so the
    // CloseElement at the end matches in both modes.
    if (m_reportMode)
        OpenLabelledElement("defect-event", 0, 0, nullptr, "include-in-release-notes",
                            YesNo(definition->m_EvtIncRel != 0), "information-only", YesNo(definition->m_Inform != 0));
    else
        OpenElement("defect-event");
    CAXString text = definition->m_Name;
    EscapeText(text);
    WriteElement("event-name", text.GetCString(), 0, 0);
    FormatXmlDate(event.m_date, text);
    WriteElement("event-date", text.GetCString(), kDfct, base + 2);
    // Despite its name the element holds year, month and day as one number, such as "20240307",
    // which sorts by date. It carries no field number, so the check for a hidden date has to be
    // repeated here.
    if (m_reportMode && event.m_date.IsSet() && IsFieldIncluded(kDfct, base + 2)) {
        text.Format(32, "%04d%02d%02d", event.m_date.GetYear(), event.m_date.GetMonth(), event.m_date.GetDay());
        WriteElement("event-date-seconds", text.GetCString(), 0, 0);
    }
    WritePerson("event-author", event.m_byUser, kDfct, base + 1);
    WriteMultiLineElement("notes", event.m_notes, kDfct, base + 3);
    // An event holds hours where its definition tracks time; one that holds
    // them without (entered before the definition changed) keeps them too.
    if (definition->m_TimeTrk != 0 || (event.m_timeSpent >= 0 && !m_reportMode)) {
        // Report data leaves an unset value empty; a data file keeps it as it is.
        if (event.m_timeSpent >= 0 || !m_reportMode)
            text = event.m_timeSpent >= 0 ? WrittenHours(event.m_timeSpent).c_str() : "-1";
        else
            text.Empty();
        WriteElement("time-spent", text.GetCString(), kDfct, base + 4);
    }
    // The state is written when the definition offers more than one to choose from and the event
    // holds a choice.
    if (definition->m_RsltStates.GetCount() > 1 && event.m_resultState != 0) {
        if (const CStateDefinition* state = m_cache.GetWorkflow().FindState(event.m_resultState)) {
            if (OpenLabelledElement("resulting-state", kDfct, base + 5)) {
                text = state->m_Name;
                EscapeText(text);
                WriteElement("state-name", text.GetCString(), 0, 0);
                WriteElement("attribute", StateAttributeName(state->m_Attrib), 0, 0);
                CloseElement("resulting-state");
            }
        }
    }
    if (definition->m_EvtIncRel != 0) WriteMultiLineElement("release-notes-version", event.m_releaseText, kDfct, base + 7);
    // The count is tested first, so an event without assignees opens no element. The persons
    // inside pass field 0 because the enclosing element was already checked.
    if (event.m_assignees.GetCount() > 0 && OpenLabelledElement("event-assigned-to", kDfct, base + 6)) {
        for (int32_t i = 1; i <= event.m_assignees.GetCount(); ++i)
            WritePerson("assigned-to-user", event.m_assignees.GetValueAt(i), 0, 0);
        CloseElement("event-assigned-to");
    }
    for (int32_t i = 1; i <= event.m_attachments.GetCount(); ++i)
        if (const auto* a = static_cast<const CFileAttachment*>(event.m_attachments.GetItemPtrAt(i)))
            WriteAttachment(*a, "\t\t\t");
    // The definition's id as owner makes WriteCustomValues write just the values at hand, even in
    // a report.
    WriteCustomValues(event.m_customValues, event.m_definitionId);
    CloseElement("defect-event");
}

// ------------------------------------------------------------------ report-only kinds

int32_t CAXXMLOutputFile::WriteUserGroups() {
    return WriteKind<CUserGroup>(m_cache.GetUserGroups(), [this](CUserGroup& group) {
        WriteUserGroup(group);
        return true;
    });
}

void CAXXMLOutputFile::WriteUserGroup(const CUserGroup& group) {
    OpenElement("user_group");
    WriteEscapedElement("name", group.Name, kUgrp, 1);
    WriteMultiLineElement("description", group.Desc, kUgrp, 2);
    CAXString text;
    ValueOfKind(5, group.InUsrPopup, text);
    WriteElement("users_in_popup", text.GetCString(), kUgrp, 3);
    ValueOfKind(5, group.InCstPopup, text);
    WriteElement("customers_in_popup", text.GetCString(), kUgrp, 4);
    m_value = group.Notes;
    PrepareForHtml(m_value);
    EscapeText(m_value);
    WriteElement("notes", m_value.GetCString(), 0, 0, nullptr, nullptr, nullptr, nullptr, "Notes");
    const CAdvDynamicArray& members = group.GetMemberIds();
    // Members are written as complete user elements inside the group; ids without a user are
    // passed over.
    for (int32_t i = 1; i <= members.GetCount(); ++i)
        if (const auto* user = dynamic_cast<const CUser*>(m_cache.GetUsers().FindById(members.GetValueAt(i))))
            WriteUser(*user);
    // The first pass lists what the group may do, the second what it is denied. Both enclosing
    // elements are written even when a list is empty.
    for (int pass = 0; pass < 2; ++pass) {
        const char* name = pass == 0 ? "enabled_commands" : "disabled_commands";
        OpenElement(name);
        // Numbers that name no command have no text, and a few commands are
        // kept under two numbers: each command is listed once.
        std::set<std::string> listed;
        for (int32_t command = 1; command <= CUserGroup::kLastRight; ++command) {
            if (command == 109 || group.IsCommandDenied(command) != (pass == 1)) continue;
            CAXString label;
            m_cache.GetLookup().GetDisplayText(label, 24900, command);
            m_cache.GetLookup().ReplaceTerms(label);
            // Trimmed before the comparison, so that a label of blanks counts as empty and two
            // labels that differ in outer blanks count as the same command.
            label.TrimRight();
            label.TrimLeft();
            // insert reports false for a label already in the set. The set belongs to one pass, so
            // the two lists are checked separately.
            if (label.IsEmpty() || !listed.insert(label.GetCString()).second) continue;
            EscapeText(label);
            WriteElement("command", label.GetCString(), 0, 0);
        }
        CloseElement(name);
    }
    CloseElement("user_group");
}

int32_t CAXXMLOutputFile::WriteFilters() {
    return WriteKind<CDefectFilter>(m_cache.GetFilters(), [this](CDefectFilter& filter) {
        WriteFilter(filter);
        return true;
    });
}

void CAXXMLOutputFile::WriteFilter(const CDefectFilter& filter) {
    OpenElement("filter");
    WriteEscapedElement("name", filter.m_name, kDflt, 1);
    WriteMultiLineElement("description", filter.m_description, kDflt, 2);
    WritePerson("owner", filter.m_owner, kDflt, 3);
    CAXString text;
    ValueOfKind(8, filter.m_accessStatus, text);
    WriteEscapedElement("access", text, kDflt, 4);
    // One element per condition row, worded as the filter editor words it.
    const int32_t rows = filter.GetRowCount();
    // The brackets and connectors of the rows read on from one element to the next. A negated
    // first row A with one opening bracket, joined by "and" to a row B with one closing bracket,
    // gives " NOT (A AND " and "B)".
    for (int32_t i = 1; i <= rows; ++i) {
        const FilterRow* row = filter.GetRow(i);
        CAXString restriction;
        if (row->m_not != 0) restriction += " NOT ";
        for (int16_t n = 0; n < row->m_openCount; ++n) restriction += '(';
        if (row->m_restriction != nullptr) row->m_restriction->AppendDescription(restriction, &m_cache.GetLookup());
        for (int16_t n = 0; n < row->m_closeCount; ++n) restriction += ')';
        // The connector belongs to the row before the join, so the last row's is not shown.
        if (i < rows && row->m_connector == kConnectorAnd) restriction += " AND ";
        if (i < rows && row->m_connector == kConnectorOr) restriction += " OR ";
        WriteEscapedElement("restrictions", restriction, 0, 0, "Filter Restrictions (%DFUP_L% to Include)");
    }
    CloseElement("filter");
}

int32_t CAXXMLOutputFile::WriteReports() {
    return WriteKind<CReport>(m_cache.GetReports(), [this](CReport& report) {
        WriteReport(report);
        return true;
    });
}

void CAXXMLOutputFile::WriteReport(const CReport& report) {
    OpenElement("report");
    WriteEscapedElement("name", report.m_name, kRprt, 1);
    WriteEscapedElement("title", report.m_title, kRprt, 2);
    CAXString text;
    ValueOfKind(kValueReportType, report.GetReportType(), text);
    WriteEscapedElement("type", text, kRprt, 3);
    WritePerson("owner", report.m_owner, kRprt, 4);
    ValueOfKind(kValueReportAccess, report.m_accessStatus, text);
    WriteEscapedElement("access", text, kRprt, 5);
    // With no kind and field and no label of its own, this element gets no field-label in a
    // report.
    WriteEscapedElement("stylesheet", report.m_styleSheet.m_name, 0, 0);
    CloseElement("report");
}

int32_t CAXXMLOutputFile::WriteWorkbook() {
    // Both workbook tags are written whatever WriteKind finds, so an empty or stopped workbook is
    // still a closed element.
    m_output.Write("\t<workbook>\r\n");
    const int32_t count = WriteKind<CTask>(m_cache.GetTasks(), [this](CTask& task) {
        OpenElement("task");
        // A task of item kind 1 stands for a defect, which is written in full; if the snapshot
        // does not hold it, the task element stays empty. Other kinds are to-do entries with their
        // own text.
        if (task.m_itemKind == 1) {
            if (const auto* defect = Defects().FindById(task.m_defect))
                WriteDefect(*defect);
        } else {
            WriteTodo(task);
        }
        CloseElement("task");
        return true;
    });
    m_output.Write("\t</workbook>\r\n");
    return count;
}

void CAXXMLOutputFile::WriteTodo(const CTask& task) {
    OpenElement("todo");
    CAXString text;
    ValueOfKind(12, task.m_doneState, text);
    WriteEscapedElement("status", text, kTask, 1);
    ValueOfKind(11, task.m_itemKind, text);
    WriteEscapedElement("type", text, kTask, 2);
    ListValue(AXFourCC("prio"), task.m_priority, text);
    WriteEscapedElement("priority", text, kTask, 3);
    WriteMultiLineElement("summary", task.m_text, kTask, 4);
    FormatXmlDate(task.m_dueDate, text);
    WriteElement("need_by_date", text.GetCString(), kTask, 5);
    WriteEscapedElement("need_by_version", task.m_dueVersion, kTask, 6);
    FormatXmlDate(task.m_date, text);
    WriteElement("date_entered", text.GetCString(), kTask, 7);
    // Without an assignee the id 0 goes in, which WritePerson does not look up, so both name parts
    // are empty.
    WritePerson("assigned_to", task.GetAssignee().value_or(0), kTask, 8);
    m_value = task.m_description;
    PrepareForHtml(m_value);
    EscapeText(m_value);
    WriteElement("description", m_value.GetCString(), 0, 0, nullptr, nullptr, nullptr, nullptr, "Description");
    CloseElement("todo");
}

void CAXXMLOutputFile::WriteTotalDefects() {
    if (!IsFieldIncluded(kDfct, 1)) return;
    CAXString text;
    // Counts the whole snapshot, regardless of any selected ids, given list or m_keep test. The
    // element follows field 1, the defect number: where that is hidden there is no total.
    text.SetInt(Defects().GetCount());
    WriteElement("total-defects", text.GetCString(), 0, 0, nullptr, nullptr, nullptr, nullptr, "%DFLP_L%");
}
