#include "model/lookup.h"

#include <memory>
#include <utility>

#include "foundation/values/ax_datetime.h"
#include "foundation/values/ax_dropdown.h"
#include "foundation/values/ax_req_buffer.h"
#include "model/column_format.h"
#include "model/email_template.h"
#include "model/field_definition.h"
#include "model/field_display_name.h"
#include "model/field_item_name.h"
#include "model/filter.h"
#include "model/filter_list.h"
#include "model/group.h"
#include "model/person.h"
#include "model/relational_field.h"
#include "model/style_sheet.h"
#include "model/test_config.h"
#include "model/user.h"
#include "model/workflow.h"

namespace {

constexpr int32_t kCodeType = AXFourCC("type");
constexpr int32_t kCodeReso = AXFourCC("reso");
constexpr int32_t kCodeFres = AXFourCC("fres");
constexpr int32_t kCodePrio = AXFourCC("prio");
constexpr int32_t kCodeProd = AXFourCC("prod");
constexpr int32_t kCodeRpro = AXFourCC("rpro");
constexpr int32_t kCodeComp = AXFourCC("comp");
constexpr int32_t kCodeSevr = AXFourCC("sevr");
constexpr int32_t kCodeUsta = AXFourCC("usta");
constexpr int32_t kCodeStat = AXFourCC("stat");
constexpr int32_t kCodeVrsn = AXFourCC("vrsn");
constexpr int32_t kCodeUser = AXFourCC("user");
constexpr int32_t kCodeCust = AXFourCC("cust");
constexpr int32_t kCodeUgrp = AXFourCC("ugrp");
constexpr int32_t kCodeUgrb = AXFourCC("ugrb");
constexpr int32_t kCodeScfg = AXFourCC("scfg");
constexpr int32_t kCodeDflt = AXFourCC("dflt");
constexpr int32_t kCodeDfct = AXFourCC("dfct");
constexpr int32_t kCodeRprt = AXFourCC("rprt");
constexpr int32_t kCodeTask = AXFourCC("task");
constexpr int32_t kCodeWste = AXFourCC("wste");

// The pick lists in their wire order, as slots of kPickListCodes.
constexpr int32_t kPickListWireOrder[] = {kCodeType, kCodeReso, kCodeFres, kCodePrio, kCodeProd, kCodeStat,
                                          kCodeRpro, kCodeComp, kCodeSevr, kCodeUsta, kCodeVrsn};

// One entry of a fixed field-name table; key 0 when the text is fixed.
struct FieldName {
    int32_t field;
    const char* text;
    int32_t key;
};

constexpr FieldName kUserFields[] = {{1, "Name", 0},           {2, "Group", 0},      {3, "Phone 1", 0},
                                     {4, "Phone 2", 0},        {8, "Email Type", 0}, {9, "Email Address", 0},
                                     {10, "Found by User", 0}, {11, "Assigned", 0},  {12, "Active", 0},
                                     {13, "Type", 0}};
constexpr FieldName kCustomerFields[] = {
    {1, "Name", 0},          {2, "Group", 0},          {3, "Phone 1", 0},   {4, "Phone 2", 0},
    {5, "Company", 0},       {6, "Address", 0},        {7, "Beta Site", 0}, {8, "Email Type", 0},
    {9, "Email Address", 0}, {10, "Found by User", 0}, {12, "Active", 0},   {13, "Type", 0}};
constexpr FieldName kGroupFields[] = {
    {1, "Name", 0}, {2, "Description", 0}, {3, "Users in Pop-ups?", 0}, {4, "Customers in Pop-ups?", 0}};
constexpr FieldName kTestConfigFields[] = {{1, "Name", 0},
                                           {2, "Brand", 0},
                                           {3, "Model", 0},
                                           {4, "CPU Type", 0},
                                           {5, "CPU Speed", 0},
                                           {6, "OS Name", 0},
                                           {7, "OS Version", 0},
                                           {8, "RAM", 0},
                                           {9, "ROM", 0},
                                           {10, "Hard Disk Type", 0},
                                           {11, "Hard Disk Size", 0},
                                           {12, "Video Controller", 0},
                                           {13, "Mult. Monitors", 0},
                                           {14, "CD ROM", 0},
                                           {15, "Scanner", 0},
                                           {16, "Modem", 0},
                                           {17, "Printer", 0}};
constexpr FieldName kTaskFields[] = {{1, "Status", 0},       {2, "Type", 0},
                                     {3, "Priority", 26010}, {4, "Summary", 0},
                                     {5, "Need By Date", 0}, {6, "Need By Version", 0},
                                     {7, "Date Entered", 0}, {8, "Assigned to", 0}};
constexpr FieldName kFilterFields[] = {
    {1, "Name", 0}, {2, "Description", 0}, {3, "Owner", 0}, {4, "Access", 0}};
constexpr FieldName kReportFields[] = {
    {1, "Name", 0}, {2, "Title", 0}, {3, "Type", 0}, {4, "Owner", 0}, {5, "Access", 0}};

struct FieldTable {
    const FieldName* entries;
    int32_t count;
};

template <size_t N>
constexpr FieldTable Table(const FieldName (&entries)[N]) {
    return {entries, static_cast<int32_t>(N)};
}

FieldTable TableOf(int32_t recordKind) {
    switch (recordKind) {
        case kCodeUser: return Table(kUserFields);
        case kCodeCust: return Table(kCustomerFields);
        case kCodeUgrp: return Table(kGroupFields);
        case kCodeScfg: return Table(kTestConfigFields);
        case kCodeTask: return Table(kTaskFields);
        case kCodeDflt: return Table(kFilterFields);
        case kCodeRprt: return Table(kReportFields);
        default: return {nullptr, 0};
    }
}

// Texts of small number ranges; null outside them.
const char* Pick(int32_t value, std::initializer_list<std::pair<int32_t, const char*>> names) {
    for (const auto& [number, text] : names)
        if (number == value) return text;
    return nullptr;
}

// Reads a list that travels in the tracked-list form, or is absent (count
// -1). False only when a present list cannot be read.
template <class List>
bool ReadOptionalList(CAXReqBuffer& buffer, AXLookupList<List>& held, List* fresh) {
    std::unique_ptr<List> list(fresh);
    const uint32_t start = buffer.GetPosition();
    if (buffer.ReadInt() == -1) {
        held.Drop();
        return true;
    }
    buffer.SetPosition(start);
    if (!list->ReadFromBuffer(buffer)) {
        held.Drop();
        return false;
    }
    list->m_ownsItems = 1;
    held.Set(list.release(), true);
    return true;
}

// A presence byte, then the list's own read.
template <class List>
bool ReadPresentList(CAXReqBuffer& buffer, AXLookupList<List>& held) {
    if (buffer.ReadByte() == 0) {
        held.Drop();
        return true;
    }
    auto list = std::make_unique<List>();
    if (!list->ReadFromBuffer(buffer)) {
        held.Drop();
        return false;
    }
    held.Set(list.release(), true);
    return true;
}

template <class List>
void WritePresentList(const List* list, CAXReqBuffer& buffer) {
    buffer.WriteByte(list != nullptr ? 1 : 0);
    if (list != nullptr) list->WriteToBuffer(buffer);
}

// When the partial lookup holds the list, this lookup takes it over.
template <class List>
void TakeList(AXLookupList<List>& own, AXLookupList<List>& incoming) {
    if (incoming.list == nullptr) return;
    const bool owns = incoming.owns != 0;
    own.Set(incoming.list, owns);
    incoming.owns = 0;
}

}  // namespace

