#include "testing/scc_tools.h"

#include <arpa/inet.h>
#include <crypt.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/common/random_bytes.h"
#include "platform/common/run_process.h"

extern char** environ;

namespace ax::testing {

namespace {

bool WriteText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return bool(out);
}

// A file that cannot be opened reads as empty text, so Calls returns no calls while there is no
// record yet.
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

// The path must be absolute, as each step is built from the root: "/t/a/b" makes "/t", "/t/a" and
// "/t/a/b". Folders that already exist are accepted, and doubled slashes are skipped.
bool MakeFolders(const std::string& path) {
    std::string partial;
    std::istringstream parts(path);
    std::string part;
    if (!path.empty() && path[0] == '/') partial = "";
    while (std::getline(parts, part, '/')) {
        if (part.empty()) continue;
        partial += "/" + part;
        if (::mkdir(partial.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
    return true;
}

// Gives a user the whole tree below path.
void ChownTree(const std::string& path, uid_t uid, gid_t gid) {
    ::lchown(path.c_str(), uid, gid);
    struct stat st{};
    // lstat and lchown act on a symbolic link itself, so the change of owner does not follow a
    // link out of the tree.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
    std::string out;
    // The repository is small: list it with find rather than walk it by hand.
    platform::ProcessSpec spec;
    // The top folder already has its new owner, so mindepth leaves it out of the list.
    spec.argv = {"find", path, "-mindepth", "1"};
    platform::ProcessOutcome outcome;
    if (platform::RunProcess(spec, &outcome) != 0) return;
    std::istringstream lines(outcome.output);
    for (std::string line; std::getline(lines, line);) ::lchown(line.c_str(), uid, gid);
}

}  // namespace

int RunCvs(const std::vector<std::string>& args, const std::string& folder, std::string* out,
           const std::string& input) {
    platform::ProcessSpec spec;
    // With -f cvs ignores the user's .cvsrc, whose default options could change what a test sees.
    spec.argv = {"cvs", "-f"};
    spec.argv.insert(spec.argv.end(), args.begin(), args.end());
    spec.workingFolder = folder;
    spec.joinErrors = true;
    spec.input = input;
    platform::ProcessOutcome outcome;
    if (platform::RunProcess(spec, &outcome) != 0) return -1;
    // The text replaces what *out held; when cvs could not be run, *out stays as it was.
    if (out != nullptr) *out = outcome.output;
    return outcome.exitCode;
}

// ---------------------------------------------------------------- repository

bool CvsTestRepository::Init(const std::string& root) {
    root_ = root;
    // The folder has to exist first because cvs is also started in it.
    return MakeFolders(root) && RunCvs({"-d", root, "init"}, root) == 0;
}

bool CvsTestRepository::Import(const std::string& module, const std::map<std::string, std::string>& files,
                               const std::string& scratch) {
    // cvs import takes in whatever lies in its working folder, so files left here by an earlier
    // import of the same module from the same scratch folder would go in as well.
    const std::string source = scratch + "/import-" + module;
    if (!MakeFolders(source)) return false;
    for (const auto& [name, text] : files) {
        // For "src/a.c" the folder "src" is made below the source folder before the file is
        // written.
        const size_t slash = name.rfind('/');
        if (slash != std::string::npos && !MakeFolders(source + "/" + name.substr(0, slash))) return false;
        if (!WriteText(source + "/" + name, text)) return false;
    }
    return RunCvs({"-d", root_, "import", "-m", "first import", module, "vendor", "start"}, source) == 0;
}

bool CvsTestRepository::Checkout(const std::string& module, const std::string& folder, const std::string& name,
                                 const std::string& root) {
    // The -d before the command names the repository; the one after checkout names the folder the
    // working copy goes into.
    return MakeFolders(folder) &&
           RunCvs({"-d", root.empty() ? root_ : root, "checkout", "-d", name, module}, folder) == 0;
}

// ---------------------------------------------------------------- pserver

CvsTestPserver::~CvsTestPserver() {
    Stop();
}

void CvsTestPserver::GiveRepositoryBack() {
    // Only root can give files away, and before Start there is no repository to give.
    if (::geteuid() != 0 || root_.empty()) return;
    if (const passwd* account = ::getpwnam(systemUser_.c_str()))
        ChownTree(root_, account->pw_uid, account->pw_gid);
}

// The repository path follows the port directly, its leading slash being the separator, and the
// port is known only once Start has succeeded.
std::string CvsTestPserver::RootFor(const std::string& user) const {
    return ":pserver:" + user + "@127.0.0.1:" + std::to_string(port_) + root_;
}

bool CvsTestPserver::Start(const std::string& root, const std::string& user, const std::string& password,
                           const std::string& shareFrom, std::string* why) {
    root_ = root;
    const bool asRoot = ::geteuid() == 0;
    const passwd* account = asRoot ? ::getpwnam("nobody") : ::getpwuid(::geteuid());
    if (account == nullptr) {
        *why = "no system account for the pserver";
        return false;
    }
    // The name is copied because a later account lookup may overwrite the record behind the
    // pointer.
    systemUser_ = account->pw_name;

    // The password file of the repository: the CVS user, the password's hash
    // and the system account that does the work.
    unsigned char saltBytes[12];
    ax::platform::RandomBytes(saltBytes, sizeof saltBytes);
    const char* alphabet = "./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    std::string salt = "$6$";
    // The alphabet has 64 characters and 256 is a multiple of 64, so each is equally likely: a
    // byte of 65 gives index 1, the slash.
    for (unsigned char b : saltBytes) salt += alphabet[b % 64];
    crypt_data data{};
    const char* hash = ::crypt_r(password.c_str(), salt.c_str(), &data);
    // Depending on the library, crypt_r reports failure by null or by a string that starts with an
    // asterisk, which must not end up in the password file as a hash.
    if (hash == nullptr || hash[0] == '*') {
        *why = "crypt failed";
        return false;
    }
    // Written before the tree changes owner below, so that this file goes to the pserver's account
    // too.
    if (!WriteText(root + "/CVSROOT/passwd", user + ":" + hash + ":" + systemUser_ + "\n")) {
        *why = "cannot write the password file";
        return false;
    }
    tmp_ = shareFrom + "/pserver-tmp";
    // The pserver may run under another account, so the folder is open to everyone, with the
    // sticky bit, like /tmp. chmod sets this explicitly because MakeFolders creates folders with
    // 0755 at most.
    if (!MakeFolders(tmp_) || ::chmod(tmp_.c_str(), 01777) != 0) {
        *why = "cannot make the pserver's temporary folder";
        return false;
    }
    if (asRoot) {
        // The pserver works as nobody: the repository becomes nobody's, and
        // the folders from the test's own down to it let others pass.
        ChownTree(root, account->pw_uid, account->pw_gid);
        // Climbs from the repository to shareFrom and no further: with "/t/x/repo" and "/t/x" it
        // visits those two and stops at "/t", which is shorter than shareFrom. Each folder gains
        // only the right to pass through, not to list it.
        for (std::string folder = root; folder.size() >= shareFrom.size() && folder.rfind(shareFrom, 0) == 0;) {
            struct stat st{};
            if (::stat(folder.c_str(), &st) == 0 && (st.st_mode & S_IXOTH) == 0)
                ::chmod(folder.c_str(), (st.st_mode & 07777) | S_IXOTH);
            const size_t slash = folder.rfind('/');
            if (slash == std::string::npos || slash == 0) break;
            folder.resize(slash);
        }
    }

    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose a free port, which getsockname then reports.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    // The chain stops at the first call that fails, so errno still belongs to that call.
    // Descriptors opened by then are closed by Stop.
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 16) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        ::pipe2(stopPipe_, O_CLOEXEC) != 0) {
        *why = std::string("cannot listen: ") + std::strerror(errno);
        return false;
    }
    port_ = ntohs(address.sin_port);
    // The socket already listens, so a client may connect as soon as Start returns; the connection
    // waits in the backlog until Serve accepts it.
    thread_ = std::thread([this] { Serve(); });
    return true;
}

void CvsTestPserver::Serve() {
    // Everything the child needs is made before it forks.
    const std::string allow = "--allow-root=" + root_;
    std::vector<std::string> argText = {"/usr/bin/cvs", "-f", allow, "pserver"};
    // These pointers lead into the strings of argText, which must not change from here on. After a
    // fork in a process with several threads the child may make only async-signal-safe calls,
    // which rules out building such lists there.
    std::vector<char*> argv;
    for (std::string& a : argText) argv.push_back(a.data());
    argv.push_back(nullptr);
    // This is the child's whole environment; nothing of the test's own variables is passed on.
    std::vector<std::string> envText = {"TMPDIR=" + tmp_, "PATH=/usr/bin:/bin", "HOME=" + tmp_};
    std::vector<char*> envp;
    for (std::string& e : envText) envp.push_back(e.data());
    envp.push_back(nullptr);
    for (;;) {
        pollfd fds[2] = {{listener_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // Checked before accepting, so a stop wins over connections that are still waiting.
        if (fds[1].revents != 0) return;
        const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) continue;
        const pid_t pid = ::fork();
        if (pid == 0) {
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(connection, 0);
            ::dup2(connection, 1);
            ::dup2(null, 2);
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
        ::close(connection);
        // With the parent's copy of the connection closed, the client sees the end as soon as the
        // child is gone. The pid is kept for Stop to reap.
        if (pid > 0) children_.push_back(pid);
    }
}

void CvsTestPserver::Stop() {
    // The poll in Serve has no timeout, so without this byte the join could wait forever. A second
    // Stop, such as the destructor's after an explicit one, finds no thread, no children and no
    // open descriptors, and does nothing.
    if (thread_.joinable()) {
        const char stop = 1;
        const ssize_t ignored = ::write(stopPipe_[1], &stop, 1);
        (void)ignored;
        thread_.join();
    }
    // Children that ended earlier have not been reaped by Serve, so their pids are still taken and
    // the kill cannot hit an unrelated process.
    for (pid_t pid : children_) {
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
    }
    children_.clear();
    // Closed only after the join, since Serve polls these descriptors.
    for (int* fd : {&listener_, &stopPipe_[0], &stopPipe_[1]}) {
        if (*fd >= 0) ::close(*fd);
        *fd = -1;
    }
}

// ---------------------------------------------------------------- stand-ins

ToolStandins::ToolStandins(const std::string& folder, const std::string& program,
                           const std::vector<std::string>& names)
    : folder_(folder) {
    MakeFolders(folder);
    for (const std::string& name : names) {
        // An existing link of that name is removed first, because symlink does not replace one.
        const std::string link = folder + "/" + name;
        ::unlink(link.c_str());
        if (::symlink(program.c_str(), link.c_str()) != 0) ADD_FAILURE() << "cannot install " << link;
    }
    dir_ = std::make_unique<ScopedEnv>("AX_STANDIN_DIR", folder.c_str());
}

void ToolStandins::Answer(const std::string& name, const std::string& command, const std::string& output,
                          const std::string& errors, int exitCode) const {
    // For name "p4" and command "sync" the files are "p4.sync.out", "p4.sync.err" and
    // "p4.sync.code". Removing the ".hang" file cancels an earlier Hang for the same pair.
    const std::string base = folder_ + "/" + name + "." + command;
    WriteText(base + ".out", output);
    WriteText(base + ".err", errors);
    WriteText(base + ".code", std::to_string(exitCode));
    ::unlink((base + ".hang").c_str());
}

void ToolStandins::Hang(const std::string& name, const std::string& command) const {
    WriteText(folder_ + "/" + name + "." + command + ".hang", "");
}

void ToolStandins::PassThrough(const std::string& name, const std::string& program) const {
    // The file is keyed by the tool's name alone, so it is not tied to one command as the answers
    // are.
    WriteText(folder_ + "/" + name + ".exec", program);
}

std::vector<ToolStandins::Call> ToolStandins::Calls() const {
    // Each call: the name, then " length:bytes" per argument, then "\n";
    // a following "=passfile path mode\n" line notes the password store.
    const std::string text = ReadText(folder_ + "/calls");
    std::vector<Call> calls;
    size_t at = 0;
    while (at < text.size()) {
        // Tested only where an entry begins; an equals sign inside an argument is never looked at,
        // as arguments are skipped by their length.
        if (text[at] == '=') {
            const size_t end = text.find('\n', at);
            std::istringstream note(text.substr(at + 1, end - at - 1));
            std::string kind;
            // The note belongs to the call parsed just before it, and one with no call before it
            // is dropped. "=passfile /t/pw 600" sets passfile to "/t/pw" and the mode to "600".
            if (!calls.empty()) note >> kind >> calls.back().passfile >> calls.back().passfileMode;
            at = end == std::string::npos ? text.size() : end + 1;
            continue;
        }
        Call call;
        const size_t nameEnd = text.find_first_of(" \n", at);
        call.name = text.substr(at, nameEnd - at);
        at = nameEnd;
        while (at < text.size() && text[at] == ' ') {
            // Counting bytes lets an argument hold spaces, colons or newlines: "p4 4:sync 3:a b"
            // gives "sync" and "a b". After the first, the position is that of the space before
            // the 3, where the loop goes on.
            const size_t colon = text.find(':', at + 1);
            const size_t length = std::stoul(text.substr(at + 1, colon - at - 1));
            call.args.push_back(text.substr(colon + 1, length));
            at = colon + 1 + length;
        }
        if (at < text.size() && text[at] == '\n') ++at;
        calls.push_back(std::move(call));
    }
    return calls;
}

}  // namespace ax::testing
