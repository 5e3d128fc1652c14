// scripts/run-client, which make client and make run start the desktop
// programs with: the run folder's registry is the user's alone, while the
// program it starts (and every tool that program runs, cvs among them) keeps
// the umask of the user who started the script.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "testing/env.h"
#include "testing/run_program.h"
#include "testing/temp_folder.h"

namespace {

mode_t ModeOf(const std::string& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

TEST(RunClientTest, TheProgramKeepsTheUsersUmaskAndTheRegistryIsTheUsersAlone) {
    ax::testing::TempFolder temp;
    ASSERT_FALSE(temp.Path().empty());
    // A build folder whose client only writes down the umask it was given.
    const std::string build = temp.PathOf("build");
    ASSERT_EQ(::mkdir(build.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((build + "/client").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((build + "/client/app").c_str(), 0755), 0);
    const std::string client = build + "/client/app/ambrix-client";
    std::ofstream(client) << "#!/bin/sh\numask > \"$AX_REGISTRY_ROOT/../umask-seen\"\n";
    ASSERT_EQ(::chmod(client.c_str(), 0755), 0);
    const std::string run = temp.PathOf("run");

    ax::testing::ScopedEnv display("DISPLAY", ":99");
    const mode_t before = ::umask(022);
    std::string out, err;
    const int status = ax::testing::RunProgram({"/bin/bash", AX_SOURCE_DIR "/scripts/run-client", build, run, "8099"},
                                               &out, &err);
    ::umask(before);
    ASSERT_EQ(status, 0) << out << err;

    std::ifstream seen(run + "/umask-seen");
    std::string umask;
    std::getline(seen, umask);
    EXPECT_EQ(umask, "0022") << "the user's umask, as a tool the client runs gets it";
    const std::string servers = run + "/registry/user/SOFTWARE/Norvane Software/Ambrix Pro/Ambrix Client/Servers";
    EXPECT_EQ(ModeOf(run + "/registry"), 0700u);
    EXPECT_EQ(ModeOf(servers + "/Local"), 0700u);
    EXPECT_EQ(ModeOf(servers + "/Local/.values"), 0600u);
}

}  // namespace
