// The conversion tool ambrix-convert: its application object, which finds
// and checks the server database in the folder the tool runs in, holds it
// open and locked for the whole run, lets the administrator log in and then
// shows the list of project databases; the helpers that tell where a listed
// project database lies and which format it has. The GUI thread only.
#pragma once

#include <cstdint>
#include <string>

#include <QString>

#include "server/db/cb_db_connection.h"
#include "server/db/cb_db_tbl_ownership_lock.h"
#include "server/db/serverdb/server_options.h"
#include "server/db/serverdb/server_tables.h"
#include "server/db/tables/email_tables.h"

// What CheckServerDatabase found; the login dialog says why a login is
// impossible for the codes 1 to 6.
enum ServerDatabaseStatus : int32_t {
    kServerDbUsable = 0,
    kServerDbMissing = 1,       // no OWNERLCK data file in the folder
    kServerDbLocked = 2,        // the version table cannot be had for exclusive use
    kServerDbTableDefined = 3,  // a table definition failed
    kServerDbTableOpened = 4,   // a table did not open
    kServerDbInUse = 5,         // no engine connection, and the active log is there
    kServerDbFailed = 6,        // anything else
    kServerDbOutdated = 7,      // open, but not of the current version
};

// What a log-in check found.
enum class LoginCheck {
    kValid,
    kInvalid,              // no such account, or not its password
    kDirectoryUnreadable,  // the password lives in the user directory database, which cannot be read
};

class CAXDbConversionApp {
public:
    // folder: where the tool runs (the server's folder; main gives the
    // current directory).
    explicit CAXDbConversionApp(std::string folder);
    ~CAXDbConversionApp();
    CAXDbConversionApp(const CAXDbConversionApp&) = delete;
    CAXDbConversionApp& operator=(const CAXDbConversionApp&) = delete;

    // The whole run: check, login, the database list; 0.
    int Run();
    // Opens the server database and locks its version row (kept until the
    // tables are released); one of ServerDatabaseStatus.
    int32_t CheckServerDatabase();
    // Closes the server database's tables, which frees its lock.
    void ReleaseServerDatabase();
    // The upgrade of a "2.0g" server database after the administrator agreed:
    // the directory database's folder (whose dialog creates the directory
    // database), MAILMSG in the current layout, then "6.0" in the version
    // row, written through to the disk. Whether the database list follows.
    bool UpgradeServerDatabase();
    // MAILMSG rebuilt in the current layout with the queued mail carried
    // over (cnv_server_upgrade.h); *report says what the administrator must
    // know (queued mail that could not be carried over), else stays empty.
    bool ConvertMailMessageTable(std::string* report);
    // "6.0" into the locked version row, written through to the disk; false
    // when the disk refused it, the row then holding the old version again
    // (so that releasing the table does not write the new one after all).
    bool WriteCurrentServerVersion();

    // The log-in of the login dialog. The accounts that convert are the
    // admin utility's: the local administrator (an empty user name) with the
    // local admin password of the server options, and the server
    // administrators (the names in SERVUSER), whose password is that of the
    // enabled directory user of that name in the user directory database
    // (checked as the directory server checks it), or the password their
    // SERVUSER row keeps when it keeps one (always in a "2.0g" server
    // database, which is older than the directory): an empty password logs
    // in only where the account's password is empty. *directoryFolder
    // receives the directory database read (empty when none was read).
    LoginCheck CheckAdministratorLogin(const std::string& user, const std::string& password,
                                       std::string* directoryFolder);
    // The user directory database the log-in reads: the tool's first
    // argument, else the one the directory server's settings name; empty
    // when neither names one.
    std::string LoginDirectoryDatabaseFolder() const;

    // The folder the tool runs in, ending with "/".
    const std::string& GetCurrentDirectory() const { return m_folder; }
    // The server database's folder: the tool's folder and "AXServDb/".
    std::string ServerDatabaseFolder() const;
    // A DbPath value of AXDBS as a folder ending with "/": a value holding
    // "/", "\" or ":" names its own folder (trimmed, "\" read as "/"); any
    // other is a folder of that name below "AXServDb/AXDbs/".
    std::string GetDatabaseFullPath(const std::string& dbPath) const;

    CCbDbConnection m_connection;
    CCbDbTblOwnershipLock m_ownerLock;
    CCbDbTblAXDatabase m_databases;
    CCbDbTblServerUsers m_serverUsers;
    CCbDbTblServerOptions m_serverOptions;
    CCbDbTblMailMessage m_mailMessages;

    std::string serverDbVersion;
    QString g_strDirectoryDbFolder;
    bool isLoggedIn = false;
    bool isVersionOutdated = false;
    bool showDatabaseList = false;

private:
    std::string m_folder;
};

// The format of the project database in folder as the database list shows
// it: "2.0", "3.0", "4.0", "5.0" or "6.0" for the versions "2.0u", "3.0e",
// "4.0", "5.0" and "6.0" (compared exactly), "Unknown" for any other. False
// with "???" when its version table cannot be read.
bool GetDatabaseVersionText(const std::string& folder, std::string* text);
// Whether a format text of the list needs the user directory database.
bool IsPre6Version(const std::string& text);

// What main() runs once the QApplication and the services are there:
// arguments as main got them. The program's exit code.
int ConversionApplicationMain(int argc, char** argv, const std::string& folder);
