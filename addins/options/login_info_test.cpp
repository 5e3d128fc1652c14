#include "addins/options/login_info.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "foundation/values/ax_req_buffer.h"
#include "testing/env.h"
#include "testing/temp_folder.h"

namespace ax::addins {
namespace {

namespace reg = platform::registry;

const std::string kLoginTestOverrideList = std::string(kAddInOptionsKey) + "\\OverrideList";

CWSSpecificLoginInfo* MakeLoginForTest(bool fullPath, const char* location, int32_t kind = kWorkspaceOfDevStudio,
                                       const char* database = "Sample") {
    auto* login = new CWSSpecificLoginInfo(kind);
    login->m_saveFullPath = fullPath;
    login->m_location = location;
    login->m_serverName = "Local";
    login->m_databaseName = database;
    login->m_userName = "sampleadmin";
    login->m_password = "s3cret pass";
    return login;
}

std::string SnapshotOf(const CAddInOptions& options) {
    CAXReqBuffer buffer;
    options.WriteToBuffer(buffer);
    return std::string(reinterpret_cast<const char*>(buffer.GetData()), buffer.GetLength());
}

// Sets or clears a folder's immutable flag: even root can then neither add
// nor remove an entry in it, which is how a registry key that cannot be
// deleted looks to the add-in.
bool SetImmutableForLoginTest(const std::string& folder, bool on) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return false;
    int flags = 0;
    bool done = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    close(fd);
    return done;
}

class AddInLoginsTest : public ax::testing::TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        root_ = std::make_unique<ax::testing::ScopedEnv>("AX_REGISTRY_ROOT", dir_.c_str());
    }
    void TearDown() override {
        root_.reset();
        TempFolderTest::TearDown();
    }
    // The folder of a key below the user root.
    static std::string FolderOf(const std::string& path) {
        reg::Key key;
        EXPECT_EQ(reg::Key::Open(reg::Root::User, path, &key), 0) << path;
        return key.Folder();
    }
    static std::vector<std::string> StoredKeyNumbers() {
        reg::Key list;
        std::vector<std::string> names;
        if (reg::Key::Open(reg::Root::User, kLoginTestOverrideList, &list) == 0) list.SubKeys(&names);
        return names;
    }
    // Options with a default login and three workspace logins, saved.
    static void SaveThreeLogins(CAddInOptions& options) {
        options.m_serverName = "Local";
        options.m_databaseName = "Sample";
        options.m_userName = "sampleadmin";
        options.m_password = "default pass";
        options.m_wsOpenedOption = kWSOpenedLogOnWorkspace;
        options.m_noWSOption = kNoWSDisconnect;
        options.m_logins.Append(MakeLoginForTest(true, "/home/ann/src/app/app.dsw"));
        options.m_logins.Append(MakeLoginForTest(false, "C:\\work\\lib.dsw", kWorkspaceOfDevStudio, "Library"));
        options.m_logins.Append(MakeLoginForTest(false, "/srv/tools.sln", kSolutionOfDotNet, "Tools"));
        ASSERT_TRUE(options.Save());
    }
    std::unique_ptr<ax::testing::ScopedEnv> root_;
};

TEST_F(AddInLoginsTest, OptionsRoundTripThroughTheRegistryWithPasswordsScrambled) {
    CAddInOptions saved;
    SaveThreeLogins(saved);
    EXPECT_EQ(StoredKeyNumbers(), (std::vector<std::string>{"1", "2", "3"}));

    CAddInOptions loaded;
    ASSERT_TRUE(loaded.Load());
    EXPECT_EQ(SnapshotOf(loaded), SnapshotOf(saved));
    EXPECT_STREQ(loaded.m_password.GetCString(), "default pass");
    EXPECT_EQ(loaded.m_logins.GetLogin(3)->m_kind, kSolutionOfDotNet);

    // No password is found in the clear anywhere below the main key.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(FolderOf(kAddInOptionsKey))) {
        if (!entry.is_regular_file()) continue;
        const std::string text = Slurp(entry.path());
        EXPECT_EQ(text.find("pass"), std::string::npos) << entry.path();
    }

    // The snapshot form reads back whole into fresh options.
    CAXReqBuffer buffer;
    saved.WriteToBuffer(buffer);
    buffer.SetPosition(CAXReqBuffer::kHeaderSize);
    CAddInOptions copy;
    ASSERT_TRUE(copy.ReadFromBuffer(buffer));
    EXPECT_EQ(SnapshotOf(copy), SnapshotOf(saved));
}

