/*
 * Joins the provider choice in the registry, the project's paths and check-in options and the
 * user's login into one object, and writes changes back. LoadAll fills it scope by scope; the
 * setters then change a value and raise the flag of its part, and SaveAll uses the flags to decide
 * what to write. The path list and the user settings are the document's own objects, so edits to
 * them show there before any save. Copying goes through WriteToBuffer and ReadFromBuffer, which
 * must handle the same fields in the same order.
 */
#include "client/scc/settings/scc_local_settings.h"

#include <string>

#include "client/scc/settings/scc_provider.h"
#include "client/shell/document/client_registry.h"
#include "client/shell/document/db_doc.h"
#include "foundation/values/ax_req_buffer.h"
#include "foundation/values/ax_string_list.h"
#include "model/display_settings.h"
#include "model/project_options.h"
#include "model/scc_file.h"
#include "platform/registry/registry.h"

const char kInstalledSccProvidersKey[] = "Software\\SourceCodeControlProvider\\InstalledSCCProviders";

namespace {

using ax::platform::registry::Key;
using ax::platform::registry::Root;
using ax::platform::registry::ValueList;

// The longest registry texts the settings take: 256 characters for the
// client's own values, 128 for the provider list and a provider's module.
constexpr size_t kClientValueMax = 256;
constexpr size_t kProviderValueMax = 128;

// A text over the limit counts as a failed read and is not cut: with a limit of 256, 256
// characters pass and 257 are refused. On failure *text keeps its old value.
bool ReadLimited(const Key& key, const char* name, size_t limit, std::string* text) {
    std::string value;
    if (key.ReadString(name, &value) != 0 || value.size() > limit) return false;
    *text = value;
    return true;
}

// One splitter serves all instances. It stays null until SetBranchSplitter is called, and
// GetProjectLocationDisplay tests for that.
CSccLocalSettings::BranchSplitter g_branchSplitter = nullptr;

}  // namespace

void CSccLocalSettings::SetBranchSplitter(BranchSplitter splitter) {
    g_branchSplitter = splitter;
}

CSccLocalSettings::CSccLocalSettings() = default;

// The document has to be copied first, because ReadFromBuffer refuses to work without one; a
// source without a document therefore gives a copy with the default values. The source must be
// written out completely before the read starts, since both share the path list that the read
// empties.
CSccLocalSettings::CSccLocalSettings(const CSccLocalSettings& source) {
    m_document = source.m_document;
    CAXReqBuffer buffer;
    source.WriteToBuffer(buffer);
    // Moves back to the first byte after the header, where the provider type was written.
    buffer.SetPosition(CAXReqBuffer::kHeaderSize);
    ReadFromBuffer(buffer);
}

CSccLocalSettings::~CSccLocalSettings() = default;

// ---------------------------------------------------------------- machine scope

bool CSccLocalSettings::Load(bool force) {
    // Any known provider counts as loaded. While none is set, the registry is read again on each
    // call, even without force.
    if (!force && m_providerType != kSccNoProvider) return true;
    // Everything is cleared before the first read, so a failure leaves empty texts and no values
    // of the former provider. What was read before the failure stays: with a name but no DLL path,
    // the type is set and the path is empty.
    m_providerType = kSccNoProvider;
    m_providerName.Empty();
    m_providerDllPath.Empty();
    m_projectName.Empty();
    Key key;
    if (Key::Open(Root::User, ax::client::kClientKey, &key) != 0) return false;
    std::string text;
    if (!ReadLimited(key, "SCCProviderName", kClientValueMax, &text)) return false;
    m_providerName.Assign(text.c_str());
    // The type is never stored; it is derived from the name each time. A name that maps to no type
    // is kept as text while the type stays kSccNoProvider.
    m_providerType = SccProviderTypeFromName(m_providerName);
    if (!ReadLimited(key, "SCCProviderDLLPath", kClientValueMax, &text)) return false;
    m_providerDllPath.Assign(text.c_str());
    if (!ReadLimited(key, "SCCProviderProjectName", kClientValueMax, &text)) return false;
    m_projectName.Assign(text.c_str());
    return true;
}

