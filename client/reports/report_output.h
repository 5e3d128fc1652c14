// The report output window (CReportBody): an HTML preview window that runs
// a stored report on the server, keeps the page (HTML) files and graphic
// files the run produced in the document's private temporary folder, shows
// the first page, saves the pages with their pictures where the user says,
// and prints.
//
// Calling order: construct, SetReportData, Initialize, then either
// ShowReport (the caller keeps the window when it answers true and closes it
// otherwise) or PrintReport followed by closing the window.
//
// Files: the window owns every file of its two lists and deletes those still
// listed when it goes. PrintReport hands its files to a print job on a
// thread of Qt's pool, which renders the first page to the printer (QPrinter; a
// PDF file when AX_PRINT_TO_PDF names one) and deletes the files when done;
// the job shares no object with any window, and an error it meets is shown
// on the user-interface thread.
//
// CItemReportBody is the same window made for one record or for a list
// window's rows: its report data carries the records (a list report of the
// rows, or a detail report of the records), which the server prepares for
// the requesting user; as a print preview it is titled "Print Preview [" +
// name + "]".
//
// Save As: the first page goes to the chosen path, page k (k >= 2) beside
// it as BASE_Page_k.html, graphic i as BASE_Graphic_i.EXT, all in the chosen
// folder; in every copy the temporary paths of the graphics and pages are
// replaced by the new relative names. User-interface thread only, except
// the print job.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "client/reports/html_preview.h"
#include "client/shell/document/db_doc.h"

class CAXReportData;
class QPrinter;

class CReportBody : public CHtmlPreviewWindow, public CDBDoc::ReportWindow {
public:
    CReportBody();
    // Deletes the files still listed and the report data.
    ~CReportBody() override;

    // Takes the data over.
    void SetReportData(CAXReportData* data);
    CAXReportData* GetReportData() override { return data_.get(); }
    // Stores the document, titles the window "Preview Report - " + text and
    // creates it hidden; Save As is allowed.
    bool Initialize(CDBDoc* document, const std::string& text);
    // Runs the report under "Preparing report..."; shows the first page in
    // the window at (25, 25) of the MDI area. False, with nothing shown,
    // when no page came ("An error occurred while generating the report."
    // when a received file cannot be read).
    bool ShowReport();
    // Runs the report and hands its files to a print job; the window's
    // lists are empty afterwards.
    void PrintReport();
    // The Save As command of the window and of its view's button.
    void SaveAs() override { SaveReportFiles(); }
    void SaveReportFiles();
    std::string GetTitleText() const override { return title_; }

    // The run's files, in the order received.
    void AddHtmlFile(const std::string& path) override { pages_.push_back(path); }
    void AddGraphFile(const std::string& path) override { graphics_.push_back(path); }
    const std::vector<std::string>& PageFiles() const { return pages_; }
    const std::vector<std::string>& GraphicFiles() const { return graphics_; }

private:
    void DeleteListedFiles();

    CDBDoc* document_ = nullptr;
    std::unique_ptr<CAXReportData> data_;
    std::vector<std::string> pages_;
    std::vector<std::string> graphics_;
    std::string title_;
};

// The report output window of the list and record windows' print and
// preview commands (print_options.h).
class CItemReportBody : public CReportBody {
public:
    CItemReportBody();

    // The print preview: runs the report (Initialize first) and shows it
    // under the title; false, with nothing shown, as ShowReport.
    bool Show(CDBDoc* document, const std::string& title, bool flag);
    std::string GetTitleText() const override;

private:
    std::string previewTitle_;
};

namespace ax::client {

class WindowInstallation;

// Runs the report of the data (taken over) and shows it in a new report
// output window; null when nothing was shown (the window and its files are
// gone then). The window manager's report window for stored reports.
CReportBody* OpenReportOutput(CDBDoc* document, CAXReportData* data);
// Runs the report of the data (taken over) and prints its first page on a
// print job; nothing without data.
void PrintReportOutput(CDBDoc* document, CAXReportData* data);
// The print preview of a list or record window's report data (taken over):
// a CItemReportBody initialised with the name, run and shown under
// "Print Preview [" + name + "]"; null when nothing was shown (the window
// and its files are gone then).
CItemReportBody* OpenItemReportPreview(CDBDoc* document, CAXReportData* data, const std::string& name);
// The print of a list or record window's report data (taken over): a
// CItemReportBody initialised with the name prints its first page.
void PrintItemReportOutput(CDBDoc* document, CAXReportData* data, const std::string& name);
// Installs both as the output of the list and record windows' print and
// preview commands (WindowInstallation::PrintOutput).
void InstallItemReportOutput(WindowInstallation& windows);
// Blocks until every print job started so far has ended and its thread has
// gone (program exit, a library's unloading, tests); the jobs' messages are
// then waiting in the event queue.
void WaitForReportPrintJobs();

}  // namespace ax::client
