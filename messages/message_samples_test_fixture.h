// Filled sample objects and messages for the tests of the message families:
// small but complete records and lists, and one filled request and response
// for the types that cross the loopback connection. One thread at a time.
#pragma once

#include <initializer_list>
#include <memory>
#include <utility>

#include "messages/ax_custom_field_messages.h"
#include "messages/ax_defect_messages.h"
#include "messages/ax_field_name_messages.h"
#include "messages/ax_record_list_messages.h"
#include "messages/ax_session_messages.h"
#include "messages/ax_value_list_messages.h"
#include "model/defect_test_fixture.h"
#include "model/defect_workflow.h"
#include "model/event.h"
#include "model/field_definition.h"
#include "model/field_display_name.h"
#include "model/field_item_name.h"
#include "model/field_security.h"
#include "model/record_lock.h"
#include "model/relational_field.h"

namespace msg_samples {

// Returns a new array that the caller has to place with an owner; the samples put it into the
// object member of a response. An empty argument gives an array without entries, not null.
inline CAdvDynamicArray* Ids(std::initializer_list<int32_t> values) {
    auto* ids = new CAdvDynamicArray();
    for (int32_t v : values) ids->AppendValue(v);
    return ids;
}

// For an array that already exists, such as a member of a message. It appends without clearing, so
// a second call adds to the values of the first.
inline void FillIds(CAdvDynamicArray& ids, std::initializer_list<int32_t> values) {
    for (int32_t v : values) ids.AppendValue(v);
}

// Each pair is an id and its text. Position -1 is passed for every entry, so no running index is
// needed. The new object belongs to the caller.
inline CAXDropdownData* Dropdown(std::initializer_list<std::pair<int32_t, const char*>> entries) {
    auto* dropdown = new CAXDropdownData();
    for (const auto& e : entries) dropdown->InsertAt(-1, e.first, e.second);
    return dropdown;
}

// Same pairs as for Dropdown, but each entry also takes a third value, which is 1 for all samples.
inline CAXListboxData* Listbox(std::initializer_list<std::pair<int32_t, const char*>> entries) {
    auto* listbox = new CAXListboxData();
    for (const auto& e : entries) listbox->InsertAt(-1, e.first, 1, e.second);
    return listbox;
}

// Two columns (a number and a text) and two rows.
inline CAXRecordList* SmallRecordList() {
    // Row 1 has id 101 and the cells 11 and "Crash"; row 2 has id 102 and the cells 12 and "Hang".
    // The different values make swapped rows or cells visible.
    auto* list = new CAXRecordList();
    list->m_listKind = AXFourCC("dfct");
    list->AddColumn(1, 1);
    list->AddColumn(2, 2);
    for (int32_t row = 1; row <= 2; ++row) {
        auto* cells = new LList(sizeof(AXRecordListCell), 0);
        // The cell order has to follow the column order above, number first and then text, because
        // a cell itself does not say what it holds.
        AXRecordListCell number = 10 + row;
        AXRecordListCell text =
            reinterpret_cast<AXRecordListCell>(new CAXString(row == 1 ? "Crash" : "Hang"));
        cells->AppendItem(&number);
        cells->AppendItem(&text);
        list->AddRow(100 + row, 0, cells, true, 1, 2);
    }
    return list;
}

// Only record and kind vary. Session, user and time are constants, not the current time, so two
// locks made with the same arguments carry the same values.
inline CRecordLock* Lock(int32_t recordId, int32_t kind) {
    auto* lock = new CRecordLock();
    lock->m_recordId = recordId;
    lock->m_recordKind = kind;
    lock->m_session = 31;
    lock->m_userId = 4;
    lock->m_lockTime = CNVDateTime(2026, 3, 4, 5, 6, 7);
    return lock;
}

inline CFieldSecurityList* Security() {
    auto* security = new CFieldSecurityList();
    security->SetFieldSecurity(9, kFieldSecurityEdit, kFieldHidden);
    return security;
}

// Fills a lookup list that is already part of a message, whereas DisplayNameList creates a
// separate list object. Both use number 26001 for "Bug".
inline void FillDisplayNames(CFieldDisplayNameLookupList& names) {
    names.Append(CAXString("%DFUS_L%"), CAXString("Bug"), 26001);
}

// The content comes from the shared defect fixture, so a change there also changes the
// LoadEditDefect sample. The caller takes over the new object.
inline CDefectWorkflow* Workflow() {
    auto* workflow = new CDefectWorkflow();
    defect_fixture::BuildWorkflow(*workflow);
    return workflow;
}

// Uses the field numbers 301 and 302, the same as PlainDefinitions, but with the longer set of
// values that the edit list takes. The two fields differ in several arguments, so a mix-up between
// them shows.
inline CAXFieldDefinitionListEditObj* Definitions() {
    auto* list = new CAXFieldDefinitionListEditObj();
    list->AddField(AXFourCC("dfct"), 0, 301, CAXString("CF1"), 0, CAXString("Browser"),
                   CAXString("Browser used"), CAXString("browser"), 2, 0, 0, 1, 1, 0, 40, 1, 1);
    list->AddField(AXFourCC("dfct"), 0, 302, CAXString("CF2"), 0, CAXString("Build"),
                   CAXString("Build number"), CAXString("build"), 1, 0, 0, 0, 0, 0, 255, 2, 1);
    return list;
}

// The plain definitions that load answers carry.
inline CAXFieldDefinitionList* PlainDefinitions() {
    auto* list = new CAXFieldDefinitionList();
    // The loop variable doubles as record id and field number, giving 301 "Browser" and 302
    // "Build". Extending the range would name every further field "Build" too.
    for (int16_t field = 301; field <= 302; ++field) {
        auto* definition = new CAXFieldDefinition();
        definition->m_recordId = field;
        definition->m_EntityType = AXFourCC("dfct");
        definition->m_FieldID = field;
        definition->m_ShortName = field == 301 ? "Browser" : "Build";
        definition->m_FieldType = 2;
        definition->m_MaxSize = 40;
        list->AddItem(definition);
    }
    return list;
}

// The code tells which value list this is and is passed on to the list object. The items are
// "High" with order 1 and value 7, and "Low" with order 2 and value 14, so order and value cannot
// be confused.
inline CFieldItemNameEditObjList* ValueList(int32_t code) {
    auto* list = new CFieldItemNameEditObjList(code, 99);
    for (int32_t i = 1; i <= 2; ++i) {
        auto* item = new CFieldItemNameEditObj();
        item->m_recordId = i;
        item->m_Descriptor = i == 1 ? "High" : "Low";
        item->m_FieldOrder = i;
        item->m_value = 7 * i;
        list->Add(item);
    }
    return list;
}

inline CFieldDisplayNameList* DisplayNameList() {
    auto* list = new CFieldDisplayNameList();
    list->Add(new CFieldDisplayName(26001, "Bug"));
    list->Add(new CFieldDisplayName(26002, "Bugs"));
    return list;
}

// One record ties parent field 3 to child field 24. Its single rule puts the values 8 and 9 under
// parent value 2. Rule and record are filled first and then handed to the list, which is returned
// to the caller.
inline CRelationalFieldRecordList* Relationships() {
    auto* list = new CRelationalFieldRecordList();
    auto* record = new CRelationalFieldRecord();
    record->m_recordId = 5;
    record->m_parentFieldId = 3;
    record->m_childFieldId = 24;
    auto* rule = new CParentChildRule();
    rule->m_parentValueId = 2;
    rule->AppendValue(8);
    rule->AppendValue(9);
    record->AddRule(rule);
    list->AddRecord(record);
    return list;
}

inline CDefectEvent* Event() {
    return defect_fixture::NewEvent(11, 3, defect_fixture::Date(2026, 1, 2));
}

// The type ids that the loopback test sends, with a filled request each.
inline std::unique_ptr<CAXRequest> SampleRequest(uint16_t type) {
    // Gives null for a type without a sample. A type added here also needs a case in
    // SampleResponse, or its request gets no answer. Requests that are returned as constructed
    // have no fields set here.
    switch (type) {
        case kAXTypeGetSessionSecurityList: return std::make_unique<CAXRequestGetSessionSecurityList>();
        case kAXTypeGetItemToTrack: {
            // Record 5 of kind "dfct" is also what the lock in the matching response names, so
            // request and answer belong together.
            auto r = std::make_unique<CAXRequestGetItemToTrack>();
            r->m_forEditing = 1;
            r->m_recordId = 5;
            r->m_kind = AXFourCC("dfct");
            return r;
        }
        case kAXTypeGetFieldItemNameEditObjList: {
            auto r = std::make_unique<CAXRequestGetFieldItemNameEditObjList>();
            r->m_listCode = AXFourCC("prio");
            return r;
        }
        case kAXTypeGetCustomFieldDefinitionEditObjList: {
            auto r = std::make_unique<CAXRequestGetCustomFieldDefinitionEditObjList>();
            r->m_kind = AXFourCC("dfct");
            return r;
        }
        case kAXTypeGetFieldRelationships: return std::make_unique<CAXRequestGetFieldRelationships>();
        case kAXTypeLoadEditDefect: {
            auto r = std::make_unique<CAXRequestLoadEditDefect>();
            r->m_defectId = 5;
            r->m_mode = 1;
            return r;
        }
        case kAXTypeServerDefectAdd: {
            auto r = std::make_unique<CAXRequestServerDefectAdd>();
            r->m_productId = 3;
            r->AddFieldValue(2, "Crash on start");
            // 301 is the number of the custom field "Browser" in the sample definitions, so the
            // request carries a custom field next to field 2.
            r->AddFieldValue(301, "firefox");
            return r;
        }
        default: return nullptr;
    }
}

// Sets the members one by one on a response that the caller has created. The holders take raw
// pointers to new objects, so this is meant for a fresh response: a second call would overwrite
// the pointers of the first.
inline void FillLoadEditDefect(CAXRequestLoadEditDefectResp& r) {
    // Only the first flag is set, to 0x3001, which has bits in both bytes and so reveals a wrong
    // byte order. The cast is needed because the conditional expression has type int.
    for (int16_t i = 0; i < 5; ++i) r.m_listFlags[i] = static_cast<int16_t>(i == 0 ? 0x3001 : 0);
    r.m_locked = 89;
    r.m_lockMessage = "Held by user4";
    FillDisplayNames(r.m_displayNames);
    r.m_commandRights = 0x0105;
    r.m_userId = 4;
    r.m_fieldDefinitions.object = PlainDefinitions();
    // FullDefect returns a smart pointer. Calling release hands the object over without deleting
    // it; with get, the holder would point to a defect destroyed at the end of this statement.
    r.m_defect.object = defect_fixture::FullDefect().release();
    r.m_statusText = "Assigned";
    // The entry's id is the list's index plus one, so list 0 holds id 1 and list 1 holds id 2.
    // That way lists read in the wrong order can be told apart although their texts are equal.
    for (int i = 0; i < CAXRequestLoadEditDefectResp::kValueListCount; ++i)
        r.m_valueLists[i].object = Dropdown({{i + 1, "value"}});
    r.m_notifyCandidates.object = Listbox({{3, "user3"}});
    r.m_notifyUsers.object = Listbox({{4, "user4"}});
    r.m_events.object = Dropdown({{1, "- Assign by user3 on 1/2/2026"}});
    r.m_mainWindowCustomFields = 2;
    r.m_createdBy = "user3";
    r.m_addLocation = "Client";
    r.m_modifiedBy = "user4";
    r.m_fieldSecurity.object = Security();
    r.m_versionFormat = 1;
    r.m_versions.object = Dropdown({{1, "1.0"}, {2, "2.0"}});
    r.m_history.object = SmallRecordList();
    r.m_relationships.object = Dropdown({{0, "1"}, {1, "field_24"}});
    r.m_timeZoneMode = 2;
    // A negative offset, so the sign has to survive the message form.
    r.m_timeOffset = -3600;
    r.m_ids.object = Ids({7, 8});
    r.m_workflow.kind = AXFourCC("dfct");
    r.m_workflow.workflow.object = Workflow();
}

// The server's answer to a sample request (header copied from it).
inline std::unique_ptr<CAXRequestResponse> SampleResponse(const CAXRequest& request) {
    // Each case fills a response of its own type and then moves it into this base pointer, so the
    // header can be copied in one place at the end.
    std::unique_ptr<CAXRequestResponse> response;
    switch (request.GetType()) {
        case kAXTypeGetSessionSecurityList: {
            auto r = std::make_unique<CAXRequestGetSessionSecurityListResp>();
            r->m_deniedRights.object = Ids({39, 117});
            // A list that is present but has no entries, next to lists that have some.
            r->m_deniedDirectoryRights.object = Ids({});
            r->m_fieldSecurity.object = Security();
            r->m_deniedEvents.object = Ids({12});
            response = std::move(r);
            break;
        }
        case kAXTypeGetItemToTrack: {
            auto r = std::make_unique<CAXRequestGetItemToTrackResp>();
            r->m_kind = AXFourCC("dfct");
            r->m_record.object = defect_fixture::FullDefect().release();
            r->m_lock.object = Lock(5, AXFourCC("dfct"));
            r->m_history.object = SmallRecordList();
            response = std::move(r);
            break;
        }
        case kAXTypeGetFieldItemNameEditObjList: {
            auto r = std::make_unique<CAXRequestGetFieldItemNameEditObjListResp>();
            r->m_onlySession = 1;
            // The list code is the one SampleRequest asks for, and the lock uses the same code as
            // its kind.
            r->m_valueList.list.object = ValueList(AXFourCC("prio"));
            r->m_lock.object = Lock(1, AXFourCC("prio"));
            response = std::move(r);
            break;
        }
        case kAXTypeGetCustomFieldDefinitionEditObjList: {
            auto r = std::make_unique<CAXRequestGetCustomFieldDefinitionEditObjListResp>();
            r->m_definitions.object = Definitions();
            r->m_option = 3;
            response = std::move(r);
            break;
        }
        case kAXTypeGetFieldRelationships: {
            auto r = std::make_unique<CAXRequestGetFieldRelationshipsResp>();
            // Drop has to come before the assignment: it lets go of what the holder has so far,
            // and called afterwards it would act on the new list instead.
            r->m_relationships.list.Drop();
            r->m_relationships.list.object = Relationships();
            response = std::move(r);
            break;
        }
        case kAXTypeLoadEditDefect: {
            auto r = std::make_unique<CAXRequestLoadEditDefectResp>();
            FillLoadEditDefect(*r);
            response = std::move(r);
            break;
        }
        case kAXTypeServerDefectAdd: {
            auto r = std::make_unique<CAXRequestServerDefectAddResp>();
            r->m_value1 = 17;
            r->m_value2 = 18;
            response = std::move(r);
            break;
        }
        // Leaves before the header is copied, since there is no response object to copy it into.
        default: return nullptr;
    }
    response->CopyHeaderFrom(request);
    return response;
}

}  // namespace msg_samples
