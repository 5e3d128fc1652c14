/*
 * Tests the registry through Key's public calls, against real files in a temporary folder. The
 * fixture points AX_REGISTRY_ROOT at that folder before a test body runs, so the keys end up below
 * it and a test can also inspect or damage a value file directly. Results are compared as negative
 * errno values, and the message is checked where its wording matters. The last test forks two
 * writers, because only separate processes show that the key's lock works between them.
 */
#include "platform/registry/registry.h"

#include <errno.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "testing/env.h"
#include "testing/temp_folder.h"

namespace ax::platform::registry {
namespace {

// Four parts, three of them with a space inside, so Create has to make several levels at once.
constexpr const char* kServerKey = "Software\\Norvane Software\\Ambrix Pro\\Ambrix Server";

class RegistryTest : public ax::testing::TempFolderTest {
protected:
    // The base class goes first because dir_ is read right after it.
    void SetUp() override {
        TempFolderTest::SetUp();
        root_ = std::make_unique<ax::testing::ScopedEnv>("AX_REGISTRY_ROOT", dir_.c_str());
    }
    // Undoes SetUp in reverse order, so the variable is released before the base class cleans up.
    void TearDown() override {
        root_.reset();
        TempFolderTest::TearDown();
    }
    // Uses EXPECT because ASSERT returns without a value and so cannot stand in a function that
    // returns a Key. When Create fails, the test goes on with whatever Create left in the key.
    Key Made(const std::string& path = kServerKey, Root root = Root::Machine) {
        Key key;
        std::string why;
        EXPECT_EQ(Key::Create(root, path, &key, &why), 0) << why;
        return key;
    }
    std::unique_ptr<ax::testing::ScopedEnv> root_;
};

TEST_F(RegistryTest, ValuesOfEveryTypeRoundTripThroughAFreshOpen) {
    Key key = Made();
    // The length keeps the first 22 bytes, so the text ends in " e". It holds what the file format
    // must escape (tab, line feed, "%", control bytes), and 0xE9 followed by a space, which is not
    // valid UTF-8.
    const std::string awkward = std::string("tab\there\nnew%line\r\x01\xe9 end", 22);
    // The explicit length is needed because the first byte is zero and would otherwise end the
    // string at once.
    const std::string bytes("\x00\x01\xff", 3);
    ASSERT_EQ(key.WriteString("ServerPort", "5000"), 0);
    ASSERT_EQ(key.WriteDword("Count", 4294967295u), 0);
    ASSERT_EQ(key.WriteBinary("Flag", bytes), 0);
    ASSERT_EQ(key.WriteString(awkward, awkward), 0);
    ASSERT_EQ(key.WriteString("", "default value"), 0);

    Key again;
    // The key was created with "\" between its parts and is opened with "/", so both must lead to
    // the same folder.
    ASSERT_EQ(Key::Open(Root::Machine, "Software/Norvane Software/Ambrix Pro/Ambrix Server", &again), 0);
    ValueList all;
    ASSERT_EQ(again.ReadAll(&all), 0);
    EXPECT_EQ(all, (ValueList{Value::String("ServerPort", "5000"), Value::Dword("Count", 4294967295u),
                              Value::Binary("Flag", bytes), Value::String(awkward, awkward),
                              Value::String("", "default value")}));
    uint32_t n = 0;
    EXPECT_EQ(again.ReadDword("Count", &n), 0);
    EXPECT_EQ(n, 4294967295u);
}

TEST_F(RegistryTest, RewritingAValueReplacesItInPlaceWhateverItsType) {
    Key key = Made();
    ASSERT_EQ(key.WriteString("A", "1"), 0);
    ASSERT_EQ(key.WriteString("B", "2"), 0);
    // "A" changes from string to dword but has to stay ahead of "B", as the list below expects.
    ASSERT_EQ(key.WriteDword("A", 7), 0);
    ValueList all;
    ASSERT_EQ(key.ReadAll(&all), 0);
    EXPECT_EQ(all, (ValueList{Value::Dword("A", 7), Value::String("B", "2")}));
    std::string text, why;
    EXPECT_EQ(key.ReadString("A", &text, &why), -EINVAL);
    EXPECT_EQ(why, "registry value \"A\" is a dword, not a string");
    EXPECT_EQ(key.ReadString("a", &text), -ENOENT) << "names are case-sensitive";
}

TEST_F(RegistryTest, DeletingValuesAndKeys) {
    Key key = Made();
    Key sub;
    // Creates "axcgi" on the way to "2", which is why OpenSub finds it further down.
    ASSERT_EQ(key.CreateSub("axcgi\\2", &sub), 0);
    ASSERT_EQ(sub.WriteString("Port", "80"), 0);
    ASSERT_EQ(key.WriteString("Gone", "x"), 0);

    EXPECT_EQ(key.DeleteValue("Gone"), 0);
    EXPECT_EQ(key.DeleteValue("Gone"), -ENOENT);
    std::string text;
    EXPECT_EQ(key.ReadString("Gone", &text), -ENOENT);

    Key cgi;
    ASSERT_EQ(key.OpenSub("axcgi", &cgi), 0);
    std::vector<std::string> subs;
    ASSERT_EQ(cgi.SubKeys(&subs), 0);
    EXPECT_EQ(subs, std::vector<std::string>{"2"});

    EXPECT_EQ(Key::Delete(Root::Machine, std::string(kServerKey) + "\\axcgi"), 0);
    EXPECT_EQ(key.OpenSub("axcgi", &cgi), -ENOENT);
    EXPECT_EQ(Key::Delete(Root::Machine, std::string(kServerKey) + "\\axcgi"), -ENOENT);
    ASSERT_EQ(key.SubKeys(&subs), 0);
    EXPECT_TRUE(subs.empty()) << "no trace of the deleted key is listed";
    // The write must fail rather than bring the deleted folder back.
    EXPECT_EQ(sub.WriteString("Port", "81"), -ENOENT) << "a handle on a deleted key writes nowhere";
}

TEST_F(RegistryTest, RootsAndBadPaths) {
    Key key;
    EXPECT_EQ(Key::Open(Root::Machine, kServerKey, &key), -ENOENT);
    Made("Software\\Client", Root::User);
    EXPECT_EQ(Key::Open(Root::Machine, "Software\\Client", &key), -ENOENT)
        << "machine and user keys are apart";
    EXPECT_EQ(Key::Open(Root::User, "Software\\Client", &key), 0);
    EXPECT_EQ(key.Folder(), dir_ + "/user/Software/Client");

    // In order: no part at all, an empty part, "..", ".", a part that begins with a dot, and an
    // empty last part.
    for (const char* bad : {"", "a\\\\b", "a\\..\\b", "a/./b", "a/.hidden", "trailing/"}) {
        std::string why;
        EXPECT_EQ(Key::Create(Root::Machine, bad, &key, &why), -EINVAL) << bad;
        EXPECT_FALSE(why.empty());
    }
}

TEST_F(RegistryTest, DefaultRootsWithoutTheVariable) {
    ax::testing::ScopedEnv noRoot("AX_REGISTRY_ROOT", nullptr);
    ax::testing::ScopedEnv xdg("XDG_CONFIG_HOME", "/home/u/.cfg");
    EXPECT_EQ(RootFolder(Root::Machine), "/var/lib/ambrix/registry");
    EXPECT_EQ(RootFolder(Root::User), "/home/u/.cfg/ambrix/registry");
    // Laid over the earlier setting of the same variable, so the second lookup has to fall back to
    // HOME.
    ax::testing::ScopedEnv noXdg("XDG_CONFIG_HOME", nullptr);
    ax::testing::ScopedEnv home("HOME", "/home/v");
    EXPECT_EQ(RootFolder(Root::User), "/home/v/.config/ambrix/registry");
}

TEST_F(RegistryTest, FilesArePrivate) {
    Key key = Made();
    ASSERT_EQ(key.WriteString("DSPW", "secret"), 0);
    struct stat st;
    ASSERT_EQ(stat((key.Folder() + "/.values").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(key.Folder().c_str(), &st), 0);
    // Only the bits of group and others are checked here; the owner's bits are left open.
    EXPECT_EQ(st.st_mode & 0077, 0u);
}

TEST_F(RegistryTest, ADamagedValueFileIsReportedNotGuessed) {
    Key key = Made();
    const std::string file = key.Folder() + "/.values";
    struct Case {
        const char* content;
        const char* why;
    } cases[] = {
        {"dword\tPort\t4294967296\n", "damaged at line 1"},
        {"# ok\nstring\tA\tx\nfloat\tB\t1\n", "damaged at line 3"},
        {"binary\tB\t0g\n", "damaged at line 1"},
        {"string\tA\tbad%4\n", "damaged at line 1"},
        {"string\tA\tcut", "last line is cut short"},
    };
    for (const auto& c : cases) {
        std::ofstream(file, std::ios::binary | std::ios::trunc) << c.content;
        ValueList all;
        std::string why;
        EXPECT_EQ(key.ReadAll(&all, &why), -EINVAL) << c.content;
        EXPECT_NE(why.find(c.why), std::string::npos) << why;
        EXPECT_EQ(key.WriteString("C", "y"), -EINVAL) << "a write never drops what it could not read";
    }
}

TEST_F(RegistryTest, ModifyCanLeaveTheFileAlone) {
    Key key = Made();
    ASSERT_EQ(key.WriteString("A", "1"), 0);
    struct stat before, after;
    ASSERT_EQ(stat((key.Folder() + "/.values").c_str(), &before), 0);
    EXPECT_EQ(key.Modify([](ValueList& v) {
        // The cleared list must be thrown away because the callback returns 1.
        v.clear();
        return 1;
    }),
              0);
    EXPECT_EQ(key.Modify([](ValueList&) { return -EIO; }), -EIO);
    ASSERT_EQ(stat((key.Folder() + "/.values").c_str(), &after), 0);
    // A rewrite renames a new file into place, which would normally show as another inode number.
    EXPECT_EQ(before.st_ino, after.st_ino);
    std::string text;
    EXPECT_EQ(key.ReadString("A", &text), 0);
}

// Two processes write distinct values into one key at the same time; each
// write is a read-modify-write of the whole file, so without the key's lock
// one writer's rename would drop the other's values.
TEST_F(RegistryTest, WritersInTwoProcessesKeepEachOthersValues) {
    Key key = Made();
    constexpr int kEach = 150;
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t kids[2];
    for (int w = 0; w < 2; ++w) {
        kids[w] = fork();
        ASSERT_GE(kids[w], 0);
        if (kids[w] == 0) {
            char go;
            // Both start once the parent lets them, so their writes overlap.
            close(ready[1]);
            // A result of 0 means end of file and is the signal to start; only a negative result
            // is an error. The child closed its own copy of the write end first, or end of file
            // would never come.
            if (read(ready[0], &go, 1) < 0) _exit(3);
            for (int i = 0; i < kEach; ++i)
                if (key.WriteDword(std::string(1, static_cast<char>('A' + w)) + std::to_string(i), i) != 0)
                    _exit(1);
            // Ends the child without running the test program's exit handlers or the fixture's
            // TearDown, which belong to the parent.
            _exit(0);
        }
    }
    close(ready[0]);
    close(ready[1]);  // end of file releases both children at once
    for (pid_t kid : kids) {
        int status = 0;
        ASSERT_EQ(waitpid(kid, &status, 0), kid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    ValueList all;
    ASSERT_EQ(key.ReadAll(&all), 0);
    EXPECT_EQ(all.size(), 2u * kEach);
    for (int w = 0; w < 2; ++w)
        for (int i = 0; i < kEach; ++i) {
            // Starts outside the written range 0 to 149, so a read that leaves it untouched is
            // noticed.
            uint32_t n = 99999;
            EXPECT_EQ(key.ReadDword(std::string(1, static_cast<char>('A' + w)) + std::to_string(i), &n), 0);
            EXPECT_EQ(n, static_cast<uint32_t>(i));
        }
}

}  // namespace
}  // namespace ax::platform::registry
