// Tables of custom field values: CUSTMVAL (values of defects) and CSTDEVTVAL
// (values of defect events), both on CbDbTblCustomFieldValueBase, which stores
// a CCustomValue under an owner id. One thread at a time.
#pragma once

#include "server/db/cb_db_tbl_generic.h"

class CCustomValue;

class CbDbTblCustomFieldValueBase : public CCbDbTblGeneric {
public:
    bool HasMemoFile() override { return false; }
    bool InitFieldsAndTags() override;
    // Fills the current row from a CCustomValue owned by ownerId; false for
    // another record class or owner -1.
    bool WriteRecordFields(CItemWithDBRecordId* record, int32_t ownerId) override;
    // Fills the value from the current row; false when none is given.
    virtual bool ReadCustomValue(CCustomValue* value);

    TAG4* m_tagOwner = nullptr;
    CAXField4 m_owner;
    CAXField4 m_idCustRec;
    CAXField4 m_custValue;

protected:
    // The owner column and secondary tag of the derived table.
    virtual const char* OwnerColumn() const = 0;
    virtual const char* OwnerTag() const = 0;
};

// CUSTMVAL: the custom values of defects, owner column idDefRec.
class CCbDbTblCustomFieldValue : public CbDbTblCustomFieldValueBase {
public:
    bool InitTableDefinition(CCbDbConnection* connection) override;

protected:
    const char* OwnerColumn() const override { return "idDefRec"; }
    const char* OwnerTag() const override { return "tDefRecId"; }
};

// CSTDEVTVAL: the custom values of defect events, owner column idDefEvt.
class CbDbTblCustomDefectEventFields : public CbDbTblCustomFieldValueBase {
public:
    bool InitTableDefinition(CCbDbConnection* connection) override;

protected:
    const char* OwnerColumn() const override { return "idDefEvt"; }
    const char* OwnerTag() const override { return "tDEvtRecId"; }
};