const int32_t CAXLookup::kPickListCodes[CAXLookup::kPickListCount] = {
    kCodeType, kCodeReso, kCodeFres, kCodePrio, kCodeProd, kCodeRpro,
    kCodeComp, kCodeSevr, kCodeUsta, kCodeStat, kCodeVrsn};

// ---------------------------------------------------------------------------
// Enumeration names

const char* PhoneTypeName(int32_t type, const char* otherwise) {
    const char* name = Pick(type, {{1, "Work"}, {2, "Fax"}, {3, "Home"}, {4, "Pager"}, {5, "Mobile"}});
    return name != nullptr ? name : otherwise;
}

const char* EmailTypeName(int32_t type) {
    return Pick(type, {{1, "Internet"}, {2, "MAPI"}, {3, "Other"}});
}

bool UserKindName(int32_t kind, CAXString& text) {
    const char* name = Pick(kind, {{1, "User"}, {2, "Customer"}, {3, "User or Customer"}});
    text = name != nullptr ? name : "";
    return name != nullptr;
}

const char* FileActionName(int32_t action) {
    return Pick(
        action,
        {{1, "leave files in directory"}, {2, "move files to another directory"}, {3, "delete files"}});
}

const char* TimeUnitName(int32_t unit) {
    return Pick(unit, {{1, "Days"}, {2, "Weeks"}, {3, "Months"}});
}

const char* RelativeDateRangeName(int32_t range) {
    return Pick(range, {{1, "Today"},
                        {2, "This Week"},
                        {3, "This Month"},
                        {4, "This Year"},
                        {5, "Yesterday"},
                        {6, "Last Week"},
                        {7, "Last Week to Date"},
                        {8, "Last Month"},
                        {9, "Last Month to Date"},
                        {10, "Last Year"},
                        {11, "Last Year to Date"}});
}

void AddNotFoundChoice(CAXDropdownData& dropdown) {
    dropdown.InsertAt(-1, -1, "<not found>");
}

// ---------------------------------------------------------------------------
// Construction and the wire form

CAXLookup::CAXLookup() = default;

CAXLookup::~CAXLookup() {
    m_displayNames.Drop();
    m_relationships.Drop();
    m_fieldDefinitions.Drop();
    m_testConfigs.Drop();
    m_groups.Drop();
    m_users.Drop();
    m_filters.Drop();
    for (auto& pickList : m_pickLists) pickList.Drop();
    m_detailSheets.Drop();
    m_trendSheets.Drop();
    m_distribSheets.Drop();
    m_listSheets.Drop();
    m_emailTemplates.Drop();
}

bool CAXLookup::WriteBaseToBuffer(CAXReqBuffer& buffer) const {
    buffer.WriteInt(m_contentsMask);
    buffer.WriteShort(m_nameOrder);
    WritePresentList(m_displayNames.list, buffer);
    WritePresentList(m_fieldDefinitions.list, buffer);
    WritePresentList(m_relationships.list, buffer);
    return true;
}

bool CAXLookup::WriteToBuffer(CAXReqBuffer& buffer) const {
    WriteBaseToBuffer(buffer);
    buffer.WriteByte(m_showAssigneesWithState);
    buffer.WriteByte(m_mapiConfigured);
    buffer.WriteByte(m_smtpConfigured);
    buffer.WriteByte(m_naturalVersionOrder);
    WriteSystemBaseList(m_testConfigs.list, buffer);
    if (const CItemToTrackList* groups = m_groups.list) {
        // A full group list goes out in the brief form.
        groups->WriteHeader(buffer, kCodeUgrb);
        for (int32_t i = 1; i <= groups->GetCount(); ++i)
            if (const auto* group = dynamic_cast<const CUserGroupBase*>(groups->GetItem(i)))
                group->CUserGroupBase::WriteToBuffer(buffer);
    } else {
        buffer.WriteInt(-1);
    }
    if (m_secretsReader == kEveryUsersSecrets || m_users.list == nullptr)
        CItemToTrackList::WriteList(m_users.list, buffer);
    else
        WriteUsersForReader(buffer);
    CFilterBaseList::WriteBasesToBuffer(m_filters.list, buffer);
    for (int32_t code : kPickListWireOrder)
        CItemToTrackList::WriteList(m_pickLists[PickListSlot(code)].list, buffer);
    for (const CStyleSheetList* sheets :
         {m_detailSheets.list, m_trendSheets.list, m_distribSheets.list, m_listSheets.list})
        CItemToTrackList::WriteList(sheets, buffer);
    buffer.WriteByte(m_emailTemplates.list != nullptr ? 1 : 0);
    if (m_emailTemplates.list != nullptr) m_emailTemplates.list->WriteBrief(buffer);
    return true;
}

