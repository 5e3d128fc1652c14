// A Qt Widgets program under test, started as its main() wires it: its own
// process on Qt's offscreen platform, with the test agent of
// program_agent.cpp loaded through Qt's generic-plugin environment
// (QT_PLUGIN_PATH, QT_QPA_GENERIC_PLUGINS). The driver talks to the agent
// over a Unix socket in the test's folder, one JSON request and answer per
// line, and offers verbs that read what the program shows and act as a user
// does: choose a menu item or tool-bar button by the command id it carries,
// press keys, click a button, type into a control, answer a message box.
// Answers come back as QJsonObject (see program_agent.cpp for their fields).
//
// A verb whose action may open a modal dialog returns once the action is
// under way; WaitFor polls the program's state until a condition holds (a
// generous deadline only keeps a broken program from hanging the test). A
// program that ended (a crash among them) fails every verb; Alive() and
// ExitStatus() tell. The program's standard output and error go to a log
// file in the folder (Log()), where the sanitizers' reports land too.
// One thread at a time; the destructor kills a program that still runs.
#pragma once

#include <sys/types.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <QJsonArray>
#include <QJsonObject>

namespace ax::testing {

class ProgramDriver {
public:
    // The program, its arguments, the folder for the socket and the log, and
    // the variables set in its environment (on top of the test's own).
    ProgramDriver(std::string program, std::vector<std::string> arguments, std::string folder,
                  std::map<std::string, std::string> environment = {});
    ~ProgramDriver();
    ProgramDriver(const ProgramDriver&) = delete;
    ProgramDriver& operator=(const ProgramDriver&) = delete;

    // The folder the program starts in (its current directory); the test's
    // own when never set. Set before Start.
    void SetWorkingFolder(std::string folder) { workingFolder_ = std::move(folder); }
    // Starts the program and waits for its agent. True, or false with *why.
    bool Start(std::string* why);
    // Whether the program still runs; once it ended, its exit status (-1
    // after a signal, then Signal() names it).
    bool Alive();
    // The program's process id (-1 before Start).
    pid_t Pid() const { return pid_; }
    int ExitStatus() const { return exitStatus_; }
    int Signal() const { return signal_; }
    // Waits for the end of the program (at most limitSeconds, then it is
    // killed): whether it ended by itself.
    bool WaitForEnd(int limitSeconds);
    // Stops the program where it is (SIGSTOP), as a machine put to sleep
    // does: it neither runs its timers nor answers; Resume lets it go on
    // (SIGCONT). No verb may be used in between.
    bool Pause();
    bool Resume();
    // Everything the program wrote to its standard output and error.
    std::string Log() const;
    const std::string& LastError() const { return error_; }

    // --- what the program shows
    // "modal" (the active modal dialog or box), "dialogs" (every dialog on
    // screen), "main" (title, status, geometry, screen), "area" (the MDI
    // area), "windows" (its MDI windows: title, active, current, geometry),
    // "focus".
    QJsonObject State();
    // A control by object name; in: "modal", "main", "active" (the active
    // MDI window), "mdi:TITLE PART", a window's object name, or empty (the
    // modal dialog, the active MDI window, the main window, the others);
    // "IN/NAME" is the control of that name inside IN (a tab page).
    QJsonObject Read(const std::string& name, const std::string& in = {});
    // The items of a top-level menu ("&Edit") as they are when it opens;
    // the menus are the modal dialog's on top when it has a menu bar.
    QJsonArray MenuItems(const std::string& menu);
    // The pop-up menu that is open: "name" and "items" (text, command,
    // enabled); empty when none is.
    QJsonObject Popup();
    // The text of the message box on top; empty when none is shown.
    std::string MessageText();
    // The titles of the MDI windows on screen.
    std::vector<std::string> WindowTitles();

