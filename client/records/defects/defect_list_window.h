// The defect list window: the MDI child that lists the open project's
// defects (record kind 'dfct') through the filter the user picks in its
// drop-down, on the list window base of the framework. It adds to the base
// the filter drop-down (stored per user; a change reloads the list from the
// server, which builds it through the filter), the defect list control
// (defect_list_view.h), the View, Edit, Delete and Duplicate commands with
// their rights and menu texts, the reaction to change notices (only the rows
// of changed defects are fetched again) and the printing of its rows.
//
// The commands that act on the selected defects beyond these (merge, number
// assignment, renumbering, bulk change, reply to submitter and the workflow
// event commands) are CDefectSelectionCommands'.
//
// Installation: InstallDefectWindows makes the window manager create this
// window and the defect record window for the kind 'dfct', and serves the
// document's dialogs of the defect windows.
// User-interface thread only.
#pragma once

#include <cstdint>
#include <string>

#include "client/records/defects/defect_list_view.h"
#include "client/shell/framework/list_window.h"

class QComboBox;
class QLabel;
class CDefectListWindow;

namespace ax::client {

// The window code and command-strip template of the defect list, its filter
// drop-down and label.
constexpr int kCtlFilterDropdown = 1034;
constexpr int kCtlFilterLabel = 1108;
constexpr int kListFilterChanged = 2003;
// The special filters of the drop-down.
constexpr int32_t kFilterNone = 0;
constexpr int32_t kFilterFindResults = -2;

class WindowInstallation;

// Installs the defect list and record windows of the kind 'dfct', the
// document's dialogs the defect windows serve (find, go-to, send mail, the
// bulk change messages, the defect list's filter) and the action of "Show
// Logged In Users" (window_installation.h).
void InstallDefectWindows(WindowInstallation& windows);

// The logged-in users dialog, with log-outs allowed by right 75.
void ShowLoggedInUsers(CDBDoc* document);

}  // namespace ax::client

// The command strip (template 141): the four buttons, "Filter:" and the
// filter drop-down at the right edge, the list control below.
class CDefectListCtrlView : public CRecordToTrackBaseView {
public:
    CRecordListView* GetListView() override { return &list_; }
    CDefectListView& DefectList() { return list_; }
    QComboBox* GetFilterDropdown() const { return filters_; }

protected:
    bool BuildTemplate(int templateId, QSize* size) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    CDefectListView list_;
    QLabel* filterLabel_ = nullptr;
    QComboBox* filters_ = nullptr;
    QRect labelInitial_;
    QRect dropdownInitial_;
};

class CDefectListWindow : public CRecordToTrackBaseWindow {
public:
    CDefectListWindow();
    ~CDefectListWindow() override;

    // --- the base's operations
    // The title, kind, strip, list data (fetched anew) and the filter the
    // list data marks as current. Without list data the window is not created.
    void Initialize(CDBDoc* document) override;
    int32_t GetWindowCode() const override;
    TView* GetView() override { return &view_; }
    int HandleCommand(int code, int argument) override;
    void UpdateCommandButtons() override;
    void ViewSelected() override { OpenRecords(2); }
    void EditSelected() override { OpenRecords(1); }
    void DeleteSelected() override;
    void OpenSelected(int mode) override { OpenRecords(mode); }
    void OnChangeNotifications(CChangeNotificationList* notices) override;
    void OnLookupChange(uint32_t changeBits) override;
    bool OnCmdMsg(int id, ax::client::CCmdUI* ui) override;
    void UpdateMenus() override;

    // --- the defect list's own operations
    bool InitializeWindow(CDBDoc* document);
    // Mode 0 add, 1 edit, 2 view. One selected row opens with every row of
    // the list in display order and its position; several open just those.
    virtual void OpenRecords(int mode);
    // Through the installed list commands (merge).
    virtual void MergeSelected();
    // Remembers the selection, stores the filter as the user's, has the
    // server build the list through it, reselects and refreshes the
    // drop-down. Without an id the drop-down's choice.
    virtual void ApplyFilter(const int32_t* filterId = nullptr);
    // A selection whose every row the user may change (rights 117 and 39
    // against the rows' flags 0x8000 and 0x4000).
    virtual bool CanChangeSelected();
    // Selects and applies the filter; a filter (not 0) that lets no defect
    // pass says so.
    void SelectFilter(int32_t filterId);
    void RefreshFilterDropdown();
    void DuplicateSelected();
    int32_t GetCurrentFilter() const { return currentFilter_; }
    CDefectListView& DefectList() { return view_.DefectList(); }
    CDefectListCtrlView& Strip() { return view_; }

private:
    bool HasRight(int32_t right) const;
    bool HasSelectionNow() const;
    std::string Terms(const char* text) const;

    CDefectListCtrlView view_;
    int32_t currentFilter_ = 0;
    bool fillingDropdown_ = false;
};
