// Pairs a product server's data folder with a running directory server: draws
// a new communication password, has the directory's administrator save it,
// and stores it in the server database of the folder, so that the product
// server registers at its next start. The password is never printed. A new
// installation enciphers: both servers' option that makes every connection
// agree a session cipher is turned on with it.
//
//   ax-pair-directory ADDRESS PORT DATA_FOLDER
//
// The directory administrator's login is "Administrator" unless
// AX_DS_ADMIN_LOGIN says otherwise; the password is the first line of the
// file that AX_DS_ADMIN_PASSWORD_FILE names, else AX_DS_ADMIN_PASSWORD (empty
// when unset), never from the command line, where other users could read it.
// Exit status 0 when paired, 1 when a step failed (one line says which and
// why), 2 for wrong arguments.
#include <cstdio>
#include <string>

#include "platform/common/program_start.h"
#include "server/directory/directory_pairing.h"
#include "tools/tool_common.h"

namespace tools = ax::tools;

int main(int argc, char** argv) {
    ax::platform::TakeFileSizeLimitAsFullDisk();
    constexpr const char* kName = "ax-pair-directory";
    int port = 0;
    if (argc != 4 || !tools::ParsePort(argv[2], &port))
        return tools::Usage("ax-pair-directory ADDRESS PORT DATA_FOLDER\n"
                            "  (the directory administrator's password from AX_DS_ADMIN_PASSWORD_FILE or "
                            "AX_DS_ADMIN_PASSWORD)");
    std::string adminPassword, why;
    if (!tools::ReadPassword("AX_DS_ADMIN_PASSWORD", "", &adminPassword, &why)) return tools::Fail(kName, why);
    CAXString password;
    if (!DrawCommunicationPassword(password, &why) ||
        !SaveDirectoryCommunicationPassword(argv[1], port, tools::Env("AX_DS_ADMIN_LOGIN", "Administrator"),
                                            adminPassword.c_str(), password, &why) ||
        !StoreCommunicationPassword(argv[3], password, &why) ||
        !EncipherBothServers(argv[1], port, tools::Env("AX_DS_ADMIN_LOGIN", "Administrator"), adminPassword.c_str(),
                             argv[3], &why))
        return tools::Fail(kName, why);
    std::printf("The directory server at %s:%d and the server data folder %s share a new communication "
                "password, and both encipher their connections.\n",
                argv[1], port, argv[3]);
    return tools::kExitOk;
}
