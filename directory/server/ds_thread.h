// The directory server's connection thread: Connect with its client-kind,
// revision and cipher rules, the handshake and about text around a session,
// the admin and product-server log-ons that create the session, the admin
// log-off, the brake on the password checks a product server's session asks,
// and the hand-over of every other request to the session. One
// thread at a time (the connection's own thread).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "server/runtime/connection_thread.h"

class CAXRequestConnect;
class CAXRequestResponse;
class CDirectoryServerDbCache;
class CDSConnectedProductTracker;

// What the connection threads need of the running directory server.
struct CDSServerContext {
    CDirectoryServerDbCache* cache = nullptr;
    CDSConnectedProductTracker* tracker = nullptr;
    std::string programFolder;
};

// Client-kind bits of the directory's two clients.
inline constexpr uint32_t kDSKindAdmin = 0x4000;
inline constexpr uint32_t kDSKindProductServer = 0x8000;

// The refusal and log texts of a kind the directory does not serve; false for 22, 23.
bool GetDSRefusedClientTexts(uint16_t kind, const char** responseText, const char** logText);

class CDSThread : public CAXThread {
public:
    CDSThread(CNVThreadMgr& mgr, std::unique_ptr<CAXSocket> socket, CDSServerContext& context);
    void HandleRequest(CAXRequest& request) override;

private:
    void HandleConnectRequest(CAXRequestConnect& request);
    void HandleLogonRequest(CAXRequest& request, bool admin);
    // A password check a product server's session asks of the directory (a
    // user's or an administrator's log-on, a user's old password): braked as
    // the product server brakes the log-ons themselves, by the login, by the
    // product server's address and the address it names for the user, and
    // by the party as a whole, so that a client that logs on as a product
    // server guesses no faster than through the product server (a mark is
    // no proof of the real product server: anybody who holds the
    // communication password is given one). A pair the directory checked
    // well before goes as known good. False when the request is none of
    // those (the session answers it as it is).
    bool HandleCheckedByProductServer(CAXRequest& request);
    void HandleAdminLogoffRequest(CAXRequest& request);
    void HandleGetAboutTextRequest(CAXRequest& request);
    std::string Address() const;

    CDSServerContext& m_context;
};
