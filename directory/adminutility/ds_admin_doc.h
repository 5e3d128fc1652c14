// The directory admin program's document, handed to every window and
// dialog: the connection to the directory server, the saved connections,
// the user list last fetched, the logon-invalid mark (set once a request is
// refused for user name or password, never cleared), where discovery queries
// go, and the help page launch. One thread (the GUI thread).
#pragma once

#include <memory>
#include <string>

#include "directory/adminutility/ds_admin_comms.h"
#include "directory/adminutility/ds_saved_connections.h"
#include "model/person.h"
#include "platform/net/discovery.h"

class CDSAdminDoc {
public:
    // Loads the saved connections; the discovery destination comes from
    // AX_DSADMIN_DISCOVERY_ADDRESS and AX_DSADMIN_DISCOVERY_PORT when set
    // (else the network's broadcast address and the product's port).
    CDSAdminDoc();
    virtual ~CDSAdminDoc();
    CDSAdminDoc(const CDSAdminDoc&) = delete;
    CDSAdminDoc& operator=(const CDSAdminDoc&) = delete;

    CDSAdminComms& GetComms() { return *m_comms; }
    CDSSavedConnectionList& GetSavedConnections() { return *m_saved; }
    // Null before the first successful fetch.
    const CNVUserList* GetUserList() const { return m_users.get(); }
    CNVUserList* GetUserList() { return m_users.get(); }
    // The user of that login name in the last fetched list (ignoring case,
    // deleted records skipped); null when none.
    const CNVUser* FindUser(const std::string& loginName) const;

    // Fetches the user list; on success it replaces the kept one. A refusal
    // for user name or password marks the logon invalid.
    bool RefreshUserList();
    // Opens "DirectoryServer Help/" + page (below the working folder) with
    // the desktop's program; false for an empty name or when it cannot start.
    virtual bool ShowHelpPage(const std::string& page);

    bool IsLogonInvalid() const { return m_logonInvalid; }
    // Marks the logon invalid when the connection's last failure was a
    // refused user name (3) or password (4); whether it is now invalid.
    bool NoteLogonRefusal();
    static const char* GetInvalidLogonText();
    static std::string GetDefaultBrowser() { return {}; }
    // The folder the help pages are opened from, as an absolute path.
    static std::string GetDefaultHelpDirectory();

    CDiscoverySettings& DiscoverySettings() { return m_discovery; }

private:
    std::unique_ptr<CDSAdminComms> m_comms;
    std::unique_ptr<CDSSavedConnectionList> m_saved;
    std::unique_ptr<CNVUserList> m_users;
    bool m_logonInvalid = false;
    CDiscoverySettings m_discovery;
};

// The folder of the help pages, relative to the working folder.
inline constexpr const char kDSHelpFolder[] = "DirectoryServer Help";
