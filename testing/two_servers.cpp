/*
 * Runs a directory server and a product server as child processes inside one folder and lets tests
 * prepare, restart, question and stop them. Start brings up the directory server first, because
 * its port goes into the product server's registry values and the users are added through it. The
 * server and project databases are then made in this process, and closed, before the product
 * server starts. The process ids record what runs and are -1 after a stop. The free functions edit
 * a project database directly, and TrackerClient speaks to the product server over a socket.
 */
#include "testing/two_servers.h"

#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "messages/ax_all_messages.h"
#include "testing/temp_folder.h"
#include "model/defect.h"
#include "model/field_item_name.h"
#include "model/group.h"
#include "model/project_options.h"
#include "model/reported_by.h"
#include "model/task.h"
#include "model/person.h"
#include "model/user.h"
#include "server/db/project/project_database.h"
#include "server/db/serverdb/mail_queue_records.h"
#include "server/db/serverdb/norvane_server_db.h"
#include "server/db/serverdb/server_options.h"
#include "server/db/serverdb/server_tables.h"
#include "server/directory/directory_pairing.h"
#include "server/session/server_message_factory.h"
#include "testing/directory_server.h"
#include "testing/env.h"

namespace fs = std::filesystem;

namespace ax::testing {

namespace {

// Both keys begin with registry/ so that, put behind folder_, they lie under the AX_REGISTRY_ROOT
// that the two programs are given.
constexpr const char* kServerKey = "registry/machine/Software/Norvane Software/Ambrix Pro/Ambrix Server";
constexpr const char* kDirectoryServerKey =
    "registry/machine/Software/Norvane Software/Directory Server/Directory Server";

// Replaces the whole values file of the key, so a caller has to pass every line it wants there;
// each line is type, name and value, parted by tabs.
bool WriteValues(const std::string& key, const std::string& lines) {
    std::error_code error;
    fs::create_directories(key, error);
    std::ofstream out(key + "/.values", std::ios::trunc);
    out << lines;
    return static_cast<bool>(out);
}

CAXString Text(const std::string& text) {
    CAXString t;
    t.Assign(text.c_str());
    return t;
}

// The project's options send mail.
bool LetProjectSendMail(const std::string& projectFolder, std::string* why) {
    const bool ok = EditProjectOptions(projectFolder, [](CAXDbOptions& options) { options.m_sendMail = 1; }, why);
    if (!ok) *why = "cannot let the project send mail";
    return ok;
}

// The databases a start makes from nothing, made once per process and
// copied for every following start: a new server database is the same each
// time, and so is every new project of one administrator (their files name
// no folder). Making the two from nothing costs about a third of a
// CPU-second under the sanitizers where copies cost little. The copies live
// in a folder of the process's own, removed when the process ends.
class PreparedFolders {
public:
    // A child forked by a test that ends through exit() leaves the folder
    // to the process that made it.
    ~PreparedFolders() {
        std::error_code error;
        if (!folder_.empty() && ::getpid() == owner_) fs::remove_all(folder_, error);
    }

    // Copies the folder kept under the key to target, which must not exist
    // yet: false when none is kept (nothing changed), else whether the copy
    // was made (*why tells the fault).
    bool CopyTo(const std::string& key, const std::string& target, bool* copied, std::string* why) {
        *copied = false;
        // Only the lookup runs under the lock; the copying below can do without it because an
        // entry of kept_ is not changed once made and its folder stays until this object goes.
        std::string kept;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            const auto found = kept_.find(key);
            if (found == kept_.end()) return false;
            kept = found->second;
        }
        std::error_code error;
        // A target that already exists also answers false, which sends the caller on to make the
        // database itself.
        if (!fs::is_directory(kept, error) || fs::exists(target, error)) return false;
        fs::create_directories(fs::path(target).parent_path(), error);
        fs::copy(kept, target, fs::copy_options::recursive, error);
        *copied = !error;
        if (error) *why = "copying " + kept + " to " + target + " failed: " + error.message();
        return true;
    }