bool CSccLocalSettings::Save() {
    if (m_machineChanged == 0) return false;
    Key key;
    if (ax::client::CreateClientKey(&key) != 0) return false;
    // The chain stops at the first failed write, and values written before it remain in the
    // registry. The flag then stays raised, so the next Save writes all three again.
    const bool written = key.WriteString("SCCProviderName", m_providerName.GetCString()) == 0 &&
                         key.WriteString("SCCProviderDLLPath", m_providerDllPath.GetCString()) == 0 &&
                         key.WriteString("SCCProviderProjectName", m_projectName.GetCString()) == 0;
    if (written) m_machineChanged = 0;
    return written;
}

bool CSccLocalSettings::ListProviders(CAXStringList& names) const {
    Key key;
    ValueList values;
    if (Key::Open(Root::Machine, kInstalledSccProvidersKey, &key) == 0 && key.ReadAll(&values) == 0) {
        for (const auto& value : values) {
            // Skipped and not cut, because a shortened name would no longer match its registry
            // value in FindProviderKey.
            if (value.name.size() > kProviderValueMax) continue;
            if (SccProviderTypeFromName(CAXString(value.name.c_str())) != kSccNoProvider)
                names.AddText(value.name.c_str());
        }
    }
    // Added without looking at the registry, since SelectProvider takes CVS without a module.
    names.AddText("CVS");
    return true;
}

// The data of the matching value is itself a key path under Root::Machine, which
// FindProviderModule opens next. The result is empty when the list cannot be read, when no name
// matches, or when the name or the data is longer than kProviderValueMax.
CAXString CSccLocalSettings::FindProviderKey(const CAXString& providerName) const {
    Key key;
    ValueList values;
    if (Key::Open(Root::Machine, kInstalledSccProvidersKey, &key) != 0 || key.ReadAll(&values) != 0)
        return CAXString();
    for (const auto& value : values) {
        if (value.name.size() > kProviderValueMax || value.bytes.size() > kProviderValueMax) continue;
        if (providerName.CompareText(value.name.c_str(), true) == 0) return CAXString(value.bytes.c_str());
    }
    return CAXString();
}

// Changes the members and raises the machine flag, but the registry stays as it is until Save. The
// project name is left alone in every branch, so a caller that changes provider must set it
// separately.
bool CSccLocalSettings::SelectProvider(int32_t type, bool force) {
    if (type == kSccNoProvider && force) {
        m_machineChanged = 1;
        m_providerName.Empty();
        m_providerType = kSccNoProvider;
        m_providerDllPath.Empty();
        return true;
    }
    // Force on the current type goes on and looks up the module again, which picks up a module
    // path that has changed in the registry.
    if (type == m_providerType && !force) return false;
    if (type == kSccCvs) {
        m_machineChanged = 1;
        m_providerName = "CVS";
        m_providerType = kSccCvs;
        m_providerDllPath.Empty();
        return true;
    }
    const CAXString name = SccProviderNameFromType(type);
    const CAXString module = FindProviderModule(name);
    // The module is looked up before any member is assigned, so choosing a provider that is not
    // installed returns false and leaves the former one fully in place.
    if (module.IsEmpty()) return false;
    m_machineChanged = 1;
    m_providerName.AssignString(name);
    m_providerType = type;
    m_providerDllPath.AssignString(module);
    return true;
}

// A name that maps to kSccNoProvider follows the rules of that type: with force it clears the
// configured provider.
bool CSccLocalSettings::SelectProviderByName(const CAXString& name, bool force) {
    return SelectProvider(SccProviderTypeFromName(name), force);
}

CAXString CSccLocalSettings::FindProviderModule(const CAXString& providerName) const {
    const CAXString providerKey = FindProviderKey(providerName);
    Key key;
    std::string module;
    if (providerKey.IsEmpty() || Key::Open(Root::Machine, providerKey.GetCString(), &key) != 0 ||
        !ReadLimited(key, "SCCServerPath", kProviderValueMax, &module))
        return CAXString();
    return CAXString(module.c_str());
}

