// The saves and additions of a user session's imports (XML files, text
// lines), made through the project cache for the session and its user, and
// through the directory server for global users. One thread at a time (the
// session's); the session holds no cache read lock while it saves.
#pragma once

#include <memory>

#include "server/services/xml/ax_xml_import.h"

class CAXUserSession;

// A store for the session's imports; none while the session has no project cache.
std::unique_ptr<CAXImportStore> MakeImportStore(CAXUserSession& session);
