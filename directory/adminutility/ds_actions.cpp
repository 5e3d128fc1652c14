/*
 * Creates the admin program's menu actions and puts them into menus. A set's CreateActions must
 * run first: it makes the actions as children of the owner widget and connects their triggered
 * signals to a receiver. AddActions then picks the actions for one menu by kind, and recognizes a
 * set not yet created by a null action pointer. BuildMenuBar uses it for the three menus of the
 * main window. A chosen entry calls the receiver directly, without passing through the set again.
 */
#include "directory/adminutility/ds_actions.h"

#include <cstdio>

#include <QAction>
#include <QMainWindow>
#include <QMenuBar>
#include <QWidget>

#include "directory/adminutility/ds_images.h"

// The owner is the Qt parent of the set and of its actions alike. Deleting the widget deletes
// both, while deleting the set alone leaves the actions alive on the widget.
CDSActions::CDSActions(QWidget* owner) : QObject(owner), m_owner(owner) {}

QAction* CDSActions::MakeAction(const char* menuText, const char* text, const QIcon& icon) {
    auto* action = new QAction(icon, QString::fromLatin1(menuText), m_owner);
    // The name keeps the mnemonic ampersand, so a lookup by object name has to ask for "E&xit",
    // not "Exit".
    action->setObjectName(QString::fromLatin1(menuText));
    action->setToolTip(QString::fromLatin1(text));
    action->setStatusTip(QString::fromLatin1(text));
    action->setCheckable(false);
    return action;
}

namespace {

template <class Receiver>
void ConnectTo(QAction* action, Receiver* receiver, void (Receiver::*slot)()) {
    // The action is the connection's context, so the connection ends with the action. The receiver
    // is a plain interface, not a QObject, and its destruction disconnects nothing; it must live
    // as long as the action can be triggered.
    if (receiver != nullptr) QObject::connect(action, &QAction::triggered, action, [receiver, slot] { (receiver->*slot)(); });
}

}  // namespace

bool CDSMainActions::CreateActions(CDSMainActionReceiver* r) {
    // A first call with a null receiver counts too: a later call with a real one returns false and
    // connects nothing.
    if (m_created) return false;
    m_created = true;
    using R = CDSMainActionReceiver;
    ConnectTo(m_xmlImport = MakeAction("XML &Import", "XML Import"), r, &R::slotactionXMLImport);
    ConnectTo(m_xmlExport = MakeAction("XML &Export", "XML Export"), r, &R::slotactionXMLExport);
    ConnectTo(m_exit = MakeAction("E&xit", "Exit"), r, &R::slotactionExit);
    ConnectTo(m_users = MakeAction("Global &Users", "Global Users", DSIcon(CDSImage::kUsers)), r, &R::slotactionUsers);
    ConnectTo(m_serverLog = MakeAction("&Server Log", "Server Log", DSIcon(CDSImage::kLog)), r,
              &R::slotactionServerLog);
    ConnectTo(m_serverOptions = MakeAction("Server &Options", "Server Options", DSIcon(CDSImage::kOptions)), r,
              &R::slotactionServerOptions);
    ConnectTo(m_helpSettings = MakeAction("Help &Settings", "Set up Help Browsing"), r, &R::slotactionHelpSettings);
    ConnectTo(m_contents = MakeAction("&Contents...", "View help contents"), r, &R::slotactionContents);
    ConnectTo(m_about = MakeAction("&About", "About Directory Server Admin"), r, &R::slotactionHelpAbout);
    return true;
}

bool CDSUserActions::CreateActions(CDSUserActionReceiver* r) {
    if (m_created) return false;
    m_created = true;
    using R = CDSUserActionReceiver;
    ConnectTo(m_view = MakeAction("&View", "View User", DSIcon(CDSImage::kView)), r, &R::slotViewUser);
    ConnectTo(m_add = MakeAction("&Add", "Add User", DSIcon(CDSImage::kAdd)), r, &R::slotAddUser);
    ConnectTo(m_edit = MakeAction("&Edit", "Edit User", DSIcon(CDSImage::kEdit)), r, &R::slotEditUser);
    ConnectTo(m_delete = MakeAction("&Delete", "Delete User", DSIcon(CDSImage::kDelete)), r, &R::slotDeleteUser);
    ConnectTo(m_inactivate = MakeAction("&Inactivate", "Inactivate User", DSIcon(CDSImage::kInactivate)), r,
              &R::slotInactivateUser);
    return true;
}

