// The filter and search messages: apply a saved filter to the defect list,
// edit a filter and its condition rows in the session's edit state on the
// server, edit single restrictions, validate the filter, and run the
// advanced find. One thread at a time per message.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "messages/ax_message_fields.h"
#include "model/field_display_name.h"

class CDefectFilter;

constexpr uint16_t kAXTypeUseFilter = 20;
constexpr uint16_t kAXTypeLoadEditFilter = 38;
constexpr uint16_t kAXTypeUpdateMainFilterView = 111;
constexpr uint16_t kAXTypeAddEditInsertFilterRestriction = 112;
constexpr uint16_t kAXTypeSaveFilterRestriction = 113;
constexpr uint16_t kAXTypeValidateEditingFilter = 114;
constexpr uint16_t kAXTypeExecuteAdvancedSearch = 115;
constexpr uint16_t kAXTypeClearFilterRestrictions = 116;
constexpr uint16_t kAXTypeConvertAdvancedSearchToFilter = 117;
constexpr uint16_t kAXTypeAdvancedFindDefects = 118;

// The marker of a filter that holds fields hidden from the session.
constexpr uint8_t kAXHiddenFieldsMarker = 72;
// The code of the first value pair of a saved restriction: the field it is on.
constexpr int32_t kAXRestrictionFieldTag = AXFourCC("RSBY");

// Registers the classes of this family with the message factory; false when
// the index names none of its own for one of them.
bool RegisterFilterMessages();

// A condition row as the filter editor shows it.
struct AXFilterRowText {
    uint8_t m_not = 0;
    int16_t m_openCount = 0;
    CAXString m_description;
    int16_t m_closeCount = 0;
    int32_t m_connector = 2;
};

// The changes of one condition row, named by its row number.
struct AXFilterRowChange {
    int16_t m_rowNumber = 0;
    uint8_t m_not = 0;
    int16_t m_openCount = 0;
    int16_t m_closeCount = 0;
    int32_t m_connector = 2;
};

// An optional list of rows: a presence byte, i32 count, then per row a
// presence byte and the row. A row whose presence byte is 0 adds no row.
template <class Row>
struct AXFilterRows {
    bool m_present = false;
    std::vector<std::unique_ptr<Row>> m_rows;

    Row& Add() {
        m_present = true;
        m_rows.push_back(std::make_unique<Row>());
        return *m_rows.back();
    }
    void Clear() {
        m_present = false;
        m_rows.clear();
    }
};

// 20: i32 filter record id.
class CAXRequestUseFilter : public CAXRequest {
public:
    CAXRequestUseFilter() : CAXRequest(kAXTypeUseFilter) {}
    bool Reset() override;
    bool Prepare() override { return true; }
    AX_DECLARE_FIELDS;

    int32_t m_filterId = 0;
};

// 38: i32 filter id, u8 load mode, u8 advanced-find flag.
class CAXRequestLoadEditFilter : public CAXRequest {
public:
    CAXRequestLoadEditFilter() : CAXRequest(kAXTypeLoadEditFilter) {}
    bool Reset() override;
    bool Prepare() override { return true; }
    AX_DECLARE_FIELDS;

    int32_t m_filterId = 0;
    uint8_t m_loadMode = 0;
    uint8_t m_advancedFind = 0;
};

class CAXRequestLoadEditFilterResp : public CAXRequestResponse {
public:
    CAXRequestLoadEditFilterResp();
    ~CAXRequestLoadEditFilterResp() override;
    bool Reset() override;
    AX_DECLARE_FIELDS;

    int16_t m_listFlags = 0;
    uint8_t m_right18 = 0;
    // 89 locked by another user, 72 holds hidden fields.
    uint8_t m_marker = 0;
    CAXString m_markerText;
    uint8_t m_mayChangeSharing = 0;
    int32_t m_filterId = 0;
    CAXString m_name;
    CAXString m_description;
    CAXString m_conditions;
    CAXDropdownData m_sharing;
    AXFilterRows<AXFilterRowText> m_rows;
    CAXString m_title;
    CFieldDisplayNameLookupList m_displayNames;
};

// 111: i32 row to delete, i32 filter id, u8 load mode, u8 advanced-find flag,
// strings name and description, i16 sharing, opt row changes.
class CAXRequestUpdateMainFilterView : public CAXRequest {
public:
    CAXRequestUpdateMainFilterView() : CAXRequest(kAXTypeUpdateMainFilterView) {}
    bool Reset() override;
    bool Prepare() override { return true; }
    AX_DECLARE_FIELDS;

    int32_t m_rowToDelete = 0;
    int32_t m_filterId = 0;
    uint8_t m_loadMode = 0;
    uint8_t m_advancedFind = 0;
    CAXString m_name;
    CAXString m_description;
    int16_t m_sharing = 0;
    AXFilterRows<AXFilterRowChange> m_rows;
};

