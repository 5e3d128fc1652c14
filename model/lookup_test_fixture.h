// A small project for lookup tests: labels, field definitions, a relationship,
// test configurations, groups, users and a customer, filters, pick lists,
// e-mail templates and a workflow. One thread at a time.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "foundation/values/ax_dropdown.h"
#include "model/email_template.h"
#include "model/field_definition.h"
#include "model/field_display_name.h"
#include "model/field_item_name.h"
#include "model/filter.h"
#include "model/filter_list.h"
#include "model/group.h"
#include "model/lookup.h"
#include "model/relational_field.h"
#include "model/style_sheet.h"
#include "model/test_config.h"
#include "model/user.h"
#include "model/workflow.h"
#include "testing/values.h"

namespace ax::testing {

// The four-letter code of a text of four letters.
inline int32_t Code(const char* text) {
    // The first letter lands in the highest byte, so "dfct" gives 0x64666374. The cast to uint8_t
    // keeps a letter above 127 from being sign-extended over the bytes already packed. Four bytes
    // are read without looking for the terminator, so the text must hold at least four letters.
    uint32_t code = 0;
    for (int i = 0; i < 4; ++i) code = (code << 8) | static_cast<uint8_t>(text[i]);
    return static_cast<int32_t>(code);
}

// The entries of a drop-down as "id:text" joined by "|", the selected one
// marked with "*".
inline std::string Entries(const CAXDropdownData& dropdown) {
    // Positions run from 1 in both GetAt and GetSelectedIndex, so the loop index can be compared
    // with the selection directly. The bar is written before each entry but the first, which
    // leaves none at the end: two entries with the second selected give "51:Crash|*52:Cosmetic",
    // and an empty drop-down gives an empty string.
    std::string out;
    for (int32_t i = 1; i <= dropdown.GetCount(); ++i) {
        int32_t id = 0;
        CAXString text;
        dropdown.GetAt(i, &id, &text);
        if (i > 1) out += "|";
        if (i == dropdown.GetSelectedIndex()) out += "*";
        out += std::to_string(id) + ":" + Str(text);
    }
    return out;
}

// The same format for a listbox, except that the mark comes from each row's own state, so several
// rows can carry "*" at once.
inline std::string Entries(const CAXListboxData& listbox) {
    std::string out;
    for (int32_t i = 1; i <= listbox.GetCount(); ++i) {
        int32_t id = 0;
        int16_t state = 0;
        CAXString text;
        listbox.GetAt(i, &id, &state, &text);
        if (i > 1) out += "|";
        if (state != 0) out += "*";
        out += std::to_string(id) + ":" + Str(text);
    }
    return out;
}

// Builds the project anew for each test: SetUp fills the fixture's own lookup, and Fill can be
// called again for a lookup made by the test itself. The static helpers each allocate one record,
// which Fill puts into a list before or after handing that list to the lookup. The numbers tie the
// records together, so changing an id in one block can break a reference in another.
class LookupFixture : public ::testing::Test {
protected:
    static constexpr int32_t kDefect = AXFourCC("dfct");

    void SetUp() override { Fill(lookup_); }