    // Keeps a copy of a folder just made under the key.
    void Keep(const std::string& key, const std::string& made) {
        // Held during the copy too, so that two threads can neither make folder_ twice nor take
        // the same number for a copy.
        std::lock_guard<std::mutex> lock(mutex_);
        if (kept_.count(key) != 0) return;
        if (folder_.empty()) {
            const char* tmp = std::getenv("TMPDIR");
            std::string pattern =
                std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/ax_prepared_XXXXXX";
            if (::mkdtemp(pattern.data()) == nullptr) return;
            folder_ = pattern;
            owner_ = ::getpid();
        }
        // Copies are numbered by how many are kept: the first is 0, the next 1. After a failed
        // copy the remains are removed and kept_ has not grown, so the number is free again.
        const std::string copy = folder_ + "/" + std::to_string(kept_.size());
        std::error_code error;
        fs::copy(made, copy, fs::copy_options::recursive, error);
        if (error) {
            fs::remove_all(copy, error);
            return;
        }
        // Entered last, so that CopyTo does not find a copy that failed halfway.
        kept_[key] = copy;
    }

private:
    std::mutex mutex_;
    std::string folder_;
    pid_t owner_ = -1;
    std::map<std::string, std::string> kept_;
};

PreparedFolders& Prepared() {
    static PreparedFolders prepared;
    return prepared;
}

// For "/a/b//" this gives "/a/b", while "/" stays as it is. Without it parent_path of "/a/b/"
// would be "/a/b" itself, and CopyTo would make the target before copying.
std::string WithoutTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// Makes the server database of a new data folder: a copy of one made
// earlier in this process, else made new (and kept). A data folder the test
// made itself is left to the server database as it stands.
bool CreateServerDatabase(const std::string& dataFolder, std::string* why) {
    const std::string folder = WithoutTrailingSlash(dataFolder);
    std::error_code error;
    if (fs::exists(folder, error) || error) return true;
    bool copied = false;
    // True from CopyTo means that a kept folder was found, not that the copy worked; a failed copy
    // ends here with *why set.
    if (Prepared().CopyTo("server", folder, &copied, why)) return copied;
    fs::create_directories(folder, error);
    CAmbrixServerDB db;
    if (!db.Initialize(Text(folder), true)) {
        *why = "cannot create the server database in " + folder;
        return false;
    }
    db.CloseAllDatabases();
    Prepared().Keep("server", folder);
    return true;
}

// Creates the project database of the name, with the login as its
// administrator, in the server database's projects folder: a copy of one
// made earlier in this process for that login, else made new (and kept).
bool CreateProject(CAmbrixServerDB& db, const std::string& name, const std::string& login, std::string* why) {
    CAXString path;
    db.GetFullDbPath(name.c_str(), path);
    const std::string folder = WithoutTrailingSlash(path.GetCString());
    // Only a plain name is copied: the server database judges any other.
    const bool plain =
        !name.empty() &&
        name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 _-") ==
            std::string::npos;
    bool copied = false;
    // The key names the login but not the project: a project first made as "One" also serves for
    // "Two" when both have the same administrator.
    if (plain && !folder.empty() && Prepared().CopyTo("project " + login, folder, &copied, why))
        return copied;
    const uint8_t created = db.CreateNewDatabase(name.c_str(), false, 0, login.c_str());
    if (created != 0) {
        *why = "creating the project " + name + " gave " + std::to_string(created);
        return false;
    }
    Prepared().Keep("project " + login, folder);
    return true;
}

}  // namespace

TwoServers::TwoServers(std::string folder, ServerPrograms programs)
    : folder_(std::move(folder)), programs_(std::move(programs)) {}

TwoServers::~TwoServers() {
    // After an earlier Stop both process ids are -1 and this does nothing; else the programs are
    // ended here and the result is dropped.
    Stop();
}

bool TwoServers::StartChild(const std::string& program, pid_t* pid, int* out, int* port, std::string* why) {
    *pid = children_.Start({program}, out, program == programs_.server && serverErrorsInOutput_);
    if (*pid <= 0) {
        *why = "cannot start " + program;
        return false;
    }
    std::string seen;
    *port = ReadListeningPort(*out, &seen);
    // The program has started, and *pid stays set on this failure, so that Stop still ends it.
    if (*port <= 0) {
        *why = program + " did not say where it listens: " + seen;
        return false;
    }
    // Begins the text anew with this run's first output, so ServerOutput covers the latest
    // successful start only.
    if (program == programs_.server) serverSeen_ = seen;
    return true;
}

bool TwoServers::StartDirectory(std::string* why) {
    // The child takes its environment over when it starts, so the variable need be set only until
    // this method returns.
    ScopedEnv registry("AX_REGISTRY_ROOT", (folder_ + "/registry").c_str());
    std::vector<std::unique_ptr<ScopedEnv>> env;
    directoryPort_ =
        StartDirectoryServer(children_, programs_.directory, programs_.dtd, folder_ + "/directory", 0, env,
                             why, &directoryPid_, &discoveryPort_, !productHashing_);
    return directoryPort_ > 0;
}

