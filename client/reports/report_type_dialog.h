// "Create Report" (template 206): which kind of report a new report is.
// The list offers "Detail" (1), "Distribution" (2), "List" (3) and "Trend"
// (4) in that order; Detail and List only to a user who may view at least
// one kind of record they report (rights 2, 57, 6, 10 or 15). The first
// entry is selected; OK makes its kind the chosen kind (-1 until then).
// F1 opens "Aboutreports.html". User-interface thread only.
#pragma once

#include <cstdint>

#include "client/shell/framework/help_dialog.h"

class CDBDoc;
class QComboBox;

class CReportTypeDlg : public CHelpDialog {
public:
    static constexpr int kTemplate = 206;
    static constexpr int kKindList = 1166;

    explicit CReportTypeDlg(CDBDoc* document, QWidget* parent = nullptr);

    int DoModal() { return RunModal(); }
    int32_t GetChosenKind() const { return chosenKind_; }
    QComboBox* Kinds() const { return kinds_; }

private:
    void OnOk();

    QComboBox* kinds_ = nullptr;
    int32_t chosenKind_ = -1;
};
