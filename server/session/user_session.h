// The server side of one logged-on client of one project database (desktop,
// IDE add-in, test tool, web or SOAP gateway, bug-submission page): its
// rights, its queue of change notifications, and the dispatcher that gates,
// routes and finishes every request of the client. One thread at a time (the
// thread that holds the session mutex); HandleChangeNotification(s) may be
// called from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "foundation/values/ax_string.h"
#include "model/change_notification.h"
#include "model/display_settings.h"
#include "model/field_security.h"
#include "model/lookup.h"
#include "model/record_base.h"
#include "model/rule_manager.h"
#include "model/session_rights.h"
#include "server/cache/cache_locks.h"
#include "server/cache/record_visibility.h"
#include "server/runtime/session.h"
#include "server/runtime/sync.h"
#include "server/session/config_edit_state.h"
#include "server/session/record_edit_state.h"
#include "server/session/session_lists.h"
#include "server/session/session_temp_files.h"

class CUserGroup;
class CAXLookup;
class CAmbrixDbCache;
class CNorvaneDbCache;
class CAXServerContext;
class CAXDbOptions;
class CDefect;
class CDefectEvent;
class CDefectFilter;
class CItemToTrackList;
class CNVDateTime;
class CUser;

class CAXUserSession : public CAXSession {
public:
    // State bits of the session's flags word, beside the kind bits of CAXSession.
    static constexpr uint32_t kFlagLookupsChanged = 0x10;
    static constexpr uint32_t kFlagChangesWaiting = 0x20;
    static constexpr uint32_t kFlagLogoutRequested = kFlagLoggedOffByServer;
    static constexpr uint32_t kFlagEndAfterResponse = kFlagLogoutAfterRequest;

    // Request types the dispatcher itself knows.
    static constexpr uint16_t kTypeConnect = 1;
    static constexpr uint16_t kTypeHandshake = 3;
    static constexpr uint16_t kTypeLogon = 4;
    static constexpr uint16_t kTypeReportBug = 48;
    static constexpr uint16_t kTypeReportBugScreen = 49;
    static constexpr uint16_t kTypeGetLookupObject = 56;
    static constexpr uint16_t kTypeGetChangeNotifications = 68;
    static constexpr uint16_t kTypeServerDetailReport = 1025;

    // Status bytes of the handler frame.
    static constexpr uint8_t kStatusInsufficientRights = 5;
    static constexpr uint8_t kStatusNotFound = 6;
    static constexpr uint8_t kStatusDatabaseError = 12;
    static constexpr uint8_t kStatusProcessingError = 16;
    static constexpr uint8_t kStatusInvalidData = 23;
    static constexpr uint8_t kStatusRecordLocked = 22;
    static constexpr uint8_t kStatusMergeConflicts = 24;
    static constexpr uint8_t kStatusNumberInUse = 34;

    static constexpr const char* kNotLoggedInText = "Session not logged in.";
    static constexpr const char* kAlreadyLoggedInText = "Session already logged in.";
    static constexpr const char* kUnhandledText = "Unhandled Request!.";
    static constexpr const char* kExceptionText = "Exception Occurred While Processing Request";

    // A handler: a new response, or null when it has none to give.
    using Handler = std::function<std::unique_ptr<CAXRequestResponse>(CAXUserSession&, CAXRequest&)>;

    explicit CAXUserSession(ax::platform::Clock* clock = nullptr);
    ~CAXUserSession() override;

    // Installs the handler of a request type for every session. A
    // requiredRight other than 0 is tested before the handler runs: a session
    // without it gets status 5 and the handler is not called. before/after
    // logon pick the logon state in which the type is served. Safe for
    // concurrent use; meant for start-up.
    static void RegisterHandler(uint16_t type, Handler handler, int32_t requiredRight = 0,
                                bool beforeLogon = false);
    // Forgets every installed handler (tests).
    static void ClearHandlers();

    // The dispatcher: never null, never throws.
    std::unique_ptr<CAXRequestResponse> HandleRequest(CAXRequest& request) override;
    int32_t GetLastRequestType() const override { return lastRequestType_; }

