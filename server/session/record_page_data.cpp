/*
 * Builds the contents of a defect's edit page, and a customer's list of defects, from the session,
 * its cache and its lookup. FillDefectPage drives the page: a null pointer in the parts skips that
 * part, and the history table, the relationship texts and the tab flags come from the functions
 * above it. Relationship texts flow from FieldValues, which escapes them once on reading, through
 * the rules to small object strings in a dropdown list. Nothing is kept here between calls, but
 * building the history table sorts the defect's own history list.
 */
#include "server/session/record_page_data.h"

#include <string>
#include <vector>

#include "foundation/values/ax_datetime.h"
#include "model/defect.h"
#include "model/field_definition.h"
#include "model/field_security.h"
#include "model/history.h"
#include "model/lookup.h"
#include "model/project_options.h"
#include "model/record_kinds.h"
#include "model/record_list.h"
#include "model/relational_field.h"
#include "model/user.h"
#include "server/cache/ambrix_db_cache.h"
#include "server/session/event_handlers.h"
#include "server/session/handler_frame.h"
#include "server/session/user_session.h"

namespace {

constexpr int32_t kHistoryColumnText = 2;
// The standard pop-up fields that may be parents of a relationship, in page order.
constexpr int32_t kStandardParents[] = {4, 3, 43, 5, 24, 33, 12, 11, 13};

// Makes a row of three cells, each holding the pointer of a new CAXString cast to the cell type. A
// reader of the list has to cast it back the same way.
void AddTextRow(CAXRecordList& list, const CAXString& a, const CAXString& b, const CAXString& c) {
    auto* cells = new LList(sizeof(AXRecordListCell), 3);
    for (const CAXString* text : {&a, &b, &c}) {
        AXRecordListCell cell = reinterpret_cast<AXRecordListCell>(new CAXString(*text));
        cells->AppendItem(&cell);
    }
    list.AddRow(0, 0, cells, true, 0, 0);
}

// The date of a history entry as the user reads it.
void FormatHistoryDate(const CNVDateTime& stored, int16_t option, int32_t offset, CAXString& text) {
    // An entry without a date still gets its row, with an empty first cell.
    if (!stored.IsSet()) {
        text.Empty();
        return;
    }
    // Only the last form uses the offset, which is in seconds: with 3600 a stored 10:00 reads
    // 11:00. An option other than 0 or 1 ends up there too.
    switch (option) {
        case 0: stored.FormatLocal(text, true, true, false, false, false); break;
        case 1: stored.FormatLocale(text, true, true, false, false, false); break;
        default: stored.FormatShifted(text, offset, true, true, false, false, false); break;
    }
}

std::string FieldName(int32_t field) {
    return "field_" + std::to_string(field);
}

// A text as a script string literal's contents: backslashes doubled, then
// each double quote behind a backslash.
std::string Escaped(const CAXString& text) {
    // One pass over the source, so a backslash put before a quote is not doubled in turn: the
    // three characters a\" become a\\\" in the result. A null string gives an empty result.
    std::string out;
    const char* p = text.GetCString();
    for (; p != nullptr && *p != '\0'; ++p) {
        if (*p == '\\')
            out += "\\\\";
        else if (*p == '"')
            out += "\\\"";
        else
            out += *p;
    }
    return out;
}

// Carries both forms of a value, because id mode writes the id and text mode the text, while the
// all-values objects need both.
struct ValueEntry {
    int32_t id = 0;
    std::string text;  // escaped
};

// Reads a field's values in the order of the dropdown list, which counts from 1. Escaping happens
// here and nowhere later, so callers must only put quotes around the text; escaping again would
// double the backslashes.
std::vector<ValueEntry> FieldValues(CAXLookup& lookup, int32_t field) {
    CAXDropdownData values;
    lookup.FillFieldValues(&values, field, true);
    std::vector<ValueEntry> out;
    for (int32_t i = 1; i <= values.GetCount(); ++i) {
        ValueEntry entry;
        CAXString text;
        values.GetAt(i, &entry.id, &text);
        entry.text = Escaped(text);
        out.push_back(std::move(entry));
    }
    return out;
}

// Expects text that is already escaped, or that needs no escaping, such as a FieldName result.
std::string Quoted(const std::string& escaped) {
    return "\"" + escaped + "\"";
}

}  // namespace

