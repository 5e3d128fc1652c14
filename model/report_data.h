// Report data blocks: one report definition with the data of one run of it
// (the records of a detail report, the record list of a list report, the
// labelled rows and columns of numbers of a trend or distribution report),
// their wire forms and the plain HTML tables they write. One thread at a time.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/values/ax_array.h"
#include "foundation/values/ax_datetime.h"
#include "foundation/values/ax_string.h"

class CAXFile;
class CAXRecordList;
class CAXReqBuffer;
class CFieldSecurityList;
class CItemToTrackList;
class CNVLookup;
class CReport;
namespace ax::platform {
class Clock;
}

// Output of a long list or detail report stops once the file has grown
// beyond this many bytes (checked after every 50th row).
constexpr int64_t kReportHtmlSizeLimit = 7000000;
constexpr int32_t kReportHtmlCheckRows = 50;

// One column of a trend or distribution block.
struct ReportDataColumnInfo {
    CAXString m_heading;
    // The value the column stands for (a pick-list item id, for instance).
    int32_t m_key = 0;
    double m_total = 0.0;
};

// The columns; owns its entries, which may be null. Wire form: i32 count,
// then per entry i16 present and, when present, heading, i32 key, f64 total.
class CAXReportDataColumnInfoList : public LList {
public:
    CAXReportDataColumnInfoList();
    CAXReportDataColumnInfoList(const CAXReportDataColumnInfoList&) = delete;
    CAXReportDataColumnInfoList& operator=(const CAXReportDataColumnInfoList&) = delete;
    ~CAXReportDataColumnInfoList() override;

    bool WriteToBuffer(CAXReqBuffer& buffer) const;
    // Appends the entries read (an absent one as null, keeping the
    // positions). False for a count the remaining bytes cannot hold and for a
    // short read.
    bool ReadFromBuffer(CAXReqBuffer& buffer);

    // Takes over the entry (null is kept as an absent entry).
    void AddColumn(ReportDataColumnInfo* column);
    ReportDataColumnInfo* GetColumn(int32_t index) const {
        return static_cast<ReportDataColumnInfo*>(GetItemPtrAt(index));
    }
    void DeleteAll();
};

// One row: its label and one value per column. The period and the records
// counted are the server's, not on the wire.
class CAXReportDataRowInfo {
public:
    CAXReportDataRowInfo();
    CAXReportDataRowInfo(const CAXReportDataRowInfo&) = delete;
    CAXReportDataRowInfo& operator=(const CAXReportDataRowInfo&) = delete;
    ~CAXReportDataRowInfo();

    // The value count (at most 32767 values travel).
    int16_t GetValueCount() const;
    // The j-th value from 1; false when the row has fewer values.
    bool GetValue(int32_t j, double& value) const;

    CAXString m_label;
    std::vector<double> m_values;
    CNVDate m_period;
    // The row's total as the preparation counts it (not always the sum of
    // the values); the server's, not on the wire.
    double m_total = 0.0;
    // The records counted in the row; not owned.
    LList m_records;
};

// The rows; owns its entries, which may be null. Sorted by the values of a
// primary and a secondary column. Wire form: i32 count, then per entry i16
// present and, when present, label, i16 value count and the f64 values.
class CAXReportDataRowInfoList : public USortedList {
public:
    CAXReportDataRowInfoList();
    CAXReportDataRowInfoList(const CAXReportDataRowInfoList&) = delete;
    CAXReportDataRowInfoList& operator=(const CAXReportDataRowInfoList&) = delete;
    ~CAXReportDataRowInfoList() override;

    // By the primary column's values (direction 1 ascending, other non-zero
    // values descending), then likewise the secondary column when one is set
    // with a direction. A null row or a missing value sorts first.
    int32_t CompareItems(const void* a, const void* b) const override;
    // Sorts when a primary column is set or the primary direction is not 0.
    void Sort() override;
    bool WriteToBuffer(CAXReqBuffer& buffer) const;
    // Appends the entries read; as for the columns.
    bool ReadFromBuffer(CAXReqBuffer& buffer);

    void AddRow(CAXReportDataRowInfo* row);
    CAXReportDataRowInfo* GetRow(int32_t index) const {
        return static_cast<CAXReportDataRowInfo*>(GetItemPtrAt(index));
    }
    void DeleteAll();

    // 0-based column indexes; -1 none.
    int32_t m_primaryColumn = -1;
    int16_t m_primaryDirection = 0;
    int32_t m_secondaryColumn = -1;
    int16_t m_secondaryDirection = 0;
};

// The part every block shares. Wire form: i32 record HTML option, i16 report
// present, and when present the i16 report type, the report and the report
// text; then the kind's own part.
class CAXReportData {
public:
    CAXReportData();
    CAXReportData(const CAXReportData&) = delete;
    CAXReportData& operator=(const CAXReportData&) = delete;
    virtual ~CAXReportData();

    // The detail block's record list; none for the other kinds.
    virtual CItemToTrackList* GetRecordList() const;
    // The stored type for a bare block; each kind answers its own.
    virtual int16_t GetReportType() const;
    // Writes the block as HTML tables into the file; a bare block writes
    // nothing. Texts of records and definitions are escaped. The argument
    // goes to each record's HTML writer.
    virtual void RenderHtml(CAXFile* file, CNVLookup* lookup, const CFieldSecurityList* argument) const;
    virtual bool WriteToBuffer(CAXReqBuffer& buffer) const;
    // False when the buffer ran short or named a report of no known type
    // (nothing further is read then).
    virtual bool ReadFromBuffer(CAXReqBuffer& buffer);

