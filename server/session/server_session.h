// The session of the source-control server (and the help-desk server, which
// logs on the same way): it logs on to one project with a project user's
// name and password (checked by the directory server against the stored
// hash), lists the defects assigned to a user, adds defects, prints detail
// reports as text, and records which source files were checked in for which
// defects. One thread at a time (its connection thread).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/field_security.h"
#include "model/session_rights.h"
#include "server/cache/record_visibility.h"
#include "server/runtime/session.h"

class CAmbrixDbCache;
class CAXServerContext;
class CNVDbCacheLock;
class CUser;

class CAXServerSession : public CAXSession {
public:
    CAXServerSession(CAXServerContext& context, ax::platform::Clock* clock = nullptr);
    ~CAXServerSession() override;

    int32_t GetDatabaseId() override { return m_databaseId; }
    bool IsBugSubmissionSession() override { return false; }
    // Never null: an unknown type is answered "Unhandled Request!." (status 16).
    std::unique_ptr<CAXRequestResponse> HandleRequest(CAXRequest& request) override;
    CNVDbCacheLock* GetCacheReadLock() override { return m_cacheReadLock.get(); }
    void CreateCacheReadLock() override;
    void DeleteCacheReadLock() override { m_cacheReadLock.reset(); }
    bool ReleaseCacheReadLock() override;
    void ReleaseSessionLocks() override;

    // Takes the 'dfct' record lock of each id for this session; false at the
    // first that cannot be had (those taken stay held).
    bool LockDefects(const std::vector<int32_t>& ids);
    void ReleaseDefectLocks(const std::vector<int32_t>& ids);
    // Sets the rights, field security and defect visibility (forced filter,
    // own records only) from the group of the session's user, as a user
    // session of that user has them; all denied without one.
    void UpdateRights();
    const CSecurity& GetRights() const { return m_rights; }
    bool IsLoggedOn() const { return m_databaseId != 0 && GetUserRecordId() != 0; }

private:
    std::unique_ptr<CAXRequestResponse> Dispatch(CAXRequest& request);
    std::unique_ptr<CAXRequestResponse> HandleLogon(CAXRequest& request);
    std::unique_ptr<CAXRequestResponse> HandleDefectsByAssignment(CAXRequest& request);
    std::unique_ptr<CAXRequestResponse> HandleAttachFiles(CAXRequest& request);
    std::unique_ptr<CAXRequestResponse> HandleDetailReport(CAXRequest& request);
    std::unique_ptr<CAXRequestResponse> HandleDefectAdd(CAXRequest& request);
    // The project's cache, held open while the copy is kept; the request's
    // own copy while one is handled. Null when not logged on or the project
    // is not open.
    std::shared_ptr<CAmbrixDbCache> Cache();
    // The session's user as the record check sees it (CAXRecordVisibility).
    AXViewer Viewer() const;
    // Logs an unusual activity of a failed log-on with the requested database.
    void LogLogonFailure(const char* format, int32_t databaseId);

    CAXServerContext& m_context;
    int32_t m_databaseId = 0;
    CSecurity m_rights;
    CFieldSecurityList m_fieldSecurity;
    int32_t m_groupFilterId = 0;
    bool m_groupOwnRecordsOnly = false;
    std::unique_ptr<CNVDbCacheLock> m_cacheReadLock;
    std::shared_ptr<CAmbrixDbCache> m_requestCache;
    // The 'dfct' record locks the session holds.
    std::vector<int32_t> m_lockedDefects;
};
