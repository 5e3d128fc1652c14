// ambrix-server: the product server in the foreground; its exit status is the
// stop reason.
#include <string>
#include <vector>

#include "server/app/server_app.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv, argv + argc);
    CAXServerApp app;
    return app.Run(args);
}
