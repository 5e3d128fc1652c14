// The session's lookup service: the project's dictionary that a client gets
// at log-on (and the server keeps per open project). It turns ids into names,
// formats every value kind, replaces the field-label tokens of texts, merges
// the partial lookups of change notifications and fills every choice list.
// One thread at a time.
#pragma once

#include <climits>
#include <cstdint>
#include <string>

#include "foundation/values/ax_array.h"
#include "foundation/values/ax_string.h"
#include "model/field_value.h"
#include "model/nv_lookup.h"

class CAXDefectStatusColumn;
class CAXDropdownData;
class CAXFieldDefinition;
class CAXFieldDefinitionList;
class CAXListboxData;
class CAXReqBuffer;
class CDefect;
class CEventDefinition;
struct AXStateFillOptions;
class CEmailTemplateBaseList;
class CFieldDisplayNameList;
class CFieldItemName;
class CFieldItemNameList;
class CFieldSecurityList;
class CFilterBase;
class CFilterRule;
class CFilterRuleList;
class CFilterRulesManager;
class CRuleAction;
class CAXStringList;
class CItemToTrack;
class CItemToTrackList;
class CNVBaseDateTime;
class CNVUser;
class CRecordForm;
class CRelationalFieldRecordList;
class CSecurity;
class CStyleSheetList;
class CSystemBase;
class CUser;
class CUserGroup;
class CUserGroupBase;
class CUserList;
class CWorkflow;

// A list the lookup holds, with whether the lookup deletes it.
template <class T>
struct AXLookupList {
    T* list = nullptr;
    uint8_t owns = 0;

    // Deletes an owned list, then holds the given one.
    void Set(T* newList, bool ownsNew) {
        if (owns != 0 && list != newList) delete list;
        list = newList;
        owns = ownsNew ? 1 : 0;
    }
    void Drop() { Set(nullptr, false); }
};

// Contents mask bits of a partial lookup.
enum AXLookupContents : int32_t {
    kLookupTestConfigs = 1 << 0,
    kLookupGroups = 1 << 1,
    kLookupUsers = 1 << 2,
    kLookupFilters = 1 << 3,
    kLookupType = 1 << 4,
    kLookupReso = 1 << 5,
    kLookupPrio = 1 << 6,
    kLookupProd = 1 << 7,
    kLookupRpro = 1 << 8,
    kLookupComp = 1 << 9,
    kLookupSevr = 1 << 10,
    kLookupUsta = 1 << 11,
    kLookupStat = 1 << 12,
    kLookupFieldDefinitions = 1 << 13,
    kLookupVrsn = 1 << 14,
    kLookupRelationships = 1 << 16,
    kLookupFres = 1 << 17,
    kLookupProjectFlags = 1 << 18,
    kLookupDisplayNames = 1 << 19,
    kLookupDetailSheets = 1 << 20,
    kLookupTrendSheets = 1 << 21,
    kLookupDistribSheets = 1 << 22,
    kLookupListSheets = 1 << 23,
    kLookupEmailTemplates = 1 << 24,
};

// The special ids of choice lists.
constexpr int32_t kChoiceNone = 0;
constexpr int32_t kChoiceDoNotChange = -1;
constexpr int32_t kChoiceCurrentUser = -2;
constexpr int32_t kChoiceUsersTestConfig = -3;
constexpr int32_t kChoiceBlank = -4;
constexpr int32_t kChoiceRowTotals = 400;
constexpr int32_t kChoiceColumnTotals = 401;

// Names of small enumerations; null (or the caller's default) for other values.
const char* PhoneTypeName(int32_t type, const char* otherwise);
const char* EmailTypeName(int32_t type);
// 1 "User", 2 "Customer", 3 "User or Customer"; false and "" otherwise.
bool UserKindName(int32_t kind, CAXString& text);
const char* FileActionName(int32_t action);
const char* TimeUnitName(int32_t unit);
const char* RelativeDateRangeName(int32_t range);
// Appends "<not found>" with id -1.
void AddNotFoundChoice(CAXDropdownData& dropdown);

class CAXLookup : public CNVLookup {
public:
    // The eleven pick lists in member order.
    static constexpr int32_t kPickListCount = 11;
    static const int32_t kPickListCodes[kPickListCount];

    // Every list none and not owned, every flag 0, no workflow.
    CAXLookup();
    ~CAXLookup() override;

