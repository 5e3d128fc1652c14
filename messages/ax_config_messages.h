// The project option, e-mail template, bulk change and source-control
// configuration messages: read and store the project options, the e-mail
// templates and the source-control configuration, and drive the web pages'
// server-side editing of options, templates and bulk field changes.
// One thread at a time per message.
#pragma once

#include <cstdint>

#include "messages/ax_message_fields.h"
#include "model/field_display_name.h"

class CAXDbOptions;
class CAXFieldDefinitionList;
class CAXSccSpecificDbOptions;
class CBulkFieldChange;
class CEmailTemplate;
class CEmailTemplateList;
class CEventDefinition;
class CRecordLock;
class CUserDisplaySettings;
class SCCIProjectPathRecordList;

constexpr uint16_t kAXTypeSaveSCCIConfigurationData = 59;
constexpr uint16_t kAXTypeGetSCCIConfigurationData = 60;
constexpr uint16_t kAXTypeGetAXDbOptions = 69;
constexpr uint16_t kAXTypeSaveAXDbOptions = 70;
constexpr uint16_t kAXTypeGetEmailTemplateList = 96;
constexpr uint16_t kAXTypeSaveEmailTemplateList = 97;
constexpr uint16_t kAXTypeLoadEditEmailTemplates = 129;
constexpr uint16_t kAXTypeUpdateEmailTemplates = 130;
constexpr uint16_t kAXTypeSaveEditEmailTemplates = 131;
constexpr uint16_t kAXTypeCancelEditEmailTemplates = 132;
constexpr uint16_t kAXTypeLoadEditAXDbOptions = 170;
constexpr uint16_t kAXTypeUpdateEditAXDbOptions = 171;
constexpr uint16_t kAXTypeSaveEditAXDbOptions = 172;
constexpr uint16_t kAXTypeCancelEditAXDbOptions = 173;
constexpr uint16_t kAXTypeLoadEditBulkFieldChanges = 199;
constexpr uint16_t kAXTypeUpdateEditBulkFieldChanges = 200;
constexpr uint16_t kAXTypeSaveEditBulkFieldChanges = 201;
constexpr uint16_t kAXTypeCancelEditBulkFieldChanges = 202;

// Registers the classes of this family with the message factory; false when
// the index names none of its own for one of them.
bool RegisterConfigMessages();

// 69 and 60: u8 lock flag (1 takes the edit lock).
class CAXRequestGetAXDbOptions : public CAXRequest {
public:
    CAXRequestGetAXDbOptions() : CAXRequest(kAXTypeGetAXDbOptions) {}
    bool Reset() override;
    bool Prepare() override { return true; }
    AX_DECLARE_FIELDS;

    uint8_t m_lock = 0;

protected:
    explicit CAXRequestGetAXDbOptions(uint16_t type) : CAXRequest(type) {}
};

// 69 response: prefix, opt options, opt record lock (another user holds it).
class CAXRequestGetAXDbOptionsResp : public CAXRequestResponse {
public:
    CAXRequestGetAXDbOptionsResp();
    ~CAXRequestGetAXDbOptionsResp() override;
    bool Reset() override;
    AX_DECLARE_FIELDS;

    AXOwnedObject<CAXDbOptions> m_options;
    AXOwnedObject<CRecordLock> m_lock;
    // Last: the change stamp of the record as read (0 from an older server).
    int32_t m_stamp = 0;
};

// 70: opt options.
class CAXRequestSaveAXDbOptions : public CAXRequest {
public:
    CAXRequestSaveAXDbOptions();
    ~CAXRequestSaveAXDbOptions() override;
    bool Reset() override;
    bool Prepare() override { return true; }
    AX_DECLARE_FIELDS;

    AXOwnedObject<CAXDbOptions> m_options;
    // Last: the change stamp the editor read; 0 (an older client) is not compared.
    int32_t m_stamp = 0;
};

// 170: i16 page.
class CAXRequestLoadEditAXDbOptions : public CAXRequest {
public:
    CAXRequestLoadEditAXDbOptions() : CAXRequest(kAXTypeLoadEditAXDbOptions) {}
    bool Reset() override;
    bool Prepare() override { return true; }
    AX_DECLARE_FIELDS;

    int16_t m_page = 0;
};

// 170 response: prefix, i16 list flags, i16 administration flags, u8 locked,
// string holder, i16 page, opt options, thirteen choice lists (the fifth a
// list box), field display names.
class CAXRequestLoadEditAXDbOptionsResp : public CAXRequestResponse {
public:
    static constexpr int kChoiceLists = 13;
    static constexpr int kListboxIndex = 5;