// Stored passwords stay out of other local users' reach, also where keys were
// left readable and writable by everyone.
TEST_F(AddInLoginsTest, SavedLoginsAreReadableAndWritableByTheOwnerOnly) {
    CAddInOptions options;
    SaveThreeLogins(options);
    const std::string main = FolderOf(kAddInOptionsKey);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(main)) {
        chmod(entry.path().c_str(), entry.is_directory() ? 0777 : 0666);
    }
    chmod(main.c_str(), 0777);

    ASSERT_TRUE(options.Save());
    struct stat st {};
    ASSERT_EQ(stat(main.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 077, 0u);
    int files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(main)) {
        ASSERT_EQ(stat(entry.path().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 077, 0u) << entry.path();
        files += entry.path().filename() == ".values" ? 1 : 0;
    }
    EXPECT_EQ(files, 5);  // the main key, the default login, three workspace logins
}

TEST_F(AddInLoginsTest, LoadTakesWhatItCanAndSaysWhatItCouldNot) {
    CAddInOptions untouched;
    untouched.m_wsOpenedOption = kWSOpenedLogOnDefault;
    EXPECT_FALSE(untouched.Load());  // no main key: nothing changes
    EXPECT_EQ(untouched.m_wsOpenedOption, kWSOpenedLogOnDefault);

    CAddInOptions saved;
    SaveThreeLogins(saved);
    reg::Key key;
    // A login stored before solutions had logins has no WSType.
    ASSERT_EQ(reg::Key::Open(reg::Root::User, kLoginTestOverrideList + "\\3", &key), 0);
    ASSERT_EQ(key.DeleteValue("WSType"), 0);
    // A user name of 512 bytes was never readable: it counts as missing.
    ASSERT_EQ(reg::Key::Open(reg::Root::User, kLoginTestOverrideList + "\\2", &key), 0);
    ASSERT_EQ(key.WriteString("UserName", std::string(512, 'u')), 0);
    // A sub key whose name is no number is passed over.
    ASSERT_EQ(reg::Key::Create(reg::Root::User, kLoginTestOverrideList + "\\junk", &key), 0);

    CAddInOptions loaded;
    EXPECT_FALSE(loaded.Load());
    ASSERT_EQ(loaded.m_logins.GetCount(), 2);
    EXPECT_EQ(loaded.m_logins.GetLogin(1)->m_keyNumber, 1u);
    EXPECT_EQ(loaded.m_logins.GetLogin(2)->m_keyNumber, 3u);
    EXPECT_EQ(loaded.m_logins.GetLogin(2)->m_kind, kWorkspaceOfDevStudio);
    EXPECT_EQ(loaded.m_wsOpenedOption, kWSOpenedLogOnWorkspace);
    EXPECT_STREQ(loaded.m_password.GetCString(), "default pass");
}

TEST_F(AddInLoginsTest, FindingAWorkspacesLogin) {
    CWSLoginInfoList list;
    list.Append(MakeLoginForTest(false, "C:\\a\\x.dsw", kWorkspaceOfDevStudio, "first"));
    list.Append(MakeLoginForTest(false, "D:\\b\\X.DSW", kWorkspaceOfDevStudio, "second"));
    list.Append(MakeLoginForTest(true, "C:\\a\\x.dsw", kWorkspaceOfDevStudio, "full"));
    list.Append(MakeLoginForTest(false, "/home/ann/y.dsw", kWorkspaceOfDevStudio, "y"));
    list.Append(MakeLoginForTest(false, "/home/ann/y.dsw", kSolutionOfDotNet, "solution"));
    CWSSpecificLoginInfo* gone = MakeLoginForTest(true, "/srv/z.dsw", kWorkspaceOfDevStudio, "gone");
    gone->m_deleted = true;
    list.Append(gone);
    list.Append(MakeLoginForTest(false, "nofolder.dsw", kWorkspaceOfDevStudio, "bare"));

    const struct {
        const char* path;
        int32_t kind;
        const char* database;  // null: none found
    } cases[] = {
        {"E:\\c\\x.dsw", kWorkspaceOfDevStudio, "second"},  // the later file-name match
        {"c:\\A\\X.dsw", kWorkspaceOfDevStudio, "full"},    // the full path wins wherever it stands
        {"/tmp/Y.DSW", kWorkspaceOfDevStudio, "y"},
        {"/tmp/y.dsw", kSolutionOfDotNet, "solution"},
        {"/srv/z.dsw", kWorkspaceOfDevStudio, nullptr},     // deleted
        {"/tmp/nofolder.dsw", kWorkspaceOfDevStudio, nullptr},  // a location without a folder never matches
        {"x.dsw", kWorkspaceOfDevStudio, nullptr},          // a path without a folder finds nothing
        {"", kWorkspaceOfDevStudio, nullptr},
        {"/tmp/x.dsw", kSolutionOfDotNet, nullptr},
    };
    for (const auto& c : cases) {
        const CWSSpecificLoginInfo* found = list.FindLogin(c.path, c.kind);
        if (c.database == nullptr) {
            EXPECT_EQ(found, nullptr) << c.path;
        } else {
            ASSERT_NE(found, nullptr) << c.path;
            EXPECT_STREQ(found->m_databaseName.GetCString(), c.database) << c.path;
        }
    }
}