// ---------------------------------------------------------------- scopes

bool CSccLocalSettings::AttachUserSettings() {
    // Without a document, settings attached earlier are kept and still count as attached.
    if (m_document != nullptr) m_userSettings = m_document->GetUserDisplaySettings();
    return m_userSettings != nullptr;
}

bool CSccLocalSettings::AttachDatabaseOptions() {
    if (m_document == nullptr) return m_projectPaths != nullptr;
    // The members are assigned directly and not through the setters, so loading raises no changed
    // flag. Without an options record the earlier values stay, and the path list is attached all
    // the same.
    if (const CAXDbOptions* options = m_document->GetDbOptionsRecord()) {
        m_checkinTemplate.AssignString(options->m_checkInTemplate);
        // The record and the member count in opposite directions: a stored 1 becomes mode 0,
        // anything else mode 1. SaveAll turns it back.
        m_retrieveMode = options->m_sccGetAllDirectories == 1 ? 0 : 1;
        m_fixOptionsOnCheckin = options->m_offerFixEvent != 0 ? 1 : 0;
        m_fixEvent = options->m_fixEventId;
    }
    m_projectPaths = m_document->GetProjectPaths();
    return m_projectPaths != nullptr;
}

bool CSccLocalSettings::LoadAll(bool force) {
    return Load(force) && AttachUserSettings() && AttachDatabaseOptions();
}

bool CSccLocalSettings::IsConfigured() const {
    return m_providerType != kSccNoProvider && m_userSettings != nullptr && m_document != nullptr;
}

// The two saves do not depend on each other: when the registry write fails, the server part is
// still sent, and the result is then false with *serverRefused also false.
bool CSccLocalSettings::SaveAll(int32_t stamp, bool* serverRefused) {
    if (serverRefused != nullptr) *serverRefused = false;
    // A machine part left as it was is saved already.
    const bool machine = m_machineChanged == 0 || Save();
    if (m_document == nullptr) return machine;
    // The options record always carries every check-in option the settings
    // hold, so that saving one of them never clears the others on the server.
    CAXSccSpecificDbOptions options;
    // Either flag sends the whole record. The retrieve mode has no flag of its own and travels
    // under the template flag.
    const bool withOptions = m_templateChanged != 0 || m_checkinOptionsChanged != 0;
    if (withOptions) {
        options.m_checkInTemplate.AssignString(m_checkinTemplate);
        options.m_getAllDirsAtOnce = m_retrieveMode == 0 ? 1 : 0;
        options.m_includeFixEvent = m_fixOptionsOnCheckin;
        options.m_fixEventId = m_fixEvent;
    }
    // Paths and options without a change are passed as null, while the user settings are passed
    // whatever m_userChanged says.
    const bool server = m_document->SaveSccConfiguration(m_pathsChanged != 0 ? m_projectPaths : nullptr,
                                                         withOptions ? &options : nullptr, m_userSettings, stamp);
    if (serverRefused != nullptr) *serverRefused = !server;
    // Cleared only after the server has accepted, so a refused save can be repeated with the same
    // changes. The machine flag is left to Save.
    if (server) m_pathsChanged = m_templateChanged = m_checkinOptionsChanged = m_userChanged = 0;
    return machine && server;
}

// ---------------------------------------------------------------- values

CAXString CSccLocalSettings::GetSccUserName() const {
    return m_userSettings != nullptr ? m_userSettings->m_sccUserName : CAXString();
}

CAXString CSccLocalSettings::GetSccPassword() const {
    return m_userSettings != nullptr ? m_userSettings->m_sccPassword : CAXString();
}

// The display settings keep the server port in their third text and the
// project location in their fourth.
CAXString CSccLocalSettings::GetSccServerPort() const {
    return m_userSettings != nullptr ? m_userSettings->m_sccProjectName : CAXString();
}

CAXString CSccLocalSettings::GetSccProjectLocation() const {
    return m_userSettings != nullptr ? m_userSettings->m_sccDbPath : CAXString();
}

