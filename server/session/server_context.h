// What the product server's connection threads and admin sessions need of
// the server application: its registration with the directory server, the
// server options that Connect applies, the project database lists, the
// registry and the server database's administration. The application gives
// its own; tests give a small one. Implementations are safe for concurrent use.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class CAXAdminServices;
class CAmbrixDbCache;
class CAXRegistryInd;

// The version text of the server.
inline constexpr const char kServerVersionText[] = "6.0.3 (Windows)";

// The directory-server refusal of Connect while the server is not registered.
inline constexpr const char kDirectoryServerNotFoundText[] =
    "The Ambrix Pro server cannot authenticate user login because the Norvane directory server could not be "
    "found.\r\nPlease see your system administrator to ensure that the Norvane directory server is running.";

class CAXServerContext {
public:
    // Which project databases a Connect offers: those open to desktop-like
    // clients, to the web gateway, or (WebBugSubmission) the open projects
    // whose options take reports from the public web page.
    enum class DatabaseFlag { NativeUser, WebUser, WebBugSubmission };
    using DatabaseList = std::vector<std::pair<int32_t, std::string>>;

    virtual ~CAXServerContext() = default;

    virtual bool IsRegisteredWithDirectoryServer() = 0;
    // Server option UTEN (use transaction encryption).
    virtual bool UseTransactionEncryption() = 0;
    // Server option WLCM.
    virtual std::string GetWelcomeText() = 0;
    // The ids and names of the databases with the flag; false when the
    // database list's mutex could not be had.
    virtual bool GetDatabaseList(DatabaseFlag flag, DatabaseList* out) = 0;
    // The database list item of an id: false when there is none; active gets its "Active" flag.
    virtual bool FindDatabase(int32_t id, bool* active) = 0;
    // The server's registry settings; never null.
    virtual CAXRegistryInd& Registry() = 0;
    // What admin sessions work on; null while the server has no server database.
    virtual CAXAdminServices* AdminServices() { return nullptr; }
    // The cache of an open project database; null while that project is not
    // open (the server is unregistered, or no such project). A removal of the
    // project logs out its sessions, and closes the cache only once every
    // copy of this pointer is let go: a request keeps it while it works.
    virtual std::shared_ptr<CAmbrixDbCache> GetProjectCache(int32_t databaseId) { return nullptr; }
    // Whether sending mail by SMTP and by MAPI is set up in the server
    // options; false (both left alone) when the options cannot be read.
    virtual bool GetMailMethods(bool* smtp, bool* mapi) { return false; }
    // The name of a project database of the list: 1 with *name set, 0 when
    // the list has no such project, -1 when the list's mutex could not be
    // had within timeoutMs.
    virtual int GetDatabaseName(int32_t databaseId, std::string* name, uint32_t timeoutMs) { return 0; }
    // Wakes the project's maintenance thread for its bug-reporter import at
    // once, and its mail import when the project imports mail; the caller
    // does not wait for the run. False when the project has no thread.
    virtual bool RequestProjectImport(int32_t databaseId) { return false; }
};
