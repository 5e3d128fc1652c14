// The directory server's sessions: the admin program's CDSAdminSession and
// the product servers' CDSServerSession on their common base CDSSession, and
// the list of connected product servers. A session is used by its one
// connection thread; the tracker is safe for concurrent use.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "directory/server/ds_cache.h"
#include "foundation/protocol/ax_request.h"
#include "platform/common/clock.h"
#include "server/runtime/session.h"

inline constexpr const char* kDirectoryRegistryKey =
    "Software\\Norvane Software\\Directory Server\\Directory Server";

// The product servers that announced their start, keyed by address and product code.
class CDSConnectedProductTracker {
public:
    explicit CDSConnectedProductTracker(ax::platform::Clock* clock = nullptr);
    bool AddConnectedProduct(const std::string& address, int16_t code);
    // True when an entry was removed; without quiet a missing entry is logged.
    bool DeleteConnectedProduct(const std::string& address, int16_t code, bool quiet);
    bool UpdateConnectedProductTimeStamp(const std::string& address, int16_t code);
    // Drops the entries not refreshed for three hours.
    void CheckConnectedProductsForExpiration();
    size_t Count() const;

private:
    struct Entry {
        std::string address;
        int16_t code;
        ax::platform::Clock::WallTime connectedAt;
        ax::platform::Clock::WallTime lastUpdate;
    };
    ax::platform::Clock* m_clock;
    mutable std::timed_mutex m_mutex;
    std::vector<Entry> m_entries;
};

// What a session needs of the running program.
struct CDSSessionContext {
    CDirectoryServerDbCache* cache = nullptr;
    CDSConnectedProductTracker* tracker = nullptr;
    // Holds the DTD; the export's temporary file goes to the system's temporary folder.
    std::string programFolder;
    // Sends a progress text to the client while a request runs (may be empty).
    std::function<void(const char*)> sendStatus;
};

// The directory sessions on the runtime's session base: its id, flags,
// user name (the session's name text), client address, last request and
// logged-on user id.
class CDSSession : public CAXSession {
public:
    CDSSession(const CDSSessionContext& context, uint32_t flags, const char* name);
    ~CDSSession() override = default;
    // The response to send; never null.
    std::unique_ptr<CAXRequestResponse> HandleRequest(CAXRequest& request) override = 0;
    // Turns a SaveUser result into a status (and text).
    virtual uint8_t GetSaveResultText(int32_t result, CAXString& text);
    bool IsLoggedOn() const { return GetUserRecordId() != 0; }
    // Where progress texts of long requests go.
    void SetStatusSender(std::function<void(const char*)> sender) {
        m_context.sendStatus = std::move(sender);
    }

protected:
    static std::unique_ptr<CAXRequestResponse> Plain(const CAXRequest& request, uint8_t status,
                                                     const char* text = nullptr);
    template <class T>
    static std::unique_ptr<T> Response(const CAXRequest& request) {
        auto response = std::make_unique<T>();
        response->CopyHeaderFrom(request);
        return response;
    }
    // Sets the user's new password after the rules; with oldPassword, only
    // when that is the user's current one (else status 4 with the mismatch
    // text, logged with the session's address).
    std::unique_ptr<CAXRequestResponse> ChangePassword(const CAXRequest& request, const CAXString& login,
                                                       const CAXString& password, int32_t ownRecordOnly,
                                                       const CAXString* oldPassword = nullptr);
    CDSSessionContext m_context;
    CDirectoryServerDbCache& m_cache;
};

// Rights of the admin program's user, from the security text.
enum class CDSAdminRights { None, UsersOnly, Full };

class CDSAdminSession : public CDSSession {
public:
    explicit CDSAdminSession(const CDSSessionContext& context);
    ~CDSAdminSession() override;
    std::unique_ptr<CAXRequestResponse> HandleRequest(CAXRequest& request) override;
    CDSAdminRights Rights() const { return m_rights; }

private:
    std::unique_ptr<CAXRequestResponse> Dispatch(CAXRequest& request);
    std::unique_ptr<CAXRequestResponse> HandleDSAdminLogon(CAXRequest& request);
    std::unique_ptr<CAXRequestResponse> HandleDSAdminLogoff(CAXRequest& request);
    std::unique_ptr<CAXRequestResponse> HandleDSAdminLogList(CAXRequest& request);
    std::unique_ptr<CAXRequestResponse> HandleDSAdminDeleteLog(CAXRequest& request);
    std::unique_ptr<CAXRequestResponse> HandleDSAdminServerDbOptions(CAXRequest& request);
    std::unique_ptr<CAXRequestResponse> HandleDSAdminSaveServerDbOptions(CAXRequest& request);
    std::unique_ptr<CAXRequestResponse> HandleDSAdminAddEditUser(CAXRequest& request);
    std::unique_ptr<CAXRequestResponse> HandleDSAdminDeleteUser(CAXRequest& request);
    std::unique_ptr<CAXRequestResponse> HandleDSAdminUserList(CAXRequest& request);
    std::unique_ptr<CAXRequestResponse> HandleDSAdminExportRecords(CAXRequest& request);
    std::unique_ptr<CAXRequestResponse> HandleImportXMLFile(CAXRequest& request);
    std::unique_ptr<CAXRequestResponse> HandleDSAdminChangePassword(CAXRequest& request);

    void DropExportFile();
    // Why this administrator may not change the stored user (its record,
    // activation, password or existence); null when allowed.
    const char* RefusalOfChange(const CNVUser* stored) const;

    // The temporary file of the last export, removed once it was sent.
    std::string m_exportPath;
    // The export/import right.
    uint8_t m_exportImportRight = 0;
    CDSAdminRights m_rights = CDSAdminRights::None;
    CAXString m_loginName;
};

class CDSServerSession : public CDSSession {
public:
    explicit CDSServerSession(const CDSSessionContext& context);
    std::unique_ptr<CAXRequestResponse> HandleRequest(CAXRequest& request) override;
    // The server logon (2050): status 0 when the communication password matches.
    std::unique_ptr<CAXRequestResponse> HandleDSServerLogon(CAXRequest& request);

private:
    std::unique_ptr<CAXRequestResponse> Dispatch(CAXRequest& request);
    std::unique_ptr<CAXRequestResponse> HandleDSSaveUser(CAXRequest& request);
    std::unique_ptr<CAXRequestResponse> HandleLogon(CAXRequest& request, bool admin);
    std::unique_ptr<CAXRequestResponse> HandleDSGetUserList(CAXRequest& request);
    std::unique_ptr<CAXRequestResponse> HandleDSChangeActivation(CAXRequest& request);
    std::unique_ptr<CAXRequestResponse> HandleDSUserLogoff(CAXRequest& request);
    std::unique_ptr<CAXRequestResponse> HandleDSProductServer(CAXRequest& request);
    std::unique_ptr<CAXRequestResponse> HandleDSCheckUserName(CAXRequest& request);
    std::unique_ptr<CAXRequestResponse> HandleDSGetUpdateTimeStamp(CAXRequest& request);
};
