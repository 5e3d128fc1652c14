/*
 * Changes settings, users and passwords on two sides: a directory server reached over the network,
 * and a product server's database in a local data folder. The directory side opens an admin
 * session (connect, log on, take over the session id), sends its requests over that one connection
 * and turns a refused or missing answer into text. The local side opens the database, reads the
 * options, lets a callback edit them, saves and closes. Failures travel up through *why, which is
 * written without a null test. The password draws touch neither server and only produce text.
 */
#include "server/directory/directory_pairing.h"

#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>

#include "messages/directory/ds_messages.h"
#include "messages/directory/ds_records.h"
#include "foundation/protocol/ax_backend_server.h"
#include "foundation/protocol/ax_connection_messages.h"
#include "model/person.h"
#include "platform/common/random_bytes.h"
#include "platform/net/ax_net.h"
#include "server/db/serverdb/norvane_server_db.h"
#include "server/db/serverdb/server_options.h"

std::string ConnectionFailureText(CAXBackendServer& connection) {
    // The detail text is the socket's own error, which left its reason behind.
    const bool socketFailed = !connection.GetDetailText().IsEmpty();
    CAXString text;
    connection.GetStatusText(text);
    std::string out = text.GetCString();
    const std::string reason = socketFailed ? ax::platform::net::LastErrorReason() : std::string();
    if (!reason.empty()) out += " (" + reason + ")";
    return out;
}

namespace {

// The client kind of the directory's admin program.
constexpr uint16_t kDirectoryAdminKind = 22;

// The answer starts out null and stays null unless Transact fills it, so callers pass it through
// Refused before they use it.
std::unique_ptr<CAXRequestResponse> Ask(CAXBackendServer& admin, CAXRequest& request) {
    std::unique_ptr<CAXRequestResponse> answer;
    admin.Transact(&request, answer);
    return answer;
}

// True means the step failed, so callers leave at once. Only status 0 counts as success, and *why
// is then left as it was. A status 5 with the text "locked" for the step "Connect" gives "Connect
// refused with status 5: locked"; a null answer gives the connection's own failure text instead.
bool Refused(CAXBackendServer& connection, const std::unique_ptr<CAXRequestResponse>& answer,
             const std::string& step, std::string* why) {
    if (answer && answer->GetStatus() == 0) return false;
    *why = step + (answer ? " refused with status " + std::to_string(answer->GetStatus())
                          : " got no answer: " + ConnectionFailureText(connection));
    if (answer && answer->GetText().GetLength() > 0)
        *why += ": " + std::string(answer->GetText().GetCString());
    return true;
}

// Connects to the directory server as its admin program and logs the
// administrator on; false with *why when any step failed, and
// *logonRefused (optional) set when the directory answered the log-on with a
// refusal.
bool OpenDirectoryAdmin(CAXBackendServer& admin, const char* address, int port, const char* adminLogin,
                        const char* adminPassword, std::string* why, bool* logonRefused = nullptr) {
    // Set before the first exchange, because callers cast the answers to the directory's own
    // message classes.
    admin.SetMessageFactory(&DirectoryMessageFactory());
    if (!admin.CreateSocket(true) || !admin.Connect(address, port)) {
        *why = "cannot reach the directory server at " + std::string(address) + ":" + std::to_string(port) +
               ": " + ConnectionFailureText(admin);
        return false;
    }
    CAXRequestConnect connect;
    connect.SetClientKind(kDirectoryAdminKind);
    if (Refused(admin, Ask(admin, connect), "Connect", why)) return false;
    CDSRequestAdminLogon logon;
    logon.m_loginName.Assign(adminLogin);
    logon.m_password.Assign(adminPassword);
    auto loggedOn = Ask(admin, logon);
    if (Refused(admin, loggedOn, "the administrator's log-on", why)) {
        // Set only at the log-on step: true for an answer with a non-zero status, false for no
        // answer. A failure to reach the server or a refused Connect leaves it untouched, so the
        // caller has to start it at false.
        if (logonRefused != nullptr) *logonRefused = loggedOn != nullptr;
        return false;
    }
    // loggedOn cannot be null here, since Refused reports a null answer as a failure. The requests
    // that follow on this connection belong to the session named by this id.
    admin.SetSessionId(loggedOn->GetSessionId());
    return true;
}

}  // namespace