bool CDSSetupServerActions::CreateActions(CDSSetupServerActionReceiver* r) {
    if (m_created) return false;
    m_created = true;
    using R = CDSSetupServerActionReceiver;
    ConnectTo(m_add = MakeAction("&Add", "Add Server", DSIcon(CDSImage::kAdd)), r, &R::slotAddServer);
    ConnectTo(m_edit = MakeAction("&Edit", "Edit Server", DSIcon(CDSImage::kEdit)), r, &R::slotEditServer);
    ConnectTo(m_delete = MakeAction("&Delete", "Delete Server", DSIcon(CDSImage::kDelete)), r, &R::slotDeleteServer);
    ConnectTo(m_moveUp = MakeAction("Move &up", "Move up Server"), r, &R::slotMoveUpServer);
    ConnectTo(m_moveDown = MakeAction("Move dow&n", "Move down Server"), r, &R::slotMoveDownServer);
    return true;
}

bool CDSPopupMenu::AddActions(int kind, CDSActions* actions, QMenu* menu) {
    if (menu == nullptr || actions == nullptr) {
        // With both pointers null the message names the menu, which is tested first.
        std::fprintf(stderr, "ASSERT: \"%s\" in %s (%d)\n", menu == nullptr ? "menu" : "actions", __FILE__, __LINE__);
        return false;
    }
    if (kind == kFile || kind == kView || kind == kHelp) {
        auto* set = dynamic_cast<CDSMainActions*>(actions);
        // CreateActions fills all fields in one go, so a null m_exit stands for a set not yet
        // created. The cast yields null for another window's set.
        if (set == nullptr || set->m_exit == nullptr) return false;
        if (kind == kFile) {
            menu->addAction(set->m_xmlImport);
            menu->addAction(set->m_xmlExport);
            menu->addSeparator();
            menu->addAction(set->m_exit);
        } else if (kind == kView) {
            menu->addAction(set->m_users);
            menu->addAction(set->m_serverLog);
            menu->addAction(set->m_serverOptions);
        } else {
            menu->addAction(set->m_contents);
            menu->addAction(set->m_about);
        }
        return true;
    }
    if (kind == kUser) {
        auto* set = dynamic_cast<CDSUserActions*>(actions);
        if (set == nullptr || set->m_view == nullptr) return false;
        // The menu only shows the actions and does not own them; they stay children of the set's
        // owner, so one action can appear in several menus.
        menu->addActions({set->m_view, set->m_add, set->m_edit, set->m_delete, set->m_inactivate});
        return true;
    }
    if (kind == kSetupServer) {
        auto* set = dynamic_cast<CDSSetupServerActions*>(actions);
        if (set == nullptr || set->m_add == nullptr) return false;
        menu->addActions({set->m_add, set->m_edit, set->m_delete});
        menu->addSeparator();
        menu->addActions({set->m_moveUp, set->m_moveDown});
        return true;
    }
    // The kind is a plain int, so values outside the enum can arrive and end here with the menu
    // unchanged.
    return false;
}

// The actions must have been created before this call, since AddActions leaves a menu empty
// otherwise. Each call appends three more menus to the window's bar, so it belongs to a window's
// set-up, once.
void CDSGUIPopupMenu::BuildMenuBar(CDSMainActions* actions) {
    QMenuBar* bar = m_window->menuBar();
    QMenu* file = bar->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("&File"));
    AddActions(kFile, actions, file);
    QMenu* view = bar->addMenu(QStringLiteral("&View"));
    view->setObjectName(QStringLiteral("&View"));
    AddActions(kView, actions, view);
    QMenu* help = bar->addMenu(QStringLiteral("&Help"));
    help->setObjectName(QStringLiteral("&Help"));
    AddActions(kHelp, actions, help);
}
