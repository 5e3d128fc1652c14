// The writer of the product's XML data files (test configurations, users,
// customers, defects) for the export, and of the record part of detail-report
// data in report mode, where every field carries its project label in the
// attribute "field-label", multi-line texts are prepared for HTML, fields the
// requesting user may not see are left out, a defect's status shows its
// assignment as the requesting user's display settings ask (and never to a
// user who may not see the assignment), and user groups, filters, report
// definitions, tasks and the defect total are written too.
//
// One thread at a time, one document per writer. The writer reads the
// project cache directly and takes no lock: the caller holds the cache's read
// lock for the writer's whole life, or, while it writes defects alone, a
// snapshot read with the snapshot given to the writer (see UseDefects). The writer saves nothing; it reports no
// error of the sink (see CAXXMLFileSink::Failed).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "foundation/values/ax_string.h"
#include "server/cache/ambrix_db_cache.h"
#include "server/services/xml/ax_xml_format.h"

class CAdvDynamicArray;
class CDefect;
class CDefectEvent;
class CFieldSecurityList;
class CFileAttachment;
class CItemToTrack;
class CItemToTrackList;
class CReport;
class CReportedByRecord;
class CSecurity;
class CSystem;
class CTask;
class CUser;
class CUserGroup;
class CDefectFilter;
class CCustomValue;
class CCustomValueList;

// A stored text (Windows-1252) on its way into report data, whose pages are
// HTML: first every space that HTML would run together with the one before
// it, or drop at the start of a line, becomes a no-break space, and a tab
// the spaces to its next stop (every eight columns), so that the page keeps
// the indentation and the runs of spaces as typed (KeepSpacesForHtml, which
// changes nothing a second time); then the text is escaped for XML, each
// byte from 128 on as the Windows-1252 character it stands for (0x80 the
// euro sign), the bytes XML cannot hold dropped. The one conversion of every
// text of list, trend, distribution and detail report data.
void KeepSpacesForHtml(CAXString& text);
void EscapeReportText(CAXString& text);
// The same for an attribute value: its double quotes as "&quot;" and its
// line breaks as references, which a parser keeps.
void EscapeReportAttribute(CAXString& text);

class CAXXMLOutputFile {
public:
    // Export mode: everything, laid out with line breaks and tabs. selectedIds
    // (when given) names the records to write, in its order.
    CAXXMLOutputFile(CAXXMLSink& output, CAmbrixDbCache& cache, const CAdvDynamicArray* selectedIds,
                     bool includeHistory, const CFieldSecurityList* fieldSecurity, const CSecurity* rights,
                     CItemToTrackList* recordList, bool reportMode, const CUser* reportUser);

    // The defects the writer reads (taken under the caller's read lock).
    // Without it the writer takes the cache's snapshot at its first read of
    // the defects, under the read lock the caller holds then.
    void UseDefects(std::shared_ptr<const CAmbrixDbCache::DefectSnapshot> defects) { m_defects = std::move(defects); }

    // Export mode: called after each record written (by the Write* of the
    // kinds); when it answers false the writing stops there: that kind and
    // every kind written after it write nothing more (Stopped() then).
    void SetRecordWritten(std::function<bool()> written) { m_recordWritten = std::move(written); }
    bool Stopped() const { return m_stopped; }
    // Export mode: only the records keep takes are written and counted (the
    // requesting session's record check); without it, every record.
    void SetRecordFilter(std::function<bool(const CItemToTrack&)> keep) { m_keep = std::move(keep); }
    // The records the Write* of the kinds asked for would write (deleted
    // ones left out), to count the writing's progress against.
    int32_t RecordsToWrite(bool testConfigs, bool users, bool customers, bool defects);

    // The document frame: declaration, document type and root start tag;
    // the root end tag without a line end.
    void WriteHeader();
    void WriteFooter();

    // Each writes one kind and returns the number of records it went over
    // (deleted ones included, except deleted defects of a selection).
    int32_t WriteTestConfigs();
    int32_t WriteUsers();
    int32_t WriteCustomers();
    int32_t WriteDefects();
    // Report mode only.
    int32_t WriteUserGroups();
    int32_t WriteFilters();
    int32_t WriteReports();
    int32_t WriteWorkbook();
    void WriteTotalDefects();

