// The session of the server admin utility and the web admin gateway: the
// administrator log-on (named administrators through the directory server,
// the local administrator against its password setting) and the
// administration requests on the server database, the registry, the mail
// queue and the directory server. One thread at a time (its connection thread).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "server/runtime/session.h"

class CAXAdminServices;
class CAXRequestResponse;
class CNVUserList;
class CServerDbOptions;

class CAXAdminSession : public CAXSession {
public:
    CAXAdminSession(CAXAdminServices& services, ax::platform::Clock* clock = nullptr);
    ~CAXAdminSession() override;

    // Never null: an unknown type is answered "Unhandled Request!.".
    std::unique_ptr<CAXRequestResponse> HandleRequest(CAXRequest& request) override;
    void HandleWebTimeout(int32_t reason) override;

    bool IsLocalAdmin() const { return localAdmin_; }
    bool IsDirectoryReachable() const { return directoryReachable_; }

private:
    std::unique_ptr<CAXRequestResponse> Dispatch(CAXRequest& request);
    std::unique_ptr<CAXRequestResponse> HandleLogon(CAXRequest& request);
    std::unique_ptr<CAXRequestResponse> HandleLogoff(CAXRequest& request);
    std::unique_ptr<CAXRequestResponse> HandleDeleteLog(CAXRequest& request);
    std::unique_ptr<CAXRequestResponse> HandleCreateDataBase(CAXRequest& request);
    std::unique_ptr<CAXRequestResponse> HandleFindDirectoryServers(CAXRequest& request);
    std::unique_ptr<CAXRequestResponse> HandleUserList(CAXRequest& request);
    std::unique_ptr<CAXRequestResponse> HandleAddRemoveAdminUsers(CAXRequest& request);
    std::unique_ptr<CAXRequestResponse> HandleSaveCancelAdminUsers(CAXRequest& request);
    std::unique_ptr<CAXRequestResponse> HandleTestConnection(CAXRequest& request);
    std::unique_ptr<CAXRequestResponse> HandleChangePassword(CAXRequest& request);
    std::unique_ptr<CAXRequestResponse> HandleServerOptions(CAXRequest& request);
    std::unique_ptr<CAXRequestResponse> HandleUpdateEditOptions(CAXRequest& request);
    std::unique_ptr<CAXRequestResponse> HandleSaveOptions(CAXRequest& request);
    // Saves options and network settings (90 and 147); the status stays in response.
    void SaveOptionsAndNetwork(CAXRequestResponse& response, CServerDbOptions& options, int32_t serverPort,
                               int32_t directoryPort, const std::string& directoryAddress,
                               bool writeServerPort);
    // Reads the next start's network settings from the registry.
    void ReadNetworkSettings(int32_t* serverPort, int32_t* directoryPort, std::string* directoryAddress);
    // A response of the request's header with status 0 (error flag clear).
    static void Begin(CAXRequestResponse& response, const CAXRequest& request);
    // Why a folder text sent for a new or added project is refused, naming
    // the character or step (empty: it is not), by the server's "AllowPathForDB", as sent and without its
    // trailing dots and spaces.
    std::string FolderRefusal(const std::string& folder);
    // Status 129 for a local-administrator session; true when refused.
    bool Restricted(CAXRequestResponse& response) const;

    CAXAdminServices& services_;
    bool localAdmin_ = false;
    bool directoryReachable_ = false;
    // The password a named administrator logged on with, which the
    // directory server wants as the old one of a password change (261);
    // kept only while the session lives.
    std::string logonPassword_;
    // The folder of the project database this session created last and has
    // not put on the list yet (its settings are being given): a DeleteDataBase
    // of record id -1 cancels that creation and removes the folder, and so
    // does the session's next creation. Empty for none.
    std::string unlistedCreation_;
    // The options edit (144 to 147) and its pending network settings.
    std::unique_ptr<CServerDbOptions> editCopy_;
    int32_t pendingServerPort_ = 0;
    int32_t pendingDirectoryPort_ = 0;
    std::string pendingDirectoryAddress_;
    // The administrator-list edit (77 with its byte set, 211, 212): the
    // administrators and the other global users.
    std::unique_ptr<CNVUserList> admins_;
    std::unique_ptr<CNVUserList> others_;
};
