// What the list and record windows print with: the "Print Options" dialog
// of every list window, the report file that a template (model/record_form.h)
// expands for each record of a list ("Create report file from template"),
// and the report data of a list window's rows (their list or their details)
// or of one record, which the report output of the report windows
// (client/reports: CItemReportBody) runs on the server and previews or
// prints. The report windows install that output (SetItemReportOutput,
// through WindowInstallation); without it a print or preview says that the
// report could not be made.
// User-interface thread only.
#pragma once

#include "model/record_form.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <QDialog>

#include "client/shell/framework/t_window.h"

class CAXReportData;
class CDBDoc;
class CItemToTrack;
class CNVLookup;
class CRecordToTrackBaseWindow;
class CReport;
class QButtonGroup;
class QCheckBox;
class QPrinter;
class QPushButton;
class QRadioButton;

// "Print Options" (template 238).
class CPrintListWindowDlg : public QDialog {
public:
    // The Preview button's answer.
    static constexpr int kPreview = 1301;

    explicit CPrintListWindowDlg(QWidget* parent = nullptr);

    int DoModal();

    int printGridLines = 1;
    int printSelectedOnly = 0;
    int printSeparatePages = 1;
    // 0 list, 1 detail, 2 report file from a template; -1 after construction.
    int printKind = -1;
    int hasSelection = 0;
    int printerAvailable = 0;

private:
    void LoadControls();
    void StoreControls();
    void OnKindChosen(int kind);

    QCheckBox* gridLines_;
    QCheckBox* selectedOnly_;
    QCheckBox* separatePages_;
    QRadioButton* kinds_[3];
    QPushButton* ok_;
    QPushButton* preview_;
};

namespace ax::client {
// The report output of the print and preview commands, installed by the
// report windows. preview: (document, report data taken over, name) -> the
// print preview window, the report run on the server and its first page
// shown, titled "Print Preview [" + name + "]"; null when nothing could be
// shown (the window and the data are gone then). print: (document, report
// data taken over, name) runs the report and prints its first page on the
// default printer.
struct ItemReportOutput {
    std::function<TWindow*(CDBDoc*, CAXReportData*, const std::string&)> preview;
    std::function<void(CDBDoc*, CAXReportData*, const std::string&)> print;
};
// Installs the output (an empty one takes it back); the one it replaced.
ItemReportOutput SetItemReportOutput(ItemReportOutput output);

// The report takes the local options' style sheet of its kind (a list
// report's, or the detail sheet of its record type); a host that keeps no
// local options gives it the kind's standard sheet.
void SetApplicationStyleSheet(CReport& report);

// The list window's Print command: the options dialog, then a report file
// from a template, a print on the default printer, or a preview.
void RunListPrint(CRecordToTrackBaseWindow& window);
// A printer for the list window prints: the default printer, or a PDF file
// when AX_PRINT_TO_PDF names one (tests). Null when neither exists.
std::unique_ptr<QPrinter> MakeDefaultPrinter();
// The one-record detail report data of a record window: the record as the
// cache holds it (the stored state, not the window's edits), else the shown
// one, with the local options' detail style sheet of the kind. Null when
// there is no record.
CAXReportData* BuildRecordDetailData(CDBDoc* document, int32_t kind, int32_t recordId,
                                     const CItemToTrack* shown);
// A record window's Print command: the options dialog preset to the detail
// report, then the report printed on the default printer under the title,
// or previewed.
void RunRecordPrint(CDBDoc* document, int32_t kind, int32_t recordId, const CItemToTrack* shown,
                    const std::string& title);
void PreviewRecord(CDBDoc* document, int32_t kind, int32_t recordId, const CItemToTrack* shown,
                   const std::string& title);
// The print preview of the report data (taken over; null does nothing),
// titled "Print Preview [" + name + "]", shown in the MDI area there is;
// null when it was not shown. ShowPrintPreview hands it to the desktop's
// window manager, which keeps it among its windows; where the document has
// another manager (inside an IDE) it is shown all the same.
TWindow* OpenPrintPreview(CDBDoc* document, CAXReportData* data, const std::string& name);
void ShowPrintPreview(CDBDoc* document, CAXReportData* data, const std::string& name);
// Prints the report data (taken over; null does nothing) under the name on
// the default printer; nothing, and no message, without a printer.
void PrintItemReport(CDBDoc* document, CAXReportData* data, const std::string& name);
}  // namespace ax::client
