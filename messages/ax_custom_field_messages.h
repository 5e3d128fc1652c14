// The custom field and field default messages: the desktop client fetches
// the custom field definitions (or the definitions whose required flags and
// defaults are edited) with their edit lock and stores them back whole; web
// clients edit custom fields and field defaults on the server step by step.
// One thread at a time per message.
#pragma once

#include <cstdint>

#include "messages/ax_message_parts.h"
#include "model/field_display_name.h"

class CAXFieldDefinitionEditObj;
class CAXFieldDefinitionListEditObj;
class CRecordLock;

constexpr uint16_t kAXTypeGetCustomFieldDefinitionEditObjList = 99;
constexpr uint16_t kAXTypeSaveCustomFieldDefinitionEditObjList = 100;
constexpr uint16_t kAXTypeLoadEditFieldDefaultList = 133;
constexpr uint16_t kAXTypeUpdateFieldDefaultList = 134;
constexpr uint16_t kAXTypeSaveEditFieldDefaultList = 135;
constexpr uint16_t kAXTypeCancelEditFieldDefaultList = 136;
constexpr uint16_t kAXTypeLoadEditCustomFields = 163;
constexpr uint16_t kAXTypeCancelEditCustomFields = 164;
constexpr uint16_t kAXTypeSaveEditCustomFields = 165;
constexpr uint16_t kAXTypeMoveEditCustomFields = 166;
constexpr uint16_t kAXTypeAddCustomField = 167;
constexpr uint16_t kAXTypeDeleteEditCustomFields = 168;
constexpr uint16_t kAXTypeGetFieldDefListForReqFldsDefValsEdit = 215;
constexpr uint16_t kAXTypeSaveReqFldsDefValsEdit = 216;
constexpr uint16_t kAXTypeUpdateCustomFieldsOptions = 239;
constexpr uint16_t kAXTypeEditCustomField = 240;
constexpr uint16_t kAXTypeEndCustomFieldEdit = 241;

// Registers the classes of this family with the message factory; true.
bool RegisterCustomFieldMessages();

// Type 99: i32 record kind, i32 value.
class CAXRequestGetCustomFieldDefinitionEditObjList : public CAXRequestWithFields {
public:
    CAXRequestGetCustomFieldDefinitionEditObjList();
    bool Reset() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;

    int32_t m_kind = 0;
    int32_t m_value = 0;
};

// Type 99 response: u8 only session, the definitions, i16 custom fields
// option, the lock of another holder.
class CAXRequestGetCustomFieldDefinitionEditObjListResp : public CAXRequestResponse {
public:
    CAXRequestGetCustomFieldDefinitionEditObjListResp();
    ~CAXRequestGetCustomFieldDefinitionEditObjListResp() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;

    uint8_t m_onlySession = 0;
    AXOwnedObject<CAXFieldDefinitionListEditObj> m_definitions;
    int16_t m_option = 0;
    AXOwnedObject<CRecordLock> m_lock;
    // Last: the change stamp of the record as read (0 from an older server).
    int32_t m_stamp = 0;
};

// Type 100: the definitions, i16 custom fields option.
class CAXRequestSaveCustomFieldDefinitionEditObjList : public CAXRequestWithFields {
public:
    CAXRequestSaveCustomFieldDefinitionEditObjList();
    ~CAXRequestSaveCustomFieldDefinitionEditObjList() override;
    bool Reset() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;

    AXOwnedObject<CAXFieldDefinitionListEditObj> m_definitions;
    int16_t m_option = 0;
    // Last: the change stamp the editor read; 0 (an older client) is not compared.
    int32_t m_stamp = 0;
};

// Type 215: i32 record kind.
class CAXRequestGetFieldDefListForReqFldsDefValsEdit : public CAXRequestWithFields {
public:
    CAXRequestGetFieldDefListForReqFldsDefValsEdit();
    bool Reset() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;

    int32_t m_kind = 0;
};

class CAXRequestGetFieldDefListForReqFldsDefValsEditResp : public CAXRequestResponse {
public:
    CAXRequestGetFieldDefListForReqFldsDefValsEditResp();
    ~CAXRequestGetFieldDefListForReqFldsDefValsEditResp() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;

    AXOwnedObject<CAXFieldDefinitionListEditObj> m_definitions;
    AXOwnedObject<CRecordLock> m_lock;
    // Last: the change stamp of the record as read (0 from an older server).
    int32_t m_stamp = 0;
};

// Type 216: the definitions, i32 value.
class CAXRequestSaveReqFldsDefValsEdit : public CAXRequestWithFields {
public:
    CAXRequestSaveReqFldsDefValsEdit();
    ~CAXRequestSaveReqFldsDefValsEdit() override;
    bool Reset() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;

    AXOwnedObject<CAXFieldDefinitionListEditObj> m_definitions;
    int32_t m_value = 0;
    // Last: the change stamp the editor read; 0 (an older client) is not compared.
    int32_t m_stamp = 0;
};

// Type 163: two i32 values, i32 record kind ('dfct' or 'wflw').
class CAXRequestLoadEditCustomFields : public CAXRequestWithFields {
public:
    CAXRequestLoadEditCustomFields();
    bool Reset() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;

    int32_t m_value1 = 0;
    int32_t m_value2 = 0;
    int32_t m_kind = 0;
};

class CAXResponseLoadEditCustomFields : public CAXRequestResponse {
public:
    CAXResponseLoadEditCustomFields();
    ~CAXResponseLoadEditCustomFields() override;
    bool Reset() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;

