// CSccLocalSettings: the source-control configuration of the client, joined
// from three scopes:
// - the machine: which provider, its module path and the provider's project
//   name, kept in the client key of the user registry ("SCCProviderName",
//   "SCCProviderDLLPath", "SCCProviderProjectName");
// - the project database: the project paths and the check-in options, which
//   the document holds (log-on, requests 59 and 60);
// - the user: the provider login in the user's display settings.
// Every controller owns one and reads all its provider data from it; the
// integration settings edit a copy (CopyFrom) and save it with SaveAll.
// The installed SCC-API providers are the values of the machine key
// "Software\SourceCodeControlProvider\InstalledSCCProviders" (name: provider
// name; data: the provider's own machine key, whose "SCCServerPath" is its
// module). Missing keys and values are never errors: the configuration simply
// stays unconfigured.
// Thread rule: the user-interface thread only.
#pragma once

#include <cstdint>

#include "foundation/values/ax_string.h"

class CAXReqBuffer;
class CAXStringList;
class CDBDoc;
class CUserDisplaySettings;
class SCCIProjectPathRecordList;

extern const char kInstalledSccProvidersKey[];  // "Software\SourceCodeControlProvider\InstalledSCCProviders"

class CSccLocalSettings {
public:
    // Type -1, empty texts, no document, fix options 1, fix event -1, retrieve mode 0.
    CSccLocalSettings();
    // A copy through the wire form: the source's document, every changed flag
    // set, and the document's project path list and user settings shared
    // (the list is emptied and refilled with the same paths, without ids).
    explicit CSccLocalSettings(const CSccLocalSettings& source);
    CSccLocalSettings& operator=(const CSccLocalSettings&) = delete;
    ~CSccLocalSettings();

    // ------------------------------------------------------------ machine scope
    // Without force and with a type already set: true at once. Otherwise the
    // three registry values are read again (the DLL path only after the name,
    // the project name only after the DLL path); true when all three were.
    bool Load(bool force);
    // Writes the three values when the machine part changed (false and
    // nothing written otherwise); clears the flag when all three were written.
    bool Save();
    // Appends the installed providers whose names map to a type, then "CVS".
    // True, also without the key.
    bool ListProviders(CAXStringList& names) const;
    // The registry path of a provider's machine key, empty when not installed.
    CAXString FindProviderKey(const CAXString& providerName) const;
    // The module path the provider's machine key names ("SCCServerPath"),
    // empty when it is not installed or names none.
    CAXString FindProviderModule(const CAXString& providerName) const;
    // Makes the type the configured provider (see the source); true when
    // something was selected. Type -1 with force disables the integration;
    // the current type without force changes nothing; CVS needs no module.
    bool SelectProvider(int32_t type, bool force);
    bool SelectProviderByName(const CAXString& name, bool force);

    // ------------------------------------------------------------ scopes
    // The current user's display settings of the document; true when attached.
    bool AttachUserSettings();
    // The check-in options from the document's project options, then its
    // project path list; true when a path list is attached.
    bool AttachDatabaseOptions();
    // Load, AttachUserSettings, AttachDatabaseOptions, each after the one
    // before succeeded.
    bool LoadAll(bool force);
    // A provider is chosen, and user settings and a document are attached.
    bool IsConfigured() const;
    // Saves the machine part (Save, when it changed) and, with a document,
    // the project and user parts (request 59, with the change stamp of the
    // project's source-control settings its editor read). True only when
    // both saves succeeded; without a document, the registry's answer
    // alone. *serverRefused (when given) tells that the server did not
    // store the project and user parts: the reason has been shown then.
    bool SaveAll(int32_t stamp = 0, bool* serverRefused = nullptr);

    // ------------------------------------------------------------ values
    int32_t GetProviderType() const { return m_providerType; }
    const CAXString& GetProviderName() const { return m_providerName; }
    const CAXString& GetProviderDllPath() const { return m_providerDllPath; }
    const CAXString& GetProjectName() const { return m_projectName; }
    CDBDoc* GetDocument() const { return m_document; }
    void SetDocument(CDBDoc* document) { m_document = document; }
    SCCIProjectPathRecordList* GetProjectPaths() const { return m_projectPaths; }
    CUserDisplaySettings* GetUserSettings() const { return m_userSettings; }

