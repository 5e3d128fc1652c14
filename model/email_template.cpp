/*
 * Reads and writes e-mail templates in a brief and a full form and offers them as choices in a
 * drop-down list. The full form is the brief one followed by its own fields, so CEmailTemplate
 * calls the base methods first and both forms share their beginning. The lists differ in the type
 * CreateItem builds; WriteBrief and FillChoices work on either list, because a full template is
 * also a brief one. The order of the writes and reads in each pair of methods must stay the same.
 */
#include "model/email_template.h"

#include "foundation/values/ax_dropdown.h"
#include "foundation/values/ax_req_buffer.h"

// ---------------------------------------------------------------------------
// CEmailTemplateBase

CEmailTemplateBase::CEmailTemplateBase() : m_viewerGroups(4) {}
CEmailTemplateBase::~CEmailTemplateBase() = default;

bool CEmailTemplateBase::WriteToBuffer(CAXReqBuffer& buffer) const {
    CItemWithDBRecordId::WriteToBuffer(buffer);
    buffer.WriteString(m_name);
    buffer.WriteByte(m_allUsersCanView);
    m_viewerGroups.WriteToBuffer(buffer);
    return true;
}

bool CEmailTemplateBase::ReadFromBuffer(CAXReqBuffer& buffer) {
    CItemWithDBRecordId::ReadFromBuffer(buffer);
    buffer.ReadString(m_name);
    m_allUsersCanView = buffer.ReadByte();
    return m_viewerGroups.ReadFromBuffer(buffer);
}

bool CEmailTemplateBase::HasId(int32_t groupId) const {
    // Positions in the array count from 1, so 0 means that the id was not found.
    return m_viewerGroups.IndexOfValue(groupId) != 0;
}

void CEmailTemplateBase::AddId(int32_t groupId) {
    m_viewerGroups.AddUnique(groupId);
}

void CEmailTemplateBase::ClearIds() {
    // Removes as many items as there are, starting at position 1.
    m_viewerGroups.RemoveItems(static_cast<uint32_t>(m_viewerGroups.GetCount()), 1);
}

// ---------------------------------------------------------------------------
// CEmailTemplate

CEmailTemplate::CEmailTemplate() = default;
CEmailTemplate::~CEmailTemplate() = default;

bool CEmailTemplate::WriteToBuffer(CAXReqBuffer& buffer) const {
    CEmailTemplateBase::WriteToBuffer(buffer);
    buffer.WriteString(m_description);
    buffer.WriteString(m_subject);
    buffer.WriteString(m_body);
    buffer.WriteByte(m_multipleRecipients);
    buffer.WriteByte(m_htmlFormat);
    return true;
}

bool CEmailTemplate::ReadFromBuffer(CAXReqBuffer& buffer) {
    // The result of the base part is kept until the end and the remaining fields are read
    // regardless, so the buffer is also advanced past them when the viewer groups were refused.
    const bool read = CEmailTemplateBase::ReadFromBuffer(buffer);
    buffer.ReadString(m_description);
    buffer.ReadString(m_subject);
    buffer.ReadString(m_body);
    m_multipleRecipients = buffer.ReadByte();
    m_htmlFormat = buffer.ReadByte();
    return read;
}

// ---------------------------------------------------------------------------
// Lists

CItemWithDBRecordId* CEmailTemplateBaseList::CreateItem() const {
    // Decides the type of the records a list is filled with when it is read: this list gets brief
    // templates, CEmailTemplateList full ones.
    return new CEmailTemplateBase();
}

CEmailTemplateBase* CEmailTemplateBaseList::GetTemplate(int32_t index) const {
    return static_cast<CEmailTemplateBase*>(GetItem(index));
}

void CEmailTemplateBaseList::WriteBrief(CAXReqBuffer& buffer) const {
    buffer.WriteInt(GetCount());
    for (int32_t i = 1; i <= GetCount(); ++i) {
        const CEmailTemplateBase* item = GetTemplate(i);
        // The qualified call switches off virtual dispatch. A plain call would write a full
        // template with subject and body, and a reader of brief templates would take those bytes
        // for the next record.
        if (item != nullptr) item->CEmailTemplateBase::WriteToBuffer(buffer);
    }
}

// Entries are added to whatever choices already holds. Deleted templates are left out even with
// includeAll, which lifts the visibility check alone.
void CEmailTemplateBaseList::FillChoices(int32_t groupId, CAXDropdownData& choices, bool includeAll,
                                         bool sorted, bool usePosition) const {
    for (int32_t i = 1; i <= GetCount(); ++i) {
        const CEmailTemplateBase* item = GetTemplate(i);
        if (item == nullptr || item->IsDeleted()) continue;
        if (!includeAll && item->m_allUsersCanView == 0 && !item->HasId(groupId)) continue;
        // The position counts the skipped templates too, so it can be given to GetTemplate: with
        // templates 3 and 4 skipped, the fifth is still offered as 5.
        const int32_t id = usePosition ? i : item->GetRecordId();
        if (sorted)
            choices.InsertSorted(id, item->m_name);
        else
            choices.AppendText(id, &item->m_name);
    }
}

CItemWithDBRecordId* CEmailTemplateList::CreateItem() const {
    return new CEmailTemplate();
}

bool CEmailTemplateList::WriteRecords(CAXReqBuffer& buffer) const {
    return WriteRecordsToBuffer(this, buffer);
}