void CAXLookup::WriteUsersForReader(CAXReqBuffer& buffer) const {
    const CUserList& users = *m_users.list;
    users.WriteHeader(buffer, users.m_recordKind);
    for (int32_t i = 1; i <= users.GetCount(); ++i) {
        const CUser* user = users.GetUser(i);
        if (user == nullptr) continue;
        if (!user->HasSecretsFor(m_secretsReader, CNVUser::kUnchangedPassword)) {
            user->WriteToBuffer(buffer);
            continue;
        }
        std::unique_ptr<CUser> copy(static_cast<CUser*>(user->Clone()));
        copy->HideSecretsFrom(m_secretsReader, CNVUser::kUnchangedPassword);
        copy->WriteToBuffer(buffer);
    }
}

bool CAXLookup::WriteLookup(const CAXLookup* lookup, CAXReqBuffer& buffer) {
    if (lookup == nullptr) {
        buffer.WriteInt(-1);
        return true;
    }
    return lookup->WriteToBuffer(buffer);
}

bool CAXLookup::ReadBaseFromBuffer(CAXReqBuffer& buffer) {
    const int32_t mask = buffer.ReadInt();
    if (mask == -1) return false;
    m_contentsMask = mask;
    m_nameOrder = buffer.ReadShort();
    return ReadPresentList(buffer, m_displayNames) && ReadPresentList(buffer, m_fieldDefinitions) &&
           ReadPresentList(buffer, m_relationships);
}

bool CAXLookup::ReadFromBuffer(CAXReqBuffer& buffer) {
    if (!ReadBaseFromBuffer(buffer)) return false;
    m_showAssigneesWithState = buffer.ReadByte();
    m_mapiConfigured = buffer.ReadByte();
    m_smtpConfigured = buffer.ReadByte();
    m_naturalVersionOrder = buffer.ReadByte();
    if (!ReadOptionalList<CItemToTrackList>(buffer, m_testConfigs, new CSystemBaseList()) ||
        !ReadOptionalList<CItemToTrackList>(buffer, m_groups, new CUserGroupBaseList()) ||
        !ReadOptionalList<CUserList>(buffer, m_users, new CUserList()) ||
        !ReadOptionalList<CItemToTrackList>(buffer, m_filters, new CFilterBaseList(0, 0)))
        return false;
    for (int32_t code : kPickListWireOrder)
        if (!ReadOptionalList<CFieldItemNameList>(buffer, m_pickLists[PickListSlot(code)],
                                                  new CFieldItemNameList(0, 0)))
            return false;
    if (!ReadOptionalList<CStyleSheetList>(buffer, m_detailSheets, new CDetailStyleSheetList()) ||
        !ReadOptionalList<CStyleSheetList>(buffer, m_trendSheets, new CTrendStyleSheetList()) ||
        !ReadOptionalList<CStyleSheetList>(buffer, m_distribSheets, new CDistribStyleSheetList()) ||
        !ReadOptionalList<CStyleSheetList>(buffer, m_listSheets, new CListStyleSheetList()))
        return false;
    if (buffer.ReadByte() == 0) {
        m_emailTemplates.Drop();
        return true;
    }
    auto templates = std::make_unique<CEmailTemplateBaseList>();
    if (!templates->ReadFromBuffer(buffer)) return false;
    templates->m_ownsItems = true;
    m_emailTemplates.Set(templates.release(), true);
    return true;
}

int32_t CAXLookup::MergeRecordChanges(CItemToTrackList* own, CItemToTrackList* incoming) {
    if (own == nullptr || incoming == nullptr) return 0;
    const int32_t count = incoming->GetCount();
    if (own->m_ownsItems == 0 || incoming->m_ownsItems == 0) return count;
    for (int32_t i = 1; i <= count; ++i) {
        CItemToTrack* record = incoming->GetItem(i);
        if (record == nullptr) continue;
        int32_t index = 0;
        CItemToTrack* mine = own->FindByIdWithIndex(record->GetRecordId(), &index);
        if (mine == nullptr) {
            if (record->m_deleted != 0 || own->Add(record) == 0) delete record;
        } else if (record->m_deleted != 0) {
            own->RemoveItems(1, index);
            delete mine;
            delete record;
        } else {
            own->USortedList::SetItemAt(index, static_cast<void*>(record));
            delete mine;
        }
    }
    // Every record now belongs to this lookup's list or is gone.
    incoming->RemoveItems(static_cast<uint32_t>(count), 1);
    incoming->m_ownsItems = 0;
    return count;
}

