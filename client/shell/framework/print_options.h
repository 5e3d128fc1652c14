// What the list windows print with: the "Print Options" dialog of every list
// window, the report file that a template (model/record_form.h) expands for
// each record of a list ("Create report file from template"), and
// the report output window that previews and prints a list window's records
// (its list or their details, rendered as HTML by the report data).
// User-interface thread only.
#pragma once

#include "model/record_form.h"

#include <cstdint>
#include <memory>
#include <string>

#include <QDialog>

#include "client/shell/framework/t_window.h"

class CAXReportData;
class CDBDoc;
class CItemToTrack;
class CNVLookup;
class CRecordToTrackBaseWindow;
class QButtonGroup;
class QCheckBox;
class QPrinter;
class QPushButton;
class QRadioButton;
class QTextBrowser;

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

// The report output window of a list window's print and preview: the report
// data (owned) rendered as HTML.
class CItemReportBody : public TWindow {
public:
    CItemReportBody();
    ~CItemReportBody() override;

    // Takes the data over.
    void SetReportData(CAXReportData* data);
    CAXReportData* GetReportData() const { return data_; }
    void Initialize(CDBDoc* document, const std::string& title);
    // The report as HTML (empty without data).
    std::string RenderHtml() const;
    // Shows the report in the window placed at 25, 25 of the MDI area.
    bool Show(CDBDoc* document, const std::string& title, bool flag);
    // Prints the rendered report.
    void Print(QPrinter* printer);
    TView* GetView() override { return view_; }

private:
    class BodyView;
    CAXReportData* data_ = nullptr;
    CDBDoc* document_ = nullptr;
    TView* view_;
    QTextBrowser* browser_ = nullptr;
};

namespace ax::client {
// The list window's Print command: the options dialog, then a report file
// from a template, a print on the default printer, or a preview.
void RunListPrint(CRecordToTrackBaseWindow& window);
// A printer for the list window prints: the default printer, or a PDF file
// when AX_PRINT_TO_PDF names one (tests). Null when neither exists.
std::unique_ptr<QPrinter> MakeDefaultPrinter();
// The one-record detail report of a record window: the record as the cache
// holds it (the stored state, not the window's edits), else the shown one,
// with the local options' detail style sheet of the kind. Null when there
// is no record.
CItemReportBody* BuildRecordDetailBody(CDBDoc* document, int32_t kind, int32_t recordId, const CItemToTrack* shown);
// A record window's Print command: the options dialog preset to the detail
// report, then the body printed on the default printer under the title, or
// previewed (the preview owns it).
void RunRecordPrint(CDBDoc* document, int32_t kind, int32_t recordId, const CItemToTrack* shown,
                    const std::string& title);
void PreviewRecord(CDBDoc* document, int32_t kind, int32_t recordId, const CItemToTrack* shown,
                   const std::string& title);
// The body's print preview, titled "Print Preview [" + name + "]", shown in
// the MDI area there is (the preview owns the body, which goes when it
// cannot be shown); false when it was not shown. ShowPrintPreview hands it
// to the desktop's window manager, which keeps it among its windows; where
// the document has another manager (inside an IDE) it is shown all the same.
bool OpenPrintPreview(CDBDoc* document, CItemReportBody* body, const std::string& name);
void ShowPrintPreview(CDBDoc* document, CItemReportBody* body, const std::string& name);
}  // namespace ax::client
