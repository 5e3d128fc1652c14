/*
 * Runs an Xvfb server for a test and drives the programs on it through xdotool, one process per
 * request. Start has to succeed first, because it learns the display name that the later xdotool
 * calls get as DISPLAY. Windows are looked up by exact title and then handled by the id that the
 * wait methods return. Where xdotool cannot do the waiting itself, a search is repeated every 20
 * milliseconds until its answer changes or a deadline on the steady clock has passed.
 */
#include "testing/virtual_display.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "testing/run_program.h"

namespace ax::testing {

namespace {

constexpr const char* kXvfb = "/usr/bin/Xvfb";
constexpr const char* kXDoTool = "/usr/bin/xdotool";
constexpr const char* kTimeout = "/usr/bin/timeout";
constexpr const char* kEnv = "/usr/bin/env";

// The title as a whole-name pattern of xdotool's search (POSIX extended).
std::string ExactTitle(const std::string& title) {
    std::string pattern = "^";
    for (char c : title) {
        // A title is plain text, so a character with a meaning in the pattern gets a backslash:
        // "Save (1)?" becomes "^Save \(1\)\?$". The anchors keep "Save" from matching "Save as".
        if (std::string(".^$*+?()[]{}|\\").find(c) != std::string::npos) pattern += '\\';
        pattern += c;
    }
    return pattern + "$";
}

}  // namespace

VirtualDisplay::~VirtualDisplay() {
    // server_ is -1 until Start launches Xvfb, so an object that was never started has nothing to
    // stop.
    if (server_ > 0) children_.Stop(server_, SIGTERM);
}

bool VirtualDisplay::Start(std::string* why) {
    for (const char* tool : {kXvfb, kXDoTool, kTimeout, kEnv}) {
        if (::access(tool, X_OK) != 0) {
            *why = std::string(tool) + " is missing (scripts/install-deps installs it)";
            return false;
        }
    }
    int out = -1;
    // Xvfb writes the display number it took to its standard output once it
    // accepts connections.
    server_ = children_.Start({kXvfb, "-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"},
                              &out);
    if (server_ < 0) {
        *why = "Xvfb could not be started";
        return false;
    }
    std::string number;
    // Reads byte by byte up to the line end: "99\n" gives number "99" and name_ ":99". The 60
    // seconds apply to the wait for each byte. An output closed by a server that exited ends the
    // loop too, and without a digit Start fails.
    for (;;) {
        pollfd waiting{out, POLLIN, 0};
        if (::poll(&waiting, 1, 60000) <= 0) break;
        char c = 0;
        if (::read(out, &c, 1) != 1 || c == '\n') break;
        number += c;
    }
    if (number.empty()) {
        *why = "Xvfb named no display";
        return false;
    }
    name_ = ":" + number;
    return true;
}

int VirtualDisplay::XDoTool(std::vector<std::string> args, std::string* out, int limitSeconds) {
    // timeout ends an xdotool still waiting after limitSeconds, with a status other than 0. env
    // sets DISPLAY for this one process, so the test's own environment stays as it is.
    std::vector<std::string> argv = {kTimeout, std::to_string(limitSeconds), kEnv, "DISPLAY=" + name_, kXDoTool};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string ignored;
    return RunProgram(argv, out != nullptr ? out : &ignored, &ignored);
}

std::string VirtualDisplay::WaitForWindow(const std::string& title, int limitSeconds) {
    std::string ids;
    if (XDoTool({"search", "--sync", "--onlyvisible", "--name", ExactTitle(title)}, &ids, limitSeconds) != 0)
        return "";
    // xdotool prints one id per line; the first is taken when several windows have the title.
    return ids.substr(0, ids.find('\n'));
}

bool VirtualDisplay::WaitUntilGone(const std::string& title, int limitSeconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limitSeconds);
    // xdotool waits for a window to come, not to go: ask until none answers.
    while (XDoTool({"search", "--onlyvisible", "--name", ExactTitle(title)}) == 0) {
        // Looked at after a search that still found a window, so even a limit of 0 searches once.
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

std::vector<std::string> VirtualDisplay::VisibleWindows(const std::string& title) {
    std::string listed;
    XDoTool({"search", "--onlyvisible", "--name", ExactTitle(title)}, &listed);
    std::vector<std::string> ids;
    for (size_t at = 0; at < listed.size();) {
        // For "12\n34\n" the ids are cut out at 0 and 3; at then becomes 6, the size, which ends
        // the loop. A last line without a line end is taken whole.
        const size_t end = listed.find('\n', at);
        const std::string id = listed.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (!id.empty()) ids.push_back(id);
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return ids;
}

std::string VirtualDisplay::WaitForAnotherWindow(const std::string& title, const std::string& besides,
                                                 int limitSeconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limitSeconds);
    // xdotool's own wait ends at the first window of the title, which may be the one besides.
    for (;;) {
        for (const std::string& id : VisibleWindows(title))
            if (id != besides) return id;
        if (std::chrono::steady_clock::now() > deadline) return "";
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

bool VirtualDisplay::WaitUntilClosed(const std::string& window, int limitSeconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limitSeconds);
    for (;;) {
        std::string visible;
        XDoTool({"search", "--onlyvisible", "--name", "."}, &visible);
        if (("\n" + visible).find("\n" + window + "\n") == std::string::npos) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

bool VirtualDisplay::PressKeys(const std::string& window, const std::vector<std::string>& keys) {
    // The waits return an empty id on a time-out, and it is refused before xdotool runs. --sync
    // waits for the focus to arrive, which matters because the keys below name no window and go to
    // the focused one.
    if (window.empty() || XDoTool({"windowfocus", "--sync", window}) != 0) return false;
    std::vector<std::string> args = {"key", "--clearmodifiers"};
    args.insert(args.end(), keys.begin(), keys.end());
    return XDoTool(args) == 0;
}

bool VirtualDisplay::TypeText(const std::string& window, const std::string& text) {
    if (window.empty() || XDoTool({"windowfocus", "--sync", window}) != 0) return false;
    return XDoTool({"type", "--clearmodifiers", text}) == 0;
}

bool VirtualDisplay::Click(int x, int y) {
    // One xdotool run does both steps in order, so the button is pressed once the pointer has
    // moved.
    return XDoTool({"mousemove", "--sync", std::to_string(x), std::to_string(y), "click", "1"}) == 0;
}

}  // namespace ax::testing