    // A copy of the report's name or title; empty without a report.
    void GetReportName(CAXString& text) const;
    void GetReportTitle(CAXString& text) const;
    // Replaces the report (deleting an owned one).
    void SetReport(CReport* report, bool owns);
    CReport* GetReport() const { return m_report; }
    // The clock whose local date the heading shows; null: the system clock.
    // It must outlive the block's rendering.
    void SetClock(const ax::platform::Clock* clock) { m_clock = clock; }

    // A new empty block of a type 1 to 4; none for any other type.
    static CAXReportData* CreateReportData(int32_t type);

    int32_t m_recordHtmlOption = 0;
    int16_t m_reportType = 0;
    CAXString m_reportText;

protected:
    // The heading table with the title (escaped) and today's date.
    void WriteHeading(CAXFile& file, const CAXString& title) const;
    // The report's title when the block holds a report of the type (any
    // report for type 0), else the fallback.
    void GetTitleOr(int16_t type, const char* fallback, CAXString& title) const;
    // Whether the block holds a report of the type.
    bool HasReportOfType(int16_t type) const;

    CReport* m_report = nullptr;
    uint8_t m_ownsReport = 0;
    const ax::platform::Clock* m_clock = nullptr;
};

// The records of a detail report. Kind part: u8 reserved, i32 record kind
// code of the list (0 none), the list.
class CAXItemDetailReportData : public CAXReportData {
public:
    CAXItemDetailReportData();
    ~CAXItemDetailReportData() override;

    CItemToTrackList* GetRecordList() const override { return m_items; }
    int16_t GetReportType() const override;
    void RenderHtml(CAXFile* file, CNVLookup* lookup, const CFieldSecurityList* argument) const override;
    bool WriteToBuffer(CAXReqBuffer& buffer) const override;
    bool ReadFromBuffer(CAXReqBuffer& buffer) override;

    // Replaces the record list (deleting an owned one).
    void SetItemList(CItemToTrackList* list, bool owns);
    // A new empty list of the records of a kind code, made with the value 99;
    // none for a code without a list.
    static CItemToTrackList* CreateListForKind(int32_t recordKind);

    uint8_t m_reserved = 0;

private:
    CItemToTrackList* m_items = nullptr;
    uint8_t m_ownsItems = 0;
};

// The rows of a list report: a record list with its columns and typed
// cells. Kind part: u8 reserved, i16 record list present, the record list.
class CAXItemListReportData : public CAXReportData {
public:
    CAXItemListReportData();
    ~CAXItemListReportData() override;

    int16_t GetReportType() const override;
    // Nothing without a record list. Column headings are the lookup's field
    // names, cells the lookup's formatting of their values; both escaped.
    // Alternate rows are shaded when the block holds a list report that asks
    // for it. Rows stop at the size limit (checked after every 50th row).
    void RenderHtml(CAXFile* file, CNVLookup* lookup, const CFieldSecurityList* argument) const override;
    bool WriteToBuffer(CAXReqBuffer& buffer) const override;
    // False when the buffer ran short or the record list was refused.
    bool ReadFromBuffer(CAXReqBuffer& buffer) override;

    // Replaces the record list (deleting an owned one).
    void SetRecordList(CAXRecordList* list, bool owns);
    CAXRecordList* GetItemList() const { return m_list; }

    uint8_t m_reserved = 0;

private:
    CAXRecordList* m_list = nullptr;
    uint8_t m_ownsList = 0;
};

// Rows and columns of numbers, shared by trend and distribution blocks.
class CAXItemGraphReportData : public CAXReportData {
public:
    ~CAXItemGraphReportData() override;

    // Replace the lists (deleting the former ones); the block owns them.
    void SetColumns(CAXReportDataColumnInfoList* columns);
    void SetRows(CAXReportDataRowInfoList* rows);
    CAXReportDataColumnInfoList* GetColumns() const { return m_columns; }
    CAXReportDataRowInfoList* GetRows() const { return m_rows; }

protected:
    CAXItemGraphReportData() = default;
    // The heading, the table of rows and the totals row when asked.
    void RenderTable(CAXFile& file, const CAXString& title, bool totals) const;
    void WriteLists(CAXReqBuffer& buffer) const;
    bool ReadLists(CAXReqBuffer& buffer);

    CAXReportDataColumnInfoList* m_columns = nullptr;
    CAXReportDataRowInfoList* m_rows = nullptr;
};

// Counts over time periods. Kind part: i16 columns present, the columns,
// i16 rows present, the rows.
class CAXItemTrendReportData : public CAXItemGraphReportData {
public:
    CAXItemTrendReportData();
    ~CAXItemTrendReportData() override;

    int16_t GetReportType() const override;
    void RenderHtml(CAXFile* file, CNVLookup* lookup, const CFieldSecurityList* argument) const override;
    bool WriteToBuffer(CAXReqBuffer& buffer) const override;
    bool ReadFromBuffer(CAXReqBuffer& buffer) override;
};

// Counts grouped by fields. Kind part: as the trend block, then the row
// heading text.
class CAXItemDistribReportData : public CAXItemGraphReportData {
public:
    CAXItemDistribReportData();
    ~CAXItemDistribReportData() override;

    int16_t GetReportType() const override;
    void RenderHtml(CAXFile* file, CNVLookup* lookup, const CFieldSecurityList* argument) const override;
    bool WriteToBuffer(CAXReqBuffer& buffer) const override;
    bool ReadFromBuffer(CAXReqBuffer& buffer) override;

    // The heading of the row labels (the grouping field's name, for instance).
    CAXString m_rowHeading;
};

// A block as messages carry it: u8 present, and when present the i16 block
// type and the block. None writes the presence byte 0.
void WriteReportDataBlock(const CAXReportData* block, CAXReqBuffer& buffer);
// The block read, owned by the caller; none when absent, of an unknown type
// or not read whole.
CAXReportData* ReadReportDataBlock(CAXReqBuffer& buffer);
