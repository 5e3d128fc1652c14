// The product server's link to the user directory server: an exchange sends
// one request over a connection that is connected as a directory product
// server and logged on with the communication password, then asks over the
// same connection whether the global users changed (each exchange its own
// check, so none waits for another's); and the process-wide cache of those
// global users. Connections are pooled: an exchange takes one that stays open
// and logged on between exchanges, or opens one of its own when none is idle,
// so that a busy server neither opens a connection per exchange nor makes an
// exchange wait for another's connection (a logon alone always opens one of
// its own). A connection object is used by one thread at a time; the
// process-wide settings, the pool and the global-user cache are safe for
// concurrent use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "foundation/protocol/ax_backend_server.h"
#include "foundation/values/ax_datetime.h"
#include "foundation/values/ax_string.h"
#include "model/person.h"

class CAXRequest;
class CAXRequestResponse;
class CNorvaneServerDB;

// The product code this server announces to the directory server.
inline constexpr int16_t kDirectoryProductCode = 92;
// The client kind of a directory product server in the Connect message.
inline constexpr uint16_t kDirectoryProductServerKind = 23;

// The most connections to the directory server kept open while idle; an
// exchange that finds none idle opens one, which closes after it when this
// many are idle. An idle connection older than kDirectoryPoolIdleSeconds is
// closed rather than used (the directory server ends connections idle for
// five minutes).
inline constexpr size_t kDirectoryPoolIdleMost = 64;
inline constexpr int kDirectoryPoolIdleSeconds = 120;

// Closes the pooled connections that are idle (at shutdown); exchanges still
// running keep theirs.
void CloseDirectoryConnections();

// Status bytes of a failed exchange (besides the directory server's own).
enum : uint8_t {
    kDirStatusNoSocket = 10,
    kDirStatusNoConnection = 16,
    kDirStatusUnreachable = 127,
};

// What an exchange needs of the server database.
class CDirectoryOptionsSource {
public:
    virtual ~CDirectoryOptionsSource() = default;
    // Whether the server database is open.
    virtual bool IsInitialized() = 0;
    // The directory communication password (server option DSPW); false when
    // the options cannot be read.
    virtual bool ReadDirectoryPassword(CAXString& out) = 0;
};

// The server database as the source of the communication password.
class CServerDbDirectoryOptions : public CDirectoryOptionsSource {
public:
    explicit CServerDbDirectoryOptions(CNorvaneServerDB& db) : m_db(db) {}
    bool IsInitialized() override;
    bool ReadDirectoryPassword(CAXString& out) override;

private:
    CNorvaneServerDB& m_db;
};

class CAXDirectoryServerUpdate;

// Process-wide values every exchange uses. The address and port change as
// one pair under a lock, so an exchange never dials a new address with the
// old port. The source and the cache are set at start-up, before any
// exchange, and must outlive every exchange.
void SetDirectoryServerLocation(const CAXString& address, uint32_t port);
void SetDirectoryServerPort(uint32_t port);
// Copies the pair as it stands.
void GetDirectoryServerLocation(CAXString& address, uint32_t& port);
void SetDirectoryOptionsSource(CDirectoryOptionsSource* source);
void SetDirectoryUserCache(CAXDirectoryServerUpdate* cache);
CAXDirectoryServerUpdate* DirectoryUserCache();
// The mark that the directory server gave this server's log-ons is kept
// across runs: kept is the mark kept by the last run (empty: none), which the
// next log-on presents, and save keeps each new one the directory gives. Set
// at start-up, before any exchange; a null save keeps marks in memory alone.
void SetDirectoryMarkKeeper(const std::string& kept, std::function<void(const std::string&)> save);
// Whether a logon failure was logged since the last good logon.
bool IsDirectoryLogonFailureReported();
// Lets the next logon failure be logged again (start-up of a new run).
void ClearDirectoryLogonFailureReported();

// While an object lives on a thread, the directory exchanges of that thread
// (its connect, its log-on, the request) tell it once when the directory
// server has kept them waiting for kDirectorySilenceMs, with a text that
// names that server: a user session's handler passes the word on to its
// client, which then knows which server it is waiting for.
inline constexpr int kDirectorySilenceMs = 1000;
class DirectorySilenceWatch {
public:
    explicit DirectorySilenceWatch(std::function<void(const std::string& text)> tell);
    ~DirectorySilenceWatch();
    DirectorySilenceWatch(const DirectorySilenceWatch&) = delete;
    DirectorySilenceWatch& operator=(const DirectorySilenceWatch&) = delete;

    // Tells once (true when this call told).
    bool Tell(const std::string& text);

private:
    std::function<void(const std::string&)> tell_;
    bool told_ = false;
    DirectorySilenceWatch* previous_;
};

class CNVDirectoryServerConnection {
public:
    CNVDirectoryServerConnection() = default;
    CNVDirectoryServerConnection(const CNVDirectoryServerConnection&) = delete;
    CNVDirectoryServerConnection& operator=(const CNVDirectoryServerConnection&) = delete;
    // Disconnects a client connection still open.
    virtual ~CNVDirectoryServerConnection();

