// The Qt Widgets implementations of the client's services
// (client/shell/services/client_services.h): message boxes with an optional
// Help button, the new-password prompt, file choosers, help pages opened
// through the desktop, the assignment sound and the progress box.
//
// Boxes and dialogs are only ever shown on the user-interface thread: a call
// from another thread is handed to the user-interface thread and waits there
// for the answer (so a worker must never be joined by the user-interface
// thread while it may still ask something). Without a QApplication nothing is
// shown and each call answers as the quiet defaults do.
// Thread rule: any thread may call; construction and installation on the
// user-interface thread.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include "client/shell/framework/server_wait.h"
#include "client/shell/services/client_services.h"

class CProgressDialog;
class QDialog;

namespace ax::client {

class PasteGuard;

// Runs f on the user-interface thread and returns its result: at once when
// called there (or when there is no application object), otherwise through
// the application's event loop outside any wait for a server
// (server_wait.h), waiting for it.
template <class F>
auto RunOnUserInterfaceThread(F&& f) -> decltype(f()) {
    using Result = decltype(f());
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr || QThread::currentThread() == app->thread()) return f();
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    const auto finish = [&] {
        std::lock_guard<std::mutex> hold(mutex);
        done = true;
        ended.notify_one();
    };
    if constexpr (std::is_void_v<Result>) {
        RunOutsideServerWaits(nullptr, [&] {
            f();
            finish();
        });
        std::unique_lock<std::mutex> hold(mutex);
        ended.wait(hold, [&] { return done; });
    } else {
        Result result{};
        RunOutsideServerWaits(nullptr, [&] {
            result = f();
            finish();
        });
        std::unique_lock<std::mutex> hold(mutex);
        ended.wait(hold, [&] { return done; });
        return result;
    }
}

// The caption of the client's message boxes.
extern const char kAppTitle[];
// Another program of the product (the admin utility) gives its boxes its
// own caption; null puts kAppTitle back. The text must outlive its use.
void SetMessageBoxCaption(const char* caption);

class WidgetServices : public MessageBoxes,
                       public FileChoosers,
                       public HelpPages,
                       public Sounds,
                       public ProgressWindows {
public:
    WidgetServices();
    ~WidgetServices() override;
    WidgetServices(const WidgetServices&) = delete;
    WidgetServices& operator=(const WidgetServices&) = delete;

    // Installs these services (and XdgFileOpener) in place of the current
    // ones, and the paste guard of the text fields (paste_guard.h) on the
    // application; the destructor puts the earlier ones back and removes it.
    void Install();

    int Show(const std::string& text, uint32_t type, const std::string& helpTopic) override;
    int ShowCaptioned(const std::string& caption, const std::string& text, uint32_t type) override;
    bool AskNewPassword(std::string* password) override;
    bool ChooseToOpen(const FileChoice& choice, std::vector<std::string>* paths) override;
    bool ChooseToSave(const FileChoice& choice, std::string* path) override;
    bool ChooseToSaveFiltered(const FileChoice& choice, std::string* path, size_t* filter) override;
    void ShowTopic(const std::string& topic) override;
    void ShowIndex() override;
    void PlayAssignmentSound() override;
    void PlayAsterisk() override;
    void PlayWarning() override;
    void Show(const std::string& text) override;
    void ShowStoppable(const std::string& text) override;
    void SetText(const std::string& text) override;
    bool StopAsked() override;
    void Close() override;

    // Runs on the user-interface thread with every box or dialog these
    // services show, right before it is shown (tests answer through it).
    using DialogHook = std::function<void(QDialog*)>;
    static void SetDialogHook(DialogHook hook);

private:
    int ShowOnUserInterfaceThread(const std::string& caption, const std::string& text, uint32_t type,
                                  const std::string& helpTopic);

    bool installed_ = false;
    ServiceSet previous_;
    std::unique_ptr<XdgFileOpener> opener_;
    std::unique_ptr<PasteGuard> pasteGuard_;
    CProgressDialog* progress_ = nullptr;
};

// Runs the dialog modally after giving it to the dialog hook; what exec answers.
int ExecDialog(QDialog* dialog);

}  // namespace ax::client
