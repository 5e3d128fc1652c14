// The Workbook: the list of the user's tasks (kind 'task', strip template
// 146) whose list data also holds %DFLS_L% rows under the negated %DFLS_L%
// id, and the task record window (template 205). Every command splits the
// selection by the sign of the row ids: %DFLP_L% open in their own windows
// within the %DFLS_L% rights and are never deleted or duplicated here.
// User-interface thread only.
#pragma once

#include <cstdint>
#include <string>

#include "client/shell/framework/item_dlg.h"
#include "client/shell/framework/list_window.h"
#include "client/shell/framework/record_list_view.h"

class CNVDateTimeCtrl;
class CTask;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;

class CTaskListView : public CRecordListView {
public:
    // The pictures of the Workbook's cells: a done row's mark in the
    // picture column (field -1), and in the Type column (field 2) the kind
    // of entry, a %DFLS_L% assignment (1) or a task of the user's own (2).
    static constexpr int32_t kIconDone = 187;
    static constexpr int32_t kIconAssignment = 201;
    static constexpr int32_t kIconOwnTask = 202;

    CTaskListView();
    // The picture a cell shows in place of its text (row and column
    // 0-based); 0 for none.
    int32_t CellIcon(int row, int column) const;
    bool CanEditSelection() override;
    bool CanViewSelection() override;
    // "Workbook Actions".
    void OnBuildContextMenu(QMenu* menu) override;
};

class CTaskListCtrlView : public CRecordToTrackBaseView {
public:
    CTaskListCtrlView();
    CRecordListView* GetListView() override { return &list_; }

private:
    CTaskListView list_;
};

class CTaskListWindow : public CRecordToTrackBaseWindow {
public:
    // Duplicating makes tasks: it needs the right to add them.
    static constexpr int32_t kDuplicateRight = 42;

    CTaskListWindow();

    void Initialize(CDBDoc* document) override;
    void UpdateCommandButtons() override;
    int HandleCommand(int code, int argument) override;
    int32_t GetWindowCode() const override;
    TView* GetView() override { return &view_; }
    bool OnCmdMsg(int id, ax::client::CCmdUI* ui) override;
    void OnChangeNotifications(CChangeNotificationList* notices) override;
    // Tasks and %DFLP_L% of the selection in their own windows.
    void OpenSelected(int mode) override;
    void ViewSelected() override { OpenSelected(2); }
    void EditSelected() override { OpenSelected(1); }
    // The selected tasks after the question; %DFLP_L% are never deleted here.
    void DeleteSelected() override;
    void Duplicate() override;
    bool HasRight(int32_t right) const;

private:
    // The selected ids split by sign (defects positive).
    void SplitSelection(CAdvDynamicArray& tasks, CAdvDynamicArray& defects) const;

    CTaskListCtrlView view_;
};

class CTaskView : public CItemDlgView {
public:
    static constexpr int kTemplate = 205;
    static constexpr int kToDo = 1160;
    static constexpr int kNeedByDate = 1161;
    static constexpr int kNeedByVersion = 1162;
    static constexpr int kDate = 1163;
    static constexpr int kDescription = 1164;
    static constexpr int kDone = 1165;
    static constexpr int kPriority = 1313;

    CTaskView();

    void AttachControls() override {}
    QWidget* GetFirstFocusControl() override;
    void SetupForItem(CDBDoc* document, int32_t mode, CAdvDynamicArray* navigation, int32_t index,
                      bool ownsList, int32_t extra) override;
    // The mode prefix and "To Do", "!!! Notification !!!" or "Defect Assignment".
    std::string GetTitle(int32_t mode) override;
    void LoadControls() override;
    void StoreControls(CItemToTrack* record) override;
    void ResetControls() override { ClearControls(); }
    void ClearControls() override;
    bool Validate() override;
    bool IsModified() override;
    void PrepareNextAdd() override { CreateNewRecord(); }
    void FillPickLists() override;
    void UpdateControlStates() override;
    void CreateNewRecord() override;
    void OnLookupChange(uint32_t changeBits) override;
    void Print() override;
    bool CanPreview() const override { return true; }
    void Preview() override;
    void SaveAs() override {}
    bool OnCmdMsg(int id, ax::client::CCmdUI* ui) override;

    CTask* Task() const;

protected:
    bool BuildTemplate(int templateId, QSize* size) override;

private:
    QLineEdit* toDo_ = nullptr;
    QCheckBox* done_ = nullptr;
    QComboBox* priority_ = nullptr;
    CNVDateTimeCtrl* needBy_ = nullptr;
    QLineEdit* needByVersion_ = nullptr;
    CNVDateTimeCtrl* date_ = nullptr;
    QPlainTextEdit* description_ = nullptr;
    QWidget* priorityLabel_ = nullptr;
    int16_t kind_ = 2;
};

class CTaskViewWindow : public CItemDlgBase {
public:
    explicit CTaskViewWindow(CDBDoc* document);
    TView* GetView() override { return &view_; }
    CTaskView& TaskView() { return view_; }

private:
    CTaskView view_;
};