    // Read by other threads (the hand-out of change notices walks every
    // session) while the session's own thread may set it.
    int32_t GetDatabaseId() override { return m_databaseId.load(std::memory_order_acquire); }
    void SetDatabaseId(int32_t id) { m_databaseId.store(id, std::memory_order_release); }
    // The gateway (peer address of the connection) a web or SOAP session was
    // created through; it may come back only through the same one.
    const std::string& GetGatewayAddress() const { return gatewayAddress_; }
    void SetGatewayAddress(const std::string& address) { gatewayAddress_ = address; }
    bool IsWebLike() const { return (GetFlags() & (kFlagWeb | kFlagSoap)) != 0; }
    bool IsLoggedOn() const { return GetUserRecordId() != 0; }

    // --- rights
    // Right 0 is always held; 1..131 as the user's group sets them.
    bool HasSecurityRight(int32_t right) const;
    bool HasExtraRight(int32_t right) const { return m_security.HasExtraRight(right); }
    bool IsFieldHidden(int32_t fieldId) const { return m_fieldSecurity.IsFieldHidden(fieldId); }
    bool IsEventNotRestricted(int32_t eventId) const { return m_security.IsNotRestricted(eventId); }
    bool HasAnyDefectRight() const;
    bool HasAnyCustomerRight() const;
    bool HasAnyUserRight() const;
    bool HasAnyGroupRight() const;
    bool HasAnyTestConfigRight() const;
    bool HasAnyFilterRight() const;
    bool HasAnyReportRight() const;
    bool HasAnyTaskRight() const;
    // Whether the session may open a record of the kind in the kind's window:
    // to view it with the kind's view right (defects 2, users 6, groups 10,
    // test configurations 15, customers 57, tasks 43), to edit it with the
    // edit right (3, 7, 11, 16, 58, 44). True for the other kinds, whose
    // sharing and owner decide.
    bool MayOpenRecordOfKind(int32_t kind, bool forEditing) const;
    bool HasAnyConfigurationRight() const;
    // No rights, no restriction list, both extra rights denied.
    void RefreshSecurity();
    // Loads the rights of a user whose group is group (null: no rights) and
    // whose record denies the extra rights in deniedExtraRights (the record's
    // text, read by ParseDeniedExtraRights).
    void LoadSecurity(const CUserGroup* group, const std::string& deniedExtraRights);
    // The numbers of a user record's denied directory rights: "1,2" denies
    // both, "2" the second, "" none. Commas and blanks separate; a word that
    // is no number is skipped. Never null. The one reading of the text, for
    // the session's rights and for what the client is told.
    static std::unique_ptr<CAdvDynamicArray> ParseDeniedExtraRights(const std::string& text);
    int32_t GetGroupFilterId() const { return m_groupFilterId; }
    bool GetGroupOwnRecordsOnly() const { return m_groupOwnRecordsOnly; }

    // Turns a save result of the cache into a response status and text.
    uint8_t SaveResultToStatus(int32_t result, CAXString& text) const;
    // Response flag 0x200 while lookups changed, 0x100 while notifications wait.
    void ApplyChangeFlags(CAXRequestResponse& response) const;

    // --- change notifications (any thread)
    // Queue copies for the next request; dropped when the queue's mutex
    // cannot be had within 15 s.
    void HandleChangeNotification(const CChangeNotification& notification);
    void HandleChangeNotifications(const CChangeNotificationList& list);
    // The delivery the dispatcher runs before every request: the web one
    // for web sessions, the desktop one for the others, none for SOAP.
    // False when the queue's mutex could not be had in time (tried again
    // at the next request).
    bool ProcessQueuedNotifications();
    // The notifications waiting for the client, handed over; the flag clears.
    std::unique_ptr<CChangeNotificationList> TakePendingNotifications();

