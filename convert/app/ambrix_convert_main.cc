// ambrix-convert: the conversion tool, started in the folder of an Ambrix
// server. Its one optional argument names the folder of the user directory
// database.
#include <unistd.h>

#include <string>

#include <QApplication>

#include "client/shell/framework/widget_services.h"
#include "convert/app/cnv_app.h"
#include "platform/common/program_start.h"

int main(int argc, char** argv) {
    ax::platform::TakeFileSizeLimitAsFullDisk();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ambrix Pro Database Conversion Utility"));
    ax::client::WidgetServices services;
    services.Install();
    char folder[4096];
    if (getcwd(folder, sizeof folder) == nullptr) return 1;
    return ConversionApplicationMain(argc, argv, folder);
}
