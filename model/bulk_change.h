// Bulk field changes: one set of changes applied to many defects (general
// fields, reported-by texts, steps, computer configuration, workflow events,
// custom fields), filled page by page by the client or tag by tag by the
// import, and carried whole to the server. One thread at a time.
#pragma once

#include <cstdint>

#include "foundation/values/ax_array.h"
#include "foundation/values/ax_datetime.h"
#include "foundation/values/ax_dropdown.h"
#include "foundation/values/ax_string.h"
#include "model/custom_value.h"
#include "model/record_base.h"

class CNVLookup;

// A part of a bulk change. Its wire form is the six base bytes; which
// fields it changes is worked out by ComputeChangedFields.
class CBulkChange : public CItemToTrack {
public:
    // Whether the part changes anything; the field numbers are then in m_changedFields.
    virtual bool ComputeChangedFields() = 0;

    uint8_t m_computed = 0;
    uint8_t m_changesAnything = 0;
    CAdvDynamicArray m_changedFields;

protected:
    void StartComputing();
};

// A change of reported-by records or events: texts added before or after,
// searched and replaced, and an apply-to-all flag. Wire form behind the
// base: u8 apply to all, u8 append, strings text, search, replacement, i32
// version found id, i16 further value.
class CMultiBulkChange : public CBulkChange {
public:
    bool WriteToBuffer(CAXReqBuffer& buffer) const override;
    bool ReadFromBuffer(CAXReqBuffer& buffer) override;
    bool ComputeChangedFields() override { return false; }
    bool HasTexts() const { return !m_text.IsEmpty() || !m_search.IsEmpty() || !m_replacement.IsEmpty(); }

    uint8_t m_applyToAll = 0;
    uint8_t m_append = 0;
    CAXString m_text;
    CAXString m_search;
    CAXString m_replacement;
    int32_t m_versionFound = -1;
    int16_t m_furtherValue = 1;
};

// Behind the multi change: i32 found-by id, date found. Changes 54.
class CReportedByBulkChange : public CMultiBulkChange {
public:
    bool WriteToBuffer(CAXReqBuffer& buffer) const override;
    bool ReadFromBuffer(CAXReqBuffer& buffer) override;
    bool ComputeChangedFields() override;
    int32_t m_foundBy = -1;
    CNVDate m_dateFound;
};

// Behind the multi change: i32 reproduced id. Changes 58.
class CStepsToReproduceBulkChange : public CMultiBulkChange {
public:
    bool WriteToBuffer(CAXReqBuffer& buffer) const override;
    bool ReadFromBuffer(CAXReqBuffer& buffer) override;
    bool ComputeChangedFields() override;
    int32_t m_reproduced = -1;
};

// Behind the multi change: i32 configuration id. Changes 64.
class CComputerConfigBulkChange : public CMultiBulkChange {
public:
    bool WriteToBuffer(CAXReqBuffer& buffer) const override;
    bool ReadFromBuffer(CAXReqBuffer& buffer) override;
    bool ComputeChangedFields() override;
    int32_t m_configId = -1;
};

// An event to add or a change of the events of one action; its texts change
// the notes. Behind the multi change: i32 definition id, i32 by-user, date,
// id array assignees, string time spent, custom values, u8 keep assignees,
// i32 resulting state, string release text.
class CDefectEventBulkChange : public CMultiBulkChange {
public:
    bool WriteToBuffer(CAXReqBuffer& buffer) const override;
    bool ReadFromBuffer(CAXReqBuffer& buffer) override;
    // Worked out on every call; event part numbers and custom field ids.
    bool ComputeChangedFields() override;
    CCustomValueList* GetCustomValues() override { return &m_customValues; }

    int32_t m_definitionId = -1;
    int32_t m_byUser = -1;
    CNVDate m_date;
    CAdvDynamicArray m_assignees;
    CAXString m_timeSpent;
    CCustomValueList m_customValues;
    uint8_t m_keepAssignees = 1;
    int32_t m_resultState = -1;
    CAXString m_releaseText;
};

// Behind the base: string summary text, u8 append, strings search and
// replacement, i32 type, product, entered by, disposition, priority,
// component, severity, date entered.
class CGeneralBulkChange : public CBulkChange {
public:
    bool WriteToBuffer(CAXReqBuffer& buffer) const override;
    bool ReadFromBuffer(CAXReqBuffer& buffer) override;
    bool ComputeChangedFields() override;