// As in the other setters, the new value is not compared with the old one, so setting the same
// text again also marks a change.
void CSccLocalSettings::SetProjectName(const CAXString& name) {
    m_projectName.AssignString(name);
    m_machineChanged = 1;
}

// Writes straight into the document's display settings, so other users of that object see the new
// name before SaveAll runs.
void CSccLocalSettings::SetSccUserName(const CAXString& name) {
    m_userChanged = 1;
    if (m_userSettings != nullptr) m_userSettings->m_sccUserName.AssignString(name);
}

void CSccLocalSettings::SetSccPassword(const CAXString& password) {
    m_userChanged = 1;
    if (m_userSettings != nullptr) m_userSettings->m_sccPassword.AssignString(password);
}

void CSccLocalSettings::SetSccProjectLocation(const CAXString& location) {
    m_userChanged = 1;
    if (m_userSettings != nullptr) m_userSettings->m_sccDbPath.AssignString(location);
}

void CSccLocalSettings::SetCheckinTemplate(const CAXString& text) {
    m_checkinTemplate.AssignString(text);
    m_templateChanged = 1;
}

// Raises the template flag, which is enough to make SaveAll send the complete options record.
void CSccLocalSettings::SetRetrieveMode(int32_t mode) {
    m_retrieveMode = mode;
    m_templateChanged = 1;
}

void CSccLocalSettings::SetFixOptionsOnCheckin(uint8_t on) {
    m_fixOptionsOnCheckin = on;
    m_checkinOptionsChanged = 1;
}

void CSccLocalSettings::SetFixEvent(int32_t eventId) {
    m_fixEvent = eventId;
    m_checkinOptionsChanged = 1;
}

// Without an attached list no flag is raised; with one it is raised even when the list was already
// empty.
void CSccLocalSettings::ClearProjectPaths() {
    if (m_projectPaths == nullptr) return;
    m_pathsChanged = 1;
    m_projectPaths->DeleteAll();
}

void CSccLocalSettings::AddProjectPath(const CAXString& path) {
    // A path already in the list returns before the flag is set, so adding a duplicate causes no
    // save.
    if (m_projectPaths == nullptr || m_projectPaths->ContainsPath(path)) return;
    m_pathsChanged = 1;
    // Allocated here and handed over to the list; nothing in this class frees a single record.
    auto* record = new SCCIProjectPathRecord();
    record->m_path.AssignString(path);
    m_projectPaths->AddPath(record);
}

// For PVCS, "a/b/c?d" has its first slash at 1 and the question mark at 5, so characters 2 to 4
// are returned: "b/c". Without a slash the part starts at 0, and "proj?x" gives "proj".
CAXString CSccLocalSettings::GetProjectDisplayPath() const {
    if (m_providerType != kSccPvcs) return m_projectName;
    const std::string name = m_projectName.GetCString();
    const size_t question = name.find('?');
    if (question == std::string::npos || question == 0) return m_projectName;
    const size_t slash = name.find('/');
    const size_t start = slash == std::string::npos ? 0 : slash + 1;
    // In "abc?d/e" the first slash comes after the question mark, so there is no part between them
    // and the whole name is returned.
    if (question < start) return m_projectName;
    return CAXString(name.substr(start, question - start).c_str());
}