TEST_F(AddInLoginsTest, DuplicateTestComparesLikeLoginsOnly) {
    CWSLoginInfoList list;
    CWSSpecificLoginInfo* first = MakeLoginForTest(false, "C:\\a\\x.dsw");
    CWSSpecificLoginInfo* second = MakeLoginForTest(false, "D:\\b\\X.DSW");
    CWSSpecificLoginInfo* full = MakeLoginForTest(true, "/home/ann/x.dsw");
    CWSSpecificLoginInfo* fullAgain = MakeLoginForTest(true, "/HOME/ann/X.dsw");
    CWSSpecificLoginInfo* solution = MakeLoginForTest(false, "x.dsw", kSolutionOfDotNet);
    for (auto* login : {first, second, full, fullAgain, solution}) list.Append(login);
    EXPECT_TRUE(list.IsDuplicate(*second));
    EXPECT_TRUE(list.IsDuplicate(*fullAgain));
    EXPECT_FALSE(list.IsDuplicate(*solution));  // another kind
    fullAgain->m_deleted = true;
    EXPECT_FALSE(list.IsDuplicate(*full));
}

TEST_F(AddInLoginsTest, DeletingALoginTakesEffectWhenSavedAndNewOnesNumberAboveTheLargest) {
    CAddInOptions options;
    SaveThreeLogins(options);
    const std::string snapshot = SnapshotOf(options);

    // Delete the first login and cancel: the snapshot comes back, nothing
    // in the registry changed, and a later save stores no login twice.
    options.m_logins.GetLogin(1)->m_deleted = true;
    options.m_logins.Append(MakeLoginForTest(false, "/tmp/new.dsw"));
    CAXReqBuffer restore;
    ASSERT_GT(restore.LoadMessage(snapshot.data(), static_cast<uint32_t>(snapshot.size())), 0u);
    ASSERT_TRUE(options.ReadFromBuffer(restore));
    ASSERT_TRUE(options.Save());
    EXPECT_EQ(StoredKeyNumbers(), (std::vector<std::string>{"1", "2", "3"}));

    // Delete it and save: its key goes; a new login gets 4 (3 is the largest).
    options.m_logins.GetLogin(2)->m_deleted = true;
    options.m_logins.Append(MakeLoginForTest(false, "/tmp/new.dsw"));
    ASSERT_TRUE(options.Save());
    EXPECT_EQ(StoredKeyNumbers(), (std::vector<std::string>{"1", "3", "4"}));
    CAddInOptions loaded;
    ASSERT_TRUE(loaded.Load());
    EXPECT_EQ(SnapshotOf(loaded), SnapshotOf(options));
}

TEST_F(AddInLoginsTest, ALoginWhoseKeyCannotBeRemovedStopsTheWholeSave) {
    CAddInOptions options;
    SaveThreeLogins(options);
    options.m_logins.GetLogin(2)->m_deleted = true;
    options.m_logins.GetLogin(1)->m_userName = "changed";
    options.m_logins.Append(MakeLoginForTest(false, "/tmp/new.dsw"));

    const std::string list = FolderOf(kLoginTestOverrideList);
    if (!SetImmutableForLoginTest(list, true)) GTEST_SKIP() << "the file system keeps no immutable flag";
    const bool saved = options.Save();
    ASSERT_TRUE(SetImmutableForLoginTest(list, false));

    EXPECT_FALSE(saved);
    EXPECT_EQ(StoredKeyNumbers(), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(options.m_logins.GetCount(), 4);
    EXPECT_EQ(options.m_logins.GetLogin(4)->m_keyNumber, 0u);  // not numbered: nothing was saved
    CAddInOptions loaded;
    ASSERT_TRUE(loaded.Load());
    EXPECT_STREQ(loaded.m_logins.GetLogin(1)->m_userName.GetCString(), "sampleadmin");
}

}  // namespace
}  // namespace ax::addins
