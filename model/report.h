// Report definitions: the part every report shares, the detail, list,
// distribution and trend kinds with their wire forms, tagged-value editing,
// default style sheets and the field ids they depend on, and the report list.
// One thread at a time.
#pragma once

#include <cstdint>

#include "foundation/values/ax_array.h"
#include "foundation/values/ax_datetime.h"
#include "foundation/values/ax_string.h"
#include "model/chart.h"
#include "model/column_format.h"
#include "model/record_base.h"
#include "model/record_kinds.h"
#include "model/report_sorting.h"
#include "model/style_sheet.h"

class CAXReqBuffer;
class CFieldSecurityList;
class CNVLookup;

// The kinds of report.
enum ReportType : int16_t {
    kReportTypeDetail = 1,
    kReportTypeDistribution = 2,
    kReportTypeList = 3,
    kReportTypeTrend = 4,
};

// The kinds of record a detail or list report reports.
enum ReportRecordType : int16_t {
    kReportRecordDefect = 0,
    kReportRecordUser = 1,
    kReportRecordUserGroup = 2,
    kReportRecordTestConfig = 3,
    kReportRecordCustomer = 4,
    kReportRecordFilter = 8,
    kReportRecordReport = 9,
    kReportRecordTask = 10,
};

// The record kind code of a detail or list report's record type ('dfct',
// 'user', 'ugrp', 'scfg', 'cust'); 0 for another type.
int32_t ReportRecordKindCode(int32_t recordType);

// Access status of a report.
constexpr int16_t kReportShared = 1;
constexpr int16_t kReportPrivate = 3;
constexpr int16_t kReportSharedWithUsers = 4;
constexpr int16_t kReportSharedWithCustomers = 5;

// Value kinds of report fields: the access status and the report type.
constexpr int32_t kValueReportAccess = 9;
constexpr int32_t kValueReportType = 10;

// "Unknown" for 0, "Detail", "Distribution", "List", "Trend"; null for other values.
const char* GetReportTypeText(int32_t type);
// "Shared With Everyone", "Private", "Shared With Users", "Shared With
// Customers"; null for other values.
const char* GetReportAccessText(int32_t status);

// Results of SetFieldFromText.
constexpr int32_t kTagApplied = 0;
constexpr int32_t kTagUnknown = 1;
constexpr int32_t kTagInvalid = 2;
constexpr int32_t kTagEmpty = 3;

// The part every report shares. Wire form: the record base, i16 report type,
// name, title, i32 owner, i16 access status, i16 records per printed page,
// the style sheet; then the kind's own fields.
class CReport : public CItemToTrack {
public:
    ~CReport() override;

    // Every kind writes the common part, then its own fields.
    bool WriteToBuffer(CAXReqBuffer& buffer) const override;
    // False when the buffer ran short or holds a report of another kind
    // (reading stops there).
    bool ReadFromBuffer(CAXReqBuffer& buffer) override;
    // A new report of the same kind with every field that travels on the wire.
    CReport* Clone() const override;
    // The value of GetFieldValue as the lookup formats it; false without a
    // lookup or for a field without a value.
    bool FormatFieldText(int32_t field, CAXString& text, CNVLookup* lookup) const override;
    // 1 name, 2 title (texts), 3 report type, 4 owner (a user id), 5 access status.
    bool GetFieldValue(int32_t field, AXFieldValue& value, int32_t& kind, CNVLookup* lookup) const override;
    // NAME, TTLE, SHAR, RCRD, STYL; kTagUnknown for any other tag.
    int32_t SetFieldFromText(int32_t tag, const CAXString& text) override;
    // Before a page of tags is applied: the report becomes private and the
    // kind clears that page's check boxes.
    void ClearTabCheckBoxes(int32_t page) override;

    // The report's own slots.
    // Adds the field ids the report's grouping or columns depend on; a count
    // code (0 in the base).
    virtual int32_t CollectFieldIds(CAdvDynamicArray& list) const;
    // None for trend reports.
    virtual CReportSorting* GetSorting();
    // None for every kind but the list report.
    virtual CReportColumnFormatList* GetColumnFormats();
    // Sets name, report type, scope and data provider of the kind's standard
    // sheet; false (sheet unchanged) when the kind has none.
    virtual bool GetDefaultStyleSheet(CStyleSheet& sheet) const;

    void MakePrivate(int32_t page) { ClearTabCheckBoxes(page); }
    // "Detail", "Distribution", "List" or "Trend" by the report kind; any
    // other kind leaves the text as it is.
    void GetKindName(CAXString& text) const;
    // The number in decimal, or "<not set>" for 0.
    void GetRecordsPerPageText(CAXString& text) const;
    // "<not set>", an empty text and anything but 1 to 999 give 0.
    void SetRecordsPerPageText(const CAXString& text);
    int16_t GetReportType() const { return m_reportType; }

