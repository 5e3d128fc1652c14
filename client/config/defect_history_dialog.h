// "Delete Historical %DFUS_L% Info" (CDeleteDefectHistoryDlg, template 339):
// deletes the change history of defects on the server, of all defects, of
// the closed ones or of those selected in the defect list window, either
// all of it or only the entries dated up to and including a chosen day.
// Every deletion is asked first; the dialog stays open for more until
// "Close". User-interface thread only.
#pragma once

#include <cstdint>

#include "client/shell/framework/help_dialog.h"
#include "foundation/values/ax_datetime.h"

class CDBDoc;
class CNVDateTimeCtrl;
class QPushButton;
class QRadioButton;

namespace ax::client {

class CDeleteDefectHistoryDlg : public CHelpDialog {
public:
    static constexpr int kTemplate = 339;
    static constexpr int kRegardless = 1018;
    static constexpr int kByDate = 2083;
    static constexpr int kDate = 1629;
    static constexpr int kDeleteAll = 2084;
    static constexpr int kDeleteClosed = 2085;
    static constexpr int kDeleteSelected = 2086;
    // The scopes of the request: selected, closed, all.
    static constexpr int16_t kScopeSelected = 1;
    static constexpr int16_t kScopeClosed = 2;
    static constexpr int16_t kScopeAll = 3;

    explicit CDeleteDefectHistoryDlg(QWidget* parent = nullptr);

    void SetDocument(CDBDoc* document) { document_ = document; }
    // 3 without a document or its lookup; otherwise how it ended.
    int DoModal();

private:
    void OnRegardless();
    void OnByDate();
    void OnDateChanged();
    void OnDelete(int16_t scope);
    // Whether the defect list window has selected defects.
    bool AnySelected() const;

    CDBDoc* document_ = nullptr;
    CNVDate date_;
    QRadioButton* regardless_ = nullptr;
    QRadioButton* byDate_ = nullptr;
    CNVDateTimeCtrl* picker_ = nullptr;
    QPushButton* all_ = nullptr;
    QPushButton* closed_ = nullptr;
    QPushButton* selected_ = nullptr;
};

// Runs the dialog over the open document (the Tools menu command).
void RunDeleteDefectHistory(CDBDoc* document);

}  // namespace ax::client
