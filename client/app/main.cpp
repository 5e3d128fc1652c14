// ambrix-client: the desktop client of Ambrix Pro.
// Usage: ambrix-client [-minimized]
#include <cstdio>
#include <cstring>

#include <QApplication>

#include "client/config/config_windows.h"
#include "client/records/defects/defect_list_window.h"
#include "client/records/filters/filter_windows.h"
#include "client/records/people/people_windows.h"
#include "client/reports/import_export_windows.h"
#include "client/reports/report_output.h"
#include "client/reports/report_windows.h"
#include "client/scc/windows/scc_dialogs.h"
#include "client/scc/windows/scc_settings_sheet.h"
#include "client/shell/app/ambrix_app.h"
#include "client/shell/framework/frame_access.h"
#include "platform/common/program_start.h"

int main(int argc, char** argv) {
    ax::platform::TakeFileSizeLimitAsFullDisk();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ambrix Pro"));
    QApplication::setWindowIcon(ax::client::ApplicationIcon());
    CAmbrixApp::Options options;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "-minimized") == 0) options.startMinimized = true;
    CAmbrixApp app(options);
    // The record subsystems built so far put their windows, their dialogs and
    // the actions of their global commands into the application, in front of
    // the shell's own (window_installation.h). A subsystem that is not
    // installed answers its commands with "not part of this build".
    ax::client::InstallDefectWindows(app.Windows());
    ax::client::InstallFilterWindows(app.Windows());
    ax::client::InstallPeopleWindows(app.Windows());
    ax::client::InstallReportWindows(app.Windows());
    ax::client::InstallImportExportWindows(app.Windows());
    ax::client::InstallConfigWindows(app.Windows());
    // The history windows the source-control controllers open, and the
    // integration settings of the "SCC Integration..." command.
    InstallSccWindows();
    ax::client::InstallSccSettingsCommand(app.Windows());
    if (!app.InitInstance()) {
        app.ExitInstance();
        // Handed over to the client this user runs already, which came to the front.
        if (app.HandedOver())
            std::fprintf(stderr, "ambrix-client runs already for this user: its window was brought to the "
                                 "front (Tools > Local Options, \"Allow multiple instances of this "
                                 "application\", lets more run).\n");
        return app.HandedOver() ? 0 : 1;
    }
    const int status = QApplication::exec();
    // A print still running ends (and removes its files) before the program does.
    ax::client::WaitForReportPrintJobs();
    app.ExitInstance();
    return status;
}