    // The user's login texts; empty without user settings.
    CAXString GetSccUserName() const;
    CAXString GetSccPassword() const;
    // The server port (used by SourceOffSite only).
    CAXString GetSccServerPort() const;
    // Where the provider keeps the project: the CVS repository root, the
    // SourceOffSite database, the PVCS project database, ...
    CAXString GetSccProjectLocation() const;
    CAXString GetCheckinTemplate() const { return m_checkinTemplate; }
    uint8_t GetFixOptionsOnCheckin() const { return m_fixOptionsOnCheckin; }
    int32_t GetFixEvent() const { return m_fixEvent; }
    // 0 all files at once, 1 file by directory (the Perforce attach tree).
    int32_t GetRetrieveMode() const { return m_retrieveMode; }

    void SetProjectName(const CAXString& name);
    // Each sets the user part changed flag and does nothing else without user settings.
    void SetSccUserName(const CAXString& name);
    void SetSccPassword(const CAXString& password);
    void SetSccProjectLocation(const CAXString& location);
    void SetCheckinTemplate(const CAXString& text);
    void SetRetrieveMode(int32_t mode);
    void SetFixOptionsOnCheckin(uint8_t on);
    void SetFixEvent(int32_t eventId);
    // Empties the template without marking a change.
    void ClearCheckinTemplate() { m_checkinTemplate.Empty(); }
    // Deletes every project path of the attached list.
    void ClearProjectPaths();
    // Appends a new path (no record id) unless the list already holds it.
    void AddProjectPath(const CAXString& path);

    // The project name as the user reads it: for PVCS the part after the first
    // "/" up to the first "?" (when there is one past the start).
    CAXString GetProjectDisplayPath() const;
    // The project location as the user reads it (PVCS: the database between
    // its question marks with backslashes; the own product: server, branch and
    // repository).
    CAXString GetProjectLocationDisplay() const;

    // Changed flags: what SaveAll writes.
    bool MachinePartChanged() const { return m_machineChanged != 0; }
    bool UserPartChanged() const { return m_userChanged != 0; }
    bool ProjectPathsChanged() const { return m_pathsChanged != 0; }
    bool TemplateChanged() const { return m_templateChanged != 0; }
    bool CheckinOptionsChanged() const { return m_checkinOptionsChanged != 0; }
    // Leaves the project's part (paths, template, check-in options) out of
    // the next SaveAll: what a user without the configuration lock saves.
    void KeepProjectPartUnchanged() { m_pathsChanged = m_templateChanged = m_checkinOptionsChanged = 0; }

    // The copy's wire form (CopyFrom only): the scalars and texts, then the
    // path list without record ids. ReadFromBuffer needs a document.
    void WriteToBuffer(CAXReqBuffer& buffer) const;
    bool ReadFromBuffer(CAXReqBuffer& buffer);

    // The own product's split of a project path into branch and repository
    // (through the library these settings name), installed by its
    // controller; without one the location shows as it is.
    using BranchSplitter = bool (*)(const CSccLocalSettings& settings, const CAXString& path, CAXString& branch,
                                    CAXString& repository);
    static void SetBranchSplitter(BranchSplitter splitter);

private:
    int32_t m_providerType = -1;
    CAXString m_providerName;
    CAXString m_providerDllPath;
    CAXString m_projectName;
    uint8_t m_machineChanged = 0;
    uint8_t m_userChanged = 0;
    uint8_t m_pathsChanged = 0;
    uint8_t m_templateChanged = 0;
    uint8_t m_checkinOptionsChanged = 0;
    CDBDoc* m_document = nullptr;
    SCCIProjectPathRecordList* m_projectPaths = nullptr;
    CUserDisplaySettings* m_userSettings = nullptr;
    CAXString m_checkinTemplate;
    uint8_t m_fixOptionsOnCheckin = 1;
    int32_t m_fixEvent = -1;
    int32_t m_retrieveMode = 0;
};
