// Gives the built-in administrators of a new installation passwords of their
// own in place of their defaults, which anybody knows: the directory
// server's "Administrator" (empty at first) and the product server's local
// administrator (the server database's default). Each password is kept in a
// file of mode 0600 that the other tools read (ax-pair-directory,
// ax-setup-sample); where the file does not exist yet, a password is drawn at
// random, given to the administrator, written into the file and printed once
// on standard output.
//
// An administrator that has the file's password already is left as it is;
// one that still has the built-in default gets the file's password; one that
// has neither is a failure (somebody changed it since, or the folder was
// restored without its password files: the file must then hold the current
// password), and so is a missing file beside an administrator that has a
// password of its own. So the tool may run at every start. Both
// administrators are looked at before anything changes, and a file is
// written only once its administrator took the password: a run that fails
// creates or changes no password file.
//
//   ax-admin-passwords ADDRESS DIRECTORY_PORT DATA_FOLDER
//
// AX_DS_ADMIN_PASSWORD_FILE and AX_ADMIN_PASSWORD_FILE name the two files;
// the directory administrator's login is "Administrator" unless
// AX_DS_ADMIN_LOGIN says otherwise. The directory server must run at
// ADDRESS:DIRECTORY_PORT; no product server may run on DATA_FOLDER.
// Exit status 0 when both administrators have their file's password, 1 when
// a step failed (one line says which, why and what to do), 2 for wrong
// arguments.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "platform/common/program_start.h"
#include "server/db/serverdb/server_options.h"
#include "server/directory/directory_pairing.h"
#include "tools/tool_common.h"

namespace tools = ax::tools;

