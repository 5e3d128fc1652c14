// The command-line tools as users run them: wrong arguments print the usage
// and exit with 2; a failure exits with 1 and one line on standard error that
// names what failed and the system's reason.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "testing/env.h"
#include "testing/reserved_port.h"
#include "testing/run_program.h"
#include "testing/temp_folder.h"

namespace fs = std::filesystem;

namespace {

// What one run of a tool left behind. The status starts at -1, which matches none of the exit
// codes the tests expect, until RunTool stores the real one.
struct Ran {
    int status = -1;
    std::string out;
    std::string err;
};

// Takes the program by its full path under the build folder, so an installed copy found through
// PATH is not what gets run.
Ran RunTool(const std::string& tool, const std::vector<std::string>& args) {
    std::vector<std::string> argv = {(fs::path(AX_BINARY_DIR) / "tools" / tool).string()};
    argv.insert(argv.end(), args.begin(), args.end());
    Ran ran;
    ran.status = ax::testing::RunProgram(argv, &ran.out, &ran.err);
    return ran;
}

// The text of a failure: one line, the tool's name first.
void ExpectOneLineFailure(const Ran& ran, const std::string& tool, const std::string& reason) {
    EXPECT_EQ(ran.status, 1) << ran.err;
    // With a start position of 0, rfind can match only at the very beginning, so this is a prefix
    // test.
    EXPECT_EQ(ran.err.rfind(tool + ": ", 0), 0u) << ran.err;
    EXPECT_NE(ran.err.find(reason), std::string::npos) << ran.err;
    // Must come before the newline check: on empty text find gives npos and size() - 1 wraps round
    // to the same value, so the comparison would pass. The ASSERT leaves only this helper; the
    // calling test goes on.
    ASSERT_FALSE(ran.err.empty());
    // The first newline has to be the last character, which rules out both a second line and a
    // missing line end.
    EXPECT_EQ(ran.err.find('\n'), ran.err.size() - 1) << ran.err;
}

TEST(ToolErrorsTest, WrongArgumentsPrintTheUsageAndExitWithTwo) {
    // The bad ports cover each way ParsePort refuses text: "port" and "" hold no digits, "51OO"
    // ends in letters so strtol stops after 51, 70000 is above 65535, and 0 and -1 are below 1.
    struct Case {
        const char* tool;
        std::vector<std::string> args;
    } cases[] = {
        {"axtdump", {}},
        {"axtdump", {"--check"}},
        {"axtdump", {"--list", "x"}},
        {"axtdump", {"a.axt", "b.axt"}},
        {"ax-pair-directory", {}},
        {"ax-pair-directory", {"127.0.0.1", "5100"}},
        {"ax-pair-directory", {"127.0.0.1", "port", "data"}},
        {"ax-pair-directory", {"127.0.0.1", "70000", "data"}},
        {"ax-pair-directory", {"127.0.0.1", "0", "data"}},
        {"ax-setup-sample", {"127.0.0.1", "8099"}},
        {"ax-setup-sample", {"127.0.0.1", "8099", "51OO"}},
        {"ax-setup-sample", {"127.0.0.1", "-1", "5100"}},
        {"ax-admin-passwords", {"127.0.0.1", "5100", "data", "more"}},
        {"ax-admin-passwords", {"127.0.0.1", "", "data"}},
    };
    for (const Case& c : cases) {
        const Ran ran = RunTool(c.tool, c.args);
        EXPECT_EQ(ran.status, 2) << c.tool << " " << ::testing::PrintToString(c.args) << ": " << ran.err;
        EXPECT_EQ(ran.err.rfind(std::string("usage: ") + c.tool, 0), 0u) << ran.err;
        EXPECT_EQ(ran.out, "") << c.tool;
    }
}

TEST(ToolErrorsTest, AServerThatCannotBeReachedIsAFailureWithTheSystemsReason) {
    ax::testing::TempFolder folder("ax_tool_errors");
    ASSERT_FALSE(folder.Path().empty());
    // Nothing listens on a port held without listening.
    ax::testing::ReservedLoopbackPort nobody;
    const std::string port = std::to_string(nobody.Port());
    // Taken from the running system, so the test does not depend on one platform's wording.
    const std::string refused = std::strerror(ECONNREFUSED);
    // Both variables name files that do not exist yet. ReadPassword prefers the _FILE variable, so
    // the first run below has to fail on the file, before any complaint about the port.
    ax::testing::ScopedEnv dsFile("AX_DS_ADMIN_PASSWORD_FILE", folder.PathOf("ds.password").c_str());
    ax::testing::ScopedEnv localFile("AX_ADMIN_PASSWORD_FILE", folder.PathOf("local.password").c_str());
    ax::testing::ScopedEnv wait("AX_SETUP_WAIT", "1");

    ExpectOneLineFailure(RunTool("ax-pair-directory", {"127.0.0.1", port, folder.PathOf("data")}),
                         "ax-pair-directory", "cannot read the password file " + folder.PathOf("ds.password"));
    // From here on the password files can be read, so the remaining failures come from the
    // connection.
    folder.Put("ds.password", "secret\n");
    folder.Put("local.password", "other\n");
    ExpectOneLineFailure(RunTool("ax-pair-directory", {"127.0.0.1", port, folder.PathOf("data")}),
                         "ax-pair-directory", "cannot reach the directory server at 127.0.0.1:" + port);
    // Same run as before, because the helper looks for one piece of text at a time: first the
    // address, now the system's reason.
    ExpectOneLineFailure(RunTool("ax-pair-directory", {"127.0.0.1", port, folder.PathOf("data")}),
                         "ax-pair-directory", refused);
    // The unreachable port fills both port arguments, so the refusal comes whichever is tried
    // first.
    ExpectOneLineFailure(RunTool("ax-setup-sample", {"127.0.0.1", port, port}), "ax-setup-sample", refused);
    ExpectOneLineFailure(RunTool("ax-admin-passwords", {"127.0.0.1", port, folder.PathOf("data")}),
                         "ax-admin-passwords", refused);
}

TEST(ToolErrorsTest, ATableOrFolderThatCannotBeReadIsAFailure) {
    ax::testing::TempFolder folder("ax_tool_errors");
    ASSERT_FALSE(folder.Path().empty());
    const Ran table = RunTool("axtdump", {folder.PathOf("MISSING.AXT")});
    ExpectOneLineFailure(table, "axtdump", folder.PathOf("MISSING.AXT"));
    // Here the missing path is given to --check, and the system's reason is looked for instead of
    // the path.
    const Ran check = RunTool("axtdump", {"--check", folder.PathOf("missing")});
    ExpectOneLineFailure(check, "axtdump", std::strerror(ENOENT));
}

}  // namespace
