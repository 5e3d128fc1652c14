// Source-control file links of records and the source-control server's
// requests to attach a file to defects. One thread at a time.
#pragma once

#include <cstdint>

#include "foundation/values/ax_array.h"
#include "foundation/values/ax_datetime.h"
#include "foundation/values/ax_string.h"
#include "model/record_base.h"

// A source file linked to a record. Wire form: the base record, string file
// name, string second text (the version), date-time.
class SCCFileRecord : public CItemWithDBRecordId {
public:
    // The longest file name and version text the link holds (their columns).
    static constexpr int32_t kFileNameMax = 255;
    static constexpr int32_t kVersionMax = 255;

    SCCFileRecord();
    ~SCCFileRecord() override;
    bool WriteToBuffer(CAXReqBuffer& buffer) const override;
    bool ReadFromBuffer(CAXReqBuffer& buffer) override;
    // Appends the text to the record's comment (its second text), with ", "
    // in front when the comment is not empty.
    void AppendComment(const CAXString& text);

    CAXString m_fileName;
    // The second text: the record's comment, in which the server keeps the version.
    CAXString m_version;
    CNVDateTime m_date;
};

// The owning list of a record's source-control links, newest first.
// Wire form: i32 count (-1 = none), then every link.
class SCCFileList : public LList {
public:
    SCCFileList() = default;
    SCCFileList(const SCCFileList&) = delete;
    SCCFileList& operator=(const SCCFileList&) = delete;
    ~SCCFileList() override;

    SCCFileRecord* GetFile(int32_t index) const;
    // Inserts at the front; nothing for none.
    void AddFile(SCCFileRecord* file);
    // The link whose file name equals the text and its 1-based position; none (0) when absent.
    SCCFileRecord* FindByName(const CAXString& fileName, int32_t* position) const;
    // Appends at the end and takes the record over; false for none.
    bool Append(SCCFileRecord* file);
    // The first link with that record id; none when absent.
    SCCFileRecord* FindById(int32_t recordId) const;
    // The first link whose path equals the text exactly; none when absent.
    SCCFileRecord* FindByPath(const CAXString& path) const { return FindByName(path, nullptr); }
    // Marks the link of that path deleted (the server deletes it when the
    // record is saved); false when no link has that path.
    bool MarkRemovedByPath(const CAXString& path);
    bool MarkRemoved(const SCCFileRecord& file) { return MarkRemovedByPath(file.m_fileName); }
    // Two links are equal with the same path and, when full, the same
    // revisions and exactly the same time.
    static bool Equals(const SCCFileRecord& a, const SCCFileRecord& b, bool full);
    // Empties the target, then appends a copy of every link (path, revisions,
    // time; the copies are not stored records).
    void CopyTo(SCCFileList& target) const;
    void DeleteAll();
    bool WriteToBuffer(CAXReqBuffer& buffer) const;
    // Empties the list, then reads the links in their written order (so a
    // record copied through a buffer keeps its order). False for count -1 or a
    // count the remaining bytes cannot hold.
    bool ReadFromBuffer(CAXReqBuffer& buffer);
};

// One file the source-control server asks to attach to defects.
// Wire form: string path, i32 n, n × i32 defect ids, i32 version, date-time, string.
class CAttachSCMFileToDefect {
public:
    CAttachSCMFileToDefect();
    virtual ~CAttachSCMFileToDefect();
    void WriteToBuffer(CAXReqBuffer& buffer) const;
    // False for a short read or an id count the remaining bytes cannot hold.
    bool ReadFromBuffer(CAXReqBuffer& buffer);

    CAXString m_filePath;
    CAdvDynamicArray m_defectIds;
    int32_t m_version = 0;
    CNVDateTime m_date;
    CAXString m_text;
};

// Owns its references. Wire form: i32 count (-1 = no list), then each.
class CAttachSCMFileToDefectList : public LList {
public:
    CAttachSCMFileToDefectList() = default;
    CAttachSCMFileToDefectList(const CAttachSCMFileToDefectList&) = delete;
    CAttachSCMFileToDefectList& operator=(const CAttachSCMFileToDefectList&) = delete;
    ~CAttachSCMFileToDefectList() override;

    CAttachSCMFileToDefect* GetReference(int32_t index) const;
    void DeleteAllItems();
    void WriteToBuffer(CAXReqBuffer& buffer) const;
    // Empties the list first. Count -1 reports failure and leaves it empty.
    bool ReadFromBuffer(CAXReqBuffer& buffer);
};

// A source-control project path of the project's integration settings: a
// record base that may be absent and the path.
class SCCIProjectPathRecord {
public:
    virtual ~SCCIProjectPathRecord();
    // u8 flag, the record base when the flag is 1, the path.
    void WriteToBuffer(CAXReqBuffer& buffer) const;
    bool ReadFromBuffer(CAXReqBuffer& buffer);

    uint8_t m_hasRecord = 1;
    CItemWithDBRecordId m_record;
    CAXString m_path;
};

// Owns its paths. Wire form: i32 count (-1 = none), then each path with the
// list's record flag.
class SCCIProjectPathRecordList : public LList {
public:
    SCCIProjectPathRecordList() = default;
    SCCIProjectPathRecordList(const SCCIProjectPathRecordList&) = delete;
    SCCIProjectPathRecordList& operator=(const SCCIProjectPathRecordList&) = delete;
    ~SCCIProjectPathRecordList() override;

    SCCIProjectPathRecord* GetPath(int32_t index) const {
        return static_cast<SCCIProjectPathRecord*>(GetItemPtrAt(index));
    }
    // Takes the path over.
    void AddPath(SCCIProjectPathRecord* path) { AppendItem(&path); }
    void DeleteAll();
    void EmptyListAndDeleteContents() { DeleteAll(); }
    // Replaces the contents by a copy of the source's paths (through their
    // wire form, with the source's record flag); nothing for none or itself.
    void CopyFrom(const SCCIProjectPathRecordList* source);
    // Whether some path equals the text exactly.
    bool ContainsPath(const CAXString& path) const;
    bool WriteToBuffer(CAXReqBuffer& buffer) const;
    // Appends what it reads; false for count -1 or a count the bytes cannot hold.
    bool ReadFromBuffer(CAXReqBuffer& buffer);

    uint8_t m_recordFlag = 1;
};

// The project's database-wide source-control options: the check-in comment
// template, "get for all folders at once", "include option to enter fix
// event" and the fix event's record id. Wire form: string, u8, u8, i32.
class CAXSccSpecificDbOptions {
public:
    virtual ~CAXSccSpecificDbOptions();
    void WriteToBuffer(CAXReqBuffer& buffer) const;
    // True; a cut-short buffer leaves the missing fields 0 and empty.
    bool ReadFromBuffer(CAXReqBuffer& buffer);

    CAXString m_checkInTemplate;
    uint8_t m_getAllDirsAtOnce = 1;
    uint8_t m_includeFixEvent = 0;
    int32_t m_fixEventId = 0;
};
