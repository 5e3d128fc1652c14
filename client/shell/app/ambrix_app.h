// The client application: what every part of the client reaches through it
// (the connection to the server, the preferences, the open document, the
// command handler, the server's database list, the shared fonts, the
// new-assignment notice) and the start-up road: one instance per user,
// the main frame, the splash, the window position, the short-date check,
// the choice of server, the connection, the log-on and the opening of the
// database with the last session's list windows. It is the client host of
// the windowless document (client_host.h) and the provider of the shell's
// own dialogs to the document (document_dialogs.h).
//
// The record subsystems' windows come in through the application's
// WindowInstallation (Windows(), window_installation.h): main() builds the
// application, then hands its installation to each subsystem's
// Install...Windows function, so that every subsystem's dialogs lie in front
// of the shell's own (the lock dialog); the application takes them all back
// when it goes.
//
// States: not connected (no database list), connected (a list, no
// document), database open (a document). User-interface thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <QIcon>

#include "client/shell/app/command_handler.h"
#include "client/shell/document/client_host.h"
#include "client/shell/document/document_dialogs.h"
#include "client/shell/document/general_prefs.h"
#include "client/shell/framework/commands.h"
#include "client/shell/framework/window_installation.h"

class CAXBackendServer;
class CAXDropdownData;
class CDBDoc;
class CMainFrame;
class CServerEntry;
class CSingleInstance;
class QSystemTrayIcon;
class QTimer;

namespace ax::client {
class WidgetServices;
}

// What the application base holds for every desktop program of the product.
class CNVWinAppBase : public ax::client::CClientHost, public ax::client::CCmdTarget {
public:
    CNVWinAppBase();
    ~CNVWinAppBase() override;

    // Loads the preferences from the registry; when that fails, says so and
    // sets registryFailed (the start-up then ends).
    void LoadPreferences();

    virtual bool CloseDatabaseNow() = 0;

    // A box of the type with a Help button that opens the topic.
    int MessageBoxWithHelpTopic(const std::string& text, uint32_t type, const std::string& topic);
    // Timer 1: the document's periodic check, or the connection's keep-alive.
    void OnTimer();

    // --- the new-assignment notice
    // Another application's window is in front (or none is).
    bool IsForegroundOther() override;
    void ShowAssignmentNotice() override;
    void RemoveAssignmentNotice();
    void PlayAssignmentSound();
    // The idle step: switches the tray icon every half second while it is shown.
    void BlinkAssignmentNotice();
    bool IsNoticeShown() const { return noticeShown_ != 0; }
    int GetNoticeIcon() const { return noticeIcon_; }

    CAXBackendServer* GetConnection() const { return connection_.get(); }
    CDBDoc* GetDocument() const { return document_.get(); }
    const char* GetHelpTopic() const { return helpTopic_; }
    CGeneralPrefs* GetPrefs() override { return &prefs_; }
    CNVDoc* GetOpenDocument() override;

protected:
    std::unique_ptr<CAXBackendServer> connection_;
    std::unique_ptr<CDBDoc> document_;
    CGeneralPrefs prefs_;
    uint8_t registryFailed_ = 0;
    uint32_t noticeShown_ = 0;
    uint32_t nextBlink_ = 0;
    int noticeIcon_ = 243;
    const char* helpTopic_ = nullptr;
    std::unique_ptr<QSystemTrayIcon> tray_;
};

class CAmbrixApp : public CNVWinAppBase, public ax::client::CDocumentDialogs {
public:
    // What the start-up may be told from outside (tests and the command line).
    struct Options {
        // The splash's showing time; 2000 by default.
        int splashMilliseconds = 2000;
        // Started minimised (as the desktop asked).
        bool startMinimized = false;
        // The Qt Widgets services are installed for the application's life,
        // from its construction on (tests keep the recording services instead).
        bool installWidgetServices = true;
    };

    CAmbrixApp();
    explicit CAmbrixApp(Options options);
    ~CAmbrixApp() override;

    // The start-up road; false ends the program (a second instance that
    // handed over to the first, a registry that cannot be read, a frame that
    // could not be made).
    bool InitInstance();
    // Saves the window position and closes the database; true.
    bool SaveAllModified();
    // Saves the frame's bars and lets go of the single-instance lock.
    void ExitInstance();

    // Connects to the last server (connectToLast) or to one the user picks;
    // true when connected and the database list came.
    bool ChooseServer(bool connectToLast, bool offerToAdd);
    bool ConnectToServer(const CServerEntry* entry);
    // The Connect exchange; the list or null after showing why.
    std::unique_ptr<CAXDropdownData> GetDatabaseList();
    // The log-in dialog over the database list; true when a database was opened.
    bool Login(bool automatic);
    // The application's CloseDatabase: closes the open document (when it
    // agrees) and logs off; the document's answer (false without one).
    bool CloseDatabaseNow() override;
    void Logoff();
    void RebuildActivitiesMenu() override;
    void ReloadMainMenu() override;

    // The four commands of the application, then the command handler's.
    bool OnCmdMsg(int id, ax::client::CCmdUI* ui) override;
    void OnNewServerConnection();
    void OnOpenDatabase();
    void OnLogoutDisconnect();
    void OnAbout();
    // Opens a help page ("Page.html#anchor"); the index for value 0x20000 with command 1.
    void WinHelp(const std::string& topic);

    // --- the client host
    std::unique_ptr<ax::client::CWindowManager> CreateWindowManager(CDBDoc& document) override;
    void BeginWaitCursor() override;
    void EndWaitCursor() override;
    void ShowStatusText(const std::string& text) override;
    void SetServerCheckTimer(uint32_t milliseconds) override;
    void CloseDatabase() override { CloseDatabaseNow(); }
    void RebuildEventToolbar(const CDefectWorkflow* workflow) override;
    std::vector<int32_t> ListWindowCodesBottomFirst() override;
    // The Login dialog for the user and database of a lost session.
    bool AskToLogOnAgain(const std::string& userName, const std::string& databaseName,
                         std::string* password) override;

    // --- the shell's dialogs for the document
    void ShowLockHolder(CDBDoc& document, const CRecordLock& lock) override;

    // The record subsystems' windows, dialogs and command actions.
    ax::client::WindowInstallation& Windows() { return windows_; }

    CMainFrame* GetMainFrame() const { return frame_.get(); }
    CAXDropdownData* GetDatabaseListData() const { return databaseList_.get(); }
    CAmbrixCommandHandler& GetCommandHandler() { return commandHandler_; }
    // The process's application (null when none is made).
    static CAmbrixApp* Current();
    // Whether the start-up handed over to a first instance.
    bool HandedOver() const { return handedOver_; }
    // How often a later start asked this instance to come forward.
    int GetActivationCount() const { return activations_; }

private:
    void ShowSplash();
    void RestoreWindowPosition();
    void AttachDocument();

    Options options_;
    std::unique_ptr<ax::client::WidgetServices> services_;
    std::unique_ptr<CMainFrame> frame_;
    std::unique_ptr<CAXDropdownData> databaseList_;
    std::unique_ptr<CSingleInstance> instance_;
    CAmbrixCommandHandler commandHandler_;
    ax::client::WindowInstallation windows_;
    ax::client::CClientHost* previousHost_ = nullptr;
    ax::client::CDocumentDialogs* previousDialogs_ = nullptr;
    int waitCursors_ = 0;
    bool handedOver_ = false;
    int activations_ = 0;
};