    // --- acting as a user (false when the program did not take the action)
    // Chooses the menu item that carries the command (of the modal dialog's
    // menu bar when it has one); *enabled tells whether it could be chosen
    // (a disabled item is left alone).
    bool Command(int id, bool* enabled = nullptr);
    // Presses the tool-bar button that carries the command: on the main
    // window's bars, or on those of the window in (as for Read).
    bool Toolbar(int id, bool* enabled = nullptr, const std::string& in = {});
    // A key sequence ("Ctrl+F") to the focused control, or to the named one.
    bool Keys(const std::string& keys, const std::string& name = {}, const std::string& in = {});
    bool Click(const std::string& name, const std::string& in = {});
    // A click in the middle of the control as the window system delivers
    // it, which a modal window that shuts the control's window drops.
    bool Press(const std::string& name, const std::string& in = {});
    // Presses the button of that text in the message box on top.
    bool Answer(const std::string& button);
    // Types the text into the control in place of what it holds ("\n": Enter).
    bool Type(const std::string& name, const std::string& text, const std::string& in = {});
    // Picks the combo box's entry, or the tab widget's page, of that text.
    bool Select(const std::string& name, const std::string& text, const std::string& in = {});
    // The same with the mouse: a click opens the combo box's list and a
    // second chooses the entry; a click on the tab; for a list or table a
    // click on the row whose first column reads the text.
    bool Pick(const std::string& name, const std::string& text, const std::string& in = {});
    // A right-click on the control (on that row of a list or table when row
    // is 0 or more), as the mouse gives it; the pop-up it opens stays open.
    bool ContextClick(const std::string& name, int row = -1, const std::string& in = {});
    // Clicks the item of that text in the open pop-up menu.
    bool ChoosePopupItem(const std::string& text);
    // Keeps the shared library (its path as loaded) mapped in the program
    // whatever the program asks of the loader later, as a loader that never
    // unloads a library does. False when it is not loaded.
    bool HoldLibrary(const std::string& path);
    // Puts data of no format on the program's clipboard, as X11 hands it
    // over when no program owns the clipboard.
    bool EmptyClipboard();
    // With such data on the clipboard, presses Ctrl+V and then Shift+Insert in
    // the visible control (as for Read): true when the program still answers
    // after each and the control holds the text it held before; otherwise
    // false, and LastError() says what happened.
    bool PasteFromEmptyClipboard(const std::string& name, const std::string& in = {});
    // The mouse presses on the combo box, drags onto the entry of that text
    // in the list the press opened and releases there.
    bool Drag(const std::string& name, const std::string& text, const std::string& in = {});
    // The visible texts of the window in (as for Read; the modal dialog
    // when empty) that their controls show cut short, too narrow or lower
    // than a line of text: each as its control's "name", "class" and the
    // "text".
    QJsonArray CutTexts(const std::string& in = {});
    // Highlights the menu item of the command in its open top-level menu;
    // what the status bar shows meanwhile.
    std::string HoverStatus(int id);
    // Selects the rows (0-based) of a list; open: then opens them as a double click does.
    bool Rows(const std::string& name, const std::vector<int>& rows, bool open = false, const std::string& in = {});
    bool CloseWindow(const std::string& in = {});
    bool Resize(const std::string& in, int x, int y, int width, int height);
    bool Grab(const std::string& file, const std::string& in = {});

    // --- waiting for what comes
    // Polls State() until condition holds, in two answers in a row (a state
    // seen from a dialog's loop on its way out may not last); false when the
    // program ended or the deadline passed (LastError() then holds the last
    // state).
    bool WaitFor(const std::function<bool(const QJsonObject& state)>& condition, int limitSeconds = 120);
    // The modal dialog or box of that object name is on top ("MessageBox" for a box).
    bool WaitForModal(const std::string& name, int limitSeconds = 120);
    bool WaitForNoModal(int limitSeconds = 120);
    // A message box is on top; its text (empty when none came).
    std::string WaitForMessage(int limitSeconds = 120);

    // One request and its answer; {"ok": false, "error": ...} when the
    // program cannot answer.
    QJsonObject Ask(QJsonObject request);

private:
    bool Send(const QJsonObject& request);
    bool ReadLine(std::string* line, int limitMs);

    std::string program_;
    std::vector<std::string> arguments_;
    std::string folder_;
    std::map<std::string, std::string> environment_;
    std::string workingFolder_;
    std::string socketPath_;
    std::string logPath_;
    int listener_ = -1;
    int connection_ = -1;
    pid_t pid_ = -1;
    int exitStatus_ = -1;
    int signal_ = 0;
    int nextId_ = 1;
    std::string pending_;
    std::string error_;
};

// The folder of the agent plugin's "generic" folder (AX_PROGRAM_AGENT_DIR,
// set by CMake for the tests that drive a program).
std::string ProgramAgentPluginPath();

}  // namespace ax::testing