// Needs directoryPort_, so it runs after the directory server is up. The normal and the Reboot
// values get the same ports and address, and with productHashing_ the line for
// PasswordHashIterations is left out. The extra lines come last, after the values named here.
void TwoServers::WriteServerRegistry(const std::string& extraLines, int serverPort) {
    const std::string port = std::to_string(directoryPort_);
    const std::string own = std::to_string(serverPort);
    WriteValues(folder_ + "/" + kServerKey,
                "dword\tServerPort\t" + own + "\ndword\tRebootServerPort\t" + own +
                    "\ndword\tDirectoryServerPort\t" + port + "\ndword\tRebootDirectoryServerPort\t" + port +
                    "\nstring\tDirectoryServerAddress\t127.0.0.1\n"
                    "string\tRebootDirectoryServerAddress\t127.0.0.1\n"
                    "string\tListenAddress\t127.0.0.1\n" +
                    (productHashing_
                         ? std::string()
                         : std::string("dword\tPasswordHashIterations\t") + kCheapHashIterations + "\n") +
                    extraLines);
}

bool TwoServers::PrepareServerDatabase(const TwoServersSetup& setup, const std::string& communication,
                                       std::string* why) {
    if (!CreateServerDatabase(DataFolder(), why) ||
        !StoreCommunicationPassword(DataFolder(), Text(communication), why))
        return false;
    localAdminPassword_ = kDefaultLocalAdminPassword;
    if (setup.drawLocalAdminPassword) {
        CAXString drawn;
        if (!DrawUserPassword(drawn, why) || !StoreLocalAdminPassword(DataFolder(), drawn, why)) return false;
        localAdminPassword_ = drawn.GetCString();
    }
    CAmbrixServerDB db;
    // The projects get what the server program would give them: the event
    // pictures beside it.
    db.SetProgramFolder(std::filesystem::path(programs_.server).parent_path().string());
    if (!db.Initialize(Text(DataFolder()), true)) {
        *why = "cannot open the server database in " + DataFolder();
        return false;
    }
    bool ok = true;
    if (setup.encryption || setup.logToStartupLog || setup.queueMail) {
        CServerDbOptions options;
        ok = db.ReadServerDbOptions(options);
        if (setup.encryption) options.m_useEncryption = true;
        if (setup.logToStartupLog) options.m_writeAllToStartupLog = true;
        if (setup.queueMail) {
            options.m_smtpEnabled = true;
            options.m_smtpPaused = true;
            options.m_smtpHost.Assign("127.0.0.1");
        }
        ok = ok && db.SaveServerDbOptions(options);
        if (!ok) *why = "cannot set the server options";
    }
    if (ok && setup.queueMails) {
        CAXMailMessageList queue;
        setup.queueMails(queue);
        ok = db.SaveMailMessageList(queue);
        if (!ok) *why = "cannot queue the mails";
    }
    std::vector<std::string> projects;
    // The main project comes first; an empty name stands for none. Each project is made, changed
    // and only then recorded in the server database, so one whose filling fails gets no record.
    if (!setup.project.empty()) projects.push_back(setup.project);
    projects.insert(projects.end(), setup.moreProjects.begin(), setup.moreProjects.end());
    projectIds_.clear();
    for (const std::string& name : projects) {
        // Failures leave the loop rather than the method, so that db is still closed below.
        if (!ok) break;
        if (!CreateProject(db, name, login_, why)) {
            ok = false;
            break;
        }
        if (setup.fillProject || setup.queueMail) {
            CAXString path;
            db.GetFullDbPath(name.c_str(), path);
            std::string folder = path.GetCString();
            if (folder.empty() || folder.back() != '/') folder += '/';
            if (setup.queueMail) ok = LetProjectSendMail(folder, why);
            if (ok && setup.fillProject) {
                ok = setup.fillProject(folder);
                if (!ok) *why = "filling the project " + name + " failed";
            }
            if (!ok) break;
        }
        CAXDbProject project;
        // -1 marks a project that has no record yet; the save answers with the id it got, or a
        // negative number when it failed.
        project.m_recordId = -1;
        project.m_description.Assign(name.c_str());
        project.m_folder.Assign(name.c_str());
        CAXString path;
        bool opened = false;
        int32_t status = 0;
        const int32_t id = db.SaveDbProjectRecord(project, path, opened, status);
        ok = id >= 0;
        if (!ok) *why = "cannot add the project " + name + " to the server database";
        projectIds_[name] = id;
    }
    if (!setup.project.empty()) projectId_ = ProjectIdOf(setup.project);
    db.CloseAllDatabases();
    return ok;
}

int32_t TwoServers::ProjectIdOf(const std::string& name) const {
    const auto found = projectIds_.find(name);
    return found != projectIds_.end() ? found->second : -1;
}

