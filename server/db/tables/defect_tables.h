// The defect tables of a project database: DEFECTS, DEFECTEVTS (workflow
// events of defects), DEFLOG (change history) and ATTACHMT (file attachments),
// with their columns, tags and the defect-number counter. One thread at a time.
#pragma once

#include "server/db/cb_db_tbl_generic.h"

class CAdvDynamicArray;
class CNVBaseDateTime;

class CCbDbTblDefect : public CCbDbTblGeneric {
public:
    bool InitTableDefinition(CCbDbConnection* connection) override;
    bool HasMemoFile() override { return true; }
    bool InitFieldsAndTags() override;
    // The next defect number := highest stored number + 1 (1 for none); false
    // when the highest number cannot be read.
    bool InitNextAvailableValues() override;

    // Stores a date into dateEnter through a date-time.
    bool SetDateEntered(const CNVBaseDateTime& date);
    // The DefectNum of the live row with the highest number; 0 for none.
    // False when the tag is not bound or a column cannot be read.
    bool GetHighestDefectNumber(uint32_t& number);
    // Raises the next defect number to number, or (consulting the table)
    // sets it past the highest stored number. Always true.
    bool UpdateNextDefectNumber(uint32_t number, bool consultTable);
    uint32_t GetNextDefectNumber() const { return m_nextDefectNumber; }

    TAG4* m_tagDefNum = nullptr;
    TAG4* m_tagStatus = nullptr;
    CAXField4 m_dateCreate, m_idCreateBy, m_dateModify, m_idModifyBy, m_defectNum, m_summary, m_status,
        m_initStatus, m_idType, m_idProduct, m_reference, m_idEnterBy, m_idDisposit, m_idPriority, m_idCompon,
        m_idSeverity, m_dateEnter, m_addLocat, m_idTicket;
    CAXField4Memo m_workaround, m_notify;

private:
    uint32_t m_nextDefectNumber = 1;
};

class CCbDbTblDefectEvent : public CCbDbTblGeneric {
public:
    bool InitTableDefinition(CCbDbConnection* connection) override;
    bool HasMemoFile() override { return true; }
    bool InitFieldsAndTags() override;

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

    TAG4* m_tagDefRecId = nullptr;
    CAXField4 m_idDefRec, m_idUser, m_dateLog;
    CAXField4Memo m_notes;
};

class CCbDbTblFileAttachment : public CCbDbTblGeneric {
public:
    bool InitTableDefinition(CCbDbConnection* connection) override;
    bool HasMemoFile() override { return false; }
    bool InitFieldsAndTags() override;

    TAG4* m_tagEntIdRec = nullptr;
    CAXField4 m_entityRid, m_entityType, m_type, m_fileName, m_macType, m_macCreator, m_dateCreate,
        m_dateModify, m_fileSize, m_archvFile, m_compressed;
};