void CAXLookup::MergeFrom(CAXLookup* partial) {
    if (partial == nullptr) return;
    m_nameOrder = partial->m_nameOrder;
    m_showAssigneesWithState = partial->m_showAssigneesWithState;
    m_mapiConfigured = partial->m_mapiConfigured;
    m_smtpConfigured = partial->m_smtpConfigured;
    m_naturalVersionOrder = partial->m_naturalVersionOrder;
    auto merge = [](auto& own, auto& incoming) {
        if (incoming.list != nullptr && own.list != nullptr && own.owns != 0)
            MergeRecordChanges(own.list, incoming.list);
    };
    merge(m_testConfigs, partial->m_testConfigs);
    merge(m_groups, partial->m_groups);
    merge(m_users, partial->m_users);
    merge(m_filters, partial->m_filters);
    for (int32_t code : {kCodeType, kCodeReso, kCodeFres, kCodePrio, kCodeProd, kCodeStat, kCodeRpro,
                         kCodeComp, kCodeSevr, kCodeUsta}) {
        TakeList(m_pickLists[PickListSlot(code)], partial->m_pickLists[PickListSlot(code)]);
    }
    TakeList(m_fieldDefinitions, partial->m_fieldDefinitions);
    TakeList(m_pickLists[PickListSlot(kCodeVrsn)], partial->m_pickLists[PickListSlot(kCodeVrsn)]);
    TakeList(m_relationships, partial->m_relationships);
    TakeList(m_displayNames, partial->m_displayNames);
    TakeList(m_detailSheets, partial->m_detailSheets);
    TakeList(m_trendSheets, partial->m_trendSheets);
    TakeList(m_distribSheets, partial->m_distribSheets);
    TakeList(m_listSheets, partial->m_listSheets);
    TakeList(m_emailTemplates, partial->m_emailTemplates);
}

void CAXLookup::SwapContents(CAXLookup& other) {
    using std::swap;
    swap(m_nameOrder, other.m_nameOrder);
    swap(m_contentsMask, other.m_contentsMask);
    swap(m_displayNames, other.m_displayNames);
    swap(m_relationships, other.m_relationships);
    swap(m_fieldDefinitions, other.m_fieldDefinitions);
    swap(m_timeZoneMode, other.m_timeZoneMode);
    swap(m_timeOffset, other.m_timeOffset);
    swap(m_dateTimeDisplayMode, other.m_dateTimeDisplayMode);
    swap(m_showAssigneesWithState, other.m_showAssigneesWithState);
    swap(m_mapiConfigured, other.m_mapiConfigured);
    swap(m_smtpConfigured, other.m_smtpConfigured);
    swap(m_naturalVersionOrder, other.m_naturalVersionOrder);
    swap(m_testConfigs, other.m_testConfigs);
    swap(m_groups, other.m_groups);
    swap(m_users, other.m_users);
    swap(m_filters, other.m_filters);
    for (int32_t i = 0; i < kPickListCount; ++i) swap(m_pickLists[i], other.m_pickLists[i]);
    swap(m_detailSheets, other.m_detailSheets);
    swap(m_trendSheets, other.m_trendSheets);
    swap(m_distribSheets, other.m_distribSheets);
    swap(m_listSheets, other.m_listSheets);
    swap(m_emailTemplates, other.m_emailTemplates);
}

// ---------------------------------------------------------------------------
// Lists

int32_t CAXLookup::PickListSlot(int32_t listCode) {
    for (int32_t i = 0; i < kPickListCount; ++i)
        if (kPickListCodes[i] == listCode) return i;
    return -1;
}

CFieldItemNameList* CAXLookup::GetPickList(int32_t listCode) const {
    const int32_t slot = PickListSlot(listCode);
    return slot >= 0 ? m_pickLists[slot].list : nullptr;
}

void CAXLookup::CreateStateList() {
    m_pickLists[PickListSlot(kCodeStat)].Set(new CFieldItemNameList(kCodeStat, 77), true);
}

CFieldItemName* CAXLookup::GetPickListItem(int32_t listCode, int32_t recordId) {
    const CFieldItemNameList* list = GetPickList(listCode);
    return list != nullptr ? dynamic_cast<CFieldItemName*>(list->FindById(recordId)) : nullptr;
}

CItemToTrackList* CAXLookup::GetFieldItemNames(int32_t listCode) {
    if (CFieldItemNameList* list = GetPickList(listCode)) return list;
    switch (listCode) {
        case kCodeScfg: return m_testConfigs.list;
        case kCodeUser:
        case kCodeCust: return m_users.list;
        case kCodeUgrp: return m_groups.list;
        case kCodeDflt: return m_filters.list;
        case AXFourCC("styd"): return m_detailSheets.list;
        case AXFourCC("styt"): return m_trendSheets.list;
        case AXFourCC("styb"): return m_distribSheets.list;
        case AXFourCC("styl"): return m_listSheets.list;
        default: return nullptr;
    }
}

int32_t CAXLookup::PickListFieldNumber(int32_t listCode) {
    switch (listCode) {
        case kCodeType: return 4;
        case kCodeProd: return 3;
        case kCodeUsta: return 43;
        case kCodePrio: return 5;
        case kCodeComp: return 24;
        case kCodeSevr: return 33;
        case kCodeVrsn: return 12;
        case kCodeRpro: return 11;
        case kCodeScfg: return 13;
        default: return 0;
    }
}

int32_t CAXLookup::CountPickListFields() {
    int32_t count = 8;
    if (const CAXFieldDefinitionList* fields = m_fieldDefinitions.list) {
        for (int32_t i = 1; i <= fields->GetCount(); ++i) {
            const CAXFieldDefinition* field = fields->GetDefinition(i);
            if (field != nullptr && field->m_EntityType == kCodeDfct && field->m_EntityRID == 0 &&
                field->m_FieldID > kFirstCustomFieldId && field->m_FieldType == kFieldTypePopup)
                ++count;
        }
    }
    return count;
}

CUser* CAXLookup::FindUser(int32_t id) const {
    return m_users.list != nullptr ? dynamic_cast<CUser*>(m_users.list->FindById(id)) : nullptr;
}

CUserGroupBase* CAXLookup::FindUserGroup(int32_t id) const {
    return m_groups.list != nullptr ? dynamic_cast<CUserGroupBase*>(m_groups.list->FindById(id)) : nullptr;
}

CSystemBase* CAXLookup::FindTestConfig(int32_t id) const {
    return m_testConfigs.list != nullptr ? dynamic_cast<CSystemBase*>(m_testConfigs.list->FindById(id))
                                         : nullptr;
}

