/*
 * Checks the registry settings and their value cache against a registry that lives in each test's
 * temporary folder. A test writes values straight through the fixture's key handle, then has a
 * newly opened registry object load them, so the cache reflects what was stored at that moment.
 * Results are judged from three sides: the value a function returns, what the key holds
 * afterwards, and the warnings in the start-up log. Later tests share one registry object between
 * two threads and exercise the cache array alone, without any registry.
 */
#include "server/runtime/registry_settings.h"

#include <sys/stat.h>

#include <fstream>
#include <thread>

#include "platform/registry/registry.h"
#include "server/runtime/error_log.h"
#include "testing/env.h"
#include "testing/temp_folder.h"

namespace reg = ax::platform::registry;

namespace {

class RegistrySettingsTest : public ax::testing::TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        // Has to come before the key is created, so that the key is made below this test's own
        // folder and the tests leave the machine's real settings alone.
        root_ = std::make_unique<ax::testing::ScopedEnv>("AX_REGISTRY_ROOT", dir_.c_str());
        ASSERT_EQ(reg::Key::Create(reg::Root::Machine, kServerRegistryKey, &key_), 0);
        // Warnings land in a start-up log of their own.
        log_ = std::make_unique<CErrorLogging>(nullptr, nullptr, [](int, const std::string&) {});
        // Opening with true starts the log anew; the tests below call this again whenever earlier
        // warnings must not count.
        log_->OpenStartupLog(dir_, true);
        // The fixture keeps ownership, so log_ has to live as long as a settings function may log
        // a warning through this pointer.
        SetServerErrorLog(log_.get());
    }
    // The log and the registry root both refer to the temporary folder, so they are let go before
    // the base class finishes with it.
    void TearDown() override {
        log_.reset();
        root_.reset();
        TempFolderTest::TearDown();
    }
    std::string Logged() { return Slurp(PathOf("Startup.log")); }
    // A registry object that has read the key as it stands now.
    std::unique_ptr<CAXRegistry> Opened() {
        // A new object each time, because the cache is filled on opening: values written later
        // through key_ would not show in an object opened earlier.
        auto r = std::make_unique<CAXRegistry>();
        r->Open();
        return r;
    }
    // Reads through key_ and so past any cache, giving the stored type as well as the bytes. A
    // failed read marks the test as failed but does not stop it.
    reg::Value Stored(const std::string& name) {
        reg::Value v;
        EXPECT_EQ(key_.Read(name, &v), 0) << name;
        return v;
    }

    std::unique_ptr<ax::testing::ScopedEnv> root_;
    std::unique_ptr<CErrorLogging> log_;
    reg::Key key_;
};

TEST_F(RegistrySettingsTest, OpenCachesEveryValueAsText) {
    key_.WriteString("ServerPort", "5000");
    key_.WriteDword("MaxReportSize", 7);
    // The length is given because the literal holds a zero byte. The first byte decides the text:
    // 02 00 reads as "1", while 00 01 reads as "0" although its second byte is set.
    key_.WriteBinary("On", std::string("\x02\x00", 2));
    key_.WriteBinary("Off", std::string("\x00\x01", 2));
    reg::Key gw;
    ASSERT_EQ(key_.CreateSub("axcgi\\2", &gw), 0);
    gw.WriteString("Port", "8080");

    CAXRegistry r;
    std::vector<int32_t> subs;
    // Four values of the machine key and one of gateway 2 make 5.
    EXPECT_EQ(r.LoadValues(&subs), 5);
    EXPECT_EQ(subs, std::vector<int32_t>{2});
    // The last two rows reach the same cached entry: "Port.2" names it directly, and "Port" with
    // index 2 is joined to that name.
    struct Case {
        const char* name;
        int index;
        const char* text;
    } cases[] = {{"ServerPort", 0, "5000"}, {"MaxReportSize", 0, "7"}, {"On", 0, "1"},
                 {"Off", 0, "0"},           {"Port.2", 0, "8080"},     {"Port", 2, "8080"}};
    for (const auto& c : cases) {
        std::string text;
        EXPECT_TRUE(r.GetValue(c.name, text, c.index)) << c.name;
        EXPECT_EQ(text, c.text) << c.name;
    }
    std::string text;
    EXPECT_FALSE(r.GetValue("serverport", text)) << "cached names are case-sensitive";
    // Index 0 adds no suffix, so this looks for a plain "Port", which the machine key does not
    // have.
    EXPECT_FALSE(r.GetValue("Port", text));
}

TEST_F(RegistrySettingsTest, AMissingKeyIsReported) {
    CAXRegistry r("Software\\Norvane Software\\Nothing");
    EXPECT_EQ(r.Open(), 0);
    EXPECT_EQ(r.GetErrorText(), "Unable to open registry key: Software\\Norvane Software\\Nothing");
    std::string text;
    EXPECT_FALSE(r.GetValue("ServerPort", text));
}

