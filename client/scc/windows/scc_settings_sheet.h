// "Configure SCC Integration": the sheet where a user picks this machine's
// source-control provider, enters the personal provider login and, while
// holding the project's configuration lock ('scpp'), edits what every user
// of the project database shares (the project paths the attach dialog
// offers, the check-in comment template, the fix event).
//
// The sheet never edits the live configuration: every page writes into a
// working copy of the document's CSccLocalSettings (which shares the
// document's project path list and the user's login; Cancel puts both back
// as they were), and a temporary
// controller of the chosen provider type (its own, never the document's)
// validates logins and browses the provider's project. OK with real changes
// saves the copy (registry and server) and hands it to a new controller of
// the document. The project's part is saved with the change stamp read with
// it, under the lock (taken again through a session made again after a
// lost connection): a save the server refuses (another user saved the
// settings meanwhile, named in its text) leaves the sheet open with what
// was typed; a failed registry save says so and releases the lock. Cancel
// with changes asks whether to save them, and puts the document's settings
// back as they were. The open Source Code tabs refresh after OK.
//
// Pages and when they are present:
//   local (343, "Local Options")                always
//   user (344, "User Options")                  right 111 and a provider
//   project paths (345, "Project Paths")        right 103, a controller and the lock
//   template (348, "Database Options")          right 103, the lock and a provider
//   check-in options (454, "Check In Options")  right 103, a controller and the lock
// Pages and controls carry their template and control ids as object names.
// User-interface thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <QWidget>

#include "client/shell/framework/help_dialog.h"
#include "foundation/values/ax_req_buffer.h"
#include "foundation/values/ax_string.h"

class CDBDoc;
class CSCCIControllerBase;
class CSccLocalSettings;
class ConfigureSCCISheet;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace ax::client {
class EditLockAcrossResumption;
class WindowInstallation;
// The rights of the sheet: configure source control for the project and for oneself.
constexpr int32_t kRightSccConfigureProject = 103;
constexpr int32_t kRightSccConfigureOwn = 111;
// Installs the action of the main frame's "SCC Integration..." command: the
// sheet on the open document.
void InstallSccSettingsCommand(WindowInstallation& installation);
}  // namespace ax::client

class ConfigureSCCIPageBase : public QWidget {
public:
    ConfigureSCCIPageBase(int templateId, const char* caption, ConfigureSCCISheet* sheet);
    int TemplateId() const { return m_templateId; }
    const char* Caption() const { return m_caption; }
    CSccLocalSettings* Settings() const { return m_settings; }

    virtual void SetSettings(CSccLocalSettings* settings) { m_settings = settings; }
    // Controls into the working settings.
    virtual void Apply() {}
    // Shows the controls of the provider type.
    virtual void Relayout() {}
    // Controls from the settings, once.
    virtual void Fill() {}
    // The page becomes the current one; false refuses.
    virtual bool OnSetActive() { return true; }
    // The page is left: Apply (the local page applies nothing).
    virtual void OnKillActive();

protected:
    int32_t ProviderType() const;
    CDBDoc* Document() const;
    CSCCIControllerBase* TemporaryController() const;

    ConfigureSCCISheet* m_sheet;
    CSccLocalSettings* m_settings = nullptr;

private:
    int m_templateId;
    const char* m_caption;
};

class ConfigureSCCILocalPage : public ConfigureSCCIPageBase {
public:
    explicit ConfigureSCCILocalPage(ConfigureSCCISheet* sheet);
    void Fill() override;
    bool OnSetActive() override;
    void OnKillActive() override {}
    void OnMakeCurrent();
    void OnDisable();

private:
    void UpdateDisableButton();
    QListWidget* m_providers;
    QPushButton* m_makeCurrent;
    QPushButton* m_disable;
    QLineEdit* m_current;
};

class ConfigureSCCIUserPage : public ConfigureSCCIPageBase {
public:
    explicit ConfigureSCCIUserPage(ConfigureSCCISheet* sheet);
    void Apply() override;
    void Relayout() override;
    void Fill() override;
    bool OnSetActive() override;
    // Browse (1008) and Validate Connection (1435).
    void OnBrowse();
    bool OnValidate();

    static const char kCvsNote[];
    static const char kCvsPasswordTwice[];

private:
    void CheckCvsPassword();
    void RememberFirstValues();
    void FillProjectList();
    void StoreFields();
    QLabel* m_databaseLabel;
    QLineEdit* m_database;
    QPushButton* m_browse;
    QLabel* m_serverLabel;
    QLineEdit* m_server;
    QLabel* m_portLabel;
    QLineEdit* m_port;
    QComboBox* m_projects;
    QGroupBox* m_group;
    QLabel* m_userLabel;
    QLineEdit* m_user;
    QLabel* m_passwordLabel;
    QLineEdit* m_password;
    QPushButton* m_validate;
    QLabel* m_rightsWarning;
    QLabel* m_cvsNote;
    bool m_cvsWarned = false;
    bool m_remembered = false;
    CAXString m_firstProject, m_firstLocation, m_firstUser, m_firstPassword;
};

