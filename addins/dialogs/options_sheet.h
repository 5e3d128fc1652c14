// The add-in's Options command: the sheet "Developer Studio Add-In Options"
// (host kind 1) or "Visual Studio .NET Add-In Options" (kind 2) with the
// pages Open Workspace (107) and Login (1240), and the dialog 226 that edits
// the default login or one workspace login. Everything works on the
// options in memory (addins/options/login_info.h); the sheet writes them to
// the registry only when it ends with OK, and after Cancel the options are
// as they were. Texts that name the workspace say "solution" for kind 2.
//
// The login dialog lists the client's saved servers and asks the chosen one
// for its databases over a connection of its own (as an add-in client,
// waiting at most 10 seconds). The login page keeps its sort and column
// widths in the add-in's profile key. User-interface thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <QWidget>

#include "addins/options/login_info.h"
#include "client/shell/framework/help_dialog.h"

class CAXDropdownData;
class CCustomListCtrl;
class CServerEntry;
class CServerEntryList;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace ax::addins {

// The add-in's own settings key below the user root.
extern const char kAddInProfileKey[];  // "SOFTWARE\Norvane Software\AXProAddIns"

// Control ids.
constexpr int kDlgAssocWS = 226;
constexpr int kCtlWSLocation = 1317;
constexpr int kCtlWSBrowse = 1318;
constexpr int kCtlServer = 1319;
constexpr int kCtlDatabase = 1320;
constexpr int kCtlUserName = 1321;
constexpr int kCtlPassword = 1322;
constexpr int kCtlConfigure = 1323;
constexpr int kCtlSaveFullPath = 1314;
constexpr int kCtlDefaultLoginLabel = 1338;
constexpr int kCtlUseCurrent = 1339;
constexpr int kCtlWSLabel = 1340;
constexpr int kCtlWSGroup = 1350;
constexpr int kPageOpenWorkspace = 107;
constexpr int kCtlDoNothing = 1324;
constexpr int kCtlAlwaysDefault = 1325;
constexpr int kCtlAssociated = 1326;
constexpr int kCtlNoLoginChoice = 1327;
constexpr int kCtlNoLoginLabel = 1337;
constexpr int kCtlWhenOpenedLabel = 1349;
constexpr int kPageLogin = 1240;
constexpr int kCtlEditDefault = 1328;
constexpr int kCtlLoginList = 1329;
constexpr int kCtlAddLogin = 1330;
constexpr int kCtlEditLogin = 1331;
constexpr int kCtlDeleteLogin = 1332;
constexpr int kCtlDefaultServer = 1333;
constexpr int kCtlDefaultDatabase = 1334;
constexpr int kCtlDefaultUserName = 1335;
constexpr int kCtlDefaultPassword = 1336;
constexpr int kDlgAddInOptions = 1241;

// "Associate Workspace with Ambrix": edits login (the default login, or a
// workspace login of list). After anything but OK the login is as before.
class CAddInOptionsAssocWS : public CHelpDialog {
public:
    CAddInOptionsAssocWS(CLoginInfo& login, std::string workspacePath, int32_t kind, CWSLoginInfoList& list,
                         QWidget* parent = nullptr);
    ~CAddInOptionsAssocWS() override;

    // 1 (OK) or 2 (Cancel).
    int DoModal();
    // OK: saves the controls into the login when they pass their checks.
    void accept() override;
    // Cancel: asks whether to keep changes that were made.
    void reject() override;

    void OnUseCurrent();
    void OnBrowse();
    void OnConfigure();
    void OnServerChanged();

private:
    // The start: messages about the saved servers and the login's server
    // and database.
    void Start();
    void FillServers(const std::string& select);
    // The chosen server's databases into the drop-down; false when the
    // server is not listed or could not be asked.
    bool LoadDatabases(const std::string& serverName, const std::string& select, bool* asked);
    void SaveControls();
    // The checks of OK; false after saying why with the focus there.
    bool Validate();
    std::string Snapshot() const;
    bool Refuse(const std::string& text, QWidget* focus);

    CLoginInfo& login_;
    CWSSpecificLoginInfo* workspaceLogin_;
    std::string workspacePath_;
    int32_t kind_;
    CWSLoginInfoList& list_;
    std::unique_ptr<CServerEntryList> servers_;
    std::string snapshot_;
    QLineEdit* location_;
    QCheckBox* fullPath_;
    QPushButton* useCurrent_;
    QComboBox* server_;
    QComboBox* database_;
    QLineEdit* userName_;
    QLineEdit* password_;
};

// Asks a saved server for its databases over a connection of its own.
// False after saying why when no connection could be made; false quietly
// when the server did not answer with a list.
bool FetchServerDatabases(const CServerEntry& entry, std::unique_ptr<CAXDropdownData>* databases);

// A page of the sheet.
class CAddInOptionsPage : public QWidget {
public:
    CAddInOptionsPage(int templateId, std::string helpTopic, QWidget* parent);
    // The controls into the options.
    virtual void Store() = 0;
    const std::string& HelpTopic() const { return helpTopic_; }

private:
    std::string helpTopic_;
};

class CAddInOptsOpenWorkspace : public CAddInOptionsPage {
public:
    CAddInOptsOpenWorkspace(CAddInOptions& options, int32_t kind, QWidget* parent = nullptr);
    void Store() override;
    // The no-login choice is open only with the third option.
    void UpdateEnabling();

private:
    CAddInOptions& options_;
    QButtonGroup* choices_;
    QComboBox* noLogin_;
    QLabel* noLoginLabel_;
};

class CAddInOptsLogin : public CAddInOptionsPage {
public:
    CAddInOptsLogin(CAddInOptions& options, int32_t kind, std::string workspacePath, QWidget* parent = nullptr);
    // Writes the sort and the column widths to the profile.
    void Store() override;

    void OnEditDefault();
    void OnAdd();
    void OnEdit();
    void OnDelete();
    void OnColumnClick(int column);
    // Rebuilds the rows, sorted; selects the login's row when given.
    void Fill(const CWSSpecificLoginInfo* select = nullptr);
    void UpdateButtons();
    int SortColumn() const { return sortColumn_; }
    int SortOrder() const { return sortOrder_; }

private:
    void ShowDefaultLogin();
    void MarkSortColumn(int column, bool on);
    CWSSpecificLoginInfo* SelectedLogin() const;

    CAddInOptions& options_;
    int32_t kind_;
    std::string workspacePath_;
    int sortColumn_ = 0;
    int sortOrder_ = 0;
    QLabel* defaults_[4];
    CCustomListCtrl* list_;
    QPushButton* edit_;
    QPushButton* delete_;
};

class CAddInOptionsSheet : public CHelpDialog {
public:
    CAddInOptionsSheet(CAddInOptions& options, int32_t kind, std::string workspacePath, QWidget* parent = nullptr);
    ~CAddInOptionsSheet() override;

    // Runs the sheet. OK saves the options to the registry (a failure is
    // reported); anything else puts back the options it started with.
    int DoModal();
    void accept() override;
    void reject() override;
    std::string HelpTopic() const override;

    CAddInOptsOpenWorkspace* OpenWorkspacePage() const { return openWorkspace_; }
    CAddInOptsLogin* LoginPage() const { return login_; }
    QTabWidget* Tabs() const { return tabs_; }

private:
    std::string Snapshot() const;

    CAddInOptions& options_;
    int32_t kind_;
    std::string snapshot_;
    QTabWidget* tabs_;
    CAddInOptsOpenWorkspace* openWorkspace_;
    CAddInOptsLogin* login_;
};

}  // namespace ax::addins
