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

#include "client/shell/framework/access_list_window.h"

class CFilterListView : public CAccessListView {
public:
    static constexpr int kColumnMenu = 226;
    static constexpr int kContextMenu = 326;

    // Rights 83 or 19 view, 84 or 20 edit.
    CFilterListView();
};

class CFilterListCtrlView : public CRecordToTrackBaseView {
public:
    CFilterListCtrlView();
    CRecordListView* GetListView() override { return &list_; }

private:
    CFilterListView list_;
};

// Caption "Filters", placement "FilterListPos", help "Filters.html". Add by
// right 18; View by 19 or 83, Edit by 20 or 84, Delete by 21 or 85,
// Duplicate by 53 or 86.
class CFilterListWindow : public CAccessListWindow {
public:
    static constexpr int kViewTemplate = 147;

    CFilterListWindow();

    int32_t GetWindowCode() const override;

protected:
    CRecordToTrackBaseView& Strip() override { return view_; }

private:
    CFilterListCtrlView view_;
};
