/*
 * Tests reading the real computer and, apart from that, the wording of values set by hand. The
 * first test fixes the printer through the environment and compares the version and memory with
 * what /proc reports, so it needs a Linux system. The others start from an info that has gathered
 * nothing, set the fields they need and check the texts, which keeps them independent of the
 * machine.
 */
#include "model/computer_info.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "model/test_config.h"

namespace {

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
public:
    // A null value removes the variable for the length of the scope. The object must be created
    // before the code that reads the environment and outlive it.
    ScopedEnv(const char* name, const char* value) : m_name(name) {
        const char* old = std::getenv(name);
        // Remembers whether the variable existed at all, so that one set to an empty text is
        // restored as empty and not removed.
        m_hadValue = old != nullptr;
        // The value is copied because the characters behind getenv's pointer may change once
        // setenv runs.
        if (m_hadValue) m_old = old;
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        if (m_hadValue)
            setenv(m_name.c_str(), m_old.c_str(), 1);
        else
            unsetenv(m_name.c_str());
    }

private:
    std::string m_name;
    std::string m_old;
    bool m_hadValue = false;
};

// MemTotal of /proc/meminfo in whole MB, remainder rounded up; 0 when unreadable.
uint32_t MemTotalMegabytes() {
    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    uint64_t kilobytes = 0;
    while (meminfo >> key) {
        // The file gives kilobytes, so 2097152 becomes 2048 MB. Reading word by word passes over
        // the other entries and their units.
        if (key == "MemTotal:" && meminfo >> kilobytes)
            return CComputerInfo::MegabytesFromBytes(kilobytes * 1024);
    }
    return 0;
}

TEST(ComputerInfoTest, ReadsThisComputer) {
    // PRINTER is looked at before any other source, so the machine's own default printer cannot
    // affect the result.
    ScopedEnv printer("PRINTER", "Lab printer,winspool,Ne00:");
    const CComputerInfo info(true);
    CAXString text;
    EXPECT_EQ(info.m_platformId, CComputerInfo::kPlatformPosix);
    EXPECT_STRNE(info.GetOSText(text), "");
    // text still holds the system name put there by the call just above.
    EXPECT_STRNE(text.GetCString(), "Unknown");
    // The kernel release begins with the version, as in "6.1.0-13-amd64".
    std::string release;
    std::getline(std::ifstream("/proc/sys/kernel/osrelease"), release);
    // Kept as a separate string, since text is used again below.
    const std::string version = info.GetOSVersionText(text);
    // The character behind the version must be a full stop, a dash or the end; a bare prefix test
    // would let "6.1" match a release of "6.10".
    EXPECT_EQ(release.rfind(version + ".", 0) == 0 || release.rfind(version + "-", 0) == 0 ||
                  release == version,
              true)
        << version << " vs " << release;
    EXPECT_GT(info.m_majorVersion, 0);
    EXPECT_STRNE(info.GetProcessorText(text), "");
    // A container may show less in /proc/meminfo than the machine has, never more.
    EXPECT_GE(info.m_memoryMB, MemTotalMegabytes());
    EXPECT_GT(info.m_memoryMB, 16u);
    EXPECT_EQ(info.m_hasPrinter, 1);
    EXPECT_STREQ(info.GetPrinterText(text), "Lab printer");

    CSystem system;
    FillFromComputerInfo(system, info);
    EXPECT_STREQ(system.m_os.GetCString(), info.GetOSText(text));
    EXPECT_STREQ(system.m_osVersion.GetCString(), info.GetOSVersionText(text));
    EXPECT_STREQ(system.m_cpuType.GetCString(), info.GetProcessorText(text));
    // The memory is stored as text, so it is turned back into a number for the comparison.
    EXPECT_EQ(system.m_ram.ToLong(), static_cast<long>(info.m_memoryMB));
    EXPECT_EQ(system.m_printer.m_present, 1);
    EXPECT_STREQ(system.m_printer.m_text.GetCString(), "Lab printer");
}