namespace {

// Reads the directory server's options through an admin session of the
// given administrator, lets change edit them and saves them; false with *why.
template <class Change>
bool ChangeDirectoryOptions(const char* address, int port, const char* adminLogin, const char* adminPassword,
                            std::string* why, Change change) {
    CAXBackendServer admin;
    if (!OpenDirectoryAdmin(admin, address, port, adminLogin, adminPassword, why)) return false;
    CDSRequestAdminServerDbOptions read;
    auto options = Ask(admin, read);
    if (Refused(admin, options, "reading the options", why)) return false;
    // An answer with status 0 may still be of another class or carry no record, and both cases end
    // here before anything is saved.
    auto* current = dynamic_cast<CDSRequestAdminServerDbOptionsResp*>(options.get());
    if (current == nullptr || current->m_options.Get() == nullptr) {
        *why = "the directory server sent no options";
        return false;
    }
    CDSRequestAdminSaveServerDbOptions save;
    auto* record = new CDSDbOptions();
    // The save sends a whole options record, so the edit starts from a copy of the current one; a
    // fresh record would reset the options that change does not touch.
    record->CopyFrom(*current->m_options.Get());
    change(*record);
    // The message takes ownership of the record, so it is not deleted here.
    save.m_options.Set(record, true);
    return !Refused(admin, Ask(admin, save), "saving the options", why);
}

}  // namespace

bool SaveDirectoryCommunicationPassword(const char* address, int port, const char* adminLogin,
                                        const char* adminPassword, const CAXString& password,
                                        std::string* why) {
    return ChangeDirectoryOptions(address, port, adminLogin, adminPassword, why,
                                  [&](CDSDbOptions& options) { options.m_commPassword = password; });
}

bool SaveDirectoryUser(const char* address, int port, const char* adminLogin, const char* adminPassword,
                       const CNVUser& user, int32_t* recordId, std::string* why) {
    CAXBackendServer admin;
    if (!OpenDirectoryAdmin(admin, address, port, adminLogin, adminPassword, why)) return false;
    CDSRequestAdminAddEditUser save;
    // The caller keeps its user: the message owns a clone, which goes away with it.
    save.m_user.Set(static_cast<CNVUser*>(user.Clone()), true);
    auto saved = Ask(admin, save);
    if (Refused(admin, saved, "saving the user " + std::string(user.LoginName.GetCString()), why)) return false;
    // Written only when the answer has the expected class, so a caller that reads *recordId should
    // give it a start value.
    if (recordId != nullptr)
        if (auto* answer = dynamic_cast<CDSRequestAdminAddEditUserResp*>(saved.get()))
            *recordId = answer->m_recordId;
    return true;
}

// A log-on that is answered but refused gives 0, with *why filled as well. A failure before that
// step, such as a refused Connect, leaves refused false and gives -1.
int CheckDirectoryAdminLogon(const char* address, int port, const char* adminLogin, const char* adminPassword,
                             std::string* why) {
    CAXBackendServer admin;
    bool refused = false;
    if (OpenDirectoryAdmin(admin, address, port, adminLogin, adminPassword, why, &refused)) {
        CDSRequestAdminLogoff logoff;
        // The answer is dropped on purpose: the log-on has already been taken, and the log-off
        // cannot change the result.
        Ask(admin, logoff);
        return 1;
    }
    return refused ? 0 : -1;
}

