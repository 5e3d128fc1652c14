// Two modal dialogs about the people of a project:
// - CActiveUsersDialog, "Logged In Users": the sessions that have the project
//   open (desktop and web), refreshed every five minutes and, after a
//   log-out, five times at two-second intervals; a user with the right to do
//   so logs other sessions out (never the own one);
// - CFindCustomerDlg, "Find Customer": customers (and optionally users)
//   searched on the server by the start or any part of their first name,
//   last name and company; the record id the user picks is the result.
// User-interface thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <QTimer>

#include "client/shell/framework/help_dialog.h"

class CAXDropdownData;
class CAXLookup;
class CDBDoc;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTreeWidget;

class CActiveUsersDialog : public CHelpDialog {
public:
    static constexpr int kTemplate = 197;
    static constexpr int kTimerId = 1971;
    static constexpr int kSlowIntervalMs = 300000;
    static constexpr int kFastIntervalMs = 2000;
    static constexpr int kFastRefreshes = 5;

    explicit CActiveUsersDialog(CDBDoc* document, bool mayLogOut, QWidget* parent = nullptr);
    ~CActiveUsersDialog() override;

    // Refreshes, starts the five-minute timer and runs the dialog.
    int DoModal();
    // Asks the server for the sessions; the lists stay as they were when it fails.
    void Refresh();
    // The list from the two session lists; "Log out User(s)" disabled.
    void FillList();
    // Log out is enabled with a selected entry other than the own session.
    void OnSelectionChanged();
    // Logs the selected sessions out, then refreshes fast.
    void OnLogOut();
    // One timer tick: refresh; after the last fast refresh the timer slows down.
    void OnTimer();

    QTimer& Timer() { return timer_; }
    int FastRefreshesLeft() const { return fastRefreshes_; }
    bool HasEntries() const { return hasEntries_ != 0; }

private:
    CDBDoc* document_;
    uint8_t mayLogOut_;
    uint8_t hasEntries_ = 0;
    int fastRefreshes_ = 0;
    std::unique_ptr<CAXDropdownData> userSessions_;
    std::unique_ptr<CAXDropdownData> webSessions_;
    QTimer timer_;
    QListWidget* list_;
    QPushButton* logOut_;
    QLabel* updated_;
};

class CFindCustomerDlg : public CHelpDialog {
public:
    static constexpr int kTemplate = 383;

    explicit CFindCustomerDlg(CDBDoc* document, QWidget* parent = nullptr);

    // Sets up the controls from the members and runs the dialog; the result
    // is -1 unless OK ended it.
    int DoModal();
    void InitDialog();
    // OK with a row selected; Find with a text and something to search.
    void UpdateControls();
    // Searches on the server and lists what it found.
    void OnFind();
    // With a selected row its id is the result and the dialog ends with OK.
    void OnOK();

    std::string okButtonText = "OK";
    uint8_t customersOnly = 0;
    uint8_t showCompany = 1;
    uint8_t includeCustomers = 1;
    uint8_t includeUsers = 0;
    int32_t result = -1;

private:
    CDBDoc* document_;
    CAXLookup* lookup_;
    QLineEdit* first_;
    QLineEdit* last_;
    QLineEdit* company_;
    QLabel* companyLabel_;
    QCheckBox* customers_;
    QCheckBox* users_;
    QLabel* include_;
    QComboBox* options_;
    QPushButton* find_;
    QTreeWidget* list_;
    QPushButton* ok_;
};