    CAXString m_name;
    CAXString m_title;
    int32_t m_owner = 0;
    int16_t m_accessStatus = kReportShared;
    // 1 to 999; 0 = not set.
    int16_t m_recordsPerPage = 0;
    CStyleSheet m_styleSheet;

protected:
    explicit CReport(int16_t reportType);

    // The kind's fields behind the common part.
    virtual void WriteKindFields(CAXReqBuffer& buffer) const = 0;
    virtual bool ReadKindFields(CAXReqBuffer& buffer) = 0;

    int16_t m_reportType;
};

// One block of details per record.
class CDetailReport : public CReport {
public:
    CDetailReport();
    ~CDetailReport() override;

    CDetailReport* Clone() const override;
    int32_t SetFieldFromText(int32_t tag, const CAXString& text) override;
    void ClearTabCheckBoxes(int32_t page) override;
    CReportSorting* GetSorting() override { return &m_sorting; }
    bool GetDefaultStyleSheet(CStyleSheet& sheet) const override;

    // The record type of a record kind code; other codes change nothing.
    void SetRecordTypeFromKind(int32_t recordKind);
    // For a record kind that may have changed: no chosen records, the
    // all-records option back at 1, no sorting.
    void ResetRecordKindSettings();

    int16_t m_recordType = kReportRecordDefect;
    // Record ids reported while m_printAllItems is 0.
    CAdvDynamicArray m_selectedItems;
    uint8_t m_printItemsOnSeparatePages = 1;
    int32_t m_filter = 0;
    uint8_t m_printAllItems = 1;
    CReportSorting m_sorting;

protected:
    void WriteKindFields(CAXReqBuffer& buffer) const override;
    bool ReadKindFields(CAXReqBuffer& buffer) override;
};

// One row per record with chosen columns and per-column formatting.
class CListReport : public CReport {
public:
    CListReport();
    ~CListReport() override;

    CListReport* Clone() const override;
    // Own tags first; any other goes to the format of the current format
    // key, then to the common tags.
    int32_t SetFieldFromText(int32_t tag, const CAXString& text) override;
    void ClearTabCheckBoxes(int32_t page) override;
    // The list's contents become the column field ids; their number.
    int32_t CollectFieldIds(CAdvDynamicArray& list) const override;
    CReportSorting* GetSorting() override { return &m_sorting; }
    CReportColumnFormatList* GetColumnFormats() override { return &m_columnFormats; }
    bool GetDefaultStyleSheet(CStyleSheet& sheet) const override;
    // The record kind code of the record type (0 for a type without one).
    virtual int32_t GetRecordKindCode() const;

    // Server side (the report editor). Takes the field id list over as the
    // columns: no sorting, the column formats rebuilt for the new columns.
    void SetChartArray(CAdvDynamicArray* columns);
    // For a record kind that may have changed: no columns, no sorting, only
    // the default formats of the record type.
    void ResetRecordKindSettings();
    // Whether a defect list report has a column that the field security hides.
    bool UsesHiddenField(const CFieldSecurityList* fieldSecurity) const;
    // Removes every occurrence of the column with its formats (resetting the
    // sorting when it sorts by it); true when anything was removed.
    bool RemoveColumn(int32_t fieldId);
    // Appends a column that is not yet one, with its formats; false when it is.
    bool AddColumn(int32_t fieldId);
    // Moves the column one place up (earlier) or down; false at the end it moves to.
    bool MoveColumn(int32_t fieldId, bool later);

    int16_t m_recordType = kReportRecordDefect;
    // Odd rows shaded.
    uint8_t m_shadeAlternateRows = 0;
    int32_t m_filter = 0;
    // Field ids in column order.
    CAdvDynamicArray m_columns;
    CReportSorting m_sorting;
    CReportColumnFormatList m_columnFormats;
    // The key of the column format that tags edit; travels, not stored.
    int32_t m_currentFormatKey = 0;

protected:
    void WriteKindFields(CAXReqBuffer& buffer) const override;
    bool ReadKindFields(CAXReqBuffer& buffer) override;
};

// The charts shared by distribution and trend reports.
class CGraphingReport : public CReport {
public:
    ~CGraphingReport() override;

    // The chart tags on the current chart, NEWG and DELG; kTagUnknown for others.
    int32_t SetFieldFromText(int32_t tag, const CAXString& text) override;

    // The current chart's check boxes cleared.
    void ClearCurrentChartFlags();
    // Swaps the current chart with the one step places away when that place
    // exists (deleted charts count); the current id afterwards, 0 for step 0.
    int32_t MoveCurrentChart(int32_t step);
    // Empties the data providers of the charts at positions 1 to the chart count.
    void ClearChartDataProviders();

    CReportChartList m_charts;
    // Set by NEWG and DELG for the server to act on; not on the wire.
    uint8_t m_newChartRequested = 0;
    uint8_t m_deleteChartRequested = 0;
    // Position of the chart that chart tags edit.
    int32_t m_currentChart = 0;

protected:
    using CReport::CReport;
};

