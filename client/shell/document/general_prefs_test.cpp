// The machine's preferences and local options in the registry stand-in.
#include "client/shell/document/general_prefs.h"

#include <sys/stat.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "client/shell/document/client_registry.h"
#include "client/shell/document/client_test_fixture.h"
#include "foundation/values/ax_file.h"
#include "foundation/values/ax_req_buffer.h"

namespace {

namespace reg = ax::platform::registry;
using ax::testing::ClientTest;

// The two helpers go past CGeneralPrefs to the registry itself, so a test can plant a value before
// Load and see what Save really left on disk.
class GeneralPrefsTest : public ClientTest {
protected:
    // Reports a failed open with EXPECT, because a fatal gtest assertion works only in a function
    // returning void; the test then goes on with the key as it is.
    reg::Key ClientKey() {
        reg::Key key;
        EXPECT_EQ(ax::client::CreateClientKey(&key), 0);
        return key;
    }
    // Every file below the registry root, read whole, for the text.
    bool RegistryHolds(const std::string& text) {
        // Searching the files rather than one named value also finds text saved under an
        // unexpected name. It matches plain bytes only, and the iterator throws when the registry
        // folder does not exist.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(PathOf("registry")))
            if (entry.is_regular_file() && Slurp(entry.path().string()).find(text) != std::string::npos)
                return true;
        return false;
    }
};

TEST_F(GeneralPrefsTest, FirstRunCreatesTheKeyWithEveryDefault) {
    CGeneralPrefs prefs;
    ASSERT_TRUE(prefs.Load());
    EXPECT_TRUE(
        std::filesystem::is_directory(UserKeyFolder("SOFTWARE/Norvane Software/Ambrix Pro/Ambrix Client")));
    EXPECT_EQ(prefs.lastMaximized, 0);
    EXPECT_EQ(prefs.options.MultipleInstances, 0u);
    EXPECT_EQ(prefs.options.ConnectLastServer, 0u);
    // The index is the position in the table of defaults, so these checks fix the order of the
    // sheets as well as their values.
    EXPECT_STREQ(prefs.options.styleSheets[2].m_name.GetCString(), "DefectDetailReport.xslt");
    EXPECT_EQ(prefs.options.styleSheets[2].m_reportType, 1);
    EXPECT_EQ(prefs.options.styleSheets[2].m_scope, 2);
    EXPECT_EQ(prefs.options.styleSheets[8].m_dataProvider, 10);
    EXPECT_EQ(prefs.options.styleSheets[0].m_reportType, 3);
}

TEST_F(GeneralPrefsTest, LoginOptionsStyleSheetsAndWindowsRoundTrip) {
    {
        // This object is gone before the second one loads, so the values checked below can only
        // have come through the registry.
        CGeneralPrefs prefs;
        prefs.Load();
        prefs.lastServer.Assign("Build server");
        prefs.SetLastLogin("jdoe", "Secret1pw", "Sample");
        prefs.options.AutoLogin = 1;
        prefs.options.ConnectLastServer = 1;
        prefs.options.styleSheets[4].m_folder.Assign("/srv/sheets");
        prefs.options.styleSheets[4].m_name.Assign("Mine.xslt");
        prefs.options.styleSheets[4].m_scope = 1;
        // Little-endian bytes: 2, 0 is the 16-bit count 2, then 145, 0, 0, 0 and 141, 0, 0, 0 are
        // two 32-bit codes, which makes 2 + 2 * 4 = 10 bytes.
        const unsigned char windows[] = {2, 0, 145, 0, 0, 0, 141, 0, 0, 0};
        prefs.SetWindowState(windows, sizeof windows);
        ASSERT_TRUE(prefs.Save());
    }
    CGeneralPrefs again;
    ASSERT_TRUE(again.Load());
    CAXString user, password, database;
    again.GetLastLogin(&user, &password, &database);
    EXPECT_STREQ(again.lastServer.GetCString(), "Build server");
    EXPECT_STREQ(user.GetCString(), "jdoe");
    EXPECT_STREQ(database.GetCString(), "Sample");
    EXPECT_EQ(again.options.AutoLogin, 1u);
    EXPECT_EQ(again.options.ConnectLastServer, 1u);
    EXPECT_STREQ(again.options.styleSheets[4].m_folder.GetCString(), "/srv/sheets");
    EXPECT_STREQ(again.options.styleSheets[4].m_name.GetCString(), "Mine.xslt");
    EXPECT_EQ(again.options.styleSheets[4].m_scope, 1);
    auto file = again.GetWindowStateFile();
    ASSERT_NE(file, nullptr);
    int16_t count = 0;
    int32_t first = 0, second = 0;
    ASSERT_EQ(file->Read(&count, 2), 2);
    ASSERT_EQ(file->Read(&first, 4), 4);
    ASSERT_EQ(file->Read(&second, 4), 4);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(first, 145);
    EXPECT_EQ(second, 141);
}

TEST_F(GeneralPrefsTest, TypedPasswordIsNeverWrittenAndAnOldStoredOneIsRemoved) {
    // What an older version left: the password behind its marker.
    ASSERT_EQ(ClientKey().WriteString("LastPassword", ";;;scrambled-old-password"), 0);
    CGeneralPrefs prefs;
    ASSERT_TRUE(prefs.Load());
    EXPECT_TRUE(prefs.lastPassword.IsEmpty()) << "a stored password is not taken";

    prefs.SetLastLogin("jdoe", "Typed9Password", "Sample");
    ASSERT_TRUE(prefs.Save());
    reg::Value value;
    // -ENOENT means the value itself is gone; a value merely overwritten with empty text would
    // fail here.
    EXPECT_EQ(ClientKey().Read("LastPassword", &value), -ENOENT);
    EXPECT_FALSE(RegistryHolds("Typed9Password"));
    EXPECT_FALSE(RegistryHolds("scrambled-old-password"));
    // The running program still has what was typed.
    CAXString user, password, database;
    prefs.GetLastLogin(&user, &password, &database);
    EXPECT_STREQ(password.GetCString(), "Typed9Password");
}

TEST_F(GeneralPrefsTest, SettingsFilesAreReadableByTheirOwnerOnly) {
    CGeneralPrefs prefs;
    prefs.SetLastLogin("jdoe", "x", "Sample");
    ASSERT_TRUE(prefs.Save());
    int files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(PathOf("registry"))) {
        struct stat st {};
        ASSERT_EQ(::stat(entry.path().c_str(), &st), 0);
        if (entry.is_regular_file()) {
            ++files;
            // The mask drops the file type bits and keeps the nine permission bits, so any access
            // for group or others fails the comparison.
            EXPECT_EQ(st.st_mode & 0777, 0600u) << entry.path();
        }
    }
    // Without this, a Save that wrote no file at all would pass, because the loop would have
    // nothing to check.
    EXPECT_GT(files, 0);
}

