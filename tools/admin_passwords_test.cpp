// ax-admin-passwords against the real directory server and a server
// database in a temporary folder: the built-in administrators lose their
// defaults to passwords drawn once, kept in files of mode 0600 and printed
// once; a later run changes nothing; a password somebody changed since, or a
// password file missing beside an administrator that has a password, is a
// failure that says what to do and creates or changes no file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "foundation/values/ax_string.h"
#include "server/db/serverdb/server_options.h"
#include "server/directory/directory_pairing.h"
#include "testing/child_processes.h"
#include "testing/directory_server.h"
#include "testing/env.h"
#include "testing/run_program.h"
#include "testing/temp_folder.h"

namespace {

using ax::testing::ScopedEnv;

// Gives each test its own directory server, registry and data folder under one temporary folder.
// The tool runs as a separate process, and the log-on helpers then ask the directory and the
// server database which passwords really hold, independently of what the tool reported.
class AdminPasswordsTest : public ax::testing::TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        env_.push_back(std::make_unique<ScopedEnv>("AX_REGISTRY_ROOT", PathOf("registry").c_str()));
        env_.push_back(std::make_unique<ScopedEnv>("AX_DS_ADMIN_PASSWORD_FILE", DirectoryFile().c_str()));
        // The tool takes the paths of its two password files from these variables, not from its
        // arguments. Neither file exists yet, so a first run has to draw both passwords.
        env_.push_back(std::make_unique<ScopedEnv>("AX_ADMIN_PASSWORD_FILE", LocalFile().c_str()));
        std::string why;
        port_ = ax::testing::StartDirectoryServer(*children_, AX_BINARY_DIR "/directory/server/norvane-dirserver",
                                                  AX_SOURCE_DIR "/directory/server/NorvaneDirectoryServerData.dtd",
                                                  PathOf("directory"), 0, env_, &why);
        ASSERT_GT(port_, 0) << why;
    }
    void TearDown() override {
        // The server goes first, while its variables and its folder are still there.
        children_.reset();
        env_.clear();
        TempFolderTest::TearDown();
    }

    std::string DirectoryFile() const { return PathOf("directory-admin.password"); }
    std::string LocalFile() const { return PathOf("server-admin.password"); }
    std::string Data() const { return PathOf("data"); }
    // Runs the tool; its exit status, output in out_ and errors in err_.
    int RunTool() {
        // Cleared so that each run is judged by its own output; the tests compare the whole text,
        // even with "".
        out_.clear();
        err_.clear();
        return ax::testing::RunProgram(
            {AX_BINARY_DIR "/tools/ax-admin-passwords", "127.0.0.1", std::to_string(port_), Data()}, &out_, &err_);
    }
    std::string Kept(const std::string& file) {
        std::string text = Slurp(file);
        // The tool ends the file with a line end that is not part of the password, so one is taken
        // off before the text is used to log on.
        if (!text.empty() && text.back() == '\n') text.pop_back();
        return text;
    }
    int DirectoryLogOn(const std::string& password) {
        std::string why;
        // 1 means the password was accepted, 0 that it was refused. A negative result means the
        // check itself failed; it fails the test here, so it cannot pass for a refusal.
        const int taken = CheckDirectoryAdminLogon("127.0.0.1", port_, "Administrator", password.c_str(), &why);
        EXPECT_GE(taken, 0) << why;
        return taken;
    }
    int LocalLogOn(const std::string& password) {
        std::string why;
        // Looks into the data folder, with the same three kinds of result as the directory check.
        const int taken = CheckLocalAdminPassword(Data(), CAXString(password.c_str()), &why);
        EXPECT_GE(taken, 0) << why;
        return taken;
    }

    // The password files in the temporary folder, sorted.
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        // Matches ".password" anywhere in the name, so a leftover temporary file such as
        // "server-admin.password.XXXXXX" would be listed as well.
        for (const std::string& name : Entries())
            if (name.find(".password") != std::string::npos) names.push_back(name);
        std::sort(names.begin(), names.end());
        return names;
    }

    // Held by pointer so that TearDown can destroy it before the variables and the folder go.
    std::unique_ptr<ax::testing::ChildProcesses> children_ = std::make_unique<ax::testing::ChildProcesses>();
    std::vector<std::unique_ptr<ScopedEnv>> env_;
    int port_ = 0;
    std::string out_;
    std::string err_;
};

