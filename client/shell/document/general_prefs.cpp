/*
 * Loads and saves the client's local settings in the registry key that CreateClientKey opens.
 * CLocalOptions holds the start-up flags and the style sheet choices, and CGeneralPrefs adds the
 * last login and the window state. CGeneralPrefs loads and saves its options first and then its
 * own values, in a separate rewrite of the same key. The password of the last login is held in
 * memory only: Load() does not read it and Save() does not write it.
 */
#include "client/shell/document/general_prefs.h"

#include "client/shell/document/client_registry.h"
#include "foundation/values/ax_file.h"
#include "foundation/values/ax_req_buffer.h"

namespace reg = ax::platform::registry;
using ax::client::Binary16;
using ax::client::CreateClientKey;
using ax::client::ReadBinary16;

namespace {

// Defaults of one style sheet slot: kind goes to m_reportType, location to m_scope and itemType to
// m_dataProvider.
struct SheetDefault {
    const char* name;
    int16_t kind;
    int16_t location;
    int16_t itemType;  // -1: not stored
};

// The order must match kPrefixes and styleSheets, since one index selects from all three: index 1
// joins CustomerDetailReport.xslt to the registry prefix CustDetailReport. Only index 0 has no
// item type.
constexpr SheetDefault kSheetDefaults[CLocalOptions::kStyleSheetCount] = {
    {"NonDetailReport.xslt", 3, 2, -1},      {"CustomerDetailReport.xslt", 1, 2, 4},
    {"DefectDetailReport.xslt", 1, 2, 0},    {"FilterDetailReport.xslt", 1, 2, 8},
    {"ReportDetailReport.xslt", 1, 2, 9},    {"UserDetailReport.xslt", 1, 2, 1},
    {"UserGroupDetailReport.xslt", 1, 2, 2}, {"TestConfigDetailReport.xslt", 1, 2, 3},
    {"WorkbookDetailReport.xslt", 1, 2, 10},
};

// Load() and Save() pair these names by position with their own flag arrays, so a reordering must
// be made in all three places.
const char* const kFlagNames[3] = {"MultipleInstances", "ConnectLastServer", "AutoLogin"};

// The value of an older version that kept the typed password.
constexpr const char* kLegacyPasswordValue = "LastPassword";

// A failed read empties the target, so that text from an earlier load does not pass for a stored
// value.
void ReadText(const reg::Key& key, const char* name, CAXString& out) {
    std::string text;
    if (key.ReadString(name, &text) == 0)
        out.Assign(text.data(), static_cast<int32_t>(text.size()));
    else
        out.Empty();
}

std::string TextOf(const CAXString& s) {
    return std::string(s.GetCString(), static_cast<size_t>(s.GetLength()));
}

}  // namespace

// ---------------------------------------------------------------- CLocalOptions

const char* const CLocalOptions::kPrefixes[kStyleSheetCount] = {
    "NonDetailReport",    "CustDetailReport",   "DefectDetailReport",
    "FilterDetailReport", "ReportDetailReport", "UserDetailReport",
    "UsrGrpDetailReport", "TstCfgDetailReport", "WrkBkDetailReport"};

CLocalOptions::CLocalOptions() {
    SetDefaults();
}

CLocalOptions::~CLocalOptions() = default;

// Resets the style sheets only; the three flags and each sheet's m_folder keep what they hold.
void CLocalOptions::SetDefaults() {
    for (int i = 0; i < kStyleSheetCount; ++i) {
        styleSheets[i].m_name.Assign(kSheetDefaults[i].name);
        styleSheets[i].m_reportType = kSheetDefaults[i].kind;
        styleSheets[i].m_scope = kSheetDefaults[i].location;
        if (kSheetDefaults[i].itemType >= 0) styleSheets[i].m_dataProvider = kSheetDefaults[i].itemType;
    }
}

