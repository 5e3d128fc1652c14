// The report record window: a report definition added, edited or viewed in
// a record window of the client's framework (item_dlg.h). The record view
// (CReportView, template 207) shows what every report has: its name (at most
// 32 characters), its title (at most 255) and its sharing, which only the
// report's owner sees and only a user with right 87 may change. Below them
// the tab control (1036) holds the tabs of one kind view (CReportViewBase),
// made for the report's kind (1 detail, 2 distribution, 3 list, 4 trend);
// the kind view passes every step of the record view's life to its tabs
// (CReportTab): attach, clear, load, save, validate, enable, pick lists,
// lookup changes and changes of what the report is on.
//
// Leaving a tab asks it first: a tab whose content is invalid keeps the user
// on it. In view mode the Print command prints the stored definition as a
// one-record detail report. The window manager creates the window for the
// record kind 'rprt' with the kind of a new report as its extra value.
// User-interface thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QWidget>

#include "client/shell/framework/item_dlg.h"

class CAXReportData;
class CDBDoc;
class CReport;
class CReportColumnFormatList;
class CReportView;
class CReportViewBase;
class QComboBox;
class QLabel;
class QLineEdit;

// A tab of a kind view. Every operation does nothing (Validate: true;
// SaveToReport: 0) unless a tab class says otherwise.
class CReportTab : public QWidget {
public:
    explicit CReportTab(QWidget* parent = nullptr) : QWidget(parent) {}

    virtual void SetReportView(CReportViewBase* view) { view_ = view; }
    virtual void SetDocument(CDBDoc* document) { document_ = document; }
    virtual void SetMode(int32_t mode) { mode_ = mode; }
    virtual void Attach(CDBDoc* document, int32_t mode);
    virtual void Refresh() {}
    virtual void ClearFields() {}
    virtual void LoadFromReport(CReport* report) {}
    virtual void OnLookupChange(uint32_t flags, CReport* report) {}
    virtual void EnableForMode() {}
    virtual int SaveToReport(CReport* report) { return 0; }
    virtual bool Validate() { return true; }
    virtual void FillLookupLists() {}
    virtual void OnReportOnChanged(int32_t value) {}
    virtual void OnLeave() {}
    virtual void OnEnter() {}

    CReportViewBase* GetReportView() const { return view_; }
    CDBDoc* GetDocument() const { return document_; }
    int32_t GetMode() const { return mode_; }
    // View mode, or edit mode while the kind view is read-only.
    bool IsTabReadOnly() const;

protected:
    CReportViewBase* view_ = nullptr;
    CDBDoc* document_ = nullptr;
    int32_t mode_ = 2;
};

// The kind view: owns the tabs of one report kind, which it puts into the
// record view's tab control, and passes the record view's steps to each of
// them in tab order.
class CReportViewBase : public QWidget {
public:
    explicit CReportViewBase(CReportView* owner);
    ~CReportViewBase() override;

    // Puts the kind's tabs into the record view's tab control.
    virtual void InitializeView() {}
    // Stores the four values, then attaches every tab.
    virtual void Attach(CDBDoc* document, int32_t mode, bool readOnly, int32_t kind);
    virtual void LoadFromReport(CReport* report);
    virtual int SaveToReport(CReport* report);
    virtual void ClearFields();
    // Every tab in order until one refuses; true with no tabs.
    virtual bool Validate();
    virtual void FillLookupLists();
    virtual bool IsReadOnly() const { return readOnly_ != 0; }
    virtual void EnableForMode();
    virtual int32_t GetReportKind() const { return kind_; }
    virtual void SetReportKind(int32_t kind) { kind_ = static_cast<int16_t>(kind); }
    virtual void RefreshTabs();
    // Selects the tab whose page it is; true when found.
    virtual bool SelectTabOfPage(CReportTab* page);
    // The loaded report's column formats: none here.
    virtual CReportColumnFormatList* GetColumnFormats() { return nullptr; }

    // What the report is on changed (record type or counted field).
    void BroadcastReportOn(int32_t value);
    void BroadcastLookupChange(uint32_t flags, CReport* report);
    // The tab control selected the tab at index: a current page that
    // refuses to be left is selected again; otherwise it is left and the new
    // page entered.
    void OnTabChanging(int index);

