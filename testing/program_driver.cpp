/*
 * Launches a Qt program as a child process and steers it over a Unix socket, with one line of
 * compact JSON per request and per answer. Start has to succeed first: it listens, forks, accepts
 * the connection and reads a greeting. Requests then go through Ask, which writes with Send, reads
 * with ReadLine and matches answers by id. WaitFor polls State until a condition holds, and the
 * other waits for dialogs build on it. Alive both tests for and reaps the child, so waits that
 * consult it stop early when the program ends.
 */
#include "testing/program_driver.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include <QJsonDocument>

#include "testing/child_processes.h"

extern char** environ;

namespace ax::testing {

namespace {

// Bounds the wait for the connection and, separately, each wait for a line, so Start may take up
// to 120 seconds twice.
constexpr int kAnswerLimitMs = 120000;
constexpr int kPollMs = 20;

// The compact form holds no raw line break, and breaks inside strings are escaped, which is what
// lets a newline mark the end of a message.
std::string Text(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

}  // namespace

// A path fixed at build time wins; otherwise the environment is read at run time, and an unset
// variable gives an empty string.
std::string ProgramAgentPluginPath() {
#ifdef AX_PROGRAM_AGENT_DIR
    return AX_PROGRAM_AGENT_DIR;
#else
    const char* dir = std::getenv("AX_PROGRAM_AGENT_DIR");
    return dir != nullptr ? dir : "";
#endif
}

ProgramDriver::ProgramDriver(std::string program, std::vector<std::string> arguments, std::string folder,
                             std::map<std::string, std::string> environment)
    : program_(std::move(program)),
      arguments_(std::move(arguments)),
      folder_(std::move(folder)),
      environment_(std::move(environment)) {}

// Only a positive pid_ may be signalled: kill with -1 would reach every process the caller is
// allowed to signal. SIGKILL also ends a program that Pause has stopped, so the waitpid after it
// cannot hang on one.
ProgramDriver::~ProgramDriver() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    if (connection_ >= 0) ::close(connection_);
    if (listener_ >= 0) ::close(listener_);
    if (!socketPath_.empty()) ::unlink(socketPath_.c_str());
}

bool ProgramDriver::Start(std::string* why) {
    // A socket's path is short; a long folder gets one under /tmp.
    socketPath_ = folder_ + "/agent.sock";
    // The size test leaves room for the terminating zero: with the 108 bytes Linux gives sun_path,
    // 107 characters fit and 108 go to /tmp. The unlink that follows clears a leftover file, since
    // bind fails on an existing path.
    if (socketPath_.size() >= sizeof(sockaddr_un{}.sun_path))
        socketPath_ = "/tmp/ax-agent-" + std::to_string(::getpid()) + "-" + std::to_string(nextId_++) + ".sock";
    ::unlink(socketPath_.c_str());
    logPath_ = folder_ + "/program.log";
    // Close-on-exec keeps the listening socket out of the launched program.
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath_.c_str(), sizeof address.sun_path - 1);
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 1) != 0) {
        *why = "cannot listen on " + socketPath_ + ": " + std::strerror(errno);
        return false;
    }

    // Collecting the variables in a map makes a later assignment replace an inherited one instead
    // of adding a second entry of the same name.
    std::map<std::string, std::string> environment;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        // Splits at the first equals sign, as a value may contain more: "A=b=c" becomes the name
        // "A" with the value "b=c".
        const size_t eq = entry.find('=');
        if (eq != std::string::npos) environment[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    environment["QT_QPA_PLATFORM"] = "offscreen";
    environment["QT_PLUGIN_PATH"] = ProgramAgentPluginPath();
    // Qt takes the text after the colon as the plugin's specification, which is how the agent
    // learns where to connect.
    environment["QT_QPA_GENERIC_PLUGINS"] = "axprogramagent:" + socketPath_;
    // The caller's variables come last and so override both the inherited ones and the Qt settings
    // above.
    for (const auto& [name, value] : environment_) environment[name] = value;
    std::vector<std::string> envText;
    for (const auto& [name, value] : environment) envText.push_back(name + "=" + value);
    // These pointers refer to the strings in envText, so that vector must stay unchanged until
    // execve. Preparing both arrays before the fork spares the child heap allocations, which could
    // deadlock if another thread held the allocator's lock.
    std::vector<char*> envp;
    for (std::string& e : envText) envp.push_back(e.data());
    envp.push_back(nullptr);
    // The program's own name goes first as argv[0]. execve does not search PATH, so program_ has
    // to be a path.
    std::vector<std::string> argText{program_};
    argText.insert(argText.end(), arguments_.begin(), arguments_.end());
    std::vector<char*> argv;
    for (std::string& a : argText) argv.push_back(a.data());
    argv.push_back(nullptr);

    // Each Start empties the log. This descriptor closes on exec, but the copies dup2 makes as 1
    // and 2 do not inherit that flag and stay open in the program.
    const int log = ::open(logPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (log < 0) {
        *why = "cannot write " + logPath_;
        return false;
    }
    // Taken before the fork, because getpid in the child would return the child's own id.
    const pid_t parent = ::getpid();
    pid_ = ::fork();
    if (pid_ == 0) {
        EndWithParent(parent);
        ::dup2(log, 1);
        ::dup2(log, 2);
        // Changing folder in the child leaves the driver's own folder alone; a relative program_
        // is then resolved from the new one. The exit codes tell the failures apart: 126 for the
        // folder, 127 for execve. _exit skips the exit handlers and buffered output copied from
        // the parent.
        if (!workingFolder_.empty() && ::chdir(workingFolder_.c_str()) != 0) ::_exit(126);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(log);
    if (pid_ < 0) {
        *why = "cannot start " + program_;
        return false;
    }
    // The agent connects as soon as the program's application object exists.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kAnswerLimitMs);
    // Waiting in slices of 100 ms lets a program that crashes at startup be reported almost at
    // once, with its log, instead of after the full limit.
    while (connection_ < 0) {
        if (!Alive()) {
            *why = program_ + " ended before its agent answered: " + Log();
            return false;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            *why = "the agent of " + program_ + " never connected: " + Log();
            return false;
        }
        pollfd p{listener_, POLLIN, 0};
        if (::poll(&p, 1, 100) > 0) connection_ = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    }
    // The greeting's text is not inspected; one complete line is enough.
    std::string hello;
    if (!ReadLine(&hello, kAnswerLimitMs)) {
        *why = "the agent did not greet: " + Log();
        return false;
    }
    return true;
}

// Reaps the child when it has ended, so the exit status is collected once and kept in the fields.
// Later calls return false from the first test.
bool ProgramDriver::Alive() {
    if (pid_ <= 0) return false;
    int status = 0;
    // WNOHANG returns 0 for a running child and also for a stopped one, so a paused program counts
    // as alive.
    const pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == 0) return true;
    if (done == pid_) {
        // An exit with code 3 gives exitStatus_ 3 and signal_ 0; a death by SIGKILL gives -1 and
        // 9.
        exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        signal_ = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    }
    // Once reaped, the id may be reused by the system, so it must not be signalled again.
    pid_ = -1;
    return false;
}

// A request made while the program is stopped gets no answer and waits out the full limit unless
// Resume is called.
bool ProgramDriver::Pause() {
    if (!Alive()) return false;
    if (::kill(pid_, SIGSTOP) != 0) return false;
    // Stopped once the kernel reports it so.
    int status = 0;
    // kill can return before the stop takes effect. WUNTRACED makes waitpid report a stop as well
    // as an end, and WIFSTOPPED tells the two apart.
    return ::waitpid(pid_, &status, WUNTRACED) == pid_ && WIFSTOPPED(status);
}

bool ProgramDriver::Resume() {
    return pid_ > 0 && ::kill(pid_, SIGCONT) == 0;
}

// True means the program ended by itself or was not running; false means it outlived the limit and
// was killed here.
bool ProgramDriver::WaitForEnd(int limitSeconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limitSeconds);
    while (Alive()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            // This waitpid bypasses Alive, so the id has to be cleared by hand.
            pid_ = -1;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
    }
    return true;
}

