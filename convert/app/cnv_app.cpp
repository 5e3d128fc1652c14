/*
 * Runs a whole session of the conversion tool on one object that owns the server database's
 * connection and tables. Run opens and locks the database, passes the resulting status to the
 * login dialog, then goes to the database list, the upgrade question or a refusal, and releases
 * everything at the end. The login and the upgrade work on the tables that CheckServerDatabase
 * left open, so that check has to come first. The version text read there steers both the path
 * after the login and the place where a password is checked. The remaining functions turn listed
 * paths and stored versions into what the list needs.
 */
#include "convert/app/cnv_app.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <utility>

#include <QApplication>

#include "client/shell/services/client_services.h"
#include "convert/app/cnv_database_list_dlg.h"
#include "convert/app/cnv_folder_dlg.h"
#include "convert/app/cnv_login_dlg.h"
#include "convert/app/cnv_server_upgrade.h"
#include "convert/converter.h"
#include "directory/server/ds_db.h"
#include "messages/directory/ds_password.h"
#include "model/person.h"
#include "platform/common/file_names.h"
#include "platform/xbase/xbase.h"

namespace {

constexpr const char* kServerDbFolder = "AXServDb/";
constexpr const char* kProjectDbsFolder = "AXDbs/";
constexpr const char* kUpgradedFrom = "2.0g";
constexpr const char* kAppCaption = "Ambrix Database Conversion";

// An empty folder becomes "/", the file system's root, so LoginDirectoryDatabaseFolder tests for
// empty text before it calls this.
std::string WithSlash(std::string folder) {
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

// Text of blanks alone gives an empty string; without that test substr would throw on npos. For "
// Proj1 \t" the first kept index is 2 and the last is 6, so 6 - 2 + 1 = 5 characters are kept.
std::string Trimmed(const std::string& text) {
    const char* blanks = " \t\r\n\v\f";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

bool FileThere(const std::string& path) {
    struct stat st {};
    return stat(ax::platform::ExistingPathIgnoringCase(path).c_str(), &st) == 0;
}

}  // namespace

CAXDbConversionApp::CAXDbConversionApp(std::string folder) : m_folder(WithSlash(std::move(folder))) {}

// Run has already released the database in a normal session; this covers an object on which
// CheckServerDatabase was called without Run.
CAXDbConversionApp::~CAXDbConversionApp() {
    ReleaseServerDatabase();
}

std::string CAXDbConversionApp::ServerDatabaseFolder() const {
    return m_folder + kServerDbFolder;
}

std::string CAXDbConversionApp::GetDatabaseFullPath(const std::string& dbPath) const {
    std::string path = Trimmed(dbPath);
    // An empty or blank value holds none of these characters, so it yields the "AXServDb/AXDbs/"
    // folder itself.
    if (path.find_first_of(":/\\") != std::string::npos) {
        std::replace(path.begin(), path.end(), '\\', '/');
    } else {
        path = ServerDatabaseFolder() + kProjectDbsFolder + path;
    }
    return WithSlash(path);
}

// Stops at the first step that fails and closes nothing itself: whatever was opened by then stays
// open until ReleaseServerDatabase or the destructor. An exception from any step becomes
// kServerDbFailed.
int32_t CAXDbConversionApp::CheckServerDatabase() {
    try {
        const std::string folder = ServerDatabaseFolder();
        // Tested before connecting, so that an absent database gets its own status instead of a
        // failed connection's.
        if (!FileThere(folder + "OWNERLCK.AXT")) return kServerDbMissing;
        if (!m_connection.Initialize(folder.c_str(), false)) {
            CAXString activeLog;
            BuildLogFolderPath(&activeLog, folder.c_str());
            activeLog += kActiveLogName;
            return FileThere(activeLog.GetCString()) ? kServerDbInUse : kServerDbFailed;
        }
        int32_t lockStatus = 0;
        // An outdated version also makes this call return false, but it does not end the check:
        // the version row is still read below, and WriteCurrentServerVersion later writes to it.
        // Any other status than in use or version counts as a failure.
        if (!m_ownerLock.ObtainDatabaseLock(&m_connection, kDatabaseVersion, &lockStatus)) {
            if (lockStatus == kLockStatusInUse) return kServerDbLocked;
            if (lockStatus != kLockStatusVersion) return kServerDbFailed;
            isVersionOutdated = true;
        }
        CAXString version;
        m_ownerLock.m_dbVersion.GetString(version);
        serverDbVersion = version.GetCString();
        if (!m_databases.InitTableDefinition(&m_connection) ||
            !m_serverUsers.InitTableDefinition(&m_connection) ||
            !m_serverOptions.InitTableDefinition(&m_connection))
            return kServerDbTableDefined;
        if (!m_databases.OpenTable(kDbAccessKeep) || !m_serverUsers.OpenTable(kDbAccessKeep) ||
            !m_serverOptions.OpenTable(kDbAccessKeep))
            return kServerDbTableOpened;
        return isVersionOutdated ? kServerDbOutdated : kServerDbUsable;
    } catch (...) {
        return kServerDbFailed;
    }
}

// The version table closes after the other tables, so the lock lasts until they are closed; the
// connection they all use goes last.
void CAXDbConversionApp::ReleaseServerDatabase() {
    m_mailMessages.CloseTable();
    m_serverOptions.CloseTable();
    m_serverUsers.CloseTable();
    m_databases.CloseTable();
    m_ownerLock.CloseTable();
    m_connection.CloseConnection();
}

int CAXDbConversionApp::Run() {
    using namespace ax::client;
    showDatabaseList = false;
    const int32_t status = CheckServerDatabase();
    CLoginDlg login(*this, status, nullptr);
    // The dialog returns 1 both after a successful login and when the user goes on without one;
    // isLoggedIn tells the two apart.
    if (login.Run() == 1) {
        // Only a logged-in user with an outdated database reaches the upgrade or the refusal. With
        // version "4.1", going on without a login opens the list, while a login leads to the
        // refusal below.
        if (!isVersionOutdated || !isLoggedIn) {
            showDatabaseList = true;
        } else if (serverDbVersion == kUpgradedFrom) {
            const int answer = ShowCaptionedMessage(
                kAppCaption,
                "The Ambrix server database needs to be upgraded to the most recent version.  The upgrade "
                "moves "
                "the users to the\r\nNorvane Directory Server, which earlier versions of Ambrix Pro did not "
                "have.  "
                "It is strongly recommended that you read the database conversion\r\ndocumentation before "
                "proceeding.\r\n\r\nWould you like to perform this conversion now?",
                kMbYesNo | kMbDefButton2);
            // After No, a cancelled folder dialog or a failed step, showDatabaseList stays false
            // and the run ends without the list.
            if (answer == kIdYes) showDatabaseList = UpgradeServerDatabase();
        } else {
            // Nothing can be done with a version this program does not know; the
            // administrator is told so instead of the tool ending without a word.
            ShowCaptionedMessage(kAppCaption,
                                 "The server database has the version \"" + serverDbVersion +
                                     "\", which this program cannot convert.  No database was changed.",
                                 kMbOk | kMbIconError);
        }
        if (showDatabaseList) {
            CMainDatabaseListDlg list(*this, nullptr);
            list.Run();
        }
    }
    ReleaseServerDatabase();
    return 0;
}

bool CAXDbConversionApp::ConvertMailMessageTable(std::string* report) {
    try {
        // The tool's own hold on the table is dropped before the rebuild. An exception counts as a
        // failed conversion, which keeps the caller from writing the new version.
        m_mailMessages.CloseTable();
        return RebuildMailMessageTable(m_connection, m_mailMessages, report);
    } catch (...) {
        return false;
    }
}

bool CAXDbConversionApp::WriteCurrentServerVersion() {
    // Written through at once: an upgrade whose new version never reached
    // the disk must not be reported as done.
    if (m_ownerLock.m_dbVersion.SetString(kDatabaseVersion) && m_ownerLock.MakeDurable()) return true;
    // serverDbVersion still holds the old text here, because UpgradeServerDatabase changes it
    // after this function has succeeded.
    m_ownerLock.m_dbVersion.SetString(serverDbVersion.c_str());
    m_ownerLock.MakeDurable();
    return false;
}

// The version row is written last, so a cancel or a failed MAILMSG conversion leaves "2.0g" in
// place and the next run offers the upgrade again.
bool CAXDbConversionApp::UpgradeServerDatabase() {
    using namespace ax::client;
    CSelectDSDbDirServerDbDlg folder(g_strDirectoryDbFolder, nullptr);
    if (folder.Run() != 1) return false;
    std::string report;
    if (!ConvertMailMessageTable(&report)) {
        ShowCaptionedMessage(kAppCaption, "Could not convert the MAILMSG table.", kMbOkCancel | kMbIconError);
        return false;
    }
    // A report is a warning about mail that was not carried over; the upgrade still goes on.
    if (!report.empty()) ShowCaptionedMessage(kAppCaption, report, kMbOk | kMbIconWarning);
    if (!WriteCurrentServerVersion()) {
        ShowCaptionedMessage(kAppCaption, "Could not update the server database version number.",
                             kMbOkCancel | kMbIconError);
        return false;
    }
    // The members follow the disk only after the write succeeded; CheckAdministratorLogin also
    // reads serverDbVersion to choose where a password is checked.
    serverDbVersion = kDatabaseVersion;
    isVersionOutdated = false;
    return true;
}

std::string CAXDbConversionApp::LoginDirectoryDatabaseFolder() const {
    // Converted back with the same local encoding that ConversionApplicationMain used to read the
    // argument.
    const std::string given = Trimmed(g_strDirectoryDbFolder.toLocal8Bit().toStdString());
    return !given.empty() ? WithSlash(given) : RegisteredDirectoryDatabaseFolder();
}

namespace {

// The directory user of that login name (letter case aside) when enabled,
// and whether its password is the one given; kDirectoryUnreadable when the
// database cannot be read (missing, or held by a running directory server).
LoginCheck CheckDirectoryPassword(const std::string& folder, const std::string& user, const std::string& password) {
    if (folder.empty() || !FileThere(folder + "OWNERLCK.AXT")) return LoginCheck::kDirectoryUnreadable;
    CCbDbConnection connection;
    // Held by pointer so that a second attempt can start with a fresh table object after a failed
    // open.
    auto users = std::make_unique<CCbDbTblDSUser>();
    // Read only and shared: the tool writes nothing of the directory at
    // log-in, unless a writer that was killed (a conversion, a directory
    // server) left its users' table to be repaired from its log: then the
    // directory database's own repair runs first, as the directory server's
    // start runs it (not while a directory server holds the database).
    for (bool repaired = false;; repaired = true) {
        // At most two passes: the first may find damage and have it repaired, and a failure on the
        // second, where repaired is true, ends as unreadable.
        if (!connection.Initialize(folder.c_str(), true)) return LoginCheck::kDirectoryUnreadable;
        if (users->InitTableDefinition(&connection) && users->OpenTable(kDbAccessKeep)) break;
        // Taken before the table object is replaced and the connection closed; any error other
        // than damage ends the check without a repair.
        const bool damaged = connection.GetErrorCode() == ax::platform::xbase::kErrDamaged;
        users = std::make_unique<CCbDbTblDSUser>();
        connection.CloseConnection();
        if (repaired || !damaged) return LoginCheck::kDirectoryUnreadable;
        CDirectoryServerDB directory;
        if (!directory.Initialize(folder.c_str(), false, true)) return LoginCheck::kDirectoryUnreadable;
        // The repairing database is closed again before the next pass opens the same folder read
        // only.
        directory.Close();
    }
    LoginCheck result = LoginCheck::kInvalid;
    for (bool more = users->First(); more; more = users->Next()) {
        CNVUser person;
        // Rows that cannot be read are skipped, and the first row with a matching name decides. A
        // disabled user therefore ends as kInvalid even with the right password.
        if (!users->ReadUser(&person) || person.LoginName.CompareText(user.c_str(), true) != 0) continue;
        if (person.Enabled != 0 && VerifyPassword(password.c_str(), person.Password.GetCString()))
            result = LoginCheck::kValid;
        break;
    }
    users->CloseTable();
    connection.CloseConnection();
    return result;
}

}  // namespace

LoginCheck CAXDbConversionApp::CheckAdministratorLogin(const std::string& user, const std::string& password,
                                                       std::string* directoryFolder) {
    // Cleared first, so that a folder is reported only when the check gets as far as the directory
    // database.
    if (directoryFolder != nullptr) directoryFolder->clear();
    if (user.empty())
        return m_serverOptions.CheckLocalAdminPassword(password.c_str()) ? LoginCheck::kValid : LoginCheck::kInvalid;
    // Has to precede HasEmptyPassword, which takes no name and so depends on the row found here.
    if (!m_serverUsers.FindUserName(user.c_str())) return LoginCheck::kInvalid;
    // A row that keeps a password of its own is checked against it; so is
    // every row of a server database older than the directory.
    if (serverDbVersion == kUpgradedFrom || !m_serverUsers.HasEmptyPassword())
        return m_serverUsers.IsValidLogin(user.c_str(), password.c_str()) ? LoginCheck::kValid : LoginCheck::kInvalid;
    const std::string folder = LoginDirectoryDatabaseFolder();
    if (directoryFolder != nullptr) *directoryFolder = folder;
    return CheckDirectoryPassword(folder, user, password);
}

bool IsPre6Version(const std::string& text) {
    return text == "2.0" || text == "3.0" || text == "4.0" || text == "5.0";
}

bool GetDatabaseVersionText(const std::string& folder, std::string* text) {
    *text = "???";
    try {
        CAXString version;
        if (!CCbDbTblOwnershipLock::ReadFolderVersion(folder.c_str(), &version)) return false;
        // Pairs of stored version and shown format. A stored "2.0u" shows as "2.0", while "2.0g",
        // a server database's version, matches no entry and stays "Unknown".
        static const std::pair<const char*, const char*> kFormats[] = {
            {"2.0u", "2.0"}, {"3.0e", "3.0"}, {"4.0", "4.0"}, {"5.0", "5.0"}, {"6.0", "6.0"}};
        *text = "Unknown";
        for (const auto& [stored, shown] : kFormats)
            if (std::string(version.GetCString()) == stored) *text = shown;
        return true;
    } catch (...) {
        *text = "???";
        return false;
    }
}

// The caller must have created the QApplication, since qApp is used here. The argument is stored
// before Run, because the login may already need the directory folder.
int ConversionApplicationMain(int argc, char** argv, const std::string& folder) {
    CAXDbConversionApp app(folder);
    if (argc > 1) app.g_strDirectoryDbFolder = QString::fromLocal8Bit(argv[1]).trimmed();
    QObject::connect(qApp, &QGuiApplication::lastWindowClosed, qApp, &QCoreApplication::quit);
    return app.Run();
}