TEST_F(RegistrySettingsTest, WritesKeepTheStoredTypeAndSkipUnchangedValues) {
    key_.WriteDword("Count", 7);
    key_.WriteBinary("Flag", std::string("\x00", 1));
    auto r = Opened();
    struct stat before, after;
    // The check relies on a write putting a new file in place of .values, which changes its inode
    // number; an equal number then means nothing was written.
    ASSERT_EQ(stat((key_.Folder() + "/.values").c_str(), &before), 0);
    EXPECT_TRUE(r->SetValue("Count", "7"));
    ASSERT_EQ(stat((key_.Folder() + "/.values").c_str(), &after), 0);
    EXPECT_EQ(before.st_ino, after.st_ino) << "an unchanged value is not written";

    EXPECT_TRUE(r->SetValue("Count", "8"));
    EXPECT_EQ(Stored("Count"), reg::Value::Dword("Count", 8));
    EXPECT_TRUE(r->SetValue("Flag", "1"));
    // The text "1" becomes the single byte 01 because the value already stored is binary.
    EXPECT_EQ(Stored("Flag"), reg::Value::Binary("Flag", "\x01"));
    EXPECT_TRUE(r->SetValue("New", "text"));
    // A name without a stored value has no type to keep and is written as a string.
    EXPECT_EQ(Stored("New"), reg::Value::String("New", "text"));
    // Index 3 sends the value to the sub key "axcgi\3". Nothing made that sub key before, so the
    // write itself has to create it.
    EXPECT_TRUE(r->SetValue("Port", "81", 3));
    reg::Key gw;
    ASSERT_EQ(key_.OpenSub("axcgi\\3", &gw), 0);
    std::string port;
    EXPECT_EQ(gw.ReadString("Port", &port), 0);
    EXPECT_EQ(port, "81");

    EXPECT_FALSE(r->SetValue("", "x"));
    EXPECT_EQ(r->GetErrorText(), "Unable to set property with key .\n");
}

TEST_F(RegistrySettingsTest, AFailedWriteLeavesTheCacheAsTheRegistryIs) {
    key_.WriteString("ServerPort", "5000");
    auto r = Opened();
    // Spoils the values file only after the cache was loaded from it, so the loading succeeds and
    // the writes below fail.
    std::ofstream(key_.Folder() + "/.values", std::ios::app) << "garbage line\n";
    EXPECT_FALSE(r->SetValue("ServerPort", "6000"));
    EXPECT_EQ(r->GetErrorText(),
              "Unable to set registry value: " + std::string(kServerRegistryKey) + "  ServerPort");
    std::string text;
    EXPECT_TRUE(r->GetValue("ServerPort", text));
    EXPECT_EQ(text, "5000");
    // For a name that was not cached before, keeping the earlier state means that no entry stays
    // behind.
    EXPECT_FALSE(r->SetValue("Other", "1"));
    EXPECT_FALSE(r->GetValue("Other", text));
}

TEST_F(RegistrySettingsTest, DeletingFromCacheAndRegistry) {
    key_.WriteString("A", "1");
    key_.WriteString("B", "2");
    auto r = Opened();
    EXPECT_TRUE(r->DeleteValue("A", /*cacheOnly=*/true));
    EXPECT_EQ(Stored("A").bytes, "1");
    EXPECT_TRUE(r->DeleteValueString("B"));
    reg::Value v;
    EXPECT_EQ(key_.Read("B", &v), -ENOENT);
    // The result depends on the cached entry, which the call above already removed, so a second
    // deletion reports failure.
    EXPECT_FALSE(r->DeleteValue("B"));
    EXPECT_EQ(r->GetErrorText(), "Unable to delete property with key B.\n");
}

TEST_F(RegistrySettingsTest, ThePortRule) {
    // serverAfter is what "ServerPort" must hold once the port was read. With 5050 pending and
    // 5000 in force the port is 5050 and "ServerPort" is rewritten to 5050; a pending 5050 alone
    // gives 99 and a warning that names the missing "ServerPort".
    struct Case {
        const char* reboot;
        const char* server;
        uint32_t port;
        const char* serverAfter;
        const char* warning;
    } cases[] = {
        // "ServerPort" alone, as an administrator sets it, is the port.
        {nullptr, "5000", 5000, "5000", nullptr},
        {nullptr, nullptr, 99, nullptr, "Unable to read from registry entry: RebootServerPort"},
        {"5050", nullptr, 99, nullptr, "Unable to read from registry entry: ServerPort"},
        {"5050", "5000", 5050, "5050", nullptr},
        {"5000", "5000", 5000, "5000", nullptr},
    };
    for (const auto& c : cases) {
        // The key outlives a row, so both values are removed first; otherwise a null row would
        // find those of the row before.
        key_.DeleteValue("RebootServerPort");
        key_.DeleteValue("ServerPort");
        if (c.reboot) key_.WriteString("RebootServerPort", c.reboot);
        if (c.server) key_.WriteString("ServerPort", c.server);
        // Without a new log, the warnings of rows two and three would still be there when row four
        // expects none.
        log_->OpenStartupLog(dir_, true);
        EXPECT_EQ(ReadServerPort(*Opened()), c.port) << c.reboot;
        std::string server;
        if (c.serverAfter) {
            EXPECT_EQ(key_.ReadString("ServerPort", &server), 0);
            EXPECT_EQ(server, c.serverAfter);
        }
        if (c.warning)
            EXPECT_NE(Logged().find(std::string("<Warning>  ") + c.warning), std::string::npos) << Logged();
        else
            EXPECT_EQ(Logged(), "\n");
    }
}

