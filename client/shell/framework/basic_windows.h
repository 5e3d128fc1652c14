// The framework's own list and record windows, which the window manager
// uses for a record kind whose subsystem has not registered classes of its
// own: one list window class for all eight kinds, driven by a table of each
// kind's window code, title, placement name, help page and rights, and one
// record window that shows any record's name and, for users and customers,
// edits the person's names, login, primary e-mail, company and notes.
// User-interface thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "client/shell/framework/item_dlg.h"
#include "client/shell/framework/list_window.h"
#include "client/shell/framework/record_list_view.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace ax::client {

// What a list window of a kind is.
struct ListKindInfo {
    int32_t kind;
    int32_t windowCode;
    const char* title;
    const char* placementName;
    const char* helpTopic;
    // The rights of each command; one of them is enough.
    std::vector<int32_t> viewRights, addRights, editRights, deleteRights;
    // The window manager's rights to open the list (tested in order).
    std::vector<int32_t> openRights;
    // The record's name in window titles ("User").
    const char* recordName;
    // The placement value of the kind's record window.
    const char* recordPlacementName;
};

// The entry of a kind; null for an unknown kind.
const ListKindInfo* FindListKind(int32_t kind);
// Every kind, in the window manager's order.
const std::vector<ListKindInfo>& ListKinds();

}  // namespace ax::client

class CBasicListView : public CRecordListView {
public:
    // Defect and task lists lead with the fixed column, which has no setting.
    int MapColumnIndex(int position) override { return HasFixedColumn() ? position - 1 : position; }
    bool CanEditSelection() override;
    bool CanViewSelection() override;
};

class CBasicListCtrlView : public CRecordToTrackBaseView {
public:
    CRecordListView* GetListView() override { return &list_; }

private:
    CBasicListView list_;
};

class CBasicListWindow : public CRecordToTrackBaseWindow {
public:
    explicit CBasicListWindow(int32_t kind);

    void Initialize(CDBDoc* document) override;
    void UpdateCommandButtons() override;
    int HandleCommand(int code, int argument) override;
    void OpenSelected(int mode) override;
    void ViewSelected() override { OpenSelected(2); }
    void EditSelected() override { OpenSelected(1); }
    void DeleteSelected() override;
    int32_t GetWindowCode() const override;
    TView* GetView() override { return &view_; }
    bool OnCmdMsg(int id, ax::client::CCmdUI* ui) override;

    bool MayView() const;
    bool MayAdd() const;
    bool MayEdit() const;
    bool MayDelete() const;

private:
    bool HasAny(const std::vector<int32_t>& rights) const;

    const ax::client::ListKindInfo* info_;
    CBasicListCtrlView view_;
};

class CBasicRecordView : public CItemDlgView {
public:
    static constexpr int kTemplate = 9301;

    explicit CBasicRecordView(int32_t kind);

    void AttachControls() override {}
    QWidget* GetFirstFocusControl() override;
    std::string GetTitle(int32_t mode) override;
    void LoadControls() override;
    void StoreControls(CItemToTrack* record) override;
    void ResetControls() override {}
    void ClearControls() override;
    bool Validate() override;
    bool IsModified() override;
    void FillPickLists() override {}
    void UpdateControlStates() override;
    void CreateNewRecord() override;
    void Print() override {}
    void SaveAs() override {}
    void OnInitialUpdate() override;

    bool IsPerson() const;

protected:
    bool BuildTemplate(int templateId, QSize* size) override;

private:
    QLabel* name_ = nullptr;
    QLineEdit* first_ = nullptr;
    QLineEdit* last_ = nullptr;
    QLineEdit* login_ = nullptr;
    QLineEdit* email_ = nullptr;
    QLineEdit* company_ = nullptr;
    QPlainTextEdit* notes_ = nullptr;
};

class CBasicRecordWindow : public CItemDlgBase {
public:
    CBasicRecordWindow(CDBDoc* document, int32_t kind);
    TView* GetView() override { return &view_; }

private:
    CBasicRecordView view_;
};
