// E-mail templates of a project: the brief form (name and who may choose it)
// that pick lists use and the full form with subject, body and addressing.
// One thread at a time.
#pragma once

#include <cstdint>

#include "foundation/values/ax_array.h"
#include "foundation/values/ax_string.h"
#include "model/record_base.h"

class CAXDropdownData;
class CAXReqBuffer;

// The brief form. Wire form: the base record, name, u8 all users can view,
// viewer groups (id array).
class CEmailTemplateBase : public CItemWithDBRecordId {
public:
    CEmailTemplateBase();
    ~CEmailTemplateBase() override;

    bool WriteToBuffer(CAXReqBuffer& buffer) const override;
    // False when the viewer groups cannot be read.
    bool ReadFromBuffer(CAXReqBuffer& buffer) override;

    // Whether the viewer groups hold the group id.
    bool HasId(int32_t groupId) const;
    // Appends the group id unless it is there already.
    void AddId(int32_t groupId);
    void ClearIds();
    // Removes the group from the viewer groups (the project dropped the
    // group); true when it was one of them.
    bool DropReferenceTo(int32_t groupId) override;

    CAXString m_name;
    // 1: every user may choose the template; 0: members of the viewer groups only.
    uint8_t m_allUsersCanView = 1;
    CAdvDynamicArray m_viewerGroups;
};

// The full template. Wire form: the brief form, then description, subject,
// body, u8 multiple recipients, u8 HTML format.
class CEmailTemplate : public CEmailTemplateBase {
public:
    CEmailTemplate();
    ~CEmailTemplate() override;

    bool WriteToBuffer(CAXReqBuffer& buffer) const override;
    bool ReadFromBuffer(CAXReqBuffer& buffer) override;

    CAXString m_description;
    CAXString m_subject;
    CAXString m_body;
    // 1: one mail to all recipients; 0 (a new template): one mail per
    // recipient, so that nobody sees the others' addresses.
    uint8_t m_multipleRecipients = 0;
    uint8_t m_htmlFormat = 0;
};

// Brief templates in record-list form.
class CEmailTemplateBaseList : public CItemWithDBRecordIdList {
public:
    CItemWithDBRecordId* CreateItem() const override;

    CEmailTemplateBase* GetTemplate(int32_t index) const;
    // i32 count, then every template in its brief form, full ones included.
    void WriteBrief(CAXReqBuffer& buffer) const;
    // Adds the templates a member of the group may choose (every one with
    // includeAll) to the drop-down: the record id, or the list position with
    // usePosition, and the name; sorted by name or appended.
    void FillChoices(int32_t groupId, CAXDropdownData& choices, bool includeAll, bool sorted,
                     bool usePosition) const;
};

// Full templates in record-list form.
class CEmailTemplateList : public CEmailTemplateBaseList {
public:
    CItemWithDBRecordId* CreateItem() const override;
    // The record-list form, the same as WriteToBuffer.
    virtual bool WriteRecords(CAXReqBuffer& buffer) const;
};