    CAXString m_text;
    uint8_t m_append = 0;
    CAXString m_search;
    CAXString m_replacement;
    int32_t m_type = -1;
    int32_t m_product = -1;
    int32_t m_enteredBy = -1;
    int32_t m_disposition = -1;
    int32_t m_priority = -1;
    int32_t m_component = -1;
    int32_t m_severity = -1;
    CNVDate m_dateEntered;
};

// One custom field (record id = the field definition's id). Behind the base:
// i16 type, i16 subtype, date, date-time, strings value, further 1, further
// 2, i32 check-box choice, i32 list value id, the picker's values.
class CCustomFieldBulkChange : public CBulkChange {
public:
    bool WriteToBuffer(CAXReqBuffer& buffer) const override;
    bool ReadFromBuffer(CAXReqBuffer& buffer) override;
    bool ComputeChangedFields() override { return false; }
    // The value text the change stores in the field, as a record keeps it:
    // an edit box's text (an empty one changes nothing), a pop-up menu's
    // item id (-1 changes nothing), a version menu's version name (the item
    // of the lookup's version list the id names; 0 empties the field, -1
    // changes nothing), "Y" or "N" for a check box's choice 1 or 0 (others
    // change nothing), a date field's date (a date-time field's date and
    // time) as a date stamp when set. False when it changes nothing.
    bool NewValueText(CAXString& text, CNVLookup* lookup) const;

    int16_t m_fieldType = 0;
    int16_t m_subtype = 0;
    CNVDate m_date;
    CNVDateTime m_dateTime;
    CAXString m_value;
    CAXString m_further1;
    CAXString m_further2;
    int32_t m_checkChoice = -4;
    int32_t m_listValue = -1;
    CAXDropdownData m_values;
    CAXString m_name;
};

// The event changes, at most one per event definition; owns them.
class CBulkEventChangesList : public LList {
public:
    CBulkEventChangesList() = default;
    CBulkEventChangesList(const CBulkEventChangesList&) = delete;
    CBulkEventChangesList& operator=(const CBulkEventChangesList&) = delete;
    ~CBulkEventChangesList() override;

    CDefectEventBulkChange* GetChange(int32_t index) const {
        return static_cast<CDefectEventBulkChange*>(GetItemPtrAt(index));
    }
    CDefectEventBulkChange* Find(int32_t definitionId) const;
    CDefectEventBulkChange* FindOrCreate(int32_t definitionId);
    // Takes the change over: replaces (and deletes) the change of the same
    // definition, else appends. False for none.
    bool AddOrReplace(CDefectEventBulkChange* change);
    void DeleteAll();
    bool WriteToBuffer(CAXReqBuffer& buffer) const;
    // Adds what it reads without emptying first; count -1 leaves the list as
    // it was and answers false.
    bool ReadFromBuffer(CAXReqBuffer& buffer);
};

// The whole bulk change. Wire form behind the base: i32 further value, i32
// current event definition, i32 current custom field, i32 previous custom
// field, id array defect ids, four parts (u8 1 and the part, or u8 0), the
// event changes, u8 custom changes present, then i32 n and n entries (u8 1
// and the change, or u8 0).
class CBulkFieldChange : public CItemToTrack {
public:
    CBulkFieldChange();
    ~CBulkFieldChange() override;

    bool WriteToBuffer(CAXReqBuffer& buffer) const override;
    bool ReadFromBuffer(CAXReqBuffer& buffer) override;
    void ClearTabCheckBoxes(int32_t tab) override;
    // One import tag (a four-letter code or a custom event field number): 3
    // for an empty text, 1 for an event field number below 300, else 0.
    virtual int32_t SetFromTag(int32_t tag, const CAXString& text, CNVLookup* lookup);

    CCustomFieldBulkChange* FindCustomFieldChange(int32_t fieldId) const;
    CCustomFieldBulkChange* GetCustomChange(int32_t index) const {
        return static_cast<CCustomFieldBulkChange*>(m_customChanges.GetItemPtrAt(index));
    }
    // Takes the change over.
    void AddCustomChange(CCustomFieldBulkChange* change) { m_customChanges.AppendItem(&change); }

    int32_t m_furtherValue = -1;
    int32_t m_currentEventId = 1;
    int32_t m_currentCustomId = 0;
    int32_t m_previousCustomId = 0;
    int32_t m_previousEventId = 0;
    CAdvDynamicArray m_defectIds;
    CGeneralBulkChange* m_general;
    CReportedByBulkChange* m_reportedBy;
    CStepsToReproduceBulkChange* m_steps;
    CComputerConfigBulkChange* m_config;
    CBulkEventChangesList m_eventChanges;
    LList m_customChanges;

private:
    void DeleteCustomChanges();
};