bool TwoServers::Start(const TwoServersSetup& setup, std::string* why) {
    // Kept in fields first, because StartDirectory, WriteServerRegistry and StartChild read them,
    // some of them again on a restart.
    login_ = setup.login;
    productHashing_ = setup.productPasswordHashing;
    serverErrorsInOutput_ = setup.serverErrorsInOutput;
    if (productHashing_) cheapHashes_.reset();
    CAXString drawn;
    if (!DrawUserPassword(drawn, why)) return false;
    password_ = drawn.GetCString();
    CAXString communication;
    // The directory server's own values go first: its start adds its port.
    if (!setup.directoryRegistryLines.empty() &&
        !WriteValues(folder_ + "/" + kDirectoryServerKey, setup.directoryRegistryLines)) {
        *why = "cannot write the directory server's registry key";
        return false;
    }
    // The chain stops at the first failure. The communication password set in the directory here
    // is the one PrepareServerDatabase stores in the server database later, so that both programs
    // hold the same.
    if (!StartDirectory(why) || !DrawCommunicationPassword(communication, why) ||
        !SetUpDirectory(directoryPort_, communication.GetCString(), {}, why) ||
        !AddDirectoryUser(login_, password_, why, setup.loginDenied,
                          setup.queueMail ? login_ + "@example.com" : std::string()))
        return false;
    for (const std::string& other : setup.otherUsers) {
        // A user missing from otherUsersDenied gets "1,2" as the denied value. Each of these users
        // has a drawn password of its own, which the test gets through PasswordOf.
        const auto denied = setup.otherUsersDenied.find(other);
        if (!DrawUserPassword(drawn, why) ||
            !AddDirectoryUser(other, drawn.GetCString(), why,
                              denied != setup.otherUsersDenied.end() ? denied->second : "1,2"))
            return false;
        otherPasswords_[other] = drawn.GetCString();
    }
    communicationPassword_ = communication.GetCString();
    if (!PrepareServerDatabase(setup, communication.GetCString(), why)) return false;
    registryLines_ = setup.serverRegistryLines;
    // The port has to be known before the server runs, because the registry values tell the server
    // its port; the hold stays in place after Start returns.
    serverPortHold_ = std::make_unique<ReservedLoopbackPort>();
    if (serverPortHold_->Port() == 0) {
        *why = "no port on 127.0.0.1 could be held for the product server";
        return false;
    }
    WriteServerRegistry(registryLines_, serverPortHold_->Port());
    return StartServer(why);
}

// Starts with the registry values as they stand. A server that ended by itself still counts as
// running here until Stop, StopServerWithin or KillServer has reset serverPid_.
bool TwoServers::RestartServer(std::string* why) {
    if (serverPid_ > 0) {
        *why = "the product server still runs";
        return false;
    }
    return StartServer(why);
}

bool TwoServers::RestartDirectory(std::string* why) {
    if (directoryPid_ > 0) {
        *why = "the directory server still runs";
        return false;
    }
    ScopedEnv registry("AX_REGISTRY_ROOT", (folder_ + "/registry").c_str());
    std::vector<std::unique_ptr<ScopedEnv>> env;
    const int port = StartDirectoryServer(children_, programs_.directory, programs_.dtd, folder_ + "/directory",
                                          directoryPort_, env, why, &directoryPid_, &discoveryPort_,
                                          !productHashing_);
    if (port <= 0) return false;
    // The product server's registry values name the old port, so a directory server that came up
    // on another would not be found there.
    if (port != directoryPort_) {
        *why = "the directory server listens on " + std::to_string(port) + ", not on its port";
        return false;
    }
    return true;
}

void TwoServers::KillServer() {
    if (serverPid_ <= 0) return;
    // SIGKILL leaves the server no chance to finish its work, so its files stay as they were at
    // that moment.
    children_.Stop(serverPid_, SIGKILL);
    serverPid_ = -1;
}

// Unlike RestartServer, it kills a running server and rewrites the registry values, now with the
// port the server itself reported. The kill comes first, so that the port is given up and the
// values do not change under a running server.
bool TwoServers::StartServerAgain(std::string* why) {
    KillServer();
    WriteServerRegistry(registryLines_, serverPort_);
    return StartServer(why);
}

