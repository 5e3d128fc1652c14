// norvane-dsadmin: the administration program of the user directory server.
// It takes no arguments of its own.
#include <QApplication>

#include "client/shell/framework/widget_services.h"
#include "directory/adminutility/ds_login.h"
#include "platform/common/program_start.h"

int main(int argc, char** argv) {
    ax::platform::TakeFileSizeLimitAsFullDisk();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Norvane Directory Server Admin Utility"));
    ax::client::WidgetServices services;
    services.Install();
    return AdminApplicationMain();
}