    CAXRequestLoadEditAXDbOptionsResp();
    ~CAXRequestLoadEditAXDbOptionsResp() override;
    bool Reset() override;
    AX_DECLARE_FIELDS;

    int16_t m_listFlags = 0;
    int16_t m_adminFlags = 0;
    uint8_t m_locked = 0;
    CAXString m_lockHolder;
    int16_t m_page = 0;
    AXOwnedObject<CAXDbOptions> m_options;
    // Indexed by list number (1 to 13); slot 5 is the list box.
    AXOwnedObject<CAXDropdownData> m_dropdowns[kChoiceLists + 1];
    AXOwnedObject<CAXListboxData> m_noScriptFields;
    CFieldDisplayNameLookupList m_displayNames;
};

// 171 and 200: i16 page, the changed values tagged by reversed four-letter codes.
class CAXRequestUpdateEditAXDbOptions : public CAXRequest {
public:
    CAXRequestUpdateEditAXDbOptions() : CAXRequest(kAXTypeUpdateEditAXDbOptions) {}
    bool Reset() override;
    bool Prepare() override { return true; }
    AX_DECLARE_FIELDS;

    int16_t m_page = 0;
    CAXDropdownData m_values;

protected:
    explicit CAXRequestUpdateEditAXDbOptions(uint16_t type) : CAXRequest(type) {}
};

AX_EMPTY_REQUEST(CAXRequestSaveEditAXDbOptions, kAXTypeSaveEditAXDbOptions);
AX_EMPTY_REQUEST(CAXRequestCancelEditAXDbOptions, kAXTypeCancelEditAXDbOptions);
AX_EMPTY_REQUEST(CAXRequestGetEmailTemplateList, kAXTypeGetEmailTemplateList);

// 96 response: prefix, opt template list (full form), opt record lock.
class CAXRequestGetEmailTemplateListResp : public CAXRequestResponse {
public:
    CAXRequestGetEmailTemplateListResp();
    ~CAXRequestGetEmailTemplateListResp() override;
    bool Reset() override;
    AX_DECLARE_FIELDS;

    AXOwnedObject<CEmailTemplateList> m_templates;
    AXOwnedObject<CRecordLock> m_lock;
    // Last: the change stamp of the record as read (0 from an older server).
    int32_t m_stamp = 0;
};

// 97: opt template list.
class CAXRequestSaveEmailTemplateList : public CAXRequest {
public:
    CAXRequestSaveEmailTemplateList();
    ~CAXRequestSaveEmailTemplateList() override;
    bool Reset() override;
    bool Prepare() override { return true; }
    AX_DECLARE_FIELDS;

    AXOwnedObject<CEmailTemplateList> m_templates;
    // Last: the change stamp the editor read; 0 (an older client) is not compared.
    int32_t m_stamp = 0;
};

// 129: i32 1-based position (-1 new template).
class CAXRequestLoadEditEmailTemplates : public CAXRequest {
public:
    CAXRequestLoadEditEmailTemplates() : CAXRequest(kAXTypeLoadEditEmailTemplates) {}
    bool Reset() override;
    bool Prepare() override { return true; }
    AX_DECLARE_FIELDS;

    int32_t m_position = -1;
};

// 129 response: prefix, i16 list flags, u8 locked, string holder, i32
// position, opt template choices, opt template, user groups, record fields.
class CAXRequestLoadEditEmailTemplatesResp : public CAXRequestResponse {
public:
    CAXRequestLoadEditEmailTemplatesResp();
    ~CAXRequestLoadEditEmailTemplatesResp() override;
    bool Reset() override;
    AX_DECLARE_FIELDS;

    int16_t m_listFlags = 0;
    uint8_t m_locked = 0;
    CAXString m_lockHolder;
    int32_t m_position = -1;
    AXOwnedObject<CAXDropdownData> m_choices;
    AXOwnedObject<CEmailTemplate> m_template;
    CAXListboxData m_groups;
    CAXDropdownData m_fields;
};

// 130: i32 position (-1 adds), u8 delete flag, opt template.
class CAXRequestUpdateEmailTemplates : public CAXRequest {
public:
    CAXRequestUpdateEmailTemplates();
    ~CAXRequestUpdateEmailTemplates() override;
    bool Reset() override;
    bool Prepare() override { return true; }
    AX_DECLARE_FIELDS;

    int32_t m_position = -1;
    uint8_t m_delete = 0;
    AXOwnedObject<CEmailTemplate> m_template;
};

AX_EMPTY_REQUEST(CAXRequestSaveEditEmailTemplates, kAXTypeSaveEditEmailTemplates);
AX_EMPTY_REQUEST(CAXRequestCancelEditEmailTemplates, kAXTypeCancelEditEmailTemplates);

