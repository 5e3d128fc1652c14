// The filter list window: the project's saved defect filters in a list
// window of its own (window code 'dflt', strip template 147), opened,
// added, duplicated and deleted. Each row of the filter list data carries the
// current user's access bits for that filter (1 view, 2 edit, 4 delete, 8
// duplicate), filled by the server: the rights enable the commands, the
// bits decide which of the selected filters each command may touch, with a
// message for those it may not. The window manager keeps at most one.
// User-interface thread only.
#pragma once

#include <cstdint>
#include <string>

#include "client/shell/framework/list_window.h"
#include "client/shell/framework/record_list_view.h"

class CAdvDynamicArray;

class CFilterListView : public CRecordListView {
public:
    static constexpr int kColumnMenu = 226;
    static constexpr int kContextMenu = 326;

    CFilterListView();

    // Right 84 or 20; right 83 or 19.
    bool CanEdit() const;
    bool CanView() const;
    bool CanEditSelection() override { return CanEdit(); }
    bool CanViewSelection() override { return CanView(); }
    // "Filter Actions": View, Edit and Delete Filter, a separator, Duplicate Filter.
    void OnBuildContextMenu(QMenu* menu) override;
    // The name order changed while the Owner column shows: every row again.
    void OnLookupChange(uint32_t changeBits) override;
};

class CFilterListCtrlView : public CRecordToTrackBaseView {
public:
    CFilterListCtrlView();
    CRecordListView* GetListView() override { return &list_; }

private:
    CFilterListView list_;
};

class CFilterListWindow : public CRecordToTrackBaseWindow {
public:
    static constexpr int kViewTemplate = 147;
    static constexpr int kCommandReapplyFonts = 1600;

    CFilterListWindow();

    // Caption "Filters", placement "FilterListPos", the list data fetched
    // anew, the default button in bold.
    void Initialize(CDBDoc* document) override;
    // Add by right 18; with a selection View by 19 or 83, Edit by 20 or 84,
    // Delete by 21 or 85; nothing selected: only Add may be enabled.
    void UpdateCommandButtons() override;
    // The strip's codes: 30003 view, 1300 add, 30001 edit, 30002 delete,
    // 9002 the default action, 1600 the button fonts; other codes come back.
    int HandleCommand(int code, int argument) override;
    int32_t GetWindowCode() const override;
    TView* GetView() override { return &view_; }
    bool OnCmdMsg(int id, ax::client::CCmdUI* ui) override;

    // Record windows for the selection (0 add, 1 edit, 2 view) within the
    // rows' access bits.
    void OpenRecords(int mode);
    void OpenSelected(int mode) override { OpenRecords(mode); }
    void ViewSelected() override { OpenRecords(2); }
    void EditSelected() override { OpenRecords(1); }
    void DeleteSelected() override;
    void DuplicateSelected();
    void Duplicate() override { DuplicateSelected(); }
    // The status-bar prompt of a command (term tokens replaced): "Duplicate
    // Filter(s)" for Duplicate, none for the others.
    std::string GetMessageString(int id) const;
    // The base's Edit menu, with the prompt on Duplicate.
    void UpdateMenus() override;
    // View in bold, or Edit when the user may edit and double clicks edit.
    void ApplyDefaultButtonFont();

    bool HasRight(int32_t right) const;
    bool HasSelection() const;

private:
    CFilterListCtrlView view_;
};