bool TwoServers::StartServer(std::string* why) {
    // An earlier run's output pipe stays with children_, which closes it at its end.
    serverOut_ = -1;
    // These variables go back to their old values when the method returns, after the child has
    // started and named its port. The server's TMPDIR is made just before it is set; on a restart
    // the folder is already there and the failed mkdir does not matter.
    ScopedEnv registry("AX_REGISTRY_ROOT", (folder_ + "/registry").c_str());
    ScopedEnv dataFolder("AX_SERVER_DIR", DataFolder().c_str());
    ::mkdir(ServerTempFolder().c_str(), 0700);
    ScopedEnv temp("TMPDIR", ServerTempFolder().c_str());
    ScopedEnv units("AX_SYSTEMD_UNIT_DIR", (folder_ + "/units").c_str());
    return StartChild(programs_.server, &serverPid_, &serverOut_, &serverPort_, why);
}

bool TwoServers::AddDirectoryUser(const std::string& login, const std::string& password, std::string* why,
                                  const std::string& denied, const std::string& email) {
    DirectoryPerson person(login, login, "Tester", password, false, denied);
    person.email = email;
    return AddDirectoryPeople(directoryPort_, {person}, why);
}

// Knows only the users of the setup's otherUsers. The password of the main login is in password_,
// and a user added through AddDirectoryUser directly is not recorded; such logins give an empty
// text.
std::string TwoServers::PasswordOf(const std::string& login) const {
    auto found = otherPasswords_.find(login);
    return found != otherPasswords_.end() ? found->second : std::string();
}

// An answer of 0 means that the items could not be read or that there are none, and SaveDefects
// takes it as a failure. The list counts from 1.
int32_t FirstDefectTypeId(CAmbrixDatabase& db) {
    CFieldItemNameList types(AXFourCC("type"), 0);
    if (!db.ReadFieldItemsIntoItemList(&types, db.GetFieldItemTable(AXFourCC("type"))) || types.GetCount() == 0)
        return 0;
    return types.GetItem(1)->GetRecordId();
}

namespace {

// Runs work on the project database in the folder (while no server has it
// open), closing it afterwards: work's answer, or false with *why when the
// database does not open.
template <class Work>
bool OnProjectDatabase(const std::string& projectFolder, std::string* why, Work work) {
    CAmbrixDatabase db;
    int32_t status = 1;
    bool repair = false;
    if (!db.Initialize(projectFolder.c_str(), &status, true) || !db.OpenDatabaseTables(&repair)) {
        *why = "cannot open the project database in " + projectFolder;
        return false;
    }
    // The answer is held while the tables are closed, so they are closed whether work succeeded or
    // not. Work must not keep anything that points into db, which ends with this function.
    const bool ok = work(db);
    db.CloseDatabaseTables();
    db.UnitializeDatabaseTables();
    return ok;
}

// Saves the defects (summary and description each) into the project database in the folder.
bool SaveDefects(const std::string& projectFolder, const std::vector<std::pair<std::string, std::string>>& texts,
                 std::string* why) {
    return OnProjectDatabase(projectFolder, why, [&](CAmbrixDatabase& db) {
        // The defects hold what the project requires of a defect, so that a client may save them again.
        const int32_t type = FirstDefectTypeId(db);
        bool ok = type != 0;
        if (!ok) *why = "the project has no defect types";
        // Stops at the first defect that fails; those before it stay saved. The message counts
        // from 1, so i = 0 is reported as defect 1.
        for (size_t i = 0; i < texts.size() && ok; ++i) {
            CDefect defect;
            defect.m_summary.Assign(texts[i].first.c_str());
            if (!texts[i].second.empty()) {
                // The description is the first finder's, of which the defect keeps a copy.
                auto* found = new CReportedByRecord();
                found->m_foundBy = 1;
                found->m_description.Assign(texts[i].second.c_str());
                defect.AddReportedBy(found, true);
                defect.m_description.Assign(texts[i].second.c_str());
            }
            defect.m_enteredBy = 1;
            defect.m_type = type;
            ok = db.SaveDefectRecord(&defect, true) != -1;
            if (!ok) *why = "saving defect " + std::to_string(i + 1) + " failed";
        }
        return ok;
    });
}

}  // namespace

bool AddDefects(const std::string& projectFolder, int count, std::string* why) {
    std::vector<std::pair<std::string, std::string>> texts;
    // For count 2 the summaries are "Defect 1 of the test project" and "Defect 2 of the test
    // project". The empty description makes SaveDefects leave out the finder's record. A count of
    // 0 saves nothing, but the project must still open and have a defect type.
    for (int i = 1; i <= count; ++i) texts.emplace_back("Defect " + std::to_string(i) + " of the test project", "");
    return SaveDefects(projectFolder, texts, why);
}

bool AddDefect(const std::string& projectFolder, const std::string& summary, const std::string& description,
               std::string* why) {
    return SaveDefects(projectFolder, {{summary, description}}, why);
}