// Counts of defects grouped by one or two fields.
class CDistribReport : public CGraphingReport {
public:
    CDistribReport();
    ~CDistribReport() override;

    CDistribReport* Clone() const override;
    int32_t SetFieldFromText(int32_t tag, const CAXString& text) override;
    void ClearTabCheckBoxes(int32_t page) override;
    int32_t CollectFieldIds(CAdvDynamicArray& list) const override;
    CReportSorting* GetSorting() override { return &m_sorting; }
    bool GetDefaultStyleSheet(CStyleSheet& sheet) const override;

    CNVDate m_periodFrom;
    CNVDate m_periodThrough;
    // 1 by acting user, 2 by one field, 3 states by a pick list, 4 field against field.
    int16_t m_reportOn = 1;
    // 1 the found-by user, else an event definition's record id.
    int32_t m_userAction = 9;
    int32_t m_reportByField = 6;
    // 1 type, 2 priority, 3 product, 4 component.
    int16_t m_statisticsBy = 1;
    uint8_t m_includeTotals = 1;
    int32_t m_filter = 0;
    int32_t m_xAxisField = 4;
    int32_t m_yAxisField = 5;
    CReportSorting m_sorting;
    CAdvDynamicArray m_excludedColumns;
    uint8_t m_hideEmptyRows = 0;
    uint8_t m_hideEmptyColumns = 0;

protected:
    void WriteKindFields(CAXReqBuffer& buffer) const override;
    bool ReadKindFields(CAXReqBuffer& buffer) override;
};

// Counts over time periods.
class CTrendReport : public CGraphingReport {
public:
    CTrendReport();
    ~CTrendReport() override;

    CTrendReport* Clone() const override;
    int32_t SetFieldFromText(int32_t tag, const CAXString& text) override;
    void ClearTabCheckBoxes(int32_t page) override;
    int32_t CollectFieldIds(CAdvDynamicArray& list) const override;
    bool GetDefaultStyleSheet(CStyleSheet& sheet) const override;
    // Server side (loading from the table row): the ids of the list take the
    // place of the second-field ids and the list is deleted; none empties them.
    void SetIdList(CAdvDynamicArray* ids);

    CNVDate m_periodFrom;
    CNVDate m_periodThrough;
    int16_t m_periodUnits = 1;
    // 1 states, 2 an event by a second field, 3 open age, 4 actual against estimated hours.
    int16_t m_reportOn = 1;
    int32_t m_eventToReport = 1;
    int32_t m_secondField = 4;
    int32_t m_filter = 0;
    uint8_t m_includeTotals = 1;
    // Travels and is copied; nothing fills it.
    CAdvDynamicArray m_secondIds;
    uint8_t m_includeAllStateEvents = 0;
    uint8_t m_includeTotalOpen = 0;
    CAdvDynamicArray m_excludedColumns;
    uint8_t m_hideEmptyColumns = 0;

protected:
    void WriteKindFields(CAXReqBuffer& buffer) const override;
    bool ReadKindFields(CAXReqBuffer& buffer) override;
};

// Sort keys of the report list.
enum ReportSortKey : int32_t {
    kReportSortName = 1,
    kReportSortTitle = 2,
    kReportSortType = 3,
    kReportSortOwner = 4,
    kReportSortAccess = 5,
};

// The reports of a project (kind 'rprt'), sorted by name; owns them.
// Wire form: the trackable-list header, then per report the i16 report type
// and the report.
class CReportList : public CAXItemToTrackList {
public:
    explicit CReportList(int32_t contextValue = 0);
    ~CReportList() override;

    // None: a report cannot be made without its type.
    CItemToTrack* CreateItem() const override;
    CItemToTrackList* CreateEmptyList() const override;
    // Names and titles ignoring case, types, owners' names (equal without a
    // lookup), access statuses, record ids; other keys equal.
    int32_t CompareByField(int32_t field, const CItemToTrack* a, const CItemToTrack* b) const override;
    bool WriteToBuffer(CAXReqBuffer& buffer) const override;
    // Empties the list, then reads. False for a missing list, for a count the
    // remaining bytes cannot hold and for an entry of an unknown report type
    // (its body cannot be skipped, so reading stops there).
    bool ReadFromBuffer(CAXReqBuffer& buffer) override;

    // A new empty report of a type 1 to 4; none for any other type.
    static CReport* CreateReport(int32_t type);

    CReport* GetReport(int32_t index) const { return static_cast<CReport*>(GetItem(index)); }
};

// A report written as its i16 type followed by its body; a missing report is
// not written (callers write their own presence flag).
void WriteTypedReport(const CReport& report, CAXReqBuffer& buffer);
// Reads the i16 type and the report of that type; none (nothing further
// read) for an unknown type. A report read short is still returned; ok (when
// given) tells whether the read was whole.
CReport* ReadTypedReport(CAXReqBuffer& buffer, bool* ok = nullptr);