// ------------------------------------------------------------------ history table

void FillChangeHistoryTable(CAXUserSession& session, CAXRecordList* list, CDefect* defect, CAXLookup* lookup,
                            const CFieldSecurityList*, int16_t) {
    if (list == nullptr || defect == nullptr || lookup == nullptr) return;
    const CAXRecordEditState& state = session.GetRecordEditState();
    for (int32_t code = 1; code <= 3; ++code) list->AddColumn(code, kHistoryColumnText);
    const char* headers[] = {"Date", "Who", "Information about the modification"};
    CAXString header[3];
    // The mark follows the session's column number, counted from 1: column 2 gives "Who'". A
    // number outside 1 to 3 marks no header, although the rows are then sorted by date.
    for (int i = 0; i < 3; ++i) {
        header[i].Assign(headers[i]);
        if (state.m_historySortColumn == i + 1) header[i] += "'";
    }
    AddTextRow(*list, header[0], header[1], header[2]);

    // A reference, not a copy: the sort settings and the sorting below act on the defect that was
    // passed in.
    CDefectHistoryList& history = defect->m_history;
    // Columns 2 and 3 go through as they are; every other number, 1 included, becomes the date
    // sort.
    history.m_sortColumn = state.m_historySortColumn == 2 || state.m_historySortColumn == 3
                               ? state.m_historySortColumn
                               : CDefectHistoryList::kSortByDate;
    history.m_sortDirection = state.m_historySortDirection;
    // The lookup is lent to the history for the sort alone and taken back at once, so the defect
    // keeps no pointer to an object it does not own.
    history.m_lookup = lookup;
    history.Sort();
    history.m_lookup = nullptr;

    const CUserDisplaySettings& settings = session.GetDisplaySettings();
    for (int32_t i = 1; i <= history.GetCount(); ++i) {
        const CDefectHistoryEvent* entry = history.GetEntry(i);
        if (entry == nullptr) continue;
        CAXString date;
        FormatHistoryDate(entry->m_date, settings.m_timeZoneOption, settings.m_timeZoneOffset, date);
        CAXString who;
        lookup->FormatUserName(who, entry->m_userId);
        AddTextRow(*list, date, who, entry->m_text);
    }
}

// ------------------------------------------------------------------ dependent fields

