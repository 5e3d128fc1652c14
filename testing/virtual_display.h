// A virtual X display for tests that start a desktop program in its own
// process and use it as a user would: Xvfb on a display number it picks
// itself (-displayfd, no TCP listener), and xdotool, which finds the
// program's windows by title and presses keys in them through the XTEST
// extension (real key events, as a keyboard gives them). The display stops
// with the object. Waits are for events (a window shown, a window gone);
// their limits only keep a broken program from hanging the test.
// One thread at a time.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "testing/child_processes.h"

namespace ax::testing {

class VirtualDisplay {
public:
    VirtualDisplay() = default;
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;
    ~VirtualDisplay();

    // Starts Xvfb (1280x1024, 24 bits); false with *why when Xvfb or
    // xdotool is missing or the server did not come up.
    bool Start(std::string* why);
    // ":N", the value of DISPLAY for programs that use this display.
    const std::string& Name() const { return name_; }

    // Waits until a visible window titled exactly title is shown; its id, or
    // "" when none came within limitSeconds.
    std::string WaitForWindow(const std::string& title, int limitSeconds = 120);
    // Waits until no visible window is titled exactly title; false when one
    // still is after limitSeconds.
    bool WaitUntilGone(const std::string& title, int limitSeconds = 120);
    // Waits until a visible window titled exactly title other than the
    // window besides is shown (a message box with its main window's
    // caption); its id, or "" when none came within limitSeconds.
    std::string WaitForAnotherWindow(const std::string& title, const std::string& besides,
                                     int limitSeconds = 120);
    // Waits until the window is no longer shown; false when it still is after limitSeconds.
    bool WaitUntilClosed(const std::string& window, int limitSeconds = 120);
    // The ids of the visible windows titled exactly title, now.
    std::vector<std::string> VisibleWindows(const std::string& title);
    // Gives the window the keyboard focus and presses the keys one after the
    // other (xdotool key names: "Return", "ctrl+o", "alt+f", "x").
    bool PressKeys(const std::string& window, const std::vector<std::string>& keys);
    // Gives the window the keyboard focus and types the text.
    bool TypeText(const std::string& window, const std::string& text);
    // Moves the pointer to the screen point and clicks the left button there,
    // as a mouse does (the window under it gets the press and the release).
    bool Click(int x, int y);

private:
    // xdotool on this display; its standard output into *out.
    int XDoTool(std::vector<std::string> args, std::string* out = nullptr, int limitSeconds = 120);

    ChildProcesses children_;
    pid_t server_ = -1;
    std::string name_;
};

}  // namespace ax::testing
