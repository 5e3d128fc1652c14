// The field display name and field relationship messages: the desktop client
// fetches the display names or the relationships with their edit lock and
// stores them back whole; web clients open the display names and edit the
// relationships on the server step by step. One thread at a time per message.
#pragma once

#include <cstdint>

#include "messages/ax_message_parts.h"

class CFieldDisplayNameList;
class CRecordLock;
class CRelationalFieldRecordList;

constexpr uint16_t kAXTypeGetFieldRelationships = 127;
constexpr uint16_t kAXTypeSaveFieldRelationships = 128;
constexpr uint16_t kAXTypeLoadFormFieldRelationships = 137;
constexpr uint16_t kAXTypeLoadEditFieldRelationships = 138;
constexpr uint16_t kAXTypeUpdateFieldValueRelationshipsOld = 140;
constexpr uint16_t kAXTypeUpdateFieldValueRelationships = 141;
constexpr uint16_t kAXTypeSaveEditFieldRelationships = 142;
constexpr uint16_t kAXTypeCancelEditFieldRelationships = 143;
constexpr uint16_t kAXTypeCancelTempFieldRelationships = 159;
constexpr uint16_t kAXTypeAddFieldRelationships = 161;
constexpr uint16_t kAXTypeGetFieldDisplayNameList = 176;
constexpr uint16_t kAXTypeSaveFieldDisplayNameList = 177;
constexpr uint16_t kAXTypeLoadEditFieldDisplayNameList = 178;

// Registers the classes of this family with the message factory; true.
bool RegisterFieldNameMessages();

// The relationship list of 127 and 128: written behind a presence byte only
// when it holds a relationship. The reader always ends with a list it owns.
struct AXRelationshipList {
    AXRelationshipList();
    AXOwnedObject<CRelationalFieldRecordList> list;
    void Write(CAXReqBuffer& buffer) const;
    bool Read(CAXReqBuffer& buffer);
};

class CAXRequestGetFieldDisplayNameList : public CAXRequestWithoutFields {
public:
    CAXRequestGetFieldDisplayNameList() : CAXRequestWithoutFields(kAXTypeGetFieldDisplayNameList) {}
};

// Type 176 response: the display names, the lock of another holder.
class CAXRequestGetFieldDisplayNameListResp : public CAXRequestResponse {
public:
    CAXRequestGetFieldDisplayNameListResp();
    ~CAXRequestGetFieldDisplayNameListResp() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;

    AXOwnedObject<CFieldDisplayNameList> m_names;
    AXOwnedObject<CRecordLock> m_lock;
    // Last: the change stamp of the record as read (0 from an older server).
    int32_t m_stamp = 0;
};

// Type 177: the display names.
class CAXRequestSaveFieldDisplayNameList : public CAXRequestWithFields {
public:
    CAXRequestSaveFieldDisplayNameList();
    ~CAXRequestSaveFieldDisplayNameList() override;
    bool Reset() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;

    AXOwnedObject<CFieldDisplayNameList> m_names;
    // Last: the change stamp the editor read; 0 (an older client) is not compared.
    int32_t m_stamp = 0;
};

class CAXRequestLoadEditFieldDisplayNameList : public CAXRequestWithoutFields {
public:
    CAXRequestLoadEditFieldDisplayNameList() : CAXRequestWithoutFields(kAXTypeLoadEditFieldDisplayNameList) {}
};

// Type 178 response: list availability flags, the display names, locked flag, holder.
class CAXRequestLoadEditFieldDisplayNameListResp : public CAXRequestResponse {
public:
    CAXRequestLoadEditFieldDisplayNameListResp();
    ~CAXRequestLoadEditFieldDisplayNameListResp() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;

    int16_t m_listFlags = 0;
    AXOwnedObject<CFieldDisplayNameList> m_names;
    uint8_t m_locked = 0;
    CAXString m_lockHolder;
};

class CAXRequestGetFieldRelationships : public CAXRequestWithoutFields {
public:
    CAXRequestGetFieldRelationships() : CAXRequestWithoutFields(kAXTypeGetFieldRelationships) {}
};

