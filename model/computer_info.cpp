/*
 * Reads the computer's system name, release, machine type, memory and default printer, and words
 * them for a test configuration. Gather stores plain numbers and names in the fields; the text
 * methods work from those fields at each call, so values set by hand are worded the same way. The
 * printer entry comes from the environment or a CUPS file and passes through ApplyPrinterEntry,
 * which cuts out the name. FillFromComputerInfo only copies what the info holds, so the info must
 * be gathered or filled before it is called.
 */
#include "model/computer_info.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "model/test_config.h"

namespace {

// The platform's processor type number for a machine name of uname.
int32_t ProcessorTypeFor(const char* machine) {
    // A machine that is not listed gives 0, which GetProcessorText words as "Unknown". x86_64
    // shares 586 and so reads "Pentium".
    const std::string name(machine);
    if (name == "i386") return 386;
    if (name == "i486") return 486;
    if (name == "i586" || name == "i686" || name == "x86_64") return 586;
    // Searching backwards from position 0 can only match at the start, so this is a prefix test
    // that also takes "mipsel" and "mips64".
    if (name.rfind("mips", 0) == 0) return 4000;
    if (name == "alpha") return 21064;
    return 0;
}

// The leading decimal number of text, 0 when there is none; end gets the
// character behind it.
int32_t LeadingNumber(const char* text, const char** end) {
    char* stop = nullptr;
    const long value = std::strtol(text, &stop, 10);
    *end = stop;
    // A negative number or one above INT32_MAX becomes 0, yet end still points behind its digits.
    // Without digits strtol leaves stop at the start of text.
    return value < 0 || value > INT32_MAX ? 0 : static_cast<int32_t>(value);
}

// The printer of the first "Default name ..." line of a CUPS lpoptions file.
std::string DefaultFromLpoptions(const std::string& path) {
    std::ifstream file(path);
    std::string line;
    // A file that cannot be opened fails the first getline, so the result is empty. From "Default
    // office sides=one" only "office" is taken.
    while (std::getline(file, line)) {
        std::istringstream words(line);
        std::string keyword;
        std::string name;
        if (words >> keyword >> name && keyword == "Default") return name;
    }
    return {};
}

// The default printer entry: the PRINTER and LPDEST variables, then the
// user's and the system's CUPS defaults.
std::string DefaultPrinterEntry() {
    for (const char* variable : {"PRINTER", "LPDEST"}) {
        const char* value = std::getenv(variable);
        // A variable that is set but empty is passed over, so an empty PRINTER still lets LPDEST
        // decide.
        if (value != nullptr && *value != '\0') return value;
    }
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        std::string name = DefaultFromLpoptions(std::string(home) + "/.cups/lpoptions");
        if (!name.empty()) return name;
    }
    return DefaultFromLpoptions("/etc/cups/lpoptions");
}

}  // namespace

CComputerInfo::CComputerInfo(bool gather) {
    if (gather) Gather();
}

CComputerInfo::~CComputerInfo() = default;

void CComputerInfo::Gather() {
    struct utsname names {};
    // If uname fails, the platform, name, version and processor fields keep what they held before.
    if (uname(&names) == 0) {
        m_platformId = kPlatformPosix;
        m_systemName.Assign(names.sysname);
        const char* rest = names.release;
        // The release is read in two steps: "6.1.0-13-amd64" gives 6 and leaves rest at the full
        // stop, then 1 is read behind it. Without a full stop the minor version is 0.
        m_majorVersion = LeadingNumber(rest, &rest);
        m_minorVersion = *rest == '.' ? LeadingNumber(rest + 1, &rest) : 0;
        m_processorType = ProcessorTypeFor(names.machine);
    }
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    // sysconf reports failure as -1, hence the tests. Both factors are widened before multiplying,
    // so a 32-bit long cannot overflow: 262145 pages of 4096 bytes give 1025 MB.
    m_memoryMB = pages > 0 && pageSize > 0
                     ? MegabytesFromBytes(static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize))
                     : 0;
    std::string entry = DefaultPrinterEntry();
    // The length is cut before the comma is looked for, so a comma beyond the first 256 bytes
    // plays no part.
    if (entry.size() > kMaxPrinterEntry) entry.resize(kMaxPrinterEntry);
    ApplyPrinterEntry(entry.c_str());
}