    // Makes the client connection's socket and connects it to the configured
    // directory server; false when either fails.
    virtual bool InitSocket() = 0;
    // One exchange (request may be null with logonOnly). True when the
    // directory server answered the request without an error with its
    // response (of the request's type and sequence); the response, when one
    // came, goes to the caller. False: GetStatus() says why; an answer that
    // is not the request's response (or none where one was due) fails the
    // exchange and closes the connection. A pooled connection that broke
    // while it was idle is replaced by a fresh one and the request sent again.
    // A failed exchange is logged with the request's type as its number,
    // except a refused user log-on (2067), which the log-on's handler logs
    // with the user and the database.
    virtual bool SendRequest(CAXRequest* request, std::unique_ptr<CAXRequestResponse>& response,
                             const AXProgressCallback& progress, bool logonOnly, bool noUpdateCheck) = 0;
    // Logs on to the given directory server with the given password; true
    // when it accepted the logon, false with the status set.
    virtual bool TestConnection(const char* address, uint32_t port, const CAXString& password) = 0;

    // A logon without a request; true when the directory server accepted it.
    bool CanLogOn();
    uint8_t GetStatus() const { return m_status; }
    bool IsLoggedOn() const { return m_loggedOn != 0; }

protected:
    std::unique_ptr<CAXBackendServer> m_client;
    uint8_t m_loggedOn = 0;
    uint8_t m_status = 0;
};

class CAXDirectoryServerConnection : public CNVDirectoryServerConnection {
public:
    bool InitSocket() override;
    bool SendRequest(CAXRequest* request, std::unique_ptr<CAXRequestResponse>& response,
                     const AXProgressCallback& progress, bool logonOnly, bool noUpdateCheck) override;
    bool TestConnection(const char* address, uint32_t port, const CAXString& password) override;
    // Asks for the directory's update time stamp over the open connection and
    // refreshes the global-user cache when it is older (RefreshFromCheck);
    // false when the exchange failed.
    virtual bool HandleCheckForUpdate();

private:
    // Creates the client connection; false (status 16) when it cannot be made.
    bool MakeClient();
    // A new client connection, connected and logged on with the password;
    // false with the status set and the failure logged.
    bool LogOn(const CAXString& password);
    // Sends Connect as a product server; false with the status set.
    bool SendConnect();
    void CloseClient();
};

// The directory's global users fetched through a new connection (the
// request's name list left empty), owned by the caller; null when the
// exchange failed, the answer's status was not 0 or it carried no list.
std::unique_ptr<CNVUserList> RequestGlobalUserList();

// The global users the directory server keeps, as last fetched.
class CAXDirectoryServerUpdate {
public:
    CAXDirectoryServerUpdate() = default;
    CAXDirectoryServerUpdate(const CAXDirectoryServerUpdate&) = delete;
    CAXDirectoryServerUpdate& operator=(const CAXDirectoryServerUpdate&) = delete;
    ~CAXDirectoryServerUpdate();

    // A copy of the cached users owned by the caller; null when there is no
    // list or the lock could not be had.
    CNVUserList* CloneUserList();
    // True when the caller's stamp is earlier than the cache's (unset counts
    // as earliest; equal gives false); false too when the lock could not be had.
    bool IsUpdateNeeded(const CNVBaseDateTime& timeStamp);
    // Fetches the user list from the directory server when the given stamp is
    // newer than the cache's, waiting (kRefreshWaitMs) for a refresh another
    // thread makes; true when the list was replaced.
    bool PerformUpdateFromDirectoryServer(const CNVBaseDateTime& timeStamp);
    // The same from an exchange's update check, which never waits for a
    // refresh another thread makes: that thread refreshes once more when the
    // stamp given meanwhile is newer than the one it fetched. True when this
    // call replaced the list.
    bool RefreshFromCheck(const CNVBaseDateTime& timeStamp);
    // Drops the list and its users.
    void ClearUserList();
    // The cache's stamp (unset before the first refresh).
    CNVDateTime GetTimeStamp();

    // How long a refresh, and a copy or comparison, wait for the lock.
    static constexpr int kRefreshWaitMs = 30000;
    static constexpr int kReadWaitMs = 5000;

private:
    // Refreshes when the stamp is newer than the cache's; the caller holds m_refreshTurn.
    bool RefreshInTurn(const CNVBaseDateTime& timeStamp);
    // Makes the refresh an update check wished for while no other thread has
    // the turn; true when this call replaced the list.
    bool ServeRefreshWishes();

    std::timed_mutex m_mutexDirectoryServerUpdate;
    std::unique_ptr<CNVUserList> m_users;
    CNVDateTime m_timeStamp;
    // One refresh at a time; every thread that ends its turn serves the wish
    // of the update checks that found it taken.
    std::timed_mutex m_refreshTurn;
    std::mutex m_wishMutex;
    bool m_wishPending = false;
    CNVDateTime m_wished;
};
