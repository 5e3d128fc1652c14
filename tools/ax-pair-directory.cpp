// Pairs a product server's data folder with a running directory server: draws
// a new communication password, has the directory's administrator save it,
// and stores it in the server database of the folder, so that the product
// server registers at its next start. The password is never printed.
//
//   ax-pair-directory ADDRESS PORT DATA_FOLDER
//
// The directory administrator's login is "Administrator" unless
// AX_DS_ADMIN_LOGIN says otherwise; the password comes from
// AX_DS_ADMIN_PASSWORD (empty when unset), never from the command line,
// where other users could read it. Exit status 0 when paired, 1 otherwise.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "server/directory/directory_pairing.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s ADDRESS PORT DATA_FOLDER\n", argv[0]);
        return 1;
    }
    char* end = nullptr;
    const long port = std::strtol(argv[2], &end, 10);
    if (end == argv[2] || *end != '\0' || port <= 0 || port > 65535) {
        std::fprintf(stderr, "%s: not a port: %s\n", argv[0], argv[2]);
        return 1;
    }
    const char* login = std::getenv("AX_DS_ADMIN_LOGIN");
    const char* adminPassword = std::getenv("AX_DS_ADMIN_PASSWORD");
    std::string why;
    CAXString password;
    if (!DrawCommunicationPassword(password, &why) ||
        !SaveDirectoryCommunicationPassword(argv[1], static_cast<int>(port),
                                            login != nullptr ? login : "Administrator",
                                            adminPassword != nullptr ? adminPassword : "", password, &why) ||
        !StoreCommunicationPassword(argv[3], password, &why)) {
        std::fprintf(stderr, "%s: %s\n", argv[0], why.c_str());
        return 1;
    }
    std::printf("The directory server at %s:%ld and the server data folder %s share a new communication "
                "password.\n",
                argv[1], port, argv[3]);
    return 0;
}