class CAXRequestGetFieldRelationshipsResp : public CAXRequestResponse {
public:
    CAXRequestGetFieldRelationshipsResp();
    ~CAXRequestGetFieldRelationshipsResp() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;

    AXRelationshipList m_relationships;
    AXOwnedObject<CRecordLock> m_lock;
    // Last: the change stamp of the record as read (0 from an older server).
    int32_t m_stamp = 0;
};

class CAXRequestSaveFieldRelationships : public CAXRequestWithFields {
public:
    CAXRequestSaveFieldRelationships();
    ~CAXRequestSaveFieldRelationships() override;
    bool Reset() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;

    AXRelationshipList m_relationships;
    // Last: the change stamp the editor read; 0 (an older client) is not compared.
    int32_t m_stamp = 0;
};

// Type 137: i16.
class CAXRequestLoadFormFieldRelationships : public CAXRequestWithFields {
public:
    CAXRequestLoadFormFieldRelationships();
    bool Reset() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;

    int16_t m_value = 0;
};

// Type 137 response: i16, locked flag, holder, three optional drop-downs.
class CAXRequestLoadFormFieldRelationshipsResp : public CAXRequestResponse {
public:
    CAXRequestLoadFormFieldRelationshipsResp();
    bool Reset() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;

    int16_t m_value = 0;
    uint8_t m_locked = 0;
    CAXString m_lockHolder;
    AXOwnedObject<CAXDropdownData> m_choices[3];
};

// Type 138: u8 with current relationships, four form texts, i32 step, a text.
class CAXRequestLoadEditFieldRelationships : public CAXRequestWithFields {
public:
    CAXRequestLoadEditFieldRelationships();
    bool Reset() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;

    uint8_t m_withCurrent = 0;
    CAXString m_texts[4];
    int32_t m_step = 0;
    CAXString m_text;
};

// Type 138 response: list availability flags, locked flag, holder, two
// texts, optional drop-down and list box, u8, the server's text.
class CAXRequestLoadEditFieldRelationshipsResp : public CAXRequestResponse {
public:
    CAXRequestLoadEditFieldRelationshipsResp();
    bool Reset() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;

    int16_t m_listFlags = 0;
    uint8_t m_locked = 0;
    CAXString m_lockHolder;
    CAXString m_text1;
    CAXString m_text2;
    AXOwnedObject<CAXDropdownData> m_values;
    AXOwnedObject<CAXListboxData> m_children;
    uint8_t m_flag = 0;
    CAXString m_html;
};

// Types 140 and 141: relationship id, parent value, first selection, an
// unused text, second selection (all texts).
class CAXRequestUpdateFieldValueRelationships : public CAXRequestWithFields {
public:
    CAXRequestUpdateFieldValueRelationships();
    bool Reset() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;

    CAXString m_texts[5];
};

class CAXRequestSaveEditFieldRelationships : public CAXRequestWithoutFields {
public:
    CAXRequestSaveEditFieldRelationships() : CAXRequestWithoutFields(kAXTypeSaveEditFieldRelationships) {}
};

class CAXRequestCancelEditFieldRelationships : public CAXRequestWithoutFields {
public:
    CAXRequestCancelEditFieldRelationships() : CAXRequestWithoutFields(kAXTypeCancelEditFieldRelationships) {}
};

class CAXRequestCancelTempFieldRelationships : public CAXRequestWithoutFields {
public:
    CAXRequestCancelTempFieldRelationships() : CAXRequestWithoutFields(kAXTypeCancelTempFieldRelationships) {}
};

// Type 161: parent field and child field (field ids as decimal texts).
class CAXRequestAddFieldRelationships : public CAXRequestWithFields {
public:
    CAXRequestAddFieldRelationships();
    bool Reset() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;

    CAXString m_parentField;
    CAXString m_childField;
};

// Type 161 response: list availability flags, locked flag, holder, i32
// position of the new relationship.
class CAXRequestAddFieldRelationshipsResp : public CAXRequestResponse {
public:
    CAXRequestAddFieldRelationshipsResp();
    bool Reset() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;

    int16_t m_listFlags = 0;
    uint8_t m_locked = 0;
    CAXString m_lockHolder;
    int32_t m_position = 0;
};
