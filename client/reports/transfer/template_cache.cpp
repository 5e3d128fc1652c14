/*
 * Looks up, builds and fills the import and export templates kept in two lists of the document's
 * record cache. CachedTemplate searches the list of its direction and adds a default template when
 * the kind has none, while StoreTemplateFields puts entries it is given into that same list. Both
 * return the cached object itself, so a change made through the pointer shows at the next lookup.
 */
#include "client/reports/transfer/template_cache.h"

#include <utility>

#include "client/shell/document/ax_cache.h"
#include "client/shell/document/db_doc.h"
#include "model/lookup.h"
#include "model/record_kinds.h"

namespace ax::client {

namespace {

// Any direction other than kTemplateImport gets the export list. The cast turns a null or
// differently typed list into null, so callers have one pointer to test.
CImportExportTemplateList* TemplatesOf(CDBDoc& document, int32_t direction) {
    CAXCache* cache = document.GetCache();
    if (cache == nullptr) return nullptr;
    return dynamic_cast<CImportExportTemplateList*>(
        cache->GetRecordList(direction == kTemplateImport ? AXFourCC("mprt") : AXFourCC("xprt")));
}

// The kind is tested first, so templates of other kinds keep their entries and give false.
bool CheckCustomFields(CImportExportTemplate& found, CAXLookup& lookup) {
    return found.GetKind() == kRecordKindDefect && found.RefreshCustomFields(lookup);
}

}  // namespace

CImportExportTemplate* CachedTemplate(CDBDoc& document, int32_t direction, int32_t kind, bool* rebuilt) {
    if (rebuilt != nullptr) *rebuilt = false;
    CAXLookup* lookup = document.GetLookup();
    CImportExportTemplateList* templates = TemplatesOf(document, direction);
    if (lookup == nullptr || templates == nullptr) return nullptr;
    if (CImportExportTemplate* found = templates->FindTemplate(kind)) {
        // This runs before IsValid because the check can rebuild the entries that decide validity.
        const bool changed = CheckCustomFields(*found, *lookup);
        if (rebuilt != nullptr) *rebuilt = changed;
        return found->IsValid() ? found : nullptr;
    }
    auto* fresh = new CImportExportTemplate(kind, *lookup, direction);
    if (!fresh->IsValid()) {
        delete fresh;
        return nullptr;
    }
    templates->Add(fresh);
    return fresh;
}

CImportExportTemplate* StoreTemplateFields(CDBDoc& document, int32_t direction, int32_t kind,
                                           ImportExportFields fields, bool* rebuilt) {
    if (rebuilt != nullptr) *rebuilt = false;
    CAXLookup* lookup = document.GetLookup();
    CImportExportTemplateList* templates = TemplatesOf(document, direction);
    if (lookup == nullptr || templates == nullptr) return nullptr;
    CImportExportTemplate* found = templates->FindTemplate(kind);
    if (found != nullptr) {
        // The object stays and only its entries change, so pointers handed out earlier still reach
        // the current template.
        found->ReplaceFields(std::move(fields));
    } else {
        auto* fresh = new CImportExportTemplate(kind, direction, std::move(fields));
        if (!fresh->IsValid()) {
            delete fresh;
            return nullptr;
        }
        templates->Add(fresh);
        found = fresh;
    }
    const bool changed = CheckCustomFields(*found, *lookup);
    if (rebuilt != nullptr) *rebuilt = changed;
    return found->IsValid() ? found : nullptr;
}

}  // namespace ax::client