bool CLocalOptions::Load() {
    // The defaults go in first because the reads below replace a name, scope or type only when a
    // stored one is found. Flags differ: a missing flag becomes 0.
    SetDefaults();
    reg::Key key;
    bool existed = false;
    // Opening the key is not enough: one that did not exist before has nothing to read, so the
    // answer is false with the style sheet defaults in place.
    if (CreateClientKey(&key, &existed) != 0 || !existed) return false;
    uint32_t* flags[3] = {&MultipleInstances, &ConnectLastServer, &AutoLogin};
    for (int i = 0; i < 3; ++i)
        if (key.ReadDword(kFlagNames[i], flags[i]) != 0) *flags[i] = 0;
    for (int i = 0; i < kStyleSheetCount; ++i) {
        const std::string prefix = kPrefixes[i];
        CStyleSheet& sheet = styleSheets[i];
        std::string text;
        if (key.ReadString(prefix + "Name", &text) == 0)
            sheet.m_name.Assign(text.data(), static_cast<int32_t>(text.size()));
        if (key.ReadString(prefix + "Dir", &text) == 0)
            sheet.m_folder.Assign(text.data(), static_cast<int32_t>(text.size()));
        std::string bytes;
        int16_t value = 0;
        // Both the read and the conversion must succeed, so bytes that ReadBinary16 refuses leave
        // the default standing.
        if (key.ReadBinary(prefix + "Scope", &bytes) == 0 && ReadBinary16(bytes, &value))
            sheet.m_scope = value;
        if (key.ReadBinary(prefix + "Type", &bytes) == 0 && ReadBinary16(bytes, &value))
            sheet.m_reportType = value;
        // Index 0, with item type -1, has no DataType value; Save() applies the same test, so the
        // two must change together.
        if (kSheetDefaults[i].itemType >= 0 && key.ReadBinary(prefix + "DataType", &bytes) == 0 &&
            ReadBinary16(bytes, &value))
            sheet.m_dataProvider = value;
    }
    return true;
}

bool CLocalOptions::Save() const {
    reg::Key key;
    if (CreateClientKey(&key) != 0) return false;
    // One rewrite of the key's file for all of them, so that a reader never
    // sees half of the options.
    const int written = key.Modify([this](reg::ValueList& values) {
        // Sets only the values named here, so others in the same key, such as the last login, stay
        // as they are.
        auto put = [&values](reg::Value value) { reg::SetValue(values, std::move(value)); };
        const uint32_t flags[3] = {MultipleInstances, ConnectLastServer, AutoLogin};
        for (int i = 0; i < 3; ++i) put(reg::Value::Dword(kFlagNames[i], flags[i]));
        for (int i = 0; i < kStyleSheetCount; ++i) {
            const std::string prefix = kPrefixes[i];
            const CStyleSheet& sheet = styleSheets[i];
            put(reg::Value::String(prefix + "Name", TextOf(sheet.m_name)));
            put(reg::Value::String(prefix + "Dir", TextOf(sheet.m_folder)));
            put(reg::Value::Binary(prefix + "Scope", Binary16(sheet.m_scope)));
            put(reg::Value::Binary(prefix + "Type", Binary16(sheet.m_reportType)));
            if (kSheetDefaults[i].itemType >= 0)
                put(reg::Value::Binary(prefix + "DataType", Binary16(sheet.m_dataProvider)));
        }
        return 0;
    });
    return written == 0;
}

// The order of the writes is the whole format, with no tags between the fields: three flags and
// then the sheets in slot order. ReadFromBuffer() must follow the same sequence.
void CLocalOptions::WriteToBuffer(CAXReqBuffer& buffer) const {
    buffer.WriteInt(static_cast<int32_t>(MultipleInstances));
    buffer.WriteInt(static_cast<int32_t>(ConnectLastServer));
    buffer.WriteInt(static_cast<int32_t>(AutoLogin));
    for (const CStyleSheet& sheet : styleSheets) sheet.WriteToBuffer(buffer);
}

bool CLocalOptions::ReadFromBuffer(CAXReqBuffer& buffer) {
    // The flags are collected in locals first, so a buffer that ends among them changes no member.
    // A failure in a later sheet comes after the flags and earlier sheets were replaced, so use
    // the object only when the answer is true.
    int32_t flags[3] = {};
    for (int32_t& f : flags)
        if (!buffer.ReadInt(f)) return false;
    MultipleInstances = static_cast<uint32_t>(flags[0]);
    ConnectLastServer = static_cast<uint32_t>(flags[1]);
    AutoLogin = static_cast<uint32_t>(flags[2]);
    for (CStyleSheet& sheet : styleSheets)
        if (!sheet.ReadFromBuffer(buffer)) return false;
    return true;
}

