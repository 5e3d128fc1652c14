// The list window of a kind whose rows are plain records, opened, added,
// deleted and duplicated within five rights: the user groups and the test
// configurations. A table of the kind's values (SimpleListKind) drives it;
// the pattern is that of the people lists (people_list_window.h).
// User-interface thread only.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "client/shell/framework/list_window.h"
#include "client/shell/framework/record_list_view.h"

struct SimpleListKind {
    int32_t kind;
    int32_t windowCode;
    const char* title;
    const char* placementName;
    const char* helpTopic;
    // "User Group", "Test Config".
    const char* name;
    int32_t addRight, viewRight, editRight, deleteRight, duplicateRight;
    std::vector<std::pair<int32_t, int>> columns;
};

class CSimpleListView : public CRecordListView {
public:
    explicit CSimpleListView(const SimpleListKind& kind);
    bool CanEditSelection() override;
    bool CanViewSelection() override;
    // "<name> Actions": View, Edit, Delete and Duplicate <name>.
    void OnBuildContextMenu(QMenu* menu) override;

private:
    const SimpleListKind& kind_;
};

class CSimpleListCtrlView : public CRecordToTrackBaseView {
public:
    explicit CSimpleListCtrlView(const SimpleListKind& kind);
    CRecordListView* GetListView() override { return &list_; }

private:
    CSimpleListView list_;
};

class CSimpleListWindow : public CRecordToTrackBaseWindow {
public:
    explicit CSimpleListWindow(const SimpleListKind& kind);

    void Initialize(CDBDoc* document) override;
    void UpdateCommandButtons() override;
    // 30003 view, 1300 add, 30001 edit, 30002 delete, 9002 the default
    // action, 1600 the button fonts; other codes come back.
    int HandleCommand(int code, int argument) override;
    int32_t GetWindowCode() const override { return kind_.windowCode; }
    TView* GetView() override { return &view_; }
    bool OnCmdMsg(int id, ax::client::CCmdUI* ui) override;
    void OpenSelected(int mode) override;
    void ViewSelected() override { OpenSelected(2); }
    void EditSelected() override { OpenSelected(1); }
    // After the question (Cancel the default).
    void DeleteSelected() override;
    void Duplicate() override;
    bool HasRight(int32_t right) const;

private:
    const SimpleListKind& kind_;
    CSimpleListCtrlView view_;
};