void BuildDependentFieldData(CAXDropdownData& out, CAXLookup& lookup, bool textMode, int16_t context,
                             const CFieldSecurityList* fieldSecurity, const CAdvDynamicArray* exclusions) {
    // Without a relationship list, out stays as the caller left it, including entries already in
    // it.
    const CRelationalFieldRecordList* relationships = lookup.m_relationships.list;
    if (relationships == nullptr) return;
    std::vector<int32_t> parents(std::begin(kStandardParents), std::end(kStandardParents));
    // Custom fields go after the standard ones, and since the main loop walks this vector, its
    // order is also the order of the entries in out.
    if (const CAXFieldDefinitionList* definitions = lookup.m_fieldDefinitions.list) {
        for (int32_t i = 1; i <= definitions->GetCount(); ++i) {
            const CAXFieldDefinition* definition = definitions->GetDefinition(i);
            // Keeps only defect fields whose m_EntityRID is 0 and whose id lies above
            // kFirstCustomFieldId; an id equal to that constant is left out.
            if (definition == nullptr || definition->m_EntityType != kRecordKindDefect ||
                definition->m_EntityRID != 0 || definition->m_FieldID <= kFirstCustomFieldId)
                continue;
            parents.push_back(definition->m_FieldID);
        }
    }
    // IndexOfValue counts from 1, so 0 means that the field is not in the list.
    auto excluded = [&](int32_t field) {
        return exclusions != nullptr && exclusions->IndexOfValue(field) != 0;
    };
    // Joins both reasons for skipping a field into one number, where 0 means usable. An exclusion
    // wins over the security list, and without a security list every field that is not excluded is
    // usable.
    auto level = [&](int32_t field) -> int16_t {
        if (excluded(field)) return kFieldHidden;
        return fieldSecurity != nullptr ? fieldSecurity->GetFieldSecurity(field, context) : 0;
    };

    struct AllValues {
        int32_t child = 0;
        std::string text;
    };
    // Held back until all parents are done, so that these objects stand behind the relationship
    // entries in out.
    std::vector<AllValues> allValues;
    for (int32_t parent : parents) {
        if (level(parent) != 0) continue;
        // Collects the parent's live relationships first, so that the values of a parent without
        // one are never read.
        std::vector<const CRelationalFieldRecord*> ofParent;
        for (int32_t r = 1; r <= relationships->GetCount(); ++r) {
            const CRelationalFieldRecord* record = relationships->GetRecord(r);
            if (record != nullptr && !record->IsDeleted() && record->m_parentFieldId == parent)
                ofParent.push_back(record);
        }
        if (ofParent.empty()) continue;
        const std::vector<ValueEntry> parentValues = FieldValues(lookup, parent);
        for (const CRelationalFieldRecord* record : ofParent) {
            const int32_t child = record->m_childFieldId;
            if (level(child) != 0) continue;
            for (const ValueEntry& parentValue : parentValues) {
                // Read afresh for each parent value, because the rule step below moves entries out
                // of this vector.
                std::vector<ValueEntry> childValues = FieldValues(lookup, child);
                if (!textMode) {
                    // A child can hang on several parents and comes by once per parent value, but
                    // gets one all-values object. It must be built before the rule is applied, as
                    // it lists the values without narrowing.
                    bool known = false;
                    for (const AllValues& a : allValues) known = known || a.child == child;
                    if (!known) {
                        std::string ids;
                        std::string texts;
                        for (const ValueEntry& v : childValues) {
                            // The tests for an empty string place the commas. They also work for a
                            // value with an empty text, since its quoted form is two characters
                            // long.
                            if (!ids.empty()) ids += ",";
                            ids += std::to_string(v.id);
                            if (!texts.empty()) texts += ",";
                            texts += Quoted(v.text);
                        }
                        allValues.push_back({child, "{name:" + Quoted(FieldName(child)) +
                                                        ",value:" + std::to_string(parentValue.id) +
                                                        ",child:" + Quoted(FieldName(child)) + ",values:[" +
                                                        ids + "],texts:[" + texts + "]}"});
                    }
                }
                // A rule names the child values that are forbidden under this parent value, not
                // the allowed ones. With child values 0, 7 and 9 and a rule holding 9, the entry
                // says values:[0,7]. Without a rule for the parent value all child values stay.
                if (const CParentChildRule* rule = record->FindRuleForParentValue(parentValue.id)) {
                    std::vector<ValueEntry> allowed;
                    for (ValueEntry& v : childValues)
                        if (!rule->Contains(v.id)) allowed.push_back(std::move(v));
                    childValues.swap(allowed);
                }
                std::string values;
                for (const ValueEntry& v : childValues) {
                    if (!values.empty()) values += ",";
                    values += textMode ? Quoted(v.text) : std::to_string(v.id);
                }
                const std::string value =
                    textMode ? Quoted(parentValue.text) : std::to_string(parentValue.id);
                const std::string object = "{name:" + Quoted(FieldName(parent)) + ",value:" + value +
                                           ",child:" + Quoted(FieldName(child)) + ",values:[" + values + "]}";
                // The entry's id is the parent field, whereas the all-values objects appended at
                // the end carry the child field as theirs.
                out.InsertAt(-1, parent, object.c_str());
            }
        }
    }
    for (const AllValues& a : allValues) out.InsertAt(-1, a.child, a.text.c_str());
}

// ------------------------------------------------------------------ the defect page

int16_t GetDefectTabFlags(const CAXUserSession& session, CAmbrixDbCache& cache) {
    // Pairs a flag bit with the security right that sets it. The rights do not follow the order of
    // the bits, so the bit cannot be computed from the right.
    struct Bit {
        uint16_t bit;
        int32_t right;
    };
    static constexpr Bit kBits[] = {{0x1, 79},   {0x2, 80},    {0x4, 76},     {0x8, 77},     {0x10, 78},
                                    {0x20, 94},  {0x40, 95},   {0x80, 96},    {0x100, 97},   {0x200, 98},
                                    {0x400, 99}, {0x800, 100}, {0x1000, 101}, {0x4000, 102}, {0x8000, 131}};
    uint16_t flags = 0;
    for (const Bit& b : kBits)
        if (session.HasSecurityRight(b.right)) flags |= b.bit;
    // Bit 0x2000 is missing from the table because it needs a project option as well as a right.
    if (cache.GetOptions().m_brennetEnabled != 0 && session.HasSecurityRight(109)) flags |= 0x2000;
    // The cast keeps the bit pattern, so bit 0x8000 makes the result negative: 0x8001 is returned
    // as -32767. Test single bits instead of comparing sizes.
    return static_cast<int16_t>(flags);
}