    // --- wire form. A missing lookup is the i32 -1.
    bool WriteToBuffer(CAXReqBuffer& buffer) const;
    // Server side: the user whose client the lookup is written for. Users
    // then go out as that reader may see them (CUser::HideSecretsFrom:
    // passwords as the unchanged marker, others' source-control passwords
    // hidden). kEveryUsersSecrets (the start) writes them as they are.
    static constexpr int32_t kEveryUsersSecrets = INT32_MIN;
    void SetSecretsReader(int32_t userId) { m_secretsReader = userId; }
    int32_t GetSecretsReader() const { return m_secretsReader; }
    static bool WriteLookup(const CAXLookup* lookup, CAXReqBuffer& buffer);
    // The mask, name order and the three presence-marked lists (items 1-5).
    bool WriteBaseToBuffer(CAXReqBuffer& buffer) const;
    // False for a missing lookup (-1, nothing more read) or a list that
    // could not be read; lists held before are let go (deleted when owned).
    bool ReadFromBuffer(CAXReqBuffer& buffer);
    bool ReadBaseFromBuffer(CAXReqBuffer& buffer);
    // Takes the name order, flags and every list the partial lookup carries;
    // record lists merge record by record.
    void MergeFrom(CAXLookup* partial);
    // Exchanges every list, flag and setting with other's (not the workflow
    // nor the secrets reader): a full reload replaces the contents of the
    // lookup its holders point to, never the object.
    void SwapContents(CAXLookup& other);
    // Merges incoming records into own (both must own their items): new ones
    // are appended, deleted-flagged ones remove the own record, others replace
    // it. The incoming list no longer owns its items. The incoming count.
    static int32_t MergeRecordChanges(CItemToTrackList* own, CItemToTrackList* incoming);

    // --- server choice lists and report names (lookup_choices.cpp)
    // 1 "Days" .. 4 "Years"; the entry of value selected (none outside 1..4).
    void FillPeriodUnitChoices(CAXDropdownData& dropdown, int32_t value) const;
    // 1 "Today" .. 11 "Last Year to Date"; selection as above.
    void FillNamedPeriodChoices(CAXDropdownData& dropdown, int32_t value) const;
    // The texts of those lists; null outside them.
    static const char* GetPeriodUnitName(int32_t value);
    static const char* GetNamedPeriodName(int32_t value);
    // The 30 time zones, id the offset from GMT in seconds.
    static void FillTimeZoneChoices(CAXDropdownData& dropdown);
    // Every field of the record kind as (id, name), with the not-set entry
    // (display name 24710, "<not set>" by default) first when asked.
    void FillFieldChoices(int32_t recordKind, CAXDropdownData& dropdown, bool flag, bool withNotSet);
    // The defect fields with the selected ones marked; with totals "Column
    // Totals" (401) and "Row Totals" (400) first.
    void FillReportFieldListBox(CAXListboxData& listbox, const CAdvDynamicArray& fieldIds,
                                const CAdvDynamicArray* selected, bool withTotals);
    // Names of report titles; each leaves text alone for an index out of range
    // (GetDistribFieldName empties it).
    static void GetDistribUserKindName(int32_t index, CAXString& text);
    void GetDistribFieldName(int32_t index, CAXString& text);
    static const char* GetTrendCountKindName(int32_t index);
    void GetDefectFieldLongLabel(int32_t fieldId, CAXString& text) const;

