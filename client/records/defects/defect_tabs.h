// The tab pages and list controls of the defect record view (defect_view.h):
// the Detail page with the reported-by selector and its four inner pages,
// the Workflow page with the event list, the Workaround, Notify and History
// pages; the lists of a defect's events (CDefectEventTable), its change
// history (CDefectLogTable) and a reported-by record's attachments
// (CFileAttachmentTable). The pages hold no record data and decide nothing:
// each hands what happens on it to its view (CDefectView::OnTabEvent or a
// direct call), which refills their controls on every load.
// User-interface thread only.
#pragma once

#include <cstdint>
#include <string>

#include <QTreeWidget>
#include <QWidget>

#include "client/records/defects/attachments.h"

class CDBDoc;
class CDefect;
class CDefectHistoryEvent;
class CDefectView;
class CFieldSecurityList;
class CNVEvent;
class CWorkflow;
class QComboBox;
class CNVDateTimeCtrl;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class CAXSpinButtonCtrl;
class QTabWidget;

namespace ax::client {
// Codes the pages pass to the view.
constexpr int kTabFinderChanged = 4208;
constexpr int kTabRecordChosen = 4209;
constexpr int kTabNotifyAdd = 4210;
constexpr int kTabNotifyRemove = 4211;
constexpr int kTabViewConfiguration = 4212;
constexpr int kTabViewFinder = 4213;
constexpr int kTabFindCustomer = 4214;
constexpr int kTabSelectionChanged = 1502;
// Controls of the pages that the view and the tests reach.
constexpr int kCtlRecordSelector = 1081;
constexpr int kCtlRecordPosition = 1084;
constexpr int kCtlRecordSpin = 1310;
constexpr int kCtlNewReportedBy = 1309;
constexpr int kCtlRemoveReportedBy = 1311;
constexpr int kCtlInnerTabs = 1065;
constexpr int kCtlFoundBy = 1067;
constexpr int kCtlFoundDate = 2184;
constexpr int kCtlVersionEditable = 1070;
constexpr int kCtlVersionList = 1586;
constexpr int kCtlDescription = 1068;
constexpr int kCtlReproduced = 1085;
constexpr int kCtlSteps = 1071;
constexpr int kCtlConfiguration = 1072;
constexpr int kCtlOtherHwSw = 1074;
constexpr int kCtlAttachmentList = 1080;
constexpr int kCtlAttach = 1077;
constexpr int kCtlRemoveAttachment = 1078;
constexpr int kCtlViewAttachment = 1618;
constexpr int kCtlExtractAttachment = 1079;
constexpr int kCtlOpenAttachment = 1393;
constexpr int kCtlConfigureVersion = 1075;
constexpr int kCtlViewConfiguration = 2197;
constexpr int kCtlViewFinder = 2198;
constexpr int kCtlFindCustomer = 2199;
constexpr int kCtlEventList = 1085;
constexpr int kCtlEventNotesLabel = 1249;
constexpr int kCtlEventNotes = 1086;
constexpr int kCtlWorkaround = 1087;
constexpr int kCtlNotifyList = 1351;
constexpr int kCtlNotifyAdd = 1341;
constexpr int kCtlNotifyRemove = 1342;
constexpr int kCtlHistoryList = 2082;
}  // namespace ax::client

// The events of a defect: an attachment mark, "Action", "Date", "Who" and
// "Other Information"; each row's data is its event.
class CDefectEventTable : public QTreeWidget {
public:
    CDefectEventTable();
    // The document (lookup, field security) and the security set (1 adding, 2 otherwise).
    void Setup(CDBDoc* document, int16_t securitySet);
    int AddEvent(CNVEvent* event);
    CNVEvent* EventAt(int row) const;
    int FirstSelectedRow() const;
    // The texts of a row's columns (the first column is the attachment mark).
    std::string CellText(const CNVEvent& event, int column) const;
    bool HasAttachmentMark(const CNVEvent& event) const;
    // Widens the date column to its widest date (with its time), never
    // narrower than it is.
    void FitDateColumn();
    bool DateColumnFits() const { return columnWidth(2) >= sizeHintForColumn(2); }

private:
    CDBDoc* document_ = nullptr;
    int16_t securitySet_ = 1;
};

