// Both server programs, norvane-dirserver and ambrix-server, started as real
// children on 127.0.0.1 in one folder: registries, data folders, pairing, one
// directory user who administers one project, and a client that speaks to
// the product server as a desktop client does (connect, log on, list, log
// off). Used by tests and benchmarks, so it reports failures as results and
// never asserts. One thread at a time per object; clients of one TwoServers
// may run on threads of their own.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "messages/ax_logon_messages.h"
#include "messages/ax_record_list_messages.h"
#include "foundation/protocol/ax_backend_server.h"
#include "foundation/protocol/ax_connection_messages.h"
#include "testing/child_processes.h"
#include "testing/password_hashes.h"
#include "testing/reserved_port.h"

class CAXDbOptions;
class CAXMailMessageList;
class CAmbrixDatabase;
class CUserGroup;

namespace ax::testing {

class TempFolder;

// Where the programs are.
struct ServerPrograms {
    std::string server;     // ambrix-server
    std::string directory;  // norvane-dirserver
    std::string dtd;        // the directory's XML document type, copied into its data folder
};

struct TwoServersSetup {
    // The directory user who administers the project; the password is drawn
    // at random and kept by TwoServers.
    std::string login = "jdoe";
    // The rights that user is denied in the directory's own administration,
    // which are the project's directory rights 1 and 2: "1,2" none, "2" the
    // first (enough to administer global users).
    std::string loginDenied = "1,2";
    // Further directory users, known to the directory before the product
    // server starts (so they are among the global users it loads).
    std::vector<std::string> otherUsers;
    // The directory rights some of them are denied (as loginDenied); "1,2"
    // for those not named.
    std::map<std::string, std::string> otherUsersDenied;
    // Empty: no project; the product server starts with an empty project list.
    std::string project = "Sample";
    // Further projects, made, filled and registered as the first one is (the
    // folder that fillProject gets ends with the project's name); their
    // database ids: ProjectIdOf.
    std::vector<std::string> moreProjects;
    // The server option that makes every connection agree a session cipher.
    bool encryption = false;
    // The server option that keeps writing every log line to the product
    // server's "Startup.log" after start-up (StartupLog()).
    bool logToStartupLog = false;
    // Mail is queued and kept: the server sends by SMTP but is paused (so
    // nothing leaves the queue, QueuedMailSubjects), the project's options
    // send mail and the directory user has the address LOGIN@example.com.
    bool queueMail = false;
    // Runs on the new project's folder (ending in "/") before the server
    // opens it; false stops the start.
    std::function<bool(const std::string& projectFolder)> fillProject;
    // Further lines of the product server's registry key ("dword\tName\tValue\n").
    std::string serverRegistryLines;
    // Further lines of the directory server's registry key, as above.
    std::string directoryRegistryLines;
    // Both servers, and this process while the object lives, hash passwords
    // at the product's own work factor instead of the cheap one of tests
    // (password_hashes.h): what a log-on costs as shipped. For benchmarks.
    bool productPasswordHashing = false;
    // The product server's local administrator gets a password drawn at
    // random in place of the installation's default (LocalAdminPassword()).
    bool drawLocalAdminPassword = false;
    // Fills mails into the server database's outgoing queue before the
    // product server starts (its sending is off, so they stay there).
    std::function<void(CAXMailMessageList& queue)> queueMails;
    // The product server's standard error comes through its output too
    // (ServerOutput), as a console shows both.
    bool serverErrorsInOutput = false;
};

class TwoServers {
public:
    TwoServers(std::string folder, ServerPrograms programs);
    // Stops whatever still runs (a killed child when the orderly stop failed).
    ~TwoServers();
    TwoServers(const TwoServers&) = delete;
    TwoServers& operator=(const TwoServers&) = delete;

