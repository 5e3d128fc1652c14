// The defect tracker's project cache behind the server database's list of
// open projects: the list's cache factory makes one per project, and the
// list opens, closes and deletes it. Safe for concurrent use (the cache
// locks itself).
#pragma once

#include <memory>
#include <string>

#include "server/cache/ambrix_db_cache.h"
#include "server/db/serverdb/nv_db_list.h"

class CAmbrixProjectCacheHandle : public CProjectCacheHandle {
public:
    CAmbrixProjectCacheHandle(bool flushAfterWrite, const std::string& programFolder);

    // Opens the project into the cache; false when it could not, with
    // *status 2 (held by another process) or 4 (another version) where known.
    bool Initialize(int32_t recordId, const char* folder, bool compact, int32_t* status) override;
    void CloseDatabase() override;
    CAmbrixDbCache& GetCache() { return *m_cache; }

private:
    std::unique_ptr<CAmbrixDbCache> m_cache;
};

// A factory for the server database's list: every cache it makes flushes as
// the server's setting says and reads the program's style sheets too.
DbCacheFactory MakeAmbrixCacheFactory(bool flushAfterWrite, const std::string& programFolder);