CFilterBase* CAXLookup::FindFilter(int32_t id) const {
    return m_filters.list != nullptr ? dynamic_cast<CFilterBase*>(m_filters.list->FindById(id)) : nullptr;
}

bool CAXLookup::IsCustomer(int32_t userId) const {
    const CUser* user = FindUser(userId);
    return user != nullptr && user->IsCustomer != 0;
}

int32_t CAXLookup::GetUserGroupId(int32_t userId) const {
    const CUser* user = FindUser(userId);
    return user != nullptr ? user->idUsrGroup : -1;
}

CStyleSheetList* CAXLookup::GetStyleSheetList(int32_t reportType) const {
    switch (reportType) {
        case 1: return m_detailSheets.list;
        case 2: return m_distribSheets.list;
        case 3: return m_listSheets.list;
        case 4: return m_trendSheets.list;
        default: return nullptr;
    }
}

int32_t CAXLookup::FindVersionIdByName(const CAXString& name) const {
    const CFieldItemNameList* versions = GetPickList(kCodeVrsn);
    if (versions == nullptr) return -1;
    for (int32_t i = 1; i <= versions->GetCount(); ++i) {
        const auto* item = dynamic_cast<const CFieldItemName*>(versions->GetItem(i));
        if (item != nullptr && item->m_Descriptor.Compare(name) == 0) return item->GetRecordId();
    }
    return -1;
}

int32_t CAXLookup::FindIdByName(int32_t listCode, const CAXString& name) const {
    if (listCode == kCodeVrsn) {
        const int32_t id = FindVersionIdByName(name);
        if (id != -1) return id;
    }
    CItemToTrackList* list = const_cast<CAXLookup*>(this)->GetFieldItemNames(listCode);
    const CItemToTrack* item = list != nullptr ? list->FindByName(name) : nullptr;
    return item != nullptr ? item->GetRecordId() : 0;
}

// ---------------------------------------------------------------------------
// Field definitions and names

CAXFieldDefinition* CAXLookup::GetFieldDefinition(int32_t recordKind, int32_t packedId) const {
    return m_fieldDefinitions.list != nullptr ? m_fieldDefinitions.list->FindPacked(recordKind, packedId)
                                              : nullptr;
}

CAXFieldDefinition* CAXLookup::GetFieldDefinitionEx(int32_t recordKind, int32_t entityRID,
                                                    int32_t fieldID) const {
    return m_fieldDefinitions.list != nullptr
               ? m_fieldDefinitions.list->Find(recordKind, entityRID, static_cast<int16_t>(fieldID))
               : nullptr;
}

CAXFieldDefinition* CAXLookup::FindFieldDefinition(int32_t recordKind, int32_t entityRID,
                                                   int32_t packedId) const {
    return GetFieldDefinitionEx(recordKind, entityRID, packedId & 0xFFFF);
}

CAXFieldDefinition* CAXLookup::FindFieldDefinitionForOwner(int32_t recordKind, int32_t entityRID,
                                                           int32_t position) const {
    return m_fieldDefinitions.list != nullptr
               ? m_fieldDefinitions.list->FindForOwner(recordKind, entityRID, position)
               : nullptr;
}

int32_t CAXLookup::CountCustomFields(int32_t recordKind, int32_t entityRID) const {
    return m_fieldDefinitions.list != nullptr
               ? m_fieldDefinitions.list->CountCustomFields(recordKind, entityRID)
               : 0;
}

int32_t CAXLookup::FindFieldByCode(const CAXString& code, bool braces, bool* found) const {
    bool hit = false;
    const int32_t packed = m_fieldDefinitions.list != nullptr
                               ? m_fieldDefinitions.list->FindPackedByFieldCode(code, braces, hit)
                               : 0;
    if (found != nullptr) *found = hit;
    return packed;
}

bool CAXLookup::FixedFieldName(int32_t recordKind, int32_t fieldNumber, CAXString& text) {
    const FieldTable table = TableOf(recordKind);
    for (int32_t i = 0; i < table.count; ++i) {
        const FieldName& entry = table.entries[i];
        if (entry.field != fieldNumber) continue;
        const CAXString* display = entry.key != 0 && m_displayNames.list != nullptr
                                       ? m_displayNames.list->FindText(entry.key)
                                       : nullptr;
        text = display != nullptr ? display->GetCString() : entry.text;
        return true;
    }
    return false;
}

bool CAXLookup::GetFieldName(int32_t recordKind, int32_t fieldId, CAXString& text, bool shortName) {
    text = "??";
    if (recordKind == kCodeDfct) {
        const CAXFieldDefinition* field = GetFieldDefinition(kCodeDfct, fieldId);
        if (field == nullptr) return false;
        text = (fieldId < 65536 || shortName) ? field->m_ShortName : field->m_LongName;
        return true;
    }
    return FixedFieldName(recordKind, fieldId, text);
}

int32_t CAXLookup::GetFieldCount(int32_t recordKind) {
    if (recordKind == kCodeDfct)
        return m_fieldDefinitions.list != nullptr ? m_fieldDefinitions.list->CountForKind(kCodeDfct) : 0;
    return TableOf(recordKind).count;
}

bool CAXLookup::GetFieldNameByIndex(const CAXFieldDefinitionList* source, int32_t recordKind, int32_t index,
                                    CAXString& text, int32_t* fieldId) {
    text = "??";
    if (recordKind == kCodeDfct) {
        const CAXFieldDefinitionList* list = source != nullptr ? source : m_fieldDefinitions.list;
        const CAXFieldDefinition* field = list != nullptr ? list->GetDefinition(index) : nullptr;
        if (field == nullptr) return false;
        if (field->m_EntityRID != 0) {
            text = field->m_LongName;
            ReplaceTerms(text);
        } else {
            text = field->m_ShortName;
        }
        if (fieldId != nullptr) *fieldId = field->m_EntityRID * 65536 + field->m_FieldID;
        return true;
    }
    const FieldTable table = TableOf(recordKind);
    if (index < 1 || index > table.count) return false;
    const FieldName& entry = table.entries[index - 1];
    FixedFieldName(recordKind, entry.field, text);
    if (fieldId != nullptr) *fieldId = entry.field;
    return true;
}