bool AddCustomerAndTask(const std::string& projectFolder, const CustomerAndTask& records, std::string* why) {
    return OnProjectDatabase(projectFolder, why, [&](CAmbrixDatabase& db) {
        CUser customer;
        customer.IsCustomer = 1;
        customer.Company.Assign(records.company.c_str());
        customer.FirstName.Assign(records.firstName.c_str());
        customer.LastName.Assign(records.lastName.c_str());
        bool ok = db.SaveUserRecord(&customer, false) != -1;
        if (!ok) *why = "saving the customer failed";
        CTask task;
        task.m_itemKind = kTaskReminder;
        task.m_text.Assign(records.taskSummary.c_str());
        task.m_description.Assign(records.taskDescription.c_str());
        task.m_creator = 1;
        task.SetAssignee(1);
        if (ok) {
            ok = db.SaveTaskRecord(&task) != -1;
            if (!ok) *why = "saving the task failed";
        }
        return ok;
    });
}

bool EditUserGroups(const std::string& projectFolder, const std::function<void(CUserGroup&)>& edit,
                    std::string* why) {
    return OnProjectDatabase(projectFolder, why, [&](CAmbrixDatabase& db) {
        CUserGroupList groups;
        CUserList users;
        bool ok = db.ReadAllUserGroupsIntoUserGroupList(&groups) && db.ReadAllUsersIntoUserList(&users, nullptr);
        if (!ok) *why = "reading the user groups and users failed";
        for (int32_t i = 1; ok && i <= groups.GetCount(); ++i) {
            auto* group = dynamic_cast<CUserGroup*>(groups.GetItem(i));
            if (group == nullptr) continue;
            // A save makes the members what the group lists: its users stay.
            for (int32_t u = 1; u <= users.GetCount(); ++u)
                if (const CUser* user = users.GetUser(u); user != nullptr && user->idUsrGroup == group->m_recordId)
                    group->AddMemberId(user->m_recordId);
            // Runs with the members already listed, so edit can see them and change them. Each
            // group is saved before the next is touched: a failure leaves the earlier ones
            // changed.
            edit(*group);
            ok = db.SaveUserGroupRecord(group) != -1;
            if (!ok) *why = "saving a user group failed";
        }
        return ok;
    });
}

bool AddUserGroup(const std::string& projectFolder, const std::string& name, std::string* why) {
    return OnProjectDatabase(projectFolder, why, [&](CAmbrixDatabase& db) {
        CUserGroupList groups;
        bool ok = db.ReadAllUserGroupsIntoUserGroupList(&groups) && groups.GetCount() > 0;
        if (ok) {
            // A copy of the first group gives the new one the settings of a group the project
            // already has. The record id of -1 has it saved as a new group, and ClearMembers keeps
            // the save from giving it the members listed in the copy.
            std::unique_ptr<CUserGroup> group(dynamic_cast<CUserGroup*>(groups.GetItem(1)->Clone()));
            group->m_recordId = -1;
            group->Name.Assign(name.c_str());
            group->ClearMembers();
            ok = db.SaveUserGroupRecord(group.get()) != -1;
        }
        if (!ok) *why = "cannot add the user group " + name;
        return ok;
    });
}

namespace {

// Opens the project database in the folder, hands its options to use and,
// with save, stores them again.
bool WithProjectOptions(const std::string& projectFolder, const std::function<void(CAXDbOptions&)>& use, bool save,
                        std::string* why) {
    // One message covers both faults, reading and saving. The callback has no way to refuse:
    // whatever it leaves in options is stored when save is set.
    return OnProjectDatabase(projectFolder, why, [&](CAmbrixDatabase& db) {
        CAXDbOptions options;
        bool ok = db.ReadAXDbOptions(options);
        if (ok) {
            use(options);
            if (save) ok = db.SaveAXDbOptions(options);
        }
        if (!ok) *why = "cannot read or save the options of the project in " + projectFolder;
        return ok;
    });
}

}  // namespace

bool EditProjectOptions(const std::string& projectFolder, const std::function<void(CAXDbOptions&)>& edit,
                        std::string* why) {
    return WithProjectOptions(projectFolder, edit, true, why);
}

bool ReadProjectOptions(const std::string& projectFolder, CAXDbOptions* options, std::string* why) {
    // Copied out inside the callback, because the stored options live only as long as the call
    // that reads them.
    return WithProjectOptions(projectFolder, [options](CAXDbOptions& stored) { stored.CopyTo(*options); }, false, why);
}

