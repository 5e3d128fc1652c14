// The outgoing mail queue dialog of the admin utility ("Outgoing Mail",
// 150): the mails the server has not been able to send yet, the recipients
// of the one selected, and the deletion or an immediate new attempt of the
// selected mails, after which the queue is fetched again.
// User-interface thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "client/shell/framework/help_dialog.h"

class CAXMailMessageList;
class CCustomListCtrl;
class QLabel;
class QPushButton;

namespace ax::admin {
class CAdminConnection;
}

class CMailDlg : public CHelpDialog {
public:
    explicit CMailDlg(ax::admin::CAdminConnection& connection, QWidget* parent = nullptr);
    ~CMailDlg() override;

    // -1 when the queue could not be fetched.
    int DoModal();

    void OnReattempt();
    void OnDelete();
    // Empties the list and fetches the queue again; a failure ends the dialog with -1.
    void OnRefresh();

    CCustomListCtrl* GetMessages() const { return messages_; }
    CCustomListCtrl* GetRecipients() const { return recipients_; }

private:
    bool Fetch();
    void Fill();
    void OnSelectionChanged();
    // The selected mails' ids; asks the question; sends the action (0 again, 1 delete).
    void Process(uint8_t action, const char* question);

    ax::admin::CAdminConnection& connection_;
    std::unique_ptr<CAXMailMessageList> queue_;
    std::vector<int32_t> selectedIds_;
    // The row whose recipients are shown (index + 1; -1 none), and whether the pane is cleared.
    int shownRow_ = -1;
    bool recipientsCleared_ = false;
    CCustomListCtrl* messages_;
    CCustomListCtrl* recipients_;
    QLabel* recipientsLabel_;
    QPushButton* reattempt_;
    QPushButton* delete_;
};