// 112: u8 mode, u8 advanced-find flag, i32 field code, i32 filter id, i32 row.
class CAXRequestAddEditInsertFilterRestriction : public CAXRequest {
public:
    CAXRequestAddEditInsertFilterRestriction() : CAXRequest(kAXTypeAddEditInsertFilterRestriction) {}
    bool Reset() override;
    bool Prepare() override { return true; }
    AX_DECLARE_FIELDS;

    uint8_t m_mode = 0;
    uint8_t m_advancedFind = 0;
    int32_t m_fieldCode = 0;
    int32_t m_filterId = -1;
    int32_t m_row = 0;
};

class CAXRequestAddEditInsertFilterRestrictionResp : public CAXRequestResponse {
public:
    CAXRequestAddEditInsertFilterRestrictionResp();
    ~CAXRequestAddEditInsertFilterRestrictionResp() override;
    bool Reset() override;
    AX_DECLARE_FIELDS;

    int32_t m_fieldCode = 0;
    int16_t m_listFlags = 0;
    uint8_t m_exclude = 0;
    CAXString m_text1;
    CAXString m_text2;
    CAXString m_text3;
    int16_t m_dateForm = 0;
    AXOwnedObject<CAXDropdownData> m_fields;
    AXOwnedObject<CAXListboxData> m_values;
    AXOwnedObject<CAXDropdownData> m_periods;
    AXOwnedObject<CAXDropdownData> m_units;
    CFieldDisplayNameLookupList m_displayNames;
};

// 113: i32 filter id, u8 mode, u8 advanced-find flag, i32 row, i32 field
// code, and the values as pairs of four-letter code and text; each code
// travels with its bytes reversed so that its letters stand in reading order.
class CAXRequestSaveFilterRestriction : public CAXRequest {
public:
    CAXRequestSaveFilterRestriction() : CAXRequest(kAXTypeSaveFilterRestriction) {}
    bool Reset() override;
    bool Prepare() override { return true; }
    AX_DECLARE_FIELDS;

    // Empties the values and adds the first pair, naming the field code.
    void BeginValues();
    // Appends a pair; code is the four-letter code as the program uses it.
    void AddValue(int32_t code, const char* text);
    // The pair at a 1-based index with its code turned back; false outside.
    bool GetValue(int32_t index, int32_t& code, CAXString& text) const;
    // True when the first pair names the request's field code.
    bool NamesItsField() const;

    int32_t m_filterId = 0;
    uint8_t m_mode = 0;
    uint8_t m_advancedFind = 0;
    int32_t m_row = 0;
    int32_t m_fieldCode = 0;
    CAXDropdownData m_values;
};

// 114: i32 filter id, u8 advanced-find flag.
class CAXRequestValidateEditingFilter : public CAXRequest {
public:
    CAXRequestValidateEditingFilter() : CAXRequest(kAXTypeValidateEditingFilter) {}
    bool Reset() override;
    bool Prepare() override { return true; }
    AX_DECLARE_FIELDS;

    int32_t m_filterId = 0;
    uint8_t m_advancedFind = 0;
};

// 114 response: prefix, i32 result of the check (0 valid).
class CAXRequestValidateEditingFilterResp : public CAXRequestResponse {
public:
    CAXRequestValidateEditingFilterResp() : CAXRequestResponse(kAXTypeValidateEditingFilter) {}
    bool Reset() override;
    AX_DECLARE_FIELDS;

    int32_t m_result = 0;
};

AX_EMPTY_REQUEST(CAXRequestExecuteAdvancedSearch, kAXTypeExecuteAdvancedSearch);

// 116: u8 advanced-find flag, i32 filter id.
class CAXRequestClearFilterRestrictions : public CAXRequest {
public:
    CAXRequestClearFilterRestrictions() : CAXRequest(kAXTypeClearFilterRestrictions) {}
    bool Reset() override;
    bool Prepare() override { return true; }
    AX_DECLARE_FIELDS;

    uint8_t m_advancedFind = 0;
    int32_t m_filterId = 0;
};

AX_EMPTY_REQUEST(CAXRequestConvertAdvancedSearchToFilter, kAXTypeConvertAdvancedSearchToFilter);

// 118: opt defect filter (the new advanced find filter).
class CAXRequestAdvancedFindDefects : public CAXRequest {
public:
    CAXRequestAdvancedFindDefects();
    ~CAXRequestAdvancedFindDefects() override;
    bool Reset() override;
    bool Prepare() override { return true; }
    AX_DECLARE_FIELDS;

    AXOwnedObject<CDefectFilter> m_filter;
};
