// The IDE add-in's remembered logins and its two workspace options: a default
// login (server, database, user name, password), one login per workspace or
// solution, and what to do when the IDE opens one. They live in memory in
// these classes, in a request buffer (the options sheet's snapshots, used to
// detect and undo changes) and in the user keys of the registry stand-in
// below "SOFTWARE\Norvane Software\DevStudio Add-In", shared by all three
// hosts:
//
//   main key       WSOpenedOption, NoWSOption (dwords)
//   DefaultLogin   ServerName, DatabaseName, UserName, Password (strings)
//   OverrideList\N one key per workspace login, N its key number in decimal:
//                  SaveFullPath (1 byte), WSLocation (string), WSType (dword;
//                  absent means a workspace of the Developer Studio host) and
//                  the four login strings
//
// Passwords are stored scrambled (ScrambleText with 32 and 16). Whatever
// these classes write is readable and writable by its owner only: a save
// takes every permission of group and others off the keys it writes, also
// where an older program left them open. A string value of 512 bytes or more
// counts as missing, as it always has for these settings.
//
// Load and save answer false when something failed and show nothing; values
// that could not be read stay as they were. One thread at a time per object.
#pragma once

#include <cstdint>

#include "foundation/values/ax_array.h"
#include "foundation/values/ax_string.h"
#include "platform/registry/registry.h"

class CAXReqBuffer;

namespace ax::addins {

// The main key of the add-in's settings below the user root.
extern const char kAddInOptionsKey[];  // "SOFTWARE\Norvane Software\DevStudio Add-In"

// The host kinds a workspace login belongs to.
constexpr int32_t kWorkspaceOfDevStudio = 1;
constexpr int32_t kSolutionOfDotNet = 2;

// What the add-in does when the IDE opens a workspace or solution.
constexpr int32_t kWSOpenedDoNothing = 0;
constexpr int32_t kWSOpenedLogOnDefault = 1;
constexpr int32_t kWSOpenedLogOnWorkspace = 2;
// With kWSOpenedLogOnWorkspace, when the workspace has no login.
constexpr int32_t kNoWSDoNothing = 0;
constexpr int32_t kNoWSLogOnDefault = 1;
constexpr int32_t kNoWSDisconnect = 2;

// A stored login; the password is plain text in memory only.
class CLoginInfo {
public:
    CLoginInfo() = default;
    CLoginInfo(const CLoginInfo&) = default;
    CLoginInfo& operator=(const CLoginInfo&) = default;
    virtual ~CLoginInfo();

    // Buffer form: the four texts.
    virtual bool ReadFromBuffer(CAXReqBuffer& buffer);
    virtual void WriteToBuffer(CAXReqBuffer& buffer) const;
    // Reads the four values from the key. True only when all four were read;
    // those read are taken even when others are missing. A key that is not
    // open answers false.
    virtual bool LoadFromKey(const platform::registry::Key& key);
    // Writes the four values in one rewrite of the key; true when it succeeded.
    virtual bool SaveToKey(const platform::registry::Key& key) const;

protected:
    // Sets the four values (the password scrambled) in a key's values; false
    // when the scrambler failed.
    bool AddLoginValues(platform::registry::ValueList& values) const;

public:
    CAXString m_serverName;    // a name from the client's saved server list
    CAXString m_databaseName;
    CAXString m_userName;
    CAXString m_password;
};

// The login of one workspace or solution.
class CWSSpecificLoginInfo : public CLoginInfo {
public:
    // Empty texts, clear flags, key number 0, of that host kind.
    explicit CWSSpecificLoginInfo(int32_t kind = kWorkspaceOfDevStudio) : m_kind(kind) {}

    // Buffer form: the four texts, the save-full-path byte, the location, the
    // deleted byte, the kind (int32) and the key number (uint32). The key
    // number travels too, so that a login restored from a snapshot is still
    // the one stored under its key and is never stored a second time.
    bool ReadFromBuffer(CAXReqBuffer& buffer) override;
    void WriteToBuffer(CAXReqBuffer& buffer) const override;
    // Loads from and saves to the sub key of OverrideList named by the key
    // number (the key given is OverrideList). Load is true only when the sub
    // key opened and SaveFullPath, WSLocation (WSType may be absent) and the
    // four login values were read.
    bool LoadFromKey(const platform::registry::Key& overrideList) override;
    bool SaveToKey(const platform::registry::Key& overrideList) const override;

