// The directory admin program's action sets (the main window's, the users
// window's and the setup dialog's) and the menus built from them. Each
// action's object name is its menu text. The GUI thread only.
#pragma once

#include <QMenu>
#include <QObject>

class QAction;
class QMainWindow;
class QWidget;

// What the sets' actions call.
class CDSMainActionReceiver {
public:
    virtual ~CDSMainActionReceiver() = default;
    virtual void slotactionXMLImport() = 0;
    virtual void slotactionXMLExport() = 0;
    virtual void slotactionExit() = 0;
    virtual void slotactionUsers() = 0;
    virtual void slotactionServerLog() = 0;
    virtual void slotactionServerOptions() = 0;
    virtual void slotactionHelpSettings() = 0;
    virtual void slotactionContents() = 0;
    virtual void slotactionHelpAbout() = 0;
};
class CDSUserActionReceiver {
public:
    virtual ~CDSUserActionReceiver() = default;
    virtual void slotViewUser() = 0;
    virtual void slotAddUser() = 0;
    virtual void slotEditUser() = 0;
    virtual void slotDeleteUser() = 0;
    virtual void slotInactivateUser() = 0;
};
class CDSSetupServerActionReceiver {
public:
    virtual ~CDSSetupServerActionReceiver() = default;
    virtual void slotAddServer() = 0;
    virtual void slotEditServer() = 0;
    virtual void slotDeleteServer() = 0;
    virtual void slotMoveUpServer() = 0;
    virtual void slotMoveDownServer() = 0;
};

// A set of actions belonging to a widget (their parent).
class CDSActions : public QObject {
public:
    explicit CDSActions(QWidget* owner);
    QWidget* Owner() const { return m_owner; }

protected:
    // A new action: the menu text (also its object name), the descriptive
    // text as tool and status tip, an icon when given.
    QAction* MakeAction(const char* menuText, const char* text, const QIcon& icon = QIcon());
    bool m_created = false;

private:
    QWidget* m_owner;
};

class CDSMainActions : public CDSActions {
public:
    using CDSActions::CDSActions;
    // Creates the actions and connects them to the receiver (none: unconnected).
    // False, doing nothing, when they exist already.
    bool CreateActions(CDSMainActionReceiver* receiver);
    QAction* m_xmlImport = nullptr;
    QAction* m_xmlExport = nullptr;
    QAction* m_exit = nullptr;
    QAction* m_users = nullptr;
    QAction* m_serverLog = nullptr;
    QAction* m_serverOptions = nullptr;
    QAction* m_helpSettings = nullptr;
    QAction* m_contents = nullptr;
    QAction* m_about = nullptr;
};

class CDSUserActions : public CDSActions {
public:
    using CDSActions::CDSActions;
    bool CreateActions(CDSUserActionReceiver* receiver);
    QAction* m_view = nullptr;
    QAction* m_add = nullptr;
    QAction* m_edit = nullptr;
    QAction* m_delete = nullptr;
    QAction* m_inactivate = nullptr;
};

class CDSSetupServerActions : public CDSActions {
public:
    using CDSActions::CDSActions;
    bool CreateActions(CDSSetupServerActionReceiver* receiver);
    QAction* m_add = nullptr;
    QAction* m_edit = nullptr;
    QAction* m_delete = nullptr;
    QAction* m_moveUp = nullptr;
    QAction* m_moveDown = nullptr;
};

// A popup menu without a parent, filled from an action set.
class CDSPopupMenu : public QMenu {
public:
    enum Kind { kFile, kView, kHelp, kUser, kSetupServer };
    CDSPopupMenu() = default;
    // Adds the actions of the kind's menu to the menu; false, adding nothing,
    // when the set is not the kind's or the kind is unknown, or either is missing.
    static bool AddActions(int kind, CDSActions* actions, QMenu* menu);
};

// The main window's menu bar: File, View and Help.
class CDSGUIPopupMenu : public CDSPopupMenu {
public:
    explicit CDSGUIPopupMenu(QMainWindow* window) : m_window(window) {}
    void BuildMenuBar(CDSMainActions* actions);

private:
    QMainWindow* m_window;
};