    // The single-record writers.
    void WriteTestConfig(const CSystem& config, bool wrap);
    void WriteUser(const CUser& user);
    void WriteDefect(const CDefect& defect);

private:
    // --- primitives
    void NewLine();
    void Flush() { m_output.Write(m_line); m_line.clear(); }
    void OpenElement(const char* name);
    void CloseElement(const char* name);
    bool WriteElement(const char* name, const char* text, int32_t kind, int32_t field,
                      const char* attribute1 = nullptr, const char* value1 = nullptr,
                      const char* attribute2 = nullptr, const char* value2 = nullptr,
                      const char* label = nullptr);
    bool WriteEscapedElement(const char* name, const CAXString& value, int32_t kind, int32_t field,
                             const char* label = nullptr);
    // As WriteEscapedElement, for a multi-line field (prepared for HTML in report mode).
    bool WriteMultiLineElement(const char* name, const CAXString& value, int32_t kind, int32_t field);
    bool OpenLabelledElement(const char* name, int32_t kind, int32_t field, const char* label = nullptr,
                             const char* attribute1 = nullptr, const char* value1 = nullptr,
                             const char* attribute2 = nullptr, const char* value2 = nullptr);
    // The opening part shared by WriteElement and OpenLabelledElement.
    void StartTag(const char* name, int32_t kind, int32_t field, const char* label, const char* attribute1,
                  const char* value1, const char* attribute2, const char* value2);
    void WritePerson(const char* name, int32_t userId, int32_t kind, int32_t field,
                     const char* label = nullptr);
    bool IsFieldIncluded(int32_t kind, int32_t field) const;
    bool HasRight(int32_t right) const;
    // The escaped forms used for element text and for attribute values.
    void EscapeText(CAXString& text) const;
    void EscapeAttribute(CAXString& text) const;
    void ListValue(int32_t listCode, int32_t id, CAXString& text);
    void ValueOfKind(int32_t kind, int32_t number, CAXString& text);
    void DateTimeText(const CNVBaseDateTime& value, CAXString& text);

    // --- parts
    void WriteDisplaySettings(const CUser& user);
    void WriteNotifyRulesMgr(const CUser& user);
    void WriteCustomerHistory(const CUser& customer);
    void WriteCustomValues(const CCustomValueList& values, int32_t owner);
    void WriteCustomFieldValue(const CCustomValue& value, int32_t owner);
    void WriteReportedByRecord(const CReportedByRecord& record);
    void WriteAttachment(const CFileAttachment& attachment, const char* tabs);
    void WriteDefectEvent(const CDefectEvent& event);
    void WriteUserGroup(const CUserGroup& group);
    void WriteFilter(const CDefectFilter& filter);
    void WriteReport(const CReport& report);
    void WriteTodo(const CTask& task);
    // Writes the kind's records in selection order; returns the count.
    template <class Record, class Source, class Body>
    int32_t WriteKind(Source& source, Body body);
    // The records of the kind that WriteKind would hand to a body that
    // writes those keep takes.
    template <class Record, class Source, class Keep>
    int32_t CountKind(Source& source, Keep keep);
    const CAmbrixDbCache::DefectSnapshot& Defects();

    CAXXMLSink& m_output;
    CAmbrixDbCache& m_cache;
    const CAdvDynamicArray* m_selectedIds;
    bool m_includeHistory;
    const CFieldSecurityList* m_fieldSecurity;
    const CSecurity* m_rights;
    CItemToTrackList* m_recordList;
    bool m_reportMode;
    // The user who asked for the report data.
    [[maybe_unused]] const CUser* m_reportUser;
    int16_t m_depth = 0;
    std::string m_line;
    CAXString m_value;
    std::shared_ptr<const CAmbrixDbCache::DefectSnapshot> m_defects;
    std::function<bool()> m_recordWritten;
    std::function<bool(const CItemToTrack&)> m_keep;
    bool m_stopped = false;
};
