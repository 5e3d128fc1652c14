// ambrix-ide-host: an IDE stand-in that loads the Ambrix Pro add-in library
// as Developer Studio, VB6 or .NET would, shows its command bar and opens a
// workspace or solution. A Linux IDE can start it as an external tool with
// the open project's folder.
// Usage: ambrix-ide-host [--host devstudio|vb6|dotnet] [--library FILE] [WORKSPACE]
//   --host     the IDE to play (devstudio when not given)
//   --library  the add-in library; without it, the one registered for the
//              add-in's class
//   WORKSPACE  a "*.dsw" or "*.sln" file, or the folder that holds it
#include <cstdio>
#include <string>

#include <QApplication>

#include "addins/idehost/ide_host_window.h"
#include "client/shell/framework/widget_services.h"
#include "platform/common/program_start.h"

// The desktop bus library that Qt's X11 platform opens keeps a buffer until
// the process ends; that is its memory, not ours.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1\n";
}

int main(int argc, char** argv) {
    ax::platform::TakeFileSizeLimitAsFullDisk();
    QApplication application(argc, argv);
    using namespace ax::addins::idehost;
    HostKind kind = HostKind::DevStudio;
    std::string library, workspace;
    const QStringList arguments = QCoreApplication::arguments();
    for (int i = 1; i < arguments.size(); ++i) {
        const std::string argument = arguments[i].toStdString();
        if ((argument == "--host" || argument == "--library") && i + 1 < arguments.size()) {
            const std::string value = arguments[++i].toStdString();
            if (argument == "--library") {
                library = value;
            } else if (!ParseHostKind(value, &kind)) {
                std::fprintf(stderr, "ambrix-ide-host: unknown host \"%s\" (devstudio, vb6 or dotnet)\n", value.c_str());
                return 2;
            }
        } else if (!argument.empty() && argument[0] != '-' && workspace.empty()) {
            workspace = argument;
        } else {
            std::fprintf(stderr,
                         "usage: ambrix-ide-host [--host devstudio|vb6|dotnet] [--library FILE] [WORKSPACE]\n");
            return 2;
        }
    }
    ax::client::WidgetServices services;
    services.Install();
    IdeHostWindow window(kind, library);
    window.resize(1200, 760);
    window.show();
    std::string why;
    if (!window.LoadAddIn(&why)) ax::client::ShowMessage(why, ax::client::kMbIconWarning);
    if (!workspace.empty() && !window.OpenWorkspace(workspace, &why)) {
        ax::client::ShowMessage(why, ax::client::kMbIconWarning);
    }
    return application.exec();
}