    // The tab page at index as a report tab, and the tabs in tab order.
    std::vector<CReportTab*> Tabs() const;
    CReportTab* GetCurrentPage() const { return current_; }
    CReportView* GetRecordView() const { return owner_; }
    // The record type the detail and list views noted (-1 none).
    int32_t GetNotedRecordType() const { return recordType_; }
    void NoteRecordType(int32_t type) { recordType_ = type; }
    CDBDoc* GetDocument() const { return document_; }
    int32_t GetMode() const { return mode_; }

protected:
    // Inserts a tab page into the record view's tab control and tells it its view.
    void AddTab(CReportTab* page, int templateId, const std::string& label);

    CReportView* owner_;
    CDBDoc* document_ = nullptr;
    int16_t mode_ = 2;
    int16_t kind_ = 0;
    uint8_t readOnly_ = 0;
    CReportTab* current_ = nullptr;
    // Detail and list views note the report's record type here (-1 none).
    int32_t recordType_ = -1;

private:
    bool reverting_ = false;
};

class CReportView : public CItemDlgView {
public:
    static constexpr int kTemplate = 207;
    static constexpr int kName = 1167;
    static constexpr int kShareLabel = 1584;
    static constexpr int kShare = 1022;
    static constexpr int kTitleLabel = 1044;
    static constexpr int kTitle = 1168;

    explicit CReportView(int32_t kind);
    ~CReportView() override;

    void AttachControls() override;
    QWidget* GetFirstFocusControl() override;
    // Modes 0 and 3 make a new report of the window's kind; then the owner
    // and sharing are noted and the framework's set-up runs.
    void SetupForItem(CDBDoc* document, int32_t mode, CAdvDynamicArray* navigation, int32_t index, bool ownsList,
                      int32_t extra) override;
    // The mode's prefix and the kind's name ("Edit List Report").
    std::string GetTitle(int32_t mode) override;
    void LoadControls() override;
    void StoreControls(CItemToTrack* record) override;
    void ResetControls() override { ClearControls(); }
    void ClearControls() override;
    // Name and title must hold more than spaces; then the kind view decides.
    bool Validate() override;
    bool IsModified() override;
    // Mode 0 after a save: a new empty report of the same kind.
    void PrepareNextAdd() override;
    void FillPickLists() override;
    void UpdateControlStates() override;
    void CreateNewRecord() override;
    void OnLookupChange(uint32_t changeBits) override;
    // The print options, then the stored definition run on the server as a
    // detail report of reports and printed, or shown (Preview).
    void Print() override;
    // The data of that run; null without a document or a definition.
    std::unique_ptr<CAXReportData> DefinitionReportData() const;
    bool CanPreview() const override { return true; }
    void Preview() override;
    void SaveAs() override {}
    // Print (57607) in view mode only; the rest as the base.
    bool OnCmdMsg(int id, ax::client::CCmdUI* ui) override;

    // The help page of the record window (the kind views name theirs).
    void SetKindHelpTopic(const char* topic);
    // Creates the kind view for the kind, or keeps the one there is.
    void ShowKindView(int32_t kind);

    CReport* Report() const;
    CReportViewBase* GetKindView() const { return kindView_.get(); }
    int32_t GetReportKind() const { return kind_; }
    QTabWidget* GetTabControl() const { return tabs_; }

protected:
    bool BuildTemplate(int templateId, QSize* size) override;

private:
    bool HasRight(int32_t right) const;

    int32_t kind_;
    int32_t noteOwner_ = 0;
    int16_t noteSharing_ = 3;
    std::unique_ptr<CReportViewBase> kindView_;
    QLineEdit* name_ = nullptr;
    QLabel* shareLabel_ = nullptr;
    QComboBox* share_ = nullptr;
    QLineEdit* title_ = nullptr;
};

// Placement "ReportViewPos"; kind 1 to 4 for a new report, 0 for a stored one.
class CReportViewWindow : public CItemDlgBase {
public:
    CReportViewWindow(CDBDoc* document, int32_t kind);

    TView* GetView() override { return &view_; }
    CReportView& ReportView() { return view_; }

private:
    CReportView view_;
};

namespace ax::client {
// Makes the kind view of one report kind inside the record view.
using ReportKindViewFactory = std::function<std::unique_ptr<CReportViewBase>(CReportView* owner)>;
// Installs the kind view of a report kind (1 to 4); an empty factory takes
// it back. A kind without one gets its own kind view (detail, distribution,
// list or trend; one without tabs for any other kind).
void SetReportKindView(int32_t kind, ReportKindViewFactory factory);
// The kind view for a report kind inside the record view.
std::unique_ptr<CReportViewBase> MakeReportKindView(int32_t kind, CReportView* owner);
}  // namespace ax::client
