// Test helper of the report services: the context of a run on a project's
// cache by the project's administrator, as a new project's defaults have
// it. One thread at a time.
#pragma once

#include "model/user.h"
#include "server/cache/ambrix_db_cache.h"
#include "server/services/reports/report_services.h"

namespace ax::server::reports::testing {

// The context of a run on the cache's project by its user "admin", whom
// *admin receives (null, and the context names nobody, when there is none).
inline AXReportContext AdministratorsReportContext(CAmbrixDbCache& cache, CUser** admin) {
    AXReportContext context;
    *admin = cache.GetUsers().FindByLoginName(CAXString("admin"));
    context.cache = &cache;
    context.lookup = &cache.GetLookup();
    context.userId = *admin != nullptr ? (*admin)->GetRecordId() : 0;
    context.user = *admin;
    return context;
}

}  // namespace ax::server::reports::testing