TEST_F(RegistrySettingsTest, TheDirectoryServerLocation) {
    uint32_t port = 0;
    std::string address;
    // Port and address are handled separately: both warnings appear, so a missing port does not
    // keep the address from being looked at.
    EXPECT_FALSE(ReadDirectoryServerLocation(*Opened(), &port, &address));
    EXPECT_EQ(port, 5100u);
    EXPECT_EQ(address, "localhost");
    EXPECT_NE(Logged().find("Unable to read from registry entry: RebootDirectoryServerPort"),
              std::string::npos);
    EXPECT_NE(Logged().find("Unable to read from registry entry: RebootDirectoryServerAddress"),
              std::string::npos);

    key_.WriteString("RebootDirectoryServerPort", "6100");
    // Stored as a number while the pending port is text, to show that taking over "6100" keeps the
    // type of the value it replaces.
    key_.WriteDword("DirectoryServerPort", 5100);
    key_.WriteString("RebootDirectoryServerAddress", "dir.example.com");
    key_.WriteString("DirectoryServerAddress", "localhost");
    EXPECT_TRUE(ReadDirectoryServerLocation(*Opened(), &port, &address));
    EXPECT_EQ(port, 6100u);
    EXPECT_EQ(address, "dir.example.com");
    EXPECT_EQ(Stored("DirectoryServerPort"), reg::Value::Dword("DirectoryServerPort", 6100));
    EXPECT_EQ(Stored("DirectoryServerAddress").bytes, "dir.example.com");

    // The values in force alone, as an administrator sets them, hold.
    key_.DeleteValue("RebootDirectoryServerPort");
    key_.DeleteValue("RebootDirectoryServerAddress");
    key_.WriteDword("DirectoryServerPort", 7100);
    key_.WriteString("DirectoryServerAddress", "10.0.0.7");
    log_->OpenStartupLog(dir_, true);
    EXPECT_TRUE(ReadDirectoryServerLocation(*Opened(), &port, &address));
    EXPECT_EQ(port, 7100u);
    EXPECT_EQ(address, "10.0.0.7");
    EXPECT_EQ(Logged(), "\n");
}

TEST_F(RegistrySettingsTest, FlushingAndTheLogFolder) {
    // The text is judged as a number, so "00" turns flushing off just like "0", while "abc" and
    // the empty text are no numbers and leave it on.
    struct Case {
        const char* value;
        bool flush;
    } cases[] = {{nullptr, true}, {"0", false}, {"00", false}, {"1", true}, {"abc", true}, {"", true}};
    for (const auto& c : cases) {
        key_.DeleteValue("FlushFilesAfterWrite");
        if (c.value) key_.WriteString("FlushFilesAfterWrite", c.value);
        EXPECT_EQ(ReadFlushFilesAfterWrite(*Opened()), c.flush) << (c.value ? c.value : "(missing)");
    }
    EXPECT_EQ(ReadLogDirectory(*Opened(), "/opt/ambrix"), "/opt/ambrix/");
    key_.WriteString("LogDirectory", "/var/log/ambrix");
    EXPECT_EQ(ReadLogDirectory(*Opened(), "/opt/ambrix/"), "/var/log/ambrix/");
}

// Below 1000 rounds a stored hash is too cheap to guess at; outside the
// bounds the hashers' default stands (0).
TEST_F(RegistrySettingsTest, ThePasswordHashWorkFactorIsTakenOnlyWithinItsBounds) {
    // Both bounds are included: 1000 and 10000000 are taken, 999 and 10000001 give 0. "5000x"
    // would lie within them, but text after the digits rejects the whole value.
    struct Case {
        const char* value;
        uint32_t iterations;
    } cases[] = {{nullptr, 0},        {"1000", 1000}, {"250000", 250000}, {"10000000", 10000000},
                 {"999", 0},          {"0", 0},       {"10000001", 0},    {"-5000", 0},
                 {"5000x", 0},        {"", 0}};
    for (const auto& c : cases) {
        key_.DeleteValue("PasswordHashIterations");
        if (c.value) key_.WriteString("PasswordHashIterations", c.value);
        EXPECT_EQ(ReadPasswordHashIterations(*Opened()), c.iterations) << (c.value ? c.value : "(missing)");
    }
}