// 199: two i16 values, string of comma-separated record ids.
class CAXRequestLoadEditBulkFieldChanges : public CAXRequest {
public:
    CAXRequestLoadEditBulkFieldChanges() : CAXRequest(kAXTypeLoadEditBulkFieldChanges) {}
    bool Reset() override;
    bool Prepare() override { return true; }
    AX_DECLARE_FIELDS;

    // The ids in decimal, separated by commas.
    void SetSelectedRecords(const CAdvDynamicArray& ids);

    int16_t m_value1 = 0;
    int16_t m_value2 = 0;
    CAXString m_selectedRecords;
};

class CAXRequestLoadEditBulkFieldChangesResp : public CAXRequestResponse {
public:
    static constexpr int kChoiceLists = 12;

    CAXRequestLoadEditBulkFieldChangesResp();
    ~CAXRequestLoadEditBulkFieldChangesResp() override;
    bool Reset() override;
    AX_DECLARE_FIELDS;

    int16_t m_value1 = 0;
    int16_t m_value2 = 0;
    AXOwnedObject<CBulkFieldChange> m_change;
    // 'type', 'prod', 'usta', 'prio', 'comp', 'sevr', users, 'vrsn', 'rpro',
    // 'scfg', the chosen event's fields, the event definitions.
    AXOwnedObject<CAXDropdownData> m_choices[kChoiceLists];
    CFieldDisplayNameLookupList m_displayNames;
    int16_t m_listFlags = 0;
    AXOwnedObject<CEventDefinition> m_event;
    AXOwnedObject<CAXDropdownData> m_extra;
    AXOwnedObject<CAXDropdownData> m_customers;
    AXOwnedObject<CAXFieldDefinitionList> m_eventFields;
    int16_t m_userValue1 = 0;
    int32_t m_userValue2 = 0;
    int16_t m_versionFormat = 0;
};

class CAXRequestUpdateEditBulkFieldChanges : public CAXRequestUpdateEditAXDbOptions {
public:
    CAXRequestUpdateEditBulkFieldChanges()
        : CAXRequestUpdateEditAXDbOptions(kAXTypeUpdateEditBulkFieldChanges) {}
};

// 201: opt bulk field change.
class CAXRequestSaveEditBulkFieldChanges : public CAXRequest {
public:
    CAXRequestSaveEditBulkFieldChanges();
    ~CAXRequestSaveEditBulkFieldChanges() override;
    bool Reset() override;
    bool Prepare() override { return true; }
    AX_DECLARE_FIELDS;

    AXOwnedObject<CBulkFieldChange> m_change;
};

AX_EMPTY_REQUEST(CAXRequestCancelEditBulkFieldChanges, kAXTypeCancelEditBulkFieldChanges);

class CAXRequestGetSCCIConfigurationData : public CAXRequestGetAXDbOptions {
public:
    CAXRequestGetSCCIConfigurationData() : CAXRequestGetAXDbOptions(kAXTypeGetSCCIConfigurationData) {}
};

// 59: opt project paths, opt source-control options, opt display settings.
// A sender attaches its own objects with Point (not owned).
class CAXRequestSaveSCCIConfigurationData : public CAXRequest {
public:
    CAXRequestSaveSCCIConfigurationData();
    ~CAXRequestSaveSCCIConfigurationData() override;
    bool Reset() override;
    bool Prepare() override { return true; }
    AX_DECLARE_FIELDS;

    AXOwnedObject<SCCIProjectPathRecordList> m_paths;
    AXOwnedObject<CAXSccSpecificDbOptions> m_options;
    AXOwnedObject<CUserDisplaySettings> m_displaySettings;
    // Last: the change stamp of the project's source-control settings the
    // editor read (0 from an older client: held to the stamp its lock read).
    int32_t m_stamp = 0;
};

// 60 response, without response prefix (an error: the prefix alone): the three parts of 59 and opt
// record lock, then the change stamp of the project's source-control settings (0 from an older server).
class CAXRequestGetSCCIConfigurationDataResp : public CAXRequestResponse {
public:
    CAXRequestGetSCCIConfigurationDataResp();
    ~CAXRequestGetSCCIConfigurationDataResp() override;
    bool Reset() override;
    AX_DECLARE_FIELDS;

    AXOwnedObject<SCCIProjectPathRecordList> m_paths;
    AXOwnedObject<CAXSccSpecificDbOptions> m_options;
    AXOwnedObject<CUserDisplaySettings> m_displaySettings;
    AXOwnedObject<CRecordLock> m_lock;
    int32_t m_stamp = 0;
};
