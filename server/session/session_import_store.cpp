#include "server/session/session_import_store.h"

#include "server/session/user_session.h"

// The project cache cannot save records yet: imports only check.
std::unique_ptr<CAXImportStore> MakeImportStore(CAXUserSession&) {
    return nullptr;
}
