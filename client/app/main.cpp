// ambrix-client: the desktop client of Ambrix Pro.
// Usage: ambrix-client [-minimized]
#include <cstring>

#include <QApplication>

#include "client/records/defects/defect_list_window.h"
#include "client/records/defects/defect_list_dialogs.h"
#include "client/records/filters/filter_windows.h"
#include "client/scc/windows/scc_dialogs.h"
#include "client/shell/app/ambrix_app.h"
#include "client/shell/app/command_handler.h"
#include "client/shell/framework/command_ids.h"
#include "client/shell/framework/frame_access.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ambrix Pro"));
    QApplication::setWindowIcon(ax::client::ApplicationIcon());
    // The record subsystems' windows take their kinds from the framework's basic ones.
    ax::client::RegisterDefectWindows();
    CAmbrixApp::Options options;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "-minimized") == 0) options.startMinimized = true;
    CAmbrixApp app(options);
    // The record windows and dialogs of the subsystems built so far, in
    // front of the application's own dialogs.
    ax::client::InstallFilterWindows();
    ax::client::InstallDefectListDialogs();
    // The history windows the source-control controllers open.
    InstallSccWindows();
    CAmbrixCommandHandler::RegisterCommandAction(ax::client::kCmdShowLoggedInUsers, &ax::client::ShowLoggedInUsers);
    if (!app.InitInstance()) {
        app.ExitInstance();
        return app.HandedOver() ? 0 : 1;
    }
    const int status = QApplication::exec();
    app.ExitInstance();
    return status;
}