void CComputerInfo::ApplyPrinterEntry(const char* entry) {
    const char* text = entry != nullptr ? entry : "";
    // The flag follows the whole entry, not the name: ",winspool" has a printer whose name is
    // empty.
    m_hasPrinter = *text != '\0' ? 1 : 0;
    const char* comma = std::strchr(text, ',');
    m_printer.Assign(text, comma != nullptr ? static_cast<int32_t>(comma - text)
                                            : static_cast<int32_t>(std::strlen(text)));
}

uint32_t CComputerInfo::MegabytesFromBytes(uint64_t bytes) {
    // The remainder is tested apart because adding 1048575 before dividing could wrap for sizes
    // near the 64-bit limit.
    const uint64_t megabytes = bytes / 1048576 + (bytes % 1048576 != 0 ? 1 : 0);
    return megabytes > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(megabytes);
}

const char* CComputerInfo::GetOSText(CAXString& text) const {
    const char* name = "Unknown";
    switch (m_platformId) {
        case kPlatformWin32s: name = "Win32s"; break;
        case kPlatformWindows:
            // Only 4.90 and 4.10 are told apart here; other versions fall to "Windows 95".
            if (m_majorVersion == 4 && m_minorVersion == 90)
                name = "Windows ME";
            else if (m_majorVersion == 4 && m_minorVersion == 10)
                name = "Windows 98";
            else
                name = "Windows 95";
            break;
        case kPlatformWindowsNT:
            // Up to major version 4 the minor version is ignored. Above that the minor version
            // picks the name, and one above 2, as in 6.3, leaves "Unknown".
            if (m_majorVersion <= 4)
                name = "Windows NT";
            else if (m_minorVersion == 0)
                name = "Windows 2000";
            else if (m_minorVersion == 1)
                name = "Windows XP";
            else if (m_minorVersion == 2)
                name = "Windows .NET Server 2003 family";
            break;
        case kPlatformPosix:
            if (!m_systemName.IsEmpty()) name = m_systemName.GetCString();
            break;
        default: break;
    }
    text.Assign(name);
    // The characters returned belong to text, so using the same text for another call replaces
    // them.
    return text.GetCString();
}

const char* CComputerInfo::GetProcessorText(CAXString& text) const {
    switch (m_processorType) {
        case 386: text.Assign("80386"); break;
        case 486: text.Assign("80486"); break;
        case 586: text.Assign("Pentium"); break;
        case 4000: text.Assign("MIPS R4000"); break;
        case 21064: text.Assign("Alpha 21064"); break;
        default: text.Assign("Unknown"); break;
    }
    return text.GetCString();
}

const char* CComputerInfo::GetMemoryText(CAXString& text) const {
    text.SetUInt(m_memoryMB);
    return text.GetCString();
}

const char* CComputerInfo::GetPrinterText(CAXString& text) const {
    text.AssignString(m_printer);
    return text.GetCString();
}

const char* CComputerInfo::GetOSVersionText(CAXString& text) const {
    text.Format(32, "%d.%d", m_majorVersion, m_minorVersion);
    return text.GetCString();
}

void FillFromComputerInfo(CSystem& system, const CComputerInfo& info) {
    info.GetOSText(system.m_os);
    info.GetOSVersionText(system.m_osVersion);
    info.GetProcessorText(system.m_cpuType);
    info.GetMemoryText(system.m_ram);
    system.m_printer.m_present = info.m_hasPrinter;
    info.GetPrinterText(system.m_printer.m_text);
}
