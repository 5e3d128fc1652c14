/*
 * Builds the pages of a defect window and the tables shown on them. The page constructors create
 * the controls, keep them in members and lay them out; user actions on them are passed on to
 * CDefectView, which does the work. The event and history tables turn model objects into text
 * rows, taking names from the document's lookup and, for events, also applying its field security
 * and workflow. Both keep bare pointers to those model objects, so the model has to outlive the
 * rows. CDefectEventTable needs Setup before its first row, because cell texts are computed once,
 * when a row is added.
 */
#include "client/records/defects/defect_tabs.h"

#include <algorithm>
#include <vector>

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

#include "client/records/defects/defect_controls.h"
#include "client/records/defects/defect_view.h"
#include "client/shell/controls/basic_controls.h"
#include "client/shell/controls/date_time_ctrl.h"
#include "client/shell/document/db_doc.h"
#include "client/shell/framework/commands.h"
#include "client/shell/services/ansi_text.h"
#include "model/defect.h"
#include "model/defect_workflow.h"
#include "model/event.h"
#include "model/field_security.h"
#include "model/history.h"
#include "model/lookup.h"
#include "model/workflow.h"

using namespace ax::client;

namespace {

// Creates a control under its parent and gives it its id in one expression, so the typed pointer
// can go straight into a member. The parent deletes the control, as usual in Qt; the members are
// plain references to it.
template <class T>
T* Make(QWidget* parent, int id) {
    return Named(new T(parent), id);
}

// The text is read as Latin-1, one byte per character, so a UTF-8 literal with characters beyond
// ASCII would show wrongly here.
QLabel* Label(QWidget* parent, int id, const char* text) {
    return Named(new QLabel(QString::fromLatin1(text), parent), id);
}

QPushButton* Button(QWidget* parent, int id, const char* text) {
    return Named(new QPushButton(QString::fromLatin1(text), parent), id);
}

// The paper clip of rows and pages with attachments.
QIcon AttachmentIcon() {
    // Painted on first use and then shared by the rows. A QPixmap needs the running GUI
    // application, so the picture cannot be made during static initialization; the null test tells
    // the first call from later ones.
    static QIcon icon;
    if (!icon.isNull()) return icon;
    QPixmap picture(14, 14);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(80, 80, 80), 1.5));
    // The outline spans x from 4 to 9, so the line below, at 4 + 5 / 2 = 6.5, runs down its
    // middle.
    painter.drawRoundedRect(QRectF(4, 1.5, 5, 11), 2.5, 2.5);
    painter.drawLine(QPointF(6.5, 4), QPointF(6.5, 10));
    icon = QIcon(picture);
    return icon;
}

}  // namespace

// ---------------------------------------------------------------- event list

CDefectEventTable::CDefectEventTable() {
    setObjectName(ControlName(kCtlEventList));
    setRootIsDecorated(false);
    // One row at a time, so the notes and the edit command of the workflow page refer to a single
    // event.
    setSelectionMode(QAbstractItemView::SingleSelection);
    setColumnCount(5);
    setHeaderLabels({QString(), QStringLiteral("Action"), QStringLiteral("Date"), QStringLiteral("Who"),
                     QStringLiteral("Other Information")});
    // Column 0 has no title and carries only the attachment icon, hence its 20 pixels. The date
    // column starts at 67 and can be widened later by FitDateColumn.
    const int widths[5] = {20, 53, 67, 114, 228};
    for (int c = 0; c < 5; ++c) setColumnWidth(c, widths[c]);
}

// Call it before AddEvent: rows already in the table keep the texts made with the earlier document
// and security set. The document is not owned and may be null; CellText then falls back to fixed
// words and hides nothing.
void CDefectEventTable::Setup(CDBDoc* document, int16_t securitySet) {
    document_ = document;
    securitySet_ = securitySet;
}