class ConfigureSCCIDBPage : public ConfigureSCCIPageBase {
public:
    explicit ConfigureSCCIDBPage(ConfigureSCCISheet* sheet);
    ~ConfigureSCCIDBPage() override;
    void Apply() override;
    void Relayout() override;
    bool OnSetActive() override;
    void OnAdd();
    void OnRemove();
    void OnBranchSelected();
    QTreeWidget* Tree() const { return m_tree; }
    QListWidget* Paths() const { return m_paths; }
    QLabel* Message() const { return m_message; }

private:
    void ShowEmptyMessage(const class SCCIResult& result);
    class TreeAdapter;
    QLabel* m_branchLabel;
    QComboBox* m_branches;
    QTreeWidget* m_tree;
    QListWidget* m_paths;
    QPushButton* m_add;
    QPushButton* m_remove;
    QLabel* m_message;
    std::unique_ptr<TreeAdapter> m_adapter;
    bool m_populated = false;
    bool m_listFilled = false;
};

class ConfigureSCCICheckinTemplatePage : public ConfigureSCCIPageBase {
public:
    explicit ConfigureSCCICheckinTemplatePage(ConfigureSCCISheet* sheet);
    void Apply() override;
    void Relayout() override;
    bool OnSetActive() override;

private:
    QPlainTextEdit* m_template;
    QLabel* m_hint;
    QGroupBox* m_perforce;
    QRadioButton* m_allAtOnce;
    QRadioButton* m_byDirectory;
    bool m_edited = false;
    CAXString m_editedText;
};

class ConfigureSCCICheckinOptionsPage : public ConfigureSCCIPageBase {
public:
    explicit ConfigureSCCICheckinOptionsPage(ConfigureSCCISheet* sheet);
    void Apply() override;
    bool OnSetActive() override;

private:
    QCheckBox* m_fixOptions;
    QComboBox* m_events;
    bool m_edited = false;
    uint8_t m_editedOptions = 1;
    int32_t m_editedEvent = -1;
};

class ConfigureSCCISheet : public CHelpDialog {
public:
    explicit ConfigureSCCISheet(CDBDoc* document, QWidget* parent = nullptr);
    ~ConfigureSCCISheet() override;

    // Prepare, then the sheet: 1 OK, 2 Cancel.
    int DoModal();

    // --- what the pages use
    void CreateController(int32_t type, bool disableCancel);
    void UpdateUserPage();
    void RemoveUserPage();
    void UpdateTemplatePage();
    void UpdateProjectPathsPage();
    void UpdateCheckinOptionsPage();
    void SetProjectChanged(bool changed);
    bool ProjectChanged() const { return m_projectChanged; }
    bool ControllerCreated() const { return m_controllerCreated; }
    void ReleaseLock();
    bool IsChanged(bool forCancel);
    // Disable SCC Integration saved the choice and dropped the working settings.
    void DropWorkingSettings();

    CDBDoc* Document() const { return m_document; }
    CSCCIControllerBase* TemporaryController() const { return m_controller.get(); }
    CSccLocalSettings* WorkingSettings() const { return m_settings.get(); }
    bool HasLock() const { return m_hasLock; }
    QTabWidget* Tabs() const { return m_tabs; }
    // The present page of a template id, or null.
    ConfigureSCCIPageBase* Page(int templateId) const;

    void OnOK();
    // Cancel, Escape and closing: may keep the sheet open.
    void reject() override;

    static const char kChangesMade[];
    static const char kSaveFailed[];

private:
    void Prepare();
    void DeletePages();
    bool HasRight(int32_t right) const;
    void AddPage(ConfigureSCCIPageBase* page);
    void RemovePage(ConfigureSCCIPageBase* page);
    void ApplyAll();
    void OnCurrentChanged(int index);
    void ActivateCurrent();
    void Finish(int result);

    CDBDoc* m_document;
    QTabWidget* m_tabs;
    QPushButton* m_cancel;
    ConfigureSCCILocalPage* m_localPage = nullptr;
    ConfigureSCCIUserPage* m_userPage = nullptr;
    ConfigureSCCIDBPage* m_pathsPage = nullptr;
    ConfigureSCCICheckinTemplatePage* m_templatePage = nullptr;
    ConfigureSCCICheckinOptionsPage* m_optionsPage = nullptr;
    std::unique_ptr<CSccLocalSettings> m_settings;
    std::unique_ptr<CSCCIControllerBase> m_controller;
    CAXReqBuffer m_snapshot;
    // The working settings as the sheet opened on them.
    CAXReqBuffer m_restore;
    bool m_hasSnapshot = false;
    bool m_hasLock = false;
    // The change stamp of the project's settings read with the lock; the save brings it back.
    int32_t m_stamp = 0;
    // The configuration lock, taken again at OK after a resumed session.
    std::unique_ptr<ax::client::EditLockAcrossResumption> m_editLock;
    bool m_controllerCreated = false;
    bool m_projectChanged = false;
    ConfigureSCCIPageBase* m_activePage = nullptr;
    // The pages that have been the current one.
    std::set<ConfigureSCCIPageBase*> m_shown;
    bool m_switching = false;
};
