// The project database dialogs of the admin utility: the list of the
// server's project databases ("Databases", 141) with create, create from a
// template, add an existing folder, settings, remove and order; the folder
// name dialog (142), the add dialog (152) with its list of folders that can
// be added (153), and the settings dialog (143). Every change is a request
// to the server's admin session, followed by a fresh list from the server.
// User-interface thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "client/shell/framework/help_dialog.h"

class CAXDbProject;
class CAXDbProjectList;
class CCustomListCtrl;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace ax::admin {
class CAdminConnection;
}

// "Create Database" (142): the name (or, where allowed, the full path) of a
// new project's folder.
class CDBNameDlg : public CHelpDialog {
public:
    CDBNameDlg(bool fromTemplate, int16_t osKind, bool fullPathAllowed, QWidget* parent = nullptr);
    int DoModal();
    void OnOk();
    // The text as OK took it (without its trailing dots and spaces).
    const std::string& Folder() const { return folder_; }
    // Shows a text typed before (one the server refused), all of it selected.
    void SetTyped(const std::string& text);

private:
    int16_t osKind_;
    bool fullPathAllowed_;
    std::string folder_;
    QLineEdit* edit_;
};

// "Select Database" (153): the folders inside the server's project folder
// that are not on the list yet.
class CDBListDlg : public CHelpDialog {
public:
    CDBListDlg(ax::admin::CAdminConnection& connection, QWidget* parent = nullptr);
    // -1 (after saying so) when there is nothing to choose.
    int DoModal();
    const std::string& Chosen() const { return chosen_; }

private:
    void Take();

    ax::admin::CAdminConnection& connection_;
    CCustomListCtrl* list_;
    QPushButton* ok_;
    std::string chosen_;
};

// "Add Existing Database" (152): its OK asks the server to take the folder.
class CDBAddDlg : public CHelpDialog {
public:
    CDBAddDlg(ax::admin::CAdminConnection& connection, int16_t osKind, bool fullPathAllowed,
              QWidget* parent = nullptr);
    int DoModal();
    void OnOk();
    void OnBrowse();
    const std::string& Path() const { return path_; }

private:
    ax::admin::CAdminConnection& connection_;
    int16_t osKind_;
    bool fullPathAllowed_;
    std::string path_;
    QLineEdit* edit_;
    QPushButton* ok_;
};

// "Database Settings" (143). Cancel (and Escape) leaves the settings as
// they were; for a new database it gives up its creation.
class CDBSetDlg : public CHelpDialog {
public:
    explicit CDBSetDlg(const CAXDbProject& project, QWidget* parent = nullptr);
    ~CDBSetDlg() override;
    int DoModal();
    void OnOk();
    // The project as the dialog leaves it (the description as typed, the
    // directory trimmed at both ends, the five flags).
    const CAXDbProject& Project() const { return *project_; }

private:
    void FollowAlwaysCompact();

    std::unique_ptr<CAXDbProject> project_;
    QLineEdit* description_;
    QLineEdit* directory_;
    QCheckBox* active_;
    QCheckBox* web_;
    QCheckBox* native_;
    QCheckBox* compactAlways_;
    QCheckBox* compactOnce_;
};

// "Databases" (141).
class CDataBaseDlg : public CHelpDialog {
public:
    explicit CDataBaseDlg(ax::admin::CAdminConnection& connection, QWidget* parent = nullptr);
    ~CDataBaseDlg() override;

    // -1 when the first list could not be had.
    int DoModal();

    void OnCreate();
    // Asks for the new database's folder and has the server create it
    // (templateId -1: an empty database); a folder the server refuses is said
    // and asked for again with the text as typed. False when cancelled.
    bool CreateFolder(bool fromTemplate, int32_t templateId, std::string* folder);
    void OnCreateFromTemplate();
    void OnAddExisting();
    // Edit of the selected database; while creating, the completion of the new one.
    void OnEdit();
    void OnRemove();
    void OnUp();
    void OnDown();

    CAXDbProjectList* GetProjects() const { return projects_.get(); }
    bool FullPathAllowed() const { return fullPathAllowed_; }

private:
    bool Load();
    void Fill(bool keepSelection);
    // Load and Fill; a failed load ends the dialog with -1 (false).
    bool Refresh(bool keepSelection);
    // The server's kind (request 89); 0 when it cannot be had.
    int16_t ServerOsKind();
    void UpdateButtons();
    // Up (-1) or down (1): the selected row and its neighbour change places.
    void Move(int step);
    int SelectedRow() const;
    void SelectRow(int row);
    // The completion of a new or added database, from its folder text.
    void Complete(const std::string& path, bool added, bool fromTemplate);
    // The settings of a new database were cancelled: a database created for
    // them is removed again on the server (request 84 for record id -1), and
    // the user is told so, or where it stays when it could not be.
    void CancelCreation();

    ax::admin::CAdminConnection& connection_;
    std::unique_ptr<CAXDbProjectList> projects_;
    bool fullPathAllowed_ = false;
    bool creating_ = false;
    bool added_ = false;
    bool fromTemplate_ = false;
    std::string path_;
    int rememberedRow_ = -1;
    CCustomListCtrl* list_;
    QPushButton* up_;
    QPushButton* down_;
    QPushButton* fromTemplateButton_;
    QPushButton* edit_;
    QPushButton* remove_;
};
