// A stand-in for the source-control tools that have no Debian package (p4,
// pcli, soscmd): the tests install it under the tool's name. It appends its
// arguments to $AX_STANDIN_DIR/calls (one line per call, each argument as
// its length, ":" and its bytes) and then answers from the first argument
// ARG for which $AX_STANDIN_DIR/NAME.ARG.out exists (NAME: the name it was
// started by): that file on standard output, NAME.ARG.err on standard error,
// the number in NAME.ARG.code as exit code (0 without one); NAME.ARG.hang
// makes it wait until it is killed. No such file: nothing printed, exit 0.
// With $AX_STANDIN_DIR/NAME.exec (a program's path) it runs that program
// with its own arguments after the record, so that a real tool stands
// behind it. When CVS_PASSFILE is set, a line "=passfile PATH MODE" (the
// file's permission bits in octal, or "missing") follows the call's record.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace {

bool ReadWhole(const std::string& path, std::string* text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream all;
    all << in.rdbuf();
    *text = all.str();
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const char* dir = std::getenv("AX_STANDIN_DIR");
    if (dir == nullptr) return 99;
    std::string name = argv[0];
    name = name.substr(name.find_last_of('/') + 1);
    {
        std::ofstream calls(std::string(dir) + "/calls", std::ios::binary | std::ios::app);
        calls << name;
        for (int i = 1; i < argc; ++i) calls << ' ' << std::string(argv[i]).size() << ':' << argv[i];
        calls << '\n';
        if (const char* passfile = std::getenv("CVS_PASSFILE")) {
            struct stat st{};
            char mode[16] = "missing";
            if (::stat(passfile, &st) == 0) std::snprintf(mode, sizeof mode, "%o", unsigned(st.st_mode & 07777));
            calls << "=passfile " << passfile << ' ' << mode << '\n';
        }
    }
    std::string program;
    if (ReadWhole(std::string(dir) + "/" + name + ".exec", &program)) {
        argv[0] = program.data();
        ::execv(program.c_str(), argv);
        return 127;
    }
    for (int i = 1; i < argc; ++i) {
        const std::string base = std::string(dir) + "/" + name + "." + argv[i];
        std::string out, err, code, ignored;
        const bool hasOut = ReadWhole(base + ".out", &out);
        const bool hangs = ReadWhole(base + ".hang", &ignored);
        if (!hasOut && !hangs) continue;
        std::cout << out << std::flush;
        if (ReadWhole(base + ".err", &err)) std::cerr << err << std::flush;
        if (hangs)
            for (;;) ::pause();
        return ReadWhole(base + ".code", &code) ? std::atoi(code.c_str()) : 0;
    }
    return 0;
}