// Only ever widens. With the column at 67, a content hint of 90 makes it 90, while a hint of 50
// leaves it at 67. It measures the rows present, so it belongs after they have been added.
void CDefectEventTable::FitDateColumn() {
    setColumnWidth(2, std::max(columnWidth(2), sizeHintForColumn(2)));
}

bool CDefectEventTable::HasAttachmentMark(const CNVEvent& event) const {
    return event.CountLiveAttachments() > 0;
}

// Makes the text of one cell from the event and the document's tables, each of which may be
// missing. A hidden date or user gives an empty cell, not a substitute word, so a reader can tell
// it from an unknown user.
std::string CDefectEventTable::CellText(const CNVEvent& event, int column) const {
    CAXLookup* lookup = document_ != nullptr ? document_->GetLookup() : nullptr;
    const CFieldSecurityList* security = document_ != nullptr ? document_->GetFieldSecurity() : nullptr;
    const CWorkflow* workflow = document_ != nullptr ? document_->GetDefectWorkflow() : nullptr;
    auto hidden = [&](int32_t part) {
        // The security key packs the event definition into the upper 16 bits and the part into the
        // lower 16: definition 3 with a part numbered 2 gives 3 * 65536 + 2 = 196610. Without a
        // security list nothing counts as hidden.
        return security != nullptr &&
               security->GetFieldSecurity((event.m_definitionId << 16) | part, securitySet_) == kFieldHidden;
    };
    switch (column) {
        case 1: {
            std::string name = workflow != nullptr ? StdString(workflow->GetEventName(event.m_definitionId))
                                                   : std::string("Unknown Event");
            // Both -1 and 0 mean that the event has no parent. Any other parent id puts two
            // underscores before the name, which marks the child event in a table whose rows are
            // all top-level.
            return event.m_parentId != -1 && event.m_parentId != 0 ? "__" + name : name;
        }
        case 2: return hidden(CEventDefinition::kPartDate) ? std::string() : ShortDateText(event.m_date);
        case 3: {
            // Tested before anything else, so that the word for the system user does not appear in
            // a hidden cell either.
            if (hidden(CEventDefinition::kPartBy)) return {};
            // The user id -2 stands for the program itself and is not looked up. For other ids a
            // missing lookup or an empty name ends as "Unknown".
            if (event.m_byUser == -2) return "System";
            CAXString name;
            if (lookup != nullptr) lookup->FormatUserName(name, event.m_byUser);
            return name.IsEmpty() ? std::string("Unknown") : StdString(name);
        }
        case 4: {
            CAXString summary;
            event.FormatSummaryLine(summary, lookup, security, 0, workflow);
            return StdString(summary);
        }
        // Column 0 lands here: it shows an icon, set by AddEvent, and no text.
        default: return {};
    }
}

// Appends a row for the event and returns its index. The event must not be null, as it is
// dereferenced at once. Later changes to the event do not reach the row, whose texts are copies.
int CDefectEventTable::AddEvent(CNVEvent* event) {
    auto* item = new QTreeWidgetItem(this);
    if (HasAttachmentMark(*event)) item->setIcon(0, AttachmentIcon());
    for (int c = 1; c < 5; ++c) item->setText(c, FromAnsi(CellText(*event, c)));
    // The row remembers the event's address as an integer, which EventAt turns back into a
    // pointer. The table does not own the event; once it is deleted or moved, the row must go too,
    // or EventAt would return a dangling pointer.
    item->setData(0, Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(event)));
    return indexOfTopLevelItem(item);
}

// Null for a negative row and for one past the end, so the -1 that FirstSelectedRow returns for an
// empty selection can be passed in directly.
CNVEvent* CDefectEventTable::EventAt(int row) const {
    const QTreeWidgetItem* item = row >= 0 ? topLevelItem(row) : nullptr;
    return item != nullptr ? reinterpret_cast<CNVEvent*>(item->data(0, Qt::UserRole).value<quintptr>()) : nullptr;
}