// The bounds of connections without a log-on: a positive number is taken,
// anything else keeps the default.
TEST_F(RegistrySettingsTest, TheLimitsOfConnectionsWithoutALogOnTakeOnlyPositiveNumbers) {
    // Each text is written to both values, so "7" must give 7 in both limits, and "12x" must give
    // the defaults 500 and 120, not 12.
    struct Case {
        const char* value;
        size_t perAddress;
        int grace;
    } cases[] = {{nullptr, 500, 120}, {"7", 7, 7}, {"0", 500, 120}, {"-3", 500, 120}, {"12x", 500, 120},
                 {"", 500, 120},      {"3600", 3600, 3600}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(missing)");
        for (const char* name : {"MaxPendingLogonsPerAddress", "LogonGraceSeconds"}) {
            key_.DeleteValue(name);
            if (c.value) key_.WriteString(name, c.value);
        }
        const CConnectionLimits limits = ReadConnectionLimits(*Opened());
        EXPECT_EQ(limits.maxPendingPerAddress, c.perAddress);
        EXPECT_EQ(limits.logonGraceSeconds, c.grace);
    }
}

TEST_F(RegistrySettingsTest, TheListenAddressIsEveryAddressUnlessOneIsSet) {
    EXPECT_EQ(ReadListenAddress(*Opened()), "");
    key_.WriteString("ListenAddress", "127.0.0.1");
    EXPECT_EQ(ReadListenAddress(*Opened()), "127.0.0.1");
}

}  // namespace

namespace {

// Connection threads read settings while an admin session changes them.
TEST_F(RegistrySettingsTest, ReadsAndWritesFromSeveralThreads) {
    key_.WriteString("SkipWebConnectIPCheck", "1");
    auto r = Opened();
    std::thread writer([&] {
        // Every name is new, so the cache grows from 1 entry to 201. That is well past the 20 it
        // reserves, so its storage moves while the reader searches it; the registry object's lock
        // is what keeps the two apart.
        for (int i = 0; i < 200; ++i) EXPECT_TRUE(r->SetValue("Value" + std::to_string(i), "x"));
    });
    std::thread reader([&] {
        for (int i = 0; i < 20000; ++i) {
            std::string text;
            // A name that is not there makes each look-up walk the whole cache.
            EXPECT_FALSE(r->GetValue("WebReloginIPCheck", text));
            EXPECT_TRUE(r->GetValue("SkipWebConnectIPCheck", text));
            EXPECT_EQ(text, "1");
        }
    });
    writer.join();
    reader.join();
    std::string text;
    EXPECT_TRUE(r->GetValue("Value199", text));
}

}  // namespace

namespace {

// Two entries of one name can only come from AddPair, which does not look for an equal name. The
// change to 5300 lands on the second entry and leaves 5100 in the first, and removing the second
// brings 5100 back into view.
TEST(AssocArrayTest, TheLaterOfTwoEqualKeysIsTheOneReadChangedAndRemoved) {
    AssocArray cache;
    ASSERT_TRUE(cache.AddPair("Port", "5100"));
    ASSERT_TRUE(cache.AddPair("Port", "5200"));
    ASSERT_TRUE(cache.SetValue("Port", "5300"));
    EXPECT_EQ(cache.Pairs()[0].Value(), "5100");
    std::string value;
    ASSERT_TRUE(cache.GetValue("Port", value));
    EXPECT_EQ(value, "5300");
    EXPECT_FALSE(cache.GetValue("port", value)) << "keys compare by case";
    ASSERT_TRUE(cache.RemoveKey("Port"));
    ASSERT_TRUE(cache.GetValue("Port", value));
    EXPECT_EQ(value, "5100");
    ASSERT_TRUE(cache.SetValue("Name", "x"));
    // One "Port" is left after the removal, and "Name" makes two.
    EXPECT_EQ(cache.Count(), 2u) << "a new key is appended";
}

TEST(AssocArrayTest, AnEmptyKeyIsRefusedEverywhere) {
    AssocArray cache;
    std::string value = "kept";
    EXPECT_FALSE(cache.AddPair("", "v"));
    EXPECT_FALSE(cache.SetValue("", "v"));
    EXPECT_FALSE(cache.GetValue("", value));
    EXPECT_FALSE(cache.RemoveKey(""));
    // The refused calls must not have left an entry with an empty name behind.
    EXPECT_EQ(cache.Count(), 0u);
}

}  // namespace