    // --- the interface
    void CreateStateList() override;
    bool FormatValue(CAXString& text, const AXFieldValue& value, int32_t kind, bool local) override;
    // A defect's status (value kind 16): the state's name, then, with
    // withAssignees, ", assigned to " and the assignees' names, or ", not
    // assigned" for an unassigned defect in a state that is not closed.
    // FormatValue passes m_showAssigneesWithState; a caller that shows
    // another user's setting passes that instead of changing the member.
    void FormatStatusText(CAXString& text, const CAXDefectStatusColumn& column, bool withAssignees);
    bool FormatFieldValue(CAXString& text, const AXFieldValue& value, int32_t kind) override;
    void FormatUserName(CAXString& text, int32_t id) override;
    void FormatGroupName(CAXString& text, int32_t id) override;
    CFieldItemName* GetPickListItem(int32_t listCode, int32_t recordId) override;
    bool GetFieldName(int32_t recordKind, int32_t fieldId, CAXString& text, bool shortName) override;
    int32_t GetFieldCount(int32_t recordKind) override;
    bool GetFieldNameByIndex(const CAXFieldDefinitionList* source, int32_t recordKind, int32_t index,
                             CAXString& text, int32_t* fieldId) override;
    CItemToTrackList* GetFieldItemNames(int32_t listCode) override;
    bool GetDefectFieldLabel(int32_t fieldId, CAXString& text) override;
    void FillListDropdown(int32_t listCode, CAXDropdownData* dropdown, int32_t selectedId, bool noneEntry,
                          bool doNotChangeEntry, int32_t styleSheetKind) override;
    void FillColumnNames(CAXListboxData* listbox, int32_t group, CWorkflow* workflow) override;
    void FillFieldGroups(CAXDropdownData* dropdown, CWorkflow* workflow) override;
    void FillListbox(CAXListboxData* listbox, int32_t listCode, const CAdvDynamicArray* selection,
                     bool specials, bool includeCustomers) override;
    // FillListbox without the special entries and without customers.
    void FillListWithRecords(CAXListboxData* listbox, int32_t recordCode, const CAdvDynamicArray* selection) {
        FillListbox(listbox, recordCode, selection, false, false);
    }
    int32_t PickListFieldNumber(int32_t listCode) override;
    void FillFieldValues(CAXDropdownData* dropdown, int32_t fieldNumber, bool noneEntry) override;
    void FillPickListFields(CAXDropdownData* dropdown, bool sixOnly) override;
    int32_t CountPickListFields() override;
    void ReplaceTermsInDropdown(CAXDropdownData* dropdown) override;
    bool ReplaceTerms(CAXString& text) override;
    CAXString GetDisplayNameText(int32_t key) override;
    void BuildTermList(CFieldDisplayNameLookupList* terms) override;
    void ReplaceTermsInWindowText(std::string& text) override;

    // --- finders (none, 0 or -1 without the list)
    CUser* FindUser(int32_t id) const;
    CUserGroupBase* FindUserGroup(int32_t id) const;
    CSystemBase* FindTestConfig(int32_t id) const;
    CFilterBase* FindFilter(int32_t id) const;
    bool IsCustomer(int32_t userId) const;
    int32_t GetUserGroupId(int32_t userId) const;
    // 1 detail, 2 distribution, 3 list, 4 trend; none for other types.
    CStyleSheetList* GetStyleSheetList(int32_t reportType) const;
    int32_t FindVersionIdByName(const CAXString& name) const;
    int32_t FindIdByName(int32_t listCode, const CAXString& name) const;
    CFieldItemNameList* GetPickList(int32_t listCode) const;

    // --- field definitions
    CAXFieldDefinition* GetFieldDefinition(int32_t recordKind, int32_t packedId) const;
    CAXFieldDefinition* GetFieldDefinitionEx(int32_t recordKind, int32_t entityRID, int32_t fieldID) const;
    CAXFieldDefinition* FindFieldDefinition(int32_t recordKind, int32_t entityRID, int32_t packedId) const;
    CAXFieldDefinition* FindFieldDefinitionForOwner(int32_t recordKind, int32_t entityRID,
                                                    int32_t position) const;
    int32_t CountCustomFields(int32_t recordKind, int32_t entityRID) const;
    int32_t FindFieldByCode(const CAXString& code, bool braces, bool* found) const;
    // The display text of key base + offset; the empty text and false when absent.
    bool GetDisplayText(CAXString& text, int32_t base, int32_t offset) const;
    // The filter's name; "Not Filtered" for 0; "<not found>" and false for
    // an id the filter list lacks.
    bool FormatFilterName(CAXString& text, int32_t filterId) const;
    // Empty when nothing keeps the person from getting mail; else why.
    void GetEmailBlockedReason(const CNVUser* person, bool self, bool projectMail, CAXString& text) const;
    // Server side (record_form.cpp): replaces in the form's output the label
    // tokens of every active custom field ("%<code>_L%" its name, "%<code>_LL%"
    // its long label; both HTML-escaped with html), then the standard label
    // tokens ("%DFUS_L%" ...) by the project's display names. The result of
    // the last replacement.
    int32_t ReplaceFormLabelTokens(CRecordForm& form, bool html);
    // Whether the server can send mail at all.
    bool IsMailConfigured() const { return m_smtpConfigured != 0 || m_mapiConfigured != 0; }

    // --- time conversion for display, by the client's settings
    void StoredToDisplay(const CNVBaseDateTime& stored, CNVBaseDateTime& display) const;
    void DisplayToStored(const CNVBaseDateTime& display, CNVBaseDateTime& stored) const;
    void DisplayToStoredByDateMode(const CNVBaseDateTime& display, CNVBaseDateTime& stored) const;

