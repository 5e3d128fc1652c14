/*
 * Installs window factories, the print output, dialogs and command actions into process-wide
 * places, and pairs each change with a closure that restores what stood there before. The closures
 * gather in undo_ and Clear() runs them from the back, so two installations for the same kind or
 * command unwind to the state before the first. The command actions live in a table here, which
 * FindGlobalCommandAction reads.
 */
#include "client/shell/framework/window_installation.h"

#include <map>
#include <utility>

#include "client/shell/document/document_dialogs.h"

namespace ax::client {

namespace {

// Built on first use, so it does not depend on the order in which static objects are initialised.
std::map<int, GlobalCommandAction>& Actions() {
    static std::map<int, GlobalCommandAction> actions;
    return actions;
}

}  // namespace

// The pointer leads into the table: it ends when the id's entry is erased, and a replacement
// changes the action behind it.
const GlobalCommandAction* FindGlobalCommandAction(int id) {
    auto found = Actions().find(id);
    return found != Actions().end() ? &found->second : nullptr;
}

WindowInstallation::~WindowInstallation() {
    Clear();
}

void WindowInstallation::Clear() {
    while (!undo_.empty()) {
        // Taken out of the list before it runs, so no undo can run twice.
        std::function<void()> undo = std::move(undo_.back());
        undo_.pop_back();
        undo();
    }
}

void WindowInstallation::ListWindow(int32_t kind, CAXWindowManager::ListWindowFactory factory) {
    auto before = CAXWindowManager::RegisterListWindowClass(kind, std::move(factory));
    // An empty factory in before means that the kind had none, and registering it takes the entry
    // out again.
    undo_.push_back([kind, before = std::move(before)]() mutable {
        CAXWindowManager::RegisterListWindowClass(kind, std::move(before));
    });
}

void WindowInstallation::RecordWindow(int32_t kind, CAXWindowManager::RecordWindowFactory factory) {
    auto before = CAXWindowManager::RegisterRecordWindowClass(kind, std::move(factory));
    undo_.push_back([kind, before = std::move(before)]() mutable {
        CAXWindowManager::RegisterRecordWindowClass(kind, std::move(before));
    });
}

void WindowInstallation::ReportWindow(CAXWindowManager::ReportWindowFactory factory) {
    auto before = CAXWindowManager::RegisterReportWindowClass(std::move(factory));
    undo_.push_back([before = std::move(before)]() mutable {
        CAXWindowManager::RegisterReportWindowClass(std::move(before));
    });
}

void WindowInstallation::PrintOutput(ax::client::ItemReportOutput output) {
    auto before = SetItemReportOutput(std::move(output));
    undo_.push_back([before = std::move(before)]() mutable { SetItemReportOutput(std::move(before)); });
}

void WindowInstallation::Dialogs(std::unique_ptr<CForwardingDocumentDialogs> dialogs) {
    if (dialogs == nullptr) return;
    dialogs->Install();
    // Its destruction puts the dialogs installed before it back.
    std::shared_ptr<CForwardingDocumentDialogs> held(std::move(dialogs));
    // std::function needs a copyable closure, which a captured unique_ptr would prevent; hence the
    // shared_ptr.
    undo_.push_back([held]() mutable { held.reset(); });
}

void WindowInstallation::CommandAction(int id, GlobalCommandAction action) {
    GlobalCommandAction before;
    if (auto found = Actions().find(id); found != Actions().end()) before = std::move(found->second);
    // An empty action removes the entry, so a found entry always holds something callable.
    if (action)
        Actions()[id] = std::move(action);
    else
        Actions().erase(id);
    undo_.push_back([id, before = std::move(before)]() mutable {
        if (before)
            Actions()[id] = std::move(before);
        else
            Actions().erase(id);
    });
}

}  // namespace ax::client
