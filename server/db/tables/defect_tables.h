// The defect tables of a project database: DEFECTS, DEFECTEVTS (workflow
// events of defects), DEFLOG (change history) and ATTACHMT (file attachments),
// with their columns, tags, the defect-number counter, and the operations that
// fill a row from a record and a record from the current row. One thread at a time.
#pragma once

#include "server/db/cb_db_tbl_generic.h"

class CAdvDynamicArray;
class CDefect;
class CDefectEvent;
class CDefectHistoryEvent;
class CFileAttachment;
class CNVBaseDateTime;

namespace ax::platform {
class Clock;
}

// Owner kinds of attachment rows: 'dfct' (a reported-by record of a defect)
// and 'devt' (a defect event), as 32-bit numbers.
inline constexpr int32_t kAttachmentOwnerDefect = 1684431732;
inline constexpr int32_t kAttachmentOwnerEvent = 1684371060;

class CCbDbTblDefect : public CCbDbTblGeneric {
public:
    bool InitTableDefinition(CCbDbConnection* connection) override;
    bool HasMemoFile() override { return true; }
    bool InitFieldsAndTags() override;
    // The next defect number := highest stored number + 1 (1 for none); false
    // when the highest number cannot be read.
    bool InitNextAvailableValues() override;
    // Fills the row from a CDefect. A defect whose record id is -1 is new and
    // also gets dateCreate, idCreateBy and DefectNum; every write stamps
    // dateModify with the current time. With the record's own stamps kept
    // (SetKeepsRecordStamps) every write takes the creation columns, the
    // number and dateModify from the defect instead. False for another record
    // class or when a column write failed (every column is still attempted).
    bool WriteRecordFields(CItemWithDBRecordId* record, int32_t extra) override;
    // Fills the defect from the current row; false when none is given.
    bool ReadDefect(CDefect* defect);
    // The clock of the creation and modification stamps (null: the system clock).
    void SetClock(const ax::platform::Clock* clock) { m_clock = clock; }
    // A converted defect keeps when and by whom it was created and changed.
    void SetKeepsRecordStamps(bool on) { m_keepsRecordStamps = on; }

    // Stores a date into dateEnter through a date-time.
    bool SetDateEntered(const CNVBaseDateTime& date);
    // The DefectNum of the live row with the highest number; 0 for none.
    // False when the tag is not bound or a column cannot be read.
    bool GetHighestDefectNumber(uint32_t& number);
    // Raises the next defect number to number, or (consulting the table)
    // sets it past the highest stored number; never past 2147483647 (the
    // numbers are used up there). Always true.
    bool UpdateNextDefectNumber(uint32_t number, bool consultTable);
    uint32_t GetNextDefectNumber() const { return m_nextDefectNumber; }

    TAG4* m_tagDefNum = nullptr;
    TAG4* m_tagStatus = nullptr;
    CAXField4 m_dateCreate, m_idCreateBy, m_dateModify, m_idModifyBy, m_defectNum, m_summary, m_status,
        m_initStatus, m_idType, m_idProduct, m_reference, m_idEnterBy, m_idDisposit, m_idPriority, m_idCompon,
        m_idSeverity, m_dateEnter, m_addLocat, m_idTicket;
    CAXField4Memo m_workaround, m_notify;

private:
    static constexpr uint32_t kNextNumberTop = 0x7FFFFFFF;
    void KeepNextNumberInRange();

    uint32_t m_nextDefectNumber = 1;
    const ax::platform::Clock* m_clock = nullptr;
    bool m_keepsRecordStamps = false;
};

class CCbDbTblDefectEvent : public CCbDbTblGeneric {
public:
    bool InitTableDefinition(CCbDbConnection* connection) override;
    bool HasMemoFile() override { return true; }
    bool InitFieldsAndTags() override;
    // Fills the row from a CDefectEvent of the defect ownerId; false for
    // another record class, an owner of -1 or a failed column write.
    bool WriteRecordFields(CItemWithDBRecordId* record, int32_t ownerId) override;
    // Fills the event from the current row (the date without its time; the
    // stored assignees are appended); false when none is given.
    bool ReadDefectEvent(CDefectEvent* event);

    // The event date, stored as a date-time.
    bool SetEventDate(const CNVBaseDateTime& date);
    // The assigned users as a blank-separated id list.
    bool SetAssignedUsers(const CAdvDynamicArray* ids);

    TAG4* m_tagDefRecId = nullptr;
    CAXField4 m_parentId, m_evtDefId, m_orderNum, m_evtMuParent, m_idUser, m_dateEvent, m_timeSpent,
        m_rsltState, m_genByType, m_creatorId, m_defAsgEff, m_ovrWf, m_ovrWfUsrId;
    CAXField4Memo m_notes, m_asgndUsers, m_relVersion;
};

class CCbDbTblDefectLog : public CCbDbTblGeneric {
public:
    bool InitTableDefinition(CCbDbConnection* connection) override;
    bool HasMemoFile() override { return true; }
    bool InitFieldsAndTags() override;
    // Fills the row from a CDefectHistoryEvent of the defect ownerId; false
    // for another record class, an owner of -1 or a failed column write.
    bool WriteRecordFields(CItemWithDBRecordId* record, int32_t ownerId) override;
    // Fills the entry from the current row (its date-time with the time);
    // false when none is given.
    bool ReadHistoryEvent(CDefectHistoryEvent* entry);

    TAG4* m_tagDefRecId = nullptr;
    CAXField4 m_idDefRec, m_idUser, m_dateLog;
    CAXField4Memo m_notes;
};

class CCbDbTblFileAttachment : public CCbDbTblGeneric {
public:
    bool InitTableDefinition(CCbDbConnection* connection) override;
    bool HasMemoFile() override { return false; }
    bool InitFieldsAndTags() override;
    // Fills the row from a CFileAttachment of the owner (record id and kind:
    // kAttachmentOwnerDefect or kAttachmentOwnerEvent). Attachments are only
    // stored with an owner, so the plain WriteRecordFields keeps refusing.
    // False for another record class or a failed column write.
    bool WriteRecordFieldsWithOwner(CItemWithDBRecordId* record, int32_t ownerId, int32_t ownerKind) override;
    // Fills the attachment from the current row: the stored name goes
    // through SetPath, which also gives the file name. False when none is given.
    bool ReadAttachment(CFileAttachment* attachment);

    TAG4* m_tagEntIdRec = nullptr;
    CAXField4 m_entityRid, m_entityType, m_type, m_fileName, m_macType, m_macCreator, m_dateCreate,
        m_dateModify, m_fileSize, m_archvFile, m_compressed;
};