bool CAXLookup::GetDefectFieldLabel(int32_t fieldId, CAXString& text) {
    text = "??";
    bool found = false;
    if (const CAXFieldDefinition* field = GetFieldDefinition(kCodeDfct, fieldId)) {
        text = fieldId > 0xFFFF ? field->m_LongName : field->m_ShortName;
        found = true;
    } else if (const char* special = Pick(fieldId, {{87, "All Action Notes"},
                                                    {99, "Beta Test Site?"},
                                                    {100, "State Attribute"},
                                                    {106, "All Informational Notes"}})) {
        text = special;
    }
    ReplaceTerms(text);
    return found;
}

// ---------------------------------------------------------------------------
// Display names and terms

CAXString CAXLookup::GetDisplayNameText(int32_t key) {
    const CAXString* text = m_displayNames.list != nullptr ? m_displayNames.list->FindText(key) : nullptr;
    return text != nullptr ? *text : CAXString("???");
}

bool CAXLookup::GetDisplayText(CAXString& text, int32_t base, int32_t offset) const {
    const CAXString* found =
        m_displayNames.list != nullptr ? m_displayNames.list->FindText(base + offset) : nullptr;
    text = found != nullptr ? found->GetCString() : "";
    return found != nullptr;
}

CAXString CAXLookup::NoneText() const {
    CAXString text;
    GetDisplayText(text, kDisplayNameNotSet, 0);
    return text;
}

bool CAXLookup::ReplaceTerms(CAXString& text) {
    if (text.IsEmpty() || m_displayNames.list == nullptr) return false;
    for (int32_t key = kFirstLabelKey; key <= kLastLabelKey; ++key) {
        const CAXString* label = m_displayNames.list->FindText(key);
        text.Replace(TokenForKey(key), label != nullptr ? label->GetCString() : "");
    }
    return true;
}

void CAXLookup::ReplaceTermsInDropdown(CAXDropdownData* dropdown) {
    if (dropdown == nullptr || dropdown->GetCount() == 0 || m_displayNames.list == nullptr) return;
    for (int32_t key = kFirstLabelKey; key <= kLastLabelKey; ++key) {
        const CAXString* label = m_displayNames.list->FindText(key);
        dropdown->ReplaceInTexts(TokenForKey(key), label != nullptr ? label->GetCString() : "");
    }
}

void CAXLookup::ReplaceTermsInWindowText(std::string& text) {
    if (text.empty() || m_displayNames.list == nullptr) return;
    CAXString replaced(text.c_str());
    ReplaceTerms(replaced);
    text.assign(replaced.GetCString(), static_cast<size_t>(replaced.GetLength()));
}

void CAXLookup::BuildTermList(CFieldDisplayNameLookupList* terms) {
    if (terms != nullptr) ::BuildTermList(m_displayNames.list, *terms);
}

// ---------------------------------------------------------------------------
// Formatting

void CAXLookup::FormatUserName(CAXString& text, int32_t id) {
    AXFieldValue value;
    value.number = id;
    FormatValue(text, value, kCodeUser, false);
}

void CAXLookup::FormatGroupName(CAXString& text, int32_t id) {
    AXFieldValue value;
    value.number = id;
    FormatValue(text, value, kCodeUgrp, false);
}

void CAXLookup::FormatUserIdList(CAXString& text, const CAdvDynamicArray* ids) {
    if (ids == nullptr) return;
    for (int32_t i = 1; i <= ids->GetCount(); ++i) {
        if (i > 1) text.Append("; ");
        const int32_t id = ids->GetValueAt(i);
        const CUser* user = FindUser(id);
        if (id == -2) {
            text.Append("System");
        } else if (user == nullptr) {
            text.Append("Unknown");
        } else {
            CAXString name;
            user->FormatName(name, m_nameOrder);
            text.Append(name);
        }
    }
}

void CAXLookup::FormatDateTimeValue(CAXString& text, const CNVBaseDateTime& value, bool local) const {
    if (!value.IsSet()) return;
    const int32_t mode = local ? (m_dateTimeDisplayMode != 0 ? 1 : 0) : m_timeZoneMode;
    if (mode == 0)
        value.FormatLocalDateTime(text, false, false);
    else if (mode == 1)
        value.FormatDateTime(text, false, false);
    else
        value.FormatShiftedDateTime(text, m_timeOffset, false, false);
}

void CAXLookup::FormatCustomFieldColumn(CAXString& text, const AXFieldValue& value) {
    const auto* column = static_cast<const CAXCustomFieldColumn*>(value.object);
    if (column == nullptr) return;
    text = column->m_value;
    const CAXFieldDefinition* field = GetFieldDefinition(column->m_recordKind, column->m_fieldId);
    if (field == nullptr) return;
    switch (field->m_FieldType) {
        case kFieldTypePopup: {
            const CItemToTrack* item = field->m_valueList != nullptr
                                           ? field->m_valueList->FindById(column->m_value.ToInt())
                                           : nullptr;
            CAXString name;
            text = item != nullptr ? item->GetName(name) : "";
            break;
        }
        case kFieldTypeCheckBox:
            text = column->m_value.CompareText("Y") == 0 ? "<checked>" : "<unchecked>";
            break;
        case kFieldTypeDate: {
            if (column->m_value.IsEmpty()) {
                text = "<not set>";
                break;
            }
            const bool withTime = field->m_FieldOpts == kFieldOptsDateTime;
            CNVDateTime parsed;
            text.Empty();
            if (!field->ReadStoredDate(column->m_value.GetCString(), parsed) || !parsed.IsSet())
                text = withTime ? "<invalid date/time format>" : "<invalid date format>";
            else if (withTime)
                FormatDateTimeValue(text, parsed, false);
            else
                parsed.FormatShortDate(text);
            break;
        }
        default: break;
    }
}

