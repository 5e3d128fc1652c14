/*
 * Ties together what the admin program's windows share. Requests go out through one connection
 * object, and a successful user list fetch replaces the list that lookups then search. A failed
 * fetch keeps the old list and looks at the connection's status, which may set the logon-invalid
 * mark.
 */
#include "directory/adminutility/ds_admin_doc.h"

#include <unistd.h>

#include <cstdlib>

#include "client/shell/services/client_services.h"

CDSAdminDoc::CDSAdminDoc()
    : m_comms(std::make_unique<CDSAdminComms>()), m_saved(std::make_unique<CDSSavedConnectionList>()) {
    // Tests, and a directory server that listens on this machine only, are
    // found through an address and port of their own.
    if (const char* address = std::getenv("AX_DSADMIN_DISCOVERY_ADDRESS"); address != nullptr && *address != '\0')
        m_discovery.broadcastAddress = address;
    // A variable set to nothing counts as unset, so the default port stays.
    if (const char* port = std::getenv("AX_DSADMIN_DISCOVERY_PORT"); port != nullptr && *port != '\0')
        m_discovery.port = static_cast<uint16_t>(std::strtoul(port, nullptr, 10));
}

CDSAdminDoc::~CDSAdminDoc() = default;

const CNVUser* CDSAdminDoc::FindUser(const std::string& loginName) const {
    if (!m_users || loginName.empty()) return nullptr;
    return m_users->FindByLoginName(CAXString(loginName.c_str()));
}

bool CDSAdminDoc::RefreshUserList() {
    // Fetched into a local first, so a failed request leaves the kept list as it was.
    std::unique_ptr<CNVUserList> list;
    if (!m_comms->GetUserList(list)) {
        NoteLogonRefusal();
        return false;
    }
    // The previous list is destroyed here: a pointer taken earlier from GetUserList must not be
    // used after a successful refresh.
    m_users = std::move(list);
    return true;
}

bool CDSAdminDoc::ShowHelpPage(const std::string& page) {
    if (page.empty()) return false;
    std::string why;
    return ax::client::ClientServices().opener->Open(std::string(kDSHelpFolder) + "/" + page, &why);
}

bool CDSAdminDoc::NoteLogonRefusal() {
    const uint8_t status = m_comms->GetStatus();
    if (status == 3 || status == 4) m_logonInvalid = true;
    // Returns the lasting mark, not this status: after one refusal with 4, a later failure of
    // another kind still gives true.
    return m_logonInvalid;
}

const char* CDSAdminDoc::GetInvalidLogonText() {
    return "Your user name and password are no longer valid. Please close the application and logon again.";
}

std::string CDSAdminDoc::GetDefaultHelpDirectory() {
    char here[4096];
    const std::string folder = ::getcwd(here, sizeof here) != nullptr ? here : ".";
    return folder + "/" + kDSHelpFolder;
}