TEST_F(GeneralPrefsTest, EmptyUserNameLeavesTheStoredOneAndEmptyDatabaseIsWritten) {
    CGeneralPrefs prefs;
    prefs.SetLastLogin("jdoe", "", "Sample");
    ASSERT_TRUE(prefs.Save());
    // Empty texts are not null, so SetLastLogin takes them. Save then treats them differently: the
    // user name keeps its stored jdoe, while the database is overwritten with empty text.
    prefs.SetLastLogin("", "", "");
    ASSERT_TRUE(prefs.Save());
    std::string text;
    EXPECT_EQ(ClientKey().ReadString("LastUserName", &text), 0);
    EXPECT_EQ(text, "jdoe");
    EXPECT_EQ(ClientKey().ReadString("LastDatabase", &text), 0);
    EXPECT_EQ(text, "");
}

TEST_F(GeneralPrefsTest, LocalOptionsSnapshotRestoresACancelledEdit) {
    CLocalOptions options;
    options.MultipleInstances = 0;
    CAXReqBuffer snapshot;
    options.WriteToBuffer(snapshot);
    options.MultipleInstances = 1;
    options.styleSheets[1].m_name.Assign("Other.xslt");
    // The fields start behind the header, so the position has to be moved there before
    // ReadFromBuffer.
    snapshot.SetPosition(CAXReqBuffer::kHeaderSize);
    ASSERT_TRUE(options.ReadFromBuffer(snapshot));
    EXPECT_EQ(options.MultipleInstances, 0u);
    EXPECT_STREQ(options.styleSheets[1].m_name.GetCString(), "CustomerDetailReport.xslt");
    CAXReqBuffer again;
    options.WriteToBuffer(again);
    // Comparing the whole wire form covers the flags and sheets that the two checks above do not
    // look at.
    EXPECT_TRUE(again.Equals(snapshot));
}

}  // namespace