    // Starts the directory server, pairs it with a new server database, adds
    // the directory user, creates the project with that user as its
    // administrator and adds it to the server database, then starts the
    // product server and waits until it listens. True, or false with *why.
    bool Start(const TwoServersSetup& setup, std::string* why);
    // Starts the directory server alone (port: DirectoryPort()). True or false with *why.
    bool StartDirectory(std::string* why);
    // Stops the product server, then the directory server, each with
    // SIGTERM; true when both ended with status 0.
    bool Stop();
    // Stops the product server alone with SIGTERM, waiting for its end at
    // most limitSeconds: its exit status, -1 when a signal ended it, -2 when
    // it was still running (it is then killed).
    int StopServerWithin(int limitSeconds);
    // The same for the directory server alone (the product server runs on).
    int StopDirectoryWithin(int limitSeconds);
    // Starts the product server again on its folder (after StopServerWithin);
    // it listens where its registry says: the port it had (ServerPort()).
    // True or false with *why.
    bool RestartServer(std::string* why);
    // Starts the directory server again on its folder and port (after
    // StopDirectoryWithin). True or false with *why.
    bool RestartDirectory(std::string* why);
    // Kills the product server (SIGKILL, as a crash ends it) and waits for its end.
    void KillServer();
    // Starts the product server again on the port it had, with the same
    // folder and settings, and waits until it listens. True, or false with *why.
    bool StartServerAgain(std::string* why);

    int ServerPort() const { return serverPort_; }
    // The children's process ids; -1 when not running.
    pid_t ServerPid() const { return serverPid_; }
    pid_t DirectoryPid() const { return directoryPid_; }
    int DirectoryPort() const { return directoryPort_; }
    // The UDP port on which the directory server answers discovery (on 127.0.0.1 too).
    int DirectoryDiscoveryPort() const { return discoveryPort_; }
    const std::string& Login() const { return login_; }
    const std::string& Password() const { return password_; }
    // The product server's local administrator password: the one drawn, or
    // the installation's default.
    const std::string& LocalAdminPassword() const { return localAdminPassword_; }
    // The communication password the two servers were paired with.
    const std::string& CommunicationPassword() const { return communicationPassword_; }
    // The password drawn for one of the other users; empty for one not made here.
    std::string PasswordOf(const std::string& login) const;
    // The project's record id in the server database (the database id of a log-on).
    int32_t ProjectId() const { return projectId_; }
    // The database id of a project of the setup; -1 for another name.
    int32_t ProjectIdOf(const std::string& name) const;
    const std::string& Folder() const { return folder_; }
    // The product server's data folder.
    std::string DataFolder() const { return folder_ + "/data"; }
    // The product server's temporary folder ($TMPDIR of its process).
    std::string ServerTempFolder() const { return folder_ + "/tmp"; }
    // Everything the product server has written to its standard output (and
    // its standard error, with serverErrorsInOutput).
    std::string ServerOutput();
    // The product server's start-up log as it stands.
    std::string StartupLog() const;
    // How often the start-up log holds text as it stands.
    int StartupLogCount(const std::string& text) const;
    // Waits until the start-up log holds text (at most two minutes); whether it does.
    bool StartupLogGets(const std::string& text) const;
    // The subjects of the mails in the server database's queue, read once
    // the servers have stopped; false with *why when it cannot be read.
    bool QueuedMailSubjects(std::vector<std::string>* subjects, std::string* why) const;

    // Adds a user (first name = login) to the running directory server
    // through its administrator, denied the directory rights in denied
    // (see TwoServersSetup::loginDenied). True or false with *why.
    bool AddDirectoryUser(const std::string& login, const std::string& password, std::string* why,
                          const std::string& denied = "1,2", const std::string& email = {});

private:
    bool StartChild(const std::string& program, pid_t* pid, int* out, int* port, std::string* why);
    int StopChildWithin(pid_t* pid, int limitSeconds);
    bool PrepareServerDatabase(const TwoServersSetup& setup, const std::string& communication,
                               std::string* why);
    void WriteServerRegistry(const std::string& extraLines, int port);
    bool StartServer(std::string* why);

