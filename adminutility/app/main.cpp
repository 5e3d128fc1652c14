// ambrix-admin: the server admin utility of Ambrix Pro. An administrator
// chooses a server from the saved server list, logs on to its admin session
// and manages its project databases, options, log, mail queue and
// administrators.
// Usage: ambrix-admin
#include <QApplication>

#include "adminutility/admin_app.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    return RunAdminProgram();
}