namespace {

// The directory's user of this login name, read through an admin session
// that stays open for what the caller does next; null with *why (empty
// when the directory has no such user).
std::unique_ptr<CNVUser> ReadDirectoryUser(CAXBackendServer& admin, const char* address, int port,
                                           const char* adminLogin, const char* adminPassword,
                                           const char* login, std::string* why) {
    if (!OpenDirectoryAdmin(admin, address, port, adminLogin, adminPassword, why)) return nullptr;
    CDSRequestAdminUserList read;
    auto listed = Ask(admin, read);
    if (Refused(admin, listed, "reading the users", why)) return nullptr;
    auto* users = dynamic_cast<CDSRequestAdminUserListResp*>(listed.get());
    const CNVUser* found =
        users != nullptr && users->m_users.Get() != nullptr ? users->m_users.Get()->FindByLoginName(CAXString(login))
                                                             : nullptr;
    // Callers tell "no such user" from a failure by an empty *why beside the null. Text left in
    // the caller's string from an earlier call would make FindDirectoryUser return -1 instead of
    // 0.
    why->clear();
    // The found user belongs to the answer, which is destroyed on return, so the caller gets a
    // clone of its own.
    return found != nullptr ? std::unique_ptr<CNVUser>(static_cast<CNVUser*>(found->Clone())) : nullptr;
}

}  // namespace

int FindDirectoryUser(const char* address, int port, const char* adminLogin, const char* adminPassword,
                      const char* login, std::string* why) {
    CAXBackendServer admin;
    const bool found =
        ReadDirectoryUser(admin, address, port, adminLogin, adminPassword, login, why) != nullptr;
    // Null with a text means the question failed; null with an empty text goes on to the log-off
    // and gives 0.
    if (!found && !why->empty()) return -1;
    CDSRequestAdminLogoff logoff;
    Ask(admin, logoff);
    return found ? 1 : 0;
}

bool ChangeDirectoryUserPassword(const char* address, int port, const char* adminLogin,
                                 const char* adminPassword, const char* login, const CAXString& password,
                                 std::string* why) {
    CAXBackendServer admin;
    std::unique_ptr<CNVUser> user =
        ReadDirectoryUser(admin, address, port, adminLogin, adminPassword, login, why);
    if (!user) {
        if (why->empty()) *why = "the directory server has no user " + std::string(login);
        return false;
    }
    CDSRequestAdminAddEditUser save;
    // The password is set before release(), which leaves user null. The rest of the record goes
    // back as it was read, over the session ReadDirectoryUser left open.
    user->Password = password;
    save.m_user.Set(user.release(), true);
    return !Refused(admin, Ask(admin, save), "saving the password of " + std::string(login), why);
}

namespace {

// Opens the server database of the data folder (created with its defaults
// when missing), runs use on it and closes it. False with *why when it
// cannot be opened; otherwise what use returns.
template <class Use>
bool WithServerDatabase(const std::string& dataFolder, std::string* why, Use use) {
    std::error_code error;
    // The error_code form reports a failure without throwing. The code is not looked at, because
    // Initialize decides whether the folder can be used.
    std::filesystem::create_directories(dataFolder, error);
    CAmbrixServerDB db;
    CAXString folder;
    folder.Assign(dataFolder.c_str());
    if (!db.Initialize(folder, true)) {
        *why = "cannot open or create the server database in " + dataFolder;
        return false;
    }
    // The result is held so that the database is closed before returning, whether use succeeded or
    // not.
    const bool ok = use(db);
    db.CloseAllDatabases();
    return ok;
}

// Saves the server options after change has edited them.
template <class Change>
bool ChangeServerOptions(const std::string& dataFolder, std::string* why, Change change) {
    // Tells a failed open, for which WithServerDatabase has already written *why, from a failed
    // read or save, which still needs its text.
    bool opened = false;
    const bool ok = WithServerDatabase(dataFolder, why, [&](CAmbrixServerDB& db) {
        opened = true;
        CServerDbOptions options;
        // The options are read first so that those change does not touch are saved back with their
        // present values.
        if (!db.ReadServerDbOptions(options)) return false;
        change(options);
        return db.SaveServerDbOptions(options);
    });
    if (!ok && opened) *why = "cannot save the server options in " + dataFolder;
    return ok;
}

}  // namespace

