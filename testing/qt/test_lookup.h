// A small project lookup for window tests that need defect fields without a
// server: one defect field of each kind of filter restriction, two custom
// fields, the priority and version pick lists and three people. Tests put it
// into the log-on response that opens their document. One thread at a time.
#pragma once

#include <cstdint>

#include "model/field_definition.h"
#include "model/field_item_name.h"
#include "model/lookup.h"
#include "model/user.h"

namespace ax::testing {

// The fields: each one's number and the kind of restriction it takes.
constexpr int32_t kTestFieldNumber = 1;       // integer range
constexpr int32_t kTestFieldSummary = 2;      // contains
constexpr int32_t kTestFieldPriority = 5;     // items (pick list 'prio')
constexpr int32_t kTestFieldFoundDate = 8;    // date range
constexpr int32_t kTestFieldFoundBy = 9;      // items (users)
constexpr int32_t kTestFieldVersion = 12;     // text range
constexpr int32_t kTestFieldWorkaround = 34;  // two states
constexpr int32_t kTestFieldEstimate = 301;   // decimal range (custom)
constexpr int32_t kTestFieldBeta = 302;       // two states (custom check box)
constexpr int32_t kTestFieldTicket = 303;     // custom pop-up list

// The people: two users and a customer.
constexpr int32_t kTestUserAnn = 5;
constexpr int32_t kTestUserBob = 6;
constexpr int32_t kTestCustomerCy = 7;

inline CAXFieldDefinition* TestField(int32_t recordId, int16_t number, int16_t type, int32_t opts,
                                     const char* name) {
    auto* field = new CAXFieldDefinition();
    field->m_recordId = recordId;
    field->m_EntityType = AXFourCC("dfct");
    field->m_EntityRID = 0;
    field->m_FieldID = number;
    field->m_FieldType = type;
    field->m_FieldOpts = opts;
    field->m_ShortName.Assign(name);
    field->m_LongName.Assign(name);
    return field;
}

// A new lookup (the caller owns it) with the fields, lists and people above.
inline CAXLookup* MakeTestLookup() {
    auto* lookup = new CAXLookup();
    auto* fields = new CAXFieldDefinitionList();
    fields->AddItem(TestField(1, kTestFieldNumber, kFieldTypeEditBox, kFieldOptsInteger, "Number"));
    fields->AddItem(TestField(2, kTestFieldSummary, kFieldTypeEditBox, kFieldOptsString, "Summary"));
    fields->AddItem(TestField(3, kTestFieldPriority, kFieldTypePopup, 0, "Priority"));
    fields->AddItem(TestField(4, kTestFieldFoundDate, kFieldTypeDate, 0, "Date Found"));
    fields->AddItem(TestField(5, kTestFieldFoundBy, kFieldTypePopup, 0, "Found By"));
    fields->AddItem(TestField(6, kTestFieldVersion, kFieldTypeVersionPopup, 0, "Version"));
    fields->AddItem(TestField(7, kTestFieldWorkaround, kFieldTypeCheckBox, 0, "Workaround"));
    fields->AddItem(TestField(8, kTestFieldEstimate, kFieldTypeEditBox, kFieldOptsDecimal, "Estimate"));
    fields->AddItem(TestField(9, kTestFieldBeta, kFieldTypeCheckBox, 0, "Beta"));
    CAXFieldDefinition* ticket = TestField(10, kTestFieldTicket, kFieldTypePopup, 0, "Ticket");
    ticket->AddValue(new CFieldItemName(41, "Open ticket", 1));
    ticket->AddValue(new CFieldItemName(42, "Closed ticket", 2));
    fields->AddItem(ticket);
    lookup->m_fieldDefinitions.Set(fields, true);

    for (int32_t slot = 0; slot < CAXLookup::kPickListCount; ++slot) {
        const int32_t code = CAXLookup::kPickListCodes[slot];
        auto* list = new CFieldItemNameList(code, 0);
        if (code == AXFourCC("prio")) {
            list->Add(new CFieldItemName(1, "High", 1));
            list->Add(new CFieldItemName(2, "Low", 2));
        } else if (code == AXFourCC("vrsn")) {
            list->Add(new CFieldItemName(11, "1.9", 1));
            list->Add(new CFieldItemName(12, "1.10", 2));
        }
        lookup->m_pickLists[slot].Set(list, true);
    }

    auto* users = new CUserList();
    const struct {
        int32_t id;
        const char* first;
        const char* last;
        uint8_t customer;
    } people[] = {{kTestUserAnn, "Ann", "Lee", 0}, {kTestUserBob, "Bob", "Ray", 0}, {kTestCustomerCy, "Cy", "Fox", 1}};
    for (const auto& p : people) {
        auto* user = new CUser();
        user->m_recordId = p.id;
        user->FirstName.Assign(p.first);
        user->LastName.Assign(p.last);
        user->IsCustomer = p.customer;
        users->Add(user);
    }
    lookup->m_users.Set(users, true);
    return lookup;
}

}  // namespace ax::testing