// The change history: "Date", "Who", "Information about the modification";
// a click on a column sorts by it, each click flipping the order.
class CDefectLogTable : public QTreeWidget {
public:
    static constexpr int kSortByDate = 1;
    static constexpr int kSortByUser = 2;
    static constexpr int kSortByText = 3;

    CDefectLogTable();
    void Setup(CDBDoc* document) { document_ = document; }
    // Refills from the defect's history with the kept sort.
    void Fill(const CDefect& defect);
    // A click on a column: its key, the order flipped, then sorted again.
    void OnColumnClick(int column);
    int GetSortKey() const { return sortKey_; }
    int GetSortOrder() const { return sortOrder_; }
    std::string CellText(const CDefectHistoryEvent& entry, int column) const;

private:
    CDBDoc* document_ = nullptr;
    const CDefect* shown_ = nullptr;
    int sortKey_ = kSortByDate;
    int sortOrder_ = 2;
};

// A reported-by record's attachments: "File Name", "Last Modified", "Size".
class CFileAttachmentTable : public CFileAttachmentsTable {
public:
    CFileAttachmentTable();
};

// The Detail page (template 157): the record selector and the inner pages.
class CDefectDetailWnd : public QWidget {
public:
    explicit CDefectDetailWnd(CDefectView* view);

    QComboBox* selector = nullptr;
    QLabel* position = nullptr;
    CAXSpinButtonCtrl* spin = nullptr;
    QPushButton* newRecord = nullptr;
    QPushButton* removeRecord = nullptr;
    QTabWidget* inner = nullptr;
    QWidget* pages[4] = {};
    // Page 0.
    QLabel* foundByLabel = nullptr;
    QComboBox* foundBy = nullptr;
    QPushButton* viewFinder = nullptr;
    QPushButton* findCustomer = nullptr;
    QLabel* dateLabel = nullptr;
    CNVDateTimeCtrl* foundDate = nullptr;
    QLabel* versionLabel = nullptr;
    QComboBox* versionEditable = nullptr;
    QComboBox* versionList = nullptr;
    QPushButton* configureVersion = nullptr;
    QLabel* descriptionLabel = nullptr;
    QPlainTextEdit* description = nullptr;
    // Page 1.
    QLabel* reproducedLabel = nullptr;
    QComboBox* reproduced = nullptr;
    QLabel* stepsLabel = nullptr;
    QPlainTextEdit* steps = nullptr;
    // Page 2.
    QLabel* configurationLabel = nullptr;
    QComboBox* configuration = nullptr;
    QPushButton* viewConfiguration = nullptr;
    QLabel* otherLabel = nullptr;
    QPlainTextEdit* other = nullptr;
    // Page 3.
    CFileAttachmentTable* attachments = nullptr;
    QPushButton* attach = nullptr;
    QPushButton* removeAttachment = nullptr;
    QPushButton* viewAttachment = nullptr;
    QPushButton* extractAttachment = nullptr;
    QPushButton* openAttachment = nullptr;

private:
    CDefectView* view_;
};

class CWorkFlowTab : public QWidget {
public:
    explicit CWorkFlowTab(CDefectView* view);
    CDefectEventTable* events = nullptr;
    QLabel* notesLabel = nullptr;
    QPlainTextEdit* notes = nullptr;
};

class CWorkaroundTab : public QWidget {
public:
    CWorkaroundTab();
    QLabel* label = nullptr;
    QPlainTextEdit* workaround = nullptr;
};

class CNotifyTab : public QWidget {
public:
    explicit CNotifyTab(CDefectView* view);
    QLabel* label = nullptr;
    QListWidget* list = nullptr;
    QPushButton* add = nullptr;
    QPushButton* remove = nullptr;
};

class CHistoryTab : public QWidget {
public:
    CHistoryTab();
    QLabel* labels[5] = {};
    QLabel* values[5] = {};
    CDefectLogTable* history = nullptr;
};
