// The import and export templates of the text import and export: for one
// record kind and direction, the list of fields. An export template says
// which fields go into the file and in which order; an import template says
// which field each column of the import file feeds, in column order (a
// skipped-column entry, id -1, marks a column that feeds none). The client keeps
// at most one template per kind and direction in its record cache, keyed by
// the kind code held in the record id; the templates never go to the server.
// One thread at a time.
#pragma once

#include <cstdint>
#include <vector>

#include "model/record_base.h"

class CAXLookup;

// One entry: the field id (CAXLookup::GetFieldName's numbers for the kind;
// packed defect field ids for defects; -1 a skipped column) and whether it is
// selected.
struct ImportExportField {
    int32_t id = -1;
    uint8_t selected = 0;
    bool operator==(const ImportExportField&) const = default;
};
using ImportExportFields = std::vector<ImportExportField>;

constexpr int32_t kTemplateImport = 0;
constexpr int32_t kTemplateExport = 1;
constexpr int32_t kSkippedColumnField = -1;

// The defect field definition attribute bits the templates read.
constexpr int32_t kFieldAttrImport = 1 << 0;
constexpr int32_t kFieldAttrExport = 1 << 1;
constexpr int32_t kFieldAttrExportSelected = 1 << 2;
constexpr int32_t kFieldAttrImportSelected = 1 << 3;

// True for the kinds a direction serves: export 'dfct', 'cust', 'dflt',
// 'rprt', 'scfg', 'task', 'ugrp', 'user'; import 'dfct', 'user', 'cust'.
bool TemplateServesKind(int32_t kind, int32_t direction);

class CImportExportTemplate : public CItemToTrack {
public:
    // Takes the entries when they are not empty and the direction serves the
    // kind (the template is then valid); otherwise an invalid template
    // without entries.
    CImportExportTemplate(int32_t kind, int32_t direction, ImportExportFields entries);
    // The kind's default entries (BuildDefaultFields).
    CImportExportTemplate(int32_t kind, CAXLookup& lookup, int32_t direction);

    // Replaces the contents with the kind's default entries:
    // - users and customers: their fixed lists (every id must have a name in
    //   the lookup); an import template adds 15 skipped columns;
    // - defects: the lookup's active defect field definitions that carry the
    //   direction's attribute bit, in list order, selected by the export or
    //   import selected bit; an import template adds 25 skipped columns;
    // - filters, reports, test configurations, tasks, user groups (export
    //   only): every field of the kind in the lookup's fixed order, selected.
    // A failure leaves the template invalid with kind -1 and no entries;
    // a kind the direction does not serve leaves it invalid with its kind.
    void BuildDefaultFields(int32_t kind, CAXLookup& lookup, int32_t direction);

    // Takes the entries when there are any; an empty list changes nothing.
    void ReplaceFields(ImportExportFields entries);

    // The custom field check of a valid defect template: when an entry names
    // no defect field, a field without the direction's attribute bit or an
    // inactive one, or the entries (skipped columns not counted) are not as many
    // as the active definitions with that bit, the entries are rebuilt with
    // BuildDefaultFields and the result is true. Skipped columns are left out of
    // the check so that a defect import template keeps its column mapping.
    bool RefreshCustomFields(CAXLookup& lookup);

    int32_t GetKind() const { return m_recordId; }
    int32_t GetDirection() const { return m_direction; }
    bool IsValid() const { return m_valid != 0; }
    const ImportExportFields& Fields() const { return m_fields; }
    // The dialogs edit the entries in place (flags, order).
    ImportExportFields& EditFields() { return m_fields; }

private:
    void MakeInvalid(int32_t kind);

    uint8_t m_valid = 0;
    int32_t m_direction = kTemplateExport;
    ImportExportFields m_fields;
};

// The templates of one direction in the record cache, sorted by kind.
class CImportExportTemplateList : public CItemToTrackList {
public:
    // listCode 'xprt' (export) or 'mprt' (import).
    explicit CImportExportTemplateList(int32_t listCode, bool ownsItems = true);
    CImportExportTemplate* FindTemplate(int32_t kind) const;
};

// Removes the first entry with the kind's obsolete field id (10 for
// defects, 18 for test configurations); true when it removed one. Used
// after reading a template file of version 1 or 2.
bool RemoveObsoleteFields(ImportExportFields& entries, int32_t kind);
