/*
 * Turns logins and options into buffer bytes or registry values and back, each class handling its
 * own part and leaving the rest to the class it builds on. CAddInOptions starts a load or save: it
 * opens the main key, handles the default login through its CLoginInfo base and hands the
 * OverrideList key to the list, which has each login open its own sub key by number. Failures are
 * gathered in a flag while the work goes on, so one bad value does not stop the others from being
 * read or written. Saving is also what removes logins marked deleted and numbers new ones, so it
 * changes the list in memory.
 */
#include "addins/options/login_info.h"

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "foundation/values/ax_req_buffer.h"
#include "foundation/values/ax_utils.h"

namespace ax::addins {

namespace reg = platform::registry;

// The extern declaration in the header gives this array external linkage; a const at namespace
// scope would otherwise be visible in this file only.
const char kAddInOptionsKey[] = "SOFTWARE\\Norvane Software\\DevStudio Add-In";

namespace {

constexpr const char* kLoginOptServerName = "ServerName";
constexpr const char* kLoginOptDatabaseName = "DatabaseName";
constexpr const char* kLoginOptUserName = "UserName";
constexpr const char* kLoginOptPassword = "Password";
constexpr const char* kLoginOptDefaultLogin = "DefaultLogin";
constexpr const char* kLoginOptOverrideList = "OverrideList";
// Values were always read into 512 bytes with their terminating zero.
constexpr size_t kLoginOptLongestText = 511;
// Sub key names longer than this were never read.
constexpr size_t kLoginOptLongestKeyName = 32;

// A text of 511 bytes is taken and one of 512 refused, leaving out as it was. An empty value
// counts as read whatever Assign answers for it.
bool LoginOptReadText(const reg::Key& key, const char* name, CAXString& out) {
    std::string text;
    if (key.ReadString(name, &text) != 0 || text.size() > kLoginOptLongestText) return false;
    return out.Assign(text.c_str(), static_cast<int32_t>(text.size())) || text.empty();
}

// Sets the values that add() adds in one rewrite of the key, so that a
// reader never sees half a login, and keeps the key its owner's alone.
bool LoginOptWriteAll(const reg::Key& key, const std::function<bool(reg::ValueList&)>& add) {
    if (!key.IsOpen()) return false;
    const int written = key.Modify([&](reg::ValueList& values) { return add(values) ? 0 : -EINVAL; });
    // RestrictToOwner stands first so that it runs even when the rewrite failed; the other way
    // round, a failed write would leave the key's permissions as they were.
    return key.RestrictToOwner() == 0 && written == 0;
}

// The text after the last separator, or null when there is none.
const char* LoginOptAfterSeparator(const char* path) {
    const char* backslash = std::strrchr(path, '\\');
    const char* slash = std::strrchr(path, '/');
    const char* last = backslash > slash ? backslash : slash;
    return last == nullptr ? nullptr : last + 1;
}

bool LoginOptSameText(const char* a, const char* b) { return CompareTextNoCase(a, b) == 0; }

// A key number from a sub key's name: decimal digits only, within 32 bits.
bool LoginOptParseKeyNumber(const std::string& name, uint32_t* number) {
    // Ten digits are enough for the largest number, 4294967295, and keep the 64-bit sum below from
    // overflowing, since it can reach 9999999999 at most.
    if (name.empty() || name.size() > 10) return false;
    uint64_t value = 0;
    for (char c : name) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    // Ten digits can still be too many: 4294967296 is refused here, and *number is set only once
    // every check has passed.
    if (value > UINT32_MAX) return false;
    *number = static_cast<uint32_t>(value);
    return true;
}

}  // namespace

// ---------------------------------------------------------------- CLoginInfo

CLoginInfo::~CLoginInfo() = default;

// The order of the reads is the buffer format and must match WriteToBuffer. Each read stands
// before "&& ok" so that it is made even after an earlier one failed.
bool CLoginInfo::ReadFromBuffer(CAXReqBuffer& buffer) {
    bool ok = buffer.ReadString(m_serverName);
    ok = buffer.ReadString(m_databaseName) && ok;
    ok = buffer.ReadString(m_userName) && ok;
    return buffer.ReadString(m_password) && ok;
}

void CLoginInfo::WriteToBuffer(CAXReqBuffer& buffer) const {
    buffer.WriteString(m_serverName).WriteString(m_databaseName).WriteString(m_userName).WriteString(m_password);
}

bool CLoginInfo::LoadFromKey(const reg::Key& key) {
    if (!key.IsOpen()) return false;
    bool all = LoginOptReadText(key, kLoginOptServerName, m_serverName);
    all = LoginOptReadText(key, kLoginOptDatabaseName, m_databaseName) && all;
    all = LoginOptReadText(key, kLoginOptUserName, m_userName) && all;
    CAXString scrambled;
    if (LoginOptReadText(key, kLoginOptPassword, scrambled)) {
        // An empty stored text is an empty password; anything else must be
        // one the scrambler made.
        CAXString plain;
        // The 16 must be the same as the one AddLoginValues gives ScrambleText. Unscrambling into
        // a local text keeps the old m_password when it fails.
        if (scrambled.IsEmpty() || UnscrambleText(scrambled.GetCString(), plain, 16)) {
            m_password = plain;
        } else {
            all = false;
        }
    } else {
        all = false;
    }
    return all;
}

bool CLoginInfo::SaveToKey(const reg::Key& key) const {
    return LoginOptWriteAll(key, [&](reg::ValueList& values) { return AddLoginValues(values); });
}

bool CLoginInfo::AddLoginValues(reg::ValueList& values) const {
    CAXString scrambled;
    // Scrambling comes before the first SetValue, so a failure leaves the value list untouched.
    if (!ScrambleText(m_password.GetCString(), scrambled, 32, 16)) return false;
    reg::SetValue(values, reg::Value::String(kLoginOptServerName, m_serverName.GetCString()));
    reg::SetValue(values, reg::Value::String(kLoginOptDatabaseName, m_databaseName.GetCString()));
    reg::SetValue(values, reg::Value::String(kLoginOptUserName, m_userName.GetCString()));
    reg::SetValue(values, reg::Value::String(kLoginOptPassword, scrambled.GetCString()));
    return true;
}

// ---------------------------------------------------------------- CWSSpecificLoginInfo

bool CWSSpecificLoginInfo::ReadFromBuffer(CAXReqBuffer& buffer) {
    bool ok = CLoginInfo::ReadFromBuffer(buffer);
    ok = buffer.ReadByte(m_saveFullPath) && ok;
    ok = buffer.ReadString(m_location) && ok;
    ok = buffer.ReadByte(m_deleted) && ok;
    ok = buffer.ReadInt(m_kind) && ok;
    return buffer.ReadInt(m_keyNumber) && ok;
}

void CWSSpecificLoginInfo::WriteToBuffer(CAXReqBuffer& buffer) const {
    CLoginInfo::WriteToBuffer(buffer);
    buffer.WriteByte(m_saveFullPath ? 1 : 0).WriteString(m_location).WriteByte(m_deleted ? 1 : 0);
    // The key number travels as the int32 of the same bits, so numbers above 2147483647 look
    // negative in the buffer.
    buffer.WriteInt(m_kind).WriteInt(static_cast<int32_t>(m_keyNumber));
}

// m_keyNumber must be set before the call, because it names the sub key to open;
// CWSLoginInfoList::Load does so from the sub key's name.
bool CWSSpecificLoginInfo::LoadFromKey(const reg::Key& overrideList) {
    if (!overrideList.IsOpen()) return false;
    reg::Key sub;
    if (overrideList.OpenSub(std::to_string(m_keyNumber), &sub) != 0) return false;
    std::string flag;
    // The flag must be exactly one byte long; any value but zero then means true. With another
    // length the member keeps its value and the load answers false.
    bool all = sub.ReadBinary("SaveFullPath", &flag) == 0 && flag.size() == 1;
    if (all) m_saveFullPath = flag[0] != 0;
    all = LoginOptReadText(sub, "WSLocation", m_location) && all;
    uint32_t kind = 0;
    // Only a missing WSType falls back to a default. Any other error, such as a value that is not
    // a dword, would hide the real kind, so it counts as a failure.
    const int kindRead = sub.ReadDword("WSType", &kind);
    if (kindRead == 0) {
        m_kind = static_cast<int32_t>(kind);
    } else if (kindRead == -ENOENT) {
        m_kind = kWorkspaceOfDevStudio;  // stored before solutions had logins
    } else {
        all = false;
    }
    // The base version reads the four login values from the sub key itself, and is called first so
    // that they are read even when all is already false.
    return CLoginInfo::LoadFromKey(sub) && all;
}

// The key number must be final by now: CWSLoginInfoList::Save replaces 0 before it calls this, or
// new logins would all be written to the sub key "0".
bool CWSSpecificLoginInfo::SaveToKey(const reg::Key& overrideList) const {
    if (!overrideList.IsOpen()) return false;
    reg::Key sub;
    if (overrideList.CreateSub(std::to_string(m_keyNumber), &sub) != 0) return false;
    return LoginOptWriteAll(sub, [&](reg::ValueList& values) {
        // Building the string from a count and a character keeps the zero byte, which a C string
        // literal would drop as its terminator.
        reg::SetValue(values, reg::Value::Binary("SaveFullPath", std::string(1, m_saveFullPath ? '\1' : '\0')));
        reg::SetValue(values, reg::Value::String("WSLocation", m_location.GetCString()));
        reg::SetValue(values, reg::Value::Dword("WSType", static_cast<uint32_t>(m_kind)));
        return AddLoginValues(values);
    });
}

const char* CWSSpecificLoginInfo::FileName() const {
    const char* name = LoginOptAfterSeparator(m_location.GetCString());
    return name == nullptr ? m_location.GetCString() : name;
}

// ---------------------------------------------------------------- CWSLoginInfoList

CWSLoginInfoList::~CWSLoginInfoList() { DeleteAll(); }

// Compares instead of subtracting because the numbers are unsigned: 0 - 4294967295 would wrap to 1
// and put the never-stored login last.
int32_t CWSLoginInfoList::CompareItems(const void* a, const void* b) const {
    const uint32_t first = static_cast<const CWSSpecificLoginInfo*>(a)->m_keyNumber;
    const uint32_t second = static_cast<const CWSSpecificLoginInfo*>(b)->m_keyNumber;
    return first < second ? -1 : (first > second ? 1 : 0);
}

CWSSpecificLoginInfo* CWSLoginInfoList::GetLogin(int32_t index) const {
    return static_cast<CWSSpecificLoginInfo*>(GetItemPtrAt(index));
}

// A login the array does not take is deleted here, so the caller must not rely on its pointer
// afterwards.
void CWSLoginInfoList::Append(CWSSpecificLoginInfo* login) {
    if (!AppendIfNotNull(login)) delete login;
}

// The array holds bare pointers, so the logins are deleted first and their entries removed after;
// RemoveItems takes the number of items, then the 1-based position.
void CWSLoginInfoList::DeleteAll() {
    for (int32_t i = GetCount(); i >= 1; --i) delete GetLogin(i);
    if (GetCount() > 0) RemoveItems(static_cast<uint32_t>(GetCount()), 1);
}

// Finds the login by its address, not its contents, so an equal copy is not removed. The entry
// goes before the object, and the pointer is dead after a true answer.
bool CWSLoginInfoList::RemoveAndDelete(CWSSpecificLoginInfo* login) {
    for (int32_t i = 1; i <= GetCount(); ++i) {
        if (GetLogin(i) == login) {
            RemoveItems(1, i);
            delete login;
            return true;
        }
    }
    return false;
}

bool CWSLoginInfoList::ReadFromBuffer(CAXReqBuffer& buffer) {
    DeleteAll();
    int32_t count = 0;
    // The smallest login: five empty texts, two bytes and two numbers.
    if (!buffer.ReadInt(count) || !buffer.CountFits(count, 5 * 4 + 2 + 2 * 4)) return false;
    for (int32_t i = 0; i < count; ++i) {
        auto* login = new CWSSpecificLoginInfo();
        const bool read = login->ReadFromBuffer(buffer);
        // The login is appended even when its read failed, so the list owns and later frees it.
        // The result was kept beforehand because Append may delete the login.
        Append(login);
        if (!read) return false;
    }
    return true;
}

void CWSLoginInfoList::WriteToBuffer(CAXReqBuffer& buffer) const {
    buffer.WriteInt(GetCount());
    for (int32_t i = 1; i <= GetCount(); ++i) GetLogin(i)->WriteToBuffer(buffer);
}

bool CWSLoginInfoList::Load(const reg::Key& overrideList) {
    DeleteAll();
    std::vector<std::string> names;
    if (!overrideList.IsOpen() || overrideList.SubKeys(&names) != 0) return false;
    bool all = true;
    for (const std::string& name : names) {
        uint32_t number = 0;
        if (name.size() > kLoginOptLongestKeyName || !LoginOptParseKeyNumber(name, &number)) {
            all = false;
            continue;
        }
        auto* login = new CWSSpecificLoginInfo();
        login->m_keyNumber = number;
        if (login->LoadFromKey(overrideList)) {
            Append(login);
        } else {
            all = false;
            delete login;
        }
    }
    // Orders by number whatever order the names came in; as text, "10" would stand before "2".
    Sort();
    return all;
}

bool CWSLoginInfoList::Save(const reg::Key& overrideList) {
    if (!overrideList.IsOpen()) return false;
    bool removed = true;
    // Runs from the end because RemoveItems moves later entries down; going up would skip the one
    // after each removal. Null entries are dropped too, which lets the loops below use GetLogin
    // without a check.
    for (int32_t i = GetCount(); i >= 1; --i) {
        CWSSpecificLoginInfo* login = GetLogin(i);
        if (login == nullptr) {
            RemoveItems(1, i);
            continue;
        }
        if (!login->m_deleted) continue;
        // A sub key that is already gone is what the deletion wants.
        const int rc = overrideList.DeleteSub(std::to_string(login->m_keyNumber));
        if (rc == 0 || rc == -ENOENT) {
            RemoveItems(1, i);
            delete login;
        } else {
            removed = false;
        }
    }
    // Stops before numbering and writing, so new logins keep number 0. Logins whose sub keys were
    // removed above are already off the list.
    if (!removed) return false;

    // With 1 and 3 left in the list and two new logins, largest is 3 and the new ones get 4 and 5
    // in list order. Starting from the maximum keeps a new login from overwriting a stored one.
    uint32_t largest = 0;
    for (int32_t i = 1; i <= GetCount(); ++i) largest = std::max(largest, GetLogin(i)->m_keyNumber);
    for (int32_t i = 1; i <= GetCount(); ++i) {
        if (GetLogin(i)->m_keyNumber == 0) GetLogin(i)->m_keyNumber = ++largest;
    }
    bool all = true;
    for (int32_t i = 1; i <= GetCount(); ++i) all = GetLogin(i)->SaveToKey(overrideList) && all;
    return all;
}

CWSSpecificLoginInfo* CWSLoginInfoList::FindLogin(const char* path, int32_t kind) const {
    if (path == nullptr) return nullptr;
    const char* fileName = LoginOptAfterSeparator(path);
    if (fileName == nullptr) return nullptr;
    CWSSpecificLoginInfo* byFileName = nullptr;
    for (int32_t i = 1; i <= GetCount(); ++i) {
        CWSSpecificLoginInfo* login = GetLogin(i);
        if (login == nullptr || login->m_deleted || login->m_kind != kind) continue;
        // A full-path login matches by its whole path or not at all; it never falls back to the
        // file name.
        if (login->m_saveFullPath) {
            if (LoginOptSameText(login->m_location.GetCString(), path)) return login;
            continue;
        }
        const char* storedName = LoginOptAfterSeparator(login->m_location.GetCString());
        // No return here: a later full-path login may still win, so the loop has to reach the end.
        // Each further match replaces the one before. A location without a separator never
        // matches.
        if (storedName != nullptr && LoginOptSameText(storedName, fileName)) byFileName = login;
    }
    return byFileName;
}

// The login is skipped by address, so it may be one of the list's own. A full-path and a file-name
// login never clash, even for the same file, since FindLogin ranks one above the other.
bool CWSLoginInfoList::IsDuplicate(const CWSSpecificLoginInfo& login) const {
    for (int32_t i = 1; i <= GetCount(); ++i) {
        const CWSSpecificLoginInfo* other = GetLogin(i);
        if (other == nullptr || other == &login || other->m_deleted || other->m_kind != login.m_kind) continue;
        if (other->m_saveFullPath != login.m_saveFullPath) continue;
        if (login.m_saveFullPath) {
            if (LoginOptSameText(other->m_location.GetCString(), login.m_location.GetCString())) return true;
        } else if (LoginOptSameText(other->FileName(), login.FileName())) {
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------- CAddInOptions

bool CAddInOptions::ReadFromBuffer(CAXReqBuffer& buffer) {
    bool ok = CLoginInfo::ReadFromBuffer(buffer);
    ok = m_logins.ReadFromBuffer(buffer) && ok;
    ok = buffer.ReadInt(m_wsOpenedOption) && ok;
    return buffer.ReadInt(m_noWSOption) && ok;
}

void CAddInOptions::WriteToBuffer(CAXReqBuffer& buffer) const {
    CLoginInfo::WriteToBuffer(buffer);
    m_logins.WriteToBuffer(buffer);
    buffer.WriteInt(m_wsOpenedOption).WriteInt(m_noWSOption);
}

bool CAddInOptions::Load() {
    reg::Key main;
    if (reg::Key::Open(reg::Root::User, kAddInOptionsKey, &main) != 0) return false;
    uint32_t number = 0;
    bool all = main.ReadDword("WSOpenedOption", &number) == 0;
    if (all) m_wsOpenedOption = static_cast<int32_t>(number);
    if (main.ReadDword("NoWSOption", &number) == 0) {
        m_noWSOption = static_cast<int32_t>(number);
    } else {
        all = false;
    }
    reg::Key defaultLogin;
    if (main.OpenSub(kLoginOptDefaultLogin, &defaultLogin) == 0) {
        all = CLoginInfo::LoadFromKey(defaultLogin) && all;
    } else {
        all = false;
    }
    reg::Key overrideList;
    // Without the OverrideList key the list in memory stays as it was, while the options and
    // default login read above are kept.
    if (main.OpenSub(kLoginOptOverrideList, &overrideList) != 0) return false;
    return m_logins.Load(overrideList) && all;
}

// Creates the keys from the top down, as each sub key is made through its parent. A failed default
// login does not keep the workspace logins from being saved, but the answer is then false.
bool CAddInOptions::Save() {
    reg::Key main;
    if (reg::Key::Create(reg::Root::User, kAddInOptionsKey, &main) != 0) return false;
    bool all = LoginOptWriteAll(main, [&](reg::ValueList& values) {
        reg::SetValue(values, reg::Value::Dword("WSOpenedOption", static_cast<uint32_t>(m_wsOpenedOption)));
        reg::SetValue(values, reg::Value::Dword("NoWSOption", static_cast<uint32_t>(m_noWSOption)));
        return true;
    });
    reg::Key defaultLogin;
    if (main.CreateSub(kLoginOptDefaultLogin, &defaultLogin) == 0) {
        all = CLoginInfo::SaveToKey(defaultLogin) && all;
    } else {
        all = false;
    }
    reg::Key overrideList;
    if (main.CreateSub(kLoginOptOverrideList, &overrideList) != 0) return false;
    // This key gets no values of its own and so never passes through LoginOptWriteAll; its
    // permissions have to be restricted here, before the logins are written below it.
    all = overrideList.RestrictToOwner() == 0 && all;
    return m_logins.Save(overrideList) && all;
}

}  // namespace ax::addins