void FillDefectPage(CAXUserSession& session, CAmbrixDbCache& cache, CAXLookup& lookup, CDefect& defect,
                    int32_t mode, int32_t reportedByIndex, DefectPageParts& parts) {
    const CAXDbOptions& options = cache.GetOptions();
    if (parts.statusText != nullptr) defect.GetFieldText(6, *parts.statusText, &lookup);

    if (parts.fieldDefinitions != nullptr) {
        auto* definitions = new CAXFieldDefinitionList();
        const CAXFieldDefinitionList& source = cache.GetFieldDefinitions();
        // The page gets copies of the defect definitions only, so the list handed over is separate
        // from the one in the cache.
        for (int32_t i = 1; i <= source.GetCount(); ++i) {
            const CAXFieldDefinition* definition = source.GetDefinition(i);
            if (definition == nullptr || definition->m_EntityType != kRecordKindDefect) continue;
            auto* copy = static_cast<CAXFieldDefinition*>(definitions->CreateItem());
            CopyThroughBuffer(*definition, *copy);
            // A copy the list did not take has no other owner and is deleted here.
            if (definitions->AddItem(copy) == 0) delete copy;
        }
        handler_frame::Own(*parts.fieldDefinitions, definitions);
    }

    // An index out of range falls back to the first record: with two records, 0 and 3 both give 1.
    // A defect without records also gives 1, which is why foundBy is checked for null below.
    const int32_t record =
        reportedByIndex >= 1 && reportedByIndex <= defect.GetReportedByCount() ? reportedByIndex : 1;
    if (parts.valueLists != nullptr) {
        // Hands each new list to its slot before it is filled, so the slot already owns it while
        // the lookup works on it.
        auto make = [&](int index) -> CAXDropdownData& {
            auto* list = new CAXDropdownData();
            handler_frame::Own(parts.valueLists[index], list);
            return *list;
        };
        // Disposition, resolutions, the two user lists, then the pop-up fields.
        lookup.FillRelatedFieldValues(make(0), 43, &defect, true, record);
        lookup.FillListDropdown(AXFourCC("reso"), &make(1), -1, true, false, -1);
        lookup.FillListDropdown(AXFourCC("fres"), &make(2), -1, true, false, -1);
        lookup.FillUserDropdown(make(3), false, true, false, defect.m_enteredBy, true, false);
        const CReportedByRecord* foundBy = defect.GetReportedByAt(record);
        lookup.FillUserDropdown(make(4), true, true, false, foundBy != nullptr ? foundBy->m_foundBy : 0, true,
                                false);
        // Seven fields in slots 5 to 11, which together with the five lists above make up
        // kValueLists. A field added here needs a larger array in the response too.
        const int32_t fields[] = {4, 5, 3, 24, 33, 11, 13};
        for (int i = 0; i < 7; ++i)
            lookup.FillRelatedFieldValues(make(5 + i), fields[i], &defect, true, record);
    }
    if (parts.versions != nullptr) {
        auto* versions = new CAXDropdownData();
        handler_frame::Own(*parts.versions, versions);
        lookup.FillRelatedFieldValues(*versions, 12, &defect, true, record);
    }

    // The two lists are filled in one pass, so both pointers are needed; if either is null,
    // neither list is made.
    if (parts.notifyUsers != nullptr && parts.notifyCandidates != nullptr) {
        auto* onList = new CAXListboxData();
        auto* others = new CAXListboxData();
        handler_frame::Own(*parts.notifyUsers, onList);
        handler_frame::Own(*parts.notifyCandidates, others);
        const CUserList& users = cache.GetUsers();
        for (int32_t i = 1; i <= users.GetCount(); ++i) {
            const CUser* user = users.GetUser(i);
            if (user == nullptr || user->IsDeleted()) continue;
            CAXString name;
            user->FormatName(name, lookup.m_nameOrder);
            // A user already on the defect's notify list is shown there even if no email can be
            // sent to them. The email test only limits who is offered as a candidate, so no user
            // appears in both lists.
            if (defect.m_notifyList.IndexOfValue(user->GetRecordId()) != 0)
                onList->InsertSorted(user->GetRecordId(), 0, name);
            else if (user->CanBeSentEmail(false))
                others->InsertSorted(user->GetRecordId(), 0, name);
        }
    }
    if (parts.eventLines != nullptr) {
        auto* lines = new CAXDropdownData();
        handler_frame::Own(*parts.eventLines, lines);
        BuildEventLineList(defect.m_events, &cache.GetWorkflow(), lookup, session.GetFieldSecurity(), *lines);
    }
    if (parts.customFieldsOnMain != nullptr) *parts.customFieldsOnMain = options.m_customFieldsOnMain;
    if (parts.createdBy != nullptr) lookup.FormatUserName(*parts.createdBy, defect.m_createdBy);
    if (parts.modifiedBy != nullptr) lookup.FormatUserName(*parts.modifiedBy, defect.m_modifiedBy);
    // The text number is the location added to a base: location 3 asks for text 25203.
    if (parts.addLocation != nullptr)
        *parts.addLocation = lookup.GetDisplayNameText(25200 + defect.m_addLocation);
    if (parts.tabFlags != nullptr) *parts.tabFlags = GetDefectTabFlags(session, cache);
    // Passes the address of the session's own list instead of making a new one, hence Point and
    // not Own.
    if (parts.fieldSecurity != nullptr)
        parts.fieldSecurity->Point(const_cast<CFieldSecurityList*>(&session.GetFieldSecurity()));
    if (parts.versionFormat != nullptr) *parts.versionFormat = options.m_versionFieldFormat;
    // Entries already recorded are still shown when logging is off. With logging off and no
    // entries the part is left unset.
    if (parts.history != nullptr && (options.m_logHistory == 1 || defect.GetHistoryCount() > 0)) {
        auto* history = new CAXRecordList();
        handler_frame::Own(*parts.history, history);
        FillChangeHistoryTable(session, history, &defect, &lookup, &session.GetFieldSecurity(),
                               defect.m_recordId == -1 ? 1 : 2);
    }
    // View mode gets no relationship data at all.
    if (parts.relationships != nullptr && mode != 2) {
        auto* data = new CAXDropdownData();
        handler_frame::Own(*parts.relationships, data);
        const bool force = mode == 0 ? options.m_relationsForceAdd != 0 : options.m_relationsForceEdit != 0;
        // The force flag must be the first entry, with id 0, ahead of the relationship entries; it
        // is there even when the project has no relationships.
        data->InsertAt(-1, 0, force ? "1" : "0");
        BuildDependentFieldData(*data, lookup, false, defect.m_recordId == -1 ? 1 : 2,
                                &session.GetFieldSecurity(), nullptr);
    }
}