// Returns the lowest selected row, or -1 when nothing is selected. Qt does not promise
// selectedItems() in row order, so the minimum is searched: rows 4 and 2 would give 2.
int CDefectEventTable::FirstSelectedRow() const {
    int first = -1;
    for (QTreeWidgetItem* item : selectedItems()) {
        const int row = indexOfTopLevelItem(item);
        if (first < 0 || row < first) first = row;
    }
    return first;
}

// ---------------------------------------------------------------- history

CDefectLogTable::CDefectLogTable() {
    setObjectName(ControlName(kCtlHistoryList));
    setRootIsDecorated(false);
    setColumnCount(3);
    setHeaderLabels({QStringLiteral("Date"), QStringLiteral("Who"), QStringLiteral("Information about the modification")});
    setColumnWidth(0, 116);
    setColumnWidth(1, 110);
    setColumnWidth(2, 256);
    // The header emits sectionClicked only when its sections are clickable. Qt's own sorting stays
    // off, since it would order the dates by their displayed text; Fill does the ordering instead.
    header()->setSectionsClickable(true);
    connect(header(), &QHeaderView::sectionClicked, this, [this](int column) { OnColumnClick(column); });
}

std::string CDefectLogTable::CellText(const CDefectHistoryEvent& entry, int column) const {
    switch (column) {
        case 0: {
            CAXString text;
            // An unset date leaves the text empty.
            if (entry.m_date.IsSet()) entry.m_date.FormatLocalDateTime(text, false, false);
            return StdString(text);
        }
        case 1: {
            CAXString name;
            if (document_ != nullptr && document_->GetLookup() != nullptr)
                document_->GetLookup()->FormatUserName(name, entry.m_userId);
            return name.IsEmpty() ? std::string("Unknown") : StdString(name);
        }
        case 2: return StdString(entry.m_text);
        default: return {};
    }
}

// Rebuilds all rows from the defect's history in the current sort order. The defect's address is
// kept so that a header click can fill the table again; the defect must therefore stay alive until
// another one is filled in or the table is gone.
void CDefectLogTable::Fill(const CDefect& defect) {
    shown_ = &defect;
    clear();
    std::vector<const CDefectHistoryEvent*> entries;
    // History positions count from 1 up to and including the count. Positions that yield null are
    // skipped, so there can be fewer rows than the count.
    for (int32_t i = 1; i <= defect.GetHistoryCount(); ++i)
        if (const CDefectHistoryEvent* e = defect.GetHistoryAt(i)) entries.push_back(e);
    const int key = sortKey_;
    // User and text are compared as they are displayed, so entries sort by the user's formatted
    // name and not by the id.
    auto keyText = [this, key](const CDefectHistoryEvent* e) { return CellText(*e, key == kSortByUser ? 1 : 2); };
    // A stable sort keeps entries with equal keys in history order, for instance several changes
    // by one user.
    std::stable_sort(entries.begin(), entries.end(), [&](const CDefectHistoryEvent* a, const CDefectHistoryEvent* b) {
        int order = 0;
        if (key == kSortByDate)
            order = a->m_date.Compare(b->m_date, true);
        else
            order = keyText(a).compare(keyText(b)) < 0 ? -1 : keyText(a) == keyText(b) ? 0 : 1;
        // Equal entries give false in both directions, as a sort predicate must. Descending order
        // is thus not the exact reverse of ascending: ties keep their history order in both.
        return sortOrder_ == 2 ? order > 0 : order < 0;
    });
    for (const CDefectHistoryEvent* e : entries) {
        auto* item = new QTreeWidgetItem(this);
        for (int c = 0; c < 3; ++c) item->setText(c, FromAnsi(CellText(*e, c)));
    }
    header()->setSortIndicatorShown(true);
    // Sort keys run from 1 to 3 and header sections from 0 to 2, so key 3 puts the arrow on
    // section 2. Setting the indicator does not emit sectionClicked, so this does not lead back
    // into OnColumnClick.
    header()->setSortIndicator(key - 1, sortOrder_ == 2 ? Qt::DescendingOrder : Qt::AscendingOrder);
}

