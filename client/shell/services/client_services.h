// The desktop client's services behind small interfaces: message boxes and
// the new-password prompt, file choosers, help topics, the assignment sound,
// progress windows and opening a file with the desktop's program. Windowless
// code (the document, preferences, record cache) calls them through
// ClientServices(); the client's windows install Qt Widgets implementations,
// tests install the recording doubles of testing/qt/recording_services.h.
// Texts are the system's own bytes (Windows-1252); a widget implementation
// converts them where it shows them.
// Thread rule: call from the user-interface thread only; installing services
// is done once at start-up (or by a test) before anything uses them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace ax::client {

// Message box types and answers, numbered as the client's dialogs have
// always numbered them, so that texts and button choices read the same
// everywhere.
constexpr uint32_t kMbOk = 0x0;
constexpr uint32_t kMbOkCancel = 0x1;
constexpr uint32_t kMbYesNoCancel = 0x3;
constexpr uint32_t kMbYesNo = 0x4;
constexpr uint32_t kMbButtonMask = 0xF;
constexpr uint32_t kMbIconError = 0x10;
constexpr uint32_t kMbIconQuestion = 0x20;
constexpr uint32_t kMbIconWarning = 0x30;
constexpr uint32_t kMbIconInformation = 0x40;
constexpr uint32_t kMbIconMask = 0xF0;
constexpr uint32_t kMbDefButton2 = 0x100;
constexpr uint32_t kMbDefButton3 = 0x200;
constexpr uint32_t kMbHelp = 0x4000;

constexpr int kIdOk = 1;
constexpr int kIdCancel = 2;
constexpr int kIdYes = 6;
constexpr int kIdNo = 7;

// The answer a box of that type gives when nobody can be asked: OK for a
// box with only OK, Cancel where there is one, else No.
int DefaultAnswer(uint32_t type);

class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;
    // Shows text with the buttons and icon of type; a non-empty helpTopic adds
    // a Help button that opens that help page. Returns the button pressed
    // (kIdOk, kIdCancel, kIdYes, kIdNo).
    virtual int Show(const std::string& text, uint32_t type, const std::string& helpTopic) = 0;
    // The same under a caption of the caller's own (the directory admin
    // program names each box); a box without one shows the client's name.
    // The default leaves the caption out.
    virtual int ShowCaptioned(const std::string& caption, const std::string& text, uint32_t type) {
        return Show(text, type, {});
    }
    // Asks for a new password twice (the two must match before it returns).
    // True with the password, false when the user cancelled.
    virtual bool AskNewPassword(std::string* password) = 0;
};

struct FileChoice {
    std::string title;
    std::string defaultName;
    // Added (after a ".") to a file name chosen for saving without one ("txt").
    std::string defaultExtension;
    // (label, pattern) pairs, for example ("Text Files (*.txt)", "*.txt").
    std::vector<std::pair<std::string, std::string>> filters;
    bool several = false;
    // Chooses one existing folder instead of files.
    bool folder = false;
};

class FileChoosers {
public:
    virtual ~FileChoosers() = default;
    // The files chosen for opening (one unless several); false when cancelled.
    virtual bool ChooseToOpen(const FileChoice& choice, std::vector<std::string>* paths) = 0;
    // The file chosen for saving; false when cancelled.
    virtual bool ChooseToSave(const FileChoice& choice, std::string* path) = 0;
    // The same; *filter gets the index of the filter the user had chosen
    // (0 where the chooser cannot tell).
    virtual bool ChooseToSaveFiltered(const FileChoice& choice, std::string* path, size_t* filter) {
        if (filter != nullptr) *filter = 0;
        return ChooseToSave(choice, path);
    }
};

class HelpPages {
public:
    virtual ~HelpPages() = default;
    // Opens a page of the help folder ("Password.html", "set_general.html#wp130685").
    virtual void ShowTopic(const std::string& topic) = 0;
    virtual void ShowIndex() = 0;
};

class Sounds {
public:
    virtual ~Sounds() = default;
    // The sound that announces records newly assigned to the user.
    virtual void PlayAssignmentSound() = 0;
    // The system's "asterisk" sound (a request that found nothing to do).
    virtual void PlayAsterisk() {}
    // The system's warning sound (a typed character that no entry fits).
    virtual void PlayWarning() {}
};