bool AddProjectUsers(const std::string& projectFolder, const std::vector<std::string>& logins,
                     int recordsPerPage, std::string* why) {
    return OnProjectDatabase(projectFolder, why, [&](CAmbrixDatabase& db) {
        CUserList users;
        bool ok = db.ReadAllUsersIntoUserList(&users, nullptr) && users.GetCount() > 0;
        // The project's first user is the pattern for the new ones, who take over from it whatever
        // is not set below.
        CUser* admin = ok ? static_cast<CUser*>(users.GetItem(1)) : nullptr;
        for (size_t i = 0; ok && i < logins.size(); ++i) {
            std::unique_ptr<CUser> user(static_cast<CUser*>(admin->Clone()));
            user->m_recordId = -1;
            user->LoginName.Assign(logins[i].c_str());
            user->FirstName.Assign(logins[i].c_str());
            if (CUserDisplaySettings* settings = user->GetDisplaySettings()) {
                // The settings have a record id of their own, so they too need -1 to be saved as
                // new and not over those of the first user. A recordsPerPage of 0 or less keeps
                // the first user's value; a larger one must fit an int16_t.
                settings->m_recordId = -1;
                if (recordsPerPage > 0) settings->m_recordsPerPage = static_cast<int16_t>(recordsPerPage);
            }
            ok = db.SaveUserRecord(user.get(), true) != -1;
        }
        if (!ok) *why = "cannot add the users to the project";
        return ok;
    });
}

bool TwoServers::QueuedMailSubjects(std::vector<std::string>* subjects, std::string* why) const {
    CAmbrixServerDB db;
    if (!db.Initialize(Text(DataFolder()), false)) {
        *why = "cannot open the server database in " + DataFolder();
        return false;
    }
    CAXMailMessageList queue;
    const bool ok = db.ReadAllMailMessagesIntoList(queue);
    for (int32_t i = 1; ok && i <= queue.GetCount(); ++i) subjects->push_back(queue.GetAt(i)->m_subject.GetCString());
    if (!ok) *why = "cannot read the mail queue";
    db.CloseAllDatabases();
    return ok;
}

int TwoServers::StopServerWithin(int limitSeconds) {
    return StopChildWithin(&serverPid_, limitSeconds);
}

int TwoServers::StopDirectoryWithin(int limitSeconds) {
    return StopChildWithin(&directoryPid_, limitSeconds);
}

// Takes the field's address so that it can reset the process id, which it does whatever the wait
// gave; RestartServer or RestartDirectory is possible afterwards. The answer is -1 when nothing
// was running.
int TwoServers::StopChildWithin(pid_t* pid, int limitSeconds) {
    if (*pid <= 0) return -1;
    ::kill(*pid, SIGTERM);
    const int status = children_.WaitWithin(*pid, limitSeconds);
    *pid = -1;
    return status;
}

std::string TwoServers::ServerOutput() {
    if (serverOut_ < 0) return serverSeen_;
    char buf[4096];
    for (;;) {
        pollfd p{serverOut_, POLLIN, 0};
        // A timeout of 0 takes only what is already in the pipe, so a quiet server does not hold
        // the caller up. When the server has ended, poll still reports the pipe, and the read of 0
        // bytes ends the loop.
        if (::poll(&p, 1, 0) != 1) break;
        const ssize_t n = ::read(serverOut_, buf, sizeof buf);
        if (n <= 0) break;
        serverSeen_.append(buf, static_cast<size_t>(n));
    }
    return serverSeen_;
}

std::string TwoServers::StartupLog() const {
    std::ifstream in(DataFolder() + "/Startup.log", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int TwoServers::StartupLogCount(const std::string& text) const {
    const std::string log = StartupLog();
    int count = 0;
    // Goes on behind each match, so matches do not overlap: "aa" in "aaaa" is found at 0 and at 2
    // and counts 2. The text must have at least one character, since its length is what moves the
    // search on.
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + text.size())) ++count;
    return count;
}

