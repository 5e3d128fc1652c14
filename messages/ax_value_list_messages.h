// The value list messages: the desktop client fetches a pop-up field's value
// list for editing with its edit lock and stores it back whole; web clients
// edit a value list on the server step by step (open, add, move, sort,
// delete, check, save, cancel). One thread at a time per message.
#pragma once

#include <cstdint>

#include "messages/ax_message_parts.h"

class CFieldItemNameEditObjList;
class CRecordLock;

constexpr uint16_t kAXTypeGetFieldItemNameEditObjList = 65;
constexpr uint16_t kAXTypeSaveFieldItemNameEditObjList = 66;
constexpr uint16_t kAXTypeLoadEditPopupList = 151;
constexpr uint16_t kAXTypeCancelEditPopupList = 152;
constexpr uint16_t kAXTypeSaveEditPopupList = 153;
constexpr uint16_t kAXTypeMoveEditPopupList = 154;
constexpr uint16_t kAXTypeSortEditPopupList = 155;
constexpr uint16_t kAXTypeAddEditPopupList = 156;
constexpr uint16_t kAXTypeDeleteEditPopupList = 157;
constexpr uint16_t kAXTypeDeleteCheckPopupList = 158;

// Registers the classes of this family with the message factory; true.
bool RegisterValueListMessages();

// A value list in its editable form: i32 list code (0 for no list), then,
// when the code is not 0, the list's own write. The reader makes the list for
// that code and owns it.
struct AXEditableValueList {
    AXOwnedObject<CFieldItemNameEditObjList> list;
    void Write(CAXReqBuffer& buffer) const;
    // False when the list's read refused the body.
    bool Read(CAXReqBuffer& buffer);
};

// Type 65: i32 list code.
class CAXRequestGetFieldItemNameEditObjList : public CAXRequestWithFields {
public:
    CAXRequestGetFieldItemNameEditObjList();
    bool Reset() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;

    int32_t m_listCode = 0;
};

// Type 65 response: u8 only session, the value list, the lock of another holder.
class CAXRequestGetFieldItemNameEditObjListResp : public CAXRequestResponse {
public:
    CAXRequestGetFieldItemNameEditObjListResp();
    ~CAXRequestGetFieldItemNameEditObjListResp() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;

    uint8_t m_onlySession = 0;
    AXEditableValueList m_valueList;
    AXOwnedObject<CRecordLock> m_lock;
    // Last: the change stamp of the record as read (0 from an older server).
    int32_t m_stamp = 0;
};

// Type 66: the value list (list code 0 when none).
class CAXRequestSaveFieldItemNameEditObjList : public CAXRequestWithFields {
public:
    CAXRequestSaveFieldItemNameEditObjList();
    ~CAXRequestSaveFieldItemNameEditObjList() override;
    bool Reset() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;

    AXEditableValueList m_valueList;
    // Last: the change stamp the editor read; 0 (an older client) is not compared.
    int32_t m_stamp = 0;
};

// Type 151: i32 list code, i32 field id.
class CAXRequestLoadEditPopupList : public CAXRequestWithFields {
public:
    CAXRequestLoadEditPopupList();
    bool Reset() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;

    int32_t m_listCode = 0;
    int32_t m_fieldId = 0;
};

class CAXResponseLoadEditPopupList : public CAXRequestResponse {
public:
    CAXResponseLoadEditPopupList();
    ~CAXResponseLoadEditPopupList() override;
    bool Reset() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;

    int32_t m_value0 = 0;
    int32_t m_listCode = 0;
    int32_t m_fieldId = 0;
    CAXString m_fieldName;
    uint8_t m_locked = 0;
    uint8_t m_ownLock = 0;
    CAXString m_lockHolder;
    int32_t m_value1 = 0;
    int32_t m_value2 = 1;
    CAXString m_longName;
    CAXString m_fieldCode;
    int32_t m_position = 0;
    // Behind a presence byte; the server points it at the session's list.
    AXEditableValueList m_valueList;
};

// Type 152: i32 list code.
class CAXRequestCancelEditPopupList : public CAXRequestWithFields {
public:
    CAXRequestCancelEditPopupList();
    bool Reset() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;

    int32_t m_listCode = 0;
};

// Type 153: list code, i32, field id, temporary id counter, short name, long
// name, field code, position.
class CAXRequestSaveEditPopupList : public CAXRequestWithFields {
public:
    CAXRequestSaveEditPopupList();
    bool Reset() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;

    int32_t m_listCode = 0;
    int32_t m_value = 0;
    int32_t m_fieldId = 0;
    int32_t m_tempIdCounter = 0;
    CAXString m_shortName;
    CAXString m_longName;
    CAXString m_fieldCode;
    int32_t m_position = 0;
};

// Type 154: list code, from position, to position, item text.
class CAXRequestMoveEditPopupList : public CAXRequestWithFields {
public:
    CAXRequestMoveEditPopupList();
    bool Reset() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;

    int32_t m_listCode = 0;
    int32_t m_from = 0;
    int32_t m_to = 0;
    CAXString m_text;
};

// Type 155: list code, order (1 ascending, else descending).
class CAXRequestSortEditPopupList : public CAXRequestWithFields {
public:
    CAXRequestSortEditPopupList();
    bool Reset() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;

    int32_t m_listCode = 0;
    int32_t m_order = 0;
};

// Type 156: list code, position (0 first, beyond the end appends), item text.
class CAXRequestAddEditPopupList : public CAXRequestWithFields {
public:
    CAXRequestAddEditPopupList();
    bool Reset() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;

    int32_t m_listCode = 0;
    int32_t m_position = 0;
    CAXString m_text;
};

// Type 157: list code, position, replacement (0 none, -4 stored unmarked,
// else the position of the replacing item).
class CAXRequestDeleteEditPopupList : public CAXRequestWithFields {
public:
    CAXRequestDeleteEditPopupList();
    bool Reset() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;

    int32_t m_listCode = 0;
    int32_t m_position = 0;
    int32_t m_replacement = 0;
};

// Type 158: list code, position.
class CAXRequestDeleteCheckPopupList : public CAXRequestWithFields {
public:
    CAXRequestDeleteCheckPopupList();
    bool Reset() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;

    int32_t m_listCode = 0;
    int32_t m_position = 0;
};

// Type 158 response: i32 deleted (1 when the item is already marked deleted).
class CAXResponseDeleteCheckPopupList : public CAXRequestResponse {
public:
    CAXResponseDeleteCheckPopupList();
    bool Reset() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;

    int32_t m_deleted = 0;
};
