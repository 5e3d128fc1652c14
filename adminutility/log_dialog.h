// The server log dialog of the admin utility ("Log", 137): the whole message
// log fetched once, filtered by level and sorted by a column here, the
// details of the selected entry, and the deletion of every entry or of every
// entry up to the end of a day (139), after which the log is fetched again.
// User-interface thread only.
#pragma once

#include <memory>

#include "client/shell/framework/help_dialog.h"

class CAXLogMessageFilteredList;
class CAXLogMessageList;
class CCustomListCtrl;
class CNVDateTime;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace ax::admin {
class CAdminConnection;
}

// "Delete Log Entries" (139): the day up to whose end the entries go.
class CLogDlgDF : public CHelpDialog {
public:
    explicit CLogDlgDF(QWidget* parent = nullptr);
    ~CLogDlgDF() override;
    int DoModal();
    void OnOk();
    // The cut-off OK took: the last second of the entered day (UTC).
    const CNVDateTime& CutOff() const { return *cutOff_; }

private:
    QLineEdit* date_;
    std::unique_ptr<CNVDateTime> cutOff_;
};

class CLogDlg : public CHelpDialog {
public:
    explicit CLogDlg(ax::admin::CAdminConnection& connection, QWidget* parent = nullptr);
    ~CLogDlg() override;

    // -1 when the log could not be fetched.
    int DoModal();

    // A click on the heading of a column (0-based).
    void OnColumnClick(int column);
    void OnDeleteAll();
    void OnDeleteByDate();

    const CAXLogMessageFilteredList& Shown() const { return *shown_; }
    CCustomListCtrl* GetList() const { return list_; }

private:
    bool Fetch();
    // Fetch and show; a failed fetch ends the dialog with -1.
    void Refetch();
    void ShowList();
    void ShowSelected();
    void SendDelete(bool all, const CNVDateTime* cutOff);

    ax::admin::CAdminConnection& connection_;
    std::unique_ptr<CAXLogMessageList> log_;
    std::unique_ptr<CAXLogMessageFilteredList> shown_;
    QComboBox* level_;
    QComboBox* mode_;
    CCustomListCtrl* list_;
    QLabel* count_;
    QLineEdit* date_;
    QLineEdit* levelText_;
    QLineEdit* error_;
    QPlainTextEdit* message_;
    QLineEdit* database_;
    QLineEdit* user_;
};
