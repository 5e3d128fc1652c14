#pragma once

#include <cstdint>
#include <string>

#include "foundation/values/ax_string.h"
#include "model/field_value.h"

class CAXDropdownData;
class CAXListboxData;
class CAXFieldDefinitionList;
class CAdvDynamicArray;
class CFieldDisplayNameLookupList;
class CFieldItemName;
class CItemToTrackList;
class CWorkflow;

// The interface through which records, lists and messages turn ids into
// names, format values by their value kind, read field names and fill choice
// controls without knowing the concrete lookup (CAXLookup). Records hold no
// lookup: an operation that needs names takes one as an argument.
// The slot order below is fixed; abstract slots have no base behaviour.
class CNVLookup {
public:
    CNVLookup() = default;
    CNVLookup(const CNVLookup&) = delete;
    CNVLookup& operator=(const CNVLookup&) = delete;
    virtual ~CNVLookup();

    virtual void CreateStateList() = 0;
    virtual bool FormatValue(CAXString& text, const AXFieldValue& value, int32_t kind, bool local) = 0;
    virtual bool FormatFieldValue(CAXString& text, const AXFieldValue& value, int32_t kind) = 0;
    virtual void FormatUserName(CAXString& text, int32_t id) = 0;
    virtual void FormatGroupName(CAXString& text, int32_t id) = 0;
    virtual CFieldItemName* GetPickListItem(int32_t listCode, int32_t recordId) = 0;
    virtual bool GetFieldName(int32_t recordKind, int32_t fieldId, CAXString& text, bool shortName) = 0;
    virtual int32_t GetFieldCount(int32_t recordKind) = 0;
    virtual bool GetFieldNameByIndex(const CAXFieldDefinitionList* source, int32_t recordKind, int32_t index,
                                     CAXString& text, int32_t* fieldId) = 0;
    // The held list of a list code; none in the base.
    virtual CItemToTrackList* GetFieldItemNames(int32_t listCode);
    // The base knows no labels: false.
    virtual bool GetDefectFieldLabel(int32_t fieldId, CAXString& text);
    virtual void FillListDropdown(int32_t listCode, CAXDropdownData* dropdown, int32_t selectedId,
                                  bool noneEntry, bool doNotChangeEntry, int32_t styleSheetKind) = 0;
    virtual void FillColumnNames(CAXListboxData* listbox, int32_t group, CWorkflow* workflow) = 0;
    virtual void FillFieldGroups(CAXDropdownData* dropdown, CWorkflow* workflow) = 0;
    // The base fills nothing.
    virtual void FillListbox(CAXListboxData* listbox, int32_t listCode, const CAdvDynamicArray* selection,
                             bool specials, bool includeCustomers);
    virtual int32_t PickListFieldNumber(int32_t listCode) = 0;
    virtual void FillFieldValues(CAXDropdownData* dropdown, int32_t fieldNumber, bool noneEntry) = 0;
    virtual void FillPickListFields(CAXDropdownData* dropdown, bool sixOnly) = 0;
    virtual int32_t CountPickListFields() = 0;
    // The base replaces nothing.
    virtual void ReplaceTermsInDropdown(CAXDropdownData* dropdown);
    virtual bool ReplaceTerms(CAXString& text);
    virtual CAXString GetDisplayNameText(int32_t key) = 0;
    virtual void BuildTermList(CFieldDisplayNameLookupList* terms) = 0;
    // Window texts are the 8-bit text that the GUI converts at the widget boundary.
    virtual void ReplaceTermsInWindowText(std::string& text);

    // The project's order of person names, handed to FormatName wherever a
    // user or customer is shown: 0 first name first, other values last name first.
    int16_t m_nameOrder = 0;
};