    // The file name of the location: the text after its last separator ("\"
    // or "/"); the whole location when it has none.
    const char* FileName() const;

    bool m_saveFullPath = false;  // false: any workspace of the same file name
    CAXString m_location;         // the path as entered
    bool m_deleted = false;       // stored, then deleted: removed at the next save
    uint32_t m_keyNumber = 0;     // its sub key's name; 0 while never stored
    int32_t m_kind = kWorkspaceOfDevStudio;
};

// The workspace logins, sorted by key number (unsigned), so never-stored ones
// come first. 1-based; the list owns its logins.
class CWSLoginInfoList : public USortedList {
public:
    CWSLoginInfoList() = default;
    CWSLoginInfoList(const CWSLoginInfoList&) = delete;
    CWSLoginInfoList& operator=(const CWSLoginInfoList&) = delete;
    ~CWSLoginInfoList() override;

    int32_t CompareItems(const void* a, const void* b) const override;
    CWSSpecificLoginInfo* GetLogin(int32_t index) const;
    // Appends; the list owns the login from then on.
    void Append(CWSSpecificLoginInfo* login);
    // Deletes every login.
    void DeleteAll();
    // Removes the login from the list and deletes it; false when not listed.
    bool RemoveAndDelete(CWSSpecificLoginInfo* login);

    // Buffer form: the count (int32), then each login in list order. Reading
    // clears the list first and appends the logins in the order read.
    bool ReadFromBuffer(CAXReqBuffer& buffer);
    void WriteToBuffer(CAXReqBuffer& buffer) const;

    // Replaces the list by the logins stored below OverrideList, sorted. A
    // sub key that cannot be read is passed over and makes the answer false.
    bool Load(const platform::registry::Key& overrideList);
    // First removes the deleted logins' sub keys (when one cannot be removed
    // nothing is saved and the answer is false), then numbers the new logins
    // after the largest key number in use and saves every login.
    bool Save(const platform::registry::Key& overrideList);

    // The login of a workspace at path of that kind, or null: a full-path
    // login whose location equals path wins at once; otherwise the last
    // path-invariant login of the same file name. Comparisons ignore case;
    // a path without a separator finds nothing.
    CWSSpecificLoginInfo* FindLogin(const char* path, int32_t kind) const;
    // Whether another login of the list (not deleted, of the same kind)
    // already claims the workspace of login.
    bool IsDuplicate(const CWSSpecificLoginInfo& login) const;
};

// The add-in's options: the default login, the workspace logins and the two
// options (both kWSOpenedDoNothing / kNoWSDoNothing in a new object).
class CAddInOptions : public CLoginInfo {
public:
    CAddInOptions() = default;
    CAddInOptions(const CAddInOptions&) = delete;
    CAddInOptions& operator=(const CAddInOptions&) = delete;

    // Buffer form: the default login's four texts, the list, the
    // open-workspace option (int32) and the no-login option (int32).
    bool ReadFromBuffer(CAXReqBuffer& buffer) override;
    void WriteToBuffer(CAXReqBuffer& buffer) const override;

    // From the main key. False, nothing changed, when it does not exist;
    // false also when an option, the default login or the list could not be
    // read whole (what could be read is taken).
    bool Load();
    // Writes everything below the main key, creating what is missing; true
    // only when every step succeeded.
    bool Save();

    // The default login as a plain login.
    CLoginInfo& DefaultLogin() { return *this; }
    const CLoginInfo& DefaultLogin() const { return *this; }

    CWSLoginInfoList m_logins;
    int32_t m_wsOpenedOption = kWSOpenedDoNothing;
    int32_t m_noWSOption = kNoWSDoNothing;
};

}  // namespace ax::addins