    // --- choice-list fillers (choice_list.cpp)
    void FillChartTypes(CAXDropdownData& dropdown) const;
    void FillFontSizes(CAXDropdownData& dropdown) const;
    void FillColours(CAXDropdownData& dropdown) const;
    void FillColoursOrXsl(CAXDropdownData& dropdown) const;
    void FillFontFamilies(CAXDropdownData& dropdown) const;
    void FillFontWeights(CAXDropdownData& dropdown) const;
    void FillHorizontalAlignments(CAXDropdownData& dropdown) const;
    void FillVerticalAlignments(CAXDropdownData& dropdown) const;
    void FillPhoneTypes(CAXDropdownData& dropdown, int32_t selected) const;
    // (0, "Read/Write"), (1, "Read Only"), (2, "Hidden"), after emptying.
    void FillSecurityLevelChoices(CAXDropdownData& dropdown) const;
    void FillEmailTypes(CAXDropdownData& dropdown, int32_t selected) const;
    void FillTimeUnits(CAXDropdownData& dropdown, int32_t selected) const;
    void FillGroupingFields(CAXDropdownData& dropdown, int32_t selected);
    static int32_t GroupingFieldNumber(int32_t index);
    void FillStateTypes(CAXDropdownData& dropdown) const;
    void FillNameSearchKinds(CAXDropdownData& dropdown, int32_t selected) const;
    void FillReportTypes(CAXDropdownData& dropdown, const CSecurity* rights) const;
    static bool HasAnyRecordKindRight(const CSecurity* rights);
    void FillFilterAccess(CAXDropdownData& dropdown, bool all, int32_t selected);
    void FillFilterAccessAll(CAXDropdownData& dropdown, int32_t selected);
    void FillCreationMethods(CAXDropdownData& dropdown, int32_t selected);
    void FillAgingBuckets(CAXDropdownData& dropdown, int32_t selected) const;
    void FillHoursKinds(CAXDropdownData& dropdown, int32_t selected) const;
    void FillCreationMethodsListbox(CAXListboxData& listbox, const CAdvDynamicArray* selection);
    void FillAgingBucketsListbox(CAXListboxData& listbox, const CAdvDynamicArray* selection) const;
    void FillHoursKindsListbox(CAXListboxData& listbox, const CAdvDynamicArray* selection) const;
    void FillFoundByUserListbox(CAXListboxData& listbox, const CAdvDynamicArray* selection) const;

    void FillUserDropdown(CAXDropdownData& dropdown, bool customers, bool users, bool groupCheck,
                          int32_t selectedId, bool noneEntry, bool doNotChangeEntry);
    void FillUsersAndCustomers(CAXDropdownData* users, bool usersFlag, CAXDropdownData* customers,
                               bool customersFlag, bool groupCheck, const CAdvDynamicArray* preselected);
    void FillFilterDropdown(CAXDropdownData& dropdown, int32_t userId, bool customer, int32_t selectedId,
                            bool notFiltered);
    int32_t FillFilterDropdownWithCurrent(CAXDropdownData& dropdown, int32_t userId, bool customer,
                                          int32_t selectedId, bool notFound);
    void FillEmailTemplateDropdown(CAXDropdownData& dropdown, int32_t groupId, int32_t selectedId);
    void FillStates(CAXDropdownData& dropdown, int32_t selectedId, bool inactive);
    void FillStateDropdown(CAXDropdownData& dropdown, int32_t selectedId, bool withType, bool totals,
                           bool noneEntry);
    void FillEventDropdown(CAXDropdownData& dropdown, bool activeOnly, bool notSet);
    void FillRecordKinds(const CSecurity* rights, CAXDropdownData& dropdown, int32_t selectedKind);
    void FillRecordKindCodes(const CUserGroup* group, bool all, CAXDropdownData& dropdown,
                             int32_t selectedCode);

