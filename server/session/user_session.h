// The server side of one logged-on client of one project database (desktop,
// IDE add-in, test tool, web or SOAP gateway, bug-submission page): its
// rights, its queue of change notifications, and the dispatcher that gates,
// routes and finishes every request of the client. One thread at a time (the
// thread that holds the session mutex); HandleChangeNotification(s) may be
// called from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "foundation/values/ax_string.h"
#include "model/change_notification.h"
#include "model/field_security.h"
#include "model/session_rights.h"
#include "server/runtime/session.h"
#include "server/runtime/sync.h"

class CUserGroup;
class CAXLookup;
class CAmbrixDbCache;
class CNorvaneDbCache;
class CAXServerContext;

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

    int32_t GetDatabaseId() override { return m_databaseId; }
    void SetDatabaseId(int32_t id) { m_databaseId = id; }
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
    bool HasAnyConfigurationRight() const;
    // No rights, no restriction list, both extra rights denied.
    void RefreshSecurity();
    // Loads the rights of a user whose group is group (null: no rights) and
    // whose record denies the extra rights in deniedExtraRights (numbers
    // separated by blanks).
    void LoadSecurity(const CUserGroup* group, const std::string& deniedExtraRights);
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
    // What the session asks of the server application; null in bare tests.
    void SetServerContext(CAXServerContext* context) { m_context = context; }
    CAXServerContext* GetServerContext() const { return m_context; }
    // The project cache with its lists, or null.
    CAmbrixDbCache* GetAmbrixDbCache() const;
    // Logs the user out at the directory server, at most once per session:
    // 0 when done (or nothing to do), else the failure status with its text.
    uint8_t LogoutFromDirectoryServer(std::string* text, bool logFailure);
    // The two desktop-side deliveries; each walks and empties the queue.
    void ProcessChangeNotificationsForNonWebSession();
    void ProcessChangeNotificationsForWebSession();
    // What a web session does with one notification (drops stale lists);
    // installed once by the record-list code. Safe for concurrent use.
    using WebChangeHandler = std::function<void(CAXUserSession&, const CChangeNotification&)>;
    static void SetWebChangeHandler(WebChangeHandler handler);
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

private:
    // Takes a notification into the lookup change set; false when it names
    // no lookup part.
    bool AddToLookupChanges(const CChangeNotification& notification);
    // Whether a desktop client is to see the notification.
    bool PassesToClient(const CChangeNotification& notification) const;
    // The steps of HandleWebTimeout/HandleNonWebLogout.
    void EndSession(int32_t reason, bool web);
    // Restores the defect filter a find replaced; saves it.
    void RestoreSavedDefectFilter();
    // Empties every state of the log-on (the destructor's share).
    void ReleaseLogonState();

    CAXServerContext* m_context = nullptr;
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
    void SetDbCache(CNorvaneDbCache* cache) { m_cache = cache; }
    CNorvaneDbCache* GetDbCache() const { return m_cache; }
    // Drops every record lock and the whole-database lock the session holds
    // in its project cache.
    void ReleaseSessionLocks() override;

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

    int32_t m_databaseId = 0;
    CNorvaneDbCache* m_cache = nullptr;
    int32_t lastRequestType_ = 0;
    std::string gatewayAddress_;
    CSecurity m_security;
    CFieldSecurityList m_fieldSecurity;
    int32_t m_groupFilterId = 0;
    bool m_groupOwnRecordsOnly = false;

    CAXMutex m_notificationMutex;
    CChangeNotificationList m_incomingNotifications;
    std::unique_ptr<CChangeNotificationList> m_pendingNotifications;
};
