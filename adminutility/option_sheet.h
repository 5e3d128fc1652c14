// The server options sheet of the admin utility ("Options"): the server's
// option record and its network settings loaded with one request when the
// sheet is made, edited on the pages Log (146), Send Mail (148), Server
// (147) and Directory Server (175), and saved with one request on OK. In
// restricted mode only the Directory Server page is there. The directory
// page can test a directory server through the server and list the
// directory servers that answer on the LAN (177). User-interface thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <QWidget>

#include "client/shell/framework/help_dialog.h"

class CAXDropdownData;
class CAXEdit;
class CServerDbOptions;
class CCustomListCtrl;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTextEdit;

namespace ax::admin {
class CAdminConnection;
}

// A page of the sheet: it shows its fields of the record, may refuse to be
// left, and stores its fields back on OK.
class COptionPage : public QWidget {
public:
    COptionPage(int templateId, const QString& title, const std::string& helpTopic,
                QWidget* parent = nullptr);
    virtual void Load() = 0;
    // False (after saying why and putting the focus there) keeps the page.
    virtual bool CanLeave() { return true; }
    virtual void Store() = 0;
    const std::string& HelpTopic() const { return helpTopic_; }

private:
    std::string helpTopic_;
};

class COptionLog : public COptionPage {
public:
    COptionLog(CServerDbOptions& options, int16_t osKind, QWidget* parent = nullptr);
    void Load() override;
    void Store() override;

private:
    void FollowMailLevel();

    CServerDbOptions& options_;
    int16_t osKind_;
    QComboBox* database_;
    QComboBox* system_;
    QComboBox* mail_;
    QComboBox* mailKind_;
    QLineEdit* sendTo_;
    QLineEdit* returnTo_;
    QCheckBox* startupLog_;
    QCheckBox* serviceWarning_;
    QLabel* systemLabel_;
    QLabel* systemNote_;
    std::vector<QWidget*> mailFields_;
};

class COptionMail : public COptionPage {
public:
    COptionMail(ax::admin::CAdminConnection& connection, CServerDbOptions& options,
                std::unique_ptr<CAXDropdownData>& profiles, int16_t& mapiState, int16_t osKind,
                QWidget* parent = nullptr);
    void Load() override;
    void Store() override;
    void OnMapiClicked();
    void OnSmtpClicked();

private:
    bool MapiAvailable() const;
    void EnableMapi(bool on);
    void EnableSmtp(bool on);
    void FillProfiles();
    void ShowMapiReason();

    ax::admin::CAdminConnection& connection_;
    CServerDbOptions& options_;
    std::unique_ptr<CAXDropdownData>& profiles_;
    int16_t& mapiState_;
    int16_t osKind_;
    bool mapiAvailable_ = false;
    QCheckBox* mapi_;
    QCheckBox* mapiPause_;
    QComboBox* profile_;
    QLineEdit* mapiPassword_;
    QLabel* mapiReason_;
    std::vector<QWidget*> mapiFields_;
    QCheckBox* smtp_;
    QCheckBox* smtpPause_;
    QCheckBox* oneMessage_;
    QLineEdit* host_;
    QLineEdit* smtpUser_;
    QLineEdit* smtpPassword_;
    QTextEdit* smtpNote_;
    std::vector<QWidget*> smtpFields_;
};

class COptionServer : public COptionPage {
public:
    COptionServer(CServerDbOptions& options, int16_t& serverPort, uint8_t webUsers,
                  QWidget* parent = nullptr);
    void Load() override;
    bool CanLeave() override;
    void Store() override;

private:
    CServerDbOptions& options_;
    int16_t& serverPort_;
    uint8_t webUsers_;
    CAXEdit* port_;
    CAXEdit* webMinutes_;
    QLineEdit* welcome_;
    CAXEdit* soapMinutes_;
    QCheckBox* encrypt_;
    QLineEdit* password_;
    QLineEdit* confirm_;
    std::vector<QWidget*> webFields_;
};

// "Find Directory Servers" (177).
class CDSFindDlg : public CHelpDialog {
public:
    CDSFindDlg(ax::admin::CAdminConnection& connection, QWidget* parent = nullptr);
    int DoModal();
    const std::string& Address() const { return address_; }
    const std::string& Port() const { return port_; }

private:
    void Take();

    ax::admin::CAdminConnection& connection_;
    CCustomListCtrl* list_;
    QPushButton* select_;
    std::string address_;
    std::string port_;
};

class COptionDirectoryServer : public COptionPage {
public:
    COptionDirectoryServer(ax::admin::CAdminConnection& connection, CServerDbOptions& options,
                           int16_t& directoryPort, std::string& directoryAddress, QWidget* parent = nullptr);
    void Load() override;
    // An address that names no host, a port that is no port (letters,
    // blank, 0 or above 65535) and a blank connection password are refused,
    // naming the field.
    bool CanLeave() override;
    void Store() override;
    void OnTestConnection();
    void OnFindServers();

private:
    ax::admin::CAdminConnection& connection_;
    CServerDbOptions& options_;
    int16_t& directoryPort_;
    std::string& directoryAddress_;
    QLineEdit* address_;
    CAXEdit* port_;
    QLineEdit* password_;
    QComboBox* refresh_;
    QPushButton* test_;
};

class COptionDlg : public CHelpDialog {
public:
    COptionDlg(ax::admin::CAdminConnection& connection, QWidget* parent = nullptr);
    ~COptionDlg() override;

    // -1 (no window) when the options could not be loaded; otherwise the
    // sheet's result, after the save on OK.
    int DoModal(int page = 0);
    void OnOk();
    std::string HelpTopic() const override;
    QTabWidget* GetTabs() const { return tabs_; }

private:
    ax::admin::CAdminConnection& connection_;
    bool loaded_ = false;
    std::unique_ptr<CServerDbOptions> options_;
    std::unique_ptr<CAXDropdownData> profiles_;
    int16_t serverPort_ = 0;
    uint8_t webUsers_ = 1;
    int16_t osKind_ = 0;
    int16_t mapiState_ = 1;
    int16_t directoryPort_ = 0;
    std::string directoryAddress_;
    QTabWidget* tabs_;
    std::vector<COptionPage*> pages_;
    int currentPage_ = 0;
    bool reverting_ = false;
};