// The direction flips with every valid click, also when the column changes: from order 1, a click
// on the user column sorts descending, and a following click on the text column sorts ascending.
// Before the first Fill the choice is only remembered.
void CDefectLogTable::OnColumnClick(int column) {
    if (column < 0 || column > 2) return;
    sortKey_ = column + 1;
    sortOrder_ = sortOrder_ == 1 ? 2 : 1;
    if (shown_ != nullptr) Fill(*shown_);
}

// ---------------------------------------------------------------- attachments of a record

CFileAttachmentTable::CFileAttachmentTable() {
    setHeaderLabels({QStringLiteral("File Name"), QStringLiteral("Last Modified"), QStringLiteral("Size")});
    WidenColumnsToTexts(this);
}

// ---------------------------------------------------------------- pages

CDefectDetailWnd::CDefectDetailWnd(CDefectView* view) : view_(view) {
    setObjectName(ControlName(157));
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout();
    top->addWidget(Label(this, 1606, "Current Report:"));
    selector = Make<QComboBox>(this, kCtlRecordSelector);
    selector->setMinimumWidth(220);
    top->addWidget(selector, 1);
    position = Named(new QLabel(QStringLiteral("1 of 1"), this), kCtlRecordPosition);
    top->addWidget(position);
    spin = Make<CAXSpinButtonCtrl>(this, kCtlRecordSpin);
    spin->SetFieldName("Current Report");
    // QSpinBox starts at 0, so this range moves the value to 1 and emits valueChanged. The signal
    // is connected further down, which keeps this starting step from reaching the view. The range
    // agrees with the "1 of 1" beside it.
    spin->setRange(1, 1);
    spin->setFixedWidth(44);
    top->addWidget(spin);
    newRecord = Button(this, kCtlNewReportedBy, "New");
    removeRecord = Button(this, kCtlRemoveReportedBy, "Remove");
    top->addWidget(newRecord);
    top->addWidget(removeRecord);
    layout->addLayout(top);
    inner = Make<QTabWidget>(this, kCtlInnerTabs);
    layout->addWidget(inner, 1);

    // Page 0: who found it, when, in which version, and how.
    pages[0] = Named(new QWidget(), 160);
    auto* p0 = new QGridLayout(pages[0]);
    foundByLabel = Label(pages[0], 1588, "%FNDB_L%:");
    foundBy = Make<QComboBox>(pages[0], kCtlFoundBy);
    viewFinder = Button(pages[0], kCtlViewFinder, "");
    viewFinder->setIcon(style()->standardIcon(QStyle::SP_FileDialogInfoView));
    findCustomer = Button(pages[0], kCtlFindCustomer, "");
    findCustomer->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    auto* finder = new QHBoxLayout();
    finder->addWidget(foundBy, 1);
    finder->addWidget(viewFinder);
    finder->addWidget(findCustomer);
    p0->addWidget(foundByLabel, 0, 0);
    p0->addLayout(finder, 0, 1);
    dateLabel = Label(pages[0], 1538, "%DATE_L%:");
    foundDate = Make<CNVDateTimeCtrl>(pages[0], kCtlFoundDate);
    SetupDatePicker(foundDate, false);
    dateLabel->setBuddy(foundDate);
    p0->addWidget(dateLabel, 0, 2);
    p0->addWidget(foundDate, 0, 3);
    versionLabel = Label(pages[0], 1537, "%VERS_L%:");
    // Two boxes for the version share one grid cell: the first accepts typed text, the second only
    // its listed entries. Code that reads or fills the version has to consider both.
    versionEditable = Make<QComboBox>(pages[0], kCtlVersionEditable);
    versionEditable->setEditable(true);
    versionList = Make<QComboBox>(pages[0], kCtlVersionList);
    configureVersion = Button(pages[0], kCtlConfigureVersion, "");
    configureVersion->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    auto* version = new QHBoxLayout();
    version->addWidget(versionEditable, 1);
    version->addWidget(versionList, 1);
    version->addWidget(configureVersion);
    p0->addWidget(versionLabel, 1, 0);
    p0->addLayout(version, 1, 1);
    descriptionLabel = Label(pages[0], 1589, "%DESC_L%:");
    description = Make<QPlainTextEdit>(pages[0], kCtlDescription);
    p0->addWidget(descriptionLabel, 2, 0, 1, 4);
    p0->addWidget(description, 3, 0, 1, 4);
    // The description's row takes all spare height; without this the rows above would spread out
    // as the window grows.
    p0->setRowStretch(3, 1);
    p0->setColumnStretch(1, 1);

    // Page 1: reproduction.
    pages[1] = Named(new QWidget(), 161);
    auto* p1 = new QGridLayout(pages[1]);
    reproducedLabel = Label(pages[1], 1590, "%REPR_L%:");
    reproduced = Make<QComboBox>(pages[1], kCtlReproduced);
    stepsLabel = Label(pages[1], 1591, "%STEP_L%:");
    steps = Make<QPlainTextEdit>(pages[1], kCtlSteps);
    p1->addWidget(reproducedLabel, 0, 0);
    p1->addWidget(reproduced, 0, 1);
    p1->addWidget(stepsLabel, 1, 0, 1, 3);
    p1->addWidget(steps, 2, 0, 1, 3);
    p1->setRowStretch(2, 1);
    // Column 2 has no control of its own, only the rows that span it. Giving it the spare width
    // keeps the box beside its label at its natural size.
    p1->setColumnStretch(2, 1);

    // Page 2: the computer.
    pages[2] = Named(new QWidget(), 162);
    auto* p2 = new QGridLayout(pages[2]);
    configurationLabel = Label(pages[2], 1592, "%TCFG_L%:");
    configuration = Make<QComboBox>(pages[2], kCtlConfiguration);
    viewConfiguration = Button(pages[2], kCtlViewConfiguration, "");
    viewConfiguration->setIcon(style()->standardIcon(QStyle::SP_FileDialogInfoView));
    otherLabel = Label(pages[2], 1593, "%HWSW_L%:");
    other = Make<QPlainTextEdit>(pages[2], kCtlOtherHwSw);
    p2->addWidget(configurationLabel, 0, 0);
    p2->addWidget(configuration, 0, 1);
    p2->addWidget(viewConfiguration, 0, 2);
    p2->addWidget(otherLabel, 1, 0, 1, 4);
    p2->addWidget(other, 2, 0, 1, 4);
    p2->setRowStretch(2, 1);
    p2->setColumnStretch(3, 1);

    // Page 3: the attachments.
    pages[3] = Named(new QWidget(), 163);
    auto* p3 = new QGridLayout(pages[3]);
    p3->addWidget(Label(pages[3], 1594, "Attachments:"), 0, 0);
    // The table's constructor takes neither parent nor id, so both are set here.
    attachments = new CFileAttachmentTable();
    attachments->setParent(pages[3]);
    attachments->setObjectName(QString::number(kCtlAttachmentList));
    p3->addWidget(attachments, 1, 0);
    auto* buttons = new QVBoxLayout();
    attach = Button(pages[3], kCtlAttach, "Attach");
    removeAttachment = Button(pages[3], kCtlRemoveAttachment, "Remove");
    viewAttachment = Button(pages[3], kCtlViewAttachment, "View");
    extractAttachment = Button(pages[3], kCtlExtractAttachment, "Extract...");
    openAttachment = Button(pages[3], kCtlOpenAttachment, "Open...");
    for (QPushButton* b : {attach, removeAttachment, viewAttachment, extractAttachment, openAttachment})
        buttons->addWidget(b);
    buttons->addStretch(1);
    p3->addLayout(buttons, 1, 1);
    p3->setRowStretch(1, 1);
    p3->setColumnStretch(0, 1);

    const char* titles[4] = {"Found", "Reproduce", "Configuration", "Attachments"};
    // The tab widget takes over the pages, which were created without a parent. Adding the first
    // one makes it current and emits currentChanged, so the connections follow this loop;
    // otherwise the view would be called while the page is still being built.
    for (int i = 0; i < 4; ++i) inner->addTab(pages[i], QString::fromLatin1(titles[i]));

    // Everything goes to the view.
    connect(foundBy, qOverload<int>(&QComboBox::activated), this,
            [this](int) { view_->OnTabEvent(kTabFinderChanged, kCtlFoundBy); });
    // The date raises the same event as the finder box; the control id passed along tells the view
    // which of the two changed.
    connect(foundDate, &CNVDateTimeCtrl::editingFinished, this,
            [this] { view_->OnTabEvent(kTabFinderChanged, kCtlFoundDate); });
    // The boxes are connected through activated, which Qt emits for a user's choice only. Code can
    // fill them or set their current entry without calling the view back.
    connect(selector, qOverload<int>(&QComboBox::activated), this,
            [this](int) { view_->OnTabEvent(kTabRecordChosen, kCtlRecordSelector); });
    connect(viewConfiguration, &QPushButton::clicked, this,
            [this] { view_->OnTabEvent(kTabViewConfiguration, kCtlViewConfiguration); });
    connect(viewFinder, &QPushButton::clicked, this, [this] { view_->OnTabEvent(kTabViewFinder, kCtlViewFinder); });
    connect(findCustomer, &QPushButton::clicked, this,
            [this] { view_->OnTabEvent(kTabFindCustomer, kCtlFindCustomer); });
    connect(attachments, &QTreeWidget::itemSelectionChanged, this,
            [this] { view_->OnTabEvent(kTabSelectionChanged, kCtlAttachmentList); });
    connect(attachments, &QTreeWidget::itemDoubleClicked, this, [this] { view_->OpenRecordAttachment(); });
    connect(newRecord, &QPushButton::clicked, this, [this] { view_->NewReportedBy(); });
    connect(removeRecord, &QPushButton::clicked, this, [this] { view_->RemoveReportedBy(); });
    connect(attach, &QPushButton::clicked, this, [this] { view_->AttachToRecord(); });
    connect(removeAttachment, &QPushButton::clicked, this, [this] { view_->RemoveRecordAttachment(); });
    connect(viewAttachment, &QPushButton::clicked, this, [this] { view_->ViewRecordAttachment(); });
    connect(extractAttachment, &QPushButton::clicked, this, [this] { view_->ExtractRecordAttachment(); });
    connect(openAttachment, &QPushButton::clicked, this, [this] { view_->OpenRecordAttachment(); });
    connect(reproduced, qOverload<int>(&QComboBox::activated), this, [this](int) { view_->OnRelationshipChange(11); });
    // Both version boxes report the same number, so the view treats a choice in either as a change
    // of one field.
    connect(versionEditable, qOverload<int>(&QComboBox::activated), this,
            [this](int) { view_->OnRelationshipChange(12); });
    connect(versionList, qOverload<int>(&QComboBox::activated), this, [this](int) { view_->OnRelationshipChange(12); });
    // The button is updated second, so that it reflects the state after the relationship change
    // has been handled.
    connect(configuration, qOverload<int>(&QComboBox::activated), this, [this](int) {
        view_->OnRelationshipChange(13);
        view_->UpdateViewConfigurationButton();
    });
    connect(configureVersion, &QPushButton::clicked, this, [this] { view_->ConfigureVersion(); });
    // Unlike activated, valueChanged also fires when code changes the value or when a new range
    // forces it to change. OnSpin must therefore expect calls that no user caused.
    connect(spin, qOverload<int>(&QSpinBox::valueChanged), this, [this](int value) { view_->OnSpin(value); });
    connect(inner, &QTabWidget::currentChanged, this, [this](int) { view_->OnInnerPageChanged(); });
}

