// The record windows of a project's people: the customer window (kind
// 'cust', template 262) and the user window (kind 'user', template 148).
// Both show the same person record: names, username and password, local or
// global, and the pages Info (group, phones, e-mail), Address (customers),
// CPU and Peripherals (the person's own test configuration), Notes,
// Statistics, History (customers: the defects the customer reported) and
// Display Settings (display_settings_tab.h). With right 126 the Notify page
// (second after Info and Address) edits the person's own notification
// rules, which are saved with the record, and tells why the person cannot
// be sent e-mail.
//
// Passwords are write-only: the server never sends a stored password (the
// record carries the unchanged marker), the password edit starts empty and
// masked, and the record sends a password only when one was typed.
// User-interface thread only.
#pragma once

#include <cstdint>
#include <string>

#include "client/records/people/config_pages.h"
#include "client/shell/framework/item_dlg.h"

class CCustomListCtrl;
class CDisplaySettingsTab;
class CUser;
namespace ax::client {
class CRuleConfigSelEventSubDlg;
}
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTreeWidget;

class CPersonView : public CItemDlgView {
public:
    static constexpr int kFirstName = 1040;
    static constexpr int kLastName = 1041;
    static constexpr int kUsername = 1042;
    static constexpr int kPassword = 1043;
    static constexpr int kUsernameLabel = 1044;
    static constexpr int kPasswordLabel = 1045;
    static constexpr int kLocal = 1018;
    static constexpr int kGlobal = 1019;
    static constexpr int kGroupLabel = 1392;

    explicit CPersonView(int32_t kind);

    // --- the record view's operations
    void AttachControls() override;
    QWidget* GetFirstFocusControl() override;
    void SetupForItem(CDBDoc* document, int32_t mode, CAdvDynamicArray* navigation, int32_t index,
                      bool ownsList, int32_t extra) override;
    // "Add Customer", "Edit User" ...
    std::string GetTitle(int32_t mode) override;
    void LoadControls() override;
    void StoreControls(CItemToTrack* record) override;
    void ResetControls() override;
    void ClearControls() override;
    bool Validate() override;
    bool IsModified() override;
    void PrepareNextAdd() override;
    void FillPickLists() override;
    void UpdateControlStates() override;
    void CreateNewRecord() override;
    void OnLookupChange(uint32_t changeBits) override;
    // The stored person as a one-record detail report: printed or previewed.
    void Print() override;
    bool CanPreview() const override { return true; }
    void Preview() override;
    bool OnCmdMsg(int id, ax::client::CCmdUI* ui) override;
    void SaveAs() override {}

    // "Capture Config": the operating system, its version, the CPU type,
    // the RAM and the printer of this computer into the CPU and Peripherals
    // pages.
    void FillFromThisComputer();
    // The Display Settings page's events (display_settings_tab.h codes).
    void OnDisplaySettingsEvent(int code);
    // Whether the person's display settings may be changed (the person is
    // not logged in, or the record is new).
    bool DisplaySettingsEditable() const { return extra_ == 1; }

    bool IsCustomerView() const;
    CUser* Person() const;
    CDisplaySettingsTab* DisplaySettingsPage() const { return display_; }
    // The Notify page's rule set panel; null without the page.
    ax::client::CRuleConfigSelEventSubDlg* NotifyRulesPanel() const;
    QWidget* Page(int templateId) const;

protected:
    bool BuildTemplate(int templateId, QSize* size) override;

private:
    bool HasRight(int32_t right) const;
    bool MayAdministerGlobalUsers() const;
    void OnLocalGlobal();
    void LoadStatistics(const CUser& person);
    void LoadHistory(const CUser& person);
    void OpenHistoryDefect();
    // Rebuilds the display settings lists (forced: the list windows and the
    // available columns too; current: keep the chosen list window).
    void RebuildDisplayLists(bool forced, bool current);
    void EnableDisplaySettings();
    void UpdateDisplayButtons();
    void ClearDisplayLists();
    int32_t SelectedDisplayKind() const;
    int32_t SelectedGroupId() const;
    // The Notify page from the record: the panel on its rules, the e-mail status.
    void LoadNotifyPage();
    // The Notify page's reason why no mail reaches the person, from the controls.
    void UpdateEmailStatus();

    // Header.
    QLineEdit* first_ = nullptr;
    QLineEdit* last_ = nullptr;
    QLineEdit* username_ = nullptr;
    QLineEdit* password_ = nullptr;
    QLabel* usernameLabel_ = nullptr;
    QLabel* passwordLabel_ = nullptr;
    QRadioButton* local_ = nullptr;
    QRadioButton* global_ = nullptr;
    // Info.
    QComboBox* group_ = nullptr;
    QLabel* groupLabel_ = nullptr;
    QComboBox* phoneType_[2] = {};
    QLineEdit* phone_[2] = {};
    QComboBox* emailType_ = nullptr;
    QLineEdit* email_ = nullptr;
    // Address (customers).
    QLineEdit* company_ = nullptr;
    QCheckBox* betaSite_ = nullptr;
    QPlainTextEdit* address_ = nullptr;
    CConfigPages config_;
    QPlainTextEdit* notes_ = nullptr;
    // Statistics: last logon, then the count values, then the last report.
    QLabel* lastLogon_ = nullptr;
    QLabel* counts_[6] = {};
    QLabel* lastReport_ = nullptr;
    QLabel* hoursFixing_ = nullptr;
    std::vector<std::pair<QLabel*, std::string>> termLabels_;
    CCustomListCtrl* history_ = nullptr;
    CDisplaySettingsTab* display_ = nullptr;
    QWidget* notifyPage_ = nullptr;
    ax::client::CRuleConfigSelEventSubDlg* notify_ = nullptr;
    QLabel* emailStatus_ = nullptr;

    // A password was typed since the record was loaded.
    bool passwordTyped_ = false;
    int32_t lastDisplayGroup_ = -2;
    int32_t loadedGroup_ = -1;
};

class CPersonViewWindow : public CItemDlgBase {
public:
    CPersonViewWindow(CDBDoc* document, int32_t kind);
    TView* GetView() override { return &view_; }
    CPersonView& PersonView() { return view_; }

private:
    CPersonView view_;
};