void CAXLookup::FormatStatusText(CAXString& text, const CAXDefectStatusColumn& column, bool withAssignees) {
    const CStateDefinition* state = m_workflow != nullptr ? m_workflow->FindState(column.m_stateId) : nullptr;
    if (state != nullptr) text = state->m_Name;
    if (!withAssignees) return;
    if (column.m_assignees.GetCount() > 0) {
        text.Append(", assigned to ");
        FormatUserIdList(text, &column.m_assignees);
    } else if (state == nullptr || state->m_Attrib != kStateClosed) {
        text.Append(", not assigned");
    }
}

bool CAXLookup::FormatValue(CAXString& text, const AXFieldValue& value, int32_t kind, bool local) {
    text.Empty();
    switch (kind) {
        case kCodeType:
        case kCodeUsta:
        case kCodeVrsn:
        case kCodePrio:
        case kCodeProd:
        case kCodeRpro:
        case kCodeSevr:
        case kCodeComp:
            if (const CFieldItemName* item = GetPickListItem(kind, value.number)) text = item->m_Descriptor;
            return true;
        case kCodeUgrp:
            if (const CUserGroupBase* group = FindUserGroup(value.number)) text = group->Name;
            return true;
        case kCodeUser:
            if (value.number == -2)
                text = "System";
            else if (const CUser* user = FindUser(value.number))
                user->FormatName(text, m_nameOrder);
            return true;
        case kCodeDflt:
            if (const CFilterBase* filter = FindFilter(value.number)) text = filter->m_name;
            return true;
        case kCodeScfg:
            if (const CSystemBase* config = FindTestConfig(value.number))
                text = config->m_name;
            else if (value.number == -1)
                text = "User's Test Config";
            else if (value.number != 0)
                text = "Unknown";
            return true;
        case kCodeStat:
        case kCodeWste:
            if (m_workflow != nullptr && value.number != 0)
                if (const CStateDefinition* state = m_workflow->FindState(value.number)) text = state->m_Name;
            return true;
        case 0: text.SetInt(value.number); return true;
        case 2:
        case 21:
        case 33:
            if (value.text != nullptr) text = *value.text;
            return true;
        case 4:
            if (value.decimal >= 0) text.Format(64, "%5.2lf", value.decimal);
            return true;
        case 5: text = value.number == 0 ? "No" : (value.number == 1 ? "Yes" : ""); return true;
        case 6: {
            const char* name = EmailTypeName(value.number);
            text = name != nullptr ? name : "";
            return true;
        }
        case 7:
            if (const auto* phone = static_cast<const CPhoneNumber*>(value.object)) {
                text = PhoneTypeName(phone->TypeID, "Other");
                text.Append(": ");
                text.Append(phone->Number);
            }
            return true;
        case 8:
        case 9: {
            const char* name = Pick(value.number, {{1, "Shared With Everyone"},
                                                   {3, "Private"},
                                                   {4, "Shared With Users"},
                                                   {5, "Shared With Customers"}});
            text = name != nullptr ? name : "";
            return true;
        }
        case 10: {
            const char* name =
                Pick(value.number,
                     {{0, "Unknown"}, {1, "Detail"}, {2, "Distribution"}, {3, "List"}, {4, "Trend"}});
            text = name != nullptr ? name : "";
            return true;
        }
        case 11:
            if (value.number == 1) {
                GetDisplayText(text, kFirstLabelKey, 0);
            } else if (value.number != 0) {
                const char* name = Pick(value.number, {{2, "Reminder"}, {3, "Notification"}});
                text = name != nullptr ? name : "Undefined";
            }
            return true;
        case 12: {
            const char* name = Pick(value.number, {{0, "Unknown"}, {1, "On Hold"}, {2, "Open"}, {3, "Done"}});
            text = name != nullptr ? name : "Undefined";
            return true;
        }
        case 13:
            if (value.text != nullptr) {
                text = *value.text;
                text.ReplaceChar('\r', ' ');
                text.ReplaceChar('\n', ' ');
            }
            return true;
        case 14:
        case 15:
            if (value.text != nullptr && !value.text->IsEmpty()) {
                text = *value.text;
                text.Append(kind == 14 ? " MHz" : " MB");
            }
            return true;
        case 16:
            if (const auto* column = static_cast<const CAXDefectStatusColumn*>(value.object))
                FormatStatusText(text, *column, m_showAssigneesWithState != 0);
            return true;
        case 17:
            if (const CUser* user = FindUser(value.number)) text = user->Company;
            return true;
        case 18:
            if (const CUser* user = FindUser(value.number))
                if (const CUserGroupBase* group = FindUserGroup(user->idUsrGroup)) text = group->Name;
            return true;
        case 19:
            if (value.number == 0)
                text = "-";
            else
                text.SetInt(value.number);
            return true;
        case 20: return true;
        case 22:
            GetDisplayText(text, kDisplayNameCreationMethod, value.number);
            ReplaceTerms(text);
            return true;
        case 25:
            if (value.date != nullptr && value.date->IsSet()) value.date->FormatShortDate(text);
            return true;
        case 26:
            if (value.date != nullptr) FormatDateTimeValue(text, *value.date, local);
            return true;
        case 34: {
            const char* name = Pick(value.number, {{1, "Local"}, {2, "Server"}, {3, "Database"}});
            text = name != nullptr ? name : "";
            return true;
        }
        case 35: {
            const char* name = Pick(value.number, {{1, "Pie"},
                                                   {2, "3D Pie"},
                                                   {3, "Bar"},
                                                   {4, "3D Bar"},
                                                   {7, "Area"},
                                                   {8, "3D Area"},
                                                   {9, "Line"},
                                                   {10, "3D Line"}});
            text = name != nullptr ? name : "";
            return true;
        }
        case 36: {
            const char* name =
                Pick(value.number,
                     {{1, "Very Small"}, {2, "Small"}, {3, "Medium"}, {4, "Large"}, {5, "Very Large"}});
            text = name != nullptr ? name : "";
            return true;
        }
        case 37:
            text = "";
            for (const ReportColor& colour : kReportColors)
                if (colour.value == value.number) text = colour.name;
            return true;
        case 38: {
            const char* name = GetFormatValueText(kHorizontalAlignNames, 4, value.number);
            text = name != nullptr ? name : "";
            return true;
        }
        case 39: {
            const char* name = GetFormatValueText(kVerticalAlignNames, 4, value.number);
            text = name != nullptr ? name : "";
            return true;
        }
        case 40: text = value.number == 0 ? "Local" : (value.number == 1 ? "Global" : ""); return true;
        case 41:
            text = value.number == 4 ? "No (All Databases)"
                                     : (value.number == 2 ? "No (Current Database)" : "Yes");
            return true;
        case 42: FormatUserIdList(text, static_cast<const CAdvDynamicArray*>(value.object)); return true;
        case 43: FormatCustomFieldColumn(text, value); return true;
        case 44:
            text = value.number == 1 ? "Open" : (value.number == 2 ? "Closed" : "lookup failed");
            return true;
        default: text = "lookup failed"; return false;
    }
}