bool EncipherBothServers(const char* address, int port, const char* adminLogin, const char* adminPassword,
                         const std::string& dataFolder, std::string* why) {
    // The directory goes first, and && leaves the local database alone when that fails. If the
    // local step fails, the directory's option stays on; a repeated call sets both to the same
    // values again.
    return ChangeDirectoryOptions(address, port, adminLogin, adminPassword, why,
                                  [](CDSDbOptions& options) { options.m_transactionEncryption = 1; }) &&
           ChangeServerOptions(dataFolder, why, [](CServerDbOptions& options) { options.m_useEncryption = true; });
}

bool StoreCommunicationPassword(const std::string& dataFolder, const CAXString& password, std::string* why) {
    return ChangeServerOptions(dataFolder, why,
                               [&](CServerDbOptions& options) { options.m_directoryPassword = password; });
}

int CheckLocalAdminPassword(const std::string& dataFolder, const CAXString& password, std::string* why) {
    bool matches = false;
    // The callback returns true even for a wrong password, so a false here can only mean that the
    // database did not open. The verdict travels in matches.
    if (!WithServerDatabase(dataFolder, why, [&](CAmbrixServerDB& db) {
            matches = db.ValidateSuperUserPassword(password);
            return true;
        }))
        return -1;
    return matches ? 1 : 0;
}

bool StoreLocalAdminPassword(const std::string& dataFolder, const CAXString& password, std::string* why) {
    return ChangeServerOptions(dataFolder, why,
                               [&](CServerDbOptions& options) { options.m_localAdminPassword = password; });
}

bool DrawCommunicationPassword(CAXString& out, std::string* why) {
    static const char kAlphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789";
    // Each byte yields one character: 200 % 57 is 29, which picks 'f'. The alphabet has 57
    // characters, leaving out I, O, l, 0 and 1, and the - 1 keeps its terminating zero from being
    // picked.
    unsigned char bytes[24];
    if (ax::platform::RandomBytes(bytes, sizeof bytes, why) != 0) return false;
    char text[sizeof bytes + 1];
    // 56 letters: the small bias of the modulo does not matter for a shared secret of 24 of them.
    for (size_t i = 0; i < sizeof bytes; ++i) text[i] = kAlphabet[bytes[i] % (sizeof kAlphabet - 1)];
    text[sizeof bytes] = '\0';
    out.Assign(text);
    return true;
}

// The three classes together must hold the same characters as kAll. out is assigned only at the
// end, so a failed draw leaves it unchanged.
bool DrawUserPassword(CAXString& out, std::string* why) {
    static const char* const kClasses[] = {"ABCDEFGHJKLMNPQRSTUVWXYZ", "abcdefghijkmnopqrstuvwxyz",
                                           "23456789"};
    static const char kAll[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789";
    constexpr size_t kLength = 16;
    std::string text;
    uint32_t pick = 0;
    // One of each class first, the rest from all of them, then a shuffle so
    // that the classes sit nowhere in particular.
    for (const char* letters : kClasses) {
        if (ax::platform::RandomBelow(static_cast<uint32_t>(std::strlen(letters)), &pick, why) != 0)
            return false;
        text += letters[pick];
    }
    // Three characters are there already, so this adds 13.
    while (text.size() < kLength) {
        if (ax::platform::RandomBelow(sizeof kAll - 1, &pick, why) != 0) return false;
        text += kAll[pick];
    }
    // Swaps from the back, with a partner from 0 to i. The bound is i + 1 so that a character may
    // also stay in place: at i = 15 the draw is from 0 to 15. Without this pass the password would
    // begin with a capital, a small letter and a digit, in that order.
    for (size_t i = text.size() - 1; i > 0; --i) {
        if (ax::platform::RandomBelow(static_cast<uint32_t>(i + 1), &pick, why) != 0) return false;
        std::swap(text[i], text[pick]);
    }
    out.Assign(text.c_str());
    return true;
}