namespace {

constexpr const char* kName = "ax-admin-passwords";

// One administrator's password file and what is to be done about it.
struct Kept {
    const char* variable = nullptr;  // the environment variable that names the file
    std::string path;
    CAXString password;  // the file's, or the one drawn for a missing file
    bool missing = false;
    bool change = false;  // the administrator still has the default: give it the password
};

// Finds the file that variable names and reads it when it is there. False
// with *why when it is not named or cannot be read.
bool ReadKept(const char* variable, Kept* kept, std::string* why) {
    kept->variable = variable;
    const char* path = std::getenv(variable);
    if (path == nullptr || *path == '\0') {
        *why = std::string(variable) + " does not name the file that keeps the password";
        return false;
    }
    kept->path = path;
    struct stat st;
    if (::lstat(path, &st) != 0 && errno == ENOENT) {
        kept->missing = true;
        return true;
    }
    std::string text;
    if (!tools::ReadPasswordFile(path, &text, why)) return false;
    if (text.empty()) {
        *why = std::string("the password file ") + path + " is empty";
        return false;
    }
    kept->password.Assign(text.c_str());
    return true;
}

// What the user does when an administrator's password is not the file's:
// the file of the backup, or the password noted when it was printed.
std::string Remedy(const Kept& kept) {
    return kept.missing ? ": copy the password file of the backup back to " + kept.path +
                              ", or write the administrator's password into it (one line, mode 0600), "
                              "then start again"
                        : ": write the administrator's current password into " + kept.path +
                              " (one line; the copy of the file in the backup holds it), then start again";
}

// A new password file beside the final one, created here (never over an
// existing file or through a link), mode 0600, the password and a line
// end, synced. Its name through *temporary.
bool WriteTemporaryFile(const Kept& kept, std::string* temporary, std::string* why) {
    *temporary = kept.path + ".XXXXXX";
    const int fd = ::mkostemp(temporary->data(), O_CLOEXEC);
    if (fd < 0) {
        *why = "cannot create the password file " + kept.path + ": " + std::strerror(errno);
        return false;
    }
    const std::string text = std::string(kept.password.GetCString()) + "\n";
    bool ok = ::fchmod(fd, 0600) == 0 && ::write(fd, text.data(), text.size()) == ssize_t(text.size()) &&
              ::fsync(fd) == 0;
    const int error = errno;
    ok = ::close(fd) == 0 && ok;
    if (!ok) {
        *why = "cannot write the password file " + kept.path + ": " + std::strerror(error);
        ::unlink(temporary->c_str());
    }
    return ok;
}

// Gives the administrator the password (give), and for a missing file keeps
// it there: the file is written beside its place first, so that a full disk
// changes nothing, and takes its name only once the administrator took the
// password. False with *why; the file is then not there.
bool GiveAndKeep(const Kept& kept, const std::function<bool(std::string*)>& give, std::string* why) {
    if (!kept.missing) return give(why);
    std::string temporary;
    if (!WriteTemporaryFile(kept, &temporary, why)) return false;
    if (!give(why)) {
        ::unlink(temporary.c_str());
        return false;
    }
    // link() fails when the file appeared meanwhile, so none is ever replaced.
    const bool linked = ::link(temporary.c_str(), kept.path.c_str()) == 0;
    const int error = errno;
    ::unlink(temporary.c_str());
    if (!linked) {
        *why = "the administrator has a new password, but the password file " + kept.path +
               " could not be made (" + std::strerror(error) + ")";
        return false;
    }
    return true;
}

void PrintDrawn(const char* who, const Kept& kept) {
    std::printf("%s logs on with this password, printed only this once (the tools read it from %s, "
                "which only you may read):\n\n    %s\n\n",
                who, kept.path.c_str(), kept.password.GetCString());
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    ax::platform::TakeFileSizeLimitAsFullDisk();
    int port = 0;
    if (argc != 4 || !tools::ParsePort(argv[2], &port))
        return tools::Usage("ax-admin-passwords ADDRESS DIRECTORY_PORT DATA_FOLDER\n"
                            "  (the password files named by AX_DS_ADMIN_PASSWORD_FILE and AX_ADMIN_PASSWORD_FILE)");
    const char* address = argv[1];
    const std::string dataFolder = argv[3];
    const std::string login = tools::Env("AX_DS_ADMIN_LOGIN", "Administrator");
    std::string why;

    // First what each administrator has; nothing changes before both are known.
    Kept directory, local;
    if (!ReadKept("AX_DS_ADMIN_PASSWORD_FILE", &directory, &why) ||
        !ReadKept("AX_ADMIN_PASSWORD_FILE", &local, &why))
        return tools::Fail(kName, why);

    int taken = directory.missing ? 0
                                  : CheckDirectoryAdminLogon(address, port, login.c_str(),
                                                             directory.password.GetCString(), &why);
    if (taken == 0) {
        taken = CheckDirectoryAdminLogon(address, port, login.c_str(), "", &why);
        if (taken == 0)
            return tools::Fail(
                kName,
                "the directory administrator " + login +
                    (directory.missing
                         ? " has a password, and the file " + directory.path + " that keeps it is missing"
                         : " has neither an empty password nor the one kept in " + directory.path) +
                    Remedy(directory));
        directory.change = taken == 1;
    }
    if (taken < 0) return tools::Fail(kName, why);

    taken = local.missing ? 0 : CheckLocalAdminPassword(dataFolder, local.password, &why);
    if (taken == 0) {
        taken = CheckLocalAdminPassword(dataFolder, CAXString(kDefaultLocalAdminPassword), &why);
        if (taken == 0)
            return tools::Fail(
                kName,
                std::string("the product server's local administrator ") +
                    (local.missing ? "has a password of its own, and the file " + local.path +
                                         " that keeps it is missing"
                                   : "has neither the default password nor the one kept in " + local.path) +
                    Remedy(local));
        local.change = taken == 1;
    }
    if (taken < 0) return tools::Fail(kName, why);

    // Then the changes: a missing file gets a password drawn now.
    if ((directory.missing && !DrawUserPassword(directory.password, &why)) ||
        (local.missing && !DrawUserPassword(local.password, &why)))
        return tools::Fail(kName, why);
    if (directory.change && !GiveAndKeep(
                                directory,
                                [&](std::string* failure) {
                                    return ChangeDirectoryUserPassword(address, port, login.c_str(), "",
                                                                       login.c_str(), directory.password,
                                                                       failure);
                                },
                                &why))
        return tools::Fail(kName, why);
    if (directory.missing)
        PrintDrawn(("The directory server's administrator \"" + login + "\"").c_str(), directory);
    if (local.change && !GiveAndKeep(
                            local,
                            [&](std::string* failure) {
                                return StoreLocalAdminPassword(dataFolder, local.password, failure);
                            },
                            &why))
        return tools::Fail(kName, why);
    if (local.missing) PrintDrawn("The product server's local administrator (an empty login name)", local);
    return tools::kExitOk;
}