bool CAXLookup::FormatFieldValue(CAXString& text, const AXFieldValue& value, int32_t kind) {
    if (kind != kValueCustomFieldColumn) return FormatValue(text, value, kind, false);
    const auto* column = static_cast<const CAXCustomFieldColumn*>(value.object);
    if (column == nullptr) {
        text.Empty();
        return true;
    }
    const CAXFieldDefinition* field = GetFieldDefinition(column->m_recordKind, column->m_fieldId);
    if (field != nullptr && field->m_FieldType == kFieldTypeCheckBox) {
        text = column->m_value.CompareText("Y") == 0 ? "Yes" : "No";
        return true;
    }
    if (field != nullptr && field->m_FieldType == kFieldTypeDate) {
        text.Empty();
        const bool withTime = field->m_FieldOpts == kFieldOptsDateTime;
        CNVDateTime parsed;
        if (field->ReadStoredDate(column->m_value.GetCString(), parsed) && parsed.IsSet()) {
            if (withTime)
                FormatDateTimeValue(text, parsed, false);
            else
                parsed.FormatShortDate(text);
        }
        return true;
    }
    return FormatValue(text, value, kind, false);
}

bool CAXLookup::FormatFilterName(CAXString& text, int32_t filterId) const {
    if (filterId == 0) {
        text = "Not Filtered";
        return true;
    }
    if (const CFilterBase* filter = FindFilter(filterId)) {
        text = filter->m_name;
        return true;
    }
    text = "<not found>";
    return false;
}

void CAXLookup::GetEmailBlockedReason(const CNVUser* person, bool self, bool projectMail,
                                      CAXString& text) const {
    text.Empty();
    if (person == nullptr) return;
    const int32_t type = person->GetPrimaryEmailType();
    CAXString address;
    person->GetPrimaryEmailAddress(address);
    const auto* user = dynamic_cast<const CUser*>(person);
    const bool mapi = m_mapiConfigured != 0;
    const bool smtp = m_smtpConfigured != 0;
    const char* reason = nullptr;
    if (type == 3)
        reason = "the selected email address type is 'Other'.";
    else if (address.IsEmpty())
        reason = "no email address is specified.";
    else if (user != nullptr && user->Active == 0)
        reason = "the user is marked as 'inactive'.";
    else if (person->Enabled == 0)
        reason = "the user is marked as 'globally inactive'.";
    else if (!projectMail)
        reason = "the sending of mail is not enabled for this project.";
    else if (type == 1 && !mapi && !smtp)
        reason = "sending mail via SMTP or MAPI is not configured on the server.";
    else if (type == 2 && !mapi)
        reason = "sending mail via MAPI is not configured on the server.";
    else if (!mapi && !smtp)
        reason = "the sending of mail is not enabled on the server.";
    if (reason == nullptr) return;
    if (self)
        text = "You cannot be sent email because ";
    else if (person->IsCustomer != 0)
        text = "This customer cannot be sent email because ";
    else
        text = "This user cannot be sent email because ";
    text.Append(reason);
}

// ---------------------------------------------------------------------------
// Time conversion

void CAXLookup::StoredToDisplay(const CNVBaseDateTime& stored, CNVBaseDateTime& display) const {
    display.Clear();
    if (!stored.IsSet()) return;
    if (m_timeZoneMode == 0) {
        stored.ToLocal(display);
    } else {
        display.Copy(stored);
        if (m_timeZoneMode != 1) display.AddSeconds(m_timeOffset);
    }
}

void CAXLookup::DisplayToStored(const CNVBaseDateTime& display, CNVBaseDateTime& stored) const {
    stored.Clear();
    if (!display.IsSet()) return;
    if (m_timeZoneMode == 0) {
        stored.SetFromLocal(display);
    } else {
        stored.Copy(display);
        if (m_timeZoneMode != 1) stored.AddSeconds(-static_cast<int64_t>(m_timeOffset));
    }
}

void CAXLookup::DisplayToStoredByDateMode(const CNVBaseDateTime& display, CNVBaseDateTime& stored) const {
    stored.Clear();
    if (!display.IsSet()) return;
    if (m_dateTimeDisplayMode == 0)
        stored.SetFromLocal(display);
    else
        stored.Copy(display);
}
