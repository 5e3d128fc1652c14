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

#include "client/shell/framework/list_window.h"
#include "client/shell/framework/record_list_view.h"

class CAdvDynamicArray;

class CReportListView : public CRecordListView {
public:
    static constexpr int kColumnMenu = 227;
    static constexpr int kContextMenu = 327;

    CReportListView();

    // Right 89 or 24; right 88 or 23.
    bool CanEdit() const;
    bool CanView() const;
    bool CanEditSelection() override { return CanEdit(); }
    bool CanViewSelection() override { return CanView(); }
    // "Report Actions": View, Edit and Delete Report, a separator, Duplicate Report.
    void OnBuildContextMenu(QMenu* menu) override;
    // The name order changed while the Owner column shows: every row again.
    void OnLookupChange(uint32_t changeBits) override;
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

class CReportListWindow : public CRecordToTrackBaseWindow {
public:
    static constexpr int kViewTemplate = 145;
    static constexpr int kCommandReapplyFonts = 1600;
    // The strip's codes of Print and Preview.
    static constexpr int kListPrint = 20022;
    static constexpr int kListPreview = 30000;

    CReportListWindow();

    // Caption "Reports", placement "ReportListPos", help "Aboutreports.html",
    // the list data fetched anew, the default button in bold.
    void Initialize(CDBDoc* document) override;
    // Add by right 22 alone; with a selection View by 88 or 23, Edit by 89
    // or 24, Delete by 90 or 25, and with 91 or 26 Preview, and Print when
    // there is a printer; nothing selected: only Add may be enabled.
    void UpdateCommandButtons() override;
    // 30003 view, 1300 add, 30001 edit, 30002 delete, 20022 print, 30000
    // preview, 9002 the default action, 1600 the button fonts; other codes
    // come back.
    int HandleCommand(int code, int argument) override;
    int32_t GetWindowCode() const override;
    TView* GetView() override { return &view_; }
    bool OnCmdMsg(int id, ax::client::CCmdUI* ui) override;

    // Mode 0: the report type dialog, then a new report of the chosen kind.
    // Modes 1 (edit) and 2 (view): record windows for the selection within
    // the rows' access bits and the server's hidden-field check.
    void OpenRecords(int mode);
    void OpenSelected(int mode) override { OpenRecords(mode); }
    void ViewSelected() override { OpenRecords(2); }
    void EditSelected() override { OpenRecords(1); }
    void DeleteSelected() override;
    void DuplicateSelected();
    void Duplicate() override { DuplicateSelected(); }
    // Run the first selected report (when its row has the run bit) and show
    // its output, or print it.
    void PreviewSelected();
    void PrintSelected();
    // The status-bar prompt of a command (term tokens replaced): "Duplicate
    // Report(s)" for Duplicate, none for the others.
    std::string GetMessageString(int id) const;
    void UpdateMenus() override;
    // View in bold, or Edit when the user may edit and double clicks edit.
    void ApplyDefaultButtonFont();

    bool HasRight(int32_t right) const;
    bool HasSelection() const;

private:
    // The refusal of one report that may not be opened in the mode: it names
    // a detail or list report's record type.
    std::string RefusalOfOne(int32_t reportId, int mode);
    // The first selected report when its row has the run bit; 0 (after the
    // refusal) when it has not, or nothing is selected (quietly).
    int32_t FirstRunnableSelection(bool print);

    CReportListCtrlView view_;
    QPushButton* printButton_ = nullptr;
    QPushButton* previewButton_ = nullptr;
};