CAXString CSccLocalSettings::GetProjectLocationDisplay() const {
    const CAXString location = GetSccProjectLocation();
    if (m_providerType == kSccPvcs) {
        const std::string text = location.GetCString();
        const size_t first = text.find('?');
        const size_t second = first == std::string::npos ? std::string::npos : text.find('?', first + 1);
        // The shown part starts at q + 1: after the second question mark, or at 0 when there are
        // fewer than two, which is what -1 stands for. "?a?C:/db?x" has q = 2 and end = 8 and
        // gives "C:\db"; "C:/db?x" has q = -1 and end = 5 and gives the same.
        const long q = second == std::string::npos ? -1 : long(second);
        // The search starts one character past the start of the part, so the part is never empty.
        // With no closing question mark, as in "?a?db", the location is returned unchanged.
        const size_t end = text.find('?', size_t(q + 2));
        if (end == std::string::npos || size_t(q + 2) > text.size()) return location;
        std::string part = text.substr(size_t(q + 1), end - size_t(q + 1));
        for (char& c : part)
            if (c == '/') c = '\\';
        return CAXString(part.c_str());
    }
    if (m_providerType == kSccWexmoor) {
        CAXString branch, repository;
        // The splitter gets the display path, not the location. If none is installed or it returns
        // false, the plain location below is the result.
        if (g_branchSplitter != nullptr && g_branchSplitter(*this, GetProjectDisplayPath(), branch, repository)) {
            CAXString text;
            // The line break at the end is part of the returned text, so a caller that compares or
            // joins it has to expect it.
            text.Format(1047, "Server(%s), Branch=%s;Repository=%s\n", location.GetCString(), branch.GetCString(),
                        repository.GetCString());
            return text;
        }
    }
    return location;
}

// ---------------------------------------------------------------- copy through a buffer

void CSccLocalSettings::WriteToBuffer(CAXReqBuffer& buffer) const {
    // The order and width of the fields here are the format; a field added or moved must change in
    // ReadFromBuffer too. The document pointer is not written, so the copy constructor passes it
    // on itself.
    buffer.WriteInt(m_providerType).WriteInt(m_retrieveMode);
    buffer.WriteString(m_providerName).WriteString(m_projectName).WriteString(m_providerDllPath);
    // Without user settings the getters give empty texts, which are still written so that the
    // later fields keep their places.
    buffer.WriteString(GetSccProjectLocation()).WriteString(GetSccUserName()).WriteString(GetSccPassword());
    buffer.WriteString(GetSccServerPort()).WriteString(m_checkinTemplate);
    buffer.WriteByte(m_fixOptionsOnCheckin).WriteInt(m_fixEvent);
    if (m_projectPaths == nullptr) {
        // Takes the place of the list, so that a reader finds a number there even when no list is
        // attached.
        buffer.WriteInt(-1);
        return;
    }
    const uint8_t flag = m_projectPaths->m_recordFlag;
    // The flag is 0 only while the list is written. The list is shared with the document, so the
    // old value must be put back; a return added between these lines would leave it changed.
    m_projectPaths->m_recordFlag = 0;
    m_projectPaths->WriteToBuffer(buffer);
    m_projectPaths->m_recordFlag = flag;
}

bool CSccLocalSettings::ReadFromBuffer(CAXReqBuffer& buffer) {
    if (m_document == nullptr) return false;
    if (m_projectPaths == nullptr) m_projectPaths = m_document->GetProjectPaths();
    if (m_userSettings == nullptr) m_userSettings = m_document->GetUserDisplaySettings();
    // This empties the document's own list, which stays empty until the read at the end fills it
    // again.
    ClearProjectPaths();
    CAXString text;
    m_providerType = buffer.ReadInt();
    // Reading through the setters raises the changed flags, so a later SaveAll on the copy sends
    // its values.
    SetRetrieveMode(buffer.ReadInt());
    buffer.ReadString(m_providerName);
    buffer.ReadString(text);
    SetProjectName(text);
    buffer.ReadString(m_providerDllPath);
    buffer.ReadString(text);
    SetSccProjectLocation(text);
    buffer.ReadString(text);
    SetSccUserName(text);
    buffer.ReadString(text);
    SetSccPassword(text);
    buffer.ReadString(text);
    // The port has no setter; the user flag is already raised by the three setters before it.
    if (m_userSettings != nullptr) m_userSettings->m_sccProjectName.AssignString(text);
    buffer.ReadString(text);
    SetCheckinTemplate(text);
    SetFixOptionsOnCheckin(buffer.ReadByte());
    SetFixEvent(buffer.ReadInt());
    if (m_projectPaths != nullptr) return m_projectPaths->ReadFromBuffer(buffer);
    // With no list to fill, the path part is still read, so the buffer ends up past it and the
    // caller learns whether it could be read.
    SCCIProjectPathRecordList discarded;
    return discarded.ReadFromBuffer(buffer);
}