// The view is not stored but captured by the connections below, so it must be valid whenever this
// page can still emit signals. The connections end with the page, which is their context object.
CWorkFlowTab::CWorkFlowTab(CDefectView* view) {
    setObjectName(ControlName(158));
    auto* layout = new QVBoxLayout(this);
    events = new CDefectEventTable();
    events->setParent(this);
    layout->addWidget(events, 2);
    notesLabel = Label(this, kCtlEventNotesLabel, "Notes:");
    layout->addWidget(notesLabel);
    notes = Make<QPlainTextEdit>(this, kCtlEventNotes);
    // The notes are for reading here; a double click on the event asks the view to edit it.
    notes->setReadOnly(true);
    layout->addWidget(notes, 1);
    // Emitted for selection changes made by code as well as by the user, so the view can be called
    // while it is itself changing the rows or the selection.
    connect(events, &QTreeWidget::itemSelectionChanged, this,
            [view] { view->OnTabEvent(kTabSelectionChanged, kCtlEventList); });
    connect(events, &QTreeWidget::itemDoubleClicked, this, [view] { view->EditSelectedEvent(); });
}

CWorkaroundTab::CWorkaroundTab() {
    setObjectName(ControlName(159));
    auto* layout = new QVBoxLayout(this);
    label = Label(this, 1607,
                  "Describe how to workaround the bug or requested feature until it is fixed or implemented:");
    // Without wrapping, the long sentence would force its full width on the page as a minimum.
    label->setWordWrap(true);
    workaround = Make<QPlainTextEdit>(this, kCtlWorkaround);
    layout->addWidget(label);
    layout->addWidget(workaround, 1);
}

