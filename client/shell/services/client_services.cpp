/*
 * Keeps the one set of services that the client calls through, and answers whether a message box
 * is on the screen. The set starts with quiet defaults and is replaced member by member on
 * installation; the shorthands at the end forward to whatever is installed. Open boxes are known
 * from two sources: a counter held while a shorthand runs, and an event filter on the application
 * object for boxes shown with Qt directly. The set and the counter are plain shared state without
 * locks.
 */
#include "client/shell/services/client_services.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMimeDatabase>
#include <QPointer>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QVariant>

#include <algorithm>
#include <cstdio>

namespace ax::client {

namespace {

class QuietMessages : public MessageBoxes {
public:
    int Show(const std::string& text, uint32_t type, const std::string&) override {
        std::fprintf(stderr, "%s\n", text.c_str());
        return DefaultAnswer(type);
    }
    bool AskNewPassword(std::string*) override { return false; }
};

class QuietFiles : public FileChoosers {
public:
    bool ChooseToOpen(const FileChoice&, std::vector<std::string>*) override { return false; }
    bool ChooseToSave(const FileChoice&, std::string*) override { return false; }
};

class QuietHelp : public HelpPages {
public:
    void ShowTopic(const std::string&) override {}
    void ShowIndex() override {}
};

class QuietSounds : public Sounds {
public:
    void PlayAssignmentSound() override {}
};

class QuietProgress : public ProgressWindows {
public:
    void Show(const std::string&) override {}
    void SetText(const std::string&) override {}
    void Close() override {}
};

// The objects are function statics, so every call returns pointers to the same instances, and a
// set saved by a caller stays usable for the life of the program.
ServiceSet Defaults() {
    static QuietMessages messages;
    static QuietFiles files;
    static QuietHelp help;
    static QuietSounds sounds;
    static QuietProgress progress;
    static XdgFileOpener opener;
    return ServiceSet{&messages, &files, &help, &sounds, &progress, &opener};
}

// Starts as the defaults, so the members are non-null even before anything is installed. It is
// returned by reference, so installation changes the set in place.
ServiceSet& Installed() {
    static ServiceSet set = Defaults();
    return set;
}

}  // namespace

int DefaultAnswer(uint32_t type) {
    // The mask drops the icon, default-button and help bits: kMbYesNo | kMbIconQuestion is 0x24,
    // which leaves 0x4 and gives kIdNo. The default branch takes both types with a Cancel button,
    // and any other number.
    switch (type & kMbButtonMask) {
        case kMbOk: return kIdOk;
        case kMbYesNo: return kIdNo;
        default: return kIdCancel;
    }
}

bool XdgFileOpener::Open(const std::string& path, std::string* why) {
    if (path.empty()) {
        if (why != nullptr) *why = "no file to open";
        return false;
    }
    // Success means only that xdg-open itself started; being detached, its later outcome is not
    // seen here.
    if (!QProcess::startDetached(QStringLiteral("xdg-open"),
                                 QStringList{QString::fromLocal8Bit(path.c_str())})) {
        if (why != nullptr) *why = "xdg-open could not be started";
        return false;
    }
    return true;
}

bool XdgFileOpener::CanOpen(const std::string& name, std::string* why) {
    // Matches by extension alone, so the file need not exist and is not read.
    const QString type = QMimeDatabase().mimeTypeForFile(QString::fromLocal8Bit(name.c_str()),
                                                         QMimeDatabase::MatchExtension).name();
    QProcess query;
    query.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"), type});
    // This blocks the calling thread: the wait for the answer alone may take ten seconds (10000
    // ms).
    if (!query.waitForStarted() || !query.waitForFinished(10000)) {
        if (why != nullptr) *why = "the desktop's xdg-mime could not be asked";
        return false;
    }
    // An empty answer is how a type without a program shows. The exit code is not looked at, only
    // whether the process ended normally.
    if (query.exitStatus() != QProcess::NormalExit || query.readAllStandardOutput().trimmed().isEmpty()) {
        if (why != nullptr) *why = "no program handles " + type.toStdString();
        return false;
    }
    return true;
}

namespace {
// Declared ahead because InstallClientServices starts the watch before the class is defined; both
// unnamed namespaces are the same one within this source file.
class ShownBoxes;
ShownBoxes* BoxWatch();
}  // namespace

ServiceSet InstallClientServices(const ServiceSet& services) {
    // From here on every box the application shows is seen (MessageBoxOpen).
    BoxWatch();
    // A copy, taken before the assignments below, since Installed() returns the live set that they
    // overwrite.
    const ServiceSet before = Installed();
    const ServiceSet defaults = Defaults();
    ServiceSet& now = Installed();
    // A null member goes back to the quiet default, not to the service installed before: a set
    // with only messages filled also resets files, help and the rest.
    now.messages = services.messages != nullptr ? services.messages : defaults.messages;
    now.files = services.files != nullptr ? services.files : defaults.files;
    now.help = services.help != nullptr ? services.help : defaults.help;
    now.sounds = services.sounds != nullptr ? services.sounds : defaults.sounds;
    now.progress = services.progress != nullptr ? services.progress : defaults.progress;
    now.opener = services.opener != nullptr ? services.opener : defaults.opener;
    return before;
}

const ServiceSet& ClientServices() {
    return Installed();
}

namespace {

// Message boxes on the screen now (one inside another's event loop counts twice).
int g_openBoxes = 0;

// Counts a box for as long as the object lives, also when the call is left by an exception.
// Copying is ruled out because a copy would count down without having counted up.
struct OpenBox {
    OpenBox() { ++g_openBoxes; }
    ~OpenBox() { --g_openBoxes; }
    OpenBox(const OpenBox&) = delete;
    OpenBox& operator=(const OpenBox&) = delete;
};

// Boxes that code outside these services shows with Qt directly (a
// source-control provider module's question, a program's own QMessageBox):
// every message box and input box the application has shown, watched on the
// application object and known by class name, since this layer has no
// widgets. One that is hidden or gone no longer counts.
class ShownBoxes : public QObject {
public:
    using QObject::QObject;
    bool AnyVisible() {
        // The guarded pointers turn null when Qt destroys a box; those entries are dropped here,
        // so the list does not grow with every box shown.
        std::erase_if(boxes_, [](const QPointer<QObject>& box) { return box.isNull(); });
        return std::any_of(boxes_.begin(), boxes_.end(),
                           [](const QPointer<QObject>& box) { return box->property("visible").toBool(); });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // A box is entered at its first Show event and only once. When hidden it stays in the
        // list, and showing it again makes it count again through its visible property.
        if (event->type() == QEvent::Show && watched->isWidgetType() &&
            (watched->inherits("QMessageBox") || watched->inherits("QInputDialog")) &&
            std::find(boxes_.begin(), boxes_.end(), watched) == boxes_.end())
            boxes_.emplace_back(watched);
        // False lets the event go on to its receiver; the filter only observes.
        return false;
    }

private:
    std::vector<QPointer<QObject>> boxes_;
};

// The watch on the current application object (null before there is one);
// made once per application object, on its thread.
ShownBoxes* BoxWatch() {
    static QPointer<ShownBoxes> watch;
    QCoreApplication* app = QCoreApplication::instance();
    // An event filter works only within its own object's thread, so other threads get no watch.
    if (app == nullptr || QThread::currentThread() != app->thread()) return nullptr;
    if (watch.isNull() || watch->parent() != app) {
        // The application object owns the watch and deletes it with itself; the guarded pointer
        // then turns null, and a later application object gets a new one.
        watch = new ShownBoxes(app);
        app->installEventFilter(watch);
    }
    return watch;
}

}  // namespace

bool MessageBoxOpen() {
    // The counter comes first because it also covers installed services whose boxes are not Qt
    // message boxes, and it needs no application object.
    if (g_openBoxes > 0) return true;
    ShownBoxes* watch = BoxWatch();
    return watch != nullptr && watch->AnyVisible();
}

bool ShowWarningOverNoBox(const std::string& text, const std::function<void()>& beforeShown) {
    if (MessageBoxOpen()) return false;
    // The argument may be left out, and calling an empty std::function would throw.
    if (beforeShown) beforeShown();
    ShowWarning(text);
    return true;
}

int ShowMessage(const std::string& text, uint32_t type, const std::string& helpTopic) {
    // Held until Show returns, so anything that runs in the box's event loop finds MessageBoxOpen
    // true.
    OpenBox open;
    return ClientServices().messages->Show(text, type, helpTopic);
}

void ShowWarning(const std::string& text) {
    ShowMessage(text, kMbOk | kMbIconWarning);
}

void ShowNotPartOfThisBuild(const std::string& name) {
    const std::string what = name.empty() ? std::string("This command") : "\"" + name + "\"";
    ShowMessage(what + " is not part of this build of Ambrix Pro.", kMbOk | kMbIconInformation);
}

int ShowCaptionedMessage(const std::string& caption, const std::string& text, uint32_t type) {
    // This path does not go through ShowMessage, so it counts its own box. The default
    // ShowCaptioned calls the service's Show directly, so the box is still counted once.
    OpenBox open;
    return ClientServices().messages->ShowCaptioned(caption, text, type);
}

}  // namespace ax::client