    // Fills a lookup with the project; every list owned.
    void Fill(CAXLookup& lookup) {
        auto* names = new CFieldDisplayNameList();
        // The keys 26001 to 26003 hold "Bug", "bug" and "Bugs", which differ only in case or by an
        // ending, so a mixed-up key shows in the text.
        names->Add(new CFieldDisplayName(kDisplayNameNotSet, "<none>"));
        names->Add(new CFieldDisplayName(26001, "Bug"));
        names->Add(new CFieldDisplayName(26002, "bug"));
        names->Add(new CFieldDisplayName(26003, "Bugs"));
        names->Add(new CFieldDisplayName(26010, "Urgency"));
        // Unlike the other labels, this text carries a marker, %DFUS_L%, inside it.
        names->Add(new CFieldDisplayName(kDisplayNameCreationMethod + 1, "Added by %DFUS_L% reporter"));
        lookup.m_displayNames.Set(names, true);

        auto* fields = new CAXFieldDefinitionList();
        // With owner 0 the record id equals the field number, so these three get the ids 4, 5 and
        // 2 and are not added in number order.
        Field(*fields, 0, 4, kFieldTypePopup, "Type", "Type");
        Field(*fields, 0, 5, kFieldTypePopup, "Priority", "Priority");
        Field(*fields, 0, 2, kFieldTypeEditBox, "Summary", "Summary");
        CAXFieldDefinition* platform = Field(*fields, 0, 301, kFieldTypePopup, "Platform", "Platform");
        // Field has already added the definition to the list, so these settings are made through
        // the pointer it returns.
        platform->m_Position = 1;
        platform->m_FieldCode = "Z_PLAT";
        platform->AddValue(new CFieldItemName(71, "Linux", 1));
        platform->AddValue(new CFieldItemName(72, "Windows", 2));
        CAXFieldDefinition* urgent = Field(*fields, 0, 302, kFieldTypeCheckBox, "Urgent", "Urgent");
        urgent->m_Position = 2;
        urgent->m_DefaultVal = 1;
        CAXFieldDefinition* due = Field(*fields, 0, 303, kFieldTypeDate, "Due", "Due");
        due->m_Position = 3;
        // Owner 11 is the record id of the "Fix" event added to the workflow below, and the
        // field's own record id becomes 11 * 1000 + 1 = 11001.
        Field(*fields, 11, 1, kFieldTypePopup, "Fix By", "Fix By User");
        lookup.m_fieldDefinitions.Set(fields, true);

        auto* relations = new CRelationalFieldRecordList();
        auto* relation = new CRelationalFieldRecord();
        relation->m_recordId = 1;
        // The numbers refer to the fields above: "Type" (4) is the parent and "Platform" (301) the
        // child.
        relation->m_parentFieldId = 4;
        relation->m_childFieldId = 301;
        // The lookup gets the list while it is still empty; the record goes in afterwards through
        // the same pointer.
        lookup.m_relationships.Set(relations, true);
        relations->AddRecord(relation);

        // A nonzero order puts last names first, so Zoe Adams sorts before Al Young; by first name
        // the two would swap.
        lookup.m_nameOrder = 1;
        lookup.m_showAssigneesWithState = 1;
        lookup.m_smtpConfigured = 1;

        auto* configs = new CSystemBaseList();
        // "Lab PC" goes in before "Build Box", so the order of entry differs from the alphabetical
        // one and a test can tell them apart. The groups below are arranged the same way.
        configs->Add(System(31, "Lab PC"));
        configs->Add(System(32, "Build Box"));
        lookup.m_testConfigs.Set(configs, true);

        auto* groups = new CUserGroupBaseList();
        // Each group has just one of the two popup flags set, so a list that reads the wrong flag
        // shows the wrong group.
        groups->Add(Group(21, "Developers", 1, 0));
        groups->Add(Group(22, "Clients", 0, 1));
        lookup.m_groups.Set(groups, true);

        auto* users = new CUserList();
        users->Add(Person(1, "Zoe", "Adams", 21, false));
        users->Add(Person(2, "Al", "Young", 21, false));
        users->Add(Person(3, "Cy", "Buyer", 22, true));
        // Despite her last name this is the inactive user: the flag is cleared after Person
        // returns, as Person takes no argument for it.
        CUser* gone = Person(4, "Ina", "Active", 21, false);
        gone->Active = 0;
        users->Add(gone);
        lookup.m_users.Set(users, true);

        auto* filters = new CFilterBaseList(0, 0);
        // The last two numbers are access status and owner. Filters 42 and 43 share status 3 and
        // differ in owner, users 1 and 2, while owner 9 matches no user of this project.
        filters->Add(Filter(41, "Everything", 1, 9));
        filters->Add(Filter(42, "Mine", 3, 1));
        filters->Add(Filter(43, "Theirs", 3, 2));
        filters->Add(Filter(44, "For Users", 4, 2));
        filters->Add(Filter(45, "For Customers", 5, 2));
        lookup.m_filters.Set(filters, true);

        // Slots 0, 3 and 10 are the ones filled here, each with a list whose code names its
        // contents.
        lookup.m_pickLists[0].Set(PickList(AXFourCC("type"), {{51, "Crash"}, {52, "Cosmetic"}}), true);
        lookup.m_pickLists[3].Set(PickList(AXFourCC("prio"), {{61, "High"}, {62, "Low"}}), true);
        // "1.10" comes first both in entry and in text order, although as version numbers 1.9
        // would precede 1.10.
        lookup.m_pickLists[10].Set(PickList(AXFourCC("vrsn"), {{81, "1.10"}, {82, "1.9"}}), true);

        auto* detail = new CDetailStyleSheetList();
        detail->Add(Sheet("Defect Detail.xsl", 1, 0));
        // Among the detail sheets this is the one with data provider 1; the other two have 0.
        detail->Add(Sheet("User Detail.xsl", 1, 1));
        detail->Add(Sheet("Any Detail.xsl", 1, 0));
        lookup.m_detailSheets.Set(detail, true);
        auto* lists = new CListStyleSheetList();
        lists->Add(Sheet("Plain List.xsl", 3, -1));
        lookup.m_listSheets.Set(lists, true);

        auto* templates = new CEmailTemplateBaseList();
        auto* welcome = new CEmailTemplateBase();
        welcome->m_recordId = 91;
        welcome->m_name = "Welcome";
        templates->AddItem(welcome);
        lookup.m_emailTemplates.Set(templates, true);

        // The lookup gets the address of the fixture's workflow, so every lookup filled here
        // shares the same states and events.
        lookup.m_workflow = &workflow_;
        auto* open = new CStateDefinition();
        open->m_recordId = 7;
        open->m_Name = "Open";
        workflow_.GetStates()->AddItem(open);
        auto* closed = new CStateDefinition();
        closed->m_recordId = 8;
        closed->m_Name = "Closed";
        closed->m_Attrib = kStateClosed;
        workflow_.GetStates()->AddItem(closed);
        auto* fix = new CEventDefinition();
        fix->m_recordId = 11;
        fix->m_Name = "Fix";
        // 8 is the record id of the "Closed" state above, so the two must change together.
        fix->m_RsltStates.AppendValue(8);
        workflow_.GetEvents()->AddItem(fix);
    }

