// XSLT style sheets of reports: which file renders which kind of report, where
// it lives, and the classification of a sheet file by reading it; the lists
// of sheets that the session lookup keeps. One thread at a time.
#pragma once

#include <cstdint>

#include "foundation/values/ax_string.h"
#include "model/record_base.h"

class CAXReqBuffer;

// Where a sheet lives.
enum StyleSheetScope : int16_t {
    kStyleScopeNone = 0,
    // A file the user picked: the name is its full path.
    kStyleScopeLocal = 1,
    // The server's style sheet folder.
    kStyleScopeServer = 2,
    // The project's style sheet folder.
    kStyleScopeDatabase = 3,
};

// "Local", "Server" or "Database"; null for any other scope.
const char* GetStyleSheetScopeText(int32_t scope);

// One style sheet. The record id lives in memory only: the server numbers
// the sheets of its lists, and reports refer to a sheet by that number.
// Wire form (no record base): name, folder, i16 report type, i16 scope,
// i16 data provider.
class CStyleSheet : public CItemToTrack {
public:
    CStyleSheet();
    // Name, folder, report type, scope and data provider; the record base of
    // a copy is that of a new record.
    CStyleSheet(const CStyleSheet& other);
    CStyleSheet& operator=(const CStyleSheet& other);
    ~CStyleSheet() override;

    bool WriteToBuffer(CAXReqBuffer& buffer) const override;
    // True when every field could be read; the record base is left alone.
    bool ReadFromBuffer(CAXReqBuffer& buffer) override;
    // A new equal sheet (through a request buffer); the record id is not copied.
    CStyleSheet* Clone() const override;
    // Changes nothing: 3 for an empty text, else 0.
    int32_t SetFieldFromText(int32_t tag, const CAXString& text) override;
    // The sheet's name as it stands (also when empty).
    const char* GetName(CAXString& text) const override;

    // Name and folder empty, report type 0, scope 0, data provider -1.
    void Clear();
    // Same name (exactly), report type, scope and data provider and, for a
    // local sheet only, the same folder.
    bool IsSameSheet(const CStyleSheet& other) const;
    // The file the sheet names: folder and name for scopes 2 and 3, the name
    // alone otherwise.
    void GetPath(CAXString& path) const;
    // Reads the file and classifies it (root, then the data provider of a
    // detail sheet). False, with nothing changed, when the file cannot be read.
    bool LoadAndClassify();
    // Report type 3 when the text names the report root, else 1 when it names
    // the record data root (both without regard to case); true when one was
    // found, false (type unchanged) otherwise.
    bool ClassifyByRoot(const CAXString& contents);
    // The first record kind word found between double quotes sets the data
    // provider; true when one was found, false (unchanged) otherwise.
    bool ClassifyDataProvider(const CAXString& contents);

    CAXString m_name;
    CAXString m_folder;
    // ReportType: 1 detail, 2 distribution, 3 list, 4 trend, 0 not classified.
    int16_t m_reportType = 0;
    int16_t m_scope = kStyleScopeNone;
    // ReportRecordType of a detail sheet; -1 none.
    int16_t m_dataProvider = -1;
};

// An owning list of sheets ordered by name (shorter names first).
// Wire form: i32 count (-1 = no list), then each sheet; no list header.
class CStyleSheetList : public CItemToTrackList {
public:
    explicit CStyleSheetList(int32_t recordKind = 0, int32_t contextValue = 0);
    ~CStyleSheetList() override;

    int32_t CompareItems(const void* a, const void* b) const override;
    // None: sheets are read by the list itself.
    CItemToTrack* CreateItem() const override;
    CItemToTrackList* CreateEmptyList() const override;
    bool WriteToBuffer(CAXReqBuffer& buffer) const override;
    // Appends the sheets read to those present, in wire order. False for a
    // missing list (count -1) and for a count the remaining bytes cannot hold.
    bool ReadFromBuffer(CAXReqBuffer& buffer) override;
    // Empties the target (deleting its sheets), then appends a copy of every sheet.
    virtual void CopyTo(CStyleSheetList& target) const;
    // Whether a sheet's name equals the text exactly.
    virtual bool ContainsName(const CAXString& name) const;
    // Whether a sheet of the list IsSameSheet the given one.
    virtual bool ContainsSheet(const CStyleSheet& sheet) const;

    // The first sheet whose name equals the text exactly; none when absent.
    CStyleSheet* FindByName(const CAXString& name) const;
    CStyleSheet* GetSheet(int32_t index) const { return static_cast<CStyleSheet*>(GetItem(index)); }
};

// The session lookup's four lists.
class CDetailStyleSheetList : public CStyleSheetList {
public:
    using CStyleSheetList::CStyleSheetList;
};
class CTrendStyleSheetList : public CStyleSheetList {
public:
    using CStyleSheetList::CStyleSheetList;
};
class CDistribStyleSheetList : public CStyleSheetList {
public:
    using CStyleSheetList::CStyleSheetList;
};
class CListStyleSheetList : public CStyleSheetList {
public:
    using CStyleSheetList::CStyleSheetList;
};