// The progress window of long round trips; one at a time.
class ProgressWindows {
public:
    virtual ~ProgressWindows() = default;
    virtual void Show(const std::string& text) = 0;
    // The window of work that the user may stop part way (a long import or
    // export): it has a Cancel button, and takes the program's input while
    // it shows. The default shows the plain window.
    virtual void ShowStoppable(const std::string& text) { Show(text); }
    // A new text for the window on screen; nothing when none is shown.
    virtual void SetText(const std::string& text) = 0;
    // Called by the work as it goes and while it waits for the server: the
    // window is painted and takes the user's clicks and keys. True once the
    // user pressed Cancel (or Escape) in a stoppable window, which then says
    // that it stops; false for a plain window and when none is shown.
    virtual bool StopAsked() { return false; }
    virtual void Close() = 0;
};

class FileOpener {
public:
    virtual ~FileOpener() = default;
    // Opens the file with the desktop's program for it. True when the
    // program was started, false with *why otherwise.
    virtual bool Open(const std::string& path, std::string* why) = 0;
    // Whether the desktop has a program for files of that name's type;
    // false with *why when it has none.
    virtual bool CanOpen(const std::string& name, std::string* why) { return true; }
};

// Starts "xdg-open PATH" (an argument vector, never a shell) detached; a
// type has a program when "xdg-mime query default TYPE" names one.
class XdgFileOpener : public FileOpener {
public:
    bool Open(const std::string& path, std::string* why) override;
    bool CanOpen(const std::string& name, std::string* why) override;
};

struct ServiceSet {
    MessageBoxes* messages = nullptr;
    FileChoosers* files = nullptr;
    HelpPages* help = nullptr;
    Sounds* sounds = nullptr;
    ProgressWindows* progress = nullptr;
    FileOpener* opener = nullptr;
};

// Installs the services (any member left null falls back to the quiet
// default: message boxes print to standard error and give DefaultAnswer, a
// password prompt is cancelled, choosers are cancelled, help, sound and
// progress do nothing, the opener is XdgFileOpener). Returns the set that was
// installed before, so that a test can put it back.
ServiceSet InstallClientServices(const ServiceSet& services);
// The installed services, each member non-null.
const ServiceSet& ClientServices();

// Shorthands of the message box every part of the client uses.
int ShowMessage(const std::string& text, uint32_t type, const std::string& helpTopic = {});
void ShowWarning(const std::string& text);
// The one answer of a command whose window is not built yet: "\"NAME\" is
// not part of this build of Ambrix Pro." ("This command ..." without a name).
void ShowNotPartOfThisBuild(const std::string& name);
// A box under its own caption.
int ShowCaptionedMessage(const std::string& caption, const std::string& text, uint32_t type);
// Whether a message box is on the screen now (the GUI thread): one shown
// through these, or a message or input box that other code showed with Qt
// itself (a source-control provider module's), once services were installed
// on the application object. Work that runs meanwhile (a timer in the box's
// event loop) puts no box of its own over it.
bool MessageBoxOpen();
// A warning that work the user is not waiting on has to give (a timer's tick,
// or a request it sends, about the connection to the server): shown only
// while no other box is on the screen, since a box over another hides the one
// the user was reading. beforeShown runs just before the box appears (the
// caller marks it told, so that its own timer's ticks inside the box show it
// no second time). False when a box was open and nothing was shown: the
// caller keeps the warning untold and gives it again from a later tick, once
// that box has closed.
bool ShowWarningOverNoBox(const std::string& text, const std::function<void()>& beforeShown = {});

// The status bar's word on the connection, in each program that resumes a
// lost session by itself: "connected again" once the session is back, "not
// connected" from the moment a loss is found (also while its warning waits
// for another box to close), so that the bar never says connected over a
// connection known to be gone.
inline constexpr char kConnectedAgainText[] = "Connected to the server again.";
inline constexpr char kNotConnectedText[] = "Not connected to the server.";

}  // namespace ax::client
