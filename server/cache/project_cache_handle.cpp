/*
 * Wraps one project cache so that the server database's project list can open and close it through
 * a general interface, with a factory that makes a fresh wrapper per project.
 */
#include "server/cache/project_cache_handle.h"

CAmbrixProjectCacheHandle::CAmbrixProjectCacheHandle(bool flushAfterWrite, const std::string& programFolder)
    : m_cache(std::make_unique<CAmbrixDbCache>()) {
    m_cache->SetFlushAfterWrite(flushAfterWrite);
    m_cache->SetProgramFolder(programFolder);
}

bool CAmbrixProjectCacheHandle::Initialize(int32_t recordId, const char* folder, bool compact,
                                           int32_t* status) {
    if (!m_cache->Initialize(recordId, folder, compact, status)) return false;
    // Id and folder are noted only once the cache is open.
    m_recordId = recordId;
    m_folder = m_cache->GetDirectory().c_str();
    return true;
}

void CAmbrixProjectCacheHandle::CloseDatabase() {
    m_cache->CloseDatabase();
}

DbCacheFactory MakeAmbrixCacheFactory(bool flushAfterWrite, const std::string& programFolder) {
    // Both settings are captured by value, since the factory outlives this call.
    return [flushAfterWrite, programFolder]() -> std::unique_ptr<CProjectCacheHandle> {
        return std::make_unique<CAmbrixProjectCacheHandle>(flushAfterWrite, programFolder);
    };
}
