// A lookup that knows nothing: every name is empty, every count 0, every fill
// leaves its control alone. A test derives from it and overrides only the
// methods its records call. One thread at a time.
#pragma once

#include "foundation/values/ax_string.h"
#include "model/nv_lookup.h"

namespace ax::testing {

class NullLookup : public CNVLookup {
public:
    void CreateStateList() override {}
    bool FormatValue(CAXString&, const AXFieldValue&, int32_t, bool) override { return false; }
    bool FormatFieldValue(CAXString&, const AXFieldValue&, int32_t) override { return false; }
    void FormatUserName(CAXString&, int32_t) override {}
    void FormatGroupName(CAXString&, int32_t) override {}
    CFieldItemName* GetPickListItem(int32_t, int32_t) override { return nullptr; }
    bool GetFieldName(int32_t, int32_t, CAXString&, bool) override { return false; }
    int32_t GetFieldCount(int32_t) override { return 0; }
    bool GetFieldNameByIndex(const CAXFieldDefinitionList*, int32_t, int32_t, CAXString&, int32_t*) override {
        return false;
    }
    void FillListDropdown(int32_t, CAXDropdownData*, int32_t, bool, bool, int32_t) override {}
    void FillColumnNames(CAXListboxData*, int32_t, CWorkflow*) override {}
    void FillFieldGroups(CAXDropdownData*, CWorkflow*) override {}
    int32_t PickListFieldNumber(int32_t) override { return 0; }
    void FillFieldValues(CAXDropdownData*, int32_t, bool) override {}
    void FillPickListFields(CAXDropdownData*, bool) override {}
    int32_t CountPickListFields() override { return 0; }
    CAXString GetDisplayNameText(int32_t) override { return CAXString(); }
    void BuildTermList(CFieldDisplayNameLookupList*) override {}
};

}  // namespace ax::testing
