// Parts every record window of this folder builds the same way: the row of
// navigation and command buttons under the tabs (previous 1037, next 1038,
// "Locked By?" 1039, Cancel 1046, OK 1047) and a page of the tab control
// found by its template. User-interface thread only.
#pragma once

class QHBoxLayout;
class QTabWidget;
class QWidget;

namespace ax::client {

// The button row of a record view, its buttons children of the view.
QHBoxLayout* RecordButtonRow(QWidget* view);
// The page of the tab control made from the template; none when absent.
QWidget* TabPage(const QTabWidget* tabs, int templateId);

}  // namespace ax::client
