// The test configuration windows: the list of the project's configurations
// (kind 'scfg', strip template 144, simple_list_window.h) and the record
// window (template 202) with its CPU and Peripherals pages
// (config_pages.h), whose "Capture Config" fills the configuration from
// this computer. User-interface thread only.
#pragma once

#include <cstdint>
#include <string>

#include "client/records/people/config_pages.h"
#include "client/records/people/simple_list_window.h"
#include "client/shell/framework/item_dlg.h"

class CSystem;
class QLineEdit;

class CSystemListWindow : public CSimpleListWindow {
public:
    CSystemListWindow();
};

class CSystemView : public CItemDlgView {
public:
    static constexpr int kTemplate = 202;
    static constexpr int kName = 1159;

    CSystemView();

    void AttachControls() override;
    QWidget* GetFirstFocusControl() override;
    void SetupForItem(CDBDoc* document, int32_t mode, CAdvDynamicArray* navigation, int32_t index,
                      bool ownsList, int32_t extra) override;
    std::string GetTitle(int32_t mode) override;
    void LoadControls() override;
    void StoreControls(CItemToTrack* record) override;
    void ResetControls() override { ClearControls(); }
    void ClearControls() override;
    bool Validate() override;
    bool IsModified() override;
    void PrepareNextAdd() override { CreateNewRecord(); }
    void FillPickLists() override {}
    void UpdateControlStates() override;
    void CreateNewRecord() override;
    void Print() override;
    bool CanPreview() const override { return true; }
    void Preview() override;
    void SaveAs() override {}
    bool OnCmdMsg(int id, ax::client::CCmdUI* ui) override;

    CSystem* Configuration() const;
    QWidget* Page(int templateId) const;

protected:
    bool BuildTemplate(int templateId, QSize* size) override;

private:
    QLineEdit* name_ = nullptr;
    CConfigPages pages_;
};

class CSystemViewWindow : public CItemDlgBase {
public:
    explicit CSystemViewWindow(CDBDoc* document);
    TView* GetView() override { return &view_; }
    CSystemView& SystemView() { return view_; }

private:
    CSystemView view_;
};