    // ---- log-on, log-off, time-outs and change delivery (logon_handlers.cpp,
    // notification_delivery.cpp)
    // Log the session out for good (idle web or SOAP session / any other
    // session logged off by the server): directory log-out, slot, locks, log.
    void HandleWebTimeout(int32_t reason) override;
    void HandleNonWebLogout(int32_t reason) override;
    // The project's name (from the server's database list) and the user's
    // formatted name; each empty when unknown.
    void GetDatabaseAndUserName(std::string& database, std::string& user) override;
    // Both start as "Unknown"; true only when the database was found within timeoutMs.
    bool GetDatabaseAndUserName(std::string& database, std::string& user, uint32_t timeoutMs);
    // Logs the user out at the directory server, at most once per session:
    // 0 when done (or nothing to do), else the failure status with its text.
    uint8_t LogoutFromDirectoryServer(std::string* text, bool logFailure);
    // The two desktop-side deliveries; each walks and empties the queue.
    void ProcessChangeNotificationsForNonWebSession();
    void ProcessChangeNotificationsForWebSession();
    // The lookup parts changed since the client last fetched them (none
    // when nothing changed); the change-set flags are the lookup's mask.
    const CAXLookup* GetLookupChanges() const { return m_lookupChanges.get(); }
    std::unique_ptr<CAXLookup> TakeLookupChanges();
    const CAXString& GetLoginName() const { return m_loginName; }
    const CAXString& GetUserFullName() const { return m_userFullName; }
    const CAXString& GetDatabaseName() const { return m_databaseName; }
    int16_t GetLogonFlags() const { return m_logonFlags; }
    int16_t GetClientValue() const { return m_clientValue; }
    bool IsDirectoryLogoutDone() const { return m_directoryLogoutDone; }
    // Request handlers of the log-on family (dispatch entries).
    std::unique_ptr<CAXRequestResponse> HandleUserLogonRequest(CAXRequest& request);
    std::unique_ptr<CAXRequestResponse> HandleLogoffRequest(CAXRequest& request);
    std::unique_ptr<CAXRequestResponse> HandleUserChangePassword(CAXRequest& request);
    std::unique_ptr<CAXRequestResponse> HandleGetLookupObjectRequest(CAXRequest& request);
    std::unique_ptr<CAXRequestResponse> HandleGetSessionSecurityListRequest(CAXRequest& request);
    std::unique_ptr<CAXRequestResponse> HandlePromoteUser(CAXRequest& request);
    std::unique_ptr<CAXRequestResponse> HandleSaveAddGlobalUsers(CAXRequest& request);

private:
    // Takes a notification into the lookup change set; false when it names
    // no lookup part. read: the cache read lock under which the records are
    // read, obtained here when it is not held yet and held on afterwards, so
    // that a burst of notifications takes the lock once.
    bool AddToLookupChanges(const CChangeNotification& notification, CNVDbCacheLock& read);
    // Whether a desktop client is to see the notification (read as above).
    bool PassesToClient(const CChangeNotification& notification, CNVDbCacheLock& read) const;
    // The steps of HandleWebTimeout/HandleNonWebLogout.
    void EndSession(int32_t reason, bool web);
    // Restores the defect filter a find replaced; saves it.
    void RestoreSavedDefectFilter();
    // Empties every state of the log-on (the destructor's share).
    void ReleaseLogonState();

    CAXString m_loginName;
    CAXString m_userFullName;
    CAXString m_databaseName;
    int16_t m_logonFlags = 0;
    int16_t m_clientValue = 0;
    int32_t m_savedDefectFilterId = -1;
    bool m_directoryLogoutDone = false;
    std::unique_ptr<CAXLookup> m_lookupChanges;

public:
    // The session's project cache (not owned; it must outlive its use here),
    // or null when the session has none.
    // Set on the session's own thread, read by others as the project id is.
    void SetDbCache(CNorvaneDbCache* cache) { m_cache.store(cache, std::memory_order_release); }
    CNorvaneDbCache* GetDbCache() const { return m_cache.load(std::memory_order_acquire); }
    // Drops every record lock and the whole-database lock the session holds
    // in its project cache.
    void ReleaseSessionLocks() override;

