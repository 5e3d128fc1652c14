// What the client's defect and task windows do differently inside an IDE,
// where there is no main frame to update pop-up menus, put the project's
// labels into menu texts or carry the workflow event tool bar:
// - the defect list's right-click menu is the add-in's "&Defect Actions"
//   (View, Edit, Delete, Reply to Submitter, the workflow events, Assign
//   Numbers and Renumber), the Workbook's "Workbook Actions" (View, Edit,
//   Delete, Duplicate), each followed by the list's Print and Print Preview,
//   which no main frame offers here; each item takes its state from the window's own
//   command-state handlers, Reply to Submitter is always grey, and a
//   right-click over the column header opens the column menu;
// - the defect record window carries its own event tool bar (one button per
//   workflow event, enabled when the event may be entered on the record
//   shown; tool tips of at most 80 characters), and draws the rows of its
//   event and history tables itself (addin_table_rows.h);
// - the defect list's help page is "About_defect.html".
// User-interface thread only.
#pragma once

#include <QString>
#include <QTimer>

#include "client/records/defects/defect_list_window.h"
#include "client/records/defects/defect_view.h"
#include "client/records/people/task_windows.h"

class CNVDoc;
class QMenu;
class QPoint;
class QToolBar;

namespace ax::addins {

// The id (object name) of the defect record window's event tool bar.
constexpr int kCtlAddInEventBar = 0xE800;
// The longest tool tip the event tool bar shows.
constexpr int kAddInToolTipLimit = 80;

// Each item of the pop-up, and of its sub-menus, takes the state that the
// window's command-state handlers give its command.
void UpdatePopupCommandStates(ax::client::CCmdTarget& window, QMenu& popup);
// The project's labels in place of the label tokens of every text of the
// pop-up and its sub-menus; nothing without a pop-up or a document.
void ApplyLabelsToMenu(QMenu* popup, CNVDoc* document);
// The first 80 characters of a tool tip.
QString AddInToolTipText(const QString& text);

// The defect list window inside the IDE.
class CAddInDefectListWindow : public CDefectListWindow {
public:
    void Initialize(CDBDoc* document) override;
    // The right-click at a point of the screen over the list: the column
    // menu over the header, the actions menu elsewhere. The item chosen runs
    // when its state allows it then.
    void ShowContextMenu(const QPoint& screenPoint);
    // Fills the actions menu for the selection, as it is shown.
    void PreparePopup(QMenu& menu);
};

// The Workbook inside the IDE.
class CAddInTaskListWindow : public CTaskListWindow {
public:
    void Initialize(CDBDoc* document) override;
    void ShowContextMenu(const QPoint& screenPoint);
    void PreparePopup(QMenu& menu);
};

// The defect record window inside the IDE, with its event tool bar.
class CAddInDefectViewWindow : public CDefectViewWindow {
public:
    explicit CAddInDefectViewWindow(CDBDoc* document);
    // The client's window, then the event tool bar above the view.
    bool Create() override;
    // Each button enabled when its event may be entered on the record shown.
    void UpdateEventButtons();
    QToolBar* EventBar() const { return bar_; }

protected:
    // The bar keeps the width of the window.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QToolBar* bar_ = nullptr;
    // The buttons follow the record as the main frame's follow the idle time.
    QTimer idle_;
};

}  // namespace ax::addins