// The page never changes its list itself: both buttons only tell the view, which has to bring the
// list up to date.
CNotifyTab::CNotifyTab(CDefectView* view) {
    setObjectName(ControlName(260));
    auto* layout = new QGridLayout(this);
    label = Label(this, 2241, "Users and customers in the following list will be notified whenever this %DFLS_L% changes:");
    label->setWordWrap(true);
    layout->addWidget(label, 0, 0, 1, 2);
    layout->addWidget(new QLabel(QStringLiteral("Send mail to:"), this), 1, 0, 1, 2);
    list = Make<QListWidget>(this, kCtlNotifyList);
    // Several rows can be selected together, so a removal may concern more than one entry.
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    layout->addWidget(list, 2, 0);
    auto* buttons = new QVBoxLayout();
    add = Button(this, kCtlNotifyAdd, "Add");
    remove = Button(this, kCtlNotifyRemove, "Remove");
    buttons->addWidget(add);
    buttons->addWidget(remove);
    buttons->addStretch(1);
    layout->addLayout(buttons, 2, 1);
    layout->setRowStretch(2, 1);
    layout->setColumnStretch(0, 1);
    connect(add, &QPushButton::clicked, this, [view] { view->OnTabEvent(kTabNotifyAdd, kCtlNotifyAdd); });
    connect(remove, &QPushButton::clicked, this, [view] { view->OnTabEvent(kTabNotifyRemove, kCtlNotifyRemove); });
}

CHistoryTab::CHistoryTab() {
    setObjectName(ControlName(303));
    auto* layout = new QGridLayout(this);
    const char* texts[5] = {"Created by:", "Date of creation:", "Creation method:", "Last modified by:",
                            "Date of last modification:"};
    // Captions get the ids 1543 to 1547 and values 1548 to 1552. The two ranges touch, so a sixth
    // pair would give its caption the id of the first value; the value labels stay blank until
    // they are filled from outside.
    for (int i = 0; i < 5; ++i) {
        labels[i] = Label(this, 1543 + i, texts[i]);
        values[i] = Named(new QLabel(this), 1548 + i);
        layout->addWidget(labels[i], i, 0);
        layout->addWidget(values[i], i, 1);
    }
    history = new CDefectLogTable();
    history->setParent(this);
    // Row 5 is the first one free after the five pairs in rows 0 to 4. Adding a pair means moving
    // the table and its row stretch down as well.
    layout->addWidget(history, 5, 0, 1, 2);
    layout->setRowStretch(5, 1);
    layout->setColumnStretch(1, 1);
}