    // --- session lookup and the cache's lists
    // The session's cache as the defect tracker's cache; null without one.
    CAmbrixDbCache* GetAmbrixDbCache() const;
    // The cache's project options; null without a cache.
    CAXDbOptions* GetDbOptions() const;
    // The cache list of a record kind ('dfct', 'user', 'cust', 'ugrp',
    // 'scfg', 'dflt', 'rprt', 'task'; users and customers share one list) or
    // of a value list ('type', 'prio', 'prod', 'comp', 'sevr', 'reso',
    // 'fres', 'rpro', 'usta', 'vrsn', and 'stat' from the session lookup);
    // null for another code, a list the cache lacks, or without a cache.
    CItemToTrackList* GetCacheList(int32_t code) const;
    // The cache's record of the session's user; null without one.
    CUser* GetUserRecord() const;
    // The session as the one record check sees it (CAXRecordVisibility):
    // its user, rights, field security and group restriction. Every read and
    // write of a record for the session goes through that check; a handler
    // makes one per request under its read lock, or asks SightOfRecord.
    AXViewer GetViewer() const;
    // The check of the cache's record of the kind and id, under a read lock
    // it takes for the look-up: kHidden too without a cache or when the lock
    // could not be had.
    AXSight SightOfRecord(int32_t kind, int32_t id, AXRecordAccess access = AXRecordAccess::kRead);
    // Whether the check keeps a record of the kind that is there from the
    // session (a record that is not there at all is left to the operation,
    // which answers it as missing). Derived to-do entries (negative ids) go
    // by their defects.
    bool IsKeptFromSession(int32_t kind, int32_t id, AXRecordAccess access = AXRecordAccess::kRead);
    // Binds the session lookup to the cache's current lists (never owned)
    // and sets its name order, time-zone values and flag bytes from the
    // session. False only without a cache.
    bool RefreshLookup(CAmbrixDbCache* cache);
    CAXLookup& GetLookup() { return m_lookup; }
    // The user's display settings, loaded at log-on.
    CUserDisplaySettings& GetDisplaySettings() { return m_displaySettings; }
    // Whether the session may enter the workflow event on the defect: not
    // restricted, allowed from the defect's state, and the defect assigned
    // to the user (or marked for override) or right 117 held.
    bool CanApplyEvent(int32_t eventId, const CDefect& defect) const;
    // The server the session runs in (not owned; outlives the session): the
    // project list's names and the server options the lookup reports; none
    // (bare tests) leaves them off.
    void SetServerContext(CAXServerContext* context) { m_serverContext = context; }
    CAXServerContext* GetServerContext() const { return m_serverContext; }

    // --- the session's cache read lock (one thread: the one serving the request)
    CNVDbCacheLock* GetCacheReadLock() override { return m_cacheReadLock.get(); }
    void CreateCacheReadLock() override;
    void DeleteCacheReadLock() override;
    // False without a project or a cache; true when the read lock is held.
    bool ObtainCacheReadLock() override;
    bool ReleaseCacheReadLock() override;
    // The session's cache, read-locked for the session until the request
    // ends (the dispatcher releases it); null when the lock could not be had.
    // Cache writes (saves, record locks) need the read lock given back
    // first. GetDbCache is the lock-free look-up.
    CNorvaneDbCache* GetReadLockedDbCache();
    CAmbrixDbCache* GetReadLockedAmbrixDbCache();
    // Gives the read lock back, then the cache without a lock.
    CNorvaneDbCache* LookUpDbCache();
    CAmbrixDbCache* LookUpAmbrixDbCache();
    // The connection ended: the read lock goes back.
    void ReleaseDbCache() override { ReleaseCacheReadLock(); }