bool TwoServers::StartupLogGets(const std::string& text) const {
    // The server writes the log itself: looked at until the text is there.
    for (int i = 0; i < 12000; ++i) {
        // 12000 looks with 10 ms after each make at least 120 seconds before it gives up. The
        // whole log is searched each time, so text from an earlier run counts as well.
        if (StartupLog().find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

bool TwoServers::Stop() {
    bool ok = true;
    if (serverPid_ > 0) ok = children_.Stop(serverPid_, SIGTERM) == 0;
    // The call stands before "&& ok" so that the directory server is stopped even when the product
    // server ended badly. With nothing running, Stop answers true.
    if (directoryPid_ > 0) ok = children_.Stop(directoryPid_, SIGTERM) == 0 && ok;
    serverPid_ = directoryPid_ = -1;
    return ok;
}

// ---------------------------------------------------------------- TrackerClient

namespace {

// Connect with key value 0: no session cipher offered.
class PlainConnect : public CAXRequestConnect {
public:
    bool Write(CAXReqBuffer& buffer) override {
        SetKeyValue(0);
        return CAXRequestConnect::Write(buffer);
    }
};

template <class Response>
std::unique_ptr<Response> As(std::unique_ptr<CAXRequestResponse> answer) {
    auto* typed = dynamic_cast<Response*>(answer.get());
    // A missing answer and one of another class both give null; the latter is destroyed with
    // answer. The release comes only after the cast succeeded, so that two pointers do not own one
    // object.
    if (typed == nullptr) return nullptr;
    answer.release();
    return std::unique_ptr<Response>(typed);
}

}  // namespace

TrackerClient::TrackerClient(int port) : port_(port) {
    // A client reads every response as its own class (the server's factory
    // reads some as plain responses).
    RegisterAllMessages();
    connection_.SetMessageFactory(nullptr);
    connection_.CreateSocket(true);
    // The folder belongs to the client and goes with it, so a test has to read received payload
    // files while the client lives.
    received_ = std::make_unique<TempFolder>("ax_received");
    if (connection_.GetSocket() != nullptr) connection_.GetSocket()->SetPayloadFolder(received_->Path());
}

TrackerClient::~TrackerClient() = default;

std::unique_ptr<CAXRequestResponse> TrackerClient::Ask(CAXRequest& request) {
    std::unique_ptr<CAXRequestResponse> answer;
    // Transact's own result is not used: the caller gets whatever it put into answer, and null
    // when it put nothing there.
    connection_.Transact(&request, answer);
    return answer;
}

std::unique_ptr<CAXRequestResponse> TrackerClient::Ask(CAXRequest& request, std::vector<std::string>& progressTexts) {
    std::unique_ptr<CAXRequestResponse> answer;
    connection_.Transact(&request, answer, [&](CAXRequest* notice) {
        auto* status = dynamic_cast<CAXRequestResponse*>(notice);
        if (status != nullptr && status->GetText().GetCString() != nullptr)
            progressTexts.push_back(status->GetText().GetCString());
    });
    return answer;
}

std::unique_ptr<CAXRequestConnectResp> TrackerClient::Connect(uint16_t kind, bool offerKey) {
    // Null stands for two cases the caller cannot tell apart: no connection, or an answer that is
    // not a connect response.
    if (!connection_.Connect("127.0.0.1", port_)) return nullptr;
    std::unique_ptr<CAXRequestConnect> connect =
        offerKey ? std::make_unique<CAXRequestConnect>() : std::make_unique<PlainConnect>();
    connect->SetClientKind(kind);
    return As<CAXRequestConnectResp>(Ask(*connect));
}

bool TrackerClient::IsEnciphering() const {
    return connection_.GetSocket() != nullptr && connection_.GetSocket()->IsEnciphering();
}

std::unique_ptr<CAXRequestLogonResp> TrackerClient::LogOn(int32_t databaseId, const std::string& login,
                                                          const std::string& password) {
    CAXRequestLogon logon;
    logon.m_databaseId = databaseId;
    logon.m_userName.Assign(login.c_str());
    logon.m_password.Assign(password.c_str());
    auto answer = As<CAXRequestLogonResp>(Ask(logon));
    // Only an answer without the error flag gives the connection a session id. A refused logon is
    // still returned, so that the test can look at it.
    if (answer && !answer->HasFlags(CAXRequest::kFlagError)) connection_.SetSessionId(answer->GetSessionId());
    return answer;
}

std::unique_ptr<CAXRequestGetRecordListResp> TrackerClient::List(int32_t kind) {
    CAXRequestGetRecordList list;
    list.m_kind = kind;
    list.m_firstRow = 1;
    return As<CAXRequestGetRecordListResp>(Ask(list));
}

std::unique_ptr<CAXRequestResponse> TrackerClient::LogOff() {
    CAXRequestLogoff logoff;
    auto answer = Ask(logoff);
    // Takes the session off the connection only when the answer has no error flag; after a refusal
    // the session id stays as it was.
    if (answer && !answer->HasFlags(CAXRequest::kFlagError)) {
        connection_.SetLoggedOn(false);
        connection_.SetSessionId(-1);
    }
    return answer;
}

std::unique_ptr<CAXRequestResponse> TrackerClient::Handshake() {
    CAXRequestHandshake handshake;
    return Ask(handshake);
}

std::string TrackerClient::StatusText() {
    CAXString text;
    connection_.GetStatusText(text);
    return text.GetCString();
}

}  // namespace ax::testing
