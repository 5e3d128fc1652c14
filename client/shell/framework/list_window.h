// The base of every list window (one per record kind): an MDI child showing
// the kind's records as rows of the record list view, with a strip of four
// command buttons (View, Add, Edit, Delete) above it. The base keeps the
// title with its row and selection counts, reloads the list view from the
// document's list data without rebuilding unchanged rows, reacts to change
// notices and lookup changes, adds its record commands to the frame's Edit
// menu while it is active, and serves Select All, Refresh, Duplicate, Print,
// Print Preview and the two exports. Buttons, double clicks and Enter reach
// the window as command codes (HandleCommand: 1300 add, 30001 edit, 30002
// delete, 30003 view, 9002 the default action).
//
// The list data belongs to the document's record cache; the window only
// points to it. User-interface thread only.
#pragma once

#include <cstdint>
#include <string>

#include "client/shell/framework/t_window.h"

class CAdvDynamicArray;
class CAXRecordListData;
class CAXReportData;
class CChangeNotificationList;
class CDBDoc;
class CRecordListView;
class CRecordToTrackBaseView;
class QPushButton;

// The access bits that the server puts into each row of the filter and
// report list data for the current user (in the row's flags).
constexpr int32_t kAccessView = 1;
constexpr int32_t kAccessEdit = 2;
constexpr int32_t kAccessDelete = 4;
constexpr int32_t kAccessDuplicate = 8;
constexpr int32_t kAccessRun = 16;

// Keeps in ids (in order) those whose row of the list data has the access
// bit; an id without a row goes too. Nothing without list data.
void KeepPermittedRecords(const CAXRecordListData* data, CAdvDynamicArray& ids, int32_t bit);

class CRecordToTrackBaseWindow : public TWindow {
public:
    CRecordToTrackBaseWindow();
    ~CRecordToTrackBaseWindow() override;

    // --- slots
    // Enables View, Edit and Delete when there is a list view and buttons.
    virtual void UpdateCommandButtons();
    // "%s - (1 item, %d selected)" or "%s - (%d items, %d selected)".
    virtual void UpdateTitle();
    // Creates the window and gives the list data to the list view.
    virtual void AttachDocument(CDBDoc* document);
    // Brings the list view to the list data's row count, sorts and redraws.
    virtual void ReloadList();
    virtual void GetSelectedRecordIds(CAdvDynamicArray& ids);
    virtual int32_t GetRecordKind() const { return recordKind_; }
    virtual void Print();
    virtual void PrintPreview();
    // The report data of the print options (the rows as a list, or their
    // records in detail), owned by the caller; null for another choice.
    virtual CAXReportData* BuildReportData();
    virtual void TextExport();
    virtual void XmlExport();
    virtual void OnSelectionChanged();
    virtual void OnChangeNotifications(CChangeNotificationList* notices);
    virtual void OnLookupChange(uint32_t changeBits);
    virtual void Refresh();
    virtual void Duplicate();
    virtual void ViewSelected() {}
    virtual void EditSelected() {}
    virtual void DeleteSelected() {}
    // The code in the saved open-window record (and the strip's template).
    virtual int32_t GetWindowCode() const { return 0; }
    // The default action's button in bold (View, or Edit when the user holds
    // the right and double clicks edit); -1 does nothing.
    virtual void SetCaptionFonts(int32_t right);
    // Sets the title, kind, placement, template, help, buttons, list view
    // and list data of the class, then AttachDocument.
    virtual void Initialize(CDBDoc* document) = 0;
    // Record windows for the selection (0 add, 1 edit, 2 view).
    virtual void OpenSelected(int mode) {}
    // Inserts the record commands after Select All in the Edit menu.
    virtual void UpdateMenus();

    // The list data the window and its list view show (a new fetch).
    void TakeListData(CAXRecordListData* data);
    // Saves the placement, tells the window manager, saves changed column
    // settings, and closes.
    void Close() override;

    bool OnCmdMsg(int id, ax::client::CCmdUI* ui) override;

    CRecordListView* GetListView() const { return listView_; }
    CAXRecordListData* GetListData() const { return listData_; }
    CDBDoc* GetDocument() const { return document_; }
    const std::string& GetTitleText() const { return title_; }

    // The print options.
    uint8_t printGridLines = 1;
    uint8_t printSelectedOnly = 0;
    uint8_t printSeparatePages = 1;
    int16_t printKind = 1;

protected:
    // The start of every list window's Initialize: the document, title,
    // placement, the strip's template, icon and help; the strip's list view
    // with the list data fetched anew; the strip's four buttons.
    void StartListWindow(CDBDoc* document, CRecordToTrackBaseView& strip, const std::string& title,
                         const char* placementName, int viewTemplate, const char* helpTopic);
    // After change notices took rows out of the list data: the rows of
    // refetch fetched again and, when rows went, the list reloaded with the
    // selection kept.
    void ApplyRowChanges(CAdvDynamicArray& refetch, bool changed, const CAdvDynamicArray& selected);
    void OnMDIActivate(bool activate) override;
    // The record commands the kind adds between Duplicate and the second
    // separator (Transfer, Activate ...).
    virtual std::vector<int> KindMenuCommands() const;

    CRecordListView* listView_ = nullptr;
    CAXRecordListData* listData_ = nullptr;
    QPushButton* addButton_ = nullptr;
    QPushButton* viewButton_ = nullptr;
    QPushButton* editButton_ = nullptr;
    QPushButton* deleteButton_ = nullptr;
    CDBDoc* document_ = nullptr;
    std::string title_;
    int32_t recordKind_ = 0;
};

// The command strip of a list window: the four buttons (View 1028, Add
// 1029, Edit 1030, Delete 1031) above the list view (1035).
class CRecordToTrackBaseView : public TView {
public:
    CRecordToTrackBaseView();

    // The list control of the strip.
    virtual CRecordListView* GetListView() = 0;
    // The list stretches with the strip from now on.
    virtual void AttachListAnchor();
    // Enter: the owner's default action; other keys to the list view.
    virtual void HandleKey(QKeyEvent* event);

    void SetDocument(CDBDoc* document, int32_t recordKind);
    void OnAttach(TFrame* window) override;
    void OnInitialUpdate() override;

    QPushButton* GetButton(int id) const;
    // The tool tips of Add, View, Edit and Delete (term tokens replaced when shown).
    std::string addTip, viewTip, editTip, deleteTip;

protected:
    bool BuildTemplate(int templateId, QSize* size) override;
    void resizeEvent(QResizeEvent* event) override;
    CRecordToTrackBaseWindow* Owner() const;

    CDBDoc* document_ = nullptr;
    bool tipsCreated_ = false;
    bool listAnchored_ = false;
    QRect listInitial_;
    QPushButton* buttons_[4] = {};
};