    int32_t m_value1 = 0;
    int32_t m_value2 = 0;
    CAXString m_text;
    uint8_t m_locked = 0;   // 89 held by another user, 78 not
    uint8_t m_ownLock = 0;  // 89 the requester holds the whole-database lock, 78 not
    CAXString m_lockHolder;
    int16_t m_option = 0;
    int32_t m_value3 = 0;
    AXOwnedObject<CAXDropdownData> m_customFields;
    int32_t m_value4 = 1;
};

// Type 164: i32 value.
class CAXRequestCancelEditCustomFields : public CAXRequestWithFields {
public:
    CAXRequestCancelEditCustomFields();
    bool Reset() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;

    int32_t m_value = 0;
};

// Type 165: i16 custom fields option, u8, i32 record kind.
class CAXRequestSaveEditCustomFields : public CAXRequestWithFields {
public:
    CAXRequestSaveEditCustomFields();
    bool Reset() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;

    int16_t m_option = 0;
    uint8_t m_flag = 0;
    int32_t m_kind = 0;
};

// Type 166: i32 record kind, i32 field id, u8 direction, i16 option.
class CAXRequestMoveEditCustomFields : public CAXRequestWithFields {
public:
    CAXRequestMoveEditCustomFields();
    bool Reset() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;

    int32_t m_kind = 0;
    int32_t m_fieldId = 0;
    uint8_t m_direction = 0;
    int16_t m_option = 0;
};

// Type 167: position, short name, field type, field options, maximum size,
// long name, field code, record kind.
class CAXRequestAddCustomField : public CAXRequestWithFields {
public:
    CAXRequestAddCustomField();
    bool Reset() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;

    int32_t m_position = 0;
    CAXString m_shortName;
    int32_t m_fieldType = 0;
    int32_t m_fieldOptions = 0;
    int32_t m_maxSize = 0;
    CAXString m_longName;
    CAXString m_fieldCode;
    int32_t m_kind = 0;
};

class CAXResponseAddCustomField : public CAXRequestResponse {
public:
    CAXResponseAddCustomField();
    bool Reset() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;

    int32_t m_value = 0;
};

// Type 168: i32 field id, i16 option, u8 switch (1 toggles Active instead of
// deleting), i32 record kind.
class CAXRequestDeleteEditCustomFields : public CAXRequestWithFields {
public:
    CAXRequestDeleteEditCustomFields();
    bool Reset() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;

    int32_t m_fieldId = 0;
    int16_t m_option = 0;
    uint8_t m_switch = 0;
    int32_t m_kind = 0;
};

// Type 239: i16 custom fields option.
class CAXRequestUpdateCustomFieldsOptions : public CAXRequestWithFields {
public:
    CAXRequestUpdateCustomFieldsOptions();
    bool Reset() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;

    int16_t m_option = 0;
};

// Type 240: i32 field id, i32 record kind.
class CAXReqEditCustomField : public CAXRequestWithFields {
public:
    CAXReqEditCustomField();
    bool Reset() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;

    int32_t m_fieldId = 0;
    int32_t m_kind = 0;
};

// Type 240 response: the definition, i16, field display names, u8 own lock, i32.
class CAXReqEditCustomFieldResp : public CAXRequestResponse {
public:
    CAXReqEditCustomFieldResp();
    ~CAXReqEditCustomFieldResp() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;

    AXOwnedObject<CAXFieldDefinitionEditObj> m_definition;
    int16_t m_value = 0;
    CFieldDisplayNameLookupList m_displayNames;
    uint8_t m_ownLock = 0;
    int32_t m_value2 = 0;
};

// Type 241: short name, long name, field code, new position, i32, field
// options, maximum size, record kind, old position.
class CAXReqEndCustomFieldEdit : public CAXRequestWithFields {
public:
    CAXReqEndCustomFieldEdit();
    bool Reset() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;

    CAXString m_shortName;
    CAXString m_longName;
    CAXString m_fieldCode;
    int32_t m_newPosition = 0;
    int32_t m_value = 0;
    int32_t m_fieldOptions = 0;
    int32_t m_maxSize = 0;
    int32_t m_kind = 0;
    int32_t m_oldPosition = 0;
};

// Type 133: i16, i32 record kind (default 'dfct').
class CAXRequestLoadEditFieldDefaultList : public CAXRequestWithFields {
public:
    CAXRequestLoadEditFieldDefaultList();
    bool Reset() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;

    int16_t m_value = 0;
    int32_t m_kind = 0;
};

// Type 133 response: list availability flags, locked flag, holder, i16,
// optional choices, optional definitions.
class CAXResponseLoadEditFieldDefaultList : public CAXRequestResponse {
public:
    CAXResponseLoadEditFieldDefaultList();
    ~CAXResponseLoadEditFieldDefaultList() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;

    int16_t m_listFlags = 0;
    uint8_t m_locked = 0;
    CAXString m_lockHolder;
    int16_t m_value = 0;
    AXOwnedObject<CAXDropdownData> m_choices;
    AXOwnedObject<CAXFieldDefinitionListEditObj> m_definitions;
};

// Type 134: i16 page, the values of that page.
class CAXRequestUpdateFieldDefaultList : public CAXRequestWithFields {
public:
    CAXRequestUpdateFieldDefaultList();
    ~CAXRequestUpdateFieldDefaultList() override;
    bool Reset() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;

    int16_t m_page = 0;
    AXOwnedObject<CAXFieldDefinitionListEditObj> m_definitions;
};

class CAXRequestSaveEditFieldDefaultList : public CAXRequestWithoutFields {
public:
    CAXRequestSaveEditFieldDefaultList() : CAXRequestWithoutFields(kAXTypeSaveEditFieldDefaultList) {}
};

class CAXRequestCancelEditFieldDefaultList : public CAXRequestWithoutFields {
public:
    CAXRequestCancelEditFieldDefaultList() : CAXRequestWithoutFields(kAXTypeCancelEditFieldDefaultList) {}
};
