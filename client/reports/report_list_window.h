// The report list window: the project's report definitions in a list window
// of their own (window code 'rprt', strip template 145) with six command
// buttons: View, Add, Edit and Delete as every list window has, and Print
// and Preview, which run the first selected report on the server and print
// or show its output. Adding asks for the kind of report first (the report
// type dialog).
//
// Each row of the report list data carries the current user's access bits
// for that report (1 view, 2 edit, 4 delete, 8 duplicate, 16 run), filled by
// the server: the rights enable the commands, the bits decide which of the
// selected reports each command may touch, with a message for the others.
// Reports opened for viewing or editing are checked once more by the server
// (request 160): those that show fields the user's group hides are dropped.
// The window manager keeps at most one. User-interface thread only.
#pragma once

#include <cstdint>
#include <string>

#include "client/shell/framework/access_list_window.h"

class CAdvDynamicArray;

class CReportListView : public CAccessListView {
public:
    static constexpr int kColumnMenu = 227;
    static constexpr int kContextMenu = 327;

    // Rights 88 or 23 view, 89 or 24 edit.
    CReportListView();
};

// The strip: the four buttons of every list window, then Print (1032) and
// Preview (1033), which keep their distance from the right edge.
class CReportListCtrlView : public CRecordToTrackBaseView {
public:
    static constexpr int kPrint = 1032;
    static constexpr int kPreview = 1033;

    CReportListCtrlView();
    CRecordListView* GetListView() override { return &list_; }
    void OnInitialUpdate() override;

protected:
    bool BuildTemplate(int templateId, QSize* size) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    CReportListView list_;
    QPushButton* print_ = nullptr;
    QPushButton* preview_ = nullptr;
    QRect printInitial_;
    QRect previewInitial_;
};

// Caption "Reports", placement "ReportListPos", help "Aboutreports.html".
// Add by right 22 alone; View by 88 or 23, Edit by 89 or 24, Delete by 90
// or 25, Duplicate by 92 or 54.
class CReportListWindow : public CAccessListWindow {
public:
    static constexpr int kViewTemplate = 145;
    // The strip's codes of Print and Preview.
    static constexpr int kListPrint = 20022;
    static constexpr int kListPreview = 30000;

    CReportListWindow();

    // The list window's start, then Print and Preview.
    void Initialize(CDBDoc* document) override;
    // The list window's buttons; with a selection and 91 or 26 Preview, and
    // Print when there is a printer; nothing selected: neither.
    void UpdateCommandButtons() override;
    // 20022 print, 30000 preview, then the list window's codes.
    int HandleCommand(int code, int argument) override;
    int32_t GetWindowCode() const override;
    // The list window's commands; Duplicate (without a menu item) only with
    // a selection and the right.
    bool OnCmdMsg(int id, ax::client::CCmdUI* ui) override;

    // Run the first selected report (when its row has the run bit) and show
    // its output, or print it.
    void PreviewSelected();
    void PrintSelected();

protected:
    CRecordToTrackBaseView& Strip() override { return view_; }
    // The report type dialog, then a new report of the chosen kind.
    void AddRecord() override;
    // The server's check: reports that show fields the user's group hides go.
    void KeepOpenable(CAdvDynamicArray& ids) override;
    // Names a detail or list report's record type.
    std::string RefusalOfOne(int32_t reportId, int mode) override;

private:
    // The first selected report when its row has the run bit; 0 (after the
    // refusal) when it has not, or nothing is selected (quietly).
    int32_t FirstRunnableSelection(bool print);

    CReportListCtrlView view_;
    QPushButton* printButton_ = nullptr;
    QPushButton* previewButton_ = nullptr;
};