TEST(ComputerInfoTest, WithoutGatheringEverythingIsClear) {
    // The default argument leaves gathering off, so these are the initial values of the fields.
    const CComputerInfo info;
    EXPECT_EQ(info.m_memoryMB, 0u);
    EXPECT_EQ(info.m_hasPrinter, 0);
    EXPECT_TRUE(info.m_printer.IsEmpty());
}

TEST(ComputerInfoTest, PrinterEntryIsCutAtTheFirstComma) {
    // An entry that starts with a comma still counts as a printer, only without a name. Null is
    // treated like an empty entry.
    const struct {
        const char* entry;
        const char* printer;
        uint8_t hasPrinter;
    } cases[] = {
        {"HP LaserJet,winspool,LPT1:", "HP LaserJet", 1},
        {",winspool,LPT1:", "", 1},
        {"", "", 0},
        {nullptr, "", 0},
        {"plain", "plain", 1},
    };
    for (const auto& c : cases) {
        // A new info for each case keeps a name or flag from the case before from hiding a
        // mistake.
        CComputerInfo info;
        info.ApplyPrinterEntry(c.entry);
        EXPECT_STREQ(info.m_printer.GetCString(), c.printer);
        EXPECT_EQ(info.m_hasPrinter, c.hasPrinter);
    }
}

TEST(ComputerInfoTest, MemoryCountsARemainderAsOneMore) {
    // 1536 MB divides evenly and gains nothing, while a single byte over 1024 MB gives 1025. The
    // largest 64-bit size comes to 2 to the power of 44 MB and is clamped.
    EXPECT_EQ(CComputerInfo::MegabytesFromBytes(1536ull << 20), 1536u);
    EXPECT_EQ(CComputerInfo::MegabytesFromBytes((1ull << 30) + 1), 1025u);
    EXPECT_EQ(CComputerInfo::MegabytesFromBytes(0), 0u);
    EXPECT_EQ(CComputerInfo::MegabytesFromBytes(UINT64_MAX), UINT32_MAX);
}

TEST(ComputerInfoTest, NamesOperatingSystemsAndProcessors) {
    // The rows cover each name and the ways to reach "Unknown": a minor version without a name, a
    // platform id not in the table, and a POSIX system that has no name.
    const struct {
        int32_t platform, major, minor;
        const char* name;
    } systems[] = {
        {0, 3, 1, "Win32s"},
        {1, 4, 90, "Windows ME"},
        {1, 4, 10, "Windows 98"},
        {1, 4, 0, "Windows 95"},
        {2, 4, 0, "Windows NT"},
        {2, 5, 0, "Windows 2000"},
        {2, 5, 1, "Windows XP"},
        {2, 5, 2, "Windows .NET Server 2003 family"},
        {2, 6, 3, "Unknown"},
        {7, 1, 0, "Unknown"},
        {CComputerInfo::kPlatformPosix, 6, 1, "Unknown"},
    };
    for (const auto& s : systems) {
        // m_systemName stays empty here, which is why the POSIX row expects "Unknown".
        CComputerInfo info;
        info.m_platformId = s.platform;
        info.m_majorVersion = s.major;
        info.m_minorVersion = s.minor;
        CAXString text;
        EXPECT_STREQ(info.GetOSText(text), s.name) << s.platform << " " << s.major << "." << s.minor;
    }
    const struct {
        int32_t type;
        const char* name;
    } processors[] = {{386, "80386"},       {486, "80486"},         {586, "Pentium"},
                      {4000, "MIPS R4000"}, {21064, "Alpha 21064"}, {8664, "Unknown"}};
    // 8664 stands for any type outside the table.
    for (const auto& p : processors) {
        CComputerInfo info;
        info.m_processorType = p.type;
        CAXString text;
        EXPECT_STREQ(info.GetProcessorText(text), p.name);
    }
}

}  // namespace
