// The user group windows: the list of the project's groups (kind 'ugrp',
// strip template 143, simple_list_window.h) and the group record window (template 155) with its
// tabs Users (members and pop-up flags), Command Security (the rights and
// workflow events by category), %DFUS_L% Security (work filter, own records
// only), Field Security (each defect field's level when adding and when
// editing) and Notes. The three security tabs exist only for a user with
// right 13.
//
// A group stores the rights it denies. The window edits the rights 1 to 131
// by category; whatever else the stored list denies (numbers this client
// does not know) is written back unchanged, so a save never grants a right
// by leaving it out. User-interface thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "client/records/people/simple_list_window.h"
#include "client/shell/framework/item_dlg.h"

class CUserGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;

class CUserGroupListWindow : public CSimpleListWindow {
public:
    CUserGroupListWindow();
};

// One workflow event of the Command Security tab.
struct GroupEventCommand {
    int32_t id;
    std::string name;
    bool allowed;
};

class CUserGroupView : public CItemDlgView {
public:
    static constexpr int kTemplate = 155;
    static constexpr int kName = 1059;
    static constexpr int kDescription = 1058;
    static constexpr int kCategories = 1135;
    static constexpr int kCommands = 1136;
    static constexpr int kEnableAll = 1133;
    static constexpr int kDisableAll = 1134;
    static constexpr int kFieldGroups = 1022;
    static constexpr int kAddList = 1608;
    static constexpr int kEditList = 1609;
    // The level buttons: Read/Write, Read Only, Hidden of the add list, then
    // of the edit list.
    static constexpr int kLevelButtons[6] = {1610, 1435, 1436, 1437, 1611, 1612};
    // Field ids of fields that are read-only by nature carry this bit.
    static constexpr uint32_t kReadOnlyByNature = 0x80000000u;

    CUserGroupView();

    void AttachControls() override;
    QWidget* GetFirstFocusControl() override;
    void SetupForItem(CDBDoc* document, int32_t mode, CAdvDynamicArray* navigation, int32_t index,
                      bool ownsList, int32_t extra) override;
    std::string GetTitle(int32_t mode) override;
    void LoadControls() override;
    void StoreControls(CItemToTrack* record) override;
    void ResetControls() override { ClearControls(); }
    void ClearControls() override;
    bool Validate() override { return true; }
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

    // Users tab.
    void AddMembers();
    void RemoveMembers();
    // Command Security tab: the category shown (1 to 11).
    void ShowCategory(int category);
    int ShownCategory() const { return category_; }
    void SetAllMarks(bool on);
    // Field Security tab: a level (0 read/write, 1 read only, 2 hidden) on
    // the selected rows of the add (kind 1) or edit (kind 2) list.
    void ApplyLevel(int16_t kind, int16_t level);
    void ShowFieldGroup(int index);

    bool HasSecurityTabs() const;
    CUserGroup* Group() const;
    QWidget* Page(int templateId) const;
    const std::vector<GroupEventCommand>& Events() const { return events_; }

protected:
    bool BuildTemplate(int templateId, QSize* size) override;

private:
    bool HasRight(int32_t right) const;
    void BuildEventCommands();
    void FillMembers();
    void ReadMarks();
    void ShowMarks();
    void FillFieldList(QTreeWidget* list, int16_t kind);
    void FillFilters(int32_t selected);

    QLineEdit* name_ = nullptr;
    QLineEdit* description_ = nullptr;
    QListWidget* available_ = nullptr;
    QListWidget* members_ = nullptr;
    QPushButton* add_ = nullptr;
    QPushButton* remove_ = nullptr;
    QCheckBox* usersInPopups_ = nullptr;
    QCheckBox* customersInPopups_ = nullptr;
    QListWidget* categories_ = nullptr;
    QListWidget* commands_ = nullptr;
    QPushButton* enableAll_ = nullptr;
    QPushButton* disableAll_ = nullptr;
    QCheckBox* onlyReported_ = nullptr;
    QComboBox* workFilter_ = nullptr;
    QComboBox* fieldGroups_ = nullptr;
    QPushButton* previousGroup_ = nullptr;
    QPushButton* nextGroup_ = nullptr;
    QTreeWidget* fieldLists_[2] = {};
    QPushButton* levels_[6] = {};
    QPlainTextEdit* notes_ = nullptr;

    // Granted flags of the rights 1 to 131 (index 0 unused).
    bool granted_[132] = {};
    std::vector<GroupEventCommand> events_;
    int category_ = 1;
};

class CUserGroupViewWindow : public CItemDlgBase {
public:
    explicit CUserGroupViewWindow(CDBDoc* document);
    TView* GetView() override { return &view_; }
    CUserGroupView& GroupView() { return view_; }

private:
    CUserGroupView view_;
};

// The right numbers of a category (1 to 11) in display order; empty for
// another number.
const std::vector<int32_t>& CategoryRights(int category);
// The denied rights a save writes: every number from 1 to 131 whose flag is
// clear, in ascending order, then the stored numbers outside 1 to 131 as
// they were.
std::vector<int32_t> DeniedRightsToSave(const bool granted[132], const std::vector<int32_t>& stored);
