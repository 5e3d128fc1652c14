// The list window of a kind whose rows are plain records, opened, added,
// deleted and duplicated within five rights: the user groups and the test
// configurations. A table of the kind's values (SimpleListKind) drives it;
// the pattern is that of the people lists (people_list_window.h).
// User-interface thread only.
#pragma once

#include <cstdint>
#include <string>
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

// One of a list window's record commands (View, Edit, Delete, Duplicate):
// its id, the right that enables it with a selection, its menu text.
struct RecordCommandRule {
    int id;
    int32_t right;
    std::string text;
};

// The rule of id among rules: with a menu item (ui) its text and state;
// without one the command itself when it may run. False when no rule has the id.
bool ApplyRecordCommandRule(CRecordToTrackBaseWindow& window, const std::vector<RecordCommandRule>& rules, int id,
                            ax::client::CCmdUI* ui);

// The strip's tool tips: "Add <name>", "View <name>" ...
void SetKindListTips(CRecordToTrackBaseView& strip, const SimpleListKind& kind);

// What the lists of people, user groups and test configurations share: the
// four buttons and record commands by the kind's rights, the default
// action, duplicating, and record windows for the selection.
class CKindListWindow : public CRecordToTrackBaseWindow {
public:
    static constexpr int kCommandReapplyFonts = 1600;

    // addExtra: what a new record's window is given (OpenFromList).
    CKindListWindow(const SimpleListKind& kind, int32_t addExtra);

    // Caption (term tokens replaced), placement, help, the list data
    // fetched anew, the default button in bold.
    void Initialize(CDBDoc* document) override;
    void UpdateCommandButtons() override;
    // 30003 view, 1300 add, 30001 edit, 30002 delete, 9002 the default
    // action, 1600 the button fonts; other codes come back.
    int HandleCommand(int code, int argument) override;
    int32_t GetWindowCode() const override { return kind_.windowCode; }
    TView* GetView() override { return &Strip(); }
    // View, Edit, Delete, Duplicate and the list's Print.
    bool OnCmdMsg(int id, ax::client::CCmdUI* ui) override;
    // Record windows for the selection (0 add, 1 edit, 2 view): one selected
    // row steps through every row from it.
    void OpenSelected(int mode) override;
    void ViewSelected() override { OpenSelected(2); }
    void EditSelected() override { OpenSelected(1); }
    void Duplicate() override;
    bool HasRight(int32_t right) const;
    bool HasSelection() const;

protected:
    virtual CRecordToTrackBaseView& Strip() = 0;
    void ApplyDefaultButtonFont();

private:
    const SimpleListKind& kind_;
    int32_t addExtra_;
};

class CSimpleListWindow : public CKindListWindow {
public:
    explicit CSimpleListWindow(const SimpleListKind& kind);

    // After the question (Cancel the default).
    void DeleteSelected() override;

protected:
    CRecordToTrackBaseView& Strip() override { return view_; }

private:
    CSimpleListCtrlView view_;
};
