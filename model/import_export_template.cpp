#include "model/import_export_template.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "model/field_definition.h"
#include "model/lookup.h"
#include "model/record_kinds.h"

namespace {

constexpr int kUserImportSkippedColumns = 15;
constexpr int kDefectImportSkippedColumns = 25;

// The fixed lists of people: the first count entries selected.
constexpr ImportExportField kUserExport[] = {{1, 1}, {3, 1}, {4, 1}, {8, 1}, {9, 1}, {12, 1},
                                             {2, 0}, {10, 0}, {11, 0}};
constexpr ImportExportField kCustomerExport[] = {{1, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 1},
                                                 {8, 1}, {9, 1}, {12, 1}, {2, 0}, {10, 0}};
constexpr ImportExportField kUserImport[] = {{1, 1}, {3, 1}, {4, 1}, {8, 1}, {9, 1}, {12, 1}};
constexpr ImportExportField kCustomerImport[] = {{1, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1},
                                                 {7, 1}, {8, 1}, {9, 1}, {12, 1}};

int32_t AttributeBit(int32_t direction) {
    return direction == kTemplateImport ? kFieldAttrImport : kFieldAttrExport;
}

const CAXFieldDefinitionList* DefectDefinitions(CAXLookup& lookup) {
    return lookup.m_fieldDefinitions.list;
}

// The defect definitions a template of the direction takes, in list order.
std::vector<const CAXFieldDefinition*> EligibleDefectFields(CAXLookup& lookup, int32_t direction) {
    std::vector<const CAXFieldDefinition*> fields;
    const CAXFieldDefinitionList* list = DefectDefinitions(lookup);
    if (list == nullptr) return fields;
    for (int32_t i = 1; i <= list->GetCount(); ++i) {
        const CAXFieldDefinition* d = list->GetDefinition(i);
        if (d != nullptr && d->m_EntityType == kRecordKindDefect && d->m_Active != 0 && !d->IsDeleted() &&
            (d->m_AttFlag & AttributeBit(direction)) != 0)
            fields.push_back(d);
    }
    return fields;
}

int32_t TemplatePackedId(const CAXFieldDefinition& d) {
    return d.m_EntityRID * 65536 + d.m_FieldID;
}

}  // namespace

bool TemplateServesKind(int32_t kind, int32_t direction) {
    switch (kind) {
        case kRecordKindDefect:
        case kRecordKindUser:
        case kRecordKindCustomer: return direction == kTemplateImport || direction == kTemplateExport;
        case kRecordKindDefectFilter:
        case kRecordKindReport:
        case kRecordKindTestConfig:
        case kRecordKindTask:
        case kRecordKindUserGroup: return direction == kTemplateExport;
        default: return false;
    }
}

CImportExportTemplate::CImportExportTemplate(int32_t kind, int32_t direction, ImportExportFields entries)
    : m_direction(direction) {
    m_recordId = kind;
    if (!entries.empty() && TemplateServesKind(kind, direction)) {
        m_fields = std::move(entries);
        m_valid = 1;
    }
}

CImportExportTemplate::CImportExportTemplate(int32_t kind, CAXLookup& lookup, int32_t direction) {
    BuildDefaultFields(kind, lookup, direction);
}

void CImportExportTemplate::MakeInvalid(int32_t kind) {
    m_valid = 0;
    m_fields.clear();
    m_recordId = kind;
}

void CImportExportTemplate::BuildDefaultFields(int32_t kind, CAXLookup& lookup, int32_t direction) {
    MakeInvalid(kind);
    m_direction = direction;
    if (!TemplateServesKind(kind, direction)) return;
    ImportExportFields fields;
    auto fixed = [&](const ImportExportField* first, const ImportExportField* last, int skipped) {
        for (const ImportExportField* f = first; f != last; ++f) {
            CAXString name;
            if (!lookup.GetFieldName(kind, f->id, name, false)) return false;
            fields.push_back(*f);
        }
        fields.insert(fields.end(), static_cast<size_t>(skipped), ImportExportField{kSkippedColumnField, 0});
        return true;
    };
    bool built = true;
    const bool import = direction == kTemplateImport;
    if (kind == kRecordKindUser) {
        built = import ? fixed(std::begin(kUserImport), std::end(kUserImport), kUserImportSkippedColumns)
                       : fixed(std::begin(kUserExport), std::end(kUserExport), 0);
    } else if (kind == kRecordKindCustomer) {
        built = import ? fixed(std::begin(kCustomerImport), std::end(kCustomerImport), kUserImportSkippedColumns)
                       : fixed(std::begin(kCustomerExport), std::end(kCustomerExport), 0);
    } else if (kind == kRecordKindDefect) {
        const int32_t selectedBit = import ? kFieldAttrImportSelected : kFieldAttrExportSelected;
        for (const CAXFieldDefinition* d : EligibleDefectFields(lookup, direction))
            fields.push_back({TemplatePackedId(*d), static_cast<uint8_t>((d->m_AttFlag & selectedBit) != 0 ? 1 : 0)});
        if (import)
            fields.insert(fields.end(), kDefectImportSkippedColumns, ImportExportField{kSkippedColumnField, 0});
    } else {
        const int32_t count = lookup.GetFieldCount(kind);
        for (int32_t i = 1; i <= count && built; ++i) {
            CAXString name;
            int32_t id = 0;
            built = lookup.GetFieldNameByIndex(nullptr, kind, i, name, &id);
            if (built) fields.push_back({id, 1});
        }
    }
    if (!built || fields.empty()) return MakeInvalid(-1);
    m_fields = std::move(fields);
    m_valid = 1;
}

void CImportExportTemplate::ReplaceFields(ImportExportFields entries) {
    if (entries.empty()) return;
    m_fields = std::move(entries);
}

bool CImportExportTemplate::RefreshCustomFields(CAXLookup& lookup) {
    if (!IsValid() || GetKind() != kRecordKindDefect || m_fields.empty()) return false;
    const CAXFieldDefinitionList* list = DefectDefinitions(lookup);
    bool mismatch = false;
    size_t fieldEntries = 0;
    for (ImportExportField& entry : m_fields) {
        if (entry.id == kSkippedColumnField) continue;
        ++fieldEntries;
        const CAXFieldDefinition* d = list != nullptr ? list->FindPacked(kRecordKindDefect, entry.id) : nullptr;
        if (d == nullptr) {
            entry.id = 0;
            mismatch = true;
        } else if ((d->m_AttFlag & AttributeBit(m_direction)) == 0 || d->m_Active == 0) {
            mismatch = true;
        }
    }
    if (!mismatch && fieldEntries == EligibleDefectFields(lookup, m_direction).size()) return false;
    BuildDefaultFields(kRecordKindDefect, lookup, m_direction);
    return true;
}

CImportExportTemplateList::CImportExportTemplateList(int32_t listCode, bool ownsItems)
    : CItemToTrackList(listCode, 0) {
    m_ownsItems = ownsItems ? 1 : 0;
}

CImportExportTemplate* CImportExportTemplateList::FindTemplate(int32_t kind) const {
    return dynamic_cast<CImportExportTemplate*>(FindById(kind));
}

bool RemoveObsoleteFields(ImportExportFields& entries, int32_t kind) {
    int32_t obsolete = 0;
    if (kind == kRecordKindDefect) obsolete = 10;
    else if (kind == kRecordKindTestConfig) obsolete = 18;
    else return false;
    const auto it = std::find_if(entries.begin(), entries.end(),
                                 [obsolete](const ImportExportField& f) { return f.id == obsolete; });
    if (it == entries.end()) return false;
    entries.erase(it);
    return true;
}
