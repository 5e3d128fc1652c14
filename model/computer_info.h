// What a test configuration can learn about the computer the client runs
// on: operating system and version, processor, physical memory and default
// printer, read from uname, sysconf, /proc and the print system's default.
// One thread at a time.
#pragma once

#include <cstdint>

#include "foundation/values/ax_string.h"

class CSystem;

class CComputerInfo {
public:
    // Platform ids of the operating system table; the systems this program
    // runs on report kPlatformPosix and name themselves.
    static constexpr int32_t kPlatformWin32s = 0;
    static constexpr int32_t kPlatformWindows = 1;
    static constexpr int32_t kPlatformWindowsNT = 2;
    static constexpr int32_t kPlatformPosix = 10;
    // The longest default-printer entry taken, in bytes.
    static constexpr uint32_t kMaxPrinterEntry = 256;

    // Every field cleared; with gather set, this computer is read at once.
    explicit CComputerInfo(bool gather = false);
    virtual ~CComputerInfo();

    // Reads this computer. Parts that cannot be read stay 0 or empty.
    void Gather();
    // Takes a default-printer entry ("name,driver,port"): the printer is the
    // part before the first comma, and the computer has a printer when the
    // entry is not empty.
    void ApplyPrinterEntry(const char* entry);
    // Whole MB, any remainder counted as one more; clamped to 32 bits.
    static uint32_t MegabytesFromBytes(uint64_t bytes);

    // Each fills the text and returns its characters.
    const char* GetOSText(CAXString& text) const;
    const char* GetProcessorText(CAXString& text) const;
    const char* GetMemoryText(CAXString& text) const;
    const char* GetPrinterText(CAXString& text) const;
    // Major version, a full stop, minor version.
    const char* GetOSVersionText(CAXString& text) const;

    int32_t m_majorVersion = 0;
    int32_t m_minorVersion = 0;
    int32_t m_platformId = 0;
    // 386, 486, 586, 4000 and 21064 have names; others are "Unknown".
    int32_t m_processorType = 0;
    uint32_t m_memoryMB = 0;
    uint8_t m_hasPrinter = 0;
    CAXString m_printer;
    // The operating system's own name, for kPlatformPosix.
    CAXString m_systemName;
};

// Fills a test configuration from the computer the way the configuration
// dialog does: operating system, its version, CPU type, RAM and the printer.
void FillFromComputerInfo(CSystem& system, const CComputerInfo& info);
