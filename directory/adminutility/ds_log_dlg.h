// The directory admin program's server log window: the whole log fetched
// from the directory server, the entries that pass a filter by kind shown
// newest first, the selected entry's details, and deleting the whole log or
// the entries older than a chosen moment. The GUI thread only.
#pragma once

#include <memory>

#include "directory/adminutility/ds_dialog.h"
#include "directory/adminutility/ds_widgets.h"

class CDSLogMessage;
class CDSLogMessageList;
class QComboBox;
class QDateTimeEdit;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;

// A row that shows its log entry (owned by the window's log).
class CDSServerLogListViewItem : public CNVListViewItem {
public:
    CDSServerLogListViewItem(QTreeWidget* view, const CDSLogMessage* entry);
    QVariant data(int column, int role) const override;
    bool operator<(const QTreeWidgetItem& other) const override;
    // The text of a column: local date and time, level, error number,
    // message on one line, user.
    QString ColumnText(int column) const;
    const CDSLogMessage* Entry() const { return static_cast<const CDSLogMessage*>(GetItemData()); }
};

class CDSServerLogDlg : public CDSDialog {
public:
    // Fetches the log (saying so when it is empty).
    CDSServerLogDlg(CDSAdminDoc* doc, QWidget* parent);
    ~CDSServerLogDlg() override;

    virtual void RefreshLog(bool sayNoRecords);
    void slotDeleteAll();
    void slotDeleteByDate();
    void slotRefreshViewWithFilters(bool sayNoRecords = false);
    void slotListSelectionChanged();

    QComboBox *m_comboFilter, *m_comboFilterModifier;
    QLineEdit* m_lineeditRecords;
    QTreeWidget* m_listviewLogs;
    QLineEdit *m_lineeditLogDate, *m_lineeditLogLevel, *m_lineeditErrorNum, *m_lineeditUser;
    QPlainTextEdit* m_texteditLogMessage;
    QPushButton *m_buttonDeleteAll, *m_buttonDeleteByDate, *m_buttonClose;

private:
    std::unique_ptr<CDSLogMessageList> m_log;
};

// The question of DSDeleteLogByDate: the moment (local) before which entries go.
class CDSDeleteLogByDateDlg : public CDSDialog {
public:
    explicit CDSDeleteLogByDateDlg(QWidget* parent);
    QDateTimeEdit* m_datetimeDeleteOlderThan;
};