// Holds what the program has written so far to standard output and standard error; a file that
// cannot be opened gives an empty string.
std::string ProgramDriver::Log() const {
    std::ifstream in(logPath_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool ProgramDriver::Send(const QJsonObject& request) {
    if (connection_ < 0) return false;
    std::string line = Text(request) + "\n";
    size_t done = 0;
    while (done < line.size()) {
        // send may take only part of the line, hence the running offset. Without MSG_NOSIGNAL,
        // writing to a closed connection would raise SIGPIPE and could end the driver's own
        // process.
        const ssize_t n = ::send(connection_, line.data() + done, line.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Bytes after the first newline stay in pending_ for the next call. If {"id":1}, a newline and
// {"id" arrive together, the first object is returned without its newline and {"id" waits for the
// rest.
bool ProgramDriver::ReadLine(std::string* line, int limitMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    for (;;) {
        const size_t end = pending_.find('\n');
        if (end != std::string::npos) {
            *line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            return true;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || connection_ < 0) return false;
        pollfd p{connection_, POLLIN, 0};
        // The cap of 200 ms makes the loop look regularly whether the program still runs, however
        // long the limit is.
        const int ready = ::poll(&p, 1, static_cast<int>(std::min<int64_t>(left.count(), 200)));
        if (ready < 0 && errno != EINTR) return false;
        // Covers a timeout and an interrupted poll. Alive is asked only when nothing is readable,
        // so lines sent just before the program ended are still delivered.
        if (ready <= 0) {
            // A program that ended answers nothing more.
            if (!Alive()) return false;
            continue;
        }
        char buffer[65536];
        const ssize_t n = ::recv(connection_, buffer, sizeof buffer, 0);
        if (n <= 0) {
            ::close(connection_);
            // With the connection marked closed, later Send calls fail at once.
            connection_ = -1;
            return false;
        }
        pending_.append(buffer, static_cast<size_t>(n));
    }
}

// Always returns an object with "ok" false on failure, so callers can read fields without a
// separate check. Only a refusal sent by the agent updates error_; the two failures built here
// leave it as it was.
QJsonObject ProgramDriver::Ask(QJsonObject request) {
    const int id = nextId_++;
    request.insert(QStringLiteral("id"), id);
    std::string line;
    if (!Send(request)) return QJsonObject{{"ok", false}, {"error", "the program is gone"}};
    for (;;) {
        // The full limit applies to each line read, so a skipped answer starts it anew.
        if (!ReadLine(&line, kAnswerLimitMs))
            return QJsonObject{{"ok", false}, {"error", Alive() ? "no answer" : "the program is gone"}};
        const QJsonObject answer = QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
        // Answers to earlier requests are dropped: if request 7 timed out and its answer arrives
        // during request 8, the ids differ and reading goes on.
        if (answer.value("id").toInt() == id) {
            if (!answer.value("ok").toBool()) error_ = Text(request) + " -> " + Text(answer);
            return answer;
        }
    }
}

QJsonObject ProgramDriver::State() {
    return Ask({{"op", "state"}});
}

QJsonObject ProgramDriver::Read(const std::string& name, const std::string& in) {
    return Ask({{"op", "read"}, {"name", QString::fromStdString(name)}, {"in", QString::fromStdString(in)}});
}

// A failed request gives an empty array, just like a menu without items.
QJsonArray ProgramDriver::MenuItems(const std::string& menu) {
    return Ask({{"op", "menu"}, {"menu", QString::fromStdString(menu)}}).value("items").toArray();
}

// A refusal becomes an empty object, so callers can test isEmpty.
QJsonObject ProgramDriver::Popup() {
    const QJsonObject answer = Ask({{"op", "popup"}});
    return answer.value("ok").toBool() ? answer : QJsonObject();
}

bool ProgramDriver::ContextClick(const std::string& name, int row, const std::string& in) {
    return Ask({{"op", "context"}, {"name", QString::fromStdString(name)}, {"row", row}, {"in", QString::fromStdString(in)}})
        .value("ok")
        .toBool();
}

bool ProgramDriver::ChoosePopupItem(const std::string& text) {
    return Ask({{"op", "choose"}, {"text", QString::fromStdString(text)}}).value("ok").toBool();
}

bool ProgramDriver::HoldLibrary(const std::string& path) {
    return Ask({{"op", "hold"}, {"library", QString::fromStdString(path)}}).value("ok").toBool();
}

// Missing keys turn into empty values along the chain, so no dialog, or one of another class,
// gives an empty string.
std::string ProgramDriver::MessageText() {
    const QJsonObject modal = State().value("modal").toObject();
    return modal.value("class").toString() == QLatin1String("QMessageBox") ? modal.value("text").toString().toStdString()
                                                                           : std::string();
}

std::vector<std::string> ProgramDriver::WindowTitles() {
    std::vector<std::string> titles;
    for (const QJsonValue& w : State().value("windows").toArray())
        if (w.toObject().value("visible").toBool()) titles.push_back(w.toObject().value("title").toString().toStdString());
    return titles;
}

bool ProgramDriver::Pick(const std::string& name, const std::string& text, const std::string& in) {
    return Ask({{"op", "pick"}, {"name", QString::fromStdString(name)}, {"text", QString::fromStdString(text)},
                {"in", QString::fromStdString(in)}})
        .value("ok")
        .toBool();
}

bool ProgramDriver::Drag(const std::string& name, const std::string& text, const std::string& in) {
    return Ask({{"op", "drag"},
                {"name", QString::fromStdString(name)},
                {"text", QString::fromStdString(text)},
                {"in", QString::fromStdString(in)}})
        .value("ok")
        .toBool();
}

QJsonArray ProgramDriver::CutTexts(const std::string& in) {
    return Ask({{"op", "cut"}, {"in", QString::fromStdString(in)}}).value("cut").toArray();
}

std::string ProgramDriver::HoverStatus(int id) {
    return Ask({{"op", "hover"}, {"command", id}}).value("status").toString().toStdString();
}

// The enabled flag is written even when the request fails, and is false if the answer lacks it.
bool ProgramDriver::Command(int id, bool* enabled) {
    const QJsonObject answer = Ask({{"op", "command"}, {"command", id}});
    if (enabled != nullptr) *enabled = answer.value("enabled").toBool();
    return answer.value("ok").toBool();
}

bool ProgramDriver::Toolbar(int id, bool* enabled, const std::string& in) {
    const QJsonObject answer = Ask({{"op", "toolbar"}, {"command", id}, {"in", QString::fromStdString(in)}});
    if (enabled != nullptr) *enabled = answer.value("enabled").toBool();
    return answer.value("ok").toBool();
}

bool ProgramDriver::Keys(const std::string& keys, const std::string& name, const std::string& in) {
    return Ask({{"op", "keys"},
                {"keys", QString::fromStdString(keys)},
                {"name", QString::fromStdString(name)},
                {"in", QString::fromStdString(in)}})
        .value("ok")
        .toBool();
}

bool ProgramDriver::EmptyClipboard() {
    return Ask({{"op", "emptyclipboard"}}).value("ok").toBool();
}

// Takes the control's text first, empties the clipboard, then sends both paste shortcuts and
// expects the text to be unchanged after each. The first deviation ends the check and is described
// in error_.
bool ProgramDriver::PasteFromEmptyClipboard(const std::string& name, const std::string& in) {
    const QJsonObject before = Read(name, in);
    if (!before.value("ok").toBool()) return false;
    if (!before.value("visible").toBool()) {
        error_ = "the control " + name + " is not shown";
        return false;
    }
    if (!EmptyClipboard()) return false;
    for (const char* keys : {"Ctrl+V", "Shift+Insert"}) {
        if (!Keys(keys, name, in)) return false;
        // Read once the keys were handled.
        const QJsonObject after = Read(name, in);
        if (!after.value("ok").toBool()) {
            // A lost connection does not set error_, so a program that ended gets its own wording
            // instead of an older message.
            error_ = std::string(keys) + " in " + name + ": " + (Alive() ? error_ : "the program ended");
            return false;
        }
        if (after.value("text") != before.value("text")) {
            error_ = std::string(keys) + " in " + name + " changed \"" +
                     before.value("text").toString().toStdString() + "\" into \"" +
                     after.value("text").toString().toStdString() + "\"";
            return false;
        }
    }
    return true;
}

bool ProgramDriver::Click(const std::string& name, const std::string& in) {
    return Ask({{"op", "click"}, {"name", QString::fromStdString(name)}, {"in", QString::fromStdString(in)}})
        .value("ok")
        .toBool();
}

bool ProgramDriver::Press(const std::string& name, const std::string& in) {
    return Ask({{"op", "press"}, {"name", QString::fromStdString(name)}, {"in", QString::fromStdString(in)}})
        .value("ok")
        .toBool();
}

bool ProgramDriver::Answer(const std::string& button) {
    return Ask({{"op", "answer"}, {"button", QString::fromStdString(button)}}).value("ok").toBool();
}

bool ProgramDriver::Type(const std::string& name, const std::string& text, const std::string& in) {
    return Ask({{"op", "type"},
                {"name", QString::fromStdString(name)},
                {"text", QString::fromStdString(text)},
                {"in", QString::fromStdString(in)}})
        .value("ok")
        .toBool();
}

bool ProgramDriver::Select(const std::string& name, const std::string& text, const std::string& in) {
    return Ask({{"op", "select"},
                {"name", QString::fromStdString(name)},
                {"text", QString::fromStdString(text)},
                {"in", QString::fromStdString(in)}})
        .value("ok")
        .toBool();
}

bool ProgramDriver::Rows(const std::string& name, const std::vector<int>& rows, bool open, const std::string& in) {
    QJsonArray list;
    for (int r : rows) list.append(r);
    return Ask({{"op", "rows"},
                {"name", QString::fromStdString(name)},
                {"rows", list},
                {"open", open},
                {"in", QString::fromStdString(in)}})
        .value("ok")
        .toBool();
}

bool ProgramDriver::CloseWindow(const std::string& in) {
    return Ask({{"op", "close"}, {"in", QString::fromStdString(in)}}).value("ok").toBool();
}

bool ProgramDriver::Resize(const std::string& in, int x, int y, int width, int height) {
    return Ask({{"op", "resize"}, {"in", QString::fromStdString(in)}, {"geometry", QJsonArray{x, y, width, height}}})
        .value("ok")
        .toBool();
}

bool ProgramDriver::Grab(const std::string& file, const std::string& in) {
    return Ask({{"op", "grab"}, {"file", QString::fromStdString(file)}, {"in", QString::fromStdString(in)}})
        .value("ok")
        .toBool();
}

// The limit is checked only after a state has been judged, so even a limit of 0 asks at least
// once.
bool ProgramDriver::WaitFor(const std::function<bool(const QJsonObject& state)>& condition, int limitSeconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limitSeconds);
    // A state seen from a dialog's event loop on its way out may not last:
    // the condition must hold for two answers in a row, the second of which
    // comes once the program is back in the loop it returns to.
    int held = 0;
    for (;;) {
        const QJsonObject state = State();
        if (!state.value("ok").toBool()) {
            error_ = "the program is gone: " + Log();
            return false;
        }
        // Results of true, false, true, true count 1, 0, 1, 2 and succeed on the fourth state.
        held = condition(state) ? held + 1 : 0;
        if (held == 2) return true;
        // The confirming question follows without a pause or a deadline check, so a condition
        // first met right at the limit still gets its second look.
        if (held == 1) continue;
        if (std::chrono::steady_clock::now() >= deadline) {
            error_ = "still waiting; the program shows " + Text(state);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
    }
}

// A state without a modal yields an empty name, so an empty argument would match that too.
bool ProgramDriver::WaitForModal(const std::string& name, int limitSeconds) {
    return WaitFor(
        [&name](const QJsonObject& s) {
            return s.value("modal").toObject().value("name").toString().toStdString() == name;
        },
        limitSeconds);
}

bool ProgramDriver::WaitForNoModal(int limitSeconds) {
    // Tests for the key's absence; a "modal" key holding null would still count as an open dialog.
    return WaitFor([](const QJsonObject& s) { return !s.contains("modal"); }, limitSeconds);
}

// The text comes from a fresh state, and MessageText checks the class as well. An empty result can
// therefore mean a timeout, a dialog already gone or a message without text.
std::string ProgramDriver::WaitForMessage(int limitSeconds) {
    if (!WaitForModal("MessageBox", limitSeconds)) return {};
    return MessageText();
}

}  // namespace ax::testing
