// Gives the built-in administrators of a new installation passwords of their
// own in place of their defaults, which anybody knows: the directory
// server's "Administrator" (empty at first) and the product server's local
// administrator (the server database's default). Each password is kept in a
// file of mode 0600 that the other tools read (ax-pair-directory,
// ax-setup-sample); where the file does not exist yet, a password is drawn at
// random, written into it and printed once on standard output.
//
// An administrator that has the file's password already is left as it is;
// one that still has the built-in default gets the file's password; one that
// has neither is a failure (somebody changed it since: the file must then
// hold the current password). So the tool may run at every start.
//
//   ax-admin-passwords ADDRESS DIRECTORY_PORT DATA_FOLDER
//
// AX_DS_ADMIN_PASSWORD_FILE and AX_ADMIN_PASSWORD_FILE name the two files;
// the directory administrator's login is "Administrator" unless
// AX_DS_ADMIN_LOGIN says otherwise. The directory server must run at
// ADDRESS:DIRECTORY_PORT; no product server may run on DATA_FOLDER.
// Exit status 0 when both administrators have their file's password, 1 when
// a step failed (one line says which and why), 2 for wrong arguments.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "server/db/serverdb/server_options.h"
#include "server/directory/directory_pairing.h"
#include "tools/tool_common.h"

namespace tools = ax::tools;

namespace {

constexpr const char* kName = "ax-admin-passwords";

// Writes a new password file: created here (never over an existing file or
// through a link), mode 0600, the password and a line end, synced.
bool WritePasswordFile(const std::string& path, const CAXString& password, std::string* why) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        *why = "cannot create the password file " + path + ": " + std::strerror(errno);
        return false;
    }
    const std::string text = std::string(password.GetCString()) + "\n";
    bool ok = ::fchmod(fd, 0600) == 0 && ::write(fd, text.data(), text.size()) == ssize_t(text.size()) &&
              ::fsync(fd) == 0;
    const int error = errno;
    ok = ::close(fd) == 0 && ok;
    if (!ok) {
        *why = "cannot write the password file " + path + ": " + std::strerror(error);
        ::unlink(path.c_str());
    }
    return ok;
}

// The password kept in the file that variable names; a new one, drawn and
// written there, when the file does not exist (*drawn set).
bool KeptPassword(const char* variable, CAXString& password, bool* drawn, std::string* why) {
    const char* path = std::getenv(variable);
    if (path == nullptr || *path == '\0') {
        *why = std::string(variable) + " does not name the file that keeps the password";
        return false;
    }
    *drawn = false;
    struct stat st;
    if (::lstat(path, &st) != 0 && errno == ENOENT) {
        if (!DrawUserPassword(password, why) || !WritePasswordFile(path, password, why)) return false;
        *drawn = true;
        return true;
    }
    std::string text;
    if (!tools::ReadPasswordFile(path, &text, why)) return false;
    if (text.empty()) {
        *why = std::string("the password file ") + path + " is empty";
        return false;
    }
    password.Assign(text.c_str());
    return true;
}

void PrintDrawn(const char* who, const char* variable, const CAXString& password) {
    std::printf("%s logs on with this password, printed only this once (the tools read it from %s, "
                "which only you may read):\n\n    %s\n\n",
                who, std::getenv(variable), password.GetCString());
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    int port = 0;
    if (argc != 4 || !tools::ParsePort(argv[2], &port))
        return tools::Usage("ax-admin-passwords ADDRESS DIRECTORY_PORT DATA_FOLDER\n"
                            "  (the password files named by AX_DS_ADMIN_PASSWORD_FILE and AX_ADMIN_PASSWORD_FILE)");
    const char* address = argv[1];
    const std::string dataFolder = argv[3];
    const char* login = tools::Env("AX_DS_ADMIN_LOGIN", "Administrator");
    std::string why;

    // The directory server's administrator.
    CAXString directoryPassword;
    bool drawn = false;
    if (!KeptPassword("AX_DS_ADMIN_PASSWORD_FILE", directoryPassword, &drawn, &why))
        return tools::Fail(kName, why);
    int taken = CheckDirectoryAdminLogon(address, port, login, directoryPassword.GetCString(), &why);
    if (taken == 0) {
        taken = CheckDirectoryAdminLogon(address, port, login, "", &why);
        if (taken == 0)
            return tools::Fail(kName, "the directory administrator " + std::string(login) +
                                          " has neither an empty password nor the one kept in " +
                                          std::getenv("AX_DS_ADMIN_PASSWORD_FILE"));
        if (taken == 1 && !ChangeDirectoryUserPassword(address, port, login, "", login, directoryPassword, &why))
            return tools::Fail(kName, why);
    }
    if (taken < 0) return tools::Fail(kName, why);
    if (drawn) PrintDrawn(("The directory server's administrator \"" + std::string(login) + "\"").c_str(),
                          "AX_DS_ADMIN_PASSWORD_FILE", directoryPassword);

    // The product server's local administrator.
    CAXString localPassword;
    if (!KeptPassword("AX_ADMIN_PASSWORD_FILE", localPassword, &drawn, &why)) return tools::Fail(kName, why);
    taken = CheckLocalAdminPassword(dataFolder, localPassword, &why);
    if (taken == 0) {
        taken = CheckLocalAdminPassword(dataFolder, CAXString(kDefaultLocalAdminPassword), &why);
        if (taken == 0)
            return tools::Fail(kName, "the product server's local administrator has neither the default "
                                      "password nor the one kept in " +
                                          std::string(std::getenv("AX_ADMIN_PASSWORD_FILE")));
        if (taken == 1 && !StoreLocalAdminPassword(dataFolder, localPassword, &why))
            return tools::Fail(kName, why);
    }
    if (taken < 0) return tools::Fail(kName, why);
    if (drawn)
        PrintDrawn("The product server's local administrator (an empty login name)", "AX_ADMIN_PASSWORD_FILE",
                   localPassword);
    return tools::kExitOk;
}
