// The user session's read lock on its project cache.
#include "server/cache/ambrix_db_cache.h"
#include "server/session/user_session.h"

// Keeps at most one read lock per session, taken by the first locked look-up and reused by later
// ones until it is released. The lock-free look-ups release it first, so a pointer from an earlier
// locked look-up is no longer protected after them.
void CAXUserSession::CreateCacheReadLock() {
    m_cacheReadLock = std::make_unique<CNVDbCacheLock>(GetDbCache());
}

void CAXUserSession::DeleteCacheReadLock() {
    m_cacheReadLock.reset();
}

bool CAXUserSession::ObtainCacheReadLock() {
    if (GetDatabaseId() == 0 || m_cache == nullptr) return false;
    if (m_cacheReadLock) return true;
    CreateCacheReadLock();
    if (m_cacheReadLock->ObtainReadLock()) return true;
    // A failed attempt must leave no lock object behind, since the check above takes a non-null
    // one as a lock already held.
    DeleteCacheReadLock();
    return false;
}

bool CAXUserSession::ReleaseCacheReadLock() {
    if (m_cacheReadLock) {
        m_cacheReadLock->ReleaseAll();
        DeleteCacheReadLock();
    }
    return true;
}

CNorvaneDbCache* CAXUserSession::GetReadLockedDbCache() {
    if (!m_cacheReadLock && !ObtainCacheReadLock()) return nullptr;
    if (!m_cacheReadLock || !m_cacheReadLock->HoldsReadLock()) return nullptr;
    return static_cast<CNorvaneDbCache*>(m_cacheReadLock->GetLockedCache());
}

CAmbrixDbCache* CAXUserSession::GetReadLockedAmbrixDbCache() {
    return dynamic_cast<CAmbrixDbCache*>(GetReadLockedDbCache());
}

CNorvaneDbCache* CAXUserSession::LookUpDbCache() {
    ReleaseCacheReadLock();
    return GetDbCache();
}

CAmbrixDbCache* CAXUserSession::LookUpAmbrixDbCache() {
    return dynamic_cast<CAmbrixDbCache*>(LookUpDbCache());
}