// ---------------------------------------------------------------- CGeneralPrefs

CGeneralPrefs::CGeneralPrefs() = default;
CGeneralPrefs::~CGeneralPrefs() = default;

bool CGeneralPrefs::Load() {
    reg::Key key;
    if (CreateClientKey(&key) != 0) return Save();
    if (!options.Load()) options.SetDefaults();
    ReadText(key, "LastServer", lastServer);
    ReadText(key, "LastUserName", lastUserName);
    ReadText(key, "LastDatabase", lastDatabase);
    std::string bytes;
    // Cleared before the read, so that a missing WindowPos gives no window state instead of the
    // previous one.
    windowState.clear();
    if (key.ReadBinary("WindowPos", &bytes) == 0) windowState = bytes;
    // Only a value of exactly one byte is accepted; otherwise lastMaximized keeps its present
    // value.
    if (key.ReadBinary("LastMaximizedState", &bytes) == 0 && bytes.size() == 1)
        lastMaximized = static_cast<uint8_t>(bytes[0]);
    return true;
}

bool CGeneralPrefs::Save() {
    reg::Key key;
    if (CreateClientKey(&key) != 0) return false;
    options.Save();
    const int written = key.Modify([this](reg::ValueList& values) {
        auto put = [&values](reg::Value value) { reg::SetValue(values, std::move(value)); };
        // An empty server or user name leaves the stored one as it was.
        if (!lastServer.IsEmpty()) put(reg::Value::String("LastServer", TextOf(lastServer)));
        if (!lastUserName.IsEmpty()) put(reg::Value::String("LastUserName", TextOf(lastUserName)));
        // Unlike the server and user names, the database name is written even when empty, and so
        // replaces the stored one.
        put(reg::Value::String("LastDatabase", TextOf(lastDatabase)));
        if (!windowState.empty()) put(reg::Value::Binary("WindowPos", windowState));
        // Each save drops the old password value from the list, so it disappears from the key with
        // the first rewrite that succeeds. When there is none, nothing is erased.
        std::erase_if(values, [](const reg::Value& v) { return v.name == kLegacyPasswordValue; });
        return 0;
    });
    return written == 0;
}

// With any pointer null nothing changes, so the three parts always belong to the same login. The
// name and database reach the registry only at the next Save().
void CGeneralPrefs::SetLastLogin(const char* userName, const char* password, const char* database) {
    if (userName == nullptr || password == nullptr || database == nullptr) return;
    lastUserName.Assign(userName);
    lastPassword.Assign(password);
    lastDatabase.Assign(database);
}

void CGeneralPrefs::GetLastLogin(CAXString* userName, CAXString* password, CAXString* database) const {
    // All three outputs are required; if one is null, none is filled.
    if (userName == nullptr || password == nullptr || database == nullptr) return;
    userName->AssignString(lastUserName);
    password->AssignString(lastPassword);
    database->AssignString(lastDatabase);
}

// Copies the bytes, so the caller may release its buffer afterwards. The length is explicit, so
// zero bytes inside the state are kept; null or a length of 0 clears the state.
void CGeneralPrefs::SetWindowState(const void* bytes, uint32_t length) {
    if (bytes == nullptr || length == 0) {
        windowState.clear();
        return;
    }
    windowState.assign(static_cast<const char*>(bytes), length);
}

// Null means that there is no window state, so test the result before reading. The caller owns the
// returned file, which holds its own copy of the bytes.
std::unique_ptr<CAXMemFile> CGeneralPrefs::GetWindowStateFile() const {
    if (windowState.empty()) return nullptr;
    auto file = std::make_unique<CAXMemFile>();
    file->Write(windowState.data(), static_cast<uint32_t>(windowState.size()));
    // Writing leaves the position after the last byte; without this step the caller's first read
    // would start at the end.
    file->SeekToStart();
    return file;
}