    void FillSingleField(CAXDropdownData& dropdown, int32_t field, int32_t selected, bool totals,
                         bool noneEntry);
    void FillFieldCodes(int32_t recordKind, CAXDropdownData& dropdown);
    void FillAssigneeFields(CAXDropdownData& dropdown, int32_t selected, bool all);
    void FillPopupFields(CAXDropdownData& dropdown, int32_t selected, bool all);
    void FillGroupableFields(CAXDropdownData& dropdown, int32_t selected, bool all);
    // The same over active definitions only, without 89, 90 and field 1.
    void FillGroupableFieldsActive(CAXDropdownData& dropdown, int32_t selected, bool all);
    // Every defect and event field a user may edit (not hidden by the
    // security list), then the notes and beta-site columns.
    void FillFieldChooser(CAXDropdownData& dropdown, const CFieldSecurityList* security, int32_t selected,
                          bool all, const CAdvDynamicArray* selection);
    // The kind's fields by index, without those list 1 hides both when adding
    // and editing or list 2 hides when editing.
    void FillFieldsVisible(const CFieldSecurityList* first, const CFieldSecurityList* second,
                           int32_t recordKind, bool noneEntry, CAXDropdownData& dropdown);
    // Appends the person's list-window columns of the record kind in order:
    // each column's field name (GetFieldName) with the column code as id,
    // "<not set>" for the code 0. The security list is not consulted: the
    // columns are shown as the person set them. False (nothing appended)
    // without a person or for a kind that has no list window.
    bool FillFieldNamesOfList(const CUser* person, const CFieldSecurityList* security, int32_t recordKind,
                              CAXDropdownData& dropdown);
    // Whether the person's defect list columns (only the first ten with
    // firstTen) can all be shown: false when one of them is hidden both when
    // adding and when editing, true otherwise (also without a person or a
    // security list).
    bool AnyListedFieldHidden(const CFieldSecurityList* security, const CUser* person, bool firstTen);
    void FillStateDropdownFiltered(CAXDropdownData& dropdown, const AXStateFillOptions& options);
    void FillListboxForColumn(CAXListboxData& listbox, int32_t columnField, const CAdvDynamicArray* selection,
                              bool totals);
    void FillDefinitionValuesListbox(CAXListboxData& listbox, const CAXFieldDefinition* definition,
                                     const CAdvDynamicArray* selection, bool noneEntry);
    // The default choices of a defect field by its number.
    void FillDefaultValueChoicesForField(int32_t recordKind, int32_t field, CAXDropdownData& dropdown);
    void FillValuesForColumn(CAXDropdownData& dropdown, int32_t columnField, int32_t selected, bool totals,
                             bool notSet);
    void FillDefinitionValues(CAXDropdownData& dropdown, const CAXFieldDefinition* definition,
                              int32_t selected, bool doNotChange, bool noneEntry);
    void FillCustomFieldValues(CAXDropdownData& dropdown, int32_t position, int32_t selected,
                               bool doNotChange, bool noneEntry);
    void FillDefaultValueChoices(int32_t recordKind, int32_t packedId, CAXDropdownData& dropdown);
    void FillDateDefaults(CAXDropdownData& dropdown) const;
    void FillUserDefaults(CAXDropdownData& dropdown) const;
    void FillDateTimeDefaults(CAXDropdownData& dropdown) const;
    void FillVersionDefaults(CAXDropdownData& dropdown);
    void AddBlankChoice(CAXDropdownData& dropdown) const;
    void FillCheckBoxDefaults(CAXDropdownData& dropdown) const;
    void FillLastUserEventChoices(CAXDropdownData& dropdown, int32_t kind) const;
    // The field's values (with the none entry) less those the relationship
    // of the field disables for the defect's parent value (the defect's own
    // value stays with keepCurrent); a value no longer offered is cleared in
    // the defect. The defect's value is selected (not for the version).
    void FillRelatedFieldValues(CAXDropdownData& dropdown, int32_t fieldNumber, CDefect* defect,
                                bool keepCurrent, int32_t reportedByIndex);
    // Event fields of a defect definition through FillDefinitionValues, its
    // own fields through FillRelatedFieldValues.
    void FillValuesForDefinition(CAXDropdownData& dropdown, const CAXFieldDefinition* definition,
                                 CDefect* defect, int32_t reportedByIndex);