    static CAXFieldDefinition* Field(CAXFieldDefinitionList& list, int32_t owner, int16_t number,
                                     int16_t type, const char* name, const char* longName) {
        auto* field = new CAXFieldDefinition();
        // The thousands hold the owner and the rest the field number. Numbers must stay below
        // 1000, or a field of one owner could get the id of another's.
        field->m_recordId = owner * 1000 + number;
        field->m_EntityType = kDefect;
        field->m_EntityRID = owner;
        field->m_FieldID = number;
        field->m_FieldType = type;
        field->m_ShortName = name;
        field->m_LongName = longName;
        list.AddItem(field);
        return field;
    }

    static CStyleSheet* Sheet(const char* name, int16_t reportType, int16_t dataProvider) {
        auto* sheet = new CStyleSheet();
        sheet->m_name = name;
        sheet->m_reportType = reportType;
        sheet->m_scope = kStyleScopeServer;
        sheet->m_dataProvider = dataProvider;
        return sheet;
    }

    static CSystemBase* System(int32_t id, const char* name) {
        auto* system = new CSystemBase();
        system->m_recordId = id;
        system->m_name = name;
        return system;
    }

    static CUserGroupBase* Group(int32_t id, const char* name, uint8_t users, uint8_t customers) {
        auto* group = new CUserGroupBase();
        group->m_recordId = id;
        group->Name = name;
        group->InUsrPopup = users;
        group->InCstPopup = customers;
        return group;
    }

    static CUser* Person(int32_t id, const char* first, const char* last, int32_t group, bool customer) {
        auto* user = new CUser();
        user->m_recordId = id;
        user->FirstName = first;
        user->LastName = last;
        user->idUsrGroup = group;
        user->IsCustomer = customer ? 1 : 0;
        return user;
    }

    static CFilterBase* Filter(int32_t id, const char* name, int16_t access, int32_t owner) {
        auto* filter = new CFilterBase();
        filter->m_recordId = id;
        filter->m_name = name;
        filter->m_accessStatus = access;
        filter->m_owner = owner;
        return filter;
    }

    static CFieldItemNameList* PickList(int32_t code,
                                        std::initializer_list<std::pair<int32_t, const char*>> items) {
        auto* list = new CFieldItemNameList(code, 0);
        int32_t order = 0;
        // The order number is raised before use, so items are numbered from 1 as they are listed:
        // "Crash" gets 1 and "Cosmetic" 2.
        for (const auto& [id, name] : items) list->Add(new CFieldItemName(id, name, ++order));
        return list;
    }

    // Declared before the lookup and therefore destroyed after it, so the lookup's pointer to the
    // workflow stays valid for the lookup's whole life.
    CWorkflow workflow_;
    CAXLookup lookup_;
};

}  // namespace ax::testing
