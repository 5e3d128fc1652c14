// What the client remembers on this machine between runs, in the client key
// of the registry stand-in (client_registry.h): the last login (server, user
// name, database), the list windows of the last session and whether the last
// active window was maximised (CGeneralPrefs), and the machine options with
// the nine report style sheets chosen here (CLocalOptions).
//
// The typed password is never stored: SetLastLogin keeps it in memory for the
// running program only, Save writes no "LastPassword" and removes one that an
// older version left behind, and Load ignores such a value. The registry
// files are mode 0600 (platform/registry).
// One thread at a time per object.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "foundation/values/ax_string.h"
#include "model/style_sheet.h"

class CAXMemFile;
class CAXReqBuffer;

class CLocalOptions {
public:
    static constexpr int kStyleSheetCount = 9;
    // The registry prefixes of the style sheets, in table order.
    static const char* const kPrefixes[kStyleSheetCount];

    CLocalOptions();
    virtual ~CLocalOptions();

    // The nine style sheets' names, kinds, locations and item types from the
    // table of defaults; flags and folders are left as they are.
    void SetDefaults();
    // SetDefaults, then the stored values when the client key existed already.
    // True only when it existed.
    bool Load();
    // Writes every value (each write is attempted); true when all succeeded.
    bool Save() const;
    // The three flags as 32-bit integers, then the nine sheets in their wire form.
    void WriteToBuffer(CAXReqBuffer& buffer) const;
    // False when the buffer ended early (what was read stays).
    bool ReadFromBuffer(CAXReqBuffer& buffer);

    uint32_t MultipleInstances = 0;
    uint32_t ConnectLastServer = 0;
    uint32_t AutoLogin = 0;
    CStyleSheet styleSheets[kStyleSheetCount];
};

class CGeneralPrefs {
public:
    CGeneralPrefs();
    virtual ~CGeneralPrefs();

    // Reads everything; when the client key cannot be opened or created,
    // Save runs instead and its result is returned. True on success.
    bool Load();
    // Writes everything; false at the first write that fails.
    bool Save();

    // Both do nothing unless all three texts are given. The password is kept
    // for this run of the program only.
    void SetLastLogin(const char* userName, const char* password, const char* database);
    void GetLastLogin(CAXString* userName, CAXString* password, CAXString* database) const;

    // Replaces the open-list-windows record by a copy.
    void SetWindowState(const void* bytes, uint32_t length);
    const std::string& GetWindowState() const { return windowState; }
    // A new memory file over a copy of the record; null when there is none.
    std::unique_ptr<CAXMemFile> GetWindowStateFile() const;

    CLocalOptions options;
    CAXString lastServer;
    CAXString lastUserName;
    CAXString lastPassword;
    CAXString lastDatabase;
    // A 16-bit count, then one 32-bit window code per list window.
    std::string windowState;
    uint8_t lastMaximized = 0;
};