    // --- rules (lookup_rules.cpp)
    // The rule's own checks, a unique name in its set and a known filter
    // (unless skipName), and actions that name events the workflow holds.
    // False with the problems added to messages.
    bool ValidateRule(const CFilterRule* rule, const CFilterRuleList* ruleSet,
                      const CFilterRulesManager* check, CAXStringList& messages, bool skipName) const;
    bool ValidateNotifyRule(const CFilterRule* rule, const CFilterRuleList* ruleSet,
                            const CFilterRulesManager* check, CAXStringList& messages, bool skipName) const;
    bool ValidateAutoAssignRule(const CFilterRule* rule, const CFilterRuleList* ruleSet,
                                const CFilterRulesManager* check, CAXStringList& messages,
                                bool skipName) const;
    // The text of an assign or send action; "not found" and false otherwise.
    bool DescribeRuleAssignment(const CRuleAction* action, CAXString& text) const;
    // "<event> to " (when the workflow holds the rule's event) and the action
    // texts joined by "; ", cut to limit (when 0 or more); false when one
    // action could not be described.
    bool DescribeAutoAssignRule(const CFilterRule* rule, CAXString& text, int32_t limit) const;
    // The notification triggers: kind 8, kinds 2 to 7, any state change (100)
    // and each active state (101 + state id); the first selected.
    void FillNotifyTriggers(CAXDropdownData& dropdown, int32_t number);
    // The states auto-assignment rules can use, with their trigger texts.
    void FillAutoAssignEvents(CAXDropdownData& dropdown);
    bool HasAutoAssignEvents();
    // Appends " [n rules, m enabled]" to each entry whose rule set has rules.
    void AppendRuleCounts(const CFilterRulesManager* manager, CAXDropdownData& dropdown) const;
    void FillRuleTriggers(CAXDropdownData& dropdown, const CFilterRulesManager* manager, int32_t number);

    // --- members
    int32_t m_contentsMask = 0;
    AXLookupList<CFieldDisplayNameList> m_displayNames;
    AXLookupList<CRelationalFieldRecordList> m_relationships;
    AXLookupList<CAXFieldDefinitionList> m_fieldDefinitions;
    // 0 local time, 1 as stored, other: shifted by m_timeOffset seconds.
    int16_t m_timeZoneMode = 0;
    int32_t m_timeOffset = 0;
    // 0 local time, 1 as stored.
    int16_t m_dateTimeDisplayMode = 0;

    uint8_t m_showAssigneesWithState = 0;
    uint8_t m_mapiConfigured = 0;
    uint8_t m_smtpConfigured = 0;
    uint8_t m_naturalVersionOrder = 0;
    AXLookupList<CItemToTrackList> m_testConfigs;
    AXLookupList<CItemToTrackList> m_groups;
    AXLookupList<CUserList> m_users;
    AXLookupList<CItemToTrackList> m_filters;
    // In kPickListCodes order.
    AXLookupList<CFieldItemNameList> m_pickLists[kPickListCount];
    AXLookupList<CStyleSheetList> m_detailSheets;
    AXLookupList<CStyleSheetList> m_trendSheets;
    AXLookupList<CStyleSheetList> m_distribSheets;
    AXLookupList<CStyleSheetList> m_listSheets;
    AXLookupList<CEmailTemplateBaseList> m_emailTemplates;
    // Set by the lookup's owner; never owned, never on the wire.
    CWorkflow* m_workflow = nullptr;

private:
    // The user list for the secrets reader.
    void WriteUsersForReader(CAXReqBuffer& buffer) const;

    int32_t m_secretsReader = kEveryUsersSecrets;
    // The slot of a pick-list code; -1 for other codes.
    static int32_t PickListSlot(int32_t listCode);
    // The text of a fixed field table entry of a record kind; false when absent.
    bool FixedFieldName(int32_t recordKind, int32_t fieldNumber, CAXString& text);
    void FormatUserIdList(CAXString& text, const CAdvDynamicArray* ids);
    void FormatDateTimeValue(CAXString& text, const CNVBaseDateTime& value, bool local) const;
    void FormatCustomFieldColumn(CAXString& text, const AXFieldValue& value);
    // Fills the list of a code with its front entries; no selection.
    void AddListItems(int32_t listCode, CAXDropdownData& dropdown, int32_t styleSheetKind);
    void SelectId(CAXDropdownData& dropdown, int32_t id) const;
    // "<not set>", and the totals rows on request, in front.
    void AddNotSetAndTotals(CAXDropdownData& dropdown, bool totals, bool notSet) const;
    void AddUsersThenCustomers(CAXDropdownData& dropdown) const;
    void FillGroupable(CAXDropdownData& dropdown, int32_t selected, bool all, bool activeOnly);
    // Whether the event has the part field (the optional parts by its options).
    static bool EventHasPart(const CEventDefinition& event, int32_t part);
    // The none entry's text (display key 24710).
    CAXString NoneText() const;
};