// The caller takes over the returned list. If no defect matches, it has its five columns and no
// rows.
CAXRecordList* BuildCustomerDefectList(CAmbrixDbCache& cache, CAXLookup& lookup,
                                       const CAXRecordVisibility& visibility, int32_t customerId) {
    auto* list = new CAXRecordList();
    const int32_t fields[] = {1, 8, 2, 25, 6};
    for (int32_t field : fields) list->AddColumn(field, kValueText);
    CDefectList& defects = cache.GetDefects();
    for (int32_t i = 1; i <= defects.GetCount(); ++i) {
        const CDefect* defect = defects.GetDefect(i);
        if (defect == nullptr || !defect->HasReportedByUser(customerId) ||
            !visibility.Sees(kRecordKindDefect, defect))
            continue;
        auto* cells = new LList(sizeof(AXRecordListCell), 5);
        // Runs over the same array as the columns, so cells and columns line up. A hidden field
        // keeps its cell with an empty text; leaving the cell out would shift the later ones to
        // the left.
        for (int32_t field : fields) {
            auto* text = new CAXString();
            if (!visibility.IsDefectFieldHidden(field)) defect->GetFieldText(field, *text, &lookup);
            AXRecordListCell cell = reinterpret_cast<AXRecordListCell>(text);
            cells->AppendItem(&cell);
        }
        list->AddRow(defect->m_recordId, 0, cells, true, 0, 0);
    }
    return list;
}
