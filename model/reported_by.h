// Reported-by records: one per report of a defect's problem (who found it,
// when, in which version, how to reproduce it, on which configuration, with
// which files). One thread at a time.
#pragma once

#include <cstdint>

#include "foundation/values/ax_array.h"
#include "foundation/values/ax_datetime.h"
#include "foundation/values/ax_string.h"
#include "model/attachment.h"
#include "model/record_base.h"

class CAXFieldDefinitionList;
class CAXFile;
class CFieldSecurityList;
class CNVLookup;

// Configuration kinds.
constexpr int16_t kConfigUsersComputer = 1;
constexpr int16_t kConfigStored = 2;

// Wire form (written by WriteToBuffer, which the defect calls directly): the
// base record, i16 sequence number, i32 found-by id, string contact, date
// found, string version, string description, i32 reproduced id, string steps,
// string other hardware and software, i16 configuration kind, i32
// configuration id only for kind 2, i32 attachment count, the attachments.
class CReportedByRecord : public CItemWithDBRecordId {
public:
    // The longest texts of the record's fixed-width fields (their columns).
    static constexpr int32_t kVersionFoundMax = 32;
    static constexpr int32_t kContactMax = 63;

    CReportedByRecord();
    ~CReportedByRecord() override;

    bool WriteToBuffer(CAXReqBuffer& buffer) const override;
    // Deletes the attachments held first; false for a short read.
    bool ReadFromBuffer(CAXReqBuffer& buffer) override;

    // Plain text of the visible fields through the output, CR LF line breaks.
    virtual void FormatText(CRecordTextOutput& output, CNVLookup* lookup, int32_t option,
                            const CFieldSecurityList* fieldSecurity) const;
    // The record as an HTML table for detail views and reports.
    virtual void WriteHtml(CAXFile* output, CNVLookup* lookup, int32_t option,
                           const CFieldSecurityList* fieldSecurity) const;

    // Any kind other than 2 clears the stored configuration id.
    void SetConfigKind(int16_t kind);
    void SetConfigId(int32_t id) { m_configId = id; }
    void SetReproduced(int32_t id) { m_reproducedId = id; }
    void AddAttachment(CFileAttachment* attachment);
    // Removes without deleting; false when the record does not hold it.
    bool RemoveAttachmentFromRecord(CFileAttachment* attachment);
    int32_t GetAttachmentCount() const { return m_attachments.GetCount(); }
    CFileAttachment* GetAttachmentAt(int32_t index) const { return m_attachments.GetAttachment(index); }

    // The project's defaults of the defect fields 9, 8, 12, 11 and 13 (the
    // definitions whose AllowDeflt is set).
    void ApplyReportedByDefaults(CNVLookup* lookup, int32_t currentUserId);

    // --- server side (defect_server_ops.cpp)
    // A deep copy: record id, finder, date found, texts, reproduced value,
    // configuration, sequence number and a copy of each attachment.
    CReportedByRecord* Clone() const;
    // Deletes and removes the attachment; false for an index outside 1..count.
    bool DeleteAttachmentAt(int32_t index);

    int16_t m_sequence = 0;
    int32_t m_foundBy = 0;
    CAXString m_contact;
    CNVDate m_dateFound;
    CAXString m_versionFound;
    CAXString m_description;
    int32_t m_reproducedId = 0;
    CAXString m_steps;
    CAXString m_otherHwSw;
    int16_t m_configKind = kConfigUsersComputer;
    int32_t m_configId = 0;
    CFileAttachmentList m_attachments;
};

// A plain list of reported-by records; the defect owns and orders them.
class CReportedByRecordList : public LList {
public:
    CReportedByRecord* GetRecord(int32_t index) const {
        return static_cast<CReportedByRecord*>(GetItemPtrAt(index));
    }
    // The record with that id and its 1-based index; none and 0 when absent.
    CReportedByRecord* FindById(int32_t recordId, int32_t* index) const;
};

// The session lookup's field definitions; none without one.
const CAXFieldDefinitionList* FieldDefinitions(const CNVLookup* lookup);

// The name of a pick-list value; empty when the lookup lacks it.
CAXString PickListItemName(CNVLookup* lookup, int32_t listCode, int32_t id);
// The name of a record of a list the lookup holds ('scfg', 'ugrp', ...); empty when absent.
CAXString LookupRecordName(CNVLookup* lookup, int32_t listCode, int32_t id);