TEST_F(AdminPasswordsTest, TheDefaultsGiveWayToPasswordsDrawnOnceAndKeptInPrivateFiles) {
    // The starting point has to be the empty default; otherwise the refusal of "" after the run
    // would prove nothing.
    ASSERT_EQ(DirectoryLogOn(""), 1) << "the directory's built-in default";
    ASSERT_EQ(RunTool(), 0) << err_;
    const std::string directory = Kept(DirectoryFile());
    const std::string local = Kept(LocalFile());
    ASSERT_GE(directory.size(), 16u);
    ASSERT_GE(local.size(), 16u);
    for (const std::string& file : {DirectoryFile(), LocalFile()}) {
        struct stat st {};
        ASSERT_EQ(::stat(file.c_str(), &st), 0) << file;
        // 07777 drops the file type and keeps the permission and special bits, so a set-user-id
        // bit would fail the comparison too.
        EXPECT_EQ(st.st_mode & 07777, 0600u) << file;
        EXPECT_NE(out_.find(file), std::string::npos) << out_;
    }
    // The four spaces and the line end are how the tool prints a drawn password, so this finds it
    // alone on its line.
    EXPECT_NE(out_.find("    " + directory + "\n"), std::string::npos) << out_;
    EXPECT_NE(out_.find("    " + local + "\n"), std::string::npos) << out_;

    // A new password has to work and the old default has to stop working; both are checked for
    // each administrator.
    EXPECT_EQ(DirectoryLogOn(""), 0);
    EXPECT_EQ(DirectoryLogOn(directory), 1);
    EXPECT_EQ(LocalLogOn(kDefaultLocalAdminPassword), 0);
    EXPECT_EQ(LocalLogOn(local), 1);

    // A later run finds both as they are and prints nothing.
    EXPECT_EQ(RunTool(), 0) << err_;
    // Both files are now found and their passwords accepted, so nothing is drawn, and printing
    // happens just for a drawn password.
    EXPECT_EQ(out_, "");
    EXPECT_EQ(Kept(DirectoryFile()), directory);
    EXPECT_EQ(DirectoryLogOn(directory), 1);
    EXPECT_EQ(LocalLogOn(local), 1);
}

TEST_F(AdminPasswordsTest, APasswordChangedSinceIsAFailureAndStaysAsItIs) {
    ASSERT_EQ(RunTool(), 0) << err_;
    const std::string directory = Kept(DirectoryFile());
    const std::string local = Kept(LocalFile());

    // The file now disagrees with the directory, as it would after somebody changed the password
    // there. The tool tries the file's password, then the empty default, and gives up when both
    // are refused.
    Put("directory-admin.password", "Other2026pass\n");
    EXPECT_EQ(RunTool(), 1);
    EXPECT_EQ(err_,
              "ax-admin-passwords: the directory administrator Administrator has neither an empty password "
              "nor the one kept in " +
                  DirectoryFile() + ": write the administrator's current password into " + DirectoryFile() +
                  " (one line; the copy of the file in the backup holds it), then start again\n");
    // The administrator still has the drawn password, and the file still has the text put there:
    // the failed run touched neither.
    EXPECT_EQ(DirectoryLogOn(directory), 1);
    EXPECT_EQ(Kept(DirectoryFile()), "Other2026pass");

    // The right password goes back first, because the tool checks the directory administrator
    // before the local one and would stop there again.
    Put("directory-admin.password", directory + "\n");
    Put("server-admin.password", "Other2026pass\n");
    EXPECT_EQ(RunTool(), 1);
    EXPECT_EQ(err_, "ax-admin-passwords: the product server's local administrator has neither the default "
                    "password nor the one kept in " +
                        LocalFile() + ": write the administrator's current password into " + LocalFile() +
                        " (one line; the copy of the file in the backup holds it), then start again\n");
    EXPECT_EQ(LocalLogOn(local), 1);
    EXPECT_EQ(Kept(LocalFile()), "Other2026pass");
}

TEST_F(AdminPasswordsTest, AMissingFileBesideAPasswordIsAFailureThatMakesNoFile) {
    // As a folder restored without its password files finds itself.
    ASSERT_EQ(RunTool(), 0) << err_;
    const std::string directory = Kept(DirectoryFile());
    const std::string local = Kept(LocalFile());
    // Each case removes one file and leaves the other in place. The messages are matched whole,
    // since they tell the user how to recover.
    struct Case {
        const char* removed;
        std::string message;
    } cases[] = {
        {"directory-admin.password",
         "ax-admin-passwords: the directory administrator Administrator has a password, and the file " +
             DirectoryFile() + " that keeps it is missing: copy the password file of the backup back to " +
             DirectoryFile() +
             ", or write the administrator's password into it (one line, mode 0600), then start again\n"},
        {"server-admin.password",
         "ax-admin-passwords: the product server's local administrator has a password of its own, and the "
         "file " +
             LocalFile() + " that keeps it is missing: copy the password file of the backup back to " +
             LocalFile() +
             ", or write the administrator's password into it (one line, mode 0600), then start again\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.removed);
        // The raw text with its line end, so that the file can be put back byte for byte.
        const std::string kept = Slurp(PathOf(c.removed));
        ASSERT_EQ(::unlink(PathOf(c.removed).c_str()), 0);
        // With the file missing the tool tries the built-in default. Its refusal shows that the
        // administrator has a password of its own, so the run fails before anything is drawn.
        EXPECT_EQ(RunTool(), 1);
        EXPECT_EQ(err_, c.message);
        EXPECT_EQ(out_, "");
        // Nothing was made in the file's place or beside it, and nobody's password changed.
        EXPECT_EQ(Files(),
                  (std::vector<std::string>{std::string(c.removed) == std::string("server-admin.password")
                                                ? "directory-admin.password"
                                                : "server-admin.password"}));
        EXPECT_EQ(DirectoryLogOn(directory), 1);
        EXPECT_EQ(LocalLogOn(local), 1);
        // Put back for the next case: with the directory's file still missing, the run would stop
        // there and never reach the local administrator.
        Put(c.removed, kept);
    }
    // Both files back: the run is a plain later one again.
    EXPECT_EQ(RunTool(), 0) << err_;
    EXPECT_EQ(out_, "");
}

}  // namespace
