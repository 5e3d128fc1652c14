// The admin utility's main window: a fixed-size frame with its menu, its
// status bar and, as its only content, the main view with a large button for
// each administration task; timer 1 (every 30 seconds, every 5 while the
// connection is lost) runs the keep-alive of the server connection. Menu
// commands and buttons go to the application, which runs a command only
// while its mode allows it. F1 opens the topic a message box with a Help
// button made current, else the help index.
// User-interface thread only.
#pragma once

#include <QMainWindow>
#include <QTimer>

#include "client/shell/framework/help_dialog.h"

class CAmbrixAdminApp;
class QAction;
class QPushButton;

// The main view (163): the five task buttons and what each does.
class CAdminMainView : public QWidget {
public:
    CAdminMainView(CAmbrixAdminApp& app, QWidget* parent = nullptr);
    // The buttons' enabled states from the application's modes.
    void UpdateButtons();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    CAmbrixAdminApp& app_;
};

class CAdminMainFrame : public QMainWindow {
public:
    static constexpr int kKeepAliveMs = 30000;
    // The timer's interval while the connection is lost: the session is
    // resumed this soon after the server answers again.
    static constexpr int kResumeMs = 5000;

    explicit CAdminMainFrame(CAmbrixAdminApp& app);
    ~CAdminMainFrame() override;

    // The enabled state of every menu command from the application's modes.
    void UpdateCommandStates();
    // The action of a command id; null for none.
    QAction* CommandAction(int id) const;
    CAdminMainView* GetView() const { return view_; }
    QTimer& KeepAliveTimer() { return timer_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void BuildMenus();

    CAmbrixAdminApp& app_;
    CAdminMainView* view_;
    QTimer timer_;
};

// The about box (100).
class CAdminAboutDlg : public CHelpDialog {
public:
    explicit CAdminAboutDlg(QWidget* parent = nullptr);
    int DoModal() { return RunModal(); }
};