    // --- the editing slot: one record copy or one configuration object at a
    // time, with whether the session holds its record lock. Every way of
    // emptying it gives that lock back.
    // A configuration object of the slot, of whatever class.
    class EditObject {
    public:
        virtual ~EditObject() = default;
    };
    template <class T>
    class EditObjectOf : public EditObject {
    public:
        std::unique_ptr<T> object;
    };
    // Puts a record the handler built into the slot, which owns it from now
    // on; another record or object in the slot is let go first. No code and
    // no record empties the slot. Exceptions are logged and rethrown.
    void SetEditingRecord(int32_t code, std::unique_ptr<CItemToTrack> record);
    // Loads a copy of the cache's item of the code for viewing or, with
    // wantLock, editing under its record lock. The same item with the same
    // lock wish keeps the slot as it is. status: 0 loaded (read only when
    // another session holds the lock, or for an inactive user or customer),
    // 6 no such item (or id -1), 12 the lock was refused without a holder or
    // there is no cache. True when the slot holds the item.
    bool SetEditingRecord(int32_t code, int32_t id, bool wantLock, int32_t& status);
    // Loads a copy of a configuration object ('type', 'prio', 'prod', 'comp',
    // 'sevr', 'reso', 'fres', 'rpro', 'usta', 'vrsn', 'stat', 'cudf', 'fldd',
    // 'dbop', 'etmp', 'fldn', 'fldr', and 'wflw': a web workflow edit object,
    // its snapshot taken); code 0 empties the slot. Value lists, 'cudf' and
    // 'wflw' locked while this is the project's only session also take the
    // whole-database lock (exclusive). status: 0, or 12 when the lock was
    // refused without a holder, the object is not available or there is no
    // cache. True when the slot holds the object.
    bool SetEditingObject(int32_t code, int32_t secondaryId, bool wantLock, int32_t& status, bool& exclusive);
    void EmptyEditingSlot();
    // Whether the slot's record differs from the cache's (defects compared
    // without their history); true without a held lock or a record, and on
    // any failure.
    bool GetHasEditRecordChanged();
    // True with the holder's name and lock time when another session holds
    // the lock of what the slot shows; false when this session holds it or
    // nobody does.
    bool GetEditLockHolder(std::string& holder, CNVDateTime& lockTime);
    // The slot's record when it is of that code and id, else null.
    CItemToTrack* GetEditingRecord(int32_t code, int32_t id) const;
    // The slot's record, whatever its code and id; null when it holds none.
    CItemToTrack* GetEditedRecord() const { return m_editRecord.get(); }
    // The slot's configuration object when it is of that code, secondary id
    // and class, else null.
    template <class T>
    T* GetEditingObject(int32_t code, int32_t secondaryId) const {
        if (!m_editObject || m_editCode != code || m_editSecondaryId != secondaryId) return nullptr;
        auto* holder = dynamic_cast<EditObjectOf<T>*>(m_editObject.get());
        return holder != nullptr ? holder->object.get() : nullptr;
    }
    int32_t GetEditCode() const { return m_editCode; }
    bool IsEditLockHeld() const { return m_editLockHeld; }
    // The change stamp the slot read with its configuration object (code,
    // keyed as the record 1 of that code) or its group (the group's id),
    // under the slot's lock; 0 when the slot holds something else.
    int32_t GetEditStampRead(int32_t code, int32_t id) const {
        if (m_editCode != code) return 0;
        if (m_editObject) return id == 1 ? m_editStamp : 0;
        return m_editRecord && m_editRecord->GetRecordId() == id ? m_editStamp : 0;
    }
    // The notification rules of the user or customer in the slot; null otherwise.
    CNotifyRulesManager* GetNotifyRulesEdit() const { return m_notifyRulesEdit.get(); }
    // The configuration edits kept beside the slot (the handlers of
    // workflow_handlers.cpp and its neighbours).
    CAXConfigEditState& GetConfigEdit() { return m_configEdit; }

    // --- the pending event: the workflow event the client is adding or
    // editing, owned by the session (none until request 27 or 28 makes one).
    // It outlives the editing slot's changes and goes with a cancel, the
    // save of the event, the session's end, or when it is replaced.
    CDefectEvent* GetEditEvent() const { return m_editEvent.get(); }
    // Takes the event over; the one held before is deleted (none: deleted).
    void SetEditEvent(std::unique_ptr<CDefectEvent> event);
    // Hands the pending event over to the caller; the session holds none after.
    std::unique_ptr<CDefectEvent> TakeEditEvent();
    void DeleteEditEvent();

    // --- the advanced-find filter: the temporary defect filter that finds
    // build and that the defect list applies while the active defect filter
    // id is -2 (kAdvancedFindFilterId). Owned; none until a find makes one.
    static constexpr int32_t kAdvancedFindFilterId = -2;
    CDefectFilter* GetAdvancedFindFilter() const { return m_advancedFindFilter.get(); }
    // Takes the filter over; the one held before is deleted (none: deleted).
    void SetAdvancedFindFilter(std::unique_ptr<CDefectFilter> filter);

private:
    struct Route {
        Handler handler;
        int32_t requiredRight = 0;
    };
    static std::mutex& RoutesMutex();
    static std::unordered_map<uint32_t, Route>& Routes();
    static bool FindRoute(uint16_t type, bool loggedOn, Route& out);

