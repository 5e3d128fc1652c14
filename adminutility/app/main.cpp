// ambrix-admin: the server admin utility of Ambrix Pro. An administrator
// chooses a server from the saved server list, logs on to its admin session
// and manages its project databases, options, log, mail queue and
// administrators.
// Usage: ambrix-admin
#include <QApplication>

#include "adminutility/admin_app.h"
#include "platform/common/program_start.h"

// The desktop bus library that Qt's X11 platform opens keeps a buffer until
// the process ends; that is its memory, not ours.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1\n";
}

int main(int argc, char** argv) {
    ax::platform::TakeFileSizeLimitAsFullDisk();
    QApplication application(argc, argv);
    return RunAdminProgram();
}
