/*
 * Builds the right-click menus of the two list windows and the event tool bar of the record
 * window. A right-click runs through ShowContextMenu, where PreparePopup fills the menu and sets
 * the states, the project's labels replace their tokens, and the chosen id goes back to the
 * window's OnCmdMsg. OnCmdMsg serves two calls throughout: with a CCmdUI it reports a command's
 * state, with a null pointer it runs the command. The record window's bar stays on view, so a
 * timer started at the end of Create keeps refreshing its buttons.
 */
#include "addins/windows/addin_defect_windows.h"

#include <algorithm>
#include <vector>

#include <QAction>
#include <QEvent>
#include <QHeaderView>
#include <QMenu>
#include <QToolBar>

#include "addins/windows/addin_table_rows.h"
#include "client/records/defects/defect_list_view.h"
#include "client/records/defects/defect_tabs.h"
#include "client/records/defects/defect_selection_commands.h"
#include "client/shell/app/main_frame.h"
#include "client/shell/document/db_doc.h"
#include "client/shell/document/term_tokens.h"
#include "client/shell/framework/command_ids.h"
#include "client/shell/framework/commands.h"
#include "client/shell/framework/frame_access.h"
#include "client/shell/framework/record_list_view.h"
#include "client/shell/services/ansi_text.h"
#include "model/display_settings.h"
#include "model/defect_workflow.h"
#include "model/workflow.h"