    std::string folder_;
    ServerPrograms programs_;
    ChildProcesses children_;
    pid_t serverPid_ = -1, directoryPid_ = -1;
    int serverOut_ = -1;
    int serverPort_ = 0, directoryPort_ = 0, discoveryPort_ = 0;
    // The product server's port, held from the first start on, so that while
    // the server is down for a restart no outgoing connection or other
    // server of a test running beside this one is given it.
    std::unique_ptr<ReservedLoopbackPort> serverPortHold_;
    std::string serverSeen_;
    std::string login_, password_, localAdminPassword_, communicationPassword_;
    std::map<std::string, std::string> otherPasswords_;
    int32_t projectId_ = -1;
    std::string registryLines_;
    std::map<std::string, int32_t> projectIds_;
    bool productHashing_ = false;
    bool serverErrorsInOutput_ = false;
    std::optional<CheapPasswordHashes> cheapHashes_{std::in_place};
};

// The record id of the project's first defect type, 0 when it has none: a
// defect written straight into the files needs one before a client may save
// it again (new projects require a type).
int32_t FirstDefectTypeId(CAmbrixDatabase& db);

// Saves count defects (numbered, with a summary that names their number)
// into the project database in the folder, as the benchmarks' and tests'
// fillProject does. True, or false with *why.
bool AddDefects(const std::string& projectFolder, int count, std::string* why);
// Saves one defect more with that summary and description, stored as given
// (Windows-1252 bytes, as a user typed them). True, or false with *why.
bool AddDefect(const std::string& projectFolder, const std::string& summary, const std::string& description,
               std::string* why);

// Saves a customer (its company, first and last name) and a Workbook To Do
// task of the project's administrator (user 1: its creator and assignee,
// with the summary and description) into the project database in the folder,
// as a fillProject. True, or false with *why.
struct CustomerAndTask {
    std::string company, firstName, lastName;
    std::string taskSummary, taskDescription;
};
bool AddCustomerAndTask(const std::string& projectFolder, const CustomerAndTask& records, std::string* why);

// Changes every user group of the project database in the folder (before
// the server opens it) and saves it. True, or false with *why.
bool EditUserGroups(const std::string& projectFolder, const std::function<void(CUserGroup&)>& edit,
                    std::string* why);

// Adds a user group of that name to the project database in the folder
// (before the server opens it), with the rights of its first group and no
// members. True, or false with *why.
bool AddUserGroup(const std::string& projectFolder, const std::string& name, std::string* why);

// Reads the options of the project database in the folder (while no server
// has it open), lets edit change them and saves them. True, or false with *why.
bool EditProjectOptions(const std::string& projectFolder, const std::function<void(CAXDbOptions&)>& edit,
                        std::string* why);
// Reads them alone (nothing is saved). True, or false with *why.
bool ReadProjectOptions(const std::string& projectFolder, CAXDbOptions* options, std::string* why);

// Copies the project's first user (its administrator) under each login, its
// first name the login too, so that each directory user of that name logs on
// as a project user of its own; recordsPerPage above 0 becomes their page
// size. For a fillProject. True, or false with *why.
bool AddProjectUsers(const std::string& projectFolder, const std::vector<std::string>& logins,
                     int recordsPerPage, std::string* why);

// A connection to the product server as a client program makes it, through
// the client's own connection object; each verb answers the server's
// response (null when none came) and leaves the connection's status and its
// text for the user in Status() and StatusText().
class TrackerClient {
public:
    static constexpr uint16_t kDesktop = 1;
    static constexpr uint16_t kAddIn = 12;

    explicit TrackerClient(int port);
    ~TrackerClient();
    TrackerClient(const TrackerClient&) = delete;
    TrackerClient& operator=(const TrackerClient&) = delete;

    // Opens the connection and sends Connect as the client kind; offerKey
    // false sends key value 0, which a server without the cipher option
    // takes as a plain connection and one with it refuses.
    std::unique_ptr<CAXRequestConnectResp> Connect(uint16_t kind = kDesktop, bool offerKey = true);
    // Whether the connection agreed a session cipher.
    bool IsEnciphering() const;
    // Logs on to the project; on success the session id is kept for later requests.
    std::unique_ptr<CAXRequestLogonResp> LogOn(int32_t databaseId, const std::string& login,
                                               const std::string& password);
    // Request 7 for the record kind, from the first row.
    std::unique_ptr<CAXRequestGetRecordListResp> List(int32_t kind);
    std::unique_ptr<CAXRequestResponse> LogOff();
    std::unique_ptr<CAXRequestResponse> Handshake();
    // Any other request, with the session id.
    std::unique_ptr<CAXRequestResponse> Ask(CAXRequest& request);
    // The same, collecting the progress texts the server sends meanwhile.
    std::unique_ptr<CAXRequestResponse> Ask(CAXRequest& request, std::vector<std::string>& progressTexts);

    uint32_t Status() const { return connection_.GetStatus(); }
    std::string StatusText();
    CAXBackendServer& Connection() { return connection_; }

private:
    int port_;
    // The files that come with responses are received here; the folder
    // goes, with them, when the client does.
    std::unique_ptr<TempFolder> received_;
    CAXBackendServer connection_;
};

}  // namespace ax::testing