    std::unique_ptr<CAXRequestResponse> Dispatch(CAXRequest& request);
    static std::unique_ptr<CAXRequestResponse> MakeError(CAXRequest& request, uint8_t status,
                                                         const char* text);
    // Replaces the label tokens of an error response's text through the
    // session lookup (nothing when the cache cannot be read now).
    void ReplaceLabelTokensInError(CAXRequestResponse& response);
    // An error text that names files of the server reaches the client with
    // their names alone (WithoutServerPaths); the whole text is logged.
    void HideServerPathsInError(CAXRequestResponse& response);

    std::atomic<int32_t> m_databaseId{0};
    std::atomic<CNorvaneDbCache*> m_cache{nullptr};
    int32_t lastRequestType_ = 0;
    std::string gatewayAddress_;
    CSecurity m_security;
    CFieldSecurityList m_fieldSecurity;
    int32_t m_groupFilterId = 0;
    bool m_groupOwnRecordsOnly = false;

    // Notifications arrive in the incoming list from any thread, under its
    // own mutex, held only to add or take the list, so that a sender never
    // waits for the session's own work on its notifications. The session's
    // thread takes the list and sorts it into the pending notifications
    // under m_notificationMutex.
    CAXMutex m_notificationMutex;
    std::mutex m_incomingMutex;
    std::unique_ptr<CChangeNotificationList> m_incomingNotifications = std::make_unique<CChangeNotificationList>();
    std::unique_ptr<CChangeNotificationList> m_pendingNotifications;
    // The incoming notifications so far; the session holds m_notificationMutex.
    std::unique_ptr<CChangeNotificationList> TakeIncomingNotifications();

    // Session lookup, display settings and the editing slot.
    CAXServerContext* m_serverContext = nullptr;
    CUserDisplaySettings m_displaySettings;
    CAXLookup m_lookup;
    std::unique_ptr<CNVDbCacheLock> m_cacheReadLock;
    std::unique_ptr<CItemToTrack> m_editRecord;
    int32_t m_editCode = 0;
    int32_t m_editSecondaryId = 0;
    bool m_editLockHeld = false;
    int32_t m_editStamp = 0;
    std::unique_ptr<CNotifyRulesManager> m_notifyRulesEdit;
    std::unique_ptr<EditObject> m_editObject;
    CAXConfigEditState m_configEdit;
    std::unique_ptr<CDefectEvent> m_editEvent;
    std::unique_ptr<CDefectFilter> m_advancedFindFilter;
    void EmptyRecordPart();
    void EmptyObjectPart();
    // Logs "Exception encountered in <place> for client <address>." as an error.
    void LogException(const char* place) const;

    // --- the list windows' record lists, positions and selections, and the
    // rights the list answers are computed from
public:
    CAXSessionLists& GetRecordLists() { return m_recordLists; }
    const CAXSessionLists& GetRecordLists() const { return m_recordLists; }
    const CSecurity& GetSecurity() const { return m_security; }
    const CFieldSecurityList& GetFieldSecurity() const { return m_fieldSecurity; }

    // What the record edits keep between requests (record_edit_handlers.cpp
    // and its neighbours).
    CAXRecordEditState& GetRecordEditState() { return m_recordEdit; }

    // The files the session made for its client (report runs, graphs).
    CAXSessionTempFiles& GetTempFiles() { return m_tempFiles; }

private:
    CAXRecordEditState m_recordEdit;
    CAXSessionTempFiles m_tempFiles;
    // Declared next to last: its lists go right after the editing slot empties.
    CAXSessionLists m_recordLists{*this};

    // Empties the slot (giving its lock back) before any other member goes.
    struct SlotGuard {
        CAXUserSession* session;
        ~SlotGuard();
    };
    SlotGuard m_slotGuard{this};
};