namespace ax::addins {

using ax::client::AddCommand;
using ax::client::CCmdUI;
using ax::client::CommandOf;

namespace {

// Where a right-click counts as one on the column header.
constexpr int kAddInHeaderHeight = 16;

// The list's printing at the foot of its actions: inside the IDE no main
// frame offers it.
void AddAddInPrintItems(QMenu& menu) {
    menu.addSeparator();
    AddCommand(&menu, ax::client::kCmdPrint, QStringLiteral("&Print..."));
    AddCommand(&menu, ax::client::kCmdPrintPreview, QStringLiteral("Print Pre&view"));
}

QString AddInLabelled(CNVDoc* document, const QString& text) {
    return ax::client::FromAnsi(ax::client::WithTerms(document, ax::client::ToAnsi(text)));
}

// The right-click of a list window inside the IDE (both lists).
template <class Window>
void ShowAddInListMenu(Window& window, const QPoint& screenPoint, const char* menuName) {
    CRecordListView* list = window.GetListView();
    if (list == nullptr) return;
    // The header is a child of the list, so its geometry and this point share one coordinate
    // system. The bottom of a QRect is its last pixel row: a visible header 24 pixels high from y
    // 0 gives 23, so y 23 opens the column menu and y 24 the actions. With no visible header, -1
    // leaves only the fixed strip at the top.
    const QPoint at = list->mapFromGlobal(screenPoint);
    const QHeaderView* header = list->horizontalHeader();
    const int headerBottom = header != nullptr && header->isVisible() ? header->geometry().bottom() : -1;
    if (at.y() < kAddInHeaderHeight || at.y() <= headerBottom) {
        list->ShowHeaderMenu(at);
        return;
    }
    window.update();
    QMenu menu(list);
    menu.setObjectName(QString::fromLatin1(menuName));
    window.PreparePopup(menu);
    // Edit is the default where double clicks edit, View otherwise.
    const CUserDisplaySettings* settings =
        window.GetDocument() != nullptr ? window.GetDocument()->GetUserDisplaySettings() : nullptr;
    const bool doubleClickEdits = settings != nullptr && settings->doubleClickEdits != 0;
    // Without a document or settings the default falls to View, as it does when the selection can
    // be viewed but not edited. With neither possible the menu has no default.
    if (list->CanEditSelection() && doubleClickEdits)
        menu.setDefaultAction(ax::client::FindCommandAction(&menu, ax::client::kCmdEditSelected));
    else if (list->CanViewSelection())
        menu.setDefaultAction(ax::client::FindCommandAction(&menu, ax::client::kCmdViewSelected));
    ApplyLabelsToMenu(&menu, window.GetDocument());
    // Blocks until the menu closes; a dismissed menu gives a null action and so id 0, and nothing
    // runs.
    QAction* chosen = menu.exec(screenPoint);
    const int id = chosen != nullptr ? CommandOf(chosen) : 0;
    if (id == 0) return;
    // The state may have changed while the menu was open.
    CCmdUI now(id);
    if (window.OnCmdMsg(id, &now) && now.IsEnabled()) window.OnCmdMsg(id, nullptr);
}

// Takes the list's own right-click over for the add-in's menu.
template <class Window>
void UseAddInListMenu(Window& window) {
    CRecordListView* list = window.GetListView();
    if (list == nullptr) return;
    // The old connections must go first: the new one also has the list as its receiver, so
    // disconnecting afterwards would remove it too. The lambda holds the window by reference, so
    // the window must outlive the list's signals. Qt gives the point in viewport coordinates,
    // hence the mapping through the viewport.
    QObject::disconnect(list, &QWidget::customContextMenuRequested, list, nullptr);
    QObject::connect(list, &QWidget::customContextMenuRequested, list, [&window, list](const QPoint& at) {
        window.ShowContextMenu(list->viewport()->mapToGlobal(at));
    });
}

}  // namespace

void UpdatePopupCommandStates(ax::client::CCmdTarget& window, QMenu& popup) {
    for (int i = 0; i < static_cast<int>(popup.actions().size()); ++i) {
        QAction* action = popup.actions().at(i);
        // The item that opens a sub-menu keeps its own state; only the items inside are asked
        // about.
        if (action->menu() != nullptr) {
            UpdatePopupCommandStates(window, *action->menu());
            continue;
        }
        const int id = CommandOf(action);
        if (id == 0) continue;
        // An item no handler answers for is grey.
        CCmdUI ui(id);
        action->setEnabled(window.OnCmdMsg(id, &ui) && ui.IsEnabled());
    }
}

// Walks the sub-menus by recursion. Only texts change, not command ids, so the labels may go in
// after the states are set.
void ApplyLabelsToMenu(QMenu* popup, CNVDoc* document) {
    if (popup == nullptr || document == nullptr) return;
    for (QAction* action : popup->actions()) {
        if (action->isSeparator()) continue;
        action->setText(AddInLabelled(document, action->text()));
        if (action->menu() != nullptr) ApplyLabelsToMenu(action->menu(), document);
    }
}

QString AddInToolTipText(const QString& text) {
    return text.left(kAddInToolTipLimit);
}

// ---------------------------------------------------------------- defect list

void CAddInDefectListWindow::Initialize(CDBDoc* document) {
    // The base class comes first: UseAddInListMenu does nothing while the window has no list view.
    CDefectListWindow::Initialize(document);
    SetHelpTopic("About_defect.html");
    UseAddInListMenu(*this);
}

void CAddInDefectListWindow::ShowContextMenu(const QPoint& screenPoint) {
    ShowAddInListMenu(*this, screenPoint, "DefectActions");
}

void CAddInDefectListWindow::PreparePopup(QMenu& menu) {
    using namespace ax::client;
    AddCommand(&menu, kCmdViewSelected, QStringLiteral("&View Item"));
    AddCommand(&menu, kCmdEditSelected, QStringLiteral("&Edit Item..."));
    AddCommand(&menu, kCmdDeleteSelected, QStringLiteral("Delete Item"));
    menu.addSeparator();
    QAction* reply = AddCommand(&menu, kCmdReplyToSubmitter, QStringLiteral("&Reply to Submitter..."));
    menu.addSeparator();
    AddCommand(&menu, kCmdAssignNumbers, QStringLiteral("Assign %DFUS_L% Numbers"));
    AddCommand(&menu, kCmdRenumber, QStringLiteral("Ren&umber %DFUP_L%..."));
    // The workflow's events go in after Reply to Submitter and its separator,
    // in workflow order, each grey when the selection cannot take it.
    QAction* before = menu.actions().value(6);
    bool inserted = false;
    for (const CEventDefinition* e :
         CDefectListView::MenuEvents(document_ != nullptr ? document_->GetDefectWorkflow() : nullptr)) {
        const int id = kCmdEventBase + e->m_order;
        // The event commands end at kCmdLastEvent; an event whose order leads past it gets no
        // item.
        if (id > kCmdLastEvent) continue;
        auto* item = new QAction(FromAnsi(StdString(e->m_Name)), &menu);
        item->setData(id);
        menu.insertAction(before, item);
        inserted = true;
    }
    // Added only after at least one event, since otherwise two separators would meet.
    if (inserted) menu.insertSeparator(before);
    AddAddInPrintItems(menu);
    // Comes after the last item is added, because only items already in the menu get a state.
    UpdatePopupCommandStates(*this, menu);
    // Must follow the state update, which would set this item from its handler again.
    reply->setEnabled(false);
}

// ---------------------------------------------------------------- task list

void CAddInTaskListWindow::Initialize(CDBDoc* document) {
    CTaskListWindow::Initialize(document);
    UseAddInListMenu(*this);
}

void CAddInTaskListWindow::ShowContextMenu(const QPoint& screenPoint) {
    ShowAddInListMenu(*this, screenPoint, "WorkbookActions");
}

void CAddInTaskListWindow::PreparePopup(QMenu& menu) {
    using namespace ax::client;
    AddCommand(&menu, kCmdViewSelected, QStringLiteral("View Task..."));
    AddCommand(&menu, kCmdEditSelected, QStringLiteral("Edit Task..."));
    AddCommand(&menu, kCmdDeleteSelected, QStringLiteral("Delete Task"));
    menu.addSeparator();
    AddCommand(&menu, kCmdDuplicate, QStringLiteral("Duplicate Task"));
    AddAddInPrintItems(menu);
    UpdatePopupCommandStates(*this, menu);
}

// ---------------------------------------------------------------- defect record window

CAddInDefectViewWindow::CAddInDefectViewWindow(CDBDoc* document) : CDefectViewWindow(document) {
    // The buttons may lag behind the record by about 300 milliseconds. The timer is only set up
    // here; Create starts it once the bar exists.
    idle_.setInterval(300);
    QObject::connect(&idle_, &QTimer::timeout, this, [this] { UpdateEventButtons(); });
}

bool CAddInDefectViewWindow::Create() {
    if (!CDefectViewWindow::Create()) return false;
    QWidget* client = GetClientArea();
    bar_ = ax::client::Named(new QToolBar(client), kCtlAddInEventBar);
    bar_->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // The lambda asks for the state again at the click, since the button may be out of date by one
    // timer interval, and refreshes afterwards without waiting for the next tick.
    ax::client::FillEventToolbar(*bar_, document_ != nullptr ? document_->GetDefectWorkflow() : nullptr,
                                 [this](int id) {
                                     CCmdUI now(id);
                                     if (OnCmdMsg(id, &now) && now.IsEnabled()) OnCmdMsg(id, nullptr);
                                     UpdateEventButtons();
                                 });
    for (QAction* action : bar_->actions()) action->setToolTip(AddInToolTipText(action->toolTip()));
    // The bar across the top, the view below it with its other edges kept;
    // the window grows by the bar, which the view follows when it is shown.
    const int height = bar_->sizeHint().height();
    bar_->setGeometry(0, 0, client->width(), height);
    TView* view = GetView();
    QRect below = view->geometry();
    below.setTop(below.top() + height);
    view->setGeometry(below);
    ax::client::GrowWindow(this, 0, height);
    bar_->show();
    client->installEventFilter(this);
    if (CWorkFlowTab* workflow = View().WorkflowTab(); workflow != nullptr && workflow->events != nullptr)
        CAddInTableRows::Install(*workflow->events, CAddInTableRows::Kind::kEvents);
    if (CHistoryTab* history = View().HistoryTab(); history != nullptr && history->history != nullptr)
        CAddInTableRows::Install(*history->history, CAddInTableRows::Kind::kHistory);
    UpdateEventButtons();
    idle_.start();
    return true;
}

bool CAddInDefectViewWindow::eventFilter(QObject* watched, QEvent* event) {
    // The base class sees the event first and its answer is what Qt gets; the bar only follows a
    // resize. The null test covers events that arrive before Create has made the bar.
    const bool handled = CDefectViewWindow::eventFilter(watched, event);
    if (bar_ != nullptr && watched == GetClientArea() && event->type() == QEvent::Resize)
        bar_->resize(GetClientArea()->width(), bar_->height());
    return handled;
}

void CAddInDefectViewWindow::UpdateEventButtons() {
    if (document_ == nullptr || bar_ == nullptr) return;
    for (QAction* action : bar_->actions()) {
        const int id = CommandOf(action);
        // An order of 0 is no event, so the id must lie above kCmdEventBase. The tests below run
        // left to right: CanEnterEvent is asked only for an event id and with a record present.
        const bool event = id > ax::client::kCmdEventBase && id <= ax::client::kCmdLastEvent;
        action->setEnabled(event && View().GetDefect() != nullptr && View().CanEnterEvent(id - ax::client::kCmdEventBase));
    }
}

}  // namespace ax::addins
