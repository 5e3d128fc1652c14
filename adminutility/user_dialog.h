// The admin utility's users dialog ("Server Admin Utility Users", 135): the
// global users of the directory server on the left, the server's
// administrators on the right; users move between the two lists here and
// OK sends the administrators in one request. User-interface thread only.
#pragma once

#include <memory>

#include "client/shell/framework/help_dialog.h"

class CCustomListCtrl;
class CNVUserList;
class QPushButton;

namespace ax::admin {
class CAdminConnection;
}

class CUserDlg : public CHelpDialog {
public:
    explicit CUserDlg(ax::admin::CAdminConnection& connection, QWidget* parent = nullptr);
    ~CUserDlg() override;

    // -1 when the lists could not be fetched.
    int DoModal();
    void OnAdd();
    void OnRemove();
    void OnOk();

    CCustomListCtrl* GetAvailable() const { return available_; }
    CCustomListCtrl* GetAdmins() const { return admins_; }

private:
    // The selected users of from go to the front of to; then both lists refill.
    void MoveSelected(CCustomListCtrl* list, CNVUserList& from, CNVUserList& to);
    void Refill();
    void UpdateButtons();

    ax::admin::CAdminConnection& connection_;
    std::unique_ptr<CNVUserList> adminUsers_;
    std::unique_ptr<CNVUserList> availableUsers_;
    CCustomListCtrl* available_;
    CCustomListCtrl* admins_;
    QPushButton* add_;
    QPushButton* remove_;
};
