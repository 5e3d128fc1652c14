// The import and export templates of the open document's record cache: the
// one template per record kind and direction that the text export and import
// dialogs show and edit in place, so that a choice survives a cancelled
// dialog for as long as the document stays open. User-interface thread.
#pragma once

#include <cstdint>

#include "model/import_export_template.h"

class CDBDoc;

namespace ax::client {

// The cached template of the kind: a defect template gets the custom field
// check first (*rebuilt tells whether it rebuilt the list); without one the
// kind's default template is built and, when valid, cached. Null when the
// document has no lookup or cache or no valid template could be built.
CImportExportTemplate* CachedTemplate(CDBDoc& document, int32_t direction, int32_t kind, bool* rebuilt);

// Entries read from a template file: they replace those of the kind's cached
// template, or become a new cached template when there is none (nothing when
// that one is invalid). Defect templates then get the custom field check
// (*rebuilt). The template, or null.
CImportExportTemplate* StoreTemplateFields(CDBDoc& document, int32_t direction, int32_t kind,
                                           ImportExportFields fields, bool* rebuilt);

}  // namespace ax::client
